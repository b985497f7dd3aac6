/*
 * Holds the state of one develop window: the settings being edited, a reduced copy of the picture
 * to preview them on, the zoom and position, and the closing hand-over. A settings change ends in
 * changed or moved, which wait on a delay and then render the proxy or the smaller draft through
 * the runner. The finished job returns a closure that installs the picture, provided the
 * generation counter still matches, so a late result cannot replace a newer one. A draft is
 * followed by a proxy, and a proxy by a sharper detail of the visible part when the zoom calls for
 * one. Closing cancels the delays and jobs and raises the generation before the result is handed
 * over.
 */
#include "VintorPicture/Shared/Develop/DevelopSession.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Develop/Estimates.hpp"
#include "VintorEngine/Develop/Render.hpp"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vintor {

// Delays

DevelopDelay::DevelopDelay() = default;
DevelopDelay::~DevelopDelay() = default;

// Work that is still waiting is replaced, not queued, so a burst of starts ends in one run of the
// last work. With manual set no timer runs and the work stays put until fire is called.
void DevelopDelay::start(double seconds, std::function<void()> next) {
    work = std::move(next);
    if (manual) return;
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, [this] { fire(); });
    }
    // Starting a running timer begins its wait anew. Seconds become whole milliseconds: 0.0334
    // gives 33.
    timer->start(std::chrono::milliseconds(toInt(std::round(seconds * 1000))));
}

void DevelopDelay::cancel() {
    work = nullptr;
    if (timer) timer->stop();
}

// Runs the waiting work at once and at most once; with nothing waiting it does nothing.
void DevelopDelay::fire() {
    if (timer) timer->stop();
    // Taken out first: the work may start the delay again.
    std::function<void()> now = std::move(work);
    // A moved-from std::function may still hold something, so it is emptied explicitly. This has
    // to come before the call, or it would wipe out work that the call itself started.
    work = nullptr;
    if (now) now();
}

namespace {

// "Mix" and a band number.
bool isMix(const std::string& id) {
    // The exact length and the digit range matter: bandOf and the band arrays index by the fourth
    // character without checking, so "Mix8" and "Mix10" must fail here.
    return id.size() == 4 && id.compare(0, 3, "Mix") == 0 && id[3] >= '0' && id[3] <= '7';
}
size_t bandOf(const std::string& id) { return size_t(id[3] - '0'); }
bool whiteBalanceId(const std::string& id) { return id == "Temperature" || id == "Tint"; }

// Half away from zero.
int64_t nearest(double v) { return toInt(std::round(v)); }

std::string reason(const std::exception& error) { return error.what(); }

// The image at half its sides (rounded up), each pixel the alpha-weighted mean of its
// block of up to 2 x 2, as the proxy is made from the source.
std::shared_ptr<DevelopImage> halved(const DevelopImage& image) {
    // Rounding up gives an odd last row or column an output pixel of its own: 5 wide becomes 3,
    // the last made from a block one pixel wide.
    const int64_t w = image.w, h = image.h, ow = (w + 1) / 2, oh = (h + 1) / 2;
    auto out = std::make_shared<DevelopImage>(ow, oh);
    DevelopImage& o = *out;
    parallelFor(oh, 16, [&](int64_t j) {
        const int64_t y0 = 2 * j, y1 = std::min(y0 + 2, h);
        for (int64_t i = 0; i < ow; ++i) {
            const int64_t x0 = 2 * i, x1 = std::min(x0 + 2, w);
            float r = 0, g = 0, b = 0, alpha = 0;
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    const size_t at = size_t(y * w + x);
                    const float a = float(image.a[at]);
                    // Colours are weighted by alpha so that transparent pixels do not tint the
                    // mean of their visible neighbours.
                    r += image.r[at] * a;
                    g += image.g[at] * a;
                    b += image.b[at] * a;
                    alpha += a;
                }
            const size_t at = size_t(j * ow + i);
            // A fully transparent block has no weight to divide by; its colours are left as the
            // new image has them and just its alpha is written.
            if (alpha > 0) {
                o.r[at] = r / alpha;
                o.g[at] = g / alpha;
                o.b[at] = b / alpha;
            }
            // Divides by the pixels really in the block, which is fewer than four at an odd edge:
            // alphas 255 and 0 in a block of two give 127.5, stored as 128.
            o.a[at] = uint8_t(std::lround(alpha / float((y1 - y0) * (x1 - x0))));
        }
    });
    return out;
}

} // namespace

