/*
 * Checks the settings store kept in a JSON file, mostly by setting values in one UserDefaults and
 * reading them with a second one built on the same path, so that the answer comes from the disk. A
 * change is written at once unless a Batch is alive, and one that could not be written stays in
 * memory until a later flush succeeds. Several tests prepare or list the folder by hand, and
 * depend on the store's temporary file being the settings file's name with ".saving" added. The
 * last tests cover the process-wide store, whose place comes from environment variables.
 */
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include "CommaLocale.hpp"

#include <QTemporaryDir>
#include "TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vintor {
namespace {

namespace fs = std::filesystem;
using testfiles::readText;

// A stream does not make missing folders, so they are made first. The stream is a temporary and
// closes at the end of its statement, so the text is in the file before a store opens it.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Sorted because a directory is listed in no fixed order. A leftover temporary file shows up here
// as an extra name.
std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The store's file in a folder of its own, not yet made.
class UserDefaultsTest : public testing::Test {
protected:
    // Members are built in the order they are declared, and each path is made from the one before
    // it, so this order must stay.
    QTemporaryDir temp;
    fs::path folder = fs::path(temp.path().toStdString()) / "settings";
    fs::path file = folder / "defaults.json";
};

// NaN is not equal to itself, so two real NaNs are matched here by hand. This holds for the
// outermost value only; a NaN inside a list or dictionary would still compare as different.
bool sameValue(const JSON& a, const JSON& b) {
    if (a.kind() == JSON::Kind::real && b.kind() == JSON::Kind::real && std::isnan(a.doubleValue()))
        return std::isnan(b.doubleValue());
    return a == b;
}

TEST_F(UserDefaultsTest, EveryKindComesBackFromTheFileAsWritten) {
    const double inf = std::numeric_limits<double>::infinity();
    // Kinds must survive as well as values: the real 3 may not return as the integer 3. The int64
    // limits would lose digits if they passed through a double, and JSON has no spelling of its
    // own for infinities and NaN.
    const std::vector<std::pair<std::string, JSON>> cases = {
        {"true", JSON::boolean(true)},
        {"false", JSON::boolean(false)},
        {"zero", JSON::integer(0)},
        {"whole", JSON::integer(-42)},
        {"int.max", JSON::integer(std::numeric_limits<int64_t>::max())},
        {"int.min", JSON::integer(std::numeric_limits<int64_t>::min())},
        {"real.whole", JSON::real(3)},
        {"real.zero", JSON::real(0)},
        {"real.negzero", JSON::real(-0.0)},
        {"real.fraction", JSON::real(0.1)},
        {"real.big", JSON::real(1234567890123456789.0)},
        {"real.huge", JSON::real(1e300)},
        {"real.tiny", JSON::real(5e-324)},
        {"real.inf", JSON::real(inf)},
        {"real.-inf", JSON::real(-inf)},
        {"real.nan", JSON::real(std::nan(""))},
        {"text", JSON::string("Grüße \"quoted\"\n\ttab \\ \x01")},
        {"empty", JSON::string("")},
        {"list", JSON::array({JSON::integer(1), JSON::real(2), JSON::boolean(false), JSON::string("x"),
                              JSON::real(inf), JSON::array({})})},
        {"dict", JSON::object({{"size", JSON::real(25)},
                               {"inner", JSON::object({{"n", JSON::real(-inf)}, {"k", JSON::integer(7)}})}})},
        {"dict.empty", JSON::object({})},
    };
    {
        // The block ends this store's life before the file is read again.
        UserDefaults store(file);
        for (const auto& [key, value] : cases) store.set(key, value);
        store.setData("bytes", {0, 1, 2, 250, 255});
        store.setData("bytes.empty", {});
    }
    UserDefaults reread(file);
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key);
        const JSON* stored = reread.object(key);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->kind(), value.kind());
        // Dictionaries come back in key order.
        EXPECT_TRUE(sameValue(*stored, JSON::from(value))) << stored->text();
    }
    // Negative zero equals zero, so the comparison above cannot see a lost sign.
    EXPECT_TRUE(std::signbit(reread.number("real.negzero").value()));
    EXPECT_EQ(reread.data("bytes"), (std::vector<uint8_t>{0, 1, 2, 250, 255}));
    EXPECT_EQ(reread.data("bytes.empty"), std::vector<uint8_t>{});
    // Bytes lie in the file as a tagged dictionary, but are not offered to callers as one.
    EXPECT_EQ(reread.dictionary("bytes"), nullptr);
    // The two more are the byte entries, which are set apart from the cases.
    EXPECT_EQ(reread.keys().size(), cases.size() + 2);
}

