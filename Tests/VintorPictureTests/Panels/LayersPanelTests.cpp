// The Layers panel: its tabs and the stored tab, the rows it shows and their frames, picking
// layers by clicking rows, renaming in place, and a picture of 100,000 layers; and the list
// model that follows the document's tree in place.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/HistoryTab.hpp"
#include "VintorPicture/Panels/LayerListModel.hpp"
#include "VintorPicture/Panels/LayerControls.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayerThumbnails.hpp"
#include "VintorPicture/Panels/LayersFilterBar.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Commands/LayersFilter.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "AppTestSupport.hpp"
#include "TestLayers.hpp"

#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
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

using testpictures::raster;

// Bottom to top: A, Group (collapsed) holding B under C, D. Active: D.
std::unique_ptr<Document> smallTree() {
    // The layers go in bottom first, the order of doc->layers, so A is index 0, Group index 1 and
    // D index 2, while the panel lists them the other way round.
    auto doc = std::make_unique<Document>(16, 16);
    doc->add(std::static_pointer_cast<Layer>(raster("A")));
    auto group = std::make_shared<GroupLayer>();
    group->name = "Group";
    group->expanded = false;
    doc->add(std::static_pointer_cast<Layer>(group));
    // The children are put into the group directly and not through add, so the next line has to
    // give each its id by hand.
    group->children = {raster("B"), raster("C")};
    for (const LayerPtr& child : group->children) child->id = doc->newId();
    doc->active = nullptr;
    doc->add(std::static_pointer_cast<Layer>(raster("D")));
    return doc;
}

std::vector<std::string> shownTexts(const QAbstractItemModel& model) {
    // Reads column 0 through the default display role, which is what a view would draw, so the
    // indent in front of a name is part of the text returned.
    std::vector<std::string> out;
    for (int r = 0; r < model.rowCount(); ++r) out.push_back(model.index(r, 0).data().toString().toStdString());
    return out;
}

// Every row matches the document's panel-order walk, layer for layer.
void expectRowsMatch(const LayerListModel& model, const Document& doc) {
    // The size is asserted before the loop so that a shorter list can't be read past its end. The
    // ASSERT returns from this helper alone; the calling test carries on with its next check.
    const auto walk = doc.walk(true);
    ASSERT_EQ(model.rowCount(), int(walk.size()));
    for (size_t i = 0; i < walk.size(); ++i) {
        EXPECT_EQ(model.layerAt(int64_t(i)), walk[i].layer) << "row " << i;
        EXPECT_EQ(model.depthAt(int64_t(i)), walk[i].depth) << "row " << i;
    }
}

} // namespace

// Follows one model through three documents: a small tree, a chain of 40 nested groups, and none.
// Each setDocument is followed by a reload before the rows are read.
TEST(LayerListModel, RowsShowTheTreeTopFirstWithGroupsBeforeTheirChildren) {
    auto doc = smallTree();
    LayerListModel model;
    EXPECT_EQ(model.rowCount(), 0) << "no rows before a document is followed";
    model.setDocument(doc.get());
    model.reload();

    // The collapsed group's children are listed too, indented by their depth.
    EXPECT_EQ(shownTexts(model), (std::vector<std::string>{"D", "Group", "    C", "    B", "A"}));
    // NameRole gives the bare name, while the display text of the same row is "    C": four spaces
    // for depth 1, then the name.
    EXPECT_EQ(model.index(2).data(LayerListModel::NameRole).toString(), "C");
    EXPECT_EQ(model.index(2).data(LayerListModel::DepthRole).toLongLong(), 1);
    EXPECT_EQ(model.index(1).data(LayerListModel::IdRole).toLongLong(), doc->layers[1]->id);
    EXPECT_EQ(model.activeRow(), 0);
    // Layers count from the bottom and rows from the top: layers[0] is A, the last of five rows,
    // so its row is 4. A layer that isn't listed gives -1, and a row outside 0 to 4 gives a null
    // layer.
    EXPECT_EQ(model.rowOf(doc->layers[0].get()), 4);
    EXPECT_EQ(model.rowOf(nullptr), -1);
    EXPECT_EQ(model.layerAt(5), nullptr);
    EXPECT_EQ(model.layerAt(-1), nullptr);
    EXPECT_FALSE(model.index(0).flags() & Qt::ItemIsEditable);

    // Deep nesting stops indenting, so names stay in sight.
    auto deep = std::make_unique<Document>(4, 4);
    // Points at the list the next group goes into, moving one level down each time. Each group is
    // kept alive by the list above it, so the pointer stays good, and group i ends up at depth i,
    // from 0 to 39.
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
    // Row 39 has depth 39 but is indented as if it had 32: 128 spaces and not 156.
    EXPECT_EQ(model.index(39).data().toString(), QString(32 * 4, QChar(' ')) + "G");
    // This document never had an active layer, which is reported as -1 and not as row 0.
    EXPECT_EQ(model.activeRow(), -1);

    // The deep document is declared after the model and so is destroyed before it. Following
    // nothing here means the model holds no pointer to it by then, and shows that a null document
    // gives an empty list.
    model.setDocument(nullptr);
    model.reload();
    EXPECT_EQ(model.rowCount(), 0);
}

