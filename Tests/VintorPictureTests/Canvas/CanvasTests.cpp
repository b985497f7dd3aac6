// The canvas's fit, zoom and coordinate rules and its drawing, with a document
// of its own and no window controller; and the status bar's message line.
#include "VintorPicture/Canvas/CanvasView.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Controls/Theme.hpp"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>
#include <cmath>

using namespace vintor;

namespace {

// The expected fit by the rule: 24 points of margin, whole zooms above 1, at most 8.
double fitZoom(double w, double h, double W, double H, double b) {
    // The 24-point margin lies on both sides, so 48 comes off the width and the height.
    // Multiplying by b turns points into device pixels, which makes the zoom device pixels per
    // document pixel. The tighter side wins: 4000 by 3000 in 800 by 600 at b = 1 gives min(752 /
    // 4000, 552 / 3000) = min(0.188, 0.184) = 0.184.
    const double z = std::min((w - 48) * b / W, (h - 48) * b / H);
    // A picture that must shrink keeps its fractional zoom; one that could grow is rounded down so
    // that a document pixel covers a whole number of device pixels. A 100-pixel square gives 5.52
    // and so 5, a 20-pixel square gives 27.6 and is capped at 8.
    return z > 1 ? std::min(8.0, std::floor(z)) : z;
}

} // namespace

TEST(Canvas, FitsAndCentresThePicture) {
    struct Case {
        int64_t w, h;
        double zoomAtOne; // on a display of one device pixel per point
    };
    // Between them the cases reach a shrinking fit, a fit rounded down from the height, one
    // rounded down from the width (752 / 300 = 2.5, so 2), and the cap of 8.
    const Case cases[] = {{4000, 3000, 0.184}, {100, 100, 5}, {300, 200, 2}, {20, 20, 8}};
    for (const Case& c : cases) {
        Document doc(c.w, c.h);
        CanvasView canvas;
        canvas.resize(800, 600);
        canvas.setDocument(&doc);
        const double b = canvas.devicePixelRatioF();
        // The literal zooms hold at a ratio of 1, so they are skipped on denser displays; the
        // formula below is checked at whatever ratio the display has.
        if (b == 1) {
            EXPECT_DOUBLE_EQ(canvas.zoom(), c.zoomAtOne) << c.w;
        }
        EXPECT_DOUBLE_EQ(canvas.zoom(), fitZoom(800, 600, double(c.w), double(c.h), b)) << c.w;
        EXPECT_TRUE(canvas.fit());
        const QRectF r = canvas.toView(doc.canvas());
        EXPECT_NEAR(r.center().x(), 400, 0.5) << c.w;
        EXPECT_NEAR(r.center().y(), 300, 0.5) << c.w;
    }
}

TEST(Canvas, FitWaitsForAUsableSizeAndFollowsResizing) {
    Document doc(4000, 3000);
    CanvasView canvas;
    // Eight points are less than the 48 of margin, so the rule would give a negative zoom. The
    // canvas has to stay at 1 and remember that it still wants to fit.
    canvas.resize(8, 8);
    // Qt holds back resize events for a hidden widget, so the canvas is shown to make the later
    // resize take effect at once.
    canvas.show();
    canvas.setDocument(&doc);
    EXPECT_EQ(canvas.zoom(), 1);
    EXPECT_TRUE(canvas.fit());
    canvas.resize(800, 600);
    const double b = canvas.devicePixelRatioF();
    EXPECT_DOUBLE_EQ(canvas.zoom(), fitZoom(800, 600, 4000, 3000, b));
    // A zoomed view keeps its zoom when resized.
    canvas.setZoom(1);
    canvas.resize(500, 400);
    EXPECT_EQ(canvas.zoom(), 1);
    EXPECT_FALSE(canvas.fit());
}

TEST(Canvas, ZoomIsClampedAndKeepsTheCentre) {
    Document doc(4000, 3000);
    CanvasView canvas;
    canvas.resize(800, 600);
    canvas.setDocument(&doc);
    const QPointF centre(400, 300);
    const QPointF before = canvas.toDocument(centre);
    canvas.setZoom(2);
    EXPECT_EQ(canvas.zoom(), 2);
    EXPECT_FALSE(canvas.fit());
    // At zoom 2 a device pixel is half a document pixel, which is where the tolerance of 1 / 2
    // comes from.
    const QPointF after = canvas.toDocument(centre);
    // Within one device pixel.
    EXPECT_NEAR(after.x(), before.x(), 1.0 / 2);
    EXPECT_NEAR(after.y(), before.y(), 1.0 / 2);
    canvas.setZoom(100);
    EXPECT_EQ(canvas.zoom(), 64);
    canvas.setZoom(0.001);
    EXPECT_EQ(canvas.zoom(), 0.01);
    // NaN compares false with everything, so a plain minimum and maximum may let it through. The
    // expected 0.01 is both the zoom before the call and the lower limit.
    canvas.setZoom(std::nan(""));
    EXPECT_EQ(canvas.zoom(), 0.01);
}

