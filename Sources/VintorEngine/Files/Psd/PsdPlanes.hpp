#pragma once
// Channel data of PSD and PSB files turned into pixels: one channel decoded
// from its compression, zip prediction undone, samples of 1, 16 and 32 bits
// brought to bytes, and the planes of every colour mode combined into
// 0xAARRGGBB pixels with straight alpha.

#include "VintorEngine/Core/Allocation.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vintor {

class PsdReader;

namespace Psd {

using Plane = std::shared_ptr<SharedBuffer<uint8_t>>;

// Colour modes of the file header.
enum PsdMode : int {
    modeBitmap = 0,
    modeGrey = 1,
    modeIndexed = 2,
    modeRGB = 3,
    modeCMYK = 4,
    modeMultichannel = 7,
    modeDuotone = 8,
    modeLab = 9,
};

// What a document's planes are read with. `charge` is told the byte count of
// every plane before it is allocated and throws to refuse it; none charges
// nothing.
struct PlaneFormat {
    int mode = modeRGB;
    int depth = 8;
    bool psb = false;
    std::vector<uint8_t> palette;
    int transparentIndex = -1;
    std::function<void(int64_t bytes)> charge;
};

// Bytes in one stored row of `width` samples; fails as damaged for a depth
// other than 1, 8, 16 or 32.
int64_t rowBytes(int64_t width, int depth);

// The RLE table of `rows` byte counts at the cursor.
std::vector<int64_t> rowLengths(PsdReader& reader, int64_t rows, bool psb);

// Decodes one channel whose compression code has just been read and whose
// remaining `length` bytes start at the cursor. Colour planes of a 16-bit Lab
// document stay at two bytes a sample; every other plane comes out at one.
// When given, inPart is set when compressed data ends before the plane does.
Plane channel(PsdReader& reader, const PlaneFormat& format, int64_t compression, int64_t length, int64_t width,
              int64_t height, bool colour, bool* inPart = nullptr);

// Undoes zip prediction in place, row by row.
void unpredict(SharedBuffer<uint8_t>& plane, int depth, int64_t width, int64_t height);

// A plane of width x height bytes; the same plane at depth 8.
Plane to8(const Plane& plane, const PlaneFormat& format, int64_t width, int64_t height, bool colour);

// Writes `count` pixels from colour planes 0 to 3 (absent ones allowed) and an
// optional transparency plane.
void toBgra(const std::array<Plane, 4>& planes, const Plane& alpha, int64_t count, uint32_t* out,
            const PlaneFormat& format);

} // namespace Psd
} // namespace vintor
