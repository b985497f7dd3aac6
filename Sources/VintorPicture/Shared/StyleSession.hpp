#pragma once

// The model behind the Layer Style dialog, without widgets: it remembers the
// layer's blending values and style as they were, edits the layer's live style
// in place so the picture follows every change, lists each page's editable
// fields, and ends by keeping the edit or putting everything back. It never
// commits a step itself; the dialog's owner does after OK.

#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Gradient.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vintor {

class StyleSession {
public:
    // Pages: -1 Blending Options, 0 to 9 the ten effects in this order.
    static constexpr int64_t blendingPage = -1;
    static constexpr int64_t pageCount = 10;
    // "Drop Shadow", "Inner Shadow", … "Pattern Overlay", by page 0 to 9;
    // constants, so lists built at compile time (the layers panel's filter
    // bar) can hold them too.
    static constexpr std::array<std::string_view, 10> names = {
        "Drop Shadow", "Inner Shadow", "Outer Glow",    "Inner Glow",       "Bevel & Emboss",
        "Satin",       "Stroke",       "Color Overlay", "Gradient Overlay", "Pattern Overlay",
    };

    // Getters and setters only read and write the layer or a record: the
    // dialog calls edited() after every setter call.
    struct Slider {
        std::string label;
        double minimum = 0; // in shown units
        double maximum = 0;
        std::string unit;
        double scale = 1; // shown = stored × scale
        std::string hint; // empty: no tool tip
        std::function<double()> get;
        std::function<void(double)> set; // takes a stored number
    };
    struct Colour {
        std::string label;
        std::function<uint32_t()> get;
        std::function<void(uint32_t)> set;
    };
    struct Blend {
        std::string label;
        std::function<BlendMode()> get;
        std::function<void(BlendMode)> set;
    };
    struct Options {
        std::string label;
        std::vector<std::string> choices;
        std::function<int64_t()> get;
        std::function<void(int64_t)> set;
    };
    struct Toggle {
        std::string label;
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    struct GradientChoice {
        std::string label;
        std::function<Gradient()> get;
        std::function<void(const Gradient&)> set;
    };
    struct Pattern {
        std::string label;
        std::function<std::string()> get;
        std::function<void(const std::string&)> set;
    };
    // The Blend If block of Blending Options.
    struct BlendIf {};
    using Field = std::variant<Slider, Colour, Blend, Options, Toggle, GradientChoice, Pattern, BlendIf>;

    // Attaches the layer's style (or a new empty one) switched on for the
    // session. Does not call changed.
    StyleSession(LayerPtr layer, std::function<void()> changed);

    LayerPtr layer;
    // Deep copy of the style at the start, for Cancel; null when there was none.
    LayerEffectsPtr before;
    // The style being edited: the layer's own object, attached all along.
    LayerEffectsPtr fx;
    std::function<void()> changed;
    BlendMode blend0 = BlendMode::normal;
    double opacity0 = 1;
    double fill0 = 1;
    std::shared_ptr<BlendRanges> blendIf0;
    bool wasEnabled = true;
    bool fxTouched = false;
    bool blendTouched = false;
    // The page the dialog shows; decides what edited() marks.
    int64_t shown = 0;
    // Set by finishOK and finishCancel before their last change call: the edit is over.
    bool ended = false;

    // Fresh fields bound to the records as they are now; empty for an effect
    // page whose record is absent.
    std::vector<Field> fields(int64_t page) const;
    // Whether the effect of page 0-9 is on; false when absent.
    bool on(int64_t page) const;
    // Switches the effect of page 0-9, making its record first when absent.
    void set(int64_t page, bool on);
    void edited();
    void finishOK();
    void finishCancel();
};

} // namespace vintor
