// The shared check fixtures and script helpers: the golden sizes, pixels and
// bytes the check scripts rely on, and the waits' bounds.

#include "AppTestSupport.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/SelfTest/GridSheet.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/View/ViewAids.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/Clocks.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPlatform/ImageCodecs.hpp"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace vintor {
namespace {

namespace fs = std::filesystem;

// Walks the top level only, bottom layer first; the children of a group are not listed.
std::vector<std::string> fixtureLayerNames(const Document& doc) {
    std::vector<std::string> names;
    for (const auto& layer : doc.layers) names.push_back(layer->name);
    return names;
}

// The cast to a reference throws std::bad_cast for a layer that is not a raster one. The result
// belongs to the layer, so a picture made in the same expression may be read only within that
// expression.
const Tiles& fixturePixels(const LayerPtr& layer) { return *dynamic_cast<RasterLayer&>(*layer).pixels; }

// Every pixel of the rectangle of the plane has the colour.
bool fixtureAll(const Tiles& plane, const RectI& rect, uint32_t colour) {
    // The comparison is exact, alpha included. An empty rectangle counts as filled, so callers
    // check the bounds as well.
    auto bitmap = plane.readRect(rect);
    for (int64_t i = 0; i < bitmap->count(); ++i)
        if (bitmap->px[i] != colour) return false;
    return true;
}

// What every fixture document shares: resolution 72, one saved step "New",
// numbered layers and an active one among them.
void expectFixtureDocument(Document& doc) {
    EXPECT_EQ(doc.dpi, 72.0);
    History& history = doc.history();
    // An ASSERT here leaves only this helper; the calling test goes on after it.
    ASSERT_EQ(history.stateList().size(), 1u);
    EXPECT_EQ(history.stateList()[0]->title, "New");
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.modified());
    for (const auto& layer : doc.layers) {
        EXPECT_GT(layer->id, 0) << layer->name;
        EXPECT_NE(dynamic_cast<RasterLayer*>(layer.get()), nullptr) << layer->name;
    }
    // The active layer is looked for by identity, so a copy with the same name and pixels would
    // not do.
    EXPECT_NE(std::find(doc.layers.begin(), doc.layers.end(), doc.active), doc.layers.end());
}

TEST(SharedFixtures, LayeredHasAWhiteBackgroundUnderTheActiveSquare) {
    auto doc = SharedChecks::layered(400, 300);
    expectFixtureDocument(*doc);
    EXPECT_EQ(doc->width(), 400);
    EXPECT_EQ(doc->height(), 300);
    EXPECT_EQ(doc->name, "Shared checks");
    ASSERT_EQ(fixtureLayerNames(*doc), (std::vector<std::string>{"Background", "Square"}));
    EXPECT_EQ(doc->active, doc->layers[1]);
    EXPECT_GT(doc->layers[1]->id, doc->layers[0]->id);
    EXPECT_TRUE(fixtureAll(fixturePixels(doc->layers[0]), doc->canvas(), 0xFFFFFFFFu));
    const Tiles& square = fixturePixels(doc->layers[1]);
    // The square is 120 x 90 from (100, 80), so its last pixel is (100 + 120 - 1, 80 + 90 - 1) =
    // (219, 169). The corners are tried on both sides of the border, where an error of one would
    // show.
    EXPECT_EQ(square.get(100, 80), 0xFF3060C0u);
    EXPECT_EQ(square.get(219, 169), 0xFF3060C0u);
    EXPECT_EQ(square.get(220, 170), 0u);
    EXPECT_EQ(square.get(99, 79), 0u);
    EXPECT_EQ(square.bounds(), RectI(100, 80, 120, 90));
}

TEST(SharedFixtures, DiscStepsItsGeneratorBeforeEveryPixel) {
    auto doc = SharedChecks::disc(480, 360);
    expectFixtureDocument(*doc);
    EXPECT_EQ(doc->name, "Shared checks: a disc");
    ASSERT_EQ(fixtureLayerNames(*doc), std::vector<std::string>{"Background"});
    EXPECT_EQ(doc->active, doc->layers[0]);
    const Tiles& p = fixturePixels(doc->layers[0]);
    struct Case {
        int64_t x, y;
        uint32_t colour;
    };
    // (359, 180) lies just inside the border, (360, 180) just outside.
    const Case cases[] = {{0, 0, 0xFFE5E0D6u},     {1, 0, 0xFFE1DCD2u},     {240, 180, 0xFF2F4D93u},
                          {359, 180, 0xFF28468Cu}, {360, 180, 0xFFE6E1D7u}, {479, 359, 0xFFE3DED4u}};
    for (const Case& c : cases) EXPECT_EQ(p.get(c.x, c.y), c.colour) << c.x << ", " << c.y;
    auto all = p.readRect(doc->canvas());
    int64_t inside = 0;
    for (int64_t i = 0; i < all->count(); ++i) {
        uint32_t c = all->px[i];
        // The colours are compared as whole numbers, in which red weighs more than green and blue.
        // That is enough to tell the disc from the ground, not to bound each channel.
        bool blue = c >= 0xFF28468Cu && c <= 0xFF335197u;
        bool grey = c >= 0xFFE1DCD2u && c <= 0xFFE6E1D7u;
        ASSERT_TRUE(blue || grey) << i;
        inside += blue;
    }
    // Close to the area of a circle of radius 120, pi * 120 * 120 = 45239, as fits a centre at
    // (240, 180) and a first pixel outside at (360, 180).
    EXPECT_EQ(inside, 45244);
}

