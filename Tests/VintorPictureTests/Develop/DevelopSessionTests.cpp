/*
 * Drives a develop session without a window and checks its settings, renders, zoom, panning and
 * results through its members. A change to a setting restarts a short wait, and when that wait
 * ends a job renders the proxy or, while a slider moves on a large picture, a draft at half size.
 * The job returns a closure, and calling the closure is what puts the result into the session. A
 * rested draft leads to the whole proxy, and a proxy or a zoom leads to a detail render of the
 * visible part. The harness replaces the waits and the job runner, so most tests decide when each
 * step happens, while one near the end uses the session's own runner and thread pool. Code that
 * stores a result checks that nothing newer has overtaken it, and several tests split job and
 * closure to show this.
 */
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Shared/Develop/DevelopSession.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Develop/Estimates.hpp"
#include "VintorEngine/Develop/Render.hpp"

#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace vintor {
namespace {

using SessionChange = DevelopSession::Change::Kind;

// The colour is one packed word with alpha in the top byte, then red, green and blue: 0xFF806040
// is opaque with green 0x60.
std::shared_ptr<Bitmap32> filled(int64_t w, int64_t h, uint32_t colour) {
    auto bitmap = std::make_shared<Bitmap32>(w, h);
    bitmap->fill(colour);
    return bitmap;
}

// A session over pixels whose renders run inline and whose waits run only
// when the test fires them; what it shows is kept in changes.
struct Harness {
    // The scale is device pixels per view unit, so the default view of 400 x 300 at scale 2 covers
    // 800 x 600 device pixels. The callbacks set here capture this, so a harness must stay where
    // it was built and must not be copied or moved while its session can still call back.
    explicit Harness(std::shared_ptr<Bitmap32> pixels, QRectF view = QRectF(0, 0, 400, 300), double scale = 2) {
        session = DevelopSession::make(DevelopSource(std::move(pixels)), "Test",
                                       [this](std::shared_ptr<DevelopSettings> s, DevelopContext) {
                                           ++doneCalls;
                                           chosen = std::move(s);
                                       });
        // Three waits in turn: debounce comes before a proxy or draft render, settle before the
        // whole proxy that replaces a draft, and detailWait before a detail render.
        session->debounce.manual = true;
        session->settle.manual = true;
        session->detailWait.manual = true;
        // A job has two halves: running it renders, and the closure it returns hands the result to
        // the session. An empty closure means there is nothing to take, as after a cancel, so it
        // is tested before the call.
        session->runner = [this](std::function<std::function<void()>()> job) {
            ++jobs;
            // When deferred, neither half runs here. The test takes the job from the queue and can
            // let other work happen between rendering and taking.
            if (deferred)
                queue.push_back(std::move(job));
            else if (auto then = job())
                then();
        };
        session->viewBounds = [view] { return view; };
        session->backing = [scale] { return scale; };
        session->shows = [this](const DevelopSession::Change& change) { changes.push_back(change); };
    }
    int count(SessionChange kind) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& change : changes) n += change.kind == kind;
        return n;
    }

    std::shared_ptr<DevelopSession> session;
    std::vector<DevelopSession::Change> changes;
    int doneCalls = 0;
    // Counts jobs as they are handed over, so a deferred job is counted before it has run.
    int jobs = 0;
    bool deferred = false;
    std::deque<std::function<std::function<void()>()>> queue;
    // Stays null until the done callback passes settings, and also when it passes none, as on
    // cancel.
    std::shared_ptr<DevelopSettings> chosen;
};

struct ProxyCase {
    // The picture's sides, then the proxy sides and the scale expected for them.
    int64_t w, h;
    int64_t pw, ph;
    double scale;
};

TEST(DevelopSession, TheProxyKeepsTheLongSideTo1600AndTheThinSideAt8) {
    // 6000 x 4000 scales by 1600 / 6000, and 4000 becomes 1066.67, rounded to 1067. For 20000 x 10
    // the same rule would give 0.08 and a height of 0.8, so the thin side decides instead: 8 / 10
    // = 0.8 gives 16000 x 8. A picture already thinner than 8, such as 3000 x 2, is not reduced.
    const ProxyCase cases[] = {
        {6000, 4000, 1600, 1067, 1600.0 / 6000.0},
        {1600, 1600, 1600, 1600, 1},
        {3000, 2, 3000, 2, 1},
        {20000, 10, 16000, 8, 0.8},
        {800, 600, 800, 600, 1},
    };
    for (const ProxyCase& c : cases) {
        Harness t(filled(c.w, c.h, 0xFF808080));
        EXPECT_EQ(t.session->proxy->w, c.pw) << c.w << " x " << c.h;
        EXPECT_EQ(t.session->proxy->h, c.ph) << c.w << " x " << c.h;
        EXPECT_DOUBLE_EQ(t.session->proxyScale, c.scale) << c.w << " x " << c.h;
        EXPECT_EQ(t.jobs, 0); // no render until the window asks
    }
}

