// The Timeline's player: each step aimed at its frame's due time on an
// injected clock, limited and endless looping, the shortest frame, a late
// step counting afresh, stopping and what it leaves in the history, and one
// run on the real timer while a menu is open.

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Timeline/TimelinePlayer.hpp"

#include "AppTestSupport.hpp"

#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace vintor {
namespace {

// A clock that moves only when told, and the one call waiting on it.
struct Clock {
    double now = 0;
    std::optional<double> at;
    std::function<void()> fire;

    // Moves to the waiting call's time and makes it; false when none waits.
    bool next() {
        if (!at) return false;
        now = std::max(now, *at);
        at.reset();
        std::function<void()> call = std::move(fire);
        fire = {};
        call();
        return true;
    }
};

class ClockTicker final : public TimelinePlayer::Ticker {
public:
    explicit ClockTicker(std::shared_ptr<Clock> clock) : clock(std::move(clock)) {}
    double now() const override { return clock->now; }
    void start(double seconds, std::function<void()> fire) override {
        clock->at = clock->now + seconds;
        clock->fire = std::move(fire);
    }
    void cancel() override {
        clock->at.reset();
        clock->fire = {};
    }

private:
    std::shared_ptr<Clock> clock;
};

// A one-layer picture whose animation has frames of the given delays, its
// history one step "Open" holding that animation; played the way the window
// plays it, each step taking work(step) seconds of the clock.
struct Playback {
    Playback(std::vector<double> delays, int64_t current, int64_t loops, bool injected = true) {
        doc = AppTests::whitePicture(8, 8);
        auto anim = Animation::start(*doc);
        anim->frames.clear();
        for (double d : delays) anim->frames.push_back(std::make_shared<AnimFrame>(d));
        anim->record(*doc);
        anim->current = current;
        anim->loops = loops;
        doc->animation = anim;
        doc->history().reset("Open");
        if (injected) player.setTicker(std::make_unique<ClockTicker>(clock));
        player.onStep = [this] { step(); };
    }

    void play() {
        player.doc = doc;
        player.loops = 0;
        player.schedule(doc->animation->frames[size_t(doc->animation->current)]->delay);
    }

    void step() {
        std::shared_ptr<Document> d = player.doc.lock();
        if (!player.playing() || !d || !d->animation || d->animation->frames.size() < 2) {
            player.stop();
            return;
        }
        Animation& anim = *d->animation;
        int64_t next = anim.current + 1;
        if (next >= int64_t(anim.frames.size())) {
            ++player.loops;
            if (anim.loops > 0 && player.loops >= anim.loops) {
                stoppedAt = clock->now;
                player.stop();
                return;
            }
            next = 0;
        }
        anim.show(*d, next);
        shown.push_back(next);
        times.push_back(clock->now);
        if (work) clock->now += work(shown.size());
        player.schedule(anim.frames[size_t(next)]->delay);
    }

    // Runs steps until playback ends; false when it had not ended after many.
    bool runOut() {
        for (int i = 0; i < 1000 && player.playing(); ++i) clock->next();
        return !player.playing();
    }

    std::shared_ptr<Clock> clock = std::make_shared<Clock>();
    std::shared_ptr<Document> doc;
    TimelinePlayer player;
    std::function<double(size_t)> work;
    std::vector<int64_t> shown;
    std::vector<double> times;
    std::optional<double> stoppedAt;
};

void expectTimes(const std::vector<double>& times, const std::vector<double>& expected) {
    ASSERT_EQ(times.size(), expected.size());
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected[i], 1e-9) << "step " << i + 1;
}

TEST(TimelinePlayer, OncePlaysToTheLastFrameAndStopsThereWithoutAStep) {
    Playback p({0.1, 0.1, 0.1}, 0, 1);
    const size_t steps = p.doc->history().stateList().size();
    p.play();
    EXPECT_TRUE(p.player.playing());
    ASSERT_TRUE(p.runOut());
    EXPECT_EQ(p.shown, (std::vector<int64_t>{1, 2}));
    expectTimes(p.times, {0.1, 0.2});
    ASSERT_TRUE(p.stoppedAt);
    EXPECT_NEAR(*p.stoppedAt, 0.3, 1e-9);
    EXPECT_EQ(p.doc->animation->current, 2);
    EXPECT_EQ(p.doc->history().stateList().size(), steps);
    EXPECT_EQ(p.doc->history().current()->animation->current, 2);
    EXPECT_EQ(p.doc->history().current()->title, "Open");
    EXPECT_TRUE(p.player.doc.expired());
}

