// The tool table and the brush and eraser strokes, through a host without a window.
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>
#include <typeinfo>

using namespace vintor;

namespace {

class FakeHost : public ToolHost {
public:
    FakeHost() : doc(64, 64) {
        layer = doc.add(std::make_shared<RasterLayer>());
        doc.onInvalidated.push_back([this](const RectI& r) { dirty = dirty.unionWith(r); });
    }
    Document& document() override { return doc; }
    uint32_t foreground() const override { return fore; }
    uint32_t background() const override { return back; }
    void commit(const std::string& title) override { commits.push_back(title); }
    void redrawCanvas() override {}

    Document doc;
    std::shared_ptr<RasterLayer> layer;
    uint32_t fore = 0xFFFF0000;
    uint32_t back = 0xFF00FF00;
    std::vector<std::string> commits;
    RectI dirty;
};

PointerInfo at(double x, double y, bool shift = false) {
    PointerInfo p;
    p.x = x;
    p.y = y;
    p.shift = shift;
    return p;
}

// A hard, fully opaque brush that follows the pointer exactly.
void hard(PaintTool& tool) {
    tool.brush.size = 8;
    tool.brush.hardness = 1;
    tool.brush.opacity = 1;
    tool.brush.flow = 1;
    tool.brush.smoothing = 0;
    tool.brush.pressureSize = false;
}

void drag(PaintTool& tool, double x0, double y0, double x1, double y1) {
    tool.down(at(x0, y0));
    tool.move(at((x0 + x1) / 2, (y0 + y1) / 2), true);
    tool.move(at(x1, y1), true);
    tool.up(at(x1, y1));
}

class PaintToolTest : public testing::Test {
protected:
    void SetUp() override {
        brush.host = &host;
        eraser.host = &host;
        hard(brush);
        hard(eraser);
    }
    FakeHost host;
    PaintTool brush{false};
    PaintTool eraser{true};
};

} // namespace

TEST_F(PaintToolTest, StrokePaintsForegroundAndCommitsOneBrushStep) {
    drag(brush, 10, 20, 40, 20);
    EXPECT_EQ(host.layer->pixels->get(25, 20), host.fore);
    EXPECT_EQ(host.layer->pixels->get(40, 20), host.fore);
    EXPECT_EQ(host.layer->pixels->get(25, 40), 0u);
    EXPECT_EQ(host.commits, std::vector<std::string>{"Brush"});
    EXPECT_FALSE(brush.busy());
    // Every painted pixel was reported to the document.
    EXPECT_TRUE(host.dirty.contains(10, 20) && host.dirty.contains(40, 20));
}

TEST_F(PaintToolTest, FinishMidStrokeCommitsAndEndsTheStroke) {
    brush.down(at(10, 10));
    brush.move(at(30, 10), true);
    EXPECT_TRUE(brush.busy());
    EXPECT_TRUE(host.commits.empty());
    brush.finish();
    EXPECT_FALSE(brush.busy());
    EXPECT_EQ(host.commits, std::vector<std::string>{"Brush"});
    // The release after the finish belongs to no stroke.
    brush.up(at(30, 10));
    brush.deactivate();
    EXPECT_EQ(host.commits.size(), 1u);
}

TEST_F(PaintToolTest, EraserClearsAlphaAndCommitsEraser) {
    host.layer->pixels->fill(RectI(0, 0, 64, 64), 0xFF808080);
    drag(eraser, 10, 30, 50, 30);
    EXPECT_EQ(host.layer->pixels->get(30, 30) >> 24, 0u);
    EXPECT_EQ(host.layer->pixels->get(30, 5), 0xFF808080);
    EXPECT_EQ(host.commits, std::vector<std::string>{"Eraser"});
}

TEST_F(PaintToolTest, EraserOnLockedTransparencyPaintsTheBackground) {
    host.layer->pixels->fill(RectI(0, 0, 64, 64), 0xFF808080);
    host.layer->lockAlpha = true;
    drag(eraser, 10, 30, 50, 30);
    EXPECT_EQ(host.layer->pixels->get(30, 30), host.back);
    EXPECT_EQ(host.commits, std::vector<std::string>{"Eraser"});
}

TEST_F(PaintToolTest, QuickMaskTakesTheGreyOfTheForeground) {
    host.doc.quickMask = std::make_shared<Tiles>(0xFF000000u);
    drag(brush, 10, 30, 50, 30);
    // Red's luminance: (77 * 255 + 128) >> 8 = 77.
    EXPECT_EQ(host.doc.quickMask->get(30, 30), 0xFF4D4D4Du);
    EXPECT_EQ(host.layer->pixels->get(30, 30), 0u);
}

