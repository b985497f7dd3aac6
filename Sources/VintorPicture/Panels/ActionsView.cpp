/*
 * Draws the tree of sets, actions and steps as a flat list of indented rows with a strip of
 * buttons below. Clicks, menus and buttons call the shared library, recorder or player, and the
 * library's changed signal leads back to refresh, which builds the rows anew. Such a call may
 * remove the row or panel it came from, so the callbacks hold guarded pointers and copies of what
 * they need. A single click is lighter: it moves the choice and repaints, leaving the rows in
 * place.
 */
#include "VintorPicture/Panels/ActionsView.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/RowListTab.hpp"
#include "VintorPicture/Shared/Actions/ActionPlayer.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string_view>

namespace vintor {

namespace {

constexpr int stripSymbolSide = 13;
constexpr int rowSymbolSide = 11;
constexpr int indentWidth = 16;
constexpr int disclosureWidth = 18;
constexpr int rowMinHeight = 26;
// The rows are as wide as the list less its margins; the note 4 points less.
constexpr int noteInset = 2;

const QString emptyNoteText =
    "To make an action, press + below, then do what it should do from the menus (adjustments, filters, Image Size "
    "\u2026). Press \u25A0 when done. Play it with \u25B6 on any picture, or on a folder of pictures with File > "
    "Automate > Batch.";

// Gives the item's object as a T, or null when the item holds another kind. Callers use it both to
// test the kind and to keep the object alive while they work on it.
template <typename T> std::shared_ptr<T> held(const ActionItem& item) {
    const auto* p = std::get_if<std::shared_ptr<T>>(&item);
    return p ? *p : nullptr;
}

QToolButton* symbolButton(const QString& symbol, const QString& tip, int side, std::function<void()> action) {
    QToolButton* button = Theme::iconButton(symbol, tip, std::move(action));
    button->setIconSize(QSize(side, side));
    // The symbol drawn again at its own size.
    Theme::tint(button, Theme::text());
    return button;
}

} // namespace

// Record must stay second, because the constructor takes it from index 1. The keys are matched as
// text in handler, where an unknown key yields a button that does nothing.
const std::array<ActionsView::PanelButton, 6> ActionsView::panelButtons = {{
    {"stop", "stop.fill", "Stop recording"},
    {"record", "record.circle",
     "Record into the chosen action: what you then do from the menus is added to it"},
    {"play", "play.fill", "Play the chosen action (or from the chosen step on) on this picture"},
    {"newSet", "folder.badge.plus", "New set of actions"},
    {"newAction", "plus", "New action (recording starts at once)"},
    {"delete", "trash", "Delete what is chosen"},
}};

QColor ActionsView::recordingRed() { return QColor::fromRgb(229, 72, 77); }

// The panel

ActionsView::ActionsView(QWidget* parent) : QWidget(parent) {
    const PanelButton& record = panelButtons[1];
    // Made ahead of the loop below, which puts this same button into the strip instead of a second
    // one; refresh tints it through recordButton.
    recordButton = symbolButton(record.symbol, record.tip, stripSymbolSide, handler(record.key));
    recordButton->setParent(this);

    listView = new QWidget;
    list = new QVBoxLayout(listView);
    list->setSpacing(1);
    list->setContentsMargins(6, 6, 6, 4);
    scroll = RowListTab::scrollArea(this, listView);

    for (const PanelButton& entry : panelButtons) {
        QToolButton* button = std::string_view(entry.key) == "record"
                                  ? recordButton
                                  : symbolButton(entry.symbol, entry.tip, stripSymbolSide, handler(entry.key));
        button->setParent(this);
        bar.push_back(button);
    }

    QObject::connect(&ActionLibrary::shared(), &ActionLibrary::changed, this, &ActionsView::changed);
    placeViews();
    // Needs recordButton and list, so it runs once both have been made.
    refresh();
}

// Turns a button's key into its callback. The host is read when the button is pressed, not here:
// during construction it is still null. The library and recorder are captured by reference, so the
// shared objects have to outlive the buttons.
std::function<void()> ActionsView::handler(const std::string& key) {
    QPointer<ActionsView> self(this);
    ActionLibrary& library = ActionLibrary::shared();
    ActionRecorder& recorder = ActionRecorder::shared();
    // Does not look at self, so stopping does not depend on the panel or its window.
    if (key == "stop") return [&recorder] { recorder.stopRecording(); };
    if (key == "record")
        return [self, &library, &recorder] {
            if (self) recorder.startRecording(library.selectedAction(), self->host);
        };
    if (key == "play")
        return [self, &library] {
            if (!self) return;
            library.playChosen(self->host);
            // Tested a second time because the panel may have gone while the action played.
            if (self) self->refresh();
        };
    if (key == "newSet")
        return [self] {
            if (self) self->newSet(std::nullopt);
        };
    if (key == "newAction")
        return [self] {
            if (self) self->newAction(std::nullopt);
        };
    if (key == "delete")
        return [self, &library] {
            if (self) library.deleteChosen(self->host);
        };
    return [] {};
}

void ActionsView::changed() { refresh(); }

void ActionsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeViews();
}

