/*
 * Builds the strip of widgets that edits one LayersFilter and reports changes through onChange. A
 * criterion control writes its value into filter and then calls apply(), which switches the filter
 * on and fires the callback. Picking another criterion also rebuilds the controls, since filter.by
 * decides which of them exist. New controls take their first state from filter, so a criterion's
 * values survive a switch to another one and back.
 */
#include "VintorPicture/Panels/LayersFilterBar.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Commands/SmartFilterLines.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace vintor {

namespace {

// The length is passed along because a string_view need not end in a null byte.
QString filterBarText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Spaces and tabs only: other blanks are letters a name may hold.
QString trimBlanks(const QString& text) {
    // The range [from, to) shrinks from both ends: for a space, a tab, "ab" and a space, from
    // stops at 2 and to at 4, which leaves "ab". In a text of blanks only, from meets to and the
    // result is empty.
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
    return text.mid(from, to - from);
}

// The button comes back without a parent, so the caller must give it one: the constructor uses
// setParent, and the rebuilt controls get theirs from the layout.
QToolButton* filterBarToggle(const QString& symbol, int side, const QString& tip) {
    auto* button = new QToolButton;
    button->setCheckable(true);
    button->setAutoRaise(true);
    // A click on the button must not take the keyboard from whatever widget has it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(Theme::symbolIcon(symbol, side));
    button->setToolTip(tip);
    return button;
}

} // namespace

// Name field

FilterNameField::FilterNameField(LayersFilterBar* bar) : bar(bar) {
    setFont(Theme::font(11.5));
    setToolTip("Show layers whose name has these letters");
    setFixedWidth(110);
    if (bar) setText(QString::fromStdString(bar->filter.name));
    // textEdited reports the user's typing but not setText, so filling the field from the filter
    // above does not switch the filter on.
    QObject::connect(this, &QLineEdit::textEdited, this, [this] { textDidChange(); });
}

// Only the stored name is trimmed. The field keeps its blanks, so a space typed between two words
// is not taken away under the cursor.
void FilterNameField::textDidChange() {
    if (!bar) return;
    bar->filter.name = trimBlanks(text()).toStdString();
    bar->apply();
}

void FilterNameField::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Escape and Return stop here and do not reach QLineEdit or the parent widgets.
    event->accept();
    if (key == Qt::Key_Escape) {
        clear();
        // clear() does not emit textEdited, so the empty name has to be stored by hand. It goes
        // through apply() like typing does and therefore leaves the filter switched on.
        textDidChange();
    }
    if (bar && bar->onLeaveField) bar->onLeaveField();
}

// Bar

LayersFilterBar::LayersFilterBar(QWidget* parent) : QWidget(parent) {
    funnel = new QLabel(this);
    funnel->setPixmap(Theme::symbolIcon("line.3.horizontal.decrease.circle", 14).pixmap(14, 14));
    funnel->setAlignment(Qt::AlignCenter);
    funnel->setGeometry(0, 4, 18, 16);

    filterByPopup = new QComboBox(this);
    filterByPopup->setFont(Theme::font(11));
    filterByPopup->setFocusPolicy(Qt::NoFocus);
    // The item's index becomes filter.by, so the order of byNames must match the branches in
    // filterControlsBuild().
    for (std::string_view name : LayersFilter::byNames) filterByPopup->addItem(filterBarText(name));
    filterByPopup->setToolTip("What to show layers by");
    // Turns null when the bar is destroyed; the handlers test it before they touch the bar.
    QPointer<LayersFilterBar> weak(this);
    auto* byHandler = PopupHandler::attach(filterByPopup, [weak] {
        if (!weak) return;
        const int64_t chosen = weak->filterByPopup->currentIndex();
        // An index of -1 means no item. Picking the current criterion again neither rebuilds the
        // controls nor switches the filter on.
        if (chosen < 0 || chosen == weak->filter.by) return;
        weak->filter.by = chosen;
        weak->filterControlsBuild();
        weak->apply();
    });
    // activated is emitted for the user's choices only, so setCurrentIndex() in clearFilter() does
    // not run this handler.
    QObject::connect(filterByPopup, &QComboBox::activated, byHandler, &PopupHandler::fire);

    filterControls = new QWidget(this);
    controlsLayout = new QHBoxLayout(filterControls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    controlsLayout->setSpacing(1);

    filterSwitch = filterBarToggle("line.3.horizontal.decrease", 12, "Filtering on or off");
    filterSwitch->setParent(this);
    auto* switchHandler = PopupHandler::attach(filterSwitch, [weak] {
        if (!weak) return;
        weak->filter.on = weak->filterSwitch->isChecked();
        // Calls onChange directly, because apply() would switch the filter back on just after the
        // user switched it off.
        if (weak->onChange) weak->onChange();
    });
    QObject::connect(filterSwitch, &QToolButton::clicked, switchHandler, &PopupHandler::fire);

    filterControlsBuild();
    layoutFilter();
}

void LayersFilterBar::layoutFilter() {
    const int w = width();
    filterByPopup->setGeometry(20, 1, 84, 22);
    // At a width of 300 the controls get 162 and end at 270, 4 short of the switch at 274. The
    // minimum of 20 keeps the size positive in a narrow bar.
    filterControls->setGeometry(108, 1, std::max(20, w - 138), 22);
    filterSwitch->setGeometry(w - 26, 1, 26, 22);
}

void LayersFilterBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutFilter();
}

