#pragma once

// The cursor every PSD and PSB structure is read through: big-endian typed
// reads over borrowed bytes, each checked against the end, and the failure
// kinds the readers raise.

#include "VintorEngine/Core/Allocation.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vintor {

// A reading failure; what() is the sentence the user reads.
class PsdFail : public std::runtime_error {
public:
    enum class Case { broken, end, tooLarge, tooBig };

    // The file is wrong in a way that has its own sentence.
    static PsdFail broken(const std::string& sentence) { return PsdFail(Case::broken, sentence); }
    // A read needed more bytes than remain.
    static PsdFail end();
    // The picture is too large to open.
    static PsdFail tooLarge();
    // The writer's signal that a length does not fit a PSD file.
    static PsdFail tooBig();

    // True for a PsdFail other than tooLarge: only the part being read is lost.
    // False for tooLarge and for every other error.
    static bool soft(const std::exception_ptr& error);

    Case kind;

private:
    PsdFail(Case kind, const std::string& sentence) : std::runtime_error(sentence), kind(kind) {}
};

// "This Photoshop file is damaged and could not be read."
extern const char* const psdDamaged;

// A read position over a run of bytes it does not own; `keep` holds their
// owner for as long as the reader lives. Every read fails with PsdFail::end
// rather than pass the end; after a failure the position is unspecified.
class PsdReader {
public:
    PsdReader(const uint8_t* p, int64_t len, std::shared_ptr<const void> keep);
    // A reader over its own copy of the bytes.
    explicit PsdReader(std::vector<uint8_t> bytes);
    PsdReader(const PsdReader&) = delete;
    PsdReader& operator=(const PsdReader&) = delete;
    PsdReader(PsdReader&&) = default;
    PsdReader& operator=(PsdReader&&) = default;

    const uint8_t* p = nullptr;
    int64_t len = 0;
    int64_t pos = 0;
    std::shared_ptr<const void> keep;

    int64_t remaining() const { return len - pos; }

    int64_t u8();
    int64_t u16();
    int64_t u32();
    int64_t i32();
    float f32();
    // 8 bytes (signed) when big, else 4 (unsigned).
    int64_t size(bool big);
    // A signed 64-bit integer and an IEEE double, as descriptors hold them.
    int64_t i64();
    double f64();
    // Four characters, each byte its own code point (UTF-8 in the result).
    std::string key();
    // n characters, each byte its own code point (ISO 8859-1, as UTF-8).
    std::string ascii(int64_t n);
    // A count of UTF-16 units, then the units big-endian; trailing NULs dropped.
    std::string text();
    std::vector<uint8_t> bytes(int64_t n);
    std::shared_ptr<SharedBuffer<uint8_t>> buffer(int64_t n);
    // Moves by n, backwards when negative, never before 0 or past the end.
    void skip(int64_t n);

private:
    // The next n bytes, the position moved past them.
    const uint8_t* take(int64_t n);
};

} // namespace vintor
