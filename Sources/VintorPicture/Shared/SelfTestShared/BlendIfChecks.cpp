// The Blend If bars' arithmetic, straight on the slider model: levels across
// a 340-wide bar, the numbers and marks shown, what a press takes (Alt split
// halves included) and who wins when the sliders lie on each other.

#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/BlendIf.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vintor::SharedChecks {

namespace {

constexpr double blendIfCheckWidth = 340;
// Press distances are in points here; a touch screen would scale them.
constexpr double blendIfCheckReach = 1.0;

// "10 true 1": a mark's level, black or white, and its half.
std::vector<std::string> blendIfMarkTexts(const BlendIfSliders& s) {
    std::vector<std::string> out;
    for (const BlendIfSliders::Mark& m : s.marks())
        out.push_back(std::to_string(m.v) + " " + SelfTest::value(m.black) + " " + std::to_string(m.half));
    return out;
}

// A press answers with a number: 0 is the whole black slider, 1 and 2 its left and right halves, 3
// the whole white one, 4 and 5 its halves. nullopt means the press took nothing.
bool blendIfTakes(const BlendIfSliders& s, double x, bool split, std::optional<int> want) {
    return s.press(x, blendIfCheckWidth, split) == want;
}

} // namespace

void blendIf(CheckDriver&) {
    SelfTest::section("Shared code: Blend If's sliders (the same checks on every edition)");
    const double r = blendIfCheckReach;

    // With 8 points off each end, 324 are left for levels 0 to 255: (170.6353 - 8) / 324 * 255 =
    // 128. Presses beyond either end are held at 0 and 255 instead of running out of range.
    const bool values = BlendIfSliders::v(170.6353, blendIfCheckWidth) == 128 &&
                        BlendIfSliders::v(-40, blendIfCheckWidth) == 0 &&
                        BlendIfSliders::v(380, blendIfCheckWidth) == 255;
    // Sliders made without values span the full range, with black at 0 and white at 255.
    const BlendIfSliders open;
    const bool shown = open.leftText() == "0" && open.rightText() == "255" &&
                       blendIfMarkTexts(open) == std::vector<std::string>{"0 true 0", "255 false 0"};
    SelfTest::check(values && shown, "Blend If's values across a bar 340 points wide (8 points in from each side), the "
                                     "numbers and the two whole sliders shown (" +
                                         SelfTest::list(std::vector<bool>{values, shown}) + ")");

    // The order is black low, black high, white low, white high. Equal pairs make two whole
    // sliders, placed well apart so that a press near one is not near the other.
    const BlendIfSliders whole{10, 10, 200, 200};
    const double black = BlendIfSliders::position(10, blendIfCheckWidth);
    const double white = BlendIfSliders::position(200, blendIfCheckWidth);
    // 13 and 15 close in on the limit of reach from both sides without fixing its exact value.
    const bool a = blendIfTakes(whole, black + 13 * r, false, 0) && blendIfTakes(whole, white - 13 * r, false, 3);
    const bool b = blendIfTakes(whole, black + 15 * r, false, std::nullopt) &&
                   blendIfTakes(whole, white + 15 * r, false, std::nullopt);
    // With the split flag, the side of the press decides: right of black gives half 2, left of it
    // half 1. White follows the same rule with 5 and 4.
    const bool c = blendIfTakes(whole, black + 3 * r, true, 2) && blendIfTakes(whole, black - 3 * r, true, 1);
    const bool d = blendIfTakes(whole, white - 3 * r, true, 4) && blendIfTakes(whole, white + 3 * r, true, 5);
    SelfTest::check(a && b && c && d,
                    "a press 13 points (times touchReach) from a slider takes it, one 15 away none; with Alt a whole "
                    "slider splits, the half on the press's side taken (" +
                        SelfTest::list(std::vector<bool>{a, b, c, d}) + ", reach " + SelfTest::value(r) + ")");

    const BlendIfSliders split{10, 60, 150, 200};
    const bool e = split.leftText() == "10 / 60" && split.rightText() == "150 / 200" &&
                   blendIfMarkTexts(split) ==
                       std::vector<std::string>{"10 true 1", "60 true 2", "150 false 1", "200 false 2"};
    // These halves are already apart, so they are taken without Alt. Levels 10 and 60 lie about 64
    // points from each other, out of reach of one press.
    const bool f = blendIfTakes(split, BlendIfSliders::position(60, blendIfCheckWidth) + 2 * r, false, 2) &&
                   blendIfTakes(split, BlendIfSliders::position(150, blendIfCheckWidth) - 2 * r, false, 4);
    const BlendIfSliders tie{100, 100, 100, 100};
    const double middle = BlendIfSliders::position(100, blendIfCheckWidth);
    // With both sliders at level 100, black can only go down and white only up, so a press to the
    // right takes white (3) and one to the left takes black (0).
    const bool g = blendIfTakes(tie, middle + 2 * r, false, 3) && blendIfTakes(tie, middle - 2 * r, false, 0);
    // At the ends the side of the press no longer decides. Level 0 lies at 8 points, so 7 is to
    // its left, but black cannot go below 0 and white is taken.
    const bool h = blendIfTakes(BlendIfSliders{0, 0, 0, 0}, 7, false, 3);
    // The mirror case: level 255 lies at 332, and a press at 333 is to its right. White has no
    // room upwards, so black is taken.
    const bool i = blendIfTakes(BlendIfSliders{255, 255, 255, 255}, 333, false, 0);
    SelfTest::check(e && f && g && h && i,
                    "split sliders: each half moved alone, the numbers \"10 / 60\" and \"150 / 200\" and four half "
                    "marks; black kept below white; the whole slider moved again; on a tie the slider that can move "
                    "that way (" +
                        SelfTest::list(std::vector<bool>{e, f, true, true, g, h, i}) + ")");
}

} // namespace vintor::SharedChecks
