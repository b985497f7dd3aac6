// The third audit's findings 14, 30, 71, 81, 99 and 140, the parts left open:
// the box a placed PDF shows, Image Size and text spacing, Free Transform of a
// frame and of thick paint, Space while drawing a frame, a still saved as GIF
// through Save As, and the SVG size question of File > Open.

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Open/SmartDecode.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/Dialogs/VectorFilesDialogs.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QDialog>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace vintor::SelfTest {

namespace {

// Checks PDF boxes, text scaling, Free Transform, the Frame tool, GIF saving and the SVG size
// question, each on a small picture with a result that can be worked out by hand. The PDF and text
// checks call the engine directly; the Free Transform and Frame checks show a document through the
// driver, wait until its window is no longer busy, and then read the result from the window's own
// document. The GIF check saves a file and decodes it again. The SVG check answers a dialog by
// timers while the event loop runs.
const char* audit175Truth(bool v) { return v ? "true" : "false"; }

// Eight digits with leading zeros and alpha first, so a clear black pixel reads 00000000 and
// opaque red FFFF0000.
std::string audit175Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// The shortest decimal form, with at least one decimal (8 as 8.0).
std::string audit175Number(double v) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    std::string s(text, end);
    // The letters leave exponent forms such as 1e+20 alone, and also inf and nan, which both
    // contain an n.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// Fractions are cut off for the message only, so 59.9 would read 59; the verdicts compare the
// frame's own values.
std::string audit175Frame(const FrameSpec& f) {
    const auto whole = [](double v) { return std::to_string(int64_t(v)); };
    return whole(f.x) + "," + whole(f.y) + " " + whole(f.w) + " x " + whole(f.h);
}

// Gives 0, a clear pixel, for a null bitmap or a point past the right or bottom edge. Negative
// coordinates are not tested for, so callers must pass 0 or more.
uint32_t audit175At(const std::shared_ptr<Bitmap32>& b, int64_t x, int64_t y) {
    return b && x < b->w && y < b->h ? (*b)(x, y) : 0;
}

// A PDF 1.4 file of these object bodies, numbered from 1, with its
// cross-reference table.
Bytes audit175Pdf(const std::vector<std::string>& bodies) {
    std::string text = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // Taken before the object's first byte is added, because the cross-reference table has to
        // give the position where "1 0 obj" and the like begin.
        offsets.push_back(text.size());
        text += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    // Also taken before the table is added: startxref at the end of the file must point at the
    // word xref.
    const size_t xref = text.size();
    // The count is one more than the bodies, since the table opens with entry 0, the head of the
    // list of free objects. Four bodies give "0 5".
    text += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char line[32];
        // A table entry must be exactly 20 bytes: ten digits, a space, five digits, a space, n,
        // and a two-byte line end, here a space and a newline. Readers find entries by
        // multiplying, so a shorter line would shift all those after it.
        std::snprintf(line, sizeof line, "%010ld 00000 n \n", long(offset));
        text += line;
    }
    // The root is given as object 1, so the first body passed in must be the catalog.
    text += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return Bytes(text.begin(), text.end());
}

// A page of 200 x 100 points, red on its left half and blue on its right; its
// crop box the middle half, its trim box the right half of that.
Bytes audit175Boxes() {
    const std::string content = "1 0 0 rg 0 0 100 100 re f 0 0 1 rg 100 0 100 100 re f";
    // The bodies refer to each other by their place in this list: 2 is the page tree, 3 the page
    // and 4 its content. Moving one means changing the references as well.
    return audit175Pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /CropBox [50 0 150 100] "
                        "/TrimBox [100 0 150 100] /Contents 4 0 R /Resources << >> >>",
                        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

// Decodes the two-coloured page as a placed PDF would be, with the box chosen by the number in
// crop. The caller gives the width that suits the box; the height is 100 for both, as both boxes
// are as high as the page.
std::shared_ptr<Bitmap32> audit175Decode(int64_t box, int64_t width) {
    SmartSource source;
    source.fileName = "boxes.pdf";
    source.fileType = "PDF ";
    source.data = audit175Boxes();
    source.width = width;
    source.height = 100;
    source.crop = box;
    return SmartObjects::decode(source);
}

void audit175PdfBoxes() {
    // The widths are those of the boxes in points, trim 150 - 100 = 50 and crop 150 - 50 = 100, so
    // one pixel stands for one point.
    const auto trim = audit175Decode(4, 50);
    const auto crop = audit175Decode(-1, 100);
    // Pixel 10 is page x 110 in the trim box, which is blue, and page x 60 in the crop box, which
    // is red. Were the whole crop box squeezed into the trim picture's 50 pixels, pixel 10 would
    // show page x 70 and be red.
    const uint32_t t = audit175At(trim, 10, 50);
    const uint32_t c = audit175At(crop, 10, 50);
    check(trim && trim->w == 50 && (t & 0xFF) >= 201 && ((t >> 16) & 0xFF) < 60 && ((c >> 16) & 0xFF) >= 201,
          "71: a PDF smart object shows the box its placed layer chose: the trim box only its part of the page, the "
          "crop box all of it (trim " +
              audit175Hex(t) + ", crop " + audit175Hex(c) + ")");
}

// Doubles a picture from 100 x 60 to 200 x 120 and expects three spacing values to double with it:
// 4 to 8, 6 to 12 and 3 to 6.
void audit175Text() {
    auto doc = std::make_shared<Document>(100, 60, 72.0);
    doc->name = "Scale text";
    auto layer = std::make_shared<TextLayer>();
    layer->id = doc->newId();
    layer->name = "T";
    layer->text->text = "Hi";
    layer->text->size = 20;
    layer->text->x = 10;
    layer->text->y = 10;
    layer->text->baselineShift = 4;
    layer->text->indentLeft = 6;
    layer->text->spaceBefore = 3;
    doc->layers.push_back(layer);
    doc->active = layer;
    DocOps::resize(*doc, 200, 120, Resampling::bicubic);
    // No expected value is negative, so a text layer that is missing afterwards fails the check
    // and shows as -1.0 in the message.
    double shift = -1, indent = -1, before = -1;
    // Read from the document again and not through layer, so the check holds whether the resize
    // changes the layer in place or puts another object there.
    const LayerPtr first = doc->layers.empty() ? nullptr : doc->layers.front();
    if (first && first->kind() == LayerKind::text) {
        const TextSpec& spec = *std::static_pointer_cast<TextLayer>(first)->text;
        shift = spec.baselineShift;
        indent = spec.indentLeft;
        before = spec.spaceBefore;
    }
    // Doubling small whole numbers is exact in a double, so they can be compared without a
    // tolerance.
    check(shift == 8 && indent == 12 && before == 6,
          "30: Image Size scales text's baseline shift, indents and paragraph spacing with it (" +
              audit175Number(shift) + ", " + audit175Number(indent) + ", " + audit175Number(before) + ")");
}

// Null when there are no layers or the first is of another kind; the kind is tested before the
// cast because static_pointer_cast does not test it.
std::shared_ptr<RasterLayer> audit175FirstRaster(Document& doc) {
    const LayerPtr first = doc.layers.empty() ? nullptr : doc.layers.front();
    if (!first || first->kind() != LayerKind::raster) return nullptr;
    return std::static_pointer_cast<RasterLayer>(first);
}

// Closes a shown picture without saving it.
void audit175Shut(CheckDriver& driver, const CheckWindow& window) {
    // Marked as saved before closing, so that the edits made by a check do not count as unsaved
    // work.
    if (PictureWindowModel* c = driver.model(window)) c->doc().history().markSaved();
    driver.close(window);
}

void audit175Transform(CheckDriver& driver) {
    auto doc = std::make_shared<Document>(200, 120, 72.0);
    doc->name = "Frame FT";
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "Frame";
    layer->frame = std::make_shared<FrameSpec>();
    layer->frame->x = 20;
    layer->frame->y = 20;
    layer->frame->w = 40;
    layer->frame->h = 30;
    layer->pixels->fill({20, 20, 40, 30}, 0xFF2050D0u);
    layer->depth = std::make_shared<Tiles>(0u);
    // The thickness covers only the left 10 of the frame's 40 columns, x 20 to 29. A horizontal
    // flip within the frame must therefore carry it to x 50 to 59; had it covered the whole frame,
    // the flip would not show.
    layer->depth->fill({20, 20, 10, 30}, 0xC8000000u);
    doc->layers.push_back(layer);
    doc->active = layer;
    doc->history().reset("New");

    const CheckWindow window = driver.show(doc);
    PictureWindowModel* c = driver.model(window);
    if (!c || !c->transformTool) {
        check(false, "14 and 81: a picture for Free Transform opens");
        if (c) audit175Shut(driver, window);
        return;
    }
    driver.perform(window, Cmd::transformFlipH);
    wait(5, [&] { return !driver.busy(window); });
    // The layer is fetched again from the window's document, since the command may have put
    // another object in its place.
    const auto raster = audit175FirstRaster(c->doc());
    // After the flip x = 55 must be thick and x = 25 bare. The value sits in the top byte: at
    // least 0x65 is about half of the 0xC8 put in, which leaves room for resampling, and below
    // 0x01000000 means a top byte of 0.
    const bool moved = raster && raster->depth && raster->depth->get(55, 30) >= 0x65000000u &&
                       raster->depth->get(25, 30) < 0x01000000u;
    // Twice the size both ways without turning, so the 40 x 30 frame must become 80 x 60.
    c->transformTool->quick(2, 2, 0);
    wait(5, [&] { return !driver.busy(window); });
    const LayerPtr first = c->doc().layers.empty() ? nullptr : c->doc().layers.front();
    const std::shared_ptr<FrameSpec> frame = first ? first->frame : nullptr;
    check(moved && frame && frame->w == 80 && frame->h == 60,
          std::string("14 and 81: Free Transform takes a frame's box with the layer (scaled to 80 x 60) and Vintor "
                      "Paint's thickness with its paint (thickness moved ") +
              audit175Truth(moved) + ", frame " + (frame ? audit175Frame(*frame) : std::string("gone")) + ")");

    // A frame is stored as x, y, width and height and cannot hold an angle, so after a turn of 30
    // degrees the layer is expected to have none.
    c->transformTool->quick(1, 1, 30);
    wait(5, [&] { return !driver.busy(window); });
    const LayerPtr turned = c->doc().layers.empty() ? nullptr : c->doc().layers.front();
    const bool kept = turned && turned->frame;
    check(!kept, std::string("14 (a desktop check): a frame turned by 30° by Free Transform is no longer a box, so the "
                             "layer keeps its mask only, as Image Rotation does (frame ") +
                     (kept ? "kept" : "gone") + ")");
    audit175Shut(driver, window);
}

// Drags a frame with Space held for part of the way. From (10, 10) to (50, 50) the box is 40 x 40;
// the next move, to (70, 60) with Space down, must shift it by 20 and 10 without changing its
// size, which gives 30,20 40 x 40.
void audit175Space(CheckDriver& driver) {
    auto doc = std::make_shared<Document>(200, 120, 72.0);
    doc->name = "Frame Space";
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "Background";
    doc->layers.push_back(layer);
    doc->active = layer;
    doc->history().reset("New");

    const CheckWindow window = driver.show(doc);
    PictureWindowModel* c = driver.model(window);
    if (!c || !driver.selectTool(window, Tools::frame)) {
        check(false, "99: a picture for the Frame tool opens");
        if (c) audit175Shut(driver, window);
        return;
    }
    FrameTool& tool = c->toolField<FrameTool>(Tools::frame);
    tool.down(toolPointer(window, {10, 10}));
    tool.move(toolPointer(window, {50, 50}), true);
    QtCheckDriver::holdSpace(window, true);
    tool.move(toolPointer(window, {70, 60}), true);
    // Space is let go before the button, and the release is at the point of the last move, so
    // there is no further distance that could resize the frame.
    QtCheckDriver::holdSpace(window, false);
    tool.up(toolPointer(window, {70, 60}));
    wait(5, [&] { return !driver.busy(window); });
    std::shared_ptr<FrameSpec> frame;
    // Searched from the end of the list, because the new frame need not be the first layer. Layers
    // without a frame, such as the background, are passed over.
    for (auto it = c->doc().layers.rbegin(); it != c->doc().layers.rend() && !frame; ++it)
        if (*it && (*it)->frame) frame = (*it)->frame;
    check(frame && frame->x == 30 && frame->y == 20 && frame->w == 40 && frame->h == 40,
          "99: Space held while drawing a frame moves it, its size kept (" +
              (frame ? audit175Frame(*frame) : std::string("none")) + ")");
    driver.selectTool(window, Tools::move);
    audit175Shut(driver, window);
}

void audit175Gif() {
    const std::filesystem::path file = out / "still-175.gif";
    std::error_code ignored;
    // Any file left by an earlier run is removed first, so that a save that writes nothing cannot
    // pass on the old one.
    std::filesystem::remove(file, ignored);
    auto doc = std::make_shared<Document>(20, 10, 72.0);
    doc->name = "Still";
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "L";
    // Only the left half is painted. The pixel read at x = 5 must come back opaque and the one at
    // x = 15 clear.
    layer->pixels->fill({0, 0, 10, 10}, 0xFFE02020u);
    doc->layers.push_back(layer);
    doc->active = layer;
    doc->history().reset("New");
    auto document = std::make_unique<PictureDocument>(doc);

    std::string text = "not written";
    bool right = false;
    if (saveAs(*document, file, std::string(FileTypes::gif))) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        try {
            const Gif::Decoded decoded = Gif::decode(data);
            if (!decoded.frames.empty() && decoded.frames.front().pixels) {
                const auto& pixels = decoded.frames.front().pixels;
                const uint32_t opaque = audit175At(pixels, 5, 5);
                const uint32_t clear = audit175At(pixels, 15, 5);
                // Clear means alpha 0 whatever the colour bits hold, since a GIF marks
                // transparency by a palette index and the decoder may keep that entry's colour.
                // The painted pixel needs full alpha.
                right = clear <= 0x00FFFFFFu && opaque >= 0xFF000000u;
                text = audit175Hex(opaque) + ", clear " + audit175Truth(clear < 0x01000000u);
            }
        } catch (...) {
        }
    }
    check(right, "140: a still saved as GIF through Save As is written by the app's own GIF writer, its see-through "
                 "parts kept (" +
                     text + ")");
}

// What the size question's watch and the open share with the check; held by
// all of them, since a late timer or completion may outlive the check.
struct Audit175Svg {
    // Here shown means the question was seen, ran that the queued call was made, and over that the
    // open reported its end. ranWhileUp is a copy of ran taken just before Cancel is pressed,
    // because ran alone could also turn true after the dialog had gone.
    bool shown = false, ran = false, ranWhileUp = false, over = false;
};

// Looks for the size question every 0.3 s while tries are left; once it is
// up, puts a queued call on the event loop and, 0.4 s later, notes whether it
// ran and presses Cancel. The timers go with the context.
void audit175CloseWhenShown(int tries, QObject* context, std::shared_ptr<Audit175Svg> flags) {
    // With 40 tries there are 41 looks, the last at about 12.3 s, which is within the 20 s the
    // caller waits for the open to end.
    QTimer::singleShot(300, context, [tries, context, flags] {
        QDialog* up = VectorFiles::dialog.data();
        if (!up || !up->isVisible()) {
            if (tries > 0) audit175CloseWhenShown(tries - 1, context, flags);
            return;
        }
        flags->shown = true;
        // A queued call is made only when the event loop gets a turn, so it shows whether the loop
        // still runs while the question is up.
        QMetaObject::invokeMethod(context, [flags] { flags->ran = true; }, Qt::QueuedConnection);
        QTimer::singleShot(400, context, [flags] {
            flags->ranWhileUp = flags->ran;
            // The dialog is asked for again and not kept from the first look, since it may have
            // closed during the 0.4 s between.
            cancelDialog(VectorFiles::dialog.data());
        });
    });
}

void audit175SvgDialog() {
    const std::filesystem::path file = out / "open-175.svg";
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"><rect width=\"40\" "
                            "height=\"20\" fill=\"#3366cc\"/></svg>";
    try {
        ImageFiles::writeFile(file, std::vector<uint8_t>(svg.begin(), svg.end()));
    } catch (...) {
    }
    auto flags = std::make_shared<Audit175Svg>();
    PictureDocumentController& controller = PictureDocumentController::shared();
    const size_t before = controller.documents().size();
    {
        // Lives in a block of its own, so that timers and queued calls still pending are dropped
        // before the results are read.
        QObject context;
        audit175CloseWhenShown(40, &context, flags);
        // Put as outside the self-check mode, so that the question is shown
        // and answered by the timers instead of counting as unanswered.
        QtCheckDriver::askInPerson([&] {
            controller.openDocument(file, true,
                                    [flags](PictureDocument*, bool, const std::exception_ptr&) { flags->over = true; });
            // The wait runs the event loop, which the timers need, and is made inside the call so
            // that the question comes up while the changed mode still holds.
            wait(20, [&flags] { return flags->over; });
        });
        spin(0.2);
    }
    // Cancel must leave the list of open documents as long as it was.
    const bool same = controller.documents().size() == before;
    check(flags->shown && flags->ranWhileUp && flags->over && same,
          std::string("147 (a desktop check): File > Open of an SVG shows Rasterize SVG Format from the run loop, so "
                      "other work goes on while it is up (it ran inside a main-queue block, which held everything "
                      "else up), and Cancel opens nothing (shown ") +
              audit175Truth(flags->shown) + ", other work ran " + audit175Truth(flags->ranWhileUp) + ", over " +
              audit175Truth(flags->over) + ")");
}

} // namespace

void audit175(CheckDriver& driver) {
    section("Third audit: findings 14, 30, 71, 81, 99, 140 and 147, the parts left open (" + VintorFile::appName +
            " 1.74)");
    audit175PdfBoxes();
    audit175Text();
    audit175Transform(driver);
    audit175Space(driver);
    audit175Gif();
    audit175SvgDialog();
    note("65's planes let go as they are read, 143's panels at start and 147's size limits need a big file, a "
         "restart or a hand; not checked here");
}

} // namespace vintor::SelfTest
