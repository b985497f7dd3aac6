// Reads any bytes as PSD text engine data. Damage must read softly or fail
// with TooDeep alone, never crash; what reads must stay within the nesting
// and value limits and no larger than the input.

#include "VintorEngine/Files/Psd/PsdEngineData.hpp"

#include <cstdint>
#include <optional>
#include <span>

#include "FuzzInput.hpp"

using namespace vintor;
using namespace vintor::PsdText;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzPsdEngineData", what); }

// Values under v, v counted; each string run through the helpers that take
// type text, each dictionary through the style signature.
int64_t walk(const EValue& v, int depth, int* deepest) {
    if (depth > *deepest) *deepest = depth;
    int64_t n = 1;
    if (const auto* d = v.dict()) {
        signature(d);
        for (const auto& [key, value] : *d) {
            dict(d, key);
            list(d, key);
            n += walk(value, depth + 1, deepest);
        }
    }
    if (const auto* l = v.list())
        for (const EValue& element : *l) n += walk(element, depth + 1, deepest);
    if (const auto* s = v.str()) lines(*s);
    return n;
}

// Reads one value as a whole block is read; the values held, or -1 for TooDeep.
int64_t readOnce(std::span<const uint8_t> bytes, EngineLimits limits) {
    EngineReader reader(bytes, limits);
    try {
        const std::optional<EValue> v = reader.value();
        check(reader.i <= bytes.size() + 1, "the position within the bytes");
        if (!v) return 0;
        const EValue copy = *v;
        check(copy == *v && copy.hash() == v->hash(), "a value equal to its copy");
        int deepest = 0;
        const int64_t n = walk(*v, 1, &deepest);
        check(deepest <= EngineReader::depthLimit + 1, "nesting within the limit");
        check(n <= limits.values, "values within the limit");
        // Every value takes at least one byte of its own.
        check(n <= int64_t(bytes.size()), "no more values than bytes");
        return n;
    } catch (const TooDeep&) {
        return -1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const int64_t all = readOnce(bytes, {});
    // The value limit on a scale fuzz inputs reach.
    EngineLimits few;
    few.values = 64;
    const int64_t some = readOnce(bytes, few);
    // The tighter limit refuses what the default refuses and what holds more
    // values than it allows; it changes nothing else.
    if (some != -1) check(some == all, "the same reading under a tighter value limit");
    if (all > few.values) check(some == -1, "the value limit refusing");
    return 0;
}
