// Content-aware scaling by seam carving: sizes, seams, widening rounds, masks,
// progress, cancelling, refusals, and the fast analysis against a plain one.

#include "VintorEngine/Retouch/SeamCarve.hpp"
#include "HealSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace vintor {

namespace {

using Bytes = std::vector<uint8_t>;

// A picture kept as plain rows, for the model below.
struct CarvePlain {
    // Pixel (x, y) is entry y * w + x of px; a mask that is not empty has the same layout and must
    // change size together with it.
    int64_t w = 0;
    int64_t h = 0;
    std::vector<uint32_t> px;
    // Bytes of 128 and more make a pixel expensive for seams; lower ones have no effect.
    Bytes protect; // empty when none
    // Plays no part in choosing seams; it only loses and gains entries along with the pixels.
    Bytes carry;   // empty when none
};

// The scaler written out as plainly as possible: every seam from a complete
// new analysis of the whole working picture, every removal a new copy.
int64_t carveModelBrightness(uint32_t p) {
    const int64_t a = p >> 24;
    const int64_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    const int64_t lum = (77 * r + 150 * g + 29 * b + 128) >> 8;
    // Opaque white gives 255 + 63 = 318, opaque black 63, and a fully clear pixel 0 whatever
    // colour bits it holds. The alpha term keeps an edge between clear and opaque black visible.
    return lum * a / 255 + a / 4;
}

// Returns the seam's column for each row, top to bottom. It works out the energies, then the
// cheapest connected path from the top row down to each pixel, then walks back up from the
// cheapest bottom pixel. Needs at least one row and one column.
std::vector<int64_t> carveModelSeam(const CarvePlain& p, std::vector<int64_t>* energyOut = nullptr,
                                    std::vector<int64_t>* costOut = nullptr) {
    const int64_t w = p.w, h = p.h;
    auto v = [&](int64_t x, int64_t y) { return carveModelBrightness(p.px[size_t(y * w + x)]); };
    std::vector<int64_t> e(size_t(w * h)), m(size_t(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // At a border the missing neighbour is the pixel itself, so the difference there is
            // one-sided, and a picture one pixel wide has no horizontal part.
            int64_t en = std::llabs(v(std::min(x + 1, w - 1), y) - v(std::max<int64_t>(x - 1, 0), y)) +
                         std::llabs(v(x, std::min(y + 1, h - 1)) - v(x, std::max<int64_t>(y - 1, 0)));
            // The two differences reach at most 2 * 318 = 636, so one protected pixel costs more
            // than 150 rows of the strongest edges. It is a high price and not a ban: where a
            // whole row is protected, the seam still crosses it.
            if (!p.protect.empty() && p.protect[size_t(y * w + x)] >= 128) en += 100000;
            e[size_t(y * w + x)] = en;
        }
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Stays 0 in the top row, where every path starts.
            int64_t best = 0;
            if (y > 0) {
                best = m[size_t((y - 1) * w + x)];
                for (int64_t dx : {-1, 1})
                    if (x + dx >= 0 && x + dx < w) best = std::min(best, m[size_t((y - 1) * w + x + dx)]);
            }
            m[size_t(y * w + x)] = e[size_t(y * w + x)] + best;
        }
    std::vector<int64_t> seam(static_cast<size_t>(h), 0);
    int64_t c = 0;
    // Strictly less keeps the leftmost of equal costs. The engine has to break ties the same way,
    // or the pixel for pixel comparisons below fail.
    for (int64_t x = 1; x < w; ++x)
        if (m[size_t((h - 1) * w + x)] < m[size_t((h - 1) * w + c)]) c = x;
    seam[size_t(h - 1)] = c;
    for (int64_t y = h - 2; y >= 0; --y) {
        const int64_t* row = m.data() + y * w;
        // Straight up is the default, and a side wins only with a strictly smaller cost. Costs 5,
        // 3, 3 at c - 1, c, c + 1 stay at c; costs 3, 5, 3 go left, because the right one is then
        // compared with 3 and is not smaller.
        int64_t best = c;
        if (c > 0 && row[c - 1] < row[best]) best = c - 1;
        if (c + 1 < w && row[c + 1] < row[best]) best = c + 1;
        c = best;
        seam[size_t(y)] = c;
    }
    if (energyOut) *energyOut = e;
    if (costOut) *costOut = m;
    return seam;
}

// Copies the plane without the seam's entry in each row, so the result is packed in rows of w - 1.
// Here w is the width before the removal, and the seam's length gives the number of rows.
template <typename T> std::vector<T> carveModelErase(const std::vector<T>& plane, int64_t w, const std::vector<int64_t>& seam) {
    std::vector<T> out;
    for (size_t y = 0; y < seam.size(); ++y)
        for (int64_t x = 0; x < w; ++x)
            if (x != seam[y]) out.push_back(plane[y * size_t(w) + size_t(x)]);
    return out;
}

// Brings the width to target and leaves the height alone, adding one to seams for each seam
// removed or inserted. Narrowing erases seams directly; widening erases them from a scratch copy
// to learn which pixels to double, then builds the wider picture from the untouched one.
CarvePlain carveModelWidth(CarvePlain p, int64_t target, int& seams) {
    while (p.w > target) {
        const std::vector<int64_t> seam = carveModelSeam(p);
        p.px = carveModelErase(p.px, p.w, seam);
        if (!p.protect.empty()) p.protect = carveModelErase(p.protect, p.w, seam);
        if (!p.carry.empty()) p.carry = carveModelErase(p.carry, p.w, seam);
        // Only now, since each erase above needs the old width.
        --p.w;
        ++seams;
    }
    while (p.w < target) {
        const int64_t g = p.w, h = p.h;
        // At most half the width is added in a round, but at least one column. From 4 to 12 the
        // rounds add 2, then 3 at width 6, then 3 at width 9, where 4 would be allowed but only 3
        // are missing.
        const int64_t k = std::min(std::max<int64_t>(1, g / 2), target - g);
        CarvePlain work = p;
        work.carry.clear();
        std::vector<int64_t> columns(size_t(g * h));
        // The column each remaining pixel of work had at the start of the round. Erasing shifts
        // pixels left: once column 2 of a row is gone, position 2 holds old column 3, and this
        // plane still says 3.
        for (int64_t i = 0; i < g * h; ++i) columns[size_t(i)] = i % g;
        Bytes used(size_t(g * h), 0);
        for (int64_t i = 0; i < k; ++i) {
            const std::vector<int64_t> seam = carveModelSeam(work);
            // Has to come before the erases, because the seam's positions refer to the current
            // work.w. A pixel can be erased only once, so after k seams each row has exactly k
            // different marks.
            for (int64_t y = 0; y < h; ++y) used[size_t(y * g + columns[size_t(y * work.w + seam[size_t(y)])])] = 1;
            work.px = carveModelErase(work.px, work.w, seam);
            if (!work.protect.empty()) work.protect = carveModelErase(work.protect, work.w, seam);
            columns = carveModelErase(columns, work.w, seam);
            --work.w;
            ++seams;
        }
        CarvePlain out;
        // Each row gets its g old pixels and one extra for each of its k marks, so the rows pushed
        // below are exactly this long.
        out.w = g + k;
        out.h = h;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t c = 0; c < g; ++c) {
                // The last column has no right neighbour and is paired with itself, so its extra
                // pixel is an exact copy.
                const size_t at = size_t(y * g + c), next = size_t(y * g + std::min(c + 1, g - 1));
                out.px.push_back(p.px[at]);
                if (!p.protect.empty()) out.protect.push_back(p.protect[at]);
                if (!p.carry.empty()) out.carry.push_back(p.carry[at]);
                if (!used[at]) continue;
                uint32_t mixed = 0;
                // Each channel, alpha included, is averaged alone and rounded down, so nothing
                // carries over into the next channel: 1 and 2 give 1.
                for (int shift = 0; shift < 32; shift += 8)
                    mixed |= (((p.px[at] >> shift & 0xFF) + (p.px[next] >> shift & 0xFF)) >> 1) << shift;
                out.px.push_back(mixed);
                // Copied, not averaged: 255 beside 0 would give 127, just under the limit of 128,
                // and the new pixel would lose its protection.
                if (!p.protect.empty()) out.protect.push_back(p.protect[at]);
                // Rounded up, unlike the colours: 0 and 255 give 128.
                if (!p.carry.empty()) out.carry.push_back(uint8_t((p.carry[at] + p.carry[next] + 1) >> 1));
            }
        p = out;
    }
    return p;
}

