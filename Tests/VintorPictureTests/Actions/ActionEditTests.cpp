// The editing side of the actions tree: the panel's rows, the chosen row and
// the action it selects, folding, renaming, new sets and actions with their
// proposed names, duplicating, moving steps and deleting with its questions.

#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"

#include "ActionTrees.hpp"
#include "PlayedSteps.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::ActionTrees;

namespace {

// A window model that keeps what the editing side tells or asks it.
class RecordingHost : public PictureWindowModel {
public:
    explicit RecordingHost(std::shared_ptr<Document>& picture) : PictureWindowModel(picture) {}
    struct Question {
        std::string message, informative, okTitle;
    };
    // The text and its good flag, where false marks a refusal, as in the pair for "Choose an
    // action to play."
    std::vector<std::pair<std::string, bool>> toasts;
    std::vector<Question> questions;
    int64_t panelsShown = 0;

    void toast(const std::string& message, bool good) override { toasts.emplace_back(message, good); }
    void showActionsPanel() override { ++panelsShown; }
    // Notes the question first and then hands it to the base class, so the answer still comes from
    // the ordinary path that the tests steer through UIAnswers::queued.
    bool confirm(const std::string& question, const std::string& informative, const std::string& okTitle) override {
        questions.push_back({question, informative, okTitle});
        return PictureWindowModel::confirm(question, informative, okTitle);
    }
};

// A step's place in its action; -1 when it holds no such step.
int64_t indexIn(const PictureActionPtr& action, const ActionStep& step) {
    // Steps are matched by address, not by title, so two steps both called "Invert" stay apart. A
    // step held twice in one action gives its first place.
    for (size_t i = 0; i < action->steps.size(); ++i)
        if (action->steps[i].get() == &step) return int64_t(i);
    return -1;
}

// The library, the recorder, the queued answers and the store's path are shared by the whole
// process, so SetUp and TearDown both put them back. A test that leaves a choice or a recording
// behind would otherwise change the next one.
class ActionEdit : public ::testing::Test {
protected:
    void SetUp() override {
        // The steps' details come through the installed windows' command records.
        ActionWindowSide::install();
        // Set before the tests touch the tree, so that a save lands in this fixture's temporary
        // folder.
        ActionStore::testPath = std::filesystem::path(folder.path().toStdString()) / "actions.json";
        // sets() hands out a reference, so assigning to it replaces the tree without a save or a
        // changed signal. The tests build their trees this way and posts stays at 0 until the
        // operation under test runs.
        center().sets() = {};
        recorder().recordingInto = nullptr;
        center().choose(std::monostate{});
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        picture = std::make_shared<Document>(16, 16);
        host = std::make_unique<RecordingHost>(picture);
        // Connected last, so nothing emitted by the resets above is counted. With listener as the
        // context object, the connection ends when the fixture is destroyed and the lambda cannot
        // outlive posts for long use.
        QObject::connect(&center(), &ActionLibrary::changed, &listener, [this] { ++posts; });
    }
    void TearDown() override {
        recorder().recordingInto = nullptr;
        center().choose(std::monostate{});
        center().sets() = {set("My Actions", {})};
        UIAnswers::queued.clear();
        // Let go last, after the tree and the choice are reset, so the path still points into the
        // temporary folder while they change.
        ActionStore::testPath.reset();
    }