// Building

double DevelopSession::reduction(int64_t w, int64_t h) {
    // Works out the factor for the reduced copy, at most 1. The long side is brought to proxySide,
    // unless that would take the short side under 8 pixels: a short side of 100 holds the factor
    // at 0.08 or more. Sides below 1 count as 1, which avoids dividing by zero.
    const double L = double(std::max<int64_t>(std::max(w, h), 1));
    const double S = double(std::max<int64_t>(std::min(w, h), 1));
    double r = std::max(std::min(double(proxySide) / L, 1.0), std::min(8.0 / S, 1.0));
    // The thin-side rule alone would keep a very long strip whole, redone on every move.
    const int64_t cw = std::max<int64_t>(w, 1), ch = std::max<int64_t>(h, 1);
    const double pixels = double(cw) * double(ch);
    if (pixels * r * r <= double(proxyPixels)) return r;
    // The square root makes the reduced area equal proxyPixels before the sides are rounded.
    r = std::sqrt(double(proxyPixels) / pixels);
    // Sides are rounded and at least 1 pixel, as the reduced copy makes them.
    const int64_t pw = std::max<int64_t>(1, roundInt(double(cw) * r));
    const int64_t ph = std::max<int64_t>(1, roundInt(double(ch) * r));
    // Rounding, and above all lifting a side to 1 pixel, can push the product back over the limit,
    // so it is tested again with the real sides.
    if (pw * ph <= proxyPixels) return r;
    // Too thin to be thinned further: the long side gives way.
    const bool wide = cw >= ch;
    const int64_t thin = wide ? ph : pw;
    // The integer division rounds down, so the long side times the thin side stays within
    // proxyPixels. With a thin side of 1 the long side gets proxyPixels pixels.
    return double(proxyPixels / thin) / double(wide ? cw : ch);
}

// The session has to be owned by a shared_ptr: delays and render jobs reach it through
// weak_from_this, which yields nothing for an object held any other way.
std::shared_ptr<DevelopSession> DevelopSession::make(DevelopSource src, std::string title, Done done) {
    return std::make_shared<DevelopSession>(Made{}, std::move(src), std::move(title), std::move(done));
}

DevelopSession::DevelopSession(Made, DevelopSource source, std::string title, Done done)
    : src(std::move(source)), title(std::move(title)), done(std::move(done)) {
    const auto reduced = src.scaled(RectI(0, 0, src.w, src.h), reduction(src.w, src.h));
    proxy = reduced;
    // Taken from the width the copy really got, not from the factor asked for, because the sides
    // were rounded.
    proxyScale = double(reduced->w) / double(std::max<int64_t>(src.w, 1));
    if (reduced->count() > draftFrom) {
        draft = halved(*reduced);
        draftScale = double(draft->w) / double(std::max<int64_t>(src.w, 1));
    }
    // Estimated once from the whole reduced picture and passed to each render through context, so
    // that proxy, draft and detail work from the same estimate.
    haze = Develop::hazeOf(*reduced);
    s = DevelopSettings::start(src.isRaw());
    // A second object, not a shared one: s is edited in place, while neutral must keep the
    // starting values that the before picture is rendered from.
    neutral = DevelopSettings::start(src.isRaw());
}

DevelopSession::~DevelopSession() = default;

// The job runs on a pool thread, and the closure it returns is queued to the application object's
// thread. That split lets the closures change the session without locks, as long as the session is
// used from that thread.
DevelopSession::Runner DevelopSession::threadRunner() {
    return [](std::function<std::function<void()>()> job) {
        workThreads().start([job = std::move(job)] {
            std::function<void()> then = job();
            QCoreApplication* app = QCoreApplication::instance();
            // An empty closure means there is nothing to deliver, and without an application there
            // is no event loop to deliver it to.
            if (!then || !app) return;
            QMetaObject::invokeMethod(app, std::move(then), Qt::QueuedConnection);
        });
    };
}

// Runs the job and its closure before returning, so the session is already updated when the call
// that asked for the render comes back.
DevelopSession::Runner DevelopSession::inlineRunner() {
    return [](std::function<std::function<void()>()> job) {
        if (std::function<void()> then = job()) then();
    };
}

