// The smart-filter lines under a smart object's row, as data and as views,
// and the show, hide, delete and edit commands they reach in a real window.

#include "ToolWindow.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Panels/SmartFilterRows.hpp"
#include "VintorPicture/Shared/Commands/SmartFilterLines.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"
#include "VintorPicture/Window/SmartFilterCommands.hpp"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Builds a filter by hand. Only these four fields are set, so anything else a SmartFilter holds
// keeps its default. The id is what commands look a kind up by, while the title is just the text
// shown, so a test can change one without the other.
std::shared_ptr<SmartFilter> smartFilter(const std::string& id, const std::string& title, bool on,
                                         std::vector<double> values = {}) {
    auto f = std::make_shared<SmartFilter>();
    f->id = id;
    f->title = title;
    f->on = on;
    f->values = std::move(values);
    return f;
}

// Gaussian Blur (on) and Equalize (off) on an object whose source decodes to
// a small opaque picture, so the commands can draw it again.
class SmartFilterWindow : public ToolWindowTest {
protected:
    void SetUp() override {
        // The decoder is a static shared by every test in the process, so the one in place is kept
        // here and TearDown puts it back.
        savedDecoder = SmartSource::decoder;
        SmartSource::decoder = halvesDecoder(8, 8);
    }
    void TearDown() override {
        // The base class tears down while the test decoder is still installed; the old one returns
        // only after that.
        ToolWindowTest::TearDown();
        SmartSource::decoder = savedDecoder;
    }

    // Opens an 8 x 8 picture with a plain layer and the smart object. The order matters: drawing
    // needs the canvas of the open document, and the history is reset last so that steps() counts
    // only what a test does. An ASSERT failing here leaves just this helper, not the calling test.
    void openSmart() {
        auto source = std::make_shared<SmartSource>();
        source->data = {1, 2, 3};
        source->width = 8;
        source->height = 8;
        smart = std::make_shared<SmartObjectLayer>(source);
        smart->name = "Object";
        smart->corners = SmartObjects::cornersOf(0, 0, 8, 8);
        // The tests rely on these places: index 0 is on and has a setting, index 1 is off and has
        // none.
        smart->filters = {smartFilter("gaussian", "Gaussian Blur", true, {2}), smartFilter("equalize", "Equalize", false)};
        plain = std::make_shared<RasterLayer>();
        openLayers({plain, smart}, 8, 8);
        ASSERT_TRUE(SmartObjects::render(*smart, held->canvas()));
        held->history().reset("New");
    }
    // The document's own object now (undo replaces layer objects).
    std::shared_ptr<SmartObjectLayer> live() const {
        // Finds the layer by id, not by pointer. The result is null when the id is gone or belongs
        // to a layer of another type.
        return std::dynamic_pointer_cast<SmartObjectLayer>(held->find(smart->id));
    }
    std::string undoTitle() const { return held->history().undoTitle(); }

    std::shared_ptr<SmartObjectLayer> smart;
    std::shared_ptr<RasterLayer> plain;
    SmartSource::Decoder savedDecoder;
};

// ---- Lines as data

TEST(SmartFilterLine, OnlySmartObjectsWithFiltersHaveLines) {
    // Three separate ways to have no lines: no layer, a layer of another type, and a smart object
    // with an empty filter list, which does not get a lone head either.
    EXPECT_TRUE(SmartFilterLine::lines(nullptr).empty());
    EXPECT_TRUE(SmartFilterLine::lines(std::make_shared<RasterLayer>()).empty());
    EXPECT_TRUE(SmartFilterLine::lines(std::make_shared<SmartObjectLayer>()).empty());
}

// Two filters give three lines, because the head comes first and stands for the whole list.
TEST(SmartFilterLine, HeadThenOneLinePerFilterInListOrder) {
    auto smart = std::make_shared<SmartObjectLayer>();
    smart->filters = {smartFilter("gaussian", "Gaussian Blur", true, {2.5}), smartFilter("median", "Median", false)};
    // The layer's switch is off while Gaussian Blur's own is on. The head must show the first and
    // the filter's line the second, so a filter line does not combine the two.
    smart->filtersOn = false;
    const std::vector<SmartFilterLine> lines = SmartFilterLine::lines(smart);
    ASSERT_EQ(lines.size(), 3u);

    const SmartFilterLine& head = lines[0];
    EXPECT_TRUE(head.head);
    // The head belongs to no single filter, so its index is -1 and cannot be mistaken for a place
    // in the list.
    EXPECT_EQ(head.index, -1);
    EXPECT_EQ(head.text, "Smart Filters");
    EXPECT_FALSE(head.shown) << "the head's eye is the layer's switch for all its filters";
    EXPECT_TRUE(head.menu.empty());
    EXPECT_FALSE(head.tip.has_value());
    EXPECT_TRUE(head.values.empty());

    const std::vector<std::string> menu = {"Edit Smart Filter\u2026", "Delete Smart Filter"};
    struct Expect {
        int64_t index;
        const char* text;
        bool shown;
        std::vector<double> values;
    };
    const Expect expected[] = {{0, "Gaussian Blur", true, {2.5}}, {1, "Median", false, {}}};
    // The head takes place 0, so filter i is at lines[i + 1]: Median is filter 1 and sits at
    // lines[2].
    for (size_t i = 0; i < 2; ++i) {
        const SmartFilterLine& line = lines[i + 1];
        EXPECT_FALSE(line.head);
        EXPECT_EQ(line.layer, smart);
        EXPECT_EQ(line.index, expected[i].index);
        EXPECT_EQ(line.text, expected[i].text);
        EXPECT_EQ(line.shown, expected[i].shown);
        EXPECT_EQ(line.values, expected[i].values);
        EXPECT_EQ(line.menuTitles(), menu);
        EXPECT_EQ(line.tip, "Double-click to change its settings");
    }
}

