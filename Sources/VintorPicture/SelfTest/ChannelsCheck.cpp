// The Channels panel and alpha channels on a window: Save and Load Selection,
// a channel shown alone, painting into it and into one colour channel, an
// adjustment on it, undo, the Ctrl+digit keys, the panel's rows and eye, the
// channels kept by a native and a Photoshop file, the two dialogs, Image Size
// and Delete Channel.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/ChannelDialogs.hpp"
#include "VintorPicture/Panels/ChannelsTab.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <QTabBar>

namespace vintor::SelfTest {

namespace {

// The literals further down follow from these two colours: with Red shown alone the left half
// reads 0xFFE5E5E5 and the right half 0xFF202020, their red bytes repeated, and black painted into
// Red turns 0xFF2050D0 into 0xFF0050D0. A change here has to be carried into those checks.
constexpr uint32_t channelsRed = 0xFFE5484Du;
constexpr uint32_t channelsBlue = 0xFF2050D0u;

// 200 x 120: one "Background", red-orange on the left half, blue on the right.
std::shared_ptr<Document> channelsPicture() {
    auto doc = SharedChecks::newDocument(200, 120, "Channels");
    auto background = SharedChecks::newLayer(*doc, "Background");
    // The halves meet at x = 100, so points such as (30, 100) sample the red-orange side and (150,
    // 60) or (170, 100) the blue one.
    background->pixels->fill({0, 0, 100, 120}, channelsRed);
    background->pixels->fill({100, 0, 100, 120}, channelsBlue);
    SharedChecks::finish(*doc, {background}, background);
    return doc;
}

// The grey of an alpha channel at a point; -1 without the channel.
int64_t channelsGrey(const Document* doc, size_t index, int64_t x, int64_t y) {
    // The index and both pointers are tested before the read, and -1 lies outside the 0 to 255 a
    // grey can take, so a missing channel cannot pass for a black one.
    if (!doc || index >= doc->channels.size() || !doc->channels[index] || !doc->channels[index]->pixels) return -1;
    return int64_t(doc->channels[index]->pixels->get(x, y) & 0xFFu);
}

// A read-back document's alpha channels: "Alpha 1 255/0" for the one kept.
std::string channelsOf(const Document* doc) {
    if (!doc) return "none";
    // (40, 40) lies inside the rectangle first saved as a selection and (10, 10) outside it, hence
    // 255/0. Another number of channels gives a text like "2 channels", which fails the
    // comparison.
    if (doc->channels.size() == 1)
        return doc->channels[0]->name + " " + decimal(channelsGrey(doc, 0, 40, 40)) + "/" +
               decimal(channelsGrey(doc, 0, 10, 10));
    return decimal(int64_t(doc->channels.size())) + " channels";
}

std::string channelsSelectionBounds(const Document& doc) {
    return doc.selection ? doc.selection->bounds().description() : std::string("none");
}

// The -1 tells "no selection" apart from coverage 0, which means a point that an existing
// selection leaves out.
int64_t channelsCoverage(const Document& doc, int64_t x, int64_t y) {
    return doc.selection ? int64_t(doc.selection->at(x, y)) : -1;
}

} // namespace

// The blocks run on one document and build on each other: the channel saved in the first is
// painted, inverted, written to files, loaded by a dialog and resized by the later ones. Moving or
// dropping a block changes the grey values, channel counts and undo titles that the next ones
// expect.
void channels135(CheckDriver& driver) {
    section("The Channels panel and alpha channels (" + VintorFile::appName + " 1.34)");
    const CheckWindow window = driver.show(channelsPicture());
    PictureWindowModel* c = driver.model(window);
    const WindowWidgets views = QtCheckDriver::widgets(window);
    // The references to the channel host, the panel and the brush are bound below without a
    // further test, so their pointers are tested here. A window that opened but lacks one of the
    // parts is closed again before returning.
    if (!c || !c->channelHost || !views.layersPanel || !views.layersPanel->channelsView || !c->brushTool ||
        !views.canvas) {
        check(false, "a picture for channels opens");
        if (c) driver.close(window);
        return;
    }
    Document& doc = c->doc();
    const History& history = doc.history();
    ChannelPanelHost& channels = *c->channelHost;
    LayersPanel& panel = *views.layersPanel;
    CheckDriver& commands = driver;
    const bool saveItem = menuItem(views.window, {"Select", "Save Selection\u2026"}) != nullptr;
    const bool loadItem = menuItem(views.window, {"Select", "Load Selection\u2026"}) != nullptr;

    const auto grey = [&doc](int64_t x, int64_t y, size_t index = 0) { return channelsGrey(&doc, index, x, y); };
    const auto values = [&] {
        return doc.channels.empty() ? std::string() : decimal(grey(40, 40)) + ", " + decimal(grey(10, 10));
    };
    // What the canvas shows at a picture point, from its display cache brought up to date.
    const auto shown = [&window, &doc](int64_t x, int64_t y) -> uint32_t {
        CanvasView* canvas = QtCheckDriver::widgets(window).canvas;
        Display* display = canvas ? canvas->display.get() : nullptr;
        if (!display) return 0u;
        display->update(RectI(0, 0, doc.width(), doc.height()), 0, 0);
        // A pixel the display does not have reads as 0, which cannot match the colours the checks
        // expect, as those are opaque.
        return display->pixel(0, x, y).value_or(0u);
    };
    const auto select = [&](RectI r) {
        c->setSelection(Select::rect(doc.width(), doc.height(), r), "Rectangular Marquee");
    };
    const auto deselect = [&] { c->setSelection(nullptr, "Deselect"); };
    const auto paint = [&](uint32_t colour, double x, double y) {
        c->setForeColour(colour);
        // The current step is held before the stroke so that the wait can tell a new step by its
        // pointer. The drag covers half a pixel, which keeps the mark around the given point.
        const DocStatePtr was = history.current();
        SelfTest::drag(window, {x, y}, {x + 0.5, y}, 1.0f, 2, 0);
        // The stroke's step.
        wait(5, [&] { return history.current() != was; });
    };
    // Reads the active layer and not the channel being edited, so a check can tell which of the
    // two a stroke went into. It gives 0 when the active layer holds no raster.
    const auto layerPixel = [&doc](int64_t x, int64_t y) -> uint32_t {
        const auto raster = doc.active ? as<RasterLayer>(doc.active) : nullptr;
        return raster && raster->pixels ? raster->pixels->get(x, y) : 0u;
    };

    // Save Selection, and loading it back plain and inverted.
    {
        // The rectangle covers x 20 to 79 and y 20 to 59, so (40, 40) must come out as 255 in the
        // channel while (150, 100) stays 0.
        select({20, 20, 60, 40});
        channels.saveSelectionToChannel(-1, SelectMode::new_, std::nullopt);
        check(doc.channels.size() == 1 && doc.channels[0]->name == "Alpha 1" && grey(40, 40) == 255 &&
                  grey(150, 100) == 0 && history.undoTitle() == "Save Selection" && saveItem && loadItem,
              "Select > Save Selection keeps the selection as an alpha channel (white selected), one step (" +
                  decimal(int64_t(doc.channels.size())) + " channel(s), step " + history.undoTitle() + ")");

        deselect();
        // Ids are not list positions: alpha channels count from 10, so 10 is channels[0] and 11 is
        // channels[1], while 0 to 2 are Red, Green and Blue and 100 is RGB. The selection was
        // dropped just before, so the one the check finds has to come from the channel.
        channels.loadChannel(10, SelectMode::new_, false);
        check(doc.selection && channelsCoverage(doc, 40, 40) == 255 && channelsCoverage(doc, 150, 100) == 0,
              "loading it gives the selection back (" + channelsSelectionBounds(doc) + ")");

        // The plain selection is still there at this point, and coverage 0 at (40, 40) shows that
        // the inverted one replaced it rather than being added to it.
        channels.loadChannel(10, SelectMode::new_, true);
        check(doc.selection && channelsCoverage(doc, 40, 40) == 0 && channelsCoverage(doc, 150, 100) == 255,
              "and loading it inverted, the rest (" + channelsSelectionBounds(doc) + ")");
    }

    // The alpha channel alone: shown, painted, adjusted, undone.
    {
        // The inverted selection leaves out (40, 40), where the Invert below has to take effect,
        // so it is dropped first.
        deselect();
        channels.pickChannel(10, false);
        // The canvas showing the channel alone.
        wait(5, [&] { return shown(40, 40) == 0xFFFFFFFFu; });
        const uint32_t inside = shown(40, 40), outside = shown(150, 100);
        check(inside == 0xFFFFFFFFu && outside == 0xFF000000u,
              "clicking the alpha channel shows it alone, in grey (" + hex8(inside) + " and " + hex8(outside) + ")");

        PaintTool& brush = *c->brushTool;
        c->selectTool(&brush);
        brush.brush.size = 20;
        brush.brush.hardness = 1;
        brush.brush.opacity = 1;
        brush.brush.smoothing = 0;
        // The options bar shows the brush as set.
        c->rebuildOptions();
        // This point is black in the channel and blue in the layer, so the two reads after the
        // stroke tell where the white went: 241 or more in the channel, and still 0xFF2050D0 in
        // the layer.
        paint(0xFFFFFFFFu, 150, 60);
        const int64_t painted = grey(150, 60);
        const uint32_t under = layerPixel(150, 60);
        check(painted >= 241 && under == channelsBlue && history.undoTitle() == "Brush",
              "painting white on it adds to the channel; the layer's pixels stay as they were (channel " +
                  decimal(painted) + ", layer " + hex8(under) + ")");

        commands.performItem(window, Cmd::runAdjustmentMenu, "invert");
        check(grey(40, 40) == 0 && grey(10, 10) == 255,
              "an adjustment works on it too (Invert) (" + values() + ")");

        // One step back undoes the Invert alone; the white dab from the brush stays in the channel
        // for the blocks that follow.
        QtCheckDriver::undoStep(window);
        wait(5, [&] { return grey(40, 40) == 255; });
        const int64_t back = grey(40, 40);
        const uint32_t again = shown(40, 40);
        check(back == 255 && again == 0xFFFFFFFFu,
              "undo puts the channel back, and it shows again as it was (" + decimal(back) + ", shown " +
                  hex8(again) + ")");
    }

    // Red alone: shown in grey, painted black.
    {
        channels.channelShortcut(3);
        wait(5, [&] { return shown(170, 100) == 0xFF202020u; });
        // Both points are at y = 100, clear of the strokes at y = 60, whose brush is 20 pixels
        // across.
        const uint32_t left = shown(30, 100), right = shown(170, 100);
        check(left == 0xFFE5E5E5u && right == 0xFF202020u,
              "clicking Red shows the red channel alone, in grey (Ctrl+3) (" + hex8(left) + " and " + hex8(right) +
                  ")");

        paint(0xFF000000u, 170, 60);
        const uint32_t pixel = layerPixel(170, 60);
        check(pixel == 0xFF0050D0u,
              "painting black with only Red picked takes the red out and leaves green and blue (" + hex8(pixel) + ")");

        channels.pickChannel(100, false);
        wait(5, [&] { return shown(30, 100) == channelsRed; });
        const uint32_t whole = shown(30, 100);
        check(whole == channelsRed && doc.colourChannels == 7 && doc.editChannel == -1,
              "RGB (Ctrl+2) shows the whole picture again (" + hex8(whole) + ")");
    }

    // The Channels tab and the alpha channel's eye.
    {
        // With RGB picked, the eye lays the channel over the picture, which alphaOverlay()
        // reports. The same call further down switches it off again, so the later blocks work
        // without an overlay.
        channels.toggleChannelEye(10);
        panel.tabs->setCurrentIndex(1);
        panel.tabChanged();
        waitUntilDrawn(5, panel.channelsView);
        shot(views.window, "18b channels");
        const std::vector<int64_t> rows = panel.channelsView->rowIds();
        std::string joined;
        for (int64_t id : rows) joined += (joined.empty() ? "" : ",") + decimal(id);
        const bool overlay = c->alphaOverlay() != nullptr;
        // Comparing the whole vector checks the order of the rows as well as which ones there are.
        check(rows == std::vector<int64_t>{100, 0, 1, 2, 10} && overlay,
              "the Channels panel lists RGB, Red, Green, Blue and the alpha channel; its eye shows it over the "
              "picture (rows " +
                  joined + ", overlay " + value(overlay) + ")");
        channels.toggleChannelEye(10);
        c->selectTool(c->moveTool.get());
    }

    // Both files.
    {
        // This has to run while the document holds one alpha channel, since channelsOf gives the
        // samples for that case alone; the next block adds a second.
        const auto [native, photoshop] = savedAndReopened(doc, out, "channels");
        const std::string n = channelsOf(native.get()), p = channelsOf(photoshop.get());
        check(n == "Alpha 1 255/0" && p == "Alpha 1 255/0",
              "alpha channels are kept by a Vintorcraft Picture file and a Photoshop file (with their names) (" + n +
                  "; " + p + ")");
    }

    // The Save Selection and Load Selection dialogs, answered as they first stand.
    {
        select({120, 20, 40, 40});
        // While the flag is set the two dialogs are answered without a user. It goes back to false
        // right after them so that no later dialog is answered by it.
        ChannelDialogs::answerOK = true;
        commands.perform(window, Cmd::saveSelectionDialog);
        // Dropping the selection here means that the one found afterwards came from the load
        // dialog. It is expected to start on the first channel, so (40, 40) is selected and (130,
        // 30), white in the new "Alpha 2", is not.
        deselect();
        commands.perform(window, Cmd::loadSelectionDialog);
        ChannelDialogs::answerOK = false;
        std::string names;
        for (const AlphaChannelPtr& channel : doc.channels) names += (names.empty() ? "" : ", ") + channel->name;
        check(doc.channels.size() == 2 && doc.channels[1]->name == "Alpha 2" && grey(130, 30, 1) == 255 &&
                  doc.selection && channelsCoverage(doc, 40, 40) == 255 && channelsCoverage(doc, 130, 30) == 0,
              "the Save Selection and Load Selection dialogs (a second channel, then the first loaded) (" + names +
                  ")");
    }

    // Image Size.
    {
        // The work around the resize is done by hand here, in order: a running tool is finished
        // while the old size still holds, the listeners are told of the new size, the step is
        // recorded, and the view and panel are refreshed.
        c->finishTool();
        DocOps::resize(doc, 100, 60, Resampling::bicubic);
        doc.notifyResized();
        doc.invalidateAll();
        doc.notifyLayers();
        doc.notifySelection();
        c->commit("Image Size");
        views.canvas->fitToView();
        panel.clearThumbnails();
        panel.reload();
        // Both sides are halved, so (20, 20) was (40, 40), which is white, and (75, 50) was (150,
        // 100), black and clear of the brush dab. The limits leave room for resampling, and dab >=
        // 0 rules out the -1 of a missing channel.
        const int64_t kept = grey(20, 20), dab = grey(75, 50);
        check(kept >= 241 && dab >= 0 && dab < 15,
              "Image Size takes the alpha channels along (" + decimal(kept) + ", " + decimal(dab) + ")");
    }

    // Delete Channel, and undo.
    {
        // Id 11 is the second channel, "Alpha 2"; picking it first makes it the one that
        // deleteChannel takes away.
        channels.pickChannel(11, false);
        channels.deleteChannel();
        check(doc.channels.size() == 1 && history.undoTitle() == "Delete Channel" && c->viewColours == 7,
              "Delete Channel takes the alpha channel away (one step), the picture shown whole again (" +
                  decimal(int64_t(doc.channels.size())) + ", step " + history.undoTitle() + ")");
        QtCheckDriver::undoStep(window);
        check(doc.channels.size() == 2, "undo brings it back (" + decimal(int64_t(doc.channels.size())) + ")");
    }

    panel.tabs->setCurrentIndex(0);
    panel.tabChanged();
    driver.close(window);
}

} // namespace vintor::SelfTest
