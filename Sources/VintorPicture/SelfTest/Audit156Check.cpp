// The third audit's majors 8, 12 to 16 and 22 on one picture in a window:
// Undo straight after New Channel, a range of rows picked while the Layers
// filter hides some, artboards (not painted on, moved with their box,
// exported under one name twice, suggested names), the Move tool and Free
// Transform while an alpha channel is picked, and Undo with the Curvature Pen.
// The folder "audit3-boards" stays in the report folder.

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayersFilterBar.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Artboards.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/ToolIds.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <QComboBox>
#include <QToolButton>

#include <algorithm>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// The id comes from the document because major12 matches picked layers by id. The caller still has
// to put the layer into the document's list.
std::shared_ptr<TextLayer> audit156Text(Document& doc, const std::string& name) {
    auto layer = std::make_shared<TextLayer>();
    layer->id = doc.newId();
    layer->name = name;
    layer->text->text = name;
    return layer;
}

// White "Background", text "Title", "Middle" with a black 10 x 10 square,
// text "Caption" (active), bottom to top.
std::shared_ptr<Document> audit156Picture() {
    auto doc = SharedChecks::newDocument(100, 60, "More majors.png");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(RectI(0, 0, 100, 60), 0xFFFFFFFF);
    auto title = audit156Text(*doc, "Title");
    auto middle = SharedChecks::newLayer(*doc, "Middle");
    // The square covers 10 to 19 both ways. major16 starts its drag inside it and reads the pixel
    // at 15, 15 afterwards, so the two must stay in step.
    middle->pixels->fill(RectI(10, 10, 10, 10), 0xFF000000);
    auto caption = audit156Text(*doc, "Caption");
    doc->layers = {background, title, middle, caption};
    doc->active = caption;
    // Comes last, so that the history starts from the finished picture with its four layers and
    // active layer.
    doc->history().reset("Open");
    return doc;
}

LayerPtr audit156Layer(const Document& doc, const std::string& name) {
    // The first match in the walk wins, which matters once two boards are both called "Board". A
    // name that is not found gives null.
    for (const Document::WalkEntry& entry : doc.walk(true))
        if (entry.layer && entry.layer->name == name) return entry.layer;
    return nullptr;
}

// Counts the nodes of all figures together, with 0 for no path or one that does not load. major22
// polls this to learn when a click or an Undo has taken effect.
int64_t workPathPoints(const Document& doc) {
    if (!doc.workPath()) return 0;
    const auto path = VectorPath::load(*doc.workPath());
    int64_t points = 0;
    if (path)
        for (const PathFigurePtr& figure : path->figures) points += int64_t(figure->nodes.size());
    return points;
}

void major8(const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    c.channelHost->newChannel();
    wait(5, [&] { return doc.channels.size() == 1 && doc.editChannel == 0 && c.viewColours == 0; });
    // Tested again because the wait above may simply run out. This records that the channel really
    // was shown alone, without which the return to colour would prove nothing.
    const bool alone = doc.channels.size() == 1 && doc.editChannel == 0 && c.viewColours == 0;
    QtCheckDriver::undoStep(window);
    wait(5, [&] {
        // The canvas is fetched anew on every poll and tested for null, as is its display, so the
        // condition does not rely on a pointer taken before the Undo.
        const CanvasView* shown = QtCheckDriver::widgets(window).canvas;
        return c.viewColours == 7 && shown && shown->display && shown->display->viewColours == 7;
    });
    CanvasView* canvas = QtCheckDriver::widgets(window).canvas;
    // The model's value and the one the canvas was drawn with are read separately, since the model
    // can be right while the screen still shows the old view. With no display, -1 can never pass
    // for 7.
    const int64_t drawn = canvas && canvas->display ? canvas->display->viewColours : -1;
    check(alone && doc.channels.empty() && doc.editChannel == -1 && c.viewColours == 7 && c.viewAlphas.empty() &&
              drawn == 7,
          "major 8: Undo straight after New Channel shows the picture in colour again, not the empty channel's black "
          "(channel shown alone first " +
              value(alone) + "; then " + std::to_string(doc.channels.size()) + " channels, view colours " +
              std::to_string(c.viewColours) + ", drawn " + std::to_string(drawn) + ")");
}

