// The frame commands through a real window: their steps and titles, the
// refusals in the status bar, the prompts, playback and Window > Timeline.

#include "ToolWindow.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Dialogs/TweenDialog.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Shared/Timeline/TimelinePlayer.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureClipboard.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/TimelineCommands.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// An empty rectangle leaves the layer without pixels; otherwise it is filled with one opaque
// colour.
std::shared_ptr<RasterLayer> tcBlock(const std::string& name, RectI r) {
    auto layer = std::make_shared<RasterLayer>();
    layer->name = name;
    if (!r.isEmpty()) layer->pixels->fill(r, 0xFF336699);
    return layer;
}

class TimelineCommandsTest : public ToolWindowTest {
protected:
    void SetUp() override {
        // The Timeline setting and the tween count are stored preferences that outlive a test, so
        // both are kept here and put back in TearDown.
        keptSetting = Timeline::setting();
        // NaN marks a count that was not stored. An ordinary number such as 0 could be a real
        // stored value.
        keptTweenFrames = Prefs::get("tween.frames", std::nan(""));
        Timeline::setSetting(std::nullopt);
    }
    void TearDown() override {
        // The prepared answers capture local variables of the tests by reference, so they are
        // removed before anything could call them again.
        UIAnswers::prepared<TweenDialog::Prepare>() = nullptr;
        UIAnswers::prepared<NumberDialog::Prepare>() = nullptr;
        Timeline::setSetting(keptSetting);
        // If there was no stored count, the key is removed rather than written, so that later
        // reads find it absent again.
        if (std::isnan(keptTweenFrames)) UserDefaults::standard().remove("tween.frames");
        else Prefs::set("tween.frames", keptTweenFrames);
        ToolWindowTest::TearDown();
    }

    // Background, Ball and Star (bottom to top) in a 100 x 80 picture.
    void openThree() {
        background = tcBlock("Background", {0, 0, 100, 80});
        ball = tcBlock("Ball", {0, 30, 10, 10});
        star = tcBlock("Star", {50, 10, 8, 8});
        openLayers({background, ball, star}, 100, 80);
    }

    // An animation of as many frames as delays, all looking as the layers do
    // now, showing frame `current`; the history's present state holds it, so
    // the commands start from no step of their own.
    void framesWith(const std::vector<double>& delays, int64_t current = 0) {
        // start gives the first frame, and a duplicate is added for each further delay. A list of
        // one delay therefore makes an animation of one frame.
        auto anim = Animation::start(*held);
        for (size_t i = 1; i < delays.size(); ++i) anim->duplicate();
        for (size_t i = 0; i < delays.size(); ++i) anim->frames[i].edit().delay = delays[i];
        held->animation = anim;
        anim->show(*held, current);
        // Amending replaces the present state and adds no step. Without it, an undo would return
        // to a state that lacks this animation.
        held->history().amend();
    }

    int64_t current() const { return held->animation ? held->animation->current : -1; }
    int64_t frames() const { return held->animation ? int64_t(held->animation->frames.size()) : 0; }
    TimelinePlayer& player() { return c->timeline->player(); }
    // The frame the history's present state holds, -1 without an animation.
    int64_t stateFrame() const {
        // Reads the history's copy, not the live animation. The two differ during playback, which
        // moves the live frame and leaves the state alone until it stops.
        const auto state = held->history().current();
        return state && state->animation ? state->animation->current : -1;
    }

    std::shared_ptr<RasterLayer> background, ball, star;
    // Empty means the setting was never made, which is different from "off".
    std::optional<std::string> keptSetting;
    double keptTweenFrames = 0;
};

TEST_F(TimelineCommandsTest, CreateFrameAnimationIsOneStepOfOneFrameAndOnlyOnce) {
    openThree();
    const int64_t before = steps();
    TimelineCommands::createFrameAnimation(*c);
    ASSERT_TRUE(held->animation);
    EXPECT_EQ(frames(), 1);
    EXPECT_EQ(held->animation->frames[0]->delay, 0);
    EXPECT_EQ(held->animation->loops, 0);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(held->history().undoTitle(), "Create Frame Animation");
    // Kept to show that the second call leaves the same animation object in place and does not
    // swap in a fresh one.
    const AnimationPtr made = held->animation;
    TimelineCommands::createFrameAnimation(*c);
    EXPECT_EQ(steps(), before + 1) << "a second one while one exists makes no step";
    EXPECT_EQ(held->animation, made);
    c->undoStep();
    EXPECT_FALSE(held->animation) << "undoing it takes the animation away";
}

TEST_F(TimelineCommandsTest, CreateFrameAnimationTurnsAnOffTimelineOnAndLeavesAnAbsentOneAbsent) {
    openThree();
    // The setting has three states: absent, "on" and "off". "Off" would hide the strip even with
    // an animation, so the command turns it on. When absent, the strip shows by itself once there
    // is an animation, so nothing needs storing.
    Timeline::setSetting(std::string("off"));
    TimelineCommands::createFrameAnimation(*c);
    EXPECT_EQ(Timeline::setting(), std::optional<std::string>("on"));
    // A new picture without an animation, since the command does nothing where one exists.
    openThree();
    Timeline::setSetting(std::nullopt);
    TimelineCommands::createFrameAnimation(*c);
    EXPECT_EQ(Timeline::setting(), std::nullopt);
}

