#pragma once

// Edit > Puppet Warp and Edit > Perspective Warp as the window runs them; the
// menus reach them through Commands (Cmd::puppetWarp, Cmd::perspectiveWarp).

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// Set only while a warp sheet is up, for the self-check mode to reach its
// session: a pin pair in document pixels; the perspective mode and, when
// given, its corners; a straightening that gives back the corners.
struct Reach {
    std::function<void(std::pair<double, double>, std::pair<double, double>)> puppetPin;
    std::function<void(int, const std::optional<std::vector<std::pair<double, double>>>&)> perspectiveSet;
    std::function<std::vector<std::pair<double, double>>(int)> perspectiveAuto;
};
// The window's; all empty while no warp sheet is up on it.
Reach& reach(PictureWindowController& window);

} // namespace WarpMenu

} // namespace vintor
