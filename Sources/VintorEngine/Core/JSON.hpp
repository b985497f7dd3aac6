#pragma once

// The program's JSON: an immutable value tree written out with a fixed
// layout and number form, a strict parser for outside text, and typed reads
// (JRead) over parsed values that never throw.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vintor {

class JSON {
public:
    // The order of the cases is part of the type; keep it.
    enum class Kind { boolean, integer, real, string, array, object, null };

    using Array = std::vector<JSON>;
    using Member = std::pair<std::string, JSON>;
    // Pairs in writing order; nothing checks that keys are unique.
    using Object = std::vector<Member>;

    // parse refuses text that nests arrays and objects deeper than this.
    static constexpr int maxDepth = 512;

    JSON() = default; // null

    static JSON boolean(bool value);
    static JSON integer(int64_t value);
    static JSON real(double value);
    static JSON string(std::string value);
    static JSON array(Array elements);
    static JSON object(Object pairs);
    static JSON null() { return JSON(); }

    Kind kind() const { return Kind(payload.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // The payload as stored. A value of another kind gives false, 0, 0.0, an
    // empty string or an empty list (no conversion: intValue of a real is 0).
    // References stay valid while any copy of this value lives.
    bool boolValue() const;
    int64_t intValue() const;
    double doubleValue() const;
    const std::string& stringValue() const;
    const Array& elements() const;
    const Object& pairs() const;

    // Appends the text of the value at nesting level indent (two blanks a
    // level); nothing before the value and no line feed after it.
    void write(std::string& out, int indent) const;
    // Appends the text with no blank or line feed between values: the smallest
    // form, as stored documents are written.
    void writeCompact(std::string& out) const;
    std::string text(int indent = 0) const;

    static std::string number(double value);
    // Appends s as a quoted JSON string.
    static void quote(std::string_view s, std::string& out);

    // Strict RFC 8259 text (a scalar at the top is allowed). Objects come
    // out as dictionaries: unique keys, the last of duplicates winning, in
    // ascending byte order. Numbers written with '.', 'e' or 'E', and
    // integers beyond 64 bits, are reals; other numbers are integers.
    // Malformed, too deep or out-of-range text gives nothing.
    static std::optional<JSON> parse(std::string_view text);

    // What a parse may build. The parse stops, giving nothing with exceeded
    // set, as soon as the values or the bytes they take would pass these.
    struct Limits {
        int64_t bytes = INT64_MAX;
        int64_t values = INT64_MAX;
        // Elements of any one array, or pairs of any one object.
        int64_t elements = INT64_MAX;
        bool exceeded = false;
        // Estimated bytes the values built so far take.
        int64_t used = 0;
        int64_t count = 0;
    };
    static std::optional<JSON> parse(std::string_view text, Limits& limits);

    // The value with the pairs of every object sorted by key, ascending
    // byte order; of pairs with equal keys only the last is kept, as in a
    // dictionary. Parsed values come back as they are (sharing storage).
    static JSON from(const JSON& parsed);

    // This object followed by the pairs of kept (in from's order, values
    // through from) whose keys, compared without case, are neither among
    // this object's keys, nor in skip, nor already added. A value that is
    // not an object, and a kept that is absent, empty or not an object,
    // leave the value as it is.
    JSON adding(const JSON* kept, const std::vector<std::string_view>& skip) const;

    // Same kind and payload, recursively; reals compare with ==.
    friend bool operator==(const JSON& a, const JSON& b);

private:
    // Scalars inline, everything else in a shared immutable box, so copies
    // never copy contents. The alternatives follow Kind.
    std::variant<bool, int64_t, double, std::shared_ptr<const std::string>, std::shared_ptr<const Array>,
                 std::shared_ptr<const Object>, std::monostate>
        payload = std::monostate{};
};

// Typed reads over parsed values. A null pointer stands for an absent value;
// a value of another kind gives nothing. Returned pointers point into the
// value read and live as long as it does.
namespace JRead {

const JSON::Array* array(const JSON* value);
const JSON::Object* object(const JSON* value);
// A number is not turned into text.
std::optional<std::string> string(const JSON* value);
// Booleans only: the numbers 0 and 1 and the text "true" give nothing.
std::optional<bool> boolean(const JSON* value);
// Any finite number; booleans are not numbers.
std::optional<double> real(const JSON* value);
// A number whose value is finite, whole and below 9e15 in magnitude.
std::optional<int64_t> integer(const JSON* value);
// What integer accepts, from 0 to 4294967295.
std::optional<uint32_t> uint32(const JSON* value);
// The elements of an array that real accepts, in order; others are dropped.
std::optional<std::vector<double>> doubles(const JSON* value);
// The value of key in an object (the last, should the object repeat it);
// failing an exact match, the first pair in storage order whose key equals
// it without regard to case. Only ASCII letters fold.
const JSON* field(const JSON* object, std::string_view key);

// A stored list of records read whole, within bounds: none when the text is
// longer than maxBytes, holds more than maxCount elements or more than
// valuesEach values an element, is no list, or has an element that one
// cannot read.
template <class Read>
auto list(std::string_view text, int64_t maxBytes, int64_t maxCount, int64_t valuesEach, Read one)
    -> std::optional<std::vector<typename decltype(one(std::declval<const JSON&>()))::value_type>> {
    if (int64_t(text.size()) > maxBytes) return std::nullopt;
    JSON::Limits limits;
    limits.bytes = 8 * maxBytes;
    limits.values = 1 + maxCount * valuesEach;
    limits.elements = maxCount;
    std::optional<JSON> parsed = JSON::parse(text, limits);
    const JSON::Array* elements = parsed ? array(&*parsed) : nullptr;
    if (!elements) return std::nullopt;
    std::vector<typename decltype(one(std::declval<const JSON&>()))::value_type> out;
    out.reserve(elements->size());
    for (const JSON& element : *elements) {
        auto record = one(element);
        if (!record) return std::nullopt;
        out.push_back(std::move(*record));
    }
    return out;
}

} // namespace JRead

} // namespace vintor
