// A window's tools, toolbox and kept tool settings, all made from the tool table.
#include "AppTestSupport.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/CropRatioDialog.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/PictureWindowSettings.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// The keys a window's tool settings are kept under.
const char* const toolKeys[] = {"brush",     "eraser",         "fore",           "back",     "sel.feather0",
                                "sel.smooth", "wand.tolerance", "wand.contiguous", "wand.all", "move.auto",
                                "quick.size", "quick.all"};

// Each test opens its own windows through newWindow() and works on the real controller, so the
// tools, the canvas and the history are those the program uses. What tests share is UserDefaults:
// a new window reads its tool settings from there, so a kept value would change the starting state
// of the next test.
class WindowTools : public ::testing::Test {
protected:
    void TearDown() override {
        // Closing comes first, so that whatever the windows stored up to then goes with the keys
        // below.
        closeAllPictures();
        for (const char* key : toolKeys) UserDefaults::standard().remove(key);
    }

    // The picture is 64 by 48, and many expected numbers below rest on that size. The reference
    // stays good only while the window is open, so don't use it after closeAllPictures().
    static PictureWindowController& newWindow() {
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(std::make_shared<Document>(64, 48)));
        return *d->pictureController();
    }
};

} // namespace

TEST_F(WindowTools, EveryRowGivesOneToolInItsFieldItsPlaceAndItsSlot) {
    PictureWindowController& c = newWindow();
    const auto& table = toolTable();
    const auto& slots = c.toolbox->toolSlots();

    // Equal sizes, a find for each row and the distinct count after the loop work together: no
    // field is without a row, no row is without a field, and no two rows share a tool.
    ASSERT_EQ(c.toolFields.size(), table.size()) << "a field the table does not have, or a row without its tool";
    std::set<const Tool*> distinct;
    // Walks c.tools() in step with the toolbox rows. It moves on only for a row that is in the
    // toolbox, so it checks the order as well, and its final value shows that no tool is left
    // over.
    size_t place = 0;
    for (const ToolEntry& row : table) {
        auto found = c.toolFields.find(row.field);
        ASSERT_NE(found, c.toolFields.end()) << row.field;
        const ToolPtr& tool = found->second;
        EXPECT_EQ(tool->id, row.id) << row.field;
        EXPECT_EQ(tool->host.lock().get(), &c) << row.field;
        distinct.insert(tool.get());
        // Counted over all slots. One here and one in the row's own slot mean that the tool stands
        // in no other slot.
        size_t holding = 0;
        for (const auto& slot : slots)
            holding += size_t(std::count(slot.begin(), slot.end(), tool));
        // A row outside the toolbox must be in no slot, and it must leave place where it is.
        if (!row.inToolbox()) {
            EXPECT_EQ(holding, 0u) << row.field;
            continue;
        }
        ASSERT_LT(place, c.tools().size());
        EXPECT_EQ(c.tools()[place++], tool) << row.field;
        // The slots stand in the order of the groups' first rows, so a row's group is its slot.
        ASSERT_LT(size_t(row.group), slots.size()) << row.field;
        EXPECT_EQ(std::count(slots[size_t(row.group)].begin(), slots[size_t(row.group)].end(), tool), 1) << row.field;
        EXPECT_EQ(holding, 1u) << row.field;
    }
    EXPECT_EQ(distinct.size(), table.size());
    EXPECT_EQ(place, c.tools().size());
    // Rows of one group share a slot, so the number of slots is the number of different groups,
    // not of rows.
    std::set<int64_t> groups;
    for (const ToolEntry& row : table)
        if (row.inToolbox()) groups.insert(row.group);
    EXPECT_EQ(slots.size(), groups.size());

    // The toolbox in the table's order.
    std::vector<std::string> order;
    for (const ToolEntry& row : table)
        if (row.inToolbox()) order.push_back(row.id);
    std::vector<std::string> shown;
    for (const ToolPtr& t : c.tools()) shown.push_back(t->id);
    EXPECT_EQ(shown, order);

    // The window's own handles are the table's tools, not copies.
    EXPECT_EQ(c.brushTool, c.toolFields.at(std::string(Tools::brush.field)));
    EXPECT_EQ(c.eraserTool, c.toolFields.at(std::string(Tools::eraser.field)));
    EXPECT_EQ(c.moveTool, c.toolFields.at(std::string(Tools::move.field)));
    EXPECT_EQ(c.transformTool, c.toolFields.at(std::string(Tools::transform.field)));
    EXPECT_EQ(c.tool, c.brushTool.get());
}

