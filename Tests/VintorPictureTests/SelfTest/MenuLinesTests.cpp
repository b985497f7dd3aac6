// The menu bar as lines: the data's listing, the live bar's listing of the
// same data, and the comparison's allowances and reports.

#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/SelfTestShared/MenuLines.hpp"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace vintor {
namespace {

using Lines = std::vector<std::string>;

// Only the kind is set; the title, action and key keep their defaults. In a listing it becomes
// "---" after its menu's path.
MenuEntry separator() {
    MenuEntry e;
    e.kind = MenuEntry::Kind::separator;
    return e;
}

// A single Edit menu with one entry for each case the listing treats differently: a retitled
// command, a submenu, a menu filled at run time, a command of the platform's and an optional one.
// It ends in a separator, so the tests can see whether that is kept.
std::vector<MenuEntry> smallBar() {
    MenuEntry undo = MenuEntry::command("Undo", "undoStep:", "z", Mods::ctrl);
    undo.retitled = true;
    MenuEntry full = MenuEntry::command("Enter Full Screen", "toggleFullScreen:", MenuSpec::functionKey(11));
    full.platformOnly = true;
    MenuEntry updates = MenuEntry::command("Check for Updates…", "checkForUpdates:");
    updates.optional = true;
    return {MenuEntry::menu(
        "Edit", {undo, separator(),
                 MenuEntry::menu("Transform", {MenuEntry::command("Flip Horizontal", "flipLayerH:")}),
                 MenuEntry::menu("Workspace", {}, "workspace"), full, updates, separator()})};
}

TEST(MenuLines, DataListsEveryEntryWithLiveTitlesForRetitledCommands) {
    const std::vector<MenuEntry> bar = smallBar();
    // Live titles are looked up by the menu's path and the action joined with "|", so
    // "Edit|undoStep:" turns Undo into "Undo Brush". The same action in another menu would need
    // its own key.
    const Lines lines = MenuLines::dataLines(bar[0].children, "Edit", {{"Edit|undoStep:", "Undo Brush"}});
    // A command without a key still ends in " | ", and these lines are compared as text, so that
    // ending space counts. The full screen command shows "(the desktop's)" although it has a key
    // of its own, and the last separator stays in the data's listing.
    EXPECT_EQ(lines, (Lines{"Edit > Undo Brush | undoStep: | Ctrl+Z", "Edit > ---", "Edit > Transform >",
                            "Edit > Transform > Flip Horizontal | flipLayerH: | ",
                            "Edit > Workspace (filled by the platform)",
                            "Edit > Enter Full Screen | toggleFullScreen: | (the desktop's)",
                            "Edit > Check for Updates… | checkForUpdates: | ", "Edit > ---"}));
    // With no live title given, a retitled command falls back to the title in the data.
    EXPECT_EQ(MenuLines::dataLines(bar[0].children, "Edit", {})[0], "Edit > Undo | undoStep: | Ctrl+Z");
    // Menus filled by the platform are known by their title, "Workspace", and not by the
    // "workspace" given with it; the two sets below hold actions instead.
    EXPECT_EQ(MenuLines::filledTitles(bar), (std::set<std::string>{"Workspace"}));
    EXPECT_EQ(MenuLines::platformOnlyActions(bar), (std::set<std::string>{"toggleFullScreen:"}));
    EXPECT_EQ(MenuLines::optionalActions(bar), (std::set<std::string>{"checkForUpdates:"}));
}

TEST(MenuLines, ComparisonAllowsOnlyMissingOptionalsAndAnOpenRecentTwice) {
    const std::set<std::string> optional{"checkForUpdates:"};
    const std::string updates = "Help > Check for Updates… | checkForUpdates: | ";
    const std::string recent = "File > Open Recent (filled by the platform)";

    // An optional command the bar lacks is dropped; one it shows is compared.
    Lines live{"Help", "Help > About | showAbout: | "};
    Lines data{"Help", "Help > About | showAbout: | ", updates};
    EXPECT_TRUE(MenuLines::compare(live, data, optional).same);
    live = {"Help", updates};
    data = {"Help", updates};
    EXPECT_TRUE(MenuLines::compare(live, data, optional).same);
    // Being optional excuses a command only for being absent. Here the bar shows it with Ctrl+U
    // where the data has no key, so the lines differ and the comparison fails.
    live = {"Help", "Help > Check for Updates… | checkForUpdates: | Ctrl+U"};
    data = {"Help", updates};
    EXPECT_FALSE(MenuLines::compare(live, data, optional).same);
    // A command the data does not call optional must be there.
    live = {"Help"};
    data = {"Help", "Help > About | showAbout: | "};
    // The line the bar lacks is handed back in onlyData, so that a failure can name it.
    MenuLines::Comparison missing = MenuLines::compare(live, data, optional);
    EXPECT_FALSE(missing.same);
    EXPECT_EQ(missing.onlyData, Lines{"Help > About | showAbout: | "});

    // Open Recent stands twice in the bar and once in the data. This is let through, but
    // openRecentTwice tells the caller that it happened.
    live = {"File", recent, recent, "File > ---"};
    data = {"File", recent, "File > ---"};
    const MenuLines::Comparison twice = MenuLines::compare(live, data, optional);
    EXPECT_TRUE(twice.same);
    EXPECT_TRUE(twice.openRecentTwice);
    // compare() alters the lists it is given: live went in with four lines and comes out with
    // three, the second Open Recent gone. A caller that needs the original lines must keep a copy.
    EXPECT_EQ(live, data);

    // The same lines in another order fail without naming a line.
    live = {"File", "File > A | a: | ", "File > B | b: | "};
    data = {"File", "File > B | b: | ", "File > A | a: | "};
    const MenuLines::Comparison order = MenuLines::compare(live, data, optional);
    // Both lists hold the same lines, so sameSet is true and neither list of differences has
    // anything to show; only same tells that the order is wrong.
    EXPECT_FALSE(order.same);
    EXPECT_TRUE(order.sameSet);
    EXPECT_TRUE(order.onlyLive.empty());
    EXPECT_TRUE(order.onlyData.empty());
}

TEST(MenuLines, TrailingSeparatorsOfThePathAloneGo) {
    Lines lines{"Edit > A | a: | ", "Edit > ---", "Edit > Sub > ---", "Edit > ---", "Edit > ---"};
    // Lines are taken off the end while they are separators of this very path. The last two go,
    // then "Edit > Sub > ---" belongs to another menu and stops it, so the separator before that
    // stays too: five lines become three.
    MenuLines::dropTrailingSeparators(lines, "Edit");
    EXPECT_EQ(lines, (Lines{"Edit > A | a: | ", "Edit > ---", "Edit > Sub > ---"}));
}

// The live bar made from the data lists as the data does, apart from what the
// bar leaves out by design (a data menu ending in a separator).
TEST(MenuLines, TheBarBuiltFromTheDataListsTheSameLines) {
    QWidget window;
    const std::vector<MenuEntry> data = DesktopMenus::arrange(MenuSpec::menuBar());
    QMenuBar* bar = MenuBarBuilder::build(data, &window, {}, {});
    // Which menus are filled and which commands are the desktop's is read from the data and handed
    // to the live listing, so that both sides write these entries in the same form.
    const std::set<std::string> filled = MenuLines::filledTitles(data);
    const std::set<std::string> desktopOnly = MenuLines::platformOnlyActions(data);
    Lines live;
    for (const QAction* top : bar->actions()) {
        const std::string title = MenuBarBuilder::plainText(top->text()).toStdString();
        // Both lists begin each menu with its bare title and then its entries, so a missing or
        // misplaced top menu shows up in the comparison as well.
        live.push_back(title);
        for (std::string& line : SelfTest::liveMenuLines(*top->menu(), title, filled, desktopOnly))
            live.push_back(std::move(line));
    }
    Lines lines;
    for (const MenuEntry& menu : data) {
        lines.push_back(menu.title);
        // No live titles are given, because this bar was only just built and no window has
        // retitled its commands.
        for (std::string& line : MenuLines::dataLines(menu.children, menu.title, {})) lines.push_back(std::move(line));
    }
    const MenuLines::Comparison result = MenuLines::compare(live, lines, MenuLines::optionalActions(data));
    EXPECT_TRUE(result.same) << testing::PrintToString(result.onlyLive) << testing::PrintToString(result.onlyData);
    // Two empty lists would also compare as the same, so this makes sure that a full menu bar was
    // really listed.
    EXPECT_GT(live.size(), 300u);

    // A hidden item is not listed; a trailing separator is not either.
    QMenu menu;
    // The "action" property is where the listing finds the middle part of its line, "shown:" here;
    // the text gives only the title.
    menu.addAction("Shown")->setProperty("action", "shown:");
    menu.addAction("Hidden")->setVisible(false);
    menu.addSeparator();
    EXPECT_EQ(SelfTest::liveMenuLines(menu, "M", {}, {}), Lines{"M > Shown | shown: | "});
}

// Items by cleaned titles, by action where the window retitled them, with
// their places counted with separators.
TEST(MenuLines, ItemsAreFoundByTheirCleanedTitlesOrTheirAction) {
    QMenuBar bar;
    QMenu* file = bar.addMenu("&File");
    file->addAction("New");
    file->addSeparator();
    QMenu* exports = file->addMenu("Export");
    exports->addAction("Export As\u2026");
    exports->addAction("Save for Web...");
    file->addAction("Close  (all but this)");
    QAction* undo = file->addAction("Undo Brush");
    undo->setProperty("action", "undoStep:");

    // Gives the found item's plain text and its place in its own menu. A path that leads nowhere
    // gives -1 as the place, which the last four lines rely on.
    const auto at = [&bar](const std::string& path, const std::string& action = {}) {
        const SelfTest::FoundItem found = SelfTest::findMenuItem(&bar, path, action);
        return std::make_pair(found.item ? MenuBarBuilder::plainText(found.item->text()).toStdString() : "", found.index);
    };
    EXPECT_EQ(at("File > New"), std::make_pair(std::string("New"), 0));
    // The separator after New takes place 1, so Export is at 2, Close at 3 and Undo Brush at 4.
    // Inside Export the count starts again at 0.
    EXPECT_EQ(at("File > Export"), std::make_pair(std::string("Export"), 2));
    // An ending of "…" or "..." is ignored in the match, and so is a remark in brackets after two
    // spaces, as with Close below. The item keeps its full text.
    EXPECT_EQ(at("File > Export > Export As"), std::make_pair(std::string("Export As\u2026"), 0));
    EXPECT_EQ(at("File > Export > Save for Web"), std::make_pair(std::string("Save for Web..."), 1));
    EXPECT_EQ(at("File > Close"), std::make_pair(std::string("Close  (all but this)"), 3));
    EXPECT_EQ(at("File > Undo", "undoStep:"), std::make_pair(std::string("Undo Brush"), 4));
    // Without the action, "Undo" does not match "Undo Brush": a title has to match whole, and as
    // the next line shows, in the same case.
    EXPECT_EQ(at("File > Undo").second, -1);
    EXPECT_EQ(at("File > new").second, -1);
    // New opens no submenu, so a path that goes on beyond it finds nothing.
    EXPECT_EQ(at("File > New > Picture").second, -1);
    // The action is no way round the path: undoStep: is in this bar, but under File, and there is
    // no Edit menu to look in.
    EXPECT_EQ(at("Edit > Undo", "undoStep:").second, -1);
}

// The words of a row of controls as a user reads them: names, not values;
// a tip without the key it names; hidden controls none.
TEST(BarWords, EachControlGivesTheWordItShows) {
    QWidget row;
    // The layout belongs to the row, and widgets added to it become the row's children, so they
    // are deleted with it and need no clean-up here.
    auto* layout = new QHBoxLayout(&row);
    layout->addWidget(new QLabel("Brush"));
    layout->addWidget(new SliderField("Size", 10, 1, 100, false, 90, -1, [](double v) { return QString::number(v); }));
    // A box made by choice() reads as "(choice)" and a plain QComboBox as "(popup)", neither with
    // its current value.
    layout->addWidget(choice({"A", "B"}, 0, {}));
    layout->addWidget(new QComboBox);
    layout->addWidget(new ColourWell(0xFF000000u, "Colour", {}));
    layout->addWidget(check("Aligned", true, {}));
    auto* icon = new QToolButton;
    // In this style the button's text is not drawn, so its word comes from the tip and the "x" set
    // below must not appear.
    icon->setToolButtonStyle(Qt::ToolButtonIconOnly);
    icon->setText("x");
    keepCommandTip(icon, "Zoom in", Cmd::zoomIn, "  ");
    layout->addWidget(icon);
    auto* hidden = new QLabel("Hidden");
    layout->addWidget(hidden);
    // The row is never shown, so isVisible() would be false for every control in it. Only a
    // control hidden by its own call, as here, may be left out.
    hidden->hide();
    // A number box gives its number, 12, and not the name "Count" it was made with.
    layout->addWidget(new IntBox(12, "Count"));
    // A widget of no known kind gives its class name in brackets, so it still shows up in the list
    // instead of being passed over.
    auto* empty = new QWidget;
    layout->addWidget(empty);
    const std::vector<std::string> words = SelfTest::barWords(row);
    EXPECT_EQ(words, (std::vector<std::string>{"Brush", "Size", "(choice)", "(popup)", "(colour)", "Aligned", "Zoom in",
                                               "12", "(QWidget)"}));
    // Shows that the tip holds more than "Zoom in", so the plain word in the list above really had
    // something removed from it.
    EXPECT_NE(icon->toolTip().toStdString(), "Zoom in");

    // A slider field whose name is hidden reads as "?".
    SliderField field("Size", 10, 1, 100, false, 90, -1, [](double v) { return QString::number(v); });
    field.label->hide();
    EXPECT_EQ(SelfTest::barWords(field), std::vector<std::string>{"?"});
}

} // namespace
} // namespace vintor