// Applies each edit to a fresh small tree and adds up the rows the model removed and inserted. The
// expected numbers fit a reload that keeps the rows matching at the start and at the end and
// replaces the span between them.
TEST(LayerListModel, EditsReplaceOnlyTheRowsThatDiffer) {
    struct Case {
        const char* edit;
        std::function<void(Document&)> apply;
        // Totals of rows, not of signals: five rows taken out in one signal or in several both
        // count as 5.
        int removed;
        int inserted;
    };
    // The indexes in these edits rely on smallTree's order: layers[0] is A, layers[1] the group
    // and layers[2] D, the top one.
    const Case cases[] = {
        {"a layer added on top", [](Document& d) { d.layers.push_back(raster("E")); }, 0, 1},
        {"a layer added at the bottom", [](Document& d) { d.layers.insert(d.layers.begin(), raster("Z")); }, 0, 1},
        {"a layer removed", [](Document& d) { d.remove(*d.layers[0]); }, 1, 0},
        {"the top layer renamed", [](Document& d) { d.layers[2]->name = "Renamed"; }, 0, 0},
        {"a child added inside the group",
         [](Document& d) {
             // The cast is unchecked and holds because smallTree puts the group at index 1. Pushed
             // to the back, F becomes the group's top child, so the rows read D, Group, F, C, B, A
             // and one row is new.
             auto* group = static_cast<GroupLayer*>(d.layers[1].get());
             group->children.push_back(raster("F"));
         },
         0, 1},
        {"the bottom layer moved to the top",
         [](Document& d) {
             // A copy of the pointer keeps the layer alive through the erase, and the same layer
             // object goes back in, so this is a move and not a new layer.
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
        // A persistent index is moved along by Qt when a model announces its insertions and
        // removals properly. With E added on top, this one has to go from row 0 to row 1 with its
        // layer.
        const QPersistentModelIndex top = model.index(0);
        const LayerPtr topLayer = model.layerAt(0);

        // The spies are attached after the first reload, so the rows that filled the empty model
        // are not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removedRows(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy insertedRows(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        c.apply(*doc);
        model.reload();

        expectRowsMatch(model, *doc);
        EXPECT_EQ(resets.count(), 0) << "a view keeps its place and selection";
        int removed = 0, inserted = 0;
        // Qt passes the parent, the first row and the last row, and the last one is included: a
        // removal of rows 0 to 4 counts 4 - 0 + 1 = 5.
        for (const auto& args : removedRows) removed += args.at(2).toInt() - args.at(1).toInt() + 1;
        for (const auto& args : insertedRows) inserted += args.at(2).toInt() - args.at(1).toInt() + 1;
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(inserted, c.inserted);
        // When the edit has emptied the list there are no rows to announce as changed, so that
        // case is left out of the check.
        if (model.rowCount() > 0) {
            EXPECT_EQ(changed.count(), 1) << "names and looks are read again";
        }
        // The rename is the one case that expects no rows removed or inserted; its new text has to
        // arrive through the changed signal alone.
        if (c.removed == 0 && c.inserted == 0) {
            EXPECT_EQ(model.index(0).data().toString(), "Renamed");
        }
        // A row the edit left alone keeps its place.
        if (c.removed == 0) {
            // Skipped when rows were removed, since the index may have gone with them: in the move
            // case D's old row is taken out and put in anew.
            EXPECT_EQ(top.row(), model.rowOf(topLayer.get()));
        }
    }
}


namespace {

// Bottom to top: Background; Open (expanded) holding Inner (expanded, holding Deep with a mask
// and Flat) under Mid; Shut (collapsed) holding Hidden; Top. Active: Top.
std::shared_ptr<Document> tree() {
    // Lists of children are written bottom first here too, so {Flat, Deep} is shown with Deep
    // above Flat.
    auto doc = std::make_shared<Document>(32, 24);
    auto open = std::make_shared<GroupLayer>();
    open->name = "Open";
    auto inner = std::make_shared<GroupLayer>();
    inner->name = "Inner";
    auto deep = raster("Deep");
    deep->mask = std::make_shared<Tiles>(0xFFu);
    inner->children = {raster("Flat"), deep};
    open->children = {inner, raster("Mid")};
    auto shut = std::make_shared<GroupLayer>();
    shut->name = "Shut";
    shut->expanded = false;
    shut->children = {raster("Hidden")};
    doc->layers = {raster("Background"), open, shut, raster("Top")};
    // Ids are given once the whole tree is in place. The walk reaches into the collapsed group as
    // well, so Hidden gets one too, which the tests need because the picked set holds ids and not
    // pointers.
    for (const auto& entry : doc->walk(true)) entry.layer->id = doc->newId();
    doc->active = doc->layers.back();
    return doc;
}

// Opens the tree above in a real window for each test and shows the Layers tab. The helpers look
// layers and rows up by name, which works because the names in the tree differ.
class LayersPanelTree : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the window opens, because a window reads the stored tab as it opens
        // and would start on whatever an earlier test left there.
        UserDefaults::standard().remove("layers.tab");
        d = openInWindow(std::make_unique<PictureDocument>(tree()));
        c = d->pictureController();
        panel = c->layersPanel;
        panel->selectTab(0);
        // Row widgets exist for rows in sight only. At 700 high the eight rows, about 41 each or
        // 328 together, leave plenty of room, so cell() can find each of them.
        panel->resize(300, 700);
        settle();
    }
    void TearDown() override { closeAllPictures(); }

    Document& doc() { return c->doc(); }
    // Searches the document, collapsed groups included, so it finds Hidden even while the panel
    // has no row for it. Gives null for an unknown name.
    LayerPtr named(const std::string& name) {
        for (const auto& entry : doc().walk(true))
            if (entry.layer->name == name) return entry.layer;
        return nullptr;
    }
    // Searches the panel's present rows, so the answer is -1 for a layer that is filtered out or
    // inside a collapsed group, and it can change with each reload.
    int64_t rowOf(const std::string& name) {
        for (size_t r = 0; r < panel->rows.size(); ++r)
            if (panel->rows[r].layer->name == name) return int64_t(r);
        return -1;
    }
    // Looks the widget up afresh on each call. The tests call it again after an action, since a
    // reload may have changed which widget shows which layer.
    LayerCell* cell(const std::string& name) { return panel->table->cellAt(rowOf(name)); }
    std::vector<std::string> rowTexts() {
        std::vector<std::string> out;
        // One '>' for each level of depth: Deep, two groups down, reads ">>Deep".
        for (const auto& row : panel->rows) out.push_back(std::string(size_t(row.depth), '>') + row.layer->name);
        return out;
    }
    // The tests compare this number before and after an action to tell whether it was recorded,
    // and how many times.
    size_t steps() { return doc().history().stateList().size(); }
    std::string lastStep() { return doc().history().stateList().back()->title; }

    // Plain pointers that own nothing: the document is handed over to openInWindow, and the three
    // are good until TearDown closes the pictures.
    PictureDocument* d = nullptr;
    PictureWindowController* c = nullptr;
    LayersPanel* panel = nullptr;
};

} // namespace