TEST_F(UserDefaultsTest, BytesOfEveryLengthAndValueComeBack) {
    std::vector<uint8_t> all(256);
    // Counting down from 255 puts each of the 256 byte values in once.
    for (size_t i = 0; i < all.size(); ++i) all[i] = uint8_t(255 - i);
    {
        UserDefaults store(file);
        // Declared after the store, so it is destroyed first and writes the six entries while the
        // store still exists.
        UserDefaults::Batch batch(store);
        // Base64 works in groups of three bytes, so lengths 0 to 4 cover nothing, both padded
        // endings, one full group and a group with a remainder.
        for (size_t n = 0; n <= 4; ++n)
            store.setData("b" + std::to_string(n), std::vector<uint8_t>(all.begin(), all.begin() + n));
        store.setData("all", all);
    }
    UserDefaults reread(file);
    for (size_t n = 0; n <= 4; ++n)
        EXPECT_EQ(reread.data("b" + std::to_string(n)), std::vector<uint8_t>(all.begin(), all.begin() + n)) << n;
    EXPECT_EQ(reread.data("all"), all);
}

TEST_F(UserDefaultsTest, TypedReadsTakeOnlyTheirKinds) {
    struct Case {
        const char* name;
        JSON value;
        std::optional<bool> boolean;
        std::optional<int64_t> integer;
        std::optional<double> number;
        std::optional<std::string> string;
    };
    // A number read takes a boolean as 1, but an integer read refuses it. Whole reals count as
    // integers if they fit: 7.5 does not, nor does 2^63, one more than the largest int64, while
    // -2^63 is exactly the smallest. The text "12" is not parsed.
    const std::vector<Case> cases = {
        {"bool", JSON::boolean(true), true, std::nullopt, 1.0, std::nullopt},
        {"int", JSON::integer(7), std::nullopt, 7, 7.0, std::nullopt},
        {"whole real", JSON::real(7), std::nullopt, 7, 7.0, std::nullopt},
        {"fraction", JSON::real(7.5), std::nullopt, std::nullopt, 7.5, std::nullopt},
        {"2^63", JSON::real(9223372036854775808.0), std::nullopt, std::nullopt, 9223372036854775808.0, std::nullopt},
        {"-2^63", JSON::real(-9223372036854775808.0), std::nullopt, std::numeric_limits<int64_t>::min(),
         -9223372036854775808.0, std::nullopt},
        {"inf", JSON::real(HUGE_VAL), std::nullopt, std::nullopt, HUGE_VAL, std::nullopt},
        {"text", JSON::string("12"), std::nullopt, std::nullopt, std::nullopt, "12"},
        {"null", JSON::null(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"list", JSON::array({JSON::integer(1)}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    // An empty path names no file, so these reads concern values in memory only.
    UserDefaults store{fs::path()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.set("k", c.value);
        EXPECT_EQ(store.boolean("k"), c.boolean);
        EXPECT_EQ(store.integer("k"), c.integer);
        EXPECT_EQ(store.number("k"), c.number);
        EXPECT_EQ(store.string("k"), c.string);
        EXPECT_EQ(store.data("k"), std::nullopt);
    }
    // A removed key reads as absent: null from the pointer reads and no value from the typed ones.
    store.remove("k");
    EXPECT_EQ(store.object("k"), nullptr);
    EXPECT_EQ(store.number("k"), std::nullopt);
    EXPECT_EQ(store.array("k"), nullptr);
    EXPECT_EQ(store.dictionary("k"), nullptr);
}

TEST_F(UserDefaultsTest, DamagedOrHostileFilesReadAsEmptyAndAreReplacedWhole) {
    // Unclosed brackets in this number could exhaust the stack of a reader that recursed without a
    // limit.
    const std::string deep(100000, '[');
    // The 512 arrays sit inside an object, which makes 513 levels, and that is refused although
    // the JSON is well formed.
    std::string nested512 = "{\"a\": " + std::string(512, '[') + std::string(512, ']') + "}";
    // One fault spoils the whole file: the "a" before the trailing bytes is not rescued. The
    // binary case gives its length, 10, because a text that begins with a zero byte would
    // otherwise be taken as empty.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"truncated", "{\"jpeg\": 80, \"view.backdrop\": "},
        {"deep", deep},
        {"deep inside", "{\"a\": " + deep},
        {"one too deep", nested512},
        {"array at top", "[1, 2, 3]"},
        {"number at top", "42"},
        {"invalid UTF-8", "{\"a\": \"\xC3\x28\"}"},
        {"trailing bytes", "{\"a\": 1} x"},
        {"binary", std::string("\0\x01\xFF{\"a\":1}", 10)},
        {"comment", "{\"a\": 1 /* no */}"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        writeText(file, text);
        UserDefaults store(file);
        EXPECT_TRUE(store.keys().empty());
        store.set("x", JSON::integer(1));
        UserDefaults reread(file);
        // Only the new key is there, so the write replaced the damaged text instead of adding to
        // it.
        EXPECT_EQ(reread.keys(), std::vector<std::string>{"x"});
    }
}

// A data tag must hold text in complete Base64: "QQ==" is the byte 'A', while "QQ" without its
// padding is refused. A real tag with an unknown word stays an ordinary dictionary, and a second
// key beside the tag, as in "e", keeps it from being read as a number.
TEST_F(UserDefaultsTest, WrongTagsReadAsWhatTheyAre) {
    writeText(file, R"({"a": {"$data": 5}, "b": {"$data": "!!!!"}, "c": {"$real": "huge"},
                        "d": {"$data": "QQ=="}, "e": {"$real": "inf", "x": 1}, "f": {"$data": "QQ"}})");
    UserDefaults store(file);
    EXPECT_EQ(store.data("a"), std::nullopt);
    EXPECT_EQ(store.data("b"), std::nullopt);
    EXPECT_EQ(store.data("f"), std::nullopt);
    EXPECT_EQ(store.data("d"), std::vector<uint8_t>{'A'});
    EXPECT_EQ(store.number("c"), std::nullopt);
    ASSERT_NE(store.dictionary("c"), nullptr);
    EXPECT_EQ(store.number("e"), std::nullopt);
}

TEST_F(UserDefaultsTest, OversizedFilesAndOtherKindsOfFileReadAsEmpty) {
    fs::create_directories(folder);
    {
        std::ofstream(file) << "{\"a\": 1}";
        // Growing the file puts it one byte past the limit without writing that much text.
        fs::resize_file(file, uint64_t(UserDefaults::maxFileSize) + 1);
        UserDefaults store(file);
        EXPECT_EQ(store.object("a"), nullptr);
    }
    fs::remove(file);
    // A FIFO must not block the reader.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    {
        UserDefaults store(file);
        EXPECT_TRUE(store.keys().empty());
        store.set("x", JSON::integer(2));
        // The first write puts a regular file in the FIFO's place.
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(UserDefaults(file).integer("x"), 2);
    }
    fs::remove(file);
    // A folder with something in it cannot be replaced by a file, so the write must fail while the
    // value stays readable in memory.
    fs::create_directories(file / "inside");
    {
        UserDefaults store(file);
        EXPECT_TRUE(store.keys().empty());
        store.set("x", JSON::integer(3));
        EXPECT_FALSE(store.flush());
        EXPECT_EQ(store.integer("x"), 3);
    }
    // The one entry is the folder in the way; the failed write left no temporary file beside it.
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"defaults.json"});
}

