#include "VintorEngine/Files/Psd/PsdEngineData.hpp"

#include "VintorBase/UTF8.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <limits>
#include <string_view>
#include <system_error>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vintor::PsdText {

namespace {

// Byte classes, looked up rather than compared: most of the data is indenting.
constexpr uint8_t engineSpaceByte = 1, engineNameEndByte = 2;
constexpr std::array<uint8_t, 256> engineClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (uint8_t c : {0x00, 0x09, 0x0A, 0x0D, 0x20}) classes[c] |= engineSpaceByte;
    for (uint8_t c : {' ', '\t', '\r', '\n', '/', '(', '[', ']', '<', '>'}) classes[c] |= engineNameEndByte;
    return classes;
}();

bool engineSpace(uint8_t c) { return engineClasses[c] & engineSpaceByte; }
bool engineNameEnd(uint8_t c) { return engineClasses[c] & engineNameEndByte; }

bool engineNumberStart(uint8_t c) { return c == '-' || c == '.' || (c >= '0' && c <= '9'); }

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

// Exact powers of ten for plain decimals of at most 15 digits.
constexpr double engineTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

std::string engineNumberText(double n) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
    std::string out(buffer, ec == std::errc() ? end : buffer);
    // Whole numbers show as such ("12.0"), so that they read as numbers.
    if (out.find_first_not_of("-0123456789") == std::string::npos) out += ".0";
    return out;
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
        std::vector<const EDict::value_type*> pairs;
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

// The order of pairs sorted by key, the first of equal keys first. Most
// dictionaries are small, so those sort in place without the buffer a stable
// sort takes; only indices move.
void engineSortedOrder(std::span<const EDict::value_type> pairs, std::vector<uint32_t>& order) {
    order.resize(pairs.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = uint32_t(k);
    auto before = [&](uint32_t a, uint32_t b) { return pairs[a].first < pairs[b].first; };
    if (order.size() <= 24) {
        for (size_t k = 1; k < order.size(); ++k)
            for (size_t j = k; j > 0 && before(order[j], order[j - 1]); --j) std::swap(order[j], order[j - 1]);
    } else {
        std::stable_sort(order.begin(), order.end(), before);
    }
}

// The pairs, each key once with its last value, moved into memory: in the
// order read when there are few, else sorted by key.
EDict::Pairs engineKept(std::span<EDict::value_type> pairs, std::vector<uint32_t>& order,
                        std::pmr::memory_resource* memory) {
    EDict::Pairs out(memory);
    out.reserve(pairs.size());
    if (pairs.size() <= EDict::fewPairs) {
        // Keys whose length and ends all differ are all different: the common
        // case, taken whole without comparing keys.
        uint64_t seen = 0;
        bool apart = true;
        for (const auto& [key, value] : pairs) {
            const size_t mark = key.empty() ? 0 : (key.size() * 31 + uint8_t(key.front()) + uint8_t(key.back()) * 7) & 63;
            apart = apart && !(seen >> mark & 1);
            seen |= uint64_t(1) << mark;
        }
        if (apart) {
            out.insert(out.end(), std::make_move_iterator(pairs.begin()), std::make_move_iterator(pairs.end()));
            return out;
        }
        for (size_t k = 0; k < pairs.size(); ++k) {
            bool later = false;
            for (size_t j = k + 1; j < pairs.size() && !later; ++j) later = pairs[j].first == pairs[k].first;
            if (!later) out.push_back(std::move(pairs[k]));
        }
        return out;
    }
    engineSortedOrder(pairs, order);
    for (size_t k = 0; k < order.size(); ++k) {
        if (k + 1 < order.size() && pairs[order[k + 1]].first == pairs[order[k]].first) continue;
        out.push_back(std::move(pairs[order[k]]));
    }
    return out;
}

EDict::Pairs engineKept(std::vector<EDict::value_type> pairs) {
    std::vector<uint32_t> order;
    return engineKept(pairs, order, std::pmr::new_delete_resource());
}

// An object made in memory, to be ended by engineEnd with the same memory.
template <typename T, typename... Args> T* engineMake(std::pmr::memory_resource* memory, Args&&... args) {
    void* at = memory->allocate(sizeof(T), alignof(T));
    try {
        return new (at) T(std::forward<Args>(args)...);
    } catch (...) {
        memory->deallocate(at, sizeof(T), alignof(T));
        throw;
    }
}

template <typename T> void engineEnd(std::pmr::memory_resource* memory, T* object) {
    object->~T();
    memory->deallocate(object, sizeof(T), alignof(T));
}

// A thread's spare block memory, kept from one read tree to the next so that
// reading many type layers does not fault in fresh pages for each. A thread
// keeps at most 4 MiB, the tree of about 1.5 MB of engine data.
constexpr size_t engineBlockFirst = 64u << 10, engineBlockKept = 4u << 20;
struct EngineSpare {
    std::unique_ptr<std::byte[]> bytes;
    size_t size = 0;
};
thread_local EngineSpare engineSpare;

EngineSpare engineTakeSpare() {
    EngineSpare spare = std::exchange(engineSpare, {});
    if (!spare.bytes) {
        spare.size = engineBlockFirst;
        spare.bytes = std::make_unique_for_overwrite<std::byte[]>(spare.size);
    }
    return spare;
}

} // namespace