// Each tool gets its own value, 77 for the brush and 123 for the eraser, so settings that landed
// on the wrong tool would show. The first window stays open, so save() alone carries the values
// over, not the closing of a window.
TEST_F(WindowTools, KeptSettingsGoThroughTheTablesToolsToTheNextWindow) {
    PictureWindowController& first = newWindow();
    first.toolField<PaintTool>(Tools::brush).brush.size = 77;
    first.toolField<PaintTool>(Tools::eraser).brush.size = 123;
    first.toolField<WandTool>(Tools::wand).tolerance = 9;
    first.toolField<WandTool>(Tools::wand).contiguous = false;
    first.toolField<MoveTool>(Tools::move).autoSelect = false;
    first.toolField<QuickSelectTool>(Tools::quickSelect).size = 55;
    first.toolField<QuickSelectTool>(Tools::quickSelect).allLayers = true;
    WindowSettings::save(first);
    // Looks at the store itself, so the second window's values are known to have a stored source.
    EXPECT_EQ(UserDefaults::standard().integer("wand.tolerance"), 9);

    PictureWindowController& second = newWindow();
    EXPECT_EQ(second.brushTool->brush.size, 77);
    EXPECT_EQ(second.eraserTool->brush.size, 123);
    EXPECT_EQ(second.toolField<WandTool>(Tools::wand).tolerance, 9);
    EXPECT_FALSE(second.toolField<WandTool>(Tools::wand).contiguous);
    EXPECT_FALSE(second.moveTool->autoSelect);
    EXPECT_EQ(second.toolField<QuickSelectTool>(Tools::quickSelect).size, 55);
    EXPECT_TRUE(second.toolField<QuickSelectTool>(Tools::quickSelect).allLayers);
    // The mixer is not kept: it starts with its own brush.
    EXPECT_EQ(second.toolField<MixerBrushTool>(Tools::mixerBrush).brush.size, 40);
}

TEST_F(WindowTools, AltClickWithTheBrushPicksThePicturesColourOverWhite) {
    PictureWindowController& c = newWindow();
    Document& doc = c.doc();
    auto layer = doc.add(std::make_shared<RasterLayer>());
    layer->pixels->fill(RectI(0, 0, 10, 10), 0xFF336699u);
    layer->pixels->fill(RectI(10, 0, 10, 10), 0x80FF0000u);
    c.selectTool(c.brushTool.get());
    // Taken after the fills, so only the clicks below can move it.
    const int64_t steps = doc.history().position();
    struct Case {
        ToolPoint at;
        uint32_t fore;
    };
    // Half-transparent red over white; a clear pixel and a point outside change nothing.
    const std::vector<Case> cases = {{{5.7, 5.2}, 0xFF336699u}, {{12, 3}, 0xFFFF7F7Fu},
                                     {{30, 30}, 0xFFFF7F7Fu},   {{-0.5, 3}, 0xFFFF7F7Fu}};
    // The order matters: all cases share one window, and the last two expect the colour that the
    // second one left.
    for (const Case& k : cases) {
        PointerInfo click;
        click.doc = k.at;
        click.option = true;
        c.tool->down(click);
        c.tool->up(click);
        EXPECT_EQ(c.foreColour, k.fore) << k.at.x << "," << k.at.y;
    }
    EXPECT_EQ(c.backColour, 0xFFFFFFFFu);
    EXPECT_EQ(doc.history().position(), steps) << "picking is no edit";
}

