#pragma once

// The tools that choose and reshape paths already drawn: path selection takes
// whole figures, direct selection their points and handles. Both write the
// work path back on every drag step and record one step when the drag ends.

#include "VintorPicture/Shared/Tools/PathOverlay.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <cstdint>
#include <optional>

namespace vintor {

namespace Tools {

inline constexpr ToolId pathSelect{"pathSelectTool", "pathselect"};
inline constexpr ToolId directSelect{"directSelectTool", "directselect"};

} // namespace Tools

class PathSelectTool : public Tool {
public:
    PathSelectTool();
    explicit PathSelectTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // The chosen figure's index, and the work path when it was chosen (or last
    // written here): the choice counts only while the work path still equals it.
    std::optional<int64_t> chosen;
    std::optional<PathData> chosenIn;
    ToolPoint from;
    bool moving = false;
    bool moved = false;
    VectorPath path;

    // Sets the choice, taking note of the work path it belongs to.
    void choose(std::optional<int64_t> figure);
    // The choice while it still counts; none once the work path changed elsewhere.
    std::optional<int64_t> stillChosen() const;

    bool busy() const override { return moving; }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    bool keyDown(const ToolKey& key) override;
    void finish() override { moving = false; }
    void activate() override;
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;

private:
    void writeBack();
};

class DirectSelectTool : public Tool {
public:
    DirectSelectTool();
    explicit DirectSelectTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    std::optional<PathNodeRef> chosen;
    std::optional<PathData> chosenIn;
    // What the press drags.
    PenTool::Part part = PenTool::Part::node;
    ToolPoint from;
    bool moved = false;
    bool holding = false;
    VectorPath path;

    void choose(std::optional<PathNodeRef> point);
    // The choice's node in the tool's path; null when it is out of range or none.
    PathNodePtr node(std::optional<PathNodeRef> choice) const;
    // The choice while it still counts and its node exists.
    std::optional<PathNodeRef> stillChosen() const;

    bool busy() const override { return holding; }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    bool keyDown(const ToolKey& key) override;
    void finish() override { holding = false; }
    void activate() override;
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;

private:
    void writeBack();
};

} // namespace vintor