void ActionsView::placeViews() {
    const int w = width(), h = height();
    // A panel 400 high gives the list 400 - 32 = 368. Under a height of 72 the list still gets 40.
    scroll->setGeometry(0, 0, w, std::max(h - stripHeight, 40));
    RowListTab::placeBar(bar, w, h - 28, buttonPitch);
}

// Makes the controls that stand before a step's text; a row that is not a step, or has no on
// state, gets none. They are returned without a parent, and the row's layout adopts them.
std::vector<QWidget*> ActionsView::leadViews(const ActionRow& row) {
    const ActionStepPtr step = held<ActionStep>(row.item);
    if (!row.on || !step) return {};
    std::vector<QWidget*> lead;
    // The tick and the dialog toggle are saved at once but redraw nothing.
    QCheckBox* tick = check("", *row.on, [step](bool on) {
        step->on = on;
        ActionStore::save(ActionLibrary::shared().sets());
    });
    tick->setToolTip("Played (ticked) or passed over");
    lead.push_back(tick);
    if (row.dialog) {
        QToolButton* toggle =
            symbolButton("rectangle", "Show this step's dialog when it is played (to change its settings then)",
                         rowSymbolSide, {});
        toggle->setCheckable(true);
        toggle->setAutoRaise(false);
        toggle->setChecked(*row.dialog);
        QPointer<QToolButton> weak(toggle);
        QObject::connect(toggle, &QToolButton::clicked, toggle, [step, weak] {
            // clicked arrives after the button has flipped, so isChecked is the new state.
            step->dialog = weak && weak->isChecked();
            ActionStore::save(ActionLibrary::shared().sets());
        });
        lead.push_back(toggle);
    }
    return lead;
}

void ActionsView::refresh() {
    RowListTab::clear(*list);
    // These are plain pointers to the widgets just cleared from the list. Left in place,
    // showChosen would call update on rows that are gone.
    rows.clear();
    emptyNote = nullptr;
    fileNote = nullptr;

    ActionLibrary& library = ActionLibrary::shared();
    // Recording state is read here and nowhere else in the panel, so the tint is as fresh as the
    // last refresh.
    Theme::tint(recordButton, ActionRecorder::shared().recordingInto ? recordingRed() : Theme::text());
    // Read after the tree, whose first use loads the file.
    const std::vector<ActionRow> panel = library.panelRows();
    if (const std::optional<std::string> notice = ActionStore::notice()) {
        QLabel* note = Theme::wholeLabel(qtext(*notice), 11.5, recordingRed());
        note->setWordWrap(true);
        note->setContentsMargins(noteInset, 0, noteInset, 4);
        list->addWidget(note);
        fileNote = note;
    }

    QPointer<ActionsView> self(this);
    for (const ActionRow& row : panel) {
        std::vector<ActionRowView::Entry> entries;
        for (const RowChoice choice : row.menu) {
            std::function<void()> run;
            if (choice == RowChoice::rename) {
                // The item is captured by copy because row belongs to panel, a local that ends
                // with this function, long before the menu is used.
                run = [self, item = row.item] {
                    if (self) self->askRename(item);
                };
            } else if (choice == RowChoice::play) {
                run = [self, item = row.item] {
                    if (!self) return;
                    ActionLibrary& c = ActionLibrary::shared();
                    // playChosen works on the library's choice, so the row's item has to be chosen
                    // first.
                    c.choose(item);
                    c.playChosen(self->host);
                    if (self) self->refresh();
                };
            } else {
                run = [self, choice, row] {
                    if (self) ActionLibrary::shared().run(choice, row, self->host);
                };
            }
            entries.push_back({std::string(rowChoiceTitle(choice)), std::move(run)});
        }
        std::function<void()> toggle;
        // Rows that cannot fold have no open state and get an empty toggle.
        if (row.open) toggle = [item = row.item] { ActionLibrary::shared().toggleOpen(item); };
        // The panel is passed as the view to call back, not as the parent; adding the row to the
        // list gives it its parent.
        auto* view = new ActionRowView(row.indent, row.open, leadViews(row), qtext(row.text), qtext(row.detail),
                                       row.item, this, std::move(entries), std::move(toggle));
        list->addWidget(view);
        rows.push_back(view);
    }

    if (library.showsEmptyNote()) {
        QLabel* note = Theme::wholeLabel(emptyNoteText, 11.5, Theme::dim());
        note->setWordWrap(true);
        note->setContentsMargins(noteInset, 0, noteInset, 0);
        list->addWidget(note);
        emptyNote = note;
    }
    // Rows stay at the top through a stretch below them: a layout aligned to
    // the top keeps the height it has at its widest and cuts a wrapped note.
    list->addStretch(1);
}

