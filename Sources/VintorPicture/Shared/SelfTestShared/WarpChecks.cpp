// Edit > Puppet Warp and Edit > Perspective Warp driven through their
// sessions as a stage would drive them: the menus as data, the session each
// command opens, pins and corners taken within their reach, the preview
// following, OK as one step at full size, and Undo, Cancel and an unchanged OK
// leaving the layer as it was.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/Adjusting/WarpTools.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace vintor::SharedChecks {

namespace {

using WarpPt = WarpSession::Point;

// x,y with each coordinate rounded, halves away from zero; points by spaces.
std::string warpCheckPoints(const std::vector<WarpPt>& points) {
    std::string out;
    for (const WarpPt& p : points) {
        // The space goes in front of each point but the first, so an empty list gives an empty
        // text.
        if (!out.empty()) out += ' ';
        out.append(std::to_string(toInt(std::round(p.first)))).append(",");
        out.append(std::to_string(toInt(std::round(p.second))));
    }
    return out;
}

// Compares in order, so the same points listed from another start do not match. Each coordinate
// may differ by less than 0.01, which lets through rounding in the sessions' arithmetic.
bool warpCheckSame(const std::vector<WarpPt>& points, const std::vector<WarpPt>& expected) {
    if (points.size() != expected.size()) return false;
    for (size_t i = 0; i < points.size(); ++i)
        if (std::abs(points[i].first - expected[i].first) >= 0.01 ||
            std::abs(points[i].second - expected[i].second) >= 0.01)
            return false;
    return true;
}

// The mean column of the row's dark, mostly opaque pixels; -1 without any.
double warpCheckBar(const Bitmap32* b, int64_t row) {
    // A missing bitmap or a row outside it gives the same -1 as a row without dark pixels. That
    // lies far from the columns near 200 and 240 the checks expect, so it fails them.
    if (!b || row < 0 || row >= b->h) return -1;
    double sum = 0;
    int64_t count = 0;
    for (int64_t x = 0; x < b->w; ++x) {
        const uint32_t p = (*b)(x, row);
        // Alpha is the top byte, so comparing the whole pixel with 0x81000000 drops those with
        // alpha 0x80 or less, whatever their colour. The luminance limit then drops the white
        // ground and keeps the black bar.
        if (p < 0x81000000u || Px::lum(p) > 99) continue;
        sum += double(x);
        ++count;
    }
    // For the untouched bar, columns 190 to 209 average 199.5, which is why the checks compare
    // with 200 and allow a few pixels either way.
    return count ? sum / double(count) : -1;
}

// Used in the report's text alone: 199.5 is printed as 199, while the conditions use the uncut
// value.
std::string warpCheckWhole(double v) { return std::to_string(toInt(std::trunc(v))); }

// A missing bitmap or a point outside it reads as 0, which is transparent, so a check that wants
// an opaque pixel fails there and nothing is read out of bounds.
uint32_t warpCheckPixel(const Bitmap32* b, int64_t x, int64_t y) {
    return b && x >= 0 && y >= 0 && x < b->w && y < b->h ? (*b)(x, y) : 0;
}

// Tells the orange of the perspective picture (0xFFF59E0B: alpha 255, red 245) from the
// transparent ground, with room for some blending by the warp's resampling.
bool warpCheckStrong(uint32_t p) { return Px::a(p) > 200 && Px::r(p) > 200; }

// A white 400 × 300 picture with a black upright bar 20 wide. The pins are stuck in along the bar,
// so its mean column on a row shows how far the warp has carried that row sideways.
Bitmap32 warpPuppetPicture() {
    Bitmap32 p(400, 300);
    p.fill(0xFFFFFFFFu);
    for (int64_t y = 40; y <= 259; ++y)
        for (int64_t x = 190; x <= 209; ++x) p(x, y) = 0xFF000000u;
    return p;
}

// An orange block, 200 × 100, on a transparent ground. Its outer edges are at 100 and 300 across
// and 100 and 200 down, the corners the session is expected to lay its plane on; orange outside
// them can only come from a warp.
Bitmap32 warpPerspectivePicture() {
    Bitmap32 p(400, 300);
    p.fill(0);
    for (int64_t y = 100; y <= 199; ++y)
        for (int64_t x = 100; x <= 299; ++x) p(x, y) = 0xFFF59E0Bu;
    return p;
}

// What a window of the check shows and counts.
struct WarpCheckWindow {
    // Held by reference, so the driver must outlive this struct.
    CheckDriver& driver;
    CheckWindow window;

