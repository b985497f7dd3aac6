// The menu's actions that no command answers yet. Their items stay disabled;
// an action leaves this list when its record is added in its area's file.

#include "VintorPicture/App/Commands.hpp"

namespace vintor {

const std::vector<std::string>& Commands::notBuilt() {
    static const std::vector<std::string> actions = {
        // File
        "saveForWeb:", "exportArtboardsToFiles:", "placeEmbedded:", "batch:", "photomerge:",
        // Edit
        "cut:", "copy:", "copyMerged:", "paste:", "contentAwareFill:",
        "defineCustomShape:", "contentAwareScaleMenu:", "freeTransform:", "puppetWarp:", "perspectiveWarp:",
        "transformFlipH:", "transformFlipV:", "transformRotateCW:", "transformRotateCCW:", "transformRotate180:",
        "autoAlignDialog:", "autoBlendDialog:",
        // Image
        "runAdjustmentMenu:", "matchColor:", "replaceColor:", "autoTone:", "toGrayscale:", "duplicateImage:",
        "imageSize:", "canvasSize:", "rotate90CW:", "rotate90CCW:", "rotate180:", "rotateArbitrary:", "flipCanvasH:",
        "flipCanvasV:", "cropToSelection:", "trim:",
        // Layer
        "newLayer:", "duplicateLayer:", "layerViaCopy:", "layerViaCut:", "deleteLayer:",
        "newGroup:", "newArtboardDialog:", "artboardFromLayers:", "newAdjustmentLayerMenu:", "layerStyle:",
        "blendingOptions:", "clearLayerStyle:", "maskRevealAll:", "maskHideAll:", "maskRevealSelection:",
        "maskHideSelection:", "toggleMaskEnabled:", "applyMask:", "deleteMask:", "toggleEditMask:", "toggleClip:",
        "rasterizeLayer:", "convertToSmartObject:", "removeBackground:", "lockAlpha:", "lockPixels:",
        "lockPosition:", "lockAll:", "toggleLayerVisible:", "alignMenu:", "distributeMenu:", "bringToFront:",
        "bringForward:", "sendBackward:", "sendToBack:", "linkLayers:", "unlinkLayers:", "selectLinked:",
        "mergeDown:", "mergeVisible:", "flattenImage:",
        // Select
        "selectAll:", "deselect:", "reselect:", "selectInverse:", "colorRange:", "selectSubject:", "selectSky:",
        "focusArea:", "growSelection:", "similarSelection:", "transformSelection:", "toggleQuickMask:",
        "refineEdge:", "selectActiveLayerPixels:", "featherSelection:", "expandSelection:", "contractSelection:",
        "borderSelection:", "smoothSelection:", "loadSelectionDialog:", "saveSelectionDialog:",
        // Filter
        "lastFilter:", "cameraRawFilter:", "liquify:", "lensCorrection:", "runFilterMenu:",
        // Window
        "brushSettings:", "toggleTimeline:",
    };
    return actions;
}

} // namespace vintor
