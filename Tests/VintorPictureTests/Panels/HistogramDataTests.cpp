// Histogram counting: what a job takes from the document, how a count samples
// and what it skips, and the figures of one channel.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/Adjusting/HistogramData.hpp"

#include <QLocale>
#include <gtest/gtest.h>

#include <memory>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

using namespace vintor;

namespace {

// The fill covers exactly (0, 0) to (w, h), so on a w x h document one such layer in an opaque
// colour gives w x h countable pixels and no more.
std::shared_ptr<RasterLayer> histogramFilledLayer(int64_t w, int64_t h, uint32_t colour) {
    auto layer = std::make_shared<RasterLayer>();
    layer->pixels->fill(RectI(0, 0, w, h), colour);
    return layer;
}

std::unique_ptr<Document> histogramPictureOf(int64_t w, int64_t h, uint32_t colour) {
    auto doc = std::make_unique<Document>(w, h);
    doc->add(histogramFilledLayer(w, h, colour));
    return doc;
}

// The start value is int64_t(0) because std::accumulate sums in the type of its start value; a
// plain 0 would add the counts up in int.
int64_t histogramTotal(const std::vector<int64_t>& list) { return std::accumulate(list.begin(), list.end(), int64_t(0)); }

} // namespace

// One pixel gives the RGB channel three values: red 255, green 0 and blue 0. So bin 0 holds 2, bin
// 255 holds 1, the median is 0 and the mean is 255 / 3 = 85, yet pixels stays 1.
TEST(HistogramData, OnePureRedPixel) {
    auto doc = histogramPictureOf(1, 1, 0xFFFF0000);
    // Source 0 takes the composite and source 1 the selected layer; with one opaque layer and no
    // selection both must give the same figures.
    for (const int64_t source : {0, 1}) {
        const auto counted = HistogramCount::count(HistogramData::job(*doc, source));
        EXPECT_EQ(counted.k, 1);
        // The channel number is not a row of counts. The rows are luminosity, red, green, blue;
        // numbers() takes 0 for RGB together, 1 to 3 for red, green and blue, and 4 for
        // luminosity, which is row 0.
        const auto rgb = HistogramData::numbers(counted.counts, 0);
        EXPECT_EQ(rgb.hist[0], 2);
        EXPECT_EQ(rgb.hist[255], 1);
        EXPECT_EQ(rgb.pixels, 1);
        EXPECT_EQ(rgb.median, 0);
        EXPECT_DOUBLE_EQ(rgb.mean, 85);
        const auto red = HistogramData::numbers(counted.counts, 1);
        EXPECT_EQ(red.hist[255], 1);
        EXPECT_EQ(red.median, 255);
        EXPECT_EQ(red.pixels, 1);
        EXPECT_DOUBLE_EQ(red.std, 0);
        // 77 x 255 = 19635, plus 128 is 19763, and dividing by 256 in whole numbers gives 77.
        const auto luminosity = HistogramData::numbers(counted.counts, 4);
        EXPECT_EQ(luminosity.hist[77], 1) << "(77 x 255 + 128) / 256";
    }
}

// The step is the square root of the megapixels, rounded down and at least 1: 4000 x 3000 is 12
// megapixels, root 3.46, step 3, while 1999 x 1000 has root 1.41 and stays at 1. The k a count
// reports may differ from the step, because the composite is reduced by halving (4000 to 2000 to
// 1000, k = 4) while a layer's own pixels are read at the step itself (k = 3).
TEST(HistogramData, LargePicturesAreSampled) {
    struct Case {
        int64_t w, h, source, step, k;
    };
    for (const Case c : {Case{1000, 1000, 0, 1, 1}, Case{4000, 3000, 0, 3, 4}, Case{4000, 3000, 1, 3, 3},
                         Case{1999, 1000, 0, 1, 1}}) {
        auto doc = histogramPictureOf(c.w, c.h, 0xFF336699);
        const auto job = HistogramData::job(*doc, c.source);
        EXPECT_EQ(job.step, c.step) << c.w << " x " << c.h;
        // For a raster layer chosen through source 1 the job carries the layer in own; for the
        // composite own stays null.
        EXPECT_EQ(job.own != nullptr, c.source == 1);
        const auto counted = HistogramCount::count(job);
        EXPECT_EQ(counted.k, c.k) << c.w << " x " << c.h << " source " << c.source;
        const int64_t samples = histogramTotal(counted.counts[1]);
        // One sample stands for k x k pixels, so samples x k x k must come back to the picture's
        // area: at k = 4, 750,000 x 16 = 12,000,000. The 1% leaves room for sides that k does not
        // divide evenly, such as 4000 by 3.
        EXPECT_NEAR(double(samples * c.k * c.k), double(c.w * c.h), double(c.w * c.h) * 0.01);
        // The picture is one flat colour with red 0x33, so a sample in another red bin would mean
        // the sampling mixed or misread pixels.
        EXPECT_EQ(counted.counts[1][0x33], samples);
    }
}

