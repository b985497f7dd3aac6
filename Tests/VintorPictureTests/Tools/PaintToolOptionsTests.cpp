// The painting and retouching tools' option lists and their shells, through a
// host without a window.
#include "VintorPicture/Shared/Tools/GradientPresets.hpp"
#include "ToolIdPrint.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Fills.hpp"

#include "TestHosts.hpp"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>

using namespace vintor;

namespace {

// A window stand-in that owns one of every tool and records what tools ask of it.
class PaintOptionsHost : public AppTests::TestToolHost {
public:
    // Each tool gets this host's handle, so a tool driven directly, as with down() or usePreset(),
    // reports to the same counters as an option item built with host.handle().
    PaintOptionsHost() : tools(makeToolSet()) {
        for (auto& [field, tool] : tools.fields) tool->host = handle();
    }
    Tool* currentTool() const override { return current; }
    // Counts each request, even one for the tool already in use. That lets a test tell a switch
    // that asked for nothing from one that asked for the same tool again.
    void selectTool(Tool* tool) override {
        current = tool;
        ++selections;
    }
    // An unknown field gives null instead of throwing, so the callers check the result before they
    // use it.
    ToolPtr toolByField(ToolId tool) const override {
        auto it = tools.fields.find(std::string(tool.field));
        return it == tools.fields.end() ? nullptr : it->second;
    }
    // Keeps the address alone. The tests compare it with the tool they pressed the button of.
    void editGradient(GradientTool& tool) override { edited = &tool; }

    template <class T>
    std::shared_ptr<T> tool(ToolId field) const {
        return toolOf<T>(tools.fields, field);
    }

    // The set holds its tools by shared pointer, so they end with the host unless a list or a test
    // still holds one. The test of the weakly held extra items depends on this.
    ToolSet tools;
    // Not owned. Tests also write it directly to choose a starting tool, which leaves selections
    // at 0.
    Tool* current = nullptr;
    Tool* edited = nullptr;
    int selections = 0;
};

// A tool without a list throws with its id, so the failing test names the tool instead of reading
// an empty result. The list is returned as a copy that the caller owns.
std::vector<OptionItem> paintListOf(const ToolPtr& tool, const std::weak_ptr<ToolHost>& host) {
    auto list = ToolOptions::items(tool, host);
    if (!list) throw std::logic_error("no list for " + tool->id);
    return *list;
}

// Keeps the order and any repeats, because the comparison with the expected ids has to notice
// both.
std::vector<std::string> paintIds(const std::vector<OptionItem>& list) {
    std::vector<std::string> out;
    for (const OptionItem& i : list) out.push_back(i.id);
    return out;
}

// The result points into the list and is valid only as long as the list is. A caller that keeps it
// must keep the list in a variable; with a temporary list it may be used only within the same
// statement. The first item with the id wins, and a missing one throws, which one test uses to
// show that an item is absent.
const OptionItem& paintItem(const std::vector<OptionItem>& list, const std::string& id) {
    for (const OptionItem& i : list)
        if (i.id == id) return i;
    throw std::logic_error("no item " + id);
}

// Looks the item up with paintItem and takes its variant as K. A different kind throws with the id
// instead of giving null. The reference has the same lifetime as the one from paintItem: it points
// into the list.
template <class K>
const K& paintKind(const std::vector<OptionItem>& list, const std::string& id) {
    const K* k = std::get_if<K>(&paintItem(list, id).kind);
    if (!k) throw std::logic_error("item " + id + " is of another kind");
    return *k;
}

// The paint list of a tool: name, switch, extras and the sliders it shows.
std::vector<std::string> paintList(const std::string& id, std::vector<std::string> head,
                                   std::vector<std::string> extras, bool flow, bool smoothing) {
    // For example, paintList("dodge", {"tone.which"}, {}, false, false) gives nine ids:
    // dodge.name, tone.which, brush.preset, brush.settings, brush.size, brush.hardness,
    // brush.opacity, brush.pressureSize and brush.pressureOpacity. The head goes before the preset
    // and the extras go after the settings, so the two arguments cannot be swapped.
    std::vector<std::string> out = {id + ".name"};
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), {"brush.preset", "brush.settings"});
    out.insert(out.end(), extras.begin(), extras.end());
    out.insert(out.end(), {"brush.size", "brush.hardness", "brush.opacity"});
    if (flow) out.push_back("brush.flow");
    if (smoothing) out.push_back("brush.smoothing");
    out.insert(out.end(), {"brush.pressureSize", "brush.pressureOpacity"});
    return out;
}

} // namespace

