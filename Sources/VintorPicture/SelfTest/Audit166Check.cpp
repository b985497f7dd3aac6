// The third audit's minors 115 to 120: text turned by Straighten and by the
// Ruler's Straighten Layer drawn again from its words, Perspective Crop (W
// alone, a frame inside out, a frame off the picture, a wobbling corner
// click), Puppet Warp's edge, a turned view (pan limit, Zoom tool drags) and
// the path tools (Delete after the path was replaced, Fill Path in a
// selection, the Pen's trash, the Curvature Pen's double-click and hiding a
// path while drawing). Six pictures, each closed when its checks end.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Warp.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Window/PathsPanel.hpp"
#include "VintorPicture/Shared/Tools/PathTools.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Tools/PerspectiveCrop.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/ToolIds.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/View/ViewMaths.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/WarpSheet.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <charconv>

namespace vintor::SelfTest {

namespace {

// Both colours are fully opaque, with alpha in the top byte, and the checks compare them exactly,
// so a pixel blended at an edge would not match.
constexpr uint32_t audit166Red = 0xFFE02020;
constexpr uint32_t audit166Blue = 0xFF2050D0;

const char* audit166Truth(bool v) { return v ? "true" : "false"; }

// Two decimals, whatever the locale.
std::string audit166Fixed(double v) {
    char text[64];
    // to_chars writes no closing zero, so the string is built from the end pointer it returns. A
    // value too long for the 64 characters comes back as "?" instead of being cut short.
    const auto done = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2);
    return done.ec == std::errc() ? std::string(text, done.ptr) : std::string("?");
}

// One "Background": the top half red, the bottom half blue; one step "New".
std::shared_ptr<Document> audit166Picture(const std::string& name, int64_t w, int64_t h) {
    auto doc = std::make_shared<Document>(w, h, 72.0);
    doc->name = name;
    auto background = std::make_shared<RasterLayer>();
    background->id = doc->newId();
    background->name = "Background";
    background->pixels->fill(RectI(0, 0, w, h / 2), audit166Red);
    // The lower half takes whatever the halving leaves, so an odd height still has no empty row: a
    // height of 5 gives 2 red rows and 3 blue.
    background->pixels->fill(RectI(0, h / 2, w, h - h / 2), audit166Blue);
    doc->layers = {background};
    doc->active = background;
    // Reset once the layer is in place, so that a check can tell from the undo title that a later
    // step was recorded.
    doc->history().reset("New");
    return doc;
}

// Opens a picture; null (and the window closed, if one came) when it has no model.
PictureWindowModel* audit166Open(CheckDriver& driver, CheckWindow& window, const std::string& name, int64_t w,
                                 int64_t h) {
    // The window is handed back through the reference. On a null result it has already been
    // closed, so callers only report their failed checks and return.
    window = driver.show(audit166Picture(name, w, h));
    PictureWindowModel* c = driver.model(window);
    if (!c) driver.close(window);
    return c;
}

// Whether two sets of tiles hold the same pixels. The comparison covers the union of both bounds,
// so paint that lies in only one of them counts as a difference; two empty sets are equal.
bool audit166Same(const Tiles& a, const Tiles& b) {
    const RectI area = a.bounds().unionWith(b.bounds());
    if (area.isEmpty()) return true;
    return a.readRect(area)->pixels() == b.readRect(area)->pixels();
}

// Whether a text layer's pixels are what its own words give when drawn afresh.
bool audit166Crisp(const std::shared_ptr<TextLayer>& t) {
    if (!t) return false;
    // The words are drawn on a clone, which leaves the layer under test as the command left it.
    const std::shared_ptr<TextLayer> again = as<TextLayer>(t->clone());
    if (!again) return false;
    Vector::render(*again);
    const RectI b = t->pixels->bounds();
    // Empty bounds fail here, because a layer that draws nothing would otherwise match its equally
    // empty clone.
    return b.w > 0 && b.h > 0 && audit166Same(*t->pixels, *again->pixels);
}

// The first text layer in the document's own list, or null; layers nested inside another are not
// searched. The checks look it up again after each turn, so they do not rely on the layer object
// staying the same one.
std::shared_ptr<TextLayer> audit166FirstText(const Document& doc) {
    for (const LayerPtr& layer : doc.layers)
        if (layer->kind() == LayerKind::text) return as<TextLayer>(layer);
    return nullptr;
}

// One closed figure of four corner nodes, in the flat form.
PathData audit166Box(double x0, double y0, double x1, double y1) {
    // The flat form is one leading number and then seven for each node: three points, here all the
    // same, and a flag that is 0 for a corner. A box is therefore 1 + 4 * 7 = 29 numbers.
    std::vector<double> figure{1};
    for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1}})
        figure.insert(figure.end(), {x, y, x, y, x, y, 0});
    return {figure};
}

