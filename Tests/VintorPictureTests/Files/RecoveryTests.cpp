// Recovery copies on a clock of the test's own: the pacing of the tick, copying
// everything at once, letting go of copies during writes and at quit; then
// the question after a run that ended badly, its answers, and two editors
// sharing one Recovery folder.

#include "AppTestSupport.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckPicture.hpp"
#include "VintorPicture/Shared/Settings/Clocks.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorRelease/ReleaseFiles.hpp"

#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using namespace vintor;
using SharedChecks::CheckPicture;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<Document> whitePicture() {
    auto doc = std::make_shared<Document>(8, 8);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "Paint";
    layer->pixels->fill(RectI{0, 0, 8, 8}, 0xFFFFFFFF);
    doc->layers = {layer};
    doc->active = layer;
    // Starts the history with one state that counts as saved. tick passes over such a picture, so
    // a test has to call paint before it can expect a copy.
    doc->history().reset("New");
    return doc;
}

// One step of painting: the top-left corner in colour.
void paint(Document& doc, uint32_t colour) {
    std::static_pointer_cast<RasterLayer>(doc.active)->pixels->fill(RectI{0, 0, 2, 2}, colour);
    // The commit is what makes the picture modified, and undoing this one step leads back to the
    // saved state.
    doc.history().commit("Paint");
}

// Reads only pixel (0, 0), which lies inside the 2 x 2 square that paint fills, so the value tells
// which paint a saved copy holds.
uint32_t corner(const Document& doc) {
    return (*std::static_pointer_cast<RasterLayer>(doc.layers.back())->pixels->readRect(RectI{0, 0, 1, 1}))(0, 0);
}

Recovery::Date dateOf(int y, unsigned mo, unsigned d, int h, int mi) {
    using namespace std::chrono;
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi};
}

// A Recovery folder of its own, a clock that moves only when told, input
// long past and nothing busy; the hooks the desktop installed come back after.
class RecoveryPacing : public ::testing::Test {
protected:
    using Clock = Recovery::Clock;

    // Recovery keeps its state in globals, so what is replaced here is saved first and put back by
    // TearDown. The new hooks also capture this and must not outlive the fixture.
    void SetUp() override {
        char pattern[] = "/tmp/recovery-pacing-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = pattern;
        folder = base / "Recovery";
        Recovery::useFolder(folder);
        savedNow = clocks().recovery;
        savedBusy = Recovery::desktop().busyTest;
        savedReopen = Recovery::desktop().reopen;
        savedTell = Recovery::desktop().tellNotBroughtBack;
        savedAsk = Recovery::desktop().ask;
        clocks().recovery = [this] { return clock; };
        Recovery::desktop().busyTest = [this] { return busy; };
        Recovery::lastInput = clock - 1h;
        // A list that is set but empty means no picture is considered until add puts one in. With
        // no list at all, Recovery looks at the pictures open in the program, as the last test
        // needs.
        Recovery::only = std::vector<RecoveryDocument*>{};
        // A launch earlier in this program may have started the tick.
        ticking = Recovery::timer && Recovery::timer->isActive();
        // Left running, the timer could tick between the test's own calls and start writes the
        // test does not expect.
        if (ticking) Recovery::timer->stop();
    }
    void TearDown() override {
        // The order matters: a running write still needs the folder and its entry in copies, so it
        // is finished before the pictures are forgotten and the entries cleared.
        EXPECT_TRUE(Recovery::finishWriting(60s));
        for (const auto& picture : pictures) Recovery::forget(picture.get());
        Recovery::copies.clear();
        Recovery::only.reset();
        clocks().recovery = savedNow;
        Recovery::desktop().busyTest = savedBusy;
        Recovery::desktop().reopen = savedReopen;
        Recovery::desktop().tellNotBroughtBack = savedTell;
        Recovery::desktop().ask = savedAsk;
        // Comes before the timer restarts and before the temporary folder is deleted, so that no
        // later tick writes to a folder that is gone.
        Recovery::useFolder(Recovery::defaultFolder());
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        if (ticking) Recovery::timer->start();
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }

