#pragma once

// The open pictures at the foot of the Window menu, as GNOME and KDE programs
// list their documents' windows: one item per picture by its title, the
// picture whose window carries the menu bar checked (its menu is the one
// open, so it is the front window); choosing one brings that window forward.
// The items are made afresh each time the menu opens; they carry the command
// makeKeyAndOrderFront: with the picture's place among the open documents
// as their tag.

class QMenu;
class QMenuBar;
class QWidget;

namespace vintor::WindowListMenu {

// Replaces the menu's picture items (and the separator above them) with one
// per open picture, in the order they were opened; their commands run for
// window (the menu bar's window).
void fill(QMenu* menu, QWidget* window);

// Finds the bar's Window menu ("windows") and fills it whenever it is about
// to open.
void install(QMenuBar* bar, QWidget* window);

} // namespace vintor::WindowListMenu
