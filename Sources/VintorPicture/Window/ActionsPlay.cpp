// Playing recorded actions on a picture window: each ticked step in turn, a
// menu step found again in the window's menu bar and sent as the menu would
// send it, the steps with settings of their own applied directly or through
// their own dialog, while the events of a step's dialog or job are served.

#include "VintorPicture/Window/ActionsPlay.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Dialogs/ImageCommands.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Actions/ActionsCore.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Develop/DevelopPanels.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/AdjustCommands.hpp"
#include "VintorPicture/Window/CameraRawCommand.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/FilterCommands.hpp"
#include "VintorPicture/Window/ImageCommands.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

using PlayWindowRef = QPointer<PictureWindowController>;

std::string playQuoted(const std::string& title) { return "\u201C" + title + "\u201D"; }

// What a step that cannot be played says, whole.
namespace PlayStop {
const char* const noPicture = "No picture is open.";
const char* const matchColor = "Match Color cannot be played back (its source picture may not be open): do it by hand.";
const char* const badSize = "The recorded size is not one a picture can have.";
const char* const emptyCanvas = "The recorded canvas size is empty.";
const char* const closed = "The picture was closed, so the action stops here.";

std::string noCommand(std::string path) {
    for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 3)) path.replace(at, 1, " > ");
    return "There is no command " + playQuoted(path) + ".";
}
std::string notNow(const std::string& title) { return playQuoted(title) + " cannot be done on this picture as it is now."; }
std::string changedNothing(const std::string& title) {
    return playQuoted(title) + " changed nothing (its dialog was cancelled, or it could not be done here).";
}
std::string cancelled(const std::string& title) { return playQuoted(title) + " was cancelled, so the action stops here."; }
std::string unknownFilter(const std::string& title) { return "The filter " + playQuoted(title) + " is not in this version."; }
std::string unreadableLook(const std::string& title) {
    return "The look table recorded with " + playQuoted(title) + " cannot be read.";
}
std::string unknownKind(const std::string& title) {
    return playQuoted(title) + " is a kind of step this version cannot play.";
}
std::string notPlayable(const std::string& title) { return playQuoted(title) + " cannot be played in an action."; }
} // namespace PlayStop

// Still a picture window: its picture has not been closed.
bool playIsOpen(const PictureWindowController* window) {
    if (!window) return false;
    for (const PictureDocument* d : PictureDocumentController::shared().documents())
        if (d && d->pictureController() == window) return true;
    return false;
}

// The window to go on with, or the stop when its picture was closed meanwhile.
PictureWindowController& playStillOpen(const PlayWindowRef& window) {
    if (!playIsOpen(window.data())) throw ActionError(PlayStop::closed);
    return *window;
}

// Puts a flag back however the play ends.
class PlayRestore {
public:
    explicit PlayRestore(bool& flag) : flag(flag), saved(flag) {}
    ~PlayRestore() { flag = saved; }
    PlayRestore(const PlayRestore&) = delete;
    PlayRestore& operator=(const PlayRestore&) = delete;

private:
    bool& flag;
    bool saved;
};

// Recorded params: a number of any kind (its double value, NaN and infinities
// as they are), a text, a flag, a list; none for a value of another type.
const JSON* playParam(const ActionStep& step, std::string_view key) {
    return step.params ? JRead::field(&*step.params, key) : nullptr;
}
std::optional<double> playNumber(const ActionStep& step, std::string_view key) {
    const JSON* value = playParam(step, key);
    if (!value) return std::nullopt;
    if (value->kind() == JSON::Kind::integer) return double(value->intValue());
    if (value->kind() == JSON::Kind::real) return value->doubleValue();
    return std::nullopt;
}
// A finite number; none otherwise.
std::optional<double> playFinite(const ActionStep& step, std::string_view key) {
    const std::optional<double> value = playNumber(step, key);
    return value && std::isfinite(*value) ? value : std::nullopt;
}
// The fraction cut off; missing gives 0, NaN 0 and what no picture could
// hold stays far outside every size.
int64_t playWhole(const ActionStep& step, std::string_view key) { return toInt(playNumber(step, key).value_or(0)); }
std::string playText(const ActionStep& step, std::string_view key) {
    return JRead::string(playParam(step, key)).value_or(std::string());
}

