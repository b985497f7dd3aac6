// The JPEG, TIFF and HEIC writers over the system's codec libraries. Like the
// readers, no library may print, abort or unwind through this layer.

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
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <tbb/parallel_for.h>
#include <libheif/heif.h>
#include <tiffio.h>

namespace vintor::ImageCodecs {

namespace {

// Shared by the JPEG and HEIC writers: 0 becomes 1 and 150 becomes 100.
int64_t clampQuality(int64_t quality) { return std::clamp<int64_t>(quality, 1, 100); }

// MARK: - JPEG

struct JpegWriteError {
    // Must stay the first member: libjpeg holds a pointer to base, and jpegWriteExit() casts it
    // back to the whole struct to reach jump.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, so this jumps back to the setjmp in jpegWrite(),
// which then returns false.
void jpegWriteExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegWriteError*>(c->err)->jump, 1); }
void jpegWriteQuiet(j_common_ptr) {}

// Everything with a destructor lives here, outside the frame that calls setjmp.
struct JpegWriter {
    // Borrowed from the caller: width x height words without padding between rows, needed until
    // jpegWrite() returns.
    const uint32_t* pixels = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    int quality = 92;
    // Dots per inch; 0 leaves libjpeg's default density alone.
    uint16_t density = 0;
    // A restart marker after every row of blocks, so strips can be joined.
    bool restarts = false;
    // After jpegWrite(), cinfo points into error, buffer and size of this same object, so a writer
    // must not be moved or copied from then on.
    jpeg_compress_struct cinfo{};
    JpegWriteError error{};
    // Set once jpeg_create_compress() has returned, so the destructor does not destroy a
    // compressor that was never set up.
    bool created = false;
    // Allocated by jpeg_mem_dest() with malloc, hence std::free in the destructor. Callers copy
    // what they need before the writer goes.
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
    w.error.base.error_exit = jpegWriteExit;
    w.error.base.output_message = jpegWriteQuiet;
    // Has to precede the first libjpeg call that can fail, and comes after the handlers are
    // installed. A later error returns here a second time with 1.
    if (setjmp(w.error.jump)) return false;
    jpeg_create_compress(c);
    w.created = true;
    jpeg_mem_dest(c, &w.buffer, &w.size);
    c->image_width = JDIMENSION(w.width);
    c->image_height = JDIMENSION(w.height);
    // The words' memory order is B, G, R, A: libjpeg-turbo reads them as they are.
    c->input_components = 4;
    // Set before jpeg_set_defaults(), which picks the file's colour space from the input's.
    c->in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(c);
    // TRUE keeps the quantisation values within 8 bits at low quality too. The frame header then
    // stays the baseline 0xC0 one that jpegLayout() looks for.
    jpeg_set_quality(c, w.quality, TRUE);
    if (w.restarts) c->restart_in_rows = 1;
    c->write_JFIF_header = TRUE;
    if (w.density) {
        c->density_unit = 1;
        c->X_density = c->Y_density = w.density;
    }
    jpeg_start_compress(c, TRUE);
    // jpeg_write_scanlines() advances next_scanline, which is what ends the loop.
    while (c->next_scanline < c->image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(w.pixels + int64_t(c->next_scanline) * w.width));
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
    // The file must open with the start marker FF D8 and close with the end marker FF D9; the
    // segments begin right after the first, at 2.
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8 || b[n - 2] != 0xFF || b[n - 1] != 0xD9) return false;
    for (size_t at = 2; at + 4 <= n;) {
        if (b[at] != 0xFF) return false;
        const unsigned marker = b[at + 1];
        // Big-endian, and counting its own two bytes but not the marker's two, hence the at + 2 +
        // length below.
        const size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
        if (length < 2 || at + 2 + length > n) return false;
        // After the marker (2 bytes), the length (2) and the sample precision (1) comes the
        // two-byte height, so it starts at at + 5.
        if (marker == 0xC0 && length >= 7) heightAt = at + 5;
        if (marker == 0xDA) {
            // The coded data follows the scan header directly: a header at 600 with length 12 puts
            // scan at 614. The return below also fails if no frame header came before it.
            scan = at + 2 + length;
            end = n - 2;
            return heightAt != 0 && scan <= end;
        }
        at += 2 + length;
    }
    return false;
}

// MARK: - TIFF

struct TiffOut {
    std::vector<uint8_t> bytes;
    // The position for the next read or write. It may lie past the end of bytes after a seek; a
    // write there fills the gap with zeros.
    uint64_t at = 0;
    bool failed = false;
};