// Compares whole id lists, so an item added, dropped or moved fails here. The tools are fresh,
// which matters for lists that depend on state: the ruler has no line yet and shows ruler.none,
// and the bucket does not fill with a pattern and so has no bucket.pattern.
TEST(PaintToolOptions, EachToolsListHasItsIdsInOrder) {
    PaintOptionsHost host;
    const std::vector<std::pair<ToolId, std::vector<std::string>>> expected = {
        {Tools::pencil, paintList("pencil", {}, {"pencil.autoErase"}, false, true)},
        {Tools::colorReplace,
         paintList("colorreplace", {}, {"colorreplace.mode", "colorreplace.sampling", "colorreplace.tolerance"}, false,
                   false)},
        {Tools::stamp, paintList("stamp", {}, {"stamp.aligned"}, true, false)},
        {Tools::patternStamp, paintList("patternstamp", {}, {"patternstamp.pattern", "patternstamp.aligned"}, true, false)},
        {Tools::historyBrush, paintList("historybrush", {}, {"historybrush.fromLabel", "historybrush.from"}, true, false)},
        {Tools::dodge, paintList("dodge", {"tone.which"}, {}, false, false)},
        {Tools::burn, paintList("burn", {"tone.which"}, {}, false, false)},
        {Tools::sponge, paintList("sponge", {"tone.which"}, {}, false, false)},
        {Tools::blur, paintList("blur", {"focus.which"}, {}, false, false)},
        {Tools::sharpen, paintList("sharpen", {"focus.which"}, {}, false, false)},
        {Tools::smudge, paintList("smudge", {"focus.which"}, {}, false, true)},
        {Tools::bgEraser, paintList("bgeraser", {}, {"bgeraser.tolerance", "bgeraser.sampling"}, false, false)},
        {Tools::spotHeal, paintList("spotheal", {}, {}, false, false)},
        {Tools::heal, paintList("heal", {}, {"heal.aligned"}, false, false)},
        {Tools::gradient,
         {"gradient.name", "gradient.edit", "gradient.preset", "gradient.kind", "gradient.opacity", "gradient.reverse"}},
        {Tools::bucket,
         {"bucket.name", "bucket.fill", "bucket.tolerance", "bucket.opacity", "bucket.contiguous", "bucket.all"}},
        {Tools::magicEraser, {"magiceraser.name", "magiceraser.tolerance", "magiceraser.contiguous", "magiceraser.hint"}},
        {Tools::redEye, {"redeye.name", "redeye.size", "redeye.darken", "redeye.hint"}},
        {Tools::contentMove, {"camove.name", "camove.modeLabel", "camove.mode", "camove.hint"}},
        {Tools::patch, {"patch.name", "patch.hint"}},
        {Tools::ruler, {"ruler.name", "ruler.none", "ruler.straighten", "ruler.clear"}},
    };
    for (const auto& [field, ids] : expected) {
        const ToolPtr tool = host.toolByField(field);
        ASSERT_NE(tool, nullptr) << field;
        const auto list = paintListOf(tool, host.handle());
        EXPECT_EQ(paintIds(list), ids) << field;
        std::set<std::string> seen;
        // insert() reports false for an id already in the set. Ids must be unique because a lookup
        // such as paintItem stops at the first match and would hide the second item.
        for (const OptionItem& i : list) EXPECT_TRUE(seen.insert(i.id).second) << field << " repeats " << i.id;
        // Only the brush itself has a blend mode.
        EXPECT_FALSE(seen.count("brush.mode")) << field;
    }
    // The hint items carry the tool's hint.
    const auto patch = paintListOf(host.toolByField(Tools::patch), host.handle());
    // In this list of two items the hint comes last, so back() is patch.hint.
    EXPECT_EQ(patch.back().title, host.toolByField(Tools::patch)->hint);
    EXPECT_TRUE(std::holds_alternative<OptionItem::Label>(patch.back().kind));
}

// Dodge, Burn and Sponge are one family and Blur, Sharpen and Smudge another. Each family numbers
// its modes from 0, and that number is also the place of the tool in the family's switch.
TEST(PaintToolOptions, ToningAndFocusToolsTakeTheirModesAndStrokesFromTheirRows) {
    PaintOptionsHost host;
    struct Row {
        ToolId field;
        int64_t mode;
        StrokeKind kind;
        bool smoothing;
    };
    // The modes restart at 0 with Blur, so a mode means something only together with its family.
    // Smudge is the one row that shows the smoothing slider.
    const Row rows[] = {
        {Tools::dodge, 0, StrokeKind::dodge, false},  {Tools::burn, 1, StrokeKind::burn, false},
        {Tools::sponge, 2, StrokeKind::sponge, false}, {Tools::blur, 0, StrokeKind::blur, false},
        {Tools::sharpen, 1, StrokeKind::sharpen, false}, {Tools::smudge, 2, StrokeKind::smudge, true},
    };
    for (const Row& r : rows) {
        // The tool is fetched by its common base and then cast to both families. One cast gives
        // null, and the other decides which mode is read and which switch id is looked up below.
        const auto paint = host.tool<PaintTool>(r.field);
        const auto tone = std::dynamic_pointer_cast<ToneTool>(paint);
        const auto focus = std::dynamic_pointer_cast<FocusTool>(paint);
        ASSERT_TRUE(tone || focus) << r.field;
        EXPECT_EQ(tone ? tone->mode : focus->mode, r.mode) << r.field;
        // Both values of the argument must give the row's stroke: these tools have no second kind
        // of stroke to change to.
        EXPECT_EQ(paint->strokeKind(false), r.kind) << r.field;
        EXPECT_EQ(paint->strokeKind(true), r.kind) << r.field;
        EXPECT_EQ(paint->showsSmoothing(), r.smoothing) << r.field;
        EXPECT_FALSE(paint->showsFlow()) << r.field;
        const auto list = paintListOf(paint, host.handle());
        // The item keeps the shared id brush.opacity and only its title differs, so code that
        // looks it up by id works for these tools too.
        EXPECT_EQ(paintItem(list, "brush.opacity").title, "Strength") << r.field;
        const auto& which = paintKind<OptionItem::Choice>(list, tone ? "tone.which" : "focus.which");
        // The switch of a tool shows that tool's own place, so Sponge reads 2 without anything
        // having been chosen.
        EXPECT_EQ(which.get(), r.mode) << r.field;
        EXPECT_EQ(paintItem(list, tone ? "tone.which" : "focus.which").title,
                  tone ? "Dodge, Burn, Sponge" : "Blur, Sharpen, Smudge");
    }
    // Alt paints with these tools instead of picking a colour.
    PointerInfo alt;
    // special() returning false means the press is left to the normal stroke, and the host's count
    // of colour picks stays at 0.
    alt.option = true;
    EXPECT_FALSE(host.tool<PaintTool>(Tools::dodge)->special(alt));
    EXPECT_FALSE(host.tool<PaintTool>(Tools::blur)->special(alt));
    EXPECT_EQ(host.picks, 0);
}

