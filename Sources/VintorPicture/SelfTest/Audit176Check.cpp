// The third audit's findings 97, 125, 131, 135, 145 and 150, the last parts
// left open: Camera Raw sharpening at a cut-out's edge, Auto-Blend's mask
// sizes, Layers to Files trimming a masked layer, an action stopping at a step
// that changes nothing and the recording of Copy and Copy Merged, the panels
// in a short window, and the Type tool with vertical type and style keys. The
// folder "export176" with its PNG stays in the report folder.

#include "VintorEngine/Align/Align.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorPicture/Canvas/TypingView.hpp"
#include "VintorPicture/Panels/ColourPage.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/PropertiesPanel.hpp"
#include "VintorPicture/SelfTest/KeptActions.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/WindowLayout.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/RootView.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// Checks sharpening, blending, export, actions, panels and typing on small documents whose right
// results follow from their sizes and colours. Sharpening, blending, export and vertical type call
// the engine or shared code directly. The action, panel and style key checks show a document in a
// window through the driver, work it as a user would, and read pixels, widget sizes or recorded
// steps back. Windows and typing views change through the event loop, so these checks wait for a
// state before they measure it. Each verdict carries its measured values in its text.
const char* audit176Truth(bool v) { return v ? "true" : "false"; }

std::string audit176Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Cuts off the fraction for the message; the panel heights and frame sizes are compared as doubles
// before this.
std::string audit176Whole(double v) { return std::to_string(int64_t(v)); }

std::string audit176Join(const std::vector<std::string>& parts) {
    std::string out;
    // The separator goes in front of each part but the first, so an empty list gives an empty
    // string and no comma is left at the end.
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
    return out;
}

uint32_t audit176At(const Bitmap32& b, int64_t x, int64_t y) { return x < b.w && y < b.h ? b(x, y) : 0; }

// Paints r and leaves the remaining pixels as the bitmap was made. The rectangle is not clipped,
// so it must lie inside the bitmap.
std::shared_ptr<Bitmap32> audit176Filled(int64_t w, int64_t h, const RectI& r, uint32_t colour) {
    auto b = std::make_shared<Bitmap32>(w, h);
    for (int64_t y = r.y; y < r.y + r.h; ++y)
        for (int64_t x = r.x; x < r.x + r.w; ++x) (*b)(x, y) = colour;
    return b;
}

std::shared_ptr<Document> audit176Document(int64_t w, int64_t h, const std::string& name) {
    auto doc = std::make_shared<Document>(w, h, 72.0);
    doc->name = name;
    return doc;
}

// Fills the whole canvas with one colour and adds the layer at the end of the list as the active
// one. The layer is returned so that a check can look it up later by its id.
std::shared_ptr<RasterLayer> audit176Raster(Document& doc, const std::string& name, uint32_t fill) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = name;
    layer->pixels->fill(RectI(0, 0, doc.width(), doc.height()), fill);
    doc.layers.push_back(layer);
    doc.active = layer;
    return layer;
}

// A pixel of the layer as the window's picture holds it now; 0 once it is gone.
uint32_t audit176Pixel(const PictureWindowModel& c, int64_t id, int64_t x, int64_t y) {
    const std::shared_ptr<Layer> layer = c.doc().find(id);
    const RasterLayer* raster = layer ? layer->as<RasterLayer>() : nullptr;
    return raster && raster->pixels ? raster->pixels->get(x, y) : 0;
}

// Shows the picture with one step "New" to undo to; its model, or null.
PictureWindowModel* audit176Picture(CheckDriver& driver, CheckWindow& window, const std::shared_ptr<Document>& doc) {
    doc->history().reset("New");
    window = driver.show(doc);
    return driver.model(window);
}

// Closes a shown picture without saving it.
void audit176Shut(CheckDriver& driver, const CheckWindow& window) {
    // Marked as saved first, so that what a check changed does not count as unsaved when the
    // window closes.
    if (PictureWindowModel* c = driver.model(window)) c->doc().history().markSaved();
    driver.close(window);
}

