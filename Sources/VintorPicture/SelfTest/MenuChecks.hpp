#pragma once

// What the menu and options-bar checks read of the live windows: the front
// menu bar's items by path, its lines as the menu data lists them, and
// the words of the options bar's controls.

#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QString;
class QWidget;

namespace vintor {
class OptionsBar;
class Tool;
using ToolPtr = std::shared_ptr<Tool>;
} // namespace vintor

namespace vintor::SelfTest {

// A menu item's title as the user reads it.
std::string menusPlain(const QString& text);
// Hands use the front menu bar (SelfTest::mainMenuBar); with no window up, that of a small picture
// the driver opens for the while (null when even that does not come).
void withMenuBar(CheckDriver& driver, const std::function<void(QMenuBar*)>& use);
// A live menu's lines in the form MenuLines compares (the menu's own title
// line not included): hidden items and the desktop's own commands left out,
// the submenus whose titles are in filled not opened, the commands of
// desktopOnly with no key compared, trailing separators dropped.
std::vector<std::string> liveMenuLines(const QMenu& menu, const std::string& path, const std::set<std::string>& filled,
                                       const std::set<std::string>& desktopOnly);
// The words an options bar control (or a panel's) shows: a slider field its
// name, a segmented control "(choice)", a pop-up "(popup)", a colour well
// "(colour)", a button its title or, for an icon, its tip, a field or label
// its text; other views their visible children's words, or "(ClassName)"
// when they have none.
std::vector<std::string> barWords(const QWidget& view);

// The words of the options bar's shown controls, left to right.
std::vector<std::string> optionsBarShown(const OptionsBar& bar);
// Whether the window's options bar shows what the tool's items say as data,
// each id once; every difference is noted under the label, as is a tool
// without items.
bool optionsAgree(const CheckWindow& window, const ToolPtr& tool, const std::string& label);

// A live item by its path of cleaned titles ("File > Export > Export As":
// a trailing "…" or "...", and anything from "  (" on, do not count), and its
// place in the menu that holds it, separators counted. When no title
// matches the last part, the first item of that menu with the action (when
// one is given) stands for it, as for a title the window changed. Null and
// -1 when there is none.
struct FoundItem {
    QAction* item = nullptr;
    int index = -1;
};
FoundItem findMenuItem(QMenuBar* bar, const std::string& path, const std::string& action);

} // namespace vintor::SelfTest
