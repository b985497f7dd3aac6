#pragma once

// The operations with settings that actions record and play, as the shared
// side finds them: each is described once, on its command's record in the
// command's own area file (Command::step, Shared/Window/StepOperation.hpp),
// and found here by its stored kind through the installed windows' command
// registry. Here too are what several descriptions use: the readers of a
// step's recorded params, the panel's size text, the resampling names. The
// filter and adjustment descriptions wrap the engine's tables, so a new
// filter or adjustment kind is recorded and played with no file here touched.

#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/Actions/StepKeys.hpp"
#include "VintorPicture/Shared/Window/StepOperation.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

namespace ActionSteps {

// Every description, by stored kind; none before the windows are installed
// (ActionWindowSide::install).
std::vector<std::reference_wrapper<const StepOperation>> all();
// The description of a stored kind; none for "menu", any kind this version
// lacks, and before the windows are installed.
const StepOperation* find(std::string_view kind);

// The Actions panel's text after a step's title: a menu step's path, else
// its description's detail; empty for a kind this version lacks.
std::string detail(const ActionStep& step);

// What playing a step of a kind this version lacks says.
std::string unknownKind(const std::string& title);
// A title in the quotation marks the player's messages use.
std::string quoted(const std::string& title);
// What a recorded size no picture can have stops with.
inline constexpr const char* badSizeStop = "The recorded size is not one a picture can have.";

// A description's setting: its key and what it means, its range and default
// as the engine's parameter rows hold them.
StepParam setting(std::string_view key, std::string help, double min = 0, double max = 0, double start = 0,
                  std::optional<std::vector<std::string>> choices = std::nullopt);

// Recorded params: a number of any kind (its double value, NaN and infinities
// as they are), a text, a flag, a list; none for a value of another type.
const JSON* param(const ActionStep& step, std::string_view key);
std::optional<double> number(const JSON* value);
std::optional<double> number(const ActionStep& step, std::string_view key);
// A finite number; none otherwise.
std::optional<double> finite(const ActionStep& step, std::string_view key);
// The fraction cut off; missing gives 0, NaN 0 and what no picture could
// hold stays far outside every size.
int64_t whole(const ActionStep& step, std::string_view key);
std::string text(const ActionStep& step, std::string_view key);
// Numbers as a list of reals, as steps store them.
JSON reals(const std::vector<double>& values);

// The panel's text of a size held under these keys: "w × h px".
std::function<std::string(const JSON&)> sizeDetail(std::string_view width, std::string_view height);
// Parts joined with ", ".
std::string joined(const std::vector<std::string>& parts);

// The resampling kinds as Image Size's steps store them, in stored order.
struct ResamplingName {
    Resampling quality;
    std::string_view name;
};
inline constexpr std::array<ResamplingName, 4> resamplingNames = {{{Resampling::nearest, "Nearest"},
                                                                   {Resampling::bilinear, "Bilinear"},
                                                                   {Resampling::bicubic, "Bicubic"},
                                                                   {Resampling::lanczos, "Lanczos"}}};
std::vector<std::string> resamplingChoices();
// Bicubic for a name no kind has.
Resampling resamplingNamed(const std::string& name);
std::string_view resamplingName(Resampling quality);

} // namespace ActionSteps

} // namespace vintor
