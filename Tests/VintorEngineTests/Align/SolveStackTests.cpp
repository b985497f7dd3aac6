// Solving whole stacks: from features laid out by hand, so that every road of
// linking and placing can be taken on purpose, and from generated pictures, cut
// from one textured scene, shifted, turned and scaled.

#include "VintorEngine/Align/Align.hpp"
#include "VintorEngine/Align/Placement.hpp"

#include "MoveSupport.hpp"

#include "ProcessorCount.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace vintor {
// Apart from the other alignment tests that share a unity batch.
namespace alignSolveStackTests {
namespace {

using Align::Found;
using Align::Move;
using Align::Point;
using Align::Projection;
using testalign::cornerGap;
using testalign::similarity;

// Features laid out by hand

// Feature descriptors unlike each other, so each pairs only with its own copy.
class Descriptors {
public:
    explicit Descriptors(unsigned seed) : random(seed) {}
    std::array<float, 64> next() {
        std::normal_distribution<float> value(0, 1);
        std::array<float, 64> d{};
        for (float& v : d) v = value(random);
        return d;
    }

private:
    std::mt19937 random;
};

// Two pictures' features: each point of `moved` pairs with its place in `into`.
struct MatchedPair {
    Found into;
    Found moved;
};

// `count` features of the moved picture, spread over it, and where the move takes them.
void addMatched(MatchedPair& pair, const Move& m, size_t count, Descriptors& descriptors, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> x(0, int(pair.moved.extent.w) - 1), y(0, int(pair.moved.extent.h) - 1);
    for (size_t k = 0; k < count; ++k) {
        const Point p{double(x(random)), double(y(random))};
        const Point q = Align::apply(m, p);
        const auto d = descriptors.next();
        pair.moved.features.push_back({float(p.x * pair.moved.scale), float(p.y * pair.moved.scale), d});
        pair.into.features.push_back({float(q.x * pair.into.scale), float(q.y * pair.into.scale), d});
    }
}

MatchedPair pairOf(double w, double h) {
    MatchedPair p;
    p.into.extent = p.moved.extent = {w, h};
    return p;
}

Align::Solved solveFound(const std::vector<Found>& pictures, Projection projection,
                         std::vector<double>* progress = nullptr) {
    return Align::solveFound(pictures, projection, CancelToken(), [&](double p) {
        if (progress) progress->push_back(p);
    });
}

// Generated pictures

// A scene of many overlapping boxes and discs of every colour over a gentle
// ramp: corners everywhere, no two patches alike.
std::shared_ptr<Bitmap32> boxesScene(int64_t w, int64_t h, unsigned seed) {
    auto s = std::make_shared<Bitmap32>(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) (*s)(x, y) = Px::rgb(int(60 + 80 * x / w), int(90 + 60 * y / h), 120);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> px(0, w - 1), py(0, h - 1), size(4, 36);
    std::uniform_int_distribution<int> channel(0, 255), round(0, 2);
    const int64_t shapes = w * h / 300;
    for (int64_t k = 0; k < shapes; ++k) {
        const int64_t x0 = px(random), y0 = py(random), sw = size(random), sh = size(random);
        const uint32_t c = Px::rgb(channel(random), channel(random), channel(random));
        const bool disc = round(random) == 0;
        for (int64_t y = y0; y < std::min(h, y0 + sh); ++y)
            for (int64_t x = x0; x < std::min(w, x0 + sw); ++x) {
                if (disc) {
                    const double dx = (x - x0 - sw / 2.0) / (sw / 2.0), dy = (y - y0 - sh / 2.0) / (sh / 2.0);
                    if (dx * dx + dy * dy > 1) continue;
                }
                (*s)(x, y) = c;
            }
    }
    return s;
}

// A w x h picture whose pixel (x, y) shows the scene at toScene(x, y), bilinearly.
std::shared_ptr<const Bitmap32> viewOf(const Bitmap32& s, const Move& toScene, int64_t w, int64_t h) {
    auto out = std::make_shared<Bitmap32>(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const Point p = Align::apply(toScene, {double(x), double(y)});
            const double fx = std::floor(p.x), fy = std::floor(p.y);
            const double tx = p.x - fx, ty = p.y - fy;
            double sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const uint32_t c = s.clamped(int64_t(fx) + dx, int64_t(fy) + dy);
                    const double wgt = (dx ? tx : 1 - tx) * (dy ? ty : 1 - ty);
                    sum[0] += wgt * Px::r(c), sum[1] += wgt * Px::g(c), sum[2] += wgt * Px::b(c);
                }
            (*out)(x, y) = Px::rgb(Px::clamp(sum[0]), Px::clamp(sum[1]), Px::clamp(sum[2]));
        }
    return out;
}

// The move that carries picture j's pixels into picture i's, from how both see the scene.
Move trueMove(const Move& iToScene, const Move& jToScene) { return Align::mul(*Align::invert(iToScene), jToScene); }

// Film grain: one random grey a pixel, within ten levels of the middle. Too
// fine and faint for corners, yet every patch unlike any other.
std::shared_ptr<Bitmap32> grainScene(int64_t w, int64_t h, unsigned seed) {
    auto s = std::make_shared<Bitmap32>(w, h);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(118, 138);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int g = level(random);
            (*s)(x, y) = Px::rgb(g, g, g);
        }
    return s;
}

