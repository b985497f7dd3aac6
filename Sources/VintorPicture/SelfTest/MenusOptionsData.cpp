// The menus and the options bar as data: the live menu bar against the menu
// data it is built from, item by item, every command of the data answered by
// someone, and each tool's options bar against the tool's option items.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/App/SelfTestReport.hpp"
#include "VintorPicture/Shared/App/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/SelfTestShared/MenuLines.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include <algorithm>
#include <set>

namespace vintor::SelfTest {

namespace {

// Used for menu titles and button texts alike, so that the words on the live side are cleaned in
// one way.
std::string menusPlain(const QString& text) { return MenuBarBuilder::plainText(text).toStdString(); }

// The Window menu's list of open pictures follows the pictures, not the
// data; an action beginning with "_" is none of ours.
bool desktopsOwn(const std::string& action) {
    // A static set, so it is built once however many items are asked about.
    static const std::set<std::string> actions = {"makeKeyAndOrderFront:"};
    // Position 0 limits rfind to the start of the name, which makes this a prefix test: "_x" is
    // left out, "a_b" is not. An empty name gives false.
    return action.rfind('_', 0) == 0 || actions.count(action) != 0;
}

// Every live item's title by path + "|" + action, for the commands whose
// title the window changes as it validates them.
void menusLiveTitles(const QMenu& menu, const std::string& path, std::map<std::string, std::string>& into) {
    // Visits hidden items and filled submenus as well. The path grows by " > " as it does in
    // liveMenuLines, so the keys follow the same paths as the lines.
    for (const QAction* item : menu.actions()) {
        const std::string title = menusPlain(item->text());
        const std::string action = MenuBarBuilder::info(item).action;
        // Assignment, not insertion: if an action occurs twice under one path, the last title is
        // the one kept.
        if (!action.empty()) into[path + "|" + action] = title;
        if (item->menu()) menusLiveTitles(*item->menu(), path + " > " + title, into);
    }
}

void menusListing(const std::string& name, const std::vector<std::string>& lines) {
    // The text is put together in full first and handed over in one write, one line to a row with
    // a newline after the last.
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    try {
        writeSafely(out / name, text.data(), text.size());
    } catch (...) {
        // The notes already name the difference.
    }
}

// Declared ahead because menusAsData182 passes it on before its body appears. The unnamed
// namespace further down is the same one as this, so both name one function.
void menusAgainstData(QMenuBar* bar);

// Names for toolByField. One that finds no tool fails the options check, so an entry must match a
// tool's field exactly.
constexpr const char* optionTools[] = {
    "moveTool",        "marqueeTool",     "ellipseTool",    "lassoTool",        "polyLassoTool",   "wandTool",
    "quickSelectTool", "objectSelectTool", "cropTool",      "eyedropperTool",   "spotHealTool",    "healTool",
    "patchTool",       "contentMoveTool", "redEyeTool",     "stampTool",        "historyBrushTool", "bgEraserTool",
    "magicEraserTool", "gradientTool",    "bucketTool",     "blurTool",         "sharpenTool",     "smudgeTool",
    "dodgeTool",       "burnTool",        "spongeTool",     "typeTool",         "shapeTool",       "penTool",
    "brushTool",       "eraserTool",      "handTool",       "rotateViewTool",   "zoomTool"};

} // namespace

// Gives one line per item in menu order, with the lines of a plain submenu directly after the
// submenu's own. Recursion passes both sets on unchanged, so they apply at every depth.
std::vector<std::string> liveMenuLines(const QMenu& menu, const std::string& path, const std::set<std::string>& filled,
                                       const std::set<std::string>& desktopOnly) {
    std::vector<std::string> lines;
    for (const QAction* item : menu.actions()) {
        // An invisible item is left out before its kind is looked at, be it a separator, a submenu
        // or a command.
        if (!item->isVisible()) continue;
        const std::string action = MenuBarBuilder::info(item).action;
        // Items without an action, such as plain submenus, go on to the tests below.
        if (!action.empty() && desktopsOwn(action)) continue;
        if (item->isSeparator()) {
            lines.push_back(MenuLines::separatorLine(path));
            continue;
        }
        const std::string title = menusPlain(item->text());
        if (item->menu()) {
            // This test comes before the one on the action, so a filled submenu is a single line
            // whether or not it carries an action.
            if (filled.count(title)) {
                lines.push_back(MenuLines::filledLine(path, title));
                continue;
            }
            // Submenus without an action are opened. One with an action is treated as a command
            // below and its children stay unread.
            if (action.empty()) {
                lines.push_back(MenuLines::submenuLine(path, title));
                for (std::string& line : liveMenuLines(*item->menu(), path + " > " + title, filled, desktopOnly))
                    lines.push_back(std::move(line));
                continue;
            }
        }
        // An item without an action still gets a line, marked "(none)", so that it shows up as a
        // difference instead of vanishing. The key of a desktopOnly command is replaced by a
        // marker and so cannot differ.
        lines.push_back(MenuLines::commandLine(path, title, action.empty() ? "(none)" : action,
                                               desktopOnly.count(action) ? MenuLines::desktopsKey : keyTextOf(item)));
    }
    // Each level tidies its own lines before the caller appends them: a menu of "Open", a
    // separator and a hidden item would otherwise end in that separator.
    MenuLines::dropTrailingSeparators(lines, path);
    return lines;
}

// Goes from the particular to the general: controls known by type answer at once, and what is left
// is treated as a container and searched by recursion. Moving the child walk up would break
// composite controls into their parts.
std::vector<std::string> barWords(const QWidget& view) {
    // A slider field without a label, or with a hidden one, gives "?", so it still takes up a
    // place in the list.
    if (const auto* field = qobject_cast<const SliderField*>(&view))
        return {field->label && !field->label->isHidden() ? field->label->text().toStdString() : "?"};
    if (qobject_cast<const ChoiceControl*>(&view)) return {"(choice)"};
    if (qobject_cast<const QComboBox*>(&view)) return {"(popup)"};
    if (qobject_cast<const ColourWell*>(&view)) return {"(colour)"};
    if (const auto* button = qobject_cast<const QAbstractButton*>(&view)) {
        const auto* tool = qobject_cast<const QToolButton*>(button);
        // The style decides, not the presence of a text: a tool button with the text "Add" in the
        // icon-only style is read by its tip.
        const bool imageOnly = tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly;
        if (!button->text().isEmpty() && !imageOnly) return {menusPlain(button->text())};
        // A tip that names a command's key follows the shortcut editor; the item's words are without it.
        const QVariant plain = button->property(plainTipProperty);
        // property() gives an invalid QVariant when the plain tip was not set, and then the
        // ordinary tool tip is taken. If that is empty too, the result is one empty word, not an
        // empty list.
        return {(plain.isValid() ? plain.toString() : button->toolTip()).toStdString()};
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(&view)) return {field->text().toStdString()};
    if (const auto* label = qobject_cast<const QLabel*>(&view)) return {label->text().toStdString()};
    std::vector<std::string> words;
    bool any = false;
    // Direct children in the order QObject keeps them, which need not be their order on screen.
    // Layouts fail the cast, and child windows are passed over.
    for (const QObject* child : view.children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        if (!w || w->isWindow()) continue;
        // Counts hidden children too. With two hidden labels the result is an empty list; with no
        // child widgets at all it is the class name in brackets.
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
    // A null row ends the loop before it starts, giving an empty list. Going by the layout and not
    // by children() yields the order in which the controls are laid out.
    for (int i = 0; row && i < row->count(); ++i) {
        const QWidget* control = row->itemAt(i)->widget();
        // Spacers and nested layouts have no widget and are skipped, as are controls hidden for
        // the present tool.
        if (!control || control->isHidden()) continue;
        for (std::string& word : barWords(*control)) shown.push_back(std::move(word));
    }
    return shown;
}

// Compares without changing the window, so the caller must have selected the tool first.
// Differences are noted here, and the caller gets one yes or no.
bool optionsAgree(PictureWindowController& window, const ToolPtr& tool, const std::string& label) {
    const std::vector<std::string> shown =
        window.optionsBar ? optionsBarShown(*window.optionsBar) : std::vector<std::string>();
    const auto items = ToolOptions::items(tool, window.handle());
    // A tool without items is a failure of its own kind, told apart from one whose list of items
    // is empty.
    if (!items) {
        note("not described: " + label);
        return false;
    }
    std::vector<std::string> words;
    std::set<std::string> ids;
    bool twice = false;
    for (const OptionItem& item : *items) {
        words.push_back(item.shown(false));
        // insert(...).second is false for an id already in the set. The insertion is on the left
        // of || so that it is carried out for each item.
        twice = !ids.insert(item.id).second || twice;
    }
    if (words != shown) {
        note(label + ": the bar shows  " + list(shown));
        note(label + ": as data        " + list(words));
    }
    if (twice) note(label + ": two options with one id");
    // Repeated ids fail the check even when the words agree, since the words alone would not show
    // them.
    return words == shown && !twice;
}

void withMenuBar(const std::function<void(QMenuBar*)>& use) {
    // With a bar already up, no driver is made and no picture is opened.
    if (QMenuBar* bar = mainMenuBar(nullptr)) return use(bar);
    // Each window carries the bar; with none up, a picture brings one.
    QtCheckDriver driver;
    const CheckWindow window = driver.show(SharedChecks::layered(120, 90));
    // The lookup is repeated because the first one found nothing. The bar may go with its window,
    // so it is used before close, and a null result is passed on as it is.
    use(mainMenuBar(nullptr));
    driver.close(window);
}

void menusAsData182(CheckDriver&) {
    section("The menus as data (" + VintorFile::appName +
            " 1.82): Shared/MenuSpec says what the menu bar has, item by item");
    // The driver handed in is left alone: withMenuBar makes one for itself if it has to open a
    // picture.
    withMenuBar(menusAgainstData);
}

namespace {

void menusAgainstData(QMenuBar* bar) {
    // Reached with null when not even a new window brought a bar. The rest needs one, so the check
    // fails here and stops.
    if (!bar) {
        check(false, "the menu bar is there");
        return;
    }
    // The bar this desktop shows is the data arranged for it.
    const std::vector<MenuEntry> data = DesktopMenus::arrange(MenuSpec::menuBar());
    const std::set<std::string> filled = MenuLines::filledTitles(data);
    const std::set<std::string> desktopOnly = MenuLines::platformOnlyActions(data);

    // Collected in the same loop as the live lines and complete before dataLines reads it, so the
    // loop over the bar has to come first.
    std::map<std::string, std::string> liveTitles;
    std::vector<std::string> live;
    for (const QAction* top : bar->actions()) {
        if (!top->menu()) continue;
        const std::string title = menusPlain(top->text());
        menusLiveTitles(*top->menu(), title, liveTitles);
        // Title first, then the lines beneath it, to match the way the data's list is put together
        // below.
        live.push_back(title);
        for (std::string& line : liveMenuLines(*top->menu(), title, filled, desktopOnly)) live.push_back(std::move(line));
    }
    std::vector<std::string> lines;
    for (const MenuEntry& menu : data) {
        if (menu.kind != MenuEntry::Kind::submenu) continue;
        lines.push_back(menu.title);
        for (std::string& line : MenuLines::dataLines(menu.children, menu.title, liveTitles))
            lines.push_back(std::move(line));
    }
    // The optional actions are handed over as well, and the verdict is taken from the result, not
    // from comparing the two sizes.
    const MenuLines::Comparison result = MenuLines::compare(live, lines, MenuLines::optionalActions(data));
    if (result.openRecentTwice) note("the File menu holds Open Recent twice (the desktop's beside the app's): counted once");
    check(result.same, "the menus as data match the menu bar item by item (" + std::to_string(live.size()) +
                           " lines in the menu bar, " + std::to_string(lines.size()) + " as data)");
    if (!result.same) {
        for (const std::string& line : result.onlyLive) note("only in the bar:  " + line);
        for (const std::string& line : result.onlyData) note("only as data:     " + line);
        // Covers the case where neither list of extra lines explains the failure.
        if (result.sameSet) note("the same lines, in another order or counted another way");
        menusListing("menus-bar.txt", live);
        menusListing("menus-data.txt", lines);
    }

    // One registry answers every menu command, the window's and the application's alike.
    const std::vector<MenuCommandPath> commands = MenuSpec::commands(data);
    std::vector<std::string> unanswered;
    for (const MenuCommandPath& command : commands) {
        // What the platform alone provides is not expected in the registry.
        if (command.item.platformOnly) continue;
        if (!Commands::registry().find(command.item.action))
            unanswered.push_back(MenuSpec::shortcutPath(command.titles) + " " + command.item.action);
    }
    check(unanswered.empty(), "every picture command as data is one the window (or the app) answers (" +
                                  std::to_string(commands.size()) + " commands)");
    // The notes stop at ten, while the check above looks at whether the list is empty.
    for (size_t i = 0; i < unanswered.size() && i < 10; ++i) note("no one answers: " + unanswered[i]);
}

} // namespace

void optionsAsData182(CheckDriver& driver) {
    section("The options as data (" + VintorFile::appName +
            " 1.82): Shared/ToolOptions says what the options bar shows for the first tools");
    const CheckWindow window = driver.show(SharedChecks::layered(400, 300));
    PictureWindowController* c = QtCheckDriver::controller(window);
    // The controller, its bar and the bar's stack are needed below. If one is missing the check
    // fails, and the window is still closed.
    if (!c || !c->optionsBar || !c->optionsBar->stack) {
        check(false, "a picture opens");
        driver.close(window);
        return;
    }
    bool allSame = true;
    for (const char* field : optionTools) {
        const ToolPtr tool = c->toolByField(field);
        // A missing tool fails the whole check, but the loop goes on so that the remaining tools
        // are still compared and noted.
        if (!tool) {
            note(std::string("not described: ") + field);
            allSame = false;
            continue;
        }
        // Selecting comes before comparing, because optionsAgree reads whatever the bar shows at
        // that moment. The shared pointer keeps the tool alive meanwhile.
        c->selectTool(tool.get());
        // The call stands to the left of &&, so it runs for later tools even after one has failed.
        // Turned round, the first difference would silence the rest.
        allSame = optionsAgree(*c, tool, tool->name) && allSame;
    }
    check(allSame, "the options as data say what the options bar shows, in its order, for Move, the Marquees, the "
                   "Lassos, the Magic Wand, the Eyedropper, the Brush, the Eraser, the Hand, Rotate View and Zoom");
    // Leaves the Brush chosen instead of the last tool in the list.
    if (const ToolPtr brush = c->toolByField(Tools::brush)) c->selectTool(brush.get());
    driver.close(window);
}

} // namespace vintor::SelfTest