DevelopContext DevelopSession::context(double scale, std::shared_ptr<CancelToken> cancel) const {
    DevelopContext c;
    c.scale = scale;
    c.diagonal = src.diagonal();
    c.raw = src.isRaw();
    c.baseline = src.baseline;
    c.haze = haze;
    c.cancel = std::move(cancel);
    return c;
}

void DevelopSession::send(Change::Kind kind, std::string id) {
    if (shows) shows(Change{kind, std::move(id)});
}

// Settings

const DevelopSettings::Bands& DevelopSession::mixArray() const {
    // The mix sliders share eight ids among three arrays; mixMode decides which array an id such
    // as "Mix3" reads and writes at the moment.
    return mixMode == 0 ? s->hue : mixMode == 1 ? s->sat : s->lum;
}

double DevelopSession::value(const std::string& id) const {
    if (isMix(id)) return mixArray()[bandOf(id)];
    return DevelopPanels::get(*s, id);
}

// Stores the value as given, without rounding or clamping, and ignores an id that names neither a
// band nor a setting. Callers schedule the render themselves.
void DevelopSession::put(const std::string& id, double v) {
    if (isMix(id)) {
        DevelopSettings::Bands& bands = mixMode == 0 ? s->hue : mixMode == 1 ? s->sat : s->lum;
        bands[bandOf(id)] = v;
        return;
    }
    const auto& paths = DevelopPanels::paths();
    const auto found = paths.find(id);
    if (found != paths.end()) (*s).*(found->second) = v;
}

// The path for a slider on the move: the value is kept unrounded, the change names just this id,
// and moved asks for the quick draft instead of the full proxy.
void DevelopSession::slid(const std::string& id, double v) {
    put(id, v);
    if (whiteBalanceId(id)) whiteBalance = 2;
    send(Change::Kind::value, id);
    moved();
}

// Takes slider ids alone, and brings the value to the slider's decimals and range before it is
// stored.
void DevelopSession::set(const std::string& id, double v) {
    if (!DevelopPanels::sliders().count(id)) return;
    put(id, DevelopPanels::round(id, v));
    send(Change::Kind::settings);
    changed();
}

double DevelopSession::reset(const std::string& id) {
    if (!DevelopPanels::sliders().count(id)) return 0;
    const double start = isMix(id) ? 0 : DevelopPanels::get(*DevelopSettings::start(src.isRaw()), id);
    put(id, start);
    // Looks at both values after the reset: setting Temperature back while Tint is still 10 leaves
    // the choice at Custom.
    if (whiteBalanceId(id)) whiteBalance = (s->temperature != 0 || s->tint != 0) ? 2 : 0;
    send(Change::Kind::settings);
    changed();
    return start;
}

std::string DevelopSession::resetTip(const std::string& id) const {
    const auto found = DevelopPanels::sliders().find(id);
    const int decimals = found == DevelopPanels::sliders().end() ? 0 : found->second.decimals;
    // Bands start at 0; other ids take the starting value for this kind of source, as reset does.
    const double start = isMix(id) ? 0 : DevelopPanels::get(*DevelopSettings::start(src.isRaw()), id);
    return "Double-click to set back to " + DevelopPanels::say(start, decimals);
}

void DevelopSession::resetPanel(const std::string& name) {
    const auto& panels = DevelopPanels::panels();
    const auto panel =
        std::find_if(panels.begin(), panels.end(), [&](const DevelopPanel& p) { return p.name == name; });
    if (panel == panels.end()) return;
    const auto start = DevelopSettings::start(src.isRaw());
    bool bands = false;
    for (const DevelopRow& row : panel->rows) {
        if (row.kind == DevelopRow::Kind::slider) {
            if (row.id.compare(0, 3, "Mix") == 0) {
                // put would reach just the array that mixMode selects, so the bands are noted here
                // and the three arrays are set back together after the loop.
                bands = true;
                continue;
            }
            put(row.id, DevelopPanels::get(*start, row.id));
        } else if (row.kind == DevelopRow::Kind::whiteBalance) {
            whiteBalance = 0;
        }
    }
    if (bands) {
        s->hue = start->hue;
        s->sat = start->sat;
        s->lum = start->lum;
    }
    send(Change::Kind::settings);
    changed();
}

void DevelopSession::defaults() {
    s = DevelopSettings::start(src.isRaw());
    whiteBalance = 0;
    send(Change::Kind::settings);
    changed();
}

