/*
 * Checks the way from a channel's stored bytes to finished pixels. Psd::channel reads one channel
 * through a PsdReader, unpacks it by its code (0 raw, 1 PackBits, 2 zip, 3 zip with prediction)
 * and brings the samples to 8 bits, except 16-bit Lab colour; Psd::toBgra then joins up to four
 * such planes and a transparency plane into 32-bit pixels. Damaged or oversized input must end in
 * a PsdFail of the right kind, and memory is announced through the format's charge callback before
 * a plane is made. The last part compares stored fuzz seeds with freshly built ones.
 */
#include "PsdBytes.hpp"
#include "TempFolder.hpp"

#include "VintorEngine/Files/Psd/PsdPlanes.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <zlib.h>

using namespace vintor;

namespace {

using PlaneBytes = std::vector<uint8_t>;

// compressBound gives the worst-case size to allocate, and compress2 replaces it with the size
// really used. Without the final trim, the unused tail would count as part of the channel's
// length.
PlaneBytes planesZlib(const PlaneBytes& src) {
    uLongf size = compressBound(uLong(src.size()));
    PlaneBytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, src.data(), uLong(src.size()), Z_DEFAULT_COMPRESSION), Z_OK);
    out.resize(size);
    return out;
}

Psd::PlaneFormat formatOf(int mode, int depth, bool psb = false) {
    Psd::PlaneFormat f;
    f.mode = mode;
    f.depth = depth;
    f.psb = psb;
    return f;
}

// Copies the plane's bytes out for comparison; the plane must not be null.
PlaneBytes bytesOf(const Psd::Plane& plane) { return PlaneBytes(plane->p, plane->p + plane->count); }

// Decodes `data` as one channel of the given code, its whole length.
PlaneBytes decoded(const Psd::PlaneFormat& format, int code, const PlaneBytes& data, int64_t w, int64_t h,
                   bool colour = true) {
    PsdReader reader{PlaneBytes(data)};
    return bytesOf(Psd::channel(reader, format, code, int64_t(data.size()), w, h, colour));
}

Psd::Plane planeOf(const PlaneBytes& bytes) {
    auto p = std::make_shared<SharedBuffer<uint8_t>>(int64_t(bytes.size()), uint8_t(0));
    if (!bytes.empty()) std::memcpy(p->p, bytes.data(), bytes.size());
    return p;
}

// Runs the body and returns the kind of PsdFail it throws; a broken file must also carry the
// common psdDamaged text. If nothing is thrown, the test is marked failed and tooBig is returned
// merely as a value, one that no test here expects. Other exceptions pass through.
PsdFail::Case planesFailure(const std::function<void()>& body) {
    try {
        body();
    } catch (const PsdFail& e) {
        if (e.kind == PsdFail::Case::broken) {
            EXPECT_STREQ(e.what(), psdDamaged);
        }
        return e.kind;
    }
    ADD_FAILURE() << "no failure";
    return PsdFail::Case::tooBig;
}

} // namespace

