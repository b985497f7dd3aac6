// The Move tool through a real window and its canvas: picking the layer under
// the pointer, Alt copies, lifting the selected pixels, Shift drags, the
// refusals and the arrow keys.
#include "ToolWindow.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

class MoveToolCanvas : public ToolWindowTest {
protected:
    void TearDown() override {
        ToolWindowTest::TearDown();
        UserDefaults::standard().remove("view.snap");
    }

    // The layers in a 40 x 30 picture, the Move tool chosen; snapping off so
    // drags move exactly as far as the pointer.
    std::shared_ptr<MoveTool> open(std::vector<LayerPtr> layers) {
        Prefs::set("view.snap", 0);
        openLayers(std::move(layers), 40, 30);
        settle();
        auto move = toolOf<MoveTool>(Tools::move);
        c->selectTool(move.get());
        return move;
    }

    // Press, three moves and release, the keys held throughout.
    void drag(QPointF from, QPointF by, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, from, keys);
        for (int i = 1; i <= 3; ++i) mouse(QEvent::MouseMove, from + by * i / 3, keys);
        mouse(QEvent::MouseButtonRelease, from + by, keys);
    }
    void click(QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier) { drag(at, {0, 0}, keys); }

    std::string undoTitle() const { return held->history().undoTitle(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const LayerPtr& layer : held->layers) out.push_back(layer->name);
        return out;
    }
    static uint32_t alphaAt(const LayerPtr& layer, int64_t x, int64_t y) {
        return std::static_pointer_cast<RasterLayer>(layer)->pixels->get(x, y) >> 24;
    }
};

std::shared_ptr<RasterLayer> named(const char* name, std::shared_ptr<RasterLayer> layer) {
    layer->name = name;
    return layer;
}

// A layer with one square of opaque blue.
std::shared_ptr<RasterLayer> square(const char* name, const RectI& r) {
    auto layer = named(name, std::make_shared<RasterLayer>());
    layer->pixels->fill(r, 0xFF2050D0u);
    return layer;
}

} // namespace

// Base is opaque; Mid, the active layer, is empty; Top has alpha 19 on its
// left half and 20 on its right. A click picks the topmost layer whose pixel
// has alpha 20 or more, unless Ctrl flips the setting or the click is inside
// the selection.
TEST_F(MoveToolCanvas, AClickPicksTheLayerVisiblyUnderThePointerAndCtrlFlipsThePicking) {
    struct Case {
        const char* what;
        double x;
        bool autoSelect;
        Qt::KeyboardModifiers keys;
        double topOpacity;
        bool inSelection;
        const char* active;
    };
    const Case cases[] = {
        {"alpha 19 is seen through", 5.5, true, Qt::NoModifier, 1, false, "Base"},
        {"alpha 20 is picked", 25.5, true, Qt::NoModifier, 1, false, "Top"},
        {"Ctrl turns picking off", 25.5, true, Qt::ControlModifier, 1, false, "Mid"},
        {"picking off", 25.5, false, Qt::NoModifier, 1, false, "Mid"},
        {"Ctrl turns picking on", 25.5, false, Qt::ControlModifier, 1, false, "Top"},
        {"a layer at opacity 0.02 is never picked", 25.5, true, Qt::NoModifier, 0.02, false, "Base"},
        {"a click inside the selection keeps the layer", 25.5, true, Qt::NoModifier, 1, true, "Mid"},
    };
    for (const Case& k : cases) {
        auto top = named("Top", paintedLayer(40, 30, [](int64_t x, int64_t) {
                             return x < 20 ? 0x13FF0000u : 0x14FF0000u;
                         }));
        top->opacity = k.topOpacity;
        auto mid = named("Mid", std::make_shared<RasterLayer>());
        auto move = open({named("Base", paintedLayer(40, 30, [](int64_t, int64_t) { return 0xFF00FF00u; })), mid, top});
        held->active = mid;
        if (k.inSelection) held->selection = Select::rect(40, 30, RectI(20, 0, 20, 30));
        move->autoSelect = k.autoSelect;
        click({k.x, 10.5}, k.keys);
        EXPECT_EQ(held->active->name, k.active) << k.what;
        EXPECT_EQ(steps(), 0) << k.what << ": a click moves nothing";
        closeAllPictures();
    }
}

// Alt-drag of two picked layers copies each directly above its source as
// "... copy", moves the copies and records one step "Move Copy".
TEST_F(MoveToolCanvas, AltDragMovesCopiesAboveTheirLayersAsOneMoveCopyStep) {
    open({square("A", {2, 2, 4, 4}), square("B", {10, 2, 4, 4}), square("C", {18, 2, 4, 4})});
    held->active = held->layers[0];
    held->picked = {held->layers[2]->id};
    // Pressed where no layer shows, so nothing else is picked.
    drag({30.5, 20.5}, {5, 3}, Qt::AltModifier);
    ASSERT_EQ(names(), (std::vector<std::string>{"A", "A copy", "B", "C", "C copy"}));
    EXPECT_EQ(held->layers[0]->bounds(), RectI(2, 2, 4, 4));
    EXPECT_EQ(held->layers[1]->bounds(), RectI(7, 5, 4, 4));
    EXPECT_EQ(held->layers[3]->bounds(), RectI(18, 2, 4, 4));
    EXPECT_EQ(held->layers[4]->bounds(), RectI(23, 5, 4, 4));
    EXPECT_EQ(held->active, held->layers[1]);
    EXPECT_EQ(held->picked, std::set<int64_t>{held->layers[4]->id});
    EXPECT_NE(held->layers[1]->id, held->layers[0]->id);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Move Copy");
    c->undoStep();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
}

