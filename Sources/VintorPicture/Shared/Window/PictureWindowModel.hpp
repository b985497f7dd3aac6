#pragma once

// What one document window knows without its widgets: the picture, its undo
// steps (delayed ones too), the tools and the one in use, the colours, the
// selection kept for Reselect, the channel view and whether the window is busy.
// Panels, dialogs and the canvas reach the window through this and the narrow
// interfaces it holds (WindowHosts.hpp; Dialogs/SheetHost.hpp for sheets),
// never through the window controller.

#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Shared/Window/CommitWatch.hpp"
#include "VintorPicture/Shared/Commands/ChannelsPanel.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"

#include <QObject>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class QTimer;

namespace vintor {

class CanvasHost;
class CropTool;
class DevelopSettings;
class GradientTool;
class MixerBrushTool;
class RotateViewTool;
class TypeTool;
class ChannelPanelHost;
class CommandHost;
class HistoryPanelHost;
class LayerPanelHost;
class PathPanelHost;
class TimelinePanelHost;
class SheetHost;

class PictureWindowModel : public QObject, public ToolHost {
public:
    // picture is the document's engine picture, which a revert replaces; it
    // must outlive the model.
    explicit PictureWindowModel(std::shared_ptr<Document>& picture);
    ~PictureWindowModel() override;

    Document& doc() const { return **picture; }
    // The picture as held, for what must keep the one it was made for alive.
    std::shared_ptr<Document> sharedDoc() const { return *picture; }

    // Every tool of the tool table by its field name, the transform tool
    // included; each made by its row.
    std::map<std::string, ToolPtr> toolFields;
    // The tools the window itself reaches for, taken from toolFields.
    std::shared_ptr<PaintTool> brushTool;
    std::shared_ptr<PaintTool> eraserTool;
    std::shared_ptr<MoveTool> moveTool;
    std::shared_ptr<TransformTool> transformTool;
    std::shared_ptr<CropTool> cropTool;
    std::shared_ptr<GradientTool> gradientTool;
    std::shared_ptr<TypeTool> typeTool;
    std::shared_ptr<MixerBrushTool> mixerBrushTool;
    std::shared_ptr<RotateViewTool> rotateViewTool;
    // The tool of a row of the table, as the class the row makes.
    template <class T>
    T& toolField(ToolId tool) const {
        return *toolOf<T>(toolFields, tool);
    }
    // The toolbox order: the tools of the table's rows with a slot.
    const std::vector<ToolPtr>& tools() const { return toolOrder; }
    Tool* tool = nullptr;
    // The Eraser while the pen's eraser end is down and the Brush is chosen.
    Tool* currentTool(bool eraserTip) const;
    // The tool a key chooses: the active tool again (or with next the one after
    // it among the key's tools), else the one last used for the key, else the first.
    Tool* toolForKey(const std::string& key, bool next);
    std::map<std::string, Tool*> lastByKey;
    SelectOptions selectOptions;

    uint32_t foreColour = 0xFF000000;
    uint32_t backColour = 0xFFFFFFFF;
    // A window shows the colour wherever it appears (toolbox wells, colour tab).
    virtual void setForeColour(uint32_t colour) { foreColour = colour; }
    virtual void setBackColour(uint32_t colour) { backColour = colour; }
    void swapColours();
    // Opaque black in front, opaque white behind.
    void defaultColours();
    // The pointer in document pixels.
    std::optional<std::pair<double, double>> pointer;

    // The channel view (Window/ChannelView.cpp). The colour channels and the
    // alpha channels (by index) the canvas shows; window state, never undone.
    int64_t viewColours = 7;
    std::set<int64_t> viewAlphas;
    // The view key and the shown alpha channel's pixels when the view was last applied.
    std::optional<std::string> appliedChannelView;
    std::shared_ptr<Tiles> appliedAlpha;
    int64_t pickedRow() const;
    std::string channelViewKey() const;
    // The shown alpha channel's live pixels: alone when no colour is shown, else over the picture.
    std::shared_ptr<Tiles> alphaAlone() const;
    std::shared_ptr<Tiles> alphaOverlay() const;
    // The rows of the Channels tab, built afresh on each call.
    std::vector<ChannelRow> channelRows() const;

