#pragma once

// What the View menu's commands share with the rest of the window; the
// commands themselves run through Commands (Cmd::zoomIn ...).

namespace vintor {

class PictureWindowController;

namespace ViewMenu {

// Appends a typed guide, clamped into the picture, as the step "New Guide".
void addGuide(PictureWindowController& c, bool vertical, double at);

} // namespace ViewMenu

} // namespace vintor
