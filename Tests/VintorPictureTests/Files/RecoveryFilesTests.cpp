/*
 * Checks recovery copies on disk and the background writer's handling of jobs. Notes are tested
 * first as plain text, through readNote and noteText, with no folder involved. The folder tests
 * then work in a temporary directory: a Run writes a picture and its note under one id, left lists
 * the pairs whose run has ended, and discard or tidy clears up. A Run must be destroyed before a
 * plain left offers its copies, so tests end one with an inner scope or reset. The writer tests
 * hold a job open to watch the busy state from outside.
 */
#include "VintorPicture/Shared/Files/RecoveryFiles.hpp"
#include "VintorPicture/Shared/Files/RecoveryWriter.hpp"

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorRelease/ReleaseFiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <stdexcept>
#include <tbb/task_arena.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

// Builds a UTC time point from calendar parts. sys_days knows no time zone, so the expected dates
// do not shift with the machine's zone.
Recovery::Date recoveryDate(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    using namespace std::chrono;
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

// Pictures are three pixels high and differ in width, so a test can load a copy and tell from the
// width which write produced it.
std::shared_ptr<Document> recoveryPicture(int64_t width, uint32_t colour) {
    auto doc = std::make_shared<Document>(width, 3);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "Paint";
    layer->pixels->fill(RectI{0, 0, int(width), 3}, colour);
    doc->layers.push_back(layer);
    doc->active = layer;
    return doc;
}

// ASSERT_TRUE returns only from this helper: a failed write marks the test as failed, but the
// caller still runs on.
void putFile(const fs::path& path, std::string_view bytes) {
    ASSERT_TRUE(ReleaseFiles::writeAtomically(path.string(), bytes)) << path;
}

// The Recovery path is only named here, not created. A Run makes it with its parents; tests that
// put files there by hand must create the directories first.
class RecoveryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/recovery-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = pattern;
        folder = base / "data" / "Recovery";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    // Keeps the order left returned, so comparing the result with a list checks the sorting as
    // well as the contents.
    std::vector<std::string> names(const std::vector<Recovery::Found>& found) {
        std::vector<std::string> out;
        for (const Recovery::Found& f : found) out.push_back(f.name);
        return out;
    }
    fs::path base;
    fs::path folder;
};

} // namespace

// Two kinds of damage are told apart. A note that is too long, is not an object or holds a value
// other than a string is given up whole, even if its other fields are good. A bad path or date
// costs only that field, and a loss goes with its path.
TEST(RecoveryNote, DamagedNotesReadAsUntitled) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string name;
        std::optional<std::string> path;
        bool dated;
        std::optional<std::string> loss;
    };
    const std::string big = "{\"name\":\"Big\",\"x\":\"" + std::string(Recovery::maxNoteBytes, 'a') + "\"}";
    // The text around the filler is 20 characters before and 2 after, so maxNoteBytes - 22 letters
    // bring the note to exactly the limit, which is still read.
    const std::string justFits = "{\"name\":\"Fits\",\"x\":\"" + std::string(Recovery::maxNoteBytes - 22, 'a') + "\"}";
    ASSERT_EQ(justFits.size(), Recovery::maxNoteBytes);
    // Dates are turned into UTC: 17:05:09+01:00 is 16:05:09Z, the same instant as in the first
    // row. 9999-12-31T23:59:59-01:00 would fall at 00:59:59 on 1 January 10000, so that date is
    // dropped while the name stays.
    const Case cases[] = {
        {"whole", R"({"name":"Sea","path":"/p/sea.psd","when":"2025-03-04T16:05:09Z","loss":"frames"})", "Sea",
         "/p/sea.psd", true, "frames"},
        {"empty bytes", "", "Untitled", std::nullopt, false, std::nullopt},
        {"not JSON", "{\"name\":\"Sea\"", "Untitled", std::nullopt, false, std::nullopt},
        {"an array", R"(["name","Sea"])", "Untitled", std::nullopt, false, std::nullopt},
        {"a string", R"("Sea")", "Untitled", std::nullopt, false, std::nullopt},
        {"a number among strings", R"({"name":"Sea","path":"/p/a.psd","n":1})", "Untitled", std::nullopt, false,
         std::nullopt},
        {"a nested object", R"({"name":"Sea","x":{"a":"b"}})", "Untitled", std::nullopt, false, std::nullopt},
        {"null name", R"({"name":null})", "Untitled", std::nullopt, false, std::nullopt},
        {"over 64 KiB", big, "Untitled", std::nullopt, false, std::nullopt},
        {"exactly 64 KiB", justFits, "Fits", std::nullopt, false, std::nullopt},
        {"relative path and its loss dropped", R"({"name":"Sea","path":"p/sea.psd","loss":"frames"})", "Sea",
         std::nullopt, false, std::nullopt},
        {"empty path", R"({"name":"Sea","path":""})", "Sea", std::nullopt, false, std::nullopt},
        {"loss without path", R"({"name":"Sea","loss":"frames"})", "Sea", std::nullopt, false, std::nullopt},
        {"date with fractions", R"({"name":"Sea","when":"2025-03-04T16:05:09.5Z"})", "Sea", std::nullopt, false,
         std::nullopt},
        {"impossible date", R"({"name":"Sea","when":"2025-02-30T16:05:09Z"})", "Sea", std::nullopt, false,
         std::nullopt},
        {"offset date", R"({"name":"Sea","when":"2025-03-04T17:05:09+01:00"})", "Sea", std::nullopt, true,
         std::nullopt},
        {"offset past year 9999", R"({"name":"Sea","when":"9999-12-31T23:59:59-01:00"})", "Sea", std::nullopt,
         false, std::nullopt},
        {"no name", R"({"when":"2025-03-04T16:05:09Z"})", "Untitled", std::nullopt, true, std::nullopt},
        {"last of repeated keys", R"({"name":"One","name":"Two"})", "Two", std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recovery::Note note = Recovery::readNote(c.bytes);
        EXPECT_EQ(note.name, c.name);
        EXPECT_EQ(note.path, c.path);
        EXPECT_EQ(note.loss, c.loss);
        EXPECT_EQ(note.when.has_value(), c.dated);
        if (c.dated) {
            EXPECT_EQ(*note.when, recoveryDate(2025, 3, 4, 16, 5, 9));
        }
    }
}

