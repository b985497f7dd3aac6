// The tool settings a window keeps between runs, and the brush keys.

#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/PictureWindowSettings.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/ToolSettings.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <cmath>

namespace vintor {

int64_t WindowSettings::layersTab() { return ToolSettings::layersTab(UserDefaults::standard()); }

// Copies the stored values into the controller. Each value in v is optional, and one that is
// absent leaves the controller's present setting alone. The brush and eraser hand over their own
// brushes to be filled in, so those two do not pass through v.
void WindowSettings::load(PictureWindowController& c) {
    UserDefaults& defaults = UserDefaults::standard();
    ToolSettings::loadBrushes(defaults, c.toolField<PaintTool>(Tools::brush).brush,
                              c.toolField<PaintTool>(Tools::eraser).brush);
    const ToolSettingsValues v = ToolSettings::load(defaults);
    if (v.fore) c.setForeColour(*v.fore);
    if (v.back) c.setBackColour(*v.back);
    if (v.selFeather) c.selectOptions.feather = *v.selFeather;
    if (v.selSmooth) c.selectOptions.antialias = *v.selSmooth;
    auto& wand = c.toolField<WandTool>(Tools::wand);
    auto& quick = c.toolField<QuickSelectTool>(Tools::quickSelect);
    if (v.wandTolerance) wand.tolerance = *v.wandTolerance;
    if (v.wandContiguous) wand.contiguous = *v.wandContiguous;
    if (v.wandAll) wand.allLayers = *v.wandAll;
    if (v.moveAuto) c.toolField<MoveTool>(Tools::move).autoSelect = *v.moveAuto;
    if (v.quickSize) quick.size = *v.quickSize;
    if (v.quickAll) quick.allLayers = *v.quickAll;
}

// Gathers the same settings that load puts back, so a setting added to one needs its counterpart
// in the other.
void WindowSettings::save(PictureWindowController& c) {
    // Each window of a self-check run opens on the program's own settings,
    // whatever the checks before it left; a user's opens on their last.
    if (SelfCheck::active()) return;
    SavedToolValues v;
    v.fore = c.foreColour;
    v.back = c.backColour;
    v.selFeather = c.selectOptions.feather;
    v.selSmooth = c.selectOptions.antialias;
    const auto& wand = c.toolField<WandTool>(Tools::wand);
    const auto& quick = c.toolField<QuickSelectTool>(Tools::quickSelect);
    v.wandTolerance = wand.tolerance;
    v.wandContiguous = wand.contiguous;
    v.wandAll = wand.allLayers;
    v.moveAuto = c.toolField<MoveTool>(Tools::move).autoSelect;
    v.quickSize = quick.size;
    v.quickAll = quick.allLayers;
    ToolSettings::save(UserDefaults::standard(), c.toolField<PaintTool>(Tools::brush).brush,
                       c.toolField<PaintTool>(Tools::eraser).brush, v);
}

namespace {

// The eraser while the pen's eraser end is down on the brush, else the active tool.
PaintTool* effectivePaintTool(PictureWindowController& c) {
    Tool* t = c.tool;
    // Only the brush gives way to the eraser; with another tool active, the pen's eraser end
    // changes nothing here.
    if (t == c.brushTool.get() && c.canvas->eraserTip()) t = c.eraserTool.get();
    // Null when no tool is active or the tool does not paint; the brush keys then do nothing.
    return t ? t->asPaintTool() : nullptr;
}

// Hands the canvas its own pointer position again, as if the pointer had moved, so the outline
// follows the changed brush at once. Without a known position there is nothing to redraw.
void redrawOutline(PictureWindowController& c) {
    if (const auto at = c.canvas->mouse()) c.canvas->movePointer(*at);
}

// Shown in the bar's size field in place, without a rebuild.
void toolSizeChanged(PictureWindowController& c, double size) {
    // The bar may have no size field at the moment.
    if (c.optionsBar->sizeField) c.optionsBar->sizeField->show(size);
}

} // namespace

void WindowSettings::changeBrushSize(PictureWindowController& c, bool bigger) {
    PaintTool* paint = effectivePaintTool(c);
    if (!paint) return;
    // The next size is worked out from the present one, so repeated presses step onwards from
    // wherever the brush stands.
    paint->brush.size = bigger ? ToolSettings::biggerBrush(paint->brush.size) : ToolSettings::smallerBrush(paint->brush.size);
    // The bar shows the active tool, not the eraser end of the pen.
    if (paint == c.tool) toolSizeChanged(c, paint->brush.size);
    redrawOutline(c);
}

void WindowSettings::changeBrushHardness(PictureWindowController& c, bool harder) {
    PaintTool* paint = effectivePaintTool(c);
    if (!paint) return;
    paint->brush.hardness = harder ? ToolSettings::harder(paint->brush.hardness) : ToolSettings::softer(paint->brush.hardness);
    // Unlike a size change, this shows the whole bar again, and for the active tool even when the
    // eraser's brush was the one changed.
    c.optionsBar->show(c.tool);
    redrawOutline(c);
}

void WindowSettings::setBrushOpacity(PictureWindowController& c, double value) {
    PaintTool* paint = effectivePaintTool(c);
    // The null test comes first: a null paint would equal a mixer brush pointer that is null too,
    // and the branch goes on to use that pointer.
    if (paint && paint == c.mixerBrushTool.get()) {
        // Wetness is kept as a whole percentage while value is a fraction: 0.337 becomes 33.7 and
        // is stored as 34. The brush's own opacity stays as it was.
        c.mixerBrushTool->wet = std::round(value * 100);
        c.optionsBar->show(paint);
        return;
    }
    if (!paint) return;
    // Opacity is stored as the fraction itself, not as a percentage.
    paint->brush.opacity = value;
    c.optionsBar->show(c.tool);
    redrawOutline(c);
}

} // namespace vintor
