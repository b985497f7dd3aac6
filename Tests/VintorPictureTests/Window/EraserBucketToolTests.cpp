// The Background Eraser, the Magic Eraser and the Paint Bucket driven through
// their pointer methods on a real window: the pixels they leave, the one step,
// selections, locks, masks and refusals.

#include "ToolWindow.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Drives the three tools through down(), move() and up() on a picture in a real window, then reads
// back pixels, step count, undo title and status message. A test builds its layers, hands them to
// open(), which also fetches the tools, sets the options on a tool and clicks or drags at points
// made here. Document and view coordinates are given the same values. Much of the evidence is the
// step count: one for a gesture that changed something, none for a refusal or a miss. Tests that
// loop over cases close the picture after each one, so the count starts again from zero.
PointerInfo ebtAt(double x, double y) {
    PointerInfo p;
    p.doc = {x, y};
    p.view = {x, y};
    return p;
}

// Alpha sits in the top byte of an ARGB pixel. The value is unsigned, so 0xFF comes out as 255 and
// not as a negative number.
int ebtAlpha(uint32_t px) { return int(px >> 24); }
// Multiplying by 0x010101 copies the level into all three colour channels: 100 is 0x64 and gives
// 0xFF646464. The level must stay within 0 to 255, or it would carry into the next channel.
uint32_t ebtGrey(int v) { return 0xFF000000u | uint32_t(v) * 0x010101u; }

// Shared by the painted layers, the opened canvas and the selections, so that a column or row
// means the same place in all of them.
constexpr int64_t ebtW = 48, ebtH = 24;

// A raster layer whose pixel at (x, y) is colour(x, y).
std::shared_ptr<RasterLayer> ebtLayer(const std::function<uint32_t(int64_t, int64_t)>& colour) {
    return paintedLayer(ebtW, ebtH, colour);
}

// White with two red squares that do not touch: (4..11, 4..11) and (30..37, 4..11).
bool ebtInSquare(int64_t x, int64_t y, int64_t left) { return x >= left && x < left + 8 && y >= 4 && y < 12; }
std::shared_ptr<RasterLayer> ebtTwoSquares() {
    // Columns 12 to 29 between the squares are white. A contiguous region begun in one square
    // therefore cannot reach the other, which is what the contiguous cases rest on.
    return ebtLayer([](int64_t x, int64_t y) {
        return ebtInSquare(x, y, 4) || ebtInSquare(x, y, 30) ? 0xFFFF0000u : 0xFFFFFFFFu;
    });
}

// Selects whole columns from `from` up to but not including `to`. With (0, 8) the left square,
// columns 4 to 11, is cut in half: 4 to 7 are selected and 8 to 11 are not. `to` may be at most
// 48, as a larger column would index into the next row.
SelectionPtr ebtColumns(int64_t from, int64_t to) {
    // One byte per pixel, row after row. Coverage is either 0 or 255, so no test here meets a
    // half-selected pixel.
    std::vector<uint8_t> cover(size_t(ebtW * ebtH), 0);
    for (int64_t y = 0; y < ebtH; ++y)
        for (int64_t x = from; x < to; ++x) cover[size_t(y * ebtW + x)] = 255;
    return std::make_shared<Selection>(ebtW, ebtH, cover.data());
}

// Fixture that keeps the three tools of the opened window at hand. The pointers are null until
// open() has run, so a test opens a picture before it sets a tool's options.
class EraserBucketWindow : public ToolWindowTest {
protected:
    // Called without layers, it still leaves an active layer with nothing painted on it, which the
    // last test relies on when it reads the empty bounds.
    void open(std::vector<LayerPtr> layers = {}) {
        openLayers(std::move(layers), ebtW, ebtH);
        bgEraser = toolOf<BackgroundEraserTool>(Tools::bgEraser);
        magic = toolOf<MagicEraserTool>(Tools::magicEraser);
        bucket = toolOf<BucketTool>(Tools::bucket);
        // A failed ASSERT returns from open() only, not from the test that called it.
        ASSERT_TRUE(bgEraser && magic && bucket);
    }

