// The tools' option items as data, through a host without a window.
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "ToolIdPrint.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include "TestHosts.hpp"

#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

using namespace vintor;

namespace {

// Stands in for a window. Zoom and turn requests end up in the inherited view state, where a test
// can set a starting value and read the result back.
class OptionsHost : public AppTests::TestToolHost {
public:
    // Stores the zoom as given, without a limit. When a test sees 64 stay 64, the ceiling was
    // therefore applied by the option item and not here.
    void setCanvasZoom(double zoom, ToolPoint anchor) override {
        view.zoom = zoom;
        anchors.push_back(anchor);
    }
    // Takes the angle unrounded, so the whole degrees the view test expects must already be whole
    // when they arrive.
    void rotateCanvas(double degrees) override { view.angle = degrees; }

    // One entry per zoom request, oldest first. Reading back() is valid only after at least one
    // request.
    std::vector<ToolPoint> anchors;
};

// Keeps order and repeats, so comparing the result with a plain vector checks the number of items,
// their order and their spelling in one step.
std::vector<std::string> ids(const std::vector<OptionItem>& list) {
    std::vector<std::string> out;
    for (const OptionItem& i : list) out.push_back(i.id);
    return out;
}

// Returns a reference into the list, so the list has to outlive the result; don't pass a temporary
// and keep the reference. A missing id throws, which fails a test that doesn't expect it and lets
// another test prove that an item is absent. With a repeated id the first item wins.
const OptionItem& find(const std::vector<OptionItem>& list, const std::string& id) {
    for (const OptionItem& i : list)
        if (i.id == id) return i;
    throw std::logic_error("no item " + id);
}

// Fetches an item's kind by its type. The result points into the item inside the list, under the
// same lifetime rule as find, and tests hold on to such references while they change the tool.
template <class K>
const K& kindOf(const std::vector<OptionItem>& list, const std::string& id) {
    // get_if gives null when the variant holds another alternative. The throw below then names the
    // item, which a bare std::bad_variant_access would not do.
    const K* k = std::get_if<K>(&find(list, id).kind);
    if (!k) throw std::logic_error("item " + id + " is of another kind");
    return *k;
}

// Unwraps the optional list so that a tool without one fails with its id. The tool must not be
// null, since the message reads that id; the null case is tested on ToolOptions::items directly.
std::vector<OptionItem> listOf(const ToolPtr& tool, const OptionsHost& host) {
    auto list = ToolOptions::items(tool, host.handle());
    if (!list) throw std::logic_error("no list for " + tool->id);
    return *list;
}

} // namespace

TEST(ToolOptions, PaintToolListsHaveTheirItemsInOrder) {
    OptionsHost host;
    const ToolSet set = makeToolSet();
    // The nine items that brush and eraser share, in bar order. Their ids keep the "brush." prefix
    // in the eraser's list too, so code that looks items up by id works for both tools.
    const std::vector<std::string> common = {"brush.preset",       "brush.settings", "brush.size",
                                             "brush.hardness",     "brush.opacity",  "brush.flow",
                                             "brush.smoothing",    "brush.pressureSize", "brush.pressureOpacity"};
    std::vector<std::string> brush = {"brush.name"};
    brush.insert(brush.end(), common.begin(), common.end());
    brush.push_back("brush.mode");
    std::vector<std::string> eraser = {"eraser.name"};
    eraser.insert(eraser.end(), common.begin(), common.end());
    // The mixer takes just the preset and the size from the shared items, and its own settings
    // follow. It is written out in full because the shared block doesn't appear in it as a whole.
    const std::vector<std::string> mixer = {"mixer.name", "brush.preset", "brush.size", "mixer.preset",
                                            "mixer.wet",  "mixer.load",   "mixer.mix",  "mixer.clean"};
    EXPECT_EQ(ids(listOf(set.fields.at(std::string(Tools::brush.field)), host)), brush);
    EXPECT_EQ(ids(listOf(set.fields.at(std::string(Tools::eraser.field)), host)), eraser);
    EXPECT_EQ(ids(listOf(set.fields.at(std::string(Tools::mixerBrush.field)), host)), mixer);
}

