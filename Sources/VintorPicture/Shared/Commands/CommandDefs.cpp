/*
 * Holds the one table that gives commands their titles, default keys and treatment in recorded
 * actions, and answers lookups in it. A caller starts from an action text through find or from a
 * constant through of, gets a row that lives as long as the program, and passes it to title for
 * the text to show. Lookups go by the action text because titles repeat between rows. The table is
 * constant, so the functions can be called in any order.
 */
#include "VintorPicture/Shared/Commands/CommandDefs.hpp"

#include <stdexcept>

namespace vintor {

namespace {

// The stored keys of the function keys (U+F703 + n) and of Delete (U+0008).
constexpr std::string_view keyF2 = "\uF705";
// 0xF703 + 5 is 0xF708. Two rows share this key and differ by modifier: Fill takes it with Shift,
// Brush Settings takes it bare.
constexpr std::string_view keyF5 = "\uF708";
constexpr std::string_view keyF6 = "\uF709";
// 0xF703 + 12 is 0xF70F: the number of the key is decimal, the code hexadecimal.
constexpr std::string_view keyF12 = "\uF70F";
// One control character, unlike the private-use codes of the function keys. Three fills share it
// and only the modifiers tell them apart: Shift for content-aware, Alt for foreground, Ctrl for
// background.
constexpr std::string_view keyDelete = "\b";

// What a stored path may call the commands that are never steps.
constexpr std::string_view undoNames[] = {"Undo", "Step Backward"};
// These are beginnings of titles, so "Redo" also stands for a retitled item such as "Redo Brush".
// The arrays sit at namespace scope because the rows hold only spans of them, which must stay
// valid as long as the table does.
constexpr std::string_view redoNames[] = {"Redo", "Step Forward"};
constexpr std::string_view revertNames[] = {"Revert"};
constexpr std::string_view settingsNames[] = {"Settings", "Preferences"};

// Values go by position: id, title, key, modifiers, inMenu, inAction, storedAs. A row that needs a
// later value must fill the ones before it, which is why Batch writes {}, {}, true ahead of
// runsActions. A short row such as Flatten Image gets no key, counts as a menu item and is a plain
// step. The order here is the menu order that all() promises, so a new row belongs beside its menu
// neighbours. Give an action one row only, since a search stops at the first match.
constexpr CommandDef definitions[] = {
    {Cmd::hide, "Hide {app}", "h", Mods::ctrl},
    {Cmd::hideOtherApplications, "Hide Others", "h", Mods::ctrlAlt},
    {Cmd::unhideAllApplications, "Show All"},
    {Cmd::showAbout, "About {app}"},
    {Cmd::showSettings, "Settings…", ",", Mods::ctrl, true, InAction::never, settingsNames},
    {Cmd::terminate, "Quit {app}", "q", Mods::ctrl},
    {Cmd::newDocument, "New…", "n", Mods::ctrl},
    {Cmd::openDocument, "Open…", "o", Mods::ctrl},
    {Cmd::clearRecentDocuments, "Clear Menu"},
    {Cmd::performClose, "Close", "w", Mods::ctrl},
    {Cmd::closeAllPictures, "Close All"},
    {Cmd::saveDocument, "Save", "s", Mods::ctrl},
    {Cmd::saveDocumentAs, "Save As…", "s", Mods::ctrlShift},
    {Cmd::exportPicture, "Export As…", "w", Mods::ctrlAltShift},
    {Cmd::saveForWeb, "Save for Web (Legacy)…", "s", Mods::ctrlAltShift},
    {Cmd::exportLayersToFiles, "Layers to Files…"},
    {Cmd::exportArtboardsToFiles, "Artboards to Files…"},
    {Cmd::revertDocumentToSaved, "Revert to Saved", keyF12, Mods::none, true, InAction::never, revertNames},
    {Cmd::placeEmbedded, "Place Embedded…"},
    {Cmd::batch, "Batch…", {}, {}, true, InAction::runsActions},
    {Cmd::photomerge, "Photomerge…", {}, {}, true, InAction::runsActions},
    {Cmd::printPicture, "Print…", "p", Mods::ctrl},
    {Cmd::undoStep, "Undo", "z", Mods::ctrl, true, InAction::never, undoNames},
    {Cmd::redoStep, "Redo", "z", Mods::ctrlShift, true, InAction::never, redoNames},
    {Cmd::cut, "Cut", "x", Mods::ctrl},
    {Cmd::copy, "Copy", "c", Mods::ctrl, true, InAction::keepsPicture},
    {Cmd::copyMerged, "Copy Merged", "c", Mods::ctrlShift, true, InAction::keepsPicture},
    {Cmd::paste, "Paste", "v", Mods::ctrl},
    {Cmd::clearPixels, "Clear"},
    {Cmd::fillDialog, "Fill…", keyF5, Mods::shiftOnly},
    {Cmd::contentAwareFill, "Content-Aware Fill", keyDelete, Mods::shiftOnly},
    {Cmd::fillForeground, "Fill with Foreground Colour", keyDelete, Mods::altOnly},
    {Cmd::fillBackground, "Fill with Background Colour", keyDelete, Mods::ctrl},
    {Cmd::strokeSelection, "Stroke…"},
    {Cmd::definePattern, "Define Pattern…"},
    {Cmd::keyboardShortcuts, "Keyboard Shortcuts…", "k", Mods::ctrlAltShift},
    {Cmd::defineCustomShape, "Define Custom Shape…"},
    {Cmd::contentAwareScaleMenu, "Content-Aware Scale…", "c", Mods::ctrlAltShift},
    {Cmd::freeTransform, "Free Transform", "t", Mods::ctrl},
    {Cmd::puppetWarp, "Puppet Warp"},
    {Cmd::perspectiveWarp, "Perspective Warp"},
    {Cmd::transformFlipH, "Flip Horizontal"},
    {Cmd::transformFlipV, "Flip Vertical"},
    {Cmd::transformRotateCW, "Rotate 90° Clockwise"},
    {Cmd::transformRotateCCW, "Rotate 90° Counter Clockwise"},
    {Cmd::transformRotate180, "Rotate 180°"},
    {Cmd::transformDistort, "Distort"},
    {Cmd::transformPerspective, "Perspective"},
    {Cmd::transformWarp, "Warp"},
    {Cmd::autoAlignDialog, "Auto-Align Layers…"},
    {Cmd::autoBlendDialog, "Auto-Blend Layers…"},
    {Cmd::matchColor, "Match Color…"},
    {Cmd::replaceColor, "Replace Color…"},
    {Cmd::autoTone, "Auto Tone", "l", Mods::ctrlShift},
    {Cmd::toGrayscale, "Grayscale"},
    {Cmd::duplicateImage, "Duplicate", {}, {}, true, InAction::opensPicture},
    {Cmd::imageSize, "Image Size…", "i", Mods::ctrlAlt},
    {Cmd::canvasSize, "Canvas Size…", "c", Mods::ctrlAlt},
    {Cmd::rotate90CW, "90° Clockwise"},
    {Cmd::rotate90CCW, "90° Counter Clockwise"},
    {Cmd::rotate180, "180°"},
    {Cmd::rotateArbitrary, "Arbitrary…"},
    {Cmd::flipCanvasH, "Flip Canvas Horizontal"},
    {Cmd::flipCanvasV, "Flip Canvas Vertical"},
    {Cmd::cropToSelection, "Crop to Selection"},
    {Cmd::trim, "Trim Transparent Edges"},
    {Cmd::newLayer, "New Layer", "n", Mods::ctrlShift},
    {Cmd::duplicateLayer, "Duplicate Layer"},
    {Cmd::layerViaCopy, "Layer via Copy", "j", Mods::ctrl},
    {Cmd::layerViaCut, "Layer via Cut", "j", Mods::ctrlShift},
    {Cmd::deleteLayer, "Delete Layer"},
    {Cmd::renameLayerDialog, "Rename Layer…", keyF2, Mods::none},
    {Cmd::newGroup, "New Group", "g", Mods::ctrl},
    {Cmd::newArtboardDialog, "New Artboard…"},
    {Cmd::artboardFromLayers, "Artboard from Layers"},
    {Cmd::layerStyle, "Layer Style…"},
    {Cmd::blendingOptions, "Blending Options…"},
    {Cmd::clearLayerStyle, "Clear Layer Style"},
    {Cmd::maskRevealAll, "Reveal All"},
    {Cmd::maskHideAll, "Hide All"},
    {Cmd::maskRevealSelection, "From Selection"},
    {Cmd::maskHideSelection, "Hide Selection"},
    {Cmd::toggleMaskEnabled, "Disable Layer Mask"},
    {Cmd::applyMask, "Apply"},
    {Cmd::deleteMask, "Delete"},
    {Cmd::toggleEditMask, "Paint on Mask", "\\", Mods::ctrl},
    {Cmd::toggleClip, "Create Clipping Mask", "g", Mods::ctrlAlt},
    {Cmd::rasterizeLayer, "Rasterize"},
    {Cmd::convertToSmartObject, "Convert to Smart Object"},
    {Cmd::removeBackground, "Remove Background"},
    {Cmd::lockAlpha, "Transparent Pixels"},
    {Cmd::lockPixels, "Image Pixels"},
    {Cmd::lockPosition, "Position"},
    {Cmd::lockAll, "All"},
    {Cmd::toggleLayerVisible, "Show / Hide Layer"},
    {Cmd::bringToFront, "Bring to Front", "]", Mods::ctrlShift},
    {Cmd::bringForward, "Bring Forward", "]", Mods::ctrl},
    {Cmd::sendBackward, "Send Backward", "[", Mods::ctrl},
    {Cmd::sendToBack, "Send to Back", "[", Mods::ctrlShift},
    {Cmd::linkLayers, "Link Layers"},
    {Cmd::unlinkLayers, "Unlink Layers"},
    {Cmd::selectLinked, "Select Linked Layers"},
    {Cmd::mergeDown, "Merge Down", "e", Mods::ctrl},
    {Cmd::mergeVisible, "Merge Visible", "e", Mods::ctrlShift},
    {Cmd::flattenImage, "Flatten Image"},
    {Cmd::selectAll, "All", "a", Mods::ctrl},
    {Cmd::deselect, "Deselect", "d", Mods::ctrl},
    {Cmd::reselect, "Reselect", "d", Mods::ctrlShift},
    {Cmd::selectInverse, "Inverse", "i", Mods::ctrlShift},
    {Cmd::colorRange, "Color Range…"},
    {Cmd::selectSubject, "Subject"},
    {Cmd::selectSky, "Sky"},
    {Cmd::focusArea, "Focus Area…"},
    {Cmd::growSelection, "Grow"},
    {Cmd::similarSelection, "Similar"},
    {Cmd::transformSelection, "Transform Selection"},
    {Cmd::toggleQuickMask, "Quick Mask  (Q)"},
    {Cmd::refineEdge, "Refine Edge…", "r", Mods::ctrlAlt},
    {Cmd::selectActiveLayerPixels, "Layer's Pixels"},
    {Cmd::featherSelection, "Feather…", keyF6, Mods::shiftOnly},
    {Cmd::expandSelection, "Expand…"},
    {Cmd::contractSelection, "Contract…"},
    {Cmd::borderSelection, "Border…"},
    {Cmd::smoothSelection, "Smooth…"},
    {Cmd::loadSelectionDialog, "Load Selection…"},
    {Cmd::saveSelectionDialog, "Save Selection…"},
    {Cmd::lastFilter, "Last Filter", "f", Mods::ctrlAlt},
    {Cmd::cameraRawFilter, "Camera Raw Filter…", "a", Mods::ctrlShift},
    {Cmd::liquify, "Liquify…", "x", Mods::ctrlShift},
    {Cmd::lensCorrection, "Lens Correction…", "r", Mods::ctrlShift},
    {Cmd::zoomIn, "Zoom In", "=", Mods::ctrl},
    {Cmd::zoomOut, "Zoom Out", "-", Mods::ctrl},
    {Cmd::zoomToFit, "Fit on Screen", "0", Mods::ctrl},
    {Cmd::zoomActual, "100%", "1", Mods::ctrl},
    {Cmd::zoom200, "200%"},
    {Cmd::resetView, "Reset View"},
    {Cmd::rotateView15CW, "15° Clockwise"},
    {Cmd::rotateView15CCW, "15° Counter Clockwise"},
    {Cmd::rotateView90CW, "90° Clockwise"},
    {Cmd::rotateView90CCW, "90° Counter Clockwise"},
    {Cmd::rotateView180, "180°"},
    {Cmd::toggleSelectionEdges, "Show Selection Edges", "h", Mods::ctrlMeta},
    {Cmd::toggleRulers, "Rulers", "r", Mods::ctrl},
    {Cmd::toggleGrid, "Grid", "'", Mods::ctrl},
    {Cmd::toggleGuides, "Guides", ";", Mods::ctrl},
    {Cmd::toggleSnap, "Snap", ";", Mods::ctrlShift},
    {Cmd::toggleLockGuides, "Lock Guides", ";", Mods::ctrlAlt},
    {Cmd::newGuide, "New Guide…"},
    {Cmd::clearGuides, "Clear Guides"},
    {Cmd::toggleLayersPanel, "Layers Panel", "l", Mods::ctrlAlt},
    {Cmd::toggleOptionsBar, "Tool Options", "o", Mods::ctrlAlt},
    {Cmd::toggleInspector, "Color, Swatches, Navigator, Info", "i", Mods::ctrlAltShift},
    {Cmd::toggleFullScreen, "Enter Full Screen", "f", Mods::ctrlMeta},
    {Cmd::brushSettings, "Brush Settings", keyF5, Mods::none},
    {Cmd::toggleTimeline, "Timeline"},
    {Cmd::performMiniaturize, "Minimize", "m", Mods::ctrlMeta},
    {Cmd::performZoom, "Zoom"},
    {Cmd::arrangeInFront, "Bring All to Front"},
    {Cmd::showShortcuts, "Keyboard Shortcuts", "?", Mods::ctrl},
    {Cmd::visitWebsite, "Visit {host}"},
    {Cmd::checkForUpdates, "Check for Updates…"},
    // One item per tag, each with its own title and key.
    {Cmd::alignMenu},
    {Cmd::distributeMenu},
    {Cmd::showPanelFromMenu},
    // One item per adjustment or filter kind, made from the engine's registries.
    {Cmd::runAdjustmentMenu},
    {Cmd::newAdjustmentLayerMenu},
    {Cmd::runFilterMenu},
    // The items of submenus filled at run time, titled there: Place from
    // Library, Workspace and the Window menu's list of open pictures.
    {Cmd::placeFromLibrary},
    {Cmd::choose},
    {Cmd::reset},
    {Cmd::newWorkspace},
    {Cmd::deleteWorkspace},
    {Cmd::makeKeyAndOrderFront},
    // Action playback's Save To, the layers panel's link button and the
    // layer row menu's Add Mask: no menu item carries these.
    {.id = Cmd::saveDocumentTo, .inMenu = false},
    {.id = Cmd::toggleLink, .inMenu = false},
    {.id = Cmd::addMaskButton, .inMenu = false},
};

std::string replaced(std::string text, std::string_view mark, std::string_view with) {
    // Just the first occurrence is exchanged. Without the npos test a title that lacks the mark
    // would make replace throw out_of_range. For "Hide {app}" and the name "Demo" the mark is
    // found at 5, its 5 characters go and "Hide Demo" comes back.
    if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), with);
    return text;
}

} // namespace

