/*
 * Builds small layer records in memory and checks the masks a PsdLoader makes of them: the merged
 * plane, the raw mask data, the failures, and the bytes charged on the way. Most tests fill a
 * MaskSetup with channels, mask info and vector blocks, call load(), then pass the record to
 * mask(), which gives a tile plane and an on flag, or hand path bytes straight to vector(). Canvas
 * size and channel bytes must be set before load(), which copies them into the loader; the record
 * is passed later and may still change. The remaining tests call combine(), flatten() and
 * strokeOn() directly, without a whole record.
 */
#include "PsdBlocks.hpp"
#include "PsdBytes.hpp"
#include "PsdFile.hpp"

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Pixels/Raster.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace vintor;
using psdtest::PsdBytes;

namespace {

using MaskBytes = std::vector<uint8_t>;

// A loader over the channel data of one record, with the bytes it charges counted.
struct MaskSetup {
    // Four bytes of padding come first, so that the first channel starts at offset 4 and a reader
    // that ignores the stored offset gets the wrong bytes.
    MaskBytes file{0, 0, 0, 0};
    PsdRec rec;
    int64_t canvasW = 20, canvasH = 20;
    // Sum of what the loader reports through its callback. It is not reset by load(), so a second
    // load adds to the first.
    int64_t charged = 0;
    std::unique_ptr<PsdLoader> loader;

    // Appends one stored channel and records where it lies. The offset is the file size before the
    // insertion, so the record must be pushed first; the other way round it would point past the
    // data.
    void channel(int64_t id, const MaskBytes& stored) {
        rec.ch.push_back({id, int64_t(file.size()), int64_t(stored.size())});
        file.insert(file.end(), stored.begin(), stored.end());
    }
    PsdLoader& load() {
        // The reader gets a copy of the bytes, so the same setup can be loaded again after a
        // change. A new load destroys the previous loader, which ends any reference to it. The
        // callback holds this, so the setup must stay where it is while its loader is in use.
        loader = std::make_unique<PsdLoader>(PsdReader(MaskBytes(file)), [this](int64_t n) { charged += n; });
        loader->w = canvasW;
        loader->h = canvasH;
        loader->mode = Psd::modeRGB;
        loader->depth = 8;
        return *loader;
    }
};

using MaskPath = psdtest::PathBlock;

// Reads one value of raw mask data at canvas coordinates. Values lie row by row from the corner of
// rect: with rect (3, 0, 1, 1) the point (3, 0) is index 0. Outside rect the default is returned
// before v is touched, which is why an empty rectangle may come with a null v.
int maskAt(const PsdMaskData& m, int64_t x, int64_t y) {
    if (!m.rect.contains(x, y)) return m.def;
    return m.v->p[(y - m.rect.y) * m.rect.w + (x - m.rect.x)];
}

// Mask tiles hold 32-bit pixels: the value is taken from the low byte, and the top byte must be
// 255, so a pixel that is not opaque is reported even when its value is right.
int tileAt(const Tiles& t, int64_t x, int64_t y) {
    uint32_t p = t.get(x, y);
    EXPECT_EQ(p >> 24, 255u);
    return int(p & 255);
}

// Gives the setup a vector mask showing the left half of the 20 x 20 canvas
// and checks the mask it loads, switched on, inside and outside that half.
void expectLeftHalfShown(MaskSetup& s, int inside, int outside) {
    // The box is given in fractions of the canvas, so 0.5 ends at x = 10; the probes at 4 and 15
    // stay clear of that edge. A failed ASSERT here leaves this helper but not the test that
    // called it.
    MaskPath path;
    path.box(1, 0, 0, 0.5, 1);
    s.rec.blocks["vmsk"] = path.b.b;
    auto [plane, on] = s.load().mask(s.rec);
    ASSERT_NE(plane, nullptr);
    EXPECT_TRUE(on);
    EXPECT_EQ(tileAt(*plane, 4, 10), inside);
    EXPECT_EQ(tileAt(*plane, 15, 10), outside);
}

// Runs body and gives the kind of PsdFail it throws. Exceptions of other types pass through and
// fail the test by themselves.
PsdFail::Case maskFailure(const std::function<void()>& body) {
    try {
        body();
    } catch (const PsdFail& f) {
        return f.kind;
    }
    ADD_FAILURE() << "no failure";
    // Reached when nothing was thrown and the failure is already recorded. No test here expects
    // tooBig, so the caller's comparison fails too.
    return PsdFail::Case::tooBig;
}

// Probes of the merge table: the user mask is 200 inside (0, 0, 10, 10) and 64
// outside, the real mask 100 inside (5, 5, 10, 10) and 255 outside, the vector
// mask shows the top half of the 20 x 20 canvas.
struct MaskProbe {
    // The value each mask alone has at (x, y). For example (12, 3) lies outside both squares but
    // in the top half, giving 64, 255 and 255.
    int x, y, user, real, vec;
};
// The points cover both squares, the user square alone, the real square alone and neither, with
// the vector mask shown in some and hidden in others.
constexpr MaskProbe maskProbes[] = {
    {2, 2, 200, 255, 255}, {7, 7, 200, 100, 255}, {12, 3, 64, 255, 255}, {12, 12, 64, 100, 0}, {18, 18, 64, 255, 0},
};

enum class MaskPart { none, on, off };
// Names the mask or the formula from which the expected value of each probe is worked out.
enum class MaskResult { none, user, least, product, vec };

// One combination of masks and what must come of it. The first four settings build the record;
// result, on and lost are the expected plane, its switch and whether the loader reports something
// left out.
struct MaskRow {
    const char* name;
    MaskPart user;
    bool real;
    MaskPart vec;
    bool rendered;
    MaskResult result;
    bool on;
    bool lost;
};

} // namespace

