// Puppet Warp and Perspective Warp sessions driven without their sheet, on a
// real window's document: preview sizes, marks, previews, and OK, Cancel and
// their undo steps.

#include "ToolWindow.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Pixels/Puppet.hpp"
#include "VintorEngine/Pixels/Warp.hpp"
#include "VintorPicture/Shared/Adjusting/WarpTools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vintor::AppTests {

namespace {

using WarpPoint = WarpSession::Point;

// View points at twice the preview's pixels, as on a stage drawn at 2:1.
WarpPoint warpTwice(WarpPoint p) { return {p.first * 2, p.second * 2}; }
WarpPoint warpSame(WarpPoint p) { return p; }

// Red rises left to right and green top to bottom across the whole picture,
// so a pixel's colour tells where it came from.
std::shared_ptr<RasterLayer> warpRamp(int64_t w, int64_t h) {
    return paintedLayer(w, h, [w, h](int64_t x, int64_t y) {
        return Px::rgb(int(x * 255 / (w - 1)), int(y * 255 / (h - 1)), 128);
    });
}

// The red level of the ramp at a point in document pixels (pixel centres at + 0.5).
double warpRedAt(double x, int64_t w) { return (x - 0.5) * 255.0 / double(w - 1); }

// Whether every 13th pixel of a 400 x 300 ramp warped from the quad laid to
// the quad warped shows the ramp at its source point (within 3 levels), or is
// clear where that point lies more than a pixel off the picture; both kinds
// must occur, and each is reported.
std::pair<bool, bool> warpFollows(const Bitmap32& b, const std::vector<WarpPoint>& warped,
                                  const std::vector<WarpPoint>& laid) {
    const std::optional<Matrix4x4> back = Warp::homography(warped, laid);
    if (!back) return {false, false};
    int inside = 0, outside = 0;
    for (int64_t y = 0; y < b.h; y += 13)
        for (int64_t x = 0; x < b.w; x += 13) {
            const auto [sx, sy] = back->map(double(x) + 0.5, double(y) + 0.5);
            const uint32_t p = b(x, y);
            if (sx > 2 && sx < 398 && sy > 2 && sy < 298) {
                if (std::abs(Px::r(p) - warpRedAt(sx, 400)) > 3 || std::abs(Px::g(p) - (sy - 0.5) * 255 / 299) > 3)
                    return {false, false};
                ++inside;
            } else if (sx < -1 || sx > 401 || sy < -1 || sy > 301) {
                if (Px::a(p) != 0) return {false, false};
                ++outside;
            }
        }
    return {inside > 100, outside > 10};
}

// The pixels where a puppet session's preview is not the step-4 field's sample
// of its copy (or the copy itself where the field is exactly 0), the first few
// reported; the clear and the half see-through pixels of that sample counted.
struct PuppetSampled {
    int differs = 0;
    int clear = 0;
    int faded = 0;
};
PuppetSampled puppetSampled(const PuppetWarpSession& s) {
    const Puppet::Field f = Puppet::field(s.from, s.to, s.pw, s.ph, 4);
    const Bitmap32& small = *s.small;
    PuppetSampled out;
    for (int64_t y = 0; y < s.ph; ++y)
        for (int64_t x = 0; x < s.pw; ++x) {
            const size_t i = size_t(y * s.pw + x);
            const bool still = f.dx[i] == 0.0f && f.dy[i] == 0.0f;
            const double sx = double(x) + 0.5 + double(f.dx[i]), sy = double(y) + 0.5 + double(f.dy[i]);
            const uint32_t want = still ? small(x, y) : Warp::sampleOrClear(small, sx, sy);
            const uint32_t got = (*s.preview)(x, y);
            if (got != want && ++out.differs <= 5) ADD_FAILURE() << x << "," << y << ": " << got << " != " << want;
            out.clear += Px::a(want) == 0;
            out.faded += Px::a(want) > 0 && Px::a(want) < 255;
        }
    return out;
}

struct WarpCalls {
    int shown = 0;
    int marks = 0;
    int ends = 0;
};

void warpCount(WarpSession& s, WarpCalls& calls) {
    s.onShown = [&calls] { ++calls.shown; };
    s.onMarks = [&calls] { ++calls.marks; };
    s.onEnd = [&calls] { ++calls.ends; };
}

} // namespace

