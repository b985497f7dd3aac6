#pragma once

// What the Edit menu's commands share with the rest of the window; the
// commands themselves run through Commands (Cmd::copy ...).

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vintor {

class Document;
class PictureWindowController;

namespace EditMenu {

// Whether Define Custom Shape has an outline to keep: the work path's, or the
// active shape layer's.
bool hasOutlineToKeep(const Document& doc);
// Edit > Define Custom Shape… (Window/CustomShapeCommands.cpp): keeps the
// work path's (else the active shape layer's) outline as an own shape; a name
// given here skips the name prompt and the replace question.
void defineCustomShape(PictureWindowController& window, std::optional<std::string> named);

// What Copy (or Copy Merged) takes and where from; none after a message.
std::optional<std::pair<std::shared_ptr<Bitmap32>, RectI>> copyPixels(PictureWindowController& window, bool merged);

// Edit > Content-Aware Scale…: the active layer's contents to a new size under
// the busy sheet, its mask carried along; one step "Content-Aware Scale". With
// both sizes given the dialog is skipped and a selection is protected.
void contentAwareScale(PictureWindowController& window, std::optional<int64_t> width,
                       std::optional<int64_t> height);

// Edit > Free Transform (selectionOnly false) and Select > Transform
// Selection: the transform tool takes over from the tool in use (the Move tool
// when that is the transform tool itself) and comes back to it at the end; a
// transform that cannot begin leaves the tool in use as it was.
void startTransform(PictureWindowController& window, bool selectionOnly);

} // namespace EditMenu

} // namespace vintor
