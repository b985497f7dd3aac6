// The third audit's majors 25 to 28, 30 and 33 to 35: the Mixer Brush and the
// Brush on a window, type on a path moved with its layer, new text after a
// warped one, a short drag of the Type tool at a low zoom, kept drawings of
// text layers through Warp Text and unchanged options, and Content-Aware Move
// cancelled between its two jobs.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/Commands/NumberEntry.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QComboBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace vintor::SelfTest {

namespace {

// Drives the tools of a picture window through drags, direct calls and open sheets, then reads
// back pixels, text settings and undo titles. The brush and type checks share one window and
// document and run in a fixed order, while Content-Aware Move gets a fresh picture in a second
// window. Because the tools are shared, a check that changes their settings saves them first and
// puts them back. Work posted or run in jobs is waited for before a result is read.
constexpr uint32_t audit158Red = 0xFFE5484D;
constexpr uint32_t audit158Blue = 0xFF2050D0;
constexpr uint32_t audit158Green = 0xFF30A060;

// 200 x 120: a white "Background" under a clear "Paint", which is active.
std::shared_ptr<Document> audit158Brushes() {
  auto doc = SharedChecks::newDocument(200, 120, "Brushes.png");
  auto background = SharedChecks::newLayer(*doc, "Background");
  background->pixels->fill(RectI(0, 0, 200, 120), 0xFFFFFFFF);
  auto paint = SharedChecks::newLayer(*doc, "Paint");
  SharedChecks::finish(*doc, {background, paint}, paint);
  doc->history().reset("Open");
  return doc;
}

// 400 x 300 of grained beige with a dark blue 80 x 80 square at (40, 100),
// selected with a 4-pixel margin.
std::shared_ptr<Document> audit158Move() {
  Bitmap32 bitmap(400, 300);
  // A fixed start value makes the grain the same on every run.
  uint32_t state = 9;
  for (int64_t y = 0; y < 300; ++y)
    for (int64_t x = 0; x < 400; ++x) {
      state = state * 1103515245u + 12345u;
      // The lowest bits of such a generator repeat after a few steps, so they are shifted away.
      // The remainder is 0 to 49.
      const uint32_t v = ((state >> 8) & 0xFFFFFFu) % 50;
      const bool square = x >= 40 && x <= 119 && y >= 100 && y <= 179;
      // The same amount goes to red, green and blue. The largest sum, 171 + 49 = 220 in red, still
      // fits its byte, so nothing carries into a neighbouring channel.
      bitmap(x, y) = square ? 0xFF1E3A8Au : 0xFFAB9773u + v * 0x010101u;
    }
  auto doc = SharedChecks::newDocument(400, 300, "Move.png");
  auto background = SharedChecks::newLayer(*doc, "Background");
  background->pixels->writeRect(0, 0, bitmap);
  SharedChecks::finish(*doc, {background}, background);
  // The square covers 40 to 119 across, and the selection 36 to 123. Its left edge of 36 is what
  // the cancelled move is later compared with.
  doc->selection = Select::rect(400, 300, RectI(36, 96, 88, 88));
  doc->history().reset("Open");
  return doc;
}

// Reads the active layer, not the whole picture, so the white background cannot hide what a stroke
// drew. Without an active raster layer it gives 0, which fails the comparison made with it.
uint32_t audit158Pixel(const Document &doc, int64_t x, int64_t y) {
  if (!doc.active || doc.active->kind() != LayerKind::raster)
    return 0;
  return doc.active->as<RasterLayer>()->pixels->get(x, y);
}

std::string audit158Number(double v) { return NumberEntry::format(v); }

std::string audit158Whole(double v) { return decimal(int64_t(v)); }

// Asks the native window first, since that is the one on screen; Qt has no such handle before the
// window is created, and then the widget's own ratio serves. The 2.0 is used only without a
// canvas.
double audit158Backing(QWidget *canvas) {
  if (canvas && canvas->window() && canvas->window()->windowHandle())
    return canvas->window()->windowHandle()->devicePixelRatio();
  return canvas ? canvas->devicePixelRatioF() : 2.0;
}

// The middle of the view is passed as the anchor, in view coordinates.
void audit158ZoomAbout(CanvasView *canvas, double zoom) {
  if (canvas)
    canvas->setZoom(zoom,
                    QPointF(canvas->width() / 2.0, canvas->height() / 2.0));
}

// Fills in both the picture point and its place in the view, so a tool's down and move can be
// called directly without mouse events. The view place follows the zoom, so the info must be made
// after the zoom is set.
PointerInfo audit158Pointer(CanvasView *canvas, ToolPoint at) {
  PointerInfo info;
  info.doc = at;
  if (canvas) {
    const QPointF view = canvas->toView(QPointF(at.x, at.y));
    info.view = ToolPoint{view.x(), view.y()};
  }
  return info;
}

// The red stroke comes first to leave red on the brush. Only then does the blue stroke show
// whether the brush refills with the new colour.
void mixerCleanOff(const CheckWindow &window, PictureWindowModel &c) {
  auto &mixer = c.toolField<MixerBrushTool>(Tools::mixerBrush);
  c.selectTool(&mixer);
  // Kept before the preset is applied, which may change all of them.
  const double wet = mixer.wet, load = mixer.load, mix = mixer.mix;
  const bool clean = mixer.clean;
  mixer.usePreset(0);
  // Set after the preset, so that the preset cannot override it.
  mixer.clean = false;
  c.setForeColour(audit158Red);
  drag(window, {20, 20}, {100, 20}, 1, 24);
  c.setForeColour(audit158Blue);
  drag(window, {20, 60}, {180, 60}, 1, 40);
  // The stroke is drawn as its events arrive: only its posted work is left.
  deliverPosted();
  // Taken 5 pixels before the stroke's end at 180, where the colour left over from the red stroke
  // should have run out.
  const uint32_t pixel = audit158Pixel(c.doc(), 175, 60);
  mixer.wet = wet;
  mixer.load = load;
  mixer.mix = mix;
  mixer.clean = clean;
  // Pure blue has red 32 and blue 208, and 32 + 60 is below 208. Pure red has 229 and 77 and
  // fails, and so does an even mix of the two, at about 130 and 142.
  check(Px::r(pixel) + 60 < Px::b(pixel),
        "major 26: the Mixer Brush with Clean off refills with the new "
        "foreground colour (blue by the stroke's "
        "end), not the colour left on the brush (" +
            hex8(pixel) + ")");
}

void strokeBackground(const CheckWindow &window, PictureWindowModel &c) {
  auto &brush = c.toolField<PaintTool>(Tools::brush);
  c.selectTool(&brush);
  c.setBackColour(audit158Green);
  CanvasView *canvas = QtCheckDriver::widgets(window).canvas;
  const PointerInfo at = audit158Pointer(canvas, {150, 100});
  // A press and release at one point is enough, because the colour is read from the brush's
  // settings and not from the picture.
  brush.down(at);
  brush.up(at);
  check(brush.brush.backColour == audit158Green,
        "major 27: a stroke's background colour (for Foreground/Background "
        "Jitter) is the background colour now, "
        "not the one from when Brush Settings was last opened (" +
            hex8(brush.brush.backColour) + ")");
}

// Paints on a layer of its own. The press left by the background colour check at (150, 100) lies
// near this stroke, and its alpha must not be counted.
void hueJitterOpacity(const CheckWindow &window, PictureWindowModel &c) {
  Document &doc = c.doc();
  auto empty = doc.add(std::make_shared<RasterLayer>());
  empty->id = doc.newId();
  empty->name = "Empty";
  // The layer was added straight to the document, so the panel is told to read the list again.
  if (LayersPanel *panel = QtCheckDriver::widgets(window).layersPanel)
    panel->reload();
  auto &brush = c.toolField<PaintTool>(Tools::brush);
  const double opacity = brush.brush.opacity, spacing = brush.brush.spacing,
               hue = brush.brush.hueJitter;
  // Close spacing makes many dabs overlap. If each added its own 30%, two would already reach 51%
  // and ten about 97%, so a build-up is easy to see.
  brush.brush.opacity = 0.3;
  brush.brush.spacing = 0.1;
  brush.brush.hueJitter = 0.5;
  drag(window, {20, 100}, {140, 100}, 1, 30);
  // The stroke is drawn as its events arrive: only its posted work is left.
  deliverPosted();
  const auto pixels = empty->pixels->readRect(doc.canvas());
  // Stays 0 when no pixels can be read, which the lower limit below turns into a failure.
  int strongest = 0;
  if (pixels)
    for (int64_t y = 0; y < pixels->h; ++y)
      for (int64_t x = 0; x < pixels->w; ++x)
        strongest = std::max(strongest, int(Px::a((*pixels)(x, y))));
  brush.brush.opacity = opacity;
  brush.brush.spacing = spacing;
  brush.brush.hueJitter = hue;
  // 30% of 255 is 76.5, and the limit of 80 leaves a little room for rounding. The lower limit of
  // 41 proves that the stroke was drawn at all.
  check(strongest >= 41 && strongest <= 80,
        "major 28: a stroke with Hue Jitter at Opacity 30% stays at 30% at "
        "most (it built up nearly opaque) "
        "(strongest alpha " +
            decimal(strongest) + ")");
}

void pathTypeMoves() {
  Document doc(200, 120, 72.0);
  auto curved = std::make_shared<TextLayer>();
  curved->id = doc.newId();
  curved->name = "Curved";
  curved->text->text = "Hi";
  curved->text->size = 20;
  // The path is a flat list of x and y pairs. Moving by (10, 5) must take its first point from
  // (10, 50) to (20, 55).
  curved->text->onPath = std::vector<double>{10, 50, 60, 30, 110, 50};
  DocOps::offset(*curved, 10, 5);
  std::string numbers;
  const std::vector<double> path =
      curved->text->onPath.value_or(std::vector<double>{});
  // At most two points go into the message, and the first of them decides the check.
  for (size_t i = 0; i < path.size() && i < 4; ++i)
    numbers += (i ? ", " : "") + audit158Number(path[i]);
  check(path.size() >= 2 && path[0] == 20 && path[1] == 55,
        "major 30: type on a path moves its path with the layer (Align, "
        "Distribute, Move, and the rest that move a "
        "layer) (" +
            numbers + ")");
}

void newTextAndShortDrag(const CheckWindow &window, PictureWindowModel &c) {
  auto &type = c.toolField<TypeTool>(Tools::type);
  c.selectTool(&type);
  // The whole style is copied, so one assignment at the end undoes the three changes below.
  const TextSpec kept = type.style;
  type.style.warp = 2;
  type.style.warpBend = 40;
  type.style.mirror = true;

  CanvasView *canvas = QtCheckDriver::widgets(window).canvas;
  const double keptZoom = canvas ? canvas->zoom() : 1;
  // Multiplying by the screen's pixel ratio gives the same apparent zoom of 25% on every screen.
  audit158ZoomAbout(canvas, 0.25 * audit158Backing(canvas));
  // The zoom is set at once: only the view's posted layout and repaint are left.
  deliverPosted();
  const double zoomNow = canvas ? canvas->zoom() : 1;
  // The picture pixels that 8 screen pixels cover, worked out from the zoom actually reached. At
  // 25% this is 8 / 0.25 = 32.
  const double k = 8 / (zoomNow / audit158Backing(canvas));

  type.down(audit158Pointer(canvas, {40, 40}));
  const std::shared_ptr<TextLayer> edited = type.editing;
  const std::string described =
      edited ? "warp " + decimal(edited->text->warp) + ", mirror " +
                   (edited->text->mirror ? "true" : "false")
             : std::string("no text");
  check(edited && edited->text->warp == 0 && !edited->text->mirror,
        "major 35: new text is neither warped nor mirrored like the text last "
        "edited (" +
            described + ")");

  // With k at 32 this is 19.2 picture pixels, or 4.8 on screen, and must not open a box. The next
  // move goes to 48, or 12 on screen, and must.
  type.move(audit158Pointer(canvas, {40 + 0.6 * k, 40}), true);
  const double first = type.editing ? type.editing->text->boxWidth : -1;
  type.move(audit158Pointer(canvas, {40 + 1.5 * k, 40}), true);
  const double second = type.editing ? type.editing->text->boxWidth : -1;
  // No release is sent, so the state of the drag is cleared by hand before the edit is cancelled.
  type.boxFrom.reset();
  type.selecting = false;
  type.cancel();
  audit158ZoomAbout(canvas, keptZoom);
  type.style = kept;
  // The zoom is set back at once: only the view's posted layout and repaint are left.
  deliverPosted();
  // k above 40 / 3 means a zoom under 60%, which proves that the low zoom really took effect. The
  // -1 used when no text is being edited fails both width tests.
  check(first == 0 && k > 40.0 / 3.0 && second >= k,
        "major 33: at a low zoom a drag of under 8 screen pixels across makes "
        "no text box, one of more does (8 "
        "screen pixels are " +
            audit158Whole(k) + " of the picture's; " + audit158Whole(0.6 * k) +
            " across: box " + audit158Whole(first) + " wide; " +
            audit158Whole(1.5 * k) + " across: box " + audit158Whole(second) +
            " wide)");
}

void keptDrawings(const CheckWindow &window, PictureWindowModel &c) {
  Document &doc = c.doc();
  auto layer = std::make_shared<TextLayer>();
  layer->id = doc.newId();
  layer->name = "From Photoshop";
  layer->text->text = "PS";
  layer->text->size = 30;
  layer->text->x = 20;
  layer->text->y = 20;
  Vector::render(*layer);
  // Painted after the text is rendered, so it exists only in the pixels. Any redraw from the text
  // would lose it, which makes the red at (4, 4) the sign that the layer's own drawing was kept.
  layer->pixels->fill(RectI(0, 0, 8, 8), audit158Red);
  doc.add(layer);
  if (LayersPanel *panel = QtCheckDriver::widgets(window).layersPanel)
    panel->reload();
  // Gives the undo title a known value, which the OK check below expects to find unchanged.
  c.commit("New Layer");
  auto &type = c.toolField<TypeTool>(Tools::type);

  type.warpText();
  wait(2, [&] { return QtCheckDriver::activeSheet(window) != nullptr; });
  // "Arc Lower", chosen as a user's choice does.
  if (auto *popup = qobject_cast<QComboBox *>(type.warpStylePopup.data());
      popup && popup->count() > 2) {
    // Setting the index from code does not make Qt send the activated signal a user's choice
    // sends, so the handler or the signal is triggered by hand afterwards.
    popup->setCurrentIndex(2);
    if (PopupHandler *handler = PopupHandler::of(popup))
      handler->fire();
    else
      Q_EMIT popup->activated(2);
  }
  // The sheet previews the style chosen on the layer.
  wait(5, [&] { return layer->text && layer->text->warp != 0; });
  if (SettingsSheet *sheet = QtCheckDriver::activeSheet(window))
    sheet->cancel();
  // The sheet must be gone before the pixels are read, since cancelling is what puts the text
  // back.
  wait(2, [&] { return QtCheckDriver::activeSheet(window) == nullptr; });
  uint32_t pixel = layer->pixels->get(4, 4);
  check(pixel == audit158Red && layer->text->warp == 0,
        "major 34: Warp Text > Cancel leaves the text layer's own pixels as "
        "they were (not redrawn in a stand-in "
        "font) (" +
            hex8(pixel) + ", warp " + decimal(layer->text->warp) + ")");

  type.warpText();
  wait(2, [&] { return QtCheckDriver::activeSheet(window) != nullptr; });
  if (SettingsSheet *sheet = QtCheckDriver::activeSheet(window))
    sheet->ok();
  wait(2, [&] { return QtCheckDriver::activeSheet(window) == nullptr; });
  pixel = layer->pixels->get(4, 4);
  const std::string step = doc.history().undoTitle();
  check(pixel == audit158Red && step == "New Layer",
        "major 34: Warp Text > OK with nothing changed records no step and "
        "leaves the text layer's own pixels as "
        "they were (" +
            hex8(pixel) + ", step " + step + ")");

  // The check only looks at whether this block is still there, so its contents do not matter.
  layer->photoshop = std::make_shared<const Bytes>(Bytes{1, 2, 3});
  // The value is read from the text itself, so the change below sets exactly what is already
  // there.
  const int64_t align = layer->text->align;
  type.change("Align Text", [align](TextSpec &spec) { spec.align = align; });
  // Nothing to wait for: this proves an equal value redraws nothing and
  // holds back no step.
  spin(0.05);
  pixel = layer->pixels->get(4, 4);
  const bool keptBlock = layer->photoshop != nullptr;
  // All three must hold: the block is kept, the red mark is still in the pixels, and no commit is
  // waiting to be recorded later.
  check(keptBlock && pixel == audit158Red && !c.pendingCommit,
        "major 34: an options-bar value equal to the one the text has (the "
        "alignment already chosen) changes "
        "nothing: Photoshop's drawing and its text block are kept, no step (" +
            hex8(pixel) + ", block " + (keptBlock ? "kept" : "dropped") +
            ", step " + (c.pendingCommit ? "waiting" : "none") + ")");
}

void contentMoveCancelled(CheckDriver &driver) {
  const CheckWindow window = driver.show(audit158Move());
  PictureWindowModel *c = driver.model(window);
  if (!c) {
    check(false, "major 25: a picture for Content-Aware Move opens");
    driver.close(window);
    return;
  }
  Document &doc = c->doc();
  // The whole picture is rendered, not just one layer, so anything the first job left behind would
  // show up in the comparison.
  const auto before = Compositor::render(doc.layers, doc.canvas());
  const std::string titleBefore = doc.history().undoTitle();
  auto &tool = c->toolField<ContentMoveTool>(Tools::contentMove);
  c->selectTool(&tool);
  const int64_t mode = tool.mode;
  tool.mode = 0;
  // Starts in the middle of the square, inside the selection, and carries it 200 pixels to the
  // right.
  drag(window, {80, 140}, {280, 140}, 1, 10);

  // Remembers the sheet that is up right after the drag, so a later one can be told apart from it.
  // The QPointer turns null if that sheet is destroyed.
  const QPointer<BusySheet> firstSheet = BusySheet::current;
  bool cancelled = false;
  QTimer timer;
  timer.setInterval(5);
  // Polls every 5 ms for a different sheet with a job running, and presses its stop button once.
  // The handler uses local variables by reference, so the timer is stopped before the results are
  // read.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    BusySheet *sheet = BusySheet::current.data();
    if (sheet && sheet != firstSheet.data() && BusySheet::running >= 1) {
      sheet->stopClicked();
      cancelled = true;
      timer.stop();
    }
  });
  timer.start();
  // A running job always keeps the wait going. Otherwise it ends once Cancel was pressed, a new
  // step was recorded, or no sheet other than the first is current.
  wait(90, [&] {
    if (BusySheet::running >= 1)
      return false;
    return cancelled || doc.history().undoTitle() != titleBefore ||
           BusySheet::current.data() == firstSheet.data();
  });
  timer.stop();
  wait(2, [] { return BusySheet::running == 0; });
  // Cancelling may still have work to finish in the window, so the picture is rendered only once
  // the driver no longer reports it busy.
  wait(5, [&] { return !driver.busy(window); });

  const auto after = Compositor::render(doc.layers, doc.canvas());
  const bool same = before && after && flatEqual(*before, *after);
  const std::string title = doc.history().undoTitle();
  // On a fast machine the second job can end before the timer sees it. The move must then have
  // finished as a recorded step that changed the picture.
  if (!cancelled) {
    check(title == "Content-Aware Move" && !same,
          "major 25: Content-Aware Move finished before Cancel could be "
          "pressed between its steps, as one step "
          "(step " +
              title + "; Cancel not tried this run)");
  } else {
    // A selection carried along with the drag would begin at 236, not 36. Without any selection
    // the -1 fails the check.
    const int64_t left = doc.selection ? doc.selection->bounds().x : -1;
    check(
        same && title == titleBefore && left == 36,
        "major 25: Content-Aware Move cancelled between its two steps puts the "
        "picture back as it was, rather "
        "than leaving the old place filled and unrecorded (picture as it was " +
            std::string(same ? "true" : "false") + ", step " + title +
            ", selection at " + decimal(left) + ")");
  }
  tool.mode = mode;
  if (c->moveTool)
    c->selectTool(c->moveTool.get());
  driver.close(window);
}

} // namespace

void audit158(CheckDriver &driver) {
  section("Third audit: majors 25, 26, 27, 28, 30, 33, 34, 35 (" +
          VintorFile::appName + " 1.57)");
  const CheckWindow window = driver.show(audit158Brushes());
  PictureWindowModel *c = driver.model(window);
  if (!c) {
    check(false, "a picture for the brush and type checks opens");
    driver.close(window);
    return;
  }
  // Kept here because the checks change both colours. They are put back once the last of the brush
  // checks is done.
  const uint32_t fore = c->foreColour, back = c->backColour;
  mixerCleanOff(window, *c);
  strokeBackground(window, *c);
  hueJitterOpacity(window, *c);
  c->setForeColour(fore);
  c->setBackColour(back);
  pathTypeMoves();
  newTextAndShortDrag(window, *c);
  keptDrawings(window, *c);
  // Settles any commit still held back while the document and its window are open.
  c->flushCommit();
  if (c->moveTool)
    c->selectTool(c->moveTool.get());
  // The first window is closed before the Content-Aware Move check opens its own.
  driver.close(window);
  contentMoveCancelled(driver);
}

} // namespace vintor::SelfTest
