/*
 * Declares one adapter that stands between a picture window's controller and the parts that ask
 * things of it. Each part can call through its own narrow host interface, and the call ends at the
 * same controller whichever interface it came by. The adapter keeps no state beyond its reference
 * to the controller, so anything a call changes lives in the window or its document.
 */
#pragma once

// The window's answers to what its panels, sheets and canvas ask beyond the
// model, each passed on to the window controller.

#include "VintorPicture/Dialogs/SheetHost.hpp"
#include "VintorPicture/Shared/Window/PathsPanel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

namespace vintor {

// A forward declaration is enough here, as the class holds only a reference; the source file
// includes the full type.
class PictureWindowController;

// One object answers for eight host interfaces. Each override must match a virtual method of one
// of them, so a signature changed on one side alone stops the build.
class WindowPanelHosts final : public LayerPanelHost, public ChannelPanelHost, public HistoryPanelHost,
                               public SheetHost, public CommandHost, public CanvasHost,
                               public PathPanelHost, public TimelinePanelHost {
public:
    // Inside the parentheses window means the parameter, before them the member. explicit keeps a
    // controller from turning into a host unasked.
    explicit WindowPanelHosts(PictureWindowController& window) : window(window) {}

    void activate(const LayerPtr& layer) override;
    void setVisible(const LayerPtr& layer, bool visible) override;
    void renameLayer(const LayerPtr& layer, const std::string& name) override;
    bool moveLayer(const LayerPtr& layer, bool above, const LayerPtr& target) override;
    void setEditMask(const LayerPtr& layer, bool mask) override;
    void openLayerStyle(std::optional<int64_t> page) override;
    void refreshProperties() override;
    void setOpacity(double value, bool final) override;
    void setBlend(BlendMode mode) override;
    void editSmartFilter(const LayerPtr& layer, int64_t index) override;
    void toggleSmartFilter(const LayerPtr& layer, int64_t index) override;
    void toggleSmartFilters(const LayerPtr& layer) override;
    void deleteSmartFilter(const LayerPtr& layer, int64_t index) override;
    void pickChannel(int64_t row, bool add) override;
    void toggleChannelEye(int64_t row) override;
    void applyChannelView() override;
    void newChannel() override;
    void deleteChannel() override;
    // An empty optional says that no name was given, and the called command has to deal with that
    // case.
    void renameChannel(int64_t index, std::optional<std::string> name) override;
    void saveSelectionToChannel(int64_t into, SelectMode mode, std::optional<std::string> name) override;
    void loadChannel(int64_t row, SelectMode mode, bool invert) override;
    bool channelShortcut(int64_t digit) override;

    void pathRowClicked(const PathRow& row) override;
    void saveWorkPath(std::optional<std::string> name) override;
    void renamePath(int64_t index, std::optional<std::string> name) override;
    void newPath(std::optional<std::string> name) override;
    void deletePathFromPanel() override;
    void hidePathFromPanel() override;
    void makeWorkPath(double tolerance) override;

    // Command is nested in Timeline, so that class must be fully defined before this line, unlike
    // the controller.
    void timelineCommand(Timeline::Command command) override;
    void createFrameAnimation() override;
    void selectFrame(int64_t index) override;
    void setFrameDelay(int64_t index, double seconds) override;
    void askFrameDelay(int64_t index, double from) override;
    void setLoops(int64_t loops) override;
    void toggleTimeline() override;

    void newDocumentFromState() override;
    void newSnapshot(bool ask) override;
    void deleteHistoryItem() override;
    void goToHistory(int64_t index) override;
    void showSnapshot(int64_t index) override;
    void renameSnapshot(int64_t index, const std::optional<std::string>& name) override;


    void performCommand(CommandId id) override;
    void runCommand(CommandId id) override;
    bool commandEnabled(CommandId id) override;

    void canvasViewChanged(bool zoomed) override;
    void canvasPointerMoved() override;
    bool stopPlayback() override;
    void setBrushOpacity(double value) override;
    void changeBrushSize(bool bigger) override;
    void changeBrushHardness(bool harder) override;

    QWidget* sheetParent() override;
    // The sheet accessors return references to pointers, so a caller can both read and replace
    // what the window holds.
    QPointer<BrushSettingsSheet>& brushSettingsSheet() override;
    QPointer<LiquifySheet>& liquifySheet() override;
    QPointer<SettingsSheet>& adjustmentSheet() override;
    std::shared_ptr<Adjustment>& adjustmentEdited() override;

private:
    // Not owned, and fixed for this object's life: the controller must exist whenever a method is
    // called. A reference member also rules out assigning one host to another.
    PictureWindowController& window;
};

} // namespace vintor
