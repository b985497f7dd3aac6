// The type tool's check areas against real windows: each passes on the
// program as built and writes its pictures and files; each fails where the
// window is set up so the tool cannot do what the check asks; the measures
// they judge by; and their places in the run.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/TypeChecks.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SelfTest {
// Declared by hand for the order test at the end, which compares addresses. The tests that need a
// special driver call the With variants instead.
void audit116(CheckDriver& driver);
void character122(CheckDriver& driver);
void pathType124(CheckDriver& driver);
void warpText123(CheckDriver& driver);
} // namespace vintor::SelfTest

namespace vintor {
namespace {

// The driver is not a member here, unlike in the neighbouring fixtures, because the tests differ
// in the driver they use: a plain one for the passing run, and a changed or windowless one to make
// chosen checks fail.
class TypeChecksRun : public AppTests::ScriptReportTest {
protected:
    static bool windowsClosed() { return PictureDocumentController::shared().documents().empty(); }
    // Both marks are six characters long, "ok" with four spaces and "FAIL" with two, so the text
    // of a check starts at index 6 either way.
    static bool passed(const std::string& line) { return line.rfind("ok    ", 0) == 0; }
    static bool failed(const std::string& line) { return line.rfind("FAIL  ", 0) == 0; }
    // Every line after the section's title passed but those listed.
    static void allPassed(const std::vector<std::string>& known = {}) {
        // Starts at 2 to skip the blank line and the title. A known line is excused only when it
        // matches in full, numbers included.
        for (size_t i = 2; i < SelfTest::lines.size(); ++i)
            if (std::ranges::find(known, SelfTest::lines[i]) == known.end()) {
                EXPECT_TRUE(passed(SelfTest::lines[i])) << SelfTest::lines[i];
            }
        // Also catches a known failure that has gone: with one line listed and nothing failing, 0
        // is compared with 1 and the list has to be brought up to date.
        EXPECT_EQ(SelfTest::failures, int64_t(known.size()));
    }

    AppTests::UserStoreSandbox store;
};

// Changes each window's picture once it is up.
class ChangedWindow : public QtCheckDriver {
public:
    explicit ChangedWindow(std::function<void(PictureWindowController&)> change) : change(std::move(change)) {}
    // The change is made before the window is handed back, so the script finds it in place from
    // its first step. It runs for each window the script opens, so a change meant for some of them
    // has to pick them out itself.
    CheckWindow show(std::shared_ptr<Document> picture) override {
        const CheckWindow window = QtCheckDriver::show(std::move(picture));
        // A window without a controller is handed back unchanged.
        if (PictureWindowController* c = controller(window)) change(*c);
        return window;
    }
    std::function<void(PictureWindowController&)> change;
};

// Liberation Serif, the stand-in for Times New Roman, has a taller lower case
// than Times: its small capitals come out a pixel shorter than the lower case.
const std::string smallCapsLine =
    "FAIL  All Caps draws capitals, Small Caps smaller capitals on the same baseline (heights: as typed 30, small "
    "caps 29, all caps 41; small caps 120 wide, capitals at 70% 120)";

// Gives back an empty handle, so a script gets no further than the checks that need no window.
class NoTypeWindow : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(TypeChecksRun, TheSecondAuditsScenesPassAndWriteTheTurnedTyping) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::audit116")(driver);
    // 21 checks after the blank line and the title. The fixed indices below depend on this count.
    ASSERT_EQ(SelfTest::lines.size(), 23u);
    EXPECT_EQ(SelfTest::lines[1], "== The second audit's fixes (Vintorcraft Picture 1.13)");
    EXPECT_EQ(SelfTest::checks, 21);
    allPassed();
    EXPECT_EQ(SelfTest::lines[2], "ok    clicking a layer while the Type tool has an empty box open makes the layer that "
                                  "is in the picture active");
    // Searched for as a part of the line because the position that follows is not fixed; only the
    // text and the scale of 1.0 are.
    EXPECT_NE(SelfTest::lines[7].find("Photoshop text turned with the picture keeps its own text block, placed as it "
                                      "now is (xy 1.0, at "),
              std::string::npos)
        << SelfTest::lines[7];
    // The sides change places: a layer 41 wide and 20 high comes out 20 wide and 41 high.
    EXPECT_EQ(SelfTest::lines[8], "ok    Rotate 90° on a 41 × 20 layer moves its pixels exactly ((40, 30, 20 x 41))");
    EXPECT_EQ(SelfTest::lines[15], "ok    Patch dragged partly off the canvas copies from the canvas only (kept to "
                                   "(-38, 98))");
    // The sheet has to have been shown. The test with locked layers expects the same words with
    // false in that one place.
    EXPECT_NE(SelfTest::lines[16].find("(sheet shown true, steps 1 -> 1 Noise, version same true)"), std::string::npos)
        << SelfTest::lines[16];
    EXPECT_NE(SelfTest::lines[18].find("(tip: "), std::string::npos) << SelfTest::lines[18];
    EXPECT_EQ(SelfTest::lines[19], "ok    Keyboard Shortcuts says how Shift steps through the tools on a letter");
    EXPECT_EQ(SelfTest::lines[21], "ok    text with letter spacing is shown spaced while it is typed, and nothing jumps "
                                   "when it is done");
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "45 typing turned text.png"));
    EXPECT_TRUE(windowsClosed());
}

