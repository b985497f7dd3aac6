// Convert to Smart Object and Smart Filters of 1.20 on a window: converting
// keeps the look, a filter on the smart object stays under it as a row whose
// eye and double-click work, the smart object drawn again at another size,
// the filter kept in a native file (and a Photoshop file noted), Delete Smart
// Filter and Undo, a recorded filter step played, and Place Embedded. Leaves
// "smart-filters.vinpic", "smart-filters.psd" and "to place.png" in the
// report folder and closes its picture.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/SmartFilterRows.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace smartFilters121Parts {

// Opaque colours with alpha in the top byte, then red, green and blue. The two lie 215 apart in
// red, 100 in green and 127 in blue, so a blur that mixes neighbouring squares moves the pixels
// far past the 20 asked for below.
constexpr uint32_t blue121 = 0xFF1E3A8Au;
constexpr uint32_t amber121 = 0xFFF59E0Bu;
// Where "Art" lies on the canvas: x 50 to 249, y 40 to 199. The same rectangle reads the layer's
// pixels back for comparing, so it must match both the size of the checkerboard and the place it
// is written to.
const RectI art121{50, 40, 200, 160};

// 200 x 160 in squares of 10, blue at the top left.
Bitmap32 artBitmap121() { return checkers(200, 160, 10, blue121, amber121); }

// 400 x 300: a white Background and the checkerboard "Art" at 90 %, active.
std::shared_ptr<Document> picture121(const Bitmap32& art) {
    auto doc = std::make_shared<Document>(400, 300, 72.0);
    doc->name = "Smart";
    auto background = std::make_shared<RasterLayer>();
    background->id = doc->newId();
    background->name = "Background";
    Bitmap32 white(400, 300);
    white.fill(0xFFFFFFFFu);
    background->pixels->writeRect(0, 0, white);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "Art";
    layer->pixels->writeRect(art121.x, art121.y, art);
    // Less than full on purpose: if converting painted the opacity into the pixels and also kept
    // it on the layer, the art would show at 0.81, and if it dropped the value it would show at 1.
    // Both would differ from the picture taken before.
    layer->opacity = 0.9;
    doc->layers = {background, layer};
    doc->active = layer;
    // Called after the layers and the active layer are in place, so the finished picture is where
    // the history starts and the titles tested later come from the commands.
    doc->history().reset("New");
    return doc;
}

// The largest difference of one channel at one place; 999 for other sizes.
int64_t worst121(const Bitmap32& a, const Bitmap32& b) {
    // 999 lies outside the 0 to 255 a channel can differ by, so a report that shows it means sizes
    // that don't match or a missing picture, not a measured difference.
    if (a.w != b.w || a.h != b.h) return 999;
    int64_t worst = 0;
    for (int64_t i = 0; i < a.count(); ++i) {
        const uint32_t p = a.px[i], q = b.px[i];
        // Goes through all four bytes, alpha included. The signed casts matter: unsigned bytes
        // taken from each other would wrap round when the second is larger. A pixel of blue121
        // against one of amber121 gives 127, 100, 215 and 0, so 215.
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int64_t((p >> shift) & 0xFF) - int64_t((q >> shift) & 0xFF)));
    }
    return worst;
}

// Null when the active layer is of another kind. The callers ask again after a command, an eye
// press or an Undo instead of holding on to the old pointer, since such a step may put another
// layer object in its place.
std::shared_ptr<SmartObjectLayer> smart121(const Document& doc) { return as<SmartObjectLayer>(doc.active); }

// The whole canvas flattened, with the white Background beneath and the opacity applied, so a
// comparison covers how the layer shows and not just the pixels it holds.
std::shared_ptr<Bitmap32> composite121(const Document& doc) { return Compositor::render(doc.layers, doc.canvas()); }

// Equal to the last bit, and false when either picture is missing. Use worst121 with a small
// allowance instead where the pixels are drawn a second time from the original and may round
// differently.
bool sameAs121(const Document& doc, const std::shared_ptr<Bitmap32>& kept) {
    const std::shared_ptr<Bitmap32> now = composite121(doc);
    return now && kept && flatEqual(*now, *kept);
}

