// The retouch kinds' pixel rules, smudge and the colour of built-up paint dabs.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// These weights add up to 16, so the 5 x 5 products that soft forms from them add up to 256, with
// the centre pixel counting most at 36.
constexpr int binomial[5] = {1, 4, 6, 4, 1};

uint32_t opaque(uint32_t c) { return c | 0xFF000000u; }

// How strongly a colour at distance d (largest channel difference) from the
// sample counts: fully within the tolerance, fading over 24 levels beyond it.
int64_t toleranceWeight(uint32_t b, uint32_t sample, int64_t tolerance) {
    // The largest of the three channel differences decides, so one strongly different channel is
    // enough to exclude a pixel.
    int64_t d = std::max({std::abs(Px::r(b) - Px::r(sample)), std::abs(Px::g(b) - Px::g(sample)),
                          std::abs(Px::b(b) - Px::b(sample))});
    int64_t t = std::clamp<int64_t>(tolerance, 0, 255);
    if (d <= t) return 255;
    if (d >= t + 24) return 0;
    // The fade is linear and truncated: with a tolerance of 10, a distance of 22 gives 12 * 255 /
    // 24 = 127.
    return (t + 24 - d) * 255 / 24;
}

// Straight mix of two pixels weighted by their alphas, the result's alpha the rounded total.
uint32_t alphaMix(uint32_t b, int64_t wb, uint32_t f, int64_t wf) {
    int64_t total = wb + wf;
    if (total <= 0) return 0;
    // Each weight is an alpha times a 0...255 amount, so dividing the total by 255 brings it back
    // to an alpha. An opaque b at 155 and an f of alpha 128 at 100 give 39525 + 12800, hence alpha
    // 205. The OR relies on mix leaving the top byte clear.
    return Paint::mix(b, wb, f, wf) | uint32_t(Px::div255(int(total))) << 24;
}

} // namespace

TileView Stroke::beforeTile(int64_t tx, int64_t ty) const {
    const TileBuffer* t = before->stored(tx, ty);
    // Missing and full tiles get a view built on the spot; just the remaining kind goes through
    // the beforeViews cache.
    if (!t || t->isFull()) return TileView(t);
    // try_emplace leaves an existing entry alone, so the view is built on the first request for a
    // tile and reused afterwards.
    auto [at, added] = beforeViews.try_emplace(TileKey(tx, ty));
    if (added) at->second = TileView(t);
    return at->second;
}

uint32_t Stroke::beforePixel(int64_t x, int64_t y) const {
    int64_t tx = x >> Tiles::shift;
    int64_t ty = y >> Tiles::shift;
    if (!Tiles::holds(tx, ty)) return before->background();
    // The low bit of each tile coordinate picks the slot, so the four tiles meeting at a corner
    // land in four different slots. A kernel that straddles such a corner therefore does not keep
    // evicting its own entries.
    SoftSlot& slot = softSlots[size_t((tx & 1) | (ty & 1) << 1)];
    TileKey key(tx, ty);
    if (!slot.valid || !(slot.key == key)) {
        slot.key = key;
        // A null result is remembered too, which is why valid is kept apart from the pointer: an
        // absent tile must not be looked up again for each pixel.
        slot.tile = before->stored(tx, ty);
        slot.valid = true;
    }
    return slot.tile ? slot.tile->at(x & Tiles::low, y & Tiles::low) : before->background();
}

// Blur and sharpen

