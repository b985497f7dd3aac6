#include "VintorPicture/Shared/Tools/TransformTool.hpp"

// Applying, cancelling, ending and finishing as they stood before the
// transform's targets were written; the file goes when they are.

namespace vintor {

void TransformTool::apply() {
    auto h = host.lock();
    if (!active || !h) return;
    if (changed) {
        render(false);
        // The last render kept an older preview: committing it would keep
        // something else than the handles show.
        if (!renderFailure.empty()) {
            h->toast(renderFailure, false);
            return;
        }
        h->commit(selectionOnly ? "Transform Selection" : "Free Transform");
    }
    end();
}

void TransformTool::cancel() {
    if (!active) return;
    if (auto h = host.lock()) h->revertHistory();
    end();
}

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
