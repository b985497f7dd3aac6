/*
 * Edits the window's foreground colour through a hue, saturation and value triple that the page
 * keeps itself. Mouse input goes through track, which updates the triple, and then apply, which
 * converts it to a packed colour and hands it to the host. Typed codes and quick colours go
 * straight to the host instead. In the other direction, showColour converts the host's colour back
 * into the triple, and a flag stops it from doing so while apply is in the middle of setting that
 * colour. Painting and hit testing share the same rectangles, so both follow the widget's size.
 */
#include "VintorPicture/Panels/ColourPage.hpp"

#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Commands/ColourMaths.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <algorithm>

namespace vintor {

namespace {

// Colours are packed with alpha in the top byte, then red, green and blue. This one drops the
// alpha, so 0x00FF0000 still gives solid red.
QColor opaqueColour(uint32_t c) { return QColor(int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)); }

QColor withAlpha(uint32_t c) {
    return QColor(int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255), int(c >> 24));
}

// Compares the low 24 bits only, so two colours that differ just in alpha count as the same.
bool sameRGB(uint32_t a, uint32_t b) { return (a & 0xFFFFFFu) == (b & 0xFFFFFFu); }

} // namespace

const std::array<uint32_t, 8> ColourTab::quick = {0xFF000000, 0xFFFFFFFF, 0xFFE5484D, 0xFFF2994A,
                                                  0xFFF2C76F, 0xFF5CC78F, 0xFF6F9CF2, 0xFF9B6BF2};

ColourTab::ColourTab(QWidget* parent) : QWidget(parent) {
    hex = new QLineEdit(this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    hex->setFont(mono);
    hex->setPlaceholderText("RRGGBB");
    hex->setToolTip("The foreground colour's hex code (type one and press Return)");
    QObject::connect(hex, &QLineEdit::editingFinished, this, [this] { useHex(); });
    hash = Theme::label("#", 12, Theme::dim());
    hash->setParent(this);
    layoutParts();
}

QRectF ColourTab::square() const {
    // The 60 leaves room for the strip and the hex row. At height 150 the square is 90 high and
    // ends at 92, and the hex field ends 52 below that, at 144. The height stays between 32 and
    // 112: a widget 200 high gets 112, one 80 high gets 32.
    return QRectF(10, 2, width() - 20, std::clamp(height() - 60.0, 32.0, 112.0));
}

QRectF ColourTab::hueStrip() const {
    const QRectF sq = square();
    return QRectF(10, sq.bottom() + 8, width() - 20, 12);
}

bool ColourTab::editingHex() const { return hex->hasFocus(); }

void ColourTab::showHexOf(uint32_t colour) {
    // While the field has the keyboard its text is left alone, so a colour change cannot overwrite
    // a half-typed code.
    if (!editingHex()) hex->setText(QString::asprintf("%06X", unsigned(colour & 0xFFFFFFu)));
}

void ColourTab::showColour() {
    // Calls arriving while apply sets the colour are ignored; otherwise the triple being dragged
    // could be replaced by one recomputed from the rounded 8-bit colour.
    if (!host || setting) return;
    const uint32_t c = host->foreColour;
    // Many triples round to one 8-bit colour, so the triple is kept when it already gives the
    // host's colour. At v = 0, for instance, every hue and saturation gives black.
    if (!sameRGB(rgb(h, s, v), c)) {
        // Hue means nothing for a grey, and saturation nothing for black:
        // those keep what the page had.
        const HSV t = hsv(c);
        // Going from red to mid grey keeps the hue and sets s to 0; going to black changes only v,
        // so raising v again brings the old hue and saturation back.
        if (t.s > 0 && t.v > 0) h = t.h;
        if (t.v > 0) s = t.s;
        v = t.v;
    }
    showHexOf(c);
    update();
}

void ColourTab::apply() {
    if (!host) return;
    setting = true;
    const uint32_t c = rgb(h, s, v) | 0xFF000000u;
    host->setForeColour(c);
    setting = false;
    showHexOf(c);
    update();
}

void ColourTab::useHex() {
    // Cleans the text step by step: " #f00 " is trimmed, upper-cased and stripped of its mark to
    // F00, then doubled to FF0000.
    QString text = hex->text();
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t')) text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t')) text.chop(1);
    text = text.toUpper();
    if (text.startsWith(u'#')) text.remove(0, 1);
    if (text.size() == 3) {
        QString doubled;
        for (QChar ch : text) doubled += QString(2, ch);
        text = doubled;
    }
    // Requiring exactly six hex digits means the conversion below cannot fail or overflow.
    const bool digits = text.size() == 6 && std::all_of(text.begin(), text.end(), [](QChar ch) {
                            return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'F');
                        });
    if (!digits || !host) {
        showColour();
        return;
    }
    const uint32_t c = text.toUInt(nullptr, 16) | 0xFF000000u;
    // Leaving the field first lets showColour write the code in its own form;
    // the focus change must not end the edit a second time.
    {
        const QSignalBlocker quiet(hex);
        if (canvas) canvas->setFocus();
        // Also takes the keyboard from the field when there is no canvas to give it to.
        hex->clearFocus();
    }
    host->setForeColour(c);
    showHexOf(host->foreColour);
}