TEST_F(TypeChecksRun, AViewTurnedAgainstTheTextTypesItUpright) {
    // Turned 90° one way, the view shows the -90° text upright, so its typing
    // box is not turned: the check must see that.
    ChangedWindow turned([](PictureWindowController& c) {
        // The canvas can be null, so it is checked before it is turned.
        if (c.canvas) c.canvas->rotateTo(90);
    });
    // The With variant is called directly with the changed driver and writes the same report,
    // title included, as the line count below shows.
    SelfTest::audit116With(turned);
    // The same count as in the passing run: a failed check writes its line and the script goes on,
    // so the indices keep their meaning.
    ASSERT_EQ(SelfTest::lines.size(), 23u);
    EXPECT_TRUE(failed(SelfTest::lines.back())) << SelfTest::lines.back();
    // The box's turn is the sum of the two: the text's -90° and the view's 90° give 0.0°, where
    // the check wants a turned box.
    EXPECT_NE(SelfTest::lines.back().find("(0.0°)"), std::string::npos) << SelfTest::lines.back();
    EXPECT_TRUE(windowsClosed());
}

TEST_F(TypeChecksRun, LockedLayersFailTheTurnsPatchAndHealingLines) {
    // A layer that may not move cannot be turned or flipped; one whose pixels
    // are locked is neither patched nor healed, so no sheet shows.
    ChangedWindow locked([](PictureWindowController& c) {
        // The reference is const, but that covers only the pointer to the active layer and not the
        // layer itself, so its locks can still be set.
        const Document& d = c.doc();
        // The script opens many pictures, and the width tells which scene a window belongs to.
        // Windows of other widths, or with no active layer, stay as they are so that their checks
        // are not disturbed.
        if (!d.active || (d.width() != 200 && d.width() != 300 && d.width() != 2400)) return;
        // Width 200 gets the move lock, for the turns and the flip; 300 and 2400 get the pixel
        // lock, for Patch and Spot Healing.
        if (d.width() == 200) d.active->lockMove = true;
        else d.active->lockPixels = true;
    });
    SelfTest::audit116With(locked);
    ASSERT_EQ(SelfTest::lines.size(), 23u);
    const auto line = [](size_t i, const std::string& start) {
        EXPECT_TRUE(failed(SelfTest::lines[i])) << SelfTest::lines[i];
        // Index 6 is right after the mark, so the text has to begin the check and not merely occur
        // in it.
        EXPECT_EQ(SelfTest::lines[i].find(start), 6u) << SelfTest::lines[i];
    };
    line(8, "Rotate 90° on a 41 × 20 layer moves its pixels exactly");
    line(9, "four quarter turns put the layer back exactly");
    line(10, "Flip Horizontal moves the pixels exactly too");
    line(15, "Patch dragged partly off the canvas copies from the canvas only");
    line(16, "a big Spot Healing stroke is healed behind a progress sheet");
    // With the pixels locked the stroke never starts its work: no sheet is shown, and the rest of
    // the answer is the same as in the passing run.
    EXPECT_NE(SelfTest::lines[16].find("(sheet shown false, steps 1 -> 1 Noise, version same true)"),
              std::string::npos)
        << SelfTest::lines[16];
    EXPECT_TRUE(windowsClosed());
}

