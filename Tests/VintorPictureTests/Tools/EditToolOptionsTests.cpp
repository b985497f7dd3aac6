// The option lists of the selection, type, shape, pen, transform, crop and
// frame tools, through a host with a real document and its history.
#include "AppTestSupport.hpp"
#include "VintorPicture/Dialogs/CropRatioDialog.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/PathTools.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Tools/PerspectiveCrop.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Render.hpp"

#include "TestHosts.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

using namespace vintor;

namespace {

// Writes what a tool asks of its window into one list, in order, so a test can compare a whole
// sequence such as a revert followed by a reload. Steps are also recorded in the real history of
// an 800 x 600 document. Redraws, rebuilds and the shared selection settings are read from members
// that this class does not declare itself.
class EditOptionsHost : public AppTests::TestToolHost {
public:
    // The foreground is neither black nor white, so a colour read from it can be told from the
    // opaque black that the options show when there is no window.
    EditOptionsHost() : TestToolHost(800, 600) {
        fore = 0xFF102030;
        doc.history().reset("Open");
    }
    void commit(const std::string& title) override {
        calls.push_back("commit " + title);
        doc.history().commit(title);
    }
    // Records at once: the merging pause belongs to the window.
    void commitSoon(const std::string& title) override {
        calls.push_back("commitSoon " + title);
        doc.history().commit(title);
    }
    // The point is reduced to its whole x, which is enough to tell that the document point was
    // passed on. The word before it tells which of the two colours was meant.
    void pickColour(ToolPoint at, bool background) override {
        calls.push_back(std::string(background ? "pick back " : "pick fore ") + std::to_string(int(at.x)));
    }
    void runCommand(CommandId command, int64_t tag) override {
        calls.push_back("run " + std::string(command.action) + " " + std::to_string(tag));
    }
    void finishTool() override { calls.push_back("finish"); }
    void revertHistory() override { calls.push_back("revert"); }
    void reloadLayers() override { calls.push_back("reload"); }
    // Agrees without setting a ratio. If the crop tool's ratio changed after this call, the popup
    // itself would have changed it, which is what the ratio test rules out.
    bool askCropRatio(CropTool&) override {
        calls.push_back("ask ratio");
        return true;
    }

    std::vector<std::string> calls;
};

std::vector<std::string> editIds(const std::vector<OptionItem>& list) {
    std::vector<std::string> out;
    for (const OptionItem& i : list) out.push_back(i.id);
    return out;
}

// A null host gives an empty weak handle, which is how these tests say that there is no window. A
// tool without a list is turned into an exception that names it, since reading the empty result
// would be undefined.
std::vector<OptionItem> editList(const ToolPtr& tool, const EditOptionsHost* host) {
    auto list = ToolOptions::items(tool, host ? host->handle() : std::weak_ptr<ToolHost>());
    if (!list) throw std::logic_error("no list for " + tool->id);
    return *list;
}

template <class K>
const K& editKind(const std::vector<OptionItem>& list, const std::string& id) {
    // The result refers to an item inside the list that was passed in. The caller has to keep that
    // list in a variable for as long as it uses the reference; a list made within the call would
    // be gone at the end of the statement.
    for (const OptionItem& i : list)
        if (i.id == id) {
            if (const K* k = std::get_if<K>(&i.kind)) return *k;
            // An item of the wrong kind is reported apart from a missing one, as the first means
            // that a control has changed its type and the second that its id has.
            throw std::logic_error("item " + id + " is of another kind");
        }
    throw std::logic_error("no item " + id);
}

template <class T>
std::shared_ptr<T> editTool(ToolId field, EditOptionsHost& host) {
    // The tool comes from the same table the program uses, so its starting settings are the real
    // ones. A new table is made on each call, and two tools obtained here have nothing in common
    // except the host. An unknown name throws from at(), a wrong class throws below.
    const std::string name(field.field);
    auto tool = std::dynamic_pointer_cast<T>(makeToolSet().fields.at(name));
    if (!tool) throw std::logic_error("the table makes another class for " + name);
    tool->host = host.handle();
    return tool;
}

// The step is recorded straight in the history and not through the host, so the host's list of
// calls stays empty until the test itself does something.
std::shared_ptr<ShapeLayer> editShapeLayer(EditOptionsHost& host, ShapeKind kind) {
    auto layer = std::make_shared<ShapeLayer>();
    layer->shape->kind = kind;
    host.doc.add(layer);
    host.doc.history().commit("New Shape");
    return layer;
}

} // namespace