void DevelopSession::autoTones() {
    // Runs on the calling thread against the proxy, so the call returns when the estimate is done.
    // The token is made on the spot and kept nowhere here, so the session's other cancels do not
    // touch it.
    s = Develop::autoTone(*proxy, *s, context(proxyScale, std::make_shared<CancelToken>()));
    send(Change::Kind::settings);
    changed();
}

void DevelopSession::setWhite(double temperature, double tint, int choice) {
    s->temperature = temperature;
    s->tint = tint;
    whiteBalance = choice;
    send(Change::Kind::settings);
    changed();
}

// Eyedropper

void DevelopSession::pick(QPointF point) {
    const double b = backing();
    // Window to source pixels, the inverse of frame: with ox 10, backing 2 and zoom 0.5, a point
    // at 60 gives 50 * 2 / 0.5 = 200.
    const double x = (point.x() - ox) * b / z;
    const double y = (point.y() - oy) * b / z;
    // Written as a negated test so that a NaN coordinate is turned away along with points outside
    // the picture.
    if (!(x >= 0 && x < double(src.w) && y >= 0 && y < double(src.h))) return;
    pick(x, y);
}

void DevelopSession::pick(double x, double y) {
    const DevelopImage& p = *proxy;
    // Source pixels to proxy pixels: 1000 at a scale of 0.25 is column 250. The clamp covers a
    // product that lands on or past the last column.
    const int64_t px = std::clamp<int64_t>(toInt(x * proxyScale), 0, p.w - 1);
    const int64_t py = std::clamp<int64_t>(toInt(y * proxyScale), 0, p.h - 1);
    double r = 0, g = 0, bl = 0;
    int64_t n = 0;
    // Averages a square of 5 x 5 proxy pixels to even out noise, cut off at the borders: a corner
    // uses 3 x 3, so n is counted instead of assumed.
    for (int64_t row = std::max<int64_t>(py - 2, 0); row <= std::min(py + 2, p.h - 1); ++row)
        for (int64_t col = std::max<int64_t>(px - 2, 0); col <= std::min(px + 2, p.w - 1); ++col) {
            const size_t i = size_t(row * p.w + col);
            r += double(p.r[i]);
            g += double(p.g[i]);
            bl += double(p.b[i]);
            ++n;
        }
    if (n == 0) return;
    const Develop::WhiteBalance grey = Develop::neutral(r / double(n), g / double(n), bl / double(n));
    s->temperature = grey.temperature;
    s->tint = grey.tint;
    whiteBalance = 2;
    send(Change::Kind::settings);
    changed();
}

// Scheduling and renders

void DevelopSession::changed() {
    // A proxy still waiting from an earlier draft would repeat the work this change is about to
    // ask for.
    settle.cancel();
    // The waiting work holds the session weakly, so a delay does not keep a session alive after
    // its owners have let it go.
    std::weak_ptr<DevelopSession> weak = weak_from_this();
    debounce.start(proxyWait, [weak] {
        if (const auto self = weak.lock()) self->renderProxy();
    });
}

void DevelopSession::moved() {
    settle.cancel();
    std::weak_ptr<DevelopSession> weak = weak_from_this();
    debounce.start(proxyWait, [weak] {
        if (const auto self = weak.lock()) self->renderDraft();
    });
}

void DevelopSession::kickDetail() {
    std::weak_ptr<DevelopSession> weak = weak_from_this();
    detailWait.start(detailDelay, [weak] {
        if (const auto self = weak.lock()) self->renderDetail();
    });
}

// Renders the proxy at full preview size. The neutral render comes back with the result and is
// kept in before, so later proxies skip that half of the work; the detail is asked for once the
// proxy has arrived.
void DevelopSession::renderProxy() {
    settle.cancel();
    renderPreview(proxy, proxyScale, before, [](DevelopSession& self, std::shared_ptr<const Bitmap32> neutral) {
        self.before = std::move(neutral);
        self.renders += 1;
        self.kickDetail();
    });
}

void DevelopSession::renderDraft() {
    // Before alone shows the kept neutral proxy: nothing to save.
    if (!draft || mode == 2) {
        renderProxy();
        return;
    }
    settle.cancel();
    // The proxy that follows the rest asks for the detail again.
    detailWait.cancel();
    // The draft keeps its own neutral render, because compose needs both pictures at the same
    // scale.
    renderPreview(draft, draftScale, draftBefore, [](DevelopSession& self, std::shared_ptr<const Bitmap32> neutral) {
        self.draftBefore = std::move(neutral);
        self.drafts += 1;
        std::weak_ptr<DevelopSession> weak = self.weak_from_this();
        // The wait starts when the draft arrives, not when the slider moved. Another move cancels
        // it, so the full proxy comes after a rest.
        self.settle.start(settleWait, [weak] {
            if (const auto session = weak.lock()) session->renderProxy();
        });
    });
}