// The memory of one read tree: taken all at once, given back whole.
class EngineBlock final : public std::pmr::memory_resource {
public:
    EngineBlock() : spare(engineTakeSpare()), arena(spare.bytes.get(), spare.size) {}

    ~EngineBlock() override {
        arena.release();
        // A tree that outgrew the memory leaves a larger spare for the next;
        // its pages are touched only when used.
        if (used > spare.size) {
            spare = {};
            const size_t wanted = used + used / 4;
            if (wanted > engineBlockKept) return;
            try {
                spare.bytes = std::make_unique_for_overwrite<std::byte[]>(wanted);
                spare.size = wanted;
            } catch (const std::bad_alloc&) {
                return;
            }
        }
        engineSpare = std::move(spare);
    }

private:
    EngineSpare spare;
    std::pmr::monotonic_buffer_resource arena;
    size_t used = 0;

    void* do_allocate(size_t bytes, size_t alignment) override {
        used += bytes + alignment;
        return arena.allocate(bytes, alignment);
    }
    void do_deallocate(void*, size_t, size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// Dictionaries

EDict::EDict() : pairs(std::pmr::new_delete_resource()) {}
EDict::EDict(std::initializer_list<value_type> list) : pairs(engineKept(std::vector<value_type>(list))) {}
EDict::EDict(std::vector<value_type> list) : pairs(engineKept(std::move(list))) {}
EDict::EDict(Sorted, Pairs list) : pairs(std::move(list)) {}
// A copy is made on the heap whatever memory the original is in.
EDict::EDict(const EDict& other) : pairs(other.pairs, std::pmr::new_delete_resource()) {}
EDict::EDict(EDict&&) noexcept = default;
EDict& EDict::operator=(const EDict& other) {
    if (this != &other) pairs = Pairs(other.pairs, std::pmr::new_delete_resource());
    return *this;
}
EDict& EDict::operator=(EDict&&) noexcept = default;
EDict::~EDict() = default;

EDict::const_iterator EDict::find(std::string_view key) const {
    if (pairs.size() <= fewPairs) return std::find_if(pairs.begin(), pairs.end(), [&](const value_type& pair) { return pair.first == key; });
    const auto at = std::lower_bound(pairs.begin(), pairs.end(), key,
                                     [](const value_type& pair, std::string_view k) { return pair.first < k; });
    return at != pairs.end() && at->first == key ? at : pairs.end();
}

void EDict::insert_or_assign(std::string key, EValue value) {
    if (const auto found = find(key); found != end()) {
        pairs[size_t(found - begin())].second = std::move(value);
        return;
    }
    if (pairs.size() >= fewPairs) {
        if (pairs.size() == fewPairs)
            std::sort(pairs.begin(), pairs.end(), [](const value_type& a, const value_type& b) { return a.first < b.first; });
        const auto at = std::lower_bound(pairs.begin(), pairs.end(), key,
                                         [](const value_type& pair, const std::string& k) { return pair.first < k; });
        pairs.emplace(at, std::move(key), std::move(value));
        return;
    }
    pairs.emplace_back(std::move(key), std::move(value));
}

// Alike as sets of pairs, whatever their order.
bool EDict::operator==(const EDict& other) const {
    if (size() != other.size()) return false;
    for (const auto& [key, value] : pairs) {
        const auto found = other.find(key);
        if (found == other.end() || !(found->second == value)) return false;
    }
    return true;
}

// Values

EValue::EValue(Dict d) : memory(std::pmr::new_delete_resource()), is(Case::dict) {
    this->d = engineMake<Dict>(memory, std::move(d));
}
EValue::EValue(List l) : memory(std::pmr::new_delete_resource()), is(Case::list) {
    this->l = engineMake<List>(memory, std::move(l));
}
EValue::EValue(std::string s) : EValue(std::move(s), std::pmr::new_delete_resource()) {}
EValue::EValue(std::string s, std::pmr::memory_resource* memory) : memory(memory), is(Case::str) {
    this->s = engineMake<std::string>(memory, std::move(s));
}
EValue::EValue(const char* s) : EValue(std::string(s)) {}
EValue::EValue(double n) : n(n) {}
EValue::EValue(bool b) : is(Case::boolean), b(b) {}

EValue::EValue(const EValue& other) {
    switch (other.is) {
    case Case::dict: *this = EValue(Dict(*other.d)); break;
    case Case::list: *this = EValue(List(*other.l, std::pmr::new_delete_resource())); break;
    case Case::str: *this = EValue(*other.s); break;
    case Case::num: n = other.n; break;
    case Case::boolean:
        is = Case::boolean;
        b = other.b;
        break;
    }
}

EValue::EValue(EValue&& other) noexcept : memory(other.memory), is(other.is), holdsBlock(other.holdsBlock) {
    // Every case fits in the word n covers.
    static_assert(sizeof(n) >= sizeof(Dict*) && sizeof(n) >= sizeof(bool));
    std::memcpy(&n, &other.n, sizeof n);
    // What it held is this value's now.
    other.is = Case::num;
    other.holdsBlock = false;
    other.n = 0;
}

EValue& EValue::operator=(const EValue& other) {
    if (this != &other) *this = EValue(other);
    return *this;
}

EValue& EValue::operator=(EValue&& other) noexcept {
    if (this == &other) return *this;
    release();
    memory = other.memory;
    is = other.is;
    holdsBlock = other.holdsBlock;
    std::memcpy(&n, &other.n, sizeof n);
    other.is = Case::num;
    other.holdsBlock = false;
    other.n = 0;
    return *this;
}

void EValue::release() noexcept {
    switch (is) {
    case Case::dict: engineEnd(memory, d); break;
    case Case::list: engineEnd(memory, l); break;
    case Case::str: engineEnd(memory, s); break;
    case Case::num:
    case Case::boolean: break;
    }
    // Last, once all it held is ended.
    if (holdsBlock) delete static_cast<EngineBlock*>(memory);
    is = Case::num;
    holdsBlock = false;
    n = 0;
}

const EValue::Dict* EValue::dict() const { return is == Case::dict ? d : nullptr; }
const EValue::List* EValue::list() const { return is == Case::list ? l : nullptr; }
const std::string* EValue::str() const { return is == Case::str ? s : nullptr; }

std::optional<double> EValue::num() const {
    if (is == Case::num) return n;
    return std::nullopt;
}

std::optional<bool> EValue::boolean() const {
    if (is == Case::boolean) return b;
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
        const double x = *num();
        // -0 equals 0 and must hash alike.
        return engineMix(h, std::hash<double>()(x == 0 ? 0.0 : x));
    }
    case Case::boolean: return engineMix(h, *boolean() ? 1 : 2);
    }
    return h;
}

