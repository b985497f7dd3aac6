#pragma once

// Geometry of text and shape settings: carrying them through moves, turns and
// mirrors of the layer they belong to. Everything changes the settings in
// place and draws nothing; the caller renders the layer again.

#include "VintorEngine/Model/Layers.hpp"

#include <functional>
#include <utility>

namespace vintor {

using PointD = std::pair<double, double>;
// A map of document points, supplied by the caller (a quarter turn, a rotation ...).
using PointMap = std::function<PointD(double x, double y)>;

namespace Vector {

// fmod by 360 into (-180, 180]; within 1e-9 of 0 gives 0.
double normalisedAngle(double degrees);

// Adds (dx, dy) to every complete pair of a text's path; nothing for (0, 0) or no path.
void movePath(TextSpec& spec, double dx, double dy);
// Replaces every complete pair of a text's path by its image.
void mapPath(TextSpec& spec, const PointMap& map);

// The anchor and path mapped, the angle turned by degrees.
void turn(TextSpec& spec, const PointMap& map, double degrees);
// A line has both ends mapped; any other shape its centre, and it turns by degrees.
void turn(ShapeSpec& spec, const PointMap& map, double degrees);

// The anchor and path mapped, the angle mirrored, mirror toggled.
void flip(TextSpec& spec, bool horizontal, const PointMap& map);
// As for text; a line takes the mirror into its ends instead of the flag.
void flip(ShapeSpec& spec, bool horizontal, const PointMap& map);

// Maps a shape's two ends (x, y) and (x + w, y + h); the sizes may turn negative.
void ends(ShapeSpec& spec, const PointMap& map);

// Brings a shape's settings to their simplest equal form after a mirror or a turn.
void tidy(ShapeSpec& spec);

} // namespace Vector

} // namespace vintor
