// The Timeline panel: its height and looks, the frame cards and their small
// pictures, the coalesced rebuild, the delay and panel menus, the loops popup
// and the control row, marking the current frame, and the panel in a window.

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "AppTestSupport.hpp"
#include "TestHosts.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// The window's side of the panel, writing down what the panel asks for.
class RecordingTimelineHost : public TimelinePanelHost {
public:
    // One line for each request, in the order they arrive. Tests compare the whole list, so a
    // request too many fails as surely as a missing one.
    std::vector<std::string> calls;
    // The command is written as its number in the enum, the same text that command() below builds
    // for the expected side.
    void timelineCommand(Timeline::Command command) override {
        calls.push_back("command " + std::to_string(int(command)));
    }
    void createFrameAnimation() override { calls.push_back("create"); }
    void selectFrame(int64_t index) override { calls.push_back("select " + std::to_string(index)); }
    // std::to_string writes a double with six decimals, so 0.2 becomes "0.200000". Expected lists
    // have to build the number the same way and not write it out by hand.
    void setFrameDelay(int64_t index, double seconds) override {
        calls.push_back("delay " + std::to_string(index) + " " + std::to_string(seconds));
    }
    void askFrameDelay(int64_t index, double from) override {
        calls.push_back("ask " + std::to_string(index) + " " + std::to_string(from));
    }
    void setLoops(int64_t loops) override { calls.push_back("loops " + std::to_string(loops)); }
    void toggleTimeline() override { calls.push_back("toggle"); }
};

std::string command(Timeline::Command c) { return "command " + std::to_string(int(c)); }

class TimelinePanelTest : public ::testing::Test {
protected:
    // With the setting cleared, whether the panel shows depends on the picture having an
    // animation. The recording host goes into the model before the panel gets the model, so from
    // the first rebuild on, requests end up in `commands`.
    void SetUp() override {
        Timeline::setSetting(std::nullopt);
        model.timelineHost = &commands;
        panel.host = &model;
        panel.resize(900, 156);
        panel.show();
    }
    // Runs while the fixture's members still exist, so events handled here still find the panel,
    // the model and the host alive.
    void TearDown() override { settle(); }

    // An animation of delays.size() frames, showing frame `current`.
    Animation& animate(const std::vector<double>& delays, int64_t current = 0) {
        // Replaces whatever animation the picture had, so a test can call this again for another
        // case. start() gives the first frame and the loop adds the rest: three delays mean two
        // duplicates. `current` is written last and is only an index, so the layers are not
        // changed to match it. Nothing is committed and the panel is not told; a test that needs
        // either does it itself.
        picture->animation = Animation::start(*picture);
        Animation& anim = *picture->animation;
        for (size_t i = 1; i < delays.size(); ++i) anim.duplicate();
        for (size_t i = 0; i < delays.size(); ++i) anim.frames[i].edit().delay = delays[i];
        anim.current = current;
        return anim;
    }
    // The cards any part of which the strip's view shows, in order.
    std::vector<int64_t> cardsInView() {
        // Positions are taken in the viewport's own coordinates, so scrolling is already counted
        // in. A card cut off at the edge still counts, but the gap of 4 between cards does not:
        // scrolled to 86, card 0 covers -86 to -3 and is out, while card 1 starts at 2 and is in.
        const QRect view = panel.scroll->viewport()->rect();
        std::vector<int64_t> seen;
        for (size_t i = 0; i < panel.cards.size(); ++i)
            if (view.intersects(QRect(panel.cards[i]->mapTo(panel.scroll->viewport(), QPoint(0, 0)), QSize(84, 96))))
                seen.push_back(int64_t(i));
        return seen;
    }
    // Separators are kept as "-", so a title's place in this list is also its index in actions(),
    // which the tests use to trigger entries.
    std::vector<std::string> entryTitles(QMenu* menu) {
        std::vector<std::string> out;
        for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return out;
    }

    // The order of these members matters. They are built from the top down and destroyed from the
    // bottom up, so the sandbox outlives the rest, and the panel goes first, while the model and
    // host it points to still exist.
    UserStoreSandbox store;
    std::shared_ptr<Document> picture = whitePicture(300, 200);
    PictureWindowModel model{picture};
    RecordingTimelineHost commands;
    TimelinePanel panel;
};

TEST_F(TimelinePanelTest, HiddenAndLowWithoutAnAnimationThenOneCardAndTall) {
    panel.rebuild();
    EXPECT_FALSE(panel.shown);
    EXPECT_EQ(panel.wantedHeight, 52);
    EXPECT_TRUE(panel.cards.empty());
    // Hidden means nothing is built, not even the empty state; that needs the setting to be "on",
    // as the next test shows.
    EXPECT_FALSE(panel.emptyView);

    animate({0});
    panel.rebuild();
    EXPECT_TRUE(panel.shown);
    EXPECT_EQ(panel.wantedHeight, 156);
    ASSERT_EQ(panel.cards.size(), 1u);
    EXPECT_EQ(panel.cards[0]->number->text(), "1");
    EXPECT_EQ(panel.cards[0]->delay->text(), "No delay \u25BE");
    EXPECT_EQ(panel.cards[0]->toolTip(), "Frame 1: click to show it");
    EXPECT_TRUE(panel.cards[0]->selected);
    EXPECT_EQ(panel.frameLabel->text(), "Frame 1 of 1");
    ASSERT_TRUE(panel.loopsPopup);
    EXPECT_EQ(panel.loopsPopup->currentText(), "Forever");
    // 156 less 16 of margins and the 30 of the control row.
    EXPECT_EQ(panel.scroll->height(), 110);
    EXPECT_FALSE(panel.scroll->isHidden());
    EXPECT_FALSE(panel.controls->isHidden());
}

