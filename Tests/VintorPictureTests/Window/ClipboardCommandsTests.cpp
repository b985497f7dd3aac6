// Clear, Cut, Copy, Copy Merged and Paste through the window's commands, and
// the picture clipboard they share: our own copy, another program's picture
// (in-process and from a second process under Xvfb) and self-check mode.
#include "AppTestSupport.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Window/PictureClipboard.hpp"
#include "VintorPicture/Window/EditCommands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdio>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Opaque, with three different channel values, so a swapped channel or a lost colour shows up.
// Full alpha also means that a pixel copied at coverage 128 comes out with alpha 128.
constexpr uint32_t clipTBlue = 0xFF336699u;

// Closing the pictures is the only cleanup between tests. The clipboard is not reset here, so a
// test that depends on its contents must set or clear them itself first.
class ClipboardCommands : public ::testing::Test {
protected:
    void TearDown() override { closeAllPictures(); }

    // The committed "Open" state gives the history a starting point, against which tests compare
    // positions and to which undo can return. openInWindow takes ownership of the picture, so the
    // returned reference must not be used after closeAllPictures().
    static PictureWindowController& window(int64_t w = 64, int64_t h = 48) {
        auto doc = std::make_shared<Document>(w, h);
        doc->history().commit("Open");
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(doc));
        return *d->pictureController();
    }
    // Adding a layer also makes it the active one, so the next command acts on it. The fill goes
    // straight into the tiles without a history commit, and T may be any layer type derived from
    // RasterLayer, which gives text, shape and smart layers known pixels.
    template <class T = RasterLayer>
    static std::shared_ptr<T> filledLayer(Document& doc, uint32_t colour = clipTBlue) {
        auto layer = doc.add(std::make_shared<T>());
        layer->pixels->fill(doc.canvas(), colour);
        return layer;
    }
    // True means that the command was carried out, not that it changed anything: a refused cut or
    // paste also returns true and gives its reason in the status bar. Tests therefore check
    // message() or the history as well.
    static bool run(PictureWindowController& c, const char* action) {
        return Commands::perform(&c, CommandInfo{action, 0, {}});
    }
    static std::string message(PictureWindowController& c) { return c.statusBar->message().toStdString(); }
};

// A selection of the whole picture's size with these coverage bytes in r.
SelectionPtr clipTCoverage(int64_t w, int64_t h, const RectI& r, const std::vector<uint8_t>& bytes) {
    // Starts at zero, so everything outside r is unselected. r must lie inside w x h, and bytes
    // must hold r.w x r.h values, since neither is checked.
    std::vector<uint8_t> a(size_t(w * h), 0);
    // bytes is read row by row within r. With w = 64 and r = (0, 1, 4, 2), bytes[4] is the first
    // pixel of r's second row and lands at 2 x 64 + 0 = 128.
    for (int64_t y = 0; y < r.h; ++y)
        for (int64_t x = 0; x < r.w; ++x) a[size_t((r.y + y) * w + r.x + x)] = bytes[size_t(y * r.w + x)];
    return std::make_shared<Selection>(w, h, a.data());
}

// PNG is lossless, so a test can compare the exact colours after the picture has been through the
// clipboard.
QByteArray clipTPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Where the clipboard's picture goes and how large it is.
RectI clipTPlace(const PictureClipboard::Picture& p) { return RectI(p.x, p.y, p.bitmap->w, p.bitmap->h); }

