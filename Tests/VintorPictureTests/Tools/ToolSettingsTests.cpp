/*
 * Checks how brush, tool and new-picture settings turn into stored JSON values and back, and what
 * loading does with values that are missing, of the wrong kind or out of range. The plain tests
 * hand JSON values straight to the brush and colour functions, while the fixture tests go through
 * a UserDefaults store. Where the file matters, the store is closed or a second one is opened on
 * the same path, so the values really come from disk. A brush with unusual values serves as the
 * starting point, which tells a field left alone from one reset to its default. The self-check
 * test changes process-wide state, and the fixture puts it back after each test.
 */
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Tools/ToolSettings.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include "CommaLocale.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace vintor {
namespace {

namespace fs = std::filesystem;
using namespace ToolSettings;

JSON dict(std::vector<std::pair<std::string, JSON>> pairs) { return JSON::object(std::move(pairs)); }
// Makes a real even for whole numbers. Where a test needs the integer kind it calls JSON::integer
// itself.
JSON num(double v) { return JSON::real(v); }

// A brush whose every saved field differs from the defaults.
BrushSettings unusualBrush() {
    BrushSettings b;
    b.size = 25;
    b.hardness = 0.3;
    b.opacity = 0.6;
    b.flow = 0.4;
    b.smoothing = 0.7;
    b.pressureSize = false;
    b.pressureOpacity = true;
    b.mode = BlendMode::screen;
    return b;
}

// Compares the eight fields that brushJSON writes, exactly and without a tolerance, because a
// value must survive storing bit for bit. A failure is reported at a line in here, so callers that
// loop add a trace naming the case.
void expectSavedFieldsEqual(const BrushSettings& a, const BrushSettings& b) {
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.hardness, b.hardness);
    EXPECT_EQ(a.opacity, b.opacity);
    EXPECT_EQ(a.flow, b.flow);
    EXPECT_EQ(a.smoothing, b.smoothing);
    EXPECT_EQ(a.pressureSize, b.pressureSize);
    EXPECT_EQ(a.pressureOpacity, b.pressureOpacity);
    EXPECT_EQ(a.mode, b.mode);
}

TEST(ToolSettings, ABrushDictionaryWithOnlyASize) {
    BrushSettings brush = unusualBrush();
    JSON stored = dict({{"size", num(40)}});
    loadBrush(&stored, brush);
    // Missing keys follow two rules. The numbers and the mode keep what the brush already had, but
    // the two pressure switches go to fixed values, size on and opacity off, even though the brush
    // had them the other way round.
    BrushSettings expected = unusualBrush();
    expected.size = 40;
    expected.pressureSize = true;
    expected.pressureOpacity = false;
    expectSavedFieldsEqual(brush, expected);
}

TEST(ToolSettings, UnusableBrushDictionariesChangeNothing) {
    // One value that isn't a finite number spoils the whole dictionary: the valid size of 10
    // beside a text or boolean isn't taken either. A boolean is refused even for pressureSize, as
    // the switches are stored as numbers.
    const std::vector<std::pair<const char*, JSON>> cases = {
        {"text value", dict({{"size", num(10)}, {"mode", JSON::string("Multiply")}})},
        {"boolean value", dict({{"size", num(10)}, {"pressureSize", JSON::boolean(false)}})},
        {"infinite value", dict({{"size", num(HUGE_VAL)}})},
        {"nested", dict({{"size", dict({{"v", num(1)}})}})},
        {"array", JSON::array({num(10)})},
        {"text", JSON::string("size=10")},
        {"bytes", dict({{"$data", JSON::string("AAAA")}})},
    };
    for (const auto& [name, stored] : cases) {
        BrushSettings brush = unusualBrush();
        loadBrush(&stored, brush);
        SCOPED_TRACE(name);
        expectSavedFieldsEqual(brush, unusualBrush());
    }
    BrushSettings brush = unusualBrush();
    // A null pointer means that nothing is stored, and it leaves the brush alone like an unusable
    // value.
    loadBrush(nullptr, brush);
    expectSavedFieldsEqual(brush, unusualBrush());
}

