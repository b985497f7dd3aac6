// What the canvas draws and asks of the display cache, with a document of its
// own and no window: the picture's chunks, the selection outline and its
// marching ants, the quick-mask overlay and the turned view.
#include "VintorPicture/Canvas/CanvasView.hpp"

#include "AppTestSupport.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

using namespace vintor;

namespace {

// The segments of a path, each a move and a line.
std::vector<QLineF> segments(const QPainterPath& path) {
    std::vector<QLineF> out;
    for (int i = 0; i + 1 < path.elementCount(); i += 2)
        out.emplace_back(QPointF(path.elementAt(i)), QPointF(path.elementAt(i + 1)));
    return out;
}

SelectionPtr selectionOf(int64_t w, int64_t h, const RectI& r, uint8_t coverage) {
    auto s = std::make_shared<Selection>(w, h);
    for (int64_t y = r.y; y < r.bottom(); ++y)
        for (int64_t x = r.x; x < r.right(); ++x) s->a[y * w + x] = coverage;
    return s;
}

// A canvas that remembers the areas it was asked to paint.
class RecordingCanvas : public CanvasView {
public:
    std::vector<QRect> painted;

protected:
    void paintEvent(QPaintEvent* event) override {
        painted.push_back(event->rect());
        CanvasView::paintEvent(event);
    }
};

QColor colourAt(const QImage& shot, double b, QPointF p) { return shot.pixelColor(QPoint(int(p.x() * b), int(p.y() * b))); }

} // namespace

TEST(CanvasOutline, TracesEdgeRunsRowsFirstAndCountsHalfCoverageIn) {
    const auto square = selectionOf(40, 40, RectI(10, 10, 10, 10), 255);
    const std::vector<QLineF> expected = {QLineF(10, 10, 20, 10), QLineF(10, 20, 20, 20), QLineF(10, 10, 10, 20),
                                          QLineF(20, 10, 20, 20)};
    EXPECT_EQ(segments(CanvasView::outline(*square)), expected);

    // 127 is outside: only the 128 pixel is outlined.
    auto s = std::make_shared<Selection>(8, 8);
    s->a[2 * 8 + 2] = 127;
    s->a[2 * 8 + 3] = 128;
    const std::vector<QLineF> one = {QLineF(3, 2, 4, 2), QLineF(3, 3, 4, 3), QLineF(3, 2, 3, 3), QLineF(4, 2, 4, 3)};
    EXPECT_EQ(segments(CanvasView::outline(*s)), one);

    EXPECT_TRUE(CanvasView::outline(Selection(8, 8)).isEmpty());
    // Two squares touching at a corner keep separate runs where the inside changes side.
    auto pair = std::make_shared<Selection>(8, 8);
    pair->a[1 * 8 + 1] = 255;
    pair->a[2 * 8 + 2] = 255;
    const std::vector<QLineF> corner = {QLineF(1, 1, 2, 1), QLineF(1, 2, 2, 2), QLineF(2, 2, 3, 2), QLineF(2, 3, 3, 3),
                                        QLineF(1, 1, 1, 2), QLineF(2, 1, 2, 2), QLineF(2, 2, 2, 3), QLineF(3, 2, 3, 3)};
    EXPECT_EQ(segments(CanvasView::outline(*pair)), corner);
}

TEST(CanvasQuickMask, RedFadesAsTheMaskSelects) {
    struct Case {
        uint8_t mask;
        uint32_t colour;
    };
    const Case cases[] = {{0, 0x7FE81E1Eu}, {255, 0x00E81E1Eu}, {100, 0x4DE81E1Eu}, {1, 0x7FE81E1Eu}};
    for (const Case& c : cases) EXPECT_EQ(CanvasView::quickMaskColour(c.mask), c.colour) << int(c.mask);
}