// Runs each combination of user, real and vector mask through mask() and compares the plane at the
// probes. A dropped mask must show in lost: with the user mask off and the vector mask on, the
// vector values are used and lost is set. Where the real mask takes part, the user mask's switch
// still decides on.
TEST(PsdMasks, MergeTableRowByRow) {
    const MaskRow rows[] = {
        {"user and real", MaskPart::on, true, MaskPart::none, false, MaskResult::least, true, false},
        {"user off and real, vector dropped", MaskPart::off, true, MaskPart::on, false, MaskResult::least, false, true},
        {"user alone", MaskPart::on, false, MaskPart::none, false, MaskResult::user, true, false},
        {"user off alone", MaskPart::off, false, MaskPart::none, false, MaskResult::user, false, false},
        {"user rendered from the vector", MaskPart::on, false, MaskPart::on, true, MaskResult::user, true, false},
        {"both on", MaskPart::on, false, MaskPart::on, false, MaskResult::product, true, false},
        {"both off", MaskPart::off, false, MaskPart::off, false, MaskResult::product, false, false},
        {"user off, vector on", MaskPart::off, false, MaskPart::on, false, MaskResult::vec, true, true},
        {"user on, vector off", MaskPart::on, false, MaskPart::off, false, MaskResult::user, true, true},
        {"nothing", MaskPart::none, false, MaskPart::none, false, MaskResult::none, true, false},
        {"real alone is not used", MaskPart::none, true, MaskPart::none, false, MaskResult::none, true, true},
        {"vector alone", MaskPart::none, false, MaskPart::on, false, MaskResult::vec, true, false},
        {"vector alone, off", MaskPart::none, true, MaskPart::off, false, MaskResult::vec, false, true},
    };
    for (const MaskRow& row : rows) {
        SCOPED_TRACE(row.name);
        MaskSetup s;
        s.rec.right = s.rec.bottom = 20;
        // The real mask is described in the same info as the user mask, so the info is needed when
        // either exists. With the real mask alone the user rectangle is present without a channel
        // -2, and no plane may come of it.
        if (row.user != MaskPart::none || row.real) {
            PsdMaskInfo info;
            info.rect = {0, 0, 10, 10};
            info.def = 64;
            // Bit 1 switches the user mask off; bit 3 says it was drawn from the vector mask, in
            // which case the two must not be multiplied together.
            info.flags = (row.user == MaskPart::off ? 2 : 0) | (row.rendered ? 8 : 0);
            info.hasReal = row.real;
            info.realRect = {5, 5, 10, 10};
            info.realDefault = 255;
            s.rec.mask = info;
        }
        if (row.user != MaskPart::none) s.channel(-2, psdtest::solidChannel(10, 10, 200));
        if (row.real) s.channel(-3, psdtest::solidChannel(10, 10, 100));
        // The path flag 4 switches the vector mask off, and the box down to 0.5 shows the rows
        // above y = 10.
        if (row.vec != MaskPart::none)
            s.rec.blocks["vmsk"] = MaskPath(row.vec == MaskPart::off ? 4 : 0).box(1, 0, 0, 1, 0.5).b.b;
        PsdLoader& loader = s.load();
        auto [plane, on] = loader.mask(s.rec);
        EXPECT_EQ(on, row.on);
        EXPECT_EQ(loader.lost, row.lost);
        // Without a plane there is nothing to probe, but on and lost were already checked above.
        if (row.result == MaskResult::none) {
            EXPECT_EQ(plane, nullptr);
            continue;
        }
        ASSERT_NE(plane, nullptr);
        for (const MaskProbe& p : maskProbes) {
            int want = 0;
            switch (row.result) {
            case MaskResult::user: want = p.user; break;
            case MaskResult::least: want = std::min(p.user, p.real); break;
            // Adding 127 before the division rounds to the nearest value: 200 with 255 gives
            // (51000 + 127) / 255 = 200, and 64 with 0 gives 0.
            case MaskResult::product: want = (p.user * p.vec + 127) / 255; break;
            case MaskResult::vec: want = p.vec; break;
            case MaskResult::none: break;
            }
            EXPECT_EQ(tileAt(*plane, p.x, p.y), want) << p.x << ", " << p.y;
        }
    }
}

// A density of 128 lets hidden parts show through: 0 becomes 255 - 128 = 127, while 255 stays. The
// default is thinned in the same way, as the probe at (5, 5) outside the rectangle shows.
TEST(PsdMasks, DensityLessensHiding) {
    MaskSetup s;
    PsdMaskInfo info;
    info.rect = {0, 0, 2, 1};
    info.def = 0;
    info.density = 128;
    s.rec.mask = info;
    s.channel(-2, psdtest::rawChannel({0, 255}));
    auto [plane, on] = s.load().mask(s.rec);
    ASSERT_NE(plane, nullptr);
    EXPECT_TRUE(on);
    EXPECT_EQ(tileAt(*plane, 0, 0), 127);
    EXPECT_EQ(tileAt(*plane, 1, 0), 255);
    EXPECT_EQ(tileAt(*plane, 5, 5), 127);
}

