/*
 * Reads JSON text into trees of immutable values, writes them back as text and looks fields up by
 * kind. Parsing feeds nlohmann's events to TreeBuilder, which keeps a stack of open containers,
 * charges what it builds to the caller's Limits and leaves the finished tree in root. Writing
 * recurses through write or writeCompact, which share the quoting and number formatting. Strings,
 * arrays and objects sit in shared const boxes, so copies are cheap and a change means building a
 * new value. The JRead helpers accept a null pointer and answer null or nothing when the kind does
 * not fit.
 */
#include "VintorEngine/Core/JSON.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorBase/UTF8.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace vintor {

namespace {

// These live at namespace scope because the accessors return references to them when the kind does
// not match.
const std::string emptyString;
const JSON::Array emptyArray;
const JSON::Object emptyObject;

void appendInt(std::string& out, int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars has room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

// Below 2^53 every whole double is an exact integer, so positional text
// ending in ".0" is honest there; above it positional text would print
// invented zeros, and below 1e-4 runs of leading zeros, so those magnitudes
// use exponent form.
constexpr double positionalMin = 1e-4;
constexpr double positionalMax = 9007199254740992.0; // 2^53

void appendNumber(std::string& out, double value) {
    // JSON has no spelling for NaN or infinity, so both are written as 0.
    if (!std::isfinite(value)) {
        out += '0';
        return;
    }
    // std::round rounds halves away from zero; -0.0 becomes the integer 0.
    if (value == std::round(value) && std::fabs(value) < 1e15) {
        // Such a value loses its kind on the way: the real 3.0 is written as 3 and parses back as
        // an integer.
        appendInt(out, int64_t(value));
        return;
    }
    char buf[64];
    double magnitude = std::fabs(value);
    if (magnitude >= positionalMin && magnitude < positionalMax) {
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        out.append(buf, r.ptr);
        // Only whole values from 1e15 up get here without a point. 1e15 becomes
        // "1000000000000000.0", which parses back as a real.
        if (std::find(buf, r.ptr, '.') == r.ptr) out += ".0";
    } else {
        // Shortest digits, e.g. "1e+16" or "2.5e-07": valid JSON as it stands.
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        out.append(buf, r.ptr);
    }
}

const char hexDigits[] = "0123456789ABCDEF";

// std::string compares as unsigned bytes, which for UTF-8 is code point order.
bool strictlyAscending(const JSON::Object& pairs) {
    // Equal neighbours fail as well, so true means sorted and free of repeats. Lists of no pair or
    // one pair pass.
    for (size_t i = 1; i < pairs.size(); ++i)
        if (!(pairs[i - 1].first < pairs[i].first)) return false;
    return true;
}

// Sorts by key and keeps the last pair of each key, as a dictionary that
// took the pairs in order would.
void makeDictionary(JSON::Object& pairs) {
    if (strictlyAscending(pairs)) return;
    // Stability keeps equal keys in their order of arrival, so the last of each group is the one
    // that came last.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const JSON::Member& a, const JSON::Member& b) { return a.first < b.first; });
    size_t kept = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        // Pairs b:1, a:2, b:3 sort to a:2, b:1, b:3; b:1 is passed over because its successor has
        // the same key, leaving a:2, b:3.
        if (i + 1 < pairs.size() && pairs[i + 1].first == pairs[i].first) continue;
        // kept never passes i, so a pair moves only into a slot already dealt with; the check
        // avoids moving a pair onto itself.
        if (kept != i) pairs[kept] = std::move(pairs[i]);
        ++kept;
    }
    pairs.erase(pairs.begin() + ptrdiff_t(kept), pairs.end());
}

// from's work; nothing when the value needs no change, so unchanged
// subtrees keep sharing their boxes.
std::optional<JSON> normalized(const JSON& value) {
    switch (value.kind()) {
    case JSON::Kind::array: {
        const JSON::Array& elements = value.elements();
        std::optional<JSON::Array> out;
        for (size_t i = 0; i < elements.size(); ++i) {
            std::optional<JSON> element = normalized(elements[i]);
            // The new list starts at the first changed element with copies of those before it;
            // until then nothing is allocated for this array.
            if (element && !out) out.emplace(elements.begin(), elements.begin() + ptrdiff_t(i));
            if (out) out->push_back(element ? std::move(*element) : elements[i]);
        }
        if (!out) return std::nullopt;
        return JSON::array(std::move(*out));
    }
    case JSON::Kind::object: {
        const JSON::Object& pairs = value.pairs();
        std::optional<JSON::Object> out;
        for (size_t i = 0; i < pairs.size(); ++i) {
            std::optional<JSON> element = normalized(pairs[i].second);
            if (element && !out) out.emplace(pairs.begin(), pairs.begin() + ptrdiff_t(i));
            if (out) out->emplace_back(pairs[i].first, element ? std::move(*element) : pairs[i].second);
        }
        if (!out) {
            // With no child changed, the pairs may still be out of order or repeated, and that
            // alone calls for a rebuilt object.
            if (strictlyAscending(pairs)) return std::nullopt;
            out.emplace(pairs);
        }
        makeDictionary(*out);
        return JSON::object(std::move(*out));
    }
    default:
        // The other kinds hold no keys to put in order.
        return std::nullopt;
    }
}

// Parsing

// Reads a number token with from_chars, whatever the C locale says.
// nlohmann builds the token for strtod, putting the locale's decimal point
// where the text had '.', so any byte that is not part of a number's
// grammar is read as the point. Overflow gives nothing; underflow gives zero.
std::optional<double> readReal(const std::string& token) {
    std::string text(token);
    for (char& c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E')) c = '.';
    double value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole token must be consumed; a valid start followed by leftovers is not accepted.
    if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return value;
    // from_chars reports too large and too small with this same code and leaves value untouched,
    // so value cannot be used from here on.
    if (r.ec != std::errc::result_out_of_range) return std::nullopt;

    // Out of range: the decimal exponent of the leading digit says which way.
    bool negative = !text.empty() && text[0] == '-';
    size_t e = text.find_first_of("eE");
    std::string_view mantissa(text.data(), e == std::string::npos ? text.size() : e);
    int64_t exponent = 0;
    if (e != std::string::npos) {
        const char* p = text.data() + e + 1;
        const char* end = text.data() + text.size();
        bool minus = p < end && *p == '-';
        // from_chars takes no leading plus. The minus is remembered apart, so the digits are read
        // as a magnitude and negated afterwards.
        if (p < end && (*p == '-' || *p == '+')) ++p;
        auto er = std::from_chars(p, end, exponent);
        // On this error exponent is still 0, so it is set by hand. Half the range leaves room to
        // add the digit position without overflow.
        if (er.ec == std::errc::result_out_of_range) exponent = INT64_MAX / 2;
        if (minus) exponent = -exponent;
    }
    int64_t position = 0; // digits before the point, less leading zeros passed
    bool seenPoint = false;
    for (char c : mantissa) {
        if (c == '.') {
            seenPoint = true;
        } else if (c >= '1' && c <= '9') {
            return exponent + position > 0 ? std::nullopt : std::optional<double>(negative ? -0.0 : 0.0);
        } else if (c == '0') {
            position += seenPoint ? -1 : 1;
        }
    }
    return negative ? -0.0 : 0.0;
}

// Builds the tree bottom-up from nlohmann's events; no nlohmann DOM is made.
class TreeBuilder {
public:
    explicit TreeBuilder(JSON::Limits& limits) : limits(limits) {}

    std::optional<JSON> root;
    // The caller's own object, added to and not reset here: one Limits passed to several parses
    // covers them together, and its exceeded flag outlives the builder.
    JSON::Limits& limits;

    // A handler that returns false makes sax_parse stop and return false; the handlers below
    // refuse input this way.
    bool null() { return add(JSON()); }
    bool boolean(bool value) { return add(JSON::boolean(value)); }
    bool number_integer(int64_t value) { return add(JSON::integer(value)); }
    bool number_unsigned(uint64_t value) {
        // nlohmann sends integers without a minus sign here, so those that fit become signed and
        // share one kind with the negatives. Larger ones become reals, rounded to double
        // precision: 18446744073709551615 turns into 18446744073709551616.
        if (value <= uint64_t(INT64_MAX)) return add(JSON::integer(int64_t(value)));
        return add(JSON::real(double(value)));
    }
    bool number_float(double, const std::string& token) {
        // Whole numbers too long for 64 bits also arrive as floats. The double nlohmann made is
        // ignored in favour of the token.
        std::optional<double> value = readReal(token);
        return value && add(JSON::real(*value));
    }
    // The text is charged before it is copied, on top of the flat cost that add takes.
    bool string(std::string& value) { return charge(int64_t(value.size())) && add(JSON::string(value)); }
    // JSON text has no binary values; nlohmann's handler interface requires the method.
    bool binary(nlohmann::json::binary_t&) { return false; }
    bool start_object(size_t) { return open(true); }
    bool key(std::string& key) {
        if (!charge(int64_t(sizeof(JSON::Member) + key.size()))) return false;
        // The key waits in its object's frame until the value is complete. Containers nested in
        // that value push frames of their own and leave it alone.
        stack.back().key = key;
        return true;
    }
    bool end_object() {
        // The frame must be popped before add runs, so that the finished object lands in its
        // parent or, when no frame is left, in root.
        JSON::Object pairs = std::move(stack.back().pairs);
        stack.pop_back();
        // Parsed objects thus have ascending, unique keys. Repeated keys have by now counted
        // towards the element limit, since they are dropped only here.
        makeDictionary(pairs);
        return add(JSON::object(std::move(pairs)));
    }
    bool start_array(size_t) { return open(false); }
    bool end_array() {
        JSON::Array elements = std::move(stack.back().elements);
        stack.pop_back();
        return add(JSON::array(std::move(elements)));
    }
    // The position and message are dropped; parse's caller just gets no value.
    bool parse_error(size_t, const std::string&, const nlohmann::json::exception&) { return false; }

private:
    // One open container. Only the list that matches isObject is filled, and key is used for
    // objects alone.
    struct Frame {
        bool isObject = false;
        JSON::Array elements;
        JSON::Object pairs;
        std::string key;
    };
    std::vector<Frame> stack;

    // Refusing here stops nlohmann before it reads any deeper.
    bool open(bool isObject) {
        // With maxDepth containers open, one more is refused. The cap also bounds how deep write
        // and normalized recurse over a parsed tree. It does not set limits.exceeded.
        if (stack.size() >= size_t(JSON::maxDepth)) return false;
        stack.emplace_back().isObject = isObject;
        return true;
    }
    // A value's box, its slot and the slack of a growing list, estimated.
    static constexpr int64_t valueCost = 2 * int64_t(sizeof(JSON)) + 64;

    bool charge(int64_t bytes) {
        // The sum is tested after adding, so using exactly limits.bytes is still allowed.
        limits.used += bytes;
        if (limits.used <= limits.bytes) return true;
        limits.exceeded = true;
        return false;
    }

    bool add(JSON value) {
        // Containers pass through here when they close, so an array of three numbers counts as
        // four values.
        if (++limits.count > limits.values) {
            limits.exceeded = true;
            return false;
        }
        if (!charge(valueCost)) return false;
        if (!stack.empty()) {
            Frame& top = stack.back();
            // Tested before the insertion, so a container can hold exactly limits.elements entries
            // and the next one is refused.
            if (int64_t(top.isObject ? top.pairs.size() : top.elements.size()) >= limits.elements) {
                limits.exceeded = true;
                return false;
            }
        }
        if (stack.empty()) {
            root = std::move(value);
        } else if (stack.back().isObject) {
            // Moving the key out is fine because the next key event assigns it afresh before
            // another value arrives.
            stack.back().pairs.emplace_back(std::move(stack.back().key), std::move(value));
        } else {
            stack.back().elements.push_back(std::move(value));
        }
        return true;
    }
};

} // namespace

// JSON

JSON JSON::boolean(bool value) {
    JSON v;
    v.payload = value;
    return v;
}

JSON JSON::integer(int64_t value) {
    JSON v;
    v.payload = value;
    return v;
}

JSON JSON::real(double value) {
    JSON v;
    v.payload = value;
    return v;
}

JSON JSON::string(std::string value) {
    JSON v;
    v.payload = std::make_shared<const std::string>(std::move(value));
    return v;
}

JSON JSON::array(Array elements) {
    JSON v;
    v.payload = std::make_shared<const Array>(std::move(elements));
    return v;
}

JSON JSON::object(Object pairs) {
    JSON v;
    v.payload = std::make_shared<const Object>(std::move(pairs));
    return v;
}

bool JSON::boolValue() const {
    // A value of another kind reads as false; the accessors below likewise fall back to zero or a
    // shared empty value instead of throwing.
    const bool* p = std::get_if<bool>(&payload);
    return p && *p;
}

int64_t JSON::intValue() const {
    // The kind must match exactly: a real 3.0 gives 0 here, while JRead::integer converts it.
    const int64_t* p = std::get_if<int64_t>(&payload);
    return p ? *p : 0;
}

double JSON::doubleValue() const {
    const double* p = std::get_if<double>(&payload);
    return p ? *p : 0.0;
}

const std::string& JSON::stringValue() const {
    auto p = std::get_if<std::shared_ptr<const std::string>>(&payload);
    return p ? **p : emptyString;
}

const JSON::Array& JSON::elements() const {
    auto p = std::get_if<std::shared_ptr<const Array>>(&payload);
    return p ? **p : emptyArray;
}

const JSON::Object& JSON::pairs() const {
    auto p = std::get_if<std::shared_ptr<const Object>>(&payload);
    return p ? **p : emptyObject;
}

void JSON::write(std::string& out, int indent) const {
    switch (kind()) {
    case Kind::boolean:
        out += boolValue() ? "true" : "false";
        return;
    case Kind::integer:
        appendInt(out, intValue());
        return;
    case Kind::real:
        appendNumber(out, doubleValue());
        return;
    case Kind::string:
        quote(stringValue(), out);
        return;
    case Kind::null:
        out += "null";
        return;
    case Kind::array:
    case Kind::object:
        break;
    }
    bool isObject = kind() == Kind::object;
    size_t count = isObject ? pairs().size() : elements().size();
    if (count == 0) {
        out += isObject ? "{}" : "[]";
        return;
    }
    // Negative indents count as zero. At level 1 members get four spaces and the closing bracket
    // two; the opening bracket gets none, as it continues the caller's line.
    int level = indent > 0 ? indent : 0;
    std::string outer(size_t(level) * 2, ' ');
    std::string inner(size_t(level) * 2 + 2, ' ');
    out += isObject ? "{\n" : "[\n";
    for (size_t i = 0; i < count; ++i) {
        out += inner;
        if (isObject) {
            const Member& pair = pairs()[i];
            quote(pair.first, out);
            out += ": ";
            pair.second.write(out, level + 1);
        } else {
            elements()[i].write(out, level + 1);
        }
        out += i + 1 < count ? ",\n" : "\n";
    }
    out += outer;
    out += isObject ? '}' : ']';
}

void JSON::writeCompact(std::string& out) const {
    const bool isObject = kind() == Kind::object;
    if (!isObject && kind() != Kind::array) {
        // Scalars ignore the indent, so write serves both layouts.
        write(out, 0);
        return;
    }
    out += isObject ? '{' : '[';
    const size_t count = isObject ? pairs().size() : elements().size();
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        if (isObject) {
            const Member& pair = pairs()[i];
            quote(pair.first, out);
            out += ':';
            pair.second.writeCompact(out);
        } else {
            elements()[i].writeCompact(out);
        }
    }
    out += isObject ? '}' : ']';
}

