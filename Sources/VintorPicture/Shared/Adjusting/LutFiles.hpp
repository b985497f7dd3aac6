#pragma once

// Look-table files for the colour-lookup adjustment: reading a ".cube" file
// the user picked, and making a loaded table the adjustment's look.

#include "VintorEngine/Pixels/Lut3D.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace vintor {

class Adjustment;

namespace LutFiles {

// Files this large are refused without being read.
inline constexpr uintmax_t largestFile = uintmax_t(1) << 30;

// The table of a ".cube" file, named after the file without its extension;
// none when the file is too large, cannot be read or holds no 3D table. A
// file whose size cannot be learned is still read.
std::shared_ptr<const Lut3D> readCube(const std::filesystem::path& file);

// Makes lut the adjustment's look: its first value becomes the entry of the
// loaded file (the number of built-in looks), and the adjustment is marked
// changed.
void loadLut(Adjustment& adjustment, std::shared_ptr<const Lut3D> lut);

} // namespace LutFiles

} // namespace vintor
