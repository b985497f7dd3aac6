// The order of the self-check run: every position with its entry, its title,
// the area that runs it and, while it has none, what it waits for ("only what
// is built" when it waits for nothing). A position without an area writes
// "not built yet: <entry>" in its place. Positions 125 to 134 run inside
// position 124, each once.

#include "VintorPicture/SelfTest/SelfTest.hpp"

// The check areas, each defined in a file of its own: an area is that file,
// its declaration here and its row below.

namespace vintor::SelfTest {

// The first checks: a new picture in a window, brush, pressure and eraser,
// undo and redo, the Layers panel. Their picture is left open.
void firstChecks(CheckDriver& driver);
// The marquees, lassos and wand by pointer events, the Select menu, painting,
// clearing, filling, copying and moving inside a selection, the locks, the
// Eyedropper and the basic Layer commands, on a picture it closes again; and
// that no keys were added to the settings.
void selectionsAndLayers(CheckDriver& driver);
// Adjustments with and without sheets, Auto Tone, an adjustment layer with
// the Properties panel, Grayscale over it, the Image menu and the Crop tool.
void adjustmentsAndImage(CheckDriver& driver);
// The painting and retouching tools by real pointer events on one picture:
// the toolbox's slots, Clone Stamp, History Brush, the toning tools, Blur,
// Smudge, the erasers, the Paint Bucket, the Gradient, Edit > Stroke, the
// brush presets, the healing tools, Content-Aware Fill and Red Eye.
void retouchTools(CheckDriver& driver);
// The Filter menu's shape and the menus' order, a filter's sheet with its
// live preview, Cancel, OK and Last Filter, every filter as one step,
// Shadows/Highlights, and Liquify's Forward Warp.
void filtersAndLiquify(CheckDriver& driver);
// Type, shapes and the Pen with their path commands, Free Transform with its
// modes and one-shot transforms, Transform Selection and the Layer Style
// dialog, then all of it saved and read back. Closes its picture.
void vectorAndTransform(CheckDriver& driver);
// Object and Quick Selection with their key, Select Subject, Refine Edge,
// Remove Background, the Quick Mask's undo and redo, and a Photoshop file
// saved and opened again, on a noisy disc.
void smartSelection(CheckDriver& driver);
// The inspector's Color, Swatches, Navigator and Info pages, the History tab,
// and align, distribute, move, duplicate, group, merge and delete on several
// picked layers at once.
void panelsAndLayers(CheckDriver& driver);
// View and files: rulers, guides, the grid and snapping, the Settings
// window's effect, the print page and Export As, on a picture of its own.
void viewAndFiles(CheckDriver& driver);
// The canvas's scroll bars, its right-click menu with and without a
// selection, the brush popover, and the Layer Style dialog marking the page
// it shows, on a 1600 x 1000 picture it closes again.
void canvasExtras(CheckDriver& driver);
// Blending Options in the Layer Style dialog (live, Cancel, OK as one step),
// a second picture as a tab, and the opening notice. Closes its pictures.
void polish110(CheckDriver& driver);
// A 16000 x 12000 picture in a window: the screen cache's overview, its
// full-size pieces where the view looks, its memory while the view wanders,
// and a change and a brush stroke showing in both. Closes its picture.
void hugeCanvas(CheckDriver& driver);
// Smart objects of 1.12: one source drawn into four corners, shared through a
// Photoshop and a native file, and treated as a smart object by the window's
// transforms, tools and commands; then textNotesAndStyles112 in its section.
void smartObjects112(CheckDriver& driver);
// The release check-up, one section in three parts, each on a picture of its
// own that it closes again: Free Transform meeting commands and carrying a
// selection, a mask, a warp point and a text's drawing, typing kept through a
// menu command, the erasers on locked transparency and the Move tool's copy;
// then checkUp113b.
void checkUp113(CheckDriver& driver);
// The start window: sizes, the clipboard card, recent cards with thumbnails
// and dates, a small window, the pictures its cards make, Remove from list,
// Clear, and an opened picture joining the list.
void startScreen114(CheckDriver& driver);
// The final audit: its files first (auditFiles115), then the undo budget
// shared by the open pictures and the recovery copies a changed picture gets,
// brings back, and loses to a save or a close.
void audit115(CheckDriver& driver);
void audit116(CheckDriver& driver);
// The develop engine measured slider by slider on synthetic pictures, then
// Filter > Camera Raw Filter on a picture: viewing, keys, panels, the
// eyedropper, OK as one step, Undo, Cancel, a selection and a mask.
void cameraRaw117(CheckDriver& driver);
// A camera-raw file made here opened as File > Open opens it: the develop
// window first, its Exposure on the raw data, OK and Cancel, the setting off.
void raw118(CheckDriver& driver);
// Rotate View on a window: the tool, the View menu, a quarter turn fitted,
// the rulers, and a brush dab, the selection outline and guides where a
// turned view shows them. Closes its picture.
void rotateView119(CheckDriver& driver);
// An action recorded from a window's menus, played on copies, edited, read
// back, shown in the Actions tab, then played over a folder with Batch.
void actions120(CheckDriver& driver);
// Convert to Smart Object and Smart Filters on a window: the rows' eyes and
// double-click, files, Delete and Undo, a played filter step, Place Embedded.
void smartFilters121(CheckDriver& driver);
void character122(CheckDriver& driver);
void warpText123(CheckDriver& driver);
void pathType124(CheckDriver& driver);
// Object Selection, Sky and Focus Area measured on made-up pictures, Smooth
// byte by byte, then the Object Selection tool's key, slot and one drag on a
// window, and the Select menu's items. Closes its picture.
void selectionTools125(CheckDriver& driver);
// The Content-Aware Move tool's Move and Extend modes by a drag on a window.
// Closes its pictures.
void contentMove126(CheckDriver& driver);
// Seam carving keeping a disc's shape and a protected band whole, then Edit >
// Content-Aware Scale on a window as one step, with its key. Closes its picture.
void contentScale127(CheckDriver& driver);
// Puppet Warp and Perspective Warp through their sheets' hooks on windows of
// their own: pins bending a bar, a raised corner, Straighten and Level.
// Closes its pictures.
void warps128(CheckDriver& driver);
// The keys of the path tools, the Curvature Pen, Path and Direct Selection,
// then the Paths tab: saving, a new path, choosing, Make Work Path, the native
// file, undo, Image Size, Delete and hiding. Closes its picture.
void paths129(CheckDriver& driver);
// The Crop tool's Straighten, plain and content-aware, Image Rotation >
// Arbitrary, and a custom crop ratio. Closes its pictures.
void straighten130(CheckDriver& driver);
// The Perspective Crop tool on a sign seen at an angle: a drawn frame dragged
// onto it, clicked corners, a size given, a crossed frame. Closes its pictures.
void perspectiveCrop131(CheckDriver& driver);
// Fill opacity and Blend If on pictures in memory, two of them in a window.
void blending132(CheckDriver& driver);
void links133(CheckDriver& driver); // Linked layers moved, nudged and kept in files; the Layers panel's filter.
// History snapshots on a window: the first one, New Snapshot, showing one,
// Undo from it, a change made from it, the History Brush painting back from
// it, New Document from it, renaming and deleting.
void snapshots134(CheckDriver& driver);
void channels135(CheckDriver& driver); // Alpha channels: saved, loaded, shown, painted, kept in files, resized, deleted.
// The Lens Correction filter's sliders on made-up pictures, then the filter
// through the Filter menu and its sheet on a window of its own.
void lens136(CheckDriver& driver);
// Equalize, Replace Color and Match Color run by the engine on pictures of
// known colours, then through the Image > Adjustments menu and its sheets.
void colourAdjust137(CheckDriver& driver);
// Color Lookup's looks, a .cube table read and refused, the adjustment layer in
// a native file, and HDR Toning by the engine and from the Image menu.
void lookupHdr138(CheckDriver& driver);
void customShapes139(CheckDriver& driver);
// The Pencil's hard edges and Auto Erase, Color Replacement, the Pattern
// Stamp with and without Aligned, and their toolbox buttons, by real drags.
void moreTools140(CheckDriver& driver);
// The Ruler measuring a line and Straighten Layer, the Mixer Brush's Dry and
// Very Wet mixes and Clean off, and their toolbox buttons.
void rulerMixer141(CheckDriver& driver);
// The Frame tool's rectangle and circle, Place Embedded filling a frame, the
// filled frame moved, both kept in a native file, and the tool's own button.
// Closes its picture.
void frames142(CheckDriver& driver);
// The brush engine's Scattering, Color Dynamics, Texture and Dual Brush on
// sample strokes, and the Brush Settings sheet: its button, Window menu item
// and key, its sections, and Cancel putting the brush back.
void brushExtras143(CheckDriver& driver);
// The Histogram page counting the whole picture and the active layer alone,
// by channel, and following the picture as it changes.
void histogram144(CheckDriver& driver);
// The Window menu's panel items and keys, workspaces, a menu key changed,
// taken, kept, read back and put back, the keys a command may take, and the
// Keyboard Shortcuts editor. Puts back every setting, workspace and key.
void workspaces145(CheckDriver& driver);
// Layers to Files straight on a layered picture (shown layers trimmed as PNG,
// every layer whole as JPEG) read back, File > Export's items, and the dialog
// on a window cancelled. Its folders stay in the report folder.
void exportLayers146(CheckDriver& driver);
// Artboards on one window: from the picked layer, a second beside it, cut to
// their frames, dragged, kept in a native file, written each to a file, the
// menu items and New Artboard cancelled. Closes its picture.
void artboards147(CheckDriver& driver);
// Auto-Align Layers in its four projections, Auto-Blend Layers as a panorama
// and as a focus stack, Photomerge with no window under it, their menu items
// and the Photomerge dialog cancelled, on pictures cut from one scene.
void photomerge148(CheckDriver& driver);
// Vintor Paint's thick paint on engine documents: opened, lit as its own
// picture shows it, saved and reopened, moved, and plain layers unchanged.
void impasto149(CheckDriver& driver);
// The GIF codec on its own, then frame animation on a window: Window >
// Timeline, frames with their own looks, the Move tool in one, Tween, delays,
// playing once, GIF and native files read back, the frame commands and the
// Save for Web and Tween dialogs closed. Closes its picture.
void timeline150(CheckDriver& driver);
// An SVG drawn, its path data, opened at a size and placed; a PDF's pages
// listed, drawn, opened and placed; Import PDF and Rasterize SVG Format
// cancelled; a PDF locked with a password refused in words.
void pdfSvg151(CheckDriver& driver);
// A greyscale Photoshop file's first Save a copy, a recovery copy keeping
// alpha channels, saved paths and frames, and a Photomerge panorama unsaved.
void audit152(CheckDriver& driver);
// What makes a one-layer picture layered, Canvas Size and Flip Canvas with
// Red picked, Delete with the path tools and pens, the 1 px Pencil, a narrow
// slider field, the Type tool's keyboard, and a command stopping playback.
void audit153(CheckDriver& driver);
// The Batch window's Set popup filling its Action popup, batches into their
// own source folder and with the destination inside it, a folder with no
// pictures, and recorded Image Size, Canvas Size, Expand and Color Lookup
// steps played back.
void audit154(CheckDriver& driver);
// Saving as Photoshop naming what it cannot keep, a Photoshop file's own
// colour profile kept, and an SVG as Illustrator writes it, on files only.
void audit155(CheckDriver& driver);
// Undo after New Channel, a row range under the Layers filter, artboards
// (painting, moving, exporting, names), an alpha channel under the Move tool
// and Free Transform, and Undo with the Curvature Pen, on one window.
void audit156(CheckDriver& driver);
void audit157(CheckDriver& driver);
// The Mixer Brush and Brush colours, type on a path, the Type tool at a low
// zoom, Warp Text on kept drawings and a cancelled Content-Aware Move.
void audit158(CheckDriver& driver);
// Dehaze with Contrast, small blurs, HDR Toning of a cut-out, what Photomerge's
// Browse offers, GIF transparency, the PDF page cap and Define Custom Shape's names.
void audit159(CheckDriver& driver);
// The third audit's minors on number boxes, Smooth, the Pencil, Color
// Replacement, thick paint, snapshots in Free Transform, Straighten and Smart
// Filters in Quick Mask.
// Carets and caret moves in vertical type, texts laid out whole, Photoshop
// type-layer data, and the Timeline and Save for Web preview of 41 frames.
void audit160(CheckDriver& driver);
// What a Photoshop save says it leaves out, a grey mask, Photoshop files too
// large, damaged type placement, Image > Duplicate, links after duplicating and
// a recovery copy written at quit.
void audit161(CheckDriver& driver);
void audit162(CheckDriver& driver);
// Develop on see-through pixels, a step's menu name, Tween from the first
// frame, Save for Web's own looping, Replace Color's start, the SVG reader's
// size, colours and multiplying groups, and the kinds a picture is read from.
void audit163(CheckDriver& driver);
void audit164(CheckDriver& driver);
// The Histogram with a selection and on a group, Blend If on a bottom layer,
// smart objects and frames, brush presets and sections, the Ruler's line and
// the content-aware commands, as the third audit found them.
void audit165(CheckDriver& driver);
// Straighten and Straighten Layer on text, Perspective Crop, Puppet Warp's
// edge, a turned view and the path tools. Closes its pictures.
void audit166(CheckDriver& driver);
// Type and shapes: path text round a ring, bent and spaced text clicked and
// underlined, typing in letter-spaced text, Define Custom Shape's curves.
void audit167(CheckDriver& driver);
// Alpha channels through a Photoshop file in bands and their names, a PDF
// smart object's page, a 140-size look table in the native file and .cube
// files read a line at a time, on files only.
void audit168(CheckDriver& driver);
// Exposure on a bright orange, a full-size develop's peak memory, the wheel and
// the Tone Curve of the develop window, Warp Text's labels and Camera Raw
// Filter past the canvas edge.
void audit169(CheckDriver& driver);
// An actions file that cannot be read or is not one, Batch's suffix, log and
// return to its picture, frames keeping Redo, the saved state and a waiting
// change, and Align in the shown frame.
void audit170(CheckDriver& driver);
// Keys: one key in any modifier order, taken, named, read back; the shortcut
// editor's refusals; the shortcut list; rulers and a workspace named with "_".
void audit171(CheckDriver& driver);
// Auto-Blend keeps a layer's mask, Reposition by whole pixels, Cancel while a
// PDF is read or a page drawn, a page to a width, Import PDF's 2000-page limit.
void audit172(CheckDriver& driver);
void audit173(CheckDriver& driver);
// Lens Correction at both perspective extremes, Equalize over a selection, an
// SVG with unreadable values, and no recent-file thumbnail read from an SVG.
void audit174(CheckDriver& driver);
// The PDF box a smart object shows, Image Size and text spacing, Free Transform
// of a frame and of thick paint, Space while drawing a frame, GIF through Save As.
void audit175(CheckDriver& driver);
// Camera Raw sharpening at a cut-out's edge, Auto-Blend's mask sizes, Layers to
// Files trimming a masked layer, an action stopping at a step that changes
// nothing, Copy and Copy Merged recorded, the panels in a short window, the
// frame of vertical type and the style keys while typing.
void audit176(CheckDriver& driver);
// The installed program's document types against Vintorcraft Picture's setup, and what
// `make install` lays out, staged into a folder of its own.
void release177(CheckDriver& driver);
// The product's name, version and About as this desktop shows them, and the
// native document types as the staged install declares them: saving,
// reopening, an old .vinpic saved as a new file, and Open With.
void vintorcraft151(CheckDriver& driver);
// Check for Updates in the Help menu, the release module's identity and the
// automatic-check switch, then the update road against a server on 127.0.0.1.
void release178(CheckDriver& driver);
// Crash capture in the running program and the release module's checks of
// the whole crash road.
void release179(CheckDriver& driver);
// The parity sweep: the commands of a fixed table in their menus with their
// keys and in its order, Close All and the adjustment layers' submenu.
void parity180(CheckDriver& driver);
// The options bar's panels button at the bar's right end for every tool,
// hiding the side panels unlit and showing them again lit.
void panelsButton181(CheckDriver& driver);
// The live menu bar against the menu data it is made from, item by item,
// and every command of the data answered by the registry.
void menusAsData182(CheckDriver& driver);
// Each tool's options bar against the tool's option items, word for word.
void optionsAsData182(CheckDriver& driver);
void optionsAsData189(CheckDriver& driver);
// The shared Layer Style session through the driver, then the dialog's
// pages, boxes and names against the session's fields.
void portability190(CheckDriver& driver);
// The Settings window read back row by row against the shared settings list,
// its keys, and OK storing what was chosen.
void settingsAsData191(CheckDriver& driver);
// The Export As sheet against the shared export job: the linked size, the
// scale and the quality only JPEG shows.
void exportSheet191(CheckDriver& driver);
// Help > Keyboard Shortcuts against the shared shortcut list, and the menu
// bar's keys against the shared menu table's.
void shortcutsAsData191(CheckDriver& driver);
// The layers panel's badge words from the shared LayerBadges, and the
// guides' reach.
void portability192(CheckDriver& driver);
// The desktop side over the shared recovery, saving and Recent: the open
// windows as recovery sees them, a copy reopened in its own window, a CMYK
// JPEG's Save a Copy panel, the undo budget, the Recent rules and the start
// window's cards.
void desktopSide193(CheckDriver& driver);
// The develop window against the shared panel table row for row, its tips and
// choices, following its session, Cancel, and the shared settings by name.
void desktopSide194(CheckDriver& driver);
// The menu commands found by their place, the Actions panel against the
// shared rows, its buttons and row menus, and Batch's windows over the run.
void desktopSide195(CheckDriver& driver);
// The Layers panel's Smart Filters rows against the shared lines and their
// commands, Place Embedded refusing a native file, and menu steps with "/".
void desktopSide196(CheckDriver& driver);
// Content-Aware Scale's dialog and the Puppet and Perspective Warp sheets
// against the shared sessions they show and drive.
void desktopSide197(CheckDriver& driver);
// The Paths tab's rows, buttons and clicks over the shared Paths rows, Make
// Work Path from its bar, the path tools' options bar, their cursors, the
// Ruler's turn, and Crop's Custom Ratio asked in this desktop's dialog.
void desktopSide198(CheckDriver& driver);
// The History, Layers and Channels tabs and the Blend If bar against the
// shared rows, filter, slider maths and channel commands they show.
void desktopSide199(CheckDriver& driver);
// This desktop's options bar of six tools, Brush Settings' pages, the
// Histogram tab, the shape picker, the Fill field and Load 3D LUT against the
// shared data they show.
void desktopSide200(CheckDriver& driver);
// The Workspace menu and New Workspace, the shortcut table from the menus as
// data against the menu bar, the Keyboard Shortcuts dialog's rules, Layers to
// Files and New Artboard on this desktop over the shared code.
void desktopSide201(CheckDriver& driver);
// Auto-Align, Auto-Blend and Photomerge's dialogs, Import PDF and Rasterize
// SVG Format, and a damaged SVG placed, on this desktop over the shared code.
void desktopSide203(CheckDriver& driver);
// This desktop's Timeline panel and Save for Web over the shared code: the
// version order, Window > Timeline, the cards, buttons and panel menu against
// the shared ones and their commands, the Tween dialog, and Save for Web's
// dialog, run, save panel and a failed write said over the window.
void desktopSide202(CheckDriver& driver);
// The Library's looks, patterns and overlays, and two overlays placed.
void library152(CheckDriver& driver);
// The closing checks on the first checks' picture: zoom and pan, saving and
// reopening, Export As, speed, and last the samples.
void closingChecks(CheckDriver& driver);
// The user guide's pictures of the windows and sheets, over a demo landscape
// it draws itself ("Lake at sunrise.png" stays in the report folder).
void guideShots(CheckDriver& driver);

} // namespace vintor::SelfTest

