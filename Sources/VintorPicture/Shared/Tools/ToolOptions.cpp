/*
 * Builds the options bar's controls as plain data, whose callbacks read and write a tool's brush
 * or the window's shared selection options when they are called. items() asks a tool for its own
 * list and puts the tool's name in front; addPaintItems and addSelectItems combine the small
 * builders into the longer shared lists. Builders that edit a brush hold the PaintTool by shared
 * pointer, so an item keeps its tool alive, but they hold the host weakly and lock it at the
 * moment of use. Slider values become words through one clamped conversion to a whole number.
 */
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include "VintorPicture/Shared/Commands/Shortcuts.hpp"

#include <cmath>
#include <iterator>

namespace vintor {

namespace {

// The words each kind shows on the bar; most show their title.
struct ShownWords {
    // A reference is enough, because shown() makes this visitor as a temporary that ends with the
    // std::visit call.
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
        // Zero and negative numbers give an empty text, matching the empty field; 12 gives "12".
        return v >= 1 ? std::to_string(v) : std::string();
    }
    // An icon shows its title as its tip, with the key in effect.
    std::string operator()(const OptionItem::Icon&) const {
        return withKey && item.tipKey ? Shortcuts::tip(item.title, *item.tipKey, "  ") : item.title;
    }
    // Overload resolution prefers the exact matches above, so this takes just the remaining kinds,
    // such as Slider, Check and Label. A kind newly added to the variant lands here without a
    // compile error and shows its title.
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
    // Tested first, since NaN fails both comparisons below and casting it to an integer is
    // undefined.
    if (std::isnan(v)) return 0;
    // Just under the largest int64_t, about 9.223e18. That limit itself has no exact double and
    // would round up to 2^63, which overflows the cast.
    constexpr double top = 9.2e18;
    if (v >= top) return static_cast<int64_t>(top);
    if (v <= -top) return -static_cast<int64_t>(top);
    return static_cast<int64_t>(v);
}

// Halves go away from zero: 2.5 gives "3" and -2.5 gives "-3". -0.4 gives "0" without a sign, as
// it passes through an integer.
std::string rounded(double v) { return std::to_string(clampedWhole(std::round(v))); }

} // namespace

// The values follow the order of OptionItem's members, so a change of order there must be repeated
// here. The command starts empty and tipKey keeps its default; commandItem and keyedTip fill them
// in.
OptionItem item(std::string id, std::string title, OptionItem::Kind kind, double width, std::string tip) {
    OptionItem made{std::move(id), std::move(title), std::move(kind), std::move(tip), std::nullopt, width};
    return made;
}

// One accessor returning a reference serves both callbacks. It is called again for each read and
// write, so the slider keeps no copy of the value.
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
    // The scale is logarithmic and so has to start above 0. The text is cut, not rounded: 12.9
    // shows as "12 px".
    return item("brush.size", "Size",
                OptionItem::Slider{1, 2000, true, truncatedPixels, [tool] { return tool->brush.size; },
                                   [tool, host](double v) {
                                       tool->brush.size = v;
                                       // The size is stored first, so a refresh that asks the tool
                                       // for its cursor diameter gets the new one. Without a
                                       // window the size still changes.
                                       if (auto h = host.lock()) h->refreshPointer();
                                   }},
                110);
}

OptionItem presetsItem(const std::shared_ptr<PaintTool>& tool) {
    return item("brush.preset", "Brush presets", OptionItem::BrushPresets{tool});
}

// Records only the action's name; what a press runs is set in the item's kind. The text is copied,
// so the item owns it.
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
std::function<void()> runner(const std::weak_ptr<ToolHost>& host, CommandId command, int64_t tag) {
    // The weak capture keeps a stored item from holding the window open, while the lock keeps the
    // host alive until the command returns.
    return [host, command, tag] {
        if (auto h = host.lock()) h->runCommand(command, tag);
    };
}

