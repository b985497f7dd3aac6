/*
 * Builds and runs the brush settings dialog over a picture window, with a model that carries edits
 * to the brush. The section list picks a page, and each page is rebuilt from the model's items,
 * whose set functions receive the edits; afterwards the sample stroke and the list are refreshed
 * from the model. The sheet is registered both in the host's slot and in a static pointer. OK,
 * Cancel, Escape and the closing of the parent window all end in closeSheet, which acts once,
 * undoes the edits on Cancel and clears both registrations before the sheet is deleted.
 */
#include "VintorPicture/Dialogs/BrushSettingsSheet.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/SheetHost.hpp"
#include "VintorPicture/Dialogs/SheetPlacement.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace vintor {

QPointer<BrushSettingsSheet> BrushSettingsSheet::current;

namespace {

constexpr int sectionWidth = 176;
constexpr int pageWidth = 400;
// Wide enough for "Foreground/Background Jitter" whole.
constexpr int rowLabelWidth = 200;

QString bssRowStyle(bool chosen) {
    if (!chosen) return "QWidget#sectionRow { background: transparent; }";
    return QString("QWidget#sectionRow { background: %1; border-radius: 6px; }").arg(Theme::line().name());
}

} // namespace

void BrushSettingsSheet::open(PictureWindowModel& host) {
    // Needs a window to sit over, and the filled slot of a sheet already open stops a second one
    // for the same host.
    if (!host.sheetHost || !host.sheetHost->sheetParent() || host.sheetHost->brushSettingsSheet()) return;
    // Comes before the sheet is made, so the model is built only after the tool has finished what
    // it was doing.
    host.finishTool();
    auto* sheet = new BrushSettingsSheet(host);
    host.sheetHost->brushSettingsSheet() = sheet;
    current = sheet;
    SheetPlacement::open(*sheet);
}

BrushSettingsSheet::BrushSettingsSheet(PictureWindowModel& owner)
    : QDialog(owner.sheetHost ? owner.sheetHost->sheetParent() : nullptr), model(std::make_unique<BrushSettingsModel>(owner)), host(&owner) {
    setWindowTitle("Brush Settings");
    // The callback is held by the model, so it goes through a guarded pointer instead of a bare
    // this.
    QPointer<BrushSettingsSheet> self(this);
    model->changed = [self] {
        if (self) self->showPreview();
    };
    build();
    // The sheet's parent is the window it was opened over.
    if (QWidget* over = parentWidget()) over->installEventFilter(this);
}

// Watches the parent window only. A hide made by the program itself closes the sheet as OK does,
// while a spontaneous one is left alone.
bool BrushSettingsSheet::eventFilter(QObject* watched, QEvent* event) {
    // A minimised window is hidden by the window system (spontaneously) and comes back.
    if (host && watched && watched == parentWidget() && event->type() == QEvent::Hide && !event->spontaneous()) closeSheet(true);
    return QDialog::eventFilter(watched, event);
}

uint32_t BrushSettingsSheet::strokeColour(const BrushSettings& brush, uint32_t foreground) {
    if (!brush.colourDynamics()) return 0xFF202020;
    const int lum = Px::lum(foreground);
    // The limits themselves fall outside the range: a luminance of 41 or 199 keeps the foreground,
    // while 40 or 200 gives the red.
    return lum > 40 && lum < 200 ? foreground : 0xFFC03030;
}

void BrushSettingsSheet::showPreview() {
    // With the host gone, opaque black stands in for the foreground.
    const uint32_t fore = host ? host->foreColour : 0xFF000000;
    previewColour = strokeColour(model->b, fore);
    const std::shared_ptr<Bitmap32> stroke = BrushSettingsModel::previewStroke(model->b, previewColour);
    const QImage image = imageOf(*stroke, false);
    if (image.isNull())
        preview->clear();
    else
        preview->setPixmap(QPixmap::fromImage(image));
}

