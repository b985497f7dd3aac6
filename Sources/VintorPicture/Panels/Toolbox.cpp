/*
 * Fills a panel with one button per group of tools and a cluster of colour wells and small buttons
 * below them. setTools sorts the tools into groups and makes the buttons; slotTools, buttons and
 * the laid out frames then share one index, which the click handlers capture. A click either asks
 * the host to select a tool or opens a menu of the group, and showSelected redraws the slots for
 * the tool it is given. The current map remembers which tool each slot last showed as selected.
 * Without a host, clicks on tools and colours change nothing in the document.
 */
#include "VintorPicture/Panels/Toolbox.hpp"

#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace vintor {

namespace {

// Slot geometry in points.
constexpr int slotWidth = 28;
constexpr int slotHeight = 26;
// Leaves 3 points between two slots of a column: 29 less the height of 26.
constexpr int slotPitch = 29;
constexpr int slotTop = 8;
constexpr int sectionGap = 5;
constexpr int firstColumn = 6;
// Starts 2 points right of the first column's edge: 6 + 28 + 2.
constexpr int secondColumn = 36;
// Room the colour group needs under one column.
constexpr int wellsRoom = 80;
// Symbol sides in pixels for the symbol sizes in points: a 13-point symbol
// fills about 16 pixels.
constexpr int toolSymbol = 16;
constexpr int smallSymbol = 12;

// The symbol drawn in the colour, sharp on a 2x display.
QIcon toolboxSymbol(const QString& symbol, int side, const QColor& colour) {
    // A symbol that yields no picture gives an empty icon, so the painter below never opens on a
    // null pixmap.
    const QIcon plain = Theme::symbolIcon(symbol, side);
    if (plain.isNull()) return {};
    QPixmap pixmap = plain.pixmap(QSize(side, side), 2.0);
    if (pixmap.isNull()) return {};
    {
        QPainter painter(&pixmap);
        // SourceIn keeps the alpha of what is already drawn and replaces its colour, so the fill
        // below tints the symbol's shape and leaves the space around it clear.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The painter counts in logical units, so the pixel size is divided by the ratio: 32
        // pixels at ratio 2 are filled as 16. The block around it ends the painter before the icon
        // takes the pixmap.
        painter.fillRect(QRect(QPoint(0, 0), pixmap.size() / pixmap.devicePixelRatio()), colour);
    }
    return QIcon(pixmap);
}

// Lays out a run of slots from y = 8 at x; gives the end.
int layColumn(const std::vector<std::string>& ids, size_t from, size_t to, int x, std::vector<QRect>& out) {
    const auto& starts = ToolboxView::sections();
    int y = slotTop;
    for (size_t k = from; k < to; ++k) {
        // A run's first slot gets no gap even when it begins a section, so both columns start at
        // the same height.
        if (k > from && std::find(starts.begin(), starts.end(), ids[k]) != starts.end()) y += sectionGap;
        out.emplace_back(x, y, slotWidth, slotHeight);
        y += slotPitch;
    }
    // The end lies a full pitch below the last slot's top, or at slotTop for an empty run. Three
    // slots with one section gap end at 8 + 3 * 29 + 5 = 100.
    return y;
}

QToolButton* smallButton(QWidget* parent, const QString& symbol, int side, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    button->setIcon(toolboxSymbol(symbol, side, Theme::dim()));
    button->setIconSize(QSize(side, side));
    return button;
}

} // namespace

// Slot button

ToolSlotButton::ToolSlotButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(slotWidth, slotHeight);
}

// The tinted icon is kept and drawn anew only for another symbol or state, since showSelected
// calls this for all slots each time. An icon that came out empty is tried again.
void ToolSlotButton::display(const QString& symbol, bool selected) {
    if (symbol != shownSymbol || selected != isSelected || icon.isNull())
        icon = toolboxSymbol(symbol, toolSymbol, selected ? QColor(Qt::white) : Theme::text());
    shownSymbol = symbol;
    isSelected = selected;
    update();
}

QSize ToolSlotButton::sizeHint() const { return {slotWidth, slotHeight}; }

// Settles the click count at the press, so that toolClicked can read it once the release has
// emitted clicked.
void ToolSlotButton::mousePressEvent(QMouseEvent* event) {
    clicks = doublePress ? 2 : 1;
    doublePress = false;
    QAbstractButton::mousePressEvent(event);
}

void ToolSlotButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a double click as this event alone; the
    // base class turns it into a press, which then counts two clicks.
    doublePress = true;
    // The press handler runs inside this call and uses up the flag; clearing it again afterwards
    // keeps a later single press from counting as two.
    QAbstractButton::mouseDoubleClickEvent(event);
    doublePress = false;
}

void ToolSlotButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isSelected) {
        QColor accent = Theme::blue();
        accent.setAlphaF(0.35f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(shape, accent);
    }
    // Centres the symbol: in a slot of 28 by 26 the 16-point box starts at (6, 5).
    const QRect box((width() - toolSymbol) / 2, (height() - toolSymbol) / 2, toolSymbol, toolSymbol);
    icon.paint(&painter, box);
}

// Colour well

ToolboxWell::ToolboxWell(const QString& tip, std::function<void(uint32_t)> changed, QWidget* parent)
    : ColourWell(0xFF000000u, tip, std::move(changed), 22, parent) {
    setFixedSize(22, 19);
}

void ToolboxWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A well never shows a translucent colour.
    painter.fillRect(rect(), colourFromPixel(colour() | 0xFF000000u));
    painter.setPen(Theme::dim());
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height, so the rectangle is made one smaller to keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Toolbox

const std::vector<std::string>& ToolboxView::sections() {
    static const std::vector<std::string> ids = {std::string(Tools::eyedropper.id), std::string(Tools::stamp.id),
                                                 std::string(Tools::pen.id), std::string(Tools::hand.id)};
    return ids;
}

// Works out the slot frames, in the order of the ids, and the origin of the colour group from the
// height alone. Twelve slots with four gaps end at 8 + 348 + 20 = 376, so one column needs a
// height of 456. Below that they split six and six; with two gaps in each half both columns end at
// 192 and the colours start at y = 200.
ToolboxView::Places ToolboxView::places(const std::vector<std::string>& ids, double height) {
    Places p;
    const int end = layColumn(ids, 0, ids.size(), firstColumn, p.frames);
    if (height >= end + wellsRoom || ids.size() < 2) {
        p.x = 0;
        p.y = end + 8;
        return p;
    }
    p.frames.clear();
    // An odd count puts the extra slot in the first column: 11 ids split into 6 and 5.
    const size_t half = (ids.size() + 1) / 2;
    const int e1 = layColumn(ids, 0, half, firstColumn, p.frames);
    const int e2 = layColumn(ids, half, ids.size(), secondColumn, p.frames);
    // Centres the colour group under both columns. Its middle is 20 points right of its origin,
    // which matches a single column's middle at 6 + 14; two columns span 6 to 64, with their
    // middle at 35.
    p.x = 15;
    p.y = std::max(e1, e2) + 8;
    p.columns = 2;
    return p;
}

ToolboxView::ToolboxView(QWidget* parent) : FilledView(Theme::panel(), parent) {
    rightLine = true;
    setFocusPolicy(Qt::NoFocus);
    QPointer<ToolboxView> weak(this);
    fore = new ToolboxWell("Foreground colour (what the brush paints)", [weak](uint32_t c) {
        if (weak) weak->colourChanged(true, c);
    }, this);
    back = new ToolboxWell("Background colour", [weak](uint32_t c) {
        if (weak) weak->colourChanged(false, c);
    }, this);
    setColours(0xFF000000u, 0xFFFFFFFFu);

    swap = smallButton(this, "arrow.up.arrow.down", smallSymbol, "Swap colours (X)");
    reset = smallButton(this, "circle.lefthalf.filled", smallSymbol, "Black and white (D)");
    quickMask = smallButton(this, "circle.dashed.inset.filled", toolSymbol, "Quick Mask (Q): paint the selection");
    quickMask->setCheckable(true);
    // Matches the colour smallButton has just drawn the symbol in, so setQuickMask(false) has
    // nothing to redraw at first.
    quickMaskTint = Theme::dim();
    QObject::connect(swap, &QToolButton::clicked, this, [this] {
        if (host) host->swapColours();
    });
    QObject::connect(reset, &QToolButton::clicked, this, [this] {
        if (host) host->defaultColours();
    });
    // A checkable button has already flipped itself when clicked arrives. With no command host to
    // act on it, the check is put back as it was.
    QObject::connect(quickMask, &QToolButton::clicked, this, [this](bool checked) {
        if (host && host->commandHost) host->commandHost->runCommand(Cmd::toggleQuickMask);
        else
            setQuickMask(!checked);
    });
    fore->raise();
    layoutParts();
}