// Swaps rows and columns so that the width pass can also change the height; doing it twice gives
// the first picture back.
CarvePlain carveModelTranspose(const CarvePlain& p) {
    CarvePlain t;
    t.w = p.h;
    t.h = p.w;
    for (int64_t y = 0; y < t.h; ++y)
        for (int64_t x = 0; x < t.w; ++x) {
            t.px.push_back(p.px[size_t(x * p.w + y)]);
            if (!p.protect.empty()) t.protect.push_back(p.protect[size_t(x * p.w + y)]);
            if (!p.carry.empty()) t.carry.push_back(p.carry[size_t(x * p.w + y)]);
        }
    return t;
}

// The width goes first, and the height pass then works on what the width pass left. The order
// matters, because the second pass finds its seams among the pixels that remain.
CarvePlain carveModelScale(const CarvePlain& p, int64_t w, int64_t h) {
    int seams = 0;
    CarvePlain a = carveModelWidth(p, std::clamp<int64_t>(w, 1, 3 * p.w), seams);
    CarvePlain b = carveModelWidth(carveModelTranspose(a), std::clamp<int64_t>(h, 1, 3 * p.h), seams);
    return carveModelTranspose(b);
}

// ties uses two greys only 2 apart, so many paths cost the same; without a protect mask, flat
// leaves the whole choice to the tie rules. holes mixes clear, half-covered and opaque pixels to
// bring in the alpha part of the brightness.
enum class CarveLook { noise, ties, flat, holes };