    static ActionLibrary& center() { return ActionLibrary::shared(); }
    static ActionRecorder& recorder() { return ActionRecorder::shared(); }
    // Whether the tree was saved since the last asking; the file is taken away.
    bool saved() {
        // Looks before it removes: the removal makes the next call answer for later saves alone. A
        // test that also wants the contents must therefore call onFile() before saved().
        const bool there = std::filesystem::exists(*ActionStore::testPath);
        std::filesystem::remove(*ActionStore::testPath);
        return there;
    }
    // What the actions file holds now.
    std::vector<ActionSetPtr> onFile() {
        std::ifstream in(*ActionStore::testPath, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Text the store cannot read becomes an empty list, so callers should assert the size
        // before they index into it.
        return ActionStore::sets(text).value_or(std::vector<ActionSetPtr>{});
    }
    std::vector<std::string> names(const ActionSetPtr& s) {
        std::vector<std::string> out;
        for (const PictureActionPtr& a : s->actions) out.push_back(a->name);
        return out;
    }

    QTemporaryDir folder;
    QObject listener;
    int64_t posts = 0;
    std::shared_ptr<Document> picture;
    // Declared after picture, so it is destroyed before the picture it was built from.
    std::unique_ptr<RecordingHost> host;
};

// The rows run depth first: one for the set, one for its action and three for the steps make five.
// Names, marks and menus are checked against the objects themselves, so a row that held a copy
// would fail.
TEST_F(ActionEdit, AnOpenSetWithAnOpenActionOfThreeStepsGivesFiveRows) {
    const ActionStepPtr invert = step("Invert"), blur = step("Gaussian Blur", "filter"), size = step("Image Size");
    blur->dialog = true;
    size->on = false;
    const PictureActionPtr resize = action("Resize", {invert, blur, size});
    const ActionSetPtr mine = set("Mine", {resize});
    center().sets() = {mine};

    const std::vector<ActionRow> rows = center().panelRows();
    ASSERT_EQ(rows.size(), 5u);
    // What one row should hold. The optionals tell "does not apply" from "off": a step has no open
    // state, and a set or an action has no on or dialog mark.
    struct Expected {
        int64_t indent;
        // The object the row stands for. The action field is the one it belongs to, which for a
        // set's row is null and for an action's row is the action itself.
        ActionItem item;
        PictureActionPtr action;
        int64_t index;
        std::optional<bool> open;
        std::string text;
        std::optional<bool> on, dialog;
        size_t menuSize;
    };
    // Image Size is switched off and so reads false, not absent. The dialog mark is the other way
    // about: it is set on the blur row and absent, not false, on the two other steps.
    const Expected expected[] = {
        {0, mine, nullptr, 0, true, "Mine", std::nullopt, std::nullopt, 2},
        {1, resize, resize, 0, true, "Resize", std::nullopt, std::nullopt, 5},
        {2, invert, resize, 0, std::nullopt, "Invert", true, std::nullopt, 4},
        {2, blur, resize, 1, std::nullopt, "Gaussian Blur", true, true, 4},
        {2, size, resize, 2, std::nullopt, "Image Size", false, std::nullopt, 4},
    };
    // The size was asserted to be five above, which keeps the index inside the table of five.
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        const Expected& e = expected[r];
        EXPECT_EQ(rows[r].indent, e.indent);
        EXPECT_TRUE(rows[r].item == e.item) << "the row holds the very object";
        EXPECT_EQ(rows[r].set, mine);
        EXPECT_EQ(rows[r].action, e.action);
        EXPECT_EQ(rows[r].index, e.index);
        EXPECT_EQ(rows[r].open, e.open);
        EXPECT_EQ(rows[r].text, e.text);
        EXPECT_EQ(rows[r].on, e.on);
        EXPECT_EQ(rows[r].dialog, e.dialog);
        EXPECT_EQ(rows[r].menu.size(), e.menuSize);
    }
    EXPECT_EQ(rows[0].detail, "");
    EXPECT_EQ(rows[1].detail, "3 steps");
    EXPECT_EQ(rows[2].detail, ActionSteps::detail(*invert)) << "a step row's detail is the step's own";
    // The loop compared menu lengths alone; here the titles and their order are fixed for one row
    // of each kind.
    EXPECT_EQ(rows[0].menuTitles(), (std::vector<std::string>{"Rename\u2026", "Delete"}));
    EXPECT_EQ(rows[1].menuTitles(), (std::vector<std::string>{"Play", "Record more", "Rename\u2026", "Duplicate", "Delete"}));
    EXPECT_EQ(rows[2].menuTitles(), (std::vector<std::string>{"Play this step", "Move Up", "Move Down", "Delete"}));
}

// Mine, its three actions and Closed give five rows. Opening Two adds its two steps and gives
// seven, while Hidden stays out of sight because its set is folded.
TEST_F(ActionEdit, StepCountsFoldingAndTheRecordingMark) {
    // The last argument of the helper is the open state. None is open but has no steps, so it
    // still gives a single row.
    const PictureActionPtr none = action("None", {}), one = action("One", {step("Invert")}, false),
                           two = action("Two", {step("Invert"), step("Flip")}, false);
    const ActionSetPtr mine = set("Mine", {none, one, two});
    const ActionSetPtr closed = set("Closed", {action("Hidden", {step("Invert")})}, false);
    center().sets() = {mine, closed};

    std::vector<ActionRow> rows = center().panelRows();
    ASSERT_EQ(rows.size(), 5u) << "closed actions show only their own rows; a closed set hides all under it";
    EXPECT_EQ(rows[1].detail, "0 steps");
    EXPECT_EQ(rows[2].detail, "1 step");
    EXPECT_EQ(rows[3].detail, "2 steps");
    EXPECT_EQ(rows[4].text, "Closed");

    center().toggleOpen(two);
    EXPECT_EQ(posts, 1);
    rows = center().panelRows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[4].text, "Invert");
    EXPECT_EQ(rows[5].text, "Flip");
    // Two more toggles bring posts to 3, the figure the check on the step below relies on to show
    // that toggling a step posts nothing.
    center().toggleOpen(two);
    center().toggleOpen(two);
    EXPECT_EQ(center().panelRows().size(), 7u) << "closing and opening again gives the same rows";

