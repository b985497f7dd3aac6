#pragma once

// File > Place from Library: the submenu of the Library's overlays, filled
// once when a window's menu bar is built.

class QMenuBar;
class QWidget;

namespace vintor::LibraryMenu {

// Fills the bar's "placeLibrary" submenu from the Library's overlay list; its
// items run "placeFromLibrary:" for window.
void install(QMenuBar* bar, QWidget* window);

} // namespace vintor::LibraryMenu