// Cancelling the dialog leaves name empty, and a name that trimmedName refuses ends the same way:
// nothing is added. With sets A and B the result is then A; with no sets it is null.
ActionSetPtr ActionsView::newSet(std::optional<std::string> name) {
    ActionLibrary& library = ActionLibrary::shared();
    if (!name) {
        const std::optional<QString> typed = TextDialog::run("New Set", "Name", qtext(library.newSetName()), window());
        if (typed) name = typed->toStdString();
    }
    const std::optional<QString> trimmed = name ? TextDialog::trimmedName(qtext(*name)) : std::nullopt;
    if (!trimmed) return library.sets().empty() ? nullptr : library.sets().front();
    return library.addSet(trimmed->toStdString(), host);
}

PictureActionPtr ActionsView::newAction(std::optional<std::string> name) {
    ActionLibrary& library = ActionLibrary::shared();
    // Settled before the dialog opens, because the suggested name depends on the set the action
    // will go into.
    const ActionSetPtr set = library.setForNewAction(host);
    if (!name) {
        const std::optional<QString> typed =
            TextDialog::run("New Action", "Name", qtext(library.newActionName(set)), window());
        if (!typed) return nullptr;
        name = typed->toStdString();
    }
    // Applies to typed and passed names alike, so a caller's name goes through the same test as
    // the user's.
    const std::optional<QString> trimmed = TextDialog::trimmedName(qtext(*name));
    if (!trimmed) return nullptr;
    return library.addAction(trimmed->toStdString(), set, host);
}

// Tries the item as a set, then as an action; a step matches neither and returns before a dialog
// opens. The item is read again after the dialog closes, so the caller must keep it alive until
// then.
void ActionsView::askRename(const ActionItem& item) {
    std::string title, current;
    if (const ActionSetPtr set = held<ActionSet>(item)) {
        title = "Rename Set";
        current = set->name;
    } else if (const PictureActionPtr action = held<PictureAction>(item)) {
        title = "Rename Action";
        current = action->name;
    } else {
        return;
    }
    // Renaming saves and says so; the panels redraw from that.
    if (const std::optional<QString> typed = TextDialog::run(qtext(title), "Name", qtext(current), window()))
        ActionLibrary::shared().rename(item, typed->toStdString());
}

void ActionsView::showChosen() {
    // The rows compare themselves with the library when painted, so repainting the list clears the
    // old highlight and draws the new one without knowing which row had it.
    for (ActionRowView* row : rows) row->update();
}

void ActionsView::playFromStart(const PictureActionPtr& action) {
    // Playing may take the panel away, so the redraw afterwards goes through a guarded pointer.
    // The action comes by reference and must be held by the caller during playback, as the
    // double-click handler does.
    QPointer<ActionsView> self(this);
    // The player reports its own failures.
    ActionPlayer::shared().play(action, ActionPlayer::ifOpen(host), 0, false);
    if (self) self->refresh();
}

// One row

