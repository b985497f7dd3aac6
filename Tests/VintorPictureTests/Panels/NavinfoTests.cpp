// The inspector's Navigator and Info pages over a real window: percent texts
// and the logarithmic slider, centring the canvas from the thumbnail at both
// backing scales, a burst of requests giving one overview, and the Info page's
// read-out texts on and off the picture.

#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/InfoPage.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/NavigatorPage.hpp"

#include "ToolWindow.hpp"

#include <QElapsedTimer>
#include <QLabel>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

void navinfoWait(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::string navinfoText(const QLabel* label) { return label->text().toStdString(); }

class NavigatorWindow : public ToolWindowTest {
protected:
    void SetUp() override {
        openLayers({paintedLayer(400, 300, [](int64_t x, int64_t) { return x < 200 ? 0xFF2040A0u : 0xFFE0C020u; })}, 400,
                   300);
        tab = std::make_unique<NavigatorTab>();
        tab->host = c;
        tab->canvas = c->canvas;
        tab->resize(240, 200);
        tab->refresh();
    }
    void TearDown() override {
        tab.reset();
        ToolWindowTest::TearDown();
    }
    std::unique_ptr<NavigatorTab> tab;
};

class InfoWindow : public ToolWindowTest {
protected:
    void SetUp() override {
        // Half-transparent red below; the active top layer is opaque blue on its right half only.
        auto below = paintedLayer(100, 50, [](int64_t, int64_t) { return 0x80FF0000u; });
        auto above = paintedLayer(100, 50, [](int64_t x, int64_t) { return x >= 50 ? 0xFF0000FFu : 0u; });
        openLayers({below, above}, 100, 50);
        held->dpi = 72;
        tab = std::make_unique<InfoTab>();
        tab->host = c;
        tab->resize(240, 150);
    }
    void TearDown() override {
        tab.reset();
        ToolWindowTest::TearDown();
    }
    void pointAt(std::optional<std::pair<double, double>> p) {
        c->pointer = p;
        tab->refresh();
    }
    std::unique_ptr<InfoTab> tab;
};

} // namespace

TEST(NavigatorTexts, PercentTextRoundsAboveTenAndKeepsOneDecimalBelow) {
    const struct {
        double zoom;
        const char* text;
    } cases[] = {
        {1, "100%"}, {0.05, "5.0%"}, {0.1, "10%"}, {0.125, "13%"}, {64, "6400%"},
        {0.01, "1.0%"}, {0.0126, "1.3%"}, {0.0994, "9.9%"}, {0.0999, "10.0%"}, {2.345, "235%"}, {0.335, "34%"},
    };
    for (const auto& e : cases) EXPECT_EQ(NavigatorTab::percentText(e.zoom).toStdString(), e.text) << e.zoom;
}

TEST(NavigatorTexts, CentredPanPutsThePointUnderThePointerAtTheCanvasCentre) {
    // A 400 x 200 picture in a 200 x 100 frame at (10, 2): two picture pixels a point.
    const QRectF frame(10, 2, 200, 100);
    const struct {
        QPointF p;
        double zoom, backing;
        QPointF pan;
    } cases[] = {
        {{110, 52}, 2, 1, {300 - 400, 250 - 200}},
        {{110, 52}, 2, 2, {300 - 200, 250 - 100}},
        {{10, 2}, 3, 2, {300, 250}},
        {{210, 102}, 1, 1, {300 - 400, 250 - 200}},
        {{0, 0}, 1, 2, {300 + 10, 250 + 2}},
    };
    for (const auto& e : cases) {
        const QPointF pan = NavigatorTab::centredPan(frame, 400, e.p, {300, 250}, e.zoom, e.backing);
        EXPECT_DOUBLE_EQ(pan.x(), e.pan.x()) << e.backing;
        EXPECT_DOUBLE_EQ(pan.y(), e.pan.y()) << e.backing;
        // The canvas draws picture point q at pan + q * zoom / backing.
        const QPointF d((e.p.x() - 10) * 2, (e.p.y() - 2) * 2);
        EXPECT_NEAR(pan.x() + d.x() * e.zoom / e.backing, 300, 1e-9);
        EXPECT_NEAR(pan.y() + d.y() * e.zoom / e.backing, 250, 1e-9);
    }
}

