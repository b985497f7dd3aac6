/*
 * Runs a tabbed side panel over the window's document and turns clicks, drags and renames on the
 * layer rows into calls on the host. reload() takes the rows that pass the filter, has the table
 * redraw from them and copies the document's active and picked layers into the table's selection;
 * the table asks back for counts, heights and cells through callbacks. connect() has to supply the
 * host first, since without it reload() and the row actions return early. The reloading flag keeps
 * the panel's own selection changes from being taken for the user's. Finishing a tool may replace
 * layer objects, so several actions look their layer up again by id.
 */
#include "VintorPicture/Panels/LayersPanel.hpp"

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/HistoryTab.hpp"
#include "VintorPicture/Panels/LayerControls.hpp"
#include "VintorPicture/Panels/LayerListModel.hpp"
#include "VintorPicture/Panels/LayerRowMenu.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayerThumbnails.hpp"
#include "VintorPicture/Panels/LayersFilterBar.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/Commands/LayerBadges.hpp"
#include "VintorPicture/Shared/Commands/LayerDrag.hpp"
#include "VintorPicture/Shared/Settings/WindowLayout.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace vintor {

namespace {

// These numbers are not the order on the strip: channelsTab is 4, yet its label is second in
// tabEntries. segmentOf() and tabChanged() translate between the two.
constexpr int64_t layersTab = 0;
constexpr int64_t historyTab = 1;
constexpr int64_t actionsTab = 2;
constexpr int64_t pathsTab = 3;
constexpr int64_t channelsTab = 4;
constexpr int rowHeight = 40;
static_assert(rowHeight + LayerTable::rowGap == int(WindowLayout::layerRowPitch),
              "the window's layout keeps rows of this height in sight");
constexpr int filterLineHeight = 20;
// Above this many rows only the rows in sight have their thumbnails brought up to date, so a
// picture of very many layers does not queue a render per layer at every reload.
constexpr size_t manyRows = 1000;

struct TabEntry {
    const char* label;
    const char* tip;
};

// By segment, left to right.
constexpr TabEntry tabEntries[] = {
    {"Layers", "The layers of this picture"},
    {"Channels", "The picture's red, green and blue, and its alpha channels (saved selections): click one to see it "
                 "alone and work on it"},
    {"History", "Everything done so far: click a step to go back to it"},
    {"Actions", "Record what you do from the menus and play it again, here or on a folder of pictures (Alt+F9)"},
    {"Paths", "The work path and saved paths: choose one to show and edit it; fill, stroke, make a selection"},
};

} // namespace