// Puts another program's kind of data object on the clipboard.
void clipTForeign(const char* format, const QByteArray& bytes) {
    // The clipboard takes ownership in setMimeData, so the object is not deleted here. A null
    // format leaves it without any data, which is how a test gets a clipboard with no picture;
    // either way it replaces a copy of our own.
    auto* data = new QMimeData;
    if (format) data->setData(format, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

// Runs body with self-check mode on, then puts the arguments back.
template <class F>
void clipTInSelfCheck(F body) {
    // The arguments are shared by the whole process, so they must be restored or later tests would
    // run in self-check mode. A failing ASSERT inside a lambda body leaves only that lambda, so
    // the restore still happens.
    const std::vector<std::string> before = SelfCheck::arguments();
    SelfCheck::setArguments({"vintor", "--shot"});
    body();
    SelfCheck::setArguments(before);
}

} // namespace

// Coverage scales the alpha and leaves the colour bytes as they are, so the copied colours are not
// premultiplied. Where the coverage is 0 the pixel becomes 0 entirely, colour included.
TEST_F(ClipboardCommands, CopyWeightsEveryPixelByTheSelectionsCoverage) {
    PictureWindowController& c = window();
    Document& doc = c.doc();
    auto layer = filledLayer(doc);
    // Alpha 0xC8 is 200, so this pixel shows that coverage multiplies the existing alpha instead
    // of replacing it.
    layer->pixels->writeRect(3, 1, Bitmap32(1, 1, {0xC8102030u}));
    // Row 1 of the selected 4 x 2: coverage 128, 0, 255 and 128 over alpha 200.
    doc.selection = clipTCoverage(64, 48, RectI(0, 1, 4, 2), {255, 128, 0, 128, 255, 255, 255, 255});
    auto copied = EditMenu::copyPixels(c, false);
    ASSERT_TRUE(copied);
    // The second member is the copied area in the picture. The bitmap's own coordinates start at
    // that area's corner, so b(3, 0) is the picture's pixel (3, 1).
    EXPECT_EQ(copied->second, RectI(0, 1, 4, 2));
    const Bitmap32& b = *copied->first;
    EXPECT_EQ(b(0, 0), clipTBlue);
    // 128 x 255 / 255 = 128, which is 0x80.
    EXPECT_EQ(b(1, 0), 0x80336699u);
    EXPECT_EQ(b(2, 0), 0x00000000u);
    EXPECT_EQ(b(3, 0), 0x64102030u); // 128 x 200 / 255 = 100.4
    EXPECT_EQ(b(0, 1), clipTBlue);
}

TEST_F(ClipboardCommands, CopyMergedTakesWhatIsSeenEvenFromAGroup) {
    PictureWindowController& c = window();
    Document& doc = c.doc();
    filledLayer(doc, 0xFFFF0000u);
    auto top = doc.add(std::make_shared<RasterLayer>());
    // A green strip over columns 10 to 19 of the red layer, so what is seen changes from red to
    // green at column 10.
    top->pixels->fill(RectI(10, 0, 10, 48), 0xFF00FF00u);
    auto group = doc.add(std::make_shared<GroupLayer>());
    // The active layer is a group without pixels of its own, so a merged copy can only succeed by
    // taking the composed picture.
    ASSERT_EQ(doc.active, group);
    // Covers columns 5 to 14. Copied column 0 is therefore picture column 5, which is red, and
    // copied column 9 is column 14, inside the green strip.
    doc.selection = Select::rect(64, 48, RectI(5, 5, 10, 2));
    auto merged = EditMenu::copyPixels(c, true);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->second, RectI(5, 5, 10, 2));
    EXPECT_EQ((*merged->first)(0, 0), 0xFFFF0000u);
    EXPECT_EQ((*merged->first)(9, 1), 0xFF00FF00u);
    // Copy of the group itself is refused.
    EXPECT_FALSE(EditMenu::copyPixels(c, false));
    EXPECT_EQ(message(c), "Choose a layer with pixels to copy from.");
}