// Choosing a sibling does not change the mode of the tool in use. It makes the host select the
// other tool of the family and hands it a copy of the brush.
TEST(PaintToolOptions, TheSiblingSwitchCarriesTheBrushAndLeavesTheCurrentToolAlone) {
    PaintOptionsHost host;
    const auto dodge = host.tool<ToneTool>(Tools::dodge);
    const auto burn = host.tool<ToneTool>(Tools::burn);
    // Set directly and not through selectTool(), so that the selections counted below come from
    // the switch alone.
    host.current = dodge.get();
    // 40 and 0.3 differ from the size 80 and hardness 0 that Dodge starts with, so finding them on
    // Burn shows that the changed brush was carried over.
    dodge->brush.size = 40;
    dodge->brush.hardness = 0.3;
    const auto list = paintListOf(dodge, host.handle());
    const auto& which = paintKind<OptionItem::Choice>(list, "tone.which");

    // Choosing the place already shown must not reach selectTool(): the count stays at 0.
    which.set(0); // Dodge while dodging
    EXPECT_EQ(host.selections, 0);
    EXPECT_EQ(host.current, dodge.get());

    // Place 1 is Burn. The host is asked once, and Burn has the brush when the call returns.
    which.set(1);
    EXPECT_EQ(host.current, burn.get());
    EXPECT_EQ(host.selections, 1);
    EXPECT_EQ(burn->brush.size, 40);
    EXPECT_EQ(burn->brush.hardness, 0.3);
    // A copy: the sibling's brush is its own from now on.
    burn->brush.size = 12;
    EXPECT_EQ(dodge->brush.size, 40);

    // The family has the places 0 to 2, so these are the nearest values outside on either side.
    // Neither may select a tool, and the count stays at 1.
    for (int64_t outside : {int64_t(-1), int64_t(3)}) which.set(outside);
    EXPECT_EQ(host.selections, 1);

    // The focus family switches over its own tools.
    const auto blur = host.tool<FocusTool>(Tools::blur);
    host.current = blur.get();
    // The list is a temporary, which is enough here because set() runs before the statement ends.
    // Place 2 of this family is Smudge.
    paintKind<OptionItem::Choice>(paintListOf(blur, host.handle()), "focus.which").set(2);
    EXPECT_EQ(host.current, host.toolByField(Tools::smudge).get());
}

// An expired host handle still has to give a working list: reading the switch needs only the tool,
// while choosing a sibling needs a host to look it up and must quietly do nothing.
TEST(PaintToolOptions, TheSiblingSwitchDoesNothingWithoutAWindow) {
    // Built straight from its table entry and not through a tool set, so it has no host of its own
    // either.
    auto dodge = std::make_shared<ToneTool>(*findTool(Tools::dodge));
    const auto list = paintListOf(dodge, std::weak_ptr<ToolHost>());
    EXPECT_EQ(paintKind<OptionItem::Choice>(list, "tone.which").get(), 0);
    EXPECT_NO_THROW(paintKind<OptionItem::Choice>(list, "tone.which").set(1));
}

// A size changes the outline drawn at the pointer, so each change has to ask the host for one
// refresh. The counts run on through the test: 1 after the pencil, 2 after the red eye tool.
TEST(PaintToolOptions, SizeSlidersRefreshThePointerOutline) {
    PaintOptionsHost host;
    const auto pencil = host.tool<PaintTool>(Tools::pencil);
    // The fraction is kept: 12.9 is stored as 12.9, unlike the tolerances, which are rounded to
    // whole numbers.
    paintKind<OptionItem::Slider>(paintListOf(pencil, host.handle()), "brush.size").set(12.9);
    EXPECT_EQ(pencil->brush.size, 12.9);
    EXPECT_EQ(host.pointerRefreshes, 1);

    const auto redEye = host.tool<RedEyeTool>(Tools::redEye);
    const auto list = paintListOf(redEye, host.handle());
    const auto& size = paintKind<OptionItem::Slider>(list, "redeye.size");
    size.set(40.4);
    EXPECT_EQ(redEye->size, 40.4);
    // Only the text is rounded. The tool holds 40.4 while the slider shows "40 px".
    EXPECT_EQ(size.format(size.get()), "40 px");
    EXPECT_EQ(host.pointerRefreshes, 2);
    paintKind<OptionItem::Slider>(list, "redeye.darken").set(33.3);
    EXPECT_EQ(redEye->darken, 33.3);
    EXPECT_EQ(paintItem(list, "redeye.size").title, "Pupil size");
    // Changing an option is no edit of the picture, so it must not make an undo step.
    EXPECT_TRUE(host.commits.empty());
}

