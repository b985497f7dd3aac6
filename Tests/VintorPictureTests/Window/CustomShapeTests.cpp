// Custom shapes through a real window: Edit > Define Custom Shape…, the
// Shape tool's deletion of an own shape, and the picker the options bar opens.

#include "TempFolder.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Vector/CustomShapes.hpp"
#include "VintorEngine/Vector/Shapes.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/CustomShapePicker.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Window/EditCommands.hpp"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <map>

namespace vintor::AppTests {
namespace {

namespace fs = std::filesystem;

// A closed square, 10 by 10, as path text. Tests write it to files as known content, so a file
// that still reads as this has not been replaced.
const std::string customSquare = "M0 0 H10 V10 H0 Z";
// The curly quotes that the messages put around a shape's name, spelled as escapes so the source
// stays plain ASCII here.
const std::string kept = "\u201c";
const std::string closing = "\u201d";

// A closed triangle as the flat form keeps it.
PathData customTriangle() {
    // Corners at (10,10), (60,10) and (35,50). Each corner is written as the same pair three
    // times, followed by a 0.
    return {{1, 10, 10, 10, 10, 10, 10, 0, 60, 10, 60, 10, 60, 10, 0, 35, 50, 35, 50, 35, 50, 0}};
}

// Gives every test a shape folder of its own and empty lists of prepared answers. The folder, the
// answers and the name prompt's hook are static, so whatever a test leaves in them would reach the
// next one unless TearDown clears it.
class CustomShapeWindow : public ToolWindowTest {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time in separate
        // folders.
        shapes = fs::temp_directory_path() / ("vintor-shapes-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left. The folder is not made
        // again here: put makes it when needed, and the refusal test relies on it being absent.
        fs::remove_all(shapes);
        ShapeLibrary::testFolder = shapes;
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
    void TearDown() override {
        // The hook set by answerName holds this fixture's pointer, so it must go before the
        // fixture does. A later prompt would otherwise call into a destroyed object.
        UIAnswers::prepared<TextDialog::Prepare>() = nullptr;
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        ShapeLibrary::testFolder.reset();
        fs::remove_all(shapes);
        ToolWindowTest::TearDown();
    }

    // Writes the file directly instead of going through the library, so a test can start with
    // shapes that no command has made. Binary mode keeps the text byte for byte.
    void put(const std::string& name, const std::string& text) const {
        fs::create_directories(shapes);
        std::ofstream(shapes / (name + ".shape"), std::ios::binary) << text;
    }
    std::string fileText(const std::string& name) const { return testfiles::readText(shapes / (name + ".shape")); }
    bool hasFile(const std::string& name) const { return fs::exists(shapes / (name + ".shape")); }

    // The name prompt shows offered and is answered with typed (cancelled when none).
    void answerName(std::optional<std::string> typed) {
        // Emptied first, so that a value afterwards proves the prompt really opened.
        offered.reset();
        // The hook runs after this method has returned, so typed is captured by value; offered is
        // reached through the fixture.
        UIAnswers::prepared<TextDialog::Prepare>() = [this, typed](TextDialog::Form& form) {
            offered = form.field->text().toStdString();
            if (!typed) return form.cancel();
            form.field->setText(QString::fromStdString(*typed));
            form.ok();
        };
    }

    std::shared_ptr<ShapeTool> shapeTool() const { return toolOf<ShapeTool>(Tools::shape); }

    // A picture whose active layer is a rectangle shape layer.
    void openShapeLayer() {
        auto layer = std::make_shared<ShapeLayer>();
        layer->shape->kind = ShapeKind::rectangle;
        layer->shape->x = 5;
        layer->shape->y = 6;
        layer->shape->w = 40;
        layer->shape->h = 20;
        openLayers({std::make_shared<RasterLayer>(), layer}, 80, 60);
    }

    // The folder the library is pointed at, made on demand and removed again in TearDown.
    fs::path shapes;
    // The name the prompt suggested the last time it opened, or none if it has not opened since
    // answerName was called.
    std::optional<std::string> offered;
};

TEST_F(CustomShapeWindow, DefineRefusesWithoutAnOutlineWithAnInside) {
    openLayers({}, 80, 60);
    // Prepared although no prompt is expected: if one did open, it would fill offered and fail the
    // check at the end.
    answerName("never asked");
    const std::string refusal =
        "Draw a path with the Pen (or pick a shape layer) first: Define Custom Shape keeps its outline.";
    EditMenu::defineCustomShape(*c, std::nullopt);
    EXPECT_EQ(message(), refusal);
    // A straight line has no inside.
    held->setWorkPath(PathData{{0, 0, 0, 0, 0, 0, 0, 0, 50, 0, 50, 0, 50, 0, 0}});
    // Blanks the first refusal, so the second check cannot pass on text left over from the first.
    c->statusBar->toast("", false);
    Commands::run(Cmd::defineCustomShape, *c);
    EXPECT_EQ(message(), refusal);
    EXPECT_FALSE(offered.has_value());
    // The refusal has to come before anything touches the disk, so not even the folder may exist.
    EXPECT_FALSE(fs::exists(shapes));
}

TEST_F(CustomShapeWindow, DefineKeepsTheWorkPathBeforeTheShapeLayerAndChoosesIt) {
    openShapeLayer();
    held->setWorkPath(customTriangle());
    // Keeping a shape changes the library and the tool, not the picture, so the history must not
    // grow.
    const int64_t before = steps();
    answerName("Triangle");
    Commands::run(Cmd::defineCustomShape, *c);
    EXPECT_EQ(offered, std::optional<std::string>("Shape 1"));
    // The expected text comes from the same path through VectorPath, so the test does not depend
    // on how numbers are written out.
    const std::string data = VectorPath::load(customTriangle())->toData();
    EXPECT_EQ(fileText("Triangle"), data);
    EXPECT_EQ(message(), "Kept the shape " + kept + "Triangle" + closing + ": draw it with the Shape tool's Custom Shape.");
    auto tool = shapeTool();
    // Name, data and kind must all follow. The name alone does not settle the choice, since an own
    // shape may share a built-in one's name.
    EXPECT_EQ(tool->shapeName, "Triangle");
    EXPECT_EQ(tool->shapeData, data);
    EXPECT_EQ(tool->style.kind, ShapeKind::path);
    EXPECT_EQ(steps(), before);

    // Without a work path the active shape layer's outline is kept.
    held->setWorkPath(std::nullopt);
    answerName("Box");
    EditMenu::defineCustomShape(*c, std::nullopt);
    EXPECT_EQ(fileText("Box"), Vector::outlineData(*as<ShapeLayer>(held->active.get())->shape));
    EXPECT_EQ(tool->shapeName, "Box");
}

TEST_F(CustomShapeWindow, DefineOffersTheFirstFreeNumberAndCancelKeepsEverything) {
    put("Shape 1", customSquare);
    // Lower case on purpose: numbers are taken whatever the case of the name, so 1 and 2 are both
    // used and 3 is offered.
    put("shape 2", customSquare);
    openShapeLayer();
    answerName(std::nullopt);
    const std::string before = shapeTool()->shapeName;
    const std::string shown = message();
    EditMenu::defineCustomShape(*c, std::nullopt);
    EXPECT_EQ(offered, std::optional<std::string>("Shape 3"));
    EXPECT_FALSE(hasFile("Shape 3"));
    EXPECT_EQ(shapeTool()->shapeName, before);
    EXPECT_EQ(message(), shown);

    // An answer of spaces and tabs is no name either.
    answerName(" \t ");
    EditMenu::defineCustomShape(*c, std::nullopt);
    // The two files put at the start are still the only own shapes, so neither the cancelled
    // prompt nor the blank answer wrote one.
    EXPECT_EQ(ShapeLibrary::all().size(), vintor::CustomShapes::builtIn().size() + 2);
    EXPECT_EQ(message(), shown);
}

TEST_F(CustomShapeWindow, ATakenNameIsReplacedOnlyAfterTheQuestion) {
    put("star", customSquare);
    openShapeLayer();
    const std::string layerData = Vector::outlineData(*as<ShapeLayer>(held->active.get())->shape);
    // The question quotes the name as typed, not as the existing file spells it.
    const std::string question = "There is already a shape called " + kept + "STAR" + closing + ". Replace it?";

    answerName("STAR");
    // Answer 0 turns the replacement down and 1, further on, accepts it. Answers must be queued
    // before the command runs, because the question is asked during the call.
    UIAnswers::queued = {0};
    EditMenu::defineCustomShape(*c, std::nullopt);
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{question});
    EXPECT_EQ(fileText("star"), customSquare);
    EXPECT_FALSE(hasFile("STAR"));

