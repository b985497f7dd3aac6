// The Shape tool through a real window and its canvas: the new layer and its
// one step, Shift and Alt boxes, Shift lines, drags too small to keep, the
// fill colour, and option edits beside a drag.
#include "ToolWindow.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Sends mouse events to the canvas of a real window and reads the outcome back from the document
// in held: its layers, its active layer and its undo steps. Each test calls open() first, which
// makes the picture and selects the tool, then uses press(), moveTo() and drag(), or sends the
// release itself when it needs to look at the document in mid-drag. Settings of the tool, such as
// its kind, are set straight on its style before the press.
class ShapeToolCanvas : public ToolWindowTest {
protected:
    void TearDown() override {
        ToolWindowTest::TearDown();
        // open() writes this setting, which is stored outside the window, so it is removed to keep
        // one test's choice from reaching the next.
        UserDefaults::standard().remove("view.snap");
    }

    // A 300 x 200 picture of one empty layer, the Shape tool chosen; snapping
    // off unless asked for, so boxes follow the pointer exactly.
    void open(bool snap = false) {
        Prefs::set("view.snap", snap ? 1 : 0);
        openLayers({}, 300, 200);
        settle();
        tool = toolOf<ShapeTool>(Tools::shape);
        ASSERT_TRUE(tool);
        c->selectTool(tool.get());
    }

    void press(QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier) { mouse(QEvent::MouseButtonPress, at, keys); }
    // Three moves to `to`, the keys held.
    void moveTo(QPointF from, QPointF to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        // From 100 to 150 the stops are about 116.7, 133.3 and 150. The last one lands on the end
        // point, so a release there adds no movement.
        for (int i = 1; i <= 3; ++i) mouse(QEvent::MouseMove, from + (to - from) * i / 3, keys);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        press(from, keys);
        moveTo(from, to, keys);
        mouse(QEvent::MouseButtonRelease, to, keys);
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const LayerPtr& layer : held->layers) out.push_back(layer->name);
        return out;
    }
    // Null when no layer is active, so tests assert on it where a missing shape is a likely
    // failure.
    const ShapeLayer* activeShape() const { return held->active ? held->active->as<ShapeLayer>() : nullptr; }
    // The colour has its alpha in the top byte, so callers shift right by 24 to ask only whether a
    // pixel is painted.
    static uint32_t pixel(const ShapeLayer& layer, int64_t x, int64_t y) { return layer.pixels->get(x, y); }

    std::shared_ptr<ShapeTool> tool;
};

// Width and height carry a sign: a drag up or to the left keeps the press as x and y and gives
// negative sizes, so swapping the corners round would fail here.
void expectBox(const ShapeSpec& s, double x, double y, double w, double h, double tolerance = 1e-9) {
    EXPECT_NEAR(s.x, x, tolerance);
    EXPECT_NEAR(s.y, y, tolerance);
    EXPECT_NEAR(s.w, w, tolerance);
    EXPECT_NEAR(s.h, h, tolerance);
}

} // namespace

