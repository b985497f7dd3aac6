/*
 * Paints a grid of colour cells and turns presses on them into the window's foreground or
 * background colour, or into changes to the stored list. One index into all() serves painting,
 * hit-testing and the menu; taking off the number of built-in colours gives the place in the
 * user's own list. Changes are written to the Swatches store, followed by a repaint that reads the
 * list again.
 */
#include "VintorPicture/Panels/SwatchesPage.hpp"

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Commands/ColourMaths.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// The top byte is the alpha, then red, green and blue: 0x80FF0000 is red 255 at alpha 128.
QColor swatchColour(uint32_t c) {
    return QColor(int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255), int(c >> 24));
}

int64_t countOf(const std::vector<uint32_t>& list) { return int64_t(list.size()); }

} // namespace

SwatchesTab::SwatchesTab(QWidget* parent) : QWidget(parent) {}

// Read once and kept, so the border between the built-in cells and the user's stays put while the
// program runs.
const std::vector<uint32_t>& SwatchesTab::builtIn() {
    static const std::vector<uint32_t> list = Swatches::builtIn();
    return list;
}

std::vector<uint32_t> SwatchesTab::own() { return Swatches::mine(); }

std::vector<uint32_t> SwatchesTab::all() {
    std::vector<uint32_t> list = builtIn();
    const std::vector<uint32_t> mine = own();
    list.insert(list.end(), mine.begin(), mine.end());
    return list;
}

const QString& SwatchesTab::hint() {
    static const QString text = "Click: foreground  \u00B7  Alt-click: background  \u00B7  +: add the foreground colour  "
                                "\u00B7  Right-click yours to delete it";
    return text;
}

int64_t SwatchesTab::columns() const {
    // The last cell needs no gap after it, so one gap is added before dividing: a width of 266
    // gives 253 / 25, so 10 columns. At least 1 is returned, as rect divides by it.
    const double fit = std::trunc((width() - 16 + gap) / (cell + gap));
    return fit >= 1 ? int64_t(std::min(fit, 1e6)) : 1;
}

QRectF SwatchesTab::rect(int64_t index) const {
    const int64_t n = columns();
    // With 10 columns, index 12 is column 2 of row 1, at x 60 and y 29.
    return QRectF(10 + (cell + gap) * double(index % n), 4 + (cell + gap) * double(index / n), cell, cell);
}

std::optional<int64_t> SwatchesTab::index(QPointF point) const {
    const int64_t n = countOf(all());
    // Runs one past the last colour to take in the "+" cell. A point in a gap between cells gives
    // nothing.
    for (int64_t i = 0; i <= n; ++i)
        if (rect(i).contains(point)) return i;
    return std::nullopt;
}

void SwatchesTab::add(uint32_t colour) {
    Swatches::add(colour);
    update();
}

void SwatchesTab::mousePressEvent(QMouseEvent* event) {
    const std::optional<int64_t> i = index(event->position());
    if (!i || !host) return;
    const std::vector<uint32_t> list = all();
    const int64_t n = countOf(list);
    const int64_t fixed = countOf(builtIn());
    if (event->button() == Qt::RightButton) {
        if (*i >= n) return;
        // A built-in colour cannot be deleted, so it needs no menu and the right button sets the
        // background directly.
        if (*i < fixed) {
            host->setBackColour(list[size_t(*i)]);
            return;
        }
        menuFor(*i)->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (*i == n) {
        // With the list full the "+" cell is not drawn but is still hit, so the limit is tested
        // here too.
        if (own().size() < Swatches::maxStored) add(host->foreColour);
        return;
    }
    const uint32_t c = list[size_t(*i)];
    // Meta, the Control key on macOS, deletes one of the user's colours. On a built-in one it is
    // passed over, and Alt or the plain click decides.
    if ((event->modifiers() & Qt::MetaModifier) && *i >= fixed) {
        std::vector<uint32_t> mine = own();
        mine.erase(mine.begin() + (*i - fixed));
        Swatches::setMine(mine);
        update();
    } else if (event->modifiers() & Qt::AltModifier) {
        host->setBackColour(c);
    } else {
        host->setForeColour(c);
    }
}

// The actions keep the index, not the colour: menuBack and menuDelete look it up in the list as it
// is when they run.
QMenu* SwatchesTab::menuFor(int64_t index) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SwatchesTab> self(this);
    menu->addAction("Use as Background Colour", [self, index] {
        if (self) self->menuBack(index);
    });
    menu->addAction("Delete Swatch", [self, index] {
        if (self) self->menuDelete(index);
    });
    return menu;
}

void SwatchesTab::menuBack(int64_t tag) {
    const std::vector<uint32_t> list = all();
    if (host && tag >= 0 && tag < countOf(list)) host->setBackColour(list[size_t(tag)]);
}

void SwatchesTab::menuDelete(int64_t tag) {
    // The list may have changed since the menu opened.
    std::vector<uint32_t> mine = own();
    const int64_t k = tag - countOf(builtIn());
    // A negative k means a built-in colour. With 40 of those, tag 42 would be the user's entry 2
    // and tag 39 would give -1.
    if (k < 0 || k >= countOf(mine)) return;
    mine.erase(mine.begin() + k);
    Swatches::setMine(mine);
    update();
}

void SwatchesTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const std::vector<uint32_t> list = all();
    const int64_t fixed = countOf(builtIn());
    const int64_t n = countOf(list);
    for (int64_t i = 0; i < n; ++i) {
        p.setBrush(swatchColour(list[size_t(i)]));
        p.setPen(QPen(i < fixed ? Theme::line() : Theme::dim(), 1));
        p.drawRoundedRect(rect(i), 4, 4);
    }
    // Worked out even when the cell is not drawn, because the hint text below hangs from its
    // bottom edge.
    const QRectF plus = rect(n);
    if (own().size() < Swatches::maxStored) {
        QPen dashed(Theme::line(), 1);
        dashed.setDashPattern({2, 2});
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(plus.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setPen(QPen(Theme::dim(), 1.5));
        p.drawLine(QPointF(plus.center().x(), plus.top() + 6), QPointF(plus.center().x(), plus.bottom() - 6));
        p.drawLine(QPointF(plus.left() + 6, plus.center().y()), QPointF(plus.right() - 6, plus.center().y()));
    }
    p.setPen(Theme::dim());
    p.setFont(Theme::font(10));
    p.drawText(QRectF(10, plus.bottom() + 10, width() - 20, 44), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               hint());
}

} // namespace vintor