    // A built-in name is taken too, whatever its case.
    UIAnswers::asked.clear();
    answerName("arrow");
    UIAnswers::queued = {1};
    EditMenu::defineCustomShape(*c, std::nullopt);
    EXPECT_EQ(UIAnswers::asked,
              std::vector<std::string>{"There is already a shape called " + kept + "arrow" + closing + ". Replace it?"});
    // Built-in shapes have no file in this folder, so accepting writes a new one under the typed
    // name.
    EXPECT_EQ(fileText("arrow"), layerData);

    // A name the caller gives is never asked about, nor prompted for.
    UIAnswers::asked.clear();
    answerName("not asked");
    // The spaces and the tab are trimmed off: the file that changes is star.shape, which held the
    // square until now.
    EditMenu::defineCustomShape(*c, std::string("  star\t"));
    EXPECT_TRUE(UIAnswers::asked.empty());
    EXPECT_FALSE(offered.has_value());
    EXPECT_EQ(fileText("star"), layerData);
}

TEST_F(CustomShapeWindow, AShapeThatCannotBeKeptIsToldAndNotChosen) {
    fs::create_directories(shapes);
    // A plain file stands where a folder would be needed, so nothing can be made below it. This
    // fails even for a user whom write permissions would not stop.
    std::ofstream(shapes / "plain") << "x";
    ShapeLibrary::testFolder = shapes / "plain" / "Shapes";
    openShapeLayer();
    const std::string shown = message();
    // The failure notice takes an answer from the queue as well, although there is nothing to
    // decide.
    UIAnswers::queued = {0};
    EditMenu::defineCustomShape(*c, std::string("Lost"));
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{"The shape " + kept + "Lost" + closing + " could not be kept."});
    // Arrow is what the tool starts with, so the lost shape was not chosen. The message must also
    // stay as it was, with no word of a kept shape.
    EXPECT_EQ(shapeTool()->shapeName, "Arrow");
    EXPECT_EQ(message(), shown);
}

TEST_F(CustomShapeWindow, DeletingAsksThenRemovesAndReportsOnlyWhatHappened) {
    put("Triangle 200", customSquare);
    put("Other", customSquare);
    openLayers({}, 80, 60);
    auto tool = shapeTool();
    // The deletion below concerns the current choice, so the tool has to hold this shape first.
    tool->chooseShape("Triangle 200", customSquare);
    const std::string question = "Delete the shape " + kept + "Triangle 200" + closing + "?";
    const std::string shown = message();

    UIAnswers::queued = {0};
    tool->deleteShape("Triangle 200");
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{question});
    EXPECT_TRUE(hasFile("Triangle 200"));
    EXPECT_EQ(tool->shapeName, "Triangle 200");
    EXPECT_EQ(message(), shown);

