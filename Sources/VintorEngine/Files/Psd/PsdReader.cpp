/*
 * Reads big-endian numbers, text and blocks from a byte range through a cursor, and defines the
 * failures thrown when the data does not fit. Every read goes through `take`, which checks the
 * range before it moves the cursor, so a failed read leaves the cursor in place. Only a backward
 * `skip` moves it without `take`, under its own check.
 */
#include "VintorEngine/Files/Psd/PsdReader.hpp"

#include "VintorBase/UTF8.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"

#include <bit>
#include <cstring>

namespace vintor {

const char* const psdDamaged = "This Photoshop file is damaged and could not be read.";

PsdFail PsdFail::end() { return PsdFail(Case::end, psdDamaged); }
PsdFail PsdFail::tooLarge() { return PsdFail(Case::tooLarge, "This Photoshop file is too large to open."); }
PsdFail PsdFail::tooBig() { return PsdFail(Case::tooBig, psdDamaged); }

// Tells whether a caller may carry on after this failure: true for each PsdFail but tooLarge,
// false for no error and for foreign exceptions. An exception_ptr can only be looked into by
// throwing it again.
bool PsdFail::soft(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const PsdFail& fail) {
        return fail.kind != Case::tooLarge;
    } catch (...) {
        return false;
    }
}

// `keep` is held only to keep the memory behind `p` alive; without it the caller must do so. A
// negative length counts as empty.
PsdReader::PsdReader(const uint8_t* p, int64_t len, std::shared_ptr<const void> keep)
    : p(p), len(len < 0 ? 0 : len), keep(std::move(keep)) {}

PsdReader::PsdReader(std::vector<uint8_t> bytes) {
    // The vector moves to the heap before its address is taken, so `p` stays valid for as long as
    // `keep` or a copy of it lives.
    auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    p = owned->data();
    len = int64_t(owned->size());
    keep = std::move(owned);
}

const uint8_t* PsdReader::take(int64_t n) {
    // Written so that no sum can overflow, whatever n a file gives.
    if (n < 0 || n > len - pos) throw PsdFail::end();
    const uint8_t* at = p + pos;
    pos += n;
    return at;
}

namespace {

uint64_t bigEndian(const uint8_t* b, int n) {
    // Shifts in the most significant byte first: 0x01, 0x02 give 0x0102 = 258.
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[i];
    return v;
}

void appendLatin1(std::string& out, const uint8_t* b, int64_t n) {
    out.reserve(size_t(n));
    // Bytes from 0x80 up become two bytes of UTF-8, so the result can be longer than n.
    for (int64_t i = 0; i < n; ++i) appendUTF8(out, char32_t(b[i]));
}

} // namespace

int64_t PsdReader::u8() { return *take(1); }
int64_t PsdReader::u16() { return int64_t(bigEndian(take(2), 2)); }
int64_t PsdReader::u32() { return int64_t(bigEndian(take(4), 4)); }
// The step through int32_t brings in the sign: 0xFFFFFFFF reads as -1, where u32 gives
// 4,294,967,295.
int64_t PsdReader::i32() { return int64_t(int32_t(uint32_t(bigEndian(take(4), 4)))); }
float PsdReader::f32() { return std::bit_cast<float>(uint32_t(bigEndian(take(4), 4))); }
int64_t PsdReader::i64() { return std::bit_cast<int64_t>(bigEndian(take(8), 8)); }
double PsdReader::f64() { return std::bit_cast<double>(bigEndian(take(8), 8)); }
// The 8-byte form can come out negative in a damaged file; `take` refuses such a length.
int64_t PsdReader::size(bool big) { return big ? i64() : u32(); }

std::string PsdReader::key() { return ascii(4); }

std::string PsdReader::ascii(int64_t n) {
    const uint8_t* b = take(n);
    std::string out;
    appendLatin1(out, b, n);
    return out;
}

std::string PsdReader::text() {
    // The stored length counts UTF-16 units, so the bytes are twice as many. As it comes from 32
    // bits, doubling it cannot overflow.
    int64_t units = u32();
    const uint8_t* b = take(units * 2);
    return PsdText::trimNul(PsdText::utf16BE(b, size_t(units * 2)));
}

std::vector<uint8_t> PsdReader::bytes(int64_t n) {
    const uint8_t* b = take(n);
    return std::vector<uint8_t>(b, b + n);
}

std::shared_ptr<SharedBuffer<uint8_t>> PsdReader::buffer(int64_t n) {
    const uint8_t* b = take(n);
    auto out = std::make_shared<SharedBuffer<uint8_t>>(n, uint8_t(0));
    if (n > 0) std::memcpy(out->p, b, size_t(n));
    return out;
}

void PsdReader::skip(int64_t n) {
    if (n >= 0) {
        take(n);
        return;
    }
    // A negative n steps back, at most to the start: from position 10, -10 is allowed and -11
    // fails.
    if (n < -pos) throw PsdFail::end();
    pos += n;
}

} // namespace vintor
