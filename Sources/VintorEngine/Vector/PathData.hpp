#pragma once

// Path-data text: the command language of SVG path data, led in our own form
// by a fill-rule marker ("F1" nonzero winding, "F0" even-odd). Shapes whose
// outline is free-form keep it this way; the SVG reader parses plain path data.

#include "VintorEngine/Model/Paths.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vintor::Vector {

enum class FillRule { winding, evenOdd };

// A path with the rule it is filled by.
struct Outline {
    PlatformPath path;
    FillRule rule = FillRule::evenOdd;
};

// Reads path-data text, held as its bytes and a read position.
class PathMarkup {
public:
    // svg: plain SVG path data (no rule marker, the path read so far kept on an
    // error); otherwise our own path data, refused whole on an error.
    PathMarkup(std::string_view text, bool svg) : bytes(text), svg(svg) {}

    std::string_view bytes;
    size_t position = 0;
    bool svg = false;
    // Reading stops, as on an error, once the path holds more elements than
    // this; tooMany then says so.
    size_t mostElements = SIZE_MAX;
    bool tooMany = false;

    // The whole text read from the start; none only for our own data with an error.
    std::optional<Outline> run();
    // Steps over blanks, tabs, line ends and commas.
    void skip();
    // A decimal number after the separators; none, with the position unmoved,
    // when there is no digit or the value is not finite.
    std::optional<double> number();
    // "0" or "1" after the separators; none, unread, for anything else.
    std::optional<bool> flag();

private:
    struct Pen;
    bool command(char letter, Pen& pen, Outline& out);
    bool arc(Pen& pen, Outline& out, bool relative);
};

// Our own path data; none when the text has any error.
std::optional<Outline> parsePathData(std::string_view text);
// SVG path data; on an error, the path up to the command that failed.
PlatformPath parseSvgPathData(std::string_view text);
// As above, but none as soon as the path would hold more than mostElements
// elements, so a huge path costs no more than that to refuse.
std::optional<PlatformPath> parseSvgPathData(std::string_view text, size_t mostElements);
// The rule marker, then " M", " L", " Q", " C" and " Z" with absolute
// coordinates written to three decimals without trailing zeros.
std::string pathData(const PlatformPath& path, FillRule rule);
// One number as pathData writes it: 10, 2.5, 0.333; -0.0001 is 0.
std::string pathDataNumber(double v);

} // namespace vintor::Vector
