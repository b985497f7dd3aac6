// Free Transform's preview while a handle is held on a large picture shown
// reduced: the canvas shows the draft at its own level and over the view only,
// the document is drawn in full once the handle is let go.

#include "ToolWindow.hpp"

#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"

#include <QKeyEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace vintor::AppTests {
namespace {

// Smooth colours, so a picture resampled at a reduced level and one reduced
// after resampling agree away from the edges.
uint32_t xpreviewColour(int64_t x, int64_t y, double alpha) {
    auto wave = [](double v) { return uint32_t(std::lround(127.5 + 120 * std::sin(v))); };
    const uint32_t a = uint32_t(std::lround(alpha * 255));
    return a << 24 | wave(double(x) / 97) << 16 | wave(double(y) / 61 + 1) << 8 | wave(double(x + y) / 151 + 2);
}

std::shared_ptr<RasterLayer> xpreviewLayer(int64_t x, int64_t y, int64_t w, int64_t h, double alpha) {
    auto layer = std::make_shared<RasterLayer>();
    Bitmap32 b(w, h);
    for (int64_t j = 0; j < h; ++j)
        for (int64_t i = 0; i < w; ++i) b(i, j) = xpreviewColour(i + 13, j + 7, alpha);
    layer->pixels->writeRect(x, y, b);
    return layer;
}

double xpreviewToSegment(ToolPoint p, ToolPoint a, ToolPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

int xpreviewDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8) d = std::max(d, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return d;
}

// The two planes' pixels over both their bounds; where they differ when they do.
std::optional<RectI> xpreviewDifference(const Tiles& a, const Tiles& b) {
    const RectI r = a.bounds().unionWith(b.bounds());
    if (r.isEmpty()) return std::nullopt;
    const std::shared_ptr<Bitmap32> pa = a.readRect(r), pb = b.readRect(r);
    RectI out;
    for (int64_t y = 0; y < r.h; ++y)
        for (int64_t x = 0; x < r.w; ++x)
            if ((*pa)(x, y) != (*pb)(x, y)) out = out.unionWith(RectI(r.x + x, r.y + y, 1, 1));
    if (out.isEmpty()) return std::nullopt;
    return out;
}

class TransformPreviewTest : public ToolWindowTest {
protected:
    static constexpr int64_t width = 4400, height = 900;
    const RectI placed = RectI(200, 100, 4000, 700);

    // An opaque picture under a partly transparent multiplied layer, the top
    // one active; shown at 30 %, which the cache draws at its level 1.
    // With a base, the top layer is clipped to it, over the picture.
    void open(const std::function<void(RasterLayer&)>& dress = nullptr, std::shared_ptr<RasterLayer> base = nullptr) {
        auto under = xpreviewLayer(0, 0, width, height, 1);
        auto top = xpreviewLayer(placed.x, placed.y, placed.w, placed.h, 0.8);
        top->blend = BlendMode::multiply;
        top->opacity = 0.9;
        if (dress) dress(*top);
        if (base) top->clip = true;
        std::vector<LayerPtr> layers{under};
        if (base) layers.push_back(base);
        layers.push_back(top);
        openLayers(layers, width, height);
        settle();
        tool = toolOf<TransformTool>(Tools::transform);
        ASSERT_TRUE(tool);
        showCornerAt(0.3);
        ASSERT_TRUE(Commands::perform(c, CommandInfo{"freeTransform:", 0, {}}));
        settle();
        ASSERT_TRUE(tool->active);
        original = active().pixels->snapshot();
    }

    // The bottom-right corner in the middle of the view at the zoom.
    void showCornerAt(double zoom) {
        c->canvas->setZoom(zoom);
        const QPointF middle = c->canvas->toView(QPointF(double(placed.right()), double(placed.bottom())));
        c->canvas->setPan(c->canvas->pan() + QPointF(c->canvas->width() / 2.0, c->canvas->height() / 2.0) - middle);
        settle();
        c->canvas->repaint();
    }

    void mouse(QEvent::Type type, QPointF doc, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        CanvasView& canvas = *c->canvas;
        const QPointF local = canvas.toDisplay(canvas.toView(doc));
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, local, canvas.mapToGlobal(local), button, held, keys);
        clock += 1000;
        event.setTimestamp(clock);
        QCoreApplication::sendEvent(&canvas, &event);
    }

    // Presses the bottom-right corner and drags it in by the amount, holding it
    // (with Ctrl, the corner alone).
    void dragCornerBy(QPointF by, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        const QPointF from(double(placed.right()), double(placed.bottom()));
        mouse(QEvent::MouseButtonPress, from, keys);
        ASSERT_EQ(tool->grab, keys & Qt::ControlModifier ? 2 : 4);
        for (int i = 1; i <= 3; ++i) {
            mouse(QEvent::MouseMove, from + by * i / 3, keys);
            settle();
            c->canvas->repaint();
        }
        end = from + by;
    }

