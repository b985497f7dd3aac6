/*
 * Repairs, decodes and encodes UTF-8 text sequence by sequence. utf8Sequence judges one non-ASCII
 * sequence and returns its length, or a negative count of bytes to skip; validUTF8 and scalarsOf
 * take ASCII themselves and step by that count, so both replace the same runs with U+FFFD. utf16Of
 * builds on scalarsOf and so never meets a lone surrogate.
 */
#include "VintorBase/UTF8.hpp"

namespace vintor {

// Length of the well-formed UTF-8 sequence at s[i] (lead byte >= 0x80), or,
// when it is ill-formed, minus the length of its maximal valid prefix (at
// least one byte), which is replaced as a whole.
int utf8Sequence(std::string_view s, size_t i) {
    unsigned char lead = (unsigned char)s[i];
    int length;
    unsigned char lo = 0x80, hi = 0xBF; // bounds for the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) lo = 0xA0;      // overlong
        else if (lead == 0xED) hi = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) lo = 0x90;      // overlong
        else if (lead == 0xF4) hi = 0x8F; // beyond U+10FFFF
    } else {
        // 80 to BF are continuation bytes without a lead, C0 and C1 could only start overlong
        // forms, and F5 to FF start nothing valid; each is a run of one byte.
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        // Text cut short counts the bytes that are there: E2 82 at the end returns -2, so the two
        // become one U+FFFD.
        if (i + k >= s.size()) return -k;
        unsigned char c = (unsigned char)s[i + k];
        if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return -k;
    }
    return length;
}

std::string validUTF8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        if ((unsigned char)s[i] < 0x80) {
            out += s[i++];
            continue;
        }
        int n = utf8Sequence(s, i);
        if (n > 0) {
            out.append(s.data() + i, size_t(n));
            i += size_t(n);
        } else {
            out += "\xEF\xBF\xBD";
            i += size_t(-n);
        }
    }
    return out;
}

void appendUTF8(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::u32string scalarsOf(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char lead = static_cast<unsigned char>(s[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        const int n = utf8Sequence(s, i);
        if (n < 0) {
            out.push_back(0xFFFD);
            i += size_t(-n);
            continue;
        }
        // The lead carries 5, 4 or 3 bits for lengths 2, 3 and 4, and each further byte adds six:
        // E2 82 AC gives 2, then 0x82, then 0x20AC.
        char32_t c = lead & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        out.push_back(c);
        i += size_t(n);
    }
    return out;
}

std::u16string utf16Of(std::string_view s) {
    std::u16string out;
    for (char32_t c : scalarsOf(s)) {
        if (c < 0x10000) {
            out.push_back(char16_t(c));
        } else {
            // The pair shares the 20 bits left after taking off 0x10000: U+1F600 leaves 0xF600,
            // which gives D83D and DE00.
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        }
    }
    return out;
}

} // namespace vintor
