#pragma once

// The view aids without widgets: the View switches and their settings, the
// grid step, snapping, guides as data with their undo steps, ruler marks and
// the New Guide dialog's number reading.

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Shared/View/ViewMaths.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

// View switches

// A number setting used as a switch: on at 0.5 or more.
struct ViewSwitch {
    const char* key;
    double fallback;
    // Its name in the status bar's " on." / " off." message.
    const char* name;

    bool on() const;
    // Writes 0 when on, else 1; gives the message for the new state.
    std::string flip() const;
};

namespace ViewSwitches {
extern const ViewSwitch rulers; // "view.rulers", on
extern const ViewSwitch grid;   // "view.grid", off
extern const ViewSwitch guides; // "view.guides", on
extern const ViewSwitch snap;   // "view.snap", on
} // namespace ViewSwitches

constexpr double defaultGridStep = 50;

bool switchOn(double value);
// "Grid on." or "Grid off.".
std::string switchMessage(const ViewSwitch& which, bool on);
// "Guides locked." or "Guides unlocked.".
std::string lockGuidesMessage(bool locked);

// The grid spacing in document pixels: at least 1; 50 for a value that is
// not a number.
double gridStep(double stored);
// The setting "grid.step" so read.
double gridStep();
// The spacing the grid is drawn at: the step doubled until its lines are at
// least 8 points apart at scale (view points per document pixel). Snapping
// keeps the setting's own step.
double drawnGridStep(double step, double scale);
// Every fourth grid line is drawn stronger.
bool strongGridLine(double coordinate, double step);

// The switches the aids read, taken together.
struct ViewAidSettings {
    bool guides = true;
    bool grid = false;
    bool snap = true;
    double gridStep = defaultGridStep;

    // From the settings store.
    static ViewAidSettings current();
};

// Snapping

// Pulls document coordinates onto the picture's edges and centre, guides and
// the grid, within 7 points on screen.
struct Snapping {
    // The picture's size and the scale; a view without a picture snaps nothing.
    ViewState view;
    std::span<const Guide> guides;
    ViewAidSettings settings;

    // v snapped as an x coordinate (vertical) or a y; none when nothing is
    // near. The later of equally near targets wins.
    std::optional<double> snapValue(double v, bool vertical, bool useGuides) const;
    // The one shift that brings the nearest of the values onto a target; 0
    // when none snaps.
    double snapShift(std::span<const double> values, bool vertical) const;
};

// Guides

namespace GuideSteps {
constexpr std::string_view newGuide = "New Guide";
constexpr std::string_view moveGuide = "Move Guide";
constexpr std::string_view deleteGuide = "Delete Guide";
constexpr std::string_view clearGuides = "Clear Guides";
} // namespace GuideSteps

// What a change to the guide list asks the window to do.
struct GuideStep {
    // The undo step to commit.
    std::string title;
    // "view.guides" is to be switched on.
    bool showGuides = false;
};

// The guide under a view point (within 4 points), the last made winning; -1
// when none or while guides are hidden.
int64_t guideAt(const ViewState& view, std::span<const Guide> guides, ViewPoint point, bool guidesShown);
// Where a dragged guide lies: the snapped position, else v to the nearest
// whole pixel.
double draggedGuidePosition(double v, std::optional<double> snapped);
// Appends a guide at a typed position, clamped into the picture; none for a
// position that is not finite.
std::optional<GuideStep> addGuide(std::vector<Guide>& guides, bool vertical, double at, int64_t width,
                                  int64_t height);
// A drag released: over the canvas (inside) a moved guide moves and a new one
// is appended; outside a moved guide is deleted and a new one is dropped
// (none). moving is the index of the guide dragged, -1 for a new one.
std::optional<GuideStep> releaseGuide(std::vector<Guide>& guides, int64_t moving, const Guide& preview,
                                      bool inside);
// Removes every guide; none when there were none.
std::optional<GuideStep> clearGuides(std::vector<Guide>& guides);

// Rulers

struct RulerMark {
    // Position along the ruler, in its own points.
    double at = 0;
    bool big = false;
    // The label of a big mark.
    std::optional<std::string> number;

    bool operator==(const RulerMark&) const = default;
};

struct RulerSpacing {
    // Document pixels between labelled marks and between all marks.
    double major = 0;
    double minor = 0;

    bool operator==(const RulerSpacing&) const = default;
};

namespace RulerMarks {
// For scale in view points per document pixel: labelled marks at least 70
// points apart, minor marks at least 5.
RulerSpacing spacing(double scale);
// The marks over ruler positions 0...length where position p counts
// start + (p - offset) * slope.
std::vector<RulerMark> marks(double scale, double start, double slope, double offset, double length);
} // namespace RulerMarks

// New Guide dialog

namespace GuideDialog {
// The text the position field starts with: half the height, whole.
std::string initialText(int64_t height);
// The typed position: blanks trimmed, "," read as "."; none unless the whole
// text is a finite number.
std::optional<double> readPosition(std::string_view text);
} // namespace GuideDialog

} // namespace vintor