TEST(DevelopSession, AVeryLongStripStillGetsASmallProxy) {
    // Kept whole by the thin-side rule, a 200,000,000 x 2 strip would be redone in full on every move.
    struct Strip {
        int64_t w, h;
    };
    // Only the static reduction is called for these sizes, so no bitmap of hundreds of millions of
    // pixels is allocated.
    for (const Strip& strip : {Strip{200'000'000, 2}, Strip{2, 200'000'000}, Strip{3'000'000, 3},
                               Strip{1'000'000'000, 1}}) {
        const double r = DevelopSession::reduction(strip.w, strip.h);
        // The sides the reduced copy makes.
        const int64_t pw = std::max<int64_t>(1, roundInt(double(strip.w) * r));
        // A thin side can round to 0, as a side of 1 does for a reduction below a half, so both
        // sides are held to at least one pixel.
        const int64_t ph = std::max<int64_t>(1, roundInt(double(strip.h) * r));
        EXPECT_LE(pw * ph, DevelopSession::proxyPixels) << strip.w << " x " << strip.h;
        // The lower bound catches a cap that shrinks far more than it has to.
        EXPECT_GT(pw * ph, DevelopSession::proxyPixels / 4) << strip.w << " x " << strip.h;
    }
    EXPECT_DOUBLE_EQ(DevelopSession::reduction(3000, 2), 1);
    EXPECT_DOUBLE_EQ(DevelopSession::reduction(20000, 10), 0.8);
    // The long side alone would give 1600 / 50000 = 0.032 and a height of 1.92, so the thin side
    // sets 8 / 60, a proxy of about 6667 x 8.
    EXPECT_DOUBLE_EQ(DevelopSession::reduction(50000, 60), 8.0 / 60.0); // within the cap: the rules as they are
    // One small enough to build: 2,000,000 x 2 would otherwise be its own proxy.
    Harness t(filled(2'000'000, 2, 0xFF808080));
    EXPECT_LE(t.session->proxy->count(), DevelopSession::proxyPixels);
    EXPECT_LT(t.session->proxyScale, 1);
}

TEST(DevelopSession, TenMovesWithinTheWaitRenderOnce) {
    Harness t(filled(64, 48, 0xFF806040));
    // A move stores its value and reports it at once; only the render waits, and later moves fall
    // into the same wait.
    for (int i = 0; i < 10; ++i) t.session->slid("Exposure", 0.1 * i);
    EXPECT_EQ(t.count(SessionChange::value), 10);
    EXPECT_TRUE(t.session->debounce.pending());
    EXPECT_EQ(t.jobs, 0);
    t.session->debounce.fire();
    EXPECT_EQ(t.jobs, 1);
    EXPECT_EQ(t.session->renders, 1);
    EXPECT_FALSE(t.session->debounce.pending());
    t.session->debounce.fire(); // nothing left to run
    EXPECT_EQ(t.jobs, 1);
    ASSERT_TRUE(t.session->baseImage);
    EXPECT_EQ(t.session->baseImage->w, 64);
    EXPECT_EQ(t.session->hist.size(), 3u);
    // The neutral picture is made along with the first render, although the starting mode 0 shows
    // only the developed one.
    EXPECT_TRUE(t.session->before);
    // An accepted proxy asks for a detail render next.
    EXPECT_TRUE(t.session->detailWait.pending());
}

// Every pixel a different colour, and a see-through band, so a picture at half its sides
// differs from the whole one.
std::shared_ptr<Bitmap32> varied(int64_t w, int64_t h) {
    auto bitmap = std::make_shared<Bitmap32>(w, h);
    // In the first six rows alpha follows x: 0, 37, 74 and so on, wrapping at 256. This makes a
    // plain mean and an alpha-weighted mean give different colours there.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            (*bitmap)(x, y) = Px::pack(y < 6 ? int((x * 37) % 256) : 255, int((x * 7 + y) % 256),
                                       int((y * 5 + x * 3) % 256), int((x * y) % 256));
    return bitmap;
}

// The proxy developed with the session's settings now, as a render on its own makes it.
std::shared_ptr<Bitmap32> wholeProxy(const DevelopSession& s, const DevelopSettings& settings) {
    // The context uses the session's proxy scale, since size-dependent settings must match for the
    // pixels to compare equal. The token is a new one, so cancelling the session's own render does
    // not stop this one.
    return Develop::render(*s.proxy, settings, s.context(s.proxyScale, std::make_shared<CancelToken>()));
}

TEST(DevelopSession, ALargeProxyHasADraftAtHalfItsSides) {
    // Both sides are below 1600, so the proxy keeps the picture's size. The sides are odd so that
    // the halves round up, to 601 and 451, and leave a last column and row of incomplete blocks.
    Harness t(varied(1201, 901));
    ASSERT_GT(t.session->proxy->count(), DevelopSession::draftFrom);
    const DevelopImage& p = *t.session->proxy;
    ASSERT_TRUE(t.session->draft);
    const DevelopImage& d = *t.session->draft;
    EXPECT_EQ(d.w, 601);
    EXPECT_EQ(d.h, 451);
    EXPECT_DOUBLE_EQ(t.session->draftScale, 601.0 / 1201.0);
    // Each draft pixel is the alpha-weighted mean of its block; the last column's blocks are one pixel wide.
    struct Block {
        // Here x and y name a draft pixel, while w and h say how many proxy pixels it covers.
        int64_t x, y, w, h;
    };
    // The first block lies in the see-through rows and the second in the opaque ones. Draft column
    // 600 starts at proxy column 1200, the last one, and draft row 450 at proxy row 900, so the
    // final block is a single pixel.
    for (const Block& b : {Block{0, 0, 2, 2}, Block{10, 4, 2, 2}, Block{600, 20, 1, 2}, Block{600, 450, 1, 1}}) {
        double r = 0, alpha = 0;
        for (int64_t y = 2 * b.y; y < 2 * b.y + b.h; ++y)
            for (int64_t x = 2 * b.x; x < 2 * b.x + b.w; ++x) {
                const size_t at = size_t(y * p.w + x);
                // Red is weighted by alpha, so a fully transparent pixel adds nothing to the
                // colour. The sum is divided by the alpha total, and a block with no alpha at all
                // is expected to be 0.
                r += double(p.r[at]) * double(p.a[at]);
                alpha += double(p.a[at]);
            }
        const size_t at = size_t(b.y * d.w + b.x);
        EXPECT_NEAR(double(d.r[at]), alpha > 0 ? r / alpha : 0.0, 1e-6) << b.x << ", " << b.y;
        // Alpha itself is a plain mean over the pixels the block really has. Alphas of 0, 37, 0
        // and 37 give 18.5, which rounds to 19.
        EXPECT_EQ(int(d.a[at]), int(std::lround(alpha / double(b.w * b.h)))) << b.x << ", " << b.y;
    }
    // A small proxy renders whole on every move.
    EXPECT_FALSE(Harness(varied(600, 400)).session->draft);
}

TEST(DevelopSession, ASliderShowsTheDraftWhileMovingAndTheWholeProxyOnceItRests) {
    Harness t(varied(1200, 900));
    t.session->renderProxy();
    ASSERT_EQ(t.session->renders, 1);
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        t.session->mode = mode;
        // The same session goes through both modes, so the counters are read again and the checks
        // look at the difference.
        const int64_t renders = t.session->renders, drafts = t.session->drafts;
        // The value depends on the mode, so the second pass sets an exposure that differs from the
        // first.
        t.session->slid("Exposure", 1.25 + mode);
        t.session->slid("Contrast", 30);
        t.session->debounce.fire();
        EXPECT_EQ(t.session->drafts, drafts + 1);
        EXPECT_EQ(t.session->renders, renders);
        ASSERT_TRUE(t.session->baseImage);
        EXPECT_EQ(t.session->baseImage->w, 600);
        EXPECT_EQ(t.session->shown, t.session->baseImage);
        EXPECT_FALSE(t.session->detailWait.pending()) << "a draft asks for no detail";
        ASSERT_TRUE(t.session->settle.pending());

        t.session->settle.fire();
        EXPECT_EQ(t.session->renders, renders + 1);
        ASSERT_TRUE(t.session->baseImage);
        const auto developed = wholeProxy(*t.session, *t.session->s);
        // In mode 0 the expected picture is the developed proxy alone. In mode 1 it is the neutral
        // proxy left of column 600, the middle of 1200, and the developed one from there on.
        std::shared_ptr<const Bitmap32> expected = developed;
        if (mode == 1)
            expected = DevelopSession::compose(*developed, *wholeProxy(*t.session, *t.session->neutral), 600);
        EXPECT_EQ(t.session->baseImage->pixels(), expected->pixels()) << "the rested proxy is the whole render";
        EXPECT_EQ(t.session->shown, t.session->baseImage);
        EXPECT_EQ(t.session->hist, DevelopSession::histogramOf(*developed));
        EXPECT_TRUE(t.session->detailWait.pending()) << "the detail follows the rested proxy";
        EXPECT_FALSE(t.session->settle.pending());
    }
}