std::string JSON::text(int indent) const {
    std::string out;
    write(out, indent);
    return out;
}

std::string JSON::number(double value) {
    std::string out;
    appendNumber(out, value);
    return out;
}

// Bytes that are not well-formed UTF-8 are written as U+FFFD, one for each
// maximal ill-formed run, so the text is always valid UTF-8 and reads back.
void JSON::quote(std::string_view s, std::string& out) {
    out += '"';
    size_t i = 0;
    // Each pass copies one plain run, then handles the single character or ill-formed run that
    // stopped it.
    while (i < s.size()) {
        // Copy the run that needs no escaping in one go.
        size_t start = i;
        while (i < s.size()) {
            unsigned char c = (unsigned char)s[i];
            if (c >= 0x80) {
                int n = utf8Sequence(s, i);
                // A negative length marks ill-formed bytes. They are left for the code after the
                // loop, which asks for the length again to skip them.
                if (n < 0) break;
                i += size_t(n);
            } else if (c < 0x20 || c == '"' || c == '\\') {
                break;
            } else {
                ++i;
            }
        }
        out.append(s.data() + start, i - start);
        // A run that reached the end leaves nothing to escape, and s[i] would lie past the view.
        if (i == s.size()) break;

        unsigned char c = (unsigned char)s[i];
        if (c >= 0x80) {
            // U+FFFD as its three UTF-8 bytes.
            out += "\xEF\xBF\xBD";
            i += size_t(-utf8Sequence(s, i));
            continue;
        }
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            out += "\\u00";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 15];
            break;
        }
        ++i;
    }
    out += '"';
}