TEST_F(TimelineCommandsTest, SelectingAFrameWrapsAmendsAndAddsNoStep) {
    openThree();
    framesWith({0, 0, 0});
    // Hides the ball in the frame shown, the first, and records it there. The other two keep it
    // visible, so the checks at the end can tell which frame's looks were applied.
    ball->visible = false;
    held->animation->record(*held);
    const int64_t before = steps();
    struct Case {
        int64_t from;
        int64_t index;
        int64_t shown;
    };
    // The index wraps modulo 3 and ends in 0 to 2: -1 gives 2, and -301 = -102 x 3 + 5, so it
    // gives 2 as well. The smallest int64 leaves -2 and so gives 1; it has no positive
    // counterpart, so wrapping must not negate it.
    const Case cases[] = {{0, -1, 2}, {2, 3, 0}, {1, 2, 2}, {0, 300, 0}, {1, -301, 2},
                          {0, std::numeric_limits<int64_t>::min(), 1}};
    for (const Case& k : cases) {
        // Sets the starting frame in both the animation and the present state, so the state check
        // below cannot pass on what the former case left.
        held->animation->show(*held, k.from);
        held->history().amend();
        TimelineCommands::selectFrame(*c, k.index);
        EXPECT_EQ(current(), k.shown) << k.from << " " << k.index;
        EXPECT_EQ(stateFrame(), current()) << "the present state holds the frame shown";
    }
    EXPECT_EQ(steps(), before);
    TimelineCommands::selectFrame(*c, 0);
    EXPECT_FALSE(ball->visible) << "frame 1 recorded the ball hidden";
    TimelineCommands::selectFrame(*c, 1);
    EXPECT_TRUE(ball->visible);
    // From the last frame Next shows the first.
    TimelineCommands::selectFrame(*c, 2);
    TimelineCommands::timelineCommand(*c, Timeline::Command::next);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(steps(), before);
}

TEST_F(TimelineCommandsTest, DeleteFrameRefusesTheLastAndShowsTheFrameBefore) {
    // The frame shown afterwards is the one before the deleted frame, but not below the first:
    // deleting index 2 shows 1, index 1 shows 0, and index 0 shows 0.
    struct Case {
        const char* what;
        std::vector<double> delays;
        int64_t current;
        int64_t framesAfter;
        int64_t shown;
        bool step;
    };
    const Case cases[] = {
        {"the only frame stays", {0.1}, 0, 1, 0, false},
        {"frame 2 of 3 leaves frame 1 shown", {0.1, 0.2, 0.3}, 1, 2, 0, true},
        {"frame 1 of 3: the former second becomes frame 1", {0.1, 0.2, 0.3}, 0, 2, 0, true},
        {"frame 3 of 3 leaves frame 2 shown", {0.1, 0.2, 0.3}, 2, 2, 1, true},
    };
    for (const Case& k : cases) {
        openThree();
        framesWith(k.delays, k.current);
        // Holds the frame itself, so the check at the end can tell that the former second frame
        // moved to the front and was not copied. With one frame there is no second, hence the
        // null.
        const AnimFramePtr second = frames() > 1 ? held->animation->frames[1] : nullptr;
        const int64_t before = steps();
        TimelineCommands::deleteFrame(*c);
        EXPECT_EQ(frames(), k.framesAfter) << k.what;
        EXPECT_EQ(current(), k.shown) << k.what;
        EXPECT_EQ(steps(), before + (k.step ? 1 : 0)) << k.what;
        if (k.step) {
            EXPECT_EQ(held->history().undoTitle(), "Delete Frame") << k.what;
        } else {
            EXPECT_EQ(message(), "The last frame cannot be deleted: to take the animation away, use Delete Animation "
                                 "in the panel's menu.");
        }
        if (k.current == 0 && k.step) {
            EXPECT_EQ(held->animation->frames[0], second) << k.what;
        }
    }
}