void major12(PictureWindowModel& c, LayersPanel& panel) {
    Document& doc = c.doc();
    doc.active = audit156Layer(doc, "Caption");
    // Emptied because the result is compared with an exact set of ids below.
    doc.picked.clear();
    LayersFilterBar& bar = *panel.filterRow;
    // The filter's own fields and the widgets that show them are both set, so they agree before
    // the reload builds the rows from them.
    bar.filter.by = 0;
    bar.filterByPopup->setCurrentIndex(0);
    bar.filter.kinds = {false, false, true, false, false};
    bar.filterControlsBuild();
    bar.filter.on = true;
    bar.filterSwitch->setChecked(true);
    panel.reload();

    std::vector<std::string> rows;
    // A row without a layer still adds an empty name, so that positions in this list stay equal to
    // row numbers in the panel.
    for (const LayersPanel::Row& row : panel.rows) rows.push_back(row.layer ? row.layer->name : std::string());
    const auto caption = std::ranges::find(rows, "Caption"), title = std::ranges::find(rows, "Title");
    if (caption != rows.end() && title != rows.end()) {
        const int64_t a = caption - rows.begin(), b = title - rows.begin();
        std::set<int64_t> range;
        // Runs from the smaller to the larger row number, whichever layer is on top. With Caption
        // and Title at rows 0 and 1 the range is 0 and 1. Were Middle still listed between them,
        // the range would be 0 to 2 and would take it in.
        for (int64_t i = std::min(a, b); i <= std::max(a, b); ++i) range.insert(i);
        // As a Shift-click on the second row: the panel's own reaction picks.
        panel.table->selectRows(range, a);
        panel.selectionDidChange();
    }
    std::vector<std::string> picked;
    for (const Document::WalkEntry& entry : doc.walk(true))
        if (entry.layer && doc.picked.contains(entry.layer->id)) picked.push_back(entry.layer->name);
    const LayerPtr titleLayer = audit156Layer(doc, "Title");
    // The active layer is not expected among the picked ones: Title's id alone must be there while
    // Caption stays active. If either row was missing, nothing was selected and this is false.
    const bool right = titleLayer && doc.picked == std::set<int64_t>{titleLayer->id} && doc.active &&
                       doc.active->name == "Caption";
    // The rows, names and verdict are all read before this point, because clearing the filter and
    // the picks destroys what they describe. The later checks then start without a filter.
    bar.clearFilter();
    doc.picked.clear();
    // Nothing to wait for: all is read; this runs the panel's redraw the clearing posted.
    runPosted();
    std::string rowNames, pickedNames;
    for (const std::string& n : rows) rowNames += (rowNames.empty() ? "" : ", ") + n;
    for (const std::string& n : picked) pickedNames += (pickedNames.empty() ? "" : ", ") + n;
    check(right && std::ranges::find(rows, "Middle") == rows.end(),
          "major 12: with the Layers filter showing text only, Shift+click picks the text layers between, not the "
          "hidden ones (rows " +
              rowNames + "; picked with the active one: " + (pickedNames.empty() ? "none" : pickedNames) + ")");
}

