// What the menu and options-bar checks read of the live windows: the menu
// bar's lines as the menu data lists them, and the words of the options bar.

#include "VintorPicture/SelfTest/MenuChecks.hpp"

#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/MenuLines.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace vintor::SelfTest {

// Menu titles and button texts both pass through here, so the words read from live widgets have
// had the same cleaning before they are compared with the data.
std::string menusPlain(const QString& text) { return MenuBarBuilder::plainText(text).toStdString(); }

namespace {

// The Window menu's list of open pictures follows the pictures, not the
// data; an action beginning with "_" is none of ours.
bool desktopsOwn(const std::string& action) {
    // Built on the first call and kept, as the question comes up for item after item. The whole
    // name must match, colon included.
    static const std::set<std::string> actions = {"makeKeyAndOrderFront:"};
    // With position 0, rfind can match at the first character alone: "_x" gives 0, while "a_b" and
    // an empty string give npos.
    return action.rfind('_', 0) == 0 || actions.count(action) != 0;
}

} // namespace

// Walks the menu in its own order and calls itself for plain submenus, lengthening the path as it
// goes: in "File", a submenu "Export" without an action gives its submenu line, then its items
// under "File > Export". The order is kept because the comparison is item by item.
std::vector<std::string> liveMenuLines(const QMenu& menu, const std::string& path, const std::set<std::string>& filled,
                                       const std::set<std::string>& desktopOnly) {
    std::vector<std::string> lines;
    for (const QAction* item : menu.actions()) {
        // Comes first, so a hidden submenu drops out together with its contents.
        if (!item->isVisible()) continue;
        const std::string action = MenuBarBuilder::info(item).action;
        if (!action.empty() && desktopsOwn(action)) continue;
        if (item->isSeparator()) {
            lines.push_back(MenuLines::separatorLine(path));
            continue;
        }
        const std::string title = menusPlain(item->text());
        if (item->menu()) {
            // Matched by title alone, not by path, so a title in the set counts at whatever depth
            // it turns up. One line stands for the submenu and its contents are not read.
            if (filled.count(title)) {
                lines.push_back(MenuLines::filledLine(path, title));
                continue;
            }
            // A submenu that carries an action of its own falls through and is listed as a
            // command, without its children.
            if (action.empty()) {
                lines.push_back(MenuLines::submenuLine(path, title));
                for (std::string& line : liveMenuLines(*item->menu(), path + " > " + title, filled, desktopOnly))
                    lines.push_back(std::move(line));
                continue;
            }
        }
        // "(none)" keeps an item without an action visible in the listing. For desktopOnly actions
        // a fixed marker takes the place of the key.
        lines.push_back(MenuLines::commandLine(path, title, action.empty() ? "(none)" : action,
                                               desktopOnly.count(action) ? MenuLines::desktopsKey : keyTextOf(item)));
    }
    // Runs last and at each level with that level's path: leaving out hidden or desktop items
    // above can make a separator the last line.
    MenuLines::dropTrailingSeparators(lines, path);
    return lines;
}

// The known controls are tested before the walk through the children, so that a composite one
// gives its single word and not those of its parts. A container may give several words or none.
std::vector<std::string> barWords(const QWidget& view) {
    if (const auto* field = qobject_cast<const SliderField*>(&view))
        return {field->label && !field->label->isHidden() ? field->label->text().toStdString() : "?"};
    if (qobject_cast<const ChoiceControl*>(&view)) return {"(choice)"};
    if (qobject_cast<const QComboBox*>(&view)) return {"(popup)"};
    if (qobject_cast<const ColourWell*>(&view)) return {"(colour)"};
    if (const auto* button = qobject_cast<const QAbstractButton*>(&view)) {
        // An icon-only tool button may hold a text it does not draw, so its text is passed over
        // and the tip is read. Buttons that are not tool buttons count as showing their text.
        const auto* tool = qobject_cast<const QToolButton*>(button);
        const bool imageOnly = tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly;
        if (!button->text().isEmpty() && !imageOnly) return {menusPlain(button->text())};
        // A tip that names a command's key follows the shortcut editor; the item's words are without it.
        const QVariant plain = button->property(plainTipProperty);
        return {(plain.isValid() ? plain.toString() : button->toolTip()).toStdString()};
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(&view)) return {field->text().toStdString()};
    if (const auto* label = qobject_cast<const QLabel*>(&view)) return {label->text().toStdString()};
    std::vector<std::string> words;
    // Set before the hidden test below: a container whose children are all hidden gives no words,
    // while one without child widgets gives its class name.
    bool any = false;
    // children() also holds layouts and other objects that are not widgets, which the cast skips.
    // Windows parented here, such as dialogs, are not part of what the view shows in place.
    for (const QObject* child : view.children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        if (!w || w->isWindow()) continue;
        any = true;
        if (w->isHidden()) continue;
        for (std::string& word : barWords(*w)) words.push_back(std::move(word));
    }
    if (!any) return {"(" + std::string(view.metaObject()->className()) + ")"};
    return words;
}

std::vector<std::string> optionsBarShown(const OptionsBar& bar) {
    std::vector<std::string> shown;
    const QLayout* row = bar.stackRow;
    for (int i = 0; row && i < row->count(); ++i) {
        // widget() is null for spacers and nested layouts. isHidden tells of controls hidden on
        // their own account, so it does not depend on the window being on screen.
        const QWidget* control = row->itemAt(i)->widget();
        if (!control || control->isHidden()) continue;
        for (std::string& word : barWords(*control)) shown.push_back(std::move(word));
    }
    return shown;
}

// Reads the bar as it stands and selects nothing: the tool must already be the chosen one.
bool optionsAgree(const CheckWindow& window, const ToolPtr& tool, const std::string& label) {
    const OptionsBar* bar = QtCheckDriver::widgets(window).optionsBar;
    // Without a bar the list is empty, which agrees only with a tool whose items are empty too.
    const std::vector<std::string> shown = bar ? optionsBarShown(*bar) : std::vector<std::string>();
    const auto items = ToolOptions::items(tool, window);
    if (!items) {
        note("not described: " + label);
        return false;
    }
    std::vector<std::string> words;
    std::set<std::string> ids;
    bool twice = false;
    for (const OptionItem& item : *items) {
        words.push_back(item.shown(false));
        // The insertion stands first so that it runs for each item. With the ids a, b, a the third
        // insertion fails and twice becomes true, and it stays so.
        twice = !ids.insert(item.id).second || twice;
    }
    // Compares the two lists place by place, so the same words in another order count as a
    // difference.
    if (words != shown) {
        note(label + ": the bar shows  " + list(shown));
        note(label + ": as data        " + list(words));
    }
    if (twice) note(label + ": two options with one id");
    return words == shown && !twice;
}

void withMenuBar(CheckDriver& driver, const std::function<void(QMenuBar*)>& use) {
    if (QMenuBar* bar = mainMenuBar(nullptr)) return use(bar);
    // Each window carries the bar; with none up, a picture brings one.
    const CheckWindow window = driver.show(SharedChecks::layered(120, 90));
    // Asked for again, since the bar can have come with the new window. The result may still be
    // null, and use must cope with that. The window closes right after, so use must not keep the
    // pointer.
    use(mainMenuBar(nullptr));
    driver.close(window);
}

} // namespace vintor::SelfTest