    // Deleting the chosen shape goes back to the first built-in one.
    UIAnswers::queued = {1};
    tool->deleteShape("Triangle 200");
    EXPECT_FALSE(hasFile("Triangle 200"));
    EXPECT_EQ(tool->shapeName, vintor::CustomShapes::builtIn().front().name);
    EXPECT_EQ(tool->shapeData, vintor::CustomShapes::builtIn().front().data);
    EXPECT_EQ(message(), "Deleted the shape " + kept + "Triangle 200" + closing + ".");

    // Another shape leaves the choice; a file already gone still counts as deleted.
    tool->chooseShape("Cross", vintor::CustomShapes::builtIn()[5].data);
    // One answer for each of the two deletions of the same name; the second finds no file and must
    // still end with the same message.
    UIAnswers::queued = {1, 1};
    tool->deleteShape("Other");
    EXPECT_FALSE(hasFile("Other"));
    EXPECT_EQ(tool->shapeName, "Cross");
    tool->deleteShape("Other");
    EXPECT_EQ(message(), "Deleted the shape " + kept + "Other" + closing + ".");

    // A file that stays is never reported as deleted, and the choice stays.
    fs::create_directories(shapes / "Stuck.shape" / "inside");
    tool->chooseShape("Stuck", customSquare);
    UIAnswers::queued = {1};
    tool->deleteShape("Stuck");
    EXPECT_TRUE(fs::exists(shapes / "Stuck.shape"));
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message. The reason after the colon comes from the system and is left unchecked.
    EXPECT_EQ(message().rfind("The shape " + kept + "Stuck" + closing + " could not be deleted: ", 0), 0u) << message();
    EXPECT_EQ(tool->shapeName, "Stuck");
}

