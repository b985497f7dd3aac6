#pragma once

// The pen tools, which draw the document's work path. The path editing comes
// later; the operations on the finished path are the pen's options.

#include "VintorPicture/Shared/Tools/Tools.hpp"

namespace vintor {

class PenTool : public Tool {
public:
    PenTool();
    explicit PenTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // The work path as a selection, filled, stroked with the brush, made into
    // a shape layer, or deleted. Nothing happens until paths can be drawn.
    void makeSelection();
    void fillPath();
    void strokePath();
    void makeShape();
    void deletePath();
};

// Clicks points that the path curves through.
class CurvaturePenTool : public Tool {
public:
    CurvaturePenTool();
    explicit CurvaturePenTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
};

} // namespace vintor
