// Liquify: the field's sizes and brush maths, the saved brush settings, the
// sheet's stage and keys, and OK committing one step through the window.

#include "ToolWindow.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/LiquifySheet.hpp"
#include "VintorPicture/Shared/Adjusting/LiquifyField.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>

namespace vintor::AppTests {

namespace {

// Checks Liquify first on the bare field and then through the window's sheet. A brush dab changes
// dx and dy, which tell each preview cell how far away to read the picture, and redraws the
// preview; result() carries that field over to the full-size source. The window tests open the
// sheet on a painted picture, drive its stage, rows and buttons, and check that OK alone changes
// the layer, as one undo step. The source pixels are coloured by their position, so a pixel that
// was read from elsewhere shows where it came from.
uint32_t liquifyMark(int64_t x, int64_t y) {
    return Px::rgb(int(x * 7 % 256), int(y * 11 % 256), int((x * 3 + y * 5) % 256));
}

std::shared_ptr<const Bitmap32> liquifySource(int64_t w, int64_t h) {
    auto b = std::make_shared<Bitmap32>(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) (*b)(x, y) = liquifyMark(x, y);
    return b;
}

// A 40 x 40 field (k = 1) with a brush of radius 10 at full pressure.
LiquifyField liquifyField(int tool) {
    // The size is the brush's diameter, so 20 gives radius 10. At 40 x 40 nothing is scaled down,
    // and a preview cell is a source pixel.
    LiquifyField f(liquifySource(40, 40), 20, 100);
    f.tool = tool;
    return f;
}

// The field is stored row by row, pw cells to a row, in preview cells and not source pixels.
float cellX(const LiquifyField& f, int64_t x, int64_t y) { return f.dx[size_t(y * f.pw + x)]; }
float cellY(const LiquifyField& f, int64_t x, int64_t y) { return f.dy[size_t(y * f.pw + x)]; }

TEST(LiquifyFieldTest, PreviewScaleAndSize) {
    struct Case {
        int64_t w, h;
        double k;
        int64_t pw, ph;
    };
    // k is 1200 over the longer side, but at most 1, and both sides are scaled by it and rounded.
    // 5000 x 7 has k = 0.24, and 7 x 0.24 = 1.68 gives 2 rows. 2401 x 10 comes to 4.998, so 5.
    const Case cases[] = {
        {3000, 1500, 0.4, 1200, 600}, {1200, 800, 1.0, 1200, 800}, {1, 1, 1.0, 1, 1},
        {800, 2400, 0.5, 400, 1200},   {5000, 7, 0.24, 1200, 2},    {2401, 10, 1200.0 / 2401, 1200, 5},
    };
    for (const Case& c : cases) {
        const LiquifyField f(std::make_shared<const Bitmap32>(c.w, c.h), 10, 50);
        EXPECT_DOUBLE_EQ(f.k, c.k) << c.w << "x" << c.h;
        EXPECT_EQ(f.pw, c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(f.ph, c.ph) << c.w << "x" << c.h;
        EXPECT_EQ(f.small->w, c.pw);
        EXPECT_EQ(f.small->h, c.ph);
        EXPECT_EQ(f.dx.size(), size_t(c.pw * c.ph));
        EXPECT_EQ(f.tool, 0);
        EXPECT_EQ(f.lastCopy, 0);
    }
    // Up to 1200 pixels the preview is the source itself, unresampled.
    const auto source = liquifySource(300, 200);
    const LiquifyField f(source, 10, 50);
    EXPECT_EQ(f.small->pixels(), source->pixels());
    EXPECT_EQ(f.view->pixels(), source->pixels());
    // An untouched field has nothing to apply, and a null result says so.
    EXPECT_FALSE(f.result());
}

TEST(LiquifyFieldTest, EachToolsDabAtHalfRadius) {
    // The dab at (20.5, 20.5): cell (25, 20) lies at ex = 5, ey = 0, t = 0.5, so
    // w = (1 - 0.25)^2 = 0.5625.
    struct Case {
        int tool;
        bool option;
        double dx, dy;
    };
    // The field starts at zero, so these are the dab's own offsets. They say where the cell reads
    // from, so a push along (2, 1) is stored negative: -2 x 0.5625 = -1.125. The twirl turns (5,
    // 0), giving 5 x (cos - 1) across and 5 x sin down. Pucker comes to 5 x 0.05 x 0.5625 =
    // 0.140625, reading further out, and tool 4 is its opposite.
    const Case cases[] = {
        {0, false, -1.125, -0.5625},                // pushed along (2, 1) by w
        {1, false, 0, 0},                           // nothing to bring back
        {2, false, -0.0028473861, -0.1687179655},   // turned by 0.03375 radians
        {2, true, -0.0028473861, 0.1687179655},     // the other way
        {3, false, 0.140625, 0},                    // drawn in
        {4, false, -0.140625, 0},                   // swelled out
    };
    for (const Case& c : cases) {
        LiquifyField f = liquifyField(c.tool);
        int shown = 0;
        f.onShown = [&shown] { ++shown; };
        // The movement (2, 1) goes to every tool, but only tool 0's numbers depend on it.
        f.brush(20.5, 20.5, 2, 1, c.option);
        EXPECT_NEAR(cellX(f, 25, 20), c.dx, 1e-7) << "tool " << c.tool;
        EXPECT_NEAR(cellY(f, 25, 20), c.dy, 1e-7) << "tool " << c.tool;
        EXPECT_EQ(shown, 1);
        // Cells at the rim or beyond are left alone.
        EXPECT_EQ(cellX(f, 30, 20), 0.0f);
        // (30, 20) is exactly 10 from the centre, where t = 1 and the weight is 0; (20, 31) is 11
        // away.
        EXPECT_EQ(cellY(f, 20, 31), 0.0f);
        // The window is the box grown by the drag's margin (ceil(2) + 2), not the field.
        EXPECT_EQ(f.lastCopy, 30 * 30) << "tool " << c.tool;
    }
}

// Rows grow downwards, so a negative dy means reading from higher up on the screen.
TEST(LiquifyFieldTest, TwirlTurnsClockwiseOnScreen) {
    LiquifyField f = liquifyField(2);
    f.brush(20.5, 20.5, 0, 0, false);
    // Right of the centre the picture comes from above, below it from the right.
    EXPECT_LT(cellY(f, 25, 20), 0.0f);
    EXPECT_GT(cellX(f, 20, 25), 0.0f);
}

TEST(LiquifyFieldTest, ForwardWarpReadsTheFieldAsItWasBeforeTheDab) {
    LiquifyField f = liquifyField(0);
    // Each cell holds its own column number, so the value that comes out tells which column was
    // read.
    for (int64_t y = 0; y < f.ph; ++y)
        for (int64_t x = 0; x < f.pw; ++x) f.dx[size_t(y * f.pw + x)] = float(x);
    // At the centre (w = 1) the cell reads the old field one column back: 19 - 1.
    f.brush(20.5, 20.5, 1, 0, false);
    // The new value is the old field at the place the push came from, less the push: 19 read at
    // column 19, minus 1.
    EXPECT_EQ(cellX(f, 20, 20), 18.0f);
    // Its right neighbour (w = 0.99^2) reads the old 20.0199, not the 18 just written beside it.
    EXPECT_NEAR(cellX(f, 21, 20), 20.0199 - 0.9801, 1e-5);
    // Half a column back reads between two cells.
    LiquifyField g = liquifyField(0);
    for (int64_t y = 0; y < g.ph; ++y)
        for (int64_t x = 0; x < g.pw; ++x) g.dx[size_t(y * g.pw + x)] = float(x);
    g.brush(20.5, 20.5, 0.5, 0, false);
    // Column 19.5 reads as 19.5 between its two cells, and taking off the push of 0.5 leaves 19.
    EXPECT_EQ(cellX(g, 20, 20), 19.0f);
}

// Any step back leaves a 1 x 1 field, so the read must be held to its one cell. The weight is 1 at
// the centre, giving 0.5 - 0.25 = 0.25 and 0 + 0.75 = 0.75.
TEST(LiquifyFieldTest, ForwardWarpOnOnePixelReadsItsOnlyCell) {
    LiquifyField f(liquifySource(1, 1), 0, 100);
    f.dx[0] = 0.5f;
    f.brush(0.5, 0.5, 0.25, -0.75, false);
    EXPECT_EQ(f.dx[0], 0.25f);
    EXPECT_EQ(f.dy[0], 0.75f);
    // The copied window is cut to the field, so the margin around the brush adds nothing here.
    EXPECT_EQ(f.lastCopy, 1);
}

TEST(LiquifyFieldTest, PressureScalesTheWeight) {
    LiquifyField f = liquifyField(3);
    f.pressure = 50;
    f.brush(20.5, 20.5, 0, 0, false);
    // Pressure is a percentage of the weight: half of the 0.140625 a full-pressure dab gives at
    // this cell.
    EXPECT_FLOAT_EQ(cellX(f, 25, 20), 0.0703125f);
}

// Each dab takes a fifth of the weight off both offsets, so they shrink towards zero: 10 to 8 and
// -5 to -4 at the centre.
TEST(LiquifyFieldTest, ReconstructTakesAFifthAtFullWeight) {
    LiquifyField f = liquifyField(1);
    f.dx.assign(f.dx.size(), 10.0f);
    f.dy.assign(f.dy.size(), -5.0f);
    f.brush(20.5, 20.5, 0, 0, false);
    EXPECT_EQ(cellX(f, 20, 20), 8.0f);
    EXPECT_EQ(cellY(f, 20, 20), -4.0f);
    EXPECT_EQ(cellX(f, 25, 20), 8.875f); // w = 0.5625 takes 0.1125 of it
    // (35, 35) is outside the brush and keeps its full offset.
    EXPECT_EQ(cellX(f, 35, 35), 10.0f);
}

TEST(LiquifyFieldTest, DabsOffThePreviewDoNothing) {
    LiquifyField f = liquifyField(3);
    int shown = 0;
    f.onShown = [&shown] { ++shown; };
    f.brush(-50, -50, 0, 0, false);
    f.brush(200, 20, 0, 0, false);
    // A NaN centre or an endless movement has to be turned away before it reaches the field, where
    // it would spread into the cells.
    f.brush(std::nan(""), 20, 0, 0, false);
    f.brush(20, 20, std::numeric_limits<double>::infinity(), 0, false);
    // With no cell changed there is no redraw either.
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(f.unchanged());
}

TEST(LiquifyFieldTest, TinyBrushStillDabsWithRadiusTwo) {
    LiquifyField f = liquifyField(3);
    f.size = 0;
    f.brush(20.5, 20.5, 0, 0, false);
    // One cell out of a radius of two is t = 0.5, which still has weight.
    EXPECT_NE(cellX(f, 21, 20), 0.0f);
    EXPECT_EQ(cellX(f, 22, 20), 0.0f); // t = 1 at two cells out
}

TEST(LiquifyFieldTest, PreviewShowsTheWarpAndRestoreAllPutsItBack) {
    LiquifyField f = liquifyField(3);
    f.brush(20.5, 20.5, 0, 0, false);
    // small is the unwarped preview and stays as it is; view is the copy that shows the warp.
    const Bitmap32& small = *f.small;
    // The cell samples from its own centre, 25.5, plus its offset. (2, 2) is outside the brush and
    // must equal the unwarped pixel.
    EXPECT_EQ((*f.view)(25, 20), Ops::sample(small, 25.5 + 0.140625, 20.5, true));
    EXPECT_EQ((*f.view)(2, 2), small(2, 2));
    EXPECT_NE(f.view->pixels(), small.pixels());
    ASSERT_TRUE(f.result());
    int shown = 0;
    f.onShown = [&shown] { ++shown; };
    f.restoreAll();
    // One redraw for the whole field.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(f.unchanged());
    EXPECT_EQ(f.view->pixels(), small.pixels());
    EXPECT_FALSE(f.result()) << "a restored field is nothing to do";
}

TEST(LiquifyFieldTest, ResultScalesTheFieldToFullSize) {
    // A 2400 x 1200 source: k = 0.5, so a uniform 1-pixel preview push is 2 full-size pixels.
    LiquifyField f(liquifySource(2400, 1200), 100, 100);
    f.dx.assign(f.dx.size(), 1.0f);
    const auto out = f.result();
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)(100, 50), (*f.source)(102, 50));
    // Two pixels to the right of the last column is past the edge, so the read is held at column
    // 2399.
    EXPECT_EQ((*out)(2399, 7), (*f.source)(2399, 7));
    // A NaN counts as a change.
    LiquifyField g(liquifySource(30, 30), 10, 100);
    g.dy[17] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(g.unchanged());
}

TEST(LiquifyFieldTest, BracketSizes) {
    struct Case {
        double from, smaller, larger;
    };
    // Going down divides by 1.15, rounds and stops at 2: 100 gives 86.96, so 87. Going up, the
    // numbers fit a product by 1.15, rounded, plus one: 100 gives 116 and 116 gives 134. Without
    // that one, 2 would stick, as 2.3 rounds back to 2.
    const Case cases[] = {{2, 2, 3}, {100, 87, 116}, {0, 2, 1}, {3, 3, 4}, {116, 101, 134}};
    for (const Case& c : cases) {
        EXPECT_EQ(LiquifyField::smallerSize(c.from), c.smaller) << c.from;
        EXPECT_EQ(LiquifyField::largerSize(c.from), c.larger) << c.from;
    }
}

TEST(LiquifyFieldTest, SavedSettingsAreHeldWithinTheRows) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> stored;
        int64_t w, h;
        double size;
    };
    // Without a usable number the size is a tenth of the longer side, rounded: 25 gives 3, and 4
    // gives 0, as the lower limit is not put on this default. A stored number is held between 2
    // and the longer side, or 50 if that is more, so infinity on 20 x 20 becomes 50. Fractions
    // such as 49.5 are kept.
    const Case sizes[] = {
        {std::nullopt, 3000, 1500, 300}, {std::nullopt, 25, 10, 3},  {std::nullopt, 4, 4, 0},
        {nan, 3000, 1500, 300},          {80, 3000, 1500, 80},       {0, 3000, 1500, 2},
        {-40, 100, 100, 2},              {9000, 3000, 1500, 3000},   {inf, 20, 20, 50},
        {70, 20, 20, 50},                {49.5, 20, 20, 49.5},
    };
    for (const Case& c : sizes)
        EXPECT_EQ(LiquifyField::sizeSetting(c.stored, c.w, c.h), c.size)
            << (c.stored ? *c.stored : -1) << " on " << c.w << "x" << c.h;
    // A missing value or NaN falls back to 50, and anything else is held between 1 and 100.
    const std::pair<std::optional<double>, double> pressures[] = {
        {std::nullopt, 50}, {nan, 50}, {0, 1}, {-3, 1}, {250, 100}, {inf, 100}, {37, 37}};
    for (const auto& [stored, pressure] : pressures) EXPECT_EQ(LiquifyField::pressureSetting(stored), pressure);
}

