#include "VintorEngine/Pixels/Puppet.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vintor {
namespace {

using Pins = std::vector<Puppet::Point>;

void puppetExpectNear(Puppet::Point got, Puppet::Point want, double tolerance, const char* what) {
    EXPECT_NEAR(got.first, want.first, tolerance) << what;
    EXPECT_NEAR(got.second, want.second, tolerance) << what;
}

TEST(PuppetField, NoPinsOrUnmovedPinsGiveTheZeroField) {
    const Pins still = {{3, 4}, {20, 7}, {11, 30}};
    for (const Pins& from : {Pins{}, still}) {
        const Pins to = from;
        for (int64_t step : {1, 2, 4}) {
            const Puppet::Field f = Puppet::field(from, to, 23, 17, step);
            EXPECT_EQ(f.dx, std::vector<float>(23 * 17, 0.0f)) << from.size() << " pins, step " << step;
            EXPECT_EQ(f.dy, std::vector<float>(23 * 17, 0.0f)) << from.size() << " pins, step " << step;
        }
    }
    // Pins in from with no partner in to are not "moved": with none paired, nothing moves.
    const Puppet::Field f = Puppet::field(still, {}, 9, 5, 2);
    EXPECT_EQ(f.dx, std::vector<float>(45, 0.0f));
    EXPECT_EQ(f.dy, std::vector<float>(45, 0.0f));
}

TEST(PuppetField, OnePinMovesThePictureAlong) {
    const Pins from = {{10, 10}}, to = {{30, 15}};
    puppetExpectNear(Puppet::source(from, to, 30, 15), {10, 10}, 0, "on the pin");
    puppetExpectNear(Puppet::source(from, to, -4.5, 100.25), {-24.5, 95.25}, 0, "far from it");
    for (int64_t step : {1, 4}) {
        const Puppet::Field f = Puppet::field(from, to, 40, 25, step);
        ASSERT_EQ(f.dx.size(), 1000u);
        ASSERT_EQ(f.dy.size(), 1000u);
        for (size_t k = 0; k < f.dx.size(); ++k) {
            ASSERT_NEAR(f.dx[k], -20.0f, 1e-5f) << k;
            ASSERT_NEAR(f.dy[k], -5.0f, 1e-5f) << k;
        }
    }
}

TEST(PuppetSource, APinsToPositionGivesItsFromPosition) {
    // One pin dragged, one still.
    const Pins from = {{10, 10}, {60, 40}}, to = {{25, 5}, {60, 40}};
    EXPECT_EQ(Puppet::source(from, to, 25, 5), from[0]);
    EXPECT_EQ(Puppet::source(from, to, 60, 40), from[1]);
    // Near the still pin the picture hardly moves; halfway between, it does.
    puppetExpectNear(Puppet::source(from, to, 60.2, 40.1), {60.2, 40.1}, 0.1, "by the still pin");
    const Puppet::Point mid = Puppet::source(from, to, 42.5, 22.5);
    EXPECT_GT(std::hypot(mid.first - 42.5, mid.second - 22.5), 1.0);
    // Exactly on a pin wins over every other pin, even one at the same place: the first.
    const Pins crowd = {{0, 0}, {5, 5}, {90, 2}}, dragged = {{40, 40}, {40, 40}, {0, 0}};
    EXPECT_EQ(Puppet::source(crowd, dragged, 40, 40), crowd[0]);
    EXPECT_EQ(Puppet::source(crowd, dragged, 0, 0), crowd[2]);
    const Puppet::Field f = Puppet::field(from, to, 80, 50, 1);
    EXPECT_LT(std::hypot(f.dx[40 * 80 + 60], f.dy[40 * 80 + 60]), 0.3f);
    EXPECT_GT(std::hypot(f.dx[22 * 80 + 42], f.dy[22 * 80 + 42]), 5.0f);
}

TEST(PuppetSource, PinsTurnedTogetherTurnThePicture) {
    // Both pins a quarter turn about the origin (x towards y): the point shown at (0, 5)
    // comes from (5, 0), and the distance to the centre is kept.
    const Pins from = {{0, 0}, {10, 0}}, to = {{0, 0}, {0, 10}};
    puppetExpectNear(Puppet::source(from, to, 0, 5), {5, 0}, 1e-9, "turned");
    puppetExpectNear(Puppet::source(from, to, -3, 4), {4, 3}, 1e-9, "turned");
    // Moved together, they move the picture.
    const Pins moved = {{7, 2}, {17, 2}};
    puppetExpectNear(Puppet::source(from, moved, 30, -8), {23, -10}, 1e-9, "moved");
}

TEST(PuppetField, OnlyPairedPinsTakePart) {
    const Pins from = {{10, 10}, {50, 30}, {5, 35}}, to = {{14, 12}, {50, 30}};
    const Pins firstTwo(from.begin(), from.begin() + 2);
    EXPECT_EQ(Puppet::source(from, to, 20, 20), Puppet::source(firstTwo, to, 20, 20));
    const Puppet::Field three = Puppet::field(from, to, 60, 40, 4);
    const Puppet::Field two = Puppet::field(firstTwo, to, 60, 40, 4);
    EXPECT_EQ(three.dx, two.dx);
    EXPECT_EQ(three.dy, two.dy);
    // Counts that differ are no sign of pins left in place: the paired pins here still
    // sit where they were stuck in, and the field is worked out, giving (nearly) nothing.
    const Pins still = {{10, 10}, {50, 30}};
    const Puppet::Field f = Puppet::field(from, still, 60, 40, 4);
    for (size_t k = 0; k < f.dx.size(); ++k) {
        ASSERT_NEAR(f.dx[k], 0.0f, 1e-4f) << k;
        ASSERT_NEAR(f.dy[k], 0.0f, 1e-4f) << k;
    }
}

TEST(PuppetField, EmptyPictureGivesEmptyArrays) {
    const Pins from = {{1, 1}}, to = {{5, 5}};
    for (const auto& [w, h] : {std::pair<int64_t, int64_t>{0, 10}, {10, 0}, {0, 0}, {-3, 8}}) {
        const Puppet::Field f = Puppet::field(from, to, w, h, 4);
        EXPECT_TRUE(f.dx.empty()) << w << "x" << h;
        EXPECT_TRUE(f.dy.empty()) << w << "x" << h;
    }
}

// A bend with three pins, so the field is far from linear between nodes.
const Pins puppetBendFrom = {{2, 2}, {9, 3}, {4, 11}};
const Pins puppetBendTo = {{2, 2}, {14, 6}, {1, 9}};

float puppetNodeDx(double x, double y) {
    return float(Puppet::source(puppetBendFrom, puppetBendTo, x, y).first - x);
}

TEST(PuppetField, NodesLieEveryStepFromTheFirstPixelCentre) {
    // Width 10 at step 4: node columns at 0.5, 4.5, 8.5 and 12.5, the last past the edge.
    const Puppet::Field f = Puppet::field(puppetBendFrom, puppetBendTo, 10, 6, 4);
    ASSERT_EQ(f.dx.size(), 60u);
    // Pixels on a node take the node's value as it is.
    for (const auto& [x, y] : {std::pair<int64_t, int64_t>{0, 0}, {4, 0}, {8, 0}, {8, 4}, {0, 4}})
        EXPECT_EQ(f.dx[size_t(y * 10 + x)], puppetNodeDx(double(x) + 0.5, double(y) + 0.5)) << x << "," << y;
    // Pixel 9 lies a quarter of the way from the node at 8.5 to the one at 12.5.
    const float a = puppetNodeDx(8.5, 0.5), b = puppetNodeDx(12.5, 0.5);
    EXPECT_NEAR(f.dx[9], 0.75f * a + 0.25f * b, 1e-5f);
    // And row 5 a quarter of the way from the row of nodes at 4.5 to the one at 8.5.
    const float c = puppetNodeDx(4.5, 4.5), d = puppetNodeDx(4.5, 8.5);
    EXPECT_NEAR(f.dx[5 * 10 + 4], 0.75f * c + 0.25f * d, 1e-5f);
    // The test means something only if the far nodes differ from the edge's own values.
    EXPECT_GT(std::fabs(b - puppetNodeDx(10.5, 0.5)), 0.05f);
}

TEST(PuppetField, AStepBelowOneCountsAsOne) {
    const Puppet::Field one = Puppet::field(puppetBendFrom, puppetBendTo, 12, 9, 1);
    for (int64_t x = 0; x < 12; ++x)
        EXPECT_EQ(one.dx[size_t(3 * 12 + x)], puppetNodeDx(double(x) + 0.5, 3.5)) << x;
    for (int64_t step : {0, -1, -100}) {
        const Puppet::Field f = Puppet::field(puppetBendFrom, puppetBendTo, 12, 9, step);
        EXPECT_EQ(f.dx, one.dx) << step;
        EXPECT_EQ(f.dy, one.dy) << step;
    }
}

TEST(PuppetField, EveryNodeHasTheBitsOfItsOwnSolve) {
    // Rows of nodes are solved several at once where they can be: at step 1 every
    // pixel is a node, and each must equal source() there exactly. Pins on a pixel
    // centre (one exactly on a node), pins turned, and more pins than are kept.
    struct Case {
        const char* what;
        Pins from, to;
    };
    std::vector<Case> cases = {
        {"two pins", {{3, 4}, {30, 20}}, {{5, 4}, {28, 25}}},
        {"a pin on a node", {{10.5, 6.5}, {33, 2}, {2, 20}}, {{10.5, 6.5}, {40, 9}, {-3, 18}}},
        {"turned", {{5, 5}, {35, 5}, {20, 22}}, {{20, -2}, {28, 26}, {8, 14}}},
    };
    Case many{"70 pins", {}, {}};
    for (int k = 0; k < 70; ++k) {
        const double x = 1.3 + double(k % 10) * 3.9, y = 0.7 + double(k / 10) * 3.3;
        many.from.push_back({x, y});
        many.to.push_back({x + std::sin(double(k)) * 2.5, y + std::cos(double(k) * 1.7) * 1.5});
    }
    cases.push_back(many);
    const int64_t w = 41, h = 25;
    for (const Case& c : cases) {
        const Puppet::Field f = Puppet::field(c.from, c.to, w, h, 1);
        int differs = 0;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const double px = double(x) + 0.5, py = double(y) + 0.5;
                const Puppet::Point s = Puppet::source(c.from, c.to, px, py);
                const size_t i = size_t(y * w + x);
                if ((f.dx[i] != float(s.first - px) || f.dy[i] != float(s.second - py)) && ++differs <= 3)
                    ADD_FAILURE() << c.what << " at " << x << "," << y;
            }
        EXPECT_EQ(differs, 0) << c.what;
    }
}

