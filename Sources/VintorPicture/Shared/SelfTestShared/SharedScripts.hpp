#pragma once

// The shared check scripts that drive a picture window through the check
// driver, each writing one section of the report, and the pure judgements
// they make, which the tests reach without a window. Main thread only.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vintor {
class Adjustment;
class CheckDriver;
class Document;
struct FrameSpec;
class MixerBrushTool;
} // namespace vintor

namespace vintor::SharedChecks {

// A frame within a pixel of the box; an ellipse whose sides differ by at most
// a pixel and that is at least 99 wide.
bool frameNear(const FrameSpec& frame, double x, double y, double w, double h);
bool circleFrame(const FrameSpec& frame);

// The Paths panel's rows as the paths check reads them: "(work) " for the
// work path's, the name, " *" for the one chosen.
std::vector<std::string> pathRowTexts(const Document& doc);
// The points of the first figure of the work path; none without one.
std::vector<PathPoint> workPathPoints(const Document& doc);
// As many points, each pair less than 0.05 apart in x and in y.
bool pointsAgree(const std::vector<PathPoint>& a, const std::vector<PathPoint>& b);
// "[(x, y), ...]".
std::string pointList(const std::vector<PathPoint>& points);

// One text per item: "(choice)", "(popup)", "(colour)" by kind, a whole
// number of 1 or more in decimal (else empty), any other item's title.
std::vector<std::string> optionsSummary(const std::vector<OptionItem>& items);
// The report note of a tool that is not described well (no items, an id
// twice, or a first item not titled with the tool's name); none when it is.
std::optional<std::string> descriptionNote(const std::string& toolName,
                                           const std::optional<std::vector<OptionItem>>& items);

// What a Color Lookup says of its table: "Loaded: " and the table's name, or
// "No .cube file loaded".
std::string lookupLabel(const Adjustment& adjustment);
// Each of red, green and blue within 3 of what it was; alpha is not compared.
bool matchKept(uint32_t pixel, uint32_t was);

// Pixels that differ between two pictures, index by index over the smaller
// pixel count.
int64_t differingPixels(const Bitmap32& a, const Bitmap32& b);

// The Camera Raw check's brightness of a preview: the mean luminance of every
// seventh pixel in row order (indexes 0, 7, 14, ...); 0 for none or no pixels.
double sampledMeanLuminance(const Bitmap32* picture);

// What the thick paint check measures of the lit and the flat picture.
struct ReliefMeasures {
    int64_t differing = 0;
    // The lit picture inside the thick square, under the plain layer and on
    // the square's left edge; the flat picture on that edge.
    uint32_t litTop = 0;
    uint32_t litPlain = 0;
    uint32_t litEdge = 0;
    uint32_t flatEdge = 0;
    bool paintLit = false;
    bool plainLit = false;
};
// Whether the measures make a passing thick paint check.
bool reliefShown(const ReliefMeasures& m);

// The Mixer Brush and Ruler check's judgements. A pixel painted white over
// red by a wet brush picked the red up: its green at most 234 and below its red.
bool mixerPickedUp(uint32_t pixel);
// Whether the three amounts are exactly those of one of the Mixer Brush's presets.
bool mixerIsPreset(double wet, double load, double mix);
// The brush the Mixer Brush checks paint with: 24 pixels, hard, fully opaque, unsmoothed,
// cleaned after every stroke.
void plainMixerBrush(MixerBrushTool& mixer);
// The line from (20, 80) to (120, 60) measured: both ends, its angle and the
// turn within 0.1 of 11.31 degrees, its length within 0.1 of 101.98, the
// readout's labels and its angle's value.
bool rulerMeasured(const std::optional<ToolPoint>& a, const std::optional<ToolPoint>& b, std::optional<double> turn,
                   const std::vector<std::string>& labels, const std::string& angleValue);
// The straightened line's rows in two columns are level: the first found and
// the two at most 2 apart.
bool rulerRowsLevel(int64_t r45, int64_t r95);
// The first row from the top whose pixel in the column of the top-level
// raster layer "Line" has alpha 129 or more; -1 when there is none.
int64_t lineRow(const Document& doc, int64_t x);
// The Pencil's stroke: black pixels, and pixels neither black nor white.
struct PencilCounts {
    int64_t black = 0;
    int64_t between = 0;
};
PencilCounts pencilCounts(const Bitmap32& pixels);
// At least 301 black pixels, none between, and one step titled "Pencil".
bool pencilHard(const PencilCounts& counts, const std::string& undoTitle);
// The colour where the stroke started greener than red and within 29 of the
// red's luminance, the blue beyond it untouched, one step.
bool colourReplaced(uint32_t started, uint32_t beyond, const std::string& undoTitle);
// Each of the five sample points whose pattern pixel (tiled from the corner)
// is fully opaque holds exactly that pixel.
bool patternPainted(const Bitmap32& pattern, const std::function<uint32_t(int64_t, int64_t)>& pixelAt);
// The grey copy as wide as the pattern, its first pixels (at most 50) grey
// with the pattern's alpha.
bool grayCopyRight(const Bitmap32& pattern, const Bitmap32& gray);

} // namespace vintor::SharedChecks