namespace vintor::SharedChecks {

// The ground floor: the shared files, the questions, settings, and the basic
// tools, colours, layer commands, view, snapping, tool options and menus.
void base(CheckDriver& driver);
// The Select menu, the marquee, wand, Quick Selection and lasso on a real
// window, Copy, Paste, Cut, Clear and Fill in a selection, Select Layer
// Pixels and the Quick Mask, each with its own undo step.
void selections(CheckDriver& driver);
// The Layer menu's masks, clipping, Merge Down, locks, Layer via Copy, Align
// and Flatten; the colour conversion, the user's swatches and the presets.
void layers(CheckDriver& driver);
// Free Transform's flip and apply, the Image menu's turns, flip, sizes, Crop
// and Trim, the Crop tool and Grayscale, each its own one step.
void images(CheckDriver& driver);
// Image > Adjustments at once and in a sheet (Cancel and OK), with a
// selection, Auto Tone, an adjustment layer and the histogram's count.
void adjustments(CheckDriver& driver);
// Filters on a real window: Gaussian Blur's sheet, OK, Last Filter and Cancel,
// Find Edges at once, and the Liquify brush's push and Restore All.
void filters(CheckDriver& driver);
// Clone Stamp, Paint Bucket, Gradient, Magic Eraser, Dodge, Blur, History
// Brush, Red Eye and Spot Healing on a real window, each one step.
void retouch(CheckDriver& driver);
// Types a text, draws two rectangles, clicks a path and selects inside it on
// the layered picture; then Subject, Refine Edge and Remove Background on the
// disc.
void vector(CheckDriver& driver);
// Ruler marks and the rulers' mapping, the grid, guides made, dragged out of a
// ruler, moved, locked, dropped and cleared, a layer snapping onto a guide,
// and the View switches.
void viewAids(CheckDriver& driver);
// Export As, Save for Web, Layers to Files and Print's page, with no window
// (`export` is a C++ keyword).
void exportChecks(CheckDriver& driver);
// Recovery copies of changed pictures only, paced, copied at once when asked,
// found, offered, brought back or deleted, and taken along by a save; which
// Save each kind of picture and file gets, and the shared undo budget.
void recovery(CheckDriver& driver);
// The recent list's rules, its dates in words, the look for gone files, the
// kept thumbnails and the start screen's card and size texts.
void recent(CheckDriver& driver);
// Camera Raw's panel table, settings as JSON, curve and histogram, a raw
// file's picture, then Camera Raw Filter live on a layer: previews, modes,
// keys, zoom, white balance, resets, Auto, OK as one step, Undo and Cancel.
void develop(CheckDriver& driver);
// Recorded actions: a menu step's place, recording a filter, a menu command
// and Image Size, playing them on copies, the Actions panel's rows, editing,
// the actions file, exporting and importing a set, and deleting after asking.
void actions(CheckDriver& driver);
// The Batch run without its sheet: the files it opens and the formats it
// saves, an action over a folder saved by the name rule, the log, a name
// numbered, Cancel after the picture in hand and a folder with no pictures.
void batch(CheckDriver& driver);
// Smart objects and Smart Filters: converting, a filter kept as a Smart
// Filter with its rows, eyes, dialog and action step, each undone, Place
// Embedded of a file and of bytes, and the sources refused unread.
void smart(CheckDriver& driver);
// Select > Sky, Focus Area and Modify > Smooth, and Edit > Content-Aware
// Scale with and without a selection kept whole, each one step Undo takes back.
void smartSelect(CheckDriver& driver);
// Edit > Puppet Warp and Perspective Warp through their sessions: pins and
// corners within reach, the preview following, OK as one step, and Undo,
// Cancel and an unchanged OK leaving the layer as it was.
void warp(CheckDriver& driver);
// The Curvature Pen, Path Selection and Direct Selection by presses and keys
// on the canvas, the Paths panel's rows, buttons and commands, and the pen's
// path buttons, each an undoable step.
void paths(CheckDriver& driver);
// The Perspective Crop tool's corner grab, crop, refusal and options as
// data; Straighten three ways, Arbitrary rotation and a custom crop ratio.
void perspectiveCrop(CheckDriver& driver);
// Linked layers: Link, the Move tool carrying a linked layer, Select Linked,
// Unlink and the link button, each undone.
void layerLinks(CheckDriver& driver);
// History snapshots: the first one, New Snapshot with and without a name, the
// History list's rows and clicks on them, New Document from the state shown,
// renaming, and Delete of a snapshot and of a step.
void snapshots(CheckDriver& driver);
// The Blend If bars' arithmetic: levels across a bar, the numbers and marks,
// what a press takes with and without Alt, and ties between the sliders.
void blendIf(CheckDriver& driver);
// The Layers panel's filter by Kind, Name, Mode and Attribute, its switch,
// and its names and tips as data, on a picture with a closed group.
void layersFilter(CheckDriver& driver);
// The Channels panel's rows and buttons as data, Save Selection, an alpha
// channel's eye, the Ctrl+digit keys, Load Selection in every mode, one colour
// edited alone, Channel Options' name, and New and Delete.
void channels(CheckDriver& driver);
// Fill opacity: the active layer's set and shown, one delayed step Undo takes
// back, every picked layer in one step, a group left alone.
void fillOpacity(CheckDriver& driver);
// Replace Color's sheet and its turn of the hue, Match Color with no source,
// and a .cube file loaded into a Color Lookup.
void colourCommands(CheckDriver& driver);
// Define Custom Shape with no path and with a triangle as the work path, the
// Shape tool drawing the kept shape over a dragged box, and deleting it from
// the picker with Cancel and then Delete answered.
void customShapes(CheckDriver& driver);
// The Pencil, Color Replacement and the Pattern Stamp painting, their options
// as data and their places in the toolbox.
void moreTools(CheckDriver& driver);
// The Mixer Brush's mixes and Clean, the Ruler's line, ends, Straighten Layer and Clear.
void mixerRuler(CheckDriver& driver);
// The Frame tool: a frame and its mask in one step, undone; a circle with
// Shift; a tiny drag makes nothing; its options as data.
void frames(CheckDriver& driver);
void brushSettings(CheckDriver& driver);
// The Histogram's counts per channel and source, its words, a selection and
// a big picture's reduced count, on pictures in memory.
void histogram(CheckDriver& driver);
// The options as data of the Pencil, Color Replacement, the Pattern Stamp,
// the Mixer Brush, the Ruler and the Frame tool.
void newToolOptions(CheckDriver& driver);
// Workspaces: built-in ones, one's own kept, used again, reset and deleted.
void workspaces201(CheckDriver& driver);
// Keyboard shortcuts as data: the table, a key changed, taken, kept and put
// back, the shortcut editor's rules and the key combination as data.
void shortcuts201(CheckDriver& driver);
void exportLayers201(CheckDriver& driver);
void artboards201(CheckDriver& driver);
// Thick paint lit in the composited picture, and flat with the light off.
void impasto203(CheckDriver& driver);
// The Timeline on a picture of three frames: Create Frame Animation, frames
// as they were made, choosing frames, delays and looping as steps, the strip
// as data, playing, Tween and the frame commands, each undone.
void timeline202(CheckDriver& driver);
// Save for Web of the three frames into an animated GIF and back, a still
// picture's GIF, the preview's line and the dialog's words.
void saveForWeb202(CheckDriver& driver);
// Photomerge of files into a panorama and of one picture, Auto-Align and
// Auto-Blend Layers each undone, the kept settings and the dialogs' words.
void photomerge203(CheckDriver& driver);
// PDF and SVG files listed, opened as pictures and placed as smart objects.
void vectorFiles203(CheckDriver& driver);

} // namespace vintor::SharedChecks