TEST_F(TimelinePanelTest, TheEmptyStateOffersCreateFrameAnimationWhenSwitchedOn) {
    Timeline::setSetting("on");
    panel.rebuild();
    EXPECT_TRUE(panel.shown);
    // The empty state keeps the low height. Only a strip with cards asks for 156.
    EXPECT_EQ(panel.wantedHeight, 52);
    ASSERT_TRUE(panel.createButton);
    EXPECT_EQ(panel.createButton->text(), "Create Frame Animation");
    EXPECT_EQ(panel.createButton->toolTip(), "The picture as it is now becomes the first frame");
    EXPECT_TRUE(panel.scroll->isHidden());
    EXPECT_TRUE(panel.controls->isHidden());
    // The recording host makes no animation, so the click leaves the picture as it was and the
    // list shows just the request.
    panel.createButton->click();
    EXPECT_EQ(commands.calls, std::vector<std::string>{"create"});

    // "off" wins over an animation that exists. The rebuild also has to let go of the create
    // button made above, or the pointer would still be set.
    Timeline::setSetting("off");
    animate({0, 0});
    panel.rebuild();
    EXPECT_FALSE(panel.shown);
    EXPECT_TRUE(panel.cards.empty());
    EXPECT_FALSE(panel.createButton);
}

TEST_F(TimelinePanelTest, CardsStand88ApartAndThoseInViewAndBesideItGetPictures) {
    animate(std::vector<double>(200, 0.1), 199);
    panel.rebuild();
    ASSERT_EQ(panel.cards.size(), 200u);
    for (size_t i : {size_t(0), size_t(1), size_t(199)}) {
        EXPECT_EQ(panel.cards[i]->geometry(), QRect(int(88 * i), 0, 84, 96)) << i;
        EXPECT_EQ(panel.cards[i]->number->text().toStdString(), std::to_string(i + 1));
    }
    // A 300 x 200 picture gets 72 x 48 centred in the 84 x 54 area 20 from the top.
    EXPECT_EQ(panel.cards[0]->thumb->geometry(), QRect(6, 23, 72, 48));
    // 17600 wide, counting the gap of 4 that follows the last card as well.
    EXPECT_EQ(panel.strip->size(), QSize(88 * 200, 96));
    // The last card is current, so the strip is scrolled just far enough to show it whole.
    QScrollBar* bar = panel.scroll->horizontalScrollBar();
    const int view = panel.scroll->viewport()->width();
    // The last card ends at 17512 + 84 = 17596, so the bar stands 4 short of its maximum.
    // Scrolling simply to the end would miss this by the width of the gap.
    EXPECT_EQ(panel.cards[199]->x() + 84 - bar->value(), view);

    // The cards in view are drawn first, left to right, then as many again on
    // each side; nothing further away.
    const std::vector<int64_t> shown = cardsInView();
    ASSERT_GE(shown.size(), 10u);
    // Only the front of the queue is compared, since the cards of the margin follow those in view.
    EXPECT_EQ(std::vector<int64_t>(panel.thumbJobs.begin(), panel.thumbJobs.begin() + long(shown.size())), shown);
    EXPECT_EQ(panel.thumbsLast, 199);
    // The margin is as wide as the view, and on the right it is cut off at the last card. With
    // eleven cards in view, 189 to 199, the range starts at 189 - 11 = 178 and holds 22 cards.
    EXPECT_EQ(panel.thumbsFirst, shown.front() - int64_t(shown.size()));
    EXPECT_EQ(int64_t(panel.thumbJobs.size()), panel.thumbsLast - panel.thumbsFirst + 1);
    // Both ends are included, matching thumbsFirst and thumbsLast.
    const auto drawnFrom = [&](int64_t first, int64_t last) {
        for (int64_t i = first; i <= last; ++i)
            if (panel.cards[size_t(i)]->thumb->pixmap().isNull()) return false;
        return true;
    };
    // Looks through all 200 cards and not just the range, so a picture drawn or kept outside it is
    // noticed.
    const auto pictures = [&] {
        std::vector<int64_t> with;
        for (size_t i = 0; i < panel.cards.size(); ++i)
            if (!panel.cards[i]->thumb->pixmap().isNull()) with.push_back(int64_t(i));
        return with;
    };
    ASSERT_TRUE(waitUntil([&] { return drawnFrom(panel.thumbsFirst, panel.thumbsLast); }));
    // Gives a stray picture the chance to arrive before they are counted; without it a card drawn
    // beyond the margin could come too late to be seen.
    settle();
    EXPECT_EQ(int64_t(pictures().size()), panel.thumbsLast - panel.thumbsFirst + 1) << "none beyond the margin";

    // Scrolled by the user to the start: the cards that come into view are
    // drawn, those far behind let their pictures go, and the strip stays put.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_EQ(bar->value(), 0);
    // The new range has to be waited for as well as the pictures. Until thumbsFirst is 0,
    // thumbsLast still belongs to the far end, and the check would ask for cards that are not
    // going to be drawn.
    ASSERT_TRUE(waitUntil([&] { return panel.thumbsFirst == 0 && drawnFrom(0, panel.thumbsLast); }));
    settle();
    EXPECT_EQ(bar->value(), 0);
    // At the start the margin on the left is the one cut off. The view begins at a card's edge
    // here, as it ended at one before, so the same number fits: eleven in view are 0 to 10, and
    // eleven more end at 21.
    EXPECT_EQ(panel.thumbsLast, 2 * int64_t(shown.size()) - 1);
    EXPECT_EQ(int64_t(pictures().size()), panel.thumbsLast + 1);
    EXPECT_TRUE(panel.cards[199]->thumb->pixmap().isNull());

    // Chosen again, a frame far along is scrolled to and drawn.
    picture->animation->current = 120;
    // No rebuild is asked for: marking by itself has to scroll, move the range and queue the cards
    // of the new place.
    panel.markCurrent();
    EXPECT_TRUE(panel.scroll->viewport()->rect().contains(
        QRect(panel.cards[120]->mapTo(panel.scroll->viewport(), QPoint(0, 0)), QSize(84, 96))));
    EXPECT_TRUE(waitUntil([&] { return !panel.cards[120]->thumb->pixmap().isNull(); }));
    EXPECT_TRUE(panel.cards[0]->thumb->pixmap().isNull());
}