void audit176Sharpening() {
    // The grey square covers x and y 10 to 29 and the pixels round it stay as the bitmap was made.
    // A flat grey has no detail to sharpen, so a difference between its edge and its middle could
    // only come from the surroundings being counted.
    const auto cutOut = audit176Filled(40, 40, RectI(10, 10, 20, 20), 0xFF808080u);
    const DevelopSource source(cutOut);
    DevelopSettings settings;
    settings.sharpening = 150;
    settings.sharpenRadius = 1;
    std::shared_ptr<Bitmap32> developed;
    try {
        developed = Develop::render(source.region(RectI(0, 0, 40, 40)), settings, Develop::context(source));
    } catch (...) {
    }
    if (!developed) developed = std::make_shared<Bitmap32>(40, 40);
    // Column 10 is the first inside the square and (20, 20) is well within it. Both pixels go
    // through the same settings, so they are compared with each other and not with the 128 put in,
    // which the development may shift. One channel is enough for a grey.
    const int edge = int((audit176At(*developed, 10, 20) >> 16) & 0xFF);
    const int middle = int((audit176At(*developed, 20, 20) >> 16) & 0xFF);
    check(std::abs(edge - middle) < 7, "131: Camera Raw's sharpening gives a cut-out's edge no light rim from the "
                                       "see-through pixels round it (edge " +
                                           std::to_string(edge) + ", middle " + std::to_string(middle) + ")");
}

// Blends two pictures of 60 x 40, the second placed at x = 40, so that they overlap in columns 40
// to 59 of a canvas of 100 x 40. A mask of a picture's own size has 60 x 40 = 2400 bytes; one of
// the canvas would have 4000.
void audit176Blend() {
    std::vector<Align::Item> items(2);
    items[0].pic = audit176Filled(60, 40, RectI(0, 0, 60, 40), 0xFFE02020u);
    items[1].pic = audit176Filled(60, 40, RectI(0, 0, 60, 40), 0xFF2050D0u);
    items[1].x = 40;
    std::vector<std::vector<uint8_t>> masks;
    try {
        masks = Align::blend(items, 100, 40, false, false, *CancelToken::none()).masks;
    } catch (...) {
    }
    std::vector<std::string> counts;
    // Starting from the number of masks makes an empty list fail, which is also what a blend that
    // threw leaves behind.
    bool own = masks.size() == 2;
    for (const auto& mask : masks) {
        counts.push_back(std::to_string(mask.size()));
        own = own && mask.size() == 2400;
    }
    check(own, "145: Auto-Blend's masks cover each picture's own rectangle (a canvas-sized mask was held for each) (" +
                   audit176Join(counts) + ")");
}

// "Export 2": a green rectangle whose mask hides all but its left 20 columns.
std::shared_ptr<Document> audit176Half() {
    auto doc = audit176Document(100, 60, "Export 2");
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "Half";
    layer->pixels->fill(RectI(10, 10, 40, 30), 0xFF30A050u);
    // Tiles that are not filled read as the value given here, so the mask shows everything until
    // the black area is put in.
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // Black from x = 30 to the right edge leaves columns 10 to 29 of a rectangle that runs from 10
    // to 49. What shows is 20 x 30 pixels, against 40 x 30 of paint.
    layer->mask->fill(RectI(30, 0, 70, 60), 0xFF000000u);
    doc->layers.push_back(layer);
    doc->active = layer;
    return doc;
}

