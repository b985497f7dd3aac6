#pragma once

// The filter registry: every filter the engine runs, reached by id.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

// What a filter run needs besides pixels and values; shared with the kernel's workers.
class FilterContext {
public:
    FilterContext(std::shared_ptr<CancelToken> cancel, uint32_t foreground, uint32_t background, int64_t seed,
                  std::function<void(double)> progress)
        : cancel(std::move(cancel)), foreground(foreground), background(background), seed(seed),
          progress(std::move(progress)) {}

    std::shared_ptr<CancelToken> cancel;
    uint32_t foreground;
    uint32_t background;
    int64_t seed;
    std::function<void(double)> progress;
    // Coverage over the bitmap being filtered, one byte a pixel; none without a selection.
    std::optional<std::vector<uint8_t>> selected;
};

// One registered filter; immutable once made and shared by reference.
class FilterKind {
public:
    // May throw (cancellation among others).
    using Run = std::function<std::shared_ptr<Bitmap32>(const Bitmap32&, const std::vector<double>&, FilterContext&)>;

    FilterKind(std::string id, std::string title, std::string menu, std::vector<ParamSpec> params, Run run)
        : id(std::move(id)), title(std::move(title)), menu(std::move(menu)), params(std::move(params)),
          run(std::move(run)) {}

    const std::string id;
    const std::string title;
    // The Filter submenu that lists it; "" for none.
    const std::string menu;
    const std::vector<ParamSpec> params;
    const Run run;
};

using FilterKindPtr = std::shared_ptr<const FilterKind>;

namespace Filters {

// The 44 filter kinds in menu order, built once on first use (from any thread).
const std::vector<FilterKindPtr>& all();
// The Filter submenus in menu order.
const std::vector<std::string>& menus();
// The kind of all() with exactly this id (case-sensitive); none for any other.
FilterKindPtr get(std::string_view id);
bool has(std::string_view id);
// Each parameter's default, in order; works for any kind.
std::vector<double> defaults(const FilterKind& kind);

// A choice parameter: 0 to the last choice's index, starting at defaultIndex.
ParamSpec pickFrom(std::string name, int64_t defaultIndex, std::vector<std::string> choices);
template <class... Choices>
ParamSpec pick(std::string name, int64_t defaultIndex, Choices&&... choices) {
    return pickFrom(std::move(name), defaultIndex, {std::string(std::forward<Choices>(choices))...});
}

// A kind whose run repairs what it is handed before calling row: a cancelled
// token throws, an empty bitmap comes back empty without a call, and row gets
// exactly one value per parameter, missing or NaN ones replaced by the default
// and the rest clamped into range. A successful run ends with progress 1.0.
FilterKindPtr make(std::string id, std::string title, std::string menu, std::vector<ParamSpec> params,
                   FilterKind::Run row);

} // namespace Filters

} // namespace vintor