// Through the window

class LiquifyTest : public ToolWindowTest {
protected:
    void SetUp() override {
        // Settings left in the store would replace the defaults of size and pressure that the
        // tests expect.
        UserDefaults::standard().remove("liquify.size");
        UserDefaults::standard().remove("liquify.pressure");
    }
    void TearDown() override {
        // A test that stopped early may leave its sheet open, so it is closed and its events run
        // before the window is torn down.
        if (c && c->liquifySheet) c->liquifySheet->cancelClicked();
        settle();
        SelfCheck::setArguments({});
        // This has to come before the removals. While the store is in memory they would miss the
        // user's own file, where the settings test has left 12 and 70.
        UserDefaults::keepInMemory(false);
        UserDefaults::standard().remove("liquify.size");
        UserDefaults::standard().remove("liquify.pressure");
        ToolWindowTest::TearDown();
    }
    void openPhoto(int64_t w = 60, int64_t h = 40) { openLayers({paintedLayer(w, h, liquifyMark)}, w, h); }
    // One value per canvas pixel, row by row, so (x, y) is at y times the canvas width plus x.
    std::vector<uint32_t> pixels() { return activePixels().readRect(held->canvas())->pixels(); }
    // Null when the command declines to open a sheet, so callers check the pointer before using
    // it.
    LiquifySheet* openSheet() {
        c->runCommand(Cmd::liquify, 0);
        settle();
        return c->liquifySheet.data();
    }
    // A Pucker dab held for one press at the stage's centre.
    static void pucker(LiquifySheet* sheet) {
        sheet->chooseTool(3);
        LiquifyStage* stage = sheet->stage;
        // The press makes its dab at once, so an immediate release still leaves a changed field.
        stage->press(stage->imageRect().center(), false);
        stage->release();
    }
    // Keeps running events for the whole time, so that timers can fire.
    static void idle(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

TEST_F(LiquifyTest, OKCommitsOneLiquifyStep) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    const int64_t start = steps();
    LiquifySheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field->source->w, 60);
    EXPECT_EQ(sheet->field->size, 6) << "the long side / 10 without a saved size";
    EXPECT_EQ(sheet->field->pressure, 50);
    pucker(sheet);
    EXPECT_EQ(pixels(), before) << "nothing reaches the picture before OK";
    // Taken now because the sheet and its field are gone after OK. It is what the layer must
    // equal.
    const std::shared_ptr<Bitmap32> expected = sheet->field->result();
    ASSERT_TRUE(expected);
    sheet->okButton->click();
    settle();
    EXPECT_FALSE(c->liquifySheet);
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(held->history().undoTitle(), "Liquify");
    EXPECT_EQ(pixels(), expected->pixels());
}

