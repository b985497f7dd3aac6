#include "VintorPlatform/ImageCodecs.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <zlib.h>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

// The codec libraries report errors with longjmp or return codes. A function
// that calls setjmp keeps every object with a destructor outside its own frame
// (in a state record the caller owns), so a jump never skips a destructor.

namespace vintor::ImageCodecs {

namespace {

constexpr size_t wordBytes = 4;

// Deflate cannot expand one input byte to more than 1032 output bytes, so a
// PNG whose pixels need more than that per remaining byte is damaged.
constexpr uint64_t deflateMaxRatio = 1032;
// Bytes of compressed PNG pixels libpng asks for at a time.
constexpr size_t pngReadPiece = 512;
// Progressive JPEGs may not have more scans than this: each scan is a pass
// over the whole picture, and a file of tiny scans costs time without bound.
constexpr int jpegMaxScans = 100;
// TIFF directories looked at when choosing the largest page.
constexpr int64_t tiffMaxPages = 65536;


// Memory for working on pixels of a declared size, bounded by the pixel limit.
uint64_t workingBytes(int64_t maxPixels) {
    uint64_t pixels = uint64_t(std::max<int64_t>(maxPixels, 1));
    return std::min<uint64_t>(pixels * 8 + (uint64_t(32) << 20), uint64_t(LONG_MAX));
}

// MARK: - Pixel words

constexpr uint32_t word(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

uint32_t unpremultiplied(uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    auto un = [a](uint32_t c) { uint32_t v = (c * 255 + a / 2) / a; return v < 255 ? v : 255u; };
    return word(a, un((p >> 16) & 255), un((p >> 8) & 255), un(p & 255));
}

// Naive CMYK (0 = no ink) to RGB for files without a profile.
uint32_t fromCMYK(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
    uint32_t w = 255 - k;
    return word(255, ((255 - c) * w + 127) / 255, ((255 - m) * w + 127) / 255, ((255 - y) * w + 127) / 255);
}

// MARK: - Orientation

// Writes the stored w x h pixels upright for EXIF orientation o into out
// (h x w for orientations 5-8).
void orient(const uint32_t* src, int64_t w, int64_t h, int o, uint32_t* out) {
    bool swap = o >= 5;
    int64_t ow = swap ? h : w;
    int64_t oh = swap ? w : h;
    for (int64_t y = 0; y < oh; ++y) {
        uint32_t* row = out + y * ow;
        for (int64_t x = 0; x < ow; ++x) {
            int64_t sx, sy;
            switch (o) {
            case 2: sx = w - 1 - x; sy = y; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sx = x; sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            default: sx = x; sy = y; break;
            }
            row[x] = src[sy * w + sx];
        }
    }
}

// Orientations 2-4 keep the size and are done in place.
void orientInPlace(uint32_t* px, int64_t w, int64_t h, int o) {
    if (o == 2 || o == 3)
        for (int64_t y = 0; y < h; ++y) std::reverse(px + y * w, px + y * w + w);
    if (o == 3 || o == 4)
        for (int64_t y = 0; y < h / 2; ++y) std::swap_ranges(px + y * w, px + y * w + w, px + (h - 1 - y) * w);
}

// Where a codec writes the stored pixels: straight into the target when the
// orientation keeps the size, else into a buffer turned into the target after.
struct Canvas {
    std::vector<uint32_t> stored;
    uint32_t* px = nullptr;
    uint32_t* target = nullptr;
    int64_t w = 0;
    int64_t h = 0;
    int orientation = 1;

    bool open(const Target& make, int64_t width, int64_t height, int o) {
        w = width;
        h = height;
        orientation = o >= 1 && o <= 8 ? o : 1;
        bool swap = orientation >= 5;
        target = allocate(make, swap ? h : w, swap ? w : h);
        if (!target) return false;
        if (!swap) {
            px = target;
            return true;
        }
        try {
            stored.assign(size_t(w * h), 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        px = stored.data();
        return true;
    }
    void finish(int64_t& width, int64_t& height) {
        if (orientation >= 5) {
            orient(px, w, h, orientation, target);
            std::vector<uint32_t>().swap(stored);
            width = h;
            height = w;
        } else {
            orientInPlace(px, w, h, orientation);
            width = w;
            height = h;
        }
    }
};

// MARK: - EXIF

// Reads the orientation (and, when asked, the horizontal resolution) from a
// TIFF-structured EXIF block; every offset is checked against the block.
struct Exif {
    int orientation = 0;
    double dpi = 0;
};

Exif readExif(const uint8_t* p, size_t n) {
    Exif out;
    if (n >= 6 && std::memcmp(p, "Exif\0\0", 6) == 0) {
        p += 6;
        n -= 6;
    }
    if (n < 8) return out;
    bool little = p[0] == 'I' && p[1] == 'I';
    if (!little && !(p[0] == 'M' && p[1] == 'M')) return out;
    auto u16 = [&](size_t at) -> uint32_t {
        return little ? uint32_t(p[at] | p[at + 1] << 8) : uint32_t(p[at] << 8 | p[at + 1]);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return little ? uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24
                      : uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | uint32_t(p[at + 3]);
    };
    if (u16(2) != 42) return out;
    size_t ifd = u32(4);
    if (ifd > n - 2) return out;
    size_t count = u16(ifd);
    if (count > (n - ifd - 2) / 12) return out;
    double resolution = 0;
    int unit = 2;
    for (size_t i = 0; i < count; ++i) {
        size_t e = ifd + 2 + i * 12;
        uint32_t tag = u16(e), type = u16(e + 2);
        if (tag == 0x0112 && type == 3) {
            uint32_t v = u16(e + 8);
            if (v >= 1 && v <= 8) out.orientation = int(v);
        } else if (tag == 0x0128 && type == 3) {
            unit = int(u16(e + 8));
        } else if (tag == 0x011A && type == 5) {
            size_t at = u32(e + 8);
            if (at <= n - 8 && n >= 8) {
                uint32_t num = u32(at), den = u32(at + 4);
                if (den != 0) resolution = double(num) / double(den);
            }
        }
    }
    if (unit == 2) out.dpi = resolution;
    else if (unit == 3) out.dpi = resolution * 2.54;
    return out;
}

// MARK: - Colour profiles

void silentCms(cmsContext, cmsUInt32Number, const char*) {}

// A transform from an embedded profile to sRGB, or none when the profile is
// damaged, already sRGB or not for this kind of data.
class ProfileTransform {
public:
    ProfileTransform(const std::vector<uint8_t>& icc, cmsUInt32Number input, cmsUInt32Number output,
                     cmsUInt32Number flags) {
        if (icc.empty() || icc.size() > UINT32_MAX) return;
        context = cmsCreateContext(nullptr, nullptr);
        if (!context) return;
        cmsSetLogErrorHandlerTHR(context, silentCms);
        cmsHPROFILE from = cmsOpenProfileFromMemTHR(context, icc.data(), cmsUInt32Number(icc.size()));
        if (!from) return;
        char name[256] = {};
        cmsGetProfileInfoASCII(from, cmsInfoDescription, "en", "US", name, sizeof name);
        bool isSRGB = std::strstr(name, "sRGB") != nullptr && T_COLORSPACE(input) == PT_RGB;
        cmsHPROFILE to = isSRGB ? nullptr : cmsCreate_sRGBProfileTHR(context);
        if (to) transform = cmsCreateTransformTHR(context, from, input, to, output, INTENT_PERCEPTUAL, flags);
        if (to) cmsCloseProfile(to);
        cmsCloseProfile(from);
    }
    ~ProfileTransform() {
        if (transform) cmsDeleteTransform(transform);
        if (context) cmsDeleteContext(context);
    }
    ProfileTransform(const ProfileTransform&) = delete;
    ProfileTransform& operator=(const ProfileTransform&) = delete;

    explicit operator bool() const { return transform != nullptr; }
    void run(const void* in, void* out, int64_t count) const {
        const int64_t step = 1 << 20;
        auto* src = static_cast<const uint8_t*>(in);
        auto* dst = static_cast<uint8_t*>(out);
        size_t inBytes = T_BYTES(cmsGetTransformInputFormat(transform)) *
                         (T_CHANNELS(cmsGetTransformInputFormat(transform)) + T_EXTRA(cmsGetTransformInputFormat(transform)));
        for (int64_t i = 0; i < count; i += step) {
            int64_t n = std::min(step, count - i);
            cmsDoTransform(transform, src + size_t(i) * inBytes, dst + size_t(i) * wordBytes, cmsUInt32Number(n));
        }
    }

private:
    cmsContext context = nullptr;
    cmsHTRANSFORM transform = nullptr;
};


// MARK: - Signatures

bool startsWith(const uint8_t* data, size_t size, const char* sig, size_t n) {
    return size >= n && std::memcmp(data, sig, n) == 0;
}

} // namespace

const char* damageReason(Damage damage) {
    switch (damage) {
    case Damage::none: break;
    case Damage::damaged: return "some of its data is damaged";
    case Damage::endsEarly: return "the file ends before the picture does";
    }
    return "";
}

void matchToSRGB(const std::vector<uint8_t>& icc, uint32_t* px, int64_t count) {
    ProfileTransform t(icc, TYPE_BGRA_8, TYPE_BGRA_8, cmsFLAGS_COPY_ALPHA);
    if (t) t.run(px, px, count);
}

Format sniff(const uint8_t* data, size_t size) {
    if (!data) return Format::unknown;
    if (startsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return Format::png;
    if (startsWith(data, size, "\xFF\xD8\xFF", 3)) return Format::jpeg;
    if (startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4) || startsWith(data, size, "II+\0", 4) ||
        startsWith(data, size, "MM\0+", 4))
        return Format::tiff;
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) return Format::webp;
    if (size >= 12 && std::memcmp(data + 4, "ftyp", 4) == 0 &&
        heif_check_filetype(data, int(std::min<size_t>(size, INT_MAX))) == heif_filetype_yes_supported)
        return Format::heif;
    return Format::unknown;
}

HeifBrand heifBrand(const uint8_t* data, size_t size) {
    if (!data) return HeifBrand::other;
    const std::string mime = heif_get_file_mime_type(data, int(std::min<size_t>(size, INT_MAX)));
    if (mime == "image/heic" || mime == "image/heic-sequence") return HeifBrand::heic;
    if (mime == "image/avif" || mime == "image/avif-sequence") return HeifBrand::avif;
    return HeifBrand::other;
}

namespace {

// MARK: - PNG

struct PngState {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    int64_t maxPixels = 0;
    const Target* target = nullptr;
    bool decodePixels = false;
    Header header;
    Status status = Status::unreadable;
    Canvas canvas;
    std::vector<uint8_t> icc;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Rows of every pass finished, and whether reading ran past the last byte.
    int64_t rows = 0;
    bool ranOut = false;

    ~PngState() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<PngState*>(png_get_io_ptr(png));
    if (n > s->size - s->at) {
        s->ranOut = true;
        png_error(png, "truncated");
    }
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
}

// Runs under libpng's jump buffer: only the state record is changed.
void pngRun(PngState& s) {
    if (setjmp(png_jmpbuf(s.png))) {
        // Rows finished before libpng gave up (data cut short, a damaged
        // stream, a chunk failing its check) are the picture read in part.
        s.status = s.rows > 0 ? Status::ok : Status::unreadable;
        if (s.rows > 0) note(s.header.damage, s.ranOut ? Damage::endsEarly : Damage::damaged);
        return;
    }
    png_structp png = s.png;
    png_infop info = s.info;
    // Sizes are checked against the pixel limit below, so libpng's own limits
    // stay wide; chunks that are not about pixels are skipped unread.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, 8 << 20);
    png_set_chunk_cache_max(png, 128);
    static const png_byte skipped[] = "tEXt\0zTXt\0iTXt\0sPLT\0hIST\0tIME\0sCAL\0pCAL\0oFFs\0sBIT\0bKGD";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skipped, int(sizeof skipped / 5));
    png_set_read_fn(png, &s, pngRead);
    // The compressed pixels are read in small pieces, so a file cut short
    // loses only the rows the missing piece held.
    png_set_compression_buffer_size(png, pngReadPiece);
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    Header& hd = s.header;
    hd.format = Format::png;
    hd.images = 1;
    hd.width = w;
    hd.height = h;
    hd.bits = depth > 8 ? 16 : 8;
    png_charp iccName = nullptr;
    int iccCompression = 0;
    png_bytep icc = nullptr;
    png_uint_32 iccSize = 0;
    if (png_get_iCCP(png, info, &iccName, &iccCompression, &icc, &iccSize) && icc && iccSize > 0) {
        hd.hadProfile = true;
        if (s.decodePixels) s.icc.assign(icc, icc + iccSize);
    }
    png_uint_32 xppu = 0, yppu = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xppu, &yppu, &unit) && unit == PNG_RESOLUTION_METER) hd.dpi = double(xppu) * 0.0254;
#ifdef PNG_eXIf_SUPPORTED
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifSize, &exif) && exif) {
        int o = readExif(exif, exifSize).orientation;
        if (o) hd.orientation = o;
    }