// The picker

TEST(CustomShapePicture, FitsTheOutlineCentredAndKeepsItsRule) {
    // Draws path text into a transparent square of 28 by 28 pixels, the size of a cell's icon, so
    // alpha alone tells what was covered.
    auto drawn = [](const std::string& data) {
        QImage image(28, 28, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ShapeLibrary::draw(painter, QRectF(0, 0, 28, 28), data, Qt::white);
        // The painter would otherwise still be active on the image while it is being returned.
        painter.end();
        return image;
    };
    auto alpha = [](const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); };

    // A tall shape is scaled by its height and centred across: 7 wide from 10.5.
    const QImage tall = drawn("F0 M100 100 H110 V140 H100 Z");
    EXPECT_EQ(alpha(tall, 14, 0), 255);
    EXPECT_EQ(alpha(tall, 14, 27), 255);
    EXPECT_EQ(alpha(tall, 11, 14), 255);
    EXPECT_EQ(alpha(tall, 9, 14), 0);
    EXPECT_EQ(alpha(tall, 18, 14), 0);

    // Two squares running the same way: the winding rule fills the middle, even-odd leaves it.
    const std::string nested = " M0 0 H30 V30 H0 Z M10 10 H20 V20 H10 Z";
    EXPECT_EQ(alpha(drawn("F1" + nested), 14, 14), 255);
    EXPECT_EQ(alpha(drawn("F0" + nested), 14, 14), 0);
    EXPECT_EQ(alpha(drawn("F0" + nested), 3, 14), 255);

    // What does not read, or has no width or height, stays blank.
    for (const std::string& blank : {std::string("M0 0 L50 0"), std::string("M0 0 L0 50"), std::string("Q"),
                                     std::string()}) {
        const QImage image = drawn(blank);
        bool clear = true;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 28; ++x) clear = clear && alpha(image, x, y) == 0;
        EXPECT_TRUE(clear) << blank;
    }
}

