#include "ImageSamples.hpp"
#include "TempFolder.hpp"
#include "VintorEngine/Files/Bmp.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/PictureCodecs.hpp"
#include "VintorPlatform/ImageCodecs.hpp"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <zlib.h>

using namespace vintor;
using ImageCodecs::Format;
using ImageCodecs::Status;
using namespace testfiles;

namespace {

Bytes makeWebP(const Pixels& p) {
    std::vector<uint8_t> bgra;
    for (uint32_t c : p.px) bgra.insert(bgra.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
    uint8_t* out = nullptr;
    size_t n = WebPEncodeLosslessBGRA(bgra.data(), int(p.w), int(p.h), int(p.w * 4), &out);
    Bytes b(out, out + n);
    WebPFree(out);
    return b;
}

heif_error heifWrite(heif_context*, const void* data, size_t size, void* user) {
    auto* out = static_cast<Bytes*>(user);
    out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// An AVIF file, or nothing when this libheif has no AV1 encoder. (Its HEVC
// encoder leaks, so HEIC files come from the fuzz seeds instead.)
Bytes makeAvif(const Pixels& p) {
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    Bytes out;
    if (heif_context_get_encoder_for_format(ctx, heif_compression_AV1, &encoder).code == heif_error_Ok) {
        heif_image* image = nullptr;
        heif_image_create(int(p.w), int(p.h), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, int(p.w), int(p.h), 8);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int64_t y = 0; y < p.h; ++y)
            for (int64_t x = 0; x < p.w; ++x) {
                uint32_t c = p.at(x, y);
                uint8_t* q = plane + y * stride + x * 3;
                q[0] = uint8_t(c >> 16);
                q[1] = uint8_t(c >> 8);
                q[2] = uint8_t(c);
            }
        heif_encoder_set_lossy_quality(encoder, 95);
        heif_context_encode_image(ctx, image, encoder, nullptr, nullptr);
        heif_writer writer{1, heifWrite};
        heif_context_write(ctx, &writer, &out);
        heif_image_release(image);
        heif_encoder_release(encoder);
    }
    heif_context_free(ctx);
    return out;
}

// An RGB profile with wide primaries, as a camera or editor might embed.

// The profile as ICC bytes; the profile is closed.
Bytes profileBytes(cmsHPROFILE profile) {
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(profile, nullptr, &n);
    Bytes b(n);
    cmsSaveProfileToMem(profile, b.data(), &n);
    cmsCloseProfile(profile);
    return b;
}

Bytes wideProfile(bool srgb) {
    cmsHPROFILE profile;
    if (srgb) {
        profile = cmsCreate_sRGBProfile();
    } else {
        cmsCIExyY white = {0.3127, 0.3290, 1.0};
        cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}};
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        cmsToneCurve* curves[3] = {gamma, gamma, gamma};
        profile = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsMLU* name = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(name, "en", "US", "Wide test RGB");
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, name);
        cmsMLUfree(name);
        cmsFreeToneCurve(gamma);
    }
    return profileBytes(profile);
}

// The fuzz seeds in the test tree. Not found through __FILE__: a compiler
// cache with a base folder makes that path relative to the build folder.
std::filesystem::path seeds() { return testfiles::sourceFolder() / "Tests" / "Fuzz" / "seeds" / "ImageDecode"; }

Bytes seed(const std::string& name) {
    std::ifstream in(seeds() / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Checks

ImageCodecs::Picture decoded(const Bytes& b, int64_t limit = ImageFiles::maxPixels) {
    return PictureCodecs::decode(b.data(), b.size(), limit);
}

void expectPixels(const ImageCodecs::Picture& got, const Pixels& want, int tolerance) {
    ASSERT_EQ(got.status, Status::ok);
    ASSERT_EQ(got.width, want.w);
    ASSERT_EQ(got.height, want.h);
    ASSERT_EQ(got.pixels.size(), want.px.size());
    for (size_t i = 0; i < want.px.size(); ++i)
        EXPECT_LE(channelDistance(got.pixels[i], want.px[i]), tolerance)
            << "pixel " << i << std::hex << ": got " << got.pixels[i] << ", want " << want.px[i];
}

std::string messageOf(const Bytes& b, const std::string& name, int64_t limit = ImageFiles::maxPixels) {
    try {
        ImageFiles::decode(b.data(), b.size(), name, limit);
    } catch (const ImageFileError& e) {
        return e.what();
    }
    return "";
}

// A JPEG of 8 x 8 pixels whose frame header claims any size.
Bytes jpegClaiming(uint16_t w, uint16_t h) {
    Bytes b = makeJpeg(blocks(8, 8), {});
    for (size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = uint8_t(h >> 8);
            b[i + 6] = uint8_t(h);
            b[i + 7] = uint8_t(w >> 8);
            b[i + 8] = uint8_t(w);
            return b;
        }
    ADD_FAILURE() << "no frame header";
    return b;
}

} // namespace

// Round trips

TEST(ImageCodecs, LosslessFilesComeBackExactly) {
    const Pixels alpha = sample(true);
    struct Case {
        const char* what;
        Bytes file;
        Format format;
    };
    const Case cases[] = {
        {"png", makePng(alpha), Format::png},
        {"interlaced png", makePng(alpha, {.interlaced = true}), Format::png},
        {"tiff", makeTiff({tiffPage(alpha)}), Format::tiff},
        {"webp", makeWebP(alpha), Format::webp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PictureCodecs::sniff(c.file.data(), c.file.size()), c.format);
        auto got = decoded(c.file);
        EXPECT_EQ(got.header.format, c.format);
        EXPECT_EQ(got.header.images, 1);
        // Straight colour under any alpha, TIFF's unassociated alpha included.
        expectPixels(got, alpha, 0);
    }
}

TEST(ImageCodecs, LossyFilesComeBackClose) {
    const Pixels flat = blocks(32, 16);
    const Bytes avif = makeAvif(flat);
    struct Case {
        const char* what;
        Bytes file;
        Format format;
        int tolerance;
    };
    std::vector<Case> cases = {
        {"jpeg", makeJpeg(flat), Format::jpeg, 6},
        {"progressive jpeg", makeJpeg(flat, {.progressive = true}), Format::jpeg, 6},
    };
    if (!avif.empty()) cases.push_back({"avif", avif, Format::heif, 12});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PictureCodecs::sniff(c.file.data(), c.file.size()), c.format);
        expectPixels(decoded(c.file), flat, c.tolerance);
    }
}

TEST(ImageCodecs, EveryFuzzSeedDecodes) {
    // The seeds are small pictures of every kind, HEIC among them: each must
    // stay a picture, or the fuzzing starts from nothing.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds())) {
        SCOPED_TRACE(entry.path().filename().string());
        Bytes b = seed(entry.path().filename().string());
        std::string ext = entry.path().extension().string().substr(1);
        DecodedPicture got;
        EXPECT_NO_THROW(got = ImageFiles::decode(b, "seed"));
        // Every kind is told by its bytes, and the name agrees.
        if (ext == "jpg") ext = "jpeg";
        if (ext == "tif") ext = "tiff";
        EXPECT_NE(got.kind.find(ext), std::string::npos) << got.kind;
        // The cut ones start the fuzzing on pictures read in part.
        EXPECT_EQ(got.lost.empty(), entry.path().stem() != "cut") << got.lost;
        ++count;
    }
    EXPECT_GE(count, 15);
    // The HEIC seed is 8 x 8, half of it half transparent.
    auto heic = decoded(seed("alpha.heic"));
    ASSERT_EQ(heic.status, Status::ok);
    EXPECT_EQ(heic.width, 8);
    EXPECT_EQ(heic.pixels[0] >> 24, 255u);
    EXPECT_NEAR(int(heic.pixels[7] >> 24), 128, 8);
}

TEST(ImageCodecs, GreyPaletteAndSixteenBitPngsBecomeEightBitColour) {
    Pixels two{2, 1, {}};
    PngOptions grey{.colour = PNG_COLOR_TYPE_GRAY, .depth = 8, .rows = {{0, 200}}};
    expectPixels(decoded(makePng(two, grey)), Pixels{2, 1, {0xFF000000, 0xFFC8C8C8}}, 0);

    PngOptions greyAlpha{.colour = PNG_COLOR_TYPE_GRAY_ALPHA, .depth = 8, .rows = {{200, 64, 10, 255}}};
    expectPixels(decoded(makePng(two, greyAlpha)), Pixels{2, 1, {0x40C8C8C8, 0xFF0A0A0A}}, 0);
    // 16-bit grey and alpha: 0xFF00 rounds to 254 where its high byte would say 255.
    PngOptions deepGreyAlpha{.colour = PNG_COLOR_TYPE_GRAY_ALPHA, .depth = 16,
                             .rows = {{0xFF, 0x00, 0x80, 0x80, 0x00, 0xFF, 0xFF, 0xFF}}};
    expectPixels(decoded(makePng(two, deepGreyAlpha)), Pixels{2, 1, {0x80FEFEFE, 0xFF010101}}, 0);

    PngOptions palette{.colour = PNG_COLOR_TYPE_PALETTE, .depth = 8, .rows = {{1, 0}}};
    palette.palette = {{10, 20, 30}, {200, 100, 50}};
    palette.paletteAlpha = {128};
    expectPixels(decoded(makePng(two, palette)), Pixels{2, 1, {0xFFC86432, 0x800A141E}}, 0);

    // 16-bit samples are scaled to 8 bits with rounding, not cut to their high
    // byte: 0x8080 is 128, 0x00FF rounds up to 1 and 0x007F down to 0.
    PngOptions deep{.colour = PNG_COLOR_TYPE_RGB, .depth = 16, .rows = {{0x80, 0x80, 0x00, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0x7F}}};
    auto got = decoded(makePng(two, deep));
    expectPixels(got, Pixels{2, 1, {0xFF800100, 0xFFFF0000}}, 0);
    EXPECT_EQ(got.header.bits, 16);
}

TEST(ImageCodecs, HalfTransparentPngKeepsItsStraightColour) {
    const Pixels p{1, 1, {0x40FF8001}};
    auto got = decoded(makePng(p));
    expectPixels(got, p, 0);
}

TEST(ImageCodecs, CmykJpegBecomesRgb) {
    // Adobe's CMYK JPEGs store each ink inverted (255 is no ink); libjpeg
    // writes the Adobe marker that says so.
    const Pixels size = blocks(16, 8);
    Bytes inks;
    for (int64_t i = 0; i < size.w * size.h; ++i) {
        bool left = i % size.w < 8;
        // Left: full cyan. Right: full black.
        const uint8_t c = left ? 255 : 0, k = left ? 0 : 255;
        inks.insert(inks.end(), {uint8_t(255 - c), 255, 255, uint8_t(255 - k)});
    }
    auto got = decoded(makeJpeg(size, {.cmyk = inks}));
    ASSERT_EQ(got.status, Status::ok);
    EXPECT_TRUE(got.header.cmyk);
    EXPECT_LE(channelDistance(got.pixels[0], 0xFF00FFFF), 3);
    EXPECT_LE(channelDistance(got.pixels[15], 0xFF000000), 3);
}

TEST(ImageCodecs, CmykJpegEncoderWritesInksAsCmykJpegsStoreThem) {
    // Stripes of full cyan, full black and no ink; read back, each is its colour only
    // if the inks were stored inverted and the Adobe marker says so.
    struct Stripe {
        uint8_t ink[4];
        uint32_t colour;
    };
    const Stripe stripes[] = {{{255, 0, 0, 0}, 0xFF00FFFF}, {{0, 0, 0, 255}, 0xFF000000}, {{0, 0, 0, 0}, 0xFFFFFFFF}};
    const int64_t w = 48, h = 16;
    Bytes inks;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint8_t* ink = stripes[x / 16].ink;
            inks.insert(inks.end(), ink, ink + 4);
        }
    const Bytes file = ImageCodecs::encodeJpegCmyk(inks.data(), w, h, 100);
    auto got = decoded(file);
    ASSERT_EQ(got.status, Status::ok);
    EXPECT_TRUE(got.header.cmyk);
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h);
    for (int s = 0; s < 3; ++s)
        EXPECT_LE(channelDistance(got.pixels[size_t(s * 16 + 8 + 8 * w)], stripes[s].colour), 3) << "stripe " << s;

    const std::pair<int64_t, int64_t> refused[] = {{0, 1}, {1, 0}, {-1, 1}, {65501, 1}, {1, 65501}};
    for (auto [rw, rh] : refused)
        EXPECT_THROW(ImageCodecs::encodeJpegCmyk(inks.data(), rw, rh, 90), ImageCodecs::EncodeError) << rw << " x " << rh;
    EXPECT_THROW(ImageCodecs::encodeJpegCmyk(nullptr, 1, 1, 90), ImageCodecs::EncodeError);
}