TEST_F(LiquifyTest, SelectionLimitsAndMixesTheResult) {
    openPhoto();
    // The sheet works on the selection's rectangle alone, hence the 30 x 20 source.
    held->selection = Select::rect(60, 40, RectI(10, 5, 30, 20));
    const std::vector<uint32_t> before = pixels();
    LiquifySheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field->source->w, 30);
    EXPECT_EQ(sheet->field->source->h, 20);
    sheet->field->tool = 0;
    // Every cell reads 3 pixels to its right, and k is 1 at this size. So (15, 10) must show what
    // was at (18, 10), while (2, 2), outside the selection, keeps its pixel.
    sheet->field->dx.assign(sheet->field->dx.size(), 3.0f);
    sheet->okButton->click();
    settle();
    const std::vector<uint32_t> after = pixels();
    EXPECT_EQ(after[size_t(2 * 60 + 2)], before[size_t(2 * 60 + 2)]);
    EXPECT_EQ(after[size_t(10 * 60 + 15)], before[size_t(10 * 60 + 18)]);
    EXPECT_EQ(held->history().undoTitle(), "Liquify");
}

TEST_F(LiquifyTest, RestoreAllThenOKCommitsNothing) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    const int64_t start = steps();
    const std::string said = message();
    LiquifySheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    pucker(sheet);
    // Makes sure there was a dab to restore; otherwise the rest would pass without testing
    // anything.
    ASSERT_FALSE(sheet->field->unchanged());
    sheet->restoreButton->click();
    EXPECT_TRUE(sheet->field->unchanged());
    sheet->okButton->click();
    settle();
    EXPECT_EQ(steps(), start);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(message(), said) << "nothing is said";
}

