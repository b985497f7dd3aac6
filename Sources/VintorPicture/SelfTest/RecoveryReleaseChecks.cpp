// Recovery copies, the shared undo budget, saving and Recent as the desktop
// side meets them: the final audit's recovery and undo-budget fixes, and the
// desktop's own parts over the shared recovery, saving and Recent logic.

#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/App/PictureDocument.hpp"
#include "VintorPicture/App/PictureDocumentController.hpp"
#include "VintorPicture/App/StartWindow.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/App/SelfTestReport.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/Files/StartData.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPlatform/Memory.hpp"

#include <QDateTime>
#include <QLabel>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// The copies in the Recovery folder: its entries ending ".vinpic".
std::vector<fs::path> recoveryCopies() {
    std::vector<fs::path> found;
    // The error_code forms keep a missing or unreadable folder from throwing: the loop ends and
    // the list holds what was found until then, nothing for a missing folder.
    std::error_code error;
    for (fs::directory_iterator it(Recovery::folder(), error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".vinpic") found.push_back(it->path());
    return found;
}

// Waits on Recovery::writing and not for a fixed time. A timeout is not reported, so the checks
// that follow count the files themselves.
void waitForCopy(double seconds) { wait(seconds, [] { return !Recovery::writing; }); }

// A picture shown in a window of its own, as File > New makes it.
PictureDocument* showPicture(std::shared_ptr<Document> picture, const std::string& name = {}) {
    auto document = std::make_unique<PictureDocument>(std::move(picture));
    if (!name.empty()) document->displayName = name;
    // Taken before the move empties the unique_ptr. The controller owns the picture from then on,
    // and the caller must not use this pointer after closing it.
    PictureDocument* shown = document.get();
    PictureDocumentController::shared().addDocument(std::move(document));
    shown->makeWindowControllers();
    shown->showWindows();
    return shown;
}

// Null is accepted because desktopSide193 passes on a picture that may never have come back.
void closeClean(PictureDocument* document) {
    if (!document) return;
    // Without this the picture would still count as edited when it is closed.
    document->updateChangeCount(false);
    document->close();
}

// Null when there is no picture, no model or no active layer, so callers test the result before
// they draw or read pixels.
RasterLayer* activeRaster(PictureDocument* document) {
    if (!document || !document->doc || !document->doc->active) return nullptr;
    return as<RasterLayer>(document->doc->active.get());
}

// Takes the last entry of layers whichever layer is active, unlike activeRaster.
RasterLayer* topRaster(const Document& doc) {
    return doc.layers.empty() ? nullptr : as<RasterLayer>(doc.layers.back().get());
}

// When nothing was brought back, this still gives a picture opened earlier. Callers therefore
// compare the result with the ones they already hold.
PictureDocument* lastDocument() {
    const auto& docs = PictureDocumentController::shared().documents();
    return docs.empty() ? nullptr : docs.back();
}

// Brings back every copy left, as the Bring Back answer does.
void bringBackAll() {
    for (const Recovery::Found& found : Recovery::left()) {
        // The try sits inside the loop, so one copy that cannot be loaded does not keep the rest
        // from coming back.
        try {
            Recovery::reopen(Recovery::load(found), found.name);
        } catch (const std::exception& error) {
            if (Recovery::tellNotBroughtBack)
                Recovery::tellNotBroughtBack("“" + found.name + "” could not be brought back: " + error.what(), "");
        }
        // Runs after success and failure alike. The checks rely on it when they expect no copies
        // to remain.
        Recovery::discard(found);
    }
}

// A given budget wins even when it is larger than the quarter. Without one, 8 GiB of memory gives
// 2 GiB.
int64_t budgetInForce() {
    return PictureSaving::undoMemoryGiven.value_or(int64_t(platform::physicalMemory() / 4));
}

} // namespace

