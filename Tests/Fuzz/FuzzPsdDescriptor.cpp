// Reads any bytes as a PSD descriptor. Damage must give a soft reading
// failure with its sentence, never a crash; what reads must stay within the
// bytes, no deeper than the nesting limit and no larger than the input.

#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"

#include <cstdint>
#include <cstring>
#include <exception>

#include "FuzzInput.hpp"

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzPsdDescriptor", what); }

// Values under v, v counted; the deepest level below `depth` in *deepest.
int64_t countValues(const PsdValue& v, int64_t depth, int64_t* deepest);

int64_t countItems(const PsdDesc& d, int64_t depth, int64_t* deepest) {
    int64_t n = 0;
    for (const auto& [key, value] : d.items) n += countValues(value, depth + 1, deepest);
    return n;
}

int64_t countValues(const PsdValue& v, int64_t depth, int64_t* deepest) {
    if (depth > *deepest) *deepest = depth;
    int64_t n = 1;
    if (auto d = v.desc()) n += countItems(*d, depth, deepest);
    if (const auto* list = v.list())
        for (const PsdValue& element : *list) n += countValues(element, depth + 1, deepest);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PsdReader r(data, int64_t(size), nullptr);
    try {
        std::shared_ptr<PsdDesc> d = Psd::readDesc(r, 0);
        check(d != nullptr, "a descriptor");
        check(r.pos >= 0 && r.pos <= r.len, "the position within the bytes");
        int64_t deepest = 0;
        const int64_t values = countItems(*d, 0, &deepest);
        check(deepest < Psd::descDepthLimit, "nesting within the limit");
        // Every value takes at least one byte of its own.
        check(values <= int64_t(size), "no more values than bytes");
    } catch (const PsdFail& fail) {
        check(fail.kind == PsdFail::Case::broken || fail.kind == PsdFail::Case::end, "a reading failure");
        check(PsdFail::soft(std::current_exception()), "a soft failure");
        check(std::strlen(fail.what()) > 0, "a failure without its sentence");
    }
    return 0;
}
