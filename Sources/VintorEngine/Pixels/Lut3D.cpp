#include "VintorEngine/Pixels/Lut3D.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <locale.h>
#include <wctype.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vintor {

namespace {

// 256^3 grid points of three values: the most any text may give.
constexpr size_t maxValues = size_t(Lut3D::maxSize * Lut3D::maxSize * Lut3D::maxSize * 3);
// What a size line reserves before any data arrive: a 65-point table, the
// largest size in common use. A bare "LUT_3D_SIZE 256" would otherwise commit
// 192 MiB for a text of a few bytes; larger tables grow as their values come.
constexpr size_t reservedUpFront = size_t(65 * 65 * 65 * 3);

// Below 0 (and NaN) gives 0, above 1 gives 1.
float unit(float v) { return !(v > 0) ? 0.0f : v > 1 ? 1.0f : v; }

uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Characters

// The code point starting at s[i] and its length in bytes; an invalid or
// overlong sequence reads as U+FFFD of one byte.
char32_t decodeAt(std::string_view s, size_t i, size_t& length) {
    length = 1;
    const auto b = [&](size_t k) { return uint8_t(s[i + k]); };
    uint32_t c = b(0);
    if (c < 0x80) return c;
    size_t n = c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || s.size() - i < n) return 0xFFFD;
    uint32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0xFFFD;
        cp = cp << 6 | (b(k) & 0x3F);
    }
    const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    length = n;
    return cp;
}

// A tab or a space separator (Unicode category Zs).
bool isBlank(char32_t c) {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trimmed(std::string_view s) {
    size_t start = s.size(), end = 0;
    for (size_t i = 0, length = 1; i < s.size(); i += length)
        if (!isBlank(decodeAt(s, i, length))) {
            start = std::min(start, i);
            end = i + length;
        }
    return start < end ? s.substr(start, end - start) : std::string_view();
}

bool isLetter(std::string_view s) {
    uint8_t c = uint8_t(s[0]);
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    // Letters beyond ASCII as the C library's Unicode table knows them.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    size_t length = 1;
    char32_t cp = decodeAt(s, 0, length);
    return utf8 && cp != 0xFFFD && iswalpha_l(wint_t(cp), utf8);
}

bool sameKey(std::string_view word, std::string_view key) {
    return word.size() == key.size() && std::equal(word.begin(), word.end(), key.begin(), [](char a, char b) {
               return (a >= 'a' && a <= 'z' ? char(a - 32) : a) == b;
           });
}

// Numbers

// A decimal integer: an optional sign, then digits only; false when it does
// not fit either.
bool readInteger(std::string_view w, int64_t& out) {
    bool negative = !w.empty() && w[0] == '-';
    if (!w.empty() && (w[0] == '+' || w[0] == '-')) w.remove_prefix(1);
    if (w.empty() || w[0] < '0' || w[0] > '9') return false;
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), magnitude);
    if (error != std::errc() || end != w.data() + w.size()) return false;
    if (magnitude > uint64_t(INT64_MAX) + (negative ? 1 : 0)) return false;
    out = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    return true;
}

// For a number that read whole but out of range: whether it is too large
// rather than too small, from its written exponent and the place of its first
// non-zero digit.
bool overflows(std::string_view s, bool hex) {
    const auto digit = [hex](char c) {
        return (c >= '0' && c <= '9') || (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'));
    };
    int64_t place = 0;
    bool found = false, point = false;
    size_t i = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.') {
            point = true;
            continue;
        }
        if (!digit(c)) break;
        if (!found && c != '0') {
            found = true;
            if (!point) place = 1;
        } else if (!found && point) {
            --place;
        } else if (found && !point) {
            ++place;
        }
        // Far past any float's range either way; stop counting.
        if (place > 100000 || place < -100000) break;
    }
    int64_t exponent = 0;
    if (i < s.size() && (s[i] | 0x20) == (hex ? 'p' : 'e')) {
        ++i;
        bool negative = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) exponent = std::min<int64_t>(exponent * 10 + (s[i] - '0'), 1000000);
        if (negative) exponent = -exponent;
    }
    return (hex ? place * 4 : place) + exponent > 0;
}

