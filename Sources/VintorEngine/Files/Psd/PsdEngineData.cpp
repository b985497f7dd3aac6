#include "VintorEngine/Files/Psd/PsdEngineData.hpp"

#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/PsdText.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

namespace vintor::PsdText {

namespace {

bool engineSpace(uint8_t c) { return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }

bool engineNameEnd(uint8_t c) {
    switch (c) {
    case ' ': case '\t': case '\r': case '\n': case '/': case '(': case '[': case ']': case '<': case '>':
        return true;
    default:
        return false;
    }
}

bool engineNumberByte(uint8_t c) { return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'E' || c == 'e'; }

// A valid token beyond the range of doubles: infinity when it is too large,
// zero when too small, as an ordinary decimal reader gives them. The order of
// magnitude is that of the first non-zero digit plus the exponent.
double engineOutOfRange(std::string_view token) {
    const bool negative = !token.empty() && token.front() == '-';
    if (negative) token.remove_prefix(1);
    const size_t e = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, e);
    int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = token.substr(e + 1);
        const bool down = !digits.empty() && digits.front() == '-';
        if (down) digits.remove_prefix(1);
        // Saturates: any exponent this long is out of range whatever the mantissa.
        for (char c : digits) exponent = std::min<int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
        if (down) exponent = -exponent;
    }
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t first = mantissa.find_first_of("123456789");
    int64_t order = 0;
    if (first != std::string_view::npos)
        order = first < point ? int64_t(point - first) - 1 : -int64_t(first - point);
    const double magnitude = order + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

std::string engineNumberText(double n) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
    std::string out(buffer, ec == std::errc() ? end : buffer);
    // Whole numbers show as such ("12.0"), so that they read as numbers.
    if (out.find_first_not_of("-0123456789") == std::string::npos) out += ".0";
    return out;
}

// Coerced as a number: a bool is 1 or 0, another case 0.
double engineNumber(const EValue& v) {
    if (auto n = v.num()) return *n;
    if (auto b = v.boolean()) return *b ? 1 : 0;
    return 0;
}

void engineQuoted(std::string& out, const std::string& s) {
    out += '(';
    for (char c : s) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    out += ')';
}

// A whole value written out so that different values write differently;
// dictionary keys in sorted order.
void engineWritten(std::string& out, const EValue& v) {
    switch (v.kind()) {
    case EValue::Case::dict: {
        std::vector<const EValue::Dict::value_type*> pairs;
        for (const auto& pair : *v.dict()) pairs.push_back(&pair);
        std::sort(pairs.begin(), pairs.end(), [](auto a, auto b) { return a->first < b->first; });
        out += "<<";
        for (const auto* pair : pairs) {
            out += ' ';
            engineQuoted(out, pair->first);
            out += ' ';
            engineWritten(out, pair->second);
        }
        out += " >>";
        break;
    }
    case EValue::Case::list:
        out += '[';
        for (const EValue& element : *v.list()) {
            out += ' ';
            engineWritten(out, element);
        }
        out += " ]";
        break;
    case EValue::Case::str: engineQuoted(out, *v.str()); break;
    case EValue::Case::num: out += engineNumberText(*v.num()); break;
    case EValue::Case::boolean: out += *v.boolean() ? "true" : "false"; break;
    }
}

size_t engineMix(size_t seed, size_t h) { return seed ^ (h + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)); }

} // namespace

// Values

EValue::EValue(Dict d) : v(std::make_shared<const Dict>(std::move(d))) {}
EValue::EValue(List l) : v(std::make_shared<const List>(std::move(l))) {}
EValue::EValue(std::string s) : v(std::move(s)) {}
EValue::EValue(const char* s) : v(std::string(s)) {}
EValue::EValue(double n) : v(n) {}
EValue::EValue(bool b) : v(b) {}

const EValue::Dict* EValue::dict() const {
    const auto* p = std::get_if<std::shared_ptr<const Dict>>(&v);
    return p ? p->get() : nullptr;
}