// One copy is pasted into two pictures in turn, so a paste must leave the clipboard's picture in
// place for the next one.
TEST_F(ClipboardCommands, PasteKeepsThePlaceInALargePictureAndCentresInASmallOne) {
    PictureWindowController& from = window();
    filledLayer(from.doc());
    from.doc().selection = Select::rect(64, 48, RectI(10, 12, 8, 6));
    ASSERT_TRUE(run(from, "copy:"));

    PictureWindowController& large = window(80, 60);
    // The name is taken on purpose: the pasted layer must get the next free one, "Layer 2". In the
    // small picture, which has no layers yet, the same paste gives "Layer 1".
    filledLayer(large.doc(), 0xFF000000u)->name = "Layer 1";
    large.setSelection(Select::rect(80, 60, RectI(0, 0, 5, 5)), "Rectangular Marquee");
    // Read after setSelection, so the one step counted below is the paste alone.
    const int64_t before = large.doc().history().position();
    ASSERT_TRUE(run(large, "paste:"));
    auto pasted = std::dynamic_pointer_cast<RasterLayer>(large.doc().active);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->name, "Layer 2");
    EXPECT_EQ(pasted->pixels->bounds(), RectI(10, 12, 8, 6));
    EXPECT_EQ(pasted->pixels->get(10, 12), clipTBlue);
    // One step that also took the selection away; undo brings it back.
    EXPECT_FALSE(large.doc().selection);
    EXPECT_EQ(large.doc().history().position(), before + 1);
    EXPECT_EQ(large.doc().history().undoTitle(), "Paste");
    large.undoStep();
    EXPECT_TRUE(large.doc().selection);
    EXPECT_NE(large.doc().active, pasted);

    // The copy came from (10, 12), and row 12 lies below this picture's 10 rows, so the old place
    // cannot be kept.
    PictureWindowController& small = window(16, 10);
    ASSERT_TRUE(run(small, "paste:"));
    // The paste is centred in the part of the picture the canvas shows, not in the picture as
    // such, so the expected place is worked out from this rectangle. Were it exactly the 16 x 10
    // picture, the 8 x 6 copy would go to (4, 2).
    const RectI visible = small.canvas->visibleDocRect();
    auto centred = std::dynamic_pointer_cast<RasterLayer>(small.doc().active);
    ASSERT_TRUE(centred);
    EXPECT_EQ(centred->name, "Layer 1");
    const RectI got = centred->pixels->bounds();
    EXPECT_EQ(got.w, 8);
    EXPECT_EQ(got.x, visible.x + (visible.w - 8) / 2);
    EXPECT_EQ(got.y, visible.y + (visible.h - 6) / 2);
}

TEST_F(ClipboardCommands, ClearAsksForASelectionAndClearsByCoverage) {
    PictureWindowController& c = window();
    Document& doc = c.doc();
    auto layer = filledLayer(doc);
    // Without a selection the command still runs, but it may only show its message: the position
    // and the pixels must stay as they are.
    const int64_t start = doc.history().position();
    ASSERT_TRUE(run(c, "clearPixels:"));
    EXPECT_EQ(message(c), "Select an area to clear (Delete clears only what is selected).");
    EXPECT_EQ(doc.history().position(), start);
    EXPECT_EQ(layer->pixels->get(1, 1), clipTBlue);

    // Partly selected pixels become partly clear.
    doc.selection = clipTCoverage(64, 48, RectI(0, 0, 2, 1), {255, 128});
    ASSERT_TRUE(run(c, "clearPixels:"));
    EXPECT_EQ(doc.history().undoTitle(), "Clear");
    EXPECT_EQ(layer->pixels->get(0, 0) >> 24, 0u);
    // Coverage 128 takes away about half of the alpha: 255 - 128 = 127. One step either way is
    // allowed for rounding.
    const uint32_t half = layer->pixels->get(1, 0) >> 24;
    EXPECT_GE(half, 126u);
    EXPECT_LE(half, 128u);
    EXPECT_EQ(layer->pixels->get(2, 0), clipTBlue);

    // On a mask the selected area takes the grey of the background colour.
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // Sends the clear to the mask, so the layer's own pixels at the same place stay blue.
    doc.editMask = true;
    c.setBackColour(0xFFFF0000u);
    doc.selection = Select::rect(64, 48, RectI(20, 20, 4, 4));
    ASSERT_TRUE(run(c, "clearPixels:"));
    // Pure red turned to grey is 0x4D = 77, about 0.3 of 255. Outside the selection the mask stays
    // white.
    EXPECT_EQ(layer->mask->get(21, 21), 0xFF4D4D4Du);
    EXPECT_EQ(layer->mask->get(30, 30), 0xFFFFFFFFu);
    EXPECT_EQ(layer->pixels->get(21, 21), clipTBlue);
}