TEST_F(TypeChecksRun, CharacterAndParagraphPassAndWriteThePanelAndTheFile) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::character122")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 9u);
    EXPECT_EQ(SelfTest::lines[1], "== Character and Paragraph (Vintorcraft Picture 1.21)");
    EXPECT_EQ(SelfTest::checks, 7);
    // Exactly one failure is expected, the small capitals line, which depends on the font: 29
    // pixels high against 30 for the text as typed.
    allPassed({smallCapsLine});
    EXPECT_EQ(SelfTest::lines[7], "ok    the Character and Paragraph settings are kept in a Vintorcraft Picture file "
                                  "(caps 2, shift 5.0)");
    // The box is the part to compare with the next test, where the drag starts on a text and the
    // answer is 300.0 at 20.0.
    EXPECT_NE(SelfTest::lines[8].find("(box 200.0 at 40.0; panel: "), std::string::npos) << SelfTest::lines[8];
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "11a character paragraph.png"));
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "character.vinpic"));
    EXPECT_TRUE(windowsClosed());
}

TEST_F(TypeChecksRun, ADragThatStartsOnATextEditsItInsteadOfMakingABox) {
    ChangedWindow under([](PictureWindowController& c) {
        // Null when the active layer is not a text, so such windows are left alone.
        if (auto* words = as<TextLayer>(c.doc().active.get())) {
            words->text->y = 200;
            // Drawn again after the move, so that the layer's pixels agree with its new position
            // before the script drags.
            Vector::render(*words);
        }
    });
    SelfTest::character122With(under);
    ASSERT_EQ(SelfTest::lines.size(), 9u);
    EXPECT_TRUE(failed(SelfTest::lines[8])) << SelfTest::lines[8];
    // The width and place are not those of a dragged box, which would be 200.0 at 40.0, so the
    // drag made no new box.
    EXPECT_NE(SelfTest::lines[8].find("(box 300.0 at 20.0; panel: "), std::string::npos) << SelfTest::lines[8];
    EXPECT_EQ(SelfTest::lines[4], smallCapsLine);
    // The failed drag and the small capitals line, which fails here just as in the plain run.
    EXPECT_EQ(SelfTest::failures, 2);
    EXPECT_TRUE(windowsClosed());
}

TEST_F(TypeChecksRun, WarpTextPassesAndWritesItsPictureAndFile) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::warpText123")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 6u);
    EXPECT_EQ(SelfTest::lines[1], "== Warp Text (Vintorcraft Picture 1.22)");
    EXPECT_EQ(SelfTest::checks, 4);
    allPassed();
    // Only the number of styles and the start of the bend 0 answer are fixed; what follows may
    // vary.
    EXPECT_NE(SelfTest::lines[3].find("(15 styles bend it; bend 0 "), std::string::npos) << SelfTest::lines[3];
    EXPECT_NE(SelfTest::lines[4].find("(warped true, kept true, undone true, step "), std::string::npos)
        << SelfTest::lines[4];
    EXPECT_EQ(SelfTest::lines[5], "ok    Cancel in Warp Text puts the text back as it was");
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "12a warp text.png"));
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "warp.vinpic"));
    EXPECT_TRUE(windowsClosed());
}

TEST_F(TypeChecksRun, WarpTextWithTheBackgroundActiveWarpsNothingAndFailsBoth) {
    // Makes the bottom layer active, which is not a text, so the Warp Text command has nothing to
    // bend.
    ChangedWindow background([](PictureWindowController& c) { c.doc().active = c.doc().layers.front(); });
    SelfTest::warpText123With(background);
    ASSERT_EQ(SelfTest::lines.size(), 6u);
    // These two checks run before the script opens its window, so the changed active layer cannot
    // reach them. The test without a window shows the same: both come before the line that says no
    // picture opened.
    EXPECT_TRUE(passed(SelfTest::lines[2])) << SelfTest::lines[2];
    EXPECT_TRUE(passed(SelfTest::lines[3])) << SelfTest::lines[3];
    EXPECT_TRUE(failed(SelfTest::lines[4])) << SelfTest::lines[4];
    // All three answers are false, where the passing run has true for each: nothing was warped, so
    // there was nothing to keep or undo.
    EXPECT_NE(SelfTest::lines[4].find("(warped false, kept false, undone false, step "), std::string::npos)
        << SelfTest::lines[4];
    EXPECT_TRUE(failed(SelfTest::lines[5])) << SelfTest::lines[5];
    EXPECT_TRUE(windowsClosed());
}