// A float word as the C library's strtof reads it in the C locale (decimal or
// hexadecimal, infinity and NaN), which must consume the whole word.
bool readFloat(std::string_view w, float& out) {
    bool negative = !w.empty() && w[0] == '-';
    if (!w.empty() && (w[0] == '+' || w[0] == '-')) w.remove_prefix(1);
    if (w.empty() || w[0] == '+' || w[0] == '-') return false;
    bool hex = w.size() >= 2 && w[0] == '0' && (w[1] | 0x20) == 'x';
    if (hex) {
        w.remove_prefix(2);
        // strtof would stop after the 0 of "0x" here, short of the whole word.
        char c = w.empty() ? ' ' : char(w[0] | 0x20);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '.')) return false;
    }
    float v = 0;
    auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), v,
                                        hex ? std::chars_format::hex : std::chars_format::general);
    if (end != w.data() + w.size()) return false;
    if (error == std::errc::result_out_of_range) v = overflows(w, hex) ? INFINITY : 0.0f;
    else if (error != std::errc()) return false;
    out = negative ? -v : v;
    return true;
}

} // namespace

// Binary form

std::vector<uint8_t> Lut3D::toBytes() const {
    std::vector<uint8_t> out(4 + data.size() * 4);
    putLE32(out.data(), uint32_t(int32_t(n)));
    for (size_t i = 0; i < data.size(); ++i) putLE32(out.data() + 4 + 4 * i, std::bit_cast<uint32_t>(data[i]));
    return out;
}

std::shared_ptr<const Lut3D> Lut3D::fromBytes(const uint8_t* bytes, size_t size, std::string name) {
    if (!bytes || size < 4) return nullptr;
    int32_t n = int32_t(readLE32(bytes));
    if (n < 2 || n > maxSize) return nullptr;
    // n is at most 256 here, so 3 n^3 cannot overflow.
    size_t count = size_t(n) * size_t(n) * size_t(n) * 3;
    if ((size - 4) / 4 != count || (size - 4) % 4 != 0) return nullptr;
    std::vector<float> data(count);
    for (size_t i = 0; i < count; ++i) {
        float v = std::bit_cast<float>(readLE32(bytes + 4 + i * 4));
        data[i] = std::isfinite(v) ? unit(v) : 0.0f;
    }
    return std::make_shared<const Lut3D>(std::move(name), n, std::move(data));
}

// Cube text

bool Lut3D::CubeReader::take(std::string_view raw) {
    if (bad) return false;
    std::string_view line = trimmed(raw);
    if (line.empty() || line[0] == '#') return true;

    // Only the first four words are ever read; the rest are counted.
    std::string_view words[4];
    size_t count = 0;
    for (size_t i = 0; i < line.size();) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) {
            if (count < 4) words[count] = line.substr(start, i - start);
            ++count;
        }
    }

    int64_t size = 0;
    if (sameKey(words[0], "LUT_3D_SIZE") && count >= 2 && readInteger(words[1], size)) {
        n = size;
        if (n >= 2 && n <= maxSize && values.empty())
            values.reserve(std::min(size_t(n * n * n * 3), reservedUpFront));
        return true;
    }
    bool isMin = sameKey(words[0], "DOMAIN_MIN");
    if ((isMin || sameKey(words[0], "DOMAIN_MAX")) && count >= 4) {
        std::array<float, 3>& domain = isMin ? mn : mx;
        for (size_t k = 0; k < 3; ++k) {
            float v = 0;
            if (readFloat(words[k + 1], v)) domain[k] = v;
        }
        return true;
    }
    // Titles, 1D sizes, input ranges and keyword lines without their numbers.
    if (isLetter(line)) return true;

    float rgb[3] = {0, 0, 0};
    bool read = count >= 3;
    for (size_t k = 0; read && k < 3; ++k) read = readFloat(words[k], rgb[k]) && std::isfinite(rgb[k]);
    if (!read || values.size() + 3 > maxValues) {
        bad = true;
        return false;
    }
    // Growth never overshoots the size the text declared, nor doubles what was read.
    if (values.size() == values.capacity() && n >= 2 && n <= maxSize) {
        size_t declared = size_t(n * n * n * 3);
        if (declared > values.size() + 3) values.reserve(std::min(declared, std::max<size_t>(values.size() * 2, 1024)));
    }
    values.insert(values.end(), rgb, rgb + 3);
    return true;
}

std::shared_ptr<const Lut3D> Lut3D::CubeReader::finish(std::string name) {
    if (bad || n < 2 || n > maxSize || values.size() != size_t(n * n * n * 3)) return nullptr;
    std::vector<float> data = std::move(values);
    values = {};
    for (size_t i = 0; i < data.size(); ++i) {
        size_t k = i % 3;
        float span = mx[k] - mn[k];
        float v = data[i];
        if (span > 0) v = (v - mn[k]) / span;
        data[i] = unit(v);
    }
    return std::make_shared<const Lut3D>(std::move(name), n, std::move(data));
}

