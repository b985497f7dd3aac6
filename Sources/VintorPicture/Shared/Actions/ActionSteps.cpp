/*
 * Recording and playing meet here. A command hands its settings to StepOperation::record, which
 * checks their keys and passes them to the recorder; later a stored step is matched to its
 * operation by kind, and its params are read back through the small readers below. Those readers
 * never fail on a missing or mistyped value but give none, 0 or empty text. Nothing is cached:
 * each lookup asks the installed windows again, so it finds nothing until they are set.
 */
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Shared/Actions/ActionPlayer.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"

#include <cmath>

namespace vintor {

namespace {

// A size: its fraction dropped, 0 when missing or no number, and held within
// toInt's bounds when out of all proportion.
int64_t wholeDetail(const JSON* value) {
    // Returned directly because a detour through double would round integers beyond 2^53:
    // 9007199254740993 would become 9007199254740992.
    if (value && value->kind() == JSON::Kind::integer) return value->intValue();
    return toInt(ActionSteps::number(value).value_or(0));
}

} // namespace

void StepOperation::record(const std::string& stepTitle, std::map<std::string, JSON> values) const {
    // Only what the description declares is written.
    for (const auto& entry : values) param(entry.first);
    // The map is moved from here, so the key check has to come before this.
    ActionRecorder::shared().recorded(std::string(kind), stepTitle, std::move(values));
}

namespace ActionSteps {

// The references point at the registry's own operations and hold only as long as it keeps them.
std::vector<std::reference_wrapper<const StepOperation>> all() {
    std::vector<std::reference_wrapper<const StepOperation>> found;
    if (ActionPlayer::windows)
        for (const auto& entry : ActionPlayer::windows->commands().steps()) found.emplace_back(*entry.second);
    return found;
}

const StepOperation* find(std::string_view kind) {
    return ActionPlayer::windows ? ActionPlayer::windows->commands().step(kind) : nullptr;
}

std::string detail(const ActionStep& step) {
    if (step.kind == "menu") return step.detail();
    const StepOperation* operation = find(step.kind);
    return operation && operation->detail && step.params ? operation->detail(*step.params) : std::string();
}

std::string unknownKind(const std::string& title) {
    return quoted(title) + " is a kind of step this version cannot play.";
}

std::string quoted(const std::string& title) { return "\u201C" + title + "\u201D"; }

StepParam setting(std::string_view key, std::string help, double min, double max, double start,
                  std::optional<std::vector<std::string>> choices) {
    return {key, std::move(help), ParamSpec::make(std::string(key), min, max, start, 0, {}, ParamType::slider,
                                                  std::move(choices))};
}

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

// NaN and infinities count as missing, so a caller's fallback covers them too.
std::optional<double> finite(const ActionStep& step, std::string_view key) {
    const std::optional<double> value = number(step, key);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// Integers pass through double here, exact up to 2^53.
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

// The returned function keeps views of both keys, not copies, so their text must outlive it, as
// string literals do.
std::function<std::string(const JSON&)> sizeDetail(std::string_view width, std::string_view height) {
    return [width, height](const JSON& params) {
        return decimal(wholeDetail(JRead::field(&params, width))) + " × " +
               decimal(wholeDetail(JRead::field(&params, height))) + " px";
    };
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        // The test is on the text so far, not on the part: "" and "a" give "a", but "a", "" and
        // "b" give "a, , b".
        if (!out.empty()) out += ", ";
        out += part;
    }
    return out;
}

std::vector<std::string> resamplingChoices() {
    std::vector<std::string> names;
    for (const ResamplingName& r : resamplingNames) names.emplace_back(r.name);
    return names;
}

// Names match exactly, case included, so "lanczos" gives bicubic.
Resampling resamplingNamed(const std::string& name) {
    for (const ResamplingName& r : resamplingNames)
        if (r.name == name) return r.quality;
    return Resampling::bicubic;
}

std::string_view resamplingName(Resampling quality) {
    for (const ResamplingName& r : resamplingNames)
        if (r.quality == quality) return r.name;
    return "Bicubic";
}

} // namespace ActionSteps

} // namespace vintor
