// The self-checks' input and file helpers and the check driver, on real
// picture windows: made drags and clicks land on the picture points whatever
// the view does meanwhile, carry their pressure, keys reach the canvas,
// validation, opening and saving with their notes, and windows that are gone
// once closed.
#include "AppTestSupport.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Every mouse event that reaches a canvas, as the picture point under it.
class MouseRecorder : public QObject {
public:
    struct Seen {
        QEvent::Type type;
        QPointF picture;
        // Holds -1 when the event was not a PressureMouseEvent, so a plain event can be told from
        // a made one whose pressure is 0.
        float pressure;
    };
    // The recorder must not outlive the canvas it refers to. Qt drops the event filter when the
    // recorder is destroyed, so the tests can make a fresh one for each case on the same canvas.
    explicit MouseRecorder(CanvasView& canvas) : canvas(canvas) { canvas.installEventFilter(this); }
    std::vector<Seen> seen;
    // Called with each event's index once it is recorded.
    std::function<void(size_t)> seenOne;

protected:
    // The filter sees an event before the canvas does and returns false in every case, so the
    // canvas still handles it normally.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseMove &&
            e->type() != QEvent::MouseButtonRelease)
            return false;
        auto* made = dynamic_cast<PressureMouseEvent*>(e);
        const QPointF at = static_cast<QMouseEvent*>(e)->position();
        // The position is turned into a picture point at once, under the zoom in force as the
        // event arrives. Display positions kept for later would give other points once the view
        // has zoomed.
        seen.push_back({e->type(), canvas.toDocument(canvas.fromDisplay(at)), made ? made->pressure : -1});
        if (seenOne) seenOne(seen.size() - 1);
        return false;
    }

private:
    CanvasView& canvas;
};

// SelfTest::out and SelfTest::lines are shared by the whole process. Each test therefore gets an
// empty report and a temporary folder of its own, and the earlier folder is put back afterwards.
class SelfTestInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        keptOut = SelfTest::out;
        SelfTest::out = folder.path().toStdString();
        SelfTest::lines.clear();
    }
    void TearDown() override {
        // Pictures are closed first, while SelfTest::out still names the temporary folder.
        closeAllPictures();
        // Whatever is stored under these four keys is removed, so that it does not carry over into
        // the next test.
        for (const char* key : {"brush", "eraser", "fore", "back"}) UserDefaults::standard().remove(key);
        SelfTest::lines.clear();
        SelfTest::out = keptOut;
    }

    // A picture with a clear layer to paint on, shown through the driver.
    CheckWindow showPicture(int64_t w = 200, int64_t h = 120) {
        auto picture = std::make_shared<Document>(w, h);
        auto layer = std::make_shared<RasterLayer>();
        layer->id = picture->newId();
        picture->layers = {layer};
        picture->active = layer;
        // The history is reset only after the layer is in place and active. The picture thus
        // starts with its layer and nothing to undo, which the undo checks rely on.
        picture->history().reset("New");
        return driver.show(picture);
    }
    // The window must still be open, because the controller is returned by reference. The check is
    // an EXPECT since ASSERT can only be used in functions that return void.
    PictureWindowController& controllerOf(const CheckWindow& window) {
        PictureWindowController* c = QtCheckDriver::controller(window);
        EXPECT_NE(c, nullptr);
        return *c;
    }
    // Picks the notes out of the report. A line that starts with six spaces is a note and is
    // returned without them, so "      save failed: x" becomes "save failed: x"; other lines are
    // left out.
    std::vector<std::string> notes() const {
        std::vector<std::string> out;
        for (const std::string& line : SelfTest::lines)
            if (line.rfind("      ", 0) == 0) out.push_back(line.substr(6));
        return out;
    }

    QtCheckDriver driver;
    QTemporaryDir folder;
    std::filesystem::path keptOut;
};

// The points have been through the canvas's conversions to display coordinates and back, so they
// are compared with a small tolerance instead of exactly.
void expectNear(QPointF seen, QPointF wanted, const std::string& what) {
    EXPECT_NEAR(seen.x(), wanted.x(), 1e-6) << what;
    EXPECT_NEAR(seen.y(), wanted.y(), 1e-6) << what;
}

} // namespace

