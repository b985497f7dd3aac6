#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/FrameTool.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/GradientPresets.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/PathTools.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Tools/PerspectiveCrop.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"

#include "VintorEngine/Model/Layers.hpp"

#include <algorithm>
#include <array>

#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <tuple>

namespace vintor {

namespace {

// The words each kind shows on the bar; most show their title.
struct ShownWords {
    const OptionItem& item;
    bool withKey;
    std::string operator()(const OptionItem::Choice&) const { return "(choice)"; }
    std::string operator()(const OptionItem::SymbolChoice&) const { return "(choice)"; }
    std::string operator()(const OptionItem::BlendModeKind&) const { return "(popup)"; }
    std::string operator()(const OptionItem::Popup&) const { return "(popup)"; }
    std::string operator()(const OptionItem::BrushPresets&) const { return "(popup)"; }
    std::string operator()(const OptionItem::Font&) const { return "(popup)"; }
    std::string operator()(const OptionItem::Colour&) const { return "(colour)"; }
    std::string operator()(const OptionItem::Whole& w) const {
        const int64_t v = w.get ? w.get() : 0;
        return v >= 1 ? std::to_string(v) : std::string();
    }
    // An icon shows its title as its tip, with the key in effect.
    std::string operator()(const OptionItem::Icon&) const {
        return withKey && item.tipKey ? Shortcuts::tip(item.title, *item.tipKey, "  ") : item.title;
    }
    template <class Other>
    std::string operator()(const Other&) const {
        return item.title;
    }
};

} // namespace

std::string OptionItem::shown(bool withKey) const { return std::visit(ShownWords{*this, withKey}, kind); }

namespace ToolOptions {

namespace {

// A whole number for a value text; values outside the integers (never made by
// a slider) show as the nearest end, and NaN as 0.
int64_t clampedWhole(double v) {
    if (std::isnan(v)) return 0;
    constexpr double top = 9.2e18;
    if (v >= top) return static_cast<int64_t>(top);
    if (v <= -top) return -static_cast<int64_t>(top);
    return static_cast<int64_t>(v);
}

std::string rounded(double v) { return std::to_string(clampedWhole(std::round(v))); }

OptionItem item(std::string id, std::string title, OptionItem::Kind kind, double width = 90, std::string tip = {}) {
    OptionItem made{std::move(id), std::move(title), std::move(kind), std::move(tip), std::nullopt, width};
    return made;
}

OptionItem fractionSlider(std::string id, std::string title, double min, double width, std::function<double&()> field) {
    return item(std::move(id), std::move(title),
                OptionItem::Slider{min, 1, false, percent, [field] { return field(); }, [field](double v) { field() = v; }},
                width);
}

OptionItem boolCheck(std::string id, std::string title, std::function<bool&()> field) {
    return item(std::move(id), std::move(title),
                OptionItem::Check{[field] { return field(); }, [field](bool v) { field() = v; }});
}

// The size slider of every brush-like tool; the brush outline follows the new size.
OptionItem sizeItem(const std::shared_ptr<PaintTool>& tool, const std::weak_ptr<ToolHost>& host) {
    return item("brush.size", "Size",
                OptionItem::Slider{1, 2000, true, truncatedPixels, [tool] { return tool->brush.size; },
                                   [tool, host](double v) {
                                       tool->brush.size = v;
                                       if (auto h = host.lock()) h->refreshPointer();
                                   }},
                110);
}

OptionItem presetsItem(const std::shared_ptr<PaintTool>& tool) {
    return item("brush.preset", "Brush presets", OptionItem::BrushPresets{tool});
}

// A family's switch between its sibling tools (dodge, burn, sponge), by the
// window's fields in mode order; the sibling takes a copy of this tool's brush.
OptionItem siblingSwitch(std::string id, const std::array<const char*, 3>& labels,
                         const std::array<const char*, 3>& fields, const std::shared_ptr<PaintTool>& tool,
                         int64_t mode, const std::weak_ptr<ToolHost>& host) {
    std::string title = std::string(labels[0]) + ", " + labels[1] + ", " + labels[2];
    return item(std::move(id), std::move(title),
                OptionItem::Choice{{labels.begin(), labels.end()}, [mode] { return mode; },
                                   [tool, fields, host](int64_t i) {
                                       auto h = host.lock();
                                       if (!h || i < 0 || i >= int64_t(fields.size())) return;
                                       ToolPtr sibling = h->toolByField(fields[size_t(i)]);
                                       if (!sibling || sibling.get() == h->currentTool()) return;
                                       if (PaintTool* paint = sibling->asPaintTool())
                                           paint->brush = *tool->brush.clone();
                                       h->selectTool(sibling.get());
                                   }});
}

OptionItem commandItem(OptionItem made, CommandId command) {
    made.command = std::string(command.action);
    return made;
}

// The tip names the command's key in effect.
OptionItem keyedTip(OptionItem made, CommandId command) {
    made.tipKey = command;
    return made;
}

// Runs a window command; nothing once the window is gone.
std::function<void()> runner(const std::weak_ptr<ToolHost>& host, CommandId command, int64_t tag = 0) {
    return [host, command, tag] {
        if (auto h = host.lock()) h->runCommand(std::string(command.action), tag);
    };
}

void addPaintItems(std::vector<OptionItem>& list, const std::shared_ptr<PaintTool>& tool,
                   const std::weak_ptr<ToolHost>& host) {
    list.push_back(presetsItem(tool));
    OptionItem settings =
        item("brush.settings", "Brush Settings: tip, dynamics, scattering, texture, dual brush, colour",
             OptionItem::Icon{"slider.horizontal.below.square.filled.and.square", runner(host, Cmd::brushSettings)});
    settings.command = std::string(Cmd::brushSettings.action);
    settings.tipKey = Cmd::brushSettings;
    list.push_back(std::move(settings));
    for (OptionItem& extra : tool->extraItems(host)) list.push_back(std::move(extra));
    list.push_back(sizeItem(tool, host));
    list.push_back(fractionSlider("brush.hardness", "Hardness", 0, 80, [tool]() -> double& { return tool->brush.hardness; }));
    list.push_back(
        fractionSlider("brush.opacity", tool->opacityName(), 0.01, 80, [tool]() -> double& { return tool->brush.opacity; }));
    if (tool->showsFlow())
        list.push_back(fractionSlider("brush.flow", "Flow", 0.01, 80, [tool]() -> double& { return tool->brush.flow; }));
    if (tool->showsSmoothing())
        list.push_back(
            fractionSlider("brush.smoothing", "Smoothing", 0, 70, [tool]() -> double& { return tool->brush.smoothing; }));
    list.push_back(boolCheck("brush.pressureSize", "Pressure: size", [tool]() -> bool& { return tool->brush.pressureSize; }));
    list.push_back(boolCheck("brush.pressureOpacity", "opacity", [tool]() -> bool& { return tool->brush.pressureOpacity; }));
    if (tool->showsMode())
        list.push_back(item("brush.mode", "Mode",
                            OptionItem::BlendModeKind{[tool] { return tool->brush.mode; },
                                                      [tool](BlendMode m) { tool->brush.mode = m; }},
                            90, "How the paint mixes with what is there"));
}

void addMixerItems(std::vector<OptionItem>& list, const std::shared_ptr<MixerBrushTool>& tool,
                   const std::weak_ptr<ToolHost>& host) {
    list.push_back(presetsItem(tool));
    list.push_back(sizeItem(tool, host));
    std::vector<std::string> labels;
    for (const MixerBrushTool::Preset& p : MixerBrushTool::presets()) labels.emplace_back(p.name);
    labels.emplace_back("Custom");
    list.push_back(item("mixer.preset", "Mix",
                        OptionItem::Popup{labels,
                                          [tool] {
                                              // "Custom", the last entry, when no preset matches.
                                              return tool->presetNow().value_or(
                                                  static_cast<int64_t>(MixerBrushTool::presets().size()));
                                          },
                                          // Custom and places outside the presets do nothing.
                                          [tool](int64_t place) { tool->usePreset(place); }},
                        90, "Useful mixes of Wet, Load and Mix"));
    struct Row {
        const char* title;
        const char* tip;
        double MixerBrushTool::*field;
    };
    static const Row rows[] = {
        {"Wet", "How much paint the brush picks up from the canvas", &MixerBrushTool::wet},
        {"Load", "How fast fresh paint comes back onto the brush", &MixerBrushTool::load},
        {"Mix", "How much of the canvas's paint goes into the paint on the brush", &MixerBrushTool::mix},
    };
    for (const Row& row : rows) {
        std::string id = std::string("mixer.") + row.title;
        for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto field = row.field;
        list.push_back(item(std::move(id), row.title,
                            OptionItem::Slider{0, 100, false, roundedPercent, [tool, field] { return (*tool).*field; },
                                               [tool, field](double v) {
                                                   (*tool).*field = static_cast<double>(wholeValue(v));
                                               }},
                            56, row.tip));
    }
    list.push_back(item("mixer.clean", "Clean",
                        OptionItem::Check{[tool] { return tool->clean; },
                                          [tool](bool v) {
                                              tool->clean = v;
                                              // A clean brush carries nothing into the next stroke.
                                              if (v) tool->left.reset();
                                          }},
                        90,
                        "Clean the brush after each stroke (off: the next stroke starts with the colour the last "
                        "ended with)"));
}

void addGradientItems(std::vector<OptionItem>& list, const std::shared_ptr<GradientTool>& tool,
                      const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("gradient.edit", "Edit the gradient", OptionItem::Button{[tool, host] {
                            if (auto h = host.lock()) h->editGradient(*tool);
                        }}));
    list.push_back(gradientPresetItem(tool, host, GradientPresets::user()));
    std::vector<std::string> kinds;
    for (GradientKind k : gradientKindAllCases) kinds.emplace_back(rawValue(k));
    list.push_back(item("gradient.kind", "Kind",
                        OptionItem::Choice{kinds,
                                           [tool] {
                                               const auto& all = gradientKindAllCases;
                                               auto it = std::find(all.begin(), all.end(), tool->kind);
                                               return it == all.end() ? int64_t(0) : int64_t(it - all.begin());
                                           },
                                           [tool](int64_t i) {
                                               if (i >= 0 && i < int64_t(gradientKindAllCases.size()))
                                                   tool->kind = gradientKindAllCases[size_t(i)];
                                           }}));
    list.push_back(fractionSlider("gradient.opacity", "Opacity", 0.01, 80, [tool]() -> double& { return tool->opacity; }));
    list.push_back(boolCheck("gradient.reverse", "Reverse", [tool]() -> bool& { return tool->reverse; }));
}

// A tolerance slider over an integer setting 0...255.
OptionItem toleranceSlider(std::string id, double width, std::function<int64_t&()> field) {
    return item(std::move(id), "Tolerance",
                OptionItem::Slider{0, 255, false, roundedNumber, [field] { return static_cast<double>(field()); },
                                   [field](double v) { field() = wholeValue(v); }},
                width);
}

void addBucketItems(std::vector<OptionItem>& list, const std::shared_ptr<BucketTool>& tool,
                    const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("bucket.fill", "Colour, Pattern",
                        OptionItem::Choice{{"Colour", "Pattern"}, [tool] { return tool->usePattern ? int64_t(1) : int64_t(0); },
                                           [tool, host](int64_t i) {
                                               if (i != 0 && i != 1) return;
                                               tool->usePattern = i == 1;
                                               if (auto h = host.lock()) h->rebuildOptions();
                                           }}));
    if (tool->usePattern) {
        const std::vector<std::string> names = BucketTool::patternNames();
        const int64_t count = static_cast<int64_t>(names.size());
        list.push_back(item("bucket.pattern", "Pattern",
                            OptionItem::Popup{names, [tool] { return tool->pattern; },
                                              [tool, count](int64_t i) {
                                                  if (i >= 0 && i < count) tool->pattern = i;
                                              }}));
    }
    list.push_back(toleranceSlider("bucket.tolerance", 90, [tool]() -> int64_t& { return tool->tolerance; }));
    list.push_back(fractionSlider("bucket.opacity", "Opacity", 0.01, 80, [tool]() -> double& { return tool->opacity; }));
    list.push_back(boolCheck("bucket.contiguous", "Contiguous", [tool]() -> bool& { return tool->contiguous; }));
    list.push_back(boolCheck("bucket.all", "Sample all layers", [tool]() -> bool& { return tool->allLayers; }));
}

void addMagicEraserItems(std::vector<OptionItem>& list, const std::shared_ptr<MagicEraserTool>& tool) {
    list.push_back(toleranceSlider("magiceraser.tolerance", 100, [tool]() -> int64_t& { return tool->tolerance; }));
    list.push_back(boolCheck("magiceraser.contiguous", "Contiguous", [tool]() -> bool& { return tool->contiguous; }));
}

void addRedEyeItems(std::vector<OptionItem>& list, const std::shared_ptr<RedEyeTool>& tool,
                    const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("redeye.size", "Pupil size",
                        OptionItem::Slider{4, 400, false, roundedPixels, [tool] { return tool->size; },
                                           [tool, host](double v) {
                                               tool->size = v;
                                               if (auto h = host.lock()) h->refreshPointer();
                                           }},
                        110));
    list.push_back(item("redeye.darken", "Darken",
                        OptionItem::Slider{0, 100, false, roundedPercent, [tool] { return tool->darken; },
                                           [tool](double v) { tool->darken = v; }},
                        90));
}