// For these layer types a cut does only its copying half: the clipboard gets the pixels, while the
// layer and the history stay unchanged and the message says why.
TEST_F(ClipboardCommands, CutCopiesButKeepsTextShapeAndSmartLayers) {
    struct Case {
        const char* name;
        // A function rather than a ready layer, because every case builds its layer inside a new
        // document of its own.
        std::function<std::shared_ptr<RasterLayer>(Document&)> make;
        std::string message;
    };
    // Shared by the text and shape messages. The smart object's sentence lacks the word "layer",
    // so it is written out in full.
    const std::string tail = " layer is not cut into: to cut from it, turn it into pixels first (Layer > Rasterize).";
    const std::vector<Case> cases = {
        {"text", [](Document& d) { return filledLayer<TextLayer>(d); }, "Copied. A text" + tail},
        {"shape", [](Document& d) { return filledLayer<ShapeLayer>(d); }, "Copied. A shape" + tail},
        {"smart", [](Document& d) { return filledLayer<SmartObjectLayer>(d); },
         "Copied. A smart object is not cut into: to cut from it, turn it into pixels first (Layer > Rasterize)."},
    };
    for (const Case& k : cases) {
        PictureWindowController& c = window();
        Document& doc = c.doc();
        auto layer = k.make(doc);
        doc.selection = Select::rect(64, 48, RectI(2, 3, 4, 5));
        const int64_t before = doc.history().position();
        ASSERT_TRUE(run(c, "cut:")) << k.name;
        EXPECT_EQ(message(c), k.message) << k.name;
        EXPECT_EQ(doc.history().position(), before) << k.name;
        EXPECT_EQ(layer->pixels->get(3, 4), clipTBlue) << k.name;
        auto picture = PictureClipboard::clipboardPicture();
        ASSERT_TRUE(picture) << k.name;
        EXPECT_TRUE(picture->mine);
        EXPECT_EQ(picture->x, 2);
        EXPECT_EQ(picture->y, 3);
        // The bitmap starts at the selection's corner (2, 3), so its pixel (1, 1) is the picture's
        // (3, 4), the one checked on the layer above.
        EXPECT_EQ((*picture->bitmap)(1, 1), clipTBlue) << k.name;
    }
}

TEST_F(ClipboardCommands, CutOnTheQuickMaskOrAChannelCopiesThatPlanesGrey) {
    for (const bool channel : {false, true}) {
        PictureWindowController& c = window();
        Document& doc = c.doc();
        auto layer = filledLayer(doc);
        // The cut area of a grey plane takes the background colour. Black differs from the white
        // that is there before the cut, so the change can be seen.
        c.setBackColour(0xFF000000u);
        doc.selection = Select::rect(64, 48, RectI(4, 4, 6, 6));
        if (channel) {
            // Made from the selection, so the channel is white in the 6 x 6 area. editChannel then
            // points the cut at this channel instead of the active layer.
            doc.channels.push_back(AlphaChannel::of(doc.selection, "Alpha 1"));
            doc.editChannel = 0;
        } else {
            Commands::run(Cmd::toggleQuickMask, c); // white where selected, and no selection left
        }
        // Fetched before the cut and read again after it, so the cut must change this same Tiles
        // object.
        std::shared_ptr<Tiles> plane = channel ? doc.channels[0]->pixels : doc.quickMask;
        ASSERT_TRUE(run(c, "cut:"));
        EXPECT_EQ(doc.history().undoTitle(), "Cut");
        auto picture = PictureClipboard::clipboardPicture();
        ASSERT_TRUE(picture);
        // The channel keeps its selection (its bounds); the quick mask cuts the whole picture.
        const RectI area = channel ? RectI(4, 4, 6, 6) : doc.canvas();
        EXPECT_EQ(clipTPlace(*picture), area) << channel;
        // Picture pixel (5, 5) in the bitmap's coordinates: (1, 1) for the channel, whose area
        // starts at (4, 4), and (5, 5) for the quick mask. The copy holds the white from before
        // the cut, while the plane itself is black afterwards.
        EXPECT_EQ((*picture->bitmap)(5 - area.x, 5 - area.y), 0xFFFFFFFFu) << channel;
        EXPECT_EQ(plane->get(5, 5), 0xFF000000u) << channel;
        EXPECT_EQ(layer->pixels->get(5, 5), clipTBlue) << channel;
    }
}