// Reading

EngineReader::EngineReader(std::span<const uint8_t> bytes, EngineLimits limits)
    : b(bytes), limits(limits), block(nullptr, [](EngineBlock* p) { delete p; }) {}

// Scans in a local position: a byte read through b may alias i, so a loop on
// i itself stores it at every step.
template <typename Keep> size_t EngineReader::scan(size_t from, Keep keep) const {
    const uint8_t* data = b.data();
    const size_t size = b.size();
    while (from < size && keep(data[from])) ++from;
    return from;
}

void EngineReader::skipSpace() {
    size_t at = i;
    const uint8_t* bytes = b.data();
    // Most gaps are none or one space between tokens; only indenting runs on.
    for (int k = 0; k < 2; ++k) {
        if (at >= b.size() || !engineSpace(bytes[at])) {
            i = at;
            return;
        }
        ++at;
    }
#ifdef __SSE2__
    // Indenting comes in runs: sixteen bytes at a time while all are space.
    const uint8_t* data = b.data();
    const __m128i tab = _mm_set1_epi8(0x09), lf = _mm_set1_epi8(0x0A), cr = _mm_set1_epi8(0x0D),
                  space = _mm_set1_epi8(0x20), zero = _mm_setzero_si128();
    while (at + 16 <= b.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i is = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                                        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, space)),
                                                     _mm_cmpeq_epi8(v, zero)));
        const unsigned mask = unsigned(_mm_movemask_epi8(is));
        if (mask != 0xFFFF) {
            i = at + size_t(std::countr_one(mask));
            return;
        }
        at += 16;
    }
