// Brush presets: the built-ins, the user's store and laying presets onto brushes.
#include "VintorPicture/Shared/Tools/Presets.hpp"

#include "TestHosts.hpp"

#include "VintorEngine/Brush/BrushTips.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vintor {
namespace {

// The user's store in a temporary folder with self-check mode off; both put
// back afterwards.
class BrushPresetsTest : public testing::Test {
protected:
    // The mode decides which store standard() hands out, so a test sets it before it reads or
    // writes. With it on, saves land in the run's own store and the user's file stays as it was.
    static void selfCheck(bool on) { AppTests::UserStoreSandbox::selfCheck(on); }
    static UserDefaults& store() { return UserDefaults::standard(); }
    // What the user's own file holds, whichever store is chosen.
    static bool userFileHas(const std::string& key) {
        // Opens a second UserDefaults over the standard file instead of asking store(). In
        // self-check mode store() answers from the run's own store, so a check through it could
        // not tell whether the user's file had been touched.
        return UserDefaults(UserDefaults::standardFile()).object(key) != nullptr;
    }
    static void storeText(const std::string& text) {
        // Goes round encode and save so that a test can plant text the program itself would not
        // write. It must be set as data: a JSON string under this key reads as no presets and is
        // not kept aside as damaged.
        store().setData(BrushPresets::storeKey, std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::optional<std::string> damaged() {
        // No value gives nullopt, which keeps "nothing was set aside" apart from a copy that
        // happens to be empty.
        std::optional<std::vector<uint8_t>> bytes = store().data(BrushPresets::damagedKey);
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }

    // The fixture is built afresh for each test, so the sandbox is in place before the body runs
    // and is undone after it. The settings folder test also puts a file of its own in
    // sandbox.folder.
    AppTests::UserStoreSandbox sandbox;
};

// One stored preset object, with the given text in place of one key's pair
// (or without that key when the replacement is empty).
std::string bpObject(const std::string& key = "", const std::string& pair = "") {
    // These values all lie within the ranges the reader accepts, so a test that swaps one pair
    // changes one thing. "mine" is false on purpose: presets read from the store must come back as
    // the user's own whatever the text says.
    const std::pair<std::string, std::string> pairs[] = {
        {"name", R"("name": "Mine")"},     {"tip", R"("tip": "Chalk")"},
        {"hardness", R"("hardness": 0.5)"}, {"spacing", R"("spacing": 0.2)"},
        {"flow", R"("flow": 0.7)"},         {"roundness", R"("roundness": 0.6)"},
        {"angle", R"("angle": 30)"},        {"scatter", R"("scatter": 0.1)"},
        {"sizeJitter", R"("sizeJitter": 0.2)"},
        {"angleJitter", R"("angleJitter": 0.3)"},
        {"opacityJitter", R"("opacityJitter": 0.4)"},
        {"followStroke", R"("followStroke": true)"},
        {"mine", R"("mine": false)"},
    };
    std::string out = "{";
    for (const auto& [k, text] : pairs) {
        // The default key is empty and matches no entry, so a plain bpObject() holds all thirteen
        // pairs.
        const std::string& chosen = k == key ? pair : text;
        if (chosen.empty()) continue;
        // Looks at what has been written, not at the loop position, so leaving out the first pair
        // does not leave a comma straight after the brace.
        if (out.size() > 1) out += ",";
        out += chosen;
    }
    return out + "}";
}

TEST_F(BrushPresetsTest, TheThirteenBuiltInsInOrder) {
    const std::vector<std::string> names = {"Soft Round", "Hard Round", "Airbrush", "Calligraphy", "Chalk",
                                            "Charcoal",   "Bristle",    "Spatter",  "Foliage",     "Grass",
                                            "Stars",      "Clouds",     "Square"};
    const std::vector<BrushPresets::Preset>& presets = BrushPresets::builtIn();
    // Stops the test on a wrong count, since the loop and the fixed indices below would otherwise
    // read past the end.
    ASSERT_EQ(presets.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(presets[i].name, names[i]);
        EXPECT_FALSE(presets[i].mine) << names[i];
        // Every named tip is one the engine draws.
        if (presets[i].tip) {
            // A preset without a tip is the round brush and has nothing to look up. A named tip
            // must be found, because apply turns an unknown name into the round brush without
            // reporting it.
            EXPECT_NE(BrushTips::get(presets[i].tip), nullptr) << names[i];
        }
    }
    EXPECT_EQ(presets[0].tip, std::nullopt);
    EXPECT_EQ(presets[0].hardness, 0);
    // A preset and its tip need not share a name: entry 8 is "Foliage", drawn with the "Leaf" tip.
    EXPECT_EQ(presets[8].tip, "Leaf");
    // The values go by position: name, tip, hardness, spacing, flow, roundness, angle, scatter,
    // the size, angle and opacity jitters, followStroke, mine. Here 0.12 is the spacing, 90 the
    // angle and 0.3 the opacity jitter. A field added in the middle would shift the ones after it.
    const BrushPresets::Preset charcoal{"Charcoal", "Charcoal", 1, 0.12, 0.8, 1, 90, 0, 0.1, 0, 0.3, true, false};
    EXPECT_EQ(presets[5], charcoal);
    const BrushPresets::Preset grass{"Grass", "Grass", 1, 0.35, 1, 1, 0, 0.25, 0.5, 0.12, 0.25, false, false};
    EXPECT_EQ(presets[9], grass);
}

TEST_F(BrushPresetsTest, SavedPresetsSurviveARestartInOrder) {
    EXPECT_TRUE(BrushPresets::user().empty());
    BrushSettings brush;
    // Goes by way of a brush, as a user would: apply lays Chalk on and from reads it back, so a
    // value lost in either step shows up in the comparison after the restart.
    BrushPresets::apply(BrushPresets::builtIn()[4], brush);
    BrushPresets::save(BrushPresets::from("Dusty", brush));
    BrushPresets::save(BrushPresets::from("Round", BrushSettings()));
    ASSERT_TRUE(store().data(BrushPresets::storeKey).has_value());

    // Drops the shared store object, so the next call to standard() has to load what reached the
    // file. Without this the test could pass on values still held in memory.
    UserDefaults::resetStandardForTesting();
    std::vector<BrushPresets::Preset> user = BrushPresets::user();
    ASSERT_EQ(user.size(), 2u);
    BrushPresets::Preset expected = BrushPresets::builtIn()[4];
    expected.name = "Dusty";
    // The built-in has mine false and the copy read from the store has it true. Apart from the
    // name, that is the one difference expected.
    expected.mine = true;
    EXPECT_EQ(user[0], expected);
    EXPECT_EQ(user[1].name, "Round");
    EXPECT_EQ(user[1].tip, std::nullopt);
    EXPECT_TRUE(user[1].mine);
}

TEST_F(BrushPresetsTest, SavingANameAgainReplacesItAtTheEnd) {
    BrushSettings brush;
    BrushPresets::save(BrushPresets::from("One", brush));
    BrushPresets::save(BrushPresets::from("Two", brush));
    brush.hardness = 0.25;
    // The old "One" is taken out and the new one added at the end, so One, Two becomes Two, One
    // and the count does not grow. The hardness of 0.25 shows that the later values won.
    BrushPresets::save(BrushPresets::from("One", brush));
    // A user preset named like a built-in one leaves the built-in as it is.
    BrushPresets::save(BrushPresets::from("Soft Round", brush));

    std::vector<BrushPresets::Preset> user = BrushPresets::user();
    ASSERT_EQ(user.size(), 3u);
    EXPECT_EQ(user[0].name, "Two");
    EXPECT_EQ(user[1].name, "One");
    EXPECT_EQ(user[1].hardness, 0.25);
    EXPECT_EQ(user[2].name, "Soft Round");
    EXPECT_EQ(BrushPresets::builtIn()[0].hardness, 0);

    BrushPresets::remove("One");
    user = BrushPresets::user();
    ASSERT_EQ(user.size(), 2u);
    EXPECT_EQ(user[0].name, "Two");
    EXPECT_EQ(user[1].name, "Soft Round");
}

TEST_F(BrushPresetsTest, StoredEntriesReadAsMineWithValuesInRange) {
    // The second object breaks the range of each number: hardness 5 becomes 1, spacing 0 becomes
    // 0.01, flow -2 becomes 0, roundness 0 becomes 0.05 and angle 1000 becomes 180. A null tip
    // reads the same as no tip.
    storeText("[" + bpObject() + "," +
              R"({"name": "Wild", "tip": null, "hardness": 5, "spacing": 0, "flow": -2, "roundness": 0,
                  "angle": 1000, "scatter": 40, "sizeJitter": -1, "angleJitter": 9, "opacityJitter": 2,
                  "followStroke": false, "mine": true})" +
              "]");
    std::vector<BrushPresets::Preset> user = BrushPresets::user();
    ASSERT_EQ(user.size(), 2u);
    const BrushPresets::Preset mine{"Mine", "Chalk", 0.5, 0.2, 0.7, 0.6, 30, 0.1, 0.2, 0.3, 0.4, true, true};
    EXPECT_EQ(user[0], mine);
    const BrushPresets::Preset wild{"Wild", std::nullopt, 1, 0.01, 0, 0.05, 180, 1, 0, 1, 1, false, true};
    EXPECT_EQ(user[1], wild);
    // Numbers out of range are pulled in, not treated as damage, so no copy is set aside.
    EXPECT_FALSE(store().object(BrushPresets::damagedKey));
}

TEST_F(BrushPresetsTest, UndecodableDataIsKeptAsideOnceAndAFreshListWritten) {
    // Leaving out one required key is enough to make the whole list undecodable; the reader does
    // not fill in a default for it.
    const std::string first = "[" + bpObject("followStroke", "") + "]";
    storeText(first);
    EXPECT_TRUE(BrushPresets::user().empty());
    EXPECT_EQ(damaged(), first);
    // The stored value itself stays until something writes a new list.
    std::optional<std::vector<uint8_t>> kept = store().data(BrushPresets::storeKey);
    EXPECT_EQ(std::string(kept->begin(), kept->end()), first);

    // A second, different piece of bad data must not replace the copy already set aside. The first
    // is the one more likely to hold the user's real presets.
    storeText("not a list");
    EXPECT_TRUE(BrushPresets::user().empty());
    EXPECT_EQ(damaged(), first);

    // Saving over undecodable data starts from an empty list, so the new list holds this one
    // preset. The copy set aside outlives the write.
    BrushPresets::save(BrushPresets::from("Fresh", BrushSettings()));
    std::vector<BrushPresets::Preset> user = BrushPresets::user();
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].name, "Fresh");
    EXPECT_EQ(damaged(), first);
}