TEST(CanvasQuickMask, IsDrawnOverThePictureAtTheLevelsSize) {
    Document doc(40, 30);
    auto layer = doc.add(std::make_shared<RasterLayer>());
    layer->pixels->fill(RectI(0, 0, 40, 30), 0xFF0000FFu);
    // Selected (white) on the left half, masked out on the right.
    doc.quickMask = std::make_shared<Tiles>(0xFF000000u);
    doc.quickMask->fill(RectI(0, 0, 20, 30), 0xFFFFFFFFu);
    CanvasView canvas;
    canvas.resize(200, 150);
    canvas.setDocument(&doc);
    const QImage shot = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double b = canvas.devicePixelRatioF();
    EXPECT_EQ(colourAt(shot, b, canvas.toView(QPointF(5, 15))), QColor(0, 0, 255));
    const QColor masked = colourAt(shot, b, canvas.toView(QPointF(35, 15)));
    // Half-strength red over blue.
    EXPECT_NEAR(masked.red(), 116, 3);
    EXPECT_NEAR(masked.blue(), 143, 3);
    EXPECT_EQ(canvas.quickMaskSheet, std::make_pair(int64_t(40), int64_t(30)));
}

TEST(CanvasDrawing, APassBringsUpOnlyTheVisibleChunksAndMakesEachImageOnce) {
    Document doc(4096, 4096);
    auto layer = doc.add(std::make_shared<RasterLayer>());
    layer->pixels->fill(RectI(0, 0, 4096, 4096), 0xFF808080u);
    CanvasView canvas;
    canvas.resize(300, 200);
    canvas.setDocument(&doc);
    canvas.setZoom(1);
    ASSERT_EQ(canvas.display->level(1), 0);
    (void)canvas.grab();
    const RectI seen = canvas.visibleDocRect();
    ASSERT_FALSE(seen.isEmpty());
    auto held = [&](int64_t cx, int64_t cy) {
        const vintor::Display::Chunk* c = canvas.display->chunk({0, cx, cy});
        return c != nullptr;
    };
    // The view sits about the picture's centre, where four chunks meet.
    EXPECT_TRUE(held(1, 1));
    EXPECT_TRUE(held(2, 2));
    EXPECT_FALSE(held(0, 0)) << "chunks out of view wait for idle time";
    EXPECT_FALSE(held(3, 3));
    EXPECT_TRUE(canvas.display->hasDirty());

    const int64_t made = canvas.chunkImagesMade();
    EXPECT_GE(made, 4);
    (void)canvas.grab();
    EXPECT_EQ(canvas.chunkImagesMade(), made) << "an unchanged chunk keeps its image";
    // A change inside one chunk makes that chunk's image anew; the other
    // chunks keep theirs (the whole-picture overview changed too).
    layer->pixels->fill(RectI(2100, 2100, 4, 4), 0xFFFF0000u);
    canvas.display->invalidate(RectI(2100, 2100, 4, 4));
    const QImage shot = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(canvas.chunkImagesMade(), made + 1);
    EXPECT_LE(canvas.chunkImagesMade(), made + 2);
    const int64_t remade = canvas.chunkImagesMade();
    (void)canvas.grab();
    EXPECT_EQ(canvas.chunkImagesMade(), remade);
    const double b = canvas.devicePixelRatioF();
    EXPECT_EQ(colourAt(shot, b, canvas.toView(QPointF(2102, 2102))), QColor(255, 0, 0));
}

