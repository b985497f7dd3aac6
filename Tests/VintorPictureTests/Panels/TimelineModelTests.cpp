// The Timeline strip as data: delay texts, small-picture sizes, cards, the
// frame label, buttons, the panel menu, the tween choices, the "timeline"
// setting and when the strip shows, and the small pictures drawn off the main
// thread from a snapshot.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"

#include "AppTestSupport.hpp"
#include "TestHosts.hpp"

#include <QThreadPool>
#include <sys/resource.h>
#include <tbb/task_arena.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {
namespace {

using TW = Animation::TweenWith;

// The current index is stored as given, without a range check, and the frames carry a delay but no
// layer looks.
std::shared_ptr<Animation> framesOf(std::vector<double> delays, int64_t current) {
    auto anim = std::make_shared<Animation>();
    for (double d : delays) anim->frames.push_back(std::make_shared<AnimFrame>(d));
    anim->current = current;
    return anim;
}

TEST(TimelineModel, DelayTexts) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Zero, negative and not-a-number delays all read "No delay", but a tiny positive one such as
    // 0.004 does not: it rounds to "0.0 sec". The form is chosen before rounding, so 9.999 gives
    // "10.0 sec" while exactly 10 gives "10 sec". Two decimals are kept only where they matter, as
    // in 0.25 and 2.05.
    const Case cases[] = {
        {0, "No delay"},          {-1, "No delay"},        {0.25, "0.25 sec"},     {0.5, "0.5 sec"},
        {1, "1.0 sec"},           {0.1, "0.1 sec"},        {10, "10 sec"},         {9.999, "10.0 sec"},
        {2.05, "2.05 sec"},       {655, "655 sec"},        {0.004, "0.0 sec"},
        {std::numeric_limits<double>::quiet_NaN(), "No delay"},
    };
    for (const Case& c : cases) EXPECT_EQ(Timeline::delayText(c.seconds), c.text) << c.seconds;
}

TEST(TimelineModel, DelayChoicesReadAsCardsDoButTheLast) {
    const auto& delays = Timeline::delays();
    ASSERT_EQ(delays.size(), 8u);
    const double seconds[] = {0, 0.1, 0.2, 0.5, 1, 2, 5, 10};
    for (size_t i = 0; i < delays.size(); ++i) {
        EXPECT_EQ(delays[i].seconds, seconds[i]);
        // The last choice is left out because the menu words it "10.0 sec", while a card with the
        // same delay says "10 sec". Both spellings are pinned down below.
        if (i + 1 < delays.size()) {
            EXPECT_EQ(delays[i].name, Timeline::delayText(seconds[i]));
        }
    }
    EXPECT_EQ(delays.back().name, "10.0 sec");
    EXPECT_EQ(Timeline::delayText(10), "10 sec");
    EXPECT_EQ(Timeline::tweenLabels(), (std::vector<std::string>{"Tween With", "Frames to Add", "Parameters"}));
}

TEST(TimelineModel, SmallPicturesFitSeventyTwoByFiftyFour) {
    struct Case {
        int64_t w, h, tw, th;
    };
    // The picture is scaled to fill the box while keeping its shape, so small ones grow: 36 x 27
    // becomes 72 x 54. 300 x 200 is limited by its width, and 200 x 72 / 300 gives 48. A side
    // never falls below 1, so 10000 x 1 still gets a height of 1 rather than rounding to nothing.
    const Case cases[] = {
        {300, 200, 72, 48}, {100, 1000, 5, 54}, {10000, 1, 72, 1}, {1, 10000, 1, 54},
        {72, 54, 72, 54},   {36, 27, 72, 54},   {1, 1, 54, 54},    {80, 60, 72, 54},
        // 144 x 101 is 72 x 50.5: halves go away from zero.
        {144, 101, 72, 51}, {145, 100, 72, 50}, {300, 201, 72, 48},
    };
    for (const Case& c : cases) {
        Document doc(c.w, c.h);
        EXPECT_EQ(Timeline::thumbSize(doc), (std::pair<int64_t, int64_t>{c.tw, c.th})) << c.w << " x " << c.h;
    }
}

