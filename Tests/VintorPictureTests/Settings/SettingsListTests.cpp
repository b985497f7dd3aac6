// Each settings row's one-line text, read through its current value.

#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/SettingsList.hpp"

#include "TestHosts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vintor {
namespace {

// The user's store in a temporary folder, nothing held in memory.
class SettingsLines : public testing::Test {
protected:

    static std::string lineOf(const std::string& id) {
        for (const SettingItem& item : SettingsList::items())
            if (item.id == id) return SettingsList::line(item);
        ADD_FAILURE() << "no row " << id;
        return {};
    }

    AppTests::UserStoreSandbox sandbox;
};

TEST_F(SettingsLines, NothingStoredGivesEveryRowsDefaultLine) {
    std::vector<std::string> expected = {
        "heading Working",
        "slider Undo steps 60",
        "note More steps use more memory on big pictures.",
        "choice Brush pointer: Brush outline / Precise cross = 0",
        "heading Looks",
        "choice Round the picture: Dark / Charcoal / Mid grey / Light grey = 0",
        "slider Grid every 50 px",
        "heading Files",
        "slider JPEG quality 92",
        "check Camera raw: Open raw files in the develop window = on",
    };
    const std::vector<SettingItem> items = SettingsList::items();
    ASSERT_EQ(items.size(), expected.size() + 1);
    // The closing note's wording is checked with the window's rows; its line is its text.
    expected.push_back("note " + items.back().title);
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(SettingsList::line(items[i]), expected[i]) << items[i].id;
}

// Each value kind read from a stored number: limited, cut or rounded for showing as its row says.
TEST_F(SettingsLines, StoredValuesShowAsTheirRowReadsThem) {
    struct Case {
        const char* key;
        double stored;
        const char* line;
    } cases[] = {
        {"history.steps", 5, "slider Undo steps 10"},
        {"history.steps", 1000, "slider Undo steps 300"},
        {"history.steps", 72.9, "slider Undo steps 72"},
        {"history.steps", NAN, "slider Undo steps 60"},
        {"jpeg", 0, "slider JPEG quality 1"},
        {"jpeg", 150, "slider JPEG quality 100"},
        // Shown to the nearest whole number, halves away from zero.
        {"grid.step", 12.5, "slider Grid every 13 px"},
        {"grid.step", 12.49, "slider Grid every 12 px"},
        {"grid.step", 0.2, "slider Grid every 1 px"},
        {"cursor.precise", 0.5, "choice Brush pointer: Brush outline / Precise cross = 1"},
        {"cursor.precise", 0.49, "choice Brush pointer: Brush outline / Precise cross = 0"},
        {"view.backdrop", 2.7, "choice Round the picture: Dark / Charcoal / Mid grey / Light grey = 2"},
        {"view.backdrop", 9, "choice Round the picture: Dark / Charcoal / Mid grey / Light grey = 3"},
        {"view.backdrop", -3, "choice Round the picture: Dark / Charcoal / Mid grey / Light grey = 0"},
        {"raw.window", 0, "check Camera raw: Open raw files in the develop window = off"},
        {"raw.window", 0.5, "check Camera raw: Open raw files in the develop window = on"},
    };
    for (const Case& c : cases) {
        Prefs::set(c.key, c.stored);
        EXPECT_EQ(lineOf(c.key), c.line) << c.key << " " << c.stored;
    }
}

// The line follows a write made through the row itself, not a value caught when the list was built.
TEST_F(SettingsLines, ALineReadsTheValueAtTheTimeItIsAsked) {
    const std::vector<SettingItem> items = SettingsList::items();
    for (const SettingItem& item : items) {
        if (item.id == "history.steps") {
            std::get<SettingItem::Slider>(item.kind).write(120.5);
            EXPECT_EQ(SettingsList::line(item), "slider Undo steps 121");
        } else if (item.id == "view.backdrop") {
            std::get<SettingItem::Choice>(item.kind).write(1);
            EXPECT_EQ(SettingsList::line(item), "choice Round the picture: Dark / Charcoal / Mid grey / Light grey = 1");
        } else if (item.id == "raw.window") {
            std::get<SettingItem::Check>(item.kind).write(false);
            EXPECT_EQ(SettingsList::line(item), "check Camera raw: Open raw files in the develop window = off");
        }
    }
}

} // namespace
} // namespace vintor