ActionRowView::ActionRowView(int64_t indent, std::optional<bool> open, const std::vector<QWidget*>& lead,
                             const QString& text, const QString& detail, ActionItem item, ActionsView* view,
                             std::vector<Entry> menu, std::function<void()> toggle)
    : item(std::move(item)), view(view), items(std::move(menu)), toggle(std::move(toggle)), indent(indent) {
    setMinimumHeight(rowMinHeight);
    auto* stack = new QHBoxLayout(this);
    stack->setSpacing(4);
    stack->setContentsMargins(4, 3, 4, 3);

    spacer = new QWidget;
    // Depth times 16: a depth of 2 is set in by 32, a depth of 0 starts at the margin.
    spacer->setFixedWidth(int(indentWidth * indent));
    spacer->setFixedHeight(1);
    stack->addWidget(spacer, 0, Qt::AlignVCenter);

    if (open) {
        disclosure = new QToolButton;
        const QString symbol = *open ? "chevron.down" : "chevron.right";
        disclosure->setIcon(Theme::symbolIcon(symbol, rowSymbolSide, Theme::dim()));
        disclosure->setIconSize(QSize(rowSymbolSide, rowSymbolSide));
        disclosure->setAutoRaise(true);
        disclosure->setFocusPolicy(Qt::NoFocus);
        disclosure->setFixedWidth(disclosureWidth);
        QPointer<ActionRowView> self(this);
        QObject::connect(disclosure, &QToolButton::clicked, disclosure, [self] {
            // Uses the row's member. The constructor parameter of the same name was emptied when
            // it was moved into that member.
            if (self && self->toggle) self->toggle();
        });
        stack->addWidget(disclosure, 0, Qt::AlignVCenter);
    }

    for (QWidget* control : lead) stack->addWidget(control, 0, Qt::AlignVCenter);

    auto* column = new QWidget;
    auto* texts = new QVBoxLayout(column);
    texts->setSpacing(0);
    texts->setContentsMargins(0, 0, 0, 0);
    title = Theme::label(text, 12.5, Theme::text());
    // Depth sets the look as well as the indent: 0 is drawn heavier, and 2 shows its detail as a
    // second line below.
    if (indent == 0) title->setFont(Theme::font(12.5, QFont::DemiBold));
    texts->addWidget(title);
    if (!detail.isEmpty()) {
        if (indent == 2) {
            detailLabel = Theme::label(detail, 11, Theme::dim());
            texts->addWidget(detailLabel);
        } else {
            setToolTip(detail);
        }
    }
    // A long name is cut off before any control gives way.
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->setMinimumWidth(0);
    stack->addWidget(column, 1, Qt::AlignVCenter);
}

// Compares the held pointers, not the contents: two actions with the same name still count as
// different rows.
bool ActionRowView::chosen() const { return item == ActionLibrary::shared().chosen(); }

QMenu* ActionRowView::menuFor() {
    // Chosen before the menu is built, so entries that act on the library's choice mean the row
    // under the pointer.
    ActionLibrary::shared().choose(item);
    auto* menu = new QMenu;
    for (const Entry& entry : items) {
        QAction* action = menu->addAction(buttonTitle(qtext(entry.title)));
        auto* handler = PopupHandler::attach(action, entry.handler);
        QObject::connect(action, &QAction::triggered, handler, &PopupHandler::fire);
    }
    return menu;
}

void ActionRowView::mousePressEvent(QMouseEvent* event) {
    // Other buttons leave the choice alone here; the context menu makes its own through menuFor.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    ActionLibrary::shared().choose(item);
    // Only the highlight moves: rows made again under the pointer would leave
    // the second press of a double click to land on a row not yet placed.
    if (view) view->showChosen();
}

void ActionRowView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    ActionLibrary::shared().choose(item);
    // What follows may rebuild the rows, this one among them.
    const QPointer<ActionsView> panel = view;
    // askRename takes a reference and reads it after its dialog closes. The row's own member may
    // be gone by then, so this local copy is passed.
    const ActionItem clicked = item;
    if (!panel) return;
    // Ctrl with a double click plays an action from the start. Without Ctrl an action falls
    // through to the last branch and is renamed, as a set is.
    if (const PictureActionPtr action = held<PictureAction>(clicked);
        action && (event->modifiers() & Qt::ControlModifier)) {
        panel->playFromStart(action);
    } else if (held<ActionStep>(clicked)) {
        // A step has no name to ask for, so a double click on it just rebuilds the rows.
        panel->refresh();
    } else {
        panel->askRename(clicked);
    }
}

void ActionRowView::contextMenuEvent(QContextMenuEvent* event) {
    // Takes over the menu from menuFor. exec returns once the menu has closed, and nothing after
    // it reads the row, which the chosen entry may have removed.
    const std::unique_ptr<QMenu> menu(menuFor());
    menu->exec(event->globalPos());
}

void ActionRowView::paintEvent(QPaintEvent*) {
    // The choice is looked up at paint time and not stored in the row, so a repaint is enough to
    // add or remove the band.
    if (!chosen()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    QColor band = Theme::blue();
    // At 0.3 the panel's colour shows through. The labels and buttons are children, painted after
    // this, so the band lies behind them.
    band.setAlphaF(0.3f);
    painter.fillPath(path, band);
}

} // namespace vintor
