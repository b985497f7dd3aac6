// The Content-Aware Move tool in its Move and Extend modes, by a real drag on
// a window: a dark square on grained sand taken 200 pixels to the right.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

namespace vintor::SelfTest {

namespace {

// 400 x 260 of sand with the 40 x 40 square at (60, 110), selected with a
// 4-pixel margin; one "Background", one step "New".
std::shared_ptr<Document> contentMoveScene(const std::string& name) {
    Bitmap32 bitmap(400, 260);
    uint32_t state = 9;
    for (int64_t y = 0; y < 260; ++y)
        for (int64_t x = 0; x < 400; ++x) {
            // The fixed seed gives the same sand on every run. The unsigned arithmetic wraps at 32
            // bits by definition, so it is also the same on each platform.
            state = state * 1103515245u + 12345u;
            // The lowest 8 bits are dropped because in a generator of this kind they repeat after
            // short periods, which would show as a pattern. The grain is 0 to 49.
            const uint32_t n = (state >> 8) % 50;
            const bool thing = x >= 60 && x <= 99 && y >= 110 && y <= 149;
            // The product adds n to red, green and blue alike. The brightest sand is 220, 200,
            // 164, so no channel carries into the next. In luma the sand lies between about 153
            // and 202, and the square at about 59.
            bitmap(x, y) = thing ? 0xFF1E3A8Au : 0xFFAB9773u + n * 0x00010101u;
        }
    auto doc = SharedChecks::newDocument(400, 260, name);
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->writeRect(0, 0, bitmap);
    // Covers x 56 to 103 and y 106 to 153, so its left edge is at 56 before the drag.
    doc->selection = Select::rect(400, 260, RectI(56, 106, 48, 48));
    SharedChecks::finish(*doc, {background}, background);
    return doc;
}

// The luma mean of the 32 x 32 block at (x, 114) of the composited picture.
double contentMoveMean(const Document& d, int64_t x0) {
    // The block keeps 4 pixels away from each edge of the 40 x 40 square, so pixels blended at its
    // border don't count. Dividing by 1024 is dividing by 32 * 32.
    const auto picture = Compositor::render(d.layers, d.canvas());
    double sum = 0;
    for (int64_t y = 114; y < 146; ++y)
        for (int64_t x = x0; x < x0 + 32; ++x) {
            const uint32_t p = (*picture)(x, y);
            sum += 0.299 * double((p >> 16) & 0xFF) + 0.587 * double((p >> 8) & 0xFF) + 0.114 * double(p & 0xFF);
        }
    return sum * (1.0 / 1024.0);
}

void contentMoveWaitJobs(double seconds) {
    wait(seconds, [] { return BusySheet::running == 0; });
}

// Holds what one mode left behind, since the window and its document are closed before the checks
// read it. A left of -1 means there was no selection.
struct ContentMoveRecord {
    double oldMean = 0;
    double newMean = 0;
    std::string undoTitle;
    int64_t left = -1;
};

// Cuts the fraction off instead of rounding: 89.9 is printed as 89.
std::string contentMoveWhole(double v) { return std::to_string(int64_t(v)); }

} // namespace

void contentMove126(CheckDriver& driver) {
    section("Content-Aware Move (" + VintorFile::appName + " 1.25)");
    ContentMoveRecord records[2];
    // The number is both the tool's mode, 0 for Move and 1 for Extend, and the place in the
    // records. Each mode gets a fresh picture and window, so the second isn't affected by the
    // first.
    for (int64_t mode = 0; mode < 2; ++mode) {
        const CheckWindow window = driver.show(contentMoveScene(mode == 0 ? "Move" : "Extend"));
        PictureWindowModel* c = driver.model(window);
        if (!c) {
            check(false, "a picture for Content-Aware Move opens");
            return;
        }
        auto& tool = c->toolField<ContentMoveTool>(Tools::contentMove);
        c->selectTool(&tool);
        tool.mode = mode;
        // Starts at the middle of the square, inside the selection, and goes 200 pixels right at
        // the same height. The square should then cover x 260 to 299.
        drag(window, {80, 130}, {280, 130}, 1, 10);
        // Both steps are jobs, the second started by the first one's outcome;
        // the last outcome gives the window back.
        contentMoveWaitJobs(60);
        wait(30, [&driver, &window] { return BusySheet::running == 0 && !driver.busy(window); });

        Document& d = c->doc();
        ContentMoveRecord& record = records[mode];
        // 64 is the block inside the old place and 264 the same block 200 pixels further on.
        record.oldMean = contentMoveMean(d, 64);
        record.newMean = contentMoveMean(d, 264);
        record.undoTitle = d.history().undoTitle();
        record.left = d.selection ? d.selection->bounds().x : -1;
        if (mode == 0) shot(QtCheckDriver::widgets(window).window, "14a content aware move");
        if (c->moveTool) c->selectTool(c->moveTool.get());
        driver.close(window);
        flushDeletions();
    }
    const ContentMoveRecord& moved = records[0];
    // The limits lie between the square's luma of about 59 and the darkest sand at about 153:
    // below 90 means the square is there, above 140 that sand has filled its place. The selection
    // must have moved from 56 to 56 + 200 = 256.
    check(moved.newMean < 90 && moved.oldMean > 140 && moved.undoTitle == "Content-Aware Move" && moved.left == 256,
          "Content-Aware Move: the thing is blended into its new place and where it was is filled from round about; "
          "the selection goes with it; one step (old place " +
              contentMoveWhole(moved.oldMean) + ", new place " + contentMoveWhole(moved.newMean) +
              " (sand ~170, the thing ~55), step " + moved.undoTitle + ", selection at " + std::to_string(moved.left) +
              ")");
    // Both places must be dark here. The old place is what tells the modes apart: Move needs it
    // bright, Extend needs it unchanged.
    const ContentMoveRecord& extended = records[1];
    check(extended.oldMean < 90 && extended.newMean < 90,
          "Content-Aware Move in Extend mode puts a copy down and leaves the original (old place " +
              contentMoveWhole(extended.oldMean) + ", new place " + contentMoveWhole(extended.newMean) + ")");
}

} // namespace vintor::SelfTest