TEST(SharedFixtures, RampHasItsPatchAndKeepsItInsideSmallPictures) {
    auto doc = SharedChecks::rampPicture(2000, 1000);
    expectFixtureDocument(*doc);
    EXPECT_EQ(doc->name, "Camera Raw checks");
    ASSERT_EQ(fixtureLayerNames(*doc), std::vector<std::string>{"Background"});
    const Tiles& p = fixturePixels(doc->layers[0]);
    struct Case {
        int64_t x, y;
        uint32_t colour;
    };
    // Outside the patch the grey is 30 + 200 * x / 2000 cut to a whole number: 1499 gives 179,
    // which is B3, and 1500 gives 180, which is B4. The patch covers columns 1500 to 1699 and rows
    // 100 to 299, and the places around it test each of its sides.
    const Case cases[] = {{0, 0, 0xFF1E1E1Eu},      {1999, 0, 0xFFE5E5E5u},   {1500, 100, 0xFFC8AA82u},
                          {1699, 299, 0xFFC8AA82u}, {1700, 100, 0xFFC8C8C8u}, {1499, 100, 0xFFB3B3B3u},
                          {1500, 99, 0xFFB4B4B4u},  {1500, 300, 0xFFB4B4B4u}, {1000, 999, 0xFF828282u}};
    for (const Case& c : cases) EXPECT_EQ(p.get(c.x, c.y), c.colour) << c.x << ", " << c.y;

    // Neither size has room for the patch at its usual place. Bounds equal to the canvas show that
    // it was moved inward and left no pixels outside.
    for (auto [w, h] : {std::pair<int64_t, int64_t>{600, 200}, {1600, 250}}) {
        auto small = SharedChecks::rampPicture(w, h);
        const Tiles& s = fixturePixels(small->layers[0]);
        EXPECT_EQ(s.bounds(), small->canvas()) << w;
    }
    EXPECT_EQ(fixturePixels(SharedChecks::rampPicture(1600, 250)->layers[0]).get(1599, 249), 0xFFC8AA82u);
}

TEST(SharedFixtures, OneLayerCopiesThePictureAndBounceHasItsThreeLayers) {
    Bitmap32 picture(30, 20);
    picture.fill(0xFF112233u);
    picture(29, 19) = 0x80445566u;
    auto doc = SharedChecks::oneLayer197("Given.png", picture);
    expectFixtureDocument(*doc);
    EXPECT_EQ(doc->width(), 30);
    EXPECT_EQ(doc->height(), 20);
    EXPECT_EQ(doc->name, "Given.png");
    ASSERT_EQ(fixtureLayerNames(*doc), std::vector<std::string>{"Layer 1"});
    // The source is wiped after the layer was made, so the old colours below can come only from a
    // copy of its own.
    picture.fill(0);
    const Tiles& layer = fixturePixels(doc->layers[0]);
    EXPECT_EQ(layer.get(0, 0), 0xFF112233u);
    EXPECT_EQ(layer.get(29, 19), 0x80445566u);

    auto bounce = SharedChecks::bounce202();
    expectFixtureDocument(*bounce);
    EXPECT_EQ(bounce->width(), 120);
    EXPECT_EQ(bounce->height(), 80);
    EXPECT_EQ(bounce->name, "Bounce 202.png");
    ASSERT_EQ(fixtureLayerNames(*bounce), (std::vector<std::string>{"Background", "Ball", "Star"}));
    EXPECT_EQ(bounce->active, bounce->layers[1]);
    EXPECT_TRUE(fixtureAll(fixturePixels(bounce->layers[0]), bounce->canvas(), 0xFFFFFFFFu));
    // Bounds and fill are needed together: the bounds alone would accept holes, and the fill alone
    // would accept paint outside the rectangle.
    EXPECT_EQ(fixturePixels(bounce->layers[1]).bounds(), RectI(10, 30, 20, 20));
    EXPECT_TRUE(fixtureAll(fixturePixels(bounce->layers[1]), {10, 30, 20, 20}, 0xFFE5484Du));
    EXPECT_EQ(fixturePixels(bounce->layers[2]).bounds(), RectI(90, 5, 10, 10));
    EXPECT_TRUE(fixtureAll(fixturePixels(bounce->layers[2]), {90, 5, 10, 10}, 0xFF2050D0u));
    // Every call makes new layers with ids of their own document.
    EXPECT_NE(SharedChecks::bounce202()->layers[1], bounce->layers[1]);
}