// Walks the whole tool table, so a tool added there without an option list fails here even if
// nobody writes a test for it.
TEST(ToolOptions, NoListHoldsAnIdTwiceAndUncoveredToolsHaveNone) {
    OptionsHost host;
    int lists = 0;
    for (const auto& [field, tool] : makeToolSet().fields) {
        const auto list = ToolOptions::items(tool, host.handle());
        // A tool without a list is skipped, but the count after the loop still fails for it. The
        // two casts add a clearer message when the tool is a paint or move tool.
        if (!list) {
            EXPECT_EQ(std::dynamic_pointer_cast<PaintTool>(tool), nullptr) << field;
            EXPECT_EQ(std::dynamic_pointer_cast<MoveTool>(tool), nullptr) << field;
            continue;
        }
        ++lists;
        std::set<std::string> seen;
        // insert() reports false in second when the id is already in the set. Ids have to be
        // unique within a list because lookups such as find stop at the first match.
        for (const OptionItem& i : *list) EXPECT_TRUE(seen.insert(i.id).second) << field << " repeats " << i.id;
        // Has to be an ASSERT: front() on an empty vector is undefined, so the test must stop
        // before the next two lines.
        ASSERT_FALSE(list->empty());
        EXPECT_EQ(list->front().shown(), tool->name);
        EXPECT_TRUE(std::holds_alternative<OptionItem::Title>(list->front().kind));
    }
    // Brush, eraser, mixer; move, quick selection, wand; hand, rotate view, zoom;
    // every other tool of the table has a list of its own.
    EXPECT_EQ(lists, int(makeToolSet().fields.size()));
    // A plain tool that is not a paint tool gives none, not an empty list.
    EXPECT_FALSE(ToolOptions::items(std::make_shared<Tool>("x", "X", "", "", "hint", 0), host.handle()));
    // A null tool is a valid question and gets the same answer as an uncovered one: no list.
    EXPECT_FALSE(ToolOptions::items(nullptr, host.handle()));
}

TEST(ToolOptions, BrushItemsHaveTheirTitlesKindsAndWidths) {
    OptionsHost host;
    auto brush = std::make_shared<PaintTool>(false);
    // The list is made once, before the brush is changed further down, so the later get() also
    // proves that the item reads the tool itself.
    const auto list = listOf(brush, host);
    // Expected text and width per item. Popup kinds show a fixed placeholder instead of their
    // title, which is why the preset and mode rows read "(popup)".
    struct Row {
        const char* id;
        const char* shown;
        double width;
    };
    const Row rows[] = {
        {"brush.preset", "(popup)", 90},
        {"brush.settings", "Brush Settings: tip, dynamics, scattering, texture, dual brush, colour  (F5)", 90},
        {"brush.size", "Size", 110},
        {"brush.hardness", "Hardness", 80},
        {"brush.opacity", "Opacity", 80},
        {"brush.flow", "Flow", 80},
        {"brush.smoothing", "Smoothing", 70},
        {"brush.pressureSize", "Pressure: size", 90},
        {"brush.pressureOpacity", "opacity", 90},
        {"brush.mode", "(popup)", 90},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(find(list, r.id).shown(), r.shown) << r.id;
        EXPECT_EQ(find(list, r.id).width, r.width) << r.id;
    }
    EXPECT_EQ(find(list, "brush.mode").tip, "How the paint mixes with what is there");
    // An item that triggers a command also carries its name as data; a plain slider carries none,
    // and that is nullopt rather than an empty string.
    EXPECT_EQ(find(list, "brush.settings").command, std::optional<std::string>("brushSettings:"));
    EXPECT_EQ(find(list, "brush.size").command, std::nullopt);
    // Compares pointers: the preset item must refer to this very tool, because a copy would
    // receive the chosen preset in its place.
    EXPECT_EQ(kindOf<OptionItem::BrushPresets>(list, "brush.preset").tool, brush);

    struct Range {
        const char* id;
        double min, max;
        bool log;
    };
    // Opacity and flow start at 0.01, so the slider can't reach a brush that paints nothing, while
    // hardness and smoothing may go down to 0. The size alone uses the logarithmic scale, which
    // leaves room for fine steps near 1 in a range up to 2000.
    const Range ranges[] = {{"brush.size", 1, 2000, true},    {"brush.hardness", 0, 1, false},
                            {"brush.opacity", 0.01, 1, false}, {"brush.flow", 0.01, 1, false},
                            {"brush.smoothing", 0, 1, false}};
    for (const Range& r : ranges) {
        const auto& s = kindOf<OptionItem::Slider>(list, r.id);
        EXPECT_EQ(s.min, r.min) << r.id;
        EXPECT_EQ(s.max, r.max) << r.id;
        EXPECT_EQ(s.log, r.log) << r.id;
    }
    // The size shows whole pixels cut off, the fractions per cent.
    brush->brush.size = 12.9;
    brush->brush.hardness = 0.125;
    // format() works on its argument and not on the tool. 12.9 is cut to "12 px", whereas 0.125 is
    // 12.5 per cent and rounds up to "13%".
    EXPECT_EQ(kindOf<OptionItem::Slider>(list, "brush.size").format(12.9), "12 px");
    EXPECT_EQ(kindOf<OptionItem::Slider>(list, "brush.hardness").format(0.125), "13%");
    // Cutting affects the text alone; the value behind it keeps its fraction.
    EXPECT_EQ(kindOf<OptionItem::Slider>(list, "brush.size").get(), 12.9);
}

