// Reads any bytes as the smart-object and type-layer parts of a PSD file: the
// first byte picks a linked-file list, a layer's placed-layer blocks or a type
// block. Damage must cost only the part it lies in, never crash; what reads
// must lie within the bytes and within the limits the readers promise.

#include "VintorEngine/Files/Psd/PsdFonts.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include "FuzzInput.hpp"

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzPsdSmart", what); }

void links(const std::vector<uint8_t>& bytes) {
    PsdLoader loader{PsdReader(bytes)};
    try {
        loader.linkList(int64_t(bytes.size()));
    } catch (...) {
        check(PsdFail::soft(std::current_exception()), "a soft failure of the list");
    }
    int64_t kept = 0;
    for (const auto& entry : loader.links) {
        const SmartSource& s = *entry.second;
        check(!s.id.empty() && s.id == entry.first && !s.data.empty(), "a source under its id with its bytes");
        check(s.photoshopHead && s.photoshopTail, "a source with its head and tail");
        kept += int64_t(s.data.size() + s.photoshopHead->size() + s.photoshopTail->size());
    }
    check(kept <= int64_t(bytes.size()), "sources within the bytes");
}

void placed(const std::vector<uint8_t>& bytes) {
    PsdLoader loader{PsdReader(std::vector<uint8_t>{})};
    auto source = std::make_shared<SmartSource>();
    source->fileType = "PDF ";
    loader.links["src"] = source;
    PsdRec rec;
    rec.blocks = {{"SoLd", bytes}, {"PlLd", bytes}};
    std::shared_ptr<SmartObjectLayer> layer;
    try {
        layer = loader.smart(rec);
    } catch (...) {
        check(false, "damage inside a placed layer's blocks escapes it");
    }
    if (!layer) return;
    check(layer->source == source, "the layer drawn from its source");
    for (double c : layer->corners) check(std::isfinite(c) && std::abs(c) <= 1e7, "corners within bounds");
    check(source->width >= 0 && source->width <= 300'000 && source->height >= 0 && source->height <= 300'000,
          "a size within the largest side");
    check(source->page >= 1 && source->page <= 100'000, "a page within bounds");
    check(source->crop >= -1 && source->crop <= 5, "a crop within bounds");
}

void type(const std::vector<uint8_t>& bytes) {
    PsdLoader loader{PsdReader(std::vector<uint8_t>{})};
    std::vector<std::string> notes;
    try {
        if (auto spec = loader.text(bytes, "Fuzz", notes)) {
            const TextSpec& s = *spec;
            check(std::abs(s.x) <= 1e9 && std::abs(s.y) <= 1e9, "a place within bounds");
            check(s.size >= 1 && s.size <= 100'000, "a size within bounds");
            check(s.boxWidth >= 0 && s.boxWidth <= 1e7, "a box width within bounds");
            check(std::abs(s.leading) <= 1000 && std::isfinite(s.angle) && std::abs(s.angle) <= 180,
                  "a leading and angle within bounds");
            for (double v : {s.tracking, s.baselineShift, s.indentLeft, s.indentRight, s.indentFirst, s.spaceBefore,
                             s.spaceAfter})
                check(std::abs(v) <= 100'000, "spacing within bounds");
            check(s.caps >= 0 && s.caps <= 2 && s.align >= 0 && s.align <= 4, "caps and alignment of their kinds");
        }
    } catch (...) {
        check(PsdFail::soft(std::current_exception()), "a soft failure of the type block");
    }
    // Stretched, mixed, missing font, vertical and warped, each at most once.
    check(notes.size() <= 5 && loader.notes.size() == notes.size(), "each note once, also for the loader");
}

} // namespace

// Type layers match fonts: fontconfig keeps a block of its configuration
// unreferenced once it has read it, and its frames carry no frame pointers.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The font list and a face's measures are made once per process; making them
// first keeps those lasting caches out of the leak checks of inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PsdFonts::installed();
    PsdFonts::lineSpacing("Helvetica");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 3) {
    case 0: links(bytes); break;
    case 1: placed(bytes); break;
    default: type(bytes); break;
    }
    return 0;
}