LayersPanel::LayersPanel(QWidget* parent) : FilledView(Theme::panel(), parent) {
    leftLine = true;

    QStringList labels;
    for (const TabEntry& entry : tabEntries) labels << entry.label;
    tabs = Theme::panelTabs(labels, this);
    for (int i = 0; i < int(std::size(tabEntries)); ++i) tabs->setTabToolTip(i, tabEntries[i].tip);
    // Done before currentChanged is connected at the end of the constructor: tabChanged() lays out
    // the whole panel and needs every widget to exist.
    tabs->setCurrentIndex(0);

    history = new HistoryList(this);
    history->hide();
    // The host is read through a function because connect() sets it only after these buttons are
    // made.
    historyButtons = makeHistoryButtons(this, [this] { return host.data(); });

    actions = new ActionsView(this);
    actions->hide();
    pathsView = new PathsView(this);
    pathsView->hide();
    channelsView = new ChannelsView(this);
    channelsView->hide();

    filterRow = new LayersFilterBar(this);
    filterRow->onChange = [this] { reload(); };
    filterRow->onLeaveField = [this] {
        if (canvas) canvas->setFocus();
    };
    controls = new LayerControls(this);

    noMatch = Theme::label("No layers match the filter.", 12, Theme::dim());
    noMatch->setParent(this);
    noMatch->hide();
    noMatchOff = new QPushButton("Turn Off Filtering", this);
    noMatchOff->setFont(Theme::font(11.5));
    noMatchOff->setFocusPolicy(Qt::NoFocus);
    noMatchOff->setToolTip("Show every layer again");
    noMatchOff->hide();
    QObject::connect(noMatchOff, &QPushButton::clicked, this, [this] { filterRow->switchOff(); });

    layers = new LayerListModel(this);
    thumbnails = new LayerThumbnails(this);
    QObject::connect(thumbnails, &LayerThumbnails::thumbnailReady, this, [this](qint64 id, bool) {
        // Only a row in sight shows the new picture; the others read it when vended.
        for (int64_t r : table->rowsInSight())
            if (r < numberOfRows() && rows[size_t(r)].layer->id == id) {
                LayerCell* cell = table->cellAt(r);
                // A row being renamed keeps its field; it shows the picture when next filled.
                if (cell && !cell->renaming()) fillCell(r, cell);
            }
    });

    table = new LayerTable(this);
    // The table keeps no layer data of its own here: it asks through these callbacks, and they
    // answer from rows.
    table->rowCount = [this] { return numberOfRows(); };
    table->rowHeight = [this](int64_t row) { return heightOfRow(row); };
    table->fill = [this](int64_t row, LayerCell* cell) { fillCell(row, cell); };
    table->selectionChanged = [this] { selectionDidChange(); };
    // Scrolling brings new rows into sight, which matters only for long lists, as shorter ones
    // have all their thumbnails refreshed at once. During a reload this is skipped because
    // reload() refreshes them itself at its end.
    table->rowsShown = [this] {
        if (!reloading && rows.size() > manyRows) refreshThumbnails();
    };
    table->dragData = [this](int64_t row) { return dragData(row); };
    table->validateDrop = [this](const QMimeData* data, int64_t proposed, bool onto, bool fromHere) {
        return validateDrop(data, proposed, onto, fromHere);
    };
    table->acceptDrop = [this](const QMimeData* data, int64_t proposed, bool onto, bool fromHere) {
        return acceptDrop(data, proposed, onto, fromHere);
    };
    table->doubleClicked = [this](int64_t row, QPoint at) { doubleClicked(row, at); };
    rowMenu = new LayerRowMenu(this);
    table->contextMenu = [this](int64_t row, QPoint at) {
        if (tab != layersTab) return;
        rowMenu->menuNeedsUpdate(row);
        rowMenu->menu->popup(table->viewport()->mapToGlobal(at));
    };

    // Made before the table, which would cover them.
    noMatch->raise();
    noMatchOff->raise();

    QObject::connect(tabs, &QTabBar::currentChanged, this, [this](int) { tabChanged(); });
    layoutPanel();
}

LayersPanel::~LayersPanel() = default;

// A number outside 0 to 4 is moved to the nearest end, so 9 gives the segment of tab 4.
int64_t LayersPanel::segmentOf(int64_t t) { return tabSegment[size_t(std::clamp<int64_t>(t, 0, 4))]; }

// The other views get the host before reload(), which ends up showing the active layer in
// controls.
void LayersPanel::connect(PictureWindowModel* controller, CanvasView* canvasView) {
    host = controller;
    canvas = canvasView;
    actions->host = controller;
    pathsView->host = controller;
    history->host = controller;
    channelsView->host = controller;
    controls->connect(controller);
    reload();
}

void LayersPanel::selectTab(int64_t t) {
    // When the index really changes, the signal already runs tabChanged(), which then runs a
    // second time below, so it has to stay harmless to repeat.
    tabs->setCurrentIndex(int(segmentOf(t)));
    // Showing the tab already selected still brings it up to date.
    tabChanged();
}

void LayersPanel::tabChanged() {
    const int segment = tabs->currentIndex();
    // The tab bar reports -1 when nothing is current; that falls back to tab 0, the layers.
    tab = segment >= 0 && segment < int(segmentTab.size()) ? segmentTab[size_t(segment)] : 0;
    layoutPanel();
    // Never stored in self-check mode; the store sees to that.
    Workspaces::setLayersTab(tab);
    // Only the tab now in view is brought up to date. The layers need nothing here, because
    // reload() keeps their rows current whichever tab is shown.
    switch (tab) {
    case historyTab: reloadHistory(); break;
    case actionsTab: actions->refresh(); break;
    case pathsTab: pathsView->refresh(); break;
    case channelsTab: channelsView->refresh(); break;
    default: break;
    }
}