TEST_F(ShapeToolCanvas, EachDragAddsOneNamedLayerAndOneStepTitledByItsKind) {
    open();
    c->setForeColour(0xFFC02010);
    drag({20, 30}, {80, 70});
    const ShapeLayer* first = activeShape();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "Rectangle 1");
    expectBox(*first->shape, 20, 30, 60, 40);
    EXPECT_EQ(first->shape->fill, 0xFFC02010u) << "the foreground at the press";
    // Radius and outline width are the style's defaults, stored in the shape even though a plain
    // rectangle without an outline shows neither.
    EXPECT_EQ(first->shape->radius, 24);
    EXPECT_EQ(first->shape->strokeWidth, 6);
    EXPECT_EQ(pixel(*first, 50, 50), 0xFFC02010u) << "the layer is drawn";
    // The box ends at x = 80, so 90 lies outside and must stay clear.
    EXPECT_EQ(pixel(*first, 90, 50) >> 24, 0u);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Rectangle");
    EXPECT_FALSE(tool->busy());

    drag({100, 30}, {150, 90});
    ASSERT_NE(activeShape(), nullptr);
    EXPECT_EQ(activeShape()->name, "Rectangle 2");

    tool->style.kind = ShapeKind::star;
    drag({160, 30}, {220, 90});
    // Numbers run per name, so the first star is 1 although two rectangles came before it.
    EXPECT_EQ(activeShape()->name, "Star 1");
    EXPECT_EQ(held->history().undoTitle(), "Star");

    tool->style.kind = ShapeKind::path;
    // The layer takes its name from shapeName, while the undo title comes from the kind and stays
    // "Custom Shape".
    tool->shapeName = "Wide";
    tool->shapeData = "M0 0 H20 V10 H0 Z";
    drag({20, 120}, {60, 180});
    const ShapeLayer* custom = activeShape();
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->name, "Wide 1");
    EXPECT_EQ(custom->shape->pathData, "M0 0 H20 V10 H0 Z");
    EXPECT_FALSE(custom->shape->mirror);
    EXPECT_EQ(held->history().undoTitle(), "Custom Shape");
    // This is the centre of the 40 by 60 box. Had the 20 by 10 outline kept its proportions, it
    // would be 40 by 20 and end at y = 140 when placed at the top.
    EXPECT_EQ(pixel(*custom, 40, 150) >> 24, 255u) << "stretched over the dragged box";
    EXPECT_EQ(steps(), 4);
    // The empty layer the picture opened with, and four shapes.
    EXPECT_EQ(names().size(), 5u);

    ASSERT_TRUE(held->history().undo());
    EXPECT_EQ(names().size(), 4u) << "one undo takes the whole shape back";
}