TEST_F(BrushPresetsTest, HostileStoredValuesReadAsNoPresets) {
    std::string many = "[";
    // The loop runs up to and including the limit, which gives one object more than a list may
    // hold. Each object is valid, so the count alone is what makes the list fail.
    for (int64_t i = 0; i <= BrushPresets::maxUserPresets; ++i) many += (i ? "," : "") + bpObject();
    many += "]";
    // The brackets match, so this is well-formed JSON. It checks that 100000 levels are refused
    // without running out of stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The name alone is 2 << 20 = 2097152 characters in an otherwise valid object, so it is the
    // length that gets it refused.
    const std::string big = "[" + bpObject("name", R"("name": ")" + std::string(2 << 20, 'x') + "\"") + "]";
    // One bad value spoils the whole list, even next to a good preset as in "[{...}, 5]". The
    // reader does not convert between types: "0.5" is no number and 1 is no boolean. The last case
    // passes its length of 4 because the bytes hold a zero, at which a plain C string would end.
    const std::pair<const char*, std::string> cases[] = {
        {"too many presets", many},
        {"too long", big},
        {"nested deeply", deep},
        {"a name that is a number", "[" + bpObject("name", R"("name": 3)") + "]"},
        {"a number that is text", "[" + bpObject("hardness", R"("hardness": "0.5")") + "]"},
        {"a boolean that is a number", "[" + bpObject("followStroke", R"("followStroke": 1)") + "]"},
        {"a tip that is a number", "[" + bpObject("tip", R"("tip": 7)") + "]"},
        {"a number beyond doubles", "[" + bpObject("angle", R"("angle": 1e999)") + "]"},
        {"an element that is no object", "[" + bpObject() + ", 5]"},
        {"an object at the top", bpObject()},
        {"text cut short", "[" + bpObject().substr(0, 40)},
        {"bytes that are not text", std::string("\xff\xfe\x00[", 4)},
    };
    for (const auto& [what, text] : cases) {
        // The first damaged copy is kept until it is removed, so without this each later case
        // would be compared with the text of the first one.
        store().remove(BrushPresets::damagedKey);
        storeText(text);
        EXPECT_TRUE(BrushPresets::user().empty()) << what;
        EXPECT_EQ(damaged(), text) << what;
    }
    // A value that is not data counts as no presets and is not damaged data.
    store().remove(BrushPresets::damagedKey);
    // Stored as a JSON string, not as data. Its text would decode as an empty list, but the type
    // is checked first, and a value of the wrong type is not copied aside.
    store().set(BrushPresets::storeKey, JSON::string("[]"));
    EXPECT_TRUE(BrushPresets::user().empty());
    EXPECT_FALSE(store().object(BrushPresets::damagedKey));
}

