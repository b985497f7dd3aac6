// The inspector's Histogram page in a real window: requests after edits wait and
// collapse into one count, a hidden page catches up when shown, popups count at
// once, overtaken counts never show, and a closed window clears the graph.

#include "VintorPicture/Controls/ToneViews.hpp"
#include "VintorPicture/Panels/HistogramTab.hpp"
#include "VintorPicture/Panels/Inspector.hpp"

#include "ToolWindow.hpp"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Runs the event loop instead of sleeping, so timers fire and finished counts are delivered during
// the wait. A sleep would hold back the very events the tests look for.
void histogramWait(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class HistogramTabWindow : public ToolWindowTest {
protected:
    // Opens a 40 x 30 picture of pure red, 1200 pixels, and switches to page 4, the histogram.
    // Tests start with the first count done: generation numbers the requests, finished follows,
    // and the two are equal when nothing is being counted.
    void SetUp() override {
        auto layer = std::make_shared<RasterLayer>();
        layer->pixels->fill(RectI(0, 0, 40, 30), 0xFFFF0000);
        openLayers({layer}, 40, 30);
        c->inspector->show(4);
        tab = c->inspector->histogramTab();
        ASSERT_TRUE(waitUntil([this] { return tab->finished == tab->generation; }));
        ASSERT_TRUE(tab->isVisible());
    }
    void TearDown() override {
        // One test changes the default locale, so it is reset here, where a failed assertion
        // cannot skip it.
        QLocale::setDefault(QLocale::c());
        ToolWindowTest::TearDown();
    }

    // Equal numbers are not enough after an edit: while the timer waits, the request has not been
    // numbered yet and the page would look finished.
    bool settled() {
        return waitUntil([this] { return tab->finished == tab->generation && !tab->queued->isActive(); });
    }
    std::string label() const { return tab->stats->text().toStdString(); }

    HistogramTab* tab = nullptr;
};

} // namespace

TEST_F(HistogramTabWindow, SwitchingToThePageCountsTheWindowsPicture) {
    EXPECT_EQ(tab->generation, 1);
    EXPECT_EQ(tab->shows, 1);
    ASSERT_TRUE(tab->data);
    // The RGB channel takes three values from a pixel, so 1200 reds fall in bin 255 and 2400 zeros
    // in bin 0. That makes the median 0, while pixels stays at 1200.
    EXPECT_EQ((*tab->data)[255], 1200);
    EXPECT_EQ(tab->numbers.pixels, 1200);
    EXPECT_TRUE(tab->graph->histogram);
    EXPECT_EQ(label().find("(1 in"), std::string::npos) << "no sampling note under 4 megapixels";
    EXPECT_NE(label().find("Median: 0"), std::string::npos);
}

