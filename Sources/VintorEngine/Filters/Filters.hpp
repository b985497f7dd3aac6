#pragma once

// The filter registry: every filter the engine runs, reached by id. The table
// and its kernels arrive with the filters subsystem; for now it is empty.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Core.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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

// Every registered filter in menu order.
const std::vector<FilterKindPtr>& all();
// Filter id to kind, built once from all() on first use.
const std::unordered_map<std::string, FilterKindPtr>& byId();

} // namespace Filters

} // namespace vintor