TEST(RecoveryNote, WrittenNotesReadBackAsTheyWere) {
    Recovery::Note whole;
    // Holds a non-ASCII letter, quotes and a newline. Because of that newline, the search for '\n'
    // below also proves that it was escaped and not written raw.
    whole.name = "Sée \"quoted\"\n";
    whole.path = "/home/a/Pictures/sea.psd";
    whole.when = recoveryDate(2025, 3, 4, 16, 5, 9);
    whole.loss = "the second frame";
    whole.run = "0123456789abcdef";
    const std::string text = Recovery::noteText(whole);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "written compactly";
    EXPECT_NE(text.find("\"when\":\"2025-03-04T16:05:09Z\""), std::string::npos) << text;
    Recovery::Note back = Recovery::readNote(text);
    EXPECT_EQ(back.name, whole.name);
    EXPECT_EQ(back.path, whole.path);
    EXPECT_EQ(back.when, whole.when);
    EXPECT_EQ(back.loss, whole.loss);
    EXPECT_EQ(back.run, whole.run);

    // A picture never saved: only the name, the date and the run; no loss without a path.
    Recovery::Note untitled;
    untitled.name = "Untitled-7";
    untitled.when = whole.when;
    // noteText leaves this out because no path is set, matching readNote, which drops a loss whose
    // path is missing or relative.
    untitled.loss = "ignored";
    const std::string small = Recovery::noteText(untitled);
    EXPECT_EQ(small.find("loss"), std::string::npos);
    EXPECT_EQ(small.find("path"), std::string::npos);
}

