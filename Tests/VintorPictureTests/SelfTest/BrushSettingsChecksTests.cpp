// The Brush Settings check script run against real windows: the report it
// writes, what it leaves of the brush, the colour and the window, and the
// judgements it makes of the rows, the stroke, the preview and the texture.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/BrushSettingsChecks.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SharedChecks {
// Tests the Brush Settings area from outside and its judging functions from inside. The first
// tests run the script against a driver that records the colour and brush when the window opens
// and again before it closes, so that what the script puts back can be compared. The later ones
// hand the judging functions made-up rows, strokes, previews and patterns, each wrong in one
// respect, as well as some from the real model. This shows that the script's checks can fail and
// not only pass.
void brushSettings(CheckDriver& driver);
} // namespace vintor::SharedChecks

namespace vintor {
namespace {

using namespace SharedChecks::BrushSettingsJudging;

// Reads the window as the script leaves it, just before it is closed.
class BrushCheckDriver : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document> picture) override {
        // The real window is opened first, as the values can only be read from a host that exists.
        CheckWindow window = QtCheckDriver::show(std::move(picture));
        // The handle does not keep the window alive. If none opened, nothing is recorded and the
        // handle is passed on as it is.
        if (auto host = window.lock()) {
            foregroundAtStart = host->foreground();
            // A tool that is not a PaintTool gives null here and leaves the brush unset, which the
            // test asserts against before comparing. A clone is kept because the script changes
            // the brush in hand, and those changes must not reach the values from the start.
            if (auto brush = std::dynamic_pointer_cast<PaintTool>(host->toolByField(Tools::brush)))
                brushAtStart = brush->brush.clone();
        }
        return window;
    }
    void close(const CheckWindow& window) override {
        if (auto host = window.lock()) {
            // Counted only for a handle that still leads to a window, so closing an empty one does
            // not add to it.
            ++closed;
            foregroundAtEnd = host->foreground();
            if (auto brush = std::dynamic_pointer_cast<PaintTool>(host->toolByField(Tools::brush)))
                brushAtEnd = brush->brush.clone();
            // Having no current tool is recorded as an empty name.
            toolAtEnd = host->currentTool() ? host->currentTool()->name : "";
            undoAtEnd = host->document().history().undoTitle();
        }
        // The real close comes last, since the readings above need the host.
        QtCheckDriver::close(window);
    }
    uint32_t foregroundAtStart = 0, foregroundAtEnd = 0;
    BrushSettingsPtr brushAtStart, brushAtEnd;
    std::string toolAtEnd, undoAtEnd;
    int closed = 0;
};

class BrushNoWindowDriver : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

class BrushSettingsScript : public AppTests::ScriptReportTest {
protected:
    AppTests::UserStoreSandbox store;
};