TEST_F(UserDefaultsTest, WritesLeaveNoTemporaryFileAndNeverWriteThroughALink) {
    fs::create_directories(folder);
    fs::path victim = fs::path(temp.path().toStdString()) / "victim";
    writeText(victim, "keep");
    // The link sits where the temporary file goes. Opening that name in the plain way would follow
    // the link and overwrite the file outside the folder.
    fs::create_symlink(victim, fs::path(file.string() + ".saving"));

    UserDefaults store(file);
    store.set("a", JSON::string("b"));
    EXPECT_EQ(readText(victim), "keep");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"defaults.json"});
    EXPECT_EQ(UserDefaults(file).string("a"), "b");
}

TEST_F(UserDefaultsTest, AReplacedFileKeepsItsPermissionsAndALeftoverIsCleared) {
    writeText(file, "{}");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    // Stands for a write broken off halfway. Its text must neither be read nor stop the next
    // write.
    writeText(fs::path(file.string() + ".saving"), "{\"half");
    UserDefaults store(file);
    store.set("a", JSON::integer(1));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits. A replacement is a new file with
    // a mode of its own, so 0600 has to be carried over to it.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"defaults.json"});
    EXPECT_EQ(UserDefaults(file).integer("a"), 1);
}

TEST_F(UserDefaultsTest, AFailedWriteKeepsTheChangeAndTriesAgain) {
    // A file where the folder should be stops every write.
    writeText(folder, "in the way");
    UserDefaults store(file);
    store.set("a", JSON::integer(1));
    EXPECT_EQ(store.integer("a"), 1);
    EXPECT_FALSE(store.flush());

    fs::remove(folder);
    // No new set is needed: the change from the failed write is still pending, and flush also
    // makes the missing folder.
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(UserDefaults(file).integer("a"), 1);
}

