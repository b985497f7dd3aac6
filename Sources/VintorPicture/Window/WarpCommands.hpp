#pragma once

// Edit > Puppet Warp and Edit > Perspective Warp as the window runs them; the
// menus reach them through Commands (Cmd::puppetWarp, Cmd::perspectiveWarp).

#include <memory>

namespace vintor {

class PerspectiveWarpSession;
class PictureWindowController;
class PuppetWarpSession;

namespace WarpMenu {

// The sheet on a new session over the pixel target, or a toast saying why
// not; nothing at all when there is nothing to warp.
void puppetWarp(PictureWindowController& w);
void perspectiveWarp(PictureWindowController& w);

// The sheets of the two kinds, wired to their session and to the host's
// hooks; nothing when the host has no window.
void runSheet(const std::shared_ptr<PuppetWarpSession>& session, PictureWindowController& host);
void runSheet(const std::shared_ptr<PerspectiveWarpSession>& session, PictureWindowController& host);

} // namespace WarpMenu

} // namespace vintor