TEST_F(ShapeToolCanvas, ShiftAndAltShapeTheBox) {
    struct Case {
        const char* name;
        ShapeKind kind;
        QPointF from, to;
        Qt::KeyboardModifiers keys;
        double x, y, w, h;
    };
    // In "both", the pointer moves by -10 and 4; Shift makes that -10 and 10, then Alt doubles it
    // about the press, giving 160, 90 and -20 by 20. The custom outline is twice as wide as high,
    // so a drag of 100 by 100 leaves 100 by 50, and one of 100 by -20 leaves 40 by -20, still
    // pointing upwards.
    const Case cases[] = {
        {"Shift keeps the drag's directions", ShapeKind::rectangle, {100, 100}, {80, 90}, Qt::ShiftModifier,
         100, 100, -20, -20},
        {"Shift takes the longer side", ShapeKind::ellipse, {100, 100}, {130, 110}, Qt::ShiftModifier,
         100, 100, 30, 30},
        {"Alt centres on the press", ShapeKind::rectangle, {50, 50}, {60, 54}, Qt::AltModifier, 40, 46, 20, 8},
        {"both", ShapeKind::polygon, {150, 100}, {140, 104}, Qt::ShiftModifier | Qt::AltModifier,
         160, 90, -20, 20},
        {"a custom shape keeps its proportions", ShapeKind::path, {100, 50}, {200, 150}, Qt::ShiftModifier,
         100, 50, 100, 50},
        {"fitting inside a tall box", ShapeKind::path, {100, 50}, {140, 150}, Qt::ShiftModifier,
         100, 50, 40, 20},
        {"upwards, fitting inside a wide box", ShapeKind::path, {100, 150}, {200, 130}, Qt::ShiftModifier,
         100, 150, 40, -20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        open();
        tool->style.kind = k.kind;
        tool->shapeData = "M0 0 H20 V10 H0 Z";
        drag(k.from, k.to, k.keys);
        ASSERT_NE(activeShape(), nullptr);
        expectBox(*activeShape()->shape, k.x, k.y, k.w, k.h);
        EXPECT_EQ(steps(), 1);
        closeAllPictures();
    }
}

TEST_F(ShapeToolCanvas, ShiftTurnsALineToTheNearestMultipleOf45Degrees) {
    struct Case {
        double degrees;
        double expected;
    };
    // Each angle has one clear nearest multiple: 160 is 20 from 180 but 25 from 135, and -100 is
    // 10 from -90.
    for (const Case& k : {Case{40, 45}, Case{10, 0}, Case{-100, -90}, Case{160, 180}}) {
        SCOPED_TRACE(k.degrees);
        open();
        tool->style.kind = ShapeKind::line;
        // A length of 60 keeps the end inside the 300 by 200 picture at every angle.
        const double r = 60, a = k.degrees * std::numbers::pi / 180;
        const QPointF from{150, 100}, to{150 + r * std::cos(a), 100 + r * std::sin(a)};
        press(from, Qt::ShiftModifier);
        moveTo(from, to, Qt::ShiftModifier);
        const ShapeLayer* drawing = activeShape();
        ASSERT_NE(drawing, nullptr);
        EXPECT_FALSE(drawing->pixels->bounds().isEmpty()) << "drawn during the drag";
        // The layer is already there and drawn, but the undo step is recorded only at the release.
        EXPECT_EQ(steps(), 0);
        mouse(QEvent::MouseButtonRelease, to, Qt::ShiftModifier);
        const ShapeSpec& s = *activeShape()->shape;
        const double b = k.expected * std::numbers::pi / 180;
        // The line is turned with its length kept. Projecting it on the new direction would
        // shorten 60 to about 59.8 in the first case, well outside the tolerance.
        expectBox(s, 150, 100, r * std::cos(b), r * std::sin(b), 1e-3);
        EXPECT_EQ(held->history().undoTitle(), "Line");
        closeAllPictures();
    }
    open();
    tool->style.kind = ShapeKind::line;
    // Alt does not centre a line as it does a box: it still starts at the press, and the fractions
    // of the end point are kept.
    drag({10, 10}, {50.4, 30.3}, Qt::AltModifier);
    expectBox(*activeShape()->shape, 10, 10, 40.4, 20.3, 1e-3);
}

TEST_F(ShapeToolCanvas, DragsUnderTwoPixelsLeaveNeitherLayerNorStep) {
    struct Case {
        const char* name;
        ShapeKind kind;
        QPointF to;
    };
    // All start at (100, 100). A box is dropped when either side is under 2, so 1 by 40 and 60 by
    // 1 both go; the line goes because 1 + 0.6 is under 2.
    const Case cases[] = {
        {"a click", ShapeKind::rectangle, {100, 100}},
        {"too narrow", ShapeKind::ellipse, {101, 140}},
        {"too low", ShapeKind::rectangle, {160, 101}},
        {"a short line", ShapeKind::line, {101, 100.6}},
        {"a flat custom shape", ShapeKind::path, {140, 100}},
    };
    open();
    // One kept shape comes first, so the checks below can show that a dropped drag hands back the
    // earlier active layer and undo title.
    drag({10, 10}, {40, 40});
    const std::vector<std::string> before = names();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tool->style.kind = k.kind;
        drag({100, 100}, k.to);
        EXPECT_EQ(names(), before);
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(held->history().undoTitle(), "Rectangle");
        EXPECT_EQ(held->active->name, "Rectangle 1");
        EXPECT_FALSE(tool->busy());
    }
    tool->style.kind = ShapeKind::line;
    // Neither 1.2 nor 1 reaches 2 alone, but their sum does: a line is measured by the sum, not
    // side by side like a box.
    drag({100, 100}, {101.2, 101});
    EXPECT_EQ(steps(), 2) << "a line of |w| + |h| of 2 is kept";
}

TEST_F(ShapeToolCanvas, UndoOrAToolSwitchDuringADragDropsOnlyTheShape) {
    open();
    drag({10, 10}, {40, 40});
    for (const char* how : {"undo", "switch"}) {
        SCOPED_TRACE(how);
        // Chosen again on each pass, so the press reaches the Shape tool whatever the pass before
        // left selected.
        c->selectTool(tool.get());
        press({100, 100});
        moveTo({100, 100}, {150, 150});
        ASSERT_TRUE(tool->busy());
        // The empty layer, the kept rectangle and the one still being drawn.
        ASSERT_EQ(names().size(), 3u);
        if (std::string(how) == "undo")
            c->undoStep();
        else
            c->selectTool(toolOf<Tool>(Tools::move).get());
        EXPECT_FALSE(tool->busy());
        EXPECT_EQ(names().size(), 2u);
        EXPECT_EQ(steps(), 1) << "the earlier shape stays";
        // The button comes up after the drag has already ended. This late release must neither
        // bring the shape back nor record a step.
        mouse(QEvent::MouseButtonRelease, {150, 150}, Qt::NoModifier);
        EXPECT_EQ(names().size(), 2u);
        EXPECT_EQ(steps(), 1);
    }
}