class WarpSessionTest : public ToolWindowTest {
protected:
    void openRamp(int64_t w, int64_t h) { openLayers({warpRamp(w, h)}, w, h); }
    std::shared_ptr<Tiles> target() { return c->pixelTarget("warp")->tiles; }
    std::shared_ptr<PuppetWarpSession> puppet() { return PuppetWarpSession::make(*c, target()); }
    std::shared_ptr<PerspectiveWarpSession> perspective() { return PerspectiveWarpSession::make(*c, target()); }
    std::vector<uint32_t> pixels() { return activePixels().readRect(held->canvas())->pixels(); }
    int red(int64_t x, int64_t y) { return Px::r(activePixels().get(x, y)); }
};

TEST_F(WarpSessionTest, PreviewScaleSizeAndArea) {
    struct Case {
        int64_t w, h;
        RectI selected; // empty: no selection
        double k;
        int64_t pw, ph;
    };
    const Case cases[] = {
        {400, 300, {}, 1.0, 400, 300},
        {2400, 1200, {}, 0.5, 1200, 600},
        {2400, 1200, {700, 500, 300, 200}, 1.0, 300, 200},
    };
    for (const Case& t : cases) {
        openRamp(t.w, t.h);
        if (!t.selected.isEmpty()) held->selection = Select::rect(t.w, t.h, t.selected);
        const auto s = puppet();
        ASSERT_TRUE(s);
        const RectI area = t.selected.isEmpty() ? held->canvas() : t.selected;
        EXPECT_EQ(s->area(), area);
        EXPECT_EQ(s->title, "Puppet Warp");
        EXPECT_DOUBLE_EQ(s->k, t.k) << t.w;
        EXPECT_EQ(s->pw, t.pw);
        EXPECT_EQ(s->ph, t.ph);
        ASSERT_EQ(s->preview->w, t.pw);
        ASSERT_EQ(s->preview->h, t.ph);
        EXPECT_EQ(s->held, -1);
        EXPECT_EQ(s->countText(), "No pins yet");
        if (t.k == 1) {
            // Previewed at full size: the preview is the area's pixels themselves.
            EXPECT_EQ(s->preview->pixels(), activePixels().readRect(area)->pixels());
        } else {
            // Reduced: preview pixel 600's centre, 600.5, shows the picture at 1201.
            EXPECT_NEAR(Px::r((*s->preview)(600, 300)), warpRedAt(1201, t.w), 2);
        }
        const WarpPoint back = s->inPicture(s->inCopy({1000, 600}));
        EXPECT_DOUBLE_EQ(back.first, 1000);
        EXPECT_DOUBLE_EQ(back.second, 600);
        closeAllPictures();
    }
}

TEST_F(WarpSessionTest, NothingSelectedMakesNoSession) {
    openRamp(40, 30);
    held->selection = std::make_shared<Selection>(40, 30);
    EXPECT_FALSE(puppet());
    EXPECT_FALSE(perspective());
}

TEST_F(WarpSessionTest, PressesStickTakeAndRemovePins) {
    openRamp(400, 300);
    const auto s = puppet();
    ASSERT_TRUE(s);
    WarpCalls calls;
    warpCount(*s, calls);
    // Presses in preview pixels; on a 2:1 stage 10 view points are 5 pixels.
    struct Step {
        WarpPoint at;
        bool takeOut;
        size_t pins;
        int64_t held;
        const char* count;
        int shown, marks;
    };
    const Step steps[] = {
        {{50, 50}, false, 1, 0, "1 pin", 0, 1},    // nothing near: a new pin, held
        {{54, 50}, false, 1, 0, "1 pin", 0, 2},    // 8 points away: takes that pin
        {{56, 50}, false, 2, 1, "2 pins", 0, 3},   // 12 points away: another pin
        {{100, 100}, true, 3, 2, "3 pins", 0, 4},  // Alt far from every pin still sticks one in
        {{52, 51}, true, 2, -1, "2 pins", 1, 4},   // Alt near the first pin takes it out
    };
    for (const Step& t : steps) {
        s->press(t.at, t.takeOut, warpTwice);
        EXPECT_EQ(s->to.size(), t.pins) << t.at.first;
        EXPECT_EQ(s->from.size(), t.pins);
        EXPECT_EQ(s->held, t.held) << t.at.first;
        EXPECT_EQ(s->countText(), t.count);
        EXPECT_EQ(calls.shown, t.shown) << "a new pin does not recompute the preview";
        EXPECT_EQ(calls.marks, t.marks);
    }
    EXPECT_EQ(s->to[0], WarpPoint(56, 50));
    EXPECT_EQ(s->to[1], WarpPoint(100, 100));
    // The first mark within reach, in index order.
    EXPECT_EQ(s->mark({58, 50}, {{56, 50}, {58, 50}}, 10, warpTwice), 0);
    EXPECT_EQ(s->mark({58, 50}, {{56, 50}, {58, 50}}, 3, warpTwice), 1);
    EXPECT_EQ(s->mark({70, 50}, {{56, 50}, {58, 50}}, 10, warpTwice), -1);
    s->release();
    EXPECT_EQ(s->held, -1);
    s->drag({200, 200});
    EXPECT_EQ(s->to[1], WarpPoint(100, 100)) << "a drag with nothing held moves nothing";
    s->removeAllPins();
    EXPECT_TRUE(s->to.empty());
    EXPECT_EQ(s->countText(), "No pins yet");
    EXPECT_EQ(calls.shown, 2);
}