TEST_F(TypeChecksRun, PathTypePassesAndWritesItsPictureAndFile) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::pathType124")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 9u);
    EXPECT_EQ(SelfTest::lines[1], "== Type on a path, vertical type (Vintorcraft Picture 1.23)");
    EXPECT_EQ(SelfTest::checks, 7);
    allPassed();
    EXPECT_EQ(SelfTest::lines[5], "ok    major 30: type on a path moves its path with the layer (20, 55, 70, 35)");
    // The start on the path, 206, is fixed, while the drawn measure after it is left open. Without
    // a work path the same line says false and 0.
    EXPECT_NE(SelfTest::lines[7].find("(on a path true, starts 206, drawn "), std::string::npos) << SelfTest::lines[7];
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "12b type on path.png"));
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "path-type.vinpic"));
    EXPECT_TRUE(windowsClosed());
}

TEST_F(TypeChecksRun, WithoutTheWorkPathTheTypeToolStartsPlainText) {
    // Takes the work path away as soon as the window is up, before the script clicks with the Type
    // tool.
    ChangedWindow pathless([](PictureWindowController& c) { c.doc().setWorkPath(std::nullopt); });
    SelfTest::pathType124With(pathless);
    ASSERT_EQ(SelfTest::lines.size(), 9u);
    EXPECT_TRUE(failed(SelfTest::lines[7])) << SelfTest::lines[7];
    EXPECT_NE(SelfTest::lines[7].find("(on a path false, starts 0, "), std::string::npos) << SelfTest::lines[7];
    // The plain text it made is kept as plain text, beside the vertical one.
    EXPECT_TRUE(passed(SelfTest::lines[8])) << SelfTest::lines[8];
    EXPECT_EQ(SelfTest::failures, 1);
    EXPECT_TRUE(windowsClosed());
}

TEST_F(TypeChecksRun, WithoutAWindowEachAreaSaysSoOnceAfterItsEngineChecks) {
    struct Case {
        void (*area)(CheckDriver&);
        size_t lines;
        std::string last;
    };
    // The line counts include the blank line and the title. Warp Text's 5 are those two, two
    // checks that need no window, and the failed one. The audit's 3 end with a passed check, as it
    // writes no line about a missing window.
    for (const Case& c : {Case{SelfTest::audit116With, 3,
                               "ok    Print fits and centres the picture in the part of the sheet the printer can "
                               "reach ((30.0, 0.0, 480.0, 720.0))"},
                          Case{SelfTest::character122With, 9, "FAIL  a picture for the Type tool opens"},
                          Case{SelfTest::warpText123With, 5, "FAIL  a picture for Warp Text opens"},
                          Case{SelfTest::pathType124With, 8, "FAIL  a picture for path type opens"}}) {
        // Cleared for each area, so the count and the last line belong to that area alone.
        SelfTest::lines.clear();
        SelfTest::failures = 0;
        NoTypeWindow none;
        c.area(none);
        ASSERT_EQ(SelfTest::lines.size(), c.lines) << c.last;
        EXPECT_EQ(SelfTest::lines.back(), c.last);
        // Counts the lines about opening a picture: one for the three areas that end in FAIL and
        // none for the audit. An area that tried again and complained twice would be caught here.
        EXPECT_EQ(std::ranges::count_if(SelfTest::lines, [](const std::string& line) {
                      return line.ends_with(" opens");
                  }),
                  c.last.rfind("FAIL", 0) == 0 ? 1 : 0)
            << c.last;
    }
}

// A text layer with one block of opaque black painted straight into its pixels, so the measure is
// tested without any font or text drawing.
std::shared_ptr<TextLayer> inkLayer(const RectI& block) {
    auto layer = std::make_shared<TextLayer>();
    layer->pixels->fill(block, 0xFF000000u);
    return layer;
}

TEST(TypeCheckMeasures, InkTopLooksFortyColumnsEitherSideWithinTheInk) {
    // The block is x, y, width and height: columns 100 to 119 and rows 30 to 39, so the top to be
    // found is 30.
    const auto layer = inkLayer({100, 30, 20, 10});
    layer->pixels->fill({150, 12, 5, 5}, 0x80000000u); // alpha 128 is not ink
    // The largest int64 stands for no ink found, so it can never be taken for a real row.
    constexpr int64_t none = std::numeric_limits<int64_t>::max();
    struct Case {
        int64_t x;
        int64_t top;
    };
    // The edges are exact. From 60 the reach of 40 ends on column 100, the first with ink, and
    // from 59 on 99. From 159 it begins on 119, the last with ink, and from 160 on 120. The reach
    // from 110 also takes in the faint block at column 150, whose top of 12 must not win over 30.
    for (const Case& c : {Case{110, 30}, Case{60, 30}, Case{59, none}, Case{159, 30}, Case{160, none},
                          Case{300, none}})
        EXPECT_EQ(SelfTest::TypeChecks::inkTop(*layer, c.x), c.top) << c.x;
    EXPECT_EQ(SelfTest::TypeChecks::inkTop(TextLayer(), 100), none);
}