    struct PendingCommit {
        std::string title;
        QTimer* timer = nullptr;
    };
    std::optional<PendingCommit> pendingCommit;
    // How long a delayed step waits for the next edit of the same title;
    // tests shorten it.
    int64_t commitDelayMs = 600;
    bool busy = false;
    // Busy while its layers load: Close, which gives the load up, is the one command it takes.
    bool loading = false;
    // Set from the moment Straighten's corner filling changes the document until
    // its job has ended: the window takes no input meanwhile.
    bool straightening = false;
    SelectionPtr lastSelection;

    // The values last applied with each filter id; sheets open with them.
    std::map<std::string, std::vector<double>> filterValues;
    // What Filter Again repeats.
    FilterKindPtr lastFilterKind;
    // The settings of the last Camera Raw Filter, which Filter Again develops with.
    std::shared_ptr<const DevelopSettings> lastDevelop;
    // Live-preview results handled, shown or failed.
    int64_t previewsShown = 0;

    // The window's side of what panels ask beyond the model; set by the window
    // that shows them, null in a model without one.
    LayerPanelHost* layerHost = nullptr;
    ChannelPanelHost* channelHost = nullptr;
    HistoryPanelHost* historyHost = nullptr;
    SheetHost* sheetHost = nullptr;
    CommandHost* commandHost = nullptr;
    CanvasHost* canvasHost = nullptr;
    PathPanelHost* pathHost = nullptr;
    TimelinePanelHost* timelineHost = nullptr;

    // Replaces the selection as one undo step with this title; an empty one
    // deselects, and deselecting nothing makes no step. A non-empty one is
    // kept for Reselect.
    void setSelection(SelectionPtr selection, const std::string& title) override;
    // Whether a step title names a whole-picture step (case-insensitive prefix).
    static bool wholeStep(const std::string& title);
    // Puts back the colour channels that were not chosen, from before the step.
    void keepOtherChannels();
    // The plane a pixel command may change, or none after telling the user
    // why (toast); the verb completes the messages ("fill").
    std::optional<PixelTarget> pixelTarget(const std::string& verb) override;
    // The plane pixelTarget gives for the picture, or the message of why none;
    // menus ask it to grey the pixel commands.
    static std::variant<PixelTarget, std::string> pixelPlane(const Document& d, const std::string& verb);
    // What a played step changes: the quick mask, the alpha channel being
    // edited, the layer mask being edited or the active layer's own pixels;
    // none for an artboard, a text, shape or smart-object layer or locked pixels.
    static std::optional<PixelTarget> actionTarget(const Document& d);
    static constexpr const char* noPixelsMessage =
        "There is no layer of pixels to work on here (a text, shape or smart object layer must be rasterized first).";
    // actionTarget, or the ActionError of noPixelsMessage when there is none.
    static PixelTarget requireActionTarget(const Document& d);
    // Shows the Actions tab of the window's layers panel.
    virtual void showActionsPanel() {}
    // A selection as an opaque grey plane: its coverage over its bounds, black
    // elsewhere. The quick mask and the layer masks made from selections start here.
    static std::shared_ptr<Tiles> maskFrom(const Selection& selection);
    // Stands as the target's layer for the quick mask or an alpha channel
    // painted while no layer is active; one for the whole program.
    static LayerPtr quickMaskLayer();
    // Settles every busy tool, the transform tool included, without committing.
    void finishTools();
    // What every window's commits are told to.
    static inline CommitWatch* commitWatch = nullptr;

    // ToolHost
    Document& document() override { return doc(); }
    uint32_t foreground() const override { return foreColour; }
    uint32_t background() const override { return backColour; }
    void commit(const std::string& title) override;
    void commitSoon(const std::string& title) override;
    void flushCommit() override;
    std::string pendingStep() const override { return pendingCommit ? pendingCommit->title : std::string(); }
    void finishTool() override;
    SelectOptions* sharedSelectOptions() override { return &selectOptions; }
    Tool* currentTool() const override { return tool; }
    ToolPtr toolByField(ToolId tool) const override;
    std::vector<ToolPtr> toolList() const override { return toolOrder; }
    // A model without a window draws, tells and picks nothing.
    void setForeground(uint32_t colour) override { setForeColour(colour | 0xFF000000u); }
    void setBackground(uint32_t colour) override { setBackColour(colour | 0xFF000000u); }
    void redrawCanvas() override {}
    // The rulers drawn again, for changed settings.
    virtual void redrawRulers() {}
    void toast(const std::string& /*message*/, bool /*good*/) override {}
    void pickColour(ToolPoint /*at*/, bool /*background*/) override {}

private:
    std::shared_ptr<Document>* picture;
    std::vector<ToolPtr> toolOrder;
};

} // namespace vintor
