// The third audit's minors 150 and 151 on a small white picture: the options
// bar at 420 and 4000 points wide, the Hardness field's popup slider, four
// tool behaviours, the toolbox's order and Opacity over picked layers.

#include "VintorPicture/SelfTest/Audit173Check.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace vintor::SelfTest {

namespace Audit173 {

// Works the options bar, the tools, the toolbox and the Layers panel of one window and compares
// the model with what the widgets show. audit173With selects the Brush before anything else,
// because the first two steps use the sliders the bar builds for it. The steps share the window
// and do not undo all they do: the tool step may leave Object Selection chosen, and the opacity
// step adds two layers. The end of audit173With clears the picked layers, restores the earlier
// tool and marks the history saved before closing. The order test takes plain ids, so it needs no
// window.
bool toolboxInOrder(const std::vector<std::string>& ids) {
    // An id that is missing gets the position ids.size(), one past the last.
    const auto at = [&](ToolId tool) { return std::find(ids.begin(), ids.end(), tool.id) - ids.begin(); };
    const auto held = [&](ToolId tool) { return at(tool) < std::ssize(ids); };
    // Presence is tested besides order, because a missing tool sorts last: with only Brush, Clone
    // Stamp and History Brush listed, the Eraser's position is 3 and 0 < 1 < 2 < 3 would hold. The
    // Paint Bucket must be absent, as the caller lists just the first tool of each button and the
    // Gradient should be that one.
    return held(Tools::brush) && held(Tools::stamp) && held(Tools::historyBrush) && held(Tools::eraser) &&
           at(Tools::brush) < at(Tools::stamp) && at(Tools::stamp) < at(Tools::historyBrush) &&
           at(Tools::historyBrush) < at(Tools::eraser) && held(Tools::gradient) && !held(Tools::bucket);
}

} // namespace Audit173

namespace {

const char* audit173Truth(bool v) { return v ? "true" : "false"; }

// Makes a text layer that belongs to no document, for measuring alone. The render comes last,
// since it draws the pixels from the text settings made above it.
std::shared_ptr<TextLayer> audit173Text(const std::string& text, int64_t caps) {
    auto layer = std::make_shared<TextLayer>();
    layer->text->text = text;
    layer->text->font = "Arial";
    layer->text->size = 100;
    layer->text->x = 10;
    layer->text->y = 10;
    layer->text->tracking = 1;
    layer->text->caps = caps;
    Vector::render(*layer);
    return layer;
}

// The id comes from the document so that the layer can be picked by it, but the layer is not added
// to the document here; the caller does that.
std::shared_ptr<RasterLayer> audit173Square(Document& doc, const std::string& name, const RectI& r, uint32_t colour) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = name;
    layer->pixels->fill(r, colour);
    return layer;
}

// Resizes the bar by hand to two extremes and reads the fields straight after each resize, with no
// wait, so the folding has to happen within the resize itself.
void audit173Folding(const WindowWidgets& c) {
    OptionsBar& bar = *c.optionsBar;
    const int height = bar.height();
    bar.resize(420, height);
    const std::vector<SliderField*> narrow = bar.fields();
    // Starts false when there are no sliders; the loop alone would call an empty bar folded.
    bool folded = !narrow.empty();
    for (const SliderField* f : narrow) folded = folded && f->slider->isHidden() && f->drop && !f->drop->isHidden();
    bar.resize(4000, height);
    bool opened = true;
    // The fields are asked for again, so nothing rests on the pointers taken before the second
    // resize.
    for (const SliderField* f : bar.fields()) opened = opened && !f->slider->isHidden();
    check(folded && opened,
          std::string("minor 150: when the options bar is wider than the room for it, its sliders fold to a number "
                      "with an arrow, and open out with room (") +
              std::to_string(narrow.size()) + " sliders, folded " + audit173Truth(folded) + ", opened again " +
              audit173Truth(opened) + ")");
}

