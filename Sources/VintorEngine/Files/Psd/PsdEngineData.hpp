#pragma once

// The text engine data of a PSD type layer: a PostScript-like nest of
// dictionaries, lists, strings, names, numbers and booleans, read into a tree
// of values. The reader forgives damage; its one failure is TooDeep.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vintor::PsdText {

class EValue;
class EngineBlock;

// A dictionary of the engine data, each key once. A few pairs stay in the
// order read and are searched in turn; more are sorted by key and halved.
class EDict {
public:
    static constexpr size_t fewPairs = 32;
    using value_type = std::pair<std::string, EValue>;
    using Pairs = std::pmr::vector<value_type>;
    using const_iterator = Pairs::const_iterator;

    EDict();
    // Where a key comes more than once, its last value stands.
    EDict(std::initializer_list<value_type> pairs);
    explicit EDict(std::vector<value_type> pairs);
    EDict(const EDict&);
    EDict(EDict&&) noexcept;
    EDict& operator=(const EDict&);
    EDict& operator=(EDict&&) noexcept;
    ~EDict();

    const_iterator begin() const;
    const_iterator end() const;
    size_t size() const;
    bool empty() const;
    const_iterator find(std::string_view key) const;
    size_t count(std::string_view key) const;
    // Adds the pair, or replaces the value a key already has.
    void insert_or_assign(std::string key, EValue value);

    bool operator==(const EDict& other) const;

private:
    friend class EngineReader;
    struct Sorted {};
    // Pairs each key once, sorted if more than a few, in the memory they came in.
    EDict(Sorted, Pairs pairs);

    Pairs pairs;
};

// One value of the engine data. Values compare by content: dictionaries as
// sets of pairs, numbers numerically (0 equals -0, NaN equals nothing).
//
// A read value's dictionaries and lists live in one block of memory kept by
// the value the reader returned, freed at once when it goes. A copy is a
// whole copy of its own, so no value outlives the memory it refers to.
class EValue {
public:
    enum class Case : uint8_t { dict, list, str, num, boolean };
    using Dict = EDict;
    using List = std::pmr::vector<EValue>;

    EValue(Dict d);
    EValue(List l);
    EValue(std::string s);
    EValue(const char* s);
    EValue(double n);
    EValue(bool b);
    EValue(const EValue& other);
    EValue(EValue&& other) noexcept;
    EValue& operator=(const EValue& other);
    EValue& operator=(EValue&& other) noexcept;
    // Numbers and booleans hold nothing to end, and moved-from values are numbers.
    ~EValue() {
        if (is != Case::num && is != Case::boolean) release();
    }

    Case kind() const { return is; }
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
    friend class EngineReader;
    EValue() = default;
    // A string made in memory.
    EValue(std::string s, std::pmr::memory_resource* memory);
    void release() noexcept;

    // Where this value's dictionary, list or string was made; each is this
    // value's alone. Moving a value moves three words.
    std::pmr::memory_resource* memory = nullptr;
    Case is = Case::num;
    // The value read alone holds the block its whole tree was made in.
    bool holdsBlock = false;
    union {
        Dict* d;
        List* l;
        std::string* s;
        double n = 0;
        bool b;
    };
};

inline EDict::const_iterator EDict::begin() const { return pairs.begin(); }
inline EDict::const_iterator EDict::end() const { return pairs.end(); }
inline size_t EDict::size() const { return pairs.size(); }
inline bool EDict::empty() const { return pairs.empty(); }
inline size_t EDict::count(std::string_view key) const { return find(key) == end() ? 0 : 1; }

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
    // Where the tree of the value being read is made, handed to it once
    // read; first, so that it outlasts the values still open when a read fails.
    std::unique_ptr<EngineBlock, void (*)(EngineBlock*)> block;
    // The pairs and elements of every dictionary and list still open, the
    // innermost last; one store for all keeps a parse to few allocations.
    std::vector<EDict::value_type> openPairs;
    std::vector<EValue> openElements;
    std::vector<uint32_t> pairOrder;

    bool atEnd() const { return i >= b.size(); }
    uint8_t peek(size_t ahead = 0) const { return i + ahead < b.size() ? b[i + ahead] : 0; }
    template <typename Keep> size_t scan(size_t from, Keep keep) const;
    void skipSpace();
    void open();
    // Counts one value made; throws TooDeep past the limit.
    void countOne();
    EValue counted(EValue&& v);
    EValue readDict();
    EValue readList();
    double number();
    bool startsWith(std::string_view word) const;
};

// The dictionary or list under key; null when d is null, the key is missing
// or its value is of another case.
const EValue::Dict* dict(const EValue::Dict* d, std::string_view key);
const EValue::List* list(const EValue::Dict* d, std::string_view key);

// The value as a number: a boolean as 1 or 0, any other case as 0.
double coerced(const EValue& v);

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