#endif
    if (!s.decodePixels) {
        s.status = Status::ok;
        return;
    }
    if (tooBig(hd.width, hd.height, s.maxPixels)) {
        s.status = Status::tooBig;
        return;
    }
    // Pixels the remaining bytes cannot hold even at deflate's best are never allocated.
    uint64_t needed = (uint64_t(png_get_rowbytes(png, info)) + 1) * uint64_t(h);
    if (needed / deflateMaxRatio > uint64_t(s.size - s.at)) return;

    png_set_expand(png);
    if (depth == 16) png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(w) * wordBytes) return;

    if (!s.canvas.open(*s.target, w, h, hd.orientation)) return;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(png, reinterpret_cast<png_bytep>(s.canvas.px + int64_t(y) * w), nullptr);
            ++s.rows;
        }
    s.status = Status::ok;
}

Status png(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
           int64_t& width, int64_t& height) {
    PngState s;
    s.data = data;
    s.size = size;
    s.maxPixels = maxPixels;
    s.target = target;
    s.decodePixels = target != nullptr;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, pngError, pngWarning);
    if (!s.png) return Status::unreadable;
    s.info = png_create_info_struct(s.png);
    if (!s.info) return Status::unreadable;
    pngRun(s);
    header = s.header;
    if (s.status != Status::ok || !target) return s.status;
    if (!s.icc.empty()) matchToSRGB(s.icc, s.canvas.px, s.canvas.w * s.canvas.h);
    s.canvas.finish(width, height);
    return Status::ok;
}

