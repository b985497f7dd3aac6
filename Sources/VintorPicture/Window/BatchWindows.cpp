#include "VintorPicture/Window/BatchWindows.hpp"

#include "VintorEngine/Develop/DevelopSource.hpp"
#include "VintorPicture/Dialogs/BatchSheet.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Shared/Actions/ActionPlayer.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Window/CommandRegistry.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

namespace vintor::BatchSheet {

std::set<const void*> before;
QPointer<QWidget> progressWindow;
QPointer<QLabel> which;
QPointer<QProgressBar> bar;
QPointer<QWidget> startedOn;
QPointer<PictureDocument> shown;

namespace {

// The documents open just before the action played on the picture in hand:
// whatever is open besides them afterwards is the action's. None while no
// action has played on it.
std::optional<std::set<const void*>> batchOpenBeforePlay;

std::set<const void*> batchOpenDocuments() {
    std::set<const void*> open;
    for (const PictureDocument* d : PictureDocumentController::shared().documents())
        if (d) open.insert(d);
    return open;
}

// The events that came, else the first to come within 30 ms.
void batchServeEvents() {
    QTimer slice;
    slice.setSingleShot(true);
    slice.start(30);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Closed documents and their windows are deleted on a later turn; a run
// cannot wait for one, so they go now, and whatever their deletion leaves
// for later goes too.
void batchFreeNow(const std::vector<QPointer<QObject>>& closed) {
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (std::all_of(closed.begin(), closed.end(), [](const QPointer<QObject>& o) { return o.isNull(); })) return;
    }
}

// Shown, in front and key; a platform without stacking (offscreen) only activates.
void batchToFront(QWidget* window) {
    window->show();
    if (QGuiApplication::platformName() != "offscreen") window->raise();
    window->activateWindow();
}

class AppBatchWindows : public BatchWindows {
public:
    void finishTool(PictureWindowModel* host) override {
        if (PictureWindowController* c = ActionWindowSide::controllerOf(host)) c->finishTool();
    }
    void begin(const std::string& title, int64_t count, PictureWindowModel* host) override {
        BatchSheet::begin(title, count, host);
    }
    void which(const std::string& line) override {
        if (BatchSheet::which) BatchSheet::which->setText(QString::fromStdString(line));
        if (progressWindow) progressWindow->repaint();
    }
    void answerEvents() override { QCoreApplication::processEvents(); }
    PictureWindowModel* show(std::shared_ptr<Document> picture) override {
        return BatchSheet::show(std::move(picture));
    }
    std::shared_ptr<Document> play(const PictureActionPtr& action, PictureWindowModel* window) override {
        batchOpenBeforePlay = batchOpenDocuments();
        PictureWindowModel* ended = ActionPlayer::shared().play(action, window, 0, true);
        // Only a window still open is asked for its picture.
        if (PictureWindowController* open = ActionWindowSide::controllerOf(ended)) return open->sharedDoc();
        if (shown) return shown->doc;
        return nullptr;
    }
    void finished(int64_t handled) override { BatchSheet::finished(handled); }
    void end() override { BatchSheet::end(); }
    std::pair<std::shared_ptr<DevelopSettings>, DevelopContext> develop(const DevelopSource& source,
                                                                      const std::string& title) override {
        return BatchSheet::develop(source, title);
    }
};

} // namespace

void begin(const std::string& title, int64_t count, PictureWindowModel* host) {
    // A window left by a run that never ended goes first.
    if (QWidget* old = progressWindow) {
        old->hide();
        old->deleteLater();
    }
    before = batchOpenDocuments();
    batchOpenBeforePlay.reset();
    PictureWindowController* c = ActionWindowSide::controllerOf(host);
    startedOn = c ? c->window : nullptr;
    shown = nullptr;

    auto* window = new BatchProgressWindow(QString::fromStdString(title), count);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
    batchToFront(window);
    progressWindow = window;
    BatchSheet::which = window->which;
    bar = window->bar;
}

PictureWindowController* show(std::shared_ptr<Document> picture) {
    if (!picture) return nullptr;
    batchOpenBeforePlay.reset();
    PictureDocument* d = PictureDocumentController::shared().showNew(std::move(picture));
    shown = d;
    // The picture's window comes to the front; the progress window, and its
    // Cancel, stay in sight above it.
    if (progressWindow && QGuiApplication::platformName() != "offscreen") progressWindow->raise();
    return d ? d->pictureController() : nullptr;
}

void finished(int64_t handled) {
    // Only the batch's picture and what its action made: a picture that was
    // open before the run, or that the user opened or made between pictures,
    // stays open with its edits.
    std::vector<QPointer<PictureDocument>> closing;
    for (PictureDocument* d : PictureDocumentController::shared().documents()) {
        if (!d || before.contains(d)) continue;
        const bool made = batchOpenBeforePlay && !batchOpenBeforePlay->contains(d);
        if (d == shown.data() || made) closing.emplace_back(d);
    }
    std::vector<QPointer<QObject>> closed;
    for (const QPointer<PictureDocument>& d : closing) {
        if (!d) continue;
        closed.emplace_back(d.data());
        if (PictureWindowController* c = d->pictureController()) closed.emplace_back(c->window);
        d->updateChangeCount(false);
        d->close();
    }
    batchFreeNow(closed);
    shown = nullptr;
    batchOpenBeforePlay.reset();
    if (bar) bar->setValue(int(std::clamp<int64_t>(handled, 0, bar->maximum())));
}

void end() {
    const QPointer<QWidget> window = progressWindow;
    progressWindow = nullptr;
    if (window) {
        window->hide();
        window->deleteLater();
    }
    BatchSheet::which = nullptr;
    bar = nullptr;
    shown = nullptr;
    batchOpenBeforePlay.reset();
    // A window closed meanwhile is hidden until it is deleted: it stays hidden.
    if (QWidget* back = startedOn; back && back->isVisible()) batchToFront(back);
    startedOn = nullptr;
}

std::pair<std::shared_ptr<DevelopSettings>, DevelopContext> develop(const DevelopSource& source,
                                                                    const std::string& title) {
    struct Answer {
        std::shared_ptr<DevelopSettings> settings;
        DevelopContext context;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    answer->context = Develop::context(source);
    const QPointer<DevelopWindow> window =
        DevelopWindow::open(source, QString::fromStdString(title), nullptr,
                            [answer](std::shared_ptr<DevelopSettings> settings, DevelopContext context) {
                                answer->settings = std::move(settings);
                                answer->context = std::move(context);
                                answer->done = true;
                            });
    // A window gone without an answer counts as Cancel.
    while (!answer->done && window) batchServeEvents();
    return {answer->settings, answer->context};
}

BatchWindows& windows() {
    static AppBatchWindows shared;
    return shared;
}

void install() { Batch::windows = &windows(); }

} // namespace vintor::BatchSheet

namespace vintor {

void addBatchCommands(CommandRegistry& r) {
    r.add({.id = Cmd::batch,
           .scope = Command::Scope::application,
           // One batch at a time: its sheet, or its run between pictures, may be up.
           .enabled = [](const CommandCall&) { return !Batch::dialog && !BatchSheet::progressWindow; },
           .run = [](const CommandCall&) { Batch::run(PictureDocumentController::shared().frontPicture()); }});
}

} // namespace vintor