// Runs two parts over the same two pictures: first how they share the undo budget, then the life
// of a recovery copy from edit through loss and return to its removal. The order matters, because
// each recovery step starts from the files and change marks the step before it left.
void audit115(CheckDriver&) {
    section("The final audit's fixes (" + VintorFile::appName + " 1.12)");
    const fs::path checkFolder = out / "audit112";
    std::error_code ignored;
    fs::create_directories(checkFolder, ignored);
    auditFiles115(checkFolder);

    // Undo memory budget.
    const int64_t keptBudget = budgetInForce();
    constexpr int64_t gib = int64_t(1) << 30;
    // 128 MiB, the least a picture gets however many are open.
    constexpr int64_t floor = int64_t(128) << 20;
    PictureSaving::undoMemoryGiven = gib;
    PictureDocument* a = showPicture(PictureDocument::blank(800, 600, 72, 0xFFFFFFFF));
    // Read before the second picture opens, to compare with the limit once the budget is shared.
    const int64_t alone = a->doc->history().memoryLimit;
    PictureDocument* b = showPicture(PictureDocument::blank(800, 600, 72, 0xFFFFFFFF));
    spin(0.3);
    {
        const int64_t n = int64_t(PictureDocumentController::shared().documents().size());
        // Counts every open picture, not just a and b. Two pictures get 512 MiB each; with ten, a
        // tenth of 1 GiB is about 102 MiB, so the floor of 128 MiB applies. The test of n keeps
        // the division from zero.
        const int64_t share = n > 0 && gib / n >= floor ? gib / n : floor;
        const int64_t limitA = a->doc->history().memoryLimit;
        // The limit alone may equal the shared one: going from eight pictures to nine leaves both
        // at 128 MiB. Hence "at least" and not "more than".
        check(limitA == b->doc->history().memoryLimit && limitA == share && alone >= limitA,
              "open pictures share one undo memory budget (" + std::to_string(limitA / 1048576) + " MB each of " +
                  std::to_string(n) + ")");
    }
    if (PictureWindowController* c = a->pictureController(); c && activeRaster(a)) {
        RasterLayer* layer = activeRaster(a);
        for (int k = 0; k < 12; ++k) {
            // Each step gets its own colour, so every fill changes the pixels. The largest
            // addition is 20 * 11 = 220, which stays within the lowest byte and leaves the alpha
            // at FF.
            layer->pixels->fill(RectI{0, 0, 800, 600}, 0xFF000000u + uint32_t(20 * k));
            c->commit("Fill " + std::to_string(k));
        }
        History& history = a->doc->history();
        const size_t before = history.stateList().size();
        // Half of what the steps hold: the budget counts the bytes their tiles keep.
        history.memoryLimit = history.bytes() / 2;
        // The limit was written straight to the field, so trimming is asked for here before the
        // steps are counted again.
        history.applyLimits();
        const size_t after = history.stateList().size();
        const auto current = history.current();
        // "Fill 11" is the last of the twelve commits, so finding it current shows that trimming
        // took steps from the old end and left the picture where it was.
        check(after < before && int64_t(after) >= history.minSteps && current && current->title == "Fill 11",
              "a picture over its share lets its oldest steps go at once, keeping the one shown and a few to undo (" +
                  std::to_string(before) + " -> " + std::to_string(after) + ")");
    }
    PictureSaving::undoMemoryGiven = keptBudget;

    // Recovery copies.
    Recovery::useFolder(out / "Recovery");
    // Copies from an earlier run would upset the counts below, so the folder starts out empty.
    fs::remove_all(out / "Recovery", ignored);
    Recovery::only = std::vector<RecoveryDocument*>{a, b};
    // Both the history and the change count are brought to an unchanged state, for a and b alike.
    // The fills made above would otherwise count as unsaved work.
    b->doc->history().reset("Open");
    b->updateChangeCount(false);
    a->doc->history().markSaved();
    a->updateChangeCount(false);
    Recovery::tick(true);
    waitForCopy(5);
    check(recoveryCopies().empty(), "a picture with nothing changed gets no recovery copy");

    if (PictureWindowController* c = b->pictureController(); c && activeRaster(b)) {
        // The square covers the pixel at (150, 150), which is read again once the picture has been
        // brought back.
        activeRaster(b)->pixels->fill(RectI{100, 100, 200, 200}, 0xFFE02020);
        c->commit("Red square");
    }
    Recovery::tick(true);
    waitForCopy(5);
    // Only b was edited since both were marked unchanged, so two watched pictures give one copy.
    check(recoveryCopies().size() == 1,
          "a picture with unsaved changes gets a recovery copy (none before: a crash lost every unsaved picture)");
    check(!Recovery::tick(true), "copies are paced: not written again straight after one was made");

    // As a crash leaves it, then as the next start brings it back.
    Recovery::copies.clear();
    // With b unchanged again, the picture brought back is the one that carries the unsaved red
    // square.
    b->doc->history().markSaved();
    b->updateChangeCount(false);
    const size_t before = PictureDocumentController::shared().documents().size();
    bringBackAll();
    spin(0.3);
    PictureDocument* s = lastDocument();
    // If nothing came back, the newest picture is still a or b. Null then leads to the failing
    // check below, not to testing the wrong picture.
    if (s == a || s == b) s = nullptr;
    const size_t after = PictureDocumentController::shared().documents().size();
    if (s) {
        const RasterLayer* layer = activeRaster(s);
        check(after == before + 1 && layer && layer->pixels->get(150, 150) == 0xFFE02020 && s->edited() &&
                  recoveryCopies().empty(),
              "at the next start the unsaved picture is offered back, as it was, marked unsaved, and its copy "
              "removed");
        // From here the ticks look at the returned picture alone, so the counts below are about
        // its copy.
        Recovery::only = std::vector<RecoveryDocument*>{s};
        Recovery::tick(true);
        waitForCopy(5);
        // Counted before the save, because an empty folder afterwards proves nothing unless a copy
        // was there first. The saved file goes to checkFolder and is never among those counted.
        const size_t c0 = recoveryCopies().size();
        saveAs(*s, checkFolder / "Recovered.vinpic", VintorFile::vinpicType);
        spin(0.2);
        check(c0 == 1 && recoveryCopies().empty(), "a clean save removes the recovery copy");

        if (PictureWindowController* c = s->pictureController(); c && activeRaster(s)) {
            // A fresh change after the save, so that there is unsaved work to copy again before
            // the close.
            activeRaster(s)->pixels->fill(RectI{0, 0, 50, 50}, 0xFF0000FF);
            c->commit("Blue");
        }
        Recovery::tick(true);
        waitForCopy(5);
        const size_t c1 = recoveryCopies().size();
        // An empty list watches no picture, whereas reset() further down removes the list itself.
        // It is emptied before s closes, so that no pointer to a closed picture stays in it.
        Recovery::only = std::vector<RecoveryDocument*>{};
        closeClean(s);
        spin(0.2);
        check(c1 == 1 && recoveryCopies().empty(), "closing without saving removes the recovery copy too");
    } else {
        check(false,
              "at the next start the unsaved picture is offered back, as it was, marked unsaved, and its copy "
              "removed");
    }

    // When nothing came back, the list still holds a and b, so it has to go before they are
    // closed.
    Recovery::only.reset();
    closeClean(a);
    closeClean(b);
    spin(0.2);
}

