/*
 * Checks the recent-files list from its stored form up to the menu that shows it. The RecentFiles
 * cases go through the settings store, so each puts a UserStoreSandbox in place before its first
 * call; the RecentList cases hand values straight to the list functions and need no store. Adding
 * a path updates both the "recent" array and the "recent.when" dates, which are keyed by the
 * lowered path. Looks at the disk answer later, so those cases either run the main thread's event
 * loop or wait on a future, with time limits where an answer might not come.
 */
#include "VintorPicture/Window/RecentMenu.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include "TestHosts.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

namespace vintor {
namespace {

namespace fs = std::filesystem;
using AppTests::UserStoreSandbox;

// The keys come in the map's order, by key and not by age: other.png stands before p5.png below
// although p5.png was added last.
std::vector<std::string> keysOf(const RecentList::Dates& dates) {
    std::vector<std::string> keys;
    for (const auto& entry : dates) keys.push_back(entry.first);
    return keys;
}

// Binary mode keeps every byte, so two readings can be compared exactly. A file that cannot be
// opened gives an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the main thread's queue until then has run; fails instead of hanging.
std::vector<std::string> availableNow(size_t most, std::function<bool(const std::string&)> exists = {}) {
    // Optional, so that an answer with no paths in it still ends the wait and differs from no
    // answer at all.
    std::optional<std::vector<std::string>> got;
    bool onMain = false;
    RecentFiles::available(
        most,
        [&](std::vector<std::string> paths) {
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            got = std::move(paths);
        },
        std::move(exists));
    QDeadlineTimer limit(20000);
    while (!got && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(got.has_value());
    EXPECT_TRUE(onMain);
    // After a timeout this returns an empty list, so the caller's own checks still run instead of
    // reading an absent value.
    return got.value_or(std::vector<std::string>{});
}

TEST(RecentFiles, CaseOnlyDifferencesKeepTheNewestSpelling) {
    UserStoreSandbox sandbox;
    RecentFiles::add("/pictures/p5.PNG");
    RecentFiles::add("/pictures/Other.png");
    // Differs from the first path only in case, so it replaces that entry and moves to the front
    // rather than becoming a third one.
    RecentFiles::add("/pictures/p5.png");
    EXPECT_EQ(RecentFiles::list(), (std::vector<std::string>{"/pictures/p5.png", "/pictures/Other.png"}));
    EXPECT_EQ(keysOf(RecentFiles::times()), (std::vector<std::string>{"/pictures/other.png", "/pictures/p5.png"}));
    RecentFiles::remove("/PICTURES/OTHER.PNG");
    EXPECT_EQ(RecentFiles::list(), (std::vector<std::string>{"/pictures/p5.png"}));
    // Removing leaves the dates; the next add drops the one no longer listed.
    EXPECT_EQ(RecentFiles::times().size(), 2u);
    RecentFiles::add("/pictures/p6.png");
    EXPECT_EQ(keysOf(RecentFiles::times()), (std::vector<std::string>{"/pictures/p5.png", "/pictures/p6.png"}));
}

TEST(RecentFiles, KeepsTwelveNewestWithOneDateEach) {
    UserStoreSandbox sandbox;
    std::vector<std::string> added;
    for (int i = 0; i < 14; ++i) {
        added.push_back("/Pictures/P" + std::to_string(i) + ".png");
        RecentFiles::add(added.back());
    }
    // Fourteen adds run from P0 to P13. Read backwards and cut at twelve, that is P13 down to P2,
    // so P0 and P1 are the ones pushed out.
    const std::vector<std::string> expected(added.rbegin(), added.rbegin() + 12);
    EXPECT_EQ(RecentFiles::list(), expected);
    const auto dates = RecentFiles::times();
    ASSERT_EQ(dates.size(), 12u);
    for (const auto& path : expected) {
        // The lookup gets a lowered key because dates are stored under lowered paths, while the
        // list keeps the spelling it was given.
        const auto when = RecentList::when(RecentList::lowered(path), dates);
        ASSERT_TRUE(when.has_value()) << path;
        EXPECT_TRUE(dates.at(RecentList::lowered(path)).ends_with("Z"));
    }
    EXPECT_FALSE(dates.count("/pictures/p0.png"));
    EXPECT_FALSE(dates.count("/pictures/p1.png"));

    // The setter itself cuts what it is given, and the store holds what is read.
    std::vector<std::string> many;
    for (int i = 0; i < 15; ++i) many.push_back("/m" + std::to_string(i));
    RecentFiles::setList(many);
    ASSERT_NE(UserDefaults::standard().array("recent"), nullptr);
    EXPECT_EQ(UserDefaults::standard().array("recent")->size(), 12u);
    // The cut keeps the front of what was given, /m0 to /m11, since the front is the newest end.
    EXPECT_EQ(RecentFiles::list(), std::vector<std::string>(many.begin(), many.begin() + 12));
}

TEST(RecentFiles, ClearingEmptiesListAndDates) {
    UserStoreSandbox sandbox;
    RecentFiles::add("/pictures/a.png");
    RecentFiles::add("/pictures/b.png");
    RecentFiles::clear();
    EXPECT_TRUE(RecentFiles::list().empty());
    EXPECT_TRUE(RecentFiles::times().empty());
    // Clearing leaves an empty dictionary under the key instead of removing the key, so the
    // pointer must not be null.
    ASSERT_NE(UserDefaults::standard().dictionary("recent.when"), nullptr);
    EXPECT_TRUE(UserDefaults::standard().dictionary("recent.when")->empty());
}

TEST(RecentFiles, WronglyTypedStoreReadsEmpty) {
    UserStoreSandbox sandbox;
    auto& store = UserDefaults::standard();
    store.set("recent", JSON::object({{"a", JSON::string("/x")}}));
    // One value that is not a string makes the whole dictionary read as empty; even the
    // well-formed date of /x is not returned.
    store.set("recent.when", JSON::object({{"/x", JSON::string("2026-03-17T09:10:00Z")}, {"/y", JSON::integer(3)}}));
    EXPECT_TRUE(RecentFiles::list().empty());
    EXPECT_TRUE(RecentFiles::times().empty());
    // An array is treated more mildly than the dictionary: the number is skipped and the strings
    // around it keep their order.
    store.set("recent", JSON::array({JSON::string("/x"), JSON::integer(4), JSON::string("/y")}));
    EXPECT_EQ(RecentFiles::list(), (std::vector<std::string>{"/x", "/y"}));
}

TEST(RecentFiles, SelfCheckModeLeavesTheUsersStoreAlone) {
    UserStoreSandbox sandbox;
    RecentFiles::add("/pictures/kept.png");
    // The file is compared byte for byte below, so the first add has to be on disk before it is
    // read.
    ASSERT_TRUE(UserDefaults::standard().flush());
    const fs::path file = UserDefaults::standardFile();
    const std::string before = fileText(file);
    // Without this, two empty readings would match and the comparison below would prove nothing.
    ASSERT_NE(before.find("kept.png"), std::string::npos);

    UserStoreSandbox::selfCheck(true);
    RecentFiles::add("/pictures/check.png");
    // The list holds only the new path: kept.png from the user's store is not visible in this
    // mode.
    EXPECT_EQ(RecentFiles::list(), (std::vector<std::string>{"/pictures/check.png"}));
    RecentFiles::remove("/pictures/check.png");
    RecentFiles::add("/pictures/again.png");
    RecentFiles::clear();
    EXPECT_EQ(fileText(file), before);
    UserStoreSandbox::selfCheck(false);
    EXPECT_EQ(RecentFiles::list(), (std::vector<std::string>{"/pictures/kept.png"}));
}

TEST(RecentFiles, AvailableHandsOverFoundFilesInListOrder) {
    UserStoreSandbox sandbox;
    const fs::path folder = sandbox.folder.path().toStdString();
    const std::string there = (folder / "there.png").string();
    const std::string gone = (folder / "gone.png").string();
    // The temporary stream closes at the end of the statement, so the file is on disk before
    // anything looks for it.
    std::ofstream(there) << "x";
    RecentFiles::add(gone);
    RecentFiles::add(there);
    EXPECT_EQ(availableNow(8), (std::vector<std::string>{there}));
    // Looking does not prune: a missing file stays in the list and is only left out of the answer.
    EXPECT_EQ(RecentFiles::list(), (std::vector<std::string>{there, gone}));
    const auto found = RecentFiles::found();
    // Stops the test here if the path was never looked at, because at() would throw on an absent
    // key.
    ASSERT_TRUE(found.count(gone));
    EXPECT_FALSE(found.at(gone));
    EXPECT_TRUE(found.at(there));

    std::vector<std::string> twelve;
    for (int i = 0; i < 12; ++i) {
        twelve.push_back((folder / ("f" + std::to_string(i) + ".png")).string());
        std::ofstream(twelve.back()) << "x";
    }
    RecentFiles::setList(twelve);
    // All twelve files exist, so only the limit of 8 shortens the answer, and it keeps the first
    // ones.
    EXPECT_EQ(availableNow(8), std::vector<std::string>(twelve.begin(), twelve.begin() + 8));
}

TEST(RecentFiles, AFileWhoseLookHangsIsLeftOutForThisShowing) {
    UserStoreSandbox sandbox;
    RecentFiles::setList({"/pictures/first.png", "/pictures/quick.png", "/pictures/hangs.png"});
    // The look at hangs.png blocks until released, long after the wait.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        bool finished = false;
    };
    // Shared with the callback by value, so the gate stays alive for a look that is still blocked
    // after the answer has been given.
    auto gate = std::make_shared<Gate>();
    const auto exists = [gate](const std::string& path) {
        if (path != "/pictures/hangs.png") return true;
        std::unique_lock guard(gate->lock);
        gate->changed.wait(guard, [&] { return gate->open; });
        gate->finished = true;
        gate->changed.notify_all();
        return true;
    };
    EXPECT_EQ(availableNow(8, exists), (std::vector<std::string>{"/pictures/first.png", "/pictures/quick.png"}));
    const auto found = RecentFiles::found();
    ASSERT_TRUE(found.count("/pictures/hangs.png"));
    // A look that gave no answer in time is recorded as not found, the same as a missing file.
    EXPECT_FALSE(found.at("/pictures/hangs.png"));
    EXPECT_EQ(RecentFiles::list().size(), 3u);
    std::unique_lock guard(gate->lock);
    gate->open = true;
    gate->changed.notify_all();
    // Waiting gives up the lock, which lets the blocked look wake, set finished and notify. The
    // test thus does not end with that look still held at the gate.
    gate->changed.wait(guard, [&] { return gate->finished; });
}

TEST(RecentList, AddingAndRemovingAreGenericOverTheKey) {
    struct Card {
        int id;
        std::string name;
        // Compares the name as well as the id, so a test can tell a replaced card from the old one
        // with the same key.
        bool operator==(const Card&) const = default;
    };
    const auto key = [](const Card& c) { return std::to_string(c.id); };
    const std::vector<Card> cards{{1, "a"}, {2, "b"}, {3, "c"}};
    // Key 2 is taken out, leaving 1 and 3; the new card goes in front, giving 2, 1, 3; the limit
    // of 2 then drops card 3.
    EXPECT_EQ(RecentList::adding(Card{2, "B"}, cards, key, 2), (std::vector<Card>{{2, "B"}, {1, "a"}}));
    EXPECT_EQ(RecentList::adding(Card{4, "d"}, cards, key, 9), (std::vector<Card>{{4, "d"}, {1, "a"}, {2, "b"}, {3, "c"}}));
    EXPECT_EQ(RecentList::removing("3", cards, key), (std::vector<Card>{{1, "a"}, {2, "b"}}));
}

TEST(RecentList, NotingKeepsOnlyListedDatesInUtc) {
    // The zone is one hour ahead of UTC, so 09:10:00.450 is stored as 08:10:00Z, with the
    // milliseconds dropped.
    const QDateTime moment(QDate(2026, 3, 17), QTime(9, 10, 0, 450), QTimeZone(3600));
    // The date of /gone.png goes because the list no longer names it. /kept.png stays because
    // /Kept.png matches it once lowered, and its value "x" is carried over without being parsed.
    const auto dates = RecentList::noting("/A/New.png", {{"/gone.png", "2026-01-01T00:00:00Z"}, {"/kept.png", "x"}},
                                          {"/A/NEW.png", "/Kept.png"}, moment);
    EXPECT_EQ(dates, (RecentList::Dates{{"/a/new.png", "2026-03-17T08:10:00Z"}, {"/kept.png", "x"}}));
}

TEST(RecentList, WhenReadsOnlyInternetDateTimes) {
    // The first two name the same instant, 10:10 at +01:00 being 09:10 UTC. The others lack a
    // time, lack a zone, are not a date, or have month 13.
    const RecentList::Dates dates{{"/utc", "2026-03-17T09:10:00Z"},
                                  {"/offset", "2026-03-17T10:10:00+01:00"},
                                  {"/date", "2026-03-17"},
                                  {"/nozone", "2026-03-17T09:10:00"},
                                  {"/words", "yesterday"},
                                  {"/bad", "2026-13-45T09:10:00Z"}};
    const QDateTime expected(QDate(2026, 3, 17), QTime(9, 10), Qt::UTC);
    ASSERT_TRUE(RecentList::when("/utc", dates).has_value());
    EXPECT_EQ(*RecentList::when("/utc", dates), expected);
    ASSERT_TRUE(RecentList::when("/offset", dates).has_value());
    EXPECT_EQ(*RecentList::when("/offset", dates), expected);
    for (const char* key : {"/absent", "/date", "/nozone", "/words", "/bad"})
        EXPECT_FALSE(RecentList::when(key, dates).has_value()) << key;
}

TEST(RecentList, WordsAtAFixedNow) {
    // Days are counted by calendar date, not by hours passed: 23:59 on the 17th is still ahead of
    // now yet reads as today, and 23:59 on the 15th, about 34 hours back, already gets a date. The
    // year is added when it differs from that of now.
    const QDateTime now(QDate(2026, 3, 17), QTime(10, 0));
    const struct {
        QDateTime date;
        const char* words;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 17), QTime(9, 10)), "Today, 09:10"},
        {QDateTime(QDate(2026, 3, 17), QTime(23, 59)), "Today, 23:59"},
        {QDateTime(QDate(2026, 3, 16), QTime(9, 10)), "Yesterday, 09:10"},
        {QDateTime(QDate(2026, 3, 15), QTime(23, 59)), "15 Mar"},
        {QDateTime(QDate(2026, 3, 2), QTime(9, 10)), "2 Mar"},
        {QDateTime(QDate(2020, 1, 1), QTime(9, 10)), "1 Jan 2020"},
    };
    for (const auto& c : cases) EXPECT_EQ(RecentList::words(c.date, now), c.words) << c.words;
    // A stored UTC moment is shown in local time.
    const QDateTime utc = QDateTime(QDate(2026, 3, 17), QTime(9, 10)).toUTC();
    EXPECT_EQ(RecentList::words(utc, now), "Today, 09:10");
}