TEST(PsdMasks, TheVectorMasksOwnDensityLessensItsHiding) {
    // A vector mask showing the left half of the 20 x 20 canvas, alone or
    // beside a user mask of 255 (the product is the vector mask's values).
    struct Case {
        // Both densities are set in each case, so that a mix-up of the two shows in the outside
        // value.
        const char* name;
        bool user;
        int vectorDensity, userDensity;
        int inside, outside;
    };
    const Case cases[] = {
        {"full density", false, 255, 255, 255, 0},
        {"half density", false, 128, 255, 255, 127},
        {"no density", false, 0, 255, 255, 255},
        {"beside a user mask", true, 128, 255, 255, 127},
        // Each density thins its own mask: the user mask's does not touch the vector mask.
        {"beside a thinned user mask", true, 255, 128, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaskSetup s;
        PsdMaskInfo info;
        info.vectorDensity = c.vectorDensity;
        info.density = c.userDensity;
        if (c.user) {
            info.rect = {0, 0, 20, 20};
            s.channel(-2, psdtest::solidChannel(20, 20, 255));
        }
        // Set without a user mask as well, because the vector mask's density is kept in the same
        // info.
        s.rec.mask = info;
        expectLeftHalfShown(s, c.inside, c.outside);
        // Safe to use after the helper, which has called load() on this setup; a density alone
        // must not raise a warning.
        EXPECT_TRUE(s.loader->warn.empty());
    }
}

// The drawing and the path hide the same half, so the result must be thinned once, by the vector
// density: 191 leaves 255 - 191 = 64 outside. Taking the drawing in place of the path is no loss,
// so lost stays false.
TEST(PsdMasks, AUserMaskRenderedFromTheVectorMaskTakesTheVectorMasksDensity) {
    // A layer with only a vector mask is stored with that mask drawn as its
    // user mask (flags bit 3): here the left half of the 20 x 20 canvas shown.
    struct Case {
        const char* name;
        int vectorDensity, userDensity;
        int outside;
    };
    const Case cases[] = {
        {"75%", 191, 255, 64},
        {"50%", 128, 255, 127},
        {"25%", 64, 255, 191},
        {"0%", 0, 255, 255},
        {"100%", 255, 255, 0},
        // The user mask's density is the painted mask's, not the drawing's.
        {"a user density only", 255, 128, 0},
    };
    MaskBytes drawn;
    // Row by row, 255 for the ten columns on the left and 0 for the rest, the same half that the
    // path in the helper shows.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) drawn.push_back(x < 10 ? 255 : 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaskSetup s;
        PsdMaskInfo info;
        info.rect = {0, 0, 20, 20};
        info.def = 0;
        info.flags = 8 | 0x10;
        info.vectorDensity = c.vectorDensity;
        info.density = c.userDensity;
        s.rec.mask = info;
        s.channel(-2, psdtest::rawChannel(drawn));
        expectLeftHalfShown(s, 255, c.outside);
        EXPECT_FALSE(s.loader->lost);
    }
}

// Feathering is not applied but must be reported, for either kind of mask. The plane is still
// made, with one warning that names the layer, and lost is set.
TEST(PsdMasks, AFeatheredMaskIsNamed) {
    for (bool vector : {false, true}) {
        SCOPED_TRACE(vector ? "vector mask" : "user mask");
        MaskSetup s;
        s.rec.name = "Soft";
        PsdMaskInfo info;
        info.feathered = true;
        if (vector) {
            MaskPath path;
            path.box(1, 0, 0, 0.5, 1);
            s.rec.blocks["vmsk"] = path.b.b;
        } else {
            info.rect = {0, 0, 2, 2};
            s.channel(-2, psdtest::solidChannel(2, 2, 0));
        }
        // Given in both cases, since the feathered mark sits in the info even when the mask itself
        // is a path.
        s.rec.mask = info;
        PsdLoader& loader = s.load();
        auto [plane, on] = loader.mask(s.rec);
        EXPECT_NE(plane, nullptr);
        EXPECT_EQ(loader.warn,
                  std::vector<std::string>{"The mask of layer 'Soft' is feathered, which was left out: its edge is sharp here."});
        EXPECT_TRUE(loader.lost);
    }
}

TEST(PsdMasks, CompressedChannelReadAtItsOffset) {
    MaskSetup s;
    PsdMaskInfo info;
    info.rect = {3, 2, 4, 2};
    info.def = 255;
    s.rec.mask = info;
    // Another channel comes first, so the mask does not start where the first channel does;
    // reading at the wrong place would give 77 or garbage instead of 9.
    s.channel(0, psdtest::solidChannel(4, 2, 77));
    // PackBits: each row one run of four 9s.
    s.channel(-2, PsdBytes().u16(1).u16(2).u16(2).u8(0xFD).u8(9).u8(0xFD).u8(9).b);
    // The stored data is compression 1, then a byte count of 2 for each of the two rows, then the
    // runs. The byte 0xFD is -3 as a signed number, which repeats the next byte 1 + 3 = 4 times,
    // the width of the rectangle.
    auto [plane, on] = s.load().mask(s.rec);
    ASSERT_NE(plane, nullptr);
    EXPECT_TRUE(on);
    // The rectangle covers x 3 to 6 and y 2 to 3. The first two probes are its opposite corners,
    // the other two lie one step beyond it and get the default.
    EXPECT_EQ(tileAt(*plane, 3, 2), 9);
    EXPECT_EQ(tileAt(*plane, 6, 3), 9);
    EXPECT_EQ(tileAt(*plane, 7, 3), 255);
    EXPECT_EQ(tileAt(*plane, 3, 4), 255);
}

TEST(PsdMasks, ProductKeepsTheVectorInsideTheUserSquare) {
    MaskSetup s;
    PsdMaskInfo info;
    info.rect = {10, 10, 5, 5};
    info.def = 0;
    s.rec.mask = info;
    s.channel(-2, psdtest::solidChannel(5, 5, 255));
    // The vector mask reaches to x = 12.25: across the square it is whole, a quarter, nothing.
    s.rec.blocks["vmsk"] = MaskPath().box(1, 0, 0, 0.6125, 1).b.b;
    // The edge falls at 0.6125 * 20 = 12.25, so pixel 12 is covered by a quarter and gets 255 / 4,
    // rounded to 64. Outside the user square the default 0 wins, although the path shows (5, 5)
    // and (11, 16).
    auto [plane, on] = s.load().mask(s.rec);
    ASSERT_NE(plane, nullptr);
    EXPECT_TRUE(on);
    EXPECT_EQ(tileAt(*plane, 11, 11), 255);
    EXPECT_EQ(tileAt(*plane, 12, 11), 64);
    EXPECT_EQ(tileAt(*plane, 13, 11), 0);
    EXPECT_EQ(tileAt(*plane, 5, 5), 0);
    EXPECT_EQ(tileAt(*plane, 11, 16), 0);
}

