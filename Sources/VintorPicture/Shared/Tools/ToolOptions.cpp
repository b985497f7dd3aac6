#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorPicture/Shared/Tools/GradientPresets.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"

#include <algorithm>
#include <array>

#include <cctype>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace vintor {

namespace {

// The words each kind shows on the bar; most show their title.
struct ShownWords {
    const OptionItem& item;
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
    template <class Other>
    std::string operator()(const Other&) const {
        return item.title;
    }
};

} // namespace

std::string OptionItem::shown() const { return std::visit(ShownWords{*this}, kind); }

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
                                       if (auto paint = std::dynamic_pointer_cast<PaintTool>(sibling))
                                           paint->brush = *tool->brush.clone();
                                       h->selectTool(sibling.get());
                                   }});
}

void addPaintItems(std::vector<OptionItem>& list, const std::shared_ptr<PaintTool>& tool,
                   const std::weak_ptr<ToolHost>& host) {
    if (auto tone = std::dynamic_pointer_cast<ToneTool>(tool))
        list.push_back(siblingSwitch("tone.which", {"Dodge", "Burn", "Sponge"}, {"dodgeTool", "burnTool", "spongeTool"},
                                     tool, tone->mode, host));
    if (auto focus = std::dynamic_pointer_cast<FocusTool>(tool))
        list.push_back(siblingSwitch("focus.which", {"Blur", "Sharpen", "Smudge"},
                                     {"blurTool", "sharpenTool", "smudgeTool"}, tool, focus->mode, host));
    list.push_back(presetsItem(tool));
    OptionItem settings =
        item("brush.settings", "Brush Settings: tip, dynamics, scattering, texture, dual brush, colour  (F5)",
             OptionItem::Icon{"slider.horizontal.below.square.filled.and.square", [host] {
                                  if (auto h = host.lock()) h->runCommand("brushSettings:", 0);
                              }});
    settings.command = "brushSettings:";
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
    // Only the brush itself mixes its paint by a mode.
    if (typeid(*tool) == typeid(PaintTool) && !tool->erases)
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
                                              const auto& presets = MixerBrushTool::presets();
                                              for (size_t i = 0; i < presets.size(); ++i)
                                                  if (presets[i].wet == tool->wet && presets[i].load == tool->load &&
                                                      presets[i].mix == tool->mix)
                                                      return static_cast<int64_t>(i);
                                              return static_cast<int64_t>(presets.size());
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
    // The user's saved gradients join the pop-up with the gradient store.
    list.push_back(gradientPresetItem(tool, host, {}));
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

OptionItem commandItem(OptionItem made, const std::string& command) {
    made.command = command;
    return made;
}

// Runs a window command; nothing once the window is gone.
std::function<void()> runner(const std::weak_ptr<ToolHost>& host, std::string name, int64_t tag = 0) {
    return [host, name = std::move(name), tag] {
        if (auto h = host.lock()) h->runCommand(name, tag);
    };
}

OptionItem hintItem(const Tool& tool) { return item(tool.id + ".hint", tool.hint, OptionItem::Label{}); }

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
    list.push_back(commandItem(item("quick.subject", "Select Subject", OptionItem::Button{runner(host, "selectSubject:")},
                                    90, "Select the main subject of the picture"),
                               "selectSubject:"));
    list.push_back(commandItem(item("quick.refine", "Refine Edge\u2026", OptionItem::Button{runner(host, "refineEdge:")},
                                    90, "Make the selection follow hair, fur and soft edges"),
                               "refineEdge:"));
}

