/*
 * Joins several pictures into one layered panorama document and shows it in a window. The work is
 * a chain of busy-sheet jobs in which each completion starts the next step: opening files, lining
 * up and placing, blending if wanted, filling see-through parts if wanted, then the window. One
 * shared run record travels through the chain with the pictures, the settings, the memory count
 * and the caller's completion. Failures up to building the layers end the run with no panorama,
 * while a failed blend or fill still goes on to the window. Callers with pictures already in
 * memory join at lining up, and filling can also be used alone on a document.
 */
#include "VintorPicture/Window/AlignCommands.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/PhotomergeDialogs.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Photomerge/BlendMasks.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/VectorFilesOpen.hpp"

#include <algorithm>
#include <utility>

namespace vintor {

namespace PhotomergeKit {
// The result of the latest line-up: null from the moment one begins until its window step, and
// null again by itself once that document is deleted.
QPointer<PictureDocument> lastPanorama;
} // namespace PhotomergeKit

namespace Photomerge {

namespace {

// Asked afresh at each use, since the front window can change between steps; it may be null, so
// callers test it.
PictureWindowController* front() { return PictureDocumentController::shared().frontPicture(); }

// One run from lining up to the panorama's window; the sheets' completions
// hand it on.
struct Merge {
    std::vector<Picture> pictures;
    Align::Projection projection = Align::Projection::auto_;
    bool blend = true;
    bool fill = false;
    double dpi = 72;
    QPointer<PictureWindowController> host;
    // Taken at the start, so that a host whose window closes during the run can be told from one
    // that never had a window.
    bool hostHadWindow = false;
    Done done;
    Memory memory;
    // Files that could not be read, told on the panorama's window when no
    // picture window was open to tell them at once.
    std::vector<std::string> unread;
    int64_t opened = 0;
    int64_t placed = 0;
    Panorama panorama;

    QWidget* sheetWindow() const { return host ? static_cast<QWidget*>(host->window) : nullptr; }

    // Emptying done before the call makes a second finish harmless, even one made from inside the
    // completion. Null means no panorama was made.
    void finish(PictureDocument* made) {
        if (Done d = std::exchange(done, Done{})) d(made);
    }

    // On the front window's status bar; with none, an alert.
    static void toast(const std::string& message) {
        if (PictureWindowController* w = front()) w->toast(message, false);
        else UI::tell(message, "");
    }