// A menu or item title as a command path names it, as the recorder reads it.
std::string playCleaned(const QString& title) {
    return MenuSpec::actionPath({title.toStdString()}, MenuSpec::Marks::mnemonics);
}

QAction* playFindItem(const QList<QAction*>& items, const std::string& prefix, const std::string& path) {
    for (QAction* item : items) {
        if (item->isSeparator()) continue;
        const std::string name = prefix.empty() ? playCleaned(item->text()) : prefix + "/" + playCleaned(item->text());
        if (name == path) return item;
        // A title holding "/" still matches: the path is only ever compared whole.
        if (item->menu() && path.size() > name.size() && path.compare(0, name.size() + 1, name + "/") == 0)
            if (QAction* found = playFindItem(item->menu()->actions(), name, path)) return found;
    }
    return nullptr;
}

// Batch and the other Automate commands run actions themselves.
bool playUnderAutomate(const QAction* item) {
    for (QObject* holder = item->parent(); holder; holder = holder->parent())
        if (auto* menu = qobject_cast<QMenu*>(holder); menu && playCleaned(menu->title()) == "Automate") return true;
    return false;
}

// One turn of the event loop: the events that came, else the first to come
// within 30 ms.
void playServeEvents() {
    QTimer slice;
    slice.setSingleShot(true);
    slice.start(30);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// While the step's sheet, busy job or develop window is open, the user
// answers it; a window closed meanwhile ends the wait.
void playWait(const PlayWindowRef& window) {
    while (BusySheet::running > 0 || DevelopWindow::current ||
           (playIsOpen(window.data()) && attachedSheet(window->window)))
        playServeEvents();
}

// The pictures open before a menu step was sent, so that Duplicate's new one
// can be told apart; none outside a menu step.
std::optional<std::vector<QPointer<PictureDocument>>> playOpenBefore;

// The newest picture opened since the step was sent.
PictureWindowController* playOpenedByStep() {
    if (!playOpenBefore) return nullptr;
    const auto& open = PictureDocumentController::shared().documents();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        const bool before = std::any_of(playOpenBefore->begin(), playOpenBefore->end(),
                                        [&](const QPointer<PictureDocument>& d) { return d.data() == *it; });
        if (!before && *it && (*it)->pictureController()) return (*it)->pictureController();
    }
    return nullptr;
}

// The command's record run as its menu item with this represented id would.
void playRunItem(PictureWindowController& window, CommandId id, const std::string& represented) {
    if (const Command* found = Commands::registry().find(id.action))
        found->run(CommandCall{&window, CommandInfo{std::string(id.action), 0, represented}});
}

// "filter": the kind of the id and the recorded values, or the defaults
// when their count is not the kind's.
std::pair<FilterKindPtr, std::vector<double>> playFilter(const ActionStep& step) {
    const std::string id = playText(step, "id");
    if (id == "matchcolor") throw ActionError(PlayStop::matchColor);
    FilterKindPtr kind = Tonal::find(id);
    if (!kind) kind = Filters::get(id);
    if (!kind) throw ActionError(PlayStop::unknownFilter(step.title));
    std::vector<double> values = JRead::doubles(playParam(step, "v")).value_or(std::vector<double>());
    if (values.size() != kind->params.size()) values = Filters::defaults(*kind);
    return {kind, values};
}