    center().toggleOpen(two->steps[0]);
    EXPECT_EQ(posts, 3) << "a step does not fold";
    center().toggleOpen(closed);
    EXPECT_TRUE(closed->open);

    // Set directly, without starting a recording. The mark is worked out when the rows are built,
    // so they have to be fetched again to show it.
    recorder().recordingInto = one;
    rows = center().panelRows();
    EXPECT_EQ(rows[2].text, "One  \u25CF recording");
    EXPECT_EQ(rows[3].text, "Two") << "only the action recorded into, by identity";
    // Never put in the tree: it shares its name with One but is another object, so a comparison by
    // name would wrongly mark One's row.
    auto twin = action("One", {});
    recorder().recordingInto = twin;
    EXPECT_EQ(center().panelRows()[2].text, "One") << "a namesake is not the action recorded into";
}

// The note depends on actions, not on sets: two empty sets still show it, and one action without
// steps is enough to hide it.
TEST_F(ActionEdit, TheEmptyNoteShowsWhileNoSetHoldsAnAction) {
    center().sets() = {};
    EXPECT_TRUE(center().showsEmptyNote());
    center().sets() = {set("A", {}), set("B", {})};
    EXPECT_TRUE(center().showsEmptyNote());
    center().sets().back()->actions.push_back(action("X", {}));
    EXPECT_FALSE(center().showsEmptyNote());
}

// Two lookups are compared: selectedAction() reads the current choice, while setOf() works on the
// object it is given. A step leads up to its action and on to its set.
TEST_F(ActionEdit, TheSelectedActionAndTheSetOfAnObject) {
    const ActionStepPtr shared = step("Invert"), lone = step("Lone");
    // The same step object sits in two actions of two sets, so the lookup has to settle on one of
    // them.
    const PictureActionPtr first = action("First", {shared}), second = action("Second", {step("Flip"), shared});
    const ActionSetPtr a = set("A", {first}), b = set("B", {second});
    center().sets() = {a, b};
    const ActionStepPtr flip = second->steps[0];
    const PictureActionPtr stray = action("Stray", {});

    struct Case {
        const char* what;
        ActionItem chosen;
        PictureActionPtr selected;
        ActionSetPtr setOf;
    };
    // The shared step resolves to First in A, the first match in tree order. The stray action is
    // its own answer for selectedAction() although setOf() finds no set for it.
    const Case cases[] = {
        {"nothing", std::monostate{}, nullptr, nullptr},
        {"a set", b, nullptr, b},
        {"an action", second, second, b},
        {"a step", flip, second, b},
        {"a step in two actions", shared, first, a},
        {"a step of no action", lone, nullptr, nullptr},
        {"an action of no set: still the one chosen", stray, stray, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        center().choose(k.chosen);
        EXPECT_EQ(center().selectedAction(), k.selected);
        EXPECT_EQ(center().setOf(k.chosen), k.setOf);
    }
}

// The test holds the sole lasting reference to the step, and the temporary made for the comparison
// ends with its statement. After reset() the step is therefore destroyed, unless the choice itself
// kept it alive, which is what this rules out.
TEST_F(ActionEdit, ChosenIsWeakAndReadsAsNothingOnceTheObjectHasGone) {
    auto gone = step("Gone");
    center().choose(gone);
    EXPECT_TRUE(center().chosen() == ActionItem(gone));
    gone.reset();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(center().chosen()));
}