TEST(CanvasDrawing, AWideChangeShowsASketchAndTheFullLevelFollowsInIdleTime) {
    Document doc(4400, 900);
    auto base = doc.add(std::make_shared<RasterLayer>());
    base->pixels->fill(RectI(0, 0, 4400, 900), 0xFF204060u);
    // Fine stripes, so a sample of each square differs from the square's average.
    auto stripes = std::make_shared<RasterLayer>();
    Bitmap32 b(4400, 900);
    for (int64_t y = 0; y < 900; ++y)
        for (int64_t x = 0; x < 4400; ++x) b(x, y) = (x + y) % 3 == 0 ? 0xFFF0E0D0u : 0x40102030u;
    stripes->pixels->writeRect(0, 0, b);
    stripes->blend = BlendMode::multiply;
    doc.add(stripes);
    CanvasView canvas;
    canvas.resize(350, 110);
    canvas.setDocument(&doc);
    vintor::Display& display = *canvas.display;
    const int64_t level = display.level(canvas.zoom());
    ASSERT_GE(level, display.topLevel());
    (void)canvas.grab();
    const int64_t rough = display.roughTiles(level);
    EXPECT_EQ(rough, display.tileColumns() * display.tileRows()) << "the whole picture is in view";
    for (int i = 0; i < 100000 && display.roughTiles(level) > 0; ++i) QApplication::processEvents();
    EXPECT_EQ(display.roughTiles(level), 0);
    vintor::Display plain(doc);
    while (plain.update(doc.canvas(), level, 1'000'000)) {
    }
    int64_t wrong = 0;
    const int64_t step = int64_t(1) << std::min(level, display.topLevel() + 3);
    for (int64_t y = 0; y < 900; y += step)
        for (int64_t x = 0; x < 4400; x += step) wrong += display.pixel(level, x, y) != plain.pixel(level, x, y) ? 1 : 0;
    EXPECT_EQ(wrong, 0);
    // A small change is drawn in full at once.
    base->pixels->fill(RectI(100, 100, 20, 20), 0xFFFF0000u);
    display.invalidate(RectI(100, 100, 20, 20));
    (void)canvas.grab();
    EXPECT_EQ(display.roughTiles(level), 0);
    EXPECT_FALSE(display.isRough(level, 0, 0));
}

// A small canvas draws turned chunks directly; a large one in two halves side by side,
// which must meet where the picture's colour changes.
TEST(CanvasDrawing, TheTurnedPictureShowsWhereTheMapsPutIt) {
    // The picture is k times 40 x 30 pixels, shown at most at 100 %.
    for (const std::pair<QSize, double>& sized : {std::pair{QSize(200, 150), 1.0}, std::pair{QSize(1600, 1200), 20.0}}) {
        const QSize size = sized.first;
        const double k = sized.second;
        SCOPED_TRACE(size.width());
        const int64_t w = int64_t(40 * k), h = int64_t(30 * k);
        Document doc(w, h);
        auto layer = doc.add(std::make_shared<RasterLayer>());
        layer->pixels->fill(RectI(0, 0, w / 2, h), 0xFFFF0000u);
        layer->pixels->fill(RectI(w / 2, 0, w / 2, h), 0xFF00FF00u);
        CanvasView canvas;
        canvas.resize(size);
        canvas.setDocument(&doc);
        canvas.rotateTo(90);
        EXPECT_EQ(canvas.angle(), 90);
        const QPointF centre(size.width() / 2.0, size.height() / 2.0);
        EXPECT_NEAR((canvas.fromDisplay(centre) - centre).manhattanLength(), 0, 1e-9);
        const QImage shot = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const double b = canvas.devicePixelRatioF();
        auto screen = [&](double x, double y) { return canvas.toDisplay(canvas.toView(QPointF(x * k, y * k))); };
        EXPECT_EQ(colourAt(shot, b, screen(5, 15)), QColor(255, 0, 0));
        EXPECT_EQ(colourAt(shot, b, screen(35, 15)), QColor(0, 255, 0));
        // Either side of the middle row, where the halves meet.
        EXPECT_EQ(colourAt(shot, b, screen(19, 15)), QColor(255, 0, 0));
        EXPECT_EQ(colourAt(shot, b, screen(21, 15)), QColor(0, 255, 0));
        // Turned a quarter clockwise, the left half shows above the right.
        EXPECT_LT(screen(5, 15).y(), screen(35, 15).y());
        // A point of the screen comes back to the document point shown there.
        const QPointF back = canvas.toDocument(canvas.fromDisplay(screen(12.5, 7.25)));
        EXPECT_NEAR(back.x(), 12.5 * k, 1e-9);
        EXPECT_NEAR(back.y(), 7.25 * k, 1e-9);
    }
}

