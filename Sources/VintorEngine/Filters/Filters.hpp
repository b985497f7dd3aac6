#pragma once

// The filter registry: every filter the engine runs, reached by id.

#include "VintorEngine/Core/ParamSpec.hpp"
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

// A run's values as its kernel reads them: by the parameter's name, never by
// position, so a row's parameter list is the one place that says what each
// value means. A view over the caller's lists, valid while they are.
class FilterParams {
public:
    // values in the order of params; read, when given, has one flag a
    // parameter and marks each parameter asked for (tests see what a kernel
    // reads; kernels read before their workers start).
    FilterParams(const std::vector<ParamSpec>& params, const std::vector<double>& values,
                 std::vector<bool>* read = nullptr)
        : params(params), values(values), read(read) {}

    // The named parameter's value; its default where the list lacks it or
    // holds something that is not a finite number. A name the parameters do
    // not declare is a fault in the kernel: std::logic_error.
    double number(std::string_view name) const;
    // The value cut toward zero (saturating), for sizes, steps and choices.
    int64_t whole(std::string_view name) const;
    // Whether a check box, or the second of two choices, is on (0.5 or more).
    bool on(std::string_view name) const;

private:
    const std::vector<ParamSpec>& params;
    const std::vector<double>& values;
    std::vector<bool>* read;
};

// How a smart object's filter of a kind uses the margin drawn around its picture.
enum class FilterMargin {
    // As far as its radius or distance reaches.
    reach,
    // Needs none: adjustments never spread.
    none,
    // Never runs on it: its effect is tied to the picture's own extent
    // (rendered over it or distorting it, offsets, a centre).
    picture,
};

// Whether applying a kind makes it the one Filter > Last Filter runs again.
enum class FilterAgain {
    // The kinds of the Filter menus.
    remembered,
    // One-off kinds listed elsewhere (the tonal ones under Image > Adjustments).
    never,
};

// One registered filter; immutable once made and shared by reference.
class FilterKind {
public:
    // May throw (cancellation among others).
    using Run = std::function<std::shared_ptr<Bitmap32>(const Bitmap32&, const std::vector<double>&, FilterContext&)>;
    // What a table row computes: handed a bitmap at least 1 x 1, values that
    // are in range, and the run's context; returns a new bitmap of the same
    // size and leaves the input as it is. May throw (cancellation among others).
    using Kernel = std::function<std::shared_ptr<Bitmap32>(const Bitmap32&, const FilterParams&, FilterContext&)>;

    FilterKind(std::string id, std::string title, std::string menu, std::vector<ParamSpec> params, Run run,
               Kernel kernel = nullptr, FilterMargin margin = FilterMargin::reach,
               FilterAgain again = FilterAgain::remembered)
        : id(std::move(id)), title(std::move(title)), menu(std::move(menu)), params(std::move(params)),
          run(std::move(run)), kernel(std::move(kernel)), margin(margin), again(again) {}

    const std::string id;
    const std::string title;
    // The Filter submenu that lists it; "" for none.
    const std::string menu;
    const std::vector<ParamSpec> params;
    const Run run;
    // The row's own computation, which run wraps; none for a kind made around
    // a run directly.
    const Kernel kernel;
    const FilterMargin margin;
    const FilterAgain again;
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
// Where the parameter of that name stands in params (and so in a kind's
// values); -1 when none has it.
int64_t position(const std::vector<ParamSpec>& params, std::string_view name);

// A choice parameter: 0 to the last choice's index, starting at defaultIndex.
ParamSpec pickFrom(std::string name, int64_t defaultIndex, std::vector<std::string> choices);
template <class... Choices>
ParamSpec pick(std::string name, int64_t defaultIndex, Choices&&... choices) {
    return pickFrom(std::move(name), defaultIndex, {std::string(std::forward<Choices>(choices))...});
}

// A kind whose run repairs what it is handed before calling kernel: a
// cancelled token throws, an empty bitmap comes back empty without a call, and
// kernel gets exactly one value per parameter, missing or NaN ones replaced by
// the default and the rest clamped into range. A successful run ends with
// progress 1.0.
FilterKindPtr make(std::string id, std::string title, std::string menu, std::vector<ParamSpec> params,
                   FilterKind::Kernel kernel, FilterMargin margin = FilterMargin::reach);

} // namespace Filters

} // namespace vintor
