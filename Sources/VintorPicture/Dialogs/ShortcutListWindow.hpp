#pragma once

// Help > Keyboard Shortcuts: a read-only window listing every key in three
// columns: the tool letters, the keys that are no menu command, and each
// menu's commands with the keys in effect. At most one is open; Escape
// closes it.

#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/ShortcutList.hpp"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

namespace vintor {

class PictureWindowModel;

class ShortcutListWindow : public QWidget {
    Q_OBJECT
public:
    // Closes the list on screen, if any, and opens a new one for the
    // window's tools (none: no tools), centred and in front.
    static void show(const PictureWindowModel* controller);
    // The list on screen, or null.
    static QPointer<ShortcutListWindow> shown;

    // The menu sections of the menu bar data with the keys in effect: one per
    // menu with a keyed command; a submenu's title and " › " lead its
    // commands' titles.
    static std::vector<ShortcutSection> menuSections(const std::vector<MenuEntry>& bar);

    // The whole list as plain text, and the sections shown, in order.
    std::string words;
    std::vector<ShortcutSection> sections;

protected:
    // Escape closes the list.
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit ShortcutListWindow(std::vector<ShortcutSection> sections);
};

} // namespace vintor
