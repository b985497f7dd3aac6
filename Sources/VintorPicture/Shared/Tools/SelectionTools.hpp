#pragma once

// The marquees and the lassos. The wand, the eyedropper and the move tool
// have their own headers, included here for the tool table.

#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"

#include <cstdint>

namespace vintor {

// The rectangular and the elliptical marquee; the shared SelectOptions say
// how a new selection joins the old one.
class MarqueeTool : public Tool {
public:
    // The rectangular marquee.
    MarqueeTool();
    // The row decides the shape: the "ellipse" row is the elliptical marquee.
    explicit MarqueeTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    bool ellipse = false;
};

// The freehand lasso and the polygonal lasso.
class LassoTool : public Tool {
public:
    // The freehand lasso.
    LassoTool();
    // The "polylasso" row clicks from corner to corner.
    explicit LassoTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    bool polygonal = false;
};

} // namespace vintor