TEST(PsdPlanes, SamplesToBytes) {
    struct Case {
        const char* what;
        int mode;
        int depth;
        bool colour;
        PlaneBytes data;
        int64_t width;
        PlaneBytes want;
    };
    auto floats = [](std::vector<float> v) {
        psdtest::PsdBytes b;
        for (float f : v) b.f32(f);
        return b.b;
    };
    float nan = std::numeric_limits<float>::quiet_NaN();
    // 16-bit samples are scaled by 255 / 65535 and rounded: 0x8000 gives 128 and 0x0080 gives 0.
    // RGB and grey floats go through the sRGB curve, so 0.5 becomes 188, while transparency and
    // CMYK are plain fractions, so 0.5 becomes 128. Values above 1 end at 255; NaN and negative
    // values end at 0. In the nine-pixel bitmap row the last pixel is the top bit of the second
    // byte and the other seven bits are padding.
    std::vector<Case> cases = {
        {"16-bit", Psd::modeRGB, 16, true, {0x80, 0x00, 0x01, 0x01, 0xFF, 0xFF, 0x00, 0x80}, 4, {128, 1, 255, 0}},
        {"32-bit RGB colour is linear light", Psd::modeRGB, 32, true, floats({0.5f, 0.18f, 2.0f, nan, -1.0f}), 5,
         {188, 118, 255, 0, 0}},
        {"32-bit grey colour is linear light", Psd::modeGrey, 32, true, floats({0.5f}), 1, {188}},
        {"32-bit transparency is a fraction", Psd::modeRGB, 32, false, floats({0.5f, 2.0f, nan, 0.0f}), 4,
         {128, 255, 0, 0}},
        {"32-bit CMYK colour is a fraction", Psd::modeCMYK, 32, true, floats({0.5f}), 1, {128}},
        {"1-bit set bits are black", Psd::modeBitmap, 1, true, {0b10100000}, 3, {0, 255, 0}},
        {"1-bit rows start on a byte", Psd::modeBitmap, 1, true, {0b01000000, 0xFF}, 9,
         {255, 0, 255, 255, 255, 255, 255, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decoded(formatOf(c.mode, c.depth), 0, c.data, c.width, 1, c.colour), c.want);
    }
}

TEST(PsdPlanes, RawChannelsReadThePlaneOnly) {
    PsdReader reader{PlaneBytes{1, 2, 3, 4, 5, 6, 7}};
    Psd::Plane plane = Psd::channel(reader, formatOf(Psd::modeRGB, 8), 0, 7, 2, 2, true);
    EXPECT_EQ(bytesOf(plane), (PlaneBytes{1, 2, 3, 4}));
    // The channel holds seven bytes but a 2 x 2 plane needs four. The reader stays right after
    // those four, so whoever reads on must move past the rest of the channel itself.
    EXPECT_EQ(reader.pos, 4);
    EXPECT_EQ(planesFailure([] { decoded(formatOf(Psd::modeRGB, 8), 0, {1, 2, 3}, 2, 2); }), PsdFail::Case::end);
    // A length past the end of the file.
    EXPECT_EQ(planesFailure([] {
                  // The plane needs just one byte, yet the stated length of 11 exceeds the 10
                  // there are, and that alone must fail.
                  PsdReader r{PlaneBytes(10)};
                  Psd::channel(r, formatOf(Psd::modeRGB, 8), 0, 11, 1, 1, true);
              }),
              PsdFail::Case::end);
    EXPECT_EQ(planesFailure([] { decoded(formatOf(Psd::modeRGB, 8), 4, {0, 0, 0, 0}, 2, 2); }),
              PsdFail::Case::broken);
}

TEST(PsdPlanes, PackBitsChannels) {
    // Rows of 3: a literal row, then a repeat, then a row the table gives no bytes.
    psdtest::PsdBytes psd;
    // The table gives the rows 4, 2 and 0 bytes. Header 2 copies the next three bytes, 7, 8 and 9;
    // header 0xFE repeats the next byte 257 - 254 = 3 times, giving 5, 5, 5; the row with no bytes
    // stays zero.
    psd.u16(4).u16(2).u16(0).raw(PlaneBytes{2, 7, 8, 9, 0xFE, 5});
    EXPECT_EQ(decoded(formatOf(Psd::modeRGB, 8), 1, psd.b, 3, 3), (PlaneBytes{7, 8, 9, 5, 5, 5, 0, 0, 0}));
    psdtest::PsdBytes psb;
    // In a PSB the row table has four-byte counts instead of two-byte ones, so the data starts
    // eight bytes in for two rows.
    psb.u32(2).u32(2).raw(PlaneBytes{0xFE, 1, 0xFE, 2});
    EXPECT_EQ(decoded(formatOf(Psd::modeRGB, 8, true), 1, psb.b, 3, 2), (PlaneBytes{1, 1, 1, 2, 2, 2}));

    // A row count with its top bit set, and a table longer than the channel.
    psdtest::PsdBytes negative;
    negative.u32(0x80000001).raw(PlaneBytes{0, 1});
    EXPECT_EQ(planesFailure([&] { decoded(formatOf(Psd::modeRGB, 8, true), 1, negative.b, 2, 1); }),
              PsdFail::Case::broken);
    // Two rows need a table of four bytes and the channel has three, so it fails as an early end,
    // not as broken data.
    EXPECT_EQ(planesFailure([] { decoded(formatOf(Psd::modeRGB, 8), 1, {0, 1, 0}, 2, 2); }), PsdFail::Case::end);
}

TEST(PsdPlanes, ZipChannelsAndPrediction) {
    auto format = formatOf(Psd::modeRGB, 8);
    EXPECT_EQ(decoded(format, 2, planesZlib({1, 1, 1, 1}), 4, 1), (PlaneBytes{1, 1, 1, 1}));
    // Each sample is stored as its difference from the one to the left, modulo 256. In the second
    // row 9 + 255 wraps to 8, then 8 + 2 and 10 + 0 give 10 twice. The row starts again at 9, not
    // from the 4 that ended the first.
    EXPECT_EQ(decoded(format, 3, planesZlib({1, 1, 1, 1, 9, 255, 2, 0}), 4, 2), (PlaneBytes{1, 2, 3, 4, 9, 8, 10, 10}));

    // 16-bit: each row on its own, sums wrap at 65,536.
    Psd::Plane p16 = planeOf({0x00, 0x01, 0xFF, 0xFF, 0x01, 0x00, 0x12, 0x34, 0x00, 0x01, 0x00, 0x01});
    // Works in place on big-endian samples. 0x0001 + 0xFFFF wraps to 0x0000, and adding 0x0100
    // gives 0x0100; a carry lost between the two bytes would show here.
    Psd::unpredict(*p16, 16, 3, 2);
    EXPECT_EQ(bytesOf(p16), (PlaneBytes{0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x12, 0x34, 0x12, 0x35, 0x12, 0x36}));

    // 32-bit: byte planes delta-encoded across the row, regrouped into floats.
    std::vector<float> values = {1.0f, -2.5f, 0.18f};
    int64_t w = int64_t(values.size());
    PlaneBytes row(size_t(4 * w));
    for (int64_t i = 0; i < w; ++i) {
        uint32_t bits = std::bit_cast<uint32_t>(values[size_t(i)]);
        // Groups the highest bytes of the three floats first, then the next ones: the bytes of the
        // first float land at 0, 3, 6 and 9.
        for (int64_t k = 0; k < 4; ++k) row[size_t(k * w + i)] = uint8_t(bits >> (24 - 8 * k));
    }
    // Runs from the end so that row[i - 1] still holds its original value when it is subtracted.
    // The second, identical row decodes correctly only if the running sum starts again there.
    for (size_t i = row.size() - 1; i > 0; --i) row[i] = uint8_t(row[i] - row[i - 1]);
    PlaneBytes twoRows = row;
    twoRows.insert(twoRows.end(), row.begin(), row.end());
    Psd::Plane p32 = planeOf(twoRows);
    Psd::unpredict(*p32, 32, w, 2);
    for (int64_t y = 0; y < 2; ++y)
        for (int64_t i = 0; i < w; ++i) {
            const uint8_t* s = p32->p + y * 4 * w + 4 * i;
            uint32_t bits = uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | s[3];
            EXPECT_EQ(std::bit_cast<float>(bits), values[size_t(i)]) << y << "," << i;
        }
}

TEST(PsdPlanes, FewBytesNeverMakeALargePlane) {
    // Each would decode to gigabytes or more from a few bytes; none may charge.
    struct Case {
        const char* what;
        int code;
        PlaneBytes data;
        int64_t w, h;
        PsdFail::Case want;
    };
    // The first three rows state sizes their data can't reach. For RLE, two packed bytes give at
    // most 128 samples, so 2,010 bytes fall far short of 30 million. Raw data must hold the plane
    // in full, so it fails as an early end. The last row asks for 10 billion samples and is
    // refused for its size.
    std::vector<Case> cases = {
        {"zip", 2, planesZlib({0}), 40'000, 40'000, PsdFail::Case::broken},
        {"zip with prediction", 3, planesZlib({0}), 30'000, 1'000, PsdFail::Case::broken},
        {"RLE", 1, PlaneBytes(2 * 1'000 + 10, 0), 30'000, 1'000, PsdFail::Case::broken},
        {"raw", 0, PlaneBytes(16), 30'000, 1'000, PsdFail::Case::end},
        {"past the largest plane", 0, PlaneBytes(16), 100'000, 100'000, PsdFail::Case::tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto format = formatOf(Psd::modeRGB, 8);
        int64_t charged = 0;
        format.charge = [&](int64_t n) { charged += n; };
        EXPECT_EQ(planesFailure([&] { decoded(format, c.code, c.data, c.w, c.h); }), c.want);
        EXPECT_EQ(charged, 0);
    }

    // A refused charge comes before the plane is made, and passes through.
    auto format = formatOf(Psd::modeRGB, 16);
    std::vector<int64_t> asked;
    // Records the requests and refuses those above 100 bytes. A 20 x 10 plane of 16-bit samples
    // asks for 400 and must stop there, with no second request for the 8-bit copy.
    format.charge = [&](int64_t n) {
        asked.push_back(n);
        if (n > 100) throw PsdFail::tooLarge();
    };
    EXPECT_EQ(planesFailure([&] { decoded(format, 2, planesZlib(PlaneBytes(400, 0)), 20, 10); }), PsdFail::Case::tooLarge);
    EXPECT_EQ(asked, (std::vector<int64_t>{400}));
    asked.clear();
    // The 16-bit plane is charged, then its 8-bit conversion.
    EXPECT_EQ(decoded(format, 0, PlaneBytes(40, 0), 5, 4).size(), 20u);
    EXPECT_EQ(asked, (std::vector<int64_t>{40, 20}));
}

TEST(PsdPlanes, Lab16ColourStaysWide) {
    PlaneBytes data = {0xFF, 0xFF, 0x80, 0x00};
    // 16-bit Lab colour keeps two bytes per sample, the form the "Lab 16-bit" row below hands to
    // toBgra. Transparency in the same mode is still narrowed to one byte.
    EXPECT_EQ(decoded(formatOf(Psd::modeLab, 16), 0, data, 2, 1, true), data);
    EXPECT_EQ(decoded(formatOf(Psd::modeLab, 16), 0, data, 2, 1, false), (PlaneBytes{255, 128}));
}

TEST(PsdPlanes, ColourModesToPixels) {
    struct Case {
        const char* what;
        Psd::PlaneFormat format;
        std::array<PlaneBytes, 4> slots;
        PlaneBytes alpha;
        std::vector<uint32_t> want;
    };
    // The palette is three runs of 256 bytes, red, then green, then blue, so index 200 gives red
    // 200, green 55 and blue 7, the 0xFFC83707 expected below.
    PlaneBytes palette(768, 0);
    for (int i = 0; i < 256; ++i) {
        palette[size_t(i)] = uint8_t(i);
        palette[size_t(256 + i)] = uint8_t(255 - i);
        palette[size_t(512 + i)] = 7;
    }
    auto indexed = formatOf(Psd::modeIndexed, 8);
    indexed.palette = palette;
    indexed.transparentIndex = 3;
    auto shortPalette = indexed;
    // One byte short of a full palette. The index is then used as a grey level, and the
    // transparent index no longer applies.
    shortPalette.palette.resize(767);
    // CMYK is stored inverted, 255 meaning no ink: in the third pixel black of 128 scales cyan 255
    // to 0x80 and yellow 128 to 0x40. A colour slot that is too short counts as zero throughout,
    // even for samples it has, and a short transparency leaves the pixels opaque. Transparency is
    // stored beside the colour without scaling it, but alpha 0 clears the whole pixel.
    std::vector<Case> cases = {
        {"RGB", formatOf(Psd::modeRGB, 8), {{{1, 2}, {3, 4}, {5, 6}, {}}}, {}, {0xFF010305, 0xFF020406}},
        {"RGB with a short slot", formatOf(Psd::modeRGB, 8), {{{1, 2}, {3}, {5, 6}, {}}}, {}, {0xFF010005, 0xFF020006}},
        {"multichannel", formatOf(Psd::modeMultichannel, 8), {{{9}, {8}, {7}, {}}}, {}, {0xFF090807}},
        {"CMYK", formatOf(Psd::modeCMYK, 8), {{{255, 255, 255}, {255, 255, 0}, {255, 255, 128}, {255, 0, 128}}},
         {}, {0xFFFFFFFF, 0xFF000000, 0xFF800040}},
        {"CMYK without black", formatOf(Psd::modeCMYK, 8), {{{255}, {0}, {128}, {}}}, {}, {0xFFFF0080}},
        {"Lab", formatOf(Psd::modeLab, 8), {{{255, 0}, {128, 128}, {128, 128}, {}}}, {}, {0xFFFFFFFF, 0xFF000000}},
        {"Lab 16-bit", formatOf(Psd::modeLab, 16), {{{0xFF, 0xFF, 0, 0}, {0x80, 0, 0x80, 0}, {0x80, 0, 0x80, 0}, {}}},
         {}, {0xFFFFFFFF, 0xFF000000}},
        {"indexed", indexed, {{{0, 200, 3}, {}, {}, {}}}, {}, {0xFF00FF07, 0xFFC83707, 0}},
        {"indexed transparency over black", indexed, {{{3, 1}, {}, {}, {}}}, {0x80, 0}, {0x80000000, 0}},
        {"indexed without a full palette", shortPalette, {{{3}, {}, {}, {}}}, {}, {0xFF030303}},
        {"grey with transparency", formatOf(Psd::modeGrey, 8), {{{10, 20, 30}, {}, {}, {}}}, {0, 255, 1},
         {0, 0xFF141414, 0x011E1E1E}},
        {"a short transparency is ignored", formatOf(Psd::modeGrey, 8), {{{10, 20}, {}, {}, {}}}, {0},
         {0xFF0A0A0A, 0xFF141414}},
        {"bitmap", formatOf(Psd::modeBitmap, 1), {{{0, 255}, {}, {}, {}}}, {}, {0xFF000000, 0xFFFFFFFF}},
        {"duotone", formatOf(Psd::modeDuotone, 8), {{{77}, {}, {}, {}}}, {}, {0xFF4D4D4D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<Psd::Plane, 4> slots;
        for (size_t i = 0; i < 4; ++i)
            if (!c.slots[i].empty()) slots[i] = planeOf(c.slots[i]);
        Psd::Plane alpha = c.alpha.empty() ? nullptr : planeOf(c.alpha);
        // The filler matches no expected pixel, so one that toBgra fails to write shows up.
        std::vector<uint32_t> out(c.want.size(), 0xDEADBEEF);
        Psd::toBgra(slots, alpha, int64_t(out.size()), out.data(), c.format);
        EXPECT_EQ(out, c.want);
    }

    // Lab: positive a* is red, negative is green.
    std::vector<uint32_t> lab(2, 0);
    // The second plane is a*, with 128 as its neutral point: 200 lies on the red side and 50 on
    // the green side, while b* stays neutral.
    Psd::toBgra({planeOf({140, 140}), planeOf({200, 50}), planeOf({128, 128}), nullptr}, nullptr, 2, lab.data(),
                formatOf(Psd::modeLab, 8));
    EXPECT_GT(lab[0] >> 16 & 0xFF, lab[0] >> 8 & 0xFF);
    EXPECT_LT(lab[1] >> 16 & 0xFF, lab[1] >> 8 & 0xFF);
}

TEST(PsdPlanes, LargePlanesConvertInSpansAsInOnePass) {
    // Past the parallel threshold: every sample must still get its own value.
    int64_t count = 300'001;
    PlaneBytes wide(size_t(2 * count));
    for (int64_t i = 0; i < count; ++i) {
        wide[size_t(2 * i)] = uint8_t(i * 7 >> 8);
        wide[size_t(2 * i + 1)] = uint8_t(i * 13);
    }
    PlaneBytes bytes = decoded(formatOf(Psd::modeRGB, 16), 0, wide, count, 1);
    ASSERT_EQ(int64_t(bytes.size()), count);
    std::vector<uint32_t> out(static_cast<size_t>(count));
    Psd::Plane plane = planeOf(bytes);
    // One plane serves as red, green, blue and alpha, so a sample taken from the wrong place shows
    // in the whole pixel.
    Psd::toBgra({plane, plane, plane, nullptr}, plane, count, out.data(), formatOf(Psd::modeRGB, 8));
    for (int64_t i = 0; i < count; ++i) {
        uint32_t v = uint32_t(wide[size_t(2 * i)]) << 8 | wide[size_t(2 * i + 1)];
        // Adding half the divisor rounds to nearest. The largest sum, 65,535 * 255 + 32,767, still
        // fits in 32 bits.
        uint32_t b = (v * 255 + 32'767) / 65'535;
        uint32_t want = b == 0 ? 0 : b << 24 | b << 16 | b << 8 | b;
        if (out[size_t(i)] != want) {
            ADD_FAILURE() << "pixel " << i;
            // Stops at the first wrong pixel, since a shifted span could otherwise report hundreds
            // of thousands.
            break;
        }
    }
}

namespace {

// The fuzz target's input: mode, depth index, flags (code, PSB, colour), width, height, data.
PlaneBytes planesSeed(int mode, int depthIndex, int code, bool psb, bool colour, int w, int h, const PlaneBytes& data) {
    psdtest::PsdBytes seed;
    // The low three bits hold the code, 8 marks a PSB and 16 a colour channel: code 1 with both
    // set gives 25. planesOfSeed takes the byte apart in the same way, so the two must change
    // together.
    seed.u8(uint32_t(mode)).u8(uint32_t(depthIndex)).u8(uint32_t(code | (psb ? 8 : 0) | (colour ? 16 : 0)));
    seed.u16(uint32_t(w)).u16(uint32_t(h));
    return seed.raw(data).b;
}

PlaneBytes planesRamp(size_t n, int step) {
    PlaneBytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(i * size_t(step) / 3);
    return out;
}

std::vector<std::pair<std::string, PlaneBytes>> planesFuzzSeeds() {
    psdtest::PsdBytes rle;
    for (int r = 0; r < 4; ++r) rle.u16(3);
    // Header 0xF9 repeats the next byte 257 - 249 = 8 times, which fills the row of 8 before its
    // third byte is reached.
    for (int r = 0; r < 4; ++r) rle.raw(PlaneBytes{0xF9, uint8_t(40 * r), 0x00});
    psdtest::PsdBytes rlePsb;
    for (int r = 0; r < 2; ++r) rlePsb.u32(2);
    rlePsb.raw(PlaneBytes{0xFB, 9, 0xFB, 200});
    return {
        {"raw-rgb", planesSeed(Psd::modeRGB, 1, 0, false, true, 6, 4, planesRamp(24, 5))},
        {"rle-grey", planesSeed(Psd::modeGrey, 1, 1, false, true, 8, 4, rle.b)},
        {"rle-psb-cmyk", planesSeed(Psd::modeCMYK, 1, 1, true, true, 6, 2, rlePsb.b)},
        {"zip-predicted-16", planesSeed(Psd::modeRGB, 2, 3, false, true, 10, 6, planesZlib(planesRamp(120, 7)))},
        {"zip-predicted-32", planesSeed(Psd::modeRGB, 3, 3, false, false, 5, 5, planesZlib(planesRamp(100, 3)))},
        {"raw-bitmap", planesSeed(Psd::modeBitmap, 0, 0, false, true, 12, 3, planesRamp(6, 40))},
        {"raw-lab-16", planesSeed(Psd::modeLab, 2, 0, false, true, 4, 4, planesRamp(32, 9))},
        {"zip-indexed", planesSeed(12, 1, 2, false, true, 9, 9, planesZlib(planesRamp(81, 1)))},
    };
}

// The channel a seed holds, decoded as the fuzz target decodes it.
PlaneBytes planesOfSeed(const PlaneBytes& seed) {
    static const int depths[] = {1, 8, 16, 32};
    // The remainders keep any byte usable: mode byte 12 in the zip-indexed seed becomes 2, and
    // depth index 2 selects 16 bits.
    auto format = formatOf(seed[0] % 10, depths[seed[1] % 4], seed[2] & 8);
    // The head is three single bytes and two 16-bit sizes, seven in all; everything after it is
    // channel data.
    PsdReader reader{PlaneBytes(seed.begin() + 7, seed.end())};
    return bytesOf(Psd::channel(reader, format, seed[2] & 7, reader.remaining(), seed[3] << 8 | seed[4],
                                seed[5] << 8 | seed[6], seed[2] & 16));
}

} // namespace

TEST(PsdPlanes, FuzzSeedsAreTheBuildersBytes) {
    for (const auto& [name, bytes] : planesFuzzSeeds()) {
        SCOPED_TRACE(name);
        const PlaneBytes stored = psdtest::fuzzSeed("PsdPlanes", name, bytes);
        // Fatal because the comparison of the heads and the decoding below both read seven bytes
        // without checking.
        ASSERT_GE(stored.size(), 7u);
        // Another zlib may pack differently: the head and the decoded plane must agree.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 7, stored.begin()));
        PlaneBytes want = planesOfSeed(bytes);
        // Two empty planes would compare equal, so a seed that decodes to nothing must fail here.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(planesOfSeed(stored), want);
    }
}
