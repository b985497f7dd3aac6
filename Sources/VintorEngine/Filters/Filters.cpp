/*
 * Holds the table of filters and turns a caller's raw numbers into values a kernel can use. The
 * families' rows are gathered on first use into one list in menu order, and an index over the same
 * objects serves lookups by id. The run function that make wraps around a kernel checks for
 * cancellation, repairs the given values, calls the kernel and reports completion. The kernel then
 * asks FilterParams for its values by name, not by position.
 */
#include "VintorEngine/Filters/Filters.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Filters/FilterRows.hpp"

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace vintor {

// Finds the value through the parameter's position and, when read is set, marks that position as
// used. A missing or non-finite value gives the default, while an unknown name throws, since it is
// a mistake in the code and not in the input.
double FilterParams::number(std::string_view name) const {
    const int64_t found = Filters::position(params, name);
    if (found < 0) throw std::logic_error("the filter has no parameter \"" + std::string(name) + "\"");
    const size_t i = size_t(found);
    if (read && i < read->size()) (*read)[i] = true;
    return i < values.size() && std::isfinite(values[i]) ? values[i] : params[i].defaultValue;
}

int64_t FilterParams::whole(std::string_view name) const { return toInt(number(name)); }

bool FilterParams::on(std::string_view name) const { return number(name) >= 0.5; }

namespace Filters {

namespace {

// One value a parameter: what the caller gave, its default where it gave
// none or NaN, and everything else brought into range (infinities included).
std::vector<double> filterTableRepaired(const std::vector<ParamSpec>& params, const std::vector<double>& given) {
    std::vector<double> values;
    values.reserve(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const ParamSpec& p = params[i];
        double v = i < given.size() ? given[i] : p.defaultValue;
        // NaN needs its own test because both range comparisons are false for it, so it would pass
        // through unchanged.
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

// The families add their rows in menu order, Lens Correction (in no
// submenu) between Pixelate and Distort.
std::vector<FilterKindPtr> filterTableMakeAll() {
    std::vector<FilterKindPtr> table;
    table.reserve(44);
    addBlurRows(table);
    addSharpenRows(table);
    addNoiseRows(table);
    addPixelateRows(table);
    addLensCorrectionRow(table);
    addDistortRows(table);
    addStylizeRows(table);
    addRenderRows(table);
    addOtherRows(table);
    return table;
}

// Together with std::equal_to<> this lets find take a string_view without building a std::string.
// Stored ids are hashed through the same view, so equal text gives equal hashes.
struct FilterTableIdHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

using FilterTableIndex = std::unordered_map<std::string, FilterKindPtr, FilterTableIdHash, std::equal_to<>>;

const FilterTableIndex& filterTableIndex() {
    static const FilterTableIndex index = [] {
        FilterTableIndex m;
        // emplace keeps the existing entry, so if two rows shared an id, the earlier one would be
        // found.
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

int64_t position(const std::vector<ParamSpec>& params, std::string_view name) {
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].name == name) return int64_t(i);
    return -1;
}

ParamSpec pickFrom(std::string name, int64_t defaultIndex, std::vector<std::string> choices) {
    // Computed before choices is moved away below. Three choices give the range 0 to 2, so the
    // value is an index into them.
    const double last = double(choices.size()) - 1;
    return ParamSpec::make(std::move(name), 0, last, double(defaultIndex), 0, "", ParamType::choice,
                           std::move(choices));
}

FilterKindPtr make(std::string id, std::string title, std::string menu, std::vector<ParamSpec> params,
                   FilterKind::Kernel kernel, FilterMargin margin) {
    // The lambda keeps its own copies of params and kernel, because the originals are moved into
    // the FilterKind afterwards.
    FilterKind::Run run = [params, kernel](const Bitmap32& bitmap, const std::vector<double>& given,
                                           FilterContext& context) -> std::shared_ptr<Bitmap32> {
        if (context.cancel) context.cancel->check();
        // Kernels can therefore rely on at least one pixel; an empty picture gives a new one of
        // the same size, without a progress report.
        if (bitmap.w < 1 || bitmap.h < 1) return std::make_shared<Bitmap32>(bitmap.w, bitmap.h);
        const std::vector<double> values = filterTableRepaired(params, given);
        auto result = kernel(bitmap, FilterParams(params, values), context);
        // After the kernel has returned, so after every report it made.
        if (result && context.progress) context.progress(1.0);
        return result;
    };
    return std::make_shared<const FilterKind>(std::move(id), std::move(title), std::move(menu), std::move(params),
                                              std::move(run), std::move(kernel), margin);
}

} // namespace Filters

} // namespace vintor
