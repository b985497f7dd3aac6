// Reordering layers by dragging panel rows: the row text, the rules that
// refuse or place a drop, and a drop carried out through a real window.

#include "TestLayers.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Commands/LayerDrag.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"

#include <QMimeData>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

using testpictures::raster;

// Children are given bottom first, as a document keeps them: {C, B} appears in the panel as B over
// C.
std::shared_ptr<GroupLayer> dragGroup(const std::string& name, std::vector<LayerPtr> children) {
    auto group = std::make_shared<GroupLayer>();
    group->name = name;
    group->children = std::move(children);
    return group;
}

// The walk as names, top first, one ">" per level of nesting.
std::string treeText(const Document& doc) {
    std::string out;
    for (const auto& e : doc.walk(true)) {
        if (!out.empty()) out += ",";
        out += std::string(size_t(e.depth), '>') + e.layer->name;
    }
    return out;
}

TEST(LayerDragText, TheRowTypeNamesThisApplication) {
    EXPECT_EQ(LayerDrag::rowType().toStdString(), "application/x-com.vintorcraft.picture.layer-row");
}

// The text comes from drag data, so it is read strictly: one optional sign, then digits and
// nothing else, not even a space. The last entry still fits in 64 bits and is refused because it
// lies past the five rows.
TEST(LayerDragText, ReadsOnlyADecimalRowInsideTheRows) {
    struct Case {
        const char* text;
        std::optional<int64_t> row;
    };
    const Case cases[] = {
        {"0", 0},
        {"4", 4},
        {"+2", 2},
        {"-0", 0},
        {"0003", 3},
        {"5", std::nullopt}, // one past the last of five rows
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1a", std::nullopt},
        {"0x1", std::nullopt},
        {"1.0", std::nullopt},
        {"++1", std::nullopt},
        {"99999999999999999999", std::nullopt}, // overflows
        {"9223372036854775807", std::nullopt},
    };
    for (const Case& k : cases) EXPECT_EQ(LayerDrag::readRow(std::string_view(k.text), 5), k.row) << k.text;
}

TEST(LayerDragText, StartsADragOnlyWhenNoToolIsBusyAndNoFilterIsOn) {
    EXPECT_EQ(LayerDrag::dragText(3, false, false), QString("3"));
    EXPECT_FALSE(LayerDrag::dragText(3, true, false)) << "a tool mid-edit";
    EXPECT_FALSE(LayerDrag::dragText(3, false, true)) << "the filter in effect";
    // A refused drag gives no data at all, so there is nothing for a panel to pick up.
    EXPECT_EQ(LayerDrag::mimeFor(1, true, false), nullptr);

    // mimeFor hands back a plain pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<QMimeData> mime(LayerDrag::mimeFor(2, false, false));
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->data(LayerDrag::rowType()), QByteArray("2"));
    EXPECT_EQ(LayerDrag::readRow(mime.get(), 3), 2);
    // The row count of the receiving panel decides: row 2 is the last of three rows but lies
    // outside two.
    EXPECT_EQ(LayerDrag::readRow(mime.get(), 2), std::nullopt) << "the row is past this panel's rows";
}

TEST(LayerDragText, OtherDragDataGivesNoRow) {
    QMimeData plain;
    plain.setText("1");
    EXPECT_EQ(LayerDrag::readRow(&plain, 5), std::nullopt) << "text without the row type";
    QMimeData huge;
    // A mebibyte of digits under the right type must be refused like any other number that is too
    // large.
    huge.setData(LayerDrag::rowType(), QByteArray(1 << 20, '1'));
    EXPECT_EQ(LayerDrag::readRow(&huge, 5), std::nullopt);
    // The cast is needed because readRow also takes text, and a bare nullptr would not say which
    // of the two is meant.
    EXPECT_EQ(LayerDrag::readRow(static_cast<const QMimeData*>(nullptr), 5), std::nullopt);
}

