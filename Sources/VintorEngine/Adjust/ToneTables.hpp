#pragma once

// The kinds that act on each colour channel through a fixed mapping of its
// 256 values: Brightness/Contrast, Levels, Curves, Exposure,
// Temperature/Tint and Posterize. Their compiles do all the arithmetic once,
// into three byte tables, and share one table pixel function.

#include "VintorEngine/Adjust/Adjustments.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace vintor::Adjustments {

// Entry i is the output for the channel value i.
using ByteTable = std::array<uint8_t, 256>;

ByteTable identityTable();
// Every pixel 0xAARRGGBB becomes 0xAA r[RR] g[GG] b[BB].
PixelFunction lut(const ByteTable& r, const ByteTable& g, const ByteTable& b);
// first, then then: entry i is then[first[i]].
ByteTable chain(const ByteTable& first, const ByteTable& then);
// The smooth monotone-preserving curve through flat x, y pairs (any order,
// 0-255 units) sampled at 0...255. Pairs with a value that is not finite are
// left out.
ByteTable curveTable(const std::vector<double>& points);

// The tables of each kind, from full value lists.
ByteTable brightnessTable(double brightness, double contrast);
// Black in, white in, gamma, black out, white out.
ByteTable levelsTable(double black, double white, double gamma, double outBlack, double outWhite);
ByteTable exposureTable(double stops, double offset, double gamma);
// Red, green and blue tables.
std::array<ByteTable, 3> temperatureTables(double temperature, double tint);
ByteTable posterizeTable(double levels);

// The compile functions of the six kinds; each reads the values by position
// and expects the full list of its kind.
PixelFunction compileBrightness(const Adjustment& a);
PixelFunction compileLevels(const Adjustment& a);
PixelFunction compileCurves(const Adjustment& a);
PixelFunction compileExposure(const Adjustment& a);
PixelFunction compileTemperature(const Adjustment& a);
PixelFunction compilePosterize(const Adjustment& a);

} // namespace vintor::Adjustments
