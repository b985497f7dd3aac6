// Reads any bytes as a sample's native file: its stored preview and
// description. Damage must give an error, never a preview and an error at
// once, and nothing beyond the limits.

#include "VintorPicture/Shared/SelfTestShared/SamplePreview.hpp"

#include <cstdint>

#include "FuzzInput.hpp"

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzSamplePreview", what); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& input = fuzz::inputPath("fuzz-sample-", ".vcpic");
    fuzz::writeInput(input, data, size, "FuzzSamplePreview");
    const SamplePreview::Stored stored = SamplePreview::read(input);
    check(!stored.preview != stored.error.empty(), "a preview or an error, never both");
    check(!stored.preview || stored.preview->count() <= SamplePreview::previewPixelLimit, "a preview within its limit");
    check(stored.description.size() <= SamplePreview::descriptionByteLimit, "a description within its limit");
    check(stored.description.size() <= size * 1032 + 1024, "no more than the file's bytes unpack to");
    return 0;
}
