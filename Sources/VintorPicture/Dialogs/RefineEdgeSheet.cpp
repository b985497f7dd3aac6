/*
 * Builds a settings sheet from two sliders, an output choice and a note, and turns its events into
 * calls on the caller's handlers. A slider change first hands over its value and then, with the
 * preview on, asks for a new preview. The closures share one set of handlers and watch the sheet
 * and the window model through weak pointers, as a preview result may ask isOpen late. The sheet
 * host's active-sheet slot is filled before the sheet runs and cleared before done is called.
 */
#include "VintorPicture/Dialogs/RefineEdgeSheet.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Dialogs/SheetHost.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace vintor::RefineEdgeSheet {

namespace {

// Only the text is rounded here, halves away from zero: 12.5 with the unit " px" reads "13 px".
QString refineWhole(double v) { return QString::number(std::round(v), 'f', 0); }

SliderField* refineSlider(const QString& title, double value, double min, double max, const QString& unit) {
    return new SliderField(title, value, min, max, false, 200, 70,
                           [unit](double v) { return refineWhole(v) + unit; });
}

} // namespace

void run(double radius, double smooth, PictureWindowModel* host, Handlers handlers) {
    // Returns before anything is built, so no handler is called, not even done.
    if (!host || !host->sheetHost || !host->sheetHost->sheetParent()) return;
    auto* content = new QWidget;
    content->setFixedWidth(380);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->setAlignment(Qt::AlignLeft);

    SliderField* width = refineSlider("Edge width", radius, 1, 150, " px");
    SliderField* smoothness = refineSlider("Smooth", smooth, 0, 100, "%");
    auto* result = new QWidget;
    auto* resultRow = new QHBoxLayout(result);
    resultRow->setContentsMargins(0, 0, 0, 0);
    resultRow->setSpacing(6);
    QLabel* resultLabel = Theme::label("Result", 11, Theme::dim());
    resultLabel->setFixedWidth(70);
    ChoiceControl* output = choice({"Selection", "Layer mask"}, 0, {});
    output->setToolTip("Keep it as a selection, or hide the rest of the active layer with a mask");
    resultRow->addWidget(resultLabel);
    resultRow->addWidget(output);
    resultRow->addStretch(1);
    // A plain label wraps where an eliding one would cut the text short.
    QLabel* note = Theme::wholeLabel("Wider edges catch more hair and fur; the soft pixels in the band are worked "
                                     "out from the picture.",
                                     11, Theme::dim());
    note->setWordWrap(true);
    note->setFixedWidth(360);
    note->setMaximumHeight(note->fontMetrics().lineSpacing() * 3);
    for (QWidget* row : {static_cast<QWidget*>(width), static_cast<QWidget*>(smoothness), result,
                         static_cast<QWidget*>(note)})
        stack->addWidget(row, 0, Qt::AlignLeft);

    auto* sheet = new SettingsSheet("Refine Edge", content);
    QPointer<SettingsSheet> sheetRef(sheet);
    QPointer<PictureWindowModel> owner(host);
    auto shared = std::make_shared<Handlers>(std::move(handlers));
    const std::function<bool()> isOpen = [owner, sheetRef] {
        // Turns false once either object is gone, the sheet has closed or another sheet holds the
        // slot. The weak pointers are tested before they are followed.
        return owner && sheetRef && !sheetRef->closed() && owner->sheetHost->adjustmentSheet() == sheetRef;
    };
    const auto previewIfOn = [sheetRef, shared, isOpen] {
        if (sheetRef && sheetRef->previewOn && shared->preview) shared->preview(isOpen);
    };
    width->changed = [shared, previewIfOn](double v) {
        if (shared->setWidth) shared->setWidth(v);
        previewIfOn();
    };
    smoothness->changed = [shared, previewIfOn](double v) {
        if (shared->setSmooth) shared->setSmooth(v);
        previewIfOn();
    };
    // No preview follows a new output: the choice is only passed on.
    output->changed = [shared](int index) {
        if (shared->setOutput) shared->setOutput(index);
    };
    sheet->onPreview = [shared, isOpen] {
        if (shared->preview) shared->preview(isOpen);
    };
    // The settings sheet reports Preview off as a cancel while it stays open.
    sheet->onCancel = [shared, sheetRef, owner] {
        // A sheet that has not closed means the preview was switched off, so the slot stays filled
        // and done is kept for the real end.
        if (sheetRef && !sheetRef->closed()) {
            if (shared->hide) shared->hide();
            return;
        }
        // The slot is emptied only while it still holds this sheet, so a sheet that has taken its
        // place is left alone.
        if (owner && owner->sheetHost->adjustmentSheet() == sheetRef) owner->sheetHost->adjustmentSheet() = nullptr;
        if (shared->done) shared->done(false);
    };
    sheet->onOK = [shared, sheetRef, owner] {
        if (owner && owner->sheetHost->adjustmentSheet() == sheetRef) owner->sheetHost->adjustmentSheet() = nullptr;
        if (shared->done) shared->done(true);
    };
    // isOpen compares against this slot, so it is filled before run(): a preview asked for as the
    // sheet comes up would otherwise count as closed.
    host->sheetHost->adjustmentSheet() = sheet;
    sheet->run(host->sheetHost->sheetParent());
}

} // namespace vintor::RefineEdgeSheet
