#pragma once

// The selection tools that find edges for the user: quick selection paints
// over what is wanted, object selection boxes an object. Their segmentation
// comes later; they hold the settings their options change.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>

namespace vintor {

class QuickSelectTool : public Tool {
public:
    QuickSelectTool();
    explicit QuickSelectTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // 0 new, 1 add, 2 subtract.
    int64_t mode = 0;
    // The brush diameter in pixels.
    double size = 30;
    bool allLayers = false;
};

// Reads the window's shared SelectOptions for how its selection joins the old one.
class ObjectSelectTool : public Tool {
public:
    ObjectSelectTool();
    explicit ObjectSelectTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
};

} // namespace vintor