TEST_F(ActionEdit, PlayingTheChosenRowStopsRecordingAndStartsAtTheChosenStep) {
    const PictureActionPtr resize = action("Resize", {step("A"), step("B"), step("C")});
    const ActionSetPtr mine = set("Mine", {resize});
    center().sets() = {mine};
    std::vector<std::pair<PictureActionPtr, int64_t>> played;
    std::vector<PictureWindowModel*> on;
    // Stands in for the real playing of steps on this host while it is in scope. Each play is
    // expected to reach the callback once before playChosen() returns, so the index noted is the
    // step that playing started from.
    const PlayedSteps sent(host.get(), [&](const ActionStep& s, PictureWindowModel& h) {
        played.emplace_back(resize, indexIn(resize, s));
        on.push_back(&h);
    });

    // from is the index playing should begin at: 0 for the action itself, 2 for its third step.
    struct Case {
        const char* what;
        ActionItem chosen;
        int64_t from;
    };
    const Case cases[] = {{"the action", resize, 0}, {"its third step", resize->steps[2], 2},
                          {"its first step", resize->steps[0], 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        played.clear();
        // Set anew for each case, because the call under test clears it.
        recorder().recordingInto = resize;
        center().choose(k.chosen);
        center().playChosen(host.get());
        EXPECT_EQ(recorder().recordingInto, nullptr) << "recording stops first";
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].first, resize);
        EXPECT_EQ(played[0].second, k.from);
        EXPECT_EQ(on.back(), host.get());
    }
    EXPECT_TRUE(host->toasts.empty());

    // A set gives no single action to play, so the request is turned down with a toast and no step
    // is sent.
    played.clear();
    center().choose(mine);
    center().playChosen(host.get());
    EXPECT_TRUE(played.empty());
    ASSERT_EQ(host->toasts.size(), 1u);
    EXPECT_EQ(host->toasts[0], std::make_pair(std::string("Choose an action to play."), false));
    center().playChosen(nullptr);
    EXPECT_TRUE(played.empty()) << "without a window nothing is said or played";
}

// Each command acts on the object held by the row it is given, and a command that does not suit
// the row must leave tree, recorder and choice of name as they were.
TEST_F(ActionEdit, RowCommandsDoWhatTheirTitlesSayAndNothingOnRowsTheyDoNotFit) {
    const PictureActionPtr resize = action("Resize", {step("A"), step("B"), step("C")});
    const ActionSetPtr mine = set("Mine", {resize});
    center().sets() = {mine};
    std::vector<ActionStepPtr> playedOne;
    std::vector<int64_t> playedFrom;
    // Whether a step alone is played, or an action from a step.
    bool playingOne = false;
    // The callback sees a step in both cases and cannot tell a lone step from the start of an
    // action, so the test raises playingOne around the one call that plays a step alone.
    const PlayedSteps sent(host.get(), [&](const ActionStep& s, PictureWindowModel&) {
        const int64_t at = indexIn(resize, s);
        if (!playingOne) playedFrom.push_back(at);
        else if (at >= 0) playedOne.push_back(resize->steps[size_t(at)]);
    });
    // Builds the rows afresh on each call, because a row carries its step's index and a move makes
    // earlier rows out of date. ADD_FAILURE does not stop the test, so an empty row is returned
    // when nothing matches.
    auto rowOf = [&](const ActionItem& item) {
        for (const ActionRow& row : center().panelRows())
            if (row.item == item) return row;
        ADD_FAILURE() << "no row";
        return ActionRow();
    };

    const ActionStepPtr b = resize->steps[1];
    playingOne = true;
    // Running a command from a row also chooses that row's object, as the check on chosen() below
    // shows.
    center().run(RowChoice::playStep, rowOf(b), host.get());
    playingOne = false;
    ASSERT_EQ(playedOne.size(), 1u);
    EXPECT_EQ(playedOne[0], b);
    EXPECT_TRUE(center().chosen() == ActionItem(b));

    center().run(RowChoice::play, rowOf(resize), host.get());
    EXPECT_EQ(playedFrom, std::vector<int64_t>{0});
    EXPECT_TRUE(center().chosen() == ActionItem(resize));

    // From ABC, moving B down gives ACB, up gives ABC, and up again gives BAC. That is three real
    // moves and so three posts.
    const int64_t before = posts;
    center().run(RowChoice::moveDown, rowOf(b), host.get());
    EXPECT_EQ(resize->steps[2], b);
    center().run(RowChoice::moveUp, rowOf(b), host.get());
    center().run(RowChoice::moveUp, rowOf(b), host.get());
    EXPECT_EQ(resize->steps[0], b);
    EXPECT_EQ(posts, before + 3);

    // Rows the commands do not fit, Rename (the panel asks for it) and an id that is no choice.
    center().run(RowChoice::recordMore, rowOf(b), host.get());
    EXPECT_EQ(recorder().recordingInto, nullptr);
    center().run(RowChoice::moveUp, rowOf(mine), host.get());
    center().run(RowChoice::duplicate, rowOf(mine), host.get());
    center().run(RowChoice::playStep, rowOf(resize), host.get());
    center().run(RowChoice::rename, rowOf(resize), host.get());
    // A value outside the named choices must fall through without effect.
    center().run(static_cast<RowChoice>(99), rowOf(resize), host.get());
    // An unchanged count shows that none of the commands above altered the tree, and the checks
    // after it look at the places where each could have left a trace.
    EXPECT_EQ(posts, before + 3);
    EXPECT_EQ(playedOne.size(), 1u);
    EXPECT_EQ(mine->actions.size(), 1u);
    EXPECT_EQ(resize->name, "Resize");

    center().run(RowChoice::recordMore, rowOf(resize), host.get());
    EXPECT_EQ(recorder().recordingInto, resize);
    recorder().stopRecording();

    center().run(RowChoice::duplicate, rowOf(resize), host.get());
    EXPECT_EQ(names(mine), (std::vector<std::string>{"Resize", "Resize copy"}));

    // The steps stand as BAC by now, so removing B leaves two. The duplicate made just before has
    // its own steps and is not involved.
    center().run(RowChoice::remove, rowOf(b), host.get());
    EXPECT_EQ(resize->steps.size(), 2u);
    EXPECT_TRUE(host->questions.empty()) << "a step goes without a question";
}

