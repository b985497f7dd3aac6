// Smart objects on this desktop over the shared code: the Layers panel's
// Smart Filters rows against the shared lines, their eyes, menus and
// double-click running the shared commands, Place Embedded refusing a native
// file with a message over the window, and the recorded menu steps whose
// titles hold a "/" found and played whole. Leaves "not placed 196.vinpic" in
// the report folder and closes its pictures.

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/SmartFilterRows.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/Actions/ActionPaths.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Commands/SmartFilterLines.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace desktopSide196Parts {

// The separator goes in front of each part but the first, so an empty list gives an empty string;
// {"a", "b"} with ", " gives "a, b".
std::string join196(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? between : std::string()) + parts[i];
    return out;
}

// The panel's side of a row: words, eye, tip, double-click and menu.
std::string rowLine196(const SmartFilterRow& row) {
    // The first button among the row's direct children is taken for the eye and its tip read as
    // the word. A row without a button leaves the word empty, which can match no shared line,
    // since lineLine196 writes Hide or Show there.
    std::string eye;
    for (const QObject* child : row.children())
        if (const auto* button = qobject_cast<const QAbstractButton*>(child)) {
            eye = button->toolTip().toStdString();
            break;
        }
    std::vector<std::string> titles;
    for (const auto& [title, run] : row.items) titles.push_back(title);
    // An empty tip is written as "-", the same mark lineLine196 puts for a line without a tip, so
    // "no tip" compares equal on both sides.
    const std::string tip = row.toolTip().isEmpty() ? std::string("-") : row.toolTip().toStdString();
    // The wording and spacing here must stay character for character those of lineLine196, because
    // smartRows196 compares the two strings whole.
    return (row.words ? row.words->text().toStdString() : std::string()) + " eye " + eye + " tip " + tip +
           " edit " + value(bool(row.edit)) + " | " + join196(titles, ", ");
}

// The shared side of a line in the same form.
std::string lineLine196(const SmartFilterLine& line) {
    // The eye names what a click would do: Hide for a line that is shown, Show for one that is
    // not. Double-click editing is expected on each line but the head, which is compared with
    // whether the row carries an edit callback.
    return line.text + " eye " + (line.shown ? "Hide" : "Show") + " tip " + line.tip.value_or("-") + " edit " +
           value(!line.head) + " | " + join196(line.menuTitles(), ", ");
}

// Makes picture A: a filled background under a 120 by 90 block on its own layer. The upper layer
// must keep the name "Art", by which smart196 finds it, and must be the active one, since the
// conversion to a smart object is run on the picture as it opens.
std::shared_ptr<Document> smartPicture196() {
    auto doc = std::make_shared<Document>(300, 200, 72.0);
    doc->name = "Smart 196";
    auto background = std::make_shared<RasterLayer>();
    background->id = doc->newId();
    background->name = "Background";
    background->pixels->fill(doc->canvas(), 0xFFFFFFFFu);
    auto art = std::make_shared<RasterLayer>();
    art->id = doc->newId();
    art->name = "Art";
    art->pixels->fill(RectI{60, 40, 120, 90}, 0xFF1E3A8Au);
    doc->layers = {background, art};
    doc->active = art;
    // The history is reset last, once the layers and the active layer are in place, so the steps
    // counted later come after the finished picture.
    doc->history().reset("New");
    return doc;
}

// Makes picture B with a single layer. slashSteps196 takes the first layer as the one that Show /
// Hide Layer has to hide, so the background must stay at the front of the list.
std::shared_ptr<Document> slashPicture196() {
    auto doc = std::make_shared<Document>(200, 150, 72.0);
    doc->name = "Slash 196";
    auto background = std::make_shared<RasterLayer>();
    background->id = doc->newId();
    background->name = "Background";
    background->pixels->fill(doc->canvas(), 0xFF808080u);
    doc->layers = {background};
    doc->active = background;
    doc->history().reset("New");
    return doc;
}