std::optional<JSON> JSON::parse(std::string_view text) {
    Limits unlimited;
    return parse(text, unlimited);
}

std::optional<JSON> JSON::parse(std::string_view text, Limits& limits) {
    TreeBuilder builder(limits);
    bool ok = false;
    try {
        // Bad text normally comes back as false through parse_error. The catch turns nlohmann's
        // own exceptions into the same answer, while others such as std::bad_alloc pass on to the
        // caller.
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const nlohmann::json::exception&) {
        ok = false;
    }
    // After a failure, whatever was partly built is dropped with the builder.
    if (!ok || !builder.root) return std::nullopt;
    return std::move(builder.root);
}

JSON JSON::from(const JSON& parsed) {
    std::optional<JSON> changed = normalized(parsed);
    // When nothing had to change, the result shares parsed's boxes.
    return changed ? std::move(*changed) : parsed;
}

JSON JSON::adding(const JSON* kept, const std::vector<std::string_view>& skip) const {
    // Unless both sides are objects and kept has pairs, there is nothing to add and the value
    // comes back as it is.
    if (kind() != Kind::object || !kept || kept->kind() != Kind::object || kept->pairs().empty()) return *this;
    std::unordered_set<std::string> taken;
    // Keys are compared in ASCII lower case, so an own "Name" keeps out a kept "name".
    for (const Member& pair : pairs()) taken.insert(asciiLower(pair.first));
    for (std::string_view key : skip) taken.insert(asciiLower(key));

    Object out = pairs();
    // Sorting first also settles repeated keys, so the last value of each kept key is the one
    // considered.
    JSON sorted = from(*kept);
    for (const Member& pair : sorted.pairs()) {
        // insert both tests and records the key. Of kept keys that differ only in case, the first
        // in byte order wins: "Name" beats "name", as capitals sort first.
        if (!taken.insert(asciiLower(pair.first)).second) continue;
        // Additions follow this object's own pairs, so the result need not be in key order: b:1
        // with kept a:2 and B:3 gives b:1, a:2.
        out.push_back(pair);
    }
    return object(std::move(out));
}