    // Looked up again on each call and not kept, and null when the driver has no model for the
    // window; the methods below turn that into a null picture, 0 or an empty text.
    Document* doc() const {
        PictureWindowModel* m = driver.model(window);
        return m ? &m->doc() : nullptr;
    }
    // Renders all the layers afresh, so a result taken earlier stays as it was and can be compared
    // after Undo or Cancel.
    std::shared_ptr<Bitmap32> flat() const {
        Document* d = doc();
        return d ? Compositor::render(d->layers, d->canvas()) : nullptr;
    }
    // The length of the history's list of states. The checks compare two readings: one more means
    // one new step, equal means none.
    int64_t steps() const {
        Document* d = doc();
        return d ? int64_t(d->history().stateList().size()) : 0;
    }
    std::string undoTitle() const {
        Document* d = doc();
        return d ? d->history().undoTitle() : std::string();
    }
    // The driver's wait until the condition holds, at most the seconds; true when it held.
    bool until(double seconds, const std::function<bool()>& condition) const {
        // The condition is asked once more after the wait, so the result tells how things stand on
        // return and not how the wait ended. It runs repeatedly and must therefore change nothing.
        driver.spinUntil(seconds, condition);
        return condition();
    }
    // Until no session is open: the one in hand has ended.
    bool ended() const {
        // The checks hold a shared pointer to the session, so expired() cannot turn true by its
        // being freed: the session counts as ended once WarpSession::open no longer refers to it.
        return until(5, [] { return WarpSession::open.expired(); });
    }
    void perform(CommandId command) const { driver.perform(window, std::string(command.action), 0); }
    // A picture that could not be rendered counts as different, so two nulls never pass for an
    // unchanged layer.
    bool sameAs(const std::shared_ptr<Bitmap32>& start) const {
        const std::shared_ptr<Bitmap32> now = flat();
        return now && start && flatEqualShared(*now, *start);
    }
    // Performs the command and waits up to five seconds for an open session of the wanted type;
    // null when none came or it is of the other kind. The returned pointer shares ownership, which
    // lets the checks read the session's fields after OK or Cancel has ended it.
    template <class Session>
    std::shared_ptr<Session> open(CommandId command) const {
        perform(command);
        until(5, [] { return std::dynamic_pointer_cast<Session>(WarpSession::open.lock()) != nullptr; });
        return std::dynamic_pointer_cast<Session>(WarpSession::open.lock());
    }
};

// A release after a press, as the stage's.
void warpCheckRelease(WarpSession& s) {
    // Cleared before the callback runs, so that it sees nothing held.
    s.held = -1;
    if (s.onMarks) s.onMarks();
}

// Warp mode as the stage's Layout | Warp control chooses it.
void warpCheckToWarp(PerspectiveWarpSession& s) {
    // Mode 1 is the second title, Warp. It is set before show() so that the preview is worked out
    // for the new mode, and the marks are told last.
    s.mode = 1;
    s.canStraighten = true;
    s.show();
    if (s.onMarks) s.onMarks();
}

// View and copy coordinates are made equal, so the reaches of 10 and 12 points can be counted
// directly in the pixels of the picture.
const WarpSession::ToView warpCheckIdentity = [](WarpPt p) { return p; };

// False when the part could not run for want of its window or session.
bool warpCheckPuppet(CheckDriver& driver) {
    WarpCheckWindow w{driver, driver.show(oneLayer197("Puppet 197", warpPuppetPicture()))};
    if (!driver.model(w.window)) {
        SelfTest::check(false, "a picture for Puppet Warp opens");
        return false;
    }
    // The layer before any warp; Undo, Cancel and the unchanged OK are each measured against this
    // one rendering.
    const std::shared_ptr<Bitmap32> start = w.flat();
    const auto first = w.open<PuppetWarpSession>(Cmd::puppetWarp);
    if (!first) {
        SelfTest::check(false, "Edit › Puppet Warp opens its session");
        driver.close(w.window);
        return false;
    }
    // The reference stays good to the end of the function because first keeps the session alive,
    // even once it has ended.
    PuppetWarpSession& s = *first;
    const Document* d = w.doc();
    const bool whole = d && s.area() == RectI(0, 0, d->width(), d->height());
    SelfTest::check(s.onShown && s.onEnd && s.title == "Puppet Warp" && s.k == 1 && s.pw == 400 && s.ph == 300 &&
                        whole && s.from.empty() && s.to.empty() && s.held == -1 && s.countText() == "No pins yet" &&
                        s.preview && flatEqualShared(*s.preview, s.source()),
                    "Edit › Puppet Warp opens a session on the layer with the platform's stage on it: the copy at "
                    "full size (a picture under 1200 pixels), no pins, the preview the layer itself (" +
                        std::to_string(s.pw) + " × " + std::to_string(s.ph) + ", k " + SelfTest::value(s.k) + ", " +
                        s.countText() + ")");

    // Reach: taken within 10 points, a new pin beyond, taken out with Alt.
    s.press({200, 50}, false, warpCheckIdentity);
    warpCheckRelease(s);
    s.press({200, 250}, false, warpCheckIdentity);
    warpCheckRelease(s);
    // 9 points from the pin at 200,250, so pin 1 is taken. With no drag the pin must stay put: the
    // later list still expects it at 200,250 and not at 209.
    s.press({209, 250}, false, warpCheckIdentity);
    const bool taken = s.to.size() == 2 && s.held == 1;
    warpCheckRelease(s);
    // 50 points from the nearest pin, at 200,50, so a third one is stuck in at index 2.
    s.press({200, 100}, false, warpCheckIdentity);
    const bool added = s.to.size() == 3 && s.held == 2;
    warpCheckRelease(s);
    // Alt, 9 points from the pin just added, takes it out. The entries of from and to belong
    // together by index, so both lists must shrink, and nothing is left held.
    s.press({200, 109}, true, warpCheckIdentity);
    const bool takenOut = s.to.size() == 2 && s.from.size() == 2 && s.held == -1;
    SelfTest::check(taken && added && takenOut,
                    "a press within a pin's reach (10 points: 10 × touchReach) takes the pin, one beyond it sticks a "
                    "new one in, and a press with Alt (takeOut) takes a pin out (" +
                        SelfTest::list(std::vector<bool>{taken, added, takenOut}) + ")");

    // The middle pin dragged 40 to the right in eight moves.
    s.press({200, 150}, false, warpCheckIdentity);
    // Read before the release sets held back to -1. Two pins are left and both are 100 points
    // away, so the press must make a new one with index 2.
    const int64_t noted = s.held;
    for (int j = 1; j <= 8; ++j) {
        // Without this a press that took no pin would index the list with -1 turned into a huge
        // size_t. Skipping the move lets the check below report the failure instead.
        if (s.held < 0 || s.held >= int64_t(s.to.size())) continue;
        // The column runs 205, 210 and so on to 240. Only to is written; from keeps the place
        // where the pin was stuck in, and the difference between them is the warp.
        s.to[size_t(s.held)] = {200.0 + 5.0 * j, 150};
        s.show();
    }
    warpCheckRelease(s);
    const bool pins = warpCheckSame(s.to, {{200, 50}, {200, 250}, {240, 150}}) &&
                      warpCheckSame(s.from, {{200, 50}, {200, 250}, {200, 150}}) && s.countText() == "3 pins";
    // Row 150 is the moved pin's and row 55 lies 5 below the still pin at 50. An unmoved bar would
    // give 199.5 on row 150, 40.5 short of 240 and well outside the allowance of 10.
    const double middle = warpCheckBar(s.preview.get(), 150), top = warpCheckBar(s.preview.get(), 55);
    SelfTest::check(noted == 2 && pins && std::abs(middle - 240) < 10 && std::abs(top - 200) < 5 && s.held == -1,
                    "three pins, the middle one dragged 40 to the right: the preview is worked out again after each "
                    "move, the bar's middle following it, its top held by a still pin (pins " +
                        warpCheckPoints(s.to) + ", " + s.countText() + ", the preview's bar at " +
                        warpCheckWhole(middle) + " and " + warpCheckWhole(top) + ")");

    // OK: one step at full size.
    const int64_t before = w.steps();
    s.ok();
    w.ended();
    // Rendered only after the wait for the session's end, so that the finished warp is measured.
    const std::shared_ptr<Bitmap32> warped = w.flat();
    // Row 245 adds the lower still pin at 250, so the bar is shown to be held at both ends while
    // its middle moves.
    const double m150 = warpCheckBar(warped.get(), 150), m55 = warpCheckBar(warped.get(), 55),
                 m245 = warpCheckBar(warped.get(), 245);
    const std::string step = w.undoTitle();
    SelfTest::check(std::abs(m150 - 240) < 8 && std::abs(m55 - 200) < 5 && std::abs(m245 - 200) < 5 &&
                        step == "Puppet Warp" && w.steps() == before + 1 && WarpSession::open.expired() && !s.onEnd,
                    "OK: the layer is warped at full size as one step, the pixels by the moved pin moved and those by "
                    "the still pins not; the session ends and its stage is closed (the bar's middle " +
                        warpCheckWhole(m150) + ", top " + warpCheckWhole(m55) + ", bottom " + warpCheckWhole(m245) +
                        ", step " + step + ")");

    w.perform(Cmd::undoStep);
    // Undo is given up to five seconds to bring back the starting pixels. The sessions opened
    // below depend on it, since they compare with the same start.
    const bool undone = w.until(5, [&w, &start] { return w.sameAs(start); });

    // Cancel with a pin moved.
    bool cancelled = false;
    // Being another object than first shows that the command opened a new session and did not hand
    // back the ended one.
    if (const auto second = w.open<PuppetWarpSession>(Cmd::puppetWarp); second && second != first) {
        PuppetWarpSession& c = *second;
        // These pins go straight into the lists without a press, so the picture's points are first
        // turned into the copy's coordinates. Each is added to from and to before show(), which
        // keeps the two lists of one length.
        const WarpPt top0 = c.inCopy({200, 50});
        c.from.push_back(top0);
        c.to.push_back(top0);
        c.show();
        c.from.push_back(c.inCopy({200, 150}));
        // The second pin is moved 60 to the right, so there is a real warp for Cancel to throw
        // away.
        c.to.push_back(c.inCopy({260, 150}));
        c.show();
        const int64_t steps0 = w.steps();
        c.cancel();
        w.ended();
        cancelled = w.sameAs(start) && w.steps() == steps0 && WarpSession::open.expired() && !c.onEnd;
    }

    // OK with every pin where it was stuck in.
    bool unmoved = false;
    if (const auto third = w.open<PuppetWarpSession>(Cmd::puppetWarp)) {
        // One pin stuck in and never dragged has equal from and to, so OK has nothing to apply and
        // should make no step.
        third->press({100, 100}, false, warpCheckIdentity);
        warpCheckRelease(*third);
        const int64_t steps0 = w.steps();
        third->ok();
        w.ended();
        unmoved = w.sameAs(start) && w.steps() == steps0 && WarpSession::open.expired();
    }
    SelfTest::check(undone && cancelled && unmoved,
                    "Undo puts the layer back; Cancel with a pin moved, and OK with every pin where it was stuck in, "
                    "leave the layer as it was and make no step (" +
                        SelfTest::list(std::vector<bool>{undone, cancelled, unmoved}) + ")");
    driver.close(w.window);
    return true;
}

void warpCheckPerspective(CheckDriver& driver) {
    WarpCheckWindow w{driver, driver.show(oneLayer197("Perspective 197", warpPerspectivePicture()))};
    if (!driver.model(w.window)) {
        SelfTest::check(false, "a picture for Perspective Warp opens");
        return;
    }
    const std::shared_ptr<Bitmap32> start = w.flat();
    const auto first = w.open<PerspectiveWarpSession>(Cmd::perspectiveWarp);
    if (!first) {
        SelfTest::check(false, "Edit › Perspective Warp opens its session");
        driver.close(w.window);
        return;
    }
    PerspectiveWarpSession& s = *first;
    // Clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3 bottom left. held
    // uses the same indices. 300 and 200 are the block's outer edges, one past its last column and
    // row.
    const std::vector<WarpPt> laid = {{100, 100}, {300, 100}, {300, 200}, {100, 200}};
    const std::vector<WarpPt> laidDragged = {{100, 100}, {300, 100}, {310, 205}, {100, 200}};
    const std::vector<WarpPt> raised = {{100, 100}, {300, 60}, {310, 205}, {100, 200}};
    // Each side takes the mean of its two columns and keeps its rows: the right side's 300 and 310
    // become 305, while the left side's are both 100 and stay.
    const std::vector<WarpPt> upright = {{100, 100}, {305, 60}, {305, 205}, {100, 200}};

    std::vector<std::string> modeTitles, straightenTitles;
    for (const auto& m : PerspectiveWarpSession::modes) modeTitles.emplace_back(m.title);
    for (const auto& row : PerspectiveWarpSession::straightenings) straightenTitles.emplace_back(row.title);
    // The preview is compared with the copy as a pointer: in Layout it has to be the very same
    // bitmap, not just one with equal pixels.
    SelfTest::check(s.onShown && s.onEnd && s.title == "Perspective Warp" && s.mode == 0 && !s.canStraighten &&
                        warpCheckSame(s.layout, laid) && warpCheckSame(s.warp, laid) && s.preview == s.small &&
                        modeTitles == std::vector<std::string>{"Layout", "Warp"} &&
                        straightenTitles ==
                            std::vector<std::string>{"Straighten Verticals", "Level Horizontals", "Both"},
                    "Edit › Perspective Warp opens a session in Layout with the platform's stage on it, the plane on "
                    "the layer's contents (" +
                        warpCheckPoints(s.corners()) +
                        "), the preview the copy; Layout | Warp, and Straighten Verticals, Level Horizontals, Both "
                        "offered once in Warp");

    // Layout: a corner within 12 points is taken and moves both planes.
    s.press({289, 200}, warpCheckIdentity);
    // The press was 11 points left of corner 2 at 300,200, just within reach.
    const int64_t noted = s.held;
    // The corner goes to the dragged point itself. Were the 11 points between press and corner
    // kept, it would land at 321 and not at the expected 310.
    s.drag({310, 205});
    s.held = -1;
    const bool layoutDrag = noted == 2 && warpCheckSame(s.layout, laidDragged) && warpCheckSame(s.warp, laidDragged) &&
                            s.preview == s.small;
    // 14 points from the corner at 100,100, just out of reach. The drag that follows has nothing
    // held and must leave the plane alone.
    s.press({114, 100}, warpCheckIdentity);
    const int64_t none = s.held;
    s.drag({150, 150});
    s.held = -1;
    SelfTest::check(layoutDrag && none == -1 && warpCheckSame(s.layout, laidDragged),
                    "in Layout a press within a corner's reach (12 points: 12 × touchReach) takes it and a drag "
                    "moves both planes, the preview still the copy; a press beyond every corner takes none (" +
                        warpCheckPoints(s.layout) + ")");

    // Warp: the top-right corner raised.
    warpCheckToWarp(s);
    s.press({300, 100}, warpCheckIdentity);
    s.drag({300, 80});
    s.drag({300, 60});
    s.held = -1;
    const bool planes = s.mode == 1 && s.canStraighten && warpCheckSame(s.layout, laidDragged) &&
                        warpCheckSame(s.warp, raised);
    // In the copy this point is empty, as the block starts at row 100. The raised top edge runs
    // from 100,100 to 300,60 and passes column 295 at row 61, so row 75 now lies inside the plane
    // and should be orange.
    const uint32_t atCorner = warpCheckPixel(s.preview.get(), 295, 75);
    SelfTest::check(planes && warpCheckStrong(atCorner) && Px::a(warpCheckPixel(s.small.get(), 295, 75)) == 0,
                    "in Warp the top-right corner raised moves only the warped plane, and the preview follows in "
                    "perspective (warped " +
                        warpCheckPoints(s.warp) + ", at the raised corner " + SelfTest::hexLower(atCorner) + ")");

    // Straighten Verticals, then OK.
    s.mode = 1;
    s.canStraighten = true;
    s.squared(1);
    const bool straightened = s.mode == 1 && warpCheckSame(s.warp, upright);
    const int64_t before = w.steps();
    s.ok();
    w.ended();
    const std::shared_ptr<Bitmap32> warped = w.flat();
    // The same point serves after straightening: the top edge now ends at 305,60 and crosses
    // column 295 at about row 62, still above row 75.
    const uint32_t corner = warpCheckPixel(warped.get(), 295, 75);
    const std::string step = w.undoTitle();
    SelfTest::check(straightened && warpCheckStrong(corner) && Px::a(warpCheckPixel(warped.get(), 200, 150)) > 200 &&
                        step == "Perspective Warp" && w.steps() == before + 1 && WarpSession::open.expired() &&
                        !s.onEnd,
                    "Straighten Verticals makes the warped plane's sides upright (" + warpCheckPoints(s.warp) +
                        "); OK warps the layer at full size as one step, the plane's raised corner where it was put; "
                        "the session ends and its stage is closed (" +
                        SelfTest::hexLower(corner) + ", step " + step + ")");

    w.perform(Cmd::undoStep);
    const bool undone = w.until(5, [&w, &start] { return w.sameAs(start); });

    // Cancel with a corner moved.
    bool cancelled = false;
    if (const auto second = w.open<PerspectiveWarpSession>(Cmd::perspectiveWarp); second && second != first) {
        PerspectiveWarpSession& c = *second;
        warpCheckToWarp(c);
        // After Undo the new session's plane is on the block again, so this takes corner 3, the
        // bottom left.
        c.press({100, 200}, warpCheckIdentity);
        c.drag({60, 240});
        c.held = -1;
        const int64_t steps0 = w.steps();
        // Read before Cancel. Without proof that the preview had changed, the unchanged layer
        // afterwards would say nothing about Cancel.
        const bool differed = c.preview && c.small && !flatEqualShared(*c.preview, *c.small);
        c.cancel();
        w.ended();
        cancelled = differed && w.sameAs(start) && w.steps() == steps0 && WarpSession::open.expired();
    }

    // OK with the plane as it was laid out.
    bool unmoved = false;
    if (const auto third = w.open<PerspectiveWarpSession>(Cmd::perspectiveWarp)) {
        // Going to Warp without a drag leaves both planes equal, so OK has no change to apply.
        warpCheckToWarp(*third);
        const int64_t steps0 = w.steps();
        third->ok();
        w.ended();
        unmoved = w.sameAs(start) && w.steps() == steps0 && WarpSession::open.expired();
    }
    SelfTest::check(undone && cancelled && unmoved,
                    "Undo puts the layer back; Cancel with a corner moved, and OK with the plane as it was laid out, "
                    "leave the layer as it was and make no step (" +
                        SelfTest::list(std::vector<bool>{undone, cancelled, unmoved}) + ")");
    driver.close(w.window);
}

} // namespace

