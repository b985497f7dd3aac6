// A big native picture opens in two steps: its window shows the preview stored
// in the file as soon as the record has been read, busy and deaf to input, while
// the layers load on a worker; the loaded picture then takes the window over.

#include "VintorPicture/Window/PictureDocumentController.hpp"

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/OpeningNotice.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Shared/Files/RecentThumbs.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace vintor {

int64_t PictureDocumentController::previewOpenBytes = int64_t(256) << 20;
std::function<void(const CancelToken&)> PictureDocumentController::previewShown;

bool PictureDocumentController::opensFromPreview(const std::filesystem::path& file) {
    if (!VintorFile::isOwn(lowerExtension(file))) return false;
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(file, error);
    return !error && int64_t(size) >= previewOpenBytes;
}

namespace {

// Keeps the preview on the canvas as the stand-in of the level in view, whatever
// the zoom or display the canvas takes while the layers load.
class PreviewOnCanvas : public QObject {
public:
    PreviewOnCanvas(CanvasView* canvas, std::shared_ptr<Bitmap32> preview, int64_t width, int64_t height)
        : QObject(canvas), canvas(canvas), preview(std::move(preview)), width(width), height(height) {
        canvas->installEventFilter(this);
        // Zooming sends the canvas nothing of its own; a look now and then finds it.
        timer = new QTimer(this);
        timer->setInterval(100);
        connect(timer, &QTimer::timeout, this, [this] { place(); });
        timer->start();
        place();
    }

    // Gives the canvas back to the document's own tiles. The timer may still
    // fire before the deletion is handled: with no preview left it places nothing.
    void end() {
        canvas->removeEventFilter(this);
        timer->stop();
        preview.reset();
        deleteLater();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) place();
        return false;
    }

private:
    void place() {
        Display* display = canvas->display.get();
        if (!display || !preview) return;
        const int64_t level = std::min(display->level(canvas->zoom()), display->topLevel() + 3);
        if (display->standInLevel() == level) return;
        const int64_t w = std::max<int64_t>(1, (width + (int64_t(1) << level) - 1) >> level);
        const int64_t h = std::max<int64_t>(1, (height + (int64_t(1) << level) - 1) >> level);
        auto layer = std::make_shared<RasterLayer>();
        layer->pixels->writeRect(0, 0, *Ops::resize(*preview, w, h, Resampling::bilinear));
        if (!display->standIn(level, {layer})) return;
        display->standInChanged(RectI(0, 0, width, height));
        canvas->update();
    }

    CanvasView* canvas;
    QTimer* timer = nullptr;
    std::shared_ptr<Bitmap32> preview;
    int64_t width, height;
};

// What the main thread knows of one open while it runs.
struct Opening {
    QPointer<PictureDocument> document;
    QPointer<PreviewOnCanvas> preview;
    bool shown = false;
};

} // namespace

void PictureDocumentController::previewOpen(const std::filesystem::path& file, Completion completion) {
    auto notice = OpeningNotice::make(file.filename().string());
    notice->showSoon(0.4);
    QPointer<PictureDocumentController> weak(this);
    auto cancel = std::make_shared<CancelToken>();
    auto opening = std::make_shared<Opening>();
    loads.push_back({file, {}});

    // Runs on the worker once the record has passed every check.
    auto stages = std::make_shared<VintorFile::Stages>();
    stages->cancel = cancel;
    stages->recordRead = [weak, file, cancel, opening](const ZipReader& zip, const Document& read) {
        std::shared_ptr<Bitmap32> preview = VintorFile::readPreview(zip);
        const int64_t width = read.width(), height = read.height();
        const double dpi = read.dpi;
        QMetaObject::invokeMethod(
            qApp,
            [weak, file, cancel, opening, preview, width, height, dpi] {
                // Opened by another road meanwhile: the finished load brings that one forward.
                if (!weak || cancel->isCancelled() || weak->document(file)) return;
                auto shown = std::make_shared<Document>(width, height, dpi);
                shown->name = file.filename().string();
                shown->fileURL = file;
                shown->history().reset("Open");
                auto document = std::make_unique<PictureDocument>();
                PictureDocument* d = document.get();
                d->adopt(std::move(shown), {}, file);
                weak->addDocument(std::move(document));
                d->makeWindowControllers();
                PictureWindowController* window = d->pictureController();
                opening->document = d;
                opening->shown = true;
                if (window) {
                    window->holdForJob();
                    window->loading = true;
                    // Closing the window gives up the load and the memory it holds.
                    QObject::connect(window, &PictureWindowController::willClose, window, [cancel] { cancel->cancel(); });
                }
                d->showWindows();
                if (window && preview) opening->preview = new PreviewOnCanvas(window->canvas, preview, width, height);
            },
            Qt::QueuedConnection);
        if (previewShown) previewShown(*cancel);
    };

    workThreads().start([weak, file, completion, notice, stages, cancel, opening] {
        std::shared_ptr<Document> picture;
        std::vector<std::string> warnings;
        std::exception_ptr error;
        try {
            picture = PictureDocument::readFile(file, warnings, stages);
        } catch (...) {
            error = std::current_exception();
        }
        // Posted after the preview, so it is handled after it.
        QMetaObject::invokeMethod(
            qApp,
            [weak, file, completion, notice, cancel, opening, picture, warnings, error]() mutable {
                notice->close();
                // Opens of this file that came during the load are answered with its outcome.
                std::vector<Completion> waiting = weak ? weak->endLoad(file) : std::vector<Completion>{};
                auto answer = [&](PictureDocument* d, bool alreadyOpen, const std::exception_ptr& failed) {
                    if (completion) completion(d, alreadyOpen, failed);
                    for (const Completion& other : waiting)
                        if (other) other(d, d != nullptr, failed);
                };
                // The preview's window, unless it has closed (its deletion waits for the loop).
                PictureDocument* d = opening->document.data();
                if (d && (!weak || std::find(weak->docs.begin(), weak->docs.end(), d) == weak->docs.end())) d = nullptr;
                if (opening->preview) opening->preview->end();
                // The window was closed while the layers loaded: nothing is open.
                if (!weak || cancel->isCancelled() || (opening->shown && !d)) {
                    picture.reset();
                    answer(nullptr, false, nullptr);
                    return;
                }
                if (error) {
                    // A failure after the window showed closes it; the error is told as any failed open's.
                    if (d) {
                        d->updateChangeCount(false);
                        d->close();
                    }
                    answer(nullptr, false, error);
                    return;
                }
                if (!d) {
                    if (PictureDocument* open = weak->document(file)) {
                        open->showWindows();
                        answer(open, true, nullptr);
                        return;
                    }
                    auto document = std::make_unique<PictureDocument>();
                    d = document.get();
                    d->adopt(std::move(picture), std::move(warnings), file);
                    weak->addDocument(std::move(document));
                    d->makeWindowControllers();
                    d->showWindows();
                    answer(d, false, nullptr);
                    return;
                }
                // The canvas takes the keys once the window is the user's to work in.
                if (PictureWindowController* window = d->pictureController()) {
                    window->loading = false;
                    window->letGo(window->window && window->window->isActiveWindow());
                }
                d->adopt(std::move(picture), std::move(warnings), file);
                // The window showed before the layers were read: what they left out is told now.
                d->showOpenWarnings();
                RecentThumbs::remember(file.string(), *d->doc);
                answer(d, false, nullptr);
            },
            Qt::QueuedConnection);
    });
}

} // namespace vintor