TEST(ToolSettings, BrushFieldsAreReadByTheRules) {
    struct Case {
        const char* name;
        JSON stored;
        double size, hardness;
        bool pressureSize, pressureOpacity;
        BlendMode mode;
    };
    const BrushSettings start = unusualBrush(); // size 25, hardness 0.3, screen
    // The mode is cut toward zero before the lookup: 3.5 becomes 3, multiply, and -0.5 becomes 0,
    // normal, while -1 and 40 name no mode and keep the old one. Size is held to 1 to 5000 and
    // hardness to 0 to 1, so 1e12 gives 5000 and 7 gives 1. For the switches, a number other than
    // 0 such as 2 means on.
    const std::vector<Case> cases = {
        {"overlay", dict({{"mode", num(12)}}), 25, 0.3, true, false, BlendMode::overlay},
        {"cut toward zero", dict({{"mode", num(3.5)}}), 25, 0.3, true, false, BlendMode::multiply},
        {"no such mode", dict({{"mode", num(40)}}), 25, 0.3, true, false, start.mode},
        {"negative mode", dict({{"mode", num(-1)}}), 25, 0.3, true, false, start.mode},
        {"small negative cut to normal", dict({{"mode", num(-0.5)}}), 25, 0.3, true, false, BlendMode::normal},
        {"pass through", dict({{"mode", JSON::integer(27)}}), 25, 0.3, true, false, BlendMode::passThrough},
        {"pressure 0 and 2", dict({{"pressureSize", num(0)}, {"pressureOpacity", num(2)}}), 25, 0.3, false, true,
         start.mode},
        {"empty", dict({}), 25, 0.3, true, false, start.mode},
        {"key case matters", dict({{"Size", num(99)}, {"HARDNESS", num(1)}}), 25, 0.3, true, false, start.mode},
        {"huge and negative", dict({{"size", num(1e12)}, {"hardness", num(-2)}}), 5000, 0, true, false, start.mode},
        {"too small", dict({{"size", num(0)}, {"hardness", JSON::integer(7)}}), 1, 1, true, false, start.mode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case, since a field that isn't in the dictionary would otherwise carry
        // over from the case before.
        BrushSettings brush = start;
        loadBrush(&c.stored, brush);
        EXPECT_EQ(brush.size, c.size);
        EXPECT_EQ(brush.hardness, c.hardness);
        EXPECT_EQ(brush.pressureSize, c.pressureSize);
        EXPECT_EQ(brush.pressureOpacity, c.pressureOpacity);
        EXPECT_EQ(brush.mode, c.mode);
    }
}

TEST(ToolSettings, BrushDictionaryHoldsEightNumbers) {
    BrushSettings brush = unusualBrush();
    JSON stored = brushJSON(brush);
    // In the order they are written, which the loop compares too. The switches become 0 and 1, and
    // the screen mode becomes 8.
    const std::vector<std::pair<std::string, double>> expected = {
        {"size", 25},      {"hardness", 0.3},     {"opacity", 0.6},        {"flow", 0.4},
        {"smoothing", 0.7}, {"pressureSize", 0}, {"pressureOpacity", 1}, {"mode", 8},
    };
    // Must stop the test on a mismatch, because the loop indexes the stored pairs by the expected
    // count.
    ASSERT_EQ(stored.pairs().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(stored.pairs()[i].first, expected[i].first);
        // Switches and mode are reals as well, which is why the stored sample further down has
        // "mode": 9.0 and not 9.
        EXPECT_EQ(stored.pairs()[i].second.kind(), JSON::Kind::real);
        EXPECT_EQ(stored.pairs()[i].second.doubleValue(), expected[i].second) << expected[i].first;
    }
    // Starts from the defaults, and the saved brush differs from them in all eight fields, so a
    // key that was lost on the way would show.
    BrushSettings back;
    loadBrush(&stored, back);
    expectSavedFieldsEqual(back, brush);
}

TEST(ToolSettings, BrushSteps) {
    struct Case {
        double size, bigger, smaller;
    };
    // The sizes agree with a factor of 1.12, rounded to whole pixels: 100 gives 112 upward and
    // 89.3, so 89, downward. Small sizes still move by at least 1, so 2 goes to 3 or 1. Results
    // stay within 1 and 5000, and a NaN lands on the limit in the direction of the step.
    const std::vector<Case> cases = {
        {100, 112, 89}, {1, 2, 1}, {2, 3, 1}, {4900, 5000, 4375}, {5000, 5000, 4464}, {10, 11, 9},
        {std::nan(""), 5000, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(biggerBrush(c.size), c.bigger) << c.size;
        EXPECT_EQ(smallerBrush(c.size), c.smaller) << c.size;
    }
    // Hardness moves by 0.25 and stops at 0 and 1.
    EXPECT_EQ(harder(0.9), 1);
    // Needs the tolerant comparison because 0.9 has no exact binary form, so 0.9 minus 0.25 may
    // differ from 0.65 in the last bit.
    EXPECT_DOUBLE_EQ(softer(0.9), 0.65);
    EXPECT_EQ(softer(0.1), 0);
    EXPECT_EQ(harder(0.5), 0.75);
}

TEST(ToolSettings, StoredColoursAreMadeOpaque) {
    // Only the low 24 bits survive and the alpha is set to FF. For 0x1'2233'4455 these bits are
    // 334455, so digits above 32 bits are dropped without an error.
    const std::vector<std::pair<int64_t, uint32_t>> cases = {
        {0x00336699, 0xFF336699}, {0x80336699, 0xFF336699}, {-1, 0xFFFFFFFF},
        {0x1'2233'4455, 0xFF334455}, {0, 0xFF000000},
    };
    for (const auto& [stored, colour] : cases) EXPECT_EQ(storedColour(stored), colour) << stored;
}

class ToolSettingsStore : public testing::Test {
protected:
    void SetUp() override { savedArguments = SelfCheck::arguments(); }
    // Runs after a failed ASSERT too, so a test that stops halfway can't leave self-check mode on
    // for the ones after it. The standard store is reset last, once the in-memory switch is off
    // again.
    void TearDown() override {
        SelfCheck::setArguments(savedArguments);
        UserDefaults::keepInMemory(false);
        UserDefaults::resetStandardForTesting();
    }

    // Has to stay above file: members are initialised in the order they are declared, and file
    // reads this folder's path. The folder is deleted along with the fixture.
    QTemporaryDir temp;
    fs::path file = fs::path(temp.path().toStdString()) / "defaults.json";
    std::vector<std::string> savedArguments;
};

TEST_F(ToolSettingsStore, SavedSettingsComeBackWithTheirKinds) {
    SavedToolValues values;
    // Half-transparent on purpose: saving keeps 0x80336699 as it is, and it is loading that makes
    // it 0xFF336699. Both halves are checked below.
    values.fore = 0x80336699;
    values.back = 0xFF102030;
    values.selFeather = 12.5;
    values.selSmooth = false;
    values.wandTolerance = 40;
    values.wandContiguous = false;
    values.wandAll = true;
    values.moveAuto = false;
    values.quickSize = 45;
    values.quickAll = false;
    BrushSettings eraser;
    eraser.size = 77;
    {
        // The inner block ends the store's life, so the next one has to read the values from the
        // file.
        UserDefaults store(file);
        save(store, unusualBrush(), eraser, values);
    }
    UserDefaults store(file);
    // The kinds are part of the format, since loading ignores a switch stored as a number. Feather
    // and quick size may have fractions and are reals; the wand's tolerance is an integer.
    const std::vector<std::pair<const char*, JSON::Kind>> kinds = {
        {"brush", JSON::Kind::object},       {"eraser", JSON::Kind::object},    {"fore", JSON::Kind::integer},
        {"back", JSON::Kind::integer},       {"sel.feather0", JSON::Kind::real}, {"sel.smooth", JSON::Kind::boolean},
        {"wand.tolerance", JSON::Kind::integer}, {"wand.contiguous", JSON::Kind::boolean},
        {"wand.all", JSON::Kind::boolean},   {"move.auto", JSON::Kind::boolean}, {"quick.size", JSON::Kind::real},
        {"quick.all", JSON::Kind::boolean},
    };
    // The same count, together with a lookup of each name below, means that no further key was
    // written.
    ASSERT_EQ(store.keys().size(), kinds.size());
    for (const auto& [key, kind] : kinds) {
        ASSERT_NE(store.object(key), nullptr) << key;
        EXPECT_EQ(store.object(key)->kind(), kind) << key;
    }
    EXPECT_EQ(store.integer("fore"), 0x80336699);

    ToolSettingsValues loaded = load(store);
    EXPECT_EQ(loaded.fore, 0xFF336699u);
    EXPECT_EQ(loaded.back, 0xFF102030u);
    EXPECT_EQ(loaded.selFeather, 12.5);
    // The loaded fields are optionals, so comparing with false checks two things: a value was
    // found, and it is false. An empty optional would not be equal.
    EXPECT_EQ(loaded.selSmooth, false);
    EXPECT_EQ(loaded.wandTolerance, 40);
    EXPECT_EQ(loaded.wandContiguous, false);
    EXPECT_EQ(loaded.wandAll, true);
    EXPECT_EQ(loaded.moveAuto, false);
    EXPECT_EQ(loaded.quickSize, 45);
    EXPECT_EQ(loaded.quickAll, false);

    BrushSettings brush, loadedEraser;
    loadBrushes(store, brush, loadedEraser);
    expectSavedFieldsEqual(brush, unusualBrush());
    EXPECT_EQ(loadedEraser.size, 77);
}

// A settings file as the program already writes it, with a brush, an eraser
// and the other tools' keys. Files like it are on users' disks: they must read
// back as these settings, and these settings must be written as this text.
constexpr const char* storedToolSettingsSample = R"({
  "back": 4293844428,
  "brush": {
    "size": 137.5,
    "hardness": 0.30000000000000004,
    "opacity": 0.65,
    "flow": 0.3333333333333333,
    "smoothing": 0.0,
    "pressureSize": 0.0,
    "pressureOpacity": 1.0,
    "mode": 9.0
  },
  "eraser": {
    "size": 4999.0,
    "hardness": 1.0,
    "opacity": 0.05,
    "flow": 0.875,
    "smoothing": 0.35,
    "pressureSize": 1.0,
    "pressureOpacity": 0.0,
    "mode": 0.0
  },
  "fore": 4281558732,
  "move.auto": true,
  "quick.all": true,
  "quick.size": 64.0,
  "sel.feather0": 2.5,
  "sel.smooth": true,
  "wand.all": false,
  "wand.contiguous": true,
  "wand.tolerance": 12
}
)";