TEST(LayersPanelTabs, TablesMapSegmentsAndTabNumbersBothWays) {
    // The bar's order differs from the tab numbers that are stored. Segment 1, Channels, has
    // number 4, so segmentTab[1] is 4 and tabSegment[4] must be 1.
    EXPECT_EQ(LayersPanel::segmentTab, (std::array<int64_t, 5>{0, 4, 1, 2, 3}));
    for (int64_t segment = 0; segment < 5; ++segment)
        EXPECT_EQ(LayersPanel::tabSegment[size_t(LayersPanel::segmentTab[size_t(segment)])], segment);
    // Numbers are clamped to 0 to 4 before the lookup: 9 becomes 4, which is segment 1, and -3
    // becomes 0, which is segment 0.
    EXPECT_EQ(LayersPanel::segmentOf(9), 1) << "a tab past the end is the Channels tab";
    EXPECT_EQ(LayersPanel::segmentOf(-3), 0);

    // This panel stands alone, with no window or document behind it; its tabs are labelled all the
    // same.
    LayersPanel panel;
    QTabBar* tabs = panel.tabs;
    const char* labels[] = {"Layers", "Channels", "History", "Actions", "Paths"};
    ASSERT_EQ(tabs->count(), 5);
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(tabs->tabText(s), labels[s]);
        EXPECT_FALSE(tabs->tabToolTip(s).isEmpty());
    }
    EXPECT_EQ(tabs->tabToolTip(2), "Everything done so far: click a step to go back to it");
    EXPECT_TRUE(tabs->tabToolTip(3).endsWith("(Alt+F9)")) << "keys in this computer's words";
}

TEST_F(LayersPanelTree, ChoosingASegmentShowsItsTabAndStoresItsNumberExceptInSelfCheck) {
    struct Case {
        int segment;
        int64_t tab;
        bool table, history, actions, paths, channels;
    };
    // The order matters: the fixture already shows segment 0, and a tab bar signals only when its
    // current tab changes. Starting at 1 and coming back to 0 last makes each case a real change.
    const Case cases[] = {
        {1, 4, false, false, false, false, true}, {2, 1, false, true, false, false, false},
        {3, 2, false, false, true, false, false}, {4, 3, false, false, false, true, false},
        {0, 0, true, false, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.segment);
        panel->tabs->setCurrentIndex(k.segment);
        EXPECT_EQ(panel->tab, k.tab);
        EXPECT_EQ(panel->showingPaths(), k.tab == 3);
        EXPECT_EQ(UserDefaults::standard().integer("layers.tab"), std::optional<int64_t>(k.tab));
        EXPECT_EQ(panel->table->isVisibleTo(panel), k.table);
        EXPECT_EQ(panel->controls->isVisibleTo(panel), k.table);
        EXPECT_EQ(panel->history->isVisibleTo(panel), k.history);
        EXPECT_EQ(panel->actions->isVisibleTo(panel), k.actions);
        EXPECT_EQ(panel->pathsView->isVisibleTo(panel), k.paths);
        EXPECT_EQ(panel->channelsView->isVisibleTo(panel), k.channels);
    }
    // Each tab is brought up to date as it is shown.
    const int64_t before = panel->pathsView->refreshes;
    panel->tabs->setCurrentIndex(4);
    EXPECT_EQ(panel->pathsView->refreshes, before + 1);
    panel->historyChanged();
    EXPECT_EQ(panel->pathsView->refreshes, before + 2) << "the Paths tab follows history while shown";

    // In self-check mode the panel still switches, here to History, number 1, but the store must
    // keep the 3 left by the Paths tab. Both settings are put back before the store is read.
    SelfCheck::setArguments({"vintor", "--shot"});
    UserDefaults::keepInMemory(true);
    panel->tabs->setCurrentIndex(2);
    EXPECT_EQ(panel->tab, 1);
    SelfCheck::setArguments({});
    UserDefaults::keepInMemory(false);
    EXPECT_EQ(UserDefaults::standard().integer("layers.tab"), std::optional<int64_t>(3)) << "nothing stored";
}