void addContentMoveItems(std::vector<OptionItem>& list, const std::shared_ptr<ContentMoveTool>& tool) {
    list.push_back(item("camove.modeLabel", "Mode", OptionItem::Label{}));
    list.push_back(item("camove.mode", "Mode",
                        OptionItem::Popup{{"Move", "Extend"}, [tool] { return tool->mode; },
                                          [tool](int64_t i) {
                                              if (i == 0 || i == 1) tool->mode = i;
                                          }}));
    list.push_back(item("camove.hint", "Draw round what to move (or select it), then drag it to its new place.",
                        OptionItem::Label{}));
}

// The readout is the line's as the list is made; the ruler rebuilds the bar as it changes.
void addRulerItems(std::vector<OptionItem>& list, const std::shared_ptr<RulerTool>& tool) {
    const auto rows = tool->readout();
    for (size_t i = 0; i < rows.size(); ++i) {
        list.push_back(item("ruler.label" + std::to_string(i), rows[i].label, OptionItem::Label{}));
        list.push_back(item("ruler.value" + std::to_string(i), rows[i].value, OptionItem::Label{}));
    }
    if (rows.empty()) list.push_back(item("ruler.none", "Drag on the picture to measure.", OptionItem::Label{}));
    std::weak_ptr<RulerTool> weak = tool;
    list.push_back(item("ruler.straighten", "Straighten Layer", OptionItem::Button{[weak] {
                            if (auto t = weak.lock()) t->straightenLayer();
                        }},
                        90, "Turn the active layer so the line is level (or upright)"));
    list.push_back(item("ruler.clear", "Clear", OptionItem::Button{[weak] {
                            if (auto t = weak.lock()) t->clear();
                        }},
                        90, "Take the measuring line away"));
}