// The settings storedToolSettingsSample holds.
struct StoredToolSettings {
    BrushSettings brush, eraser;
    SavedToolValues values;
    // Sets just the fields that differ from the defaults. The rest, such as the eraser's mode and
    // pressure switches or wandContiguous, come from the defaults of the structs, so changing one
    // of those makes the comparison with the sample text fail.
    StoredToolSettings() {
        brush.size = 137.5;
        // Gives 0.30000000000000004 and not 0.3, and 1.0 / 3.0 below needs 16 digits. Both would
        // come back changed if numbers were written with fewer digits.
        brush.hardness = 0.1 + 0.2;
        brush.opacity = 0.65;
        brush.flow = 1.0 / 3.0;
        brush.smoothing = 0;
        brush.pressureSize = false;
        brush.pressureOpacity = true;
        brush.mode = BlendMode::colorDodge;
        eraser.size = 4999;
        eraser.hardness = 1;
        eraser.opacity = 0.05;
        eraser.flow = 0.875;
        eraser.smoothing = 0.35;
        values.fore = 0xFF3366CC;
        values.back = 0xFFEEDDCC;
        values.selFeather = 2.5;
        values.wandTolerance = 12;
        values.quickSize = 64;
    }
};

// Binary mode keeps line ends untranslated, so the comparison is byte for byte on every platform.
// A file that can't be opened gives an empty string, which then fails against the sample.
std::string toolSettingsFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ToolSettingsStore, AStoredSampleReadsBackAndIsWrittenTheSame) {
    {
        std::ofstream out(file, std::ios::binary);
        out << storedToolSettingsSample;
    }
    const StoredToolSettings sample;
    // With a decimal comma, code that formats by locale would write 137,5 for 137.5 and break the
    // JSON. The object lives to the end of the test and so covers both reading and writing.
    testlocale::CommaLocale comma; // inactive where the machine has no such locale
    {
        UserDefaults store(file);
        // Both brushes start with unusual values, so a field that isn't read from the file stands
        // out.
        BrushSettings brush = unusualBrush(), eraser = unusualBrush();
        loadBrushes(store, brush, eraser);
        expectSavedFieldsEqual(brush, sample.brush);
        expectSavedFieldsEqual(eraser, sample.eraser);
        const ToolSettingsValues loaded = load(store);
        EXPECT_EQ(loaded.fore, sample.values.fore);
        EXPECT_EQ(loaded.back, sample.values.back);
        EXPECT_EQ(loaded.selFeather, sample.values.selFeather);
        EXPECT_EQ(loaded.wandTolerance, sample.values.wandTolerance);
        EXPECT_EQ(loaded.quickSize, sample.values.quickSize);
    }
    const fs::path again = fs::path(temp.path().toStdString()) / "again.json";
    {
        UserDefaults store(again);
        save(store, sample.brush, sample.eraser, sample.values);
    }
    // Compares the whole text, including key order, the ".0" on whole reals and the final line
    // end.
    EXPECT_EQ(toolSettingsFileText(again), storedToolSettingsSample);
}