size_t featureCount(const Bitmap32& picture) {
    const Align::Grey g = Align::grey(picture, 900);
    return Align::features(g.g, g.w, g.h, 900).size();
}

} // namespace

// Stacks of features laid out by hand

TEST(AlignSolveStack, TwelveMatchesLinkElevenDoNot) {
    for (const size_t agreeing : {size_t(11), size_t(12)}) {
        MatchedPair pair = pairOf(400, 300);
        Descriptors descriptors(1);
        addMatched(pair, Align::translation(250, 8), agreeing, descriptors, 2);
        // Matched features that each go their own way.
        std::mt19937 random(3);
        std::uniform_real_distribution<double> far(-900, 900);
        for (int k = 0; k < 10; ++k)
            addMatched(pair, Align::translation(far(random), far(random)), 1, descriptors, 10 + unsigned(k));
        const Align::Solved s = solveFound({pair.into, pair.moved}, Projection::reposition);
        ASSERT_EQ(s.moves.size(), 2u);
        EXPECT_EQ(s.moves[0], Align::identity);
        if (agreeing < 12) {
            EXPECT_EQ(s.moves[1], std::nullopt);
        } else {
            EXPECT_EQ(s.moves[1], Align::translation(250, 8));
        }
    }
}

TEST(AlignSolveStack, PointsAreInEachPicturesOwnPixels) {
    // Features of a picture reduced to half size, placed onto one found at full size.
    MatchedPair pair = pairOf(1800, 1200);
    pair.moved.scale = 0.5;
    Descriptors descriptors(4);
    const Move m = similarity(3, 1, 420.5, -60.25);
    addMatched(pair, m, 40, descriptors, 5);
    const Align::Solved s = solveFound({pair.into, pair.moved}, Projection::collage);
    ASSERT_TRUE(s.moves[1].has_value());
    EXPECT_LT(cornerGap(*s.moves[1], m, 1800, 1200), 0.01);
}

TEST(AlignSolveStack, AutoRestartsAsCollageWhenAPlacementSpreadsTooFar) {
    // 20 features say picture 1 is sheared over 7 of its widths, 14 that it is shifted.
    MatchedPair pair = pairOf(300, 300);
    Descriptors descriptors(6);
    addMatched(pair, {1, 6, 0, 0, 1, 0, 0, 0, 1}, 20, descriptors, 7);
    addMatched(pair, Align::translation(200, 30), 14, descriptors, 8);
    const std::vector<Found> stack{pair.into, pair.moved};

    std::vector<double> progress;
    const Align::Solved automatic = solveFound(stack, Projection::auto_, &progress);
    ASSERT_TRUE(automatic.moves[1].has_value());
    EXPECT_LT(cornerGap(*automatic.moves[1], Align::translation(200, 30), 300, 300), 1e-6)
        << "the shift, found by the collage run";
    EXPECT_EQ(progress, (std::vector<double>{0.3, 1, 0.3, 1})) << "solved twice";

    // Perspective refuses the sheared placement and has nothing else.
    progress.clear();
    const Align::Solved perspective = solveFound(stack, Projection::perspective, &progress);
    EXPECT_EQ(perspective.moves[1], std::nullopt);
    EXPECT_EQ(progress, (std::vector<double>{0.3, 1}));
}