// Works in two halves. Inside the block the items change living tools; after it the same items are
// asked again with their tools gone, and must answer with fixed values instead of reaching for the
// tool.
TEST(PaintToolOptions, ExtraItemsChangeTheirToolsAndReadNeutralValuesOnceItIsGone) {
    // Declared outside the block so that the items outlive the host and its tools.
    std::vector<OptionItem> heal, replace, eraser, pencil, stamp;
    {
        PaintOptionsHost host;
        // The tools' own items alone, so nothing else keeps the tools alive.
        heal = host.tool<PaintTool>(Tools::heal)->extraItems(host.handle());
        replace = host.tool<PaintTool>(Tools::colorReplace)->extraItems(host.handle());
        eraser = host.tool<PaintTool>(Tools::bgEraser)->extraItems(host.handle());
        pencil = host.tool<PaintTool>(Tools::pencil)->extraItems(host.handle());
        stamp = host.tool<PaintTool>(Tools::stamp)->extraItems(host.handle());

        // This pointer keeps the tool alive on its own, so it has to stay inside the block. Held
        // further out, it would make the checks after the block read a living tool.
        const auto r = host.tool<ColorReplaceTool>(Tools::colorReplace);
        EXPECT_EQ(paintKind<OptionItem::Popup>(replace, "colorreplace.mode").get(), 2);
        // A valid choice comes first, so that the ignored one has a value to leave alone: the mode
        // stays 0.
        paintKind<OptionItem::Popup>(replace, "colorreplace.mode").set(0);
        paintKind<OptionItem::Popup>(replace, "colorreplace.mode").set(4); // outside: ignored
        EXPECT_EQ(r->mode, 0);
        // The popup works in places and the tool in a flag: place 1 is stored as once = true.
        paintKind<OptionItem::Popup>(replace, "colorreplace.sampling").set(1);
        EXPECT_TRUE(r->once);
        // A value half way between is rounded up: 49.5 becomes 50, where cutting off the fraction
        // would give 49.
        paintKind<OptionItem::Slider>(replace, "colorreplace.tolerance").set(49.5);
        EXPECT_EQ(r->tolerance, 50);
        EXPECT_EQ(paintKind<OptionItem::Slider>(replace, "colorreplace.tolerance").format(50), "50%");

        const auto e = host.tool<BackgroundEraserTool>(Tools::bgEraser);
        // The same rounding on another scale: 127.5 becomes 128.
        paintKind<OptionItem::Slider>(eraser, "bgeraser.tolerance").set(127.5);
        EXPECT_EQ(e->tolerance, 128);
        EXPECT_EQ(paintKind<OptionItem::Choice>(eraser, "bgeraser.sampling").get(), 0);
        // Here the flag runs the other way from the place: 0 is continuous sampling, so choosing 1
        // makes continuous false.
        paintKind<OptionItem::Choice>(eraser, "bgeraser.sampling").set(1);
        EXPECT_FALSE(e->continuous);
        EXPECT_EQ(paintItem(eraser, "bgeraser.sampling").title, "Keep sampling, Sample once");

        paintKind<OptionItem::Check>(pencil, "pencil.autoErase").set(true);
        EXPECT_TRUE(host.tool<PencilTool>(Tools::pencil)->autoErase);
        paintKind<OptionItem::Check>(heal, "heal.aligned").set(false);
        EXPECT_FALSE(host.tool<HealTool>(Tools::heal)->aligned);
        paintKind<OptionItem::Check>(stamp, "stamp.aligned").set(false);
        EXPECT_FALSE(host.tool<StampTool>(Tools::stamp)->aligned);
    }
    // Window and tools gone: the extra items hold their tools weakly.
    EXPECT_TRUE(paintKind<OptionItem::Check>(heal, "heal.aligned").get());
    // Both checks were set to false while the tools lived, so true can only be the fixed answer
    // given for a missing tool.
    EXPECT_TRUE(paintKind<OptionItem::Check>(stamp, "stamp.aligned").get());
    // The last values set were mode 0, tolerance 50 and tolerance 128. Reading 2, 30 and 40 shows
    // that no item remembers what its tool last had.
    EXPECT_EQ(paintKind<OptionItem::Popup>(replace, "colorreplace.mode").get(), 2);
    EXPECT_EQ(paintKind<OptionItem::Slider>(replace, "colorreplace.tolerance").get(), 30);
    EXPECT_EQ(paintKind<OptionItem::Slider>(eraser, "bgeraser.tolerance").get(), 40);
    // Writing to a tool that is gone is dropped without an error.
    EXPECT_NO_THROW(paintKind<OptionItem::Check>(pencil, "pencil.autoErase").set(true));
}

