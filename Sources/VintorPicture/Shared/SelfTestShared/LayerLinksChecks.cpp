// Linked layers on a real window: Link Layers, the Move tool carrying the
// linked layer along, Select Linked Layers, Unlink Layers and the link button,
// each undone.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include <cstdlib>
#include <set>

namespace vintor::SharedChecks {

namespace {

// 300 x 200: white "Background" under three 60 x 60 squares, "Red" (active),
// "Blue" and "Green", in a row 20 pixels from the top.
std::shared_ptr<Document> layerLinksPicture() {
    auto doc = newDocument(300, 200, "Links 199");
    auto background = newLayer(*doc, "Background");
    background->pixels->fill({0, 0, 300, 200}, 0xFFFFFFFFu);
    auto red = newLayer(*doc, "Red");
    red->pixels->fill({20, 20, 60, 60}, 0xFFE5484Du);
    auto blue = newLayer(*doc, "Blue");
    blue->pixels->fill({120, 20, 60, 60}, 0xFF2050D0u);
    auto green = newLayer(*doc, "Green");
    green->pixels->fill({220, 20, 60, 60}, 0xFF30A060u);
    finish(*doc, {background, red, blue, green}, red);
    return doc;
}

// The length is 1 while only the bracket is there, so the comma comes before every value but the
// first: true and false give "[true, false]".
std::string layerLinksList(std::initializer_list<bool> values) {
    std::string out = "[";
    for (bool v : values) out += std::string(out.size() > 1 ? ", " : "") + (v ? "true" : "false");
    return out + "]";
}

} // namespace

// The stages build on one another: the link made first is what the move, the selection and the
// unlinking work on, and each undo must bring it back for the next. Results are kept in flags and
// reported together, so one message shows which part failed.
void layerLinks(CheckDriver& driver) {
    SelfTest::section("Shared code: linked layers (the same checks on every edition)");
    std::shared_ptr<Document> picture = layerLinksPicture();
    const CheckWindow window = driver.show(picture);
    picture.reset();
    if (window.expired()) {
        SelfTest::check(false, "a picture for linked layers opens");
        return;
    }

    // Every reading goes through the window; one gone half way reads as
    // nothing, and the checks fail without throwing.
    const auto find = [&](const std::string& name) -> LayerPtr {
        // Gives the first layer of that name in the walk, or null when the window or the layer is
        // gone.
        auto host = window.lock();
        if (!host) return nullptr;
        for (const auto& entry : host->document().walk(true))
            if (entry.layer->name == name) return entry.layer;
        return nullptr;
    };
    const auto link = [&](const std::string& name) {
        const LayerPtr layer = find(name);
        // -1 stands for a layer that is not there, apart from 0 for an unlinked one; linked layers
        // share a number above 0.
        return layer ? layer->link : int64_t(-1);
    };
    const auto top = [&](const std::string& name) {
        const LayerPtr layer = find(name);
        // A missing layer reads as -1, which is none of the positions expected below.
        return layer ? layer->bounds().y : int64_t(-1);
    };
    const auto left = [&](const std::string& name) {
        const LayerPtr layer = find(name);
        return layer ? layer->bounds().x : int64_t(-1);
    };
    const auto undoTitle = [&] {
        auto host = window.lock();
        return host ? host->document().history().undoTitle() : std::string();
    };
    const auto pickedIds = [&] {
        auto host = window.lock();
        return host ? host->document().picked : std::set<int64_t>{};
    };
    // Makes the layer active with these others picked.
    const auto pick = [&](const std::string& active, std::initializer_list<const char*> others) {
        // Sets the choice straight on the document, without a command. The picked set holds the
        // others and leaves out the active layer; a name that is not found is skipped.
        auto host = window.lock();
        if (!host) return;
        Document& d = host->document();
        d.active = find(active);
        d.picked.clear();
        for (const char* name : others)
            if (const LayerPtr layer = find(name)) d.picked.insert(layer->id);
    };
    const auto undo = [&] { driver.perform(window, Cmd::undoStep); };

    // Link.
    pick("Red", {"Blue"});
    driver.perform(window, Cmd::linkLayers);
    // Red and Blue must share one number above 0 while Green keeps 0, so a command that linked
    // every layer would fail.
    const bool linked = link("Red") > 0 && link("Blue") == link("Red") && link("Green") == 0 &&
                        undoTitle() == "Link Layers";

    // Move Red: Blue follows.
    pick("Red", {});
    if (auto host = window.lock()) host->reloadLayers();
    driver.selectTool(window, Tools::move);
    // The drag starts inside Red, which covers 20 to 79 both ways, and goes 50 pixels straight
    // down, so its top should go from 20 to 70.
    driver.drag(window, {40, 40}, {40, 90}, 0);
    // Ends the tool's work before the positions and the undo title are read.
    if (auto host = window.lock()) host->finishTool();
    // Red may be one pixel off, but Blue must have moved by exactly as much and not sideways, and
    // Green not at all.
    const bool moved = std::llabs(top("Red") - 70) <= 1 && top("Blue") == top("Red") && left("Blue") == 120 &&
                       top("Green") == 20 && undoTitle() == "Move";

    undo();
    // One undo must bring both layers back, so the move of the pair was a single step, and the
    // link must still be there.
    const bool undone = top("Red") == 20 && top("Blue") == 20 && link("Red") > 0 && link("Blue") == link("Red");
    SelfTest::check(linked && moved && undone,
                    "Link Layers links the picked layers (one step), the others not; the Move tool moves one and the "
                    "one linked to it follows, the others stay; Undo (" +
                        layerLinksList({linked, moved, undone}) + ", tops " + std::to_string(top("Red")) + ", " +
                        std::to_string(top("Blue")) + ", " + std::to_string(top("Green")) + ")");

    // Select Linked Layers.
    pick("Blue", {});
    driver.perform(window, Cmd::selectLinked);
    // Red must be the only picked layer and Blue still the active one, since the active layer is
    // not in its own picked set. Red is tested for null before its id is read.
    const LayerPtr red = find("Red");
    const LayerPtr blue = find("Blue");
    bool a = false;
    if (auto host = window.lock())
        a = red && pickedIds() == std::set<int64_t>{red->id} && host->document().active == blue;

    // Unlink Layers, and Undo.
    pick("Red", {});
    driver.perform(window, Cmd::unlinkLayers);
    const bool b = link("Red") == 0 && link("Blue") == 0 && undoTitle() == "Unlink Layers";
    undo();
    const bool c = link("Red") > 0 && link("Blue") == link("Red");

    // The link button on linked layers, then on unlinked ones.
    pick("Red", {"Blue"});
    driver.perform(window, Cmd::toggleLink);
    const bool d = link("Red") == 0 && link("Blue") == 0 && undoTitle() == "Unlink Layers";
    // The press before unlinked Blue, and Green has had no link so far, so the same button now has
    // to link these two and leave Red alone.
    pick("Blue", {"Green"});
    driver.perform(window, Cmd::toggleLink);
    const bool e = link("Blue") > 0 && link("Green") == link("Blue") && link("Red") == 0 && undoTitle() == "Link Layers";
    // Two steps are open, so the first undo takes off the link of Blue and Green and the second
    // brings back that of Red and Blue. The links must then stand as they did after the first
    // command.
    undo();
    undo();
    const bool f = link("Red") > 0 && link("Blue") == link("Red") && link("Green") == 0;
    if (auto host = window.lock()) host->document().picked.clear();
    SelfTest::check(a && b && c && d && e && f,
                    "Select Linked Layers picks the layers linked to the active one; Unlink Layers takes the link off "
                    "(one step, undone); the chain button unlinks linked layers and links unlinked ones; Undo of each (" +
                        layerLinksList({a, b, c, d, e, f}) + ")");

    // Leaves the Move tool chosen before the window closes.
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SharedChecks