// The order of the pushes is the order on the bar. The opacity title and the choice of flow,
// smoothing and mode items are read from the tool once, here, so a change in them shows only in a
// newly built list.
void addPaintItems(std::vector<OptionItem>& list, const std::shared_ptr<PaintTool>& tool,
                   const std::weak_ptr<ToolHost>& host) {
    list.push_back(presetsItem(tool));
    OptionItem settings =
        item("brush.settings", "Brush Settings: tip, dynamics, scattering, texture, dual brush, colour",
             OptionItem::Icon{"slider.horizontal.below.square.filled.and.square", runner(host, Cmd::brushSettings)});
    // One command is given in three places: the icon's callback runs it, command names its action
    // and tipKey adds its key to the tip. Change them together.
    settings.command = std::string(Cmd::brushSettings.action);
    settings.tipKey = Cmd::brushSettings;
    list.push_back(std::move(settings));
    for (OptionItem& extra : tool->extraItems(host)) list.push_back(std::move(extra));
    list.push_back(sizeItem(tool, host));
    // The written double& return type is needed: a deduced one would return a copy, which cannot
    // stand for the brush's own field.
    list.push_back(fractionSlider("brush.hardness", "Hardness", 0, 80, [tool]() -> double& { return tool->brush.hardness; }));
    // The range starts at 0.01, so the low end reads 1% and the slider cannot reach 0, unlike
    // hardness.
    list.push_back(
        fractionSlider("brush.opacity", tool->opacityName(), 0.01, 80, [tool]() -> double& { return tool->brush.opacity; }));
    if (tool->showsFlow())
        list.push_back(fractionSlider("brush.flow", "Flow", 0.01, 80, [tool]() -> double& { return tool->brush.flow; }));
    if (tool->showsSmoothing())
        list.push_back(
            fractionSlider("brush.smoothing", "Smoothing", 0, 70, [tool]() -> double& { return tool->brush.smoothing; }));
    list.push_back(boolCheck("brush.pressureSize", "Pressure: size", [tool]() -> bool& { return tool->brush.pressureSize; }));
    // The short title reads on from "Pressure: size", so the two checks must stay next to each
    // other.
    list.push_back(boolCheck("brush.pressureOpacity", "opacity", [tool]() -> bool& { return tool->brush.pressureOpacity; }));
    if (tool->showsMode())
        list.push_back(item("brush.mode", "Mode",
                            OptionItem::BlendModeKind{[tool] { return tool->brush.mode; },
                                                      [tool](BlendMode m) { tool->brush.mode = m; }},
                            90, "How the paint mixes with what is there"));
}

// The hint that fits the tool now: Free Transform's follows its mode.
OptionItem hintItem(const Tool& tool) { return item(tool.id + ".hint", tool.currentHint(), OptionItem::Label{}); }

// The window's shared selection options, looked up through the host each
// time so that no item outlives them; null without a window.
std::function<SelectOptions*()> sharedOptions(const std::weak_ptr<ToolHost>& host) {
    // The pointer belongs to the window and the lock ends on return, so callers use it at once and
    // look it up again next time instead of storing it.
    return [host]() -> SelectOptions* {
        auto h = host.lock();
        return h ? h->sharedSelectOptions() : nullptr;
    };
}

// The stored mode is the segment's index. Choosing 2 stores 2, Subtract; an index of 7 becomes New
// in selectMode and is stored as 0.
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
                                                   // Feather is a double but is kept in whole pixels:
                                                   // 2.5 is stored as 3, the same rounding the slider's
                                                   // text uses.
                                                   if (SelectOptions* o = options())
                                                       o->feather = static_cast<double>(wholeValue(v));
                                               }}));
    // Anything added below this line appears only in lists that ask for smooth edges.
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

// A list closed by the tool's hint.
std::vector<OptionItem> hinted(std::vector<OptionItem> list, const Tool& tool) {
    // The hint's text is read now, so a tool whose hint changes with its mode needs its list built
    // again.
    list.push_back(hintItem(tool));
    return list;
}

// 99.9 gives "99 px" here but "100 px" from roundedPixels.
std::string truncatedPixels(double v) { return std::to_string(clampedWhole(std::trunc(v))) + " px"; }
std::string roundedPixels(double v) { return rounded(v) + " px"; }
std::string roundedNumber(double v) { return rounded(v); }
std::string roundedPercent(double v) { return rounded(v) + "%"; }
std::string degrees(double v) { return rounded(v) + "\u00b0"; }

// Rounding also hides binary error: 0.29 * 100 comes out just under 29 and still shows "29%". This
// object is filled at program start, so lists must not be built during static initialisation
// elsewhere.
const std::function<std::string(double)> percent = [](double v) { return rounded(v * 100) + "%"; };

// Must keep the order of the labels in selectModeItem, because an index into one is used for the
// other: 2 is Subtract in both.
const std::vector<SelectMode> selectModes = {SelectMode::new_, SelectMode::add, SelectMode::subtract,
                                             SelectMode::intersect};

SelectMode selectMode(int64_t index) {
    // The test is made on the signed value, so a negative index cannot wrap to a huge size_t in
    // the cast below.
    if (index < 0 || index >= static_cast<int64_t>(selectModes.size())) return selectModes.front();
    return selectModes[static_cast<size_t>(index)];
}

int64_t selectModeIndex(SelectMode mode) {
    for (size_t i = 0; i < selectModes.size(); ++i)
        if (selectModes[i] == mode) return static_cast<int64_t>(i);
    // A mode missing from the list counts as New, matching selectMode's answer for a bad index.
    return 0;
}

int64_t wholeValue(double v) { return clampedWhole(std::round(v)); }

// None means the tool has no list at all; an empty list from the tool still gives a bar with its
// name.
std::optional<std::vector<OptionItem>> items(const ToolPtr& tool, const std::weak_ptr<ToolHost>& host) {
    if (!tool) return std::nullopt;
    std::optional<std::vector<OptionItem>> own = tool->options(host);
    if (!own) return std::nullopt;
    std::vector<OptionItem> list{item(tool->id + ".name", tool->name, OptionItem::Title{})};
    list.insert(list.end(), std::make_move_iterator(own->begin()), std::make_move_iterator(own->end()));
    return list;
}

} // namespace ToolOptions

} // namespace vintor