    void release() {
        mouse(QEvent::MouseButtonRelease, end);
        settle();
        c->canvas->repaint();
    }

    // The canvas shows at the level what the cache of a canvas of its own shows of the document.
    void expectCanvasShowsTheDocument(int64_t level = 1) {
        const RectI view = c->canvas->visibleDocRect().intersect(held->canvas());
        ASSERT_FALSE(view.isEmpty());
        Display fresh(*held);
        fresh.update(view, level, 0);
        for (int64_t y = view.y + 3; y < view.bottom(); y += 37)
            for (int64_t x = view.x + 3; x < view.right(); x += 37)
                ASSERT_EQ(display().pixel(level, x, y), fresh.pixel(level, x, y)) << x << ", " << y;
    }

    // What the canvas shows at the level against what today's draft would write
    // into the layer, composed with the layer beneath and reduced to the level
    // the way the cache reduces the document.
    void expectShownAsTheDraft(int64_t level = 1) {
        const std::optional<Ops::Transformed> t = tool->transformed(true);
        ASSERT_TRUE(t);
        Document expected(width, height);
        size_t index = 0;
        for (const LayerPtr& l : held->layers) {
            if (l == held->active) index = expected.layers.size();
            expected.layers.push_back(l->clone());
        }
        auto& top = *expected.layers[index]->as<RasterLayer>();
        top.pixels = tool->rest->snapshot();
        Ops::apply(*top.pixels, t->x, t->y, *t->bitmap, nullptr, 255, BlendMode::normal, false, false);
        const RectI view = c->canvas->visibleDocRect().intersect(held->canvas());
        ASSERT_FALSE(view.isEmpty());
        Display reference(expected);
        reference.update(view, level, 0);

        // The preview resamples a reduced copy, the cache reduces a full-size
        // resampling: the two round and filter apart by a few levels inside the
        // layer, and by up to a whole reduced pixel along its edges, which are left out.
        const std::array<ToolPoint, 4> q = tool->mode == 0
                                               ? std::array<ToolPoint, 4>{tool->corner(-1, -1), tool->corner(1, -1),
                                                                          tool->corner(1, 1), tool->corner(-1, 1)}
                                               : tool->quad;
        const double margin = double(int64_t(8) << level) / 2;
        auto nearEdge = [&](int64_t x, int64_t y) {
            for (size_t k = 0; k < 4; ++k)
                if (xpreviewToSegment({double(x), double(y)}, q[k], q[(k + 1) % 4]) < margin) return true;
            return false;
        };
        auto inside = [&](int64_t x, int64_t y) {
            bool in = false;
            for (size_t i = 0, j = 3; i < 4; j = i++)
                if ((q[i].y > double(y)) != (q[j].y > double(y)) &&
                    double(x) < (q[j].x - q[i].x) * (double(y) - q[i].y) / (q[j].y - q[i].y) + q[i].x)
                    in = !in;
            return in;
        };
        int64_t compared = 0, worst = 0, within = 0;
        for (int64_t y = view.y + 4; y < view.bottom() - 4; y += 6)
            for (int64_t x = view.x + 4; x < view.right() - 4; x += 6) {
                if (nearEdge(x, y)) continue;
                const std::optional<uint32_t> shown = display().pixel(level, x, y), want = reference.pixel(level, x, y);
                ASSERT_TRUE(shown && want);
                worst = std::max<int64_t>(worst, xpreviewDistance(*shown, *want));
                ++compared;
                if (inside(x, y)) ++within;
            }
        EXPECT_GT(within, 500);
        EXPECT_GT(compared - within, 500);
        EXPECT_LE(worst, 6);
    }

    RasterLayer& active() const { return *std::static_pointer_cast<RasterLayer>(held->active); }
    Display& display() const { return *c->canvas->display; }

    std::shared_ptr<TransformTool> tool;
    std::shared_ptr<Tiles> original;
    QPointF end;
    uint64_t clock = 5'000'000;
};

TEST_F(TransformPreviewTest, AHeldCornerShowsTheDraftThroughTheCanvasAndLeavesTheDocument) {
    open();
    dragCornerBy({-700, -150});
    ASSERT_TRUE(tool->preview.shown);
    ASSERT_EQ(display().standInLevel(), 1);
    // The layer's own pixels wait for the release.
    EXPECT_EQ(xpreviewDifference(*active().pixels, *original), std::nullopt);

    expectShownAsTheDraft();

    // Let go, the document is drawn in full as before, and the canvas shows it.
    release();
    EXPECT_FALSE(tool->preview.shown);
    EXPECT_EQ(display().standInLevel(), -1);
    const std::optional<Ops::Transformed> exact = tool->transformed(false);
    ASSERT_TRUE(exact);
    auto full = tool->rest->snapshot();
    Ops::apply(*full, exact->x, exact->y, *exact->bitmap, nullptr, 255, BlendMode::normal, false, false);
    EXPECT_EQ(xpreviewDifference(*active().pixels, *full), std::nullopt);
    expectCanvasShowsTheDocument();
}

