#pragma once

// For tests that touch the process-wide shortcut tables and hooks: clears the
// tables, and puts the tables, hooks and self-check arguments back as the test
// found them when it ends.

#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"

#include <string>
#include <vector>

namespace vintor {

struct KeptShortcutHooks {
    KeptShortcutHooks() {
        Shortcuts::table.clear();
        Shortcuts::changed.clear();
    }
    ~KeptShortcutHooks() {
        Shortcuts::table.clear();
        Shortcuts::changed.clear();
        Shortcuts::readSetting = read;
        Shortcuts::writeSetting = write;
        Shortcuts::putKeys = putKeys;
        SelfCheck::setArguments(arguments);
    }
    KeptShortcutHooks(const KeptShortcutHooks&) = delete;
    KeptShortcutHooks& operator=(const KeptShortcutHooks&) = delete;

    decltype(Shortcuts::readSetting) read = Shortcuts::readSetting;
    decltype(Shortcuts::writeSetting) write = Shortcuts::writeSetting;
    decltype(Shortcuts::putKeys) putKeys = Shortcuts::putKeys;
    std::vector<std::string> arguments = SelfCheck::arguments();
};

} // namespace vintor