TEST(TimelineModel, CardsLabelAndTips) {
    // The current index counts from zero, so 1 marks the second card; tips and the frame label
    // count from one.
    const auto anim = framesOf({0, 0.5, 10}, 1);
    const std::vector<Timeline::Card> cards = Timeline::cards(*anim);
    const std::vector<Timeline::Card> expected = {{0, "No delay", false}, {1, "0.5 sec", true}, {2, "10 sec", false}};
    EXPECT_EQ(cards, expected);
    EXPECT_EQ(cards[0].tip(), "Frame 1: click to show it");
    EXPECT_EQ(cards[2].tip(), "Frame 3: click to show it");
    EXPECT_EQ(Timeline::frameLabel(*framesOf({0, 0, 0}, 0)), "Frame 1 of 3");
    EXPECT_EQ(Timeline::frameLabel(*anim), "Frame 2 of 3");
    // An animation without frames gives an empty list of cards, not a failure.
    EXPECT_TRUE(Timeline::cards(Animation()).empty());
}

TEST(TimelineModel, ButtonRowsChangeOnlyThePlayButton) {
    const auto still = Timeline::buttons(false);
    const auto playing = Timeline::buttons(true);
    const std::vector<std::vector<Timeline::Button>> expected = {
        {
            {"backward.end.fill", "Select first frame", Timeline::Command::first},
            {"backward.frame.fill", "Select previous frame", Timeline::Command::previous},
            {"play.fill", "Play animation", Timeline::Command::play},
            {"forward.frame.fill", "Select next frame", Timeline::Command::next},
        },
        {
            {"square.stack.3d.down.right", "Tween animation frames\u2026", Timeline::Command::tween},
            {"plus.square.on.square", "Duplicates selected frame", Timeline::Command::newFrame},
            {"trash", "Deletes selected frame", Timeline::Command::deleteFrame},
        },
    };
    EXPECT_EQ(still, expected);
    // The playing rows are compared with a copy in which a single entry is changed, so a
    // difference in any other button would fail. The command stays play in both states; only the
    // symbol and the text change.
    auto stopped = expected;
    stopped[0][2] = {"stop.fill", "Stop animation", Timeline::Command::play};
    EXPECT_EQ(playing, stopped);
}

TEST(TimelineModel, PanelMenuEnablesByFrameCount) {
    struct Case {
        int64_t frames;
        bool several;
    };
    // Deleting a frame, tweening and reversing need at least two frames, so they are off at both 0
    // and 1. The other entries stay on at every count, even with no frames at all.
    const Case cases[] = {{0, false}, {1, false}, {2, true}, {40, true}};
    for (const Case& c : cases) {
        const auto entries = Timeline::menu(c.frames);
        ASSERT_EQ(entries.size(), 8u);
        // Entries 3 and 6 hold no value and divide the menu into three groups. Code that walks the
        // list has to test each entry before reading it.
        EXPECT_FALSE(entries[3].has_value());
        EXPECT_FALSE(entries[6].has_value());
        const std::vector<std::optional<Timeline::MenuEntry>> expected = {
            Timeline::MenuEntry{"New Frame", true, Timeline::Command::newFrame},
            Timeline::MenuEntry{"Delete Frame", c.several, Timeline::Command::deleteFrame},
            Timeline::MenuEntry{"Tween\u2026", c.several, Timeline::Command::tween},
            std::nullopt,
            Timeline::MenuEntry{"Make Frames From Layers", true, Timeline::Command::makeFromLayers},
            Timeline::MenuEntry{"Reverse Frames", c.several, Timeline::Command::reverse},
            std::nullopt,
            Timeline::MenuEntry{"Delete Animation", true, Timeline::Command::deleteAnimation},
        };
        EXPECT_EQ(entries, expected) << c.frames << " frames";
    }
}

TEST(TimelineModel, TweenChoicesFollowTheCurrentFrame) {
    using Choices = std::vector<std::pair<std::string, TW>>;
    struct Case {
        int64_t frames, current;
        Choices choices;
    };
    // The first frame offers the frame ahead and the last one; the last frame offers the frame
    // behind and the first one; a frame in between offers both neighbours. A lone frame is first
    // and last at once and has no neighbours, so it gets the two ends.
    const Case cases[] = {
        {3, 0, {{"Next Frame", TW::next}, {"Last Frame", TW::last}}},
        {3, 2, {{"Previous Frame", TW::previous}, {"First Frame", TW::first}}},
        {3, 1, {{"Next Frame", TW::next}, {"Previous Frame", TW::previous}}},
        {1, 0, {{"First Frame", TW::first}, {"Last Frame", TW::last}}},
        {2, 1, {{"Previous Frame", TW::previous}, {"First Frame", TW::first}}},
    };
    for (const Case& c : cases) {
        const auto anim = framesOf(std::vector<double>(size_t(c.frames), 0), c.current);
        EXPECT_EQ(Timeline::tweenChoices(*anim), c.choices) << "frame " << c.current + 1 << " of " << c.frames;
    }
}