TEST(RecentList, ATestStillRunningAfterTheWaitCountsAsMissing) {
    // The second test blocks until released, long after the wait is over.
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        bool finished = false;
    };
    auto gate = std::make_shared<Gate>();
    // A promise accepts one value and throws on a second, so this also relies on the report being
    // made just once.
    std::promise<std::vector<bool>> reported;
    auto result = reported.get_future();
    RecentList::lookFor<std::string>(
        {"a", "hangs", "c"}, 0.05,
        [gate](const std::string& item) {
            if (item != "hangs") return true;
            std::unique_lock guard(gate->lock);
            gate->opened.wait(guard, [&] { return gate->open; });
            gate->finished = true;
            gate->opened.notify_all();
            return true;
        },
        [&](std::vector<bool> found) { reported.set_value(std::move(found)); });
    // Results stand at the positions of their items. "c" is true although the item before it is
    // stuck, so one blocked test does not hold up those after it.
    EXPECT_EQ(result.get(), (std::vector<bool>{true, false, true}));
    std::unique_lock guard(gate->lock);
    gate->open = true;
    gate->opened.notify_all();
    // The test must see finished before it returns, as the blocked thread still has to pass
    // through the gate; waiting releases the lock it needs for that.
    gate->opened.wait(guard, [&] { return gate->finished; });
}

