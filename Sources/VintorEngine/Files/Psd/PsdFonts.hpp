#pragma once

// PSD type layers name fonts by PostScript name (ArialMT, Helvetica-Oblique);
// text settings hold a family and bold and italic switches. This matches the
// one to the other against the installed fonts and measures the two metrics
// placing PSD text needs. Every function here is safe from any thread: the
// faces measured are the shaping layer's, whose metrics are read once under
// its locks.

#include "VintorEngine/Model/Layers.hpp"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor::PsdFonts {

// From a family's key to its name.
using FamilyTable = std::map<std::string, std::string>;

// Letters, marks and digits of any script, lower-cased: "Times New Roman" and
// "TimesNewRoman" both give "timesnewroman".
std::string key(std::string_view text);

// Every installed family under its key (the first in the platform's list wins
// a shared key); made once on first use, fonts installed later are not seen.
const FamilyTable& installed();

// The family of the installed face with exactly this PostScript name (ignoring
// case); none for an empty name.
std::optional<std::string> familyOfPostScriptName(const std::string& name);

// The family's natural line height per unit of font size; a family that is
// not installed is measured as Helvetica is drawn. 0 when no face opens.
double lineSpacing(const std::string& family);

// Pixels from the top of the text's first line to its baseline.
double baseline(const TextSpec& spec);

// What matching asks of the installed fonts; tests hand in their own.
struct Lookup {
    std::function<const FamilyTable&()> installed;
    std::function<std::optional<std::string>(const std::string&)> familyOfPostScriptName;
};
// The installed fonts of this computer.
const Lookup& system();

} // namespace vintor::PsdFonts

namespace vintor::PsdText {

// The weight and width words of style parts; the first one a style contains wins.
extern const std::array<std::string_view, 19> weights;

// Sets spec's font from a PostScript name, and bold and italic when the name
// says so (never clearing them); appends the missing-font note when nothing
// installed matches.
void font(const std::string& name, TextSpec& spec, std::vector<std::string>& warnings);
void font(const std::string& name, TextSpec& spec, std::vector<std::string>& warnings,
          const PsdFonts::Lookup& fonts);

} // namespace vintor::PsdText