// MARK: - JPEG

struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    // What the warnings said was lost.
    Damage damage = Damage::none;
};

void jpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void jpegOutput(j_common_ptr) {}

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
    jpeg_start_decompress(c);
    if (int64_t(c->output_width) != hd.width || int64_t(c->output_height) != hd.height ||
        c->output_components != 4)
        return;
    int64_t w = hd.width, h = hd.height;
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

Status jpeg(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
            int64_t& width, int64_t& height) {
    JpegState s;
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

// MARK: - TIFF

struct TiffMemory {
    const uint8_t* data;
    size_t size;
    uint64_t at = 0;
};

tmsize_t tiffRead(thandle_t h, void* out, tmsize_t n) {
    auto* m = static_cast<TiffMemory*>(h);
    if (n <= 0 || m->at >= m->size) return 0;
    uint64_t count = std::min<uint64_t>(uint64_t(n), m->size - m->at);
    std::memcpy(out, m->data + m->at, size_t(count));
    m->at += count;
    return tmsize_t(count);
}
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<TiffMemory*>(h);
    uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->size : 0;
    if (offset > UINT64_MAX - base) return toff_t(-1);
    m->at = base + offset;
    return m->at;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->size; }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Counts libtiff's errors, silently: while pixels are read each one is a
// strip or tile lost.
int tiffCounted(TIFF*, void* count, const char*, const char*, va_list) {
    if (count) ++*static_cast<int64_t*>(count);
    return 1;
}

// What a strip or tile that failed cost: the file ends before the picture
// does when any of them reaches past its last byte.
Damage tiffLoss(TIFF* tif, uint64_t size) {
    const uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = TIFFGetStrileOffset(tif, i), n = TIFFGetStrileByteCount(tif, i);
        if (at > size || n > size - at) return Damage::endsEarly;
    }
    return Damage::damaged;
}

// Messages from places that have no handle of their own go to the process-wide
// handlers: those are silenced once.
void silenceTiff() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

struct TiffHandle {
    TIFFOpenOptions* options = nullptr;
    TIFF* tif = nullptr;
    ~TiffHandle() {
        if (tif) TIFFClose(tif);
        if (options) TIFFOpenOptionsFree(options);
    }
};

// Samples read as stored, for the layouts whose depth or alpha libtiff's RGBA
// reader would spoil: it cuts 16-bit grey to its high byte, premultiplies
// alpha at 8 bits (so faint pixels lose their colour) and refuses floating
// point and 16-bit CMYK altogether.
enum class SampleKind { u8, u16, f16, f32, f64 };

struct DirectTiff {
    uint16_t photometric = 0;
    bool separate = false;
    uint16_t spp = 0;
    // Colour samples a pixel: 1 grey, 3 RGB, 4 CMYK.
    int colours = 0;
    // The sample that holds alpha, or -1.
    int alpha = -1;
    bool associated = false;
    SampleKind kind = SampleKind::u8;
    int bytes = 1;
};

bool directLayout(TIFF* tif, DirectTiff& d) {
    uint16_t bits = 8, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, ink = INKSET_CMYK;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric)) return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &ink);
    d.separate = planar == PLANARCONFIG_SEPARATE;
    if (format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16)) d.kind = bits == 8 ? SampleKind::u8 : SampleKind::u16;
    else if (format == SAMPLEFORMAT_IEEEFP && (bits == 16 || bits == 32 || bits == 64))
        d.kind = bits == 16 ? SampleKind::f16 : bits == 32 ? SampleKind::f32 : SampleKind::f64;
    else return false;
    d.bytes = bits / 8;
    switch (d.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: d.colours = 1; break;
    case PHOTOMETRIC_RGB: d.colours = 3; break;
    case PHOTOMETRIC_SEPARATED:
        if (ink != INKSET_CMYK) return false;
        d.colours = 4;
        break;
    default: return false;
    }
    if (d.spp < d.colours || d.spp > 16) return false;
    uint16_t extras = 0;
    uint16_t* kinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds) && extras > 0 && kinds) {
        if (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA) {
            d.alpha = d.colours;
            d.associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
        }
    } else if (d.spp == 4 && d.colours == 3) {
        // As libtiff reads it: a fourth RGB sample without a word is premultiplied alpha.
        d.alpha = 3;
        d.associated = true;
    }
    if (d.alpha >= int(d.spp)) d.alpha = -1;
    return true;
}

float halfToFloat(uint16_t h) {
    const int e = (h >> 10) & 31, m = h & 1023;
    float v = e == 0 ? std::ldexp(float(m), -24) : e == 31 ? (m ? NAN : INFINITY) : std::ldexp(float(m | 1024), e - 25);
    return h & 0x8000 ? -v : v;
}

uint16_t unitTo16(double v) {
    if (!(v > 0)) return 0;
    return v >= 1 ? 65535 : uint16_t(v * 65535 + 0.5);
}

template <SampleKind K> uint16_t load(const uint8_t* p, size_t i) {
    if constexpr (K == SampleKind::u8) {
        return uint16_t(p[i] * 257);
    } else if constexpr (K == SampleKind::u16) {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return v;
    } else if constexpr (K == SampleKind::f16) {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return unitTo16(halfToFloat(v));
    } else if constexpr (K == SampleKind::f32) {
        float v;
        std::memcpy(&v, p + 4 * i, 4);
        return unitTo16(v);
    } else {
        double v;
        std::memcpy(&v, p + 8 * i, 8);
        return unitTo16(v);
    }
}

