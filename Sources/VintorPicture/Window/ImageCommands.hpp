#pragma once

// What the Image menu's commands share with the rest of the window
// (Window/ImageCommands.cpp); the commands themselves run through Commands.

#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Pixels/Ops.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vintor {

class Document;
class GroupLayer;
class PictureDocument;
class PictureWindowController;

namespace ImageMenu {

// An untitled, unsaved copy of the picture in a window of its own, one
// step "Duplicate" that counts as changed; the new document.
PictureDocument* duplicate(PictureWindowController& window);
// The bodies of Image Size and Canvas Size, which action playback calls directly.
void resizeImage(PictureWindowController& window, int64_t width, int64_t height, Resampling quality);
void setCanvasSize(PictureWindowController& window, const RectI& rect);
// Record the steps those make, as played again; the anchor as fractions 0...1
// of the added width and height.
void recordImageSize(int64_t width, int64_t height, Resampling quality, double dpi, bool keep);
void recordCanvasSize(const RectI& rect, double anchorX, double anchorY);
// The end of every command that changed the canvas: texts and shapes drawn
// again from their settings, then notify, commit, fit, reload.
void canvasChanged(PictureWindowController& window, const std::string& title);
// Straighten's holes in a w x h layer turned by degrees: 255 outside the turned
// canvas and within 1.5 pixels inside its edge; true when any pixel is a hole.
bool straightenHoles(int64_t w, int64_t h, double degrees, std::vector<uint8_t>& hole);

} // namespace ImageMenu

} // namespace vintor
