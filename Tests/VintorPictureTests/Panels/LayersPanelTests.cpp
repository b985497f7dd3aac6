// The Layers panel's list: a model over the document's layer tree that follows edits in
// place, and a view that asks only the rows in sight for their data, even for 100,000 layers.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/LayerListModel.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "AppTestSupport.hpp"

#include <QIdentityProxyModel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

std::shared_ptr<RasterLayer> raster(const std::string& name) {
    auto layer = std::make_shared<RasterLayer>();
    layer->name = name;
    return layer;
}

// Bottom to top: A, Group (collapsed) holding B under C, D. Active: D.
std::unique_ptr<Document> smallTree() {
    auto doc = std::make_unique<Document>(16, 16);
    doc->add(std::static_pointer_cast<Layer>(raster("A")));
    auto group = std::make_shared<GroupLayer>();
    group->name = "Group";
    group->expanded = false;
    doc->add(std::static_pointer_cast<Layer>(group));
    group->children = {raster("B"), raster("C")};
    for (const LayerPtr& child : group->children) child->id = doc->newId();
    doc->active = nullptr;
    doc->add(std::static_pointer_cast<Layer>(raster("D")));
    return doc;
}

std::vector<std::string> shownTexts(const QAbstractItemModel& model) {
    std::vector<std::string> out;
    for (int r = 0; r < model.rowCount(); ++r) out.push_back(model.index(r, 0).data().toString().toStdString());
    return out;
}

// Every row matches the document's panel-order walk, layer for layer.
void expectRowsMatch(const LayerListModel& model, const Document& doc) {
    const auto walk = doc.walk(true);
    ASSERT_EQ(model.rowCount(), int(walk.size()));
    for (size_t i = 0; i < walk.size(); ++i) {
        EXPECT_EQ(model.layerAt(int64_t(i)), walk[i].layer) << "row " << i;
        EXPECT_EQ(model.depthAt(int64_t(i)), walk[i].depth) << "row " << i;
    }
}

// Counts the data requests a view makes, and which rows they were for.
class CountingProxy : public QIdentityProxyModel {
public:
    mutable int64_t calls = 0;
    mutable std::set<int> rows;
    QVariant data(const QModelIndex& index, int role) const override {
        ++calls;
        rows.insert(index.row());
        return QIdentityProxyModel::data(index, role);
    }
    void forget() {
        calls = 0;
        rows.clear();
    }
};

} // namespace