// Majors 13 to 15; false when the first board is not made.
bool majors13to15(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    const auto board = driver.newArtboard(window, "Board", 40, 30, 0xFFFFFFFF);
    if (!board) {
        check(false, "majors 13-15: a new artboard is made");
        return false;
    }
    doc.active = board;
    // Asks the model directly whether the active board can be painted on; the drag below then
    // tries the same through the real tool.
    const bool refused = !c.pixelTarget("paint");
    // Taken just before the stroke. A stroke that added a step of its own would show as another
    // Undo title.
    const std::string titleBefore = doc.history().undoTitle();
    const bool maskBefore = board->mask != nullptr;
    // The point 20, 15 is halfway along the drag from 10, 10 to 30, 20, so a stroke that went into
    // the board's mask would change it.
    const uint32_t maskPixel = maskBefore ? board->mask->get(20, 15) : 0;
    driver.selectTool(window, Tools::brush);
    SelfTest::drag(window, {10, 10}, {30, 20}, 1.0f, 24);
    // Nothing to wait for: this proves the brush paints nothing on the board.
    spin(0.05);
    const bool maskNow = board->mask != nullptr;
    // Passes when the mask was there before and after with the same value, or was absent both
    // times. A mask that appears or vanishes counts as painting.
    const bool paintedNothing = doc.history().undoTitle() == titleBefore &&
                                ((maskNow && maskBefore && board->mask->get(20, 15) == maskPixel) ||
                                 (!maskNow && !maskBefore));

    driver.selectTool(window, Tools::move);
    // Read before the offset, which changes the frame. The value for a board without a frame is a
    // mere filler, as the test below also asks for the frame.
    const double expected = board->frame ? board->frame->x + 7 : 6;
    DocOps::offset(*board, 7, 0);
    const bool boxMoved = board->frame && board->frame->x == expected;

    // Bears the same name as the first on purpose, so that the export has to find two different
    // file names.
    const auto second = driver.newArtboard(window, "Board", 40, 30, 0xFFFFFFFF);
    const fs::path folder = out / "audit3-boards";
    std::error_code ignored;
    // Files left from an earlier run would be counted below, so the folder goes first. The error
    // code keeps a missing folder from throwing.
    fs::remove_all(folder, ignored);
    // Starts at -1 so that a failed export reads differently in the report from one that wrote
    // nothing.
    int64_t exported = -1;
    try {
        exported = Artboards::exportTo(doc, folder, "x", 0, *CancelToken::none());
    } catch (...) {
        note("Export Artboards to Files failed: " + friendly(std::current_exception()));
        exported = -1;
    }
    int64_t files = 0;
    // Names starting with a dot are not counted. If the export made no folder, the error code
    // leaves the loop with nothing to visit and the count stays 0.
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (!entry.path().filename().string().starts_with(".")) ++files;
    // The number reported and the number of files are both needed: a second board written over the
    // first could still be reported as 2 but would leave one file.
    check(refused && paintedNothing && boxMoved && exported == 2 && second && files == 2,
          "majors 13, 14, 15: an artboard is not painted on; moving it by Align/Distribute moves its box; two boards "
          "of one name export to two files (refused " +
              value(refused) + ", brush painted nothing " + value(paintedNothing) + ", box moved " + value(boxMoved) +
              ", " + std::to_string(exported) + " exported to " + std::to_string(files) + " files)");

    // The suggestion is used for a real board and then asked for again, so the second answer has
    // to take the new board into account.
    const std::string name = Artboards::nextName(doc);
    const auto third = driver.newArtboard(window, name, 40, 30, 0x00000000);
    const std::string next = Artboards::nextName(doc);
    std::string names;
    int64_t bearing = 0;
    bool nextTaken = false;
    for (const auto& b : Artboards::all(doc)) {
        names += (names.empty() ? "" : ", ") + b->name;
        // Case is ignored, so "Board 1" and "board 1" would count as the same name. Exactly one
        // board, the new one, may bear the first suggestion.
        if (asciiEqualIgnoringCase(b->name, name)) ++bearing;
        if (asciiEqualIgnoringCase(b->name, next)) nextTaken = true;
    }
    check(third && bearing == 1 && !nextTaken,
          "major 15: a new artboard's suggested name is one no board has (boards " + names + "; next " + next + ")");
    // True even if a check above failed: the result says whether the remaining checks can run, not
    // whether these passed.
    return true;
}