TEST(DevelopSession, AMoveOrAnotherChangeBeforeTheRestTakesItsPlace) {
    Harness t(varied(1200, 900));
    t.session->renderProxy();
    t.session->slid("Exposure", 1);
    t.session->debounce.fire();
    ASSERT_TRUE(t.session->settle.pending());
    // Moving on: no proxy until the next draft has rested.
    t.session->slid("Exposure", 2);
    // The new move has to stop the settle wait, or a whole proxy would be rendered in the middle
    // of the drag.
    EXPECT_FALSE(t.session->settle.pending());
    t.session->debounce.fire();
    EXPECT_EQ(t.session->drafts, 2);
    EXPECT_EQ(t.session->renders, 1);
    // A typed value renders the whole proxy at once.
    t.session->set("Exposure", 0.5);
    EXPECT_FALSE(t.session->settle.pending());
    t.session->debounce.fire();
    EXPECT_EQ(t.session->drafts, 2);
    EXPECT_EQ(t.session->renders, 2);
    EXPECT_EQ(t.session->baseImage->pixels(), wholeProxy(*t.session, *t.session->s)->pixels());
    // Before alone shows the kept neutral proxy, even while a slider moves.
    t.session->mode = 2;
    // The mode was written straight to the field, which asks for no render, so the one that
    // follows comes from this move.
    t.session->slid("Exposure", 1.5);
    t.session->debounce.fire();
    EXPECT_EQ(t.session->drafts, 2);
    // Showing the kept neutral picture still counts as a render, but no draft is made, so nothing
    // needs to settle afterwards.
    EXPECT_EQ(t.session->renders, 3);
    EXPECT_EQ(t.session->shown, t.session->before);
    EXPECT_FALSE(t.session->settle.pending());
}

TEST(DevelopSession, AResultOfAnOlderGenerationIsDropped) {
    Harness t(filled(64, 48, 0xFF806040));
    t.deferred = true;
    // The two exposures pull in opposite directions, -5 darker and 5 brighter than the source's
    // green of 0x60, so the final pixel tells which result was kept.
    t.session->slid("Exposure", -5);
    t.session->renderProxy();
    // Runs only the first half: the older picture is rendered, but its closure is held back until
    // the newer one has been taken.
    auto older = t.queue.front()();
    t.queue.pop_front();
    ASSERT_TRUE(older);
    t.session->slid("Exposure", 5);
    t.session->renderProxy();
    // The first call runs the job and the second takes its result.
    t.queue.front()()();
    t.queue.pop_front();
    EXPECT_EQ(t.session->renders, 1);
    const auto newer = t.session->shown;
    ASSERT_TRUE(newer);
    // The closure arrives last but belongs to an older generation, so neither the counter nor the
    // shown picture may change.
    older();
    EXPECT_EQ(t.session->renders, 1);
    EXPECT_EQ(t.session->shown, newer);
    // The brighter picture is the one that stayed.
    EXPECT_GT(Px::g((*newer)(10, 10)), 0x60);

    // After finish nothing is taken either.
    t.session->renderProxy();
    // Rendered before finish and taken after it. Finish raises the generation, which makes this
    // result out of date.
    auto late = t.queue.front()();
    t.session->finish(false);
    late();
    EXPECT_EQ(t.session->renders, 1);
}