// Stores a number, opens a window and looks at the tab it chose and at what is stored then. In
// self-check mode the stored 4 is passed over and Layers is shown.
TEST(LayersPanelTabs, AWindowOpensOnTheStoredTabClampedAndNeverReadsItInSelfCheck) {
    struct Case {
        int64_t stored;
        bool selfCheck;
        int segment;
        // What is stored afterwards: the tab shown, clamped; untouched in self-check mode.
        int64_t after;
    };
    // The third case, 9, is clamped to 4: the bar shows segment 1, and the store is corrected to 4
    // as well. The fourth, -2, becomes 0 in both places.
    const Case cases[] = {{4, false, 1, 4}, {3, false, 4, 3}, {9, false, 1, 4}, {-2, false, 0, 0}, {4, true, 0, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        UserDefaults::standard().set("layers.tab", JSON::integer(k.stored));
        // Self-check mode has to be on before the window opens, since that is when the stored tab
        // would be read, and it is off again before the checks so that they see the ordinary
        // store.
        if (k.selfCheck) {
            SelfCheck::setArguments({"vintor", "--shot"});
            UserDefaults::keepInMemory(true);
        }
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(tree()));
        SelfCheck::setArguments({});
        UserDefaults::keepInMemory(false);
        EXPECT_EQ(d->pictureController()->layersPanel->tabs->currentIndex(), k.segment);
        EXPECT_EQ(UserDefaults::standard().integer("layers.tab"), std::optional<int64_t>(k.after));
        // There is no fixture here to close windows, so each case closes its own before the next
        // number is stored.
        closeAllPictures();
    }
    UserDefaults::standard().remove("layers.tab");
}

TEST_F(LayersPanelTree, ReloadListsExpandedGroupsDeepAndACollapsedGroupAsOneRow) {
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Top", "Shut", "Open", ">Mid", ">Inner", ">>Deep", ">>Flat",
                                                    "Background"}));
    // On its own the list model showed a collapsed group's children; here its count has to equal
    // the panel's rows, which leave Hidden out.
    EXPECT_EQ(panel->layerModel()->rowCount(), int(panel->rows.size())) << "the model follows the rows";
    EXPECT_EQ(panel->table->selectedRows(), (std::set<int64_t>{0})) << "the active layer's row";

    // Expanding the collapsed group through its arrow lists its child below it, no step.
    const size_t before = steps();
    ASSERT_NE(cell("Shut"), nullptr);
    EXPECT_EQ(cell("Shut")->disclosureSymbol, "chevron.right");
    // The rows were Top, Shut, Open and so on, so the child has to appear at index 2, right below
    // Shut, and one level deeper. The second click further down folds it away again.
    cell("Shut")->disclosureClicked();
    EXPECT_EQ(rowTexts()[2], ">Hidden");
    EXPECT_EQ(cell("Shut")->disclosureSymbol, "chevron.down");
    EXPECT_EQ(steps(), before);
    cell("Shut")->disclosureClicked();
    EXPECT_EQ(rowOf("Hidden"), -1);

    // An active layer inside a collapsed group leaves the selection as it was.
    panel->table->click(rowOf("Mid"), Qt::NoModifier);
    ASSERT_EQ(doc().active, named("Mid"));
    // Set directly and not by a click, so the selection can change only through the reload. Hidden
    // has no row to select, and Mid's row stays selected.
    doc().active = named("Hidden");
    panel->reload();
    EXPECT_EQ(panel->table->selectedRows(), (std::set<int64_t>{rowOf("Mid")}));

    int reloads = 0;
    panel->onReload = [&] { ++reloads; };
    panel->reload();
    EXPECT_EQ(reloads, 1);
}

// The thumbnails' tips name the click this desktop uses, and that click does what they say.
TEST_F(LayersPanelTree, ThumbnailTipsSayCtrlClickAndCtrlClickLoadsTheSelection) {
    auto text = std::make_shared<TextLayer>();
    text->name = "Words";
    auto smart = std::make_shared<SmartObjectLayer>();
    smart->name = "Placed";
    // These layers are pushed straight into the document's list, so they need ids given by hand
    // and a reload before the panel has rows for them.
    for (const LayerPtr& layer : std::vector<LayerPtr>{text, smart}) {
        layer->id = doc().newId();
        doc().layers.push_back(layer);
    }
    panel->reload();
    settle();
    ASSERT_NE(cell("Words"), nullptr);
    ASSERT_NE(cell("Placed"), nullptr);
    const std::pair<const char*, QString> tips[] = {
        {"pixels", cell("Deep")->thumb->toolTip()},
        {"mask", cell("Deep")->maskThumb->toolTip()},
        {"text", cell("Words")->thumb->toolTip()},
        {"smart object", cell("Placed")->thumb->toolTip()},
    };
    for (const auto& [what, tip] : tips) {
        EXPECT_TRUE(tip.contains("Ctrl-click")) << what << ": " << tip.toStdString();
        // The names other systems use for their keys must not appear. "Control" can be in the list
        // because "Ctrl-click" doesn't contain it.
        for (const char* other : {"Command", "Option", "Control", "Meta", "\u2318"})
            EXPECT_FALSE(tip.contains(QString::fromUtf8(other))) << what << ": " << tip.toStdString();
    }
    const size_t before = steps();
    // A Ctrl-click on a mask and one on a text layer's thumbnail are different commands, told
    // apart by the title of the step each records.
    cell("Deep")->maskTapped(Qt::ControlModifier);
    ASSERT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStep(), "Load Mask as Selection");
    cell("Words")->thumbTapped(Qt::ControlModifier);
    EXPECT_EQ(lastStep(), "Select Layer Pixels");
}