    // Press and release at the same point with no move between them, so whatever a tool does for a
    // plain click has to come from down() and up() alone.
    void click(Tool& tool, double x, double y) {
        tool.down(ebtAt(x, y));
        tool.up(ebtAt(x, y));
    }

    // These stay the layer's own pixels even while its mask is being edited: the Background
    // Eraser's mask case reads red here where the mask is white.
    Tiles& pixels() { return activePixels(); }

    std::shared_ptr<BackgroundEraserTool> bgEraser;
    std::shared_ptr<MagicEraserTool> magic;
    std::shared_ptr<BucketTool> bucket;
};

} // namespace

// Background Eraser

TEST_F(EraserBucketWindow, BackgroundEraserAtToleranceZeroFadesOverTwentyFourLevels) {
    // Grey 100 everywhere but for a row of greys further and further from it.
    struct Case {
        int grey;
        int alpha;
    };
    // The alphas follow 255 * distance / 24, rounded up, where distance is how far the grey lies
    // from 100. Distance 1 gives 10.6, so 11; 12 gives 127.5, so 128; 23 gives 244.4, so 245. From
    // 24 on the pixel stays opaque. 88 and 112 are both 12 away and must match, so the sign of the
    // difference does not matter.
    const Case cases[] = {{100, 0}, {101, 11}, {111, 117}, {112, 128}, {88, 128}, {123, 245}, {124, 255}, {160, 255}};
    open({ebtLayer([&](int64_t x, int64_t y) {
        // The eight greys lie in row 10 from column 4 on. The click lands in row 7, on plain grey
        // 100, so that is the colour the eraser samples.
        if (y == 10 && x >= 4 && x < 4 + int64_t(std::size(cases))) return ebtGrey(cases[x - 4].grey);
        return ebtGrey(100);
    })});
    // With no tolerance the fade starts at distance zero, so the table shows the fade alone. Full
    // hardness keeps the brush's own edge from softening the alphas.
    bgEraser->tolerance = 0;
    bgEraser->brush.hardness = 1;
    click(*bgEraser, 8.3, 7.3);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].grey);
        const uint32_t px = pixels().get(4 + int64_t(i), 10);
        EXPECT_EQ(ebtAlpha(px), cases[i].alpha);
        if (cases[i].alpha) {
            EXPECT_EQ(px & 0xFFFFFFu, ebtGrey(cases[i].grey) & 0xFFFFFFu) << "the colour stays";
        }
    }
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Background Eraser");
}

TEST_F(EraserBucketWindow, BackgroundEraserSampleOnceKeepsErasingTheFirstColour) {
    struct Case {
        const char* name;
        bool continuous;
        int subjectAlpha;
    };
    for (const Case& k : {Case{"keep sampling", true, 0}, Case{"sample once", false, 255}}) {
        SCOPED_TRACE(k.name);
        // The two greys are 140 levels apart, so erasing one does not spill over to the other.
        // Only a new sample taken right of column 24 can make the second grey go.
        open({ebtLayer([](int64_t x, int64_t) { return x < 24 ? ebtGrey(60) : ebtGrey(200); })});
        bgEraser->continuous = k.continuous;
        bgEraser->brush.size = 8;
        bgEraser->brush.hardness = 1;
        bgEraser->down(ebtAt(6.3, 7.3));
        // Moves run from 8.3 to 38.3 in steps of 2, less than the brush size of 8, so the dabs
        // overlap and both probed pixels, columns 10 and 36, lie under the stroke.
        for (double x = 8.3; x < 40; x += 2) bgEraser->move(ebtAt(x, 7.3), true);
        bgEraser->up(ebtAt(40.3, 7.3));
        EXPECT_EQ(ebtAlpha(pixels().get(10, 7)), 0) << "the background goes";
        EXPECT_EQ(ebtAlpha(pixels().get(36, 7)), k.subjectAlpha);
        EXPECT_EQ(steps(), 1);
        closeAllPictures();
    }
}

