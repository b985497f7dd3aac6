/*
 * Turns requests from the panels, sheets and canvas into calls on the window controller or on the
 * command functions that work on it. Nearly all methods pass their arguments straight through with
 * the controller in front, so the editing rules lie with the callee. The canvas notices and
 * stopPlayback do a little more: they test whether the inspector or timeline exists before
 * touching it. The sheet accessors at the end hand out the controller's own fields by reference.
 */
#include "VintorPicture/Window/WindowPanelHosts.hpp"

#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/NavigatorPage.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/Window/TimelineCommands.hpp"
#include "VintorPicture/Window/ChannelCommands.hpp"
#include "VintorPicture/Window/LayerCommands.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/PathPanelCommands.hpp"
#include "VintorPicture/Window/ChannelView.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/SmartFilterCommands.hpp"
#include "VintorPicture/Window/StyleCommands.hpp"
#include "VintorPicture/Window/SnapshotCommands.hpp"
#include "VintorPicture/Window/PictureWindowSettings.hpp"

namespace vintor {

void WindowPanelHosts::activate(const LayerPtr& layer) { window.activate(layer); }
void WindowPanelHosts::setVisible(const LayerPtr& layer, bool visible) {
    LayerProps::setVisible(window, layer, visible);
}
void WindowPanelHosts::renameLayer(const LayerPtr& layer, const std::string& name) {
    LayerProps::renameLayer(window, layer, name);
}
// The answer of LayerTree::moveLayer goes back unchanged; nothing is checked or refreshed here.
bool WindowPanelHosts::moveLayer(const LayerPtr& layer, bool above, const LayerPtr& target) {
    return LayerTree::moveLayer(window, layer, above, target);
}
void WindowPanelHosts::setEditMask(const LayerPtr& layer, bool mask) { window.setEditMask(layer, mask); }
void WindowPanelHosts::openLayerStyle(std::optional<int64_t> page) { StyleMenu::openLayerStyle(window, page); }
void WindowPanelHosts::refreshProperties() { window.refreshProperties(); }
void WindowPanelHosts::setOpacity(double value, bool final) { LayerProps::setOpacity(window, value, final); }
void WindowPanelHosts::setBlend(BlendMode mode) { LayerProps::setBlend(window, mode); }
void WindowPanelHosts::editSmartFilter(const LayerPtr& layer, int64_t index) {
    SmartFilterMenu::editSmartFilter(window, layer, index);
}
void WindowPanelHosts::toggleSmartFilter(const LayerPtr& layer, int64_t index) {
    SmartFilterMenu::toggleSmartFilter(window, layer, index);
}
// Takes no index, unlike its neighbours: the call concerns the layer as a whole.
void WindowPanelHosts::toggleSmartFilters(const LayerPtr& layer) { SmartFilterMenu::toggleSmartFilters(window, layer); }
void WindowPanelHosts::deleteSmartFilter(const LayerPtr& layer, int64_t index) {
    SmartFilterMenu::deleteSmartFilter(window, layer, index);
}
// Hands over the controller's address, while runCommand goes through another entry point of
// Commands that takes a reference.
void WindowPanelHosts::performCommand(CommandId id) { Commands::perform(id, &window); }
void WindowPanelHosts::runCommand(CommandId id) { Commands::run(id, window); }
// Asks the validator without a menu item: a CommandInfo is built on the spot from the id's action
// name, with zero and an empty value for the rest. A command whose answer depends on those other
// fields is judged with them blank.
bool WindowPanelHosts::commandEnabled(CommandId id) {
    return Commands::validate(&window, CommandInfo{std::string(id.action), 0, {}}, nullptr);
}

void WindowPanelHosts::pickChannel(int64_t row, bool add) { ChannelView::pick(window, row, add); }
void WindowPanelHosts::toggleChannelEye(int64_t row) { ChannelView::toggleEye(window, row); }
void WindowPanelHosts::applyChannelView() { ChannelView::apply(window); }
void WindowPanelHosts::newChannel() { ChannelMenu::newChannel(window); }
void WindowPanelHosts::deleteChannel() { ChannelMenu::deleteChannel(window); }
// name is taken by value and moved on, which spares a second copy of the string. An empty optional
// stays empty, which is distinct from an empty string.
void WindowPanelHosts::renameChannel(int64_t index, std::optional<std::string> name) {
    ChannelMenu::renameChannel(window, index, std::move(name));
}
void WindowPanelHosts::saveSelectionToChannel(int64_t into, SelectMode mode, std::optional<std::string> name) {
    ChannelMenu::saveSelectionToChannel(window, into, mode, std::move(name));
}
void WindowPanelHosts::loadChannel(int64_t row, SelectMode mode, bool invert) { ChannelMenu::loadChannel(window, row, mode, invert); }
bool WindowPanelHosts::channelShortcut(int64_t digit) { return ChannelView::shortcut(window, digit); }

void WindowPanelHosts::pathRowClicked(const PathRow& row) { PathMenu::pathRowClicked(window, row); }
void WindowPanelHosts::saveWorkPath(std::optional<std::string> name) { PathMenu::saveWorkPath(window, std::move(name)); }
void WindowPanelHosts::renamePath(int64_t index, std::optional<std::string> name) {
    PathMenu::renamePath(window, index, std::move(name));
}
void WindowPanelHosts::newPath(std::optional<std::string> name) { PathMenu::newPath(window, std::move(name)); }
void WindowPanelHosts::deletePathFromPanel() { PathMenu::deletePathFromPanel(window); }
void WindowPanelHosts::hidePathFromPanel() { PathMenu::hidePathFromPanel(window); }
void WindowPanelHosts::makeWorkPath(double tolerance) { PathMenu::makeWorkPath(window, tolerance); }

void WindowPanelHosts::newDocumentFromState() { SnapshotMenu::newDocumentFromState(window); }
void WindowPanelHosts::newSnapshot(bool ask) { SnapshotMenu::newSnapshot(window, ask); }
void WindowPanelHosts::deleteHistoryItem() { SnapshotMenu::deleteHistoryItem(window); }
// Goes straight to the controller, while the snapshot calls around it go through SnapshotMenu.
void WindowPanelHosts::goToHistory(int64_t index) { window.goToHistory(index); }
void WindowPanelHosts::showSnapshot(int64_t index) { SnapshotMenu::showSnapshot(window, index); }
// name arrives by const reference here, so there is nothing to move from and it is passed on as it
// is.
void WindowPanelHosts::renameSnapshot(int64_t index, const std::optional<std::string>& name) {
    SnapshotMenu::renameSnapshot(window, index, name);
}


// The window's info is refreshed only when zoomed is true; the navigator is told either way, but
// only while shown() is 2. The inspector is tested first because && stops there when it is null,
// before shown() is called.
void WindowPanelHosts::canvasViewChanged(bool zoomed) {
    if (zoomed) window.updateInfo();
    if (window.inspector && window.inspector->shown() == 2) window.inspector->navigator->viewChanged();
}
// The window's info is updated on each call, the inspector's only while shown() is 3, so a pointer
// move costs no inspector refresh when another tab is up.
void WindowPanelHosts::canvasPointerMoved() {
    window.updateInfo();
    if (window.inspector && window.inspector->shown() == 3) window.inspector->refreshInfo();
}
void WindowPanelHosts::timelineCommand(Timeline::Command command) { TimelineCommands::timelineCommand(window, command); }
void WindowPanelHosts::createFrameAnimation() { TimelineCommands::createFrameAnimation(window); }
void WindowPanelHosts::selectFrame(int64_t index) { TimelineCommands::selectFrame(window, index); }
void WindowPanelHosts::setFrameDelay(int64_t index, double seconds) {
    TimelineCommands::setFrameDelay(window, index, seconds);
}
void WindowPanelHosts::askFrameDelay(int64_t index, double from) {
    TimelineCommands::askFrameDelay(window, index, from);
}
void WindowPanelHosts::setLoops(int64_t loops) { TimelineCommands::setLoops(window, loops); }
void WindowPanelHosts::toggleTimeline() { TimelineCommands::toggleTimeline(window); }

// Returns true only when stopPlayer() reports a stop. With no timeline the first test ends the
// condition; otherwise stopPlayer() runs once as part of it. dirty() comes after a stop, so a call
// while nothing plays leaves the timeline alone.
bool WindowPanelHosts::stopPlayback() {
    if (!window.timeline || !window.timeline->stopPlayer()) return false;
    window.timeline->dirty();
    return true;
}
void WindowPanelHosts::setBrushOpacity(double value) { WindowSettings::setBrushOpacity(window, value); }
void WindowPanelHosts::changeBrushSize(bool bigger) { WindowSettings::changeBrushSize(window, bigger); }
void WindowPanelHosts::changeBrushHardness(bool harder) { WindowSettings::changeBrushHardness(window, harder); }

// The first window is the controller this class refers to, the second is that controller's widget.
QWidget* WindowPanelHosts::sheetParent() { return window.window; }
// A reference to the controller's own pointer, so assigning to it changes what the window holds.
// QPointer turns null by itself when the sheet is destroyed, so test it before use.
QPointer<BrushSettingsSheet>& WindowPanelHosts::brushSettingsSheet() { return window.brushSettingsSheet; }
QPointer<LiquifySheet>& WindowPanelHosts::liquifySheet() { return window.liquifySheet; }
QPointer<SettingsSheet>& WindowPanelHosts::adjustmentSheet() { return window.activeSheet; }
// Unlike the sheet pointers, this one shares ownership: the adjustment outlives its sheet until
// this pointer and any other holder let go.
std::shared_ptr<Adjustment>& WindowPanelHosts::adjustmentEdited() { return window.activeAdjustment; }

} // namespace vintor