bool LayersPanel::filtering() const { return filterRow->filter.inEffect(); }

// Rebuilds everything the Layers tab shows. rows must be replaced before reloadData(), because the
// table's callbacks answer from it.
void LayersPanel::reload() {
    if (!host) return;
    Document& doc = host->doc();
    // selectRows() below can report a changed selection. Without this flag selectionDidChange()
    // would treat it as a click, activate the layer and reload again.
    reloading = true;
    rows = filterRow->filter.rows(doc);
    showNoMatch();
    layers->setDocument(&doc);
    layers->setRows(rows, doc.active.get());
    table->reloadData();
    // Stays -1 when the active layer has no row.
    int64_t active = -1;
    if (doc.active) {
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].layer == doc.active) {
                active = int64_t(r);
                break;
            }
    }
    // An active layer out of sight (filtered, or in a collapsed group) leaves the selection alone.
    if (active >= 0) {
        // doc.picked holds ids, and selectionDidChange() leaves the active layer out of it, so its
        // row goes in first. With the active layer in row 2 and picked ones in rows 0 and 5, rows
        // 0, 2 and 5 are selected and 2 is the current one.
        std::set<int64_t> picked = {active};
        if (!doc.picked.empty())
            for (size_t r = 0; r < rows.size(); ++r)
                if (doc.picked.count(rows[r].layer->id)) picked.insert(int64_t(r));
        table->selectRows(picked, active);
        table->scrollRowToVisible(active);
    }
    showActive();
    reloading = false;
    // Comes after the selection has scrolled the table, so that a long list asks for the
    // thumbnails of the rows finally in sight.
    refreshThumbnails();
    if (onReload) onReload();
}

// A lighter reload() for changes that leave the list's shape alone: it repaints the cells in sight
// in place, without touching the selection or scroll position or asking for thumbnails. If a row
// came, went, moved or changed height, it falls back to reload().
void LayersPanel::showLooks() {
    if (!host) return;
    Document& doc = host->doc();
    std::vector<Row> now = filterRow->filter.rows(doc);
    // Compares layer objects, not ids, so a layer replaced by a new object counts as a change.
    // std::equal with both end iterators also fails when the lengths differ.
    auto same = [](const Row& a, const Row& b) { return a.layer == b.layer && a.depth == b.depth; };
    if (!std::equal(now.begin(), now.end(), rows.begin(), rows.end(), same) || !table->heightsHold()) {
        reload();
        return;
    }
    reloading = true;
    layers->setRows(now, doc.active.get());
    for (int64_t r : table->rowsInSight())
        if (LayerCell* cell = r >= 0 && r < numberOfRows() ? table->cellAt(r) : nullptr)
            cell->showLook(*rows[size_t(r)].layer, doc.isShown(*rows[size_t(r)].layer));
    showActive();
    reloading = false;
    if (onReload) onReload();
}

void LayersPanel::showActive() { controls->showActive(); }

void LayersPanel::refreshThumbnails() {
    if (!host) return;
    std::vector<LayerPtr> shown;
    // A list of 1000 rows still has all of them refreshed; with 1001, only those in sight are.
    if (rows.size() <= manyRows) {
        shown.reserve(rows.size());
        for (const Row& row : rows) shown.push_back(row.layer);
    } else {
        for (int64_t r : table->rowsInSight())
            if (r >= 0 && r < numberOfRows()) shown.push_back(rows[size_t(r)].layer);
    }
    thumbnails->refresh(host->doc().width(), host->doc().height(), shown);
}

void LayersPanel::clearThumbnails() { thumbnails->clear(); }

void LayersPanel::historyChanged() {
    // A hidden history list may go stale, since tabChanged() reloads it when its tab is opened.
    if (tab == historyTab) reloadHistory();
    reloadPaths();
}

void LayersPanel::reloadPaths() {
    if (showingPaths()) pathsView->refresh();
}

void LayersPanel::reloadHistory() { history->reload(); }

