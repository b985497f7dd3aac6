#pragma once

// What panels ask of their window beyond the window model: the commands and
// view changes that only the window can carry out. Each panel sees only the
// interface it needs; the window answers all of them.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Snapshots/HistoryPanelData.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

// The layers panel, its rows, its row menu and its controls.
class LayerPanelHost {
public:
    virtual ~LayerPanelHost() = default;
    // Makes the layer the active one, ending the tool's work first and
    // dropping the picked layers and mask editing; the panels show it.
    virtual void activate(const LayerPtr& layer) = 0;
    virtual void setVisible(const LayerPtr& layer, bool visible) = 0;
    virtual void renameLayer(const LayerPtr& layer, const std::string& name) = 0;
    virtual bool moveLayer(const LayerPtr& layer, bool above, const LayerPtr& target) = 0;
    // Paints on the layer's mask (true) or on its pixels; no step.
    virtual void setEditMask(const LayerPtr& layer, bool mask) = 0;
    // The Layer Style dialog for the active layer at the page (none: its default page).
    virtual void openLayerStyle(std::optional<int64_t> page) = 0;
    virtual void refreshProperties() = 0;
    virtual void setOpacity(double value, bool final) = 0;
    virtual void setBlend(BlendMode mode) = 0;
    // A smart filter of a smart-object layer, by its index in the layer's list.
    virtual void editSmartFilter(const LayerPtr& layer, int64_t index) = 0;
    virtual void toggleSmartFilter(const LayerPtr& layer, int64_t index) = 0;
    virtual void toggleSmartFilters(const LayerPtr& layer) = 0;
    virtual void deleteSmartFilter(const LayerPtr& layer, int64_t index) = 0;
};

// The menu commands that panels' buttons and the canvas's menus run.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    // As if chosen from the menu: validated first, a disabled one only beeps.
    virtual void performCommand(CommandId id) = 0;
    // As its menu item would run it, unvalidated (a toggle button's own click).
    virtual void runCommand(CommandId id) = 0;
    // Whether the window may run it now.
    virtual bool commandEnabled(CommandId id) = 0;
};

// The Channels tab.
class ChannelPanelHost {
public:
    virtual ~ChannelPanelHost() = default;
    // Picks the row's channel, or with add (Shift) extends or reduces a choice of colours.
    virtual void pickChannel(int64_t row, bool add) = 0;
    // Opens or closes the row's eye; what is edited stays.
    virtual void toggleChannelEye(int64_t row) = 0;
    // Brings the canvas, the status bar and the Channels tab in line with the model's sets.
    virtual void applyChannelView() = 0;
    virtual void newChannel() = 0;
    virtual void deleteChannel() = 0;
    virtual void renameChannel(int64_t index, std::optional<std::string> name) = 0;
    virtual void saveSelectionToChannel(int64_t into, SelectMode mode, std::optional<std::string> name) = 0;
    virtual void loadChannel(int64_t row, SelectMode mode, bool invert) = 0;
    // Ctrl+digit (2 to 9): picks the key's channel when there is one; true when the key was used.
    virtual bool channelShortcut(int64_t digit) = 0;
};

class PictureWindowModel;

// One button of the Channels tab's bar: its symbol, its tip and what it does.
struct ChannelButton {
    std::string symbol;
    std::string tip;
    std::function<void(ChannelPanelHost&, const PictureWindowModel&)> run;
};

namespace ChannelsPanelData {
// The bar's buttons, left to right: load, save, new, delete.
const std::vector<ChannelButton>& buttons();
} // namespace ChannelsPanelData

// The History tab and its footer buttons.
class HistoryPanelHost : public HistoryCommands {
public:
    virtual void goToHistory(int64_t index) = 0;
    virtual void showSnapshot(int64_t index) = 0;
    // Without a name, asks for one.
    virtual void renameSnapshot(int64_t index, const std::optional<std::string>& name) = 0;
};

// What the canvas tells its window and the commands its keys run.
class CanvasHost {
public:
    virtual ~CanvasHost() = default;
    // The view moved, turned or (zoomed) changed scale: the read-outs and the
    // navigator follow.
    virtual void canvasViewChanged(bool zoomed) = 0;
    // The model's pointer changed: the read-outs follow.
    virtual void canvasPointerMoved() = 0;
    // Stops the timeline's playback; whether it was playing.
    virtual bool stopPlayback() = 0;
    virtual void setBrushOpacity(double value) = 0;
    virtual void changeBrushSize(bool bigger) = 0;
    virtual void changeBrushHardness(bool harder) = 0;
};

// The frame commands the Timeline panel's buttons, cards and menus give.
class TimelinePanelHost {
public:
    virtual ~TimelinePanelHost() = default;
    virtual void timelineCommand(Timeline::Command command) = 0;
    virtual void createFrameAnimation() = 0;
    virtual void selectFrame(int64_t index) = 0;
    virtual void setFrameDelay(int64_t index, double seconds) = 0;
    // The "Set Frame Delay" prompt at the frame's present delay.
    virtual void askFrameDelay(int64_t index, double from) = 0;
    virtual void setLoops(int64_t loops) = 0;
    // Window > Timeline for every picture window.
    virtual void toggleTimeline() = 0;
};

} // namespace vintor
