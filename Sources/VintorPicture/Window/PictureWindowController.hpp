#pragma once

// The controller of one document window: the widget side of its window model.
// It builds the window's views, wires them to the model and carries the
// window's menu commands. Panels, dialogs and the canvas never include this;
// they reach the window through the model and the hosts it holds.

#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/App/MenuBarBuilder.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QPrinter;

namespace vintor {

class Adjustment;
class BrushSettingsSheet;
class CanvasView;
class CropTool;
class ExportSheet;
class GradientTool;
class MixerBrushTool;
class PrintPage;
struct LayerExportChoice;
class InspectorPanel;
class LayersPanel;
class LiquifySheet;
class OptionsBar;
class ParamPanel;
class PictureDocument;
class PropertiesPanel;
class RootView;
class RotateViewTool;
class RulerCorner;
class RulerView;
class SettingsSheet;
class SmartSource;
class StatusBar;
class TimelinePanel;
class ToolboxView;
class WindowPanelHosts;
struct CardTabs;

namespace Artboards {
// Every group that is exactly a group with an artboard frame, at any depth, in
// the layer walk's order (top first, a group before its children).
std::vector<std::shared_ptr<GroupLayer>> all(const Document& doc);
} // namespace Artboards

class PictureWindowController : public PictureWindowModel {
    Q_OBJECT
public:
    explicit PictureWindowController(PictureDocument* document);
    ~PictureWindowController() override;

    PictureDocument* pictureDocument;
    PictureWindow* window = nullptr;
    RootView* root = nullptr;
    CanvasView* canvas = nullptr;
    ToolboxView* toolbox = nullptr;
    InspectorPanel* inspector = nullptr;
    RulerView* topRuler = nullptr;
    RulerView* leftRuler = nullptr;
    RulerCorner* rulerCorner = nullptr;
    OptionsBar* optionsBar = nullptr;
    LayersPanel* layersPanel = nullptr;
    PropertiesPanel* propertiesPanel = nullptr;
    StatusBar* statusBar = nullptr;
    TimelinePanel* timeline = nullptr;

    // The channel view (Window/ChannelView.cpp); its state is the model's.
    // Ctrl+digit, 2 to 9: picks the key's channel when it exists; always used up.
    bool channelShortcut(int64_t digit);
    // Picks the row's channel, or with add (Shift) extends or reduces a choice of colours.
    void pickChannel(int64_t row, bool add);
    // Opens or closes the row's eye; what is edited stays.
    void toggleChannelEye(int64_t row);
    // Brings the canvas, the status bar and the Channels tab in line with the two sets.
    void applyChannelView();
    // After a commit, undo or redo: applies the view again, or repaints what changed of the shown channel.
    void channelViewAfterStep();

    void setForeColour(uint32_t colour) override;
    void setBackColour(uint32_t colour) override;
    void selectTool(Tool* tool) override;
    void build();
    void bind();
    void refreshProperties();
    void updateInfo();

    // Undo and history; commits are the model's.
    void finishTool() override;
    void undoStep();
    void redoStep();
    void goToHistory(int64_t index);
    void historyChanged();
    // Snapshots and the History tab's buttons.
    // Settles the window before the history changes under it; a transform in progress is dropped.
    void beforeHistoryJump();
    // Refused with a beep (the History list shows the state shown again) while a tool or the window is busy.
    void showSnapshot(int64_t index);
    // Without a name, asks for one.
    void renameSnapshot(int64_t index, const std::optional<std::string>& name);
    // Without a name and without asking, "Snapshot n" with the first number free.
    void newSnapshot(bool ask, const std::optional<std::string>& name = std::nullopt);
    // A picture without snapshots gets one of itself, named after it, when its window binds.
    void firstSnapshot();
    // The state shown as a new untitled picture; none when none was made.
    PictureWindowController* newDocumentFromState();
    // The snapshot shown, else the step shown and every later one.
    void deleteHistoryItem();

    // Menu validation through the command records: may retitle and check the
    // item; gives whether it is enabled.
    bool validate(const CommandInfo& command, QAction* item);
    // Action playback: as if chosen from a menu; beeps when the window has no such command.
    void runCommand(const std::string& action, int64_t tag) override;