// Blank means nothing is left after trimming. Such a name is refused with false, and neither the
// tree nor the file is touched.
TEST_F(ActionEdit, RenamingTrimsSpacesAndTabsAndRefusesABlankName) {
    const PictureActionPtr a = action("Old", {step("Invert")});
    const ActionSetPtr s = set("Set", {a});
    center().sets() = {s};
    struct Case {
        ActionItem item;
        std::string given;
        bool changed;
        std::string name;
    };
    // The cases build on one another: the refused ones expect "Renamed", the name the first case
    // left. Trimming works at the ends, so "Two\nlines " loses its last space and keeps the line
    // break inside.
    const Case cases[] = {
        {a, "  Renamed  ", true, "Renamed"}, {a, "   ", false, "Renamed"}, {a, "\t", false, "Renamed"},
        {a, "", false, "Renamed"},           {a, "\tTabs\t", true, "Tabs"},  {a, "Two\nlines ", true, "Two\nlines"},
        {s, " Kept set ", true, "Kept set"},
    };
    int64_t expectedPosts = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.given);
        EXPECT_EQ(center().rename(k.item, k.given), k.changed);
        if (k.changed) ++expectedPosts;
        EXPECT_EQ(posts, expectedPosts) << "only a rename that happened saves and posts";
        if (k.changed) {
            // Read before saved() below, which takes the file away.
            const std::vector<ActionSetPtr> file = onFile();
            ASSERT_EQ(file.size(), 1u);
            EXPECT_EQ(std::holds_alternative<ActionSetPtr>(k.item) ? file[0]->name : file[0]->actions.at(0)->name,
                      k.name);
        }
        EXPECT_EQ(saved(), k.changed);
        const std::string now = std::holds_alternative<ActionSetPtr>(k.item) ? s->name : a->name;
        EXPECT_EQ(now, k.name);
    }
    // Steps and an empty choice have no name to change here, so both are refused and the step's
    // title stays.
    EXPECT_FALSE(center().rename(a->steps[0], "Step"));
    EXPECT_FALSE(center().rename(std::monostate{}, "Nothing"));
    EXPECT_EQ(a->steps[0]->title, "Invert");
    EXPECT_EQ(posts, expectedPosts);
}

// The number is the count plus one. With two sets, one already called "Set 3", the proposal is
// "Set 3" again.
TEST_F(ActionEdit, ProposedNamesCountWhatIsThereAndNeverCheckThatTheNameIsFree) {
    center().sets() = {set("A", {}), set("Set 3", {})};
    EXPECT_EQ(center().newSetName(), "Set 3");
    const ActionSetPtr two = set("Two", {action("Action 3", {}), action("Other", {})});
    // Two actions give number 3, although the first of them already has that name.
    EXPECT_EQ(center().newActionName(two), "Action 3");
    EXPECT_EQ(center().newActionName(set("Empty", {})), "Action 1");
    center().sets() = {};
    EXPECT_EQ(center().newSetName(), "Set 1");
}

// A new set starts open and empty at the end of the list, and making it posts once.
TEST_F(ActionEdit, AddingASetAppendsItChoosesItAndShowsTheActionsTab) {
    const ActionSetPtr first = set("First", {});
    center().sets() = {first};
    const ActionSetPtr made = center().addSet("Made", host.get());
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(center().sets().size(), 2u);
    EXPECT_EQ(center().sets()[1], made);
    EXPECT_EQ(made->name, "Made");
    EXPECT_TRUE(made->open);
    EXPECT_TRUE(made->actions.empty());
    EXPECT_TRUE(center().chosen() == ActionItem(made));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(host->panelsShown, 1);

    // Without a window the set is still added; there is just no panel to bring forward, so
    // panelsShown stays at 1.
    center().addSet("Made", nullptr);
    EXPECT_EQ(center().sets().size(), 3u) << "names need not be unique";
    EXPECT_NE(center().sets()[2], made);
    EXPECT_EQ(host->panelsShown, 1);
}