// The index is the place in the layer's filter list, not among the lines. Here Median is the
// second line but the first filter drawn as a line, and it must still say 1, or a command from its
// row would reach the hole.
TEST(SmartFilterLine, AHoleInTheFilterListHasNoLineAndTheOthersKeepTheirIndex) {
    auto smart = std::make_shared<SmartObjectLayer>();
    smart->filters = {nullptr, smartFilter("median", "Median", true)};
    const std::vector<SmartFilterLine> lines = SmartFilterLine::lines(smart);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].index, 1);
}

TEST(SmartFilterLine, MenuItemsToCommandsAndTitles) {
    // Neither line is given a layer: the mapping from menu item to command has to work from the
    // line's own fields.
    SmartFilterLine filterLine;
    filterLine.index = 0;
    SmartFilterLine head;
    head.head = true;
    using C = SmartFilterLine::Command;
    // The filter field is what a filter's line answers for the item. The head needs no such field,
    // since it answers none to each of them.
    struct Case {
        C item;
        const char* title;
        C filter;
    };
    for (const Case& c : {Case{C::edit, "Edit Smart Filter\u2026", C::edit},
                          Case{C::remove, "Delete Smart Filter", C::remove}, Case{C::none, "", C::none}}) {
        EXPECT_EQ(SmartFilterLine::title(c.item), c.title);
        EXPECT_EQ(filterLine.command(c.item), c.filter) << c.title;
        EXPECT_EQ(head.command(c.item), C::none) << c.title;
    }
}

TEST(StyleSession, EffectNamesInPageOrder) {
    // Copied into a vector so that the comparison covers both the order and the number of names.
    const std::vector<std::string_view> names(StyleSession::names.begin(), StyleSession::names.end());
    EXPECT_EQ(names, (std::vector<std::string_view>{"Drop Shadow", "Inner Shadow", "Outer Glow", "Inner Glow",
                                                    "Bevel & Emboss", "Satin", "Stroke", "Color Overlay",
                                                    "Gradient Overlay", "Pattern Overlay"}));
}

// ---- Commands

TEST_F(SmartFilterWindow, ToggleOneFilterDrawsAgainAndRecordsShowOrHide) {
    openSmart();
    // Holding the old tiles keeps them alive, so their address cannot be used again and comparing
    // pointers really tells a new drawing from the old one.
    const std::shared_ptr<Tiles> before = smart->pixels;
    SmartFilterMenu::toggleSmartFilter(*c, smart, 0);
    EXPECT_FALSE(live()->filters[0]->on);
    EXPECT_EQ(undoTitle(), "Hide Smart Filter");
    EXPECT_NE(live()->pixels, before) << "drawn again from the source";
    EXPECT_EQ(steps(), 1);

    SmartFilterMenu::toggleSmartFilter(*c, live(), 1);
    EXPECT_TRUE(live()->filters[1]->on);
    EXPECT_EQ(undoTitle(), "Show Smart Filter");

    // The first undo takes back showing Equalize, the second hiding Gaussian Blur. Both states
    // return only if a toggle does not write into a filter object that an earlier step still
    // shares.
    ASSERT_TRUE(held->history().undo());
    ASSERT_TRUE(held->history().undo());
    EXPECT_TRUE(live()->filters[0]->on) << "the step keeps the filter's earlier state";
    EXPECT_FALSE(live()->filters[1]->on);
}

// The single filters' own switches are not touched here; the step titles are in the plural to tell
// this command from toggling one filter.
TEST_F(SmartFilterWindow, ToggleAllFiltersFlipsTheLayersSwitch) {
    openSmart();
    SmartFilterMenu::toggleSmartFilters(*c, smart);
    EXPECT_FALSE(live()->filtersOn);
    EXPECT_EQ(undoTitle(), "Hide Smart Filters");
    SmartFilterMenu::toggleSmartFilters(*c, live());
    EXPECT_TRUE(live()->filtersOn);
    EXPECT_EQ(undoTitle(), "Show Smart Filters");
    EXPECT_EQ(steps(), 2);
}