TEST_F(WarpSessionTest, DraggedMiddlePinBendsThePreviewAndOKWritesOneStep) {
    struct Case {
        bool drag;
        bool ok;
        int64_t steps;
    };
    // Dragged then OK; dragged then Cancel; unmoved then OK.
    const Case cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
    for (const Case& t : cases) {
        openRamp(400, 300);
        const std::vector<uint32_t> before = pixels();
        const int64_t start = steps();
        const auto s = puppet();
        ASSERT_TRUE(s);
        WarpSession::open = s;
        WarpCalls calls;
        warpCount(*s, calls);
        for (double y : {60.0, 150.0, 240.0}) {
            s->press({200, y}, false, warpSame);
            s->release();
        }
        ASSERT_EQ(s->to.size(), 3u);
        if (t.drag) {
            s->press({200, 150}, false, warpSame);
            ASSERT_EQ(s->held, 1);
            for (double x = 210; x <= 240; x += 10) s->drag({x, 150});
            s->release();
            EXPECT_EQ(calls.shown, 4);
            const Bitmap32& p = *s->preview;
            // The middle follows its pin 40 pixels to the right...
            EXPECT_NEAR(Px::r(p(239, 149)), warpRedAt(199.5, 400), 3);
            EXPECT_GT(std::abs(Px::r(p(239, 149)) - Px::r((*s->small)(239, 149))), 20);
            // ...while the still pin at the top holds its part in place.
            EXPECT_NEAR(Px::r(p(199, 59)), Px::r((*s->small)(199, 59)), 2);
            EXPECT_EQ(pixels(), before) << "nothing reaches the layer before OK";
        }
        if (t.ok)
            s->ok();
        else
            s->cancel();
        // Ending again, either way, does nothing more.
        s->ok();
        s->cancel();
        s->end();
        EXPECT_TRUE(s->ended);
        EXPECT_EQ(calls.ends, 1);
        EXPECT_FALSE(WarpSession::open.lock());
        EXPECT_EQ(steps(), start + t.steps);
        if (t.steps == 0) {
            EXPECT_EQ(pixels(), before);
        } else {
            EXPECT_EQ(held->history().undoTitle(), "Puppet Warp");
            EXPECT_NEAR(red(239, 149), warpRedAt(199.5, 400), 3);
            EXPECT_NEAR(red(199, 59), warpRedAt(199.5, 400), 2);
            c->undoStep();
            EXPECT_EQ(pixels(), before);
        }
        closeAllPictures();
    }
}

TEST_F(WarpSessionTest, PreviewIsTheFieldSampledPixelByPixel) {
    // See-through in places and half see-through in others, bent hard enough
    // that parts come from beyond the edges: the preview is, pixel for pixel,
    // the step-4 field's sample of the copy, or the copy itself where the
    // field is exactly 0.
    openLayers({paintedLayer(300, 200,
                             [](int64_t x, int64_t y) {
                                 const int a = (x / 40 + y / 30) % 3 == 0 ? 0 : int((x * 5 + y * 3) % 256);
                                 return Px::pack(a, int(x % 256), int(y % 256), int((x + y) % 256));
                             })},
                300, 200);
    const auto s = puppet();
    ASSERT_TRUE(s);
    s->from = {{10, 10}, {290, 20}, {150, 100}, {20, 190}, {280, 185}};
    s->to = {{-30, 15}, {290, 20}, {170, 80}, {35, 230}, {280, 185}};
    s->show();
    const PuppetSampled sampled = puppetSampled(*s);
    EXPECT_EQ(sampled.differs, 0);
    EXPECT_GT(sampled.clear, 1000);
    EXPECT_GT(sampled.faded, 1000);
}