void ToolboxView::setTools(const std::vector<ToolPtr>& tools) {
    // The buttons go before slotTools is replaced, because their click handlers hold indexes into
    // it. The current map must go too: its keys are old slot numbers and its values plain pointers
    // into the old groups.
    for (ToolSlotButton* b : buttons) delete b;
    buttons.clear();
    current.clear();
    // One slot per group, where the group's first tool stands.
    std::vector<std::vector<ToolPtr>> groups;
    // Tools of one group need not stand together: groups A, B, A give two slots, the first holding
    // both tools of A. Null entries are dropped here, so the other methods can count on each group
    // having a non-null first tool.
    for (const ToolPtr& t : tools) {
        if (!t) continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.front()->group == t->group; });
        if (it == groups.end())
            groups.push_back({t});
        else
            it->push_back(t);
    }
    slotTools = std::move(groups);
    for (size_t i = 0; i < slotTools.size(); ++i) {
        auto* button = new ToolSlotButton(this);
        button->display(qtext(slotTools[i].front()->symbol), false);
        QStringList tips;
        for (const ToolPtr& t : slotTools[i])
            tips << qtext(t->name) + (t->key.empty() ? QString() : " (" + qtext(t->key) + ")");
        button->setToolTip(tips.join(", "));
        QObject::connect(button, &ToolSlotButton::clicked, this, [this, i] { toolClicked(i); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        buttons.push_back(button);
    }
    layoutParts();
}

// Gives the tool last selected in the slot, or the group's first when none was; null for a slot
// out of range. The pointer is borrowed from slotTools and ends with the next setTools.
Tool* ToolboxView::shownTool(size_t slot) const {
    if (slot >= slotTools.size()) return nullptr;
    auto it = current.find(slot);
    return it != current.end() ? it->second : slotTools[slot].front().get();
}

// Marks the slot whose group holds the tool and makes that tool the slot's face. The other slots
// keep the face they had, so a later click there returns to the tool last used. A null tool, or
// one in no group, leaves all slots unselected.
void ToolboxView::showSelected(const Tool* tool) {
    for (size_t i = 0; i < slotTools.size(); ++i) {
        const auto& group = slotTools[i];
        auto held = std::find_if(group.begin(), group.end(), [&](const ToolPtr& t) { return t.get() == tool; });
        const bool selected = held != group.end();
        if (selected) current[i] = held->get();
        const Tool* s = shownTool(i);
        ToolSlotButton* button = buttons[i];
        button->display(qtext(s->symbol), selected);
        const QString key = qtext(s->key);
        QString tip = qtext(s->name);
        if (!key.isEmpty()) tip += "   " + key;
        if (!key.isEmpty() && group.size() > 1) tip += "\nShift+" + key + ": the next tool on " + key;
        if (group.size() > 1) {
            QStringList others;
            for (const ToolPtr& t : group)
                if (t.get() != s) others << qtext(t->name);
            tip += "\nRight-click (or click again) for " + others.join(", ");
        }
        button->setToolTip(tip);
    }
}

void ToolboxView::toolClicked(size_t i) {
    if (!host || i >= slotTools.size()) return;
    const auto& group = slotTools[i];
    Tool* shown = shownTool(i);
    // True when the rotate-view tool is active and is the face of this very slot, the one case
    // where a double click has its own meaning.
    const bool rotating = host->tool && host->tool == host->rotateViewTool.get() && host->tool == shown;
    if (buttons[i]->clickCount() > 1 && rotating) {
        if (canvas) canvas->rotateTo(0);
        return;
    }
    // In another group's slot a click selects its face at once; a slot with a single tool does so
    // even when that tool is active, as it has no menu to offer.
    const bool ownSlot =
        std::any_of(group.begin(), group.end(), [&](const ToolPtr& t) { return t.get() == host->tool; });
    if (group.size() == 1 || !ownSlot) {
        host->selectTool(shown);
        return;
    }
    // The active tool's own slot clicked again: its tools to choose from, at
    // the button's top right. While the rotate-view tool is active the menu
    // waits out a double click, whose second press would only close it.
    QPointer<ToolboxView> weak(this);
    // May run after a delay, so it checks the view, the host and the open menu afresh. A second
    // press within the wait has set the count to 2: the second click turns the canvas to 0 and the
    // late call then ends without a menu.
    auto open = [weak, i] {
        if (!weak || !weak->host || weak->popped) return;
        ToolSlotButton* button = weak->buttons[i];
        if (button->clickCount() > 1) return;
        QMenu* menu = weak->menuFor(i);
        if (!menu) return;
        weak->popped = menu;
        // QRect's right() is the last column inside, so one more gives the true edge: a button at
        // x = 6, 28 wide, opens its menu at 34. popup returns at once, which is why the menu
        // deletes itself on closing.
        menu->popup(weak->mapToGlobal(QPoint(button->geometry().right() + 1, button->geometry().top())));
    };
    if (rotating)
        QTimer::singleShot(QApplication::doubleClickInterval(), this, open);
    else
        open();
}

// Gives null for a slot with fewer than two tools. The menu made here deletes itself when closed;
// slotMenu takes that back for its own callers.
QMenu* ToolboxView::menuFor(size_t i) {
    if (!host || i >= slotTools.size() || slotTools[i].size() < 2) return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFocusPolicy(Qt::NoFocus);
    QPointer<ToolboxView> weak(this);
    for (const ToolPtr& t : slotTools[i]) {
        // The spaces stand even without a key.
        QAction* item = menu->addAction(toolboxSymbol(qtext(t->symbol), toolSymbol, Theme::text()),
                                        qtext(t->name) + "   " + qtext(t->key));
        item->setCheckable(true);
        item->setChecked(t.get() == host->tool);
        // Held weakly, so an open menu neither keeps a replaced tool alive nor selects one that is
        // gone.
        std::weak_ptr<Tool> chosen = t;
        QObject::connect(item, &QAction::triggered, menu, [weak, chosen] {
            ToolPtr tool = chosen.lock();
            if (weak && weak->host && tool) weak->host->selectTool(tool.get());
        });
    }
    return menu;
}

// Takes a point in the view's own coordinates. The menu given does not delete itself on closing,
// so a caller can inspect it and must dispose of it or set the attribute again, as
// contextMenuEvent does.
QMenu* ToolboxView::slotMenu(const QPoint& point) {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->geometry().contains(point)) {
            QMenu* menu = menuFor(i);
            if (menu) menu->setAttribute(Qt::WA_DeleteOnClose, false);
            return menu;
        }
    return nullptr;
}