// Narrows the bar again, as the folding step left it 4000 wide, brings Hardness into view, opens
// its popup, moves the slider there to 0.25 and reads the result from both the brush and the
// field. The brush's own hardness is put back whether or not the field was found.
void audit173Arrow(const CheckWindow& window, PictureWindowModel& c) {
    OptionsBar& bar = *QtCheckDriver::widgets(window).optionsBar;
    bar.resize(420, bar.height());
    bar.layOutSlide();
    SliderField* hardness = nullptr;
    for (SliderField* f : bar.fields())
        if (!hardness && f->label && f->label->text() == "Hardness") hardness = f;
    const double kept = c.brushTool ? c.brushTool->brush.hardness : 0;
    bool shown = false;
    // Lies outside the accepted range around 0.25, so a field that is not found fails the check.
    double read = -1;
    std::string text;
    if (hardness) {
        // The field's right edge in the clip's coordinates, which shows whether it lies beyond the
        // visible part.
        const double right = hardness->mapTo(bar.clip, QPoint(hardness->width(), 0)).x();
        if (right > bar.clip->width() && bar.stack->width() > bar.clip->width() + 0.5) {
            // Slides by the hidden part and 8 more: with the edge at 500 in a clip 400 wide, slid
            // grows by 108.
            bar.slid += right - bar.clip->width() + 8;
            bar.layOutSlide();
        }
        // The slide is laid out at once: only its posted moves and repaints are left.
        deliverPosted();
        hardness->openSlider();
        wait(5, [hardness] { return hardness->popup && hardness->popup->isVisible(); });
        shown = hardness->popup && hardness->popup->isVisible();
        if (hardness->wide) {
            hardness->wide->setPosition(0.25);
            // The field's handler is called directly after the position is set, standing in for a
            // hand moving the slider.
            hardness->wideMoved();
        }
        read = c.brushTool ? c.brushTool->brush.hardness : -1;
        text = hardness->value->text().toStdString();
        if (hardness->popup) hardness->popup->close();
        // The popup may be gone altogether once closed, so a null pointer also ends the wait.
        wait(5, [hardness] { return !hardness->popup || !hardness->popup->isVisible(); });
    }
    if (c.brushTool) c.brushTool->brush.hardness = kept;
    check(shown && std::abs(read - 0.25) < 0.005 && text == "25%",
          std::string("minor 150 (a desktop check): a folded slider's arrow opens a slider below its number, and "
                      "moving it changes the setting (shown ") +
              audit173Truth(shown) + ", Hardness " + fixedDecimals(read, 2) + ", \"" + text + "\")");
    QtCheckDriver::layOut(window);
}

void audit173Tools(const CheckWindow& window, PictureWindowModel& c) {
    ToolboxView* toolbox = QtCheckDriver::widgets(window).toolbox;
    Document& doc = c.doc();
    // Forgets which tool G chose last and starts from Move, so that the answer is the group's
    // first tool and not a remembered or following one.
    c.lastByKey.erase("g");
    c.selectTool(c.moveTool.get());
    const Tool* g = c.toolForKey("g", false);

    bool ownButton = false;
    const std::shared_ptr<Tool> historyBrush = c.toolByField(Tools::historyBrush);
    if (toolbox)
        for (const std::vector<ToolPtr>& slot : toolbox->toolSlots())
            ownButton = ownButton || (slot.size() == 1 && slot.front() == historyBrush);

    // The selection lies near the top left, and the click below at (150, 90) falls well outside
    // it.
    doc.selection = Select::rect(200, 120, {20, 20, 50, 50});
    const std::shared_ptr<ObjectSelectTool> objectSelect = toolOf<ObjectSelectTool>(c, Tools::objectSelect);
    if (objectSelect) {
        c.selectTool(objectSelect.get());
        PointerInfo info;
        info.doc = {150, 90};
        info.view = c.toView(info.doc);
        // Sets the state a press would have left and then calls up alone. With from and to at the
        // same point, this is a click and not a drag.
        objectSelect->from = info.doc;
        objectSelect->to = info.doc;
        objectSelect->dragging = true;
        objectSelect->pressedWith = info;
        objectSelect->up(info);
    }
    const bool deselected = !doc.selection;

    // Compares the same letter shape twice: an "x" drawn as a small capital and a full "X".
    const RectI small = audit173Text("x", 2)->pixels->bounds();
    const RectI capital = audit173Text("X", 0)->pixels->bounds();
    // max keeps the division defined when the capital drew nothing. The check accepts ratios
    // within 0.03 of 0.7, so heights of 50 and 72, about 0.69, would pass.
    const double ratio = double(small.h) / double(std::max<int64_t>(capital.h, 1));

    check(ownButton && g && g == c.gradientTool.get() && deselected && std::abs(ratio - 0.7) < 0.03,
          std::string("minor 151: G picks the Gradient first, the History Brush has a button of its own, a click "
                      "with Object Selection deselects, small capitals are 70% (G ") +
              (g ? g->name : std::string("none")) + ", own button " + audit173Truth(ownButton) + ", deselected " +
              audit173Truth(deselected) + ", small caps " + fixedDecimals(ratio, 2) + ")");
}

