// The third audit's majors 1, 6, 7, 17, 24, 29, 31, 32, 48 and 49, on one
// small picture in one window: what makes a one-layer picture layered, Canvas
// Size and Flip Canvas with only Red picked, Delete with the path tools and the
// pens, the 1-pixel Pencil, a narrow slider field, the Type tool keeping the
// keyboard, and a command stopping the frames playing.

#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Canvas/TypingView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/ChannelsPanel.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/PathTools.hpp"
#include "VintorPicture/Shared/Tools/ToolIds.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Window/RootView.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vintor::SelfTest {

namespace {

// Colours are held as 0xAARRGGBB, so both are opaque. They differ in red, green and blue, which
// lets one pixel show whether an edit moved all three channels or just one.
constexpr uint32_t majorsFill = 0xFF102030;
constexpr uint32_t majorsGreen = 0xFF30A050;

// 60 x 40 at 72 ppi: one "Background" of 0xFF102030, active, one saved step.
std::shared_ptr<Document> majorsPicture() {
    auto doc = SharedChecks::newDocument(60, 40, "Majors.png");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(RectI(0, 0, 60, 40), majorsFill);
    SharedChecks::finish(*doc, {background}, background);
    // The history starts here, after the layer is in place, so the undo titles read later come
    // from what the checks do and not from building the picture.
    doc->history().reset("Open");
    return doc;
}

// An open figure of corner nodes, each with both handles on the node.
PathData majorsFigure(const std::vector<std::pair<double, double>>& points) {
    // A figure is one flat list: a leading 0 for open, then seven numbers a node, namely the point
    // three times (the node and its two handles) and a closing 0. Two points make 1 + 2 * 7 = 15
    // numbers, and majorsNodesLeft counts back by the same rule.
    std::vector<double> figure{0};
    for (const auto& [x, y] : points) figure.insert(figure.end(), {x, y, x, y, x, y, 0});
    return {figure};
}

// The first layer when it is a raster layer, else null. The pointer is borrowed from the document,
// so the helpers look it up again on each call instead of keeping it over a step that might
// replace the layer.
RasterLayer* majorsLayer(const Document& doc) {
    if (doc.layers.empty() || !doc.layers.front() || doc.layers.front()->kind() != LayerKind::raster) return nullptr;
    return doc.layers.front()->as<RasterLayer>();
}

// Gives 0 when there is no raster layer. That matches neither of the two opaque fill colours, so a
// lost layer fails the comparisons with them.
uint32_t majorsPixel(const Document& doc, int64_t x, int64_t y) {
    const RasterLayer* layer = majorsLayer(doc);
    return layer ? layer->pixels->get(x, y) : 0;
}

// Writes straight into the layer and records no step. A caller that needs one commits it itself,
// as majorsFlip does, while the Pencil check uses the fill just to get a black ground.
void majorsFillLayer(Document& doc, const RectI& area, uint32_t colour) {
    if (RasterLayer* layer = majorsLayer(doc)) layer->pixels->fill(area, colour);
    doc.invalidateAll();
}

// The first layer's opaque white pixels over the whole picture, and the rows holding any.
std::pair<int64_t, int64_t> majorsWhite(const Document& doc) {
    const RasterLayer* layer = majorsLayer(doc);
    const auto pixels = layer ? layer->pixels->readRect(doc.canvas()) : nullptr;
    int64_t count = 0, rows = 0;
    if (pixels)
        for (int64_t y = 0; y < pixels->h; ++y) {
            int64_t inRow = 0;
            for (int64_t x = 0; x < pixels->w; ++x)
                if ((*pixels)(x, y) == 0xFFFFFFFFu) ++inRow;
            count += inRow;
            if (inRow) ++rows;
        }
    return {count, rows};
}

bool majorsOffersPng(const Document& doc) {
    const auto types = PictureSaving::writableTypes(doc);
    return std::find(types.begin(), types.end(), std::string(FileTypes::png)) != types.end();
}

// The Delete key as the keyboard gives it to a tool.
ToolKey majorsDelete() {
    // Code and text are both set, because a tool may look at either. The text is the same
    // character that majorsPens sends through the window.
    ToolKey key;
    key.code = ToolKey::Code::forwardDelete;
    key.text = "\x7f";
    return key;
}

// Adds one trait at a time to a flat picture, asks isLayered, then takes the trait away before the
// next, so each true answer comes from that trait alone. It commits nothing and has to leave the
// picture flat, since the later checks go on with the same document.
void majorsLayered(Document& doc) {
    const bool plain = doc.isLayered();
    const bool pngFirst = majorsOffersPng(doc);
    // The selection is made at 60 x 40, the picture's size at this point, so this has to run
    // before majorsCanvasSize makes it 80 x 50.
    doc.channels.push_back(AlphaChannel::of(Select::rect(60, 40, RectI(5, 5, 10, 10)), "Alpha 1"));
    const bool channel = doc.isLayered();
    // Asked while the channel is still there: PNG has to be on offer for the flat picture and gone
    // once it has an alpha channel.
    const bool pngThen = majorsOffersPng(doc);
    doc.channels.clear();
    doc.paths.push_back(NamedPath{"Path 1", majorsFigure({{10, 10}, {40, 10}})});
    const bool path = doc.isLayered();
    doc.paths.clear();
    // The front layer is used without a test for null. The picture comes from majorsPicture, which
    // gives it exactly one.
    Layer& layer = *doc.layers.front();
    layer.fill = 0.5;
    const bool fill = doc.isLayered();
    layer.fill = 1.0;
    layer.blendIf = std::make_shared<BlendRanges>();
    const bool blendIf = doc.isLayered();
    layer.blendIf.reset();
    // Shows that every trait was really taken away again. Without it, a leftover channel or path
    // could be what made the later answers true.
    const bool flatAgain = !doc.isLayered();
    check(pngFirst && channel && !plain && !pngThen && path && fill && blendIf && flatAgain,
          "major 1: a one-layer picture with an alpha channel, a saved path, Fill under 100% or Blend If is not saved "
          "as a flat file without asking (Save offers .vinpic) (plain " +
              value(plain) + ", channel " + value(channel) + ", path " + value(path) + ", fill " + value(fill) +
              ", Blend If " + value(blendIf) + "; PNG offered " + value(pngFirst) + " then " + value(pngThen) + ")");
}

// Picks Red, enlarges the canvas, then goes back to the composite. The document stays 80 x 50
// afterwards, and majorsFlip counts on that width.
void majorsCanvasSize(const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    if (c.channelHost) c.channelHost->channelShortcut(3);
    // colourChannels is 1 with Red alone and 7 with all three. If the window has no channel host,
    // nothing gets picked, this is false and the check fails instead of passing without having
    // tested anything.
    const bool redPicked = doc.colourChannels == 1;
    c.finishTool();
    // The new area is added at the right and below, since the rectangle still starts at 0, 0.
    // Pixel (10, 10) therefore stays inside the old 60 x 40 picture and must keep its whole
    // colour.
    DocOps::setCanvas(doc, RectI(0, 0, 80, 50), false);
    QtCheckDriver::canvasChanged(window, "Canvas Size");
    const uint32_t pixel = majorsPixel(doc, 10, 10);
    QtCheckDriver::pickChannel(window, ChannelsPanel::composite, false);
    check(redPicked && doc.width() == 80 && pixel == majorsFill && doc.colourChannels == 7,
          "majors 6 and 7: with Red picked (Ctrl+3), Canvas Size keeps the layer's colours whole; Ctrl+2 goes back "
          "to RGB (red picked " +
              value(redPicked) + ", pixel " + hex8(pixel) + ", channels after Ctrl+2 " + value(doc.colourChannels) +
              ")");
}

void majorsFlip(const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    // Columns 40 to 79 turn green while all channels are still picked. The flip then brings column
    // 74 to column 5, as 79 - 5 = 74. Were only red turned, the pixel would read 0xFF302030, a mix
    // of the two colours, instead of 0xFF30A050.
    majorsFillLayer(doc, RectI(40, 0, 40, 50), majorsGreen);
    c.commit("Fill");
    if (c.channelHost) c.channelHost->channelShortcut(3);
    QtCheckDriver::run(window, Cmd::flipCanvasH);
    const uint32_t pixel = majorsPixel(doc, 5, 5);
    QtCheckDriver::pickChannel(window, ChannelsPanel::composite, false);
    // Read after the return to the composite, so the check also requires that picking a channel
    // puts no step of its own on top of Flip Canvas.
    const std::string step = doc.history().undoTitle();
    check(pixel == majorsGreen && doc.colourChannels == 7 && step == "Flip Canvas",
          "major 6: with Red picked, Flip Canvas turns the whole layer, every channel (the left now " + hex8(pixel) +
              ", as the right was " + hex8(majorsGreen) + ")");
}

// Counts the nodes of the first figure: 22 numbers are (22 - 1) / 7 = 3 nodes, and 15 are 2. No
// work path, an empty one or an empty figure gives 0.
int64_t majorsNodesLeft(const Document& doc) {
    const std::optional<PathData> path = doc.workPath();
    if (!path || path->empty()) return 0;
    const std::vector<double>& figure = path->front();
    return figure.empty() ? 0 : int64_t(figure.size() - 1) / 7;
}

// Calls keyDown on the tools directly, because its return value matters here: a tool has to claim
// Delete even when it has nothing to delete, or the key would be free to act on something else,
// such as the layer.
void majorsPathTools(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    doc.setWorkPath(majorsFigure({{10, 10}, {40, 10}, {40, 30}}));
    driver.selectTool(window, Tools::directSelect);
    auto& direct = c.toolField<DirectSelectTool>(Tools::directSelect);
    // Chooses the middle one of the three nodes, so deleting it leaves two and the work path still
    // exists for the Path Selection half of the check.
    direct.choose(PathNodeRef{0, 1});
    const bool directHandled = direct.keyDown(majorsDelete());
    const int64_t left = majorsNodesLeft(doc);
    driver.selectTool(window, Tools::pathSelect);
    auto& select = c.toolField<PathSelectTool>(Tools::pathSelect);
    const bool selectHandled = select.keyDown(majorsDelete());
    const int64_t layers = int64_t(doc.layers.size());
    check(directHandled && selectHandled && left == 2 && layers == 1 && doc.workPath().has_value(),
          "major 17: Delete with Direct Selection deletes the chosen anchor point; with Path Selection and nothing "
          "chosen it does nothing; the layer stays (handled " +
              value(directHandled) + "/" + value(selectHandled) + ", " + value(left) + " points left, " +
              value(layers) + " layers)");
}

// Unlike majorsPathTools, this sends the keys through the window, so whatever the window does with
// a key that the pen turns down is tested too.
void majorsPens(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    doc.setWorkPath(std::nullopt);
    // The selection covers pixel (5, 5), the one watched below, so a Clear by either key would
    // show there.
    c.setSelection(Select::rect(doc.width(), doc.height(), RectI(0, 0, 20, 20)), "Rectangle");
    const uint32_t before = majorsPixel(doc, 5, 5);
    std::vector<std::string> cleared;
    const std::pair<ToolId, const char*> pens[] = {{Tools::pen, "the Pen"}, {Tools::curvaturePen, "the Curvature Pen"}};
    for (const auto& [tool, name] : pens) {
        driver.selectTool(window, tool);
        // Both keys that take pixels out elsewhere: Delete and Backspace.
        driver.press(window, "\x7f", 117, 0);
        driver.press(window, "\x08", 51, 0);
        // Two signs of a Clear are looked for: the changed pixel, and the step's title, which
        // gives it away even if the pixel came out the same.
        if (majorsPixel(doc, 5, 5) != before || doc.history().undoTitle() == "Clear") cleared.push_back(name);
    }
    std::string what = "nothing cleared";
    if (!cleared.empty()) {
        what = "cleared with ";
        for (size_t i = 0; i < cleared.size(); ++i) what += (i ? ", " : "") + cleared[i];
    }
    check(cleared.empty() && doc.layers.size() == 1,
          "major 17: Delete with the Pen (no path being drawn) or the Curvature Pen clears nothing, even with a "
          "selection (" +
              what + ")");
    // The selection must go before majorsPencil runs, as its line at row 30 lies outside the 20 x
    // 20 square.
    c.setSelection(nullptr, "Deselect");
    driver.selectTool(window, Tools::move);
}

// Paints white on black and counts the white pixels. Brush size, opacity and foreground colour
// belong to the window and its tool, so they are kept first and put back at the end.
void majorsPencil(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    driver.selectTool(window, Tools::pencil);
    auto& pencil = c.toolField<PencilTool>(Tools::pencil);
    const double size = pencil.brush.size, opacity = pencil.brush.opacity;
    const uint32_t fore = c.foreColour;
    pencil.brush.size = 1;
    // Full opacity matters to the count: a weaker stroke would leave greys, which majorsWhite does
    // not see.
    pencil.brush.opacity = 1;
    c.setForeColour(0xFFFFFFFF);
    majorsFillLayer(doc, doc.canvas(), 0xFF000000);
    // The point (10, 10) is the corner shared by four pixels, the hardest place for a 1-pixel tip:
    // it must settle on one of them and not spread over its neighbours.
    click(window, QPointF(10, 10));
    // The click's paint on the layer.
    wait(5, [&doc] { return majorsWhite(doc).first > 0; });
    const int64_t clicked = majorsWhite(doc).first;
    // Black again, so that the clicked pixel does not add a row of its own to the count for the
    // line.
    majorsFillLayer(doc, doc.canvas(), 0xFF000000);
    // A height of 30 is the border between rows 29 and 30, so a line that did not settle on one of
    // them would give two rows.
    drag(window, QPointF(20, 30), QPointF(60, 30), 1, 12);
    wait(5, [&doc] { return majorsWhite(doc).second > 0; });
    const int64_t rows = majorsWhite(doc).second;
    check(clicked == 1 && rows == 1,
          "major 24: the 1 px Pencil paints exactly the pixel clicked (on a pixel corner too), and a line along a "
          "row is one pixel high (click painted " +
              value(clicked) + ", the line spans " + value(rows) + " rows)");
    pencil.brush.size = size;
    pencil.brush.opacity = opacity;
    c.setForeColour(fore);
    driver.selectTool(window, Tools::move);
}

// The handle's rectangle as the slider's style places it.
QRect majorsKnob(const QSlider& slider) {
    QStyleOptionSlider option;
    // The option is filled by hand because QSlider keeps its own filling method protected.
    // initFrom comes first: it sets the direction and state that the lines below read and add to.
    option.initFrom(&slider);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider.orientation();
    option.maximum = slider.maximum();
    option.minimum = slider.minimum();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    // Which end is the maximum depends on the orientation: a horizontal slider turns round for an
    // inverted look or a right-to-left layout, but not for both together, while a vertical one is
    // upside down unless inverted.
    option.upsideDown = slider.orientation() == Qt::Horizontal
                            ? slider.invertedAppearance() != (option.direction == Qt::RightToLeft)
                            : !slider.invertedAppearance();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    if (slider.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    // The rectangle is in the slider's own coordinates, so it is to be compared with rect() and
    // not with geometry().
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
}

// Builds a field on its own, outside the window, with its value at the maximum. The knob then
// stands at the far end, where a slider drawn too wide would cut it off first.
void majorsSliderField() {
    SliderField field("Wet", 100, 0, 100, false, 56, 42,
                      [](double v) { return QString::number(std::llround(v)) + QStringLiteral("%"); });
    // The field is never shown, and Qt would otherwise lay it out when it is, so it gets its size
    // and its layout is activated by hand before anything is measured.
    field.resize(field.sizeHint());
    if (field.layout()) field.layout()->activate();
    const QRect frame = field.slider->geometry();
    const QRect bounds = field.slider->rect();
    const QRect knob = majorsKnob(*field.slider);
    // The edge just past the knob, which is one more than QRect::right() gives: a knob at 46 that
    // is 10 wide ends at 56 and still fits a slider 56 wide.
    const int right = knob.x() + knob.width();
    // The width may be 6 pixels off, so 50 to 62 passes. A knob of no width is refused, because an
    // empty rectangle would pass the edge test.
    check(std::abs(frame.width() - 56) <= 6 && knob.width() > 0 && right <= bounds.x() + bounds.width() + 0.5,
          "major 29: a narrow SliderField (Wet, 56 wide) has the width it is given and shows its knob at 100% "
          "(slider " +
              value(int64_t(frame.width())) + " wide, knob " + value(int64_t(knob.x())) + "-" + value(int64_t(right)) +
              ")");
}

// Follows the keyboard focus through three moments: after the click that starts typing, after a
// setting is changed, and after Esc goes to another box while text is being typed.
void majorsTyping(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    auto& type = c.toolField<TypeTool>(Tools::type);
    const double size = type.style.size;
    driver.selectTool(window, Tools::type);
    click(window, QPointF(10, 30));
    wait(5, [&type] { return type.typingBox && qobject_cast<TypingView*>(type.typingBox->view()); });
    TypingView* view = type.typingBox ? qobject_cast<TypingView*>(type.typingBox->view()) : nullptr;
    if (view) view->setText(u"Majors");
    QWidget* shown = QtCheckDriver::widgets(window).window;
    // Asks the window for its focus widget, not the application, as Qt's application-wide answer
    // is null when the window is not the active one.
    const auto keyboard = [&] { return view && shown && shown->focusWidget() == view; };
    const bool typing = keyboard();
    type.change("Text Size", [](TextSpec& spec) { spec.size = 30; });
    wait(5, keyboard);
    const bool backToBox = keyboard();
    // Starts as false, so a window without a root view fails the check instead of skipping this
    // part unseen.
    bool kept = false;
    if (RootView* root = QtCheckDriver::root(window)) {
        auto* field = new QLineEdit(root);
        field->setGeometry(0, 0, 60, 22);
        field->show();
        // Takes the keyboard away from the typing box, so the Esc below starts from a widget that
        // is not the one being typed in.
        field->setFocus(Qt::OtherFocusReason);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
        // The event goes to whichever widget really has the focus. A key that a widget does not
        // take travels up to its parents in Qt, so an unused Esc reaches the root view, and there
        // it must not end the typing.
        QWidget* target = shown && shown->focusWidget() ? shown->focusWidget() : field;
        QApplication::sendEvent(target, &escape);
        // Nothing to wait for: this proves Esc in another box leaves the text being typed.
        spin(0.05);
        // All three are needed: the tool still editing, its box still there, and the text
        // unchanged.
        kept = type.editing && type.typingBox && type.typingBox->text() == u"Majors";
        delete field;
    }
    check(typing && backToBox && kept,
          "majors 31 and 32: the Type tool takes keys only from its own typing box: a setting changed gives the "
          "keyboard back to it, and Esc in another box leaves the text being typed (typing " +
              value(typing) + ", back to the box " + value(backToBox) + ", text kept " + value(kept) + ")");
    // The typing is ended before the tool changes, so the text is dropped by the tool's own
    // cancel, and then the size from before the check goes back.
    type.cancel();
    type.style.size = size;
    driver.selectTool(window, Tools::move);
}

// Makes an animation of two frames, plays it, and uses finishTool as the command that must stop
// it. Without a timeline panel or host, played stays false and the check fails.
void majorsFrames(const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    TimelinePanel* panel = QtCheckDriver::widgets(window).timeline;
    if (c.timelineHost) c.timelineHost->createFrameAnimation();
    // Stops any playing that is already going on, so that played below can come only from the play
    // command.
    if (panel && panel->stopPlayer()) panel->dirty();
    c.finishTool();
    if (doc.animation) {
        doc.animation->duplicate();
        c.commit("New Frame");
    }
    if (c.timelineHost) c.timelineHost->timelineCommand(Timeline::Command::play);
    const bool played = panel && panel->player().playing();
    c.finishTool();
    const bool stopped = panel && !panel->player().playing();
    if (c.timelineHost) c.timelineHost->selectFrame(0);
    // The current frame counts from 0 and is reported from 1, so selecting frame 0 gives 1.
    // Without an animation it is -1, which fails the check.
    const int64_t frame = doc.animation ? doc.animation->current + 1 : -1;
    check(played && stopped && frame == 1,
          "majors 48 and 49: a command stops the frames playing; selecting a frame afterwards shows it (played " +
              value(played) + ", stopped " + value(stopped) + ", frame " + value(frame) + ")");
}

} // namespace

// The checks share one window and one document, so their order matters: the flip needs the 80 x 50
// canvas from the check before it, and each tool check leaves its tool and selection as the next
// expects them.
void audit153(CheckDriver& driver) {
    section("Third audit: majors 1, 6, 7, 17, 24, 29, 31, 32, 48, 49 (" + VintorFile::appName + " 1.52)");
    // The Timeline setting lives outside the document, so it is kept before the window opens and
    // put back on both ways out.
    const std::optional<std::string> timeline = Timeline::setting();
    const CheckWindow window = driver.show(majorsPicture());
    PictureWindowModel* c = driver.model(window);
    if (!c || !QtCheckDriver::widgets(window).window) {
        check(false, "a picture for the third audit's majors opens");
        driver.close(window);
        Timeline::setSetting(timeline);
        return;
    }
    majorsLayered(c->doc());
    majorsCanvasSize(window, *c);
    majorsFlip(window, *c);
    majorsPathTools(driver, window, *c);
    majorsPens(driver, window, *c);
    majorsPencil(driver, window, *c);
    majorsSliderField();
    majorsTyping(driver, window, *c);
    majorsFrames(window, *c);
    Timeline::setSetting(timeline);
    driver.close(window);
}

} // namespace vintor::SelfTest