// Creates the widgets once, then fills them. The last calls depend on what comes before: buildPage
// needs pageLayout, refreshList needs rows and currentPage, and showPreview needs the preview
// label.
void BrushSettingsSheet::build() {
    auto* content = new FilledView(Theme::bg());
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(20, 16, 20, 16);
    outer->setSpacing(14);

    QLabel* title = Theme::label("Brush Settings", 13, Theme::text());
    title->setFont(Theme::font(13, QFont::DemiBold));
    outer->addWidget(title);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(18);
    outer->addLayout(middle, 1);

    list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);
    const std::vector<std::string>& sections = BrushSettingsModel::sections();
    for (int i = 0; i < int(sections.size()); ++i) {
        auto* row = new QWidget;
        row->setObjectName("sectionRow");
        row->setAttribute(Qt::WA_StyledBackground);
        row->setFixedWidth(sectionWidth);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 4, 6, 4);
        rowLayout->setSpacing(4);
        QCheckBox* box = nullptr;
        // Section 0 has no check box, so its entry in rows holds null and users of rows must test
        // for that.
        if (i >= 1) {
            box = new QCheckBox;
            box->setFocusPolicy(Qt::NoFocus);
            box->setChecked(model->on(i));
            // Uses clicked, which setChecked does not emit, so refreshList can set the boxes
            // without switching sections again.
            connect(box, &QCheckBox::clicked, this, [this, i](bool on) { toggleSection(i, on); });
            rowLayout->addWidget(box);
        }
        auto* button = new QPushButton(qtext(sections[size_t(i)]));
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(Theme::font(13, i == 0 ? QFont::DemiBold : QFont::Normal));
        button->setStyleSheet(QString("QPushButton { border: none; text-align: left; color: %1; }")
                                  .arg(Theme::text().name()));
        connect(button, &QPushButton::clicked, this, [this, i] { chooseSection(i); });
        rowLayout->addWidget(button, 1);
        // A section that is not offered is hidden but still added to rows and titles, which keeps
        // their indexes equal to the section numbers.
        row->setVisible(model->offered(i));
        rows.emplace_back(row, box);
        titles.push_back(button);
        listLayout->addWidget(row);
    }
    listLayout->addStretch(1);
    middle->addWidget(list, 0, Qt::AlignTop);

    auto* right = new QVBoxLayout;
    right->setSpacing(14);
    page = new QWidget;
    page->setFixedWidth(pageWidth);
    pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(9);
    right->addWidget(page, 0, Qt::AlignTop);
    right->addStretch(1);
    preview = new QLabel;
    preview->setFixedSize(BrushSettingsModel::previewWidth, BrushSettingsModel::previewHeight);
    right->addWidget(preview, 0, Qt::AlignLeft);
    middle->addLayout(right, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel");
    auto* ok = new QPushButton("OK");
    ok->setDefault(true);
    ok->setAutoDefault(true);
    // Keeps Cancel from becoming the default button when it gains focus, so Enter stays with OK.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &BrushSettingsSheet::cancelClicked);
    connect(ok, &QPushButton::clicked, this, &BrushSettingsSheet::okClicked);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    outer->addLayout(buttons);

    setDarkContent(this, content);
    setFixedSize(640, 500);
    currentPage = 0;
    buildPage(0);
    refreshList();
    showPreview();
}

void BrushSettingsSheet::refreshList() {
    for (int i = 0; i < int(rows.size()); ++i) {
        auto [row, box] = rows[size_t(i)];
        if (box) box->setChecked(model->on(i));
        row->setStyleSheet(bssRowStyle(i == currentPage));
    }
}

void BrushSettingsSheet::toggleSection(int i, bool on) {
    // The model changes first, because the page and the list are both rebuilt from it. Unchecking
    // a box also moves to that section's page.
    model->setOn(i, on);
    currentPage = i;
    buildPage(i);
    refreshList();
}

void BrushSettingsSheet::chooseSection(int i) {
    // A click on a title can turn a section on but not off; only the check box does that. Section
    // 0 is left out as it has no switch.
    if (i > 0 && !model->on(i)) model->setOn(i, true);
    currentPage = i;
    buildPage(i);
    refreshList();
}

