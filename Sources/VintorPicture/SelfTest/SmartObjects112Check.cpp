// Smart objects of 1.12: one source drawn into four corners, two objects
// sharing their source through a Photoshop and a native file, and a window
// in which transforms, the brush, Cut, the Move tool, the Layers panel, Image
// Size, Crop, Grayscale and Rasterize treat a smart object as one. Leaves
// "Smart object.psd" and "Smart object.vinpic" in the report folder.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace smartParts112 {

// Red and blue differ by 192 in both the red and the blue channel but by 32 in green, which is why
// worstRedBlue looks at those two channels.
constexpr uint32_t red = 0xFFE02020u;
constexpr uint32_t blue = 0xFF2040E0u;
constexpr uint32_t white = 0xFFFFFFFFu;
// The first place of the smart object, x and y from 50 to 113, so its right and bottom edges lie
// at 114. The corner values tested further down are worked out from it.
const RectI placed{50, 50, 64, 64};

// 64 x 64 in squares of 8: red where column plus row is even, blue where odd.
Bitmap32 checkerPicture() { return checkers(64, 64, 8, red, blue); }

// Holds the encoded file itself, not its pixels. The width and height are written by hand and must
// agree with the 64 x 64 picture in the bytes, since the corners are laid out at that size.
std::shared_ptr<SmartSource> checkerSource(const Bytes& bytes) {
    auto source = std::make_shared<SmartSource>();
    source->fileName = "Checker.png";
    source->fileType = "png ";
    source->data = bytes;
    source->width = 64;
    source->height = 64;
    return source;
}

std::shared_ptr<SmartObjectLayer> placedAt(Document& doc, std::shared_ptr<SmartObjectLayer> layer,
                                           const std::string& name, double x, double y) {
    // A new id keeps a cloned layer from sharing one with the layer it came from. The corners must
    // be set before render, which draws into them. The layer goes to the end of the list, which is
    // the top of the stack, and no history step is made.
    layer->id = doc.newId();
    layer->name = name;
    layer->corners = SmartObjects::cornersOf(x, y, 64, 64);
    SmartObjects::render(*layer, doc.canvas());
    doc.layers.push_back(layer);
    return layer;
}

// 400 x 300, a white "Background" and the smart object "Checker" on top, active.
std::shared_ptr<Document> pictureOne(const Bytes& bytes, std::shared_ptr<SmartObjectLayer>& checker) {
    auto doc = std::make_shared<Document>(400, 300, 72.0);
    auto background = std::make_shared<RasterLayer>();
    background->id = doc->newId();
    background->name = "Background";
    background->pixels->fill(doc->canvas(), white);
    doc->layers = {background};
    doc->active = background;
    // The smart object is added after this reset. The main function resets the history once more
    // when the window is up, so the steps tested there start from the complete picture.
    doc->history().reset("New");
    checker = placedAt(*doc, std::make_shared<SmartObjectLayer>(checkerSource(bytes)), "Checker", 50, 50);
    doc->active = checker;
    return doc;
}

std::shared_ptr<SmartObjectLayer> activeSmart(const Document& doc) { return as<SmartObjectLayer>(doc.active); }

// Corners are doubles that have gone through scaling, turning or moving, so an exact comparison
// could fail on the last digits.
bool matches(double a, double b) { return std::abs(a - b) < 0.01; }

uint32_t pixelOf(const std::shared_ptr<SmartObjectLayer>& layer, int64_t x, int64_t y) {
    // A missing layer reads as 0, fully transparent, which equals neither of the opaque test
    // colours, so the check fails without touching a null pointer.
    return layer && layer->pixels ? layer->pixels->get(x, y) : 0u;
}

// The largest difference of the red or the blue channel; 255 when the sizes differ.
int64_t worstRedBlue(const Bitmap32& a, const Bitmap32& b) {
    if (a.w != b.w || a.h != b.h) return 255;
    int64_t worst = 0;
    for (int64_t y = 0; y < a.h; ++y)
        for (int64_t x = 0; x < a.w; ++x) {
            const uint32_t p = a.row(y)[x], q = b.row(y)[x];
            // Green and alpha are left out. A red pixel against a blue one gives |224 - 32| = 192
            // in both channels, while a drawing that is as sharp as before stays under 3.
            worst = std::max({worst, std::abs(int64_t((p >> 16) & 0xFF) - int64_t((q >> 16) & 0xFF)),
                              std::abs(int64_t(p & 0xFF) - int64_t(q & 0xFF))});
        }
    return worst;
}

