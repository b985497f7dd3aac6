// Custom shapes on a window of their own: the built-in shapes all drawing,
// the Shape tool's pointer handling stretching a shape over its box and
// keeping its proportions with Shift, the options bar's picker showing every
// shape, Define Custom Shape keeping a traced selection, and deleting it.
// Shapes of one's own go into the folder "shapes" of the report folder.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Vector/CustomShapes.hpp"
#include "VintorPicture/Dialogs/CustomShapePicker.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CustomShapeChecks.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PathsPanel.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vintor::SelfTest {

namespace {

// The width and height of the active layer's pixels when it is a shape layer;
// 0 x 0 otherwise.
RectI shapesCheckBounds(const QPointer<PictureWindowModel>& c) {
    const auto* layer = c ? as<ShapeLayer>(c->doc().active.get()) : nullptr;
    // A shape layer may have no pixels yet, so both are tested; the empty box then fails the size
    // checks of the callers.
    return layer && layer->pixels ? layer->pixels->bounds() : RectI{0, 0, 0, 0};
}

// Leaves the current tool as it is when the window has gone or has no tool of that id.
void shapesCheckTool(const QPointer<PictureWindowModel>& c, ToolId tool) {
    if (!c) return;
    if (const ToolPtr chosen = c->toolByField(tool)) c->selectTool(chosen.get());
}

// Looks the name up among the built-in shapes and hands the tool both name and path data. A name
// that is not found leaves the tool's earlier choice in place.
void shapesCheckChoose(ShapeTool* shape, const std::string& name) {
    if (!shape) return;
    for (const CustomShapes::Shape& s : CustomShapes::builtIn())
        if (s.name == name) return shape->chooseShape(s.name, s.data);
}

// The buttons of a view tree: a view's own buttons first, in order, then
// those under each of its children in turn.
void shapesCheckButtons(QWidget* view, std::vector<QAbstractButton*>& found) {
    // The search is limited to direct children because the recursion goes down itself; a full
    // search at each level would add the same button several times. For a view holding button A, a
    // panel with button B, and button C, the order is A, C, B. The list is added to, not cleared,
    // so a caller that repeats the search empties it first.
    const QList<QWidget*> children = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        if (auto* button = qobject_cast<QAbstractButton*>(child)) found.push_back(button);
    for (QWidget* child : children) shapesCheckButtons(child, found);
}

} // namespace

