// Colour mixture fits, chiefly their degenerate inputs.

#include "VintorEngine/Segment/ColourModels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace vintor {

namespace {

using Segment::Gmm;

// One side's pixels with optional pixels of the other side and skipped ones mixed in.
struct GmmPixels {
    // The buffers run in parallel, one entry per pixel. At the start each pixel has mask true and
    // skip false, so it counts for the side that fit asks for, and a test changes single entries
    // to take pixels out.
    SharedBuffer<Gmm::Colour> colours;
    SharedBuffer<bool> mask;
    SharedBuffer<bool> skip;
    SharedBuffer<int32_t> labels;
    explicit GmmPixels(const std::vector<Gmm::Colour>& cs)
        : colours(int64_t(cs.size()), Gmm::Colour{}), mask(int64_t(cs.size()), true),
          skip(int64_t(cs.size()), false), labels(int64_t(cs.size()), 0) {
        for (size_t i = 0; i < cs.size(); ++i) colours[int64_t(i)] = cs[i];
    }
    // Passes true as the side, so the model is fitted to pixels whose mask is true and whose skip
    // is false. Component numbers come back in labels.
    bool fit(Gmm& g, bool initialise) { return g.fit(colours, mask, skip, true, labels, initialise); }
};

// inv holds nine numbers per component, so component j starts at 9 * j. Within a 3 x 3 matrix the
// diagonal sits at offsets 0, 4 and 8, which is what e % 4 == 0 picks out.
void expectScaledIdentity(const Gmm& g, int64_t j, double diagonal) {
    for (int e = 0; e < 9; ++e) EXPECT_DOUBLE_EQ(g.inv[size_t(9 * j + e)], e % 4 == 0 ? diagonal : 0.0) << e;
}

} // namespace

TEST(GmmDegenerate, OneRepeatedColourGivesOneComponentWithTheFloorCovariance) {
    GmmPixels px(std::vector<Gmm::Colour>(50, {10, 200, 30}));
    Gmm g(3);
    ASSERT_TRUE(px.fit(g, true));
    EXPECT_EQ(g.wt, (std::vector<double>{1, 0, 0}));
    // Fifty equal colours have no spread, so the covariance is the floor alone: 4 on the diagonal.
    // That gives the determinant 4 * 4 * 4 = 64 and the inverse diagonal 1 / 4 = 0.25.
    EXPECT_DOUBLE_EQ(g.det[0], 64);
    expectScaledIdentity(g, 0, 0.25);
    EXPECT_DOUBLE_EQ(g.mean[0], 10);
    EXPECT_DOUBLE_EQ(g.mean[1], 200);
    EXPECT_DOUBLE_EQ(g.mean[2], 30);
    // At the mean the exponent is zero, which leaves (2 pi)^(-3/2) = 0.0634936 divided by the root
    // of the determinant, sqrt(64) = 8.
    EXPECT_NEAR(g.density(0, {10, 200, 30}), 0.063493635934241 / 8, 1e-15);
    EXPECT_EQ(g.density(1, {10, 200, 30}), 0);
}

TEST(GmmDegenerate, FewerPixelsThanComponentsLeavesTheRestWeightless) {
    // Single-pixel clusters are never split, so two pixels make two components.
    GmmPixels px({{0, 0, 0}, {255, 255, 255}});
    Gmm g(5);
    ASSERT_TRUE(px.fit(g, true));
    EXPECT_EQ(g.wt, (std::vector<double>{0.5, 0.5, 0, 0, 0}));
    EXPECT_NE(px.labels[0], px.labels[1]);
    for (int64_t j = 0; j < 2; ++j) {
        EXPECT_DOUBLE_EQ(g.det[size_t(j)], 64);
        expectScaledIdentity(g, j, 0.25);
    }
}

TEST(GmmDegenerate, BlackAndWhiteStopSplittingOnceEachClusterIsFlat) {
    std::vector<Gmm::Colour> cs;
    // White falls on i = 0, 3, ..., 27, so 10 of the 30 pixels are white and 20 are black.
    for (int i = 0; i < 30; ++i) cs.push_back(i % 3 == 0 ? Gmm::Colour{255, 255, 255} : Gmm::Colour{0, 0, 0});
    GmmPixels px(cs);
    Gmm g(5);
    ASSERT_TRUE(px.fit(g, true));
    std::vector<double> weights = g.wt;
    // Sorted because which colour gets which component is not part of the expectation. The check
    // on g.wt[2] to g.wt[4] below still demands that the used components come first.
    std::sort(weights.begin(), weights.end());
    EXPECT_EQ(weights, (std::vector<double>{0, 0, 0, 10.0 / 30, 20.0 / 30}));
    EXPECT_EQ(g.wt[2] + g.wt[3] + g.wt[4], 0);
}

