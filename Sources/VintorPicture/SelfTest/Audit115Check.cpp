// The final audit's recovery and undo-budget fixes: open pictures sharing one
// undo memory budget, and recovery copies written, brought back and removed.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/RecoveryParts.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QCoreApplication>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace audit115Parts {

namespace fs = std::filesystem;

// The copies in the Recovery folder: its entries ending ".vinpic".
std::vector<fs::path> recoveryCopies() {
    // With an error code nothing is thrown: a folder that does not exist gives an empty list, and
    // a failure on the way ends the loop with what was found so far.
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(Recovery::folder(), error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".vinpic") found.push_back(it->path());
    return found;
}

// Null for a missing document, no active layer or a layer of another kind. The document keeps the
// layer, so the pointer is for use at once, not for keeping.
RasterLayer* activeRaster(PictureDocument* document) {
    if (!document || !document->doc || !document->doc->active) return nullptr;
    return as<RasterLayer>(document->doc->active.get());
}

} // namespace audit115Parts

// Two parts share the pictures a and b: first the undo budget, then recovery copies, where a stays
// unchanged and b gets the unsaved edit. Both parts change settings that apply to the whole
// program, the budget and the list of pictures to copy, so each is put back when its part is done.
void audit115(CheckDriver& driver) {
    using namespace audit115Parts;
    using namespace RecoveryParts;
    namespace fs = std::filesystem;
    section("The final audit's fixes (" + VintorFile::appName + " 1.12)");
    const fs::path checkFolder = out / "audit112";
    std::error_code ignored;
    fs::create_directories(checkFolder, ignored);
    auditFiles115(checkFolder);

    // Undo memory budget.
    const int64_t keptBudget = budgetInForce();
    constexpr int64_t gib = int64_t(1) << 30;
    constexpr int64_t floor = int64_t(128) << 20;
    PictureSaving::undoMemoryGiven = gib;
    PictureDocument* a = showPicture(PictureDocument::blank(800, 600, 72, 0xFFFFFFFF));
    // Noted before the second picture opens, since the share may only stay or shrink when another
    // one joins.
    const int64_t alone = a->doc->history().memoryLimit;
    PictureDocument* b = showPicture(PictureDocument::blank(800, 600, 72, 0xFFFFFFFF));
    waitUntilShown(5, QtCheckDriver::windowOf(a));
    waitUntilShown(5, QtCheckDriver::windowOf(b));
    {
        // Counts all open pictures, also any that were open before this area. Of 1024 MB, two get
        // 512 each and eight get 128; nine would get 113, so the floor of 128 holds from there on.
        const int64_t n = int64_t(PictureDocumentController::shared().documents().size());
        const int64_t share = n > 0 && gib / n >= floor ? gib / n : floor;
        const int64_t limitA = a->doc->history().memoryLimit;
        check(limitA == b->doc->history().memoryLimit && limitA == share && alone >= limitA,
              "open pictures share one undo memory budget (" + std::to_string(limitA / 1048576) + " MB each of " +
                  std::to_string(n) + ")");
    }
    if (PictureWindowModel* c = driver.model(QtCheckDriver::windowOf(a)); c && activeRaster(a)) {
        RasterLayer* layer = activeRaster(a);
        for (int k = 0; k < 12; ++k) {
            // Only the blue byte changes, from 0 to 20 * 11 = 220, so it does not run over into
            // green. Each fill covers the whole picture, which gives each step pixels of its own
            // to hold.
            layer->pixels->fill(RectI{0, 0, 800, 600}, 0xFF000000u + uint32_t(20 * k));
            c->commit("Fill " + std::to_string(k));
        }
        History& history = a->doc->history();
        const size_t before = history.stateList().size();
        // Half of what the steps hold: the budget counts the bytes their tiles keep.
        history.memoryLimit = history.bytes() / 2;
        // Trims now, against the limit just set, so the two counts show what this alone removed.
        history.applyLimits();
        const size_t after = history.stateList().size();
        const auto current = history.current();
        // Even over the budget, minSteps states have to stay, and the current one must still be
        // the last of the twelve fills.
        check(after < before && int64_t(after) >= history.minSteps && current && current->title == "Fill 11",
              "a picture over its share lets its oldest steps go at once, keeping the one shown and a few to undo (" +
                  std::to_string(before) + " -> " + std::to_string(after) + ")");
    }
    PictureSaving::undoMemoryGiven = keptBudget;

    // Recovery copies.
    Recovery::useFolder(out / "Recovery");
    // Copies left by an earlier run would spoil the counts below.
    fs::remove_all(out / "Recovery", ignored);
    // Keeps other open pictures from adding copies of their own to the folder.
    Recovery::only = std::vector<RecoveryDocument*>{a, b};
    // Both pictures must count as unchanged: a still has its fills, so it is marked as saved, and
    // b starts its history anew.
    b->doc->history().reset("Open");
    b->updateChangeCount(false);
    a->doc->history().markSaved();
    a->updateChangeCount(false);
    Recovery::tick(true);
    // The copy is waited for before the folder is read, here and after each tick below.
    waitForCopy(5);
    check(recoveryCopies().empty(), "a picture with nothing changed gets no recovery copy");

    if (PictureWindowModel* c = driver.model(QtCheckDriver::windowOf(b)); c && activeRaster(b)) {
        activeRaster(b)->pixels->fill(RectI{100, 100, 200, 200}, 0xFFE02020);
        c->commit("Red square");
    }
    Recovery::tick(true);
    waitForCopy(5);
    // Exactly one: the copy of b, as a is still unchanged.
    check(recoveryCopies().size() == 1,
          "a picture with unsaved changes gets a recovery copy (none before: a crash lost every unsaved picture)");
    check(!Recovery::tick(true), "copies are paced: not written again straight after one was made");

    // As a crash leaves it, then as the next start brings it back.
    Recovery::copies.clear();
    // b no longer counts as unsaved, and the list of copies has been emptied, so the file in the
    // folder is all that is left of the red square.
    b->doc->history().markSaved();
    b->updateChangeCount(false);
    const size_t before = PictureDocumentController::shared().documents().size();
    bringBackAll();
    wait(5, [&] { return PictureDocumentController::shared().documents().size() > before; });
    if (PictureDocument* back = lastDocument(); back && back != a && back != b)
        waitUntilShown(5, QtCheckDriver::windowOf(back));
    PictureDocument* s = lastDocument();
    // If nothing was brought back, the last document is still a or b. That counts as none, and the
    // check in the else branch fails.
    if (s == a || s == b) s = nullptr;
    const size_t after = PictureDocumentController::shared().documents().size();
    if (s) {
        const RasterLayer* layer = activeRaster(s);
        // 150, 150 lies inside the red square from 100 to 299, so its colour shows that the edit
        // itself came back and not just the picture.
        check(after == before + 1 && layer && layer->pixels->get(150, 150) == 0xFFE02020 && s->edited() &&
                  recoveryCopies().empty(),
              "at the next start the unsaved picture is offered back, as it was, marked unsaved, and its copy "
              "removed");
        // The picture brought back is unsaved, so from here it is the one to get a copy.
        Recovery::only = std::vector<RecoveryDocument*>{s};
        Recovery::tick(true);
        waitForCopy(5);
        // Counted before saving: an empty folder afterwards proves something only if there was a
        // copy to remove.
        const size_t c0 = recoveryCopies().size();
        saveAs(*s, checkFolder / "Recovered.vinpic", VintorFile::vinpicType);
        // The save's follow-up (the recent list, the copy let go) is posted at once: it runs before going on.
        QCoreApplication::sendPostedEvents();
        wait(5, [] { return recoveryCopies().empty(); });
        check(c0 == 1 && recoveryCopies().empty(), "a clean save removes the recovery copy");

        if (PictureWindowModel* c = driver.model(QtCheckDriver::windowOf(s)); c && activeRaster(s)) {
            // The save left nothing unsaved, so a new change is needed before another copy is
            // made.
            activeRaster(s)->pixels->fill(RectI{0, 0, 50, 50}, 0xFF0000FF);
            c->commit("Blue");
        }
        Recovery::tick(true);
        waitForCopy(5);
        const size_t c1 = recoveryCopies().size();
        // An empty list leaves no picture to copy, so none is written while s closes. The reset at
        // the end lifts the limit altogether.
        Recovery::only = std::vector<RecoveryDocument*>{};
        closeClean(s);
        wait(5, [] { return recoveryCopies().empty(); });
        flushDeletions();
        check(c1 == 1 && recoveryCopies().empty(), "closing without saving removes the recovery copy too");
    } else {
        check(false,
              "at the next start the unsaved picture is offered back, as it was, marked unsaved, and its copy "
              "removed");
    }

    Recovery::only.reset();
    closeClean(a);
    closeClean(b);
    flushDeletions();
}

} // namespace vintor::SelfTest
