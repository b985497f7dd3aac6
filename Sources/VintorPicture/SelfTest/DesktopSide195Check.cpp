// Recorded actions on this desktop over the shared code: every command an
// action records found again by its place in the real menu bar with its own
// command (those with "/" in their titles too), the Actions panel drawn row
// for row from the shared rows, its buttons, Stop and the Record button's
// tint, a tick stored at once, a row menu's Move Down, Batch refusing with
// no action, and the Batch progress window following the shared run. Leaves
// "actions 195 desktop.json" and the folders "batch 195 desktop in" and
// "batch 195 desktop out" in the report folder and closes its picture.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/BatchSheet.hpp"
#include "VintorPicture/Panels/ActionsView.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/SelfTest/ActionCheckParts.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/KeptActions.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/Actions/ActionPaths.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/BatchWindows.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QObject>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace desktopSide195Parts {

namespace fs = std::filesystem;

// These two tips also serve as keys: tipped195 finds a row's buttons by them, so a change of
// wording in the panel has to be made here too.
const char* const tickTip195 = "Played (ticked) or passed over";
const char* const dialogTip195 = "Show this step's dialog when it is played (to change its settings then)";

// The widgets a layout arranges, in order.
std::vector<QWidget*> arranged195(const QLayout* layout) {
    // A row without a layout gives an empty list instead of a crash.
    std::vector<QWidget*> out;
    if (!layout) return out;
    // Spacer items and nested layouts have no widget and are passed over.
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget()) out.push_back(w);
    return out;
}

// The row's first arranged view, the indent's spacer, fixed at 16 points an indent.
int64_t indent195(const ActionRowView& row) {
    const std::vector<QWidget*> views = arranged195(row.layout());
    // A row that arranges nothing counts as not indented.
    if (views.empty()) return 0;
    const QWidget* spacer = views.front();
    // A view whose width is not fixed cannot be the spacer, so the row reads as indent 0. A fixed
    // width of 32 gives 2.
    if (spacer->minimumWidth() != spacer->maximumWidth()) return 0;
    return spacer->maximumWidth() / 16;
}

// Returns the first button with that tip, or null when the row has none; the caller then leaves
// the word out, which is different from writing "off".
QAbstractButton* tipped195(const std::vector<QAbstractButton*>& buttons, const char* tip) {
    for (QAbstractButton* button : buttons)
        if (button->toolTip() == QString::fromUtf8(tip)) return button;
    return nullptr;
}

} // namespace desktopSide195Parts

// The line of one row as the panel draws it.
std::string actionRowLine195(const ActionRowView& row) {
    using namespace desktopSide195Parts;
    // The view search takes a pointer that is not const. The row is only read here.
    auto* view = const_cast<ActionRowView*>(&row);
    std::vector<std::string> names;
    for (QLabel* label : viewsOf<QLabel>(view)) names.push_back(label->text().toStdString());
    const std::vector<QAbstractButton*> buttons = viewsOf<QAbstractButton>(view);
    // Parts follow a fixed order: indent, names, tip, tick, dialog, arrow, then the menu after a
    // bar. The overload for a shared row has to keep the same order and the same words, or equal
    // rows would read as different.
    std::string line = value(indent195(row)) + " " + joinedBy(names, " / ");
    if (!row.toolTip().isEmpty()) line += " tip " + row.toolTip().toStdString();
    if (const QAbstractButton* tick = tipped195(buttons, tickTip195)) line += tick->isChecked() ? " tick on" : " tick off";
    if (const QAbstractButton* toggle = tipped195(buttons, dialogTip195))
        line += toggle->isChecked() ? " dialog on" : " dialog off";
    // The fold arrow: the one button without a tip drawn without a border.
    const auto arrows = std::count_if(buttons.begin(), buttons.end(), [](const QAbstractButton* button) {
        const auto* tool = qobject_cast<const QToolButton*>(button);
        return button->toolTip().isEmpty() && tool && tool->autoRaise();
    });
    // Exactly one such button counts. With none or several the word is missing, and the line then
    // differs from a shared row that has an arrow. The arrow's direction is not written.
    if (arrows == 1) line += " arrow";
    std::vector<std::string> titles;
    for (const ActionRowView::Entry& entry : row.items) titles.push_back(entry.title);
    return line + " | " + joinedBy(titles, ", ");
}