TEST_F(ToolSettingsStore, AbsentUnusableAndOutOfRangeValues) {
    UserDefaults store{fs::path()};
    ToolSettingsValues none = load(store);
    // Each optional is tested for holding a value, not for the value itself, so a switch loaded as
    // false would be caught too.
    EXPECT_FALSE(none.fore || none.back || none.selFeather || none.selSmooth || none.wandTolerance ||
                 none.wandContiguous || none.wandAll || none.moveAuto || none.quickSize || none.quickAll);

    store.set("fore", JSON::string("0xFF000000"));
    // A whole number stored as a real is accepted for a colour, while the text above is refused
    // even though it spells one.
    store.set("back", JSON::real(0xFF102030));
    // A finite number out of range is moved to the nearest limit, here 250, and not thrown away.
    store.set("sel.feather0", JSON::real(1e9));
    // Numbers aren't taken for switches, so a stored 1 leaves selSmooth without a value instead of
    // turning it on.
    store.set("sel.smooth", JSON::integer(1));
    // The tolerance must be whole; 12.5 is ignored rather than rounded.
    store.set("wand.tolerance", JSON::real(12.5));
    store.set("wand.all", JSON::real(1));
    store.set("quick.size", JSON::real(0.5));
    store.set("quick.all", JSON::boolean(false));
    ToolSettingsValues loaded = load(store);
    EXPECT_EQ(loaded.fore, std::nullopt);
    EXPECT_EQ(loaded.back, 0xFF102030u);
    EXPECT_EQ(loaded.selFeather, 250);
    EXPECT_EQ(loaded.selSmooth, std::nullopt);
    EXPECT_EQ(loaded.wandTolerance, std::nullopt);
    EXPECT_EQ(loaded.wandAll, std::nullopt);
    EXPECT_EQ(loaded.quickSize, 2);
    EXPECT_EQ(loaded.quickAll, false);

    store.set("wand.tolerance", JSON::integer(-5));
    // Infinity counts as unusable and gives no value, unlike 1e9 for the feather above, which was
    // limited.
    store.set("quick.size", JSON::real(HUGE_VAL));
    store.set("sel.feather0", JSON::real(-3));
    loaded = load(store);
    EXPECT_EQ(loaded.wandTolerance, 0);
    EXPECT_EQ(loaded.quickSize, std::nullopt);
    EXPECT_EQ(loaded.selFeather, 0);
}