uint32_t Stroke::soft(int64_t x, int64_t y, double diameter) const {
    // The spacing grows with the brush while the number of samples stays at 25. A diameter of 90
    // gives a step of 3, so the kernel reaches 6 pixels to each side; the cap of 8 limits that
    // reach to 16.
    int64_t step = std::clamp<int64_t>(roundInt(diameter / 30), 1, 8);
    int64_t e = 0;
    int64_t w = 0;
    int64_t sr = 0, sg = 0, sb = 0;
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < 5; ++i) {
            uint32_t p = beforePixel(x + (i - 2) * step, y + (k - 2) * step);
            int64_t weight = binomial[i] * binomial[k];
            // Colours are weighted by alpha as well as by the kernel, so the colour stored in a
            // transparent pixel cannot bleed into the result.
            int64_t wa = weight * Px::a(p);
            e += wa;
            w += weight;
            sr += wa * Px::r(p);
            sg += wa * Px::g(p);
            sb += wa * Px::b(p);
        }
    // With no visible pixel under the kernel there is no colour to average, and the divisions by e
    // below would be by zero.
    if (e == 0) return 0;
    return Px::pack(int((e + w / 2) / w), int(sr / e), int(sg / e), int(sb / e));
}

int Stroke::tone(int channel, bool dodge, float strength) {
    float v = float(channel) / 255.0f;
    // The effect is strongest in the mid-tones: w is 1 at v = 0.5 and falls to 0.2 at black and
    // white. Channel 128 at strength 0.25 is dodged to 160 and burned to 96.
    float w = 4.0f * v * (1.0f - v) * 0.8f + 0.2f;
    float out = dodge ? v + (1.0f - v) * strength * w : v - strength * v * w;
    float scaled = out * 255.0f;
    // Written as a negated test so that NaN also ends here and never reaches the integer
    // conversion.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return int(scaled + 0.5f);
}

// The retouch rules