TEST_F(BrushPresetsTest, NothingIsWrittenForANumberThatIsNotFinite) {
    BrushPresets::save(BrushPresets::from("Kept", BrushSettings()));
    BrushSettings broken;
    // JSON has no way to write NaN. The save must give up before it touches the stored list, so
    // that "Kept" is still there afterwards.
    broken.angle = std::numeric_limits<double>::quiet_NaN();
    BrushPresets::save(BrushPresets::from("Broken", broken));
    std::vector<BrushPresets::Preset> user = BrushPresets::user();
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].name, "Kept");
}

TEST_F(BrushPresetsTest, PresetsRoundTripThroughTheStoredBytes) {
    std::vector<BrushPresets::Preset> presets = BrushPresets::builtIn();
    // Picked to be hard to write exactly: 0.1 + 0.2 is 0.30000000000000004 as a double, and 1.0 /
    // 3.0 has no finite decimal form. The name needs both UTF-8 and escaped quotes, and the tip is
    // one the engine does not know. The numbers are in range, so clamping cannot hide a loss.
    BrushPresets::Preset odd{"Ünïcode \"quoted\"", "Nowhere", 0.1 + 0.2, 2.5, 1e-9, 0.05, -179.75,
                             1.0 / 3.0, 0, 1, 0.999, true, false};
    presets.push_back(odd);
    for (BrushPresets::Preset& p : presets) EXPECT_EQ(BrushPresets::save(p), BrushPresets::SaveResult::stored) << p.name;

    // Kept as bytes, not as text, and read back exactly after a restart.
    EXPECT_FALSE(store().string(BrushPresets::storeKey).has_value());
    ASSERT_TRUE(store().data(BrushPresets::storeKey).has_value());
    UserDefaults::resetStandardForTesting();
    // Reading marks each stored preset as the user's, so the built-in copies are given the same
    // flag before the exact comparison.
    for (BrushPresets::Preset& p : presets) p.mine = true;
    EXPECT_EQ(BrushPresets::user(), presets);

    // The round brush's object has no "tip" key at all.
    const std::optional<std::string> text = BrushPresets::encode({BrushPresets::builtIn()[0]});
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find("\"tip\""), std::string::npos);
    // A missing "tip" key is allowed and means the round brush, while a missing "followStroke"
    // makes the list undecodable.
    EXPECT_EQ(BrushPresets::decode(*text)->at(0).tip, std::nullopt);
}

