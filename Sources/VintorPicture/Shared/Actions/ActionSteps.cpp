#include "VintorPicture/Shared/Actions/ActionSteps.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"
#include "VintorPicture/Shared/Actions/ActionsCore.hpp"
#include "VintorPicture/Shared/Adjusting/FilterRunning.hpp"
#include "VintorPicture/Shared/Develop/DevelopPanels.hpp"
#include "VintorPicture/Shared/Files/PictureSizes.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vintor {

namespace {

// Each operation's stored keys, beside the settings they name below.
namespace Keys {
namespace Filter {
constexpr std::string_view id = "id";
constexpr std::string_view values = "v";
} // namespace Filter
namespace Adjust {
constexpr std::string_view kind = "kind";
constexpr std::string_view values = "v";
constexpr std::string_view curves = "curves";
constexpr std::string_view cube = "cube";
} // namespace Adjust
namespace CameraRaw {
constexpr std::string_view settings = "s";
} // namespace CameraRaw
namespace ImageSize {
constexpr std::string_view width = "w";
constexpr std::string_view height = "h";
constexpr std::string_view resampling = "q";
constexpr std::string_view dpi = "dpi";
constexpr std::string_view keep = "keep";
} // namespace ImageSize
namespace CanvasSize {
constexpr std::string_view x = "x";
constexpr std::string_view y = "y";
constexpr std::string_view width = "w";
constexpr std::string_view height = "h";
constexpr std::string_view anchorX = "ax";
constexpr std::string_view anchorY = "ay";
} // namespace CanvasSize
} // namespace Keys

std::string quoted(const std::string& title) { return "\u201C" + title + "\u201D"; }

// What a step that cannot be played says, whole.
const char* const matchColorStop = "Match Color cannot be played back (its source picture may not be open): do it by hand.";
const char* const badSizeStop = "The recorded size is not one a picture can have.";
const char* const emptyCanvasStop = "The recorded canvas size is empty.";

// Recorded params: a number of any kind (its double value, NaN and infinities
// as they are), a text, a flag, a list; none for a value of another type.
const JSON* param(const ActionStep& step, std::string_view key) {
    return step.params ? JRead::field(&*step.params, key) : nullptr;
}
std::optional<double> number(const JSON* value) {
    if (!value) return std::nullopt;
    if (value->kind() == JSON::Kind::integer) return double(value->intValue());
    if (value->kind() == JSON::Kind::real) return value->doubleValue();
    return std::nullopt;
}
std::optional<double> number(const ActionStep& step, std::string_view key) { return number(param(step, key)); }
// A finite number; none otherwise.
std::optional<double> finite(const ActionStep& step, std::string_view key) {
    const std::optional<double> value = number(step, key);
    return value && std::isfinite(*value) ? value : std::nullopt;
}
// The fraction cut off; missing gives 0, NaN 0 and what no picture could
// hold stays far outside every size.
int64_t whole(const ActionStep& step, std::string_view key) { return toInt(number(step, key).value_or(0)); }
std::string text(const ActionStep& step, std::string_view key) {
    return JRead::string(param(step, key)).value_or(std::string());
}

JSON reals(const std::vector<double>& values) {
    JSON::Array list;
    list.reserve(values.size());
    for (double v : values) list.push_back(JSON::real(v));
    return JSON::array(std::move(list));
}

// A setting given by its key and what it means; its range and default as the
// engine's parameter rows hold them.
StepParam setting(std::string_view key, std::string help, double min = 0, double max = 0, double start = 0,
                  std::optional<std::vector<std::string>> choices = std::nullopt) {
    return {key, std::move(help), ParamSpec::make(std::string(key), min, max, start, 0, {}, ParamType::slider,
                                                  std::move(choices))};
}

std::vector<std::string> resamplingChoices() {
    std::vector<std::string> names;
    for (const ActionSteps::ResamplingName& r : ActionSteps::resamplingNames) names.emplace_back(r.name);
    return names;
}

Resampling resamplingNamed(const std::string& name) {
    for (const ActionSteps::ResamplingName& r : ActionSteps::resamplingNames)
        if (r.name == name) return r.quality;
    return Resampling::bicubic;
}

std::string_view nameOf(Resampling quality) {
    for (const ActionSteps::ResamplingName& r : ActionSteps::resamplingNames)
        if (r.quality == quality) return r.name;
    return "Bicubic";
}

// The panel's details

// A size: its fraction dropped, 0 when missing or no number, and held within
// toInt's bounds when out of all proportion.
int64_t wholeDetail(const JSON* value) {
    if (value && value->kind() == JSON::Kind::integer) return value->intValue();
    return toInt(number(value).value_or(0));
}

std::function<std::string(const JSON&)> sizeDetail(std::string_view width, std::string_view height) {
    return [width, height](const JSON& params) {
        return decimal(wholeDetail(JRead::field(&params, width))) + " × " +
               decimal(wholeDetail(JRead::field(&params, height))) + " px";
    };
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += ", ";
        out += part;
    }
    return out;
}

