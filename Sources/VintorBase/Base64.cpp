/*
 * Turns bytes into padded Base64 text and back, three bytes to four characters through a 24-bit
 * word. The strict decoder runs the lenient one and encodes its result again, so it accepts
 * exactly the non-empty texts the encoder can write.
 */
#include "VintorBase/Base64.hpp"

namespace vintor {

namespace {

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::string base64(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += base64Alphabet[(v >> s) & 63];
    }
    // One byte left gives two characters and "==", two give three and "=": the byte 0x4D alone
    // becomes "TQ==".
    if (size_t left = bytes.size() - i) {
        uint32_t v = uint32_t(bytes[i]) << 16 | (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0);
        out += base64Alphabet[(v >> 18) & 63];
        out += base64Alphabet[(v >> 12) & 63];
        out += left > 1 ? base64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> unbase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        // Padding counts only in the last group, and '=' in third place only if the fourth is one
        // too; elsewhere value returns -1 for it and the text is refused.
        int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            int d = k >= 4 - pad ? 0 : value(text[i + size_t(k)]);
            if (d < 0) return std::nullopt;
            v = v << 6 | uint32_t(d);
        }
        out.push_back(uint8_t(v >> 16));
        if (pad < 2) out.push_back(uint8_t(v >> 8));
        if (pad < 1) out.push_back(uint8_t(v));
    }
    return out;
}

std::optional<std::vector<uint8_t>> canonicalUnbase64(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = unbase64(text);
    // "TR==" decodes to the same byte as "TQ==" but encodes back as "TQ==", so it is refused.
    if (!bytes || base64(*bytes) != text) return std::nullopt;
    return bytes;
}

} // namespace vintor
