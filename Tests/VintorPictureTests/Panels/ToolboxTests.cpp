// The toolbox: slots grouped from the tool table, their places in one or two
// columns, tips, the slot menu, the double-click rotate reset, the wells and
// the symbols every tool shows.
#include "AppTestSupport.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

std::vector<std::string> toolboxIds(const std::vector<ToolPtr>& tools) {
    std::vector<std::string> ids;
    for (const ToolPtr& t : tools) ids.push_back(t->id);
    return ids;
}

ToolPtr toolboxTool(const std::vector<ToolPtr>& tools, const std::string& id) {
    for (const ToolPtr& t : tools)
        if (t->id == id) return t;
    return nullptr;
}

// The first-tool ids of the window's 21 slots.
std::vector<std::string> toolboxSlotIds() {
    ToolboxView toolbox;
    toolbox.setTools(makeToolSet().toolbox);
    std::vector<std::string> ids;
    for (const auto& slot : toolbox.toolSlots()) ids.push_back(slot.front()->id);
    return ids;
}

QStringList toolboxMenuTitles(QMenu* menu) {
    QStringList titles;
    for (QAction* a : menu->actions()) titles << a->text();
    return titles;
}

void toolboxPress(QWidget* w, QEvent::Type type) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A double click as Qt delivers it: press, release, the double-click event
// in place of the second press, release.
void toolboxDoubleClick(QWidget* w) {
    toolboxPress(w, QEvent::MouseButtonPress);
    toolboxPress(w, QEvent::MouseButtonRelease);
    toolboxPress(w, QEvent::MouseButtonDblClick);
    toolboxPress(w, QEvent::MouseButtonRelease);
}

class ToolboxWindow : public ::testing::Test {
protected:
    void SetUp() override {
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(std::make_shared<Document>(64, 48)));
        c = d->pictureController();
        toolbox = c->toolbox;
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        UIAnswers::prepared<ColourWell::Ask>() = savedAsk;
        closeAllPictures();
        // A closing window keeps its colours for the next one.
        for (const char* key : {"fore", "back"}) UserDefaults::standard().remove(key);
    }

    // The slot holding the tool of that id.
    size_t slotOf(const std::string& id) const {
        const auto& slots = toolbox->toolSlots();
        for (size_t i = 0; i < slots.size(); ++i)
            for (const ToolPtr& t : slots[i])
                if (t->id == id) return i;
        ADD_FAILURE() << "no slot holds " << id;
        return 0;
    }
    Tool* tool(const std::string& id) const { return toolboxTool(c->tools(), id).get(); }

    PictureWindowController* c = nullptr;
    ToolboxView* toolbox = nullptr;
    std::function<QColor(const QColor&, QWidget*)> savedAsk = UIAnswers::prepared<ColourWell::Ask>();
};

} // namespace

TEST(Toolbox, TwoColumnsWhenOneDoesNotFit) {
    const std::vector<ToolPtr> tools = makeToolSet().toolbox;
    ToolboxView toolbox;
    toolbox.setTools(tools);
    // 21 slots and four section gaps end at 8 + 21 * 29 + 4 * 5 = 637; the wells need 80 more.
    EXPECT_EQ(toolbox.columns(717), 1);
    EXPECT_EQ(toolbox.columns(716), 2);
    ToolboxView single;
    single.setTools({tools.front()});
    EXPECT_EQ(single.columns(10), 1);
}

