// The inspector and its colour and swatches pages in a real window: the
// stored page read safely and every page index clamped, greys and black
// keeping the hue being edited, the hex field, the swatch grid and its
// deleting, and the pages brought up to date only while shown.

#include "VintorPicture/Panels/ColourPage.hpp"
#include "VintorPicture/Panels/InfoPage.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/NavigatorPage.hpp"
#include "VintorPicture/Panels/SwatchesPage.hpp"
#include "VintorPicture/Shared/Commands/ColourMaths.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"
#include "VintorPicture/Shared/Tools/ToolSettings.hpp"

#include "TestHosts.hpp"
#include "ToolWindow.hpp"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// The sandbox is a member, and GoogleTest builds a new fixture for each test, so it is in place
// before the test body runs and goes with the fixture.
class InspectorSetting : public ::testing::Test {
protected:
    UserStoreSandbox sandbox;
};

// Replaces the user's store file with this text and reads it afresh.
void storeFileText(const QString& body) {
    const std::filesystem::path file = UserDefaults::standardFile();
    std::filesystem::create_directories(file.parent_path());
    QFile out(QString::fromStdString(file.string()));
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(body.toUtf8());
    // The text has to be on disk before the store is reset, because the next read takes its values
    // from the file.
    out.close();
    UserDefaults::resetStandardForTesting();
}

class InspectorWindow : public ToolWindowTest {
protected:
    void SetUp() override {
        openLayers({}, 60, 40);
        panel = c->inspector;
        panel->show(0);
        panel->resize(260, 400);
        colour = panel->colour;
        swatches = panel->swatches;
    }
    void TearDown() override {
        // The user's swatches belong to no window, so they are emptied here or they would still be
        // there after this test.
        Swatches::setMine({});
        ToolWindowTest::TearDown();
    }

    void pressColour(QPointF p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton) {
        // toPoint rounds to whole points, which matters for a press aimed just outside an edge.
        QTest::mousePress(colour, button, mods, p.toPoint());
        QTest::mouseRelease(colour, button, mods, p.toPoint());
    }
    // Cells are numbered straight through: the built-in swatches first, then the user's, then the
    // + cell. The page is shown first so that the press lands on a visible widget.
    void pressSwatch(int64_t i, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton) {
        panel->show(1);
        const QPoint p = swatches->rect(i).center().toPoint();
        QTest::mousePress(swatches, button, mods, p);
        QTest::mouseRelease(swatches, button, mods, p);
    }
    void typeHex(const QString& text) {
        // Setting the text from code does not count as the user finishing an edit, so the entry is
        // applied by a direct call.
        colour->hex->setText(text);
        colour->useHex();
    }
    static std::vector<uint32_t> someColours(size_t n) {
        std::vector<uint32_t> list;
        // Raises the red byte by one a time, so the colours differ: the first is 0xFF010203 and
        // the 39th 0xFF270203. Past 255 colours the sum would carry into the alpha byte.
        for (size_t i = 0; i < n; ++i) list.push_back(0xFF010203u + uint32_t(i) * 0x010000u);
        return list;
    }

    InspectorPanel* panel = nullptr;
    ColourTab* colour = nullptr;
    SwatchesTab* swatches = nullptr;
};

} // namespace

// The stored page and clamping