void LayersFilterBar::apply() {
    if (!filter.on) {
        filter.on = true;
        // setChecked() does not emit clicked, so the switch's handler stays quiet and onChange
        // runs once.
        filterSwitch->setChecked(true);
    }
    if (onChange) onChange();
}

void LayersFilterBar::switchOff() {
    filter.on = false;
    filterSwitch->setChecked(false);
    if (onChange) onChange();
}

// The box has no parent until the caller adds it to the layout. chosen has to be a valid index,
// which callers ensure by clamping.
QComboBox* LayersFilterBar::popup(const std::vector<QString>& titles, int64_t chosen,
                                  std::function<void(int64_t)> chose) {
    auto* box = new QComboBox;
    box->setFont(Theme::font(11));
    box->setFocusPolicy(Qt::NoFocus);
    for (const QString& title : titles) box->addItem(title);
    box->setCurrentIndex(int(chosen));
    QPointer<QComboBox> weakBox(box);
    auto* handler = PopupHandler::attach(box, [weakBox, chose = std::move(chose)] {
        // Passes 0 when the box is gone or has no current item (-1), so chose never gets a
        // negative index.
        chose(weakBox ? std::max(0, weakBox->currentIndex()) : 0);
    });
    QObject::connect(box, &QComboBox::activated, handler, &PopupHandler::fire);
    return box;
}

// Values of filter.by from 0 to 3 have their own branch, and any other value gets the attribute
// popup. This does not call onChange; callers that changed the filter do that afterwards.
void LayersFilterBar::filterControlsBuild() {
    // The old controls may be running the action that rebuilds them: let them go later.
    while (QLayoutItem* item = controlsLayout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // deleteLater() waits for the event loop, so the old control is hidden now to keep it
            // from showing among the new ones.
            old->hide();
            old->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting it does not delete its widget.
        delete item;
    }
    QPointer<LayersFilterBar> weak(this);
    std::vector<QWidget*> made;
    if (filter.by == 0) {
        for (size_t i = 0; i < LayersFilter::kindIcons.size(); ++i) {
            // The same i indexes kindIcons and filter.kinds, so both must keep the same order.
            const auto& [symbol, kind] = LayersFilter::kindIcons[i];
            QToolButton* button =
                filterBarToggle(filterBarText(symbol), 11, "Show " + filterBarText(kind).toLower());
            button->setFixedWidth(22);
            button->setChecked(filter.kinds[i]);
            QPointer<QToolButton> weakButton(button);
            auto* handler = PopupHandler::attach(button, [weak, weakButton, i] {
                if (!weak || !weakButton) return;
                weak->filter.kinds[i] = weakButton->isChecked();
                weak->apply();
            });
            QObject::connect(button, &QToolButton::clicked, handler, &PopupHandler::fire);
            made.push_back(button);
        }
    } else if (filter.by == 1) {
        made.push_back(new FilterNameField(this));
    } else if (filter.by == 2) {
        std::vector<QString> names;
        for (std::string_view name : StyleSession::names) names.push_back(filterBarText(name));
        // Clamping affects only what the popup shows: a stored 12 would select entry 9, and
        // filter.effect stays 12 until the user picks something.
        made.push_back(popup(names, std::clamp<int64_t>(filter.effect, 0, 9), [weak](int64_t index) {
            if (!weak) return;
            weak->filter.effect = index;
            weak->apply();
        }));
    } else if (filter.by == 3) {
        auto* modes = new QComboBox;
        modes->setFont(Theme::font(11));
        modes->setFocusPolicy(Qt::NoFocus);
        fillBlendMenu(modes, true);
        selectTag(modes, int(filter.mode));
        QPointer<QComboBox> weakModes(modes);
        auto* handler = PopupHandler::attach(modes, [weak, weakModes] {
            if (!weak || !weakModes) return;
            const int tag = selectedTag(weakModes);
            // The mode is stored by the item's tag, not its row. A negative tag leaves the stored
            // mode as it was.
            if (tag < 0) return;
            weak->filter.mode = tag;
            weak->apply();
        });
        QObject::connect(modes, &QComboBox::activated, handler, &PopupHandler::fire);
        made.push_back(modes);
    } else {
        std::vector<QString> names;
        for (std::string_view name : LayersFilter::attributes) names.push_back(filterBarText(name));
        made.push_back(popup(names, std::clamp<int64_t>(filter.attribute, 0, 8), [weak](int64_t index) {
            if (!weak) return;
            weak->filter.attribute = index;
            weak->apply();
        }));
    }
    // addWidget() also makes filterControls the parent, which then owns the control.
    for (QWidget* control : made) controlsLayout->addWidget(control);
    controlsLayout->addStretch(1);
}

QList<QWidget*> LayersFilterBar::criterionControls() const {
    QList<QWidget*> out;
    for (int i = 0; i < controlsLayout->count(); ++i) {
        // The stretch at the end of the layout has no widget and is skipped.
        if (QWidget* control = controlsLayout->itemAt(i)->widget()) out.push_back(control);
    }
    return out;
}

void LayersFilterBar::clearFilter() {
    filter.kinds = {};
    filter.name.clear();
    // Must be set before filterControlsBuild(), which chooses the controls by it.
    filter.by = 0;
    filterByPopup->setCurrentIndex(0);
    filter.on = false;
    filterSwitch->setChecked(false);
    filterControlsBuild();
    if (onChange) onChange();
}

} // namespace vintor