void audit176Export() {
    const auto doc = audit176Half();
    const fs::path folder = out / "export176";
    std::error_code ignored;
    // The folder is emptied first, so that a PNG of an earlier run can neither be measured nor
    // hide that nothing was written this time.
    fs::remove_all(folder, ignored);
    // Stays at -1 when the folder cannot be made or the export throws, which the message can tell
    // apart from an export that ended with 0 files.
    int64_t count = -1;
    std::error_code made;
    fs::create_directories(folder, made);
    if (!made) {
        LayerExport::Job job;
        job.items = LayerExport::items(*doc, true);
        job.canvas = RectI(0, 0, doc->width(), doc->height());
        job.dpi = doc->dpi;
        job.type = 0;
        // Trimming is what is under test: without it the size would not come from the layer's
        // visible part.
        job.trim = true;
        job.prefix = "T";
        job.folder = folder;
        CancelToken cancel;
        try {
            count = LayerExport::write(job, cancel, {});
        } catch (...) {
            count = -1;
        }
    }
    std::string size = "none";
    int64_t w = 0, h = 0;
    std::vector<fs::path> pngs;
    // The forms that take an error code are used throughout, so a folder that cannot be read ends
    // the loop with an empty list instead of an exception.
    for (fs::directory_iterator it(folder, ignored), end; !ignored && it != end; it.increment(ignored))
        if (it->path().extension() == ".png") pngs.push_back(it->path());
    // A directory is listed in no set order; sorting makes the file that is measured the same in
    // each run.
    std::sort(pngs.begin(), pngs.end());
    if (!pngs.empty()) {
        try {
            if (const auto bitmap = ImageFiles::read(pngs.front()).bitmap) {
                w = bitmap->w;
                h = bitmap->h;
                size = std::to_string(w) + " x " + std::to_string(h);
            }
        } catch (...) {
        }
    }
    // One layer must give one file, cut to the 20 x 30 pixels that the mask lets through.
    check(count == 1 && w == 20 && h == 30,
          "97: Export Layers to Files trims each file to what shows of its layer, its mask too (to its pixels alone "
          "before) (" +
              std::to_string(count) + " made, " + size + ")");
}

// The window's open sheet (the stop message), when one is up.
QWidget* audit176Sheet(const CheckWindow& window) {
    QWidget* w = QtCheckDriver::widgets(window).window;
    return w ? attachedSheet(w) : nullptr;
}

void audit176Actions(CheckDriver& driver) {
    KeptActions kept;
    // The store is pointed at a file in the report folder and the library's sets are loaded from
    // there, so the check does not work on the user's own actions.
    ActionStore::testPath = out / "actions 176.json";
    ActionLibrary& library = ActionLibrary::shared();
    ActionRecorder& recorder = ActionRecorder::shared();
    library.sets() = ActionStore::load();

    auto two = std::make_shared<PictureAction>();
    two->name = "Two";
    // The picture has no selection, so Deselect changes nothing and playing must stop there. If it
    // went on, Invert would turn the grey 0xFF808080 into 0xFF7F7F7F, which the pixel read below
    // would show.
    two->steps = {ActionStep::make("menu", "Deselect", "Select/Deselect"),
                  ActionStep::make("menu", "Invert", "Image/Adjustments/Invert")};
    auto recorded = std::make_shared<PictureAction>();
    recorded->name = "Recorded";

    auto doc = audit176Document(20, 20, "Play");
    const auto layer = audit176Raster(*doc, "L", 0xFF808080u);
    CheckWindow window;
    PictureWindowModel* c = audit176Picture(driver, window, doc);
    if (!c) {
        check(false, "135: a picture to play an action on opens");
        return;
    }

    // The stop message waits for a hand, as it does outside the self-check mode.
    QtCheckDriver::askInPerson([&] {
        try {
            driver.playAction(window, two, 0, false);
        } catch (...) {
        }
    });
    const bool said = wait(2, [&] { return audit176Sheet(window) != nullptr; });
    // Playing may close the window: its model is asked for afresh.
    c = driver.model(window);
    // A window or layer that is gone reads as 0, which is not the grey asked for, so it fails the
    // check.
    const uint32_t pixel = c ? audit176Pixel(*c, layer->id, 5, 5) : 0;
    if (auto* sheet = qobject_cast<QDialog*>(audit176Sheet(window))) {
        sheet->done(QDialog::Accepted);
        // The sheet must be gone before the recording starts below, since an open sheet would
        // still stand over the window whose menu items are used.
        wait(1, [&] { return audit176Sheet(window) == nullptr; });
    }
    check(pixel == 0xFF808080u && said, "135: an action stops at a step that changes nothing, and says so (played by "
                                        "hand it passed as done and went on) (" +
                                            audit176Hex(pixel) + ", said " + audit176Truth(said) + ")");

    if (c) recorder.startRecording(recorded, c);
    // Both items are performed from the real menu. One that is missing or has no command is
    // skipped, and then the list of recorded steps comes out short and fails the comparison.
    for (const std::string path : {"Edit/Copy", "Edit/Copy Merged"}) {
        QAction* item = ActionMenus::item(path, QtCheckDriver::widgets(window).window);
        if (item && !MenuBarBuilder::info(item).action.empty()) QtCheckDriver::performMenuItem(window, item);
    }
    recorder.stopRecording();
    driver.selectLayersSegment(window, 0);
    std::vector<std::string> commands;
    // An empty step is kept as an empty string, so it shows in the message and breaks the
    // comparison instead of being passed over.
    for (const ActionStepPtr& step : recorded->steps) commands.push_back(step ? step->command : std::string());
    // The whole list is compared, so a step recorded twice, in the wrong order or in addition
    // fails as well.
    check(commands == std::vector<std::string>{"Edit/Copy", "Edit/Copy Merged"},
          "135 (a desktop check): Copy and Copy Merged are recorded into an action, though they change nothing in the "
          "picture (" +
              audit176Join(commands) + ")");
    note("135's Image > Duplicate recorded and the busy cursor while an action plays need a hand; not checked here");
    audit176Shut(driver, window);
}