TEST(DevelopSession, PAndQStepThroughTheModes) {
    Harness t(filled(32, 32, 0xFF808080));
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        // The two flags are Ctrl and Alt. The return value says whether the session used the key.
        EXPECT_TRUE(t.session->key("q", false, false));
        seen.push_back(t.session->mode);
    }
    // The session starts in mode 0, and q goes round the ring 0, 1, 2 and back to 0.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_TRUE(t.session->key("p", false, false));
    EXPECT_EQ(t.session->mode, 2);
    EXPECT_TRUE(t.session->key("\\", false, false));
    EXPECT_EQ(t.session->mode, 0);
    EXPECT_TRUE(t.session->key("y", false, false));
    EXPECT_EQ(t.session->mode, 1);
    // Four from q and one each from p, the backslash and y.
    EXPECT_EQ(t.count(SessionChange::mode), 7);
    EXPECT_TRUE(t.session->debounce.pending());
    EXPECT_TRUE(t.session->key("i", false, false));
    EXPECT_TRUE(t.session->picking);
    EXPECT_EQ(t.count(SessionChange::picking), 1);
    EXPECT_FALSE(t.session->key("x", false, false));
    // With Ctrl held, p is no longer a mode key and is left to the caller, as is Ctrl+2.
    EXPECT_FALSE(t.session->key("p", true, false));
    EXPECT_FALSE(t.session->key("2", true, false));
}

TEST(DevelopSession, BeforeShowsTheNeutralPictureAndItsHistogram) {
    Harness t(filled(40, 20, 0xFF606060));
    // Writing to the settings directly starts no wait, so the renders below are called by hand.
    t.session->s->exposure = 2;
    t.session->mode = 2;
    t.session->renderProxy();
    const uint32_t plain = (*t.session->shown)(5, 5);
    t.session->mode = 0;
    t.session->renderProxy();
    const uint32_t developed = (*t.session->shown)(5, 5);
    EXPECT_GT(Px::g(developed), Px::g(plain));
    t.session->mode = 1;
    t.session->renderProxy();
    // This refers to the bitmap that shown holds, so no render may replace it before the last use.
    const Bitmap32& both = *t.session->shown;
    // The picture is 40 wide and splits at 20, so column 5 is neutral and column 25 developed.
    // Because the picture is one flat colour, the 800 pixels share one green level in the
    // developed histogram; a histogram of the composite would put only 400 there.
    EXPECT_EQ(both(5, 5), plain);   // before left of the middle
    EXPECT_EQ(both(25, 5), developed);
    // The histogram is the developed picture's, not the composite's.
    EXPECT_EQ(t.session->hist[1][size_t(Px::g(developed))], 40 * 20);
}

TEST(DevelopSession, CtrlZeroFitsAndDropsTheDetail) {
    Harness t(filled(3200, 2400, 0xFF707070));
    t.session->place();
    EXPECT_TRUE(t.session->fit);
    EXPECT_TRUE(t.session->key("1", true, false));
    EXPECT_DOUBLE_EQ(t.session->z, 1);
    EXPECT_FALSE(t.session->fit);
    // Index 0 stands for fit and 3 for 100 %; a zoom that is not in the list gives -1.
    EXPECT_EQ(t.session->zoomIndex(), 3);
    ASSERT_TRUE(t.session->detailWait.pending());
    t.session->detailWait.fire();
    ASSERT_TRUE(t.session->detailImage);
    EXPECT_EQ(t.session->details, 1);
    ASSERT_TRUE(t.session->detailRect);
    EXPECT_TRUE(t.session->detailFrame());
    EXPECT_EQ(t.session->detailImage->w, t.session->detailRect->w); // full size at 100 %
    // The same view again reuses it.
    t.session->renderDetail();
    // Neither the settings, the zoom nor the position has changed, so asking again starts no
    // second detail render.
    EXPECT_EQ(t.session->details, 1);

    EXPECT_TRUE(t.session->key("0", true, false));
    EXPECT_TRUE(t.session->fit);
    EXPECT_EQ(t.session->zoomIndex(), 0);
    EXPECT_TRUE(t.session->detailImage); // until the wait is over
    t.session->detailWait.fire();
    EXPECT_FALSE(t.session->detailImage);
    EXPECT_FALSE(t.session->detailRect);
    EXPECT_EQ(t.count(SessionChange::drawn), 1);
    // Ctrl+Alt+0 is 100 % too.
    EXPECT_TRUE(t.session->key("0", true, true));
    EXPECT_DOUBLE_EQ(t.session->z, 1);
}