TEST_F(InspectorSetting, StoredValuesThatAreNotWholeNumbersCountAsAbsent) {
    struct Case {
        JSON stored;
        int64_t page;
    };
    // An integer out of range is clamped to 0 to 4, while a value that is no whole number in the
    // integer range counts as absent and gives 0. So integer 9 reads as 4, real 3 as 3, and real
    // 1e300 as 0 rather than 4.
    const std::vector<Case> cases = {
        {JSON::integer(2), 2},
        {JSON::integer(9), 4},
        {JSON::integer(-3), 0},
        {JSON::integer(std::numeric_limits<int64_t>::max()), 4},
        {JSON::integer(std::numeric_limits<int64_t>::min()), 0},
        {JSON::real(3), 3},
        {JSON::real(2.5), 0},
        {JSON::real(1e300), 0},
        {JSON::real(-1e300), 0},
        {JSON::real(HUGE_VAL), 0},
        {JSON::real(-HUGE_VAL), 0},
        {JSON::real(std::nan("")), 0},
        {JSON::string("3"), 0},
        {JSON::string("Navigator"), 0},
        {JSON::boolean(true), 0},
    };
    for (const char* key : {"inspector.tab", "layers.tab"}) {
        for (const Case& c : cases) {
            UserDefaults::standard().set(key, c.stored);
            // The key is a C string, so it is made a std::string to compare the text and not the
            // pointers.
            const int64_t read = std::string(key) == "layers.tab" ? Workspaces::layersTab() : Workspaces::inspectorTab();
            EXPECT_EQ(read, c.page) << key << " " << c.stored.text();
            if (std::string(key) == "layers.tab") {
                // A second reader of the same key, which must come to the same page.
                EXPECT_EQ(ToolSettings::layersTab(UserDefaults::standard()), c.page) << c.stored.text();
            }
            if (std::string(key) == "inspector.tab") {
                // The panel reads the stored page as it is built, so it is made after the value is
                // set.
                InspectorPanel panel;
                EXPECT_EQ(panel.shown(), c.page) << c.stored.text();
                EXPECT_EQ(panel.tabs->currentIndex(), c.page);
                // isVisibleTo asks whether the page would show if the panel did, so it works
                // although the panel itself is never opened.
                EXPECT_TRUE(panel.pages()[size_t(c.page)]->isVisibleTo(&panel));
            }
        }
    }
}

TEST_F(InspectorSetting, DamagedNumbersInTheStoreFileOpenOnTheColourPage) {
    // Unlike the values set directly in the test before, these pass through the reading of the
    // file: text, numbers too large for a double or a 64-bit integer, objects, an array and a
    // null. A body damages both keys, so the readers are checked together.
    const std::vector<QString> bodies = {
        R"({"inspector.tab": "2", "layers.tab": "2"})",
        R"({"inspector.tab": 1e999, "layers.tab": -1e999})",
        R"({"inspector.tab": 123456789012345678901234567890, "layers.tab": 123456789012345678901234567890})",
        R"({"inspector.tab": {"$real": "nan"}, "layers.tab": {"$real": "inf"}})",
        R"({"inspector.tab": [3], "layers.tab": null})",
    };
    for (const QString& body : bodies) {
        storeFileText(body);
        EXPECT_EQ(Workspaces::inspectorTab(), 0) << body.toStdString();
        EXPECT_EQ(Workspaces::layersTab(), 0) << body.toStdString();
        EXPECT_EQ(ToolSettings::layersTab(UserDefaults::standard()), 0) << body.toStdString();
        InspectorPanel panel;
        EXPECT_EQ(panel.shown(), 0) << body.toStdString();
    }
}

TEST_F(InspectorSetting, EveryPageIndexIsClampedAndRemembered) {
    InspectorPanel panel;
    // The clamped page is what gets stored, not the number asked for: -1 stores 0 and 5 stores 4.
    // The plain indices at the end show that the extremes left nothing behind.
    const std::vector<std::pair<int64_t, int64_t>> cases = {
        {2, 2}, {-1, 0}, {5, 4}, {std::numeric_limits<int64_t>::min(), 0}, {std::numeric_limits<int64_t>::max(), 4},
        {1, 1}, {3, 3},  {0, 0},
    };
    for (const auto& [asked, page] : cases) {
        panel.show(asked);
        EXPECT_EQ(panel.shown(), page) << asked;
        EXPECT_EQ(panel.tabs->currentIndex(), page) << asked;
        for (int64_t i = 0; i < InspectorPanel::pageCount; ++i)
            EXPECT_EQ(panel.pages()[size_t(i)]->isVisibleTo(&panel), i == page) << asked << " page " << i;
        EXPECT_EQ(UserDefaults::standard().integer("inspector.tab"), page) << asked;
    }
    panel.show(3);
    // QTabBar reports -1 when it has no current tab. Page 3 is shown first, so that landing on
    // page 0 is a visible change.
    panel.tabChanged(-1);
    EXPECT_EQ(panel.shown(), 0) << "no segment chosen shows the colour page";
    // Goes through the tab bar's own signal instead of show(), as a user's click would.
    panel.tabs->setCurrentIndex(2);
    EXPECT_EQ(panel.shown(), 2) << "choosing a segment shows its page";
}

