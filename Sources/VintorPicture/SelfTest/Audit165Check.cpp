// The third audit's minors 92, 95, 98, 99, 102-104 and 107-109: the
// Histogram with a selection, on a group and on a big picture; Blend If on a
// bottom layer; Convert to Smart Object and placing into a frame; frames drawn
// from the centre and past the canvas edge; brush presets and the Brush
// Settings sections; the Ruler's line; and the content-aware commands. Every
// picture is closed again; the placed picture stays in the report folder.

#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Dialogs/BrushSettingsSheet.hpp"
#include "VintorPicture/Dialogs/SheetHost.hpp"
#include "VintorPicture/Panels/HistogramTab.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/Tools/BrushSettingsData.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/Presets.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QComboBox>
#include <QLabel>
#include <QPointer>

#include <cmath>

namespace vintor::SelfTest {

namespace {

// Makes this layer the document's whole stack and its active layer, replacing the layers that were
// there. Without a colour the layer stays unfilled, for callers that paint their own pixels into
// the layer returned here.
std::shared_ptr<RasterLayer> audit165Background(Document& doc, std::optional<uint32_t> colour) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = "Background";
    if (colour) layer->pixels->fill(doc.canvas(), *colour);
    doc.layers = {layer};
    doc.active = layer;
    return layer;
}

std::shared_ptr<Document> audit165Doc(int64_t w, int64_t h, const std::string& name) {
    auto doc = std::make_shared<Document>(w, h, 72.0);
    doc->name = name;
    return doc;
}

// The document's history reset to one step "New", then shown.
CheckWindow audit165Window(CheckDriver& driver, const std::shared_ptr<Document>& doc) {
    // Callers build their layers by writing to the document directly, so the reset comes last
    // before showing. The undo titles compared later then come from steps made while the picture
    // is open.
    doc->history().reset("New");
    return driver.show(doc);
}

// Sets the tab's fields and its pop-ups alike so that they agree, then refreshes by hand. The
// explicit refresh matters because a QComboBox sends no change signal when it already stands at
// the index it is given.
void audit165Choose(HistogramTab& tab, int64_t channel, int64_t source) {
    tab.channel = channel;
    if (tab.channelPopup) tab.channelPopup->setCurrentIndex(int(channel));
    tab.source = source;
    if (tab.sourcePopup) tab.sourcePopup->setCurrentIndex(int(source));
    tab.refresh();
}

// Waits until the last finished count is the one most recently asked for, so it belongs after
// audit165Choose. Running out of time isn't reported here; the caller's check then judges whatever
// the tab holds.
void audit165WaitCount(CheckDriver& driver, HistogramTab& tab, double seconds) {
    driver.spinUntil(seconds, [&tab] { return tab.finished == tab.generation; });
}

// Turns a frame into text for the report; a null pointer gives "no frame", so a check that failed
// early can still print its line.
std::string audit165FrameText(const FrameSpec* f) {
    return f ? value(f->x) + ", " + value(f->y) + ", " + value(f->w) + " x " + value(f->h) : "no frame";
}

// The title of the step Undo would take back, or an empty string without a window model. The
// checks poll it to learn that a command has landed in the history.
std::string audit165Undo(const PictureWindowModel* c) { return c ? c->doc().history().undoTitle() : std::string(); }

// Does nothing without a window model or when the model has no such tool, so callers need no test
// of their own before choosing one.
void audit165Select(PictureWindowModel* c, ToolId tool) {
    if (!c) return;
    if (const ToolPtr chosen = c->toolByField(tool)) c->selectTool(chosen.get());
}

void audit165Histogram(CheckDriver& driver) {
    auto doc = audit165Doc(200, 100, "Histogram 2");
    auto background = audit165Background(*doc, std::nullopt);
    // Two halves of 100 x 100, black on the left and white on the right: 10,000 pixels each, so a
    // count of one half can be told from a count of the whole 20,000.
    background->pixels->fill(RectI{0, 0, 100, 100}, 0xFF000000);
    background->pixels->fill(RectI{100, 0, 100, 100}, 0xFFFFFFFF);
    const CheckWindow window = audit165Window(driver, doc);
    PictureWindowModel* c = driver.model(window);
    const WindowWidgets widgets = QtCheckDriver::widgets(window);
    if (!c || !widgets.inspector || !widgets.inspector->histogramTab()) {
        // Two failures are reported because two checks would have run below, which keeps the
        // number of results the same on both paths.
        check(false, "minor 92: a picture for the Histogram opens");
        check(false, "minor 92: (not tried)");
        if (c) driver.close(window);
        return;
    }
    InspectorPanel& inspector = *widgets.inspector;
    HistogramTab& tab = *inspector.histogramTab();
    inspector.show(4);
    // The selection covers exactly the black half. A right count therefore gives 10,000 pixels,
    // something in the first bin and nothing in the last one.
    c->doc().selection = Select::rect(200, 100, RectI{0, 0, 100, 100});
    audit165Choose(tab, 0, 0);
    audit165WaitCount(driver, tab, 10);
    // The -1 stands for "no data" in the report, which keeps it apart from a bin that was counted
    // and found empty.
    const bool some = tab.data && !tab.data->empty();
    const int64_t black = some ? tab.data->front() : -1;
    const int64_t white = some ? tab.data->back() : -1;
    check(tab.data && tab.data->size() == 256 && black >= 1 && white == 0 && tab.numbers.pixels == 10000,
          "minor 92: with a selection the Histogram counts only what is selected (the black half alone) (black " +
              value(black) + ", white " + value(white) + ", pixels " + value(tab.numbers.pixels) + ")");

    // The selection goes first, as it would otherwise limit the second count too. The group then
    // gets a single grey square of 40 x 40 over the black and white background.
    c->doc().selection = nullptr;
    auto group = std::make_shared<GroupLayer>();
    group->id = c->doc().newId();
    group->name = "Group";
    auto grey = std::make_shared<RasterLayer>();
    grey->id = c->doc().newId();
    grey->name = "Grey";
    grey->pixels->fill(RectI{20, 20, 40, 40}, 0xFF808080);
    group->children = {grey};
    c->doc().layers.push_back(group);
    c->doc().active = group;
    // The group was pushed straight into the document's list, past the window's commands, so the
    // panel is told to read the layers again.
    if (widgets.layersPanel) widgets.layersPanel->reload();
    audit165Choose(tab, 0, 1);
    audit165WaitCount(driver, tab, 10);
    // Bin 128 is read only when there are all 256 bins, since indexing a shorter list would run
    // past its end.
    const bool full = tab.data && tab.data->size() == 256;
    const bool any = tab.data && !tab.data->empty();
    // The square's grey is 0x80, which is 128, so it belongs in this bin. The background would
    // show up in the first and last bins, and both being 0 proves that the group was counted
    // without it.
    const int64_t mid = full ? (*tab.data)[128] : -1;
    const int64_t first = any ? tab.data->front() : -1;
    const int64_t last = any ? tab.data->back() : -1;
    check(full && mid >= 1 && first == 0 && last == 0,
          "minor 92: \"Selected Layer\" on a group counts what the group makes alone (it showed the whole picture) "
          "(grey " +
              value(mid) + ", black " + value(first) + ", white " + value(last) + ")");
    tab.source = 0;
    if (tab.sourcePopup) tab.sourcePopup->setCurrentIndex(0);
    inspector.show(0);
    driver.close(window);
}

// Checks the wording for a picture of 2100 x 2000, or 4,200,000 pixels. Taking one pixel in two
// both across and down leaves 1 in 4, and the statistics text has to say it that way.
void audit165Big(CheckDriver& driver) {
    auto doc = audit165Doc(2100, 2000, "Big");
    audit165Background(*doc, 0xFF606060);
    const CheckWindow window = audit165Window(driver, doc);
    PictureWindowModel* c = driver.model(window);
    const WindowWidgets widgets = QtCheckDriver::widgets(window);
    if (!c || !widgets.inspector || !widgets.inspector->histogramTab()) {
        check(false, "minor 92: a big picture opens");
        if (c) driver.close(window);
        return;
    }
    HistogramTab& tab = *widgets.inspector->histogramTab();
    widgets.inspector->show(4);
    audit165Choose(tab, 0, 0);
    audit165WaitCount(driver, tab, 15);
    std::string stats = tab.stats ? tab.stats->text().toStdString() : std::string();
    // Line breaks become slashes so that the report entry stays on one line. Searching again from
    // the same place is fine, because the text put in holds no line break and the loop moves on.
    for (size_t at = stats.find('\n'); at != std::string::npos; at = stats.find('\n', at))
        stats.replace(at, 1, " / ");
    check(stats.find("1 in 4 pixels") != std::string::npos,
          "minor 92: a big picture's histogram says how it was sampled as it was (1 in 4 pixels, not \"every "
          "2th\") (" +
              stats + ")");
    widgets.inspector->show(0);
    driver.close(window);
}

// Renders one layer by itself through the compositor, without a document or window, so the layer's
// id is set by hand. Nothing lies beneath it, which is the case under test.
void audit165BlendIf() {
    auto red = std::make_shared<RasterLayer>();
    red->id = 1;
    red->name = "Red";
    red->pixels->fill(RectI{0, 0, 10, 10}, 0xFFE02020);
    red->blendIf = std::make_shared<BlendRanges>();
    red->blendIf->v = BlendRanges::open();
    // The range for what is beneath starts at 60. If empty space beneath were read as black, its
    // value 0 would fall under 60 and the layer would vanish; the check expects the plain red at
    // (5, 5) instead.
    red->blendIf->set(0, true, 60, 60, 255, 255);
    const std::shared_ptr<Bitmap32> drawn = Compositor::render(Compositor::Layers{red}, RectI{0, 0, 10, 10});
    const uint32_t pixel = drawn ? (*drawn)(5, 5) : 0;
    check(pixel == 0xFFE02020, "minor 95: a bottom layer with Blend If on what is beneath still shows (see-through "
                               "beneath was read as black) (" +
                                   hex8(pixel) + ")");
}

// Builds a white background with two overlapping squares: A covers 10 to 39 in both directions and
// B covers 30 to 59. B is active and A is picked besides it, so a command has to look at both the
// active layer and the picked ones.
std::shared_ptr<Document> audit165Smart(int64_t& aId) {
    auto doc = audit165Doc(120, 80, "Smart 2");
    auto background = audit165Background(*doc, 0xFFFFFFFF);
    auto a = std::make_shared<RasterLayer>();
    a->id = doc->newId();
    a->name = "A";
    a->pixels->fill(RectI{10, 10, 30, 30}, 0xFFE02020);
    auto b = std::make_shared<RasterLayer>();
    b->id = doc->newId();
    b->name = "B";
    b->pixels->fill(RectI{30, 30, 30, 30}, 0xFF2050D0);
    doc->layers = {background, a, b};
    doc->active = b;
    doc->picked = {a->id};
    aId = a->id;
    return doc;
}

// Makes a frame layer with Fill, a lock and a style set, so that their loss can be noticed after
// placing. The layer is only returned; the caller adds it to the document.
std::shared_ptr<RasterLayer> audit165FrameLayer(Document& doc) {
    auto frame = std::make_shared<RasterLayer>();
    frame->id = doc.newId();
    frame->name = "Frame";
    frame->frame = std::make_shared<FrameSpec>();
    frame->frame->x = 20;
    frame->frame->y = 10;
    frame->frame->w = 60;
    frame->frame->h = 40;
    frame->fill = 0.5;
    frame->lockMove = true;
    frame->effects = std::make_shared<LayerEffects>();
    // The default drop shadow: black, half opacity, 120 degrees, 8 px away, 10 px wide.
    frame->effects->dropShadow = std::make_shared<ShadowFx>();
    // The mask is worked out from the frame's measurements, so they have to be filled in before
    // this line.
    frame->mask = frame->frame->mask(doc.width(), doc.height());
    return frame;
}

// Runs its steps in turn on one picture, each starting from what the last one left behind. The
// window model is used without a test, so the caller must pass one that isn't null.
void audit165SmartAndFrames(CheckDriver& driver, const CheckWindow& window, PictureWindowModel* c) {
    // Fetches the list afresh at each use, because converting and placing change the document's
    // layers while this function waits.
    const auto layers = [&]() -> const std::vector<LayerPtr>& { return c->doc().layers; };
    QtCheckDriver::run(window, Cmd::convertToSmartObject);
    // Background, A and B are three layers; with A and B merged into one smart object two remain.
    // The size is tested again below, before the second layer is touched, in case the wait ran
    // out.
    wait(5, [&] { return layers().size() == 2; });
    std::string names;
    for (const LayerPtr& layer : layers()) names += (names.empty() ? "" : ", ") + (layer ? layer->typeName() : "none");
    const auto* smart = layers().size() == 2 && layers()[1] ? layers()[1]->as<SmartObjectLayer>() : nullptr;
    // The two points tell the squares apart: (15, 15) lies in A alone and (45, 45) in B alone. Had
    // just the active layer been converted, the red at the first point would be missing.
    check(smart && smart->pixels->get(15, 15) == 0xFFE02020 && smart->pixels->get(45, 45) == 0xFF2050D0,
          "minor 98: Convert to Smart Object with two layers picked makes one smart object of both (it took the "
          "active one only) (" +
              value(int64_t(layers().size())) + " layers: " + names + ")");

    auto frame = audit165FrameLayer(c->doc());
    c->doc().layers.push_back(frame);
    // Making the frame active also clears the way for the wait further down. That wait looks for
    // an active smart object, and the one converted above must not answer for the placed picture.
    c->doc().active = frame;
    if (LayersPanel* panel = QtCheckDriver::widgets(window).layersPanel) panel->reload();
    const std::filesystem::path placed = out / "place-165.png";
    try {
        // At 30 x 20 the picture has the same proportions as the 60 x 40 frame and half its size.
        Bitmap32 green(30, 20);
        for (int64_t y = 0; y < 20; ++y)
            for (int64_t x = 0; x < 30; ++x) green(x, y) = 0xFF30A050;
        ImageFiles::writeFile(placed, ImageFiles::encode(green, std::string(FileTypes::png), 72, 90, 0xFFFFFFFF, nullptr));
    } catch (...) {
        // Shows only as nothing placed below.
    }
    QtCheckDriver::placeEmbedded(window, placed);
    wait(5, [&] { return c->doc().active && c->doc().active->as<SmartObjectLayer>(); });
    const LayerPtr active = c->doc().active;
    const bool isSmart = active && active->as<SmartObjectLayer>();
    // The placed layer has to be a smart object and still carry the 0.5 Fill, the move lock, the
    // effects and the frame. If no layer is active the report prints a fill of -1.
    check(isSmart && active->fill == 0.5 && active->lockMove && active->effects && active->frame,
          "minor 98: a picture placed into a frame keeps the frame layer's Fill, locks and style (they were dropped) (" +
              (active ? active->typeName() : std::string("none")) + ", fill " + value(active ? active->fill : -1.0) +
              ", locked " + value(bool(active && active->lockMove)) + ")");

    // Alt (the Option key of the audit) draws from the centre.
    audit165Select(c, Tools::frame);
    const std::shared_ptr<FrameTool> frameTool = toolOf<FrameTool>(*c, Tools::frame);
    std::shared_ptr<RasterLayer> making;
    bool maskWhileDragging = false;
    if (frameTool) {
        frameTool->ellipse = false;
        // The drag starts at (30, 20) and ends at (45, 30), which is 15 across and 10 down. Taken
        // as half the size round the starting point, that gives a frame at 15, 10 measuring 30 x
        // 20.
        frameTool->down(toolPointer(window, {30, 20}));
        PointerInfo moved = toolPointer(window, {45, 30});
        // The same pointer record serves the move and the release, so the key counts as held until
        // the end. A release without it could give a frame drawn from the corner.
        moved.option = true;
        frameTool->move(moved, true);
        // Keeps its own share of the layer while the drag is under way, so the layer can still be
        // examined after the release, whatever the tool then does with its own pointer.
        making = frameTool->making;
        // Has to be read before the release, as the check wants no mask during the drag and a mask
        // after it.
        maskWhileDragging = making && making->mask;
        frameTool->up(moved);
    }
    wait(2, [&] { return audit165Undo(c) == "Frame"; });
    const FrameSpec* drawn = making ? making->frame.get() : nullptr;
    const bool exact = drawn && drawn->x == 15 && drawn->y == 10 && drawn->w == 30 && drawn->h == 20;
    check(making && !maskWhileDragging && making->mask && exact && audit165Undo(c) == "Frame",
          "minor 99 (a desktop check): Alt draws a frame from the centre, only its outline while dragging and its "
          "mask on letting go (" +
              audit165FrameText(drawn) + ", mask while dragging " + value(maskWhileDragging) + ")");

    // The preset pop-up of the Brush tool's options bar.
    driver.selectTool(window, Tools::brush);
    // Finds the pop-up by the text of its entry rather than by a name or position, and returns it
    // with the entry's index. The wait below calls it repeatedly, so a pop-up that appears late is
    // still found; a null pointer means none has the entry.
    const auto presetPopup = [&]() -> std::pair<QComboBox*, int> {
        if (OptionsBar* bar = QtCheckDriver::widgets(window).optionsBar)
            for (QComboBox* popup : bar->findChildren<QComboBox*>())
                if (const int at = popup->findText(QStringLiteral("Brush Settings\u2026")); at >= 0) return {popup, at};
        return {nullptr, -1};
    };
    wait(2, [&] { return presetPopup().first != nullptr; });
    const auto [popup, at] = presetPopup();
    const bool offered = popup != nullptr;
    if (popup) {
        popup->setCurrentIndex(at);
        // Setting the index from code doesn't send activated, which Qt keeps for choices made by
        // the user. It is sent by hand here so that the pop-up behaves as if someone had picked
        // the entry.
        Q_EMIT popup->activated(at);
    }
    wait(2, [] { return !BrushSettingsSheet::current.isNull(); });
    const bool opened = !BrushSettingsSheet::current.isNull();
    // A QPointer turns null when its object is deleted, so this holder can't dangle after the
    // sheet has been closed and its deletion carried out.
    if (QPointer<BrushSettingsSheet> sheet = BrushSettingsSheet::current) {
        sheet->closeSheet(false);
        // Closed at once; its deletion was deferred.
        flushDeletions();
    }
    check(offered && opened, "minor 102 (a desktop check): the brush preset picker offers Brush Settings\u2026, which "
                             "opens the Brush Settings window (offered " +
                                 value(offered) + ", opened " + value(opened) + ")");

    // A section off and on again.
    double offScatter = -1, onScatter = -1, hue = -1;
    int64_t offCount = -1, onCount = -1;
    if (c->sheetHost && c->sheetHost->sheetParent()) {
        QPointer<BrushSettingsSheet> sheet = new BrushSettingsSheet(*c);
        BrushSettings& b = sheet->model->b;
        // Both values differ from what the section has when off, 0 and 1. Scatter must go from 0.3
        // to 0 and back to 0.3, and the count from 5 to 1 and back to 5.
        b.scatter = 0.3;
        b.scatterCount = 5;
        sheet->model->setOn(BrushSettingsModel::scattering, false);
        offScatter = b.scatter;
        offCount = b.scatterCount;
        sheet->model->setOn(BrushSettingsModel::scattering, true);
        onScatter = b.scatter;
        onCount = b.scatterCount;
        b.hueJitter = 0.4;
        sheet->model->setOn(BrushSettingsModel::colourDynamics, false);
        sheet->model->setOn(BrushSettingsModel::colourDynamics, true);
        // The results are copied into locals while the sheet is open. The brush reference points
        // into the sheet's model and must not be used once the sheet has been closed.
        hue = b.hueJitter;
        sheet->closeSheet(false);
        // Closed at once; its deletion was deferred.
        flushDeletions();
    }
    // The restored fractions are compared with a small tolerance rather than bit for bit; the
    // counts are whole numbers and have to match exactly.
    check(offScatter == 0 && offCount == 1 && std::abs(onScatter - 0.3) < 1e-9 && onCount == 5 &&
              std::abs(hue - 0.4) < 1e-9,
          "minor 103 (a desktop check): a Brush Settings section turned off and on again gets back the values it had "
          "(Scattering off " +
              value(offScatter) + ", " + value(offCount) + "; on again " + value(onScatter) + ", " + value(onCount) +
              "; Hue Jitter " + value(hue) + ")");
    driver.selectTool(window, Tools::move);
}

// The frame runs from -50 to 50 across and 10 to 60 down on a canvas of 200 x 100, so its left
// half lies outside. One point is read in each half, and a missing mask reads as 0, which fails.
void audit165EdgeMask() {
    FrameSpec edge;
    edge.x = -50;
    edge.y = 10;
    edge.w = 100;
    edge.h = 50;
    const std::shared_ptr<Tiles> mask = edge.mask(200, 100);
    const uint32_t left = mask ? mask->get(-25, 30) : 0;
    const uint32_t inside = mask ? mask->get(25, 30) : 0;
    check(left == 0xFFFFFFFF && inside == 0xFFFFFFFF,
          "minor 99: a frame's mask covers the part past the canvas edge, so moving it back in shows all of it (" +
              hex8(left) + ")");
}

// Gives a brush four extras and then applies a preset on which just the name, hardness and spacing
// were set. The brush is changed in place: hue jitter has to drop to 0, the scatter count to 1,
// and both grains have to go.
void audit165Preset() {
    BrushSettings brush;
    brush.hueJitter = 0.5;
    brush.scatterCount = 4;
    brush.dual = std::make_shared<BrushGrain>("dots", 2, std::vector<float>{1, 0, 0, 1});
    brush.grain = std::make_shared<BrushGrain>("grain", 2, std::vector<float>{1, 1, 1, 1});
    BrushPresets::Preset soft;
    soft.name = "Soft Round";
    soft.hardness = 0;
    soft.spacing = 0.1;
    BrushPresets::apply(soft, brush);
    check(brush.hueJitter == 0 && brush.scatterCount == 1 && !brush.dual && !brush.grain,
          "minor 102: choosing a brush preset turns the Brush Settings extras off (they stayed from the brush "
          "before) (hue " +
              value(brush.hueJitter) + ", count " + value(brush.scatterCount) + ", dual " + value(bool(brush.dual)) +
              ", texture " + value(bool(brush.grain)) + ")");
}

// Needs no window, as it asks the tools directly which kind of stroke they make. Brush and eraser
// must answer with paint or erase, while the stamp and the toning tool must answer with something
// else.
void audit165StrokeKinds() {
    const PaintTool brush(false);
    const PaintTool eraser(true);
    const StampTool stamp;
    const ToneTool dodge(toolRow(Tools::dodge));
    const auto paints = [](StrokeKind k) { return k == StrokeKind::paint || k == StrokeKind::erase; };
    check(paints(brush.strokeKind(false)) && paints(eraser.strokeKind(false)) && !paints(stamp.strokeKind(false)) &&
              !paints(dodge.strokeKind(false)),
          "minor 103: Texture and Dual Brush are offered for painting and erasing, not the Clone Stamp or the toning "
          "tools");
}

void audit165MaskDynamics() {
    // The plane starts out white, so a pixel that isn't white was touched by the stroke.
    auto plane = std::make_shared<Tiles>(0xFFFFFFFFu);
    BrushSettings brush;
    brush.size = 20;
    brush.hardness = 1;
    // Hue and saturation jitter are both at full strength, so colour would be likely to show if
    // the stroke let it through.
    brush.hueJitter = 1;
    brush.saturationJitter = 1;
    {
        // The stroke lives in a block of its own, so it is finished and destroyed before the
        // pixels are read. It runs from x 20 to 100 in steps of 4 at height 30, and a 20 pixel
        // brush keeps it well within the 120 x 60 area read below.
        Stroke stroke(plane, brush, StrokeKind::paint, 0xFF404040, nullptr, false);
        for (int64_t x = 20; x <= 100; x += 4) stroke.to(double(x), 30, 1);
        stroke.finish();
    }
    const std::shared_ptr<Bitmap32> read = plane->readRect(RectI{0, 0, 120, 60});
    // Both flags are needed. White counts as grey, so an untouched plane would pass the grey test
    // alone; and if nothing can be read, painted stays false and the check fails.
    bool painted = false, grey = true;
    for (int64_t y = 0; read && y < read->h; ++y)
        for (int64_t x = 0; x < read->w; ++x) {
            const uint32_t p = (*read)(x, y);
            painted = painted || p != 0xFFFFFFFF;
            const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            grey = grey && r == g && g == b;
        }
    check(painted && grey, "minor 104: Color Dynamics on a mask paint in grey only (they put colour into masks and "
                           "channels) (painted " +
                               value(painted) + ", all grey " + value(grey) + ")");
}

// Opens two pictures at once, since the first question is whether a line drawn on one shows up on
// the other. Both windows stay open until the end.
void audit165Ruler(CheckDriver& driver) {
    auto doc1 = audit165Doc(100, 100, "Ruler 1");
    audit165Background(*doc1, 0xFFFFFFFF);
    auto doc2 = audit165Doc(100, 100, "Ruler 2");
    audit165Background(*doc2, 0xFFFFFFFF);
    const CheckWindow w1 = audit165Window(driver, doc1);
    const CheckWindow w2 = audit165Window(driver, doc2);
    PictureWindowModel* c1 = driver.model(w1);
    PictureWindowModel* c2 = driver.model(w2);
    if (!c1 || !c2) {
        check(false, "minor 107: two pictures for the Ruler open");
        check(false, "minor 107: (not tried)");
        if (c2) driver.close(w2);
        if (c1) driver.close(w1);
        return;
    }
    audit165Select(c1, Tools::ruler);
    const auto ruler1 = toolOf<RulerTool>(*c1, Tools::ruler);
    const auto ruler2 = toolOf<RulerTool>(*c2, Tools::ruler);
    // The line drawn through the tool's own handling, which ties it to the picture.
    if (ruler1) {
        // The line falls 10 pixels over a run of 50, a slope of about 11 degrees, so Straighten
        // Layer has something to turn.
        ruler1->down(toolPointer(w1, {10, 10}));
        ruler1->move(toolPointer(w1, {60, 20}), true);
        ruler1->up(toolPointer(w1, {60, 20}));
    }
    // Both windows are asked right after the drawing, before the canvas change below takes the
    // line away.
    const bool here = ruler1 && ruler1->lineHere() && ruler1->a0;
    const bool elsewhere = ruler2 && ruler2->lineHere() && ruler2->a0;

    auto group = std::make_shared<GroupLayer>();
    group->id = c1->doc().newId();
    group->name = "Group";
    auto pinned = std::make_shared<RasterLayer>();
    pinned->id = c1->doc().newId();
    pinned->name = "Pinned";
    // The lock is set on the child and not on the group that is active. Looking at the group alone
    // would miss it and turn the layer.
    pinned->lockMove = true;
    pinned->pixels->fill(RectI{20, 20, 30, 30}, 0xFF2050D0);
    group->children = {pinned};
    c1->doc().layers.push_back(group);
    c1->doc().active = group;
    if (LayersPanel* panel = QtCheckDriver::widgets(w1).layersPanel) panel->reload();
    // The titles are taken just before and just after the command, ahead of the canvas change.
    // Equal titles, together with the word "locked" in the status bar, show that the command was
    // refused.
    const std::string undoBefore = audit165Undo(c1);
    if (ruler1) ruler1->straightenLayer();
    const std::string undoAfter = audit165Undo(c1);

    c1->finishTool();
    // This changes the document directly, from 100 x 100 to 80 x 80, so the window has to be told
    // afterwards. The wait then gives the ruler time to drop its line.
    DocOps::setCanvas(c1->doc(), RectI{0, 0, 80, 80}, false);
    QtCheckDriver::canvasChanged(w1, "Canvas Size");
    wait(2, [&] { return !(ruler1 && ruler1->lineHere()); });
    const bool gone = !(ruler1 && ruler1->lineHere());
    check(here && !elsewhere && gone,
          "minor 107: the Ruler's line stays with its picture (not on another one's window) and goes once the canvas "
          "changes size (here " +
              value(here) + ", elsewhere " + (elsewhere ? "shown" : "none") + ", after Canvas Size " +
              (gone ? "gone" : "still there") + ")");
    const StatusBar* statusBar = QtCheckDriver::widgets(w1).statusBar;
    // Without a status bar or label the hint stays empty, and the check fails because the word
    // isn't found.
    const QLabel* line = statusBar ? statusBar->messageLabel() : nullptr;
    const std::string hint = line ? line->text().toStdString() : std::string();
    check(undoBefore == undoAfter && hint.find("locked") != std::string::npos,
          "minor 107 (a desktop check): Straighten Layer on a group counts the locks of the layers in it (" +
              audit165Undo(c1) + "; " + hint + ")");
    if (ruler1) ruler1->clear();
    audit165Select(c1, Tools::move);
    driver.close(w2);
    driver.close(w1);
}

// Moves a blue square 200 pixels to the right over a grainy ground, then compares the layer with a
// snapshot to see how far the change reaches.
void audit165Move(CheckDriver& driver) {
    auto doc = audit165Doc(700, 400, "Move 2");
    auto background = audit165Background(*doc, std::nullopt);
    Bitmap32 grain(700, 400);
    // A fixed start value gives the same grain on each run, so a failure can be repeated.
    uint64_t state = 3;
    for (int64_t y = 0; y < 400; ++y)
        for (int64_t x = 0; x < 700; ++x) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // The top five bits give 0 to 31. Added equally to the three colour channels, the most
            // they reach is 0xD3, 0xBF and 0x9B, so no channel spills over into the next.
            const uint32_t v = uint32_t(state >> 59);
            grain(x, y) = 0xFFB4A07Cu + v * 0x010101u;
        }
    for (int64_t y = 110; y < 150; ++y)
        for (int64_t x = 304; x < 344; ++x) grain(x, y) = 0xFF1E3A8A;
    background->pixels->writeRect(0, 0, grain);
    // The square covers 304 to 343 across and 110 to 149 down; the selection leaves a margin of 4
    // pixels round it on all sides.
    doc->selection = Select::rect(700, 400, RectI{300, 106, 48, 48});
    const CheckWindow window = audit165Window(driver, doc);
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "minor 108: a picture for Content-Aware Move opens");
        return;
    }
    driver.selectTool(window, Tools::contentMove);
    const auto tool = toolOf<ContentMoveTool>(*c, Tools::contentMove);
    // The tool's mode is remembered and put back after the move, so that the check doesn't leave
    // the tool set differently.
    const int64_t keptMode = tool ? tool->mode : 0;
    if (tool) tool->mode = 0;
    // Looks the layer up by its id each time instead of keeping the pointer, so the comparison
    // reads the layer the document holds after the command.
    const auto live = [&]() { return as<RasterLayer>(c->doc().find(background->id)); };
    const std::shared_ptr<Tiles> before = live() ? live()->pixels->snapshot() : nullptr;
    // The drag begins at (324, 130), the middle of the selection, and ends 200 pixels to its
    // right.
    drag(window, {324, 130}, {524, 130}, 1, 24);
    wait(30, [&] { return audit165Undo(c) == "Content-Aware Move"; });
    // The step's title and the end of the work are waited for separately, so the pixels aren't
    // compared while the window is still busy.
    wait(5, [&] { return !c->busy; });
    const auto now = live();
    const RectI changed = before && now ? now->pixels->differenceFrom(*before) : RectI::empty();
    if (tool) tool->mode = keptMode;
    const std::string title = audit165Undo(c);
    // The selection begins at x 300, so a limit of 256 leaves 44 pixels of room to its left. An
    // empty difference fails too, since the move has to change something.
    check(title == "Content-Aware Move" && changed.w > 0 && changed.h > 0 && changed.x >= 256,
          "minor 108: Content-Aware Move changes only the squares round the hole and the new place (it wrote back "
          "all it looked at) (" +
              title + ", changed from x " + value(changed.x) + ")");
    // The title was copied before this point, because deselecting carries a title of its own.
    driver.selectTool(window, Tools::move);
    c->setSelection(nullptr, "Deselect");
    driver.close(window);
}

