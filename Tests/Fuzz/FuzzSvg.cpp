// Reads any bytes as an SVG file and draws it at 64 x 64 within a small
// memory allowance: a damaged or hostile file is refused with the reader's
// error or as past the allowance, or drawn; never a crash, a hang or memory
// without bound. Pixels are straight (no colour where there is no alpha).

#include "FuzzInput.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Svg/SvgRender.hpp"

#include <cstdint>
#include <string_view>

using namespace vintor;
using vintor::fuzz::check;

namespace {

constexpr const char* target = "FuzzSvg";

} // namespace

// fontconfig keeps a block of its configuration unreferenced once it has read
// it; its frames carry no frame pointers, so only the library can be named.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Fonts are listed and loaded once per process: drawing text in the generic
// families first keeps those lasting caches out of the leak checks of inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string_view warm =
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><text y=\"10\">a \xD7\xA9 \xD8\xA7 \xE4\xB8\x80</text>"
        "<text y=\"20\" font-family=\"serif\" font-weight=\"bold\">a</text>"
        "<text y=\"30\" font-family=\"monospace\" font-style=\"italic\">a</text></svg>";
    SvgReader::render(warm, 64, 64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SvgReader::RenderOptions options;
    options.allowance = 8 << 20;
    try {
        auto b = SvgReader::render(bytes, 64, 64, options);
        check(b && b->w == 64 && b->h == 64, target, "a drawing has the size asked for");
        for (int64_t k = 0; k < b->count(); ++k)
            check((b->px[k] >> 24) != 0 || b->px[k] == 0, target, "no colour without alpha");
    } catch (const ImageFileError& e) {
        // Beside what cannot be read, only a drawing past the allowance is refused at a fair size.
        const std::string_view said = e.what();
        check(e.kind == ImageFileError::Case::cannotRead ||
                  said == "The SVG file could not be drawn: it needs more memory than this computer can spare.",
              target, "only reading or the allowance refuses at a fair size");
    }
    return 0;
}
