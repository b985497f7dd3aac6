/*
 * Works out the view aids as plain numbers and strings and draws nothing. The switches read the
 * settings store on each call, while Snapping works from a ViewAidSettings filled in beforehand
 * and sees later changes only when that is taken anew. The guide functions edit the caller's list
 * in place and return the undo step to commit, or none when the list is untouched. Snapping and
 * picking distances are set in view points, so they feel the same at every zoom.
 */
#include "VintorPicture/Shared/View/ViewAids.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vintor {

// View switches

namespace ViewSwitches {
const ViewSwitch rulers{"view.rulers", 1, "Rulers"};
const ViewSwitch grid{"view.grid", 0, "Grid"};
const ViewSwitch guides{"view.guides", 1, "Guides"};
const ViewSwitch snap{"view.snap", 1, "Snapping"};
} // namespace ViewSwitches

bool switchOn(double value) { return value >= 0.5; }

bool ViewSwitch::on() const { return switchOn(Prefs::get(key, fallback)); }

std::string ViewSwitch::flip() const {
    // Any stored number counts: 0.7 reads as on and is replaced by 0.
    const bool now = !on();
    Prefs::set(key, now ? 1 : 0);
    return switchMessage(*this, now);
}

std::string switchMessage(const ViewSwitch& which, bool on) {
    return std::string(which.name) + (on ? " on." : " off.");
}

std::string lockGuidesMessage(bool locked) { return locked ? "Guides locked." : "Guides unlocked."; }

double gridStep(double stored) {
    // std::max would hand a NaN in its first place straight back, and infinity would pass it too.
    if (std::isnan(stored) || std::isinf(stored)) return defaultGridStep;
    return std::max(stored, 1.0);
}

double gridStep() { return gridStep(Prefs::get("grid.step", defaultGridStep)); }

double drawnGridStep(double step, double scale) {
    // Raised to at least 1 first, since doubling a zero step would never end. At scale 0.05 a step
    // of 50 covers 2.5 points, so it doubles to 100 and then 200, which covers 10.
    step = gridStep(step);
    // A scale of nothing would double for ever.
    if (!std::isfinite(scale) || !(scale > 0)) return step;
    while (scale * step < 8) step *= 2;
    return step;
}

bool strongGridLine(double coordinate, double step) {
    // With a step of 50, 400 gives q = 2 and is strong, while 450 gives 2.25 and is not. The small
    // tolerance absorbs rounding in the division.
    const double q = coordinate / (4 * step);
    return std::fabs(q - std::round(q)) < 1e-9;
}

ViewAidSettings ViewAidSettings::current() {
    return {.guides = ViewSwitches::guides.on(),
            .grid = ViewSwitches::grid.on(),
            .snap = ViewSwitches::snap.on(),
            .gridStep = vintor::gridStep()};
}

// Snapping

namespace {

// Screen points within which a coordinate is pulled onto a target.
constexpr double snapPoints = 7;
// Screen points within which a guide is picked up.
constexpr double guideReach = 4;

} // namespace

std::optional<double> Snapping::snapValue(double v, bool vertical, bool useGuides) const {
    const double scale = view.scale();
    if (!view.hasPicture() || !settings.snap || !(scale > 0) || !std::isfinite(v)) return std::nullopt;
    std::optional<double> answer;
    // The reach in document pixels: 3.5 at scale 2. It shrinks to the distance of each target
    // accepted, so a farther one cannot replace it.
    double best = snapPoints / scale;
    // On equal distances the later target wins, hence <=.
    auto consider = [&](double target) {
        const double distance = std::fabs(v - target);
        if (distance <= best) {
            best = distance;
            answer = target;
        }
    };
    const double extent = double(vertical ? view.pictureWidth : view.pictureHeight);
    // The order settles ties: edges, centre, guides, then grid. At scale 1, with a guide at 97 and
    // a grid line at 100, 98.5 goes to 100.
    consider(0);
    consider(extent);
    consider(extent / 2);
    if (useGuides && settings.guides)
        for (const Guide& guide : guides)
            if (guide.vertical == vertical) consider(guide.at);
    if (settings.grid) {
        // The setting's own step, even where the drawn grid is coarser.
        const double step = gridStep(settings.gridStep);
        consider(std::round(v / step) * step);
    }
    return answer;
}

double Snapping::snapShift(std::span<const double> values, bool vertical) const {
    std::optional<double> shift;
    for (double value : values) {
        const std::optional<double> s = snapValue(value, vertical, true);
        if (!s) continue;
        const double d = *s - value;
        // Strictly smaller, so on a tie the earlier value keeps its shift. At scale 1 in a picture
        // 100 wide, with no guides or grid, 3 and 104 ask for -3 and -4, and the answer is -3.
        if (!shift || std::fabs(d) < std::fabs(*shift)) shift = d;
    }
    return shift.value_or(0);
}

// Guides

int64_t guideAt(const ViewState& view, std::span<const Guide> guides, ViewPoint point, bool guidesShown) {
    if (!guidesShown) return -1;
    const double s = view.scale();
    for (size_t i = guides.size(); i-- > 0;) {
        const Guide& g = guides[i];
        // Only scale and pan are applied, so the point must be in unturned view points.
        const double distance = g.vertical ? g.at * s + view.pan.x - point.x : g.at * s + view.pan.y - point.y;
        if (std::fabs(distance) <= guideReach) return int64_t(i);
    }
    return -1;
}

// A snapped position is kept as it is, even between pixels: the centre of a picture 101 wide is
// 50.5.
double draggedGuidePosition(double v, std::optional<double> snapped) { return snapped ? *snapped : std::round(v); }

