// The region graph and the search heap.

#include "VintorEngine/Segment/SegmentGraph.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace vintor {

namespace {

// A w x h working image whose cell (x, y) has lab (10 x, y, 0, 0) and rgb (x / w, y / h, 0, 1).
std::shared_ptr<Segment::Small> ramp(int64_t w, int64_t h) {
    // Means and steps can then be worked out by hand: a cell and its right neighbour differ by 10
    // in lab lane 0, a cell and the one below by 1 in lane 1.
    auto s = std::make_shared<Segment::Small>();
    s->w = w;
    s->h = h;
    s->lab = std::make_shared<SharedBuffer<Segment::Vec4>>(w * h, Segment::Vec4{});
    s->rgb = std::make_shared<SharedBuffer<Segment::Vec4>>(w * h, Segment::Vec4{});
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            (*s->lab)[y * w + x] = {10.0f * float(x), float(y), 0, 0};
            (*s->rgb)[y * w + x] = {float(x) / float(w), float(y) / float(h), 0, 1};
        }
    return s;
}

// labels holds one region number per cell, row by row, so its size must match the image s. n may
// count regions that no cell uses.
std::shared_ptr<Segment::Graph> graphOf(const std::vector<int32_t>& labels, int64_t n, const Segment::Small& s) {
    SharedBuffer<int32_t> plane(int64_t(labels.size()), 0);
    std::copy(labels.begin(), labels.end(), plane.p);
    return Segment::buildGraph(plane, n, s);
}

// Each region owns four consecutive entries in side: its cells on the top, bottom, left and right
// edges of the image.
std::vector<int64_t> sidesOf(const Segment::Graph& g, int64_t v) {
    return {g.side.begin() + 4 * v, g.side.begin() + 4 * v + 4};
}

} // namespace

TEST(SegmentGraph, OneRegion) {
    auto s = ramp(5, 3);
    auto g = graphOf(std::vector<int32_t>(15, 0), 1, *s);
    EXPECT_EQ(g->n, 1);
    // start has n + 1 entries. Region v's neighbours occupy positions start[v] up to but not
    // including start[v + 1], so equal values mean an empty list.
    EXPECT_EQ(g->start, (std::vector<int64_t>{0, 0}));
    EXPECT_TRUE(g->nbr.empty());
    EXPECT_EQ(sidesOf(*g, 0), (std::vector<int64_t>{5, 5, 3, 3}));
    EXPECT_EQ(g->size[0], 15);
    EXPECT_FLOAT_EQ(g->cx[0], 2.0f);
    EXPECT_FLOAT_EQ(g->cy[0], 1.0f);
    EXPECT_FLOAT_EQ(g->lab[0][0], 20.0f);
    EXPECT_FLOAT_EQ(g->lab[0][1], 1.0f);
    // The mean of 0, 0.2, 0.4, 0.6 and 0.8 across the five columns.
    EXPECT_FLOAT_EQ(g->rgb[0][0], 0.4f);
    // x1 and y1 are exclusive, one past the last column and row.
    EXPECT_EQ((std::vector<int64_t>{g->x0[0], g->y0[0], g->x1[0], g->y1[0]}), (std::vector<int64_t>{0, 0, 5, 3}));
}