    // Pictures are held by unique_ptr so that the returned reference and the raw pointer in only
    // stay valid as the vector grows. The order of the calls is the order in which tick considers
    // the pictures.
    CheckPicture& add(const std::string& name, std::optional<fs::path> url = std::nullopt) {
        pictures.push_back(std::make_unique<CheckPicture>(whitePicture(), name, std::move(url)));
        Recovery::only->push_back(pictures.back().get());
        return *pictures.back();
    }
    // The write in progress ends, its completion run.
    void endWrite(Clock::duration took = 0s) {
        // The clock moves before the completion runs, so the write seems to have lasted this long.
        // The real time spent writing plays no part.
        clock += took;
        ASSERT_TRUE(Recovery::writing);
        ASSERT_TRUE(Recovery::finishWriting(60s));
        ASSERT_FALSE(Recovery::writing);
    }
    // Gives an empty string when the picture has no entry. Take the id before a picture lets go of
    // its copy, since the entry goes too and its file names can no longer be worked out.
    std::string idOf(const RecoveryDocument& p) {
        const auto it = Recovery::copies.find(&p);
        return it == Recovery::copies.end() ? std::string() : it->second->id;
    }
    bool hasFiles(const std::string& id) {
        return !id.empty() && fs::exists(folder / (id + ".vinpic")) && fs::exists(folder / (id + ".json"));
    }
    // Not the opposite of hasFiles: when only one of the two files exists, both functions return
    // false.
    bool noFiles(const std::string& id) {
        return !fs::exists(folder / (id + ".vinpic")) && !fs::exists(folder / (id + ".json"));
    }
    // A missing file is read as empty text, for which readNote gives a note named Untitled, so a
    // lost note shows up as a failed comparison.
    Recovery::Note noteOf(const std::string& id) {
        const auto text = ReleaseFiles::read((folder / (id + ".json")).string(), 1 << 16);
        return Recovery::readNote(text ? *text : std::string());
    }

    // Starts well above zero, so that setting lastInput an hour back still gives a positive time.
    Clock::time_point clock = Clock::time_point{} + 1000h;
    bool busy = false;
    bool ticking = false;
    fs::path base, folder;
    std::vector<std::unique_ptr<CheckPicture>> pictures;
    std::function<Clock::time_point()> savedNow;
    std::function<bool()> savedBusy;
    decltype(Recovery::Desktop::reopen) savedReopen;
    decltype(Recovery::Desktop::tellNotBroughtBack) savedTell;
    decltype(Recovery::Desktop::ask) savedAsk;
};

} // namespace

TEST_F(RecoveryPacing, AChangeIsCopiedAtTheFirstIdleTickThenWaitsTwentySecondsOrThirtyTimesTheWrite) {
    CheckPicture& sea = add("Sea");
    EXPECT_FALSE(Recovery::tick(false)) << "nothing changed";
    EXPECT_TRUE(Recovery::copies.empty()) << "an unchanged picture gets no entry";

    paint(*sea.doc, 0xFF0000FF);
    Recovery::lastInput = clock - 1900ms;
    EXPECT_FALSE(Recovery::tick(false)) << "input within 2 s";
    Recovery::lastInput = clock - 2s;
    ASSERT_TRUE(Recovery::tick(false));
    // Even force is refused while a write is running; its completion has to run before another can
    // begin.
    EXPECT_FALSE(Recovery::tick(true)) << "never two writes at once";
    endWrite();
    const std::string id = idOf(sea);
    ASSERT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    ASSERT_TRUE(hasFiles(id));
    EXPECT_EQ(corner(*VintorFile::load(folder / (id + ".vinpic"))), 0xFF0000FFu) << "the copy holds the change";
    EXPECT_FALSE(Recovery::tick(false)) << "nothing new since the copy";

    // The wait after a copy: max(20 s, 30 x the write's duration), from its end.
    const struct {
        // The seeming length of the write. Thirty times 500 ms is 15 s, below the floor, so the
        // wait stays at 20 s; 1 s gives 30 s and 2 s gives 60 s.
        Clock::duration took;
        Clock::duration wait;
    } cases[] = {{0s, 20s}, {500ms, 20s}, {1s, 30s}, {2s, 60s}};
    for (const auto& c : cases) {
        paint(*sea.doc, 0xFF00FF00);
        clock += 20s;
        ASSERT_TRUE(Recovery::tick(false));
        endWrite(c.took);
        paint(*sea.doc, 0xFFFF0000);
        Recovery::lastInput = clock - 1h;
        // One second short of the wait must be refused and the full wait accepted: for the 2 s
        // write, 59 s and then 60 s after its end. Input was set an hour back, so only the wait
        // can cause the refusal.
        clock += c.wait - 1s;
        EXPECT_FALSE(Recovery::tick(false)) << "write of " << c.took.count();
        EXPECT_FALSE(Recovery::tick(true)) << "force keeps the wait too";
        clock += 1s;
        EXPECT_TRUE(Recovery::tick(false)) << "write of " << c.took.count();
        endWrite();
        clock += 20s;
    }
    EXPECT_EQ(idOf(sea), id) << "one copy per picture, replaced by each write";
}

