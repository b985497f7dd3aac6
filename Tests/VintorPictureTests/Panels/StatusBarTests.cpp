/*
 * Drives the status bar with a clock moved by hand, so that message timing is checked to the
 * millisecond without waiting. A hint is the resting text; a toast covers it, and work handed to
 * the clock brings the latest hint back 4050 ms later. A standing note covers the hint with no
 * such work and stays until a different hint or a newer message arrives. Setting the clock must
 * come before the first message, or its restore would not be queued here. The remaining cases
 * check geometry, the tool tip for text that is cut, and the painted rule.
 */
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Controls/Theme.hpp"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace vintor;
using namespace std::chrono_literals;

namespace {

// A clock the test moves by hand. Time passing moves both the reading and the
// pending work; a jump moves only the reading, as when a clock is set back
// while timers keep counting down.
class ManualStatusClock {
public:
    // Both functions capture this object's address, so it must stay where it is and outlive every
    // use the bar makes of them.
    StatusClock clock() {
        return {[this] { return now; },
                [this](std::chrono::milliseconds delay, std::function<void()> work) {
                    pending.push_back({delay, std::move(work)});
                }};
    }
    // Moves from one due item to the next instead of jumping to the end, so each piece of work
    // sees the time at which it was due. With work due in 4050 ms, elapsing 60 s passes 4050 ms,
    // runs the work, then passes the other 55950 ms.
    void elapse(std::chrono::milliseconds d) {
        while (true) {
            auto next = std::min_element(pending.begin(), pending.end(),
                                         [](const Work& a, const Work& b) { return a.left < b.left; });
            // Work due exactly at the end of the span still runs, which is why one more
            // millisecond is enough to trigger a restore.
            if (next == pending.end() || next->left > d) break;
            // Copied first, because passTime also lowers the remaining time of this very item, to
            // zero.
            const auto step = next->left;
            passTime(step);
            d -= step;
            // The work is taken out and its entry erased before it runs. It may schedule more
            // work, and growing the vector would invalidate the iterator.
            auto work = std::move(next->work);
            pending.erase(next);
            work();
        }
        passTime(d);
    }
    // The remaining times are left alone, so pending work still comes due after the same span of
    // elapsed time.
    void jump(std::chrono::milliseconds d) { now += d; }
    size_t waiting() const { return pending.size(); }

private:
    struct Work {
        std::chrono::milliseconds left;
        std::function<void()> work;
    };
    void passTime(std::chrono::milliseconds d) {
        now += d;
        for (Work& w : pending) w.left -= d;
    }
    // Starting at 1000 hours leaves room to set the clock back an hour without going below zero.
    StatusClock::Time now = StatusClock::Time(1000h);
    std::vector<Work> pending;
};

QColor statusMessageColour(const StatusBar& bar) { return bar.messageLabel()->palette().color(QPalette::WindowText); }

// The clock is declared before the bar, so it is built first and destroyed last; the bar never
// holds functions of a clock that has gone.
struct StatusBarTest : testing::Test {
    ManualStatusClock time;
    StatusBar bar;
    StatusBarTest() { bar.setClock(time.clock()); }
};

} // namespace

TEST_F(StatusBarTest, AHintShowsAtOnceInTheDimColour) {
    bar.setHint("Drag to paint.");
    EXPECT_EQ(bar.message(), "Drag to paint.");
    EXPECT_EQ(statusMessageColour(bar), Theme::dim());
    EXPECT_FALSE(bar.showingToast());
    bar.setHint("Drag to select.");
    EXPECT_EQ(bar.message(), "Drag to select.");
}

TEST_F(StatusBarTest, MessagesHoldFourSecondsThenTheHintReturns) {
    const struct {
        bool good;
        QColor colour;
    } cases[] = {{false, Theme::text()}, {true, Theme::green()}};
    // One bar serves both cases, so the second also shows that a finished message leaves nothing
    // behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.good);
        bar.setHint("Drag to paint.");
        bar.toast("Saved.", c.good);
        // On the line as soon as the call returns.
        EXPECT_EQ(bar.message(), "Saved.");
        EXPECT_EQ(statusMessageColour(bar), c.colour);
        EXPECT_TRUE(bar.showingToast());
        // The message stops counting as a toast at 4000 ms, but its text stays until the restore
        // runs at 4050 ms. The steps of 3999, 1, 49 and 1 ms land on either side of both edges.
        time.elapse(3999ms);
        EXPECT_TRUE(bar.showingToast());
        time.elapse(1ms);
        EXPECT_FALSE(bar.showingToast());
        // The line changes back only when the restore runs.
        time.elapse(49ms);
        EXPECT_EQ(bar.message(), "Saved.");
        time.elapse(1ms);
        EXPECT_EQ(bar.message(), "Drag to paint.");
        EXPECT_EQ(statusMessageColour(bar), Theme::dim());
        EXPECT_EQ(time.waiting(), 0u);
    }
}

