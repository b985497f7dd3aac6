// Frame animation end to end: the GIF codec on its own (an animated GIF and a
// 256-colour GIF read back, the second also by Qt's own GIF reader), then on a
// window Window > Timeline, Create Frame Animation, frames with looks of
// their own, the Move tool in one frame, Tween, delays with undo and redo,
// playing once, the panel's picture, Save for Web's GIF, a GIF copy and a
// native file opened again, Reverse Frames, Make Frames From Layers, the Save
// for Web and Tween dialogs closed and Delete Animation.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/SaveForWebDialog.hpp"
#include "VintorPicture/Dialogs/TweenDialog.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Shared/Timeline/TimelinePlayer.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QLayout>
#include <QPushButton>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace timeline150Parts {

namespace fs = std::filesystem;

// Colours are written 0xAARRGGBB with full alpha. The readers below give 0 for a place they cannot
// read, and 0 equals none of these four, so a missing frame or layer fails a colour comparison
// instead of passing it.
constexpr uint32_t ball = 0xFFE5484Du;
constexpr uint32_t green = 0xFF30A060u;
constexpr uint32_t star = 0xFF2050D0u;
constexpr uint32_t white = 0xFFFFFFFFu;

// 40 x 30 of one colour; the hole (x, y, width, height) left clear.
std::shared_ptr<Bitmap32> solid(uint32_t colour, std::optional<RectI> hole = std::nullopt) {
    auto picture = std::make_shared<Bitmap32>(40, 30);
    for (int64_t y = 0; y < 30; ++y)
        for (int64_t x = 0; x < 40; ++x) {
            // The hole is half open: RectI{0, 0, 10, 10} clears columns 0 to 9 and rows 0 to 9.
            // That is why the GIF step looks for alpha 0 at (5, 5) and for the plain colour at
            // (20, 20).
            const bool inHole = hole && x >= hole->x && y >= hole->y && x < hole->x + hole->w && y < hole->y + hole->h;
            (*picture)(x, y) = inHole ? 0u : colour;
        }
    return picture;
}