// A layer counts as inside itself even when it is no group, which also refuses a drop of a layer
// into itself. Depth does not matter: Deep is two levels below Outer and still inside it.
TEST(LayerDragRules, IsInsideMeansTheGroupItselfOrAnythingWithinIt) {
    auto deep = raster("Deep");
    auto inner = dragGroup("Inner", {deep});
    auto b = raster("B");
    auto outer = dragGroup("Outer", {b, inner});
    auto other = raster("Other");
    EXPECT_TRUE(LayerDrag::isInside(*outer, *outer));
    EXPECT_TRUE(LayerDrag::isInside(*b, *outer));
    EXPECT_TRUE(LayerDrag::isInside(*deep, *outer));
    EXPECT_TRUE(LayerDrag::isInside(*inner, *outer));
    EXPECT_TRUE(LayerDrag::isInside(*other, *other));
    EXPECT_FALSE(LayerDrag::isInside(*outer, *inner));
    EXPECT_FALSE(LayerDrag::isInside(*other, *outer));
    EXPECT_FALSE(LayerDrag::isInside(*b, *deep)) << "a layer that is no group holds nothing";
}

// Top to bottom: A, group G (expanded) with B over C, then D.
class LayerDropTest : public ToolWindowTest {
protected:
    // The layers are listed bottom first. Resetting the history puts its position at 0, so steps()
    // counts just what the drop adds.
    void openTree() {
        openLayers({raster("D"), dragGroup("G", {raster("C"), raster("B")}), raster("A")}, 8, 8);
        held->history().reset("New");
    }
    // Carries a drop out as the panel does: the rules, then the window's move.
    bool dropRow(int64_t dragged, int64_t proposed, bool onto, bool fromThisPanel = true) {
        // The rows are taken anew for each drop, because a row number means something only against
        // the panel as it stands now. The drag data is built as a real drag would build it, so the
        // reading of the text is covered too.
        const std::vector<Document::WalkEntry> rows = held->walk(false);
        std::unique_ptr<QMimeData> mime(LayerDrag::mimeFor(dragged, false, false));
        const auto move = LayerDrag::drop(LayerDrag::Rows::of(rows), mime.get(), proposed, onto, fromThisPanel);
        // The window's move runs only when the rules gave a target; a refusal ends here with the
        // tree and the history untouched.
        return move && LayerTree::moveLayer(*c, move->layer, move->above, move->target);
    }
    // Asks where the drop would be shown without carrying it out. It goes through the same rows
    // and data as dropRow, so the two answers can be compared.
    std::optional<int64_t> validateRow(int64_t dragged, int64_t proposed, bool onto, bool fromThisPanel = true) {
        const std::vector<Document::WalkEntry> rows = held->walk(false);
        std::unique_ptr<QMimeData> mime(LayerDrag::mimeFor(dragged, false, false));
        return LayerDrag::validate(LayerDrag::Rows::of(rows), mime.get(), proposed, onto, fromThisPanel);
    }
    int64_t steps() const { return held->history().position(); }
};

TEST_F(LayerDropTest, EveryDropCaseMovesOneLayerInOneStepOrIsRefused) {
    struct Case {
        const char* what;
        int64_t dragged;  // row of the dragged layer: 0 A, 1 G, 2 B, 3 C, 4 D
        int64_t proposed; // the row under the drop line; 5 is below the last row
        bool onto;
        std::optional<int64_t> shownAt; // where the drop is shown, none when refused
        std::string after;              // the tree after the drop (unchanged when refused)
    };
    const std::string start = "A,G,>B,>C,D";
    const Case cases[] = {
        {"A between B and C goes into G", 0, 3, false, 3, "G,>B,>A,>C,D"},
        {"A below D goes to the bottom", 0, 5, false, 5, "G,>B,>C,D,A"},
        {"G above B is into itself", 1, 2, false, std::nullopt, start},
        {"G above C is into itself", 1, 3, false, std::nullopt, start},
        {"G below D moves the whole group", 1, 5, false, 5, "A,D,G,>B,>C"},
        {"A on the line above its own row", 0, 0, false, std::nullopt, start},
        {"onto C is above C", 0, 3, true, 3, "G,>B,>A,>C,D"},
        {"D above G's row goes beside G", 4, 1, false, 1, "A,D,G,>B,>C"},
        {"C above B stays in G", 3, 2, false, 2, "A,G,>C,>B,D"},
        {"B out of G above A", 2, 0, false, 0, "B,A,G,>C,D"},
        {"far past the end is below the last row", 0, 99, false, 5, "G,>B,>C,D,A"},
        {"a negative line is refused", 0, -1, false, std::nullopt, start},
    };
    for (const Case& k : cases) {
        // Each case gets a fresh picture, since a move changes which layer a row number stands
        // for.
        openTree();
        ASSERT_EQ(treeText(*held), start);
        EXPECT_EQ(validateRow(k.dragged, k.proposed, k.onto), k.shownAt) << k.what;
        // Taken before the drop, because afterwards the row number points at another layer. It is
        // compared with the active layer below.
        const LayerPtr moving = held->walk(false)[size_t(k.dragged)].layer;
        const bool moved = dropRow(k.dragged, k.proposed, k.onto);
        // What validation shows and what the drop does must agree, or the panel would draw a line
        // for a drop that then fails.
        EXPECT_EQ(moved, k.shownAt.has_value()) << k.what;
        EXPECT_EQ(treeText(*held), k.after) << k.what;
        if (moved) {
            EXPECT_EQ(steps(), 1) << k.what;
            EXPECT_EQ(held->history().undoTitle(), "Move Layer") << k.what;
            EXPECT_EQ(held->active, moving) << k.what;
        } else {
            EXPECT_EQ(steps(), 0) << k.what;
        }
        closeAllPictures();
    }
}