TEST(EditToolOptions, EachToolHasItsItemsInOrderAndNoIdTwice) {
    EditOptionsHost host;
    const ToolSet set = makeToolSet();
    auto item = [&](ToolId field) { return set.fields.at(std::string(field.field)); };
    // Which shape items appear depends on the kind, so a tool is built for each case here instead
    // of taking the one from the table, which starts as a rectangle. These tools get no host of
    // their own.
    auto shapeOf = [&](ShapeKind kind) {
        auto shape = std::make_shared<ShapeTool>();
        shape->style.kind = kind;
        return ToolPtr(shape);
    };
    auto transformIn = [&](int64_t mode) {
        auto t = std::make_shared<TransformTool>();
        t->mode = mode;
        return ToolPtr(t);
    };
    // A text layer under edit is what makes the type tool show its cancel and done buttons. The
    // layer is not in the document, so the tool's own pointer is enough for that.
    auto typing = std::make_shared<TypeTool>();
    typing->editing = std::make_shared<TextLayer>();
    const std::vector<std::string> shapeCommon = {"shape.fill", "shape.fillColour", "shape.outline",
                                                  "shape.outlineColour", "shape.width"};
    // Items peculiar to a kind go in two places: the custom shape picker right after the kind,
    // corners, sides and inset at the end. A star, for example, has no head and the tail
    // {"shape.sides", "shape.inset"}.
    auto shapeIds = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        std::vector<std::string> out = {"shape.name", "shape.kind"};
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), shapeCommon.begin(), shapeCommon.end());
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    const std::vector<std::string> typeIds = {"text.name",     "type.font",     "type.size",  "type.bold",
                                              "type.italic",   "type.underline", "type.align", "type.vertical",
                                              "type.panels",   "type.warp",      "type.colour"};
    std::vector<std::string> typingIds = typeIds;
    typingIds.insert(typingIds.end(), {"type.cancel", "type.done"});
    const std::vector<std::string> transformEnds = {"transform.cancel", "transform.apply", "transform.hint"};

    // The order is compared as well as the ids, since it is the order of the controls in the bar.
    // Of the four transform modes, mode 0 alone offers the flips and the turn. The polygon lists
    // sides and the star adds its inset.
    const std::pair<ToolPtr, std::vector<std::string>> cases[] = {
        {item(Tools::marquee), {"marquee.name", "select.mode", "select.feather"}},
        {item(Tools::ellipse), {"ellipse.name", "select.mode", "select.feather", "select.smooth"}},
        {item(Tools::lasso), {"lasso.name", "select.mode", "select.feather", "select.smooth"}},
        {item(Tools::polyLasso), {"polylasso.name", "select.mode", "select.feather", "select.smooth"}},
        {item(Tools::wand), {"wand.name", "select.mode", "select.smooth", "wand.tolerance", "wand.contiguous", "wand.all"}},
        {item(Tools::objectSelect), {"objectselect.name", "object.mode"}},
        {item(Tools::eyedropper), {"eyedropper.name", "eyedropper.hint"}},
        {item(Tools::type), typeIds},
        {typing, typingIds},
        {shapeOf(ShapeKind::rectangle), shapeIds({}, {})},
        {shapeOf(ShapeKind::roundedRectangle), shapeIds({}, {"shape.corners"})},
        {shapeOf(ShapeKind::polygon), shapeIds({}, {"shape.sides"})},
        {shapeOf(ShapeKind::star), shapeIds({}, {"shape.sides", "shape.inset"})},
        {shapeOf(ShapeKind::path), shapeIds({"shape.custom"}, {})},
        {item(Tools::pen),
         {"pen.name", "pen.into", "pen.selection", "pen.fill", "pen.stroke", "pen.shape", "pen.delete", "pen.note"}},
        {item(Tools::curvaturePen), {"curvaturepen.name", "curvaturepen.hint"}},
        {item(Tools::pathSelect), {"pathselect.name", "pathselect.hint"}},
        {item(Tools::directSelect), {"directselect.name", "directselect.hint"}},
        {transformIn(0),
         {"transform.name", "transform.mode", "transform.fliph", "transform.flipv", "transform.turn", "transform.cancel",
          "transform.apply", "transform.hint"}},
        {transformIn(1), {"transform.name", "transform.mode", "transform.cancel", "transform.apply", "transform.hint"}},
        {transformIn(2), {"transform.name", "transform.mode", "transform.cancel", "transform.apply", "transform.hint"}},
        {transformIn(3), {"transform.name", "transform.mode", "transform.cancel", "transform.apply", "transform.hint"}},
        {item(Tools::perspectiveCrop),
         {"perspcrop.name", "perspcrop.wLabel", "perspcrop.w", "perspcrop.swap", "perspcrop.hLabel", "perspcrop.h",
          "perspcrop.front", "perspcrop.clear", "perspcrop.grid", "perspcrop.reset", "perspcrop.apply",
          "perspcrop.hint"}},
        {item(Tools::crop),
         {"crop.name", "crop.shapeLabel", "crop.shape", "crop.straighten", "crop.contentAware", "crop.swap",
          "crop.delete", "crop.reset", "crop.apply", "crop.hint"}},
        {item(Tools::frame), {"frame.name", "frame.shape", "frame.place", "frame.hint"}},
    };
    for (const auto& [tool, expected] : cases) {
        const auto list = editList(tool, &host);
        EXPECT_EQ(editIds(list), expected) << tool->id;
        std::set<std::string> seen;
        // Insert reports false for an id that is already there. A repeated id would leave the
        // later item out of reach, as the lookup above stops at the first match.
        for (const OptionItem& i : list) EXPECT_TRUE(seen.insert(i.id).second) << tool->id << " repeats " << i.id;
        EXPECT_EQ(list.front().title, tool->name) << tool->id;
        // The ending of the expected id marks the lists that close with a hint. Their last label
        // must carry the hint the tool gives at this moment, so a tool whose hint changes with its
        // state needs its list made anew.
        if (expected.back().ends_with(".hint")) {
            EXPECT_TRUE(std::holds_alternative<OptionItem::Label>(list.back().kind)) << tool->id;
            EXPECT_EQ(list.back().title, tool->currentHint()) << tool->id;
        }
    }
}

