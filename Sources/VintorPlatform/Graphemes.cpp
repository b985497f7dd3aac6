/*
 * Finds where the grapheme clusters of UTF-8 text begin by walking ICU's character break iterator
 * over the string's own bytes. Text too long for ICU's 32-bit offsets, or any ICU failure, falls
 * back to marking code points, so callers get an answer of the same shape either way.
 */
#include "VintorPlatform/Graphemes.hpp"

#include <cstdint>
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace vintor::platform {

namespace {

struct BreakClose {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
struct TextClose {
    void operator()(UText* t) const { utext_close(t); }
};

std::vector<bool> codePointStarts(std::string_view utf8) {
    std::vector<bool> starts(utf8.size() + 1, false);
    // Bytes of the form 10xxxxxx continue a code point: C3 A9 61 gives 1, 0, 1, then 1 for the
    // end.
    for (size_t i = 0; i < utf8.size(); ++i) starts[i] = (uint8_t(utf8[i]) & 0xC0) != 0x80;
    starts[utf8.size()] = true;
    return starts;
}

} // namespace

std::vector<bool> graphemeStarts(std::string_view utf8) {
    if (utf8.size() >= size_t(INT32_MAX)) return codePointStarts(utf8);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, TextClose> text(utext_openUTF8(nullptr, utf8.data(), int64_t(utf8.size()), &status));
    // Declared after the text it reads, so it is closed first.
    std::unique_ptr<UBreakIterator, BreakClose> it(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_SUCCESS(status)) ubrk_setUText(it.get(), text.get(), &status);
    if (U_FAILURE(status) || !it || !text) return codePointStarts(utf8);
    std::vector<bool> starts(utf8.size() + 1, false);
    starts[0] = true;
    for (int32_t p = ubrk_next(it.get()); p != UBRK_DONE; p = ubrk_next(it.get()))
        if (p > 0 && size_t(p) <= utf8.size()) starts[size_t(p)] = true;
    starts[utf8.size()] = true;
    return starts;
}

} // namespace vintor::platform