TEST(AlignSolveStack, AutoKeepsABelievablePerspective) {
    MatchedPair pair = pairOf(400, 300);
    Descriptors descriptors(9);
    const Move bent{1.02, 0.03, 180, -0.02, 0.98, -7, 0.0001, -0.00005, 1};
    addMatched(pair, bent, 40, descriptors, 10);
    std::vector<double> progress;
    const Align::Solved s = solveFound({pair.into, pair.moved}, Projection::auto_, &progress);
    ASSERT_TRUE(s.moves[1].has_value());
    EXPECT_LT(cornerGap(*s.moves[1], bent, 400, 300), 1e-3);
    EXPECT_EQ(progress, (std::vector<double>{0.3, 1}));
}

TEST(AlignSolveStack, AutoRetriesAPairAsCollage) {
    // 14 features of 164 agree on a turn and shift: samples of two find them, samples of four do not.
    MatchedPair pair = pairOf(400, 300);
    Descriptors descriptors(11);
    const Move m = similarity(3, 1, 250, 20);
    addMatched(pair, m, 14, descriptors, 12);
    std::mt19937 random(13);
    std::uniform_real_distribution<double> far(-900, 900);
    for (int k = 0; k < 150; ++k)
        addMatched(pair, Align::translation(far(random), far(random)), 1, descriptors, 100 + unsigned(k));
    const Align::Solved perspective = solveFound({pair.into, pair.moved}, Projection::perspective);
    EXPECT_EQ(perspective.moves[1], std::nullopt);
    const Align::Solved automatic = solveFound({pair.into, pair.moved}, Projection::auto_);
    ASSERT_TRUE(automatic.moves[1].has_value());
    EXPECT_LT(cornerGap(*automatic.moves[1], m, 400, 300), 1e-3);

    // Grown 2.5 times each way: no perspective model is believable and the
    // collage link's placement is not either, so even the collage run leaves it out.
    MatchedPair grown = pairOf(400, 300);
    addMatched(grown, similarity(2, 2.5, 30, 10), 30, descriptors, 14);
    EXPECT_EQ(solveFound({grown.into, grown.moved}, Projection::auto_).moves[1], std::nullopt);
    EXPECT_EQ(solveFound({grown.into, grown.moved}, Projection::perspective).moves[1], std::nullopt);
}

TEST(AlignSolveStack, TheMiddlePictureIsTheReference) {
    // 0 overlaps 1, 1 overlaps 2, 0 and 2 share nothing.
    Descriptors descriptors(13);
    Found left, middle, right;
    left.extent = middle.extent = right.extent = {400, 300};
    MatchedPair a{middle, left};
    addMatched(a, Align::translation(-300, 5), 30, descriptors, 14);
    MatchedPair b{a.into, right};
    addMatched(b, Align::translation(290, -4), 25, descriptors, 15);
    const Align::Solved s = solveFound({a.moved, b.into, b.moved}, Projection::collage);
    EXPECT_EQ(s.reference, 1);
    ASSERT_EQ(s.moves.size(), 3u);
    EXPECT_EQ(s.moves[1], Align::identity);
    ASSERT_TRUE(s.moves[0].has_value());
    ASSERT_TRUE(s.moves[2].has_value());
    EXPECT_LT(cornerGap(*s.moves[0], Align::translation(-300, 5), 400, 300), 1e-6);
    EXPECT_LT(cornerGap(*s.moves[2], Align::translation(290, -4), 400, 300), 1e-6);
}

// Generated pictures

