#pragma once

// The text engine data of a PSD type layer: a PostScript-like nest of
// dictionaries, lists, strings, names, numbers and booleans, read into a tree
// of values. The reader forgives damage; its one failure is TooDeep.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vintor::PsdText {

// One value of the engine data. Values compare by content: dictionaries as
// sets of pairs, numbers numerically (0 equals -0, NaN equals nothing).
class EValue {
public:
    // In the order of the variant below.
    enum class Case : uint8_t { dict, list, str, num, boolean };
    using Dict = std::unordered_map<std::string, EValue>;
    using List = std::vector<EValue>;

    EValue(Dict d);
    EValue(List l);
    EValue(std::string s);
    EValue(const char* s);
    EValue(double n);
    EValue(bool b);

    Case kind() const { return Case(v.index()); }
    // Null, or the payload when the value is of that case.
    const Dict* dict() const;
    const List* list() const;
    const std::string* str() const;
    std::optional<double> num() const;
    std::optional<bool> boolean() const;

    bool operator==(const EValue& other) const;
    // Agrees with ==.
    size_t hash() const;

private:
    // Shared and never changed once made, so copies are cheap.
    std::variant<std::shared_ptr<const Dict>, std::shared_ptr<const List>, std::string, double, bool> v;
};

// Nesting beyond the limit, or data too large to read at all.
struct TooDeep : std::exception {
    const char* what() const noexcept override { return "text engine data nested too deep"; }
};

// Larger data, or a parse that would make more values, is refused as if it
// were nested too deep: it would cost far more than any real text.
struct EngineLimits {
    size_t bytes = 16u << 20;
    int64_t values = 1'000'000;
};

// One parse over borrowed bytes, which must outlive the reader.
class EngineReader {
public:
    static constexpr int depthLimit = 64;

    explicit EngineReader(std::span<const uint8_t> bytes, EngineLimits limits = {});

    // One value from i; none for stray bytes, "null" and the end.
    // Throws TooDeep.
    std::optional<EValue> value();
    // With i on a '/': the name, i left on the byte that ended it.
    std::string name();
    // With i on a '(': the string, i left after its closing ')'.
    std::string text();

    std::span<const uint8_t> b;
    // May end one past the end of b (an unterminated string); every read
    // takes a position at or beyond the end as the end.
    size_t i = 0;
    // Lists and dictionaries open.
    int depth = 0;

private:
    EngineLimits limits;
    int64_t made = 0;

    bool atEnd() const { return i >= b.size(); }
    uint8_t peek(size_t ahead = 0) const { return i + ahead < b.size() ? b[i + ahead] : 0; }
    void skipSpace();
    void open();
    EValue counted(EValue v);
    EValue readDict();
    EValue readList();
    double number();
    bool startsWith(std::string_view word) const;
};

// The dictionary or list under key; null when d is null, the key is missing
// or its value is of another case.
const EValue::Dict* dict(const EValue::Dict* d, const std::string& key);
const EValue::List* list(const EValue::Dict* d, const std::string& key);

// Type text with CR and CR LF as LF, no trailing line breaks, and U+0003 as LF.
std::string lines(std::string text);

// A style dictionary as the text that tells styles apart (empty for none):
// font, size, fill values, faux bold and faux italic, joined by '|'.
std::string signature(const EValue::Dict* style);

} // namespace vintor::PsdText

template <>
struct std::hash<vintor::PsdText::EValue> {
    size_t operator()(const vintor::PsdText::EValue& v) const { return v.hash(); }
};
