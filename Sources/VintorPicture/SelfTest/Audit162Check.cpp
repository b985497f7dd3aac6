// The third audit's minors on tools, dialogs and number boxes: typed numbers
// that are no numbers, Smooth's edge, the Pencil at Hardness 0, Color
// Replacement beside see-through pixels, thick paint moved with its layer,
// New Snapshot during Free Transform, Straighten with artboards and a Smart
// Filter changed with the Quick Mask on. Closes its picture.

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorEngine/Segment/Selecting.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/NumberEntry.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QPointer>

namespace vintor::SelfTest {

namespace {

// Joins with ", " between entries and nothing before the first, so an empty list gives an empty
// string.
std::string audit162Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

void audit162NumberRow() {
    ParamRow row(ParamSpec::make("Size", 1, 100, 10, 0, "", ParamType::slider), 10, 112, 44);
    std::vector<double> passed;
    // Records every value the row hands on, so the test sees not just the final value but also how
    // many times it was reported.
    row.changed = [&passed](double v) { passed.push_back(v); };
    for (const char* text : {"NaN", "nan", "Infinity", "-inf"}) {
        // Setting the text alone is not enough: typed() is what makes the row read its box, as
        // when an entry is finished.
        row.field->setText(QString::fromUtf8(text));
        row.typed();
    }
    // Taken before the good number is typed. Each refused entry must leave the value at 10, pass
    // nothing on and put the text back to "10", and 25 would hide any of that.
    const bool first = row.value == 10 && passed.empty() && row.field->text() == QStringLiteral("10");
    row.field->setText(QStringLiteral(" 25 "));
    row.typed();
    std::vector<std::string> shown;
    for (double v : passed) shown.push_back(value(v));
    // The list must hold 25 exactly once, so a second report of the same number fails as well. The
    // spaces round " 25 " must be ignored.
    check(first && row.value == 25 && passed == std::vector<double>{25.0},
          "minor 129: NaN or Infinity typed into a number box is put back, not passed on; a number is taken (value " +
              value(row.value) + ", passed on " + audit162Join(shown) + ")");
}

void audit162TypedNumbers() {
    std::vector<std::optional<double>> read;
    std::vector<std::string> shown;
    // In order these should give nothing, nothing, 2.5 with a decimal comma, 7 with its spaces
    // ignored, and nothing. The check goes by position, so a new text belongs at the end.
    for (const char* text : {"NaN", "inf", "2,5", " 7 ", "seven"}) {
        read.push_back(NumberEntry::typedNumber(text));
        shown.push_back(read.back() ? value(*read.back()) : "none");
    }
    check(!read[0] && !read[1] && !read[4] && read[2] == 2.5 && read[3] == 7.0,
          "minor 129: the other boxes that take a number typed in (Stroke's width, New Guide, Import PDF's "
          "resolution) take no NaN or Infinity either (" +
              audit162Join(shown) + ")");
}

void audit162Smooth() {
    const SelectionPtr square = Select::rect(60, 60, RectI(10, 10, 40, 40));
    // A 40 x 40 square well inside 60 x 60 leaves 10 pixels on every side, more than the 6 passed
    // to the smoothing, so the canvas edge does not come into it.
    const SelectionPtr smooth = square ? Selecting::smooth(*square, 6) : nullptr;
    int64_t soft = 0;
    // Counts values from 11 to 244, leaving out those close to fully off or fully on. A hard edge
    // has only 0 and 255 and scores 0, and so does a missing result, so both fail.
    if (smooth)
        for (int64_t i = 0; i < smooth->count(); ++i) soft += smooth->a[i] >= 11 && smooth->a[i] <= 244 ? 1 : 0;
    check(soft >= 21, "minor 110: Smooth's result has a soft edge (it was always hard-edged) (" + value(soft) +
                          " part-selected pixels)");
}

// The one layer is never filled, so the opaque black pixels counted by the Pencil check come from
// its own click.
std::shared_ptr<Document> audit162Picture() {
    auto doc = std::make_shared<Document>(120, 80, 72.0);
    doc->name = "Minor tools.png";
    auto background = std::make_shared<RasterLayer>();
    background->id = doc->newId();
    background->name = "Background";
    doc->layers = {background};
    doc->active = background;
    doc->history().reset("Open");
    return doc;
}

// Gives the first layer with this name in walk order, or null. The name is the only key, so each
// check adds its layer under a name of its own.
LayerPtr audit162Layer(const Document& doc, const std::string& name) {
    for (const Document::WalkEntry& entry : doc.walk(true))
        if (entry.layer && entry.layer->name == name) return entry.layer;
    return nullptr;
}

// Null when the name is missing or belongs to another kind of layer. The pointer does not own the
// layer: it holds only as long as the document keeps it, so callers fetch it again after each drag
// or command.
RasterLayer* audit162Raster(const Document& doc, const std::string& name) {
    const LayerPtr layer = audit162Layer(doc, name);
    return layer && layer->kind() == LayerKind::raster ? layer->as<RasterLayer>() : nullptr;
}

// A click: the same point pressed and released, pressure 1, two steps.
void audit162Click(const CheckWindow& window, QPointF at) { drag(window, at, at, 1, 2); }

// A drag with the Move tool, Auto-Select off for it.
void audit162Move(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c, QPointF from, QPointF to) {
    driver.selectTool(window, Tools::move);
    // The setting belongs to the window's Move tool and outlasts this drag, so it is remembered
    // here and restored below. A missing tool is passed over.
    const bool kept = c.moveTool ? c.moveTool->autoSelect : false;
    if (c.moveTool) c.moveTool->autoSelect = false;
    drag(window, from, to, 1, 24);
    if (c.moveTool) c.moveTool->autoSelect = kept;
}

// Waits for the step the last stroke or drag makes: the history's newest state
// replaced or a delayed step pending.
void audit162StepTaken(PictureWindowModel& c, const DocStatePtr& before) {
    // A stroke may be recorded at once or held back as a pending step, and either ends the wait.
    // The caller must take "before" ahead of the stroke, or the wait could run out with the step
    // already made.
    wait(5, [&c, before] { return c.doc().history().current() != before || !c.pendingStep().empty(); });
}

// Puts the layer on top and makes it active, so the next tool works on it. The commit comes last
// so that the recorded step includes the layer.
void audit162Add(PictureWindowModel& c, const std::shared_ptr<Layer>& layer, const std::string& title) {
    Document& doc = c.doc();
    doc.layers.push_back(layer);
    doc.active = layer;
    doc.invalidateAll();
    c.commit(title);
}

void audit162Pencil(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    driver.selectTool(window, Tools::pencil);
    const auto pencil = toolOf<PencilTool>(c, Tools::pencil);
    const double keptSize = pencil ? pencil->brush.size : 0;
    const double keptHardness = pencil ? pencil->brush.hardness : 0;
    if (pencil) {
        pencil->brush.size = 10;
        pencil->brush.hardness = 0;
    }
    c.setForeColour(0xFF000000);
    // Taken after the tool and colour are set and just before the click, so a change in the state
    // can be put down to the click.
    const DocStatePtr before = c.doc().history().current();
    // The half puts the point in the middle of pixel (30, 30), so the dot falls evenly round it.
    audit162Click(window, {30.5, 30.5});
    audit162StepTaken(c, before);
    int64_t black = 0;
    if (const RasterLayer* background = audit162Raster(c.doc(), "Background")) {
        const std::shared_ptr<Bitmap32> px = background->pixels->readRect(c.doc().canvas());
        for (int64_t i = 0; i < px->count(); ++i) black += px->px[i] == 0xFF000000u ? 1 : 0;
    }
    // The brush settings are put back before the check, so the user's Pencil is unchanged whether
    // it passes or fails.
    if (pencil) {
        pencil->brush.hardness = keptHardness;
        pencil->brush.size = keptSize;
    }
    // A disc 10 px across covers about 3.14 x 25, or 79 pixels, and 60 to 100 allows for how its
    // rim is drawn. Only exact opaque black counts, so soft or shrunken dots fall short.
    check(black >= 60 && black <= 100,
          "minor 101: a 10 px Pencil at Hardness 0 still draws a dot 10 px across (Hardness no longer shrinks it) (" +
              value(black) + " pixels)");
}

void audit162Replace(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    auto black = std::make_shared<RasterLayer>();
    black->id = c.doc().newId();
    black->name = "Black";
    // Black begins at x = 70 and everything left of it in this layer stays see-through. The click
    // below is placed 4 px outside that edge.
    black->pixels->fill(RectI(70, 0, 50, 80), 0xFF000000);
    audit162Add(c, black, "Black");
    driver.selectTool(window, Tools::colorReplace);
    const auto replace = toolOf<ColorReplaceTool>(c, Tools::colorReplace);
    const double keptSize = replace ? replace->brush.size : 0;
    const double keptHardness = replace ? replace->brush.hardness : 0;
    if (replace) {
        replace->brush.size = 30;
        replace->brush.hardness = 1;
    }
    c.setForeColour(0xFFE5484D);
    const DocStatePtr before = c.doc().history().current();
    // A 30 px brush at x = 66 reaches to about 81. Pixel 72 is therefore well under the brush,
    // while the pixel at its centre is see-through.
    audit162Click(window, {66, 40});
    audit162StepTaken(c, before);
    if (replace) {
        replace->brush.size = keptSize;
        replace->brush.hardness = keptHardness;
    }
    const RasterLayer* after = audit162Raster(c.doc(), "Black");
    const uint32_t pixel = after ? after->pixels->get(72, 40) : 0;
    // A missing layer reads as 0, which is not opaque black, so it fails too.
    check(pixel == 0xFF000000u,
          "minor 112: Color Replacement clicked over a see-through pixel leaves the black beside it alone (" +
              hex8(pixel) + ")");
}

void audit162Thickness(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    if (RasterLayer* black = audit162Raster(c.doc(), "Black")) {
        // The thickness gets the same rectangle as the layer's black pixels, beginning at x = 70.
        // This relies on audit162Replace having added the "Black" layer earlier.
        black->depth = std::make_shared<Tiles>(0u);
        black->depth->fill(RectI(70, 0, 50, 80), 0xFF808080);
        c.doc().active = audit162Layer(c.doc(), "Black");
    }
    const DocStatePtr before = c.doc().history().current();
    // The drag goes 10 px left, so a thickness that follows its layer starts at 70 - 10 = 60, and
    // one left behind still starts at 70.
    audit162Move(driver, window, c, {90, 40}, {80, 40});
    audit162StepTaken(c, before);
    const RasterLayer* moved = audit162Raster(c.doc(), "Black");
    std::optional<int64_t> x;
    if (moved && moved->depth) {
        const RectI b = moved->depth->bounds();
        // Empty bounds leave x unset, so thickness that vanished is shown as "none" and cannot
        // pass for a position.
        if (!b.isEmpty()) x = b.x;
    }
    check(x == 60, "minor 81: moving a layer with Vintor Paint's thickness moves the thickness too (thickness from x " +
                       (x ? value(*x) : std::string("none")) + ")");
}

void audit162Snapshot(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    auto square = std::make_shared<RasterLayer>();
    square->id = c.doc().newId();
    square->name = "Square";
    square->pixels->fill(RectI(10, 50, 20, 20), 0xFF2050D0);
    // Any earlier pick is dropped, so Free Transform takes just the new active layer.
    c.doc().picked.clear();
    audit162Add(c, square, "Square");
    const History& history = c.doc().history();
    const size_t keptSnapshots = history.snapshots().size();
    QtCheckDriver::run(window, Cmd::freeTransform);
    // Checked before the drag: a transform that never began would make the rest of the test mean
    // nothing, so it is part of the result.
    const bool began = c.transformTool && c.tool == c.transformTool.get() && c.transformTool->active;
    // Moves the square 10 px right while the transform is still open, from x 10 to 29 over to x 20
    // to 39. It is not applied here; the snapshot has to do that.
    drag(window, {20, 60}, {30, 60}, 1, 24);
    driver.newSnapshot(window, false, std::nullopt);
    wait(5, [&history, keptSnapshots] { return history.snapshots().size() > keptSnapshots; });
    // The snapshot may be there before the transform tool has let go, so leaving the tool is
    // waited for separately before any pixel is read.
    wait(5, [&c] { return !c.transformTool || c.tool != c.transformTool.get(); });
    const RasterLayer* moved = audit162Raster(c.doc(), "Square");
    const uint32_t at35 = moved ? moved->pixels->get(35, 60) : 0;
    // The fallback is opaque white, because this pixel must end up see-through. A fallback of 0
    // would let a missing layer pass this part.
    const uint32_t at12 = moved ? moved->pixels->get(12, 60) : 0xFFFFFFFF;
    // Both sizes are made signed first, so a count that went down shows as a negative number and
    // does not wrap round.
    const int64_t made = int64_t(history.snapshots().size()) - int64_t(keptSnapshots);
    const bool toolLeft = !c.transformTool || c.tool != c.transformTool.get();
    // Pixel 35 is covered only after the move and pixel 12 only before it, so together they show
    // that the square moved and was not copied. A value below 0x01000000 has no opacity left.
    check(began && history.undoTitle() == "Free Transform" && made == 1 && toolLeft && at35 == 0xFF2050D0u &&
              at12 < 0x01000000u,
          "minor 82: New Snapshot with a Free Transform in progress applies it first, rather than throwing it away "
          "(began " +
              value(began) + "; step " + history.undoTitle() + ", " + value(made) + " snapshot made, moved " +
              hex8(at35) + ")");
}

void audit162Straighten(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    driver.newArtboard(window, "Board", 40, 30, 0);
    // Kept for comparison: the wait below ends when the status line differs from this, so a
    // message left by the new artboard is not taken for Straighten's answer.
    const std::string hintBefore = statusLine(window);
    c.straighten(5, false, true);
    const History& history = c.doc().history();
    wait(10, [&history] { return history.undoTitle() == "Straighten"; });
    // The note about the artboards comes in the status line once the job has ended.
    wait(5, [&] { return !c.straightening && statusLine(window) != hintBefore; });
    // Read again after the waits, so the check judges and prints the same text. It is compared in
    // lower case, so capitals in the message do not matter.
    const std::string hint = statusLine(window);
    check(asciiLower(hint).find("artboard") != std::string::npos,
          "minor 83: Straighten on a picture with artboards says they are now ordinary groups (" + hint + ")");
}

void audit162SmartFilterQuickMask(const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    auto block = std::make_shared<RasterLayer>();
    block->id = doc.newId();
    block->name = "Smart";
    const RectI r(0, 0, 10, 10);
    block->pixels->fill(r, 0xFF336699);
    auto source = std::make_shared<SmartSource>();
    source->fileName = "s.png";
    source->fileType = "png ";
    source->width = 10;
    source->height = 10;
    try {
        source->data =
            ImageFiles::encode(*block->pixels->readRect(r), std::string(FileTypes::png), 72, 90, 0xFFFFFFFF, nullptr);
    } catch (const std::exception&) {
        // If encoding fails, the source simply has no data. The check only needs a layer with a
        // filter on it, so it goes on.
        source->data.clear();
    }
    std::shared_ptr<SmartObjectLayer> smart = block->toSmartObject(source, SmartObjects::cornersOf(0, 0, 10, 10));
    auto filter = std::make_shared<SmartFilter>();
    filter->id = "gaussian";
    filter->title = "Gaussian Blur";
    filter->values = {2.0};
    smart->filters.push_back(filter);
    doc.layers.push_back(smart);
    doc.active = smart;
    // A quick mask being present is what counts as Quick Mask being on. It is set after the layer
    // and filter are in place, just before the edit.
    doc.quickMask = std::make_shared<Tiles>(0xFF000000u);
    // Clears the status line first, so the words read after the edit cannot be an older message.
    if (StatusBar* bar = QtCheckDriver::widgets(window).statusBar) bar->toast(QString(), false);
    QtCheckDriver::editSmartFilter(window, smart, 0);
    // Read with no wait, so the refusal has to be in the status line by the time the call returns.
    const std::string hint = statusLine(window);
    const bool noSheet = QtCheckDriver::activeSheet(window) == nullptr;
    // Taken off before the check so the document does not stay in Quick Mask while the picture is
    // closed.
    doc.quickMask = nullptr;
    check(hint.find("Quick Mask") != std::string::npos && noSheet,
          "minor 88: changing a Smart Filter with the Quick Mask on says to leave it first, instead of filtering the "
          "mask (" +
              hint + ")");
}

} // namespace

void audit162(CheckDriver& driver) {
    section("Third audit: minors 81-129, tools, dialogs and number boxes (" + VintorFile::appName + " 1.61)");
    // These three checks build what they need themselves and use no picture, so they report even
    // if the window fails to open.
    audit162NumberRow();
    audit162TypedNumbers();
    audit162Smooth();

    const CheckWindow window = driver.show(audit162Picture());
    // A QPointer turns null if the model is destroyed, so each step below tests it again before
    // using it.
    QPointer<PictureWindowModel> c = driver.model(window);
    if (!c) {
        check(false, "a picture for the third audit's minor tools opens");
        return;
    }
    const uint32_t keptFore = c->foreColour;
    // The order matters from here on: the Pencil needs the empty background as the active layer,
    // and the thickness check needs the "Black" layer that the colour replacement adds.
    audit162Pencil(driver, window, *c);
    if (c) audit162Replace(driver, window, *c);
    // The Pencil and Color Replacement checks both set the foreground colour, so it is restored
    // once, after the second of them.
    if (c) c->setForeColour(keptFore);
    if (c) audit162Thickness(driver, window, *c);
    if (c) audit162Snapshot(driver, window, *c);
    if (c) audit162Straighten(driver, window, *c);
    if (c) audit162SmartFilterQuickMask(window, *c);
    note("minors 93, 96, 97, 100, 105, 111 and 114 change dialogs, keys, a drag's modifiers and limits a hand or a "
         "big brush would meet; not checked here (as on " +
         VintorFile::appName + ")");
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SelfTest