TEST_F(HistogramTabWindow, TenQuickEditsGiveOneCountAfterTheWait) {
    const int64_t before = tab->generation;
    QElapsedTimer clock;
    for (int i = 0; i < 10; ++i) {
        held->invalidateAll();
        // Restarted after each edit, so the time checked below runs from the last edit and not
        // from the first.
        clock.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(tab->generation, before) << "nothing counted while edits keep coming";
    EXPECT_TRUE(tab->queued->isActive());
    ASSERT_TRUE(settled());
    // The 5 ms allow for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), HistogramTab::soonMilliseconds - 5) << "counted only after the wait";
    EXPECT_EQ(tab->generation, before + 1);
    // Waits past a further full delay, so a second count queued by one of the earlier edits would
    // show up.
    histogramWait(HistogramTab::soonMilliseconds + 100);
    EXPECT_EQ(tab->generation, before + 1);
}

TEST_F(HistogramTabWindow, AHiddenPageOnlyNotesItIsStaleUntilShown) {
    c->inspector->show(2);
    EXPECT_FALSE(tab->isVisible());
    const int64_t before = tab->generation;
    held->invalidateAll();
    // On a hidden page a request sets the stale flag and starts no timer, so the generation stays
    // put however long the test waits.
    tab->refreshSoon();
    EXPECT_TRUE(tab->stale);
    EXPECT_FALSE(tab->queued->isActive());
    histogramWait(HistogramTab::soonMilliseconds + 100);
    EXPECT_EQ(tab->generation, before);
    c->inspector->show(4);
    EXPECT_EQ(tab->generation, before + 1) << "switching to the page counts at once";
    EXPECT_FALSE(tab->stale);
    ASSERT_TRUE(settled());
    EXPECT_EQ(tab->generation, before + 1) << "and only once";

    // Shown again by itself, the page catches up on what it missed.
    tab->hide();
    // Here the page is hidden and shown directly, not through the inspector, so catching up must
    // work from the tab's own show event.
    tab->refreshSoon();
    EXPECT_TRUE(tab->stale);
    tab->show();
    EXPECT_EQ(tab->generation, before + 2);
    EXPECT_FALSE(tab->stale);
}

TEST_F(HistogramTabWindow, PopupChoicesCountAtOnce) {
    const int64_t before = tab->generation;
    tab->channelPopup->setCurrentIndex(2);
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the test emits
    // it by hand.
    Q_EMIT tab->channelPopup->activated(2);
    EXPECT_EQ(tab->channel, 2);
    EXPECT_EQ(tab->generation, before + 1);
    ASSERT_TRUE(settled());
    EXPECT_EQ((*tab->data)[0], 1200) << "the green of pure red";
    EXPECT_EQ(tab->graph->fill.green(), 199);

    tab->sourcePopup->setCurrentIndex(1);
    Q_EMIT tab->sourcePopup->activated(1);
    EXPECT_EQ(tab->source, 1);
    EXPECT_EQ(tab->generation, before + 2);
    ASSERT_TRUE(settled());
}

TEST_F(HistogramTabWindow, AnOvertakenCountNeverShows) {
    const int64_t shown = tab->shows;
    // The second refresh follows with no event processing in between, so the first count is
    // overtaken before its result can be delivered. Only the blue picture may reach the graph, and
    // shows goes up by one.
    tab->refresh();
    activePixels().fill(RectI(0, 0, 40, 30), 0xFF0000FF);
    tab->refresh();
    ASSERT_TRUE(settled());
    // Gives a late result of the first count time to arrive before shows is checked.
    settle();
    EXPECT_EQ(tab->shows, shown + 1);
    EXPECT_EQ(tab->finished, tab->generation);
    EXPECT_EQ((*tab->data)[0], 2400) << "RGB of pure blue: red and green at 0";
    EXPECT_EQ((*tab->data)[255], 1200);
}

TEST_F(HistogramTabWindow, FiguresTextGroupsDigitsAndNotesSamplingAndWhatIsShown) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    std::vector<std::vector<int64_t>> counts(4, std::vector<int64_t>(256, 0));
    counts[1][255] = 1'234'567;
    counts[2][0] = 1'234'567;
    counts[3][0] = 1'234'567;
    // Feeding the counts in directly avoids a picture of that size. The values are 255, 0 and 0 in
    // equal parts: the mean is 85, the variance (170² + 2 x 85²) / 3 = 14450 and its root 120.21.
    // k = 4 is noted as 1 in 16.
    tab->showCounts(counts, 4, std::string("up to this adjustment"));
    EXPECT_EQ(label(), "Mean: 85.00     Std Dev: 120.21\nMedian: 0     Pixels: 1,234,567   (1 in 16 pixels)\n"
                       "Shown: up to this adjustment");
}

TEST_F(HistogramTabWindow, AClosedWindowClearsTheGraph) {
    ASSERT_TRUE(tab->graph->histogram);
    // A tab of the test's own outlives the window, so it can still be examined after the window is
    // gone.
    HistogramTab detached;
    detached.host = c;
    detached.refresh();
    ASSERT_TRUE(waitUntil([&] { return detached.finished == detached.generation; }));
    ASSERT_TRUE(detached.graph->histogram);
    closeAllPictures();
    // Carries out pending deleteLater calls now; until the window is really deleted, host would
    // not read as null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(detached.host.isNull());
    detached.refresh();
    // With no host there is nothing to count, so the refresh finishes before it returns and no
    // waiting is needed.
    EXPECT_EQ(detached.finished, detached.generation);
    EXPECT_FALSE(detached.graph->histogram);
    EXPECT_FALSE(detached.data);
    EXPECT_TRUE(detached.stats->text().isEmpty());
}
