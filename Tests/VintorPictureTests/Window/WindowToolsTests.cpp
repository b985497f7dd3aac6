// A window's tools, toolbox and kept tool settings, all made from the tool table.
#include "AppTestSupport.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <set>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// The keys a window's tool settings are kept under.
const char* const toolKeys[] = {"brush",     "eraser",         "fore",           "back",     "sel.feather0",
                                "sel.smooth", "wand.tolerance", "wand.contiguous", "wand.all", "move.auto",
                                "quick.size", "quick.all"};

class WindowTools : public ::testing::Test {
protected:
    void TearDown() override {
        closeAllPictures();
        for (const char* key : toolKeys) UserDefaults::standard().remove(key);
    }

    static PictureWindowController& newWindow() {
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(std::make_shared<Document>(64, 48)));
        return *d->pictureController();
    }
};

} // namespace

TEST_F(WindowTools, EveryRowGivesOneToolInItsFieldItsPlaceAndItsSlot) {
    PictureWindowController& c = newWindow();
    const auto& table = toolTable();
    const auto& slots = c.toolbox->toolSlots();

    ASSERT_EQ(c.toolFields.size(), table.size()) << "a field the table does not have, or a row without its tool";
    std::set<const Tool*> distinct;
    size_t place = 0;
    for (const ToolEntry& row : table) {
        auto found = c.toolFields.find(row.field);
        ASSERT_NE(found, c.toolFields.end()) << row.field;
        const ToolPtr& tool = found->second;
        EXPECT_EQ(tool->id, row.id) << row.field;
        EXPECT_EQ(tool->host.lock().get(), &c) << row.field;
        distinct.insert(tool.get());
        size_t holding = 0;
        for (const auto& slot : slots)
            holding += size_t(std::count(slot.begin(), slot.end(), tool));
        if (!row.inToolbox()) {
            EXPECT_EQ(holding, 0u) << row.field;
            continue;
        }
        ASSERT_LT(place, c.tools().size());
        EXPECT_EQ(c.tools()[place++], tool) << row.field;
        // The slots stand in the order of the groups' first rows, so a row's group is its slot.
        ASSERT_LT(size_t(row.group), slots.size()) << row.field;
        EXPECT_EQ(std::count(slots[size_t(row.group)].begin(), slots[size_t(row.group)].end(), tool), 1) << row.field;
        EXPECT_EQ(holding, 1u) << row.field;
    }
    EXPECT_EQ(distinct.size(), table.size());
    EXPECT_EQ(place, c.tools().size());
    EXPECT_EQ(slots.size(), 21u);

    // The toolbox as users know it.
    const std::vector<std::string> order = {
        "move", "marquee", "ellipse", "lasso", "polylasso", "objectselect", "quickselect", "wand", "crop",
        "perspcrop", "frame", "eyedropper", "ruler", "spotheal", "heal", "patch", "camove", "redeye", "brush",
        "pencil", "colorreplace", "mixer", "stamp", "patternstamp", "historybrush", "eraser", "bgeraser",
        "magiceraser", "gradient", "bucket", "blur", "sharpen", "smudge", "dodge", "burn", "sponge", "pen",
        "curvaturepen", "text", "pathselect", "directselect", "shape", "hand", "rotateview", "zoom"};
    std::vector<std::string> shown;
    for (const ToolPtr& t : c.tools()) shown.push_back(t->id);
    EXPECT_EQ(shown, order);

    // The window's own handles are the table's tools, not copies.
    EXPECT_EQ(c.brushTool, c.toolFields.at("brushTool"));
    EXPECT_EQ(c.eraserTool, c.toolFields.at("eraserTool"));
    EXPECT_EQ(c.moveTool, c.toolFields.at("moveTool"));
    EXPECT_EQ(c.transformTool, c.toolFields.at("transformTool"));
    EXPECT_EQ(c.tool, c.brushTool.get());
}

TEST_F(WindowTools, KeptSettingsGoThroughTheTablesToolsToTheNextWindow) {
    PictureWindowController& first = newWindow();
    first.toolField<PaintTool>("brushTool").brush.size = 77;
    first.toolField<PaintTool>("eraserTool").brush.size = 123;
    first.toolField<WandTool>("wandTool").tolerance = 9;
    first.toolField<WandTool>("wandTool").contiguous = false;
    first.toolField<MoveTool>("moveTool").autoSelect = false;
    first.toolField<QuickSelectTool>("quickSelectTool").size = 55;
    first.toolField<QuickSelectTool>("quickSelectTool").allLayers = true;
    first.saveSettings();
    EXPECT_EQ(UserDefaults::standard().integer("wand.tolerance"), 9);

    PictureWindowController& second = newWindow();
    EXPECT_EQ(second.brushTool->brush.size, 77);
    EXPECT_EQ(second.eraserTool->brush.size, 123);
    EXPECT_EQ(second.toolField<WandTool>("wandTool").tolerance, 9);
    EXPECT_FALSE(second.toolField<WandTool>("wandTool").contiguous);
    EXPECT_FALSE(second.moveTool->autoSelect);
    EXPECT_EQ(second.toolField<QuickSelectTool>("quickSelectTool").size, 55);
    EXPECT_TRUE(second.toolField<QuickSelectTool>("quickSelectTool").allLayers);
    // The mixer is not kept: it starts with its own brush.
    EXPECT_EQ(second.toolField<MixerBrushTool>("mixerBrushTool").brush.size, 40);
}

TEST_F(WindowTools, AltClickWithTheBrushPicksThePicturesColourOverWhite) {
    PictureWindowController& c = newWindow();
    Document& doc = c.doc();
    auto layer = doc.add(std::make_shared<RasterLayer>());
    layer->pixels->fill(RectI(0, 0, 10, 10), 0xFF336699u);
    layer->pixels->fill(RectI(10, 0, 10, 10), 0x80FF0000u);
    c.selectTool(c.brushTool.get());
    const int64_t steps = doc.history().position();
    struct Case {
        ToolPoint at;
        uint32_t fore;
    };
    // Half-transparent red over white; a clear pixel and a point outside change nothing.
    const std::vector<Case> cases = {{{5.7, 5.2}, 0xFF336699u}, {{12, 3}, 0xFFFF7F7Fu},
                                     {{30, 30}, 0xFFFF7F7Fu},   {{-0.5, 3}, 0xFFFF7F7Fu}};
    for (const Case& k : cases) {
        PointerInfo click;
        click.doc = k.at;
        click.option = true;
        c.tool->down(click);
        c.tool->up(click);
        EXPECT_EQ(c.foreColour, k.fore) << k.at.x << "," << k.at.y;
    }
    EXPECT_EQ(c.backColour, 0xFFFFFFFFu);
    EXPECT_EQ(doc.history().position(), steps) << "picking is no edit";
}

TEST_F(WindowTools, ToolsLetGoOfAClosedWindow) {
    std::shared_ptr<PaintTool> brush;
    {
        PictureWindowController& c = newWindow();
        brush = c.brushTool;
        ASSERT_FALSE(brush->host.expired());
        closeAllPictures();
        // The closed document and its window go on a later turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(brush->host.expired());
    PointerInfo click;
    click.doc = {5, 5};
    brush->down(click);
    EXPECT_FALSE(brush->busy());
}