TEST_F(ToolSettingsStore, LayersTabIsClamped) {
    UserDefaults store{fs::path()};
    EXPECT_EQ(layersTab(store), 0);
    // Whole numbers are held to 0 to 4, so 9 gives 4 and -2 gives 0, and a real 3 counts as whole.
    // 2.5 and the text "3" aren't usable and give the first tab.
    const std::vector<std::pair<JSON, int64_t>> cases = {
        {JSON::integer(9), 4}, {JSON::integer(-2), 0}, {JSON::integer(2), 2},
        {JSON::real(3), 3},    {JSON::real(2.5), 0},   {JSON::string("3"), 0},
    };
    for (const auto& [stored, tab] : cases) {
        store.set("layers.tab", stored);
        EXPECT_EQ(layersTab(store), tab) << stored.text();
    }
}

TEST_F(ToolSettingsStore, SelfCheckModeNeitherReadsNorWrites) {
    {
        UserDefaults store(file);
        store.set("fore", JSON::integer(0xFF112233));
        store.set("layers.tab", JSON::integer(3));
        store.set("brush", brushJSON(unusualBrush()));
        store.set("new.w", JSON::integer(640));
    }
    // Taken after the block has closed the store, so the test's own writing can't count as a later
    // change.
    const auto modified = fs::last_write_time(file);
    // As a run starts: the settings in a store of its own.
    SelfCheck::setArguments({"vintorcraft-picture", "--shot", "/tmp/shots"});
    UserDefaults::keepInMemory(true);
    // Must come after the arguments and the in-memory switch are set and before standard() is
    // asked for, so that the store used below belongs to this mode.
    UserDefaults::resetStandardForTesting();
    UserDefaults& run = UserDefaults::standard();

    // The file holds a colour, tab 3 and a width of 640. None of them may appear here: the run
    // sees no colour, tab 0 and the default width.
    EXPECT_FALSE(load(run).fore);
    EXPECT_EQ(layersTab(run), 0);
    EXPECT_EQ(loadNewPicture(run).width, "1920");
    BrushSettings brush, eraser;
    loadBrushes(run, brush, eraser);
    expectSavedFieldsEqual(brush, BrushSettings());

    save(run, BrushSettings(), BrushSettings(), SavedToolValues());
    saveNewPicture(run, 10, 10, 10, 1);
    EXPECT_EQ(fs::last_write_time(file), modified);
    // A second check beside the time stamp, which may be too coarse to show a quick write: saving
    // would have added keys to the four.
    EXPECT_EQ(UserDefaults(file).keys().size(), 4u);
}