namespace {

// The length of the line end at text[i], or 0: LF, CR, CR LF, NEL (C2 85),
// LS and PS (E2 80 A8 and A9).
size_t lineEndAt(std::string_view text, size_t i) {
    const auto at = [&](size_t k) { return i + k < text.size() ? uint8_t(text[i + k]) : 0; };
    if (at(0) == '\n') return 1;
    if (at(0) == '\r') return at(1) == '\n' ? 2 : 1;
    if (at(0) == 0xC2 && at(1) == 0x85) return 2;
    if (at(0) == 0xE2 && at(1) == 0x80 && (at(2) == 0xA8 || at(2) == 0xA9)) return 3;
    return 0;
}

} // namespace

std::shared_ptr<const Lut3D> Lut3D::parseCube(std::string_view text, std::string name) {
    CubeReader reader;
    size_t start = 0, i = 0;
    while (true) {
        size_t end = i < text.size() ? lineEndAt(text, i) : 0;
        if (i < text.size() && end == 0) {
            ++i;
            continue;
        }
        if (!reader.take(text.substr(start, i - start))) return nullptr;
        if (i == text.size()) break;
        i += end;
        start = i;
    }
    return reader.finish(std::move(name));
}

// Cube files

std::shared_ptr<const Lut3D> Lut3D::parseCubeFile(const std::filesystem::path& file, std::string name) {
    // Non-blocking, so a pipe put where a file was expected cannot hang the open.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    constexpr size_t chunk = size_t(1) << 20;
    // The unfinished line and the chunk just read: at most two chunks, and
    // for a small file little more than the file.
    struct stat info;
    size_t expected = ::fstat(fd, &info) == 0 && info.st_size >= 0 ? size_t(info.st_size) : chunk;
    size_t capacity = std::clamp<size_t>(expected + 1, 4096, 2 * chunk);
    std::unique_ptr<char[]> buffer(new char[capacity]);
    size_t kept = 0;
    CubeReader reader;
    off_t offset = 0;
    bool markChecked = false;
    while (true) {
        if (kept == capacity) {
            // The file grew since it was measured.
            size_t larger = std::min(2 * chunk, capacity * 2);
            std::unique_ptr<char[]> moved(new char[larger]);
            std::memcpy(moved.get(), buffer.get(), kept);
            buffer = std::move(moved);
            capacity = larger;
        }
        ssize_t got;
        do got = ::pread(fd, buffer.get() + kept, std::min(chunk, capacity - kept), offset);
        while (got < 0 && errno == EINTR);
        if (got < 0) return nullptr;
        kept += size_t(got);
        offset += got;
        if (!markChecked && (kept >= 3 || got == 0)) {
            markChecked = true;
            if (kept >= 3 && std::memcmp(buffer.get(), "\xEF\xBB\xBF", 3) == 0) {
                std::memmove(buffer.get(), buffer.get() + 3, kept - 3);
                kept -= 3;
            }
        }
        if (got == 0) break;
        const char* text = buffer.get();
        size_t start = 0;
        for (size_t i = 0; i < kept; ++i) {
            if (text[i] != '\n' && text[i] != '\r') continue;
            if (!reader.take(std::string_view(text + start, i - start))) return nullptr;
            start = i + 1;
        }
        std::memmove(buffer.get(), buffer.get() + start, kept - start);
        kept -= start;
        // A line this long is no table's: refuse it rather than hold it all.
        if (kept > chunk) return nullptr;
    }
    if (kept > 0 && !reader.take(std::string_view(buffer.get(), kept))) return nullptr;
    return reader.finish(std::move(name));
}

// Cube writing

namespace {

// A value as "%.6f" writes it in the C locale, then without trailing zeros
// or a trailing point.
void lutPutValue(std::string& out, float v) {
    char text[80];
    auto [end, error] = std::to_chars(text, text + sizeof text, double(v), std::chars_format::fixed, 6);
    if (error != std::errc()) end = text;
    std::string_view s(text, size_t(end - text));
    while (s.find('.') != std::string_view::npos && (s.back() == '0' || s.back() == '.')) s.remove_suffix(1);
    if (s.empty()) s = "0";
    out += s;
}

} // namespace