// Checks where the parts of a row stand and which thumbnail is framed, then the rendered pictures
// and the Ctrl-clicks. Flat has no mask and Deep has one, at the same depth, so the two show what
// a mask changes.
TEST_F(LayersPanelTree, RowsAtDepthTwoAreIndentedAndFramedByTheirTarget) {
    LayerCell* flat = cell("Flat");
    LayerCell* deep = cell("Deep");
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(flat->depth, 2);
    EXPECT_EQ(flat->eye->geometry(), QRect(6, 10, 22, 20)) << "the eye does not move with the depth";
    // The arrow moves 14 to the right for each level: 42 for Inner at depth 1, 56 here at depth 2.
    // The thumbnail follows 16 after it, at 72.
    EXPECT_EQ(flat->disclosure->geometry(), QRect(56, 12, 14, 16));
    EXPECT_EQ(flat->thumb->geometry(), QRect(72, 4, 44, 32));
    EXPECT_TRUE(flat->maskThumb->isHidden());
    // Without a mask the name starts 8 after the thumbnail, 72 + 44 + 8 = 124, and runs to 6 short
    // of the row's right edge.
    EXPECT_EQ(flat->name->geometry(), QRect(124, 11, flat->width() - 124 - 6, 18));
    EXPECT_TRUE(flat->badges->isHidden());
    EXPECT_FALSE(deep->maskThumb->isHidden());
    // The mask stands 4 after the thumbnail, 72 + 44 + 4 = 120, and pushes the name 48 to the
    // right, from 124 to 172.
    EXPECT_EQ(deep->maskThumb->geometry().x(), 120);
    EXPECT_EQ(deep->name->x(), 172);
    EXPECT_EQ(cell("Inner")->disclosure->geometry().x(), 42);

    // Painting on the mask frames the mask; on the pixels, the pixels, and only with a mask shown.
    struct Case {
        const char* layer;
        bool mask;
        QColor thumb, maskThumb;
    };
    // Blue marks the target. Flat's frame stays plain even though its pixels are the target,
    // because without a mask there is nothing to choose between.
    const Case cases[] = {{"Deep", true, Theme::line(), Theme::blue()},
                          {"Deep", false, Theme::blue(), Theme::line()},
                          {"Flat", false, Theme::line(), Theme::line()}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.layer) + (k.mask ? " mask" : " pixels"));
        const size_t before = steps();
        LayerCell* row = cell(k.layer);
        k.mask ? row->maskTapped(Qt::NoModifier) : row->thumbTapped(Qt::NoModifier);
        EXPECT_EQ(doc().active, named(k.layer));
        EXPECT_EQ(doc().editMask, k.mask);
        EXPECT_EQ(steps(), before) << "choosing where painting goes is no step";
        // Fetched again, since the tap changes what is active and the row may have been set up
        // anew.
        row = cell(k.layer);
        EXPECT_EQ(row->thumb->border, k.thumb);
        EXPECT_EQ(row->thumb->borderWidth, k.thumb == Theme::blue() ? 2 : 1);
        EXPECT_EQ(row->maskThumb->border, k.maskThumb);
    }

    // Pictures rendered in the background reach the rows in sight, a group's in place of its folder.
    ASSERT_TRUE(panel->thumbnails->waitForIdle(20000));
    EXPECT_TRUE(cell("Flat")->thumb->image.has_value());
    EXPECT_TRUE(cell("Deep")->maskThumb->image.has_value());
    EXPECT_TRUE(cell("Open")->thumb->symbol.isEmpty());

    // Ctrl-clicking the mask loads it as a selection, one step.
    cell("Deep")->maskTapped(Qt::ControlModifier);
    EXPECT_EQ(lastStep(), "Load Mask as Selection");
    // Ctrl-clicking a group's thumbnail does nothing.
    const size_t before = steps();
    cell("Open")->thumbTapped(Qt::ControlModifier);
    EXPECT_EQ(steps(), before);
}

TEST_F(LayersPanelTree, RowHeightsMakeRoomForSmartFilterLines) {
    auto smart = std::make_shared<SmartObjectLayer>();
    smart->name = "Smart";
    smart->id = doc().newId();
    doc().layers.push_back(smart);
    panel->reload();
    EXPECT_EQ(panel->heightOfRow(rowOf("Smart")), 40);
    smart->filters = {std::make_shared<SmartFilter>(), std::make_shared<SmartFilter>()};
    panel->reload();
    // The usual 40, plus 20 each for a heading and two filter lines: 40 + 3 * 20 = 100.
    EXPECT_EQ(panel->heightOfRow(rowOf("Smart")), 100);
    EXPECT_EQ(panel->heightOfRow(int64_t(panel->rows.size())), 40) << "past the end";
    // The smart object was added last and so is row 0. Its height of 100 and the gap of 1 put row
    // 1 at 101.
    EXPECT_EQ(panel->table->rowTop(1) - panel->table->rowTop(0), 101) << "one point between rows";
}