void audit176Panels(CheckDriver& driver) {
    auto doc = audit176Document(400, 300, "Short");
    audit176Raster(*doc, "Background", 0xFFFFFFFFu);
    CheckWindow window;
    audit176Picture(driver, window, doc);
    const WindowWidgets widgets = QtCheckDriver::widgets(window);
    RootView* root = QtCheckDriver::root(window);
    if (!widgets.window || !root || !widgets.inspector || !widgets.inspector->colour || !widgets.layersPanel ||
        !widgets.propertiesPanel) {
        check(false, "150: a picture for the panels opens");
        audit176Shut(driver, window);
        return;
    }
    // The window's place and size are kept here and put back after the measurements, before it is
    // closed.
    const QRect frame = widgets.window->geometry();
    // A Levels layer gives the Properties panel an editor to show, which takes height from the
    // other panels. The refresh brings the panel up to date before anything is measured.
    driver.performItem(window, Cmd::newAdjustmentLayerMenu, "levels");
    QtCheckDriver::refreshProperties(window);
    // The root view is the window's content: what the menu bar takes is added.
    widgets.window->resize(1200, 700 + std::max(0, widgets.window->height() - root->height()));
    // A resize may reach the root view only through the event loop. So the panels are laid out,
    // the view is given time to become 1200 x 700, and they are laid out again at that size;
    // measured earlier, the heights could belong to the old window.
    const auto layOut = [&] {
        QtCheckDriver::layOut(window);
        wait(1, [&] { return root->width() == 1200 && root->height() == 700; });
        QtCheckDriver::layOut(window);
    };
    driver.showInspectorTab(window, 0);
    layOut();
    const PropertiesPanel& properties = *widgets.propertiesPanel;
    const bool shown = properties.showsAdjustment() && properties.editorHeight() + 44 > 0;
    // The heights are copied into numbers now, because choosing another tab lays the same widgets
    // out anew.
    const double colourCard = widgets.inspector->height();
    const double square = widgets.inspector->colour->square().height();
    const double layersFirst = widgets.layersPanel->height();
    shot(widgets.window, "audit176-short-window");
    // The second round is the same window with another tab, so a difference in the Layers panel's
    // height comes from the card above it.
    driver.showInspectorTab(window, 3);
    layOut();
    const double infoCard = widgets.inspector->height();
    const double layersSecond = widgets.layersPanel->height();
    driver.showInspectorTab(window, 0);
    widgets.window->setGeometry(frame);
    QtCheckDriver::layOut(window);
    // With the colour tab the card must be lower than 212 and its square from 32 to under 112;
    // with the other tab the card must be 212 exactly. The height the colour card gives up must go
    // to the Layers panel, which is why its first height has to be the greater.
    check(shown && colourCard < 212 && square >= 32 && square < 112 && infoCard == 212 && layersFirst > layersSecond,
          std::string("150 (a desktop check): in a short window with an adjustment's Properties open, the colour "
                      "square gives up height (down to 32) so the Layers list keeps more rows; the other tabs keep "
                      "their height (Properties ") +
              audit176Truth(shown) + ", Color card " + audit176Whole(colourCard) + ", square " +
              audit176Whole(square) + ", Info card " + audit176Whole(infoCard) + ", Layers " +
              audit176Whole(layersFirst) + " against " + audit176Whole(layersSecond) + ")");
    audit176Shut(driver, window);
}

