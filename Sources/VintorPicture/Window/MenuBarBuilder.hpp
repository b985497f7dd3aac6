#pragma once

// Turns the menu bar data into a window's Qt menu bar. Every window carries
// its own menu bar; each item keeps its command (action, tag, represented
// object) so that one registry of commands answers menus and shortcuts alike.

#include "VintorPicture/Shared/Window/CommandRegistry.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"

#include <QKeySequence>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace vintor {

namespace MenuBarBuilder {

// Command is Ctrl, Option Alt, Control Meta. F1…F12 become the function keys,
// U+0008 and U+007F Backspace (the stored form's delete key). A key typed with
// Shift keeps its own character and gains no Shift ("?" with Command is
// Ctrl+?), which is what Qt matches whatever the keyboard layout. Empty for
// no key or a key Qt cannot name.
QKeySequence keySequence(const KeyCombo& combo);
QKeySequence keySequence(const std::optional<KeyCombo>& combo);
// Every sequence an item with this key answers: keySequence first, and for
// "=" held without Shift the same with "+" too, so Ctrl++ zooms in as Ctrl+=
// does ("+" takes Shift on many layouts; Qt matches the keypad's plus to it
// as well), unless that key is another command's.
QList<QKeySequence> keySequences(const std::optional<KeyCombo>& combo);

// A menu bar for the window: one menu per submenu and one action per item,
// without what Linux has no use for, each action holding its command and the
// key in effect (Shortcuts) as window shortcuts (keySequences). Every
// action's triggered calls triggered, every menu's aboutToShow calls
// aboutToShow. Each top menu has an access key (Alt+F opens File): the first
// letter of its title that no menu before it took.
QMenuBar* build(const std::vector<MenuEntry>& menus, QWidget* window, const std::function<void(QAction*)>& triggered,
                const std::function<void(QMenu*)>& aboutToShow);

// A menu or item text as the user reads it: access key marks gone, "&&" a
// plain "&".
QString plainText(const QString& text);

// The command of an action that build made; empty for any other action.
CommandInfo info(const QAction* action);

// The first menu under the bar with this role ("windows", "openRecent",
// "workspace", "placeLibrary", "help"), or nullptr.
QMenu* menuWithRole(QMenuBar* bar, const std::string& role);

// Puts the keys now in effect on every action of the bar, after the user's
// shortcuts changed.
void putKeys(QMenuBar* bar);
// The same on the menu bar of every open window.
void putKeys();

} // namespace MenuBarBuilder

} // namespace vintor