TEST(ToolOptions, ValueTextsFollowTheirRules) {
    struct Case {
        // A plain function pointer is enough because the rules hold no state: the text depends on
        // the number and nothing else.
        std::string (*rule)(double);
        double v;
        const char* text;
    };
    // Rounding sends halves away from zero, so 12.5 gives 13 and -12.5 gives -13. Cutting goes
    // toward zero, so -12.9 gives -12. A change to round-half-even would show up at 12.5, which
    // would then give 12.
    const Case cases[] = {
        {ToolOptions::truncatedPixels, 12.9, "12 px"}, {ToolOptions::truncatedPixels, -12.9, "-12 px"},
        {ToolOptions::roundedPixels, 12.5, "13 px"},   {ToolOptions::roundedPixels, -12.5, "-13 px"},
        {ToolOptions::roundedPixels, 12.4, "12 px"},   {ToolOptions::roundedNumber, 127.5, "128"},
        {ToolOptions::roundedPercent, 33.5, "34%"},    {ToolOptions::degrees, -44.5, "-45\u00b0"},
        {ToolOptions::degrees, 0.2, "0\u00b0"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rule(c.v), c.text) << c.v;
    // percent() takes a fraction, where 0.5 means 50%. roundedPercent() above takes a number
    // already in per cent, where 33.5 means 34%. Mixing them up puts the text off by a factor of a
    // hundred.
    const std::pair<double, const char*> percents[] = {{0.5, "50%"}, {1, "100%"}, {0.01, "1%"}, {0.125, "13%"}, {0, "0%"}};
    for (const auto& [v, text] : percents) EXPECT_EQ(ToolOptions::percent(v), text) << v;
    // Numbers no slider makes still give a text rather than undefined behaviour.
    EXPECT_EQ(ToolOptions::roundedNumber(std::nan("")), "0");
    // 1e300 is far beyond int64_t, and a bare cast of such a double is undefined. The test asks
    // for some text and leaves open which one.
    EXPECT_FALSE(ToolOptions::truncatedPixels(1e300).empty());
    // Sliders that store whole numbers follow this rule as well: halves go away from zero on both
    // sides.
    EXPECT_EQ(ToolOptions::wholeValue(2.5), 3);
    EXPECT_EQ(ToolOptions::wholeValue(-2.5), -3);
}

TEST(ToolOptions, SelectModesMapBothWays) {
    const std::vector<SelectMode> order = {SelectMode::new_, SelectMode::add, SelectMode::subtract,
                                           SelectMode::intersect};
    // The place in this vector is the number kept as the selection mode, so reordering it would
    // change what a stored or chosen index means.
    EXPECT_EQ(ToolOptions::selectModes, order);
    for (int64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ToolOptions::selectMode(i), order[static_cast<size_t>(i)]);
        EXPECT_EQ(ToolOptions::selectModeIndex(order[static_cast<size_t>(i)]), i);
    }
    // An index outside the four modes falls back to new_ instead of reading past the table. The
    // wand test relies on the same fallback when it sets mode 7 and finds 0.
    EXPECT_EQ(ToolOptions::selectMode(9), SelectMode::new_);
}