// The set that holds the chosen object comes first, then the first set in the tree, and a new one
// is made when there are no sets at all.
TEST_F(ActionEdit, TheSetForANewAction) {
    // Nothing chosen, no sets: "My Actions" is made, and the window shows the tab.
    center().sets() = {};
    const ActionSetPtr made = center().setForNewAction(host.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "My Actions");
    EXPECT_EQ(center().sets(), std::vector<ActionSetPtr>{made});
    EXPECT_EQ(host->panelsShown, 1);

    // A step two levels down, so finding its set means going through the actions as well.
    const ActionStepPtr deep = step("Deep");
    const ActionSetPtr a = set("A", {action("X", {})}), b = set("B", {action("Y", {deep})});
    center().sets() = {a, b};
    center().choose(std::monostate{});
    EXPECT_EQ(center().setForNewAction(host.get()), a) << "nothing chosen: the first set";
    center().choose(deep);
    EXPECT_EQ(center().setForNewAction(host.get()), b) << "a step of the second set";
    center().choose(step("Stray"));
    EXPECT_EQ(center().setForNewAction(host.get()), a) << "an object no set holds";
    // As long as a set exists, asking for one adds none.
    EXPECT_EQ(center().sets().size(), 2u);
}

// The folded set must open as well, or the new action's row would stay hidden. Recording starts on
// the new, empty action at once.
TEST_F(ActionEdit, AddingAnActionOpensItAndItsSetChoosesItAndRecordsIntoIt) {
    const ActionSetPtr folded = set("Folded", {action("Old", {step("Invert")})}, false);
    center().sets() = {folded};
    const PictureActionPtr made = center().addAction("New", folded, host.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(names(folded), (std::vector<std::string>{"Old", "New"}));
    EXPECT_EQ(folded->actions.back(), made);
    EXPECT_TRUE(made->open);
    EXPECT_TRUE(made->steps.empty());
    EXPECT_TRUE(folded->open);
    EXPECT_TRUE(center().chosen() == ActionItem(made));
    EXPECT_EQ(recorder().recordingInto, made);

    // A set that has left the tree takes no action: the set for a new action does.
    center().choose(std::monostate{});
    // The set passed in was never put in the tree. With the choice cleared, setForNewAction's rule
    // picks the first set, which is folded, and the action is appended there instead.
    const PictureActionPtr elsewhere = center().addAction("Elsewhere", set("Gone", {}), nullptr);
    EXPECT_EQ(folded->actions.back(), elsewhere);
    recorder().stopRecording();
}

// The copy must share no step objects with the original, since steps are found by identity:
// deleting a shared step would take it from both actions.
TEST_F(ActionEdit, DuplicatingPutsAClosedCopyWithItsOwnStepsRightAfterTheAction) {
    const ActionStepPtr blur = step("Gaussian Blur", "filter");
    // Kept apart from the step as the reference value, so that it can show later whether the
    // original's params changed.
    const JSON recordedParams =
        JSON::object({{"id", JSON::string("gaussian")}, {"v", JSON::array({JSON::real(2.5), JSON::real(10)})}});
    blur->params = recordedParams;
    blur->dialog = true;
    blur->on = false;
    const PictureActionPtr recorded = action("Recorded", {blur, step("Invert")}), other = action("Other", {});
    const ActionSetPtr mine = set("Mine", {recorded, other});
    center().sets() = {mine};
    // Some other row is chosen, to show that duplicating does not move the choice to the copy.
    center().choose(other);

    center().duplicate(recorded, mine);
    EXPECT_EQ(posts, 1);
    ASSERT_EQ(names(mine), (std::vector<std::string>{"Recorded", "Recorded copy", "Other"}));
    const PictureActionPtr copy = mine->actions[1];
    EXPECT_FALSE(copy->open);
    ASSERT_EQ(copy->steps.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ActionStep &was = *recorded->steps[i], &now = *copy->steps[i];
        EXPECT_NE(copy->steps[i], recorded->steps[i]) << "steps of its own";
        EXPECT_EQ(now.kind, was.kind);
        EXPECT_EQ(now.title, was.title);
        EXPECT_EQ(now.command, was.command);
        EXPECT_EQ(now.on, was.on);
        EXPECT_EQ(now.dialog, was.dialog);
        // Just the presence of params is compared here; their contents are compared as text after
        // the loop.
        EXPECT_EQ(now.params.has_value(), was.params.has_value());
    }
    ASSERT_TRUE(copy->steps[0]->params);
    // Copied through the file's form: the same text, whatever kind of number holds 10.
    EXPECT_EQ(copy->steps[0]->params->text(), recordedParams.text());
    // The copy is changed on purpose, and the original is then compared with the saved reference
    // value. Shared data would show up there.
    copy->steps[0]->params = JSON::object({{"id", JSON::string("changed")}});
    copy->steps[0]->title = "Changed";
    ASSERT_TRUE(blur->params);
    EXPECT_TRUE(*blur->params == recordedParams) << "changing the copy's params leaves the original's";
    EXPECT_EQ(blur->title, "Gaussian Blur");
    EXPECT_TRUE(center().chosen() == ActionItem(other)) << "the chosen row stays";

    center().duplicate(recorded, set("Elsewhere", {}));
    EXPECT_EQ(mine->actions.size(), 3u) << "an action not in the set is not copied";
    EXPECT_EQ(posts, 1);
}

// Both the index and its target, index plus by, must lie within the steps; otherwise nothing moves
// and nothing is saved.
TEST_F(ActionEdit, MovingAStepSwapsItWithItsNeighbourWithinTheSteps) {
    struct Case {
        int64_t index, by;
        std::string order;
    };
    // The move is a swap, not a shift: 0 by 2 exchanges A and C and gives CBA, where shifting
    // would give BCA. For -1 by 1 and 3 by -1 the target is valid but the start is not, and for 0
    // by 3 the target lies past the end.
    const Case cases[] = {
        {1, 1, "ACB"},  {2, 1, "ABC"},  {0, -1, "ABC"}, {1, -1, "BAC"},
        {-1, 1, "ABC"}, {3, -1, "ABC"}, {0, 2, "CBA"},  {0, 3, "ABC"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.index) + " by " + std::to_string(k.by));
        // A fresh action for each case, so every order is reached from ABC.
        const PictureActionPtr a = action("A", {step("A"), step("B"), step("C")});
        center().sets() = {set("S", {a})};
        const int64_t before = posts;
        center().moveStep(a, k.index, k.by);
        std::string order;
        for (const ActionStepPtr& s : a->steps) order += s->title;
        EXPECT_EQ(order, k.order);
        EXPECT_EQ(posts, before + (order != "ABC" ? 1 : 0)) << "only a move that happened saves and posts";
        EXPECT_EQ(saved(), order != "ABC");
    }
}