TEST_F(TimelinePanelTest, WhilePlayingTheCardsThatComeIntoViewAreDrawnAsTheyCome) {
    Animation& anim = animate(std::vector<double>(200, 0.1), 0);
    // Pictures are kept for a step of the history. Committing first means that both rebuilds below
    // see the same step; one replaced in between would have the frames drawn again.
    picture->history().commit("Animate");
    panel.rebuild();
    // With frame 0 current, the right end of the range lies in the margin and comes after the
    // cards in view, so its picture is a good sign that the drawing is nearly through.
    ASSERT_TRUE(waitUntil([&] { return !panel.cards[size_t(panel.thumbsLast)]->thumb->pixmap().isNull(); }));
    settle();
    // schedule() is enough to make playing() true. The test moves anim.current itself, so it does
    // not depend on when the player would.
    panel.player().schedule(10);
    ASSERT_TRUE(panel.player().playing());
    // A rebuild while playing puts back the pictures kept and draws none again.
    panel.rebuild();
    EXPECT_TRUE(panel.thumbJobs.empty());
    // Checked before the event loop runs again, so the picture can only have been put back by the
    // rebuild itself.
    EXPECT_FALSE(panel.cards[0]->thumb->pixmap().isNull());
    // Playing on, the strip follows the frame shown and draws the cards it brings
    // into view, those in view first, as scrolling by hand does.
    anim.current = 150;
    panel.markCurrent();
    settle();
    const std::vector<int64_t> shown = cardsInView();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), 150) != shown.end());
    ASSERT_FALSE(panel.thumbJobs.empty());
    // The range begins before the first card in view, at 150 less a whole view, so a queue filled
    // simply from left to right would start with a card of the margin.
    EXPECT_EQ(panel.thumbJobs.front(), shown.front());
    EXPECT_TRUE(waitUntil([&] {
        for (int64_t i : shown)
            if (panel.cards[size_t(i)]->thumb->pixmap().isNull()) return false;
        return true;
    })) << "every card in view has its picture while playing";
    EXPECT_TRUE(panel.player().playing());
    EXPECT_TRUE(panel.cards[0]->thumb->pixmap().isNull()) << "those far behind let theirs go";
    // True because something was playing; this also ends the playing before the fixture is torn
    // down.
    ASSERT_TRUE(panel.stopPlayer());
}

// The ordinary wheel moves the strip, with Shift or without, over a card or its
// delay button, and the strip stays where the wheel left it.
TEST_F(TimelinePanelTest, TheWheelMovesTheStripAlongWithOrWithoutShift) {
    animate(std::vector<double>(100, 0.1), 0);
    panel.rebuild();
    settle();
    QScrollBar* bar = panel.scroll->horizontalScrollBar();
    // 100 cards make a strip of 8800, far wider than the panel's 900, so there is room to scroll.
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), 0);
    // As the window system's wheel arrives: at the widget under the pointer,
    // then at its parents in turn while none takes it.
    const auto turn = [&](QWidget* over, QPoint angle, Qt::KeyboardModifiers mods, QPoint pixels = {}) {
        for (QWidget* to = over; to; to = to->parentWidget()) {
            // The place is worked out again for each widget the event is offered to, while the
            // global position stays that of the pointer over the first one.
            const QPointF at = to->mapFromGlobal(over->mapToGlobal(QPointF(10, 10)));
            QWheelEvent wheel(at, over->mapToGlobal(QPointF(10, 10)), pixels, angle, Qt::NoButton, mods,
                              Qt::NoScrollPhase, false);
            // A new event counts as accepted. Ignoring it first means the walk up the parents ends
            // only at a widget that really takes it.
            wheel.ignore();
            QApplication::sendEvent(to, &wheel);
            if (wheel.isAccepted()) break;
        }
        return bar->value();
    };
    struct Case {
        const char* name;
        QPoint angle;
        Qt::KeyboardModifiers mods;
    };
    // 120 is one notch of an ordinary wheel. Negative angles have to move the strip towards later
    // frames, whichever axis they come on.
    for (const Case& c : {Case{"down", {0, -120}, Qt::NoModifier}, Case{"Shift and down", {0, -120}, Qt::ShiftModifier},
                          Case{"sideways", {-120, 0}, Qt::NoModifier}}) {
        SCOPED_TRACE(c.name);
        bar->setValue(0);
        const int along = turn(panel.cards[0], c.angle, c.mods);
        EXPECT_GT(along, 0) << "one notch moves the strip along";
        EXPECT_LT(along, bar->pageStep()) << "by steps, not pages";
        // This turn goes on from where the last one stopped, so a delay button that swallowed the
        // wheel would leave the value at `along` and fail.
        EXPECT_GT(turn(panel.cards[1]->delay, c.angle, c.mods), along) << "over a delay button too";
        // One notch back undoes the second one and leaves the first, which holds only if a step is
        // equally long both ways.
        EXPECT_EQ(turn(panel.cards[1], -c.angle, c.mods), along) << "and back the other way";
    }
    // A touchpad's pixels move it by as many points.
    bar->setValue(100);
    // The event carries both an angle of -24 and 30 pixels; the pixels decide, so 100 becomes 130.
    EXPECT_EQ(turn(panel.cards[1], {0, -24}, Qt::NoModifier, {0, -30}), 130);
    // Laid out again, the strip stays where the wheel put it.
    panel.resize(800, 156);
    settle();
    // Frame 0 is still current, so a layout that scrolled back to the current card would show here
    // as 0.
    EXPECT_EQ(bar->value(), 130);
}