    // On the host's window when it had one at the start (nothing once it has
    // gone); else an alert of its own.
    void alert(const std::string& message, const std::string& informative) const {
        // A host that is still there but has lost its window gets silence; a host that is itself
        // gone, or had no window at the start, falls through to the free-standing alert.
        if (host && hostHadWindow) {
            if (host->window) UI::tell(message, informative, {}, host->window);
            return;
        }
        UI::tell(message, informative);
    }
};
using MergePtr = std::shared_ptr<Merge>;

void blendStep(const MergePtr& m);
void fillStep(const MergePtr& m);
void openStep(const MergePtr& m);

void lineUp(const MergePtr& m) {
    // Cleared before the first check, so a run that stops early can't leave an earlier panorama
    // looking like its result.
    PhotomergeKit::lastPanorama = nullptr;
    if (m->pictures.size() < 2) {
        Merge::toast(Words::tooFew);
        m->finish(nullptr);
        return;
    }
    if (PictureWindowController* w = front()) w->finishTool();
    // Counted now because the pictures are gone by the time openStep reports how many were left
    // out.
    m->opened = int64_t(m->pictures.size());
    // Solved and placed in the job: placing lets each original go as its copy
    // is drawn, and neither touches anything but the run's own pictures.
    BusySheet::Job<std::vector<Placed>> job = [m](CancelToken& cancel, const BusySheet::Progress& progress) {
        Align::Solved solved;
        {
            // These shared pointers must go at the end of this block: still held during place,
            // they would keep every original's pixels in memory beside its copy.
            const std::vector<std::shared_ptr<const Bitmap32>> pics = bitmaps(m->pictures);
            solved = Align::solve(pics, m->projection, cancel, progress);
        }
        // place takes no cancel token, so this is the last point where a stop can spare the
        // drawing of the copies.
        cancel.check();
        return place(m->pictures, solved, m->memory);
    };
    BusySheet::Done<std::vector<Placed>> done = [m](std::optional<std::vector<Placed>> placed,
                                                    std::exception_ptr error) {
        m->pictures.clear();
        // No result and no error ends the run without a message; the completion still hears null.
        if (!placed) {
            if (error) m->alert(Words::mergeFailed, friendly(error));
            m->finish(nullptr);
            return;
        }
        // One placed picture is no panorama: with three opened and only one placed, the run ends
        // here.
        if (placed->size() < 2) {
            m->alert(Words::cannotLineUp, Words::noDetailsInCommon);
            m->finish(nullptr);
            return;
        }
        // This runs after the job, whose error no longer covers it, so a throw from build has to
        // be caught here for the completion to be called.
        try {
            m->panorama = build(*placed, m->dpi, m->memory);
        } catch (...) {
            m->alert(Words::mergeFailed, friendly(std::current_exception()));
            m->finish(nullptr);
            return;
        }
        m->placed = int64_t(placed->size());
        placed->clear();
        if (m->blend) blendStep(m);
        else fillStep(m);
    };
    BusySheet::run<std::vector<Placed>>(Words::liningUp, m->sheetWindow(), false, std::move(job), std::move(done));
}

// Blending is optional polish: without a result the layers stay as built, and fillStep follows on
// every path.
void blendStep(const MergePtr& m) {
    const std::shared_ptr<Document> doc = m->panorama.doc;
    BusySheet::Job<Align::Blended> job = [m, w = doc->width(), h = doc->height()](CancelToken& cancel,
                                                                                const BusySheet::Progress&) {
        return Align::blend(m->panorama.canvas, w, h, false, true, cancel);
    };
    BusySheet::Done<Align::Blended> done = [m](std::optional<Align::Blended> blended, std::exception_ptr error) {
        if (blended) {
            PhotomergeKit::blended(*m->panorama.doc, m->panorama.layers, m->panorama.canvas, blended->masks,
                                   blended->gains);
        } else if (error) {
            m->alert(Words::blendFailed, friendly(error));
        }
        fillStep(m);
    };
    BusySheet::run<Align::Blended>(Words::blending, m->sheetWindow(), false, std::move(job), std::move(done));
}

void fillStep(const MergePtr& m) {
    // The pictures live on in the layers; the canvas list was only for blending.
    m->panorama.canvas.clear();
    // The window step is handed on as the fill's follow-up, so the panorama opens even when
    // nothing could be filled.
    if (!m->fill) {
        openStep(m);
        return;
    }
    // The panorama is no window's document: the sheet stands on its own.
    fillSeeThrough(front(), m->panorama.doc, m->panorama.layers, [m] { openStep(m); });
}

void openStep(const MergePtr& m) {
    const std::shared_ptr<Document> doc = m->panorama.doc;
    doc->history().reset(Words::photomerge);
    // Never saved: the window shows it edited and closing asks.
    doc->history().saved = nullptr;
    // May give null; then nothing is toasted and the run finishes with null.
    PictureDocument* shown = VectorFiles::show(doc);
    std::vector<std::string> said;
    if (!m->unread.empty()) said.push_back(leftOutUnread(m->unread));
    // Five opened and four placed reports one left out. Unreadable files were never counted as
    // opened, so they get their own sentence.
    if (m->placed < m->opened) said.push_back(leftOutUnplaced(m->opened - m->placed));
    if (!said.empty() && shown)
        if (PictureWindowController* w = shown->pictureController()) {
            std::string text = said.front();
            for (size_t i = 1; i < said.size(); ++i) text += " " + said[i];
            w->toast(text, false);
        }
    // Set before finish, so the completion can already read it.
    PhotomergeKit::lastPanorama = shown;
    m->panorama = Panorama{};
    m->finish(shown);
}

MergePtr start(Align::Projection projection, bool blend, bool fill, double dpi, PictureWindowController* on,
               Done done) {
    auto m = std::make_shared<Merge>();
    m->projection = projection;
    m->blend = blend;
    m->fill = fill;
    m->dpi = dpi;
    m->host = on;
    m->hostHadWindow = on && on->window;
    m->done = std::move(done);
    return m;
}

} // namespace

// Begins from the kept settings; a cancelled dialog or fewer than two files changes nothing, since
// merge is what keeps the new choice.
void dialog() {
    PhotomergeChoice start;
    start.layout = PhotomergeKit::layoutSetting();
    start.blend = PhotomergeKit::blendSetting();
    start.fill = PhotomergeKit::fillSetting();
    PictureWindowController* w = front();
    const std::optional<PhotomergeChoice> choice =
        PhotomergeDialog::run(w ? static_cast<QWidget*>(w->window) : nullptr, start);
    if (choice && choice->files.size() >= 2) merge(*choice);
}

void merge(const PhotomergeChoice& choice, Done done) {
    PhotomergeKit::keep(choice);
    // The 72 only holds until the files are open, when the resolution found there replaces it.
    const MergePtr m = start(PhotomergeKit::projectionOf(choice.layout), choice.blend, choice.fill, 72, front(),
                             std::move(done));
    BusySheet::Job<Opened> job = [m, files = choice.files](CancelToken& cancel, const BusySheet::Progress& progress) {
        return open(files, m->memory, cancel, progress);
    };
    BusySheet::Done<Opened> opened = [m](std::optional<Opened> got, std::exception_ptr error) {
        if (!got) {
            if (error) UI::tell(Words::openFailed, friendly(error));
            m->finish(nullptr);
            return;
        }
        if (!got->skipped.empty()) {
            if (PictureWindowController* w = front()) w->toast(leftOutUnread(got->skipped), false);
            else m->unread = got->skipped;
        }
        // Skipped files may leave fewer than two pictures, which lineUp turns away: three chosen
        // with two unreadable stops there.
        m->pictures = std::move(got->got);
        m->dpi = got->dpi;
        lineUp(m);
    };
    BusySheet::run<Opened>(Words::opening, m->sheetWindow(), false, std::move(job), std::move(opened));
}

// The completion may be called before this returns, when the memory count refuses the pictures or
// there are fewer than two.
void run(std::vector<Picture> pictures, Align::Projection projection, bool blend, bool fillTransparent, double dpi,
         PictureWindowController* on, Done done) {
    const MergePtr m = start(projection, blend, fillTransparent, dpi, on, std::move(done));
    try {
        for (const Picture& p : pictures)
            if (p.pict) m->memory.charge(bytesOf(p.pict->w, p.pict->h));
    } catch (...) {
        // lineUp, which otherwise clears this, is not reached on this path.
        PhotomergeKit::lastPanorama = nullptr;
        m->alert(Words::mergeFailed, friendly(std::current_exception()));
        m->finish(nullptr);
        return;
    }
    m->pictures = std::move(pictures);
    lineUp(m);
}

// Holds the given window, if any, while the job runs, then calls then whatever the outcome; then
// may be empty. The completion keeps doc and layers alive until it is done.
void fillSeeThrough(PictureWindowController* window, std::shared_ptr<Document> doc,
                    std::vector<std::shared_ptr<RasterLayer>> layers, std::function<void()> then) {
    // Copied here, composited in the job: the canvas may be large.
    std::vector<std::shared_ptr<Layer>> copies = BlendMasks::copies(layers);
    // The sheet sits on the window only if that window shows this very document; for a panorama
    // not yet opened it stands alone, though the window is still held.
    QWidget* on = window && window->window && &window->doc() == doc.get() ? window->window : nullptr;
    const QPointer<PictureWindowController> self(window);
    const bool held = window != nullptr;
    const bool canvasHadFocus = held && window->holdForJob();
    BusySheet::Job<std::shared_ptr<Bitmap32>> job = [copies = std::move(copies), w = doc->width(),
                                                     h = doc->height()](CancelToken& cancel,
                                                                        const BusySheet::Progress& progress) {
        return BlendMasks::fillSeeThrough(copies, w, h, cancel, progress);
    };
    BusySheet::Done<std::shared_ptr<Bitmap32>> done = [self, held, canvasHadFocus, doc, layers,
                                                       then = std::move(then)](
                                                          std::optional<std::shared_ptr<Bitmap32>> filled,
                                                          std::exception_ptr) {
        // Let go on every outcome, and before then runs, so the follow-up finds the window usable.
        // The window may have closed meanwhile, hence the test of self.
        if (held && self) self->letGo(canvasHadFocus);
        // A fill that failed or was stopped adds nothing, and says nothing.
        if (filled && *filled) BlendMasks::addFilled(*doc, layers, **filled);
        if (then) then();
    };
    BusySheet::run<std::shared_ptr<Bitmap32>>(Words::filling, on, false, std::move(job), std::move(done));
}

} // namespace Photomerge

void addAlignCommands(CommandRegistry& r) {
    // Application scope, because dialog copes with no picture window being open.
    r.add({.id = Cmd::photomerge, .scope = Command::Scope::application, .run = [](const CommandCall&) {
               Photomerge::dialog();
           }});
}

} // namespace vintor
