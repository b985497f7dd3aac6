#pragma once

// Edit > Puppet Warp and Edit > Perspective Warp as the window runs them; the
// menus reach them through Commands (Cmd::puppetWarp, Cmd::perspectiveWarp).

namespace vintor {

class PictureWindowController;

namespace WarpMenu {

// The sheet on a new session over the pixel target, or a toast saying why
// not; nothing at all when there is nothing to warp.
void puppetWarp(PictureWindowController& w);
void perspectiveWarp(PictureWindowController& w);

} // namespace WarpMenu

} // namespace vintor
