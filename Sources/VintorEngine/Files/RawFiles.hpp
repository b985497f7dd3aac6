#pragma once

// Camera-raw files: recognised by their extension, decoded at full size into
// 16-bit linear RGB for developing, or opened as LibRaw renders them. The
// header is read first, and a picture over the pixel limit, a mosaic the file
// is too short to hold or buffers past the load's memory allowance are
// refused before anything is unpacked.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vintor {

class PictureSource;

namespace RawFiles {

// The lower-case extensions of camera-raw files, 26 of them.
const std::set<std::string>& extensions();

// Whether the file's extension, in any letter case, is a camera-raw one; a
// name without an extension is not.
bool isRaw(const std::filesystem::path& file);

// Decoded samples: red, green and blue of each pixel, row-major from the top
// row, 0-65535 in linear light in the linear sRGB colour space.
struct LinearSamples {
    int64_t w = 0;
    int64_t h = 0;
    std::vector<uint16_t> samples;
};

struct Options {
    // The bytes the decode may take, LibRaw's buffers and ours; below 0 the
    // per-load allowance of this computer's memory.
    int64_t allowance = -1;
    // Pixels copied between two looks at the token.
    int64_t bandPixels = 4'000'000;
    // Told the share of the samples copied after each band.
    std::function<void(double)> progress;
};

// The per-load allowance: half of this computer's memory, at least 64 MiB.
int64_t defaultAllowance();

// The samples, or none when the file cannot be decoded, is refused (see
// above), or the token was cancelled; whatever was decoded is dropped.
std::optional<LinearSamples> decodeLinear(const std::filesystem::path& file, const CancelToken& cancel,
                                          const Options& options = {});

// The file as a raw develop source (its baseline exposure estimated), or none
// as decodeLinear gives none.
std::optional<DevelopSource> developLinear(const std::filesystem::path& file, const CancelToken& cancel,
                                           const Options& options = {});
// As decodeLinear, saying why: throws ImageFileError "<name> cannot be read:
// <reason>." and CancelledError when the token was cancelled.
LinearSamples readLinear(const std::filesystem::path& file, const CancelToken& cancel, const Options& options = {});

// LibRaw's own picture of the file (camera white balance, sRGB curve,
// automatic brightness), upright and opaque. Throws as readLinear.
std::shared_ptr<Bitmap32> render(const std::filesystem::path& file, const CancelToken& cancel,
                                 const Options& options = {});

// The record a document keeps of the raw file it came from, from the header
// alone; none when the file is not one LibRaw reads.
std::shared_ptr<PictureSource> source(const std::filesystem::path& file);

} // namespace RawFiles

} // namespace vintor