// The hint that fits the tool now: Free Transform's follows its mode.
OptionItem hintItem(const Tool& tool) { return item(tool.id + ".hint", tool.currentHint(), OptionItem::Label{}); }

void addQuickSelectItems(std::vector<OptionItem>& list, const std::shared_ptr<QuickSelectTool>& tool,
                         const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("quick.mode", "New, Add, Subtract",
                        OptionItem::Choice{{"New", "Add", "Subtract"}, [tool] { return tool->mode; },
                                           [tool](int64_t i) { tool->mode = i; }}));
    list.push_back(item("quick.size", "Size",
                        OptionItem::Slider{2, 1000, true, roundedPixels, [tool] { return tool->size; },
                                           [tool, host](double v) {
                                               tool->size = static_cast<double>(wholeValue(v));
                                               if (auto h = host.lock()) h->redrawCanvas();
                                           }},
                        110));
    list.push_back(boolCheck("quick.all", "Sample all layers", [tool]() -> bool& { return tool->allLayers; }));
    list.push_back(commandItem(item("quick.subject", "Select Subject", OptionItem::Button{runner(host, Cmd::selectSubject)},
                                    90, "Select the main subject of the picture"),
                               Cmd::selectSubject));
    list.push_back(commandItem(item("quick.refine", "Refine Edge\u2026", OptionItem::Button{runner(host, Cmd::refineEdge)},
                                    90, "Make the selection follow hair, fur and soft edges"),
                               Cmd::refineEdge));
}

// The window's shared selection options, looked up through the host each
// time so that no item outlives them; null without a window.
std::function<SelectOptions*()> sharedOptions(const std::weak_ptr<ToolHost>& host) {
    return [host]() -> SelectOptions* {
        auto h = host.lock();
        return h ? h->sharedSelectOptions() : nullptr;
    };
}

OptionItem selectModeItem(std::string id, std::string tip, const std::function<SelectOptions*()>& options) {
    return item(std::move(id), "New, Add, Subtract, Intersect",
                OptionItem::Choice{{"New", "Add", "Subtract", "Intersect"},
                                   [options] {
                                       const SelectOptions* o = options();
                                       return o ? o->mode : int64_t(0);
                                   },
                                   [options](int64_t i) {
                                       // Kept as a place in the modes' order; out of range is New.
                                       if (SelectOptions* o = options()) o->mode = selectModeIndex(selectMode(i));
                                   }},
                90, std::move(tip));
}

// The marquees', lassos' and magic wand's one list: mode, feather and smooth
// edges edit the window's shared selection options, so every selection bar
// agrees; the wand has no feather and adds its own three.
void addSelectItems(std::vector<OptionItem>& list, bool feather, bool smooth, const std::weak_ptr<ToolHost>& host) {
    const auto options = sharedOptions(host);
    list.push_back(selectModeItem(
        "select.mode",
        "How a new selection joins the one there is (hold Shift to add, Alt to subtract, both to intersect)", options));
    if (feather)
        list.push_back(item("select.feather", "Feather",
                            OptionItem::Slider{0, 250, false, roundedPixels,
                                               [options] {
                                                   const SelectOptions* o = options();
                                                   return o ? o->feather : 0.0;
                                               },
                                               [options](double v) {
                                                   if (SelectOptions* o = options())
                                                       o->feather = static_cast<double>(wholeValue(v));
                                               }}));
    if (!smooth) return;
    list.push_back(item("select.smooth", "Smooth edges",
                        OptionItem::Check{[options] {
                                              const SelectOptions* o = options();
                                              return o ? o->antialias : false;
                                          },
                                          [options](bool v) {
                                              if (SelectOptions* o = options()) o->antialias = v;
                                          }}));
}

void addWandItems(std::vector<OptionItem>& list, const std::shared_ptr<WandTool>& wand) {
    list.push_back(item("wand.tolerance", "Tolerance",
                        OptionItem::Slider{0, 255, false, roundedNumber,
                                           [wand] { return static_cast<double>(wand->tolerance); },
                                           [wand](double v) { wand->tolerance = wholeValue(v); }},
                        100));
    list.push_back(boolCheck("wand.contiguous", "Contiguous", [wand]() -> bool& { return wand->contiguous; }));
    list.push_back(boolCheck("wand.all", "Sample all layers", [wand]() -> bool& { return wand->allLayers; }));
}

