#include "VintorRelease/Release.hpp"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace vintor::ReleaseApp {

namespace {

// Spaces and tabs only: a version followed by a line feed keeps it, so its
// last piece does not read as a number.
std::string_view versionTrim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Every piece between dots, empty ones kept; none for empty text.
std::vector<std::string_view> versionPieces(const std::optional<std::string>& text) {
    std::vector<std::string_view> pieces;
    if (!text) return pieces;
    const std::string_view trimmed = versionTrim(*text);
    if (trimmed.empty()) return pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = trimmed.find('.', start);
        if (dot == std::string_view::npos) {
            pieces.push_back(trimmed.substr(start));
            break;
        }
        pieces.push_back(trimmed.substr(start, dot - start));
        start = dot + 1;
    }
    return pieces;
}

// An optional sign, then decimal digits only; anything else, or a number
// that does not fit, reads as 0.
std::int64_t versionNumber(std::string_view piece) {
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty()) return 0;
    // Gathered as a negative number so the smallest one fits too.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return 0;
        const int digit = c - '0';
        if (value < (lowest + digit) / 10) return 0;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == lowest) return 0;
    return -value;
}

std::int64_t versionPiece(const std::vector<std::string_view>& pieces, std::size_t index) {
    return index < pieces.size() ? versionNumber(pieces[index]) : 0;
}

} // namespace

std::pair<std::int64_t, std::int64_t> ver(const std::optional<std::string>& text) {
    const auto pieces = versionPieces(text);
    return {versionPiece(pieces, 0), versionPiece(pieces, 1)};
}

std::int64_t third(const std::optional<std::string>& text) { return versionPiece(versionPieces(text), 2); }

int compare(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    const auto left = versionPieces(a), right = versionPieces(b);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::int64_t x = versionPiece(left, i), y = versionPiece(right, i);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace vintor::ReleaseApp