// "adjust": a fresh adjustment of the kind with the recorded values,
// curves and look table.
std::shared_ptr<Adjustment> playAdjustment(const ActionStep& step) {
    const std::string kind = playText(step, "kind");
    // An id no kind answers would play Brightness/Contrast under its name.
    if (!Adjustments::has(kind)) throw ActionError(PlayStop::unknownKind(step.title));
    auto adjustment = std::make_shared<Adjustment>(kind);
    if (const auto values = JRead::doubles(playParam(step, "v")); values && values->size() == adjustment->v.size())
        adjustment->v = *values;
    if (const JSON::Array* curves = JRead::array(playParam(step, "curves"))) {
        std::vector<std::vector<double>> lists;
        for (const JSON& curve : *curves) lists.push_back(JRead::doubles(&curve).value_or(std::vector<double>()));
        adjustment->curves = std::move(lists);
    }
    if (const auto cube = JRead::string(playParam(step, "cube")); cube && kind == "colorlookup" && !adjustment->v.empty()) {
        std::shared_ptr<const Lut3D> table = Lut3D::parseCube(*cube, step.title);
        if (!table) throw ActionError(PlayStop::unreadableLook(step.title));
        adjustment->lut = std::move(table);
        // Past the built-in looks: the table is the adjustment's own.
        adjustment->v[0] = double(Lut3D::builtIn().size());
    }
    adjustment->changed();
    return adjustment;
}

Resampling playResampling(const std::string& name) {
    if (name == "Nearest") return Resampling::nearest;
    if (name == "Bilinear") return Resampling::bilinear;
    if (name == "Lanczos") return Resampling::lanczos;
    return Resampling::bicubic;
}

// "imagesize" without its dialog: the recorded size (the height kept in
// proportion when recorded so) through Image Size's own operation.
void playImageSize(const ActionStep& step, PictureWindowController& window) {
    Document& d = window.doc();
    const int64_t width = playWhole(step, "w");
    int64_t height = playWhole(step, "h");
    if (JRead::boolean(playParam(step, "keep")).value_or(false) && width > 0)
        height = std::max<int64_t>(1, toInt(std::round(double(d.height()) * double(width) / double(d.width()))));
    // Within what the dialog takes, and never more pixels than a picture may have.
    if (SizeDialogs::refusal(width, height, false)) throw ActionError(PlayStop::badSize);
    const std::optional<double> dpi = playFinite(step, "dpi");
    const double resolution = dpi && *dpi > 0 ? *dpi : d.dpi;
    window.finishTool();
    if (width == d.width() && height == d.height()) {
        if (resolution == d.dpi) return;
        d.dpi = resolution;
        ImageMenu::canvasChanged(window, "Image Size");
        return;
    }
    d.dpi = resolution;
    ImageMenu::resizeImage(window, width, height, playResampling(playText(step, "q")));
}

// "canvassize" without its dialog: the recorded canvas, placed by its anchor
// when it has one, through Canvas Size's own operation.
void playCanvasSize(const ActionStep& step, PictureWindowController& window) {
    const Document& d = window.doc();
    int64_t x = playWhole(step, "x"), y = playWhole(step, "y");
    const int64_t width = playWhole(step, "w"), height = playWhole(step, "h");
    if (width <= 0 || height <= 0) throw ActionError(PlayStop::emptyCanvas);
    if (SizeDialogs::refusal(width, height, true)) throw ActionError(PlayStop::badSize);
    if (const std::optional<double> ax = playFinite(step, "ax")) {
        const double ay = playFinite(step, "ay").value_or(0.5);
        x = -toInt(std::round(double(width - d.width()) * *ax));
        y = -toInt(std::round(double(height - d.height()) * ay));
    }
    // Farther off than any side a picture may have is no canvas the dialog makes.
    if (std::max(std::abs(x), std::abs(y)) > SizeDialogs::largestSide) throw ActionError(PlayStop::badSize);
    window.finishTool();
    ImageMenu::setCanvasSize(window, RectI(x, y, width, height));
}

} // namespace