// A view of the table itself, not a copy, so pointers to its rows stay valid for the whole run.
// Its length follows the array, so a new row needs no count updated.
std::span<const CommandDef> CommandDefs::all() { return definitions; }

// The text must match in full, case and trailing colon included: "mergeDown:" finds Merge Down,
// "mergeDown" gives null. The pointer leads into the constant table, so the caller must not free
// it.
const CommandDef* CommandDefs::find(std::string_view action) {
    for (const CommandDef& def : definitions)
        if (def.id.action == action) return &def;
    // Reached for an unknown text and for an empty one too, since no row has an empty action.
    return nullptr;
}

// For code that holds a Cmd constant and so counts on a row being there. Text read from stored
// data belongs in find, where an unknown action is an ordinary null instead of an exception.
const CommandDef& CommandDefs::of(CommandId id) {
    if (const CommandDef* def = find(id.action)) return *def;
    // The action text in the message shows which constant lacks its row.
    throw std::logic_error("no definition for " + std::string(id.action));
}

// Builds a new string on each call and leaves the placeholders in the row for the next one. A
// command whose items carry their own titles has an empty title here, and the result is then empty
// too.
std::string CommandDefs::title(const CommandDef& def, std::string_view appName, std::string_view websiteHost) {
    // The inner call fills in the program's name, the outer one the website. A title with neither
    // mark, such as "Undo", passes through both unchanged.
    return replaced(replaced(std::string(def.title), "{app}", appName), "{host}", websiteHost);
}

} // namespace vintor
