/*
 * Keeps one record per action, and an index from step kind to the operation a record carries. add
 * fills both and throws std::logic_error on a faulty record; find and step look up by text and
 * give null on a miss. The index holds plain pointers kept alive by the record's shared_ptr, so a
 * record must outlast its index entry.
 */
#include "VintorPicture/Shared/Window/CommandRegistry.hpp"

#include "VintorPicture/Shared/Commands/CommandDefs.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/StepOperation.hpp"

#include <stdexcept>

namespace vintor {

PictureWindowModel& CommandCall::window() const {
    if (!front) throw std::logic_error("a window command ran without a picture window");
    return *front;
}

Document& CommandCall::doc() const { return window().doc(); }

void CommandRegistry::add(Command command) {
    if (command.id.action.empty() || !command.run) throw std::logic_error("a command needs an action and a run");
    const std::string action(command.id.action);
    if (!CommandDefs::find(action)) throw std::logic_error("no definition for " + action);
    const auto [at, added] = commands.emplace(action, std::move(command));
    if (!added) throw std::logic_error("two commands answer " + action);
    const StepOperation* operation = at->second.step.get();
    if (!operation) return;
    const char* fault = nullptr;
    if (operation->kind.empty() || !operation->apply || !operation->ask) fault = " needs a kind, an apply and an ask";
    else if (!operations.emplace(operation->kind, operation).second) fault = " is a second operation of its kind";
    if (fault) {
        // The kind is copied before the erase, which may free the operation it is read from. With
        // the record gone, a refused operation leaves both maps as they were.
        const std::string kind(operation->kind);
        commands.erase(at);
        throw std::logic_error("the step " + kind + " of " + action + fault);
    }
}

const StepOperation* CommandRegistry::step(std::string_view kind) const {
    auto it = operations.find(kind);
    return it == operations.end() ? nullptr : it->second;
}

// The first match wins, and a missing key throws where the registry's lookups give null.
const StepParam& StepOperation::param(std::string_view key) const {
    for (const StepParam& p : params)
        if (p.key == key) return p;
    throw std::logic_error("no setting " + std::string(key) + " in " + std::string(kind));
}

const Command* CommandRegistry::find(std::string_view action) const {
    auto it = commands.find(action);
    return it == commands.end() ? nullptr : &it->second;
}

} // namespace vintor