tmsize_t tiffOutRead(thandle_t h, void* out, tmsize_t n) {
    auto* m = static_cast<TiffOut*>(h);
    // Reading at or past the end gives 0 bytes. Near the end the count is cut: 20 bytes asked for
    // at 90 of 100 give 10.
    if (n <= 0 || m->at >= m->bytes.size()) return 0;
    uint64_t count = std::min<uint64_t>(uint64_t(n), m->bytes.size() - m->at);
    std::memcpy(out, m->bytes.data() + m->at, size_t(count));
    m->at += count;
    return tmsize_t(count);
}
tmsize_t tiffOutWrite(thandle_t h, void* in, tmsize_t n) {
    auto* m = static_cast<TiffOut*>(h);
    if (n < 0) return -1;
    try {
        uint64_t end = m->at + uint64_t(n);
        // Grows but never shrinks, since libtiff also seeks back to overwrite bytes it wrote
        // earlier, such as the header's directory offset.
        if (end > m->bytes.size()) m->bytes.resize(size_t(end));
        std::memcpy(m->bytes.data() + m->at, in, size_t(n));
        m->at = end;
    } catch (...) {
        // An exception must not pass through libtiff's C frames, so the failure is remembered here
        // for encodeTiff() and reported to libtiff as -1.
        m->failed = true;
        return -1;
    }
    return n;
}
toff_t tiffOutSeek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<TiffOut*>(h);
    uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->bytes.size() : 0;
    // toff_t is unsigned, so this catches a sum that would wrap: with a base of 100, offsets above
    // UINT64_MAX - 100 are refused.
    if (offset > UINT64_MAX - base) return toff_t(-1);
    m->at = base + offset;
    return m->at;
}
// Nothing to release: the TiffOut belongs to encodeTiff(), which still needs its bytes after the
// close.
int tiffOutClose(thandle_t) { return 0; }
toff_t tiffOutSize(thandle_t h) { return static_cast<TiffOut*>(h)->bytes.size(); }
// 0 says that the file cannot be mapped, so libtiff goes through the read callback.
int tiffOutMap(thandle_t, void**, toff_t*) { return 0; }
void tiffOutUnmap(thandle_t, void*, toff_t) {}
// Returning 1 marks the message as handled, which keeps libtiff from passing it to its global
// handlers.
int tiffOutQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffWriteHandle {
    TIFFOpenOptions* options = nullptr;
    TIFF* tif = nullptr;
    ~TiffWriteHandle() {
        if (tif) TIFFClose(tif);
        if (options) TIFFOpenOptionsFree(options);
    }
};

// MARK: - HEIC