TEST(Toolbox, ToolsOfOneGroupShareTheSlotWhereTheFirstStands) {
    const std::vector<ToolPtr> all = makeToolSet().toolbox;
    // The pencil shares the brush's group with the move tool between them.
    const std::vector<ToolPtr> tools = {toolboxTool(all, "brush"), toolboxTool(all, "move"),
                                        toolboxTool(all, "pencil"), toolboxTool(all, "zoom")};
    ToolboxView toolbox;
    toolbox.setTools(tools);
    const auto& slots = toolbox.toolSlots();
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(toolboxIds(slots[0]), (std::vector<std::string>{"brush", "pencil"}));
    EXPECT_EQ(toolboxIds(slots[1]), (std::vector<std::string>{"move"}));
    EXPECT_EQ(toolboxIds(slots[2]), (std::vector<std::string>{"zoom"}));
    // Before any selection a slot shows its first tool, with every tool of it in the tip.
    EXPECT_EQ(toolbox.slotButton(0)->symbol(), "paintbrush.pointed");
    EXPECT_EQ(toolbox.slotButton(0)->toolTip(), "Brush (B), Pencil (B)");

    // The whole table: 21 slots in the order users know.
    EXPECT_EQ(toolboxSlotIds(),
              (std::vector<std::string>{"move", "marquee", "lasso", "objectselect", "crop", "frame", "eyedropper",
                                        "spotheal", "brush", "stamp", "historybrush", "eraser", "gradient", "blur",
                                        "dodge", "pen", "text", "pathselect", "shape", "hand", "zoom"}));
}

TEST(Toolbox, PlacesInOneOrTwoColumns) {
    const std::vector<std::string> window = toolboxSlotIds();
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        double height;
        int64_t columns;
        double x, y;
        size_t firstColumn;
    };
    const std::vector<Case> cases = {
        // 637 + 80: one column, the colour group 8 under the end.
        {"tall enough", window, 717, 1, 0, 645, 21},
        // 11 slots with the eyedropper's and stamp's gaps end at 337; 10 with the pen's and hand's at 308.
        {"a point short", window, 716, 2, 15, 345, 11},
        {"one slot, no room", {"move"}, 0, 1, 0, 45, 1},
        // The hand heads the second column, so it gets no gap.
        {"section heads a column", {"a", "eyedropper", "hand", "b"}, 100, 2, 15, 79, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ToolboxView::Places p = ToolboxView::places(k.ids, k.height);
        EXPECT_EQ(p.columns, k.columns);
        EXPECT_DOUBLE_EQ(p.x, k.x);
        EXPECT_DOUBLE_EQ(p.y, k.y);
        ASSERT_EQ(p.frames.size(), k.ids.size());
        for (size_t i = 0; i < p.frames.size(); ++i) {
            EXPECT_EQ(p.frames[i].x(), i < k.firstColumn ? 6 : 36) << i;
            EXPECT_EQ(p.frames[i].size(), QSize(28, 26)) << i;
        }
        // Every column starts at 8.
        EXPECT_EQ(p.frames.front().y(), 8);
        if (k.firstColumn < p.frames.size()) {
            EXPECT_EQ(p.frames[k.firstColumn].y(), 8);
        }
    }
    // One column: the eyedropper's slot (the 7th) stands 5 lower than the pitch alone puts it.
    const ToolboxView::Places one = ToolboxView::places(window, 717);
    EXPECT_EQ(one.frames[6].y(), 8 + 6 * 29 + 5);
    EXPECT_EQ(one.frames[20].y(), 8 + 20 * 29 + 4 * 5);
}

TEST(Toolbox, EveryToolSymbolHasAnIcon) {
    for (const ToolEntry& row : toolTable())
        EXPECT_FALSE(Theme::symbolIcon(row.symbol, 16).isNull()) << row.id << " " << row.symbol;
    for (const char* symbol : {"arrow.up.arrow.down", "circle.lefthalf.filled", "circle.dashed.inset.filled"})
        EXPECT_FALSE(Theme::symbolIcon(symbol, 12).isNull()) << symbol;
}

TEST_F(ToolboxWindow, TipsAndSymbolsFollowTheToolLastUsedInEachSlot) {
    c->selectTool(tool("pencil"));
    c->selectTool(tool("move"));
    struct Case {
        const char* id;
        const char* symbol;
        const char* tip;
    };
    const Case cases[] = {
        {"brush", "pencil",
         "Pencil   B\nShift+B: the next tool on B\nRight-click (or click again) for Brush, Color Replacement, Mixer Brush"},
        {"move", "arrow.up.and.down.and.arrow.left.and.right", "Move   V"},
        // A slot of tools without a key says nothing of keys.
        {"blur", "drop", "Blur\nRight-click (or click again) for Sharpen, Smudge"},
    };
    for (const Case& k : cases) {
        ToolSlotButton* button = toolbox->slotButton(slotOf(k.id));
        EXPECT_EQ(button->symbol(), k.symbol) << k.id;
        EXPECT_EQ(button->toolTip(), k.tip) << k.id;
    }
    // Only the active tool's slot shows as selected.
    for (size_t i = 0; i < toolbox->toolSlots().size(); ++i)
        EXPECT_EQ(toolbox->slotButton(i)->selected(), i == slotOf("move")) << i;
    EXPECT_EQ(toolbox->shownTool(slotOf("brush")), tool("pencil"));
}