TEST_F(TimelinePanelTest, ARebuildDropsThePicturesOfTheOldCards) {
    animate(std::vector<double>(40, 0));
    panel.rebuild();
    // QPointer turns null when its label is deleted, so the old labels can be looked at later
    // without touching freed memory.
    std::vector<QPointer<QLabel>> old;
    for (FrameCard* card : panel.cards) old.emplace_back(card->thumb);
    // Follows at once, with no event loop between, so the pictures asked for by the first rebuild
    // are still to come when its cards are replaced.
    panel.rebuild();
    ASSERT_EQ(panel.cards.size(), 40u);
    ASSERT_GE(panel.thumbsLast, 10);
    ASSERT_TRUE(waitUntil([&] { return !panel.cards[size_t(panel.thumbsLast)]->thumb->pixmap().isNull(); }));
    settle();
    // The old cards wait for their deletion, still without pictures.
    int64_t alive = 0;
    for (const QPointer<QLabel>& thumb : old)
        if (thumb) {
            ++alive;
            EXPECT_TRUE(thumb->pixmap().isNull());
        }
    // Keeps the loop above from passing on nothing: had the labels been deleted already, none
    // would have been checked.
    EXPECT_EQ(alive, 40);
}

TEST_F(TimelinePanelTest, ARebuildRedrawsOnlyTheFramesWhosePictureCouldHaveChanged) {
    Animation& anim = animate({0, 0, 0});
    picture->history().commit("Animate");
    const auto drawn = [&] {
        for (FrameCard* card : panel.cards)
            if (card->thumb->pixmap().isNull()) return false;
        return true;
    };
    // Compared as images, because QPixmap has no comparison of its contents.
    const auto picture0 = [&] { return panel.cards[0]->thumb->pixmap().toImage(); };
    panel.rebuild();
    // All three cards fit in the view, so the queue is simply the frames in order.
    EXPECT_EQ(panel.thumbJobs, (std::vector<int64_t>{0, 1, 2}));
    ASSERT_TRUE(waitUntil(drawn));
    settle();
    const QImage white = picture0();

    // Nothing changed: nothing is drawn and the new cards show their pictures at once.
    panel.rebuild();
    EXPECT_TRUE(panel.thumbJobs.empty());
    // No waiting here: the kept pictures must be on the new cards by the time rebuild() returns.
    EXPECT_TRUE(drawn());
    EXPECT_EQ(picture0(), white);

    // Other looks for one frame redraw that frame alone.
    const int64_t id = picture->layers[0]->id;
    // Edited without a commit, so the history's step is the same as before. The panel has to see
    // the change from the frame itself.
    anim.frames[1].edit().looks[id].visible = false;
    panel.rebuild();
    EXPECT_EQ(panel.thumbJobs, std::vector<int64_t>{1});
    // The changed card starts blank and does not show its outdated picture meanwhile.
    EXPECT_TRUE(panel.cards[1]->thumb->pixmap().isNull());
    ASSERT_TRUE(waitUntil(drawn));
    settle();
    EXPECT_NE(panel.cards[1]->thumb->pixmap().toImage(), white);

    // A committed change to a layer redraws every frame.
    auto* raster = picture->layers[0]->as<RasterLayer>();
    ASSERT_TRUE(raster);
    raster->pixels->fill(RectI(0, 0, 300, 200), 0xFF2060A0u);
    picture->history().commit("Fill");
    panel.rebuild();
    EXPECT_EQ(panel.thumbJobs, (std::vector<int64_t>{0, 1, 2}));
    ASSERT_TRUE(waitUntil(drawn));
    settle();
    const QImage filled = picture0();
    EXPECT_NE(filled, white);

    // Undoing it goes back to the earlier step, which is drawn again.
    ASSERT_TRUE(picture->history().undo());
    // The undo lands on the "Animate" step, which was committed with the animation already in it,
    // and with the layer visible in frame 1.
    ASSERT_TRUE(picture->animation);
    panel.rebuild();
    EXPECT_EQ(panel.thumbJobs, (std::vector<int64_t>{0, 1, 2}));
    // Pictures of a rebuild that was replaced before they arrived count for nothing.
    panel.rebuild();
    // The rebuild before had no chance to receive its pictures. If asking for them were enough to
    // count as having them, this queue would be empty and the cards would stay blank.
    EXPECT_EQ(panel.thumbJobs, (std::vector<int64_t>{0, 1, 2}));
    ASSERT_TRUE(waitUntil(drawn));
    settle();
    EXPECT_EQ(picture0(), white);
    panel.rebuild();
    EXPECT_TRUE(panel.thumbJobs.empty());

    // Another frame shown, the step replaced only to record it: no frame's picture changed.
    const DocStatePtr replaced = picture->history().current();
    picture->animation->show(*picture, 2);
    // amend() puts a new state in the place of the current step, so `replaced` has to be fetched
    // before it; afterwards the history no longer gives it out.
    picture->history().amend();
    ASSERT_NE(picture->history().current(), replaced);
    // Tells the panel that the new state differs from the old one only in the frame shown, so
    // pictures kept for the old state hold for the new one too. Without this call the new state
    // looks like any other change and all frames are drawn again, as at the end of this test.
    panel.frameRecorded(replaced, picture->history().current());
    panel.rebuild();
    EXPECT_TRUE(panel.thumbJobs.empty());
    // The same when playback stops on another frame.
    const DocStatePtr beforeStop = picture->history().current();
    TimelinePlayer& player = panel.player();
    // The player needs its document here, since stopping records the frame shown in that
    // document's history.
    player.doc = picture;
    player.schedule(1);
    picture->animation->show(*picture, 1);
    // stop() replaces the step, as the next check proves, and the panel learns of it without a
    // call to frameRecorded() from this test.
    ASSERT_TRUE(player.stop());
    ASSERT_NE(picture->history().current(), beforeStop);
    panel.rebuild();
    EXPECT_TRUE(panel.thumbJobs.empty());
    // A step replaced for anything else draws again.
    picture->history().amend();
    // The same kind of replacement as above, but nobody told the panel that it was harmless, so
    // all three frames are queued.
    panel.rebuild();
    EXPECT_EQ(panel.thumbJobs, (std::vector<int64_t>{0, 1, 2}));
}