TEST_F(WarpSessionTest, EachPreviewOfADragIsTheFieldSampledAndAHeldOneStaysAsItWas) {
    // A dragged pin's previews, drawn in turn into pictures let go of before:
    // each is the sample of its own field, whatever the picture held before,
    // and one still held elsewhere is never drawn into.
    openLayers({paintedLayer(333, 207,
                             [](int64_t x, int64_t y) {
                                 const int a = (x / 25 + y / 35) % 4 == 0 ? 0 : int(255 - (x * 3 + y * 7) % 200);
                                 return Px::pack(a, int((x * 7) % 256), int((y * 5) % 256), int((x * y) % 256));
                             })},
                333, 207);
    const auto s = puppet();
    ASSERT_TRUE(s);
    s->from = {{20, 20}, {310, 30}, {160, 100}, {30, 190}, {300, 180}};
    s->to = s->from;
    s->held = 2;
    std::shared_ptr<const Bitmap32> kept;
    std::vector<uint32_t> keptPixels;
    std::vector<const Bitmap32*> drawnInto;
    const std::vector<WarpPoint> steps{{200, 60}, {110, 150}, {175, 95}, {60, 40}, {250, 170}, {161, 101}};
    for (size_t i = 0; i < steps.size(); ++i) {
        s->drag(steps[i]);
        drawnInto.push_back(s->preview.get());
        EXPECT_EQ(puppetSampled(*s).differs, 0) << "step " << i;
        if (i == 2) {
            kept = s->preview;
            keptPixels = kept->pixels();
        }
    }
    EXPECT_EQ(kept->pixels(), keptPixels) << "a preview still held was drawn into";
    for (size_t i = 3; i < drawnInto.size(); ++i) EXPECT_NE(drawnInto[i], kept.get()) << "step " << i;
    EXPECT_EQ(drawnInto[1], drawnInto[3]) << "a preview let go of is drawn into again";
}

TEST_F(WarpSessionTest, WhatComesFromBeyondTheEdgeIsClear) {
    // Reduced to half: one pin given in document pixels carries the whole
    // picture 120 pixels to the right.
    openRamp(2400, 1200);
    const auto s = puppet();
    ASSERT_TRUE(s);
    ASSERT_DOUBLE_EQ(s->k, 0.5);
    s->addPinPair({1200, 600}, {1320, 600});
    ASSERT_EQ(s->to.size(), 1u);
    EXPECT_EQ(s->from[0], WarpPoint(600, 300));
    EXPECT_EQ(s->to[0], WarpPoint(660, 300));
    EXPECT_EQ(Px::a((*s->preview)(20, 300)), 0);
    EXPECT_NEAR(Px::r((*s->preview)(700, 300)), Px::r((*s->small)(640, 300)), 1);
    s->ok();
    EXPECT_EQ(held->history().undoTitle(), "Puppet Warp");
    EXPECT_EQ(Px::a(activePixels().get(50, 600)), 0);
    EXPECT_EQ(Px::a(activePixels().get(118, 600)), 0);
    EXPECT_EQ(Px::a(activePixels().get(121, 600)), 255);
    EXPECT_NEAR(red(1400, 600), warpRedAt(1280.5, 2400), 1);
}

TEST_F(WarpSessionTest, OKKeepsToTheSelectionAndToAWindowStillOpen) {
    // An ellipse over (100, 50, 200, 200): its bounds are the area, and OK's
    // shift of 30 pixels reaches the layer only inside the ellipse.
    openRamp(400, 300);
    held->selection = Select::ellipse(400, 300, 100, 50, 200, 200, false);
    const std::vector<uint32_t> before = pixels();
    const auto s = puppet();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->area(), RectI(100, 50, 200, 200));
    s->addPinPair({200, 150}, {230, 150});
    s->ok();
    EXPECT_EQ(held->history().undoTitle(), "Puppet Warp");
    EXPECT_NEAR(red(200, 150), warpRedAt(170.5, 400), 1) << "inside the ellipse";
    EXPECT_EQ(activePixels().get(105, 55), before[size_t(55 * 400 + 105)]) << "in its bounds, outside it";
    EXPECT_EQ(activePixels().get(50, 150), before[size_t(150 * 400 + 50)]) << "outside the area";

    // A session whose window has gone ends without writing anything.
    const auto late = puppet();
    ASSERT_TRUE(late);
    late->addPinPair({200, 150}, {260, 150});
    WarpCalls calls;
    warpCount(*late, calls);
    const std::vector<uint32_t> now = pixels();
    std::shared_ptr<Document> kept = held;
    closeAllPictures();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(late->host);
    late->ok();
    EXPECT_EQ(calls.ends, 1);
    EXPECT_EQ(std::static_pointer_cast<RasterLayer>(kept->active)->pixels->readRect(kept->canvas())->pixels(), now);
}

