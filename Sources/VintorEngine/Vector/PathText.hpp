#pragma once

// Text set along a polyline, letter by letter, each centred on its running
// distance and turned to the path's direction; and the caret positions of a
// letter-by-letter text, one per UTF-16 index.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"

#include <optional>
#include <vector>

namespace vintor::Vector {

// A point on a polyline and the direction there, in radians (y downwards).
struct PathPlace {
    PathPoint point;
    double angle = 0;
};

// The point at distance d along points (at least two); past either end the
// nearest end's segment is used, its fraction limited to 0...1.
PathPlace placeAt(const std::vector<PathPoint>& points, double d);

struct PlacedLetter {
    // The letter's outline in document pixels.
    PlatformPath letter;
    // 0.35 size above the letter's baseline: where the type tool hits it.
    PathPoint middle;
};

// The letters of a path text in text order, as far as they fit on the path.
std::vector<PlacedLetter> onPathLetters(const TextSpec& spec);
// Replaces the layer's pixels with the drawing of its path text's letters.
void renderOnPath(TextLayer& layer);
// Whether p lies within max(0.7 size, 4) of a letter's middle.
bool nearPathText(const TextSpec& spec, PathPoint p);

// The bar from (x, y) down to (x, y + h), before the text's pose.
struct Caret {
    double x = 0;
    double y = 0;
    double h = 0;
    bool operator==(const Caret&) const = default;
};

// One caret per UTF-16 index 0...n of the text (CR LF counting as one unit),
// or none when the text is not laid out letter by letter.
std::optional<std::vector<Caret>> carets(const TextSpec& spec);

} // namespace vintor::Vector