TEST(ToolOptions, ShownTextsOfEachKind) {
    int64_t value = 0;
    // Builds a fresh item per call, but its getter captures value by reference, so a later change
    // of value shows in the next text.
    auto whole = [&value] {
        return OptionItem{"x.whole", "Number", OptionItem::Whole{[&value] { return value; }, [](int64_t) {}, [] {}}, "", std::nullopt, 90};
    };
    // Zero is shown as an empty field, not as "0".
    EXPECT_EQ(whole().shown(), "");
    value = 640;
    EXPECT_EQ(whole().shown(), "640");
    // Choice and popup kinds give a placeholder and not the current pick: the getter of the first
    // row returns 1, yet the text is "(choice)" and not "B". Labels, toggles and buttons show
    // their title.
    const std::pair<OptionItem::Kind, const char*> kinds[] = {
        {OptionItem::Choice{{"A", "B"}, [] { return int64_t(1); }, [](int64_t) {}}, "(choice)"},
        {OptionItem::SymbolChoice{}, "(choice)"},
        {OptionItem::Popup{}, "(popup)"},
        {OptionItem::Font{}, "(popup)"},
        {OptionItem::Colour{}, "(colour)"},
        {OptionItem::Label{}, "Words"},
        {OptionItem::Toggle{}, "Words"},
        {OptionItem::Button{}, "Words"},
    };
    // The parentheses around the braced item are needed. The preprocessor doesn't treat braces as
    // grouping, so without them the commas inside would split the macro's arguments.
    for (const auto& [kind, shown] : kinds) EXPECT_EQ((OptionItem{"x.y", "Words", kind, "", std::nullopt, 90}.shown()), shown);
}

TEST(ToolOptions, EraserAndMixerLeaveOutTheModeAndTheEraserUsesItsOpacityName) {
    OptionsHost host;
    const auto eraser = listOf(std::make_shared<PaintTool>(true), host);
    // In the brush's list the mode comes straight after this item, so finding pressureOpacity last
    // shows that the eraser ends without a mode.
    EXPECT_EQ(ids(eraser).back(), "brush.pressureOpacity");
    EXPECT_EQ(find(eraser, "brush.opacity").title, "Opacity");
    const auto mixer = listOf(std::make_shared<MixerBrushTool>(), host);
    // The throw from find is the proof of absence here; the item itself is never used.
    EXPECT_THROW(find(mixer, "brush.mode"), std::logic_error);
}

TEST(ToolOptions, BrushChangesApplyInPlaceWithoutAnUndoStep) {
    OptionsHost host;
    auto brush = std::make_shared<PaintTool>(false);
    // The tool's own host and the host given to the list are the same object, so a refresh sent by
    // either route lands in the same counters checked below.
    brush->host = host.handle();
    const auto list = listOf(brush, host);
    // Read before the changes and compared afterwards, so the test holds whether or not a new
    // document starts with an undo step.
    const bool steps = host.doc.history().canUndo();

    // The paint brush keeps the fraction of 77.5, unlike the quick selection, whose size slider
    // stores whole pixels.
    kindOf<OptionItem::Slider>(list, "brush.size").set(77.5);
    kindOf<OptionItem::Slider>(list, "brush.hardness").set(0.25);
    kindOf<OptionItem::Slider>(list, "brush.opacity").set(0.5);
    kindOf<OptionItem::Slider>(list, "brush.flow").set(0.75);
    kindOf<OptionItem::Slider>(list, "brush.smoothing").set(0.1);
    kindOf<OptionItem::Check>(list, "brush.pressureSize").set(false);
    kindOf<OptionItem::Check>(list, "brush.pressureOpacity").set(true);
    kindOf<OptionItem::BlendModeKind>(list, "brush.mode").set(BlendMode::multiply);

    EXPECT_EQ(brush->brush.size, 77.5);
    EXPECT_EQ(brush->brush.hardness, 0.25);
    EXPECT_EQ(brush->brush.opacity, 0.5);
    EXPECT_EQ(brush->brush.flow, 0.75);
    EXPECT_EQ(brush->brush.smoothing, 0.1);
    EXPECT_FALSE(brush->brush.pressureSize);
    EXPECT_TRUE(brush->brush.pressureOpacity);
    EXPECT_EQ(brush->brush.mode, BlendMode::multiply);
    // The getters read the tool live, not a copy from when the list was made.
    brush->brush.flow = 0.3;
    // The new flow was written straight to the tool, past the slider, so a getter that had
    // captured 0.75 would fail here.
    EXPECT_EQ(kindOf<OptionItem::Slider>(list, "brush.flow").get(), 0.3);
    EXPECT_EQ(kindOf<OptionItem::BlendModeKind>(list, "brush.mode").get(), BlendMode::multiply);
    EXPECT_TRUE(kindOf<OptionItem::Check>(list, "brush.pressureOpacity").get());

    EXPECT_TRUE(host.commits.empty());
    EXPECT_EQ(host.doc.history().canUndo(), steps);
    // Only the size reaches the window: the brush outline follows it.
    EXPECT_EQ(host.pointerRefreshes, 1);
    EXPECT_EQ(host.redraws, 0);
    EXPECT_EQ(host.rebuilds, 0);
    // Running the icon sends a command by name with tag 0. It opens nothing by itself, so the
    // host's record is the whole visible effect.
    kindOf<OptionItem::Icon>(list, "brush.settings").run();
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], std::make_pair(std::string("brushSettings:"), int64_t(0)));
}