// Checks the menu entries first, then runs each command's session in a window of its own. The
// perspective part is left out when the puppet part could not get its window or session; failed
// checks inside that part do not stop it.
void warp(CheckDriver& driver) {
    SelfTest::section("Shared code: Puppet Warp and Perspective Warp (the same checks on every edition)");

    const std::set<std::string> expected = {"Edit > Puppet Warp", "Edit > Perspective Warp"};
    std::vector<std::string> kept;
    for (const MenuCommandPath& command : MenuSpec::commands(MenuSpec::menuBar())) {
        if (command.item.action != Cmd::puppetWarp.action && command.item.action != Cmd::perspectiveWarp.action)
            continue;
        std::string path;
        // Joins the titles from the menu down to the item, as in "Edit > Puppet Warp".
        for (const std::string& title : command.titles) path += (path.empty() ? "" : " > ") + title;
        kept.push_back(path);
    }
    std::string keptText;
    for (const std::string& path : kept) keptText += (keptText.empty() ? "" : "; ") + path;
    // The set alone would hide an entry listed twice; the count of two rules that out.
    SelfTest::check(kept.size() == 2 && std::set<std::string>(kept.begin(), kept.end()) == expected,
                    "the menus as data have Edit › Puppet Warp and Edit › Perspective Warp (" + keptText + ")");

    if (!warpCheckPuppet(driver)) return;
    warpCheckPerspective(driver);
}

} // namespace vintor::SharedChecks