TEST_F(TimelineCommandsTest, FrameDelaysAreHeldWithin0To655AndEverySettingIsAStep) {
    openThree();
    framesWith({0, 0, 0});
    struct Case {
        int64_t index;
        double seconds;
        double stored;
        bool step;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Finite and infinite values are held to 0 to 655: 700 and infinity become 655, -2 and minus
    // infinity become 0. NaN and the indexes 3 and -1 are turned away without a step. The repeated
    // 0.5 shows that setting the same delay still makes one.
    const Case cases[] = {
        {0, 700, 655, true},  {0, -2, 0, true},   {1, 0.5, 0.5, true}, {1, 0.5, 0.5, true},
        {2, inf, 655, true},  {2, -inf, 0, true}, {2, nan, 0, false},  {3, 1, 0, false},
        {-1, 1, 0, false},
    };
    for (const Case& k : cases) {
        const int64_t before = steps();
        TimelineCommands::setFrameDelay(*c, k.index, k.seconds);
        EXPECT_EQ(steps(), before + (k.step ? 1 : 0)) << k.index << " " << k.seconds;
        if (k.step) {
            EXPECT_EQ(held->history().undoTitle(), "Change Frame Delay");
        }
        // For the rows with an index outside the frames there is no stored delay to compare.
        if (k.index >= 0 && k.index < 3) {
            EXPECT_EQ(held->animation->frames[size_t(k.index)]->delay, k.stored);
        }
    }
    // NaN fails every ordinary comparison, so it can slip through a plain minimum and maximum;
    // this looks for it in all the frames.
    for (const AnimFramePtr& f : held->animation->frames) EXPECT_FALSE(std::isnan(f->delay));
}

TEST_F(TimelineCommandsTest, LoopingIsHeldWithin0To65535AndTheSameValueIsNoStep) {
    openThree();
    framesWith({0, 0});
    struct Case {
        int64_t loops;
        int64_t stored;
        bool step;
    };
    // A value held to the one kept makes no step either.
    const Case cases[] = {{0, 0, false},         {3, 3, true},  {3, 3, false}, {70000, 65535, true},
                          {80000, 65535, false}, {-4, 0, true}, {-1, 0, false}};
    for (const Case& k : cases) {
        const int64_t before = steps();
        TimelineCommands::setLoops(*c, k.loops);
        EXPECT_EQ(held->animation->loops, k.stored) << k.loops;
        EXPECT_EQ(steps(), before + (k.step ? 1 : 0)) << k.loops;
        if (k.step) {
            EXPECT_EQ(held->history().undoTitle(), "Change Looping");
        }
    }
}

TEST_F(TimelineCommandsTest, WithoutAnAnimationTheFrameCommandsDoNothing) {
    openThree();
    const int64_t before = steps();
    // Kept to show that these calls leave the status bar alone: having no animation is no reason
    // for a message.
    const std::string idle = message();
    TimelineCommands::newFrame(*c);
    TimelineCommands::deleteFrame(*c);
    TimelineCommands::selectFrame(*c, 1);
    // tweenFrames returns 0 when it adds no frames.
    EXPECT_EQ(TimelineCommands::tweenFrames(*c, Animation::TweenWith::next, 3, true, true), 0);
    TimelineCommands::setFrameDelay(*c, 0, 1);
    TimelineCommands::setLoops(*c, 2);
    TimelineCommands::playAnimation(*c);
    TimelineCommands::reverseFrames(*c);
    TimelineCommands::deleteAnimation(*c);
    // No answer is prepared for the dialog here, so the call has to return before it opens one.
    TimelineCommands::tweenDialog(*c);
    for (Timeline::Command command : {Timeline::Command::first, Timeline::Command::previous, Timeline::Command::next})
        TimelineCommands::timelineCommand(*c, command);
    EXPECT_FALSE(held->animation);
    EXPECT_FALSE(player().playing());
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(message(), idle) << "nothing to refuse";
}

TEST_F(TimelineCommandsTest, NewFrameCopiesTheCurrentFrameAfterItAsOneStep) {
    openThree();
    // The delays differ so that the order can be read: the copy of 0.1 goes to index 1 and becomes
    // current, and 0.7 moves on to index 2.
    framesWith({0.1, 0.7}, 0);
    const int64_t before = steps();
    TimelineCommands::newFrame(*c);
    ASSERT_EQ(frames(), 3);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(held->animation->frames[1]->delay, 0.1);
    EXPECT_EQ(held->animation->frames[2]->delay, 0.7);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(held->history().undoTitle(), "New Frame");
}

TEST_F(TimelineCommandsTest, ReverseDeleteAnimationAndMakeFramesFromLayersAreOneStepEach) {
    openThree();
    framesWith({0});
    int64_t before = steps();
    TimelineCommands::reverseFrames(*c);
    EXPECT_EQ(steps(), before) << "one frame: nothing to reverse";

    // Replaces the one-frame animation outright and amends the present state, so the step count is
    // read again.
    framesWith({0.1, 0.2, 0.3}, 0);
    before = steps();
    TimelineCommands::reverseFrames(*c);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(held->history().undoTitle(), "Reverse Frames");
    // Index 0 of three becomes 3 - 1 - 0 = 2, so the picture on screen does not change.
    EXPECT_EQ(current(), 2) << "the frame shown stays shown";
    EXPECT_EQ(held->animation->frames[0]->delay, 0.3);

    TimelineCommands::deleteAnimation(*c);
    EXPECT_FALSE(held->animation);
    EXPECT_EQ(held->history().undoTitle(), "Delete Animation");
    c->undoStep();
    ASSERT_TRUE(held->animation) << "undo brings the animation back";
    EXPECT_EQ(frames(), 3);
}

TEST_F(TimelineCommandsTest, MakeFramesFromLayersMakesTheAnimationWhenNeededWithTheCurrentDelay) {
    openThree();
    int64_t before = steps();
    TimelineCommands::makeFramesFromLayers(*c);
    ASSERT_TRUE(held->animation) << "made together with its frames";
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(held->history().undoTitle(), "Make Frames From Layers");
    // One frame per top-level layer, from the bottom up, each showing its own layer alone. The
    // first frame is shown, so Background is visible and the two above it are hidden.
    ASSERT_EQ(frames(), 3);
    for (const AnimFramePtr& f : held->animation->frames) EXPECT_EQ(f->delay, 0) << "a new animation's delay";
    EXPECT_EQ(current(), 0);
    EXPECT_TRUE(background->visible);
    EXPECT_FALSE(ball->visible);
    EXPECT_FALSE(star->visible);

    // Starts from two frames with the second current: the new three replace them and take its
    // delay of 0.5, not the first frame's 0.1.
    framesWith({0.1, 0.5}, 1);
    before = steps();
    TimelineCommands::makeFramesFromLayers(*c);
    EXPECT_EQ(steps(), before + 1);
    ASSERT_EQ(frames(), 3);
    for (const AnimFramePtr& f : held->animation->frames) EXPECT_EQ(f->delay, 0.5) << "the current frame's delay";
}

TEST_F(TimelineCommandsTest, TheStripsCommandsRunTheirFrameCommands) {
    struct Case {
        Timeline::Command command;
        int64_t frames;
        int64_t current;
        std::string step;
    };
    // Every case starts at frame index 1 of three. Making frames from layers gives three because
    // the picture has three layers, and reversing keeps index 1 because the middle stays in the
    // middle. An empty title means no step.
    const Case cases[] = {
        {Timeline::Command::first, 3, 0, ""},
        {Timeline::Command::previous, 3, 0, ""},
        {Timeline::Command::next, 3, 2, ""},
        {Timeline::Command::newFrame, 4, 2, "New Frame"},
        {Timeline::Command::deleteFrame, 2, 0, "Delete Frame"},
        {Timeline::Command::makeFromLayers, 3, 0, "Make Frames From Layers"},
        {Timeline::Command::reverse, 3, 1, "Reverse Frames"},
        {Timeline::Command::deleteAnimation, 0, -1, "Delete Animation"},
    };
    for (const Case& k : cases) {
        openThree();
        framesWith({0.1, 0.2, 0.3}, 1);
        const int64_t before = steps();
        TimelineCommands::timelineCommand(*c, k.command);
        EXPECT_EQ(frames(), k.frames) << int(k.command);
        EXPECT_EQ(current(), k.current) << int(k.command);
        EXPECT_EQ(steps(), before + (k.step.empty() ? 0 : 1)) << int(k.command);
        if (!k.step.empty()) {
            EXPECT_EQ(held->history().undoTitle(), k.step);
        }
    }
    openThree();
    framesWith({0.1, 0.2, 0.3}, 1);
    int64_t shownTween = 0;
    // Cancels the dialog as it opens, so the command returns and the count alone shows that it
    // appeared.
    UIAnswers::prepared<TweenDialog::Prepare>() = [&shownTween](TweenDialog::Form& form) {
        ++shownTween;
        form.cancel();
    };
    TimelineCommands::timelineCommand(*c, Timeline::Command::tween);
    EXPECT_EQ(shownTween, 1) << "Tween opens its dialog";
    TimelineCommands::timelineCommand(*c, Timeline::Command::play);
    EXPECT_TRUE(player().playing());
    // The same command starts and stops playback, depending on whether the player is running.
    TimelineCommands::timelineCommand(*c, Timeline::Command::play);
    EXPECT_FALSE(player().playing());
}

// The looks an animation keeps are bounded: a command that would make more
// refuses in the status bar and changes nothing.
TEST_F(TimelineCommandsTest, FramesPastTheLookBudgetAreRefused) {
    // 1,000 layers; 5,000 frames of them is the budget exactly. The frames
    // hold no looks and nothing commits them, so the test keeps little.
    std::vector<LayerPtr> many;
    for (int i = 0; i < 1000; ++i) many.push_back(std::make_shared<RasterLayer>());
    openLayers(many, 20, 20);
    auto anim = std::make_shared<Animation>();
    for (int i = 0; i < 5000; ++i) anim->frames.push_back(std::make_shared<AnimFrame>());
    held->animation = anim;
    const std::string refused =
        "was not done: an animation keeps at most 5,000,000 layer looks (frames \u00D7 layers), and this one would "
        "keep more.";

    int64_t before = steps();
    // One more frame would make 5,001 x 1,000 = 5,001,000 looks.
    TimelineCommands::newFrame(*c);
    EXPECT_EQ(frames(), 5000);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(message(), "\u201CNew Frame\u201D " + refused);

    // With 4,998 frames, two more would just fit; three give 5,001 frames and 5,001,000 looks.
    held->animation->frames.resize(4998);
    held->animation->current = 0;
    c->statusBar->toast("", true);
    // The two huge counts guard the arithmetic: 4,998 plus the largest int64 does not fit in 64
    // bits, and a sum that wrapped round to a negative number would look as if it were within the
    // budget.
    for (int64_t count : {int64_t(3), Animation::lookBudget + 1, std::numeric_limits<int64_t>::max()}) {
        before = steps();
        EXPECT_EQ(TimelineCommands::tweenFrames(*c, Animation::TweenWith::next, count, true, true), 0) << count;
        EXPECT_EQ(frames(), 4998) << count;
        EXPECT_EQ(steps(), before) << count;
        EXPECT_EQ(message(), "\u201CTween\u201D " + refused) << count;
    }
}

// Layers added to an animation add their looks to every frame: the commands that
// add layers stop where a saved file would no longer open, and Save refuses a
// picture past it, leaving the file there as it was.
TEST_F(TimelineCommandsTest, LayersPastTheLookBudgetAreRefusedAndSaveLeavesTheFileAsItWas) {
    std::vector<LayerPtr> many;
    for (int i = 0; i < 1000; ++i) many.push_back(std::make_shared<RasterLayer>());
    openLayers(many, 20, 20);
    // 5,000 frames of 1,000 layers: the budget exactly. The frames hold no looks
    // and no command commits, so the test keeps little.
    auto anim = std::make_shared<Animation>();
    // Puts the same frame object in all 5,000 places. The budget counts frames times layers, so
    // the number of entries is what matters here.
    anim->frames.assign(5000, AnimFramePtr(std::make_shared<AnimFrame>()));
    held->animation = anim;

    const std::string refused =
        "\u201D was not done: an animation keeps at most 5,000,000 layer looks (frames \u00D7 layers), and this one "
        "would keep more.";
    // Gives Paste something to add; with nothing to paste, it could stop for a reason other than
    // the budget.
    PictureClipboard::putOnClipboard(std::make_shared<Bitmap32>(4, 4), RectI(0, 0, 4, 4));
    // Each of these adds one layer, and 1,001 layers x 5,000 frames is 5,005,000 looks.
    for (auto [command, title] : {std::pair{Cmd::newLayer, "New Layer"}, {Cmd::duplicateLayer, "Duplicate Layer"},
                                  {Cmd::paste, "Paste"}, {Cmd::newGroup, "New Group"}}) {
        // Empties the status bar, so the message checked below has to come from this command.
        c->statusBar->toast("", true);
        const int64_t before = steps();
        Commands::run(command, *c);
        EXPECT_EQ(held->layers.size(), 1000u) << title;
        EXPECT_EQ(steps(), before) << title;
        EXPECT_EQ(message(), "\u201C" + std::string(title) + refused);
    }

    // A file saved at the budget; then past it, as no command makes it.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("looks-" + std::to_string(::getpid()) + ".vcpic");
    c->pictureDocument->saveToURL(file, VintorFile::fileType(), SaveOperation::save);
    // Loading the file back shows that a picture exactly at the budget still saves and opens.
    ASSERT_TRUE(VintorFile::load(file)->animation);
    std::ifstream in(file, std::ios::binary);
    // The inner parentheses stop the line from being read as a function declaration. The file's
    // bytes are kept to compare after the refused save.
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Added directly to the list, past the commands that would refuse it: now 5,001 frames and
    // 5,001,000 looks.
    held->animation->frames.push_back(held->animation->frames.back());
    // The save has to throw. If it returns normally, ADD_FAILURE records that, and the checks on
    // the file still run.
    try {
        c->pictureDocument->saveToURL(file, VintorFile::fileType(), SaveOperation::save);
        ADD_FAILURE() << "saved past the budget";
    } catch (const DocumentError& e) {
        EXPECT_EQ(e.reason, "The picture was not saved (the file would not open again): an animation keeps at most "
                            "5,000,000 layer looks (frames \u00D7 layers), and this one keeps more. Delete some "
                            "frames or layers, then save again.");
    }
    std::ifstream again(file, std::ios::binary);
    // Compares inside EXPECT_TRUE, so a failure does not print the whole binary file.
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()) == before);
    // A refused save must leave no half-written companion file beside the picture.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".saving"));
    std::filesystem::remove(file);
}