int LayersPanel::heightOfRow(int64_t row) const {
    // A row that no longer exists gets the plain height instead of an index past the end of rows.
    if (row < 0 || row >= numberOfRows()) return rowHeight;
    const Row& shown = rows[size_t(row)];
    // Measured for the narrower row a scroll bar leaves, so its coming
    // never cuts a badge line.
    const int width = table->width() - table->verticalScrollBar()->sizeHint().width();
    const int badges =
        LayerCell::badgeExtra(qtext(LayerBadges::joined(*shown.layer)), width, shown.depth, shown.layer->mask != nullptr);
    if (const auto* smart = as<SmartObjectLayer>(shown.layer.get())) {
        const int64_t k = int64_t(smart->filters.size());
        // There is one line more than there are filters: 2 filters add 3 lines of 20, so the row
        // is 100 high before badges. The cap of 10,000 lines limits this part to 200,000 and keeps
        // the int from overflowing.
        if (k >= 1) return rowHeight + badges + filterLineHeight * int(std::min<int64_t>(k + 1, 10'000));
    }
    return rowHeight + badges;
}

// Called by the table for a row it shows, and again when that row's thumbnail is ready. A null
// image means no thumbnail is at hand, and the cell is told so with an empty optional.
void LayersPanel::fillCell(int64_t row, LayerCell* cell) {
    if (!cell || row < 0 || row >= numberOfRows()) return;
    const LayerPtr& layer = rows[size_t(row)].layer;
    cell->panel = this;
    const QImage picture = thumbnails->thumb(layer->id);
    const bool shown = host ? host->doc().isShown(*layer) : true;
    cell->show(layer, rows[size_t(row)].depth, picture.isNull() ? std::nullopt : std::optional<QImage>(picture),
               shown);
    const QImage mask = thumbnails->maskThumb(layer->id);
    cell->maskThumb->image = mask.isNull() ? std::nullopt : std::optional<QImage>(mask);
    const bool active = host && host->doc().active == layer;
    // The mask can be marked as the target only on the active layer's row, because editMask is one
    // flag for the whole document.
    cell->markTarget(active && host->doc().editMask, active);
}

// Carries the table's selection into the document. One row goes through activate() and a reload;
// several rows are written to doc.active and doc.picked here, after which only the looks are
// updated.
void LayersPanel::selectionDidChange() {
    if (reloading) return;
    std::vector<int64_t> picked;
    for (int64_t r : table->selectedRows())
        if (r >= 0 && r < numberOfRows()) picked.push_back(r);
    // An emptied selection is ignored, so the document keeps its active layer.
    if (!host || picked.empty()) return;
    // The host calls below can run a good deal of other code, so the panel checks that it still
    // exists before it goes on using its members.
    QPointer<LayersPanel> self(this);
    Document& doc = host->doc();
    if (doc.editChannel >= 0 || doc.colourChannels != 7) {
        // Back to the composite before a layer becomes the target.
        doc.editChannel = -1;
        doc.colourChannels = 7;
        host->viewColours = 7;
        host->viewAlphas.clear();
        host->channelHost->applyChannelView();
        doc.invalidateAll();
    }
    if (picked.size() == 1) {
        if (const LayerPtr layer = live(rows[size_t(picked[0])].layer); layer && self) {
            host->layerHost->activate(layer);
            if (self) reload();
        }
        return;
    }
    // Finishing the tool may reload the rows (an empty type box goes, taking
    // its row): keep the layers picked and name them by id afterwards.
    std::vector<LayerPtr> pickedLayers;
    for (int64_t r : picked) pickedLayers.push_back(rows[size_t(r)].layer);
    // Read before finishTool(), since a reload there could put another layer in that row.
    const int64_t clickedRow = table->clickedRow;
    const LayerPtr clicked = clickedRow >= 0 && clickedRow < numberOfRows() ? rows[size_t(clickedRow)].layer : nullptr;
    host->finishTool();
    if (!self) return;
    auto isPicked = [&](const LayerPtr& layer) {
        return layer && std::any_of(pickedLayers.begin(), pickedLayers.end(),
                                    [&](const LayerPtr& p) { return p && p->id == layer->id; });
    };
    // The active layer stays active if it is among the picked ones; otherwise the clicked one
    // takes over, and failing that the first picked. With the active layer in row 3, picking rows
    // 3 and 5 keeps 3, while picking 5 and 6 with the click on 6 makes 6 active.
    LayerPtr chosen = pickedLayers.front();
    if (isPicked(doc.active)) chosen = doc.active;
    else if (isPicked(clicked)) chosen = clicked;
    // Finishing the tool may have removed the chosen layer; then the document's active and picked
    // layers are left as they are.
    LayerPtr active = chosen ? doc.find(chosen->id) : nullptr;
    if (!active) return;
    doc.active = active;
    doc.editMask = false;
    // picked takes the ids of the other layers only, and only those the document still holds.
    // reload() adds the active layer's row itself.
    doc.picked.clear();
    for (const LayerPtr& layer : pickedLayers)
        if (layer && layer->id != active->id && doc.find(layer->id)) doc.picked.insert(layer->id);
    showActive();
    host->layerHost->refreshProperties();
    host->redrawCanvas();
    // The active row's frame moves with it.
    for (size_t r = 0; r < rows.size(); ++r)
        if (isPicked(rows[r].layer))
            if (LayerCell* cell = table->cellAt(int64_t(r))) cell->markTarget(false, rows[r].layer->id == active->id);
}

// On the thumbnail, a text layer opens for typing, an adjustment layer does nothing and others
// open the layer style. Anywhere else on the row, the name becomes editable.
void LayersPanel::doubleClicked(int64_t row, QPoint inTable) {
    if (!host || row < 0 || row >= numberOfRows()) return;
    LayerCell* cell = table->cellAt(row);
    if (!cell) return;
    // The point arrives in the table viewport's coordinates, but the thumbnail's geometry is
    // relative to its cell.
    const QPoint at = cell->mapFrom(table->viewport(), inTable);
    const LayerPtr layer = cell->item.lock();
    if (cell->thumb->geometry().contains(at) && layer) {
        if (as<AdjustmentLayer>(layer.get())) return;
        if (as<TextLayer>(layer.get())) {
            const std::shared_ptr<TypeTool> type = host->typeTool;
            if (!type) return;
            host->selectTool(type.get());
            // Looked up after selectTool(), so that begin() gets the object the document holds now
            // and not the one the cell showed.
            const LayerPtr target = live(layer);
            if (!target) return;
            host->layerHost->activate(target);
            type->isNew = false;
            type->begin(std::static_pointer_cast<TextLayer>(target));
            return;
        }
        host->layerHost->openLayerStyle(std::nullopt);
        return;
    }
    cell->beginRename();
}

QMimeData* LayersPanel::dragData(int64_t row) {
    if (!host || row < 0 || row >= numberOfRows()) return nullptr;
    Tool* tool = host->currentTool();
    return LayerDrag::mimeFor(row, tool && tool->busy(), filtering());
}

std::optional<int64_t> LayersPanel::validateDrop(const QMimeData* data, int64_t proposed, bool onto, bool fromHere) {
    if (!host) return std::nullopt;
    return LayerDrag::validate(LayerDrag::Rows::of(rows), data, proposed, onto, fromHere);
}

bool LayersPanel::acceptDrop(const QMimeData* data, int64_t proposed, bool onto, bool fromHere) {
    if (!host) return false;
    const auto move = LayerDrag::drop(LayerDrag::Rows::of(rows), data, proposed, onto, fromHere);
    if (!move) return false;
    // Finishing the tool may replace layer objects: move the ones the document holds.
    const LayerPtr layer = live(move->layer);
    // live() finished the tool, so the host is tested again, and the target below is also looked
    // up by id.
    if (!host || !layer || !move->target) return false;
    const LayerPtr target = host->doc().find(move->target->id);
    return target && host->layerHost->moveLayer(layer, move->above, target);
}

// Finishes the current tool, then returns the document's own object with this layer's id, or null
// if the layer or the host is gone. Callers must go on with the result, not with the pointer they
// passed. The parameter is a copy, so the layer's id stays readable even if rows is rebuilt
// meanwhile.
LayerPtr LayersPanel::live(LayerPtr layer) {
    if (!host || !layer) return nullptr;
    host->finishTool();
    return host ? host->doc().find(layer->id) : nullptr;
}

void LayersPanel::toggleVisible(const LayerPtr& layer) {
    if (!host || !layer) return;
    host->layerHost->setVisible(layer, !layer->visible);
}

void LayersPanel::thumbClicked(const LayerPtr& layer, bool mask, Qt::KeyboardModifiers modifiers) {
    if (!host || !layer) return;
    Document& doc = host->doc();
    // With Ctrl, the click makes a selection and leaves the edit target alone. The mask is used if
    // it was clicked and exists; otherwise a raster layer's pixels are, and other kinds of layer
    // do nothing.
    if (modifiers & Qt::ControlModifier) {
        if (mask && layer->mask) {
            host->setSelection(Select::fromGray(*layer->mask, doc.width(), doc.height()), "Load Mask as Selection");
        } else if (const auto* raster = as<RasterLayer>(layer.get())) {
            host->setSelection(Select::fromAlpha(*raster->pixels, doc.width(), doc.height()), "Select Layer Pixels");
        }
        return;
    }
    host->layerHost->setEditMask(layer, mask);
}

void LayersPanel::rename(const LayerPtr& layer, const std::string& name) {
    if (!host || !layer) return;
    // The tool's finish may replace the layer object: rename the one the document holds.
    const LayerPtr target = live(layer);
    if (target && host) host->layerHost->renameLayer(target, name);
}

void LayersPanel::resizeEvent(QResizeEvent* event) {
    FilledView::resizeEvent(event);
    layoutPanel();
}

// Places the views of all tabs, hidden ones too, so switching tabs only has to change what is
// visible. The minimum of 40 keeps the heights positive in a very short panel.
void LayersPanel::layoutPanel() {
    const int w = width(), h = height();
    const bool layersShown = tab == layersTab;
    tabs->setGeometry(6, 6, w - 12, 22);
    for (QWidget* view : std::initializer_list<QWidget*>{channelsView, pathsView, actions})
        view->setGeometry(1, 34, w - 1, std::max(h - 34, 40));
    // The list ends 32 above the bottom to leave room for the buttons. At a width of 300, three
    // buttons stand at 208, 236 and 264.
    history->setGeometry(1, 34, w - 1, std::max(h - 66, 40));
    // The History tab's buttons sit at the right of the strip under its list.
    for (size_t i = 0; i < historyButtons.size(); ++i)
        historyButtons[i]->setGeometry(w - 8 - 28 * int(historyButtons.size() - i), h - 28, 24, 24);
    filterRow->setGeometry(8, 32, w - 16, 24);
    controls->setGeometry(0, 58, w, 78);
    if (controls->commandBar) controls->commandBar->setGeometry(0, h - 30, w, 28);
    const int above = int(WindowLayout::layersAboveList);
    // Kept to tell whether the width changes: heightOfRow() depends on it, while a new height
    // alone needs no reload.
    const int tableWidth = table->width();
    table->setGeometry(1, above, w - 1, std::max(h - above - int(WindowLayout::layersBelowList), 40));
    // Rows whose badges wrap are as tall as the new width makes them.
    if (table->width() != tableWidth && host) table->reloadData();
    noMatch->setGeometry(14, 150, w - 28, 18);
    noMatchOff->adjustSize();
    noMatchOff->move(14, 174);

    controls->setTabShown(layersShown);
    filterRow->setVisible(layersShown);
    table->setVisible(layersShown);
    history->setVisible(tab == historyTab);
    for (QToolButton* button : historyButtons) button->setVisible(tab == historyTab);
    actions->setVisible(tab == actionsTab);
    pathsView->setVisible(tab == pathsTab);
    channelsView->setVisible(tab == channelsTab);
    // Comes last because the loops above know only the tab, while the message also depends on the
    // filter and the rows.
    showNoMatch();
}

void LayersPanel::showNoMatch() {
    // An empty list without a filter in effect shows no message, since turning filtering off would
    // not bring any rows back.
    const bool shown = tab == layersTab && filtering() && rows.empty();
    noMatch->setVisible(shown);
    noMatchOff->setVisible(shown);
}

} // namespace vintor
