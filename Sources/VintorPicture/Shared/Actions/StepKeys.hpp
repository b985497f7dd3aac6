#pragma once

// The stored keys of each recorded step's settings, each written once: the
// descriptions (ActionSteps.cpp) declare what they mean, and the panel's
// detail line (ActionsFile.cpp, which links without the descriptions) reads
// them too.

#include <string_view>

namespace vintor {

namespace StepKeys {
namespace Filter {
inline constexpr std::string_view id = "id";
inline constexpr std::string_view values = "v";
} // namespace Filter
namespace Adjust {
inline constexpr std::string_view kind = "kind";
inline constexpr std::string_view values = "v";
inline constexpr std::string_view curves = "curves";
inline constexpr std::string_view cube = "cube";
} // namespace Adjust
namespace CameraRaw {
inline constexpr std::string_view settings = "s";
} // namespace CameraRaw
namespace ImageSize {
inline constexpr std::string_view width = "w";
inline constexpr std::string_view height = "h";
inline constexpr std::string_view resampling = "q";
inline constexpr std::string_view dpi = "dpi";
inline constexpr std::string_view keep = "keep";
} // namespace ImageSize
namespace CanvasSize {
inline constexpr std::string_view x = "x";
inline constexpr std::string_view y = "y";
inline constexpr std::string_view width = "w";
inline constexpr std::string_view height = "h";
inline constexpr std::string_view anchorX = "ax";
inline constexpr std::string_view anchorY = "ay";
} // namespace CanvasSize
// A menu step's numbers typed into its number prompts.
inline constexpr std::string_view numbers = "numbers";
} // namespace StepKeys

} // namespace vintor