const EValue::List* EValue::list() const {
    const auto* p = std::get_if<std::shared_ptr<const List>>(&v);
    return p ? p->get() : nullptr;
}

const std::string* EValue::str() const { return std::get_if<std::string>(&v); }

std::optional<double> EValue::num() const {
    if (const double* n = std::get_if<double>(&v)) return *n;
    return std::nullopt;
}

std::optional<bool> EValue::boolean() const {
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    return std::nullopt;
}

bool EValue::operator==(const EValue& other) const {
    if (kind() != other.kind()) return false;
    switch (kind()) {
    case Case::dict: return *dict() == *other.dict();
    case Case::list: return *list() == *other.list();
    case Case::str: return *str() == *other.str();
    case Case::num: return *num() == *other.num();
    case Case::boolean: return *boolean() == *other.boolean();
    }
    return false;
}

size_t EValue::hash() const {
    size_t h = size_t(kind());
    switch (kind()) {
    case Case::dict: {
        // Summed, so that the order of the pairs does not matter.
        size_t sum = 0;
        for (const auto& [key, value] : *dict()) sum += engineMix(std::hash<std::string>()(key), value.hash());
        return engineMix(h, sum);
    }
    case Case::list:
        for (const EValue& element : *list()) h = engineMix(h, element.hash());
        return h;
    case Case::str: return engineMix(h, std::hash<std::string>()(*str()));
    case Case::num: {
        const double n = *num();
        // -0 equals 0 and must hash alike.
        return engineMix(h, std::hash<double>()(n == 0 ? 0.0 : n));
    }
    case Case::boolean: return engineMix(h, *boolean() ? 1 : 2);
    }
    return h;
}

// Reading

EngineReader::EngineReader(std::span<const uint8_t> bytes, EngineLimits limits) : b(bytes), limits(limits) {}

void EngineReader::skipSpace() {
    while (!atEnd() && engineSpace(b[i])) ++i;
}

void EngineReader::open() {
    if (++depth > depthLimit) throw TooDeep();
}

EValue EngineReader::counted(EValue v) {
    if (++made > limits.values) throw TooDeep();
    return v;
}

std::optional<EValue> EngineReader::value() {
    if (b.size() > limits.bytes) throw TooDeep();
    skipSpace();
    if (atEnd()) return std::nullopt;
    const uint8_t c = b[i];
    if (c == '[') return readList();
    if (c == '<' && peek(1) == '<') return readDict();
    if (c == '(') return counted(text());
    if (c == '/') return counted(name());
    if (c == '-' || c == '.' || (c >= '0' && c <= '9')) return counted(number());
    // Keywords are matched without looking at the byte after them.
    if (startsWith("true")) {
        i += 4;
        return counted(EValue(true));
    }
    if (startsWith("false")) {
        i += 5;
        return counted(EValue(false));
    }
    if (startsWith("null")) {
        i += 4;
        return std::nullopt;
    }
    // Left in place for the list or dictionary they may close.
    if (c == '>' || c == ']') return std::nullopt;
    ++i;
    return std::nullopt;
}

bool EngineReader::startsWith(std::string_view word) const {
    return i < b.size() && b.size() - i >= word.size() && std::memcmp(&b[i], word.data(), word.size()) == 0;
}

EValue EngineReader::readDict() {
    i += 2;
    open();
    EValue::Dict d;
    for (;;) {
        skipSpace();
        if (atEnd()) return counted(EValue(std::move(d)));
        const uint8_t c = b[i];
        if (c == '>' && peek(1) == '>') {
            i += 2;
            --depth;
            return counted(EValue(std::move(d)));
        }
        if (c == '/') {
            std::string key = name();
            skipSpace();
            if (auto v = value()) d.insert_or_assign(std::move(key), std::move(*v));
            continue;
        }
        // A lone '>', or anything without a key before it.
        ++i;
    }
}