heif_error heifAppend(heif_context*, const void* data, size_t size, void* user) {
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    try {
        // Appends, so the file comes out whole whether libheif delivers it in one call or several.
        out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    } catch (...) {
        return heif_error{heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"};
    }
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

struct HeifWriteHandles {
    heif_context* context = nullptr;
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_image_handle* handle = nullptr;
    // Releases in the reverse of the order of creation, with the context last. Null members are
    // those an early throw left unset.
    ~HeifWriteHandles() {
        if (handle) heif_image_handle_release(handle);
        if (image) heif_image_release(image);
        if (encoder) heif_encoder_release(encoder);
        if (context) heif_context_free(context);
    }
};

void startHeifWriting() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

} // namespace

std::vector<uint8_t> encodeJpeg(const uint32_t* pixels, int64_t width, int64_t height, double dpi, int64_t quality) {
    // JPEG holds at most 65,535 pixels a side; libjpeg refuses above 65,500.
    if (!pixels || width < 1 || height < 1 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        throw EncodeError("JPEG cannot hold a picture of this size");
    double d = std::round(dpi);
    // Written as !(d >= 1) so that NaN also gives 0. Otherwise 0.4 gives 0, 72.4 gives 72 and
    // 70,000 gives 65,535.
    const uint16_t density = !(d >= 1) ? 0 : d >= 65535 ? 65535 : uint16_t(d);
    const int q = int(clampQuality(quality));
    // Rounded up: 300 rows make 3 strips, while 256 rows make 2 and take the single-pass way
    // below.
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
    // One char per strip, not vector<bool>, whose packed bits would make neighbouring strips write
    // to the same byte from different threads.
    std::vector<char> written(static_cast<size_t>(strips), 0);
    tbb::parallel_for(int64_t(0), strips, [&](int64_t k) {
        JpegWriter& w = parts[size_t(k)];
        const int64_t first = k * jpegStripRows;
        w.pixels = pixels + first * width;
        w.width = width;
        // The last strip alone may be short: of 300 rows, strip 2 starts at 256 and has 44. A
        // short strip in the middle would break both the block rows and the restart count.
        w.height = std::min(jpegStripRows, height - first);
        w.quality = q;
        w.density = density;
        w.restarts = true;
        // Failure is recorded here and thrown after the parallel loop, once all strips have
        // finished.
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
            // The first strip's headers serve the whole picture, with its tables and restart
            // interval. Its height of 128 is then overwritten, high byte first: 300 becomes 01 2C.
            out.assign(w.buffer, w.buffer + scans[0].first);
            out[heightAt] = uint8_t(height >> 8);
            out[heightAt + 1] = uint8_t(height);
        }
        total += scans[size_t(k)].second - scans[size_t(k)].first + 2;
    }
    out.reserve(out.size() + total + 2);
    for (int64_t k = 0; k < strips; ++k) {
        const JpegWriter& w = parts[size_t(k)];
        // Just the coded data is taken from each strip, without its headers and end marker.
        out.insert(out.end(), w.buffer + scans[size_t(k)].first, w.buffer + scans[size_t(k)].second);
        // The marker after the strip's last row of blocks: RST7, as eight rows make a strip.
        if (k + 1 < strips) out.insert(out.end(), {0xFF, 0xD7});
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

std::vector<uint8_t> encodeTiff(const uint32_t* pixels, int64_t width, int64_t height, double dpi) {
    if (!pixels || width < 1 || height < 1 || width > int64_t(UINT32_MAX) || height > int64_t(UINT32_MAX))
        throw EncodeError("TIFF cannot hold a picture of this size");
    // Declared before the handle so that it is destroyed after it: when an exception leaves early,
    // TIFFClose() may still write into this buffer.
    TiffOut out;
    TiffWriteHandle t;
    t.options = TIFFOpenOptionsAlloc();
    if (!t.options) throw EncodeError("libtiff could not start");
    TIFFOpenOptionsSetErrorHandlerExtR(t.options, tiffOutQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(t.options, tiffOutQuiet, nullptr);
    // Big TIFF only when the classic file's 4 GiB could not hold the pixels.
    const bool big = uint64_t(width) * uint64_t(height) * 4 > (uint64_t(3) << 30);
    // Mode "w8" writes BigTIFF. The switch comes at 3 GiB of raw pixels, below the classic limit
    // because LZW can make noisy data larger: 30,000 x 30,000 pixels are 3.6 billion bytes and go
    // over it.
    t.tif = TIFFClientOpenExt("picture", big ? "w8" : "w", &out, tiffOutRead, tiffOutWrite, tiffOutSeek, tiffOutClose,
                              tiffOutSize, tiffOutMap, tiffOutUnmap, t.options);
    if (!t.tif) throw EncodeError("libtiff could not start");
    TIFF* tif = t.tif;
    // Declares the fourth sample as alpha that has not been multiplied into the colours; the
    // words' bytes are stored as they come.
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    // The && chain fixes the order, which matters twice: the predictor field exists only once LZW
    // is chosen, and TIFFDefaultStripSize() works from the width and sample fields set before it.
    // The first refusal stops the chain.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8)) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4)) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB)) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) &&
              TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW)) &&
              TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL)) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT)) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    // A zero, negative, infinite or NaN dpi leaves the resolution fields out.
    if (ok && std::isfinite(dpi) && dpi > 0) {
        ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi)) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi)) &&
             TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    }
    if (!ok) throw EncodeError("libtiff refused the picture's fields");
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int64_t y = 0; y < height; ++y) {
        const uint32_t* in = pixels + y * width;
        uint8_t* o = row.data();
        for (int64_t x = 0; x < width; ++x, o += 4) {
            uint32_t p = in[x];
            // The words are 0xAARRGGBB and TIFF wants R, G, B, A: 0xFF102030 becomes 10 20 30 FF.
            // Shifting keeps this independent of the machine's byte order.
            o[0] = uint8_t(p >> 16);
            o[1] = uint8_t(p >> 8);
            o[2] = uint8_t(p);
            o[3] = uint8_t(p >> 24);
        }
        // Rows go in from top to bottom, as libtiff cannot write compressed rows in arbitrary
        // order.
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) throw EncodeError("libtiff could not write a row");
    }
    if (!TIFFWriteDirectory(tif)) throw EncodeError("libtiff could not finish the file");
    // Closed by hand because closing can still write: the failed flag and the bytes are final
    // after this. The null below stops the destructor from closing it again.
    TIFFClose(t.tif);
    t.tif = nullptr;
    if (out.failed) throw std::bad_alloc();
    // A member of a local is not moved on return by itself, so without std::move the whole file
    // would be copied.
    return std::move(out.bytes);
}

bool canEncodeHeic() {
    startHeifWriting();
    // Room for one encoder is enough, as the question is merely whether there is any.
    const heif_encoder_descriptor* found[1];
    return heif_get_encoder_descriptors(heif_compression_HEVC, nullptr, found, 1) > 0;
}