// The alpha limit is 8: 0x07 is skipped, 0x08 and 0xFF are counted, so the total is 2. The white
// pixel at alpha 8 lands in bin 255 as one whole count, as colours are not weighted by their
// alpha.
TEST(HistogramData, FaintPixelsAndFaintSelectionsAreSkipped) {
    auto doc = std::make_unique<Document>(3, 1);
    auto layer = doc->add(std::make_shared<RasterLayer>());
    layer->pixels->set(0, 0, 0x07FFFFFF);
    layer->pixels->set(1, 0, 0x08FFFFFF);
    layer->pixels->set(2, 0, 0xFF000000);
    for (const int64_t source : {0, 1}) {
        const auto counted = HistogramCount::count(HistogramData::job(*doc, source));
        EXPECT_EQ(histogramTotal(counted.counts[0]), 2) << "source " << source;
        EXPECT_EQ(counted.counts[1][255], 1);

        // The selection limit is 128, and both limits must be passed. Pixel 0 is fully selected
        // but has alpha 7, pixel 1 has coverage 127, and pixel 2 passes with exactly 128, so the
        // one count left is black in bin 0.
        auto covered = std::make_shared<Selection>(3, 1);
        covered->a[0] = 255;
        covered->a[1] = 127;
        covered->a[2] = 128;
        doc->selection = covered;
        const auto half = HistogramCount::count(HistogramData::job(*doc, source));
        EXPECT_EQ(histogramTotal(half.counts[0]), 1);
        EXPECT_EQ(half.counts[0][0], 1);

        auto faint = std::make_shared<Selection>(3, 1);
        // Coverage 127 throughout leaves nothing to count. The fill writes three bytes through the
        // raw pointer, which must match the 3 x 1 size above.
        std::fill(faint->a, faint->a + 3, uint8_t(127));
        doc->selection = faint;
        const auto none = HistogramCount::count(HistogramData::job(*doc, source));
        for (int64_t channel = 0; channel < 5; ++channel) {
            // With no samples the mean and deviation must be 0 and not the result of dividing by
            // zero; a NaN would fail these comparisons.
            const auto n = HistogramData::numbers(none.counts, channel);
            EXPECT_EQ(histogramTotal(n.hist), 0);
            EXPECT_EQ(n.mean, 0);
            EXPECT_EQ(n.std, 0);
            EXPECT_EQ(n.median, 0);
            EXPECT_EQ(n.pixels, 0);
        }
        // The next source starts with the unselected count again; a selection left in place would
        // break its expected total of 2.
        doc->selection = nullptr;
    }
}

// For an active adjustment layer, source 1 counts the composite from the bottom up to and
// including that layer, so the job holds the grey layer and the adjustment. The opaque white layer
// above would put 16 pixels in bin 255 if it were let in.
TEST(HistogramData, AdjustmentLayersCountWhatTheyAffect) {
    auto doc = histogramPictureOf(4, 4, 0xFF808080);
    auto top = doc->add(std::make_shared<AdjustmentLayer>());
    auto above = doc->add(histogramFilledLayer(4, 4, 0xFFFFFFFF));
    doc->active = top;
    const auto upTo = HistogramData::job(*doc, 1);
    ASSERT_EQ(upTo.layers.size(), 2u);
    // The copy in the job keeps the id of the layer it was made from, so the two can be matched
    // although the pointers differ.
    EXPECT_EQ(upTo.layers[1]->id, top->id);
    EXPECT_NE(upTo.layers[1], top) << "a clone, not the live layer";
    EXPECT_EQ(upTo.what, "up to this adjustment");
    EXPECT_EQ(HistogramCount::count(upTo).counts[1][255], 0) << "the layer above is left out";

    auto group = std::make_shared<GroupLayer>();
    doc->active = above;
    doc->add(group);
    // This adjustment sits in a group's children and not in the document's own list, so there is
    // no "up to here" to cut the list at, and the job takes the whole picture.
    auto inner = std::make_shared<AdjustmentLayer>();
    inner->id = doc->newId();
    group->children = {inner};
    doc->active = inner;
    const auto whole = HistogramData::job(*doc, 1);
    EXPECT_EQ(whole.layers.size(), doc->layers.size());
    EXPECT_EQ(whole.what, "the whole picture");
    // Source 0 gives no description even while an adjustment is active; the extra words belong to
    // source 1, where the job may count something other than the layer's own pixels.
    EXPECT_EQ(HistogramData::job(*doc, 0).what, std::nullopt);

    // With no active layer, source 1 falls back to the whole picture instead of an empty job.
    doc->active = nullptr;
    EXPECT_EQ(HistogramData::job(*doc, 1).what, "the whole picture");
}