// Each word is mixed in by xor and then multiplied, so the order of the pixels counts as well as
// their values. The product wraps at 64 bits, which unsigned arithmetic defines. The sides are not
// part of the sum, so the caller checks them first.
uint64_t fixtureHash(const Bitmap32& b) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int64_t i = 0; i < b.count(); ++i) {
        h ^= b.px[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

TEST(SharedFixtures, SceneIsTheSamePictureForASeedAndItsOddNeighbour) {
    auto scene = SharedChecks::scene203(640, 360, 23);
    ASSERT_EQ(scene->w, 640);
    ASSERT_EQ(scene->h, 360);
    EXPECT_EQ((*scene)(0, 0), 0xFF385688u);
    EXPECT_EQ((*scene)(639, 359), 0xFFB8C291u);
    EXPECT_EQ((*scene)(320, 180), 0xFF798D8Du);
    EXPECT_EQ((*scene)(100, 200), 0xFF4D908Bu);
    // Pins the whole picture, while the single pixels above give a first hint of where a change
    // lies. Any change to the drawing, even of the order of its random draws, shows here.
    EXPECT_EQ(fixtureHash(*scene), 0x50571bae8d060479ull);
    // The lowest bit of a seed is set before use, so 22 becomes 23 and draws the same picture; 25
    // is already odd and stays another one.
    EXPECT_TRUE(SharedChecks::flatEqualShared(*scene, *SharedChecks::scene203(640, 360, 22)));
    EXPECT_FALSE(SharedChecks::flatEqualShared(*scene, *SharedChecks::scene203(640, 360, 25)));

    // 40 x 40 is under 1800 pixels: no shapes, only grain over the ground, one
    // shift for all three channels of a pixel.
    auto small = SharedChecks::scene203(40, 40, 6);
    for (int64_t y = 0; y < 40; ++y)
        for (int64_t x = 0; x < 40; ++x) {
            uint32_t p = (*small)(x, y);
            // The bare ground is red 60 + 120x/40, green 90 + 100y/40 and a fixed blue of 140, all
            // in whole numbers: at (20, 10) it is 120, 115, 140. What remains after taking it away
            // is the grain.
            int r = int(p >> 16 & 255) - int(120 * x / 40 + 60);
            int g = int(p >> 8 & 255) - int(100 * y / 40 + 90);
            int b = int(p & 255) - 0x8C;
            ASSERT_EQ(p >> 24, 255u);
            ASSERT_TRUE(r == g && g == b && std::abs(r) <= 5) << x << ", " << y;
        }
    EXPECT_TRUE(SharedChecks::flatEqualShared(*small, *SharedChecks::scene203(40, 40, 7)));
}

TEST(SharedFixtures, SceneDrawsFromTheSeedWithItsLowestBitSet) {
    // The number is what one xorshift step with shifts of 13 left, 7 right and 17 left gives from
    // 11: 90123, then 90827, then 11904967371. The seed 10 starts from 11 as well.
    EXPECT_EQ(SelfTest::SceneDraws(11).next(), 11904967371ull);
    EXPECT_EQ(SelfTest::SceneDraws(10).next(), 11904967371ull);
    // Zero would stay zero for ever; the seed 0 starts from 1.
    SelfTest::SceneDraws zero(0);
    EXPECT_EQ(zero.state, 1u);
    EXPECT_NE(zero.next(), 0u);
}

TEST(SharedFixtures, SceneFirstShapeOfTheChecksPicture) {
    SelfTest::SceneDraws draws(11);
    // Taking the first shape moves the generator on, and the loop below goes on from there. The
    // order of the calls on draws must stay as it is.
    const SelfTest::SceneShape first = SelfTest::nextShape(draws, 900, 500);
    EXPECT_EQ(first.w, 9);
    EXPECT_EQ(first.h, 30);
    EXPECT_EQ(first.x, 669);
    EXPECT_EQ(first.y, 165);
    EXPECT_EQ(first.colour, 0xFF4D8D98u);
    EXPECT_FALSE(first.ellipse);

    // Under the grain the drawn picture shows it wherever no later shape
    // covers it: the same offset of at most 5 on all three channels.
    const auto picture = SelfTest::scene(900, 500, 11);
    Bitmap32 later(900, 500);
    // 900 * 500 / 1800 = 250 shapes in all, of which the first is already taken, so the count
    // starts at 1. Painted on an empty bitmap, the others mark each place where they may cover it.
    for (int i = 1; i < 250; ++i) SelfTest::paint(later, SelfTest::nextShape(draws, 900, 500));
    int64_t shown = 0;
    for (int64_t y = first.y; y < first.y + first.h; ++y)
        for (int64_t x = first.x; x < first.x + first.w; ++x) {
            if (later(x, y) != 0) continue;
            const uint32_t p = (*picture)(x, y);
            const int r = Px::r(p) - 0x4D, g = Px::g(p) - 0x8D, b = Px::b(p) - 0x98;
            ASSERT_TRUE(r == g && g == b && std::abs(r) <= 5) << x << ", " << y;
            ++shown;
        }
    // Without this the test could pass having compared next to nothing, if later shapes hid nearly
    // all of the 9 x 30 pixels.
    EXPECT_GT(shown, 100);
}

TEST(SharedFixtures, SceneTooSmallForShapesIsGroundAndGrain) {
    // 8 pixels: no shape, so the grain starts from the seed's own state.
    const auto picture = SelfTest::scene(4, 2, 0);
    ASSERT_EQ(picture->w, 4);
    ASSERT_EQ(picture->h, 2);
    // The ground at (0, 0) is 60, 90, 140 and the pixel is 56, 86, 136: a grain of -4 on all three
    // channels. At (1, 0) the ground is 90, 90, 140 and the grain +4.
    EXPECT_EQ(picture->pixels(), (std::vector<uint32_t>{0xFF385688u, 0xFF5E5E90u, 0xFF7C5E90u, 0xFF995D8Fu,
                                                         0xFF378787u, 0xFF578989u, 0xFF788C8Cu, 0xFF998F8Fu}));
}

TEST(SharedFixtures, SceneOfNoSideIsEmptyWhereTheSharedSceneKeepsOne) {
    // The two entry points differ only here: one gives an empty bitmap as soon as a side is zero
    // or negative, the other raises each side to at least 1, so (0, 40) becomes 1 x 40 and (-3, 5)
    // becomes 1 x 5.
    for (const auto& [w, h] : std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {0, 40}, {40, 0}, {-3, 5}}) {
        const auto picture = SelfTest::scene(w, h, 11);
        EXPECT_EQ(picture->count(), 0) << w << " x " << h;
        const auto shared = SharedChecks::scene203(w, h, 11);
        EXPECT_EQ(shared->w, std::max<int64_t>(w, 1));
        EXPECT_EQ(shared->h, std::max<int64_t>(h, 1));
    }
    // One drawing serves both.
    EXPECT_TRUE(SharedChecks::flatEqualShared(*SelfTest::scene(300, 200, 5), *SharedChecks::scene203(300, 200, 5)));
}

TEST(SharedFixtures, SceneSeedsDifferingInTheLowestBitDrawTheSame) {
    for (const auto& [a, b] : std::vector<std::pair<uint64_t, uint64_t>>{{0, 1}, {10, 11}}) {
        EXPECT_TRUE(SharedChecks::flatEqualShared(*SelfTest::scene(120, 90, a), *SelfTest::scene(120, 90, b)))
            << a << " and " << b;
    }
    EXPECT_FALSE(SharedChecks::flatEqualShared(*SelfTest::scene(120, 90, 11), *SelfTest::scene(120, 90, 13)));
}

TEST(SharedFixtures, SceneShapeOutsideThePicturePaintsNothing) {
    Bitmap32 picture(20, 20);
    // Columns -10 to -3 lie wholly to the left of the picture. The rectangle and the ellipse are
    // both tried, since each must keep its writes inside the bitmap.
    SelfTest::paint(picture, {-10, 5, 8, 8, 0xFF112233u, false});
    SelfTest::paint(picture, {-10, 5, 8, 8, 0xFF112233u, true});
    EXPECT_TRUE(SharedChecks::flatEqualShared(picture, Bitmap32(20, 20)));
    // Partly outside: cut to the picture.
    SelfTest::paint(picture, {-4, 18, 8, 8, 0xFF112233u, false});
    int64_t painted = 0;
    for (int64_t i = 0; i < picture.count(); ++i) painted += picture.px[i] == 0xFF112233u;
    // Columns -4 to 3 leave 0 to 3, and rows 18 to 25 leave 18 and 19: four by two pixels.
    EXPECT_EQ(painted, 4 * 2);
    EXPECT_EQ(picture(3, 19), 0xFF112233u);
}

TEST(SharedFixtures, SceneEllipseIsMeasuredFromWholePixelPlaces) {
    // 9 x 10 at (2, 2): halves 4.5 and 5, measured from each pixel's integer
    // column and row, so the ellipse leans up and left by half a pixel.
    Bitmap32 picture(20, 20);
    // A pixel is painted when dx * dx + dy * dy is at most 1, with dx = (x - 6.5) / 4.5 and dy =
    // (y - 7) / 5. At (6, 2) that is 0.01 + 1, just outside; at (6, 3) it is 0.01 + 0.64, inside.
    SelfTest::paint(picture, {2, 2, 9, 10, 0xFF0000FFu, true});
    const uint32_t blue = 0xFF0000FFu;
    EXPECT_EQ(picture(2, 7), blue); // dx = -1, dy = 0: on the rim, which counts
    EXPECT_EQ(picture(2, 6), 0u);   // dx = -1, dy = -0.2
    EXPECT_EQ(picture(6, 2), 0u);   // the top row: dy = -1 and dx never 0
    EXPECT_EQ(picture(6, 3), blue);
    EXPECT_EQ(picture(6, 11), blue); // the bottom row: dy = 0.8
    EXPECT_EQ(picture(10, 7), blue); // dx = 0.78
    EXPECT_EQ(picture(2, 2), 0u);
}

TEST(SharedFixtures, DarkerScalesColourCutTowardZeroAndKeepsAlpha) {
    Bitmap32 picture(3, 1);
    picture(0, 0) = 0xFF64C8FFu;
    picture(1, 0) = 0x80FF3209u;
    picture(2, 0) = 0x00FFFFFFu;
    const auto darkened = SelfTest::darker(picture, 0.8);
    // 100, 200 and 255 times 0.8 are 80, 160 and 204, which are 50, A0 and CC.
    EXPECT_EQ((*darkened)(0, 0), 0xFF50A0CCu);
    // 255 * 0.8 = 204, 50 * 0.8 = 40, 9 * 0.8 = 7.2 → 7; half transparent stays so.
    EXPECT_EQ((*darkened)(1, 0), 0x80CC2807u);
    // A fully transparent pixel is scaled like the others: its colour changes although nothing of
    // it can be seen.
    EXPECT_EQ((*darkened)(2, 0), 0x00CCCCCCu);
    // The picture given is left alone.
    EXPECT_EQ(picture(0, 0), 0xFF64C8FFu);
    // Factors out of 0...1 stay within each channel.
    EXPECT_EQ((*SelfTest::darker(picture, 2.0))(1, 0), 0x80FF6412u);
    // Negative products stop at 0 and the alpha stays FF, so the result is opaque black and not an
    // empty pixel.
    EXPECT_EQ((*SelfTest::darker(picture, -1.0))(0, 0), 0xFF000000u);
}

TEST(SharedFixtures, CutCopiesTheRectangleRowByRow) {
    const auto picture = SelfTest::scene(900, 500, 11);
    const auto middle = SelfTest::cut(*picture, 160, 0, 520, 400);
    ASSERT_EQ(middle->w, 520);
    ASSERT_EQ(middle->h, 400);
    const std::vector<std::pair<int64_t, int64_t>> places = {{0, 0}, {519, 0}, {0, 399}, {519, 399}, {37, 211}};
    for (const auto& [i, j] : places)
        EXPECT_EQ((*middle)(i, j), (*picture)(160 + i, j)) << i << ", " << j;
    // Beyond the picture nothing is read: those places stay transparent.
    const auto edge = SelfTest::cut(*picture, 890, 495, 20, 10);
    // The picture ends at column 899 and row 499, so only the first 10 x 5 places of this cut have
    // a source. (9, 4) is the last of them, and the next two lines step one beyond it in each
    // direction.
    EXPECT_EQ((*edge)(9, 4), (*picture)(899, 499));
    EXPECT_EQ((*edge)(10, 4), 0u);
    EXPECT_EQ((*edge)(9, 5), 0u);
}

TEST(SharedFixtures, FlatEqualComparesSizesAndEveryWord) {
    Bitmap32 a(4, 6), b(6, 4), c(4, 6);
    // Both hold 24 pixels, all zero, so comparing only the count and the words would call them
    // equal.
    EXPECT_FALSE(SharedChecks::flatEqualShared(a, b));
    EXPECT_TRUE(SharedChecks::flatEqualShared(a, c));
    // The last word, with a value that is fully transparent: the comparison is of the stored bits
    // and not of what can be seen.
    c(3, 5) = 1;
    EXPECT_FALSE(SharedChecks::flatEqualShared(a, c));
}

// The number after the keyword, up to the line's end.
int64_t fixtureNumberAfter(const std::string& text, const std::string& keyword) {
    // Takes the first place where the keyword occurs and gives -1 when there is none. stoll stops
    // at the first character that is not a digit and throws when no number follows.
    size_t at = text.find(keyword);
    if (at == std::string::npos) return -1;
    return std::stoll(text.substr(at + keyword.size()));
}

TEST(SharedFixtures, PdfIsTwoPagesIn679Bytes) {
    const std::string pdf = SharedChecks::pdf203();
    EXPECT_EQ(pdf.size(), 679u);
    EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
    EXPECT_EQ(fixtureNumberAfter(pdf, "startxref\n"), 476);
    // A reader jumps to the offset given after startxref, so the table must begin at exactly that
    // byte.
    EXPECT_EQ(pdf.compare(476, 5, "xref\n"), 0);
    const int64_t offsets[] = {9, 58, 121, 225, 300, 403};
    for (int64_t n = 1; n <= 6; ++n) {
        const int64_t at = offsets[n - 1];
        EXPECT_EQ(pdf.compare(size_t(at), 8, std::to_string(n) + " 0 obj\n"), 0) << n;
        // The cross-reference entry of object n: 20 bytes, after the header and entry 0.
        const size_t entry = 476 + 9 + 20 * size_t(n);
        // Twenty characters and the closing zero. For object 2 the entry lies at 476 + 9 + 40 =
        // 525 and reads "0000000058 00000 n ", ended by a newline.
        char expected[21];
        std::snprintf(expected, sizeof expected, "%010lld 00000 n \n", static_cast<long long>(at));
        EXPECT_EQ(pdf.substr(entry, 20), expected) << n;
    }
    EXPECT_EQ(pdf.substr(pdf.size() - 7), "\n%%EOF\n");

    // Poppler reads from the given bytes without copying them, so pdf has to outlive the document;
    // being declared earlier, it does.
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(pdf.data(), int(pdf.size())));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->pages(), 2);
    const double sizes[2][2] = {{200, 100}, {144, 72}};
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        ASSERT_NE(page, nullptr);
        EXPECT_DOUBLE_EQ(page->page_rect().width(), sizes[i][0]) << i;
        EXPECT_DOUBLE_EQ(page->page_rect().height(), sizes[i][1]) << i;
    }

    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    // The outside tool is optional and comes last, so returning here skips none of the checks made
    // through the library.
    if (pdfinfo.isEmpty()) {
        std::printf("pdfinfo is not installed: its page count is not checked\n");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("pdf203.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf.data(), qint64(pdf.size()));
    file.close();
    QProcess info;
    info.start(pdfinfo, {path});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_EQ(info.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+2\\n")));
}

TEST(SharedFixtures, CmykJpegIsReadBackAsCmykWithItsColour) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "Print.jpg";
    ASSERT_TRUE(SharedChecks::writeCMYKJPEG(file, 60, 40));

    std::vector<uint8_t> bytes;
    {
        QFile f(QString::fromStdString(file.string()));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray all = f.readAll();
        bytes.assign(all.begin(), all.end());
    }
    ImageCodecs::Header header;
    ASSERT_EQ(ImageCodecs::probe(bytes.data(), bytes.size(), header), ImageCodecs::Status::ok);
    EXPECT_EQ(header.format, ImageCodecs::Format::jpeg);
    EXPECT_TRUE(header.cmyk);
    EXPECT_EQ(header.width, 60);
    EXPECT_EQ(header.height, 40);

    auto doc = ImageFiles::open(file);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->width(), 60);
    EXPECT_EQ(doc->height(), 40);
    ASSERT_NE(doc->source, nullptr);
    EXPECT_EQ(doc->source->loss(), std::optional<std::string>("the original is in CMYK and pictures are edited in RGB here"));
    // C 0.1, M 0.6, Y 0.9, K 0.05 without a profile: ink taken away from white,
    // then darkened by the black.
    ASSERT_FALSE(doc->layers.empty());
    auto picture = doc->flatten();
    for (auto [x, y] : {std::pair<int64_t, int64_t>{0, 0}, {59, 39}, {30, 20}}) {
        uint32_t p = (*picture)(x, y);
        // Without a profile red is 255 * (1 - 0.1) * (1 - 0.05) = 218, green 255 * 0.4 * 0.95 = 97
        // and blue 255 * 0.1 * 0.95 = 24. The tolerance of 2 leaves room for JPEG's loss and for
        // rounding.
        EXPECT_EQ(p >> 24, 255u);
        EXPECT_NEAR(int(p >> 16 & 255), 217, 2) << x;
        EXPECT_NEAR(int(p >> 8 & 255), 97, 2) << x;
        EXPECT_NEAR(int(p & 255), 24, 2) << x;
    }
}