TEST_F(ActionEdit, DeletingWithNothingChosenIsRefusedInTheStatusBar) {
    center().sets() = {set("S", {})};
    center().deleteChosen(host.get());
    ASSERT_EQ(host->toasts.size(), 1u);
    EXPECT_EQ(host->toasts[0], std::make_pair(std::string("Choose a set, an action or a step to delete."), false));
    // With no window there is nowhere to show the refusal, and the call must simply leave the tree
    // alone.
    center().deleteChosen(nullptr);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(center().sets().size(), 1u);
}

// The step is removed by identity wherever it occurs, here in two sets, yet the whole deletion
// posts once. The choice is cleared because its object has left the tree.
TEST_F(ActionEdit, DeletingAStepTakesItFromEveryActionWithoutAQuestion) {
    const ActionStepPtr shared = step("Shared"), kept = step("Kept");
    const PictureActionPtr a = action("A", {shared, kept}), b = action("B", {shared});
    center().sets() = {set("S", {a}), set("T", {b})};
    center().choose(shared);
    center().deleteChosen(host.get());
    EXPECT_EQ(a->steps, std::vector<ActionStepPtr>{kept});
    EXPECT_TRUE(b->steps.empty());
    EXPECT_TRUE(host->questions.empty());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(center().chosen()));
    EXPECT_EQ(posts, 1);
}