std::optional<GuideStep> addGuide(std::vector<Guide>& guides, bool vertical, double at, int64_t width,
                                  int64_t height) {
    if (!std::isfinite(at)) return std::nullopt;
    // Kept from going negative because std::clamp is undefined when its upper limit lies below the
    // lower.
    const double limit = double(std::max<int64_t>(vertical ? width : height, 0));
    guides.push_back({vertical, std::clamp(at, 0.0, limit)});
    return GuideStep{std::string(GuideSteps::newGuide), true};
}

std::optional<GuideStep> releaseGuide(std::vector<Guide>& guides, int64_t moving, const Guide& preview,
                                      bool inside) {
    // A guide released before its first move has no position yet.
    inside = inside && std::isfinite(preview.at);
    if (moving >= 0 && moving < int64_t(guides.size())) {
        if (inside) {
            guides[size_t(moving)] = preview;
            return GuideStep{std::string(GuideSteps::moveGuide), false};
        }
        // Later guides move down by one, so indices held from before no longer fit.
        guides.erase(guides.begin() + moving);
        return GuideStep{std::string(GuideSteps::deleteGuide), false};
    }
    // An index past the end or below -1 also stops here and leaves the list alone.
    if (moving != -1 || !inside) return std::nullopt;
    guides.push_back(preview);
    return GuideStep{std::string(GuideSteps::newGuide), true};
}

std::optional<GuideStep> clearGuides(std::vector<Guide>& guides) {
    if (guides.empty()) return std::nullopt;
    guides.clear();
    return GuideStep{std::string(GuideSteps::clearGuides), false};
}

// Rulers

namespace {

// Candidate spacings of labelled marks in document pixels.
constexpr double majorSteps[] = {1,   2,    5,    10,   20,   25,    50,    100,   200,
                                 250, 500,  1000, 2000, 2500, 5000, 10000, 20000, 50000};
// Points between labelled marks at least.
constexpr double majorPoints = 70;
// Points between any two marks at least.
constexpr double minorPoints = 5;
// More marks than any ruler can show: inputs that ask for more give none.
constexpr double mostMarks = 100000;

} // namespace

RulerSpacing RulerMarks::spacing(double scale) {
    double major = majorSteps[std::size(majorSteps) - 1];
    // The steps rise, so the first that fits is the tightest. At scale 1 that is 100, split in
    // five for minor marks every 20. When none fits, the largest stays.
    for (double step : majorSteps)
        if (step * scale >= majorPoints) {
            major = step;
            break;
        }
    const double divisions = (std::fmod(major, 5) == 0 && major >= 5) ? 5 : std::fmod(major, 2) == 0 ? 2 : 1;
    // Falls back to labelled marks alone when the divisions would crowd: at scale 0.0004 a major
    // step of 50000 covers 20 points and a fifth of it only 4.
    const double minor = scale * (major / divisions) < minorPoints ? major : major / divisions;
    return {major, minor};
}

std::vector<RulerMark> RulerMarks::marks(double scale, double start, double slope, double offset, double length) {
    // The slope is divided by further down, so it must not be near zero; the negated test also
    // catches NaN.
    if (!(std::fabs(slope) > 1e-9) || !std::isfinite(slope) || !std::isfinite(start) || !std::isfinite(offset) ||
        !std::isfinite(length))
        return {};
    const RulerSpacing spacing = RulerMarks::spacing(scale);
    // The values at the ruler's two ends. A negative slope makes them run backwards, hence the
    // sorting below.
    const double u = start - offset * slope, w = start + (length - offset) * slope;
    const double lo = std::min(u, w), hi = std::max(u, w);
    // Rounded down, so the first mark may lie just before the ruler's start: from 130 with minor
    // marks every 20, it is 120.
    const double first = std::floor(lo / spacing.minor);
    const double count = std::floor((hi - first * spacing.minor) / spacing.minor) + 1;
    // Has to come before the reserve, as converting a NaN or a huge double to size_t is undefined.
    if (!std::isfinite(count) || count > mostMarks) return {};
    std::vector<RulerMark> out;
    out.reserve(size_t(std::max(count, 0.0)));
    // Each value from its index, so no error builds up along the ruler.
    for (double i = 0;; ++i) {
        const double v = (first + i) * spacing.minor;
        if (v > hi) break;
        const double q = v / spacing.major;
        RulerMark mark;
        mark.big = std::fabs(q - std::round(q)) < 1e-6;
        // The nearest half point, then a quarter on: crisp one-point ticks.
        mark.at = std::round(2 * ((v - start) / slope + offset)) / 2 + 0.25;
        if (mark.big) mark.number = decimal(toInt(std::round(v)));
        out.push_back(std::move(mark));
    }
    return out;
}

// New Guide dialog

std::string GuideDialog::initialText(int64_t height) { return decimal(height / 2); }

std::optional<double> GuideDialog::readPosition(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string number(text);
    // A decimal comma reads as a point, whatever the locale.
    std::replace(number.begin(), number.end(), ',', '.');
    const char* begin = number.data();
    const char* end = begin + number.size();
    // One plus sign may lead, but not before a minus.
    if (begin != end && *begin == '+' && !(end - begin > 1 && begin[1] == '-')) ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Text left over is refused, so "12,5" gives 12.5 but "1,234.5" gives none, stopping at its
    // second point. from_chars also accepts "inf" and "nan", hence the finite test.
    if (error != std::errc() || stop != end || begin == end || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace vintor