TEST_F(TimelineCommandsTest, MakeFramesFromLayersPastTheLookBudgetIsRefused) {
    // 2,237 top-level layers give 2,237 frames of 2,237 layers: past 5,000,000.
    std::vector<LayerPtr> many;
    // The smallest number that goes past the budget: 2,237 squared is 5,004,169, while 2,236
    // squared is 4,999,696.
    for (int i = 0; i < 2237; ++i) many.push_back(std::make_shared<RasterLayer>());
    openLayers(many, 8, 8);
    const int64_t before = steps();
    TimelineCommands::makeFramesFromLayers(*c);
    EXPECT_FALSE(held->animation) << "no animation is made for frames that are refused";
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(message(), "\u201CMake Frames From Layers\u201D was not done: an animation keeps at most 5,000,000 layer "
                         "looks (frames \u00D7 layers), and this one would keep more.");
}

TEST_F(TimelineCommandsTest, TweenNeedsTwoFramesAndAddsTheChosenFramesInOneStep) {
    openThree();
    framesWith({0.2});
    int64_t shown = 0;
    UIAnswers::prepared<TweenDialog::Prepare>() = [&shown](TweenDialog::Form& form) {
        ++shown;
        form.cancel();
    };
    TimelineCommands::tweenDialog(*c);
    // With a single frame the refusal comes before the dialog, so the prepared answer is never
    // called.
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(message(), "Tween needs two frames: make a new frame and change it first.");

    // Three frames, the ball 40 px further right in the third.
    framesWith({0.2, 0.2, 0.2}, 2);
    // The third frame is current here. The pixels move first, then the animation is told of the
    // offset, and record stores it in that frame. Showing the second frame afterwards makes it the
    // start of the tween.
    Animation::shift(*ball, 40, 0);
    held->animation->moved(*ball, 40, 0);
    held->animation->record(*held);
    held->animation->show(*held, 1);
    held->history().amend();
    Prefs::set("tween.frames", 7);
    std::vector<std::string> offered;
    double startsAt = 0;
    // Runs as the dialog opens: it notes what is offered, then picks the first entry and three
    // frames and presses OK.
    UIAnswers::prepared<TweenDialog::Prepare>() = [&](TweenDialog::Form& form) {
        for (int i = 0; i < form.with->count(); ++i) offered.push_back(form.with->itemText(i).toStdString());
        startsAt = form.frames->current();
        form.with->setCurrentIndex(0);
        form.frames->show(3);
        form.ok();
    };
    const int64_t before = steps();
    TimelineCommands::tweenDialog(*c);
    // The second choice depends on the current frame. In the middle it is Previous Frame; the
    // first frame has none before it and is offered Last Frame, as the next test shows.
    EXPECT_EQ(offered, (std::vector<std::string>{"Next Frame", "Previous Frame"}));
    EXPECT_EQ(startsAt, 7) << "the dialog offers the stored number";
    ASSERT_EQ(frames(), 6);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(held->history().undoTitle(), "Tween");
    // OK stores the number used, so the 7 that was offered is replaced by 3.
    EXPECT_EQ(Prefs::get("tween.frames", 0), 3);
    EXPECT_EQ(current(), 1);
    // Three new frames split the 40 px into four equal moves of 10, so indexes 2, 3 and 4 hold 10,
    // 20 and 30. The old third frame with 40 is now at index 5.
    for (int64_t i = 2; i <= 4; ++i) EXPECT_EQ(held->animation->frames[size_t(i)]->looks.at(ball->id).dx, 10 * (i - 1));
}

