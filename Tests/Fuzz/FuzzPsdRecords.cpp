// Reads any bytes as a layer and mask information section: the first byte
// says PSB. Damage must give a reading failure, never a crash; what reads
// must lie within the bytes, with at most one warning.

#include "VintorEngine/Files/Psd/PsdRecords.hpp"

#include <cstdint>
#include <cstring>

#include "FuzzInput.hpp"

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzPsdRecords", what); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool psb = (data[0] & 1) != 0;
    PsdReader r(data + 1, int64_t(size - 1), nullptr);
    PsdLayers layers;
    PsdWarnings warnings;
    try {
        Psd::layerSection(r, r.len, psb, layers, warnings);
        check(r.pos >= 0 && r.pos <= r.len, "the position within the bytes");
        for (const PsdRec& rec : layers.recs) {
            check(rec.ch.size() <= 64, "at most 64 channels");
            for (const PsdChannel& c : rec.ch) check(c.length >= 0 && c.length <= r.len, "a channel within the file");
            for (const auto& [key, bytes] : rec.blocks)
                check(Psd::wantedKey(key) && int64_t(bytes.size()) <= r.len, "a kept block from the bytes");
        }
        for (const PsdGlobalBlock& b : layers.links)
            check(b.start >= 0 && b.length >= 0 && b.length <= r.len - b.start, "a linked-file block within the bytes");
    } catch (const PsdFail& fail) {
        check(fail.kind == PsdFail::Case::broken || fail.kind == PsdFail::Case::end, "a reading failure");
        check(std::strlen(fail.what()) > 0, "a failure without its sentence");
    }
    check(warnings.warn.size() <= 1, "one damaged-block warning at most");
    return 0;
}