// An Alt-click that never moves drops its copies and records nothing; an edit
// still waiting to be recorded (a fill change) is recorded first and kept.
TEST_F(MoveToolCanvas, AnAltClickLeavesNoCopiesAndKeepsAnEditWaitingToBeRecorded) {
    open({square("A", {2, 2, 4, 4}), square("B", {10, 2, 4, 4})});
    click({30.5, 20.5}, Qt::AltModifier);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(steps(), 0);

    c->setFill(0.5);
    ASSERT_EQ(c->pendingStep(), "Fill Opacity");
    click({30.5, 20.5}, Qt::AltModifier);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(held->active->fill, 0.5) << "the fill change survives the dropped copies";
    EXPECT_EQ(c->pendingStep(), "");
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Fill Opacity");
}

// With a selection on a plain pixel layer a drag lifts the selected pixels,
// a feathered column only half, and carries the outline with them; undo puts
// both back.
TEST_F(MoveToolCanvas, DraggingInsideASelectionLiftsItsPixelsWithTheFeatherAndCarriesTheOutline) {
    // Opaque red in the top half only, so moved pixels land on transparency.
    auto layer = named("Red", paintedLayer(40, 30, [](int64_t, int64_t y) { return y < 15 ? 0xFFFF0000u : 0u; }));
    open({layer});
    auto s = std::make_shared<Selection>(40, 30);
    for (int64_t y = 2; y < 12; ++y) {
        for (int64_t x = 10; x < 20; ++x) s->a[y * 40 + x] = 255;
        s->a[y * 40 + 20] = 128;
    }
    held->selection = s;
    held->history().reset("New");
    drag({12.5, 5.5}, {0, 12});

    EXPECT_EQ(alphaAt(layer, 12, 5), 0u) << "a hole where the pixels were";
    EXPECT_NEAR(double(alphaAt(layer, 20, 5)), 127, 1) << "the feathered column keeps what was not selected";
    EXPECT_EQ(alphaAt(layer, 25, 5), 255u) << "outside the selection";
    EXPECT_EQ(std::static_pointer_cast<RasterLayer>(layer)->pixels->get(12, 17), 0xFFFF0000u);
    EXPECT_EQ(alphaAt(layer, 20, 20), 128u) << "the feathered column carries half";
    EXPECT_EQ(alphaAt(layer, 21, 20), 0u);
    ASSERT_TRUE(held->selection);
    EXPECT_EQ(held->selection->bounds(), RectI(10, 14, 11, 10)) << "the outline follows";
    EXPECT_EQ(held->selection->at(20, 20), 128);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Move");

    c->undoStep();
    EXPECT_EQ(alphaAt(held->layers[0], 12, 5), 255u);
    EXPECT_EQ(alphaAt(held->layers[0], 20, 20), 0u);
    ASSERT_TRUE(held->selection);
    EXPECT_EQ(held->selection->bounds(), RectI(10, 2, 11, 10));
}

// Each refusal says why in the status bar and changes nothing.
TEST_F(MoveToolCanvas, RefusalsSayWhyAndMoveNothing) {
    struct Case {
        const char* what;
        std::function<void(Document&)> setUp;
        const char* message;
    };
    const Case cases[] = {
        {"a position-locked child in the moved group",
         [](Document& d) {
             auto group = std::make_shared<GroupLayer>();
             group->name = "Group";
             auto child = d.layers[0];
             child->lockMove = true;
             group->children = {child};
             d.layers = {group};
             d.renumber(*group);
             d.active = group;
         },
         "A layer's position is locked."},
        {"a selection on a layer with locked pixels",
         [](Document& d) {
             d.layers[0]->lockPixels = true;
             d.selection = Select::rect(40, 30, RectI(0, 0, 10, 10));
         },
         "This layer's pixels are locked."},
        {"an alpha channel being edited",
         [](Document& d) {
             d.channels.push_back(AlphaChannel::of(nullptr, "Alpha 1"));
             d.editChannel = 0;
         },
         "An alpha channel is picked: the Move tool moves layers. Click the RGB row (Ctrl+2) or a layer first."},
    };
    for (const Case& k : cases) {
        open({square("A", {2, 2, 4, 4})});
        k.setUp(*held);
        held->history().reset("New");
        c->reloadLayers();
        drag({3.5, 3.5}, {6, 4});
        EXPECT_EQ(message(), k.message) << k.what;
        EXPECT_EQ(steps(), 0) << k.what;
        EXPECT_EQ(held->layers[0]->bounds(), RectI(2, 2, 4, 4)) << k.what;
        EXPECT_EQ(alphaAt(held->layers[0]->as<GroupLayer>() ? held->layers[0]->as<GroupLayer>()->children[0]
                                                             : held->layers[0],
                          3, 3),
                  255u)
            << k.what;
        closeAllPictures();
    }
}

