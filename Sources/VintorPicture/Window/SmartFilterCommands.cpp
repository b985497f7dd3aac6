// Smart filters: a filter run on a smart object becomes one of its filters,
// previewed in the filter's sheet as the whole object drawn again and drawn
// for good under the busy sheet; the commands of the layers panel's lines.

#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Adjusting/FilterRunning.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Window/FilterCommands.hpp"
#include "VintorPicture/Window/FilterSheet.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/SmartFilterCommands.hpp"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <stdexcept>

namespace vintor {

namespace {

// The panel's row may hold an older object of the layer: finishing the tool can
// replace layer objects, so the document's own layer of that id is changed.
std::shared_ptr<SmartObjectLayer> liveSmartObject(Document& d, const LayerPtr& layer) {
    if (!layer) return nullptr;
    return as<SmartObjectLayer>(d.find(layer->id));
}

bool filterAt(const SmartObjectLayer& smart, int64_t index) {
    return index >= 0 && index < int64_t(smart.filters.size()) && smart.filters[size_t(index)] != nullptr;
}

// What one smart-filter run's steps share, touched on the main thread only.
struct SmartRun {
    FilterKindPtr kind;
    std::shared_ptr<SmartObjectLayer> layer;
    // The filter being changed; none when one is added.
    std::shared_ptr<SmartFilter> editing;
    // The layer's pixels when the run began, put back by Cancel.
    std::shared_ptr<Tiles> before;
    std::vector<double> values;
    uint32_t fore = 0xFF000000;
    uint32_t back = 0xFFFFFFFF;
    FilterSheet::Previews previews;
};

std::shared_ptr<SmartFilter> smartNewFilter(const FilterKind& kind, const std::vector<double>& values, uint32_t fore,
                                            uint32_t back) {
    auto filter = std::make_shared<SmartFilter>();
    filter->id = kind.id;
    filter->title = kind.title;
    filter->values = values;
    filter->on = true;
    filter->fore = fore;
    filter->back = back;
    return filter;
}

// The layer's filters as the run would leave them; the layer is not changed.
std::vector<std::shared_ptr<SmartFilter>> smartTrialFilters(const SmartRun& run) {
    std::vector<std::shared_ptr<SmartFilter>> filters = run.layer->filters;
    if (!run.editing) {
        filters.push_back(smartNewFilter(*run.kind, run.values, run.fore, run.back));
        return filters;
    }
    for (auto& filter : filters)
        if (filter == run.editing) {
            filter = run.editing->clone();
            filter->values = run.values;
        }
    return filters;
}

// The step a run makes: the kind's title, "Edit " before it when a filter is changed.
std::string smartStepTitle(const SmartRun& run) {
    return run.editing ? "Edit " + run.kind->title : run.kind->title;
}

// The run's own kind first, so a kind the registry does not hold still draws.
SmartObjects::FilterLookup smartLookup(const FilterKindPtr& kind) {
    return [kind](const std::string& id) { return id == kind->id ? kind : SmartObjects::kindOf(id); };
}

void smartPutBack(PictureWindowController& w, SmartRun& run) {
    if (run.layer->pixels == run.before) return;
    run.layer->pixels = run.before;
    w.doc().invalidateAll();
}

// One preview of the run's current values: the whole object drawn again on
// the thread pool, shown on the main thread unless a newer preview or the
// sheet's end came first.
void smartPreview(QPointer<PictureWindowController> self, const std::shared_ptr<SmartRun>& run,
                  QPointer<SettingsSheet> sheet) {
    if (!self) return;
    std::shared_ptr<CancelToken> token = run->previews.next();
    const int64_t generation = run->previews.generation;
    if (sheet) sheet->status->setText(QString::fromUtf8("Working\u2026"));
    auto filters = smartTrialFilters(*run);
    std::shared_ptr<const SmartObjectLayer> layer = run->layer;
    const RectI canvas = self->doc().canvas();
    SmartObjects::FilterLookup lookup = smartLookup(run->kind);
    workThreads().start([layer = std::move(layer), filters = std::move(filters), token, canvas,
                                          lookup = std::move(lookup), generation, self, run, sheet]() mutable {
        std::shared_ptr<Tiles> drawn = SmartObjects::draw(*layer, &filters, token, canvas, lookup);
        QMetaObject::invokeMethod(
            qApp,
            [drawn = std::move(drawn), token = std::move(token), generation, self, run = std::move(run), sheet]() {
                if (!self || !run->previews.newest(generation)) return;
                const auto status = [&sheet](const QString& text) {
                    if (sheet) sheet->status->setText(text);
                };
                if (!drawn) {
                    status(token->isCancelled() ? QString() : QStringLiteral("This setting cannot be shown."));
                } else {
                    status(QString());
                    if (sheet && !sheet->closed() && sheet->previewOn) {
                        run->layer->pixels = drawn;
                        self->doc().invalidateAll();
                    }
                }
                ++self->previewsShown;
            },
            Qt::QueuedConnection);
    });
}

// The drawing for good under the busy sheet, then the change as one step.
void smartFinalRun(QPointer<PictureWindowController> self, const std::shared_ptr<SmartRun>& run) {
    if (!self) return;
    std::vector<std::shared_ptr<SmartFilter>> filters = smartTrialFilters(*run);
    smartPutBack(*self, *run);
    self->busy = true;
    std::shared_ptr<const SmartObjectLayer> layer = run->layer;
    const RectI canvas = self->doc().canvas();
    SmartObjects::FilterLookup lookup = smartLookup(run->kind);
    BusySheet::Job<std::shared_ptr<Tiles>> job = [layer = std::move(layer), filters, canvas,
                                                  lookup = std::move(lookup)](CancelToken& cancel,
                                                                              const BusySheet::Progress&) {
        // The busy sheet keeps its token alive until the job has returned.
        std::shared_ptr<CancelToken> token(std::shared_ptr<CancelToken>(), &cancel);
        std::shared_ptr<Tiles> drawn = SmartObjects::draw(*layer, &filters, token, canvas, lookup);
        if (!drawn && !cancel.isCancelled())
            throw std::runtime_error("the smart object could not be drawn with its filters.");
        return drawn;
    };
    BusySheet::Done<std::shared_ptr<Tiles>> done = [self, run](std::optional<std::shared_ptr<Tiles>> result,
                                                               std::exception_ptr error) {
        if (!self) return;
        self->busy = false;
        Document& d = self->doc();
        const FilterKind& kind = *run->kind;
        // An object replaced meanwhile is no longer the one the run drew.
        if (d.find(run->layer->id) != run->layer) return;
        if (!result || !*result) {
            smartPutBack(*self, *run);
            if (error) self->toast(FilterSheet::failureText(kind.title, error), false);
            return;
        }
        SmartObjectLayer& smart = *run->layer;
        if (run->editing) run->editing->values = run->values;
        else smart.filters.push_back(smartNewFilter(kind, run->values, run->fore, run->back));
        smart.pixels = std::move(*result);
        d.invalidateAll();
        self->layersPanel->reload();
        FilterMenu::recordFilter(kind, run->values);
        self->commit(smartStepTitle(*run));
        if (kind.again == FilterAgain::remembered) self->lastFilterKind = run->kind;
        self->filterValues[kind.id] = run->values;
    };
    BusySheet::run<std::shared_ptr<Tiles>>(run->kind->title, self->window, false, std::move(job), std::move(done));
}

} // namespace

bool SmartFilterMenu::runSmartFilter(PictureWindowController& w, const FilterKindPtr& kind,
                                     const std::shared_ptr<SmartObjectLayer>& layer,
                                     const std::shared_ptr<SmartFilter>& editing, RunMode mode,
                                     const std::optional<std::vector<double>>& values) {
    const bool played = mode == RunMode::played;
    if (!kind || !layer || (!played && !w.window)) return false;
    if (!layer->canRedraw()) {
        if (!played) w.toast(cannotRedrawMessage, false);
        return false;
    }
    w.finishTool();
    Document& d = w.doc();
    // Finishing the tool may have replaced the layer object.
    const std::shared_ptr<SmartObjectLayer> smart = liveSmartObject(d, layer);
    if (!smart) return false;
    auto run = std::make_shared<SmartRun>();
    run->kind = kind;
    run->layer = smart;
    run->editing = editing;
    run->before = smart->pixels;
    run->values =
        editing ? FilterRunning::fitted(editing->values, *kind) : FilterRunning::used(values, w.filterValues, *kind);
    run->fore = w.foreColour;
    run->back = w.backColour;
    if (played) {
        smart->filters = smartTrialFilters(*run);
        SmartObjects::render(*smart, d.canvas());
        d.invalidateAll();
        w.layersPanel->reload();
        w.commit(smartStepTitle(*run));
        return true;
    }
    if (d.selection) w.toast(selectionUnusedMessage, false);
    QPointer<PictureWindowController> self(&w);
    if (kind->params.empty() || mode == RunMode::atOnce) {
        smartFinalRun(self, run);
        return true;
    }
    FilterSheet::run(
        kind, run->values, &w, [run](const std::vector<double>& values) { run->values = values; },
        [self, run](const QPointer<SettingsSheet>& sheet) { smartPreview(self, run, sheet); },
        [self, run](bool ok) {
            run->previews.end();
            if (!self) return;
            if (ok) smartFinalRun(self, run);
            else smartPutBack(*self, *run);
        });
    return true;
}

void SmartFilterMenu::editSmartFilter(PictureWindowController& w, const LayerPtr& layer, int64_t index) {
    w.finishTool();
    Document& d = w.doc();
    const std::shared_ptr<SmartObjectLayer> smart = liveSmartObject(d, layer);
    if (!smart || !filterAt(*smart, index)) return;
    const FilterKindPtr kind = SmartObjects::kindOf(smart->filters[size_t(index)]->id);
    if (!kind) return;
    if (d.quickMask) {
        w.toast("Leave Quick Mask (Q) first to change a Smart Filter.", false);
        return;
    }
    w.setEditMask(smart, false);
    if (kind->params.empty()) {
        w.toast(kind->title + " has no settings to change.", false);
        return;
    }
    runSmartFilter(w, kind, smart, smart->filters[size_t(index)], RunMode::sheet);
}

void SmartFilterMenu::toggleSmartFilter(PictureWindowController& w, const LayerPtr& layer, int64_t index) {
    w.finishTool();
    Document& d = w.doc();
    const std::shared_ptr<SmartObjectLayer> smart = liveSmartObject(d, layer);
    if (!smart || !filterAt(*smart, index)) return;
    SmartFilter& filter = *smart->filters[size_t(index)];
    filter.on = !filter.on;
    SmartObjects::render(*smart, d.canvas());
    w.commit(filter.on ? "Show Smart Filter" : "Hide Smart Filter");
    d.invalidateAll();
    w.layersPanel->reload();
}

void SmartFilterMenu::toggleSmartFilters(PictureWindowController& w, const LayerPtr& layer) {
    w.finishTool();
    Document& d = w.doc();
    const std::shared_ptr<SmartObjectLayer> smart = liveSmartObject(d, layer);
    if (!smart) return;
    const bool were = smart->filtersOn;
    smart->filtersOn = !were;
    SmartObjects::render(*smart, d.canvas());
    w.commit(were ? "Hide Smart Filters" : "Show Smart Filters");
    d.invalidateAll();
    w.layersPanel->reload();
}

void SmartFilterMenu::deleteSmartFilter(PictureWindowController& w, const LayerPtr& layer, int64_t index) {
    w.finishTool();
    Document& d = w.doc();
    const std::shared_ptr<SmartObjectLayer> smart = liveSmartObject(d, layer);
    if (!smart || index < 0 || index >= int64_t(smart->filters.size())) return;
    smart->filters.erase(smart->filters.begin() + index);
    SmartObjects::render(*smart, d.canvas());
    w.commit("Delete Smart Filter");
    d.invalidateAll();
    w.layersPanel->reload();
}

} // namespace vintor
