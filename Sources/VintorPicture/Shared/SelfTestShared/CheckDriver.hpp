#pragma once

// What the shared check scripts ask of the application's windows. The scripts
// are written once, without widgets, against this interface; each front end
// drives its own windows behind it. A window is held weakly, through its tool
// host: once the window is closed its handle has expired and every call given
// it does nothing, so a result that arrives late cannot reach a window that
// has gone. Main thread only.

#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/LayersFilter.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeRun.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/View/ViewMaths.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

class Adjustment;
class GroupLayer;
class Document;
class PictureWindowModel;

// A picture window as a script holds it; expired when there is none.
using CheckWindow = std::weak_ptr<ToolHost>;

// What the Layers to Files dialog shows: the labels of its rows of fields,
// top first, and the file types its menu offers, in order.
struct LayersDialogWords {
    std::vector<std::string> labels;
    std::vector<std::string> fileTypes;
};

// What the Save for Web dialog shows: the label in front of its Format,
// Colors, Dither and Looping rows, the items of the first three, and the
// texts of all its labels.
struct SaveForWebWords {
    std::vector<std::string> labels, formats, colours, dither, texts;
};

// What the Auto-Align, Auto-Blend and Photomerge dialogs show, in that
// order: the heading over each one's first choices (and over Photomerge's
// file list), the titles of their boxes, and Photomerge's list buttons.
struct PhotomergeDialogWords {
    std::vector<std::string> headings, options, buttons;
};

class CheckDriver {
public:
    virtual ~CheckDriver() = default;

    // Opens the picture in a new window, lets it lay itself out (0.3 s) and
    // brings it to the front; an expired handle when no window came.
    virtual CheckWindow show(std::shared_ptr<Document> picture) = 0;
    // Closes the window's picture without a question (its changes cleared, its
    // recovery copy forgotten), lets go of the window at once and turns the
    // event loop for 0.1 s.
    virtual void close(const CheckWindow& window) = 0;
    // Types the text into the text field being edited in the window, in place
    // of its selection; nothing when nothing is being typed into.
    virtual void type(const CheckWindow& window, const std::string& text) = 0;

    // A drag on the canvas between picture points, with modifier flags (the
    // stored form's bits, KeyCombo::shiftFlag...): a click when both points are
    // equal, else 24 steps at pressure 1.
    virtual void drag(const CheckWindow& window, ToolPoint from, ToolPoint to, uint64_t flags) = 0;
    // A drag on the canvas through picture points in order, at pressure 1:
    // pressed at the first, released at the last.
    virtual void dragThrough(const CheckWindow& window, const std::vector<ToolPoint>& points, uint64_t flags) = 0;
    // One key-down on the canvas: the characters, the desktop key code of the
    // stored form and the modifier flags; no key-up.
    virtual void press(const CheckWindow& window, const std::string& characters, int64_t keyCode,
                       uint64_t flags) = 0;

    // The title a menu command has after the window validated it; none when
    // it is disabled (or the window has gone).
    virtual std::optional<std::string> validate(const CheckWindow& window, const std::string& action,
                                                int64_t tag) = 0;
    // Runs a menu command as the menu would: validated first; false when it
    // was disabled and did not run.
    virtual bool perform(const CheckWindow& window, const std::string& action, int64_t tag) = 0;
    bool perform(const CheckWindow& window, CommandId command, int64_t tag = 0) {
        return perform(window, std::string(command.action), tag);
    }
    // Runs a menu item that stands for something, as Image > Adjustments'
    // items stand for an adjustment kind ("invert"); false when it was
    // disabled and did not run.
    virtual bool performItem(const CheckWindow& window, CommandId command, const std::string& represented) = 0;
    // Whether a command answers the action in the window (an item without
    // one stays greyed); false once the window has gone.
    virtual bool answers(const CheckWindow& window, const std::string& action) = 0;
    // The numbers a playing action hands the next prompts, taken from the
    // front instead of asking; none clears the queue.
    virtual void replayNumbers(std::optional<std::vector<double>> numbers) = 0;
    // Edit > Content-Aware Scale of the active layer to this size at once,
    // protecting the selection when there is one.
    virtual void contentAwareScale(const CheckWindow& window, int64_t width, int64_t height) = 0;
    // Image Size and Canvas Size with their answers given in place of their
    // dialogs; the canvas rectangle is in the old picture's coordinates.
    virtual void resizeImage(const CheckWindow& window, int64_t width, int64_t height, Resampling quality) = 0;
    virtual void setCanvasSize(const CheckWindow& window, const RectI& canvas) = 0;

