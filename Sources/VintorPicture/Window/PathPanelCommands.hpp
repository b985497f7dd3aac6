#pragma once

// The window's path commands behind the Paths tab (Window/PathPanelCommands.cpp):
// new, save, show, rename, delete and hide a path, and Make Work Path, which
// traces the selection's outline in the background. Each change is one titled
// step (showing or hiding a path alone is none); a refusal is a message in the
// status bar and changes nothing.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Model/Selection.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vintor {

class PictureWindowController;
struct PathRow;

namespace PathMenu {

// With a title, commits that step; then the canvas and the Paths tab show the paths afresh.
void pathsChanged(PictureWindowController& window, const std::optional<std::string>& title);

// An empty saved path named name (else "Path n"), shown, after keeping an unsaved work path.
void newPath(PictureWindowController& window, std::optional<std::string> name);
// The unsaved work path kept under a name (asked for when none is given) and shown.
void saveWorkPath(PictureWindowController& window, std::optional<std::string> name);
// Shows a saved path, keeping an unsaved work path first ("Save Work Path"); an index
// out of range does nothing.
void choosePath(PictureWindowController& window, int64_t index);
void pathRowClicked(PictureWindowController& window, const PathRow& row);
// Without a name, asks with the present one.
void renamePath(PictureWindowController& window, int64_t index, std::optional<std::string> name);
// The shown saved path, else the unsaved work path.
void deletePathFromPanel(PictureWindowController& window);
// The shown saved path off the canvas; no step.
void hidePathFromPanel(PictureWindowController& window);

// What turns a selection into a path; PathTrace::trace in the editor.
using Tracer = std::function<VectorPathPtr(const Selection& selection, double tolerance, const CancelToken& cancel)>;
// Traces the selection under the busy sheet; the outcome arrives later, on the main thread.
void makeWorkPath(PictureWindowController& window, double tolerance, Tracer trace = {});

} // namespace PathMenu

} // namespace vintor