// editMask alone does not redirect an edit: as the layer has no mask, copy and cut fall back to
// its pixels, and the cut must not create a mask on the way.
TEST_F(ClipboardCommands, MaskEditingOnALayerWithoutAMaskTakesTheLayersPixels) {
    PictureWindowController& c = window();
    Document& doc = c.doc();
    auto layer = filledLayer(doc);
    doc.editMask = true;
    doc.selection = Select::rect(64, 48, RectI(0, 0, 3, 3));
    auto copied = EditMenu::copyPixels(c, false);
    ASSERT_TRUE(copied);
    EXPECT_EQ((*copied->first)(1, 1), clipTBlue);
    ASSERT_TRUE(run(c, "cut:"));
    EXPECT_EQ(doc.history().undoTitle(), "Cut");
    EXPECT_EQ(layer->pixels->get(1, 1) >> 24, 0u);
    EXPECT_FALSE(layer->mask);
    auto picture = PictureClipboard::clipboardPicture();
    ASSERT_TRUE(picture);
    // The pixel is clear on the layer by now but still blue on the clipboard, so the copy is taken
    // before the clearing.
    EXPECT_EQ((*picture->bitmap)(1, 1), clipTBlue);
}

// A refused command stays enabled and counts as performed. The refusal shows only in the status
// bar message, with the history position and the number of layers unchanged.
TEST_F(ClipboardCommands, RefusalsLeaveThePictureAlone) {
    struct Case {
        const char* action;
        std::function<void(PictureWindowController&)> arrange;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"copy:", [](PictureWindowController& c) { c.doc().add(std::make_shared<RasterLayer>()); },
         "There is nothing on this layer to copy."},
        {"copy:", [](PictureWindowController& c) { c.doc().add(std::make_shared<GroupLayer>()); },
         "Choose a layer with pixels to copy from."},
        {"cut:",
         [](PictureWindowController& c) {
             // The selection is set as well, so that the lock is what stops the cut.
             filledLayer(c.doc())->lockPixels = true;
             c.doc().selection = Select::rect(64, 48, RectI(0, 0, 4, 4));
         },
         "This layer's pixels are locked."},
        {"cut:", [](PictureWindowController&) {}, "Choose a layer to cut from."},
        {"paste:", [](PictureWindowController&) { clipTForeign(nullptr, {}); }, "There is no picture on the clipboard."},
        {"clearPixels:",
         [](PictureWindowController& c) {
             // A selection is needed here too: without one, Clear would ask for an area to clear,
             // as an earlier test shows, and the layer's kind would not be what is reported.
             c.doc().add(std::make_shared<GroupLayer>());
             c.doc().selection = Select::rect(64, 48, RectI(0, 0, 4, 4));
         },
         "Choose a layer with pixels to clear."},
    };
    for (const Case& k : cases) {
        PictureWindowController& c = window();
        k.arrange(c);
        // Counted after arrange, which may add layers of its own.
        const int64_t before = c.doc().history().position();
        const size_t layers = c.doc().walk(true).size();
        EXPECT_TRUE(Commands::validate(&c, CommandInfo{k.action, 0, {}}, nullptr)) << k.action;
        ASSERT_TRUE(run(c, k.action)) << k.action;
        EXPECT_EQ(message(c), k.message) << k.action;
        EXPECT_EQ(c.doc().history().position(), before) << k.action;
        EXPECT_EQ(c.doc().walk(true).size(), layers) << k.action;
    }
}