TEST_F(ToolSettingsStore, NewPictureValuesAreRemembered) {
    UserDefaults store(file);
    NewPictureMemory fresh = loadNewPicture(store);
    EXPECT_EQ(fresh.width, "1920");
    EXPECT_EQ(fresh.height, "1080");
    EXPECT_EQ(fresh.dpi, "72");
    EXPECT_EQ(fresh.back, 0);

    struct Case {
        int64_t w, h;
        double dpi;
        int64_t back;
        const char *width, *height, *dpiText;
        int64_t shownBack;
    };
    // The background index is held to 0 to 3, so 7 is shown as 3 and -1 as 0. The resolution keeps
    // its fraction but gets no needless zeros: 72.5 stays "72.5" and 300 reads "300".
    const std::vector<Case> cases = {
        {640, 480, 72.5, 2, "640", "480", "72.5", 2},
        {20000, 1, 300, 7, "20000", "1", "300", 3},
        {1, 30000, 0.1, -1, "1", "30000", "0.1", 0},
    };
    testlocale::CommaLocale comma; // inactive where the machine has no such locale
    for (const Case& c : cases) {
        saveNewPicture(store, c.w, c.h, c.dpi, c.back);
        // Opened while the first store is still alive, so saving has to reach the file at once and
        // not when the store is destroyed.
        UserDefaults reread(file);
        EXPECT_EQ(reread.object("new.dpi")->kind(), JSON::Kind::real);
        EXPECT_EQ(reread.object("new.w")->kind(), JSON::Kind::integer);
        NewPictureMemory shown = loadNewPicture(reread);
        EXPECT_EQ(shown.width, c.width);
        EXPECT_EQ(shown.height, c.height);
        EXPECT_EQ(shown.dpi, c.dpiText);
        EXPECT_EQ(shown.back, c.shownBack);
    }

    // Four kinds of damage, one per key: text, a fraction, NaN and a boolean. Each falls back to
    // the default of its own field, and the text "640" isn't read as a number.
    store.set("new.w", JSON::string("640"));
    store.set("new.h", JSON::real(12.5));
    store.set("new.dpi", JSON::real(std::nan("")));
    store.set("new.back", JSON::boolean(true));
    NewPictureMemory damaged = loadNewPicture(store);
    EXPECT_EQ(damaged.width, "1920");
    EXPECT_EQ(damaged.height, "1080");
    EXPECT_EQ(damaged.dpi, "72");
    EXPECT_EQ(damaged.back, 0);
}

} // namespace
} // namespace vintor
