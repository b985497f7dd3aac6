// Linked layers on a window: Link Layers, the Move tool dragging and nudging
// a linked pair, Select Linked Layers, the links kept in a native and a
// Photoshop file, Unlink Layers and its undo; then the Layers panel's filter
// by kind, by name and by attribute, and its switch.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Panels/LayersFilterBar.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/LayersFilter.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QToolButton>

#include <algorithm>
#include <set>

namespace vintor::SelfTest {

namespace {

// Colours are 0xAARRGGBB, and the leading FF makes each of them opaque.
constexpr uint32_t linksWhite = 0xFFFFFFFFu;
constexpr uint32_t linksRed = 0xFFE5484Du;
constexpr uint32_t linksBlue = 0xFF2050D0u;
constexpr uint32_t linksGreen = 0xFF30A060u;
constexpr uint32_t linksInk = 0xFF101010u;

// 300 x 200: white "Background", three 60 x 60 squares in a row 20 pixels
// from the top ("Red" active, "Blue", "Green") and the text layer "Title".
std::shared_ptr<Document> linksPicture() {
    auto doc = SharedChecks::newDocument(300, 200, "Links and filter");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(doc->canvas(), linksWhite);
    // The rectangle is x, y, width, height. Red covers columns 20 to 79, Blue 120 to 179 and Green
    // 220 to 279, all in rows 20 to 79. The checks on tops and lefts start from these numbers.
    const auto square = [&doc](const std::string& name, int64_t x, uint32_t colour) {
        auto layer = SharedChecks::newLayer(*doc, name);
        layer->pixels->fill({x, 20, 60, 60}, colour);
        return layer;
    };
    auto red = square("Red", 20, linksRed);
    auto blue = square("Blue", 120, linksBlue);
    auto green = square("Green", 220, linksGreen);
    // A text layer is built by hand, so it has to take its own id from the document before it
    // joins the others.
    auto title = std::make_shared<TextLayer>();
    title->id = doc->newId();
    title->name = "Title";
    title->text->text = "Hello";
    title->text->size = 24;
    title->text->x = 20;
    title->text->y = 140;
    title->text->color = linksInk;
    // Rendering works from the text settings, so it comes after the last of them is set.
    Vector::render(*title);
    // Five layers in all, the count the last filter check waits for when the rows return.
    SharedChecks::finish(*doc, {background, red, blue, green, title}, red);
    return doc;
}

// Gives the first layer of that name in the walk, or null. The names in linksPicture are all
// different, so the first is the only one.
LayerPtr linksLayer(const Document& doc, const std::string& name) {
    for (const Document::WalkEntry& entry : doc.walk(true))
        if (entry.layer && entry.layer->name == name) return entry.layer;
    return nullptr;
}

// Which of the three squares are linked: "red+blue, green alone" after linking.
std::string linksOf(const Document* doc) {
    // A document that could not be opened and one that lost a square give words of their own, so
    // the report tells these cases from lost links.
    if (!doc) return "none";
    const LayerPtr red = linksLayer(*doc, "Red"), blue = linksLayer(*doc, "Blue"), green = linksLayer(*doc, "Green");
    if (!red || !blue || !green) return "missing";
    // Link 0 means unlinked, so equal numbers are not enough: two unlinked squares both hold 0 and
    // must give "-", not "red+blue".
    return std::string(red->link != 0 && red->link == blue->link ? "red+blue" : "-") + ", green " +
           (green->link != 0 ? "linked" : "alone");
}

std::string linksJoined(const std::vector<std::string>& parts) {
    std::string out;
    // The comma goes in front of a part once something has been written, so "Red" and "Blue" give
    // "Red, Blue" and an empty list gives an empty string.
    for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

} // namespace

// The steps share one picture and build on each other, so their order matters. The pair linked
// first is dragged, nudged, selected and saved; Unlink Layers parts it, and the undo after that
// brings back the links the filter by attribute looks for.
void links133(CheckDriver& driver) {
    section("Linked layers and the layer filter (" + VintorFile::appName + " 1.32)");
    const CheckWindow window = driver.show(linksPicture());
    PictureWindowModel* c = driver.model(window);
    LayersPanel* const layersPanel = QtCheckDriver::widgets(window).layersPanel;
    // All four pointers are tested here because the references below are bound to what they point
    // at for the rest of the check.
    if (!c || !layersPanel || !layersPanel->filterRow || !c->moveTool) {
        check(false, "a picture for linked layers opens");
        if (c) driver.close(window);
        return;
    }
    Document& doc = c->doc();
    const History& history = doc.history();
    LayersPanel& panel = *layersPanel;
    MoveTool& move = *c->moveTool;
    // Every square is there throughout: nothing in the check deletes a layer.
    const auto L = [&doc](const std::string& name) { return linksLayer(doc, name); };
    // -1 stands for a missing layer, to keep it apart from 0, which is a layer without a link.
    const auto linkOf = [&L](const std::string& name) {
        const LayerPtr layer = L(name);
        return layer ? layer->link : int64_t(-1);
    };
    const auto topOf = [&L](const std::string& name) {
        const LayerPtr layer = L(name);
        return layer ? layer->bounds().y : int64_t(-1);
    };
    const auto leftOf = [&L](const std::string& name) {
        const LayerPtr layer = L(name);
        return layer ? layer->bounds().x : int64_t(-1);
    };
    // Clears the picked layers, so the next command starts from the one active layer. This writes
    // to the document directly and does not touch the panel, which is why the drag step reloads
    // the panel itself.
    const auto activeAlone = [&](const std::string& name) {
        doc.active = L(name);
        doc.picked.clear();
    };
    // Reads the rows the panel holds now, in their order. A row without a layer still counts, with
    // an empty name.
    const auto shown = [&panel] {
        std::vector<std::string> names;
        for (const LayersPanel::Row& row : panel.rows) names.push_back(row.layer ? row.layer->name : std::string());
        return names;
    };
    LayersFilterBar& bar = *panel.filterRow;
    // Puts the bar in the state a user's choices would leave it in. The filter is stored first
    // because the popup's index is taken from it; the reload comes last so the rows are built with
    // the filter already on.
    const auto applyFilter = [&](LayersFilter filter) {
        bar.filter = std::move(filter);
        bar.filterByPopup->setCurrentIndex(int(bar.filter.by));
        bar.filterControlsBuild();
        // The flag is set by hand because setChecked on the next line does not emit clicked.
        bar.filter.on = true;
        bar.filterSwitch->setChecked(true);
        panel.reload();
    };
    CheckDriver& commands = driver;
    const auto command = [&](CommandId id) { commands.perform(window, id); };
    const bool linkItem = menuItem(QtCheckDriver::widgets(window).window, {"Layer", "Link Layers"}) != nullptr;

    // Link.
    {
        activeAlone("Red");
        // Red is the active layer and Blue the picked one, so the command gets two layers to link
        // and Green stays out.
        if (const LayerPtr blue = L("Blue")) doc.picked = {blue->id};
        command(Cmd::linkLayers);
        wait(5, [&] { return !driver.busy(window); });
        // The link's number is not fixed: it only has to be other than 0 and the same for both.
        check(linkOf("Red") != 0 && linkOf("Blue") == linkOf("Red") && linkOf("Green") == 0 &&
                  history.undoTitle() == "Link Layers" && linkItem,
              "Layer > Link Layers links the picked layers (one step); the others stay unlinked (links " +
                  decimal(linkOf("Red")) + ", " + decimal(linkOf("Blue")) + ", " + decimal(linkOf("Green")) +
                  "; step " + history.undoTitle() + ")");
    }

    // Drag, then nudge, the linked pair.
    {
        activeAlone("Red");
        // Brings the panel in line with the active layer that was just set behind its back.
        panel.reload();
        c->selectTool(&move);
        // The press at (40, 40) lies inside Red. The pointer ends at (40, 90), so the drag is 50
        // down: the tops go from 20 to 70. It takes two moves, 30 and then 20 more, so the result
        // also shows that the steps are not counted twice.
        move.down(toolPointer(window, {40, 40}));
        move.move(toolPointer(window, {40, 70}), true);
        move.move(toolPointer(window, {40, 90}), true);
        move.up(toolPointer(window, {40, 90}));
        wait(5, [&] { return !driver.busy(window); });
        check(topOf("Red") == 70 && topOf("Blue") == 70 && topOf("Green") == 20 && history.undoTitle() == "Move",
              "moving one linked layer moves the layers linked to it, and no other (tops " + decimal(topOf("Red")) +
                  ", " + decimal(topOf("Blue")) + ", " + decimal(topOf("Green")) + ", step " + history.undoTitle() +
                  ")");

        ToolKey right;
        // One press moves by one pixel: Red goes from 20 to 21 and Blue from 120 to 121, while
        // Green stays at 220.
        right.code = ToolKey::Code::right;
        move.keyDown(right);
        // Finishes the tool's work before the positions are read.
        c->finishTool();
        check(leftOf("Red") == 21 && leftOf("Blue") == 121 && leftOf("Green") == 220,
              "so does a nudge with the arrow keys (lefts " + decimal(leftOf("Red")) + ", " +
                  decimal(leftOf("Blue")) + ", " + decimal(leftOf("Green")) + ")");
    }

    // Select Linked Layers.
    {
        // Started from Blue this time, to show that the link works from either layer of the pair.
        activeAlone("Blue");
        command(Cmd::selectLinked);
        std::vector<std::string> pickedNames;
        // Turns the picked ids into names for the report only; the check itself compares ids.
        for (int64_t id : doc.picked)
            for (const Document::WalkEntry& entry : doc.walk(true))
                if (entry.layer && entry.layer->id == id) {
                    pickedNames.push_back(entry.layer->name);
                    break;
                }
        const LayerPtr red = L("Red");
        // The active layer is not in the picked set, so with Blue active the set holds Red alone.
        check(red && doc.picked == std::set<int64_t>{red->id},
              "Layer > Select Linked Layers picks every layer linked to the active one (picked " + list(pickedNames) +
                  ")");
    }
    // Nothing to wait for: the panel's updates are posted already; the picture is taken after them.
    QCoreApplication::sendPostedEvents();
    shot(QtCheckDriver::widgets(window).window, "17d linked");

    // The links in both files.
    {
        // Both copies are judged by linksOf, which compares links within one document. The link
        // numbers may therefore differ from the open picture's, as long as the same squares belong
        // together. A copy that did not open gives "none" and fails.
        const auto [native, photoshop] = savedAndReopened(doc, out, "links");
        const std::string n = linksOf(native.get()), p = linksOf(photoshop.get());
        check(n == "red+blue, green alone" && p == "red+blue, green alone",
              "a Vintorcraft Picture file and a Photoshop file keep which layers are linked (.vinpic " + n +
                  "; .psd " + p + ")");
    }

    // Unlink Layers, and undo.
    {
        // Red alone is active with nothing picked, so the command names one layer of the pair.
        // Blue would remain as a group of one, which is why its link must become 0 too.
        activeAlone("Red");
        command(Cmd::unlinkLayers);
        check(linkOf("Red") == 0 && linkOf("Blue") == 0 && history.undoTitle() == "Unlink Layers",
              "Unlink Layers takes the link off; a layer left linked to nothing is unlinked too (links " +
                  decimal(linkOf("Red")) + ", " + decimal(linkOf("Blue")) + ")");
        QtCheckDriver::undoStep(window);
        wait(5, [&] { return !driver.busy(window); });
        check(linkOf("Red") != 0 && linkOf("Blue") == linkOf("Red"),
              "undo links them again (links " + decimal(linkOf("Red")) + ", " + decimal(linkOf("Blue")) + ")");
    }

    // The Layers panel's filter.
    {
        // The kinds are emptied before one is switched on, so only index 2, the text layers, can
        // pass. Background and the three squares drop out.
        LayersFilter byKind;
        byKind.by = 0;
        byKind.kinds = {};
        byKind.kinds[2] = true;
        applyFilter(byKind);
        const std::vector<std::string> kind = shown();
        check(kind == std::vector<std::string>{"Title"},
              "the Layers panel's filter, by Kind (text): only the text layer shows (" + linksJoined(kind) + ")");

        // Starts from the filter in use, so the text kind is still set in it. Blue showing all the
        // same proves that the kind does not count while filtering by name.
        LayersFilter byName = bar.filter;
        byName.by = 1;
        // Capitals against "Blue" show that case is ignored. "Background" begins with the same
        // letter but lacks the rest.
        byName.name = "BLU";
        applyFilter(byName);
        const std::vector<std::string> name = shown();
        // Nothing to wait for: the filtered rows' updates are posted already; the picture is taken after them.
        QCoreApplication::sendPostedEvents();
        shot(QtCheckDriver::widgets(window).window, "17e layer filter");
        check(name == std::vector<std::string>{"Blue"},
              "by Name: the layers whose name has the letters (any case) (" + linksJoined(name) + ")");

        LayersFilter byAttribute = bar.filter;
        byAttribute.by = 4;
        const auto& attributes = LayersFilter::attributes;
        // The index is looked up by name, so the check does not depend on where "Linked" stands
        // among the attributes.
        byAttribute.attribute = int64_t(std::find(attributes.begin(), attributes.end(), "Linked") - attributes.begin());
        applyFilter(byAttribute);
        const std::vector<std::string> linked = shown();
        const auto has = [&linked](const char* n) { return std::find(linked.begin(), linked.end(), n) != linked.end(); };
        // Tested by count and by name, not by order, so the panel may list the pair either way
        // round.
        check(linked.size() == 2 && has("Red") && has("Blue"),
              "by Attribute (Linked): the linked layers (" + linksJoined(linked) + ")");

        // As a click on the switch: it goes off, then its action runs.
        bar.filterSwitch->setChecked(false);
        // setChecked does not emit clicked, so the signal is sent by hand to run what is connected
        // to it.
        Q_EMIT bar.filterSwitch->clicked(false);
        wait(5, [&] { return !panel.filtering() && shown().size() == 5; });
        const std::vector<std::string> all = shown();
        check(all.size() == 5 && !panel.filtering(),
              "the switch turns the filter off: every layer shows again, and rows can be dragged again (" +
                  linksJoined(all) + ")");
    }

    // Clears the bar's filter and goes back to the Move tool before the window closes.
    bar.clearFilter();
    wait(5, [&] { return !panel.filtering(); });
    c->selectTool(c->moveTool.get());
    driver.close(window);
}

} // namespace vintor::SelfTest