TEST_F(StatusBarTest, TheNewestMessageWinsAndKeepsItsFullTime) {
    bar.setHint("Drag to paint.");
    bar.toast("First.", false);
    time.elapse(2s);
    bar.toast("Second.", true);
    EXPECT_EQ(bar.message(), "Second.");
    EXPECT_EQ(statusMessageColour(bar), Theme::green());
    // The first message's restore finds the second still owning the line.
    time.elapse(2050ms);
    EXPECT_EQ(bar.message(), "Second.");
    EXPECT_EQ(statusMessageColour(bar), Theme::green());
    time.elapse(1999ms);
    EXPECT_EQ(bar.message(), "Second.");
    time.elapse(1ms);
    EXPECT_EQ(bar.message(), "Drag to paint.");
}

TEST_F(StatusBarTest, AHintGivenDuringAMessageComesBackAfterIt) {
    bar.setHint("Drag to paint.");
    bar.toast("Guides locked.", false);
    // The new hint is remembered but not shown; the restore then brings back this one rather than
    // the hint the message covered.
    bar.setHint("Drag to select.");
    EXPECT_EQ(bar.message(), "Guides locked.");
    EXPECT_EQ(statusMessageColour(bar), Theme::text());
    time.elapse(StatusBar::restoreDelay);
    EXPECT_EQ(bar.message(), "Drag to select.");
    EXPECT_EQ(statusMessageColour(bar), Theme::dim());
}

// What opening could not do is not gone when the user looks back four seconds later.
TEST_F(StatusBarTest, AStandingNoteKeepsTheLineUntilTheUserMovesOn) {
    bar.setHint("Drag to paint.");
    bar.toast("Earlier.", true);
    bar.standingNote("Only the first frame is open.");
    EXPECT_EQ(bar.message(), "Only the first frame is open.");
    EXPECT_EQ(statusMessageColour(bar), Theme::text());
    EXPECT_TRUE(bar.showingStandingNote());
    EXPECT_TRUE(bar.showingToast()) << "the hint waits";
    // Neither time, nor the earlier message's end, nor the same hint again ends it.
    time.elapse(60s);
    bar.setHint("Drag to paint.");
    EXPECT_EQ(bar.message(), "Only the first frame is open.");
    // Nothing is left waiting: the earlier restore has run, and the note queued no work of its
    // own.
    EXPECT_EQ(time.waiting(), 0u);

    // Another tool's hint takes the line at once.
    bar.setHint("Drag to select.");
    EXPECT_FALSE(bar.showingStandingNote());
    EXPECT_EQ(bar.message(), "Drag to select.");
    EXPECT_EQ(statusMessageColour(bar), Theme::dim());

    // So does a newer message, which then ends in its time as ever.
    bar.standingNote("Parts of this picture could not be read.");
    bar.toast("Saved.", true);
    EXPECT_FALSE(bar.showingStandingNote());
    EXPECT_EQ(bar.message(), "Saved.");
    time.elapse(StatusBar::restoreDelay);
    EXPECT_EQ(bar.message(), "Drag to select.");
}

TEST_F(StatusBarTest, AnEmptyMessageBlanksTheLineForItsTime) {
    bar.setHint("Drag to paint.");
    bar.toast("", false);
    EXPECT_EQ(bar.message(), "");
    // An empty text is still a message, so whether one is showing cannot be judged by the text on
    // the line.
    EXPECT_TRUE(bar.showingToast());
    time.elapse(4049ms);
    EXPECT_EQ(bar.message(), "");
    time.elapse(1ms);
    EXPECT_EQ(bar.message(), "Drag to paint.");
}

TEST_F(StatusBarTest, AClockSetBackCannotKeepAMessageUp) {
    bar.setHint("Drag to paint.");
    bar.toast("Saved.", true);
    // The clock goes back an hour while the restore counts down.
    time.jump(-1h);
    bar.setHint("Drag to select.");
    EXPECT_EQ(bar.message(), "Saved.");
    time.elapse(StatusBar::restoreDelay);
    EXPECT_EQ(bar.message(), "Drag to select.");
    EXPECT_EQ(statusMessageColour(bar), Theme::dim());
    EXPECT_FALSE(bar.showingToast());
    // And hints show at once again afterwards.
    bar.setHint("Click to fill.");
    EXPECT_EQ(bar.message(), "Click to fill.");
}

TEST_F(StatusBarTest, AClockSetBackBetweenMessagesStillEndsTheNewest) {
    bar.setHint("Drag to paint.");
    bar.toast("First.", false);
    time.elapse(1s);
    bar.toast("Second.", false);
    time.jump(-1h);
    // The older restore leaves the newer message alone...
    time.elapse(3050ms);
    EXPECT_EQ(bar.message(), "Second.");
    // ...and the newer one's own restore ends it.
    time.elapse(1s);
    EXPECT_EQ(bar.message(), "Drag to paint.");
    EXPECT_FALSE(bar.showingToast());
}

TEST(StatusBar, ARestoreAfterTheBarIsGoneDoesNothing) {
    ManualStatusClock time;
    auto bar = std::make_unique<StatusBar>();
    bar->setClock(time.clock());
    bar->toast("Saved.", true);
    // The queued work belongs to the clock and survives the bar, so when it runs it must notice
    // that the bar is gone and touch nothing.
    bar.reset();
    EXPECT_EQ(time.waiting(), 1u);
    time.elapse(StatusBar::restoreDelay);
    EXPECT_EQ(time.waiting(), 0u);
}