TEST_F(LiquifyTest, FailedWarpSaysSoAndLeavesTheLayer) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    const int64_t start = steps();
    struct Case {
        bool memory;
        const char* text;
    };
    // Both cases run on the same picture. A failure must leave it untouched, so the pixels and
    // step count taken above hold for the second case too.
    for (const Case& k : {Case{true, "Liquify could not be applied: there is not enough memory."},
                          Case{false, "Liquify could not be applied: the disk is on fire"}}) {
        LiquifySheet* sheet = openSheet();
        ASSERT_TRUE(sheet);
        pucker(sheet);
        const bool memory = k.memory;
        // Stands in for the full-size warp that OK runs. Running out of memory has its own
        // wording, and any other exception's text goes into the message.
        sheet->field->warp = [memory](const Bitmap32&, const std::vector<float>&, const std::vector<float>&, int64_t,
                                      int64_t, double) -> std::shared_ptr<Bitmap32> {
            if (memory) throw std::bad_alloc();
            throw std::runtime_error("the disk is on fire");
        };
        sheet->okButton->click();
        settle();
        EXPECT_EQ(message(), k.text);
        EXPECT_EQ(steps(), start);
        EXPECT_EQ(pixels(), before);
        // The sheet closes after a failure as well, and the next round opens a new one.
        EXPECT_FALSE(c->liquifySheet);
    }
}

