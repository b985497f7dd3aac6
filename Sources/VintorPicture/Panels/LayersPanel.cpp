#include "VintorPicture/Panels/LayersPanel.hpp"

#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Panels/LayerListModel.hpp"
#include "VintorPicture/Panels/LayerRowMenu.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"

#include <QListView>
#include <QMenu>
#include <QStringListModel>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace vintor {

namespace {

// Tabs 0 Layers, 1 History, 2 Actions, 3 Paths, 4 Channels by segment.
constexpr std::array<int64_t, 5> segments = {0, 2, 3, 4, 1};
constexpr int64_t layersTab = 0;
constexpr int64_t historyTab = 1;

int64_t tabAt(int64_t segment) {
    auto it = std::find(segments.begin(), segments.end(), segment);
    return it == segments.end() ? 0 : int64_t(it - segments.begin());
}

} // namespace

LayersPanel::LayersPanel(QWidget* parent) : QWidget(parent) {
    Theme::fill(this, Theme::panel());

    tabs = Theme::panelTabs({"Layers", "Channels", "History", "Actions", "Paths"}, this);
    layers = new LayerListModel(this);
    titles = new QStringListModel(this);
    list = new QListView(this);
    list->setFocusPolicy(Qt::NoFocus);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One row height for all rows: the view then lays out and paints only what is in sight.
    list->setUniformItemSizes(true);
    list->setModel(layers);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    column->addWidget(tabs);
    column->addWidget(list, 1);

    QObject::connect(tabs, &QTabBar::currentChanged, this, [this](int segment) {
        tab = tabAt(segment);
        // New windows open on the tab last chosen.
        Workspaces::setLayersTab(tab);
        fill();
    });
    rowMenu = new LayerRowMenu(this);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (tab != layersTab) return;
        rowMenu->menuNeedsUpdate(list->indexAt(at).row());
        rowMenu->menu->popup(list->viewport()->mapToGlobal(at));
    });
    QObject::connect(list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (host && tab == historyTab && index.isValid()) host->goToHistory(index.row());
    });
}

void LayersPanel::connect(PictureWindowController* controller) {
    host = controller;
    fill();
}

int64_t LayersPanel::segmentOf(int64_t t) { return segments[size_t(std::clamp<int64_t>(t, 0, 4))]; }

void LayersPanel::selectTab(int64_t t) {
    tab = std::clamp<int64_t>(t, 0, 4);
    const QSignalBlocker quiet(tabs);
    tabs->setCurrentIndex(int(segmentOf(tab)));
    fill();
}

void LayersPanel::reload() {
    fill();
    if (onReload) onReload();
}

void LayersPanel::refreshThumbnails() { fill(); }

void LayersPanel::historyChanged() {
    if (tab == historyTab) fill();
}

// Thumbnails arrive with the panel's own work; there is no cache yet.
void LayersPanel::clearThumbnails() {}

void LayersPanel::fill() {
    QAbstractItemModel* shown = tab == layersTab ? static_cast<QAbstractItemModel*>(layers) : titles;
    if (list->model() != shown) {
        // The view makes a fresh selection model for each model it is given and keeps the old.
        QItemSelectionModel* old = list->selectionModel();
        list->setModel(shown);
        delete old;
    }
    const QSignalBlocker quiet(list);
    if (tab == layersTab) {
        layers->setDocument(host ? &host->doc() : nullptr);
        layers->reload();
        if (layers->activeRow() >= 0) list->setCurrentIndex(layers->index(int(layers->activeRow())));
        else list->selectionModel()->clear();
        return;
    }
    QStringList rows;
    int64_t current = -1;
    if (host && tab == historyTab) {
        const History& history = host->doc().history();
        for (const DocStatePtr& state : history.stateList()) rows.append(QString::fromStdString(state->title));
        current = history.position();
    }
    titles->setStringList(rows);
    list->selectionModel()->clear();
    if (current >= 0 && current < rows.size()) list->setCurrentIndex(titles->index(int(current)));
}

} // namespace vintor
