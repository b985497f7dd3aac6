#pragma once

// A text's font name turned into an installed face: the family or face it
// names, else a stand-in from our table, else the system font with a note that
// the font is missing. Answers per name are kept for the life of the process.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPlatform/Fonts.hpp"

#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vintor::Vector {

// Where a font comes from: an installed family, one face by its PostScript
// name, or the system font.
struct FontSource {
    enum class Kind { family, face, system };
    Kind kind = Kind::system;
    std::string name;
    bool operator==(const FontSource&) const = default;
};

// The font shown for a requested name.
struct FontChoice {
    std::string requested;
    std::string used;
    // The requested font is not on this computer and another one is shown.
    bool isSubstitute = false;
    bool operator==(const FontChoice&) const = default;
};

// A resolved face at a text's size with its synthetic flags.
struct Face {
    platform::FontRef font;
    double size = 1;
    // Bold drawn as a stroke of the glyph colour: no bold face exists.
    bool synthBold = false;
    // Glyphs slanted by the italic matrix: no italic face exists.
    bool synthItalic = false;
};

// The slant of synthetic italic: tan of about 20 degrees.
constexpr double italicSlant = 0.36397;

// The name the system font is reported under, drawn for empty names and as the last resort.
inline constexpr const char* systemFontName = "DejaVu Sans";

// Families of other systems shown as an installed family instead. `substitute`
// rows are reported as missing fonts; the others stand for fonts every copy of
// this program has (the default family among them) and are never reported.
struct StandIn {
    std::string family;
    bool substitute = true;
};
// Keyed by the lower-case requested family.
const std::map<std::string, StandIn>& standIns();

std::pair<FontSource, FontChoice> resolve(const std::string& font);
FontChoice fontChoice(const std::string& font);
// The shown name when the font is a substitute.
std::optional<std::string> fontSubstitute(const std::string& font);
// The choice of every distinct font of the text layers (in groups too) that is a substitute.
std::vector<FontChoice> missingFonts(const std::vector<LayerPtr>& layers);
// The installed family names, read once.
const std::vector<std::string>& availableFamilies();

Face face(const TextSpec& spec);
platform::FontRef font(const TextSpec& spec);

} // namespace vintor::Vector
