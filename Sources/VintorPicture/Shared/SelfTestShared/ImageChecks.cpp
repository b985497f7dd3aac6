// Free Transform's one-shot flip and its apply without a change, and the
// Image menu's turns, flip, Image Size, Canvas Size, Crop, the Crop tool,
// Trim and Grayscale on a real window: each gives its size and pixels and
// one step under its own title.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <string>

namespace vintor::SharedChecks {

namespace {

// A null picture counts as the wrong size, so a window that has gone fails its check instead of
// being dereferenced.
bool imagesSized(Document* d, int64_t width, int64_t height) {
    return d && d->width() == width && d->height() == height;
}

} // namespace

// The steps run as one chain on a single window, each starting from the 400 × 300 picture the step
// before put back, by an undo or by the opposite command. A new step must restore the picture in
// the same way, or the fixed sizes and pixel positions further down no longer hold.
void images(CheckDriver& driver) {
    SelfTest::section("Shared code: Crop, Free Transform and the Image menu (the same checks on every edition)");
    const std::optional<ShownSquare> shown = showLayered(driver);
    if (!shown) return;
    const CheckWindow window = shown->window;
    const int64_t squareId = shown->squareId;
    // This lambda and those below look the picture and model up again on every call, since a
    // command may change what the window holds between two readings.
    const auto picture = [&] { return pictureIn(driver, window); };
    const auto undoTitle = [&] { return undoTitleIn(driver, window); };
    const auto squarePixel = [&](int64_t x, int64_t y) { return layerPixel(driver, window, squareId, x, y); };
    // Gives 0 when the picture or the layer is not there.
    const auto squareWidth = [&]() -> int64_t {
        Document* d = picture();
        const auto layer = d ? square(*d, squareId) : nullptr;
        return layer ? layer->bounds().w : 0;
    };
    const auto undo = [&] { driver.perform(window, Cmd::undoStep); };
    const auto model = [&] { return driver.model(window); };
    constexpr uint32_t blue = 0xFF3060C0u;

    // Whatever tool is in use is finished first, so that the flip is the newest step when its
    // title is read. The factors are -1 across and 1 down, with no turn.
    if (PictureWindowModel* m = model(); m && m->transformTool) {
        m->finishTool();
        m->transformTool->quick(-1, 1, 0);
    }
    SelfTest::check(undoTitle() == "Free Transform" && squarePixel(105, 85) == blue,
                    "Edit › Transform › Flip Horizontal (one step)");

    undo();
    driver.perform(window, Cmd::freeTransform);
    // True only when the transform tool is both the window's current tool and active; either alone
    // would not show that the command started it.
    const auto transforming = [&] {
        PictureWindowModel* m = model();
        return m && m->transformTool && m->tool == m->transformTool.get() && m->transformTool->active;
    };
    SelfTest::check(transforming(), "Edit › Free Transform starts on the layer");
    // The width is read while the transform is open, to be compared once apply() has closed it.
    const int64_t wide = squareWidth();
    if (PictureWindowModel* m = model(); m && m->transformTool) m->transformTool->apply();
    PictureWindowModel* applied = model();
    SelfTest::check(applied && applied->tool != applied->transformTool.get() && squareWidth() == wide,
                    "Apply without a change leaves the layer as it was, and the tool before comes back");

    // The quarter turn swaps the sides, 400 × 300 to 300 × 400. It is taken back by the opposite
    // turn and not by Undo, so both commands are tried and the pixel at (150, 120) has to come
    // home.
    driver.perform(window, Cmd::rotate90CW);
    SelfTest::check(imagesSized(picture(), 300, 400) && undoTitle() == "Rotate Image",
                    "Image › Image Rotation › 90° Clockwise turns the canvas (300 × 400)");
    driver.perform(window, Cmd::rotate90CCW);
    SelfTest::check(imagesSized(picture(), 400, 300) && squarePixel(150, 120) == blue, "and back");

    // Column x moves to 400 - 1 - x, so the blue pixel at 150 is looked for at 249. Column 120
    // must now be fully transparent, which its top byte, the alpha, shows.
    driver.perform(window, Cmd::flipCanvasH);
    SelfTest::check(squarePixel(249, 120) == blue && squarePixel(120, 120) >> 24 == 0,
                    "Flip Canvas Horizontal mirrors every layer");
    // A second flip undoes the first, so the steps below can use the unmirrored positions again.
    driver.perform(window, Cmd::flipCanvasH);

    // Both sides are halved, so the blue pixel at (150, 120) is looked for at (75, 60).
    driver.resizeImage(window, 200, 150, Resampling::bilinear);
    SelfTest::check(imagesSized(picture(), 200, 150) && undoTitle() == "Image Size" && squarePixel(75, 60) == blue,
                    "Image Size: 200 × 150, the square scaled with it");
    undo();
    SelfTest::check(imagesSized(picture(), 400, 300), "Undo: the size it was");

    // The rectangle is given in the old canvas's coordinates: starting at -50 and being 100 larger
    // each way, it adds 50 pixels on every side. Old positions shift by 50, so (150, 120) becomes
    // (200, 170).
    driver.setCanvasSize(window, RectI{-50, -50, 500, 400});
    SelfTest::check(imagesSized(picture(), 500, 400) && squarePixel(200, 170) == blue && undoTitle() == "Canvas Size",
                    "Canvas Size: 500 × 400 round the middle, the square moved with it");

    undo();
    // The selection is set straight on the document, without a tool, so the document has to be
    // told to announce it. The crop must also drop it, as the check below asks.
    if (Document* d = picture()) {
        d->selection = Select::rect(d->width(), d->height(), RectI{100, 80, 120, 90});
        d->notifySelection();
    }
    driver.perform(window, Cmd::cropToSelection);
    SelfTest::check(imagesSized(picture(), 120, 90) && picture() && !picture()->selection && undoTitle() == "Crop",
                    "Image › Crop (to the selection): 120 × 90");

    undo();
    driver.selectTool(window, Tools::crop);
    // From (50, 40) to (350, 240) the frame is 300 wide and 200 high. The drag only sets the
    // frame; the picture is cropped when Return is pressed.
    driver.drag(window, {50, 40}, {350, 240}, 0);
    PictureWindowModel* m = model();
    SelfTest::check(m && m->cropTool && m->cropTool->touched, "the Crop tool: a dragged frame");
    driver.press(window, "\r", 36, 0);
    Document* cropped = picture();
    // The size found goes into the message, so a failure tells what the crop really gave; it stays
    // empty without a picture.
    const std::string sized = cropped ? std::to_string(cropped->width()) + " × " + std::to_string(cropped->height()) : "";
    SelfTest::check(imagesSized(cropped, 300, 200) && undoTitle() == "Crop",
                    "Return crops to it (300 × 200; " + sized + ")");

    undo();
    driver.selectTool(window, Tools::move);
    // The front of the list is the bottom layer. With it deleted the canvas has transparent edges,
    // which Trim needs; the Move tool was chosen first so that the crop tool is no longer in use.
    if (PictureWindowModel* now = model(); now && !now->doc().layers.empty()) {
        now->activate(now->doc().layers.front());
        driver.perform(window, Cmd::deleteLayer);
    }
    driver.perform(window, Cmd::trim);
    SelfTest::check(imagesSized(picture(), 120, 90) && undoTitle() == "Trim",
                    "Image › Trim takes away the transparent edges (120 × 90)");

    driver.perform(window, Cmd::toGrayscale);
    bool grey = false;
    // The composited picture is read and not a layer, so the check judges what is shown. The point
    // (60, 45) is the middle of the trimmed 120 × 90 picture, and the size is tested before the
    // reading. Without a picture or a composite, grey stays false and the check fails.
    if (Document* d = picture()) {
        const auto composite = Compositor::render(d->layers, d->canvas());
        if (composite && composite->w > 60 && composite->h > 45) {
            const uint32_t p = (*composite)(60, 45);
            // A grey has equal red, green and blue bytes. The square's blue, 0xFF3060C0, has 30,
            // 60 and C0 in hexadecimal, so an unconverted picture fails.
            grey = ((p >> 16) & 0xFF) == ((p >> 8) & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF);
        }
    }
    SelfTest::check(grey, "Image › Mode › Grayscale: shades of grey");

    driver.close(window);
}

} // namespace vintor::SharedChecks
