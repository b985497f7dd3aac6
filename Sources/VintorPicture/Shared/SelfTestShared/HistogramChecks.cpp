// What the Histogram counts and says, on pictures built in memory: the counts
// per channel, the words under the graph, what each source takes in, a
// selection, and the reduced count of a big picture. No window is opened.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Shared/Adjusting/HistogramData.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <QLocale>
#include <cmath>

namespace vintor::SharedChecks {

namespace {

// One channel's figures as the Histogram page would count them.
struct HistoCount {
    HistogramData::Numbers numbers;
    // The reduction factor: one pixel in k * k is counted, so 1 means a full count.
    int64_t k = 1;
    int64_t step = 1;
    // A note on what was counted, such as "up to this adjustment"; empty when there is nothing to
    // add.
    std::optional<std::string> what;
};

// Runs the whole chain at once on the calling thread: a job is made from the document, its pixels
// are counted, then the figures for one channel are taken from the counts. Source and channel are
// positions in HistogramData::sources and HistogramData::channels.
HistoCount histoCounted(Document& doc, int64_t source, int64_t channel) {
    const HistogramData::Job job = HistogramData::job(doc, source);
    const HistogramCount::Result result = HistogramCount::count(job);
    return {HistogramData::numbers(result.counts, channel), result.k, job.step, job.what};
}

// A bin outside the histogram reads as 0, so a missing histogram fails the comparisons with
// expected counts instead of reading out of range.
int64_t histoBin(const HistoCount& c, size_t bin) { return bin < c.numbers.hist.size() ? c.numbers.hist[bin] : 0; }

// Gives the layer an id from the document but does not add it; the caller places it in the layers
// or in a group.
std::shared_ptr<RasterLayer> histoLayer(Document& doc, const std::string& name) {
    auto layer = std::make_shared<RasterLayer>();
    layer->name = name;
    layer->id = doc.newId();
    return layer;
}

// The words with each line break written as " / ", as report texts carry them.
std::string histoOneLine(const std::string& words) {
    std::string out;
    for (char c : words) {
        if (c == '\n')
            out += " / ";
        else
            out += c;
    }
    return out;
}

} // namespace

void histogram(CheckDriver&) {
    SelfTest::section("Shared code: the Histogram's counts (the same checks on every edition)");

    auto doc = std::make_shared<Document>(200, 100, 72.0);
    doc->name = "Histogram 200";
    auto background = histoLayer(*doc, "Background");
    background->pixels->fill(RectI{0, 0, 100, 100}, 0xFF000000u);
    background->pixels->fill(RectI{100, 0, 100, 100}, 0xFFFFFFFFu);
    doc->layers = {background};
    doc->active = background;
    doc->history().reset("New");

    // 1. Half black, half white.
    const HistoCount rgb = histoCounted(*doc, 0, 0);
    // The size is tested first so that the loop over bins 1 to 254 stays in range.
    bool others = rgb.numbers.hist.size() == 256;
    for (size_t i = 1; others && i < 255; ++i) others = rgb.numbers.hist[i] == 0;
    // RGB adds the three channels together: 10,000 black pixels put 3 x 10,000 = 30,000 in bin 0,
    // and white does the same in bin 255. The pixel figure is not tripled and stays at 20,000.
    const bool a = others && histoBin(rgb, 0) == 30000 && histoBin(rgb, 255) == 30000 &&
                   std::abs(rgb.numbers.mean - 127.5) <= 1e-6 && rgb.numbers.pixels == 20000 && rgb.k == 1 &&
                   !rgb.what;
    const std::string words = HistogramData::words(rgb.numbers, rgb.k, rgb.what);
    // The expected number is formatted with the default locale, because the thousands separator
    // varies between systems.
    const std::string grouped = "Pixels: " + QLocale().toString(qlonglong(20000)).toStdString();
    // Every value lies 127.5 from the mean, so the deviation equals the mean. Searching from
    // position 0 makes rfind a test of how the text starts, and "pixels)" would belong to the note
    // on a reduced count.
    const bool b = words.rfind("Mean: 127.50     Std Dev: 127.50", 0) == 0 &&
                   words.find(grouped) != std::string::npos && words.find("pixels)") == std::string::npos;
    // Luminosity gives one value per pixel, so the bars are 10,000 high, not 30,000.
    const HistoCount lum = histoCounted(*doc, 0, 4);
    const bool c = histoBin(lum, 0) == 10000 && histoBin(lum, 255) == 10000 && lum.numbers.pixels == 20000;
    // The order matters as well as the names, since the script picks channels and sources by
    // index: 1 is Red, 3 Blue, 4 Luminosity, and source 1 is the selected layer.
    const bool d = HistogramData::channels == std::vector<std::string>{"RGB", "Red", "Green", "Blue", "Luminosity"} &&
                   HistogramData::sources == std::vector<std::string>{"Entire Image", "Selected Layer"};
    SelfTest::check(a && b && c && d && HistogramData::fills.size() == 4,
                    "half black, half white is two bars at the ends: Mean 127.5, Pixels 20,000 (RGB, and "
                    "Luminosity), in the words under the graph; the channels and sources by name (" +
                        SelfTest::list(std::vector<bool>{a, b, c, d}) + ", " + histoOneLine(words) + ")");

    // 2. Channels, sources and selections.
    background->pixels->fill(RectI{0, 0, 100, 100}, 0xFFE5484Du);
    background->pixels->fill(RectI{100, 0, 100, 100}, 0xFF2050D0u);
    auto patch = histoLayer(*doc, "Patch");
    patch->pixels->fill(RectI{10, 10, 20, 10}, 0xFF808080u);
    doc->layers.push_back(patch);
    doc->active = patch;

    const HistoCount red = histoCounted(*doc, 0, 1);
    // The red bytes of the three fills are E5, 20 and 80 in hex, which are 229, 32 and 128. The
    // loop then requires the other bins to be empty.
    bool e = histoBin(red, 229) >= 1 && histoBin(red, 32) >= 1 && histoBin(red, 128) >= 1;
    for (size_t i = 0; e && i < red.numbers.hist.size(); ++i)
        if (i != 229 && i != 32 && i != 128) e = red.numbers.hist[i] == 0;
    const HistoCount alone = histoCounted(*doc, 1, 4);
    // The patch is 20 by 10, so 200 pixels; the transparent rest of the layer must not be counted.
    const bool f = alone.numbers.pixels == 200 && histoBin(alone, 128) == 200 && !alone.what;
    doc->selection = Select::rect(200, 100, RectI{0, 0, 100, 100});
    const HistoCount blue = histoCounted(*doc, 0, 3);
    // The selection covers the left half, 10,000 pixels: 200 of the grey patch at 128 and 9,800 of
    // the background at 77. Blue 208 occurs just in the right half, so its bin must be empty.
    const bool g = histoBin(blue, 77) + histoBin(blue, 128) == 10000 && histoBin(blue, 208) == 0;
    // Cleared so that the group and adjustment counts below are not limited to the left half.
    doc->selection = nullptr;

    auto group = std::make_shared<GroupLayer>();
    group->name = "Group";
    group->id = doc->newId();
    auto grey = histoLayer(*doc, "Grey");
    grey->pixels->fill(RectI{20, 20, 40, 40}, 0xFF808080u);
    group->children = {grey};
    doc->layers.push_back(group);
    doc->active = group;
    const HistoCount grouped1600 = histoCounted(*doc, 1, 4);
    // The group holds one grey square of 40 by 40, so 1,600 pixels; the layers beneath it must not
    // add to the count.
    const bool h = histoBin(grouped1600, 128) == 1600 && grouped1600.numbers.pixels == 1600;

    auto invert = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("invert"));
    invert->name = "Invert";
    invert->id = doc->newId();
    doc->layers.push_back(invert);
    doc->active = invert;
    const HistoCount upTo = histoCounted(*doc, 1, 4);
    // An adjustment has no pixels of its own, so the count takes in the full 200 by 100 picture
    // and the note says so.
    const bool i = upTo.what == std::optional<std::string>("up to this adjustment") && upTo.numbers.pixels == 20000;
    SelfTest::check(e && f && g && h && i,
                    "by channel (Red: 229, 32 and the grey's 128); \"Selected Layer\" the layer alone, a group what "
                    "it makes on its own, an adjustment the picture up to it; with a selection only what is "
                    "selected (" +
                        SelfTest::list(std::vector<bool>{e, f, g, h, i}) + ")");

    // 3. A big picture.
    auto big = std::make_shared<Document>(2100, 2000, 72.0);
    auto bigBackground = histoLayer(*big, "Background");
    // One flat colour, hex 60 or 96, keeps the median at 96 whichever pixels the reduced count
    // takes.
    bigBackground->pixels->fill(big->canvas(), 0xFF606060u);
    big->layers = {bigBackground};
    big->active = bigBackground;
    const HistoCount reduced = histoCounted(*big, 0, 0);
    const std::string bigWords = HistogramData::words(reduced.numbers, reduced.k, reduced.what);
    // The note is built from the factor actually used, so it must agree with the count: a k of 2
    // has to read "(1 in 4 pixels)".
    const bool noted = bigWords.find("(1 in " + std::to_string(reduced.k * reduced.k) + " pixels)") != std::string::npos;
    SelfTest::check(reduced.step == 2 && reduced.k >= 2 && noted && reduced.numbers.median == 96,
                    "a big picture is counted in a smaller copy, and the words say how (" + histoOneLine(bigWords) +
                        ")");
}

} // namespace vintor::SharedChecks
