// Image > Adjustments on the pixel target with a live-preview sheet, or at
// once as a played step; Auto Tone, and Layer > New Adjustment Layer.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Panels/AdjustmentSheet.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Adjusting/FilterRunning.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPicture/Window/AdjustCommands.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QPointer>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace vintor {

namespace {

constexpr const char* adjustNothingMessage = "There is nothing here to adjust.";
constexpr const char* adjustTooLargeMessage =
    "This area is too large to adjust: it holds more than 400,000,000 pixels.";

// The session over the target's content, or none after saying why (too large,
// no memory); only the sheet says there is nothing: Auto Tone and a played
// step over nothing quietly do nothing.
std::shared_ptr<PreviewSession> adjustSession(PictureWindowController& w, const PixelTarget& target,
                                              const std::string& title, RunMode mode) {
    Document& d = w.doc();
    const RectI area = PreviewSession::areaFor(d, *target.tiles, target.onMask);
    if (area.isEmpty()) {
        if (mode == RunMode::sheet) w.toast(adjustNothingMessage, false);
        return nullptr;
    }
    // One stray pixel far off would otherwise ask for more memory than there is.
    if (FilterRunning::tooLarge(area)) {
        FilterRunning::stop<ActionError>(w, mode, adjustTooLargeMessage);
        return nullptr;
    }
    try {
        return std::make_shared<PreviewSession>(d, target.tiles, d.selection, area);
    } catch (const std::exception& error) {
        FilterRunning::stop<std::runtime_error>(w, mode, PreviewSession::failureText(title, error));
        return nullptr;
    }
}

// Puts the source back after a failure, as far as memory allows.
void adjustRestore(PreviewSession& session) {
    try {
        session.restore();
    } catch (const std::exception&) {
    }
}

// The adjustment shown for good over the session as one step, recorded when it
// comes from the sheet; a failure puts the source back and stops the run.
void adjustFinish(PictureWindowController& w, PreviewSession& session, Adjustment& adjustment,
                  const std::string& title, RunMode mode, bool record) {
    try {
        session.show(adjustment);
        if (record) AdjustMenu::recordAdjustment(adjustment, title);
        w.commit(title);
    } catch (const std::exception& error) {
        adjustRestore(session);
        FilterRunning::stop<std::runtime_error>(w, mode, PreviewSession::failureText(title, error));
    }
}

} // namespace

void AdjustMenu::runAdjustment(PictureWindowController& w, const std::shared_ptr<Adjustment>& adjustment,
                               const std::string& title, RunMode mode) {
    w.finishTool();
    Document& d = w.doc();
    const bool played = mode == RunMode::played;
    const std::optional<PixelTarget> target =
        played ? std::optional<PixelTarget>(PictureWindowModel::requireActionTarget(d)) : w.pixelTarget("adjust");
    if (!target) return;
    // Only existing pixels change, so the area is the content alone.
    const std::shared_ptr<PreviewSession> session = adjustSession(w, *target, title, mode);
    if (!session) return;
    const AdjustmentKind& spec = adjustment->spec();
    if (mode != RunMode::sheet || (spec.params.empty() && spec.editor.empty())) {
        adjustFinish(w, *session, *adjustment, title, mode, false);
        return;
    }
    if (!w.window) return;
    QPointer<PictureWindowController> self(&w);
    AdjustmentSheet::run(adjustment, session, &w, [self, session, adjustment, title](bool ok) {
        if (!self) return;
        if (ok) adjustFinish(*self, *session, *adjustment, title, RunMode::sheet, true);
        else adjustRestore(*session);
    });
}

namespace AdjustMenu {

// Image > Adjustments: a fresh adjustment of the kind in its settings sheet.
void openAdjustment(PictureWindowController& w, const std::string& kind) {
    // An id no kind answers would otherwise run the fallback kind under its name.
    if (!Adjustments::has(kind)) return;
    auto adjustment = std::make_shared<Adjustment>(kind);
    runAdjustment(w, adjustment, adjustment->spec().title, RunMode::sheet);
}

// An adjustment layer of the kind above the active layer, one step
// "New <title> Layer".
void newAdjustmentLayer(PictureWindowController& w, const std::string& kind) {
    if (!Adjustments::has(kind)) return;
    w.finishTool();
    Document& d = w.doc();
    auto adjustment = std::make_shared<Adjustment>(kind);
    const std::string title = adjustment->spec().title;
    // Beside the active layer, at its level: only the count can grow past a file's.
    if (!LayerTree::roomFor(w, "New " + title + " Layer", 1)) return;
    auto layer = std::make_shared<AdjustmentLayer>(adjustment);
    layer->name = d.uniqueName(title);
    const Document::Location at = d.active ? d.locate(*d.active) : Document::Location{};
    if (at.index >= 0) {
        // Beside the active layer, even when that is a group: never inside it.
        layer->id = d.newId();
        std::vector<LayerPtr> list = d.list(at.parent.get());
        const size_t index = std::min(size_t(at.index) + 1, list.size());
        list.insert(list.begin() + std::ptrdiff_t(index), layer);
        d.setList(at.parent.get(), std::move(list));
        d.active = layer;
    } else {
        d.add(layer);
    }
    w.commit("New " + title + " Layer");
    d.invalidateAll();
    w.layersPanel->reload();
}

// Stretches red, green and blue each between its clipped darkest and
// lightest level, one step "Auto Tone".
void autoTone(PictureWindowController& w) {
    w.finishTool();
    const std::optional<PixelTarget> target = w.pixelTarget("adjust");
    if (!target) return;
    const std::shared_ptr<PreviewSession> session = adjustSession(w, *target, "Auto Tone", RunMode::atOnce);
    if (!session) return;
    Adjustment levels("levels");
    for (int64_t channel = 1; channel <= 3; ++channel) {
        const auto range = Histogram::range(Histogram::of(*session->source, channel));
        if (!range) continue;
        levels.v[size_t(5 * channel)] = double(range->first);
        levels.v[size_t(5 * channel + 1)] = double(range->second);
    }
    levels.changed();
    try {
        session->show(levels);
        w.commit("Auto Tone");
    } catch (const std::exception& error) {
        adjustRestore(*session);
        w.toast(PreviewSession::failureText("Auto Tone", error), false);
    }
}

} // namespace AdjustMenu