TEST_F(ClipboardCommands, OurCopyIsPromisedAsPngAndTiffAndAnotherProgramsReplacesIt) {
    // Includes half-transparent red, and the values 2 and 3, which have alpha 0 but a colour other
    // than 0. Both encodings must bring them back exactly, which would fail if the colours were
    // premultiplied along the way.
    auto bitmap = std::make_shared<Bitmap32>(3, 2, std::vector<uint32_t>{0xFF0000FFu, 0x80FF0000u, 0, 1, 2, 3});
    (*bitmap)(0, 1) = 0xFF00FF00u;
    PictureClipboard::putOnClipboard(bitmap, RectI(7, 9, 3, 2));
    const QMimeData* ours = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(ours);
    // The order matters in this comparison: PNG is offered first, then TIFF.
    EXPECT_EQ(ours->formats(), (QStringList{"image/png", "image/tiff"}));
    auto mine = PictureClipboard::clipboardPicture();
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->mine);
    EXPECT_EQ(mine->bitmap, bitmap); // the kept bitmap, not a decoded one
    EXPECT_EQ(clipTPlace(*mine), RectI(7, 9, 3, 2));
    // What another program gets when it asks.
    for (const char* format : {"image/png", "image/tiff"}) {
        const QByteArray bytes = ours->data(format);
        // "II*" opens a little-endian TIFF file, so this also fixes the byte order that is
        // written.
        EXPECT_TRUE(bytes.startsWith(format == std::string("image/png") ? "\x89PNG" : "II*")) << format;
        const DecodedPicture read = ImageFiles::decode(std::vector<uint8_t>(bytes.begin(), bytes.end()), "t");
        ASSERT_TRUE(read.bitmap) << format;
        EXPECT_EQ(read.bitmap->pixels(), bitmap->pixels()) << format;
    }

    QImage other(4, 5, QImage::Format_ARGB32);
    other.fill(0xFF112233u);
    // The third entry begins with the PNG signature, but no image follows, so it has to fail in
    // decoding and not by its format name. Unreadable data must give no picture at all, not our
    // earlier copy.
    const struct {
        const char* format;
        QByteArray bytes;
        bool readable;
    } foreign[] = {{"image/png", clipTPng(other), true},
                   {"image/tiff", PictureClipboard::encoded(Bitmap32(4, 5, std::vector<uint32_t>(20, 0xFF112233u)), true),
                    true},
                   {"image/png", QByteArray("\x89PNG\r\n\x1a\n broken", 16), false},
                   {"text/plain", QByteArray("words"), false}};
    for (const auto& k : foreign) {
        clipTForeign(k.format, k.bytes);
        auto picture = PictureClipboard::clipboardPicture();
        ASSERT_EQ(picture.has_value(), k.readable) << k.format;
        if (!picture) continue;
        EXPECT_FALSE(picture->mine);
        // Another program's picture brings no position, so it is placed at (0, 0).
        EXPECT_EQ(clipTPlace(*picture), RectI(0, 0, 4, 5));
        EXPECT_EQ((*picture->bitmap)(3, 4), 0xFF112233u) << k.format;
    }
}

TEST_F(ClipboardCommands, SelfCheckModeKeepsItsCopyOffTheSystemClipboard) {
    // The colours do not matter here; only the encoded bytes are compared at the end.
    const QByteArray theirs = clipTPng(QImage(2, 2, QImage::Format_ARGB32));
    clipTForeign("image/png", theirs);
    // Kept to compare the pointer later: the same object still being there shows that our copy did
    // not replace the clipboard's data.
    const QMimeData* before = QGuiApplication::clipboard()->mimeData();
    clipTInSelfCheck([&] {
        auto bitmap = std::make_shared<Bitmap32>(1, 1, std::vector<uint32_t>{clipTBlue});
        PictureClipboard::putOnClipboard(bitmap, RectI(3, 4, 1, 1));
        // In this mode the copy can still be read back, with its position and as the same bitmap
        // object, although the system clipboard holds another picture.
        auto picture = PictureClipboard::clipboardPicture();
        ASSERT_TRUE(picture);
        EXPECT_TRUE(picture->mine);
        EXPECT_EQ(picture->bitmap, bitmap);
        EXPECT_EQ(clipTPlace(*picture), RectI(3, 4, 1, 1));
    });
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData(), before);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("image/png"), theirs);
}

