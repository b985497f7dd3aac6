// The Properties panel through a real window: which layer it edits, what a
// gesture in its editor repaints and records, and when it is rebuilt.
#include "../Support/ToolWindow.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/ToneViews.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/PropertiesPanel.hpp"
#include "VintorPicture/Window/RootView.hpp"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Every case starts with open, which fills the window and sets the active layer. The panel, row
// and button helpers then search the live widgets, so they hold nothing between calls.
class PropertiesPanelTest : public ToolWindowTest {
protected:
    // The layer is named by its raw kind, such as "levels", while the title expected for it is
    // "Properties: Levels".
    std::shared_ptr<AdjustmentLayer> adjustmentLayer(const char* kind) {
        auto layer = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>(kind));
        layer->name = kind;
        return layer;
    }
    // The list is moved away, so the first layer is read back from the open document. Making that
    // one active means a list led by a RasterLayer starts with no adjustment shown, and the case
    // must activate its adjustment layer itself.
    void open(std::vector<LayerPtr> layers) {
        openLayers(std::move(layers), 64, 48);
        c->activate(held->layers.front());
    }
    PropertiesPanel& panel() { return *c->propertiesPanel; }
    // Read afresh on each call, because activating another layer can replace the widget. It is
    // null while no adjustment is shown, so row and button may only be used once an adjustment
    // layer is active.
    QWidget* editor() { return panel().scroll->widget(); }
    // The history's position is used as an index into its state list, so this is the title of the
    // state the document stands at, not necessarily the last one in the list.
    std::string lastStep() const {
        return held->history().stateList()[size_t(held->history().position())]->title;
    }
    // Matches the label's exact text and returns null if no row has it. Callers assert on that
    // before following the pointer.
    ParamRow* row(const QString& name) {
        for (ParamRow* r : editor()->findChildren<ParamRow*>())
            if (r->name->text() == name) return r;
        return nullptr;
    }
    QPushButton* button(const QString& title) {
        for (QPushButton* b : editor()->findChildren<QPushButton*>())
            if (b->text() == title) return b;
        return nullptr;
    }
    // One round of events may post more, such as a layout request, so a single pass could leave
    // sizes and visibility out of date.
    void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

} // namespace

TEST_F(PropertiesPanelTest, ShowsTheActiveAdjustmentLayerAndEmptiesForOthers) {
    auto pixels = std::make_shared<RasterLayer>();
    auto levels = adjustmentLayer("levels");
    open({pixels, levels});
    // The pixel layer is first in the list, so open has made it the active one.
    EXPECT_FALSE(panel().showsAdjustment());
    EXPECT_EQ(panel().editorHeight(), 0);

    c->activate(levels);
    ASSERT_TRUE(panel().showsAdjustment());
    EXPECT_EQ(panel().title->text(), "Properties: Levels");
    ASSERT_NE(editor(), nullptr);
    EXPECT_GE(editor()->width(), 236);
    EXPECT_GT(panel().editorHeight(), 0);
    ASSERT_NE(row("Shadows"), nullptr);
    // 236 points wide is the narrow layout.
    EXPECT_EQ(row("Shadows")->name->width(), 78);
    // What the panel shows is checked straight after activation, but whether it is hidden is
    // checked only after pending events have run.
    settle();
    EXPECT_FALSE(panel().isHidden());

    c->activate(pixels);
    EXPECT_FALSE(panel().showsAdjustment());
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(panel().editorHeight(), 0);
    settle();
    EXPECT_TRUE(panel().isHidden());
}

TEST_F(PropertiesPanelTest, ASliderGestureRepaintsEachMoveAndCommitsOneStepWithoutARebuild) {
    auto levels = adjustmentLayer("levels");
    open({std::make_shared<RasterLayer>(), levels});
    c->activate(levels);
    // Kept to compare at the end: the same pointer means the editor was not rebuilt under the
    // user's hand.
    QWidget* before = editor();
    ParamRow* midtones = row("Midtones");
    ASSERT_NE(midtones, nullptr);
    int64_t repaints = 0;
    held->onInvalidated.push_back([&repaints](const RectI&) { ++repaints; });
    const int64_t start = steps();

    // Setting the slider twice stands for two moves of one drag. Each must repaint, yet the step
    // count stays put until released is called.
    midtones->slider->setValue(3000);
    midtones->slider->setValue(3500);
    EXPECT_GE(repaints, 2);
    EXPECT_EQ(steps(), start);
    // 3500 lies 0.35 of the way along a range that starts at 0.1 and spans 9.89, so the expected
    // number is 0.1 + 3.4615 = 3.5615.
    EXPECT_NEAR(levels->adjust->v[2], 0.1 + 0.35 * 9.89, 0.01);
    midtones->slider->released();
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(lastStep(), "Edit Levels");
    EXPECT_EQ(editor(), before);
}

TEST_F(PropertiesPanelTest, AutoWithoutAHistogramChangesNothingButStillCommits) {
    auto levels = adjustmentLayer("levels");
    open({std::make_shared<RasterLayer>(), levels});
    c->activate(levels);
    // A copy rather than a reference, so that the numbers from before the click are still there to
    // compare with.
    const std::vector<double> values = levels->adjust->v;
    const int64_t start = steps();
    ASSERT_NE(button("Auto"), nullptr);
    button("Auto")->click();
    EXPECT_EQ(levels->adjust->v, values);
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(lastStep(), "Edit Levels");
}