TEST(HistogramData, AGroupIsCountedAsIfShownPlainly) {
    auto doc = std::make_unique<Document>(8, 8);
    doc->add(histogramFilledLayer(8, 8, 0xFF0000FF));
    auto group = std::make_shared<GroupLayer>();
    doc->add(group);
    auto child = histogramFilledLayer(8, 8, 0xFFFF0000);
    // The child goes straight into group->children without passing through doc->add, so the test
    // gives it an id itself.
    child->id = doc->newId();
    group->children = {child};
    // The group is hidden, half transparent and clipped, and its contents must be counted all the
    // same: 8 x 8 = 64 red pixels, with nothing from the blue layer below. The job has to override
    // these settings on something other than the document's group.
    group->visible = false;
    group->opacity = 0.5;
    group->clip = true;
    doc->active = group;
    const auto job = HistogramData::job(*doc, 1);
    EXPECT_FALSE(group->visible) << "the document's group is left as it was";
    const auto counted = HistogramCount::count(job);
    EXPECT_EQ(counted.counts[1][255], 64);
    EXPECT_EQ(counted.counts[3][255], 0);
    EXPECT_EQ(job.what, std::nullopt);
}

// The values are 10 once and 20 three times: the mean is 70 / 4 = 17.5, the squared distances are
// 56.25 and 6.25, and the deviation divides by n = 4, not by n - 1. The running sum doubled is 2
// at value 10, short of 4, and 8 at 20, so the median is 20.
TEST(HistogramData, FiguresOfAChannel) {
    std::vector<std::vector<int64_t>> counts(4, std::vector<int64_t>(256, 0));
    counts[2][10] = 1;
    counts[2][20] = 3;
    const auto green = HistogramData::numbers(counts, 2);
    EXPECT_DOUBLE_EQ(green.mean, 17.5);
    EXPECT_NEAR(green.std, std::sqrt((56.25 + 3 * 6.25) / 4), 1e-12);
    EXPECT_EQ(green.median, 20);
    EXPECT_EQ(green.pixels, 4);
    // Two tens and two twenties put the middle between the values; the lower one is taken, since 2
    // x 2 already equals n.
    counts[2] = std::vector<int64_t>(256, 0);
    counts[2][10] = 2;
    counts[2][20] = 2;
    EXPECT_EQ(HistogramData::numbers(counts, 2).median, 10) << "the running sum doubled reaches n at 10";
    EXPECT_EQ(HistogramData::fills[1], 0xAAFF6B6Bu);
}

// The words depend on the default locale for digit grouping. The sampling note appears for k above
// 1 and gives k squared, so k = 3 reads "1 in 9"; the pixel figure itself is printed unscaled.
TEST(HistogramData, WordsUnderTheGraph) {
    // A QLocale built without arguments takes the current default, which is put back after the
    // loop so that later tests do not inherit the US format.
    const QLocale kept;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    HistogramData::Numbers n;
    n.mean = 127.5;
    n.std = 12.345;
    n.median = 96;
    n.pixels = 20000;
    struct Case {
        int64_t k;
        std::optional<std::string> what;
        const char* words;
    };
    for (const Case& c : {
             Case{1, std::nullopt, "Mean: 127.50     Std Dev: 12.35\nMedian: 96     Pixels: 20,000"},
             Case{2, std::nullopt, "Mean: 127.50     Std Dev: 12.35\nMedian: 96     Pixels: 20,000   (1 in 4 pixels)"},
             Case{3, "up to this adjustment",
                  "Mean: 127.50     Std Dev: 12.35\nMedian: 96     Pixels: 20,000   (1 in 9 pixels)\n"
                  "Shown: up to this adjustment"},
         })
        EXPECT_EQ(HistogramData::words(n, c.k, c.what), c.words) << c.k;
    QLocale::setDefault(kept);
    EXPECT_EQ(HistogramData::channels.size(), 5u);
    EXPECT_EQ(HistogramData::sources.back(), "Selected Layer");
}