// The test's shared pointer keeps the brush alive after its window is gone. The tool holds its
// host weakly, so it neither keeps the controller alive nor points to a dead one.
TEST_F(WindowTools, ToolsLetGoOfAClosedWindow) {
    // Declared outside the block because it must outlive c, which may not be used once the window
    // has gone.
    std::shared_ptr<PaintTool> brush;
    {
        PictureWindowController& c = newWindow();
        brush = c.brushTool;
        ASSERT_FALSE(brush->host.expired());
        closeAllPictures();
        // The closed document and its window go on a later turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(brush->host.expired());
    // With no host to lock, a press must not start a stroke, so the tool is not left busy.
    PointerInfo click;
    click.doc = {5, 5};
    brush->down(click);
    EXPECT_FALSE(brush->busy());
}

namespace {

// A left-button event on the canvas at a view point, as the pointer gives it.
void mouseOn(CanvasView* canvas, QEvent::Type type, QPointF at) {
    // Qt gives the buttons still held after the event, so a release has none. A move has no button
    // of its own but still reports the left one as held, which is what makes it a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, canvas->mapToGlobal(at), button, held, Qt::NoModifier);
    // sendEvent delivers at once, so the event can live on the stack and its effect can be checked
    // on return.
    QCoreApplication::sendEvent(canvas, &event);
}

} // namespace

TEST_F(WindowTools, TheCropToolCropsThePictureThroughTheCanvasAsOneCropStep) {
    PictureWindowController& c = newWindow();
    Document& doc = c.doc();
    auto layer = doc.add(std::make_shared<RasterLayer>());
    layer->pixels->fill(RectI(0, 0, 64, 48), 0xFF112233u);
    // Gives the undo at the end a filled 64 by 48 picture to come back to.
    doc.history().commit("Fill");
    CropTool& crop = c.toolField<CropTool>(Tools::crop);
    c.selectTool(&crop);
    ASSERT_EQ(c.tool, &crop);
    EXPECT_EQ(crop.host.lock().get(), &c);
    ASSERT_GT(c.viewScale(), 0);

    // Drag a new box from (10, 8) to (40, 30) in the picture, through the canvas.
    const ToolPoint a = c.toView({10, 8}), z = c.toView({40, 30});
    const QPointF from(a.x, a.y), to(z.x, z.y);
    // The view points are mapped back to the picture, so the expected box follows what the tool
    // receives, with any small difference the two mappings bring.
    const ToolPoint docFrom = c.toDoc(a), docTo = c.toDoc(z);
    // Marks the pixel at the box's top left corner. After the crop it must be at (0, 0), which
    // shows that the pixels moved with the new origin and not just that the size changed.
    layer->pixels->fill(RectI(int64_t(std::round(docFrom.x)), int64_t(std::round(docFrom.y)), 1, 1), 0xFFFF0000u);
    const int64_t steps = doc.history().position();
    mouseOn(c.canvas, QEvent::MouseButtonPress, from);
    mouseOn(c.canvas, QEvent::MouseMove, (from + to) / 2);
    mouseOn(c.canvas, QEvent::MouseMove, to);
    mouseOn(c.canvas, QEvent::MouseButtonRelease, to);
    // Letting go of the button leaves the box waiting. Only the Return key below applies it.
    EXPECT_TRUE(crop.busy());
    EXPECT_EQ(doc.history().position(), steps) << "drawing the box is no step";

    QTest::keyClick(c.canvas, Qt::Key_Return);
    // Each edge is rounded before subtracting, since the crop falls on whole pixels. With an exact
    // mapping this gives 40 - 10 = 30 by 30 - 8 = 22.
    const int64_t w = int64_t(std::round(docTo.x) - std::round(docFrom.x));
    const int64_t h = int64_t(std::round(docTo.y) - std::round(docFrom.y));
    EXPECT_EQ(doc.width(), w);
    EXPECT_EQ(doc.height(), h);
    EXPECT_EQ(layer->pixels->get(0, 0), 0xFFFF0000u);
    EXPECT_EQ(doc.history().position(), steps + 1);
    EXPECT_EQ(doc.history().undoTitle(), "Crop");
    EXPECT_FALSE(crop.busy());
    // The tool starts over on the new canvas, which the canvas shows whole.
    EXPECT_EQ(crop.r, double(w));
    EXPECT_EQ(crop.b, double(h));
    const ToolPoint corner = c.toView({double(w), double(h)});
    EXPECT_LE(corner.x, c.canvas->width());
    EXPECT_LE(corner.y, c.canvas->height());

    c.undoStep();
    EXPECT_EQ(doc.width(), 64);
    EXPECT_EQ(doc.height(), 48);
}

TEST_F(WindowTools, ChoosingTheCropToolAgainStartsItsBoxOver) {
    PictureWindowController& c = newWindow();
    CropTool& crop = c.toolField<CropTool>(Tools::crop);
    c.selectTool(&crop);
    // The box is set straight in the fields instead of dragged.
    crop.l = 5, crop.t = 5, crop.r = 20, crop.b = 20;
    crop.touched = true;
    // Selecting the tool already in use must not be skipped as no change: it puts the box back to
    // the whole 64 by 48 picture.
    c.selectTool(&crop);
    EXPECT_FALSE(crop.busy());
    EXPECT_EQ(crop.r, 64);
    EXPECT_EQ(crop.b, 48);

    // Leaving it abandons a box without a step.
    crop.l = 5, crop.r = 20, crop.touched = true;
    const int64_t steps = c.doc().history().position();
    c.selectTool(c.brushTool.get());
    EXPECT_FALSE(crop.busy());
    EXPECT_EQ(c.doc().width(), 64);
    EXPECT_EQ(c.doc().history().position(), steps);
}

TEST_F(WindowTools, StraightenTurnsAndCropsAsOneStepAndRefusesALevelLine) {
    PictureWindowController& c = newWindow();
    Document& doc = c.doc();
    auto layer = doc.add(std::make_shared<RasterLayer>());
    layer->pixels->fill(RectI(0, 0, 64, 48), 0xFF112233u);
    doc.history().commit("Fill");
    const int64_t steps = doc.history().position();

    // Level, and upright (folded by a quarter turn), lines change nothing.
    for (double degrees : {0.0, 0.005, 90.0, -180.0}) {
        c.straighten(degrees, false, true);
        EXPECT_EQ(doc.history().position(), steps) << degrees;
    }
    EXPECT_EQ(doc.width(), 64);

    // A line 10 degrees below level: the picture turns back by 10 and loses its empty corners.
    c.straighten(10, false, true);
    // The picture is turned against the line's angle, hence -10. The expected size comes from the
    // same geometry helper instead of fixed numbers.
    const RectI kept = DocOps::inscribed(64, 48, -10);
    EXPECT_EQ(doc.width(), kept.w);
    EXPECT_EQ(doc.height(), kept.h);
    EXPECT_EQ(doc.history().position(), steps + 1);
    EXPECT_EQ(doc.history().undoTitle(), "Straighten");
    // Inside the kept rectangle the turned picture covers everything.
    EXPECT_EQ(layer->pixels->get(0, 0) >> 24, 0xFFu);

    // Keeping the canvas (content-aware) leaves its size.
    c.undoStep();
    ASSERT_EQ(doc.width(), 64);
    // 100 less a quarter turn is 10, so this is again a real turn and not a level line.
    c.straighten(100, true, true);
    // The opaque layer's corners are filled in the background first.
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(doc.width(), 64);
    EXPECT_EQ(doc.height(), 48);
    EXPECT_EQ(doc.history().undoTitle(), "Straighten");
}

TEST_F(WindowTools, AskingForACropRatioSetsItOnlyWhenAccepted) {
    PictureWindowController& c = newWindow();
    CropTool& crop = c.toolField<CropTool>(Tools::crop);
    c.selectTool(&crop);
    bool accept = false;
    // Answers the dialog in place of a user. accept is captured by reference, so changing it below
    // changes the next answer. The text is typed in both cases, so the cancelled run shows that
    // typed values are dropped.
    UIAnswers::prepared<CropRatioDialog::Prepare>() = [&accept](CropRatioDialog::Form& form) {
        form.width->setText("4");
        form.height->setText("1");
        accept ? form.ok() : form.cancel();
    };
    c.askCropRatio(crop);
    EXPECT_EQ(crop.ratio, 0);
    accept = true;
    c.askCropRatio(crop);
    // The hook is shared and holds a reference to a local, so it must be cleared before the test
    // returns.
    UIAnswers::prepared<CropRatioDialog::Prepare>() = nullptr;
    EXPECT_EQ(crop.ratio, CropTool::customRatio);
    // 4 to 1 in a 64 by 48 picture: the full width fits, and the height is 64 / 4 = 16.
    EXPECT_EQ(crop.r, 64);
    EXPECT_EQ(crop.b, 16);
}

TEST_F(WindowTools, TheCanvasShadesEverythingOutsideTheCropBox) {
    PictureWindowController& c = newWindow();
    Document& doc = c.doc();
    auto layer = doc.add(std::make_shared<RasterLayer>());
    layer->pixels->fill(RectI(0, 0, 64, 48), 0xFFFFFFFFu);
    CropTool& crop = c.toolField<CropTool>(Tools::crop);
    c.selectTool(&crop);
    crop.l = 10, crop.t = 8, crop.r = 40, crop.b = 30;
    crop.touched = true;

    const QImage shot = c.canvas->grab().toImage();
    // toView() gives widget coordinates while the grabbed image counts device pixels, so points
    // are scaled by this ratio before a pixel is read.
    const double ratio = shot.devicePixelRatio();
    auto colourAt = [&](ToolPoint at) {
        const ToolPoint v = c.toView(at);
        return shot.pixelColor(int(v.x * ratio), int(v.y * ratio));
    };
    // Outside, white under (10, 12, 16) at 0.6; inside, away from the thirds and edges, untouched.
    for (const ToolPoint outside : {ToolPoint{4, 4}, ToolPoint{50, 40}, ToolPoint{25, 3}}) {
        const QColor shaded = colourAt(outside);
        EXPECT_NEAR(shaded.red(), 108, 3) << outside.x << "," << outside.y;
        EXPECT_NEAR(shaded.blue(), 112, 3) << outside.x << "," << outside.y;
    }
    // The thirds of this box are at x 20 and 30 and at y about 15.3 and 22.7, so (25, 12) is clear
    // of the lines.
    const QColor inside = colourAt({25, 12});
    EXPECT_EQ(inside.red(), 255);
    EXPECT_EQ(inside.blue(), 255);
}

TEST_F(WindowTools, OnATurnedViewTheCropShadeReachesTheCanvasCorners) {
    PictureWindowController& c = newWindow();
    c.doc().add(std::make_shared<RasterLayer>());
    CropTool& crop = c.toolField<CropTool>(Tools::crop);
    c.canvas->rotateTo(30);
    auto corner = [&] {
        const QImage shot = c.canvas->grab().toImage();
        return shot.pixelColor(1, 1);
    };
    // Grabbed before the crop tool is chosen. The colour around the picture is not fixed here, so
    // the test compares the same pixel before and after.
    const QColor plain = corner();
    c.selectTool(&crop);
    crop.l = 10, crop.t = 8, crop.r = 40, crop.b = 30;
    crop.touched = true;
    // The widget's corner lies outside the turned picture and outside the box: shaded too.
    const QColor shaded = corner();
    // The margin of 10 keeps a slight difference in drawing from passing as shade.
    EXPECT_LT(shaded.red() + 10, plain.red());
    EXPECT_LT(shaded.green() + 10, plain.green());
}