TEST(ToolOptions, CallbacksOutliveTheHostSafely) {
    auto brush = std::make_shared<PaintTool>(false);
    auto mixer = std::make_shared<MixerBrushTool>();
    // Declared outside the inner block so that the items and their callbacks survive the host,
    // which is destroyed at the closing brace.
    std::vector<OptionItem> brushList, mixerList;
    {
        OptionsHost host;
        brushList = listOf(brush, host);
        mixerList = listOf(mixer, host);
    }
    // Host gone: the tool's own settings still change, the window is not reached.
    kindOf<OptionItem::Slider>(brushList, "brush.size").set(12.9);
    EXPECT_EQ(brush->brush.size, 12.9);
    EXPECT_EQ(kindOf<OptionItem::Slider>(brushList, "brush.size").format(brush->brush.size), "12 px");
    // No result to check: the call has to return quietly although the host that would take the
    // command no longer exists.
    kindOf<OptionItem::Icon>(brushList, "brush.settings").run();
    // Place 0 is "Dry", which sets wet to 0. This mixer was never given a host of its own, so the
    // preset has to cope without a bar to rebuild.
    kindOf<OptionItem::Popup>(mixerList, "mixer.preset").set(0);
    EXPECT_EQ(mixer->wet, 0);
    // A list made without any host at all works the same way.
    const auto lone = ToolOptions::items(brush, std::weak_ptr<ToolHost>());
    // Stops the test before the optional is dereferenced below.
    ASSERT_TRUE(lone);
    kindOf<OptionItem::Slider>(*lone, "brush.size").set(30);
    EXPECT_EQ(brush->brush.size, 30);
}

TEST(ToolOptions, MixerStoresWholeValuesAndFollowsItsPresets) {
    OptionsHost host;
    auto mixer = std::make_shared<MixerBrushTool>();
    // The preset rebuilds the bar through the tool's own window.
    mixer->host = host.handle();
    const auto list = listOf(mixer, host);
    const auto& popup = kindOf<OptionItem::Popup>(list, "mixer.preset");
    // The position of a label is the value the popup reads and sets. "Custom" at place 5 isn't a
    // preset but the answer when the three amounts match none of the others.
    const std::vector<std::string> labels = {"Dry", "Moist", "Wet", "Very Wet", "Very Wet, Heavy Mix", "Custom"};
    EXPECT_EQ(popup.labels, labels);
    EXPECT_EQ(find(list, "mixer.preset").title, "Mix");
    for (const char* id : {"mixer.wet", "mixer.load", "mixer.mix"}) {
        EXPECT_EQ(find(list, id).width, 56) << id;
        EXPECT_EQ(kindOf<OptionItem::Slider>(list, id).max, 100) << id;
    }
    EXPECT_EQ(find(list, "mixer.wet").title, "Wet");
    EXPECT_EQ(find(list, "mixer.load").tip, "How fast fresh paint comes back onto the brush");

    mixer->wet = 50;
    mixer->load = 50;
    mixer->mix = 50;
    // 50, 50 and 50 are the amounts of "Wet" at place 2. The popup stores no choice; it finds the
    // place by comparing the mixer's current amounts.
    EXPECT_EQ(popup.get(), 2);
    // The setter rounds before it stores: 33.5 becomes 34 and 20.4 becomes 20.
    kindOf<OptionItem::Slider>(list, "mixer.wet").set(33.5);
    EXPECT_EQ(mixer->wet, 34);
    kindOf<OptionItem::Slider>(list, "mixer.load").set(20.4);
    EXPECT_EQ(mixer->load, 20);
    kindOf<OptionItem::Slider>(list, "mixer.mix").set(70);
    EXPECT_EQ(mixer->mix, 70);
    EXPECT_EQ(kindOf<OptionItem::Slider>(list, "mixer.wet").format(mixer->wet), "34%");
    mixer->wet = 40;
    mixer->load = 50;
    mixer->mix = 50;
    // Changing wet from 50 to 40 is enough to leave the preset, so the popup reports "Custom".
    EXPECT_EQ(popup.get(), 5);

    // Choosing a preset writes all three amounts at once, and reading the popup back must find the
    // same place. It also asks for one rebuild of the bar, counted by the host set on the mixer.
    popup.set(4);
    EXPECT_EQ(std::make_tuple(mixer->wet, mixer->load, mixer->mix), std::make_tuple(100.0, 50.0, 100.0));
    EXPECT_EQ(popup.get(), 4);
    EXPECT_EQ(host.rebuilds, 1);
    // Custom and places outside the labels change nothing.
    for (int64_t place : {int64_t(5), int64_t(6), int64_t(-1)}) popup.set(place);
    // The amounts and the rebuild count both stay as place 4 left them, so the refused places
    // didn't even trigger a redraw of the bar.
    EXPECT_EQ(mixer->wet, 100);
    EXPECT_EQ(host.rebuilds, 1);

    kindOf<OptionItem::Check>(list, "mixer.clean").set(false);
    EXPECT_FALSE(mixer->clean);
    EXPECT_FALSE(kindOf<OptionItem::Check>(list, "mixer.clean").get());
    EXPECT_TRUE(host.commits.empty());
}

