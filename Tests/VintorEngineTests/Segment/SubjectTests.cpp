// Saliency, upsampling and the subject pipeline.

#include "VintorEngine/Segment/Subject.hpp"

#include "ProcessorCount.hpp"
#include "SegmentPictures.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace vintor {

namespace {

using segmentpictures::Disc;

// The disc reaches from about column 85 to 175 and row 45 to 135, so it stays clear of all four
// borders and only ground touches them.
const Disc subjectDisc{130, 90, 45};

Bitmap32 subjectPicture() {
    return segmentpictures::discPicture(260, 180, subjectDisc, Px::rgb(220, 60, 40), Px::rgb(60, 110, 160));
}

} // namespace

TEST(SegmentVaried, VisibleAndVariedContent) {
    CancelToken cancel;
    // Pictures of 50 x 40 lie far below the 512 limit, so the cases below count pixels and cells
    // as the same 2000.
    auto variedPicture = [&](const Bitmap32& b) { return Segment::varied(*Segment::reduce(b, 512, cancel)); };
    Bitmap32 plain(50, 40);
    plain.fill(Px::rgb(90, 120, 30));
    EXPECT_FALSE(variedPicture(plain)); // variance 0
    EXPECT_TRUE(variedPicture(segmentpictures::discPicture(50, 40, {25, 20, 10}, Px::gray(200), Px::gray(30))));
    EXPECT_FALSE(variedPicture(Bitmap32(50, 40))); // nothing visible
    struct Case {
        int64_t opaque; // of 2000 cells, the rest clear
        bool want;
    };
    // Visible cells need max(8, 20); below 97 % any colour will do, even one.
    const Case cases[] = {{19, false}, {20, true}, {1000, true}, {1939, true}, {1940, false}};
    for (const Case& c : cases) {
        Bitmap32 b(50, 40);
        // The first pixels in row order become opaque and the rest stay clear. With 1939 cells the
        // picture is just under 97 % of 2000 and its shape is enough; with 1940 colour has to
        // vary, and here it does not.
        for (int64_t i = 0; i < c.opaque; ++i) b.px[i] = Px::rgb(90, 120, 30);
        EXPECT_EQ(variedPicture(b), c.want) << c.opaque;
    }
}

TEST(SegmentSaliency, RegionCounts) {
    // One region for every 280 cells, rounded down and kept within 8 to 900: 2239 gives 7 and is
    // raised to 8, 2800 gives 10, 174592 gives 623, and 262144 would give 936 but stops at 900.
    const std::pair<int64_t, int64_t> cases[] = {{2239, 8}, {2240, 8}, {2800, 10}, {512 * 341, 623}, {512 * 512, 900}};
    for (auto [cells, k] : cases) EXPECT_EQ(Segment::subjectRegions(cells), k) << cells;
}

TEST(SegmentSaliency, NoneCases) {
    CancelToken cancel;
    // Two regions: no saliency.
    Segment::Graph two;
    two.n = 2;
    two.size = {10, 10};
    two.lab = {{50, 0, 0, 0}, {20, 0, 0, 0}};
    two.cx = {1, 3};
    two.cy = {1, 1};
    // The neighbours of region r are nbr[start[r]] up to, but not including, nbr[start[r + 1]], so
    // start has one entry more than there are regions.
    two.start = {0, 1, 2};
    two.nbr = {1, 0};
    two.side = {1, 1, 1, 0, 1, 1, 0, 1};
    EXPECT_FALSE(Segment::saliency(two, 4, 2, cancel));
    // Three regions of one colour: no contrast anywhere.
    Segment::Graph same;
    same.n = 3;
    same.size = {2, 2, 2};
    same.lab = {{50, 0, 0, 0}, {50, 0, 0, 0}, {50, 0, 0, 0}};
    same.cx = {0.5f, 2.5f, 4.5f};
    same.cy = {0.5f, 0.5f, 0.5f};
    // Three regions in a row: the middle one owns entries 1 and 2 of nbr, its neighbours 0 and 2,
    // while the outer ones have a single neighbour each.
    same.start = {0, 1, 3, 4};
    same.nbr = {1, 0, 2, 1};
    same.side = {2, 2, 1, 0, 2, 2, 0, 0, 2, 2, 0, 1};
    EXPECT_FALSE(Segment::saliency(same, 6, 2, cancel));
    // No region on the border (a graph that says so): none.
    Segment::Graph inner = same;
    // The colours now differ strongly, so contrast exists and only the missing border can be the
    // reason for no answer.
    inner.lab = {{90, 0, 0, 0}, {10, 0, 0, 0}, {50, 0, 0, 0}};
    // side holds four numbers for each region, hence 12 zeros for three regions.
    inner.side.assign(12, 0);
    EXPECT_FALSE(Segment::saliency(inner, 6, 2, cancel));
}