TEST_F(PropertiesPanelTest, AnotherLayerOfTheSameKindRebuildsWithItsValues) {
    auto first = adjustmentLayer("levels");
    auto second = adjustmentLayer("levels");
    // Both layers have the same kind and differ only here. A panel that compared kinds alone would
    // keep the first layer's editor and still show 0.
    second->adjust->v[0] = 40;
    open({std::make_shared<RasterLayer>(), first, second});
    c->activate(first);
    EXPECT_EQ(row("Shadows")->value, 0);
    c->activate(second);
    EXPECT_EQ(row("Shadows")->value, 40);
}

TEST_F(PropertiesPanelTest, AKindWithoutSettingsShowsItsLabel) {
    auto invert = adjustmentLayer("invert");
    open({std::make_shared<RasterLayer>(), invert});
    c->activate(invert);
    ASSERT_TRUE(panel().showsAdjustment());
    const auto labels = editor()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "This adjustment has no settings.");
    // With no rows to lay out, the height asked for is just what the label wants.
    EXPECT_EQ(panel().editorHeight(), labels[0]->sizeHint().height());
}

TEST_F(PropertiesPanelTest, TheLayersListKeepsFourRowsInSightBesideAnOpenEditor) {
    // The Channel Mixer's editor is the tallest; six rows to see.
    std::vector<LayerPtr> layers;
    for (int i = 0; i < 5; ++i) layers.push_back(std::make_shared<RasterLayer>());
    auto mixer = adjustmentLayer("channelmixer");
    layers.push_back(mixer);
    open(layers);
    c->activate(mixer);
    ASSERT_TRUE(panel().showsAdjustment());
    // The first window's size and the smallest a window may be.
    for (const QSize size : {QSize(1400, 880), QSize(820, 520)}) {
        SCOPED_TRACE(size.height());
        c->window->resize(size);
        settle();
        // Events run on both sides of the explicit layout: first so that the resize arrives, then
        // so that whatever the layout posts is handled before anything is measured.
        c->root->layout();
        settle();
        ASSERT_FALSE(panel().isHidden());
        EXPECT_GT(panel().height(), 40) << "the editor keeps a place of its own";
        LayerTable* table = c->layersPanel->table;
        // Height and visible rows are checked separately, since a table 164 points high could
        // still be scrolled or covered so that fewer than four rows show.
        EXPECT_GE(table->height(), 4 * 41);
        EXPECT_GE(table->rowsInSight().size(), 4u);
        // The editor scrolls rather than squeezing the list.
        EXPECT_LE(panel().scroll->height(), panel().editorHeight());
    }
}

TEST_F(PropertiesPanelTest, TheCurveGraphFitsThePanelAtEveryWindowSize) {
    auto curves = adjustmentLayer("curves");
    open({std::make_shared<RasterLayer>(), curves});
    c->activate(curves);
    ASSERT_TRUE(panel().showsAdjustment());
    // The first window's size, a tall one, the smallest a window may be (too
    // short for any graph: it scrolls), and the first again.
    enum Fit { shortened, whole, smallest };
    const struct {
        QSize window;
        // The first size comes round again at the end, so the graph must also shrink back after
        // having been whole and then smallest.
        Fit fit;
    } sizes[] = {{QSize(1400, 880), shortened}, {QSize(1400, 1400), whole}, {QSize(820, 520), smallest},
                 {QSize(1400, 880), shortened}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.window.height());
        c->window->resize(size.window);
        settle();
        c->root->layout();
        settle();
        ASSERT_FALSE(panel().isHidden());
        // Looked up again for each size, so the check does not lean on a pointer from before the
        // resize.
        auto* graph = editor()->findChild<CurveEditorView*>();
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->width(), 236);
        // The panel still asks for the editor's full height.
        EXPECT_GE(panel().editorHeight(), 196);
        if (size.fit == smallest) {
            EXPECT_EQ(graph->height(), PropertiesPanel::minGraph);
            continue;
        }
        // The comparison works both ways: a whole graph must be exactly 196 high, and a shortened
        // one must not be.
        EXPECT_EQ(graph->height() == 196, size.fit == whole) << graph->height();
        EXPECT_GE(graph->height(), PropertiesPanel::minGraph);
        // The whole graph in sight, corner to corner, with no scrolling.
        QWidget* viewport = panel().scroll->viewport();
        EXPECT_EQ(panel().scroll->verticalScrollBar()->value(), 0);
        // The graph's corner is translated into the viewport's coordinates, so a graph that is
        // partly scrolled out or too tall fails the containment check below.
        const QRect inView(graph->mapTo(viewport, QPoint(0, 0)), graph->size());
        EXPECT_TRUE(viewport->rect().contains(inView)) << "graph at " << inView.y() << ".." << inView.bottom()
                                                      << " in a view " << viewport->height() << " high";
    }
}
