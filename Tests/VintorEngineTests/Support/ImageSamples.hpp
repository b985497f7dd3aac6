#pragma once

// Small JPEG and TIFF files made in the tests themselves, with the EXIF
// blocks photographs carry.

#include "PictureFiles.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace testfiles {

// Sample files made here

struct JpegOptions {
    int quality = 98;
    bool grey = false;
    // CMYK samples (four a pixel) written as they are.
    Bytes cmyk{};
    // EXIF orientation 0: none written.
    int orientation = 0;
    int densityUnit = 0;
    int density = 1;
    bool progressive = false;
    // An ICC profile to embed; empty: none.
    Bytes icc{};
};

// A little-endian EXIF block holding only an orientation.
inline Bytes exifOrientation(int o) {
    return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
            uint8_t(o), 0, 0, 0, 0, 0, 0, 0};
}

inline Bytes makeJpeg(const Pixels& p, const JpegOptions& o = {}) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(p.w);
    c.image_height = JDIMENSION(p.h);
    bool cmyk = !o.cmyk.empty();
    c.input_components = o.grey ? 1 : cmyk ? 4 : 3;
    c.in_color_space = o.grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    if (o.progressive) jpeg_simple_progression(&c);
    if (!o.grey && !cmyk) {
        // No chroma subsampling, so small blocks stay their colour.
        for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    }
    c.density_unit = UINT8(o.densityUnit);
    c.X_density = c.Y_density = UINT16(o.density);
    jpeg_start_compress(&c, TRUE);
    if (!o.icc.empty()) jpeg_write_icc_profile(&c, o.icc.data(), unsigned(o.icc.size()));
    if (o.orientation) {
        Bytes exif = exifOrientation(o.orientation);
        jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    }
    Bytes row(size_t(p.w) * 4);
    while (c.next_scanline < c.image_height) {
        int64_t y = c.next_scanline;
        for (int64_t x = 0; x < p.w; ++x) {
            uint32_t v = p.at(x, y);
            if (cmyk) std::memcpy(&row[size_t(x) * 4], &o.cmyk[size_t((y * p.w + x) * 4)], 4);
            else if (o.grey) row[size_t(x)] = uint8_t(v);
            else {
                row[size_t(x) * 3] = uint8_t(v >> 16);
                row[size_t(x) * 3 + 1] = uint8_t(v >> 8);
                row[size_t(x) * 3 + 2] = uint8_t(v);
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Uncompressed little-endian TIFF pages written field by field.
struct TiffPage {
    uint32_t w = 1, h = 1;
    Bytes samples; // chunky RGBA (or RGB when alpha is false)
    bool alpha = true;
    int orientation = 0;
    // Numerator and denominator of the resolution; 0 writes none.
    uint32_t resolution[2] = {0, 1};
    uint16_t unit = 2;
    uint16_t extraSample = 2; // unassociated alpha
};

inline TiffPage tiffPage(const Pixels& p) {
    TiffPage page;
    page.w = uint32_t(p.w);
    page.h = uint32_t(p.h);
    for (uint32_t c : p.px) page.samples.insert(page.samples.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
    return page;
}

inline void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

inline Bytes makeTiff(const std::vector<TiffPage>& pages) {
    Bytes out = {'I', 'I', 42, 0, 0, 0, 0, 0};
    size_t link = 4; // where the next directory's offset goes
    for (const TiffPage& page : pages) {
        uint16_t spp = page.alpha ? 4 : 3;
        size_t data = out.size();
        out.insert(out.end(), page.samples.begin(), page.samples.end());
        size_t bits = out.size();
        for (int i = 0; i < spp; ++i) out.insert(out.end(), {8, 0});
        size_t rational = out.size();
        out.insert(out.end(), 8, 0);
        put32(out, rational, page.resolution[0]);
        put32(out, rational + 4, page.resolution[1]);
        if (out.size() % 2) out.push_back(0);
        struct Field {
            uint16_t tag, type;
            uint32_t count, value;
        };
        std::vector<Field> fields = {
            {256, 4, 1, page.w},
            {257, 4, 1, page.h},
            {258, 3, spp, uint32_t(bits)},
            {259, 3, 1, 1},
            {262, 3, 1, 2},
            {273, 4, 1, uint32_t(data)},
        };
        if (page.orientation) fields.push_back({274, 3, 1, uint32_t(page.orientation)});
        fields.push_back({277, 3, 1, spp});
        fields.push_back({278, 4, 1, page.h});
        fields.push_back({279, 4, 1, uint32_t(page.samples.size())});
        if (page.resolution[0]) {
            fields.push_back({282, 5, 1, uint32_t(rational)});
            fields.push_back({283, 5, 1, uint32_t(rational)});
        }
        fields.push_back({284, 3, 1, 1});
        if (page.resolution[0]) fields.push_back({296, 3, 1, page.unit});
        if (page.alpha) fields.push_back({338, 3, 1, page.extraSample});
        size_t ifd = out.size();
        put32(out, link, uint32_t(ifd));
        out.resize(ifd + 2 + fields.size() * 12 + 4, 0);
        put16(out, ifd, uint32_t(fields.size()));
        for (size_t i = 0; i < fields.size(); ++i) {
            size_t e = ifd + 2 + i * 12;
            put16(out, e, fields[i].tag);
            put16(out, e + 2, fields[i].type);
            put32(out, e + 4, fields[i].count);
            if (fields[i].type == 3 && fields[i].count == 1) put16(out, e + 8, fields[i].value);
            else put32(out, e + 8, fields[i].value);
        }
        link = ifd + 2 + fields.size() * 12;
    }
    return out;
}


// An EXIF block of a photograph: orientation, the date taken and the pixel
// size, little-endian.
inline Bytes exifPhoto(int orientation, const std::string& taken, uint32_t w, uint32_t h) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&b](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto u32 = [&b](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    // IFD0 at 8: orientation and the pointer to the EXIF directory at 38.
    u16(2);
    u16(0x0112), u16(3), u32(1), u16(uint32_t(orientation)), u16(0);
    u16(0x8769), u16(4), u32(1), u32(38);
    u32(0);
    // The EXIF directory at 38: the date (20 bytes at 80) and the pixel size.
    u16(3);
    u16(0x9003), u16(2), u32(20), u32(80);
    u16(0xA002), u16(4), u32(1), u32(w);
    u16(0xA003), u16(4), u32(1), u32(h);
    u32(0);
    std::string date = taken;
    date.resize(19, ' ');
    b.insert(b.end(), date.begin(), date.end());
    b.push_back(0);
    return b;
}

// The JPEG with an APP1 block put in right after its first segment.
inline Bytes withApp1(const Bytes& jpeg, const Bytes& block) {
    size_t at = 2;
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]);
    Bytes out(jpeg.begin(), jpeg.begin() + long(at));
    const size_t n = block.size() + 2;
    out.insert(out.end(), {0xFF, 0xE1, uint8_t(n >> 8), uint8_t(n)});
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), jpeg.begin() + long(at), jpeg.end());
    return out;
}

inline int channelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int s = 0; s < 32; s += 8) worst = std::max(worst, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
    return worst;
}

} // namespace testfiles