TEST_F(WarpSessionTest, ThePlaneLiesOnTheContent) {
    struct Case {
        RectI content;
        std::vector<WarpPoint> plane;
    };
    // A 100 x 80 rectangle; 7 x 7 is too small and gives the middle half; 8 x 8 is enough.
    const Case cases[] = {
        {{50, 40, 100, 80}, {{50, 40}, {150, 40}, {150, 120}, {50, 120}}},
        {{10, 10, 7, 7}, {{100, 75}, {300, 75}, {300, 225}, {100, 225}}},
        {{10, 10, 8, 8}, {{10, 10}, {18, 10}, {18, 18}, {10, 18}}},
    };
    for (const Case& t : cases) {
        auto layer = std::make_shared<RasterLayer>();
        layer->pixels->fill(t.content, 0xFF336699);
        openLayers({layer}, 400, 300);
        const auto s = perspective();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->title, "Perspective Warp");
        EXPECT_EQ(s->layout, t.plane) << t.content.w;
        EXPECT_EQ(s->warp, t.plane);
        EXPECT_EQ(s->mode, 0);
        EXPECT_FALSE(s->canStraighten);
        EXPECT_EQ(s->preview, s->small);
        closeAllPictures();
    }
}

TEST_F(WarpSessionTest, LayoutMovesBothQuadsAndWarpOnlyTheWarpedOne) {
    openRamp(400, 300);
    const auto s = perspective();
    ASSERT_TRUE(s);
    WarpCalls calls;
    warpCount(*s, calls);
    ASSERT_EQ(s->layout[1], WarpPoint(400, 0));
    // On a 2:1 stage 12 view points are 6 pixels.
    s->press({396, 0}, warpTwice);
    EXPECT_EQ(s->held, 1);
    s->press({393, 0}, warpTwice);
    EXPECT_EQ(s->held, -1);
    EXPECT_EQ(calls.shown + calls.marks, 0) << "a press calls neither";
    s->press({396, 0}, warpTwice);
    s->drag({350, 20});
    s->release();
    EXPECT_EQ(s->held, -1);
    EXPECT_EQ(s->layout[1], WarpPoint(350, 20));
    EXPECT_EQ(s->warp, s->layout);
    EXPECT_EQ(s->preview, s->small) << "Layout shows the picture unwarped";
    EXPECT_EQ(calls.shown, 1);
    EXPECT_EQ(calls.marks, 1);

    s->choose(1);
    EXPECT_TRUE(s->canStraighten);
    const std::vector<WarpPoint> laid = s->layout;
    s->press({350, 20}, warpSame);
    ASSERT_EQ(s->held, 1);
    s->drag({300, 60});
    EXPECT_EQ(s->warp[1], WarpPoint(300, 60));
    EXPECT_EQ(s->layout, laid);
    // In perspective: each pixel shows the ramp where the plane's mapping
    // takes it from, and is clear where that lies off the picture.
    const std::vector<WarpPoint> warped = s->warp;
    EXPECT_EQ(warpFollows(*s->preview, warped, laid), std::make_pair(true, true));
    s->choose(0);
    EXPECT_TRUE(s->canStraighten) << "once set it stays";
    EXPECT_EQ(s->preview, s->small);

    s->choose(1);
    const std::vector<uint32_t> before = pixels();
    const int64_t start = steps();
    s->ok();
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(held->history().undoTitle(), "Perspective Warp");
    EXPECT_EQ(warpFollows(*activePixels().readRect(held->canvas()), warped, laid), std::make_pair(true, true));
    c->undoStep();
    EXPECT_EQ(pixels(), before);
}