TEST(EditToolOptions, TheTableMakesEachToolOfItsOwnClass) {
    const ToolSet set = makeToolSet();
    // Marquee and ellipse share one class, as do the two lassos, so a flag is checked to be sure
    // that the table has not mixed them up. Where there is no such flag, asking for the class
    // without an exception is the check.
    EXPECT_FALSE(toolOf<MarqueeTool>(set.fields, Tools::marquee)->ellipse);
    EXPECT_TRUE(toolOf<MarqueeTool>(set.fields, Tools::ellipse)->ellipse);
    EXPECT_FALSE(toolOf<LassoTool>(set.fields, Tools::lasso)->polygonal);
    EXPECT_TRUE(toolOf<LassoTool>(set.fields, Tools::polyLasso)->polygonal);
    EXPECT_NO_THROW(toolOf<ObjectSelectTool>(set.fields, Tools::objectSelect));
    EXPECT_NO_THROW(toolOf<EyedropperTool>(set.fields, Tools::eyedropper));
    EXPECT_NO_THROW(toolOf<PenTool>(set.fields, Tools::pen));
    EXPECT_NO_THROW(toolOf<CurvaturePenTool>(set.fields, Tools::curvaturePen));
    EXPECT_NO_THROW(toolOf<PathSelectTool>(set.fields, Tools::pathSelect));
    EXPECT_NO_THROW(toolOf<DirectSelectTool>(set.fields, Tools::directSelect));
    EXPECT_NO_THROW(toolOf<PerspectiveCropTool>(set.fields, Tools::perspectiveCrop));
    EXPECT_FALSE(toolOf<FrameTool>(set.fields, Tools::frame)->ellipse);
    const auto shape = toolOf<ShapeTool>(set.fields, Tools::shape);
    // Starting values that the option controls show before anything is chosen. The fill is on but
    // not yet chosen, a state in which the fill colour follows the foreground.
    EXPECT_EQ(shape->style.radius, 24);
    EXPECT_EQ(shape->style.strokeWidth, 6);
    EXPECT_TRUE(shape->style.hasFill);
    EXPECT_FALSE(shape->style.hasStroke);
    EXPECT_FALSE(shape->fillChosen);
    const auto type = toolOf<TypeTool>(set.fields, Tools::type);
    EXPECT_EQ(type->style.size, 72);
    EXPECT_EQ(type->style.font, "Arial");
    const auto transform = toolOf<TransformTool>(set.fields, Tools::transform);
    EXPECT_EQ(transform->mode, 0);
    EXPECT_FALSE(transform->busy());
    EXPECT_TRUE(toolOf<PerspectiveCropTool>(set.fields, Tools::perspectiveCrop)->grid);
    // The frame drawer is still reached through the tool's class.
    EXPECT_TRUE(FrameTool::isFrameTool(set.fields.at(std::string(Tools::frame.field)).get()));
    EXPECT_FALSE(FrameTool::isFrameTool(set.fields.at(std::string(Tools::marquee.field)).get()));
}

TEST(EditToolOptions, MarqueeAndLassoShareOneSetOfSelectOptions) {
    EditOptionsHost host;
    auto marquee = editTool<MarqueeTool>(Tools::ellipse, host);
    auto lasso = editTool<LassoTool>(Tools::lasso, host);
    // Both lists are made before any value changes. Reading a new value through the other list
    // therefore shows that the items ask the host's settings at the time of the call and do not
    // keep a copy.
    const auto marqueeList = editList(marquee, &host);
    const auto lassoList = editList(lasso, &host);
    // The feather is stored in whole pixels with halves rounded up, so 12.5 becomes 13, and the
    // other list reads the same number.
    editKind<OptionItem::Slider>(lassoList, "select.feather").set(12.5);
    EXPECT_EQ(host.select.feather, 13);
    EXPECT_EQ(editKind<OptionItem::Slider>(marqueeList, "select.feather").get(), 13);
    EXPECT_EQ(editKind<OptionItem::Slider>(marqueeList, "select.feather").format(13), "13 px");
    editKind<OptionItem::Choice>(marqueeList, "select.mode").set(2);
    EXPECT_EQ(editKind<OptionItem::Choice>(lassoList, "select.mode").get(), 2);
    editKind<OptionItem::Check>(lassoList, "select.smooth").set(false);
    EXPECT_FALSE(editKind<OptionItem::Check>(marqueeList, "select.smooth").get());
    // The object selection's mode is the same setting.
    const auto objectList = editList(editTool<ObjectSelectTool>(Tools::objectSelect, host), &host);
    EXPECT_EQ(editKind<OptionItem::Choice>(objectList, "object.mode").get(), 2);
    // Selection settings belong to the host and not to the picture, so changing them must leave no
    // step in the history.
    EXPECT_TRUE(host.calls.empty());
}

TEST(EditToolOptions, TransformApplyAndCancelMakeTheirSteps) {
    struct Case {
        bool active, changed, selectionOnly;
        const char* button;
        std::vector<std::string> calls;
    };
    // Apply on an idle transform does nothing even with the changed flag set. An active one that
    // changed nothing is closed with a reload but no step. Otherwise the step comes before the
    // reload, and its title depends on whether the selection or the layer was transformed. Cancel
    // reverts in place of committing.
    const Case cases[] = {
        {false, true, false, "transform.apply", {}},
        {false, true, false, "transform.cancel", {}},
        {true, false, false, "transform.apply", {"reload"}},
        {true, true, false, "transform.apply", {"commit Free Transform", "reload"}},
        {true, true, true, "transform.apply", {"commit Transform Selection", "reload"}},
        {true, true, false, "transform.cancel", {"revert", "reload"}},
    };
    for (const Case& c : cases) {
        EditOptionsHost host;
        auto tool = editTool<TransformTool>(Tools::transform, host);
        tool->active = c.active;
        tool->changed = c.changed;
        tool->selectionOnly = c.selectionOnly;
        // A layer transform works on a layer of the picture.
        if (!c.selectionOnly) tool->layer = host.doc.add(std::make_shared<RasterLayer>());
        const auto list = editList(tool, &host);
        // The button is run through its list item, as the bar would do it, so the test covers the
        // link from the item to the tool along with the tool's own work.
        editKind<OptionItem::Button>(list, c.button).run();
        EXPECT_EQ(host.calls, c.calls) << c.button << " active " << c.active << " changed " << c.changed;
        // Only an active transform is ended.
        EXPECT_FALSE(tool->active) << c.button;
    }
}

