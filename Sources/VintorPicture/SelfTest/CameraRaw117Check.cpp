// The develop engine measured slider by slider on synthetic pictures: the
// defaults, each slider's effect, tone and colour behaviours one slider cannot
// show, detail and noise, a raw source's highlights and cut-out edges. Then
// (CameraRaw117Window.cpp) Filter > Camera Raw Filter driven on a picture.

#include "VintorPicture/SelfTest/CameraRaw117Check.hpp"

#include "VintorEngine/Develop/Estimates.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Develop/Transfer.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <set>
#include <vector>

namespace vintor::SelfTest {

namespace cameraRaw117Parts {

using Picture = std::shared_ptr<Bitmap32>;
using Change = std::function<void(DevelopSettings&)>;

// Takes every third pixel to save time. The divisor is the number of samples, a third rounded up:
// 10 pixels give samples 0, 3, 6 and 9, and (10 + 2) / 3 is 4. A null or empty picture gives 0,
// which also avoids dividing by zero.
double avgL(const std::shared_ptr<const Bitmap32>& b) {
    if (!b || b->count() == 0) return 0;
    double sum = 0;
    for (int64_t i = 0; i < b->count(); i += 3) sum += L(b->px[size_t(i)]);
    return sum / double((b->count() + 2) / 3);
}

// Values that aren't finite go to value(), so a failed measurement can still be read in the
// report. to_chars writes no closing zero and ignores the locale, hence the string is built up to
// result.ptr. The 64 characters suit the levels, ratios and stops printed here, not numbers of
// arbitrary size.
std::string fixed(double v, int decimals) {
    if (!std::isfinite(v)) return value(v);
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

namespace {

using Develop::Measures::edgeOf;
using Develop::Measures::edgePicture;
using Develop::Measures::edgeStep;
using Develop::Measures::filled;
using Develop::Measures::flatNoise;
using Develop::Measures::grey;
using Develop::Measures::highlightBand;
using Develop::Measures::highlightRamp;

// Sets only the diagonal and leaves the rest at its defaults. A check that needs haze, the raw
// flag or a baseline adds it to the returned context, so most measurements don't depend on the
// estimates Develop::context makes.
DevelopContext plainContext(const DevelopSource& source) {
    DevelopContext context;
    context.diagonal = source.diagonal();
    return context;
}

// Rendered as the develop window renders a layer: in the context it makes for it.
Picture asTheWindowDoes(const DevelopSettings& settings, const DevelopSource& source) {
    try {
        return Develop::render(source.region(RectI(0, 0, source.w, source.h)), settings, Develop::context(source));
    } catch (const std::exception&) {
        return std::make_shared<Bitmap32>(source.w, source.h);
    }
}

std::string joined(const std::vector<int>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + std::to_string(values[i]);
    return out;
}

// Each block moves one slider and compares a region of the test picture before and after. Rows 0
// to 100 are read for tone, 100 to 200 for colour and 200 to 300 for detail, so these ranges must
// follow the layout testPicture draws.
void sliderTable(const Picture& picture) {
    const Bitmap32& p = *picture;
    const DevelopSource source(picture);
    // Each call renders from the same source with fresh settings, so no slider's effect carries
    // over into the next measurement.
    auto at = [&](const Change& change) { return run(change, source); };
    {
        auto m = [](const Bitmap32& b) { return mean(b, 0, 512, 0, 100); };
        const double m0 = m(p), plus = m(*at([](auto& s) { s.exposure = 1; }));
        const double minus = m(*at([](auto& s) { s.exposure = -1; }));
        check(plus > m0 + 20 && minus < m0 - 20, "Exposure +1 brightens and -1 darkens (" + fixed(m0, 0) + " -> " +
                                                      fixed(plus, 0) + " / " + fixed(minus, 0) + ")");
    }
    {
        // Contrast is judged by the spread of the tones, not their mean, which a balanced push may
        // leave where it was. The spread must change by more than 5% each way.
        const double s0 = deviation(p, 0, 512, 0, 100);
        const double plus = deviation(*at([](auto& s) { s.contrast = 60; }), 0, 512, 0, 100);
        const double minus = deviation(*at([](auto& s) { s.contrast = -60; }), 0, 512, 0, 100);
        check(plus > 1.05 * s0 && minus < 0.95 * s0, "Contrast + spreads the tones and - draws them together (" +
                                                         fixed(s0, 1) + " -> " + fixed(plus, 1) + " / " +
                                                         fixed(minus, 1) + ")");
    }
    // The two ends of the tonal band, used by both the Highlights and the Shadows blocks: each
    // slider must move its own end and leave the other nearly still.
    auto bright = [](const Bitmap32& b) { return mean(b, 410, 512, 0, 100); };
    auto dark = [](const Bitmap32& b) { return mean(b, 0, 100, 0, 100); };
    {
        const auto h = at([](auto& s) { s.highlights = -100; });
        const double b0 = bright(p), b1 = bright(*h), d0 = dark(p), d1 = dark(*h);
        check(b1 < b0 - 10 && std::fabs(d1 - d0) < 3,
              "Highlights -100 brings the bright end down and leaves the dark end (bright " + fixed(b0, 0) + " -> " +
                  fixed(b1, 0) + ", dark " + fixed(d0, 0) + " -> " + fixed(d1, 0) + ")");
    }
    {
        const auto sh = at([](auto& s) { s.shadows = 100; });
        const double b0 = bright(p), b1 = bright(*sh), d0 = dark(p), d1 = dark(*sh);
        check(d1 > d0 + 10 && std::fabs(b1 - b0) < 4,
              "Shadows +100 lifts the dark end and leaves the bright end (dark " + fixed(d0, 0) + " -> " +
                  fixed(d1, 0) + ", bright " + fixed(b0, 0) + " -> " + fixed(b1, 0) + ")");
    }
    {
        // Narrower bands than bright and dark, because Whites and Blacks are judged at the very
        // ends of the range.
        auto white = [](const Bitmap32& b) { return mean(b, 470, 512, 0, 100); };
        auto black = [](const Bitmap32& b) { return mean(b, 0, 40, 0, 100); };
        const double w0 = white(p), w1 = white(*at([](auto& s) { s.whites = -100; }));
        const double k0 = black(p), kMinus = black(*at([](auto& s) { s.blacks = -100; }));
        const double kPlus = black(*at([](auto& s) { s.blacks = 100; }));
        check(w1 < w0 - 8 && kMinus < k0 - 4 && kPlus > k0 + 4,
              "Whites - pulls the white end down; Blacks - deepens and + lifts the black end (white " + fixed(w0, 0) +
                  " -> " + fixed(w1, 0) + "; black " + fixed(k0, 0) + " -> " + fixed(kMinus, 0) + " / " +
                  fixed(kPlus, 0) + ")");
    }
    {
        const auto warm = at([](auto& s) { s.temperature = 60; });
        const auto tinted = at([](auto& s) { s.tint = 60; });
        // Red and blue are equal in a grey, so this difference starts near 0 and what is left
        // comes from the slider.
        const double redBlue = mean(*warm, 200, 300, 0, 100, redOf) - mean(*warm, 200, 300, 0, 100, blueOf);
        // Green against the mean of the other two: green 120 with red 140 and blue 136 gives 120 -
        // 138 = -18, which passes the limit of -8. Measured this way, a change in overall
        // brightness doesn't count as tint.
        const double greenRest = mean(*tinted, 200, 300, 0, 100, greenOf) -
                                 (mean(*tinted, 200, 300, 0, 100, redOf) + mean(*tinted, 200, 300, 0, 100, blueOf)) / 2;
        check(redBlue > 15 && greenRest < -8,
              "Temperature + warms a grey (more red than blue) and Tint + turns it magenta (less green) (red-blue " +
                  fixed(redBlue, 0) + ", green-(red+blue)/2 " + fixed(greenRest, 0) + ")");
    }
    {
        // Full desaturation may leave a mean chroma of up to 2, which allows for rounding; the two
        // strengthening sliders are held to ratios of the starting value instead.
        auto c = [](const Bitmap32& b) { return mean(b, 0, 512, 100, 200, chroma); };
        const double c0 = c(p), none = c(*at([](auto& s) { s.saturation = -100; }));
        const double more = c(*at([](auto& s) { s.saturation = 50; }));
        const double vibrant = c(*at([](auto& s) { s.vibrance = 80; }));
        check(none <= 2 && more > 1.2 * c0 && vibrant > 1.1 * c0,
              "Saturation -100 leaves greys; + and Vibrance + make colours stronger (" + fixed(c0, 0) + " -> " +
                  fixed(none, 1) + " / " + fixed(more, 0) + " / " + fixed(vibrant, 0) + ")");
    }
    // A pointer to the setting lets one loop test both sliders. r is handed to detail as its last
    // argument, 12 for Clarity's mid-sized detail and 2 for Texture's fine detail, so each is
    // measured at its own scale.
    struct DetailRow {
        double DevelopSettings::*setting;
        int64_t r;
        const char* words;
    };
    for (const DetailRow& row : {DetailRow{&DevelopSettings::clarity, 12, "Clarity + strengthens mid-sized detail and - softens it ("},
                                 DetailRow{&DevelopSettings::texture, 2, "Texture + strengthens fine detail and - smooths it ("}}) {
        const double d0 = detail(p, 0, 512, 200, 300, row.r);
        // row.setting binds before .*, so this writes 100 into whichever slider the row points at.
        const double plus = detail(*at([&](auto& s) { s.*row.setting = 100; }), 0, 512, 200, 300, row.r);
        const double minus = detail(*at([&](auto& s) { s.*row.setting = -100; }), 0, 512, 200, 300, row.r);
        check(plus > 1.1 * d0 && minus < 0.9 * d0,
              row.words + fixed(d0, 1) + " -> " + fixed(plus, 1) + " / " + fixed(minus, 1) + ")");
    }
    {
        auto hazy = picture->clone();
        // Mixing towards one light grey flattens the contrast as haze does. It works on a clone,
        // because the test picture is shared with the later checks.
        for (int64_t i = 0; i < hazy->count(); ++i) hazy->px[size_t(i)] = Px::mix(hazy->px[size_t(i)], 0xFFC8C8CCu, 150);
        const DevelopSource hazySource(hazy);
        // plainContext holds no haze estimate, so it is taken here from the hazy picture itself
        // and passed along. Otherwise Dehaze would work from the default haze, which says nothing
        // about this picture.
        DevelopContext context = plainContext(hazySource);
        context.haze = Develop::hazeOf(*hazySource.scaled(RectI(0, 0, hazy->w, hazy->h), 1.0));
        const double before = deviation(*hazy, 0, 512, 0, 300);
        const double after = deviation(*run([](auto& s) { s.dehaze = 80; }, hazySource, context), 0, 512, 0, 300);
        check(after > 1.2 * before, "Dehaze + clears a hazy picture (more contrast) (" + fixed(before, 1) + " -> " +
                                        fixed(after, 1) + ")");
    }
}

void toneAndColour(const Picture& picture) {
    const Bitmap32& p = *picture;
    const DevelopSource source(picture);
    auto at = [&](const Change& change) { return run(change, source); };
    {
        // Dark 42 meets bright 242 at x 200, with no ramp between, which is where a local tone
        // adjustment would show a halo.
        auto edge = std::make_shared<Bitmap32>(400, 200);
        for (int64_t y = 0; y < 200; ++y)
            for (int64_t x = 0; x < 400; ++x) (*edge)(x, y) = x < 200 ? 0xFF2A2A2Au : 0xFFF2F2F2u;
        const auto out = run([](auto& s) { s.highlights = -100, s.shadows = 100; }, DevelopSource(edge));
        // Columns 197 and 202 lie within three pixels of the edge, 20 and 380 far from it. Each
        // near value must be within 5 of the far one on its side. The far values must also have
        // moved past 42 and 242, so sliders that do nothing can't pass.
        const int farDark = green((*out)(20, 100)), besideDark = green((*out)(197, 100));
        const int besideBright = green((*out)(202, 100)), farBright = green((*out)(380, 100));
        check(std::abs(besideDark - farDark) < 5 && std::abs(besideBright - farBright) < 5 && farDark > 42 &&
                  farBright < 242,
              "Highlights and Shadows leave no halo along a hard edge (dark " + std::to_string(farDark) + " far / " +
                  std::to_string(besideDark) + " beside; bright " + std::to_string(farBright) + " far / " +
                  std::to_string(besideBright) + " beside)");
    }
    {
        const auto brown = filled(200, 200, 0xFF5A1A14u);
        const auto out = run([](auto& s) { s.shadows = 100; }, DevelopSource(brown));
        // Chroma is divided by red, the brown's largest channel, so that brightening the channels
        // in proportion doesn't count as a change; adding grey would lower the result. The floor
        // of 1 avoids dividing by zero.
        auto saturation = [](uint32_t px) { return chroma(px) / std::max(red(px), 1); };
        const uint32_t before = (*brown)(100, 100), after = (*out)(100, 100);
        check(saturation(after) > 0.75 * saturation(before) && red(before) + 10 < red(after),
              "Shadows lifts a dark colour without greying it (" + hex8(before) + " -> " + hex8(after) + ")");
    }
    {
        std::vector<uint16_t> samples;
        // A very shallow grey ramp in 16 bits: it climbs from 0.01 to 0.03 of full scale, about
        // 655 to 1966, over 1024 pixels. The same sample goes in three times, once for each
        // channel.
        for (int64_t y = 0; y < 4; ++y)
            for (int64_t x = 0; x < 1024; ++x)
                samples.insert(samples.end(), 3, uint16_t((double(x) * 0.02 / 1023 + 0.01) * 65535));
        const DevelopSource ramp(1024, 4, std::move(samples));
        const auto out = run([](auto& s) { s.exposure = 2.5, s.contrast = 40; }, ramp);
        std::set<int> levels;
        int biggest = 0;
        for (int64_t x = 0; x < 1024; ++x) {
            levels.insert(green((*out)(x, 0)));
            // Tracks the largest rise between neighbours; column 0 has none to its left and is
            // skipped.
            if (x > 0) biggest = std::max(biggest, green((*out)(x, 0)) - green((*out)(x - 1, 0)));
        }
        // The count of levels matters as much as the step: a ramp rendered flat would have no step
        // at all, but only one level, and fails on the 41.
        check(biggest <= 1 && levels.size() >= 41,
              "strong moves do not band: worked in floating point, a pushed smooth ramp steps one level at a time (" +
                  std::to_string(levels.size()) + " levels, biggest step " + std::to_string(biggest) + ")");
    }
    {
        auto darkened = picture->clone();
        // Mixing with black makes a dark copy for Auto to correct; the shared picture is left as
        // it was.
        for (int64_t i = 0; i < darkened->count(); ++i)
            darkened->px[size_t(i)] = Px::mix(0xFF000000u, darkened->px[size_t(i)], 70);
        const DevelopSource dark(darkened);
        // Stays null if autoTone throws, and the check below then fails.
        std::shared_ptr<DevelopSettings> suggested;
        try {
            suggested = Develop::autoTone(*dark.scaled(RectI(0, 0, dark.w, dark.h), 1.0), DevelopSettings(),
                                          plainContext(dark));
        } catch (const std::exception&) {
        }
        // The defaults stand in for a missing suggestion only so that the message can be put
        // together; the check still asks for suggested itself.
        const DevelopSettings s = suggested ? *suggested : DevelopSettings();
        check(suggested && s.exposure > 0.5, "Auto brightens a dark picture (exposure " + fixed(s.exposure, 2) +
                                                 ", contrast " + fixed(s.contrast, 0) + ", highlights " +
                                                 fixed(s.highlights, 0) + ", shadows " + fixed(s.shadows, 0) +
                                                 ", whites " + fixed(s.whites, 0) + ", blacks " + fixed(s.blacks, 0) +
                                                 ")");
    }
    {
        // 200, 170 and 130 are the channels of 0xFFC8AA82, the colour rendered just below, so the
        // two must be changed together. Red is above blue, so the correction has to cool it, which
        // is why the temperature must come out negative.
        const auto wb = Develop::neutral(Develop::decodeExact(200 / 255.0), Develop::decodeExact(170 / 255.0),
                                         Develop::decodeExact(130 / 255.0));
        const auto out = run([&](auto& s) { s.temperature = wb.temperature, s.tint = wb.tint; },
                             DevelopSource(filled(40, 40, 0xFFC8AA82u)));
        const uint32_t px = (*out)(0, 0);
        // After the correction red and blue may differ by at most 4 levels, and green may be at
        // most 4 from their mean.
        check(wb.temperature < 0 && std::abs(red(px) - blue(px)) <= 4 &&
                  std::fabs(green(px) - (red(px) + blue(px)) / 2.0) <= 4,
              "the white balance eyedropper's sum makes a warm grey neutral (temperature " + fixed(wb.temperature, 1) +
                  ", tint " + fixed(wb.tint, 1) + ": " + hex8(px) + ")");
    }
    {
        // The first and last eighth of the 512 columns.
        auto darkEnd = [](const Bitmap32& b) { return mean(b, 0, 64, 0, 100); };
        auto brightEnd = [](const Bitmap32& b) { return mean(b, 448, 512, 0, 100); };
        const auto lifted = at([](auto& s) { s.curveShadows = 100; });
        const auto lowered = at([](auto& s) { s.curveHighlights = -100; });
        const double d0 = darkEnd(p), d1 = darkEnd(*lifted), b0 = brightEnd(p), b1 = brightEnd(*lowered);
        // Besides the regions moving, the end columns are asked for: column 0 must stay at 1 or
        // below and column 511 at 254 or above, so a curve that shifts black or white fails.
        check(d1 > d0 + 6 && b1 < b0 - 6 && green((*lifted)(0, 0)) <= 1 && green((*lowered)(511, 0)) >= 254,
              "Tone Curve: Shadows + lifts the dark tones and Highlights - lowers the bright ones; black and white "
              "stay put (dark " +
                  fixed(d0, 0) + " -> " + fixed(d1, 0) + ", bright " + fixed(b0, 0) + " -> " + fixed(b1, 0) + ")");
    }
    {
        bool ordered = true;
        // The sign k gives both patterns, + - + - and then - + - +, at full strength. Pulling
        // neighbouring regions opposite ways is the hardest case for a curve that must not fold
        // back.
        for (double k : {1.0, -1.0}) {
            const auto out = at([&](auto& s) {
                s.curveShadows = 100 * k, s.curveDarks = -100 * k, s.curveLights = 100 * k,
                s.curveHighlights = -100 * k;
            });
            // Equal neighbours are allowed, so the curve may go flat but not down.
            for (int64_t x = 1; x < 512; ++x) ordered = ordered && green((*out)(x, 50)) >= green((*out)(x - 1, 50));
        }
        check(ordered, "Tone Curve never turns a tone past its neighbour, even with the regions pulled opposite ways");
    }
    // Row 150 lies in the colour band. Columns 2, 171 and 341 serve below as its red, green and
    // blue, about a third of the width apart.
    auto chAt = [](const Bitmap32& b, int64_t x) { return int(chroma(b(x, 150))); };
    {
        const auto out = at([](auto& s) { s.sat[5] = -100; });
        const int blue0 = chAt(p, 341), blue1 = chAt(*out, 341), red0 = chAt(p, 2), red1 = chAt(*out, 2);
        // The blues must lose more than 70% of their chroma, while the reds, the control, may
        // change by less than 3.
        check(blue1 < 0.3 * blue0 && std::abs(red1 - red0) < 3,
              "Color Mixer: Blue saturation -100 greys the blues and leaves the reds (blue " + std::to_string(blue0) +
                  " -> " + std::to_string(blue1) + ", red " + std::to_string(red0) + " -> " + std::to_string(red1) +
                  ")");
    }
    {
        const auto a = at([](auto& s) { s.hue[0] = 100; });
        const auto b = at([](auto& s) { s.lum[3] = -100; });
        // The same red pixel before, after the red hue move and after the green luminance move;
        // the last one must match the first to within 1 in each channel.
        const uint32_t p0 = p(2, 150), pa = (*a)(2, 150), pb = (*b)(2, 150);
        const double q0 = L(p(171, 150)), qb = L((*b)(171, 150));
        const bool redsKept = std::abs(red(pb) - red(p0)) <= 1 && std::abs(green(pb) - green(p0)) <= 1 &&
                              std::abs(blue(pb) - blue(p0)) <= 1;
        // More green in a red is what turns it towards orange, so the hue is judged by the green
        // channel alone.
        check(green(pa) > green(p0) + 20 && qb < q0 - 15 && redsKept,
              "Color Mixer: Red hue + turns reds towards orange; Green luminance - darkens the greens and not the "
              "reds (red " +
                  hex8(p0) + " -> " + hex8(pa) + "; green " + fixed(q0, 0) + " -> " + fixed(qb, 0) + ")");
    }
    {
        // The mixer's three sets of sliders go to their limits at once, so one render covers every
        // colour range.
        const auto out = at([](auto& s) {
            s.hue.fill(100);
            s.sat.fill(-100);
            s.lum.fill(100);
        });
        bool same = true;
        // Whole pixels are compared for equality: a grey has no hue for the mixer to act on, so
        // not even rounding may show.
        for (int64_t x = 0; x < 512; ++x) same = same && (*out)(x, 50) == p(x, 50);
        check(same, "Color Mixer leaves greys alone");
    }
}

// The stream has been used by the earlier checks and goes on here, first for the edge picture and
// then for the speckles. A draw added or removed anywhere before changes the pictures that follow
// and with them the measured numbers.
void detailAndEdges(const Picture& picture, Stream& random) {
    const Bitmap32& p = *picture;
    {
        const double d0 = detail(p, 0, 512, 200, 300, 2);
        const double d1 = detail(*run([](auto& s) { s.sharpening = 100; }, DevelopSource(picture)), 0, 512, 200, 300, 2);
        check(d1 > 1.1 * d0, "Sharpening strengthens fine detail (" + fixed(d0, 1) + " -> " + fixed(d1, 1) + ")");
    }
    // One picture serves both the masking and the noise reduction blocks, since each needs a flat
    // noisy area and an edge.
    const auto edge = edgePicture(random);
    const DevelopSource edgeSource(edge);
    {
        const auto unmasked = run([](auto& s) { s.sharpening = 120; }, edgeSource);
        const auto masked = run([](auto& s) { s.sharpening = 120, s.sharpenMasking = 100; }, edgeSource);
        const double n0 = flatNoise(*edge), nUnmasked = flatNoise(*unmasked), nMasked = flatNoise(*masked);
        const double e0 = edgeOf(*edge), eMasked = edgeOf(*masked);
        // The unmasked render proves that this sharpening does raise the flat noise, by over 15%;
        // only then does it mean something that the masked one stays under 6%. The edge must still
        // gain more than 5, so a mask that stops all sharpening fails.
        check(nUnmasked > 1.15 * n0 && nMasked < 1.06 * n0 && eMasked > e0 + 5,
              "Masking keeps sharpening off flat areas (their noise is not sharpened) and on the edges (flat noise " +
                  fixed(n0, 2) + " -> " + fixed(nUnmasked, 2) + " unmasked / " + fixed(nMasked, 2) + " masked; edge " +
                  fixed(e0, 0) + " -> " + fixed(eMasked, 0) + ")");
    }
    {
        const auto smooth = run([](auto& s) { s.noiseLuminance = 80; }, edgeSource);
        const double n0 = flatNoise(*edge), n1 = flatNoise(*smooth), e0 = edgeStep(*edge), e1 = edgeStep(*smooth);
        // Both halves are needed: a plain blur would bring the noise below 60% but lose more than
        // a tenth of the edge's step.
        check(e1 > 0.9 * e0 && n1 < 0.6 * n0,
              "Noise reduction smooths noise on flat areas and keeps hard edges (flat noise " + fixed(n0, 2) + " -> " +
                  fixed(n1, 2) + "; edge " + fixed(e0, 0) + " -> " + fixed(e1, 0) + ")");
    }
    {
        auto speckle = std::make_shared<Bitmap32>(200, 100);
        for (int64_t i = 0; i < speckle->count(); ++i) {
            // Three separate declarations fix the order of the draws as red, green, blue. Called
            // inside the one expression below, their order would be up to the compiler.
            const uint32_t r = random.next(), g = random.next(), b = random.next();
            // Each channel falls between 108 and 132, independently of the others, since the
            // remainder of 25 runs from 0 to 24. The result is a mid grey whose noise is mostly in
            // colour.
            speckle->px[size_t(i)] =
                0xff000000u | (108 + (r >> 8) % 25) << 16 | (108 + (g >> 8) % 25) << 8 | (108 + (b >> 8) % 25);
        }
        const auto out = run([](auto& s) { s.noiseColor = 100; }, DevelopSource(speckle));
        const double c0 = mean(*speckle, 0, 200, 0, 100, chroma), c1 = mean(*out, 0, 200, 0, 100, chroma);
        const double l0 = mean(*speckle, 0, 200, 0, 100), l1 = mean(*out, 0, 200, 0, 100);
        check(c1 < 0.6 * c0 && std::fabs(l1 - l0) < 2,
              "Color noise reduction takes out colour speckles and keeps the brightness (colour speckle " +
                  fixed(c0, 1) + " -> " + fixed(c1, 1) + ")");
    }
    {
        // The words name both starts, so both are asked: a raw source's and a layer's.
        const auto raw = DevelopSettings::start(true);
        const auto layer = DevelopSettings::start(false);
        // Freshly built settings must count as default too, because run starts from them whenever
        // a check moves only one slider.
        check(DevelopSettings().isDefault() && layer->isDefault() && raw->sharpening == 40 && raw->noiseColor == 25,
              "raw files start with Camera Raw's sharpening 40 and colour noise reduction 25; layers start with none");
    }
    {
        const DevelopSource highlight = highlightRamp();
        // plainContext doesn't mark a source as raw or carry its baseline, so both are set here by
        // hand before the two renders.
        DevelopContext context = plainContext(highlight);
        context.raw = true;
        context.baseline = highlight.baseline;
        const auto plain = highlightBand(*run({}, highlight, context));
        const auto pulled = highlightBand(*run([](auto& s) { s.highlights = -100; }, highlight, context));
        // The divisor is fixed at 8, so it relies on highlightBand returning eight values.
        auto average = [](const std::vector<int>& v) { return double(std::accumulate(v.begin(), v.end(), 0)) / 8; };
        const int spread = *std::max_element(pulled.begin(), pulled.end()) - *std::min_element(pulled.begin(), pulled.end());
        // Six or more different levels in the plain band show that the highlights weren't clipped
        // to one white. Pulled down, the band must be over 15 darker on average and span at least
        // 26 levels, so an even darkening of a flat band fails.
        check(highlight.baseline > 0.5 && std::set<int>(plain.begin(), plain.end()).size() >= 6 &&
                  average(plain) - 15 > average(pulled) && spread >= 26,
              "a raw file's highlights beyond white are kept (soft roll-off, not clipped flat) and Highlights brings "
              "them back (baseline " +
                  fixed(highlight.baseline, 2) + " stops; band " + joined(plain) + " -> " + joined(pulled) + ")");
    }
    // Used by the two blocks that follow; nothing but Exposure is moved, so what they show is due
    // to it.
    DevelopSettings brighter;
    brighter.exposure = 1;
    {
        // The loops start at x 20, so the left half is never written and stays wholly see-through.
        auto half = std::make_shared<Bitmap32>(40, 30);
        for (int64_t y = 0; y < 30; ++y)
            for (int64_t x = 20; x < 40; ++x) (*half)(x, y) = 0xFF808080u;
        const auto out = asTheWindowDoes(brighter, DevelopSource(half));
        // The whole pixel is compared with 0, not only its alpha, so colour hidden under alpha 0
        // is caught as well. The second pixel must stay opaque, so an empty render can't pass.
        check((*out)(5, 5) == 0 && (*out)(30, 15) >> 24 == 255,
              "minor 131: Camera Raw writes no colour into wholly see-through pixels (" + hex8((*out)(5, 5)) + ", " +
                  hex8((*out)(30, 15)) + ")");
    }
    {
        // The orange is red 255, green 128, blue 32. Red is already full, so brightening has to
        // show in the weaker channels. Doubling the light in sRGB would take blue only to about
        // 47, so the limit of 101 asks for a real move towards white.
        const auto out = asTheWindowDoes(brighter, DevelopSource(filled(8, 8, 0xFFFF8020u)));
        const uint32_t px = (*out)(4, 4);
        check(blue(px) >= 101 && red(px) == 255,
              "minor 132: Exposure alone takes a bright orange towards white, as the tone sliders do (" + hex8(px) + ")");
    }
    {
        // An opaque grey square from 10 to 29 with see-through pixels all round. The grey is even,
        // so sharpening can make a difference only at the square's border.
        auto square = std::make_shared<Bitmap32>(40, 40);
        for (int64_t y = 10; y < 30; ++y)
            for (int64_t x = 10; x < 30; ++x) (*square)(x, y) = 0xFF808080u;
        DevelopSettings sharp;
        sharp.sharpening = 150;
        sharp.sharpenRadius = 1;
        const auto out = asTheWindowDoes(sharp, DevelopSource(square));
        // Column 10 is the square's first opaque column, and (20, 20) lies ten pixels inside,
        // beyond the reach expected of a radius of 1.
        const int rim = red((*out)(10, 20)), middle = red((*out)(20, 20));
        check(std::abs(rim - middle) < 7, "131: Camera Raw's sharpening gives a cut-out's edge no light rim from the "
                                          "see-through pixels round it (edge " +
                                              std::to_string(rim) + ", middle " + std::to_string(middle) + ")");
    }
}

} // namespace

// An empty change renders the defaults, as in run({}, source). Without a context plainContext is
// used; one that is passed in replaces it completely, so it must carry its own diagonal.
Picture run(const Change& change, const DevelopSource& source, const std::optional<DevelopContext>& context) {
    DevelopSettings s;
    if (change) change(s);
    try {
        return Develop::render(source.region(RectI(0, 0, source.w, source.h)), s,
                               context ? *context : plainContext(source));
    } catch (const std::exception&) {
        // A zeroed picture fails every comparison that follows.
        return std::make_shared<Bitmap32>(source.w, source.h);
    }
}

// The untouched defaults are checked first, because the later checks measure sliders against the
// source picture and rely on the engine adding nothing of its own.
void engineChecks(const Picture& picture, Stream& random) {
    {
        auto b = std::make_shared<Bitmap32>(256, 256);
        for (int64_t i = 0; i < 65536; ++i) {
            uint32_t alpha = 0xff;
            // About one pixel in seven gets a random alpha, at the cost of one more draw from the
            // stream; the others are opaque.
            if (i % 7 == 0) {
                const uint32_t a = random.next();
                alpha = a >> 8 & 255;
            }
            const uint32_t s = random.next();
            // The colour is kept whatever the alpha, even 0, so the comparison also covers colour
            // that can't be seen.
            b->px[size_t(i)] = (s >> 8 & 0xffffffu) | alpha << 24;
        }
        // Row 0 is overwritten with greys 0 to 255, one for each of its 256 columns, so every
        // level is present whatever the stream gave.
        for (uint32_t i = 0; i < 256; ++i) (*b)(i, 0) = grey(i);
        const auto out = run({}, DevelopSource(b));
        int64_t changed = 0;
        // Compares all four bytes at once and counts the pixels that differ, so a change of a
        // single level in any channel counts.
        for (int64_t i = 0; i < b->count(); ++i) changed += out->px[size_t(i)] != b->px[size_t(i)];
        check(changed == 0, "Camera Raw at its defaults leaves a layer exactly as it was (every level of every "
                            "channel, see-through pixels too) (" +
                                std::to_string(changed) + " changed)");
    }
    sliderTable(picture);
    toneAndColour(picture);
    detailAndEdges(picture, random);
}

} // namespace cameraRaw117Parts

void cameraRaw117(CheckDriver& driver) {
    section("Camera Raw (" + VintorFile::appName + " 1.14, 1.16, 1.17)");
    cameraRaw117Parts::Stream random;
    const auto picture = cameraRaw117Parts::testPicture(random);
    // The picture is drawn from the stream first, and the same stream then continues into the
    // engine checks, so the two calls can't change places. The checks only read the picture or
    // clone it, which lets windowChecks start from the same pixels.
    cameraRaw117Parts::engineChecks(picture, random);
    cameraRaw117Parts::windowChecks(driver, picture);
}

} // namespace vintor::SelfTest