TEST(StatusBar, TheInfoLineIsOnlyWhatTheWindowWrites) {
    ManualStatusClock time;
    StatusBar bar;
    bar.setClock(time.clock());
    bar.setInfo("12, 4     100%     40 \u00d7 30 px");
    bar.toast("Saved.", true);
    bar.setHint("Drag to paint.");
    time.elapse(StatusBar::restoreDelay);
    EXPECT_EQ(bar.info(), "12, 4     100%     40 \u00d7 30 px");
    // The mask drops the vertical flags, so only the horizontal alignment is compared.
    EXPECT_EQ(bar.infoLabel()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST(StatusBar, LinesFollowTheBarsWidth) {
    const struct {
        int width;
        // The info line is 330 wide and ends 12 from the right edge; the message line starts at 12
        // and stops 12 short of it. At 800 wide the info line starts at 800 - 342 = 458, and the
        // message line gets 458 - 24 = 434.
        QRect info, hint;
    } cases[] = {
        {800, {458, 4, 330, 16}, {12, 4, 434, 16}},
        {1400, {1058, 4, 330, 16}, {12, 4, 1034, 16}},
        // Too narrow for a message line: it shrinks to nothing.
        {300, {-42, 4, 330, 16}, {12, 4, 0, 16}},
    };
    StatusBar bar;
    // Shown first, because Qt holds back resize events for a hidden widget and the lines would not
    // move with each resize.
    bar.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        bar.resize(c.width, 24);
        EXPECT_EQ(bar.infoLabel()->geometry(), c.info);
        EXPECT_EQ(bar.messageLabel()->geometry(), c.hint);
    }
}

TEST(StatusBar, ALongMessageTakesTheInfoLinesEmptyRoomThenShowsWholeInItsTip) {
    const QString info = "12, 4     100%     40 \u00d7 30 px";
    const QString saved = "Saved as Photoshop: the layer \u201cGlow\u201d keeps its pixels but not its effects; "
                          "2 text layers are kept as pixels";
    ManualStatusClock time;
    StatusBar bar;
    bar.setClock(time.clock());
    bar.show();
    bar.setInfo(info);
    // Both texts are measured in the labels' own fonts, so the limits below hold for whatever font
    // the machine provides.
    const int infoText = QFontMetrics(bar.infoLabel()->font()).horizontalAdvance(info);
    const int savedText = QFontMetrics(bar.messageLabel()->font()).horizontalAdvance(saved);
    const struct {
        int width;
        bool cut;
    } cases[] = {{600, true}, {1400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        bar.resize(c.width, 24);
        bar.setHint("Drag to paint.");
        // A short line keeps its place, and needs no tip.
        EXPECT_EQ(bar.messageLabel()->width(), c.width - 366);
        EXPECT_TRUE(bar.messageLabel()->toolTip().isEmpty());
        bar.toast(saved, false);
        const QRect line = bar.messageLabel()->geometry();
        EXPECT_EQ(bar.message(), saved);
        // The info text is right-aligned, so it starts its own width plus 12 from the bar's edge.
        // The message must end at least 12 before that, even where it overlaps the info label's
        // empty part.
        EXPECT_LE(line.right() + 12, c.width - 12 - infoText) << "runs into the info text";
        if (c.cut) {
            // The 36 is three gaps of 12: before the message, between the two texts and after the
            // info text.
            EXPECT_EQ(line.width(), c.width - 36 - infoText);
            EXPECT_EQ(bar.messageLabel()->toolTip(), saved);
        } else {
            EXPECT_GE(line.width(), savedText);
            EXPECT_TRUE(bar.messageLabel()->toolTip().isEmpty());
        }
        time.elapse(StatusBar::restoreDelay);
        EXPECT_EQ(bar.message(), "Drag to paint.");
        // The borrowed room is given back with the hint, so the line is as narrow as before the
        // message.
        EXPECT_EQ(bar.messageLabel()->width(), c.width - 366);
        EXPECT_TRUE(bar.messageLabel()->toolTip().isEmpty());
    }
}

TEST(StatusBar, IsAPanelWithARuleAlongItsTop) {
    StatusBar bar;
    EXPECT_EQ(bar.fill, Theme::panel());
    EXPECT_TRUE(bar.topLine);
    EXPECT_FALSE(bar.bottomLine || bar.leftLine || bar.rightLine);
    bar.resize(400, 24);
    const QImage shot = bar.grab().toImage();
    // The middle of the top row has the rule's colour. The bottom row and the left edge have the
    // plain fill, so the flags checked above also hold in what is painted.
    EXPECT_EQ(shot.pixelColor(200, 0), Theme::line());
    EXPECT_EQ(shot.pixelColor(200, 23), Theme::panel());
    EXPECT_EQ(shot.pixelColor(0, 12), Theme::panel());
}