// The user's presets as the program already stores them. Lists like it are in
// users' settings: they must read back as these presets, and these presets
// must be stored as this text.
constexpr const char* storedPresetsSample = R"([
  {
    "name": "Charcoal \"soft\"",
    "tip": "Charcoal",
    "hardness": 0.30000000000000004,
    "spacing": 0.12,
    "flow": 0.8,
    "roundness": 1,
    "angle": -33.25,
    "scatter": 0,
    "sizeJitter": 0.1,
    "angleJitter": 0,
    "opacityJitter": 0.3,
    "followStroke": true,
    "mine": true
  },
  {
    "name": "Plain",
    "hardness": 0,
    "spacing": 2.75,
    "flow": 0.3333333333333333,
    "roundness": 0.05,
    "angle": 0,
    "scatter": 0,
    "sizeJitter": 0,
    "angleJitter": 0,
    "opacityJitter": 1,
    "followStroke": false,
    "mine": true
  },
  {
    "name": "Stars",
    "tip": "Star",
    "hardness": 1,
    "spacing": 1.1,
    "flow": 1,
    "roundness": 1,
    "angle": 0,
    "scatter": 1,
    "sizeJitter": 0.8,
    "angleJitter": 1,
    "opacityJitter": 0.4,
    "followStroke": false,
    "mine": true
  }
])";