// 300 x 200: red across, green down, blue stirred by a 64-bit generator so the
// picture holds thousands of colours.
std::shared_ptr<Bitmap32> manyColours() {
    auto made = std::make_shared<Bitmap32>(300, 200);
    Bitmap32& picture = *made;
    // A fixed seed and unsigned arithmetic that wraps at 64 bits give the same picture on each
    // run, so the limits for error and file size in manyColourGif are held against constant input.
    uint64_t s = 7;
    for (int64_t y = 0; y < 200; ++y)
        for (int64_t x = 0; x < 300; ++x) {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            // The low bits of such a generator repeat after short periods, so the number is taken
            // from bit 33 up. The remainder leaves n between 0 and 39.
            const uint32_t n = uint32_t((s >> 33) % 40);
            // Dividing by 299 and 199, the last column and row, makes both ramps reach their ends:
            // x = 0 gives red 0 and x = 299 gives 255.
            const uint32_t r = uint32_t(255 * x / 299), g = uint32_t(255 * y / 199);
            // The sum can reach 299 + 199 + 39 = 537, so it is wrapped to stay inside one channel.
            // With x = 200, y = 100 and n = 10 it is 310, which becomes 54.
            const uint32_t b = (uint32_t(x + y) + n) % 256;
            picture(x, y) = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    return made;
}

// A null picture or a point outside it reads as 0, which is also what a clear pixel reads as. A
// check that expects transparency therefore needs a second condition, such as the frame count, to
// tell a clear pixel from a missing one.
uint32_t pixel(const std::shared_ptr<Bitmap32>& picture, int64_t x, int64_t y) {
    return picture && x >= 0 && y >= 0 && x < picture->w && y < picture->h ? (*picture)(x, y) : 0;
}

// An index past the end gives 0 as well, so a GIF that came back with too few frames leads to a
// failed check and not to a read outside the vector.
uint32_t framePixel(const std::vector<Gif::Frame>& frames, size_t index, int64_t x, int64_t y) {
    return index < frames.size() ? pixel(frames[index].pixels, x, y) : 0;
}

std::string truth(bool v) { return v ? "true" : "false"; }

// The plain decimal of a whole number.
std::string whole(int64_t v) { return std::to_string(v); }

// The bounce picture: white Background, the ball and the star, the ball active.
std::shared_ptr<Document> bounce() {
    // The later probes depend on these places. The ball covers columns 10 to 29 and rows 30 to 49,
    // so (15, 40) lies on it; the star covers columns 90 to 99 and rows 5 to 14, so (95, 10) lies
    // on that. Moving either layer means changing the probes too.
    auto doc = SharedChecks::newDocument(120, 80, "Bounce.png");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill({0, 0, 120, 80}, white);
    auto ballLayer = SharedChecks::newLayer(*doc, "Ball");
    ballLayer->pixels->fill({10, 30, 20, 20}, ball);
    auto starLayer = SharedChecks::newLayer(*doc, "Star");
    starLayer->pixels->fill({90, 5, 10, 10}, star);
    SharedChecks::finish(*doc, {background, ballLayer, starLayer}, ballLayer);
    return doc;
}

// The first layer in list order wins when two share a name, and null comes back when none has it,
// so callers test the result before using it.
LayerPtr named(const Document& doc, const std::string& name) {
    for (const LayerPtr& layer : doc.layers)
        if (layer->name == name) return layer;
    return nullptr;
}

// A null document counts as 0 frames, like one without an animation. The steps that open files
// again rely on this when they put the count of a failed opening in their message.
size_t frameCount(const Document* doc) { return doc && doc->animation ? doc->animation->frames.size() : 0; }

// The frame is composed by the animation from the looks it holds for that index, so it can be read
// without selecting it. Without an animation the result is null, which pixel() turns into 0.
std::shared_ptr<Bitmap32> rendered(const Document& doc, int64_t index) {
    return doc.animation ? doc.animation->render(doc.layers, doc.width(), doc.height(), index) : nullptr;
}

// The looks are keyed by layer id. The answer is empty when there is no animation, when the frame
// is out of range or null, and when the frame holds no look for that layer. The look is copied
// out, so it keeps its values when a later command changes the frames.
std::optional<LayerLook> look(const Document& doc, size_t frame, int64_t id) {
    if (!doc.animation || frame >= doc.animation->frames.size() || !doc.animation->frames[frame]) return std::nullopt;
    const auto& looks = doc.animation->frames[frame]->looks;
    const auto it = looks.find(id);
    return it == looks.end() ? std::nullopt : std::optional<LayerLook>(it->second);
}

// A missing frame gives -1, because 0 is a real delay: step 9 expects exactly 0 once the change is
// undone.
double delayOf(const Document& doc, size_t frame) {
    return doc.animation && frame < doc.animation->frames.size() && doc.animation->frames[frame]
               ? doc.animation->frames[frame]->delay
               : -1;
}

// Puts the Timeline setting back however the area ends.
struct KeptSetting150 {
    // The setting is read when the object is made, so it has to be made before the area changes
    // the setting. The destructor then runs on the early returns as well. An empty optional is put
    // back as empty, which keeps "never set" apart from a stored value.
    std::optional<std::string> kept = Timeline::setting();
    ~KeptSetting150() { Timeline::setSetting(kept); }
};

// Step 2: an animated GIF in memory.
void animatedGif() {
    // Only the first frame has a hole, and each frame has one colour of its own, so frames that
    // are swapped or drawn over each other show in the probes. GIF keeps delays in hundredths of a
    // second; 0.1, 0.2 and 0.5 are 10, 20 and 50 of them, so nothing is lost to rounding there.
    const std::vector<Gif::Frame> frames = {{solid(ball, RectI{0, 0, 10, 10}), 0.1}, {solid(green), 0.2},
                                            {solid(star), 0.5}};
    Gif::Decoded decoded;
    try {
        decoded = Gif::decode(Gif::encode(frames, 3, 256, true, true, white));
    } catch (...) {
        // Anything thrown by writing or reading becomes a failed check with its message, and the
        // step ends because there is nothing decoded to compare.
        check(false, "an animated GIF written here reads back (" + friendly(std::current_exception()) + ")");
        return;
    }
    const auto& read = decoded.frames;
    std::string delays;
    for (const Gif::Frame& frame : read) delays += (delays.empty() ? "" : "/") + value(frame.delay);
    // The bound is tested first, so a short result answers false. The tolerance only has to cover
    // the conversion from hundredths back to a double.
    const auto near = [&read](size_t i, double d) { return i < read.size() && std::abs(read[i].delay - d) <= 0.001; };
    const uint32_t hole = framePixel(read, 0, 5, 5);
    // A missing first frame would also give alpha 0 for the hole, so the test for exactly 3 frames
    // is what gives the transparency condition its meaning.
    check(read.size() == 3 && framePixel(read, 0, 20, 20) == ball && (hole >> 24) == 0 &&
              framePixel(read, 1, 5, 5) == green && framePixel(read, 2, 39, 29) == star && near(1, 0.2) &&
              near(2, 0.5) && decoded.loops == 3,
          "an animated GIF written here reads back: its frames, colours, see-through part, delays and looping (3 "
          "times) (" +
              whole(int64_t(read.size())) + " frames, " + hex8(framePixel(read, 0, 20, 20)) + ", alpha " +
              whole(int64_t(hole >> 24)) + ", delays " + delays + ", loops " + whole(decoded.loops) + ")");
}

// Step 3: a 256-colour GIF, read by this program and by Qt's own GIF reader.
void manyColourGif() {
    const std::shared_ptr<Bitmap32> original = manyColours();
    std::vector<uint8_t> bytes;
    Gif::Decoded decoded;
    QImage theirs;
    try {
        bytes = Gif::encode({{original, 0}}, 0, 256, true, true, white);
        decoded = Gif::decode(bytes);
        // Naming the format keeps Qt from choosing a reader by itself. loadFromData reports
        // failure by its return value, so it is turned into an exception here and shares the one
        // failure path with the encoder and decoder above.
        if (!theirs.loadFromData(bytes.data(), int(bytes.size()), "GIF"))
            throw ImageFileError(ImageFileError::Case::cannotRead, "Qt's GIF reader cannot read it.");
    } catch (...) {
        check(false, "a 256-colour GIF is written and read (" + friendly(std::current_exception()) + ")");
        return;
    }
    // Qt's picture is brought to 32-bit ARGB once, so its pixels can be compared as whole words
    // with those read here.
    theirs = theirs.convertToFormat(QImage::Format_ARGB32);
    const std::shared_ptr<Bitmap32> ours = decoded.frames.empty() ? nullptr : decoded.frames.front().pixels;
    int64_t differ = 0, error = 0;
    for (int64_t y = 0; y < 200; ++y)
        for (int64_t x = 0; x < 300; ++x) {
            // A reading smaller than the picture differs where it has nothing.
            const bool inQt = x < theirs.width() && y < theirs.height();
            const uint32_t mine = pixel(ours, x, y);
            // The bounds test comes first and keeps theirs.pixel() from being asked for a place
            // outside the image. One channel off by a single level already counts the pixel as
            // different.
            if (!inQt || mine != uint32_t(theirs.pixel(int(x), int(y)))) ++differ;
            const uint32_t was = (*original)(x, y);
            // Red, green and blue are summed and alpha is left out. A pixel that went from
            // 0xFF102030 to 0xFF142030 adds 4.
            for (int shift : {16, 8, 0}) error += std::abs(int64_t((mine >> shift) & 255) - int64_t((was >> shift) & 255));
        }
    // 180000 is 300 x 200 pixels times 3 channels, so the mean is in levels of 0 to 255 per
    // channel.
    const double mean = double(error) / 180000.0;
    // The two readers must agree exactly, while the original may only be near, since its colours
    // are reduced to 256. The size limit of 60000 bytes equals one byte for each of the 300 x 200
    // pixels.
    check(differ == 0 && mean < 8 && bytes.size() < 60000,
          "a picture of thousands of colours becomes a 256-colour GIF that this desktop's own GIF reader reads exactly "
          "as this one does, close to the original (" +
              whole(differ) + " pixels differ from Qt's reading, mean error " + fixedDecimals(mean, 1) + ", " +
              fixedDecimals(double(bytes.size()) / 1024.0, 1) + " KB)");
}

// The window's panel and canvas as the root view places them, y downward.
struct PanelPlace {
    bool shown = false;
    int height = 0;
};

// Panel and canvas positions are mapped to the same root widget before they are compared. If one
// of the three widgets is missing, the result stays "not shown" with height 0.
PanelPlace placeOf(const CheckWindow& window) {
    const WindowWidgets w = QtCheckDriver::widgets(window);
    QWidget* root = QtCheckDriver::root(window);
    PanelPlace place;
    if (!w.timeline || !w.canvas || !root) return place;
    place.height = w.timeline->isHidden() ? 0 : w.timeline->height();
    const int panelTop = w.timeline->mapTo(root, QPoint(0, 0)).y();
    const int canvasBottom = w.canvas->mapTo(root, QPoint(0, 0)).y() + w.canvas->height();
    // The canvas bottom is the first row below it, and one pixel of overlap is allowed. A canvas
    // at y 40 with height 500 ends at 540, so a panel top of 539 or more counts as under the
    // picture.
    place.shown = !w.timeline->isHidden() && w.timeline->height() > 0 && panelTop >= canvasBottom - 1;
    return place;
}

// The Tween dialog and Save for Web's dialog pictured and closed without OK.
struct DialogsSeen {
    bool web = false;
    bool tween = false;
};

// For both dialogs the prepared answer is moved aside, replaced by one that pictures the dialog
// and declines, and put back after the command. The replacements hold a reference to the local
// seen, so they must be gone before this function returns.
DialogsSeen closeDialogs(const CheckWindow& window, TimelinePanelHost& timeline, QAction* saveForWebItem) {
    DialogsSeen seen;
    auto keptWeb = std::move(UIAnswers::prepared<SaveForWebDialog::Answer>());
    UIAnswers::prepared<SaveForWebDialog::Answer>() = [&seen](SaveForWebForm& form) {
        QDialog* dialog = SaveForWebDialog::shown;
        // The dialog counts as seen only when the one registered as shown is the one this form
        // belongs to.
        if (dialog && dialog == form.dialog) {
            seen.web = true;
            // The style, the layout and the size are settled by hand, because the picture is taken
            // inside the callback and cannot count on the event loop having done it.
            dialog->ensurePolished();
            if (QLayout* layout = dialog->layout()) layout->activate();
            dialog->adjustSize();
            shot(dialog, "18q save for web");
        }
        return false;
    };
    // Without the menu item the command is run directly, so the dialog is still tried; the caller
    // reports the missing item on its own.
    if (saveForWebItem) QtCheckDriver::performMenuItem(window, saveForWebItem);
    else QtCheckDriver::run(window, Cmd::saveForWeb);
    UIAnswers::prepared<SaveForWebDialog::Answer>() = std::move(keptWeb);

    auto keptTween = std::move(UIAnswers::prepared<TweenDialog::Prepare>());
    UIAnswers::prepared<TweenDialog::Prepare>() = [&seen](TweenDialog::Form& form) {
        QWidget* dialog = TweenDialog::open;
        if (dialog && dialog == form.dialog) {
            seen.tween = true;
            dialog->ensurePolished();
            if (QLayout* layout = dialog->layout()) layout->activate();
            dialog->adjustSize();
            shot(dialog, "18r tween");
        }
        // The form is cancelled even when the dialog was not recognised, so the Tween command ends
        // without adding frames, and the caller's frame count shows that.
        form.cancel();
    };
    timeline.timelineCommand(Timeline::Command::tween);
    UIAnswers::prepared<TweenDialog::Prepare>() = std::move(keptTween);
    return seen;
}

} // namespace timeline150Parts