// A channel of two bytes holds the compression word and no pixels. The rectangle is then read as 0
// throughout, while the default 255 stays around it. The large side checks that this takes no
// memory in proportion to the area.
TEST(PsdMasks, ShortChannelHidesItsRectangleWithoutAPlane) {
    for (int64_t side : {4, 8192}) {
        SCOPED_TRACE(side);
        MaskSetup s;
        s.canvasW = s.canvasH = side + 10;
        PsdMaskInfo info;
        info.rect = {1, 1, side, side};
        info.def = 255;
        s.rec.mask = info;
        s.channel(-2, {0, 0});
        auto [plane, on] = s.load().mask(s.rec);
        ASSERT_NE(plane, nullptr);
        EXPECT_TRUE(on);
        EXPECT_EQ(tileAt(*plane, 1, 1), 0);
        EXPECT_EQ(tileAt(*plane, side, side), 0);
        EXPECT_EQ(tileAt(*plane, side / 2, side / 2), 0);
        EXPECT_EQ(tileAt(*plane, 0, 0), 255);
        EXPECT_EQ(tileAt(*plane, side + 1, 1), 255);
        // Only the tiles along the edges are made, never a plane of the rectangle.
        const int64_t tileBytes = Tiles::area * 4;
        // Each of the four edges crosses at most side / Tiles::size + 2 tiles. A plane for the
        // side of 8192 would take 67,108,864 values.
        EXPECT_GT(s.charged, 0);
        EXPECT_LE(s.charged, 4 * (side / Tiles::size + 2) * tileBytes);
    }
}