void addMoveItems(std::vector<OptionItem>& list, const std::shared_ptr<MoveTool>& tool,
                  const std::weak_ptr<ToolHost>& host) {
    list.push_back(boolCheck("move.auto", "Click picks the layer", [tool]() -> bool& { return tool->autoSelect; }));
    static const std::pair<const char*, const char*> aligns[] = {
        {"align.horizontal.left", "Align left edges"},   {"align.horizontal.center", "Align centres across"},
        {"align.horizontal.right", "Align right edges"}, {"align.vertical.top", "Align top edges"},
        {"align.vertical.center", "Align middles"},      {"align.vertical.bottom", "Align bottom edges"},
    };
    for (int64_t i = 0; i < 6; ++i) {
        const auto& [symbol, title] = aligns[i];
        list.push_back(commandItem(item("move.align" + std::to_string(i),
                                        std::string(title) + " with the selection (or the canvas)",
                                        OptionItem::Icon{symbol, runner(host, Cmd::alignMenu, i)}),
                                   Cmd::alignMenu));
    }
    static const std::pair<const char*, const char*> spreads[] = {
        {"distribute.horizontal.center", "Spread the picked layers evenly across"},
        {"distribute.vertical.center", "Spread the picked layers evenly down"},
    };
    for (int64_t i = 0; i < 2; ++i) {
        const auto& [symbol, title] = spreads[i];
        list.push_back(commandItem(item("move.distribute" + std::to_string(i),
                                        std::string(title) + " (pick three or more with Ctrl-click in the Layers panel)",
                                        OptionItem::Icon{symbol, runner(host, Cmd::distributeMenu, i)}),
                                   Cmd::distributeMenu));
    }
    list.push_back(keyedTip(commandItem(item("move.transform", "Transform\u2026",
                                             OptionItem::Button{runner(host, Cmd::freeTransform)}, 90,
                                             "Scale, turn and flip the layer"),
                                        Cmd::freeTransform),
                             Cmd::freeTransform));
}

void addRotateViewItems(std::vector<OptionItem>& list, const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("rotateview.angle", "Rotation angle",
                        OptionItem::Slider{-180, 180, false, degrees,
                                           [host] {
                                               auto h = host.lock();
                                               const ViewState* view = h ? h->canvasView() : nullptr;
                                               return view ? view->angle : 0.0;
                                           },
                                           [host](double v) {
                                               if (auto h = host.lock()) h->rotateCanvas(static_cast<double>(wholeValue(v)));
                                           }},
                        140));
    list.push_back(item("rotateview.reset", "Reset View", OptionItem::Button{[host] {
                            if (auto h = host.lock()) h->rotateCanvas(0);
                        }},
                        90, "Upright again (Esc)"));
}

// A zoom without an anchor keeps the middle of the view in place.
void zoomAtCentre(ToolHost& h, double zoom) {
    const ViewState* view = h.canvasView();
    if (!view) return;
    const ViewPoint c = view->centre();
    h.setCanvasZoom(zoom, ToolPoint{c.x, c.y});
}

void addZoomItems(std::vector<OptionItem>& list, const Tool& tool, bool zoomIn, const std::weak_ptr<ToolHost>& host) {
    if (zoomIn)
        list.push_back(keyedTip(item("zoom.in", "Zoom in", OptionItem::Icon{"plus.magnifyingglass", [host] {
                                         if (auto h = host.lock())
                                             if (const ViewState* view = h->canvasView())
                                                 zoomAtCentre(*h, ViewMaths::stopAbove(view->zoom));
                                     }}),
                                Cmd::zoomIn));
    list.push_back(keyedTip(
        item(tool.id + ".fit", "Fit Screen", OptionItem::Button{runner(host, Cmd::zoomToFit)}, 90, "Fit on Screen"),
        Cmd::zoomToFit));
    list.push_back(keyedTip(item(tool.id + ".actual", "100%", OptionItem::Button{[host] {
                                     if (auto h = host.lock()) zoomAtCentre(*h, 1);
                                 }},
                                 90, "100%"),
                            Cmd::zoomActual));
}

void addObjectSelectItems(std::vector<OptionItem>& list, const std::weak_ptr<ToolHost>& host) {
    list.push_back(selectModeItem("object.mode", {}, sharedOptions(host)));
}

// Type, shape and pen

void addTypeItems(std::vector<OptionItem>& list, const std::shared_ptr<TypeTool>& tool,
                  const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("type.font", "Font",
                        OptionItem::Font{[tool] { return tool->current().font; },
                                         [tool](const std::string& font) {
                                             tool->change("Font", [&font](TextSpec& t) { t.font = font; });
                                         }}));
    list.push_back(item("type.size", "Size",
                        OptionItem::Slider{4, 1000, true, truncatedPixels, [tool] { return tool->current().size; },
                                           [tool](double v) {
                                               tool->change("Text Size", [v](TextSpec& t) { t.size = v; });
                                           }}));
    struct Style {
        const char* id;
        const char* title;
        bool TextSpec::*field;
    };
    static const Style styles[] = {
        {"type.bold", "Bold", &TextSpec::bold},
        {"type.italic", "Italic", &TextSpec::italic},
        {"type.underline", "Underline", &TextSpec::underline},
    };
    for (const Style& s : styles) {
        const auto field = s.field;
        const std::string step = s.title;
        list.push_back(item(s.id, s.title,
                            OptionItem::Check{[tool, field] { return tool->current().*field; },
                                              [tool, field, step](bool v) {
                                                  tool->change(step, [field, v](TextSpec& t) { t.*field = v; });
                                              }}));
    }
    list.push_back(item("type.align", "Left, Centre, Right",
                        OptionItem::Choice{{"Left", "Centre", "Right"},
                                           [tool] {
                                               // The justified alignments have no segment.
                                               const int64_t a = tool->current().align;
                                               return a >= 0 && a <= 2 ? a : int64_t(-1);
                                           },
                                           [tool](int64_t i) {
                                               if (i < 0 || i > 2) return;
                                               tool->change("Align Text", [i](TextSpec& t) { t.align = i; });
                                           }}));
    list.push_back(item("type.vertical", "Vertical type: letters down the page, lines from right to left",
                        OptionItem::Toggle{"character.textbox", [tool] { return tool->current().vertical; },
                                           [tool](bool v) {
                                               tool->change("Text Orientation", [v](TextSpec& t) { t.vertical = v; });
                                           }}));
    list.push_back(item("type.panels", "Character & Paragraph", OptionItem::Button{[tool, host] {
                            if (!host.lock() || !tool->characterButton) return;
                            tool->openCharacterPanel(tool->characterButton.data());
                        }},
                        90,
                        "Character and Paragraph: spacing, kerning, baseline shift, caps, indents, paragraph "
                        "spacing, justify"));
    list.push_back(item("type.warp", "Warp", OptionItem::Button{[tool] { tool->warpText(); }}, 90,
                        "Warp Text: bend the text into an arc, a flag, a wave \u2026"));
    // The active layer is a text layer; false without a window.
    auto textActive = [host] {
        auto h = host.lock();
        return h && as<TextLayer>(h->document().active.get()) != nullptr;
    };
    list.push_back(item("type.colour", "Text colour",
                        OptionItem::Colour{[tool, host, textActive]() -> uint32_t {
                                               if (tool->editing || textActive()) return tool->current().color;
                                               auto h = host.lock();
                                               return h ? h->foreground() : 0xFF000000u;
                                           },
                                           [tool, host, textActive](uint32_t c) {
                                               tool->change("Text Colour", [c](TextSpec& t) { t.color = c; });
                                               // With no text to colour it is the colour the next text takes.
                                               if (tool->editing || textActive()) return;
                                               if (auto h = host.lock()) h->setForeground(c | 0xFF000000u);
                                           }}));
    if (!tool->editing) return;
    list.push_back(item("type.cancel", "Cancel", OptionItem::Button{[tool, host] {
                            tool->close();
                            if (auto h = host.lock()) {
                                h->revertHistory();
                                h->reloadLayers();
                            }
                        }}));
    list.push_back(item("type.done", "Done", OptionItem::Button{[tool] { tool->commit(); }}));
}