// w x h pixels of the given kind, with masks when asked.
CarvePlain carvePicture(int64_t w, int64_t h, CarveLook look, uint32_t seed, bool protect, bool carry) {
    // The masks are drawn after all the pixels, so a seed gives the same pixels with or without
    // them.
    std::mt19937 random(seed);
    CarvePlain p;
    p.w = w;
    p.h = h;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            uint32_t px = uint32_t(random());
            switch (look) {
            case CarveLook::noise: px |= 0xFF000000u; break;
            case CarveLook::ties: px = (random() % 3 == 0) ? 0xFF202020u : 0xFF222222u; break;
            case CarveLook::flat: px = 0xFF406080u; break;
            case CarveLook::holes:
                // Transparent blotches of any colour, some half-covered pixels.
                if ((x / 3 + y / 2) % 3 == 0) px &= 0x00FFFFFFu;
                else if (random() % 4 == 0) px = (px & 0x00FFFFFFu) | 0x80000000u;
                else px |= 0xFF000000u;
                break;
            }
            p.px.push_back(px);
        }
    // About one pixel in eight gets 127 or 127 + 128 = 255, one value on each side of the limit of
    // 128; the rest get 0.
    if (protect)
        for (int64_t i = 0; i < w * h; ++i) p.protect.push_back(uint8_t(random() % 8 == 0 ? 127 + random() % 2 * 128 : 0));
    if (carry)
        for (int64_t i = 0; i < w * h; ++i) p.carry.push_back(uint8_t(random()));
    return p;
}

struct CarveRun {
    SeamCarve::Scaled out;
    std::vector<double> progress;
};

// Runs the engine's scaler and records the fractions it reports, in order. A mask that p does not
// have goes in as nullptr, since an empty one would count as too short.
CarveRun carveScale(const CarvePlain& p, int64_t w, int64_t h, const CancelToken& cancel = CancelToken()) {
    Bitmap32 picture(p.w, p.h, p.px);
    CarveRun run;
    run.out = SeamCarve::scale(picture, w, h, p.protect.empty() ? nullptr : &p.protect,
                               p.carry.empty() ? nullptr : &p.carry, cancel,
                               [&run](double f) { run.progress.push_back(f); });
    return run;
}

} // namespace

TEST(SeamCarve, SizesAreHeldToOneUpToThreeTimesTheOld) {
    const CarvePlain p = carvePicture(6, 4, CarveLook::noise, 1, false, false);
    // The picture is 6 x 4, so the limits are 18 and 12: 0 and -5 become 1, and 100 becomes 18 or
    // 12.
    struct Case {
        int64_t w, h, wantW, wantH;
    } cases[] = {
        {0, 4, 1, 4}, {-5, -5, 1, 1}, {100, 4, 18, 4}, {6, 100, 6, 12}, {18, 12, 18, 12}, {3, 2, 3, 2},
    };
    for (const Case& c : cases) {
        const CarveRun run = carveScale(p, c.w, c.h);
        EXPECT_EQ(run.out.picture->w, c.wantW) << c.w << " x " << c.h;
        EXPECT_EQ(run.out.picture->h, c.wantH) << c.w << " x " << c.h;
        EXPECT_FALSE(run.out.carried.has_value());
        // Every case changes at least one side, so at least one seam is reported.
        ASSERT_FALSE(run.progress.empty());
        EXPECT_EQ(run.progress.back(), 1.0);
    }
}