TEST(EditToolOptions, TransformButtonsTurnOnlyARunningFreeTransform) {
    EditOptionsHost host;
    auto tool = editTool<TransformTool>(Tools::transform, host);
    tool->hw = 40;
    tool->hh = 30;
    const auto list = editList(tool, &host);
    // No transform is running yet, so the press must leave both numbers and the changed flag as
    // they are; otherwise idle buttons would prepare a change for the next transform.
    editKind<OptionItem::Button>(list, "transform.fliph").run();
    EXPECT_EQ(tool->hw, 40);
    EXPECT_FALSE(tool->changed);
    const auto layer = std::make_shared<RasterLayer>();
    tool->layer = layer;
    tool->active = true;
    // The same list is used after the transform has started, so the buttons look at the tool's
    // state when they are pressed. Each flip changes the sign of one number, 40 to -40 and 30 to
    // -30, and the turn adds a quarter of a full circle.
    editKind<OptionItem::Button>(list, "transform.fliph").run();
    editKind<OptionItem::Button>(list, "transform.flipv").run();
    editKind<OptionItem::Button>(list, "transform.turn").run();
    EXPECT_EQ(tool->hw, -40);
    EXPECT_EQ(tool->hh, -30);
    EXPECT_DOUBLE_EQ(tool->angle, std::numbers::pi / 2);
    EXPECT_TRUE(tool->changed);
    editKind<OptionItem::Choice>(list, "transform.mode").set(2);
    EXPECT_EQ(tool->mode, 2);
    // Once by the mode change, once by the choice.
    EXPECT_EQ(host.rebuilds, 2);
    editKind<OptionItem::Button>(list, "transform.fliph").run();
    EXPECT_EQ(tool->hw, -40) << "a flip outside the free mode";
    // The modes run from 0 to 3, and a place outside them is ignored, so the tool keeps the mode
    // it had.
    editKind<OptionItem::Choice>(list, "transform.mode").set(7);
    EXPECT_EQ(tool->mode, 2);
}

TEST(EditToolOptions, TransformButtonsHoldTheirToolWeakly) {
    EditOptionsHost host;
    auto tool = editTool<TransformTool>(Tools::transform, host);
    tool->active = true;
    tool->changed = true;
    std::function<void()> apply;
    {
        const auto list = editList(tool, &host);
        // The button's function is copied out of the list before the list goes, so that it is the
        // last thing that could keep the tool alive. The transform is active and changed: if the
        // function still reached the tool, there would be a step and a reload to see.
        apply = editKind<OptionItem::Button>(list, "transform.apply").run;
    }
    std::weak_ptr<TransformTool> weak = tool;
    tool.reset();
    // Proves that the function holds no owning reference. A tool kept alive by its own buttons
    // would outlast the window it came from.
    EXPECT_TRUE(weak.expired());
    apply();
    EXPECT_TRUE(host.calls.empty());
}

TEST(EditToolOptions, ShapeItemsFollowTheEditedLayersKind) {
    EditOptionsHost host;
    auto tool = editTool<ShapeTool>(Tools::shape, host);
    // The layer is a star while the tool's style is still a rectangle. The two differ on purpose,
    // so that the checks below can tell which of them an item reads.
    auto star = editShapeLayer(host, ShapeKind::star);
    const auto list = editList(tool, &host);
    const auto ids = editIds(list);
    EXPECT_NE(std::find(ids.begin(), ids.end(), "shape.sides"), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "shape.inset"), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "shape.corners"), ids.end());
    const auto& kind = editKind<OptionItem::SymbolChoice>(list, "shape.kind");
    EXPECT_EQ(kind.get(), 0) << "the tool's own rectangle";
    EXPECT_EQ(kind.symbols.size(), 10u);
    EXPECT_EQ(kind.tips[9], "Custom Shape");
    // The kind is a setting for the next shape to be drawn, unlike the other items here, which
    // edit the layer. So the options are rebuilt, the star stays a star, and the last step in the
    // history is still the one that added it.
    kind.set(2);
    EXPECT_EQ(tool->style.kind, ShapeKind::ellipse);
    EXPECT_EQ(star->shape->kind, ShapeKind::star) << "the layer keeps its kind";
    EXPECT_EQ(host.rebuilds, 1);
    EXPECT_EQ(host.doc.history().undoTitle(), "New Shape");

    // The slider works in whole per cent and the shape in fractions: 37.6 is rounded to 38 and
    // stored as 0.38, in the layer and in the tool's style alike. Reading it back multiplies by
    // 100 again.
    editKind<OptionItem::Slider>(list, "shape.inset").set(37.6);
    EXPECT_DOUBLE_EQ(star->shape->inset, 0.38);
    EXPECT_DOUBLE_EQ(tool->style.inset, 0.38);
    EXPECT_DOUBLE_EQ(editKind<OptionItem::Slider>(list, "shape.inset").get(), 38);
    editKind<OptionItem::Slider>(list, "shape.sides").set(6.5);
    EXPECT_EQ(star->shape->sides, 7);
    editKind<OptionItem::Slider>(list, "shape.width").set(2.4);
    EXPECT_EQ(star->shape->strokeWidth, 2);
    // Slider edits use the delayed commit, so a window can join the many values of one pull into a
    // single step. The titles tell the settings apart.
    const std::vector<std::string> steps = {"commitSoon Star Inset", "commitSoon Sides", "commitSoon Outline Width"};
    EXPECT_EQ(host.calls, steps);
}