// Looks the layer up by name at each call. The checks ask again after each command and undo
// instead of keeping a pointer, so they read the layer the document holds now. Null also tells
// desktopSide196 that the conversion did not happen.
std::shared_ptr<SmartObjectLayer> smart196(const Document& doc) {
    for (const Document::WalkEntry& entry : doc.walk(true))
        if (entry.layer && entry.layer->name == "Art") return as<SmartObjectLayer>(entry.layer);
    return nullptr;
}

// Every Smart Filters row of the Layers panel, top first.
std::vector<SmartFilterRow*> rows196(const CheckWindow& w) {
    // Without a panel or its table the list is empty, which the callers see as a wrong count of
    // rows and not as a crash.
    LayersPanel* panel = QtCheckDriver::widgets(w).layersPanel;
    if (!panel || !panel->table) return {};
    std::vector<SmartFilterRow*> rows = viewsOf<SmartFilterRow>(panel->table);
    QWidget* table = panel->table;
    // The rows are sorted by their height in the table's own coordinates, so the order compared is
    // the one on the screen and does not depend on the order in which the widgets were found.
    std::stable_sort(rows.begin(), rows.end(), [table](SmartFilterRow* a, SmartFilterRow* b) {
        return a->mapTo(table, QPoint(0, 0)).y() < b->mapTo(table, QPoint(0, 0)).y();
    });
    return rows;
}

// The top row is the Smart Filters head, whose eye turns the whole list on or off.
SmartFilterRow* firstRow196(const CheckWindow& w) {
    const std::vector<SmartFilterRow*> rows = rows196(w);
    return rows.empty() ? nullptr : rows.front();
}

// The bottom row belongs to the last filter: filters[1] while there are two, filters[0] after the
// deletion below.
SmartFilterRow* lastRow196(const CheckWindow& w) {
    const std::vector<SmartFilterRow*> rows = rows196(w);
    return rows.empty() ? nullptr : rows.back();
}

// A row's eye clicked, waiting at most 5 s for the step it records.
void eye196(SmartFilterRow* row, const History& history) {
    // The state is read before the click, as the click may record its step at once. Running out of
    // time reports nothing here; the caller's check finds the missing step.
    const auto before = history.current();
    QtCheckDriver::clickFirstButton(row);
    wait(5, [&history, before] { return history.current() != before; });
}

// Renders the layers afresh and compares them pixel for pixel with an earlier render. If either
// render is missing the answer is false.
bool sameRender196(const Document& d, const std::shared_ptr<Bitmap32>& before) {
    const std::shared_ptr<Bitmap32> now = Compositor::render(d.layers, d.canvas());
    return now && before && flatEqual(*now, *before);
}

