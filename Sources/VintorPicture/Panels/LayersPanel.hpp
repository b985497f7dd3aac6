#pragma once

// The right-hand column's lower panel: layers, channels, history, actions and
// paths tabs.

#include <QWidget>
#include <functional>

class QListView;
class QStringListModel;
class QTabBar;

namespace vintor {

class LayerListModel;
class LayerRowMenu;
class PictureWindowController;

class LayersPanel : public QWidget {
    Q_OBJECT
public:
    explicit LayersPanel(QWidget* parent = nullptr);

    void connect(PictureWindowController* host);
    // 0 Layers, 1 History, 2 Actions, 3 Paths, 4 Channels.
    int64_t tab = 0;
    // The tabs sit at segments 0, 2, 3, 4, 1.
    static int64_t segmentOf(int64_t tab);
    void selectTab(int64_t tab);
    void reload();
    void refreshThumbnails();
    void historyChanged();
    void clearThumbnails();
    // Called after every reload.
    std::function<void()> onReload;

    QListView* listView() const { return list; }
    PictureWindowController* controller() const { return host; }
    // The rows' context menu.
    LayerRowMenu* rowMenu = nullptr;
    // The Layers tab's rows; kept while other tabs are shown and brought up to date on return.
    LayerListModel* layerModel() const { return layers; }

private:
    void fill();
    PictureWindowController* host = nullptr;
    QTabBar* tabs = nullptr;
    QListView* list = nullptr;
    LayerListModel* layers = nullptr;
    // The History tab's titles; empty for the tabs that show nothing yet.
    QStringListModel* titles = nullptr;
};

} // namespace vintor