// One row as five 16-bit channels a pixel (colours, then alpha), straight.
template <SampleKind K>
void loadRow(const DirectTiff& d, const uint8_t* const* planes, uint32_t w, uint16_t* out) {
    for (uint32_t x = 0; x < w; ++x, out += 5) {
        auto at = [&](int s) {
            return d.separate ? load<K>(planes[s], x) : load<K>(planes[0], size_t(x) * d.spp + size_t(s));
        };
        for (int c = 0; c < d.colours; ++c) out[c] = at(c);
        uint32_t a = d.alpha >= 0 ? at(d.alpha) : 65535u;
        out[4] = uint16_t(a);
        if (d.associated && a < 65535)
            for (int c = 0; c < d.colours; ++c)
                out[c] = a == 0 ? 0 : uint16_t(std::min<uint32_t>(65535, (uint32_t(out[c]) * 65535 + a / 2) / a));
    }
}

constexpr uint32_t to8(uint32_t v) { return (v * 255 + 32767) / 65535; }

// 16-bit channels to pixel words; CMYK through the file's profile when it has one.
void finishRow(const DirectTiff& d, uint16_t* in, uint32_t w, const ProfileTransform* cmyk, uint32_t* out) {
    const uint16_t* p = in;
    for (uint32_t x = 0; x < w; ++x, p += 5) {
        const uint32_t a = to8(p[4]) << 24;
        if (d.colours == 1) {
            uint32_t g = to8(d.photometric == PHOTOMETRIC_MINISWHITE ? 65535u - p[0] : p[0]);
            out[x] = a | g << 16 | g << 8 | g;
        } else if (d.colours == 3) {
            out[x] = a | to8(p[0]) << 16 | to8(p[1]) << 8 | to8(p[2]);
        } else if (!cmyk) {
            out[x] = (fromCMYK(to8(p[0]), to8(p[1]), to8(p[2]), to8(p[3])) & 0xFFFFFFu) | a;
        } else {
            out[x] = a;
        }
    }
    if (d.colours == 4 && cmyk) {
        // The transform reads four samples a pixel: pack them in place.
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) in[size_t(x) * 4 + size_t(c)] = in[size_t(x) * 5 + size_t(c)];
        cmyk->run(in, out, w);
    }
}

// Reads the current directory band by band (a strip or a row of tiles). A
// strip or tile that fails leaves what libtiff decoded of it and sets failed;
// false when none could be read or the layout cannot be.
bool readDirect(TIFF* tif, const DirectTiff& d, uint32_t w, uint32_t h, uint64_t maxBytes,
                const std::vector<uint8_t>& profile, uint32_t* px, bool& failed) {
    const bool tiled = TIFFIsTiled(tif) != 0;
    uint32_t bandW = w, bandH = 0, tileW = 0;
    if (tiled) {
        uint32_t tileH = 0;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileW) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileH) ||
            tileW == 0 || tileH == 0)
            return false;
        bandW = uint32_t(std::min<uint64_t>((uint64_t(w) + tileW - 1) / tileW * tileW, UINT32_MAX));
        bandH = tileH;
    } else {
        uint32_t rows = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        if (rows == 0) return false;
        bandH = rows;
    }
    bandH = std::min(bandH, h);
    const int planes = d.separate ? d.spp : 1;
    const uint64_t pixelBytes = uint64_t(d.bytes) * (d.separate ? 1 : d.spp);
    const uint64_t rowBytes = uint64_t(bandW) * pixelBytes;
    if (rowBytes == 0 || bandH > maxBytes / rowBytes / uint64_t(planes)) return false;
    const uint64_t planeBytes = rowBytes * bandH;
    std::vector<uint8_t> band, tile;
    std::vector<uint16_t> wide;
    try {
        band.resize(size_t(planeBytes * uint64_t(planes)));
        wide.resize(size_t(w) * 5);
        if (tiled) {
            const tmsize_t n = TIFFTileSize(tif);
            if (n <= 0 || uint64_t(n) > maxBytes || uint64_t(n) < pixelBytes * tileW * bandH) return false;
            tile.resize(size_t(n));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::unique_ptr<ProfileTransform> cmyk;
    if (d.colours == 4 && !profile.empty()) {
        cmyk = std::make_unique<ProfileTransform>(profile, TYPE_CMYK_16, TYPE_BGRA_8, 0);
        if (!*cmyk) cmyk.reset();
    }
    const uint8_t* rows[16];
    bool anyRead = false;
    for (uint32_t y0 = 0; y0 < h; y0 += bandH) {
        const uint32_t count = std::min(bandH, h - y0);
        std::fill(band.begin(), band.end(), 0);
        for (int p = 0; p < planes; ++p) {
            uint8_t* plane = band.data() + size_t(planeBytes) * size_t(p);
            if (!tiled) {
                const bool read =
                    TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, uint16_t(p)), plane, tmsize_t(planeBytes)) >= 0;
                anyRead |= read;
                failed |= !read;
                continue;
            }
            const uint64_t tileRow = uint64_t(tileW) * pixelBytes;
            for (uint32_t x0 = 0; x0 < w; x0 += tileW) {
                std::fill(tile.begin(), tile.end(), 0);
                const bool read = TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, uint16_t(p)), tile.data(),
                                                      tmsize_t(tile.size())) >= 0;
                anyRead |= read;
                failed |= !read;
                for (uint32_t r = 0; r < bandH; ++r)
                    std::memcpy(plane + r * rowBytes + x0 * pixelBytes, tile.data() + r * tileRow, size_t(tileRow));
            }
        }
        for (uint32_t r = 0; r < count; ++r) {
            for (int p = 0; p < planes; ++p) rows[p] = band.data() + size_t(planeBytes) * size_t(p) + r * rowBytes;
            switch (d.kind) {
            case SampleKind::u8: loadRow<SampleKind::u8>(d, rows, w, wide.data()); break;
            case SampleKind::u16: loadRow<SampleKind::u16>(d, rows, w, wide.data()); break;
            case SampleKind::f16: loadRow<SampleKind::f16>(d, rows, w, wide.data()); break;
            case SampleKind::f32: loadRow<SampleKind::f32>(d, rows, w, wide.data()); break;
            case SampleKind::f64: loadRow<SampleKind::f64>(d, rows, w, wide.data()); break;
            }
            finishRow(d, wide.data(), w, cmyk.get(), px + size_t(y0 + r) * w);
        }
    }
    return anyRead;
}

