#pragma once

// The operations with settings that actions record and play, one description
// each: its stored kind, title, menu place, the settings a step keeps (each
// key written once, here) and how it plays on a picture through the window
// model, and what the Actions panel shows of it. The recorder writes a step
// from the description and the player dispatches on it; nothing else spells a
// step's keys. The engine keeps its
// kinds: the filter and adjustment descriptions wrap its tables, so a new
// filter or adjustment kind is recorded and played with no file here touched.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/Actions/StepKeys.hpp"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

class DevelopSettings;
class FilterKind;
class PictureWindowModel;
class StepWindows;

// One setting a step keeps: its key, what it means, and its default, range and
// choices in the engine's parameter shape.
struct StepParam {
    std::string_view key;
    std::string help;
    ParamSpec spec;
};

// One operation with settings.
struct StepOperation {
    // The step's stored kind ("imagesize").
    std::string_view kind;
    std::string title;
    // Where its command sits in the menus ("Image/Image Size"); for a family
    // (filters, adjustments) the menu its members' items sit in.
    std::string menu;
    std::vector<StepParam> params;
    // Plays a step without its dialog, on the window's picture.
    std::function<void(const ActionStep&, PictureWindowModel&, StepWindows&)> apply;
    // Opens the operation's dialog with the step's settings; the player waits
    // for it to close.
    std::function<void(const ActionStep&, PictureWindowModel&, StepWindows&)> ask;
    // The Actions panel's text after the step's title, from its params; none: no text.
    std::function<std::string(const JSON& params)> detail;

    // The setting of this key; a key no setting has is a fault (logic_error).
    const StepParam& param(std::string_view key) const;
};

// The window side of playing a step: what needs the window's widgets. The
// application's is Window/ActionsPlay.cpp; tests may give their own.
class StepWindows {
public:
    virtual ~StepWindows() = default;
    virtual void applyFilter(PictureWindowModel& window, const std::shared_ptr<const FilterKind>& kind,
                             const std::vector<double>& values) = 0;
    // The filter's sheet, opening with values.
    virtual void askFilter(PictureWindowModel& window, const std::shared_ptr<const FilterKind>& kind) = 0;
    virtual void applyAdjustment(PictureWindowModel& window, const std::shared_ptr<Adjustment>& adjustment,
                                 const std::string& title) = 0;
    // The adjustment kind's own dialog.
    virtual void askAdjustment(PictureWindowModel& window, const std::string& kind) = 0;
    virtual void applyDevelop(PictureWindowModel& window, const DevelopSettings& settings) = 0;
    virtual void askDevelop(PictureWindowModel& window) = 0;
    // Image Size's and Canvas Size's own operations and dialogs.
    virtual void resizeImage(PictureWindowModel& window, int64_t width, int64_t height, Resampling quality) = 0;
    // The picture's size or resolution changed: one step with this title, the view refitted.
    virtual void canvasChanged(PictureWindowModel& window, const std::string& title) = 0;
    virtual void setCanvasSize(PictureWindowModel& window, const RectI& rect) = 0;
    virtual void askImageSize(PictureWindowModel& window) = 0;
    virtual void askCanvasSize(PictureWindowModel& window) = 0;
};

namespace ActionSteps {

// Every description, in menu order.
const std::vector<StepOperation>& all();
// The description of a stored kind; none for "menu" and any kind this version lacks.
const StepOperation* find(std::string_view kind);

// The Actions panel's text after a step's title: a menu step's path, else
// its description's detail; empty for a kind this version lacks.
std::string detail(const ActionStep& step);

// What playing a step of a kind this version lacks says.
std::string unknownKind(const std::string& title);

// The resampling kinds as Image Size's steps store them, in stored order.
struct ResamplingName {
    Resampling quality;
    std::string_view name;
};
inline constexpr std::array<ResamplingName, 4> resamplingNames = {{{Resampling::nearest, "Nearest"},
                                                                   {Resampling::bilinear, "Bilinear"},
                                                                   {Resampling::bicubic, "Bicubic"},
                                                                   {Resampling::lanczos, "Lanczos"}}};

// What each operation records, handed to the recorder under its description.
void recordFilter(const FilterKind& kind, const std::vector<double>& values);
void recordAdjustment(const Adjustment& adjustment, const std::string& title);
void recordDevelop(const DevelopSettings& settings, const std::string& title);
void recordImageSize(int64_t width, int64_t height, Resampling quality, double dpi, bool keep);
// The anchor as fractions 0...1 of the added width and height.
void recordCanvasSize(const RectI& rect, double anchorX, double anchorY);

// The params the recorders hand in, for tests that compare with a stored file.
std::map<std::string, JSON> filterParams(const FilterKind& kind, const std::vector<double>& values);

} // namespace ActionSteps

} // namespace vintor
