#include "VintorPicture/Shared/Window/CommandRegistry.hpp"

#include "VintorPicture/Shared/Commands/CommandDefs.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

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
    if (!commands.emplace(action, std::move(command)).second) throw std::logic_error("two commands answer " + action);
}

const Command* CommandRegistry::find(std::string_view action) const {
    auto it = commands.find(action);
    return it == commands.end() ? nullptr : &it->second;
}

} // namespace vintor