Status tiff(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
            int64_t& width, int64_t& height) {
    silenceTiff();
    TiffMemory memory{data, size};
    TiffHandle t;
    t.options = TIFFOpenOptionsAlloc();
    if (!t.options) return Status::unreadable;
    int64_t errors = 0;
    TIFFOpenOptionsSetMaxSingleMemAlloc(t.options, tmsize_t(workingBytes(maxPixels)));
    TIFFOpenOptionsSetErrorHandlerExtR(t.options, tiffCounted, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(t.options, tiffQuiet, nullptr);
    t.tif = TIFFClientOpenExt("picture", "rm", &memory, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                              tiffUnmap, t.options);
    if (!t.tif) return Status::unreadable;
    TIFF* tif = t.tif;

    // Directories are walked once in order (setting each by number would walk
    // the chain again every time); the first largest page wins.
    Header& hd = header;
    hd.format = Format::tiff;
    // Two 32-bit sides multiply to at most 2^64 - 2^33 + 1: unsigned, it fits.
    uint64_t best = 0;
    int64_t index = 0;
    do {
        uint32_t w = 0, h = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        uint64_t area = uint64_t(w) * h;
        if (index == 0 || area > best) {
            best = area;
            hd.chosen = index;
        }
        ++index;
    } while (index < tiffMaxPages && TIFFReadDirectory(tif));
    hd.images = index;
    if (!TIFFSetDirectory(tif, tdir_t(hd.chosen))) return Status::unreadable;

    uint32_t w = 0, h = 0;
    uint16_t bits = 8, format = SAMPLEFORMAT_UINT, photometric = 0, orientation = 1, unit = RESUNIT_INCH;
    float resolution = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    hd.width = w;
    hd.height = h;
    hd.bits = format == SAMPLEFORMAT_IEEEFP ? 32 : bits > 8 ? 16 : 8;
    hd.cmyk = photometric == PHOTOMETRIC_SEPARATED;
    hd.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resolution) && std::isfinite(resolution)) {
        if (unit == RESUNIT_INCH) hd.dpi = resolution;
        else if (unit == RESUNIT_CENTIMETER) hd.dpi = double(resolution) * 2.54;
    }
    uint32_t iccSize = 0;
    void* icc = nullptr;
    std::vector<uint8_t> profile;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0) {
        hd.hadProfile = true;
        if (target) profile.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccSize);
    }
    if (!target) return w > 0 && h > 0 ? Status::ok : Status::unreadable;
    if (w == 0 || h == 0) return Status::unreadable;
    if (tooBig(w, h, maxPixels)) return Status::tooBig;

    Canvas canvas;
    DirectTiff direct;
    if (directLayout(tif, direct)) {
        bool failed = false;
        if (!canvas.open(*target, w, h, hd.orientation) ||
            !readDirect(tif, direct, w, h, workingBytes(maxPixels), hd.cmyk ? profile : std::vector<uint8_t>(),
                        canvas.px, failed))
            return Status::unreadable;
        if (failed) note(hd.damage, tiffLoss(tif, size));
        if (!profile.empty() && !hd.cmyk) matchToSRGB(profile, canvas.px, int64_t(w) * h);
        canvas.finish(width, height);
        return Status::ok;
    }

    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) return Status::unreadable;
    TIFFRGBAImage image{};
    // Not stopping at a strip that fails: the others are still read, and the
    // errors counted say that one failed.
    if (!TIFFRGBAImageBegin(&image, tif, 0, message)) return Status::unreadable;
    // Asked for the stored orientation, libtiff keeps the stored row order;
    // turning upright is done here for all eight orientations alike.
    image.req_orientation = uint16_t(hd.orientation);
    errors = 0;
    bool ok = canvas.open(*target, w, h, hd.orientation) && TIFFRGBAImageGet(&image, canvas.px, w, h);
    bool premultiplied = image.alpha != 0;
    TIFFRGBAImageEnd(&image);
    if (!ok) return Status::unreadable;
    if (errors > 0) note(hd.damage, tiffLoss(tif, size));
    // libtiff packs 0xAABBGGRR with alpha premultiplied.
    uint32_t* px = canvas.px;
    int64_t count = int64_t(w) * h;
    for (int64_t i = 0; i < count; ++i) {
        uint32_t p = px[i];
        p = (p & 0xFF00FF00u) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
        px[i] = premultiplied ? unpremultiplied(p) : p;
    }
    if (!profile.empty() && !hd.cmyk) matchToSRGB(profile, px, count);
    canvas.finish(width, height);
    return Status::ok;
}

// MARK: - WebP

struct WebPIncremental {
    WebPIDecoder* decoder = nullptr;
    ~WebPIncremental() {
        if (decoder) WebPIDelete(decoder);
    }
};

struct WebPDemuxHandle {
    WebPDemuxer* demux = nullptr;
    WebPAnimDecoder* animation = nullptr;
    ~WebPDemuxHandle() {
        if (animation) WebPAnimDecoderDelete(animation);
        if (demux) WebPDemuxDelete(demux);
    }
};

Status webp(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
            int64_t& width, int64_t& height) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return Status::unreadable;
    Header& hd = header;
    hd.format = Format::webp;
    hd.width = features.width;
    hd.height = features.height;
    hd.images = 1;
    WebPData bytes{data, size};
    WebPDemuxHandle d;
    d.demux = WebPDemux(&bytes);
    std::vector<uint8_t> profile;
    if (d.demux) {
        hd.images = std::max<uint32_t>(1, WebPDemuxGetI(d.demux, WEBP_FF_FRAME_COUNT));
        WebPChunkIterator chunk;
        if ((WebPDemuxGetI(d.demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) && WebPDemuxGetChunk(d.demux, "ICCP", 1, &chunk)) {
            hd.hadProfile = true;
            if (target) profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
    }
    if (!target) return Status::ok;
    if (hd.width <= 0 || hd.height <= 0) return Status::unreadable;
    if (tooBig(hd.width, hd.height, maxPixels)) return Status::tooBig;
    int64_t w = hd.width, h = hd.height;

    if (features.has_animation) {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) return Status::unreadable;
        options.color_mode = MODE_BGRA;
        options.use_threads = 0;
        d.animation = WebPAnimDecoderNew(&bytes, &options);
        if (!d.animation) return Status::unreadable;
        WebPAnimInfo info;
        if (!WebPAnimDecoderGetInfo(d.animation, &info) || int64_t(info.canvas_width) != w ||
            int64_t(info.canvas_height) != h)
            return Status::unreadable;
        uint8_t* frame = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(d.animation, &frame, &timestamp) || !frame) return Status::unreadable;
        uint32_t* px = allocate(*target, w, h);
        if (!px) return Status::unreadable;
        std::memcpy(px, frame, size_t(w * h) * wordBytes);
        if (!profile.empty()) matchToSRGB(profile, px, w * h);
        width = w;
        height = h;
        return Status::ok;
    }

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return Status::unreadable;
    uint32_t* px = allocate(*target, w, h);
    if (!px) return Status::unreadable;
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(px);
    config.output.u.RGBA.stride = int(w * 4);
    config.output.u.RGBA.size = size_t(w * h) * wordBytes;
    // Incremental, so the rows decoded before the data ran out or went bad
    // are known and kept.
    VP8StatusCode status = VP8_STATUS_OUT_OF_MEMORY;
    int rows = 0;
    {
        WebPIncremental decoding;
        decoding.decoder = WebPIDecode(data, size, &config);
        if (decoding.decoder) {
            status = WebPIUpdate(decoding.decoder, data, size);
            if (status != VP8_STATUS_OK) WebPIDecGetRGB(decoding.decoder, &rows, nullptr, nullptr, nullptr);
        }
    }
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        if (rows <= 0 || status == VP8_STATUS_OUT_OF_MEMORY) return Status::unreadable;
        // Waiting for more data is a cut only when the file says it is longer;
        // else a damaged length sent the decoder past the data.
        const uint64_t declared = uint64_t(data[4] | data[5] << 8 | data[6] << 16) | uint64_t(data[7]) << 24;
        note(hd.damage, status == VP8_STATUS_SUSPENDED && declared + 8 > size ? Damage::endsEarly : Damage::damaged);
    }
    if (!profile.empty()) matchToSRGB(profile, px, w * h);
    width = w;
    height = h;
    return Status::ok;
}