    // Makes the layer the active one, ending the tool's work first and
    // dropping the picked layers and mask editing; the panels show it.
    void activate(const LayerPtr& layer);

    // Layer properties and structure, each one titled step.
    void setOpacity(double value, bool final);
    void setBlend(BlendMode mode);
    void setVisible(const LayerPtr& layer, bool visible);
    void renameLayer(const LayerPtr& layer, const std::string& name);
    bool moveLayer(const LayerPtr& layer, bool above, const LayerPtr& target);


    // From the layers panel's fill-opacity field, 0 to 1; a delayed step.
    void setFill(double value) override;
    // Keeps the animation's frames right after a command moved the layer's content.
    static void frameMoved(Document& doc, const Layer& layer, int64_t dx, int64_t dy);
    // The layer's thumbnail (mask false) or mask thumbnail (true) was clicked; no step.
    void setEditMask(const LayerPtr& layer, bool mask);

    // Sizes the new window to the screen and puts it where WindowPlacement's
    // cascade says, after the last picture window still open.
    void place();

    // Window and tool settings.
    void loadSettings();
    void saveSettings();
    void changeBrushSize(bool bigger);
    void changeBrushHardness(bool harder);
    void setBrushOpacity(double value);
    void toolSizeChanged(double size);

    // Shows the inspector tab top and the layers-panel tab lower (each brought
    // into 0–4) without changing which panels show.
    void showCardTabs(int64_t top, int64_t lower);
    // The tabs this window shows now.
    CardTabs cardTabs() const;

    void toast(const std::string& message, bool good) override;

    // Export As: the sheet, then a save panel, then a safe write.
    void exportPicture();
    void writeExport(const std::vector<uint8_t>& bytes, const std::filesystem::path& target);
    // Flattens and writes at once, without a dialog (`export` is a C++ keyword).
    void exportFile(const std::filesystem::path& to, const std::string& type, int64_t quality);
    QPointer<ExportSheet> exportSheet;
    // The open Brush Settings sheet; one at a time.
    QPointer<BrushSettingsSheet> brushSettingsSheet;
    // When set, Export As writes here instead of asking.
    std::optional<std::filesystem::path> exportTo;
    // Layers to Files; none asks first.
    void exportLayers(const std::optional<LayerExportChoice>& choice);

    // Library and placing: File > Place from Library and Place Embedded.
    // The menu item's represented name, placed as placeOverlay does.
    void placeFromLibrary(const CommandInfo& sender);
    // Places the Library overlay of that name, then sets its blend on the new
    // layer without a step of its own; an unknown name does nothing.
    void placeOverlay(const std::string& name);
    // Asks for a file, then places it.
    void placeEmbedded();
    // Places the file's picture as a smart-object layer centred on the canvas,
    // shrunk to fit, made active: one step "Place Embedded". False after
    // telling why it could not be placed.
    bool placeEmbedded(const std::filesystem::path& file);
    bool placeEmbedded(const std::vector<uint8_t>& data, const std::string& name);
    // A source holding the bytes read, checked to decode; throws with the
    // reason it cannot be placed.
    static std::shared_ptr<SmartSource> placedSource(const std::string& name, const std::string& ext,
                                                     const std::function<std::vector<uint8_t>()>& read);
    void placeSource(const std::shared_ptr<SmartSource>& source, const std::string& name);
    void tellNotPlaced(const std::string& message, const std::string& detail);
    // An untitled, unsaved copy of the picture in a window of its own, one
    // step "Duplicate" that counts as changed; the new document.
    PictureDocument* duplicate();
    // The bodies of Image Size and Canvas Size, which action playback calls directly.
    void resizeImage(int64_t width, int64_t height, Resampling quality);
    void setCanvasSize(const RectI& rect);
    // Draws every text and shape layer again from its settings.
    void redrawVectors();
    // The end of every command that changed the canvas: notify, commit, fit, reload.
    void canvasChanged(const std::string& title);

