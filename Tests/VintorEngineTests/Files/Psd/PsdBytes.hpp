#pragma once

// Builds PSD structures byte by byte, big-endian, for the reader's tests and
// the fuzz seeds: numbers, keys, Unicode strings, ids and descriptor parts.

#include "TempFolder.hpp"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace psdtest {

struct PsdBytes {
    std::vector<uint8_t> b;

    PsdBytes& u8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    PsdBytes& u16(uint32_t v) { return be(v, 2); }
    PsdBytes& u32(uint32_t v) { return be(v, 4); }
    PsdBytes& i32(int32_t v) { return be(uint32_t(v), 4); }
    PsdBytes& u64(uint64_t v) { return be(v, 8); }
    PsdBytes& i64(int64_t v) { return be(uint64_t(v), 8); }
    PsdBytes& f32(float v) { return be(std::bit_cast<uint32_t>(v), 4); }
    PsdBytes& f64(double v) { return be(std::bit_cast<uint64_t>(v), 8); }
    // A length of 8 bytes in PSB, 4 in PSD.
    PsdBytes& size(bool big, uint64_t v) { return be(v, big ? 8 : 4); }
    // The bytes of s as they stand (keys, signatures, Latin-1 names).
    PsdBytes& raw(std::string_view s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    PsdBytes& raw(const std::vector<uint8_t>& bytes) {
        b.insert(b.end(), bytes.begin(), bytes.end());
        return *this;
    }
    PsdBytes& zeros(size_t n) {
        b.insert(b.end(), n, uint8_t(0));
        return *this;
    }
    // The format's Unicode string: a count of UTF-16 units, then the units.
    PsdBytes& text(std::u16string_view s) {
        u32(uint32_t(s.size()));
        for (char16_t c : s) u16(c);
        return *this;
    }
    // An id: four characters behind a length of 0, any other length as written.
    PsdBytes& id(std::string_view s) {
        u32(s.size() == 4 ? 0 : uint32_t(s.size()));
        return raw(s);
    }
    // A descriptor's head: its empty name, class id and item count.
    PsdBytes& desc(std::string_view cls, uint32_t count) {
        text(u"");
        id(cls);
        return u32(count);
    }
    // An item's key and type; its value follows.
    PsdBytes& item(std::string_view key, std::string_view type) {
        id(key);
        return raw(type);
    }

private:
    PsdBytes& be(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
};

// The stored fuzz seed Tests/Fuzz/seeds/<target>/<name>; with
// VINTOR_WRITE_FUZZ_SEEDS=1 in the environment, built is written there first,
// so a change of the builder rewrites the seeds.
inline std::vector<uint8_t> fuzzSeed(const std::string& target, const std::string& name,
                                     const std::vector<uint8_t>& built) {
    const std::filesystem::path folder = testfiles::sourceFolder() / "Tests" / "Fuzz" / "seeds" / target;
    if (std::getenv("VINTOR_WRITE_FUZZ_SEEDS")) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(built.data()), std::streamsize(built.size()));
    }
    const std::string stored = testfiles::readText(folder / name);
    return std::vector<uint8_t>(stored.begin(), stored.end());
}

} // namespace psdtest