// MARK: - HEIF

// libheif's dav1d path prints to stderr and leaks on damaged AV1 data, so
// AV1 goes to the AOM decoder when this libheif has one.
const char* startHeif() {
    static const char* av1 = [] {
        heif_init(nullptr);
        const heif_decoder_descriptor* found[8];
        int n = heif_get_decoder_descriptors(heif_compression_AV1, found, 8);
        for (int i = 0; i < n; ++i)
            if (std::strcmp(heif_decoder_descriptor_get_id_name(found[i]), "aom") == 0) return "aom";
        return static_cast<const char*>(nullptr);
    }();
    return av1;
}

struct HeifHandles {
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    heif_decoding_options* options = nullptr;
    ~HeifHandles() {
        if (options) heif_decoding_options_free(options);
        if (image) heif_image_release(image);
        if (handle) heif_image_handle_release(handle);
        if (context) heif_context_free(context);
    }
};

// The resolution of an EXIF block, if the image has one; its orientation is
// not used, as libheif turns the picture itself. The block starts with the
// offset of its TIFF header.
double heifResolution(const heif_image_handle* handle) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return 0;
    const size_t n = heif_image_handle_get_metadata_size(handle, id);
    // Far more than any EXIF block needs; a larger one is damage.
    if (n < 4 || n > (size_t(1) << 20)) return 0;
    std::vector<uint8_t> block(n);
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return 0;
    const size_t skip = size_t(block[0]) << 24 | size_t(block[1]) << 16 | size_t(block[2]) << 8 | block[3];
    if (skip > n - 4) return 0;
    return readExif(block.data() + 4 + skip, n - 4 - skip).dpi;
}

Status heif(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
            int64_t& width, int64_t& height) {
    const char* av1Decoder = startHeif();
    HeifHandles k;
    k.context = heif_context_alloc();
    if (!k.context) return Status::unreadable;
    if (heif_context_read_from_memory_without_copy(k.context, data, size, nullptr).code != heif_error_Ok)
        return Status::unreadable;
    int count = heif_context_get_number_of_top_level_images(k.context);
    Header& hd = header;
    hd.format = Format::heif;
    hd.images = std::max(count, 0);
    if (count < 1) return Status::noPicture;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    count = heif_context_get_list_of_top_level_image_IDs(k.context, ids.data(), count);
    int64_t best = -1;
    for (int i = 0; i < count; ++i) {
        heif_image_handle* handle = nullptr;
        if (heif_context_get_image_handle(k.context, ids[size_t(i)], &handle).code != heif_error_Ok) continue;
        int64_t area = int64_t(std::max(heif_image_handle_get_width(handle), 0)) *
                       int64_t(std::max(heif_image_handle_get_height(handle), 0));
        if (area > best) {
            best = area;
            hd.chosen = i;
            if (k.handle) heif_image_handle_release(k.handle);
            k.handle = handle;
        } else {
            heif_image_handle_release(handle);
        }
    }
    if (!k.handle) return Status::unreadable;
    // The size is the displayed one: libheif applies rotation and mirroring itself.
    hd.width = heif_image_handle_get_width(k.handle);
    hd.height = heif_image_handle_get_height(k.handle);
    hd.bits = heif_image_handle_get_luma_bits_per_pixel(k.handle) > 8 ? 16 : 8;
    hd.dpi = heifResolution(k.handle);
    heif_color_profile_type type = heif_image_handle_get_color_profile_type(k.handle);
    hd.hadProfile = type != heif_color_profile_type_not_present;
    if (!target) return hd.width > 0 && hd.height > 0 ? Status::ok : Status::unreadable;
    if (hd.width <= 0 || hd.height <= 0) return Status::unreadable;
    if (tooBig(hd.width, hd.height, maxPixels)) return Status::tooBig;

    std::vector<uint8_t> profile;
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        size_t n = heif_image_handle_get_raw_color_profile_size(k.handle);
        if (n > 0 && n <= (64u << 20)) {
            profile.resize(n);
            if (heif_image_handle_get_raw_color_profile(k.handle, profile.data()).code != heif_error_Ok) profile.clear();
        }
    }
    bool premultiplied = heif_image_handle_is_premultiplied_alpha(k.handle) != 0;
    k.options = heif_decoding_options_alloc();
    if (!k.options) return Status::unreadable;
    k.options->convert_hdr_to_8bit = 1;
    // The codec of an image is not told before decoding: an image the AV1
    // decoder cannot take is one of another codec, decoded by libheif's choice.
    k.options->decoder_id = av1Decoder;
    heif_error e = heif_decode_image(k.handle, &k.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, k.options);
    if (av1Decoder && e.code == heif_error_Unsupported_feature && e.subcode == heif_suberror_Unsupported_codec) {
        k.options->decoder_id = nullptr;
        e = heif_decode_image(k.handle, &k.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, k.options);
    }
    if (e.code != heif_error_Ok) return Status::unreadable;
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(k.image, heif_channel_interleaved, &stride);
    int64_t w = heif_image_get_width(k.image, heif_channel_interleaved);
    int64_t h = heif_image_get_height(k.image, heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0 || stride < w * 4 || heif_image_get_bits_per_pixel_range(k.image, heif_channel_interleaved) != 8)
        return Status::unreadable;
    if (tooBig(w, h, maxPixels)) return Status::tooBig;
    uint32_t* px = allocate(*target, w, h);
    if (!px) return Status::unreadable;
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* in = plane + y * stride;
        uint32_t* out = px + y * w;
        for (int64_t x = 0; x < w; ++x, in += 4) {
            uint32_t p = word(in[3], in[0], in[1], in[2]);
            out[x] = premultiplied ? unpremultiplied(p) : p;
        }
    }
    if (!profile.empty()) matchToSRGB(profile, px, w * h);
    width = w;
    height = h;
    return Status::ok;
}