TEST_F(TimelinePanelTest, TwoChangesAFewHundredthsApartRebuildOnce) {
    animate({0, 0});
    const int64_t before = panel.rebuilds;
    panel.dirty();
    // The event loop does not run meanwhile, so the first request cannot fire alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Comes while the first request is still waiting, so the two must end in one rebuild: the
    // count goes up by one, not two.
    panel.dirty();
    EXPECT_TRUE(panel.rebuildPending());
    EXPECT_EQ(panel.rebuilds, before);
    ASSERT_TRUE(waitUntil([&] { return !panel.rebuildPending(); }));
    settle();
    EXPECT_EQ(panel.rebuilds, before + 1);
    EXPECT_EQ(panel.cards.size(), 2u);
    // A rebuild at once takes the pending one's place.
    panel.dirty();
    panel.rebuild();
    EXPECT_FALSE(panel.rebuildPending());
    // One for the two joined requests and one for the direct call; the request it replaced adds
    // nothing.
    EXPECT_EQ(panel.rebuilds, before + 2);
}

TEST_F(TimelinePanelTest, TheDelayMenuTicksTheFramesOwnDelay) {
    struct Case {
        double delay;
        std::string card;
        std::vector<std::string> ticked;
    };
    // The card and the menu write the same delay differently: 10 is "10 sec" on the card but "10.0
    // sec" in the menu. 0.3 is not among the menu's delays, so nothing is ticked. 0.1005 still
    // ticks "0.1 sec", so the match allows a small difference and is not an exact comparison of
    // doubles.
    const std::vector<Case> cases = {
        {0.5, "0.5 sec \u25BE", {"0.5 sec"}},
        {0.3, "0.3 sec \u25BE", {}},
        {10, "10 sec \u25BE", {"10.0 sec"}},
        {0, "No delay \u25BE", {"No delay"}},
        {0.1005, "0.1 sec \u25BE", {"0.1 sec"}},
    };
    for (const Case& c : cases) {
        animate({c.delay});
        panel.rebuild();
        ASSERT_EQ(panel.cards.size(), 1u);
        EXPECT_EQ(panel.cards[0]->delay->text().toStdString(), c.card);
        QMenu* menu = panel.delayMenu(0, panel.cards[0]->delay);
        ASSERT_TRUE(menu);
        EXPECT_EQ(entryTitles(menu), (std::vector<std::string>{"No delay", "0.1 sec", "0.2 sec", "0.5 sec", "1.0 sec",
                                                               "2.0 sec", "5.0 sec", "10.0 sec", "-", "Other\u2026"}));
        // Gathered as a list, so that a second tick shows up as well as a missing one.
        std::vector<std::string> ticked;
        for (QAction* a : menu->actions())
            if (a->isChecked()) ticked.push_back(a->text().toStdString());
        EXPECT_EQ(ticked, c.ticked) << c.delay;
        menu->close();
    }
}

TEST_F(TimelinePanelTest, TheDelayMenuSetsAsksAndKeepsToLiveFrames) {
    animate({0, 0.5});
    panel.rebuild();
    ASSERT_EQ(panel.cards.size(), 2u);
    QMenu* menu = panel.delayMenu(1, panel.cards[1]->delay);
    ASSERT_TRUE(menu);
    // Index 2 is "0.2 sec", counting from "No delay" at 0.
    menu->actions()[2]->trigger();
    // The last entry hands over the frame's present delay as the value to start from. That is
    // still 0.5, because the recording host noted the 0.2 without setting it.
    menu->actions().back()->trigger();
    menu->close();
    EXPECT_EQ(commands.calls, (std::vector<std::string>{"delay 1 " + std::to_string(0.2), "ask 1 " + std::to_string(0.5)}));
    // With two frames, 2 is the first index past the end. This, a negative index and a missing
    // button each give no menu.
    EXPECT_EQ(panel.delayMenu(2, panel.cards[1]->delay), nullptr);
    EXPECT_EQ(panel.delayMenu(-1, panel.cards[1]->delay), nullptr);
    EXPECT_EQ(panel.delayMenu(0, nullptr), nullptr);
}