TEST(CanvasAnts, MarchTwoPointsATickAndRedrawOnlyTheSelection) {
    Document doc(400, 300);
    RecordingCanvas canvas;
    canvas.resize(400, 300);
    canvas.setDocument(&doc);
    canvas.show();
    EXPECT_FALSE(canvas.antsRunning());
    doc.selection = selectionOf(400, 300, RectI(100, 80, 50, 40), 255);
    canvas.selectionChanged();
    EXPECT_TRUE(canvas.antsRunning());
    AppTests::settle();

    // The view's own timer may tick too while events are served on a busy
    // machine, so each step is measured around the tick itself.
    std::vector<double> steps;
    for (int i = 0; i < 5; ++i) {
        const double before = canvas.antsPhase;
        canvas.painted.clear();
        canvas.antsTick();
        steps.push_back(std::fmod(canvas.antsPhase - before + 8, 8));
        EXPECT_LT(canvas.antsPhase, 8);
        AppTests::settle();
        ASSERT_FALSE(canvas.painted.empty());
        const QRect area = canvas.painted.back();
        const QRectF ants = canvas.toView(RectI(100, 80, 50, 40)).adjusted(-3, -3, 3, 3);
        EXPECT_TRUE(QRectF(area).contains(ants)) << i;
        EXPECT_LT(area.width(), canvas.width() / 2) << "a tick redraws only the selection";
    }
    EXPECT_EQ(steps, (std::vector<double>(5, 2.0)));

    // Hidden edges draw no ants but keep the timer for their return.
    const QImage withAnts = canvas.grab().toImage();
    CanvasView::hideAnts = true;
    const QImage hidden = canvas.grab().toImage();
    CanvasView::hideAnts = false;
    EXPECT_NE(withAnts, hidden);

    doc.selection = nullptr;
    canvas.selectionChanged();
    EXPECT_FALSE(canvas.antsRunning());
    // A tool's preview selection is shown in the document's place.
    canvas.previewSelection = selectionOf(400, 300, RectI(0, 0, 5, 5), 255);
    canvas.selectionChanged();
    EXPECT_TRUE(canvas.antsRunning());
    EXPECT_EQ(canvas.shownSelection(), canvas.previewSelection);
}

namespace {

// A view of a picture at a zoom (device pixels per document pixel) on a one-to-one screen.
ViewState viewOf(int64_t w, int64_t h, double zoom, ViewPoint pan, double width = 300, double height = 200) {
    ViewState v;
    v.backing = 1;
    v.zoom = zoom;
    v.pan = pan;
    v.boundsWidth = width;
    v.boundsHeight = height;
    v.pictureWidth = w;
    v.pictureHeight = h;
    return v;
}

// Noise of small blobs, the hardest outline to draw.
SelectionPtr noise(int64_t w, int64_t h) {
    auto s = std::make_shared<Selection>(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t k = uint32_t(x / 3) * 2654435761u ^ uint32_t(y / 2) * 40503u;
            s->a[y * w + x] = (k >> 7) % 3 == 0 ? 255 : 0;
        }
    return s;
}

} // namespace

TEST(CanvasViewOutline, ZoomedOutRunsExactlyBetweenSelectedAndUnselectedScreenPoints) {
    const auto sel = noise(900, 700);
    const ViewState v = viewOf(900, 700, 0.37, {13, 7});
    const std::vector<QLineF> lines = CanvasView::viewOutline(*sel, v);
    ASSERT_FALSE(lines.empty());
    // What each screen point shows: the document pixel under its centre.
    auto shown = [&](int64_t i, int64_t j) {
        const ViewPoint d = v.toDoc({double(i) + 0.5, double(j) + 0.5});
        return sel->at(floorInt(d.x), floorInt(d.y)) >= 128;
    };
    // Every unit edge of the point grid the lines cover, as (x, y, vertical).
    std::set<std::tuple<int64_t, int64_t, bool>> covered;
    for (const QLineF& l : lines) {
        ASSERT_TRUE(l.x1() == std::floor(l.x1()) && l.y1() == std::floor(l.y1())) << "on the point grid";
        if (l.y1() == l.y2())
            for (auto x = int64_t(l.x1()); x < int64_t(l.x2()); ++x) covered.insert({x, int64_t(l.y1()), false});
        else
            for (auto y = int64_t(l.y1()); y < int64_t(l.y2()); ++y) covered.insert({int64_t(l.x1()), y, true});
    }
    for (int64_t j = 0; j < 200; ++j)
        for (int64_t i = 0; i < 300; ++i) {
            EXPECT_EQ(covered.count({i, j, false}) == 1, shown(i, j) != shown(i, j - 1)) << i << "," << j;
            EXPECT_EQ(covered.count({i, j, true}) == 1, shown(i, j) != shown(i - 1, j)) << i << "," << j;
        }
    // Bounded by the screen, not the document.
    EXPECT_LT(lines.size(), size_t(2 * 302 * 202));

    // Magnified, the outline is the pixels' own edges, only where they can show.
    const ViewState near = viewOf(900, 700, 2, {-500, -300});
    const std::vector<QLineF> edges = CanvasView::viewOutline(*sel, near);
    ASSERT_FALSE(edges.empty());
    for (const QLineF& l : edges) {
        const ViewPoint a = near.toDoc({l.x1(), l.y1()});
        EXPECT_EQ(a.x, std::floor(a.x));
        EXPECT_EQ(a.y, std::floor(a.y));
        EXPECT_GE(std::max(l.x2(), l.y2()), -2);
        EXPECT_LE(std::min(l.x1(), l.y1()), 302);
    }
    EXPECT_TRUE(CanvasView::viewOutline(Selection(10, 10), near).empty());
}

