#pragma once

// Self-check mode: the process was started with "--shot". Every place that
// behaves differently in that mode asks afresh, so tests can switch it.

#include <string>
#include <vector>

namespace vintor::SelfCheck {

// The command line the process was started with; main sets it once.
void setArguments(std::vector<std::string> arguments);
const std::vector<std::string>& arguments();

// Whether "--shot" is among the arguments.
bool active();

} // namespace vintor::SelfCheck