// The composite of a large picture is counted tile by tile; the counts must be
// those of the engine's reduced picture, odd edges, faint pixels and selection included.
TEST(HistogramData, ReducedCountsMatchTheEnginesReducedPicture) {
    struct Case {
        int64_t w, h;
    };
    // Each size passes 4 megapixels, so the step is at least 2, while the reduction differs: 4 for
    // a width of 4001, 2 for 2300 and 8 for 9000.
    for (const Case c : {Case{4001, 1003}, Case{2300, 2300}, Case{9000, 500}}) {
        auto doc = std::make_unique<Document>(c.w, c.h);
        // Opaque noise under the left part, so blocks come opaque, partly clear and clear.
        auto under = doc->add(std::make_shared<RasterLayer>());
        // The shift by 8 clears the top byte of the product, so the noise fills the colour bits
        // alone and the alpha stays 0xFF.
        for (int64_t y = 0; y < c.h; ++y)
            for (int64_t x = 0; x < c.w * 3 / 5; ++x)
                under->pixels->set(x, y, 0xFF000000u | (uint32_t(x * 40503 + y * 9973) * 2654435761u >> 8));
        auto layer = doc->add(std::make_shared<RasterLayer>());
        // Sparse pixels, one in five along each third row with a start that moves with the row,
        // give many blocks both covered and bare pixels.
        for (int64_t y = 0; y < c.h; y += 3)
            for (int64_t x = (y * 7) % 5; x < c.w; x += 5) {
                const uint32_t v = uint32_t(x * 31 + y * 17);
                // A third of the values get alpha 5, under the limit of 8 by itself; the others
                // run from 192 to 255. What decides is the alpha of the reduced pixel, not that of
                // its sources.
                layer->pixels->set(x, y, (v % 3 == 0 ? 0x05u : 0xFFu - (v & 63)) << 24 | (v * 2654435761u & 0xFFFFFFu));
            }
        auto selection = std::make_shared<Selection>(c.w, c.h);
        // 13 is odd, so 256 pixels in a row run through all coverage values from 0 to 255 and both
        // sides of the limit at 128 occur throughout.
        for (int64_t i = 0; i < selection->count(); ++i) selection->a[i] = uint8_t((i * 13) % 256);
        for (const SelectionPtr& chosen : {SelectionPtr(), SelectionPtr(selection)}) {
            doc->selection = chosen;
            const auto job = HistogramData::job(*doc, 0);
            // At step 1 the count would not reduce, and the comparison below would miss the path
            // this test is for.
            ASSERT_GE(job.step, 2);
            const auto counted = HistogramCount::count(job);

            const auto small = Compositor::renderSmall(job.layers, c.w, c.h, 1000);
            // Odd widths make the ratio slightly uneven, so k is rounded: 4001 over 1000 or over
            // 1001 both give 4.
            const int64_t k = std::max<int64_t>(1, std::llround(double(c.w) / double(small->w)));
            EXPECT_EQ(counted.k, k) << c.w << " x " << c.h;
            std::vector<std::vector<int64_t>> expected(4, std::vector<int64_t>(256, 0));
            for (int64_t i = 0; i < small->h; ++i)
                for (int64_t j = 0; j < small->w; ++j) {
                    const uint32_t p = (*small)(j, i);
                    if (Px::a(p) < 8) continue;
                    // Coverage is read at one full-size pixel near the middle of the block, not
                    // averaged. At k = 4 block 0 reads x = 2; a block starting at 4000 would read
                    // 4002 and is held to the last column, 4000.
                    if (chosen && chosen->at(std::min(k / 2 + k * j, c.w - 1), std::min(k / 2 + k * i, c.h - 1)) < 128)
                        continue;
                    ++expected[0][size_t(Px::lum(p))];
                    ++expected[1][size_t(Px::r(p))];
                    ++expected[2][size_t(Px::g(p))];
                    ++expected[3][size_t(Px::b(p))];
                }
            EXPECT_EQ(counted.counts, expected) << c.w << " x " << c.h << (chosen ? " selected" : "");
            // Two empty tables would also compare equal, so the reference must hold something.
            EXPECT_GT(histogramTotal(expected[0]), 0);
        }
    }
}