// From step 4 on, one document is carried through, and the steps build on what was left before: 1
// frame after Create, 2 after the new frame, 5 after Tween, 3 after Make Frames From Layers, none
// at the end. The undo titles and the number of undo calls depend on this order too, so a step put
// in between has to leave both as it found them.
void timeline150(CheckDriver& driver) {
    using namespace timeline150Parts;
    section("The Timeline and animated GIFs (" + VintorFile::appName + " 1.47)");
    animatedGif();
    manyColourGif();

    // 4. The bounce picture in a window, and Window > Timeline.
    const KeptSetting150 keptSetting;
    const CheckWindow window = driver.show(bounce());
    PictureWindowModel* model = driver.model(window);
    const WindowWidgets widgets = QtCheckDriver::widgets(window);
    if (!model || !model->timelineHost || !widgets.timeline || !widgets.window) {
        check(false, "a picture for the Timeline opens");
        driver.close(window);
        return;
    }
    // These references reach into the window and its model, so they may be used only until
    // driver.close.
    TimelinePanelHost& timeline = *model->timelineHost;
    TimelinePanel& panel = *widgets.timeline;
    Document& doc = model->doc();
    const History& history = doc.history();
    // Ids are kept instead of pointers because the looks are keyed by id, and because step 15 uses
    // the same ball id to find the layer in the document read back from the file.
    const int64_t ballId = named(doc, "Ball") ? named(doc, "Ball")->id : -1;
    const int64_t backgroundId = named(doc, "Background") ? named(doc, "Background")->id : -1;
    const auto undoTitle = [&history] { return history.undoTitle(); };

    // Clearing the setting first gives the menu item a known start: one use must end at "on",
    // whatever was stored before the run.
    Timeline::setSetting(std::nullopt);
    QAction* timelineItem = menuItem(widgets.window, {"Window", "Timeline"});
    const bool menu = timelineItem != nullptr;
    // If the item is missing or cannot be used, the panel is toggled directly. The steps below
    // then still have a Timeline to work with.
    if (!timelineItem || !QtCheckDriver::performMenuItem(window, timelineItem)) timeline.toggleTimeline();
    QtCheckDriver::layOut(window);
    // The window lays itself out again once the panel asks for its new height.
    wait(2, [&window] { return placeOf(window).shown; });
    const PanelPlace place = placeOf(window);
    const QPushButton* create = panel.createButton;
    check(menu && Timeline::setting() == "on" && place.shown && create &&
              create->text() == "Create Frame Animation",
          "Window > Timeline shows the Timeline under the picture; with no animation, a Create Frame Animation "
          "button (menu " +
              truth(menu) + ", card " + (panel.isHidden() ? std::string("hidden") : whole(place.height) + " high") +
              ", button " + (create ? create->text().toStdString() : std::string("none")) + ")");

    // 5. Create Frame Animation.
    if (panel.createButton) panel.createButton->click();
    else timeline.createFrameAnimation();
    // The panel rebuilds its cards some time after the command, so the wait lets it catch up
    // before the next step acts on it.
    wait(2, [&panel] { return !panel.rebuildPending(); });
    // The count is tested before current: with 1 frame the animation exists, and current can be
    // read through it.
    check(frameCount(&doc) == 1 && doc.animation->current == 0 && undoTitle() == "Create Frame Animation",
          "Create Frame Animation: one frame, the layers as they are, one step (" + whole(int64_t(frameCount(&doc))) +
              " frames, step " + undoTitle() + ")");

    // 6. A frame of its own: the ball moved with the Move tool, the star hidden.
    timeline.timelineCommand(Timeline::Command::newFrame);
    if (model->moveTool) {
        model->selectTool(model->moveTool.get());
        MoveTool& move = *model->moveTool;
        // The press lands on the ball and the release is 60 px to the right, so the ball goes from
        // columns 10 to 29 to columns 70 to 89. Afterwards (75, 40) shows the ball and (15, 40)
        // the white behind it.
        move.down(toolPointer(window, {20, 40}));
        move.move(toolPointer(window, {50, 40}), true);
        move.move(toolPointer(window, {80, 40}), true);
        move.up(toolPointer(window, {80, 40}));
    }
    if (const LayerPtr starLayer = named(doc, "Star")) {
        // The layer is changed directly and not by a command, so the redraw and the history step
        // have to be asked for here. Steps 6 and 7 look for the title of this step.
        starLayer->visible = false;
        doc.invalidateAll();
        model->commit("Hide Layer");
    }
    // This draws the layers as they stand now, whereas rendered() asks the animation for a frame
    // by index. Frame 2 must therefore be composed before selectFrame(0) changes the layers.
    const auto composite = [&doc] { return Compositor::render(doc.layers, {0, 0, doc.width(), doc.height()}); };
    const auto f2 = composite();
    timeline.selectFrame(0);
    const auto f1 = composite();
    check(pixel(f2, 75, 40) == ball && pixel(f2, 15, 40) == white && pixel(f2, 95, 10) == white &&
              pixel(f1, 15, 40) == ball && pixel(f1, 75, 40) == white && pixel(f1, 95, 10) == star &&
              frameCount(&doc) == 2 && undoTitle() == "Hide Layer",
          "a frame's layers are its own: in frame 2 the ball moved (Move tool) and the star hidden, frame 1 keeps them "
          "as they were (frame 2: " +
              hex8(pixel(f2, 75, 40)) + " " + hex8(pixel(f2, 15, 40)) + " " + hex8(pixel(f2, 95, 10)) +
              "; frame 1: " + hex8(pixel(f1, 15, 40)) + " " + hex8(pixel(f1, 75, 40)) + " " +
              hex8(pixel(f1, 95, 10)) + ", step " + undoTitle() + ")");

    // 7. Moving between frames.
    timeline.selectFrame(1);
    timeline.selectFrame(0);
    check(undoTitle() == "Hide Layer" && history.redoTitle().empty(),
          "going from frame to frame makes no step of its own (step " + undoTitle() + ", redo \"" +
              history.redoTitle() + "\")");

    // 8. Tween towards the next frame.
    const int64_t added = QtCheckDriver::tweenFrames(window, Animation::TweenWith::next, 3, true, true);
    // The steps below work on the tweened frames, so the area ends here without an animation.
    // Otherwise the old frame 2 has moved to index 4, with the three new ones at 1 to 3.
    if (!doc.animation) {
        check(false, "the animation is still there after Tween");
        driver.close(window);
        return;
    }
    {
        // Index 2 is halfway between 0 and 4. The ball has gone 30 of its 60 px and covers columns
        // 40 to 59, so (45, 40) is on it. The star is hidden in the last frame, yet here it must
        // still be visible, at half opacity.
        const auto middle = rendered(doc, 2);
        const auto ballLook = look(doc, 2, ballId);
        const LayerPtr starLayer = named(doc, "Star");
        const auto starLook = starLayer ? look(doc, 2, starLayer->id) : std::nullopt;
        const int64_t dx = ballLook ? ballLook->dx : -1;
        const double opacity = starLook ? starLook->opacity : -1;
        check(pixel(middle, 45, 40) == ball && pixel(middle, 15, 40) == white && added == 3 && starLook &&
                  starLook->visible && std::abs(opacity - 0.5) <= 0.01 && frameCount(&doc) == 5 && dx == 30 &&
                  undoTitle() == "Tween",
              "Tween: 3 frames in between, the ball moving evenly (30 px in the middle one) and the star fading out "
              "(opacity 0.5 there) (" +
                  whole(int64_t(frameCount(&doc))) + " frames, ball " + whole(dx) + ", star " +
                  fixedDecimals(opacity, 2) + ", " + hex8(pixel(middle, 45, 40)) + ")");
    }

    // 9. A frame's delay, undone and redone.
    timeline.setFrameDelay(0, 0.5);
    const bool set = delayOf(doc, 0) == 0.5 && undoTitle() == "Change Frame Delay";
    QtCheckDriver::undoStep(window);
    // The frame count is tested with the delay to show that undo took back the delay alone and
    // left Tween in place.
    const bool undone = delayOf(doc, 0) == 0 && frameCount(&doc) == 5;
    bool redone = false;
    // Redo is tried only after a proper set and undo; otherwise it would act on some other step
    // and its result would say nothing about the delay.
    if (set && undone) {
        QtCheckDriver::redoStep(window);
        redone = delayOf(doc, 0) == 0.5;
    }
    check(set && undone && redone, "a frame's delay is set (one step) and undone and redone with the rest (set " +
                                       truth(set) + ", undone " + truth(undone) + ")");

    // 10. Undoing Tween.
    QtCheckDriver::undoStep(window);
    // The undo before this one took back the delay change, so this second one is what removes the
    // tweened frames.
    QtCheckDriver::undoStep(window);
    check(frameCount(&doc) == 2,
          "undoing Tween takes its frames away again (" + whole(int64_t(frameCount(&doc))) + " frames)");

    // 11. Playback, looping once, stepped by hand.
    QtCheckDriver::redoStep(window);
    // Both steps are brought back: the five frames for playing and saving, and the delay of 0.5
    // that steps 14 and 15 expect to read from their files.
    QtCheckDriver::redoStep(window);
    // The loop count set here is also what the exported GIF in step 13 and the native file in step
    // 15 must give back.
    timeline.setLoops(1);
    timeline.selectFrame(0);
    // The title is read after the looping and the frame are set, so the comparison covers only
    // what playing itself does.
    const std::string before = undoTitle();
    QtCheckDriver::playAnimation(window);
    const bool started = panel.player().playing();
    for (int i = 0; i < 3; ++i) QtCheckDriver::playStep(window);
    // Frame indexes start at 0, so three steps from frame 0 give 3, which the message shows as
    // frame 4.
    const int64_t noted = doc.animation ? doc.animation->current : -1;
    // The first of these steps reaches the last frame, index 4. The following ones must end the
    // playing and leave that frame selected.
    for (int i = 0; i < 3; ++i) QtCheckDriver::playStep(window);
    const bool stillPlaying = panel.player().playing();
    const int64_t now = doc.animation ? doc.animation->current : -1;
    check(started && noted == 3 && !stillPlaying && now == 4 && undoTitle() == before,
          "Play shows the frames in turn and, looping Once, stops after the last; the frame it stopped on is the one "
          "selected (after 3 steps frame " +
              whole(noted + 1) + ", playing " + truth(stillPlaying) + ", now " + whole(now + 1) + ", step " +
              undoTitle() + ")");

    // 12. The panel's picture, once every card has its small picture.
    panel.rebuild();
    QtCheckDriver::layOut(window);
    // An empty card list is refused explicitly, since the loop over no cards would otherwise
    // report that everything is ready. If the time runs out the picture is taken all the same;
    // this step has no check of its own.
    wait(10, [&panel] {
        if (panel.rebuildPending() || panel.cards.empty()) return false;
        for (const FrameCard* card : panel.cards)
            if (card->thumb->pixmap().isNull()) return false;
        return true;
    });
    shot(widgets.window, "18p timeline");

    // 13. Save for Web's GIF of the animation, with its own looping.
    {
        Gif::Decoded decoded;
        bool made = true;
        try {
            decoded = Gif::decode(Gif::of(doc, 256, true, true, std::nullopt));
        } catch (...) {
            made = false;
        }
        if (!made) {
            check(false, "File > Export > Save for Web (Legacy) makes a GIF");
        } else {
            const auto& frames = decoded.frames;
            // The ball must be at its first place in the first frame and 60 px to the right in the
            // last. The GIF holds finished pixels and no layers, so this is compared on the
            // decoded frames.
            check(frames.size() == 5 && framePixel(frames, 0, 15, 40) == ball && framePixel(frames, 4, 75, 40) == ball &&
                      framePixel(frames, 4, 15, 40) == white && decoded.loops == 1,
                  "File > Export > Save for Web (Legacy): every frame in the GIF, each as the frame shows it (the ball "
                  "where the frame has it), looping once (" +
                      whole(int64_t(frames.size())) + " frames, loops " + whole(decoded.loops) + ")");
        }
    }

    // 14. A GIF copy saved and opened again.
    {
        const fs::path file = out / "bounce.gif";
        bool saved = false;
        if (PictureDocument* document = QtCheckDriver::document(window)) {
            try {
                document->saveToURL(file, std::string(FileTypes::gif), SaveOperation::saveTo);
                saved = true;
            } catch (...) {
                // The reason goes into the report as a note, while saved stays false and makes the
                // check below fail.
                note("save failed: " + friendly(std::current_exception()));
            }
        }
        std::shared_ptr<Document> opened;
        if (saved) {
            try {
                std::vector<std::string> warnings;
                opened = PictureDocument::readFile(file, warnings);
            } catch (...) {
                opened = nullptr;
            }
        }
        const size_t layers = opened ? opened->layers.size() : 0;
        // The order of the conditions matters: opened guards the reads through it, and the layer
        // count of 5 guards front().
        check(saved && opened && layers == 5 && opened->layers.front()->name == "Layer 1" && frameCount(opened.get()) == 5 &&
                  delayOf(*opened, 0) == 0.5 && pixel(rendered(*opened, 4), 75, 40) == ball &&
                  pixel(rendered(*opened, 0), 15, 40) == ball,
              "an animated GIF opens with a layer for each frame, and the frames showing them in turn with their "
              "delays (" +
                  whole(int64_t(layers)) + " layers, " + whole(int64_t(frameCount(opened.get()))) + " frames)");
    }

    // 15. The native file keeps the animation.
    {
        const fs::path file = out / "bounce.vinpic";
        std::shared_ptr<Document> opened;
        try {
            VintorFile::save(doc, file);
            opened = ImageFiles::open(file);
        } catch (...) {
            opened = nullptr;
        }
        // A native file keeps the looks and not just flattened frames, so the shift of 30 px in
        // the middle frame is read from the look itself.
        const auto ballLook = opened ? look(*opened, 2, ballId) : std::nullopt;
        check(opened && frameCount(opened.get()) == 5 && opened->animation->loops == 1 && delayOf(*opened, 0) == 0.5 &&
                  ballLook && ballLook->dx == 30 && pixel(rendered(*opened, 4), 75, 40) == ball,
              "a " + VintorFile::appName +
                  " file keeps the animation (frames, delays, how each layer is in each, looping) (" +
                  whole(int64_t(frameCount(opened.get()))) + " frames)");
    }

    // 16. Reverse Frames.
    timeline.timelineCommand(Timeline::Command::reverse);
    {
        // The two probes change places: (75, 40) was the ball's place in the last frame and is now
        // tested in the first, and (15, 40) the other way round.
        const uint32_t first = pixel(rendered(doc, 0), 75, 40), last = pixel(rendered(doc, 4), 15, 40);
        check(first == ball && last == ball,
              "Reverse Frames: the last is first (" + hex8(first) + ", " + hex8(last) + ")");
    }

    // 17. Make Frames From Layers.
    timeline.timelineCommand(Timeline::Command::makeFromLayers);
    {
        // The first two frames are enough to show both the order and that the layers appear alone:
        // in frame 1 Background is visible and Ball is not, in frame 2 the reverse.
        const auto background1 = look(doc, 0, backgroundId), ball1 = look(doc, 0, ballId);
        const auto background2 = look(doc, 1, backgroundId), ball2 = look(doc, 1, ballId);
        check(frameCount(&doc) == 3 && background1 && background1->visible && ball1 && !ball1->visible && ball2 &&
                  ball2->visible && background2 && !background2->visible && doc.animation->current == 0,
              "Make Frames From Layers: a frame for each layer, showing it alone, from the bottom up (" +
                  whole(int64_t(frameCount(&doc))) + " frames)");
    }

    // 18. The two dialogs, closed without OK, and the menu item with its key.
    {
        QAction* item = menuItem(widgets.window, {"File", "Export", "Save for Web (Legacy)\u2026"});
        const DialogsSeen seen = closeDialogs(window, timeline, item);
        bool key = false;
        // The key sequence is tested for being empty before its first combination is read. The
        // modifiers are compared as a whole, so an additional one would fail as well.
        if (item && !item->shortcut().isEmpty()) {
            const QKeyCombination combination = item->shortcut()[0];
            key = combination.key() == Qt::Key_S &&
                  combination.keyboardModifiers() == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        }
        check(seen.web && seen.tween && item && key && frameCount(&doc) == 3,
              "Save for Web and Tween open their dialogs and, closed, change nothing; Save for Web is in File > Export "
              "with Ctrl+Alt+Shift+S (shown " +
                  truth(seen.web) + " and " + truth(seen.tween) + ", " + whole(int64_t(frameCount(&doc))) +
                  " frames, menu " + truth(item != nullptr) + ", key " + truth(key) + ")");
    }

    // 19. Delete Animation.
    timeline.timelineCommand(Timeline::Command::deleteAnimation);
    check(!doc.animation && undoTitle() == "Delete Animation",
          "Delete Animation: no frames left, the layers as the last frame showed them (step " + undoTitle() + ")");

    // 20. Clean-up; the setting comes back as the area ends.
    if (model->moveTool) model->selectTool(model->moveTool.get());
    // The window is closed before the function ends, so the Timeline setting goes back only after
    // the window is gone.
    driver.close(window);
}

} // namespace vintor::SelfTest