// Shared by proxy and draft: starts one render of rows and, if it is still current when done,
// passes the neutral render to taken and shows the result. An empty kept makes the job render the
// neutral picture itself.
void DevelopSession::renderPreview(std::shared_ptr<const DevelopImage> rows, double scale,
                                   std::shared_ptr<const Bitmap32> kept, Taken taken) {
    if (running) running->cancel();
    // The detail shows the old settings, so its job is stopped as well.
    if (detailRunning) detailRunning->cancel();
    auto token = std::make_shared<CancelToken>();
    running = token;
    // Cancelling is a request that a job may notice too late; the closures compare this number and
    // drop results from an earlier generation. It also outdates a running detail, which remembers
    // the generation it began in.
    const int64_t g = ++generation;
    // The job may run on another thread while s goes on changing, so it gets a copy frozen at this
    // moment.
    const std::shared_ptr<const DevelopSettings> clone = s->clone();
    const int m = mode;
    // The middle of the picture in preview pixels, rounded to a whole column: 4001 wide at 0.25
    // gives 500.125, so 500.
    const double split = double(nearest(double(src.w) * 0.5 * scale));
    const std::shared_ptr<const DevelopSettings> start = neutral;
    const DevelopContext ctx = context(scale, token);
    status.clear();
    send(Change::Kind::status);

    std::weak_ptr<DevelopSession> weak = weak_from_this();
    runner([=]() -> std::function<void()> {
        try {
            std::shared_ptr<const Bitmap32> old = kept ? kept : Develop::render(*rows, *start, ctx);
            std::shared_ptr<const Bitmap32> result;
            std::vector<std::vector<int64_t>> counts;
            if (m == 2) {
                result = old;
                counts = histogramOf(*old);
            } else {
                std::shared_ptr<const Bitmap32> developed = Develop::render(*rows, *clone, ctx);
                result = m == 0 ? developed : compose(*developed, *old, split);
                // In the split view the histogram counts the whole developed picture, not the
                // composed one, so it matches the After view.
                counts = histogramOf(*developed);
            }
            return [weak, g, old, result, taken, counts = std::move(counts)]() mutable {
                const auto self = weak.lock();
                if (!self || g != self->generation || !self->isOpen) return;
                // Goes before place, and only stores the render and starts a delay; the pictures
                // are replaced just after it.
                taken(*self, old);
                self->baseImage = result;
                self->hist = std::move(counts);
                // The sharp detail was made from earlier settings and would otherwise lie over the
                // new preview until the next detail arrives.
                self->detailImage.reset();
                self->detailRect.reset();
                self->shown = result;
                self->send(Change::Kind::preview);
                self->place();
            };
        } catch (const CancelledError&) {
            return {};
        } catch (const std::exception& error) {
            // Once cancelled, an error no longer matters, and reporting it would put a message
            // over the newer render's status.
            if (token->isCancelled()) return {};
            return [weak, g, why = reason(error)] {
                const auto self = weak.lock();
                if (!self || g != self->generation) return;
                // A failed render leaves the previous picture on show and just explains itself in
                // the status.
                self->status = "This setting cannot be shown: " + why;
                self->send(Change::Kind::status);
            };
        }
    });
}