TEST(SharedFixtures, CmykJpegRefusesWhatItCannotWrite) {
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    struct Case {
        int64_t width, height;
    };
    // No width, a negative height, and a width above 65535, the most that JPEG's two-byte size
    // fields can hold. A refusal must leave no file behind either.
    for (Case c : {Case{0, 40}, Case{60, -1}, Case{70000, 2}}) {
        const fs::path file = folder / "Refused.jpg";
        EXPECT_FALSE(SharedChecks::writeCMYKJPEG(file, c.width, c.height)) << c.width << " x " << c.height;
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_FALSE(SharedChecks::writeCMYKJPEG(folder / "missing" / "Print.jpg", 60, 40));
    // Root may write whatever the mode bits say, so for root the locked folder would prove
    // nothing. The mode is put back at the end, so that the temporary folder can be removed with
    // all it holds.
    if (geteuid() != 0) {
        const fs::path locked = folder / "locked";
        fs::create_directory(locked);
        ::chmod(locked.c_str(), 0555);
        EXPECT_FALSE(SharedChecks::writeCMYKJPEG(locked / "Print.jpg", 60, 40));
        EXPECT_TRUE(fs::is_empty(locked));
        ::chmod(locked.c_str(), 0755);
    }
}

// Counts the turns of the event loop the waits take, without turning it.
class CheckWaits : public testing::Test {
protected:
    // The hook is global and the replacement captures this test object, so TearDown must put the
    // old one back before the object goes.
    void SetUp() override {
        kept = SharedChecks::turnEventLoop;
        SharedChecks::turnEventLoop = [this](double seconds) {
            ++turns;
            slices.push_back(seconds);
            // Called after the slice is noted, because a callback may read slices.back() to learn
            // how long this turn was meant to last.
            if (onTurn) onTurn();
        };
    }
    void TearDown() override { SharedChecks::turnEventLoop = kept; }

    // spinUntil takes the driver only to match the scripts' calls.
    CheckDriver& driver() { return qtDriver; }
    QtCheckDriver qtDriver;

    std::function<void(double)> kept;
    int turns = 0;
    std::vector<double> slices;
    std::function<void()> onTurn;
};

TEST_F(CheckWaits, SpinUntilAsksFirstAndStopsAtItsLimit) {
    int asked = 0;
    SharedChecks::spinUntil(driver(), 5, [&] { return ++asked > 0; });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(turns, 0);

    asked = 0;
    // A limit of 0 still asks the condition once: what already holds is seen even when there is no
    // time to wait.
    SharedChecks::spinUntil(driver(), 0, [&] { return ++asked < 0; });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(turns, 0);

    // The condition comes true after three slices of 0.02 s.
    asked = 0;
    SharedChecks::spinUntil(driver(), 60, [&] { return ++asked > 3; });
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(slices, std::vector<double>(3, 0.02));

    // A limit measured by the clock: slices that take 30 ms each end a 0.1 s
    // wait before the five slices it would count. A busy machine only makes
    // the slices longer, so it can only end the wait sooner.
    turns = 0;
    onTurn = [] { QThread::msleep(30); };
    // At 30 ms a turn the clock stands at 120 ms after the fourth, past the limit of 100, while
    // counting slices of 0.02 s would take a fifth.
    SharedChecks::spinUntil(driver(), 0.1, [] { return false; });
    EXPECT_GE(turns, 1);
    EXPECT_LE(turns, 4);
}

TEST_F(CheckWaits, RetouchWaitCountsItsSlicesNotTheClock) {
    SharedChecks::wait(5, [] { return false; });
    // The replaced turn takes hardly any time, so a wait bounded by the clock would turn far more
    // often than this. The count is one more than 5 / 0.05 = 100.
    EXPECT_EQ(turns, 101);
    EXPECT_EQ(slices.front(), 0.05);

    turns = 0;
    int asked = 0;
    SharedChecks::wait(5, [&] { return ++asked > 2; });
    // The condition is asked before each turn: false, turn, false, turn, true.
    EXPECT_EQ(turns, 2);

    turns = 0;
    SharedChecks::wait(0, [] { return false; });
    EXPECT_EQ(turns, 0);
}

// Every wait of the checks against a condition that never comes: each gives
// up at its limit and says so. The clock is a fake one that each turn of the
// loop moves on by its slice, so even the longest limit takes no real time.
TEST_F(CheckWaits, EveryWaitEndsAtItsLimitAndReturnsFalseWhenTheConditionNeverComes) {
    using Clock = std::chrono::steady_clock;
    // The clock is shared by the whole program and the replacement refers to a local, so it is put
    // back at the end. The loops below use EXPECT, which does not leave the test, so that line is
    // reached after a failed comparison too.
    const auto keptClock = clocks().waits;
    Clock::time_point now{};
    clocks().waits = [&now] { return now; };
    // The fake clock moves only here, so each wait must turn the loop through the shared hook for
    // its time to pass.
    onTurn = [&] { now += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(slices.back())); };
    const auto never = [] { return false; };
    struct Wait {
        const char* name;
        std::function<bool(double)> call;
    };
    const Wait waits[] = {
        {"SelfTest::wait", [&](double s) { return SelfTest::wait(s, never); }},
        {"SelfTest::wait without a condition", [&](double s) { return SelfTest::wait(s, nullptr); }},
        {"SharedChecks::waitUntil", [&](double s) { return SharedChecks::waitUntil(s, never); }},
        {"SharedChecks::spinUntil", [&](double s) { return SharedChecks::spinUntil(driver(), s, never); }},
        {"the retouch wait", [&](double s) { return SharedChecks::wait(s, never); }},
        {"the driver's spinUntil", [&](double s) {
             // This spinUntil is judged through its condition and not by a result: held starts
             // true and goes false once the condition is asked, so a wait that never asked would
             // fail the check.
             bool held = true;
             driver().spinUntil(s, [&held] { return held = false; });
             return held;
         }},
    };
    // Limit given, and the time the wait may take: up to one slice more.
    const std::pair<double, double> limits[] = {{0.1, 0.1},
                                                {20, 20},
                                                {0, 0},
                                                {-1, 0},
                                                {std::nan(""), 0},
                                                {1e300, SharedChecks::longestWait},
                                                {HUGE_VAL, SharedChecks::longestWait}};
    // Negative limits and NaN must end without taking time, and huge or infinite ones are cut to
    // longestWait.
    for (const Wait& wait : waits) {
        for (const auto& [limit, expected] : limits) {
            // Each case starts from a clock at zero, so the reading afterwards is the time that
            // this wait alone took.
            now = {};
            slices.clear();
            EXPECT_FALSE(wait.call(limit)) << wait.name << " " << limit;
            const double took = std::chrono::duration<double>(now.time_since_epoch()).count();
            EXPECT_GE(took, expected - 1e-6) << wait.name << " " << limit;
            // The 0.05 allows for one whole slice begun just before the limit, and the 1e-6 for
            // rounding when slices are turned into clock ticks.
            EXPECT_LE(took, expected + 0.05 + 1e-6) << wait.name << " " << limit;
        }
    }
    clocks().waits = keptClock;
}

