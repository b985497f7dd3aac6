#include "VintorPicture/Shared/Adjusting/WarpTools.hpp"

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/PixelLanes.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Pixels/Puppet.hpp"
#include "VintorEngine/Pixels/Warp.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace vintor {

namespace {

// Called through a copy, so a callback that replaces itself finishes safely.
void warpNotify(const std::function<void()>& callback) {
    if (!callback) return;
    const std::function<void()> call = callback;
    call();
}

// b copied into into with its top-left pixel at (ox, oy), cut to into.
void warpPlace(Bitmap32& into, const Bitmap32& b, int64_t ox, int64_t oy) {
    const int64_t x0 = std::max<int64_t>(0, ox), x1 = std::min(into.w, ox + b.w);
    const int64_t y0 = std::max<int64_t>(0, oy), y1 = std::min(into.h, oy + b.h);
    if (x1 <= x0 || y1 <= y0) return;
    for (int64_t y = y0; y < y1; ++y)
        std::memcpy(into.row(y) + x0, b.row(y - oy) + (x0 - ox), size_t(x1 - x0) * 4);
}

// What a failed final warp tells the user, so OK never seems to have worked when it did not.
void warpFailed(PictureWindowModel& host, const std::string& title, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        host.toast(PreviewSession::failureText(title, failure), false);
    } catch (...) {
        host.toast(title + " could not be applied.", false);
    }
}

// Writes what make gives over the area, mixed by the selection, and commits it as
// one step; a failure puts back whatever was half-written and says why.
template <class Make>
void warpCommit(PictureWindowModel& host, PreviewSession& original, const std::string& title, Make&& make) {
    bool written = false;
    try {
        const std::shared_ptr<Bitmap32> result = make();
        written = true;
        original.show(*result);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (written) {
            try {
                original.restore();
            } catch (...) {
            }
        }
        warpFailed(host, title, error);
        return;
    }
    host.commit(title);
}

constexpr const char* warpPuppetTitle = "Puppet Warp";
constexpr const char* warpPerspectiveTitle = "Perspective Warp";
constexpr const char* warpNoPicture =
    "Those corners make no picture: move them so the four sides do not cross.";

} // namespace

// WarpSession

std::weak_ptr<WarpSession> WarpSession::open;

WarpSession::WarpSession(PictureWindowModel& h, std::shared_ptr<Tiles> tiles, RectI a, std::string t)
    : host(&h), title(std::move(t)), keptDoc(h.sharedDoc()) {
    Document& d = *keptDoc;
    original = std::make_shared<PreviewSession>(d, std::move(tiles), d.selection, a);
    const Bitmap32& s = *original->source;
    const int64_t side = std::max(s.w, s.h);
    k = side > 0 ? std::min(1.0, previewSide / double(side)) : 1.0;
    pw = std::max<int64_t>(1, roundInt(double(s.w) * k));
    ph = std::max<int64_t>(1, roundInt(double(s.h) * k));
    if (k < 1)
        small = Ops::resize(s, pw, ph, Resampling::bilinear);
    else
        small = s.clone();
    preview = small;
}

WarpSession::~WarpSession() = default;

RectI WarpSession::areaFor(const Document& doc) {
    const RectI canvas = doc.canvas();
    return doc.selection ? doc.selection->bounds().intersect(canvas) : canvas;
}

WarpSession::Point WarpSession::inCopy(Point p) const {
    const RectI a = area();
    return {(p.first - double(a.x)) * k, (p.second - double(a.y)) * k};
}

WarpSession::Point WarpSession::inPicture(Point p) const {
    const RectI a = area();
    return {double(a.x) + p.first / k, double(a.y) + p.second / k};
}

int64_t WarpSession::mark(Point near, const std::vector<Point>& marks, double reach, const ToView& toView) const {
    const Point at = toView(near);
    for (size_t i = 0; i < marks.size(); ++i) {
        const Point v = toView(marks[i]);
        if (std::hypot(v.first - at.first, v.second - at.second) < reach) return int64_t(i);
    }
    return -1;
}