// Both tools choose from a list that can change: one remembers its pattern by name, the other its
// source by the history state itself.
TEST(PaintToolOptions, PatternStampAndHistoryBrushOfferTheirSources) {
    PaintOptionsHost host;
    const auto pattern = host.tool<PatternStampTool>(Tools::patternStamp);
    const auto list = paintListOf(pattern, host.handle());
    const auto& popup = paintKind<OptionItem::Popup>(list, "patternstamp.pattern");
    // The built-in fills, then the library, then the user's patterns.
    ASSERT_EQ(popup.labels.size(), PatternLibrary::all().size());
    EXPECT_EQ(popup.labels[0], Fills::builtIn().front().name);
    ASSERT_GE(popup.labels.size(), 2u);
    // A fresh tool already names the first pattern, so the popup has a valid choice before the
    // user touches it.
    EXPECT_EQ(pattern->patternName, popup.labels[0]);
    popup.set(1);
    EXPECT_EQ(pattern->patternName, popup.labels[1]);
    EXPECT_EQ(popup.get(), 1);
    // The size of the list is the first place past its end. It is ignored and the earlier choice
    // stays.
    popup.set(int64_t(popup.labels.size()));
    EXPECT_EQ(pattern->patternName, popup.labels[1]);

    const auto brush = host.tool<HistoryBrushTool>(Tools::historyBrush);
    History& history = host.doc.history();
    // Gives the history two states, Open and Fill, and then a snapshot taken while Fill is the
    // current state.
    history.reset("Open");
    history.commit("Fill");
    history.takeSnapshot("Before");
    // Copied with auto, not bound by reference: the list is a temporary and ends with this
    // statement, while the popup is used for the rest of the test.
    auto from = paintKind<OptionItem::Popup>(paintListOf(brush, host.handle()), "historybrush.from");
    // Snapshots come first and the steps follow, numbered from 1. With one snapshot, place 1 is
    // therefore state 0 and place 2 is state 1.
    const std::vector<std::string> labels = {"Snapshot: Before", "1. Open", "2. Fill"};
    EXPECT_EQ(from.labels, labels);
    // No source has been chosen yet, and the popup shows its first entry.
    EXPECT_EQ(from.get(), 0);
    from.set(1);
    EXPECT_EQ(brush->from, history.stateList()[0]);
    // Asked through a newly built list, which shows that the choice is kept by the tool and not by
    // the popup that made it.
    EXPECT_EQ(paintKind<OptionItem::Popup>(paintListOf(brush, host.handle()), "historybrush.from").get(), 1);
    // A step that is also a snapshot's state shows as the snapshot.
    from.set(2);
    EXPECT_EQ(brush->from, history.stateList()[1]);
    // Place 2 was chosen, but the state is looked up from the top, where the snapshot stands. If
    // the snapshot shares the state of the last step, the first match is place 0; otherwise it is
    // 2. The test accepts whichever the history does.
    EXPECT_EQ(paintKind<OptionItem::Popup>(paintListOf(brush, host.handle()), "historybrush.from").get(),
              history.snapshots()[0]->state == history.stateList()[1] ? 0 : 2);
    from.set(0);
    EXPECT_EQ(brush->from, history.snapshots()[0]->state);

    // Without a window the list is the one entry of a fresh picture.
    const auto lone = paintListOf(std::make_shared<HistoryBrushTool>(), std::weak_ptr<ToolHost>());
    // With no host there is no history to list, yet the popup still needs one entry to show.
    EXPECT_EQ(paintKind<OptionItem::Popup>(lone, "historybrush.from").labels, std::vector<std::string>{"1. Open"});
}

// A preset writes wet and mix at once, so the shown list is out of date and the host is asked to
// rebuild it. That happens once for each accepted preset.
TEST(PaintToolOptions, MixerPresetsSetTheValuesAndRebuildWithAWindow) {
    PaintOptionsHost host;
    const auto mixer = host.tool<MixerBrushTool>(Tools::mixerBrush);
    mixer->usePreset(1);
    EXPECT_EQ(mixer->wet, 10);
    EXPECT_EQ(mixer->mix, 50);
    EXPECT_EQ(host.rebuilds, 1);
    // Neither 5 nor -1 is a preset. The values and the rebuild count stay as preset 1 left them.
    mixer->usePreset(5);
    mixer->usePreset(-1);
    EXPECT_EQ(mixer->wet, 10);
    EXPECT_EQ(host.rebuilds, 1);

    // Gives the brush a left-over colour, so that the two uses of the clean check below can be
    // told apart.
    mixer->left = 0xFF336699u;
    const auto list = paintListOf(mixer, host.handle());
    // Unticking must not empty the brush. Only ticking, two lines further on, removes the colour.
    paintKind<OptionItem::Check>(list, "mixer.clean").set(false);
    EXPECT_TRUE(mixer->left);
    paintKind<OptionItem::Check>(list, "mixer.clean").set(true);
    EXPECT_FALSE(mixer->left);

    // Without a host there is no list to rebuild, but the values must still be set.
    MixerBrushTool lone;
    lone.usePreset(0);
    EXPECT_EQ(lone.wet, 0);
    EXPECT_EQ(lone.mix, 0);
}

// The popup lists nine built-in gradients at places 0 to 8, then the user's, and adds "Custom" at
// the end only when the tool's gradient matches none of them. What it shows has to agree with what
// gradient() draws.
TEST(PaintToolOptions, GradientPopupSelectsWhatTheToolDraws) {
    const UserGradients users = {{"Mine", std::make_shared<Gradient>()}, {"Yours", std::make_shared<Gradient>()}};
    struct Case {
        const char* what;
        int64_t preset;
        const char* customName; // null: no custom gradient
        const char* selected;
        bool custom;
    };
    // The tool's preset is not the same as a place in the popup. Preset 9 is past the built-ins
    // and means the last of them, place 8, although place 9 of the popup is "Mine". A custom
    // gradient goes before the preset and is found by its name, so the preset 2 in the last two
    // rows has no effect.
    const Case cases[] = {
        {"a built-in", 3, nullptr, "Sunset", false},
        {"the last built-in", 8, nullptr, "Rainbow", false},
        {"a place past the built-ins draws and shows the last", 9, nullptr, "Rainbow", false},
        {"far past the end", 40, nullptr, "Rainbow", false},
        {"no preset and no custom", -1, nullptr, "Custom", true},
        {"a custom named like a user's", 2, "Yours", "Yours", false},
        {"a custom of no label's name", 2, "Odd", "Custom", true},
    };
    for (const Case& c : cases) {
        auto tool = std::make_shared<GradientTool>();
        tool->preset = c.preset;
        // With a null name the tool gets no custom gradient at all, which is a different case from
        // one whose name is unknown.
        if (c.customName) {
            tool->custom = std::make_shared<Gradient>();
            tool->customName = c.customName;
        }
        const OptionItem item = ToolOptions::gradientPresetItem(tool, std::weak_ptr<ToolHost>(), users);
        const auto& popup = std::get<OptionItem::Popup>(item.kind);
        // 9 built-ins and 2 user gradients make 11 labels; "Custom" makes 12.
        ASSERT_EQ(popup.labels.size(), c.custom ? 12u : 11u) << c.what;
        // Checked with ASSERT because the value is used as an index two lines below.
        ASSERT_GE(popup.get(), 0) << c.what;
        ASSERT_LT(popup.get(), int64_t(popup.labels.size())) << c.what;
        EXPECT_EQ(popup.labels[size_t(popup.get())], c.selected) << c.what;
        // The user's gradients start at place 9 in each case: "Custom" goes after them and does
        // not shift them.
        EXPECT_EQ(popup.labels[9], "Mine") << c.what;
    }
    // What a preset past the built-ins draws is the one shown: the rainbow.
    GradientTool far;
    far.preset = 40;
    const auto rainbow = GradientPresets::builtIn()[8].make(0xFF000000, 0xFFFFFFFF);
    // Compares the stops and not the pointers, since the expected gradient is made separately
    // here. Both sides get the same two colours because make() takes them as input.
    EXPECT_EQ(far.gradient(0xFF000000, 0xFFFFFFFF)->stops, rainbow->stops);
    // A negative preset without a custom gradient draws the first built-in.
    far.preset = -3;
    EXPECT_EQ(far.gradient(0xFF112233, 0xFF445566)->stops,
              GradientPresets::builtIn()[0].make(0xFF112233, 0xFF445566)->stops);
}

