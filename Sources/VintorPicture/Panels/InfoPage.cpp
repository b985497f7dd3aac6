/*
 * Writes the read-outs for the pixel under the pointer, the selection and the picture's size.
 * refresh pulls everything from the window's document and pointer and does not subscribe to
 * changes, so it has to be called after each of them. The static text functions turn plain values
 * into strings, and refresh puts these into labels that placeControls lays out by hand.
 */
#include "VintorPicture/Panels/InfoPage.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// The colour swatch: its fill in a rounded frame with a one-point rule.
class InfoChip : public FilledView {
public:
    explicit InfoChip(QWidget* parent) : FilledView(Qt::transparent, parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A one-wide pen is centred on its path, so the half-pixel inset puts the frame on whole
        // pixels and keeps its outer half inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Theme::line(), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 4, 4);
    }
};

QString infoNumber(int64_t v) { return QString::fromStdString(decimal(v)); }

QLabel* infoLine(QWidget* parent) {
    QLabel* line = Theme::label("", 12, Theme::text());
    line->setParent(parent);
    // The desktop's sans fonts (DejaVu, Liberation, Noto) draw their digits at one
    // width, so the numbers stay put as they change without a wider monospaced face.
    line->setFont(Theme::font(12));
    return line;
}

} // namespace

InfoTab::InfoTab(QWidget* parent) : QWidget(parent) {
    colourLine = infoLine(this);
    hexLine = infoLine(this);
    place = infoLine(this);
    selection = infoLine(this);
    picture = infoLine(this);
    picture->setWordWrap(true);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    chip = new InfoChip(this);
    placeControls();
}

// Takes 0xAARRGGBB and adds the alpha, as a percentage, only when the pixel is not opaque. For
// 0x80FF0000 the alpha is 128, and 128 / 2.55 rounds to 50, giving R 255, G 0, B 0 and A 50%.
QString InfoTab::colourText(uint32_t c) {
    const int64_t a = (c >> 24) & 0xFF, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    QString text = "R " + infoNumber(r) + "   G " + infoNumber(g) + "   B " + infoNumber(b);
    if (a != 255) text += "   A " + infoNumber(toInt(std::round(double(a) / 2.55))) + "%";
    return text;
}

QString InfoTab::hexText(uint32_t c) {
    // Alpha is masked off and leading zeros are restored: 0xFF000A0B gives A0B, padded to #000A0B.
    return "#" + QString::number(c & 0xFFFFFF, 16).toUpper().rightJustified(6, '0');
}

QString InfoTab::placeText(int64_t x, int64_t y) { return "X " + infoNumber(x) + "   Y " + infoNumber(y); }

QString InfoTab::selectionText(int64_t x, int64_t y, int64_t w, int64_t h) {
    return "Selection  " + infoNumber(w) + " \u00D7 " + infoNumber(h) + " px at " + infoNumber(x) + ", " +
           infoNumber(y);
}

QString InfoTab::pictureText(int64_t w, int64_t h, double ppi) {
    // A resolution below 1 is divided as 1, so a zero cannot give infinite inches. At 300 ppi,
    // 3000 by 1500 pixels come to 10 by 5 inches.
    const double per = std::max(ppi, 1.0);
    return "Picture  " + infoNumber(w) + " \u00D7 " + infoNumber(h) + " px\n" +
           QString::fromStdString(fixedDecimals(double(w) / per, 2)) + " \u00D7 " +
           QString::fromStdString(fixedDecimals(double(h) / per, 2)) + " in at " +
           infoNumber(toInt(std::round(ppi))) + " ppi";
}

// Without a host the labels keep their last texts.
void InfoTab::refresh() {
    if (!host) return;
    Document& d = host->doc();
    const auto& p = host->pointer;
    // The far edges are excluded: in a picture 800 wide, 799.9 is on it and 800.0 is not. The test
    // is needed before the render below, which would otherwise be asked for a pixel outside the
    // picture.
    const bool on = p && p->first >= 0 && p->second >= 0 && p->first < double(d.width()) &&
                    p->second < double(d.height());
    // chip is declared as the base type, and this cast relies on the constructor having put an
    // InfoChip there.
    auto* swatch = static_cast<InfoChip*>(chip);
    if (!on) {
        under.reset();
        colourLine->setText("R \u2013   G \u2013   B \u2013");
        hexLine->setText("Point at the picture");
        swatch->fill = Qt::transparent;
        place->setText("X \u2013   Y \u2013");
    } else {
        const int64_t x = toInt(p->first), y = toInt(p->second);
        // Only a 1 by 1 rectangle is composited, which keeps pointer moves cheap on large
        // pictures. The result has its own origin, so the pixel at (x, y) is read at (0, 0).
        const uint32_t c = (*Compositor::render(d.layers, RectI(x, y, 1, 1)))(0, 0);
        under = c;
        colourLine->setText(colourText(c));
        hexLine->setText(hexText(c));
        swatch->fill = colourFromPixel(c);
        place->setText(placeText(x, y));
    }
    // Assigning fill only stores the colour; the repaint has to be asked for, in both branches.
    swatch->update();
    if (d.selection) {
        const RectI b = d.selection->bounds();
        selection->setText(selectionText(b.x, b.y, b.w, b.h));
    } else {
        selection->setText("No selection");
    }
    picture->setText(pictureText(d.width(), d.height(), d.dpi));
}

void InfoTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeControls();
}

// The chip covers 12 to 46 across, and the two colour lines start at 56 beside it. The picture
// line is twice as high as the others because its text has a line break.
void InfoTab::placeControls() {
    const int W = width();
    colourLine->setGeometry(56, 6, std::max(W - 66, 0), 18);
    hexLine->setGeometry(56, 25, std::max(W - 66, 0), 18);
    place->setGeometry(12, 56, std::max(W - 24, 0), 18);
    selection->setGeometry(12, 80, std::max(W - 24, 0), 18);
    picture->setGeometry(12, 104, std::max(W - 24, 0), 36);
    chip->setGeometry(12, 8, 34, 34);
}

} // namespace vintor
