#pragma once

// The menu bar as GNOME and KDE programs lay theirs out, made from the menu
// data: no menu named after the program, no commands the window manager
// answers here, and no default key on Meta, which the desktop keeps for
// itself.

#include "VintorPicture/Shared/Commands/MenuSpec.hpp"

#include <vector>

namespace vintor::DesktopMenus {

// The windows' menu bar from the menu data (MenuSpec::menuBar):
// - the application menu goes: Quit (titled "Quit") ends File, Settings…
//   ends Edit and About ends Help, each after a separator, and each keeps
//   its data path as keptPath so stored shortcuts still find it;
// - Zoom, Bring All to Front, the items the live bar may lack (optional)
//   and what Linux has no use for (omitOnLinux) are left out, and
//   separators left leading, trailing or doubled go too;
// - Enter Full Screen takes F11 and Keyboard Shortcuts Ctrl+/;
// - then dropMeta.
std::vector<MenuEntry> arrange(const std::vector<MenuEntry>& menus);

// Every default key held with Meta (the data's Control) loses the Meta when
// the key without it is free among all the bar's default keys and the
// program's own keys (Ctrl+2 to Ctrl+9), and may be a menu key at all;
// otherwise the item has no default key. Items take keys in menu order, so
// of two that would land on one key the first gets it.
void dropMeta(std::vector<MenuEntry>& menus);

// The menu bar as this desktop lays it out, from the menu data with this
// release's options; built once.
const std::vector<MenuEntry>& menuBar();

} // namespace vintor::DesktopMenus
