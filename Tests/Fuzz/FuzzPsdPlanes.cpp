// Decodes any bytes as one PSD channel and turns it into pixels. Only PsdFail
// escapes, every plane is charged before it is made and within a small
// allowance, and the decoded plane has exactly the size of its samples.
//
// Input: a mode byte, a depth byte (index into 1, 8, 16, 32), a flags byte
// (bits 0-2 the compression code, bit 3 PSB, bit 4 colour), the width and the
// height (2 bytes each, big-endian), then the channel data.

#include "VintorEngine/Files/Psd/PsdPlanes.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"

#include <cstdint>
#include <vector>

#include "FuzzInput.hpp"

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzPsdPlanes", what); }

constexpr int64_t fuzzPlanesAllowance = 16 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    static const int depths[] = {1, 8, 16, 32};
    Psd::PlaneFormat format;
    format.mode = data[0] % 10;
    format.depth = depths[data[1] % 4];
    int compression = data[2] & 7;
    format.psb = data[2] & 8;
    bool colour = data[2] & 16;
    int64_t width = data[3] << 8 | data[4];
    int64_t height = data[5] << 8 | data[6];
    format.palette.assign(768, 0x5A);
    format.transparentIndex = data[0] / 10 % 4;
    int64_t charged = 0;
    format.charge = [&](int64_t bytes) {
        check(bytes >= 0, "a charge is a count");
        charged += bytes;
        if (charged > fuzzPlanesAllowance) throw PsdFail::tooLarge();
    };
    PsdReader reader(std::vector<uint8_t>(data + 7, data + size));
    Psd::Plane plane;
    try {
        plane = Psd::channel(reader, format, compression, reader.remaining(), width, height, colour);
    } catch (const PsdFail&) {
        return 0;
    }
    bool wide = colour && format.mode == Psd::modeLab && format.depth == 16;
    int64_t want = width * height * (wide ? 2 : 1);
    check(plane && plane->count == want, "the plane holds its samples");
    check(charged >= want && charged <= fuzzPlanesAllowance, "the plane was charged");
    int64_t count = width * height;
    std::vector<uint32_t> out(static_cast<size_t>(count));
    Psd::toBgra({plane, plane, nullptr, plane}, colour ? nullptr : plane, count, out.data(), format);
    return 0;
}