// The number of nodes in a flat figure: the leading number is taken off and the rest divided by
// seven, so 29 numbers give 4. An empty figure gives 0, as the subtraction would wrap round on its
// unsigned size.
int64_t audit166Nodes(const std::vector<double>& figure) {
    return figure.empty() ? 0 : int64_t(figure.size() - 1) / 7;
}

// A pointer event at a point of the picture. The view position is worked out from the current
// zoom, pan and turn, so it has to be built after any change to the view.
PointerInfo audit166Pointer(const PictureWindowModel& c, ToolPoint doc, int64_t clicks = 1) {
    PointerInfo info{doc, c.toView(doc)};
    info.clicks = clicks;
    return info;
}

// A press and a release on the same spot with no move between them, so the tool sees a click and
// not a drag. For a double-click the caller first sends a plain click, then this with a count of
// 2.
void audit166Click(Tool& tool, const PictureWindowModel& c, ToolPoint doc, int64_t clicks = 1) {
    tool.down(audit166Pointer(c, doc, clicks));
    tool.up(audit166Pointer(c, doc, clicks));
}

// The title of the step that undo would take back. The checks use it both to wait for a command to
// be recorded and to show that nothing was.
std::string audit166Undo(const PictureWindowModel& c) { return c.doc().history().undoTitle(); }

// The Delete key as the desktop's keyboard sends it, straight to the canvas.
void audit166Delete(CheckDriver& driver, const CheckWindow& window) { driver.press(window, "\x7f", 51, 0); }