// The stored 3 must survive: the panel opens on 0 as if nothing were stored, and showing page 2 is
// not written back.
TEST_F(InspectorSetting, SelfCheckModeNeitherReadsNorWritesThePage) {
    UserDefaults::standard().set("inspector.tab", JSON::integer(3));
    UserStoreSandbox::selfCheck(true);
    InspectorPanel panel;
    EXPECT_EQ(panel.shown(), 0);
    panel.show(2);
    // The mode reaches beyond this panel, so it is switched off before the store and a new panel
    // are looked at.
    UserStoreSandbox::selfCheck(false);
    EXPECT_EQ(UserDefaults::standard().integer("inspector.tab"), 3);
    EXPECT_EQ(InspectorPanel().shown(), 3) << "a new panel opens on the page the user last chose";
}

// The colour page

TEST_F(InspectorWindow, GreyAndBlackKeepTheHueBeingEdited) {
    c->setForeColour(0xFF0000FF);
    // Blue lies at 240 of 360 degrees, which is 2/3 on the page's scale of 0 to 1.
    EXPECT_NEAR(colour->h, 2.0 / 3, 1e-9);
    EXPECT_EQ(colour->s, 1);
    EXPECT_EQ(colour->v, 1);
    EXPECT_EQ(colour->hex->text(), "0000FF");

    // A grey has no hue of its own, so the page has to hold on to the last one. Its value is 0x99
    // / 0xFF = 153 / 255 = 0.6.
    c->setForeColour(0xFF999999);
    EXPECT_NEAR(colour->h, 2.0 / 3, 1e-9) << "a grey keeps the hue";
    EXPECT_EQ(colour->s, 0);
    EXPECT_NEAR(colour->v, 0.6, 1e-9);
    EXPECT_EQ(colour->hex->text(), "999999");

    // The grey left the saturation at 0; going back to blue makes it 1 again, so that the check
    // after black means something.
    c->setForeColour(0xFF0000FF);
    c->setForeColour(0xFF000000);
    EXPECT_NEAR(colour->h, 2.0 / 3, 1e-9) << "black keeps the hue";
    EXPECT_EQ(colour->s, 1) << "and the saturation";
    EXPECT_EQ(colour->v, 0);

    // The same colour again leaves what the page edits alone.
    colour->h = 0.25;
    colour->s = 0.5;
    colour->v = 0;
    colour->showColour();
    EXPECT_EQ(colour->h, 0.25);
    EXPECT_EQ(colour->s, 0.5);
}

TEST_F(InspectorWindow, HexEntries) {
    struct Case {
        const char* typed;
        uint32_t colour;
        const char* shown;
    };
    // The order counts: "123" sets 112233, and the refused entries after it must leave that colour
    // and put its digits back in the field. Three digits are doubled, so abc becomes AABBCC, while
    // five or seven digits, a second # or a sign are refused.
    const std::vector<Case> cases = {
        {"#abc", 0xFFAABBCC, "AABBCC"},   {"  00ff80\t", 0xFF00FF80, "00FF80"}, {"123", 0xFF112233, "112233"},
        {"12345", 0xFF112233, "112233"},  {"1234567", 0xFF112233, "112233"}, {"", 0xFF112233, "112233"},
        {"##abc", 0xFF112233, "112233"},  {"ggg", 0xFF112233, "112233"},    {"+1a2b3", 0xFF112233, "112233"},
        {" #0A0b0C ", 0xFF0A0B0C, "0A0B0C"},
    };
    for (const Case& t : cases) {
        typeHex(t.typed);
        EXPECT_EQ(c->foreColour, t.colour) << t.typed;
        EXPECT_EQ(colour->hex->text(), t.shown) << t.typed;
        if (t.colour == 0xFF0A0B0C) c->setForeColour(0xFF112233);
    }
}