TEST(DevelopSession, ADetailOverTakenByAProxyRenderIsDropped) {
    Harness t(filled(3200, 2400, 0xFF707070));
    t.session->place();
    t.session->key("1", true, false);
    t.deferred = true;
    t.session->renderDetail();
    // The status shows as soon as the detail job is handed over, before the job has run.
    EXPECT_EQ(t.session->status, "Working\u2026");
    ASSERT_EQ(t.queue.size(), 1u);
    auto detail = t.queue.front()();
    t.queue.pop_front();
    ASSERT_TRUE(detail);
    // A proxy render requested while the detail is waiting to be taken makes the detail out of
    // date, even though it was rendered successfully.
    t.session->renderProxy();
    t.queue.front()()();
    t.queue.pop_front();
    EXPECT_EQ(t.session->renders, 1);
    detail();
    EXPECT_EQ(t.session->details, 0);
    EXPECT_FALSE(t.session->detailImage);
}

TEST(DevelopSession, ADetailBelowFullSizeIsDevelopedAtTheZoom) {
    Harness t(filled(3200, 2400, 0xFF707070));
    t.session->place();
    t.session->zoomTo(0.8, QPointF(200, 150));
    ASSERT_FALSE(t.session->fit);
    t.session->detailWait.fire();
    ASSERT_TRUE(t.session->detailImage);
    ASSERT_TRUE(t.session->detailRect);
    // The rectangle is in source pixels and the image in zoomed ones. At 0.8 the 800 device pixels
    // across the view show 1000 source pixels, so the detail needs fewer pixels than its rectangle
    // spans.
    EXPECT_EQ(t.session->detailImage->w, roundInt(double(t.session->detailRect->w) * 0.8));
    // Records the generation and zoom the detail was made for.
    EXPECT_EQ(t.session->detailFor, std::make_pair(t.session->generation, 0.8));
    EXPECT_EQ(t.session->status, "");
    // Zoomed out to within 1.15 of the proxy, the detail goes.
    t.session->zoomTo(0.55, QPointF(200, 150));
    // The proxy is 1600 wide for 3200, a scale of 0.5, and 1.15 times that is 0.575. A zoom of
    // 0.55 is below this, so the proxy is sharp enough by itself.
    t.session->detailWait.fire();
    EXPECT_FALSE(t.session->detailImage);
}

TEST(DevelopSession, ACancelledRenderIsSilent) {
    Harness t(filled(64, 48, 0xFF806040));
    t.deferred = true;
    t.session->renderProxy();
    t.session->running->cancel();
    // The token was cancelled before the job ran, so the job returns an empty closure. The status
    // stays empty too: a cancel is not reported as an error.
    EXPECT_FALSE(t.queue.front()());
    EXPECT_EQ(t.session->status, "");
    EXPECT_EQ(t.session->renders, 0);
}

TEST(DevelopSession, ZoomingInFromOneGives150Percent) {
    Harness t(filled(3200, 2400, 0xFF707070));
    t.session->place();
    t.session->key("1", true, false);
    EXPECT_EQ(t.session->zoomWords(), "100%");
    EXPECT_TRUE(t.session->key("=", true, false));
    EXPECT_DOUBLE_EQ(t.session->z, 1.5);
    // 150 % is not an entry in the zoom list, so the index is -1 and only the words show the zoom.
    EXPECT_EQ(t.session->zoomIndex(), -1);
    EXPECT_EQ(t.session->zoomWords(), "150%");
    EXPECT_TRUE(t.session->key("-", true, false));
    EXPECT_DOUBLE_EQ(t.session->z, 1);
    EXPECT_TRUE(t.session->key("+", true, false));
    EXPECT_DOUBLE_EQ(t.session->z, 1.5);
}

struct ZoomCase {
    int64_t w, h;
    // The view is a square with this side, and scale is its device pixels per unit.
    double view, scale;
    double ask;
    double expect; // negative: the fit zoom
    bool fit;
};

TEST(DevelopSession, ZoomToKeepsWithinItsLimits) {
    // The limits are 0.05 and 16, but the lower one gives way when the whole picture needs less. A
    // view of 400 at scale 2 fits 3200 pixels at 0.25, so 0.001 stops at 0.05. A view of 100 at
    // scale 1 fits them at 0.03125, so the zoom goes down to that and counts as fit.
    const ZoomCase cases[] = {
        {3200, 2400, 400, 2, 100, 16, false},
        {3200, 2400, 400, 2, 0.001, 0.05, false},
        {3200, 2400, 100, 1, 0.001, -1, true}, // the fit zoom is below 0.05 here
        {20000, 10, 100, 1, 0.001, -1, true},
        {3200, 2400, 400, 2, 2, 2, false},
    };
    for (const ZoomCase& c : cases) {
        Harness t(filled(c.w, c.h, 0xFF707070), QRectF(0, 0, c.view, c.view), c.scale);
        t.session->place();
        t.session->zoomTo(c.ask, QPointF(50, 50));
        const double expect = c.expect < 0 ? t.session->fitZoom() : c.expect;
        EXPECT_DOUBLE_EQ(t.session->z, expect) << c.w << " " << c.ask;
        EXPECT_EQ(t.session->fit, c.fit) << c.w << " " << c.ask;
        EXPECT_TRUE(t.session->detailWait.pending());
    }
}