TEST_F(CustomShapeWindow, PickerGridGeometry) {
    // Cells are 44 wide at a step of 46, six to a row, so the width is 16 + 6 * 46 = 292. The
    // height is 16 + 46 for each row begun: 26 cells need five rows (246), 31 need six (292) and
    // 37 need seven (338).
    EXPECT_EQ(ShapePickerView::sizeFor(0), QSize(292, 16));
    EXPECT_EQ(ShapePickerView::sizeFor(26), QSize(292, 246));
    EXPECT_EQ(ShapePickerView::sizeFor(31), QSize(292, 292));
    EXPECT_EQ(ShapePickerView::sizeFor(37), QSize(292, 338));

    // Five own shapes after the 26 built-in ones make 31, which just begins a sixth row.
    for (int i = 1; i <= 5; ++i) put("Own " + std::to_string(i), customSquare);
    auto tool = std::make_shared<ShapeTool>();
    ShapePickerView picker(tool);
    ASSERT_EQ(picker.buttons.size(), 31u);
    EXPECT_EQ(picker.size(), QSize(292, 292));
    EXPECT_EQ(picker.buttons[0]->geometry(), QRect(8, 8, 44, 44));
    // Cell 7 is row 1, column 1, so both offsets are 8 + 46 = 54. Cell 25 is row 4, column 1, with
    // its top at 8 + 4 * 46 = 192.
    EXPECT_EQ(picker.buttons[7]->geometry(), QRect(54, 54, 44, 44));
    EXPECT_EQ(picker.buttons[25]->geometry(), QRect(54, 192, 44, 44));
    EXPECT_EQ(picker.buttons[30]->geometry(), QRect(8, 238, 44, 44));
    EXPECT_EQ(picker.buttons[30]->iconSize(), QSize(28, 28));
}

TEST_F(CustomShapeWindow, PopupScrollsOnlyPastItsHeight) {
    struct Case {
        int own;
        int height;
        bool scrolls;
    };
    // With the 26 built-in shapes these are 26, 31 and 37 cells. Seven rows would need 338, so the
    // last case is held at 292 and scrolls.
    for (const Case& k : {Case{0, 246, false}, Case{5, 292, false}, Case{11, 292, true}}) {
        // Own shapes of the round before would otherwise add to this round's count.
        fs::remove_all(shapes);
        for (int i = 0; i < k.own; ++i) put("Own " + std::to_string(i), customSquare);
        auto tool = std::make_shared<ShapeTool>();
        // The popup deletes itself after closing, and the guarded pointer turns null when it does.
        QPointer<ShapePickerPopover> popover = new ShapePickerPopover(tool, nullptr);
        popover->showUnder(nullptr);
        settle();
        EXPECT_EQ(popover->scrolls(), k.scrolls) << k.own;
        EXPECT_EQ(popover->scroller->height(), k.height) << k.own;
        EXPECT_EQ(popover->height(), k.height) << k.own;
        QScrollBar* bar = popover->scroller->verticalScrollBar();
        EXPECT_EQ(bar->isVisible(), k.scrolls) << k.own;
        // The whole grid stays in view across: the bar is added beside it.
        EXPECT_EQ(popover->scroller->viewport()->width(), 292) << k.own;
        EXPECT_EQ(popover->width(), 292 + (k.scrolls ? bar->width() : 0)) << k.own;
        if (k.scrolls) {
            // What does not fit is exactly one row, 46 pixels.
            EXPECT_EQ(bar->maximum(), 338 - 292);
        }
        popover->close();
        settle();
        EXPECT_TRUE(popover.isNull());
    }
}

