// TIFF through libtiff: reading the largest page (its samples as stored where
// libtiff's RGBA reader would spoil them) and writing 8-bit RGBA.

#include "VintorPlatform/ImageCodecs.hpp"

#include "VintorPlatform/CodecSupport.hpp"
#include "VintorPlatform/ColourProfiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <tiffio.h>

namespace vintor::ImageCodecs {

using namespace detail;

namespace {

// What reading and writing share: files live in memory, never mapped, and
// libtiff's messages are kept quiet.
int tiffClose(thandle_t) { return 0; }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}
// Any result but 0 tells libtiff the message is dealt with, so it goes no further to the
// process-wide handlers.
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Closes the file before freeing its options. Both users declare this after the memory the
// callbacks work on, so that memory is still alive when TIFFClose runs on an early return or a
// throw. Code that closes tif itself has to null it, or it would be closed twice.
struct TiffHandle {
    TIFFOpenOptions* options = nullptr;
    TIFF* tif = nullptr;
    ~TiffHandle() {
        if (tif) TIFFClose(tif);
        if (options) TIFFOpenOptionsFree(options);
    }
};

// Reading

// TIFF directories looked at when choosing the largest page.
constexpr int64_t tiffMaxPages = 65536;

// The bytes are borrowed and must outlive the TIFF handle. The position may lie past size:
// tiffSeek allows it, and tiffRead then gives 0 bytes.
struct TiffMemory {
    const uint8_t* data;
    size_t size;
    uint64_t at = 0;
};

// Gives what is left when less than n remains: with size 10 and at 8, a request for 4 bytes copies
// 2 and leaves at on 10, and the next request gets 0.
tmsize_t tiffRead(thandle_t h, void* out, tmsize_t n) {
    auto* m = static_cast<TiffMemory*>(h);
    if (n <= 0 || m->at >= m->size) return 0;
    uint64_t count = std::min<uint64_t>(uint64_t(n), m->size - m->at);
    std::memcpy(out, m->data + m->at, size_t(count));
    m->at += count;
    return tmsize_t(count);
}
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }
// The offset is unsigned, so the test against UINT64_MAX - base catches a sum that would wrap
// round. Such a seek returns -1 and leaves the position as it was.
toff_t tiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<TiffMemory*>(h);
    uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->size : 0;
    if (offset > UINT64_MAX - base) return toff_t(-1);
    m->at = base + offset;
    return m->at;
}
toff_t tiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->size; }

// Counts libtiff's errors, silently: while pixels are read each one is a
// strip or tile lost.
int tiffCounted(TIFF*, void* count, const char*, const char*, va_list) {
    // In decodeTiff the count is its local errors, which it sets back to 0 just before the RGBA
    // reader fetches pixels.
    if (count) ++*static_cast<int64_t*>(count);
    return 1;
}

// What a strip or tile that failed cost: the file ends before the picture
// does when any of them reaches past its last byte.
Damage tiffLoss(TIFF* tif, uint64_t size) {
    // Looks through the strips or tiles of the current directory, not just those that failed.
    // Testing at > size first keeps size - at from wrapping. With size 1000, a strip at 900 of 200
    // bytes gives 200 > 100 and so endsEarly; if all of them lie within the file, the fault is in
    // the data itself.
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

// Samples read as stored, for the layouts whose depth or alpha libtiff's RGBA
// reader would spoil: it cuts 16-bit grey to its high byte, premultiplies
// alpha at 8 bits (so faint pixels lose their colour) and refuses floating
// point and 16-bit CMYK altogether.
enum class SampleKind { u8, u16, f16, f32, f64 };

// Filled by directLayout, then read by readDirect, loadRow and finishRow. bytes must stay the
// width of one sample of kind, since buffers are sized with bytes and read by kind.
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

// Decides which of decodeTiff's two ways a page takes: true for samples readDirect can handle,
// false to leave the page to libtiff's RGBA reader (palettes, YCbCr, depths below 8 bits). After
// false, d may be half filled and must not be used.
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
    // The limit of 16 matches the array of row pointers in readDirect, which holds one for each
    // sample when planes are separate.
    if (d.spp < d.colours || d.spp > 16) return false;
    uint16_t extras = 0;
    uint16_t* kinds = nullptr;
    // Just the first extra sample is considered for alpha. One of an unspecified kind leaves alpha
    // at -1, and the page is read as opaque.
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
    // Keeps the alpha index inside the pixel: a file with 3 samples, all of them colours, that
    // still declares an alpha would have index 3, one past its last sample.
    if (d.alpha >= int(d.spp)) d.alpha = -1;
    return true;
}