TEST(EditToolOptions, ShapeChangeRecordsOneTitledStepUnlessAShapeIsBeingDrawn) {
    EditOptionsHost host;
    auto tool = editTool<ShapeTool>(Tools::shape, host);
    const size_t before = host.doc.history().stateList().size();
    // No shape layer: only the style changes.
    tool->change("Shape Outline", [](ShapeSpec& s) { s.hasStroke = true; });
    EXPECT_TRUE(tool->style.hasStroke);
    EXPECT_EQ(host.doc.history().stateList().size(), before);

    auto layer = editShapeLayer(host, ShapeKind::ellipse);
    const size_t withLayer = host.doc.history().stateList().size();
    tool->change("Shape Outline", [](ShapeSpec& s) { s.stroke = 0xFF00FF00; });
    EXPECT_EQ(layer->shape->stroke, 0xFF00FF00u);
    EXPECT_EQ(host.doc.history().stateList().size(), withLayer + 1);
    EXPECT_EQ(host.doc.history().undoTitle(), "Shape Outline");
    // Undo brings the layer's old outline colour back.
    ASSERT_TRUE(host.doc.history().undo());
    // The layer is looked up again because the pointer held from before the undo need not be the
    // layer that is now in the document. The cast is checked first, as the next line reads through
    // it.
    const auto* restored = dynamic_cast<const ShapeLayer*>(host.doc.active.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->shape->stroke, 0xFF000000u);

    // While a shape is being drawn, the layer in the document is not the one meant. The style
    // takes the new fill, and the finished shape next to it has to keep its own.
    tool->making = std::make_shared<ShapeLayer>();
    tool->change("Shape Fill", [](ShapeSpec& s) { s.fill = 0xFF0000FF; });
    EXPECT_EQ(tool->style.fill, 0xFF0000FFu);
    EXPECT_NE(restored->shape->fill, 0xFF0000FFu);
}

TEST(EditToolOptions, FillAndTextColoursReadTheRightPlaceWithAndWithoutAWindow) {
    auto shape = std::make_shared<ShapeTool>();
    auto type = std::make_shared<TypeTool>();
    {
        // Without a window both read opaque black, and setting changes the tool only.
        const auto shapeList = editList(shape, nullptr);
        const auto typeList = editList(type, nullptr);
        EXPECT_EQ(editKind<OptionItem::Colour>(shapeList, "shape.fillColour").get(), 0xFF000000u);
        EXPECT_EQ(editKind<OptionItem::Colour>(typeList, "type.colour").get(), 0xFF000000u);
        // With no window the colour goes into the tool's style as it is, alpha included. Further
        // down, the same setter writes to the foreground instead and makes the colour opaque.
        editKind<OptionItem::Colour>(typeList, "type.colour").set(0x80FF0000);
        EXPECT_EQ(type->style.color, 0x80FF0000u);
    }
    EditOptionsHost host;
    shape->host = host.handle();
    type->host = host.handle();
    auto shapeList = editList(shape, &host);
    const auto& fill = editKind<OptionItem::Colour>(shapeList, "shape.fillColour");
    EXPECT_EQ(fill.get(), host.fore) << "before a fill is chosen: the foreground";
    // From here on the fill is the tool's own and no longer follows the foreground. The foreground
    // is checked too, since the setter must not write there.
    fill.set(0xFF00AA00);
    EXPECT_TRUE(shape->fillChosen);
    EXPECT_EQ(fill.get(), 0xFF00AA00u);
    EXPECT_EQ(host.fore, 0xFF102030u);

    // No text layer: the text colour is the foreground colour, and setting it sets the foreground.
    auto typeList = editList(type, &host);
    EXPECT_EQ(editKind<OptionItem::Colour>(typeList, "type.colour").get(), host.fore);
    // The foreground has no transparency: the alpha of 0x40 is replaced by 0xFF and the other
    // three bytes are kept.
    editKind<OptionItem::Colour>(typeList, "type.colour").set(0x40112233);
    EXPECT_EQ(host.fore, 0xFF112233u);
    EXPECT_TRUE(host.calls.empty()) << "no text layer, no step";

    // A text layer active: its colour, changed as a step; the foreground stays.
    auto text = std::make_shared<TextLayer>();
    text->text->color = 0xFF445566;
    host.doc.add(text);
    typeList = editList(type, &host);
    EXPECT_EQ(editKind<OptionItem::Colour>(typeList, "type.colour").get(), 0xFF445566u);
    // With a text layer the setter has a third target, the layer itself. Neither the foreground
    // nor a list made for another layer should be needed for this, so the foreground is compared
    // with its earlier value.
    editKind<OptionItem::Colour>(typeList, "type.colour").set(0xFF778899);
    EXPECT_EQ(text->text->color, 0xFF778899u);
    EXPECT_EQ(host.fore, 0xFF112233u);

    // A shape layer active: the fill colour is the layer's.
    auto layer = editShapeLayer(host, ShapeKind::rectangle);
    layer->shape->fill = 0xFFABCDEF;
    // Assigning a new list destroys the items of the old one. The reference named fill points into
    // that old list and must not be used after this line.
    shapeList = editList(shape, &host);
    EXPECT_EQ(editKind<OptionItem::Colour>(shapeList, "shape.fillColour").get(), 0xFFABCDEFu);
}