TEST(Canvas, ViewAndDocumentCoordinatesRoundTrip) {
    Document doc(640, 480);
    CanvasView canvas;
    canvas.resize(700, 500);
    canvas.setDocument(&doc);
    canvas.setZoom(3);
    const QRectF r = canvas.toView(RectI(10, 20, 30, 40));
    // The zoom counts device pixels, while view coordinates are in points, so the ratio is divided
    // out. At a ratio of 1 the 30 by 40 rectangle measures 90 by 120 points.
    const double s = canvas.zoom() / canvas.devicePixelRatioF();
    EXPECT_DOUBLE_EQ(r.width(), 30 * s);
    EXPECT_DOUBLE_EQ(r.height(), 40 * s);
    // RectI holds a corner and a size, so the far corner is 10 + 30 = 40 across and 20 + 40 = 60
    // down.
    const QPointF a = canvas.toDocument(r.topLeft()), b = canvas.toDocument(r.bottomRight());
    EXPECT_NEAR(a.x(), 10, 1e-9);
    EXPECT_NEAR(a.y(), 20, 1e-9);
    EXPECT_NEAR(b.x(), 40, 1e-9);
    EXPECT_NEAR(b.y(), 60, 1e-9);
    // Fractions and points outside the 640 by 480 picture must survive too: the mapping neither
    // rounds nor clamps.
    for (const QPointF p : {QPointF(0.25, 7.5), QPointF(-12, 900), QPointF(639.9, 0)}) {
        const QPointF back = canvas.toDocument(canvas.toView(p));
        EXPECT_NEAR(back.x(), p.x(), 1e-9);
        EXPECT_NEAR(back.y(), p.y(), 1e-9);
    }
}

TEST(Canvas, DrawsThePictureOverTheCheckerboardOnTheBackdrop) {
    Document doc(40, 30);
    auto layer = doc.add(std::make_shared<RasterLayer>());
    // Red on the left half; the right half stays transparent.
    layer->pixels->fill(RectI(0, 0, 20, 30), 0xFFFF0000);
    CanvasView canvas;
    canvas.resize(200, 150);
    canvas.setDocument(&doc);
    ASSERT_NE(canvas.display, nullptr);
    const QImage shot = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double b = canvas.devicePixelRatioF();
    // The grabbed image is measured in device pixels, so a view point is scaled by the ratio
    // before its pixel is read.
    auto colourAt = [&](QPointF view) { return shot.pixelColor(QPoint(int(view.x() * b), int(view.y() * b))); };

    const QRectF picture = canvas.toView(doc.canvas());
    EXPECT_EQ(colourAt(canvas.toView(QPointF(10, 15))), QColor(255, 0, 0));
    EXPECT_EQ(colourAt(QPointF(3, 3)), Theme::pasteboard());
    EXPECT_EQ(colourAt(QPointF(picture.right() + 5, picture.center().y())), Theme::pasteboard());
    // Either checkerboard colour is accepted, because which square lies under the sample depends
    // on the zoom and the position.
    const QColor empty = colourAt(canvas.toView(QPointF(30, 15)));
    EXPECT_TRUE(empty == QColor(Qt::white) || empty == QColor(207, 210, 216)) << empty.name().toStdString();
}

TEST(Canvas, WithoutADocumentOnlyTheBackdropShows) {
    CanvasView canvas;
    canvas.resize(100, 80);
    canvas.fitToView();
    EXPECT_TRUE(canvas.fit());
    EXPECT_EQ(canvas.display, nullptr);
    const QImage shot = canvas.grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), Theme::pasteboard());
}

TEST(StatusBar, MessagesOwnTheLineUntilTheyEnd) {
    StatusBar bar;
    bar.setHint("Drag to paint.");
    EXPECT_EQ(bar.message(), "Drag to paint.");
    bar.toast("Saved.", true);
    EXPECT_EQ(bar.message(), "Saved.");
    // A new hint waits for the message to end.
    bar.setHint("Drag to select.");
    EXPECT_EQ(bar.message(), "Saved.");
    bar.toast("", false);
    EXPECT_EQ(bar.message(), "");
    // The info text is stored apart from the message line and is read back with its own getter.
    bar.setInfo("12, 4     100%     40 × 30 px");
    EXPECT_EQ(bar.info(), "12, 4     100%     40 × 30 px");
}