// The folder stays writable, so replacing the file by a rename would succeed despite its mode. The
// store therefore has to respect the file's own permissions and refuse.
TEST_F(UserDefaultsTest, AFileThisUserMayNotWriteIsLeftAsItWasAndTheWriteFails) {
    const std::string old = "{\"kept\": 1}";
    writeText(file, old);
    // Closed to everyone, the superuser too.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    UserDefaults store(file);
    store.set("a", JSON::integer(2));
    EXPECT_EQ(store.integer("a"), 2) << "the change is kept for a later write";
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(readText(file), old);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"defaults.json"});

    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(UserDefaults(file).integer("a"), 2);
    // The late write adds the pending change to what the file held and does not replace it.
    EXPECT_EQ(UserDefaults(file).integer("kept"), 1);
}

TEST_F(UserDefaultsTest, ChangesOfTwoStoresOnOneFileAreMerged) {
    {
        UserDefaults seed(file);
        seed.set("shared", JSON::integer(0));
    }
    // Both load the file before either changes it, so each starts without knowing of the other's
    // key.
    UserDefaults first(file), second(file);
    ASSERT_EQ(first.integer("shared"), 0);
    ASSERT_EQ(second.integer("shared"), 0);
    first.set("a", JSON::integer(1));
    second.set("b", JSON::integer(2));
    // A removal has to be carried into the merge like a set; otherwise "shared" would come back
    // from the file. Writing the second store's memory as it stood would in turn lose "a".
    second.remove("shared");

    UserDefaults reread(file);
    EXPECT_EQ(reread.keys(), (std::vector<std::string>{"a", "b"}));
    // A write also takes in what the other one wrote.
    EXPECT_EQ(second.integer("a"), 1);
}

TEST_F(UserDefaultsTest, ABatchWritesOnceWhenItEnds) {
    UserDefaults store(file);
    {
        UserDefaults::Batch outer(store);
        store.set("a", JSON::integer(1));
        {
            UserDefaults::Batch inner(store);
            store.set("b", JSON::integer(2));
        }
        // The inner batch has ended, but only the end of the outermost one writes.
        EXPECT_FALSE(fs::exists(file));
        // Removed before anything was written, so "a" never reaches the file.
        store.remove("a");
    }
    EXPECT_EQ(UserDefaults(file).keys(), std::vector<std::string>{"b"});
}