TEST(CheckWaitsOnTheLoop, SpinUntilLetsQueuedWorkRun) {
    bool done = false;
    // This test stands outside the fixture, so the real event loop turns. The timer can fire only
    // if the wait lets it, and the limit of 10 s is far above the 50 ms needed.
    QTimer::singleShot(50, [&done] { done = true; });
    QtCheckDriver driver;
    SharedChecks::spinUntil(driver, 10, [&done] { return done; });
    EXPECT_TRUE(done);
}

TEST(CheckLookups, SquareFindsTheLayerInsideACollapsedGroup) {
    auto doc = SharedChecks::layered(400, 300);
    const int64_t id = doc->active->id;
    EXPECT_EQ(SharedChecks::square(*doc, id), doc->active);

    auto group = std::make_shared<GroupLayer>();
    group->id = doc->newId();
    group->name = "Group 1";
    group->expanded = false;
    // The square leaves the top level and lives only inside the group, so a search of the top
    // level alone would no longer find it. The collapsed state must not hide it either.
    group->children = {doc->layers[1]};
    doc->layers = {doc->layers[0], group};
    EXPECT_EQ(SharedChecks::square(*doc, id), group->children[0]);
    EXPECT_EQ(SharedChecks::square(*doc, group->id), group);
    // An id beyond nextId has not been given to a layer of this document yet, so the search must
    // come back empty.
    EXPECT_EQ(SharedChecks::square(*doc, doc->nextId + 5), nullptr);
}