TEST(ImageCodecs, EmbeddedProfilesAreMatchedToSRGB) {
    const Pixels p{1, 1, {0xFF00C800}};
    auto plain = decoded(makePng(p));
    auto srgb = decoded(makePng(p, {.colour = PNG_COLOR_TYPE_RGB, .icc = wideProfile(true)}));
    auto wide = decoded(makePng(p, {.colour = PNG_COLOR_TYPE_RGB, .icc = wideProfile(false)}));
    expectPixels(plain, p, 0);
    EXPECT_FALSE(plain.header.hadProfile);
    // An sRGB profile changes nothing; a wide-gamut green lies outside sRGB
    // and comes out as sRGB's own green, clipped, its other channels at 0.
    expectPixels(srgb, p, 0);
    EXPECT_TRUE(srgb.header.hadProfile);
    ASSERT_EQ(wide.status, Status::ok);
    EXPECT_TRUE(wide.header.hadProfile);
    EXPECT_NE(wide.pixels[0], p.px[0]);
    EXPECT_EQ(wide.pixels[0] >> 24, 0xFFu);
    EXPECT_GT((wide.pixels[0] >> 8) & 255, 0xC8u);
}

namespace {

// A TIFF written by libtiff itself, for the depths, planes and tiles the
// hand-made pages do not cover.
struct DeepTiff {
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t bits = 16;
    uint16_t format = SAMPLEFORMAT_UINT;
    uint16_t spp = 3;
    // The kind of the last sample (EXTRASAMPLE_*), or none.
    std::optional<uint16_t> extra{};
    bool separate = false;
    // Tile side (a multiple of 16); 0 writes strips.
    uint32_t tile = 0;
    uint32_t w = 2, h = 1;
    // Chunky samples in this computer's byte order.
    Bytes samples{};
    Bytes icc{};
};

template <class T> Bytes raw(std::initializer_list<T> values) {
    Bytes out(values.size() * sizeof(T));
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

Bytes writeTiff(const DeepTiff& t) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("deep-" + std::to_string(::getpid()) + ".tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) {
        ADD_FAILURE() << "libtiff could not write the sample";
        return {};
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, t.w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, t.h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, t.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, t.format);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, t.spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, t.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, t.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (t.extra) {
        const uint16_t kinds[1] = {*t.extra};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), kinds);
    }
    if (!t.icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(t.icc.size()), t.icc.data());
    const size_t bytes = t.bits / 8, pixel = bytes * t.spp;
    // One plane's (or, chunky, every sample's) bytes of the pixel at x, y.
    auto copy = [&](uint8_t* to, uint32_t x, uint32_t y, int plane) {
        const uint8_t* from = t.samples.data() + (size_t(y) * t.w + x) * pixel;
        if (plane < 0) std::memcpy(to, from, pixel);
        else std::memcpy(to, from + size_t(plane) * bytes, bytes);
    };
    const int planes = t.separate ? t.spp : 1;
    if (t.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, t.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, t.tile);
        for (int p = 0; p < planes; ++p)
            for (uint32_t y0 = 0; y0 < t.h; y0 += t.tile)
                for (uint32_t x0 = 0; x0 < t.w; x0 += t.tile) {
                    const size_t step = t.separate ? bytes : pixel;
                    Bytes tile(size_t(t.tile) * t.tile * step, 0);
                    for (uint32_t y = y0; y < std::min(t.h, y0 + t.tile); ++y)
                        for (uint32_t x = x0; x < std::min(t.w, x0 + t.tile); ++x)
                            copy(tile.data() + (size_t(y - y0) * t.tile + (x - x0)) * step, x, y, t.separate ? p : -1);
                    TIFFWriteTile(tif, tile.data(), x0, y0, 0, uint16_t(p));
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
        for (int p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < t.h; ++y) {
                Bytes row(t.w * (t.separate ? bytes : pixel));
                for (uint32_t x = 0; x < t.w; ++x)
                    copy(row.data() + x * (t.separate ? bytes : pixel), x, y, t.separate ? p : -1);
                TIFFWriteScanline(tif, row.data(), y, uint16_t(p));
            }
    }
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    Bytes out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    return out;
}

// A CMYK profile in which only cyan ink darkens: none is white, full is black.
cmsInt32Number cyanToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    out[0] = cmsUInt16Number(65535 - in[0]);
    out[1] = out[2] = 0x8080;
    return 1;
}

Bytes cyanDarkensProfile() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 2, 4, 3, nullptr);
    cmsStageSampleCLut16bit(grid, cyanToLab, nullptr, 0);
    // Identity curves around the grid give the shape the A-to-B tag stores.
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(lut, cmsAT_END, grid);
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsPipelineFree(lut);
    cmsMLU* name = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(name, "en", "US", "Cyan test CMYK");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, name);
    cmsMLUfree(name);
    return profileBytes(profile);
}

} // namespace

