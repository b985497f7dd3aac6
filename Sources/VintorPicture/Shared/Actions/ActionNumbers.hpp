#pragma once

// The numbers that number-asking commands share with the action recorder and
// player, process-wide; the number prompt (Dialogs/NumberDialog.hpp) reads
// and fills them. Main thread only.

#include <optional>
#include <vector>

namespace vintor::NumberDialog {

// Set by the action recorder while it watches a command: every number taken is added.
extern std::optional<std::vector<double>> recording;
// Set by the action player: the numbers of the step being played, taken
// from the front instead of asking.
extern std::optional<std::vector<double>> replay;

} // namespace vintor::NumberDialog