TEST(AlignSolvePictures, RepositionShiftsByWholePixels) {
    const auto world = boxesScene(1200, 700, 20);
    const auto a = viewOf(*world, Align::translation(100, 150), 600, 400);
    const auto b = viewOf(*world, Align::translation(430.4, 150), 600, 400);
    const Align::Solved s = Align::solve({a, b}, Projection::reposition, CancelToken());
    ASSERT_EQ(s.moves.size(), 2u);
    ASSERT_TRUE(s.moves[1].has_value());
    const Move& m = *s.moves[1];
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(m[1], 0);
    EXPECT_EQ(m[3], 0);
    EXPECT_EQ(m[4], 1);
    EXPECT_EQ(m[2], std::round(m[2]));
    EXPECT_EQ(m[5], std::round(m[5]));
    EXPECT_NEAR(std::fabs(m[2]), 330, 1);
    EXPECT_NEAR(m[5], 0, 1);
}

TEST(AlignSolvePictures, TurnedAndScaledCropsLineUp) {
    const auto world = boxesScene(1400, 900, 21);
    const Move first = Align::translation(200, 150);
    const Move second = Align::mul(Align::translation(520, 230), similarity(3, 1.04, 0, 0));
    const auto a = viewOf(*world, first, 700, 500);
    const auto b = viewOf(*world, second, 700, 500);
    const Move expected = trueMove(first, second);
    for (const Projection p : {Projection::auto_, Projection::perspective, Projection::collage}) {
        const Align::Solved s = Align::solve({a, b}, p, CancelToken());
        ASSERT_EQ(s.moves.size(), 2u);
        EXPECT_EQ(s.moves[s.reference], Align::identity);
        const int64_t other = 1 - s.reference;
        ASSERT_TRUE(s.moves[size_t(other)].has_value()) << int(p);
        const Move want = other == 1 ? expected : *Align::invert(expected);
        EXPECT_LT(cornerGap(*s.moves[size_t(other)], want, 700, 500), 2.0) << int(p);
    }
}

TEST(AlignSolvePictures, ThreeCropsAcrossTakeTheMiddleAsReference) {
    const auto world = boxesScene(1600, 600, 22);
    const Move left = Align::translation(50, 80), middle = Align::translation(450, 90),
               right = Align::translation(850, 70);
    const auto a = viewOf(*world, left, 600, 420);
    const auto b = viewOf(*world, middle, 600, 420);
    const auto c = viewOf(*world, right, 600, 420);
    const Align::Solved s = Align::solve({a, b, c}, Projection::auto_, CancelToken());
    EXPECT_EQ(s.reference, 1);
    ASSERT_EQ(s.moves.size(), 3u);
    ASSERT_TRUE(s.moves[0].has_value());
    ASSERT_TRUE(s.moves[2].has_value());
    EXPECT_LT(cornerGap(*s.moves[0], trueMove(middle, left), 600, 420), 2.0);
    EXPECT_LT(cornerGap(*s.moves[2], trueMove(middle, right), 600, 420), 2.0);
}

TEST(AlignSolvePictures, CropsOfGrainLineUpByTheShiftTheirCorrelationFinds) {
    struct Case {
        int64_t w, h;
        // From each crop to the next, four fifths of it overlapping.
        int64_t stepX, stepY;
    };
    // The larger crops are reduced for their planes, so the shift is found
    // again on the pictures themselves.
    for (const Case c : {Case{500, 400, 100, 7}, Case{1400, 1000, 280, -23}}) {
        const auto world = grainScene(c.w + 2 * c.stepX, c.h + 60, 31);
        std::vector<std::shared_ptr<const Bitmap32>> crops;
        for (int64_t k = 0; k < 3; ++k) {
            const Move at = Align::translation(double(k * c.stepX), double(30 + k * c.stepY));
            crops.push_back(viewOf(*world, at, c.w, c.h));
        }
        ASSERT_EQ(featureCount(*crops[0]), 0u) << "the grain must leave nothing for the features";
        for (const Projection p : {Projection::auto_, Projection::reposition}) {
            const Align::Solved s = Align::solve(crops, p, CancelToken());
            ASSERT_EQ(s.moves.size(), 3u);
            for (const auto& m : s.moves) ASSERT_TRUE(m.has_value()) << c.w << " " << int(p);
            const Move first = *s.moves[0];
            for (int64_t k = 1; k < 3; ++k) {
                // Crop k's pixels in crop 0's, as the solved moves have them.
                const Move relative = Align::mul(*Align::invert(first), *s.moves[size_t(k)]);
                EXPECT_LE(cornerGap(relative, Align::translation(double(k * c.stepX), double(k * c.stepY)),
                                    double(c.w), double(c.h)),
                          1.0)
                    << c.w << " " << int(p) << " " << k;
            }
        }
    }
}

