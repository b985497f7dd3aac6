// Edit > Fill Foreground, Fill Background, Fill…, Stroke… and Define
// Pattern, and the pattern list by index that the fills share.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorPicture/App/Commands.hpp"
#include "VintorPicture/Dialogs/FillDialog.hpp"
#include "VintorPicture/Dialogs/StrokeDialog.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QPointer>

namespace vintor {

namespace {

// A transparency lock holds on a layer's pixels only, never on a grey plane.
bool fillLocksAlpha(const PixelTarget& target) { return !target.onMask && target.layer && target.layer->lockAlpha; }

constexpr int64_t largestPattern = 2048;

} // namespace

void PictureWindowController::fillWithColour(bool background) {
    finishTool();
    const std::optional<PixelTarget> target = pixelTarget("fill");
    if (!target) return;
    Document& d = doc();
    uint32_t colour = background ? backColour : foreColour;
    if (target->onMask) colour = maskColour(colour);
    const RectI area = d.selection ? d.selection->bounds() : d.canvas();
    const RectI changed =
        Ops::fill(*target->tiles, area, colour, d.selection, 255, BlendMode::normal, fillLocksAlpha(*target));
    d.invalidate(changed);
    commit("Fill");
}

void PictureWindowController::fillDialog() {
    finishTool();
    const std::optional<PixelTarget> target = pixelTarget("fill");
    if (!target) return;
    QPointer<PictureWindowController> self(this);
    const std::optional<FillAnswer> answer = FillDialog::run(foreColour, backColour, window);
    if (!self || !answer) return;
    Document& d = doc();
    const bool lockAlpha = fillLocksAlpha(*target);
    RectI changed;
    std::shared_ptr<const Bitmap32> pattern = answer->pattern ? patternBitmap(*answer->pattern) : nullptr;
    if (pattern) {
        if (target->onMask) pattern = grayPattern(*pattern);
        // A pattern always lays down Normal; the mode is for colours.
        changed = Fills::pattern(*target->tiles, d.canvas(), *pattern, d.selection, answer->opacity,
                                 BlendMode::normal, lockAlpha);
    } else {
        const uint32_t colour = target->onMask ? maskColour(answer->colour) : answer->colour;
        const RectI area = d.selection ? d.selection->bounds() : d.canvas();
        changed = Ops::fill(*target->tiles, area, colour, d.selection, answer->opacity, answer->mode, lockAlpha);
    }
    d.invalidate(changed);
    commit("Fill");
}

void PictureWindowController::strokeSelection() {
    finishTool();
    if (!doc().selection) {
        toast("Select something first: the line goes round the selection's edge.", false);
        return;
    }
    const std::optional<PixelTarget> target = pixelTarget("stroke");
    if (!target) return;
    QPointer<PictureWindowController> self(this);
    const std::optional<StrokeAnswer> answer = StrokeDialog::run(foreColour, window);
    if (!self || !answer) return;
    Document& d = doc();
    // The dialog may outlast the selection (a script, another window's command).
    if (!d.selection) return;
    const uint32_t colour = target->onMask ? maskColour(answer->colour) : answer->colour;
    const RectI changed = Fills::stroke(*target->tiles, *d.selection, answer->width, int(answer->location), colour,
                                        answer->opacity, answer->mode, fillLocksAlpha(*target));
    d.invalidate(changed);
    commit("Stroke");
}

void PictureWindowController::definePattern() {
    finishTool();
    Document& d = doc();
    const RectI area = d.selection ? d.selection->bounds() : d.canvas();
    if (area.w > largestPattern || area.h > largestPattern) {
        toast("Patterns can be up to 2048 pixels wide and high. Select a smaller area first.", false);
        return;
    }
    const QString proposed = QString("Pattern %1").arg(PatternLibrary::all().size() + 1);
    QPointer<PictureWindowController> self(this);
    const std::optional<QString> name = TextDialog::run("Define Pattern", "Name", proposed, window);
    if (!self || !name) return;
    // The merged picture of the rectangle, whatever the selection's shape.
    const std::shared_ptr<Bitmap32> picture = doc().flatten(area);
    const std::string named = name->toStdString();
    if (!picture || !PatternLibrary::add(named, *picture)) {
        toast("The pattern “" + named + "” could not be saved.", false);
        return;
    }
    toast("Saved the pattern “" + named + "”. Use it from Edit > Fill or the Paint Bucket.", true);
}

std::shared_ptr<const Bitmap32> PictureWindowController::patternBitmap(int64_t index) const {
    const std::vector<PatternLibrary::Pattern> list = PatternLibrary::all();
    if (list.empty()) return nullptr;
    const int64_t last = int64_t(list.size()) - 1;
    return list[size_t(index < 0 ? 0 : index > last ? last : index)].pattern;
}

void addFillCommands(CommandRegistry& r) {
    r.add({.id = Cmd::fillForeground, .run = [](const CommandCall& c) { c.controller().fillWithColour(false); }});
    r.add({.id = Cmd::fillBackground, .run = [](const CommandCall& c) { c.controller().fillWithColour(true); }});
    r.add({.id = Cmd::fillDialog, .run = [](const CommandCall& c) { c.controller().fillDialog(); }});
    r.add({.id = Cmd::strokeSelection, .run = [](const CommandCall& c) { c.controller().strokeSelection(); }});
    r.add({.id = Cmd::definePattern, .run = [](const CommandCall& c) { c.controller().definePattern(); }});
}

} // namespace vintor