// An option edit of the active text or shape draws its pixels again at once;
// undo brings the old drawing back with the old settings.
TEST(EditToolOptions, ShapeAndTypeEditsDrawTheLayerAgain) {
    EditOptionsHost host;
    auto shapes = editTool<ShapeTool>(Tools::shape, host);
    auto layer = editShapeLayer(host, ShapeKind::ellipse);
    layer->shape->x = 10, layer->shape->y = 10, layer->shape->w = 60, layer->shape->h = 40;
    // The pixels must be drawn before the commit, so that the recorded state contains them and the
    // undo below has a drawing to go back to. The test pixel (40, 30) is the centre of the
    // ellipse: 10 + 60 / 2 and 10 + 40 / 2.
    Vector::render(*layer);
    host.doc.history().commit("Shape");
    ASSERT_EQ(layer->pixels->get(40, 30), 0xFF000000u);
    shapes->change("Shape Fill", [](ShapeSpec& s) { s.fill = 0xFFFF0000; });
    EXPECT_EQ(layer->pixels->get(40, 30), 0xFFFF0000u);
    ASSERT_TRUE(host.doc.history().undo());
    const auto* undone = static_cast<const ShapeLayer*>(host.doc.active.get());
    EXPECT_EQ(undone->pixels->get(40, 30), 0xFF000000u);

    auto types = editTool<TypeTool>(Tools::type, host);
    auto text = std::make_shared<TextLayer>();
    text->text->text = "Wide";
    text->text->size = 30;
    text->text->x = 10, text->text->y = 80;
    Vector::render(*text);
    host.doc.add(text);
    host.doc.history().commit("Text");
    // The bounds are copied before the size changes. How wide the word comes out depends on the
    // fonts of the machine, so the new width is compared with the old one and not with a fixed
    // number.
    const RectI thin = text->pixels->bounds();
    types->change("Text Size", [](TextSpec& t) { t.size = 60; });
    EXPECT_TRUE(AppTests::drawnFromSettings(*text));
    EXPECT_GT(text->pixels->bounds().w, thin.w);
}

