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
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// One pixel's mix of the pixels at and below at and their right-hand
// neighbours, premultiplied, through puppetMix4's float operations. The
// channels come from the copy premultiplied as whole numbers (blue, green and
// red times alpha, then alpha times 255), which are the products that mix makes.
__attribute__((target("avx2"), always_inline)) inline __m128 puppetSum(const uint16_t* weighed, int64_t w, int at,
                                                                       float fx, float fy) {
    const uint16_t* r0 = weighed + 4 * int64_t(at);
    const __m256 upper = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0))));
    const __m256 lower =
        _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 4 * w))));
    const __m256 left = _mm256_permute2f128_ps(upper, lower, 0x20), right = _mm256_permute2f128_ps(upper, lower, 0x31);
    const __m256 across = _mm256_add_ps(left, _mm256_mul_ps(_mm256_sub_ps(right, left), _mm256_set1_ps(fx)));
    const __m128 top = _mm256_castps256_ps128(across), bottom = _mm256_extractf128_ps(across, 1);
    return _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), _mm_set1_ps(fy)));
}

// Lane pair of each half of v spread over that half.
__attribute__((target("avx2"), always_inline)) inline __m256 puppetSpread(__m256 v, int pair) {
    switch (pair) {
    case 0: return _mm256_permute_ps(v, 0x00);
    case 1: return _mm256_permute_ps(v, 0x55);
    case 2: return _mm256_permute_ps(v, 0xAA);
    default: return _mm256_permute_ps(v, 0xFF);
    }
}

