#pragma once

// What running a filter from the window decides before any pixel changes:
// the road a run of a filter or an adjustment takes, the area it covers, the
// values it opens with, the kind an id names, and the makings of Replace Color
// and Match Color. No widgets here.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Filters/Filters.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

class Document;

// The road a filter or an adjustment runs by. From the menu: in its settings
// sheet (at once when it has no settings), or at once (Filter Again); what
// stops it is told in the status bar and a filter's final pass runs under the
// busy sheet. Played: at once with the step's values, finished before it
// returns, what stops it thrown to the player, nothing recorded or remembered.
enum class RunMode { sheet, atOnce, played };

namespace FilterRunning {

// The largest area a run allocates for; a layer far off the canvas can reach
// well beyond it.
inline constexpr int64_t maxPixels = 400'000'000;

inline constexpr const char* nothingMessage = "There is nothing here to filter.";
inline constexpr const char* tooLargeMessage =
    "This area is too large to filter: it holds more than 400,000,000 pixels.";

// Filter id to the values last applied with it.
using Values = std::map<std::string, std::vector<double>>;

// The area a run on target covers: the canvas for a mask, channel or quick
// mask (onMask); for layer pixels the canvas together with the layer's
// content, so empty parts of the canvas and pixels beyond it are filtered
// alike; within the selection's bounds when there is one.
RectI areaFor(const Document& doc, const Tiles& target, bool onMask);
// Whether the area holds more pixels than a run may allocate for.
bool tooLarge(const RectI& area);

// Why a run stops, told as its road tells it: in the status bar from the
// menu, thrown as Error to the player when played.
template <class Error, class Window>
void stop(Window& window, RunMode mode, const std::string& message) {
    if (mode == RunMode::played) throw Error(message);
    window.toast(message, false);
}

// The kind an id names, the tonal kinds first; none when neither knows it.
FilterKindPtr find(const std::string& id);
// The values given when there are exactly as many as the kind has
// parameters, else its defaults: no kernel may read past the values it is given.
std::vector<double> fitted(const std::vector<double>& given, const FilterKind& kind);
// The values stored for the kind, fitted; its defaults when none are.
std::vector<double> opening(const Values& stored, const FilterKind& kind);
// The values a run uses: those given, fitted, or when none are, the opening ones.
std::vector<double> used(const std::optional<std::vector<double>>& given, const Values& stored,
                         const FilterKind& kind);


// One preview's work, off the main thread: the kind over the source with the
// values; none, with the failure in error, when it throws (cancelled included).
std::shared_ptr<Bitmap32> runPreview(const FilterKind& kind, const Bitmap32& source, const std::vector<double>& values,
                                     FilterContext& context, std::exception_ptr& error);

// Replace Color's opening values: as remembered (or the defaults), with the
// colour to select set to the foreground colour.
std::vector<double> replaceColorValues(const Values& stored, uint32_t foreground);

// An open picture as the Match Color source list sees it.
struct Picture {
    const Document* doc = nullptr;
    std::string name;
};

// One entry of Match Color's Source choice: its label and what gives its
// pixels (none for "None").
struct MatchSource {
    std::string label;
    std::function<std::shared_ptr<Bitmap32>()> make;
};

// "None", then for each picture its composite (other pictures only) and its
// pixel layers top first, leaving out this picture's active layer. Takes
// copy-on-write snapshots now, on the calling (main) thread, so the makers
// may run on any thread while the pictures are being edited.
std::vector<MatchSource> matchSources(const std::vector<Picture>& pictures, const Document& self);
// The Match Color kind over those sources; each source is measured at most
// once however often the kind runs.
FilterKindPtr matchColorKind(std::vector<MatchSource> sources);

} // namespace FilterRunning

} // namespace vintor