TEST(CanvasViewOutline, MagnifiedItDrawsWhatStrokingTheWholeOutlineDraws) {
    const auto sel = noise(120, 90);
    // The whole picture in view: the painter restarts a dash where it clips a line.
    const ViewState v = viewOf(120, 90, 3, {4, 5}, 370, 280);
    auto image = [] {
        QImage i(370, 280, QImage::Format_ARGB32_Premultiplied);
        i.fill(Qt::transparent);
        return i;
    };
    for (int phase : {0, 2, 4, 6}) {
        // The painter's way: the whole outline mapped and stroked twice.
        QImage stroked = image();
        {
            QPainter p(&stroked);
            p.setRenderHint(QPainter::Antialiasing, false);
            const QPainterPath path = QTransform(v.scale(), 0, 0, v.scale(), v.pan.x, v.pan.y).map(CanvasView::outline(*sel));
            p.setPen(QPen(Qt::white, 1));
            p.drawPath(path);
            QPen dashed(Qt::black, 1);
            dashed.setDashPattern({4, 4});
            dashed.setDashOffset(phase);
            p.setPen(dashed);
            p.drawPath(path);
        }
        QImage set = image();
        CanvasView::rasterAnts(set, CanvasView::viewOutline(*sel, v), phase);
        EXPECT_EQ(set, stroked) << phase;
    }
}

TEST(CanvasAnts, PhaseImagesFollowThePhaseAndGoWithAViewOrSelectionChange) {
    Document doc(400, 300);
    doc.selection = selectionOf(400, 300, RectI(100, 80, 50, 40), 255);
    CanvasView canvas;
    canvas.resize(400, 300);
    canvas.setDocument(&doc);
    canvas.setZoom(1);
    canvas.selectionChanged();
    const bool oneToOne = canvas.devicePixelRatioF() == 1;
    (void)canvas.grab();
    (void)canvas.grab();
    EXPECT_GT(canvas.antsSegments(), 0u);
    EXPECT_EQ(canvas.antsPhasesHeld(), std::vector<int>{0});
    const QImage phase0 = canvas.grab().toImage();
    canvas.antsTick();
    const QImage phase1 = canvas.grab().toImage();
    EXPECT_NE(phase0, phase1) << "the ants moved";
    EXPECT_EQ(canvas.antsPhasesHeld(), (std::vector<int>{0, 1}));
    for (int i = 0; i < 3; ++i) canvas.antsTick();
    EXPECT_EQ(canvas.grab().toImage(), phase0) << "four ticks come back to the first phase";
    EXPECT_EQ(canvas.antsPhasesHeld(), (std::vector<int>{0, 1}));

    canvas.setPan(canvas.pan() + QPointF(10, 0));
    (void)canvas.grab();
    // A moved view draws its first frame straight, unless its pixels are set directly.
    EXPECT_EQ(canvas.antsPhasesHeld(), oneToOne ? std::vector<int>{0} : std::vector<int>{});
    (void)canvas.grab();
    EXPECT_EQ(canvas.antsPhasesHeld(), std::vector<int>{0});

    doc.selection = selectionOf(400, 300, RectI(10, 10, 5, 5), 255);
    canvas.selectionChanged();
    EXPECT_TRUE(canvas.antsPhasesHeld().empty());
    EXPECT_EQ(canvas.antsSegments(), 0u);
}