#endif
    i = scan(at, engineSpace);
}

void EngineReader::open() {
    if (++depth > depthLimit) throw TooDeep();
}

void EngineReader::countOne() {
    if (++made > limits.values) throw TooDeep();
}

EValue EngineReader::counted(EValue&& v) {
    countOne();
    return std::move(v);
}

std::optional<EValue> EngineReader::value() {
    if (b.size() > limits.bytes) throw TooDeep();
    skipSpace();
    if (atEnd()) return std::nullopt;
    const uint8_t c = b[i];
    if (c == '[' || (c == '<' && peek(1) == '<')) {
        if (depth > 0) return c == '[' ? readList() : readDict();
        block.reset(new EngineBlock());
        EValue v = c == '[' ? readList() : readDict();
        // The value read alone holds the memory its tree was made in.
        v.holdsBlock = true;
        block.release();
        return v;
    }
    // A string read alone is made on its own.
    std::pmr::memory_resource* memory = depth > 0 ? block.get() : std::pmr::new_delete_resource();
    if (c == '(') return counted(EValue(text(), memory));
    if (c == '/') return counted(EValue(name(), memory));
    if (engineNumberStart(c)) return counted(EValue(number()));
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
    const size_t first = openPairs.size();
    // The pairs read so far, moved out of the shared store into the block.
    auto closed = [&] {
        EDict::Pairs pairs = engineKept(std::span(openPairs).subspan(first), pairOrder, block.get());
        openPairs.erase(openPairs.begin() + std::ptrdiff_t(first), openPairs.end());
        EValue v;
        v.memory = block.get();
        v.is = EValue::Case::dict;
        // Moving the pairs cannot throw, so nothing is left half made.
        v.d = new (block->allocate(sizeof(EDict), alignof(EDict))) EDict(EDict::Sorted(), std::move(pairs));
        return counted(std::move(v));
    };
    for (;;) {
        skipSpace();
        if (atEnd()) return closed();
        const uint8_t c = b[i];
        if (c == '>' && peek(1) == '>') {
            i += 2;
            --depth;
            return closed();
        }
        if (c == '/') {
            std::string key = name();
            skipSpace();
            // Numbers, most of the values, go straight in.
            if (!atEnd() && engineNumberStart(b[i])) {
                const double n = number();
                countOne();
                openPairs.emplace_back(std::move(key), EValue(n));
                continue;
            }
            if (auto v = value()) openPairs.emplace_back(std::move(key), std::move(*v));
            continue;
        }
        // A lone '>', or anything without a key before it.
        ++i;
    }
}

EValue EngineReader::readList() {
    ++i;
    open();
    const size_t first = openElements.size();
    auto closed = [&] {
        EValue::List l(block.get());
        l.reserve(openElements.size() - first);
        std::move(openElements.begin() + std::ptrdiff_t(first), openElements.end(), std::back_inserter(l));
        openElements.erase(openElements.begin() + std::ptrdiff_t(first), openElements.end());
        EValue v;
        v.memory = block.get();
        v.is = EValue::Case::list;
        v.l = engineMake<EValue::List>(block.get(), std::move(l));
        return counted(std::move(v));
    };
    for (;;) {
        skipSpace();
        if (atEnd()) return closed();
        if (b[i] == ']') {
            ++i;
            --depth;
            return closed();
        }
        if (engineNumberStart(b[i])) {
            const double n = number();
            countOne();
            openElements.emplace_back(n);
            continue;
        }
        if (auto v = value())
            openElements.push_back(std::move(*v));
        else
            ++i;
    }
}

std::string EngineReader::name() {
    ++i;
    const size_t start = std::min(i, b.size());
    uint8_t high = 0;
    i = scan(start, [&](uint8_t c) {
        high |= c;
        return !engineNameEnd(c);
    });
    std::string out(reinterpret_cast<const char*>(b.data()) + start, i - start);
    if (high & 0x80)
        for (char& c : out)
            if (uint8_t(c) >= 0x80) c = '?';
    return out;
}