// Steps 3 to 6 on picture A, whose smart object is made already.
void smartRows196(const CheckWindow& w, PictureWindowModel& c, const FilterKindPtr& gaussian) {
    Document& d = c.doc();
    History& history = d.history();
    // Both sets start from the filter's defaults and differ in the first value alone, 3 and 1, so
    // the two filters can be told apart. The guards keep a filter without values from being
    // written out of range.
    std::vector<double> radius3 = Filters::defaults(*gaussian), radius1 = radius3;
    if (!radius3.empty()) radius3[0] = 3;
    if (!radius1.empty()) radius1[0] = 1;
    QtCheckDriver::applySmartFilter(w, gaussian, radius3, smart196(d));
    // The smart object is looked up again for the second filter, since the first one has changed
    // the document in between.
    QtCheckDriver::applySmartFilter(w, gaussian, radius1, smart196(d));
    // The filter at index 1 is turned off so that the comparison below meets both eye words, Hide
    // and Show, and so that the first eye click has something to turn on.
    if (c.layerHost) c.layerHost->toggleSmartFilter(smart196(d), 1);
    LayersPanel* panel = QtCheckDriver::widgets(w).layersPanel;
    if (panel) {
        if (panel->tabs) panel->tabs->setCurrentIndex(0);
        // Called by hand because a tab bar signals only a change of its index, and tab 0 may be
        // the current one already.
        panel->tabChanged();
        panel->reload();
    }
    // The rows come as the shared lines do.
    wait(5, [&w, &d] { return rows196(w).size() == SmartFilterLine::lines(smart196(d)).size(); });

    // The rows against the shared lines.
    {
        std::vector<std::string> drawn, shared;
        for (SmartFilterRow* row : rows196(w)) drawn.push_back(rowLine196(*row));
        for (const SmartFilterLine& line : SmartFilterLine::lines(smart196(d))) shared.push_back(lineLine196(line));
        // Only the first differing row is spelled out, for the report. The loop stops at the
        // shorter list; a difference in length shows in the two counts of the message.
        std::string difference;
        for (size_t i = 0; i < std::min(drawn.size(), shared.size()); ++i)
            if (drawn[i] != shared[i]) {
                difference = "; row " + value(int64_t(i + 1)) + ": " + drawn[i] + " / " + shared[i];
                break;
            }
        // Three rows are the head and the two filters. Asking for the number as well keeps two
        // empty lists from passing as equal.
        check(drawn.size() == 3 && drawn == shared,
              "the Layers panel's Smart Filters rows are drawn from the shared rows, row for row: words, eyes, tips, "
              "double-click and menus (" +
                  value(int64_t(drawn.size())) + " rows of " + value(int64_t(shared.size())) + difference + ")");
    }

    // Eyes and the row menu.
    {
        // The bottom filter was turned off above, so this click has to turn it on, with "Show
        // Smart Filter" as the step's title.
        eye196(lastRow196(w), history);
        std::shared_ptr<SmartObjectLayer> smart = smart196(d);
        const bool shown = smart && smart->filters.size() >= 2 && smart->filters[1] && smart->filters[1]->on &&
                           history.undoTitle() == "Show Smart Filter";
        eye196(firstRow196(w), history);
        smart = smart196(d);
        // The row is looked up again after the click, because the panel may have rebuilt its rows;
        // its eye must now offer Show.
        const SmartFilterRow* head = firstRow196(w);
        const bool hidden = smart && !smart->filtersOn && history.undoTitle() == "Hide Smart Filters" && head &&
                            rowLine196(*head).find("eye Show") != std::string::npos;
        // Turns the whole list on again. The next part expects a new radius to change the render,
        // which needs the filters in effect.
        eye196(firstRow196(w), history);
        QtCheckDriver::runRowMenuItem(lastRow196(w), "Delete Smart Filter");
        // Waits for the step and for the panel as well, since the rows may be rebuilt after the
        // step is recorded. Two rows are left: the head and one filter.
        wait(5, [&w, &history] { return history.undoTitle() == "Delete Smart Filter" && rows196(w).size() == 2; });
        smart = smart196(d);
        const bool deleted = smart && smart->filters.size() == 1 && history.undoTitle() == "Delete Smart Filter" &&
                             rows196(w).size() == 2;
        check(shown && hidden && deleted,
              "a row's eye shows its filter, the Smart Filters row's eye hides them all, and Delete Smart Filter in a "
              "row's menu deletes it: the shared commands (" +
                  list(std::vector<bool>{shown, hidden, deleted}) + ")");
    }

    // Double-click, edit, undo.
    {
        // This render is used twice: the edit must differ from it and Undo must bring it back.
        const std::shared_ptr<Bitmap32> before = Compositor::render(d.layers, d.canvas());
        std::shared_ptr<SmartObjectLayer> smart = smart196(d);
        // Stays without a value when the filter is missing, so that an absent filter is not
        // mistaken for one with no settings.
        std::optional<std::vector<double>> old;
        if (smart && !smart->filters.empty() && smart->filters[0]) old = smart->filters[0]->values;
        if (SmartFilterRow* row = lastRow196(w); row && row->edit) {
            // The callback is copied before it runs. Opening the dialog may rebuild the panel and
            // delete the row, and the function stored in that row would go while it is running.
            const std::function<void()> edit = row->edit;
            edit();
        }
        wait(5, [&w] {
            const SettingsSheet* up = QtCheckDriver::activeSheet(w);
            return up && !up->closed();
        });
        waitUntilDrawn(5, QtCheckDriver::activeSheet(w));
        // The sheet is asked for again after the waits, as they let events run that could have
        // replaced or closed it.
        SettingsSheet* sheet = QtCheckDriver::activeSheet(w);
        ParamPanel* values = QtCheckDriver::activeFilterPanel(w);
        // The dialog must show the filter's stored settings. A missing panel counts as no value,
        // so it cannot match settings that were read.
        const bool opened = sheet && !sheet->closed() && sheet->title == QStringLiteral("Gaussian Blur") &&
                            (values ? std::optional<std::vector<double>>(values->values) : std::nullopt) == old;
        // Only the first value becomes 8 and the others keep what they were, so the whole list can
        // be compared after OK.
        std::vector<double> wanted = old.value_or(radius3);
        if (!wanted.empty()) wanted[0] = 8;
        if (sheet && values) {
            values->values = wanted;
            // Writing the list directly tells nobody, so the panel's own callback is called for
            // the sheet to take the new settings over.
            if (values->changed) values->changed();
        }
        if (sheet && !sheet->closed()) sheet->ok();
        // OK may start longer work, so up to 30 s are given for the busy sheet and the window to
        // become idle before the step is looked for.
        wait(30, [&c] { return BusySheet::running == 0 && !c.busy; });
        wait(5, [&history] { return history.undoTitle() == "Edit Gaussian Blur"; });
        smart = smart196(d);
        const bool changed = smart && !smart->filters.empty() && smart->filters[0] &&
                             smart->filters[0]->values == wanted && !sameRender196(d, before) &&
                             history.undoTitle() == "Edit Gaussian Blur";
        QtCheckDriver::undoStep(w);
        wait(5, [&d, &old] {
            const std::shared_ptr<SmartObjectLayer> undone = smart196(d);
            return undone && !undone->filters.empty() && undone->filters[0] && undone->filters[0]->values == old;
        });
        // Undo is judged by the settings and by the pixels: a filter with its old radius over a
        // stale picture would fail.
        smart = smart196(d);
        std::optional<std::vector<double>> now;
        if (smart && !smart->filters.empty() && smart->filters[0]) now = smart->filters[0]->values;
        const bool back = now == old && sameRender196(d, before);
        check(opened && changed && back,
              "double-clicking a Smart Filter opens its dialog with its settings; a new radius there changes it as "
              "one step, Edit Gaussian Blur, and Undo puts the old one back (" +
                  list(std::vector<bool>{opened, changed, back}) + ")");
    }
}