TEST(SeamCarve, ItsOwnSizeGivesAnEqualPictureAndMaskWithoutProgress) {
    const CarvePlain p = carvePicture(7, 5, CarveLook::noise, 2, true, true);
    const CarveRun run = carveScale(p, 7, 5);
    EXPECT_EQ(run.out.picture->pixels(), p.px);
    ASSERT_TRUE(run.out.carried.has_value());
    EXPECT_EQ(*run.out.carried, p.carry);
    // Without seams there is no call at all, not even a final 1.0.
    EXPECT_TRUE(run.progress.empty());

    // One pass at its own width hands back the very picture, masks untouched.
    auto picture = std::make_shared<Bitmap32>(7, 5, p.px);
    Bytes protect = p.protect, carry = p.carry;
    int steps = 0;
    // This compares pointers, so an equal copy would not pass.
    EXPECT_EQ(SeamCarve::width(picture, 7, &protect, &carry, CancelToken(), [&] { ++steps; }), picture);
    EXPECT_EQ(protect, p.protect);
    EXPECT_EQ(carry, p.carry);
    EXPECT_EQ(steps, 0);
}

// Works out from the result alone which pixel each row lost, going from the bottom row up, and
// checks that the column moves by at most one between neighbouring rows.
TEST(SeamCarve, NarrowingByOneTakesOneConnectedPixelFromEveryRow) {
    for (uint32_t seed : {3u, 4u, 5u}) {
        const CarvePlain p = carvePicture(9, 7, CarveLook::noise, seed, false, false);
        const CarveRun run = carveScale(p, 8, 7);
        const Bitmap32& out = *run.out.picture;
        ASSERT_EQ(out.w, 8);
        int64_t below = -1;
        for (int64_t y = 6; y >= 0; --y) {
            // The first output pixel that differs from the old row marks the lost column; 8 means
            // the last one went. Two equal neighbours would put it too far right, which random
            // colours make unlikely.
            int64_t gone = 0;
            while (gone < 8 && out(gone, y) == p.px[size_t(y * 9 + gone)]) ++gone;
            for (int64_t x = gone; x < 8; ++x) EXPECT_EQ(out(x, y), p.px[size_t(y * 9 + x + 1)]) << seed << " row " << y;
            if (below >= 0) {
                EXPECT_LE(std::llabs(gone - below), 1) << seed << " row " << y;
            }
            below = gone;
        }
        // One seam in total, so the only report is 1 / 1.
        EXPECT_EQ(run.progress, std::vector<double>{1.0});
    }
}

TEST(SeamCarve, AFlatPictureLosesItsLeftmostColumn) {
    CarvePlain p = carvePicture(8, 5, CarveLook::flat, 6, false, false);
    // Labels each pixel with ten times its column, because the equal colours cannot show which
    // column went.
    for (int64_t i = 0; i < 40; ++i) p.carry.push_back(uint8_t(10 * (i % 8)));
    const CarveRun run = carveScale(p, 7, 5);
    for (int64_t y = 0; y < 5; ++y)
        for (int64_t x = 0; x < 7; ++x) EXPECT_EQ((*run.out.carried)[size_t(y * 7 + x)], 10 * (x + 1));

    std::vector<int64_t> seam, cost;
    std::vector<int32_t> energy;
    // Every energy is 0, so the tie rules alone decide: the leftmost bottom pixel, then straight
    // up.
    SeamCarve::findSeam(p.px.data(), nullptr, 8, 5, 8, seam, cost, energy);
    EXPECT_EQ(seam, std::vector<int64_t>(5, 0));
}

