/*
 * Turns a press into a selection by colour or a colour pick, both carried out through the host.
 * The host is held weakly and locked anew for each event, so an event that comes after it is gone
 * does nothing. The wand builds a shape from one plane or from the flattened picture and hands it
 * to joinSelection, while the eyedropper only passes points on. The options bar's items hold the
 * wand itself and write straight into its fields, which the next press reads.
 */
#include "VintorPicture/Shared/Tools/WandTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Selection.hpp"

#include <algorithm>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration wandToolRows{
    {Tools::wand, "Magic Wand", "wand.and.rays", "W",
     "Click a colour to select everything like it.  Shift: add  \u00b7  Alt: subtract", ToolSlots::select, 2, makeTool<WandTool>},
    {Tools::eyedropper, "Eyedropper", "eyedropper", "I",
     "Click to take the colour under the pointer.  Alt-click: as the background colour", ToolSlots::eyedropper, 0, makeTool<EyedropperTool>},
};

} // namespace

WandTool::WandTool() : WandTool(toolRow(Tools::wand)) {}
WandTool::WandTool(const ToolEntry& row) : Tool(row) {}

void WandTool::down(const PointerInfo& info) {
    auto h = host.lock();
    if (!h) return;
    Document& d = h->document();
    // Floor, not truncation: a press at -0.4 becomes -1 and is turned away, where truncation would
    // give 0 and select from the edge pixel.
    const int64_t x = floorInt(info.doc.x), y = floorInt(info.doc.y);
    if (x < 0 || y < 0 || x >= d.width() || y >= d.height()) return;
    const SelectOptions fallback;
    // The host may have no shared options, and then the defaults apply. The reference may bind to
    // fallback, so fallback has to live as long as options does.
    const SelectOptions* shared = h->sharedSelectOptions();
    const SelectOptions& options = shared ? *shared : fallback;
    const int64_t tol = std::clamp<int64_t>(tolerance, 0, 255);

    // The edited plane as it is, transparent pixels and all; a group or an
    // adjustment layer has none, and then the picture is what the wand sees.
    SelectionPtr shape;
    // With allLayers the plane is null on purpose, which leads to the flattened picture just as a
    // missing target does. If flattening gives nothing either, shape stays null until the empty
    // selection below takes its place.
    if (const std::shared_ptr<Tiles> plane = allLayers ? nullptr : d.target())
        shape = Select::magicWand(*plane, d.width(), d.height(), x, y, tol, contiguous, options.antialias);
    else if (const std::shared_ptr<Bitmap32> composite = d.flatten())
        shape = Select::magicWand(*composite, x, y, tol, contiguous, options.antialias);
    // Nothing found still subtracts or intersects.
    if (!shape) shape = std::make_shared<Selection>(d.width(), d.height());
    joinSelection(*h, options, std::move(shape), options.modeFor(info), name);
}

EyedropperTool::EyedropperTool() : EyedropperTool(toolRow(Tools::eyedropper)) {}
EyedropperTool::EyedropperTool(const ToolEntry& row) : Tool(row) {}

void EyedropperTool::down(const PointerInfo& info) {
    if (auto h = host.lock()) h->pickColour(info.doc, info.option);
}

// Moves also arrive with no button down, and without this test mere hovering would change the
// colour.
void EyedropperTool::move(const PointerInfo& info, bool pressed) {
    if (!pressed) return;
    if (auto h = host.lock()) h->pickColour(info.doc, info.option);
}

// The options bar's items

namespace ToolOptions {

namespace {

// Each closure keeps its own shared pointer, so the tool lives at least as long as the items. The
// slider works in doubles, hence wholeValue on the way back to the integer field.
void addWandItems(std::vector<OptionItem>& list, const std::shared_ptr<WandTool>& wand) {
    list.push_back(item("wand.tolerance", "Tolerance",
                        OptionItem::Slider{0, 255, false, roundedNumber,
                                           [wand] { return static_cast<double>(wand->tolerance); },
                                           [wand](double v) { wand->tolerance = wholeValue(v); }},
                        100));
    list.push_back(boolCheck("wand.contiguous", "Contiguous", [wand]() -> bool& { return wand->contiguous; }));
    list.push_back(boolCheck("wand.all", "Sample all layers", [wand]() -> bool& { return wand->allLayers; }));
}

} // namespace

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> WandTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addSelectItems(list, false, true, host);
    ToolOptions::addWandItems(list, ToolOptions::held(*this));
    return list;
}

std::optional<std::vector<OptionItem>> EyedropperTool::options(const std::weak_ptr<ToolHost>&) {
    // The eyedropper has no settings of its own, so it gives hinted an empty list.
    return ToolOptions::hinted({}, *this);
}

} // namespace vintor
