// Running a filter or a tonal kind on the pixel target, from the menu or as a
// played step: the settings sheet with its debounced live preview, the final
// pass under the busy sheet or at once, one step, Filter Again; Replace Color
// and Match Color.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Adjust/Tonal.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Window/CameraRawCommand.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Adjusting/FilterRunning.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Window/FilterCommands.hpp"
#include "VintorPicture/Window/FilterSheet.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/SmartFilterCommands.hpp"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <optional>
#include <stdexcept>

namespace vintor {

namespace {

// What one run's steps share, touched on the main thread only.
struct FilterRun {
    FilterKindPtr kind;
    RunMode mode = RunMode::sheet;
    std::shared_ptr<PreviewSession> session;
    std::vector<double> values;
    // The selection's coverage over the session's area, which the tonal kinds read.
    std::optional<std::vector<uint8_t>> selected;
    FilterSheet::Previews previews;
};

// Puts the source back after a failure or a cancel, as far as memory allows.
void filterRestore(PreviewSession& session) {
    try {
        session.restore();
    } catch (const std::exception&) {
    }
}

// The final pass's result shown for good as one step, or what stopped it;
// none without an error is a cancel from the menu. From the menu a kind with
// settings is recorded with the values it ran with, and they are remembered.
void filterFinish(PictureWindowController& w, const FilterRun& run, const std::shared_ptr<Bitmap32>& result,
                  std::exception_ptr error) {
    PreviewSession& session = *run.session;
    const FilterKind& kind = *run.kind;
    const bool played = run.mode == RunMode::played;
    if (!result) {
        if (played) throw std::runtime_error(kind.title + " could not be applied.");
        filterRestore(session);
        if (error) w.toast(FilterSheet::failureText(kind.title, error), false);
        return;
    }
    try {
        session.show(*result);
    } catch (const std::exception& failure) {
        filterRestore(session);
        FilterRunning::stop<std::runtime_error>(w, run.mode, PreviewSession::failureText(kind.title, failure));
        return;
    }
    if (played) {
        w.commit(kind.title);
        return;
    }
    if (!kind.params.empty()) FilterMenu::recordFilter(kind, run.values);
    w.commit(kind.title);
    if (kind.again == FilterAgain::remembered) w.lastFilterKind = run.kind;
    w.filterValues[kind.id] = run.values;
}

// A played step's pass, finished before it returns. What the kind throws goes
// to the player as it is; nothing is written then.
void filterPlayedPass(PictureWindowController& w, const FilterRun& run) {
    FilterContext context(std::make_shared<CancelToken>(), w.foreColour, w.backColour, 1, nullptr);
    context.selected = run.selected;
    filterFinish(w, run, run.kind->run(*run.session->source, run.values, context), nullptr);
}

// The menu's pass under the busy sheet.
void filterFinalPass(QPointer<PictureWindowController> self, const std::shared_ptr<FilterRun>& run) {
    if (!self) return;
    self->busy = true;
    const FilterKindPtr kind = run->kind;
    const std::shared_ptr<const Bitmap32> source = run->session->source;
    const std::vector<double> values = run->values;
    const uint32_t fore = self->foreColour;
    const uint32_t back = self->backColour;
    const std::optional<std::vector<uint8_t>> selected = run->selected;
    BusySheet::Job<std::shared_ptr<Bitmap32>> job = [kind, source, values, fore, back,
                                                      selected](CancelToken& cancel, const BusySheet::Progress& report) {
        // The busy sheet keeps its token alive until the job has returned.
        std::shared_ptr<CancelToken> token(std::shared_ptr<CancelToken>(), &cancel);
        FilterContext context(token, fore, back, 1, nullptr);
        context.selected = selected;
        context.progress = report;
        return kind->run(*source, values, context);
    };
    BusySheet::Done<std::shared_ptr<Bitmap32>> done = [self, run](std::optional<std::shared_ptr<Bitmap32>> result,
                                                                  std::exception_ptr error) {
        if (!self) return;
        self->busy = false;
        filterFinish(*self, *run, result ? *result : nullptr, error);
    };
    BusySheet::run<std::shared_ptr<Bitmap32>>(kind->title, self->window, false, std::move(job), std::move(done));
}

// One preview of the run's current values, computed on the thread pool and
// shown on the main thread unless a newer preview or the sheet's end came first.
void filterPreview(QPointer<PictureWindowController> self, const std::shared_ptr<FilterRun>& run,
                   QPointer<SettingsSheet> sheet) {
    if (!self) return;
    std::shared_ptr<CancelToken> token = run->previews.next();
    const int64_t generation = run->previews.generation;
    if (sheet) sheet->status->setText(QString::fromUtf8("Working\u2026"));
    auto context = std::make_shared<FilterContext>(token, self->foreColour, self->backColour, 1, nullptr);
    context->selected = run->selected;
    const FilterKindPtr kind = run->kind;
    const std::shared_ptr<const Bitmap32> source = run->session->source;
    const std::vector<double> values = run->values;
    workThreads().start([kind, source, values, context, token, generation, self, run,
                                          sheet]() mutable {
        std::exception_ptr error;
        std::shared_ptr<Bitmap32> result = FilterRunning::runPreview(*kind, *source, values, *context, error);
        context.reset();
        // Everything the main thread needs moves with the post, so nothing of
        // the run is let go here.
        QMetaObject::invokeMethod(
            qApp,
            [result = std::move(result), error, token = std::move(token), generation, self, run = std::move(run),
             sheet]() {
                if (!self || !run->previews.newest(generation)) return;
                const auto status = [&sheet](const QString& text) {
                    if (sheet) sheet->status->setText(text);
                };
                const bool alive = sheet && !sheet->closed() && sheet->previewOn;
                std::optional<std::string> failure;
                if (result) {
                    status(QString());
                    if (alive) {
                        try {
                            run->session->show(*result);
                        } catch (const std::exception& e) {
                            filterRestore(*run->session);
                            failure = PreviewSession::failureText(run->kind->title, e);
                        }
                    }
                } else if (token->isCancelled()) {
                    status(QString());
                } else {
                    failure = "This setting cannot be shown.";
                    try {
                        if (error) std::rethrow_exception(error);
                    } catch (const std::bad_alloc& e) {
                        // A preview that ran out of memory may have left the plane half written.
                        filterRestore(*run->session);
                        failure = PreviewSession::failureText(run->kind->title, e);
                    } catch (...) {
                    }
                }
                if (failure) status(qtext(*failure));
                ++self->previewsShown;
            },
            Qt::QueuedConnection);
    });
}

} // namespace

void FilterMenu::runFilter(PictureWindowController& w, const FilterKindPtr& kind, RunMode mode,
                           const std::optional<std::vector<double>>& values) {
    if (!kind) return;
    // Never a smart filter: the develop works on pixels only.
    if (kind == cameraRawAgain()) {
        developAgain(w);
        return;
    }
    w.finishTool();
    Document& d = w.doc();
    const bool played = mode == RunMode::played;
    // A smart object takes the filter as a smart filter; played, one that
    // cannot be drawn again goes on to the pixel target, which refuses it.
    if (!d.quickMask && !d.editMask) {
        if (auto smart = as<SmartObjectLayer>(d.active))
            if (SmartFilterMenu::runSmartFilter(w, kind, smart, nullptr, mode, values) || !played) return;
    }
    const std::optional<PixelTarget> target =
        played ? std::optional<PixelTarget>(PictureWindowModel::requireActionTarget(d)) : w.pixelTarget("filter");
    if (!target) return;
    // The canvas too, so that a blur may spread past the layer's content.
    const RectI area = FilterRunning::areaFor(d, *target->tiles, target->onMask);
    // A played step over nothing changes nothing and goes on.
    if (area.isEmpty()) {
        if (!played) w.toast(FilterRunning::nothingMessage, false);
        return;
    }
    if (FilterRunning::tooLarge(area)) {
        FilterRunning::stop<ActionError>(w, mode, FilterRunning::tooLargeMessage);
        return;
    }
    auto run = std::make_shared<FilterRun>();
    run->kind = kind;
    run->mode = mode;
    run->values = FilterRunning::used(values, w.filterValues, *kind);
    try {
        run->session = std::make_shared<PreviewSession>(d, target->tiles, d.selection, area);
        run->selected = run->session->mask();
    } catch (const std::exception& error) {
        FilterRunning::stop<std::runtime_error>(w, mode, PreviewSession::failureText(kind->title, error));
        return;
    }
    if (played) {
        filterPlayedPass(w, *run);
        return;
    }
    QPointer<PictureWindowController> self(&w);
    if (mode == RunMode::atOnce || kind->params.empty()) {
        filterFinalPass(self, run);
        return;
    }
    FilterSheet::run(
        kind, run->values, &w, [run](const std::vector<double>& values) { run->values = values; },
        [self, run](const QPointer<SettingsSheet>& sheet) { filterPreview(self, run, sheet); },
        [self, run](bool ok) {
            run->previews.end();
            if (!self) return;
            if (ok) filterFinalPass(self, run);
            else filterRestore(*run->session);
        });
}
namespace FilterMenu {

// Filter > Last Filter: the last filter of the Filter menus again, or a beep.
void lastFilter(PictureWindowController& w) {
    if (!w.lastFilterKind) {
        QApplication::beep();
        return;
    }
    runFilter(w, w.lastFilterKind, RunMode::atOnce);
}

void replaceColor(PictureWindowController& w) {
    const FilterKindPtr& kind = Tonal::replaceColor();
    w.filterValues[kind->id] = FilterRunning::replaceColorValues(w.filterValues, w.foreColour);
    runFilter(w, kind, RunMode::sheet);
}

void matchColor(PictureWindowController& w) {
    Document& d = w.doc();
    if (d.active && d.active->kind() == LayerKind::smartObject && !d.editMask && !d.quickMask &&
        d.editChannel < 0) {
        w.toast("Match Color works on pixels, not on a smart object: rasterize it first (Layer > Rasterize).", false);
        return;
    }
    std::vector<FilterRunning::Picture> pictures;
    for (const RecoveryDocument* p : Recovery::openPictures()) pictures.push_back({p->doc.get(), p->recoveryName()});
    FilterKindPtr kind = FilterRunning::matchColorKind(FilterRunning::matchSources(pictures, d));
    w.filterValues.erase(kind->id);
    runFilter(w, kind, RunMode::sheet);
}

} // namespace FilterMenu

namespace {

// A filter step: the filters and the tonal kinds by their ids in the engine's
// tables, each with its values.
namespace FilterStep {
constexpr std::string_view id = "id";
constexpr std::string_view values = "v";

const char* const matchColorStop = "Match Color cannot be played back (its source picture may not be open): do it by hand.";

// The kind of the id and the recorded values, or the defaults when their
// count is not the kind's.
std::pair<FilterKindPtr, std::vector<double>> of(const ActionStep& step) {
    const std::string kindId = ActionSteps::text(step, id);
    if (kindId == "matchcolor") throw ActionError(matchColorStop);
    FilterKindPtr kind = FilterRunning::find(kindId);
    if (!kind) throw ActionError("The filter " + ActionSteps::quoted(step.title) + " is not in this version.");
    const std::vector<double> given = JRead::doubles(ActionSteps::param(step, values)).value_or(std::vector<double>());
    return {kind, FilterRunning::fitted(given, *kind)};
}

std::string detail(const JSON& params) {
    std::vector<std::string> said;
    if (const JSON::Array* list = JRead::array(JRead::field(&params, values)))
        for (const JSON& element : *list)
            if (std::optional<double> value = ActionSteps::number(&element)) said.push_back(ActionStep::say(*value));
    return ActionSteps::joined(said);
}

const std::shared_ptr<const StepOperation>& operation() {
    static const auto described = std::make_shared<const StepOperation>(StepOperation{
        .kind = "filter",
        .title = "Filter",
        .menu = "Filter",
        .params = {ActionSteps::setting(id, "The filter's id in the engine's table."),
                   ActionSteps::setting(values, "The filter's values in the order of its parameters; the defaults "
                                                "when their count is not the filter's.")},
        .apply =
            [](const ActionStep& step, PictureWindowModel& window) {
                auto [kind, given] = of(step);
                FilterMenu::runFilter(Commands::controller(window), kind, RunMode::played, given);
            },
        .ask =
            [](const ActionStep& step, PictureWindowModel& window) {
                auto [kind, given] = of(step);
                window.filterValues[kind->id] = given;
                FilterMenu::runFilter(Commands::controller(window), kind, RunMode::sheet);
            },
        .detail = detail});
    return described;
}
} // namespace FilterStep

} // namespace

void FilterMenu::recordFilter(const FilterKind& kind, const std::vector<double>& values) {
    FilterStep::operation()->record(kind.title, {{std::string(FilterStep::id), JSON::string(kind.id)},
                                                 {std::string(FilterStep::values), ActionSteps::reals(values)}});
}

void addFilterCommands(CommandRegistry& r) {
    using namespace FilterMenu;
    // A smart object takes a filter as a smart filter.
    r.add({.id = Cmd::runFilterMenu,
           .needs = Need::pixelsOrSmart,
           .run =
               [](const CommandCall& c) {
                   if (c.item.represented.empty()) return;
                   if (FilterKindPtr kind = FilterRunning::find(c.item.represented))
                       FilterMenu::runFilter(Commands::controller(c), kind, RunMode::sheet);
               },
           .step = FilterStep::operation()});
    r.add({.id = Cmd::lastFilter,
           .enabled = [](const CommandCall& c) { return c.front && c.front->lastFilterKind != nullptr; },
           .title = [](const CommandCall& c) {
               return c.front && c.front->lastFilterKind ? c.front->lastFilterKind->title : std::string("Last Filter");
           },
           .run = [](const CommandCall& c) { lastFilter(Commands::controller(c)); }});
    r.add({.id = Cmd::lensCorrection, .needs = Need::pixelsOrSmart, .run = [](const CommandCall& c) {
               if (FilterKindPtr kind = Filters::get("lenscorrection"))
                   FilterMenu::runFilter(Commands::controller(c), kind, RunMode::sheet);
           }});
    r.add({.id = Cmd::replaceColor,
           .needs = Need::pixelsOrSmart,
           .run = [](const CommandCall& c) { replaceColor(Commands::controller(c)); }});
    r.add({.id = Cmd::matchColor,
           .needs = Need::pixels,
           .run = [](const CommandCall& c) { matchColor(Commands::controller(c)); }});
}

} // namespace vintor