// The user's store in a temporary folder and the self-check's store empty.
class TimelineSetting : public testing::Test {
protected:
    AppTests::UserStoreSandbox sandbox;
};

TEST_F(TimelineSetting, StoredInTheUsersDefaultsAndRemovedByNone) {
    EXPECT_EQ(Timeline::setting(), std::nullopt);
    Timeline::setSetting("off");
    EXPECT_EQ(UserDefaults::standard().string("timeline"), "off");
    EXPECT_EQ(Timeline::setting(), "off");
    // Dropping the standard store's object forces a fresh read, which shows that the value was
    // written out and not merely held in memory.
    UserDefaults::resetStandardForTesting();
    EXPECT_EQ(Timeline::setting(), "off");
    Timeline::setSetting(std::nullopt);
    EXPECT_EQ(UserDefaults::standard().object("timeline"), nullptr);
    EXPECT_EQ(Timeline::setting(), std::nullopt);
    // Self-check mode switches to a separate store, which must have stayed empty while the setting
    // was written and removed in the user's.
    AppTests::UserStoreSandbox::selfCheck(true);
    EXPECT_TRUE(UserDefaults::standard().keys().empty());
    AppTests::UserStoreSandbox::selfCheck(false);
}

// The user's "on" is stored first as a marker. In self-check mode it cannot be seen, and setting
// or removing the value there must leave it as it was, which the last line confirms.
TEST_F(TimelineSetting, KeptInMemoryInSelfCheckMode) {
    Timeline::setSetting("on");
    AppTests::UserStoreSandbox::selfCheck(true);
    EXPECT_EQ(Timeline::setting(), std::nullopt);
    Timeline::setSetting("off");
    EXPECT_EQ(UserDefaults::standard().string("timeline"), "off");
    EXPECT_EQ(Timeline::setting(), "off");
    Timeline::setSetting(std::nullopt);
    EXPECT_EQ(UserDefaults::standard().object("timeline"), nullptr);
    AppTests::UserStoreSandbox::selfCheck(false);
    EXPECT_EQ(UserDefaults::standard().string("timeline"), "on");
}

TEST_F(TimelineSetting, WhenTheStripShows) {
    Document plain(10, 10);
    Document animated(10, 10);
    // A single frame is enough for the document to count as animated.
    animated.animation = framesOf({0}, 0);
    struct Case {
        std::optional<std::string> setting;
        const Document* doc;
        bool shown;
    };
    // Only the exact words "on" and "off" decide by themselves, even with no document open. Other
    // values, such as "yes" or a capitalised "On", act as if nothing were set: the strip then
    // shows just when there is a document with an animation.
    const Case cases[] = {
        {"on", nullptr, true},          {"on", &plain, true},           {"on", &animated, true},
        {"off", &animated, false},      {"off", nullptr, false},        {std::nullopt, nullptr, false},
        {std::nullopt, &plain, false},  {std::nullopt, &animated, true}, {"yes", &plain, false},
        {"yes", &animated, true},       {"On", nullptr, false},          {"", &animated, true},
    };
    for (const Case& c : cases) {
        Timeline::setSetting(c.setting);
        EXPECT_EQ(Timeline::shown(c.doc), c.shown)
            << (c.setting ? *c.setting : "(none)") << (c.doc == &animated ? " animated" : c.doc ? " plain" : " none");
    }
    // After none is assigned the strip follows the document again.
    Timeline::setSetting("off");
    Timeline::setSetting(std::nullopt);
    EXPECT_TRUE(Timeline::shown(&animated));
    EXPECT_FALSE(Timeline::shown(&plain));
}

constexpr uint32_t red = 0xFFFF0000u;
constexpr uint32_t blue = 0xFF0000FFu;