// The line of one shared row in the same form.
std::string actionRowLine195(const ActionRow& row) {
    using namespace desktopSide195Parts;
    // The detail of a step, at indent 2, is drawn as a second label and so joins the text with " /
    // ". At indents 0 and 1 it is the row's tip instead.
    std::string line = value(row.indent) + " " + row.text;
    if (row.indent == 2 && !row.detail.empty()) line += " / " + row.detail;
    if (row.indent <= 1 && !row.detail.empty()) line += " tip " + row.detail;
    // An absent value means the row has no such button and adds nothing; a present one adds its
    // state. The two must not be confused, since the drawn line makes the same distinction.
    if (row.on) line += *row.on ? " tick on" : " tick off";
    if (row.dialog) line += *row.dialog ? " dialog on" : " dialog off";
    if (row.open) line += " arrow";
    return line + " | " + joinedBy(row.menuTitles(), ", ");
}

namespace desktopSide195Parts {

const char* const fileName195 = "actions 195 desktop.json";

// The picture closed and the prepared answers dropped, then the action centre put back.
struct Kept195 {
    // Members are destroyed after the destructor's body has run, so the action centre is put back
    // once the picture is closed and the answers are dropped.
    KeptActions actions;
    CheckDriver& driver;
    // Filled in once the picture is shown. The destructor closes whatever it holds, so an early
    // return from the check closes the picture too.
    CheckWindow picture;

