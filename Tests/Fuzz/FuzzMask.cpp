// Masks any bytes as a crash report's text: the result is valid UTF-8, holds
// none of the user's or the computer's names (nor so the home folder) and
// grows by a bounded factor at most.

#include "FuzzInput.hpp"
#include "VintorBase/Ascii.hpp"
#include "VintorBase/UTF8.hpp"
#include "VintorRelease/Mask.hpp"

#include <cstdint>
#include <string>
#include <string_view>

using namespace vintor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* target = "FuzzMask";
    static const Mask::Identity who {"/home/fuzzuser", Mask::namePairs("fuzzuser", "Fuzz Person", "fuzzhost.example")};
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string masked = Mask::apply(bytes, who);

    fuzz::check(validUTF8(masked) == masked, target, "result is not valid UTF-8");
    const std::string low = asciiLower(masked);
    for (const char* name : {"fuzzuser", "fuzz person", "fuzzhost"})
        fuzz::check(low.find(name) == std::string::npos, target, "a name survived");
    fuzz::check(size == 0 || !masked.empty(), target, "text vanished");
    // Each byte becomes at most a replacement character, a piece at most "…"
    // or "<file>" and its extension.
    fuzz::check(masked.size() <= 8 * size + 16, target, "result grew without bound");
    return 0;
}