// Both failures must come before memory is charged. The first rectangle has 32,769 * 32,768 =
// 1,073,774,592 pixels, just over the limit, although its channel is small.
TEST(PsdMasks, ReadFailures) {
    struct Case {
        const char* name;
        RectI rect;
        int64_t cut;
        PsdFail::Case want;
    };
    const Case cases[] = {
        {"more than 1,073,741,824 pixels", {0, 0, 32769, 32768}, 0, PsdFail::Case::tooLarge},
        {"channel past the end", {0, 0, 4, 4}, 1, PsdFail::Case::end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaskSetup s;
        PsdMaskInfo info;
        info.rect = c.rect;
        s.rec.mask = info;
        s.channel(-2, psdtest::solidChannel(4, 4, 9));
        // Cut after the channel was recorded, so the record still claims the full length and
        // reaches one byte past the end.
        s.file.resize(s.file.size() - size_t(c.cut));
        PsdLoader& loader = s.load();
        EXPECT_EQ(maskFailure([&] { loader.mask(s.rec); }), c.want);
        EXPECT_EQ(s.charged, 0);
    }
}

TEST(PsdMasks, LaterChannelReplacesEarlierAndEmptyRectangleGivesTheDefault) {
    MaskSetup s;
    PsdMaskInfo info;
    info.rect = {0, 0, 2, 2};
    info.def = 30;
    s.rec.mask = info;
    s.channel(-2, psdtest::solidChannel(2, 2, 10));
    s.channel(-2, psdtest::solidChannel(2, 2, 20));
    auto [plane, on] = s.load().mask(s.rec);
    ASSERT_NE(plane, nullptr);
    // Both channels have id -2; the value 20 of the later one must win over 10.
    EXPECT_EQ(tileAt(*plane, 1, 1), 20);
    EXPECT_EQ(tileAt(*plane, 3, 3), 30);

    // The channels are kept, but the rectangle now has no width. Nothing is read into the plane:
    // it holds no tiles and gives the default 30 everywhere it is probed.
    s.rec.mask->rect = {0, 0, 0, 5};
    auto [empty, stillOn] = s.load().mask(s.rec);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(stillOn);
    EXPECT_EQ(tileAt(*empty, 1, 1), 30);
    EXPECT_EQ(empty->count(), 0);
}

// Where one mask does not reach, its default takes part in the operation, and the two defaults
// together give the new default.
TEST(PsdMasks, CombineTakesTheUnionAndTheDefaults) {
    MaskSetup s;
    PsdLoader& loader = s.load();
    PsdMaskData a{{0, 0, 2, 1}, 10, std::make_shared<SharedBuffer<uint8_t>>(2, uint8_t(100))};
    PsdMaskData b{{3, 0, 1, 1}, 50, std::make_shared<SharedBuffer<uint8_t>>(1, uint8_t(7))};
    PsdMaskData least = loader.combine(a, b, [](int x, int y) { return std::min(x, y); });
    EXPECT_EQ(least.rect, RectI(0, 0, 4, 1));
    EXPECT_EQ(least.def, 10);
    // At x = 0 this is min(100, 50), with b's default; at x = 2, in the gap between the two,
    // min(10, 50); at x = 3, min(10, 7).
    EXPECT_EQ(maskAt(least, 0, 0), 50);
    EXPECT_EQ(maskAt(least, 2, 0), 10);
    EXPECT_EQ(maskAt(least, 3, 0), 7);
    // One byte for each pixel of the 4 x 1 union.
    EXPECT_EQ(s.charged, 4);

    // An empty mask with default 255 changes nothing in a product: 255 * 50 / 255 = 50. The union
    // must be b's own rectangle, not one stretched to the origin.
    PsdMaskData none{{}, 255, nullptr};
    PsdMaskData same = loader.combine(none, b, [](int x, int y) { return x * y / 255; });
    EXPECT_EQ(same.rect, RectI(3, 0, 1, 1));
    EXPECT_EQ(same.def, 50);
    EXPECT_EQ(maskAt(same, 3, 0), 7);

    // 40,000 * 40,000 is 1,600,000,000 pixels, over the limit. The mask has no values, so the size
    // must be refused before any are read.
    PsdMaskData huge{{0, 0, 40000, 40000}, 0, nullptr};
    EXPECT_EQ(maskFailure([&] { loader.combine(huge, b, [](int x, int) { return x; }); }), PsdFail::Case::tooLarge);
}

// A knot is six numbers: the control point before it, the point itself and the control point after
// it, each as x, y. flatSize() must give the number of points flatten() would make, so that the
// cost is known beforehand. Here the controls sit on their points, so each side is straight and
// adds no points between the corners.
TEST(PsdMasks, FlattenStraightAndCurved) {
    std::vector<std::vector<double>> square = {
        {0, 0, 0, 0, 0, 0}, {5, 0, 5, 0, 5, 0}, {5, 5, 5, 5, 5, 5}, {0, 5, 0, 5, 0, 5}};
    std::vector<std::pair<double, double>> corners = {{0, 0}, {5, 0}, {5, 5}, {0, 5}};
    EXPECT_EQ(PsdLoader::flatten(square), corners);
    EXPECT_EQ(PsdLoader::flatSize(square), 4);

    // One unit apart with offset controls: four steps each way, the midpoint of the first on the curve.
    std::vector<std::vector<double>> pair = {{0, -1, 0, 0, 0, 1}, {1, 1, 1, 0, 1, -1}};
    // The first curve runs from (0, 0) by (0, 1) and (1, 1) to (1, 0). Halfway, x is (3 + 1) / 8 =
    // 0.5 and y is (3 + 3) / 8 = 0.75. Two curves of four steps give 8 points, as the last point
    // is not a repeat of the first.
    auto points = PsdLoader::flatten(pair);
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(PsdLoader::flatSize(pair), 8);
    EXPECT_EQ(points[0], std::make_pair(0.0, 0.0));
    EXPECT_EQ(points[4], std::make_pair(1.0, 0.0));
    EXPECT_DOUBLE_EQ(points[2].first, 0.5);
    EXPECT_DOUBLE_EQ(points[2].second, 0.75);

    // Long curves stop at 200 steps.
    std::vector<std::vector<double>> wide = {{0, 0, 0, 0, 500, 0}, {1000, 0, 1000, 0, 1000, 0}};
    // One curve adds 199 points between its ends; the way back is straight and adds none.
    EXPECT_EQ(PsdLoader::flatten(wide).size(), 2u + 199u);
    EXPECT_EQ(PsdLoader::flatSize(wide), 201);
    std::vector<std::vector<double>> lost = {{0, 0, 0, 0, NAN, 0}, {1, 0, 1, 0, 1, 0}};
    // A control that is not a number gives no steps, leaving just the two knots.
    EXPECT_EQ(PsdLoader::flatten(lost).size(), 2u);
}

TEST(PsdMasks, VectorKnotOfAHalf) {
    MaskSetup s;
    s.canvasW = 1000;
    s.canvasH = 600;
    PsdLoader& loader = s.load();
    // Starts as true to prove that vector() writes the flag and does not merely leave it.
    bool disabled = true;
    PsdMaskData m = loader.vector(MaskPath().box(1, 0.5, 0.5, 0.75, 0.75).b.b, {0, 0, 1000, 600}, disabled);
    EXPECT_FALSE(disabled);
    // The box runs from 500 to 750 and from 300 to 450. The rectangle has one more column and row
    // than that, which hold 0, as the probe at x = 750 shows.
    EXPECT_EQ(m.rect, RectI(500, 300, 251, 151));
    EXPECT_EQ(m.def, 0);
    EXPECT_EQ(maskAt(m, 500, 300), 255);
    EXPECT_EQ(maskAt(m, 749, 449), 255);
    EXPECT_EQ(maskAt(m, 750, 449), 0);
    EXPECT_EQ(maskAt(m, 499, 300), 0);
}

TEST(PsdMasks, VectorCombiningOperations) {
    // Two squares on a 20 x 10 canvas: A over x 0-10, B over x 5-15; probes in A
    // only, in both, in B only and outside both.
    struct Case {
        // Operation 0 keeps what lies in one shape but not both, 2 subtracts, 3 intersects; 1, 7
        // and -1 all add. Inversion comes last and flips the result with its default.
        int16_t op;
        bool invert;
        int aOnly, both, bOnly, outside;
    };
    const Case cases[] = {
        {0, false, 255, 0, 255, 0},   {1, false, 255, 255, 255, 0}, {7, false, 255, 255, 255, 0},
        {-1, false, 255, 255, 255, 0}, {2, false, 255, 0, 0, 0},     {3, false, 0, 255, 0, 0},
        {0, true, 0, 255, 0, 255},     {3, true, 255, 0, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << (c.invert ? " inverted" : ""));
        MaskSetup s;
        s.canvasH = 10;
        PsdLoader& loader = s.load();
        bool disabled = false;
        MaskPath path(c.invert ? 1 : 0);
        // A is combined by exclusion with an empty mask, which gives A itself, so the operation
        // under test is B's alone.
        path.box(0, 0, 0, 0.5, 1).box(c.op, 0.25, 0, 0.75, 1);
        PsdMaskData m = loader.vector(path.b.b, {0, 0, 20, 10}, disabled);
        EXPECT_EQ(maskAt(m, 2, 5), c.aOnly);
        EXPECT_EQ(maskAt(m, 7, 5), c.both);
        EXPECT_EQ(maskAt(m, 12, 5), c.bOnly);
        EXPECT_EQ(maskAt(m, 18, 5), c.outside);
        // Far beyond the canvas, so this reads the default, which must agree with the value
        // outside both shapes.
        EXPECT_EQ(maskAt(m, 100, 5), c.outside);
    }
}

TEST(PsdMasks, VectorInitialFillAndIntersection) {
    // A square A over (5, 5)-(10, 10) and, for two parts, a square B over
    // (0, 0)-(15, 15) before it; probes inside A, in B only and outside both.
    struct Case {
        const char* name;
        uint16_t fill;
        // Without a value there is no B, and A is the first part of the path.
        std::optional<int16_t> bOp;
        int16_t aOp;
        int inA, inBOnly, outside;
    };
    const Case cases[] = {
        {"intersect alone, filled", 1, std::nullopt, 3, 255, 0, 0},
        // Nothing comes before a first part, so it works on the whole canvas, filled or not.
        {"intersect alone", 0, std::nullopt, 3, 255, 0, 0},
        {"subtract alone", 0, std::nullopt, 2, 0, 255, 255},
        {"subtract alone, filled", 1, std::nullopt, 2, 0, 255, 255},
        // Once a part has been added, intersection keeps only the overlap.
        {"B added, then intersected with A", 0, 1, 3, 255, 0, 0},
        {"B added, then A subtracted", 0, 1, 2, 0, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaskSetup s;
        PsdLoader& loader = s.load();
        bool disabled = false;
        MaskPath path;
        path.initialFill(c.fill);
        if (c.bOp) path.box(*c.bOp, 0, 0, 0.75, 0.75);
        path.box(c.aOp, 0.25, 0.25, 0.5, 0.5);
        PsdMaskData m = loader.vector(path.b.b, {0, 0, 20, 20}, disabled);
        EXPECT_EQ(maskAt(m, 7, 7), c.inA);
        EXPECT_EQ(maskAt(m, 12, 12), c.inBOnly);
        EXPECT_EQ(maskAt(m, 18, 18), c.outside);
        // The default must follow the operations too, or the area beyond the rectangle would
        // differ from the area outside the shapes within it.
        EXPECT_EQ(m.def, c.outside);
    }
}

// A path without a usable shape hides nothing: the default is 255, or 0 when inverted, with an
// empty rectangle and no values.
TEST(PsdMasks, VectorWithoutSubpaths) {
    struct Case {
        const char* name;
        MaskPath path;
        int def;
    };
    std::vector<Case> cases;
    cases.push_back({"no records", MaskPath(), 255});
    cases.push_back({"inverted", MaskPath(1), 0});
    cases.push_back({"disabled", MaskPath(4), 255});
    MaskPath early;
    // A path record takes 26 bytes, a two-byte selector and 24 of data, so 25 bytes are one short
    // and must be passed over without a failure.
    early.knot(0, 0).knot(1, 0).knot(1, 1).b.zeros(25);
    cases.push_back({"knots before any length record, and a short tail", early, 255});
    MaskPath lone;
    // One subpath has a single knot and the next two have none, so none encloses an area; the
    // record with selector 9 must be skipped at its full length.
    lone.subpath(1).knot(0.5, 0.5).subpath(1, 3).subpath(0).b.u16(9).zeros(24);
    cases.push_back({"subpaths of fewer than two knots, unknown selector", lone, 255});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaskSetup s;
        bool disabled = false;
        PsdMaskData m = s.load().vector(c.path.b.b, {0, 0, 20, 20}, disabled);
        EXPECT_EQ(m.rect, RectI());
        EXPECT_EQ(m.def, c.def);
        EXPECT_EQ(m.v, nullptr);
        // The expected flag comes from the case's name, so renaming that case breaks this check.
        EXPECT_EQ(disabled, std::string(c.name) == "disabled");
    }
}

TEST(PsdMasks, VectorOpenSubpathsAreClosed) {
    MaskSetup s;
    bool disabled = false;
    MaskPath path;
    // A subpath of kind 3, with knots of kinds 4 and 5, is open. Its three points are (0, 0), (10,
    // 0) and (10, 10), and the missing side is the diagonal: (8, 1) lies inside, (1, 8) on the
    // other side of it.
    path.subpath(1, 3).knot(0, 0, 4).knot(0.5, 0, 5).knot(0.5, 0.5, 4);
    PsdMaskData m = s.load().vector(path.b.b, {0, 0, 20, 20}, disabled);
    EXPECT_EQ(maskAt(m, 8, 1), 255);
    EXPECT_EQ(maskAt(m, 1, 8), 0);
}

TEST(PsdMasks, VectorFailures) {
    MaskSetup s;
    s.canvasW = s.canvasH = 1000;
    PsdLoader& loader = s.load();
    bool disabled = false;
    // Seven bytes run out before the header of the block is complete.
    EXPECT_EQ(maskFailure([&] { loader.vector({0, 0, 0, 0, 0, 0, 0}, {0, 0, 10, 10}, disabled); }),
              PsdFail::Case::end);

    // Knots whose curves each take 200 points: 20,972 of them pass 4,194,304.
    MaskPath many;
    many.subpath(1);
    // 20,972 * 200 is 4,194,400, while one knot fewer gives 4,194,200 and stays below the limit.
    for (int i = 0; i < 20'972; ++i) {
        double x = i % 2 ? 1.0 : 0.0;
        many.curve(x, x, x, x, 0.5, 0);
    }
    // Caught here and not through maskFailure(), which gives the kind but not the message.
    try {
        loader.vector(many.b.b, {0, 0, 1000, 1000}, disabled);
        ADD_FAILURE() << "no failure";
    } catch (const PsdFail& f) {
        EXPECT_EQ(f.kind, PsdFail::Case::broken);
        EXPECT_STREQ(f.what(), "This Photoshop file is damaged and could not be read.");
    }
    // Found out before the points are made.
    EXPECT_LT(s.charged, 4'194'304 * 16);

    MaskSetup big;
    big.canvasW = big.canvasH = 40'000;
    EXPECT_EQ(maskFailure([&] {
                  big.load().vector(MaskPath().box(1, 0, 0, 1, 1).b.b, {0, 0, 40'000, 40'000}, disabled);
              }),
              PsdFail::Case::tooLarge);
}

TEST(PsdMasks, VectorCoordinatesClampedAndCut) {
    MaskSetup s;
    s.canvasW = 1'000'000;
    s.canvasH = 10;
    PsdLoader& loader = s.load();
    bool disabled = false;
    // Reaching from -120,000,000 to about -99,999,000: kept from -100,000,000.
    PsdMaskData m = loader.vector(MaskPath().box(1, -120, 0, -99.999, 1).b.b, {-200'000'000, 0, 400'000'000, 10},
                                  disabled);
    // The canvas is 1,000,000 wide, so -120 stands for -120,000,000. The kept part is about 1,000
    // wide plus the extra column; the tolerance of 1 allows for the rounding of stored
    // coordinates.
    EXPECT_EQ(m.rect.x, -100'000'000);
    EXPECT_NEAR(double(m.rect.w), 1001, 1);
    EXPECT_EQ(m.rect.h, 10);
    EXPECT_EQ(maskAt(m, -100'000'000, 5), 255);
    // Wholly beyond the limit: nothing of it is kept.
    PsdMaskData gone = loader.vector(MaskPath().box(1, -120, 0, -110, 1).b.b, {-200'000'000, 0, 400'000'000, 10},
                                     disabled);
    EXPECT_TRUE(gone.rect.isEmpty());
    EXPECT_EQ(gone.def, 0);

    // A shape past the canvas is cut to the layer and the canvas together.
    MaskSetup layer;
    // The box spans -50 to 150. The layer reaches from -10 to 10 and the canvas from 0 to 100, so
    // the plane shows -10 to 99 and the probes one step further must be hidden.
    layer.canvasW = layer.canvasH = 100;
    layer.rec.left = layer.rec.top = -10;
    layer.rec.right = layer.rec.bottom = 10;
    layer.rec.blocks["vsms"] = MaskPath().box(1, -0.5, -0.5, 1.5, 1.5).b.b;
    auto [plane, on] = layer.load().mask(layer.rec);
    ASSERT_NE(plane, nullptr);
    EXPECT_TRUE(on);
    EXPECT_EQ(tileAt(*plane, -10, -10), 255);
    EXPECT_EQ(tileAt(*plane, 99, 99), 255);
    EXPECT_EQ(tileAt(*plane, -11, -10), 0);
    EXPECT_EQ(tileAt(*plane, 100, 50), 0);
    // vmsk wins over vsms.
    layer.rec.blocks["vmsk"] = MaskPath(1).b.b;
    // The vmsk block is an inverted path without shapes, which hides everything; vsms alone would
    // give 255 at this point.
    auto [first, firstOn] = layer.load().mask(layer.rec);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tileAt(*first, 50, 50), 0);
}