// Runs as one sequence on one window: later steps use the tool, the layers and the path that
// earlier ones leave behind. The shape folder, the foreground colour and the tool's choice outlive
// the window, so they are put back at the end.
void customShapes139(CheckDriver& driver) {
    section("Custom shapes (" + VintorFile::appName + " 1.38)");
    const std::filesystem::path folder = out / "shapes";
    // Set before the library is first asked for shapes, so that Define Custom Shape and remove
    // work on the report folder. Both ways out of the function reset it.
    ShapeLibrary::testFolder = folder;

    std::vector<std::string> notDrawing;
    // The names are collected so that a failure tells which shapes do not draw, not merely that
    // one does not.
    for (const CustomShapes::Shape& s : CustomShapes::builtIn())
        if (!ShapeLibrary::valid(s.data)) notDrawing.push_back(s.name);
    std::string notDrawn;
    for (const std::string& name : notDrawing) notDrawn += (notDrawn.empty() ? "" : ", ") + name;
    const size_t builtIn = CustomShapes::builtIn().size();
    check(builtIn >= 24 && notDrawing.empty(),
          "the custom shapes that come with the app all draw (arrows, bubbles, burst, gear, frame ...) (" +
              std::to_string(builtIn) + " shapes" + (notDrawing.empty() ? "" : ", not drawing: " + notDrawn) + ")");

    std::shared_ptr<Document> picture = SharedChecks::whitePicture(300, 200);
    picture->name = "Shapes";
    const CheckWindow window = driver.show(std::move(picture));
    // A QPointer turns null when the model is deleted. The waits below let events run, so the
    // pointer is tested again after them, and their conditions also end when it is null.
    QPointer<PictureWindowModel> c = driver.model(window);
    if (!c) {
        check(false, "a picture for custom shapes opens");
        ShapeLibrary::testFolder.reset();
        return;
    }

    shapesCheckTool(c, Tools::shape);
    const std::shared_ptr<ShapeTool> shape = toolOf<ShapeTool>(*c, Tools::shape);
    shapesCheckChoose(shape.get(), "Check Mark");
    // Kept for the end, where it is set again before the window closes.
    const uint32_t keptFore = c->foreColour;
    c->setForeground(0xFF2050D0u);

    // The tool's own pointer handling, as the canvas would call it.
    const auto pointer = [&](ToolPoint at, bool shift) { return toolPointer(window, at, shift); };
    // The drag goes from (20, 20) to (120, 100), which makes the box of 100 x 80 that the check
    // looks for, to within 3 pixels. The move halfway makes it a drag with a point in between.
    if (shape) {
        shape->down(pointer({20, 20}, false));
        shape->move(pointer({70, 60}, false), true);
        shape->move(pointer({120, 100}, false), true);
        shape->up(pointer({120, 100}, false));
    }
    // The drawn shape's step.
    wait(5, [&] { return !c || c->doc().history().undoTitle() == "Custom Shape"; });
    const auto* drawn = c ? as<ShapeLayer>(c->doc().active.get()) : nullptr;
    const RectI box = shapesCheckBounds(c);
    const std::string undo = c ? c->doc().history().undoTitle() : std::string();
    uint32_t middle = 0;
    if (c) {
        // The whole picture is composed and its size confirmed before a pixel is read. (70, 60) is
        // the centre of the dragged box: (20 + 120) / 2 and (20 + 100) / 2.
        const std::shared_ptr<Bitmap32> shown = Compositor::render(c->doc().layers, {0, 0, 300, 200});
        if (shown && shown->w == 300 && shown->h == 200) middle = (*shown)(70, 60);
    }
    check(drawn && drawn->shape && drawn->shape->kind == ShapeKind::path && drawn->name.starts_with("Check Mark") &&
              SharedChecks::sizeNear(box.w, box.h, 100, 80, 3) && undo == "Custom Shape" && (middle & 0xFF) > 150,
          "Custom Shape draws the chosen shape stretched over the box dragged, as a shape layer named after it, one "
          "step (" +
              (drawn ? drawn->name : std::string("none")) + ", " + std::to_string(box.w) + " x " +
              std::to_string(box.h) + ", step " + undo + ")");

    // Shift keeps the shape's own proportions.
    shapesCheckChoose(shape.get(), "Plus");
    // Both drags leave the same step title, so the title cannot tell when the second one is done.
    // The state from before the drag is remembered and the wait looks for a different one.
    const DocStatePtr unshifted = c ? c->doc().history().current() : nullptr;
    if (shape) {
        shape->down(pointer({150, 40}, true));
        // Twelve small moves from (150, 40) to (250, 90); at i = 6 the pointer is at (200, 65).
        // The 100.0 and 50.0 keep the division in floating point, as whole numbers would round
        // each point down.
        for (int i = 1; i <= 12; ++i) shape->move(pointer({150 + 100.0 * i / 12, 40 + 50.0 * i / 12}, true), true);
        shape->up(pointer({250, 90}, true));
    }
    wait(5, [&] { return !c || c->doc().history().current() != unshifted; });
    const RectI square = shapesCheckBounds(c);
    // The drag is 100 x 50, so a shape stretched over it would differ by 50 between its sides. The
    // first shape, at about 100 x 80, would fail too if the second drag had added no layer.
    check(square.w >= 45 && std::abs(square.w - square.h) <= 2,
          "with Shift a custom shape keeps its own proportions (" + std::to_string(square.w) + " x " +
              std::to_string(square.h) + ")");

    // The options bar's picker.
    if (OptionsBar* optionsBar = QtCheckDriver::widgets(window).optionsBar) optionsBar->show(shape);
    // The bar's old fields go only once their deletion runs; then its picker button is there.
    flushDeletions();
    std::vector<QAbstractButton*> buttons;
    // The list is built afresh on each try, since the bar may replace its buttons while events
    // run. The pointers from the last try are used straight after the wait.
    wait(5, [&] {
        buttons.clear();
        if (OptionsBar* optionsBar = QtCheckDriver::widgets(window).optionsBar) shapesCheckButtons(optionsBar, buttons);
        return std::any_of(buttons.begin(), buttons.end(),
                           [](const QAbstractButton* b) { return b->toolTip().startsWith("Shape:"); });
    });
    // The loop stops after the click, because the click opens the picker and the remaining
    // pointers are not needed.
    for (QAbstractButton* button : buttons)
        if (button->toolTip().startsWith("Shape:")) {
            button->click();
            break;
        }
    // Asks the tool for its popover at each call instead of keeping a pointer, because the popover
    // may not exist until the click has taken effect.
    const auto pickerWidget = [&shape] {
        return shape ? qobject_cast<QWidget*>(shape->pickerPopover.data()) : nullptr;
    };
    wait(5, [&] { return pickerWidget() && pickerWidget()->isVisible(); });
    waitUntilDrawn(5, pickerWidget());
    QPointer<ShapePickerPopover> popover =
        shape ? qobject_cast<ShapePickerPopover*>(shape->pickerPopover.data()) : nullptr;
    const ShapePickerView* picker = popover ? popover->picker : nullptr;
    if (popover) shot(popover, "18g shape picker");
    const int64_t shown = picker ? int64_t(picker->buttons.size()) : 0;
    // The count is compared with the library as well as with the fixed minimum, so a shape missing
    // from the picker fails even when 24 or more are shown.
    check(shown >= 24 && shown == int64_t(ShapeLibrary::all().size()),
          "the options bar's shape picker shows every shape (" + std::to_string(shown) + " shown)");
    if (popover) popover->close();
    // Closing may hide the popover or delete it, and either one ends the wait.
    wait(5, [&popover] { return !popover || !popover->isVisible(); });

    // Define Custom Shape from a traced selection.
    if (c) {
        // The selection is 80 x 40, twice as wide as it is high. That ratio, not the size, is what
        // the stored outline is tested for below.
        c->setSelection(Select::rect(300, 200, {30, 120, 80, 40}), "Rectangular Marquee");
        c->pathHost->makeWorkPath(1.5);
    }
    wait(20, [&] { return !c || c->doc().history().undoTitle() == "Make Work Path"; });
    if (c) {
        // The selection goes once the work path is there, which leaves the path as the source for
        // the new shape. Doing this before the wait above could take the selection away from a
        // trace still at work.
        c->setSelection(nullptr, "Deselect");
        driver.defineCustomShape(window, "Long Box");
    }
    // Stays empty when no entry has the name, and the check below then fails at its first term
    // without reading the entry.
    std::optional<ShapeLibrary::Entry> longBox;
    for (ShapeLibrary::Entry& e : ShapeLibrary::all())
        if (e.name == "Long Box") {
            longBox = std::move(e);
            break;
        }
    // A missing shape gives an empty outline, and the check tests the height before it divides by
    // it. An outline of 79 x 40 gives 1.975 and passes; 76 x 40 gives 1.9 and fails.
    const RectD outline = longBox ? SharedChecks::outlineBox(longBox->data) : RectD{};
    check(longBox && longBox->mine && shape && shape->shapeName == "Long Box" && outline.h > 0 &&
              std::abs(outline.w / outline.h - 2) < 0.05,
          "Edit > Define Custom Shape keeps the path as a shape of one's own, chosen for the Shape tool (" +
              (longBox ? longBox->name : std::string("none")) + ", " +
              std::to_string(longBox ? longBox->data.size() : 0) + " letters of path)");

    // And deleting it again.
    ShapeLibrary::remove("Long Box");
    // The library is asked again after the removal, so the answer does not come from the list read
    // before it.
    bool gone = true;
    for (const ShapeLibrary::Entry& e : ShapeLibrary::all())
        if (e.name == "Long Box") gone = false;
    check(gone && menuItem(QtCheckDriver::widgets(window).window, {"Edit", "Define Custom Shape\u2026"}) != nullptr,
          "and one's own shape can be deleted again");

    shapesCheckTool(c, Tools::move);
    if (c) c->setForeground(keptFore);
    // The tool was last seen holding the name and data of the shape just deleted. It is given the
    // first built-in shape and the plain rectangle kind, so that later areas do not start from
    // this one's choice.
    if (shape) {
        const CustomShapes::Shape& first = CustomShapes::builtIn().front();
        shape->shapeName = first.name;
        shape->shapeData = first.data;
        shape->style.kind = ShapeKind::rectangle;
    }
    driver.close(window);
    ShapeLibrary::testFolder.reset();
}

} // namespace vintor::SelfTest