TEST(GmmDegenerate, ASideWithoutPixelsAnswersFalseAndKeepsTheModel) {
    GmmPixels px({{1, 2, 3}, {40, 50, 60}, {200, 10, 10}});
    Gmm g(2);
    ASSERT_TRUE(px.fit(g, true));
    const Gmm before = g;
    // No pixel is on the false side, and skipped pixels never count.
    EXPECT_FALSE(g.fit(px.colours, px.mask, px.skip, false, px.labels, false));
    // With every pixel skipped, even a call that asks for a fresh start must fail before it
    // touches the model; the comparisons with the earlier copy show that.
    for (int64_t i = 0; i < 3; ++i) px.skip[i] = true;
    EXPECT_FALSE(px.fit(g, true));
    GmmPixels empty({});
    EXPECT_FALSE(empty.fit(g, true));
    EXPECT_EQ(g.wt, before.wt);
    EXPECT_EQ(g.mean, before.mean);
    EXPECT_EQ(g.inv, before.inv);
    EXPECT_EQ(g.det, before.det);
}

TEST(GmmDegenerate, AModelWithoutWeightsIsStartedAfreshInsteadOfLabellingNothing) {
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0, 6);
    std::vector<Gmm::Colour> cs;
    for (int i = 0; i < 400; ++i) {
        const float base = i % 2 ? 200.0f : 40.0f;
        cs.push_back({base + noise(rng), 100 + noise(rng), 255 - base + noise(rng)});
    }
    // Two copies of the same pixels, so that the labels written by one fit cannot influence the
    // other.
    GmmPixels fresh(cs), started(cs);
    Gmm g(2), reference(2);
    // g has not been fitted yet and the call does not ask for initialisation. The result must
    // still match reference exactly, which was initialised on request from the same colours.
    ASSERT_TRUE(fresh.fit(g, false));
    ASSERT_TRUE(started.fit(reference, true));
    EXPECT_DOUBLE_EQ(g.wt[0] + g.wt[1], 1);
    EXPECT_EQ(g.wt, reference.wt);
    EXPECT_EQ(g.mean, reference.mean);
}

TEST(GmmFit, TwoColourClustersAreFoundAndKeptByLaterFits) {
    std::mt19937 rng(9);
    std::normal_distribution<float> noise(0, 5);
    std::vector<Gmm::Colour> cs;
    for (int i = 0; i < 300; ++i) {
        // Three of four pixels are red, 225 of 300, hence the weight 0.75 below. That weight comes
        // out only if no pixel lands in the wrong cluster.
        const bool red = i % 4 != 0;
        cs.push_back({(red ? 220.0f : 20.0f) + noise(rng), 30 + noise(rng), (red ? 20.0f : 210.0f) + noise(rng)});
    }
    GmmPixels px(cs);
    Gmm g(2);
    ASSERT_TRUE(px.fit(g, true));
    // Pass 0 checks the initialised fit and pass 1 the refit that continues from it. The refit at
    // the end of pass 1 is only required to succeed.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // Component order is free, so the red one is found by its first channel: mean holds three
        // numbers per component, and mean[3] is the first channel of component 1.
        const size_t red = g.mean[0] > g.mean[3] ? 0 : 1;
        EXPECT_DOUBLE_EQ(g.wt[red], 0.75);
        EXPECT_NEAR(g.mean[3 * red], 220, 2);
        EXPECT_NEAR(g.mean[3 * (1 - red) + 2], 210, 2);
        for (int64_t i = 0; i < 300; ++i) EXPECT_EQ(size_t(px.labels[i]), i % 4 != 0 ? red : 1 - red) << i;
        ASSERT_TRUE(px.fit(g, false));
    }
}

TEST(GmmFit, OnlyThisSidesLabelsAreWritten) {
    GmmPixels px({{0, 0, 0}, {250, 250, 250}, {5, 5, 5}, {240, 240, 240}, {9, 9, 9}});
    // Pixel 1 goes to the other side and pixel 4 is skipped. Their labels, 77 and 66, lie outside
    // the two component numbers, so an unwanted write would show. Pixels 0, 2 and 3 remain: two
    // dark ones that must share a component and a bright one that must not.
    px.mask[1] = false;
    px.skip[4] = true;
    px.labels[1] = 77;
    px.labels[4] = 66;
    Gmm g(2);
    ASSERT_TRUE(px.fit(g, true));
    EXPECT_EQ(px.labels[1], 77);
    EXPECT_EQ(px.labels[4], 66);
    EXPECT_DOUBLE_EQ(g.wt[0] + g.wt[1], 1);
    EXPECT_NE(px.labels[0], px.labels[3]);
    EXPECT_EQ(px.labels[0], px.labels[2]);
}

} // namespace vintor