// The active layer and the picked set are kept apart: the set holds the ids of the other selected
// layers and never the active one in these checks. The rows are Top, Shut, Open, Mid, Inner, Deep,
// Flat, Background, numbered 0 to 7.
TEST_F(LayersPanelTree, ClicksPickLayersAndReloadIsNotTakenForAChoice) {
    LayerTable* table = panel->table;
    const size_t before = steps();

    table->click(rowOf("Mid"), Qt::NoModifier);
    EXPECT_EQ(doc().active, named("Mid"));
    EXPECT_TRUE(doc().picked.empty());

    table->click(rowOf("Top"), Qt::ControlModifier);
    EXPECT_EQ(doc().active, named("Mid")) << "Ctrl-click keeps the active layer";
    EXPECT_EQ(doc().picked, (std::set<int64_t>{named("Top")->id}));

    // Shift-click over a range holding the active layer keeps it active.
    table->click(rowOf("Mid"), Qt::NoModifier);
    // The range runs from Mid, row 3, to Flat, row 6. Mid stays active and the other three are
    // picked; the earlier pick of Top went with the plain click before it.
    table->click(rowOf("Flat"), Qt::ShiftModifier);
    EXPECT_EQ(doc().active, named("Mid"));
    EXPECT_EQ(doc().picked, (std::set<int64_t>{named("Inner")->id, named("Deep")->id, named("Flat")->id}));

    // A range without it makes the clicked row's layer active.
    table->click(rowOf("Top"), Qt::NoModifier);
    // The Ctrl-click moves the start of the next range to Inner, row 4, so the Shift-click covers
    // rows 4 to 6. Top is outside it, and Flat, the row clicked, becomes active with Inner and
    // Deep picked.
    table->click(rowOf("Inner"), Qt::ControlModifier);
    table->click(rowOf("Flat"), Qt::ShiftModifier);
    EXPECT_EQ(doc().active, named("Flat"));
    EXPECT_EQ(doc().picked, (std::set<int64_t>{named("Inner")->id, named("Deep")->id}));
    EXPECT_EQ(steps(), before) << "picking layers records nothing";

    // The rows reload selects are not a user's choice: the picked set and the active layer stay.
    doc().active = named("Mid");
    // Hidden has no row, so the table can't show it as selected. Were the reload's own selecting
    // taken for a click, the picked set would come out empty.
    doc().picked = {named("Hidden")->id};
    panel->reload();
    EXPECT_EQ(table->selectedRows(), (std::set<int64_t>{rowOf("Mid")}));
    EXPECT_EQ(doc().picked, (std::set<int64_t>{named("Hidden")->id}));
    // Top does have a row, so the reload selects it beside the active layer's, again without
    // changing either.
    doc().picked = {named("Top")->id};
    panel->reload();
    EXPECT_EQ(table->selectedRows(), (std::set<int64_t>{rowOf("Top"), rowOf("Mid")}));
    EXPECT_EQ(doc().active, named("Mid"));

    // A row picked while one alpha channel is shown first goes back to the composite.
    doc().editChannel = 0;
    doc().colourChannels = 1;
    table->click(rowOf("Background"), Qt::NoModifier);
    EXPECT_EQ(doc().editChannel, -1);
    EXPECT_EQ(doc().colourChannels, 7);
    EXPECT_EQ(doc().active, named("Background"));
}

TEST_F(LayersPanelTree, TheEyeHidesAndShowsInOneStepEachAndDimsWhatIsInside) {
    // Hiding a group changes the group's own flag. What is inside keeps its flag and its eye, and
    // shows by the dimmed name that a group above hides it; Top, outside the group, is untouched.
    cell("Open")->eyeClicked();
    EXPECT_EQ(lastStep(), "Hide Layer");
    EXPECT_FALSE(named("Open")->visible);
    EXPECT_EQ(cell("Open")->eyeSymbol, "eye.slash");
    EXPECT_EQ(cell("Open")->eyeTint, Theme::dim());
    EXPECT_EQ(cell("Mid")->eyeSymbol, "eye") << "a layer inside keeps its own eye";
    EXPECT_EQ(cell("Mid")->nameColour, Theme::dim()) << "but its name is dimmed";
    EXPECT_EQ(cell("Top")->nameColour, Theme::text());
    cell("Open")->eyeClicked();
    EXPECT_EQ(lastStep(), "Show Layer");
    EXPECT_TRUE(named("Open")->visible);
}

TEST_F(LayersPanelTree, RenamingInPlaceCommitsOnlyARealChange) {
    struct Case {
        const char* typed;
        const char* name;
        bool step;
    };
    // The cases run one after another on the same layer, each starting from the name the last one
    // left. Blank text keeps the old name without a step. Spaces and tabs at the ends are cut off,
    // and the last case expects a step although the name ends up the same.
    const Case cases[] = {
        {"  Renamed\t", "Renamed", true}, {"Renamed", "Renamed", false}, {"   ", "Renamed", false},
        {"", "Renamed", false},           {" Renamed ", "Renamed", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string("'") + k.typed + "'");
        const size_t before = steps();
        // Looked up by the present name, because the first case changes it from Top to Renamed.
        LayerCell* row = cell(doc().active->name);
        ASSERT_NE(row, nullptr);
        row->beginRename();
        EXPECT_TRUE(row->renaming());
        row->name->setText(k.typed);
        row->endRename();
        EXPECT_FALSE(row->renaming());
        EXPECT_EQ(doc().active->name, k.name);
        EXPECT_EQ(steps(), before + (k.step ? 1 : 0));
        if (k.step) {
            EXPECT_EQ(lastStep(), "Rename Layer");
        }
        // The field must show the name in the document and not what was typed: after "   " it
        // reads Renamed again.
        EXPECT_EQ(cell(doc().active->name)->name->text().toStdString(), k.name) << "the row shows the name";
    }
}

TEST_F(LayersPanelTree, ReturnAndEscapeEndRenamingInTheNameField) {
    // Key presses and loss of focus are tested here, so the window has to be shown and made the
    // active one first.
    c->window->show();
    c->window->activateWindow();
    LayerCell* row = cell("Top");
    ASSERT_NE(row, nullptr);
    size_t before = steps();
    row->beginRename();
    row->name->setText("Sky");
    QTest::keyClick(row->name, Qt::Key_Return);
    EXPECT_EQ(named("Sky"), doc().active);
    EXPECT_EQ(steps(), before + 1);
    // The field then loses focus: the second ending renames nothing.
    row->endRename();
    row->name->clearFocus();
    EXPECT_EQ(steps(), before + 1);

    row = cell("Sky");
    before = steps();
    row->beginRename();
    row->name->setText("Cloud");
    // Escape puts the old text back into the field and leaves both the name and the history as
    // they were.
    QTest::keyClick(row->name, Qt::Key_Escape);
    EXPECT_FALSE(row->renaming());
    EXPECT_EQ(row->name->text(), "Sky");
    EXPECT_EQ(doc().active->name, "Sky");
    EXPECT_EQ(steps(), before);

    // Double-clicking a name starts renaming; a double click on an adjustment's thumbnail does not.
    const QPoint onName = row->mapTo(panel->table->viewport(), row->name->geometry().center());
    panel->doubleClicked(rowOf("Sky"), onName);
    EXPECT_TRUE(row->renaming());
    // Leaves the field closed, so that no half-done renaming is open when the window is closed.
    row->cancelRename();
}