// A shape slider over one number of the edited shape, stored rounded.
OptionItem shapeSlider(const char* id, const char* title, double min, double max, std::string (*format)(double),
                       double width, const char* step, const std::shared_ptr<ShapeTool>& tool,
                       const std::function<ShapeSpec&()>& edited, double ShapeSpec::*field) {
    return item(id, title,
                OptionItem::Slider{min, max, false, format, [edited, field] { return edited().*field; },
                                   [tool, field, step = std::string(step)](double v) {
                                       const double whole = static_cast<double>(wholeValue(v));
                                       tool->change(step, [field, whole](ShapeSpec& s) { s.*field = whole; });
                                   }},
                width);
}

void addShapeItems(std::vector<OptionItem>& list, const std::shared_ptr<ShapeTool>& tool,
                   const std::weak_ptr<ToolHost>& host) {
    // The active shape layer's shape when the list is made, else the tool's style.
    std::shared_ptr<ShapeSpec> layerShape;
    if (auto h = host.lock())
        if (auto* layer = as<ShapeLayer>(h->document().active.get())) layerShape = layer->shape;
    const std::function<ShapeSpec&()> edited = [tool, layerShape]() -> ShapeSpec& {
        return layerShape ? *layerShape : tool->style;
    };

    std::string names;
    std::vector<std::string> symbols, tips;
    for (const ShapeTool::KindRow& row : ShapeTool::kinds) {
        names += (names.empty() ? "" : ", ") + std::string(row.name);
        symbols.emplace_back(row.symbol);
        tips.emplace_back(row.name);
    }
    list.push_back(item("shape.kind", names,
                        OptionItem::SymbolChoice{symbols, tips,
                                                 [tool] {
                                                     for (size_t i = 0; i < ShapeTool::kinds.size(); ++i)
                                                         if (ShapeTool::kinds[i].kind == tool->style.kind)
                                                             return static_cast<int64_t>(i);
                                                     return int64_t(0);
                                                 },
                                                 [tool, host](int64_t i) {
                                                     if (i < 0 || i >= static_cast<int64_t>(ShapeTool::kinds.size()))
                                                         return;
                                                     // The next shape's kind; the active layer keeps its own.
                                                     tool->style.kind = ShapeTool::kinds[static_cast<size_t>(i)].kind;
                                                     if (auto h = host.lock()) h->rebuildOptions();
                                                 }}));
    if (tool->style.kind == ShapeKind::path)
        list.push_back(item("shape.custom", tool->shapeName, OptionItem::CustomShapes{tool}, 90,
                            "Shape: " + tool->shapeName + "  (click for more shapes)"));
    list.push_back(item("shape.fill", "Fill",
                        OptionItem::Check{[edited] { return edited().hasFill; },
                                          [tool](bool v) {
                                              tool->change("Shape Fill", [v](ShapeSpec& s) { s.hasFill = v; });
                                          }}));
    list.push_back(item("shape.fillColour", "Fill colour",
                        OptionItem::Colour{[tool, host, layerShape]() -> uint32_t {
                                               if (layerShape) return layerShape->fill;
                                               if (tool->fillChosen) return tool->style.fill;
                                               auto h = host.lock();
                                               return h ? h->foreground() : 0xFF000000u;
                                           },
                                           [tool](uint32_t c) {
                                               tool->fillChosen = true;
                                               tool->change("Shape Fill", [c](ShapeSpec& s) { s.fill = c; });
                                           }}));
    list.push_back(item("shape.outline", "Outline",
                        OptionItem::Check{[edited] { return edited().hasStroke; },
                                          [tool](bool v) {
                                              tool->change("Shape Outline", [v](ShapeSpec& s) { s.hasStroke = v; });
                                          }}));
    list.push_back(item("shape.outlineColour", "Outline colour",
                        OptionItem::Colour{[edited] { return edited().stroke; },
                                           [tool](uint32_t c) {
                                               tool->change("Shape Outline", [c](ShapeSpec& s) { s.stroke = c; });
                                           }}));
    list.push_back(shapeSlider("shape.width", "Width", 1, 200, roundedPixels, 70, "Outline Width", tool, edited,
                               &ShapeSpec::strokeWidth));
    const ShapeKind kind = edited().kind;
    if (kind == ShapeKind::roundedRectangle)
        list.push_back(shapeSlider("shape.corners", "Corners", 0, 500, roundedPixels, 80, "Corner Radius", tool, edited,
                                   &ShapeSpec::radius));
    if (kind == ShapeKind::polygon || kind == ShapeKind::star)
        list.push_back(item("shape.sides", "Sides",
                            OptionItem::Slider{3, 32, false, roundedNumber,
                                               [edited] { return static_cast<double>(edited().sides); },
                                               [tool](double v) {
                                                   const int64_t n = wholeValue(v);
                                                   tool->change("Sides", [n](ShapeSpec& s) { s.sides = n; });
                                               }},
                            70));
    if (kind == ShapeKind::star)
        list.push_back(item("shape.inset", "Inset",
                            OptionItem::Slider{5, 95, false, roundedPercent, [edited] { return edited().inset * 100; },
                                               [tool](double v) {
                                                   const double inset = static_cast<double>(wholeValue(v)) / 100;
                                                   tool->change("Star Inset", [inset](ShapeSpec& s) { s.inset = inset; });
                                               }},
                            70));
}

