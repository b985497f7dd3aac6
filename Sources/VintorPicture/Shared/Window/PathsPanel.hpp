#pragma once

// The Paths tab without widgets: the rows it lists for a document, its bar of
// buttons as data, and the document-only rules the window's path commands
// share (which path is shown, keeping an unsaved work path, names).

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Paths.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

class PictureWindowModel;

// One line of the Paths tab.
struct PathRow {
    std::string name;
    // Position in the document's saved paths; -1 for the unsaved work path.
    int64_t index = -1;
    // The path shown on the canvas.
    bool chosen = false;
    PathData data;
};

// The window's path commands, as the Paths tab reaches them.
class PathPanelHost {
public:
    virtual ~PathPanelHost() = default;
    // Shows the row's saved path, keeping an unsaved work path first.
    virtual void pathRowClicked(const PathRow& row) = 0;
    // Without a name, asks for one.
    virtual void saveWorkPath(std::optional<std::string> name) = 0;
    virtual void renamePath(int64_t index, std::optional<std::string> name) = 0;
    virtual void newPath(std::optional<std::string> name) = 0;
    virtual void deletePathFromPanel() = 0;
    // A click on empty space: the shown saved path goes off the canvas.
    virtual void hidePathFromPanel() = 0;
    // Traces the selection's outline into the work path in the background.
    virtual void makeWorkPath(double tolerance) = 0;
};

// One button of the Paths tab's bar.
struct PathButton {
    std::string symbol;
    std::string tip;
    std::function<void(PathPanelHost&, PictureWindowModel&)> run;
};

namespace PathsPanelData {

// Make Work Path's thinning, in pixels.
constexpr double traceTolerance = 1.5;
// The most figures a traced work path holds: what a saved file keeps of one path.
constexpr int64_t maxFigures = VintorFile::maxFigures;

extern const char* const workPathName;
extern const char* const hint;

// The unsaved work path's row (when there is one), then every saved path.
std::vector<PathRow> rows(const Document& doc);

// Left to right: fill, stroke, load as selection, make work path, new, delete.
const std::vector<PathButton>& buttons();

// The position of the saved path shown, or -1 when none (or a stale index) is.
int64_t activeIndex(const Document& doc);

// A work path with a figure of two or more nodes while no saved path is shown.
bool hasUnsavedWorkPath(const Document& doc);

// Appends the unsaved work path to the saved paths, not shown, as "Work Path"
// (or "Work Path n" with n the new count when that name is taken); false,
// changing nothing, when there is no unsaved work path.
bool keepWorkPath(Document& doc);

// "Path " and the number of saved paths plus one.
std::string nextPathName(const Document& doc);

// The name trimmed of spaces, tabs and the other blanks at both ends, line
// breaks kept; none when nothing is left.
std::optional<std::string> trimmedName(std::string_view name);

// What the status bar says when a trace reached the figure limit; the count
// in the user's number format.
std::string figureLimitMessage();

} // namespace PathsPanelData
} // namespace vintor
