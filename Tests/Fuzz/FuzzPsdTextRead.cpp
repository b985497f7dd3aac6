// Reads a type layer from random settings as a damaged or hostile PSD file
// could hold them: a transform of any six numbers, a plain text and engine
// data of any bytes. Reading never throws, always gives settings, and every
// number it sets stays finite and within the limits the editor draws with.

#include "VintorEngine/Files/Psd/PsdFonts.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"

#include "FuzzInput.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzPsdTextRead", what); }

bool within(double v, double limit) { return std::isfinite(v) && std::abs(v) <= limit; }

} // namespace

// fontconfig keeps a block of its configuration unreferenced once it has read
// it; its frames carry no frame pointers, so only the library can be named.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The font list and the faces measured are made once per process; making them
// first keeps those lasting caches out of the leak checks of inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PsdFonts::installed();
    for (const char* family : {"DejaVu Sans", "Liberation Sans", "Helvetica"}) PsdFonts::lineSpacing(family);
    return 0;
}

// Input: six big-endian doubles of transform, a byte of text length, the
// text, and the rest as engine data. A leading byte chooses fewer numbers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    const uint8_t shape = byte();
    std::vector<double> transform;
    const size_t numbers = shape < 8 ? shape % 6 : 6;
    for (size_t k = 0; k < numbers; ++k) {
        uint64_t bits = 0;
        for (int j = 0; j < 8; ++j) bits = bits << 8 | byte();
        transform.push_back(std::bit_cast<double>(bits));
    }
    std::string text;
    for (size_t n = byte(); n > 0 && at < size; --n) text += char(byte());
    const std::vector<uint8_t> engineData(data + at, data + size);

    std::vector<std::string> notes;
    const auto spec = PsdText::read(transform, text, (shape & 0x10) ? nullptr : &engineData, "Layer", notes);
    if (numbers < 6) {
        check(!spec, "settings from fewer than six transform numbers");
        return 0;
    }
    check(spec != nullptr, "no settings from a whole transform");
    check(spec->size >= 1 && spec->size <= 100'000, "a size within the limits");
    for (double v : {spec->tracking, spec->baselineShift, spec->indentLeft, spec->indentRight, spec->indentFirst,
                     spec->spaceBefore, spec->spaceAfter})
        check(within(v, 100'000), "a paragraph or character setting within the limits");
    check(within(spec->x, 1e9) && within(spec->y, 1e9), "a place within the limits");
    check(within(spec->angle, 360), "a finite angle");
    check(within(spec->leading, 1000), "a finite leading");
    check(spec->boxWidth >= 0 && spec->boxWidth <= 10'000'000, "a box width within the limits");
    check(notes.size() <= 3, "at most the three notes");
    check(spec->text.find('\r') == std::string::npos, "line breaks as LF alone");
    return 0;
}
