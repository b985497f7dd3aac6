// Rotate View on a real window: the tool's key, drags, Shift steps, Esc and
// double-click; the View menu's commands; a quarter turn fitted; the rulers
// on a turned view; a brush dab, the selection outline and guides where a
// turned view shows them; a guide dragged out of the top ruler.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Canvas/Rulers.hpp"
#include "VintorPicture/Canvas/TypingView.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Shared/View/ViewAids.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

namespace vintor::SelfTest {

namespace {

// Colours are 0xAARRGGBB. The grey sits midway between dark and bright, and its red and blue are
// equal, so the later probes can tell a drawn outline, a blue guide or a red dab from bare
// picture.
constexpr uint32_t turnGrey = 0xFF808080u;
constexpr uint32_t turnRed = 0xFFE01010u;
constexpr uint32_t turnBlue = 0xFF2050D0u;

using Rgb = std::array<int, 3>;

// One flat grey layer, so whatever else the canvas shows was drawn by a check or by the view
// itself. The unequal sides let a turned picture be told from a turned view: turned itself, it
// would be 400 wide.
std::shared_ptr<Document> turnPicture() {
    auto doc = SharedChecks::newDocument(600, 400, "Untitled");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(RectI{0, 0, 600, 400}, turnGrey);
    SharedChecks::finish(*doc, {background}, background);
    return doc;
}

// A point turned about a centre by degrees, clockwise on screen.
QPointF turnAbout(QPointF p, QPointF centre, double degrees) {
    // Upright hands the point back untouched, so no rounding from the sine and cosine creeps in.
    if (degrees == 0) return p;
    // With y running down, a positive angle goes clockwise: a point 120 to the right of the
    // centre, turned by 90, has dx 120 and dy 0 and lands 120 below it.
    const double a = degrees * std::numbers::pi / 180;
    const double dx = p.x() - centre.x(), dy = p.y() - centre.y();
    return {centre.x() + dx * std::cos(a) - dy * std::sin(a), centre.y() + dx * std::sin(a) + dy * std::cos(a)};
}

// What the canvas shows now, at its own pixel scale; null when it cannot be drawn.
std::optional<QImage> turnCanvasPicture(CanvasView& canvas) {
    // A layout still posted is carried out first, or the grab could show the canvas at its former
    // size.
    if (QWidget* top = canvas.window()) QCoreApplication::sendPostedEvents(top, QEvent::LayoutRequest);
    const QImage image = canvas.grab().toImage();
    if (image.isNull()) return std::nullopt;
    return image;
}

// The screen point is in the canvas's own units, while the grab may hold more pixels. With a grab
// 1600 wide of a canvas 800 wide, s is 2 and x 10 reads column 20. A point beyond the edge reads
// the nearest border pixel. A missing picture reads black, which callers must allow for, since
// turnStandsOut accepts black.
Rgb turnPixel(const std::optional<QImage>& picture, const CanvasView& canvas, QPointF screen) {
    if (!picture || picture->width() < 1 || picture->height() < 1) return {0, 0, 0};
    const double s = double(picture->width()) / std::max(double(canvas.width()), 1.0);
    const int64_t col = std::clamp<int64_t>(toInt(screen.x() * s), 0, picture->width() - 1);
    const int64_t row = std::clamp<int64_t>(toInt(screen.y() * s), 0, picture->height() - 1);
    QColor colour = picture->pixelColor(int(col), int(row));
    if (!colour.isValid()) return {0, 0, 0};
    colour = colour.toRgb();
    return {colour.red(), colour.green(), colour.blue()};
}

// Dark or bright against the mid-grey picture.
bool turnStandsOut(const Rgb& rgb) {
    // The weights add up to 256, so a grey keeps its own value: the picture's 128 gives 128 and
    // lies well inside the 60 to 200 that does not stand out.
    const int luma = (54 * rgb[0] + 183 * rgb[1] + 19 * rgb[2]) / 256;
    return luma < 60 || luma > 200;
}

// Tries a square of 2n + 1 points a side, so n = 3 looks at up to 49 and stops at the first that
// passes. The leeway takes up rounding in the turned position, and lets a dashed line be met
// between two dashes.
bool turnNear(const std::optional<QImage>& picture, const CanvasView& canvas, QPointF screen, int n,
              const std::function<bool(const Rgb&)>& test) {
    for (int dy = -n; dy <= n; ++dy)
        for (int dx = -n; dx <= n; ++dx)
            if (test(turnPixel(picture, canvas, screen + QPointF(dx, dy)))) return true;
    return false;
}

QMenu* turnRotateMenu(const CheckWindow& window) {
    QAction* rotate = menuItem(QtCheckDriver::widgets(window).window, {"View", "Rotate View"});
    return rotate ? rotate->menu() : nullptr;
}

// A missing item is passed over quietly; the angle then stays as it was and the caller's check
// reports it.
void turnMenuCommand(const CheckWindow& window, QMenu* menu, const QString& title) {
    QAction* item = menuItem(menu, title);
    if (item) QtCheckDriver::performMenuItem(window, item);
}

// The window and the geometry the checks share.
struct TurnView {
    // Holds references to the window's model and canvas, so it must not be used once the window is
    // closed. The centre is worked out once by the caller and does not follow a later resize.
    CheckWindow window;
    PictureWindowModel& c;
    CanvasView& canvas;
    QPointF centre;

