// The window's side of the tools' background pixel jobs: the busy sheet, with
// the window busy and deaf to input until the job's outcome has been handled.

#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/RootView.hpp"

#include <QPointer>

namespace vintor {

bool PictureWindowController::holdForJob() {
    // The sheet shows only after a moment; until then menus, Undo, the panels
    // and the canvas would otherwise still reach the document the job works for.
    busy = true;
    const bool canvasHadFocus = canvas->hasFocus();
    root->setEnabled(false);
    return canvasHadFocus;
}

void PictureWindowController::letGo(bool canvasHadFocus) {
    busy = false;
    root->setEnabled(true);
    if (canvasHadFocus) canvas->setFocus(Qt::OtherFocusReason);
}

void PictureWindowController::runPixelJob(const std::string& title, PixelJob job, PixelDone done) {
    if (!job || !done) return;
    const bool canvasHadFocus = holdForJob();
    QPointer<PictureWindowController> self(this);
    BusySheet::run<std::shared_ptr<Bitmap32>>(
        title, window, false,
        [job = std::move(job)](CancelToken& cancel, const BusySheet::Progress& progress) {
            return job(cancel, progress ? progress : BusySheet::Progress([](double) {}));
        },
        [self, canvasHadFocus, done = std::move(done)](std::optional<std::shared_ptr<Bitmap32>> result,
                                                      std::exception_ptr error) {
            if (!self) return;
            self->letGo(canvasHadFocus);
            done(result ? std::move(*result) : nullptr, error);
        });
}

} // namespace vintor