TEST_F(LiquifyTest, CancelLeavesEverything) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    const int64_t start = steps();
    LiquifySheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    pucker(sheet);
    sheet->cancelButton->click();
    settle();
    EXPECT_FALSE(c->liquifySheet);
    EXPECT_EQ(steps(), start);
    EXPECT_EQ(pixels(), before);
}

TEST_F(LiquifyTest, MaskIsRefused) {
    openPhoto();
    // A quick mask makes painting go to a mask, so there are no layer pixels for Liquify to work
    // on.
    held->quickMask = std::make_shared<Tiles>(0xFF000000u);
    EXPECT_FALSE(openSheet());
    EXPECT_EQ(message(), "Liquify works on a layer's pixels, not on its mask.");
    held->quickMask.reset();
}

TEST_F(LiquifyTest, SelectionOutsideTheCanvasOpensNothing) {
    openPhoto();
    // The selection starts at (100, 100) while the canvas is 60 x 40, so they share no pixel and
    // there is nothing to warp.
    held->selection = Select::rect(200, 200, RectI(100, 100, 20, 20));
    const std::string said = message();
    EXPECT_FALSE(openSheet());
    EXPECT_EQ(message(), said) << "nothing is said";
}

TEST_F(LiquifyTest, SheetReadsTheSavedSettingsHeldInRange) {
    openPhoto();
    // 5000 is held to the longer side, 60, as that is more than 50. The pressure is stored as
    // text, which is no number, so the default 50 applies.
    UserDefaults::standard().set("liquify.size", JSON::real(5000));
    UserDefaults::standard().set("liquify.pressure", JSON::string("lots"));
    LiquifySheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field->size, 60);
    EXPECT_EQ(sheet->field->pressure, 50);
    EXPECT_EQ(sheet->sizeRow->value, 60);
}