TEST_F(CustomShapeWindow, PickerMarksTheChoiceAndOffersDeletionOfOwnShapesOnly) {
    // An own shape with a built-in one's name, so a choice marked by name alone would show on two
    // cells.
    put("Arrow", customSquare);
    put("Mine", customSquare);
    openLayers({}, 80, 60);
    auto tool = shapeTool();
    // The cells by their tips; own shapes made together may list either way round.
    auto cells = [](const ShapePickerView& picker) {
        std::map<QString, ShapeCellButton*> byTip;
        for (ShapeCellButton* b : picker.buttons) byTip[b->toolTip()] = b;
        return byTip;
    };
    const QString ownArrow = "Arrow  (right-click to delete)";
    ShapePickerView picker(tool);
    ASSERT_EQ(picker.buttons.size(), 28u);
    std::map<QString, ShapeCellButton*> byTip = cells(picker);
    // As many tips as cells means no two are alike: the deletion hint sets the own Arrow apart
    // from the built-in one, and the map has lost no cell.
    ASSERT_EQ(byTip.size(), 28u);
    ASSERT_TRUE(byTip.contains(ownArrow));
    ASSERT_TRUE(byTip.contains("Mine  (right-click to delete)"));
    // The chosen cell is the one that is not flat. A new tool starts on the built-in Arrow, which
    // is cell 0.
    for (size_t i = 0; i < picker.buttons.size(); ++i) EXPECT_EQ(picker.buttons[i]->isFlat(), i != 0) << i;
    EXPECT_EQ(picker.buttons[0]->toolTip(), "Arrow");
    EXPECT_FALSE(picker.buttons[0]->rightClick);
    EXPECT_TRUE(byTip[ownArrow]->rightClick);

    // The own "Arrow" is the choice once its data is.
    tool->chooseShape("Arrow", customSquare);
    ShapePickerView again(tool);
    byTip = cells(again);
    EXPECT_TRUE(again.buttons[0]->isFlat());
    EXPECT_FALSE(byTip[ownArrow]->isFlat());
    EXPECT_TRUE(byTip["Mine  (right-click to delete)"]->isFlat());
}

TEST_F(CustomShapeWindow, OptionsBarOpensThePickerWhoseCellsChooseAndDelete) {
    put("Mine", customSquare);
    openLayers({}, 80, 60);
    auto tool = shapeTool();
    c->selectTool(tool.get());
    tool->chooseShape("Cross", vintor::CustomShapes::builtIn()[5].data);
    settle();

    // Finds the shape button by its tip, clicks it and returns the popup, or null if there is no
    // button or no popup. Looking the button up at every call also checks that the bar has
    // followed the last choice, since the tip must name the tool's current shape.
    auto openPicker = [&]() -> ShapePickerPopover* {
        QPushButton* shapeButton = nullptr;
        for (QPushButton* b : c->optionsBar->findChildren<QPushButton*>())
            if (b->toolTip().startsWith("Shape: ")) shapeButton = b;
        if (!shapeButton) return nullptr;
        EXPECT_EQ(shapeButton->toolTip(), QString::fromStdString("Shape: " + tool->shapeName + "  (click for more shapes)"));
        EXPECT_FALSE(shapeButton->icon().isNull());
        shapeButton->click();
        settle();
        return qobject_cast<ShapePickerPopover*>(tool->pickerPopover.data());
    };

    // Guarded, because choosing a cell or deleting through one destroys the popup while the test
    // still holds the pointer.
    QPointer<ShapePickerPopover> popover = openPicker();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    ASSERT_EQ(popover->picker->buttons.size(), ShapeLibrary::all().size());
    // Cells keep the library's order, so index 5 here is the same Cross that was taken from the
    // built-in list.
    EXPECT_FALSE(popover->picker->buttons[5]->isFlat());

    // A right-click on a built-in cell does nothing special.
    QTest::mouseClick(popover->picker->buttons[3], Qt::RightButton);
    settle();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(tool->shapeName, "Cross");

    // A click chooses and closes.
    QTest::mouseClick(popover->picker->buttons[12], Qt::LeftButton);
    settle();
    EXPECT_TRUE(popover.isNull());
    EXPECT_EQ(tool->shapeName, vintor::CustomShapes::builtIn()[12].name);

    // A right-click on an own cell closes and asks before deleting.
    popover = openPicker();
    ASSERT_TRUE(popover);
    // Queued before the click, since the question comes up while the click is being handled or
    // events settle.
    UIAnswers::queued = {1};
    // Own shapes come after the built-in ones and Mine is the only one, so it is the last cell.
    QTest::mouseClick(popover->picker->buttons.back(), Qt::RightButton);
    settle();
    EXPECT_TRUE(popover.isNull());
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{"Delete the shape " + kept + "Mine" + closing + "?"});
    EXPECT_FALSE(hasFile("Mine"));
    EXPECT_EQ(message(), "Deleted the shape " + kept + "Mine" + closing + ".");
}

} // namespace
} // namespace vintor::AppTests