void DevelopSession::renderDetail() {
    detailWait.cancel();
    const QRectF v = viewBounds();
    // The proxy is good enough until the zoom passes its scale by 15%: with a proxy scale of 0.25
    // the detail starts above 0.2875. In the fitted view no detail is made.
    const bool wanted = !fit && z > proxyScale * 1.15 && v.width() > 0;
    if (!wanted) {
        if (detailImage) {
            detailImage.reset();
            detailRect.reset();
            send(Change::Kind::drawn);
        }
        return;
    }
    const double b = backing();
    const int64_t w = src.w, h = src.h;
    // The visible part in source pixels, rounded outwards so that partly visible pixels count:
    // with ox -300, backing 2 and zoom 1 it starts at column 600.
    const int64_t x0 = floorInt(std::max(-ox * b / z, 0.0));
    const int64_t y0 = floorInt(std::max(-oy * b / z, 0.0));
    const int64_t x1 = ceilInt(std::min((v.width() - ox) * b / z, double(w)));
    const int64_t y1 = ceilInt(std::min((v.height() - oy) * b / z, double(h)));
    if (x0 >= x1 || y0 >= y1) return;
    // Extra picture around the visible part, so a short pan stays inside the detail and passes the
    // reuse test below. A diagonal of 4990 gives 224.55, rounded up to 225.
    const int64_t margin = ceilInt(src.diagonal() * 0.045);
    const RectI region =
        RectI(x0 - margin, y0 - margin, (x1 - x0) + 2 * margin, (y1 - y0) + 2 * margin).intersect(RectI(0, 0, w, h));
    if (region.isEmpty()) return;
    // Above 100% there are no more source pixels to gain, so the detail is rendered at full size
    // and enlarged when drawn.
    const double q = std::min(z, 1.0);
    // The detail is kept if it covers the visible part and was made from the same generation and
    // at the same scale; a change in any of these calls for a new one.
    if (detailImage && detailRect && detailRect->x <= x0 && detailRect->y <= y0 && detailRect->right() >= x1 &&
        detailRect->bottom() >= y1 && detailFor == std::make_pair(generation, q))
        return;

    if (detailRunning) detailRunning->cancel();
    auto token = std::make_shared<CancelToken>();
    detailRunning = token;
    // A count of its own, since a pan or zoom replaces the detail without making the preview out
    // of date. The generation is just read here, not raised.
    const int64_t d = ++detailGeneration;
    const int64_t g = generation;
    const std::shared_ptr<const DevelopSettings> clone = s->clone();
    const std::shared_ptr<const DevelopSettings> start = neutral;
    const int m = mode;
    status = "Working\u2026";
    send(Change::Kind::status);
    const DevelopContext base = context(1, token);
    const DevelopSource source = src;

    std::weak_ptr<DevelopSession> weak = weak_from_this();
    runner([=]() -> std::function<void()> {
        try {
            std::shared_ptr<const DevelopRows> rows;
            if (q >= 1)
                rows = std::make_shared<DevelopSource::View>(source.region(region));
            else
                rows = source.scaled(region, q);
            DevelopContext ctx = base;
            // Measured from the rows received, because scaling rounds the width and the split
            // column must fit the real one.
            ctx.scale = double(rows->w) / double(region.w);
            std::shared_ptr<const Bitmap32> result;
            if (m == 2) {
                result = Develop::render(*rows, *start, ctx);
            } else {
                std::shared_ptr<const Bitmap32> developed = Develop::render(*rows, *clone, ctx);
                if (m == 1) {
                    const auto old = Develop::render(*rows, *start, ctx);
                    // The picture's middle relative to the region's left edge: width 4000 and
                    // region.x 1800 give column 200 at full scale. A region right of the middle
                    // gives a negative number, which compose clamps to 0, so it is all developed.
                    const double split = double(nearest(ctx.scale * (double(w) * 0.5 - double(region.x))));
                    result = compose(*developed, *old, split);
                } else {
                    result = developed;
                }
            }
            return [weak, g, d, q, region, result] {
                const auto self = weak.lock();
                if (!self || g != self->generation || d != self->detailGeneration || !self->isOpen) return;
                self->detailImage = result;
                self->detailRect = region;
                self->detailFor = {g, q};
                self->status.clear();
                self->send(Change::Kind::status);
                self->details += 1;
                self->place();
            };
        } catch (...) {
            // Cancelled or failed: the old detail stays, and so does nothing else.
            return [weak, g, d] {
                const auto self = weak.lock();
                // The status is cleared only if this is still the latest detail; a newer job has
                // set its own words by then.
                if (!self || g != self->generation || d != self->detailGeneration) return;
                self->status.clear();
                self->send(Change::Kind::status);
            };
        }
    });
}

// View

double DevelopSession::fitZoom() const {
    const QRectF v = viewBounds();
    const double b = backing();
    const double w = double(std::max<int64_t>(src.w, 1)), h = double(std::max<int64_t>(src.h, 1));
    return std::max(std::min(std::max(v.width() - 8, 1.0) * b / w, std::max(v.height() - 8, 1.0) * b / h), 0.0001);
}