// Turns one text layer twice, first with the whole picture and then alone by the ruler, and after
// each turn compares its pixels with a fresh drawing of its words.
void audit166Straighten(CheckDriver& driver) {
    CheckWindow window;
    PictureWindowModel* c = audit166Open(driver, window, "Turn", 200, 120);
    if (!c) {
        // One failure is reported for each check that cannot run, so the total number of checks is
        // the same whether or not the picture opened. The other functions keep the same rule.
        check(false, "minor 115: a picture to straighten opens");
        check(false, "minor 115: (not tried)");
        return;
    }
    Document& doc = c->doc();
    auto title = std::make_shared<TextLayer>();
    title->id = doc.newId();
    title->name = "Title";
    title->text->text = "Level";
    title->text->size = 30;
    title->text->x = 40;
    title->text->y = 40;
    // The layer is put into the document by hand, so its pixels are drawn here and the Layers
    // panel is told to reload.
    Vector::render(*title);
    doc.layers.push_back(title);
    doc.active = title;
    if (LayersPanel* panel = QtCheckDriver::widgets(window).layersPanel) panel->reload();
    // Recorded as a step of its own, so the undo title reads "Text" until the turn replaces it
    // with "Straighten".
    c->commit("Text");

    c->straighten(8, false, true);
    wait(10, [c] { return audit166Undo(*c) == "Straighten"; });
    std::shared_ptr<TextLayer> text = audit166FirstText(doc);
    check(audit166Undo(*c) == "Straighten" && audit166Crisp(text),
          "minor 115: text turned by Straighten is drawn again from its words (it was left as resampled, soft "
          "pixels) (" +
              audit166Undo(*c) + ")");
    // The text as it stands after the first turn is made active, because Straighten Layer is to
    // act on it and not on the background.
    if (text) doc.active = text;

    driver.selectTool(window, Tools::ruler);
    const auto ruler = toolOf<RulerTool>(*c, Tools::ruler);
    if (ruler) {
        // Drawn through the tool, which ties the line to this picture and its size.
        ruler->down(audit166Pointer(*c, {20, 20}));
        // The middle point lies exactly on the line. From (20, 20) to (120, 34) it drops 14 over
        // 100, a slope of about 8 degrees, so there is a real angle to take out.
        ruler->move(audit166Pointer(*c, {70, 27}), true);
        ruler->move(audit166Pointer(*c, {120, 34}), true);
        ruler->up(audit166Pointer(*c, {120, 34}));
        ruler->straightenLayer();
    }
    // This title differs from that of the turn before, so the wait cannot be met by the earlier
    // step.
    wait(10, [c] { return audit166Undo(*c) == "Straighten Layer"; });
    text = audit166FirstText(c->doc());
    check(audit166Undo(*c) == "Straighten Layer" && audit166Crisp(text),
          "minor 115 (a desktop check): text turned by Straighten Layer is drawn again from its words (" +
              audit166Undo(*c) + ")");
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

void audit166WidthAlone(CheckDriver& driver) {
    CheckWindow window;
    PictureWindowModel* c = audit166Open(driver, window, "Perspective", 100, 100);
    if (!c) {
        check(false, "minor 116: a picture for Perspective Crop opens");
        return;
    }
    driver.selectTool(window, Tools::perspectiveCrop);
    auto& tool = c->toolField<PerspectiveCropTool>(Tools::perspectiveCrop);
    tool.outW = 200;
    tool.outH = 0;
    // The frame is 100 by 50, twice as wide as it is high. With W at 200 and H at 0, meaning not
    // given, the height must come out as 200 * 50 / 100 = 100.
    tool.setFrame({{0, 25}, {100, 25}, {100, 75}, {0, 75}});
    tool.apply();
    // The width is what shows the crop is done: it goes from 100 to 200, while the expected height
    // equals the old one and would tell nothing.
    wait(10, [c] { return c->doc().width() != 100; });
    const int64_t w = c->doc().width(), h = c->doc().height();
    check(w == 200 && h == 100,
          "minor 116: Perspective Crop with only W given keeps the frame's own shape (it stretched to the old "
          "height) (" +
              value(w) + " x " + value(h) + ")");
    tool.outW = 0;
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

// Runs four checks on one picture, in an order that matters: the upright crop shrinks the picture,
// the refused frame must leave that size alone, and the crop from the W box then brings it to 60
// by 60 before the corner clicks.
void audit166InsideOut(CheckDriver& driver) {
    CheckWindow window;
    PictureWindowModel* c = audit166Open(driver, window, "Inside out", 100, 100);
    if (!c) {
        check(false, "minor 116: a picture for Perspective Crop opens");
        for (int i = 0; i < 3; ++i) check(false, "minor 116: (not tried)");
        return;
    }
    driver.selectTool(window, Tools::perspectiveCrop);
    auto& tool = c->toolField<PerspectiveCropTool>(Tools::perspectiveCrop);
    tool.outW = 0;
    tool.outH = 0;
    // Corners are otherwise given from the top left, clockwise. Here the first two lie at the
    // bottom, so the frame's top side is below its bottom side.
    tool.setFrame({{10, 90}, {90, 90}, {90, 10}, {10, 10}});
    tool.apply();
    wait(10, [c] { return c->doc().width() != 100; });
    {
        const Document& doc = c->doc();
        const auto flat = Compositor::render(doc.layers, RectI(0, 0, doc.width(), doc.height()));
        // In an upright crop this pixel comes from near (13, 13), in the red half; with the
        // corners taken as listed it would come from near (13, 87), in the blue half. A missing or
        // tiny rendering gives 0, which cannot pass for red.
        const uint32_t pixel = flat && flat->w > 3 && flat->h > 3 ? (*flat)(3, 3) : 0u;
        check(pixel == audit166Red, "minor 116: a frame with a side dragged across the other crops upright (it came "
                                    "out turned a quarter) (" +
                                        hex8(pixel) + ")");
    }

    tool.setFrame({{300, 300}, {400, 300}, {400, 400}, {300, 400}});
    const int64_t before = c->doc().width();
    tool.apply();
    const StatusBar* bar = QtCheckDriver::widgets(window).statusBar;
    const std::string hint = bar && bar->messageLabel() ? bar->messageLabel()->text().toStdString() : std::string();
    // The message is checked as well as the width, since an unchanged width alone could not tell a
    // refusal from a crop that never started.
    check(c->doc().width() == before && hint.find("off the picture") != std::string::npos,
          "minor 116: a frame wholly off the picture is refused (it gave an empty picture) (" + hint + ")");

    tool.clear();
    // A square frame, so a W of 60 must give a height of 60 too, a size that differs from the
    // frame's own 40.
    tool.setFrame({{0, 0}, {40, 0}, {40, 40}, {0, 40}});
    const WindowWidgets widgets = QtCheckDriver::widgets(window);
    std::vector<IntBox*> boxes;
    if (widgets.optionsBar) {
        widgets.optionsBar->show(&tool);
        // The bar's old fields go only once their deletion runs.
        flushDeletions();
        // The old fields must be gone by now: they would be found as well, spoiling the count of
        // two that the check asks for, and the first box might not be the W box in use.
        const QList<IntBox*> found = widgets.optionsBar->findChildren<IntBox*>();
        boxes.assign(found.begin(), found.end());
    }
    if (!boxes.empty()) {
        IntBox* box = boxes.front();
        box->setText(QStringLiteral("60"));
        // The box takes the focus before Return is sent. Otherwise the keyboard could be with the
        // picture from the start, and the check that it goes back there would prove nothing.
        box->setFocus(Qt::OtherFocusReason);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(box, &press);
        wait(10, [c] { return c->doc().width() == 60; });
    }
    // The window's own focus widget is asked, not the application's, so the answer holds even when
    // the window is not the active one.
    const QWidget* focus = widgets.window ? widgets.window->focusWidget() : nullptr;
    const bool keysBack = focus && widgets.canvas && (focus == widgets.canvas || widgets.canvas->isAncestorOf(focus));
    check(boxes.size() == 2 && c->doc().width() == 60 && c->doc().height() == 60 && keysBack,
          "minor 116 (a desktop check): Return in Perspective Crop's W box crops (the height following the frame's "
          "shape), the keyboard going back to the picture (" +
              value(c->doc().width()) + " x " + value(c->doc().height()) + ", keys to the picture " +
              audit166Truth(keysBack) + ")");
    tool.outW = 0;
    tool.outH = 0;

    tool.clear();
    audit166Click(tool, *c, {10, 10});
    const ToolPoint second = c->toView({40, 12});
    // The wobble is added in view coordinates and turned into picture coordinates afterwards, so
    // it is 8 points on the screen at any zoom.
    const ToolPoint wobble{second.x + 8, second.y};
    tool.down(PointerInfo{c->toDoc(second), second});
    tool.move(PointerInfo{c->toDoc(wobble), wobble}, true);
    tool.up(PointerInfo{c->toDoc(wobble), wobble});
    // Both values are read before clear(), which is there to drop the half-placed corners.
    const int64_t placed = int64_t(tool.placing.size());
    const bool framed = tool.has;
    tool.clear();
    check(placed == 2 && !framed, "minor 116 (a desktop check): while corners are clicked one by one, a click that "
                                  "wobbles 8 points still places a corner (it drew a new frame) (" +
                                      value(placed) + " corners, frame " + audit166Truth(framed) + ")");
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

// Warps a plain red bitmap with no window involved, once with the clear flag and once without, and
// compares the same pixel of both.
void audit166Puppet() {
    Bitmap32 source(10, 10);
    for (int64_t y = 0; y < 10; ++y)
        for (int64_t x = 0; x < 10; ++x) source(x, y) = audit166Red;
    // A grid of two by two offsets, all 30 across and 0 down. The bitmap is only 10 wide, so
    // whichever way the offset is taken, pixel (5, 5) draws on 35 or -25, past the edge.
    const std::vector<float> dx(4, 30.0f), dy(4, 0.0f);
    const auto warped = [&](bool clear) -> std::shared_ptr<Bitmap32> {
        try {
            // The offsets are the same for both calls; only the last argument changes. An
            // exception becomes null, so it fails the check instead of ending the run.
            return Warp::displace(source, dx, dy, 2, 2, 5, *CancelToken::none(), clear);
        } catch (const std::exception&) {
            return nullptr;
        }
    };
    const std::shared_ptr<Bitmap32> cleared = warped(true), held = warped(false);
    // Each fallback is a value its own check rejects: 1 where a clear 0 is wanted, and 0 on the
    // next line where red is wanted.
    const uint32_t c = cleared && cleared->w > 5 && cleared->h > 5 ? (*cleared)(5, 5) : 0x00000001u;
    const uint32_t h = held && held->w > 5 && held->h > 5 ? (*held)(5, 5) : 0x00000000u;
    check(cleared && held && c == 0x00000000u && h == audit166Red,
          "minor 118: Puppet Warp leaves clear what would come from past the edge (the edge pixels were drawn out) (" +
              hex8(c) + ", others " + hex8(h) + ")");
}

// Works the Perspective Warp sheet through its stage's own callbacks, in the order press, window
// left, drag, then press, press elsewhere, drag, release. The corners are read back after each
// drag, and none may have moved.
void audit166PerspectiveWarp(CheckDriver& driver) {
    CheckWindow window;
    PictureWindowModel* c = audit166Open(driver, window, "Warp", 240, 160);
    if (!c) {
        check(false, "minor 118: a picture for Perspective Warp opens");
        return;
    }
    driver.perform(window, Cmd::perspectiveWarp);
    wait(5, [] { return !WarpSheet::current.isNull(); });
    QtCheckDriver::WarpPlane* set = QtCheckDriver::perspectiveSet(window);
    QtCheckDriver::WarpLevel* corners = QtCheckDriver::perspectiveAuto(window);
    WarpSheet* sheet = WarpSheet::current;
    // The two hooks are tested twice, as pointers and as callables, before use. A sheet that did
    // open is cancelled before its window is closed.
    if (!sheet || !sheet->stage || !set || !*set || !corners || !*corners) {
        if (sheet) sheet->cancel();
        check(false, "minor 118: Perspective Warp opens");
        driver.close(window);
        return;
    }
    WarpStage& stage = *sheet->stage;
    sheet->adjustSize();
    QtCheckDriver::layOut(window);
    // The stage has to be laid out and drawn before it is given presses; the check also asks for a
    // width above 100, so a collapsed stage cannot pass.
    waitUntilDrawn(5, &stage);
    (*set)(0, std::vector<std::pair<double, double>>{{40, 30}, {160, 30}, {160, 110}, {40, 110}});
    // Reads the corners anew at each call. A missing corner gives (-1, -1), which is near none of
    // the expected places and so fails the check.
    const auto cornerOf = [&](size_t i) {
        using Corners = std::vector<std::pair<double, double>>;
        const Corners q = *corners ? (*corners)(0) : Corners{};
        return i < q.size() ? q[i] : std::pair{-1.0, -1.0};
    };
    // This press lands exactly on corner 0 and so takes hold of it.
    if (stage.down) stage.down(QPointF(40, 30), Qt::NoModifier);
    // The window going to the background, as when another one is chosen with the button still down.
    QEvent away(QEvent::WindowDeactivate);
    QApplication::sendEvent(&stage, &away);
    // If the corner were still held it would follow to (70, 50); let go, it stays at (40, 30).
    if (stage.dragged) stage.dragged(QPointF(70, 50));
    const auto first = cornerOf(0);
    // A second press while one corner is held, away from every corner.
    if (stage.down) stage.down(QPointF(160, 110), Qt::NoModifier);
    // The middle of the frame, about 72 from each of the four corners. The press before took
    // corner 2 and was not released, so a hold that outlived this press would show as corner 2
    // moving with the next drag.
    if (stage.down) stage.down(QPointF(100, 70), Qt::NoModifier);
    if (stage.dragged) stage.dragged(QPointF(120, 80));
    if (stage.up) stage.up();
    const auto third = cornerOf(2);
    // The corners and this width are read before the sheet is cancelled, while the sheet and its
    // stage are sure to be there.
    const int wide = stage.width();
    sheet->cancel();
    wait(5, [] { return !WarpSheet::current || !WarpSheet::current->isVisible(); });
    const auto near = [](std::pair<double, double> p, double x, double y) {
        return std::abs(p.first - x) < 0.5 && std::abs(p.second - y) < 0.5;
    };
    check(wide > 100 && near(first, 40, 30) && near(third, 160, 110),
          "minor 118 (a desktop check): a Perspective Warp corner held when the window is left is let go, and a "
          "press away from the corners holds none (corners at " +
              value(int64_t(first.first)) + ", " + value(int64_t(first.second)) + " and " +
              value(int64_t(third.first)) + ", " + value(int64_t(third.second)) + "; the stage " +
              value(int64_t(wide)) + " wide)");
    driver.close(window);
}

// The brightness (red + green + blue, 0 to 765) of the canvas as drawn, near
// its top-left corner; -1 when it cannot be had.
int64_t audit166Corner(const CheckWindow& window) {
    QWidget* canvas = QtCheckDriver::widgets(window).canvas;
    if (!canvas) return -1;
    // Converted to a fixed format so that the sum does not depend on how the screen stores its
    // pixels.
    const QImage image = canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.width() <= 3 || image.height() <= 3) return -1;
    const QRgb pixel = image.pixel(3, 3);
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

// Zooms with the Zoom tool by a drag of this screen offset from the view's
// centre; the new zoom over the one before.
double audit166Scrub(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c, Tool& zoom,
                     double offset) {
    // Fitting first gives each drag the same starting zoom, so the results do not build on one
    // another.
    driver.perform(window, Cmd::zoomToFit);
    const ViewState* v = c.canvasView();
    if (!v) return 0;
    const double before = v->zoom;
    const ViewPoint centre = v->centre();
    const ViewPoint endTurned{centre.x + offset, centre.y};
    // The offset is meant as seen on the screen, while the tool takes unturned view coordinates,
    // so the end point is turned back. At a quarter turn, 120 to the right on the screen becomes a
    // move along the view's other axis.
    const ViewPoint end = v->fromDisplay(endTurned);
    const ToolPoint a{centre.x, centre.y}, b{end.x, end.y};
    zoom.down(PointerInfo{c.toDoc(a), a});
    zoom.move(PointerInfo{c.toDoc(b), b}, true);
    zoom.up(PointerInfo{c.toDoc(b), b});
    // The view state is fetched again for the zoom after the drag. A result of 0 stands for
    // failure and is near neither 2 nor 0.5.
    return before > 0 ? c.canvasView()->zoom / before : 0;
}

// Three checks on one turned picture: the limit on panning, the Zoom tool's direction, and the
// shading of the two crop tools. The turn is set back to 0 between them, so each starts from a
// known view.
void audit166Turned(CheckDriver& driver) {
    CheckWindow window;
    PictureWindowModel* c = audit166Open(driver, window, "Turned", 400, 300);
    if (!c || !c->canvasView()) {
        if (c) driver.close(window);
        for (int i = 0; i < 3; ++i) check(false, "minor 119: a picture to turn opens");
        return;
    }
    c->rotateCanvas(45);
    // Far more than any picture at this zoom could need, so the result shows the limit and not the
    // pan that was asked for.
    c->setCanvasPan(ToolPoint{-100000, 0});
    const ViewState& v = *c->canvasView();
    double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
    for (const ViewPoint p : {ViewPoint{0, 0}, ViewPoint{400, 0}, ViewPoint{0, 300}, ViewPoint{400, 300}}) {
        // Taken through the turn to where it is shown. The smallest and largest values over the
        // four corners give the box the turned picture fills on the screen.
        const ViewPoint s = v.toDisplay(v.toView(p));
        minX = std::min(minX, s.x);
        maxX = std::max(maxX, s.x);
        minY = std::min(minY, s.y);
        maxY = std::max(maxY, s.y);
    }
    // The box must overlap the view in both directions; merely touching an edge, as with a maxX of
    // 0, is not enough.
    check(maxX > 0 && minX < v.boundsWidth && maxY > 0 && minY < v.boundsHeight,
          "minor 119: on a turned view part of the picture always stays in sight (it could be panned out of view "
          "one way) (x " +
              value(int64_t(minX)) + ".." + value(int64_t(maxX)) + ")");

    c->rotateCanvas(0);
    driver.perform(window, Cmd::zoomToFit);
    driver.selectTool(window, Tools::zoom);
    Tool& zoom = c->toolField<ZoomTool>(Tools::zoom);
    const double z1 = audit166Scrub(driver, window, *c, zoom, 120);
    const double z2 = audit166Scrub(driver, window, *c, zoom, -120);
    c->rotateCanvas(90);
    const double z3 = audit166Scrub(driver, window, *c, zoom, 120);
    c->rotateCanvas(0);
    driver.perform(window, Cmd::zoomToFit);
    // The zoom doubles for 120 to the right and halves for 120 to the left. The third drag goes
    // right on the screen at a quarter turn and must double as well; each result may be out by one
    // part in a hundred.
    check(std::abs(z1 - 2) < 0.02 && std::abs(z2 - 0.5) < 0.01 && std::abs(z3 - 2) < 0.02,
          "minor 119 (a desktop check): a drag with the Zoom tool zooms in to the right and out to the left as the "
          "screen shows them, on a turned view too (\u00d7" +
              audit166Fixed(z1) + ", \u00d7" + audit166Fixed(z2) + ", turned \u00d7" + audit166Fixed(z3) + ")");

    driver.selectTool(window, Tools::move);
    c->rotateCanvas(45);
    driver.perform(window, Cmd::zoomToFit);
    // Measured with the Move tool, before any shading, as the value the two shaded corners are
    // compared with.
    const int64_t plain = audit166Corner(window);
    driver.selectTool(window, Tools::crop);
    const int64_t cropped = audit166Corner(window);
    driver.selectTool(window, Tools::perspectiveCrop);
    auto& perspective = c->toolField<PerspectiveCropTool>(Tools::perspectiveCrop);
    // The middle half of the picture each way, so the view's corner lies well outside the frame,
    // where the shading belongs.
    perspective.setFrame({{100, 75}, {300, 75}, {300, 225}, {100, 225}});
    const int64_t framed = audit166Corner(window);
    perspective.clear();
    driver.selectTool(window, Tools::move);
    c->rotateCanvas(0);
    driver.perform(window, Cmd::zoomToFit);
    // Each shaded corner must be darker by at least 16 out of 765, so a slight difference in
    // drawing does not count as shading.
    check(plain >= 0 && cropped <= plain - 16 && framed <= plain - 16,
          "minor 119 (a desktop check): on a turned view the Crop and Perspective Crop shading reaches the screen's "
          "corners (the corner " +
              value(plain) + ", with Crop " + value(cropped) + ", with Perspective Crop " + value(framed) + ")");
    driver.close(window);
}

// Six checks on one document, each building on what the last left behind. The paths are often
// changed directly in the document, not through the tool, because what the tools still remember
// afterwards is the thing under test.
void audit166Paths(CheckDriver& driver) {
    CheckWindow window;
    PictureWindowModel* c = audit166Open(driver, window, "Paths", 100, 100);
    if (!c) {
        for (int i = 0; i < 6; ++i) check(false, "minor 120: a picture with paths opens");
        return;
    }
    Document& doc = c->doc();
    const PathData first = audit166Box(10, 10, 40, 40), second = audit166Box(50, 50, 90, 90);

    driver.selectTool(window, Tools::pathSelect);
    auto& select = c->toolField<PathSelectTool>(Tools::pathSelect);
    doc.setWorkPath(first);
    audit166Click(select, *c, {25, 25});
    const bool figureChosen = select.chosen == std::optional<int64_t>(0);
    // The new path has a figure 0 too, so the remembered number alone would still fit it. Delete
    // has to notice that the path itself is another one.
    doc.setWorkPath(second);
    std::string before = audit166Undo(*c);
    audit166Delete(driver, window);
    check(figureChosen && audit166Undo(*c) == before && doc.workPath() == std::optional<PathData>(second),
          "minor 120: Delete with Path Selection does nothing when its chosen figure is no longer in the path (it "
          "recorded an empty step, or took out a figure of the new path) (" +
              audit166Undo(*c) + ")");

    driver.selectTool(window, Tools::directSelect);
    auto& direct = c->toolField<DirectSelectTool>(Tools::directSelect);
    doc.setWorkPath(first);
    // Exactly on the first node of figure 0, so that point is chosen.
    audit166Click(direct, *c, {10, 10});
    const bool pointChosen = direct.chosen == std::optional<PathNodeRef>(PathNodeRef{0, 0});
    doc.setWorkPath(second);
    before = audit166Undo(*c);
    audit166Delete(driver, window);
    // The new path also has a node 0 in figure 0. If the old choice were applied to it, 3 of its 4
    // nodes would be left.
    const int64_t left = doc.workPath() && !doc.workPath()->empty() ? audit166Nodes(doc.workPath()->front()) : 0;
    check(pointChosen && audit166Undo(*c) == before && left == 4,
          "minor 120 (a desktop check): Direct Selection forgets a point of a path since replaced: Delete then takes "
          "out none of the new path's (" +
              audit166Undo(*c) + ", " + value(left) + " points left)");

    // Filled on a new, empty layer, so that a pixel of 0 can only mean that nothing was painted
    // there.
    auto fill = std::make_shared<RasterLayer>();
    fill->id = doc.newId();
    fill->name = "Fill";
    doc.layers.push_back(fill);
    doc.active = fill;
    if (LayersPanel* panel = QtCheckDriver::widgets(window).layersPanel) panel->reload();
    doc.setWorkPath(audit166Box(0, 0, 60, 60));
    // The path is 60 wide but the selection only 30. So (10, 10) lies in both, while (50, 10) lies
    // in the path and outside the selection.
    doc.selection = Select::rect(100, 100, RectI(0, 0, 30, 100));
    auto& pen = c->toolField<PenTool>(Tools::pen);
    pen.fillPath();
    const uint32_t inside = fill->pixels->get(10, 10), outside = fill->pixels->get(50, 10);
    // The first comparison asks for full opacity only, as alpha is the top byte; the colour of the
    // fill does not matter.
    check(inside >= 0xFF000000u && outside == 0x00000000u,
          "minor 120: Fill Path keeps inside the selection, as Stroke Path does (it filled past it) (" + hex8(inside) +
              ", " + hex8(outside) + ")");

    // The selection has served the fill check and is taken away before the path checks that
    // follow.
    c->setSelection(nullptr, "Deselect");
    doc.paths.push_back(NamedPath{"Saved", audit166Box(5, 5, 20, 20)});
    doc.showPath(int64_t(doc.paths.size()) - 1);
    // Counted after the path was added, so exactly one fewer must remain. No path may be shown
    // either, which rules out another one taking its place.
    const size_t saved = doc.paths.size();
    pen.deletePath();
    check(doc.paths.size() + 1 == saved && !doc.workPath(),
          "minor 120: the Pen's trash on a saved path deletes it (it was only hidden) (" +
              value(int64_t(doc.paths.size())) + " paths)");

    driver.selectTool(window, Tools::curvaturePen);
    auto& curvature = c->toolField<CurvaturePenTool>(Tools::curvaturePen);
    // With no path shown, the first click starts a new figure, and the node count below takes in
    // only these clicks.
    doc.setWorkPath(std::nullopt);
    audit166Click(curvature, *c, {20, 20});
    audit166Click(curvature, *c, {60, 30});
    audit166Click(curvature, *c, {60, 30}, 2);
    const std::vector<double> last =
        doc.workPath() && !doc.workPath()->empty() ? doc.workPath()->back() : std::vector<double>{};
    const int64_t nodes = audit166Nodes(last);
    // The flag is the last of a node's seven numbers. For the second of two nodes that is index 1
    // + 7 * 1 + 6 = 14 of 15. No nodes counts as smooth, which fails the check and keeps the index
    // in range.
    const bool smooth = nodes == 0 || last[size_t(1 + 7 * (nodes - 1) + 6)] >= 0.5;
    check(nodes == 2 && !smooth, "minor 120: a double-click with the Curvature Pen turns the point into a corner, not "
                                 "a second point on the spot (" +
                                     value(nodes) + " points, last smooth " + audit166Truth(smooth) + ")");

    // The figure from the last check is dropped, so the next click begins one on the path shown
    // here and does not carry on the old one.
    curvature.drawing.reset();
    doc.paths.push_back(NamedPath{"Another", audit166Box(5, 5, 20, 20)});
    doc.showPath(int64_t(doc.paths.size()) - 1);
    audit166Click(curvature, *c, {70, 70});
    const bool drawingBefore = curvature.drawing.has_value();
    // Called through the host so that it takes the panel's way of hiding. The check needs a figure
    // in progress before the call and none after it, with no path active (-1).
    if (c->pathHost) c->pathHost->hidePathFromPanel();
    const bool drawingAfter = curvature.drawing.has_value();
    check(drawingBefore && !drawingAfter && doc.activePath == -1 && !doc.workPath(),
          "minor 120 (a desktop check): hiding the path from the Paths panel finishes the Curvature Pen's figure "
          "first, so it adds no points to a hidden path (drawing before " +
              std::string(audit166Truth(drawingBefore)) + ", after " + audit166Truth(drawingAfter) + ")");

    note("minors 116 (Esc in the W box), 118 (Puppet Warp's pins, and switching to another window with a real "
         "mouse) and 120 (Make Work Path's note) need a hand; not checked here");
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace

// Runs the parts one after another. Each closes the window it opened, so they share nothing but
// the driver; the Puppet Warp part needs no window and takes none.
void audit166(CheckDriver& driver) {
    section("Third audit: minors 115, 116, 118, 119, 120 (" + VintorFile::appName + " 1.65)");
    note("minor 115 (a whole-picture change that fails part way is put back): the turns, crops and Perspective Crop "
         "do not throw part way (their sizes are checked first; a failure there ends the app rather than leaving "
         "the picture half changed), so there is nothing to put back; not checked");
    audit166Straighten(driver);
    audit166WidthAlone(driver);
    audit166InsideOut(driver);
    audit166Puppet();
    audit166PerspectiveWarp(driver);
    audit166Turned(driver);
    audit166Paths(driver);
}

} // namespace vintor::SelfTest