// Takes the first tool of each slot, in toolbox order. Empty slots are passed over, since front()
// must not be called on them. Without a toolbox the list is empty and the check fails.
void audit173Toolbox(const WindowWidgets& c) {
    std::vector<std::string> ids;
    if (c.toolbox)
        for (const std::vector<ToolPtr>& slot : c.toolbox->toolSlots())
            if (!slot.empty()) ids.push_back(slot.front()->id);
    std::string joined;
    for (const std::string& id : ids) joined += (joined.empty() ? "" : " ") + id;
    check(Audit173::toolboxInOrder(ids),
          "minor 151 (a desktop check): the toolbox is in order: Brush, Clone Stamp, History Brush, Eraser, then the "
          "Gradient's button (" +
              joined + ")");
}

// Makes B active and A picked, sets the opacity once and expects 0.4 on both, while the
// background, neither active nor picked, stays at 1.
void audit173Opacity(const CheckWindow& window, PictureWindowModel& c) {
    LayersPanel* layersPanel = QtCheckDriver::widgets(window).layersPanel;
    Document& doc = c.doc();
    const LayerPtr background = doc.layers.empty() ? nullptr : doc.layers.front();
    const auto a = audit173Square(doc, "A", {0, 0, 50, 50}, 0xFF2050D0u);
    const auto b = audit173Square(doc, "B", {60, 0, 50, 50}, 0xFFD05020u);
    // The layers go straight into the list, outside the history, so the undo title read later
    // should come from the opacity change. The panel has to be told to reload for the same reason.
    doc.layers.push_back(a);
    doc.layers.push_back(b);
    if (layersPanel) layersPanel->reload();
    c.activate(b);
    // Set after activate, so that this is the picked set in force when the opacity changes.
    doc.picked = {a->id};
    QtCheckDriver::setLayerOpacity(window, 0.4, true);
    const double backgroundOpacity = background ? background->opacity : -1;
    const std::string undo = doc.history().undoTitle();
    check(a->opacity == 0.4 && b->opacity == 0.4 && backgroundOpacity == 1 && undo == "Opacity",
          "minor 151 (a desktop check): the Layers panel's Opacity changes every picked layer, in one step (it "
          "changed the active one only) (picked " +
              fixedDecimals(a->opacity, 2) + ", active " + fixedDecimals(b->opacity, 2) + ", not picked " +
              fixedDecimals(backgroundOpacity, 2) + ", step \"" + undo + "\")");
}

} // namespace

void audit173(CheckDriver& driver) {
    audit173With(driver);
}

void audit173With(CheckDriver& driver) {
    section("Third audit: minors 150, 151, the options bar (" + VintorFile::appName + " 1.72)");
    auto picture = SharedChecks::whitePicture(200, 120);
    picture->name = "Last";
    const CheckWindow window = driver.show(picture);
    PictureWindowModel* c = driver.model(window);
    const WindowWidgets widgets = QtCheckDriver::widgets(window);
    // The steps use the options bar and the brush without testing for them all again, so the run
    // stops here if either is missing.
    if (!c || !widgets.optionsBar || !c->brushTool) {
        check(false, "minor 150: a picture for the options bar opens");
        driver.close(window);
        return;
    }
    // Kept before the Brush is chosen, to be selected again at the end.
    Tool* kept = c->tool;
    c->selectTool(c->brushTool.get());
    // The options bar is built for the Brush, its sliders with it.
    wait(5, [&widgets] { return !widgets.optionsBar || !widgets.optionsBar->fields().empty(); });

    audit173Folding(widgets);
    audit173Arrow(window, *c);
    audit173Tools(window, *c);
    audit173Toolbox(widgets);
    audit173Opacity(window, *c);

    note("minor 151's Ctrl-double-click on an action (it plays) and double-click (it renames) need a hand; not "
         "checked here");
    // The picked ids belong to layers this run added, so they are cleared before the earlier tool
    // comes back.
    c->doc().picked.clear();
    if (kept) c->selectTool(kept);
    c->doc().history().markSaved();
    driver.close(window);
}

} // namespace vintor::SelfTest