TEST_F(UserDefaultsTest, NumbersAreWrittenTheSameUnderACommaLocale) {
    testlocale::CommaLocale comma;
    // Without such a locale the test would prove nothing, so it is skipped rather than passed.
    if (!comma.active) GTEST_SKIP() << "no comma-decimal locale on this machine";
    UserDefaults store(file);
    store.set("half", JSON::real(0.5));
    store.set("whole", JSON::real(1234));
    std::string text = readText(file);
    EXPECT_NE(text.find("\"half\": 0.5"), std::string::npos) << text;
    // The ".0" is what keeps a whole real from being reread as an integer; the kind is checked
    // below.
    EXPECT_NE(text.find("\"whole\": 1234.0"), std::string::npos) << text;
    UserDefaults reread(file);
    EXPECT_EQ(reread.number("half"), 0.5);
    EXPECT_EQ(reread.object("whole")->kind(), JSON::Kind::real);
}

// Restores the environment and the store a test changes.
class StandardStoreTest : public UserDefaultsTest {
protected:
    // The old values are saved before the variable is changed, and the reset comes last so that
    // the next standard() finds its file by the new path.
    void SetUp() override {
        savedConfig = variable("XDG_CONFIG_HOME");
        savedHome = variable("HOME");
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        UserDefaults::resetStandardForTesting();
    }
    // The environment is put back before the reset, so a store made afterwards uses the real
    // folder and not this test's temporary one.
    void TearDown() override {
        restore("XDG_CONFIG_HOME", savedConfig);
        restore("HOME", savedHome);
        UserDefaults::keepInMemory(false);
        UserDefaults::resetStandardForTesting();
    }
    // Copied into a string because a later setenv may invalidate the pointer from getenv. No value
    // means unset, which differs from set but empty.
    static std::optional<std::string> variable(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    // A variable that was unset is removed again, not left as an empty one.
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::optional<std::string> savedConfig, savedHome;
};

TEST_F(StandardStoreTest, LivesInTheConfigFolderAndOnlyInMemoryInSelfCheckMode) {
    const fs::path expected = folder / "Vintorcraft Picture" / "defaults.json";
    EXPECT_EQ(UserDefaults::standardFile(), expected);
    UserDefaults& user = UserDefaults::standard();
    user.set("kept", JSON::integer(5));
    const std::string before = readText(expected);
    EXPECT_EQ(UserDefaults(expected).integer("kept"), 5);

    // As a self-check run chooses once as it starts.
    UserDefaults::keepInMemory(true);
    UserDefaults& scratch = UserDefaults::standard();
    // Self-check mode answers with a second store and leaves the first alive, so `user` stays
    // valid and is the same object when the mode ends.
    EXPECT_NE(&scratch, &user);
    EXPECT_EQ(scratch.object("kept"), nullptr);
    scratch.set("check", JSON::integer(1));
    EXPECT_EQ(readText(expected), before);

    UserDefaults::keepInMemory(false);
    EXPECT_EQ(&UserDefaults::standard(), &user);
    EXPECT_EQ(user.object("check"), nullptr);
}

TEST_F(StandardStoreTest, WithoutAConfigFolderTheHomeFolderIsUsed) {
    ::setenv("HOME", "/home/someone", 1);
    // A config folder that is relative or empty is passed over, and ".config" in the home folder
    // is used.
    for (const char* config : {"relative/config", ""}) {
        ::setenv("XDG_CONFIG_HOME", config, 1);
        EXPECT_EQ(UserDefaults::standardFile(), "/home/someone/.config/Vintorcraft Picture/defaults.json") << config;
    }
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    // With neither variable there is no place for a file, and the empty path says so instead of
    // naming one in the current folder.
    EXPECT_EQ(UserDefaults::standardFile(), fs::path());
}

} // namespace
} // namespace vintor