TEST(TimelinePlayer, LoopingThreeShowsEachPassAndStopsOnTheLast) {
    Playback p({0.2, 0.1, 0.5}, 0, 3);
    p.play();
    ASSERT_TRUE(p.runOut());
    EXPECT_EQ(p.shown, (std::vector<int64_t>{1, 2, 0, 1, 2, 0, 1, 2}));
    // Each frame stays its own delay: frame 1 0.2 s, frame 2 0.1 s, frame 3 0.5 s.
    expectTimes(p.times, {0.2, 0.3, 0.8, 1.0, 1.1, 1.6, 1.8, 1.9});
    EXPECT_EQ(p.player.loops, 3);
    EXPECT_EQ(p.doc->animation->current, 2);
}

TEST(TimelinePlayer, TheLastFrameWithLoopingOnceStopsAfterItsDelay) {
    Playback p({0.1, 0.1, 0.4}, 2, 1);
    p.play();
    ASSERT_TRUE(p.runOut());
    EXPECT_TRUE(p.shown.empty());
    ASSERT_TRUE(p.stoppedAt);
    EXPECT_NEAR(*p.stoppedAt, 0.4, 1e-9);
}

TEST(TimelinePlayer, NoFrameIsShorterThanTheShortest) {
    struct Case {
        double delay;
    };
    const Case cases[] = {{0}, {-3}, {0.01}, {std::numeric_limits<double>::quiet_NaN()}};
    for (const Case& c : cases) {
        Playback p({c.delay, c.delay, c.delay}, 0, 0);
        p.play();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(p.clock->next());
        expectTimes(p.times, {0.03, 0.06, 0.09, 0.12, 0.15});
        EXPECT_EQ(p.shown, (std::vector<int64_t>{1, 2, 0, 1, 2}));
        EXPECT_TRUE(p.player.stop());
    }
}

TEST(TimelinePlayer, StepsAimAtDueTimesWhateverTheirWorkTakes) {
    struct Case {
        const char* name;
        std::function<double(size_t)> work;
        std::vector<double> times;
    };
    const Case cases[] = {
        {"no work", [](size_t) { return 0.0; }, {0.1, 0.2, 0.3, 0.4, 0.5}},
        // Counting each delay after the step's work would give 0.1, 0.12, 0.24, ...
        {"a fifth of each frame", [](size_t) { return 0.02; }, {0.1, 0.2, 0.3, 0.4, 0.5}},
        {"nearly a frame", [](size_t) { return 0.099; }, {0.1, 0.2, 0.3, 0.4, 0.5}},
        // Late, but by less than a frame: the next one still comes at its time.
        {"one step late", [](size_t s) { return s == 2 ? 0.15 : 0.0; }, {0.1, 0.2, 0.35, 0.4, 0.5}},
        // Over a frame late: counted afresh from then, no hurry through the missed ones.
        {"one step very late", [](size_t s) { return s == 2 ? 0.45 : 0.0; }, {0.1, 0.2, 0.65, 0.75, 0.85}},
        {"every step slow", [](size_t) { return 0.25; }, {0.1, 0.35, 0.6, 0.85, 1.1}},
    };
    for (const Case& c : cases) {
        Playback p({0.1, 0.1, 0.1, 0.1}, 0, 0);
        p.work = c.work;
        p.play();
        for (size_t i = 0; i < c.times.size(); ++i) ASSERT_TRUE(p.clock->next()) << c.name;
        SCOPED_TRACE(c.name);
        expectTimes(p.times, c.times);
        p.player.stop();
    }
}

TEST(TimelinePlayer, ThePendingStepIsDueADelayAfterTheStart) {
    Playback p({0.25, 0.1}, 0, 0);
    p.clock->now = 3;
    EXPECT_EQ(p.player.due(), std::nullopt);
    p.play();
    ASSERT_TRUE(p.player.due());
    EXPECT_NEAR(*p.player.due(), 3.25, 1e-12);
    // A second schedule replaces the first: one step waits, never two.
    p.player.schedule(1);
    EXPECT_NEAR(*p.player.due(), 4, 1e-12);
    ASSERT_TRUE(p.clock->next());
    EXPECT_EQ(p.shown.size(), 1u);
    EXPECT_NEAR(p.times[0], 4, 1e-12);
}