void major16(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    doc.active = audit156Layer(doc, "Middle");
    doc.channels.push_back(AlphaChannel::of(Select::rect(doc.width(), doc.height(), RectI(0, 0, 5, 5)), "Alpha 1"));
    // The channel was just added at the end, so this is its index. pickChannel takes it with 10
    // added, so index 0 is passed as 10, while editChannel holds the plain index.
    const int64_t index = int64_t(doc.channels.size()) - 1;
    c.channelHost->pickChannel(10 + index, false);
    const bool channelPicked = doc.editChannel == index;

    driver.selectTool(window, Tools::move);
    MoveTool& move = *c.moveTool;
    // Kept and put back after the drag, so that the tool's setting is the same for whatever runs
    // next.
    const bool autoSelect = move.autoSelect;
    move.autoSelect = false;
    // Starts inside the black square and goes 20 to the right. Had the layer moved, the square
    // would cover 30 to 39 and the pixel at 15, 15 would no longer be black.
    SelfTest::drag(window, {15, 15}, {35, 15}, 1.0f, 24);
    move.autoSelect = autoSelect;
    // Nothing to wait for: this proves the layer under the channel does not move.
    spin(0.05);
    const LayerPtr middle = audit156Layer(doc, "Middle");
    // The kind is tested before the cast, and a missing or different layer makes the check fail
    // instead of being dereferenced.
    const auto raster = middle && middle->kind() == LayerKind::raster ? middle->as<RasterLayer>() : nullptr;
    const bool layerStayed = raster && raster->pixels->get(15, 15) == 0xFF000000;

    QtCheckDriver::run(window, Cmd::freeTransform);
    TransformTool* transform = c.transformTool.get();
    const bool noTransform = c.tool != transform;
    // Runs when the transform did begin after all: it is undone and ended here, so that this one
    // failure does not leave major22 working inside an open transform.
    if (!noTransform && transform->active) {
        doc.history().revert();
        transform->end();
    }
    c.channelHost->pickChannel(100, false);
    check(channelPicked && layerStayed && noTransform,
          "major 16: with an alpha channel picked, the Move tool does not move the layer hidden under it, and Free "
          "Transform does not begin (both say why) (channel picked " +
              value(channelPicked) + ", layer stayed " + value(layerStayed) + ", no transform " + value(noTransform) +
              ")");
}

void major22(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    driver.selectTool(window, Tools::curvaturePen);
    int64_t clicked = 0;
    for (const QPointF at : {QPointF(20, 40), QPointF(50, 20), QPointF(80, 40)}) {
        SelfTest::click(window, at);
        ++clicked;
        // Each click has to be in the path before the next is sent, so the count must reach 1, 2
        // and then 3. A click that is lost lets the wait run out, and the total of 3 below is
        // missed.
        wait(5, [&] { return workPathPoints(c.doc()) >= clicked; });
    }
    const int64_t first = workPathPoints(c.doc());
    QtCheckDriver::undoStep(window);
    // Waits for any drop, but the check then asks for exactly 2. An Undo that does nothing leaves
    // 3 and one that takes back two points leaves 1, and both fail.
    wait(5, [&] { return workPathPoints(c.doc()) < first; });
    const int64_t second = workPathPoints(c.doc());
    check(first == 3 && second == 2, "major 22: Ctrl+Z with the Curvature Pen takes back its last point the first "
                                     "time (" +
                                         std::to_string(first) + " points, after Undo " + std::to_string(second) +
                                         ")");
}

} // namespace

void audit156(CheckDriver& driver) {
    section("Third audit: majors 8, 12, 13, 14, 15, 16, 22 (" + VintorFile::appName + " 1.55)");
    const CheckWindow window = driver.show(audit156Picture());
    PictureWindowModel* c = driver.model(window);
    LayersPanel* panel = QtCheckDriver::widgets(window).layersPanel;
    // The checks below use these pointers without testing them again, so every one must be there
    // before they start.
    if (!c || !c->channelHost || !c->moveTool || !c->transformTool || !panel || !panel->filterRow || !panel->table) {
        check(false, "a picture for the third audit's majors 8-22 opens");
        if (c) driver.close(window);
        return;
    }
    // Both ways out after this point go through here, so the window is closed and the Move tool
    // chosen again even when the checks stop early.
    const auto finish = [&] {
        driver.selectTool(window, Tools::move);
        driver.close(window);
        // Nothing to wait for: the window is closed; this runs its deferred deletion.
        runPosted();
    };
    // Has to run before major16 adds a channel of its own, as it expects the new channel to be the
    // single one, at index 0.
    major8(window, *c);
    major12(*c, *panel);
    if (!majors13to15(driver, window, *c)) {
        finish();
        return;
    }
    major16(driver, window, *c);
    major22(driver, window, *c);
    finish();
}

} // namespace vintor::SelfTest
