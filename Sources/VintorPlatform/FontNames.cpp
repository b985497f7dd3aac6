/*
 * Matches font names written by other programs against installed fonts. A PostScript name is
 * looked up directly in the installed list, while key and spacedWords rework family names, one to
 * compare them and one to restore their spacing. Both decode the UTF-8 into code points first and
 * encode the result again one code point at a time, so no character is split.
 */
#include "VintorPlatform/FontNames.hpp"

#include "VintorBase/Ascii.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace vintor::platform::FontNames {

namespace {

// The code points of UTF-8 text; a malformed sequence becomes U+FFFD.
std::vector<UChar32> utf8Scalars(std::string_view text) {
    std::vector<UChar32> out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    // ICU's macros index with int32_t, so text beyond that range is cut off.
    const int32_t n = text.size() > size_t(INT32_MAX) ? INT32_MAX : int32_t(text.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c = 0;
        // Moves i past what it read, even when malformed, and then gives a negative c.
        U8_NEXT(s, i, n, c);
        out.push_back(c < 0 ? 0xFFFD : c);
    }
    return out;
}

void appendScalar(std::string& out, UChar32 c) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, c, error);
    if (!error) out.append(reinterpret_cast<const char*>(buffer), size_t(length));
}

} // namespace

std::optional<FaceInfo> postScriptFace(std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (const FaceInfo& f : Fonts::faces())
        if (asciiEqualIgnoringCase(f.postscript, name)) return f;
    return std::nullopt;
}

std::string key(std::string_view text) {
    std::u16string kept;
    for (UChar32 c : utf8Scalars(text)) {
        // Tests the character's general category, so spaces, hyphens and the U+FFFD of malformed
        // input all drop out: "Gill-Sans MT" keeps "GillSansMT".
        if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0) continue;
        if (U_IS_BMP(c)) {
            kept.push_back(char16_t(c));
        } else {
            kept.push_back(char16_t(U16_LEAD(c)));
            kept.push_back(char16_t(U16_TRAIL(c)));
        }
    }
    if (kept.empty()) return {};
    // The whole text lower-cased at once, as full case mapping works on text.
    const auto* source = reinterpret_cast<const UChar*>(kept.data());
    // Lower-casing can lengthen text, as U+0130 becomes two units, hence the room for 3 * n. The
    // cap keeps that product within int32_t.
    const auto n = int32_t(std::min(kept.size(), size_t(INT32_MAX / 4)));
    std::u16string lower(size_t(n) * 3, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strToLower(reinterpret_cast<UChar*>(lower.data()), int32_t(lower.size()), source, n, "", &status);
    if (U_FAILURE(status) || length < 0) return {};
    lower.resize(size_t(length));
    std::string out;
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(lower.data(), i, length, c);
        appendScalar(out, c);
    }
    return out;
}

std::string spacedWords(std::string_view text) {
    const std::vector<UChar32> cs = utf8Scalars(text);
    std::string out;
    for (size_t i = 0; i < cs.size(); ++i) {
        // In "ITCAvantGarde" the T and C have no lower-case neighbour, A comes before "v" and G
        // follows "t", so only the last two get a space.
        if (i > 0 && u_isupper(cs[i]) &&
            (u_islower(cs[i - 1]) || (i + 1 < cs.size() && u_islower(cs[i + 1]))))
            out.push_back(' ');
        appendScalar(out, cs[i]);
    }
    return out;
}

} // namespace vintor::platform::FontNames