TEST(TimelinePlayer, StopSaysWhetherItWasPlayingAndCancelsTheStep) {
    Playback p({0.1, 0.1, 0.1}, 0, 0);
    EXPECT_FALSE(p.player.stop());
    p.play();
    EXPECT_TRUE(p.player.stop());
    EXPECT_FALSE(p.player.playing());
    EXPECT_FALSE(p.clock->at.has_value());
    EXPECT_FALSE(p.player.stop());
    EXPECT_TRUE(p.player.doc.expired());
    EXPECT_FALSE(p.clock->next());
    EXPECT_TRUE(p.shown.empty());
}

TEST(TimelinePlayer, StoppingAmendsTheStateOnlyWhenAnotherFrameShows) {
    Playback p({0.1, 0.1, 0.1}, 0, 0);
    History& history = p.doc->history();
    const DocStatePtr open = history.current();
    p.play();
    EXPECT_TRUE(p.player.stop());
    EXPECT_EQ(history.current(), open);

    p.play();
    ASSERT_TRUE(p.clock->next());
    EXPECT_EQ(history.current(), open);
    EXPECT_EQ(history.current()->animation->current, 0);
    EXPECT_TRUE(p.player.stop());
    EXPECT_NE(history.current(), open);
    EXPECT_EQ(history.current()->animation->current, 1);
    EXPECT_EQ(history.stateList().size(), 1u);
    EXPECT_EQ(history.current()->title, "Open");
}

TEST(TimelinePlayer, APlayedDocumentThatWentAwayStopsQuietly) {
    Playback p({0.1, 0.1, 0.1}, 0, 0);
    p.play();
    std::weak_ptr<Document> gone = p.doc;
    p.doc.reset();
    ASSERT_TRUE(gone.expired());
    ASSERT_TRUE(p.clock->next());
    EXPECT_FALSE(p.player.playing());
    EXPECT_TRUE(p.shown.empty());
}

TEST(TimelinePlayer, AStepThatGoesNowhereEndsPlayback) {
    Playback p({0.1, 0.1, 0.1}, 0, 0);
    p.player.onStep = nullptr;
    p.play();
    ASSERT_TRUE(p.clock->next());
    EXPECT_FALSE(p.player.playing());
    EXPECT_TRUE(p.player.doc.expired());
}

// Delays past what a timer counts in milliseconds wait rather than firing at once.
TEST(TimelinePlayer, TheRealTimerWaitsOutHugeDelays) {
    for (double delay : {1e12, std::numeric_limits<double>::infinity()}) {
        Playback p({0, 0}, 0, 0, false);
        p.player.doc = p.doc;
        p.player.schedule(delay);
        AppTests::settle();
        EXPECT_TRUE(p.player.playing()) << delay;
        EXPECT_TRUE(p.shown.empty()) << delay;
        EXPECT_TRUE(p.player.stop());
    }
}

// The real timer fires while a menu runs its own event loop.
TEST(TimelinePlayer, TheRealTimerPlaysWhileAMenuIsOpen) {
    Playback p({0, 0, 0}, 0, 2, false);
    QMenu menu;
    menu.addAction("Nothing");
    bool menuOpen = false;
    std::vector<bool> stepsInMenu;
    p.player.onStep = [&] {
        stepsInMenu.push_back(menuOpen);
        p.step();
        // Bounded, so a player that never ends cannot keep the menu open.
        if (!p.player.playing() || stepsInMenu.size() >= 20) menu.close();
    };
    QTimer::singleShot(0, &menu, [&] {
        menuOpen = true;
        p.play();
        // Nor one that never fires.
        QTimer::singleShot(20000, &menu, [&] { menu.close(); });
        menu.exec(QPoint(0, 0));
        menuOpen = false;
    });
    ASSERT_TRUE(AppTests::waitUntil([&] { return !p.shown.empty() && !p.player.playing() && !menuOpen; }));
    EXPECT_EQ(p.shown, (std::vector<int64_t>{1, 2, 0, 1, 2}));
    EXPECT_EQ(stepsInMenu, std::vector<bool>(6, true));
    EXPECT_EQ(p.doc->history().current()->animation->current, 2);
}

} // namespace
} // namespace vintor