// Columns 0-1 against 2-3 of a 4 x 3 image.
TEST(SegmentGraph, VerticalSplit) {
    auto s = ramp(4, 3);
    std::vector<int32_t> labels(12);
    for (int64_t i = 0; i < 12; ++i) labels[size_t(i)] = i % 4 < 2 ? 0 : 1;
    auto g = graphOf(labels, 2, *s);
    EXPECT_EQ(g->start, (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(g->nbr, (std::vector<int32_t>{1, 0}));
    // Each shared border is stored twice, once per region, and its length counts touching cell
    // pairs: here one in each of three rows.
    EXPECT_EQ(g->len, (std::vector<float>{3, 3}));
    EXPECT_EQ(g->contrast, (std::vector<float>{10, 10})); // lab L* steps 10 per column
    EXPECT_EQ(sidesOf(*g, 0), (std::vector<int64_t>{2, 2, 3, 0}));
    EXPECT_EQ(sidesOf(*g, 1), (std::vector<int64_t>{2, 2, 0, 3}));
    EXPECT_EQ((std::vector<int64_t>{g->x0[1], g->y0[1], g->x1[1], g->y1[1]}), (std::vector<int64_t>{2, 0, 4, 3}));
    EXPECT_FLOAT_EQ(g->cx[1], 2.5f);
    EXPECT_FLOAT_EQ(g->lab[1][0], 25.0f);
}

// Corner cell region 0, centre region 2, the rest region 1: 0 and 2 touch only diagonally.
TEST(SegmentGraph, DiagonalContactIsNoNeighbour) {
    auto s = ramp(3, 3);
    auto g = graphOf({0, 1, 1, 1, 2, 1, 1, 1, 1}, 3, *s);
    // Region 1 has two entries, while regions 0 and 2 have one each, both naming region 1.
    EXPECT_EQ(g->start, (std::vector<int64_t>{0, 1, 3, 4}));
    EXPECT_EQ(g->nbr, (std::vector<int32_t>{1, 0, 2, 1}));
    EXPECT_EQ(g->len, (std::vector<float>{2, 2, 4, 4}));
    // Region 0's pair: cell (0,0) against (1,0) differs by 10 in L*, against (0,1) by 1 in the second lane.
    EXPECT_FLOAT_EQ(g->contrast[0], 5.5f);
    // Contrast is the mean over the pair's contacts, (10 + 1) / 2, and the reverse entry carries
    // the same value.
    EXPECT_FLOAT_EQ(g->contrast[1], 5.5f);
}

TEST(SegmentGraph, OneRowCountsTopAndBottomAndUnusedRegionsStayEmpty) {
    auto s = ramp(4, 1);
    auto g = graphOf({0, 0, 2, 2}, 3, *s);
    // In a single row each cell counts towards both the top and the bottom edge.
    EXPECT_EQ(sidesOf(*g, 0), (std::vector<int64_t>{2, 2, 1, 0}));
    EXPECT_EQ(sidesOf(*g, 2), (std::vector<int64_t>{2, 2, 0, 1}));
    EXPECT_EQ(g->size[1], 0);
    // An unused region keeps an inverted box, with x0 above x1, so size must be checked before the
    // box is used. Its mean stays 0 rather than becoming a division by zero.
    EXPECT_EQ(g->x0[1], std::numeric_limits<int64_t>::max());
    EXPECT_EQ(g->x1[1], 0);
    EXPECT_EQ(g->cx[1], 0.0f);
    EXPECT_EQ(g->start, (std::vector<int64_t>{0, 1, 1, 2}));
    EXPECT_EQ(g->nbr, (std::vector<int32_t>{2, 0}));
}

// Pairs are numbered as the scan first meets them and each list keeps that order.
TEST(SegmentGraph, EntryOrderFollowsTheScan) {
    auto s = ramp(3, 3);
    // 0 0 1
    // 2 3 1
    // 2 3 3
    auto g = graphOf({0, 0, 1, 2, 3, 1, 2, 3, 3}, 4, *s);
    // Met in order: (0,2), (0,1), (0,3), (2,3), (1,3).
    EXPECT_EQ(g->start, (std::vector<int64_t>{0, 3, 5, 7, 10}));
    // At each cell the right neighbour is met before the lower one, so (0,1) precedes (0,3) at
    // cell (1,0). Region 3 therefore lists 0, 2, 1, not ascending order.
    EXPECT_EQ(g->nbr, (std::vector<int32_t>{2, 1, 3, 0, 3, 0, 3, 0, 2, 1}));
    // Pairs (1,3) and (2,3) are met twice, which lengthens the existing entry to 2 instead of
    // adding another.
    EXPECT_EQ(g->len, (std::vector<float>{1, 1, 1, 1, 2, 1, 2, 1, 2, 2}));
    EXPECT_EQ(Segment::Graph::empty()->n, 0);
    // Even with no regions, start keeps its closing entry.
    EXPECT_EQ(Segment::Graph::empty()->start, (std::vector<int64_t>{0}));
}

TEST(SegmentHeap, OrderAndTies) {
    Segment::Heap heap;
    EXPECT_FALSE(heap.pop().has_value());
    for (auto [id, key] : {std::pair{0, 3.0f}, {1, 1.0f}, {2, 2.0f}}) heap.push(id, key);
    for (float want : {1.0f, 2.0f, 3.0f}) {
        auto got = heap.pop();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->second, want);
    }
    EXPECT_FALSE(heap.pop().has_value());
    // The drained heap is used again here. With equal keys, the id that is both lower and pushed
    // earlier comes out first.
    heap.push(7, 4.0f);
    heap.push(8, 4.0f);
    EXPECT_EQ(heap.pop()->first, 7);
    EXPECT_EQ(heap.pop()->first, 8);

    // Many keys with repeats come out sorted, each id once.
    std::mt19937 random(5);
    // Key comes first in these pairs, the reverse of what pop returns, so that sorting orders by
    // key and then id.
    std::vector<std::pair<float, int32_t>> pushed;
    for (int32_t i = 0; i < 500; ++i) {
        float key = float(random() % 40);
        heap.push(i, key);
        pushed.push_back({key, i});
    }
    std::vector<std::pair<float, int32_t>> popped;
    while (auto top = heap.pop()) popped.push_back({top->second, top->first});
    ASSERT_EQ(popped.size(), pushed.size());
    // This compares keys alone, so it accepts any order among ties, and it has to run before the
    // sort below rearranges popped.
    EXPECT_TRUE(std::is_sorted(popped.begin(), popped.end(), [](auto& a, auto& b) { return a.first < b.first; }));
    // With both lists sorted, equality shows that no id was lost, repeated or given another key.
    std::sort(popped.begin(), popped.end());
    std::sort(pushed.begin(), pushed.end());
    EXPECT_EQ(popped, pushed);
}

} // namespace vintor
