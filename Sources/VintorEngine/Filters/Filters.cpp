#include "VintorEngine/Filters/Filters.hpp"

#include "VintorEngine/Filters/FilterRows.hpp"

#include <cmath>
#include <functional>
#include <unordered_map>

namespace vintor::Filters {

namespace {

using FamilyRow = std::shared_ptr<Bitmap32> (*)(std::string_view, const Bitmap32&, const std::vector<double>&,
                                                FilterContext&);

// Lens Correction's "Edge" stands in the dialog's Transform section.
ParamSpec filterTableGrouped(ParamSpec spec, std::string group) {
    spec.group = std::move(group);
    return spec;
}

// One value a parameter: what the caller gave, its default where it gave
// none or NaN, and everything else brought into range (infinities included).
std::vector<double> filterTableRepaired(const std::vector<ParamSpec>& params, const std::vector<double>& given) {
    std::vector<double> values;
    values.reserve(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const ParamSpec& p = params[i];
        double v = i < given.size() ? given[i] : p.defaultValue;
        if (std::isnan(v)) {
            v = p.defaultValue;
        } else {
            if (v <= p.min) v = p.min;
            if (v > p.max) v = p.max;
        }
        values.push_back(v);
    }
    return values;
}

std::vector<FilterKindPtr> filterTableMakeAll() {
    std::vector<FilterKindPtr> table;
    table.reserve(44);
    auto add = [&](const char* id, const char* title, const char* menu, std::vector<ParamSpec> params,
                   FamilyRow family) {
        std::string name = id;
        FilterKind::Run row = [family, name](const Bitmap32& bitmap, const std::vector<double>& values,
                                             FilterContext& context) { return family(name, bitmap, values, context); };
        table.push_back(make(id, title, menu, std::move(params), std::move(row)));
    };
    add("gaussian", "Gaussian Blur", "Blur", {ParamSpec::make("Radius", 0.1, 250, 4, 1, " px")}, blurRow);
    add("box", "Box Blur", "Blur", {ParamSpec::make("Radius", 1, 500, 10, 0, " px")}, blurRow);
    add("motion", "Motion Blur", "Blur", {
            ParamSpec::make("Angle", -180, 180, 0, 0, "°", ParamType::angle),
            ParamSpec::make("Distance", 1, 2000, 10, 0, " px"),
        }, directionalBlurRow);
    add("radial", "Radial Blur", "Blur", {
            ParamSpec::make("Amount", 1, 100, 10),
            pick("Method", 0, "Spin", "Zoom"),
            ParamSpec::make("Center X", 0, 100, 50, 0, "%"),
            ParamSpec::make("Center Y", 0, 100, 50, 0, "%"),
        }, directionalBlurRow);
    add("surface", "Surface Blur", "Blur", {
            ParamSpec::make("Radius", 1, 100, 5, 0, " px"),
            ParamSpec::make("Threshold", 2, 255, 15, 0, " levels"),
        }, blurRow);
    add("lens", "Lens Blur", "Blur", {
            ParamSpec::make("Radius", 0, 100, 15, 0, " px"),
            ParamSpec::make("Brightness", 0, 100, 0),
            ParamSpec::make("Threshold", 0, 255, 255, 0, " levels"),
        }, directionalBlurRow);
    add("average", "Average", "Blur", {}, blurRow);
    add("sharpen", "Sharpen", "Sharpen", {}, sharpenRow);
    add("sharpenmore", "Sharpen More", "Sharpen", {}, sharpenRow);
    add("unsharp", "Unsharp Mask", "Sharpen", {
            ParamSpec::make("Amount", 1, 500, 50, 0, "%"),
            ParamSpec::make("Radius", 0.1, 250, 1, 1, " px"),
            ParamSpec::make("Threshold", 0, 255, 0, 0, " levels"),
        }, sharpenRow);
    add("smartsharpen", "Smart Sharpen", "Sharpen", {
            ParamSpec::make("Amount", 1, 500, 200, 0, "%"),
            ParamSpec::make("Radius", 0.1, 64, 1, 1, " px"),
            ParamSpec::make("Reduce Noise", 0, 100, 10, 0, "%"),
        }, sharpenRow);
    add("addnoise", "Add Noise", "Noise", {
            ParamSpec::make("Amount", 0.1, 400, 12.5, 1, "%"),
            pick("Distribution", 0, "Uniform", "Gaussian"),
            ParamSpec::make("Monochromatic", 0, 1, 0, 0, "", ParamType::check),
        }, noiseRow);
    add("despeckle", "Despeckle", "Noise", {}, noiseRow);
    add("dust", "Dust & Scratches", "Noise", {
            ParamSpec::make("Radius", 1, 100, 1, 0, " px"),
            ParamSpec::make("Threshold", 0, 255, 0, 0, " levels"),
        }, noiseRow);
    add("median", "Median", "Noise", {ParamSpec::make("Radius", 1, 100, 1, 0, " px")}, noiseRow);
    add("reducenoise", "Reduce Noise", "Noise", {
            ParamSpec::make("Strength", 0, 10, 6),
            ParamSpec::make("Preserve Details", 0, 100, 60, 0, "%"),
        }, noiseRow);
    add("mosaic", "Mosaic", "Pixelate", {ParamSpec::make("Cell Size", 2, 200, 8, 0, " px")}, pixelateRow);
    add("crystallize", "Crystallize", "Pixelate", {ParamSpec::make("Cell Size", 3, 300, 10, 0, " px")}, pixelateRow);
    add("pointillize", "Pointillize", "Pixelate", {ParamSpec::make("Cell Size", 3, 300, 5, 0, " px")}, pixelateRow);
    add("halftone", "Color Halftone", "Pixelate", {ParamSpec::make("Max. Radius", 4, 127, 8, 0, " px")}, pixelateRow);
    add("fragment", "Fragment", "Pixelate", {}, pixelateRow);
    add("lenscorrection", "Lens Correction", "", {
            ParamSpec::make("Remove Distortion", -100, 100, 0, 0, "", ParamType::slider, std::nullopt, "Geometric Distortion"),
            ParamSpec::make("Fix Red/Cyan Fringe", -100, 100, 0, 0, "", ParamType::slider, std::nullopt, "Chromatic Aberration"),
            ParamSpec::make("Fix Green/Magenta Fringe", -100, 100, 0, 0, "", ParamType::slider, std::nullopt, "Chromatic Aberration"),
            ParamSpec::make("Fix Blue/Yellow Fringe", -100, 100, 0, 0, "", ParamType::slider, std::nullopt, "Chromatic Aberration"),
            ParamSpec::make("Amount", -100, 100, 0, 0, "", ParamType::slider, std::nullopt, "Vignette"),
            ParamSpec::make("Midpoint", 0, 100, 50, 0, "", ParamType::slider, std::nullopt, "Vignette"),
            ParamSpec::make("Vertical Perspective", -100, 100, 0, 0, "", ParamType::slider, std::nullopt, "Transform"),
            ParamSpec::make("Horizontal Perspective", -100, 100, 0, 0, "", ParamType::slider, std::nullopt, "Transform"),
            ParamSpec::make("Angle", -180, 180, 0, 0, "°", ParamType::angle, std::nullopt, "Transform"),
            ParamSpec::make("Scale", 50, 150, 100, 0, "%", ParamType::slider, std::nullopt, "Transform"),
            filterTableGrouped(pick("Edge", 0, "Transparency", "Edge Extension", "Black", "White"), "Transform"),
        }, lensCorrectionRow);
    add("twirl", "Twirl", "Distort", {ParamSpec::make("Angle", -999, 999, 50, 0, "°")}, distortRow);
    add("pinch", "Pinch", "Distort", {ParamSpec::make("Amount", -100, 100, 50, 0, "%")}, distortRow);
    add("spherize", "Spherize", "Distort", {ParamSpec::make("Amount", -100, 100, 100, 0, "%")}, distortRow);
    add("wave", "Wave", "Distort", {
            ParamSpec::make("Wavelength", 1, 999, 120, 0, " px"),
            ParamSpec::make("Amplitude", 0, 999, 20, 0, " px"),
            pick("Type", 0, "Sine", "Triangle", "Square"),
        }, distortRow);
    add("ripple", "Ripple", "Distort", {
            ParamSpec::make("Amount", -999, 999, 100, 0, "%"),
            pick("Size", 1, "Small", "Medium", "Large"),
        }, distortRow);
    add("zigzag", "ZigZag", "Distort", {
            ParamSpec::make("Amount", -100, 100, 10),
            ParamSpec::make("Ridges", 1, 20, 5),
            pick("Style", 2, "Around Center", "Out From Center", "Pond Ripples"),
        }, distortRow);
    add("polar", "Polar Coordinates", "Distort", {pick("Convert", 0, "Rectangular to Polar", "Polar to Rectangular")}, distortRow);
    add("emboss", "Emboss", "Stylize", {
            ParamSpec::make("Angle", -180, 180, 135, 0, "°", ParamType::angle),
            ParamSpec::make("Height", 1, 100, 3, 0, " px"),
            ParamSpec::make("Amount", 1, 500, 100, 0, "%"),
        }, stylizeRow);
    add("findedges", "Find Edges", "Stylize", {}, stylizeRow);
    add("glowingedges", "Glowing Edges", "Stylize", {
            ParamSpec::make("Edge Width", 1, 14, 2),
            ParamSpec::make("Edge Brightness", 0, 20, 6),
            ParamSpec::make("Smoothness", 1, 15, 5),
        }, stylizeRow);
    add("solarize", "Solarize", "Stylize", {}, stylizeRow);
    add("oilpaint", "Oil Paint", "Stylize", {
            ParamSpec::make("Radius", 1, 20, 4, 0, " px"),
            ParamSpec::make("Levels", 2, 64, 24),
        }, stylizeRow);
    add("diffuse", "Diffuse", "Stylize", {}, stylizeRow);
    add("wind", "Wind", "Stylize", {
            ParamSpec::make("Strength", 1, 100, 25),
            pick("Direction", 0, "From the Right", "From the Left"),
        }, stylizeRow);
    add("clouds", "Clouds", "Render", {}, renderRow);
    add("diffclouds", "Difference Clouds", "Render", {}, renderRow);
    add("lensflare", "Lens Flare", "Render", {
            ParamSpec::make("Brightness", 10, 300, 100, 0, "%"),
            ParamSpec::make("Center X", 0, 100, 35, 0, "%"),
            ParamSpec::make("Center Y", 0, 100, 35, 0, "%"),
        }, renderRow);
    add("vignette", "Vignette", "Render", {
            ParamSpec::make("Amount", -100, 100, -50),
            ParamSpec::make("Midpoint", 0, 100, 50),
            ParamSpec::make("Feather", 0, 100, 50),
            ParamSpec::make("Roundness", -100, 100, 0),
        }, renderRow);
    add("highpass", "High Pass", "Other", {ParamSpec::make("Radius", 0.1, 250, 10, 1, " px")}, otherRow);
    add("offset", "Offset", "Other", {
            ParamSpec::make("Horizontal", -8000, 8000, 0, 0, " px"),
            ParamSpec::make("Vertical", -8000, 8000, 0, 0, " px"),
            pick("Undefined Areas", 0, "Wrap Around", "Repeat Edge Pixels", "Set to Transparent"),
        }, otherRow);
    add("maximum", "Maximum", "Other", {ParamSpec::make("Radius", 1, 100, 1, 0, " px")}, otherRow);
    add("minimum", "Minimum", "Other", {ParamSpec::make("Radius", 1, 100, 1, 0, " px")}, otherRow);
    return table;
}

struct FilterTableIdHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

using FilterTableIndex = std::unordered_map<std::string, FilterKindPtr, FilterTableIdHash, std::equal_to<>>;

const FilterTableIndex& filterTableIndex() {
    static const FilterTableIndex index = [] {
        FilterTableIndex m;
        for (const auto& kind : all()) m.emplace(kind->id, kind);
        return m;
    }();
    return index;
}

} // namespace

const std::vector<FilterKindPtr>& all() {
    // A function-local static is built exactly once, also under concurrent first use.
    static const std::vector<FilterKindPtr> table = filterTableMakeAll();
    return table;
}

const std::vector<std::string>& menus() {
    static const std::vector<std::string> names = {"Blur",    "Sharpen", "Noise",  "Pixelate",
                                                   "Distort", "Stylize", "Render", "Other"};
    return names;
}

FilterKindPtr get(std::string_view id) {
    const auto& index = filterTableIndex();
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}

bool has(std::string_view id) { return get(id) != nullptr; }

std::vector<double> defaults(const FilterKind& kind) {
    std::vector<double> values;
    values.reserve(kind.params.size());
    for (const ParamSpec& p : kind.params) values.push_back(p.defaultValue);
    return values;
}

ParamSpec pickFrom(std::string name, int64_t defaultIndex, std::vector<std::string> choices) {
    const double last = double(choices.size()) - 1;
    return ParamSpec::make(std::move(name), 0, last, double(defaultIndex), 0, "", ParamType::choice,
                           std::move(choices));
}

FilterKindPtr make(std::string id, std::string title, std::string menu, std::vector<ParamSpec> params,
                   FilterKind::Run row) {
    FilterKind::Run run = [params, row = std::move(row)](const Bitmap32& bitmap, const std::vector<double>& given,
                                                         FilterContext& context) -> std::shared_ptr<Bitmap32> {
        if (context.cancel) context.cancel->check();
        if (bitmap.w < 1 || bitmap.h < 1) return std::make_shared<Bitmap32>(bitmap.w, bitmap.h);
        auto result = row(bitmap, filterTableRepaired(params, given), context);
        // After the kernel has returned, so after every report it made.
        if (result && context.progress) context.progress(1.0);
        return result;
    };
    return std::make_shared<const FilterKind>(std::move(id), std::move(title), std::move(menu), std::move(params),
                                              std::move(run));
}

} // namespace vintor::Filters
