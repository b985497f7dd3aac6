#include "VintorPicture/Panels/Panels.hpp"

#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Controls/Theme.hpp"

#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <set>

namespace vintor {

namespace {

using Theme::tint;


// Stands in for the tool's symbol image: the initials of its name.
QString initials(const std::string& name) {
    const QStringList words = qtext(name).split(QRegularExpression("[ -]"), Qt::SkipEmptyParts);
    if (words.size() == 1) return words[0].left(2);
    QString out;
    for (const QString& w : words) out += w.front();
    return out.left(2);
}

// Slot geometry in points.
constexpr int slotWidth = 28;
constexpr int slotHeight = 26;
constexpr int slotPitch = 29;
constexpr int slotTop = 8;
constexpr int sectionGap = 5;
constexpr int firstColumn = 6;
constexpr int secondColumn = 36;
// Room the colour wells need under one column.
constexpr int wellsRoom = 80;

// Tools that begin a section of the toolbox.
const std::set<std::string> sections = {"eyedropper", "stamp", "pen", "hand"};

struct Places {
    std::vector<QRect> frames;
    QPoint wells;
    int64_t columns = 1;
};

// Lays out a run of slots from y = 8 at x; gives the end.
int column(const std::vector<std::string>& ids, size_t from, size_t to, int x, std::vector<QRect>& out) {
    int y = slotTop;
    for (size_t k = from; k < to; ++k) {
        if (k > from && sections.count(ids[k])) y += sectionGap;
        out.emplace_back(x, y, slotWidth, slotHeight);
        y += slotPitch;
    }
    return y;
}

Places places(const std::vector<std::string>& ids, double height) {
    Places p;
    const int end = column(ids, 0, ids.size(), firstColumn, p.frames);
    if (height >= end + wellsRoom || ids.size() < 2) {
        p.wells = QPoint(0, end + 8);
        return p;
    }
    p.frames.clear();
    const size_t half = (ids.size() + 1) / 2;
    const int e1 = column(ids, 0, half, firstColumn, p.frames);
    const int e2 = column(ids, half, ids.size(), secondColumn, p.frames);
    p.wells = QPoint(15, std::max(e1, e2) + 8);
    p.columns = 2;
    return p;
}

} // namespace

// MARK: - Toolbox

ToolboxView::ToolboxView(QWidget* parent) : QWidget(parent) {
    Theme::fill(this, Theme::panel());
    fore = new QWidget(this);
    back = new QWidget(this);
    fore->setToolTip("Foreground colour (what the brush paints)");
    back->setToolTip("Background colour");
    setColours(0xFF000000, 0xFFFFFFFF);
    fore->raise();
}

void ToolboxView::setTools(const std::vector<ToolPtr>& list) {
    for (QToolButton* b : buttons) delete b;
    buttons.clear();
    tools = list;
    // One slot per group, where the group's first tool stands.
    std::vector<std::vector<ToolPtr>> groups;
    for (const ToolPtr& t : tools) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.front()->group == t->group; });
        if (it == groups.end())
            groups.push_back({t});
        else
            it->push_back(t);
    }
    slotTools = groups;
    shown.assign(groups.size(), nullptr);
    for (size_t i = 0; i < groups.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setText(initials(groups[i].front()->name));
        QStringList tips;
        for (const ToolPtr& t : groups[i])
            tips << qtext(t->name) + (t->key.empty() ? QString() : " (" + qtext(t->key) + ")");
        button->setToolTip(tips.join(", "));
        QObject::connect(button, &QToolButton::clicked, this, [this, i] { slotClicked(i); });
        button->show();
        buttons.push_back(button);
    }
    place();
}

void ToolboxView::showSelected(const Tool* tool) {
    for (size_t i = 0; i < slotTools.size(); ++i) {
        const auto& group = slotTools[i];
        const bool selected = std::any_of(group.begin(), group.end(), [&](const ToolPtr& t) { return t.get() == tool; });
        if (selected) shown[i] = const_cast<Tool*>(tool);
        const Tool* s = shown[i] ? shown[i] : group.front().get();
        QToolButton* button = buttons[i];
        button->setText(initials(s->name));
        button->setChecked(selected);
        tint(button, selected ? QColor(Qt::white) : Theme::text());
        QString tip = qtext(s->name);
        if (!s->key.empty()) tip += "   " + qtext(s->key);
        if (!s->key.empty() && group.size() > 1)
            tip += "\nShift+" + qtext(s->key) + ": the next tool on " + qtext(s->key);
        if (group.size() > 1) {
            QStringList others;
            for (const ToolPtr& t : group)
                if (t.get() != s) others << qtext(t->name);
            tip += "\nRight-click (or click again) for " + others.join(", ");
        }
        button->setToolTip(tip);
    }
}

void ToolboxView::slotClicked(size_t i) {
    if (!host || i >= slotTools.size()) return;
    const auto& group = slotTools[i];
    Tool* s = shown[i] ? shown[i] : group.front().get();
    const bool ownSlot = std::any_of(group.begin(), group.end(), [&](const ToolPtr& t) { return t.get() == host->tool; });
    if (group.size() == 1 || !ownSlot) {
        host->selectTool(s);
        return;
    }
    // The active tool's own slot clicked again: its tools to choose from.
    buttons[i]->setChecked(true);
    QMenu menu;
    for (const ToolPtr& t : group) {
        QAction* item = menu.addAction(qtext(t->name) + "   " + qtext(t->key));
        item->setCheckable(true);
        item->setChecked(t.get() == host->tool);
        Tool* chosen = t.get();
        QObject::connect(item, &QAction::triggered, this, [this, chosen] {
            if (host) host->selectTool(chosen);
        });
    }
    menu.exec(mapToGlobal(buttons[i]->geometry().topRight()));
}

int64_t ToolboxView::columns(double height) const { return places(slotIds(), height).columns; }

std::vector<std::string> ToolboxView::slotIds() const {
    std::vector<std::string> ids;
    for (const auto& group : slotTools) ids.push_back(group.front()->id);
    return ids;
}

void ToolboxView::setColours(uint32_t foreColour, uint32_t backColour) {
    auto well = [](QWidget* w, uint32_t p) {
        Theme::fill(w, colourFromPixel(p | 0xFF000000u)); // wells show the colour opaque
    };
    well(fore, foreColour);
    well(back, backColour);
}

void ToolboxView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ToolboxView::place() {
    const Places p = places(slotIds(), height());
    for (size_t i = 0; i < buttons.size() && i < p.frames.size(); ++i) buttons[i]->setGeometry(p.frames[i]);
    fore->setGeometry(p.wells.x() + 5, p.wells.y(), 22, 19);
    back->setGeometry(p.wells.x() + 15, p.wells.y() + 14, 22, 19);
    fore->raise();
}

} // namespace vintor
