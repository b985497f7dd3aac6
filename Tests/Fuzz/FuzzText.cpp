// Lays out and draws random UTF-8 text (malformed sequences included) with
// random settings, as a damaged or hostile file could hold them: every line
// must cover its part of the text, every measure must stay finite, and drawing
// must neither crash nor grow past its 16000-pixel limit. The same goes for the
// letter-by-letter layout and the text's outline.

#include "VintorEngine/Vector/Letters.hpp"
#include "VintorEngine/Vector/Outlines.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"

#include "FuzzInput.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzText", what); }

const char* const fonts[] = {"", "DejaVu Sans", "Liberation Serif", "Times New Roman", "Consolas",
                             "Nowhere, Helvetica", "DejaVuSans-Bold", "Noto Color Emoji"};

} // namespace

// fontconfig keeps a block of its configuration unreferenced once it has read
// it; its frames carry no frame pointers, so only the library can be named.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Fonts are listed, loaded and given their fallback lists once per process;
// doing that first keeps those lasting caches out of the leak checks of inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const char* font : fonts)
        for (int style = 0; style < 4; ++style) {
            TextSpec spec;
            spec.font = font;
            spec.bold = style & 1;
            spec.italic = style & 2;
            spec.text = "a \xD7\xA9 \xD8\xA7 \xE0\xA4\x95 \xF0\x9F\x98\x80 \xE4\xB8\x80 \xEF\xBF\xBD";
            Vector::layout(spec);
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SettingBytes in{data, size, 0, 0};
    auto layer = std::make_shared<TextLayer>();
    TextSpec& spec = *layer->text;
    uint8_t flags = in.next();
    spec.font = fonts[flags & 7];
    spec.bold = flags & 8;
    spec.italic = flags & 16;
    spec.underline = flags & 32;
    spec.strike = flags & 64;
    spec.size = in.setting(-8, 160);
    spec.x = in.setting(-5000, 5000);
    spec.y = in.setting(-5000, 5000);
    spec.leading = in.setting(-1, 4);
    spec.boxWidth = in.setting(-10, 2000);
    spec.angle = in.setting(-720, 720);
    spec.mirror = flags & 128;
    spec.align = int64_t(in.next() % 6) - 1;
    uint8_t alpha = in.next();
    spec.color = uint32_t(alpha) << 24 | 0x336699;
    // Letter-by-letter settings, mostly off.
    uint8_t letterFlags = in.next();
    spec.caps = int64_t(letterFlags & 3);
    spec.kerning = int64_t(letterFlags >> 2 & 1);
    spec.vertical = letterFlags & 8;
    if (letterFlags & 16) spec.align += 4;
    spec.tracking = letterFlags & 32 ? in.setting(-500, 2000) : 0;
    if (letterFlags & 64) {
        spec.baselineShift = in.setting(-200, 200);
        spec.indentLeft = in.setting(-300, 300);
        spec.indentRight = in.setting(-300, 300);
        spec.indentFirst = in.setting(-300, 300);
        spec.spaceBefore = in.setting(-100, 100);
        spec.spaceAfter = in.setting(-100, 100);
    }
    // Bounded text, so one input cannot take long.
    size_t length = std::min<size_t>(size - std::min(in.at, size), 300);
    spec.text.assign(reinterpret_cast<const char*>(data + in.at), length);

    Vector::TextLayout L = Vector::layout(spec);
    check(!L.lines.empty(), "no line");
    check(std::isfinite(L.width) && std::isfinite(L.height) && std::isfinite(L.lineHeight), "a measure not finite");
    check(L.lineHeight > 0 && L.width > 0, "an empty block");
    size_t next = 0;
    for (const Vector::TextLine& line : L.lines) {
        const auto& shaped = line.line;
        // Lines follow one another; a paragraph's separator lies between them.
        check(shaped.begin == next || (shaped.begin == next + 1 && L.text[next] == u'\n'), "a gap between lines");
        check(shaped.end >= shaped.begin && shaped.end <= L.text.size(), "a line outside the text");
        check(std::isfinite(line.x) && std::isfinite(line.baseline), "a line placed nowhere");
        check(line.width >= 0 && line.width <= line.fullWidth + 1e-6, "a line wider with its spaces left off");
        for (const auto& run : shaped.runs)
            for (size_t cluster : run.clusters)
                check(cluster >= shaped.begin && cluster < shaped.end, "a glyph from outside its line");
        next = shaped.end;
    }
    check(next == L.text.size(), "text left out");

    if (Vector::perLetter(spec)) {
        auto T = Vector::spaced(spec);
        check(std::isfinite(T->box.x) && std::isfinite(T->box.y) && T->box.w > 0 && T->box.h > 0 &&
                  std::isfinite(T->box.w) && std::isfinite(T->box.h),
              "a letter box not finite");
        int64_t after = -1;
        auto units = int64_t(platform::Shaping::utf16(spec.text).size());
        for (const auto& line : T->lines) {
            check(std::isfinite(line.y) && std::isfinite(line.start), "a row placed nowhere");
            for (const auto& letter : line.chars) {
                check(std::isfinite(letter.x) && std::isfinite(letter.dy) && letter.size > 0,
                      "a letter placed nowhere");
                check(letter.at > after && letter.at < units, "letters out of order");
                after = letter.at;
            }
        }
    }
    for (const PlatformPath::Element& e : Vector::letters(spec).elements)
        check(std::isfinite(e.p1.x) && std::isfinite(e.p1.y) && std::isfinite(e.p3.x) && std::isfinite(e.p3.y),
              "an outline point not finite");

    Vector::render(*layer);
    RectI b = layer->pixels->bounds();
    check(b.isEmpty() || (b.w <= Vector::maxRasterSide && b.h <= Vector::maxRasterSide), "drawn past the limit");
    return 0;
}