// Widens a layer from 40 to 60 pixels and checks that its mask was stretched along with the
// pixels.
void audit165Scale(CheckDriver& driver) {
    auto doc = audit165Doc(100, 40, "Scale 2");
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "Layer";
    Bitmap32 stripes(40, 20);
    // Each seventh column is dark, which gives the layer some detail across its width instead of
    // one flat colour.
    for (int64_t y = 0; y < 20; ++y)
        for (int64_t x = 0; x < 40; ++x) stripes(x, y) = x % 7 == 0 ? 0xFF202020 : 0xFFD0D0D0;
    layer->pixels->writeRect(10, 10, stripes);
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // The layer covers x 10 to 49, and this hides its right half, from 30 to 49. Elsewhere the
    // mask is white, also beyond the layer's edge.
    layer->mask->fill(RectI{30, 10, 20, 20}, 0xFF000000);
    doc->layers = {layer};
    doc->active = layer;
    const CheckWindow window = audit165Window(driver, doc);
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "minor 109: a picture for Content-Aware Scale opens");
        return;
    }
    driver.contentAwareScale(window, 60, 20);
    wait(20, [&] { return audit165Undo(c) == "Content-Aware Scale"; });
    wait(5, [&] { return !c->busy; });
    // The layer is looked up by id after the command; if the document no longer has it, the
    // original is read so that the check still has a mask to report.
    LayerPtr found = c->doc().find(layer->id);
    if (!found) found = layer;
    const std::shared_ptr<Tiles> mask = found->mask;
    // At x 65 the point lies past the old right edge, where a mask left as it was would read
    // white. Black there shows that the hidden part was widened too, while x 12 on the left has to
    // stay visible.
    const uint32_t right = mask ? mask->get(65, 20) : 0;
    const uint32_t left = mask ? mask->get(12, 20) : 0;
    check(audit165Undo(c) == "Content-Aware Scale" && mask && right == 0xFF000000 && left == 0xFFFFFFFF,
          "minor 109: Content-Aware Scale widens the layer's mask with it (the hidden right part stays hidden) (" +
              hex8(right) + ", " + hex8(left) + ")");
    note("minor 103's sections are checked above; its preview colour and minor 99's Space while dragging need a "
         "hand's eye; not checked here");
    driver.close(window);
}

} // namespace

// Runs the checks one after another. Those that need a window get the driver, and the others work
// on engine objects alone.
void audit165(CheckDriver& driver) {
    section("Third audit: minors 92, 95, 98, 99, 102-104, 107-109 (" + VintorFile::appName + " 1.64)");
    audit165Histogram(driver);
    audit165Big(driver);
    audit165BlendIf();

    int64_t aId = 0;
    const CheckWindow smart = audit165Window(driver, audit165Smart(aId));
    PictureWindowModel* c = driver.model(smart);
    if (c) {
        audit165SmartAndFrames(driver, smart, c);
        driver.close(smart);
    } else {
        check(false, "minor 98: a picture for Convert to Smart Object opens");
        // With the line before it this makes five failures, as many as audit165SmartAndFrames has
        // checks, so the total stays the same when the picture doesn't open.
        for (const char* n : {"98", "99", "102", "103"}) check(false, std::string("minor ") + n + ": (not tried)");
    }
    audit165EdgeMask();
    audit165Preset();
    audit165StrokeKinds();
    audit165MaskDynamics();
    audit165Ruler(driver);
    audit165Move(driver);
    audit165Scale(driver);
}

} // namespace vintor::SelfTest