TEST(AlignSolvePictures, GrainCropsOfTwoSizesLineUpOnPlanesOfOneScale) {
    // Reduced for their features by different factors, found again at one.
    const auto world = grainScene(1700, 1200, 32);
    const auto large = viewOf(*world, Align::translation(0, 0), 1400, 1000);
    const auto small = viewOf(*world, Align::translation(350, 120), 1000, 700);
    const Align::Solved s = Align::solve({large, small}, Projection::reposition, CancelToken());
    ASSERT_EQ(s.moves.size(), 2u);
    ASSERT_TRUE(s.moves[0] && s.moves[1]);
    EXPECT_EQ(Align::mul(*Align::invert(*s.moves[0]), *s.moves[1]), Align::translation(350, 120));
}

TEST(AlignSolvePictures, UnrelatedTexturesStayApart) {
    // Grain of two seeds, loud noise of two seeds, and grain against loud noise.
    const auto grainA = grainScene(400, 300, 41), grainB = grainScene(400, 300, 42);
    const auto loud = [](unsigned seed) {
        auto s = std::make_shared<Bitmap32>(400, 300);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> level(0, 255);
        for (int64_t i = 0; i < s->count(); ++i) {
            const int g = level(random);
            s->px[i] = Px::rgb(g, g, g);
        }
        return s;
    };
    const auto loudA = loud(43), loudB = loud(44);
    const std::pair<std::shared_ptr<const Bitmap32>, std::shared_ptr<const Bitmap32>> pairs[] = {
        {grainA, grainB}, {loudA, loudB}, {grainA, loudA}};
    for (const auto& [a, b] : pairs)
        for (const Projection p : {Projection::auto_, Projection::reposition}) {
            const Align::Solved s = Align::solve({a, b}, p, CancelToken());
            ASSERT_EQ(s.moves.size(), 2u);
            EXPECT_EQ(s.moves[s.reference], Align::identity);
            EXPECT_EQ(s.moves[size_t(1 - s.reference)], std::nullopt) << int(p);
        }
}

TEST(AlignSolvePictures, SameMovesOnAnyNumberOfThreads) {
    const auto world = boxesScene(1500, 1200, 23);
    const std::vector<std::shared_ptr<const Bitmap32>> stack{
        viewOf(*world, Align::translation(100, 100), 640, 480),
        viewOf(*world, Align::mul(Align::translation(420, 160), similarity(-3, 1, 0, 0)), 640, 480),
        viewOf(*world, Align::mul(Align::translation(700, 250), similarity(2, 0.97, 0, 0)), 640, 480),
        // Larger than the planes features are found on, so it is reduced first.
        viewOf(*world, Align::mul(Align::translation(350, 250), similarity(0, 0.82, 0, 0)), 1100, 1000),
    };
    std::vector<Align::Solved> runs;
    for (const int processors : {1, 2, 8, 8}) {
        const testpictures::Processors pinned(processors);
        tbb::task_arena arena(processors);
        arena.execute([&] { runs.push_back(Align::solve(stack, Projection::auto_, CancelToken())); });
    }
    int64_t placed = 0;
    for (const auto& m : runs[0].moves) placed += m.has_value();
    EXPECT_GE(placed, 3);
    for (size_t r = 1; r < runs.size(); ++r) {
        EXPECT_EQ(runs[r].reference, runs[0].reference) << r;
        ASSERT_EQ(runs[r].moves.size(), runs[0].moves.size());
        for (size_t k = 0; k < runs[0].moves.size(); ++k) {
            ASSERT_EQ(runs[r].moves[k].has_value(), runs[0].moves[k].has_value()) << r << " " << k;
            if (runs[0].moves[k]) {
                EXPECT_EQ(std::memcmp(runs[r].moves[k]->data(), runs[0].moves[k]->data(), sizeof(Move)), 0)
                    << r << " " << k;
            }
        }
    }
}

} // namespace alignSolveStackTests
} // namespace vintor
