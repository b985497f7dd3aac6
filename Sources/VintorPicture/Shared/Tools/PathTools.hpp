#pragma once

// The tools that choose and reshape paths already drawn: path selection takes
// whole paths, direct selection their points and handles.

#include "VintorPicture/Shared/Tools/Tools.hpp"

namespace vintor {

class PathSelectTool : public Tool {
public:
    PathSelectTool();
    explicit PathSelectTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
};

class DirectSelectTool : public Tool {
public:
    DirectSelectTool();
    explicit DirectSelectTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
};

} // namespace vintor