TEST(PuppetField, RowsFromTheNodesAreTheFieldsRows) {
    const Pins from = {{20, 30}, {200, 40}, {120, 160}, {60, 150}};
    const Pins to = {{25, 28}, {230, 70}, {110, 150}, {60, 150}};
    for (int64_t step : {1, 2, 4}) {
        const Puppet::Field want = Puppet::field(from, to, 257, 190, step);
        const Puppet::Nodes nodes = Puppet::nodes(from, to, 257, 190, step);
        std::vector<float> dx(257), dy(257);
        for (int64_t y : {0, 3, 100, 189}) {
            Puppet::fieldRow(nodes, y, dx.data(), dy.data());
            EXPECT_TRUE(std::equal(dx.begin(), dx.end(), want.dx.begin() + y * 257)) << step << " row " << y;
            EXPECT_TRUE(std::equal(dy.begin(), dy.end(), want.dy.begin() + y * 257)) << step << " row " << y;
        }
    }
    // No pins moved: rows of zeros, nothing solved.
    const Puppet::Nodes still = Puppet::nodes(from, from, 257, 190, 4);
    EXPECT_TRUE(still.still);
    std::vector<float> dx(257, 1.0f), dy(257, 1.0f);
    Puppet::fieldRow(still, 7, dx.data(), dy.data());
    EXPECT_EQ(std::count(dx.begin(), dx.end(), 0.0f), 257);
    EXPECT_EQ(std::count(dy.begin(), dy.end(), 0.0f), 257);
}

