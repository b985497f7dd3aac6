#pragma once

// The tree of recorded actions and its file, "actions.json": sets hold
// actions, actions hold steps. Without Qt, so the file's reader can be fuzzed
// on its own.

#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/Window/CommandRegistry.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

// The tree

struct ActionStep {
    // "menu", "filter", "adjust", "imagesize", "canvassize", "cameraraw"; any
    // other text is kept and written back.
    std::string kind = "menu";
    std::string title;
    // A menu step's command path ("Image/Adjustments/Invert"); else empty.
    std::string command;
    // The command the path names in the menus, found once when the file is
    // read or the step recorded; none when no menu item has the path. Not a
    // member of the file: the path is what it is stored as.
    std::optional<CommandInfo> commandId;
    // Whether the path names what is never played (a file, the view, the
    // history), found with commandId; none until found.
    std::optional<bool> refused;
    // A JSON object, or none.
    std::optional<JSON> params;
    // Ticked: played, else passed over.
    bool on = true;
    // Its dialog shows when played.
    bool dialog = false;

    // The step object with all seven members.
    JSON json() const;
    // From a step object, each member missing or of another type taking its default.
    static std::shared_ptr<ActionStep> from(const JSON& object);
    // A menu step's path as the panel shows it after the title, when it keeps
    // no numbers; empty otherwise (the operations' own details are their
    // descriptions', ActionSteps::detail).
    std::string detail() const;
    // Two decimals at most, trailing zeros and point dropped, "-0" as "0".
    static std::string say(double value);
    // The same step with its own copy of the params.
    std::shared_ptr<ActionStep> clone() const;
    // A new ticked step without its dialog.
    static std::shared_ptr<ActionStep> make(std::string kind, std::string title, std::string command = {},
                                            std::optional<JSON> params = std::nullopt);
};
using ActionStepPtr = std::shared_ptr<ActionStep>;

struct PictureAction {
    std::string name = "Action";
    std::vector<ActionStepPtr> steps;
    bool open = false;
};
using PictureActionPtr = std::shared_ptr<PictureAction>;

struct ActionSet {
    std::string name = "Actions";
    std::vector<PictureActionPtr> actions;
    bool open = true;
};
using ActionSetPtr = std::shared_ptr<ActionSet>;

// The actions file

namespace ActionStore {

// Set when the file was there but could not be read: nothing writes it then.
extern bool unreadable;
// In place of the actions file, for loading and saving (the self-checks).
extern std::optional<std::filesystem::path> testPath;
// Between reads of a file that could not be read: sleeps 0.15 s. Tests count
// the waits instead.
extern std::function<void()> retryWait;

// A longer file, or longer data to bring in, is refused unread: no real
// collection of actions comes near it.
inline constexpr int64_t maxFileBytes = int64_t(16) << 20;

// testPath, else "actions.json" in the product's data folder; asked afresh each time.
std::filesystem::path fileURL();
// Never fails; at least one set. A file that is not an actions file, or is
// longer than maxFileBytes, is copied to "actions.damaged" beside it; when
// that copy cannot be made the file counts as unreadable, so no save destroys
// the only copy.
std::vector<ActionSetPtr> load();
// Whole, through the safe writer. Writes nothing while unreadable. A tree
// that cannot be written, or a write that fails, is told through notice.
void save(const std::vector<ActionSetPtr>& sets);
// What the Actions panel tells the user about the file: the last load could
// not use it (and where its copy was kept), or the last save failed. None
// while all is well.
std::optional<std::string> notice();
// The load's and the save's parts of notice, for a self-check that loads
// files of its own to put back as they were.
struct Notices {
    std::optional<std::string> load, save;
};
Notices notices();
void setNotices(const Notices& kept);
// None when the data is not an actions file, or when what it holds would not
// be written back (data refuses it: the same limits both ways); may be empty.
std::optional<std::vector<ActionSetPtr>> sets(std::string_view data);
// Pretty-printed; none when the tree cannot be written as JSON or would not
// read back (a number that is not finite, params nested too deep, a text
// longer than maxFileBytes).
std::optional<std::string> data(const std::vector<ActionSetPtr>& sets);
// An independent copy of a step's params; none for none, for anything but an
// object, and for what data would refuse.
std::optional<JSON> deepCopy(const std::optional<JSON>& params);

} // namespace ActionStore

} // namespace vintor