EValue EngineReader::readList() {
    ++i;
    open();
    EValue::List l;
    for (;;) {
        skipSpace();
        if (atEnd()) return counted(EValue(std::move(l)));
        if (b[i] == ']') {
            ++i;
            --depth;
            return counted(EValue(std::move(l)));
        }
        if (auto v = value())
            l.push_back(std::move(*v));
        else
            ++i;
    }
}

std::string EngineReader::name() {
    ++i;
    std::string out;
    while (!atEnd() && !engineNameEnd(b[i])) {
        out += b[i] < 0x80 ? char(b[i]) : '?';
        ++i;
    }
    return out;
}

std::string EngineReader::text() {
    ++i;
    std::string raw;
    while (!atEnd() && b[i] != ')') {
        // An escape gives the next byte as it is; a backslash that ends the
        // data stays a backslash.
        if (b[i] == '\\' && i + 1 < b.size()) ++i;
        raw += char(b[i]);
        ++i;
    }
    // Past the ')', or one past the end when there was none.
    ++i;
    if (raw.size() >= 2 && uint8_t(raw[0]) == 0xFE && uint8_t(raw[1]) == 0xFF)
        return utf16BE(reinterpret_cast<const uint8_t*>(raw.data()) + 2, (raw.size() - 2) & ~size_t(1));
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) appendUTF8(out, char32_t(uint8_t(c)));
    return out;
}

double EngineReader::number() {
    const size_t start = i;
    ++i;
    while (!atEnd() && engineNumberByte(b[i])) ++i;
    const char* first = reinterpret_cast<const char*>(b.data()) + start;
    const char* last = reinterpret_cast<const char*>(b.data()) + i;
    double n = 0;
    // Always the C locale's decimal point, whatever the process's locale.
    const auto [end, ec] = std::from_chars(first, last, n, std::chars_format::general);
    if (end != last) return 0;
    if (ec == std::errc::result_out_of_range) return engineOutOfRange(std::string_view(first, size_t(last - first)));
    if (ec != std::errc()) return 0;
    return n;
}

// Lookups and texts

const EValue::Dict* dict(const EValue::Dict* d, const std::string& key) {
    if (!d) return nullptr;
    const auto found = d->find(key);
    return found == d->end() ? nullptr : found->second.dict();
}

const EValue::List* list(const EValue::Dict* d, const std::string& key) {
    if (!d) return nullptr;
    const auto found = d->find(key);
    return found == d->end() ? nullptr : found->second.list();
}

std::string lines(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r') {
            out += '\n';
            if (k + 1 < text.size() && text[k + 1] == '\n') ++k;
        } else {
            out += text[k];
        }
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    std::replace(out.begin(), out.end(), '\x03', '\n');
    return out;
}

std::string signature(const EValue::Dict* style) {
    if (!style) return "";
    auto numberAt = [&](const char* key) {
        const auto found = style->find(key);
        return engineNumberText(found == style->end() ? -1 : engineNumber(found->second));
    };
    auto fauxAt = [&](const char* key) {
        const auto found = style->find(key);
        if (found == style->end()) return std::string();
        const EValue& v = found->second;
        switch (v.kind()) {
        case EValue::Case::str: return *v.str();
        case EValue::Case::num: return engineNumberText(*v.num());
        case EValue::Case::boolean: return std::string(*v.boolean() ? "True" : "False");
        default: {
            // Starts with a byte no UTF-8 text holds, so no string reads the same.
            std::string out = "\xFF";
            engineWritten(out, v);
            return out;
        }
        }
    };
    std::string fill;
    if (const EValue::List* values = list(dict(style, "FillColor"), "Values")) {
        for (size_t k = 0; k < values->size(); ++k) {
            if (k > 0) fill += ',';
            fill += engineNumberText(engineNumber((*values)[k]));
        }
    }
    return numberAt("Font") + "|" + numberAt("FontSize") + "|" + fill + "|" + fauxAt("FauxBold") + "|" +
           fauxAt("FauxItalic");
}

} // namespace vintor::PsdText
