// Recorded actions end to end through the shared action centre: a menu
// step's place in the menus as data, the tree with no actions file, recording
// a filter through its sheet, a menu command, Image Size and a View command
// that is not kept, playing on other copies of the picture (with a step
// ticked off, and with a step's dialog), a step that cannot be played, the
// Actions panel's rows as data, folding, Duplicate, moving, deleting and
// renaming, the actions file read back, a set exported and brought in, and a
// set deleted after asking. The user's own actions file is never touched: the
// store reads and writes a file in the run's folder.

#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/Actions/ActionPaths.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <filesystem>

namespace vintor::SharedChecks {

namespace {

namespace ActionCheckParts {

namespace fs = std::filesystem;

const char* const setName = "Shared checks 195";
const char* const fileName = "actions 195.json";
// The recorded action's last step: a copy it is played on is done once this is on top.
const char* const imageSizeStep = "Image Size";

// What the script changes of the action centre and the store, put back however it ends.
struct KeptActions {
    CheckDriver& driver;
    std::vector<CheckWindow> windows;
    std::optional<fs::path> testPath = ActionStore::testPath;
    bool unreadable = ActionStore::unreadable;
    std::optional<std::vector<ActionSetPtr>> sets;
    ActionItem chosen;
    PictureActionPtr recordingInto;

    explicit KeptActions(CheckDriver& driver) : driver(driver) {}
    KeptActions(const KeptActions&) = delete;
    KeptActions& operator=(const KeptActions&) = delete;
    ~KeptActions() {
        ActionLibrary& library = ActionLibrary::shared();
        ActionRecorder& recorder = ActionRecorder::shared();
        recorder.stopRecording();
        for (const CheckWindow& window : windows) driver.close(window);
        UIAnswers::queued.clear();
        // The run's own tree is not written over the user's file: the store
        // gets its place back only once the tree is the one it came with.
        if (sets) library.sets() = *sets;
        library.choose(chosen);
        recorder.recordingInto = recordingInto;
        ActionStore::testPath = testPath;
        ActionStore::unreadable = unreadable;
    }

    // A fresh 400 x 300 layered picture named so, in a window closed at the end.
    CheckWindow open(const std::string& name = {}) {
        std::shared_ptr<Document> picture = layered(400, 300);
        if (!name.empty()) picture->name = name;
        const CheckWindow window = driver.show(std::move(picture));
        if (!window.expired()) windows.push_back(window);
        return window;
    }
};

std::shared_ptr<Bitmap32> composite(CheckDriver& driver, const CheckWindow& window) {
    PictureWindowModel* m = driver.model(window);
    return m ? Compositor::render(m->doc().layers, m->doc().canvas()) : nullptr;
}

bool samePicture(const std::shared_ptr<Bitmap32>& a, const std::shared_ptr<Bitmap32>& b) {
    return a && b && flatEqualShared(*a, *b);
}

std::string sizeOf(CheckDriver& driver, const CheckWindow& window) {
    PictureWindowModel* m = driver.model(window);
    return m ? std::to_string(m->doc().width()) + " \u00D7 " + std::to_string(m->doc().height()) : "no picture";
}

const JSON* param(const ActionStepPtr& step, std::string_view key) {
    return step && step->params ? JRead::field(&*step->params, key) : nullptr;
}

// A step's "v" numbers; none unless every element is a number.
std::optional<std::vector<double>> values(const ActionStepPtr& step) {
    const JSON::Array* list = JRead::array(param(step, "v"));
    std::optional<std::vector<double>> numbers = JRead::doubles(param(step, "v"));
    if (!list || !numbers || numbers->size() != list->size()) return std::nullopt;
    return numbers;
}

std::vector<std::string> kinds(const PictureActionPtr& action) {
    std::vector<std::string> out;
    if (action)
        for (const ActionStepPtr& step : action->steps) out.push_back(step ? step->kind : std::string());
    return out;
}

template <typename T> std::shared_ptr<T> heldBy(const ActionItem& item) {
    const auto* p = std::get_if<std::shared_ptr<T>>(&item);
    return p ? *p : nullptr;
}

std::optional<ActionRow> rowOf(const ActionItem& item) {
    for (ActionRow& row : ActionLibrary::shared().panelRows())
        if (row.item == item) return row;
    return std::nullopt;
}

ActionSetPtr setNamed(const std::vector<ActionSetPtr>& sets, const std::string& name) {
    for (const ActionSetPtr& set : sets)
        if (set && set->name == name) return set;
    return nullptr;
}

PictureActionPtr actionNamed(const ActionSetPtr& set, const std::string& name) {
    if (set)
        for (const PictureActionPtr& action : set->actions)
            if (action && action->name == name) return action;
    return nullptr;
}

std::string joined(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? between : std::string()) + parts[i];
    return out;
}

// Until the window is idle with the step of that title on top (the last
// step played recorded), at most 20 s.
void waitForStep(CheckDriver& driver, const CheckWindow& window, const std::string& title) {
    driver.spinUntil(20, [&] { return !driver.busy(window) && undoTitleIn(driver, window) == title; });
}

// Plays strictly; the error's text, empty when nothing went wrong.
std::string playStrictly(CheckDriver& driver, const CheckWindow& window, const PictureActionPtr& action) {
    try {
        driver.playAction(window, action, 0, true);
    } catch (...) {
        return friendly(std::current_exception());
    }
    return {};
}

std::string withError(const std::string& error) { return error.empty() ? std::string() : "; " + error; }

} // namespace ActionCheckParts

} // namespace

