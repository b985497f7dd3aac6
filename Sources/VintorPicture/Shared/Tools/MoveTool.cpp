#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <cmath>
#include <optional>

namespace vintor {

MoveTool::MoveTool() : MoveTool(toolRow("move")) {}
MoveTool::MoveTool(const ToolEntry& row) : Tool(row) {}

void MoveTool::down(const PointerInfo& info) {
    finish();
    Document* d = doc();
    if (!d || !d->active) return;
    moving = d->withLinked(d->pickedLayers());
    snapBox = {};
    for (const LayerPtr& layer : moving) snapBox = snapBox.unionWith(layer->bounds());
    dragging = true;
    start = info.doc;
    movedX = movedY = 0;
}

void MoveTool::move(const PointerInfo& info, bool pressed) {
    if (!dragging || !pressed) return;
    auto h = host.lock();
    if (!h) return;
    double fx = info.doc.x - start.x, fy = info.doc.y - start.y;
    if (!snapBox.isEmpty()) {
        // The edge or centre nearest to something it snaps to pulls the whole box.
        const auto correction = [&](double low, double high, double offset, bool vertical) {
            std::optional<double> best;
            for (double edge : {low + offset, high + offset, (low + high) / 2 + offset}) {
                // The host gives the value back when nothing is near.
                const double d = h->snapValue(edge, vertical, true) - edge;
                if (d != 0 && (!best || std::fabs(d) < std::fabs(*best))) best = d;
            }
            return best.value_or(0);
        };
        fx += correction(double(snapBox.x), double(snapBox.x + snapBox.w), fx, true);
        fy += correction(double(snapBox.y), double(snapBox.y + snapBox.h), fy, false);
    }
    const int64_t dx = roundInt(fx), dy = roundInt(fy);
    if (dx == movedX && dy == movedY) return;
    for (const LayerPtr& layer : moving) DocOps::offset(*layer, dx - movedX, dy - movedY);
    movedX = dx;
    movedY = dy;
    h->document().invalidateAll();
    h->redrawCanvas();
}

void MoveTool::up(const PointerInfo& info) {
    if (!dragging) return;
    move(info, true);
    finish();
}

void MoveTool::finish() {
    if (!dragging) return;
    dragging = false;
    moving.clear();
    const bool moved = movedX != 0 || movedY != 0;
    movedX = movedY = 0;
    if (auto h = host.lock(); h && moved) h->commit("Move");
}

bool MoveTool::keyDown(const ToolKey& key) {
    if (dragging) return false;
    const int64_t step = key.shift ? 10 : 1;
    int64_t dx = 0, dy = 0;
    switch (key.code) {
    case ToolKey::Code::left: dx = -step; break;
    case ToolKey::Code::right: dx = step; break;
    case ToolKey::Code::up: dy = -step; break;
    case ToolKey::Code::down: dy = step; break;
    default: return false;
    }
    auto h = host.lock();
    Document* d = doc();
    if (!h || !d || !d->active) return true;
    for (const LayerPtr& layer : d->withLinked(d->pickedLayers())) DocOps::offset(*layer, dx, dy);
    d->invalidateAll();
    h->redrawCanvas();
    h->commit("Nudge");
    return true;
}

} // namespace vintor
