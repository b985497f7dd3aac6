/*
 * Draws the canvas's grid and guides off screen at device pixel scale, with the scale coming from
 * sheetScale, then turns the premultiplied drawing into straight alpha and copies it into a
 * Bitmap32 for the checks to read.
 */
#include "VintorPicture/SelfTest/GridSheet.hpp"

#include "VintorPicture/Canvas/CanvasView.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <cstring>

namespace vintor::SharedChecks {

namespace {

double sheetScale(const CanvasView& canvas) {
    if (const QWidget* top = canvas.window(); top && top->windowHandle()) return top->windowHandle()->devicePixelRatio();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->devicePixelRatio();
    return 2;
}

} // namespace

std::shared_ptr<Bitmap32> gridSheet(const CanvasView& canvas) {
    const double scale = sheetScale(canvas);
    // Part pixels are dropped: 101 points at scale 1.5 give 151.5, so 151 pixels.
    const double w = std::floor(canvas.width() * scale), h = std::floor(canvas.height() * scale);
    if (!(w > 0 && h > 0)) return nullptr;
    QImage sheet(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (sheet.isNull()) return nullptr;
    // A new QImage's memory is uninitialised, so untouched pixels would otherwise hold noise.
    sheet.fill(Qt::transparent);
    {
        // The block ends the painter before the sheet is converted.
        QPainter painter(&sheet);
        // One unit is one canvas point, y growing downwards as on the canvas.
        painter.scale(scale, scale);
        canvas.drawGridAndGuides(painter, QRectF(canvas.rect()));
    }
    // Format_ARGB32's memory is the engine's straight 0xAARRGGBB word.
    const QImage straight = sheet.convertToFormat(QImage::Format_ARGB32);
    if (straight.isNull()) return nullptr;
    auto bitmap = std::make_shared<Bitmap32>(straight.width(), straight.height());
    // Copying by row lets the two row strides differ.
    for (int y = 0; y < straight.height(); ++y)
        std::memcpy(bitmap->row(y), straight.constScanLine(y), size_t(straight.width()) * 4);
    return bitmap;
}

} // namespace vintor::SharedChecks