TEST_F(TransformPreviewTest, ADistortedCornerShowsTheDraftThroughTheCanvas) {
    open();
    dragCornerBy({-600, -250}, Qt::ControlModifier);
    ASSERT_EQ(tool->mode, 1);
    ASSERT_TRUE(tool->preview.shown);
    EXPECT_EQ(xpreviewDifference(*active().pixels, *original), std::nullopt);
    expectShownAsTheDraft();
    release();
    EXPECT_EQ(display().standInLevel(), -1);
    EXPECT_NE(xpreviewDifference(*active().pixels, *original), std::nullopt);
    expectCanvasShowsTheDocument();
}

TEST_F(TransformPreviewTest, AtAZoomTheCacheHoldsWholeTheDraftIsShownThere) {
    open();
    showCornerAt(0.2);
    ASSERT_EQ(display().level(0.2), display().topLevel());
    dragCornerBy({-900, -250});
    ASSERT_TRUE(tool->preview.shown);
    ASSERT_EQ(display().standInLevel(), display().topLevel());
    EXPECT_EQ(xpreviewDifference(*active().pixels, *original), std::nullopt);
    expectShownAsTheDraft(display().topLevel());
    release();
    EXPECT_EQ(display().standInLevel(), -1);
    expectCanvasShowsTheDocument(display().topLevel());
}

TEST_F(TransformPreviewTest, ALayerClippedToAHiddenBaseStaysHiddenInTheDraft) {
    auto base = xpreviewLayer(0, 0, width, height, 1);
    base->visible = false;
    open(nullptr, base);
    dragCornerBy({-700, -150});
    ASSERT_TRUE(tool->preview.shown);
    expectShownAsTheDraft();
    // Only the picture beneath shows.
    const RectI view = c->canvas->visibleDocRect().intersect(held->canvas());
    Document under(width, height);
    under.layers = {held->layers[0]->clone()};
    Display alone(under);
    alone.update(view, 1, 0);
    for (int64_t y = view.y + 5; y < view.bottom(); y += 41)
        for (int64_t x = view.x + 5; x < view.right(); x += 41)
            ASSERT_EQ(display().pixel(1, x, y), alone.pixel(1, x, y)) << x << ", " << y;
    release();
}

TEST_F(TransformPreviewTest, EscapeWhileHoldingPutsTheDocumentAndTheCanvasBack) {
    open();
    dragCornerBy({-500, -200});
    ASSERT_TRUE(tool->preview.shown);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(c->canvas, &escape);
    settle();
    EXPECT_FALSE(tool->active);
    release();
    EXPECT_EQ(display().standInLevel(), -1);
    EXPECT_EQ(xpreviewDifference(*active().pixels, *original), std::nullopt);
    expectCanvasShowsTheDocument();
}

TEST_F(TransformPreviewTest, AMaskedLayerIsDrawnIntoTheDocumentAsBefore) {
    open([](RasterLayer& l) {
        l.mask = std::make_shared<Tiles>(0xFFFFFFFFu);
        Bitmap32 hole(300, 300);
        l.mask->writeRect(3900, 500, hole);
    });
    dragCornerBy({-600, -100});
    EXPECT_FALSE(tool->preview.shown);
    EXPECT_EQ(display().standInLevel(), -1);
    EXPECT_NE(xpreviewDifference(*active().pixels, *original), std::nullopt);
    release();
}

TEST_F(TransformPreviewTest, ALayerWithEffectsIsDrawnIntoTheDocumentAsBefore) {
    open([](RasterLayer& l) {
        l.effects = std::make_shared<LayerEffects>();
        l.effects->colorOverlay = std::make_shared<OverlayFx>();
        l.effects->touch();
    });
    dragCornerBy({-600, -100});
    EXPECT_FALSE(tool->preview.shown);
    EXPECT_EQ(display().standInLevel(), -1);
    EXPECT_NE(xpreviewDifference(*active().pixels, *original), std::nullopt);
    release();
}

TEST_F(TransformPreviewTest, AtFullSizeTheDraftIsDrawnIntoTheDocument) {
    open();
    showCornerAt(1);
    dragCornerBy({-60, -20});
    EXPECT_FALSE(tool->preview.shown);
    EXPECT_EQ(display().standInLevel(), -1);
    EXPECT_NE(xpreviewDifference(*active().pixels, *original), std::nullopt);
    release();
}

} // namespace
} // namespace vintor::AppTests