namespace ActionsPlayer {

PictureWindowController* controllerOf(const PictureWindowModel* model) {
    if (!model) return nullptr;
    for (PictureDocument* d : PictureDocumentController::shared().documents())
        if (PictureWindowController* c = d ? d->pictureController() : nullptr;
            c && static_cast<const PictureWindowModel*>(c) == model)
            return c;
    return nullptr;
}

void installHooks() {
    ActionsCenter::frontModel = []() -> PictureWindowModel* { return ActionsCenter::front(); };
    ActionsCenter::playHook = [](const PictureActionPtr& action, int64_t from, PictureWindowModel* host) {
        ActionsCenter::shared().play(action, controllerOf(host), from, false);
    };
    ActionsCenter::playOneHook = [](const ActionStepPtr& step, PictureWindowModel* host) {
        ActionsCenter::shared().playOne(step, controllerOf(host));
    };
}

} // namespace ActionsPlayer

PictureWindowController* ActionsCenter::play(const PictureActionPtr& action, PictureWindowController* on, int64_t from,
                                             bool strict) {
    if (!on) {
        if (strict) throw ActionError(PlayStop::noPicture);
        UI::beep();
        return nullptr;
    }
    const PlayRestore keepPlaying(playing), keepStrict(strictPlay);
    playing = true;
    strictPlay = strict;
    if (!action) return on;
    // A copy: a panel served during a wait may delete or add steps.
    const std::vector<ActionStepPtr> steps = action->steps;
    PlayWindowRef window(on);
    for (size_t i = size_t(std::max<int64_t>(from, 0)); i < steps.size(); ++i) {
        const ActionStepPtr& step = steps[i];
        if (!step || !step->on) continue;
        // The window the step was played on, or the one a cancelled dialog step returned.
        PlayWindowRef failedOn = window;
        try {
            PictureWindowController& w = playStillOpen(window);
            w.finishTool();
            const std::shared_ptr<const DocState> before = w.doc().history().current();
            const PlayWindowRef next(playStep(step, w));
            failedOn = next;
            PictureWindowController& n = playStillOpen(next);
            if (step->dialog && step->kind != "menu") {
                const std::shared_ptr<const DocState> after = n.doc().history().current();
                if (after && before && after == before) throw ActionError(PlayStop::cancelled(step->title));
            }
            window = next;
        } catch (...) {
            if (strict) throw;
            PictureWindowController* shownOn = playIsOpen(failedOn.data()) ? failedOn.data() : nullptr;
            tellStopped("The action " + playQuoted(action->name) + " stopped at " + playQuoted(step->title) + ".",
                        friendly(std::current_exception()), shownOn);
            return shownOn;
        }
    }
    return window.data();
}

void ActionsCenter::playOne(const ActionStepPtr& step, PictureWindowController* on) {
    if (!on) {
        UI::beep();
        return;
    }
    if (!step) return;
    const PlayRestore keepPlaying(playing);
    playing = true;
    const PlayWindowRef window(on);
    try {
        on->finishTool();
        playStep(step, *on);
    } catch (...) {
        tellStopped(playQuoted(step->title) + " could not be played.", friendly(std::current_exception()),
                    playIsOpen(window.data()) ? window.data() : nullptr);
    }
}