uint32_t Stroke::retouchPixel(int64_t x, int64_t y, uint32_t b, int a, float A, double diameter) {
    // Each kind computes the new value of pixel b from the dab's amount, given as a in 0...255 and
    // as the float A. Paint, erase and smudge have no rule here and return b unchanged.
    switch (kind) {
    case StrokeKind::clone: {
        uint32_t f = 0;
        // Offsets are capped so the subtraction cannot overflow; beyond the cap lies only background.
        int64_t dx = std::clamp<int64_t>(sourceDx, -(int64_t(1) << 40), int64_t(1) << 40);
        int64_t dy = std::clamp<int64_t>(sourceDy, -(int64_t(1) << 40), int64_t(1) << 40);
        if (pattern && pattern->w > 0 && pattern->h > 0) {
            // The remainder in C++ takes the sign of the dividend, so the width is added and the
            // remainder taken again. For a width of 10, a position of -3 becomes column 7.
            int64_t col = ((x - dx) % pattern->w + pattern->w) % pattern->w;
            int64_t row = ((y - dy) % pattern->h + pattern->h) % pattern->h;
            f = (*pattern)(col, row);
        } else if (source) {
            f = source->get(x - dx, y - dy);
        }
        int m = a * Px::a(f);
        // Replacing mixes alpha along with colour, so a transparent source pixel thins out what is
        // there. The exits at both ends return b or f exactly, without rounding. Otherwise the
        // source is laid over b, and a transparent source pixel leaves b as it was.
        if (cloneReplaces) {
            if (a <= 0) return b;
            if (a >= 255) return f;
            return alphaMix(b, int64_t(Px::a(b)) * (255 - a), f, m);
        }
        int l = Px::div255(m);
        if (lockAlpha) return Blend::pixel(b, f, l, BlendMode::normal, true);
        return l == 0 ? b : Paint::over(f, l, b);
    }
    case StrokeKind::dodge:
    case StrokeKind::burn: {
        bool dodge = kind == StrokeKind::dodge;
        // Halved, so at A = 1 a mid-tone moves about half of the way to white or black.
        float s = A * 0.5f;
        return Px::pack(Px::a(b), tone(Px::r(b), dodge, s), tone(Px::g(b), dodge, s), tone(Px::b(b), dodge, s));
    }
    case StrokeKind::blur: {
        // The blurred value comes from the before picture and not from b, so overlapping dabs
        // approach one fixed result instead of blurring again and again.
        uint32_t k = soft(x, y, diameter);
        uint32_t out;
        if (a < 1) return b;
        if (a >= 255)
            out = k;
        else
            out = alphaMix(b, int64_t(Px::a(b)) * (255 - a), k, int64_t(a) * Px::a(k));
        if (lockAlpha) out = (out & 0x00FFFFFFu) | (b & 0xFF000000u);
        return out;
    }
    case StrokeKind::sharpen: {
        uint32_t k = soft(x, y, diameter);
        // At full amount the difference from the blurred value is added 1.4 times: a channel of
        // 120 over a blurred 100 becomes 148.
        double g = double(a) / 255.0 * 1.4;
        auto channel = [g](int bc, int kc) {
            double v = bc + (bc - kc) * g;
            if (v <= 0) return 0;
            if (v >= 255) return 255;
            return int(v + 0.5);
        };
        return Px::pack(Px::a(b), channel(Px::r(b), Px::r(k)), channel(Px::g(b), Px::g(k)),
                        channel(Px::b(b), Px::b(k)));
    }
    case StrokeKind::sponge: {
        // Each channel moves towards the pixel's own luminance, so a = 255 leaves a pure grey and
        // a = 0 changes nothing.
        int l = Px::lum(b);
        auto channel = [a, l](int c) { return Px::div255(c * (255 - a) + l * a); };
        return Px::pack(Px::a(b), channel(Px::r(b)), channel(Px::g(b)), channel(Px::b(b)));
    }
    case StrokeKind::backgroundErase: {
        if (!started2) return b;
        int e = Px::div255(a * int(toleranceWeight(b, eraseColour, eraseTolerance)));
        // The erase amount scales the existing alpha: alpha 200 with e = 127 leaves 200 * 128 /
        // 255, which is 100. A pixel that reaches 0 is cleared as a whole, so no colour stays
        // behind in it.
        int alpha = Px::div255(Px::a(b) * (255 - e));
        return alpha == 0 ? 0 : (b & 0x00FFFFFFu) | uint32_t(alpha) << 24;
    }
    case StrokeKind::colorReplace: {
        if (!started2) return b;
        int e = Px::div255(a * int(toleranceWeight(b, eraseColour, eraseTolerance)));
        if (e >= 1 && Px::a(b) >= 1) return Blend::pixel(b, colour, e, replaceMode, true);
        return b;
    }
    case StrokeKind::paint:
    case StrokeKind::erase:
    case StrokeKind::smudge:
        break;
    }
    return b;
}

// Smudge