namespace {

// An adjustment step: the kind by its id in the engine's table, its values,
// Curves' points and a look table loaded from a file.
namespace AdjustStep {
constexpr std::string_view kind = "kind";
constexpr std::string_view values = "v";
constexpr std::string_view curves = "curves";
constexpr std::string_view cube = "cube";

// A fresh adjustment of the kind with the recorded values, curves and look table.
std::shared_ptr<Adjustment> of(const ActionStep& step) {
    const std::string kindId = ActionSteps::text(step, kind);
    // An id no kind answers would play Brightness/Contrast under its name.
    if (!Adjustments::has(kindId)) throw ActionError(ActionSteps::unknownKind(step.title));
    auto adjustment = std::make_shared<Adjustment>(kindId);
    if (const auto given = JRead::doubles(ActionSteps::param(step, values));
        given && given->size() == adjustment->v.size())
        adjustment->v = *given;
    if (const JSON::Array* lists = JRead::array(ActionSteps::param(step, curves))) {
        std::vector<std::vector<double>> points;
        for (const JSON& curve : *lists) points.push_back(JRead::doubles(&curve).value_or(std::vector<double>()));
        adjustment->curves = std::move(points);
    }
    if (const auto text = JRead::string(ActionSteps::param(step, cube));
        text && kindId == "colorlookup" && !adjustment->v.empty()) {
        // The table takes the step's title as its name, which a saved picture must keep whole.
        if (VintorFile::nameLength(step.title) > VintorFile::maxNameLength)
            throw ActionError("The look table recorded with " + ActionSteps::quoted(step.title) +
                              " cannot be kept: a look table's name keeps at most " +
                              std::to_string(VintorFile::maxNameLength) + " characters.");
        std::shared_ptr<const Lut3D> table = Lut3D::parseCube(*text, step.title);
        if (!table)
            throw ActionError("The look table recorded with " + ActionSteps::quoted(step.title) + " cannot be read.");
        adjustment->lut = std::move(table);
        // Past the built-in looks: the table is the adjustment's own.
        adjustment->v[0] = double(Lut3D::builtIn().size());
    }
    adjustment->changed();
    return adjustment;
}

const std::shared_ptr<const StepOperation>& operation() {
    static const auto described = std::make_shared<const StepOperation>(StepOperation{
        .kind = "adjust",
        .title = "Adjustment",
        .menu = "Image/Adjustments",
        .params = {ActionSteps::setting(kind, "The adjustment kind's id."),
                   ActionSteps::setting(values, "The kind's values, in the order of its rows."),
                   ActionSteps::setting(curves, "Curves' points per channel, as x, y pairs."),
                   ActionSteps::setting(cube, "A look table loaded from a file, as .cube text.")},
        .apply =
            [](const ActionStep& step, PictureWindowModel& window) {
                AdjustMenu::runAdjustment(Commands::controller(window), of(step), step.title, RunMode::played);
            },
        // Only the kind reaches the adjustment's own dialog.
        .ask =
            [](const ActionStep& step, PictureWindowModel& window) {
                AdjustMenu::openAdjustment(Commands::controller(window), of(step)->kind);
            },
        // The panel shows an adjustment's title alone.
        .detail = nullptr});
    return described;
}
} // namespace AdjustStep

} // namespace

void AdjustMenu::recordAdjustment(const Adjustment& adjustment, const std::string& title) {
    std::map<std::string, JSON> params;
    params[std::string(AdjustStep::kind)] = JSON::string(adjustment.kind);
    params[std::string(AdjustStep::values)] = ActionSteps::reals(adjustment.v);
    if (adjustment.curves) {
        JSON::Array lists;
        for (const auto& points : *adjustment.curves) lists.push_back(ActionSteps::reals(points));
        params[std::string(AdjustStep::curves)] = JSON::array(std::move(lists));
    }
    // Only a look loaded from a file needs its table carried along; the
    // built-in ones are found again by their number.
    if (adjustment.kind == "colorlookup" && adjustment.lut && !adjustment.v.empty() &&
        std::round(adjustment.v[0]) >= double(Lut3D::builtIn().size()))
        params[std::string(AdjustStep::cube)] = JSON::string(adjustment.lut->toCube());
    AdjustStep::operation()->record(title, std::move(params));
}

void addAdjustCommands(CommandRegistry& r) {
    using namespace AdjustMenu;
    r.add({.id = Cmd::runAdjustmentMenu,
           .needs = Need::pixels,
           .run =
               [](const CommandCall& c) {
                   if (!c.item.represented.empty()) openAdjustment(Commands::controller(c), c.item.represented);
               },
           .step = AdjustStep::operation()});
    r.add({.id = Cmd::newAdjustmentLayerMenu, .run = [](const CommandCall& c) {
               if (!c.item.represented.empty()) newAdjustmentLayer(Commands::controller(c), c.item.represented);
           }});
    r.add({.id = Cmd::autoTone, .needs = Need::pixels, .run = [](const CommandCall& c) { autoTone(Commands::controller(c)); }});
}

} // namespace vintor