TEST_F(InspectorWindow, DraggingTheHueStopsShortOfTheWrap) {
    c->setForeColour(0xFF00FF00);
    const QRectF strip = colour->hueStrip();
    const QPoint start(int(strip.center().x()), int(strip.center().y()));
    QTest::mousePress(colour, Qt::LeftButton, {}, start);
    EXPECT_EQ(colour->drag, ColourTab::Drag::hue);
    const auto dragTo = [&](double x) {
        // No button changes during a move, but the left one is listed as held, which is what makes
        // this a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, strip.center().y()),
                         colour->mapToGlobal(QPointF(x, strip.center().y())), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(colour, &move);
    };
    dragTo(strip.left() - 40);
    EXPECT_EQ(colour->h, 0);
    dragTo(strip.right() + 40);
    EXPECT_EQ(colour->h, 0.9999) << "the far right stays at the strip's end";
    // In HSV a hue of 0.9999 leaves blue at about 0.0006 of full, or 0.15 of 255, which rounds to
    // 0. The result is pure red, whose own hue is 0, so the page must keep 0.9999 itself or the
    // marker would jump to the left end.
    EXPECT_EQ(c->foreColour, rgb(0.9999, 1, 1));
    EXPECT_EQ(c->foreColour, 0xFFFF0000u) << "a red";
    QTest::mouseRelease(colour, Qt::LeftButton, {}, start);
    EXPECT_EQ(colour->drag, ColourTab::Drag::none);

    // The square: far below its bottom left is black, and the hue stays.
    const QRectF sq = colour->square();
    // The press is outside the square and is clamped to its corner, giving saturation 0 and value
    // 0.
    pressColour(QPointF(sq.left() - 3, sq.bottom() + 3));
    EXPECT_EQ(colour->s, 0);
    EXPECT_EQ(colour->v, 0);
    EXPECT_EQ(colour->h, 0.9999);
    EXPECT_EQ(c->foreColour, 0xFF000000u);
}

TEST_F(InspectorWindow, QuickColoursSetForegroundOrBackground) {
    const QRectF chip = colour->chips[2].first;
    pressColour(QPointF(chip.right() + 1.5, chip.top() - 1.5));
    EXPECT_EQ(c->foreColour, 0xFFE5484Du) << "2 points outside still picks it";
    // Noted before the background is changed, to show that picking a background leaves the page on
    // the foreground colour.
    const double h = colour->h, s = colour->s, v = colour->v;
    pressColour(colour->chips[6].first.center(), Qt::AltModifier);
    EXPECT_EQ(c->backColour, 0xFF6F9CF2u);
    EXPECT_EQ(c->foreColour, 0xFFE5484Du);
    EXPECT_EQ(std::make_tuple(colour->h, colour->s, colour->v), std::make_tuple(h, s, v));
    EXPECT_EQ(colour->hex->text(), "E5484D");
    // The right button does the same as an Alt-click here.
    pressColour(colour->chips[1].first.center(), {}, Qt::RightButton);
    EXPECT_EQ(c->backColour, 0xFFFFFFFFu);
}

// The swatches page

