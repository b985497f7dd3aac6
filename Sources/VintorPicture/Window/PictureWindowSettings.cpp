// The tool settings a window keeps between runs, and the brush keys.

#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/ToolSettings.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <cmath>

namespace vintor {

int64_t PictureWindowController::layersTabSetting() { return ToolSettings::layersTab(UserDefaults::standard()); }

void PictureWindowController::loadSettings() {
    if (SelfCheck::active()) return;
    UserDefaults& defaults = UserDefaults::standard();
    ToolSettings::loadBrushes(defaults, toolField<PaintTool>(Tools::brush).brush,
                              toolField<PaintTool>(Tools::eraser).brush);
    const ToolSettingsValues v = ToolSettings::load(defaults);
    if (v.fore) setForeColour(*v.fore);
    if (v.back) setBackColour(*v.back);
    if (v.selFeather) selectOptions.feather = *v.selFeather;
    if (v.selSmooth) selectOptions.antialias = *v.selSmooth;
    auto& wand = toolField<WandTool>(Tools::wand);
    auto& quick = toolField<QuickSelectTool>(Tools::quickSelect);
    if (v.wandTolerance) wand.tolerance = *v.wandTolerance;
    if (v.wandContiguous) wand.contiguous = *v.wandContiguous;
    if (v.wandAll) wand.allLayers = *v.wandAll;
    if (v.moveAuto) toolField<MoveTool>(Tools::move).autoSelect = *v.moveAuto;
    if (v.quickSize) quick.size = *v.quickSize;
    if (v.quickAll) quick.allLayers = *v.quickAll;
}

void PictureWindowController::saveSettings() {
    if (SelfCheck::active()) return;
    SavedToolValues v;
    v.fore = foreColour;
    v.back = backColour;
    v.selFeather = selectOptions.feather;
    v.selSmooth = selectOptions.antialias;
    const auto& wand = toolField<WandTool>(Tools::wand);
    const auto& quick = toolField<QuickSelectTool>(Tools::quickSelect);
    v.wandTolerance = wand.tolerance;
    v.wandContiguous = wand.contiguous;
    v.wandAll = wand.allLayers;
    v.moveAuto = toolField<MoveTool>(Tools::move).autoSelect;
    v.quickSize = quick.size;
    v.quickAll = quick.allLayers;
    ToolSettings::save(UserDefaults::standard(), toolField<PaintTool>(Tools::brush).brush,
                       toolField<PaintTool>(Tools::eraser).brush, v);
}

namespace {

// The eraser while the pen's eraser end is down on the brush, else the active tool.
PaintTool* effectivePaintTool(PictureWindowController& c) {
    Tool* t = c.tool;
    if (t == c.brushTool.get() && c.canvas->eraserTip()) t = c.eraserTool.get();
    return t ? t->asPaintTool() : nullptr;
}

void redrawOutline(PictureWindowController& c) {
    if (const auto at = c.canvas->mouse()) c.canvas->movePointer(*at);
}

} // namespace

void PictureWindowController::changeBrushSize(bool bigger) {
    PaintTool* paint = effectivePaintTool(*this);
    if (!paint) return;
    paint->brush.size = bigger ? ToolSettings::biggerBrush(paint->brush.size) : ToolSettings::smallerBrush(paint->brush.size);
    // The bar shows the active tool, not the eraser end of the pen.
    if (paint == tool) toolSizeChanged(paint->brush.size);
    redrawOutline(*this);
}

void PictureWindowController::changeBrushHardness(bool harder) {
    PaintTool* paint = effectivePaintTool(*this);
    if (!paint) return;
    paint->brush.hardness = harder ? ToolSettings::harder(paint->brush.hardness) : ToolSettings::softer(paint->brush.hardness);
    optionsBar->show(tool);
    redrawOutline(*this);
}

void PictureWindowController::setBrushOpacity(double value) {
    PaintTool* paint = effectivePaintTool(*this);
    if (paint && paint == mixerBrushTool.get()) {
        mixerBrushTool->wet = std::round(value * 100);
        optionsBar->show(paint);
        return;
    }
    if (!paint) return;
    paint->brush.opacity = value;
    optionsBar->show(tool);
    redrawOutline(*this);
}

// Shown in the bar's size field in place, without a rebuild.
void PictureWindowController::toolSizeChanged(double size) {
    if (optionsBar->sizeField) optionsBar->sizeField->show(size);
}

} // namespace vintor