// Shift keeps the larger component of the drag; equal ones go down.
TEST_F(MoveToolCanvas, ShiftKeepsADragStraight) {
    struct Case {
        QPointF by;
        RectI bounds;
    };
    const Case cases[] = {{{10, 3}, {12, 2, 4, 4}}, {{3, 3}, {2, 5, 4, 4}}, {{-2, 9}, {2, 11, 4, 4}}};
    open({square("A", {2, 2, 4, 4})});
    for (const Case& k : cases) {
        drag({3.5, 3.5}, k.by, Qt::ShiftModifier);
        EXPECT_EQ(held->layers[0]->bounds(), k.bounds) << k.by.x() << ", " << k.by.y();
        EXPECT_EQ(undoTitle(), "Move");
        c->undoStep();
        EXPECT_EQ(held->layers[0]->bounds(), RectI(2, 2, 4, 4));
    }
}

// With a selection the arrow keys nudge the selected pixels and the outline,
// Shift by exactly ten, one step "Nudge" a press.
TEST_F(MoveToolCanvas, ArrowKeysNudgeTheSelectedPixelsWithTheirOutline) {
    auto move = open({square("A", {2, 2, 4, 4})});
    held->selection = Select::rect(40, 30, RectI(2, 2, 2, 4));
    ToolKey right;
    right.code = ToolKey::Code::right;
    right.shift = true;
    EXPECT_TRUE(move->keyDown(right));
    EXPECT_EQ(held->layers[0]->bounds(), RectI(4, 2, 10, 4)) << "half left behind, half moved ten";
    EXPECT_EQ(alphaAt(held->layers[0], 2, 3), 0u);
    EXPECT_EQ(alphaAt(held->layers[0], 12, 3), 255u);
    EXPECT_EQ(alphaAt(held->layers[0], 14, 3), 0u);
    ASSERT_TRUE(held->selection);
    EXPECT_EQ(held->selection->bounds(), RectI(12, 2, 2, 4));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Nudge");
}

// A selection does not lift from a text layer: the whole layer and its text
// position move, and the outline stays where it was.
TEST_F(MoveToolCanvas, ASelectionOnATextLayerMovesTheWholeLayerAndLeavesTheOutline) {
    auto text = std::make_shared<TextLayer>();
    text->name = "T";
    text->text = std::make_shared<TextSpec>();
    text->text->text = "T";
    text->text->x = 2.25;
    text->text->y = 3;
    text->pixels->fill({2, 2, 4, 4}, 0xFF000000u);
    open({text});
    held->selection = Select::rect(40, 30, RectI(0, 0, 3, 3));
    held->history().reset("New");
    drag({4.5, 4.5}, {5, 2});
    const auto* moved = held->layers[0]->as<TextLayer>();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->text->x, 7.25);
    EXPECT_EQ(moved->text->y, 5);
    ASSERT_TRUE(held->selection);
    EXPECT_EQ(held->selection->bounds(), RectI(0, 0, 3, 3));
    EXPECT_EQ(undoTitle(), "Move");
}

// Alt-drag with a selection while a plain layer's mask is edited duplicates
// the layer, edits its pixels again and moves a copy of the selected pixels
// inside the duplicate: one step "Move Copy".
TEST_F(MoveToolCanvas, AltDragWhileEditingAMaskMovesACopyOfTheSelectedPixelsInADuplicate) {
    auto layer = square("A", {2, 2, 6, 6});
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    open({layer});
    held->editMask = true;
    held->selection = Select::rect(40, 30, RectI(2, 2, 3, 6));
    held->history().reset("New");
    drag({3.5, 3.5}, {10, 0}, Qt::AltModifier);
    ASSERT_EQ(names(), (std::vector<std::string>{"A", "A copy"}));
    EXPECT_FALSE(held->editMask);
    EXPECT_EQ(held->active, held->layers[1]);
    EXPECT_EQ(held->layers[0]->bounds(), RectI(2, 2, 6, 6));
    EXPECT_EQ(held->layers[1]->bounds(), RectI(2, 2, 13, 6)) << "the copy keeps its pixels and gains the moved part";
    EXPECT_EQ(alphaAt(held->layers[1], 3, 3), 255u);
    EXPECT_EQ(alphaAt(held->layers[1], 13, 3), 255u);
    EXPECT_EQ(alphaAt(held->layers[1], 10, 3), 0u);
    EXPECT_EQ(held->selection->bounds(), RectI(12, 2, 3, 6));
    EXPECT_EQ(undoTitle(), "Move Copy");
}