std::string filterDetail(const JSON& params) {
    std::vector<std::string> values;
    if (const JSON::Array* list = JRead::array(JRead::field(&params, Keys::Filter::values)))
        for (const JSON& element : *list)
            if (std::optional<double> value = number(&element)) values.push_back(ActionStep::say(*value));
    return joined(values);
}

// The first four settings that are not zero; the radius and detail of
// sharpening act only with it, so they are passed over.
std::string cameraRawDetail(const JSON& params) {
    const JSON* settings = JRead::field(&params, Keys::CameraRaw::settings);
    if (!settings || settings->kind() != JSON::Kind::object) return {};
    std::vector<std::string> entries;
    for (const DevelopSettings::Field& field : DevelopSettings::fields()) {
        const std::string_view key = field.name;
        if (field.value == &DevelopSettings::sharpenRadius || field.value == &DevelopSettings::sharpenDetail) continue;
        const std::optional<double> value = number(JRead::field(settings, key));
        if (!value || *value == 0) continue;
        entries.push_back(std::string(key) + " " + ActionStep::say(*value));
        if (entries.size() == 4) break;
    }
    return joined(entries);
}

// Filters and the tonal kinds: the kind of the id and the recorded values, or
// the defaults when their count is not the kind's.
std::pair<FilterKindPtr, std::vector<double>> filterOf(const ActionStep& step) {
    const std::string id = text(step, Keys::Filter::id);
    if (id == "matchcolor") throw ActionError(matchColorStop);
    FilterKindPtr kind = FilterRunning::find(id);
    if (!kind) throw ActionError("The filter " + quoted(step.title) + " is not in this version.");
    std::vector<double> values = JRead::doubles(param(step, Keys::Filter::values)).value_or(std::vector<double>());
    if (values.size() != kind->params.size()) values = Filters::defaults(*kind);
    return {kind, values};
}

StepOperation filterOperation() {
    return {.kind = "filter",
            .title = "Filter",
            .menu = "Filter",
            .params = {setting(Keys::Filter::id, "The filter's id in the engine's table."),
                       setting(Keys::Filter::values,
                               "The filter's values in the order of its parameters; the defaults when their count "
                               "is not the filter's.")},
            .apply = [](const ActionStep& step, PictureWindowModel& window,
                        StepWindows& windows) {
                auto [kind, values] = filterOf(step);
                windows.applyFilter(window, kind, values);
            },
            .ask = [](const ActionStep& step, PictureWindowModel& window, StepWindows& windows) {
                auto [kind, values] = filterOf(step);
                window.filterValues[kind->id] = values;
                windows.askFilter(window, kind);
            },
            .detail = filterDetail};
}