// Step 7: Place Embedded of a native file is refused over the window.
void placeRefused196(const CheckWindow& w, PictureWindowModel& c) {
    const std::filesystem::path file = out / "not placed 196.vinpic";
    {
        std::ofstream refused(file, std::ios::binary | std::ios::trunc);
        // The text is no native file, yet the message expected is the one for native files, so the
        // refusal has to come from the name. The inner block closes the stream, which puts the
        // bytes on disk before the file is used.
        refused << "not a picture";
    }
    Document& d = c.doc();
    const size_t layers = d.walk(true).size();
    const size_t steps = d.history().stateList().size();
    QWidget* window = QtCheckDriver::widgets(w).window;
    // The results are held in shared pointers because the answer runs later from the event loop
    // and keeps its own share of them.
    auto texts = std::make_shared<std::vector<std::string>>();
    auto overWindow = std::make_shared<bool>(false);
    // The message waits for a hand: read it and press its button from the event loop.
    const DialogAnswer refusal([] { return modal<QMessageBox>(); }, [texts, overWindow, window](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        *overWindow = window && box->parentWidget() && box->parentWidget()->window() == window;
        *texts = QtCheckDriver::viewTexts(box);
        // The texts are copied before this, since accepting ends the message.
        box->accept();
    });
    // The answer has to be in place before the command runs, because a modal message may keep the
    // call from returning until its button is pressed.
    QtCheckDriver::askInPerson([&w, &file] { QtCheckDriver::placeEmbedded(w, file); });
    // The message read and answered.
    wait(5, [texts] { return !texts->empty() && !QApplication::activeModalWidget(); });
    // Empty labels are dropped; the two sentences are then looked for whole, in whatever order the
    // box holds them.
    std::vector<std::string> said;
    for (const std::string& text : *texts)
        if (!text.empty()) said.push_back(text);
    const bool hasName = std::find(said.begin(), said.end(), "\u201Cnot placed 196.vinpic\u201D could not be placed.") !=
                         said.end();
    const bool hasWhy =
        std::find(said.begin(), said.end(),
                  "Camera raw files and " + VintorFile::appName +
                      " files cannot be placed; open them, then copy and paste.") != said.end();
    // The number of layers and the number of history states must both be as before, so a layer
    // placed and then removed by further steps would not pass either.
    check(*overWindow && hasName && hasWhy && d.walk(true).size() == layers &&
              d.history().stateList().size() == steps,
          "File > Place Embedded of a " + VintorFile::appName +
              " file says over the window why it cannot be placed, and places nothing (" + join196(said, " / ") +
              ")");
}