// The magic wand's part of the selection tools' list; its mode and smoothing
// edit the window's shared selection options, so every selection bar agrees.
void addWandItems(std::vector<OptionItem>& list, const std::shared_ptr<WandTool>& tool,
                  const std::weak_ptr<ToolHost>& host) {
    auto options = [host]() -> SelectOptions* {
        auto h = host.lock();
        return h ? h->sharedSelectOptions() : nullptr;
    };
    list.push_back(item("select.mode", "New, Add, Subtract, Intersect",
                        OptionItem::Choice{{"New", "Add", "Subtract", "Intersect"},
                                           [options] {
                                               const SelectOptions* o = options();
                                               return o ? o->mode : int64_t(0);
                                           },
                                           [options](int64_t i) {
                                               // Kept as a place in the modes' order; out of range is New.
                                               if (SelectOptions* o = options()) o->mode = selectModeIndex(selectMode(i));
                                           }},
                        90,
                        "How a new selection joins the one there is (hold Shift to add, Alt to subtract, both to "
                        "intersect)"));
    list.push_back(item("select.smooth", "Smooth edges",
                        OptionItem::Check{[options] {
                                              const SelectOptions* o = options();
                                              return o ? o->antialias : false;
                                          },
                                          [options](bool v) {
                                              if (SelectOptions* o = options()) o->antialias = v;
                                          }}));
    list.push_back(item("wand.tolerance", "Tolerance",
                        OptionItem::Slider{0, 255, false, roundedNumber,
                                           [tool] { return static_cast<double>(tool->tolerance); },
                                           [tool](double v) { tool->tolerance = wholeValue(v); }},
                        100));
    list.push_back(boolCheck("wand.contiguous", "Contiguous", [tool]() -> bool& { return tool->contiguous; }));
    list.push_back(boolCheck("wand.all", "Sample all layers", [tool]() -> bool& { return tool->allLayers; }));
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
                                        OptionItem::Icon{symbol, runner(host, "alignMenu:", i)}),
                                   "alignMenu:"));
    }
    static const std::pair<const char*, const char*> spreads[] = {
        {"distribute.horizontal.center", "Spread the picked layers evenly across"},
        {"distribute.vertical.center", "Spread the picked layers evenly down"},
    };
    for (int64_t i = 0; i < 2; ++i) {
        const auto& [symbol, title] = spreads[i];
        list.push_back(commandItem(item("move.distribute" + std::to_string(i),
                                        std::string(title) + " (pick three or more with Ctrl-click in the Layers panel)",
                                        OptionItem::Icon{symbol, runner(host, "distributeMenu:", i)}),
                                   "distributeMenu:"));
    }
    list.push_back(commandItem(item("move.transform", "Transform\u2026", OptionItem::Button{runner(host, "freeTransform:")},
                                    90, "Scale, turn and flip the layer  (Ctrl+T)"),
                               "freeTransform:"));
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
        list.push_back(item("zoom.in", "Zoom in  (Ctrl++)", OptionItem::Icon{"plus.magnifyingglass", [host] {
                                if (auto h = host.lock())
                                    if (const ViewState* view = h->canvasView())
                                        zoomAtCentre(*h, ViewMaths::stopAbove(view->zoom));
                            }}));
    list.push_back(item(tool.id + ".fit", "Fit Screen", OptionItem::Button{runner(host, "zoomToFit:")}, 90,
                        "Fit on Screen  (Ctrl+0)"));
    list.push_back(item(tool.id + ".actual", "100%", OptionItem::Button{[host] {
                            if (auto h = host.lock()) zoomAtCentre(*h, 1);
                        }},
                        90, "100%  (Ctrl+1)"));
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
    std::vector<OptionItem> list{item(tool->id + ".name", tool->name, OptionItem::Title{})};
    // By exact class: a subclass takes none of these lists but the paint tools'.
    const std::type_info& kind = typeid(*tool);
    if (kind == typeid(QuickSelectTool)) {
        addQuickSelectItems(list, std::static_pointer_cast<QuickSelectTool>(tool), host);
        return list;
    }
    if (kind == typeid(ZoomTool) || kind == typeid(HandTool)) {
        addZoomItems(list, *tool, kind == typeid(ZoomTool), host);
        list.push_back(hintItem(*tool));
        return list;
    }
    if (kind == typeid(WandTool)) {
        addWandItems(list, std::static_pointer_cast<WandTool>(tool), host);
        return list;
    }
    if (kind == typeid(RotateViewTool)) {
        addRotateViewItems(list, host);
        return list;
    }
    if (kind == typeid(MoveTool)) {
        addMoveItems(list, std::static_pointer_cast<MoveTool>(tool), host);
        list.push_back(hintItem(*tool));
        return list;
    }
    if (kind == typeid(GradientTool)) {
        addGradientItems(list, std::static_pointer_cast<GradientTool>(tool), host);
        return list;
    }
    if (kind == typeid(MagicEraserTool)) {
        addMagicEraserItems(list, std::static_pointer_cast<MagicEraserTool>(tool));
        list.push_back(hintItem(*tool));
        return list;
    }
    if (kind == typeid(BucketTool)) {
        addBucketItems(list, std::static_pointer_cast<BucketTool>(tool), host);
        return list;
    }
    if (kind == typeid(RedEyeTool)) {
        addRedEyeItems(list, std::static_pointer_cast<RedEyeTool>(tool), host);
        list.push_back(hintItem(*tool));
        return list;
    }
    if (kind == typeid(ContentMoveTool)) {
        addContentMoveItems(list, std::static_pointer_cast<ContentMoveTool>(tool));
        return list;
    }
    if (kind == typeid(PatchTool)) {
        list.push_back(hintItem(*tool));
        return list;
    }
    if (kind == typeid(RulerTool)) {
        addRulerItems(list, std::static_pointer_cast<RulerTool>(tool));
        return list;
    }
    if (kind == typeid(MixerBrushTool)) {
        addMixerItems(list, std::static_pointer_cast<MixerBrushTool>(tool), host);
        return list;
    }
    if (auto paint = std::dynamic_pointer_cast<PaintTool>(tool)) {
        addPaintItems(list, paint, host);
        return list;
    }
    return std::nullopt;
}

} // namespace ToolOptions

} // namespace vintor