TEST_F(BrushPresetsTest, AStoredSampleReadsBackAndIsStoredTheSame) {
    // The first hardness is written as 0.1 + 0.2 because the sample's 0.30000000000000004 is that
    // very double; a literal 0.3 would not compare equal.
    const std::vector<BrushPresets::Preset> expected = {
        {"Charcoal \"soft\"", "Charcoal", 0.1 + 0.2, 0.12, 0.8, 1, -33.25, 0, 0.1, 0, 0.3, true, true},
        {"Plain", std::nullopt, 0, 2.75, 1.0 / 3.0, 0.05, 0, 0, 0, 0, 1, false, true},
        {"Stars", "Star", 1, 1.1, 1, 1, 0, 1, 0.8, 1, 0.4, false, true},
    };
    const std::optional<std::vector<BrushPresets::Preset>> read = BrushPresets::decode(storedPresetsSample);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, expected);
    // Compares the text character by character, so key order, indentation and the spelling of
    // numbers (1, not 1.0) are part of the stored format.
    EXPECT_EQ(BrushPresets::encode(expected), std::optional<std::string>(storedPresetsSample));

    // Through the store, and laid onto a brush field by field.
    storeText(storedPresetsSample);
    UserDefaults::resetStandardForTesting();
    EXPECT_EQ(BrushPresets::user(), expected);
    BrushSettings brush;
    BrushPresets::apply(expected[0], brush);
    EXPECT_EQ(brush.hardness, 0.1 + 0.2);
    EXPECT_EQ(brush.spacing, 0.12);
    EXPECT_EQ(brush.flow, 0.8);
    EXPECT_EQ(brush.roundness, 1);
    EXPECT_EQ(brush.angle, -33.25);
    EXPECT_EQ(brush.scatter, 0);
    EXPECT_EQ(brush.sizeJitter, 0.1);
    EXPECT_EQ(brush.angleJitter, 0);
    EXPECT_EQ(brush.opacityJitter, 0.3);
    EXPECT_TRUE(brush.followStroke);
    BrushPresets::Preset back = BrushPresets::from(expected[0].name, brush);
    // The value made by from() has mine false. The flag is set by hand here to match a preset that
    // came from the store.
    back.mine = true;
    EXPECT_EQ(back, expected[0]);
}