TEST(PsdMasks, TinySubpathsCostTheirOwnSize) {
    // 2,000 one-pixel squares spread over a 4096 x 4096 canvas: the mask is the
    // whole canvas, but each square is filled over its own few pixels.
    MaskSetup s;
    s.canvasW = s.canvasH = 4096;
    MaskPath path;
    for (int i = 0; i < 2000; ++i) {
        // The remainder is at most 4094, so each square ends at 4095 or before and stays on the
        // canvas.
        double x = double((i * 37) % 4095), y = double((i * 53) % 4095);
        path.box(1, x / 4096, y / 4096, (x + 1) / 4096, (y + 1) / 4096);
    }
    // Squares in two opposite corners stretch the bounds to the whole canvas.
    path.box(1, 0, 0, 1.0 / 4096, 1.0 / 4096).box(1, 4095.0 / 4096, 4095.0 / 4096, 1, 1);
    PsdLoader& loader = s.load();
    bool disabled = false;
    PsdMaskData m = loader.vector(path.b.b, {0, 0, 4096, 4096}, disabled);
    EXPECT_EQ(m.rect, RectI(0, 0, 4096, 4096));
    // The second square, i = 1, covers the single pixel (37, 53); its right neighbour must be
    // untouched.
    EXPECT_EQ(maskAt(m, 37, 53), 255);
    EXPECT_EQ(maskAt(m, 38, 53), 0);
    EXPECT_EQ(maskAt(m, 4095, 4095), 255);
    const int64_t plane = 4096 * 4096;
    // One byte for each pixel of the mask, plus less than 1,000 bytes for each of the 2,002
    // squares. Filling each over the whole canvas would cost 16,777,216 bytes a time.
    EXPECT_GE(s.charged, plane);
    EXPECT_LT(s.charged, plane + 2002 * 1000);
}