TEST_F(BrushSettingsScript, PassesAndPutsTheBrushColourAndToolBack) {
    BrushCheckDriver driver;
    SelfTest::areaOf("SharedChecks::brushSettings")(driver);
    const std::vector<std::string> expected = {
        "",
        "== Shared code: Brush Settings as data (the same checks on every edition)",
        "ok    Brush Settings as data: seven sections, each page's settings in order (each with a name of its own); "
        "Size and Hardness set through it change the brush in hand, and a stroke is that size ([true, true, true, "
        "true], 20 rows)",
        "ok    a section turned off and on again gets back its values (Scattering 30%, 5); Color Dynamics from its "
        "start; Texture from a pattern, chosen; Dual Brush's size; the preview's stroke ([true, true, true, true, "
        "true, true, true, true, true], 5 changes)",
        "ok    Texture and Dual Brush are not offered for the Clone Stamp; Cancel puts the brush back as it was "
        "([true, true])"};
    EXPECT_EQ(SelfTest::lines, expected);
    // The file must hold the same lines as memory, which shows that the report was also written
    // out.
    EXPECT_EQ(reportFile(), expected);
    EXPECT_EQ(SelfTest::checks, 3);
    EXPECT_EQ(SelfTest::failures, 0);

    // One close means that the end values come from a single window and were not overwritten by a
    // second one.
    EXPECT_EQ(driver.closed, 1);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    EXPECT_EQ(driver.toolAtEnd, "Move");
    // The step offered for undo is still the stroke, so nothing the script did after it was
    // recorded on top.
    EXPECT_EQ(driver.undoAtEnd, "Brush");
    EXPECT_EQ(driver.foregroundAtEnd, driver.foregroundAtStart);
    // Both snapshots are dereferenced below; a window that never opened or a tool of another kind
    // would leave them null.
    ASSERT_TRUE(driver.brushAtStart && driver.brushAtEnd);
    EXPECT_EQ(driver.brushAtEnd->size, driver.brushAtStart->size);
    EXPECT_EQ(driver.brushAtEnd->spacing, driver.brushAtStart->spacing);
    EXPECT_EQ(driver.brushAtEnd->smoothing, driver.brushAtStart->smoothing);
    EXPECT_EQ(driver.brushAtEnd->pressureSize, driver.brushAtStart->pressureSize);
    EXPECT_EQ(driver.brushAtEnd->grain, driver.brushAtStart->grain);
    EXPECT_EQ(driver.brushAtEnd->dual, driver.brushAtStart->dual);
}

TEST_F(BrushSettingsScript, AWindowThatDoesNotOpenIsOneFailedCheck) {
    BrushNoWindowDriver driver;
    SelfTest::areaOf("SharedChecks::brushSettings")(driver);
    const std::vector<std::string> expected = {
        "", "== Shared code: Brush Settings as data (the same checks on every edition)",
        "FAIL  a picture for Brush Settings opens"};
    EXPECT_EQ(SelfTest::lines, expected);
    // The failure to open is itself counted as a check, and the script goes no further.
    EXPECT_EQ(SelfTest::checks, 1);
    EXPECT_EQ(SelfTest::failures, 1);
}

TEST(BrushSettingsOrder, RunsAtPosition131InsideTheSharedGroup) {
    const SelfTest::Position* found = nullptr;
    for (const SelfTest::Position& p : SelfTest::fullOrder())
        if (p.number == 131) found = &p;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->entry, "SharedChecks::brushSettings");
    EXPECT_EQ(found->area, SharedChecks::brushSettings);
}

BrushSettingItem brushRow(const std::string& id, const std::string& name) {
    // Kind, range and unit keep their defaults, so these rows suit only a judgement made on names,
    // numbers of rows and ids.
    BrushSettingItem item;
    item.id = id;
    item.name = name;
    return item;
}

std::vector<std::vector<BrushSettingItem>> brushPages() {
    // Page 5 has the plain names A to D and is accepted below, while a fifth row on it is refused:
    // it is judged by its number of rows.
    const std::vector<std::vector<std::string>> names = {
        {"Size", "Hardness", "Angle", "Roundness", "Spacing"},
        {"Size Jitter", "Minimum Diameter", "Angle Jitter", "Pen pressure sets the size"},
        {"Scatter", "Both Axes", "Count"},
        {"Pattern", "Scale", "Depth"},
        {"Size", "Count", "note"},
        {"A", "B", "C", "D"},
        {"Opacity Jitter"}};
    std::vector<std::vector<BrushSettingItem>> pages;
    for (size_t page = 0; page < names.size(); ++page) {
        pages.emplace_back();
        // Ids are built from page and row, so the third row of page 2 is "p2.2" and no two rows
        // share one. Names may repeat across pages, as Size and Count do.
        for (size_t row = 0; row < names[page].size(); ++row)
            pages.back().push_back(brushRow("p" + std::to_string(page) + "." + std::to_string(row), names[page][row]));
    }
    return pages;
}