std::shared_ptr<Document> psdAgain(const Document& doc, const std::filesystem::path& file) {
    // Saving has its own try, so a failed save returns at once and a file left by an earlier run
    // isn't read in its place. nativeAgain works the same way.
    try {
        std::vector<std::string> warnings;
        Psd::save(doc, file, warnings);
    } catch (const std::exception&) {
        return nullptr;
    }
    try {
        return Psd::load(file);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<Document> nativeAgain(const Document& doc, const std::filesystem::path& file) {
    try {
        VintorFile::save(doc, file);
    } catch (const std::exception&) {
        return nullptr;
    }
    try {
        return VintorFile::load(file);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::vector<std::string> smartEntries(const std::filesystem::path& file) {
    std::vector<std::string> names;
    try {
        // The native file is read as a zip and its entries are listed in their stored order. A
        // failure gives an empty list, which can't match the one entry the check expects.
        ZipReader zip(file);
        for (const std::string& name : zip.order())
            if (name.starts_with("smart/")) names.push_back(name);
    } catch (const std::exception&) {
        names.clear();
    }
    return names;
}

// The transform tool's one-shot scale and turn of the active layer, as the
// Edit > Transform items run it; true when it made a "Free Transform" step.
bool quickTransform(PictureWindowModel& c, double sx, double sy, double degrees) {
    if (!c.transformTool) return false;
    // A tool that is still at work could add a step of its own, so it is finished before the
    // position is noted. The position must then rise by exactly one.
    c.finishTool();
    History& history = c.doc().history();
    const int64_t before = history.position();
    c.transformTool->quick(sx, sy, degrees);
    return history.position() == before + 1 && history.undoTitle() == "Free Transform";
}

bool transformRunning(PictureWindowModel& c) {
    // Having the transform tool selected isn't enough: it also has to be at work on a layer, which
    // is what active tells.
    return c.transformTool && c.tool == c.transformTool.get() && c.transformTool->active;
}

// Edit > Free Transform as its menu item runs it; nothing while no command answers it.
void startFreeTransform(const CheckWindow& w) {
    if (Commands::registry().find(Cmd::freeTransform.action)) QtCheckDriver::run(w, Cmd::freeTransform);
}

// Esc on a running transform: back to the current step, the tool idle.
void cancelTransform(PictureWindowModel& c) {
    if (transformRunning(c)) c.transformTool->cancel();
}

// What an image command does once the picture changed size or canvas.
void afterCanvasChange(const CheckWindow& w, PictureWindowModel& c, const std::string& title) {
    Document& d = c.doc();
    // DocOps changes the document alone, so the views are told here about the new size, the
    // pixels, the layers and the selection. The commit then makes the step that the caller takes
    // back with one Undo.
    d.notifyResized();
    d.invalidateAll();
    d.notifyLayers();
    d.notifySelection();
    c.commit(title);
    const WindowWidgets shown = QtCheckDriver::widgets(w);
    if (shown.canvas) shown.canvas->fitToView();
    if (shown.layersPanel) {
        // The thumbnails were made from the picture at its old size, so they are dropped before
        // the rows are built again.
        shown.layersPanel->clearThumbnails();
        shown.layersPanel->reload();
    }
}

} // namespace smartParts112

// Steps 1 to 4 work on a bare document and its files; from step 5 one window is used throughout.
// Later steps count on what earlier ones leave: the quarter turn is taken back, but the move by 10
// stays, so Image Size, Crop and Rasterize expect the object at x = 60.
void smartObjects112(CheckDriver& driver) {
    using namespace smartParts112;
    section("Smart objects, quiet notes, styles (" + VintorFile::appName + " 1.09)");

    // 1. The source's bytes.
    Bytes bytes;
    // These bytes are the original inside the smart objects and are compared with what the files
    // give back, so nothing further can be tested without them.
    try {
        bytes = ImageFiles::encode(checkerPicture(), std::string(FileTypes::png), 72, 90, white, nullptr);
    } catch (const std::exception&) {
        check(false, "the original can be made");
        return;
    }

    // 2. Drawn into its corners.
    std::shared_ptr<SmartObjectLayer> checker;
    std::shared_ptr<Document> picture = pictureOne(bytes, checker);
    // Both points lie in the top row of squares: x = 54 is in the first, 50 to 57, which is red,
    // and x = 62 in the second, 58 to 65, which is blue. The bounds must be exactly the 64 x 64 of
    // the corners.
    check(!checker->warped && checker->source->pictureNow() != nullptr && checker->pixels->get(54, 54) == red &&
              checker->pixels->get(62, 54) == blue && checker->pixels->bounds() == placed,
          "a smart object is drawn from its original into its four corners");

    // 3. A copy sharing the source, through a Photoshop file.
    auto checkerCopy = as<SmartObjectLayer>(checker->clone());
    // Given an id of its own and drawn at x = 200, clear of the first. It is now the last layer,
    // which the pop_back before the window opens relies on.
    checkerCopy = placedAt(*picture, checkerCopy, "Checker copy", 200, 50);
    {
        const std::shared_ptr<Document> again = psdAgain(*picture, out / "Smart object.psd");
        const auto smart = again ? SmartObjects::all(again->layers) : std::vector<std::shared_ptr<SmartObjectLayer>>{};
        // The sources are compared as pointers: two equal originals would not do, both layers must
        // hold the same one. The data must equal the bytes put in, so the original went through
        // the file without being encoded again.
        const bool ok = smart.size() == 2 && smart[0]->source && smart[0]->source == smart[1]->source &&
                        smart[0]->source->data == bytes && smart[0]->source->fileName == "Checker.png" &&
                        smart[0]->corners == checker->corners && smart[1]->corners == checkerCopy->corners &&
                        !smart[0]->warped && smart[0]->source->pictureNow() != nullptr;
        check(ok, "saved as Photoshop and opened again: still smart objects, sharing one original, with their corners");
    }

    // 4. Through a native file, the source kept once.
    {
        const std::filesystem::path file = out / "Smart object.vinpic";
        const std::shared_ptr<Document> again = nativeAgain(*picture, file);
        const std::vector<std::string> entries = smartEntries(file);
        const auto smart = again ? SmartObjects::all(again->layers) : std::vector<std::shared_ptr<SmartObjectLayer>>{};
        // One entry for two layers shows that the original is stored once. keptJSON must have no
        // "smart" key and keptEntries must be empty, so the smart objects were taken up as layers
        // and nothing of them was set aside.
        const bool ok = smart.size() == 2 && smart[0]->source && smart[0]->source == smart[1]->source &&
                        smart[0]->source->data == bytes && smart[1]->corners == checkerCopy->corners &&
                        entries == std::vector<std::string>{"smart/0.data"} && !again->keptJSON.contains("smart") &&
                        again->keptEntries.empty();
        check(ok, "saved as .vinpic and opened again: smart objects with the original kept once (smart/0.data), as " +
                      VintorFile::appName + " writes it");
    }

    // 5. In a window, without the copy.
    picture->layers.pop_back();
    auto owned = std::make_unique<PictureDocument>(picture);
    // Ownership goes to the controller on the next line, so this plain pointer is kept to reach
    // the document until it is closed at the end.
    PictureDocument* document = owned.get();
    PictureDocumentController::shared().addDocument(std::move(owned));
    document->makeWindowControllers();
    document->showWindows();
    waitUntilShown(5, QtCheckDriver::windowOf(document));
    const CheckWindow w = QtCheckDriver::windowOf(document);
    PictureWindowModel* found = driver.model(w);
    if (!found) {
        check(false, "the smart object's picture opens in a window");
        return;
    }
    PictureWindowModel& c = *found;
    Document& d = c.doc();
    History& history = d.history();
    // Starts the history with the smart object already in the picture, so an Undo in the steps
    // below can't go back to before it was there.
    history.reset("Open");
    QtCheckDriver::widgets(w).layersPanel->reload();

    // 6. A quarter the size and back.
    {
        std::shared_ptr<Bitmap32> sharp;
        // The yardstick is drawn from the original into the present corners, apart from the
        // layer's own pixels, before any transform has run.
        if (const auto smart = activeSmart(d))
            if (const auto drawn = SmartObjects::draw(*smart, nullptr, CancelToken::none(), d.canvas()))
                sharp = drawn->readRect(placed);
        bool ran = false;
        // 64 pixels become 16 and then 64 again. Scaling the pixels themselves would squeeze the
        // squares of 8 down to 2 and bring them back blurred; drawing from the original keeps them
        // sharp. The second call runs if the first made its step.
        ran = quickTransform(c, 0.25, 0.25, 0) && quickTransform(c, 4, 4, 0);
        int64_t worst = 0;
        const auto smart = activeSmart(d);
        if (smart && sharp) worst = worstRedBlue(*sharp, *smart->pixels->readRect(placed));
        // worst stays 0 when there was nothing to compare, so ran, smart and sharp have to be
        // tested along with it.
        check(ran && smart && sharp && worst < 3,
              "made a quarter the size and back with Free Transform, it is as sharp as before (drawn from the "
              "original; worst " +
                  value(worst) + "/255)");
    }

    // 7. A quarter turn.
    {
        // Turned about the centre (82, 82), the top left corner goes from (50, 50) to (114, 50).
        // At (110, 54) the unturned picture has its eighth square, which is blue; after the turn
        // the red first square lies there, so the pixel shows that the drawing turned along with
        // the corners.
        const bool turned = quickTransform(c, 1, 1, 90);
        const auto smart = activeSmart(d);
        check(smart && matches(smart->corners[0], 114) && matches(smart->corners[1], 50) &&
                  pixelOf(smart, 110, 54) == red,
              "turned a quarter turn: its corners turn and it is drawn again from the original");
        // Only a turn that ran made a step to take back.
        if (turned) history.undo();
    }

    // 8. Warp.
    {
        startFreeTransform(w);
        if (transformRunning(c)) c.transformTool->setMode(3);
        // The layer and the status line are noted while the transform is running, because
        // cancelling puts the smart object back.
        const LayerPtr noted = d.active;
        const std::string hint = statusLine(w);
        cancelTransform(c);
        check(noted && noted->kind() != LayerKind::smartObject &&
                  hint.find("became pixels so it can be warped") != std::string::npos && activeSmart(d),
              "Warp turns it into pixels first, with a word why; Esc puts the smart object back");
    }

    // 9. The brush.
    std::shared_ptr<SmartObjectLayer> kept;
    // Starts as a single pixel, so if the layer's pixels can't be read the sizes differ and the
    // comparison below fails.
    std::shared_ptr<Bitmap32> unpainted = std::make_shared<Bitmap32>(1, 1);
    {
        const RectI whole{0, 0, 400, 300};
        // A smart object also passes as a RasterLayer, so its drawn pixels can be read this way.
        // The Cut test uses this picture again.
        if (const auto* raster = as<RasterLayer>(d.active.get())) unpainted = raster->pixels->readRect(whole);
        c.selectTool(c.brushTool.get());
        // The stroke runs from x = 60 to 110 at y = 80, well inside the object, so paint that took
        // hold would change its pixels.
        drag(w, {60, 80}, {110, 80}, 1, 24);
        const std::string hint = statusLine(w);
        kept = activeSmart(d);
        check(hint.find("This is a smart object") != std::string::npos &&
                  hint.find("Layer > Rasterize") != std::string::npos && kept &&
                  flatEqual(*kept->pixels->readRect(whole), *unpainted),
              "the brush on a smart object says to rasterize it first, and paints nothing");
    }

    // 10. Cut.
    {
        // With the whole canvas selected, a Cut that went ahead would empty the layer, so any loss
        // shows against the unpainted picture.
        d.selection = Select::all(400, 300);
        QtCheckDriver::run(w, Cmd::cut);
        const std::string hint = statusLine(w);
        check(hint.starts_with("Copied. A smart object is not cut into") && kept &&
                  flatEqual(*kept->pixels->readRect({0, 0, 400, 300}), *unpainted),
              "Cut on a smart object copies it and says why it is not cut into");
        // Cleared again so that the Move tool and the later commands work on the whole layer and
        // not within a selection.
        d.selection = nullptr;
    }

    // 11. The Move tool.
    {
        c.selectTool(c.moveTool.get());
        drag(w, {80, 80}, {90, 80}, 1, 24);
        const auto smart = activeSmart(d);
        // A drag of 10 to the right takes the left edge from 50 to 60 and the right edge from 114
        // to 124. Before the move (60, 54) lay in the blue second square; red there shows that the
        // pixels went along.
        check(smart && matches(smart->corners[0], 60) && matches(smart->corners[2], 124) &&
                  pixelOf(smart, 60, 54) == red,
              "the Move tool moves a smart object's corners with its pixels");
    }

    // 12. The Layers panel.
    {
        LayersPanel& panel = *QtCheckDriver::widgets(w).layersPanel;
        panel.reload();
        // The rows may not be there as soon as reload returns, so the loop below waits until one
        // of them stands for a smart object.
        wait(5, [&panel] {
            return std::ranges::any_of(panel.rows, [](const LayersPanel::Row& row) {
                return row.layer && row.layer->kind() == LayerKind::smartObject;
            });
        });
        LayerCell* cell = nullptr;
        for (size_t row = 0; row < panel.rows.size(); ++row) {
            const LayerPtr& layer = panel.rows[row].layer;
            if (!layer || layer->kind() != LayerKind::smartObject) continue;
            // Scrolled to first, so that cellAt is asked for a row that is on screen.
            panel.table->scrollRowToVisible(int64_t(row));
            cell = panel.table->cellAt(int64_t(row));
            break;
        }
        if (!cell) {
            check(false, "the smart object has a row in the Layers panel");
        } else {
            const QString badges = cell->badges ? cell->badges->text() : QString();
            const QString tip = cell->thumb ? cell->thumb->toolTip() : QString();
            check(badges.contains(QStringLiteral("smart object")) &&
                      tip.contains(QStringLiteral("Checker.png kept whole inside it, 64 × 64 px")),
                  "the Layers panel marks it a smart object, its picture's tip naming the original and its size");
        }
    }

    // 13. Image Size.
    {
        c.finishTool();
        DocOps::resize(d, 800, 600, Resampling::bicubic);
        afterCanvasChange(w, c, "Image Size");
        const auto smart = activeSmart(d);
        // From 400 x 300 to 800 x 600 everything doubles: the left edge goes from 60 to 120 and
        // the right from 124 to 248. Squares are now 16 wide from (120, 100), so x = 124 falls in
        // the red first one and x = 140 in the blue second one.
        check(smart && matches(smart->corners[0], 120) && matches(smart->corners[4], 248) &&
                  pixelOf(smart, 124, 108) == red && pixelOf(smart, 140, 108) == blue,
              "Image Size takes its corners along and draws it again from the original");
        // Brings back 400 x 300, which the numbers of the Crop test start from.
        history.undo();
    }

    // 14. Crop.
    {
        c.finishTool();
        // The new canvas begins at x = 80, so the left edge at 60 comes to -20. The pixel bounds
        // must start there too: a layer trimmed to the canvas would start at 0.
        DocOps::setCanvas(d, {80, 0, 200, 300}, true);
        afterCanvasChange(w, c, "Crop");
        const auto smart = activeSmart(d);
        check(smart && matches(smart->corners[0], -20) && smart->pixels->bounds().x == -20,
              "Crop keeps a smart object whole: what is outside is only out of sight");
        history.undo();
    }

    // 15. Grayscale.
    {
        c.finishTool();
        QtCheckDriver::run(w, Cmd::toGrayscale);
        // The new layer is expected on top, which is the end of the list. If nothing was added,
        // the smart object is found there and the cast to an adjustment layer gives null.
        const LayerPtr top = d.layers.empty() ? nullptr : d.layers.back();
        const auto* adjustment = as<AdjustmentLayer>(top.get());
        check(adjustment && adjustment->adjust && adjustment->adjust->kind == "bw",
              "Grayscale adds a Black & White layer when there are smart objects (drawing one again would bring "
              "colour back)");
        // Takes the Black & White layer off again, so that Rasterize starts from the smart object
        // alone.
        history.undo();
    }

    // 16. Rasterize.
    {
        c.finishTool();
        QtCheckDriver::run(w, Cmd::rasterizeLayer);
        const LayerPtr layer = d.active;
        // The kind is tested before the cast because a smart object would pass the cast as well,
        // and a Rasterize that did nothing could then look right.
        const auto* raster = layer && layer->kind() == LayerKind::raster ? as<RasterLayer>(layer.get()) : nullptr;
        // The object still lies at x = 60, so (64, 54) is inside its red first square and the
        // pixels must have been kept as drawn.
        check(raster && raster->pixels->get(64, 54) == red && history.undoTitle() == "Rasterize",
              "Layer > Rasterize turns it into plain pixels");
    }

    // 17. Closed without saving; the text notes and styles follow in this section.
    document->close();
    // What the close left to be deleted later goes now, before the next checks open pictures of
    // their own. The references to the model, document and history taken above must not be used
    // from here on.
    flushDeletions();
    textNotesAndStyles112(driver);
}

} // namespace vintor::SelfTest
