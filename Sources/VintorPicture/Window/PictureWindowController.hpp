#pragma once

// The controller of one document window: the widget side of its window model.
// It builds the window's views and wires them to the model; the menu
// commands live in the area files beside it (Window/*Commands.cpp, each with
// its functions taking the controller) and run through Commands. Panels,
// dialogs and the canvas never include this; they reach the window through
// the model and the hosts it holds.

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

class QAction;

namespace vintor {

class Adjustment;
class BrushSettingsSheet;
class CanvasView;
class CropTool;
class GradientTool;
class InspectorPanel;
class LayersPanel;
class LiquifySheet;
class OptionsBar;
class ParamPanel;
class PictureDocument;
class PropertiesPanel;
class RootView;
class RulerCorner;
class RulerView;
class SettingsSheet;
class StatusBar;
class StyleDialog;
class TimelinePanel;
class ToolboxView;
class WindowPanelHosts;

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
    // The toolbox button and the canvas follow whether the quick mask is on.
    void quickMaskChanged();

    // Menu validation through the command records: may retitle and check the
    // item; gives whether it is enabled.
    bool validate(const CommandInfo& command, QAction* item);
    // Action playback: as if chosen from a menu; beeps when the window has no such command.
    void runCommand(CommandId command, int64_t tag) override;

    // Makes the layer the active one, ending the tool's work first and
    // dropping the picked layers and mask editing; the panels show it.
    void activate(const LayerPtr& layer) override;

    // From the layers panel's fill-opacity field, 0 to 1; a delayed step.
    void setFill(double value) override;
    // The layer's thumbnail (mask false) or mask thumbnail (true) was clicked; no step.
    void setEditMask(const LayerPtr& layer, bool mask);

    // Sizes the new window to the screen and puts it where WindowPlacement's
    // cascade says, after the last picture window still open.
    void place();

    void toast(const std::string& message, bool good) override;
    void showHint(const std::string& hint) override;
    // The layers panel's Actions segment, brought up to date.
    void showActionsPanel() override;

    // The open Brush Settings sheet; one at a time.
    QPointer<BrushSettingsSheet> brushSettingsSheet;

    // The adjustment sheet while it is open, and the adjustment it edits.
    QPointer<SettingsSheet> activeSheet;
    std::shared_ptr<Adjustment> activeAdjustment;

    // The parameter panel of the newest filter sheet.
    QPointer<ParamPanel> activeFilterPanel;

    // The open Layer Style dialog; none when it is not open.
    QPointer<StyleDialog> styleDialog;

    // The open Liquify sheet; none when no Liquify sheet is open.
    QPointer<LiquifySheet> liquifySheet;

    // ToolHost
    void redrawCanvas() override;
    void redrawCanvasArea(const RectI& docArea) override;
    void setPreviewSelection(SelectionPtr preview) override;
    void showForbiddenCursor(bool shown) override;
    void redrawRulers() override;
    // The composited picture's colour at a document point, laid over white; a
    // clear pixel or a point outside the picture changes nothing.
    void pickColour(ToolPoint at, bool background) override;
    // Through the canvas's snapping; the value itself when nothing is near.
    std::optional<double> snapTarget(double value, bool vertical, bool guides) const override;
    const ViewState* canvasView() const override;
    Display* canvasDisplay() override;
    bool spaceHeld() const override;
    void setCanvasPan(ToolPoint pan) override;
    void setCanvasZoom(double zoom, ToolPoint anchor) override;
    void rotateCanvas(double degrees) override;
    void refreshCanvasCursor() override;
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
    // Window/CustomShapeCommands.cpp: the shape picker under the anchor and
    // the window's yes-or-no alert.
    void showShapePicker(ShapeTool& shape, QObject* anchor) override;
    bool confirm(const std::string& question, const std::string& informative, const std::string& okTitle) override;
    // Window/TypingHost.cpp: the type tool's text view over the canvas.
    std::unique_ptr<TypingBox> makeTypingBox(TypeTool& typeTool, const std::u16string& text) override;
    // Window/TypePanelsHost.cpp: the Character and Paragraph panel and the Warp Text sheet.
    void openCharacterPanel(TypeTool& typeTool, QObject* anchor) override;
    void runWarpText(TypeTool& typeTool, TextSpec& spec, WarpTextCalls calls) override;
    // Window/SmartCommands.cpp
    void findSelection(const std::string& title, SelectionJob job, SelectionDone done) override;
    // Window/PixelJobs.cpp
    void runPixelJob(const std::string& title, PixelJob job, PixelDone done) override;
    // For a background job's length: busy, and deaf to input (menus, Undo, the
    // panels, the canvas), also before its sheet shows. Gives whether the canvas
    // had the focus, for letGo to hand it back.
    bool holdForJob();
    // Whether a hold drops the window's input now, by a quick hold or disabled widgets.
    bool holdsInput() const;
    void letGo(bool canvasHadFocus);

    // Called by the window.
    bool windowShouldClose();
    void windowWillClose();
    void windowDidBecomeKey();

Q_SIGNALS:
    // From windowWillClose, once the tool's work is finished and the settings kept.
    void willClose();

private:
    void installMenu();
    QMetaObject::Connection quitObserver;
    // What the panels ask beyond the model, passed on to this controller.
    std::unique_ptr<WindowPanelHosts> panelHosts;
};

} // namespace vintor
