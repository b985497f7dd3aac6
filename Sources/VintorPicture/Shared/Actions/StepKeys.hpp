#pragma once

// The stored key of a menu step's settings. The operations with settings keep
// theirs beside their descriptions, on their commands' records.

#include <string_view>

namespace vintor {

namespace StepKeys {
// A menu step's numbers typed into its number prompts.
inline constexpr std::string_view numbers = "numbers";
} // namespace StepKeys

} // namespace vintor
