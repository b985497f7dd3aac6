/*
 * Runs one adjustment's editor in a settings sheet, with the picture following the edits. An edit
 * in the editor reaches the sheet's preview callback, which has the session show the adjustment;
 * OK and Cancel both go through one shared finish step that reports to the caller and then lets go
 * of the host's references. The callbacks find the sheet through a shared pointer that is filled
 * in only after the editor is built, and they check it on each use because the sheet can be gone
 * by then.
 */
#include "VintorPicture/Panels/AdjustmentSheet.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Dialogs/SheetHost.hpp"
#include "VintorPicture/Panels/AdjustmentEditor.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QLabel>
#include <QPointer>

namespace vintor {

namespace AdjustmentSheet {

std::optional<std::vector<int64_t>> HistogramCache::get(int64_t channel) {
    if (channel < 0 || channel > 3 || !source) return std::nullopt;
    auto& slot = cache[size_t(channel)];
    if (!slot) {
        // Kept after the first count, so a later request for the same channel reads the slot and
        // leaves counted alone.
        slot = Histogram::of(*source, channel);
        ++counted;
    }
    return slot;
}

void run(const std::shared_ptr<Adjustment>& adjustment, const std::shared_ptr<PreviewSession>& session,
         PictureWindowModel* host, std::function<void(bool)> done) {
    // This way out never calls done, so a caller can't count on an answer.
    if (!host || !host->sheetHost || !host->sheetHost->sheetParent()) return;
    const std::string title = adjustment->spec().title;
    auto histograms = std::make_shared<HistogramCache>(session->source);
    // The sheet is made after the editor that it holds; the editor reaches it through this.
    auto sheetRef = std::make_shared<QPointer<SettingsSheet>>();

    auto preview = [sheetRef, session, adjustment, title] {
        QPointer<SettingsSheet> sheet = *sheetRef;
        try {
            session->show(*adjustment);
            if (sheet) sheet->status->clear();
        } catch (const std::exception& error) {
            // Whatever the preview left half written goes; the sheet stays open.
            try {
                // Has a catch of its own so that a failing restore can't keep the first error from
                // reaching the status line.
                session->restore();
            } catch (const std::exception&) {
            }
            if (sheet) sheet->status->setText(qtext(PreviewSession::failureText(title, error)));
        }
    };
    QWidget* editor = AdjustmentEditor::build(
        adjustment, [histograms](int64_t channel) { return histograms->get(channel); },
        [sheetRef] {
            QPointer<SettingsSheet> sheet = *sheetRef;
            if (sheet && sheet->previewOn && sheet->onPreview) sheet->onPreview();
        },
        {}, 330);

    auto* sheet = new SettingsSheet(qtext(title), editor);
    *sheetRef = sheet;
    QPointer<PictureWindowModel> owner(host);
    // Preview off also reports false, but the sheet is still open then: only
    // its closing lets go of it.
    auto finish = [sheetRef, owner, done](bool ok) {
        if (done) done(ok);
        QPointer<SettingsSheet> open = *sheetRef;
        // done has already run and may have put another sheet in this one's place; the comparison
        // leaves that newer sheet registered.
        if (owner && (!open || open->closed()) && owner->sheetHost->adjustmentSheet() == open) {
            owner->sheetHost->adjustmentSheet() = nullptr;
            owner->sheetHost->adjustmentEdited().reset();
        }
    };
    sheet->onPreview = preview;
    sheet->onCancel = [finish] { finish(false); };
    sheet->onOK = [finish] { finish(true); };
    host->sheetHost->adjustmentSheet() = sheet;
    host->sheetHost->adjustmentEdited() = adjustment;
    sheet->run(host->sheetHost->sheetParent());
}

} // namespace AdjustmentSheet

} // namespace vintor