// Follows a choice from the popup into the tool. Each accepted choice changes the preset or the
// custom gradient and asks for one rebuild; a choice outside the list does neither.
TEST(PaintToolOptions, GradientChoicesChangeTheToolAndRebuild) {
    PaintOptionsHost host;
    const auto tool = host.tool<GradientTool>(Tools::gradient);
    const UserGradients users = {{"Mine", std::make_shared<Gradient>()}};
    const OptionItem item = ToolOptions::gradientPresetItem(tool, host.handle(), users);
    const auto& popup = std::get<OptionItem::Popup>(item.kind);
    // Place 9 is the first after the nine built-ins, so it is the user's "Mine". The tool shares
    // that gradient object and sets its preset back to 0.
    popup.set(9);
    EXPECT_EQ(tool->custom, users[0].second);
    EXPECT_EQ(tool->customName, "Mine");
    EXPECT_EQ(tool->preset, 0);
    // With a custom gradient set, gradient() returns that same object whatever two colours it is
    // given.
    EXPECT_EQ(tool->gradient(0, 0), users[0].second);
    // Choosing a built-in has to clear the custom gradient, or the custom one would still be
    // drawn.
    popup.set(4);
    EXPECT_EQ(tool->preset, 4);
    EXPECT_EQ(tool->custom, nullptr);
    EXPECT_EQ(host.rebuilds, 2);
    // Nine built-ins and one user gradient fill the places 0 to 9, so 10 and -1 name no gradient.
    // The rebuild count stays at 2.
    for (int64_t ignored : {int64_t(10), int64_t(-1)}) popup.set(ignored);
    EXPECT_EQ(host.rebuilds, 2);

    const auto list = paintListOf(tool, host.handle());
    paintKind<OptionItem::Button>(list, "gradient.edit").run();
    EXPECT_EQ(host.edited, tool.get());
    const auto& kind = paintKind<OptionItem::Choice>(list, "gradient.kind");
    EXPECT_EQ(kind.labels, (std::vector<std::string>{"Linear", "Radial", "Angle", "Reflected", "Diamond"}));
    // Place 3 in the labels is "Reflected", so the order of the labels and that of the
    // GradientKind values have to agree.
    kind.set(3);
    EXPECT_EQ(tool->kind, GradientKind::reflected);
    EXPECT_EQ(kind.get(), 3);
    // Stored as a fraction and shown as a percentage, with no rounding of the stored value.
    paintKind<OptionItem::Slider>(list, "gradient.opacity").set(0.25);
    EXPECT_EQ(tool->opacity, 0.25);
    EXPECT_EQ(paintKind<OptionItem::Slider>(list, "gradient.opacity").format(0.25), "25%");
}

// Filling with a pattern adds an item to the list, so changing the fill has to ask for a rebuild,
// and the test has to fetch the list again after each change.
TEST(PaintToolOptions, BucketPatternChoiceAddsItsPopupAndTolerancesAreWhole) {
    PaintOptionsHost host;
    const auto bucket = host.tool<BucketTool>(Tools::bucket);
    auto list = paintListOf(bucket, host.handle());
    // The reference is used and dropped within this statement. Kept longer, it would point into
    // the list that is replaced below.
    paintKind<OptionItem::Choice>(list, "bucket.fill").set(1);
    EXPECT_TRUE(bucket->usePattern);
    EXPECT_EQ(host.rebuilds, 1);
    list = paintListOf(bucket, host.handle());
    ASSERT_GE(list.size(), 3u);
    // The new popup goes directly after the fill choice and pushes the other items down by one.
    EXPECT_EQ(list[1].id, "bucket.fill");
    EXPECT_EQ(list[2].id, "bucket.pattern");
    const auto& pattern = paintKind<OptionItem::Popup>(list, "bucket.pattern");
    EXPECT_EQ(pattern.labels.size(), PatternLibrary::all().size());
    EXPECT_EQ(pattern.labels.front(), Fills::builtIn().front().name);
    pattern.set(2);
    EXPECT_EQ(bucket->pattern, 2);
    // One past the last pattern is ignored, so the choice stays 2.
    pattern.set(int64_t(pattern.labels.size()));
    EXPECT_EQ(bucket->pattern, 2);

    const auto& tolerance = paintKind<OptionItem::Slider>(list, "bucket.tolerance");
    // Rounded to the nearest whole tolerance, with the half going up to 128. The text shows the
    // stored number without a unit.
    tolerance.set(127.5);
    EXPECT_EQ(bucket->tolerance, 128);
    EXPECT_EQ(tolerance.format(tolerance.get()), "128");

    paintKind<OptionItem::Choice>(list, "bucket.fill").set(0);
    EXPECT_FALSE(bucket->usePattern);
    // paintItem() throws when the id is missing, which here is the wanted result: the popup goes
    // away again with the colour fill.
    EXPECT_THROW(paintItem(paintListOf(bucket, host.handle()), "bucket.pattern"), std::logic_error);

    const auto eraser = host.tool<MagicEraserTool>(Tools::magicEraser);
    paintKind<OptionItem::Slider>(paintListOf(eraser, host.handle()), "magiceraser.tolerance").set(127.5);
    EXPECT_EQ(eraser->tolerance, 128);
}