    // Edit > Define Custom Shape… with the name given, so no name is asked
    // for; nothing once the window has gone.
    virtual void defineCustomShape(const CheckWindow& window, const std::string& name) = 0;

    // Makes the window's tool of a tool-table row (Tools::pencil) the one in
    // use; false when the window has no such tool.
    virtual bool selectTool(const CheckWindow& window, ToolId tool) = 0;
    // The words the options bar shows now, left to right.
    virtual std::vector<std::string> optionsBarWords(const CheckWindow& window) = 0;

    // The tabs the window's side panels show; none when it has gone.
    virtual std::optional<CardTabs> tabs(const CheckWindow& window) = 0;
    // Shows the tabs by hand, as a user clicking them would.
    virtual void showTabs(const CheckWindow& window, CardTabs tabs) = 0;
    // Shows one of the inspector's tabs (0-4) as a click on it would.
    virtual void showInspectorTab(const CheckWindow& window, int64_t tab) = 0;
    // Selects a segment of the layers panel's tab control, and the panel
    // follows as it does for a click.
    virtual void selectLayersSegment(const CheckWindow& window, int64_t segment) = 0;
    // The layers panel's tab kind of the control's selected segment (0 Layers,
    // 1 History, 2 Actions, 3 Paths, 4 Channels); none when no segment is
    // selected or the window has gone.
    virtual std::optional<int64_t> layersTabKind(const CheckWindow& window) = 0;
    // Marks the window's root view for layout, so the rulers follow the settings.
    virtual void markForLayout(const CheckWindow& window) = 0;
    // Whether the window is the front picture window.
    virtual bool isFront(const CheckWindow& window) = 0;

    // Runs Layers to Files with the choice in place of its dialog; the
    // files are written in the background while the window is busy.
    virtual void exportLayers(const CheckWindow& window, const LayerExportChoice& choice) = 0;
    // Whether the window is busy with background work (false once it has gone).
    virtual bool busy(const CheckWindow& window) = 0;
    // Brings up the window's Layers to Files dialog, reads it and cancels it;
    // none when no dialog came.
    virtual std::optional<LayersDialogWords> layersDialog(const CheckWindow& window) = 0;
    // Layer > New Artboard… with the answers given in place of its dialog:
    // the board made, or none when refused or the window has gone.
    virtual std::shared_ptr<GroupLayer> newArtboard(const CheckWindow& window, const std::string& name, int64_t width,
                                                    int64_t height, uint32_t background) = 0;
    // Artboards to Files into the folder without its panel; the files are
    // written in the background while the window is busy.
    virtual void exportArtboards(const CheckWindow& window, const std::filesystem::path& folder) = 0;

    // Asks until first, then turns the event loop in 0.02 s slices until it
    // holds or the seconds have passed.
    virtual void spinUntil(double seconds, const std::function<bool()>& until) = 0;

    // The window's model: its picture, colours, remembered filter values, last
    // filter and the hosts its panels reach it through; null once it has gone.
    virtual PictureWindowModel* model(const CheckWindow& window) = 0;
    // Whether the window shows a settings sheet, and OK on it as its button would.
    virtual bool sheetShown(const CheckWindow& window) = 0;
    virtual void sheetOK(const CheckWindow& window) = 0;
    // Cancel on the window's settings sheet, as its button would.
    virtual void sheetCancel(const CheckWindow& window) = 0;
    // With shown, until the window's settings sheet is up on the screen;
    // without, until the window shows none and the one it showed has left the
    // screen. At most the seconds; whether it came to that (a window gone
    // shows no sheet).
    virtual bool waitForSheet(const CheckWindow& window, bool shown, double seconds) = 0;
    // Whether the canvas shows a selection previewed by an open sheet
    // (Refine Edge's); false once the window has gone.
    virtual bool previewShown(const CheckWindow& window) = 0;
    // Runs the filter on the window as its menu item would, or again at once
    // with its last settings (Last Filter); a beep when there is no filter.
    virtual void runFilter(const CheckWindow& window, const FilterKindPtr& kind, bool again) = 0;
    // The adjustment the window's open adjustment sheet edits; none when no
    // such sheet is open.
    virtual std::shared_ptr<Adjustment> sheetAdjustment(const CheckWindow& window) = 0;