TEST(RecentList, AllTestsDoneReportsAtOnceWithoutTheWait) {
    std::promise<std::vector<bool>> reported;
    auto result = reported.get_future();
    // A wait of an hour: the report must come as soon as the tests are in.
    RecentList::lookFor<int>({1, 2, 3, 4}, 3600.0, [](const int& n) { return n % 2 == 0; },
                             [&](std::vector<bool> found) { reported.set_value(std::move(found)); });
    // Sixty seconds leaves room for a slow machine and is still far below the hour, so a report
    // that sat out the full wait would fail here.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(result.get(), (std::vector<bool>{false, true, false, true}));
}

TEST(RecentMenu, ListsTheFilesAndGreysTheMissingOnes) {
    UserStoreSandbox sandbox;
    const fs::path folder = sandbox.folder.path().toStdString();
    const std::string there = (folder / "there.png").string();
    const std::string gone = (folder / "gone.png").string();
    const std::string amp = (folder / "a&b.png").string();
    std::ofstream(there) << "x";
    std::ofstream(amp) << "x";
    RecentFiles::add(there);
    RecentFiles::add(gone);
    RecentFiles::add(amp);

    QMenu menu;
    // Stands for an item the menu already has. Filling must put the files and a separator above it
    // and leave it in place.
    menu.addAction(QStringLiteral("Clear Menu"));
    std::vector<fs::path> opened;
    const auto open = [&](const fs::path& file) { opened.push_back(file); };
    const auto texts = [&] {
        QStringList out;
        for (QAction* a : menu.actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    // Finds the item anew on each call instead of keeping a pointer, since filling replaces the
    // file items.
    const auto item = [&](const QString& text) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == text) return a;
        return nullptr;
    };
    RecentMenu::fill(&menu, open);
    // Filling again replaces the items instead of adding more.
    RecentMenu::fill(&menu, open);
    // Newest first, with the ampersand doubled because Qt reads a single one in an action's text
    // as the mark of a shortcut letter.
    EXPECT_EQ(texts(), (QStringList{"a&&b.png", "gone.png", "there.png", "-", "Clear Menu"}));
    QDeadlineTimer limit(20000);
    // The result of the disk look can arrive after fill has returned, so events are run until
    // gone.png turns grey or 20 seconds pass.
    while (item("gone.png") && item("gone.png")->isEnabled() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NE(item("gone.png"), nullptr);
    EXPECT_FALSE(item("gone.png")->isEnabled());
    EXPECT_TRUE(item("there.png")->isEnabled());
    EXPECT_TRUE(item("a&&b.png")->isEnabled());
    item("there.png")->trigger();
    // The label shows only the file name, but the callback receives the full path.
    EXPECT_EQ(opened, std::vector<fs::path>{there});

    RecentFiles::clear();
    RecentMenu::fill(&menu, open);
    // With no files left the separator goes too, so the menu does not open with a stray line.
    EXPECT_EQ(texts(), QStringList{"Clear Menu"});
}

} // namespace
} // namespace vintor
