#pragma once

// The frame tool draws frames that a placed picture fills. The frame drawer
// the canvas calls after the picture's border lives here too: frames and
// artboards of the document in unturned view space. It draws nothing until
// frames are built; the frame tool draws them itself while it is in use.

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/View/ViewMaths.hpp"

class QPainter;

namespace vintor {

class FrameTool : public Tool {
public:
    FrameTool();
    explicit FrameTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // The next frame is elliptical rather than rectangular.
    bool ellipse = false;

    // With outlines off only what a frame shows on its own is drawn.
    static void drawFrames(QPainter& painter, const ViewState& view, const Document& document, bool outlines);
    // The frame tool: the canvas leaves the frames to it.
    static bool isFrameTool(const Tool* tool);
};

} // namespace vintor