    // Only a reference is kept, so the driver has to outlive this object.
    explicit Kept195(CheckDriver& driver) : driver(driver) {}
    // A copy would close the same picture a second time, hence no copying.
    Kept195(const Kept195&) = delete;
    Kept195& operator=(const Kept195&) = delete;
    ~Kept195() {
        driver.close(picture);
        UIAnswers::queued.clear();
    }
};

// Takes the steps by value and moves them in. The step objects stay shared with the caller, who
// can still look at them after the panel has changed them.
PictureActionPtr action195(const std::string& name, bool open, std::vector<ActionStepPtr> steps) {
    auto action = std::make_shared<PictureAction>();
    action->name = name;
    action->open = open;
    action->steps = std::move(steps);
    return action;
}

// Shares its actions in the same way, so the panel works on the very objects the check holds.
ActionSetPtr set195(const std::string& name, bool open, std::vector<PictureActionPtr> actions) {
    auto set = std::make_shared<ActionSet>();
    set->name = name;
    set->open = open;
    set->actions = std::move(actions);
    return set;
}

// Null rows are left out, so a gap in view.rows makes the list shorter and the comparison with the
// shared rows fails.
std::vector<std::string> panelLines195(const ActionsView& view) {
    std::vector<std::string> lines;
    for (const ActionRowView* row : view.rows)
        if (row) lines.push_back(actionRowLine195(*row));
    return lines;
}

// The pointer is good only until the panel redraws its rows, so it is looked up anew before each
// use.
ActionRowView* rowOf195(const ActionsView& view, const ActionItem& item) {
    for (ActionRowView* row : view.rows)
        if (row && row->item == item) return row;
    return nullptr;
}

// Whether the Record button's symbol is drawn in the text colour.
bool plainRecord195(const ActionsView& view) {
    // The colour is read from the symbol as drawn at the button's icon size. The answer is also
    // false when there is no button or no colour could be read.
    const QToolButton* record = view.recordButton;
    const std::optional<QRgb> colour = record ? Theme::symbolColour(*record, record->iconSize().width()) : std::nullopt;
    return colour && *colour == Theme::text().rgb();
}

// Every recordable command of the menu data found by its place in the window's bar.
void menuCommands195(const CheckWindow& w) {
    // May be null; each command looked for is then listed as not found.
    QWidget* window = QtCheckDriver::widgets(w).window;
    int64_t matched = 0, slashMatched = 0;
    std::vector<std::string> misses, slashPaths;
    for (const MenuCommandPath& command : MenuSpec::commands(MenuSpec::menuBar())) {
        const MenuEntry& entry = command.item;
        // Entries with one of these marks are not expected at this same place in each menu bar, so
        // they count neither as found nor as missed.
        if (entry.platformOnly || entry.optional || entry.retitled) continue;
        // Builds the path from the titles in the form an action step stores, so the search below
        // starts from what a recorded file would hold.
        const std::string stored = ActionPaths::menuPath(joinedBy(command.titles, " > "));
        // Commands that actions do not record need not be found again.
        if (ActionPaths::excluded(stored)) continue;
        // A slash inside a title looks like the separator of the stored path, so these commands
        // are counted apart as the harder case.
        const bool slash = entry.title.find('/') != std::string::npos;
        if (slash) slashPaths.push_back(stored);
        QAction* item = window ? ActionMenus::item(stored, window) : nullptr;
        if (!item) {
            misses.push_back(stored + " (not found)");
            continue;
        }
        const CommandInfo info = MenuBarBuilder::info(item);
        // Finding some item at the place is not enough: it must carry the same command. An entry
        // without a tag is compared as 0 and one without a represented value as an empty string.
        const bool own = !info.action.empty() && info.action == entry.action &&
                         info.tag == entry.tag.value_or(0) && info.represented == entry.represented.value_or("");
        // The way back is tested as well: the path worked out from the found item must be the
        // stored one, so recording and playing agree.
        if (own && ActionMenus::path(item, info) == std::optional<std::string>(stored)) {
            ++matched;
            if (slash) ++slashMatched;
        } else {
            misses.push_back(stored + " (" + entry.action + ")");
        }
    }
    // At most six misses go into the message, so 9 would show the first 6. The check itself looks
    // at the full list.
    std::vector<std::string> shown(misses.begin(), misses.begin() + std::min<size_t>(misses.size(), 6));
    // The lower bound keeps an empty or badly shortened menu table from passing just because
    // nothing was missed.
    check(matched >= 101 && misses.empty(),
          "every command an action records, in the menus as data, is found again by its place in this desktop's "
          "menu bar, with its own command: a step another edition records plays on this desktop (" +
              value(matched) + " commands" + (misses.empty() ? std::string() : "; " + joinedBy(shown, ", ")) + ")");
    // The count is exact in both places: 8 titles with a slash in the data and 8 found. Adding or
    // removing such a command in the menus means changing this number.
    check(slashMatched == 8 && slashPaths.size() == 8,
          "the " + value(int64_t(slashPaths.size())) +
              " commands with / in their titles are found by their place too, each with its own command, so their "
              "menu steps play on this desktop (1.96: the place was split on /; desktopSide196 plays them): " +
              joinedBy(slashPaths, ", "));
}

// The empty note, the rows, the buttons and a row's menu.
void panel195(ActionsView& view) {
    // Both are the program's shared objects, so everything set here changes the real library and
    // recorder until Kept195 puts them back.
    ActionLibrary& library = ActionLibrary::shared();
    ActionRecorder& recorder = ActionRecorder::shared();

    // A set without actions is the case in which the panel shows its note. Choice and recording
    // are cleared first, then refresh draws the new state.
    library.sets() = {set195("Empty set", true, {})};
    library.choose(std::monostate{});
    recorder.recordingInto = nullptr;
    view.refresh();
    std::vector<std::string> notes;
    for (QWidget* shown : arranged195(view.list))
        if (auto* label = qobject_cast<QLabel*>(shown)) notes.push_back(label->text().toStdString());
    // Exactly one label with exactly this text: the comparison of lists also fails if a second
    // label is shown.
    const bool emptyNote =
        notes == std::vector<std::string>{
                     "To make an action, press + below, then do what it should do from the menus (adjustments, "
                     "filters, Image Size \u2026). Press \u25A0 when done. Play it with \u25B6 on any picture, or on a "
                     "folder of pictures with File > Automate > Batch."};

    // The row fixture.
    const ActionStepPtr gaussian = ActionStep::make("filter", "Gaussian Blur", "",
                                           JSON::object({{"id", JSON::string("gaussian")},
                                                         {"v", JSON::array({JSON::real(3.0)})}}));
    // Dialog on for this step and, below, the tick off for Invert, so the rows show both toggles
    // in a state other than their neighbours'.
    gaussian->dialog = true;
    const ActionStepPtr invert = ActionStep::make("menu", "Invert", "Image/Adjustments/Invert", std::nullopt);
    // Starts off on purpose: the click further down has to turn it on.
    invert->on = false;
    const ActionStepPtr imageSize =
        ActionStep::make("imagesize", "Image Size", "",
                JSON::object({{"w", JSON::integer(100)}, {"h", JSON::integer(50)}, {"q", JSON::string("Bicubic")},
                              {"keep", JSON::boolean(false)}}));
    const PictureActionPtr steps = action195("Steps", true, {gaussian, invert, imageSize});
    const PictureActionPtr shut = action195("Shut", false, {});
    const PictureActionPtr hidden = action195("Hidden", false, {});
    // Seven rows are expected: the set One, Steps with its three steps, Shut, and the set Folded.
    // Hidden lies in a folded set and must not be drawn.
    library.sets() = {set195("One", true, {steps, shut}), set195("Folded", false, {hidden})};
    // Recording into Shut while a step of Steps is chosen keeps the two marks apart, and gives
    // Stop something to end below.
    recorder.recordingInto = shut;
    library.choose(imageSize);
    view.refresh();
    {
        const std::vector<std::string> drawn = panelLines195(view);
        std::vector<std::string> shared;
        // Kept as a list of its own because the items are compared with it further down.
        const std::vector<ActionRow> rows = library.panelRows();
        for (const ActionRow& row : rows) shared.push_back(actionRowLine195(row));
        std::string difference;
        // Looks only as far as the shorter list goes and stops at the first difference, counted
        // from 1; a mere difference in length shows in the two row counts.
        for (size_t i = 0; i < std::min(drawn.size(), shared.size()); ++i)
            if (drawn[i] != shared[i]) {
                difference = "; row " + value(int64_t(i + 1)) + ": " + drawn[i] + " / " + shared[i];
                break;
            }
        // Equal text is not proof enough, since two rows could read alike. Each drawn row must
        // also stand for the same item as the shared row at its place.
        bool sameItems = true;
        for (size_t i = 0; i < std::min(view.rows.size(), rows.size()); ++i)
            sameItems = sameItems && view.rows[i] && view.rows[i]->item == rows[i].item;
        // The list's layout must hold seven widgets too, which shows that the note from the empty
        // library has gone.
        check(drawn == shared && sameItems && drawn.size() == 7 && emptyNote && arranged195(view.list).size() == 7,
              "the Actions panel is drawn from the shared rows, row for row: indents, names, ticks, dialog toggles, "
              "arrows and menus (" +
                  value(int64_t(drawn.size())) + " rows of " + value(int64_t(shared.size())) + difference + ")");
    }

    // The bar, Stop, Record's tint and a tick.
    {
        std::vector<std::string> tips;
        // A null button becomes an empty tip, so the bar's order and length are still compared in
        // full.
        for (const QToolButton* button : view.bar) tips.push_back(button ? button->toolTip().toStdString() : "");
        const bool sharedButtons =
            tips == std::vector<std::string>{
                        "Stop recording",
                        "Record into the chosen action: what you then do from the menus is added to it",
                        "Play the chosen action (or from the chosen step on) on this picture", "New set of actions",
                        "New action (recording starts at once)", "Delete what is chosen"};
        // Read while the recorder still records into Shut; the click on the next line ends that.
        const bool red = !plainRecord195(view);
        // Stop is the first button of the bar, as the tips above require.
        if (!view.bar.empty() && view.bar.front()) view.bar.front()->click();
        bool noRecording = true;
        for (const std::string& line : panelLines195(view))
            noRecording = noRecording && line.find("\u25CF recording") == std::string::npos;
        // Stopping has to show in three places: the recorder has no action to record into, the
        // symbol is back in the text colour and no row carries the recording mark.
        const bool stopped = !recorder.recordingInto && plainRecord195(view) && noRecording;
        // The row is looked up after Stop, not before, because the panel may have drawn its rows
        // anew. The loop ends right after the click, so none of the row's views is touched again.
        if (ActionRowView* row = rowOf195(view, invert))
            for (QWidget* shown : arranged195(row->layout()))
                if (auto* button = qobject_cast<QAbstractButton*>(shown);
                    button && button->toolTip() == QString::fromUtf8(tickTip195)) {
                    button->click();
                    break;
                }
        // The library holds this same step object, so the click must show in it directly.
        const bool tickNow = invert->on;
        // Loads the sets from the store again, which shows that the tick was written and not
        // merely changed in memory. The step sits in set 0, action 0, place 1: One, Steps, Invert.
        const std::vector<ActionSetPtr> stored = ActionStore::load();
        const bool tickStored = !stored.empty() && stored[0] && !stored[0]->actions.empty() &&
                                stored[0]->actions[0] && stored[0]->actions[0]->steps.size() > 1 &&
                                stored[0]->actions[0]->steps[1] && stored[0]->actions[0]->steps[1]->on;
        check(sharedButtons && red && stopped && tickNow && tickStored,
              "the panel's buttons are the shared ones (Stop stops the recording, Record red while recording); a "
              "step's tick is kept at once (" +
                  list(std::vector<bool>{sharedButtons, red, stopped, tickNow, tickStored}) + ")");
    }

    // A row's menu.
    if (ActionRowView* row = rowOf195(view, gaussian)) {
        // Taken by title, as a user would choose it. If the row or the entry is missing nothing
        // runs, the order stays as it was and the check below fails.
        const auto entry = std::find_if(row->items.begin(), row->items.end(),
                                        [](const ActionRowView::Entry& e) { return e.title == "Move Down"; });
        // The command redraws the panel, which lets go of the row and its entries.
        if (entry != row->items.end() && entry->handler) {
            // Runs from a copy, since the entry's own function would be destroyed while it is
            // still being called.
            const std::function<void()> run = entry->handler;
            run();
        }
    }
    // The steps began as filter, menu, imagesize; moving the first one down gives menu, filter,
    // imagesize. The new first step must also have a row in the redrawn panel.
    const std::vector<std::string> kinds = stepKinds(steps);
    check(kinds == std::vector<std::string>{"menu", "filter", "imagesize"} && !steps->steps.empty() &&
              rowOf195(view, steps->steps.front()),
          "a row's menu does the shared command: Move Down moves the step, and the panel follows");
}

// Batch with no action, then a run followed through its windows.
void batch195(CheckDriver& driver, const CheckWindow& w) {
    ActionLibrary& library = ActionLibrary::shared();
    PictureWindowModel* host = driver.model(w);

    library.sets() = {set195("Nothing yet", true, {})};
    // Questions asked earlier are forgotten, so that the list holds just what this command asks.
    // The queued 0 is the answer waiting for it.
    UIAnswers::asked.clear();
    UIAnswers::queued = {0};
    bool dialogSeen = false;
    bool watched = false;
    {
        // The timer is bound to this object: once it is destroyed the callback can no longer run,
        // so the two flags captured by reference are not written after their time.
        QObject watcher;
        QTimer::singleShot(400, &watcher, [&dialogSeen, &watched] {
            watched = true;
            // A dialog that runs its own event loop would hold the command below, but the timer
            // still fires inside that loop and rejects it, so the check goes on.
            if (QDialog* dialog = Batch::dialog) {
                dialogSeen = true;
                dialog->reject();
            } else if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                // Whatever came up instead must not hold the run.
                other->reject();
            }
        });
        batchCommandNoted(host);
        // The watcher looks once a dialog would have come: no dialog is what this proves.
        wait(5, [&watched] { return watched; });
    }
    // Drops the answer if nobody used it, so it cannot answer something in the run that follows.
    UIAnswers::queued.clear();
    // Exactly one question with this wording, and no dialog seen by the time the watcher looked.
    check(UIAnswers::asked == std::vector<std::string>{"There is no action to play yet."} && !dialogSeen,
          "File > Automate > Batch with no action yet says to record one first, and opens no dialog");