TEST_F(TimelinePanelTest, AnOddLoopingShowsAsAFourthEntryThatChangesNothing) {
    Animation& anim = animate({0, 0});
    // 2 is none of the three usual choices, which stand for 1, 3 and 0, with 0 meaning forever.
    // The popup adds an entry so that it can show the truth.
    anim.loops = 2;
    panel.rebuild();
    ASSERT_TRUE(panel.loopsPopup);
    std::vector<std::string> names;
    for (int i = 0; i < panel.loopsPopup->count(); ++i) names.push_back(panel.loopsPopup->itemText(i).toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Once", "3 Times", "Forever", "2 Times"}));
    EXPECT_EQ(panel.loopsPopup->currentText(), "2 Times");
    EXPECT_EQ(panel.loopsPopup->width(), 106);
    // The signal is sent directly, as if the user had picked the entry. Picking the extra one asks
    // for nothing, since it is the looping the animation already has.
    panel.loopsPopup->activated(3);
    EXPECT_TRUE(commands.calls.empty());
    panel.loopsPopup->activated(0);
    EXPECT_EQ(commands.calls, std::vector<std::string>{"loops 1"});

    // Choosing the looping it has asks nothing.
    commands.calls.clear();
    anim.loops = 3;
    panel.rebuild();
    // The extra entry is gone again, because 3 has an entry of its own at index 1.
    EXPECT_EQ(panel.loopsPopup->count(), 3);
    panel.loopsPopup->activated(1);
    EXPECT_TRUE(commands.calls.empty());
    panel.loopsPopup->activated(2);
    EXPECT_EQ(commands.calls, std::vector<std::string>{"loops 0"});
}

TEST_F(TimelinePanelTest, TheControlRowHoldsTheButtonsInOrder) {
    animate({0, 0, 0});
    panel.rebuild();
    std::vector<std::string> tips;
    std::vector<QToolButton*> buttons;
    // Direct children only, so a tool button nested inside another control would not be counted.
    // They come in the order they were added to the row.
    for (QToolButton* b : panel.controls->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        buttons.push_back(b);
        tips.push_back(b->toolTip().toStdString());
        EXPECT_EQ(b->width(), 28) << b->toolTip().toStdString();
    }
    EXPECT_EQ(tips, (std::vector<std::string>{"Select first frame", "Select previous frame", "Play animation",
                                              "Select next frame", "Tween animation frames\u2026",
                                              "Duplicates selected frame", "Deletes selected frame",
                                              "Timeline panel menu"}));
    ASSERT_TRUE(panel.playButton);
    EXPECT_EQ(panel.playButton->toolTip(), "Play animation");
    // Every symbol has its icon.
    for (QToolButton* b : buttons) EXPECT_FALSE(b->icon().isNull()) << b->toolTip().toStdString();
    // Stops the test before the indexes below could run past the end. 3 is "Select next frame" and
    // 6 is "Deletes selected frame".
    ASSERT_EQ(buttons.size(), 8u);
    buttons[3]->click();
    buttons[6]->click();
    EXPECT_EQ(commands.calls, (std::vector<std::string>{command(Timeline::Command::next),
                                                        command(Timeline::Command::deleteFrame)}));
    // The loops popup comes first and the frame label last, 12 after the menu button.
    ASSERT_TRUE(panel.loopsPopup && panel.menuButton);
    // The row is just as wide as its contents need, so the spacing measured below is not stretched
    // by spare room.
    EXPECT_EQ(panel.controls->width(), panel.controls->sizeHint().width());
    EXPECT_LT(panel.loopsPopup->x(), buttons[0]->x());
    EXPECT_EQ(panel.frameLabel->x() - (panel.menuButton->x() + panel.menuButton->width()), 12);
}

TEST_F(TimelinePanelTest, ThePanelMenuFollowsTheFrameCount) {
    struct Case {
        std::vector<double> frames;
        std::vector<bool> enabled;
    };
    // The flags leave out the separators. With a single frame, deleting, tweening and reversing
    // are off, as each needs a second frame; the other three entries stay on.
    for (const Case& c : std::vector<Case>{{{0}, {true, false, false, true, false, true}},
                                           {{0, 0}, {true, true, true, true, true, true}}}) {
        animate(c.frames);
        panel.rebuild();
        QMenu* menu = panel.panelMenu();
        EXPECT_EQ(entryTitles(menu), (std::vector<std::string>{"New Frame", "Delete Frame", "Tween\u2026", "-",
                                                               "Make Frames From Layers", "Reverse Frames", "-",
                                                               "Delete Animation"}));
        std::vector<bool> enabled;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) enabled.push_back(a->isEnabled());
        EXPECT_EQ(enabled, c.enabled) << c.frames.size();
        // The menu belongs to the caller here, so each one made is deleted by the test.
        delete menu;
    }
    QMenu* menu = panel.panelMenu();
    ASSERT_EQ(menu->actions().size(), 8);
    // Index 5 counts the separator at 3, which makes it "Reverse Frames". The picture still has
    // the two frames of the last case, so the entry is enabled; triggering a disabled one would do
    // nothing.
    menu->actions()[5]->trigger();
    delete menu;
    EXPECT_EQ(commands.calls, std::vector<std::string>{command(Timeline::Command::reverse)});
}