TEST(SeamCarve, SeamsGoRoundAProtectedBand) {
    struct Case {
        // The band is half open. The cases remove 6 of 16, 10 of 15 and 14 of 15 unprotected
        // columns, so no seam is forced through the band.
        int64_t bandFrom, bandTo, narrowTo;
    } cases[] = {{8, 12, 14}, {0, 5, 10}, {15, 20, 6}};
    for (const Case& c : cases) {
        CarvePlain p = carvePicture(20, 10, CarveLook::noise, 7, false, false);
        for (int64_t i = 0; i < 200; ++i) {
            const int64_t x = i % 20;
            p.protect.push_back(x >= c.bandFrom && x < c.bandTo ? 255 : 0);
            // Labels each pixel with its old column. Narrowing averages nothing, so the labels
            // arrive unchanged and show where the band ended up.
            p.carry.push_back(uint8_t(x));
        }
        const CarveRun run = carveScale(p, c.narrowTo, 10);
        const Bytes& ids = *run.out.carried;
        for (int64_t y = 0; y < 10; ++y) {
            const auto row = ids.begin() + y * c.narrowTo;
            const auto first = std::find(row, row + c.narrowTo, uint8_t(c.bandFrom));
            ASSERT_NE(first, row + c.narrowTo) << c.bandFrom << " row " << y;
            const int64_t at = first - row;
            for (int64_t x = c.bandFrom; x < c.bandTo; ++x) {
                // Keeps the reads below inside this row.
                ASSERT_LT(at + x - c.bandFrom, c.narrowTo);
                EXPECT_EQ(ids[size_t(y * c.narrowTo + at + x - c.bandFrom)], x);
                EXPECT_EQ((*run.out.picture)(at + x - c.bandFrom, y), p.px[size_t(y * 20 + x)]);
            }
        }
    }
}

// The only column is also the last, so it is averaged with itself: (b + b) >> 1 and (b + b + 1) >>
// 1 both give b.
TEST(SeamCarve, WideningOnePixelDuplicatesTheColumn) {
    CarvePlain p = carvePicture(1, 6, CarveLook::noise, 8, false, true);
    const CarveRun run = carveScale(p, 2, 6);
    for (int64_t y = 0; y < 6; ++y) {
        EXPECT_EQ((*run.out.picture)(0, y), p.px[size_t(y)]);
        EXPECT_EQ((*run.out.picture)(1, y), p.px[size_t(y)]);
        EXPECT_EQ((*run.out.carried)[size_t(2 * y + 1)], p.carry[size_t(y)]);
    }
    // Three times as wide: rounds of one seam while half the width rounds to 0,
    // each copying the pixel again.
    const CarveRun three = carveScale(p, 3, 6);
    ASSERT_EQ(three.out.picture->w, 3);
    for (int64_t y = 0; y < 6; ++y)
        for (int64_t x = 0; x < 3; ++x) EXPECT_EQ((*three.out.picture)(x, y), p.px[size_t(y)]);
}

TEST(SeamCarve, WideningGoesInRoundsOfAtMostHalfTheWidth) {
    // One round is one call that adds at most half the width; several rounds
    // are the same as calling once per round.
    struct Case {
        int64_t from;
        // From 10 to 30: 10 + 5 = 15, 15 + 7 = 22, then 22 + 8 = 30, as only 8 of the 11 allowed
        // are still missing.
        std::vector<int64_t> rounds; // the width after each round
    } cases[] = {{8, {12}}, {4, {6, 9, 12}}, {5, {7, 10, 15}}, {10, {15, 22, 30}}};
    for (const Case& c : cases) {
        const CarvePlain p = carvePicture(c.from, 6, CarveLook::holes, 9, true, true);
        auto picture = std::make_shared<Bitmap32>(c.from, 6, p.px);
        Bytes protect = p.protect, carry = p.carry;
        int steps = 0;
        const auto all = SeamCarve::width(picture, c.rounds.back(), &protect, &carry, CancelToken(), [&] { ++steps; });
        // One step for each seam, however many rounds they are spread over.
        EXPECT_EQ(steps, c.rounds.back() - c.from);

        auto stepwise = picture;
        // The first call changed its masks in place, so the second run starts from fresh copies.
        Bytes protect2 = p.protect, carry2 = p.carry;
        for (int64_t to : c.rounds) {
            // Checks the table itself: the comparison adds 1 at width 1, where half the width is 0
            // but one column may still be added.
            ASSERT_LE(to - stepwise->w, stepwise->w / 2 + (stepwise->w == 1));
            stepwise = SeamCarve::width(stepwise, to, &protect2, &carry2, CancelToken(), {});
        }
        EXPECT_EQ(all->pixels(), stepwise->pixels()) << c.from;
        EXPECT_EQ(protect, protect2) << c.from;
        EXPECT_EQ(carry, carry2) << c.from;

        // A single round doubles each old pixel at most once, right after itself.
        if (c.rounds.size() == 1) {
            for (int64_t y = 0; y < 6; ++y) {
                int64_t o = 0;
                for (int64_t x = 0; x < c.from; ++x) {
                    ASSERT_EQ((*all)(o, y), p.px[size_t(y * c.from + x)]) << "row " << y;
                    ++o;
                    // o runs over the output. If the next output pixel is not the next old one, it
                    // must be the inserted one and is skipped; after the last old pixel, whatever
                    // remains is its double.
                    if (o < all->w && (x + 1 == c.from || (*all)(o, y) != p.px[size_t(y * c.from + x + 1)])) ++o;
                }
                EXPECT_EQ(o, all->w) << "row " << y;
            }
        }
    }
}