TEST_F(ToolboxWindow, ClickingTheActiveSlotAgainOpensItsMenuElseSelects) {
    ASSERT_EQ(c->tool, tool("brush"));
    // Another slot of several tools: the tool it shows becomes active, no menu.
    QTest::mouseClick(toolbox->slotButton(slotOf("marquee")), Qt::LeftButton);
    EXPECT_EQ(c->tool, tool("marquee"));
    EXPECT_EQ(toolbox->openMenu(), nullptr);

    // The active tool's slot again: its menu, the active tool ticked.
    QTest::mouseClick(toolbox->slotButton(slotOf("marquee")), Qt::LeftButton);
    QMenu* menu = toolbox->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(toolboxMenuTitles(menu), (QStringList{"Rectangular Marquee   M", "Elliptical Marquee   M"}));
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    EXPECT_EQ(c->tool, tool("marquee"));
    menu->actions()[1]->trigger();
    EXPECT_EQ(c->tool, tool("ellipse"));
    menu->close();
    settle();

    // A slot of one tool never has a menu: clicking it again keeps the tool.
    QTest::mouseClick(toolbox->slotButton(slotOf("crop")), Qt::LeftButton);
    QTest::mouseClick(toolbox->slotButton(slotOf("frame")), Qt::LeftButton);
    QTest::mouseClick(toolbox->slotButton(slotOf("frame")), Qt::LeftButton);
    EXPECT_EQ(c->tool, tool("frame"));
    EXPECT_EQ(toolbox->openMenu(), nullptr);
}

TEST_F(ToolboxWindow, RightClickMenuOnlyForSlotsOfSeveralTools) {
    const QPoint inBlur = toolbox->slotButton(slotOf("blur"))->geometry().center();
    const QPoint inMove = toolbox->slotButton(slotOf("move"))->geometry().center();
    std::unique_ptr<QMenu> menu(toolbox->slotMenu(inBlur));
    ASSERT_NE(menu, nullptr);
    // The three spaces stand without a key.
    EXPECT_EQ(toolboxMenuTitles(menu.get()), (QStringList{"Blur   ", "Sharpen   ", "Smudge   "}));
    for (QAction* a : menu->actions()) EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    EXPECT_EQ(toolbox->slotMenu(inMove), nullptr);
    EXPECT_EQ(toolbox->slotMenu(QPoint(-5, -5)), nullptr);
    menu->actions()[2]->trigger();
    EXPECT_EQ(c->tool, tool("smudge"));
}

TEST_F(ToolboxWindow, DoubleClickOnTheActiveRotateViewSlotTurnsTheViewUpright) {
    ToolSlotButton* handSlot = toolbox->slotButton(slotOf("rotateview"));
    c->selectTool(tool("rotateview"));
    c->canvas->rotateTo(30);
    ASSERT_DOUBLE_EQ(c->canvas->angle(), 30);
    toolboxDoubleClick(handSlot);
    EXPECT_DOUBLE_EQ(c->canvas->angle(), 0);
    EXPECT_EQ(c->tool, tool("rotateview"));
    // The first click's menu waits out the double click and then stays shut.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(toolbox->openMenu(), nullptr);

    // The same double click while the hand is active is an ordinary click.
    c->selectTool(tool("hand"));
    c->canvas->rotateTo(30);
    toolboxDoubleClick(handSlot);
    EXPECT_DOUBLE_EQ(c->canvas->angle(), 30);
    EXPECT_NE(toolbox->openMenu(), nullptr);
}