// Splits the half into 5 exponent and 10 mantissa bits. 0x3800 has e = 14 and m = 0, giving 1024 *
// 2^-11 = 0.5. Exponent 0 holds the subnormals, which have no implied leading bit; 31 holds
// infinity and NaN, which unitTo16 turns into an end of the range or 0.
float halfToFloat(uint16_t h) {
    const int e = (h >> 10) & 31, m = h & 1023;
    float v = e == 0 ? std::ldexp(float(m), -24) : e == 31 ? (m ? NAN : INFINITY) : std::ldexp(float(m | 1024), e - 25);
    return h & 0x8000 ? -v : v;
}

// Written as !(v > 0) so that NaN also gives 0. Values of 1 and above are cut to 65535 before the
// cast, which could not hold them; 0.5 becomes 32768.
uint16_t unitTo16(double v) {
    if (!(v > 0)) return 0;
    return v >= 1 ? 65535 : uint16_t(v * 65535 + 0.5);
}

// i counts samples, not bytes. Multiplying by 257 spreads 8 bits over the whole 16-bit range (255
// becomes 65535), and to8 brings the same value back. The wider kinds are copied out with memcpy
// because p need not be aligned for them.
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
    // The step is five channels whatever the layout, so alpha is found at index 4. Grey and RGB
    // leave the unused colour channels with old values, which finishRow does not read.
    for (uint32_t x = 0; x < w; ++x, out += 5) {
        // With separate planes, sample s has a row of its own; otherwise samples are interleaved,
        // and sample 1 of pixel 3 at 4 samples a pixel is number 13.
        auto at = [&](int s) {
            return d.separate ? load<K>(planes[s], x) : load<K>(planes[0], size_t(x) * d.spp + size_t(s));
        };
        for (int c = 0; c < d.colours; ++c) out[c] = at(c);
        uint32_t a = d.alpha >= 0 ? at(d.alpha) : 65535u;
        out[4] = uint16_t(a);
        // Divides the alpha back out with rounding: colour 16384 under alpha 32768 becomes 32768.
        // The largest product, 65535 * 65535 plus half of alpha, still fits 32 bits. A colour
        // above its alpha is capped, and alpha 0 gives 0 instead of a division by zero.
        if (d.associated && a < 65535)
            for (int c = 0; c < d.colours; ++c)
                out[c] = a == 0 ? 0 : uint16_t(std::min<uint32_t>(65535, (uint32_t(out[c]) * 65535 + a / 2) / a));
    }
}

// Rounds to the nearest step. The product is at most 65535 * 255, well within 32 bits.
constexpr uint32_t to8(uint32_t v) { return (v * 255 + 32767) / 65535; }