TEST(RecoveryNote, FreshIdsAreSixteenLowerHexDigits) {
    const std::string a = Recovery::freshId(), b = Recovery::freshId();
    EXPECT_NE(a, b);
    for (const std::string& id : {a, b}) {
        EXPECT_EQ(id.size(), 16u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    }
}

TEST_F(RecoveryFolder, ACopyIsWrittenReplacedAndRemoved) {
    Recovery::Run run(folder);
    EXPECT_TRUE(fs::is_directory(folder)) << "made with its parents";
    const std::string id = Recovery::freshId();
    Recovery::Note note;
    note.name = "Sea";
    note.path = "/p/sea.psd";
    note.when = recoveryDate(2025, 3, 4, 16, 5, 9);
    run.write(id, *recoveryPicture(4, 0xFF112233), note);
    ASSERT_TRUE(fs::is_regular_file(folder / (id + ".vinpic")));
    ASSERT_TRUE(fs::is_regular_file(folder / (id + ".json")));
    auto text = ReleaseFiles::read((folder / (id + ".json")).string(), 1 << 16);
    ASSERT_TRUE(text);
    // The caller's note has no run set, so this id can only have been filled in by write.
    EXPECT_EQ(Recovery::readNote(*text).run, run.id()) << "the note names its run";

    run.write(id, *recoveryPicture(7, 0xFF445566), note);
    EXPECT_EQ(VintorFile::load(run.copyPath(id))->width(), 7) << "the later copy replaces the earlier";

    run.remove(id);
    EXPECT_FALSE(fs::exists(folder / (id + ".vinpic")));
    EXPECT_FALSE(fs::exists(folder / (id + ".json")));
    run.remove(id); // nothing left to remove: no error
}

TEST_F(RecoveryFolder, LeftSkipsTheCopiesOfRunsThatStillHoldTheirLock) {
    // Held by pointer so that each run can be ended at a chosen step: reset gives up its lock
    // while its copies stay in the folder.
    auto first = std::make_unique<Recovery::Run>(folder);
    auto second = std::make_unique<Recovery::Run>(folder);
    Recovery::Note note;
    note.name = "First's";
    note.when = recoveryDate(2025, 3, 5, 9, 4, 0);
    first->write("aaaaaaaaaaaaaaaa", *recoveryPicture(2, 0xFF000000), note);
    note.name = "Second's";
    // Dated a day before the first copy although written after it, so the order checked further
    // down comes from the dates and not from the order of writing.
    note.when = recoveryDate(2025, 3, 4, 9, 4, 0);
    second->write("bbbbbbbbbbbbbbbb", *recoveryPicture(2, 0xFF000000), note);

    EXPECT_TRUE(Recovery::left(folder).empty()) << "both runs live";
    // A run's own copies are left to it to tell apart from those it still holds.
    EXPECT_EQ(names(Recovery::left(folder, second->id())), std::vector<std::string>{"Second's"});
    Recovery::tidy(folder);
    EXPECT_TRUE(fs::exists(folder / ("." + first->id() + ".lock"))) << "a held lock stays";

    first.reset();
    EXPECT_EQ(names(Recovery::left(folder)), std::vector<std::string>{"First's"});
    second.reset();
    // Oldest first.
    std::vector<Recovery::Found> found = Recovery::left(folder);
    EXPECT_EQ(names(found), (std::vector<std::string>{"Second's", "First's"}));
    EXPECT_EQ(found[0].file, folder / "bbbbbbbbbbbbbbbb.vinpic");
    EXPECT_EQ(found[0].note, folder / "bbbbbbbbbbbbbbbb.json");

    // A run that ended without removing its lock file (killed) holds nothing either.
    putFile(folder / "cccccccccccccccc.lock", "");
    // This note has no date, and the expected list shows such a copy sorting ahead of the dated
    // ones.
    putFile(folder / "cccccccccccccccc.json", R"({"name":"Killed","run":"cccccccccccccccc"})");
    fs::copy_file(found[0].file, folder / "cccccccccccccccc.vinpic");
    EXPECT_EQ(names(Recovery::left(folder)), (std::vector<std::string>{"Killed", "Second's", "First's"}));

    // found was filled before the third copy was added, so its first entry is still Second's,
    // although Killed now heads a fresh listing.
    Recovery::discard(found[0]);
    EXPECT_FALSE(fs::exists(found[0].file));
    EXPECT_FALSE(fs::exists(found[0].note));
    EXPECT_EQ(names(Recovery::left(folder)), (std::vector<std::string>{"Killed", "First's"}));
}

// left cleans up as it lists: a note with no picture beside it is deleted, while a picture with no
// note is neither offered nor deleted.
TEST_F(RecoveryFolder, ANoteWithoutCopyGoesACopyWithoutNoteStays) {
    fs::create_directories(folder);
    putFile(folder / "1111111111111111.json", R"({"name":"Orphan note"})");
    putFile(folder / "2222222222222222.vinpic", "no note names me");
    // An unreadable note still counts as its copy's note, so this pair is offered under the
    // fallback name Untitled.
    putFile(folder / "3333333333333333.json", "damaged");
    putFile(folder / "3333333333333333.vinpic", "a copy");

    std::vector<Recovery::Found> found = Recovery::left(folder);
    EXPECT_EQ(names(found), std::vector<std::string>{"Untitled"});
    EXPECT_FALSE(fs::exists(folder / "1111111111111111.json"));
    EXPECT_TRUE(fs::exists(folder / "2222222222222222.vinpic"));

    EXPECT_TRUE(Recovery::left(base / "missing").empty());
}

TEST_F(RecoveryFolder, TidyRemovesOnlyLeftoversNobodyHolds) {
    fs::create_directories(folder);
    putFile(folder / "1111111111111111.vinpic.saving", "half a copy");
    putFile(folder / "2222222222222222.vinpic.saving", "being written");
    putFile(folder / "dead.lock", "");
    putFile(folder / "4444444444444444.vinpic", "a finished copy");
    fs::create_directory(folder / "5555555555555555.vinpic.saving");
    // A read-only descriptor is enough for flock. The lock belongs to this open file description,
    // so a second open of the same file conflicts with it even inside one process, and the test
    // can play the other writer.
    int writer = ::open((folder / "2222222222222222.vinpic.saving").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    Recovery::tidy(folder);
    EXPECT_FALSE(fs::exists(folder / "1111111111111111.vinpic.saving"));
    EXPECT_TRUE(fs::exists(folder / "2222222222222222.vinpic.saving")) << "a write in progress";
    EXPECT_FALSE(fs::exists(folder / "dead.lock"));
    EXPECT_TRUE(fs::exists(folder / "4444444444444444.vinpic"));
    EXPECT_TRUE(fs::is_directory(folder / "5555555555555555.vinpic.saving")) << "never a folder";
    ::close(writer);
}

// write puts the note down before the copy. A failure between the two therefore leaves the new
// note beside the old picture: the name After with a width of 5.
TEST_F(RecoveryFolder, AWriteCutShortNeverHidesTheCopyBefore) {
    Recovery::Note note;
    note.name = "Before";
    const std::string id = "abcdefabcdefabcd";
    {
        Recovery::Run run(folder);
        run.write(id, *recoveryPicture(5, 0xFF000000), note);
        // The next copy cannot be made: its temporary name is taken by a folder.
        fs::create_directory(folder / (id + ".vinpic.saving"));
        note.name = "After";
        EXPECT_ANY_THROW(run.write(id, *recoveryPicture(9, 0xFF000000), note));
    }
    std::vector<Recovery::Found> found = Recovery::left(folder);
    ASSERT_EQ(names(found), std::vector<std::string>{"After"});
    EXPECT_EQ(VintorFile::load(found[0].file)->width(), 5) << "the earlier copy, whole";

    // The first copy of a picture failing leaves a note alone, which goes.
    Recovery::discard(found[0]);
    const std::string other = "0000000000000001";
    {
        Recovery::Run run(folder);
        fs::create_directory(folder / (other + ".vinpic.saving"));
        EXPECT_ANY_THROW(run.write(other, *recoveryPicture(5, 0xFF000000), note));
        // The note is already there when the copy fails. With no picture beside it, the next left
        // deletes it.
        EXPECT_TRUE(fs::exists(run.notePath(other)));
    }
    EXPECT_TRUE(Recovery::left(folder).empty());
    EXPECT_FALSE(fs::exists(folder / (other + ".json")));
}

// 500 layers in 10,000 frames make 5,000,000 looks, which fit; one more layer makes 5,010,000 and
// write throws. Unlike the blocked temporary name in the test above, this failure comes before the
// note is replaced, so both files stay as the earlier write left them.
TEST_F(RecoveryFolder, ACopyAtTheLimitsOpensAndOnePastThemLeavesTheCopyBefore) {
    // 10,000 frames of 500 layers: the most looks an animation keeps.
    auto doc = std::make_shared<Document>(8, 8);
    for (int i = 0; i < 500; ++i) {
        auto layer = std::make_shared<RasterLayer>();
        layer->id = doc->newId();
        doc->layers.push_back(layer);
    }
    doc->animation = std::make_shared<Animation>();
    // assign copies one shared pointer 10,000 times, so every entry refers to a single AnimFrame
    // and the document stays small in memory.
    doc->animation->frames.assign(10'000, AnimFramePtr(std::make_shared<AnimFrame>(0.1)));
    const std::string id = Recovery::freshId();
    Recovery::Note note;
    note.name = "At the limit";
    {
        Recovery::Run run(folder);
        run.write(id, *doc, note);
        const auto copy = VintorFile::load(run.copyPath(id));
        ASSERT_TRUE(copy->animation);
        EXPECT_EQ(copy->animation->frames.size(), 10'000u);
        EXPECT_FALSE(copy->lostOnOpening);

        auto layer = std::make_shared<RasterLayer>();
        layer->id = doc->newId();
        doc->layers.push_back(layer);
        note.name = "Past it";
        EXPECT_THROW(run.write(id, *doc, note), ZipError);
    }
    std::vector<Recovery::Found> found = Recovery::left(folder);
    ASSERT_EQ(names(found), std::vector<std::string>{"At the limit"}) << "the note of the copy there";
    EXPECT_EQ(VintorFile::load(found[0].file)->layers.size(), 500u);
}

TEST(RecoveryNote, TheFolderIsRecoveryInTheProductsDataFolder) {
    const char* data = std::getenv("XDG_DATA_HOME");
    // Fatal, because building a path from a null pointer is undefined.
    ASSERT_NE(data, nullptr) << "the test main points XDG_DATA_HOME at a temporary folder";
    EXPECT_EQ(Recovery::defaultFolder(), fs::path(data) / "Vintorcraft Picture" / "Recovery");
}

TEST(RecoveryWriter, RunsOneJobAtATimeOnALowPriorityThreadOfItsOwn) {
    // The locals the job refers to are declared before the writer, so they are destroyed after it;
    // the writer's destructor waits for the job in hand.
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::thread::id ranOn;
    int policy = -1, nice = 0, arenaWidth = 0;

    Recovery::Writer writer;
    EXPECT_FALSE(writer.busy());
    EXPECT_TRUE(writer.waitFor(std::chrono::milliseconds(0))) << "nothing in hand";
    // The job records facts about its own thread and then blocks until open is set. That keeps the
    // writer busy for as long as the checks below need, without relying on timing.
    ASSERT_TRUE(writer.start([&] {
        ranOn = std::this_thread::get_id();
        policy = ::sched_getscheduler(0);
        // On Linux the nice value belongs to a thread, so the question is put with the thread id
        // and not the process id.
        nice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
        arenaWidth = tbb::this_task_arena::max_concurrency();
        std::unique_lock lock(gate);
        opened.wait(lock, [&] { return open; });
    }));
    EXPECT_TRUE(writer.busy());
    // A second job is refused, not queued, so this lambda must not run later either.
    EXPECT_FALSE(writer.start([] { ADD_FAILURE() << "a second job while one is in hand"; }));
    EXPECT_FALSE(writer.waitFor(std::chrono::milliseconds(0)));
    {
        // With open set under the mutex, the job either sees it before waiting or is already
        // waiting when notified, so the wake-up cannot be lost.
        std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();
    ASSERT_TRUE(writer.waitFor(std::chrono::minutes(5)));
    EXPECT_FALSE(writer.busy());
    EXPECT_NE(ranOn, std::this_thread::get_id());
    // Low priority, but in the normal class: the idle one starves on a busy machine.
    EXPECT_EQ(policy, SCHED_OTHER);
    // Under a caller that is nicer still, the writer keeps the caller's value: no
    // thread may raise its own priority.
    const int callerNice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    // A larger nice value means a lower priority, so max picks the weaker of the two. A caller at
    // 19, the lowest priority there is, gives 19.
    EXPECT_EQ(nice, std::max(callerNice, Recovery::writerNice));
    EXPECT_EQ(arenaWidth, 1) << "packing stays on the writer's thread";

    // A job that throws is dropped and the writer goes on.
    ASSERT_TRUE(writer.start([] { throw std::runtime_error("disk gone"); }));
    ASSERT_TRUE(writer.waitFor(std::chrono::minutes(5)));
    bool ran = false;
    ASSERT_TRUE(writer.start([&] { ran = true; }));
    ASSERT_TRUE(writer.waitFor(std::chrono::minutes(5)));
    EXPECT_TRUE(ran);
}

TEST(RecoveryWriter, EndingLetsTheJobInHandFinish) {
    bool finished = false;
    {
        // The inner scope destroys the writer right after start, perhaps with the job still
        // running, so finished can be relied on afterwards only because the destructor waits.
        Recovery::Writer writer;
        ASSERT_TRUE(writer.start([&] {
            std::this_thread::yield();
            finished = true;
        }));
    }
    EXPECT_TRUE(finished);
}