TEST_F(ToolboxWindow, WellsKeepColoursOpaqueAndTheButtonsActOnTheWindow) {
    UIAnswers::prepared<ColourWell::Ask>() = [](const QColor&, QWidget*) { return QColor(10, 20, 30, 100); };
    QTest::mouseClick(toolbox->foreWell(), Qt::LeftButton);
    EXPECT_EQ(c->foreColour, 0xFF0A141Eu);
    EXPECT_EQ(toolbox->foreWell()->colour(), 0xFF0A141Eu);
    UIAnswers::prepared<ColourWell::Ask>() = [](const QColor&, QWidget*) { return QColor(200, 100, 50, 0); };
    QTest::mouseClick(toolbox->backWell(), Qt::LeftButton);
    EXPECT_EQ(c->backColour, 0xFFC86432u);
    EXPECT_EQ(toolbox->backWell()->colour(), 0xFFC86432u);

    toolbox->swapButton()->click();
    EXPECT_EQ(c->foreColour, 0xFFC86432u);
    EXPECT_EQ(toolbox->foreWell()->colour(), 0xFFC86432u);
    EXPECT_EQ(toolbox->backWell()->colour(), 0xFF0A141Eu);
    toolbox->resetButton()->click();
    EXPECT_EQ(toolbox->foreWell()->colour(), 0xFF000000u);
    EXPECT_EQ(toolbox->backWell()->colour(), 0xFFFFFFFFu);

    // A colour set with no alpha still shows opaque.
    c->setForeColour(0x00123456u);
    EXPECT_EQ(toolbox->foreWell()->colour(), 0xFF123456u);
}

// The symbol is drawn again only when its colour changes; each state still shows its own.
TEST_F(ToolboxWindow, QuickMaskSymbolFollowsItsStateWithoutRedrawingTheSame) {
    QToolButton* button = toolbox->quickMaskButton();
    auto image = [button] { return button->icon().pixmap(QSize(16, 16)).toImage(); };
    toolbox->setQuickMask(false);
    const QImage off = image();
    const qint64 offKey = button->icon().cacheKey();
    toolbox->setQuickMask(false);
    EXPECT_EQ(button->icon().cacheKey(), offKey);
    toolbox->setQuickMask(true);
    EXPECT_TRUE(button->isChecked());
    const QImage on = image();
    EXPECT_NE(on, off);
    const qint64 onKey = button->icon().cacheKey();
    toolbox->setQuickMask(true);
    EXPECT_EQ(button->icon().cacheKey(), onKey);
    // A click that unchecked the button is put right by the next call.
    button->setChecked(false);
    toolbox->setQuickMask(true);
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(image(), on);
    toolbox->setQuickMask(false);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(image(), off);
}

TEST_F(ToolboxWindow, QuickMaskButtonShowsTheDocumentsQuickMask) {
    toolbox->quickMaskButton()->click();
    EXPECT_NE(c->doc().quickMask, nullptr);
    EXPECT_TRUE(toolbox->quickMaskButton()->isChecked());
    toolbox->quickMaskButton()->click();
    EXPECT_EQ(c->doc().quickMask, nullptr);
    EXPECT_FALSE(toolbox->quickMaskButton()->isChecked());
    // Undo brings the quick mask back, and the button with it.
    c->undoStep();
    ASSERT_NE(c->doc().quickMask, nullptr);
    EXPECT_TRUE(toolbox->quickMaskButton()->isChecked());
    c->redoStep();
    EXPECT_EQ(c->doc().quickMask, nullptr);
    EXPECT_FALSE(toolbox->quickMaskButton()->isChecked());
}

TEST_F(ToolboxWindow, NothingInTheToolboxTakesTheKeyboard) {
    EXPECT_EQ(toolbox->focusPolicy(), Qt::NoFocus);
    const auto children = toolbox->findChildren<QWidget*>();
    EXPECT_GE(children.size(), 26);
    for (QWidget* w : children)
        if (!w->isWindow()) {
            EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->metaObject()->className();
        }
}