TEST(ToolOptions, SelectionMoveAndViewListsHaveTheirItemsInOrder) {
    OptionsHost host;
    const ToolSet set = makeToolSet();
    // Prefixes don't always follow the tool: the quick selection's title is "quickselect.name" but
    // its settings start with "quick.", and the wand lists "select." items because those options
    // belong to the window and not to the wand.
    const std::pair<ToolId, std::vector<std::string>> cases[] = {
        {Tools::move,
         {"move.name", "move.auto", "move.align0", "move.align1", "move.align2", "move.align3", "move.align4",
          "move.align5", "move.distribute0", "move.distribute1", "move.transform", "move.hint"}},
        {Tools::quickSelect,
         {"quickselect.name", "quick.mode", "quick.size", "quick.all", "quick.subject", "quick.refine"}},
        {Tools::wand,
         {"wand.name", "select.mode", "select.smooth", "wand.tolerance", "wand.contiguous", "wand.all"}},
        {Tools::rotateView, {"rotateview.name", "rotateview.angle", "rotateview.reset"}},
        {Tools::zoom, {"zoom.name", "zoom.in", "zoom.fit", "zoom.actual", "zoom.hint"}},
        {Tools::hand, {"hand.name", "hand.fit", "hand.actual", "hand.hint"}},
    };
    for (const auto& [field, expected] : cases) {
        const ToolPtr& tool = set.fields.at(std::string(field.field));
        const auto list = listOf(tool, host);
        EXPECT_EQ(ids(list), expected) << field;
        // The hint item is a label with the tool's hint.
        if (expected.back().ends_with(".hint")) {
            EXPECT_TRUE(std::holds_alternative<OptionItem::Label>(list.back().kind)) << field;
            EXPECT_EQ(list.back().title, tool->hint) << field;
        }
    }
}

TEST(ToolOptions, MoveItemsRunTheirCommandsWithTheirTags) {
    OptionsHost host;
    auto move = std::make_shared<MoveTool>();
    const auto list = listOf(move, host);
    // Item id, symbol, title and tag. Tags start again at 0 for the distribute icons, so a tag
    // means something only together with its command: tag 1 is centre alignment for one command
    // and spreading down for the other.
    const std::tuple<const char*, const char*, const char*, int64_t> icons[] = {
        {"move.align0", "align.horizontal.left", "Align left edges with the selection (or the canvas)", 0},
        {"move.align1", "align.horizontal.center", "Align centres across with the selection (or the canvas)", 1},
        {"move.align2", "align.horizontal.right", "Align right edges with the selection (or the canvas)", 2},
        {"move.align3", "align.vertical.top", "Align top edges with the selection (or the canvas)", 3},
        {"move.align4", "align.vertical.center", "Align middles with the selection (or the canvas)", 4},
        {"move.align5", "align.vertical.bottom", "Align bottom edges with the selection (or the canvas)", 5},
        {"move.distribute0", "distribute.horizontal.center",
         "Spread the picked layers evenly across (pick three or more with Ctrl-click in the Layers panel)", 0},
        {"move.distribute1", "distribute.vertical.center",
         "Spread the picked layers evenly down (pick three or more with Ctrl-click in the Layers panel)", 1},
    };
    for (const auto& [id, symbol, title, tag] : icons) {
        const auto& icon = kindOf<OptionItem::Icon>(list, id);
        EXPECT_EQ(icon.symbol, symbol) << id;
        EXPECT_EQ(find(list, id).title, title) << id;
        const std::string command = std::string(id).starts_with("move.align") ? "alignMenu:" : "distributeMenu:";
        EXPECT_EQ(find(list, id).command, std::optional<std::string>(command)) << id;
        // Emptied for every icon, so the size check below counts this run alone.
        host.commands.clear();
        icon.run();
        ASSERT_EQ(host.commands.size(), 1u) << id;
        EXPECT_EQ(host.commands[0], std::make_pair(command, tag)) << id;
    }
    EXPECT_EQ(find(list, "move.transform").title, "Transform\u2026");
    EXPECT_EQ(find(list, "move.transform").tip, "Scale, turn and flip the layer");
    EXPECT_EQ(find(list, "move.transform").tipKey, Cmd::freeTransform) << "the bar adds the key in effect";
    host.commands.clear();
    kindOf<OptionItem::Button>(list, "move.transform").run();
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0].first, "freeTransform:");

    // Checked in both directions: the setter changes the tool, and a direct change to the tool is
    // seen by the getter.
    kindOf<OptionItem::Check>(list, "move.auto").set(false);
    EXPECT_FALSE(move->autoSelect);
    move->autoSelect = true;
    EXPECT_TRUE(kindOf<OptionItem::Check>(list, "move.auto").get());
    EXPECT_TRUE(host.commits.empty());
}