TEST_F(TimelinePanelTest, MarkingMovesTheChosenCardWithoutARebuild) {
    Animation& anim = animate({0, 0, 0});
    panel.rebuild();
    ASSERT_EQ(panel.cards.size(), 3u);
    const int64_t before = panel.rebuilds;
    anim.current = 2;
    panel.markCurrent();
    // The cards are the same objects as before; only their marks and the label change.
    EXPECT_EQ(panel.rebuilds, before);
    std::vector<bool> chosen;
    for (FrameCard* card : panel.cards) chosen.push_back(card->selected);
    EXPECT_EQ(chosen, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(panel.frameLabel->text(), "Frame 3 of 3");
    // A press on a card asks for its frame.
    QTest::mouseClick(panel.cards[1], Qt::LeftButton, {}, QPoint(40, 10));
    // Indexes count from 0 while the labels count from 1, so the second card asks for frame 1.
    EXPECT_EQ(commands.calls, std::vector<std::string>{"select 1"});
}

TEST_F(TimelinePanelTest, WhilePlayingThePlayButtonStops) {
    animate({0, 0, 0});
    // Playing begins before the rebuild, because the rebuild is what gives the button its tip for
    // the present state.
    panel.player().schedule(10);
    ASSERT_TRUE(panel.player().playing());
    panel.rebuild();
    ASSERT_TRUE(panel.playButton);
    EXPECT_EQ(panel.playButton->toolTip(), "Stop animation");
    EXPECT_TRUE(panel.stopPlayer());
    panel.rebuild();
    EXPECT_EQ(panel.playButton->toolTip(), "Play animation");
}

// In a window, the history's changes bring the strip; the root view gives it its height.
class TimelinePanelWindow : public ::testing::Test {
protected:
    // Also after a failed check, so no window stays open into the next test.
    void TearDown() override { closeAllPictures(); }
    UserStoreSandbox store;
};

TEST_F(TimelinePanelWindow, AnAnimationCommittedBringsTheTallStrip) {
    PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(whitePicture(300, 200)));
    PictureWindowController* c = d->pictureController();
    TimelinePanel* panel = c->timeline;
    settle();
    EXPECT_FALSE(panel->shown);
    EXPECT_EQ(panel->wantedHeight, 52);
    EXPECT_FALSE(panel->isVisible());

    c->doc().animation = Animation::start(c->doc());
    // Setting the animation on the document alone tells the panel nothing. The commit changes the
    // history, and that brings the rebuild waited for below.
    c->commit("Create Frame Animation");
    ASSERT_TRUE(waitUntil([&] { return panel->shown && !panel->rebuildPending(); }));
    settle();
    EXPECT_EQ(panel->wantedHeight, 156);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->height(), 156);
    EXPECT_EQ(panel->cards.size(), 1u);
}


TEST_F(TimelinePanelWindow, WindowTimelineOffersCreateThenTheStripAndHidesItEverywhere) {
    PictureDocument* first = openInWindow(std::make_unique<PictureDocument>(whitePicture(300, 200)));
    auto animated = whitePicture(40, 30);
    // Put in before the window opens, so this panel has its strip without a commit.
    animated->animation = Animation::start(*animated);
    PictureDocument* second = openInWindow(std::make_unique<PictureDocument>(animated));
    PictureWindowController* c = first->pictureController();
    TimelinePanel* panel = c->timeline;
    TimelinePanel* other = second->pictureController()->timeline;
    settle();
    EXPECT_FALSE(panel->shown);
    EXPECT_TRUE(other->shown);

    // The choice depends on whether this window's panel is shown. It is hidden here, so the shared
    // setting becomes "on", and the panel follows before the call returns.
    c->timelineHost->toggleTimeline();
    EXPECT_EQ(Timeline::setting(), std::optional<std::string>("on"));
    EXPECT_TRUE(panel->shown);
    ASSERT_TRUE(panel->createButton);
    panel->createButton->click();
    ASSERT_TRUE(c->doc().animation);
    // The animation exists as soon as the click returns, but the cards come with a rebuild that is
    // still pending.
    ASSERT_TRUE(waitUntil([&] { return !panel->rebuildPending() && !panel->cards.empty(); }));
    EXPECT_FALSE(panel->createButton);
    EXPECT_EQ(panel->cards[0]->delay->text(), "No delay \u25BE");
    EXPECT_EQ(panel->frameLabel->text(), "Frame 1 of 1");
    ASSERT_TRUE(panel->loopsPopup);
    EXPECT_EQ(panel->loopsPopup->currentText(), "Forever");
    EXPECT_EQ(panel->wantedHeight, 156);

    // Shown now, so Window > Timeline hides it in every window, animations or not.
    c->timelineHost->toggleTimeline();
    EXPECT_EQ(Timeline::setting(), std::optional<std::string>("off"));
    EXPECT_FALSE(panel->shown);
    // The second window hides too, although its picture has an animation and the toggle was made
    // in the first one.
    EXPECT_FALSE(other->shown);
    EXPECT_TRUE(panel->cards.empty());
}

// A picture that comes back (a recovery, an open) on a late frame shows that
// frame's card, with its small picture, once the window is laid out.
TEST_F(TimelinePanelWindow, APictureOpenedOnALateFrameShowsThatCard) {
    auto picture = whitePicture(300, 200);
    picture->animation = Animation::start(*picture);
    // Starts at 1 because start() already made one frame: 101 duplicates give 102.
    for (int i = 1; i < 102; ++i) picture->animation->duplicate();
    picture->animation->current = 94;
    PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(picture));
    TimelinePanel* panel = d->pictureController()->timeline;
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && !panel->rebuildPending(); }));
    ASSERT_EQ(panel->cards.size(), 102u);
    EXPECT_EQ(panel->frameLabel->text(), "Frame 95 of 102");
    FrameCard* card = panel->cards[94];
    EXPECT_TRUE(card->selected);
    const QWidget* viewport = panel->scroll->viewport();
    // The whole card must be in view, not a part of it. It stands at 94 x 88 = 8272, far outside
    // an unscrolled strip, and the scrolling can only come right once the view has its final
    // width, hence the wait.
    ASSERT_TRUE(waitUntil([&] {
        return viewport->rect().contains(QRect(card->mapTo(viewport, QPoint(0, 0)), card->size()));
    }, 3000)) << "card 95 at " << card->mapTo(viewport, QPoint(0, 0)).x() << " of a view " << viewport->width()
              << " wide";
    EXPECT_TRUE(waitUntil([&] { return !card->thumb->pixmap().isNull(); }, 5000)) << "card 95 has its picture";
}

