/*
 * Builds the bytes of a raw file in memory in one pass over the pixels and one over a tag list.
 * makeDng first turns each pixel into a single 16-bit sample through the table from levels, the
 * same table dngLevel reads, so a caller can predict a stored sample. The tag values are then laid
 * out behind the directory, and the samples come last. The offsets written into the directory rest
 * on that order: header, directory, long values, samples.
 */
#include "VintorEngine/Files/MakeDng.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace vintor {

namespace {

using Bytes = std::vector<uint8_t>;

enum FieldType : uint16_t { byte = 1, ascii = 2, shortType = 3, longType = 4, rational = 5, srational = 10 };

struct Entry {
    uint16_t tag;
    uint16_t type;
    Bytes value;
};

Bytes u16(std::initializer_list<int64_t> values) {
    Bytes out;
    for (int64_t v : values) {
        out.push_back(uint8_t(v & 255));
        out.push_back(uint8_t(v >> 8 & 255));
    }
    return out;
}

// Keeps the low 32 bits of each value, least significant byte first: 40000 becomes 64, 156, 0, 0.
Bytes u32(std::initializer_list<int64_t> values) {
    Bytes out;
    for (int64_t v : values)
        for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(uint64_t(v) >> shift & 255));
    return out;
}

// Signed rationals over 10000, numerators rounded halves away from zero.
Bytes srat(std::initializer_list<double> values) {
    Bytes out;
    for (double v : values) {
        const auto numerator = int32_t(std::lround(v * 10000));
        // The signed numerator passes through uint32_t so its two's complement bits are written:
        // -1.5372 gives -15372, stored as 4294951924.
        const Bytes n = u32({int64_t(uint32_t(numerator))}), d = u32({10000});
        out.insert(out.end(), n.begin(), n.end());
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

Bytes text(std::string_view s) {
    Bytes out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

// Bytes per element, used to turn a value's length into the element count a directory entry holds:
// 72 bytes of signed rationals are 9 elements.
size_t elementSize(uint16_t type) {
    switch (type) {
    case shortType: return 2;
    case longType: return 4;
    case rational:
    case srational: return 8;
    default: return 1;
    }
}

// Built once, on the first call. The top level gives 60000, so each entry fits 16 bits and stays
// below the white level of 65535 written in the tags. Level 10 is on the straight part of the
// curve: 10 / 255 / 12.92 x 60000 rounds to 182.
const std::array<uint16_t, 256>& levels() {
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            t[size_t(i)] = uint16_t(std::lround(60000 * linear));
        }
        return t;
    }();
    return table;
}

} // namespace

uint16_t dngLevel(int level) { return levels()[size_t(std::clamp(level, 0, 255))]; }

std::vector<uint8_t> makeDng(const Bitmap32& picture, int orientation) {
    const int64_t w = picture.w, h = picture.h;
    const auto& table = levels();
    Bytes strip(size_t(w * h * 2));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = picture(x, y);
            // Red on even rows and columns, blue on odd ones, green between.
            const int channel = (y % 2 == 0 && x % 2 == 0) ? Px::r(p) : (y % 2 == 1 && x % 2 == 1) ? Px::b(p) : Px::g(p);
            const uint16_t v = table[size_t(channel)];
            const size_t at = size_t((y * w + x) * 2);
            strip[at] = uint8_t(v & 255);
            strip[at + 1] = uint8_t(v >> 8);
        }
    const int64_t stripBytes = w * h * 2;
    std::vector<Entry> entries = {
        {254, longType, u32({0})},
        {256, longType, u32({w})},
        {257, longType, u32({h})},
        {258, shortType, u16({16})},
        {259, shortType, u16({1})},
        {262, shortType, u16({32803})},
        {271, ascii, text("Vintorcraft")},
        {272, ascii, text("Test Camera")},
        {273, longType, u32({0})},
        {274, shortType, u16({orientation})},
        {277, shortType, u16({1})},
        {278, longType, u32({h})},
        {279, longType, u32({stripBytes})},
        {284, shortType, u16({1})},
        {33421, shortType, u16({2, 2})},
        {33422, byte, {0, 1, 1, 2}},
        {50706, byte, {1, 4, 0, 0}},
        {50707, byte, {1, 1, 0, 0}},
        {50708, ascii, text("Vintorcraft Test Camera")},
        {50714, longType, u32({0})},
        {50717, longType, u32({65535})},
        // CIE XYZ (D65) to linear sRGB, row by row.
        {50721, srational, srat({3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570})},
        {50728, rational, u32({1, 1, 1, 1, 1, 1})},
        {50778, shortType, u16({21})},
    };
    // TIFF wants directory entries in ascending tag order, so an entry may be added anywhere in
    // the list above.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    // Header 8 bytes, entry count 2, 12 for each entry and 4 for the next-directory offset: 24
    // entries put the first long value at 302.
    const int64_t valueStart = 14 + 12 * int64_t(entries.size());
    int64_t valueBytes = 0;
    // Must add up exactly what the loop below puts into area, padding byte included, or the strip
    // offset would point to the wrong place.
    for (const Entry& e : entries)
        if (e.value.size() > 4) valueBytes += int64_t(e.value.size() + (e.value.size() & 1));
    const int64_t stripAt = valueStart + valueBytes;

    Bytes out = {0x49, 0x49};
    auto append = [&out](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
    append(u16({42}));
    append(u32({8}));
    append(u16({int64_t(entries.size())}));
    Bytes area;
    for (const Entry& e : entries) {
        // Tag 273 held a zero until now, because the strip's offset is known only after the long
        // values are measured. Both take 4 bytes, so the layout does not move.
        const Bytes value = e.tag == 273 ? u32({stripAt}) : e.value;
        append(u16({e.tag, e.type}));
        append(u32({int64_t(value.size() / elementSize(e.type))}));
        if (value.size() <= 4) {
            Bytes inside = value;
            inside.resize(4, 0);
            append(inside);
        } else {
            append(u32({valueStart + int64_t(area.size())}));
            area.insert(area.end(), value.begin(), value.end());
            if (value.size() & 1) area.push_back(0);
        }
    }
    append(u32({0}));
    append(area);
    append(strip);
    return out;
}

} // namespace vintor