TEST_F(ActionEdit, DeletingAnActionAsksWhenItHasStepsAndEndsItsRecording) {
    const PictureActionPtr resize = action("Resize", {step("A"), step("B")}), empty = action("Empty", {});
    const ActionSetPtr mine = set("Mine", {resize, empty});
    center().sets() = {mine};

    center().choose(empty);
    center().deleteChosen(host.get());
    EXPECT_TRUE(host->questions.empty()) << "an action without steps goes at once";
    EXPECT_EQ(names(mine), std::vector<std::string>{"Resize"});
    // Also takes the file away, so the first cancelled case below starts without one.
    EXPECT_TRUE(saved());

    struct Case {
        int64_t answer;
        bool deleted;
    };
    // 1 confirms, while 0 and 2 both count as a refusal. The confirming case comes last because it
    // removes the action that the others need in place.
    for (const Case& k : {Case{0, false}, Case{2, false}, Case{1, true}}) {
        SCOPED_TRACE(k.answer);
        host->questions.clear();
        // The recording is set again so that each case can show whether its answer ended it.
        recorder().recordingInto = resize;
        center().choose(resize);
        const int64_t before = posts;
        // Queued before the call, since the question is answered within deleteChosen().
        UIAnswers::queued = {k.answer};
        center().deleteChosen(host.get());
        ASSERT_EQ(host->questions.size(), 1u);
        EXPECT_EQ(host->questions[0].message, "Delete the action \u201cResize\u201d?");
        EXPECT_EQ(host->questions[0].informative, "Its 2 steps go with it.");
        EXPECT_EQ(host->questions[0].okTitle, "Delete");
        // Empty was removed earlier, so the set holds no actions exactly when Resize has gone.
        EXPECT_EQ(mine->actions.empty(), k.deleted);
        EXPECT_EQ(posts, before + (k.deleted ? 1 : 0));
        EXPECT_EQ(saved(), k.deleted) << "a cancelled deletion saves nothing";
        EXPECT_EQ(recorder().recordingInto, k.deleted ? nullptr : resize) << "deleting it ends its recording";
        EXPECT_EQ(std::holds_alternative<std::monostate>(center().chosen()), k.deleted) << "Cancel keeps the choice";
    }
}

// The question depends on the number of actions, not of steps: Mine is asked about with "2
// actions" although one of them has no steps.
TEST_F(ActionEdit, DeletingASetAsksWhenItHoldsActionsAndAlwaysLeavesASet) {
    const PictureActionPtr recording = action("Recording", {});
    const ActionSetPtr mine = set("Mine", {recording, action("Second", {step("A")})}), empty = set("Empty", {});
    center().sets() = {empty, mine};

    center().choose(empty);
    center().deleteChosen(host.get());
    EXPECT_TRUE(host->questions.empty());
    EXPECT_EQ(center().sets(), std::vector<ActionSetPtr>{mine});

    // The recording goes into an action inside the set, so deleting the set has to look through
    // its actions to end it.
    recorder().recordingInto = recording;
    center().choose(mine);
    UIAnswers::queued = {0};
    center().deleteChosen(host.get());
    ASSERT_EQ(host->questions.size(), 1u);
    EXPECT_EQ(host->questions[0].message, "Delete the set \u201cMine\u201d?");
    EXPECT_EQ(host->questions[0].informative, "Its 2 actions go with it.");
    EXPECT_EQ(center().sets(), std::vector<ActionSetPtr>{mine}) << "Cancel keeps the set and all in it";
    EXPECT_EQ(mine->actions.size(), 2u);
    EXPECT_EQ(recorder().recordingInto, recording);

    // No new choose() is needed, because the cancelled deletion left Mine chosen.
    UIAnswers::queued = {1};
    center().deleteChosen(host.get());
    ASSERT_EQ(center().sets().size(), 1u);
    // Mine was the last set, so the tree is given a new, open and empty one in its place and is
    // never left without a set.
    const ActionSetPtr fresh = center().sets()[0];
    EXPECT_NE(fresh, mine);
    EXPECT_EQ(fresh->name, "My Actions");
    EXPECT_TRUE(fresh->open);
    EXPECT_TRUE(fresh->actions.empty());
    EXPECT_EQ(recorder().recordingInto, nullptr) << "its action's recording ends";
    EXPECT_TRUE(std::holds_alternative<std::monostate>(center().chosen()));
}

// With neither a window nor a queued answer, a question counts as refused. SetUp empties the
// queue, so the first call finds no answer.
TEST_F(ActionEdit, WithoutAWindowOnlyAPreparedAnswerDeletes) {
    const PictureActionPtr resize = action("Resize", {step("A")});
    const ActionSetPtr mine = set("Mine", {resize});
    center().sets() = {mine};
    center().choose(resize);
    center().deleteChosen(nullptr);
    EXPECT_EQ(mine->actions.size(), 1u) << "nobody to ask: kept";
    UIAnswers::queued = {1};
    center().deleteChosen(nullptr);
    EXPECT_TRUE(mine->actions.empty());
    // The question is noted here even without a host, with the same wording a window would be
    // asked.
    EXPECT_EQ(UIAnswers::asked.back(), "Delete the action \u201cResize\u201d?");
}

} // namespace