TEST(ToolOptions, SelectionChangesApplyInPlaceWithoutAnUndoStep) {
    OptionsHost host;
    auto quick = std::make_shared<QuickSelectTool>();
    auto wand = std::make_shared<WandTool>();
    const auto q = listOf(quick, host);
    const auto w = listOf(wand, host);
    const bool steps = host.doc.history().canUndo();

    // The quick selection's size stores whole pixels and redraws the brush outline.
    const auto& size = kindOf<OptionItem::Slider>(q, "quick.size");
    // The lower end of 2 matches the loading of stored settings, where a quick.size of 0.5 comes
    // back as 2.
    EXPECT_EQ(std::make_tuple(size.min, size.max, size.log), std::make_tuple(2.0, 1000.0, true));
    EXPECT_EQ(find(q, "quick.size").width, 110);
    // 12.5 is stored as 13 and asks for one redraw. The paint brush's size goes through a pointer
    // refresh instead, so the two counters aren't interchangeable.
    size.set(12.5);
    EXPECT_EQ(quick->size, 13);
    EXPECT_EQ(size.format(12.5), "13 px");
    EXPECT_EQ(host.redraws, 1);
    kindOf<OptionItem::Choice>(q, "quick.mode").set(2);
    EXPECT_EQ(quick->mode, 2);
    // Three labels, not four: the quick selection offers no Intersect, so index 2 is its last
    // mode.
    EXPECT_EQ(kindOf<OptionItem::Choice>(q, "quick.mode").labels, (std::vector<std::string>{"New", "Add", "Subtract"}));
    kindOf<OptionItem::Check>(q, "quick.all").set(true);
    EXPECT_TRUE(quick->allLayers);
    for (const auto& [id, command] : {std::pair{"quick.subject", "selectSubject:"}, std::pair{"quick.refine", "refineEdge:"}}) {
        host.commands.clear();
        kindOf<OptionItem::Button>(q, id).run();
        ASSERT_EQ(host.commands.size(), 1u) << id;
        EXPECT_EQ(host.commands[0].first, command);
        EXPECT_EQ(find(q, id).command, std::optional<std::string>(command));
    }

    // The wand edits its own settings and the window's shared selection options.
    const auto& tolerance = kindOf<OptionItem::Slider>(w, "wand.tolerance");
    EXPECT_EQ(std::make_tuple(tolerance.min, tolerance.max, tolerance.log), std::make_tuple(0.0, 255.0, false));
    // Rounded as it is stored, 40.5 to 41, so the getter returns a whole number as well.
    tolerance.set(40.5);
    EXPECT_EQ(wand->tolerance, 41);
    EXPECT_EQ(tolerance.get(), 41);
    kindOf<OptionItem::Check>(w, "wand.contiguous").set(false);
    EXPECT_FALSE(wand->contiguous);
    kindOf<OptionItem::Check>(w, "wand.all").set(true);
    EXPECT_TRUE(wand->allLayers);
    const auto& mode = kindOf<OptionItem::Choice>(w, "select.mode");
    // The mode lives in the host's shared options and not in the wand. Index 3 is Intersect;
    // writing 1 into the host directly shows that the getter reads from there, and the invalid 7
    // is stored as 0, the New mode.
    mode.set(3);
    EXPECT_EQ(host.select.mode, 3);
    host.select.mode = 1;
    EXPECT_EQ(mode.get(), 1);
    mode.set(7);
    EXPECT_EQ(host.select.mode, 0);
    kindOf<OptionItem::Check>(w, "select.smooth").set(false);
    EXPECT_FALSE(host.select.antialias);

    EXPECT_TRUE(host.commits.empty());
    EXPECT_EQ(host.doc.history().canUndo(), steps);
}

