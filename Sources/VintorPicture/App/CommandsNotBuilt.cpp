// The menu's actions that no command answers yet. Their items stay disabled;
// an action leaves this list when its record is added in its area's file.

#include "VintorPicture/App/Commands.hpp"

namespace vintor {

const std::vector<std::string>& Commands::notBuilt() {
    static const std::vector<std::string> actions = {
        // File
        "saveForWeb:", "exportArtboardsToFiles:", "batch:", "photomerge:",
        // Edit
        "contentAwareFill:",
        "defineCustomShape:", "contentAwareScaleMenu:", "freeTransform:", "puppetWarp:", "perspectiveWarp:",
        "transformFlipH:", "transformFlipV:", "transformRotateCW:", "transformRotateCCW:", "transformRotate180:",
        "autoAlignDialog:", "autoBlendDialog:",
        // Layer
        "newArtboardDialog:", "artboardFromLayers:", "layerStyle:",
        "blendingOptions:", "clearLayerStyle:", "convertToSmartObject:", "removeBackground:",
        // Select
        "selectSubject:", "selectSky:", "focusArea:", "transformSelection:", "refineEdge:", "smoothSelection:",
        // Filter
        "cameraRawFilter:",
        // Window
        "toggleTimeline:",
    };
    return actions;
}

} // namespace vintor