// A fresh adjustment of the kind with the recorded values, curves and look table.
std::shared_ptr<Adjustment> adjustmentOf(const ActionStep& step) {
    const std::string kind = text(step, Keys::Adjust::kind);
    // An id no kind answers would play Brightness/Contrast under its name.
    if (!Adjustments::has(kind)) throw ActionError(ActionSteps::unknownKind(step.title));
    auto adjustment = std::make_shared<Adjustment>(kind);
    if (const auto values = JRead::doubles(param(step, Keys::Adjust::values));
        values && values->size() == adjustment->v.size())
        adjustment->v = *values;
    if (const JSON::Array* curves = JRead::array(param(step, Keys::Adjust::curves))) {
        std::vector<std::vector<double>> lists;
        for (const JSON& curve : *curves) lists.push_back(JRead::doubles(&curve).value_or(std::vector<double>()));
        adjustment->curves = std::move(lists);
    }
    if (const auto cube = JRead::string(param(step, Keys::Adjust::cube));
        cube && kind == "colorlookup" && !adjustment->v.empty()) {
        std::shared_ptr<const Lut3D> table = Lut3D::parseCube(*cube, step.title);
        if (!table) throw ActionError("The look table recorded with " + quoted(step.title) + " cannot be read.");
        adjustment->lut = std::move(table);
        // Past the built-in looks: the table is the adjustment's own.
        adjustment->v[0] = double(Lut3D::builtIn().size());
    }
    adjustment->changed();
    return adjustment;
}

StepOperation adjustOperation() {
    return {.kind = "adjust",
            .title = "Adjustment",
            .menu = "Image/Adjustments",
            .params = {setting(Keys::Adjust::kind, "The adjustment kind's id."),
                       setting(Keys::Adjust::values, "The kind's values, in the order of its rows."),
                       setting(Keys::Adjust::curves, "Curves' points per channel, as x, y pairs."),
                       setting(Keys::Adjust::cube, "A look table loaded from a file, as .cube text.")},
            .apply = [](const ActionStep& step, PictureWindowModel& window,
                        StepWindows& windows) { windows.applyAdjustment(window, adjustmentOf(step), step.title); },
            // Only the kind reaches the adjustment's own dialog.
            .ask = [](const ActionStep& step, PictureWindowModel& window,
                      StepWindows& windows) { windows.askAdjustment(window, adjustmentOf(step)->kind); },
            // The panel shows an adjustment's title alone.
            .detail = nullptr};
}

StepOperation cameraRawOperation() {
    return {.kind = "cameraraw",
            .title = "Camera Raw Filter",
            .menu = "Filter/Camera Raw Filter",
            .params = {setting(Keys::CameraRaw::settings,
                               "The develop settings by their stored names; those missing keep their defaults.")},
            .apply = [](const ActionStep& step, PictureWindowModel& window,
                        StepWindows& windows) {
                const JSON* settings = param(step, Keys::CameraRaw::settings);
                windows.applyDevelop(window, *DevelopPanels::settings(JRead::object(settings) ? settings : nullptr));
            },
            .ask = [](const ActionStep&, PictureWindowModel& window,
                      StepWindows& windows) { windows.askDevelop(window); },
            .detail = cameraRawDetail};
}

// The recorded size (the height kept in proportion when recorded so) through
// Image Size's own operation.
void playImageSize(const ActionStep& step, PictureWindowModel& window, StepWindows& windows) {
    Document& d = window.doc();
    const int64_t width = whole(step, Keys::ImageSize::width);
    int64_t height = whole(step, Keys::ImageSize::height);
    if (JRead::boolean(param(step, Keys::ImageSize::keep)).value_or(false) && width > 0)
        height = std::max<int64_t>(1, toInt(std::round(double(d.height()) * double(width) / double(d.width()))));
    // Within what the dialog takes, and never more pixels than a picture may have.
    if (SizeDialogs::refusal(width, height, false)) throw ActionError(badSizeStop);
    const std::optional<double> dpi = finite(step, Keys::ImageSize::dpi);
    const double resolution = dpi && *dpi > 0 ? *dpi : d.dpi;
    window.finishTool();
    if (width == d.width() && height == d.height()) {
        if (resolution == d.dpi) return;
        d.dpi = resolution;
        windows.canvasChanged(window, "Image Size");
        return;
    }
    d.dpi = resolution;
    windows.resizeImage(window, width, height, resamplingNamed(text(step, Keys::ImageSize::resampling)));
}

