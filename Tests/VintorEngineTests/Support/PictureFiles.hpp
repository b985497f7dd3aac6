#pragma once

// Small picture files made in the tests themselves with libpng.

#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace testfiles {

using Bytes = std::vector<uint8_t>;

struct Pixels {
    int64_t w, h;
    std::vector<uint32_t> px; // 0xAARRGGBB
    uint32_t at(int64_t x, int64_t y) const { return px[size_t(y * w + x)]; }
};

// Five by three, every pixel different, some half transparent.
inline Pixels sample(bool alpha) {
    Pixels p{5, 3, {}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            uint32_t a = alpha ? uint32_t(255 - 40 * (x + y)) : 255;
            p.px.push_back(a << 24 | uint32_t(20 + 45 * x) << 16 | uint32_t(200 - 60 * y) << 8 | uint32_t(17 * (x + 5 * y)));
        }
    return p;
}

// A picture of flat blocks, which lossy codecs keep close.
inline Pixels blocks(int64_t w, int64_t h) {
    Pixels p{w, h, {}};
    const uint32_t colours[4] = {0xFFE02020, 0xFF2040E0, 0xFF20C040, 0xFFF0F0F0};
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) p.px.push_back(colours[(x * 2 / w) + 2 * (y * 2 / h)]);
    return p;
}

struct PngOptions {
    int colour = PNG_COLOR_TYPE_RGB_ALPHA;
    int depth = 8;
    bool interlaced = false;
    // Pixels per metre; 0 writes no pHYs chunk.
    uint32_t ppm = 0;
    Bytes icc{};
    // Rows as written, already in the file's sample layout; empty: from pixels.
    std::vector<Bytes> rows{};
    std::vector<png_color> palette{};
    Bytes paletteAlpha{};
    // tEXt chunks, keyword and text.
    std::vector<std::pair<std::string, std::string>> texts{};
    // The transparent grey or colour of a tRNS chunk, for grey and RGB files.
    std::optional<png_color_16> transparent{};
    // gAMA in hundred-thousandths; 0 writes no gAMA chunk.
    png_fixed_point gamma = 0;
    // The PNG_FILTER_* each row may take; 0 leaves the choice to libpng.
    int filters = 0;
    // Bytes of compressed pixels an IDAT chunk holds; 0 leaves libpng's own.
    size_t idatBytes = 0;
};

inline void pngWrite(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
inline void pngFlush(png_structp) {}

inline Bytes makePng(const Pixels& p, const PngOptions& o = {}) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the sample";
        return {};
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(p.w), png_uint_32(p.h), o.depth, o.colour,
                 o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (o.ppm) png_set_pHYs(png, info, o.ppm, o.ppm, PNG_RESOLUTION_METER);
    if (!o.icc.empty())
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, o.icc.data(), png_uint_32(o.icc.size()));
    if (!o.palette.empty()) png_set_PLTE(png, info, o.palette.data(), int(o.palette.size()));
    if (!o.paletteAlpha.empty())
        png_set_tRNS(png, info, o.paletteAlpha.data(), int(o.paletteAlpha.size()), nullptr);
    if (o.transparent) {
        png_color_16 colour = *o.transparent;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    if (o.gamma) png_set_gAMA_fixed(png, info, o.gamma);
    if (o.filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, o.filters);
    if (o.idatBytes) png_set_compression_buffer_size(png, o.idatBytes);
    std::vector<png_text> texts;
    for (const auto& [key, text] : o.texts) {
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<char*>(key.c_str());
        t.text = const_cast<char*>(text.c_str());
        t.text_length = text.size();
        texts.push_back(t);
    }
    if (!texts.empty()) png_set_text(png, info, texts.data(), int(texts.size()));
    png_write_info(png, info);
    std::vector<Bytes> rows = o.rows;
    if (rows.empty())
        for (int64_t y = 0; y < p.h; ++y) {
            Bytes row;
            for (int64_t x = 0; x < p.w; ++x) {
                uint32_t c = p.at(x, y);
                row.insert(row.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
                if (o.colour == PNG_COLOR_TYPE_RGB_ALPHA) row.push_back(uint8_t(c >> 24));
            }
            rows.push_back(row);
        }
    std::vector<png_bytep> pointers;
    for (Bytes& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// A w x h 8-bit RGBA PNG whose IDAT chunks hold the given bytes, a chunk each.
inline Bytes pngOfChunks(uint32_t w, uint32_t h, const std::vector<Bytes>& idats) {
    Bytes b = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    auto chunk = [&b](const char* type, const Bytes& data) {
        const uint32_t n = uint32_t(data.size());
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(n >> s));
        const size_t start = b.size();
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), data.begin(), data.end());
        const uint32_t crc = crc32(b.data() + start, b.size() - start);
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(crc >> s));
    };
    Bytes header;
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) header.push_back(uint8_t(v >> s));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    for (const Bytes& idat : idats) chunk("IDAT", idat);
    chunk("IEND", {});
    return b;
}

// A PNG of a few bytes whose header claims any size.
inline Bytes pngClaiming(uint32_t w, uint32_t h) {
    return pngOfChunks(w, h, {{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}});
}

} // namespace testfiles