void audit176Vertical() {
    TextLayer layer;
    layer.text->text = "ABCD\nEF";
    layer.text->font = "Arial";
    layer.text->size = 30;
    layer.text->x = 100;
    layer.text->y = 20;
    layer.text->vertical = true;
    // Drawing must come first: the pixels it puts into the layer are what the letters' bounds are
    // taken from below.
    Vector::render(layer);
    // The frame comes as corner points, which need not be in any order, so the loop takes the
    // least and greatest of each coordinate. The first point sets all four; starting from 0
    // instead would stretch the box to the origin, though the text stands at x = 100.
    const std::vector<ToolPoint> corners = TypeTool::typingFrame(*layer.text, 1);
    double left = 0, top = 0, right = 0, bottom = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const ToolPoint p = corners[i];
        left = i ? std::min(left, p.x) : p.x;
        right = i ? std::max(right, p.x) : p.x;
        top = i ? std::min(top, p.y) : p.y;
        bottom = i ? std::max(bottom, p.y) : p.y;
    }
    const double frameW = right - left, frameH = bottom - top;
    const RectI letters = layer.pixels->bounds();
    // Two pixels are allowed on each side for soft edges and rounding. Empty bounds count as
    // outside, so text that drew nothing cannot pass.
    const bool inside = !letters.isEmpty() && letters.x >= left - 2 && letters.y >= top - 2 &&
                        double(letters.x + letters.w) <= right + 2 && double(letters.y + letters.h) <= bottom + 2;
    const bool perLetter = Vector::perLetter(*layer.text);
    // Set vertically the text makes two columns, the longer of four letters, so the frame must be
    // higher than it is wide.
    check(perLetter && frameH > frameW && inside,
          "125 (a desktop check): while vertical type is typed, its frame goes round its columns as drawn (it ran "
          "across, where the hidden typing box lays the text out) (frame " +
              audit176Whole(frameW) + " x " + audit176Whole(frameH) + ", letters " + std::to_string(letters.w) +
              " x " + std::to_string(letters.h) + ", round them " + audit176Truth(inside) + ")");
}

// Null when no text is being typed, and also when the typing box's view is of another class, so
// callers must test it.
TypingView* audit176View(const TypeTool& tool) {
    return tool.typingBox ? qobject_cast<TypingView*>(tool.typingBox->view()) : nullptr;
}

