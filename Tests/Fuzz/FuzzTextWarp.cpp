// Draws random text warped or set on a random path, with warp, path and
// letter settings as a damaged or hostile file could hold them (not finite,
// huge, out of range): nothing may crash, drawing stays within its limit, the
// warp keeps finite points finite within a finite box, and the carets are one
// per UTF-16 index.

#include "VintorEngine/Vector/PathText.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Warp.hpp"
#include "VintorPlatform/Shaping.hpp"

#include "FuzzInput.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzTextWarp", what); }

} // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SettingBytes in{data, size, 0, 1e300};
    auto layer = std::make_shared<TextLayer>();
    TextSpec& spec = *layer->text;
    uint8_t flags = in.next();
    spec.font = flags & 1 ? "DejaVu Sans" : "Liberation Serif";
    spec.bold = flags & 2;
    spec.underline = flags & 4;
    spec.warpVertical = flags & 8;
    spec.vertical = flags & 16;
    spec.caps = flags & 32 ? 1 : 0;
    spec.size = in.setting(-8, 120);
    spec.x = in.setting(-3000, 3000);
    spec.y = in.setting(-3000, 3000);
    spec.angle = in.setting(-720, 720);
    spec.warp = int64_t(in.next() % 19) - 2;
    spec.warpBend = in.setting(-300, 300);
    spec.warpH = in.setting(-300, 300);
    spec.warpV = in.setting(-300, 300);
    spec.tracking = in.setting(-1000, 1000);
    spec.baselineShift = in.setting(-200, 200);
    spec.pathStart = in.setting(-500, 2000);
    if (flags & 64) {
        std::vector<double> path;
        size_t numbers = in.next() % 17;
        for (size_t i = 0; i < numbers; ++i) path.push_back(in.setting(-2000, 2000));
        spec.onPath = path;
    }
    size_t length = std::min<size_t>(size - std::min(in.at, size), 120);
    spec.text.assign(reinterpret_cast<const char*>(data + in.at), length);

    RectD box{in.setting(-100, 100), 0, 200, 100};
    PathPoint p = Vector::warpPoint({0, 50}, box, spec);
    check(!std::isfinite(box.x) || (std::isfinite(p.x) && std::isfinite(p.y)), "a warped point not finite");

    Vector::render(*layer);
    RectI b = layer->pixels->bounds();
    check(b.isEmpty() || (b.w <= Vector::maxRasterSide && b.h <= Vector::maxRasterSide), "drawn past the limit");

    std::u16string typed = platform::Shaping::utf16(spec.text);
    size_t units = typed.size();
    // Capitals may take more characters (ß becomes SS).
    size_t setUnits = spec.caps == 1 ? platform::Shaping::upperCase(typed).text.size() : units;
    check(Vector::onPathLetters(spec).size() <= setUnits, "more letters than characters");
    if (auto carets = Vector::carets(spec)) {
        check(carets->size() >= 1 && carets->size() <= units + 1, "carets not one per index");
        for (const Vector::Caret& c : *carets) check(std::isfinite(c.h), "a caret of no height");
    }
    return 0;
}