void WarpSession::ok() {
    if (ended) return;
    ended = true;
    apply();
    end();
}

void WarpSession::cancel() {
    if (ended) return;
    ended = true;
    end();
}

// Only the two kinds below are ever made; a session of neither has nothing to write.
void WarpSession::apply() {}

void WarpSession::end() {
    if (open.lock().get() == this) open.reset();
    std::function<void()> callback = std::move(onEnd);
    onEnd = nullptr;
    if (callback) callback();
}

bool WarpSession::hostHolds() const { return host && host->sharedDoc() == keptDoc; }

// PuppetWarpSession

std::shared_ptr<PuppetWarpSession> PuppetWarpSession::make(PictureWindowModel& host, std::shared_ptr<Tiles> tiles) {
    const RectI a = areaFor(host.doc());
    if (a.isEmpty()) return nullptr;
    return std::make_shared<PuppetWarpSession>(host, std::move(tiles), a);
}

PuppetWarpSession::PuppetWarpSession(PictureWindowModel& h, std::shared_ptr<Tiles> tiles, RectI a)
    : WarpSession(h, std::move(tiles), a, warpPuppetTitle) {
    show();
}

void PuppetWarpSession::press(Point point, bool takeOut, const ToView& toView) {
    const int64_t i = mark(point, to, pinReach, toView);
    if (i >= 0 && takeOut) {
        from.erase(from.begin() + i);
        to.erase(to.begin() + i);
        held = -1;
        show();
        return;
    }
    if (i >= 0) {
        held = i;
    } else {
        from.push_back(point);
        to.push_back(point);
        held = int64_t(to.size()) - 1;
    }
    warpNotify(onMarks);
}

void PuppetWarpSession::drag(Point point) {
    if (held < 0 || held >= int64_t(to.size())) return;
    to[size_t(held)] = point;
    show();
}

void PuppetWarpSession::release() {
    held = -1;
    warpNotify(onMarks);
}

void PuppetWarpSession::removeAllPins() {
    from.clear();
    to.clear();
    held = -1;
    show();
}

void PuppetWarpSession::addPinPair(Point fromInPicture, Point toInPicture) {
    from.push_back(inCopy(fromInPicture));
    to.push_back(inCopy(toInPicture));
    show();
}

std::string PuppetWarpSession::countText() const {
    const size_t n = to.size();
    if (n == 0) return "No pins yet";
    return std::to_string(n) + (n == 1 ? " pin" : " pins");
}