using Codec = Status (*)(const uint8_t*, size_t, int64_t, const Target*, Header&, int64_t&, int64_t&);

Codec codecFor(Format f) {
    switch (f) {
    case Format::png: return png;
    case Format::jpeg: return jpeg;
    case Format::tiff: return tiff;
    case Format::webp: return webp;
    case Format::heif: return heif;
    // The engine's own formats.
    case Format::gif:
    case Format::bmp:
    case Format::ico:
    case Format::unknown: break;
    }
    return nullptr;
}

} // namespace

Status probe(const uint8_t* data, size_t size, Header& header) {
    header = Header();
    Codec codec = codecFor(sniff(data, size));
    if (!codec) return Status::unreadable;
    int64_t w = 0, h = 0;
    Status s = codec(data, size, 0, nullptr, header, w, h);
    if (s == Status::ok && (header.width <= 0 || header.height <= 0)) return Status::unreadable;
    return s;
}

Status decodeInto(const uint8_t* data, size_t size, int64_t maxPixels, Header& header, const Target& target,
                  int64_t& width, int64_t& height) {
    header = Header();
    width = height = 0;
    Codec codec = codecFor(sniff(data, size));
    if (!codec || !target) return Status::unreadable;
    Status s = codec(data, size, maxPixels, &target, header, width, height);
    if (s == Status::ok && (width <= 0 || height <= 0)) return Status::unreadable;
    return s;
}

// MARK: - PNG writing