TEST_F(SelfTestInput, ADragIsADownTheStepsAndAnUpOnThePicturePointsEvenWhenTheZoomChanges) {
    struct Case {
        const char* what;
        int64_t steps;
        // Zoom the canvas after this event; 0 for never.
        size_t zoomAfter;
    };
    // Event 0 is the press, so index 13 is the thirteenth move. The eleven moves left and the
    // release must then find their points under the new zoom.
    const Case cases[] = {{"24 steps", 24, 0}, {"one step", 1, 0}, {"zoomed mid-drag", 24, 13}};
    const CheckWindow window = showPicture();
    PictureWindowController& c = controllerOf(window);
    for (const Case& k : cases) {
        MouseRecorder recorder(*c.canvas);
        if (k.zoomAfter) {
            recorder.seenOne = [&](size_t index) {
                // Runs between the recording of event 13 and its handling by the canvas. Tripling
                // the zoom shifts where picture points lie on the display, so positions worked out
                // before the drag began would miss from event 14 on.
                if (index == k.zoomAfter) c.canvas->setZoom(c.canvas->zoom() * 3, QPointF(5, 5));
            };
        }
        const double zoom = c.canvas->zoom();
        const QPointF from(10, 20), to(130, 80);
        SelfTest::drag(c, from, to, 0.5f, k.steps);
        // One press, the moves and one release: 24 steps make 26 events and one step makes 3.
        ASSERT_EQ(recorder.seen.size(), size_t(k.steps + 2)) << k.what;
        EXPECT_EQ(recorder.seen.front().type, QEvent::MouseButtonPress) << k.what;
        expectNear(recorder.seen.front().picture, from, k.what);
        for (int64_t i = 1; i <= k.steps; ++i) {
            const MouseRecorder::Seen& s = recorder.seen[size_t(i)];
            EXPECT_EQ(s.type, QEvent::MouseMove) << k.what << " " << i;
            // The moves are evenly spaced and leave out the starting point. Of 24 steps, the sixth
            // is a quarter of the way: (10, 20) plus a quarter of (120, 60) is (40, 35). The last
            // step already lies on the end point, where the release follows.
            expectNear(s.picture, from + (to - from) * double(i) / double(k.steps), k.what + std::to_string(i));
            EXPECT_FLOAT_EQ(s.pressure, 0.5f) << k.what;
        }
        EXPECT_EQ(recorder.seen.back().type, QEvent::MouseButtonRelease) << k.what;
        expectNear(recorder.seen.back().picture, to, k.what);
        // The release of a drag carries no pressure, although every move before it carried 0.5.
        EXPECT_EQ(recorder.seen.back().pressure, 0.0f) << k.what;
        if (k.zoomAfter) {
            // Makes sure the zoom really changed during the drag; otherwise this case would prove
            // no more than the first one.
            EXPECT_NE(c.canvas->zoom(), zoom) << k.what;
        }
        // The pressure is taken only while the helpers drive the canvas.
        EXPECT_FALSE(c.canvas->input->useEventPressure) << k.what;
    }
}

TEST_F(SelfTestInput, TheDriversDragClicksOnOnePointAndOtherwiseTakes24StepsAtFullPressure) {
    const CheckWindow window = showPicture();
    PictureWindowController& c = controllerOf(window);
    // NaN compares unequal even to itself, so two points holding it do not count as the same point
    // and take the path of a drag.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        ToolPoint from, to;
        size_t events;
    };
    // Equal points give just a press and a release, 2 events. Unequal ones give a press, 24 moves
    // and a release, 26 events.
    const Case cases[] = {{"same point", {40, 40}, {40, 40}, 2},
                          {"two points", {40, 40}, {90, 60}, 26},
                          {"not a number is never equal", {nan, 40}, {nan, 40}, 26}};
    for (const Case& k : cases) {
        MouseRecorder recorder(*c.canvas);
        driver.drag(window, k.from, k.to, 0);
        ASSERT_EQ(recorder.seen.size(), k.events) << k.what;
        EXPECT_EQ(recorder.seen.front().pressure, 1.0f) << k.what;
        if (k.events == 2) {
            EXPECT_EQ(recorder.seen[1].type, QEvent::MouseButtonRelease) << k.what;
            // A click keeps full pressure on its release, unlike the release that ends a drag,
            // which has pressure 0.
            EXPECT_EQ(recorder.seen[1].pressure, 1.0f) << k.what;
        }
    }
}

