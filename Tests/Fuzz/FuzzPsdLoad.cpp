// Reads any bytes as a whole PSD or PSB file within a small allowance. Only
// the reader's own errors may escape, each with its sentence; a document that
// comes back has the header's size and an active layer whenever it has layers.

#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Psd/PsdFonts.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <cstdint>
#include <cstring>

#include "FuzzInput.hpp"

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzPsdLoad", what); }

constexpr int64_t fuzzLoadAllowance = int64_t(64) << 20;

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
    Psd::Said said;
    try {
        std::shared_ptr<Document> doc = Psd::load(data, int64_t(size), nullptr, said, fuzzLoadAllowance);
        check(doc != nullptr, "a document");
        check(doc->width() >= 1 && doc->width() <= 300'000 && doc->height() >= 1 && doc->height() <= 300'000,
              "the header's size");
        check(doc->width() * doc->height() <= (int64_t(1) << 30), "at most 2^30 pixels");
        check(doc->layers.empty() || doc->active != nullptr, "an active layer");
    } catch (const PsdError& e) {
        check(std::strlen(e.what()) > 0, "a failure without its sentence");
    } catch (const PsdOverAllowance&) {
        // Refused within the allowance: what a hostile file should meet.
    }
    for (const std::string& w : said.warnings) check(!w.empty(), "an empty warning");
    return 0;
}