bool operator==(const JSON& a, const JSON& b) {
    // Kinds are not converted, so the integer 1 and the real 1.0 are unequal.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case JSON::Kind::boolean: return a.boolValue() == b.boolValue();
    case JSON::Kind::integer: return a.intValue() == b.intValue();
    case JSON::Kind::real: return a.doubleValue() == b.doubleValue();
    case JSON::Kind::string: return a.stringValue() == b.stringValue();
    case JSON::Kind::array: return a.elements() == b.elements();
    // Pairs are compared in sequence, so objects with the same members in another order are
    // unequal; from puts both into key order.
    case JSON::Kind::object: return a.pairs() == b.pairs();
    case JSON::Kind::null: return true;
    }
    return false;
}

// JRead

namespace JRead {

const JSON::Array* array(const JSON* value) {
    // The pointer leads into the value's shared box, so it is good only while the value, or a copy
    // sharing that box, lives.
    return value && value->kind() == JSON::Kind::array ? &value->elements() : nullptr;
}

const JSON::Object* object(const JSON* value) {
    return value && value->kind() == JSON::Kind::object ? &value->pairs() : nullptr;
}

std::optional<std::string> string(const JSON* value) {
    if (!value || value->kind() != JSON::Kind::string) return std::nullopt;
    return value->stringValue();
}

std::optional<bool> boolean(const JSON* value) {
    if (!value || value->kind() != JSON::Kind::boolean) return std::nullopt;
    return value->boolValue();
}

std::optional<double> real(const JSON* value) {
    if (!value) return std::nullopt;
    double d;
    // Both numeric kinds are accepted; integers beyond 2^53 may be rounded.
    if (value->kind() == JSON::Kind::real) d = value->doubleValue();
    else if (value->kind() == JSON::Kind::integer) d = double(value->intValue());
    else return std::nullopt;
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<int64_t> integer(const JSON* value) {
    // Going through real lets 3 and 3.0 both read as 3, while 2.5 gives nothing.
    std::optional<double> d = real(value);
    // Whole (halves rounding away from zero) and well inside int64.
    if (!d || *d != std::round(*d) || !(std::fabs(*d) < 9e15)) return std::nullopt;
    // The bound of 9e15 lies below 2^53, so the cast is exact.
    return int64_t(*d);
}

std::optional<uint32_t> uint32(const JSON* value) {
    std::optional<int64_t> i = integer(value);
    if (!i || *i < 0 || *i > int64_t(UINT32_MAX)) return std::nullopt;
    return uint32_t(*i);
}

std::optional<std::vector<double>> doubles(const JSON* value) {
    const JSON::Array* elements = array(value);
    if (!elements) return std::nullopt;
    std::vector<double> out;
    // Elements that are not finite numbers are skipped, so positions can shift and the result may
    // be shorter: [1, "x", 2] gives 1, 2.
    out.reserve(elements->size());
    for (const JSON& element : *elements)
        if (std::optional<double> d = real(&element)) out.push_back(*d);
    return out;
}

// An exact key that an object repeats gives its last value, as a
// dictionary made from the pairs would. Only ASCII letters fold in the
// fallback; the keys this program reads are all ASCII.
const JSON* field(const JSON* object, std::string_view key) {
    // Qualified because the parameter hides the function of the same name.
    const JSON::Object* pairs = JRead::object(object);
    if (!pairs) return nullptr;
    // Searching backwards finds the last of any repeated key first.
    for (auto it = pairs->rbegin(); it != pairs->rend(); ++it)
        if (it->first == key) return &it->second;
    // Reached only when no key matches exactly, so an exact match wins wherever it stands; here
    // the first match in list order is taken.
    for (const JSON::Member& pair : *pairs)
        if (asciiEqualIgnoringCase(pair.first, key)) return &pair.second;
    return nullptr;
}

} // namespace JRead

} // namespace vintor
