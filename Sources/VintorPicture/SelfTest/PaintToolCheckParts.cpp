/*
 * Small steps for checks that use painting tools on a real window: choosing a tool, dragging with
 * it, reading the undo title and listing the tools behind one toolbox button. Those given a
 * QPointer test it first, as it turns null once the model is destroyed, and then do nothing or
 * return an empty string. The button helpers pass plain lists of ids between them.
 */
#include "VintorPicture/SelfTest/PaintToolCheckParts.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <algorithm>

namespace vintor::SelfTest {

std::string toolCheckUndo(const QPointer<PictureWindowModel>& c) {
    return c ? c->doc().history().undoTitle() : std::string();
}

void toolCheckDrag(const QPointer<PictureWindowModel>& c, const CheckWindow& window, QPointF from, QPointF to,
                   int64_t steps) {
    if (!c) return;
    drag(window, from, to, 1, steps);
    // The condition tests the pointer again each time, because the window may go during the wait
    // and busy would then be read through null.
    wait(5, [&c] { return !c || !c->busy; });
}

void toolCheckSelect(const QPointer<PictureWindowModel>& c, ToolId tool) {
    if (!c) return;
    if (const ToolPtr chosen = c->toolByField(tool)) c->selectTool(chosen.get());
}

std::vector<std::string> toolCheckButton(const PictureWindowModel& c, ToolId tool) {
    std::vector<std::string> ids;
    const ToolPtr owner = c.toolByField(tool);
    if (!owner) return ids;
    for (const ToolPtr& tool : c.tools())
        if (tool && tool->group == owner->group) ids.push_back(tool->id);
    return ids;
}

std::string toolCheckJoined(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

bool toolCheckHas(const std::vector<std::string>& ids, ToolId tool) {
    return std::find(ids.begin(), ids.end(), tool.id) != ids.end();
}

} // namespace vintor::SelfTest
