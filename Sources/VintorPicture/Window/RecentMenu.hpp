#pragma once

// File > Open Recent: one item per file of the recent list, newest first,
// above Clear Menu. A file the last look did not find is greyed; each
// opening of the menu looks again in the background and greys what is
// missing when the answer comes, so a dead network folder never holds the
// menu up.

#include <filesystem>
#include <functional>

class QMenu;
class QMenuBar;

namespace vintor::RecentMenu {

using Open = std::function<void(const std::filesystem::path& file)>;

// Replaces the menu's recent items with the list as it now is.
void fill(QMenu* menu, const Open& open);

// Finds the bar's Open Recent menu ("openRecent") and fills it whenever it
// is about to open; its items open their files as File > Open does.
void install(QMenuBar* bar);

} // namespace vintor::RecentMenu