TEST(DevelopSession, ZoomKeepsThePixelUnderThePointAndNeverOpensAGap) {
    Harness t(filled(3200, 2400, 0xFF707070), QRectF(0, 0, 400, 300), 2);
    t.session->place();
    const QRectF fitted = t.session->frame();
    EXPECT_NEAR(fitted.center().x(), 200, 1e-9); // centred
    t.session->zoomTo(1, QPointF(200, 150));
    const double b = 2;
    // Converts view x = 200 to a source column: subtract the picture's left edge, go to device
    // pixels, divide by the zoom. Zooming about the middle of the fitted picture keeps column 1600
    // there: ox is -600 at zoom 1 and must become -1400 at zoom 2.
    const double sx = (200 - t.session->ox) * b / t.session->z;
    t.session->zoomTo(2, QPointF(200, 150));
    EXPECT_NEAR((200 - t.session->ox) * b / t.session->z, sx, 1e-9);
    // At zoom 2 the picture is 3200 view units wide against a view of 400, so ox may run from 0
    // down to -2800. Calling place brings a value outside that range back to the nearer end.
    t.session->ox = 500; // panned too far right
    t.session->place();
    EXPECT_EQ(t.session->ox, 0);
    t.session->ox = -1e9;
    t.session->place();
    EXPECT_NEAR(t.session->frame().right(), 400, 1e-6);
}

TEST(DevelopSession, ResettingTintLeavesTheWhiteBalanceCustomOnlyWhileTemperatureIsSet) {
    Harness t(filled(16, 16, 0xFF707070));
    t.session->slid("Temperature", 20);
    t.session->slid("Tint", 10);
    // Moving either white balance slider selects entry 2, the custom one.
    EXPECT_EQ(t.session->whiteBalance, 2);
    EXPECT_EQ(t.session->reset("Tint"), 0);
    EXPECT_EQ(t.session->s->tint, 0);
    // Temperature is still 20, so the balance remains custom although tint is back at 0.
    EXPECT_EQ(t.session->whiteBalance, 2);
    t.session->slid("Tint", 10);
    // Written directly so that whiteBalance does not follow yet; the reset below has to notice
    // that both values are now 0.
    t.session->s->temperature = 0;
    t.session->reset("Tint");
    EXPECT_EQ(t.session->whiteBalance, 0);
    // One for each reset. The slider moves are reported as value changes and do not count here.
    EXPECT_EQ(t.count(SessionChange::settings), 2);
}

struct SetCase {
    const char* id;
    double value;
    double stored;
};

TEST(DevelopSession, ATypedValueIsRoundedAndClamped) {
    // The cases show two decimals for exposure, one for the sharpening radius and none for
    // contrast and the mixer. Values beyond the range end at its limit: 9 becomes 5 and -120
    // becomes -100.
    const SetCase cases[] = {
        {"Exposure", 1.234, 1.23}, {"Exposure", 9, 5}, {"Contrast", -120, -100}, {"SharpenRadius", 2.04, 2},
        {"Mix2", 33.3, 33},
    };
    for (const SetCase& c : cases) {
        Harness t(filled(16, 16, 0xFF707070));
        t.session->mixMode = 1;
        t.session->set(c.id, c.value);
        EXPECT_DOUBLE_EQ(t.session->value(c.id), c.stored) << c.id << " " << c.value;
        EXPECT_EQ(t.count(SessionChange::settings), 1);
        EXPECT_TRUE(t.session->debounce.pending());
    }
    Harness t(filled(16, 16, 0xFF707070));
    t.session->mixMode = 1;
    t.session->set("Mix2", 33.3);
    // The same id reaches a different array depending on mixMode: with 1, Mix2 is the saturation
    // of band 2 and the hue stays as it was.
    EXPECT_EQ(t.session->s->sat[2], 33);
    EXPECT_EQ(t.session->s->hue[2], 0);
}

TEST(DevelopSession, AValueForNoSliderIsIgnored) {
    Harness t(filled(16, 16, 0xFF707070));
    // Comparing the written settings as a whole shows a stray change in fields the test does not
    // name.
    const JSON before = DevelopPanels::json(*t.session->s);
    t.session->set("wb", 5);
    t.session->set("mix", 5);
    EXPECT_TRUE(DevelopPanels::json(*t.session->s) == before);
    EXPECT_EQ(t.session->whiteBalance, 0);
    EXPECT_TRUE(t.changes.empty());
    EXPECT_FALSE(t.session->debounce.pending());
}

TEST(DevelopSession, ResetPanelSetsBackOnlyThatPanel) {
    Harness t(filled(16, 16, 0xFF707070));
    // These direct writes report no change, so the list is still empty when the unknown panel name
    // is tried.
    t.session->s->exposure = 2;
    t.session->s->sharpening = 80;
    t.session->s->lum[3] = 50;
    t.session->s->hue[1] = 20;
    t.session->whiteBalance = 2;

    t.session->resetPanel("Nothing");
    EXPECT_TRUE(t.changes.empty());
    EXPECT_FALSE(t.session->debounce.pending());

    t.session->resetPanel("Detail");
    EXPECT_EQ(t.session->s->sharpening, 0);
    EXPECT_EQ(t.session->s->exposure, 2);
    EXPECT_EQ(t.count(SessionChange::settings), 1);

    t.session->mixMode = 0;
    t.session->resetPanel("Color Mixer");
    EXPECT_EQ(t.session->s->lum[3], 0); // every band array, whatever the mixer shows
    EXPECT_EQ(t.session->s->hue[1], 0);
    EXPECT_EQ(t.session->s->exposure, 2);

    t.session->resetPanel("Basic");
    EXPECT_EQ(t.session->s->exposure, 0);
    // The balance choice is kept outside the settings object, so resetting the Basic panel has to
    // set it back as well.
    EXPECT_EQ(t.session->whiteBalance, 0);
}

