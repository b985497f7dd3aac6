// Reads any bytes as a camera-raw file within a 256 MiB allowance, both ways:
// as linear samples and as LibRaw's own picture opened as a document. Only
// the reader's refusal may escape, with its sentence; what comes back has the
// size it claims.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/RawFiles.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <cstdint>
#include <cstring>

#include "FuzzInput.hpp"

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzRawOpen", what); }

constexpr int64_t fuzzLoadAllowance = int64_t(256) << 20;

bool said(const ImageFileError& e, const std::string& name) {
    return std::string(e.what()).rfind(name + " cannot be read: ", 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& path = fuzz::inputPath("fuzz-raw-", ".dng");
    fuzz::writeInput(path, data, size, "FuzzRawOpen");
    const std::string name = path.filename().string();
    RawFiles::Options options;
    options.allowance = fuzzLoadAllowance;
    try {
        RawFiles::LinearSamples s = RawFiles::readLinear(path, *CancelToken::none(), options);
        check(s.w >= 1 && s.h >= 1 && s.w <= ImageFiles::maxPixels / s.h, "the samples' size");
        check(s.samples.size() == size_t(s.w * s.h * 3), "three samples a pixel");
    } catch (const ImageFileError& e) {
        check(said(e, name), "a refusal without its sentence");
    }
    ImageFiles::OpenOptions open;
    open.allowance = fuzzLoadAllowance;
    try {
        std::shared_ptr<Document> doc = ImageFiles::open(path, open);
        check(doc && doc->layers.size() == 1, "one layer");
        check(doc->width() >= 1 && doc->height() >= 1 && doc->width() <= ImageFiles::maxPixels / doc->height(),
              "the picture's size");
    } catch (const ImageFileError& e) {
        check(said(e, name), "a refusal without its sentence");
    }
    return 0;
}