TEST_F(SelfTestInput, ALightStrokeOfAPressureSizedBrushIsThinner) {
    const CheckWindow window = showPicture(200, 120);
    PictureWindowController& c = controllerOf(window);
    ASSERT_TRUE(driver.selectTool(window, Tools::brush));
    // With full hardness the edge of the stroke is steep, so its painted height can be compared
    // with the brush size of 20.
    c.brushTool->brush.size = 20;
    c.brushTool->brush.hardness = 1;
    c.brushTool->brush.pressureSize = true;
    SelfTest::drag(c, {20, 30}, {180, 30}, 1, 24);
    // The second stroke lies 60 rows below the first, so each falls in a half of the picture of
    // its own and can be counted separately.
    SelfTest::drag(c, {20, 90}, {180, 90}, 0.2f, 24);
    auto layer = std::dynamic_pointer_cast<RasterLayer>(c.doc().active);
    ASSERT_TRUE(layer);
    // The painted height of column 100 around each stroke.
    auto painted = [&](int64_t y0, int64_t y1) {
        int64_t n = 0;
        // The top byte is the alpha, so a pixel counts when it is more than half opaque and faint
        // edge pixels do not. Column 100 is midway between the stroke's ends at 20 and 180, away
        // from their rounding.
        for (int64_t y = y0; y < y1; ++y) n += (layer->pixels->get(100, y) >> 24) > 127 ? 1 : 0;
        return n;
    };
    const int64_t heavy = painted(0, 60), light = painted(60, 120);
    // Full pressure should give nearly the whole size of 20; 16 leaves room for the edges. The
    // light stroke must have left some paint but stay under half as high, so for a heavy stroke of
    // 20 rows it may have at most 9.
    EXPECT_GE(heavy, 16);
    EXPECT_GT(light, 0);
    EXPECT_LT(light, heavy / 2);
}

TEST_F(SelfTestInput, KeyPressesReachTheCanvas) {
    EXPECT_EQ(SelfTest::qtKey(0), Qt::Key_A);
    EXPECT_EQ(SelfTest::qtKey(36), Qt::Key_Return);
    EXPECT_EQ(SelfTest::qtKey(51), Qt::Key_Backspace);
    EXPECT_EQ(SelfTest::qtKey(53), Qt::Key_Escape);
    EXPECT_EQ(SelfTest::qtKey(126), Qt::Key_Up);
    // A code that is not in the table must give Key_unknown and not some neighbouring key.
    EXPECT_EQ(SelfTest::qtKey(500), Qt::Key_unknown);

    const CheckWindow window = showPicture();
    PictureWindowController& c = controllerOf(window);
    // Starts from another tool, so that the B below has a change to show.
    ASSERT_TRUE(driver.selectTool(window, Tools::move));
    // B chooses the brush.
    driver.press(window, "b", 11, 0);
    EXPECT_EQ(c.tool, c.brushTool.get());
    // X swaps the colours.
    c.setForeColour(0xFF102030);
    // The two colours differ, so the swap can be seen in both fields.
    c.setBackColour(0xFFFFFFFF);
    driver.press(window, "x", 7, 0);
    EXPECT_EQ(c.foreColour, 0xFFFFFFFFu);
    EXPECT_EQ(c.backColour, 0xFF102030u);
    // A code the table lacks takes the key of its character: V, the move tool.
    driver.press(window, "v", 9999, 0);
    // The brush was the tool until now, so finding the move tool here proves the key was handled.
    EXPECT_EQ(c.tool, c.moveTool.get());
}