    // Where a picture point shows on the turned canvas.
    QPointF shown(QPointF doc) const { return turnAbout(canvas.toView(doc), centre, canvas.angle()); }

    // The way back from shown(): the screen point is turned back by the view's angle and then
    // taken to the picture. It uses the angle at the moment of the call, and a drag changes that
    // angle, so each event has to be built just before it is handed over.
    PointerInfo infoAt(QPointF screen, int64_t clicks, bool shift) const {
        const QPointF view = turnAbout(screen, centre, -canvas.angle());
        const QPointF doc = canvas.toDocument(view);
        PointerInfo info;
        info.view = {view.x(), view.y()};
        info.doc = {doc.x(), doc.y()};
        info.pressure = 1;
        info.shift = shift;
        info.clicks = clicks;
        return info;
    }
};

// Calls the tool's own methods instead of sending mouse events. The steps lean on each other: the
// second drag goes on from the 90° of the first, and Esc has the 120° of the second to undo.
void turnToolCheck(const TurnView& v) {
    PictureWindowModel& c = v.c;
    RotateViewTool& tool = *c.rotateViewTool;
    const QPointF c0 = v.centre;
    c.selectTool(c.toolForKey("r", false));
    const bool picked = c.tool == c.rotateViewTool.get();
    const ToolPtr hand = c.toolByField(Tools::hand);
    bool besideHand = false;
    ToolboxView* toolbox = QtCheckDriver::widgets(v.window).toolbox;
    // True when a single toolbox slot holds both the Hand and Rotate View; finding them in two
    // slots is not enough.
    if (toolbox && hand)
        for (const std::vector<ToolPtr>& slot : toolbox->toolSlots())
            besideHand = besideHand || (std::ranges::find(slot, hand) != slot.end() &&
                                        std::ranges::find(slot, c.rotateViewTool) != slot.end());

    // From straight right of the middle to straight below it, which is a quarter turn clockwise on
    // screen.
    tool.down(v.infoAt(c0 + QPointF(120, 0), 1, false));
    tool.move(v.infoAt(c0 + QPointF(0, 120), 1, false), true);
    // Ends the drag by its flag, with no release sent, and leaves the angle where the drag brought
    // it.
    tool.turning = false;
    const double a1 = v.canvas.angle();

    // The end point lies 37° round the same circle of radius 120. Added to the 90° already there
    // that makes 127°, and Shift brings it to the nearest step of 15°, which is 120°.
    tool.down(v.infoAt(c0 + QPointF(120, 0), 1, false));
    tool.move(v.infoAt(c0 + QPointF(95.83626120567514, 72.2178027782458), 1, true), true);
    tool.turning = false;
    const double a2 = v.canvas.angle();

    ToolKey escape;
    escape.code = ToolKey::Code::escape;
    escape.text = "\x1b";
    // Esc must both report the key as taken and bring the view back to 0.
    const bool taken = tool.keyDown(escape);
    const bool escOK = taken && v.canvas.angle() == 0;

    // Turned first, so that the double-click has something to set upright.
    v.canvas.rotateTo(45);
    tool.down(v.infoAt(c0, 2, false));
    const bool dbl = v.canvas.angle() == 0;

    // The free drag is allowed half a degree. The Shift drag is compared exactly, as its result
    // must be a whole step.
    check(picked && besideHand && dbl && a2 == 120 && std::abs(a1 - 90) < 0.5 && escOK,
          "R picks Rotate View (beside the Hand; Blur, Sharpen and Smudge have no letter, as " + VintorFile::appName +
              "); dragging a quarter turn round the middle turns the view 90° clockwise, Shift in steps of 15°, Esc "
              "and a double-click set it upright (picked " +
              value(picked) + ", dragged " + fixedDecimals(a1, 1) + "°, with Shift " + value(a2) + "°, Esc " +
              value(escOK) + ", double-click " + value(dbl) + ")");
}

void turnMenuCheck(const TurnView& v) {
    PictureWindowModel& c = v.c;
    QMenu* menu = turnRotateMenu(v.window);
    // Noted before the commands, because turning the view must leave the picture's history where
    // it is.
    const int64_t position = c.doc().history().position();
    turnMenuCommand(v.window, menu, "90° Clockwise");
    // The wait only gives the command time. Its outcome is not used; the angle read after it is
    // what the check judges.
    wait(5, [&v] { return v.canvas.angle() == 90; });
    const double m1 = v.canvas.angle();
    turnMenuCommand(v.window, menu, "Reset View");
    wait(5, [&v] { return v.canvas.angle() == 0; });
    const double now = v.canvas.angle();
    // A width still 600 shows that the picture itself was not turned, for a quarter turn would
    // make it 400.
    check(menu && m1 == 90 && now == 0 && c.doc().history().position() == position && c.doc().width() == 600,
          "View > Rotate View > 90° Clockwise turns the view, Reset View sets it upright; the picture itself is "
          "unchanged (no history step) (menu " +
              value(m1) + "°, then " + value(now) + "°)");
}

// Leaves the view at 90°, and the ruler check that follows starts from that without setting it.
void turnFittedCheck(const TurnView& v) {
    v.canvas.rotateTo(90);
    v.canvas.fitToView();
    // Nothing to wait for: the view turns and fits at once; only its layout is posted.
    QCoreApplication::sendPostedEvents();
    // Turned clockwise, the picture's top-left corner shows at the top right, its top-right at the
    // bottom right and its bottom-left at the top left. Hence the top-left must lie right of the
    // bottom-left, and the top-right below the top-left.
    const QPointF tl = v.shown({0, 0}), tr = v.shown({600, 0}), bl = v.shown({0, 400}), br = v.shown({600, 400});
    const double w = v.canvas.width(), h = v.canvas.height();
    bool inside = true;
    // One unit of slack on each side, since a fitted corner may round to just past the edge.
    for (const QPointF& p : {tl, tr, bl, br})
        inside = inside && p.x() >= -1 && p.x() <= w + 1 && p.y() >= -1 && p.y() <= h + 1;
    const auto whole = [](double n) { return std::to_string(toInt(n)); };
    const auto pair = [&whole](QPointF p) { return whole(p.x()) + " " + whole(p.y()); };
    check(tl.x() > bl.x() + 100 && tr.y() > tl.y() + 100 && inside,
          "turned 90° clockwise, the picture's top edge runs down its right side, and Fit on Screen fits the turned "
          "picture (top-left " +
              pair(tl) + ", top-right " + pair(tr) + ", bottom-left " + pair(bl) + ", view " + whole(w) + " x " +
              whole(h) + ")");
}

void turnRulersCheck(const TurnView& v) {
    const WindowWidgets shown = QtCheckDriver::widgets(v.window);
    RulerView* top = shown.topRuler;
    RulerView* left = shown.leftRuler;
    // Without the rulers the check still appears in the report, as failed, instead of dropping
    // out.
    if (!top || !left) {
        check(false, "the rulers count along the picture axis that runs beside them (turned 90°: the top ruler "
                     "counts down the picture)");
        return;
    }
    // repaint() draws at once, so countsY is read after both rulers have drawn the current angle.
    // At 90° the top one has to count y and the left one x; upright it is the other way round.
    top->repaint();
    left->repaint();
    const bool topTurned = top->countsY, leftTurned = left->countsY;
    v.canvas.rotateTo(0);
    top->repaint();
    left->repaint();
    check(topTurned && !leftTurned && !top->countsY && left->countsY,
          "the rulers count along the picture axis that runs beside them (turned 90°: the top ruler counts down the "
          "picture)");
}

void turnDabCheck(const TurnView& v) {
    PictureWindowModel& c = v.c;
    // The view stays at 30° from here through the outline check, which does not set an angle of
    // its own.
    v.canvas.rotateTo(30);
    v.canvas.fitToView();
    c.selectTool(c.brushTool.get());
    c.setForeColour(turnRed);
    // Taken after turning and fitting, because both move the place where (150, 120) shows. The
    // same point is pressed and later read back from the screen.
    const QPointF s = v.shown({150, 120});
    press(&v.canvas, s);
    const Document& doc = c.doc();
    // Until the dab is in the picture.
    wait(5, [&] {
        // While the model is busy the layers are not rendered. The size is compared before the
        // pixel is read, so the index stays inside. The red channel is 128 in bare grey and 224 in
        // the dab's colour, so more than 200 means the dab has arrived.
        if (c.busy) return false;
        const auto flat = Compositor::render(doc.layers, doc.canvas());
        return flat && flat->w == doc.width() && flat->h == doc.height() && (((*flat)(150, 120) >> 16) & 0xFF) > 200;
    });
    const auto flat = Compositor::render(doc.layers, doc.canvas());
    // A failed render gives 0, whose red of 0 fails the check.
    const uint32_t inPicture = flat && flat->w == doc.width() && flat->h == doc.height() ? (*flat)(150, 120) : 0u;
    const Rgb onScreen = turnPixel(turnCanvasPicture(v.canvas), v.canvas, s);
    const int red = int((inPicture >> 16) & 0xFF), green = int((inPicture >> 8) & 0xFF);
    // The limits for the screen are looser than those for the picture, as the canvas draws the dab
    // scaled and turned.
    check(red > 200 && green < 60 && onScreen[0] > 180 && onScreen[1] < 90,
          "on a view turned 30°, a brush dab lands in the picture where the pointer is, and shows there on the "
          "screen (picture " +
              SelfTest::hex8(inPicture) + ", screen " + std::to_string(onScreen[0]) + "," + std::to_string(onScreen[1]) +
              "," + std::to_string(onScreen[2]) + ")");
}

void turnOutlineCheck(const TurnView& v) {
    PictureWindowModel& c = v.c;
    Document& doc = c.doc();
    // The selection covers x 300 to 500 and y 200 to 320. The guide at y 90 runs above it and away
    // from the dab at (150, 120), so the probes do not meet each other's marks.
    c.setSelection(Select::rect(doc.width(), doc.height(), RectI{300, 200, 200, 120}), "Rectangle");
    doc.guides.push_back(Guide{false, 90});
    // The preference outlives this document, so its value is kept and put back at the end.
    const double guidesWere = Prefs::get(ViewSwitches::guides.key, 1);
    Prefs::set(ViewSwitches::guides.key, 1);
    v.canvas.selectionChanged();
    // The grab must wait for the moving outline to run, or it could show the selection without
    // one.
    wait(5, [&v] { return v.canvas.antsRunning(); });
    const std::optional<QImage> picture = turnCanvasPicture(v.canvas);

    // Probes the middle of the top edge and then of the left edge. The two run in different
    // directions, so an outline with the wrong turn cannot well meet both.
    bool outline = turnNear(picture, v.canvas, v.shown({400, 200}), 3, turnStandsOut);
    if (outline) outline = turnNear(picture, v.canvas, v.shown({300, 260}), 3, turnStandsOut);
    // The middle of the selection must be plain grey. This also catches a failed grab: it reads
    // black, which passes both edge probes but stands out here too.
    const bool inside = turnNear(picture, v.canvas, v.shown({400, 260}), 3, turnStandsOut);
    // The guide is known by its blue being more than 60 above its red; in the grey both are 128.
    const bool guide = picture && turnNear(picture, v.canvas, v.shown({520, 90}), 2,
                                           [](const Rgb& rgb) { return rgb[0] + 60 < rgb[2]; });
    // guideAt takes a place in the upright view, so the point where the guide shows is first
    // turned back by fromDisplay.
    const QPointF at = v.canvas.fromDisplay(v.shown({560, 90}));
    const bool picked = v.canvas.guideAt(ViewPoint{at.x(), at.y()}).has_value();
    shot(QtCheckDriver::widgets(v.window).window, "08a rotate view");
    check(outline && picked && !inside && guide,
          "on a turned view the selection's moving outline lies along the turned edges, and a guide shows turned and "
          "can be picked up (outline " +
              value(outline) + ", nothing inside " + value(!inside) + ", guide " + value(guide) + ", picked up " +
              value(picked) + ")");

    // Guide and selection go before the transform and typing checks work on the same picture.
    doc.guides.clear();
    Prefs::set(ViewSwitches::guides.key, guidesWere >= 0.5 ? 1 : 0);
    c.setSelection(nullptr, "Deselect");
}

void turnRulerGuideCheck(const TurnView& v) {
    const WindowWidgets shown = QtCheckDriver::widgets(v.window);
    RulerView* top = shown.topRuler;
    v.canvas.rotateTo(90);
    std::optional<Guide> preview;
    if (top && shown.window) {
        top->repaint();
        // Five units above the middle of the canvas's top edge, taken through the window into the
        // ruler's own coordinates, since the two widgets are not each other's parent.
        const QPointF inWindow = v.canvas.mapTo(shown.window, QPointF(v.canvas.width() / 2.0, -5));
        const QPointF local = top->mapFrom(shown.window, inWindow);
        QMouseEvent down(QEvent::MouseButtonPress, local, top->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        // sendEvent returns only after the ruler has handled the press, so the preview can be read
        // straight away. It is copied because the release and the reset below may clear it.
        QCoreApplication::sendEvent(top, &down);
        preview = v.canvas.guidePreview;
        // Let go where it began, off the canvas: the ruler adds no guide.
        QMouseEvent up(QEvent::MouseButtonRelease, local, top->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(top, &up);
    }
    v.canvas.guidePreview.reset();
    // Back to 30° before judging; the transform and typing checks rely on that angle.
    v.canvas.rotateTo(30);
    // At 90° the picture's y axis lies across the screen, so the line that runs along the top
    // ruler has a fixed x in the picture and counts as vertical. Without a ruler there is no
    // preview and the check fails.
    check(preview && preview->vertical,
          "turned 90°, a guide dragged out of the top ruler is the one that shows along it (a vertical guide of the "
          "picture)");
}

// A point as its coordinates cut toward zero: "120, 45".
std::string turnPointText(QPointF p) {
    return std::to_string(int64_t(p.x())) + ", " + std::to_string(int64_t(p.y()));
}

// Free Transform's corner handle grabbed where it shows on a view turned 30°.
void turnTransformCheck(const TurnView& v) {
    PictureWindowModel& c = v.c;
    Document& doc = c.doc();
    // A blue square from (100, 100) to (200, 200), so its bottom-right handle is at (200, 200),
    // where the drag begins.
    auto square = std::make_shared<RasterLayer>();
    square->id = doc.newId();
    square->name = "Square";
    Bitmap32 blue(100, 100);
    blue.fill(turnBlue);
    square->pixels->writeRect(100, 100, blue);
    doc.layers.push_back(square);
    doc.active = square;
    c.commit("Square");
    wait(5, [&c] { return !c.busy; });
    QtCheckDriver::run(v.window, Cmd::freeTransform);
    // The drag must not start before Free Transform is both chosen and active, or another tool
    // would get it.
    wait(5, [&c] { return c.transformTool && c.tool == c.transformTool.get() && c.transformTool->active; });
    // Both ends are picture points sent through shown(), so the pointer moves along the turned
    // diagonal on screen.
    drag(&v.canvas, v.shown({200, 200}), v.shown({240, 240}), 12);
    c.finishTool();
    wait(5, [&c] { return !c.busy; });
    RectI b;
    // Looked up by id, so that the layer measured is the one the document holds now.
    if (const LayerPtr found = doc.find(square->id))
        if (const RasterLayer* raster = found->as<RasterLayer>()) b = raster->pixels->bounds();
    // The top-left must stay at 100 while the bottom-right goes to 240, making the square about
    // 140 a side. A few pixels are allowed for edges softened by the scaling.
    check(std::abs(b.x - 100) < 3 && std::abs(b.y - 100) < 3 && std::abs(b.x + b.w - 240) < 4 &&
              std::abs(b.y + b.h - 240) < 4,
          "Free Transform on a turned view: dragging the corner handle where it shows scales the layer to where the "
          "pointer is let go (" +
              std::to_string(b.x) + "," + std::to_string(b.y) + " to " + std::to_string(b.x + b.w) + "," +
              std::to_string(b.y + b.h) + ")");
}

// A click with the Type tool on the turned view, then the view set upright.
void turnTypingCheck(const TurnView& v) {
    PictureWindowModel& c = v.c;
    TypeTool& type = *c.typeTool;
    c.selectTool(&type);
    press(&v.canvas, v.shown({80, 320}));
    // The box may come up after the press, so the wait asks for a box that already has a
    // TypingView.
    wait(5, [&type] { return type.typingBox && qobject_cast<const TypingView*>(type.typingBox->view()); });
    const TypingView* box = type.typingBox ? qobject_cast<const TypingView*>(type.typingBox->view()) : nullptr;
    bool turned = false;
    QPointF origin;
    if (box) {
        turned = std::abs(box->rotation() - 30) < 0.01;
        // The box's own top-left: its frame turns about its centre with the view.
        const QPointF centre(box->centre().x, box->centre().y);
        // Half the size is taken from the centre to get the unturned corner, which is then turned.
        // A box 100 x 20 about (300, 200) has its corner at (250, 190); turned 30° it shows near
        // (261.7, 166.3). fromDisplay then brings it to the upright view, where it can be compared
        // with the text's place.
        const QPointF corner = turnAbout(centre - QPointF(box->width() / 2, box->height() / 2), centre, box->rotation());
        origin = v.canvas.fromDisplay(corner);
    }
    QPointF anchor(-2, 0);
    // The box is expected to begin 2 units left of the text's own position in the view.
    if (type.editing && type.editing->text) anchor = v.canvas.toView(QPointF(type.editing->text->x, type.editing->text->y)) - QPointF(2, 0);
    const bool placed = box && type.editing && std::abs(origin.x() - anchor.x()) < 3 && std::abs(origin.y() - anchor.y()) < 3;
    const QPointF at = v.canvas.toDocument(origin);
    const bool clicked = type.editing && type.editing->text && std::abs(type.editing->text->x - 80) < 2;
    shot(QtCheckDriver::widgets(v.window).window, "08b rotate view typing");
    // Leaving the Type tool is what takes the box away, and the last check needs it gone.
    c.selectTool(c.moveTool.get());
    wait(5, [&type] { return !(type.typingBox && type.typingBox->view()); });
    check(box && turned && placed && clicked,
          "text typed on a turned view: the typing box is turned with the picture, where it was clicked (" +
              (box ? turnPointText(at) : std::string("no box")) + ")");

    v.canvas.rotateTo(0);
    check(v.canvas.angle() == 0 && !(type.typingBox && type.typingBox->view()),
          "set upright again, nothing stays turned");
}

} // namespace

void rotateView119(CheckDriver& driver) {
    section("Rotate View (" + VintorFile::appName + " 1.18)");
    const CheckWindow window = driver.show(turnPicture());
    PictureWindowModel* c = driver.model(window);
    const WindowWidgets shown = QtCheckDriver::widgets(window);
    // Everything the checks follow from here without asking is tested first; a miss is reported as
    // one failed check.
    if (!c || !shown.window || !shown.canvas || !c->rotateViewTool || !c->brushTool) {
        check(false, "a picture for Rotate View opens");
        return;
    }
    c->doc().history().reset("New");
    shown.canvas->fitToView();
    // The canvas must have its real size before the centre is worked out from it on the next line.
    waitUntilShown(5, window);
    const TurnView v{window, *c, *shown.canvas, QPointF(shown.canvas->width() / 2.0, shown.canvas->height() / 2.0)};

    // The order matters, because the view's angle is handed on: upright after the menu check, 90°
    // after the fit, upright after the rulers, then 30° from the dab to the typing, apart from the
    // short turn to 90° in the ruler guide check.
    turnToolCheck(v);
    turnMenuCheck(v);
    turnFittedCheck(v);
    turnRulersCheck(v);
    turnDabCheck(v);
    turnOutlineCheck(v);
    turnRulerGuideCheck(v);
    turnTransformCheck(v);
    turnTypingCheck(v);

    v.canvas.rotateTo(0);
    c->selectTool(c->moveTool.get());
    driver.close(window);
}

} // namespace vintor::SelfTest