TEST_F(LayerDropTest, BelowTheLastRowStaysInTheLastRowsGroup) {
    // Top to bottom: A, then group G holding B over C, at the bottom.
    openLayers({dragGroup("G", {raster("C"), raster("B")}), raster("A")}, 8, 8);
    held->history().reset("New");
    // The rows are A, G, B and C, so 4 is the line below C. The last row belongs to G, and the
    // layer joins it there, whereas a last row at the top level would keep the drop at the top
    // level.
    EXPECT_EQ(validateRow(0, 4, false), 4);
    EXPECT_TRUE(dropRow(0, 4, false));
    EXPECT_EQ(treeText(*held), "G,>B,>C,>A");
}

TEST_F(LayerDropTest, ADragFromAnotherPanelIsRefused) {
    openTree();
    // Row 0 of another window's table names some layer there, not A here.
    EXPECT_EQ(validateRow(0, 3, false, false), std::nullopt);
    // The last argument says the drag began elsewhere. The row text itself is valid here, so this
    // flag alone has to cause the refusal.
    EXPECT_FALSE(dropRow(0, 3, false, false));
    EXPECT_EQ(treeText(*held), "A,G,>B,>C,D");
    EXPECT_EQ(steps(), 0);
}

TEST_F(LayerDropTest, MissingOrBadRowTextIsRefused) {
    openTree();
    const std::vector<Document::WalkEntry> rows = held->walk(false);
    const auto all = LayerDrag::Rows::of(rows);
    QMimeData none;
    EXPECT_EQ(LayerDrag::validate(all, &none, 2, false, true), std::nullopt);
    EXPECT_FALSE(LayerDrag::drop(all, &none, 2, false, true));
    QMimeData past;
    // Five rows are numbered 0 to 4, so 5 is the first number past the end. Without the check it
    // would index beyond the rows.
    past.setData(LayerDrag::rowType(), "5");
    EXPECT_EQ(LayerDrag::validate(all, &past, 2, false, true), std::nullopt);
    EXPECT_FALSE(LayerDrag::drop(all, &past, 2, false, true));
    const std::vector<Document::WalkEntry> empty;
    // With no rows even row 0 does not exist, so the drop has to be refused before any row is
    // looked up.
    EXPECT_FALSE(LayerDrag::dropRow(LayerDrag::Rows::of(empty), 0, 0, false, true)) << "no rows";
}

TEST_F(LayerDropTest, OnlyTheDraggedLayerMovesWhenOthersArePicked) {
    openTree();
    const LayerPtr d = held->walk(false)[4].layer;
    const LayerPtr b = held->walk(false)[2].layer;
    // Picked layers are kept by id. D and B stay picked during the drag of A, and neither may
    // travel with it.
    held->picked.insert(d->id);
    held->picked.insert(b->id);
    EXPECT_TRUE(dropRow(0, 5, false));
    EXPECT_EQ(treeText(*held), "G,>B,>C,D,A");
    EXPECT_EQ(steps(), 1);
}

} // namespace