// A 40 x 30 picture of a red and a blue layer; frame 0 shows the red alone,
// frame 1 the blue alone, frame 2 the red again.
struct TwoColours {
    TwoColours() : doc(std::make_shared<Document>(40, 30)) {
        for (uint32_t colour : {red, blue}) {
            auto layer = std::make_shared<RasterLayer>();
            // The id must be set before the frames are made, because each frame's looks are keyed
            // by layer id.
            layer->id = doc->newId();
            layer->pixels->fill(RectI(0, 0, 40, 30), colour);
            doc->layers.push_back(layer);
        }
        anim = std::make_shared<Animation>();
        const int64_t r = doc->layers[0]->id;
        const int64_t b = doc->layers[1]->id;
        // Each frame lists both layers with opposite visibility, so exactly one colour shows and a
        // single pixel tells which frame was drawn.
        for (bool redShown : {true, false, true})
            anim->frames.push_back(std::make_shared<AnimFrame>(
                0, std::map<int64_t, LayerLook>{{r, LayerLook{redShown}}, {b, LayerLook{!redShown}}}));
        doc->animation = anim;
    }
    std::shared_ptr<Document> doc;
    std::shared_ptr<Animation> anim;
};

// Lets every queued drawing end, then the results posted back to the main thread arrive.
void drawingsDone() {
    // The pool must finish first. Handling events before that could miss results which the workers
    // post afterwards.
    workThreads().waitForDone();
    AppTests::settle();
}

// One delivered picture with the frame index its job asked for. The order of these records is the
// order of delivery.
struct Put {
    int64_t index;
    std::shared_ptr<Bitmap32> picture;
};

// Makes one job per index, in the order given. Each job holds a reference to the list of puts, so
// that list must outlive the drawing; callers therefore wait before they leave. The optional hook
// runs after the put is recorded, so it sees the list already grown.
std::vector<Timeline::ThumbJob> jobsInto(std::vector<Put>& puts, std::vector<int64_t> indexes,
                                         std::function<void()> after = {}) {
    std::vector<Timeline::ThumbJob> jobs;
    for (int64_t i : indexes)
        jobs.push_back({i, [&puts, i, after](std::shared_ptr<Bitmap32> picture) {
                            puts.push_back({i, std::move(picture)});
                            if (after) after();
                        }});
    return jobs;
}

TEST(TimelineThumbs, EachFrameIsDrawnFromASnapshotAtTheSmallSize) {
    TwoColours picture;
    std::vector<Put> puts;
    // Frame 1 is asked for before frame 0, so the result also shows that pictures arrive in job
    // order and not in frame order.
    Timeline::drawThumbs(*picture.anim, *picture.doc, 24, 18, jobsInto(puts, {1, 0}),
                         std::make_shared<CancelToken>());
    // Edits after the call are not the snapshot's.
    static_cast<RasterLayer&>(*picture.doc->layers[0]).pixels->fill(RectI(0, 0, 40, 30), 0xFF00FF00u);
    picture.doc->layers[1]->visible = false;
    picture.anim->frames[1].edit().looks.clear();
    picture.anim->frames.pop_back();
    drawingsDone();
    ASSERT_EQ(puts.size(), 2u);
    const uint32_t expected[] = {blue, red};
    for (size_t k = 0; k < puts.size(); ++k) {
        ASSERT_NE(puts[k].picture, nullptr);
        EXPECT_EQ(puts[k].picture->w, 24);
        EXPECT_EQ(puts[k].picture->h, 18);
        // The centre of a 24 x 18 picture, well away from edges where scaling could blend colours.
        EXPECT_EQ((*puts[k].picture)(12, 9), expected[k]) << "job " << k;
    }
    EXPECT_EQ(puts[0].index, 1);
}

TEST(TimelineThumbs, ACancelledTokenPutsNothing) {
    TwoColours picture;
    std::vector<Put> puts;
    auto token = std::make_shared<CancelToken>();
    // Cancelled before the call, so no put may arrive even though three jobs were handed over.
    token->cancel();
    Timeline::drawThumbs(*picture.anim, *picture.doc, 24, 18, jobsInto(puts, {0, 1, 2}), token);
    drawingsDone();
    EXPECT_TRUE(puts.empty());
}

TEST(TimelineThumbs, CancellingAfterAPictureKeepsItAndPutsNoMore) {
    TwoColours picture;
    std::vector<Put> puts;
    auto token = std::make_shared<CancelToken>();
    // The token is cancelled from inside the first put. Later pictures may already be drawn by
    // then, so the token has to be looked at before each put and not just before each drawing.
    Timeline::drawThumbs(*picture.anim, *picture.doc, 24, 18, jobsInto(puts, {0, 1, 2}, [token] { token->cancel(); }),
                         token);
    drawingsDone();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].index, 0);
    EXPECT_NE(puts[0].picture, nullptr);
}

