// The actions file: where it lies, how it reads and what it does with a file
// it cannot use, every member written and read back; the detail texts, the
// number text, copies of steps and bringing in exported sets.

#include "CommaLocale.hpp"
#include "HeapUse.hpp"
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

// One line per set: its name, + when open or - when folded, and its actions
// the same way, each with its steps' kinds.
std::string actionsOutline(const std::vector<ActionSetPtr>& sets) {
    // Pointers are followed without a null check, so this takes trees from a load or a helper, not
    // trees with holes. A folded set S holding one folded action without steps gives "S-:
    // Action-[]", and a set without actions ends right after its colon.
    std::string out;
    for (const ActionSetPtr& set : sets) {
        out += set->name + (set->open ? "+" : "-") + ":";
        for (const PictureActionPtr& action : set->actions) {
            out += " " + action->name + (action->open ? "+" : "-") + "[";
            for (size_t i = 0; i < action->steps.size(); ++i) out += (i ? "," : "") + action->steps[i]->kind;
            out += "]";
        }
        out += "\n";
    }
    return out;
}

// A text that does not parse is reported but does not end the test, and the caller goes on with a
// default JSON value. A mistake in a test's own literal therefore shows up here, with the text,
// and not as a crash on an empty optional.
JSON parsedJSON(const std::string& text) {
    std::optional<JSON> value = JSON::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JSON());
}

// The defaults make a ticked step whose dialog stays shut. Passing std::nullopt for params means
// the step has none, which is written as null and is not the same as an empty object.
ActionStepPtr madeStep(const std::string& kind, const std::string& title, const std::string& command,
                       std::optional<JSON> params, bool on = true, bool dialog = false) {
    auto step = std::make_shared<ActionStep>();
    step->kind = kind;
    step->title = title;
    step->command = command;
    step->params = std::move(params);
    step->on = on;
    step->dialog = dialog;
    return step;
}

// A tree with a step of every kind, ticks and dialog toggles both ways, and
// names that need escaping.
std::vector<ActionSetPtr> everyKindTree() {
    // Sets, action and steps are built anew on each call. Tests rely on this: they change one tree
    // freely and compare it with a second call's result.
    auto first = std::make_shared<ActionSet>();
    // Quotes, a slash and letters outside ASCII, so the name survives only if writing escapes it
    // and reading undoes that.
    first->name = "Mine \"quoted\" / ünïcode";
    // Folded, while a set read without an Open member is open; the action below is open, while an
    // action read without one is folded. A lost Open member would thus change the tree.
    first->open = false;
    auto action = std::make_shared<PictureAction>();
    action->name = "Everything";
    action->open = true;
    action->steps = {
        madeStep("menu", "Invert", "Image/Adjustments/Invert", std::nullopt),
        madeStep("menu", "Feather", "Select/Modify/Feather", parsedJSON(R"({"numbers":[12]})"), false, true),
        madeStep("filter", "Gaussian Blur", "", parsedJSON(R"({"id":"gaussianBlur","v":[2.5,10]})"), true, true),
        madeStep("adjust", "Levels", "", parsedJSON(R"({"kind":"levels","black":12,"gamma":1.25,"on":true})"), false),
        madeStep("imagesize", "Image Size", "",
                 parsedJSON(R"({"dpi":72,"h":600,"keep":true,"q":"bicubic","w":800})")),
        madeStep("canvassize", "Canvas Size", "", parsedJSON(R"({"ax":0.5,"ay":0.25,"h":75,"w":150,"x":-50,"y":-25})")),
        madeStep("cameraraw", "Camera Raw Filter", "", parsedJSON(R"({"s":{"Contrast":-10,"Exposure":0.5}})")),
        madeStep("someday", "A kind from a later version", "Kept/As/It/Is", parsedJSON(R"({"nested":{"a":[1,"b",null]}})")),
    };
    // The second action is left as constructed, to cover one without steps.
    first->actions = {action, std::make_shared<PictureAction>()};
    auto second = std::make_shared<ActionSet>();
    // An empty name is a real value. It has to come back empty, and not as the default name that a
    // missing Name member gets.
    second->name = "";
    return {first, second};
}

// Each field of two trees, in order.
void expectSameTree(const std::vector<ActionSetPtr>& a, const std::vector<ActionSetPtr>& b) {
    // The size checks are ASSERTs because the loops index both sides by the first one's count. A
    // failing ASSERT leaves this helper only; the calling test carries on after it.
    ASSERT_EQ(a.size(), b.size());
    for (size_t s = 0; s < a.size(); ++s) {
        EXPECT_EQ(a[s]->name, b[s]->name);
        EXPECT_EQ(a[s]->open, b[s]->open);
        ASSERT_EQ(a[s]->actions.size(), b[s]->actions.size());
        for (size_t i = 0; i < a[s]->actions.size(); ++i) {
            const PictureAction& x = *a[s]->actions[i];
            const PictureAction& y = *b[s]->actions[i];
            EXPECT_EQ(x.name, y.name);
            EXPECT_EQ(x.open, y.open);
            ASSERT_EQ(x.steps.size(), y.steps.size());
            for (size_t k = 0; k < x.steps.size(); ++k) {
                const ActionStep& p = *x.steps[k];
                const ActionStep& q = *y.steps[k];
                EXPECT_EQ(p.kind, q.kind);
                EXPECT_EQ(p.title, q.title);
                EXPECT_EQ(p.command, q.command);
                EXPECT_EQ(p.on, q.on) << p.title;
                EXPECT_EQ(p.dialog, q.dialog) << p.title;
                // Both steps must have params or both must lack them. This has to end the helper
                // on failure, since the comparison below dereferences the second optional after
                // testing just the first.
                ASSERT_EQ(bool(p.params), bool(q.params)) << p.title;
                if (p.params) {
                    // Both sides pass through JSON::from, so params built in code and params
                    // parsed from a file are compared in the same form.
                    EXPECT_EQ(JSON::from(*p.params), JSON::from(*q.params)) << p.title;
                }
            }
        }
    }
}

} // namespace

// ActionStore keeps its path, its wait between reads and its unreadable flag in static members.
// This fixture points them at a folder of its own before each test and puts them back afterwards,
// so tests do not touch the user's file or each other's state.
class ActionStoreFile : public ::testing::Test {
protected:
    fs::path folder;
    fs::path file;
    // How often a load has waited to read again in this test.
    int waits = 0;
    // Runs inside the wait, after the count has gone up, so a test can change the file between two
    // reads.
    std::function<void()> onWait;
    // The wait that was installed before the test; TearDown puts it back.
    std::function<void()> savedWait;

