// Decodes any bytes as PSD channel data, PackBits or zip. Decoding stays
// inside its buffers, a zip stream fails only as damaged, and what decodes
// repacks to the same bytes.
//
// Input: a kind byte (even: PackBits, odd: zip).
// PackBits: row size (2 bytes, the top 4 bits ignored) and row count (1 byte), then one 2-byte length
// per row, then the packed data. Zip: the capacity (3 bytes, the top 4 bits
// ignored), then the stream.
// All numbers are big-endian.

#include "VintorEngine/Files/Psd/PsdCompression.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzInput.hpp"

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzPsdCompression", what); }

int64_t be(const uint8_t* p, int n) {
    int64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

void packBits(const uint8_t* data, size_t size) {
    if (size < 4) return;
    int64_t rowSize = be(data + 1, 2) & 0xFFF;
    int64_t rows = data[3];
    size_t at = 4;
    std::vector<int64_t> table;
    for (int64_t r = 0; r < rows && at + 2 <= size; ++r, at += 2) table.push_back(be(data + at, 2));
    SharedBuffer<uint8_t> src(int64_t(size - at), 0);
    std::memcpy(src.p, data + at, size - at);
    SharedBuffer<uint8_t> dst(rows * rowSize, 0);
    Psd::unpack(src, table, 0, dst, rowSize);

    // Row by row on this thread, from the summed lengths, must agree.
    std::vector<uint8_t> row(static_cast<size_t>(rowSize));
    int64_t offset = 0;
    for (size_t r = 0; r < table.size() && rowSize > 0; ++r) {
        std::fill(row.begin(), row.end(), 0);
        if (offset < src.count)
            Psd::unpackRow(src.p + offset, std::min(table[r], src.count - offset), row.data(), rowSize);
        check(std::memcmp(row.data(), dst.p + int64_t(r) * rowSize, size_t(rowSize)) == 0, "rows agree");
        offset += table[r];
    }

    // Every decoded row packs within its bound and unpacks to itself.
    std::vector<uint8_t> packed(size_t(Psd::packBound(rowSize)));
    for (int64_t r = 0; r < rows && rowSize > 0; ++r) {
        const uint8_t* line = dst.p + r * rowSize;
        int64_t n = Psd::pack(line, rowSize, packed.data());
        check(n <= Psd::packBound(rowSize), "pack bound");
        std::fill(row.begin(), row.end(), 0);
        Psd::unpackRow(packed.data(), n, row.data(), rowSize);
        check(std::memcmp(row.data(), line, size_t(rowSize)) == 0, "pack round trip");
    }
}

int64_t inflateOrDamaged(const uint8_t* src, size_t size, std::vector<uint8_t>& dst, int64_t capacity, bool& damaged) {
    damaged = false;
    try {
        return Psd::inflate(src, int64_t(size), dst.data(), capacity);
    } catch (const PsdFail& e) {
        check(e.kind == PsdFail::Case::broken && std::strcmp(e.what(), psdDamaged) == 0, "damage is reported as such");
        damaged = true;
        return 0;
    }
}

void zip(const uint8_t* data, size_t size) {
    if (size < 4) return;
    int64_t capacity = be(data + 1, 3) & 0xFFFFF;
    const uint8_t* stream = data + 4;
    size_t length = size - 4;
    std::vector<uint8_t> whole(static_cast<size_t>(capacity));
    bool damaged = false;
    int64_t n = inflateOrDamaged(stream, length, whole, capacity, damaged);
    check(n >= 0 && n <= capacity, "count within the capacity");
    if (damaged || capacity < 2) return;
    // Less room gives a prefix of the same bytes.
    int64_t half = capacity / 2;
    std::vector<uint8_t> part(static_cast<size_t>(half));
    bool partDamaged = false;
    int64_t m = inflateOrDamaged(stream, length, part, half, partDamaged);
    check(!partDamaged || n == 0, "less room fails only where more room wrote nothing");
    if (partDamaged) return;
    check(m == std::min(n, half), "less room stops at the room");
    check(std::memcmp(part.data(), whole.data(), size_t(m)) == 0, "less room gives a prefix");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        packBits(data, size);
    } else {
        zip(data, size);
    }
    return 0;
}