TEST_F(LiquifyTest, RowsStoreTheSettingsExceptInSelfCheckMode) {
    openPhoto();
    LiquifySheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    // Calls the row's handler directly, as a change by the user would.
    sheet->sizeRow->changed(12);
    sheet->pressureRow->changed(70);
    EXPECT_EQ(sheet->field->size, 12);
    EXPECT_EQ(sheet->field->pressure, 70);
    EXPECT_EQ(UserDefaults::standard().number("liquify.size"), 12.0);
    EXPECT_EQ(UserDefaults::standard().number("liquify.pressure"), 70.0);
    // Closes the first sheet, so that the next one is opened in self-check mode.
    sheet->cancelClicked();
    settle();

    SelfCheck::setArguments({"picture", "--shot"});
    UserDefaults::keepInMemory(true);
    UserDefaults::standard().remove("liquify.size");
    UserDefaults::standard().remove("liquify.pressure");
    sheet = openSheet();
    ASSERT_TRUE(sheet);
    sheet->sizeRow->changed(14);
    sheet->pressureRow->changed(30);
    // The sheet itself still follows its rows in this mode; only the storing differs.
    EXPECT_EQ(sheet->field->size, 14);
    // Only the run's own store hears of it.
    const UserDefaults user(UserDefaults::standardFile());
    // A second store read from the standard file still has the first half's 12 and 70, so 14 and
    // 30 never got there.
    EXPECT_EQ(user.number("liquify.size"), 12.0);
    EXPECT_EQ(user.number("liquify.pressure"), 70.0);
}

TEST_F(LiquifyTest, BracketKeysChangeTheSizeWithoutStoringIt) {
    openPhoto();
    LiquifySheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    sheet->field->size = 100;
    const auto key = [&](const QString& text) {
        QKeyEvent press(QEvent::KeyPress, text == "[" ? Qt::Key_BracketLeft : Qt::Key_BracketRight, Qt::NoModifier,
                        text);
        QCoreApplication::sendEvent(sheet->stage, &press);
    };
    // 100 goes up to 116, and back down to 116 / 1.15 = 100.87, so 101: the two keys are not exact
    // opposites.
    key("]");
    EXPECT_EQ(sheet->field->size, 116);
    EXPECT_EQ(sheet->sizeRow->value, 116);
    key("[");
    EXPECT_EQ(sheet->field->size, 101);
    // 3 / 1.15 rounds back to 3, so going down stops there; 2 stays 2.
    for (int i = 0; i < 60; ++i) key("[");
    EXPECT_EQ(sheet->field->size, 3);
    sheet->field->size = 2;
    // 2 / 1.15 = 1.74 rounds to 2 again.
    key("[");
    EXPECT_EQ(sheet->field->size, 2);
    key("]");
    EXPECT_EQ(sheet->field->size, 3);
    EXPECT_EQ(sheet->sizeRow->value, 3);
    // Unlike the rows, the keys change the field and the row but leave the saved size alone.
    EXPECT_FALSE(UserDefaults::standard().number("liquify.size"));
}

