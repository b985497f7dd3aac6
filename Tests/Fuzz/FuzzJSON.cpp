// Parses any bytes; what parses must write out and read back as the same
// tree, and every typed read must hold to its rules on every node.

#include "VintorEngine/Core/JSON.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vintor;

namespace {

// Aborts instead of returning a failure, because libFuzzer saves an input only when the process
// dies on it. Code after a check may therefore rely on its condition, as the dereferences of
// parsed values below do.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "FuzzJSON: %s\n", what);
    std::abort();
}

// Equal except where writing changes the kind on purpose: a whole real
// below 1e15 is written as an integer and reads back as one.
bool sameAfterWriting(const JSON& expected, const JSON& got) {
    // The allowance runs one way: 3.0 written as "3" may come back as integer 3, but 0.5 coming
    // back as an integer fails, and so does an integer coming back as a real.
    if (expected.kind() == JSON::Kind::real && got.kind() == JSON::Kind::integer) {
        double d = expected.doubleValue();
        return d == std::round(d) && std::fabs(d) < 1e15 && double(got.intValue()) == d;
    }
    if (expected.kind() != got.kind()) return false;
    switch (expected.kind()) {
    case JSON::Kind::array: {
        const JSON::Array& a = expected.elements();
        const JSON::Array& b = got.elements();
        if (a.size() != b.size()) return false;
        // Elements go through this function rather than ==, so the whole-real allowance holds at
        // every depth.
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameAfterWriting(a[i], b[i])) return false;
        return true;
    }
    case JSON::Kind::object: {
        const JSON::Object& a = expected.pairs();
        const JSON::Object& b = got.pairs();
        if (a.size() != b.size()) return false;
        // Members are compared by position, so the same keys in another order count as a
        // difference.
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].first != b[i].first || !sameAfterWriting(a[i].second, b[i].second)) return false;
        return true;
    }
    default:
        return expected == got;
    }
}

// Flips ASCII letters only, "Key" to "kEY"; bytes of multi-byte characters stay as they are, so a
// UTF-8 key remains valid.
std::string flipCase(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        else if (c >= 'A' && c <= 'Z') c = char(c + 32);
    }
    return out;
}

void readAll(const JSON& value) {
    const JSON* v = &value;
    JSON::Kind kind = value.kind();

    std::optional<bool> b = JRead::boolean(v);
    check(b.has_value() == (kind == JSON::Kind::boolean), "boolean");
    check(JRead::string(v).has_value() == (kind == JSON::Kind::string), "string");

    std::optional<double> d = JRead::real(v);
    bool isNumber = kind == JSON::Kind::integer || kind == JSON::Kind::real;
    // One-way on purpose: a number may be refused, but a value that is read must come from a
    // number and be finite.
    check(!d || (isNumber && std::isfinite(*d)), "real");
    std::optional<int64_t> i = JRead::integer(v);
    // The bound lies below 2^53, about 9.007e15, so the conversion to double is exact and the
    // comparison means something.
    check(!i || (d && double(*i) == *d && std::fabs(*d) < 9e15), "integer");
    std::optional<uint32_t> u = JRead::uint32(v);
    // Holds in both directions: 4294967295 must be read, while 4294967296 and -1 must be refused.
    check(u.has_value() == (i && *i >= 0 && *i <= int64_t(UINT32_MAX)), "uint32");

    std::optional<std::vector<double>> list = JRead::doubles(v);
    const JSON::Array* elements = JRead::array(v);
    check(list.has_value() == (elements != nullptr), "doubles");
    if (elements) {
        size_t n = 0;
        for (const JSON& e : *elements) {
            // Elements that are not readable numbers are left out without failing the list: [1,
            // "x", 2] must give two doubles.
            if (JRead::real(&e)) ++n;
            readAll(e);
        }
        check(list->size() == n, "doubles count");
    }

    const JSON::Object* pairs = JRead::object(v);
    check((pairs != nullptr) == (kind == JSON::Kind::object), "object");
    if (pairs) {
        size_t asked = 0;
        for (const JSON::Member& pair : *pairs) {
            // Caps the lookups for a large object; members past the first 64 are still walked
            // below.
            if (asked++ < 64) {
                // Parsed keys are unique, so the exact key finds its own value.
                check(JRead::field(v, pair.first) == &pair.second, "field exact");
                // Only presence is checked, since with both "a" and "A" in the object the flipped
                // key finds the other member.
                check(JRead::field(v, flipCase(pair.first)) != nullptr, "field folded");
            }
            readAll(pair.second);
        }
        // Parsed keys are valid UTF-8, so a lone 0xFF byte is never one.
        check(JRead::field(v, "\xFF") == nullptr, "field missing");

        JSON base = JSON::object({{"a", JSON::integer(1)}});
        // With members A, Z, b and c in the value, at most a, Z, c may result: A folds to a key
        // the base has, b to the skipped "B".
        JSON added = base.adding(v, {"B"});
        check(added.pairs().size() >= 1 && added.pairs()[0].first == "a", "adding keeps own pairs");
        for (size_t k = 1; k < added.pairs().size(); ++k) {
            const std::string& key = added.pairs()[k].first;
            check(key.size() != 1 || (key != "a" && key != "A" && key != "b" && key != "B"), "adding skip");
            // Order starts at the second added key, because the base's own "a" stays first even
            // before "Z". Strict comparison also rules out duplicates.
            check(k == 1 || added.pairs()[k - 1].first < key, "adding order");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // Quoting any bytes gives text that reads back, and quoting is stable.
    std::string quoted;
    JSON::quote(input, quoted);
    std::optional<JSON> string = JSON::parse(quoted);
    check(string && string->kind() == JSON::Kind::string, "quote reads back");
    std::string again;
    // Compared with the first quoting, not the input, which leaves room for quoting to change
    // bytes.
    JSON::quote(string->stringValue(), again);
    check(again == quoted, "quote stable");

    std::optional<JSON> parsed = JSON::parse(input);
    if (!parsed) return 0;

    JSON sorted = JSON::from(*parsed);
    check(sorted == *parsed, "parsed values are already in from's form");

    std::string text = parsed->text();
    std::optional<JSON> back = JSON::parse(text);
    check(back.has_value(), "written text parses");
    check(sameAfterWriting(sorted, *back), "round trip");
    check(back->text() == text, "writing is stable");

    // Compared with the tree read back, not the first one, since whole reals have become integers
    // in both.
    std::optional<JSON> indented = JSON::parse(parsed->text(3));
    check(indented && *indented == *back, "indented text parses the same");

    readAll(*parsed);
    return 0;
}