TEST(PuppetField, EveryRowIsItsCellsNodesMixedAcrossThenDown) {
    // Each value is the single-precision bilinear mix of its cell's four nodes,
    // across first and then down, at every step and over widths that end on a
    // cell's edge, inside a cell, or before a second cell.
    const Pins from = {{3, 4}, {60, 8}, {30, 40}, {10, 44}};
    const Pins to = {{5, 2}, {70, 20}, {25, 35}, {10, 44}};
    for (int64_t step : {1, 2, 3, 4, 5}) {
        for (int64_t w : {3, 7, 8, 12, 13, 67}) {
            const int64_t h = 23;
            const Puppet::Nodes nodes = Puppet::nodes(from, to, w, h, step);
            ASSERT_FALSE(nodes.still);
            std::vector<float> dx(static_cast<size_t>(w)), dy(static_cast<size_t>(w));
            int differs = 0;
            for (int64_t y = 0; y < h; ++y) {
                Puppet::fieldRow(nodes, y, dx.data(), dy.data());
                const int64_t j = std::min(y / step, nodes.gh - 2);
                const float ty = float(y - j * step) / float(step);
                for (int64_t x = 0; x < w; ++x) {
                    const int64_t i = std::min(x / step, nodes.gw - 2);
                    const float tx = float(x - i * step) / float(step);
                    auto mixed = [&](const std::vector<float>& g) {
                        const size_t at = size_t(j * nodes.gw + i), below = at + size_t(nodes.gw);
                        return ((1.0f - tx) * g[at] + tx * g[at + 1]) * (1.0f - ty) +
                               ((1.0f - tx) * g[below] + tx * g[below + 1]) * ty;
                    };
                    differs += dx[size_t(x)] != mixed(nodes.gx) || dy[size_t(x)] != mixed(nodes.gy);
                }
            }
            EXPECT_EQ(differs, 0) << "step " << step << ", width " << w;
        }
    }
}

TEST(PuppetField, SameBitsOnAnyNumberOfThreads) {
    const Pins from = {{20, 30}, {200, 40}, {120, 160}, {60, 150}};
    const Pins to = {{25, 28}, {230, 70}, {110, 150}, {60, 150}};
    for (int64_t step : {2, 4}) {
        const Puppet::Field want = Puppet::field(from, to, 257, 190, step);
        for (int threads : {1, 3, 8}) {
            tbb::task_arena arena(threads);
            Puppet::Field got;
            arena.execute([&] { got = Puppet::field(from, to, 257, 190, step); });
            ASSERT_EQ(got.dx, want.dx) << threads << " threads, step " << step;
            ASSERT_EQ(got.dy, want.dy) << threads << " threads, step " << step;
        }
    }
}

} // namespace
} // namespace vintor