// A test program started by a test runs the one test it names: the shard
// settings it would inherit could leave that test to another shard.
QProcessEnvironment clipTPeerEnvironment(const char* role) {
    // Starts from this process's environment, so a writer started by the reader inherits the
    // display and the platform plugin and shares the reader's clipboard.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("GTEST_SHARD_INDEX");
    env.remove("GTEST_TOTAL_SHARDS");
    env.insert("VINTOR_CLIP_PEER", role);
    return env;
}

// The test's name marks it as disabled, so the filter alone would not run it; the second argument
// is needed too.
const QStringList clipTPeerArguments = {"--gtest_filter=ClipboardPeerRole.DISABLED_Run",
                                        "--gtest_also_run_disabled_tests"};

// The other side of ClipboardPeer below: runs only in the processes it starts
// (disabled otherwise), under a real X display. The reader copies, starts the
// writer, which reads the reader's PNG and then puts its own picture on the
// clipboard.
TEST(ClipboardPeerRole, DISABLED_Run) {
    // Tells the two roles apart. An ordinary run that includes disabled tests has no role set and
    // skips here.
    const QByteArray role = qgetenv("VINTOR_CLIP_PEER");
    if (role.isEmpty()) GTEST_SKIP() << "only run by ClipboardPeer";
    QClipboard* board = QGuiApplication::clipboard();
    if (role == "writer") {
        QImage theirs;
        theirs.loadFromData(board->mimeData()->data("image/png"));
        // Pixel (1, 0) is the opaque green of the reader's bitmap, so the reader expects "2x2
        // ff00ff00". An image that could not be read prints zeros.
        std::printf("peer-read %dx%d %08x\n", theirs.width(), theirs.height(),
                    theirs.isNull() ? 0u : unsigned(theirs.pixel(1, 0)));
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(0xFFAA5500u);
        clipTForeign("image/png", clipTPng(image));
        std::printf("peer-ready\n");
        // Output to a pipe is buffered, so without the flush the reader would not see "peer-ready"
        // while this process goes on waiting.
        std::fflush(stdout);
        // The condition is never true: this keeps the process alive for up to 30 seconds. Under X
        // the program that owns the clipboard hands out its data on request, so the picture would
        // be lost if the writer ended now.
        waitUntil([] { return false; }, 30000);
        return;
    }
    // Reaching this line shows that the program got its display. The outer test looks for this
    // text to tell a missing display, which it skips, from a real failure.
    std::printf("peer-display-ok\n");
    std::fflush(stdout);
    auto bitmap = std::make_shared<Bitmap32>(2, 2, std::vector<uint32_t>{clipTBlue, 0xFF00FF00u, 0, 0});
    PictureClipboard::putOnClipboard(bitmap, RectI(5, 7, 2, 2));
    auto mine = PictureClipboard::clipboardPicture();
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->mine);
    EXPECT_EQ(clipTPlace(*mine), RectI(5, 7, 2, 2));

    QProcess writer;
    writer.setProcessEnvironment(clipTPeerEnvironment("writer"));
    writer.start(QCoreApplication::applicationFilePath(), clipTPeerArguments);
    QByteArray said;
    // Served while waiting: the writer reads our copy through our event loop.
    const bool ready = waitUntil([&] {
        // Output can arrive in pieces, so it is collected over the rounds before it is searched.
        said += writer.readAllStandardOutput();
        // Also stops when the writer has ended or could not start, so a failure is reported
        // without waiting for the time limit.
        return said.contains("peer-ready") || writer.state() == QProcess::NotRunning;
    });
    ASSERT_TRUE(ready && said.contains("peer-ready")) << said.toStdString();
    EXPECT_TRUE(said.contains("peer-read 2x2 ff00ff00")) << said.toStdString();
    std::optional<PictureClipboard::Picture> theirs;
    // News of the new owner can arrive after "peer-ready". Until then the clipboard still gives
    // our own copy, so this waits for a picture that is not ours.
    waitUntil([&] {
        theirs = PictureClipboard::clipboardPicture();
        return theirs && !theirs->mine;
    }, 10000);
    // Stopped only after its picture has been fetched, and before the ASSERT, which would
    // otherwise return while the writer is still running.
    writer.kill();
    writer.waitForFinished();
    ASSERT_TRUE(theirs);
    EXPECT_FALSE(theirs->mine);
    EXPECT_EQ(clipTPlace(*theirs), RectI(0, 0, 4, 3));
    EXPECT_EQ((*theirs->bitmap)(3, 2), 0xFFAA5500u);
}