TEST(SeamCarve, ACarriedHardMaskStaysHardAndComesBackAtTheNewSize) {
    // Top rows 255, bottom rows 0: widening passes between equal bytes only.
    CarvePlain p = carvePicture(12, 8, CarveLook::noise, 10, false, false);
    // 48 entries are the four top rows of 12.
    for (int64_t i = 0; i < 96; ++i) p.carry.push_back(i < 48 ? 255 : 0);
    struct Case {
        int64_t w, h;
    } cases[] = {{18, 8}, {30, 8}, {7, 8}, {5, 3}};
    for (const Case& c : cases) {
        const CarveRun run = carveScale(p, c.w, c.h);
        ASSERT_EQ(run.out.carried->size(), size_t(c.w * c.h));
        for (size_t i = 0; i < run.out.carried->size(); ++i) {
            const uint8_t b = (*run.out.carried)[i];
            EXPECT_TRUE(b == 0 || b == 255) << c.w << " x " << c.h << " at " << i;
            // With the height kept, each row keeps its byte, so four rows of the new width are
            // 255. In the 5 x 3 case rows go from either half, so only the hardness of the bytes
            // is checked.
            if (c.h == 8) {
                EXPECT_EQ(b, i < size_t(4 * c.w) ? 255 : 0);
            }
        }
    }
}

TEST(SeamCarve, ProgressCountsTheSeamsOfBothPassesAndEndsAtOne) {
    const CarvePlain p = carvePicture(10, 8, CarveLook::noise, 11, false, true);
    struct Case {
        int64_t w, h;
    } cases[] = {{7, 11}, {14, 5}, {10, 3}, {25, 8}};
    for (const Case& c : cases) {
        const CarveRun run = carveScale(p, c.w, c.h);
        // For 7 x 11 this is 3 + 3 = 6, so the reports are 1/6, 2/6 and so on across both passes.
        // Going to 25 wide takes three rounds, but its 15 seams count as one run.
        const size_t total = size_t(std::llabs(c.w - 10) + std::llabs(c.h - 8));
        ASSERT_EQ(run.progress.size(), total);
        for (size_t i = 0; i < total; ++i) EXPECT_DOUBLE_EQ(run.progress[i], double(i + 1) / double(total));
        EXPECT_EQ(run.progress.back(), 1.0);
    }
}

TEST(SeamCarve, CancellingThrowsAndReturnsNothing) {
    const CarvePlain p = carvePicture(40, 30, CarveLook::noise, 12, true, true);
    Bitmap32 picture(40, 30, p.px);
    struct Case {
        int64_t w, h;
        // How many progress calls to allow before cancelling; 0 cancels before the start. 25 seams
        // towards 80 wide stop in the second round, as the first adds 20; 12 towards 30 x 70 stop
        // in the height pass, two seams after the 10 of the width.
        size_t cancelAfter;
    } cases[] = {{10, 30, 0}, {10, 30, 5}, {80, 30, 25}, {40, 5, 3}, {30, 70, 12}};
    for (const Case& c : cases) {
        CancelToken cancel;
        if (c.cancelAfter == 0) cancel.cancel();
        size_t calls = 0;
        std::optional<SeamCarve::Scaled> out;
        EXPECT_THROW(out = SeamCarve::scale(picture, c.w, c.h, &p.protect, &p.carry, cancel,
                                            [&](double) {
                                                if (++calls == c.cancelAfter) cancel.cancel();
                                            }),
                     CancelledError);
        EXPECT_FALSE(out.has_value());
        // No further seam may be reported once the token is cancelled.
        EXPECT_EQ(calls, c.cancelAfter);
    }
    EXPECT_EQ(picture.pixels(), p.px);
}