TEST_F(RecoveryPacing, InputDragsAndSheetsHoldCopiesBackAndForceSkipsOnlyThem) {
    CheckPicture& sea = add("Sea");
    paint(*sea.doc, 0xFF0000FF);
    const struct {
        const char* what;
        Clock::duration sinceInput;
        bool busy;
    } holds[] = {{"the mouse moved a second ago", 1s, false},
                 {"a drag, a tool action, a modal window or a sheet", 1h, true},
                 {"both", 0s, true}};
    for (const auto& h : holds) {
        Recovery::lastInput = clock - h.sinceInput;
        busy = h.busy;
        EXPECT_FALSE(Recovery::tick(false)) << h.what;
        // Input moves along with the clock, so the hold lasts for the whole 30 s; a change does
        // not get written merely because it has waited long.
        for (int second = 0; second < 30; second += 5) {
            clock += 5s;
            Recovery::lastInput = clock - h.sinceInput;
            EXPECT_FALSE(Recovery::tick(false)) << h.what;
        }
    }
    // Both holds of the last row are still on here, with input at this very moment and busy true,
    // and force passes over the two of them.
    EXPECT_TRUE(Recovery::tick(true)) << "force writes all the same";
    endWrite();
    EXPECT_TRUE(hasFiles(idOf(sea)));
}

TEST_F(RecoveryPacing, OneTickWritesOnlyTheFirstChangedPictureInOrder) {
    CheckPicture& first = add("First");
    CheckPicture& second = add("Second");
    paint(*first.doc, 0xFF0000FF);
    paint(*second.doc, 0xFF0000FF);
    ASSERT_TRUE(Recovery::tick(false));
    // inFlight is the entry being written, the same pointer that copies holds, so it tells which
    // picture was chosen without a look at the files.
    EXPECT_EQ(Recovery::inFlight, Recovery::copies.at(&first));
    endWrite();
    EXPECT_TRUE(hasFiles(idOf(first)));
    EXPECT_TRUE(idOf(second).empty() || !hasFiles(idOf(second)));
    // The first picture has nothing new since its copy, so the tick moves on to the second, which
    // was never copied and so has no wait to serve.
    ASSERT_TRUE(Recovery::tick(false));
    endWrite();
    EXPECT_TRUE(hasFiles(idOf(second)));
}