TEST(LayerListModel, RowsShowTheTreeTopFirstWithGroupsBeforeTheirChildren) {
    auto doc = smallTree();
    LayerListModel model;
    EXPECT_EQ(model.rowCount(), 0) << "no rows before a document is followed";
    model.setDocument(doc.get());
    model.reload();

    // The collapsed group's children are listed too, indented by their depth.
    EXPECT_EQ(shownTexts(model), (std::vector<std::string>{"D", "Group", "    C", "    B", "A"}));
    EXPECT_EQ(model.index(2).data(LayerListModel::NameRole).toString(), "C");
    EXPECT_EQ(model.index(2).data(LayerListModel::DepthRole).toLongLong(), 1);
    EXPECT_EQ(model.index(1).data(LayerListModel::IdRole).toLongLong(), doc->layers[1]->id);
    EXPECT_EQ(model.activeRow(), 0);
    EXPECT_EQ(model.rowOf(doc->layers[0].get()), 4);
    EXPECT_EQ(model.rowOf(nullptr), -1);
    EXPECT_EQ(model.layerAt(5), nullptr);
    EXPECT_EQ(model.layerAt(-1), nullptr);
    EXPECT_FALSE(model.index(0).flags() & Qt::ItemIsEditable);

    // Deep nesting stops indenting, so names stay in sight.
    auto deep = std::make_unique<Document>(4, 4);
    std::vector<LayerPtr>* into = &deep->layers;
    for (int i = 0; i < 40; ++i) {
        auto group = std::make_shared<GroupLayer>();
        group->name = "G";
        into->push_back(group);
        into = &group->children;
    }
    model.setDocument(deep.get());
    model.reload();
    ASSERT_EQ(model.rowCount(), 40);
    EXPECT_EQ(model.index(39).data().toString(), QString(32 * 4, QChar(' ')) + "G");
    EXPECT_EQ(model.activeRow(), -1);

    model.setDocument(nullptr);
    model.reload();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(LayerListModel, EditsReplaceOnlyTheRowsThatDiffer) {
    struct Case {
        const char* edit;
        std::function<void(Document&)> apply;
        int removed;
        int inserted;
    };
    const Case cases[] = {
        {"a layer added on top", [](Document& d) { d.layers.push_back(raster("E")); }, 0, 1},
        {"a layer added at the bottom", [](Document& d) { d.layers.insert(d.layers.begin(), raster("Z")); }, 0, 1},
        {"a layer removed", [](Document& d) { d.remove(*d.layers[0]); }, 1, 0},
        {"the top layer renamed", [](Document& d) { d.layers[2]->name = "Renamed"; }, 0, 0},
        {"a child added inside the group",
         [](Document& d) {
             auto* group = static_cast<GroupLayer*>(d.layers[1].get());
             group->children.push_back(raster("F"));
         },
         0, 1},
        {"the bottom layer moved to the top",
         [](Document& d) {
             LayerPtr bottom = d.layers.front();
             d.layers.erase(d.layers.begin());
             d.layers.push_back(bottom);
         },
         // Rows D, Group, C, B, A become A, D, Group, C, B: the whole span differs.
         5, 5},
        {"every layer removed", [](Document& d) { d.layers.clear(); }, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        auto doc = smallTree();
        LayerListModel model;
        model.setDocument(doc.get());
        model.reload();
        const QPersistentModelIndex top = model.index(0);
        const LayerPtr topLayer = model.layerAt(0);

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removedRows(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy insertedRows(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        c.apply(*doc);
        model.reload();

        expectRowsMatch(model, *doc);
        EXPECT_EQ(resets.count(), 0) << "a view keeps its place and selection";
        int removed = 0, inserted = 0;
        for (const auto& args : removedRows) removed += args.at(2).toInt() - args.at(1).toInt() + 1;
        for (const auto& args : insertedRows) inserted += args.at(2).toInt() - args.at(1).toInt() + 1;
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(inserted, c.inserted);
        if (model.rowCount() > 0) {
            EXPECT_EQ(changed.count(), 1) << "names and looks are read again";
        }
        if (c.removed == 0 && c.inserted == 0) {
            EXPECT_EQ(model.index(0).data().toString(), "Renamed");
        }
        // A row the edit left alone keeps its place.
        if (c.removed == 0) {
            EXPECT_EQ(top.row(), model.rowOf(topLayer.get()));
        }
    }
}

TEST(LayersPanelList, HundredThousandLayersArePaintedAndScrolledRowsInSightOnly) {
    constexpr int count = 100'000;
    auto doc = std::make_unique<Document>(8, 8);
    doc->layers.reserve(count);
    // Bottom first, so the top row is the last layer added.
    for (int i = 0; i < count; ++i) {
        auto layer = raster("Layer " + std::to_string(i + 1));
        layer->id = i + 1;
        doc->layers.push_back(layer);
    }
    doc->active = doc->layers.back();

    LayersPanel panel;
    panel.resize(270, 500);
    panel.layerModel()->setDocument(doc.get());
    panel.layerModel()->reload();
    ASSERT_EQ(panel.layerModel()->rowCount(), count);
    EXPECT_EQ(panel.layerModel()->activeRow(), 0);

    QListView* view = panel.listView();
    CountingProxy counting;
    counting.setSourceModel(panel.layerModel());
    view->setModel(&counting);
    // Laying out and first painting the list asks only the rows in sight.
    panel.show();
    settle();
    view->viewport()->grab();
    const int inSight = view->viewport()->height() / std::max(1, view->sizeHintForRow(0)) + 2;
    ASSERT_GT(inSight, 5);
    EXPECT_GT(counting.calls, 0) << "the view painted";
    EXPECT_LE(int64_t(counting.rows.size()), inSight);
    EXPECT_LE(counting.calls, int64_t(inSight) * 16) << "a bounded number of requests for one paint";
    // The view also measures the last row to size its scroll range; nothing between is asked.
    EXPECT_LT(*std::next(counting.rows.rbegin()), inSight);
    EXPECT_EQ(view->indexAt(QPoint(4, 2)).data().toString(), "Layer 100000");

    // Scrolled to the end, the bottom layers are shown and only they are asked for.
    view->scrollToBottom();
    settle();
    counting.forget();
    view->viewport()->grab();
    ASSERT_FALSE(counting.rows.empty());
    EXPECT_LE(int64_t(counting.rows.size()), inSight);
    EXPECT_LE(counting.calls, int64_t(inSight) * 16);
    EXPECT_GE(*counting.rows.begin(), count - inSight);
    EXPECT_EQ(*counting.rows.rbegin(), count - 1);
    const QModelIndex last = view->indexAt(QPoint(4, view->viewport()->height() - 3));
    EXPECT_EQ(last.row(), count - 1);
    EXPECT_EQ(last.data().toString(), "Layer 1");

    // An edit far out of sight keeps the place and asks again only for the rows shown.
    const int scrolled = view->verticalScrollBar()->value();
    doc->layers.back()->name = "Renamed";
    counting.forget();
    panel.layerModel()->reload();
    view->viewport()->grab();
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
    EXPECT_LE(int64_t(counting.rows.size()), inSight);
    EXPECT_GE(*counting.rows.begin(), count - inSight);
    view->setModel(panel.layerModel());
}

namespace {

class LayersPanelInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        auto picture = std::make_shared<Document>(32, 24);
        picture->add(std::static_pointer_cast<Layer>(raster("Background")));
        picture->add(std::static_pointer_cast<Layer>(raster("Ink")));
        d = openInWindow(std::make_unique<PictureDocument>(picture));
        c = d->pictureController();
        settle();
    }
    void TearDown() override { closeAllPictures(); }

    PictureDocument* d = nullptr;
    PictureWindowController* c = nullptr;
};

} // namespace

TEST_F(LayersPanelInWindow, FollowsTheDocumentAndShowsHistoryOnItsTab) {
    LayersPanel* panel = c->layersPanel;
    panel->selectTab(0);
    QListView* view = panel->listView();
    ASSERT_EQ(view->model(), panel->layerModel());
    EXPECT_EQ(shownTexts(*view->model()), (std::vector<std::string>{"Ink", "Background"}));
    EXPECT_EQ(view->currentIndex().row(), 0) << "the active layer is the current row";

    // A layer the document gains is listed once it says its layers changed.
    Document& doc = c->doc();
    doc.add(std::static_pointer_cast<Layer>(raster("Top")));
    doc.notifyLayers();
    EXPECT_EQ(shownTexts(*view->model()), (std::vector<std::string>{"Top", "Ink", "Background"}));
    EXPECT_EQ(view->currentIndex().row(), 0);
    doc.active = doc.layers[0];
    panel->reload();
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(view->selectionModel()->selectedIndexes().size(), 1);

    // The History tab lists the steps with the present one current; other tabs show nothing.
    doc.history().commit("Stroke");
    panel->selectTab(1);
    ASSERT_NE(view->model(), panel->layerModel());
    const auto& states = doc.history().stateList();
    ASSERT_EQ(view->model()->rowCount(), int(states.size()));
    EXPECT_EQ(view->model()->index(int(states.size()) - 1, 0).data().toString(), "Stroke");
    EXPECT_EQ(view->currentIndex().row(), int(doc.history().position()));
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers) << "titles are not edited in place";
    panel->selectTab(2);
    EXPECT_EQ(view->model()->rowCount(), 0);

    // Back on Layers, edits made meanwhile are shown.
    doc.remove(*doc.layers[1]);
    panel->selectTab(0);
    EXPECT_EQ(shownTexts(*view->model()), (std::vector<std::string>{"Top", "Background"}));
}