void DevelopSession::place() {
    const QRectF v = viewBounds();
    if (!(v.width() > 0)) return;
    if (fit) z = fitZoom();
    const double b = backing();
    const double W = double(src.w) * z / b, H = double(src.h) * z / b;
    // A picture narrower than the view is centred; a wider one is held so that no gap opens at its
    // edges: 1000 wide in a view of 800 keeps ox between -200 and 0.
    ox = v.width() >= W ? (v.width() - W) / 2 : std::min(std::max(v.width() - W, ox), 0.0);
    oy = v.height() >= H ? (v.height() - H) / 2 : std::min(std::max(v.height() - H, oy), 0.0);
    send(Change::Kind::placed);
}

void DevelopSession::zoomTo(double zoom, QPointF point) {
    const double f = fitZoom();
    // std::clamp would let a NaN through, and it would then spread into the position.
    if (std::isnan(zoom)) zoom = z;
    zoom = std::clamp(zoom, std::min(0.05, f), 16.0);
    // Landing on the fitted zoom switches fitting on, so that place recalculates the zoom when the
    // view changes size.
    fit = std::fabs(zoom - f) < 1e-9;
    const double b = backing();
    const double old = z;
    // Keeps the picture spot under the point where it is: with ox 0 and the point at 100, going
    // from 1 to 2 moves ox to -100. place may then shift it to respect the edges.
    ox = point.x() - zoom * ((point.x() - ox) * b / old) / b;
    oy = point.y() - zoom * ((point.y() - oy) * b / old) / b;
    z = zoom;
    place();
    kickDetail();
}

int DevelopSession::zoomIndex() const {
    // Index 0 stands for the fitted view, so the search for fixed zooms begins at 1; -1 means the
    // zoom matches none of them.
    if (fit) return 0;
    for (size_t i = 1; i < zoomValues.size(); ++i)
        if (std::fabs(zoomValues[i] - z) < 1e-6) return int(i);
    return -1;
}

std::string DevelopSession::zoomWords() const { return std::to_string(nearest(z * 100)) + "%"; }

QRectF DevelopSession::frame() const {
    const double b = backing();
    return QRectF(ox, oy, double(src.w) * z / b, double(src.h) * z / b);
}

std::optional<QRectF> DevelopSession::detailFrame() const {
    if (!detailRect) return std::nullopt;
    // The detail's rectangle is in source pixels, so it takes the same zoom and origin as frame,
    // whatever scale the detail was rendered at.
    const double a = z / backing();
    const RectI& r = *detailRect;
    return QRectF(ox + a * double(r.x), oy + a * double(r.y), a * double(r.w), a * double(r.h));
}

// Keys and the end

bool DevelopSession::key(const std::string& characters, bool command, bool option) {
    // Returns whether the key was used. Zoom keys work around the middle of the view.
    const QPointF centre = viewBounds().center();
    if (command) {
        if (characters == "0" && !option) {
            fit = true;
            place();
            kickDetail();
        } else if (characters == "1" || characters == "0") {
            // Reached with "0" only when option is held: command and 0 fits, command, option and 0
            // goes to 100%.
            zoomTo(1, centre);
        } else if (characters == "=" || characters == "+") {
            zoomTo(z * 1.5, centre);
        } else if (characters == "-") {
            zoomTo(z / 1.5, centre);
        } else {
            return false;
        }
        return true;
    }
    if (characters == "p" || characters == "\\") {
        // From either other mode this goes to Before, and from Before to After, so the split view
        // is not returned to.
        mode = mode == 2 ? 0 : 2;
        send(Change::Kind::mode);
        changed();
    } else if (characters == "q" || characters == "y") {
        mode = (mode + 1) % 3;
        send(Change::Kind::mode);
        changed();
    } else if (characters == "i") {
        picking = !picking;
        send(Change::Kind::picking);
    } else {
        return false;
    }
    return true;
}

void DevelopSession::finish(bool ok) {
    // A second call does nothing, which keeps done from running twice.
    if (!isOpen) return;
    // Whoever holds the session may let it go from onClose or by clearing current.
    const auto keep = weak_from_this().lock();
    // Cleared before the callbacks run, so a finish called from inside onClose returns at once.
    isOpen = false;
    debounce.cancel();
    settle.cancel();
    detailWait.cancel();
    if (running) running->cancel();
    if (detailRunning) detailRunning->cancel();
    // The closures that report a failure or clear the status check the generation but not isOpen,
    // so raising it is what silences those still on their way.
    ++generation;
    if (onClose) onClose();
    if (current.get() == this) current.reset();
    // Null tells the receiver that the edit was dropped. Otherwise it gets a copy of the settings,
    // with a context at scale 1 for the full-size picture.
    if (done) done(ok ? s->clone() : nullptr, context(1, std::make_shared<CancelToken>()));
}