    // The run.
    const fs::path in = out / "batch 195 desktop in", done = out / "batch 195 desktop out";
    // Both folders are made afresh so that results of an earlier run cannot be taken for this
    // one's.
    freshFolders({in, done});
    Bitmap32 flat(30, 20);
    flat.fill(0xFF336699u);
    // Two pictures are the least that show the text and the bar moving on from one to the next.
    for (const char* name : {"m1.png", "m2.png"}) savedPng(flat, in / name);
    const BatchOptions options = pngBatch(
        action195("Invert", false, {ActionStep::make("menu", "Invert", "Image/Adjustments/Invert", std::nullopt)}),
        in, done, "");

    const auto documents = [] { return int64_t(PictureDocumentController::shared().documents().size()); };
    // Counted before the run, so pictures the user already has open do not matter.
    const int64_t atStart = documents();
    std::vector<std::string> texts;
    std::vector<double> bars;
    bool allVisible = true;
    std::string title;
    int64_t mostExtra = 0;
    // Called during the run after each picture, the one time the progress window can be read. A
    // missing label is noted as an empty text and a missing bar as -1, so the lists below differ
    // instead of the check crashing.
    Batch::afterEach = [&](int64_t) {
        texts.push_back(BatchSheet::which ? BatchSheet::which->text().toStdString() : std::string());
        // Once false it stays false, so the window must have been visible at both calls.
        allVisible = allVisible && BatchSheet::progressWindow && BatchSheet::progressWindow->isVisible();
        title = BatchSheet::progressWindow ? BatchSheet::progressWindow->windowTitle().toStdString() : std::string();
        bars.push_back(BatchSheet::bar ? double(BatchSheet::bar->value()) : -1.0);
        // Keeps the highest count seen. Zero means each picture was already closed when its turn
        // was reported.
        mostExtra = std::max(mostExtra, documents() - atStart);
    };
    const BatchResult result = runBatchNoted(options, host);
    // The callback refers to locals of this function, so it must not remain set after they are
    // gone.
    Batch::afterEach = nullptr;
    QWidget* window = QtCheckDriver::widgets(w).window;
    // Closing the progress window and handing the front back take turns of the event loop, so both
    // are awaited together.
    wait(5, [&] {
        return !BatchSheet::progressWindow &&
               (driver.isFront(w) || (window && QApplication::activeWindow() == window));
    });
    // Asked again, because the wait also ends when its time runs out.
    const bool inFront = driver.isFront(w) || (window && QApplication::activeWindow() == window);
    // The expected trace is "1 of 2: m1.png" with the bar at 1, then "2 of 2: m2.png" with the bar
    // at 2, and afterwards no progress window, no label and as many documents as before.
    check(result.done == 2 && result.failed == 0 &&
              texts == std::vector<std::string>{"1 of 2: m1.png", "2 of 2: m2.png"} && allVisible &&
              title == "Batch" && bars == std::vector<double>{1.0, 2.0} && mostExtra == 0 &&
              !BatchSheet::progressWindow && !BatchSheet::which && documents() == atStart && inFront,
          "Batch's progress window follows the shared run: the picture in hand, the bar, each picture closed after "
          "it, gone at the end and the picture it began on in front (" +
              joinedBy(texts, " | ") + ")");
}

} // namespace desktopSide195Parts

