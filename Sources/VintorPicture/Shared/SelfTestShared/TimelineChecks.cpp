// The Timeline of frame animations on a real window: Create Frame Animation
// and its undo, frames that keep how the layers looked when each was made,
// choosing frames (no step), delays and looping as steps with their limits,
// the strip as data, playing, tweening and the frame commands.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <algorithm>
#include <map>

namespace vintor::SharedChecks {

namespace {

// Alpha is the top byte. The checks compare whole pixels with these values, so a wrong alpha fails
// just as a wrong colour does.
constexpr uint32_t ball202 = 0xFFE5484Du;
constexpr uint32_t star202 = 0xFF2050D0u;
constexpr uint32_t white202 = 0xFFFFFFFFu;

using Frames = Timeline::Command;

// The first top-level layer of that name, bottom first.
LayerPtr timelineLayer(const Document& doc, const std::string& name) {
    for (const LayerPtr& layer : doc.layers)
        if (layer->name == name) return layer;
    // A missing name gives null, which idOf turns into -1 and the later checks test before they
    // read the layer.
    return nullptr;
}

// A missing picture or a place outside it gives 0, which equals none of the three colours above,
// so a failed rendering makes a check false instead of reading out of range.
uint32_t timelinePixel(const std::shared_ptr<Bitmap32>& picture, int64_t x, int64_t y) {
    return picture && x >= 0 && y >= 0 && x < picture->w && y < picture->h ? (*picture)(x, y) : 0;
}

// Renders one frame from the looks it keeps, without choosing it: the frame chosen stays as it
// was. Without an animation the result is null, which timelinePixel accepts.
std::shared_ptr<Bitmap32> timelineFrame(const Document& doc, int64_t index) {
    return doc.animation ? doc.animation->render(doc.layers, doc.width(), doc.height(), index) : nullptr;
}

// Renders the layers as they stand now. Compared with timelineFrame, this is what shows that
// selectFrame really changed the layers and not just the number of the current frame.
std::shared_ptr<Bitmap32> timelineComposite(const Document& doc) {
    return Compositor::render(doc.layers, {0, 0, doc.width(), doc.height()});
}

// Gives a copy of the look, so one read earlier still holds its values after later steps. No
// animation, a frame past the end and a layer without a look in that frame all give nullopt.
std::optional<LayerLook> timelineLook(const Document& doc, size_t frame, int64_t id) {
    if (!doc.animation || frame >= doc.animation->frames.size()) return std::nullopt;
    const auto& looks = doc.animation->frames[frame]->looks;
    const auto it = looks.find(id);
    return it == looks.end() ? std::nullopt : std::optional<LayerLook>(it->second);
}

// Without an animation the list is empty, so a comparison with three delays fails by itself.
std::vector<double> timelineDelays(const Document& doc) {
    std::vector<double> delays;
    if (doc.animation)
        for (const auto& frame : doc.animation->frames) delays.push_back(frame->delay);
    return delays;
}

size_t timelineFrames(const Document& doc) { return doc.animation ? doc.animation->frames.size() : 0; }
// -1 stands for no animation; it can't be mistaken for a frame, since those count from 0.
int64_t timelineCurrent(const Document& doc) { return doc.animation ? doc.animation->current : -1; }

// Keeps just the first half of each choice, its title, in the order offered.
std::vector<std::string> tweenTitles(const Animation& anim) {
    std::vector<std::string> titles;
    for (const auto& choice : Timeline::tweenChoices(anim)) titles.push_back(choice.first);
    return titles;
}

// Puts the Timeline setting back however the script ends.
struct KeptTimelineSetting {
    // The member is initialised before the constructor's body runs, so it holds the old setting by
    // the time the body clears it. With the setting cleared, the checks see what Timeline::shown
    // answers by itself.
    std::optional<std::string> kept = Timeline::setting();
    KeptTimelineSetting() { Timeline::setSetting(std::nullopt); }
    ~KeptTimelineSetting() { Timeline::setSetting(kept); }
    // A copy would put the setting back when it ended, possibly while the script still runs, so
    // copying is ruled out.
    KeptTimelineSetting(const KeptTimelineSetting&) = delete;
    KeptTimelineSetting& operator=(const KeptTimelineSetting&) = delete;
};

// The window the checks run on, its picture and the ids of the ball and the
// star as the picture came (-1 for a missing layer): undo and redo put back
// copies of the layers, so the checks find them again by id.
struct TimelineScene {
    CheckWindow window;
    PictureWindowModel& model;
    // The members are initialised in the order they are declared, and each default here uses the
    // ones above it: doc needs model, timeline needs the model's host, and ball and star call
    // idOf, which reads doc. Keep that order when adding a member. The host is dereferenced
    // unchecked, so it must be tested before a scene is made.
    Document& doc = model.doc();
    const History& history = doc.history();
    TimelinePanelHost& timeline = *model.timelineHost;
    int64_t ball = idOf("Ball");
    int64_t star = idOf("Star");