TEST_F(SmartFilterWindow, DeleteRemovesThatFilterAsOneStep) {
    openSmart();
    // Removing index 0 moves Equalize from 1 to 0, so an index taken before a delete no longer
    // names the same filter.
    SmartFilterMenu::deleteSmartFilter(*c, smart, 0);
    ASSERT_EQ(live()->filters.size(), 1u);
    EXPECT_EQ(live()->filters[0]->title, "Equalize");
    EXPECT_EQ(undoTitle(), "Delete Smart Filter");
    ASSERT_TRUE(held->history().undo());
    EXPECT_EQ(live()->filters.size(), 2u);
}

TEST_F(SmartFilterWindow, CommandsOnAnythingElseDoNothing) {
    openSmart();
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    // With two filters the valid indexes are 0 and 1, which makes 2 the first one past the end and
    // -1 the one before the start.
    const std::vector<Case> cases = {
        {"toggle past the end", [&] { SmartFilterMenu::toggleSmartFilter(*c, smart, 2); }},
        {"toggle before the start", [&] { SmartFilterMenu::toggleSmartFilter(*c, smart, -1); }},
        {"delete past the end", [&] { SmartFilterMenu::deleteSmartFilter(*c, smart, 2); }},
        {"toggle a pixel layer", [&] { SmartFilterMenu::toggleSmartFilter(*c, plain, 0); }},
        {"all of a pixel layer", [&] { SmartFilterMenu::toggleSmartFilters(*c, plain); }},
        {"delete of a pixel layer", [&] { SmartFilterMenu::deleteSmartFilter(*c, plain, 0); }},
        {"no layer", [&] { SmartFilterMenu::toggleSmartFilters(*c, nullptr); }},
    };
    for (const Case& k : cases) {
        k.run();
        // The steps are never reset between cases, so one that records a step fails here and in
        // every case after it; the first name printed is the one to look at.
        EXPECT_EQ(steps(), 0) << k.what;
    }
    EXPECT_EQ(live()->filters.size(), 2u);
    EXPECT_TRUE(live()->filters[0]->on);
}

TEST_F(SmartFilterWindow, AStaleRowLayerActsOnTheLiveLayerOfItsId) {
    openSmart();
    // The clone keeps the layer's id but has filters of its own. The command finds the live layer
    // through the id and changes that one, leaving the copy's filter on.
    const LayerPtr stale = smart->clone();
    SmartFilterMenu::toggleSmartFilter(*c, stale, 0);
    EXPECT_FALSE(live()->filters[0]->on);
    EXPECT_TRUE(std::static_pointer_cast<SmartObjectLayer>(stale)->filters[0]->on);
}

TEST_F(SmartFilterWindow, EditSaysWhatItCannotDoAndMakesTheLayerActive) {
    openSmart();
    held->active = plain;
    // Having any mask set is what counts as Quick Mask here. The refusal must come before the
    // layer is made active, so plain is still active afterwards.
    held->quickMask = std::make_shared<Tiles>(0xFF000000u);
    SmartFilterMenu::editSmartFilter(*c, smart, 0);
    EXPECT_EQ(message(), "Leave Quick Mask (Q) first to change a Smart Filter.");
    EXPECT_EQ(held->active, plain);
    held->quickMask = nullptr;

    // Equalize has no sheet to open, yet the layer becomes active and mask editing ends. Choosing
    // the layer therefore happens before the settings are looked at.
    SmartFilterMenu::editSmartFilter(*c, smart, 1);
    EXPECT_EQ(message(), "Equalize has no settings to change.");
    EXPECT_EQ(held->active, smart);
    EXPECT_FALSE(held->editMask);

    SmartFilterMenu::editSmartFilter(*c, smart, 0);
    ASSERT_TRUE(c->activeSheet) << "a filter with settings opens its sheet";
    EXPECT_EQ(c->activeSheet->title, "Gaussian Blur");
    c->activeSheet->cancel();
    EXPECT_EQ(steps(), 0);
}

TEST_F(SmartFilterWindow, EditOfAnUnknownFilterDoesNothing) {
    openSmart();
    // Changed through live(), because the command looks the layer up by id. Unlike a known filter
    // without settings, an unknown one must leave the active layer as it was.
    live()->filters[1]->id = "no-such-filter";
    held->active = plain;
    SmartFilterMenu::editSmartFilter(*c, smart, 1);
    EXPECT_EQ(held->active, plain);
    EXPECT_EQ(message().find("settings"), std::string::npos) << message();
}

// ---- Line views