TEST_F(SelfTestInput, ValidateGivesTheTitleOfAnEnabledCommandAndNoneForADisabledOne) {
    const CheckWindow window = showPicture();
    PictureWindowController& c = controllerOf(window);
    // A fresh picture has no step to undo, so the command is disabled. An unknown command gives
    // the same empty answer, so callers cannot tell the two apart by it.
    EXPECT_EQ(SelfTest::validate(c, "undoStep:"), std::nullopt);
    EXPECT_EQ(SelfTest::validate(c, "noSuchCommand:"), std::nullopt);
    ASSERT_TRUE(driver.selectTool(window, Tools::brush));
    // One stroke makes one undo step, and the command's title then names the tool that made it.
    driver.drag(window, {20, 20}, {80, 60}, 0);
    EXPECT_EQ(SelfTest::validate(c, "undoStep:"), std::optional<std::string>("Undo Brush"));
    EXPECT_EQ(driver.validate(window, "undoStep:", 0), std::optional<std::string>("Undo Brush"));
    // Takes back the only step, after which the command is disabled again and performing it a
    // second time must report false.
    EXPECT_TRUE(driver.perform(window, "undoStep:", 0));
    EXPECT_EQ(SelfTest::validate(c, "undoStep:"), std::nullopt);
    EXPECT_FALSE(driver.perform(window, "undoStep:", 0));
}