TEST(DevelopSession, DefaultsWhiteAndAutoTonesChangeTheSettingsAndRender) {
    Harness t(filled(64, 64, 0xFF202020));
    t.session->setWhite(12, -7, 1);
    EXPECT_EQ(t.session->s->temperature, 12);
    EXPECT_EQ(t.session->s->tint, -7);
    EXPECT_EQ(t.session->whiteBalance, 1);
    t.session->s->contrast = 30;
    t.session->defaults();
    EXPECT_EQ(t.session->s->temperature, 0);
    EXPECT_EQ(t.session->s->contrast, 0);
    EXPECT_EQ(t.session->whiteBalance, 0);
    t.session->autoTones();
    EXPECT_GT(t.session->s->exposure, 0); // a dark picture is lifted
    // One each from setWhite, defaults and autoTones; the direct write to contrast reports
    // nothing.
    EXPECT_EQ(t.count(SessionChange::settings), 3);
    EXPECT_TRUE(t.session->debounce.pending());
    EXPECT_EQ(t.session->neutral->exposure, 0); // the before picture's settings never change
}

TEST(DevelopSession, ResetTipsNameTheStartingValue) {
    Harness t(filled(16, 16, 0xFF707070));
    EXPECT_EQ(t.session->resetTip("Exposure"), "Double-click to set back to 0");
    EXPECT_EQ(t.session->resetTip("SharpenRadius"), "Double-click to set back to 1");
    EXPECT_EQ(t.session->resetTip("Sharpening"), "Double-click to set back to 0");
    // 4 x 4 pixels with three 16-bit samples make the 48 values. A session over such samples
    // starts with sharpening 40 and colour noise 25, so its resets return to those values and not
    // to 0.
    auto raw = DevelopSession::make(DevelopSource(4, 4, std::vector<uint16_t>(48, 20000)), "Raw", nullptr);
    EXPECT_EQ(raw->resetTip("Sharpening"), "Double-click to set back to 40");
    EXPECT_EQ(raw->s->noiseColor, 25);
    raw->s->sharpening = 90;
    EXPECT_EQ(raw->reset("Sharpening"), 40);
    EXPECT_EQ(raw->s->sharpening, 40);
}

TEST(DevelopSession, TheEyedropperAtACornerAveragesOnlyThePixelsThatExist) {
    // (0, 0) warm, the rest of its 3 x 3 block grey-green, everything else blue.
    auto pixels = filled(20, 20, Px::rgb(40, 70, 220));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) (*pixels)(x, y) = Px::rgb(120, 160, 110);
    (*pixels)(0, 0) = Px::rgb(250, 120, 30);
    Harness t(pixels, QRectF(0, 0, 100, 100), 1);
    const auto& dec = DevelopSource::dec8();
    // The eyedropper reads a 5 x 5 window around the clicked pixel. At (0, 0) only columns and
    // rows 0 to 2 exist, which leaves nine pixels: one warm and eight grey-green. The mean is
    // taken over the table's values, not over the 8-bit levels.
    const double r = (dec[250] + 8 * dec[120]) / 9, g = (dec[120] + 8 * dec[160]) / 9,
                 b = (dec[30] + 8 * dec[110]) / 9;
    const auto expect = Develop::neutral(r, g, b);
    // Two numbers are a position in the picture, here inside pixel (0, 0). The overload with a
    // point, used below, takes view coordinates.
    t.session->pick(0.2, 0.7);
    EXPECT_EQ(t.session->s->temperature, expect.temperature);
    EXPECT_EQ(t.session->s->tint, expect.tint);
    EXPECT_EQ(t.session->whiteBalance, 2);
    EXPECT_TRUE(t.session->debounce.pending());
    // The colours differ enough that a block of clamped repeats would not match.
    const auto repeated = Develop::neutral((9 * dec[250] + 16 * dec[120]) / 25, (9 * dec[120] + 16 * dec[160]) / 25,
                                           (9 * dec[30] + 16 * dec[110]) / 25);
    // Repeating edge pixels would count the corner 3 x 3 = 9 times out of 25. If both means gave
    // the same settings, the checks above could not tell the two methods apart.
    EXPECT_TRUE(repeated.temperature != expect.temperature || repeated.tint != expect.tint);

    // A click beside the picture does nothing; one on its corner picks.
    t.session->place();
    t.session->s->temperature = 0;
    t.session->s->tint = 0;
    const size_t before = t.changes.size();
    const QRectF f = t.session->frame();
    t.session->pick(QPointF(f.left() - 1, f.top() + 1));
    EXPECT_EQ(t.changes.size(), before);
    EXPECT_EQ(t.session->s->temperature, 0);
    t.session->pick(QPointF(f.left() + 0.01, f.top() + 0.01));
    EXPECT_EQ(t.session->s->temperature, expect.temperature);
}

TEST(DevelopSession, FinishRunsOnce) {
    Harness t(filled(16, 16, 0xFF707070));
    int closes = 0;
    t.session->onClose = [&closes] { ++closes; };
    DevelopSession::current = t.session;
    t.session->slid("Exposure", 1);
    const int64_t generation = t.session->generation;
    t.session->finish(true);
    // The second call must do nothing, even with the other answer: the callback count stays at 1
    // and the chosen settings are kept.
    t.session->finish(false);
    EXPECT_EQ(t.doneCalls, 1);
    ASSERT_TRUE(t.chosen);
    EXPECT_EQ(t.chosen->exposure, 1);
    EXPECT_NE(t.chosen, t.session->s); // a clone
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(DevelopSession::current);
    EXPECT_FALSE(t.session->isOpen);
    // Raised once, so renders still on their way are dropped as out of date.
    EXPECT_EQ(t.session->generation, generation + 1);
    // The slider move above had started a wait, and finish has to stop it.
    EXPECT_FALSE(t.session->debounce.pending());
}

