/*
 * Lays out a sheet around a caller's widget and turns its check box and buttons into the caller's
 * callbacks. Those should be set before run, which opens the sheet and asks for the first preview.
 * Turning Preview off calls onCancel while the sheet stays open, so that callback must not assume
 * the sheet is gone. OK, Cancel and the inherited accept and reject all arrive at ok or cancel,
 * where the ended flag lets only the first through to end.
 */
#include "VintorPicture/Dialogs/SettingsSheet.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/SheetPlacement.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPicture/Dialogs/SheetHost.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <new>

namespace vintor {

SettingsSheet::SettingsSheet(const QString& titleText, QWidget* controls) : content(controls), title(titleText) {
    setWindowTitle(titleText);
    auto* stack = new QWidget;
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(14);

    QLabel* heading = Theme::label(titleText, 13, Theme::text());
    heading->setFont(Theme::font(13, QFont::DemiBold));
    column->addWidget(heading, 0, Qt::AlignLeft);
    column->addWidget(content, 0, Qt::AlignLeft);

    QPointer<SettingsSheet> self(this);
    previewBox = check("Preview", true, [self](bool on) {
        if (self) self->setPreview(on);
    });
    status = Theme::label("", 11, Theme::dim());
    const OkCancel buttons = okCancelButtons(true);
    okButton = buttons.ok;
    cancelButton = buttons.cancel;
    connect(cancelButton, &QPushButton::clicked, this, &SettingsSheet::cancel);
    connect(okButton, &QPushButton::clicked, this, &SettingsSheet::ok);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(8);
    bottom->addWidget(previewBox);
    bottom->addWidget(status);
    bottom->addStretch(1);
    bottom->addWidget(cancelButton);
    bottom->addWidget(okButton);
    column->addLayout(bottom);

    // This also has to give the sheet its layout, which the size constraint below is set on.
    setDarkContent(this, stack);
    // The sheet is exactly as large as its controls need, and follows them.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void SettingsSheet::run(QWidget* on) {
    if (on) setParent(on, windowFlags() | Qt::Dialog);
    SheetPlacement::open(*this);
    if (previewOn && onPreview) onPreview();
}

void SettingsSheet::setPreview(bool on) {
    previewOn = on;
    // A call from the box itself finds them equal; a call from code brings the box along.
    if (previewBox->isChecked() != on) previewBox->setChecked(on);
    if (on) {
        if (onPreview) onPreview();
    } else if (onCancel) {
        onCancel();
    }
}

void SettingsSheet::end(bool accepted) {
    ended = true;
    // A sheet belongs to its window, which is the active one again once the
    // sheet has gone, with or without a window manager to hand it back: what
    // follows (the next command, the action recorder) acts on that window.
    const QPointer<QWidget> owner = parentWidget() ? parentWidget()->window() : nullptr;
    // Read before done hides the sheet, since a hidden window is no longer active.
    const bool wasActive = isActiveWindow();
    QDialog::done(accepted ? Accepted : Rejected);
    if (owner && wasActive) owner->activateWindow();
    // Deferred, because ok and cancel still read their callback from this object after end
    // returns.
    deleteLater();
}

void SettingsSheet::ok() {
    if (ended) return;
    end(true);
    if (onOK) onOK();
}

void SettingsSheet::cancel() {
    if (ended) return;
    end(false);
    // May follow an earlier call from setPreview, so onCancel must bear running twice.
    if (onCancel) onCancel();
}

} // namespace vintor