void ColourTab::layoutParts() {
    const double bottom = square().bottom();
    hash->setGeometry(10, int(bottom + 32), 12, 18);
    hex->setGeometry(22, int(bottom + 30), 76, 22);
    // This runs on every resize, so the old chips must go before the new ones are added.
    chips.clear();
    for (size_t i = 0; i < quick.size(); ++i)
        chips.emplace_back(QRectF(108 + 19.0 * double(i), bottom + 33, 15, 15), quick[i]);
}

void ColourTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

// Turns a pointer position into the part of the triple being dragged. Positions outside the area
// are clamped, so a drag past an edge holds the edge value.
void ColourTab::track(QPointF p) {
    switch (drag) {
    // Returning here skips apply, so moving the mouse after a press outside both areas does not
    // set the colour again.
    case Drag::none: return;
    case Drag::square: {
        const QRectF sq = square();
        s = std::clamp((p.x() - sq.left()) / sq.width(), 0.0, 1.0);
        const double t = (p.y() - sq.top()) / sq.height();
        // Value runs from 1 at the top to 0 at the bottom: a quarter of the way down gives t =
        // 0.25 and v = 0.75.
        v = t <= 0 ? 1 : 1 - std::min(t, 1.0);
        break;
    }
    case Drag::hue: {
        // Short of 1 so the far right stays red at the strip's end rather than
        // wrapping round to its start.
        const QRectF strip = hueStrip();
        h = std::clamp((p.x() - strip.left()) / strip.width(), 0.0, 0.9999);
        break;
    }
    }
    apply();
}

void ColourTab::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    // Each chip is 15 wide at a step of 19, so growing it by 2 on each side makes neighbouring hit
    // areas meet without a gap.
    const auto chipAt = [&]() -> const std::pair<QRectF, uint32_t>* {
        for (const auto& chip : chips)
            if (chip.first.adjusted(-2, -2, 2, 2).contains(p)) return &chip;
        return nullptr;
    };
    if (event->button() == Qt::RightButton) {
        if (const auto* chip = chipAt(); chip && host) host->setBackColour(chip->second);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (const auto* chip = chipAt()) {
        drag = Drag::none;
        if (!host) return;
        if (event->modifiers() & Qt::AltModifier)
            host->setBackColour(chip->second);
        else
            host->setForeColour(chip->second);
        return;
    }
    // The grab margins of the two areas overlap by 2 pixels, because the strip starts 8 below the
    // square and the margins are 4 and 6. The square is tested first and wins there.
    if (square().adjusted(-4, -4, 4, 4).contains(p))
        drag = Drag::square;
    else if (hueStrip().adjusted(-4, -6, 4, 6).contains(p))
        drag = Drag::hue;
    else
        drag = Drag::none;
    track(p);
}

void ColourTab::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) track(event->position());
}

void ColourTab::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) drag = Drag::none;
}

void ColourTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF sq = square();

    QPainterPath squarePath;
    squarePath.addRoundedRect(sq, 4, 4);
    p.save();
    p.setClipPath(squarePath);
    // Three layers build the square: the pure hue, white fading out to the right for saturation,
    // then black fading in downwards for value. Black must come last so that the whole bottom edge
    // ends up black.
    p.fillRect(sq, opaqueColour(rgb(h, 1, 1)));
    QLinearGradient across(sq.topLeft(), sq.topRight());
    across.setColorAt(0, QColor(255, 255, 255, 255));
    across.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(sq, across);
    QLinearGradient down(sq.topLeft(), sq.bottomLeft());
    down.setColorAt(0, QColor(0, 0, 0, 0));
    down.setColorAt(1, QColor(0, 0, 0, 255));
    p.fillRect(sq, down);
    p.restore();

    // The inverse of the mapping in track, so the marker sits under the pointer during a drag
    // inside the square.
    const QPointF marker(sq.left() + s * sq.width(), sq.top() + (1 - v) * sq.height());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawEllipse(marker, 5, 5);
    p.setPen(QPen(QColor(0, 0, 0, 153), 1.5));
    // A dark ring just outside the white one keeps the marker visible on light and dark colours
    // alike.
    p.drawEllipse(marker, 6.5, 6.5);

    const QRectF strip = hueStrip();
    QPainterPath stripPath;
    stripPath.addRoundedRect(strip, 3, 3);
    p.save();
    p.setClipPath(stripPath);
    QLinearGradient hues(strip.topLeft(), strip.topRight());
    // RGB changes linearly between neighbouring sixths of the hue circle, so seven stops are
    // enough to draw it.
    for (int i = 0; i <= 6; ++i) hues.setColorAt(i / 6.0, opaqueColour(rgb(i / 6.0, 1, 1)));
    p.fillRect(strip, hues);
    p.restore();
    const double hx = strip.left() + h * strip.width();
    p.setPen(QPen(Qt::white, 1.5));
    // Drawn after the clip is restored, since the marker reaches 2 pixels above and below the
    // strip.
    p.drawRect(QRectF(hx - 3, strip.top() - 2, 6, strip.height() + 4));

    p.setPen(QPen(Theme::line(), 1));
    for (const auto& [frame, colour] : chips) {
        p.setBrush(withAlpha(colour));
        p.drawRoundedRect(frame, 4, 4);
    }
}

} // namespace vintor