    // Snapshots as the window takes them: the picture as it came (when it has
    // none yet), and one of the state shown, named so or asked for when ask
    // is on and no name is given.
    virtual void firstSnapshot(const CheckWindow& window) = 0;
    virtual void newSnapshot(const CheckWindow& window, bool ask, const std::optional<std::string>& name) = 0;
    // New Document from the state shown; an expired handle when no window came.
    virtual CheckWindow newDocumentFromState(const CheckWindow& window) = 0;
    // A click on a row of the History tab's list, as the list takes it.
    virtual void clickHistoryRow(const CheckWindow& window, int64_t row) = 0;

    // The application's three questions as it puts them, each taking a
    // prepared answer first: yes or no (true for OK), one of buttons (its
    // place), and a message whose then runs once it is answered.
    virtual bool confirm(const std::string& title) = 0;
    virtual int64_t choose(const std::string& title, const std::vector<std::string>& buttons) = 0;
    virtual void tell(const std::string& title, const std::function<void()>& then) = 0;
    // The canvas's view as it stands; none once the window has gone.
    virtual std::optional<ViewState> viewState(const CheckWindow& window) = 0;
    // Only the canvas's grid and guides, drawn at device pixels; none without
    // a canvas with an area.
    virtual std::shared_ptr<Bitmap32> gridSheet(const CheckWindow& window) = 0;
    // A typed guide, as New Guide's dialog gives it: clamped, one step.
    virtual void addGuide(const CheckWindow& window, bool vertical, double at) = 0;
    // A guide dragged out of a ruler: a new guide with no place yet.
    virtual void startGuide(const CheckWindow& window, bool vertical) = 0;
    // A press on a guide (view points), the drag and the release, as the canvas takes them.
    virtual bool pickUpGuide(const CheckWindow& window, ViewPoint at) = 0;
    virtual void moveGuide(const CheckWindow& window, ViewPoint at) = 0;
    virtual void endGuide(const CheckWindow& window, ViewPoint at) = 0;
    // The guide being dragged, and the index of the one being moved (-1 for a new one or none).
    virtual std::optional<Guide> guidePreview(const CheckWindow& window) = 0;
    virtual int64_t movingGuide(const CheckWindow& window) = 0;

    // Recorded actions and placing, for the Actions and smart-object checks.
    // An action played on the window from a step on, as the Actions panel
    // plays it (strict: the first error is thrown, else the stop alert tells
    // it), and one step played (its error thrown); each gives the window it
    // ended on, expired when none.
    virtual CheckWindow playAction(const CheckWindow& window, const PictureActionPtr& action, int64_t from,
                                   bool strict) = 0;
    virtual CheckWindow playOneStep(const CheckWindow& window, const ActionStepPtr& step) = 0;
    // The ids of the Actions panel's buttons, left to right.
    virtual std::vector<std::string> actionsPanelButtons() = 0;
    // File > Place Embedded of a file, or of a picture's bytes under a file
    // name, without asking; false when it was refused or the window has gone.
    virtual bool placeFile(const CheckWindow& window, const std::filesystem::path& file) = 0;
    virtual bool placeBytes(const CheckWindow& window, const std::vector<uint8_t>& data, const std::string& name) = 0;