TEST(PsdMasks, IntersectionClearsOnlyWhatShows) {
    // Tiny squares added, then intersected with one of them: only that one is
    // left; a square added again and intersected with leaves only itself.
    MaskSetup s;
    s.canvasW = s.canvasH = 256;
    // Square i is two pixels wide and starts at 20 * i on both axes, so the squares do not touch
    // and i * 20 + 1 lies inside each.
    auto square = [](MaskPath& path, int16_t op, int i) {
        path.box(op, i * 20 / 256.0, i * 20 / 256.0, (i * 20 + 2) / 256.0, (i * 20 + 2) / 256.0);
    };
    MaskPath path;
    for (int i = 0; i < 10; ++i) square(path, 1, i);
    square(path, 3, 2);
    PsdLoader& loader = s.load();
    bool disabled = false;
    PsdMaskData m = loader.vector(path.b.b, {0, 0, 256, 256}, disabled);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(maskAt(m, i * 20 + 1, i * 20 + 1), i == 2 ? 255 : 0) << i;
    // The path still holds the earlier steps, so this call repeats them: square 2 is left, 7 is
    // added beside it, and the intersection with 7 must clear 2 again.
    square(path, 1, 7);
    square(path, 3, 7);
    m = loader.vector(path.b.b, {0, 0, 256, 256}, disabled);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(maskAt(m, i * 20 + 1, i * 20 + 1), i == 7 ? 255 : 0) << i;
}