TEST_F(SelfTestInput, WaitAsksFirstAndThenTurnsTheLoopInWholeSlices) {
    int asked = 0;
    QElapsedTimer clock;
    clock.start();
    // The condition holds at the first question, so the wait must return without turning the event
    // loop. Under 15 ms leaves no room for a whole slice.
    SelfTest::wait(5, [&] { return ++asked >= 1; });
    EXPECT_EQ(asked, 1);
    EXPECT_LT(clock.elapsed(), 15);
    asked = 0;
    clock.restart();
    SelfTest::wait(5, [&] { return ++asked >= 4; });
    EXPECT_EQ(asked, 4);
    // Four questions have three slices between them. At least 55 ms in all means a little over 18
    // ms for each, so the loop is not merely polled without pause.
    EXPECT_GE(clock.elapsed(), 55);
    clock.restart();
    // The limit is in seconds, so 0.1 is 100 ms. The upper bound is wide to allow for a busy
    // machine.
    SelfTest::wait(0.1, [] { return false; });
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(SelfTestInput, ADamagedFileGivesOneNoteAndNoneWithoutWaitingOut) {
    const std::filesystem::path damaged = folder.path().toStdString() + "/damaged.png";
    {
        // The inner block closes the stream, so the whole file is on disk before it is opened as a
        // picture.
        std::ofstream file(damaged, std::ios::binary);
        // These are the eight bytes of the PNG signature followed by plain text. The file begins
        // like a PNG and fails only when it is read further.
        file << "\x89PNG\r\n\x1a\nthis is no picture";
    }
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(SelfTest::open(damaged), nullptr);
    // A failed reading must end the wait itself instead of leaving open to run to its limit.
    EXPECT_LT(clock.elapsed(), 5000);
    const std::vector<std::string> written = notes();
    ASSERT_EQ(written.size(), 1u);
    // Finding the text at position 0 makes this a test of the beginning only; the reason after the
    // colon is left open.
    EXPECT_EQ(written[0].rfind("could not open damaged.png: ", 0), 0u) << written[0];
    // The note is on disk too.
    std::ifstream report(folder.path().toStdString() + "/report.txt");
    std::string line;
    std::getline(report, line);
    // The report on disk has the line as it stands in SelfTest::lines, with the six leading spaces
    // that notes() strips. It is the first line because SetUp cleared the list and the folder is
    // new.
    EXPECT_EQ(line, SelfTest::lines.front());
    // A failed open must not leave a document behind in the shared list.
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(SelfTestInput, SaveAsWritesAFileThatOpensAsTheSamePicture) {
    const CheckWindow window = showPicture(40, 30);
    PictureWindowController& c = controllerOf(window);
    driver.drag(window, {5, 5}, {35, 25}, 0);
    const std::filesystem::path file = folder.path().toStdString() + "/saved.png";
    ASSERT_TRUE(SelfTest::saveAs(*c.pictureDocument, file, "public.png"));
    EXPECT_TRUE(notes().empty());
    // Flattened before the window closes, because c refers to a controller that goes with its
    // window. The shared pointer keeps the bitmap for the comparison at the end.
    const std::shared_ptr<Bitmap32> painted = c.doc().flatten();
    driver.close(window);
    PictureDocument* opened = SelfTest::open(file);
    ASSERT_NE(opened, nullptr);
    // Opening must also have given the document a window controller, not only its data.
    ASSERT_NE(opened->pictureController(), nullptr);
    EXPECT_TRUE(SelfTest::flatEqual(*opened->doc->flatten(), *painted));
}

TEST_F(SelfTestInput, SaveAsIntoAFolderThatCannotBeWrittenGivesFalseAndTheNote) {
    // Root writes into any folder its mode forbids; nobody writes into /proc.
    std::filesystem::path locked = "/proc";
    if (geteuid() != 0) {
        locked = folder.path().toStdString() + "/locked";
        std::filesystem::create_directory(locked);
        // Replaces the folder's mode with read and search for the owner. Without write permission
        // no file can be created in it.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    const CheckWindow window = showPicture(20, 20);
    PictureWindowController& c = controllerOf(window);
    EXPECT_FALSE(SelfTest::saveAs(*c.pictureDocument, locked / "nowhere.png", "public.png"));
    const std::vector<std::string> written = notes();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].rfind("save failed: ", 0), 0u) << written[0];
    EXPECT_NE(written[0].find("nowhere.png"), std::string::npos) << written[0];
    // A failed save must not tie the document to a file that was never written.
    EXPECT_FALSE(c.pictureDocument->fileURL.has_value());
    // Gives the owner full rights again before the temporary folder is cleaned up. /proc was not
    // changed and is left alone.
    if (locked != "/proc") std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// A sheet that never opens and a job that never ends: every wait on them
// comes back at its (short) limit with false, and the check after it judges.
TEST_F(SelfTestInput, WaitsForASheetOrAJobThatNeverComesEndAtTheirLimit) {
    const CheckWindow window = showPicture(40, 30);
    PictureWindowController& c = controllerOf(window);
    // Set by hand, with no job behind it, so nothing clears it until the test does so below.
    c.busy = true;
    const auto sheet = [&] { return driver.sheetShown(window); };
    const auto idle = [&] { return !driver.busy(window); };
    // Both conditions go through the same four waits. The lambdas have different types, so each is
    // wrapped in a std::function to share one list.
    for (const auto& condition : {std::function<bool()>(sheet), std::function<bool()>(idle)}) {
        EXPECT_FALSE(SelfTest::wait(0.1, condition));
        EXPECT_FALSE(SharedChecks::spinUntil(driver, 0.1, condition));
        EXPECT_FALSE(SharedChecks::wait(0.1, condition));
        // Here the answer is taken from the condition and not from the wait. Since held starts as
        // true, a wait that never asked the condition would fail the check as well.
        bool held = true;
        driver.spinUntil(0.1, [&] { return held = condition(); });
        EXPECT_FALSE(held);
    }
    c.busy = false;
    // The same condition now succeeds, which shows the waits above failed because of the flag and
    // not because of the condition.
    EXPECT_TRUE(SelfTest::wait(0.1, idle));
    EXPECT_TRUE(notes().empty());
}

TEST_F(SelfTestInput, APictureThatArrivesAfterOpenGaveUpIsClosedAgain) {
    const CheckWindow window = showPicture(40, 30);
    const std::filesystem::path file = folder.path().toStdString() + "/late.png";
    ASSERT_TRUE(SelfTest::saveAs(*controllerOf(window).pictureDocument, file, "public.png"));
    driver.close(window);
    // The list has to be empty before the late opening, or the check at the end could not tell
    // whose document it found.
    ASSERT_TRUE(PictureDocumentController::shared().documents().empty());

    // No time for the reading at all: the result always comes too late.
    EXPECT_EQ(SelfTest::open(file, 0), nullptr);
    // The order matters: first the reading has to finish on its thread, then the event loop turns
    // so that its result can arrive, and then pending deletions are carried out. Checking earlier
    // could find an empty list simply because the picture had not come yet.
    ASSERT_TRUE(workThreads().waitForDone(10000));
    SelfTest::spin(0.1);
    SelfTest::flushDeletions();
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    // Giving up is reported by the null result alone; the late picture adds no note.
    EXPECT_TRUE(notes().empty());
}

TEST_F(SelfTestInput, ClosedWindowsAreGoneAtOnceAndTheirHandlesDoNothing) {
    const CheckWindow first = showPicture(), second = showPicture();
    ASSERT_FALSE(first.expired());
    ASSERT_FALSE(second.expired());
    ASSERT_NE(QtCheckDriver::controller(first), QtCheckDriver::controller(second));
    // The window shown last is the one in front.
    EXPECT_TRUE(driver.isFront(second));
    EXPECT_FALSE(driver.isFront(first));
    // A QPointer turns null when its object is destroyed. It shows that the window itself is gone,
    // which an expired handle alone would not prove.
    QPointer<PictureWindow> firstWindow(QtCheckDriver::controller(first)->window);
    QPointer<PictureWindow> secondWindow(QtCheckDriver::controller(second)->window);

    driver.close(first);
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(firstWindow.isNull());
    ASSERT_FALSE(second.expired());
    // Closing one window must leave the other both alive and on screen.
    EXPECT_TRUE(secondWindow && secondWindow->isVisible());
    EXPECT_EQ(PictureDocumentController::shared().documents().size(), 1u);

    // Whatever comes for the closed window finds nothing to act on.
    driver.drag(first, {1, 1}, {9, 9}, 0);
    driver.press(first, "b", 11, 0);
    driver.type(first, "text");
    // Closing the same handle twice is allowed, and the second time does nothing.
    driver.close(first);
    EXPECT_EQ(driver.validate(first, "undoStep:", 0), std::nullopt);
    EXPECT_FALSE(driver.perform(first, "undoStep:", 0));
    EXPECT_FALSE(driver.selectTool(first, Tools::brush));
    EXPECT_EQ(driver.tabs(first), std::nullopt);
    EXPECT_TRUE(driver.optionsBarWords(first).empty());
    EXPECT_FALSE(driver.isFront(first));

    driver.close(second);
    EXPECT_TRUE(second.expired());
    EXPECT_TRUE(secondWindow.isNull());
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(SelfTestInput, TheDriverReadsToolsTabsAndTheOptionsBar) {
    const CheckWindow window = showPicture();
    PictureWindowController& c = controllerOf(window);
    // An unknown tool is refused with false, so callers can assert on the result.
    EXPECT_FALSE(driver.selectTool(window, ToolId{"noSuchTool", "nosuchtool"}));
    ASSERT_TRUE(driver.selectTool(window, Tools::brush));
    EXPECT_EQ(c.tool, c.brushTool.get());
    const std::vector<std::string> words = driver.optionsBarWords(window);
    EXPECT_NE(std::find(words.begin(), words.end(), c.brushTool->name), words.end());
    driver.showTabs(window, {2, 3});
    EXPECT_EQ(driver.tabs(window), std::optional<CardTabs>(CardTabs{2, 3}));
    driver.showTabs(window, {0, 0});
}

// Needs no picture window, so it runs without the fixture and its temporary folder.
TEST(SelfTestKeyText, AnActionsKeyInTheMenuTablesWords) {
    const MenuMods command{.ctrl = true};
    const MenuMods commandShift{.ctrl = true, .shift = true};
    struct Case {
        const char* what;
        QKeySequence keys;
        std::string wanted;
    };
    // The wanted texts come from MenuSpec::keyText, so the cases check that an action's shortcut
    // and the menu table are worded alike. The last check of the test pins one actual text, since
    // two sides wrong in the same way would still agree here.
    const Case cases[] = {
        {"a capital letter is the small one with Shift",
         MenuBarBuilder::keySequence(KeyCombo::normalised("N", command)), MenuSpec::keyText("n", commandShift)},
        {"Ctrl+Shift+N", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), MenuSpec::keyText("n", commandShift)},
        {"F5", QKeySequence(Qt::Key_F5), MenuSpec::keyText(MenuSpec::functionKey(5), {})},
        {"Ctrl+Backspace", QKeySequence(Qt::CTRL | Qt::Key_Backspace), MenuSpec::keyText("\x08", command)},
        {"Alt+Ctrl+0", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0),
         MenuSpec::keyText("0", MenuMods{.ctrl = true, .alt = true})},
        {"no key", QKeySequence(), ""},
    };
    for (const Case& k : cases) {
        QAction item(QStringLiteral("Item"), nullptr);
        item.setShortcut(k.keys);
        EXPECT_EQ(SelfTest::keyTextOf(&item), k.wanted) << k.what;
    }
    // A missing action gives the same empty text as an action with no shortcut.
    EXPECT_EQ(SelfTest::keyTextOf(nullptr), "");
    EXPECT_EQ(MenuSpec::keyText("n", commandShift), "Ctrl+Shift+N");
}

TEST_F(SelfTestInput, MenuItemFollowsTheTitlesThroughTheWindowsMenuBar) {
    const CheckWindow window = showPicture();
    PictureWindowController& c = controllerOf(window);
    // The titles lead from the top menu down to the item, and each must match in full. The
    // ellipsis belongs to the title, as the missing cases below show.
    QAction* arbitrary = SelfTest::menuItem(c.window, {"Image", "Image Rotation", "Arbitrary\u2026"});
    ASSERT_NE(arbitrary, nullptr);
    EXPECT_EQ(MenuBarBuilder::info(arbitrary).action, "rotateArbitrary:");
    QAction* lens = SelfTest::menuItem(c.window, {"Filter", "Lens Correction\u2026"});
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(MenuBarBuilder::info(lens).action, "lensCorrection:");
    // Without a window the shown picture window's bar answers.
    EXPECT_EQ(SelfTest::menuItem(nullptr, {"Filter", "Lens Correction\u2026"}), lens);

    // In turn: no titles, a wrong last title, a submenu sought at the top level, a step beyond an
    // item with no submenu, and a title lacking its ellipsis. Each must give null and not the
    // nearest match.
    const std::vector<std::vector<std::string>> missing = {
        {},
        {"Image", "No Such Item"},
        {"Image Rotation"},
        {"Image", "Image Rotation", "Arbitrary\u2026", "Deeper"},
        {"Image", "Image Rotation", "Arbitrary"},
    };
    for (const auto& titles : missing) {
        std::string path;
        for (const std::string& title : titles) path += title + " > ";
        EXPECT_EQ(SelfTest::menuItem(c.window, titles), nullptr) << path;
    }
}

TEST(SelfTestFlatEqual, SameSizeAndSamePixels) {
    Bitmap32 a(3, 2), b(3, 2), wider(4, 2);
    a.fill(0xFF112233);
    b.fill(0xFF112233);
    // Filled with the same colour as the others, so only the size can make it differ.
    wider.fill(0xFF112233);
    EXPECT_TRUE(SelfTest::flatEqual(a, b));
    EXPECT_FALSE(SelfTest::flatEqual(a, wider));
    // The last pixel of the 3 by 2 picture changes by one in its lowest byte, so the comparison
    // must reach the end and allow no tolerance.
    b(2, 1) = 0xFF112234;
    EXPECT_FALSE(SelfTest::flatEqual(a, b));
}

TEST_F(SelfTestInput, PressClicksAViewAndTypeGoesToTheFieldBeingEdited) {
    QWidget panel;
    auto* button = new QPushButton(QStringLiteral("Go"), &panel);
    button->resize(60, 24);
    panel.show();
    int clicked = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
    SelfTest::press(button, QPointF(30, 12));
    EXPECT_EQ(clicked, 1);
    // A null view is accepted and nothing is clicked.
    SelfTest::press(nullptr, QPointF(30, 12));

    const CheckWindow window = showPicture();
    PictureWindowController& c = controllerOf(window);
    // The window is the field's parent and deletes it, so the test does not.
    auto* field = new QLineEdit(c.window);
    field->setText(QStringLiteral("ab"));
    field->show();
    // With the focus on the canvas there is no field being edited, so the typed x must not end up
    // in this one.
    c.canvas->setFocus();
    driver.type(window, "x");
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    field->setFocus();
    // Selects one character from position 1, the b of "ab". The typed text replaces it, giving
    // "axyz".
    field->setSelection(1, 1);
    driver.type(window, "xyz");
    EXPECT_EQ(field->text(), QStringLiteral("axyz"));
}

namespace {

// The key events a view is handed, and whether it takes them.
class KeySeer : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<std::pair<QEvent::Type, int>> seen;
    bool takeOverride = false;
    bool takePress = false;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            // Key and modifiers are joined in one number, so an event can be compared with a value
            // such as Qt::Key_Return combined with the Ctrl modifier.
            seen.emplace_back(e->type(), key->key() | int(key->modifiers()));
            const bool take = e->type() == QEvent::ShortcutOverride ? takeOverride : takePress;
            // Returning true only says the event was dealt with here; the accepted flag says
            // whether the key was taken. Qt events start out accepted, so refusing one needs the
            // explicit ignore.
            if (take) e->accept();
            else e->ignore();
            return true;
        }
        return QWidget::event(e);
    }
};

} // namespace