// Replaces the page's rows with those of section p. It does not touch currentPage, so callers set
// that themselves and call refreshList for the highlight.
void BrushSettingsSheet::buildPage(int p) {
    while (QLayoutItem* item = pageLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Off the page at once; deleted later, as its own signal may be running.
            w->hide();
            // Leaving the sheet's widget tree at once also means a search by object name finds the
            // new row and not the old one awaiting deletion.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget it held.
        delete item;
    }
    QLabel* heading = Theme::label(qtext(BrushSettingsModel::sections()[size_t(p)]), 15, Theme::text());
    heading->setFont(Theme::font(15, QFont::DemiBold));
    pageLayout->addWidget(heading);

    QPointer<BrushSettingsSheet> self(this);
    // After any edit the preview and the section boxes follow the brush.
    auto edited = [self] {
        if (!self) return;
        self->showPreview();
        self->refreshList();
    };
    for (const BrushSettingItem& item : model->items(p)) {
        switch (item.kind) {
        case BrushSettingItem::Kind::slider: {
            ParamSpec spec;
            spec.name = item.name;
            spec.min = item.min;
            spec.max = item.max;
            spec.unit = item.unit;
            // The row starts at a whole number, so 33.4 shows as 33. The item's set is not called
            // here, so merely showing the page does not round the brush's value.
            auto* row = new ParamRow(spec, std::round(item.value), rowLabelWidth, 30);
            row->setObjectName(qtext(item.id));
            row->setFixedWidth(pageWidth);
            // The set function is copied into the callback, so the row does not depend on the
            // item, which is gone once the loop ends. The same holds for the pop-up and check box
            // below.
            row->changed = [set = item.set, edited](double v) {
                set(v);
                edited();
            };
            pageLayout->addWidget(row);
            break;
        }
        case BrushSettingItem::Kind::pattern: {
            auto* line = new QWidget;
            line->setObjectName(qtext(item.id));
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* name = new ElidingLabel(qtext(item.name));
            name->setFont(Theme::font(12));
            name->setStyleSheet(QString("color: %1;").arg(Theme::text().name()));
            name->setFixedWidth(rowLabelWidth);
            auto* popup = new QComboBox;
            popup->setFocusPolicy(Qt::NoFocus);
            for (const std::string& each : item.names) popup->addItem(qtext(each));
            // Chosen before the signal is connected, and activated answers only the user's choice,
            // so this does not count as an edit.
            popup->setCurrentIndex(int(toInt(item.value)));
            const int count = int(item.names.size());
            connect(popup, &QComboBox::activated, this, [set = item.set, edited, count](int index) {
                // Drops an index outside the item's names before it can reach the model.
                if (index < 0 || index >= count) return;
                set(index);
                edited();
            });
            layout->addWidget(name);
            layout->addWidget(popup, 1);
            pageLayout->addWidget(line);
            break;
        }
        case BrushSettingItem::Kind::check: {
            // Items carry numbers, so a value of 0.5 or more counts as checked, and a click writes
            // back exactly 1 or 0.
            QCheckBox* box = check(qtext(item.name), item.value >= 0.5, [set = item.set, edited](bool on) {
                set(on ? 1 : 0);
                edited();
            });
            box->setObjectName(qtext(item.id));
            pageLayout->addWidget(box);
            break;
        }
        case BrushSettingItem::Kind::note: {
            auto* note = new ElidingLabel(qtext(item.name));
            note->setObjectName(qtext(item.id));
            note->setFont(Theme::font(11.5));
            note->setStyleSheet(QString("color: %1;").arg(Theme::dim().name()));
            pageLayout->addWidget(note);
            break;
        }
        }
    }
}

void BrushSettingsSheet::closeSheet(bool ok) {
    // Several paths lead here, and closing can set off another; the flag lets only the first one
    // act, so a later call cannot restore the brush after OK.
    if (closed) return;
    closed = true;
    if (QWidget* over = parentWidget(); host && over) over->removeEventFilter(this);
    // Calls the base class directly, since this class's accept and reject both lead back into
    // closeSheet.
    QDialog::done(ok ? Accepted : Rejected);
    // Restored before the host rebuilds its options below, so they are built after the brush is
    // back to what it was.
    if (!ok) model->restore();
    // Cleared by hand, because the sheet lives on until its deferred deletion and the guarded
    // pointer would still point to it. The host's slot is emptied for the same reason, or open
    // would refuse a new sheet meanwhile.
    current = nullptr;
    if (host) {
        if (host->sheetHost) host->sheetHost->brushSettingsSheet() = nullptr;
        host->rebuildOptions();
        host->refreshPointer();
    }
    // Deferred because this may be running inside a click signal from one of the sheet's own
    // buttons.
    deleteLater();
}

} // namespace vintor