TEST_F(ShapeToolCanvas, ANewShapeTakesTheForegroundUntilAFillIsChosen) {
    open();
    c->setForeColour(0xFF00FF00);
    drag({10, 10}, {40, 40});
    EXPECT_EQ(activeShape()->shape->fill, 0xFF00FF00u);
    c->setForeColour(0xFF0000FF);
    drag({50, 10}, {90, 40});
    EXPECT_EQ(activeShape()->shape->fill, 0xFF0000FFu);

    c->activate(held->layers.front());
    // While this is false, a press takes the fill from the foreground. Once true the style's own
    // fill is used, so the foreground set below has no effect on the next shape.
    tool->fillChosen = true;
    tool->change("Shape Fill", [](ShapeSpec& s) { s.fill = 0xFFAA5500; });
    c->setForeColour(0xFF123456);
    drag({100, 10}, {140, 40});
    EXPECT_EQ(activeShape()->shape->fill, 0xFFAA5500u);
}

TEST_F(ShapeToolCanvas, OptionEditsRedrawTheActiveShapeLayerOneStepPerTitle) {
    open();
    drag({20, 20}, {80, 80});
    const ShapeLayer* layer = activeShape();
    ASSERT_NE(layer, nullptr);
    // The pixel just inside the left edge at x = 20 shows the fill first, so the outline's arrival
    // can be seen there.
    ASSERT_EQ(pixel(*layer, 21, 50), 0xFF000000u);
    // The outline is centred on the edge, so the default width of 6 reaches 3 pixels in and covers
    // x = 21.
    tool->change("Shape Outline", [](ShapeSpec& s) {
        s.hasStroke = true;
        s.stroke = 0xFFFF0000;
    });
    EXPECT_EQ(pixel(*layer, 21, 50), 0xFFFF0000u) << "redrawn at once";
    // Three edits under one title, as from a slider, must end up as a single step holding the last
    // width.
    for (double width : {8.0, 10.0, 12.0})
        tool->change("Outline Width", [width](ShapeSpec& s) { s.strokeWidth = width; });
    // A width of 10 would reach in only to x = 25 and leave this pixel to the fill, so it proves
    // that the last of the three widths was drawn.
    EXPECT_EQ(pixel(*layer, 25, 50), 0xFFFF0000u) << "a 12-pixel outline reaches 6 pixels in";
    tool->change("Corner Radius", [](ShapeSpec& s) { s.radius = 4; });
    // The last edit has no successor with another title to close it, so its step is recorded a
    // little later and the test has to wait.
    ASSERT_TRUE(waitUntil([&] { return c->pendingStep().empty(); }));
    const auto& states = held->history().stateList();
    std::vector<std::string> titles;
    // States 0 and 1 are the opened picture and the first rectangle; the edits begin at 2.
    for (size_t i = 2; i < states.size(); ++i) titles.push_back(states[i]->title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Shape Outline", "Outline Width", "Corner Radius"}));
    EXPECT_EQ(layer->shape->strokeWidth, 12);
    EXPECT_EQ(tool->style.strokeWidth, 12) << "the style follows";

    // During a drag only the style changes.
    press({100, 100});
    moveTo({100, 100}, {150, 150});
    // The layer being drawn is the active one, yet it keeps its 5 sides and no step is left
    // pending. The 9 goes to the style alone.
    tool->change("Sides", [](ShapeSpec& s) { s.sides = 9; });
    EXPECT_TRUE(c->pendingStep().empty());
    EXPECT_EQ(activeShape()->shape->sides, 5) << "not the shape being drawn";
    mouse(QEvent::MouseButtonRelease, {150, 150}, Qt::NoModifier);
    EXPECT_EQ(tool->style.sides, 9);
}

TEST_F(ShapeToolCanvas, AnOptionEditJustBeforeAPressIsKeptWhenTheShapeIsDropped) {
    struct Case {
        const char* name;
        bool undoDuringDrag;
    };
    for (const Case& k : {Case{"a click", false}, Case{"an undo during the drag", true}}) {
        SCOPED_TRACE(k.name);
        open();
        drag({20, 20}, {80, 80});
        tool->change("Shape Outline", [](ShapeSpec& s) { s.hasStroke = true; });
        // The edit already shows in the layer but is not yet in the history, which is the state
        // the press has to deal with.
        ASSERT_EQ(c->pendingStep(), "Shape Outline");
        // The press records the pending edit as its own step before the new shape starts, so
        // dropping that shape returns to a document that includes the edit.
        press({150, 150});
        EXPECT_TRUE(c->pendingStep().empty()) << "recorded at the press, so no timer fires during the drag";
        if (k.undoDuringDrag) {
            moveTo({150, 150}, {200, 190});
            c->undoStep();
        }
        // For the click this ends a drag of no size; after the undo it is a late release with no
        // drag left to end.
        mouse(QEvent::MouseButtonRelease, {150, 150}, Qt::NoModifier);
        ASSERT_EQ(names().size(), 2u);
        const ShapeLayer* layer = activeShape();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->name, "Rectangle 1");
        EXPECT_TRUE(layer->shape->hasStroke) << "the edit survives the dropped shape";
        EXPECT_EQ(held->history().undoTitle(), "Shape Outline");
        // The rectangle and its outline edit; the dropped shape adds none.
        EXPECT_EQ(steps(), 2);
        closeAllPictures();
    }
}