TEST(ImageCodecs, DeepFloatAndPlanarTiffsKeepTheirPrecisionAndStraightColour) {
    constexpr uint16_t unassociated = EXTRASAMPLE_UNASSALPHA, associated = EXTRASAMPLE_ASSOCALPHA;
    // Grey and alpha in separate planes, 64-bit floats, tiles that overhang the picture.
    DeepTiff planar{.photometric = PHOTOMETRIC_MINISBLACK, .bits = 64, .format = SAMPLEFORMAT_IEEEFP, .spp = 2,
                    .extra = unassociated, .separate = true, .tile = 16, .w = 20, .h = 3};
    std::vector<uint32_t> planarWant;
    for (uint32_t y = 0; y < planar.h; ++y)
        for (uint32_t x = 0; x < planar.w; ++x) {
            const double grey = x % 2 ? 1.0 : 0.0, alpha = y == 1 ? 0.5 : 1.0;
            const Bytes two = raw<double>({grey, alpha});
            planar.samples.insert(planar.samples.end(), two.begin(), two.end());
            planarWant.push_back((y == 1 ? 0x80000000u : 0xFF000000u) | (x % 2 ? 0xFFFFFFu : 0u));
        }
    struct Case {
        const char* what;
        DeepTiff tiff;
        std::vector<uint32_t> want;
        int bits;
        bool cmyk;
    };
    const Case cases[] = {
        // Rounded to 8 bits: 0xFF00 is 254, not its high byte 255; 0x00FF is 1, not 0.
        {"16-bit grey", {.photometric = PHOTOMETRIC_MINISBLACK, .spp = 1, .samples = raw<uint16_t>({0xFF00, 0x00FF})},
         {0xFFFEFEFE, 0xFF010101}, 16, false},
        {"16-bit RGB with faint alpha",
         {.spp = 4, .extra = unassociated, .samples = raw<uint16_t>({0xC8C8, 0x6464, 0x0101, 0x0404, 0xFFFF, 0, 0, 0xFFFF})},
         {0x04C86401, 0xFFFF0000}, 16, false},
        {"8-bit premultiplied RGBA", {.bits = 8, .spp = 4, .extra = associated, .samples = {0x40, 0x20, 0x00, 0x80, 1, 2, 3, 255}},
         {0x80804000, 0xFF010203}, 8, false},
        {"32-bit float RGB", {.bits = 32, .format = SAMPLEFORMAT_IEEEFP, .samples = raw<float>({1.0f, 0.5f, 0, 0.2f, 0.2f, 0.2f})},
         {0xFFFF8000, 0xFF333333}, 32, false},
        // Half floats: 1, 0.5, 0; then -1, infinity and NaN clamp to 0, 255 and 0.
        {"16-bit float RGB", {.bits = 16, .format = SAMPLEFORMAT_IEEEFP, .samples = raw<uint16_t>({0x3C00, 0x3800, 0, 0xBC00, 0x7C00, 0x7E00})},
         {0xFFFF8000, 0xFF00FF00}, 32, false},
        {"64-bit float grey and alpha in tiled planes", planar, planarWant, 32, false},
        {"16-bit CMYK", {.photometric = PHOTOMETRIC_SEPARATED, .spp = 4, .samples = raw<uint16_t>({0xFFFF, 0, 0, 0, 0, 0, 0, 0xFFFF})},
         {0xFF00FFFF, 0xFF000000}, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = writeTiff(c.tiff);
        auto got = decoded(file);
        EXPECT_EQ(got.header.bits, c.bits);
        EXPECT_EQ(got.header.cmyk, c.cmyk);
        expectPixels(got, Pixels{c.tiff.w, c.tiff.h, c.want}, 0);
    }
    // The bits reach the record, and with them what saving over the file would lose.
    const Bytes floats = writeTiff(cases[3].tiff);
    DecodedPicture d = ImageFiles::decode(floats, "hdr.tif");
    EXPECT_EQ(ImageFiles::describe(d, floats.data(), floats.size())->loss(),
              "the original has 32 bits a colour and pictures are edited at 8 here");
}

TEST(ImageCodecs, CmykWithAProfileIsMatchedThroughIt) {
    // Under a profile where only cyan darkens, full cyan is black and no ink
    // white; without it the same inks are the plain cyan of the naive rule.
    const Bytes profile = cyanDarkensProfile();
    const Pixels size = blocks(16, 8);
    Bytes inks;
    for (int64_t i = 0; i < size.w * size.h; ++i) {
        // Adobe's inverted samples: left full cyan, right no ink at all.
        const uint8_t c = i % size.w < 8 ? 255 : 0;
        inks.insert(inks.end(), {uint8_t(255 - c), 255, 255, 255});
    }
    auto matched = decoded(makeJpeg(size, {.cmyk = inks, .icc = profile}));
    ASSERT_EQ(matched.status, Status::ok);
    EXPECT_TRUE(matched.header.hadProfile);
    EXPECT_LE(channelDistance(matched.pixels[0], 0xFF000000), 3);
    EXPECT_LE(channelDistance(matched.pixels[15], 0xFFFFFFFF), 3);
    auto naive = decoded(makeJpeg(size, {.cmyk = inks}));
    ASSERT_EQ(naive.status, Status::ok);
    EXPECT_LE(channelDistance(naive.pixels[0], 0xFF00FFFF), 3);

    // TIFF stores inks as they are (255 is full ink), and its profile counts too.
    DeepTiff tiff{.photometric = PHOTOMETRIC_SEPARATED, .bits = 8, .spp = 4, .samples = {255, 0, 0, 0, 0, 0, 0, 0}, .icc = profile};
    auto tiffMatched = decoded(writeTiff(tiff));
    ASSERT_EQ(tiffMatched.status, Status::ok);
    EXPECT_TRUE(tiffMatched.header.cmyk);
    EXPECT_LE(channelDistance(tiffMatched.pixels[0], 0xFF000000), 3);
    EXPECT_LE(channelDistance(tiffMatched.pixels[1], 0xFFFFFFFF), 3);
}

// Orientation, pages and resolution

TEST(ImageCodecs, EveryOrientationIsTurnedUpright) {
    // Stored:  a b c      a..f are the pixels 1..6.
    //          d e f
    const uint32_t a = 0xFF000001, b = 0xFF000002, c = 0xFF000003, d = 0xFF000004, e = 0xFF000005, f = 0xFF000006;
    struct Case {
        int orientation;
        int64_t w, h;
        std::vector<uint32_t> upright;
    };
    const Case cases[] = {
        {1, 3, 2, {a, b, c, d, e, f}}, {2, 3, 2, {c, b, a, f, e, d}}, {3, 3, 2, {f, e, d, c, b, a}},
        {4, 3, 2, {d, e, f, a, b, c}}, {5, 2, 3, {a, d, b, e, c, f}}, {6, 2, 3, {d, a, e, b, f, c}},
        {7, 2, 3, {f, c, e, b, d, a}}, {8, 2, 3, {c, f, b, e, a, d}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.orientation);
        TiffPage page = tiffPage(Pixels{3, 2, {a, b, c, d, e, f}});
        page.orientation = k.orientation;
        auto got = decoded(makeTiff({page}));
        EXPECT_EQ(got.header.orientation, k.orientation);
        EXPECT_EQ(got.header.width, 3);
        expectPixels(got, Pixels{k.w, k.h, k.upright}, 0);
    }
}

TEST(ImageCodecs, JpegExifOrientationSixTurnsClockwise) {
    // Left half red, right half blue; turned a quarter clockwise the left
    // half ends on top.
    Pixels p{16, 8, {}};
    for (int64_t y = 0; y < 8; ++y)
        for (int64_t x = 0; x < 16; ++x) p.px.push_back(x < 8 ? 0xFFE01010 : 0xFF1010E0);
    auto got = decoded(makeJpeg(p, {.orientation = 6}));
    ASSERT_EQ(got.status, Status::ok);
    EXPECT_EQ(got.header.orientation, 6);
    ASSERT_EQ(got.width, 8);
    ASSERT_EQ(got.height, 16);
    EXPECT_LE(channelDistance(got.pixels[size_t(2 * 8 + 4)], 0xFFE01010), 8);
    EXPECT_LE(channelDistance(got.pixels[size_t(13 * 8 + 4)], 0xFF1010E0), 8);
}

TEST(ImageCodecs, TheLargestTiffPageIsChosen) {
    TiffPage small = tiffPage(blocks(2, 2)), large = tiffPage(sample(true)), same = tiffPage(blocks(5, 3));
    auto got = decoded(makeTiff({small, large, same}));
    EXPECT_EQ(got.header.images, 3);
    // The first of two equally large pages wins.
    EXPECT_EQ(got.header.chosen, 1);
    expectPixels(got, sample(true), 0);
}

TEST(ImageFiles, ResolutionIsRoundedToHundredthsWithin1To20000) {
    struct Case {
        uint32_t num, den;
        uint16_t unit;
        double dpi;
    };
    const Case cases[] = {
        {299999, 1000, 2, 300},    // 299.999 dpi
        {7201, 100, 2, 72.01},     {11811, 100, 3, 300},     // 118.11 per cm
        {1, 2, 2, 72},             {1, 1, 2, 72},            {20000, 1, 2, 72},
        {19999, 1, 2, 19999},      {300, 1, 1, 72},          // no unit
        {19999999, 1000, 2, 72},   {1001, 1000, 2, 72},      // round onto the excluded ends
        {0, 1, 2, 72},             // none written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.num);
        TiffPage page = tiffPage(blocks(2, 2));
        page.resolution[0] = c.num;
        page.resolution[1] = c.den;
        page.unit = c.unit;
        Bytes file = makeTiff({page});
        EXPECT_DOUBLE_EQ(ImageFiles::decode(file, "page.tif").dpi, c.dpi);
    }
    // PNG keeps pixels a metre: 11811 of them are 299.9994 dpi.
    Bytes png = makePng(blocks(2, 2), {.ppm = 11811});
    EXPECT_DOUBLE_EQ(ImageFiles::decode(png, "a.png").dpi, 300);
    Bytes jpeg = makeJpeg(blocks(8, 8), {.densityUnit = 1, .density = 240});
    EXPECT_DOUBLE_EQ(ImageFiles::decode(jpeg, "a.jpg").dpi, 240);
    Bytes plain = makeJpeg(blocks(8, 8), {.densityUnit = 0, .density = 1});
    EXPECT_DOUBLE_EQ(ImageFiles::decode(plain, "a.jpg").dpi, 72);
}

TEST(ImageFiles, DecodesIntoABitmap) {
    const Pixels p = sample(true);
    DecodedPicture d = ImageFiles::decode(makePng(p), "a.png");
    ASSERT_NE(d.bitmap, nullptr);
    EXPECT_EQ(d.bitmap->w, 5);
    EXPECT_EQ(d.bitmap->h, 3);
    EXPECT_EQ(d.bitmap->pixels(), p.px);
    EXPECT_EQ(d.dpi, 72);
}

// Size limit

TEST(ImageFiles, TooBigIsRefusedFromTheHeaderAlone) {
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    };
    TiffPage huge = tiffPage(blocks(1, 1));
    huge.w = 100000;
    huge.h = 50000;
    const Case cases[] = {
        {"png", pngClaiming(20001, 20000), "big.png is too big (20001 x 20000 pixels)."},
        {"jpeg", jpegClaiming(65000, 65000), "big.png is too big (65000 x 65000 pixels)."},
        {"tiff", makeTiff({huge}), "big.png is too big (100000 x 50000 pixels)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(messageOf(c.file, "big.png"), c.message);
        // The codec never asks for memory for such a picture.
        ImageCodecs::Header header;
        int64_t w = 0, h = 0;
        int asked = 0;
        ImageCodecs::Target target = [&](int64_t, int64_t) -> uint32_t* { ++asked; return nullptr; };
        EXPECT_EQ(PictureCodecs::decodeInto(c.file.data(), c.file.size(), ImageFiles::maxPixels, header, target, w, h),
                  Status::tooBig);
        EXPECT_EQ(asked, 0);
        // The header alone tells the size.
        EXPECT_EQ(PictureCodecs::probe(c.file.data(), c.file.size(), header), Status::ok);
    }
}

TEST(ImageFiles, TheLimitItselfIsAllowed) {
    // 5 x 3 is 15 pixels: allowed at a limit of 15, refused at 14.
    const Pixels p = sample(true);
    for (const Bytes& file : {makePng(p), makeTiff({tiffPage(p)}), makeWebP(p), makeJpeg(p)}) {
        EXPECT_NO_THROW(ImageFiles::decode(file.data(), file.size(), "x", 15));
        EXPECT_EQ(messageOf(file, "x", 14), "x is too big (5 x 3 pixels).");
    }
    // 20000 x 20000 is exactly the largest picture allowed: the header passes
    // the check and the missing pixel data is what fails.
    EXPECT_EQ(messageOf(pngClaiming(20000, 20000), "edge.png"), "edge.png cannot be read as a picture.");
}

// Damaged input

TEST(ImageFiles, DamagedFilesAreRefusedWithoutHarm) {
    const Pixels p = sample(true);
    const Bytes files[] = {makePng(p), makePng(p, {.interlaced = true}), makeJpeg(blocks(16, 16)),
                           makeJpeg(blocks(16, 16), {.progressive = true}), makeTiff({tiffPage(p)}), makeWebP(p),
                           makeAvif(blocks(16, 16)), seed("alpha.heic")};
    for (const Bytes& whole : files) {
        if (whole.empty()) continue;
        // Cut short anywhere, or with bytes changed: an error or a picture, never a crash.
        for (size_t n = 0; n < whole.size(); n += std::max<size_t>(1, whole.size() / 40)) {
            Bytes cut(whole.begin(), whole.begin() + long(n));
            auto got = decoded(cut);
            if (got.status == Status::ok) {
                EXPECT_EQ(got.pixels.size(), size_t(got.width * got.height));
            }
        }
        uint32_t seed = 12345;
        for (int round = 0; round < 40; ++round) {
            Bytes damaged = whole;
            for (int k = 0; k < 4; ++k) {
                seed = seed * 1664525u + 1013904223u;
                damaged[8 + seed % (damaged.size() - 8)] ^= uint8_t(seed >> 24 | 1);
            }
            auto got = decoded(damaged);
            if (got.status == Status::ok) {
                EXPECT_EQ(got.pixels.size(), size_t(got.width * got.height));
            }
        }
    }
}

TEST(ImageFiles, UnknownOrBrokenBytesCannotBeRead) {
    const Bytes cases[] = {
        {},
        {1, 2, 3},
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
        {0x89, 'P', 'N', 'G', 13, 10, 26, 10},
        {0xFF, 0xD8, 0xFF, 0xE0, 0, 0},
        {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F},
        {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'},
        {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'h', 'e', 'i', 'c', 'm', 'i', 'f', '1'},
    };
    for (const Bytes& b : cases) {
        EXPECT_EQ(messageOf(b, "junk.bin"), "junk.bin cannot be read as a picture.");
        ImageCodecs::Header header;
        EXPECT_NE(PictureCodecs::probe(b.data(), b.size(), header), Status::ok);
    }
}

TEST(ImageFiles, ErrorsTellTheirCase) {
    try {
        ImageFiles::decode(pngClaiming(30000, 30000), "a.png");
        FAIL() << "no error";
    } catch (const ImageFileError& e) {
        EXPECT_EQ(e.kind, ImageFileError::Case::tooBig);
    }
    try {
        ImageFiles::decode(Bytes{1, 2, 3, 4, 5, 6, 7, 8}, "b.png");
        FAIL() << "no error";
    } catch (const ImageFileError& e) {
        EXPECT_EQ(e.kind, ImageFileError::Case::cannotRead);
    }
}

// PNG writing

namespace {

struct Chunk {
    std::string type;
    Bytes data;
};

// The chunks of a PNG file in order; stops at the first one that does not fit.
std::vector<Chunk> chunksOf(const Bytes& b) {
    std::vector<Chunk> out;
    auto be32 = [&b](size_t at) {
        return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
    };
    for (size_t at = 8; at + 12 <= b.size();) {
        size_t n = be32(at);
        if (n > b.size() - at - 12) break;
        out.push_back({std::string(b.begin() + long(at + 4), b.begin() + long(at + 8)),
                       Bytes(b.begin() + long(at + 8), b.begin() + long(at + 8 + n))});
        at += 12 + n;
    }
    return out;
}

const Chunk* findChunk(const std::vector<Chunk>& chunks, const std::string& type) {
    for (const Chunk& c : chunks)
        if (c.type == type) return &c;
    return nullptr;
}

// Every channel, alpha included, from a running sequence; the first pixels are
// the corner cases: clear with a colour kept under it, opaque, and half clear.
Bitmap32 varied(int64_t w, int64_t h) {
    Bitmap32 b(w, h);
    const uint32_t corners[] = {0x00FF8040, 0xFF000000, 0x80FFFFFF, 0x01020304};
    uint32_t s = 987654321;
    for (int64_t i = 0; i < b.count(); ++i) {
        s = s * 1664525u + 1013904223u;
        b.px[i] = i < 4 ? corners[i] : s;
    }
    return b;
}

Bytes writtenPng(const Bitmap32& b, double dpi) {
    return ImageFiles::encodeWith(b, ImageFiles::pngType, dpi, 90, 0xFFFFFFFF, nullptr);
}

// The error's case and sentence, or an empty sentence when it wrote.
std::pair<ImageFileError::Case, std::string> writeError(const Bitmap32& b, const std::string& type) {
    try {
        ImageFiles::encodeWith(b, type, 72, 90, 0xFFFFFFFF, nullptr);
    } catch (const ImageFileError& e) {
        return {e.kind, e.what()};
    }
    return {ImageFileError::Case::cannotRead, ""};
}

} // namespace

TEST(ImageFiles, PngComesBackBitExactWithItsAlpha) {
    const std::pair<int64_t, int64_t> sizes[] = {{1, 1}, {2, 2}, {7, 5}, {300, 3}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(w);
        const Bitmap32 b = varied(w, h);
        const std::vector<uint32_t> before = b.pixels();
        Bytes file = writtenPng(b, 72);
        // PNG keeps transparency: the caller's bitmap is written as it is, not flattened.
        EXPECT_EQ(b.pixels(), before);
        DecodedPicture d = ImageFiles::decode(file, "preview.png");
        ASSERT_EQ(d.bitmap->w, w);
        ASSERT_EQ(d.bitmap->h, h);
        EXPECT_EQ(d.bitmap->pixels(), before);
    }
}

TEST(ImageFiles, PngIsEightBitRgbaMarkedSRGB) {
    std::vector<Chunk> chunks = chunksOf(writtenPng(varied(3, 2), 72));
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    const Bytes& ihdr = chunks.front().data;
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(ihdr[3], 3);
    EXPECT_EQ(ihdr[7], 2);
    EXPECT_EQ(ihdr[8], 8);                       // bits a sample
    EXPECT_EQ(ihdr[9], PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(ihdr[12], PNG_INTERLACE_NONE);
    const Chunk* srgb = findChunk(chunks, "sRGB");
    ASSERT_NE(srgb, nullptr);
    EXPECT_EQ(srgb->data.size(), 1u);
    // Colour information comes before the pixels.
    EXPECT_LT(srgb - chunks.data(), findChunk(chunks, "IDAT") - chunks.data());
}

TEST(ImageFiles, PngCarriesTheResolutionAsPixelsAMetre) {
    struct Case {
        double dpi;
        uint32_t ppm; // 0: no pHYs chunk
        double decoded;
    };
    const Case cases[] = {
        {300, 11811, 300},                     // 11811 x 0.0254 = 299.9994
        {72, 2835, 72.01},                     // 2834.65 rounds up; 72.009 keeps two decimals
        {96, 3780, 96.01},                     // 3779.53
        {150.5, 5925, 150.5},                  // 5925.197
        {1e12, 0x7FFFFFFF, 72},                // the most pHYs holds; beyond what is read as a resolution
        {0, 0, 72},
        {-300, 0, 72},
        {std::nan(""), 0, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        Bytes file = writtenPng(varied(2, 2), c.dpi);
        std::vector<Chunk> chunks = chunksOf(file);
        const Chunk* phys = findChunk(chunks, "pHYs");
        if (c.ppm == 0) {
            EXPECT_EQ(phys, nullptr);
        } else {
            ASSERT_NE(phys, nullptr);
            ASSERT_EQ(phys->data.size(), 9u);
            const Bytes& d = phys->data;
            uint32_t x = uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | d[3];
            uint32_t y = uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
            EXPECT_EQ(x, c.ppm);
            EXPECT_EQ(y, c.ppm);
            EXPECT_EQ(d[8], PNG_RESOLUTION_METER);
        }
        EXPECT_DOUBLE_EQ(ImageFiles::decode(file, "a.png").dpi, c.decoded);
    }
}

// A picture large enough that the writer deflates it in several bands on several cores:
// the bands must join into one zlib stream of every row with its filter byte, the rows must
// use more than one filter, and the picture must come back bit-exact.
TEST(ImageFiles, PngWrittenInBandsIsOneStreamThatComesBackExactly) {
    constexpr int64_t w = 700, h = 1600;
    Bitmap32 b = varied(w, h);
    // Smooth rows between the noisy ones, so the filters that predict have something to do.
    for (int64_t y = 0; y < h; ++y)
        if (y % 3 != 0)
            for (int64_t x = 0; x < w; ++x)
                b.px[y * w + x] = uint32_t(0xFF - (x + y) / 20) << 24 | uint32_t((x * 3 / 10 + y / 8) & 0xFF) << 16 |
                                  uint32_t(y / 7 & 0xFF) << 8 | uint32_t(x / 3 & 0xFF);
    const std::vector<uint32_t> before = b.pixels();
    Bytes file = writtenPng(b, 72);

    Bytes stream;
    int idats = 0;
    for (const Chunk& c : chunksOf(file))
        if (c.type == "IDAT") {
            stream.insert(stream.end(), c.data.begin(), c.data.end());
            ++idats;
        }
    EXPECT_GT(idats, 2);
    const size_t rowBytes = size_t(w) * 4 + 1;
    // One byte more than the rows need: a stream that ends early or runs on shows.
    Bytes raw(rowBytes * size_t(h) + 1);
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    z.next_in = stream.data();
    z.avail_in = uInt(stream.size());
    z.next_out = raw.data();
    z.avail_out = uInt(raw.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END); // the Adler-32 of all the rows checks out too
    EXPECT_EQ(z.total_out, rowBytes * size_t(h));
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    std::set<uint8_t> filters;
    for (int64_t y = 0; y < h; ++y) filters.insert(raw[size_t(y) * rowBytes]);
    EXPECT_GE(filters.size(), 3u);
    EXPECT_LE(*filters.rbegin(), 4);

    DecodedPicture d = ImageFiles::decode(file, "bands.png");
    ASSERT_EQ(d.bitmap->w, w);
    ASSERT_EQ(d.bitmap->h, h);
    EXPECT_EQ(d.bitmap->pixels(), before);
}

TEST(ImageFiles, PngWiderThanLibpngsDefaultLimitIsWritten) {
    // libpng refuses more than a million pixels a side unless told otherwise.
    Bitmap32 b(1'000'001, 1);
    b.fill(0x80402010);
    b.px[0] = 0xFF0000FF;
    b.px[b.w - 1] = 0x00FFFFFF;
    DecodedPicture d = ImageFiles::decode(writtenPng(b, 72), "wide.png");
    ASSERT_EQ(d.bitmap->w, b.w);
    EXPECT_EQ(d.bitmap->pixels(), b.pixels());
}

TEST(ImageFiles, WritingFailuresTellTheirSentence) {
    using Case = ImageFileError::Case;
    const Bitmap32 b = varied(2, 2);
    // The type's description names it; an unknown type is named by its identifier.
    const std::pair<const char*, const char*> refused[] = {
        {"org.webmproject.webp", "WebP image"}, {"com.microsoft.ico", "Windows icon image"},
        {"com.adobe.pdf", "PDF document"},      {"made.up", "made.up"},
        {"public.image", "image"},              {"", ""},
    };
    for (auto [type, description] : refused) {
        SCOPED_TRACE(type);
        EXPECT_EQ(writeError(b, type), std::make_pair(Case::cannotWrite, "This computer cannot write " +
                                                                            std::string(description) + " files."));
    }
    // The type is refused before the picture is looked at.
    EXPECT_EQ(writeError(Bitmap32(0, 0), "org.webmproject.webp").second, "This computer cannot write WebP image files.");
    for (const char* type : {ImageFiles::pngType, "public.jpeg", "public.tiff", "com.microsoft.bmp", "com.compuserve.gif"})
        for (auto [w, h] : {std::pair<int64_t, int64_t>{0, 0}, {5, 0}, {0, 5}})
            EXPECT_EQ(writeError(Bitmap32(w, h), type),
                      std::make_pair(Case::cannotWrite, std::string("The picture could not be prepared for saving.")))
                << type;
    // A side PNG cannot hold makes the writer fail; no pixel is read for it.
    Bitmap32 wide(1, 1);
    wide.w = int64_t(1) << 31;
    EXPECT_EQ(writeError(wide, ImageFiles::pngType),
              std::make_pair(Case::cannotWrite, std::string("The picture could not be written.")));
}

TEST(ImageCodecs, PngEncoderRefusesSizesPngCannotHold) {
    const uint32_t px[4] = {0xFF000000, 0xFFFFFFFF, 0, 0x80808080};
    EXPECT_THROW(ImageCodecs::encodePng(nullptr, 1, 1, 72), ImageCodecs::EncodeError);
    const std::pair<int64_t, int64_t> sizes[] = {{0, 1}, {1, 0}, {-1, 1}, {1, -4}, {int64_t(1) << 31, 1}, {1, int64_t(1) << 31}};
    for (auto [w, h] : sizes) EXPECT_THROW(ImageCodecs::encodePng(px, w, h, 72), ImageCodecs::EncodeError) << w << " x " << h;
    Bytes file = ImageCodecs::encodePng(px, 2, 2, 72);
    auto got = decoded(file);
    ASSERT_EQ(got.status, Status::ok);
    EXPECT_EQ(got.pixels, std::vector<uint32_t>(px, px + 4));
}

// BMP and ICO

namespace {

struct BmpSpec {
    uint32_t headerSize = 40;
    int32_t w = 3;
    int32_t h = 2; // negative: stored top row first
    uint16_t bits = 24;
    uint32_t compression = 0;
    // In the header from 52 bytes on, else right after it.
    std::vector<uint32_t> masks{};
    std::vector<uint32_t> palette{}; // 0x00RRGGBB
    Bytes pixels{};
    int32_t ppm = 0;
    // Where the file header says the pixels are; -1: where they are.
    int64_t offset = -1;
};

Bytes dibHeader(const BmpSpec& s, int32_t storedHeight) {
    Bytes info(s.headerSize, 0);
    put32(info, 0, s.headerSize);
    put32(info, 4, uint32_t(s.w));
    put32(info, 8, uint32_t(storedHeight));
    put16(info, 12, 1);
    put16(info, 14, s.bits);
    put32(info, 16, s.compression);
    put32(info, 20, uint32_t(s.pixels.size()));
    put32(info, 24, uint32_t(s.ppm));
    put32(info, 28, uint32_t(s.ppm));
    put32(info, 32, uint32_t(s.palette.size()));
    for (size_t i = 0; i < s.masks.size(); ++i) {
        if (s.headerSize >= 52) {
            put32(info, 40 + 4 * i, s.masks[i]);
        } else {
            info.resize(info.size() + 4);
            put32(info, info.size() - 4, s.masks[i]);
        }
    }
    for (uint32_t c : s.palette) info.insert(info.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    return info;
}

Bytes makeBmp(const BmpSpec& s) {
    Bytes info = dibHeader(s, s.h);
    Bytes file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, uint32_t(14 + info.size() + s.pixels.size()));
    put32(file, 10, uint32_t(s.offset >= 0 ? s.offset : int64_t(14 + info.size())));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), s.pixels.begin(), s.pixels.end());
    return file;
}

// Rows of bytes, each padded to four.
Bytes rows(const std::vector<Bytes>& stored) {
    Bytes out;
    for (const Bytes& r : stored) {
        out.insert(out.end(), r.begin(), r.end());
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    return out;
}

Bytes bgr(std::initializer_list<uint32_t> colours, int bytes = 3, uint8_t alpha = 0) {
    Bytes out;
    for (uint32_t c : colours) {
        out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        if (bytes == 4) out.push_back(alpha ? alpha : uint8_t(c >> 24));
    }
    return out;
}

Bytes le16s(std::initializer_list<uint16_t> values) {
    Bytes out;
    for (uint16_t v : values) out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
    return out;
}

// A headerless BMP picture as icons hold it: colours, then the 1-bit mask (1 = clear).
Bytes iconDib(const BmpSpec& s, const std::vector<Bytes>& maskRows) {
    Bytes dib = dibHeader(s, s.h * 2);
    dib.insert(dib.end(), s.pixels.begin(), s.pixels.end());
    Bytes mask = rows(maskRows);
    dib.insert(dib.end(), mask.begin(), mask.end());
    return dib;
}

// An icon of the images given with the size each entry claims (0 = 256).
Bytes makeIco(const std::vector<std::pair<int, Bytes>>& images) {
    Bytes out = {0, 0, 1, 0, uint8_t(images.size()), uint8_t(images.size() >> 8)};
    size_t at = 6 + 16 * images.size();
    for (const auto& [side, data] : images) {
        Bytes e(16, 0);
        e[0] = e[1] = uint8_t(side);
        put16(e, 4, 1);
        put16(e, 6, 32);
        put32(e, 8, uint32_t(data.size()));
        put32(e, 12, uint32_t(at));
        out.insert(out.end(), e.begin(), e.end());
        at += data.size();
    }
    for (const auto& image : images) out.insert(out.end(), image.second.begin(), image.second.end());
    return out;
}

constexpr uint32_t A = 0xFF102030, B = 0xFF405060, C = 0xFF708090, D = 0xFFA0B0C0, E = 0xFFD0E0F0, F = 0xFF00FF00;

} // namespace

TEST(ImageCodecs, BmpFilesOfEveryLayoutDecode) {
    const Pixels upright{3, 2, {A, B, C, D, E, F}};
    struct Case {
        const char* what;
        BmpSpec spec;
        Pixels want;
    };
    const std::vector<Case> cases = {
        {"24-bit bottom-up", {.pixels = rows({bgr({D, E, F}), bgr({A, B, C})})}, upright},
        // Without a mask that says so, the fourth byte is not alpha.
        {"32-bit top-down", {.h = -2, .bits = 32, .pixels = rows({bgr({A, B, C}, 4, 0x40), bgr({D, E, F}, 4, 0x40)})},
         upright},
        {"32-bit fields with alpha",
         {.headerSize = 124, .bits = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
          .pixels = rows({bgr({D, E, F}, 4, 0x80), bgr({A, B, C}, 4, 0x20)})},
         {3, 2, {A & 0x20FFFFFF, B & 0x20FFFFFF, C & 0x20FFFFFF, D & 0x80FFFFFF, E & 0x80FFFFFF, F & 0x80FFFFFF}}},
        {"16-bit 5-5-5", {.bits = 16, .pixels = rows({le16s({0x7FFF, 0x4210, 0}), le16s({0x7C00, 0x03E0, 0x001F})})},
         {3, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF848484, 0xFF000000}}},
        {"16-bit 5-6-5 fields", {.bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
                                 .pixels = rows({le16s({0xF800, 0x07E0, 0x001F}), le16s({0xFFFF, 0, 0x0400})})},
         {3, 2, {0xFFFFFFFF, 0xFF000000, 0xFF008200, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}}},
        // Index 5 is past the three colours given: black.
        {"8-bit palette", {.bits = 8, .palette = {0x102030, 0x405060, 0x708090}, .pixels = rows({{2, 5, 0}, {0, 1, 2}})},
         {3, 2, {A, B, C, C, 0xFF000000, A}}},
        {"4-bit palette", {.bits = 4, .palette = {0x102030, 0x405060, 0x708090}, .pixels = rows({{0x21, 0x00}, {0x01, 0x20}})},
         {3, 2, {A, B, C, C, B, A}}},
        {"1-bit palette", {.bits = 1, .palette = {0x102030, 0x405060}, .pixels = rows({{0x40}, {0xA0}})},
         {3, 2, {B, A, B, A, B, A}}},
        {"RLE8", {.bits = 8, .compression = 1, .palette = {0x102030, 0x405060, 0x708090},
                  .pixels = {3, 1, 0, 0, 0, 3, 0, 1, 2, 0, 0, 1}},
         {3, 2, {A, B, C, B, B, B}}},
        {"RLE4", {.bits = 4, .compression = 2, .palette = {0x102030, 0x405060, 0x708090},
                  .pixels = {3, 0x12, 0, 0, 0, 3, 0x01, 0x20, 0, 1}},
         {3, 2, {A, B, C, B, C, B}}},
        // A skip leaves pixels clear; the end of the picture leaves the rest clear.
        {"RLE8 skips", {.bits = 8, .compression = 1, .palette = {0x102030, 0x405060, 0x708090},
                        .pixels = {0, 2, 1, 0, 2, 2, 0, 1}},
         {3, 2, {0, 0, 0, 0, C, C}}},
        // Runs past the row's end, a skip past the picture, literals past the data: cut, never overrun.
        {"RLE8 overruns", {.bits = 8, .compression = 1, .palette = {0x102030, 0x405060},
                           .pixels = {255, 1, 0, 0, 0, 255, 0, 1}},
         {3, 2, {0, 0, 0, B, B, B}}},
        {"RLE8 skip past the end", {.bits = 8, .compression = 1, .palette = {0x102030, 0x405060},
                                    .pixels = {1, 1, 0, 2, 255, 255, 5, 1}},
         {3, 2, {0, 0, 0, B, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = makeBmp(c.spec);
        EXPECT_EQ(PictureCodecs::sniff(file.data(), file.size()), Format::bmp);
        expectPixels(decoded(file), c.want, 0);
    }
    // A 32-bit picture without alpha mask stays opaque; the resolution is pixels a metre.
    BmpSpec spec{.pixels = rows({bgr({D, E, F}), bgr({A, B, C})}), .ppm = 11811};
    DecodedPicture d = ImageFiles::decode(makeBmp(spec), "a.bmp");
    EXPECT_EQ(d.kind, "com.microsoft.bmp");
    EXPECT_DOUBLE_EQ(d.dpi, 300);
}

TEST(ImageCodecs, HostileBmpHeadersCostNothing) {
    struct Case {
        const char* what;
        BmpSpec spec;
        std::string message;
    };
    const Case cases[] = {
        {"pixels missing for the size claimed", {.w = 20000, .h = 20000, .pixels = Bytes(12, 0)},
         "x.bmp cannot be read as a picture."},
        {"over the pixel limit", {.w = 100000, .h = -100000, .pixels = Bytes(12, 0)},
         "x.bmp is too big (100000 x 100000 pixels)."},
        {"runs that cannot fill the size claimed", {.w = 20000, .h = 20000, .bits = 8, .compression = 1,
                                                    .palette = {0}, .pixels = {255, 0, 255, 0, 0, 1}},
         "x.bmp cannot be read as a picture."},
        {"pixels past the end", {.pixels = rows({bgr({D, E, F}), bgr({A, B, C})}), .offset = 4000},
         "x.bmp cannot be read as a picture."},
        {"palette past the end", {.bits = 8, .palette = {0}, .pixels = {}}, "x.bmp cannot be read as a picture."},
        {"top-down runs", {.h = -2, .bits = 8, .compression = 1, .palette = {0}, .pixels = {0, 1}},
         "x.bmp cannot be read as a picture."},
        {"no width", {.w = 0, .pixels = Bytes(12, 0)}, "x.bmp cannot be read as a picture."},
        {"negative width", {.w = -3, .pixels = Bytes(24, 0)}, "x.bmp cannot be read as a picture."},
        {"unknown depth", {.bits = 7, .pixels = Bytes(24, 0)}, "x.bmp cannot be read as a picture."},
        {"masks missing", {.bits = 32, .compression = 3, .pixels = {}}, "x.bmp cannot be read as a picture."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = makeBmp(c.spec);
        if (std::string(c.what) == "palette past the end") {
            put32(file, 14 + 32, 256);
            file.resize(14 + 40 + 8);
        }
        EXPECT_EQ(messageOf(file, "x.bmp"), c.message);
        ImageCodecs::Header header;
        int64_t w = 0, h = 0;
        int asked = 0;
        ImageCodecs::Target target = [&](int64_t, int64_t) -> uint32_t* { ++asked; return nullptr; };
        EXPECT_NE(PictureCodecs::decodeInto(file.data(), file.size(), ImageFiles::maxPixels, header, target, w, h),
                  Status::ok);
        EXPECT_EQ(asked, 0);
    }
}

TEST(ImageCodecs, IconsGiveTheirLargestImage) {
    const Pixels big = blocks(256, 256);
    BmpSpec small{.w = 16, .h = 16, .bits = 32};
    small.pixels = Bytes(16 * 16 * 4, 0x7F);
    BmpSpec middle{.w = 32, .h = 32, .bits = 8, .palette = {0x102030}};
    middle.pixels = Bytes(32 * 32, 0);
    Bytes icon = makeIco({{16, iconDib(small, std::vector<Bytes>(16, Bytes(4, 0)))},
                          {0, makePng(big)},
                          {32, iconDib(middle, std::vector<Bytes>(32, Bytes(4, 0)))}});
    EXPECT_EQ(PictureCodecs::sniff(icon.data(), icon.size()), Format::ico);
    auto got = decoded(icon);
    EXPECT_EQ(got.header.images, 3);
    EXPECT_EQ(got.header.chosen, 1);
    expectPixels(got, big, 0);
    DecodedPicture d = ImageFiles::decode(icon, "app.ico");
    EXPECT_EQ(d.kind, "com.microsoft.ico");
    // One picture at several sizes: nothing is lost by keeping one.
    auto source = ImageFiles::describe(d, icon.data(), icon.size());
    EXPECT_EQ(source->frames, 1);
    EXPECT_FALSE(source->loss());

    // Pictures in an icon are see-through where their mask says so, unless 32-bit alpha says otherwise.
    BmpSpec palette{.w = 3, .h = 2, .bits = 8, .palette = {0x102030, 0x405060}, .pixels = rows({{1, 1, 1}, {0, 0, 0}})};
    expectPixels(decoded(makeIco({{3, iconDib(palette, {{0x00}, {0x80}})}})), Pixels{3, 2, {0, A, A, B, B, B}}, 0);
    BmpSpec alpha{.w = 3, .h = 2, .bits = 32, .pixels = rows({bgr({D, E, F}, 4), bgr({A & 0x80FFFFFF, B, C}, 4)})};
    expectPixels(decoded(makeIco({{3, iconDib(alpha, {{0xE0}, {0xE0}})}})),
                 Pixels{3, 2, {A & 0x80FFFFFF, B, C, D, E, F}}, 0);
    BmpSpec noAlpha{.w = 3, .h = 2, .bits = 32, .pixels = rows({bgr({D, E, F}, 4, 0), bgr({A, B, C}, 4, 0)})};
    for (size_t i = 3; i < noAlpha.pixels.size(); i += 4) noAlpha.pixels[i] = 0;
    expectPixels(decoded(makeIco({{3, iconDib(noAlpha, {{0x20}, {0x00}})}})), Pixels{3, 2, {A, B, C, D, E, 0}}, 0);
}

TEST(ImageCodecs, HostileIconsCostNothing) {
    BmpSpec one{.w = 2, .h = 2, .bits = 24, .pixels = rows({bgr({A, B}), bgr({C, D})})};
    const Bytes good = iconDib(one, {{0}, {0}});
    Bytes pastEnd = makeIco({{2, good}});
    put32(pastEnd, 6 + 12, 1'000'000);
    Bytes tooLong = makeIco({{2, good}});
    put32(tooLong, 6 + 8, 1'000'000);
    Bytes huge = makeIco({{2, good}});
    put32(huge, 6 + 16 + 4, 20000);
    put32(huge, 6 + 16 + 8, 40000);
    Bytes manyClaimed = makeIco({{2, good}});
    put16(manyClaimed, 4, 65535);
    Bytes bigPng = makeIco({{0, pngClaiming(30000, 30000)}});
    // Sides no PNG can have, whose product no signed 64-bit number holds.
    Bytes hugePng = makeIco({{0, pngClaiming(30000, 30000)}});
    put32(hugePng, 22 + 16, 0xFFFFFFFF);
    put32(hugePng, 22 + 20, 0xFFFFFFFF);
    const std::pair<Bytes, std::string> cases[] = {
        {pastEnd, "x.ico cannot be read as a picture."},
        {tooLong, "x.ico cannot be read as a picture."},
        {huge, "x.ico cannot be read as a picture."},
        {bigPng, "x.ico is too big (30000 x 30000 pixels)."},
        {hugePng, "x.ico cannot be read as a picture."},
    };
    for (const auto& [file, message] : cases) {
        EXPECT_EQ(messageOf(file, "x.ico"), message);
        ImageCodecs::Header header;
        int64_t w = 0, h = 0;
        int asked = 0;
        ImageCodecs::Target target = [&](int64_t, int64_t) -> uint32_t* { ++asked; return nullptr; };
        PictureCodecs::decodeInto(file.data(), file.size(), ImageFiles::maxPixels, header, target, w, h);
        EXPECT_EQ(asked, 0);
    }
    // A directory that claims more entries than the file holds reads the ones there are.
    expectPixels(decoded(manyClaimed), Pixels{2, 2, {C, D, A, B}}, 0);
    // A bad entry is passed over for a good one.
    Bytes mixed = makeIco({{2, good}, {2, good}});
    put32(mixed, 6 + 12, 1'000'000);
    expectPixels(decoded(mixed), Pixels{2, 2, {C, D, A, B}}, 0);
}

// OS/2 headers and deeper icons

namespace {

// A BMP with an OS/2 1.x core header: 16-bit sides, 3-byte palette entries.
Bytes makeCoreBmp(uint16_t w, uint16_t h, uint16_t bits, const std::vector<uint32_t>& palette, const Bytes& pixels) {
    Bytes file(14 + 12, 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 14, 12);
    put16(file, 18, w);
    put16(file, 20, h);
    put16(file, 22, 1);
    put16(file, 24, bits);
    for (uint32_t c : palette) file.insert(file.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    put32(file, 10, uint32_t(file.size()));
    file.insert(file.end(), pixels.begin(), pixels.end());
    put32(file, 2, uint32_t(file.size()));
    return file;
}

// A BMP whose OS/2 2.x header is cut to headerSize bytes (16 to 64).
Bytes makeOs2Bmp(uint32_t headerSize, BmpSpec spec) {
    spec.headerSize = 40;
    Bytes file = makeBmp(spec);
    // The fields past the cut are dropped: the pixels and palette move up.
    Bytes cut(file.begin(), file.begin() + 14 + std::min<uint32_t>(headerSize, 40));
    cut.resize(14 + headerSize, 0);
    cut.insert(cut.end(), file.begin() + 14 + 40, file.end());
    put32(cut, 14, headerSize);
    put32(cut, 10, uint32_t(int64_t(file[10] | file[11] << 8) - 40 + headerSize));
    return cut;
}

} // namespace

TEST(ImageCodecs, Os2BitmapsDecode) {
    const struct {
        const char* what;
        Bytes file;
        Pixels want;
    } cases[] = {
        {"core 24-bit", makeCoreBmp(3, 2, 24, {}, rows({bgr({D, E, F}), bgr({A, B, C})})), {3, 2, {A, B, C, D, E, F}}},
        {"core 8-bit", makeCoreBmp(3, 2, 8, {0x102030, 0x405060, 0x708090}, rows({{2, 1, 0}, {0, 1, 2}})),
         {3, 2, {A, B, C, C, B, A}}},
        {"core 4-bit", makeCoreBmp(3, 2, 4, std::vector<uint32_t>(16, 0x405060), rows({{0x00, 0x00}, {0x00, 0x00}})),
         {3, 2, {B, B, B, B, B, B}}},
        {"core 1-bit", makeCoreBmp(3, 2, 1, {0x102030, 0x405060}, rows({{0x40}, {0xA0}})), {3, 2, {B, A, B, A, B, A}}},
        {"OS/2 2.x, 16 bytes", makeOs2Bmp(16, {.pixels = rows({bgr({D, E, F}), bgr({A, B, C})})}),
         {3, 2, {A, B, C, D, E, F}}},
        // Fields past the cut are zero: the palette count too, so the whole palette is there.
        {"OS/2 2.x, 24 bytes, 1-bit", makeOs2Bmp(24, {.bits = 1, .palette = {0x102030, 0x405060}, .pixels = rows({{0x40}, {0xA0}})}),
         {3, 2, {B, A, B, A, B, A}}},
        {"OS/2 2.x, 64 bytes, RLE8", makeOs2Bmp(64, {.bits = 8, .compression = 1, .palette = {0x102030, 0x405060, 0x708090},
                                                     .pixels = {3, 1, 0, 0, 0, 3, 0, 1, 2, 0, 0, 1}}),
         {3, 2, {A, B, C, B, B, B}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PictureCodecs::sniff(c.file.data(), c.file.size()), Format::bmp);
        expectPixels(decoded(c.file), c.want, 0);
        EXPECT_EQ(ImageFiles::decode(c.file, "os2.bmp").kind, "com.microsoft.bmp");
    }
}

TEST(ImageCodecs, HostileOs2HeadersCostNothing) {
    // Huffman and 24-bit runs (compressions 3 and 4 in OS/2 2.x) are not read; nor are depths a core header cannot have.
    Bytes huffman = makeOs2Bmp(64, {.bits = 1, .compression = 3, .palette = {0, 0}, .pixels = Bytes(8, 0)});
    Bytes rle24 = makeOs2Bmp(64, {.bits = 24, .compression = 4, .pixels = Bytes(24, 0)});
    Bytes core32 = makeCoreBmp(3, 2, 32, {}, Bytes(24, 0));
    Bytes core16 = makeCoreBmp(3, 2, 16, {}, Bytes(16, 0));
    // Sides at the most 16 bits hold, pixels absent.
    Bytes coreHuge = makeCoreBmp(65535, 65535, 24, {}, Bytes(16, 0));
    Bytes coreLarge = makeCoreBmp(20000, 20000, 24, {}, Bytes(16, 0));
    Bytes coreNoWidth = makeCoreBmp(0, 2, 24, {}, Bytes(24, 0));
    // A palette the file has no room for.
    Bytes corePalette = makeCoreBmp(3, 2, 8, {}, Bytes(8, 0));
    put32(corePalette, 10, 0);
    Bytes cutHeader = makeCoreBmp(3, 2, 24, {}, {});
    cutHeader.resize(20);
    Bytes oddSize = makeOs2Bmp(64, {.pixels = rows({bgr({D, E, F}), bgr({A, B, C})})});
    put32(oddSize, 14, 66);
    const std::pair<Bytes, std::string> cases[] = {
        {huffman, "x.bmp cannot be read as a picture."},
        {rle24, "x.bmp cannot be read as a picture."},
        {core32, "x.bmp cannot be read as a picture."},
        {core16, "x.bmp cannot be read as a picture."},
        {coreHuge, "x.bmp is too big (65535 x 65535 pixels)."},
        {coreLarge, "x.bmp cannot be read as a picture."},
        {coreNoWidth, "x.bmp cannot be read as a picture."},
        {corePalette, "x.bmp cannot be read as a picture."},
        {cutHeader, "x.bmp cannot be read as a picture."},
        {oddSize, "x.bmp cannot be read as a picture."},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(messageOf(file, "x.bmp"), message);
        ImageCodecs::Header header;
        int64_t w = 0, h = 0;
        int asked = 0;
        ImageCodecs::Target target = [&](int64_t, int64_t) -> uint32_t* { ++asked; return nullptr; };
        PictureCodecs::decodeInto(file.data(), file.size(), ImageFiles::maxPixels, header, target, w, h);
        EXPECT_EQ(asked, 0);
    }
}

TEST(ImageCodecs, AnIconsMaskIsFoundPastItsEmbeddedProfile) {
    // 24-bit colours, then a colour profile (damaged, so the colours stay as
    // stored), then the mask, which clears one pixel.
    BmpSpec spec{.headerSize = 124, .w = 3, .h = 2, .pixels = rows({bgr({D, E, F}), bgr({A, B, C})})};
    const Bytes profile(96, 0xFF);
    const Bytes mask = rows({{0x00}, {0x40}});
    for (bool profileFirst : {true, false}) {
        SCOPED_TRACE(profileFirst ? "profile before the mask" : "profile after the mask");
        Bytes dib = dibHeader(spec, 4);
        const size_t colourEnd = dib.size() + spec.pixels.size();
        put32(dib, 56, 0x4D424544); // 'MBED'
        put32(dib, 112, uint32_t(profileFirst ? colourEnd : colourEnd + mask.size()));
        put32(dib, 116, uint32_t(profile.size()));
        dib.insert(dib.end(), spec.pixels.begin(), spec.pixels.end());
        for (const Bytes& part : profileFirst ? std::vector<Bytes>{profile, mask} : std::vector<Bytes>{mask, profile})
            dib.insert(dib.end(), part.begin(), part.end());
        Bytes icon = makeIco({{3, dib}});
        expectPixels(decoded(icon), Pixels{3, 2, {A, 0, C, D, E, F}}, 0);
        EXPECT_TRUE(ImageFiles::decode(icon, "p.ico").hadProfile);
    }
}

TEST(ImageCodecs, AmongIconImagesOfOneSizeTheDeepestIsShown) {
    // The same 3 x 2 picture at 8, 24 and 32 bits; the 32-bit one is half see-through.
    BmpSpec eight{.w = 3, .h = 2, .bits = 8, .palette = {0x102030}, .pixels = rows({{0, 0, 0}, {0, 0, 0}})};
    BmpSpec truecolour{.w = 3, .h = 2, .bits = 24, .pixels = rows({bgr({B, B, B}), bgr({B, B, B})})};
    BmpSpec alpha{.w = 3, .h = 2, .bits = 32, .pixels = rows({bgr({C, C, C}, 4, 0x80), bgr({C, C, C}, 4, 0x80)})};
    const std::vector<Bytes> noMask(2, Bytes{0});
    const Bytes e = iconDib(eight, noMask), t = iconDib(truecolour, noMask), a = iconDib(alpha, noMask);
    const uint32_t half = C & 0x80FFFFFF;
    const struct {
        std::vector<std::pair<int, Bytes>> images;
        int64_t chosen;
        uint32_t colour;
    } cases[] = {
        {{{3, e}, {3, t}, {3, a}}, 2, half},
        {{{3, a}, {3, t}, {3, e}}, 0, half},
        {{{3, e}, {3, t}}, 1, B},
        // The same depth twice: the first.
        {{{3, t}, {3, t}}, 0, B},
        // Size comes before depth.
        {{{3, a}, {0, makePng(Pixels{4, 4, std::vector<uint32_t>(16, D)})}}, 1, D},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        Bytes icon = makeIco(c.images);
        auto got = decoded(icon);
        ASSERT_EQ(got.status, Status::ok);
        EXPECT_EQ(got.header.chosen, c.chosen);
        EXPECT_EQ(got.pixels.front(), c.colour);
        ImageCodecs::Header probed;
        ASSERT_EQ(PictureCodecs::probe(icon.data(), icon.size(), probed), Status::ok);
        EXPECT_EQ(probed.chosen, c.chosen);
    }
}

// JPEG writing

namespace {

// The whole picture through libjpeg in one pass with the writer's settings, as reference.
Bytes jpegInOnePass(const std::vector<uint32_t>& px, int64_t w, int64_t h, int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(px.data() + c.next_scanline * w));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace

// A picture tall enough to be encoded in strips on several cores (with a height that is not
// a whole number of strips or blocks): joined, the strips are one picture that decodes to
// exactly what one pass over the whole picture gives.
TEST(ImageFiles, JpegWrittenInStripsDecodesLikeOneWrittenWhole) {
    const std::pair<int64_t, int64_t> sizes[] = {{301, 419}, {64, 1024}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(h);
        Bitmap32 b = varied(w, h);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x)
                if ((x / 40 + y / 50) % 2) b.px[y * w + x] = 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF);
        const std::vector<uint32_t> px = b.pixels();
        const Bytes strips = ImageCodecs::encodeJpeg(px.data(), w, h, 72, 92);
        const Bytes whole = jpegInOnePass(px, w, h, 92);
        int restarts = 0;
        for (size_t i = 0; i + 1 < strips.size(); ++i) restarts += strips[i] == 0xFF && strips[i + 1] == 0xD7;
        EXPECT_GT(restarts, 0);
        const DecodedPicture a = ImageFiles::decode(strips, "strips.jpg");
        const DecodedPicture e = ImageFiles::decode(whole, "whole.jpg");
        ASSERT_EQ(a.bitmap->w, w);
        ASSERT_EQ(a.bitmap->h, h);
        EXPECT_EQ(a.bitmap->pixels(), e.bitmap->pixels());
        EXPECT_EQ(a.lost, "") << "the joined strips are no damage";
    }
}

// Damaged pictures

namespace {

using ImageCodecs::Damage;

// Smooth gradients under fine noise, as a photograph: the coded pixels are
// most of every file made of it.
Bitmap32 photo(int64_t w, int64_t h) {
    Bitmap32 b(w, h);
    uint32_t seed = 2024;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t n = seed >> 28;
            b(x, y) = 0xFF000000u | uint32_t(x * 4 + n) << 16 | uint32_t(y * 5 + n) << 8 | uint32_t((x + y) * 2);
        }
    return b;
}

Bytes cutTo(const Bytes& b, int percent) { return Bytes(b.begin(), b.begin() + long(b.size() * size_t(percent) / 100)); }

Bytes flippedAt(const Bytes& b, size_t at) {
    Bytes c = b;
    c[at] ^= 0x5A;
    return c;
}

// An uncompressed RGB TIFF whose directory comes first and whose strips are
// one row each, as cameras and scanners lay them out: a cut loses rows, not
// the directory.
Bytes tiffDirectoryFirst(const Bitmap32& b) {
    const uint32_t w = uint32_t(b.w), h = uint32_t(b.h), row = w * 3;
    const uint16_t fields = 10;
    const uint32_t ifd = 8, afterIfd = ifd + 2 + fields * 12 + 4;
    const uint32_t offsets = afterIfd, counts = offsets + 4 * h, bits = counts + 4 * h, data = bits + 6;
    Bytes out(data + row * h, 0);
    out[0] = out[1] = 'I';
    put16(out, 2, 42);
    put32(out, 4, ifd);
    put16(out, ifd, fields);
    const uint32_t entries[fields][4] = {{256, 4, 1, w},        {257, 4, 1, h},       {258, 3, 3, bits},
                                         {259, 3, 1, 1},        {262, 3, 1, 2},       {273, 4, h, offsets},
                                         {277, 3, 1, 3},        {278, 4, 1, 1},       {279, 4, h, counts},
                                         {284, 3, 1, 1}};
    for (uint16_t i = 0; i < fields; ++i) {
        const size_t e = ifd + 2 + i * 12;
        put16(out, e, entries[i][0]);
        put16(out, e + 2, entries[i][1]);
        put32(out, e + 4, entries[i][2]);
        if (entries[i][1] == 3 && entries[i][2] == 1) put16(out, e + 8, entries[i][3]);
        else put32(out, e + 8, entries[i][3]);
    }
    for (uint32_t y = 0; y < h; ++y) {
        put32(out, offsets + 4 * y, data + row * y);
        put32(out, counts + 4 * y, row);
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = b(x, y);
            uint8_t* q = out.data() + data + row * y + x * 3;
            q[0] = uint8_t(p >> 16);
            q[1] = uint8_t(p >> 8);
            q[2] = uint8_t(p);
        }
    }
    for (int i = 0; i < 3; ++i) put16(out, bits + 2 * size_t(i), 8);
    return out;
}

Bytes webpOf(const Bitmap32& b, bool lossless) {
    uint8_t* out = nullptr;
    const auto* bgra = reinterpret_cast<const uint8_t*>(b.px);
    const size_t n = lossless ? WebPEncodeLosslessBGRA(bgra, int(b.w), int(b.h), int(b.w * 4), &out)
                              : WebPEncodeBGRA(bgra, int(b.w), int(b.h), int(b.w * 4), 90, &out);
    Bytes bytes(out, out + n);
    WebPFree(out);
    return bytes;
}

// 8-bit palette BMP, run-length coded: a run of each row's grey, the end of
// each row and the end of the picture.
Bytes rleBmp(int32_t w, int32_t h) {
    BmpSpec spec{.w = w, .h = h, .bits = 8, .compression = 1};
    for (uint32_t i = 0; i < 16; ++i) spec.palette.push_back(i * 0x111111u);
    for (int32_t y = 0; y < h; ++y) spec.pixels.insert(spec.pixels.end(), {uint8_t(w), uint8_t(y % 16), 0, 0});
    spec.pixels.insert(spec.pixels.end(), {0, 1});
    return makeBmp(spec);
}

// A 16 x 16 icon image of 8-bit colours and its mask.
Bytes iconImage(int32_t side) {
    BmpSpec spec{.w = side, .h = side, .bits = 8};
    for (uint32_t i = 0; i < 256; ++i) spec.palette.push_back(i * 0x010203u);
    std::vector<Bytes> colours, mask;
    for (int32_t y = 0; y < side; ++y) {
        Bytes r;
        for (int32_t x = 0; x < side; ++x) r.push_back(uint8_t(x * 16 + y));
        colours.push_back(r);
        mask.push_back(Bytes(size_t(side / 8), 0));
    }
    spec.pixels = rows(colours);
    return iconDib(spec, mask);
}

enum class Outcome { refused, inPart, whole };

struct DamageRow {
    std::string what;
    Bytes bytes;
    Outcome outcome;
    Damage damage = Damage::none;
};

// One damaged file through the one decoding entry: refused with the file's
// name, or the picture at its whole size with the note of what was lost.
void expectOutcome(const DamageRow& row, int64_t w, int64_t h) {
    SCOPED_TRACE(row.what);
    ASSERT_FALSE(row.bytes.empty());
    std::optional<DecodedPicture> picture;
    std::string refusal;
    try {
        picture = ImageFiles::decode(row.bytes, "cut.pic");
    } catch (const ImageFileError& e) {
        refusal = e.what();
    }
    if (row.outcome == Outcome::refused) {
        EXPECT_EQ(refusal, "cut.pic cannot be read as a picture.");
        return;
    }
    ASSERT_TRUE(picture) << refusal;
    EXPECT_EQ(picture->bitmap->w, w);
    EXPECT_EQ(picture->bitmap->h, h);
    EXPECT_EQ(picture->lost, ImageCodecs::damageReason(row.outcome == Outcome::whole ? Damage::none : row.damage));
}

} // namespace

namespace {

// What libpng alone reads from a PNG, row by row with the transforms the
// reader asks of it (palette and grey expanded, 16 bits scaled, BGRA words):
// the rows it finished (the rest left clear) and whether and why it stopped.
struct LibpngRead {
    const Bytes* file = nullptr;
    size_t at = 0;
    bool ranOut = false;
    bool stopped = false;
    int64_t rows = 0, w = 0, h = 0;
    std::vector<uint32_t> px;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void libpngReadBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<LibpngRead*>(png_get_io_ptr(png));
    if (n > r->file->size() - r->at) {
        r->ranOut = true;
        png_error(png, "truncated");
    }
    std::memcpy(out, r->file->data() + r->at, n);
    r->at += n;
}

void libpngStop(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void libpngQuiet(png_structp, png_const_charp) {}

void libpngRows(LibpngRead& r) {
    if (setjmp(png_jmpbuf(r.png))) {
        r.stopped = true;
        return;
    }
    png_set_read_fn(r.png, &r, libpngReadBytes);
    png_set_compression_buffer_size(r.png, 512);
    png_read_info(r.png, r.info);
    r.w = png_get_image_width(r.png, r.info);
    r.h = png_get_image_height(r.png, r.info);
    png_set_expand(r.png);
    if (png_get_bit_depth(r.png, r.info) == 16) png_set_scale_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    r.px.assign(size_t(r.w * r.h), 0);
    for (int pass = 0; pass < passes; ++pass)
        for (int64_t y = 0; y < r.h; ++y) {
            png_read_row(r.png, reinterpret_cast<png_bytep>(r.px.data() + y * r.w), nullptr);
            ++r.rows;
        }
}

LibpngRead libpngRead(const Bytes& file) {
    LibpngRead r;
    r.file = &file;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, libpngStop, libpngQuiet);
    r.info = png_create_info_struct(r.png);
    libpngRows(r);
    png_destroy_read_struct(&r.png, &r.info, nullptr);
    return r;
}

// The reader gives what libpng alone gives: refused where libpng read no row,
// else its rows, and the damage its stop tells of.
void expectAsLibpng(const Bytes& file) {
    const LibpngRead want = libpngRead(file);
    const ImageCodecs::Picture got = decoded(file);
    if (want.rows == 0) {
        EXPECT_NE(got.status, Status::ok);
        return;
    }
    ASSERT_EQ(got.status, Status::ok);
    const Damage damage = !want.stopped ? Damage::none : want.ranOut ? Damage::endsEarly : Damage::damaged;
    EXPECT_EQ(got.header.damage, damage);
    ASSERT_EQ(got.width, want.w);
    ASSERT_EQ(got.height, want.h);
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < want.px.size(); ++i)
        if (got.pixels[i] != want.px[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << "first at pixel " << first << std::hex << ": got " << got.pixels[first] << ", want "
                             << want.px[first];
}

// Samples that are often 0, 0x7F, 0x80 or 0xFF (edges of rounding and of the
// filters' predictions), else anything.
Bytes sampleBytes(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t v = seed * 2654435761u + 1;
    for (uint8_t& c : b) {
        v = v * 1664525u + 1013904223u;
        static constexpr uint8_t edges[] = {0, 0x7F, 0x80, 0xFF};
        c = (v >> 31) ? edges[(v >> 16) & 3] : uint8_t(v >> 8);
    }
    return b;
}

int channelsOf(int colour) {
    switch (colour) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
    }
}

// A w x h PNG of varied samples in the layout the options name.
Bytes variedPng(int64_t w, int64_t h, PngOptions o, uint32_t seed) {
    const size_t rowBytes = (size_t(w) * size_t(channelsOf(o.colour)) * size_t(o.depth) + 7) / 8;
    for (int64_t y = 0; y < h; ++y) o.rows.push_back(sampleBytes(rowBytes, seed * 977u + uint32_t(y)));
    if (o.colour == PNG_COLOR_TYPE_PALETTE) {
        // Every index the depth can hold names a colour, some see-through.
        for (int i = 0; i < (1 << o.depth); ++i) {
            o.palette.push_back({uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11)});
            if (i < 5) o.paletteAlpha.push_back(uint8_t(i * 60));
        }
    }
    return makePng(Pixels{w, h, {}}, o);
}

Bytes zlibOf(const Bytes& raw) {
    uLongf n = compressBound(uLong(raw.size()));
    Bytes out(n);
    EXPECT_EQ(compress2(out.data(), &n, raw.data(), uLong(raw.size()), 6), Z_OK);
    out.resize(n);
    return out;
}

} // namespace

// Every bit depth and colour type, plain and interlaced, with and without a
// gamma chunk, a transparent colour, each filter and small IDAT chunks.
TEST(ImageCodecs, PngPixelsAreLibpngsInEveryLayout) {
    struct Layout {
        int colour;
        std::vector<int> depths;
    };
    const std::vector<Layout> layouts = {
        {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}}, {PNG_COLOR_TYPE_RGB, {8, 16}},
        {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},  {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
        {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
    };
    uint32_t seed = 1;
    for (const Layout& layout : layouts)
        for (int depth : layout.depths)
            for (bool interlaced : {false, true})
                for (png_fixed_point gamma : {0, 45455, 100000}) {
                    SCOPED_TRACE(testing::Message() << "colour " << layout.colour << ", depth " << depth
                                                    << (interlaced ? ", interlaced" : "") << ", gamma " << gamma);
                    PngOptions o{.colour = layout.colour, .depth = depth, .interlaced = interlaced};
                    o.gamma = gamma;
                    expectAsLibpng(variedPng(41, 27, o, seed++));
                    if (layout.colour == PNG_COLOR_TYPE_GRAY || layout.colour == PNG_COLOR_TYPE_RGB) {
                        // The first sample's value is the transparent one (varied samples repeat it often).
                        const Bytes first = sampleBytes(2, (seed - 1) * 977u);
                        const uint16_t v = depth == 16 ? uint16_t(first[0] << 8 | first[1]) : uint16_t(first[0] >> (8 - depth));
                        o.transparent = png_color_16{0, v, v, v, v};
                        expectAsLibpng(variedPng(41, 27, o, seed - 1));
                    }
                }
    for (int colour : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA})
        for (int filter : {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH, PNG_ALL_FILTERS}) {
            SCOPED_TRACE(testing::Message() << "colour " << colour << ", filters " << filter);
            PngOptions o{.colour = colour};
            o.filters = filter;
            expectAsLibpng(variedPng(53, 31, o, seed++));
            // Many IDAT chunks, and a picture one pixel wide.
            o.idatBytes = 97;
            expectAsLibpng(variedPng(53, 31, o, seed++));
            expectAsLibpng(variedPng(1, 9, o, seed++));
        }
}

// Streams that are not sound, or sound in an odd way: the reader keeps and
// reports what libpng alone would.
TEST(DamagedPictures, PngStreamsReadAsLibpngReadsThem) {
    const uint32_t w = 64, h = 40;
    const size_t stride = size_t(w) * 4 + 1;
    Bytes raw;
    for (uint32_t y = 0; y < h; ++y) {
        Bytes row = sampleBytes(stride, y + 7);
        row[0] = uint8_t(y % 5);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    auto withRaw = [&](const Bytes& r) { return testfiles::pngOfChunks(w, h, {zlibOf(r)}); };
    const Bytes z = zlibOf(raw);
    auto split = [](const Bytes& b, std::vector<size_t> cuts) {
        std::vector<Bytes> parts;
        size_t from = 0;
        cuts.push_back(b.size());
        for (size_t to : cuts) {
            parts.emplace_back(b.begin() + long(from), b.begin() + long(to));
            from = to;
        }
        return parts;
    };
    Bytes badFilter = raw, shortRaw(raw.begin(), raw.end() - long(stride)), longRaw = raw;
    badFilter[stride * (h / 2)] = 5;
    longRaw.insert(longRaw.end(), raw.begin(), raw.begin() + long(stride));
    Bytes badAdler = z;
    badAdler.back() ^= 1;
    Bytes trailing = z;
    trailing.insert(trailing.end(), {1, 2, 3});
    Bytes badMiddle = testfiles::pngOfChunks(w, h, split(z, {z.size() / 3, z.size() * 2 / 3}));
    // The middle IDAT's data: after the signature, IHDR, the first IDAT and its own header.
    badMiddle[8 + 25 + 12 + z.size() / 3 + 8 + 2] ^= 0x10;
    // The same stream claiming a window of 256 bytes, less than a row back.
    Bytes narrow = z;
    narrow[0] = 0x08;
    const int level = narrow[1] & 0xE0;
    narrow[1] = uint8_t(level + (31 - (0x08 * 256 + level) % 31) % 31);
    Bytes noEnd = testfiles::pngOfChunks(w, h, {z});
    noEnd.resize(noEnd.size() - 12);
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"sound", testfiles::pngOfChunks(w, h, {z})},
        {"in three chunks, one empty", testfiles::pngOfChunks(w, h, split(z, {z.size() / 2, z.size() / 2}))},
        {"a filter PNG does not have", withRaw(badFilter)},
        {"a row short", withRaw(shortRaw)},
        {"a row over", withRaw(longRaw)},
        {"its stream's check changed", testfiles::pngOfChunks(w, h, {badAdler})},
        {"bytes after its stream", testfiles::pngOfChunks(w, h, {trailing})},
        {"a stream claiming a narrow window", testfiles::pngOfChunks(w, h, {narrow})},
        {"a middle chunk failing its check", badMiddle},
        {"no IEND", noEnd},
        {"cut to 30%", cutTo(testfiles::pngOfChunks(w, h, split(z, {z.size() / 4, z.size() / 2})), 30)},
        {"cut to 80%", cutTo(testfiles::pngOfChunks(w, h, split(z, {z.size() / 4, z.size() / 2})), 80)},
        {"cut inside its last check", Bytes(noEnd.begin(), noEnd.end() - 2)},
    };
    for (const auto& [what, file] : files) {
        SCOPED_TRACE(what);
        expectAsLibpng(file);
    }
}

TEST(DamagedPictures, ReasonsAreInPlainWords) {
    EXPECT_STREQ(ImageCodecs::damageReason(Damage::none), "");
    EXPECT_STREQ(ImageCodecs::damageReason(Damage::damaged), "some of its data is damaged");
    EXPECT_STREQ(ImageCodecs::damageReason(Damage::endsEarly), "the file ends before the picture does");
    EXPECT_EQ(ImageFiles::partlyRead("some of its data is damaged"),
              "Parts of this picture could not be read: some of its data is damaged.");
}

// The same picture through each reader: cut to 10, 50 and 99 per cent of its
// length, and with a byte of its coded pixels changed.
TEST(DamagedPictures, EachReaderSaysWhatItLost) {
    const int64_t w = 128, h = 96;
    const Bitmap32 b = photo(w, h);
    const std::vector<uint32_t> px = b.pixels();
    const Bytes png = ImageCodecs::encodePng(px.data(), w, h, 72);
    const Bytes jpeg = ImageCodecs::encodeJpeg(px.data(), w, h, 72, 90);
    const Bytes tiff = ImageCodecs::encodeTiff(px.data(), w, h, 72);
    const Bytes bmp = Bmp::encode(px.data(), w, h, 72);
    const Bytes gif = Gif::encode({Gif::Frame(b.clone(), 0)}, 1, 256, false, false,
                                  0xFFFFFFFF);
    using enum Outcome;
    const std::vector<DamageRow> rows = {
        // libpng stops at the cut or at a chunk failing its check; the rows before are kept.
        {"PNG cut to 10%", cutTo(png, 10), inPart, Damage::endsEarly},
        {"PNG cut to 50%", cutTo(png, 50), inPart, Damage::endsEarly},
        {"PNG cut to 99%", cutTo(png, 99), inPart, Damage::endsEarly},
        // Every chunk carries a check: any changed byte fails it.
        {"PNG changed", flippedAt(png, png.size() * 6 / 10), inPart, Damage::damaged},
        // libjpeg fills what it lacks with grey and warns; a file cut in its tables has no picture.
        {"JPEG cut to 10%, inside its tables", cutTo(jpeg, 10), refused},
        {"JPEG cut to 50%", cutTo(jpeg, 50), inPart, Damage::endsEarly},
        {"JPEG cut to 99%", cutTo(jpeg, 99), inPart, Damage::endsEarly},
        // JPEG data has no check: libjpeg notices a change only where the codes stop fitting.
        {"JPEG changed where its codes stop fitting", flippedAt(jpeg, jpeg.size() * 20 / 100), inPart, Damage::damaged},
        {"JPEG changed into other valid codes", flippedAt(jpeg, jpeg.size() * 24 / 100), whole},
        // libtiff writes the directory after the strips: a cut file has none.
        {"TIFF cut to 10%", cutTo(tiff, 10), refused},
        {"TIFF cut to 50%", cutTo(tiff, 50), refused},
        {"TIFF cut to 99%", cutTo(tiff, 99), refused},
        // LZW has no check either: a strip fails only where its codes stop fitting.
        {"TIFF changed where its codes stop fitting", flippedAt(tiff, tiff.size() * 20 / 100), inPart, Damage::damaged},
        {"TIFF changed into other valid codes", flippedAt(tiff, tiff.size() * 26 / 100), whole},
        // Every row its own strip, the directory first: the strips the cut reaches fail.
        {"TIFF strips after the directory, cut to 50%", cutTo(tiffDirectoryFirst(b), 50), inPart, Damage::endsEarly},
        {"TIFF strips after the directory, cut to 99%", cutTo(tiffDirectoryFirst(b), 99), inPart, Damage::endsEarly},
        // Uncompressed rows: a cut lacks rows the reader needs; changed pixels cannot be told.
        {"BMP cut to 10%", cutTo(bmp, 10), refused},
        {"BMP cut to 50%", cutTo(bmp, 50), refused},
        {"BMP cut to 99%", cutTo(bmp, 99), refused},
        {"BMP changed", flippedAt(bmp, bmp.size() * 6 / 10), whole},
        {"run-length BMP cut to 50%", cutTo(rleBmp(w, h), 50), inPart, Damage::endsEarly},
        {"run-length BMP cut to 99%", cutTo(rleBmp(w, h), 99), inPart, Damage::endsEarly},
        // The GIF reader refuses any block cut short; codes that stop fitting
        // leave the rest clear, codes that still fit cannot be told.
        {"GIF cut to 10%", cutTo(gif, 10), refused},
        {"GIF cut to 50%", cutTo(gif, 50), refused},
        {"GIF cut to 99%", cutTo(gif, 99), refused},
        {"GIF changed where its codes stop fitting", flippedAt(gif, gif.size() * 24 / 100), inPart, Damage::damaged},
        {"GIF changed into other valid codes", flippedAt(gif, gif.size() * 20 / 100), whole},
    };
    for (const DamageRow& row : rows) expectOutcome(row, w, h);
}

TEST(DamagedPictures, WebPAndHeifSayWhatTheyLost) {
    const int64_t w = 128, h = 96;
    const Bitmap32 b = photo(w, h);
    const Bytes lossless = webpOf(b, true), lossy = webpOf(b, false);
    using enum Outcome;
    // libwebp decodes row by row and stops where the data does; its data has
    // no check, so a changed byte mostly decodes as other pixels.
    std::vector<DamageRow> rows = {
        {"lossless WebP cut to 10%", cutTo(lossless, 10), refused},
        {"lossless WebP cut to 50%", cutTo(lossless, 50), inPart, Damage::endsEarly},
        {"lossless WebP cut to 99%", cutTo(lossless, 99), inPart, Damage::endsEarly},
        {"lossless WebP changed", flippedAt(lossless, lossless.size() * 6 / 10), whole},
        {"lossy WebP cut to 10%", cutTo(lossy, 10), refused},
        {"lossy WebP cut to 50%", cutTo(lossy, 50), inPart, Damage::endsEarly},
        {"lossy WebP cut to 99%", cutTo(lossy, 99), inPart, Damage::endsEarly},
        {"lossy WebP changed", flippedAt(lossy, lossy.size() * 6 / 10), whole},
        // A changed partition length sends the decoder past the data: damage, not a cut.
        {"lossy WebP with a length changed", flippedAt(lossy, lossy.size() * 72 / 100), inPart, Damage::damaged},
    };
    for (const DamageRow& row : rows) expectOutcome(row, w, h);

    if (!ImageCodecs::canEncodeHeic()) GTEST_SKIP() << "no HEVC encoder here to make a HEIC file";
    const std::vector<uint32_t> px = b.pixels();
    const Bytes heic = ImageCodecs::encodeHeic(px.data(), w, h, 90, 72);
    // libheif decodes all or nothing, and its HEVC decoder reports no damage it met.
    rows = {
        {"HEIC cut to 10%", cutTo(heic, 10), refused},
        {"HEIC cut to 50%", cutTo(heic, 50), refused},
        {"HEIC cut to 99%", cutTo(heic, 99), refused},
        {"HEIC changed", flippedAt(heic, heic.size() * 8 / 10), whole},
    };
    for (const DamageRow& row : rows) expectOutcome(row, w, h);
}

TEST(DamagedPictures, AnIconSaysWhatItLost) {
    const Bytes small = iconImage(8), large = iconImage(16);
    const Bytes icon = makeIco({{8, small}, {16, large}});
    const Bytes png = ImageCodecs::encodePng(photo(16, 16).pixels().data(), 16, 16, 72);
    const Bytes pngIcon = makeIco({{16, png}});
    using enum Outcome;
    const DamageRow rows[] = {
        {"cut to 10%, inside the small image", cutTo(icon, 10), refused},
        // The large image runs past the end: the small one is shown, with the note.
        {"cut to 50%", cutTo(icon, 50), inPart, Damage::endsEarly},
        {"cut to 99%", cutTo(icon, 99), inPart, Damage::endsEarly},
        {"a colour changed", flippedAt(icon, icon.size() - 200), whole},
        {"its PNG image changed", flippedAt(pngIcon, pngIcon.size() * 6 / 10), inPart, Damage::damaged},
    };
    for (const DamageRow& row : rows) {
        const bool small = row.what == "cut to 50%" || row.what == "cut to 99%";
        expectOutcome(row, small ? 8 : 16, small ? 8 : 16);
    }
}
