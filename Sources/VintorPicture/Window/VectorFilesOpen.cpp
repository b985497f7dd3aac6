/*
 * Opens SVG and PDF files as new pictures and places a vector file in a picture that is already
 * open. The reading, drawing and placing jobs take one path: a Work does the slow part and returns
 * an Outcome with one of its three slots filled (picture, source or listing), and a callback then
 * shows or places it. The callbacks test the error first, then an empty outcome, which ends the
 * job without a message. The done callbacks run on failure and cancel too, so a caller can wait on
 * them, and they may be empty.
 */
#include "VintorPicture/Window/VectorFilesOpen.hpp"

#include "VintorEngine/Files/Svg/SvgRender.hpp"
#include "VintorEngine/Files/Svg/SvgTree.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Dialogs/VectorFilesDialogs.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Shared/Files/RecentThumbs.hpp"
#include "VintorPicture/Shared/Files/VectorFilesRun.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Window/LibraryCommands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <string_view>

namespace vintor::VectorFiles {

namespace fs = std::filesystem;

// While set, it takes over from the busy sheet for the jobs here. It must call the Done it is
// given, since the callers' own done runs, and a window's busy flag clears, only from there.
std::function<void(const std::string&, QWidget*, Work, Done)> job;

namespace {

void runJob(const std::string& title, QWidget* over, Work work, Done done) {
    if (job) {
        job(title, over, std::move(work), std::move(done));
        return;
    }
    BusySheet::run<Outcome>(title, over, true, std::move(work), std::move(done));
}

// The view borrows the vector's bytes, so the vector must outlive every use of it.
std::string_view text(const std::vector<uint8_t>& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

void couldNotOpen(const std::string& name, const std::exception_ptr& error) {
    say(aboutFile(name, " could not be opened."), friendly(error));
}

} // namespace

void say(const std::string& title, const std::string& body) {
    // In self-check mode the message is only noted and no alert is raised.
    if (SelfCheck::active()) {
        SelfCheck::note(title + " " + body);
        return;
    }
    // A prepared answer, when one waits, stands for the alert.
    UI::tell(title, body, {}, nullptr);
}

PictureDocument* show(std::shared_ptr<Document> picture) {
    PictureDocument* opened = PictureDocumentController::shared().showNew(std::move(picture));
    opened->updateChangeCount(true);
    return opened;
}

void open(const fs::path& file, std::function<void()> done) {
    // Any kind other than "pdf" is taken for an SVG.
    if (kindOf(file) == "pdf") {
        importPdf(file, std::move(done));
        return;
    }
    // The picture pointer is dropped here, so done does not tell whether anything was opened.
    rasterizeSvg(file, [done = std::move(done)](PictureDocument*) {
        if (done) done();
    });
}

void rasterizeSvg(const fs::path& file, std::function<void(PictureDocument*)> done) {
    const std::string name = file.filename().string();
    const auto finish = [done](PictureDocument* made) {
        if (done) done(made);
    };
    std::pair<double, double> natural;
    try {
        SvgReader::RenderOptions options;
        options.name = name;
        // The bytes are a temporary that lives until this statement ends, long enough because only
        // two numbers are kept. This first read gives the dialog its natural size; the job reads
        // the file again.
        natural = SvgReader::measure(text(readFile(file)), options);
    } catch (...) {
        couldNotOpen(name, std::current_exception());
        finish(nullptr);
        return;
    }
    const auto size = svgSizeDialog(name, natural.first, natural.second);
    if (!size) {
        finish(nullptr);
        return;
    }
    // Drawn off the main thread; Stop ends the drawing between elements.
    Work work = [file, size, name](CancelToken& cancel, const std::function<void(double)>&) {
        // Kept in a named vector because the renderer works on a view of it.
        const std::vector<uint8_t> data = readFile(file);
        SvgReader::RenderOptions options;
        options.cancel = &cancel;
        options.name = name;
        const auto bitmap = SvgReader::render(text(data), size->first, size->second, options);
        // Looks at Stop once more after the drawing, before a picture is built from the bitmap.
        cancel.check();
        return Outcome{picture(*bitmap, stem(name), 72), nullptr, std::nullopt};
    };
    runJob("Drawing " + name, nullptr, std::move(work),
           [file, name, finish](std::optional<Outcome> outcome, std::exception_ptr error) {
               if (error) {
                   couldNotOpen(name, error);
                   finish(nullptr);
                   return;
               }
               if (!outcome || !outcome->picture) {
                   finish(nullptr);
                   return;
               }
               PictureDocument* made = show(outcome->picture);
               // Added only once the picture is shown, so a failed or cancelled drawing leaves the
               // recent files alone.
               RecentFiles::add(file.string());
               // The start window never draws a recent SVG for its card: the
               // picture just drawn is its thumbnail.
               RecentThumbs::remember(file.string(), *made->doc);
               finish(made);
           });
}

void importPdf(const fs::path& file, std::function<void()> done) {
    const std::string name = file.filename().string();
    Work work = [file](CancelToken& cancel, const std::function<void(double)>& progress) {
        return Outcome{nullptr, nullptr, PdfPages::listing(file, 24, 144, cancel, progress)};
    };
    runJob("Reading " + name, nullptr, std::move(work),
           [file, name, done](std::optional<Outcome> outcome, std::exception_ptr error) {
               const auto finish = [done] {
                   if (done) done();
               };
               if (error) {
                   couldNotOpen(name, error);
                   finish();
                   return;
               }
               if (!outcome || !outcome->listing) {
                   finish();
                   return;
               }
               // A PDF that was read but has no pages raises no error, so it gets its own message
               // in place of an empty dialog.
               if (outcome->listing->sizes.empty()) {
                   say(aboutFile(name, " has no pages."), "There is nothing in it to open.");
                   finish();
                   return;
               }
               const auto choice = importPdfDialog(name, *outcome->listing);
               if (!choice) {
                   finish();
                   return;
               }
               // Stored as soon as the dialog is accepted, so the choice is kept even if drawing a
               // page then fails.
               Prefs::set("pdf.ppi", choice->ppi);
               openPdfPages(file, choice->pages, choice->ppi, {}, [file, finish](const Made& made) {
                   // One opened page is enough: the file joins the recent files even when a later
                   // page failed or was stopped.
                   if (!made.empty()) {
                       RecentFiles::add(file.string());
                       // As for an SVG: the first page opened stands for the file on its card.
                       if (made.front()) RecentThumbs::remember(file.string(), *made.front()->doc);
                   }
                   finish();
               });
           });
}

// Draws one page per job and calls itself from the job's callback with the pages left and the
// pictures made so far. Pages count from 0: with {0, 2} it draws page 0, named with "-1", then
// page 2, named with "-3", and the empty list then hands both pictures to done.
void openPdfPages(const fs::path& file, std::vector<int> pages, double ppi, Made made,
                  std::function<void(Made)> done) {
    const auto finish = [done](Made list) {
        if (done) done(std::move(list));
    };
    if (pages.empty()) {
        finish(std::move(made));
        return;
    }
    const int page = pages.front();
    // Taken off before the callback copies the list, so the next round starts at the following
    // page; otherwise the same page would be drawn without end.
    pages.erase(pages.begin());
    const std::string name = file.filename().string();
    Work work = [file, page, ppi, name](CancelToken& cancel, const std::function<void(double)>&) {
        const PdfPages::Drawn drawn = PdfPages::render(file, page, ppi, cancel);
        // A page too big for the asked ppi is drawn at a lower one: that one is
        // the picture's, so its size in inches stays the page's.
        return Outcome{picture(*drawn.bitmap, stem(name) + "-" + std::to_string(page + 1), drawn.ppi), nullptr,
                       std::nullopt};
    };
    runJob("Drawing page " + std::to_string(page + 1), nullptr, std::move(work),
           [file, pages, ppi, made, name, finish](std::optional<Outcome> outcome, std::exception_ptr error) mutable {
               // An error or a stop gives up the remaining pages, but the pictures already opened
               // stay open and are still handed to done.
               if (error) {
                   couldNotOpen(name, error);
                   finish(std::move(made));
                   return;
               }
               if (!outcome || !outcome->picture) {
                   finish(std::move(made));
                   return;
               }
               made.push_back(show(outcome->picture));
               openPdfPages(file, std::move(pages), ppi, std::move(made), finish);
           });
}

void placeVector(PictureWindowController& window, const fs::path& file) {
    if (!window.window) return;
    const std::string name = file.filename().string();
    // The size and dpi are copied here so that the job does not touch the document while it runs.
    const Document& d = window.doc();
    const int64_t width = d.width(), height = d.height();
    const double dpi = d.dpi;
    window.busy = true;
    Work work = [file, width, height, dpi](CancelToken& cancel, const std::function<void(double)>&) {
        std::shared_ptr<SmartSource> made = source(file, width, height, dpi);
        draw(*made, cancel);
        return Outcome{nullptr, made, std::nullopt};
    };
    // The controller may be gone when the job ends; the callback then does nothing.
    QPointer<PictureWindowController> self(&window);
    runJob("Placing " + name, window.window, std::move(work),
           [self, name](std::optional<Outcome> outcome, std::exception_ptr error) {
               if (!self) return;
               // Cleared before the outcome is looked at, so an error or a stop cannot leave the
               // window busy.
               self->busy = false;
               if (error) {
                   // The controller can outlive its window, and the alert needs the window to
                   // stand over.
                   if (self->window)
                       UI::tell(aboutFile(name, " could not be placed."), friendly(error), {}, self->window);
                   return;
               }
               if (outcome && outcome->source) LibraryMenu::placeSource(*self, outcome->source, stem(name));
           });
}

} // namespace vintor::VectorFiles