std::string EngineReader::text() {
    ++i;
    const size_t start = std::min(i, b.size());
    std::string raw;
    auto plain = [](uint8_t c) { return c != ')' && c != '\\'; };
    // Most strings hold no escape and are taken whole.
    i = scan(start, plain);
    raw.assign(reinterpret_cast<const char*>(b.data()) + start, i - start);
    while (!atEnd() && b[i] != ')') {
        // An escape gives the next byte as it is; a backslash that ends the
        // data stays a backslash.
        if (b[i] == '\\' && i + 1 < b.size()) ++i;
        const size_t from = i;
        i = scan(i + 1, plain);
        raw.append(reinterpret_cast<const char*>(b.data()) + from, i - from);
    }
    // Past the ')', or one past the end when there was none.
    ++i;
    if (raw.size() >= 2 && uint8_t(raw[0]) == 0xFE && uint8_t(raw[1]) == 0xFF)
        return utf16BE(reinterpret_cast<const uint8_t*>(raw.data()) + 2, (raw.size() - 2) & ~size_t(1));
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return uint8_t(c) < 0x80; })) return raw;
    std::string out;
    out.reserve(raw.size() + raw.size() / 2);
    for (char c : raw) appendUTF8(out, char32_t(uint8_t(c)));
    return out;
}

double EngineReader::number() {
    // A plain decimal of at most 15 digits, read as it is scanned: its digits
    // as a whole number, exact in a double, divided by an exact power of ten,
    // which rounds once and so gives what a full decimal reader gives.
    {
        const uint8_t* data = b.data();
        const size_t size = b.size();
        size_t at = i;
        const bool negative = data[at] == '-';
        if (negative) ++at;
        uint64_t digits = 0;
        int count = 0, after = -1;
        for (; at < size; ++at) {
            const uint8_t c = data[at];
            if (uint8_t(c - '0') < 10) {
                if (++count > 15) break;
                digits = digits * 10 + uint64_t(c - '0');
                if (after >= 0) ++after;
            } else if (c == '.' && after < 0) {
                after = 0;
            } else {
                break;
            }
        }
        if (count > 0 && count <= 15 && (at >= size || !engineNumberByte(data[at]))) {
            i = at;
            const double n = double(digits) / engineTens[after > 0 ? after : 0];
            return negative ? -n : n;
        }
    }
    const size_t start = i;
    i = scan(i + 1, engineNumberByte);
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

double coerced(const EValue& v) {
    if (auto n = v.num()) return *n;
    if (auto b = v.boolean()) return *b ? 1 : 0;
    return 0;
}

const EValue::Dict* dict(const EValue::Dict* d, std::string_view key) {
    if (!d) return nullptr;
    const auto found = d->find(key);
    return found == d->end() ? nullptr : found->second.dict();
}

const EValue::List* list(const EValue::Dict* d, std::string_view key) {
    if (!d) return nullptr;
    const auto found = d->find(key);
    return found == d->end() ? nullptr : found->second.list();
}

std::string lines(std::string text) {
    // In place: a line break only ever shortens.
    char* out = text.data();
    const char* in = text.data();
    const char* end = in + text.size();
    while (in != end) {
        const char c = *in++;
        if (c == '\r') {
            *out++ = '\n';
            if (in != end && *in == '\n') ++in;
        } else {
            *out++ = c;
        }
    }
    size_t kept = size_t(out - text.data());
    while (kept > 0 && text[kept - 1] == '\n') --kept;
    text.resize(kept);
    // After the trailing breaks go, so a closing U+0003 stays a break.
    std::replace(text.begin(), text.end(), '\x03', '\n');
    return text;
}

std::string signature(const EValue::Dict* style) {
    if (!style) return "";
    auto numberAt = [&](const char* key) {
        const auto found = style->find(key);
        return engineNumberText(found == style->end() ? -1 : coerced(found->second));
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
            fill += engineNumberText(coerced((*values)[k]));
        }
    }
    return numberAt("Font") + "|" + numberAt("FontSize") + "|" + fill + "|" + fauxAt("FauxBold") + "|" +
           fauxAt("FauxItalic");
}

} // namespace vintor::PsdText
