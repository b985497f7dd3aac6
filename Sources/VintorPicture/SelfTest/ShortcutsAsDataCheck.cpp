// Help > Keyboard Shortcuts against the shared shortcut list, read back from
// the window's own labels column by column; and the keys of the shared menu
// table against the live menu bar's, menu by menu.

#include "VintorPicture/App/AppDelegate.hpp"
#include "VintorPicture/Dialogs/ShortcutListWindow.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/ShortcutList.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>

#include <algorithm>
#include <set>

namespace vintor::SelfTest {

namespace {

// Lengths of this text are counted in bytes, not characters: in UTF-8 the arrow takes three bytes,
// so with its two blanks the join is five long.
const char* const keysAsDataJoin = " \u203A ";

// The shared table joins submenu titles with " ▸ ", the window with " › ":
// the same place either way, so lines compare in one form.
std::string keysAsDataPlace(std::string what) {
    const std::string other = " \u25B8 ";
    // After each replacement the search goes on behind the inserted join, so "Export ▸ Web ▸ PNG"
    // becomes "Export › Web › PNG" in a single pass.
    for (size_t at = what.find(other); at != std::string::npos; at = what.find(other, at)) {
        what.replace(at, other.size(), keysAsDataJoin);
        at += std::char_traits<char>::length(keysAsDataJoin);
    }
    return what;
}

// Flattens sections into lines such as "File | Ctrl+O | Open", so that the shared table and the
// live menu bar can be compared as plain text. The place comes last, which is what lets
// keysAsDataWhat cut it off again.
std::vector<std::string> keysAsDataLines(const std::vector<ShortcutSection>& sections) {
    std::vector<std::string> out;
    for (const ShortcutSection& section : sections) {
        for (const ShortcutRow& row : section.rows) {
            out.push_back(section.title + " | " + row.keys + " | " + keysAsDataPlace(row.what));
        }
    }
    return out;
}

// A label's whole text: one cut short to fit carries it whole in its tip.
std::string keysAsDataText(const QLabel& label) {
    return (label.toolTip().isEmpty() ? label.text() : label.toolTip()).toStdString();
}

// One section view as text: each label a line, each row's labels joined by a blank.
std::string keysAsDataSection(QWidget* view) {
    // The text built here is compared with ShortcutList::words for a single section, so line ends
    // and blanks must match that form exactly.
    std::string text;
    QLayout* stack = view ? view->layout() : nullptr;
    for (int i = 0; stack && i < stack->count(); ++i) {
        QLayoutItem* item = stack->itemAt(i);
        // An item holding a layout has a null widget, which the cast passes on as null, so the
        // layout is tried next. A spacer is neither and adds no line.
        if (auto* label = qobject_cast<QLabel*>(item->widget())) {
            text += keysAsDataText(*label) + "\n";
        } else if (QLayout* row = item->layout()) {
            std::vector<std::string> words;
            for (int j = 0; j < row->count(); ++j) {
                if (auto* label = qobject_cast<QLabel*>(row->itemAt(j)->widget())) words.push_back(keysAsDataText(*label));
            }
            // The blank goes between labels and not before the first: "Ctrl+O" and "Open" give
            // "Ctrl+O Open".
            for (size_t j = 0; j < words.size(); ++j) text += (j ? " " : "") + words[j];
            text += "\n";
        }
    }
    return text;
}

// The columns row of the window's scroll area; null when it is not built so.
QLayout* keysAsDataColumns(QWidget* window) {
    // Looks among the window's direct children, so a scroll area nested deeper isn't taken for the
    // one with the columns.
    auto* scroll = window ? window->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    QWidget* content = scroll ? scroll->widget() : nullptr;
    auto* columns = content ? qobject_cast<QHBoxLayout*>(content->layout()) : nullptr;
    return columns && columns->count() > 0 && columns->itemAt(0)->widget() ? columns : nullptr;
}

// Reads the window column by column and from top to bottom, putting the column number before each
// section's text. A section in the wrong column, or out of order within its column, therefore
// makes the comparison fail.
std::vector<std::string> keysAsDataShown(QLayout& columns) {
    std::vector<std::string> entries;
    for (int c = 0; c < columns.count(); ++c) {
        QWidget* holder = columns.itemAt(c)->widget();
        QLayout* column = holder ? holder->layout() : nullptr;
        for (int s = 0; column && s < column->count(); ++s) {
            if (QWidget* view = column->itemAt(s)->widget()) {
                entries.push_back(std::to_string(c) + " " + keysAsDataSection(view));
            }
        }
    }
    return entries;
}

// The counterpart of keysAsDataShown, worked out from the shared list. placed holds a column for
// each section by index: with 0, 1, 0 the entries come out as sections 0, 2 and then 1, since
// sections in one column keep their list order.
std::vector<std::string> keysAsDataExpected(const std::vector<ShortcutSection>& shared) {
    const std::vector<int> placed = ShortcutList::columns(shared, 3);
    std::vector<std::string> entries;
    // The 3 here and in the call to columns must agree, or sections placed in a further column
    // would be left out of the entries.
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < shared.size(); ++i) {
            if (placed[i] == c) entries.push_back(std::to_string(c) + " " + ShortcutList::words({shared[i]}));
        }
    }
    return entries;
}