// Bounds the number of row widgets made for a very long list, first at the top, then after a jump
// to the end and after a click there.
TEST(LayersPanelList, HundredThousandLayersOpenAndScrollMakingRowsInSightOnly) {
    constexpr int count = 100'000;
    auto doc = std::make_shared<Document>(8, 8);
    doc->layers.reserve(count);
    // Bottom first, so the top row is the last layer added.
    for (int i = 0; i < count; ++i) {
        auto layer = raster("Layer " + std::to_string(i + 1));
        // Ids run from 1 at the bottom to 100,000 at the top, in step with the names, so the first
        // row has to read "Layer 100000" and the last "Layer 1".
        layer->id = i + 1;
        doc->layers.push_back(layer);
    }
    doc->active = doc->layers.back();
    // The document is shared with the window and not given away, so doc can still be compared with
    // at the end.
    PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(doc));
    LayersPanel* panel = d->pictureController()->layersPanel;
    panel->selectTab(0);
    panel->resize(270, 600);
    settle();
    LayerTable* table = panel->table;
    ASSERT_EQ(panel->numberOfRows(), count);
    ASSERT_EQ(panel->layerModel()->rowCount(), count);
    // A row takes 40 and the gap 1. The 2 extra allow for rows cut off at the top and the bottom:
    // a viewport 500 high gives 12 + 2 = 14.
    const int inSight = table->viewport()->height() / 41 + 2;
    // Makes sure the table really has some height; with hardly any, the limits below would say
    // little.
    ASSERT_GT(inSight, 5);
    EXPECT_LE(table->cellsMade, inSight) << "rows are made for what is in sight only";
    EXPECT_LE(int64_t(table->vended.size()), inSight);
    EXPECT_EQ(table->selectedRows(), (std::set<int64_t>{0}));
    EXPECT_EQ(table->cellAt(table->rowAt(2))->name->text(), "Layer 100000");

    // Scrolled to the end, the bottom rows are shown with the same few row widgets.
    table->vended.clear();
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    settle();
    EXPECT_LE(table->cellsMade, inSight);
    ASSERT_FALSE(table->vended.empty());
    EXPECT_GE(*table->vended.begin(), count - inSight);
    // A point 3 above the bottom edge, which has to fall inside the very last row.
    const int64_t last = table->rowAt(table->viewport()->height() - 3);
    EXPECT_EQ(last, count - 1);
    EXPECT_EQ(table->cellAt(last)->name->text(), "Layer 1");

    // Clicking the bottom row makes its layer active and keeps the place.
    const int scrolled = table->verticalScrollBar()->value();
    table->click(last, Qt::NoModifier);
    EXPECT_EQ(d->pictureController()->doc().active, doc->layers.front());
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
    EXPECT_LE(table->cellsMade, inSight);
    closeAllPictures();
}

TEST_F(LayersPanelTree, HistoryTabListsTheStepsWithThePresentOneCurrent) {
    // A step with a known title goes in first, so the newest row of the list can be recognised by
    // its text.
    doc().history().commit("Stroke");
    panel->selectTab(1);
    QListView* view = panel->historyList();
    const auto& states = doc().history().stateList();
    ASSERT_EQ(view->model()->rowCount(), int(states.size()));
    EXPECT_EQ(view->model()->index(int(states.size()) - 1, 0).data().toString(), "Stroke");
    // The history's position is an index into its states, and the list has one row for each state,
    // so the two numbers can be compared directly.
    EXPECT_EQ(view->currentIndex().row(), int(doc().history().position()));
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers) << "titles are not edited in place";

    // Back on Layers, edits made meanwhile are shown.
    auto added = raster("New");
    added->id = doc().newId();
    doc().layers.push_back(added);
    // The notice arrives while the History tab is shown; what counts is that the new layer is the
    // first row once Layers is chosen again.
    doc().notifyLayers();
    panel->selectTab(0);
    EXPECT_EQ(panel->rows.front().layer->name, "New");
}

TEST_F(LayersPanelTree, TheFilterNarrowsTheRowsOnlyWhenInEffect) {
    // A reference to the filter the panel itself uses. The fields are changed directly here, so
    // each change needs a reload to reach the rows.
    LayersFilter& filter = panel->filterRow->filter;
    // By kind with no kind ticked: not in effect, the usual tree with its depths.
    filter.on = true;
    filter.by = 0;
    panel->reload();
    EXPECT_FALSE(panel->filtering());
    EXPECT_EQ(rowTexts().size(), 8u);
    // The row is tested before it is used as an index, because -1 turned into a size_t would be
    // far past the end.
    EXPECT_EQ(rowOf("Deep") >= 0 ? panel->rows[size_t(rowOf("Deep"))].depth : -1, 2);
    EXPECT_TRUE(panel->noMatch->isHidden());

    // A name found inside the collapsed group lists it at depth 0.
    filter.by = 1;
    filter.name = "hid";
    panel->reload();
    EXPECT_TRUE(panel->filtering());
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Hidden"}));
    EXPECT_TRUE(panel->noMatch->isHidden());

    // Nothing matches: the table is empty and the note shows, on the Layers tab only.
    filter.name = "nothing like it";
    panel->reload();
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_TRUE(panel->noMatch->isVisibleTo(panel));
    EXPECT_EQ(panel->noMatch->text(), "No layers match the filter.");
    panel->selectTab(1);
    EXPECT_FALSE(panel->noMatch->isVisibleTo(panel));
    panel->selectTab(0);

    // Rows may not be dragged while the filter is in effect.
    filter.name = "Top";
    panel->reload();
    EXPECT_EQ(panel->dragData(0), nullptr);
    // Turning the filter off is enough to bring the eight rows back, though the name to look for
    // is still set.
    filter.on = false;
    panel->reload();
    EXPECT_EQ(rowTexts().size(), 8u);
}