    // Undo and Redo as the window's history steps them; nothing once it has gone.
    virtual void undo(const CheckWindow& window) = 0;
    virtual void redo(const CheckWindow& window) = 0;
    // Hands over the events already posted and carries out the deletions
    // they deferred, waiting for nothing: for a step that has ended and left
    // only its tidying queued.
    virtual void settle() = 0;
    // A picture read from a file as Open reads it (an animated GIF as
    // frames); what goes wrong is thrown.
    virtual std::shared_ptr<Document> readPicture(const std::filesystem::path& file,
                                                  std::vector<std::string>& warnings) = 0;

    // The Layers panel's rows, top first, once its filter bar holds the
    // filter and it has reloaded; none without a panel.
    virtual std::optional<std::vector<Document::WalkEntry>> filteredLayerRows(const CheckWindow& window,
                                                                             const LayersFilter& filter) = 0;

    // Frame animation as the window runs it: Play (Stop while playing), one
    // playback step, and Tween with its answers given (the frames added, 0
    // once the window has gone). The Timeline panel's player: whether it
    // plays, and the picture it plays (null for none).
    virtual void playFrames(const CheckWindow& window) = 0;
    virtual void playNextFrame(const CheckWindow& window) = 0;
    virtual int64_t tween(const CheckWindow& window, Animation::TweenWith with, int64_t count, bool position,
                          bool opacity) = 0;
    virtual bool framesPlaying(const CheckWindow& window) = 0;
    virtual std::shared_ptr<Document> playedPicture(const CheckWindow& window) = 0;
    // Save for Web with the choice in place of its dialog; the file is
    // written in the background while the window is busy.
    virtual void saveForWeb(const CheckWindow& window, const SaveForWebChoice& choice) = 0;
    // Brings up Save for Web's dialog for the window's picture with the
    // settings remembered, reads it and cancels it; nothing read once the
    // window has gone.
    virtual SaveForWebWords saveForWebWords(const CheckWindow& window) = 0;

    // Photomerge of the files as its dialog's OK runs it, over the front
    // picture window, waited for until it has ended (at most 120 s) and its
    // panorama's window is drawn: that window, expired when none came.
    virtual CheckWindow photomerge(const PhotomergeChoice& choice) = 0;
    // Photomerge of pictures in memory with the window as host: none when it
    // has not ended at once; else the panorama's window, expired for none.
    virtual std::optional<CheckWindow> photomergePictures(const CheckWindow& window,
                                                          std::vector<Photomerge::Picture> pictures,
                                                          Align::Projection projection, bool blend, bool fill,
                                                          double dpi) = 0;
    // The window of the last panorama Photomerge opened (each merge above
    // forgets it first); expired for none.
    virtual CheckWindow lastPanorama() = 0;
    // Auto-Align and Auto-Blend Layers on the window's chosen layers, as
    // their dialogs' OK runs them; the work goes on while the window is busy.
    virtual void autoAlign(const CheckWindow& window, Align::Projection projection) = 0;
    virtual void autoBlend(const CheckWindow& window, bool stack, bool seamless, bool fillTransparent) = 0;
    // Each of the three dialogs brought up, read and cancelled before it shows.
    virtual PhotomergeDialogWords photomergeDialogWords() = 0;

    // The zero-based pages of a PDF opened as pictures of their own, as
    // Import PDF's OK opens them, waited for until the opening has ended (at
    // most 30 s) and each page's window is on the screen (5 s): the windows
    // in the order opened, expired for a page whose window has gone.
    virtual std::vector<CheckWindow> openPdfPages(const std::filesystem::path& file, const std::vector<int>& pages,
                                                  double ppi) = 0;
    // A new window for the picture as opening a file shows one, counting as
    // edited, waited for until it is on the screen (at most 5 s); expired
    // when no window came.
    virtual CheckWindow showOpened(std::shared_ptr<Document> picture) = 0;
    // File > Place Embedded of an SVG or PDF as the vector files place one:
    // drawn under a busy sheet over the window, then placed; what fails is
    // said over the window.
    virtual void placeVectorFile(const CheckWindow& window, const std::filesystem::path& file) = 0;
    // Until no busy sheet (a placing's, an opening's) is running, at most the
    // seconds; whether none is.
    virtual bool waitForBusySheets(double seconds) = 0;
};

} // namespace vintor