// The list has two shapes: six label and value pairs while there is a line, or a single note while
// there is none. Both end with the Straighten and Clear buttons.
TEST(PaintToolOptions, RulerListShowsTheReadoutOrItsNote) {
    PaintOptionsHost host;
    const auto ruler = host.tool<RulerTool>(Tools::ruler);
    // The line is drawn on the host's picture: a line set by hand belongs to no picture.
    const auto drawLine = [](RulerTool& tool, ToolPoint a, ToolPoint b) {
        // doc and view get the same point, as if the picture were shown unscaled and unshifted.
        // The line is made by a real press, move and release, so the tool can tie it to the host's
        // picture.
        PointerInfo p;
        p.doc = p.view = a;
        tool.down(p);
        p.doc = p.view = b;
        tool.move(p, true);
        tool.up(p);
    };
    // From (10,10) to (110,30) is 100 across and 20 down. The length is the root of 10400, about
    // 101.98, shown as 102.0. The angle is -11.3 degrees because y grows downwards and an upward
    // line counts as positive.
    drawLine(*ruler, {10, 10}, {110, 30});
    const auto list = paintListOf(ruler, host.handle());
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"X:", "10.0"}, {"Y:", "10.0"}, {"W:", "100.0"}, {"H:", "20.0"}, {"A:", "-11.3\u00b0"}, {"L1:", "102.0"}};
    // The name, 6 pairs and 2 buttons: 1 + 12 + 2 = 15 items.
    ASSERT_EQ(list.size(), 1 + 2 * rows.size() + 2);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Pair i takes the places 1 + 2i and 2 + 2i. The angle, i = 4, is at 9 and 10.
        EXPECT_EQ(list[1 + 2 * i].id, "ruler.label" + std::to_string(i));
        EXPECT_EQ(list[1 + 2 * i].title, rows[i].first);
        EXPECT_EQ(list[2 + 2 * i].id, "ruler.value" + std::to_string(i));
        EXPECT_EQ(list[2 + 2 * i].title, rows[i].second);
    }
    ASSERT_TRUE(ruler->turn());
    EXPECT_NEAR(*ruler->turn(), -11.31, 0.01);
    // A line at 80 degrees folds to a turn of -10.
    auto steep = std::make_shared<RulerTool>();
    // This ruler is not in the host's set, so it needs the handle before it can draw a line on the
    // host's picture.
    steep->host = host.handle();
    // Ends near (17.4, 1.5): 100 long and going up, as y is taken away from 100. An angle of 80 is
    // closer to upright than to level, so the turn is 80 - 90 = -10.
    drawLine(*steep, {0, 100}, {std::cos(80 * M_PI / 180) * 100, 100 - std::sin(80 * M_PI / 180) * 100});
    ASSERT_TRUE(steep->turn());
    EXPECT_NEAR(*steep->turn(), -10, 1e-9);

    // Drawing the line may itself have asked for rebuilds, so only the increase caused by Clear is
    // checked.
    const int rebuildsBefore = host.rebuilds;
    paintKind<OptionItem::Button>(list, "ruler.clear").run();
    EXPECT_FALSE(ruler->a0);
    EXPECT_EQ(host.rebuilds, rebuildsBefore + 1);
    // The earlier list was built while there was a line, so a new one is needed to see the note.
    const auto cleared = paintListOf(ruler, host.handle());
    EXPECT_EQ(paintItem(cleared, "ruler.none").title, "Drag on the picture to measure.");
    // Without a line, Straighten Layer says what to do first.
    paintKind<OptionItem::Button>(cleared, "ruler.straighten").run();
    // The one message so far comes from this button: drawing and clearing gave none.
    ASSERT_EQ(host.toasts.size(), 1u);
    EXPECT_EQ(host.toasts[0], "Draw a line along something that should be level first.");
}

// These lists are built with an expired host handle. Options that live in the tool still work, and
// buttons that need a window have to do nothing.
TEST(PaintToolOptions, ContentMoveModeAndListsWithoutAWindow) {
    auto move = std::make_shared<ContentMoveTool>();
    const auto list = paintListOf(move, std::weak_ptr<ToolHost>());
    const auto& mode = paintKind<OptionItem::Popup>(list, "camove.mode");
    EXPECT_EQ(mode.labels, (std::vector<std::string>{"Move", "Extend"}));
    mode.set(1);
    EXPECT_EQ(move->mode, 1);
    // There are two modes, 0 and 1, so 2 is the first place outside and leaves Extend chosen.
    mode.set(2);
    EXPECT_EQ(move->mode, 1);
    EXPECT_EQ(paintItem(list, "camove.hint").title,
              "Draw round what to move (or select it), then drag it to its new place.");

    // Buttons that need a window do nothing without one.
    auto gradient = std::make_shared<GradientTool>();
    EXPECT_NO_THROW(paintKind<OptionItem::Button>(paintListOf(gradient, std::weak_ptr<ToolHost>()), "gradient.edit").run());
    auto ruler = std::make_shared<RulerTool>();
    auto rulerList = paintListOf(ruler, std::weak_ptr<ToolHost>());
    // Drops the test's own pointer, so the button runs with no more than what the list itself
    // holds.
    ruler.reset();
    EXPECT_NO_THROW(paintKind<OptionItem::Button>(rulerList, "ruler.clear").run());
}

