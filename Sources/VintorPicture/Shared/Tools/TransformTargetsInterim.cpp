#include "VintorPicture/Shared/Tools/TransformTool.hpp"

// Ending and finishing as they stood before the transform's targets were
// written; the file goes when they are.

namespace vintor {

void TransformTool::end() {
    active = false;
    changed = false;
    selectionOnly = false;
    grab = -1;
    if (auto h = host.lock()) h->redrawCanvas();
}

void TransformTool::finish() {
    if (!active) return;
    if (changed) {
        render(false);
        if (auto h = host.lock()) h->commit(selectionOnly ? "Transform Selection" : "Free Transform");
    }
    end();
}

} // namespace vintor
