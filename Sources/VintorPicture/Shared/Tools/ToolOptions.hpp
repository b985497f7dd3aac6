#pragma once

// Every tool's options as data, without widgets: the options bar shows the
// same controls in the same order, and checks compare the bar with this list.

#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vintor {

struct OptionItem {
    // What an item is, with the callbacks that read and change its value.
    struct Slider {
        double min = 0;
        double max = 1;
        bool log = false;
        std::function<std::string(double)> format;
        std::function<double()> get;
        std::function<void(double)> set;
    };
    struct Check {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    struct Button {
        std::function<void()> run;
    };
    struct Icon {
        std::string symbol;
        std::function<void()> run;
    };
    struct Choice {
        std::vector<std::string> labels;
        // The selected segment; -1 for none.
        std::function<int64_t()> get;
        std::function<void(int64_t)> set;
    };
    struct BlendModeKind {
        std::function<BlendMode()> get;
        std::function<void(BlendMode)> set;
    };
    struct Popup {
        std::vector<std::string> labels;
        std::function<int64_t()> get;
        std::function<void(int64_t)> set;
    };
    struct Toggle {
        std::string symbol;
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    struct BrushPresets {
        std::shared_ptr<PaintTool> tool;
    };
    struct Colour {
        // 0xAARRGGBB.
        std::function<uint32_t()> get;
        std::function<void(uint32_t)> set;
    };
    struct Font {
        std::function<std::string()> get;
        std::function<void(const std::string&)> set;
    };
    struct SymbolChoice {
        std::vector<std::string> symbols;
        std::vector<std::string> tips;
        std::function<int64_t()> get;
        std::function<void(int64_t)> set;
    };
    struct CustomShapes {
        std::shared_ptr<Tool> tool;
    };
    struct Whole {
        // 0 stands for an empty field.
        std::function<int64_t()> get;
        std::function<void(int64_t)> set;
        std::function<void()> enter;
    };
    struct Title {};
    struct Label {};

    // The sixteen kinds, in their fixed order.
    using Kind = std::variant<Slider, Check, Button, Icon, Choice, BlendModeKind, Popup, Toggle, BrushPresets, Colour,
                              Font, SymbolChoice, CustomShapes, Whole, Title, Label>;

    std::string id;
    std::string title;
    Kind kind;
    std::string tip;
    // The window controller's action the item's button performs.
    std::optional<std::string> command;
    double width = 90;
    // The command whose key in effect the bar shows after the tip (after the
    // title for an icon), so a key changed in the shortcut editor shows.
    std::optional<CommandId> tipKey{};

    // The words the item shows on the bar; an icon's tip names its key unless
    // withKey is false.
    std::string shown(bool withKey = true) const;
};

namespace ToolOptions {

// The item lists of a tool, or none for a tool they do not cover. Callbacks
// hold the host weakly: once it is gone they do nothing and read neutral values.
std::optional<std::vector<OptionItem>> items(const ToolPtr& tool, const std::weak_ptr<ToolHost>& host);

// The value texts of the sliders.
std::string truncatedPixels(double v);
std::string roundedPixels(double v);
std::string roundedNumber(double v);
std::string roundedPercent(double v);
std::string degrees(double v);
// A fraction 0...1 shown in per cent: 0.125 gives 13%.
extern const std::function<std::string(double)> percent;

// The selection modes in the order of their choice's segments.
extern const std::vector<SelectMode> selectModes;
SelectMode selectMode(int64_t index);
int64_t selectModeIndex(SelectMode mode);

// A slider value stored in an integer setting: rounded, halves away from zero.
int64_t wholeValue(double v);

// The gradient tool's preset pop-up over the nine built-ins and the user's
// gradients; the selection is fixed when the item is made.
OptionItem gradientPresetItem(const std::shared_ptr<GradientTool>& tool, const std::weak_ptr<ToolHost>& host,
                              const UserGradients& users);

// The pieces the tools' own lists are made of; each tool's list sits in its
// class's file.

OptionItem item(std::string id, std::string title, OptionItem::Kind kind, double width = 90, std::string tip = {});
// A slider over a fraction min...1 shown in per cent.
OptionItem fractionSlider(std::string id, std::string title, double min, double width, std::function<double&()> field);
OptionItem boolCheck(std::string id, std::string title, std::function<bool&()> field);
// The size slider of every brush-like tool; the brush outline follows the new size.
OptionItem sizeItem(const std::shared_ptr<PaintTool>& tool, const std::weak_ptr<ToolHost>& host);
OptionItem presetsItem(const std::shared_ptr<PaintTool>& tool);
// The item with the window command its button performs.
OptionItem commandItem(OptionItem made, CommandId command);
// The tip names the command's key in effect.
OptionItem keyedTip(OptionItem made, CommandId command);
// Runs a window command; nothing once the window is gone.
std::function<void()> runner(const std::weak_ptr<ToolHost>& host, CommandId command, int64_t tag = 0);
// The brush-like tools' list: presets, settings, the tool's extras, then the brush.
void addPaintItems(std::vector<OptionItem>& list, const std::shared_ptr<PaintTool>& tool,
                   const std::weak_ptr<ToolHost>& host);
// The hint that fits the tool now: Free Transform's follows its mode.
OptionItem hintItem(const Tool& tool);
// A list closed by the tool's hint.
std::vector<OptionItem> hinted(std::vector<OptionItem> list, const Tool& tool);
// The window's shared selection options, looked up through the host each
// time so that no item outlives them; null without a window.
std::function<SelectOptions*()> sharedOptions(const std::weak_ptr<ToolHost>& host);
OptionItem selectModeItem(std::string id, std::string tip, const std::function<SelectOptions*()>& options);
// The marquees', lassos' and magic wand's one list: mode, feather and smooth
// edges edit the window's shared selection options, so every selection bar
// agrees; the wand has no feather and adds its own three.
void addSelectItems(std::vector<OptionItem>& list, bool feather, bool smooth, const std::weak_ptr<ToolHost>& host);

// A button's action on a tool held weakly: nothing once the tool is gone.
template <class T>
std::function<void()> onTool(const std::shared_ptr<T>& tool, std::function<void(T&)> action) {
    return [weak = std::weak_ptr<T>(tool), action = std::move(action)] {
        if (auto t = weak.lock()) action(*t);
    };
}

// A tool's shared handle as its own class, for the items that hold it.
template <class T>
std::shared_ptr<T> held(T& tool) {
    return std::static_pointer_cast<T>(tool.shared_from_this());
}

} // namespace ToolOptions

} // namespace vintor