TEST_F(InspectorWindow, SwatchColumnsAndCells) {
    // The widths fit one column for every 25 after the first 13, with a minimum of one: (62 - 13)
    // / 25 gives 1, 63 gives 2, 259 gives 9 and 263 gives 10, fractions dropped.
    const std::vector<std::pair<int, int64_t>> widths = {{0, 1},  {16, 1},      {37, 1}, {38, 1},
                                                          {62, 1}, {63, 2},      {64, 2}, {63 + 25, 3},
                                                          {259, 9}, {263, 10}};
    for (const auto& [w, columns] : widths) {
        swatches->resize(w, 300);
        EXPECT_EQ(swatches->columns(), columns) << w;
    }
    swatches->resize(263, 300);
    EXPECT_EQ(swatches->rect(0), QRectF(10, 4, 22, 22));
    // With ten columns, cell 13 is column 3 of the second row. Cells are 22 wide and stand 25
    // apart, so it begins at x 85 and y 29.
    EXPECT_EQ(swatches->rect(13), QRectF(10 + 25 * 3, 4 + 25, 22, 22));
    EXPECT_EQ(swatches->index(QPointF(10 + 25 * 3 + 5, 4 + 25 + 5)), std::optional<int64_t>(13));
    // Cell 0 covers x 10 to 32 and the next begins at 35, so 33 belongs to neither.
    EXPECT_EQ(swatches->index(QPointF(33, 10)), std::nullopt) << "the gap between cells";
    ASSERT_EQ(SwatchesTab::builtIn().size(), 30u);
    EXPECT_EQ(swatches->index(swatches->rect(30).center()), std::optional<int64_t>(30)) << "the + cell";
}

TEST_F(InspectorWindow, PlusAddsUpToFortyAndMovesDuplicatesToTheEnd) {
    Swatches::setMine({0xFF112233, 0xFF445566, 0xFF778899});
    c->setForeColour(0xFF112233);
    // Thirty built-in swatches and three of the user's put the + cell at 33. The colour is already
    // in the list, so it moves to the end and the count stays at three.
    pressSwatch(33);
    EXPECT_EQ(Swatches::mine(), (std::vector<uint32_t>{0xFF445566, 0xFF778899, 0xFF112233}));
    // The alpha byte is 0 here, yet it matches the stored opaque colour and is kept as opaque.
    swatches->add(0x00778899);
    EXPECT_EQ(Swatches::mine(), (std::vector<uint32_t>{0xFF445566, 0xFF112233, 0xFF778899}));

    Swatches::setMine(someColours(39));
    c->setForeColour(0xFFABCDEF);
    // With 39 swatches the + cell is 69, and this press fills the last place.
    pressSwatch(30 + 39);
    ASSERT_EQ(Swatches::mine().size(), 40u);
    EXPECT_EQ(Swatches::mine().back(), 0xFFABCDEFu);
    c->setForeColour(0xFFFEDCBA);
    // Cell 70 is where the + would stand after forty swatches.
    pressSwatch(30 + 40);
    EXPECT_EQ(Swatches::mine().size(), 40u) << "a full list takes no more";
    EXPECT_EQ(Swatches::mine().back(), 0xFFABCDEFu);
}

