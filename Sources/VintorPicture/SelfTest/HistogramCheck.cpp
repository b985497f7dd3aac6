// The Histogram page on a picture whose histogram is known exactly: the
// whole picture and the active layer alone, by channel, and following the
// picture as it changes.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/HistogramTab.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QComboBox>
#include <QElapsedTimer>

namespace vintor::SelfTest {

namespace {

// Left half black, right half white, 10,000 pixels each, so the expected figures can be worked out
// by hand. The history is reset last, which makes the finished picture its starting state.
std::shared_ptr<Document> histogramPicture() {
    auto doc = std::make_shared<Document>(200, 100);
    doc->name = "Histogram";
    auto background = std::make_shared<RasterLayer>();
    background->name = "Background";
    background->id = doc->newId();
    background->pixels->fill(RectI{0, 0, 100, 100}, 0xFF000000);
    background->pixels->fill(RectI{100, 0, 100, 100}, 0xFFFFFFFF);
    doc->layers = {background};
    doc->active = background;
    doc->history().reset("New");
    return doc;
}

// Sets both choices as the pop-ups would show them and counts at once.
void histogramChoose(HistogramTab& tab, int64_t channel, int64_t source) {
    tab.channel = channel;
    tab.channelPopup->setCurrentIndex(int(channel));
    tab.source = source;
    tab.sourcePopup->setCurrentIndex(int(source));
    // The result need not be there on return; callers follow with histogramWait before reading
    // data or numbers.
    tab.refresh();
}

void histogramWait(CheckDriver& driver, HistogramTab& tab, double seconds) {
    // The count is up to date once finished has caught up with generation. Running out of time is
    // not reported here; the check that follows judges whatever the page then holds.
    driver.spinUntil(seconds, [&tab] { return tab.finished == tab.generation; });
}

std::vector<int64_t> histogramCounts(const HistogramTab& tab) {
    // The result has 256 entries even when the page has no data, so callers may index any level. A
    // missing count reads as zeros and fails their checks instead of reading out of range.
    return tab.data && tab.data->size() == 256 ? *tab.data : std::vector<int64_t>(256, 0);
}

std::string histogramFixed(double value) { return fixedDecimals(value, 2); }

} // namespace

// Three rounds on one window: the two-bar picture, then coloured halves with a grey patch read by
// channel and by layer, then a fill that the page must notice by itself. Each round waits for its
// count before reading it.
void histogram144(CheckDriver& driver) {
    section("The Histogram panel (" + VintorFile::appName + " 1.43)");
    std::shared_ptr<Document> doc = histogramPicture();
    const CheckWindow window = driver.show(doc);
    PictureWindowModel* c = driver.model(window);
    const WindowWidgets widgets = QtCheckDriver::widgets(window);
    if (!c || !widgets.inspector || !widgets.inspector->histogramTab()) {
        check(false, "a picture for the Histogram opens");
        return;
    }
    InspectorPanel& inspector = *widgets.inspector;
    HistogramTab& tab = *inspector.histogramTab();
    inspector.show(4);
    histogramChoose(tab, 0, 0);
    histogramWait(driver, tab, 10);
    // The page shows what it counted.
    waitUntilDrawn(5, &tab);

    // Unlike histogramCounts, this keeps a missing count empty, so the size test fails and the
    // message shows -1 for both ends.
    const std::vector<int64_t> first = tab.data ? *tab.data : std::vector<int64_t>();
    bool twoBars = first.size() == 256 && first[0] > 0 && first[255] > 0;
    // Levels 1 to 254 must all be empty; the loop stops at the first that is not.
    for (size_t i = 1; twoBars && i < 255; ++i) twoBars = first[i] == 0;
    // The mean is (10,000 x 0 + 10,000 x 255) / 20,000 = 127.5, and the pixels are 200 x 100 =
    // 20,000. The bars themselves need only be above zero.
    check(inspector.tabCount() == 5 && twoBars && std::abs(tab.numbers.mean - 127.5) < 0.5 &&
              tab.numbers.pixels == 20000,
          "the Histogram panel (a tab beside Navigator and Info): half black, half white is two bars at the ends; "
          "Mean 127.5, Pixels 20,000 (ends " +
              std::to_string(first.empty() ? -1 : first.front()) + " and " +
              std::to_string(first.empty() ? -1 : first.back()) + ", mean " + histogramFixed(tab.numbers.mean) +
              ", std " + histogramFixed(tab.numbers.std) + ", median " + std::to_string(tab.numbers.median) +
              ", pixels " + std::to_string(tab.numbers.pixels) + ")");

    // Red and blue halves, and a grey patch on a layer of its own.
    auto background = std::static_pointer_cast<RasterLayer>(doc->layers.front());
    // The red bytes decide the Red check: 0xE5 is 229 here and 0x20 is 32 in the other half.
    background->pixels->fill(RectI{0, 0, 100, 100}, 0xFFE5484D);
    background->pixels->fill(RectI{100, 0, 100, 100}, 0xFF2050D0);
    auto patch = std::make_shared<RasterLayer>();
    patch->name = "Patch";
    patch->id = doc->newId();
    // 20 x 10 = 200 pixels of 0x80, which is 128 in red, green and blue alike. The patch lies over
    // the red half, so the whole picture's Red count may also have a bar at 128.
    patch->pixels->fill(RectI{10, 10, 20, 10}, 0xFF808080);
    doc->layers.push_back(patch);
    doc->active = patch;
    c->commit("Layers");

    histogramChoose(tab, 1, 0);
    histogramWait(driver, tab, 10);
    // Copied before the next choice, because the page's data is then counted anew.
    const std::vector<int64_t> red = histogramCounts(tab);
    histogramChoose(tab, 4, 1);
    histogramWait(driver, tab, 10);
    const std::vector<int64_t> layer = histogramCounts(tab);
    const int64_t layerPixels = tab.numbers.pixels;
    bool onlyThree = true;
    // Only the three red values present in the picture may have a count; anything elsewhere means
    // a wrong channel or stale data.
    for (size_t i = 0; i < 256; ++i)
        if (i != 32 && i != 128 && i != 229 && red[i] != 0) onlyThree = false;
    check(onlyThree && red[229] >= 1 && red[32] >= 1 && layerPixels == 200 && layer[128] == 200,
          "by channel (Red: the red's 229 and the blue's 32), and of the selected layer alone (200 grey pixels) (red "
          "at 229: " +
              std::to_string(red[229]) + ", at 32: " + std::to_string(red[32]) + "; layer: " +
              std::to_string(layerPixels) + " pixels, " + std::to_string(layer[128]) + " at 128)");

    // Back to the whole picture, with that count finished first, so that a later change of
    // generation comes from the fill and not from this choice.
    histogramChoose(tab, 0, 0);
    histogramWait(driver, tab, 10);
    // No call to the page: the window's own refresh after the step must count again.
    doc->active = background;
    // Covers both halves with 0x60, which is 96, so no red of 229 is left. The patch stays on top.
    background->pixels->fill(RectI{0, 0, 200, 100}, 0xFF606060);
    doc->invalidateAll();
    // Read before the commit; taken afterwards, it could already include the new refresh, and the
    // wait below would run to its limit.
    const int64_t started = tab.generation;
    c->commit("Fill");
    // The refresh the step asks for starts after its delay.
    wait(5, [&tab, started] { return tab.generation != started; });
    // A changed generation only says that a count has begun, so its end is awaited separately.
    histogramWait(driver, tab, 5);
    const int64_t at96 = tab.data && tab.data->size() == 256 ? (*tab.data)[96] : -1;
    // at96 is -1 unless the data has 256 entries, so the test stops before it indexes 229 in
    // anything shorter.
    check(tab.data && at96 >= 1 && (*tab.data)[229] == 0,
          "it follows the picture as it changes (at 96: " + std::to_string(at96) + ")");

    shot(widgets.window, "18l histogram");
    inspector.show(0);
    driver.close(window);
}

} // namespace vintor::SelfTest