class SmartFilterViews : public SmartFilterWindow {
protected:
    // Fills the box and returns its rows from top to bottom, keeping the count that fill reports
    // in lines. The rows are sorted by y because the order of child widgets need not be their
    // order on screen. The host is passed as a function that reads hostGone at each call, so a
    // test can take the window away after filling.
    std::vector<SmartFilterRow*> fillBox(const LayerPtr& layer) {
        lines = SmartFilterRows::fill(&box, layer, [this] { return hostGone ? nullptr : c; });
        std::vector<SmartFilterRow*> out;
        for (auto* r : box.findChildren<SmartFilterRow*>(Qt::FindDirectChildrenOnly)) out.push_back(r);
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return out;
    }
    QWidget box;
    // Starts at -1, which no fill would report, so a count of 0 proves that fill ran and found no
    // lines.
    int lines = -1;
    bool hostGone = false;
};

TEST_F(SmartFilterViews, ThreeLinesTwentyPointsApartStretchedToTheBox) {
    openSmart();
    box.resize(250, 60);
    const std::vector<SmartFilterRow*> rows = fillBox(smart);
    EXPECT_EQ(lines, 3);
    ASSERT_EQ(rows.size(), 3u);
    // The rows lie at y 0, 20 and 40 and span the full width of 250, so three of them exactly fill
    // the height of 60.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[size_t(i)]->geometry(), QRect(0, 20 * i, 250, 20));
    EXPECT_FALSE(box.isHidden());

    EXPECT_EQ(rows[0]->words->text(), "Smart Filters");
    EXPECT_TRUE(rows[0]->words->font().italic());
    EXPECT_EQ(rows[0]->eye->toolTip(), "Hide");
    EXPECT_FALSE(rows[0]->edit);
    EXPECT_EQ(rows[0]->menu(), nullptr);
    EXPECT_EQ(rows[0]->toolTip(), "");

    EXPECT_EQ(rows[1]->words->text(), "Gaussian Blur");
    EXPECT_FALSE(rows[1]->words->font().italic());
    EXPECT_EQ(rows[1]->eye->toolTip(), "Hide");
    EXPECT_EQ(rows[2]->eye->toolTip(), "Show");
    // Equalize has no settings, but its row carries the same tip as the others; the double-click
    // then answers with a message.
    EXPECT_EQ(rows[2]->toolTip(), "Double-click to change its settings");
    QMenu* menu = rows[2]->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Edit Smart Filter\u2026");
    EXPECT_EQ(menu->actions()[1]->text(), "Delete Smart Filter");
}

TEST_F(SmartFilterViews, LayersWithoutFiltersHideTheBox) {
    openSmart();
    box.resize(250, 60);
    fillBox(smart);
    // The box was filled before, so this also shows that a new fill clears the earlier rows out of
    // the box and does not add to them.
    EXPECT_TRUE(fillBox(plain).empty());
    settle();
    EXPECT_EQ(lines, 0);
    EXPECT_TRUE(box.isHidden());
    EXPECT_TRUE(box.findChildren<SmartFilterRow*>().isEmpty()) << "the old lines are gone";
}

TEST_F(SmartFilterViews, EyesMenuAndDoubleClickReachTheCommands) {
    openSmart();
    box.resize(250, 60);
    std::vector<SmartFilterRow*> rows = fillBox(smart);
    rows[2]->eye->click();
    EXPECT_EQ(undoTitle(), "Show Smart Filter");
    EXPECT_TRUE(live()->filters[1]->on);

    // Each fill replaces the rows, so pointers from an earlier fill must not be used again.
    // Filling from live() gives the rows the state the last command left.
    rows = fillBox(live());
    rows[0]->eye->click();
    EXPECT_EQ(undoTitle(), "Hide Smart Filters");

    rows = fillBox(live());
    QTest::mouseDClick(rows[2], Qt::LeftButton);
    EXPECT_EQ(message(), "Equalize has no settings to change.");

    rows = fillBox(live());
    rows[1]->menu()->actions()[1]->trigger();
    EXPECT_EQ(undoTitle(), "Delete Smart Filter");
    EXPECT_EQ(live()->filters.size(), 1u);
    // Showing one filter, hiding all and deleting one make three steps. The double-click that only
    // gave a message adds none.
    EXPECT_EQ(steps(), 3);
}

TEST_F(SmartFilterViews, LinesDoNothingOnceTheWindowIsGone) {
    openSmart();
    box.resize(250, 60);
    std::vector<SmartFilterRow*> rows = fillBox(smart);
    // Set after the rows exist, so they must ask for the host when they are clicked. A host kept
    // from the time of filling would let both commands through.
    hostGone = true;
    rows[1]->eye->click();
    rows[1]->menu()->actions()[1]->trigger();
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(live()->filters[0]->on);
}

} // namespace