namespace {

// Where Warp::sampleOrClear(small, x, y) reads only four pixels inside the
// copy and gives their bilinear mix unfaded (the point at least a pixel
// inside the edge): the top-left one's index and the weights, as that call
// makes them. Held on the outer pixels' centres, xm and ym are not negative,
// so truncation is their floor.
struct PuppetTap {
    int64_t at;
    float fx, fy;
};

inline bool puppetTap(const Bitmap32& small, double x, double y, PuppetTap& tap) {
    const double W = double(small.w), H = double(small.h);
    const double g = std::min(std::min(x + 1, W + 1 - x), std::min(y + 1, H + 1 - y));
    if (!(g >= 1)) return false;
    const double xm = std::min(std::max(x, 0.5), W - 0.5) - 0.5;
    const double ym = std::min(std::max(y, 0.5), H - 0.5) - 0.5;
    const int64_t gx = int64_t(xm), gy = int64_t(ym);
    if (gx + 1 >= small.w || gy + 1 >= small.h) return false;
    tap = {gy * small.w + gx, float(xm - double(gx)), float(ym - double(gy))};
    return true;
}

// The mix at one tap in the engine's own lanes, step for step as it samples.
inline uint32_t puppetMix(const Bitmap32& small, const PuppetTap& t) {
    const uint32_t* r0 = small.px + t.at;
    const uint32_t* r1 = r0 + small.w;
    const lanes::F4 p00 = lanes::premultiplied(r0[0]);
    const lanes::F4 p10 = lanes::premultiplied(r0[1]);
    const lanes::F4 p01 = lanes::premultiplied(r1[0]);
    const lanes::F4 p11 = lanes::premultiplied(r1[1]);
    const lanes::F4 top = p00 + (p10 - p00) * t.fx;
    const lanes::F4 bottom = p01 + (p11 - p01) * t.fx;
    return lanes::pixel(top + (bottom - top) * t.fy);
}

#if defined(__SSE2__)
// Four taps at once, one per lane: each channel goes through the same float
// operations as in puppetMix, so each pixel comes out the same.
void puppetMix4(const Bitmap32& small, const PuppetTap* t, uint32_t* const* out) {
    const uint32_t* px = small.px;
    const int64_t w = small.w;
    auto gather = [&](int64_t off) {
        return _mm_setr_epi32(int(px[t[0].at + off]), int(px[t[1].at + off]), int(px[t[2].at + off]),
                              int(px[t[3].at + off]));
    };
    const __m128i q00 = gather(0), q10 = gather(1), q01 = gather(w), q11 = gather(w + 1);
    const __m128 fx = _mm_setr_ps(t[0].fx, t[1].fx, t[2].fx, t[3].fx);
    const __m128 fy = _mm_setr_ps(t[0].fy, t[1].fy, t[2].fy, t[3].fy);
    const __m128i low = _mm_set1_epi32(255);
    auto alpha = [](__m128i q) { return _mm_cvtepi32_ps(_mm_srli_epi32(q, 24)); };
    const __m128 a00 = alpha(q00), a10 = alpha(q10), a01 = alpha(q01), a11 = alpha(q11);
    auto lerp = [&](__m128 c00, __m128 c10, __m128 c01, __m128 c11) {
        const __m128 top = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c10, c00), fx));
        const __m128 bottom = _mm_add_ps(c01, _mm_mul_ps(_mm_sub_ps(c11, c01), fx));
        return _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), fy));
    };
    auto channel = [&](int shift) {
        auto c = [&](__m128i q, __m128 a) {
            return _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(q, shift), low)), a);
        };
        return lerp(c(q00, a00), c(q10, a10), c(q01, a01), c(q11, a11));
    };
    const __m128 full = _mm_set1_ps(255.0f);
    const __m128 sa =
        lerp(_mm_mul_ps(full, a00), _mm_mul_ps(full, a10), _mm_mul_ps(full, a01), _mm_mul_ps(full, a11));
    const __m128 a = _mm_div_ps(sa, full);
    const __m128 seen = _mm_cmpge_ps(a, _mm_set1_ps(0.5f));
    const __m128 half = _mm_set1_ps(0.5f);
    __m128i al = _mm_cvttps_epi32(_mm_add_ps(a, half));
    // Capped at 255 (a >= 255 gives 255; just below, a + 0.5 reaches 255 anyway).
    const __m128i over = _mm_cmpgt_epi32(al, low);
    al = _mm_or_si128(_mm_and_si128(over, low), _mm_andnot_si128(over, al));
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), a);
    auto level = [&](__m128 sum) {
        const __m128 v = _mm_mul_ps(sum, inverse);
        const __m128 c = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), full);
        return _mm_cvttps_epi32(_mm_add_ps(c, half));
    };
    const __m128i b = level(channel(0)), g = level(channel(8)), r = level(channel(16));
    __m128i word = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(al, 24), _mm_slli_epi32(r, 16)),
                                _mm_or_si128(_mm_slli_epi32(g, 8), b));
    word = _mm_and_si128(word, _mm_castps_si128(seen));
    alignas(16) uint32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), word);
    for (int i = 0; i < 4; ++i) *out[i] = words[i];
}
#endif