TEST(ClipboardPeer, AnotherProgramsPictureUnderXvfb) {
    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    QProcess reader;
    QProcessEnvironment env = clipTPeerEnvironment("reader");
    // The test needs the real X clipboard shared by two processes, so the platform is set here
    // whatever this process itself uses.
    env.insert("QT_QPA_PLATFORM", "xcb");
    reader.setProcessEnvironment(env);
    // Puts error output into the same text, so the messages below also show why a display or the
    // program failed to start.
    reader.setProcessChannelMode(QProcess::MergedChannels);
    // "-a" lets xvfb-run look for a free display number, so runs at the same time do not collide.
    reader.start(xvfb, QStringList{"-a", QCoreApplication::applicationFilePath()} + clipTPeerArguments);
    ASSERT_TRUE(reader.waitForFinished(120000));
    const QByteArray said = reader.readAll();
    if (!said.contains("peer-display-ok")) GTEST_SKIP() << "no X display could be had: " << said.toStdString();
    EXPECT_EQ(reader.exitCode(), 0) << said.toStdString();
    // Exit code 0 is not enough: a run in which the test was skipped or not found also ends with
    // 0. This line appears only if one test really passed.
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
}

TEST_F(ClipboardCommands, PasteWithNoPictureOpenMakesOneOfTheClipboardsPicture) {
    // The command must find no open picture, and it is called with a null controller, as there is
    // no window to pass.
    closeAllPictures();
    auto& documents = PictureDocumentController::shared();
    QGuiApplication::clipboard()->clear();
    // Nothing to paste: nothing opens.
    ASSERT_TRUE(Commands::validate(nullptr, CommandInfo{"paste:", 0, {}}, nullptr));
    Commands::perform(nullptr, CommandInfo{"paste:", 0, {}});
    EXPECT_TRUE(documents.documents().empty());

    auto bitmap = std::make_shared<Bitmap32>(20, 10);
    bitmap->fill(0xFF5CC78Fu);
    PictureClipboard::putOnClipboard(bitmap, RectI(7, 9, 20, 10));
    ASSERT_TRUE(Commands::perform(nullptr, CommandInfo{"paste:", 0, {}}));
    ASSERT_EQ(documents.documents().size(), 1u);
    // The document belongs to the controller's list, so this reference is good only until the
    // pictures are closed.
    Document& made = *documents.documents().front()->doc;
    EXPECT_EQ(made.width(), 20);
    EXPECT_EQ(made.height(), 10);
    ASSERT_EQ(made.layers.size(), 1u);
    EXPECT_EQ(made.layers[0]->name, "Background");
    EXPECT_EQ(made.active, made.layers[0]);
    EXPECT_EQ((*made.flatten())(0, 0), 0xFF5CC78Fu); // the copy's own position is not used
    // The paste is the new picture's first and only state, so there is no empty picture before it
    // to undo to.
    ASSERT_EQ(made.history().stateList().size(), 1u);
    EXPECT_EQ(made.history().stateList()[0]->title, "Paste");
    // Checks only the start of the name; the part after the dash is left open.
    EXPECT_TRUE(made.name.rfind("Untitled-", 0) == 0);
}
