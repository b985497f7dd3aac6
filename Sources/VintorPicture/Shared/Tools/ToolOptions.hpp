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

} // namespace ToolOptions

} // namespace vintor
