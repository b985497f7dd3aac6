#include "VintorPicture/Shared/Files/PrintLayout.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <algorithm>
#include <cmath>

namespace vintor::PrintLayout {

Picture picture(const Document& doc) {
    auto image = Compositor::render(doc.layers, doc.canvas());
    if (image) Ops::flattenOnto(*image, 0xFFFFFFFF);
    // An endless resolution would make the picture vanish; it counts as 1 ppi like one that is not a number.
    const double r = doc.dpi >= 1 && std::isfinite(doc.dpi) ? doc.dpi : 1;
    return {image, QSizeF(double(doc.width()) / r, double(doc.height()) / r)};
}

Placement placement(QSizeF inches, QSizeF page, bool fit) {
    const double w = inches.width() * 72, h = inches.height() * 72;
    const bool landscapePicture = h < w;
    const bool portraitPage = page.height() >= page.width();
    // Nearly square pictures look the same either way: never turn them.
    const bool turned = landscapePicture == portraitPage && std::abs(w - h) > 1;
    const QSizeF size = turned ? QSizeF(h, w) : QSizeF(w, h);
    const double s = std::min(page.width() / size.width(), page.height() / size.height());
    // A picture with no area (or a page that is not a size) gets nothing to draw into.
    const double scale = !std::isfinite(s) || !(s > 0) ? 0 : fit ? s : std::min(s, 1.0);
    const QSizeF placed = size * scale;
    return {QRectF(QPointF((page.width() - placed.width()) / 2, (page.height() - placed.height()) / 2), placed),
            turned};
}

namespace {

// An exact half goes to the even digit, as with printf (45 px at 72 ppi is
// 0.62 in), where QString::arg would round it up.
QString twoDecimals(double v) { return QString::fromStdString(fixedDecimals(v, 2)); }

} // namespace

QString actualSizeTitle(QSizeF inches) {
    return "Actual size (" + twoDecimals(inches.width()) + QString::fromUtf8(" \u00D7 ") + twoDecimals(inches.height()) +
           " in)";
}

} // namespace vintor::PrintLayout