TEST_F(LiquifyTest, HeldPressKeepsDabbingUntilLetGo) {
    openPhoto();
    LiquifySheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    int dabs = 0;
    // onShown runs once per dab that changes something, so it serves as the counter. Setting it
    // replaces the sheet's own handler.
    sheet->field->onShown = [&dabs] { ++dabs; };
    LiquifyStage* stage = sheet->stage;
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    idle(20);
    // The stage lets go when its window is not active, so without this the timer checks below
    // would mean nothing.
    ASSERT_TRUE(stage->isActiveWindow());

    // Forward Warp without movement changes nothing and starts no timer.
    stage->press(stage->imageRect().center(), false);
    EXPECT_FALSE(stage->hold->isActive());
    stage->release();
    EXPECT_EQ(dabs, 0);

    // Twirl needs no movement, so holding still keeps turning the picture and the timer has work
    // to do.
    sheet->chooseTool(2);
    EXPECT_TRUE(sheet->toolButtons[2]->isChecked());
    EXPECT_FALSE(sheet->toolButtons[0]->isChecked());
    stage->press(stage->imageRect().center(), false);
    // The first dab comes with the press, before the timer has fired.
    EXPECT_EQ(dabs, 1);
    EXPECT_TRUE(stage->hold->isActive());
    EXPECT_EQ(stage->hold->interval(), 33);
    idle(150);
    // 150 ms has room for four ticks of 33 ms, five dabs with the press. Asking for three leaves
    // slack on a busy machine.
    EXPECT_GE(dabs, 3);
    // The window going to the background lets go.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    idle(50);
    EXPECT_FALSE(stage->down);
    EXPECT_FALSE(stage->hold->isActive());
    const int after = dabs;
    // About three timer intervals: long enough for a timer still running to show up in the count.
    idle(100);
    EXPECT_EQ(dabs, after);
}

TEST_F(LiquifyTest, DragCutsIntoDabsAnEighthOfTheBrushApart) {
    openPhoto(600, 300);
    LiquifySheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    LiquifyStage* stage = sheet->stage;
    sheet->field->size = 80; // step 10 preview pixels
    int dabs = 0;
    sheet->field->onShown = [&dabs] { ++dabs; };
    const QRectF r = stage->imageRect();
    // Turns preview pixels into stage units, so the points below can be given in the picture's own
    // 600 pixels.
    const double perPixel = r.width() / 600;
    stage->press(r.topLeft() + QPointF(100, 100) * perPixel, false);
    stage->drag(r.topLeft() + QPointF(145, 100) * perPixel, false);
    stage->release();
    // The drag is 45 pixels long, and at a step of 10 that takes five dabs, the last at 145. The
    // press adds none, as Forward Warp without movement changes nothing.
    EXPECT_EQ(dabs, 5);
    EXPECT_NEAR(stage->last.x(), 145, 1e-9);
    EXPECT_FALSE(sheet->field->unchanged());
}

TEST_F(LiquifyTest, StageGeometry) {
    openPhoto(60, 40);
    LiquifySheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    LiquifyStage* stage = sheet->stage;
    stage->resize(300, 100);
    // The 60 x 40 picture fits 300 x 100 at 2.5, the smaller of 5 and 2.5. That makes it 150 x
    // 100, centred with (300 - 150) / 2 = 75 on each side.
    const QRectF r = stage->imageRect();
    EXPECT_DOUBLE_EQ(r.height(), 100);
    EXPECT_DOUBLE_EQ(r.width(), 150);
    EXPECT_DOUBLE_EQ(r.x(), 75);
    // Takes off the margin and divides by the scale: 15 / 2.5 = 6 and 50 / 2.5 = 20.
    const QPointF p = stage->toPreview(QPointF(75 + 15, 50));
    EXPECT_DOUBLE_EQ(p.x(), 6);
    EXPECT_DOUBLE_EQ(p.y(), 20);
    sheet->field->size = 10;
    // Half the size, 5 preview pixels, times the scale of 2.5.
    EXPECT_DOUBLE_EQ(stage->ringRadius(), 12.5);
}

} // namespace

} // namespace vintor::AppTests