TEST(PsdMasks, VectorMatchesAWholeAreaFill) {
    // Random quadrilaterals with random operations, against every subpath filled
    // over the whole mask and combined value by value.
    uint32_t seed = 12345;
    // A fixed seed makes each run the same. The low eight bits are dropped because they repeat
    // after short periods in such a generator. The draws form one sequence, so an added or moved
    // call changes the shapes of all later rounds.
    auto next = [&](uint32_t n) {
        seed = seed * 1'103'515'245u + 12'345u;
        return (seed >> 8) % n;
    };
    auto apply = [](int op, int m, int c) {
        // Division by 255 with rounding, without a divide: 65,025 gives (65,153 + 254) >> 8 = 255.
        auto d = [](int x) { return ((x + 128) + ((x + 128) >> 8)) >> 8; };
        if (op == 0) return std::min(255, std::max(0, m + c - 2 * d(m * c)));
        if (op == 2) return d(m * (255 - c));
        if (op == 3) return d(m * c);
        // The remaining operations, 1 and 5 here, add: 255 with 255 gives 510 - 255 = 255.
        return m + c - d(m * c);
    };
    const int16_t ops[] = {0, 1, 2, 3, 5};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        MaskSetup s;
        s.canvasW = 64;
        s.canvasH = 48;
        const bool invert = next(2);
        const uint16_t fill = uint16_t(next(2));
        MaskPath path(invert ? 1 : 0);
        path.initialFill(fill);
        std::vector<std::pair<int, std::vector<std::vector<double>>>> subs;
        const int count = 1 + int(next(5));
        for (int k = 0; k < count; ++k) {
            int16_t op = ops[next(5)];
            path.subpath(op);
            std::vector<std::vector<double>> knots;
            for (int j = 0; j < 4; ++j) {
                // From about -0.2 to 1.36, so shapes reach past the canvas on each side. Steps of
                // 1 / 256 are exact in binary, so the knots kept for comparison suffer no
                // rounding.
                double fx = (double(next(400)) - 50) / 256, fy = (double(next(400)) - 50) / 256;
                path.knot(fx, fy);
                // Both controls equal the point, which makes the sides straight.
                knots.push_back({fx * 64, fy * 48, fx * 64, fy * 48, fx * 64, fy * 48});
            }
            subs.push_back({op, knots});
        }
        const RectI area(0, 0, 64, 48);
        bool disabled = false;
        PsdMaskData got = s.load().vector(path.b.b, area, disabled);

        std::vector<Raster::Polygon> polys;
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (const auto& sub : subs) {
            polys.push_back(PsdLoader::flatten(sub.second));
            for (const auto& p : polys.back()) {
                x0 = std::min(x0, p.first), y0 = std::min(y0, p.second);
                x1 = std::max(x1, p.first), y1 = std::max(y1, p.second);
            }
        }
        // The same bounds as the loader's: rounded outward, with one extra column and row, then
        // cut to the canvas.
        RectI rect = RectI::ltrb(int64_t(std::floor(x0)), int64_t(std::floor(y0)), int64_t(std::ceil(x1)) + 1,
                                 int64_t(std::ceil(y1)) + 1)
                         .intersect(area);
        // A first part that subtracts or intersects starts from the whole canvas.
        const bool fromAll = fill || subs.front().first == 2 || subs.front().first == 3;
        std::vector<int> want(size_t(rect.area()), fromAll ? 255 : 0);
        int def = fromAll ? 255 : 0;
        for (size_t k = 0; k < subs.size(); ++k) {
            // The area outside has no coverage, so an intersection empties it; the other
            // operations leave the default as it was.
            if (subs[k].first == 3) def = 0;
            Raster::Polygon moved = polys[k];
            // The polygon is in canvas coordinates, while the fill starts at the corner of rect.
            for (auto& p : moved) p.first -= double(rect.x), p.second -= double(rect.y);
            std::vector<uint8_t> c = Raster::fillPolygon(rect.w, rect.h, moved, true);
            for (size_t i = 0; i < want.size(); ++i) want[i] = apply(subs[k].first, want[i], c[i]);
        }
        ASSERT_EQ(got.rect, rect);
        // Inversion is applied after all parts, to the default and to the values alike.
        EXPECT_EQ(got.def, invert ? 255 - def : def);
        for (int64_t y = 0; y < rect.h; ++y)
            for (int64_t x = 0; x < rect.w; ++x) {
                int w = want[size_t(y * rect.w + x)];
                ASSERT_EQ(maskAt(got, rect.x + x, rect.y + y), invert ? 255 - w : w) << x << ", " << y;
            }
    }
}

TEST(PsdMasks, StrokeOn) {
    // Builds the block: a 32-bit 16, then a descriptor with one item or none. The item count must
    // match what follows, so it depends on whether enabled has a value.
    auto stroke = [](std::optional<bool> enabled, bool asNumber = false) {
        PsdBytes b;
        b.u32(16).desc("strokeStyle", enabled ? 1 : 0);
        if (enabled) {
            if (asNumber)
                b.item("strokeEnabled", "long").u32(1);
            else
                b.item("strokeEnabled", "bool").u8(*enabled ? 1 : 0);
        }
        return b.b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool want;
    };
    // The value of the switch is a single byte, so taking three removes it and part of what stands
    // before it.
    MaskBytes cut = stroke(true);
    cut.resize(cut.size() - 3);
    const Case cases[] = {
        {"on", stroke(true), true},
        {"off", stroke(false), false},
        {"missing", stroke(std::nullopt), false},
        {"not a Boolean", stroke(true, true), false},
        {"three bytes", {0, 0, 0}, false},
        {"cut short", cut, false},
    };
    // Damaged or incomplete data must give false, not an exception; a number 1 does not count as
    // on.
    for (const Case& c : cases) EXPECT_EQ(PsdLoader::strokeOn(c.bytes), c.want) << c.name;
}
