/*
 * Checks the perspective crop, which maps four corners of a document onto a new upright canvas,
 * and the size suggested for such a crop. The fixture holds a 64 x 64 document with one raster
 * layer of known random pixels. Most crops there keep a scale of 1, so output pixels can be
 * matched exactly with source pixels at shifted or turned positions. Further tests follow what
 * happens to guides, selection, frames, masks and other layer kinds, and a last one covers strong
 * reduction.
 */
#include "VintorEngine/Edit/Merge.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"

#include "TestPictures.hpp"

#include <gtest/gtest.h>

namespace vintor {
namespace {

using Quad = std::vector<DocOps::CropPoint>;

// Each side of the result is the mean length of two opposite edges, rounded, and never less than
// 1. In the last row the heights 1 and 1.414 average 1.207, which gives 1; four equal corners have
// no length at all and still give 1 x 1.
TEST(PerspectiveSize, Table) {
    struct Case {
        Quad corners;
        int64_t w, h;
    };
    const Case cases[] = {
        {{{10, 20}, {210, 20}, {210, 120}, {10, 120}}, 200, 100},
        {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 1, 1},
        // Top 2, bottom 3: 2.5 rounds away from zero; sides 1 and sqrt 2 give 1.
        {{{0, 0}, {2, 0}, {3, 1}, {0, 1}}, 3, 1},
    };
    for (const auto& c : cases) {
        auto [w, h] = DocOps::perspectiveSize(c.corners);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

// A new fixture is built for each test, so a crop in one cannot affect another. The picture is
// kept beside the layer as the reference for pixels after the crop.
class CropTest : public ::testing::Test {
protected:
    Document doc{64, 64};
    std::shared_ptr<RasterLayer> base;
    Bitmap32 picture = vintor::testpictures::randomPicture(64, 64, 7);

    void SetUp() override {
        base = std::make_shared<RasterLayer>();
        base->pixels->writeRect(0, 0, picture);
        doc.add(base);
    }
    // What the cubic sampler gives at a pixel centre: the pixel, or 0 where it is transparent.
    uint32_t at(int64_t x, int64_t y) const {
        uint32_t p = picture(x, y);
        return Px::a(p) == 0 ? 0u : p;
    }
};

TEST_F(CropTest, RefusalsChangeNothing) {
    const Quad square{{8, 8}, {40, 8}, {40, 40}, {8, 40}};
    struct Case {
        Quad corners;
        int64_t w, h;
    };
    // In order: too few corners, too many, no width, no height, then two quads that have four
    // corners but no usable mapping.
    const Case cases[] = {
        {{{8, 8}, {40, 8}, {40, 40}}, 32, 32},
        {{{8, 8}, {40, 8}, {40, 40}, {8, 40}, {0, 0}}, 32, 32},
        {square, 0, 32},
        {square, 32, 0},
        // No mapping: three corners on one line.
        {{{0, 0}, {10, 0}, {20, 0}, {0, 10}}, 32, 32},
        // A bow tie: the corners straddle the line sent to infinity.
        {{{8, 8}, {40, 40}, {40, 8}, {8, 40}}, 32, 32},
    };
    doc.guides = {{true, 10}};
    // The plane itself is compared, not its contents, since a crop that goes through puts a new
    // plane in the layer.
    auto pixels = base->pixels;
    for (const auto& c : cases) {
        EXPECT_FALSE(DocOps::perspectiveCrop(doc, c.corners, c.w, c.h));
        EXPECT_EQ(doc.width(), 64);
        EXPECT_EQ(base->pixels, pixels);
        EXPECT_EQ(doc.guides.size(), 1u);
    }
}

TEST_F(CropTest, AxisAlignedQuadIsPlainCrop) {
    auto old = base->pixels;
    ASSERT_TRUE(DocOps::perspectiveCrop(doc, {{8, 8}, {40, 8}, {40, 40}, {8, 40}}, 32, 24 + 8));
    EXPECT_EQ(doc.width(), 32);
    EXPECT_EQ(doc.height(), 32);
    ASSERT_NE(base->pixels, old); // a new plane; the old one stays for undo
    EXPECT_EQ(old->get(0, 0), picture(0, 0));
    // The quad is as large as the output, so each output centre falls on a source centre and the
    // values must match exactly, without interpolation.
    for (int64_t y = 0; y < 32; ++y)
        for (int64_t x = 0; x < 32; ++x) ASSERT_EQ(base->pixels->get(x, y), at(x + 8, y + 8)) << x << "," << y;
    EXPECT_EQ(base->pixels->get(32, 0), 0u);
}

TEST_F(CropTest, FirstCornerBecomesTopLeft) {
    // Starting at the top right: the source's right edge becomes the top edge.
    ASSERT_TRUE(DocOps::perspectiveCrop(doc, {{40, 8}, {40, 40}, {8, 40}, {8, 8}}, 32, 32));
    // Moving right in the output moves down the source, and moving down moves left. Output (0, 0)
    // reads (39, 8), (31, 0) reads (39, 39) and (0, 31) reads (8, 8).
    for (int64_t y = 0; y < 32; ++y)
        for (int64_t x = 0; x < 32; ++x) ASSERT_EQ(base->pixels->get(x, y), at(39 - y, 8 + x)) << x << "," << y;
}

TEST_F(CropTest, DocumentStateFollows) {
    // Positions 5 and 31 lie within the new 32 pixel canvas, 40 and -1 outside it. The guides that
    // remain keep their numbers: 5 stays 5 and is not shifted by the crop's offset of 8.
    doc.guides = {{true, 5}, {false, 40}, {true, 31}, {false, -1}};
    doc.selection = Select::rect(64, 64, {0, 0, 10, 10});
    base->frame = std::make_shared<FrameSpec>();
    auto text = std::make_shared<TextLayer>();
    text->pixels->fill({10, 10, 4, 4}, 0xFF00FF00u);
    doc.add(text);
    auto smart = std::make_shared<SmartObjectLayer>();
    smart->corners = {16, 16, 24, 16, 24, 24, 16, 24};
    smart->pixels->fill({16, 16, 8, 8}, 0xFF0000FFu);
    doc.add(smart);

    ASSERT_TRUE(DocOps::perspectiveCrop(doc, {{8, 8}, {40, 8}, {40, 40}, {8, 40}}, 32, 32));
    ASSERT_EQ(doc.guides.size(), 2u);
    EXPECT_EQ(doc.guides[0], (Guide{true, 5}));
    EXPECT_EQ(doc.guides[1], (Guide{true, 31}));
    EXPECT_EQ(doc.selection, nullptr);
    EXPECT_EQ(base->frame, nullptr);

    ASSERT_EQ(doc.layers.size(), 3u);
    const Layer& turned = *doc.layers[1];
    // typeid compares the exact class, so a layer that merely derives from RasterLayer would fail.
    // The id must carry over although the object is a new one.
    EXPECT_EQ(typeid(turned), typeid(RasterLayer));
    EXPECT_EQ(doc.layers[1]->id, text->id);
    auto raster = std::static_pointer_cast<RasterLayer>(doc.layers[1]);
    // The text pixels at 10 move by the crop's offset of 8 to 2 and keep their size of 4 x 4.
    EXPECT_EQ(raster->pixels->bounds(), RectI(2, 2, 4, 4));

    // This layer stays the same object, because its corners can be mapped: 16 becomes 8 and 24
    // becomes 16.
    ASSERT_EQ(doc.layers[2], smart);
    const Corners moved{8, 8, 16, 8, 16, 16, 8, 16};
    for (size_t i = 0; i < moved.size(); ++i) EXPECT_NEAR(smart->corners[i], moved[i], 1e-9);
    // No source picture to draw from: the pixels travel with the rest of the picture.
    EXPECT_EQ(smart->pixels->get(10, 10), 0xFF0000FFu);
}

TEST_F(CropTest, SmartObjectBehindBecomesRaster) {
    auto smart = std::make_shared<SmartObjectLayer>();
    // The quad narrows from 64 to 16 over 32 rows, 1.5 pixels a row, so its sides meet at 64 / 1.5
    // = 42.67. The lower corners at y = 100 are past that line and have no place in the result, so
    // the layer cannot stay a smart object.
    smart->corners = {16, 16, 48, 16, 48, 100, 16, 100};
    smart->pixels->fill({16, 16, 8, 8}, 0xFF0000FFu);
    doc.add(smart);
    const int64_t id = smart->id;
    // Narrowing towards the bottom: points below y = 42.67 lie behind.
    ASSERT_TRUE(DocOps::perspectiveCrop(doc, {{0, 0}, {64, 0}, {40, 32}, {24, 32}}, 32, 32));
    ASSERT_EQ(doc.layers.size(), 2u);
    const Layer& turned = *doc.layers[1];
    EXPECT_EQ(typeid(turned), typeid(RasterLayer));
    EXPECT_EQ(doc.layers[1]->id, id);
}

TEST_F(CropTest, WhiteMaskOutsideReadAreaHides) {
    base->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // The quad starts 20 pixels outside the document at scale 1. Output (0, 0) comes from (-20,
    // -20), where there is no picture, and (50, 50) from (30, 30), which is inside. The white
    // background stays, so the hidden part has to be written into the mask explicitly.
    ASSERT_TRUE(DocOps::perspectiveCrop(doc, {{-20, -20}, {40, -20}, {40, 40}, {-20, 40}}, 60, 60));
    EXPECT_EQ(base->mask->background(), 0xFFFFFFFFu);
    EXPECT_EQ(base->mask->get(0, 0), 0u);
    EXPECT_EQ(base->mask->get(50, 50), 0xFFFFFFFFu);
}

TEST(PerspectiveCrop, StrongReductionAveragesFirst) {
    // One-pixel stripes: sampled without halving first they would stay black or white.
    Document doc(4000, 4000);
    auto layer = std::make_shared<RasterLayer>();
    Bitmap32 stripes(4000, 4000);
    // Black and white alternate along both axes, so any even block holds equal amounts of each.
    for (int64_t y = 0; y < 4000; ++y)
        for (int64_t x = 0; x < 4000; ++x) stripes(x, y) = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    layer->pixels->writeRect(0, 0, stripes);
    doc.add(layer);
    ASSERT_TRUE(DocOps::perspectiveCrop(doc, {{0, 0}, {4000, 0}, {4000, 4000}, {0, 4000}}, 100, 100));
    for (int64_t y = 10; y < 90; y += 13)
        for (int64_t x = 10; x < 90; x += 11) {
            uint32_t p = layer->pixels->get(x, y);
            EXPECT_EQ(Px::a(p), 255);
            // Each output pixel covers 40 x 40 source pixels, whose mean is 127.5. The average is
            // taken over the stored values; averaging in linear light would give a much brighter
            // grey.
            EXPECT_NEAR(Px::r(p), 128, 2);
        }
}

} // namespace
} // namespace vintor