TEST_F(LayersPanelTree, AFilterThatHidesEveryLayerSaysSoOverTheTableAndTurnsOffFromThere) {
    LayersFilterBar& bar = *panel->filterRow;
    bar.filter.by = 1;
    bar.filter.name = "nothing like it";
    // The filter was never switched on here by hand: applying the criteria does that, and the
    // checked switch just below shows it.
    bar.apply();
    ASSERT_TRUE(panel->rows.empty());
    ASSERT_TRUE(bar.filterSwitch->isChecked());
    // The note and its button lie over the empty table, where a click reaches them.
    for (QWidget* shown : std::initializer_list<QWidget*>{panel->noMatch, panel->noMatchOff}) {
        ASSERT_TRUE(shown->isVisibleTo(panel));
        EXPECT_TRUE(panel->table->geometry().intersects(shown->geometry()));
        // childAt gives the topmost visible child at a point, so getting the widget itself proves
        // that it lies above the table.
        EXPECT_EQ(panel->childAt(shown->geometry().center()), shown) << "not covered by the table";
    }
    EXPECT_EQ(panel->noMatchOff->text(), "Turn Off Filtering");

    // A real mouse event and not a direct call, so the button has to be reachable and connected to
    // the filter, the switch and the rows together.
    QTest::mouseClick(panel->noMatchOff, Qt::LeftButton);
    EXPECT_FALSE(bar.filter.on);
    EXPECT_FALSE(bar.filterSwitch->isChecked());
    EXPECT_EQ(bar.filter.name, "nothing like it") << "the criterion is kept for the switch";
    EXPECT_EQ(rowTexts().size(), 8u);
    EXPECT_FALSE(panel->noMatch->isVisibleTo(panel));
    EXPECT_FALSE(panel->noMatchOff->isVisibleTo(panel));

    // The switch brings the same filter back, and the note with it.
    bar.filterSwitch->click();
    EXPECT_TRUE(panel->rows.empty());
    EXPECT_TRUE(panel->noMatchOff->isVisibleTo(panel));
}

TEST_F(LayersPanelTree, ADropMovesTheLayerInOneStepOnlyWhenTheDragStartedHere) {
    // dragData returns a plain pointer that the caller has to delete, so the test takes it over.
    std::unique_ptr<QMimeData> data(panel->dragData(rowOf("Top")));
    ASSERT_NE(data, nullptr);
    // The place after the last row: Background is row 7 of eight, so this is 8, below everything.
    const int64_t below = rowOf("Background") + 1;
    const size_t before = steps();

    // A drag from another window's panel carries a row of another table.
    EXPECT_FALSE(panel->validateDrop(data.get(), below, false, false).has_value());
    EXPECT_FALSE(panel->acceptDrop(data.get(), below, false, false));
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(doc().layers.back(), named("Top"));

    ASSERT_TRUE(panel->validateDrop(data.get(), below, false, true).has_value());
    EXPECT_TRUE(panel->acceptDrop(data.get(), below, false, true));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStep(), "Move Layer");
    // The bottom of the panel is the front of the document's list, so Top goes from the back to
    // the front.
    EXPECT_EQ(doc().layers.front(), named("Top"));
    EXPECT_EQ(panel->rows.back().layer, named("Top")) << "the panel shows the new order";
}

TEST_F(LayersPanelTree, BadgesAndSmartFilterLinesHangOnTheirRows) {
    // The clip flag is what gives Mid a badge in this test; Flat, without one, hides its badges.
    named("Mid")->clip = true;
    auto smart = std::make_shared<SmartObjectLayer>();
    smart->name = "Smart";
    smart->id = doc().newId();
    smart->filters = {std::make_shared<SmartFilter>(), std::make_shared<SmartFilter>()};
    smart->filters[0]->title = "Gaussian Blur";
    smart->filters[1]->title = "Add Noise";
    doc().layers.push_back(smart);
    panel->reload();

    LayerCell* mid = cell("Mid");
    EXPECT_FALSE(mid->badges->isHidden());
    EXPECT_FALSE(mid->badges->text().isEmpty());
    // The name moves up from its usual 11 to 4, which makes room for the line of badges at 21.
    EXPECT_EQ(mid->name->y(), 4);
    EXPECT_EQ(mid->badges->y(), 21);

    LayerCell* row = cell("Smart");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->height(), 100);
    EXPECT_FALSE(row->filtersBox->isHidden());
    // The box starts at 40, right under the ordinary part of the row, and is 60 high: three lines
    // of 20. It begins 48 from the left and runs to the row's right edge.
    EXPECT_EQ(row->filtersBox->geometry(), QRect(48, 40, row->width() - 48, 60));
    // Direct children only, so that widgets inside a line are not counted as lines themselves.
    const auto lines = row->filtersBox->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(lines.size(), 3) << "a heading and one line per filter";
    for (QWidget* line : lines) EXPECT_EQ(line->width(), row->filtersBox->width());
    EXPECT_TRUE(cell("Top")->filtersBox->isHidden());
}