TEST_F(InspectorWindow, MetaClickAndTheMenuDeleteOnlyTheUsersSwatches) {
    Swatches::setMine({0xFF112233, 0xFF445566});
    const uint32_t firstBuiltIn = SwatchesTab::builtIn()[0];
    pressSwatch(0, Qt::MetaModifier);
    EXPECT_EQ(c->foreColour, firstBuiltIn) << "a built-in swatch is picked, never deleted";
    EXPECT_EQ(SwatchesTab::all().size(), 32u);
    // Cell 30 is the user's first swatch. Once it is deleted the second moves up into cell 30,
    // which the next press relies on.
    pressSwatch(30, Qt::MetaModifier);
    EXPECT_EQ(Swatches::mine(), (std::vector<uint32_t>{0xFF445566}));
    pressSwatch(30, Qt::AltModifier);
    EXPECT_EQ(c->backColour, 0xFF445566u);

    // Set to white so that the right click below has to change it to be noticed.
    c->setBackColour(0xFFFFFFFF);
    pressSwatch(3, {}, Qt::RightButton);
    EXPECT_EQ(c->backColour, SwatchesTab::builtIn()[3]) << "no menu on a built-in swatch";
    EXPECT_TRUE(swatches->findChildren<QMenu*>().isEmpty());
    pressSwatch(31, {}, Qt::RightButton);
    EXPECT_TRUE(swatches->findChildren<QMenu*>().isEmpty()) << "nothing on the + cell";

    Swatches::setMine({0xFF112233, 0xFF445566});
    // The press has to return while the menu is still open, since the menu is then looked up as a
    // child of the page.
    pressSwatch(31, {}, Qt::RightButton);
    const QList<QMenu*> menus = swatches->findChildren<QMenu*>();
    ASSERT_EQ(menus.size(), 1);
    const QList<QAction*> items = menus[0]->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Use as Background Colour");
    EXPECT_EQ(items[1]->text(), "Delete Swatch");
    items[0]->trigger();
    EXPECT_EQ(c->backColour, 0xFF445566u);
    // Cell 31 is index 31 - 30 = 1 in the user's list, so 0xFF445566 goes and the first swatch
    // stays.
    items[1]->trigger();
    EXPECT_EQ(Swatches::mine(), (std::vector<uint32_t>{0xFF112233}));
    menus[0]->close();

    // A menu left open while the list changed names nothing any more.
    swatches->menuDelete(31);
    swatches->menuDelete(29);
    swatches->menuDelete(-5);
    EXPECT_EQ(Swatches::mine(), (std::vector<uint32_t>{0xFF112233}));
}

TEST_F(InspectorWindow, SwatchHintUsesThisComputersKeyWords) {
    const QString& hint = SwatchesTab::hint();
    EXPECT_TRUE(hint.contains("Alt-click: background"));
    // A right click on one of the user's swatches offers Delete Swatch; the
    // desktop keeps Meta-click for itself.
    EXPECT_TRUE(hint.contains("Right-click yours to delete it"));
    for (const char* mac : {"Option", "Control", "Command", "Meta"}) EXPECT_FALSE(hint.contains(mac)) << mac;
}

// Pages brought up to date only while shown

TEST_F(InspectorWindow, HiddenPagesAreNotRefreshed) {
    panel->show(0);
    const QString untouched = "not refreshed";
    // A marker text: a refresh of the page would overwrite it, so finding it unchanged proves that
    // none took place.
    panel->info->place->setText(untouched);
    const int64_t overviews = panel->navigator->overviews;
    panel->refreshInfo();
    panel->refreshNavigatorSoon();
    EXPECT_EQ(panel->info->place->text(), untouched);
    EXPECT_FALSE(panel->navigator->queued) << "no overview asked for while hidden";

    panel->show(3);
    EXPECT_EQ(panel->info->place->text(), "X \u2013   Y \u2013") << "brought up to date as it shows";
    // Showing the info page must not draw the navigator's overview, which is still hidden.
    EXPECT_EQ(panel->navigator->overviews, overviews);
    panel->info->place->setText(untouched);
    panel->refreshInfo();
    EXPECT_NE(panel->info->place->text(), untouched) << "refreshed while shown";
    panel->refreshNavigatorSoon();
    EXPECT_FALSE(panel->navigator->queued);

    panel->info->place->setText(untouched);
    // The overview is drawn at once as the page opens, whereas a later request while it is shown
    // is only queued, as the last line checks.
    panel->show(2);
    EXPECT_EQ(panel->navigator->overviews, overviews + 1) << "the overview drawn as it shows";
    panel->refreshInfo();
    EXPECT_EQ(panel->info->place->text(), untouched);
    panel->refreshNavigatorSoon();
    EXPECT_TRUE(panel->navigator->queued);
}