TEST(CanvasDrawing, EveryPointIsTheBackdropTheCheckerboardOrTheirMixAtThePicturesEdge) {
    // A clear picture, its edges landing inside view points at these pans and zooms.
    Document doc(40, 30);
    doc.add(std::make_shared<RasterLayer>());
    CanvasView canvas;
    canvas.resize(200, 150);
    canvas.setDocument(&doc);
    const QColor backdrop = colourFromPixel(Prefs::backdrops[size_t(Prefs::backdrop())].colour);
    const QColor white(Qt::white), grey(207, 210, 216);
    struct Case {
        double zoom;
        QPointF pan;
    };
    const Case cases[] = {{1.3, {20.4, 10.6}}, {2.75, {33.5, 20.25}}, {0.9, {60.7, 50.1}}};
    for (const Case& k : cases) {
        canvas.setZoom(k.zoom);
        canvas.setPan(k.pan);
        const QImage shot = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRectF picture(canvas.toView(QPointF(0, 0)), canvas.toView(QPointF(40, 30)));
        ASSERT_FALSE(picture.isEmpty());
        const int y = int(picture.center().y() * canvas.devicePixelRatioF());
        ASSERT_TRUE(y > 0 && y < shot.height()) << k.zoom;
        for (int x = 1; x + 1 < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const double vx = (x + 0.5) / canvas.devicePixelRatioF();
            // The border line is drawn over the picture's edge.
            if (std::abs(vx - picture.left()) < 2 || std::abs(vx - picture.right()) < 2) continue;
            if (vx < picture.left() || vx > picture.right())
                EXPECT_EQ(c, backdrop) << k.zoom << " at " << x;
            else
                EXPECT_TRUE(c == white || c == grey) << k.zoom << " at " << x << ": " << c.name().toStdString();
        }
    }
}