// 16-bit channels to pixel words; CMYK through the file's profile when it has one.
void finishRow(const DirectTiff& d, uint16_t* in, uint32_t w, const ProfileTransform* cmyk, uint32_t* out) {
    // Produces 0xAARRGGBB words. With a CMYK profile the input row is overwritten, so it has to be
    // loaded afresh for each row, as readDirect does.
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
            // Alpha has to be stored in this pass: the packing below overwrites the fifth channel,
            // and the samples handed to the transform carry no alpha.
            out[x] = a;
        }
    }
    // Going upwards makes packing in place work, since no sample is overwritten before it is read:
    // pixel 1 moves from 5..8 to 4..7, pixel 2 from 10..13 to 8..11.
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
    // Strips and tiles are both brought to one form, a band of bandH rows of bandW pixels, one
    // plane after another. The row loop at the end then needs to know nothing of tiles.
    const bool tiled = TIFFIsTiled(tif) != 0;
    uint32_t bandW = w, bandH = 0, tileW = 0;
    if (tiled) {
        uint32_t tileH = 0;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileW) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileH) ||
            tileW == 0 || tileH == 0)
            return false;
        // Rounded up to whole tiles so that the last tile of a row can be copied in full: a width
        // of 1000 with tiles of 256 gives 1024.
        bandW = uint32_t(std::min<uint64_t>((uint64_t(w) + tileW - 1) / tileW * tileW, UINT32_MAX));
        bandH = tileH;
    } else {
        // A file without this tag gets libtiff's default, the largest 32-bit number, meaning one
        // strip for the whole picture; the cut to h below makes a usable height of it.
        uint32_t rows = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        if (rows == 0) return false;
        bandH = rows;
    }
    bandH = std::min(bandH, h);
    const int planes = d.separate ? d.spp : 1;
    // Bytes a pixel takes within one plane: 16-bit RGB has 6 when interleaved and 2 when its
    // planes are separate.
    const uint64_t pixelBytes = uint64_t(d.bytes) * (d.separate ? 1 : d.spp);
    const uint64_t rowBytes = uint64_t(bandW) * pixelBytes;
    // Divides the limit instead of multiplying the sizes, so a huge size cannot wrap and pass.
    // After this test planeBytes * planes is known to fit in maxBytes.
    if (rowBytes == 0 || bandH > maxBytes / rowBytes / uint64_t(planes)) return false;
    const uint64_t planeBytes = rowBytes * bandH;
    std::vector<uint8_t> band, tile;
    std::vector<uint16_t> wide;
    try {
        band.resize(size_t(planeBytes * uint64_t(planes)));
        wide.resize(size_t(w) * 5);
        if (tiled) {
            const tmsize_t n = TIFFTileSize(tif);
            // The copy below takes bandH rows of tileW pixels from this buffer, so a tile libtiff
            // reports as smaller must be turned down here.
            if (n <= 0 || uint64_t(n) > maxBytes || uint64_t(n) < pixelBytes * tileW * bandH) return false;
            tile.resize(size_t(n));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::unique_ptr<ProfileTransform> cmyk;
    if (d.colours == 4 && !profile.empty()) {
        // When no transform can be made from the profile, the pointer is reset and finishRow falls
        // back on fromCMYK.
        cmyk = std::make_unique<ProfileTransform>(profile, TYPE_CMYK_16, TYPE_BGRA_8, 0);
        if (!*cmyk) cmyk.reset();
    }
    const uint8_t* rows[16];
    bool anyRead = false;
    for (uint32_t y0 = 0; y0 < h; y0 += bandH) {
        const uint32_t count = std::min(bandH, h - y0);
        // Without this, a strip that fails would show the rows of the band before it. The tile
        // buffer is cleared for the same reason.
        std::fill(band.begin(), band.end(), 0);
        for (int p = 0; p < planes; ++p) {
            uint8_t* plane = band.data() + size_t(planeBytes) * size_t(p);
            if (!tiled) {
                // y0 moves in steps of the strip height, so each pass reads one whole strip a
                // plane. A negative result is a failure; the loop goes on, because later strips
                // may still be readable.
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
        // The last band can be shorter: 100 rows in bands of 16 leave 4 at y0 = 96, and the
        // padding rows of a tile below them are dropped.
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

} // namespace

// Without a target, just the header is filled. With one, the page goes through readDirect when
// directLayout accepts it, otherwise through libtiff's RGBA reader; both ways end in
// canvas.finish, which is given width and height. The header is filled before the size is judged,
// so a picture refused as tooBig still reports its sides.
Status detail::decodeTiff(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
                          int64_t& width, int64_t& height) {
    silenceTiff();
    TiffMemory memory{data, size};
    TiffHandle t;
    t.options = TIFFOpenOptionsAlloc();
    if (!t.options) return Status::unreadable;
    int64_t errors = 0;
    // Caps what libtiff may allocate at one time, so that sizes claimed by the file cannot demand
    // more than the pixel limit warrants.
    TIFFOpenOptionsSetMaxSingleMemAlloc(t.options, tmsize_t(workingBytes(maxPixels)));
    TIFFOpenOptionsSetErrorHandlerExtR(t.options, tiffCounted, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(t.options, tiffQuiet, nullptr);
    // The m in the mode turns off memory mapping, so the file is read through tiffRead and
    // tiffSeek.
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
        // Reset for each directory: TIFFGetField leaves its output alone when a tag is absent, and
        // the page before would otherwise lend its size.
        uint32_t w = 0, h = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        uint64_t area = uint64_t(w) * h;
        // The test for index 0 makes the first page the choice even when its area is 0.
        if (index == 0 || area > best) {
            best = area;
            hd.chosen = index;
        }
        ++index;
    } while (index < tiffMaxPages && TIFFReadDirectory(tif));
    hd.images = index;
    // The walk ends on the last directory, so the chosen one has to be made current again before
    // its tags and pixels are read.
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
    // Reduced to three classes: floating point of any depth counts as 32, integers above 8 bits as
    // 16, and all else, 1-bit pages included, as 8.
    hd.bits = format == SAMPLEFORMAT_IEEEFP ? 32 : bits > 8 ? 16 : 8;
    hd.cmyk = photometric == PHOTOMETRIC_SEPARATED;
    hd.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    // A resolution without a unit leaves dpi untouched. One in centimetres is converted: 100
    // becomes 254.
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resolution) && std::isfinite(resolution)) {
        if (unit == RESUNIT_INCH) hd.dpi = resolution;
        else if (unit == RESUNIT_CENTIMETER) hd.dpi = double(resolution) * 2.54;
    }
    uint32_t iccSize = 0;
    void* icc = nullptr;
    std::vector<uint8_t> profile;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0) {
        hd.hadProfile = true;
        // Copied because the bytes belong to libtiff, and just when there are pixels to convert.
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
        // A CMYK profile has already done its work inside readDirect, so matching is left to the
        // other layouts.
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
    // Errors met while walking the directories must not be taken for lost strips.
    errors = 0;
    bool ok = canvas.open(*target, w, h, hd.orientation) && TIFFRGBAImageGet(&image, canvas.px, w, h);
    // Kept in a local because image is given up on the next line. Any alpha means premultiplied
    // here, as libtiff multiplies straight alpha in too.
    bool premultiplied = image.alpha != 0;
    TIFFRGBAImageEnd(&image);
    if (!ok) return Status::unreadable;
    if (errors > 0) note(hd.damage, tiffLoss(tif, size));
    // libtiff packs 0xAABBGGRR with alpha premultiplied.
    uint32_t* px = canvas.px;
    int64_t count = int64_t(w) * h;
    for (int64_t i = 0; i < count; ++i) {
        uint32_t p = px[i];
        // Swaps red and blue and leaves alpha and green in place: 0x80112233 becomes 0x80332211.
        p = (p & 0xFF00FF00u) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
        px[i] = premultiplied ? unpremultiplied(p) : p;
    }
    // Has to follow the loop above: a profile describes straight colours in their proper channels.
    if (!profile.empty() && !hd.cmyk) matchToSRGB(profile, px, count);
    canvas.finish(width, height);
    return Status::ok;
}


// Writing

namespace {

// The file being written, grown in memory. No exception may pass through libtiff's C code, so a
// failed allocation is kept in failed and encodeTiff throws once libtiff is done.
struct TiffOut {
    std::vector<uint8_t> bytes;
    uint64_t at = 0;
    bool failed = false;
};

// Writing needs reading as well: libtiff goes back to directories already written to link the next
// one in.
tmsize_t tiffOutRead(thandle_t h, void* out, tmsize_t n) {
    auto* m = static_cast<TiffOut*>(h);
    if (n <= 0 || m->at >= m->bytes.size()) return 0;
    uint64_t count = std::min<uint64_t>(uint64_t(n), m->bytes.size() - m->at);
    std::memcpy(out, m->bytes.data() + m->at, size_t(count));
    m->at += count;
    return tmsize_t(count);
}
// Grows the buffer just when the write passes its end: at 90 of 100 bytes, 20 more make it 110,
// while a write inside patches bytes in place. After a seek past the end, resize fills the gap
// with zeros.
tmsize_t tiffOutWrite(thandle_t h, void* in, tmsize_t n) {
    auto* m = static_cast<TiffOut*>(h);
    if (n < 0) return -1;
    try {
        uint64_t end = m->at + uint64_t(n);
        if (end > m->bytes.size()) m->bytes.resize(size_t(end));
        std::memcpy(m->bytes.data() + m->at, in, size_t(n));
        m->at = end;
    } catch (...) {
        m->failed = true;
        return -1;
    }
    return n;
}
toff_t tiffOutSeek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<TiffOut*>(h);
    uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->bytes.size() : 0;
    if (offset > UINT64_MAX - base) return toff_t(-1);
    m->at = base + offset;
    return m->at;
}
toff_t tiffOutSize(thandle_t h) { return static_cast<TiffOut*>(h)->bytes.size(); }

} // namespace

// Writes the same pixels as every one of the pages. Throws EncodeError when the arguments or
// libtiff rule the file out, and bad_alloc when memory runs out.
std::vector<uint8_t> encodeTiff(const uint32_t* pixels, int64_t width, int64_t height, double dpi, int64_t pages) {
    if (!pixels || pages < 1 || pages > 65535 || width < 1 || height < 1 || width > int64_t(UINT32_MAX) ||
        height > int64_t(UINT32_MAX))
        throw EncodeError("TIFF cannot hold a picture of this size");
    TiffOut out;
    TiffHandle t;
    t.options = TIFFOpenOptionsAlloc();
    if (!t.options) throw EncodeError("libtiff could not start");
    TIFFOpenOptionsSetErrorHandlerExtR(t.options, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(t.options, tiffQuiet, nullptr);
    // Big TIFF only when the classic file's 4 GiB could not hold the pixels.
    const bool big = uint64_t(width) * uint64_t(height) * 4 > (uint64_t(3) << 30) / uint64_t(pages);
    // The mode w8 asks for Big TIFF. The line is drawn at 3 GiB of uncompressed pixels over all
    // pages, so two pages may have 1.5 GiB each before it is chosen.
    t.tif = TIFFClientOpenExt("picture", big ? "w8" : "w", &out, tiffOutRead, tiffOutWrite, tiffOutSeek, tiffClose,
                              tiffOutSize, tiffMap, tiffUnmap, t.options);
    if (!t.tif) throw EncodeError("libtiff could not start");
    TIFF* tif = t.tif;
    for (int64_t page = 0; page < pages; ++page) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        // The order matters: libtiff checks the extra samples against the samples per pixel, knows
        // the predictor tag once LZW is chosen, and works out the default strip size from the
        // fields set before it. All are set again for each page, since TIFFWriteDirectory starts
        // an empty directory.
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
        // A dpi that is zero, negative or not finite leaves the resolution tags out.
        if (ok && std::isfinite(dpi) && dpi > 0) {
            ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi)) &&
                 TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi)) &&
                 TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        }
        if (!ok) throw EncodeError("libtiff refused the picture's fields");
        std::vector<uint8_t> row(size_t(width) * 4);
        for (int64_t y = 0; y < height; ++y) {
            rgbaRow(pixels, width, y, row.data());
            if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0)
                throw EncodeError("libtiff could not write a row");
        }
        if (!TIFFWriteDirectory(tif)) throw EncodeError("libtiff could not finish the file");
    }
    // Closed by hand because closing may still write, and both the bytes and the failed flag are
    // final after it. TIFFClose returns nothing, so that flag is the sign of a write that failed
    // this late.
    TIFFClose(t.tif);
    t.tif = nullptr;
    if (out.failed) throw std::bad_alloc();
    // The move is needed: bytes is a member of out, and returning it plainly would copy the whole
    // file.
    return std::move(out.bytes);
}

} // namespace vintor::ImageCodecs
