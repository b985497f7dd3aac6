#include "VintorPicture/Shared/Tools/TransformTool.hpp"

namespace vintor {

void TransformTool::queue() {
    if (auto h = host.lock()) h->redrawCanvas();
}

void TransformTool::render(bool) {}

} // namespace vintor