// One menu step to play: the path becomes the step's command and the cleaned title becomes its
// name, as in a recorded action.
struct SlashStep196 {
    std::string path;
    std::string title;
};

// The menu table's commands with a "/" in their titles, as recorded.
std::vector<SlashStep196> slashSteps196() {
    std::vector<SlashStep196> steps;
    for (const MenuCommandPath& command : MenuSpec::commands(DesktopMenus::menuBar())) {
        const MenuEntry& item = command.item;
        // Entries with one of these marks are left out, and the count of 8 expected in
        // slashSteps196 holds for the rest.
        if (item.platformOnly || item.optional || item.retitled) continue;
        // A path also parts its levels with "/", so a title that holds one cannot be found by
        // splitting the path; it has to be matched whole.
        if (item.title.find('/') == std::string::npos) continue;
        const std::string path = ActionPaths::menuPath(MenuSpec::shortcutPath(command.titles));
        if (ActionPaths::excluded(path)) continue;
        std::string title = item.title;
        // Each ellipsis is cut out by its length in bytes, as it takes more than one in UTF-8. A
        // title like "A / B…" becomes "A / B".
        for (size_t at = title.find("\u2026"); at != std::string::npos; at = title.find("\u2026"))
            title.erase(at, std::string("\u2026").size());
        const size_t first = title.find_first_not_of(" \t\n");
        const size_t last = title.find_last_not_of(" \t\n");
        // A title of blanks alone has no first character to keep and becomes empty, which avoids
        // reckoning a length from "not found".
        title = first == std::string::npos ? std::string() : title.substr(first, last - first + 1);
        steps.push_back({path, title});
    }
    return steps;
}