void addPenItems(std::vector<OptionItem>& list, const std::shared_ptr<PenTool>& tool) {
    list.push_back(item("pen.into", "Make the path into", OptionItem::Label{}));
    using Op = void (PenTool::*)();
    const std::tuple<const char*, const char*, Op> buttons[] = {
        {"pen.selection", "Selection", &PenTool::makeSelection}, {"pen.fill", "Fill", &PenTool::fillPath},
        {"pen.stroke", "Stroke", &PenTool::strokePath},          {"pen.shape", "Shape", &PenTool::makeShape},
        {"pen.delete", "Delete Path", &PenTool::deletePath},
    };
    for (const auto& [id, title, op] : buttons)
        list.push_back(item(id, title, OptionItem::Button{[tool, op = op] { ((*tool).*op)(); }}));
    list.push_back(item("pen.note", "Stroke uses the Brush's settings.", OptionItem::Label{}));
}

// Transform, perspective crop, crop and frame

// A button's action on a tool held weakly: nothing once the tool is gone.
template <class T>
std::function<void()> onTool(const std::shared_ptr<T>& tool, std::function<void(T&)> action) {
    return [weak = std::weak_ptr<T>(tool), action = std::move(action)] {
        if (auto t = weak.lock()) action(*t);
    };
}

void addTransformItems(std::vector<OptionItem>& list, const std::shared_ptr<TransformTool>& tool,
                       const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("transform.mode", "Free, Distort, Perspective, Warp",
                        OptionItem::Choice{{"Free", "Distort", "Perspective", "Warp"}, [tool] { return tool->mode; },
                                           [tool, host](int64_t i) {
                                               if (i < 0 || i > 3) return;
                                               tool->setMode(i);
                                               if (auto h = host.lock()) h->rebuildOptions();
                                           }}));
    if (tool->mode == 0) {
        // Mirrors and turns the running free transform's box.
        const std::tuple<const char*, const char*, const char*, void (*)(TransformTool&)> turns[] = {
            {"transform.fliph", "Flip Horizontal", "Mirror it left to right", [](TransformTool& t) { t.hw = -t.hw; }},
            {"transform.flipv", "Flip Vertical", "Turn it upside down, mirrored", [](TransformTool& t) { t.hh = -t.hh; }},
            {"transform.turn", "Turn 90\u00b0", "A quarter turn clockwise",
             [](TransformTool& t) { t.angle += std::numbers::pi / 2; }},
        };
        for (const auto& [id, title, tip, change] : turns)
            list.push_back(item(id, title, OptionItem::Button{onTool<TransformTool>(tool, [change = change](TransformTool& t) {
                                    if (!t.active || t.mode != 0) return;
                                    change(t);
                                    t.changed = true;
                                    t.queue();
                                })},
                                90, tip));
    }
    // As Escape and Return.
    list.push_back(item("transform.cancel", "Cancel",
                        OptionItem::Button{onTool<TransformTool>(tool, [](TransformTool& t) { t.cancel(); })}));
    list.push_back(item("transform.apply", "Apply",
                        OptionItem::Button{onTool<TransformTool>(tool, [](TransformTool& t) { t.apply(); })}));
}

void addPerspectiveCropItems(std::vector<OptionItem>& list, const std::shared_ptr<PerspectiveCropTool>& tool,
                             const std::weak_ptr<ToolHost>& host) {
    auto rebuild = [host] {
        if (auto h = host.lock()) h->rebuildOptions();
    };
    // Return in a size field crops only once there is a frame.
    const auto enter = onTool<PerspectiveCropTool>(tool, [](PerspectiveCropTool& t) {
        if (t.has) t.apply();
    });
    auto size = [&](const char* id, const char* title, int64_t PerspectiveCropTool::*field) {
        // The box shows its sentence as its tool tip.
        return item(id, title,
                    OptionItem::Whole{[tool, field] { return (*tool).*field; },
                                      [tool, field](int64_t v) { (*tool).*field = v > 0 ? v : 0; }, enter},
                    64, title);
    };
    list.push_back(item("perspcrop.wLabel", "W", OptionItem::Label{}));
    list.push_back(size("perspcrop.w", "The width the result is given, in pixels (empty: from the frame)",
                        &PerspectiveCropTool::outW));
    list.push_back(item("perspcrop.swap", "Swap width and height",
                        OptionItem::Icon{"arrow.left.arrow.right", onTool<PerspectiveCropTool>(tool, [rebuild](PerspectiveCropTool& t) {
                                             std::swap(t.outW, t.outH);
                                             rebuild();
                                         })}));
    list.push_back(item("perspcrop.hLabel", "H", OptionItem::Label{}));
    list.push_back(size("perspcrop.h", "The height the result is given, in pixels (empty: from the frame)",
                        &PerspectiveCropTool::outH));
    list.push_back(item("perspcrop.front", "Front Image",
                        OptionItem::Button{onTool<PerspectiveCropTool>(tool, [host](PerspectiveCropTool& t) {
                            auto h = host.lock();
                            if (!h) return;
                            t.outW = h->document().width();
                            t.outH = h->document().height();
                            h->rebuildOptions();
                        })},
                        90, "The size of this picture as it is now"));
    list.push_back(item("perspcrop.clear", "Clear", OptionItem::Button{onTool<PerspectiveCropTool>(tool, [rebuild](PerspectiveCropTool& t) {
                            t.outW = 0;
                            t.outH = 0;
                            rebuild();
                        })},
                        90, "Let the frame decide the size"));
    list.push_back(item("perspcrop.grid", "Show Grid",
                        OptionItem::Check{[tool] { return tool->grid; },
                                          [tool, host](bool v) {
                                              tool->grid = v;
                                              if (auto h = host.lock()) h->redrawCanvas();
                                          }}));
    list.push_back(item("perspcrop.reset", "Start over  (Esc)",
                        OptionItem::Icon{"xmark", onTool<PerspectiveCropTool>(tool, [](PerspectiveCropTool& t) { t.clear(); })}));
    list.push_back(item("perspcrop.apply", "Crop  (Return)",
                        OptionItem::Icon{"checkmark", onTool<PerspectiveCropTool>(tool, [](PerspectiveCropTool& t) { t.apply(); })}));
}