StepOperation imageSizeOperation() {
    const double most = double(SizeDialogs::largestSide);
    return {.kind = "imagesize",
            .title = "Image Size",
            .menu = "Image/Image Size",
            .params = {setting(Keys::ImageSize::width, "The new width in pixels.", 1, most, 1),
                       setting(Keys::ImageSize::height, "The new height in pixels.", 1, most, 1),
                       setting(Keys::ImageSize::resampling, "How the pixels are resampled.", 0, 3, 2,
                               resamplingChoices()),
                       setting(Keys::ImageSize::dpi, "The resolution in pixels an inch; the picture's own when none.",
                               0, std::numeric_limits<double>::max(), 0),
                       setting(Keys::ImageSize::keep,
                               "The height follows the width in the picture's proportion when played.", 0, 1, 0)},
            .apply = playImageSize,
            .ask = [](const ActionStep&, PictureWindowModel& window,
                      StepWindows& windows) { windows.askImageSize(window); },
            .detail = sizeDetail(Keys::ImageSize::width, Keys::ImageSize::height)};
}

// The recorded canvas, placed by its anchor when it has one, through Canvas
// Size's own operation.
void playCanvasSize(const ActionStep& step, PictureWindowModel& window, StepWindows& windows) {
    const Document& d = window.doc();
    int64_t x = whole(step, Keys::CanvasSize::x), y = whole(step, Keys::CanvasSize::y);
    const int64_t width = whole(step, Keys::CanvasSize::width), height = whole(step, Keys::CanvasSize::height);
    if (width <= 0 || height <= 0) throw ActionError(emptyCanvasStop);
    if (SizeDialogs::refusal(width, height, true)) throw ActionError(badSizeStop);
    if (const std::optional<double> ax = finite(step, Keys::CanvasSize::anchorX)) {
        const double ay = finite(step, Keys::CanvasSize::anchorY).value_or(0.5);
        x = -toInt(std::round(double(width - d.width()) * *ax));
        y = -toInt(std::round(double(height - d.height()) * ay));
    }
    // Farther off than any side a picture may have is no canvas the dialog makes.
    if (std::max(std::abs(x), std::abs(y)) > SizeDialogs::largestSide) throw ActionError(badSizeStop);
    window.finishTool();
    windows.setCanvasSize(window, RectI(x, y, width, height));
}

StepOperation canvasSizeOperation() {
    const double most = double(SizeDialogs::largestSide);
    return {.kind = "canvassize",
            .title = "Canvas Size",
            .menu = "Image/Canvas Size",
            .params = {setting(Keys::CanvasSize::x, "The old picture's left edge on the new canvas, negated.", -most,
                               most, 0),
                       setting(Keys::CanvasSize::y, "The old picture's top edge on the new canvas, negated.", -most,
                               most, 0),
                       setting(Keys::CanvasSize::width, "The canvas width in pixels.", 1, most, 1),
                       setting(Keys::CanvasSize::height, "The canvas height in pixels.", 1, most, 1),
                       setting(Keys::CanvasSize::anchorX,
                               "Where the picture stays across the added width, 0 left to 1 right; when present it "
                               "places the canvas instead of x and y.",
                               0, 1, 0.5),
                       setting(Keys::CanvasSize::anchorY, "The same down the added height, 0 top to 1 bottom.", 0, 1,
                               0.5)},
            .apply = playCanvasSize,
            .ask = [](const ActionStep&, PictureWindowModel& window,
                      StepWindows& windows) { windows.askCanvasSize(window); },
            .detail = sizeDetail(Keys::CanvasSize::width, Keys::CanvasSize::height)};
}

