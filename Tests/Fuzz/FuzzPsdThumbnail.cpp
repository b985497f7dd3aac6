// Reads any bytes as a PSD's embedded thumbnail. Damage must give none, and
// a thumbnail found must be bytes the file holds, inside its resources.

#include "VintorPicture/Shared/Files/RecentThumbs.hpp"

#include <algorithm>
#include <cstdint>

#include "FuzzInput.hpp"

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzPsdThumbnail", what); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& input = fuzz::inputPath("fuzz-psd-", ".psd");
    fuzz::writeInput(input, data, size, "FuzzPsdThumbnail");
    const auto jpeg = RecentThumbs::psdThumbnail(input);
    if (!jpeg) return 0;
    check(size >= 34 + 12 && std::equal(data, data + 4, "8BPS"), "a thumbnail only from a PSD header");
    check(!jpeg->empty() && jpeg->size() + 34 + 12 <= size, "a thumbnail inside the file");
    check(std::search(data, data + size, jpeg->begin(), jpeg->end()) != data + size, "the thumbnail's bytes are the file's");
    return 0;
}