namespace {

// One layer over the whole picture: clear left of x0, of varied alpha to x1, opaque beyond.
void clearThenOpaque(Document& doc, int64_t x0, int64_t x1) {
    const int64_t w = doc.width(), h = doc.height();
    auto layer = doc.add(std::make_shared<RasterLayer>());
    std::vector<uint32_t> pixels(size_t(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t alpha = x < x0 ? 0 : x < x1 ? uint32_t((x + 3 * y) % 256) : 255;
            pixels[size_t(y * w + x)] = alpha << 24 | uint32_t((x * 7 + y) % 256) << 16 |
                                        uint32_t((y * 5) % 256) << 8 | uint32_t((x ^ y) % 256);
        }
    layer->pixels->writeRect(0, 0, Bitmap32(w, h, pixels));
}

struct TurnedCase {
    double zoom, angle;
    QImage::Format format;
    // Where the canvas is drawn in the image, and the part of it drawn (empty: whole).
    QPoint at;
    QRect part;
};

// The canvas drawn into a coloured image, so points the canvas leaves alone show.
QImage renderTurned(CanvasView& canvas, const TurnedCase& k) {
    const double b = canvas.devicePixelRatioF();
    QImage image(QSize(930, 720) * b, k.format);
    image.setDevicePixelRatio(b);
    image.fill(QColor(40, 160, 90));
    canvas.render(&image, k.at, k.part.isEmpty() ? QRegion() : QRegion(k.part), QWidget::RenderFlags());
    return image;
}
}  // namespace

TEST(CanvasDrawing, ALargeUprightPictureDrawnInStripsIsTheSamePointsAsInOnePiece) {
    // Clear, half-clear and opaque parts in fine colours, so a sample off by a row shows.
    Document doc(1200, 900);
    clearThenOpaque(doc, 300, 700);
    CanvasView canvas;
    canvas.resize(900, 700);
    canvas.setDocument(&doc);
    struct Case {
        double zoom;
        QPointF pan;
    };
    // Zooms in points, so the picture covers the same points at any device scale: shrunk
    // with the picture's edges inside points, and nearly whole, sampled smoothly each time.
    const Case cases[] = {{0.63, {10.4, 7.7}}, {0.71, {-20.25, 30.5}}, {0.95, {300.3, 200.6}}};
    for (const Case& k : cases) {
        canvas.setZoom(k.zoom * canvas.devicePixelRatioF());
        canvas.setPan(k.pan);
        canvas.stripRows = 0;
        const QImage whole = canvas.grab().toImage();
        for (const int rows : {48, 7}) {
            canvas.stripRows = rows;
            const QImage strips = canvas.grab().toImage();
            // At least 512 x 512 points, at most 900 wide and 700 high: the two counts never meet.
            const double b = canvas.devicePixelRatioF();
            EXPECT_GE(canvas.stripsDrawn(), size_t(std::ceil(512.0 * 512.0 / 900.0 * b / rows))) << k.zoom << " " << rows;
            // A strip holds whole points: its device rows, whole points' worth.
            EXPECT_LE(canvas.stripsDrawn(), size_t(std::ceil(700.0 / std::max(1, int(rows / b))))) << k.zoom << " " << rows;
            EXPECT_TRUE(strips == whole) << k.zoom << " in strips of " << rows;
        }
    }
}

namespace {

TEST(CanvasDrawing, ALargeTurnedPictureSampledByTheEngineShowsWhatQtShows) {
    // Smooth runs and hard steps over more than one chunk, with clear parts or opaque.
    for (const bool clearParts : {true, false}) {
        SCOPED_TRACE(clearParts);
        Document doc(2600, 1900);
        auto layer = doc.add(std::make_shared<RasterLayer>());
        std::vector<uint32_t> pixels(size_t(2600 * 1900));
        for (int64_t y = 0; y < 1900; ++y)
            for (int64_t x = 0; x < 2600; ++x) {
                const uint32_t alpha = !clearParts || x >= 900 ? 255 : x < 400 ? 0 : uint32_t((x + 3 * y) % 256);
                const uint32_t step = (x / 37 + y / 23) % 2 ? 255u : 0u;
                pixels[size_t(y * 2600 + x)] =
                    alpha << 24 | step << 16 | uint32_t((y / 4) % 256) << 8 | uint32_t((x / 3) % 256);
            }
        layer->pixels->writeRect(0, 0, Bitmap32(2600, 1900, pixels));
        CanvasView canvas;
        canvas.resize(900, 700);
        canvas.setDocument(&doc);
        struct Case {
            double zoom, angle;
        };
        const Case cases[] = {{0.3333, 1}, {0.45, 37.5}, {0.9, -120}, {1.6, 90}};
        for (const Case& k : cases) {
            SCOPED_TRACE(k.angle);
            canvas.setZoom(k.zoom * canvas.devicePixelRatioF());
            canvas.rotateTo(k.angle);
            canvas.turnedSampling = false;
            const QImage qt = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_FALSE(canvas.turnedSampled);
            canvas.turnedSampling = true;
            const QImage ours = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_TRUE(canvas.turnedSampled);
            ASSERT_EQ(qt.size(), ours.size());
            // Qt weighs with 4 bits, the engine with 8: hard steps differ by up to 255 / 32,
            // and a point on the picture's or a chunk's edge may fall to either side.
            int64_t far = 0, n = 0;
            double sum = 0;
            for (int y = 0; y < qt.height(); ++y)
                for (int x = 0; x < qt.width(); ++x, ++n) {
                    const QRgb a = qt.pixel(x, y), b = ours.pixel(x, y);
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                    sum += d;
                    far += d > 10;
                }
            EXPECT_LT(sum / double(n), 1.0);
            EXPECT_LT(double(far) / double(n), 0.002);
        }
    }
}

TEST(CanvasDrawing, ATurnedPictureSampledIntoThePaintersImageShowsWhatItsSheetShows) {
    // Clear, half-clear and opaque parts over the checkerboard and the backdrop.
    Document doc(2600, 1900);
    clearThenOpaque(doc, 400, 1500);
    CanvasView canvas;
    canvas.resize(900, 700);
    canvas.setDocument(&doc);
    const TurnedCase cases[] = {{0.3333, 1, QImage::Format_ARGB32_Premultiplied, {0, 0}, {}},
                          {0.45, 37.5, QImage::Format_RGB32, {13, 7}, {}},
                          {0.9, -120, QImage::Format_ARGB32_Premultiplied, {5, 0}, {40, 30, 700, 600}},
                          {1.6, 90, QImage::Format_RGB32, {0, 9}, {0, 0, 900, 650}}};
    for (const TurnedCase& k : cases) {
        SCOPED_TRACE(k.angle);
        canvas.setZoom(k.zoom * canvas.devicePixelRatioF());
        canvas.rotateTo(k.angle);
        auto draw = [&](bool intoDevice) {
            canvas.turnedIntoDevice = intoDevice;
            const QImage image = renderTurned(canvas, k);
            EXPECT_TRUE(canvas.turnedSampled);
            EXPECT_EQ(canvas.turnedDrawnIntoDevice, intoDevice);
            return image.convertToFormat(QImage::Format_ARGB32);
        };
        const QImage sheet = draw(false), direct = draw(true);
        ASSERT_EQ(sheet.size(), direct.size());
        // Clear pieces mix over the backdrop one by one rather than over each other first:
        // only the rounding of that order may differ, by one level.
        int worst = 0;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x) {
                const QRgb a = sheet.pixel(x, y), b = direct.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 1);
    }
    canvas.turnedIntoDevice = true;
}
TEST(CanvasDrawing, ATurnedPictureLeavingTheBackdropOutOfItsInsideShowsTheSamePoints) {
    // Opaque chunks beside clear and half-clear ones, and an opaque picture, turned so the
    // backdrop shows at the screen's corners; into the painter's image and through the sheet.
    Document doc(2600, 1900);
    clearThenOpaque(doc, 300, 700);
    Document opaque(2600, 1900);
    clearThenOpaque(opaque, 0, 0);
    for (Document* d : {&doc, &opaque}) {
        CanvasView canvas;
        canvas.resize(900, 700);
        canvas.setDocument(d);
        int leftOut = 0;
        const TurnedCase cases[] = {{0.3333, 1, QImage::Format_ARGB32_Premultiplied, {0, 0}, {}},
                              {0.3333, 45, QImage::Format_RGB32, {13, 7}, {}},
                              {0.45, 90, QImage::Format_ARGB32_Premultiplied, {5, 0}, {40, 30, 700, 600}},
                              {0.9, -120, QImage::Format_RGB32, {0, 9}, {0, 0, 900, 650}},
                              {0.27, 33.7, QImage::Format_ARGB32_Premultiplied, {0, 0}, {}}};
        for (const TurnedCase& k : cases) {
            SCOPED_TRACE(k.angle);
            canvas.setZoom(k.zoom * canvas.devicePixelRatioF());
            canvas.rotateTo(k.angle);
            for (const bool intoDevice : {true, false}) {
                SCOPED_TRACE(intoDevice);
                canvas.turnedIntoDevice = intoDevice;
                auto draw = [&](bool around) {
                    canvas.backdropAroundTurned = around;
                    const QImage image = renderTurned(canvas, k);
                    EXPECT_TRUE(canvas.turnedSampled);
                    // Where the picture has clear parts, only its chunks held opaque leave it out.
                    if (d == &opaque) {
                        const double dpr = canvas.devicePixelRatioF();
                        EXPECT_EQ(canvas.backdropLeftOut, around && dpr == std::floor(dpr));
                    }
                    leftOut += canvas.backdropLeftOut;
                    return image;
                };
                const QImage whole = draw(false), around = draw(true);
                EXPECT_TRUE(around == whole);
                const QImage grabbed = canvas.grab().toImage();
                canvas.backdropAroundTurned = false;
                EXPECT_TRUE(grabbed == canvas.grab().toImage());
            }
        }
        if (canvas.devicePixelRatioF() == 1) {
            EXPECT_GT(leftOut, 0);
        }
    }
}
}  // namespace