TEST_F(WarpSessionTest, StraighteningSquaresTheWarpedPlane) {
    struct Case {
        int kind;
        bool upright, level;
    };
    const Case cases[] = {{1, true, false}, {2, false, true}, {3, true, true}, {7, false, false}};
    // A selection's area in a picture previewed at full size, so corners
    // come back in document pixels offset by the area's origin.
    for (const Case& t : cases) {
        openRamp(400, 300);
        held->selection = Select::rect(400, 300, RectI(100, 50, 200, 200));
        const auto s = perspective();
        ASSERT_TRUE(s);
        WarpCalls calls;
        warpCount(*s, calls);
        const std::vector<WarpPoint> skew{{110, 60}, {290, 50}, {280, 240}, {100, 230}};
        s->set(1, skew);
        EXPECT_EQ(s->warp[0], WarpPoint(10, 10));
        EXPECT_EQ(s->layout[0], WarpPoint(0, 0)) << "Warp mode sets only the warped quad";
        s->mode = 0;
        s->straighten(t.kind);
        EXPECT_EQ(s->mode, 1);
        EXPECT_TRUE(s->canStraighten);
        const std::vector<WarpPoint> q = s->warp;
        EXPECT_EQ(q[0].first == q[3].first && q[1].first == q[2].first, t.upright) << t.kind;
        EXPECT_EQ(q[0].second == q[1].second && q[2].second == q[3].second, t.level) << t.kind;
        if (t.upright) {
            EXPECT_DOUBLE_EQ(q[0].first, 5);
            EXPECT_DOUBLE_EQ(q[1].first, 185);
        }
        if (t.level) {
            EXPECT_DOUBLE_EQ(q[0].second, 5);
            EXPECT_DOUBLE_EQ(q[2].second, 185);
        }
        if (!t.upright && !t.level) {
            EXPECT_EQ(q, (std::vector<WarpPoint>{{10, 10}, {190, 0}, {180, 190}, {0, 180}}));
        }
        const std::vector<WarpPoint> back = s->squared(t.kind);
        EXPECT_EQ(back[0].first, q[0].first + 100) << "in document pixels";
        EXPECT_EQ(back[0].second, q[0].second + 50);
        EXPECT_EQ(calls.shown, 3);
        EXPECT_EQ(calls.marks, 3);
        closeAllPictures();
    }
}

TEST_F(WarpSessionTest, CornersOnALineMakeNoPictureAndNoStep) {
    openRamp(400, 300);
    const auto s = perspective();
    ASSERT_TRUE(s);
    WarpCalls calls;
    warpCount(*s, calls);
    const std::vector<uint32_t> before = pixels();
    const int64_t start = steps();
    // Three corners make no plane: the quads stay as they were.
    s->set(1, std::vector<WarpPoint>{{10, 10}, {100, 100}, {200, 200}});
    EXPECT_EQ(s->warp, s->layout);
    s->set(1, std::vector<WarpPoint>{{10, 10}, {100, 100}, {200, 200}, {300, 300}});
    for (uint32_t px : s->preview->pixels()) ASSERT_EQ(px, 0u);
    s->ok();
    EXPECT_EQ(message(), "Those corners make no picture: move them so the four sides do not cross.");
    EXPECT_EQ(steps(), start);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(calls.ends, 1) << "the session still ends";

    // Laid out but not warped: OK makes no step either.
    const auto again = perspective();
    again->choose(1);
    again->ok();
    EXPECT_EQ(steps(), start);
}

TEST_F(WarpSessionTest, CornersStayWithinOnePictureSize) {
    openRamp(400, 300);
    struct Case {
        int mode;
        WarpPoint to, at;
    };
    const Case cases[] = {
        {1, {-5000, -5000}, {-400, -300}},
        {0, {-5000, -5000}, {-400, -300}},
        {1, {9000, 9000}, {800, 600}},
        {1, {-20, 700}, {-20, 600}},
    };
    for (const Case& t : cases) {
        const auto s = perspective();
        ASSERT_TRUE(s);
        s->choose(t.mode);
        s->press({0, 0}, warpSame);
        ASSERT_EQ(s->held, 0);
        s->drag(t.to);
        EXPECT_EQ(s->warp[0], t.at);
        EXPECT_EQ(s->layout[0], t.mode == 0 ? t.at : WarpPoint(0, 0));
    }
}

} // namespace vintor::AppTests