TEST(TypeCheckMeasures, LineEndsKeepEachLinesRightmostCaretTopLineFirst) {
    using SelfTest::TypeChecks::CaretAt;
    // Heights that differ by less than a thousandth belong to one line, so 50.0004, 50 and 50.0002
    // are together. The lower line is listed first and its rightmost caret is in the middle, so
    // neither order can be taken from the input.
    const std::vector<CaretAt> carets = {{20, 50.0004}, {60, 50}, {40, 50.0002}, {20, 10}, {90, 10}, {500, 90}};
    // The count limits how many carets are read. The first five give 90 for the line at 10 and 60
    // for the line at 50; the sixth adds a line of its own ending at 500.
    EXPECT_EQ(SelfTest::TypeChecks::lineEnds(carets, 5), (std::vector<double>{90, 60}));
    EXPECT_EQ(SelfTest::TypeChecks::lineEnds(carets, 6), (std::vector<double>{90, 60, 500}));
    // The count may be larger than the number of carets given; with none there are no lines.
    EXPECT_TRUE(SelfTest::TypeChecks::lineEnds({}, 84).empty());
}

TEST(TypeCheckMeasures, JustifyIsJudgedLineByLine) {
    // Where the three lines end when set left. The right edge passed below is 420, and each case
    // is judged by how far the lines moved from here towards it.
    const std::vector<double> left = {380, 390, 200};
    struct Case {
        std::vector<double> justify, all;
        bool ok;
        const char* what;
    };
    // Each line but the last has to reach 420 or stay at its left-set end: 390 passes and 400 does
    // not. Justify must leave the last line at 200, and Justify All must carry it clearly further:
    // 260 is enough and 210 is not. The other lines have to agree between the two, so 420 against
    // 421.5 fails, and a missing line fails the whole comparison.
    for (const Case& c : {Case{{420, 420, 200}, {420, 420, 260}, true, "spread, last line left"},
                          Case{{420, 390, 200}, {420, 390, 260}, true, "a line left alone"},
                          Case{{420, 400, 200}, {420, 400, 260}, false, "a line half spread"},
                          Case{{420, 420, 230}, {420, 420, 260}, false, "Justify moved the last line"},
                          Case{{420, 420, 200}, {420, 420, 210}, false, "Justify All left the last line"},
                          Case{{400, 420, 200}, {400, 420, 260}, false, "the first line half spread"},
                          Case{{420, 420, 200}, {420, 421.5, 260}, false, "the two justifies differ"},
                          Case{{420, 420}, {420, 420, 260}, false, "a line missing"}})
        EXPECT_EQ(SelfTest::TypeChecks::justifiedEnds(left, c.justify, c.all, 420), c.ok) << c.what;
    // Refused even though the line reaches 420 and then goes further: a single line is also the
    // last one, so there is nothing spread to judge.
    EXPECT_FALSE(SelfTest::TypeChecks::justifiedEnds({380}, {420}, {440}, 420)) << "one line is no paragraph";
}

TEST(TypeCheckOrder, TheAreasRunInTheirPositions) {
    // Returns null for a number the order does not have, which the assertion in the loop turns
    // into a failure that names the number.
    const auto at = [](int number) -> const SelfTest::Position* {
        for (const SelfTest::Position& p : SelfTest::fullOrder())
            if (p.number == number) return &p;
        return nullptr;
    };
    struct Case {
        int number;
        SelfTest::Area area;
        std::string_view entry;
    };
    for (const Case& c : {Case{17, SelfTest::audit116, "SelfTest::audit116"},
                          Case{23, SelfTest::character122, "SelfTest::character122"},
                          Case{24, SelfTest::warpText123, "SelfTest::warpText123"},
                          Case{25, SelfTest::pathType124, "SelfTest::pathType124"}}) {
        const SelfTest::Position* p = at(c.number);
        ASSERT_NE(p, nullptr) << c.number;
        // The entry is the name that areaOf is given in the tests above, so it is compared as text
        // and the function by its address.
        EXPECT_EQ(p->entry, c.entry);
        EXPECT_EQ(p->area, c.area);
        // None of the four may name another position as the one that runs it; 0 is the value
        // expected for that.
        EXPECT_EQ(p->runBy, 0);
    }
}

} // namespace
} // namespace vintor