TEST(DevelopSession, CancelHandsBackNoSettings) {
    Harness t(filled(16, 16, 0xFF707070));
    t.session->finish(false);
    EXPECT_EQ(t.doneCalls, 1);
    EXPECT_FALSE(t.chosen);
}

TEST(DevelopSession, AReleasedSessionRunsNothing) {
    auto pixels = filled(16, 16, 0xFF707070);
    auto session = DevelopSession::make(DevelopSource(pixels), "Gone", nullptr);
    int jobs = 0;
    session->runner = [&jobs](std::function<std::function<void()>()>) { ++jobs; };
    session->debounce.manual = true;
    // Starts the debounce wait, so the session is released with work still planned.
    session->changed();
    std::weak_ptr<DevelopSession> weak = session;
    session.reset();
    // Expiry shows that neither the wait nor a callback owns the session. A strong reference in
    // one of them would keep it alive after its last user let go.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(jobs, 0);
}

TEST(DevelopSession, AThreadRenderIsTakenOnTheMainThread) {
    auto pixels = filled(40, 30, 0xFF806040);
    auto session = DevelopSession::make(DevelopSource(pixels), "Threads", nullptr);
    session->debounce.manual = true;
    session->detailWait.manual = true;
    std::vector<DevelopSession::Change> seen;
    session->shows = [&seen](const DevelopSession::Change& change) { seen.push_back(change); };
    // The runner was not replaced, so the job goes to the work threads and its closure is posted
    // back to the main thread.
    session->renderProxy();
    workThreads().waitForDone();
    EXPECT_EQ(session->renders, 0); // posted, not yet taken
    // Delivers the posted closure without an event loop; until then the finished render is not
    // visible in the session.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(session->renders, 1);
    ASSERT_TRUE(session->shown);
    EXPECT_EQ(session->shown->w, 40);
    EXPECT_NE(std::find(seen.begin(), seen.end(), DevelopSession::Change{SessionChange::preview, {}}), seen.end());
}

TEST(DevelopSession, HistogramCountsOpaquePixelsAndScalesByTheMiddleLevels) {
    Bitmap32 bitmap(4, 1);
    bitmap(0, 0) = Px::pack(255, 0, 10, 255);
    bitmap(1, 0) = Px::pack(128, 0, 10, 255);
    // Alpha 127 is just under the threshold of 128 and is left out, while the 128 above it counts.
    bitmap(2, 0) = Px::pack(127, 50, 50, 50);
    bitmap(3, 0) = Px::pack(255, 0, 20, 255);
    const auto counts = DevelopSession::histogramOf(bitmap);
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[0][0], 3);
    EXPECT_EQ(counts[0][50], 0);
    EXPECT_EQ(counts[1][10], 2);
    const auto heights = DevelopSession::histogramHeights(counts);
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_DOUBLE_EQ(heights[1][10], 1);                 // the peak of levels 1...254
    // The height is the square root of the count over the peak. Green has two pixels at level 10
    // and one at level 20, hence the root of 1 / 2.
    EXPECT_DOUBLE_EQ(heights[1][20], std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(heights[0][0], 1);                  // clipped piles are capped
    // Two lists of one level are not a full set of channels, and the result is empty.
    EXPECT_TRUE(DevelopSession::histogramHeights({{1}, {2}}).empty());
}

TEST(DevelopSession, HistogramCountsEveryOpaquePixelOnceWhateverTheSize) {
    // Odd and even counts, parts of one pixel and of many, runs of one level and mixed ones.
    for (const auto& [w, h] : {std::pair<int64_t, int64_t>{1, 1}, {33, 1}, {37, 29}, {64, 64}}) {
        Bitmap32 bitmap(w, h);
        std::vector<std::vector<int64_t>> expected(3, std::vector<int64_t>(256, 0));
        for (int64_t i = 0; i < w * h; ++i) {
            // Every seventh pixel is too transparent to count. Red changes every fifth pixel,
            // green at each step, and blue alternates between 0 and 200, so runs and mixed levels
            // meet the gaps at different places.
            const int a = i % 7 == 3 ? 40 : 255;
            const int r = int(i / 5 % 256), g = int(i * 31 % 256), b = int(i % 2 * 200);
            bitmap.px[i] = Px::pack(a, r, g, b);
            // This plain loop is the reference: it applies the same limit of 128 and adds one per
            // channel, in pixel order.
            if (a < 128) continue;
            expected[0][size_t(r)] += 1;
            expected[1][size_t(g)] += 1;
            expected[2][size_t(b)] += 1;
        }
        EXPECT_EQ(DevelopSession::histogramOf(bitmap), expected) << w << " x " << h;
    }
}

TEST(DevelopSession, ComposeSplitsAtTheRoundedColumn) {
    Bitmap32 after(5, 3), before(5, 3);
    after.fill(0xFF0000FF);
    before.fill(0xFFFF0000);
    // The after picture is passed first but drawn on the right. 2.5 rounds to 3, so columns 0 to 2
    // come from before and 3 and 4 from after.
    const auto both = DevelopSession::compose(after, before, 2.5);
    EXPECT_EQ((*both)(2, 1), 0xFFFF0000u);
    EXPECT_EQ((*both)(3, 1), 0xFF0000FFu);
    // A split left of the picture is held at column 0 and shows only after; one beyond the right
    // edge is held at the width and shows only before.
    EXPECT_EQ(DevelopSession::compose(after, before, -4)->pixels(), after.pixels());
    EXPECT_EQ(DevelopSession::compose(after, before, 99)->pixels(), before.pixels());
}

} // namespace
} // namespace vintor