void addCropItems(std::vector<OptionItem>& list, const std::shared_ptr<CropTool>& tool,
                  const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("crop.shapeLabel", "Shape", OptionItem::Label{}));
    std::vector<std::string> labels;
    for (const CropTool::Ratio& r : CropTool::ratios) labels.emplace_back(r.label);
    list.push_back(item("crop.shape", "Shape",
                        OptionItem::Popup{labels, [tool] { return tool->ratio; },
                                          [tool, host](int64_t i) {
                                              if (i < 0 || i >= static_cast<int64_t>(CropTool::ratios.size())) return;
                                              if (CropTool::ratios[static_cast<size_t>(i)].w != -2) {
                                                  tool->chooseRatio(i);
                                                  return;
                                              }
                                              // The dialog sets the ratio only when accepted.
                                              if (auto h = host.lock()) h->askCropRatio(*tool);
                                          }}));
    list.push_back(item("crop.straighten",
                        "Straighten: draw a line along the horizon (or something upright) and the picture is turned "
                        "to make it level",
                        OptionItem::Toggle{"ruler", [tool] { return tool->straightening; },
                                           [tool](bool v) { tool->straightening = v; }}));
    list.push_back(item("crop.contentAware", "Content-Aware",
                        OptionItem::Check{[tool] { return tool->contentAware; }, [tool](bool v) { tool->contentAware = v; }},
                        90,
                        "Straightening keeps the whole canvas and fills the empty corners from round about "
                        "(otherwise it crops them away)"));
    list.push_back(item("crop.swap", "Swap width and height",
                        OptionItem::Icon{"arrow.left.arrow.right", onTool<CropTool>(tool, [host](CropTool& t) {
                                             t.swap = !t.swap;
                                             t.touched = true;
                                             t.fit(4);
                                             if (auto h = host.lock()) h->redrawCanvas();
                                         })}));
    list.push_back(item("crop.delete", "Delete what is cropped away",
                        OptionItem::Check{[tool] { return tool->deleteOutside; }, [tool](bool v) { tool->deleteOutside = v; }}));
    list.push_back(item("crop.reset", "Start over  (Esc)",
                        OptionItem::Icon{"xmark", onTool<CropTool>(tool, [](CropTool& t) { t.reset(); })}));
    list.push_back(item("crop.apply", "Crop  (Return)",
                        OptionItem::Icon{"checkmark", onTool<CropTool>(tool, [](CropTool& t) { t.apply(); })}));
}

void addFrameItems(std::vector<OptionItem>& list, const std::shared_ptr<FrameTool>& tool,
                   const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("frame.shape", "Rectangular frame, Elliptical frame",
                        OptionItem::SymbolChoice{{"rectangle", "circle"},
                                                 {"Rectangular frame", "Elliptical frame"},
                                                 [tool] { return tool->ellipse ? int64_t(1) : int64_t(0); },
                                                 [tool](int64_t i) {
                                                     if (i == 0 || i == 1) tool->ellipse = i == 1;
                                                 }}));
    list.push_back(commandItem(item("frame.place", "Place a Picture in the Frame\u2026", OptionItem::Button{[host] {
                                        auto h = host.lock();
                                        if (!h) return;
                                        // A frame being drawn is settled before the picture is placed.
                                        h->finishTool();
                                        h->runCommand(std::string(Cmd::placeEmbedded.action), 0);
                                    }},
                                    90, "File > Place Embedded: the picture fills the frame chosen in the Layers panel"),
                               Cmd::placeEmbedded));
}

// A tool's shared handle as its own class, for the items that hold it.
template <class T>
std::shared_ptr<T> held(T& tool) {
    return std::static_pointer_cast<T>(tool.shared_from_this());
}

// A list closed by the tool's hint.
std::vector<OptionItem> hinted(std::vector<OptionItem> list, const Tool& tool) {
    list.push_back(hintItem(tool));
    return list;
}

} // namespace

std::string truncatedPixels(double v) { return std::to_string(clampedWhole(std::trunc(v))) + " px"; }
std::string roundedPixels(double v) { return rounded(v) + " px"; }
std::string roundedNumber(double v) { return rounded(v); }
std::string roundedPercent(double v) { return rounded(v) + "%"; }
std::string degrees(double v) { return rounded(v) + "\u00b0"; }

const std::function<std::string(double)> percent = [](double v) { return rounded(v * 100) + "%"; };

const std::vector<SelectMode> selectModes = {SelectMode::new_, SelectMode::add, SelectMode::subtract,
                                             SelectMode::intersect};

SelectMode selectMode(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(selectModes.size())) return selectModes.front();
    return selectModes[static_cast<size_t>(index)];
}

int64_t selectModeIndex(SelectMode mode) {
    for (size_t i = 0; i < selectModes.size(); ++i)
        if (selectModes[i] == mode) return static_cast<int64_t>(i);
    return 0;
}

int64_t wholeValue(double v) { return clampedWhole(std::round(v)); }

OptionItem gradientPresetItem(const std::shared_ptr<GradientTool>& tool, const std::weak_ptr<ToolHost>& host,
                              const UserGradients& users) {
    const auto& builtIn = GradientPresets::builtIn();
    const int64_t builtIns = static_cast<int64_t>(builtIn.size());
    std::vector<std::string> labels;
    for (const GradientPresets::Preset& p : builtIn) labels.push_back(p.name);
    for (const auto& [name, gradient] : users) labels.push_back(name);
    const int64_t named = static_cast<int64_t>(labels.size());
    int64_t selected = -1;
    if (tool->custom) {
        auto it = std::find(labels.begin(), labels.end(), tool->customName);
        if (it != labels.end()) selected = it - labels.begin();
    } else if (tool->preset >= 0) {
        // A place beyond the built-ins (from stored settings or an action) draws
        // the last built-in, so it shows that one rather than a user's label.
        selected = std::min(tool->preset, builtIns - 1);
    }
    if (selected < 0) {
        labels.emplace_back("Custom");
        selected = static_cast<int64_t>(labels.size()) - 1;
    }
    return item("gradient.preset", "Gradient",
                OptionItem::Popup{labels, [selected] { return selected; },
                                  [tool, host, users, builtIns, named](int64_t i) {
                                      if (i < 0 || i >= named) return; // "Custom" or outside
                                      if (i < builtIns) {
                                          tool->preset = i;
                                          tool->custom = nullptr;
                                      } else {
                                          const auto& [name, gradient] = users[static_cast<size_t>(i - builtIns)];
                                          tool->custom = gradient;
                                          tool->customName = name;
                                      }
                                      if (auto h = host.lock()) h->rebuildOptions();
                                  }});
}