// Step 8 on picture B.
void slashSteps196(const CheckWindow& w, PictureWindowModel& c, const std::vector<SlashStep196>& entries) {
    Document& d = c.doc();
    const LayerPtr background = d.layers.empty() ? nullptr : d.layers.front();
    auto opened = std::make_shared<std::vector<std::string>>();
    std::vector<std::string> noCommand, failures;
    int64_t adjustments = 0;
    for (const SlashStep196& entry : entries) {
        // The background is made active before each step, because the New Adjustment Layer steps
        // add layers and Show / Hide Layer must still act on the background.
        if (background) d.active = background;
        auto step = std::make_shared<ActionStep>();
        step->kind = "menu";
        step->title = entry.title;
        step->command = entry.path;
        step->on = true;
        step->dialog = false;
        // Steps under this path are expected to put up a settings sheet. Their number is kept to
        // compare with the number of sheets read.
        const bool adjustment = entry.path.starts_with("Image/Adjustments/");
        if (adjustment) ++adjustments;
        // The adjustment's sheet, read and cancelled once it is up.
        std::unique_ptr<DialogAnswer> sheetAnswer;
        if (adjustment)
            sheetAnswer = std::make_unique<DialogAnswer>(
                [w]() -> QWidget* {
                    // Gives nothing until an open sheet is there, so the answer goes to a sheet
                    // that can still be cancelled.
                    SettingsSheet* sheet = QtCheckDriver::activeSheet(w);
                    return sheet && !sheet->closed() ? sheet : nullptr;
                },
                [opened](QWidget* shown) {
                    // The cast holds because the finder above hands over settings sheets only.
                    auto* sheet = static_cast<SettingsSheet*>(shown);
                    opened->push_back(sheet->title.toStdString());
                    sheet->cancel();
                });
        // A message has three meanings here: the command was not found, the adjustment changed
        // nothing because its sheet was cancelled, which is expected, or a real failure, kept with
        // its path for the report.
        if (const std::optional<std::string> message = QtCheckDriver::playActionStep(w, step)) {
            if (message->starts_with("There is no command")) noCommand.push_back(entry.path);
            else if (!(adjustment && *message == "\u201C" + entry.title +
                                                     "\u201D changed nothing (its dialog was cancelled, or it could "
                                                     "not be done here)."))
                failures.push_back(entry.path + ": " + *message);
        }
        // If the answer never came to an end, "none" takes the title's place. The count then still
        // fits, so noneMissing has to look for that word.
        if (sheetAnswer && !sheetAnswer->waitEnded()) opened->push_back("none");
        wait(10, [&w] { return BusySheet::running == 0 && !QtCheckDriver::activeSheet(w); });
        // Nothing more to wait for: the sheet is closed; its deletion goes before the next step.
        flushDeletions();
    }
    int64_t layers = 0;
    for (const LayerPtr& layer : d.layers)
        if (layer && layer->kind() == LayerKind::adjustment) ++layers;
    const bool noneMissing = std::find(opened->begin(), opened->end(), "none") == opened->end();
    const bool hidden = background && !background->visible;
    // Three adjustment layers at the top level come from the New Adjustment Layer steps; the
    // cancelled dialogs must have added none. A change to the menu table that alters the slash
    // titles also alters the 8.
    check(entries.size() == 8 && noCommand.empty() && failures.empty() && int64_t(opened->size()) == adjustments &&
              noneMissing && layers == 3 && hidden,
          "the " + value(int64_t(entries.size())) +
              " menu steps with / in their titles play on this desktop (matched whole; they said There is no "
              "command): the adjustments' dialogs open (" +
              join196(*opened, ", ") + "), New Adjustment Layer adds " + value(layers) +
              ", Show / Hide Layer hides the layer" +
              (noCommand.empty() ? std::string() : "; no command: " + join196(noCommand, ", ")) +
              (failures.empty() ? std::string() : "; " + join196(failures, "; ")) + ")");
}

} // namespace desktopSide196Parts

void desktopSide196(CheckDriver& driver) {
    using namespace desktopSide196Parts;
    section("Smart objects on this desktop over the shared code; menu steps with / in their titles (1.96)");

    const CheckWindow a = driver.show(smartPicture196());
    // The guarded pointer turns null if the model is deleted, which is why it is tested again
    // after smartRows196 has let events run.
    QPointer<PictureWindowModel> c = driver.model(a);
    if (!c) {
        check(false, "a picture for smart objects opens");
        return;
    }
    QtCheckDriver::run(a, Cmd::convertToSmartObject);
    const FilterKindPtr gaussian = Filters::get("gaussian");
    // Without the smart object or the filter none of the later steps can mean anything, so one
    // failed check is reported and the picture is closed.
    if (!smart196(c->doc()) || !gaussian) {
        check(false, "the layer is made a smart object");
        driver.close(a);
        return;
    }
    smartRows196(a, *c, gaussian);
    if (c) placeRefused196(a, *c);

    const std::vector<SlashStep196> entries = slashSteps196();
    // Picture B opens while A is still open; both are closed at the end, the later one first.
    const CheckWindow b = driver.show(slashPicture196());
    QPointer<PictureWindowModel> slash = driver.model(b);
    if (!slash) {
        check(false, "a picture to play menu steps on opens");
        driver.close(a);
        return;
    }
    slashSteps196(b, *slash, entries);
    driver.close(b);
    driver.close(a);
}

} // namespace vintor::SelfTest