TEST_F(PaintToolTest, StrokeThatChangesNothingCommitsNothing) {
    host.doc.selection = Select::rect(64, 64, RectI(0, 0, 4, 4));
    drag(brush, 40, 40, 50, 50);
    EXPECT_TRUE(host.commits.empty());
    EXPECT_EQ(host.layer->pixels->get(45, 45), 0u);
    EXPECT_FALSE(brush.busy());
}

TEST_F(PaintToolTest, LayersThatTakeNoPaintStartNoStroke) {
    struct Case {
        const char* what;
        std::function<void(FakeHost&)> set;
    };
    const std::vector<Case> cases = {
        {"hidden layer", [](FakeHost& h) { h.layer->visible = false; }},
        {"locked pixels", [](FakeHost& h) { h.layer->lockPixels = true; }},
        {"no active layer", [](FakeHost& h) { h.doc.active = nullptr; }},
        {"group", [](FakeHost& h) { h.doc.add(std::make_shared<GroupLayer>()); }},
    };
    for (const Case& c : cases) {
        FakeHost h;
        c.set(h);
        PaintTool tool(false);
        hard(tool);
        tool.host = &h;
        drag(tool, 10, 10, 30, 10);
        EXPECT_TRUE(h.commits.empty()) << c.what;
        EXPECT_EQ(h.layer->pixels->get(20, 10), 0u) << c.what;
    }
}

TEST_F(PaintToolTest, ShiftClickDrawsALineFromTheLastStroke) {
    drag(brush, 10, 10, 10, 12);
    host.commits.clear();
    brush.down(at(50, 12, true));
    brush.up(at(50, 12));
    EXPECT_EQ(host.layer->pixels->get(30, 12), host.fore);
    EXPECT_EQ(host.commits, std::vector<std::string>{"Brush"});
}

TEST(ToolTable, FortyFiveToolboxToolsWithUniqueIdsAndTheirKeys) {
    const auto& table = toolTable();
    std::set<std::string> ids, fields;
    std::set<int64_t> groups;
    int64_t toolbox = 0;
    for (const ToolEntry& e : table) {
        ids.insert(e.id);
        fields.insert(e.field);
        EXPECT_EQ(findTool(e.id), &e);
        EXPECT_EQ(findTool(e.field), &e);
        EXPECT_NE(std::string(e.hint), "") << e.id;
        if (std::string(e.id) != "transform") {
            ++toolbox;
            groups.insert(e.group);
        }
    }
    EXPECT_EQ(toolbox, 45);
    EXPECT_EQ(ids.size(), table.size());
    EXPECT_EQ(fields.size(), table.size());
    EXPECT_EQ(table.back().id, std::string("transform"));
    // One slot per shortcut key, plus the focus tools' own.
    EXPECT_EQ(groups.size(), 21u);

    const std::map<std::string, std::string> keys = {
        {"move", "V"},   {"marquee", "M"}, {"polylasso", "L"}, {"quickselect", "W"}, {"perspcrop", "C"},
        {"frame", "K"},  {"ruler", "I"},   {"redeye", "J"},    {"mixer", "B"},       {"patternstamp", "S"},
        {"historybrush", "Y"}, {"eraser", "E"}, {"bucket", "G"}, {"smudge", ""},     {"sponge", "O"},
        {"curvaturepen", "P"}, {"text", "T"}, {"directselect", "A"}, {"shape", "U"}, {"rotateview", "R"},
        {"zoom", "Z"},   {"transform", ""}};
    for (const auto& [id, key] : keys) {
        const ToolEntry* e = findTool(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->key, key) << id;
    }
    // Slots shared beyond the key.
    EXPECT_EQ(findTool("rotateview")->group, findTool("hand")->group);
    EXPECT_EQ(findTool("blur")->group, findTool("smudge")->group);
    EXPECT_NE(findTool("blur")->group, findTool("dodge")->group);
}