// A live menu's items with a key, in the keys' shown form; a submenu's title
// and " › " lead its items' titles.
void keysAsDataLiveRows(const QMenu& menu, const std::string& prefix, std::vector<ShortcutRow>& rows) {
    for (const QAction* item : menu.actions()) {
        // A hidden submenu is skipped here together with everything in it, because the recursion
        // below isn't reached.
        if (!item->isVisible() || item->isSeparator()) continue;
        const std::string title = menusPlain(item->text());
        // A submenu gives no row of its own; its title is added to the prefix instead, so PNG
        // inside Export is listed as "Export › PNG".
        if (item->menu()) {
            keysAsDataLiveRows(*item->menu(), prefix + title + keysAsDataJoin, rows);
        } else if (std::string keys = keyTextOf(item); !keys.empty()) {
            rows.push_back({std::move(keys), prefix + title});
        }
    }
}

// The menu bar's sections as its items carry their keys now: one per menu
// with a keyed item; none without a bar.
std::vector<ShortcutSection> keysAsDataLive(const QMenuBar* bar) {
    std::vector<ShortcutSection> out;
    // Without a bar the loop runs over an empty list, so the result is empty too.
    for (const QAction* top : bar ? bar->actions() : QList<QAction*>()) {
        if (!top->isVisible() || !top->menu()) continue;
        ShortcutSection section{menusPlain(top->text()), {}};
        // The prefix starts empty because the top menu's title is already the section's title.
        keysAsDataLiveRows(*top->menu(), "", section.rows);
        if (!section.rows.empty()) out.push_back(std::move(section));
    }
    return out;
}

// The place in a line from keysAsDataLines: "File | Ctrl+O | Open" gives "Open". The search runs
// from the end, so a bar within the keys does no harm, and the 3 skips the separator.
std::string keysAsDataWhat(const std::string& line) {
    const size_t at = line.rfind(" | ");
    return at == std::string::npos ? line : line.substr(at + 3);
}

// The command's bare title without its submenus: "Export › PNG" gives "PNG", and a place without a
// join comes back whole.
std::string keysAsDataLast(const std::string& what) {
    const size_t at = what.rfind(keysAsDataJoin);
    return at == std::string::npos ? what : what.substr(at + std::char_traits<char>::length(keysAsDataJoin));
}