TEST(CheckLookups, DrawnCountsThePaintedPixelsOfARow) {
    Bitmap32 sheet(10, 3);
    // Painted means an alpha above zero: the faintest black counts, while white with alpha 0 at
    // column 7 does not, which makes two for this row. A result of -1 keeps a row that does not
    // exist apart from an empty one.
    sheet(2, 1) = 0x01000000u;
    sheet(5, 1) = 0xFF000000u;
    sheet(7, 1) = 0x00FFFFFFu;
    EXPECT_EQ(SharedChecks::drawn(nullptr, 0), -1);
    EXPECT_EQ(SharedChecks::drawn(&sheet, -1), -1);
    EXPECT_EQ(SharedChecks::drawn(&sheet, 3), -1);
    EXPECT_EQ(SharedChecks::drawn(&sheet, 0), 0);
    EXPECT_EQ(SharedChecks::drawn(&sheet, 1), 2);
}

TEST(CheckLookups, GridSheetHoldsOnlyTheGuidesAndGrid) {
    auto picture = SharedChecks::layered(400, 300);
    // The raw pointer stays good because picture shares ownership of the document until the test
    // ends.
    Document* doc = picture.get();
    PictureDocument* d = AppTests::openInWindow(std::make_unique<PictureDocument>(picture));
    CanvasView* canvas = d->pictureController()->canvas;
    ASSERT_NE(canvas, nullptr);
    // The sheet takes its size from the canvas, so the layout must have given the canvas one
    // before anything is measured.
    ASSERT_TRUE(AppTests::waitUntil([&] { return canvas->width() > 0 && canvas->height() > 0; }));
    AppTests::settle();
    // The grid is off unless a test left it on; the sheet must start empty.
    const bool gridWasOn = ViewSwitches::grid.on();
    if (gridWasOn) ViewSwitches::grid.flip();
    // The switches are shared by all windows, so both states are remembered and restored at the
    // end.
    const bool guidesWereOn = ViewSwitches::guides.on();
    if (!guidesWereOn) ViewSwitches::guides.flip();

    auto empty = SharedChecks::gridSheet(*canvas);
    ASSERT_NE(empty, nullptr);
    const double scale = canvas->window()->windowHandle()->devicePixelRatio();
    // The sheet is in device pixels, with a part of a pixel dropped: a canvas 801 wide at a scale
    // of 1.25 gives 1001.
    EXPECT_EQ(empty->w, int64_t(std::floor(canvas->width() * scale)));
    EXPECT_EQ(empty->h, int64_t(std::floor(canvas->height() * scale)));
    int64_t painted = 0;
    for (int64_t y = 0; y < empty->h; ++y) painted += SharedChecks::drawn(empty.get(), y);
    EXPECT_EQ(painted, 0);

    doc->guides = {Guide{false, 150}};
    auto guided = SharedChecks::gridSheet(*canvas);
    ASSERT_NE(guided, nullptr);
    int64_t fullRows = 0, otherPainted = 0;
    for (int64_t y = 0; y < guided->h; ++y) {
        const int64_t n = SharedChecks::drawn(guided.get(), y);
        // A horizontal guide crosses the whole sheet, so its rows are painted from edge to edge.
        // Anything painted in another row is counted apart and must come to nothing.
        if (n == guided->w) ++fullRows;
        else otherPainted += n;
    }
    EXPECT_GE(fullRows, 1);
    // One line may cover two device rows, depending on the scale and on where it falls.
    EXPECT_LE(fullRows, 2);
    EXPECT_EQ(otherPainted, 0);

    doc->guides.clear();
    ViewSwitches::grid.flip();
    auto grid = SharedChecks::gridSheet(*canvas);
    // Switched off again as soon as the sheet is taken, so the grid is on for this one drawing
    // only.
    ViewSwitches::grid.flip();
    ASSERT_NE(grid, nullptr);
    // Rows crossing only the vertical lines against the rows of a horizontal line.
    int64_t fewest = grid->w, most = 0;
    for (int64_t y = 0; y < grid->h; ++y)
        if (const int64_t n = SharedChecks::drawn(grid.get(), y); n > 0) {
            fewest = std::min(fewest, n);
            most = std::max(most, n);
        }
    EXPECT_GT(most, 0);
    // A row between horizontal lines holds just the few pixels where vertical lines cross it,
    // while a row on a horizontal line is painted along its length. The factor of 4 shows that
    // both kinds of line are there.
    EXPECT_GT(most, 4 * fewest);

    if (gridWasOn) ViewSwitches::grid.flip();
    if (!guidesWereOn) ViewSwitches::guides.flip();
    AppTests::closeAllPictures();
}

} // namespace
} // namespace vintor
