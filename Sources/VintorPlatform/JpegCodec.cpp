// JPEG through libjpeg-turbo: reading (CMYK through the file's profile when it
// has one) and writing RGB on all cores, and CMYK.

#include "VintorPlatform/ImageCodecs.hpp"

#include "VintorPlatform/CodecSupport.hpp"
#include "VintorPlatform/ColourProfiles.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include <tbb/parallel_for.h>

namespace vintor::ImageCodecs {

using namespace detail;

namespace {

// libjpeg's errors jump back to the caller's setjmp, for reading and writing
// alike; nothing is printed.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    // What the warnings said was lost (reading only).
    Damage damage = Damage::none;
};

void jpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void jpegOutput(j_common_ptr) {}

// Reading

// Progressive JPEGs may not have more scans than this: each scan is a pass
// over the whole picture, and a file of tiny scans costs time without bound.
constexpr int jpegMaxScans = 100;

// libjpeg goes on past damage with a warning and fills what it lost with
// grey. The warnings that mean lost pixels are kept; the others (an unknown
// JFIF version, a damaged profile marker) leave the picture whole.
void jpegMessage(j_common_ptr c, int level) {
    if (level >= 0) return;
    auto* e = reinterpret_cast<JpegError*>(c->err);
    ++e->base.num_warnings;
    switch (e->base.msg_code) {
    case JWRN_JPEG_EOF: note(e->damage, Damage::endsEarly); break;
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL: note(e->damage, Damage::damaged); break;
    default: break;
    }
}

void jpegProgress(j_common_ptr c) {
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > jpegMaxScans)
        jpegExit(c);
}

struct JpegState {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int64_t maxPixels = 0;
    int64_t fitSide = 0;
    const Target* target = nullptr;
    Header header;
    Status status = Status::unreadable;
    Canvas canvas;
    std::vector<uint8_t> icc;
    std::vector<uint8_t> row;
    std::unique_ptr<ProfileTransform> cmykTransform;
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    jpeg_progress_mgr progress{};
    bool created = false;
    // Rows written into the canvas.
    int64_t rows = 0;
    JOCTET* iccData = nullptr;

    ~JpegState() {
        if (created) jpeg_destroy_decompress(&cinfo);
        std::free(iccData);
    }
};