TEST_F(RecoveryPacing, TheNoteSaysNameAndWhenAndPathAndLossOnlyWithAPath) {
    CheckPicture& untitled = add("Untitled-7");
    CheckPicture& own = add("Trip.vcpic", fs::path("/p/Trip.vcpic"));
    CheckPicture& deep = add("Deep.psd", fs::path("/p/Deep.psd"));
    auto source = std::make_shared<PictureSource>();
    source->kind = PictureSource::kindOf("/p/Deep.psd");
    // This makes the original hold more than a plain save would keep, and the note's loss has to
    // mention it.
    source->bits = 16;
    deep.doc->source = source;
    for (CheckPicture* p : {&untitled, &own, &deep}) paint(*p->doc, 0xFF0000FF);
    bool called = false;
    Recovery::copyAll({}, [&] { called = true; });
    ASSERT_TRUE(AppTests::waitUntil([&] { return called; }, 60000));

    const Recovery::Note a = noteOf(idOf(untitled)), b = noteOf(idOf(own)), c = noteOf(idOf(deep));
    EXPECT_EQ(a.name, "Untitled-7");
    EXPECT_TRUE(a.when);
    EXPECT_FALSE(a.path);
    EXPECT_FALSE(a.loss);
    EXPECT_EQ(b.path, "/p/Trip.vcpic");
    EXPECT_FALSE(b.loss) << "nothing is lost saving a native picture";
    EXPECT_EQ(c.path, "/p/Deep.psd");
    ASSERT_TRUE(c.loss);
    EXPECT_NE(c.loss->find("16 bits"), std::string::npos) << *c.loss;
}