TEST(SegmentSaliency, TheDiscStandsOut) {
    CancelToken cancel;
    const auto small = Segment::reduce(subjectPicture(), 512, cancel);
    // The 260 x 180 picture has 46800 cells, which asks for 167 regions. The n that comes back is
    // the number to go by, since the graph and the saliency are sized by it.
    auto [labels, n] = Segment::slic(*small->lab, small->w, small->h, Segment::subjectRegions(small->w * small->h), 10,
                                     10, cancel, std::numeric_limits<int64_t>::max());
    const auto graph = Segment::buildGraph(*labels, n, *small);
    const auto s = Segment::saliency(*graph, small->w, small->h, cancel);
    ASSERT_TRUE(s);
    ASSERT_EQ(int64_t(s->size()), n);
    for (int64_t r = 0; r < n; ++r) {
        // A region counts as disc or ground by its centre, cut down to whole cells. Every region
        // must fall on its own side of 0.5, not just the average.
        const bool inside = subjectDisc.contains(int64_t(graph->cx[size_t(r)]), int64_t(graph->cy[size_t(r)]));
        if (inside) EXPECT_GT((*s)[size_t(r)], 0.5f) << r;
        else EXPECT_LT((*s)[size_t(r)], 0.5f) << r;
    }
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(Segment::saliency(*graph, small->w, small->h, stopped), CancelledError);
}

TEST(SegmentUpsample, Bilinear) {
    CancelToken cancel;
    const SharedBuffer<bool> one(1, true);
    const auto all = Segment::upsample(one, 1, 1, 4, 4, cancel);
    ASSERT_EQ(all->count, 16);
    for (uint8_t v : *all) EXPECT_EQ(v, 255);
    SharedBuffer<bool> pair(2, false);
    pair[0] = true;
    const auto row = Segment::upsample(pair, 2, 1, 4, 1, cancel);
    // Cell centres are mapped, so the four outputs sit at -0.25, 0.25, 0.75 and 1.25 in the
    // source. The ends clamp to 1 and 0; between them 0.75 * 255 rounds to 191 and 0.25 * 255 to
    // 64.
    EXPECT_EQ(std::vector<uint8_t>(row->begin(), row->end()), (std::vector<uint8_t>{255, 191, 64, 0}));
    // Down the same way: a 1 x 2 column to 1 x 4.
    const auto column = Segment::upsample(pair, 1, 2, 1, 4, cancel);
    EXPECT_EQ(std::vector<uint8_t>(column->begin(), column->end()), (std::vector<uint8_t>{255, 191, 64, 0}));
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(Segment::upsample(pair, 2, 1, 4, 1, stopped), CancelledError);
}

TEST(SegmentSubject, NothingStandsOut) {
    CancelToken cancel;
    Bitmap32 plain(80, 60);
    plain.fill(Px::rgb(200, 30, 30));
    Bitmap32 fewVisible(80, 60); // 40 of 4800 cells, below 1 %
    // One white pixel in column 40 of each of the first 40 rows; 1 % of 4800 would be 48.
    for (int64_t i = 0; i < 40; ++i) fewVisible.px[i * 80 + 40] = Px::gray(255);
    std::vector<double> reports;
    const Segment::Progress note = [&](double p) { reports.push_back(p); };
    EXPECT_FALSE(Segment::subject(Bitmap32(0, 0), cancel, note));
    // This has to come before the next calls, which share the same list: a picture without pixels
    // returns before its first report.
    EXPECT_TRUE(reports.empty());
    for (const Bitmap32* b : {&plain, &fewVisible}) EXPECT_FALSE(Segment::subject(*b, cancel, note));
    Bitmap32 tiny(3, 5); // 15 cells
    // The greys run from 0 to 14 * 17 = 238, so lack of variety is not what rules this picture
    // out.
    for (int64_t i = 0; i < 15; ++i) tiny.px[i] = Px::gray(int(i * 17));
    EXPECT_FALSE(Segment::subject(tiny, cancel, note));
}