TEST_F(EraserBucketWindow, BackgroundEraserRefusesLockedTransparencyAndMasks) {
    auto locked = ebtTwoSquares();
    locked->lockAlpha = true;
    auto masked = ebtTwoSquares();
    // An all-white mask, so a single rubbed-out pixel in it would show in the check below.
    masked->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    struct Case {
        const char* name;
        LayerPtr layer;
        bool editMask;
        std::string message;
    };
    const Case cases[] = {
        {"locked transparency", locked, false,
         "This layer's transparency is locked, so the Background Eraser cannot rub anything out here."},
        {"mask", masked, true, "This tool works on a layer's pixels, not on its mask."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        open({k.layer});
        // Set after open(), because it belongs to the opened picture and not to the layer.
        held->editMask = k.editMask;
        click(*bgEraser, 7.3, 7.3);
        EXPECT_EQ(message(), k.message);
        EXPECT_EQ(steps(), 0);
        EXPECT_EQ(pixels().get(7, 7), 0xFFFF0000u);
        if (k.layer->mask) {
            EXPECT_EQ(k.layer->mask->get(7, 7), 0xFFFFFFFFu);
        }
        closeAllPictures();
    }
}

// Magic Eraser

TEST_F(EraserBucketWindow, MagicEraserClearsTheRegionContiguousOrEverywhere) {
    struct Case {
        const char* name;
        bool contiguous;
        int secondAlpha;
    };
    for (const Case& k : {Case{"contiguous", true, 255}, Case{"everywhere", false, 0}}) {
        SCOPED_TRACE(k.name);
        open({ebtTwoSquares()});
        magic->contiguous = k.contiguous;
        click(*magic, 7.3, 7.3);
        // The whole pixel becomes zero, colour included. The Background Eraser differs: it lowers
        // the alpha and keeps the colour.
        EXPECT_EQ(pixels().get(6, 6), 0u);
        EXPECT_EQ(ebtAlpha(pixels().get(33, 6)), k.secondAlpha);
        EXPECT_EQ(pixels().get(20, 6), 0xFFFFFFFFu) << "white is far from red";
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(held->history().undoTitle(), "Magic Eraser");
        closeAllPictures();
    }
}

TEST_F(EraserBucketWindow, MagicEraserMeetsTheSelection) {
    open({ebtTwoSquares()});
    held->selection = ebtColumns(0, 8);
    // The click is in column 9, outside the selection, yet columns 4 to 7 are erased. The region
    // is found on the full picture first and only then cut down to the selection.
    click(*magic, 9.3, 7.3);
    EXPECT_EQ(pixels().get(5, 6), 0u) << "inside the selection";
    EXPECT_EQ(pixels().get(9, 6), 0xFFFF0000u) << "outside the selection";
    EXPECT_EQ(steps(), 1);

    // Columns 40 to 47 miss the right square, which ends at column 37. Region and selection have
    // nothing in common, so the count stays at the one step from before.
    held->selection = ebtColumns(40, 48);
    click(*magic, 33.3, 7.3);
    EXPECT_EQ(pixels().get(33, 6), 0xFFFF0000u);
    EXPECT_EQ(steps(), 1) << "a region wholly outside the selection commits nothing";
}

TEST_F(EraserBucketWindow, MagicEraserDoesNothingOffTheCanvasOnMasksOrUnderALock) {
    open({ebtTwoSquares()});
    // Points just past the left, right and bottom edges. -0.5 has to be rounded down to column -1:
    // cut towards zero it would count as column 0 and erase the white area. 48 is the first column
    // past the last one, 47.
    for (const ToolPoint p : {ToolPoint{-0.5, 7.3}, ToolPoint{48, 7.3}, ToolPoint{7.3, 24.1}}) {
        click(*magic, p.x, p.y);
        EXPECT_EQ(steps(), 0);
    }
    auto layer = std::static_pointer_cast<RasterLayer>(held->active);
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    held->editMask = true;
    const std::string before = message();
    click(*magic, 7.3, 7.3);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(message(), before) << "masks are passed over without a word";
    EXPECT_EQ(layer->mask->get(7, 7), 0xFFFFFFFFu);

    // The same picture goes on to the next refusal, so the step count must stay at zero
    // throughout. The pixel check comes before the active layer is taken away, because pixels()
    // reads from that layer.
    held->editMask = false;
    layer->lockAlpha = true;
    click(*magic, 7.3, 7.3);
    EXPECT_EQ(message(), "This layer's transparency is locked.");
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(pixels().get(7, 7), 0xFFFF0000u);

    held->active = nullptr;
    click(*magic, 7.3, 7.3);
    EXPECT_EQ(message(), "Choose a layer to erase.");
    EXPECT_EQ(steps(), 0);
}

// Paint Bucket

TEST_F(EraserBucketWindow, BucketFloodsContiguousOrEverywhere) {
    struct Case {
        const char* name;
        bool contiguous;
        uint32_t second;
    };
    for (const Case& k : {Case{"contiguous", true, 0xFFFF0000u}, Case{"everywhere", false, 0xFF0000FFu}}) {
        SCOPED_TRACE(k.name);
        open({ebtTwoSquares()});
        c->setForeColour(0xFF0000FF);
        bucket->contiguous = k.contiguous;
        click(*bucket, 7.3, 7.3);
        EXPECT_EQ(pixels().get(6, 6), 0xFF0000FFu);
        EXPECT_EQ(pixels().get(33, 6), k.second);
        EXPECT_EQ(pixels().get(20, 6), 0xFFFFFFFFu);
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(held->history().undoTitle(), "Paint Bucket");
        closeAllPictures();
    }
}

TEST_F(EraserBucketWindow, BucketSamplingAllLayersFillsThePictureShapeOnAnEmptyLayer) {
    struct Case {
        const char* name;
        bool allLayers;
        int outsideAlpha;
    };
    for (const Case& k : {Case{"all layers", true, 0}, Case{"own plane", false, 255}}) {
        SCOPED_TRACE(k.name);
        // The empty layer, last in the list, is the active one, and the squares lie on the other
        // layer. Sampling all layers sees the red square and fills its shape. Sampling the active
        // layer alone sees one uniform clear plane and fills everything, column 20 included.
        open({ebtTwoSquares(), std::make_shared<RasterLayer>()});
        bucket->allLayers = k.allLayers;
        click(*bucket, 7.3, 7.3);
        // No foreground colour was set here, so this black is the one the window starts with.
        EXPECT_EQ(pixels().get(6, 6), 0xFF000000u);
        EXPECT_EQ(ebtAlpha(pixels().get(20, 6)), k.outsideAlpha);
        if (k.allLayers) {
            EXPECT_EQ(pixels().bounds(), RectI(4, 4, 8, 8));
        }
        closeAllPictures();
    }
}

TEST_F(EraserBucketWindow, BucketMeetsTheSelection) {
    open({ebtTwoSquares()});
    held->selection = ebtColumns(0, 8);
    // As with the Magic Eraser, the click is outside the selection but in the same square, and
    // only the selected columns 4 to 7 take the colour.
    click(*bucket, 9.3, 7.3);
    EXPECT_EQ(pixels().get(5, 6), 0xFF000000u);
    EXPECT_EQ(pixels().get(9, 6), 0xFFFF0000u);
    EXPECT_EQ(steps(), 1);
    held->selection = ebtColumns(40, 48);
    click(*bucket, 33.3, 7.3);
    EXPECT_EQ(pixels().get(33, 6), 0xFFFF0000u);
    EXPECT_EQ(steps(), 1);
}

TEST_F(EraserBucketWindow, BucketAtHalfOpacityUnderATransparencyLock) {
    // White on the left half, clear on the right.
    auto layer = ebtLayer([](int64_t x, int64_t) { return x < 24 ? 0xFFFFFFFFu : 0u; });
    layer->lockAlpha = true;
    open({layer});
    bucket->opacity = 0.5;
    // Tolerance 255 and no contiguity take in the clear half too, so the lock alone is what keeps
    // it clear. Half black over white leaves 255 * 0.5 = 127.5 per channel, hence the margin of
    // one.
    bucket->tolerance = 255;
    bucket->contiguous = false;
    click(*bucket, 7.3, 7.3);
    const uint32_t half = pixels().get(7, 7);
    EXPECT_EQ(ebtAlpha(half), 255);
    EXPECT_NEAR(int(half & 0xFF), 127, 1) << "white shows half through the black";
    EXPECT_EQ(pixels().get(30, 7), 0u) << "clear pixels stay clear";
    EXPECT_EQ(steps(), 1);
}

TEST_F(EraserBucketWindow, BucketOnAMaskWritesGrey) {
    auto layer = ebtTwoSquares();
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    open({layer});
    held->editMask = true;
    // A colour with unequal channels, so writing it to the mask unchanged would differ from its
    // grey.
    c->setForeColour(0xFFFF2D2D);
    click(*bucket, 7.3, 7.3);
    EXPECT_EQ(layer->mask->get(7, 7), maskColour(0xFFFF2D2D));
    EXPECT_EQ(layer->pixels->get(7, 7), 0xFFFF0000u) << "the layer's pixels stay";
    EXPECT_EQ(steps(), 1);
}

TEST_F(EraserBucketWindow, BucketPatternIndexPastTheEndTakesTheLastPatternAndMasksTakeItsGrey) {
    const std::vector<Fills::Pattern> list = PatternLibrary::all();
    ASSERT_FALSE(list.empty());
    struct Case {
        const char* name;
        int64_t index;
        size_t drawn;
        bool onMask;
    };
    // An index five past the end has to draw the last pattern instead of failing or wrapping round
    // to the start.
    const Case cases[] = {{"past the end", int64_t(list.size()) + 5, list.size() - 1, false},
                          {"first", 0, 0, false},
                          {"on a mask", 1, 1, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto layer = std::make_shared<RasterLayer>();
        if (k.onMask) layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
        open({layer});
        held->editMask = k.onMask;
        bucket->usePattern = true;
        bucket->pattern = k.index;
        click(*bucket, 7.3, 7.3);
        // The expected plane is drawn straight through the engine on the same base the bucket
        // starts from: white for a mask, clear for a new layer. All 48 * 24 = 1152 pixels are then
        // compared, so a shifted pattern fails as well as a wrong one.
        Tiles expected(k.onMask ? 0xFFFFFFFFu : 0u);
        const Bitmap32& drawn = *list[k.drawn].pattern;
        Fills::pattern(expected, held->canvas(), k.onMask ? *PatternLibrary::gray(drawn) : drawn, nullptr, 255,
                       BlendMode::normal, false);
        const auto got = (k.onMask ? *layer->mask : *layer->pixels).readRect(held->canvas());
        const auto want = expected.readRect(held->canvas());
        EXPECT_TRUE(std::equal(got->px, got->px + ebtW * ebtH, want->px));
        if (k.onMask) {
            EXPECT_TRUE(layer->pixels->bounds().isEmpty()) << "the layer's pixels stay";
        }
        EXPECT_EQ(steps(), 1);
        closeAllPictures();
    }
}

TEST_F(EraserBucketWindow, BucketRefusalsAndMissesCommitNothing) {
    // A group holds other layers and has no pixels of its own, so it gets a different message from
    // having no active layer at all.
    open({std::make_shared<GroupLayer>()});
    click(*bucket, 7.3, 7.3);
    EXPECT_EQ(message(), "Choose a layer with pixels to fill.");
    EXPECT_EQ(steps(), 0);
    closeAllPictures();

    open();
    held->active = nullptr;
    click(*bucket, 7.3, 7.3);
    EXPECT_EQ(message(), "Choose a layer to fill.");
    EXPECT_EQ(steps(), 0);
    closeAllPictures();

    open();
    for (const ToolPoint p : {ToolPoint{-0.5, 7.3}, ToolPoint{48, 7.3}, ToolPoint{7.3, -1}}) {
        click(*bucket, p.x, p.y);
        EXPECT_EQ(steps(), 0);
    }
    // Checks the layer itself as well: a miss must not leave pixels behind that no undo step
    // covers.
    EXPECT_TRUE(pixels().bounds().isEmpty());
}
