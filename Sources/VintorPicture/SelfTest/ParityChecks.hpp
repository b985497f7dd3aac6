#pragma once

// The parity sweep's stages after the menu sweep, each in a file of its own,
// and what they share: the menu items they run by their paths.

#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"

#include <string>
#include <vector>

namespace vintor {
class ToolboxView;
}

namespace vintor::SelfTest {

// The toolbox, commands run from the menus and the options bar on one
// picture window ("Parity"), closed again at the end. False, with the one
// failed check saying so, when the picture did not open: the sweep ends.
bool parityWindowChecks(CheckDriver& driver);

// The menu item at a path of the window's menu bar (as findMenuItem reads
// paths) validated and run as choosing it does; false when there is no such
// item or it did not run.
bool parityRun(const CheckWindow& window, const std::string& path);

namespace Parity {

// A toolbox slot as the sweep expects it: its tools' ids and letters.
struct Slot {
    std::vector<std::string> ids;
    std::vector<std::string> letters;
};
// The ids split at blanks, empty parts dropped, and the letters at blanks,
// empty parts kept; a single letter stands for every tool of the slot.
Slot slot(const std::string& tools, const std::string& letters);
// The check that the toolbox's slots are the expected 21 in order, with
// their tools and letters; when they are not, every slot's ids are listed.
void toolboxSlots(const ToolboxView* toolbox);

} // namespace Parity

} // namespace vintor::SelfTest