TEST(EditToolOptions, TypeChangeRecordsOneTitledStepAndDropsKeptTypeData) {
    EditOptionsHost host;
    auto tool = editTool<TypeTool>(Tools::type, host);
    auto text = std::make_shared<TextLayer>();
    // Bytes kept from a file describe the text as it was read. Any edit makes them out of date, so
    // the change must drop them; the three bytes here have no meaning and need only be there.
    text->photoshop = std::make_shared<const Bytes>(Bytes{1, 2, 3});
    host.doc.add(text);
    host.doc.history().commit("Text");
    const size_t before = host.doc.history().stateList().size();
    const auto list = editList(tool, &host);

    // One click has to reach three places: the layer, the tool's style for the next text, and the
    // history, which gains exactly one step. The kept bytes go at the same time.
    editKind<OptionItem::Check>(list, "type.bold").set(true);
    EXPECT_TRUE(text->text->bold);
    EXPECT_TRUE(tool->style.bold);
    EXPECT_EQ(text->photoshop, nullptr);
    EXPECT_EQ(host.doc.history().stateList().size(), before + 1);
    EXPECT_EQ(host.doc.history().undoTitle(), "Bold");
    EXPECT_TRUE(editKind<OptionItem::Check>(list, "type.bold").get());

    struct Step {
        std::function<void()> act;
        const char* title;
    };
    // The edits run one after another on the same list and layer, and the title is read after
    // each, so a step that was left out would show the title of the edit before it. The size keeps
    // its fraction, 30.7, unlike the whole-number sliders of the shape tool.
    const Step steps[] = {
        {[&] { editKind<OptionItem::Font>(list, "type.font").set("Liberation Serif"); }, "Font"},
        {[&] { editKind<OptionItem::Slider>(list, "type.size").set(30.7); }, "Text Size"},
        {[&] { editKind<OptionItem::Choice>(list, "type.align").set(2); }, "Align Text"},
        {[&] { editKind<OptionItem::Toggle>(list, "type.vertical").set(true); }, "Text Orientation"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(host.doc.history().undoTitle(), s.title);
    }
    EXPECT_EQ(text->text->font, "Liberation Serif");
    EXPECT_EQ(text->text->size, 30.7);
    EXPECT_EQ(text->text->align, 2);
    EXPECT_TRUE(text->text->vertical);
    // A justified paragraph selects no segment; a place outside the labels changes nothing.
    text->text->align = 3;
    // Align has four values but the control shows fewer segments, so -1 stands for no selection.
    // Setting place 5 must neither reach the text nor leave a step behind.
    EXPECT_EQ(editKind<OptionItem::Choice>(list, "type.align").get(), -1);
    const size_t steps0 = host.doc.history().stateList().size();
    editKind<OptionItem::Choice>(list, "type.align").set(5);
    EXPECT_EQ(text->text->align, 3);
    EXPECT_EQ(host.doc.history().stateList().size(), steps0);
}

TEST(EditToolOptions, TypingEditsTheTextAndCancelRevertsWithoutAStep) {
    EditOptionsHost host;
    auto tool = editTool<TypeTool>(Tools::type, host);
    auto typed = std::make_shared<TextLayer>();
    tool->editing = typed;
    const size_t before = host.doc.history().stateList().size();
    const auto list = editList(tool, &host);
    // The edit goes to the text being typed, through the same item that edits a finished layer.
    // What differs is the history, which is left alone for the moment.
    editKind<OptionItem::Check>(list, "type.italic").set(true);
    EXPECT_TRUE(typed->text->italic);
    EXPECT_EQ(host.doc.history().stateList().size(), before) << "the step comes when typing ends";
    editKind<OptionItem::Button>(list, "type.cancel").run();
    EXPECT_EQ(tool->editing, nullptr);
    // The revert has to come before the reload, so that the layer list is read from the restored
    // document. Letting go of the edited text also rebuilds the options once, as the cancel and
    // done buttons must disappear.
    const std::vector<std::string> calls = {"revert", "reload"};
    EXPECT_EQ(host.calls, calls);
    EXPECT_EQ(host.rebuilds, 1);
}

TEST(EditToolOptions, TheTypeToolKeepsTheBarsStyleBoxesInStep) {
    EditOptionsHost host;
    auto tool = editTool<TypeTool>(Tools::type, host);
    auto bold = std::make_unique<QCheckBox>();
    auto italic = std::make_unique<QCheckBox>();
    auto panels = std::make_unique<QObject>();
    tool->barControlMade("type.bold", bold.get());
    tool->barControlMade("type.italic", italic.get());
    tool->barControlMade("type.panels", panels.get());
    // This id has no place among the tool's references. The italic box is passed again to show
    // that it is ignored and does not end up somewhere else; underline, for which no control was
    // made, stays empty.
    tool->barControlMade("type.size", italic.get());
    EXPECT_EQ(tool->barBold.data(), bold.get());
    EXPECT_EQ(tool->barItalic.data(), italic.get());
    EXPECT_EQ(tool->characterButton.data(), panels.get());
    EXPECT_EQ(tool->barUnderline.data(), nullptr);
    tool->style.bold = true;
    // Copies the style's flags to the boxes that exist. It has to manage with some missing, here
    // the underline box, and after the reset below the bold one too.
    tool->syncBar();
    EXPECT_TRUE(bold->isChecked());
    EXPECT_FALSE(italic->isChecked());
    // The references empty as the bar's controls go.
    bold.reset();
    EXPECT_EQ(tool->barBold.data(), nullptr);
    tool->syncBar();
}

TEST(EditToolOptions, PerspectiveCropSizesSwapAndComeFromThePicture) {
    EditOptionsHost host;
    auto tool = editTool<PerspectiveCropTool>(Tools::perspectiveCrop, host);
    const auto list = editList(tool, &host);
    const auto& w = editKind<OptionItem::Whole>(list, "perspcrop.w");
    const auto& h = editKind<OptionItem::Whole>(list, "perspcrop.h");
    // The two references stay usable through the whole test because the list is kept. After the
    // swap, 640 x 480 reads 480 x 640, and the front button then takes the document's own 800 x
    // 600.
    w.set(640);
    h.set(480);
    editKind<OptionItem::Icon>(list, "perspcrop.swap").run();
    EXPECT_EQ(tool->outW, 480);
    EXPECT_EQ(tool->outH, 640);
    EXPECT_EQ(host.rebuilds, 1);
    editKind<OptionItem::Button>(list, "perspcrop.front").run();
    EXPECT_EQ(tool->outW, 800);
    EXPECT_EQ(tool->outH, 600);
    editKind<OptionItem::Button>(list, "perspcrop.clear").run();
    EXPECT_EQ(tool->outW, 0);
    // Index 2 is the width field, after the name and the width label. Zero stands for no fixed
    // size, which is why the field is empty and why a negative entry is raised to it.
    EXPECT_EQ(list[2].shown(), "") << "0 shows an empty field";
    w.set(-5);
    EXPECT_EQ(tool->outW, 0) << "no negative size";
    editKind<OptionItem::Check>(list, "perspcrop.grid").set(false);
    EXPECT_FALSE(tool->grid);
    EXPECT_EQ(host.redraws, 1);
    // Swap, front and clear each rebuilt the options because they change fields that the user did
    // not type in. Entering a width does not, and the grid asks for a redraw of the canvas
    // instead.
    EXPECT_EQ(host.rebuilds, 3);
}

TEST(EditToolOptions, CropRatiosAndTheCustomEntry) {
    EditOptionsHost host;
    auto tool = editTool<CropTool>(Tools::crop, host);
    const auto list = editList(tool, &host);
    const auto& shape = editKind<OptionItem::Popup>(list, "crop.shape");
    ASSERT_EQ(shape.labels.size(), 10u);
    EXPECT_EQ(shape.labels[9], "Custom\u2026");
    shape.set(7);
    EXPECT_EQ(tool->ratio, 7);
    EXPECT_TRUE(tool->touched);
    // The custom entry asks the window, which sets the ratio only when accepted.
    shape.set(9);
    EXPECT_EQ(tool->ratio, 7);
    EXPECT_EQ(host.calls, std::vector<std::string>{"ask ratio"});
    // There are ten entries, 0 to 9, so 12 is ignored without asking anything.
    shape.set(12);
    EXPECT_EQ(tool->ratio, 7);
    // Without a window "Custom…" does nothing.
    const auto lone = editList(tool, nullptr);
    editKind<OptionItem::Popup>(lone, "crop.shape").set(9);
    EXPECT_EQ(tool->ratio, 7);
}

TEST(EditToolOptions, FramePlaceFinishesTheToolBeforePlacing) {
    EditOptionsHost host;
    auto tool = editTool<FrameTool>(Tools::frame, host);
    const auto list = editList(tool, &host);
    EXPECT_EQ(list[2].command, std::optional<std::string>("placeEmbedded:"));
    editKind<OptionItem::Button>(list, "frame.place").run();
    // The order is the point: the tool must be finished before the command runs, or the placed
    // picture would arrive while a frame is still being drawn.
    const std::vector<std::string> calls = {"finish", "run placeEmbedded: 0"};
    EXPECT_EQ(host.calls, calls);
    const auto& shape = editKind<OptionItem::SymbolChoice>(list, "frame.shape");
    // A choice shown as symbols has no text of its own, so its item's title joins the tips of
    // both. Place 1 is the ellipse, and a place beyond the two changes nothing, as the last check
    // shows.
    EXPECT_EQ(list[1].title, "Rectangular frame, Elliptical frame");
    shape.set(1);
    EXPECT_TRUE(tool->ellipse);
    EXPECT_EQ(shape.get(), 1);
    shape.set(4);
    EXPECT_TRUE(tool->ellipse);
}

TEST(EditToolOptions, TheEyedropperPicksForeOrBackground) {
    EditOptionsHost host;
    auto tool = editTool<EyedropperTool>(Tools::eyedropper, host);
    PointerInfo click;
    click.doc = {5, 6};
    tool->down(click);
    // The same press with the option key held goes to the background colour. The tool reports the
    // document point and leaves the reading of the pixel to the host.
    click.option = true;
    tool->down(click);
    const std::vector<std::string> calls = {"pick fore 5", "pick back 5"};
    EXPECT_EQ(host.calls, calls);
}

namespace {

// Runs the options against a real picture window, where the host above would hide the two things
// that matter: the dialog that the window opens for a custom ratio and the pause in which it joins
// quick edits.
class EditToolWindow : public ::testing::Test {
protected:
    void TearDown() override {
        // The hook is shared by the whole program and refers to a test's local variables, so it is
        // removed first. Closing the windows comes after, when no hook can answer a dialog any
        // more.
        UIAnswers::prepared<CropRatioDialog::Prepare>() = nullptr;
        AppTests::closeAllPictures();
    }
    // The document is handed over on opening, so the caller gets a plain reference to its window.
    // It holds until the windows are closed in TearDown, and a test must not keep it longer.
    static PictureWindowController& openEditWindow() {
        PictureDocument* d =
            AppTests::openInWindow(std::make_unique<PictureDocument>(std::make_shared<Document>(64, 48)));
        return *d->pictureController();
    }
};

} // namespace

TEST_F(EditToolWindow, CustomCropRatioCancelledKeepsTheRatio) {
    PictureWindowController& c = openEditWindow();
    auto crop = toolOf<CropTool>(c.toolFields, Tools::crop);
    // The window's own handle is passed, so choosing the custom entry goes the full way: popup,
    // window, dialog, and the hook that plays the user.
    const auto windowList = ToolOptions::items(crop, c.handle());
    ASSERT_TRUE(windowList);
    const auto& shape = editKind<OptionItem::Popup>(*windowList, "crop.shape");
    shape.set(7);
    ASSERT_EQ(crop->ratio, 7);
    int asked = 0;
    UIAnswers::prepared<CropRatioDialog::Prepare>() = [&asked](CropRatioDialog::Form& form) {
        ++asked;
        form.cancel();
    };
    // The count proves that the dialog really opened. Without it, a ratio that stayed at 7 could
    // also mean that the entry did nothing.
    shape.set(9);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(crop->ratio, 7);
    UIAnswers::prepared<CropRatioDialog::Prepare>() = [](CropRatioDialog::Form& form) {
        form.width->setText("5");
        form.height->setText("2");
        form.ok();
    };
    // The same reference to the popup is used again, now with a hook that accepts 5 and 2. The
    // window sets both the custom entry and its numbers, which the stub host of the other tests
    // leaves out.
    shape.set(9);
    EXPECT_EQ(crop->ratio, CropTool::customRatio);
    EXPECT_EQ(crop->customW, 5);
}

TEST_F(EditToolWindow, QuickShapeEditsOfOneTitleBecomeOneStep) {
    PictureWindowController& c = openEditWindow();
    Document& doc = c.doc();
    auto layer = std::make_shared<ShapeLayer>();
    layer->shape->kind = ShapeKind::polygon;
    doc.add(layer);
    doc.history().commit("New Shape");
    const size_t before = doc.history().stateList().size();
    auto shape = toolOf<ShapeTool>(c.toolFields, Tools::shape);
    const auto list = ToolOptions::items(shape, c.handle());
    ASSERT_TRUE(list);
    // Two edits with the same title follow each other without a pause. The shape has 9 sides at
    // once, while the step is still to come, so the picture does not wait for the history.
    editKind<OptionItem::Slider>(*list, "shape.sides").set(7);
    editKind<OptionItem::Slider>(*list, "shape.sides").set(9);
    EXPECT_EQ(layer->shape->sides, 9);
    ASSERT_TRUE(AppTests::waitUntil([&] { return doc.history().stateList().size() > before; }));
    // The wait ends with the first new state. Time is given for a second one to turn up, because
    // counting straight away would miss a step recorded a little later and the test would pass by
    // mistake.
    AppTests::settle();
    EXPECT_EQ(doc.history().stateList().size(), before + 1);
    EXPECT_EQ(doc.history().undoTitle(), "Sides");
}
