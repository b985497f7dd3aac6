#pragma once

// The name of every tool of the tool table: Tools::burn stands for the row
// whose window field is "burnTool" and whose tool is "burn". Code names a tool
// by its constant, never by the text.

#include <string_view>

namespace vintor {

struct ToolId {
    // The window's field that holds the tool ("burnTool").
    std::string_view field;
    // The tool's own id ("burn"), which its option items' ids start with.
    std::string_view id;
    constexpr bool operator==(const ToolId&) const = default;
};

namespace Tools {

inline constexpr ToolId move{"moveTool", "move"};
inline constexpr ToolId marquee{"marqueeTool", "marquee"};
inline constexpr ToolId ellipse{"ellipseTool", "ellipse"};
inline constexpr ToolId lasso{"lassoTool", "lasso"};
inline constexpr ToolId polyLasso{"polyLassoTool", "polylasso"};
inline constexpr ToolId objectSelect{"objectSelectTool", "objectselect"};
inline constexpr ToolId quickSelect{"quickSelectTool", "quickselect"};
inline constexpr ToolId wand{"wandTool", "wand"};
inline constexpr ToolId crop{"cropTool", "crop"};
inline constexpr ToolId perspectiveCrop{"perspectiveCropTool", "perspcrop"};
inline constexpr ToolId frame{"frameTool", "frame"};
inline constexpr ToolId eyedropper{"eyedropperTool", "eyedropper"};
inline constexpr ToolId ruler{"rulerTool", "ruler"};
inline constexpr ToolId spotHeal{"spotHealTool", "spotheal"};
inline constexpr ToolId heal{"healTool", "heal"};
inline constexpr ToolId patch{"patchTool", "patch"};
inline constexpr ToolId contentMove{"contentMoveTool", "camove"};
inline constexpr ToolId redEye{"redEyeTool", "redeye"};
inline constexpr ToolId brush{"brushTool", "brush"};
inline constexpr ToolId pencil{"pencilTool", "pencil"};
inline constexpr ToolId colorReplace{"colorReplaceTool", "colorreplace"};
inline constexpr ToolId mixerBrush{"mixerBrushTool", "mixer"};
inline constexpr ToolId stamp{"stampTool", "stamp"};
inline constexpr ToolId patternStamp{"patternStampTool", "patternstamp"};
inline constexpr ToolId historyBrush{"historyBrushTool", "historybrush"};
inline constexpr ToolId eraser{"eraserTool", "eraser"};
inline constexpr ToolId bgEraser{"bgEraserTool", "bgeraser"};
inline constexpr ToolId magicEraser{"magicEraserTool", "magiceraser"};
inline constexpr ToolId gradient{"gradientTool", "gradient"};
inline constexpr ToolId bucket{"bucketTool", "bucket"};
inline constexpr ToolId blur{"blurTool", "blur"};
inline constexpr ToolId sharpen{"sharpenTool", "sharpen"};
inline constexpr ToolId smudge{"smudgeTool", "smudge"};
inline constexpr ToolId dodge{"dodgeTool", "dodge"};
inline constexpr ToolId burn{"burnTool", "burn"};
inline constexpr ToolId sponge{"spongeTool", "sponge"};
inline constexpr ToolId pen{"penTool", "pen"};
inline constexpr ToolId curvaturePen{"curvaturePenTool", "curvaturepen"};
inline constexpr ToolId type{"typeTool", "text"};
inline constexpr ToolId pathSelect{"pathSelectTool", "pathselect"};
inline constexpr ToolId directSelect{"directSelectTool", "directselect"};
inline constexpr ToolId shape{"shapeTool", "shape"};
inline constexpr ToolId hand{"handTool", "hand"};
inline constexpr ToolId rotateView{"rotateViewTool", "rotateview"};
inline constexpr ToolId zoom{"zoomTool", "zoom"};
inline constexpr ToolId transform{"transformTool", "transform"};

} // namespace Tools

} // namespace vintor
