#pragma once

// The right-hand column's lower panel: the Layers tab with its rows, and the
// Channels, History, Actions and Paths tabs. The panel never watches the
// document: the window controller tells it when to rebuild, and every change
// of a layer goes through the window controller's commands.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/ActionsView.hpp"
#include "VintorPicture/Panels/ChannelsTab.hpp"
#include "VintorPicture/Panels/PathsPanelView.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMimeData;
class QPushButton;
class QTabBar;
class QToolButton;

namespace vintor {

class HistoryList;
class LayerCell;
class LayerControls;
class LayersFilterBar;
class LayerThumbnails;
class LayerListModel;
class LayerRowMenu;
class LayerTable;
class CanvasView;

class LayersPanel : public FilledView {
    Q_OBJECT
public:
    explicit LayersPanel(QWidget* parent = nullptr);
    ~LayersPanel() override;

    // Segment to tab number, and tab number to segment.
    static constexpr std::array<int64_t, 5> segmentTab = {0, 4, 1, 2, 3};
    static constexpr std::array<int64_t, 5> tabSegment = {0, 2, 3, 4, 1};
    static int64_t segmentOf(int64_t tab);

    // A layer and its nesting depth, top row first.
    using Row = Document::WalkEntry;

    QPointer<PictureWindowModel> host;
    QTabBar* tabs = nullptr;
    ChannelsView* channelsView = nullptr;
    HistoryList* history = nullptr;
    ActionsView* actions = nullptr;
    PathsView* pathsView = nullptr;
    std::vector<QToolButton*> historyButtons;
    QLabel* noMatch = nullptr;
    // Under noMatch: switches the filter off, so every layer shows again.
    QPushButton* noMatchOff = nullptr;
    LayerTable* table = nullptr;
    std::vector<Row> rows;
    // The layer and mask thumbnails, rendered on the panel's own worker.
    LayerThumbnails* thumbnails = nullptr;
    // The blend, opacity, lock and fill controls; their command bar sits under the table.
    LayerControls* controls = nullptr;
    // The filter bar; the filter itself is filterRow->filter.
    LayersFilterBar* filterRow = nullptr;
    // Called at the end of every reload.
    std::function<void()> onReload;
    // The rows' context menu.
    LayerRowMenu* rowMenu = nullptr;
    // The tab number shown: 0 Layers, 1 History, 2 Actions, 3 Paths, 4 Channels.
    int64_t tab = 0;

    void connect(PictureWindowModel* host, CanvasView* canvas);
    PictureWindowModel* model() const { return host; }
    // The window's canvas, which takes the keyboard back; set by connect.
    QPointer<CanvasView> canvas;
    void reload();
    // After a frame of the animation is shown: the rows in sight show their layers' eyes,
    // shades and badges in place, thumbnails waiting for the next reload; a reload when the
    // rows or their heights have changed.
    void showLooks();
    void showActive();
    void refreshThumbnails();
    void historyChanged();
    void reloadPaths();
    void clearThumbnails();
    bool showingPaths() const { return tab == 3; }
    bool filtering() const;
    // Shows the tab with that number (clamped), as choosing its segment does.
    void selectTab(int64_t tab);
    // The tab control's action: follows the selected segment and stores its number.
    void tabChanged();
    void doubleClicked(int64_t row, QPoint inTable);
    // Taken by value: finishing the tool may reload the rows it came from.
    LayerPtr live(LayerPtr layer);
    void toggleVisible(const LayerPtr& layer);
    void thumbClicked(const LayerPtr& layer, bool mask, Qt::KeyboardModifiers modifiers);
    void rename(const LayerPtr& layer, const std::string& name);

    // Table source and delegate.
    int64_t numberOfRows() const { return int64_t(rows.size()); }
    int heightOfRow(int64_t row) const;
    void fillCell(int64_t row, LayerCell* cell);
    void selectionDidChange();
    // Dragging rows to reorder layers.
    QMimeData* dragData(int64_t row);
    std::optional<int64_t> validateDrop(const QMimeData* data, int64_t proposed, bool onto, bool fromHere);
    bool acceptDrop(const QMimeData* data, int64_t proposed, bool onto, bool fromHere);

    // The rows as a list model, kept in step with rows by every reload.
    LayerListModel* layerModel() const { return layers; }
    // The History tab's list.
    HistoryList* historyList() const { return history; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPanel();
    void reloadHistory();
    // The note and its button over the empty table while the filter hides every layer.
    void showNoMatch();
    LayerListModel* layers = nullptr;
    bool reloading = false;
};

} // namespace vintor