TEST_F(SelfTestInput, ATypedKeyIsItsOverrideThenItsPressGoingUpToTheViewThatTakesIt) {
    KeySeer parent;
    auto* field = new QLineEdit(&parent);
    parent.show();
    parent.activateWindow();
    field->setFocus();
    // A field has the keyboard focus only while its window is active, so typing before that could
    // miss it.
    ASSERT_TRUE(SelfTest::waitUntilActive(5, &parent));
    const int ctrlReturn = Qt::Key_Return | int(Qt::ControlModifier);
    const std::vector<std::pair<QEvent::Type, int>> both = {{QEvent::ShortcutOverride, ctrlReturn},
                                                            {QEvent::KeyPress, ctrlReturn}};
    // The field leaves Ctrl+Return to its parent: nobody takes it.
    EXPECT_FALSE(SelfTest::keyTyped(field, "\r", 36, KeyCombo::commandFlag));
    EXPECT_EQ(parent.seen, both);
    // Taken as an override, the press still follows.
    parent.seen.clear();
    parent.takeOverride = true;
    // The result tells whether the press was taken. An accepted override alone still gives false.
    EXPECT_FALSE(SelfTest::keyTyped(field, "\r", 36, KeyCombo::commandFlag));
    EXPECT_EQ(parent.seen, both);
    parent.seen.clear();
    parent.takeOverride = false;
    parent.takePress = true;
    EXPECT_TRUE(SelfTest::keyTyped(field, "\r", 36, KeyCombo::commandFlag));
    EXPECT_EQ(parent.seen, both);
    // Without a view there is nobody to take the key, so the answer is false.
    EXPECT_FALSE(SelfTest::keyTyped(nullptr, "\r", 36, 0));
}

TEST_F(SelfTestInput, APressDownHoldsTheButtonWithNoRelease) {
    KeySeer view;
    view.resize(80, 40);
    view.show();
    struct Mice : QObject {
        std::vector<std::pair<QEvent::Type, QPointF>> seen;
        // Moves are not recorded, so the count below covers presses and releases only. Returning
        // false lets the view have the event too.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)
                seen.emplace_back(e->type(), static_cast<QMouseEvent*>(e)->position());
            return false;
        }
    } mice;
    view.installEventFilter(&mice);
    SelfTest::pressDown(&view, QPointF(30, 12));
    // Exactly one event means the press came without a release after it.
    ASSERT_EQ(mice.seen.size(), 1u);
    EXPECT_EQ(mice.seen[0].first, QEvent::MouseButtonPress);
    EXPECT_EQ(mice.seen[0].second, QPointF(30, 12));
    SelfTest::pressDown(nullptr, QPointF(30, 12));
}
