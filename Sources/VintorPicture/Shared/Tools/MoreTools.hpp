#pragma once

// More painting tools: the pencil, colour replacement, the two erasers beside
// the eraser, the paint bucket and the red eye tool.

#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vintor {

namespace Tools {

inline constexpr ToolId redEye{"redEyeTool", "redeye"};
inline constexpr ToolId pencil{"pencilTool", "pencil"};
inline constexpr ToolId colorReplace{"colorReplaceTool", "colorreplace"};
inline constexpr ToolId bgEraser{"bgEraserTool", "bgeraser"};
inline constexpr ToolId magicEraser{"magicEraserTool", "magiceraser"};
inline constexpr ToolId bucket{"bucketTool", "bucket"};

} // namespace Tools

// Hard-edged aliased strokes; with Auto Erase a stroke that starts on the
// foreground colour paints the background colour.
class PencilTool : public PaintTool {
public:
    PencilTool();
    explicit PencilTool(const ToolEntry& row);
    bool autoErase = false;
    // Decided at each press.
    bool erasing = false;

    void down(const PointerInfo& info) override;
    uint32_t strokeColour(bool onMask) const override;
    bool showsFlow() const override { return false; }
    bool showsMode() const override { return false; }
    std::vector<OptionItem> extraItems(const std::weak_ptr<ToolHost>& host) override;
};

class ColorReplaceTool : public PaintTool {
public:
    ColorReplaceTool();
    explicit ColorReplaceTool(const ToolEntry& row);
    // A place in modes(): 0 hue, 1 saturation, 2 color, 3 luminosity.
    int64_t mode = 2;
    bool once = false;
    // Per cent, 1...100.
    int64_t tolerance = 30;

    static const std::vector<BlendMode>& modes();

    StrokeKind strokeKind(bool) const override { return StrokeKind::colorReplace; }
    bool prepare(Stroke& stroke, const PointerInfo& info, Tiles& target) override;
    bool pixelsOnly() const override { return true; }
    bool showsFlow() const override { return false; }
    bool showsSmoothing() const override { return false; }
    bool showsMode() const override { return false; }
    std::vector<OptionItem> extraItems(const std::weak_ptr<ToolHost>& host) override;
};

class BackgroundEraserTool : public PaintTool {
public:
    BackgroundEraserTool();
    explicit BackgroundEraserTool(const ToolEntry& row);
    // 0...255.
    int64_t tolerance = 40;
    bool continuous = true;

    StrokeKind strokeKind(bool) const override { return StrokeKind::backgroundErase; }
    bool prepare(Stroke& stroke, const PointerInfo& info, Tiles& target) override;
    bool pixelsOnly() const override { return true; }
    bool showsFlow() const override { return false; }
    bool showsSmoothing() const override { return false; }
    std::vector<OptionItem> extraItems(const std::weak_ptr<ToolHost>& host) override;
};

class MagicEraserTool : public Tool {
public:
    MagicEraserTool();
    explicit MagicEraserTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
    int64_t tolerance = 32;
    bool contiguous = true;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    // One click clears the similar area around the pixel to transparency, as one step.
    void down(const PointerInfo& info) override;
};

class BucketTool : public Tool {
public:
    BucketTool();
    explicit BucketTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
    int64_t tolerance = 32;
    double opacity = 1;
    bool contiguous = true;
    bool allLayers = false;
    bool usePattern = false;
    // A place in the pattern list.
    int64_t pattern = 0;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    // One click floods the similar area around the pixel, through the selection, as one step.
    void down(const PointerInfo& info) override;

    // The patterns the bucket fills with, by name, in the pop-up's order.
    static std::vector<std::string> patternNames();
};

class RedEyeTool : public Tool {
public:
    RedEyeTool();
    explicit RedEyeTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;
    // The pupil's diameter in document pixels, 4...400.
    double size = 40;
    // Per cent.
    double darken = 50;
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    std::optional<double> cursorDiameter() const override { return size; }
    // The whole click: finds the reddest pixel near the point, grows the red
    // area from it within the pupil's box and takes the red out, one step.
    void down(const PointerInfo& info) override;
    // How red a pixel is, 0...1.
    static float redEyeScore(uint32_t pixel);
};

} // namespace vintor