TEST_F(TimelineCommandsTest, TweenCancelledChangesNothingAndAStoredNumberIsHeldWithin1To100) {
    openThree();
    framesWith({0, 0, 0}, 0);
    struct Case {
        double stored;
        double offered;
    };
    // A stored 0 is raised to 1 and 250 is lowered to 100. NaN cannot be held to a range, so the
    // dialog falls back to 5.
    const Case cases[] = {{0, 1}, {250, 100}, {42, 42}, {std::nan(""), 5}};
    for (const Case& k : cases) {
        Prefs::set("tween.frames", k.stored);
        std::vector<std::string> offered;
        double startsAt = -1;
        UIAnswers::prepared<TweenDialog::Prepare>() = [&](TweenDialog::Form& form) {
            for (int i = 0; i < form.with->count(); ++i) offered.push_back(form.with->itemText(i).toStdString());
            startsAt = form.frames->current();
            form.cancel();
        };
        const int64_t before = steps();
        TimelineCommands::tweenDialog(*c);
        EXPECT_EQ(offered, (std::vector<std::string>{"Next Frame", "Last Frame"})) << "on the first of three";
        EXPECT_EQ(startsAt, k.offered) << k.stored;
        EXPECT_EQ(frames(), 3);
        EXPECT_EQ(steps(), before);
        const double kept = Prefs::get("tween.frames", -1);
        // NaN does not equal itself, so that case needs its own test beside the plain comparison.
        EXPECT_TRUE(kept == k.stored || (std::isnan(k.stored) && std::isnan(kept))) << "Cancel stores nothing";
    }
}

