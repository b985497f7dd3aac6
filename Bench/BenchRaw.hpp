#pragma once
// The photo-like camera-raw file the raw and develop benchmarks share.

#include "BenchPatterns.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/MakeDng.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace vintor::bench {

// Writes a w x h photo-like scene as a DNG, making its folder; false when the
// file could not be written.
inline bool writePhotoRaw(const std::filesystem::path& file, int64_t w, int64_t h) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    Bitmap32 scene(w, h);
    const std::vector<uint32_t> pixels = photoPicture(w, h, 3);
    std::copy(pixels.begin(), pixels.end(), scene.px);
    const std::vector<uint8_t> bytes = makeDng(scene, 1);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace vintor::bench
