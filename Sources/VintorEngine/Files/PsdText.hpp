#pragma once

// The few type-layer services the type tool needs of the PSD side: whether an
// edit changed a text, whether a font is installed, and the note for a
// missing one.

#include "VintorEngine/Model/Layers.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vintor::PsdText {

// Equal in every setting but the position (x and y).
bool sameText(const TextSpec& a, const TextSpec& b);
// The font (a family or a face's PostScript name) is on this computer, not
// drawn through a stand-in.
bool fontInstalled(const std::string& font);
// The note shown when a text's font is missing.
std::string missingFont(const std::string& font);
// Big-endian UTF-16 units as UTF-8; an odd last byte is ignored and each
// unpaired surrogate becomes U+FFFD.
std::string utf16BE(const uint8_t* bytes, size_t count);
// The text without its trailing U+0000 characters.
std::string trimNul(std::string text);

} // namespace vintor::PsdText