TEST_F(TimelineCommandsTest, TweensFramesToAddTakeTheArrowKeysOnItsSliderAndTypingInItsBox) {
    openThree();
    framesWith({0, 0, 0}, 0);
    Prefs::set("tween.frames", 7);
    // Every key goes to whatever has the keyboard in the dialog on screen.
    const auto press = [](int key) {
        // Falls back to the active window when no widget has the focus, so that the first Tab has
        // somewhere to go.
        QWidget* focus = QApplication::focusWidget();
        if (!focus) focus = QApplication::activeWindow();
        if (focus) QTest::keyClick(focus, Qt::Key(key));
    };
    const auto tabTo = [&press](QWidget* wanted) {
        // At most 12 presses, so a widget that Tab cannot reach gives false and not an endless
        // loop.
        for (int i = 0; i < 12 && QApplication::focusWidget() != wanted; ++i) press(Qt::Key_Tab);
        return QApplication::focusWidget() == wanted;
    };
    // What happens inside the dialog is collected here and checked after it closes. An ASSERT in
    // the callback would merely return from it and leave the dialog open, with the test waiting on
    // it.
    struct Seen {
        bool shown = false, boxed = false, sliderByTab = false, boxByTab = false;
        std::vector<double> afterKeys;
        double typed = 0;
    } seen;
    UIAnswers::prepared<TweenDialog::Prepare>() = [&](TweenDialog::Form& form) {
        // The hook runs before the dialog is on screen, so the key presses are queued for its
        // event loop. Tying the timer to the dialog drops the call if the dialog is destroyed
        // first.
        QTimer::singleShot(0, form.dialog, [&, dialog = QPointer<QDialog>(form.dialog), field = form.frames] {
            seen.shown = dialog && dialog->isVisible();
            if (!seen.shown) return;
            dialog->activateWindow();
            seen.shown = QTest::qWaitForWindowActive(dialog);
            if (!seen.shown) {
                // Closes the dialog when it cannot become active; key presses would go nowhere,
                // and the command would keep waiting for an answer.
                dialog->reject();
                return;
            }
            seen.boxed = field->value->isVisible() && field->value->hasFrame() && !field->value->isReadOnly();
            seen.sliderByTab = tabTo(field->slider);
            // From 7 the keys give 8, 9, 8, 7, 8 and 9. Right and Up add one, Left and Down take
            // one away.
            for (int key : {Qt::Key_Right, Qt::Key_Up, Qt::Key_Left, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right}) {
                press(key);
                seen.afterKeys.push_back(field->current());
            }
            seen.boxByTab = tabTo(field->value);
            if (seen.boxByTab) {
                // Selects the 9 left by the arrow keys, so the typed 12 replaces it and does not
                // join it.
                field->value->selectAll();
                QTest::keyClicks(field->value, "12");
                press(Qt::Key_Return);
            }
            seen.typed = field->current();
            dialog->accept();
        });
    };
    TimelineCommands::tweenDialog(*c);
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.boxed) << "the number stands in a box to type in";
    EXPECT_TRUE(seen.sliderByTab) << "Tab reaches the slider";
    EXPECT_EQ(seen.afterKeys, (std::vector<double>{8, 9, 8, 7, 8, 9})) << "each arrow key steps by one";
    EXPECT_TRUE(seen.boxByTab) << "and then the box";
    EXPECT_EQ(seen.typed, 12);
    // The three frames there were, plus the twelve typed.
    EXPECT_EQ(frames(), 15) << "OK adds the frames typed";
    EXPECT_EQ(Prefs::get("tween.frames", 0), 12);
}

TEST_F(TimelineCommandsTest, TheFrameDelayPromptOpensAtTheFramesDelayAndSetsIt) {
    openThree();
    framesWith({0.5, 0.25});
    // A decoy: if the prompt opened at a remembered value, it would show 9 and not the frame's
    // 0.25.
    UserDefaults::standard().set("timeline.delay", JSON::real(9));
    std::vector<std::string> opened;
    // Holds one answer for two prompts. The first takes 2.5; the second finds the list empty and
    // is cancelled.
    std::vector<std::string> typed{"2.5"};
    UIAnswers::prepared<NumberDialog::Prepare>() = [&](NumberDialog::Form& form) {
        opened.push_back(form.field->text().toStdString());
        answerNext(form, typed);
    };
    int64_t before = steps();
    TimelineCommands::askFrameDelay(*c, 1, 0.25);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "0.25") << "not the last typed value";
    EXPECT_EQ(held->animation->frames[1]->delay, 2.5);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(held->history().undoTitle(), "Change Frame Delay");
    before = steps();
    TimelineCommands::askFrameDelay(*c, 0, 0.5);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(held->animation->frames[0]->delay, 0.5) << "Cancel sets nothing";
    EXPECT_EQ(steps(), before);
}

TEST_F(TimelineCommandsTest, PlayingOnceFromTheFirstOfThreeStopsOnTheThirdWithNoStep) {
    openThree();
    framesWith({0, 0, 0}, 0);
    // This makes a step of its own, so the count is read after it.
    TimelineCommands::setLoops(*c, 1);
    const int64_t before = steps();
    TimelineCommands::playAnimation(*c);
    ASSERT_TRUE(player().playing());
    std::vector<int64_t> shown;
    // Steps the player by hand without waiting for its timer. The limit of 10 ends the loop if the
    // player never stops.
    for (int i = 0; i < 10 && player().playing(); ++i) {
        TimelineCommands::playStep(*c);
        // The step that ends playback shows no new frame, so it is left out of the list.
        if (player().playing()) shown.push_back(current());
    }
    EXPECT_EQ(shown, (std::vector<int64_t>{1, 2}));
    EXPECT_FALSE(player().playing());
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(stateFrame(), 2) << "stopping amends the present state";
    EXPECT_EQ(steps(), before);
}

