#pragma once

// The application's own commands: they need no picture and answer from the
// start window as well as from any picture window.

namespace vintor {

class CommandRegistry;

void addAppCommands(CommandRegistry& registry);

} // namespace vintor