std::string Lut3D::toCube() const {
    std::string out = "TITLE \"";
    // A quote would end the title early and a line end would start a line
    // of its own, read back as a keyword or data.
    for (size_t i = 0; i < name.size();) {
        if (size_t end = lineEndAt(name, i)) {
            out += ' ';
            i += end;
            continue;
        }
        out += name[i] == '"' ? '\'' : name[i];
        ++i;
    }
    out += "\"\nLUT_3D_SIZE ";
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
    out += '\n';
    out.reserve(out.size() + data.size() * 9);
    for (size_t i = 0; i + 2 < data.size(); i += 3) {
        lutPutValue(out, data[i]);
        out += ' ';
        lutPutValue(out, data[i + 1]);
        out += ' ';
        lutPutValue(out, data[i + 2]);
        out += '\n';
    }
    return out;
}

// Sampling

std::shared_ptr<const Lut3D> Lut3D::from(std::string name, int64_t n,
                                         const std::function<std::array<double, 3>(double, double, double)>& fn) {
    if (n < 2 || n > maxSize) return nullptr;
    std::vector<float> data;
    data.reserve(size_t(n * n * n * 3));
    const double last = double(n - 1);
    for (int64_t b = 0; b < n; ++b)
        for (int64_t g = 0; g < n; ++g)
            for (int64_t r = 0; r < n; ++r) {
                std::array<double, 3> out = fn(double(r) / last, double(g) / last, double(b) / last);
                for (double v : out) data.push_back(float(v <= 0 ? 0.0 : v > 1 ? 1.0 : v));
            }
    return std::make_shared<const Lut3D>(std::move(name), n, std::move(data));
}

// Applying

namespace {

// Where one channel byte falls on the grid: the lower index and the fraction
// past it, the last cell reaching fraction 1.
struct LutAxis {
    int64_t index[256];
    float fraction[256];

    explicit LutAxis(int64_t n) {
        const float s = float(n - 1);
        for (int c = 0; c < 256; ++c) {
            float f = (float(c) / 255.0f) * s;
            int64_t i = std::min<int64_t>(n - 2, int64_t(f));
            index[c] = i;
            fraction[c] = f - float(i);
        }
    }
};

uint8_t lutByte(float sum) {
    float x = sum * 255.0f;
    if (!(x > 0.0f)) return 0;
    if (x >= 255.0f) return 255;
    return uint8_t(x + 0.5f);
}

// Trilinear interpolation between the eight grid points around (i, d);
// corners of weight 0 are never read.
inline uint32_t lutMap(const float* data, int64_t n, uint32_t pixel, const int64_t i[3], const float d[3]) {
    const float w0[2] = {1.0f - d[0], d[0]}, w1[2] = {1.0f - d[1], d[1]}, w2[2] = {1.0f - d[2], d[2]};
    const int64_t base = i[0] + n * (i[1] + n * i[2]);
    const int64_t step[2][3] = {{0, 0, 0}, {1, n, n * n}};
    float r = 0.0f, g = 0.0f, b = 0.0f;
    for (int k = 0; k < 8; ++k) {
        const int e0 = k & 1, e1 = (k >> 1) & 1, e2 = (k >> 2) & 1;
        const float w = w0[e0] * w1[e1] * w2[e2];
        if (w == 0.0f) continue;
        const float* p = data + 3 * (base + step[e0][0] + step[e1][1] + step[e2][2]);
        r += w * p[0];
        g += w * p[1];
        b += w * p[2];
    }
    return (pixel & 0xFF000000u) | uint32_t(lutByte(r)) << 16 | uint32_t(lutByte(g)) << 8 | lutByte(b);
}

} // namespace

namespace {

// Tables are made sound by every reader; one built by hand with too few
// values must not be read past its end.
bool lutSound(const Lut3D& t) {
    return t.n >= 2 && t.n <= Lut3D::maxSize && t.data.size() == size_t(t.n * t.n * t.n * 3);
}

} // namespace

