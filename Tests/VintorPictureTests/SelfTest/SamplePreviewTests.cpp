// A sample against its stored preview: the mean-difference rule, the pixels
// a style draws, and reading the preview and description of damaged files
// within small limits.

#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Effects.hpp"
#include "VintorPicture/Shared/SelfTestShared/SamplePreview.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

namespace vintor {
namespace {

namespace fs = std::filesystem;

// Holds SamplePreview to numbers worked out by hand. One-row bitmaps feed the comparison and short
// JSON texts feed the style test, while the document from overlaidSquare serves the marking,
// compositing and reading tests. Reading goes through a fixture that saves or forges native files
// in a temporary folder and hands their paths to SamplePreview::read. The literals for marked
// areas follow from the square's place and the renderer's border, so a change to either means
// working them out again.
Bitmap32 row(const std::vector<uint32_t>& pixels) { return Bitmap32(int64_t(pixels.size()), 1, pixels); }

TEST(SamplePreviewCompare, AveragesTheLargestChannelDifferenceOfEveryUnmarkedPixel) {
    // Differences by pixel: 1 (blue), 0, 3 (alpha), 255 (red).
    const Bitmap32 picture = row({0xFF000000, 0xFF102030, 0x80FFFFFF, 0xFF00FF00});
    const Bitmap32 preview = row({0xFF000001, 0xFF102030, 0x83FFFFFF, 0xFFFFFF00});
    struct Case {
        const char* what;
        // One entry per pixel: a nonzero one leaves that pixel out of the comparison, and an empty
        // list leaves none out.
        std::vector<uint8_t> marked;
        int64_t compared;
        double sum;
        int largest;
        bool matches;
    };
    // A match needs a mean below 1 and at least one pixel compared. With nothing marked the sum is
    // 1 + 0 + 3 + 255 = 259 over 4 pixels, far above that. With everything marked the sum is 0,
    // yet the result is still no match, because nothing was compared.
    const Case cases[] = {
        {"nothing marked", {}, 4, 259, 255, false},
        {"the red pixel marked: a mean of 4/3", {0, 0, 0, 1}, 3, 4, 3, false},
        {"the alpha and red pixels marked: a mean of 1/2", {0, 0, 1, 1}, 2, 1, 1, true},
        {"only the alpha pixel left: a mean of 3", {1, 1, 0, 1}, 1, 3, 3, false},
        {"only the equal pixel left", {1, 0, 1, 1}, 1, 0, 0, true},
        {"everything marked", {1, 1, 1, 1}, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const SamplePreview::Difference d = SamplePreview::compare(picture, preview, c.marked);
        EXPECT_TRUE(d.sameSize) << c.what;
        EXPECT_EQ(d.compared, c.compared) << c.what;
        // Exact equality is fine for this double, since sums of small whole numbers are held
        // without rounding.
        EXPECT_EQ(d.sum, c.sum) << c.what;
        EXPECT_EQ(d.largest, c.largest) << c.what;
        EXPECT_EQ(d.matches(), c.matches) << c.what;
    }
}

TEST(SamplePreviewCompare, AMeanOfExactlyOneFailsAndSizesMustAgree) {
    // The two pixels differ by 1 in opposite directions, so the sum is 2 over 2 pixels. Signed
    // differences would cancel to 0 and pass.
    const SamplePreview::Difference one =
        SamplePreview::compare(row({0xFF000001, 0xFF000000}), row({0xFF000000, 0xFF000001}), {});
    EXPECT_EQ(one.sum / double(one.compared), 1.0);
    EXPECT_FALSE(one.matches());

    // Pictures of unequal size are not compared pixel by pixel: the largest difference stays 0, so
    // matches() has to look at sameSize as well.
    const SamplePreview::Difference sizes = SamplePreview::compare(row({0xFF000000}), row({0xFF000000, 0}), {});
    EXPECT_FALSE(sizes.sameSize);
    EXPECT_EQ(sizes.largest, 0);
    EXPECT_FALSE(sizes.matches());
}

TEST(SamplePreviewStyle, OnlyADropShadowWithoutKnockOutCountsAsTheOldWay) {
    EXPECT_TRUE(SamplePreview::styledTheOldWay(R"({"fx":{"DropShadow":{"On":true}}})"));
    EXPECT_FALSE(SamplePreview::styledTheOldWay(R"({"fx":{"DropShadow":{"On":true,"KnockOut":true}}})"));
    EXPECT_FALSE(SamplePreview::styledTheOldWay(R"({"fx":{"InnerShadow":{"On":true}}})"));
    // The effect's name inside a layer's name must not count, so searching the description for the
    // bare word would not do.
    EXPECT_FALSE(SamplePreview::styledTheOldWay(R"({"name":"DropShadow layer"})"));
    EXPECT_FALSE(SamplePreview::styledTheOldWay(""));
}

// A 100 x 50 picture whose one styled layer holds a 10 x 10 square at (40, 20)
// with a colour overlay, which fills the square and the renderer's working
// border of 3 pixels round it: (37, 17) to (52, 32).
std::shared_ptr<Document> overlaidSquare(bool on) {
    auto d = std::make_shared<Document>(100, 50, 72.0);
    auto plain = std::make_shared<RasterLayer>();
    plain->id = d->newId();
    plain->pixels->fill(RectI(0, 0, 100, 50), 0xFFFFFFFF);
    auto square = std::make_shared<RasterLayer>();
    square->id = d->newId();
    square->pixels->fill(RectI(40, 20, 10, 10), 0xFF0000FF);
    square->effects = std::make_shared<LayerEffects>();
    square->effects->colorOverlay = std::make_shared<OverlayFx>();
    // The switch belongs to the layer's effects as a whole; the overlay stays attached even when
    // it is off.
    square->effects->enabled = on;
    square->effects->touch();
    // The order matters to the tests, which reach the plain layer as layers[0] and the styled
    // square as layers[1].
    d->layers = {plain, square};
    return d;
}

// The sum equals the number of marked pixels because a mark is 1 and anything else 0.
int64_t count(const std::vector<uint8_t>& marked) { return std::accumulate(marked.begin(), marked.end(), int64_t(0)); }

TEST(SamplePreviewStyle, MarksEveryStyledPixelWithAOnePixelMarginAtThePreviewsScale) {
    const auto d = overlaidSquare(true);
    const FxResultPtr fx = Fx::of(*as<RasterLayer>(d->layers[1]));
    // Pins down what the numbers below rest on: one piece drawn over the layer, none under it, and
    // 10 + 3 + 3 = 16 pixels each way. If the renderer's border changes, the test stops here and
    // not at a puzzling count.
    ASSERT_TRUE(fx && fx->under.empty() && fx->over.size() == 1);
    ASSERT_EQ(fx->over[0]->tiles->bounds(), RectI(37, 17, 16, 16));
    // Full size: that area grown by one pixel on every side, 36-53 by 16-33.
    const auto full = SamplePreview::styledPixels(*d, 100, 50);
    // The marks lie row by row, one per pixel, so the pixel (x, y) is at y * width + x.
    ASSERT_EQ(full.size(), 5000u);
    EXPECT_EQ(count(full), 18 * 18);
    // The first and last marked corners, (36, 16) and (53, 33), then one pixel above the first and
    // one to the right of the last.
    EXPECT_EQ(full[size_t(16 * 100 + 36)], 1);
    EXPECT_EQ(full[size_t(33 * 100 + 53)], 1);
    EXPECT_EQ(full[size_t(15 * 100 + 36)], 0);
    EXPECT_EQ(full[size_t(33 * 100 + 54)], 0);
    // Half size: x 37-52 and y 17-32 fall on 18-26 and 8-16, grown to 17-27 and 7-17.
    const auto half = SamplePreview::styledPixels(*d, 50, 25);
    // 18 to 26 is 9 pixels, and the margin on both sides makes 11. The margin is added after
    // scaling, so it is a whole pixel of the preview.
    EXPECT_EQ(count(half), 11 * 11);
    EXPECT_EQ(half[size_t(7 * 50 + 17)], 1);
    EXPECT_EQ(half[size_t(17 * 50 + 27)], 1);
    EXPECT_EQ(half[size_t(6 * 50 + 17)], 0);
    // A corner square's marks stop at the picture's edges.
    auto corner = overlaidSquare(true);
    // The old square has to go first, or its marks would be counted too. The new one covers 0-1,
    // the border takes it to 4 and the margin to 5, which leaves 6 pixels each way inside the
    // picture.
    as<RasterLayer>(corner->layers[1])->pixels->clear();
    as<RasterLayer>(corner->layers[1])->pixels->fill(RectI(0, 0, 2, 2), 0xFF0000FF);
    EXPECT_EQ(count(SamplePreview::styledPixels(*corner, 100, 50)), 6 * 6);
    // A style switched off draws nothing.
    EXPECT_EQ(count(SamplePreview::styledPixels(*overlaidSquare(false), 100, 50)), 0);
}

TEST(SamplePreviewComposite, ComparesBandByBandDownToTheLastShortBand) {
    const auto a = overlaidSquare(true), b = overlaidSquare(true);
    EXPECT_TRUE(SamplePreview::sameComposite(*a, *b, 3));
    // The bottom row lies in a band of 2 rows when bands are 3 rows high.
    as<RasterLayer>(b->layers[0])->pixels->set(99, 49, 0xFFFFFFFE);
    // The altered pixel is one step off in blue, so the comparison allows no tolerance. With 50
    // rows, bands of 7 leave a last band of a single row, and a band of 256 is higher than the
    // whole picture.
    for (int64_t band : {1, 3, 7, 256}) EXPECT_FALSE(SamplePreview::sameComposite(*a, *b, band)) << band;
    const Document larger(100, 51, 72.0), smaller(100, 50, 72.0);
    EXPECT_FALSE(SamplePreview::sameComposite(larger, smaller));
    EXPECT_TRUE(SamplePreview::sameComposite(smaller, Document(100, 50, 72.0)));
}

// GoogleTest builds a new fixture for each test, so no test sees another's files, and
// QTemporaryDir deletes the folder when the fixture goes.
class SamplePreviewRead : public ::testing::Test {
protected:
    fs::path file(const std::string& name) const { return fs::path(folder.path().toStdString()) / name; }

    // A native file of the square picture whose entry name holds other bytes.
    fs::path withEntry(const std::string& file, const std::string& name, std::vector<uint8_t> bytes,
                       bool deflate) const {
        // Starts from the entries of a sound file, so that the replaced entry is the one thing
        // wrong with it.
        std::vector<ZipSource> sources = VintorFile::sources(*overlaidSquare(true));
        // The bytes are moved into the matching entry, so the name should occur once. If no entry
        // has that name, the file is written unchanged.
        for (ZipSource& source : sources)
            if (source.name == name) source = ZipSource(name, deflate, std::move(bytes));
        // The parameter hides the method of the same name, hence this->.
        const fs::path path = this->file(file);
        ZipWriter::write(sources, path);
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(SamplePreviewRead, ReadsThePreviewAndDescriptionAsSaved) {
    const auto d = overlaidSquare(true);
    const fs::path path = file("square.vcpic");
    VintorFile::save(*d, path);
    const SamplePreview::Stored stored = SamplePreview::read(path);
    ASSERT_TRUE(stored.preview) << stored.error;
    // The preview is rendered afresh from the document, and the stored one must equal it pixel for
    // pixel, with no allowance for the mean.
    const auto expected = SamplePreview::expected(*d);
    EXPECT_EQ(stored.preview->pixels(), expected->pixels());
    EXPECT_NE(stored.description.find("\"ColorOverlay\""), std::string::npos);
    EXPECT_EQ(SamplePreview::compare(*expected, *stored.preview, {}).largest, 0);
}

TEST_F(SamplePreviewRead, RefusesDamagedFilesWithTheirReasonWithinSmallLimits) {
    const fs::path notZip = file("not a zip.vcpic");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // file is read.
    std::ofstream(notZip) << "a picture this is not";
    const fs::path cut = file("cut.vcpic");
    VintorFile::save(*overlaidSquare(true), cut);
    // A zip keeps its directory at the end, so half a file has lost it.
    fs::resize_file(cut, fs::file_size(cut) / 2);
    // 65 MiB of zeros pack into a few dozen kilobytes: a small file must not
    // make the reader set aside what its directory claims.
    const fs::path bomb = withEntry("bomb.vcpic", "preview.png", std::vector<uint8_t>((size_t(65) << 20), 0), true);
    // Begins like a PNG signature and then breaks off, so the entry is found and is small, but
    // cannot be decoded.
    const fs::path garbage = withEntry("garbage.vcpic", "preview.png", {0x89, 'P', 'N', 'G', 1, 2, 3}, false);
    const fs::path noPreview = file("no preview.vcpic");
    {
        std::vector<ZipSource> sources = VintorFile::sources(*overlaidSquare(true));
        std::erase_if(sources, [](const ZipSource& s) { return s.name == "preview.png"; });
        ZipWriter::write(sources, noPreview);
    }
    for (const fs::path& path : {notZip, cut, bomb, garbage, noPreview}) {
        const SamplePreview::Stored stored = SamplePreview::read(path);
        EXPECT_FALSE(stored.preview) << path;
        EXPECT_FALSE(stored.error.empty()) << path;
    }
    // Zeros are no PNG either, so the exact wording matters: it shows that the size was what
    // refused the file, not a failed decoding.
    EXPECT_EQ(SamplePreview::read(bomb).error, "preview.png is too big.");
    EXPECT_EQ(SamplePreview::read(noPreview).error, "it has no preview.png.");
}

} // namespace
} // namespace vintor