TEST(SeamCarve, RefusesShortMasksAndReadsOnlyTheStartOfLongOnes) {
    const CarvePlain p = carvePicture(6, 5, CarveLook::noise, 13, true, true);
    Bitmap32 picture(6, 5, p.px);
    // One byte short of 6 * 5 = 30.
    const Bytes shortMask(29, 0);
    for (int which = 0; which < 2; ++which) {
        try {
            SeamCarve::scale(picture, 4, 7, which == 0 ? &shortMask : nullptr, which == 1 ? &shortMask : nullptr,
                             CancelToken(), {});
            ADD_FAILURE() << "a short mask was taken";
        } catch (const HealError& e) {
            EXPECT_STREQ(e.what(), "The mask needs one byte per pixel.");
        }
    }
    Bytes longProtect = p.protect, longCarry = p.carry;
    // The surplus is 255, so reading it as part of the picture would protect pixels that are not
    // protected and change the result.
    longProtect.resize(200, 255);
    longCarry.resize(200, 7);
    const SeamCarve::Scaled exact = SeamCarve::scale(picture, 4, 7, &p.protect, &p.carry, CancelToken(), {});
    const SeamCarve::Scaled longer = SeamCarve::scale(picture, 4, 7, &longProtect, &longCarry, CancelToken(), {});
    EXPECT_EQ(exact.picture->pixels(), longer.picture->pixels());
    EXPECT_EQ(exact.carried, longer.carried);
    EXPECT_EQ(longer.carried->size(), 28u);
}

TEST(SeamCarve, RefusesWorkPastTheMemoryAllowanceAndHugeResults) {
    const char* const tooLarge = "This area is too large for the memory this computer has.";
    {
        testheal::MemoryPin pin(1); // the smallest allowance: 64 MiB
        Bitmap32 picture(1000, 1000);
        try {
            SeamCarve::scale(picture, 3000, 1000, nullptr, nullptr, CancelToken(), {});
            ADD_FAILURE() << "three times as wide was taken";
        } catch (const HealError& e) {
            EXPECT_STREQ(e.what(), tooLarge);
        }
        // Narrowing needs far less and goes ahead.
        EXPECT_EQ(SeamCarve::scale(picture, 999, 1000, nullptr, nullptr, CancelToken(), {}).picture->w, 999);
    }
    {
        testheal::MemoryPin pin(uint64_t(1) << 50);
        Bitmap32 picture(20000, 2300, Bitmap32::Unfilled{}); // never read
        try {
            // Exactly three times each side, so the size limits do not reduce it and all 60000 *
            // 6900 pixels are really asked for.
            SeamCarve::scale(picture, 60000, 6900, nullptr, nullptr, CancelToken(), {});
            ADD_FAILURE() << "a result of 414 million pixels was taken";
        } catch (const HealError& e) {
            EXPECT_STREQ(e.what(), tooLarge);
        }
    }
}

TEST(SeamCarve, TransposesPicturesAndMasks) {
    const CarvePlain p = carvePicture(5, 3, CarveLook::noise, 14, false, true);
    const auto t = SeamCarve::transpose(Bitmap32(5, 3, p.px));
    const Bytes tm = SeamCarve::transposeMask(p.carry, 5, 3);
    ASSERT_EQ(t->w, 3);
    ASSERT_EQ(t->h, 5);
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 5; ++x) {
            // Old pixel (x, y) lands at (y, x); in the mask that is x * 3 + y, since the new rows
            // are 3 long. Unequal sides make a mix-up of width and height show.
            EXPECT_EQ((*t)(y, x), p.px[size_t(y * 5 + x)]);
            EXPECT_EQ(tm[size_t(x * 3 + y)], p.carry[size_t(y * 5 + x)]);
        }
}