void ToolboxView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = slotMenu(event->pos());
    if (!menu) {
        // Off the slots, or on a slot with one tool, the event is left for the parent widget.
        event->ignore();
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    popped = menu;
    menu->popup(event->globalPos());
    event->accept();
}

void ToolboxView::colourChanged(bool foreground, uint32_t colour) {
    if (!host) return;
    // Forces full alpha: 0x80FF0000 becomes 0xFFFF0000.
    const uint32_t opaque = colour | 0xFF000000u;
    if (foreground)
        host->setForeColour(opaque); // also refreshes the colour tab
    else
        host->setBackColour(opaque);
    // Both wells are set from what the host now holds rather than from the colour picked, so they
    // agree with it.
    setColours(host->foreColour, host->backColour);
}

int64_t ToolboxView::columns(double height) const { return places(slotIds(), height).columns; }

// Uses each group's first tool, not the one shown, so section gaps and the column count stay put
// when a slot changes its face.
std::vector<std::string> ToolboxView::slotIds() const {
    std::vector<std::string> ids;
    for (const auto& group : slotTools) ids.push_back(group.front()->id);
    return ids;
}

void ToolboxView::setColours(uint32_t foreColour, uint32_t backColour) {
    fore->setColour(foreColour | 0xFF000000u);
    back->setColour(backColour | 0xFF000000u);
}

void ToolboxView::setQuickMask(bool on) {
    // setChecked does not emit clicked, so showing the state here does not run the quick mask
    // command again.
    quickMask->setChecked(on);
    // On, the button is filled with the accent: the symbol takes the colour drawn on it.
    const QColor& tint = on ? Theme::onAccent() : Theme::dim();
    // Every step asks again; the symbol is drawn anew only in a new colour.
    if (tint == quickMaskTint) return;
    quickMaskTint = tint;
    quickMask->setIcon(toolboxSymbol("circle.dashed.inset.filled", toolSymbol, tint));
}

// The height decides between one and two columns, so a resize places all the parts anew.
void ToolboxView::resizeEvent(QResizeEvent* event) {
    FilledView::resizeEvent(event);
    layoutParts();
}

// Needs buttons and slotTools to match, so setTools calls it last. The constructor calls it with
// no slots, which places just the colour group.
void ToolboxView::layoutParts() {
    const Places p = places(slotIds(), height());
    for (size_t i = 0; i < buttons.size() && i < p.frames.size(); ++i) buttons[i]->setGeometry(p.frames[i]);
    const int x = int(p.x), y = int(p.y);
    fore->setGeometry(x + 5, y, 22, 19);
    // Overlaps the foreground well by 12 points across and 5 down. The free corners, top right and
    // bottom left, take the swap and reset buttons.
    back->setGeometry(x + 15, y + 14, 22, 19);
    swap->setGeometry(x + 27, y - 2, 13, 13);
    reset->setGeometry(x + 2, y + 21, 13, 13);
    quickMask->setGeometry(x + 7, y + 40, 26, 22);
    // Keeps the foreground well on top in the overlap; as the older sibling it would otherwise lie
    // under the background well.
    fore->raise();
}

} // namespace vintor