void record(std::string_view kind, const std::string& title, std::map<std::string, JSON> params) {
    const StepOperation* operation = ActionSteps::find(kind);
    // Only what a description declares is written.
    for (const auto& entry : params) operation->param(entry.first);
    ActionsCenter::shared().recorded(std::string(operation->kind), title, std::move(params));
}

} // namespace

const StepParam& StepOperation::param(std::string_view key) const {
    for (const StepParam& p : params)
        if (p.key == key) return p;
    throw std::logic_error("no setting " + std::string(key) + " in " + std::string(kind));
}

namespace ActionSteps {

const std::vector<StepOperation>& all() {
    static const std::vector<StepOperation> table = {filterOperation(), adjustOperation(), cameraRawOperation(),
                                                      imageSizeOperation(), canvasSizeOperation()};
    return table;
}

const StepOperation* find(std::string_view kind) {
    for (const StepOperation& operation : all())
        if (operation.kind == kind) return &operation;
    return nullptr;
}

std::string detail(const ActionStep& step) {
    if (step.kind == "menu") return step.detail();
    const StepOperation* operation = find(step.kind);
    return operation && operation->detail && step.params ? operation->detail(*step.params) : std::string();
}

std::string unknownKind(const std::string& title) {
    return quoted(title) + " is a kind of step this version cannot play.";
}

std::map<std::string, JSON> filterParams(const FilterKind& kind, const std::vector<double>& values) {
    return {{std::string(Keys::Filter::id), JSON::string(kind.id)}, {std::string(Keys::Filter::values), reals(values)}};
}

void recordFilter(const FilterKind& kind, const std::vector<double>& values) {
    record("filter", kind.title, filterParams(kind, values));
}

void recordAdjustment(const Adjustment& adjustment, const std::string& title) {
    std::map<std::string, JSON> params;
    params[std::string(Keys::Adjust::kind)] = JSON::string(adjustment.kind);
    params[std::string(Keys::Adjust::values)] = reals(adjustment.v);
    if (adjustment.curves) {
        JSON::Array lists;
        for (const auto& points : *adjustment.curves) lists.push_back(reals(points));
        params[std::string(Keys::Adjust::curves)] = JSON::array(std::move(lists));
    }
    // Only a look loaded from a file needs its table carried along; the
    // built-in ones are found again by their number.
    if (adjustment.kind == "colorlookup" && adjustment.lut && !adjustment.v.empty() &&
        std::round(adjustment.v[0]) >= double(Lut3D::builtIn().size()))
        params[std::string(Keys::Adjust::cube)] = JSON::string(adjustment.lut->toCube());
    record("adjust", title, std::move(params));
}

void recordDevelop(const DevelopSettings& settings, const std::string& title) {
    record("cameraraw", title, {{std::string(Keys::CameraRaw::settings), DevelopPanels::json(settings)}});
}

void recordImageSize(int64_t width, int64_t height, Resampling quality, double dpi, bool keep) {
    record("imagesize", "Image Size",
           {{std::string(Keys::ImageSize::width), JSON::integer(width)},
            {std::string(Keys::ImageSize::height), JSON::integer(height)},
            {std::string(Keys::ImageSize::resampling), JSON::string(std::string(nameOf(quality)))},
            {std::string(Keys::ImageSize::dpi), JSON::real(dpi)},
            {std::string(Keys::ImageSize::keep), JSON::boolean(keep)}});
}

void recordCanvasSize(const RectI& rect, double anchorX, double anchorY) {
    record("canvassize", "Canvas Size",
           {{std::string(Keys::CanvasSize::x), JSON::integer(rect.x)},
            {std::string(Keys::CanvasSize::y), JSON::integer(rect.y)},
            {std::string(Keys::CanvasSize::width), JSON::integer(rect.w)},
            {std::string(Keys::CanvasSize::height), JSON::integer(rect.h)},
            {std::string(Keys::CanvasSize::anchorX), JSON::real(anchorX)},
            {std::string(Keys::CanvasSize::anchorY), JSON::real(anchorY)}});
}

} // namespace ActionSteps

} // namespace vintor