std::optional<std::vector<OptionItem>> items(const ToolPtr& tool, const std::weak_ptr<ToolHost>& host) {
    if (!tool) return std::nullopt;
    std::optional<std::vector<OptionItem>> own = tool->options(host);
    if (!own) return std::nullopt;
    std::vector<OptionItem> list{item(tool->id + ".name", tool->name, OptionItem::Title{})};
    list.insert(list.end(), std::make_move_iterator(own->begin()), std::make_move_iterator(own->end()));
    return list;
}

} // namespace ToolOptions

// Each tool's list

std::optional<std::vector<OptionItem>> PaintTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addPaintItems(list, ToolOptions::held(*this), host);
    return list;
}

std::optional<std::vector<OptionItem>> ToneTool::options(const std::weak_ptr<ToolHost>& host) {
    const auto self = ToolOptions::held(*this);
    std::vector<OptionItem> list{ToolOptions::siblingSwitch(
        "tone.which", {"Dodge", "Burn", "Sponge"}, {"dodgeTool", "burnTool", "spongeTool"}, self, mode, host)};
    ToolOptions::addPaintItems(list, self, host);
    return list;
}

std::optional<std::vector<OptionItem>> FocusTool::options(const std::weak_ptr<ToolHost>& host) {
    const auto self = ToolOptions::held(*this);
    std::vector<OptionItem> list{ToolOptions::siblingSwitch(
        "focus.which", {"Blur", "Sharpen", "Smudge"}, {"blurTool", "sharpenTool", "smudgeTool"}, self, mode, host)};
    ToolOptions::addPaintItems(list, self, host);
    return list;
}

std::optional<std::vector<OptionItem>> MixerBrushTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addMixerItems(list, ToolOptions::held(*this), host);
    return list;
}

std::optional<std::vector<OptionItem>> TransformTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addTransformItems(list, ToolOptions::held(*this), host);
    return ToolOptions::hinted(std::move(list), *this);
}

std::optional<std::vector<OptionItem>> PerspectiveCropTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addPerspectiveCropItems(list, ToolOptions::held(*this), host);
    return ToolOptions::hinted(std::move(list), *this);
}

std::optional<std::vector<OptionItem>> CropTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addCropItems(list, ToolOptions::held(*this), host);
    return ToolOptions::hinted(std::move(list), *this);
}

std::optional<std::vector<OptionItem>> QuickSelectTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addQuickSelectItems(list, ToolOptions::held(*this), host);
    return list;
}

std::optional<std::vector<OptionItem>> ObjectSelectTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addObjectSelectItems(list, host);
    return list;
}

std::optional<std::vector<OptionItem>> ZoomTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addZoomItems(list, *this, true, host);
    return ToolOptions::hinted(std::move(list), *this);
}

std::optional<std::vector<OptionItem>> HandTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addZoomItems(list, *this, false, host);
    return ToolOptions::hinted(std::move(list), *this);
}

std::optional<std::vector<OptionItem>> RotateViewTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addRotateViewItems(list, host);
    return list;
}

// The rectangular marquee has no curved edges to smooth.
std::optional<std::vector<OptionItem>> MarqueeTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addSelectItems(list, true, ellipse, host);
    return list;
}

std::optional<std::vector<OptionItem>> LassoTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addSelectItems(list, true, true, host);
    return list;
}

std::optional<std::vector<OptionItem>> WandTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addSelectItems(list, false, true, host);
    ToolOptions::addWandItems(list, ToolOptions::held(*this));
    return list;
}

std::optional<std::vector<OptionItem>> MoveTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addMoveItems(list, ToolOptions::held(*this), host);
    return ToolOptions::hinted(std::move(list), *this);
}

std::optional<std::vector<OptionItem>> GradientTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addGradientItems(list, ToolOptions::held(*this), host);
    return list;
}

std::optional<std::vector<OptionItem>> MagicEraserTool::options(const std::weak_ptr<ToolHost>&) {
    std::vector<OptionItem> list;
    ToolOptions::addMagicEraserItems(list, ToolOptions::held(*this));
    return ToolOptions::hinted(std::move(list), *this);
}

std::optional<std::vector<OptionItem>> BucketTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addBucketItems(list, ToolOptions::held(*this), host);
    return list;
}

std::optional<std::vector<OptionItem>> RedEyeTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addRedEyeItems(list, ToolOptions::held(*this), host);
    return ToolOptions::hinted(std::move(list), *this);
}

std::optional<std::vector<OptionItem>> ContentMoveTool::options(const std::weak_ptr<ToolHost>&) {
    std::vector<OptionItem> list;
    ToolOptions::addContentMoveItems(list, ToolOptions::held(*this));
    return list;
}

std::optional<std::vector<OptionItem>> RulerTool::options(const std::weak_ptr<ToolHost>&) {
    std::vector<OptionItem> list;
    ToolOptions::addRulerItems(list, ToolOptions::held(*this));
    return list;
}

std::optional<std::vector<OptionItem>> TypeTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addTypeItems(list, ToolOptions::held(*this), host);
    return list;
}

std::optional<std::vector<OptionItem>> ShapeTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addShapeItems(list, ToolOptions::held(*this), host);
    return list;
}

std::optional<std::vector<OptionItem>> PenTool::options(const std::weak_ptr<ToolHost>&) {
    std::vector<OptionItem> list;
    ToolOptions::addPenItems(list, ToolOptions::held(*this));
    return list;
}

std::optional<std::vector<OptionItem>> FrameTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addFrameItems(list, ToolOptions::held(*this), host);
    return ToolOptions::hinted(std::move(list), *this);
}

// The tools whose bar is their hint alone.

std::optional<std::vector<OptionItem>> PatchTool::options(const std::weak_ptr<ToolHost>&) {
    return ToolOptions::hinted({}, *this);
}

std::optional<std::vector<OptionItem>> EyedropperTool::options(const std::weak_ptr<ToolHost>&) {
    return ToolOptions::hinted({}, *this);
}

std::optional<std::vector<OptionItem>> CurvaturePenTool::options(const std::weak_ptr<ToolHost>&) {
    return ToolOptions::hinted({}, *this);
}

std::optional<std::vector<OptionItem>> PathSelectTool::options(const std::weak_ptr<ToolHost>&) {
    return ToolOptions::hinted({}, *this);
}

std::optional<std::vector<OptionItem>> DirectSelectTool::options(const std::weak_ptr<ToolHost>&) {
    return ToolOptions::hinted({}, *this);
}

} // namespace vintor
