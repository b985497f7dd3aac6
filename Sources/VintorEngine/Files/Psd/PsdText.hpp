#pragma once

// The type-layer services shared by the PSD reader and the type tool: the
// settings of a stored type layer, whether an edit changed a text, whether a
// font is installed, and the note for a missing one.

#include "VintorEngine/Model/Layers.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vintor::PsdFonts {
struct Lookup;
}

namespace vintor::PsdText {

// The settings of a type layer from its transform (xx, xy, yx, yy, tx, ty),
// its text and its text-engine data (null when it has none); what an edit
// will change is added to notes. None with fewer than six transform numbers.
std::shared_ptr<TextSpec> read(const std::vector<double>& transform, const std::string& text,
                               const std::vector<uint8_t>* engineData, const std::string& name,
                               std::vector<std::string>& notes);
// The same, matching the font against the given fonts rather than this computer's.
std::shared_ptr<TextSpec> read(const std::vector<double>& transform, const std::string& text,
                               const std::vector<uint8_t>* engineData, const std::string& name,
                               std::vector<std::string>& notes, const PsdFonts::Lookup& fonts);

// Equal in every setting but the position (x and y), numbers bit for bit.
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

// Whether two settings hold the same words and style apart from placement
// (position, angle and mirror), so a kept type block still tells them.
bool sameWords(const TextSpec& a, const TextSpec& b);
// The kept type block with its transform brought from the settings as read to
// the current ones; nothing else of it changes, and a block too short to hold
// a transform, or settings that cannot be undone, give it back as it was.
std::vector<uint8_t> placed(const Bytes& kept, const TextSpec& read, const TextSpec& now);
// The kept type block shifted by (dx, dy); moves below a billionth of a pixel
// give it back as it was.
std::vector<uint8_t> moved(const Bytes& kept, double dx, double dy);

} // namespace vintor::PsdText