TEST_F(RecoveryPacing, CopyAllWritesEachChangedPictureOnceThenCallsBackOnceEvenAfterARunningWrite) {
    CheckPicture& first = add("First");
    CheckPicture& same = add("Same");
    CheckPicture& second = add("Second");
    paint(*first.doc, 0xFF0000FF);
    paint(*second.doc, 0xFF0000FF);
    ASSERT_TRUE(Recovery::tick(false)) << "a write already running";
    // Changes the picture while its copy is being written. The running write holds the earlier
    // state, so copyAll has to write this picture once more.
    paint(*first.doc, 0xFF00FF00);
    Recovery::lastInput = clock; // no idleness, no wait: copyAll takes neither
    int calls = 0;
    Recovery::copyAll({}, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(AppTests::waitUntil([&] { return calls > 0 && !Recovery::writing; }, 60000));
    // Lets waiting events run, so that a wrong second callback would be counted before the check.
    AppTests::settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(corner(*VintorFile::load(folder / (idOf(first) + ".vinpic"))), 0xFF00FF00u)
        << "the change after the running write is copied too";
    EXPECT_TRUE(hasFiles(idOf(second)));
    EXPECT_TRUE(idOf(same).empty()) << "an unchanged picture is not copied";
}

TEST_F(RecoveryPacing, LettingGoRemovesTheFilesDuringItsOwnWriteAnothersWriteAndAtQuit) {
    CheckPicture& a = add("A");
    CheckPicture& b = add("B");
    paint(*a.doc, 0xFF0000FF);
    paint(*b.doc, 0xFF0000FF);
    ASSERT_TRUE(Recovery::tick(false));
    endWrite();
    ASSERT_TRUE(Recovery::tick(false));
    endWrite();
    const std::string idA = idOf(a), idB = idOf(b);
    ASSERT_TRUE(hasFiles(idA) && hasFiles(idB));

    // B lets go while A's copy is written: B's files must not stay behind.
    paint(*a.doc, 0xFF00FF00);
    // A's earlier copy ended at the present time of the test's clock, so its 20 s wait must pass
    // before it can be written again.
    clock += 1min;
    ASSERT_TRUE(Recovery::tick(false));
    // B is not the picture being written, so its files go at once; checking before endWrite proves
    // that the removal did not wait for the other write.
    Recovery::forget(&b);
    EXPECT_TRUE(noFiles(idB)) << "another picture's write holds nothing of B's";
    // A lets go during its own write: its files go once the write ends.
    Recovery::forget(&a);
    endWrite();
    EXPECT_TRUE(noFiles(idA));
    EXPECT_TRUE(Recovery::copies.empty());

    // The same at quit.
    paint(*a.doc, 0xFFFF0000);
    // The clock need not move here: forgetting A dropped its entry and the wait with it, so the
    // picture counts as never copied.
    ASSERT_TRUE(Recovery::tick(false));
    const std::string quitting = idOf(a);
    Recovery::forget(&a);
    // Waits for the write and also carries out the removal put off by forget, so nothing further
    // has to run at quit.
    Recovery::waitForWriting();
    EXPECT_FALSE(Recovery::writing);
    EXPECT_TRUE(noFiles(quitting));
    Recovery::waitForWriting(); // nothing running: returns at once

    // A picture freed during its write, without letting go.
    Recovery::only->clear();
    CheckPicture& c = add("C");
    paint(*c.doc, 0xFF0000FF);
    clock += 1min;
    ASSERT_TRUE(Recovery::tick(false));
    const std::string idC = idOf(c);
    // The pointer leaves the list before the picture is freed, or a later tick would follow it
    // into released memory. The reference returned by add is invalid after the next line.
    Recovery::only->pop_back();
    pictures.pop_back();
    endWrite();
    EXPECT_TRUE(noFiles(idC));
    EXPECT_TRUE(Recovery::copies.empty());
}

TEST_F(RecoveryPacing, BackAtTheSavedStateTheCopyGoesAtTheNextTickEvenDuringInput) {
    CheckPicture& sea = add("Sea");
    paint(*sea.doc, 0xFF0000FF);
    ASSERT_TRUE(Recovery::tick(false));
    endWrite();
    const std::string id = idOf(sea);
    ASSERT_TRUE(hasFiles(id));
    ASSERT_TRUE(sea.doc->history().undo());
    Recovery::lastInput = clock;
    // Returns false because no write starts. The removal needs neither idleness nor a wait: input
    // is set to this moment and the clock has not moved since the copy.
    EXPECT_FALSE(Recovery::tick(false));
    EXPECT_TRUE(noFiles(id));
    EXPECT_TRUE(Recovery::copies.empty());
}

// Bringing back

namespace {

// Copies an ended run left: each written by a run of its own, gone since.
void leaveCopies(const fs::path& folder, const std::vector<std::pair<std::string, std::optional<Recovery::Date>>>& copies,
                 const std::optional<std::string>& path = std::nullopt, const std::optional<std::string>& loss = {}) {
    // This run ends when the function returns and gives up its lock, so the caller can find the
    // copies with left straight away.
    Recovery::Run ended(folder);
    for (const auto& [name, when] : copies) {
        auto doc = whitePicture();
        paint(*doc, 0xFF0000FF);
        Recovery::Note note;
        note.name = name;
        note.when = when;
        note.path = path;
        note.loss = loss;
        ended.write(Recovery::freshId(), *doc, note);
    }
}

// Holds the time zone at UTC while it lives, so that the dates in the question come out as the
// expected words have them on every machine.
class TimeZoneUTC {
public:
    TimeZoneUTC() {
        // Copied into a string, because the memory getenv points to may change or be freed once
        // setenv runs.
        if (const char* tz = std::getenv("TZ")) old = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~TimeZoneUTC() {
        // A variable that was absent before is removed again, so that the system's own zone
        // applies as it did.
        if (old) ::setenv("TZ", old->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old;
};

} // namespace

TEST(RecoveryQuestion, WordsForOneThreeAndTenCopies) {
    const TimeZoneUTC utc;
    // Numbers and minutes rise together from Untitled-7 at 09:04, so the tenth copy is Untitled-16
    // at 09:13. The file fields stay empty, as only the words are tested.
    auto found = [](int n) {
        std::vector<Recovery::Found> out;
        for (int i = 0; i < n; ++i)
            out.push_back({"Untitled-" + std::to_string(i + 7), std::nullopt, dateOf(2025, 3, 5, 9, 4 + i), {}, {}, {}});
        return out;
    };
    const std::string tail = "\n\nThey open with their changes not yet saved, so you can save them where you like.";
    const std::string tailOfOne = "\n\nIt opens with its changes not yet saved, so you can save it where you like.";
    const struct {
        // The counts cover three forms of the question: one copy is named in the title, three are
        // all listed, and of ten the first eight are listed, with 10 - 8 = 2 left for the closing
        // line.
        int n;
        std::string title, text;
    } cases[] = {
        {1, "Vintorcraft Picture did not close properly last time. Bring back \u201cUntitled-7\u201d?",
         "\u2022  Untitled-7  (5 Mar, 09:04)" + tailOfOne},
        {3, "Vintorcraft Picture did not close properly last time. Bring back 3 pictures?",
         "\u2022  Untitled-7  (5 Mar, 09:04)\n\u2022  Untitled-8  (5 Mar, 09:05)\n\u2022  Untitled-9  (5 Mar, 09:06)" +
             tail},
        {10, "Vintorcraft Picture did not close properly last time. Bring back 10 pictures?",
         "\u2022  Untitled-7  (5 Mar, 09:04)\n\u2022  Untitled-8  (5 Mar, 09:05)\n\u2022  Untitled-9  (5 Mar, "
         "09:06)\n\u2022  Untitled-10  (5 Mar, 09:07)\n\u2022  Untitled-11  (5 Mar, 09:08)\n\u2022  Untitled-12  (5 "
         "Mar, 09:09)\n\u2022  Untitled-13  (5 Mar, 09:10)\n\u2022  Untitled-14  (5 Mar, 09:11)\n\u2026 and 2 more" +
             tail},
    };
    for (const auto& c : cases) {
        const auto [title, text] = Recovery::offerWords(found(c.n));
        EXPECT_EQ(title, c.title) << c.n;
        EXPECT_EQ(text, c.text) << c.n;
    }
    std::vector<Recovery::Found> undated = found(1);
    undated[0].when.reset();
    EXPECT_EQ(Recovery::offerWords(undated).second, "\u2022  Untitled-7" + tailOfOne) << "no date, no bracket";
}

TEST_F(RecoveryPacing, TheAnswersLaterDeleteAndBringBack) {
    const TimeZoneUTC utc;
    // Listed newest first, so that Sea coming back before Beach shows the sorting by date.
    leaveCopies(folder, {{"Beach", dateOf(2025, 3, 5, 9, 4)}, {"Sea", dateOf(2025, 3, 4, 8, 0)}});
    const std::string title = "Vintorcraft Picture did not close properly last time. Bring back 2 pictures?";
    std::vector<std::pair<std::string, std::shared_ptr<Document>>> reopened;
    Recovery::desktop().reopen = [&](std::shared_ptr<Document> p, const std::string& name) {
        reopened.push_back({name, p});
    };
    Recovery::desktop().ask = [](const std::string&, const std::string&) -> int64_t {
        ADD_FAILURE() << "a prepared answer is taken without asking";
        return 2;
    };

    UIAnswers::asked.clear();
    // The answers are numbers: 0 brings the copies back, 1 deletes them and 2 leaves them for
    // later.
    UIAnswers::queued = {2};
    Recovery::offer();
    // The title is recorded even when the answer was prepared, so a test can see that the question
    // was put and how it was worded.
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{title});
    EXPECT_TRUE(reopened.empty());
    ASSERT_EQ(Recovery::left().size(), 2u) << "Later keeps every copy for the next start";

    UIAnswers::queued = {0};
    Recovery::offer();
    ASSERT_EQ(reopened.size(), 2u);
    EXPECT_EQ(reopened[0].first, "Sea") << "oldest first";
    EXPECT_EQ(reopened[1].first, "Beach");
    for (const auto& [name, p] : reopened) {
        const History& h = p->history();
        // Recovered is the first and only state, yet it counts as modified, so there is no undo
        // step leading back to a state that looks saved.
        ASSERT_EQ(h.stateList().size(), 1u) << name;
        EXPECT_EQ(h.current()->title, "Recovered");
        EXPECT_TRUE(h.modified()) << "brought back unsaved";
        EXPECT_EQ(p->name, name);
        EXPECT_EQ(corner(*p), 0xFF0000FFu);
    }
    // is_empty counts hidden names as well, so the ended run's lock file has to be gone along with
    // the copies.
    EXPECT_TRUE(fs::is_empty(folder)) << "copies and notes removed";

    leaveCopies(folder, {{"Gone", std::nullopt}});
    Recovery::offer(1);
    EXPECT_TRUE(fs::is_empty(folder));
    reopened.clear();
    Recovery::offer(0);
    EXPECT_TRUE(reopened.empty()) << "no copies, no question";
}

TEST_F(RecoveryPacing, ACopyThatCannotBeReadIsSetAsideAndNamedNeverDeleted) {
    leaveCopies(folder, {{"Good", dateOf(2025, 3, 4, 8, 0)}, {"Broken", dateOf(2025, 3, 5, 8, 0)}});
    const std::vector<Recovery::Found> found = Recovery::left();
    ASSERT_EQ(found.size(), 2u);
    // Damages only the picture and leaves its note whole, so the copy is still offered, the
    // failure comes on loading, and the message can use the name.
    ASSERT_TRUE(ReleaseFiles::writeAtomically(found[1].file.string(), "not a picture"));
    std::vector<std::string> reopened, told;
    Recovery::desktop().reopen = [&](std::shared_ptr<Document>, const std::string& name) { reopened.push_back(name); };
    Recovery::desktop().tellNotBroughtBack = [&](const std::string& message, const std::string& informative) {
        told.push_back(message + " | " + informative);
    };
    Recovery::offer(0);
    EXPECT_EQ(reopened, std::vector<std::string>{"Good"});
    ASSERT_EQ(told.size(), 1u);
    // This folder lies inside the Recovery folder, but left does not offer what is in it, so a
    // broken copy is not asked about at every start.
    const fs::path aside = folder / Recovery::notBroughtBackFolder;
    // rfind with a start of 0 can match only at the beginning, so this checks a prefix; the reason
    // that follows the colon is left open.
    EXPECT_EQ(told[0].rfind("\u201cBroken\u201d could not be brought back: ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find(aside.string()), std::string::npos) << "the alert names where it is kept: " << told[0];
    EXPECT_TRUE(fs::exists(aside / found[1].file.filename())) << "kept, not deleted";
    EXPECT_TRUE(fs::exists(aside / found[1].note.filename()));
    EXPECT_TRUE(Recovery::left().empty()) << "not offered again";
}

TEST_F(RecoveryPacing, ALayeredFileComesBackAsItsOwnWithItsLossAFlatOneWithout) {
    // The extension decides whether a picture keeps its file, and case does not matter, as .PSB
    // and .VINPIC show. A .jpg cannot hold layers, so that picture comes back without a file.
    const struct {
        const char* path;
        std::optional<std::string> loss;
        bool keepsFile;
    } cases[] = {{"/p/Deep.psd", std::string("the original has 16 bits a colour"), true},
                 {"/p/Big.PSB", std::nullopt, true},
                 {"/p/Trip.vcpic", std::nullopt, true},
                 {"/p/Old.VINPIC", std::nullopt, true},
                 {"/p/Holiday.jpg", std::string("the original has 16 bits a colour"), false}};
    for (const auto& c : cases) {
        leaveCopies(folder, {{"Picture", std::nullopt}}, std::string(c.path), c.loss);
        const std::vector<Recovery::Found> found = Recovery::left();
        ASSERT_EQ(found.size(), 1u);
        const std::shared_ptr<Document> p = Recovery::load(found[0]);
        // Removed within the round, or left would find two copies in the next one.
        Recovery::discard(found[0]);
        EXPECT_EQ(p->fileURL.has_value(), c.keepsFile) << c.path;
        if (!c.keepsFile) continue;
        EXPECT_EQ(*p->fileURL, fs::path(c.path));
        const std::optional<std::string> loss = p->source ? p->source->loss() : std::nullopt;
        EXPECT_EQ(loss, c.loss) << c.path;
        if (c.loss) {
            // The loss has travelled from the note to the document's source, where wouldLose finds
            // it, so the warning outlives the editor that wrote the copy.
            EXPECT_EQ(PictureSaving::wouldLose(*p, p->fileURL), c.loss) << "still warns before a plain save";
        }
    }
}

TEST_F(RecoveryPacing, TwoEditorsOnOneFolderNeverTouchEachOthersLiveCopies) {
    // The other editor, still running, with a copy of its own.
    Recovery::Run other(folder);
    auto doc = whitePicture();
    paint(*doc, 0xFF0000FF);
    Recovery::Note note;
    note.name = "Theirs";
    other.write("0123456789abcdef", *doc, note);
    // This editor's own live copy, and one an ended run left.
    CheckPicture& mine = add("Mine");
    paint(*mine.doc, 0xFF0000FF);
    ASSERT_TRUE(Recovery::tick(false));
    endWrite();
    // Copies of three runs now share the folder: the other editor's, this program's own and an
    // ended one. Only the last may be deleted or brought back.
    leaveCopies(folder, {{"Ended", std::nullopt}});

    std::vector<std::string> reopened;
    Recovery::desktop().reopen = [&](std::shared_ptr<Document>, const std::string& name) { reopened.push_back(name); };
    Recovery::tidy(folder);
    Recovery::offer(1);
    EXPECT_TRUE(reopened.empty());
    EXPECT_TRUE(fs::exists(other.copyPath("0123456789abcdef"))) << "Delete leaves the other editor's copy";
    EXPECT_TRUE(fs::exists(folder / ("." + other.id() + ".lock")));
    EXPECT_TRUE(hasFiles(idOf(mine))) << "and this editor's own";

    leaveCopies(folder, {{"Ended again", std::nullopt}});
    Recovery::offer(0);
    EXPECT_EQ(reopened, std::vector<std::string>{"Ended again"});
    EXPECT_TRUE(fs::exists(other.copyPath("0123456789abcdef"))) << "Bring Back leaves it too";
    EXPECT_TRUE(fs::exists(other.notePath("0123456789abcdef")));
    EXPECT_TRUE(hasFiles(idOf(mine)));
}

TEST_F(RecoveryPacing, AnOpenPictureLetsGoOfItsCopyWhenSavedRevertedOrClosed) {
    // The pictures below are opened in windows and not made by add, so with the list gone Recovery
    // has to find them among the open pictures.
    Recovery::only.reset();
    enum class Way { save, revert, close };
    for (const Way way : {Way::save, Way::revert, Way::close}) {
        SCOPED_TRACE(int(way));
        PictureDocument* d = AppTests::openInWindow(std::make_unique<PictureDocument>(whitePicture()));
        const fs::path file = base / "Picture.vcpic";
        // Saved once before the change, so the picture has a file to revert to and the note has a
        // path to name.
        d->writeSafely(file, VintorFile::fileType(), SaveOperation::save);
        d->fileURL = file;
        AppTests::settle();
        paint(*d->doc, 0xFF0000FF);
        clock += 1min;
        ASSERT_TRUE(Recovery::tick(false));
        endWrite();
        const std::string id = idOf(*d);
        ASSERT_TRUE(hasFiles(id));
        EXPECT_EQ(noteOf(id).path, file.string()) << "an open picture's note names its file";
        switch (way) {
        case Way::save:
            d->writeSafely(file, VintorFile::fileType(), SaveOperation::save);
            break;
        case Way::revert:
            d->revertToSaved();
            break;
        case Way::close:
            d->updateChangeCount(false);
            d->close();
            break;
        }
        AppTests::settle();
        EXPECT_TRUE(noFiles(id));
        EXPECT_TRUE(Recovery::copies.empty());
        // Closes what save and revert leave open, so that the next round's tick has no other
        // picture to choose.
        AppTests::closeAllPictures();
    }
}