TEST_F(ShapeToolCanvas, ThePressAlwaysSnapsAndShiftFreesTheMovingCorner) {
    open(true);
    held->guides = {{.vertical = true, .at = 120}, {.vertical = false, .at = 60}, {.vertical = true, .at = 200}};
    // Three screen points off a guide: within reach of snapping, and at least
    // half a pixel away at any zoom the window may show.
    const double near = 3 / c->viewScale();
    // With at least half a pixel, 80 + near rounds to 81 or more, so the free width below cannot
    // be mistaken for the snapped 80.
    ASSERT_GE(near, 0.5);
    drag({120 + near, 60 - near}, {200 + near, 150});
    // The press snaps to 120, 60 and the moving corner's x to 200. No guide lies near y = 150, so
    // the size is 80 by 90.
    expectBox(*activeShape()->shape, 120, 60, 80, 90);
    drag({120 + near, 60 + near}, {200 + near, 140}, Qt::ShiftModifier);
    const ShapeSpec& free = *activeShape()->shape;
    EXPECT_EQ(free.x, 120);
    EXPECT_EQ(free.y, 60);
    // The press still snaps, but the corner does not: the drag is 80 + near across and 80 down,
    // the longer side wins, and the height follows it.
    EXPECT_EQ(free.w, std::round(80 + near)) << "the corner stays where the pointer is";
    EXPECT_EQ(free.h, free.w);
}

TEST(ShapeToolKinds, TitlesAndAspects) {
    EXPECT_EQ(ShapeTool::title(ShapeKind::roundedRectangle), "Rounded Rectangle");
    EXPECT_EQ(ShapeTool::title(ShapeKind::path), "Custom Shape");
    // A value outside the enum falls back to a plain title.
    EXPECT_EQ(ShapeTool::title(static_cast<ShapeKind>(99)), "Shape");
    struct Case {
        std::optional<std::string> data;
        double aspect;
    };
    // The aspect is the outline's width over its height: 20 / 10 is 2 and 20 / 40 is 0.5. Missing,
    // broken or flat data gives 1, and so does a height of 0.005, which would otherwise make a
    // ratio of 2000.
    const Case cases[] = {
        {"M0 0 H20 V10 H0 Z", 2}, {"M0 0 L10 40 L20 0 Z", 0.5}, {std::nullopt, 1},
        {"M0 0 L", 1},          {"M0 5 H40", 1},            {"M0 0 H10 V0.005 Z", 1},
    };
    for (const Case& k : cases) EXPECT_DOUBLE_EQ(ShapeTool::aspectOf(k.data), k.aspect) << k.data.value_or("none");
}
