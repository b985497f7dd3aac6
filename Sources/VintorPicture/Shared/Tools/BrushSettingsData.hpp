#pragma once

// The model behind the Brush Settings sheet, without widgets: the brush of a
// window's paint tool as seven sections of typed rows, the rules that turn a
// section on and off (remembering what it held), which sections a tool is
// offered, the sample stroke of the preview, and the texture and dual-brush
// grains. Every edit goes into the tool's own brush at once; Cancel puts back
// the copy taken when the model was made. Main thread only.

#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

struct BrushSettingItem {
    enum class Kind { slider, pattern, check, note };

    // The row's dotted key ("tip.size"), unique across the sections.
    std::string id;
    // The row's title; a note's text.
    std::string name;
    Kind kind = Kind::note;
    // A slider's range and the unit shown after its number ("" for none).
    double min = 0;
    double max = 0;
    std::string unit;
    // A pattern row's names, in order.
    std::vector<std::string> names;
    // In the row's own unit: a percentage, a pattern index, 1 or 0 for a check.
    double value = 0;
    // Writes a new value into the brush; a value that is not finite changes nothing.
    std::function<void(double)> set;
};

class BrushSettingsModel {
public:
    enum Section { tipShape, shapeDynamics, scattering, texture, dualBrush, colourDynamics, transfer };
    static const std::vector<std::string>& sections();

    // Over the host's current tool when it paints, else the window's brush
    // tool; the patterns are the whole pattern list. Throws std::logic_error
    // when the host has no brush tool.
    explicit BrushSettingsModel(ToolHost& host);
    // Over one tool, with its brush mixing toward backColour.
    BrushSettingsModel(std::shared_ptr<PaintTool> owner, uint32_t backColour, std::vector<Fills::Pattern> patterns);

    const std::shared_ptr<PaintTool> owner;
    // The owner's own brush, changed in place.
    BrushSettings& b;
    // The brush as it was when the model was made.
    const std::shared_ptr<const BrushSettings> before;
    // For each section, the whole brush as it was when the section was last turned off.
    std::map<int, BrushSettingsPtr> kept;
    std::vector<Fills::Pattern> patterns;
    // Called at the end of every setOn.
    std::function<void()> changed;

    // The rows of one section, made afresh; none for a page out of range.
    std::vector<BrushSettingItem> items(int page);
    bool on(int page) const;
    void setOn(int page, bool on);
    // Texture and Dual Brush only for tools that paint or erase pixels.
    bool offered(int page) const;
    // Gives the owner back the brush it had when the model was made.
    void restore();

    // The 320 x 80 sample stroke over white, the brush capped at 26 px.
    static std::shared_ptr<Bitmap32> previewStroke(const BrushSettings& brush, uint32_t colour);
    // A 128 x 128 grain of the pattern's luminance, nearest sampled.
    static BrushGrainPtr grainFrom(const std::string& name, const Bitmap32& bitmap);
    // The 256 x 256 wrapping grain of the second brush's marks.
    static BrushGrainPtr dualGrain(double size, double count);
    // The second brush's size and count read from the brush's dual text;
    // 20 and 40 stand in for what does not read.
    static std::pair<double, double> parseDual(const std::string& text);
    // "30.0;40.0": each number in its shortest exact form, with a point.
    static std::string dualText(double size, double count);

    static constexpr int previewWidth = 320;
    static constexpr int previewHeight = 80;
    static constexpr double previewMaxSize = 26;

private:
    BrushSettingItem slider(const char* id, const char* name, double min, double max, const char* unit, double value,
                            std::function<void(double)> set) const;
    // A slider of a fraction of the brush shown as a percentage.
    BrushSettingItem percent(const char* id, const char* name, double BrushSettings::*field, double min = 0,
                             double max = 100);
    BrushSettingItem check(const char* id, const char* name, bool BrushSettings::*field);
};

} // namespace vintor