RectI Stroke::smudgeDab(double x, double y, double pressure, int64_t index, double angle) {
    const BrushSettings& s = *brush;
    double D = sizeAt(pressure);
    if (!std::isfinite(D)) return {};
    double r = D / 2;
    // The falloff table is rebuilt only when the radius has really changed. This has to come
    // before lutMax is read for the reach below.
    if (std::fabs(r - lutRadius) > 0.01) buildLut(r);

    const BrushTip::Level* level = s.tip ? &s.tip->level(D) : nullptr;
    // The factor 1.42 is just above the square root of 2, so the corners of a square tip stay
    // inside the window at any rotation.
    double reach = level ? 1.42 * r + 1 : lutMax * r;
    int64_t b = ceilInt(reach);
    int64_t w = 2 * b + 3;
    // Diameters are capped, so this only guards against a broken size.
    if (w > 16384) return {};
    int64_t half = w / 2;
    int64_t left = floorInt(x) - half;
    int64_t top = floorInt(y) - half;
    RectI window{left, top, w, w};

    // The first dab for an index only picks up the pixels beneath it and reports an empty change.
    // Later dabs with that index blend the carried paint into the canvas.
    auto found = carried.find(index);
    if (found == carried.end()) {
        carried[index] = {target->readRect(window), w};
        return {};
    }
    auto& [paint, side] = found->second;
    // The carried paint and the canvas window are indexed alike below, so paint picked up at
    // another dab size is first scaled to the present side.
    if (side != w) {
        paint = Ops::resize(*paint, w, w, Resampling::bilinear);
        side = w;
    }

    double strength = std::clamp(s.opacity * (s.pressureOpacity ? pressure : 1.0), 0.0, 1.0);
    if (!(strength > 0)) strength = 0;
    // The tip is flattened by stretching its v coordinate: a roundness of 0.5 doubles v and so
    // halves the height. The factor stops at 20, which also avoids dividing by zero.
    double roundFactor = s.roundness <= 0.05 ? 20.0 : 1.0 / std::min(s.roundness, 1.0);
    double radians = angle * M_PI / 180.0;
    double sn = std::sin(radians);
    double cs = std::cos(radians);
    float reachSquared = float(lutMax * lutMax);

    auto cur = target->readRect(window);
    bool wrote = false;
    for (int64_t k = 0; k < w; ++k) {
        double U = (double(top + k) + 0.5 - y) / r;
        for (int64_t i = 0; i < w; ++i) {
            double V = (double(left + i) + 0.5 - x) / r;
            double m;
            if (level) {
                double u = V * cs + U * sn;
                double v = (U * cs - V * sn) * roundFactor;
                if (!(std::fabs(u) < 1 && std::fabs(v) < 1)) continue;
                m = BrushTip::sample(*level, float(u), float(v));
            } else {
                float q = float(V * V + U * U);
                float scaled = q * 1024.0f / reachSquared;
                // The table is indexed by squared distance, which saves a square root per pixel.
                // Index 1024 itself is reachable, so the table needs 1025 entries.
                if (!(scaled <= 1024.0f)) continue;
                m = lut[size_t(scaled)];
            }
            m *= strength;
            if (selection) m = m * selection->at(left + i, top + k) / 255.0;
            int c = int(m * 255 + 0.5);
            if (c <= 0) continue;
            uint32_t Y = (*cur)(i, k);
            uint32_t& P = (*paint)(i, k);
            // The carried paint keeps the share c and takes the rest from the canvas; at c = 255
            // it is laid down unchanged, so strong smudges drag colour the furthest.
            if (c <= 254) P = alphaMix(Y, int64_t(Px::a(Y)) * (255 - c), P, int64_t(c) * Px::a(P));
            uint32_t result = P;
            if (lockAlpha) result = Px::a(Y) == 0 ? Y : (P & 0x00FFFFFFu) | (Y & 0xFF000000u);
            (*cur)(i, k) = result;
            // What was just laid down is what the next dab carries on, including the effect of the
            // alpha lock.
            P = result;
            wrote = true;
        }
    }
    if (!wrote) return {};
    target->writeRect(left, top, *cur);
    return window;
}

// Paint colour