TEST_F(TimelineCommandsTest, PlayingThreeTimesShowsEveryFrameInTurnThenStops) {
    struct Case {
        int64_t loops;
        int64_t from;
        std::vector<int64_t> shown;
    };
    // The pass under way at the start counts as the first. Three loops from frame 0 cover nine
    // frames with the starting one, so eight steps are seen; two loops from frame 1 finish with 2
    // and then show 0, 1 and 2.
    const Case cases[] = {
        {3, 0, {1, 2, 0, 1, 2, 0, 1, 2}},
        // From the last frame, Once stops after its delay without another frame.
        {1, 2, {}},
        {2, 1, {2, 0, 1, 2}},
    };
    for (const Case& k : cases) {
        openThree();
        framesWith({0, 0, 0}, k.from);
        held->animation->loops = k.loops;
        TimelineCommands::playAnimation(*c);
        std::vector<int64_t> shown;
        for (int i = 0; i < 20 && player().playing(); ++i) {
            TimelineCommands::playStep(*c);
            if (player().playing()) shown.push_back(current());
        }
        EXPECT_EQ(shown, k.shown) << k.loops << " from " << k.from;
        EXPECT_FALSE(player().playing());
        // If no further frame was shown, the player must have stayed on the one it started from.
        EXPECT_EQ(current(), k.shown.empty() ? k.from : k.shown.back());
    }
}

TEST_F(TimelineCommandsTest, PlayNeedsTwoFramesAndPlayAgainOrAnyCommandStopsIt) {
    openThree();
    framesWith({0});
    TimelineCommands::playAnimation(*c);
    EXPECT_FALSE(player().playing()) << "one frame does not play";
    // Two frames are the least that play; three are used here, and the earlier refusal must not
    // keep this animation from starting.
    framesWith({0, 0, 0});
    TimelineCommands::playAnimation(*c);
    ASSERT_TRUE(player().playing());
    EXPECT_EQ(player().doc.lock(), held);
    TimelineCommands::playAnimation(*c);
    EXPECT_FALSE(player().playing());
    EXPECT_FALSE(player().doc.lock()) << "a stopped player forgets the picture";
    TimelineCommands::playAnimation(*c);
    ASSERT_TRUE(player().playing());
    // Nearly every command finishes the tool first, which stops playback.
    c->finishTool();
    EXPECT_FALSE(player().playing());
}

TEST_F(TimelineCommandsTest, ASetDelayOrLoopingLeavesPlaybackGoing) {
    openThree();
    framesWith({0, 0, 0});
    TimelineCommands::playAnimation(*c);
    TimelineCommands::setFrameDelay(*c, 1, 0.5);
    TimelineCommands::setLoops(*c, 2);
    EXPECT_TRUE(player().playing());
    EXPECT_EQ(held->animation->frames[1]->delay, 0.5);
    TimelineCommands::reverseFrames(*c);
    EXPECT_FALSE(player().playing()) << "Reverse Frames stops it";
    framesWith({0});
    const int64_t before = steps();
    TimelineCommands::reverseFrames(*c);
    EXPECT_EQ(steps(), before) << "a one-frame animation is not reversed";
}

TEST_F(TimelineCommandsTest, APlayerWhosePictureLostItsAnimationStopsAtItsNextStep) {
    openThree();
    framesWith({0, 0, 0});
    TimelineCommands::playAnimation(*c);
    // Takes frames away behind the player's back. At its next step it has to notice that fewer
    // than two are left and stop, and not go on to an index that is gone.
    held->animation->frames.resize(1);
    TimelineCommands::playStep(*c);
    EXPECT_FALSE(player().playing());
    framesWith({0, 0, 0});
    TimelineCommands::playAnimation(*c);
    // The harder case: the animation itself is gone, so the step must check for it before reading
    // a frame.
    held->animation = nullptr;
    TimelineCommands::playStep(*c);
    EXPECT_FALSE(player().playing());
}

TEST_F(TimelineCommandsTest, APressOnTheCanvasWhilePlayingStopsOnTheFrameShown) {
    openThree();
    framesWith({0, 0, 0}, 0);
    settle();
    const int64_t before = steps();
    TimelineCommands::playAnimation(*c);
    // Moves to the second frame without the timer, so the live frame (1) and the history's frame
    // (0) are known to differ before the press.
    TimelineCommands::playStep(*c);
    ASSERT_EQ(current(), 1);
    EXPECT_EQ(stateFrame(), 0) << "playback changes no history state";
    // Read at the press, before the brush's stroke makes a step of its own.
    mouse(QEvent::MouseButtonPress, {20, 20});
    EXPECT_FALSE(player().playing());
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(stateFrame(), 1) << "the present state amended, no step";
    EXPECT_EQ(steps(), before);
    // Ends the press, so the brush is not left in the middle of a stroke when the test finishes.
    mouse(QEvent::MouseButtonRelease, {20, 20});
}

TEST_F(TimelineCommandsTest, PlaybackRunsOnItsOwnTimerToTheEnd) {
    openThree();
    framesWith({0, 0, 0}, 0);
    held->animation->loops = 2;
    TimelineCommands::playAnimation(*c);
    // The test takes no steps itself here: the player's timer has to go through both loops and
    // stop on the last frame.
    EXPECT_TRUE(waitUntil([this] { return !player().playing(); }));
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(stateFrame(), 2);
}