TEST(BrushSettingsJudging, SectionsNeedTheNamesCountsAndIdsOnce) {
    EXPECT_TRUE(sectionsRight(brushPages()));
    // The model's own pages are judged right.
    auto tool = std::make_shared<PaintTool>(false);
    BrushSettingsModel model(tool, 0xFFFFFFFFu, {});
    std::vector<std::vector<BrushSettingItem>> own;
    // Pages are numbered from 0 to 6, the seven that the report's first check speaks of.
    for (int page = 0; page < 7; ++page) own.push_back(model.items(page));
    EXPECT_TRUE(sectionsRight(own));

    // Each case starts from a new set of pages and spoils one thing, so a refusal can have only
    // that cause.
    auto twice = brushPages();
    twice[2][2].id = twice[2][0].id; // the names are still right
    EXPECT_FALSE(sectionsRight(twice));
    auto twiceOnCountedPage = brushPages();
    // Ids must differ on this page as well, although its names are not compared.
    twiceOnCountedPage[5][3].id = twiceOnCountedPage[5][1].id;
    EXPECT_FALSE(sectionsRight(twiceOnCountedPage));
    auto renamed = brushPages();
    renamed[1][3].name = "Pressure";
    EXPECT_FALSE(sectionsRight(renamed));
    auto swapped = brushPages();
    // Whole rows change places, each taking its id along, so the ids stay unique and only the
    // order is wrong.
    std::swap(swapped[0][0], swapped[0][1]);
    EXPECT_FALSE(sectionsRight(swapped));
    auto shortDual = brushPages();
    shortDual[4].pop_back();
    EXPECT_FALSE(sectionsRight(shortDual));
    auto longColour = brushPages();
    // The added row has an id not used elsewhere; only the number of rows is at fault.
    longColour[5].push_back(brushRow("p5.9", "E"));
    EXPECT_FALSE(sectionsRight(longColour));
    auto sixPages = brushPages();
    sixPages.pop_back();
    EXPECT_FALSE(sectionsRight(sixPages));
}

TEST(BrushSettingsJudging, SizeRowIsASliderFromOneTo2000Pixels) {
    auto tool = std::make_shared<PaintTool>(false);
    BrushSettingsModel model(tool, 0xFFFFFFFFu, {});
    // The first row of the tip shape page is the size row. Taking it from the model gives a right
    // one to spoil below.
    const BrushSettingItem size = model.items(BrushSettingsModel::tipShape).front();
    EXPECT_TRUE(sizeRowExpected(size));
    // A row that was not found counts as wrong and needs no test by the caller.
    EXPECT_FALSE(sizeRowExpected(std::nullopt));
    // Four copies of the right row, each to be changed in one field: kind, lower end, upper end
    // and unit.
    BrushSettingItem check = size, low = size, high = size, unit = size;
    check.kind = BrushSettingItem::Kind::check;
    low.min = 0;
    high.max = 1000;
    unit.unit = "px";
    for (const BrushSettingItem& wrong : {check, low, high, unit}) EXPECT_FALSE(sizeRowExpected(wrong));
}

TEST(BrushSettingsJudging, StrokeIsTwentyRowsGiveOrTakeTwoRecordedAsBrush) {
    // Both ends of the range belong to it: 18 and 22 rows pass, 17 and 23 do not. The last two
    // cases have the ideal 20 rows, so only the title can refuse them.
    const struct {
        int64_t rows;
        const char* title;
        bool right;
    } cases[] = {{17, "Brush", false}, {18, "Brush", true},  {20, "Brush", true},  {22, "Brush", true},
                 {23, "Brush", false}, {0, "Brush", false},  {20, "Pencil", false}, {20, "", false}};
    for (const auto& c : cases) EXPECT_EQ(strokeRight(c.rows, c.title), c.right) << c.rows << " " << c.title;
}

