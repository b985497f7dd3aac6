// Frames on a window of their own: the Frame tool drawing a rectangle and,
// with Shift, a circle; File > Place Embedded filling the chosen frame; the
// filled frame moving with its contents; both frames kept in a native file;
// and the tool's own toolbox button. The placed picture and the saved
// document stay in the report folder.

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/View/ViewAids.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QPointer>

namespace vintor::SelfTest {

namespace {

// The two halves of the placed picture differ in colour so that the checks can tell which part of
// it landed where.
constexpr uint32_t framesGreen = 0xFF30A060u;
constexpr uint32_t framesBlue = 0xFF2050D0u;
constexpr uint32_t framesWhite = 0xFFFFFFFFu;

std::shared_ptr<Document> framesPicture() {
    auto doc = SharedChecks::newDocument(240, 160, "Frames");
    auto background = SharedChecks::newLayer(*doc, "Background");
    // The checks outside the frames expect exactly this white, so the background has to cover the
    // whole picture.
    background->pixels->fill(RectI{0, 0, 240, 160}, framesWhite);
    SharedChecks::finish(*doc, {background}, background);
    return doc;
}

// 50 x 20: green on the left half, blue on the right.
std::shared_ptr<Bitmap32> framesPlaced() {
    auto picture = std::make_shared<Bitmap32>(50, 20);
    for (int64_t y = 0; y < 20; ++y)
        for (int64_t x = 0; x < 50; ++x) (*picture)(x, y) = x < 25 ? framesGreen : framesBlue;
    return picture;
}

// The pointer is borrowed from the layer, and null when there is no layer or it has no frame. It
// may be used as long as something, such as the document, still holds the layer.
const FrameSpec* framesFrameOf(const Layer* layer) { return layer ? layer->frame.get() : nullptr; }

// A mask value 0-255 at a document point; 0 without a mask.
int64_t framesMaskAt(const Layer* layer, int64_t x, int64_t y) {
    return layer && layer->mask ? int64_t(layer->mask->get(x, y) & 0xFFu) : 0;
}

// The first top-level layer of that name, bottom first.
LayerPtr framesNamed(const Document& doc, const std::string& name) {
    for (const LayerPtr& layer : doc.layers)
        if (layer && layer->name == name) return layer;
    return nullptr;
}

// The layer must not be null. A kind not listed falls through to the plain name Layer.
std::string framesClassName(const Layer* layer) {
    switch (layer->kind()) {
    case LayerKind::raster: return "RasterLayer";
    case LayerKind::group: return "GroupLayer";
    case LayerKind::adjustment: return "AdjustmentLayer";
    case LayerKind::kept: return "KeptLayer";
    case LayerKind::text: return "TextLayer";
    case LayerKind::shape: return "ShapeLayer";
    case LayerKind::smartObject: return "SmartObjectLayer";
    }
    return "Layer";
}

// Does nothing without a model or when the tool is not found, so callers need not test for either.
void framesSelect(PictureWindowModel* c, ToolId tool) {
    if (!c) return;
    if (const ToolPtr chosen = c->toolByField(tool)) c->selectTool(chosen.get());
}

} // namespace

// One window carries all the steps, each working on what the last one left: the first frame is
// drawn, filled, moved and then saved. The model is held by a QPointer and tested at each step,
// with fallback values that make a check fail instead of reading a model that is gone.
void frames142(CheckDriver& driver) {
    section("The Frame tool (" + VintorFile::appName + " 1.41)");
    const CheckWindow window = driver.show(framesPicture());
    QPointer<PictureWindowModel> c = driver.model(window);
    if (!c) {
        check(false, "a picture for frames opens");
        return;
    }

    framesSelect(c, Tools::frame);
    const std::shared_ptr<FrameTool> frame = toolOf<FrameTool>(*c, Tools::frame);
    // The tool keeps this setting between uses, so it is set explicitly for the rectangle.
    if (frame) frame->ellipse = false;
    // The tools' own pointer handling, as the canvas would call it.
    const auto pointer = [&](ToolPoint at, bool shift) { return toolPointer(window, at, shift); };
    const auto undoTitle = [&]() { return c ? c->doc().history().undoTitle() : std::string(); };

    // A rectangle frame.
    if (frame) {
        // From (40, 30) to (140, 110) gives the 100 x 80 checked below.
        frame->down(pointer({40, 30}, false));
        frame->move(pointer({90, 70}, false), true);
        frame->move(pointer({140, 110}, false), true);
        frame->up(pointer({140, 110}, false));
    }
    wait(5, [&] { return undoTitle() == "Frame"; });
    // The layer and its name are kept, because the second frame becomes the active layer and the
    // first is needed again for placing.
    const LayerPtr first = c ? c->doc().active : nullptr;
    const std::string firstName = first ? first->name : std::string("none");
    {
        const FrameSpec* f = framesFrameOf(first.get());
        const double w = f ? f->w : 0.0, h = f ? f->h : 0.0;
        // (90, 70) is the middle of the frame and (20, 20) lies outside it, so a right mask reads
        // 255 and 0.
        const int64_t inside = framesMaskAt(first.get(), 90, 70), outside = framesMaskAt(first.get(), 20, 20);
        const std::string step = undoTitle();
        check(first && first->kind() == LayerKind::raster && f && w == 100 && h == 80 &&
                  firstName.starts_with("Frame") && first->mask && inside == 255 && outside == 0 && step == "Frame",
              "the Frame tool draws a frame: an empty layer whose mask is the frame (100 x 80), one step (" +
                  firstName + ", " + value(w) + " x " + value(h) + ", mask " + value(inside) + "/" +
                  value(outside) + ", step " + step + ")");
    }

    // A circle frame: the ellipse with Shift.
    if (frame) {
        frame->ellipse = true;
        frame->down(pointer({170, 20}, true));
        // Twelve even moves end at (220, 50), a drag of 50 x 30. With Shift both sides must come
        // out equal and follow the longer one, so 50 x 50 passes while 30 x 30 falls short of the
        // 49 asked for.
        for (int i = 1; i <= 12; ++i) frame->move(pointer({170 + 50.0 * i / 12, 20 + 30.0 * i / 12}, true), true);
        frame->up(pointer({220, 50}, true));
    }
    wait(5, [&] {
        // Until the second frame exists the active layer is the rectangle, which has a frame too,
        // so the wait looks at the ellipse flag.
        const FrameSpec* f = c ? framesFrameOf(c->doc().active.get()) : nullptr;
        return f && f->ellipse;
    });
    {
        const FrameSpec* f = c ? framesFrameOf(c->doc().active.get()) : nullptr;
        const double w = f ? f->w : 0.0, h = f ? f->h : 0.0;
        check(f && f->ellipse && w == h && w >= 49,
              "an elliptical frame, with Shift a circle (" + value(w) + " x " + value(h) + ")");
    }
    if (c) shot(QtCheckDriver::widgets(window).window, "18j frames");

    // Place a picture into the first frame.
    const std::filesystem::path placed = out / "frame-picture.png";
    try {
        ImageFiles::writeFile(placed,
                              ImageFiles::encode(*framesPlaced(), std::string(FileTypes::png), 72, 90, framesWhite, nullptr));
    } catch (...) {
        // Shows only as no placed picture below.
    }
    if (c && first) {
        // The circle is the active layer by now. The rectangle has to be chosen again, as the
        // picture goes into the frame that is active.
        c->doc().active = first;
        QtCheckDriver::placeEmbedded(window, placed);
    }
    wait(5, [&] { return undoTitle() == "Place Embedded" && c && !c->busy; });
    {
        std::shared_ptr<Bitmap32> shown = c ? Compositor::render(c->doc().layers, RectI{0, 0, 240, 160}) : nullptr;
        // Without a render of the expected size this gives 0, which matches none of the colours,
        // so the check fails.
        const auto at = [&](int64_t x, int64_t y) -> uint32_t {
            return shown && shown->w == 240 && shown->h == 160 ? (*shown)(x, y) : 0;
        };
        const LayerPtr smart = c ? c->doc().active : nullptr;
        const std::string step = undoTitle();
        // Filling a frame must not leave the picture waiting in the Transform tool. Having no
        // current tool counts as not transforming.
        const bool transforming = c && c->currentTool() && c->currentTool() == c->toolByField(Tools::transform).get();
        const std::string named = smart ? framesClassName(smart.get()) + " " + smart->name : std::string("none ");
        // To cover 100 x 80 the 50 x 20 picture needs the larger of the scales 2 and 4, so it
        // becomes 200 x 80. Centred on the frame it spans x from -10 to 190 and changes colour at
        // 90: 60 is green and 120 blue. x = 150 would be blue as well if the picture were not cut
        // at the frame's edge, 140.
        check(smart && smart->kind() == LayerKind::smartObject && smart->frame && smart->name == firstName &&
                  at(60, 70) == framesGreen && at(120, 70) == framesBlue && at(20, 20) == framesWhite &&
                  at(150, 70) == framesWhite && step == "Place Embedded" && !transforming,
              "File > Place Embedded with a frame chosen fills it: the picture covers the frame, cut to it, as a "
              "smart object keeping the frame's name, one step (" +
                  named + ": " + hex8(at(60, 70)) + ", " + hex8(at(120, 70)) + ", outside " + hex8(at(20, 20)) +
                  " / " + hex8(at(150, 70)) + ", step " + step + ")");
    }

    // Move the filled frame, without snapping: how near the canvas centre
    // pulls depends on the window's zoom.
    framesSelect(c, Tools::move);
    if (const std::shared_ptr<MoveTool> move = c ? toolOf<MoveTool>(*c, Tools::move) : nullptr) {
        const double snapWas = Prefs::get(ViewSwitches::snap.key, ViewSwitches::snap.fallback);
        // The old value is put back once the drag is over, since the setting is not this window's
        // own and would carry over to other checks.
        Prefs::set(ViewSwitches::snap.key, 0);
        // The drag goes from (90, 70) to (100, 75), a shift of 10 and 5, which takes the frame's
        // corner from (40, 30) to (50, 35).
        move->down(pointer({90, 70}, false));
        move->move(pointer({95, 72}, false), true);
        move->move(pointer({100, 75}, false), true);
        move->up(pointer({100, 75}, false));
        Prefs::set(ViewSwitches::snap.key, snapWas);
    }
    wait(5, [&] {
        // The layer is looked up by name because placing put a smart object under the first
        // frame's name. The temporary pointer ends with this line, but the document keeps the
        // layer and so its frame.
        const FrameSpec* f = framesFrameOf(c ? framesNamed(c->doc(), firstName).get() : nullptr);
        return f && f->x == 50 && f->y == 35;
    });
    {
        const LayerPtr moved = c ? framesNamed(c->doc(), firstName) : nullptr;
        const FrameSpec* f = framesFrameOf(moved.get());
        // The fallback of -1 cannot be mistaken for the expected place and shows in the report
        // that no frame was found.
        const double x = f ? f->x : -1.0, y = f ? f->y : -1.0;
        check(f && x == 50 && y == 35, "moving a filled frame moves its frame too (" + value(x) + ", " + value(y) + ")");
    }

    // Keep it in a native file and read it back.
    std::shared_ptr<Document> reopened;
    if (c) {
        const std::filesystem::path saved = out / ("frames." + VintorFile::fileExtension);
        try {
            VintorFile::save(c->doc(), saved);
            // If saving or opening throws, reopened stays null and the check below fails with 0
            // frames.
            reopened = ImageFiles::open(saved);
        } catch (...) {
            // Shows only as no frames counted below.
        }
    }
    {
        int64_t frames = 0;
        if (reopened)
            for (const Document::WalkEntry& entry : reopened->walk(true))
                if (entry.layer->frame) ++frames;
        const LayerPtr kept = reopened ? framesNamed(*reopened, firstName) : nullptr;
        const FrameSpec* f = framesFrameOf(kept.get());
        // The two frames are the filled rectangle and the empty circle. x = 50 shows that the
        // moved place was saved and not the one first drawn, and w = 100 that the size was kept.
        check(reopened && frames == 2 && f && f->x == 50 && f->w == 100,
              "a " + VintorFile::appName + " file keeps frames (filled and empty) (" + value(frames) + " frames)");
    }

    // The tool's own toolbox button.
    {
        std::vector<std::string> ids;
        const ToolPtr owner = c ? c->toolByField(Tools::frame) : nullptr;
        // Tools with the same group share one toolbox button. Collecting the ids of the frame
        // tool's group must give its own id alone; a second tool in it would make the list longer
        // and fail the check, with the names joined in the report.
        if (owner)
            for (const ToolPtr& tool : c->tools())
                if (tool && tool->group == owner->group) ids.push_back(tool->id);
        std::string joined;
        for (const std::string& id : ids) joined += (joined.empty() ? "" : ",") + id;
        check(ids == std::vector<std::string>{std::string(Tools::frame.id)},
              "the Frame tool has its own place in the toolbox (K) (" + joined + ")");
    }

    // Leaves the Move tool selected rather than the Frame tool before the window closes.
    framesSelect(c, Tools::move);
    driver.close(window);
}

} // namespace vintor::SelfTest