// Eight neighbouring pixels at once when each reads a plain mix inside the copy
// (false, nothing written, when one does not): the tap in double lanes as
// puppetTap makes it, the mix through puppetMix4's float operations, so each
// pixel comes out the same.
__attribute__((target("avx2"))) bool puppetMix8(const Bitmap32& small, const uint16_t* weighed, const float* dx,
                                                const float* dy, uint32_t* out, int64_t x, int64_t y) {
    const __m256 fx8 = _mm256_loadu_ps(dx + x), fy8 = _mm256_loadu_ps(dy + x);
    const __m256 zero = _mm256_setzero_ps();
    // A pixel the field leaves where it is copies itself, elsewhere.
    const int still = _mm256_movemask_ps(
        _mm256_and_ps(_mm256_cmp_ps(fx8, zero, _CMP_EQ_OQ), _mm256_cmp_ps(fy8, zero, _CMP_EQ_OQ)));
    if (still != 0) return false;
    const __m256d W = _mm256_set1_pd(double(small.w)), H = _mm256_set1_pd(double(small.h));
    const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
    const __m256d cy = _mm256_set1_pd(double(y) + 0.5);
    __m128i at[2];
    __m128 wx[2], wy[2];
    for (int part = 0; part < 2; ++part) {
        const __m128 fx = part == 0 ? _mm256_castps256_ps128(fx8) : _mm256_extractf128_ps(fx8, 1);
        const __m128 fy = part == 0 ? _mm256_castps256_ps128(fy8) : _mm256_extractf128_ps(fy8, 1);
        const double x0 = double(x + part * 4);
        const __m256d xs = _mm256_setr_pd(x0, x0 + 1, x0 + 2, x0 + 3);
        const __m256d sx = _mm256_add_pd(_mm256_add_pd(xs, half), _mm256_cvtps_pd(fx));
        const __m256d sy = _mm256_add_pd(cy, _mm256_cvtps_pd(fy));
        // Most points lie where neither a clamp nor an edge can touch them:
        // there the checks below all pass and the clamps leave the point as it is.
        const __m256d clear = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(sx, half, _CMP_GE_OQ), _mm256_cmp_pd(sx, _mm256_sub_pd(W, half), _CMP_LT_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(sy, half, _CMP_GE_OQ), _mm256_cmp_pd(sy, _mm256_sub_pd(H, half), _CMP_LT_OQ)));
        if (_mm256_movemask_pd(clear) == 15) {
            const __m256d xm = _mm256_sub_pd(sx, half), ym = _mm256_sub_pd(sy, half);
            const __m128i gx = _mm256_cvttpd_epi32(xm), gy = _mm256_cvttpd_epi32(ym);
            at[part] = _mm_add_epi32(_mm_mullo_epi32(gy, _mm_set1_epi32(int(small.w))), gx);
            wx[part] = _mm256_cvtpd_ps(_mm256_sub_pd(xm, _mm256_cvtepi32_pd(gx)));
            wy[part] = _mm256_cvtpd_ps(_mm256_sub_pd(ym, _mm256_cvtepi32_pd(gy)));
            continue;
        }
        // Each of the four distances at least 1 is the tap's least one at least 1; not a number fails.
        const __m256d inside =
            _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(_mm256_add_pd(sx, one), one, _CMP_GE_OQ),
                                        _mm256_cmp_pd(_mm256_sub_pd(_mm256_add_pd(W, one), sx), one, _CMP_GE_OQ)),
                          _mm256_and_pd(_mm256_cmp_pd(_mm256_add_pd(sy, one), one, _CMP_GE_OQ),
                                        _mm256_cmp_pd(_mm256_sub_pd(_mm256_add_pd(H, one), sy), one, _CMP_GE_OQ)));
        if (_mm256_movemask_pd(inside) != 15) return false;
        const __m256d xm = _mm256_sub_pd(_mm256_min_pd(_mm256_max_pd(sx, half), _mm256_sub_pd(W, half)), half);
        const __m256d ym = _mm256_sub_pd(_mm256_min_pd(_mm256_max_pd(sy, half), _mm256_sub_pd(H, half)), half);
        const __m128i gx = _mm256_cvttpd_epi32(xm), gy = _mm256_cvttpd_epi32(ym);
        const __m128i edge = _mm_or_si128(_mm_cmpgt_epi32(_mm_add_epi32(gx, _mm_set1_epi32(1)),
                                                          _mm_set1_epi32(int(small.w) - 1)),
                                          _mm_cmpgt_epi32(_mm_add_epi32(gy, _mm_set1_epi32(1)),
                                                          _mm_set1_epi32(int(small.h) - 1)));
        if (_mm_movemask_epi8(edge) != 0) return false;
        at[part] = _mm_add_epi32(_mm_mullo_epi32(gy, _mm_set1_epi32(int(small.w))), gx);
        wx[part] = _mm256_cvtpd_ps(_mm256_sub_pd(xm, _mm256_cvtepi32_pd(gx)));
        wy[part] = _mm256_cvtpd_ps(_mm256_sub_pd(ym, _mm256_cvtepi32_pd(gy)));
    }
    alignas(16) int index[8];
    alignas(16) float wxs[8], wys[8];
    for (int part = 0; part < 2; ++part) {
        _mm_store_si128(reinterpret_cast<__m128i*>(index + 4 * part), at[part]);
        _mm_store_ps(wxs + 4 * part, wx[part]);
        _mm_store_ps(wys + 4 * part, wy[part]);
    }
    // Each pixel's four taps read as two pairs of neighbours, one channel a
    // lane, then four pixels a register (the sums' alphas gathered for the
    // divisions): the same operations per channel as puppetMix4 makes, no gathers.
    __m256 sums[4];
    for (int pair = 0; pair < 4; ++pair) {
        const __m128 first = puppetSum(weighed, small.w, index[2 * pair], wxs[2 * pair], wys[2 * pair]);
        const __m128 second = puppetSum(weighed, small.w, index[2 * pair + 1], wxs[2 * pair + 1], wys[2 * pair + 1]);
        sums[pair] = _mm256_set_m128(second, first);
    }
    // The alphas of pixels 0, 2, 4, 6 in the low half and 1, 3, 5, 7 in the high one.
    const __m256 s0 = _mm256_shuffle_ps(sums[0], sums[1], _MM_SHUFFLE(3, 3, 3, 3));
    const __m256 s1 = _mm256_shuffle_ps(sums[2], sums[3], _MM_SHUFFLE(3, 3, 3, 3));
    const __m256 a = _mm256_div_ps(_mm256_shuffle_ps(s0, s1, _MM_SHUFFLE(2, 0, 2, 0)), _mm256_set1_ps(255.0f));
    const __m256 inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), a);
    __m256i levels[4];
    for (int pair = 0; pair < 4; ++pair) {
        const __m256 alpha = puppetSpread(a, pair), times = puppetSpread(inverse, pair);
        // The alpha lane rounds a itself: a is never negative, and held at 255
        // before rounding it gives what capping the rounded value gives.
        const __m256 v = _mm256_blend_ps(_mm256_mul_ps(sums[pair], times), alpha, 0x88);
        const __m256 c = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
        const __m256i level = _mm256_cvttps_epi32(_mm256_add_ps(c, _mm256_set1_ps(0.5f)));
        const __m256 seen = _mm256_cmp_ps(alpha, _mm256_set1_ps(0.5f), _CMP_GE_OQ);
        levels[pair] = _mm256_and_si256(level, _mm256_castps_si256(seen));
    }
    // Packed per half: pixels 0 2 4 6 1 3 5 7, put back in order.
    const __m256i words = _mm256_packus_epi16(_mm256_packus_epi32(levels[0], levels[1]),
                                              _mm256_packus_epi32(levels[2], levels[3]));
    const __m256i word = _mm256_permutevar8x32_epi32(words, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), word);
    return true;
}
#endif