TEST(NavigatorTexts, WithoutAWindowEveryOperationDoesNothing) {
    NavigatorTab tab;
    tab.resize(240, 200);
    EXPECT_EQ(tab.shown(), QRectF());
    tab.refresh();
    tab.centre({100, 100});
    tab.zoomMoved(1);
    EXPECT_FALSE(tab.image);
    EXPECT_EQ(tab.overviews, 0);
    EXPECT_EQ(tab.percent->text().toStdString(), "100%");

    InfoTab info;
    info.refresh();
    EXPECT_TRUE(info.colourLine->text().isEmpty());
    EXPECT_FALSE(info.under);
}

TEST_F(NavigatorWindow, ThumbnailFrameFitsTheAreaCentred) {
    // Area (10, 2, 220, 166); 400 x 300 scales by 0.55 to 220 x 165.
    const QRectF frame = tab->shown();
    EXPECT_DOUBLE_EQ(frame.width(), 220);
    EXPECT_DOUBLE_EQ(frame.height(), 165);
    EXPECT_NEAR(frame.left(), 10, 1e-9);
    EXPECT_NEAR(frame.top(), 2.5, 1e-9);
    EXPECT_TRUE(tab->image);
    EXPECT_EQ(tab->overviews, 1);
}

TEST_F(NavigatorWindow, SliderAndPercentFollowTheCanvasZoom) {
    const struct {
        double zoom;
        const char* text;
        double position;
    } cases[] = {
        {1, "100%", (0 - std::log2(0.01)) / (5 - std::log2(0.01))},
        {64, "6400%", 1},
        {32, "3200%", 1},
        {0.01, "1.0%", 0},
        {0.125, "13%", (-3 - std::log2(0.01)) / (5 - std::log2(0.01))},
    };
    for (const auto& e : cases) {
        c->canvas->setZoom(e.zoom, std::optional<QPointF>());
        tab->viewChanged();
        EXPECT_EQ(navinfoText(tab->percent), e.text) << e.zoom;
        EXPECT_NEAR(tab->zoom->position(), e.position, 1.0 / TrackingSlider::steps) << e.zoom;
    }
}

TEST_F(NavigatorWindow, MovingTheSliderToItsMiddleValueSetsExactlyOneHundredPercent) {
    c->canvas->setZoom(3, std::optional<QPointF>());
    tab->viewChanged();
    const double middle = -std::log2(0.01) / (5 - std::log2(0.01));
    // As the user drags: the slider's own value change.
    tab->zoom->setValue(int(std::lround(middle * TrackingSlider::steps)));
    EXPECT_EQ(c->canvas->zoom(), 1.0);
    EXPECT_EQ(navinfoText(tab->percent), "100%");
    tab->zoom->setValue(TrackingSlider::steps);
    EXPECT_NEAR(c->canvas->zoom(), 32, 1e-9);
    EXPECT_EQ(navinfoText(tab->percent), "3200%");
}

TEST_F(NavigatorWindow, ClickAndDragCentreTheCanvasOnThePointUnderThePointer) {
    c->canvas->setZoom(4, std::optional<QPointF>());
    const QRectF frame = tab->shown();
    const QPointF m = QRectF(c->canvas->rect()).center();
    // Run at backing scales 1 and 2 (the suite's 2x run).
    EXPECT_EQ(c->canvas->viewState().backingScale(), c->canvas->devicePixelRatioF());
    const struct {
        double fx, fy;
    } places[] = {{0.5, 0.5}, {0.4, 0.45}, {0.6, 0.55}};
    for (const auto& e : places) {
        tab->centre({frame.left() + frame.width() * e.fx, frame.top() + frame.height() * e.fy});
        // The canvas keeps its pan on whole device pixels: within one at zoom 4.
        const QPointF underCentre = c->canvas->toDocument(m);
        EXPECT_NEAR(underCentre.x(), 400 * e.fx, 0.25) << e.fx;
        EXPECT_NEAR(underCentre.y(), 300 * e.fy, 0.25) << e.fy;
        // The red frame follows: the visible part is centred on that point.
        const RectI seen = c->canvas->visibleDocRect();
        EXPECT_NEAR(double(seen.x) + double(seen.w) / 2, 400 * e.fx, 1.5);
        EXPECT_NEAR(double(seen.y) + double(seen.h) / 2, 300 * e.fy, 1.5);
    }
}

