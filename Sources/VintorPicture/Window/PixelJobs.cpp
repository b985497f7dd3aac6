// The window's side of the tools' background pixel jobs: the busy sheet, with
// the window busy and deaf to input until the job's outcome has been handled,
// and its widgets disabled only once the job has run a moment.

#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Window/WindowPart.hpp"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace vintor {

namespace {

// Drops the user's input to root and the widgets under it (the busy sheet is a
// window of its own, so its Cancel still works).
class InputHold : public QObject {
public:
    explicit InputHold(QWidget* root) : root(root) { qApp->installEventFilter(this); }
    ~InputHold() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!userInput(event->type()) || !watched->isWidgetType() || !root) return false;
        auto* widget = static_cast<QWidget*>(watched);
        return widget == root || root->isAncestorOf(widget);
    }

private:
    static bool userInput(QEvent::Type type) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::NativeGesture:
        case QEvent::Gesture:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

    QPointer<QWidget> root;
};

// A quick job's hold on its window.
struct QuickHold {
    // While a quick job holds the window: drops the input to its widgets.
    std::unique_ptr<QObject> inputHold;
    // Counts the holds, so a late disabling timer knows its own.
    int64_t holds = 0;
};

// Like holdForJob, for a job that most often ends within a frame or two (a
// tool's healing): the window is busy and its input is dropped at once, but its
// widgets are disabled (and redrawn so) only once the job has run for
// quickJobMs, so that a short job costs no redraw of the whole window.
constexpr int quickJobMs = 100;

bool holdForQuickJob(PictureWindowController& c) {
    c.busy = true;
    QuickHold& quick = windowPart<QuickHold>(c);
    const int64_t hold = ++quick.holds;
    quick.inputHold = std::make_unique<InputHold>(c.root);
    QTimer::singleShot(quickJobMs, &c, [&c, &quick, hold] {
        if (c.busy && quick.inputHold && hold == quick.holds) {
            quick.inputHold.reset();
            c.root->setEnabled(false);
        }
    });
    return c.canvas->hasFocus();
}

} // namespace

bool PictureWindowController::holdForJob() {
    // The sheet shows only after a moment; until then menus, Undo, the panels
    // and the canvas would otherwise still reach the document the job works for.
    busy = true;
    const bool canvasHadFocus = canvas->hasFocus();
    root->setEnabled(false);
    return canvasHadFocus;
}

bool PictureWindowController::holdsInput() const {
    const QuickHold* quick = findWindowPart<QuickHold>(*this);
    return (quick && quick->inputHold != nullptr) || !root->isEnabled();
}

void PictureWindowController::letGo(bool canvasHadFocus) {
    busy = false;
    windowPart<QuickHold>(*this).inputHold.reset();
    // Enabling a window that was never disabled changes nothing.
    root->setEnabled(true);
    if (canvasHadFocus && !canvas->hasFocus()) canvas->setFocus(Qt::OtherFocusReason);
}

void PictureWindowController::runPixelJob(const std::string& title, PixelJob job, PixelDone done) {
    if (!job || !done) return;
    const bool canvasHadFocus = holdForQuickJob(*this);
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