// One preview row: the pixel itself where the field is exactly 0, else
// Warp::sampleOrClear at the point it gives. The plain mixes inside the copy
// are gathered and done four at a time; a call per pixel cost more than the
// mixing itself.
void puppetPreviewRow(const Bitmap32& small, const float* dx, const float* dy, uint32_t* out, int64_t y) {
    const uint32_t* in = small.row(y);
    const double cy = double(y) + 0.5;
    PuppetTap taps[4];
    uint32_t* into[4];
    int held = 0;
    for (int64_t x = 0; x < small.w; ++x) {
        const float fx = dx[x], fy = dy[x];
        if (fx == 0.0f && fy == 0.0f) {
            out[x] = in[x];
            continue;
        }
        const double sx = double(x) + 0.5 + double(fx), sy = cy + double(fy);
        if (!puppetTap(small, sx, sy, taps[held])) {
            out[x] = Warp::sampleOrClear(small, sx, sy);
            continue;
        }
        into[held++] = out + x;
#if defined(__SSE2__)
        if (held == 4) {
            puppetMix4(small, taps, into);
            held = 0;
        }
#else
        *into[0] = puppetMix(small, taps[0]);
        held = 0;
#endif
    }
    for (int i = 0; i < held; ++i) *into[i] = puppetMix(small, taps[i]);
}

} // namespace

void PuppetWarpSession::show() {
    const Puppet::Field field = Puppet::field(from, to, pw, ph, 4);
    auto out = std::make_shared<Bitmap32>(pw, ph, Bitmap32::Unfilled{});
    const Bitmap32& s = *small;
    Bitmap32& o = *out;
    parallelFor(ph, 8, [&](int64_t y) {
        const size_t at = size_t(y * pw);
        puppetPreviewRow(s, field.dx.data() + at, field.dy.data() + at, o.row(y), y);
    });
    preview = std::move(out);
    warpNotify(onShown);
}

void PuppetWarpSession::apply() {
    if (!hostHolds()) return;
    bool moved = from.size() != to.size();
    for (size_t i = 0; !moved && i < from.size(); ++i) moved = from[i] != to[i];
    if (!moved) return;
    warpCommit(*host, *original, title, [&] {
        Puppet::Field field = Puppet::field(from, to, pw, ph, 2);
        const float up = float(1 / k);
        for (float& v : field.dx) v *= up;
        for (float& v : field.dy) v *= up;
        return Warp::displace(source(), field.dx, field.dy, pw, ph, 1 / k, *CancelToken::none(), true);
    });
}

// PerspectiveWarpSession

std::shared_ptr<PerspectiveWarpSession> PerspectiveWarpSession::make(PictureWindowModel& host,
                                                                     std::shared_ptr<Tiles> tiles) {
    const RectI a = areaFor(host.doc());
    if (a.isEmpty()) return nullptr;
    return std::make_shared<PerspectiveWarpSession>(host, std::move(tiles), a);
}

PerspectiveWarpSession::PerspectiveWarpSession(PictureWindowModel& h, std::shared_ptr<Tiles> tiles, RectI a)
    : WarpSession(h, tiles, a, warpPerspectiveTitle) {
    // On the layer's content when there is some worth a plane, else the
    // middle half of the area.
    const RectI content = a.intersect(tiles->bounds());
    const RectI middle{a.x + a.w / 4, a.y + a.h / 4, a.w / 2, a.h / 2};
    const RectI plane = content.w > 7 && content.h > 7 ? content : middle;
    const double x0 = double(plane.x), y0 = double(plane.y);
    const double x1 = double(plane.x + plane.w), y1 = double(plane.y + plane.h);
    layout = {inCopy({x0, y0}), inCopy({x1, y0}), inCopy({x1, y1}), inCopy({x0, y1})};
    warp = layout;
    show();
}