// Pixels x0..<x1 of one preview row: the pixel itself where the field is
// exactly 0, else Warp::sampleOrClear at the point it gives. The plain mixes
// inside the copy are gathered and done four at a time; a call per pixel cost
// more than the mixing itself.
void puppetPreviewSpan(const Bitmap32& small, const float* dx, const float* dy, uint32_t* out, int64_t y,
                       int64_t x0, int64_t x1) {
    const uint32_t* in = small.row(y);
    const double cy = double(y) + 0.5;
    PuppetTap taps[4];
    uint32_t* into[4];
    int held = 0;
    for (int64_t x = x0; x < x1; ++x) {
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

// One preview row from the field's row dx, dy: eight pixels at a time where
// they all read plain mixes (given the copy premultiplied), the rest one by one.
void puppetPreviewRow(const Bitmap32& small, const uint16_t* weighed, const float* dx, const float* dy,
                      uint32_t* out, int64_t y) {
    int64_t x = 0;
#if defined(__x86_64__)
    if (weighed) {
        int64_t from = 0;
        for (; x + 8 <= small.w; x += 8) {
            if (puppetMix8(small, weighed, dx, dy, out, x, y)) {
                puppetPreviewSpan(small, dx, dy, out, y, from, x);
                from = x + 8;
            }
        }
        puppetPreviewSpan(small, dx, dy, out, y, from, x);
    }
#else
    (void)weighed;
#endif
    puppetPreviewSpan(small, dx, dy, out, y, x, small.w);
}

} // namespace

void PuppetWarpSession::show() {
    // Solved at the nodes once; each row's field is made where it is used, so no
    // picture-sized field is written and read back.
    const Puppet::Nodes nodes = Puppet::nodes(from, to, pw, ph, 4);
    std::shared_ptr<Bitmap32> out = std::move(spare);
    if (!out || out.use_count() != 1 || out->w != pw || out->h != ph)
        out = std::make_shared<Bitmap32>(pw, ph, Bitmap32::Unfilled{});
    const Bitmap32& s = *small;
    Bitmap32& o = *out;
#if defined(__x86_64__)
    const bool wide = __builtin_cpu_supports("avx2") && s.w * s.h < (int64_t(1) << 31) - 2 * s.w;
#else
    const bool wide = false;
#endif
    // The copy premultiplied once a session: every drag's mixes read it.
    if (wide && weighed.empty()) {
        weighed.resize(size_t(s.count()) * 4);
        parallelFor(s.h, 8, [&](int64_t y) {
            const uint32_t* in = s.row(y);
            uint16_t* row = weighed.data() + y * s.w * 4;
            for (int64_t x = 0; x < s.w; ++x) {
                const uint32_t p = in[x], a = p >> 24;
                row[4 * x] = uint16_t((p & 255) * a);
                row[4 * x + 1] = uint16_t(((p >> 8) & 255) * a);
                row[4 * x + 2] = uint16_t(((p >> 16) & 255) * a);
                row[4 * x + 3] = uint16_t(255 * a);
            }
        });
    }
    const uint16_t* premultiplied = wide ? weighed.data() : nullptr;
    parallelFor(ph, 8, [&](int64_t y) {
        thread_local std::vector<float> dx, dy;
        dx.resize(size_t(pw));
        dy.resize(size_t(pw));
        Puppet::fieldRow(nodes, y, dx.data(), dy.data());
        puppetPreviewRow(s, premultiplied, dx.data(), dy.data(), o.row(y), y);
    });
    spare = std::move(drawn);
    drawn = out;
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