TEST_F(TimelineCommandsTest, AFramePlayedShowsItsLooksInTheRowsInPlaceAndStoppingReloadsThem) {
    openThree();
    framesWith({0, 0, 0}, 0);
    {
        // The frames are edited directly, so the rows have something to follow: frame 1 hides the
        // ball and halves the star's opacity, and frame 2 sets the star to a quarter with the ball
        // visible. Frame 0 keeps the plain looks.
        AnimFrame& one = held->animation->frames[1].edit();
        one.looks[ball->id].visible = false;
        one.looks[star->id].opacity = 0.5;
        one.looks[star->id].dx = 7;
        AnimFrame& two = held->animation->frames[2].edit();
        two.looks[star->id].opacity = 0.25;
    }
    held->history().amend();
    held->animation->loops = 0;
    LayersPanel& panel = *c->layersPanel;
    panel.reload();
    LayerTable& table = *panel.table;
    // Rows top first: Star, Ball, Background.
    ASSERT_EQ(panel.numberOfRows(), 3);
    for (int64_t r = 0; r < 3; ++r) ASSERT_NE(table.cellAt(r), nullptr) << r;
    // The cells are kept so that the loop can check that playback changes these same objects and
    // does not replace them.
    LayerCell* starCell = table.cellAt(0);
    LayerCell* ballCell = table.cellAt(1);
    TimelineCommands::playAnimation(*c);
    ASSERT_TRUE(player().playing());
    struct Case {
        int64_t frame;
        QString ballEye;
        QString starBadges;
    };
    // Playback starts at frame 0, so the steps show 1, 2 and then 0 again. At full opacity the
    // badge text is empty and the label is hidden.
    const Case cases[] = {{1, "eye.slash", "50%"}, {2, "eye", "25%"}, {0, "eye", ""}};
    for (const Case& k : cases) {
        // The table notes each row it fills in this set. Emptied before the step, it must still be
        // empty afterwards: playback updates the cells in place.
        table.vended.clear();
        TimelineCommands::playStep(*c);
        ASSERT_EQ(current(), k.frame);
        EXPECT_TRUE(table.vended.empty()) << "frame " << k.frame << ": no row is filled again";
        EXPECT_EQ(table.cellAt(1), ballCell) << k.frame;
        EXPECT_EQ(ballCell->eyeSymbol, k.ballEye) << k.frame;
        EXPECT_EQ(ballCell->nameColour, k.ballEye == "eye" ? Theme::text() : Theme::dim()) << k.frame;
        EXPECT_EQ(starCell->badges->text(), k.starBadges) << k.frame;
        EXPECT_EQ(starCell->badges->isHidden(), k.starBadges.isEmpty()) << k.frame;
    }
    TimelineCommands::playStep(*c);
    ASSERT_EQ(current(), 1);
    table.vended.clear();
    TimelineCommands::playAnimation(*c);
    EXPECT_FALSE(player().playing());
    // Rows reloaded on stopping must still show the looks of frame 1, where playback ended, as the
    // two checks below confirm.
    EXPECT_EQ(table.vended, (std::set<int64_t>{0, 1, 2})) << "stopping reloads every row";
    EXPECT_EQ(table.cellAt(1)->eyeSymbol, "eye.slash");
    EXPECT_EQ(table.cellAt(0)->badges->text(), "50%");
}

TEST_F(TimelineCommandsTest, FrameMovedKeepsEveryLayerOfAGroupInItsPlace) {
    auto inner = tcBlock("Inner", {0, 0, 4, 4});
    auto deep = std::make_shared<GroupLayer>();
    deep->children = {inner};
    auto outer = tcBlock("Outer", {0, 0, 4, 4});
    auto group = std::make_shared<GroupLayer>();
    group->children = {outer, deep};
    auto alone = tcBlock("Alone", {0, 0, 4, 4});
    openLayers({alone, group}, 40, 40);

    // Called without an animation first: it must return quietly, as there are no offsets to keep.
    TimelineCommands::frameMoved(*held, *group, 5, 0);
    EXPECT_FALSE(held->animation) << "no animation: nothing";
    framesWith({0, 0});
    TimelineCommands::frameMoved(*held, *group, 0, 0);
    EXPECT_EQ(held->animation->at(outer->id), (Animation::Offset{}));
    TimelineCommands::frameMoved(*held, *group, 5, -3);
    // The offset is noted for the pixel layers, however deeply they are nested. The groups
    // themselves stay at zero, as does the layer outside the moved group.
    EXPECT_EQ(held->animation->at(outer->id), (Animation::Offset{5, -3}));
    EXPECT_EQ(held->animation->at(inner->id), (Animation::Offset{5, -3})) << "nested groups too";
    EXPECT_EQ(held->animation->at(group->id), (Animation::Offset{}));
    EXPECT_EQ(held->animation->at(deep->id), (Animation::Offset{}));
    EXPECT_EQ(held->animation->at(alone->id), (Animation::Offset{}));
}

TEST_F(TimelineCommandsTest, WindowTimelineIsTickedWhileShownAndTogglesEveryWindow) {
    openThree();
    // c and held follow the picture opened last, so the first window and its document are kept
    // before the second is opened.
    PictureWindowController* first = c;
    std::shared_ptr<Document> firstDoc = held;
    openThree();
    framesWith({0, 0});
    PictureWindowController* second = c;
    first->timeline->rebuild();
    second->timeline->rebuild();
    // Validates the command against a throwaway menu item, since validation is what sets the tick,
    // and reads the tick back from that item.
    const auto ticked = [](PictureWindowController* w) {
        QAction item("Timeline");
        EXPECT_TRUE(Commands::validate(w, CommandInfo{std::string(Cmd::toggleTimeline.action), 0, {}}, &item));
        return item.isCheckable() && item.isChecked();
    };
    EXPECT_FALSE(first->timeline->shown) << "no animation, no setting";
    EXPECT_TRUE(second->timeline->shown) << "an animation shows it";
    EXPECT_FALSE(ticked(first));
    EXPECT_TRUE(ticked(second));

    // The first window's strip is hidden, so the command stores "on". The setting is shared, so it
    // reaches both windows, including the one without an animation.
    Commands::run(Cmd::toggleTimeline, *first);
    EXPECT_EQ(Timeline::setting(), std::optional<std::string>("on"));
    EXPECT_TRUE(first->timeline->shown) << "at once, without waiting for a rebuild";
    EXPECT_TRUE(second->timeline->shown);

    // Run where the strip is shown, the same command stores "off", and that wins over the second
    // picture's animation.
    Commands::run(Cmd::toggleTimeline, *second);
    EXPECT_EQ(Timeline::setting(), std::optional<std::string>("off"));
    EXPECT_FALSE(first->timeline->shown);
    EXPECT_FALSE(second->timeline->shown) << "hidden also where there is an animation";
    EXPECT_FALSE(ticked(second));
    EXPECT_EQ(firstDoc->history().position(), 0) << "no step";
}

} // namespace