void PerspectiveWarpSession::press(Point point, const ToView& toView) {
    held = mark(point, corners(), cornerReach, toView);
}

void PerspectiveWarpSession::drag(Point point) {
    if (held < 0 || held > 3 || held >= int64_t(layout.size()) || held >= int64_t(warp.size())) return;
    // A corner may leave the picture by up to one picture size.
    const double w = double(pw), h = double(ph);
    const Point p{std::clamp(point.first, -w, 2 * w), std::clamp(point.second, -h, 2 * h)};
    if (mode == 1) {
        warp[size_t(held)] = p;
    } else {
        layout[size_t(held)] = p;
        warp = layout;
    }
    show();
    warpNotify(onMarks);
}

void PerspectiveWarpSession::release() { held = -1; }

void PerspectiveWarpSession::choose(int newMode) {
    mode = newMode;
    if (mode == 1) canStraighten = true;
    show();
    warpNotify(onMarks);
}

void PerspectiveWarpSession::straighten(int kind) {
    mode = 1;
    canStraighten = true;
    squared(kind);
}

void PerspectiveWarpSession::set(int newMode, const std::optional<std::vector<Point>>& cornersInPicture) {
    mode = newMode;
    if (mode == 1) canStraighten = true;
    // A plane has four corners; any other count would leave the quads unusable.
    if (cornersInPicture && cornersInPicture->size() == 4) {
        std::vector<Point> q;
        for (const Point& p : *cornersInPicture) q.push_back(inCopy(p));
        if (mode == 0) layout = q;
        warp = q;
    }
    show();
    warpNotify(onMarks);
}

std::vector<WarpSession::Point> PerspectiveWarpSession::squared(int kind) {
    if (warp.size() == 4) {
        auto meanX = [&](size_t i, size_t j) {
            const double m = (warp[i].first + warp[j].first) / 2;
            warp[i].first = m;
            warp[j].first = m;
        };
        auto meanY = [&](size_t i, size_t j) {
            const double m = (warp[i].second + warp[j].second) / 2;
            warp[i].second = m;
            warp[j].second = m;
        };
        if (kind == 1 || kind == 3) {
            meanX(0, 3);
            meanX(1, 2);
        }
        if (kind == 2 || kind == 3) {
            meanY(0, 1);
            meanY(2, 3);
        }
    }
    show();
    warpNotify(onMarks);
    std::vector<Point> out;
    for (const Point& p : warp) out.push_back(inPicture(p));
    return out;
}

void PerspectiveWarpSession::show() {
    if (mode != 1) {
        preview = small;
    } else {
        auto out = std::make_shared<Bitmap32>(pw, ph);
        if (const std::optional<Matrix4x4> h = Warp::homography(layout, warp)) {
            const Ops::Transformed t = Ops::transform(*small, *h, 0, 0, Resampling::bilinear, RectI{0, 0, pw, ph});
            if (t.bitmap) warpPlace(*out, *t.bitmap, t.x, t.y);
        }
        preview = std::move(out);
    }
    warpNotify(onShown);
}

void PerspectiveWarpSession::apply() {
    if (!hostHolds()) return;
    if (warp == layout) return;
    std::vector<Point> from, to;
    for (const Point& p : layout) from.push_back(inPicture(p));
    for (const Point& p : warp) to.push_back(inPicture(p));
    const std::optional<Matrix4x4> h = Warp::homography(from, to);
    if (!h) {
        host->toast(warpNoPicture, false);
        return;
    }
    const RectI a = area();
    warpCommit(*host, *original, title, [&] {
        const Ops::Transformed t = Ops::transform(source(), *h, double(a.x), double(a.y), Resampling::bicubic, a);
        // What the warped plane does not reach in the area is left clear.
        auto out = std::make_shared<Bitmap32>(a.w, a.h);
        if (t.bitmap) warpPlace(*out, *t.bitmap, t.x - a.x, t.y - a.y);
        return out;
    });
}

} // namespace vintor