PictureWindowController* ActionsCenter::playStep(const ActionStepPtr& step, PictureWindowController& on) {
    if (!step) throw ActionError(PlayStop::unknownKind(""));
    const ActionStep& s = *step;
    const PlayWindowRef window(&on);
    if (s.kind == "menu") return playMenuStep(step, on);
    if (s.kind == "filter") {
        auto [kind, values] = playFilter(s);
        if (!s.dialog) {
            FilterMenu::applyFilter(on, kind, values);
        } else {
            on.filterValues[kind->id] = values;
            FilterMenu::runFilter(on, kind, false);
            playWait(window);
        }
    } else if (s.kind == "adjust") {
        const std::shared_ptr<Adjustment> adjustment = playAdjustment(s);
        if (!s.dialog) {
            AdjustMenu::applyAdjustment(on, adjustment, s.title);
        } else {
            // Only the kind reaches the adjustment's own dialog.
            playRunItem(on, Cmd::runAdjustmentMenu, adjustment->kind);
            playWait(window);
        }
    } else if (s.kind == "cameraraw") {
        if (!s.dialog) {
            const JSON* settings = playParam(s, "s");
            FilterMenu::applyDevelop(on, *DevelopPanels::settings(JRead::object(settings) ? settings : nullptr));
        } else {
            FilterMenu::cameraRawFilter(on);
            playWait(window);
        }
    } else if (s.kind == "imagesize") {
        if (!s.dialog) playImageSize(s, on);
        else Commands::run(Cmd::imageSize, on);
    } else if (s.kind == "canvassize") {
        if (!s.dialog) playCanvasSize(s, on);
        else Commands::run(Cmd::canvasSize, on);
    } else {
        throw ActionError(PlayStop::unknownKind(s.title));
    }
    return &playStillOpen(window);
}

PictureWindowController* ActionsCenter::playMenuStep(const ActionStepPtr& step, PictureWindowController& on) {
    const ActionStep& s = *step;
    // Closing, quitting, Batch: what an edited file may ask for, never recorded.
    if (excluded(s.command)) throw ActionError(PlayStop::notPlayable(s.title));
    QAction* found = item(s.command, on.window);
    const CommandInfo command = MenuBarBuilder::info(found);
    if (!found || command.action.empty()) throw ActionError(PlayStop::noCommand(s.command));
    if (playUnderAutomate(found)) throw ActionError(PlayStop::notPlayable(s.title));
    if (!Commands::validate(&on, command, found)) throw ActionError(PlayStop::notNow(s.title));
    const std::shared_ptr<const DocState> before = on.doc().history().current();
    const PlayWindowRef window(&on);
    playOpenBefore.emplace(PictureDocumentController::shared().documents().begin(),
                           PictureDocumentController::shared().documents().end());
    NumberDialog::replay = replayNumbers(s);
    struct EndStep {
        ~EndStep() {
            NumberDialog::replay.reset();
            playOpenBefore.reset();
        }
    } endStep;
    Commands::perform(&on, command, found);
    playWait(window);
    return afterMenuStep(step, playStillOpen(window), before);
}

PictureWindowController* ActionsCenter::afterMenuStep(const ActionStepPtr& step, PictureWindowController& on,
                                                      const std::shared_ptr<const DocState>& before) {
    const std::string& command = step->command;
    if (command == "Edit/Copy" || command == "Edit/Copy Merged") return &on;
    if (command == "Image/Duplicate") {
        PictureWindowController* made = playOpenedByStep();
        if (!made) made = front();
        return made && made != &on ? made : &on;
    }
    const std::shared_ptr<const DocState> now = on.doc().history().current();
    if (now && before && now == before) throw ActionError(PlayStop::changedNothing(step->title));
    return &on;
}

std::optional<std::vector<double>> ActionsCenter::replayNumbers(const ActionStep& step) {
    if (step.dialog) return std::nullopt;
    return JRead::doubles(playParam(step, "numbers"));
}

QAction* ActionsCenter::item(const std::string& path, QWidget* window) {
    if (!window) {
        if (PictureWindowController* f = front()) window = f->window;
        else window = QApplication::activeWindow();
    }
    auto* main = qobject_cast<QMainWindow*>(window ? window->window() : nullptr);
    // menuBar() would make one for a window without.
    auto* bar = main ? qobject_cast<QMenuBar*>(main->menuWidget()) : nullptr;
    return bar ? playFindItem(bar->actions(), {}, path) : nullptr;
}

PictureWindowController* ActionsCenter::front() { return PictureDocumentController::shared().frontPicture(); }

void ActionsCenter::tellStopped(const std::string& message, const std::string& information,
                                PictureWindowController* on) {
    UI::tellOn(message, information, on ? on->window : nullptr);
}

} // namespace vintor