// A white preview with the first n of every seventh pixel dark.
Bitmap32 brushPreview(int64_t w, int64_t h, int64_t dark, uint32_t ink = 0xFF202020u) {
    Bitmap32 b(w, h);
    // Every pixel is set to opaque white first, so the only dark ones are those placed below.
    for (int64_t i = 0; i < b.count(); ++i) b.px[size_t(i)] = 0xFFFFFFFFu;
    // Sample n lies at index 7n, counted through the rows. The last one must lie inside the
    // bitmap: the largest case here, 900, ends at index 6293 of at least 25520.
    for (int64_t n = 0; n < dark; ++n) b.px[size_t(n * 7)] = ink;
    // Dark pixels off the samples count for nothing.
    for (int64_t i = 1; i < 200; i += 7) b.px[size_t(i)] = 0xFF000000u;
    return b;
}

TEST(BrushSettingsJudging, PreviewNeedsItsSizeTwentyOneDarkSamplesAndFiveChanges) {
    // The helper also blackens 29 pixels between the samples, at 1, 8 and so on to 197. A result
    // of exactly 20 shows that they were not counted.
    EXPECT_EQ(darkSamples(brushPreview(320, 80, 20)), 20);
    // Luminance 199 is dark, 200 is not.
    EXPECT_EQ(darkSamples(brushPreview(320, 80, 30, Px::gray(199))), 30);
    EXPECT_EQ(darkSamples(brushPreview(320, 80, 30, Px::gray(200))), 0);
    // The first case is right with the fewest dark samples allowed. The next has one too few; the
    // others have 900, so that only the size or the number of changes can be the reason. Both 4
    // and 6 changes fail, so the number must be exactly 5.
    const struct {
        int64_t w, h, dark, changes;
        bool right;
    } cases[] = {{320, 80, 21, 5, true},  {320, 80, 20, 5, false}, {320, 81, 900, 5, false},
                 {319, 80, 900, 5, false}, {320, 80, 900, 4, false}, {320, 80, 900, 6, false}};
    for (const auto& c : cases)
        EXPECT_EQ(previewRight(brushPreview(c.w, c.h, c.dark), c.changes), c.right)
            << c.w << "x" << c.h << " " << c.dark << " " << c.changes;
    // The model's own preview of a plain brush is dark enough.
    BrushSettings plain;
    // Ties the threshold to real drawing: a stroke with default settings must reach it, or the
    // script would fail on a sound preview.
    EXPECT_TRUE(previewRight(*BrushSettingsModel::previewStroke(plain, 0xFF202020u), 5));
}

TEST(BrushSettingsJudging, TextureIsTheLastPatternByNameAndGrain) {
    auto tile = std::make_shared<const Bitmap32>(4, 4);
    // The order matters, as the last entry is the one that must be chosen. Both share one tile, so
    // they differ in name alone.
    const std::vector<Fills::Pattern> patterns = {{"First", tile}, {"Last", tile}};
    BrushSettings brush;
    brush.textureName = "Last";
    // The grain is made from the same name and tile as the last pattern, which gives a brush that
    // is right in both respects.
    brush.grain = BrushSettingsModel::grainFrom("Last", *tile);
    EXPECT_TRUE(textureChosen(patterns, brush));
    // With no patterns at all nothing is chosen.
    EXPECT_FALSE(textureChosen({}, brush));
    // The grain is still the right one here, so the name alone causes the refusal.
    BrushSettings first = brush;
    first.textureName = "First";
    EXPECT_FALSE(textureChosen(patterns, first));
    BrushSettings otherGrain = brush;
    // The tile is the same and only the name given to grainFrom differs, yet the result must not
    // pass for the last pattern's grain.
    otherGrain.grain = BrushSettingsModel::grainFrom("First", *tile);
    EXPECT_FALSE(textureChosen(patterns, otherGrain));
    BrushSettings noGrain = brush;
    // The right name without a grain is not enough, so a texture that was named but never built is
    // refused.
    noGrain.grain = nullptr;
    EXPECT_FALSE(textureChosen(patterns, noGrain));
}

} // namespace
} // namespace vintor