TEST(TimelineThumbs, AJobNoLongerWantedIsPassedOverAndTheEndComesAfterThePuts) {
    TwoColours picture;
    std::vector<Put> puts;
    std::vector<size_t> endedAfter;
    Timeline::drawThumbs(
        *picture.anim, *picture.doc, 24, 18, jobsInto(puts, {0, 1, 2}), std::make_shared<CancelToken>(),
        [](int64_t index) { return index != 1; }, [&] { endedAfter.push_back(puts.size()); });
    drawingsDone();
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[0].index, 0);
    EXPECT_EQ(puts[1].index, 2);
    EXPECT_EQ(endedAfter, std::vector<size_t>{2});

    // Cancelled, the end is never told.
    auto token = std::make_shared<CancelToken>();
    token->cancel();
    Timeline::drawThumbs(*picture.anim, *picture.doc, 24, 18, jobsInto(puts, {0}), token, {},
                         [&] { endedAfter.push_back(puts.size()); });
    drawingsDone();
    // Still the one entry from the first run: the cancelled run added none.
    EXPECT_EQ(endedAfter.size(), 1u);
}

// While the picture plays, the small pictures are drawn on a thread that only
// takes what the frames leave: the lowest priority, its loops kept to itself.
TEST(TimelineThumbs, GentleDrawingRunsAloneAtTheLowestPriorityAndDrawsTheSame) {
    TwoColours picture;
    // The starting priority is read because the whole test run may already be at the lowest level,
    // and then the quick drawing could not be expected to rank higher.
    const int mainNice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    std::vector<Put> quick, gentle;
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "gentle" : "quick");
        std::vector<Put>& puts = slow ? gentle : quick;
        // Written on the drawing thread and read on the test's thread, hence atomic. The function
        // that fills it shares ownership, so it stays alive as long as that function does.
        struct Seen {
            std::atomic<int> nice{0};
            std::atomic<int> processors{0};
        };
        auto seen = std::make_shared<Seen>();
        bool ended = false;
        Timeline::drawThumbs(
            *picture.anim, *picture.doc, 24, 18, jobsInto(puts, {0, 1}), std::make_shared<CancelToken>(),
            [seen](int64_t) {
                // The question whether a job is still wanted doubles as a probe, as it is asked on
                // the thread that draws. Linux keeps the nice value per thread, so passing the
                // thread's own id reads that thread's value and not the main one's.
                seen->nice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
                seen->processors = tbb::this_task_arena::max_concurrency();
                return true;
            },
            [&] { ended = true; }, slow);
        // Waits for the end to be told rather than for the pool, so the same wait serves both
        // kinds of drawing, whichever thread does the work.
        ASSERT_TRUE(AppTests::waitUntil([&] { return ended; }));
        ASSERT_EQ(puts.size(), 2u);
        if (slow) {
            // 19 is the weakest nice value on Linux, and a concurrency of 1 means parallel loops
            // started there get no helper threads.
            EXPECT_EQ(seen->nice, 19);
            EXPECT_EQ(seen->processors, 1);
        } else if (mainNice < 19) {
            EXPECT_LT(seen->nice, 19) << "the ordinary drawing keeps the ordinary priority";
        }
    }
    for (size_t k = 0; k < 2; ++k) {
        // Both pictures must exist before they are dereferenced below; a failure here ends the
        // test instead of crashing it.
        ASSERT_TRUE(quick[k].picture && gentle[k].picture);
        EXPECT_EQ(quick[k].index, gentle[k].index);
        const Bitmap32& a = *quick[k].picture;
        const Bitmap32& b = *gentle[k].picture;
        ASSERT_EQ(a.count(), b.count());
        // The counts were found equal first, so the comparison cannot run past the end of the
        // second picture. Every pixel must match: gentle drawing may be slower but not different.
        EXPECT_TRUE(std::equal(a.px, a.px + a.count(), b.px)) << "job " << k;
    }
}

TEST(TimelineThumbs, NoJobsDrawNothing) {
    TwoColours picture;
    std::vector<Put> puts;
    // An empty job list is accepted as it is, with a live token, and leaves nothing to deliver.
    Timeline::drawThumbs(*picture.anim, *picture.doc, 24, 18, {}, std::make_shared<CancelToken>());
    drawingsDone();
    EXPECT_TRUE(puts.empty());
}

} // namespace
} // namespace vintor