// Played in a window, frames are shown by changing the layers under the strip:
// the cards drawn meanwhile still show each its own frame.
TEST_F(TimelinePanelWindow, CardsDrawnWhilePlayingShowTheirOwnFrames) {
    constexpr uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    auto picture = std::make_shared<Document>(300, 200);
    for (const uint32_t colour : {red, blue}) {
        auto layer = std::make_shared<RasterLayer>();
        // Each frame keeps its looks by layer id, so both layers need one of their own before the
        // animation starts.
        layer->id = picture->newId();
        layer->pixels->fill(RectI(0, 0, 300, 200), colour);
        picture->layers.push_back(layer);
    }
    picture->active = picture->layers.back();
    picture->animation = Animation::start(*picture);
    Animation& anim = *picture->animation;
    constexpr int frames = 120;
    for (int i = 1; i < frames; ++i) anim.duplicate();
    // Even frames show red alone, odd ones blue over it.
    for (int i = 0; i < frames; ++i) anim.frames[size_t(i)].edit().looks[picture->layers[1]->id].visible = i % 2 == 1;
    anim.current = 0;
    // The layers as the first frame shows them.
    picture->layers[1]->visible = false;
    // Comes last, so that the history's opening step already holds the frames, their looks and the
    // hidden blue layer.
    picture->history().reset("Open");
    PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(picture));
    PictureWindowController* c = d->pictureController();
    TimelinePanel* panel = c->timeline;
    ASSERT_TRUE(waitUntil([&] {
        return panel->isVisible() && !panel->rebuildPending() && !panel->cards.empty() &&
               !panel->cards[size_t(panel->thumbsLast)]->thumb->pixmap().isNull();
    }));
    // The first card beyond the range drawn at rest. A picture found from here on must have been
    // drawn after playing began.
    const size_t drawnBefore = size_t(panel->thumbsLast) + 1;
    ASSERT_LT(drawnBefore, size_t(frames));
    ASSERT_TRUE(panel->playButton);
    panel->playButton->click();
    ASSERT_TRUE(panel->player().playing());
    // Until a card beyond those drawn before is drawn while the frames go on.
    const auto drawnLate = [&] {
        for (size_t i = drawnBefore; i < panel->cards.size(); ++i)
            if (!panel->cards[i]->thumb->pixmap().isNull()) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(drawnLate)) << "no card drawn while playing";
    // Confirms that the late picture arrived during playback and not after it had ended by itself.
    EXPECT_TRUE(panel->player().playing());
    panel->playButton->click();
    EXPECT_FALSE(panel->player().playing());
    int checked = 0;
    for (size_t i = 0; i < panel->cards.size(); ++i) {
        const QPixmap shown = panel->cards[i]->thumb->pixmap();
        // Blank cards were either not reached or have let their pictures go again; they say
        // nothing about colours.
        if (shown.isNull()) continue;
        const QImage image = shown.toImage();
        // The centre pixel tells the frames apart: index 0 is red and index 1 blue. A card drawn
        // from the layers as they stood at that moment would have the colour of the frame being
        // played, which is wrong for about half of them.
        EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), i % 2 == 1 ? blue : red) << "card " << i + 1;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(TimelinePanelWindow, PlayingMovesTheChosenCardWithoutARebuild) {
    PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(whitePicture(300, 200)));
    PictureWindowController* c = d->pictureController();
    TimelinePanel* panel = c->timeline;
    c->doc().animation = Animation::start(c->doc());
    c->doc().animation->duplicate();
    c->doc().animation->duplicate();
    // Set after the duplicates, so that a later value other than 0 can only come from the player.
    c->doc().animation->current = 0;
    c->commit("Frames");
    // Takes the place of the rebuild the commit asked for, so the play button is there without
    // waiting.
    panel->rebuild();
    ASSERT_TRUE(panel->playButton);
    panel->playButton->click();
    ASSERT_TRUE(panel->player().playing());
    // Starting to play asks for a rebuild that turns the button into "Stop animation". It must be
    // over before `rebuilt` is read, or it would be counted against the playing itself.
    ASSERT_TRUE(waitUntil([&] { return !panel->rebuildPending(); }));
    ASSERT_TRUE(panel->playButton);
    EXPECT_EQ(panel->playButton->toolTip(), "Stop animation");
    const int64_t rebuilt = panel->rebuilds;
    ASSERT_TRUE(waitUntil([&] { return c->doc().animation->current != 0; }));
    std::vector<bool> chosen;
    // No events are handled between here and reading `current` below, so the player cannot move on
    // in between and the two must agree.
    for (FrameCard* card : panel->cards) chosen.push_back(card->selected);
    std::vector<bool> expected(3, false);
    expected[size_t(c->doc().animation->current)] = true;
    EXPECT_EQ(chosen, expected);
    EXPECT_EQ(panel->rebuilds, rebuilt);
    panel->playButton->click();
    EXPECT_FALSE(panel->player().playing());
}

} // namespace