TEST(SegmentSubject, FindsADiscOnAPlainGround) {
    CancelToken cancel;
    std::mutex lock;
    std::vector<double> reports;
    const auto sel = Segment::subject(subjectPicture(), cancel, [&](double p) {
        // The lock keeps the list whole should reports arrive from more than one thread.
        std::lock_guard<std::mutex> hold(lock);
        reports.push_back(p);
    });
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->w, 260);
    EXPECT_EQ(sel->h, 180);
    EXPECT_GE(segmentpictures::iou(*sel, [](int64_t x, int64_t y) { return subjectDisc.contains(x, y); }), 0.95);

    // 0, 0.1, 0.2, the cut's fifths in 0.2-0.6, 0.6, refinement's 0.6-1, and 1.
    ASSERT_GE(reports.size(), 6u);
    EXPECT_EQ(reports[0], 0.0);
    EXPECT_EQ(reports[1], 0.1);
    EXPECT_EQ(reports[2], 0.2);
    size_t i = 3;
    // The cut's section ends at the first report of exactly 0.6. In doubles 0.2 + 0.4 is slightly
    // more than 0.6, so a last fifth computed that way still belongs to the cut, and the upper
    // limit below allows for it.
    for (; i < reports.size() && reports[i] != 0.6; ++i) {
        EXPECT_GT(reports[i], 0.2);
        EXPECT_LE(reports[i], 0.6 + 1e-12);
        EXPECT_GT(reports[i], reports[i - 1]);
    }
    EXPECT_GT(i, 3u); // the cut reported
    ASSERT_LT(i, reports.size());
    // After 0.6 only the range is checked, not the order; the last report must still be exactly 1.
    for (++i; i < reports.size(); ++i) {
        EXPECT_GE(reports[i], 0.6);
        EXPECT_LE(reports[i], 1.0);
    }
    EXPECT_EQ(reports.back(), 1.0);
}

TEST(SegmentSubject, CancelThrows) {
    const Bitmap32 picture = subjectPicture();
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(Segment::subject(picture, stopped, nullptr), CancelledError);
    // Cancelling wins over the early return for an empty picture.
    EXPECT_THROW(Segment::subject(Bitmap32(0, 0), stopped, nullptr), CancelledError);
    // Stopped at each stage in turn: the cut, and everything after it.
    for (double at : {0.1, 0.2, 0.4, 0.6}) {
        // A new token for each stage, since the one before has been cancelled.
        CancelToken cancel;
        EXPECT_THROW(Segment::subject(picture, cancel,
                                      [&](double p) {
                                          // The token is cancelled from inside the callback, at
                                          // the first report that reaches the mark. With the cut's
                                          // fifths at 0.28, 0.36 and 0.44, a mark of 0.4 stops at
                                          // 0.44, in the middle of the cut.
                                          if (p >= at) cancel.cancel();
                                      }),
                     CancelledError)
            << at;
    }
}

TEST(SegmentSubject, SameBytesWhateverTheThreads) {
    const Bitmap32 picture = subjectPicture();
    CancelToken cancel;
    std::vector<std::vector<uint8_t>> results;
    for (int processors : {1, 2, 7}) {
        testpictures::Processors pretend(processors);
        const auto sel = Segment::subject(picture, cancel, nullptr);
        ASSERT_TRUE(sel);
        // Copied while sel is alive, so that the whole masks can be compared byte for byte after
        // the loop.
        results.emplace_back(sel->a, sel->a + sel->count());
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

} // namespace vintor