namespace {

// zlib's level 2 writes a 512 x 512 photograph about four times faster than
// the default level 6, for files some 30 per cent larger. Each row takes the
// filter whose bytes, read as signed, sum smallest in size (libpng's own
// per-row choice).
constexpr int pngWriteLevel = 2;
// Filtered bytes deflated as one band on one core; the bands are joined into
// one zlib stream, so the file is an ordinary PNG any reader takes.
constexpr size_t pngBandBytes = size_t(1) << 20;
// What deflate may look back over, and so what each band is primed with.
constexpr size_t deflateWindow = size_t(1) << 15;

// Row y of the words as R, G, B, A bytes; byte order is spelled out, so the
// words' memory order never matters.
void rgbaRow(const uint32_t* pixels, int64_t width, int64_t y, uint8_t* out) {
    const uint32_t* in = pixels + y * width;
    for (int64_t x = 0; x < width; ++x, out += 4) {
        const uint32_t p = in[x];
        out[0] = uint8_t(p >> 16);
        out[1] = uint8_t(p >> 8);
        out[2] = uint8_t(p);
        out[3] = uint8_t(p >> 24);
    }
}

uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The filter byte and filtered bytes of a row of n bytes (4 a pixel) into out
// (n + 1 bytes); above is the row before, all zeros for the first.
void filterRow(const uint8_t* row, const uint8_t* above, size_t n, uint8_t* out, std::vector<uint8_t>& trial) {
    trial.resize(n);
    auto cost = [](const uint8_t* d, size_t count) {
        uint64_t sum = 0;
        for (size_t i = 0; i < count; ++i) sum += d[i] < 128 ? d[i] : 256 - d[i];
        return sum;
    };
    // One loop a filter, so each is a plain loop the compiler can vectorise; the first
    // pixel has nothing to its left.
    auto run = [&](int type, uint8_t* d) {
        const size_t left = std::min<size_t>(4, n);
        switch (type) {
        case 1:
            for (size_t i = 0; i < left; ++i) d[i] = row[i];
            for (size_t i = 4; i < n; ++i) d[i] = uint8_t(row[i] - row[i - 4]);
            break;
        case 2:
            for (size_t i = 0; i < n; ++i) d[i] = uint8_t(row[i] - above[i]);
            break;
        case 3:
            for (size_t i = 0; i < left; ++i) d[i] = uint8_t(row[i] - above[i] / 2);
            for (size_t i = 4; i < n; ++i) d[i] = uint8_t(row[i] - ((unsigned(row[i - 4]) + above[i]) >> 1));
            break;
        default:
            for (size_t i = 0; i < left; ++i) d[i] = uint8_t(row[i] - above[i]);
            for (size_t i = 4; i < n; ++i) d[i] = uint8_t(row[i] - paeth(row[i - 4], above[i], above[i - 4]));
            break;
        }
    };
    out[0] = 0;
    std::memcpy(out + 1, row, n);
    uint64_t best = cost(out + 1, n);
    for (int type = 1; type <= 4; ++type) {
        run(type, trial.data());
        const uint64_t c = cost(trial.data(), n);
        if (c < best) {
            best = c;
            out[0] = uint8_t(type);
            std::memcpy(out + 1, trial.data(), n);
        }
    }
}

// What one core reuses from band to band: fresh memory costs a page fault a page.
struct BandWork {
    z_stream z{};
    bool ready = false;
    std::vector<uint8_t> input, before, row, above, trial;
    BandWork() { ready = deflateInit2(&z, pngWriteLevel, Z_DEFLATED, -15, 8, Z_FILTERED) == Z_OK; }
    ~BandWork() {
        if (ready) deflateEnd(&z);
    }
    BandWork(const BandWork&) = delete;
    BandWork& operator=(const BandWork&) = delete;
};

// Filtered rows first ... last - 1 (with their filter bytes) into out.
void filterRows(const uint32_t* pixels, int64_t width, int64_t first, int64_t last, std::vector<uint8_t>& out,
                BandWork& work) {
    const size_t n = size_t(width) * 4;
    work.above.assign(n, 0);
    work.row.resize(n);
    if (first > 0) rgbaRow(pixels, width, first - 1, work.above.data());
    out.resize(size_t(last - first) * (n + 1));
    for (int64_t y = first; y < last; ++y) {
        rgbaRow(pixels, width, y, work.row.data());
        filterRow(work.row.data(), work.above.data(), n, out.data() + size_t(y - first) * (n + 1), work.trial);
        std::swap(work.row, work.above);
    }
}

struct Band {
    int64_t first = 0, last = 0;
    // Left uninitialised: only what deflate writes is ever touched.
    std::unique_ptr<uint8_t[]> out;
    size_t size = 0;
    uLong adler = 1;
    size_t inputBytes = 0;
    bool failed = false;
};

// Band b's rows filtered and deflated as raw deflate data that ends on a byte
// boundary (the last band ends the stream), primed with the filtered bytes
// just before it, so joining the bands in order gives one valid stream.
void deflateBand(const uint32_t* pixels, int64_t width, Band& band, bool lastBand, BandWork& work) {
    const size_t rowBytes = size_t(width) * 4 + 1;
    std::vector<uint8_t>& input = work.input;
    filterRows(pixels, width, band.first, band.last, input, work);
    band.inputBytes = input.size();
    band.adler = 1;
    for (size_t at = 0; at < input.size();) {
        const size_t step = std::min<size_t>(input.size() - at, size_t(1) << 30);
        band.adler = adler32(band.adler, input.data() + at, uInt(step));
        at += step;
    }
    z_stream& z = work.z;
    if (!work.ready || deflateReset(&z) != Z_OK) {
        band.failed = true;
        return;
    }
    if (band.first > 0) {
        // Filtering depends only on a row and the one above, so the rows
        // before the band are filtered again here rather than waited for.
        const int64_t rows = int64_t((deflateWindow + rowBytes - 1) / rowBytes);
        std::vector<uint8_t>& before = work.before;
        filterRows(pixels, width, std::max<int64_t>(band.first - rows, 0), band.first, before, work);
        const size_t keep = std::min(before.size(), deflateWindow);
        if (deflateSetDictionary(&z, before.data() + before.size() - keep, uInt(keep)) != Z_OK) {
            band.failed = true;
            return;
        }
    }
    const size_t capacity = size_t(deflateBound(&z, uLong(input.size()))) + 64;
    band.out.reset(new uint8_t[capacity]);
    // zlib counts in 32 bits: a very wide row goes in by pieces.
    constexpr size_t piece = size_t(1) << 30;
    size_t in = 0, made = 0;
    for (;;) {
        const size_t give = std::min(input.size() - in, piece), room = std::min(capacity - made, piece);
        const bool all = in + give == input.size();
        z.next_in = input.data() + in;
        z.avail_in = uInt(give);
        z.next_out = band.out.get() + made;
        z.avail_out = uInt(room);
        const int status = deflate(&z, all ? (lastBand ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
        in += give - z.avail_in;
        made += room - z.avail_out;
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && status != Z_BUF_ERROR) {
            band.failed = true;
            return;
        }
        // A flush is complete when it left room unused.
        if (all && !lastBand && in == input.size() && z.avail_out > 0) break;
        if (made == capacity) {
            band.failed = true;
            return;
        }
    }
    band.size = made;
}

void be32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

struct Span {
    const uint8_t* data;
    size_t size;
};

// A chunk of type whose data is the spans in order, its length and CRC around it.
void pngChunk(std::vector<uint8_t>& out, const char* type, std::initializer_list<Span> spans) {
    size_t size = 0;
    for (const Span& span : spans) size += span.size;
    be32(out, uint32_t(size));
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    out.insert(out.end(), type, type + 4);
    for (const Span& span : spans) {
        if (!span.size) continue;
        out.insert(out.end(), span.data, span.data + span.size);
        crc = crc32_z(crc, span.data, span.size);
    }
    be32(out, uint32_t(crc));
}

// Pixels a metre for a resolution in dots per inch, within what pHYs holds;
// 0 (no chunk) for a resolution that is not a positive number.
uint32_t pixelsPerMetre(double dpi) {
    double ppm = std::round(dpi / 0.0254);
    if (!(ppm >= 1)) return 0;
    return ppm >= double(PNG_UINT_31_MAX) ? PNG_UINT_31_MAX : uint32_t(ppm);
}

} // namespace

std::vector<uint8_t> encodePng(const uint32_t* pixels, int64_t width, int64_t height, double dpi) {
    if (!pixels || width < 1 || height < 1 || width > int64_t(PNG_UINT_31_MAX) || height > int64_t(PNG_UINT_31_MAX))
        throw EncodeError("PNG cannot hold a picture of this size");
    const size_t rowBytes = size_t(width) * 4 + 1;
    const int64_t bandRows = int64_t(std::max<size_t>(1, pngBandBytes / rowBytes));
    std::vector<Band> bands(size_t((height + bandRows - 1) / bandRows));
    for (size_t i = 0; i < bands.size(); ++i) {
        bands[i].first = int64_t(i) * bandRows;
        bands[i].last = std::min<int64_t>(height, bands[i].first + bandRows);
    }
    tbb::enumerable_thread_specific<BandWork> work;
    tbb::parallel_for(size_t(0), bands.size(), [&](size_t i) {
        deflateBand(pixels, width, bands[i], i + 1 == bands.size(), work.local());
    });
    work.clear();
    size_t total = 0;
    uLong adler = 1;
    for (const Band& band : bands) {
        if (band.failed) throw EncodeError("zlib could not compress the picture");
        total += band.size + 12;
        adler = adler32_combine(adler, band.adler, z_off_t(band.inputBytes));
    }

    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> out;
    out.reserve(total + 128);
    out.assign(signature, signature + 8);
    std::vector<uint8_t> ihdr;
    be32(ihdr, uint32_t(width));
    be32(ihdr, uint32_t(height));
    // 8 bits a sample, RGBA, deflate, adaptive filtering, not interlaced.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    pngChunk(out, "IHDR", {{ihdr.data(), ihdr.size()}});
    const uint8_t perceptual = 0;
    pngChunk(out, "sRGB", {{&perceptual, 1}});
    if (const uint32_t ppm = pixelsPerMetre(dpi)) {
        std::vector<uint8_t> phys;
        be32(phys, ppm);
        be32(phys, ppm);
        phys.push_back(1); // the unit is the metre
        pngChunk(out, "pHYs", {{phys.data(), phys.size()}});
    }
    // One zlib stream over the IDAT chunks, a band a chunk: the header (deflate, 32 KiB window,
    // a fast level) before the first band, the Adler-32 of all the filtered bytes after the last.
    static constexpr uint8_t zlibHeader[2] = {0x78, 0x5E};
    const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
    constexpr size_t chunkMost = size_t(1) << 30;
    for (size_t i = 0; i < bands.size(); ++i) {
        const uint8_t* data = bands[i].out.get();
        size_t left = bands[i].size;
        bool first = i == 0;
        do {
            const size_t step = std::min(left, chunkMost);
            const bool last = i + 1 == bands.size() && step == left;
            pngChunk(out, "IDAT", {{zlibHeader, first ? 2u : 0u}, {data, step}, {trailer, last ? 4u : 0u}});
            data += step;
            left -= step;
            first = false;
        } while (left > 0);
        bands[i].out.reset();
    }
    pngChunk(out, "IEND", {});
    return out;
}

} // namespace vintor::ImageCodecs
