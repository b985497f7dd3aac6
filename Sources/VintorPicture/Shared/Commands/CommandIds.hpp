/*
 * Gives each command a compile-time constant that wraps its action text, so a misspelt command
 * fails to compile instead of silently matching nothing. The constants carry no behaviour: the
 * table in CommandDefs.cpp joins each to its title, key and place in recorded actions, and
 * DesktopMenus.cpp compares them with the actions of menu entries. Both go by the text, so two
 * constants must never share one. Changing a text also cuts off the stored shortcuts and recorded
 * actions that still hold the old one.
 */
#pragma once

// The name of every command: Cmd::mergeDown stands for the action
// "mergeDown:" that menu data, stored shortcuts, recorded actions and the
// self-check use. Code names a command by its constant, never by the text.

#include <string_view>

namespace vintor {

// A view, not an owner. The constants below point at string literals and stay valid for the whole
// run, but an id made from text built at run time, as the desktop menus do from an entry's action,
// must not outlive that text.
struct CommandId {
    // The action message with its trailing colon.
    std::string_view action;
    // Compares the characters, not the addresses, so an id made from a menu entry's action equals
    // the constant with the same text. That is what lets std::find look for one in a list of
    // constants.
    constexpr bool operator==(const CommandId&) const = default;
};

namespace Cmd {

// This and the next two each serve many items, one per adjustment or filter kind, so their
// definitions have no title or key. The action alone does not tell which kind an item stands for.
inline constexpr CommandId newAdjustmentLayerMenu{"newAdjustmentLayerMenu:"};
inline constexpr CommandId runAdjustmentMenu{"runAdjustmentMenu:"};
inline constexpr CommandId runFilterMenu{"runFilterMenu:"};
inline constexpr CommandId hide{"hide:"};
inline constexpr CommandId hideOtherApplications{"hideOtherApplications:"};
inline constexpr CommandId unhideAllApplications{"unhideAllApplications:"};
inline constexpr CommandId showAbout{"showAbout:"};
inline constexpr CommandId showSettings{"showSettings:"};
// Its definition reads "Quit {app}", but the desktop menu bar moves the item to the end of the
// File menu and titles it plain "Quit".
inline constexpr CommandId terminate{"terminate:"};
inline constexpr CommandId newDocument{"newDocument:"};
inline constexpr CommandId openDocument{"openDocument:"};
inline constexpr CommandId clearRecentDocuments{"clearRecentDocuments:"};
inline constexpr CommandId performClose{"performClose:"};
inline constexpr CommandId closeAllPictures{"closeAllPictures:"};
inline constexpr CommandId saveDocument{"saveDocument:"};
inline constexpr CommandId saveDocumentAs{"saveDocumentAs:"};
inline constexpr CommandId exportPicture{"exportPicture:"};
inline constexpr CommandId saveForWeb{"saveForWeb:"};
inline constexpr CommandId exportLayersToFiles{"exportLayersToFiles:"};
inline constexpr CommandId exportArtboardsToFiles{"exportArtboardsToFiles:"};
// Never a step in an action, like undoStep, redoStep and showSettings. A stored path may still
// name it by a title that begins with "Revert".
inline constexpr CommandId revertDocumentToSaved{"revertDocumentToSaved:"};
inline constexpr CommandId placeEmbedded{"placeEmbedded:"};
// Runs actions itself, as photomerge does, so neither is a step that an action plays.
inline constexpr CommandId batch{"batch:"};
inline constexpr CommandId photomerge{"photomerge:"};
inline constexpr CommandId printPicture{"printPicture:"};
inline constexpr CommandId undoStep{"undoStep:"};
inline constexpr CommandId redoStep{"redoStep:"};
inline constexpr CommandId cut{"cut:"};
// Counts as a step although the picture stays as it was, and so does copyMerged; cut has no such
// exception and is a plain step.
inline constexpr CommandId copy{"copy:"};
inline constexpr CommandId copyMerged{"copyMerged:"};
inline constexpr CommandId paste{"paste:"};
inline constexpr CommandId clearPixels{"clearPixels:"};
inline constexpr CommandId fillDialog{"fillDialog:"};
inline constexpr CommandId contentAwareFill{"contentAwareFill:"};
inline constexpr CommandId fillForeground{"fillForeground:"};
inline constexpr CommandId fillBackground{"fillBackground:"};
inline constexpr CommandId strokeSelection{"strokeSelection:"};
inline constexpr CommandId definePattern{"definePattern:"};
inline constexpr CommandId keyboardShortcuts{"keyboardShortcuts:"};
inline constexpr CommandId defineCustomShape{"defineCustomShape:"};
// Unlike the other names ending in Menu, this is one ordinary item with its own title and key,
// Ctrl+Alt+Shift+C.
inline constexpr CommandId contentAwareScaleMenu{"contentAwareScaleMenu:"};
inline constexpr CommandId freeTransform{"freeTransform:"};
inline constexpr CommandId puppetWarp{"puppetWarp:"};
inline constexpr CommandId perspectiveWarp{"perspectiveWarp:"};
inline constexpr CommandId transformFlipH{"transformFlipH:"};
inline constexpr CommandId transformFlipV{"transformFlipV:"};
inline constexpr CommandId transformRotateCW{"transformRotateCW:"};
inline constexpr CommandId transformRotateCCW{"transformRotateCCW:"};
inline constexpr CommandId transformRotate180{"transformRotate180:"};
inline constexpr CommandId transformDistort{"transformDistort:"};
inline constexpr CommandId transformPerspective{"transformPerspective:"};
inline constexpr CommandId transformWarp{"transformWarp:"};
inline constexpr CommandId autoAlignDialog{"autoAlignDialog:"};
inline constexpr CommandId autoBlendDialog{"autoBlendDialog:"};
inline constexpr CommandId matchColor{"matchColor:"};
inline constexpr CommandId replaceColor{"replaceColor:"};
inline constexpr CommandId autoTone{"autoTone:"};
inline constexpr CommandId toGrayscale{"toGrayscale:"};
// Play goes on in the picture this opens, not the one it started from. duplicateLayer is a plain
// step and has no such switch.
inline constexpr CommandId duplicateImage{"duplicateImage:"};
inline constexpr CommandId imageSize{"imageSize:"};
inline constexpr CommandId canvasSize{"canvasSize:"};
// Its title "90° Clockwise" is also that of rotateView90CW, and rotate180 shares "180°" with
// rotateView180. A title alone therefore cannot identify these commands; the action can.
inline constexpr CommandId rotate90CW{"rotate90CW:"};
inline constexpr CommandId rotate90CCW{"rotate90CCW:"};
inline constexpr CommandId rotate180{"rotate180:"};
inline constexpr CommandId rotateArbitrary{"rotateArbitrary:"};
inline constexpr CommandId flipCanvasH{"flipCanvasH:"};
inline constexpr CommandId flipCanvasV{"flipCanvasV:"};
inline constexpr CommandId cropToSelection{"cropToSelection:"};
inline constexpr CommandId trim{"trim:"};
// One item per tag, as for distributeMenu and showPanelFromMenu, so the definition leaves title
// and key to the items.
inline constexpr CommandId alignMenu{"alignMenu:"};
inline constexpr CommandId distributeMenu{"distributeMenu:"};
inline constexpr CommandId newLayer{"newLayer:"};
inline constexpr CommandId duplicateLayer{"duplicateLayer:"};
inline constexpr CommandId layerViaCopy{"layerViaCopy:"};
inline constexpr CommandId layerViaCut{"layerViaCut:"};
inline constexpr CommandId deleteLayer{"deleteLayer:"};
inline constexpr CommandId renameLayerDialog{"renameLayerDialog:"};
inline constexpr CommandId newGroup{"newGroup:"};
inline constexpr CommandId newArtboardDialog{"newArtboardDialog:"};
inline constexpr CommandId artboardFromLayers{"artboardFromLayers:"};
inline constexpr CommandId layerStyle{"layerStyle:"};
inline constexpr CommandId blendingOptions{"blendingOptions:"};
inline constexpr CommandId clearLayerStyle{"clearLayerStyle:"};
inline constexpr CommandId maskRevealAll{"maskRevealAll:"};
inline constexpr CommandId maskHideAll{"maskHideAll:"};
inline constexpr CommandId maskRevealSelection{"maskRevealSelection:"};
inline constexpr CommandId maskHideSelection{"maskHideSelection:"};
inline constexpr CommandId toggleMaskEnabled{"toggleMaskEnabled:"};
inline constexpr CommandId applyMask{"applyMask:"};
inline constexpr CommandId deleteMask{"deleteMask:"};
inline constexpr CommandId toggleEditMask{"toggleEditMask:"};
inline constexpr CommandId toggleClip{"toggleClip:"};
inline constexpr CommandId rasterizeLayer{"rasterizeLayer:"};
inline constexpr CommandId convertToSmartObject{"convertToSmartObject:"};
inline constexpr CommandId removeBackground{"removeBackground:"};
inline constexpr CommandId lockAlpha{"lockAlpha:"};
inline constexpr CommandId lockPixels{"lockPixels:"};
inline constexpr CommandId lockPosition{"lockPosition:"};
// Titled just "All", the same as selectAll, so the two can be told apart only by action or by the
// menu they stand in.
inline constexpr CommandId lockAll{"lockAll:"};
inline constexpr CommandId toggleLayerVisible{"toggleLayerVisible:"};
inline constexpr CommandId bringToFront{"bringToFront:"};
inline constexpr CommandId bringForward{"bringForward:"};
inline constexpr CommandId sendBackward{"sendBackward:"};
inline constexpr CommandId sendToBack{"sendToBack:"};
inline constexpr CommandId linkLayers{"linkLayers:"};
inline constexpr CommandId unlinkLayers{"unlinkLayers:"};
inline constexpr CommandId selectLinked{"selectLinked:"};
inline constexpr CommandId mergeDown{"mergeDown:"};
inline constexpr CommandId mergeVisible{"mergeVisible:"};
inline constexpr CommandId flattenImage{"flattenImage:"};
inline constexpr CommandId selectAll{"selectAll:"};
inline constexpr CommandId deselect{"deselect:"};
inline constexpr CommandId reselect{"reselect:"};
inline constexpr CommandId selectInverse{"selectInverse:"};
inline constexpr CommandId colorRange{"colorRange:"};
inline constexpr CommandId selectSubject{"selectSubject:"};
inline constexpr CommandId selectSky{"selectSky:"};
inline constexpr CommandId focusArea{"focusArea:"};
inline constexpr CommandId growSelection{"growSelection:"};
inline constexpr CommandId similarSelection{"similarSelection:"};
inline constexpr CommandId transformSelection{"transformSelection:"};
// The "(Q)" in its title is plain text; the definition gives it no default key.
inline constexpr CommandId toggleQuickMask{"toggleQuickMask:"};
inline constexpr CommandId refineEdge{"refineEdge:"};
inline constexpr CommandId selectActiveLayerPixels{"selectActiveLayerPixels:"};
inline constexpr CommandId featherSelection{"featherSelection:"};
inline constexpr CommandId expandSelection{"expandSelection:"};
inline constexpr CommandId contractSelection{"contractSelection:"};
inline constexpr CommandId borderSelection{"borderSelection:"};
inline constexpr CommandId smoothSelection{"smoothSelection:"};
inline constexpr CommandId loadSelectionDialog{"loadSelectionDialog:"};
inline constexpr CommandId saveSelectionDialog{"saveSelectionDialog:"};
inline constexpr CommandId lastFilter{"lastFilter:"};
inline constexpr CommandId cameraRawFilter{"cameraRawFilter:"};
inline constexpr CommandId liquify{"liquify:"};
inline constexpr CommandId lensCorrection{"lensCorrection:"};
inline constexpr CommandId zoomIn{"zoomIn:"};
inline constexpr CommandId zoomOut{"zoomOut:"};
inline constexpr CommandId zoomToFit{"zoomToFit:"};
inline constexpr CommandId zoomActual{"zoomActual:"};
inline constexpr CommandId zoom200{"zoom200:"};
inline constexpr CommandId resetView{"resetView:"};
inline constexpr CommandId rotateView15CW{"rotateView15CW:"};
inline constexpr CommandId rotateView15CCW{"rotateView15CCW:"};
inline constexpr CommandId rotateView90CW{"rotateView90CW:"};
inline constexpr CommandId rotateView90CCW{"rotateView90CCW:"};
inline constexpr CommandId rotateView180{"rotateView180:"};
// Its default is Ctrl+Meta+H. Where a menu entry carries that key, dropMeta turns it into Ctrl+H
// if that is free and otherwise leaves the item without a key.
inline constexpr CommandId toggleSelectionEdges{"toggleSelectionEdges:"};
inline constexpr CommandId toggleRulers{"toggleRulers:"};
inline constexpr CommandId toggleGrid{"toggleGrid:"};
inline constexpr CommandId toggleGuides{"toggleGuides:"};
inline constexpr CommandId toggleSnap{"toggleSnap:"};
inline constexpr CommandId toggleLockGuides{"toggleLockGuides:"};
inline constexpr CommandId newGuide{"newGuide:"};
inline constexpr CommandId clearGuides{"clearGuides:"};
inline constexpr CommandId toggleLayersPanel{"toggleLayersPanel:"};
inline constexpr CommandId toggleOptionsBar{"toggleOptionsBar:"};
inline constexpr CommandId toggleInspector{"toggleInspector:"};
// The desktop menu bar replaces the default Ctrl+Meta+F with F11 before it strips Meta, so this
// item never competes for Ctrl+F there.
inline constexpr CommandId toggleFullScreen{"toggleFullScreen:"};
inline constexpr CommandId showPanelFromMenu{"showPanelFromMenu:"};
inline constexpr CommandId brushSettings{"brushSettings:"};
inline constexpr CommandId toggleTimeline{"toggleTimeline:"};
inline constexpr CommandId performMiniaturize{"performMiniaturize:"};
// Left out of the desktop menu bar together with arrangeInFront, though both keep their
// definitions.
inline constexpr CommandId performZoom{"performZoom:"};
inline constexpr CommandId arrangeInFront{"arrangeInFront:"};
// Not the same as keyboardShortcuts, whose title differs only by an ellipsis. The desktop bar
// gives this one Ctrl+/ in place of Ctrl+?.
inline constexpr CommandId showShortcuts{"showShortcuts:"};
inline constexpr CommandId visitWebsite{"visitWebsite:"};
inline constexpr CommandId checkForUpdates{"checkForUpdates:"};
// This and the next two have no menu item, yet they need rows in the table all the same: without
// one, CommandDefs::of would throw for them.
inline constexpr CommandId saveDocumentTo{"saveDocumentTo:"};
inline constexpr CommandId toggleLink{"toggleLink:"};
inline constexpr CommandId addMaskButton{"addMaskButton:"};
// From here on the items are made at run time and titled there. They still count as menu items, so
// inMenu stays true although the definitions have no title.
inline constexpr CommandId choose{"choose:"};
inline constexpr CommandId reset{"reset:"};
inline constexpr CommandId newWorkspace{"newWorkspace:"};
inline constexpr CommandId deleteWorkspace{"deleteWorkspace:"};
inline constexpr CommandId placeFromLibrary{"placeFromLibrary:"};
inline constexpr CommandId makeKeyAndOrderFront{"makeKeyAndOrderFront:"};

} // namespace Cmd

} // namespace vintor