    int64_t idOf(const std::string& name) const {
        const LayerPtr layer = timelineLayer(doc, name);
        return layer ? layer->id : -1;
    }

    // The checks in turn; the first gives false when the script ends there.
    bool checkFramesAndSteps(CheckDriver& driver);
    // These four follow one another on the same document and build on what the one before leaves:
    // the strip reads the delays 0.5, 1 and 2 and looping 3, the tween starts from three frames,
    // and the frame commands need the six that the tween leaves.
    void checkStrip(CheckDriver& driver);
    void checkPlaying(CheckDriver& driver);
    void checkTween(CheckDriver& driver);
    void checkFrameCommands(CheckDriver& driver);
};

// Frames made, chosen, delayed and looped; false when the script ends here.
bool TimelineScene::checkFramesAndSteps(CheckDriver& driver) {

    // Each part adds its result instead of reporting at once, and the message prints the whole
    // list, so a failing part is found by counting the push_back calls in order.
    std::vector<bool> a;
    a.push_back(!Timeline::shown(&doc));
    timeline.createFrameAnimation();
    // With the setting still unset, the strip goes from hidden to shown merely because the
    // document now has an animation.
    a.push_back(timelineFrames(doc) == 1 && history.undoTitle() == "Create Frame Animation" &&
                Timeline::shown(&doc) && !Timeline::setting());
    driver.undo(window);
    a.push_back(!doc.animation);

    // The undo above took the animation away again, so the three frames are built from a picture
    // without one.
    SharedChecks::threeFrames202(driver, window);
    if (timelineFrames(doc) != 3) {
        SelfTest::check(false, "three frames are made (" + std::to_string(timelineFrames(doc)) + ")");
        return false;
    }
    // All three are rendered before any frame is chosen; the check below still expects the third,
    // index 2, to be current.
    const auto one = timelineFrame(doc, 0), two = timelineFrame(doc, 1), three = timelineFrame(doc, 2);
    // The ball covers (15, 40) in the first two frames and (55, 40) in the third, 40 px to the
    // right. The star covers (95, 10) in the first only; where it is hidden the white ground
    // shows.
    a.push_back(timelinePixel(one, 15, 40) == ball202 && timelinePixel(one, 95, 10) == star202 &&
                timelinePixel(two, 15, 40) == ball202 && timelinePixel(two, 95, 10) == white202 &&
                timelinePixel(three, 55, 40) == ball202 && timelinePixel(three, 15, 40) == white202 &&
                timelinePixel(three, 95, 10) == white202 && timelineCurrent(doc) == 2 && history.undoTitle() == "Move");
    // The same facts read from the stored looks: the ball's dx is 40 in the third frame and still
    // 0 in the second, so the later move did not reach back into an earlier frame.
    const auto starOne = timelineLook(doc, 0, star), starTwo = timelineLook(doc, 1, star);
    const auto ballThree = timelineLook(doc, 2, ball), ballTwo = timelineLook(doc, 1, ball);
    a.push_back(starOne && starOne->visible && starTwo && !starTwo->visible && ballThree && ballThree->dx == 40 &&
                ballTwo && ballTwo->dx == 0);

    // Kept to compare after frames are chosen: an unchanged undo title and an empty redo title
    // show that choosing recorded no step.
    const std::string keptTitle = history.undoTitle();
    timeline.selectFrame(0);
    const auto first = timelineComposite(doc);
    // Read from the document after each choice, as selectFrame is expected to set the visibility
    // of the layers themselves.
    LayerPtr shownStar = timelineLayer(doc, "Star");
    a.push_back(timelinePixel(first, 95, 10) == star202 && timelinePixel(first, 15, 40) == ball202 && shownStar &&
                shownStar->visible);
    // The index counts round, so with three frames -1 means the last, index 2.
    timeline.selectFrame(-1);
    const auto last = timelineComposite(doc);
    shownStar = timelineLayer(doc, "Star");
    a.push_back(timelineCurrent(doc) == 2 && timelinePixel(last, 55, 40) == ball202 && shownStar &&
                !shownStar->visible);
    a.push_back(history.undoTitle() == keptTitle && history.redoTitle().empty());
    SelfTest::check(SelfTest::allHold(a),
                    "Create Frame Animation (one step, undone); three frames, the star hidden in the second and "
                    "the ball moved in the third, each as it was made; frame to frame (counted round) is no "
                    "step (" +
                        SelfTest::list(a) + ")");

    std::vector<bool> b;
    // Three separate steps, so the undo below takes back just the last: the third delay returns to
    // 0 while 0.5 and 1.0 stay.
    timeline.setFrameDelay(0, 0.5);
    timeline.setFrameDelay(1, 1.0);
    timeline.setFrameDelay(2, 2.0);
    b.push_back(timelineDelays(doc) == std::vector<double>{0.5, 1.0, 2.0} &&
                history.undoTitle() == "Change Frame Delay");
    driver.undo(window);
    b.push_back(timelineDelays(doc) == std::vector<double>{0.5, 1.0, 0.0});
    driver.redo(window);
    // The title is read here because the next delay change records a step of its own.
    const std::string redone = history.undoTitle();
    // There is no frame 5, so the list must still have three entries; the 1000 s on the next line
    // must come out as 655.
    timeline.setFrameDelay(5, 3.0);
    timeline.setFrameDelay(2, 1000.0);
    b.push_back(timelineDelays(doc).size() == 3 && timelineDelays(doc)[2] == 655 && redone == "Change Frame Delay");
    // Takes back the limited delay, leaving 0.5, 1.0 and 2.0, which checkStrip later expects as
    // words.
    driver.undo(window);
    b.push_back(timelineDelays(doc) == std::vector<double>{0.5, 1.0, 2.0});
    timeline.setLoops(3);
    b.push_back(doc.animation && doc.animation->loops == 3 && history.undoTitle() == "Change Looping");
    // Asked for twice on purpose. If the second call recorded a step, the single undo would leave
    // the looping at 3 instead of 0.
    timeline.setLoops(3);
    driver.undo(window);
    b.push_back(doc.animation && doc.animation->loops == 0);
    // Leaves the looping at 3, which checkStrip needs for its "3 Times" choice.
    driver.redo(window);
    const bool loopsRedone = doc.animation && doc.animation->loops == 3;
    SelfTest::check(SelfTest::allHold(b) && loopsRedone,
                    "a frame's delay and the looping are each a step and undone; a delay is kept "
                    "to 655 s and the same looping again is no step (" +
                        SelfTest::list(b) + ")");
    // The callers go on only when this is true, because checkStrip dereferences the animation
    // without a test.
    return bool(doc.animation);
}

void TimelineScene::checkStrip(CheckDriver& driver) {
    const Animation& anim = *doc.animation;
    std::vector<bool> c;

    const std::vector<Timeline::Card> cards = Timeline::cards(anim);
    std::vector<int64_t> numbers;
    std::vector<std::string> words;
    std::vector<bool> chosen;
    bool below60 = true;
    for (const auto& card : cards) {
        numbers.push_back(card.index + 1);
        words.push_back(card.delay);
        chosen.push_back(card.chosen);
        below60 = below60 && card.index < 60;
    }
    // Cards count from 0 and people from 1, hence the added 1 above. The third card is the chosen
    // one because selectFrame(-1) left index 2 current.
    c.push_back(numbers == std::vector<int64_t>{1, 2, 3} &&
                words == std::vector<std::string>{"0.5 sec", "1.0 sec", "2.0 sec"} &&
                chosen == std::vector<bool>{false, false, true} && !cards.empty() &&
                cards.front().tip() == "Frame 1: click to show it" && below60 &&
                Timeline::frameLabel(anim) == "Frame 3 of 3");

    std::vector<std::string> delayNames;
    bool namesRead = true;
    for (const auto& delay : Timeline::delays()) {
        delayNames.push_back(delay.name);
        // The 10 s entry is left out of the comparison because the two wordings differ: the list
        // says "10.0 sec", delayText says "10 sec".
        if (delay.seconds != 10 && delay.name != Timeline::delayText(delay.seconds)) namesRead = false;
    }
    // A count of 3 gets its own entry between Once and Forever, and index 1 marks it as the
    // current one.
    const SaveForWeb::LoopChoices loops = SaveForWeb::loopChoices(anim.loops);
    c.push_back(Timeline::delayText(0) == "No delay" && Timeline::delayText(0.25) == "0.25 sec" &&
                Timeline::delayText(10) == "10 sec" &&
                delayNames == std::vector<std::string>{"No delay", "0.1 sec", "0.2 sec", "0.5 sec", "1.0 sec",
                                                       "2.0 sec", "5.0 sec", "10.0 sec"} &&
                namesRead && loops.names == std::vector<std::string>{"Once", "3 Times", "Forever"} &&
                loops.index == 1);

    // The same buttons in both states: only the third in the first row is compared, which changes
    // between play and stop.
    const auto still = Timeline::buttons(false), playing = Timeline::buttons(true);
    std::vector<std::vector<Frames>> rows;
    bool named = true;
    for (const auto& row : still) {
        rows.emplace_back();
        for (const auto& button : row) {
            rows.back().push_back(button.command);
            named = named && !button.symbol.empty() && !button.tip.empty();
        }
    }
    // A row that is too short gives an empty Button, whose symbol and tip then fail the
    // comparison, rather than a read past the end.
    const auto third = [](const std::vector<std::vector<Timeline::Button>>& r) {
        return !r.empty() && r[0].size() > 2 ? r[0][2] : Timeline::Button();
    };
    c.push_back(rows == std::vector<std::vector<Frames>>{{Frames::first, Frames::previous, Frames::play, Frames::next},
                                                         {Frames::tween, Frames::newFrame, Frames::deleteFrame}} &&
                third(still).symbol == "play.fill" && third(still).tip == "Play animation" &&
                third(playing).symbol == "stop.fill" && third(playing).tip == "Stop animation" && named);

    std::vector<std::string> titles;
    bool allEnabled = true;
    for (const auto& entry : Timeline::menu(3)) {
        // An empty entry is a separator, written as a dash so that its place in the menu is
        // checked too.
        titles.push_back(entry ? entry->title : "-");
        allEnabled = allEnabled && (!entry || entry->enabled);
    }
    // For 1 rather than 3, the entries that need another frame to work with must be off, and just
    // those; separators are passed over.
    std::vector<std::string> disabled;
    for (const auto& entry : Timeline::menu(1))
        if (entry && !entry->enabled) disabled.push_back(entry->title);
    c.push_back(titles == std::vector<std::string>{"New Frame", "Delete Frame", "Tween\u2026", "-",
                                                   "Make Frames From Layers", "Reverse Frames", "-",
                                                   "Delete Animation"} &&
                allEnabled && disabled == std::vector<std::string>{"Delete Frame", "Tween\u2026", "Reverse Frames"});

    // The small pictures arrive later on the main thread; the map outlives
    // the wait, and a cancelled drawing must put nothing at all.
    const auto size = Timeline::thumbSize(doc);
    auto drawn = std::make_shared<std::map<std::string, std::pair<int64_t, int64_t>>>();
    // Makes a receiver for one picture. It holds the map and its key by value, so it stays valid
    // even if a picture arrives after the wait is over. A null picture is not recorded, so its key
    // stays missing.
    const auto keep = [drawn](const std::string& key) {
        return [drawn, key](std::shared_ptr<Bitmap32> picture) {
            if (picture) (*drawn)[key] = {picture->w, picture->h};
        };
    };
    Timeline::drawThumbs(anim, doc, size.first, size.second, {{0, keep("one")}, {2, keep("three")}},
                         std::make_shared<CancelToken>());
    // Ends as soon as both pictures are in, or after 10 s. Running out of time is not reported
    // here; the check below finds the missing key.
    driver.spinUntil(10, [drawn] { return drawn->size() == 2; });
    auto puts = std::make_shared<int64_t>(0);
    auto cancelled = std::make_shared<CancelToken>();
    // Cancelled before the drawing is asked for, so the outcome does not depend on which of the
    // two comes first.
    cancelled->cancel();
    Timeline::drawThumbs(anim, doc, size.first, size.second, {{1, [puts](std::shared_ptr<Bitmap32>) { ++*puts; }}},
                         cancelled);
    // Nothing to wait for: this proves a cancelled drawing puts nothing.
    driver.spinUntil(0.2, nullptr);
    const auto oneSize = drawn->find("one");
    // The end test comes before the entry is read, as a drawing that never arrived leaves nothing
    // to read.
    c.push_back(size == std::pair<int64_t, int64_t>{72, 48} && oneSize != drawn->end() &&
                oneSize->second == std::pair<int64_t, int64_t>{72, 48} && drawn->contains("three") && *puts == 0);

    timeline.timelineCommand(Frames::first);
    c.push_back(timelineCurrent(doc) == 0);
    timeline.timelineCommand(Frames::next);
    c.push_back(timelineCurrent(doc) == 1);
    // From index 1 the first press goes to 0 and the second counts round to 2. The undo title is
    // still that of the looping, so the strip's commands recorded no step either.
    timeline.timelineCommand(Frames::previous);
    timeline.timelineCommand(Frames::previous);
    c.push_back(timelineCurrent(doc) == 2 && history.undoTitle() == "Change Looping");
    SelfTest::check(SelfTest::allHold(c),
                    "the strip as data: each frame's card (number, delay, chosen, its small picture drawn away "
                    "from the window, 72 x 48 here, none once cancelled), the buttons and the panel menu with "
                    "their commands, the delays and looping offered (" +
                        SelfTest::list(c) + ")");
}

void TimelineScene::checkPlaying(CheckDriver& driver) {
    // Both helpers ask the driver afresh at each call, because the answer changes as the playing
    // goes on.
    const auto playing = [&driver, this] { return driver.framesPlaying(window); };
    const auto playedPicture = [&driver, this] { return driver.playedPicture(window); };

    std::vector<bool> d;
    // Looping 1 is Once, so playing ends by itself after the last frame. Setting it may record a
    // step, so the title to compare with is read after it.
    timeline.setLoops(1);
    timeline.selectFrame(0);
    const std::string kept = history.undoTitle();
    driver.playFrames(window);
    // Compared by address: the picture played must be this very document, not one equal to it.
    d.push_back(playing() && playedPicture().get() == &doc);
    // Frames are moved on by hand, so the check need not wait out the delays of 0.5, 1 and 2 s:
    // the calls go from 0 to 1, then to 2, and the third ends the playing.
    driver.playNextFrame(window);
    d.push_back(timelineCurrent(doc) == 1);
    driver.playNextFrame(window);
    d.push_back(timelineCurrent(doc) == 2 && timelinePixel(timelineComposite(doc), 55, 40) == ball202);
    driver.playNextFrame(window);
    // Once stopped, the last frame stays chosen, no picture counts as played any more and the
    // history is as it was before.
    d.push_back(!playing() && timelineCurrent(doc) == 2 && history.undoTitle() == kept &&
                history.redoTitle().empty() && !playedPicture());
    // Playing left the last frame chosen, so it starts again from the first. The one command both
    // starts and stops; no frame is moved on between the presses, so index 0 stays.
    timeline.selectFrame(0);
    timeline.timelineCommand(Frames::play);
    d.push_back(playing());
    timeline.timelineCommand(Frames::play);
    d.push_back(!playing() && timelineCurrent(doc) == 0);
    driver.playFrames(window);
    // Playing has to end when the window finishes its tool, without the play command being given
    // again.
    model.finishTool();
    d.push_back(!playing());
    SelfTest::check(SelfTest::allHold(d),
                    "Play shows the frames in turn and, looping Once, stops after the last, which stays selected "
                    "with no step; Play again stops it, and so does any command (" +
                        SelfTest::list(d) + ")");
}

void TimelineScene::checkTween(CheckDriver& driver) {

    std::vector<bool> e;
    // The middle frame has a neighbour on both sides, so both Next and Previous are offered.
    timeline.selectFrame(1);
    e.push_back(doc.animation &&
                tweenTitles(*doc.animation) == std::vector<std::string>{"Next Frame", "Previous Frame"});
    // Three frames between dx 0 and dx 40 make four equal parts of 10, so indexes 2, 3 and 4 get
    // 10, 20 and 30, and the old third frame moves to index 5.
    const int64_t added = driver.tween(window, Animation::TweenWith::next, 3, true, true);
    // The middle one of the new frames: with dx 20 the ball's test place moves from x 15 to x 35,
    // and the star stays hidden as in both frames around it.
    const auto fourth = timelineFrame(doc, 3);
    const auto dx = [&](size_t frame) {
        const auto look = timelineLook(doc, frame, ball);
        // -1 stands for a missing look and is none of the distances expected.
        return look ? look->dx : int64_t(-1);
    };
    e.push_back(added == 3 && timelineFrames(doc) == 6 && dx(2) == 10 && dx(3) == 20 && dx(4) == 30 &&
                timelinePixel(fourth, 35, 40) == ball202 && timelinePixel(fourth, 95, 10) == white202 &&
                history.undoTitle() == "Tween");
    // The choices depend on the current frame, so it is changed on a clone; the document and its
    // history stay untouched.
    const std::shared_ptr<Animation> copy = doc.animation ? doc.animation->clone() : nullptr;
    if (copy) copy->current = 0;
    e.push_back(copy && tweenTitles(*copy) == std::vector<std::string>{"Next Frame", "Last Frame"});
    // Index 5 is the last of the six, so there is no next frame and First Frame is offered in its
    // place.
    if (copy) copy->current = 5;
    e.push_back(copy && tweenTitles(*copy) == std::vector<std::string>{"Previous Frame", "First Frame"});
    driver.undo(window);
    e.push_back(timelineFrames(doc) == 3);
    // The tween is put back because checkFrameCommands counts on six frames.
    driver.redo(window);
    const bool labels =
        Timeline::tweenLabels() == std::vector<std::string>{"Tween With", "Frames to Add", "Parameters"};
    SelfTest::check(SelfTest::allHold(e) && labels,
                    "Tween: from the second frame to the third, three frames in between, the ball "
                    "going evenly (10, 20, 30 px); Tween With offers Next and Previous, Next and Last "
                    "from the first, Previous and First from the last; one step, undone (" +
                        SelfTest::list(e) + ")");
}

void TimelineScene::checkFrameCommands(CheckDriver& driver) {

    std::vector<bool> f;
    timeline.selectFrame(2);
    timeline.timelineCommand(Frames::deleteFrame);
    // Six frames become five, and index 1, the one before the deleted frame, is chosen.
    f.push_back(timelineFrames(doc) == 5 && timelineCurrent(doc) == 1 && history.undoTitle() == "Delete Frame");
    driver.undo(window);
    f.push_back(timelineFrames(doc) == 6);
    // Chosen first so that the move can be followed: after reversing, the same frame is at index
    // 5, and the old last frame, with the ball at dx 40, is at index 0.
    timeline.selectFrame(0);
    timeline.timelineCommand(Frames::reverse);
    const auto firstBall = timelineLook(doc, 0, ball);
    f.push_back(timelineCurrent(doc) == 5 && firstBall && firstBall->dx == 40 &&
                history.undoTitle() == "Reverse Frames");
    driver.undo(window);
    // The six frames are replaced by three, one for each layer. Index 1 must show the ball and
    // hide the star.
    timeline.timelineCommand(Frames::makeFromLayers);
    const auto ballLook = timelineLook(doc, 1, ball), starLook = timelineLook(doc, 1, star);
    f.push_back(timelineFrames(doc) == 3 && ballLook && ballLook->visible && starLook && !starLook->visible &&
                history.undoTitle() == "Make Frames From Layers");
    driver.undo(window);
    timeline.timelineCommand(Frames::deleteAnimation);
    f.push_back(!doc.animation && history.undoTitle() == "Delete Animation");
    // One undo has to bring back the whole animation with its six frames.
    driver.undo(window);
    f.push_back(timelineFrames(doc) == 6);
    SelfTest::check(SelfTest::allHold(f),
                    "Delete Frame shows the one before; Reverse Frames, Make Frames From Layers (a frame for "
                    "each layer, it alone) and Delete Animation; each a step, undone (" +
                        SelfTest::list(f) + ")");
}

} // namespace

// Opens the fixture, runs the scene's checks in their fixed order and closes the window on each
// way out. The later checks are left out when the first could not build the animation they work
// on.
void timeline202(CheckDriver& driver) {
    SelfTest::section("Shared code: the Timeline (the same checks on every edition)");
    // It needs a name: an unnamed object would end on this line and put the setting back before
    // the checks ran.
    const KeptTimelineSetting setting;
    const CheckWindow window = driver.show(SharedChecks::bounce202());
    PictureWindowModel* model = driver.model(window);
    // The host is tested as well because TimelineScene dereferences it while it is being made.
    if (!model || !model->timelineHost) {
        SelfTest::check(false, "a picture for the Timeline opens");
        driver.close(window);
        return;
    }
    // Only the window and the model are given; the other members follow from them. The scene holds
    // references into the model, so use it before the window is closed.
    TimelineScene scene{window, *model};
    if (scene.checkFramesAndSteps(driver)) {
        scene.checkStrip(driver);
        scene.checkPlaying(driver);
        scene.checkTween(driver);
        scene.checkFrameCommands(driver);
    }
    driver.close(window);
}

} // namespace vintor::SharedChecks