TEST_F(NavigatorWindow, TenQuickPansGiveOneRefreshAfterTheFirstRequest) {
    c->canvas->setZoom(4, std::optional<QPointF>());
    const int64_t before = tab->overviews;
    tab->image.reset();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10; ++i) {
        c->canvas->setPan(c->canvas->pan() + QPointF(-3, -2));
        tab->refreshSoon();
        EXPECT_TRUE(tab->queued);
        navinfoWait(15);
    }
    const qint64 burst = clock.elapsed();
    // Under a sanitizer on a loaded machine the ten pans can outlast the wait itself;
    // then one refresh cannot be told from several.
    if (burst >= NavigatorTab::soonMilliseconds - 50)
        GTEST_SKIP() << "the burst took " << burst << " ms, too long to tell one refresh from several";
    EXPECT_EQ(tab->overviews, before) << "nothing taken while the wait runs";
    ASSERT_TRUE(waitUntil([this] { return !tab->queued; }));
    const qint64 took = clock.elapsed();
    EXPECT_EQ(tab->overviews, before + 1);
    EXPECT_TRUE(tab->image);
    EXPECT_GE(took, NavigatorTab::soonMilliseconds - 5);
    // Counted from the first request, not pushed back by the later ones.
    EXPECT_LT(took, NavigatorTab::soonMilliseconds + burst - 20);
    navinfoWait(NavigatorTab::soonMilliseconds + 100);
    EXPECT_EQ(tab->overviews, before + 1);
}

TEST_F(NavigatorWindow, AClosedPageIsNotRefreshedByItsPendingRequest) {
    // A page whose window has let go of it takes nothing when its request comes due.
    const int64_t before = tab->overviews;
    tab->refreshSoon();
    tab->host = nullptr;
    navinfoWait(NavigatorTab::soonMilliseconds + 100);
    EXPECT_FALSE(tab->queued) << "the request came due";
    EXPECT_EQ(tab->overviews, before) << "and took no overview";

    // A page destroyed with a request pending is never called back (the
    // sanitizer build would report the call); a new page refreshes as usual.
    tab->host = c;
    tab->refreshSoon();
    tab.reset();
    navinfoWait(NavigatorTab::soonMilliseconds + 100);
    NavigatorTab next;
    next.host = c;
    next.canvas = c->canvas;
    next.resize(240, 200);
    next.refreshSoon();
    EXPECT_TRUE(waitUntil([&] { return !next.queued; }));
    EXPECT_EQ(next.overviews, 1);
}

TEST(InfoTexts, ReadOutTexts) {
    const struct {
        uint32_t pixel;
        const char* colour;
        const char* hex;
    } colours[] = {
        {0xFFFF8000, "R 255   G 128   B 0", "#FF8000"},
        {0x80FF8000, "R 255   G 128   B 0   A 50%", "#FF8000"},
        {0xFE000000, "R 0   G 0   B 0   A 100%", "#000000"},
        {0x00010203, "R 1   G 2   B 3   A 0%", "#010203"},
        {0x0A00000F, "R 0   G 0   B 15   A 4%", "#00000F"},
    };
    for (const auto& e : colours) {
        EXPECT_EQ(InfoTab::colourText(e.pixel).toStdString(), e.colour);
        EXPECT_EQ(InfoTab::hexText(e.pixel).toStdString(), e.hex);
    }
    const struct {
        int64_t w, h;
        double ppi;
        const char* text;
    } pictures[] = {
        {3000, 2000, 300, "Picture  3000 \u00D7 2000 px\n10.00 \u00D7 6.67 in at 300 ppi"},
        {720, 360, 72, "Picture  720 \u00D7 360 px\n10.00 \u00D7 5.00 in at 72 ppi"},
        {10, 5, 0.4, "Picture  10 \u00D7 5 px\n10.00 \u00D7 5.00 in at 0 ppi"},
        {100, 100, 71.6, "Picture  100 \u00D7 100 px\n1.40 \u00D7 1.40 in at 72 ppi"},
    };
    for (const auto& e : pictures) EXPECT_EQ(InfoTab::pictureText(e.w, e.h, e.ppi).toStdString(), e.text);
    EXPECT_EQ(InfoTab::selectionText(5, 6, 20, 10).toStdString(), "Selection  20 \u00D7 10 px at 5, 6");
    EXPECT_EQ(InfoTab::placeText(99, 0).toStdString(), "X 99   Y 0");
}