// Holds the shared menu table against the live bar. A shared row absent from the bar fails the
// check, while a row found in the bar alone is counted and noted, since the bar may carry more
// keys. The flag given to ShortcutList::menus decides whether the desktop's own commands are
// included.
void keysAsDataMenus(const std::vector<MenuEntry>& bar, const QMenuBar* live) {
    const std::vector<ShortcutSection> shown = keysAsDataLive(live);
    const std::vector<ShortcutSection> portable = ShortcutList::menus(bar, false);
    const std::vector<ShortcutSection> whole = ShortcutList::menus(bar, true);
    std::set<std::string> retitled;
    std::set<std::string> platformOnly;
    // Both sets hold bare command titles, so places have to be cut down to that form before they
    // are looked up.
    for (const MenuCommandPath& command : MenuSpec::commands(bar)) {
        if (command.item.retitled) retitled.insert(command.item.title);
        if (command.item.platformOnly) platformOnly.insert(command.item.title);
    }

    const std::vector<std::string> shownLines = keysAsDataLines(shown);
    const std::set<std::string> shownSet(shownLines.begin(), shownLines.end());
    std::vector<std::string> missing;
    for (const ShortcutSection& section : portable) {
        for (const ShortcutRow& row : section.rows) {
            // A single row is wrapped in a section of its own, so it gets its text from the same
            // function as the shown lines and can be looked up directly.
            const std::string line = keysAsDataLines({ShortcutSection{section.title, {row}}}).front();
            if (shownSet.count(line)) continue;
            // A command the window retitles keeps its key in the same menu.
            const bool moved = retitled.count(keysAsDataLast(keysAsDataPlace(row.what))) &&
                               std::any_of(shown.begin(), shown.end(), [&](const ShortcutSection& s) {
                                   return s.title == section.title &&
                                          std::any_of(s.rows.begin(), s.rows.end(),
                                                      [&](const ShortcutRow& r) { return r.keys == row.keys; });
                               });
            if (!moved) missing.push_back(line);
        }
    }
    const std::vector<std::string> portableLines = keysAsDataLines(portable);
    const std::set<std::string> portableSet(portableLines.begin(), portableLines.end());
    std::vector<std::string> extra;
    for (const std::string& line : shownLines) {
        // A command the window has retitled lands here too, as its live line carries the other
        // title.
        if (!portableSet.count(line)) extra.push_back(line);
    }
    // The second condition compares the number of menus with keyed items, not the number of rows.
    // It uses the whole list because the live bar contains the desktop's own commands as well.
    check(missing.empty() && whole.size() == shown.size(),
          "the menus' keys as data are the menu bar's, menu by menu (" + std::to_string(portableLines.size()) +
              " as data; " + std::to_string(extra.size()) +
              " more in the menu bar: its own commands and the desktop's alternates)");
    for (size_t i = 0; i < std::min<size_t>(missing.size(), 12); ++i) note("as data, not in the menu bar: " + missing[i]);
    for (size_t i = 0; i < std::min<size_t>(extra.size(), 20); ++i) note("in the menu bar only: " + extra[i]);

    const size_t wholeLines = keysAsDataLines(whole).size();
    // If no command were marked as the desktop's own, this would hold for any list. The check
    // therefore also asks that the portable list be shorter than the whole one, which shows that
    // something was left out.
    const bool leftOut = std::none_of(portableLines.begin(), portableLines.end(), [&](const std::string& line) {
        return platformOnly.count(keysAsDataWhat(line)) > 0;
    });
    check(leftOut && portableLines.size() < wholeLines,
          "the list for a front end without this menu bar leaves the desktop's own (Quit, Minimize ...) out (" +
              std::to_string(portableLines.size()) + " of " + std::to_string(wholeLines) + " lines)");
}

} // namespace

void shortcutsAsData191(CheckDriver& driver) {
    section("Keyboard Shortcuts as data (1.91): Shared/ShortcutList is what Help > Keyboard Shortcuts shows; the "
            "menus' keys as data are the menu bar's");
    // A picture is opened first because the list of tools is read from its model.
    const CheckWindow window = driver.show(SharedChecks::layered(400, 300));
    PictureWindowModel* model = driver.model(window);
    if (!model) {
        check(false, "a picture opens");
        return;
    }
    ShortcutListWindow::show(model);
    // A QPointer becomes null when the window is deleted, which is why list is tested before each
    // close.
    QPointer<ShortcutListWindow> list = ShortcutListWindow::shown;
    // A null list gives null columns, so past the exit below both can be used without another
    // test.
    QLayout* columns = keysAsDataColumns(list);
    if (!columns) {
        check(false, "Help > Keyboard Shortcuts opens");
        if (list) list->close();
        driver.close(window);
        return;
    }

    const std::vector<MenuEntry>& bar = AppDelegate::menu();
    std::vector<ShortcutSection> shared;
    // Tools, then the others, then the menus: the sections are compared in order, so this has to
    // be the order the window uses.
    shared.push_back(ShortcutList::tools(model->tools()));
    for (const ShortcutSection& section : ShortcutList::others()) shared.push_back(section);
    for (ShortcutSection& section : ShortcutListWindow::menuSections(bar)) shared.push_back(std::move(section));
    size_t rows = 0;
    for (const ShortcutSection& section : shared) rows += section.rows.size();
    // Three forms of the same list are compared: the labels laid out in columns, the window's text
    // in words and its sections. The last two conditions keep an empty or much shortened list from
    // passing.
    const bool same = keysAsDataShown(*columns) == keysAsDataExpected(shared) &&
                      list->words == ShortcutList::words(shared) && list->sections == shared &&
                      shared.front().title == "Tools" && shared.size() >= 9;
    check(same, "the window shows the shared list, section by section in its three columns (" +
                    std::to_string(shared.size()) + " sections, " + std::to_string(rows) + " lines)");

    // The menu bar belongs to the picture's window, so it is read before driver.close.
    keysAsDataMenus(bar, mainMenuBar(QtCheckDriver::widgets(window).window));

    if (list) list->close();
    driver.close(window);
}

} // namespace vintor::SelfTest