void actions(CheckDriver& driver) {
    using namespace ActionCheckParts;
    SelfTest::section("Shared code: Actions (the same checks on every edition)");
    ActionLibrary& library = ActionLibrary::shared();
    ActionRecorder& recorder = ActionRecorder::shared();
    KeptActions kept(driver);

    // The store's file for this run first, so keeping the tree never reads the user's file.
    const fs::path file = SelfTest::out / fileName;
    std::error_code ignored;
    fs::remove(file, ignored);
    ActionStore::testPath = file;
    kept.sets = library.sets();
    kept.chosen = library.chosen();
    kept.recordingInto = recorder.recordingInto;
    recorder.recordingInto = nullptr;
    library.choose(std::monostate{});
    library.sets() = ActionStore::load();

    // Where a menu step's command is found.
    const FilterKindPtr gaussian = Filters::get("gaussian");
    std::optional<MenuCommandPath> rotate;
    for (MenuCommandPath& command : MenuSpec::commands(MenuSpec::menuBar()))
        if (command.item.action == Cmd::rotate90CW.action) {
            rotate = std::move(command);
            break;
        }
    if (!gaussian || !rotate) {
        SelfTest::check(false, "Gaussian Blur and Image \u203A Image Rotation \u203A 90\u00B0 Clockwise are there");
        return;
    }
    const std::string path = ActionPaths::menuPath(MenuSpec::shortcutPath(rotate->titles));
    {
        const std::optional<MenuCommandPath> found = ActionPaths::menuCommand(path);
        const std::string adjusted = ActionPaths::menuPath("Image > Adjustments > Brightness/Contrast\u2026");
        SelfTest::check(path == "Image/Image Rotation/90\u00B0 Clockwise" && found &&
                            found->item.action == Cmd::rotate90CW.action &&
                            adjusted == "Image/Adjustments/Brightness/Contrast" &&
                            !ActionPaths::menuCommand("Image/No Such Thing"),
                        "a menu step's place comes from the menus as data, and finds its command again (" + path +
                            ")");
    }

    // No actions file.
    {
        const std::vector<ActionSetPtr>& sets = library.sets();
        SelfTest::check(sets.size() == 1 && sets[0] && sets[0]->name == "My Actions" && sets[0]->actions.empty() &&
                            library.showsEmptyNote() && library.panelRows().size() == 1,
                        "with no actions file, one empty set, My Actions, and the panel's note on making an action");
    }

    // A new action records at once.
    const CheckWindow recording = kept.open();
    if (!driver.model(recording)) {
        SelfTest::check(false, "a picture to record on opens");
        return;
    }
    const ActionSetPtr set = library.addSet(setName, driver.model(recording));
    const PictureActionPtr action = library.addAction("Recorded", set, driver.model(recording));
    {
        const std::optional<ActionRow> row = rowOf(action);
        const std::string text = row ? row->text : "no row";
        SelfTest::check(recorder.recordingInto == action && heldBy<PictureAction>(library.chosen()) == action && set &&
                            set->open && action && action->open && row && row->text == "Recorded  \u25CF recording",
                        "New Action adds the action to the set and recording starts at once; its row says so (" +
                            text + ")");
    }

    // Recording: the filter through its sheet, the menu command, a View command, Image Size.
    driver.runFilter(recording, gaussian, false);
    if (driver.waitForSheet(recording, true, 5)) driver.sheetOK(recording);
    waitForStep(driver, recording, "Gaussian Blur");
    {
        // As the application brackets a menu item, around the command run with no item.
        const std::string title = rotate->item.title;
        std::optional<ActionRecorder::Watch> watch = recorder.willRun(
            [title] { return title; }, [path] { return std::optional<std::string>(path); },
            [&driver, recording] { return driver.model(recording); });
        if (PictureWindowModel* m = driver.model(recording); m && m->commandHost)
            m->commandHost->runCommand(Cmd::rotate90CW);
        recorder.didRun(std::move(watch));
        std::optional<ActionRecorder::Watch> zoom =
            recorder.willRun([] { return std::string("Zoom In"); },
                             [] { return std::optional<std::string>("View/Zoom In"); },
                             [&driver, recording] { return driver.model(recording); });
        recorder.didRun(std::move(zoom));
    }
    driver.resizeImage(recording, 150, 200, Resampling::bicubic);
    recorder.stopRecording();
    const std::vector<std::string> recordedKinds = kinds(action);
    const std::optional<std::vector<double>> recordedValues =
        action->steps.empty() ? std::nullopt : values(action->steps[0]);
    {
        std::vector<std::string> said;
        for (const ActionStepPtr& step : action->steps) said.push_back(step->title + " " + ActionSteps::detail(*step));
        const std::vector<ActionStepPtr>& steps = action->steps;
        const bool order = recordedKinds == std::vector<std::string>{"filter", "menu", "imagesize"};
        const bool filter = order && JRead::string(param(steps[0], "id")) == std::optional<std::string>("gaussian") &&
                            recordedValues && recordedValues->size() == gaussian->params.size();
        const bool menu = order && steps[1]->command == path && steps[1]->title == "90\u00B0 Clockwise";
        const bool size = order && ActionSteps::detail(*steps[2]) == "150 \u00D7 200 px";
        PictureWindowModel* m = driver.model(recording);
        const bool shown = m && m->doc().width() == 150 && m->doc().height() == 200;
        SelfTest::check(filter && menu && size && !recorder.recordingInto && shown,
                        "recording: a filter with its sheet's settings, a menu command, Image Size, in order; a View "
                        "command is not (" +
                            joined(said, " | ") + ")");
    }
    const std::shared_ptr<Bitmap32> recordedPicture = composite(driver, recording);

    // Played on another copy.
    if (const CheckWindow played = kept.open("Played"); !driver.model(played)) {
        SelfTest::check(false, "a picture to play on opens");
    } else {
        const std::string error = playStrictly(driver, played, action);
        waitForStep(driver, played, imageSizeStep);
        PictureWindowModel* m = driver.model(played);
        SelfTest::check(error.empty() && samePicture(composite(driver, played), recordedPicture) &&
                            undoTitleIn(driver, played) == "Image Size" && m && m->doc().width() == 150,
                        "playing the action on another copy gives exactly the same picture, without a dialog (" +
                            sizeOf(driver, played) + withError(error) + ")");
    }

    const auto saveTree = [&] { ActionStore::save(library.sets()); };
    const bool threeSteps = action->steps.size() == 3;
    if (!threeSteps) SelfTest::check(false, "the recorded action has the three steps to tick off and to give a dialog");

    // A step ticked off.
    if (threeSteps) {
        action->steps[1]->on = false;
        saveTree();
        if (const CheckWindow ticked = kept.open("Ticked off"); driver.model(ticked)) {
            const std::string error = playStrictly(driver, ticked, action);
            waitForStep(driver, ticked, imageSizeStep);
            PictureWindowModel* m = driver.model(ticked);
            bool rotated = false;
            if (m)
                for (const DocStatePtr& state : m->doc().history().stateList())
                    rotated = rotated || (state && state->title == "Rotate Image");
            SelfTest::check(error.empty() && m && m->doc().width() == 150 && m->doc().height() == 113 && !rotated,
                            "a step ticked off is passed over (the size kept in proportion: " +
                                sizeOf(driver, ticked) + withError(error) + ")");
        }
        action->steps[1]->on = true;
        saveTree();
    }

    // A step's dialog shown when played; OK goes on.
    if (threeSteps) {
        action->steps[0]->dialog = true;
        saveTree();
        if (const CheckWindow dialog = kept.open("Dialog on"); driver.model(dialog)) {
            bool sheet = false;
            // Destroyed with the scope, so an answer not yet given never comes.
            QObject answerer;
            // Answered from the player's own wait once the sheet is up; one
            // that never comes up is cancelled, so the playing ends.
            QTimer::singleShot(0, &answerer, [&driver, dialog, &sheet] {
                sheet = driver.waitForSheet(dialog, true, 5);
                if (sheet) driver.sheetOK(dialog);
                else driver.sheetCancel(dialog);
            });
            const std::string error = playStrictly(driver, dialog, action);
            waitForStep(driver, dialog, imageSizeStep);
            SelfTest::check(sheet && error.empty() && samePicture(composite(driver, dialog), recordedPicture),
                            std::string("a step with its dialog toggle on shows its sheet when played; OK goes on "
                                        "(shown ") +
                                (sheet ? "true" : "false") + withError(error) + ")");
        }
        action->steps[0]->dialog = false;
        saveTree();
    }

    // A step that cannot be played.
    {
        auto broken = std::make_shared<PictureAction>();
        broken->name = "Broken";
        auto step = std::make_shared<ActionStep>();
        step->kind = "filter";
        step->title = "Unknown";
        step->params = JSON::object({{"id", JSON::string("no-such-filter")}});
        broken->steps.push_back(step);
        const std::string error = playStrictly(driver, recording, broken);
        SelfTest::check(error == "The filter \u201CUnknown\u201D is not in this version.",
                        "a step that cannot be played says why (" + error + ")");
    }

    // The panel's rows as data.
    {
        const std::vector<ActionRow> all = library.panelRows();
        std::vector<ActionRow> ours;
        std::vector<int64_t> indents;
        for (const ActionRow& row : all) {
            indents.push_back(row.indent);
            if (row.set == set) ours.push_back(row);
        }
        const bool shape = indents == std::vector<int64_t>{0, 0, 1, 2, 2, 2} && ours.size() == 5 && threeSteps;
        bool ok = shape;
        if (shape) {
            const std::vector<std::string> texts = {ours[0].text, ours[1].text, ours[2].text, ours[3].text,
                                                    ours[4].text};
            ok = texts == std::vector<std::string>{setName, "Recorded", action->steps[0]->title, "90\u00B0 Clockwise",
                                                   "Image Size"} &&
                 ours[1].detail == "3 steps" && ours[1].open == std::optional<bool>(true) &&
                 ours[2].on == std::optional<bool>(true) && ours[2].dialog == std::optional<bool>(false) &&
                 !ours[3].dialog && ours[3].detail == "Image > Image Rotation > 90\u00B0 Clockwise" &&
                 ours[0].menuTitles() == std::vector<std::string>{"Rename\u2026", "Delete"} &&
                 ours[1].menuTitles() ==
                     std::vector<std::string>{"Play", "Record more", "Rename\u2026", "Duplicate", "Delete"} &&
                 ours[4].menuTitles() == std::vector<std::string>{"Play this step", "Move Up", "Move Down", "Delete"};
        }
        ok = ok && !library.showsEmptyNote() &&
             driver.actionsPanelButtons() ==
                 std::vector<std::string>{"stop", "record", "play", "newSet", "newAction", "delete"};
        SelfTest::check(ok,
                        "the panel's rows as data: sets, their actions and steps, each step with its tick and its "
                        "dialog toggle when it has one, and their menus (" +
                            std::to_string(all.size()) + " rows)");
    }

    // Folding, Duplicate, Move Down and deleting a step.
    PictureWindowModel* host = driver.model(recording);
    PictureActionPtr copy;
    {
        library.toggleOpen(action);
        const size_t folded = library.panelRows().size();
        library.toggleOpen(action);
        if (const std::optional<ActionRow> row = rowOf(action)) library.run(RowChoice::duplicate, *row, host);
        if (set->actions.size() == 2) copy = set->actions[1];
        if (copy) {
            if (!copy->open) library.toggleOpen(copy);
            if (!copy->steps.empty())
                if (const std::optional<ActionRow> first = rowOf(copy->steps[0]))
                    library.run(RowChoice::moveDown, *first, host);
            if (copy->steps.size() >= 3) {
                library.choose(copy->steps[2]);
                library.deleteChosen(host);
            }
        }
        std::vector<std::string> titles;
        if (copy)
            for (const ActionStepPtr& step : copy->steps) titles.push_back(step->title);
        const bool copied = copy && copy->name == "Recorded copy" &&
                            kinds(copy) == std::vector<std::string>{"menu", "filter"} && action->steps.size() == 3 &&
                            copy->steps[1] != action->steps[0];
        SelfTest::check(folded == 3 && copied && std::holds_alternative<std::monostate>(library.chosen()),
                        "an action folds shut and open; Duplicate copies it after itself; a step moves down; a step "
                        "is deleted (" +
                            (copy ? joined(titles, ", ") : std::string("no copy")) + ")");
    }

    // Renaming.
    {
        const bool renamed = library.rename(copy ? ActionItem(copy) : ActionItem(action), "  Renamed  ");
        const bool spaces = library.rename(set, "   ");
        SelfTest::check(copy && renamed && copy->name == "Renamed" && !spaces && set->name == setName &&
                            library.newActionName(set) == "Action 3",
                        "Rename\u2026 names a set or an action (a name of spaces is no name)");
    }

    // The actions file read back.
    {
        const bool there = fs::is_regular_file(file, ignored);
        const std::vector<ActionSetPtr> read = ActionStore::load();
        const ActionSetPtr readSet = setNamed(read, setName);
        const PictureActionPtr readAction = actionNamed(readSet, "Recorded");
        bool same = readAction && kinds(readAction) == recordedKinds && readAction->open;
        if (same && recordedKinds.size() == 3) {
            same = values(readAction->steps[0]) == recordedValues && readAction->steps[1]->command == path &&
                   JRead::boolean(param(readAction->steps[2], "keep")) == std::optional<bool>(true);
        }
        std::vector<std::string> names;
        if (read.size() == 2 && read[1])
            for (const PictureActionPtr& a : read[1]->actions) names.push_back(a ? a->name : std::string());
        SelfTest::check(there && read.size() == 2 && same && names == std::vector<std::string>{"Recorded", "Renamed"},
                        "the actions are kept in actions.json and read back the same, settings and all");
    }

    // Exported and brought in again.
    ActionSetPtr imported;
    {
        const std::optional<std::string> data = ActionStore::data({set});
        const size_t before = library.sets().size();
        const std::optional<std::vector<ActionSetPtr>> in =
            data ? library.importSets(*data) : std::optional<std::vector<ActionSetPtr>>();
        if (in && in->size() == 1) imported = in->front();
        bool same = imported && library.sets().size() == before + 1 && imported->name == set->name &&
                    imported->actions.size() == 2 && imported->actions[0] && imported->actions[1] &&
                    imported->actions[0]->steps.size() == 3 && imported->actions[1]->steps.size() == 2 &&
                    JRead::string(param(imported->actions[0]->steps[0], "id")) == std::optional<std::string>("gaussian");
        same = same && !library.importSets("not an actions file");
        SelfTest::check(data && same,
                        "a set exported and brought in again is the same set; a file that is not one is refused");
    }

    // Deleting a set with actions in it asks first.
    {
        UIAnswers::asked.clear();
        const auto present = [&] {
            return imported &&
                   std::find(library.sets().begin(), library.sets().end(), imported) != library.sets().end();
        };
        UIAnswers::queued.push_back(0);
        library.choose(imported);
        library.deleteChosen(host);
        const bool kept0 = present();
        UIAnswers::queued.push_back(1);
        library.choose(imported);
        library.deleteChosen(host);
        const std::string question = std::string("Delete the set \u201C") + setName + "\u201D?";
        SelfTest::check(imported && kept0 && !present() &&
                            UIAnswers::asked == std::vector<std::string>{question, question} &&
                            std::holds_alternative<std::monostate>(library.chosen()),
                        "deleting a set with actions in it asks first: Cancel keeps it, Delete takes it away (" +
                            std::to_string(UIAnswers::asked.size()) + " asked)");
    }
}

} // namespace vintor::SharedChecks