TEST(SeamCarve, FindSeamFillsThePlanesOfAStridedBuffer) {
    for (bool withProtect : {false, true}) {
        const CarvePlain p = carvePicture(9, 6, CarveLook::holes, 15, withProtect, false);
        // The same pixels in rows of 13, the tails holding anything.
        std::vector<uint32_t> wide(13 * 6, 0xFFFFFFFFu);
        // A tail byte of 255 taken for a pixel would add 100000 to an energy and show up in the
        // comparison.
        Bytes protect(13 * 6, 255);
        for (int64_t y = 0; y < 6; ++y)
            for (int64_t x = 0; x < 9; ++x) {
                wide[size_t(y * 13 + x)] = p.px[size_t(y * 9 + x)];
                if (withProtect) protect[size_t(y * 13 + x)] = p.protect[size_t(y * 9 + x)];
            }
        std::vector<int64_t> seam, cost;
        // 32 bits are enough for one pixel, at most 636 + 100000, while the costs add up over all
        // rows and need 64.
        std::vector<int32_t> energy;
        SeamCarve::findSeam(wide.data(), withProtect ? protect.data() : nullptr, 9, 6, 13, seam, cost, energy);
        std::vector<int64_t> wantEnergy, wantCost;
        EXPECT_EQ(seam, carveModelSeam(p, &wantEnergy, &wantCost));
        for (int64_t y = 0; y < 6; ++y)
            for (int64_t x = 0; x < 9; ++x) {
                // The engine's planes keep the buffer's stride of 13; the model's are packed at 9.
                EXPECT_EQ(energy[size_t(y * 13 + x)], wantEnergy[size_t(y * 9 + x)]);
                EXPECT_EQ(cost[size_t(y * 13 + x)], wantCost[size_t(y * 9 + x)]);
            }
    }
}

// Scales each picture with both the engine and the plain model and asks for identical pixels and
// carried bytes. A single seam or tie settled differently would shift the rest of a row, so any
// change to the seam rules has to be made in both.
TEST(SeamCarve, TheFastAnalysisCarvesLikeAFullOneEverySeam) {
    struct Case {
        int64_t w, h;
        CarveLook look;
        bool protect;
        // Targets shrink, grow or do both. 22 to 50 takes rounds to 33, 49 and 50, the last one
        // for a single seam.
        int64_t toW, toH;
    } cases[] = {
        {24, 18, CarveLook::noise, false, 10, 18}, {24, 18, CarveLook::noise, true, 13, 9},
        {20, 16, CarveLook::ties, false, 7, 30},   {20, 16, CarveLook::ties, true, 33, 5},
        {16, 12, CarveLook::flat, false, 40, 20},  {16, 12, CarveLook::flat, true, 3, 2},
        {22, 14, CarveLook::holes, false, 9, 25},  {22, 14, CarveLook::holes, true, 50, 14},
        {3, 20, CarveLook::noise, true, 1, 41},    {30, 2, CarveLook::ties, false, 75, 1},
        // Tall enough with a protect mask that costs pass 32 bits.
        {4, 22000, CarveLook::holes, true, 7, 22000}, {3, 22000, CarveLook::noise, true, 2, 22000},
    };
    uint32_t seed = 100;
    for (const Case& c : cases) {
        // The seed goes up before it is used, so the cases are numbered from 101 in the failure
        // messages.
        const CarvePlain p = carvePicture(c.w, c.h, c.look, ++seed, c.protect, true);
        const CarvePlain want = carveModelScale(p, c.toW, c.toH);
        const CarveRun run = carveScale(p, c.toW, c.toH);
        ASSERT_EQ(run.out.picture->w, want.w);
        ASSERT_EQ(run.out.picture->h, want.h);
        EXPECT_EQ(run.out.picture->pixels(), want.px) << "case " << seed;
        EXPECT_EQ(*run.out.carried, want.carry) << "case " << seed;
    }
    // Everything protected: the costs of the lower rows pass 32 bits.
    for (const int64_t toW : {3, 9}) {
        CarvePlain p = carvePicture(6, 22000, CarveLook::noise, 200, false, true);
        // Even the cheapest path now costs at least 22000 * 100000 = 2200000000, above the largest
        // signed 32-bit value, 2147483647. Every pixel carries the same surcharge, so the right
        // seams are those of the picture without a mask, and a cost that wrapped would choose
        // others.
        p.protect.assign(size_t(6 * 22000), 255);
        const CarvePlain want = carveModelScale(p, toW, 22000);
        const CarveRun run = carveScale(p, toW, 22000);
        EXPECT_EQ(run.out.picture->pixels(), want.px) << toW;
        EXPECT_EQ(*run.out.carried, want.carry) << toW;
    }
}

} // namespace vintor