// Sends whole strokes to both healing brushes and checks what reaches the host: no undo step, no
// colour pick and a single message.
TEST(PaintToolOptions, HealingBrushesWithoutAWindowCommitNothingAndPickNoColour) {
    PaintOptionsHost host;
    PointerInfo press;
    press.doc = {8, 8};
    // A host without a pixel target: the spot brush never starts its marks.
    const auto spot = host.tool<PaintTool>(Tools::spotHeal);
    // A complete press, move and release: the brush must not be left busy by a stroke it never
    // began.
    spot->down(press);
    spot->move(press, true);
    spot->up(press);
    EXPECT_FALSE(spot->busy());
    EXPECT_TRUE(host.toasts.empty());
    // The Healing Brush's Alt-click sets its source, never the colour.
    const auto heal = host.tool<PaintTool>(Tools::heal);
    // The same pointer data is used again, now with Alt held.
    press.option = true;
    heal->down(press);
    heal->up(press);
    EXPECT_FALSE(heal->busy());
    // The spot brush left the list of messages empty, so this one is from the Healing Brush.
    ASSERT_EQ(host.toasts.size(), 1u);
    EXPECT_EQ(host.toasts[0], "Copying from here. Now paint over what should be healed.");
    EXPECT_TRUE(host.commits.empty());
    EXPECT_EQ(host.picks, 0);
}

// Pins the brush each tool starts with. The numbers are compared exactly, which works because they
// are set and not calculated.
TEST(PaintToolOptions, PaintShellsStartWithTheirBrushes) {
    PaintOptionsHost host;
    struct Row {
        ToolId field;
        double size;
        double hardness;
    };
    const Row rows[] = {{Tools::pencil, 1, 1},       {Tools::colorReplace, 40, 0.9}, {Tools::stamp, 30, 0.5},
                        {Tools::patternStamp, 60, 0.8}, {Tools::dodge, 80, 0},       {Tools::smudge, 60, 0},
                        {Tools::bgEraser, 60, 0.8},    {Tools::spotHeal, 30, 0.7},   {Tools::heal, 40, 0.6}};
    for (const Row& r : rows) {
        const auto tool = host.tool<PaintTool>(r.field);
        EXPECT_EQ(tool->brush.size, r.size) << r.field;
        EXPECT_EQ(tool->brush.hardness, r.hardness) << r.field;
    }
    // The pencil's hard edge comes from this flag as well as from its hardness of 1.
    EXPECT_TRUE(host.tool<PaintTool>(Tools::pencil)->brush.aliased);
    EXPECT_TRUE(host.tool<PaintTool>(Tools::bgEraser)->erases);
    EXPECT_EQ(host.tool<PaintTool>(Tools::bgEraser)->strokeKind(false), StrokeKind::backgroundErase);
    EXPECT_EQ(host.tool<PaintTool>(Tools::colorReplace)->strokeKind(false), StrokeKind::colorReplace);
}

// Runs real strokes on the host's picture and reads the pixels back, with the commits collected
// along the way as the record of the undo steps.
TEST(PaintToolOptions, EngineStrokesOfTheShellsPaintWhatTheySay) {
    PaintOptionsHost host;
    std::shared_ptr<Tiles> target = host.doc.target();
    ASSERT_NE(target, nullptr);
    // Middle grey leaves room to go both ways: black, white and a lightened grey can each be told
    // from the untouched pixels.
    target->fill(RectI{0, 0, 32, 32}, 0xFF808080u);
    target->set(4, 4, 0xFF000000u); // the foreground colour

    // Auto Erase: a stroke that starts on the foreground colour paints the background colour.
    const auto pencil = host.tool<PencilTool>(Tools::pencil);
    pencil->autoErase = true;
    PointerInfo at;
    // The centre of pixel (4,4). The pencil starts with size 1, so the stroke stays on the pixel
    // that is checked.
    at.doc = {4.5, 4.5};
    pencil->down(at);
    // Decided at the press by the pixel under the pointer: it is the foreground black, so the
    // stroke paints the background white.
    EXPECT_TRUE(pencil->erasing);
    pencil->up(at);
    EXPECT_EQ(target->get(4, 4), 0xFFFFFFFFu);
    at.doc = {10.5, 10.5};
    // Pixel (10,10) is still grey, not the foreground colour, so the same tool paints black. The
    // choice is made anew for each stroke.
    pencil->down(at);
    EXPECT_FALSE(pencil->erasing);
    pencil->up(at);
    EXPECT_EQ(target->get(10, 10), 0xFF000000u);

    // A dodge stroke lightens and is one step under the tool's name.
    const auto dodge = host.tool<PaintTool>(Tools::dodge);
    at.doc = {20, 20};
    dodge->down(at);
    dodge->up(at);
    // 0x80 was the value before the stroke. How much lighter it gets is left open.
    EXPECT_GT(Px::r(target->get(20, 20)), 0x80);
    // One entry for each stroke, in order. The two pencil strokes are not joined into one step.
    EXPECT_EQ(host.commits, (std::vector<std::string>{"Pencil", "Pencil", "Dodge"}));
}