    // Applies the adjustment to the pixel target without a sheet and commits
    // title; throws with the text the user would be told when it cannot.
    void applyAdjustment(const std::shared_ptr<Adjustment>& adjustment, const std::string& title);
    // The adjustment sheet while it is open, and the adjustment it edits.
    QPointer<SettingsSheet> activeSheet;
    std::shared_ptr<Adjustment> activeAdjustment;

    // Filters and the tonal kinds on the pixel target (Window/FilterCommands.cpp).
    // Runs the kind on the pixel target: at once with the remembered values
    // when again is set or it has no parameters, else in its settings sheet
    // with a live preview. One step titled with the kind.
    void runFilter(const FilterKindPtr& kind, bool again);
    // The smart-object layer's route for a filter.
    void runSmartFilter(const FilterKindPtr& kind, const LayerPtr& layer, bool again);
    // The smart filters of a smart-object layer, from the layers panel
    // (Window/SmartFilterCommands.cpp): each finds the layer again by id and
    // does nothing when it is no smart object or the index is out of range.
    // Opens the filter's settings again, or says why not in the status bar.
    void editSmartFilter(const LayerPtr& layer, int64_t index);
    // One step "Show Smart Filter" or "Hide Smart Filter".
    void toggleSmartFilter(const LayerPtr& layer, int64_t index);
    // All the layer's filters together: "Show Smart Filters" or "Hide Smart Filters".
    void toggleSmartFilters(const LayerPtr& layer);
    // One step "Delete Smart Filter".
    void deleteSmartFilter(const LayerPtr& layer, int64_t index);
    // The Layer Style dialog for the active layer at the page (none: its
    // default page); says in the status bar what it cannot do yet.
    void openLayerStyle(std::optional<int64_t> page);
    // The parameter panel of the newest filter sheet.
    QPointer<ParamPanel> activeFilterPanel;

    // The open Liquify sheet; none when no Liquify sheet is open.
    QPointer<LiquifySheet> liquifySheet;

    // Printing.
    void printPicture();
    std::unique_ptr<PrintPage> printPage(const QPrinter& printer);

    // ToolHost
    void redrawCanvas() override;
    void redrawRulers() override;
    // The composited picture's colour at a document point, laid over white; a
    // clear pixel or a point outside the picture changes nothing.
    void pickColour(ToolPoint at, bool background) override;
    // Through the canvas's snapping; the value itself when nothing is near.
    double snapValue(double value, bool vertical, bool guides) const override;
    const ViewState* canvasView() const override;
    void setCanvasPan(ToolPoint pan) override;
    void setCanvasZoom(double zoom, ToolPoint anchor) override;
    void rotateCanvas(double degrees) override;
    void refreshCanvasCursor() override;
    // Appends a typed guide, clamped into the picture, as the step "New Guide".
    void addGuide(bool vertical, double at);
    // The canvas's mapping and scale.
    ToolPoint toView(ToolPoint doc) const override;
    ToolPoint toDoc(ToolPoint view) const override;
    double viewScale() const override;
    void cropDone() override;
    // Turns the whole picture by the angle that levels the line, folded into
    // -45...45 degrees, and crops away the empty corners, or with contentAware
    // keeps the canvas and fills the corners of opaque layers in the
    // background; one step "Straighten" (Window/ImageCommands.cpp).
    void straighten(double degrees, bool contentAware, bool deleteOutside) override;
    void rebuildOptions() override;
    void revertHistory() override;
    void refreshPointer() override;
    void reloadLayers() override;
    void editGradient(GradientTool& gradient) override;
    // The Custom Ratio dialog on the crop tool's ratio; the options bar is
    // rebuilt for the tool whether or not the ratio changed.
    bool askCropRatio(CropTool& crop) override;

    // Called by the window.
    bool windowShouldClose();
    void windowWillClose();
    void windowDidBecomeKey();

Q_SIGNALS:
    // From windowWillClose, once the tool's work is finished and the settings kept.
    void willClose();

private:
    static int64_t layersTabSetting();
    void installMenu();
    QMetaObject::Connection quitObserver;
    // What the panels ask beyond the model, passed on to this controller.
    std::unique_ptr<WindowPanelHosts> panelHosts;
};

} // namespace vintor