uint32_t Lut3D::apply(uint32_t pixel) const {
    if (!lutSound(*this)) return pixel;
    const float s = float(n - 1);
    int64_t i[3];
    float d[3];
    const uint32_t bytes[3] = {(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF};
    for (int c = 0; c < 3; ++c) {
        float f = (float(bytes[c]) / 255.0f) * s;
        i[c] = std::min<int64_t>(n - 2, int64_t(f));
        d[c] = f - float(i[c]);
    }
    return lutMap(data.data(), n, pixel, i, d);
}

void Lut3D::apply(uint32_t* pixels, int64_t count) const {
    if (count <= 0 || !lutSound(*this)) return;
    // Placing the 256 levels on the grid pays off only over longer runs.
    if (count < 256) {
        for (int64_t k = 0; k < count; ++k) pixels[k] = apply(pixels[k]);
        return;
    }
    const LutAxis axis(n);
    const float* table = data.data();
    // Runs of one colour are common (flat fills, masks): map each once.
    uint32_t lastIn = ~pixels[0], lastOut = 0;
    for (int64_t k = 0; k < count; ++k) {
        const uint32_t pixel = pixels[k];
        if (((pixel ^ lastIn) & 0x00FFFFFFu) == 0) {
            pixels[k] = (pixel & 0xFF000000u) | (lastOut & 0x00FFFFFFu);
            continue;
        }
        const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        const int64_t i[3] = {axis.index[r], axis.index[g], axis.index[b]};
        const float d[3] = {axis.fraction[r], axis.fraction[g], axis.fraction[b]};
        lastIn = pixel;
        lastOut = lutMap(table, n, pixel, i, d);
        pixels[k] = lastOut;
    }
}

// Built-in looks

namespace {

using LutColour = std::array<double, 3>;

double lutLuma(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

// An S-curve through 0, 0.5 and 1: k > 0 adds contrast, k < 0 lowers it.
double lutS(double x, double k) { return x + k * x * (1 - x) * (2 * x - 1); }

LutColour lookWarm(double r, double g, double b) { return {1.06 * r + 0.02, 1.01 * g, 0.88 * b}; }

LutColour lookCool(double r, double g, double b) { return {0.9 * r, 0.99 * g, 1.06 * b + 0.03}; }

LutColour lookTealOrange(double r, double g, double b) {
    double t = std::clamp((lutLuma(r, g, b) - 0.25) * 2, 0.0, 1.0);
    return {0.85 * r + ((1.08 * r + 0.03) - 0.85 * r) * t, (1.02 * g + 0.02) + (g - (1.02 * g + 0.02)) * t,
            (1.08 * b + 0.04) + (0.82 * b - (1.08 * b + 0.04)) * t};
}

LutColour lookFadedFilm(double r, double g, double b) {
    return {0.86 * lutS(r, 0.4) + 0.08, 0.86 * lutS(g, 0.4) + 0.07, 0.8 * lutS(b, 0.4) + 0.1};
}

LutColour lookBleachBypass(double r, double g, double b) {
    double y = lutLuma(r, g, b);
    return {lutS(r + (y - r) * 0.6, -0.8), lutS(g + (y - g) * 0.6, -0.8), lutS(b + (y - b) * 0.6, -0.8)};
}

LutColour lookSepia(double r, double g, double b) {
    double y = lutLuma(r, g, b);
    return {1.07 * y + 0.04, 0.9 * y + 0.02, 0.7 * y};
}

LutColour lookNight(double r, double g, double b) {
    double y = lutLuma(r, g, b);
    return {0.45 * (r + (y - r) * 0.6), 0.55 * (g + (y - g) * 0.6), 0.8 * (b + (y - b) * 0.4) + 0.03};
}

LutColour lookCrisp(double r, double g, double b) {
    double y = lutLuma(r, g, b);
    return {lutS(y + (r - y) * 1.25, -0.6), lutS(y + (g - y) * 1.25, -0.6), lutS(y + (b - y) * 1.25, -0.6)};
}

LutColour lookBlackAndWhite(double r, double g, double b) {
    double v = lutS(0.3 * r + 0.6 * g + 0.1 * b, -0.7);
    return {v, v, v};
}

} // namespace

const std::vector<Lut3D::Look>& Lut3D::builtIn() {
    static const std::vector<Look> looks = [] {
        using Formula = LutColour (*)(double, double, double);
        const std::pair<const char*, Formula> formulas[] = {
            {"Warm", lookWarm},
            {"Cool", lookCool},
            {"Teal and Orange", lookTealOrange},
            {"Faded Film", lookFadedFilm},
            {"Bleach Bypass", lookBleachBypass},
            {"Sepia", lookSepia},
            {"Night", lookNight},
            {"Crisp", lookCrisp},
            {"Black and White Film", lookBlackAndWhite},
        };
        std::vector<Look> list;
        for (const auto& entry : formulas)
            list.push_back({entry.first, [name = std::string(entry.first), formula = entry.second] {
                                return from(name, 17, formula);
                            }});
        return list;
    }();
    return looks;
}

std::shared_ptr<const Lut3D> Lut3D::look(int64_t i) {
    const auto& list = builtIn();
    const Look& chosen = list[size_t(std::clamp<int64_t>(i, 0, int64_t(list.size()) - 1))];
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const Lut3D>> made;
    std::lock_guard<std::mutex> hold(lock);
    auto found = made.find(chosen.name);
    if (found != made.end()) return found->second;
    auto table = chosen.make();
    made.emplace(chosen.name, table);
    return table;
}

} // namespace vintor
