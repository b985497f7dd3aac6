// Fill opacity on a real window: the active layer's fill (not its opacity)
// set and shown, one delayed step that Undo takes back, every picked layer
// set in one step, and a group left alone.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <cmath>

namespace vintor::SharedChecks {

namespace {

// The first layer of the name anywhere in the tree; null when none.
LayerPtr fillOpacityLayer(const Document& doc, const std::string& name) {
    for (const auto& e : doc.walk(true))
        if (e.layer->name == name) return e.layer;
    return nullptr;
}

// The composited picture at (150, 120), inside the square; 0 when it cannot be read.
uint32_t fillOpacityProbe(const Document& doc) {
    if (doc.width() <= 150 || doc.height() <= 120) return 0;
    const auto picture = Compositor::render(doc.layers, doc.canvas());
    return picture ? (*picture)(150, 120) : 0u;
}

// A missing layer reads as a fill far from any value the script sets.
double fillOpacityFill(const Document& doc, const std::string& name, double missing) {
    const LayerPtr layer = fillOpacityLayer(doc, name);
    return layer ? layer->fill : missing;
}

} // namespace

void fillOpacity(CheckDriver& driver) {
    SelfTest::section("Shared code: Fill opacity (the same checks on every edition)");
    const CheckWindow window = driver.show(layered(400, 300));
    auto host = window.lock();
    if (!host) {
        SelfTest::check(false, "a picture for Fill opacity opens");
        return;
    }
    Document& doc = host->document();
    const uint32_t p0 = fillOpacityProbe(doc);

    host->setFill(0.4);
    const LayerPtr square = fillOpacityLayer(doc, "Square");
    const LayerPtr background = fillOpacityLayer(doc, "Background");
    const bool set = std::abs(fillOpacityFill(doc, "Square", 1.0) - 0.4) < 1e-9 && square && square->opacity == 1 &&
                     background && background->fill == 1;
    const uint32_t p1 = fillOpacityProbe(doc);
    const auto red = [](uint32_t p) { return int64_t((p >> 16) & 0xFF); };
    const auto blue = [](uint32_t p) { return int64_t(p & 0xFF); };
    const bool shows = p1 != p0 && red(p1) > red(p0) + 60 && red(p1) < blue(p1);
    const bool pending = host->pendingStep() == "Fill Opacity";
    host->flushCommit();
    const bool titled = doc.history().undoTitle() == "Fill Opacity";
    driver.perform(window, Cmd::undoStep);
    const bool undone = fillOpacityFill(doc, "Square", 0.0) == 1 && fillOpacityProbe(doc) == p0;
    SelfTest::check(set && shows && pending && titled && undone,
                    "Fill sets the active layer's fill opacity (not its opacity) and the picture shows it; one step "
                    "\"Fill Opacity\" once it settles; Undo puts it back (" +
                        SelfTest::list(std::vector<bool>{set, shows, pending, titled, undone}) + ")");

    bool each = false;
    // Undo put back copies of the layers: look them up again.
    const LayerPtr sq = fillOpacityLayer(doc, "Square");
    const LayerPtr bg = fillOpacityLayer(doc, "Background");
    if (sq && bg) {
        doc.active = sq;
        doc.picked = {bg->id};
        host->setFill(0.7);
        host->flushCommit();
        each = std::abs(fillOpacityFill(doc, "Square", 0.4) - 0.7) < 1e-9 &&
               std::abs(fillOpacityFill(doc, "Background", 0.4) - 0.7) < 1e-9 &&
               doc.history().undoTitle() == "Fill Opacity";
        driver.perform(window, Cmd::undoStep);
        doc.picked.clear();
    }

    driver.perform(window, Cmd::newGroup);
    const int64_t n = doc.history().position();
    host->setFill(0.5);
    const bool stillNone = host->pendingStep().empty();
    host->flushCommit();
    const auto* group = as<GroupLayer>(doc.active.get());
    const bool groupUnchanged = group && group->fill == 1 && doc.history().position() == n && stillNone &&
                                host->pendingStep().empty();
    driver.perform(window, Cmd::undoStep);
    SelfTest::check(each && groupUnchanged,
                    "with layers picked, each one's fill is set, one step; on a group nothing changes (" +
                        SelfTest::list(std::vector<bool>{each, groupUnchanged}) + ")");
    host.reset();
    driver.close(window);
}

} // namespace vintor::SharedChecks