TEST(ToolOptions, ViewItemsTurnAndZoomTheCanvas) {
    OptionsHost host;
    // With a view of 200 by 100 the middle is at 100, 50, the anchor expected further down.
    host.view.boundsWidth = 200;
    host.view.boundsHeight = 100;
    const ToolSet set = makeToolSet();
    const auto rotate = listOf(set.fields.at(std::string(Tools::rotateView.field)), host);
    const auto& angle = kindOf<OptionItem::Slider>(rotate, "rotateview.angle");
    EXPECT_EQ(find(rotate, "rotateview.angle").width, 140);
    // -12.5 reaches the host as -13. The test host stores what it gets, so the rounding belongs to
    // the slider.
    angle.set(-12.5);
    EXPECT_EQ(host.view.angle, -13);
    EXPECT_EQ(angle.get(), -13);
    EXPECT_EQ(angle.format(-12.5), "-13\u00b0");
    kindOf<OptionItem::Button>(rotate, "rotateview.reset").run();
    EXPECT_EQ(host.view.angle, 0);

    const auto zoom = listOf(set.fields.at(std::string(Tools::zoom.field)), host);
    const auto& in = kindOf<OptionItem::Icon>(zoom, "zoom.in");
    // Zooming in moves to the next stop in a series, not by a fixed factor: 1 doubles to 2, while
    // 48 goes to 64. At 64 the series ends and the zoom stays. The zoom is set anew per pair, so
    // the cases don't depend on each other.
    const std::pair<double, double> steps[] = {{1, 2}, {0.0667, 0.0833}, {48, 64}, {64, 64}};
    for (const auto& [from, to] : steps) {
        host.view.zoom = from;
        in.run();
        EXPECT_DOUBLE_EQ(host.view.zoom, to) << from;
    }
    // Without an anchor the middle of the view stays put.
    EXPECT_EQ(host.anchors.back().x, 100);
    EXPECT_EQ(host.anchors.back().y, 50);
    // Actual size sets the zoom directly, while "fit" below goes out as a command for the window.
    kindOf<OptionItem::Button>(zoom, "zoom.actual").run();
    EXPECT_EQ(host.view.zoom, 1);
    const auto hand = listOf(set.fields.at(std::string(Tools::hand.field)), host);
    kindOf<OptionItem::Button>(hand, "hand.fit").run();
    // The commands were never cleared in this test, so a count of 1 also shows that the turn and
    // zoom items used before sent none.
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0].first, "zoomToFit:");
    EXPECT_TRUE(host.commits.empty());
}

TEST(ToolOptions, SelectionAndViewItemsDoNothingWithoutAHost) {
    auto wand = std::make_shared<WandTool>();
    const ToolSet set = makeToolSet();
    // An empty weak_ptr stands for a window that isn't there. The lists must still be made, since
    // their callbacks look for the host when they run.
    const auto w = ToolOptions::items(wand, std::weak_ptr<ToolHost>());
    const auto rotate = ToolOptions::items(set.fields.at(std::string(Tools::rotateView.field)), std::weak_ptr<ToolHost>());
    const auto zoom = ToolOptions::items(set.fields.at(std::string(Tools::zoom.field)), std::weak_ptr<ToolHost>());
    ASSERT_TRUE(w && rotate && zoom);
    // The mode has nowhere to be stored without a host: the set is dropped and the getter answers
    // 0, the New mode.
    kindOf<OptionItem::Choice>(*w, "select.mode").set(2);
    EXPECT_EQ(kindOf<OptionItem::Choice>(*w, "select.mode").get(), 0);
    // The tolerance belongs to the wand itself, so it changes even without a window.
    kindOf<OptionItem::Slider>(*w, "wand.tolerance").set(9);
    EXPECT_EQ(wand->tolerance, 9);
    EXPECT_EQ(kindOf<OptionItem::Slider>(*rotate, "rotateview.angle").get(), 0);
    // These last three calls have no result to compare; the test passes if they return without
    // touching a host.
    kindOf<OptionItem::Slider>(*rotate, "rotateview.angle").set(30);
    kindOf<OptionItem::Icon>(*zoom, "zoom.in").run();
    kindOf<OptionItem::Button>(*zoom, "zoom.fit").run();
}
