#include "VintorPicture/Panels/LayersPanel.hpp"

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Controls/Theme.hpp"

#include <QListWidget>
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
    list = new QListWidget(this);
    list->setFocusPolicy(Qt::NoFocus);
    list->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    column->addWidget(tabs);
    column->addWidget(list, 1);

    QObject::connect(tabs, &QTabBar::currentChanged, this, [this](int segment) {
        tab = tabAt(segment);
        fill();
    });
    QObject::connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (host && tab == historyTab) host->goToHistory(list->row(item));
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
    const QSignalBlocker quiet(list);
    list->clear();
    if (!host) return;
    Document& doc = host->doc();
    if (tab == layersTab) {
        for (const Document::WalkEntry& e : doc.walk(true)) {
            const QString indent(int(std::min<int64_t>(e.depth, 32)) * 4, QChar(' '));
            auto* item = new QListWidgetItem(indent + QString::fromStdString(e.layer->name), list);
            if (e.layer == doc.active) list->setCurrentItem(item);
        }
    } else if (tab == historyTab) {
        const History& history = doc.history();
        for (const DocStatePtr& state : history.stateList())
            new QListWidgetItem(QString::fromStdString(state->title), list);
        if (history.position() >= 0 && history.position() < list->count())
            list->setCurrentRow(int(history.position()));
    }
}

} // namespace vintor