void jpegRun(JpegState& s) {
    j_decompress_ptr c = &s.cinfo;
    c->err = jpeg_std_error(&s.error.base);
    s.error.base.error_exit = jpegExit;
    s.error.base.output_message = jpegOutput;
    s.error.base.emit_message = jpegMessage;
    if (setjmp(s.error.jump)) {
        // Rows written before libjpeg gave up are the picture read in part.
        s.status = s.rows > 0 ? Status::ok : Status::unreadable;
        if (s.rows > 0) {
            note(s.header.damage, s.error.damage);
            note(s.header.damage, Damage::damaged);
        }
        return;
    }
    jpeg_create_decompress(c);
    s.created = true;
    c->mem->max_memory_to_use = long(workingBytes(s.maxPixels));
    s.progress.progress_monitor = jpegProgress;
    c->progress = &s.progress;
    jpeg_mem_src(c, s.data, static_cast<unsigned long>(s.size));
    jpeg_save_markers(c, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(c, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(c, TRUE);

    Header& hd = s.header;
    hd.format = Format::jpeg;
    hd.images = 1;
    hd.width = c->image_width;
    hd.height = c->image_height;
    hd.bits = c->data_precision > 8 ? 16 : 8;
    hd.cmyk = c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK;
    if (c->saw_JFIF_marker && c->X_density > 0) {
        if (c->density_unit == 1) hd.dpi = c->X_density;
        else if (c->density_unit == 2) hd.dpi = c->X_density * 2.54;
    }
    for (jpeg_saved_marker_ptr m = c->marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
        Exif exif = readExif(m->data, m->data_length);
        if (exif.orientation) hd.orientation = exif.orientation;
        if (hd.dpi == 0) hd.dpi = exif.dpi;
        break;
    }
    unsigned iccSize = 0;
    if (jpeg_read_icc_profile(c, &s.iccData, &iccSize) && s.iccData && iccSize > 0) {
        hd.hadProfile = true;
        if (s.target) s.icc.assign(s.iccData, s.iccData + iccSize);
    }
    if (!s.target) {
        s.status = Status::ok;
        return;
    }
    if (tooBig(hd.width, hd.height, s.maxPixels)) {
        s.status = Status::tooBig;
        return;
    }

    // Only what decoding the pixels meets counts: stray bytes between header
    // segments cost no pixel.
    s.error.damage = Damage::none;
    bool cmyk = c->num_components == 4 && hd.cmyk;
    if (cmyk) {
        c->out_color_space = JCS_CMYK;
        // Adobe writes CMYK inverted (255 is no ink).
        cmsUInt32Number input = c->saw_Adobe_marker ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
        if (!s.icc.empty()) s.cmykTransform = std::make_unique<ProfileTransform>(s.icc, input, TYPE_BGRA_8, 0);
    } else {
        c->out_color_space = JCS_EXT_BGRA;
    }
    if (s.fitSide > 0) {
        // The decoder's own DCT scaling: a thumbnail never holds the whole picture.
        const int64_t longer = std::max(hd.width, hd.height);
        int denominator = 8;
        while (denominator > 1 && (longer + denominator - 1) / denominator < s.fitSide) denominator /= 2;
        c->scale_num = 1;
        c->scale_denom = unsigned(denominator);
    }
    jpeg_calc_output_dimensions(c);
    const int64_t w = c->output_width, h = c->output_height;
    if (s.fitSide <= 0 && (w != hd.width || h != hd.height)) return;
    jpeg_start_decompress(c);
    if (int64_t(c->output_width) != w || int64_t(c->output_height) != h || c->output_components != 4) return;
    if (!s.canvas.open(*s.target, w, h, hd.orientation)) return;
    if (cmyk) s.row.assign(size_t(w) * 4, 0);
    bool inverted = c->saw_Adobe_marker;
    while (c->output_scanline < c->output_height) {
        int64_t y = c->output_scanline;
        uint32_t* out = s.canvas.px + y * w;
        JSAMPROW rows[1] = {cmyk ? s.row.data() : reinterpret_cast<JSAMPROW>(out)};
        if (jpeg_read_scanlines(c, rows, 1) != 1) return;
        ++s.rows;
        if (!cmyk) continue;
        const uint8_t* in = s.row.data();
        if (s.cmykTransform && *s.cmykTransform) {
            for (int64_t x = 0; x < w; ++x) out[x] = 0xFF000000u;
            s.cmykTransform->run(in, out, w);
        } else {
            for (int64_t x = 0; x < w; ++x, in += 4) {
                uint32_t k[4] = {in[0], in[1], in[2], in[3]};
                if (inverted)
                    for (uint32_t& v : k) v = 255 - v;
                out[x] = fromCMYK(k[0], k[1], k[2], k[3]);
            }
        }
    }
    // Reading on to the end marker tells of data the scan left over.
    jpeg_finish_decompress(c);
    s.header.damage = s.error.damage;
    s.status = Status::ok;
}

} // namespace

Status detail::decodeJpeg(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
                          int64_t& width, int64_t& height) {
    return decodeJpegReduced(data, size, maxPixels, target, header, width, height, 0);
}

Status detail::decodeJpegReduced(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target,
                                 Header& header, int64_t& width, int64_t& height, int64_t fitSide) {
    JpegState s;
    s.fitSide = fitSide;
    s.data = data;
    s.size = size;
    s.maxPixels = maxPixels;
    s.target = target;
    jpegRun(s);
    header = s.header;
    if (s.status != Status::ok || !target) return s.status;
    if (!s.icc.empty() && !header.cmyk) matchToSRGB(s.icc, s.canvas.px, s.canvas.w * s.canvas.h);
    s.canvas.finish(width, height);
    return Status::ok;
}


// Writing

namespace {

// Everything with a destructor lives here, outside the frame that calls setjmp.
struct JpegWriter {
    // The source: pixel words, or else CMYK inks (four bytes a pixel, 0 is no ink).
    const uint32_t* pixels = nullptr;
    const uint8_t* inks = nullptr;
    // One row of inks as stored.
    std::vector<uint8_t> row;
    int64_t width = 0;
    int64_t height = 0;
    int quality = 92;
    uint16_t density = 0;
    // A restart marker after every row of blocks, so strips can be joined.
    bool restarts = false;
    jpeg_compress_struct cinfo{};
    JpegError error{};
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    ~JpegWriter() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

bool jpegWrite(JpegWriter& w) {
    j_compress_ptr c = &w.cinfo;
    c->err = jpeg_std_error(&w.error.base);
    w.error.base.error_exit = jpegExit;
    w.error.base.output_message = jpegOutput;
    if (setjmp(w.error.jump)) return false;
    jpeg_create_compress(c);
    w.created = true;
    jpeg_mem_dest(c, &w.buffer, &w.size);
    c->image_width = JDIMENSION(w.width);
    c->image_height = JDIMENSION(w.height);
    c->input_components = 4;
    if (w.inks) {
        c->in_color_space = JCS_CMYK;
        jpeg_set_defaults(c);
        // Stored as CMYK with the Adobe marker, inverted (255 is no ink): the form every
        // CMYK JPEG reader expects.
        jpeg_set_colorspace(c, JCS_CMYK);
        c->write_Adobe_marker = TRUE;
        jpeg_set_quality(c, w.quality, TRUE);
    } else {
        // The words' memory order is B, G, R, A: libjpeg-turbo reads them as they are.
        c->in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(c);
        jpeg_set_quality(c, w.quality, TRUE);
        if (w.restarts) c->restart_in_rows = 1;
        c->write_JFIF_header = TRUE;
        if (w.density) {
            c->density_unit = 1;
            c->X_density = c->Y_density = w.density;
        }
    }
    jpeg_start_compress(c, TRUE);
    while (c->next_scanline < c->image_height) {
        const int64_t y = c->next_scanline;
        JSAMPROW row;
        if (w.inks) {
            const uint8_t* in = w.inks + size_t(y) * size_t(w.width) * 4;
            for (size_t i = 0; i < w.row.size(); ++i) w.row[i] = uint8_t(255 - in[i]);
            row = w.row.data();
        } else {
            row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(w.pixels + y * w.width));
        }
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    return true;
}

// Rows of a strip encoded on its own: 8 rows of 16-row blocks (4:2:0), so the
// restart markers inside a strip count 0...7 and the joins continue the count.
constexpr int64_t jpegStripRows = 128;

// Where the entropy-coded data of a file we wrote starts and ends (before EOI),
// and where its frame header keeps the height; false when it is not as expected.
bool jpegLayout(const unsigned char* b, size_t n, size_t& scan, size_t& end, size_t& heightAt) {
    heightAt = 0;
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8 || b[n - 2] != 0xFF || b[n - 1] != 0xD9) return false;
    for (size_t at = 2; at + 4 <= n;) {
        if (b[at] != 0xFF) return false;
        const unsigned marker = b[at + 1];
        const size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
        if (length < 2 || at + 2 + length > n) return false;
        if (marker == 0xC0 && length >= 7) heightAt = at + 5;
        if (marker == 0xDA) {
            scan = at + 2 + length;
            end = n - 2;
            return heightAt != 0 && scan <= end;
        }
        at += 2 + length;
    }
    return false;
}

} // namespace

std::vector<uint8_t> encodeJpeg(const uint32_t* pixels, int64_t width, int64_t height, double dpi, int64_t quality) {
    // JPEG holds at most 65,535 pixels a side; libjpeg refuses above 65,500.
    if (!pixels || width < 1 || height < 1 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        throw EncodeError("JPEG cannot hold a picture of this size");
    double d = std::round(dpi);
    const uint16_t density = !(d >= 1) ? 0 : d >= 65535 ? 65535 : uint16_t(d);
    const int q = int(clampQuality(quality));
    const int64_t strips = (height + jpegStripRows - 1) / jpegStripRows;
    if (strips < 3) {
        JpegWriter w;
        w.pixels = pixels;
        w.width = width;
        w.height = height;
        w.quality = q;
        w.density = density;
        if (!jpegWrite(w) || !w.buffer) throw EncodeError("libjpeg could not write the picture");
        return std::vector<uint8_t>(w.buffer, w.buffer + w.size);
    }
    // A big picture is encoded in strips on all cores, each with a restart marker
    // after every row of blocks; as every strip starts afresh (as a restart does)
    // with the same tables, their scans joined by the missing markers are the
    // scan of the whole picture.
    std::vector<JpegWriter> parts(static_cast<size_t>(strips));
    std::vector<char> written(static_cast<size_t>(strips), 0);
    tbb::parallel_for(int64_t(0), strips, [&](int64_t k) {
        JpegWriter& w = parts[size_t(k)];
        const int64_t first = k * jpegStripRows;
        w.pixels = pixels + first * width;
        w.width = width;
        w.height = std::min(jpegStripRows, height - first);
        w.quality = q;
        w.density = density;
        w.restarts = true;
        written[size_t(k)] = jpegWrite(w) && w.buffer;
    });
    std::vector<uint8_t> out;
    size_t total = 0;
    std::vector<std::pair<size_t, size_t>> scans(static_cast<size_t>(strips));
    for (int64_t k = 0; k < strips; ++k) {
        const JpegWriter& w = parts[size_t(k)];
        size_t heightAt = 0;
        auto& [scan, end] = scans[size_t(k)];
        if (!written[size_t(k)] || !jpegLayout(w.buffer, w.size, scan, end, heightAt))
            throw EncodeError("libjpeg could not write the picture");
        if (k == 0) {
            out.assign(w.buffer, w.buffer + scans[0].first);
            out[heightAt] = uint8_t(height >> 8);
            out[heightAt + 1] = uint8_t(height);
        }
        total += scans[size_t(k)].second - scans[size_t(k)].first + 2;
    }
    out.reserve(out.size() + total + 2);
    for (int64_t k = 0; k < strips; ++k) {
        const JpegWriter& w = parts[size_t(k)];
        out.insert(out.end(), w.buffer + scans[size_t(k)].first, w.buffer + scans[size_t(k)].second);
        // The marker after the strip's last row of blocks: RST7, as eight rows make a strip.
        if (k + 1 < strips) out.insert(out.end(), {0xFF, 0xD7});
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

std::vector<uint8_t> encodeJpegCmyk(const uint8_t* inks, int64_t width, int64_t height, int64_t quality) {
    if (!inks || width < 1 || height < 1 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        throw EncodeError("JPEG cannot hold a picture of this size");
    JpegWriter w;
    w.inks = inks;
    w.row.resize(size_t(width) * 4);
    w.width = width;
    w.height = height;
    w.quality = int(clampQuality(quality));
    if (!jpegWrite(w) || !w.buffer) throw EncodeError("libjpeg could not write the picture");
    return std::vector<uint8_t>(w.buffer, w.buffer + w.size);
}

} // namespace vintor::ImageCodecs
