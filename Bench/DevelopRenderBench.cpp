// Developing a 6000 x 4000 camera-raw file of a photo-like scene (made by
// makeDng) at full size with every slider moved, against RawTherapee's
// command-line program doing the matching tools to the same linear samples,
// handed to it as a 16-bit linear TIFF (peer_rawtherapee); where rawtherapee-cli
// is not installed, against an ImageMagick tone pipeline (peer_magick).
//
// Our sliders and RawTherapee's tools (the peer's moving profile):
//   exposure              Exposure: compensation
//   contrast              Exposure: contrast
//   saturation            Exposure: saturation
//   blacks                Exposure: black
//   curve (4 regions)     Exposure: tone curve 1, parametric (highlights, lights, darks, shadows)
//   whites                Exposure: tone curve 2, a spline lifting the top end (no white slider there)
//   highlights, shadows   Shadows & Highlights
//   clarity               Local Contrast
//   texture               Contrast by Detail Levels, its two finest levels
//   dehaze                Haze Removal
//   temperature, tint     White Balance, custom temperature and green
//   vibrance              Vibrance (pastel and saturated tones)
//   sharpening (radius,   Sharpening, unsharp mask (radius, amount, contrast threshold);
//     masking, detail)      detail has no counterpart
//   noise, colour noise   Noise Reduction (directional pyramid), luminance and chrominance
//   mixer hue/sat/lum     HSV Equalizer, its H, S and V curves through the eight band centres
// Without counterpart: the raw baseline exposure (RawTherapee reads a TIFF as
// it is) and the highlight roll-off of a raw context.

#include "BenchRaw.hpp"

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/Estimates.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Files/MakeDng.hpp"
#include "VintorEngine/Files/RawFiles.hpp"

#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace vintor;

const fs::path folder = "/tmp/vintor-bench-develop";
const fs::path rawFile = folder / "photo.dng";
const fs::path tiffFile = folder / "photo-linear.tif";
constexpr int64_t width = 6000, height = 4000;

// Every slider off zero, by amounts a user might set on a photo.
DevelopSettings movedSettings() {
    DevelopSettings s;
    s.temperature = 12;
    s.tint = -8;
    s.exposure = 0.3;
    s.contrast = 20;
    s.highlights = -40;
    s.shadows = 35;
    s.whites = 10;
    s.blacks = -10;
    s.texture = 20;
    s.clarity = 25;
    s.dehaze = 15;
    s.vibrance = 20;
    s.saturation = 10;
    s.curveHighlights = -10;
    s.curveLights = 8;
    s.curveDarks = -6;
    s.curveShadows = 5;
    for (size_t i = 0; i < s.hue.size(); ++i) {
        const double sign = i % 2 == 0 ? 1.0 : -1.0;
        s.hue[i] = sign * 6;
        s.sat[i] = -sign * 10;
        s.lum[i] = sign * 8;
    }
    s.sharpening = 40;
    s.sharpenRadius = 1.0;
    s.sharpenDetail = 25;
    s.sharpenMasking = 20;
    s.noiseLuminance = 20;
    s.noiseColor = 25;
    return s;
}

// sRGB's primaries and white with a straight tone curve: the samples are linear.
std::vector<uint8_t> linearSrgbProfile() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* straight = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {straight, straight, straight};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(straight);
    std::vector<uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    if (profile) cmsCloseProfile(profile);
    return bytes;
}

// The samples as an uncompressed 16-bit RGB TIFF carrying the linear profile,
// so the peer reads them as they are, not as sRGB-encoded values.
bool writeLinearTiff(const fs::path& file, const DevelopSource& source) {
    const std::vector<uint8_t> icc = linearSrgbProfile();
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    if (!tiff || icc.empty()) {
        if (tiff) TIFFClose(tiff);
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(source.w));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(source.h));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
    const std::vector<uint16_t>& samples = *source.lin();
    bool ok = true;
    for (int64_t y = 0; y < source.h && ok; ++y)
        ok = TIFFWriteScanline(tiff, const_cast<uint16_t*>(samples.data() + y * source.w * 3), uint32_t(y)) == 1;
    TIFFClose(tiff);
    return ok;
}

struct Prepared {
    std::optional<DevelopSource> source;
    DevelopContext context;
    std::string error;
};

// Writes the raw file, decodes it and writes the peer's TIFF, once.
const Prepared& prepared() {
    static const Prepared made = [] {
        Prepared p;
        if (!bench::writePhotoRaw(rawFile, width, height)) {
            p.error = "the raw file could not be written";
            return p;
        }
        std::optional<DevelopSource> decoded = RawFiles::developLinear(rawFile, *CancelToken::none());
        if (decoded) p.source.emplace(std::move(*decoded));
        if (!p.source || p.source->w != width || p.source->h != height) {
            p.error = "the raw file did not decode";
            return p;
        }
        if (!writeLinearTiff(tiffFile, *p.source)) {
            p.error = "the linear TIFF could not be written";
            return p;
        }
        // As the develop window sets it up for a raw file; the haze from a reduced copy.
        p.context.raw = true;
        p.context.baseline = p.source->baseline;
        p.context.diagonal = p.source->diagonal();
        p.context.haze = Develop::hazeOf(*p.source->scaled(RectI(0, 0, width, height), 0.125));
        return p;
    }();
    return made;
}

// rawtherapee-cli somewhere on PATH.
bool hasRawTherapee() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((fs::path(dir) / "rawtherapee-cli").c_str(), X_OK) == 0) return true;
    return false;
}

void developRender(benchmark::State& state) {
    const Prepared& p = prepared();
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    const DevelopSettings settings = movedSettings();
    const DevelopSource::View rows = p.source->region(RectI(0, 0, width, height));
    for (auto _ : state) {
        std::shared_ptr<Bitmap32> out;
        try {
            out = Develop::render(rows, settings, p.context);
        } catch (const Develop::TooBigToDevelop& e) {
            state.SkipWithError(e.what());
            break;
        }
        state.PauseTiming();
        if (!out || out->w != width || out->h != height) state.SkipWithError("the render has the wrong size");
        out.reset();
        state.ResumeTiming();
    }
    state.SetLabel(std::string("peer=") + (hasRawTherapee() ? "peer_rawtherapee " : "peer_magick ") +
                   tiffFile.string());
}
BENCHMARK(developRender)->Name("develop_render")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
