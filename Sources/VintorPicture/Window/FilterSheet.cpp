// The filter settings sheet with its debounced preview requests.

#include "VintorPicture/Window/FilterSheet.hpp"

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QTimer>

namespace vintor {

// Shows one filter kind's settings and turns edits into delayed previews. The panel reports a
// change, the caller's callback gets the values at once, and a one-shot timer on the sheet asks
// for a preview when it runs out. OK and Cancel share one ending that stops the timer before
// telling the caller. The callbacks reach the window, sheet, panel and timer through QPointers, so
// one that outlives its object does nothing with it.
void FilterSheet::run(const FilterKindPtr& kind, const std::vector<double>& values, PictureWindowController* host,
                      Changed changed, Preview preview, std::function<void(bool ok)> done) {
    if (!kind || !host || !host->window) return;
    QPointer<PictureWindowController> self(host);
    auto* panel = new ParamPanel(kind->params, values, 330);
    auto* sheet = new SettingsSheet(qtext(kind->title), panel);
    QPointer<SettingsSheet> sheetRef(sheet);
    QPointer<ParamPanel> panelRef(panel);
    // The pending preview request: restarting it drops the one before.
    auto* pending = new QTimer(sheet);
    pending->setSingleShot(true);
    pending->setInterval(previewDelay);
    QObject::connect(pending, &QTimer::timeout, sheet, [preview = std::move(preview), sheetRef] {
        if (sheetRef && sheetRef->previewOn && !sheetRef->closed() && preview) preview(sheetRef);
    });
    QPointer<QTimer> pendingRef(pending);
    sheet->onPreview = [pendingRef] {
        if (pendingRef) pendingRef->start();
    };
    // The values reach the caller even with Preview off; only the preview request depends on it.
    // The opening values stand in if the panel is already gone.
    panel->changed = [changed = std::move(changed), panelRef, sheetRef, opening = values] {
        if (changed) changed(panelRef ? panelRef->values : opening);
        if (sheetRef && sheetRef->previewOn && sheetRef->onPreview) sheetRef->onPreview();
    };
    auto finish = [pendingRef, done = std::move(done), self, sheetRef](bool ok) {
        // Stopped before done, so a request still waiting cannot start a preview after the caller
        // has ended.
        if (pendingRef) pendingRef->stop();
        if (done) done(ok);
        // Preview off ends nothing: only the sheet's closing lets go of it.
        if (self && (!sheetRef || sheetRef->closed()) && self->activeSheet == sheetRef) self->activeSheet = nullptr;
    };
    sheet->onCancel = [finish] { finish(false); };
    sheet->onOK = [finish] { finish(true); };
    host->activeSheet = sheet;
    host->activeFilterPanel = panel;
    sheet->run(host->window);
}

// Rethrows the stored exception to learn its type: standard exceptions are worded by
// PreviewSession, anything else gets a plain sentence. A null error gives an empty text.
std::string FilterSheet::failureText(const std::string& title, std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return PreviewSession::failureText(title, failure);
    } catch (...) {
        return title + " could not be applied.";
    }
}

} // namespace vintor