TEST_F(BrushPresetsTest, SaveSaysWhetherAnythingWasStored) {
    const BrushPresets::Preset plain = BrushPresets::from("Plain", BrushSettings());
    EXPECT_EQ(BrushPresets::save(plain), BrushPresets::SaveResult::stored);

    BrushSettings broken;
    broken.spacing = std::numeric_limits<double>::infinity();
    EXPECT_EQ(BrushPresets::save(BrushPresets::from("Broken", broken)), BrushPresets::SaveResult::notStorable);

    selfCheck(true);
    // In self-check mode the save still reports stored, because it did reach the run's own store.
    // The count of 1 after switching back shows that "Shot" never reached the user's list.
    EXPECT_EQ(BrushPresets::save(BrushPresets::from("Shot", BrushSettings())), BrushPresets::SaveResult::stored);
    selfCheck(false);
    ASSERT_EQ(BrushPresets::user().size(), 1u);

    // A full list takes no new name, but a name it has is replaced.
    std::string full = "[";
    // Fills the list exactly to the limit with distinct names, P0 upwards. The planted text
    // replaces the earlier list, so "Plain" is a new name again and is turned away.
    for (int64_t i = 0; i < BrushPresets::maxUserPresets; ++i)
        full += (i ? "," : "") + bpObject("name", "\"name\": \"P" + std::to_string(i) + "\"");
    storeText(full + "]");
    EXPECT_EQ(BrushPresets::save(plain), BrushPresets::SaveResult::tooMany);
    EXPECT_EQ(BrushPresets::user().size(), size_t(BrushPresets::maxUserPresets));
    // Replacing takes the old P7 out before adding the new one, so a full list stays at its limit
    // and P7 moves to the end.
    EXPECT_EQ(BrushPresets::save(BrushPresets::from("P7", BrushSettings())), BrushPresets::SaveResult::stored);
    EXPECT_EQ(BrushPresets::user().back().name, "P7");

    // A settings folder that cannot be made: nothing reaches the file.
    const QString blocker = sandbox.folder.filePath("blocker");
    {
        // Opening for writing creates an ordinary file, and the inner block closes it. With the
        // config path pointing at a file, no folder can be made beneath it.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ::setenv("XDG_CONFIG_HOME", blocker.toUtf8().constData(), 1);
    // The store is made again so that it works with the changed config path and not the one it had
    // before.
    UserDefaults::resetStandardForTesting();
    EXPECT_EQ(BrushPresets::save(plain), BrushPresets::SaveResult::notWritten);
    EXPECT_FALSE(QFileInfo::exists(blocker + "/Vintorcraft Picture/defaults.json"));
}

TEST_F(BrushPresetsTest, SelfCheckModeNeitherWritesNorKeepsDamageInTheUsersFile) {
    selfCheck(true);
    BrushPresets::save(BrushPresets::from("Shot", BrushSettings()));
    EXPECT_FALSE(userFileHas(BrushPresets::storeKey));
    // With the mode on, this broken text lands in the run's own store. Reading it sets the damaged
    // copy aside in that same store, which is why the user's file has neither key.
    storeText("{broken");
    EXPECT_TRUE(BrushPresets::user().empty());
    EXPECT_FALSE(userFileHas(BrushPresets::damagedKey));
    EXPECT_EQ(damaged(), "{broken") << "kept in the run's own store";
    BrushPresets::remove("Shot");
    EXPECT_FALSE(userFileHas(BrushPresets::storeKey));

    selfCheck(false);
    EXPECT_FALSE(store().object(BrushPresets::storeKey));
    EXPECT_FALSE(store().object(BrushPresets::damagedKey));
}

TEST_F(BrushPresetsTest, ApplyLaysThePresetOnAndClearsOtherDynamics) {
    BrushSettings brush;
    // Size, opacity and smoothing are not part of a preset, so they must come through apply
    // unchanged. The fields set from the grain down to grainDepth are moved off their defaults so
    // that each reset can be seen.
    brush.size = 77;
    brush.opacity = 0.4;
    brush.smoothing = 0.6;
    // A grain of side 2 holds 2 x 2 = 4 samples.
    brush.grain = std::make_shared<const BrushGrain>("Grain", 2, std::vector<float>(4, 0.5f));
    brush.dual = brush.grain;
    brush.textureName = "Grain";
    brush.dualSettings = "x";
    brush.hueJitter = 0.7;
    brush.foreBackJitter = 0.3;
    brush.scatterCount = 5;
    brush.scatterBothAxes = false;
    brush.grainScale = 2;
    brush.grainDepth = 0.5;

    BrushPresets::apply(BrushPresets::builtIn()[5], brush);
    ASSERT_NE(brush.tip, nullptr);
    EXPECT_EQ(brush.tip->name, "Charcoal");
    EXPECT_EQ(brush.angle, 90);
    EXPECT_EQ(brush.flow, 0.8);
    EXPECT_EQ(brush.opacityJitter, 0.3);
    EXPECT_TRUE(brush.followStroke);
    EXPECT_EQ(brush.preset, "Charcoal");
    EXPECT_EQ(brush.grain, nullptr);
    EXPECT_EQ(brush.dual, nullptr);
    EXPECT_EQ(brush.textureName, "");
    EXPECT_EQ(brush.dualSettings, "");
    EXPECT_EQ(brush.hueJitter, 0);
    EXPECT_EQ(brush.foreBackJitter, 0);
    // Back to neutral values, not to zero: one mark per step, scatter on both axes, and grain
    // scale and depth of 1.
    EXPECT_EQ(brush.scatterCount, 1);
    EXPECT_TRUE(brush.scatterBothAxes);
    EXPECT_EQ(brush.grainScale, 1);
    EXPECT_EQ(brush.grainDepth, 1);
    EXPECT_EQ(brush.size, 77);
    EXPECT_EQ(brush.opacity, 0.4);
    EXPECT_EQ(brush.smoothing, 0.6);

    // From the brush back to a preset gives the same values under a new name.
    BrushPresets::Preset back = BrushPresets::from("Again", brush);
    BrushPresets::Preset expected = BrushPresets::builtIn()[5];
    expected.name = "Again";
    EXPECT_EQ(back, expected);

    // A tip no one draws gives the round brush, and the preset keeps its name.
    BrushPresets::Preset odd = expected;
    odd.tip = "Nowhere";
    BrushPresets::apply(odd, brush);
    EXPECT_EQ(brush.tip, nullptr);
    BrushPresets::save(odd);
    // Saving does not check the tip against the engine, so an unknown name is stored as it stands
    // although the brush it was laid on became round.
    EXPECT_EQ(BrushPresets::user().at(0).tip, "Nowhere");
}

} // namespace
} // namespace vintor
