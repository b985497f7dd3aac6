#pragma once

// Workspaces: named arrangements of a picture window's side panels (the
// inspector's tab in the upper card, the layers panel's tab in the lower one,
// and the rulers). Four come with the program; the user keeps more under the
// "workspaces" setting. Nothing is held in memory: every call reads the
// settings afresh. The windows are reached only through the hooks below,
// which the window side installs. Main thread only.
//
// Tab numbers: the inspector's 0 Color, 1 Swatches, 2 Navigator, 3 Info,
// 4 Histogram; the layers panel's 0 Layers, 1 History, 2 Actions, 3 Paths,
// 4 Channels.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

struct Workspace {
    std::string name;
    // The inspector tab of the upper card.
    int64_t top = 0;
    // The layers-panel tab of the lower card.
    int64_t lower = 0;
    bool rulers = true;

    bool operator==(const Workspace&) const = default;
};

// The two tab numbers a window shows.
struct CardTabs {
    int64_t top = 0;
    int64_t lower = 0;

    bool operator==(const CardTabs&) const = default;
};

namespace Workspaces {

// The settings keys: the user's workspaces as JSON text, where an unreadable
// value of them is set aside once, and the current workspace's name.
inline constexpr const char* storeKey = "workspaces";
inline constexpr const char* damagedKey = "workspaces.damaged";
inline constexpr const char* currentKey = "workspace";

// Stored text longer than this, or more workspaces than maxWorkspaces, is
// taken for damaged data; add refuses to grow the list past either.
inline constexpr int64_t maxStoredBytes = int64_t(1) << 20;
inline constexpr int64_t maxWorkspaces = 1000;

// What the store asks of the windows and of the user.
struct Hooks {
    // Shows the card tabs (clamped to 0–4) in every open picture window and
    // lays each out again, so its rulers follow "view.rulers".
    std::function<void(const CardTabs&)> applyToWindows;
    // The tabs the front picture window shows; none without one.
    std::function<std::optional<CardTabs>()> frontTabs;
    // Shows the message in the front picture window's status bar (not as a
    // good one); false when no picture window is open.
    std::function<bool(const std::string&)> toastFront;
    // A message with one "OK" (prepared answers first).
    std::function<void(const std::string&)> tell;
    // The delete question with "Delete" and "Cancel" (prepared answers
    // first); true for Delete.
    std::function<bool(const std::string& question, const std::string& informative)> confirm;
};
extern Hooks hooks;

// "Essentials", "Photography", "Painting", "Graphic and Web".
const std::vector<Workspace>& builtIn();

// The user's workspaces in stored order, without those whose name is blank.
// Empty when none are stored or the stored value cannot be read.
std::vector<Workspace> mine();
// Stores the list; a stored value that could not be read is first kept under
// damagedKey, unless a copy is already there.
void setMine(const std::vector<Workspace>& list);
// builtIn followed by mine.
std::vector<Workspace> all();

// The JSON text of a list, and a list from such text (none when it cannot be read).
std::string encode(const std::vector<Workspace>& list);
std::optional<std::vector<Workspace>> decode(const std::string& text);

// The name of the workspace in use: the stored one when a workspace has it,
// else "Essentials".
std::string current();
// Whether the current workspace is one of the user's.
bool canDelete();
// "Workspace " and one more than the count of the user's workspaces.
std::string suggestedName();

// Applies the workspace to every picture window, writes it into the settings
// new windows start from and makes it current.
void use(const Workspace& workspace);
// Uses the first workspace of that exact name; nothing when there is none.
void choose(const std::string& name);
// Saves the layout of a window (or, with none, the one the settings hold)
// under the name with blanks trimmed, and makes it current. None when saved;
// an empty text when refused without a message; else the message to show.
std::optional<std::string> add(const std::string& name, const std::optional<CardTabs>& from);
// add with the front window; a refusal's message goes to that window's
// status bar, or to an alert when no picture window is open.
void made(const std::string& name);
// Uses the current workspace again.
void reset();
// Asks, then deletes the current user workspace and goes back to Essentials.
void deleteCurrent();
// Deletes the user's workspaces of that name without asking.
void remove(const std::string& name);

// The tab settings new windows open with, 0–4; written by use and by the
// panels whenever their tab changes, but never in self-check mode.
int64_t inspectorTab();
int64_t layersTab();
void setInspectorTab(int64_t tab);
void setLayersTab(int64_t tab);

// A tab number brought into 0–4.
int64_t clampTab(int64_t tab);

} // namespace Workspaces

} // namespace vintor