void audit176StyleKeys(CheckDriver& driver) {
    auto doc = audit176Document(300, 160, "Keys");
    const auto background = audit176Raster(*doc, "Background", 0xFFD03030u);
    auto hello = SharedChecks::newTextLayer(*doc, "Hello", "Hello", 40, 40, 50, [](TextSpec& t) { t.font = "Arial"; });
    doc->layers.push_back(hello);
    doc->active = hello;
    CheckWindow window;
    PictureWindowModel* c = audit176Picture(driver, window, doc);
    QWidget* shown = QtCheckDriver::widgets(window).window;
    if (!c || !shown || !driver.selectTool(window, Tools::type)) {
        check(false, "125: a picture for the Type tool opens");
        audit176Shut(driver, window);
        return;
    }
    TypeTool& tool = c->toolField<TypeTool>(Tools::type);
    // The box is worked out from the text itself, so the click lands in the middle of the word
    // however wide the font draws it.
    const RectD box = Vector::textBox(*hello->text);
    tool.down(toolPointer(window, {box.x + box.w / 2, box.y + box.h / 2}));
    // The press above has no release to go with it. The state of a drag is cleared by hand, so
    // that the tool is left typing and not selecting.
    tool.boxFrom.reset();
    tool.selecting = false;
    if (tool.typingBox) tool.typingBox->takeKeyboard();
    wait(1, [&] { return audit176View(tool) && audit176View(tool)->hasFocus(); });
    TypingView* view = audit176View(tool);
    // The tool must be editing this very layer; a click that missed it might have begun a new
    // text, on which the later checks would mean nothing.
    if (!view || tool.editing != hello) {
        check(false, "125: a click on text with the Type tool begins editing it (editing " +
                         (tool.editing ? tool.editing->name : std::string("nothing")) + ")");
    } else {
        bringToFront(shown);
        shown->activateWindow();
        view->takeKeyboard();
        // The system activates a window in its own time, so both the active window and the focus
        // are waited for before any key is sent.
        wait(1, [&] { return QApplication::activeWindow() == shown && view->hasFocus(); });
        Document& d = c->doc();
        // A square of 20 x 20 in the 300 x 160 picture. Inverse would make the selection reach the
        // picture's edges, so unchanged bounds show that the command was not taken.
        d.selection = Select::rect(300, 160, RectI(10, 10, 20, 20));
        // The styles are noted beforehand because the keys switch them; the verdict asks for a
        // change from these values and not for a fixed one.
        const bool italic = hello->text->italic, underline = hello->text->underline;
        // Only reported in the message and not part of the verdict, since whether the window
        // becomes active is up to the desktop.
        const bool byApp = QApplication::activeWindow() == shown;
        // A key sent to the typing view is offered to the window's shortcuts
        // first, as a typed one is: Select > Inverse and Desaturate would
        // take these. Only when the window is the active one do its
        // shortcuts listen at all, as the line says.
        for (const auto& [key, text] : {std::pair{Qt::Key_I, "I"}, std::pair{Qt::Key_U, "U"}}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier | Qt::ShiftModifier, QString::fromUtf8(text));
            QCoreApplication::sendEvent(view, &press);
        }
        const auto styled = [&] {
            const TextSpec now = tool.current();
            return now.italic != italic && now.underline != underline;
        };
        wait(1, styled);
        // Should the editing have ended, the text is read from the layer made at the start, so the
        // message still has values to show.
        const TextSpec now = tool.editing ? *tool.editing->text : *hello->text;
        const bool kept = d.selection && d.selection->bounds() == RectI(10, 10, 20, 20);
        const bool same = audit176Pixel(*c, background->id, 5, 5) == 0xFFD03030u;
        const bool typing = tool.editing == hello;
        shot(shown, "audit176-style-keys");
        check(typing && now.italic != italic && now.underline != underline && kept && same,
              std::string("125 (a desktop check): while typing, Ctrl+Shift+I and U are italic and underline, not "
                          "Select > Inverse and Desaturate (by the app's events ") +
                  audit176Truth(byApp) + ", still typing " + audit176Truth(typing) + ", italic " +
                  audit176Truth(now.italic) + ", underline " + audit176Truth(now.underline) + ", selection kept " +
                  audit176Truth(kept) + ", picture as it was " + audit176Truth(same) + ")");
        // The typing is dropped and seen to be over before the tool is changed and the window
        // closed, so that neither happens in the middle of an edit.
        tool.cancel();
        wait(1, [&] { return !tool.editing; });
    }
    driver.selectTool(window, Tools::move);
    audit176Shut(driver, window);
}

} // namespace

void audit176(CheckDriver& driver) {
    section("Third audit: findings 97, 125, 131, 135, 145 and 150, the last parts left open (" + VintorFile::appName +
            " 1.75)");
    audit176Sharpening();
    audit176Blend();
    audit176Export();
    audit176Actions(driver);
    audit176Panels(driver);
    audit176Vertical();
    audit176StyleKeys(driver);
}

} // namespace vintor::SelfTest