void desktopSide195(CheckDriver& driver) {
    using namespace desktopSide195Parts;
    section("Actions and Batch on this desktop over the shared code (1.95)");
    // Made before the library or the store is touched, so that what it keeps is the state from
    // before the check.
    Kept195 kept(driver);

    // The store's file for this run, before anything saves.
    freshActionsFile(out / fileName195);

    // The menu bar searched is a picture window's own.
    const CheckWindow w = kept.picture = driver.show(SharedChecks::filledPicture(200, 150, "Panel 195", 0xFF808080u));
    // Only looks commands up and triggers none, so the picture is unchanged for the parts that
    // follow.
    menuCommands195(w);
    // The Actions panel is reached through the layers panel, so either one missing ends the check
    // with a failure below.
    LayersPanel* panel = QtCheckDriver::widgets(w).layersPanel;
    ActionsView* view = panel ? panel->actions : nullptr;
    if (!driver.model(w) || !view) {
        check(false, "a picture for the Actions panel opens");
        // Leaves early, with kept's destructor still closing the picture and putting the action
        // centre back.
        return;
    }
    // The batch part ends by asking whether this window is in front again, so it has to be there
    // to begin with.
    if (QWidget* window = QtCheckDriver::widgets(w).window) bringToFront(window);

    // Each of the two parts fills the library with its own sets first, so the batch does not
    // depend on what the panel part leaves behind.
    panel195(*view);
    batch195(driver, w);
}

} // namespace vintor::SelfTest
