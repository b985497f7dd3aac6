// Reads any bytes as a PDF, lists its page sizes and draws the first page's
// 64-pixel thumbnail within a small memory allowance: a damaged or hostile
// file is refused in words or listed and drawn, never a crash, a hang or
// memory without bound; pixels are straight (no colour where there is no alpha).

#include "FuzzInput.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Pdf/PdfPages.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace vintor;
using vintor::fuzz::check;

namespace {

constexpr const char* target = "FuzzPdfPages";

} // namespace

// fontconfig keeps a block of its configuration unreferenced once it has read
// it; its frames carry no frame pointers, so only the library can be named.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    PdfPages::Document doc;
    try {
        doc = PdfPages::open(bytes);
    } catch (const ImageFileError& e) {
        check(e.kind == ImageFileError::Case::cannotRead, target, "only reading fails for a small file");
        const std::string said = e.what();
        check(said == PdfPages::damagedText || said == PdfPages::protectedText(), target,
              "a refused file is damaged or protected");
        return 0;
    }
    check(doc != nullptr, target, "an open file gives a document");
    const CancelToken token;
    const std::vector<PdfPages::Size> sizes = PdfPages::sizes(doc, token);
    const int64_t pages = doc->pages();
    check(int64_t(sizes.size()) == std::clamp<int64_t>(pages, 0, PdfPages::listed), target,
          "a size for every listed page");
    for (const PdfPages::Size& s : sizes) check(!(s.w < 0) && !(s.h < 0), target, "no size below zero");

    PdfPages::Allowance allowance(8 << 20);
    const PdfPages::Listing listing = PdfPages::listing(doc, 1, 64, token, {}, allowance);
    check(listing.total == pages, target, "the listing counts every page");
    check(listing.pictures.size() == std::min<size_t>(1, sizes.size()), target, "a place for the thumbnail");
    if (listing.pictures.empty() || !listing.pictures[0]) return 0;
    const Bitmap32& b = *listing.pictures[0];
    check(b.w >= 1 && b.h >= 1 && std::max(b.w, b.h) <= 64, target, "a thumbnail within 64 pixels");
    for (int64_t k = 0; k < b.count(); ++k)
        check((b.px[k] >> 24) != 0 || b.px[k] == 0, target, "no colour without alpha");
    return 0;
}
