// The start window's texts, sizes and layout, without a window.

#include "KeptShortcutHooks.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Files/StartData.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vintor {
namespace {

// From 150 ppi up the tip speaks of printing and gives inches. Below that it names screens and the
// resolution cut down to a whole number, so 149.9 shows as 149 and does not round up into the
// print range.
TEST(StartData, SizeTipsAndInches) {
    struct Row {
        int64_t w, h;
        double dpi;
        const char* tip;
    };
    for (const Row& row : std::vector<Row>{
             {2480, 3508, 300, "A new picture 2480 × 3508 pixels, 8.27 × 11.69 in at 300 ppi for printing"},
             {1080, 1920, 72, "A new picture 1080 × 1920 pixels, for screens (72 ppi)"},
             // 150 ppi already counts as print.
             {300, 450, 150, "A new picture 300 × 450 pixels, 2 × 3 in at 150 ppi for printing"},
             {100, 100, 149.9, "A new picture 100 × 100 pixels, for screens (149 ppi)"},
         })
        EXPECT_EQ(StartData::sizeTip(row.w, row.h, row.dpi), row.tip);
    // Inches are pixels divided by ppi with at most two decimals and no trailing zeros: 1800 / 300
    // is "6", 2550 / 300 is "8.5", and 2480 / 300 = 8.2667 becomes "8.27".
    EXPECT_EQ(StartData::inches(1800, 300), "6");
    EXPECT_EQ(StartData::inches(2550, 300), "8.5");
    EXPECT_EQ(StartData::inches(2480, 300), "8.27");
}

TEST(StartData, QuickSizesInCardOrder) {
    const auto& sizes = StartData::quickSizes();
    // An ASSERT, because the lines below index into the list: a shorter list must end the test
    // here instead of being read past its end.
    ASSERT_EQ(sizes.size(), 7u);
    EXPECT_EQ(sizes[1].name, "Instagram story");
    EXPECT_EQ(sizes[1].w, 1080);
    EXPECT_EQ(sizes[1].h, 1920);
    EXPECT_EQ(sizes[5].name, "A4");
    EXPECT_EQ(sizes[5].dpi, 300);
    EXPECT_EQ(sizes[4].name, "4 × 6 photo");
}

// Choices 0 and 3 are fixed white and black, and 2 takes the colour passed in. Choice 1 and
// numbers outside the list give no colour at all.
TEST(StartData, NewBackgroundChoice) {
    struct Row {
        int64_t choice;
        std::optional<uint32_t> colour;
    };
    // The colour passed in has a zero alpha byte, so the row for choice 2 also shows that the
    // answer is made opaque: 0x00123456 becomes 0xFF123456.
    for (const Row& row : std::vector<Row>{{0, 0xFFFFFFFFu},
                                           {1, std::nullopt},
                                           {2, 0xFF123456u},
                                           {3, 0xFF000000u},
                                           {4, std::nullopt},
                                           {-1, std::nullopt}})
        EXPECT_EQ(StartData::backColour(row.choice, 0x00123456u), row.colour) << row.choice;
}

TEST(StartData, RecentCardTexts) {
    // The card words the date relative to today, so the time is built from the current date; a
    // fixed date would stop reading "Today".
    const QDateTime nineTen(QDate::currentDate(), QTime(9, 10));
    const RecentCard card("/Volumes/Photos/Pictures/Holiday photo.jpg", nineTen);
    EXPECT_EQ(card.name, "Holiday photo.jpg");
    EXPECT_EQ(card.folder, "Pictures");
    EXPECT_EQ(card.when, "Today, 09:10");
    EXPECT_EQ(card.kind, "JPG");
    // A path without an extension and without a time gives empty texts, not placeholders.
    const RecentCard undated("/pictures/notes", std::nullopt);
    EXPECT_EQ(undated.when, "");
    EXPECT_EQ(undated.kind, "");
}

// The buttons name the keys in effect, in this desktop's words.
TEST(StartData, ButtonTitlesFollowTheKeysInEffect) {
    KeptShortcutHooks kept;
    // Both hooks are replaced by empty functions, so the key changes below are neither stored nor
    // put into effect anywhere.
    Shortcuts::writeSetting = [](const std::string&, const std::string&) {};
    Shortcuts::putKeys = [] {};
    // The titles take their keys from the collected menu table, so it must be filled from this
    // desktop's menu bar before the first title is asked for.
    Shortcuts::collect(DesktopMenus::arrange(MenuSpec::menuBar()));
    EXPECT_EQ(StartData::newTitle(), "New Picture    Ctrl+N");
    EXPECT_EQ(StartData::openTitle(), "Open…    Ctrl+O");
    const std::string newPath = Shortcuts::path({"File", "New…"});
    ASSERT_TRUE(Shortcuts::table.count(newPath));
    // An entry in changed wins over the key that came with the menu, and the title follows at once
    // without collecting again.
    Shortcuts::changed[newPath] = KeyCombo("n", KeyCombo::commandFlag | KeyCombo::shiftFlag);
    EXPECT_EQ(StartData::newTitle(), "New Picture    Ctrl+Shift+N");
    // An entry holding nullopt means the command has no key, which differs from having no entry:
    // the title then loses its key and the spaces before it.
    Shortcuts::changed[newPath] = std::nullopt;
    EXPECT_EQ(StartData::newTitle(), "New Picture");
}

// Rows of cards: never wider than 860 points, as even as possible.
TEST(StartData, RowsAtTwoWidths) {
    // slot is the width one card takes up including its gap: 128 for a size card of 120, 182 for a
    // recent card of 172.
    struct Row {
        double width, slot;
        int64_t cards;
        std::vector<int64_t> rows;
    };
    // Rows before the last are equally long and the last takes the rest, so 13 cards give 5, 5, 3
    // and not 5, 4, 4. At 420 points a 182-point slot fits once, though 420 / 182 is 2.3, because
    // part of the width is not given to cards. No cards still give one row, of zero.
    for (const Row& row : std::vector<Row>{
             {1000, 128, 8, {4, 4}},
             {1000, 128, 9, {5, 4}},
             {420, 128, 8, {2, 2, 2, 2}},
             {420, 128, 9, {2, 2, 2, 2, 1}},
             {1000, 182, 8, {4, 4}},
             {1000, 182, 5, {3, 2}},
             {420, 182, 5, {1, 1, 1, 1, 1}},
             {3000, 128, 13, {5, 5, 3}},
             {1000, 182, 0, {0}},
         })
        EXPECT_EQ(StartData::rows(row.cards, StartData::perRow(row.width, row.slot)), row.rows)
            << row.width << " " << row.slot << " " << row.cards;
}

// Cards go in with a size but no place, since settle works out the positions. With recent at 0 the
// list is empty and the recent flag is off.
StartData::LayoutInput input(double width, double height, int64_t recent) {
    StartData::LayoutInput in;
    in.width = width;
    in.height = height;
    in.newWidth = 180;
    in.openWidth = 120;
    in.gridCards.assign(8, {0, 0, 120, 124});
    in.recentCards.assign(size_t(recent), {0, 0, 172, 161});
    in.recent = recent > 0;
    return in;
}

TEST(StartData, LayoutCentresRowsAndShortContents) {
    // The second argument is the state to start from: whether the icon is already set aside.
    const StartData::Layout tall = StartData::settle(input(1000, 2000, 5), false);
    EXPECT_FALSE(tall.iconAside);
    EXPECT_EQ(tall.contentHeight, 2000);
    // Short contents sit in the middle: as much room above the icon as below the last card.
    const StartData::Box& last = tall.recentCards.back();
    // The fixed margins, 20 above the icon and 10 + 24 below the last card, are taken off first;
    // what is left over must be equal on both sides.
    EXPECT_NEAR(tall.icon.y - 20, 2000 - (last.y + last.h + 10 + 24), 1e-9);
    // Rows of 4 and 4 size cards, centred on the middle.
    EXPECT_EQ(tall.gridCards[0].y, tall.gridCards[3].y);
    EXPECT_LT(tall.gridCards[3].y, tall.gridCards[4].y);
    // The room left of the first card equals the room right of the fourth, written as one sum: x0
    // = 1000 - (x3 + 120).
    EXPECT_EQ(tall.gridCards[0].x + tall.gridCards[3].x + 120, 1000);
    // Recent rows of 3 and 2; the heading and Clear span the first row.
    EXPECT_EQ(tall.recentCards[0].y, tall.recentCards[2].y);
    EXPECT_LT(tall.recentCards[2].y, tall.recentCards[3].y);
    // Three slots of 182 are 546 wide and start at 500 - 273 = 227. The heading stands 6 further
    // in, at 233, and Clear starts 66 before the right end, at 707.
    EXPECT_EQ(tall.recentHeading.x, 500 - 3 * 182 / 2.0 + 6);
    EXPECT_EQ(tall.clear.x, 500 + 3 * 182 / 2.0 - 66);
    // The two buttons and the 12 between them are centred as one block of 312, so New starts at
    // 344 and Open at 344 + 180 + 12 = 536.
    EXPECT_EQ(tall.newButton.x + (180 + 120 + 12) / 2.0, 500);
    EXPECT_EQ(tall.openButton.x, tall.newButton.x + 192);
}

// Too short: the icon goes first, then the contents scroll. The answer is the
// same from either starting point and after one more pass.
TEST(StartData, IconHiddenFirstThenScrolls) {
    const StartData::Layout full = StartData::settle(input(1000, 4000, 8), false);
    // The window is tall enough to centre everything, so the natural height is measured from the
    // icon to the last card, with the top margin of 20 and the bottom margin of 10 + 24 added
    // back.
    const double need = full.recentCards.back().y + 161 + 10 + 24 - full.icon.y + 20;
    struct Row {
        double height;
        bool aside, scrolls;
    };
    // Setting the icon aside frees 96 points. At need - 96 the contents therefore still just fit,
    // and one point less makes them scroll.
    for (const Row& row : std::vector<Row>{
             {need, false, false},
             {need - 1, true, false},
             {need - 96, true, false},
             {need - 97, true, true},
         })
        for (const bool from : {false, true}) {
            // Starting with and without the icon must end in the same layout, or the window could
            // flip between the two while it is resized.
            const StartData::Layout layout = StartData::settle(input(1000, row.height, 8), from);
            EXPECT_EQ(layout.iconAside, row.aside) << row.height << " from " << from;
            EXPECT_EQ(layout.contentHeight > row.height, row.scrolls) << row.height;
            // iconWanted is the choice a further pass would start from; when it agrees with
            // iconAside, another pass changes nothing.
            EXPECT_EQ(layout.iconWanted, !row.aside) << "settled";
            if (row.scrolls) {
                // Scrolling contents are not centred: with the icon gone, the title starts at the
                // top margin.
                EXPECT_EQ(layout.title.y, 20);
            }
        }
}

} // namespace
} // namespace vintor