// Checks the recovery, saving, undo, Recent and start window parts in turn. Recovery's folder and
// list of pictures, and the Recent list with its times, are shared by the whole program, so each
// is kept before it is changed and put back at the end. Parts 1 and 2 use the same picture, and
// part 6 removes from the list that part 5 built.
void desktopSide193(CheckDriver&) {
    section("The desktop's own parts over the shared recovery, saving and Recent (1.93)");
    const fs::path keptFolder = Recovery::folder();
    const auto keptOnly = Recovery::only;
    std::error_code ignored;
    fs::remove_all(out / "recovery-193-mac", ignored);
    Recovery::useFolder(out / "recovery-193-mac");

    // 1. Recovery sees the open windows.
    PictureDocument* a = showPicture(SharedChecks::layered(400, 300), "Untitled-93");
    spin(0.3);
    {
        const auto open = Recovery::openPictures();
        // The cast gives the base pointer under which Recovery knows the picture, so like is
        // compared with like.
        const bool listed = std::find(open.begin(), open.end(), static_cast<RecoveryDocument*>(a)) != open.end();
        check(listed && a->recoveryName() == "Untitled-93" && !a->recoveryURL(),
              "Recovery's pictures are the open windows' pictures, by the names their windows show");
    }

    // 2. A copy brought back opens in a window of its own.
    {
        PictureWindowController* c = a->pictureController();
        RasterLayer* top = topRaster(*a->doc);
        // Declared outside the branches so that the closing below covers each outcome, null
        // included.
        PictureDocument* back = nullptr;
        if (!c || !top) {
            check(false, "a picture to copy opens in a window");
        } else {
            top->pixels->fill(RectI{0, 0, 30, 30}, 0xFFE02020);
            c->commit("Red");
            Recovery::only = std::vector<RecoveryDocument*>{a};
            Recovery::tick(true);
            waitForCopy(5);
            // Forgets the record for this picture only and leaves its file, so bringBackAll finds
            // it as a copy left over.
            Recovery::copies.erase(a);
            const size_t before = PictureDocumentController::shared().documents().size();
            bringBackAll();
            spin(0.3);
            back = lastDocument();
            if (back == a) back = nullptr;
            const size_t after = PictureDocumentController::shared().documents().size();
            // The result is built up in steps, so the layer and the window are looked at only once
            // the picture itself is known to be there.
            bool right = back && after == before + 1 && back->title() == "Untitled-93" && back->edited();
            if (right) {
                const RasterLayer* layer = topRaster(*back->doc);
                // (10, 10) lies in the red corner filled before the copy was made, so this shows
                // that the edit came back and not just the picture.
                right = layer && layer->pixels->get(10, 10) == 0xFFE02020;
            }
            if (right) {
                PictureWindowController* w = back->pictureController();
                right = w && w->window && w->window->isVisible();
            }
            // Asked last, since the copy must be gone after the picture is open.
            right = right && Recovery::left().empty();
            check(right, "a copy brought back opens in a window of its own, named as before, marked unsaved, and "
                         "its copy goes");
        }
        // No picture about to close may stay among those the ticks look at.
        Recovery::only = keptOnly;
        closeClean(back);
        closeClean(a);
        spin(0.1);
    }

    // 3. A CMYK JPEG: Save makes a copy, with the shared words.
    {
        const fs::path print = out / "Print 93.jpg";
        // A file that could not be written and one that could not be opened both end as null and
        // fail the same check.
        PictureDocument* picture = SharedChecks::writeCMYKJPEG(print, 60, 40) ? open(print) : nullptr;
        if (!picture) {
            check(false, "a CMYK JPEG opens on this computer");
        } else {
            const std::string reason = "the original is in CMYK and pictures are edited in RGB here";
            const auto lost = PictureSaving::wouldLose(*picture->doc, picture->fileURL);
            // An empty file type is passed as no type at all, not as a type with an empty name.
            const auto step = PictureSaving::step(
                *picture->doc, picture->fileType.empty() ? std::nullopt : std::optional<std::string>(picture->fileType),
                picture->fileURL);
            // Set before the panel is prepared, to ask for a copy. The check below expects it to
            // be false again, so the request counts for one panel only.
            picture->savingCopy = true;
            const SavePanel::Request panel = picture->prepareSavePanel(SaveOperation::saveAs);
            check(lost == reason && step.kind == PictureSaving::Step::Kind::copy && step.reason == reason &&
                      panel.title == "Save a Copy" && panel.proposedName == "Print 93 (edited)" && !picture->savingCopy &&
                      picture->writableTypes() == PictureSaving::writableTypes(*picture->doc) &&
                      PictureSaving::typeIdentifier(print) == std::string(FileTypes::jpeg),
                  "a CMYK JPEG here: Save makes a copy, its panel titled Save a Copy offering \"Print 93 (edited)\"; "
                  "Save As offers the shared kinds");
            closeClean(picture);
            spin(0.1);
        }
    }

    // 4. The undo budget.
    {
        const int64_t n = int64_t(PictureDocumentController::shared().documents().size());
        // A budget given earlier replaces the quarter rule, so the quarter is compared only when
        // none is set. The share for each picture is compared either way.
        const bool budgetRight = PictureSaving::undoMemoryGiven ||
                                 budgetInForce() == int64_t(platform::physicalMemory() / 4);
        check(budgetRight && PictureDocument::historyLimit() == PictureSaving::historyLimit(n),
              "undo's memory is the shared budget: a quarter of this computer's, shared by the " + std::to_string(n) +
                  " open pictures, 128 MB each at least");
    }

    // 5. Recent rules.
    const auto keptList = RecentFiles::list();
    const auto keptTimes = RecentFiles::times();
    RecentFiles::setList({});
    RecentFiles::setTimes({});
    // Thirteen paths for a list of twelve, so P1 drops out. Adding P4 again in another case moves
    // it to the front in its new spelling, leaving p4, then P13 down to P5, then P3 and P2: twelve
    // in all.
    for (int k = 1; k <= 13; ++k) RecentFiles::add("/Volumes/Test/P" + std::to_string(k) + ".png");
    RecentFiles::add("/volumes/test/p4.PNG");
    {
        const auto list = RecentFiles::list();
        const auto times = RecentFiles::times();
        // Times are looked up by the lowered path, so either spelling of P4 finds the same moment.
        const auto p4 = RecentList::when(RecentList::lowered("/Volumes/Test/P4.png"), times);
        // P1 must be gone from the times as well as from the list. The test of p4 comes before its
        // use, as there may be no time for it.
        check(list.size() == 12 && list.front() == "/volumes/test/p4.PNG" &&
                  std::count_if(list.begin(), list.end(),
                                [](const std::string& p) { return RecentList::lowered(p) == "/volumes/test/p4.png"; }) ==
                      1 &&
                  std::find(list.begin(), list.end(), "/Volumes/Test/P1.png") == list.end() && times.size() == 12 &&
                  p4 && RecentList::words(*p4).rfind("Today, ", 0) == 0 &&
                  !RecentList::when(RecentList::lowered("/Volumes/Test/P1.png"), times),
              "the Recent list here keeps paths by the shared rules: newest first, once whatever the case, twelve at "
              "most, with when each was opened");
    }

    // 6. Remove, whatever the case.
    RecentFiles::remove("/VOLUMES/TEST/P4.PNG");
    {
        const auto list = RecentFiles::list();
        // Looks for the spelling the list kept, although the removal used a third one. Twelve less
        // one leaves eleven.
        check(list.size() == 11 && std::find(list.begin(), list.end(), "/volumes/test/p4.PNG") == list.end(),
              "Remove from list takes a picture off, whatever the case");
    }

    // 7. The start window's cards.
    {
        StartWindow window;
        window.build();
        StartCard* a4 = nullptr;
        std::vector<std::string> offered;
        for (const auto& [name, card] : window.sizeCards) {
            // The custom card stands for no fixed size, so it is left out before the names are
            // compared with the shared ones.
            if (name == "Custom…") continue;
            offered.push_back(name);
            if (!a4 && name == "A4") a4 = card;
        }
        std::vector<std::string> shared;
        for (const QuickSize& size : StartData::quickSizes()) shared.push_back(size.name);
        // The moment is now, so the card's line should begin with "Today, ". The key is lowered to
        // match how times are looked up.
        RecentFiles::setTimes({{RecentList::lowered("/Volumes/Test/Logo.png"),
                                RecentList::isoMoment(QDateTime::currentDateTimeUtc())}});
        StartCard* card = window.recentCard("/Volumes/Test/Logo.png");
        // The two lists must agree in order as well as in content. Each card and label is tested
        // for null before its text is read.
        check(offered == shared && a4 && a4->toolTip().toStdString() == StartData::sizeTip(2480, 3508, 300) &&
                  a4->line && a4->line->text() == "2480 × 3508" && card && card->name &&
                  card->name->text() == "Logo.png" && card->line && card->line->text().startsWith("Today, ") &&
                  card->placeholder && card->placeholder->text() == "PNG",
              "the start window's cards: the shared sizes and their words; a Recent card's name, when and kind");
    }

    // 8. Put everything back.
    RecentFiles::setList(keptList);
    RecentFiles::setTimes(keptTimes);
    // The folder and the list of pictures go back together, so later ticks look at the same
    // pictures and write to the same place as before.
    Recovery::useFolder(keptFolder);
    Recovery::only = keptOnly;
}

} // namespace vintor::SelfTest