// HEIF has no resolution field of its own: it travels in a small EXIF block,
// little-endian TIFF with X and Y resolution in inches.
std::vector<uint8_t> resolutionExif(double dpi) {
    // The resolution is stored as a fraction over 100: 72.5 dpi becomes 7250/100. The lower bound
    // keeps it above zero; the caller has already ruled out NaN and infinity.
    const uint32_t hundredths = uint32_t(std::clamp(std::round(dpi * 100), 1.0, 4294967295.0));
    // Header, three directory entries, the next-directory offset, then the two fractions.
    constexpr size_t values = 8 + 2 + 3 * 12 + 4;
    // The fractions start at 8 + 2 + 36 + 4 = 50 and take 8 bytes each, so the block is 66 bytes
    // long.
    std::vector<uint8_t> b(values + 16, 0);
    size_t at = 0;
    auto u16 = [&](uint32_t v) {
        b[at++] = uint8_t(v);
        b[at++] = uint8_t(v >> 8);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u16('I' | 'I' << 8);
    u16(42);
    u32(8);
    u16(3);
    // Each entry is tag, type 5 (a fraction), count 1 and an offset. Eight bytes do not fit an
    // entry's four-byte value field, so it points to 50 for X and 58 for Y.
    for (uint32_t tag : {0x011Au, 0x011Bu}) {
        u16(tag);
        u16(5);
        u32(1);
        u32(uint32_t(tag == 0x011A ? values : values + 8));
    }
    u16(0x0128);
    u16(3);
    u32(1);
    // The unit, 2 for inch, is a 16-bit value. Written as 32 bits in little-endian order, it lands
    // in the first two bytes of the field with zeros after it.
    u32(2);
    // No further directory follows.
    u32(0);
    for (int i = 0; i < 2; ++i) {
        u32(hundredths);
        u32(100);
    }
    return b;
}

std::vector<uint8_t> encodeHeic(const uint32_t* pixels, int64_t width, int64_t height, int64_t quality, double dpi) {
    startHeifWriting();
    if (!pixels || width < 1 || height < 1 || width > INT_MAX || height > INT_MAX)
        throw EncodeError("HEIC cannot hold a picture of this size");
    HeifWriteHandles k;
    k.context = heif_context_alloc();
    if (!k.context) throw EncodeError("libheif could not start");
    if (heif_context_get_encoder_for_format(k.context, heif_compression_HEVC, &k.encoder).code != heif_error_Ok ||
        !k.encoder)
        throw EncodeError("no HEVC encoder");
    heif_encoder_set_lossy_quality(k.encoder, int(clampQuality(quality)));
    // Three bytes a pixel, so alpha is dropped: the loop below copies R, G and B out of each word.
    if (heif_image_create(int(width), int(height), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &k.image).code !=
            heif_error_Ok ||
        heif_image_add_plane(k.image, heif_channel_interleaved, int(width), int(height), 8).code != heif_error_Ok)
        throw EncodeError("libheif could not make the picture");
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(k.image, heif_channel_interleaved, &stride);
    // libheif may pad its rows, so the stride can exceed width * 3 and rows are addressed by it.
    // For 1,000 pixels anything under 3,000 bytes is refused.
    if (!plane || stride < width * 3) throw EncodeError("libheif could not make the picture");
    for (int64_t y = 0; y < height; ++y) {
        const uint32_t* in = pixels + y * width;
        uint8_t* o = plane + y * stride;
        for (int64_t x = 0; x < width; ++x, o += 3) {
            o[0] = uint8_t(in[x] >> 16);
            o[1] = uint8_t(in[x] >> 8);
            o[2] = uint8_t(in[x]);
        }
    }
    if (heif_context_encode_image(k.context, k.image, k.encoder, nullptr, &k.handle).code != heif_error_Ok)
        throw EncodeError("the HEVC encoder failed");
    if (dpi > 0 && std::isfinite(dpi)) {
        const std::vector<uint8_t> exif = resolutionExif(dpi);
        // Needs the handle that the encoding returned, and has to come before heif_context_write()
        // for the block to be in the file.
        if (heif_context_add_exif_metadata(k.context, k.handle, exif.data(), int(exif.size())).code != heif_error_Ok)
            throw EncodeError("libheif could not add the resolution");
    }
    std::vector<uint8_t> out;
    heif_writer writer{1, heifAppend};
    // An out-of-memory error from heifAppend() comes back through libheif as a failed write and is
    // thrown here.
    if (heif_context_write(k.context, &writer, &out).code != heif_error_Ok) throw EncodeError("libheif could not write");
    return out;
}

} // namespace vintor::ImageCodecs
