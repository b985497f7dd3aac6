#pragma once

// Name lookups for fonts named by other programs' files: a face by its exact
// PostScript name, and the caseless, punctuation-free key under which family
// names are compared.

#include "VintorPlatform/Fonts.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vintor::platform::FontNames {

// The installed face whose PostScript name equals name, ignoring case; none
// for an empty name. Only the installed list is asked.
std::optional<FaceInfo> postScriptFace(std::string_view name);

// The letters, marks and digits of any script of a UTF-8 text, lower-cased:
// "Times New Roman" and "TimesNewRoman" both give "timesnewroman".
std::string key(std::string_view text);

// Family-name spacing: a space before each upper-case character (after the
// first) that follows a lower-case one or comes before one, so
// "ITCAvantGarde" gives "ITC Avant Garde".
std::string spacedWords(std::string_view text);

} // namespace vintor::platform::FontNames