TEST(ToolTable, ToolsTakeTheirRows) {
    PaintTool brush(false), eraser(true);
    MixerBrushTool mixer;
    MoveTool move;
    WandTool wand;
    QuickSelectTool quick;
    const std::vector<std::pair<const Tool*, const char*>> made = {
        {&brush, "brush"}, {&eraser, "eraser"}, {&mixer, "mixer"}, {&move, "move"}, {&wand, "wand"}, {&quick, "quickselect"}};
    for (const auto& [tool, id] : made) {
        const ToolEntry* e = findTool(id);
        EXPECT_EQ(tool->id, id);
        EXPECT_EQ(tool->name, e->name);
        EXPECT_EQ(tool->key, e->key);
        EXPECT_EQ(tool->group, e->group);
    }
    EXPECT_EQ(brush.brush.size, 30);
    EXPECT_EQ(eraser.brush.size, 50);
    EXPECT_EQ(eraser.brush.preset, "Eraser");

    ToolPtr byField = plainTool("marqueeTool");
    ASSERT_NE(byField, nullptr);
    EXPECT_EQ(byField->id, "marquee");
    EXPECT_EQ(byField->name, "Rectangular Marquee");
    EXPECT_EQ(plainTool("marquee")->group, byField->group);
    EXPECT_EQ(plainTool("nothing"), nullptr);
}

TEST(ToolTable, EachRowsFactoryMakesItsToolAsItsClass) {
    const ToolSet set = makeToolSet();
    ASSERT_EQ(set.fields.size(), toolTable().size());
    for (const ToolEntry& row : toolTable()) {
        const ToolPtr& tool = set.fields.at(row.field);
        EXPECT_EQ(tool->id, row.id);
        EXPECT_EQ(tool->name, row.name);
        EXPECT_EQ(tool->symbol, row.symbol);
        EXPECT_EQ(tool->hint, row.hint);
        EXPECT_EQ(tool->group, row.group);
        EXPECT_EQ(tool->host, nullptr);
    }
    // The built tools; every other row makes the plain stand-in.
    const std::map<std::string, const std::type_info*> built = {
        {"brushTool", &typeid(PaintTool)},        {"eraserTool", &typeid(PaintTool)},
        {"moveTool", &typeid(MoveTool)},          {"wandTool", &typeid(WandTool)},
        {"quickSelectTool", &typeid(QuickSelectTool)}, {"mixerBrushTool", &typeid(MixerBrushTool)},
        {"cropTool", &typeid(CropTool)}};
    for (const auto& [field, tool] : set.fields) {
        auto it = built.find(field);
        const Tool& made = *tool;
        EXPECT_EQ(typeid(made), it == built.end() ? typeid(Tool) : *it->second) << field;
    }
    const auto brush = toolOf<PaintTool>(set.fields, "brushTool");
    const auto eraser = toolOf<PaintTool>(set.fields, "eraserTool");
    const auto mixer = toolOf<MixerBrushTool>(set.fields, "mixerBrushTool");
    EXPECT_FALSE(brush->erases);
    EXPECT_TRUE(eraser->erases);
    EXPECT_EQ(brush->brush.size, 30);
    EXPECT_EQ(eraser->brush.size, 50);
    EXPECT_EQ(eraser->brush.hardness, 0.9);
    EXPECT_EQ(mixer->brush.size, 40);
    EXPECT_EQ(mixer->brush.hardness, 0.6);
    EXPECT_EQ(mixer->brush.smoothing, 0.2);
    EXPECT_FALSE(mixer->erases);

    // Two sets share no tool: each window has its own.
    const ToolSet other = makeToolSet();
    EXPECT_NE(other.fields.at("brushTool"), set.fields.at("brushTool"));
    EXPECT_NE(other.toolbox.front(), set.toolbox.front());
}

TEST(ToolTable, AFieldAskedAsAnotherClassOrUnknownIsAnError) {
    const ToolSet set = makeToolSet();
    EXPECT_THROW(toolOf<PaintTool>(set.fields, "wandTool"), std::logic_error);
    EXPECT_THROW(toolOf<Tool>(set.fields, "nothingTool"), std::logic_error);
    EXPECT_NO_THROW(toolOf<PaintTool>(set.fields, "mixerBrushTool"));
}

TEST(Toolbox, TwoColumnsWhenOneDoesNotFit) {
    std::vector<ToolPtr> tools;
    for (const ToolEntry& e : toolTable())
        if (std::string(e.id) != "transform") tools.push_back(plainTool(e.id));
    ToolboxView toolbox;
    toolbox.setTools(tools);
    // 21 slots and four section gaps end at 8 + 21 * 29 + 4 * 5 = 637; the wells need 80 more.
    EXPECT_EQ(toolbox.columns(717), 1);
    EXPECT_EQ(toolbox.columns(716), 2);
    ToolboxView single;
    single.setTools({tools.front()});
    EXPECT_EQ(single.columns(10), 1);
}