// A menu command by its command path, as choosing it in the window's menu
// bar sends it; false when the bar has no such item.
bool click121(const CheckWindow& w, const std::string& path) {
    // The result tells that the item was found, not that the command did its work. Callers
    // therefore look at the history or the layers afterwards.
    QAction* item = ActionMenus::item(path, QtCheckDriver::widgets(w).window);
    if (!item) return false;
    QtCheckDriver::performMenuItem(w, item);
    return true;
}

LayerTable* table121(const CheckWindow& w) {
    LayersPanel* panel = QtCheckDriver::widgets(w).layersPanel;
    return panel ? panel->table : nullptr;
}

// Read from the widgets of the panel and not from the document, so a row that the model has but
// the panel fails to show is noticed.
std::vector<std::string> texts121(const CheckWindow& w) { return QtCheckDriver::viewTexts(table121(w)); }

bool has121(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void walkRows121(QObject* view, const std::string& title, SmartFilterRow*& found) {
    // Looks at the view itself, then goes down through its children. A match doesn't end the walk,
    // so a later row with the same words replaces an earlier one.
    if (auto* row = qobject_cast<SmartFilterRow*>(view))
        if (row->words && row->words->text().toStdString() == title) found = row;
    for (QObject* child : view->children()) walkRows121(child, title, found);
}

// The smart-filter row whose words read the title; the last of several.
SmartFilterRow* filterRow121(const CheckWindow& w, const std::string& title) {
    // Stays null when there is no table or no such row. Ask again after anything that rebuilds the
    // panel, since a row found earlier may be gone by then.
    SmartFilterRow* found = nullptr;
    if (LayerTable* table = table121(w)) walkRows121(table, title, found);
    return found;
}

// A press on the row's eye; then until the panel has put new rows in its place, as the toggle has it.
void eye121(SmartFilterRow* row) {
    // Turns null by itself when the row is deleted. A row can also be taken out of the table first
    // and deleted later, so the wait accepts a missing parent as well. Going on sooner could let
    // filterRow121 find the old row again.
    const QPointer<SmartFilterRow> held(row);
    QtCheckDriver::clickFirstButton(row);
    wait(5, [&held] { return (!held || !held->parentWidget()) && BusySheet::running == 0; });
}

// While background work runs, at most 30 s; then what it posted on ending.
void busyWait121() {
    wait(30, [] { return BusySheet::running == 0; });
    deliverPosted();
}

std::shared_ptr<SmartObjectLayer> firstSmart121(const Document& doc) {
    // Searches by kind instead of asking for the active layer, because the callers pass pictures
    // read back from a file.
    for (const Document::WalkEntry& entry : doc.walk(true))
        if (auto smart = as<SmartObjectLayer>(entry.layer)) return smart;
    return nullptr;
}

std::shared_ptr<Document> nativeAgain121(const Document& doc, const std::filesystem::path& file) {
    try {
        VintorFile::save(doc, file);
    } catch (const std::exception&) {
        // Judged by what reads back.
    }
    // Tried even after a failed save. Null comes back when the reading throws, and files121 then
    // counts the filters as not kept.
    try {
        return VintorFile::load(file);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<Document> psdAgain121(const Document& doc, const std::filesystem::path& file) {
    try {
        std::vector<std::string> warnings;
        // One try covers both saving and loading, so a failure in either gives null and files121
        // writes no note. The warnings are collected because the call takes a list, and are then
        // dropped.
        Psd::save(doc, file, warnings);
        return Psd::load(file);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Steps 3 to 11: converting, filtering, the row's eye and double-click, and
// drawing again at another size. Gives before and blurred.
void convertAndFilter121(const CheckWindow& w, PictureWindowModel& c, const Bitmap32& art,
                         std::shared_ptr<Bitmap32>& before, std::shared_ptr<Bitmap32>& blurred) {
    // The parts below build on each other: one smart object is made, filtered, hidden, shown,
    // edited and scaled. before is taken ahead of converting and blurred right after the filter,
    // and deleteAndPlay121 compares with both later, so this function has to leave the picture
    // looking exactly like blurred.
    Document& d = c.doc();
    History& history = d.history();

    // Convert.
    before = composite121(d);
    const bool converted = click121(w, "Layer/Smart Objects/Convert to Smart Object");
    // The click may return before the conversion is done, so the step's title in the history is
    // the sign to go on. After 5 s the wait gives up and the check below reports the failure.
    wait(5, [&history] { return history.undoTitle() == "Convert to Smart Object"; });
    std::shared_ptr<SmartObjectLayer> smart = smart121(d);
    bool drew = false;
    int64_t difference = 999;
    if (smart) {
        // A copy is drawn so that the layer's own pixels stay as the conversion left them. Drawing
        // the layer itself would overwrite them and leave nothing to compare the new drawing with.
        auto copy = as<SmartObjectLayer>(smart->clone());
        drew = copy && SmartObjects::render(*copy, d.canvas());
        // Left at 999 when the copy can't be made or drawn, so the report shows that no comparison
        // took place.
        if (drew) difference = worst121(*smart->pixels->readRect(art121), *copy->pixels->readRect(art121));
    }
    const int64_t width = smart && smart->source ? smart->source->width : 0;
    const int64_t height = smart && smart->source ? smart->source->height : 0;
    // Two measures side by side: the flattened picture must equal before exactly, while the art
    // drawn anew from the original may be off by 1 in a channel for rounding.
    check(converted && smart && smart->name == "Art" && smart->opacity == 0.9 && sameAs121(d, before) &&
              history.undoTitle() == "Convert to Smart Object" && width == 200 && drew && difference < 2,
          "Layer > Smart Objects > Convert to Smart Object keeps the layer (name, opacity) and its look, as one step, "
          "and it draws again the same from its original (original " +
              value(width) + " x " + value(height) + ", drawn again within " + value(difference) + ")");

    // Filter.
    click121(w, "Filter/Blur/Gaussian Blur");
    // The settings sheet up and the active window: its OK gives the front back to the picture.
    wait(5, [&w] {
        const SettingsSheet* sheet = QtCheckDriver::activeSheet(w);
        return sheet && !sheet->closed();
    });
    waitUntilActive(5, QtCheckDriver::activeSheet(w));
    // The sheet is looked up once more because it may be missing or closed after the waits. OK is
    // pressed without touching a control, so the filter takes the values the sheet opened with.
    if (SettingsSheet* sheet = QtCheckDriver::activeSheet(w); sheet && !sheet->closed()) sheet->ok();
    // The filter may still be running in the background after OK. Taking blurred before it ends
    // could keep a half-finished picture, and the later comparisons with it would fail.
    busyWait121();
    blurred = composite121(d);
    const int64_t changed = before && blurred ? worst121(*before, *blurred) : 999;
    smart = smart121(d);
    // Compares the picture inside the source with the checkerboard made at the start. Equality
    // shows that the filter worked on what is drawn and left the original alone.
    bool sourceKept = false;
    if (smart && smart->source)
        if (const std::shared_ptr<Bitmap32> picture = smart->source->pictureNow()) sourceKept = flatEqual(*picture, art);
    const std::vector<std::string> texts = texts121(w);
    const int64_t filters = smart ? int64_t(smart->filters.size()) : 0;
    // filters is 0 without a smart object, so testing it first also guards the smart->filters[0]
    // that follows. More than 20 in some channel tells a real blur from rounding.
    check(filters == 1 && smart->filters[0] && smart->filters[0]->id == "gaussian" && sourceKept && changed > 20 &&
              has121(texts, "Smart Filters") && has121(texts, "Gaussian Blur") &&
              history.undoTitle() == "Gaussian Blur",
          "a filter on a smart object becomes a Smart Filter: kept under the layer in the Layers panel, the original "
          "untouched (filters " +
              value(filters) + ", changed by " + value(changed) + ", original kept " + value(sourceKept) + ")");

    // Hide and show.
    eye121(filterRow121(w, "Gaussian Blur"));
    smart = smart121(d);
    // The flag alone would not do: the picture must also be back to before, bit for bit, which
    // shows that the layer was drawn again without the filter.
    const bool hidden = smart && !smart->filters.empty() && smart->filters[0] && !smart->filters[0]->on &&
                        sameAs121(d, before);
    // Found anew, because the first press made the panel put new rows in place of the old ones.
    eye121(filterRow121(w, "Gaussian Blur"));
    smart = smart121(d);
    const bool shown = smart && !smart->filters.empty() && smart->filters[0] && smart->filters[0]->on &&
                       sameAs121(d, blurred);

    // Edit by double-click, the sheet answered from the event loop once it is up.
    std::string box;
    // Set up ahead of the double-click so that it is already watching when the sheet comes up. The
    // first function returns null until there is an open sheet; the second notes its title and
    // presses OK. box is captured by reference, so it must outlive the answer.
    DialogAnswer editAnswer(
        [w]() -> QWidget* {
            SettingsSheet* sheet = QtCheckDriver::activeSheet(w);
            return sheet && !sheet->closed() ? sheet : nullptr;
        },
        [&box](QWidget* shown) {
            auto* sheet = qobject_cast<SettingsSheet*>(shown);
            box = sheet ? sheet->title.toStdString() : std::string();
            if (sheet) sheet->ok();
        },
        5);
    // Without a row no double-click is sent, box stays empty and the check fails on it.
    if (QPointer<SmartFilterRow> row = filterRow121(w, "Gaussian Blur")) {
        const QPointF at(40, 10);
        const QPointF inWindow = row->window() ? QPointF(row->mapTo(row->window(), at.toPoint())) : at;
        // A mouse event carries its position three times: in the row, in its window and on the
        // screen. sendEvent delivers it before returning and doesn't take ownership, so an event
        // on the stack will do.
        QMouseEvent press(QEvent::MouseButtonDblClick, at, inWindow, row->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &press);
    }
    // Has to come before box is read, as the answer is given from the event loop and not by the
    // double-click itself.
    editAnswer.waitEnded();
    busyWait121();
    // OK was pressed with the values unchanged, so this adds an "Edit Gaussian Blur" step but
    // leaves the look equal to blurred. The Undo test in deleteAndPlay121 depends on that.
    check(hidden && shown && box == "Gaussian Blur" && history.undoTitle() == "Edit Gaussian Blur",
          "a Smart Filter's eye hides and shows it; double-clicking it opens its dialog to change its settings (hidden " +
              value(hidden) + ", shown " + value(shown) + ", dialog \"" + box + "\", step " + history.undoTitle() +
              ")");

    // Drawn again at half the size, with and without its filters.
    smart = smart121(d);
    if (!smart) return;
    const RectI half{50, 40, 100, 80};
    // Same top left corner, half of 200 x 160, so the squares of 10 shrink to 5. Setting the
    // corners doesn't change the pixels; the render call after it does.
    smart->corners = SmartObjects::cornersOf(50, 40, 100, 80);
    SmartObjects::render(*smart, d.canvas());
    const std::shared_ptr<Bitmap32> withFilter = smart->pixels->readRect(half);
    // The switch for the layer's filters as a whole, apart from the on flag of a single filter
    // that the eye changes.
    smart->filtersOn = false;
    SmartObjects::render(*smart, d.canvas());
    const std::shared_ptr<Bitmap32> withoutFilter = smart->pixels->readRect(half);
    smart->filtersOn = true;
    // The corners and the switch were changed directly, without a step in the history, so they are
    // put back by hand and drawn once more. Otherwise the saved files would hold the small object
    // and the comparisons with blurred would fail.
    smart->corners = SmartObjects::cornersOf(50, 40, 200, 160);
    SmartObjects::render(*smart, d.canvas());
    // Both pictures have the same size and place, so what differs comes from the filter and not
    // from the scaling.
    const int64_t scaled = worst121(*withFilter, *withoutFilter);
    check(scaled > 20, "scaled, a smart object is drawn again from its original with its Smart Filters (differs by " +
                           value(scaled) + " with the filter)");
}

// Steps 12 to 14: the native file and the Photoshop note.
void files121(const Document& d) {
    // Runs while the filter is still on the layer, as the check needs exactly one to come back.
    const std::shared_ptr<Document> loaded = nativeAgain121(d, out / "smart-filters.vinpic");
    const std::shared_ptr<SmartObjectLayer> mine = smart121(d);
    const std::shared_ptr<SmartObjectLayer> theirs = loaded ? firstSmart121(*loaded) : nullptr;
    bool kept = false;
    if (theirs && mine && theirs->filters.size() == 1 && theirs->filters[0] && theirs->filters[0]->id == "gaussian") {
        // The id alone would also match a filter read back with default settings, so the values
        // are compared too.
        const bool sameValues = !mine->filters.empty() && mine->filters[0] &&
                                theirs->filters[0]->values == mine->filters[0]->values;
        const std::shared_ptr<Bitmap32> here = composite121(d), there = composite121(*loaded);
        kept = sameValues && here && there && worst121(*here, *there) < 2;
    }
    check(kept, "Smart Filters are kept in a " + VintorFile::appName +
                    " file (and look the same opened again) (" + value(theirs ? int64_t(theirs->filters.size()) : 0) +
                    " filters)");

    // Reported as information and not as a pass or a failure: the layer may come back as a smart
    // object or as pixels, and the note says which, with the worst difference.
    if (const std::shared_ptr<Document> psd = psdAgain121(d, out / "smart-filters.psd")) {
        const std::shared_ptr<Bitmap32> here = composite121(d), there = composite121(*psd);
        note("info  saved as PSD and read back: the converted layer is " +
             std::string(firstSmart121(*psd) ? "a smart object" : "pixels") + ", worst difference " +
             value(here && there ? worst121(*here, *there) : 999));
    }
}

// Steps 15 to 19: Delete Smart Filter from the row's menu, Undo, and a
// recorded filter step played.
void deleteAndPlay121(const CheckWindow& w, PictureWindowModel& c, const std::shared_ptr<Bitmap32>& before,
                      const std::shared_ptr<Bitmap32>& blurred) {
    Document& d = c.doc();
    QtCheckDriver::runRowMenuItem(filterRow121(w, "Gaussian Blur"), "Delete Smart Filter");
    // An empty filter list is not enough to go on, since the layer may still be drawing. Comparing
    // pictures before the background work ends could catch the old look.
    wait(5, [&d] {
        const std::shared_ptr<SmartObjectLayer> layer = smart121(d);
        return layer && layer->filters.empty() && BusySheet::running == 0;
    });
    std::shared_ptr<SmartObjectLayer> smart = smart121(d);
    // Asks for three things together: no filter in the model, the look of before, and no "Smart
    // Filters" heading left in the panel.
    const bool deleted =
        smart && smart->filters.empty() && sameAs121(d, before) && !has121(texts121(w), "Smart Filters");
    QtCheckDriver::undoStep(w);
    wait(5, [&d] {
        const std::shared_ptr<SmartObjectLayer> layer = smart121(d);
        return layer && layer->filters.size() == 1 && BusySheet::running == 0;
    });
    smart = smart121(d);
    // The filter must be back and the picture must match blurred exactly, so an Undo that restores
    // the list but not the pixels doesn't pass.
    const bool undone = smart && smart->filters.size() == 1 && sameAs121(d, blurred);
    check(deleted && undone, "Delete Smart Filter takes it off (the picture as it was), and Undo brings it back "
                             "(deleted " +
                                 value(deleted) + ", undone " + value(undone) + ")");

    // Counted here instead of taken as 1, so the test of the played step measures what that step
    // adds even if the Undo went wrong.
    const int64_t countBefore = smart ? int64_t(smart->filters.size()) : 0;
    // Built by hand in place of a recording. The id picks the same filter as the menu did and v
    // carries its one value, 3.0. dialog is off because nothing here is waiting to answer a sheet.
    auto step = std::make_shared<ActionStep>();
    step->kind = "filter";
    step->title = "Gaussian Blur";
    step->command.clear();
    step->params = JSON::object({{"id", JSON::string("gaussian")}, {"v", JSON::array({JSON::real(3.0)})}});
    step->on = true;
    step->dialog = false;
    // What it says when it stops is left to the count.
    QtCheckDriver::playActionStep(w, step);
    smart = smart121(d);
    check(smart && int64_t(smart->filters.size()) == countBefore + 1,
          "a recorded filter played on a smart object adds a Smart Filter");
}

// Step 21 and 22: Place Embedded of a 600 x 400 picture.
void placeEmbedded121(const CheckWindow& w, PictureWindowModel& c) {
    Bitmap32 picture(600, 400);
    // Green rises from left to right while blue stays at 0x40. At x = 300 green is 127, giving
    // 0xFF007F40, and at x = 599 it is 254, so it can't spill over into red.
    for (int64_t y = 0; y < picture.h; ++y)
        for (int64_t x = 0; x < picture.w; ++x) picture.row(y)[x] = 0xFF000040u + uint32_t(255 * x / 600) * 0x100u;
    const std::filesystem::path file = out / "to place.png";
    try {
        ImageFiles::save(picture, file, std::string(FileTypes::png), 72, 90, 0xFFFFFFFFu, nullptr);
    } catch (const std::exception&) {
        // Judged by what is placed.
    }
    Document& d = c.doc();
    // Counted before placing, so the check can ask for exactly one more layer.
    const size_t layersBefore = d.walk(true).size();
    QtCheckDriver::placeEmbedded(w, file);
    // Must be read before finishTool, which takes the picture out of Free Transform.
    const bool inTransform = c.transformTool && c.tool == c.transformTool.get();
    c.finishTool();
    // The placed layer, out of Free Transform.
    wait(5, [&d] {
        const std::shared_ptr<SmartObjectLayer> layer = smart121(d);
        return layer && layer->name == "to place" && BusySheet::running == 0;
    });
    const std::shared_ptr<SmartObjectLayer> placed = smart121(d);
    const RectI bounds = placed ? placed->pixels->bounds() : RectI{};
    const int64_t width = placed && placed->source ? placed->source->width : 0;
    const int64_t height = placed && placed->source ? placed->source->height : 0;
    // The width decides the fit: 600 x 400 into 400 x 300 scales by 2/3, giving 400 x 266.7, and
    // (300 - 266.7) / 2 puts the top at about 17. Two pixels of leeway cover rounding. The source
    // must still be 600 wide, so it was not shrunk. Testing the width first also guards
    // placed->source.
    check(placed && placed->name == "to place" && width == 600 && placed->source->fileName == "to place.png" &&
              d.walk(true).size() == layersBefore + 1 && inTransform && std::abs(bounds.w - 400) <= 2 &&
              std::abs(bounds.h - 267) <= 2 && std::abs(bounds.y - 17) <= 2,
          "File > Place Embedded puts a picture in a new smart object, fitted into the canvas and centred, in Free "
          "Transform (" +
              (placed ? placed->name : std::string("none")) + ", original " + value(width) + " x " + value(height) +
              ", placed " + value(bounds.x) + "," + value(bounds.y) + " " + value(bounds.w) + " x " +
              value(bounds.h) + ", transform " + value(inTransform) + ")");
}

} // namespace smartFilters121Parts

// Runs the parts in a fixed order on one window: convert and filter, save while the filter is on,
// delete and play, take the screenshot, then place a second picture. Placing comes last because it
// makes another layer active, and the earlier parts find their smart object as the active layer.
void smartFilters121(CheckDriver& driver) {
    using namespace smartFilters121Parts;
    section("Smart objects you can make, and Smart Filters (" + VintorFile::appName + " 1.20)");

    const Bitmap32 art = artBitmap121();
    const CheckWindow w = driver.show(picture121(art));
    // A guarded pointer, since the parts run the event loop and the model could go away with its
    // window. It is tested again before each part that uses it.
    QPointer<PictureWindowModel> c = driver.model(w);
    if (!c) {
        check(false, "a picture for smart objects opens");
        return;
    }

    // Filled by convertAndFilter121 and handed on to deleteAndPlay121 as the looks without and
    // with the filter.
    std::shared_ptr<Bitmap32> before, blurred;
    convertAndFilter121(w, *c, art, before, blurred);
    if (c) files121(c->doc());
    if (c) deleteAndPlay121(w, *c, before, blurred);

    // The window's picture on the layers tab.
    if (LayersPanel* panel = QtCheckDriver::widgets(w).layersPanel) {
        // QTabBar sends no change signal when the tab is already the current one, so the panel's
        // tabChanged and reload are called directly.
        if (panel->tabs) panel->tabs->setCurrentIndex(0);
        panel->tabChanged();
        panel->reload();
    }
    // The screenshot below would otherwise risk showing the panel before its new rows are painted.
    waitUntilDrawn(5, QtCheckDriver::widgets(w).layersPanel);
    shot(QtCheckDriver::widgets(w).window, "10a smart filters");

    if (c) placeEmbedded121(w, *c);
    driver.selectTool(w, Tools::move);
    driver.close(w);
}

} // namespace vintor::SelfTest