// Pictures

std::shared_ptr<Bitmap32> DevelopSession::compose(const Bitmap32& developed, const Bitmap32& before, double split) {
    // The new bitmap starts unfilled, so the copies below must cover every pixel of each row.
    auto out = std::make_shared<Bitmap32>(developed.w, developed.h, Bitmap32::Unfilled{});
    const int64_t column = std::clamp<int64_t>(nearest(split), 0, developed.w);
    // before may be smaller than developed; what it lacks is filled from developed. With the split
    // at 500 and before 300 wide, columns from 300 on are developed.
    const int64_t fromBefore = std::min(column, before.w);
    parallelFor(developed.h, 16, [&](int64_t y) {
        uint32_t* row = out->row(y);
        const uint32_t* mine = developed.row(y);
        int64_t x = 0;
        if (y < before.h) {
            std::memcpy(row, before.row(y), size_t(fromBefore) * 4);
            x = fromBefore;
        }
        std::memcpy(row + x, mine + x, size_t(developed.w - x) * 4);
    });
    return out;
}

std::vector<std::vector<int64_t>> DevelopSession::histogramOf(const Bitmap32& bitmap) {
    // Counted in parts at once, each into its own tallies, then summed: it runs after every proxy render.
    constexpr int64_t parts = 16;
    const int64_t n = bitmap.count();
    // Neighbours mostly share their levels: alternate pixels go to two sets of tallies, so one
    // count need not wait for the last.
    using Tally = std::array<int64_t, 2 * 3 * 256>;
    std::vector<Tally> tallies(static_cast<size_t>(parts));
    parallelFor(parts, 1, [&](int64_t part) {
        Tally& t = tallies[size_t(part)];
        const auto count = [&t](uint32_t p, size_t set) {
            // Pixels less than about half opaque are left out, so empty areas do not show up as a
            // spike of one colour.
            if (Px::a(p) < 128) return;
            t[set + size_t(Px::r(p))] += 1;
            t[set + 256 + size_t(Px::g(p))] += 1;
            t[set + 512 + size_t(Px::b(p))] += 1;
        };
        // Part bounds come from multiplying first, so the parts meet without gaps and the last
        // ends at n: 100 pixels in 16 parts begin 0 to 6, 6 to 12, 12 to 18.
        const int64_t end = (part + 1) * n / parts;
        int64_t i = part * n / parts;
        for (; i + 1 < end; i += 2) {
            count(bitmap.px[i], 0);
            // The second set of tallies starts after the first one's 3 * 256 = 768 counts.
            count(bitmap.px[i + 1], 768);
        }
        // A part with an odd number of pixels has one left over.
        if (i < end) count(bitmap.px[i], 0);
    });
    std::vector<std::vector<int64_t>> counts(3, std::vector<int64_t>(256, 0));
    for (const auto& t : tallies)
        for (size_t c = 0; c < 3; ++c)
            for (size_t level = 0; level < 256; ++level)
                counts[c][level] += t[256 * c + level] + t[768 + 256 * c + level];
    return counts;
}

// Turns counts into bar heights from 0 to 1; anything but three channels of 256 levels gives an
// empty result.
std::vector<std::vector<double>> DevelopSession::histogramHeights(const std::vector<std::vector<int64_t>>& counts) {
    if (counts.size() != 3) return {};
    for (const auto& channel : counts)
        if (channel.size() != 256) return {};
    // Starting at 1 avoids dividing by zero for an empty histogram. Levels 0 and 255 are left out
    // of the peak, so a mass of pure black or white does not flatten the rest.
    int64_t peak = 1;
    for (const auto& channel : counts)
        for (size_t level = 1; level <= 254; ++level) peak = std::max(peak, channel[level]);
    std::vector<std::vector<double>> out(3, std::vector<double>(256, 0));
    for (size_t c = 0; c < 3; ++c)
        for (size_t level = 0; level < 256; ++level)
            out[c][level] = std::min(std::sqrt(double(counts[c][level]) / double(peak)), 1.0);
    return out;
}

} // namespace vintor
