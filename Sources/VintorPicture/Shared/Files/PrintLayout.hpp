#pragma once

// Where a printed picture goes on the page: centred, fitted to the page or at
// its physical size, and turned a quarter when its shape does not match the
// page's. 72 points to the inch.

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

namespace vintor {

class Bitmap32;
class Document;

namespace PrintLayout {

struct Picture {
    // Flattened onto opaque white.
    std::shared_ptr<Bitmap32> image;
    QSizeF inches;
};

// The whole picture composited over white, and its size in inches at the
// document's resolution (below 1, or not a number, counts as 1 ppi).
Picture picture(const Document& doc);

struct Placement {
    QRectF rect;
    bool turned = false;
};

// The picture's rectangle in points on a page of the given size in points.
// Actual size still shrinks a picture larger than the page.
Placement placement(QSizeF inches, QSizeF page, bool fit);

// The Size tab's actual-size item, "Actual size (6.00 × 4.00 in)": two
// decimals as printf's "%.2f" gives them in the C locale, whatever the
// user's locale.
QString actualSizeTitle(QSizeF inches);

} // namespace PrintLayout

} // namespace vintor