uint32_t Stroke::nextColour(double x, double y, double size) {
    const BrushSettings& s = *brush;
    if (s.wet > 0) {
        // A 3 x 3 grid around the dab centre is sampled, spaced by 0.3 of the dab size but at
        // least one pixel.
        double step = std::max(size * 0.3, 1.0);
        int64_t sum = 0, sr = 0, sg = 0, sb = 0;
        for (int k = -1; k <= 1; ++k)
            for (int i = -1; i <= 1; ++i) {
                uint32_t p = target->get(floorInt(x + i * step), floorInt(y + k * step));
                int64_t a = Px::a(p);
                sum += a;
                sr += a * Px::r(p);
                sg += a * Px::g(p);
                sb += a * Px::b(p);
            }
        if (sum > 0) {
            uint32_t average = Px::rgb(int(sr / sum), int(sg / sum), int(sb / sum));
            // The divisor 2295 is nine samples of alpha 255, so pick-up weakens over partly
            // transparent areas. Full wetness on opaque paint gives k = 115.
            int64_t k = roundInt(std::min(s.wet, 1.0) * 0.45 * (double(sum) / 2295.0) * 255.0);
            if (k >= 255)
                load = average;
            else if (k > 0)
                load = opaque(Paint::mix(load, int64_t(Px::a(load)) * (255 - k), average, 255 * k));
        }
    }
    if (s.wet > 0 || s.refill >= 0) {
        // A negative refill means it is not set, and the wetter the brush, the less of its own
        // colour then flows back.
        double f = s.refill >= 0 ? std::clamp(s.refill, 0.0, 1.0) : 1 - std::min(s.wet, 1.0);
        // The added 4 keeps a small pull towards the brush colour even at f = 0; f = 0.5 gives 42.
        int64_t k = roundInt(f * 0.3 * 255 + 4);
        if (k >= 255)
            load = colour;
        else if (k >= 1)
            load = opaque(Paint::mix(load, int64_t(Px::a(load)) * (255 - k), colour, int64_t(Px::a(colour)) * k));
    }
    // The jitters below work on a copy, so their random shifts do not build up in load from dab to
    // dab.
    uint32_t c = load;

    if (s.colourJitter > 0) {
        double j = std::min(s.colourJitter, 1.0);
        auto hsv = Adjustments::rgbToHsv(Px::r(c), Px::g(c), Px::b(c));
        double u1 = draw();
        // Adding 360 before the remainder keeps the hue from going negative: 10 shifted by -28
        // becomes 342.
        hsv.h = std::fmod(hsv.h + (2 * u1 - 1) * 28 * j + 360, 360);
        // The second draw goes to brightness and the third to saturation, the reverse of the last
        // jitter block. Reordering them would change the colours a given random sequence produces.
        double u2 = draw();
        double u3 = draw();
        hsv.v = std::clamp(hsv.v + (2 * u2 - 1) * 0.16 * j, 0.0, 1.0);
        hsv.s = std::clamp(hsv.s + (2 * u3 - 1) * 0.1 * j, 0.0, 1.0);
        c = Adjustments::hsvToRgb(hsv.h, hsv.s, hsv.v);
    }
    if (s.foreBackJitter > 0) {
        double u = draw();
        int64_t k = toInt(u * std::min(s.foreBackJitter, 1.0) * 255);
        if (k >= 255)
            c = opaque(s.backColour);
        else if (k >= 1)
            c = opaque(Paint::mix(c, int64_t(Px::a(c)) * (255 - k), s.backColour, 255 * k));
    }
    if (s.hueJitter > 0 || s.saturationJitter > 0 || s.brightnessJitter > 0) {
        double H = s.hueJitter > 0 ? std::min(s.hueJitter, 1.0) : 0;
        double S = std::clamp(s.saturationJitter, 0.0, 1.0);
        double Vb = std::clamp(s.brightnessJitter, 0.0, 1.0);
        auto hsv = Adjustments::rgbToHsv(Px::r(c), Px::g(c), Px::b(c));
        double u1 = draw();
        hsv.h = std::fmod(std::fmod(hsv.h + (2 * u1 - 1) * 180 * H, 360) + 360, 360);
        double u2 = draw();
        double u3 = draw();
        hsv.s = std::clamp(hsv.s + (2 * u2 - 1) * S, 0.0, 1.0);
        hsv.v = std::clamp(hsv.v + (2 * u3 - 1) * Vb, 0.0, 1.0);
        c = Adjustments::hsvToRgb(hsv.h, hsv.s, hsv.v);
    }
    bool jitters = s.colourJitter > 0 || s.foreBackJitter > 0 || s.hueJitter > 0 || s.saturationJitter > 0 ||
                   s.brightnessJitter > 0;
    // Jitter can tint a grey colour, so grey strokes are brought back to luminance after it.
    if (grey && jitters) c = Px::gray(Px::lum(c));
    return c;
}

} // namespace vintor