TEST_F(InfoWindow, OffThePictureShowsThePlaceholders) {
    const std::optional<std::pair<double, double>> off[] = {
        std::nullopt, std::make_pair(100.0, 10.0), std::make_pair(10.0, 50.0), std::make_pair(-0.1, 10.0),
        std::make_pair(10.0, -3.0),
    };
    for (const auto& p : off) {
        pointAt(std::make_pair(60.0, 10.0));
        ASSERT_TRUE(tab->under);
        pointAt(p);
        EXPECT_FALSE(tab->under);
        EXPECT_EQ(navinfoText(tab->colourLine), "R \u2013   G \u2013   B \u2013");
        EXPECT_EQ(navinfoText(tab->hexLine), "Point at the picture");
        EXPECT_EQ(navinfoText(tab->place), "X \u2013   Y \u2013");
        EXPECT_EQ(tab->chip->fill.alpha(), 0);
    }
}

TEST_F(InfoWindow, OnThePictureReadsTheCompositeWithItsAlpha) {
    // Left half: only the half-transparent red below shows, though the top layer is active.
    pointAt(std::make_pair(10.9, 0.0));
    ASSERT_TRUE(tab->under);
    EXPECT_EQ(*tab->under >> 24, 0x80u);
    EXPECT_EQ(navinfoText(tab->colourLine), "R 255   G 0   B 0   A 50%");
    EXPECT_EQ(navinfoText(tab->hexLine), "#FF0000");
    EXPECT_EQ(navinfoText(tab->place), "X 10   Y 0");
    EXPECT_EQ(tab->chip->fill.alpha(), 0x80);
    // The right edge's last column, opaque blue over it.
    pointAt(std::make_pair(99.7, 49.2));
    EXPECT_EQ(navinfoText(tab->colourLine), "R 0   G 0   B 255");
    EXPECT_EQ(navinfoText(tab->hexLine), "#0000FF");
    EXPECT_EQ(navinfoText(tab->place), "X 99   Y 49");
    EXPECT_EQ(navinfoText(tab->picture), "Picture  100 \u00D7 50 px\n1.39 \u00D7 0.69 in at 72 ppi");
}

TEST_F(InfoWindow, SelectionLineGivesTheBoundsOrNoSelection) {
    pointAt(std::nullopt);
    EXPECT_EQ(navinfoText(tab->selection), "No selection");
    auto s = std::make_shared<Selection>(100, 50);
    for (int64_t y = 6; y < 16; ++y)
        for (int64_t x = 5; x < 25; ++x) s->a[y * 100 + x] = 255;
    held->selection = s;
    tab->refresh();
    EXPECT_EQ(navinfoText(tab->selection), "Selection  20 \u00D7 10 px at 5, 6");
}

TEST_F(NavigatorWindow, TheShownPageFollowsAZoomOfTheCanvasAtOnce) {
    // The window's own inspector on its navigator page: no wait for a delayed refresh.
    ASSERT_TRUE(c->inspector);
    c->inspector->show(2);
    NavigatorTab* page = c->inspector->navigator;
    ASSERT_TRUE(page);
    const int64_t overviews = page->overviews;
    c->canvas->setZoom(0.125, std::optional<QPointF>());
    EXPECT_EQ(navinfoText(page->percent), "13%");
    c->canvas->setZoom(2, std::optional<QPointF>());
    EXPECT_EQ(navinfoText(page->percent), "200%");
    EXPECT_EQ(page->overviews, overviews) << "a zoom takes no new overview";
}