    void SetUp() override {
        // Process id and test name together keep test processes running side by side out of each
        // other's folders.
        folder = fs::temp_directory_path() / ("vintor-actions-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left files under the same name.
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "actions.json";
        ActionStore::testPath = file;
        // A load of no file forgets what an earlier test's file left to tell.
        (void)ActionStore::load();
        savedWait = ActionStore::retryWait;
        // Counting in place of waiting keeps the tests quick. It is installed after the load
        // above, so the count starts with the test's own loads.
        ActionStore::retryWait = [this] {
            ++waits;
            if (onWait) onWait();
        };
    }
    void TearDown() override {
        // The replacement holds a pointer to this fixture, so it must be gone before the fixture
        // is destroyed.
        ActionStore::retryWait = savedWait;
        ActionStore::testPath.reset();
        ActionStore::unreadable = false;
        // Cleared here too, since the switch is shared by the whole process and a test that ends
        // early would leave it on for the next.
        SafeFile::fullDiskForTesting = false;
        fs::remove_all(folder);
    }

    // Binary mode keeps the bytes as given, and an existing file is replaced. The folder has to
    // exist already.
    static void put(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that cannot be opened gives the empty text, the same as an empty file; where that
    // difference matters, test for existence as well.
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
};

TEST_F(ActionStoreFile, WithNoFileTheTreeIsOneEmptyOpenSetAndTheFirstSaveMakesTheFolder) {
    // Two folder levels are missing, so the save has to create the whole path and not just the
    // last folder.
    file = folder / "not yet" / "made" / "actions.json";
    ActionStore::testPath = file;
    const std::vector<ActionSetPtr> sets = ActionStore::load();
    EXPECT_EQ(actionsOutline(sets), "My Actions+:\n");
    EXPECT_FALSE(ActionStore::unreadable);
    // A missing file is an ordinary first start and not a failed read, so there is nothing to wait
    // for.
    EXPECT_EQ(waits, 0);

    ActionStore::save(sets);
    ASSERT_TRUE(fs::is_regular_file(file));
    // The save writes through a file with .saving added to the name, which must be gone once the
    // save is done.
    EXPECT_FALSE(fs::exists(fs::path(file.string() + ".saving")));
    EXPECT_EQ(actionsOutline(ActionStore::load()), "My Actions+:\n");
}

TEST_F(ActionStoreFile, MissingAndMistypedMembersTakeTheDefaultsAndNonObjectsAreSkipped) {
    // Read the outlines as the defaults: a set is "Actions" and open, an action is "Action" and
    // folded, a step is "menu". A member of the wrong type counts as missing, so "Open":1 leaves a
    // set open and "Open":"true" leaves an action folded. In the steps
    // [{},3,"x",[],{"Kind":"filter"}] only the two objects count, giving [menu,filter].
    const struct {
        const char* text;
        const char* outline;
    } cases[] = {
        {R"([{"Name":"Mine","Actions":[{"Name":"A","Steps":null},null]},null])", "Mine+: A-[]\n"},
        {R"([{}])", "Actions+:\n"},
        {R"([{"Name":5,"Open":1,"Actions":{}}])", "Actions+:\n"},
        {R"([{"Name":"S","Open":false,"Actions":[{}]}])", "S-: Action-[]\n"},
        {R"([{"Actions":[{"Name":null,"Open":true,"Steps":[{},3,"x",[],{"Kind":"filter"}]}]}])",
         "Actions+: Action+[menu,filter]\n"},
        {R"([{"Actions":[{"Open":"true","Steps":{"Kind":"menu"}}]}])", "Actions+: Action-[]\n"},
        // Members are named exactly; others are passed over.
        {R"([{"name":"lower","NAME":"upper","open":false,"Extra":[1,2]}])", "Actions+:\n"},
        {R"([1,{"Name":"B"},"text",{"Name":"C","Open":false}])", "B+:\nC-:\n"},
    };
    for (const auto& c : cases) {
        // Each case replaces the one before it in the same file.
        put(file, c.text);
        EXPECT_EQ(actionsOutline(ActionStore::load()), c.outline) << c.text;
        EXPECT_FALSE(ActionStore::unreadable) << c.text;
        // Odd members do not make a file damaged. As long as it is a list with a set in it, it is
        // read as far as it goes and no copy is put aside.
        EXPECT_FALSE(fs::exists(folder / "actions.damaged")) << c.text;
    }
}

TEST_F(ActionStoreFile, AnArrayWithoutASetGivesTheDefaultSetAndMakesNoCopy) {
    // A list without any object in it is still a valid actions file. It gives the default set,
    // named "My Actions", where a set that lacks a name would be called "Actions".
    for (const char* text : {"[]", "[null, 1, \"x\", [], true]", " [ ] \n"}) {
        put(file, text);
        EXPECT_EQ(actionsOutline(ActionStore::load()), "My Actions+:\n") << text;
        EXPECT_FALSE(fs::exists(folder / "actions.damaged")) << text;
        EXPECT_FALSE(ActionStore::unreadable) << text;
        // Loading does not write: the default set exists in memory until something saves it.
        EXPECT_EQ(contents(file), text);
    }
}

TEST_F(ActionStoreFile, AFileThatIsNotAnActionsFileIsCopiedAsideInPlaceOfAnOlderCopy) {
    // Text that is no JSON, an empty file, an object and a number in place of the list, a list cut
    // off in the middle, and a second value after the first.
    for (const char* text : {"not JSON at all", "", "{\"Name\":\"Mine\"}", "42", "[{\"Name\":\"cut", "[] []"}) {
        // Put back in every round, so each text has to replace an older copy and not merely find
        // the place free.
        put(folder / "actions.damaged", "an older copy");
        put(file, text);
        EXPECT_EQ(actionsOutline(ActionStore::load()), "My Actions+:\n") << text;
        EXPECT_FALSE(ActionStore::unreadable) << text;
        EXPECT_EQ(contents(folder / "actions.damaged"), text);
        EXPECT_EQ(contents(file), text) << "the file itself stays until the next save";

        auto set = std::make_shared<ActionSet>();
        set->name = "After";
        // A successful copy leaves the store free to save, and the save replaces the damaged text
        // in the actions file.
        ActionStore::save({set});
        const std::optional<std::vector<ActionSetPtr>> back = ActionStore::sets(contents(file));
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(actionsOutline(*back), "After+:\n");
        // The save must leave the copy alone, for by now it is the last place that holds the old
        // text.
        EXPECT_EQ(contents(folder / "actions.damaged"), text);
    }
}

TEST_F(ActionStoreFile, WhenTheCopyCannotBeMadeTheFileCountsAsUnreadableAndIsNeverWrittenOver) {
    // A folder with something in it cannot be removed, nor written as a file.
    fs::create_directories(folder / "actions.damaged" / "inside");
    put(file, "the only copy of something");
    EXPECT_EQ(actionsOutline(ActionStore::load()), "My Actions+:\n");
    // With no copy made, the text exists in the actions file alone. The flag is what makes the
    // save below do nothing.
    EXPECT_TRUE(ActionStore::unreadable);
    EXPECT_TRUE(fs::is_directory(folder / "actions.damaged" / "inside"));

    auto set = std::make_shared<ActionSet>();
    set->name = "Edited";
    // Returns without writing and without leaving a temporary file behind, though the file itself
    // could be written.
    ActionStore::save({set});
    EXPECT_EQ(contents(file), "the only copy of something");
    EXPECT_FALSE(fs::exists(fs::path(file.string() + ".saving")));
}

TEST_F(ActionStoreFile, AFileThatCannotBeReadIsReadThreeTimesThenNeverWritten) {
    // A folder by the file's name exists and cannot be read, whoever runs the test.
    fs::create_directories(file / "kept");
    EXPECT_EQ(actionsOutline(ActionStore::load()), "My Actions+:\n");
    // The load gives up after the third wait; the missing file in the earlier test causes none.
    EXPECT_EQ(waits, 3);
    EXPECT_TRUE(ActionStore::unreadable);
    // What cannot be read cannot be copied either, so the file stays where it is and nothing is
    // put aside.
    EXPECT_FALSE(fs::exists(folder / "actions.damaged"));
    EXPECT_EQ(ActionStore::notice(), "The actions file \u201C" + file.string() +
                                         "\u201D could not be read, so it is left as it is and changes to your actions "
                                         "are not saved until the editor starts again.");

    ActionStore::save(everyKindTree());
    // The folder's content is checked, since replacing the folder by a file would lose it.
    EXPECT_TRUE(fs::is_directory(file / "kept"));
    EXPECT_FALSE(fs::exists(fs::path(file.string() + ".saving")));

    // The next load decides afresh.
    fs::remove_all(file);
    // With nothing at the path the flag is cleared, so a store that was once blocked can save
    // again after a later load.
    ActionStore::load();
    EXPECT_FALSE(ActionStore::unreadable);
}

TEST_F(ActionStoreFile, AReadThatFailsIsTriedAgainAfterTheWait) {
    fs::create_directories(file);
    onWait = [this] {
        // The first wait changes nothing, so the next read fails as well. In the second wait the
        // folder gives way to a real file, and the read after it succeeds, which is why the count
        // stops at 2.
        if (waits != 2) return;
        fs::remove_all(file);
        put(file, R"([{"Name":"Later"}])");
    };
    EXPECT_EQ(actionsOutline(ActionStore::load()), "Later+:\n");
    EXPECT_EQ(waits, 2);
    EXPECT_FALSE(ActionStore::unreadable);
}

TEST_F(ActionStoreFile, AFileLongerThanTheLimitIsKeptAsideAtOnceAndANewOneBegun) {
    std::string text = "[{\"Name\":\"Big\"}]";
    // Blanks after the list are valid JSON, so the text is correct in everything but its length,
    // one byte over the limit.
    text.resize(size_t(ActionStore::maxFileBytes) + 1, ' ');
    put(file, text);
    EXPECT_EQ(actionsOutline(ActionStore::load()), "My Actions+:\n");
    EXPECT_EQ(waits, 0) << "reading it again would not shorten it";
    EXPECT_FALSE(ActionStore::unreadable);
    // The size is compared and not the text, which would fill the output with blanks if it
    // differed.
    EXPECT_EQ(fs::file_size(folder / "actions.damaged"), text.size());
    EXPECT_EQ(ActionStore::notice(), "The actions file was damaged or larger than the editor can save, so your "
                                     "actions start afresh; the old file is kept as \u201C" +
                                         (folder / "actions.damaged").string() + "\u201D.");
    ActionStore::save(everyKindTree());
    expectSameTree(everyKindTree(), ActionStore::load());
    // The notice belongs to the latest load or save; one that succeeds takes it back.
    EXPECT_FALSE(ActionStore::notice()) << "the new file reads";
    // The same text as data to bring in is refused; one byte less reads.
    EXPECT_FALSE(ActionStore::sets(text));
    // Now exactly maxFileBytes long: the limit itself is still allowed.
    text.pop_back();
    ASSERT_TRUE(ActionStore::sets(text));
    EXPECT_EQ(actionsOutline(*ActionStore::sets(text)), "Big+:\n");
}

TEST_F(ActionStoreFile, WhatReadsIsExactlyWhatWritesBack) {
    // Empty steps: a few bytes each here, many more written out in full.
    const auto withSteps = [](int64_t steps) {
        std::string text = "[{\"Actions\":[{\"Steps\":[";
        for (int64_t i = 0; i < steps; ++i) text += i ? ",{}" : "{}";
        return text + "]}]}]";
    };
    const std::string many = withSteps(200'000);
    ASSERT_LT(int64_t(many.size()), ActionStore::maxFileBytes);
    // A text is refused for the size it would have when saved, not just for its own. Otherwise a
    // set could be loaded or brought in and then no save could store it.
    EXPECT_FALSE(ActionStore::sets(many)) << "its written form passes the limit";
    const std::optional<std::vector<ActionSetPtr>> few = ActionStore::sets(withSteps(1000));
    ASSERT_TRUE(few);
    const std::optional<std::string> written = ActionStore::data(*few);
    ASSERT_TRUE(written);
    EXPECT_TRUE(ActionStore::sets(*written));

    // Such a file is kept aside and a new one begun, which later saves write.
    put(file, many);
    EXPECT_EQ(actionsOutline(ActionStore::load()), "My Actions+:\n");
    EXPECT_FALSE(ActionStore::unreadable);
    EXPECT_EQ(contents(folder / "actions.damaged"), many);
    ASSERT_TRUE(ActionStore::notice());
    EXPECT_NE(ActionStore::notice()->find((folder / "actions.damaged").string()), std::string::npos);
    ActionStore::save(*few);
    // A save writes exactly the text that data() gives, byte for byte.
    EXPECT_EQ(contents(file), *written);
}

TEST_F(ActionStoreFile, StepsThatWouldNotFitTheFileAreRefusedForAFewTimesItsSize) {
    // Files of about 3 MB whose written form would pass the limit: a million
    // empty steps (which once took 1.25 GB), and 120,000 spread out with
    // blanks, few enough for the parse, counted and refused before any step
    // is made. The reading runs on this thread alone, and the bound is far
    // above what it takes now.
    const auto withSteps = [](int64_t steps, size_t blanks) {
        std::string text = "[{\"Actions\":[{\"Steps\":[";
        for (int64_t i = 0; i < steps; ++i) (text += i ? ",{}" : "{}").append(blanks, ' ');
        return text + "]}]}]";
    };
    for (const std::string& text : {withSteps(1'000'000, 0), withSteps(120'000, 24)}) {
        SCOPED_TRACE(text.size());
        std::optional<std::vector<ActionSetPtr>> read;
        // Measures how far the heap grows above its level at the start of the call, with the
        // result still held in read.
        const int64_t peak = heapuse::peakGrowthDuring([&] { read = ActionStore::sets(text); });
        EXPECT_FALSE(read);
        // Where the heap cannot be measured the refusal is still checked, and just the bound is
        // passed over.
        if (heapuse::heapIsMeasurable) {
            // About 96 MB for the first text of some 3 MB.
            EXPECT_LT(peak, 32 * int64_t(text.size()));
        }
    }
    // As many of the shortest steps as the file holds still read back.
    auto set = std::make_shared<ActionSet>();
    set->actions.push_back(std::make_shared<PictureAction>());
    // Empty texts, and both flags true, since true is written one character shorter than false.
    const ActionStepPtr shortest = madeStep("", "", "", JSON::object({}), true, true);
    set->actions[0]->steps = {shortest};
    // The size with one step, then the growth caused by a second, which includes the separator
    // between them. Two measurements give the cost per step without this test knowing the layout
    // of the text.
    const int64_t one = int64_t(ActionStore::data({set})->size());
    // The same step object may stand in the list many times; it is written out once for each
    // place.
    set->actions[0]->steps.push_back(shortest);
    const int64_t perStep = int64_t(ActionStore::data({set})->size()) - one;
    // The first step is already part of one, hence the added 1. With made-up sizes: a limit of
    // 1000, one = 200 and perStep = 150 give 800 / 150 = 5, plus 1 is 6 steps, or 950 bytes. A
    // seventh would make 1100.
    set->actions[0]->steps.assign(size_t((ActionStore::maxFileBytes - one) / perStep + 1), shortest);
    const std::optional<std::string> full = ActionStore::data({set});
    ASSERT_TRUE(full);
    // Less than one step's room is left, which shows that the list is really full and the refusal
    // at the end is due to the limit.
    EXPECT_GT(int64_t(full->size()), ActionStore::maxFileBytes - perStep);
    const std::optional<std::vector<ActionSetPtr>> back = ActionStore::sets(*full);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[0]->actions[0]->steps.size(), set->actions[0]->steps.size());
    set->actions[0]->steps.push_back(shortest);
    EXPECT_FALSE(ActionStore::data({set})) << "one more passes the limit";
}

TEST_F(ActionStoreFile, ALinkedFileIsReadAndWrittenThroughItsLink) {
    const fs::path real = folder / "kept elsewhere.json";
    put(real, R"([{"Name":"Linked"}])");
    fs::create_symlink(real, file);
    std::vector<ActionSetPtr> sets = ActionStore::load();
    EXPECT_EQ(actionsOutline(sets), "Linked+:\n");
    // The sets are shared pointers, so this changes the very set that is saved next.
    sets[0]->name = "Changed";
    ActionStore::save(sets);
    // Renaming a new file onto the link's own path would replace the link and leave the old text
    // in the file it points to. The save has to follow the link first.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(actionsOutline(*ActionStore::sets(contents(real))), "Changed+:\n");
}

namespace {

// The file as earlier versions wrote it: the text of the whole tree as one
// JSON value, sets, actions and steps in order, absent ones passed over.
std::string wholeTreeText(const std::vector<ActionSetPtr>& sets) {
    // Builds the expected text on its own from step->json() and the names, so that
    // ActionStore::data is compared with something other than itself.
    JSON::Array setObjects;
    for (const ActionSetPtr& set : sets) {
        // Absent sets, actions and steps leave no trace, not even a null in the list.
        if (!set) continue;
        JSON::Array actionObjects;
        for (const PictureActionPtr& action : set->actions) {
            if (!action) continue;
            JSON::Array stepObjects;
            for (const ActionStepPtr& step : action->steps)
                if (step) stepObjects.push_back(step->json());
            actionObjects.push_back(JSON::object({{"Name", JSON::string(action->name)},
                                                  {"Open", JSON::boolean(action->open)},
                                                  {"Steps", JSON::array(std::move(stepObjects))}}));
        }
        setObjects.push_back(JSON::object({{"Name", JSON::string(set->name)},
                                           {"Open", JSON::boolean(set->open)},
                                           {"Actions", JSON::array(std::move(actionObjects))}}));
    }
    // The closing newline is part of the format, as the comparison is byte for byte.
    return JSON::array(std::move(setObjects)).text() + "\n";
}

} // namespace

TEST_F(ActionStoreFile, TheTextIsTheWholeTreesAsEarlierVersionsWroteIt) {
    std::vector<ActionSetPtr> holes = everyKindTree();
    // Putting a null first moves the other sets up by one, so the full set is now holes[1]. The
    // later lines put a null after its last action and another between its first and second steps.
    holes.insert(holes.begin(), nullptr);
    holes[1]->actions.push_back(nullptr);
    holes[1]->actions[0]->steps.insert(holes[1]->actions[0]->steps.begin() + 1, nullptr);
    // The tree with holes must give the same text as the full one, and a list with just a null the
    // same as an empty list.
    const std::vector<std::vector<ActionSetPtr>> trees = {everyKindTree(), holes, {}, {nullptr}};
    for (const std::vector<ActionSetPtr>& tree : trees) {
        SCOPED_TRACE(tree.size());
        const std::optional<std::string> data = ActionStore::data(tree);
        ASSERT_TRUE(data);
        EXPECT_EQ(*data, wholeTreeText(tree));
    }
}

TEST_F(ActionStoreFile, EveryKindWritesEveryMemberAndReadsBackTheSameTree) {
    const std::vector<ActionSetPtr> tree = everyKindTree();
    const std::optional<std::string> data = ActionStore::data(tree);
    ASSERT_TRUE(data);
    // Two blanks before the brace show that a set is indented one level inside the outer list.
    EXPECT_NE(data->find("\n  {\n"), std::string::npos) << "pretty-printed, one member a line";

    // Parsed as plain JSON and not through ActionStore::sets, so the members are checked as they
    // stand in the text, before any default could fill in a missing one.
    const JSON parsed = parsedJSON(*data);
    ASSERT_EQ(parsed.elements().size(), 2u);
    const JSON* actions = JRead::field(&parsed.elements()[0], "Actions");
    ASSERT_TRUE(JRead::array(actions) && !actions->elements().empty());
    const JSON* stepList = JRead::field(&actions->elements()[0], "Steps");
    ASSERT_TRUE(JRead::array(stepList));
    const JSON& steps = *stepList;
    ASSERT_EQ(steps.elements().size(), 8u);
    for (const JSON& step : steps.elements()) {
        std::vector<std::string> keys;
        for (const JSON::Member& pair : step.pairs()) keys.push_back(pair.first);
        // The names are compared in sorted order. All seven are written for each step, whatever
        // its kind, including the one of an unknown kind.
        EXPECT_EQ(keys, (std::vector<std::string>{"Command", "Dialog", "HasDialog", "Kind", "On", "Params", "Title"}));
        const bool menu = JRead::field(&step, "Kind")->stringValue() == "menu";
        // HasDialog follows from the kind: false for a menu step, true for the other kinds in this
        // tree.
        EXPECT_EQ(JRead::boolean(JRead::field(&step, "HasDialog")), !menu);
    }
    // The first step was made without params, and its member is written as null and not left out.
    EXPECT_TRUE(JRead::field(&steps.elements()[0], "Params")->isNull());

    const std::optional<std::vector<ActionSetPtr>> back = ActionStore::sets(*data);
    ASSERT_TRUE(back);
    expectSameTree(tree, *back);
    // Reading and writing again changes nothing, so saving an unchanged tree does not alter the
    // file.
    EXPECT_EQ(ActionStore::data(*back), data) << "the program's own file reads back to the same text";

    ActionStore::save(tree);
    expectSameTree(tree, ActionStore::load());
}

TEST_F(ActionStoreFile, AStepWithNoMembersIsATickedMenuStepAndWritesAllSeven) {
    // An object without members is enough for a step; each default here is also what a member of
    // the wrong type falls back to.
    const ActionStepPtr step = ActionStep::from(parsedJSON("{}"));
    EXPECT_EQ(step->kind, "menu");
    EXPECT_EQ(step->title, "");
    EXPECT_EQ(step->command, "");
    EXPECT_FALSE(step->params);
    EXPECT_TRUE(step->on);
    EXPECT_FALSE(step->dialog);
    EXPECT_EQ(step->json().pairs().size(), 7u);
    EXPECT_EQ(JSON::from(step->json()), parsedJSON(R"({"Kind":"menu","Title":"","Command":"","Params":null,)"
                                                   R"("On":true,"Dialog":false,"HasDialog":false})"));

    // Command, Params and On have wrong types and fall back to "", none and true. Dialog is a
    // proper Boolean and is kept.
    const ActionStepPtr typed = ActionStep::from(parsedJSON(
        R"({"Kind":"filter","Title":"Blur","Command":7,"Params":[1],"On":0,"Dialog":true,"HasDialog":false})"));
    EXPECT_EQ(typed->kind, "filter");
    EXPECT_EQ(typed->command, "");
    EXPECT_FALSE(typed->params) << "params that are no object are none";
    EXPECT_TRUE(typed->on) << "0 is no Boolean";
    EXPECT_TRUE(typed->dialog);
    const JSON written = typed->json();
    // The text said false, yet true is written: HasDialog is worked out from the kind "filter" and
    // not carried over from what was read.
    EXPECT_EQ(JRead::boolean(JRead::field(&written, "HasDialog")), true);
    EXPECT_TRUE(JRead::field(&written, "Params")->isNull());
}

TEST_F(ActionStoreFile, ATreeThatWouldNotReadBackIsNeitherEncodedNorSaved) {
    // Nothing loads this text, so the store is not marked unreadable. When the saves below leave
    // it alone, it is because the tree could not be encoded.
    put(file, "the old file");
    const auto treeWith = [](JSON params) {
        std::vector<ActionSetPtr> tree = everyKindTree();
        // Step 2 is the Gaussian Blur step; its params are replaced by the ones under test.
        tree[0]->actions[0]->steps[2]->params = std::move(params);
        return tree;
    };
    // Params may nest as deep as the reader takes the file, and no deeper.
    const auto nested = [](int levels) {
        // The innermost value is an object, and each further level wraps it in a list. nested(1)
        // is an object holding an empty object, nested(3) has two lists in between.
        JSON value = JSON::object({});
        for (int i = 1; i < levels; ++i) value = JSON::array({value});
        return JSON::object({{"deep", value}});
    };
    // The list of sets, a set, its actions, an action, its steps, a step and its params are 7
    // levels. With the 505 below "deep" that makes 512, which still reads back; 506 makes 513 and
    // is refused.
    const std::optional<std::string> deepest = ActionStore::data(treeWith(nested(505)));
    ASSERT_TRUE(deepest);
    EXPECT_TRUE(ActionStore::sets(*deepest));
    EXPECT_FALSE(ActionStore::data(treeWith(nested(506))));

    // Nor is a file written that would be too long to read.
    std::vector<ActionSetPtr> tooLong = everyKindTree();
    // The name alone fills the limit, so the quotes and members around it push the text over.
    tooLong[1]->name = std::string(size_t(ActionStore::maxFileBytes), 'n');
    EXPECT_FALSE(ActionStore::data(tooLong));
    ActionStore::save(tooLong);
    EXPECT_EQ(contents(file), "the old file");
    EXPECT_EQ(ActionStore::notice(), "Your actions can no longer be saved: the actions file cannot hold them as they "
                                     "now are. Delete the steps added last to save them again.");
    // 4096 bytes fewer leave room for the rest of the tree, which shows that the length was the
    // one thing wrong with it.
    tooLong[1]->name.resize(tooLong[1]->name.size() - 4096);
    EXPECT_TRUE(ActionStore::data(tooLong));

    // JSON has no way to write these three values, so the whole tree is refused rather than saved
    // with a changed number.
    for (double odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        const std::vector<ActionSetPtr> tree = treeWith(JSON::object({{"v", JSON::array({JSON::real(odd)})}}));
        EXPECT_FALSE(ActionStore::data(tree)) << odd;
        ActionStore::save(tree);
        EXPECT_EQ(contents(file), "the old file");
    }
}

TEST_F(ActionStoreFile, AFailedSaveLeavesTheOldFileWholeAndNoTemporaryFile) {
    put(file, "the old file");
    // Makes the write fail as if the disk were full. It is switched off again before the checks,
    // so the second save below can succeed.
    SafeFile::fullDiskForTesting = true;
    ActionStore::save(everyKindTree());
    SafeFile::fullDiskForTesting = false;
    // The new text goes to the temporary file first, so a failure part of the way leaves the old
    // file untouched.
    EXPECT_EQ(contents(file), "the old file");
    EXPECT_FALSE(fs::exists(fs::path(file.string() + ".saving")));
    EXPECT_EQ(ActionStore::notice(),
              "Your actions could not be saved in \u201C" + file.string() + "\u201D; the file there is as it was.");
    ActionStore::save(everyKindTree());
    EXPECT_FALSE(ActionStore::notice()) << "saved again";
    expectSameTree(everyKindTree(), ActionStore::load());
}

TEST_F(ActionStoreFile, TheFileLiesInTheProductsDataFolderAndSelfCheckModeWritesOnlyItsOwn) {
    const char* before = std::getenv("XDG_DATA_HOME");
    // The text is copied because the pointer from getenv may no longer hold once the variable is
    // set. After this, before serves just to tell whether the variable was set at all.
    const std::string savedHome = before ? before : "";
    // Arguments and environment belong to the whole process and the fixture does not restore them,
    // so this test does so itself at its end.
    const std::vector<std::string> savedArguments = SelfCheck::arguments();
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    // The test path goes before the ordinary one, so it has to be cleared to see where the file
    // lies by default.
    ActionStore::testPath.reset();
    const fs::path ordinary = folder / "data" / "Vintorcraft Picture" / "actions.json";
    EXPECT_EQ(ActionStore::fileURL(), ordinary);

    // A self-check run's data folder is the one it chose as it started, in its report folder.
    SelfCheck::setArguments({"vintorcraft-picture", "--shot"});
    ::setenv("XDG_DATA_HOME", (folder / "run").c_str(), 1);
    ActionStore::save(everyKindTree());
    // The save went to the run's folder; the ordinary data folder was not even created.
    EXPECT_FALSE(fs::exists(folder / "data"));
    EXPECT_TRUE(fs::exists(folder / "run" / "Vintorcraft Picture" / "actions.json"));
    // Nor is a damaged file of the user's copied aside.
    fs::create_directories(ordinary.parent_path());
    put(ordinary, "not JSON");
    // The load reads the file saved under the run folder. Reading the damaged one would have put a
    // copy beside it, which the next check rules out.
    ActionStore::load();
    EXPECT_FALSE(fs::exists(ordinary.parent_path() / "actions.damaged"));
    EXPECT_EQ(contents(ordinary), "not JSON");
    EXPECT_FALSE(ActionStore::unreadable) << "the run's own file was read";

    // A test path also goes before the self-check folder, since the arguments set above are still
    // in force.
    ActionStore::testPath = folder / "checks" / "mine.json";
    EXPECT_EQ(ActionStore::fileURL(), folder / "checks" / "mine.json");
    ActionStore::load();
    EXPECT_FALSE(ActionStore::unreadable);
    ActionStore::save(everyKindTree());
    expectSameTree(everyKindTree(), ActionStore::load());
    put(folder / "checks" / "mine.json", "not JSON either");
    ActionStore::load();
    // The copy takes the file's own name with its extension replaced, so mine.json gives
    // mine.damaged beside it.
    EXPECT_EQ(contents(folder / "checks" / "mine.damaged"), "not JSON either");

    SelfCheck::setArguments(savedArguments);
    // A variable that was not set is removed again; setting it to an empty text would be a
    // different state.
    if (before) ::setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

TEST(ActionStoreData, IsRefusedWhenNotJsonOrNotAList) {
    // The sets column counts objects in the list, so [{},{},7,{}] gives 3. "[1]" reads with 0
    // sets: unlike load, sets() adds no default set and leaves the caller to decide. The last text
    // holds a byte that is not valid UTF-8.
    const struct {
        const char* text;
        bool read;
        size_t sets;
    } cases[] = {
        {"", false, 0},       {"nul", false, 0},    {"{}", false, 0},         {"\"[]\"", false, 0},
        {"3", false, 0},      {"[,]", false, 0},    {"[] x", false, 0},       {"[]", true, 0},
        {"[1]", true, 0},     {"[{}]", true, 1},    {"[{},{},7,{}]", true, 3},
        {"[{\"Name\":\"\xFF\"}]", false, 0},
    };
    for (const auto& c : cases) {
        const std::optional<std::vector<ActionSetPtr>> sets = ActionStore::sets(c.text);
        // Ends the test on a mismatch; the count below is looked at just where there is a result.
        ASSERT_EQ(bool(sets), c.read) << c.text;
        if (sets) {
            EXPECT_EQ(sets->size(), c.sets) << c.text;
        }
    }
    // Properly closed lists, 600 deep. The brackets match, so it is the depth that is refused.
    std::string deep(600, '[');
    deep += std::string(600, ']');
    EXPECT_FALSE(ActionStore::sets(deep));
}

// The operations' details are found through the installed windows' command records.
class ActionStepDetails : public ::testing::Test {
protected:
    void SetUp() override { ActionWindowSide::install(); }
};
using ActionStepText = ActionStepDetails;
using ActionStepDetail = ActionStepDetails;

// Rounding works on the stored double, not on the decimal as typed. 0.995 is stored slightly below
// and gives 0.99, while 12.345 is stored slightly above, so -12.345 gives -12.35. Zeros go only
// after the point, so 100 stays 100, and -0.004 becomes "0" without a sign.
TEST_F(ActionStepText, SayGivesTwoDecimalsAtMostWithoutTrailingZeros) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},     {25, "25"},       {100.1, "100.1"}, {-1.25, "-1.25"},    {0.004, "0"},
        {-0.004, "0"},    {0, "0"},         {-0.0, "0"},      {2.50, "2.5"},       {10, "10"},
        {0.995, "0.99"},  {0.996, "1"},     {-0.005, "-0.01"}, {1e6, "1000000"},   {-12.345, "-12.35"},
        {1234567.891, "1234567.89"},       {100, "100"},     {0.1, "0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(ActionStep::say(c.value), c.text) << c.value;

    // Stays in force until the end of the test. The texts must have a point even where the C
    // library would write a comma.
    testlocale::CommaLocale comma;
    // The table above has been checked by now, so the skip loses just the two locale checks.
    if (!comma.active) GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(ActionStep::say(-1.25), "-1.25");
    EXPECT_EQ(ActionStep::say(100.1), "100.1");
}

TEST_F(ActionStepText, TheDetailOfEachKind) {
    // Reals beyond 4e15 are held at that size, NaN counts as 0 and fractions are cut toward zero,
    // so -150.9 gives -150. An integer is shown digit for digit: 9007199254740993 is 2^53 + 1,
    // which a double could not hold.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Filter values that are not numbers are passed over. Camera Raw settings are left out when 0
    // or not a number, and at most four are shown, so "Blacks" is dropped after "Whites"; NaN is
    // not 0 and is shown as "nan". A menu step shows its command with each slash turned into " >
    // ", even the slash inside "Brightness/Contrast", but shows nothing when it has params.
    const struct {
        const char* kind;
        const char* command;
        std::optional<JSON> params;
        const char* detail;
    } cases[] = {
        {"imagesize", "", parsedJSON(R"({"w":800.7,"h":600})"), "800 × 600 px"},
        {"canvassize", "", parsedJSON(R"({"w":-150.9,"h":75,"x":3})"), "-150 × 75 px"},
        {"imagesize", "", parsedJSON(R"({"w":"800","h":true})"), "0 × 0 px"},
        {"canvassize", "", parsedJSON("{}"), "0 × 0 px"},
        {"imagesize", "", parsedJSON(R"({"w":9007199254740993,"h":1e30})"), "9007199254740993 × 4000000000000000 px"},
        {"imagesize", "", JSON::object({{"w", JSON::real(nan)}, {"h", JSON::real(-inf)}}), "0 × -4000000000000000 px"},
        {"filter", "", parsedJSON(R"({"id":"gaussianBlur","v":[2.5,10,"text",null,-0.004]})"), "2.5, 10, 0"},
        {"filter", "", parsedJSON(R"({"v":5})"), ""},
        {"filter", "", parsedJSON(R"({"v":[]})"), ""},
        {"filter", "", JSON::object({{"v", JSON::array({JSON::real(nan), JSON::integer(3)})}}), "nan, 3"},
        {"cameraraw", "",
         parsedJSON(R"({"s":{"SharpenRadius":3,"SharpenDetail":40,"Exposure":0.5,"Contrast":-10,)"
                    R"("Shadows":5,"Whites":1,"Blacks":2}})"),
         "Exposure 0.5, Contrast -10, Shadows 5, Whites 1"},
        {"cameraraw", "", parsedJSON(R"({"s":{"Temperature":0,"Tint":"5","NoiseColor":25,"Texture":true}})"),
         "NoiseColor 25"},
        {"cameraraw", "", JSON::object({{"s", JSON::object({{"Tint", JSON::real(nan)}, {"Exposure", JSON::real(0)}})}}),
         "Tint nan"},
        {"cameraraw", "", parsedJSON(R"({"s":[1,2]})"), ""},
        {"cameraraw", "", parsedJSON("{}"), ""},
        {"menu", "Image/Image Size", std::nullopt, "Image > Image Size"},
        {"menu", "Image/Adjustments/Brightness/Contrast", std::nullopt, "Image > Adjustments > Brightness > Contrast"},
        {"menu", "Select/Modify/Feather", parsedJSON(R"({"numbers":[12]})"), ""},
        {"menu", "", std::nullopt, ""},
        {"adjust", "", parsedJSON(R"({"kind":"levels","black":12})"), ""},
        {"adjust", "Image/Adjustments/Levels", std::nullopt, ""},
        {"someday", "A/B", std::nullopt, ""},
        {"imagesize", "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        ActionStep step;
        step.kind = c.kind;
        step.command = c.command;
        // A copy of the optional, so std::nullopt leaves the step without params.
        step.params = c.params;
        EXPECT_EQ(ActionSteps::detail(step), c.detail) << c.kind << " " << (c.params ? c.params->text() : c.command);
    }
}

// What the fuzzed reader once checked of every detail, now the descriptions'.
TEST_F(ActionStepDetail, OperationDetailsKeepTheirShapeWhateverTheParams) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Wrong types, numbers far out of range, NaN, more settings than are shown, and settings that
    // are no numbers. Each is tried with each kind, so most meet a kind they were not meant for.
    const std::vector<JSON> odd = {
        parsedJSON("{}"),
        parsedJSON(R"({"w":"a","h":[1],"s":7,"v":{"x":1}})"),
        parsedJSON(R"({"w":1e300,"h":-1e300,"v":[1e300,"x",null,true,-0.0]})"),
        JSON::object({{"w", JSON::real(nan)}, {"h", JSON::real(-nan)}, {"v", JSON::array({JSON::real(nan)})}}),
        parsedJSON(R"({"s":{"Exposure":1,"Contrast":2,"Shadows":3,"Whites":4,"Blacks":5,"Tint":6}})"),
        parsedJSON(R"({"s":{"Exposure":"1","Contrast":[2],"Shadows":{"a":3}}})"),
    };
    // Counts occurrences that do not overlap, as the search goes on after the end of each match.
    const auto count = [](const std::string& text, std::string_view part) {
        size_t found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
        return found;
    };
    for (const JSON& params : odd) {
        for (const char* kind : {"imagesize", "canvassize", "cameraraw", "filter", "adjust"}) {
            ActionStep step;
            step.kind = kind;
            step.params = params;
            const std::string detail = ActionSteps::detail(step);
            const std::string kindName = kind;
            if (kindName == "imagesize" || kindName == "canvassize") {
                // The length is tested first: for a shorter text size() - 3 would wrap around and
                // compare would throw.
                EXPECT_TRUE(detail.size() >= 3 && detail.compare(detail.size() - 3, 3, " px") == 0) << detail;
                EXPECT_EQ(count(detail, " \u00D7 "), 1u) << detail;
            } else if (kindName == "cameraraw") {
                // Three separators at most means four settings at most.
                EXPECT_LE(count(detail, ", "), 3u) << detail;
            } else if (kindName == "adjust") {
                EXPECT_EQ(detail, "") << params.text();
            }
            // A copy shows the same, where the file could hold the params (a NaN it cannot).
            if (!ActionStore::deepCopy(params)) continue;
            // The filter kind has no shape check above, so this comparison is the one that covers
            // it.
            EXPECT_EQ(ActionSteps::detail(*step.clone()), detail) << kind;
        }
    }
}

TEST(ActionStepCopy, ACloneIsANewStepWithItsOwnEqualParams) {
    // Not ticked and with its dialog on, the opposite of both defaults, so a flag that the clone
    // forgot would show.
    const ActionStepPtr step =
        madeStep("filter", "Unsharp Mask", "x", parsedJSON(R"({"v":[50,1.5,0],"id":"unsharpMask"})"), false, true);
    const ActionStepPtr copy = step->clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, step);
    EXPECT_EQ(copy->kind, "filter");
    EXPECT_EQ(copy->title, "Unsharp Mask");
    EXPECT_EQ(copy->command, "x");
    EXPECT_FALSE(copy->on);
    EXPECT_TRUE(copy->dialog);
    ASSERT_TRUE(copy->params);
    EXPECT_EQ(*copy->params, *step->params);
    // Equal values alone would not tell a copy from shared storage, so the addresses of the
    // members are compared.
    EXPECT_NE(&copy->params->pairs(), &step->params->pairs()) << "a copy, not the same storage";

    // Replaces the original's params. The clone made above is not looked at again, so this starts
    // a new case.
    step->params = JSON::object({{"v", JSON::real(std::numeric_limits<double>::quiet_NaN())}});
    EXPECT_FALSE(step->clone()->params) << "params that cannot be encoded copy as none";
    step->params.reset();
    EXPECT_FALSE(step->clone()->params);
}

TEST(ActionStepCopy, DeepCopyGivesAnObjectOrNone) {
    // Step params are an object or none, so a list and a number give none, just as no value does.
    EXPECT_FALSE(ActionStore::deepCopy(std::nullopt));
    EXPECT_FALSE(ActionStore::deepCopy(parsedJSON("[1,2]")));
    EXPECT_FALSE(ActionStore::deepCopy(JSON::integer(3)));
    const JSON unsorted = JSON::object({{"b", JSON::integer(1)}, {"a", JSON::string("two")}});
    const std::optional<JSON> copy = ActionStore::deepCopy(unsorted);
    ASSERT_TRUE(copy);
    // The copy equals JSON::from of the source: "b" before "a" in the source does not matter once
    // both are in that form.
    EXPECT_EQ(*copy, JSON::from(unsorted));
}

// Imports go into the one shared library of the process, so its sets are swapped for a known one
// during each test and put back afterwards.
class ActionsImport : public ActionStoreFile {
protected:
    std::vector<ActionSetPtr> savedSets;
    int changes = 0;
    QMetaObject::Connection counting;

    void SetUp() override {
        // Runs first, so the test path is in place before any import can save through the store.
        ActionStoreFile::SetUp();
        savedSets = ActionLibrary::shared().sets();
        auto mine = std::make_shared<ActionSet>();
        mine->name = "My Actions";
        ActionLibrary::shared().sets() = {mine};
        // Connected after the sets are swapped in, so the count covers the test's own imports. The
        // slot runs directly inside the signal, and the count can be checked as soon as importSets
        // returns.
        counting = QObject::connect(&ActionLibrary::shared(), &ActionLibrary::changed, [this] { ++changes; });
    }
    void TearDown() override {
        // The slot holds a pointer to this fixture, so the connection goes before the library is
        // touched again and before the fixture is destroyed.
        QObject::disconnect(counting);
        ActionLibrary::shared().sets() = savedSets;
        ActionStoreFile::TearDown();
    }
};

TEST_F(ActionsImport, ExportedSetsComeAfterTheOthersAndAreSaved) {
    const std::vector<ActionSetPtr> exported = everyKindTree();
    const std::optional<std::vector<ActionSetPtr>> brought =
        ActionLibrary::shared().importSets(*ActionStore::data(exported));
    ASSERT_TRUE(brought);
    expectSameTree(exported, *brought);
    const std::vector<ActionSetPtr>& sets = ActionLibrary::shared().sets();
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0]->name, "My Actions");
    // The library holds the very sets that were returned, not copies, so a caller can find or
    // select them by pointer.
    EXPECT_EQ(sets[1], (*brought)[0]);
    EXPECT_EQ(sets[2], (*brought)[1]);
    // Two sets came in with one signal.
    EXPECT_EQ(changes, 1);
    // Read back from the file, which shows that the import saved without a separate call.
    EXPECT_EQ(actionsOutline(ActionStore::load()), actionsOutline(sets));

    // The same data again is brought in again: names are not compared.
    ASSERT_TRUE(ActionLibrary::shared().importSets(*ActionStore::data({exported[0]})));
    // The three from before and one more, since just the first exported set is passed this time.
    EXPECT_EQ(ActionLibrary::shared().sets().size(), 4u);
    EXPECT_EQ(ActionLibrary::shared().sets()[3]->name, exported[0]->name);
}

TEST_F(ActionsImport, DataThatIsNotAnActionsFileOrHoldsNoSetIsRefused) {
    // The last two texts are valid lists and ActionStore::sets reads them as having no sets. The
    // import still refuses them, so a success means that at least one set was added.
    for (const char* text : {"not JSON", "{}", "[]", "[1, null]"}) {
        EXPECT_FALSE(ActionLibrary::shared().importSets(text)) << text;
        EXPECT_EQ(actionsOutline(ActionLibrary::shared().sets()), "My Actions+:\n") << text;
    }
    // A refused import leaves no trace: the sets stay as they were, no signal is sent and no file
    // is made.
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(fs::exists(file)) << "nothing saved";
}
