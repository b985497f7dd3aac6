// Reads any bytes as an actions file: whatever reads must give every step a
// detail text by its kind's rules, write out, and read back to the same text.

#include "FuzzInput.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace vintor;

namespace {

constexpr const char* target = "FuzzActions";

size_t count(const std::string& text, std::string_view part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}

// The reader shows a menu step's path; the operations' details are their
// descriptions' (tested with them), so the reader gives none.
void checkDetail(const ActionStep& step) {
    const std::string detail = step.detail();
    if (step.kind == "menu" && !step.params) {
        fuzz::check(count(detail, " > ") >= count(step.command, "/"), target, "menu path detail");
    } else {
        fuzz::check(detail.empty(), target, "detail of a step the reader shows none of");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::vector<ActionSetPtr>> sets = ActionStore::sets(bytes);
    if (!sets) return 0;

    size_t steps = 0;
    for (const ActionSetPtr& set : *sets)
        for (const PictureActionPtr& action : set->actions)
            for (const ActionStepPtr& step : action->steps) {
                checkDetail(*step);
                const ActionStepPtr copy = step->clone();
                fuzz::check(bool(copy->params) == bool(step->params), target, "params lost in a copy");
                fuzz::check(copy->detail() == step->detail(), target, "a copy shows another detail");
                ++steps;
            }

    // The reader takes only what writes back; written once, it is stable.
    const std::optional<std::string> written = ActionStore::data(*sets);
    fuzz::check(bool(written), target, "a tree read cannot be written");
    if (!written) return 0;
    const std::optional<std::vector<ActionSetPtr>> back = ActionStore::sets(*written);
    fuzz::check(bool(back) && back->size() == sets->size(), target, "written file reads back differently");
    size_t stepsBack = 0;
    for (const ActionSetPtr& set : *back)
        for (const PictureActionPtr& action : set->actions) stepsBack += action->steps.size();
    fuzz::check(stepsBack == steps, target, "steps lost in writing");
    fuzz::check(ActionStore::data(*back) == written, target, "written file is not stable");
    return 0;
}
