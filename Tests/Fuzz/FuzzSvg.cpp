// Reads any bytes as an SVG file and draws it at 64 x 64 within a small
// memory allowance: a damaged or hostile file is refused with the reader's
// error or drawn, never a crash, a hang or memory without bound; pixels are
// straight (no colour where there is no alpha).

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
        check(e.kind == ImageFileError::Case::cannotRead, target, "only reading fails at a fair size");
    }
    return 0;
}