namespace vintor::SelfTest {

const std::vector<Position>& fullOrder() {
    static const std::vector<Position> order = {
        {1, "SelfTest::firstChecks", "a new picture in a window; brush, pressure and eraser; undo and redo; the Layers panel", firstChecks, ""},
        {2, "SelfTest::selectionsAndLayers", "selections, Edit and Move, layers (1.01)", selectionsAndLayers, ""},
        {3, "SelfTest::adjustmentsAndImage", "adjustments and the Image menu", adjustmentsAndImage, ""},
        {4, "SelfTest::retouchTools", "retouch tools", retouchTools, ""},
        {5, "SelfTest::filtersAndLiquify", "filters and Liquify (1.04)", filtersAndLiquify, ""},
        {6, "SelfTest::vectorAndTransform", "type, shape, pen, Free Transform, layer style (1.05)", vectorAndTransform, ""},
        {7, "SelfTest::smartSelection", "smart selection", smartSelection, ""},
        {8, "SelfTest::panelsAndLayers", "Color, Swatches, Navigator, Info, the History panel, several layers at once (1.07)", panelsAndLayers, ""},
        {9, "SelfTest::viewAndFiles", "view and files", viewAndFiles, ""},
        {10, "SelfTest::canvasExtras", "canvas extras", canvasExtras, ""},
        {11, "SelfTest::polish110", "the polish of release 1.10", polish110, ""},
        {12, "SelfTest::hugeCanvas", "a huge canvas", hugeCanvas, ""},
        {13, "SelfTest::smartObjects112", "smart objects, quiet notes, styles", smartObjects112, ""},
        {14, "SelfTest::checkUp113", "the release check-up", checkUp113, ""},
        {15, "SelfTest::startScreen114", "the start screen", startScreen114, ""},
        {16, "SelfTest::audit115", "the final audit's fixes", audit115, ""},
        {17, "SelfTest::audit116", "the second audit's fixes", audit116, ""},
        {18, "SelfTest::cameraRaw117", "Camera Raw, slider by slider", cameraRaw117, ""},
        {19, "SelfTest::raw118", "raw files in the develop window", raw118, ""},
        {20, "SelfTest::rotateView119", "Rotate View", rotateView119, ""},
        {21, "SelfTest::actions120", "Actions and Batch", actions120, ""},
        {22, "SelfTest::smartFilters121", "smart objects you can make, and Smart Filters", smartFilters121, ""},
        {23, "SelfTest::character122", "Character and Paragraph", character122, ""},
        {24, "SelfTest::warpText123", "Warp Text", warpText123, ""},
        {25, "SelfTest::pathType124", "type on a path, vertical type", pathType124, ""},
        {26, "SelfTest::selectionTools125", "Object Selection, Sky, Focus Area, Smooth", selectionTools125, ""},
        {27, "SelfTest::contentMove126", "Content-Aware Move", contentMove126, ""},
        {28, "SelfTest::contentScale127", "Content-Aware Scale", contentScale127, ""},
        {29, "SelfTest::warps128", "Puppet Warp and Perspective Warp", warps128, ""},
        {30, "SelfTest::paths129", "Curvature Pen, Path and Direct Selection, the Paths panel", paths129, ""},
        {31, "SelfTest::straighten130", "Straighten, arbitrary rotation, a custom crop ratio", straighten130, ""},
        {32, "SelfTest::perspectiveCrop131", "Perspective Crop", perspectiveCrop131, ""},
        {33, "SelfTest::blending132", "fill opacity and Blend If", blending132, ""},
        {34, "SelfTest::links133", "linked layers and the layer filter", links133, ""},
        {35, "SelfTest::snapshots134", "history snapshots", snapshots134, ""},
        {36, "SelfTest::channels135", "the Channels panel and alpha channels", channels135, ""},
        {37, "SelfTest::lens136", "Lens Correction", lens136, ""},
        {38, "SelfTest::colourAdjust137", "Equalize, Replace Color, Match Color", colourAdjust137, ""},
        {39, "SelfTest::lookupHdr138", "Color Lookup and HDR Toning", lookupHdr138, ""},
        {40, "SelfTest::customShapes139", "custom shapes", customShapes139, ""},
        {41, "SelfTest::moreTools140", "the Pencil, Color Replacement, the Pattern Stamp", moreTools140, ""},
        {42, "SelfTest::rulerMixer141", "the Ruler and the Mixer Brush", rulerMixer141, ""},
        {43, "SelfTest::frames142", "the Frame tool", frames142, ""},
        {44, "SelfTest::brushExtras143", "brush extras and Brush Settings", brushExtras143, ""},
        {45, "SelfTest::histogram144", "the Histogram panel", histogram144, ""},
        {46, "SelfTest::workspaces145", "the Window menu, workspaces and keyboard shortcuts", workspaces145, ""},
        {47, "SelfTest::exportLayers146", "Export Layers to Files", exportLayers146, ""},
        {48, "SelfTest::artboards147", "artboards", artboards147, ""},
        {49, "SelfTest::photomerge148", "Auto-Align, Auto-Blend, Photomerge", photomerge148, ""},
        {50, "SelfTest::impasto149", "the thick paint of the sibling paint application (uses `files`)", impasto149, ""},
        {51, "SelfTest::timeline150", "the Timeline and animated GIFs", timeline150, ""},
        {52, "SelfTest::pdfSvg151", "opening and placing PDF and SVG", pdfSvg151, ""},
        {53, "SelfTest::audit152", "third audit: critical findings C1-C3", audit152, ""},
        {54, "SelfTest::audit153", "third audit: majors 1, 6, 7, 17, 24, 29, 31, 32, 48, 49", audit153, ""},
        {55, "SelfTest::audit154", "third audit: majors 39-45, Batch and Actions", audit154, ""},
        {56, "SelfTest::audit155", "third audit: majors 2-4 (Photoshop files) and 53-58 (SVG)", audit155, ""},
        {57, "SelfTest::audit156", "third audit: majors 8, 12-16, 22", audit156, ""},
        {58, "SelfTest::audit157", "third audit: majors 10, 11, 18-21, 23", audit157, ""},
        {59, "SelfTest::audit158", "third audit: majors 25-28, 30, 33-35", audit158, ""},
        {60, "SelfTest::audit159", "third audit: majors 46, 47, 51, 52, 60-62", audit159, ""},
        {61, "SelfTest::audit160", "third audit: majors 36-38, 50", audit160, ""},
        {62, "SelfTest::audit161", "third audit: minors 63-74 and 77, Photoshop files and documents", audit161, ""},
        {63, "SelfTest::audit162", "third audit: minors 81-129, tools, dialogs and number boxes", audit162, ""},
        {64, "SelfTest::audit163", "third audit: minors 131, 135, 139, 140, 144, 147, 149", audit163, ""},
        {65, "SelfTest::audit164", "third audit: minors 84-87, 89-91, 94, 106, 113, 117", audit164, ""},
        {66, "SelfTest::audit165", "third audit: minors 92, 95, 98, 99, 102-104, 107-109", audit165, ""},
        {67, "SelfTest::audit166", "third audit: minors 115, 116, 118-120", audit166, ""},
        {68, "SelfTest::audit167", "third audit: minors 121-128, type and shapes", audit167, ""},
        {69, "SelfTest::audit168", "third audit: minors 65, 66, 71, 76, channels, PDF pages and look tables", audit168, ""},
        {70, "SelfTest::audit169", "third audit: minors 130, 132-134, Warp Text and Camera Raw", audit169, ""},
        {71, "SelfTest::audit170", "third audit: minors 136-138", audit170, ""},
        {72, "SelfTest::audit171", "third audit: minors 141-143", audit171, ""},
        {73, "SelfTest::audit172", "third audit: minors 145, 146", audit172, ""},
        {74, "SelfTest::audit173", "third audit: minors 150, 151, the options bar", audit173, ""},
        {75, "SelfTest::audit174", "third audit: minors 144, 147, 149, the parts left open", audit174, ""},
        {76, "SelfTest::audit175", "third audit: findings 14, 30, 71, 81, 99, 140, 147, the parts left open", audit175, ""},
        {77, "SelfTest::audit176", "third audit: findings 97, 125, 131, 135, 145, 150, the last parts left open", audit176, ""},
        {78, "SelfTest::release177", "the disk image and the file types", release177, ""},
        {79, "SelfTest::vintorcraft151", "the product's name, About, and native files (uses `files`)", vintorcraft151, ""},
        {80, "SelfTest::release178", "Check for Updates", release178, ""},
        {81, "SelfTest::release179", "crash reports", release179, ""},
        {82, "SelfTest::parity180", "the final parity sweep: menus, toolbox, options", parity180, ""},
        {83, "SelfTest::panelsButton181", "the panels button", panelsButton181, ""},
        {84, "SharedChecks::base", "shared base checks", SharedChecks::base, ""},
        {85, "SelfTest::menusAsData182", "the menus as data", menusAsData182, ""},
        {86, "SelfTest::optionsAsData182", "the options as data (first tools)", optionsAsData182, ""},
        {87, "SharedChecks::selections", "shared selection checks", SharedChecks::selections, ""},
        {88, "SharedChecks::layers", "shared layer checks", SharedChecks::layers, ""},
        {89, "SharedChecks::images", "shared image checks", SharedChecks::images, ""},
        {90, "SharedChecks::adjustments", "shared adjustment checks", SharedChecks::adjustments, ""},
        {91, "SharedChecks::filters", "shared filter checks", SharedChecks::filters, ""},
        {92, "SharedChecks::retouch", "shared retouch checks", SharedChecks::retouch, ""},
        {93, "SharedChecks::vector", "shared vector checks", SharedChecks::vector, ""},
        {94, "SelfTest::optionsAsData189", "the options as data: Type and Shape tools in their other states", optionsAsData189, ""},
        {95, "SelfTest::portability190", "Layer Style's dialog from the shared fields", portability190, ""},
        {96, "SharedChecks::viewAids", "shared view-aid checks", SharedChecks::viewAids, ""},
        {97, "SharedChecks::export", "shared export checks", SharedChecks::exportChecks, ""},
        {98, "SelfTest::settingsAsData191", "Settings as data", settingsAsData191, ""},
        {99, "SelfTest::exportSheet191", "Export As over the shared job", exportSheet191, ""},
        {100, "SelfTest::shortcutsAsData191", "Keyboard Shortcuts as data", shortcutsAsData191, ""},
        {101, "SelfTest::portability192", "layer badges from the shared words", portability192, ""},
        {102, "SharedChecks::recovery", "shared recovery checks", SharedChecks::recovery, ""},
        {103, "SharedChecks::recent", "shared recent-file checks", SharedChecks::recent, ""},
        {104, "SelfTest::desktopSide193", "this desktop's parts over the shared recovery, saving and Recent", desktopSide193, ""},
        {105, "SharedChecks::develop", "shared Camera Raw checks", SharedChecks::develop, ""},
        {106, "SelfTest::desktopSide194", "Camera Raw's window from the shared panels", desktopSide194, ""},
        {107, "SharedChecks::actions", "shared Actions checks", SharedChecks::actions, ""},
        {108, "SharedChecks::batch", "shared Batch checks", SharedChecks::batch, ""},
        {109, "SelfTest::desktopSide195", "Actions and Batch on this desktop over the shared code", desktopSide195, ""},
        {110, "SharedChecks::smart", "shared smart-object and Smart Filter checks", SharedChecks::smart, ""},
        {111, "SelfTest::desktopSide196", "smart objects on this desktop; menu steps with \"/\" in their titles", desktopSide196, ""},
        {112, "SharedChecks::smartSelect", "shared Sky, Focus Area, Smooth, Content-Aware Scale checks", SharedChecks::smartSelect, ""},
        {113, "SharedChecks::warp", "shared Puppet Warp and Perspective Warp checks", SharedChecks::warp, ""},
        {114, "SelfTest::desktopSide197", "Content-Aware Scale's dialog and the warps' sheets on this desktop", desktopSide197, ""},
        {115, "SharedChecks::paths", "shared path-tool and Paths panel checks", SharedChecks::paths, ""},
        {116, "SharedChecks::perspectiveCrop", "shared Perspective Crop, Straighten, rotation, crop ratio checks", SharedChecks::perspectiveCrop, ""},
        {117, "SelfTest::desktopSide198", "the Paths tab, the options bar and Crop's Custom on this desktop", desktopSide198, ""},
        {118, "SharedChecks::layerLinks", "shared linked-layer checks", SharedChecks::layerLinks, ""},
        {119, "SharedChecks::snapshots", "shared snapshot and History panel checks", SharedChecks::snapshots, ""},
        {120, "SharedChecks::blendIf", "shared Blend If checks", SharedChecks::blendIf, ""},
        {121, "SharedChecks::layersFilter", "shared Layers-panel filter checks", SharedChecks::layersFilter, ""},
        {122, "SharedChecks::channels", "shared Channels panel checks", SharedChecks::channels, ""},
        {123, "SelfTest::desktopSide199", "the History, Layers and Channels tabs and Blend If's bar on this desktop", desktopSide199, ""},
        {124, "SelfTest::portability200", "runs positions 125 to 134, in that order", nullptr, ""},
        {125, "SharedChecks::fillOpacity", "shared fill-opacity checks", SharedChecks::fillOpacity, "", 124},
        {126, "SharedChecks::colourCommands", "shared Replace Color, Match Color, Load 3D LUT checks", SharedChecks::colourCommands, "", 124},
        {127, "SharedChecks::customShapes", "shared custom-shape checks", SharedChecks::customShapes, "", 124},
        {128, "SharedChecks::moreTools", "shared Pencil, Color Replacement, Pattern Stamp checks", SharedChecks::moreTools, "", 124},
        {129, "SharedChecks::mixerRuler", "shared Mixer Brush and Ruler checks", SharedChecks::mixerRuler, "", 124},
        {130, "SharedChecks::frames", "shared Frame tool checks", SharedChecks::frames, "", 124},
        {131, "SharedChecks::brushSettings", "shared Brush Settings as data", SharedChecks::brushSettings, "", 124},
        {132, "SharedChecks::histogram", "shared Histogram checks", SharedChecks::histogram, "", 124},
        {133, "SharedChecks::newToolOptions", "shared options as data of the newer tools", SharedChecks::newToolOptions, "", 124},
        {134, "SelfTest::desktopSide200", "the options bar, Brush Settings, the Histogram tab, the shape picker on this desktop", desktopSide200, "", 124},
        {135, "SharedChecks::workspaces201", "shared workspace checks", SharedChecks::workspaces201, ""},
        {136, "SharedChecks::shortcuts201", "shared keyboard-shortcut checks", SharedChecks::shortcuts201, ""},
        {137, "SharedChecks::exportLayers201", "shared Layers to Files checks", SharedChecks::exportLayers201, ""},
        {138, "SharedChecks::artboards201", "shared artboard checks", SharedChecks::artboards201, ""},
        {139, "SelfTest::desktopSide201", "workspaces, Keyboard Shortcuts, Layers to Files, artboards on this desktop", desktopSide201, ""},
        {140, "SharedChecks::timeline202", "shared Timeline checks", SharedChecks::timeline202, ""},
        {141, "SharedChecks::saveForWeb202", "shared Save for Web checks", SharedChecks::saveForWeb202, ""},
        {142, "SelfTest::desktopSide202", "the Timeline and Save for Web on this desktop", desktopSide202, ""},
        {143, "SharedChecks::photomerge203", "shared Photomerge, Auto-Align, Auto-Blend checks", SharedChecks::photomerge203, ""},
        {144, "SharedChecks::vectorFiles203", "shared PDF and SVG opening and placing checks", SharedChecks::vectorFiles203, ""},
        {145, "SharedChecks::impasto203", "shared thick-paint display checks", SharedChecks::impasto203, ""},
        {146, "SelfTest::desktopSide203", "Photomerge, Auto-Align, Auto-Blend, PDF and SVG on this desktop", desktopSide203, ""},
        {147, "SelfTest::library152", "the Library (looks, patterns, overlays)", library152, ""},
        {148, "SelfTest::closingChecks", "zoom and pan; saving and reopening; export; speed; the sample files named on the command line", closingChecks, ""},
    };
    return order;
}

Area areaOf(std::string_view entry) {
    for (const Position& p : fullOrder())
        if (p.entry == entry) return p.area;
    return nullptr;
}

const Position& guidePosition() {
    static const Position guide{0, "SelfTest::guideShots", "the user's guide pictures", guideShots, ""};
    return guide;
}

} // namespace vintor::SelfTest
