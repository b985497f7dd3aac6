// Dodge, Burn, Sponge, Blur, Sharpen, Smudge, the Pencil and Color
// Replacement driven through their pointer methods on a real window: the
// pixels they leave, the planes they refuse, the family switch and the steps.

#include "AppTestSupport.hpp"
#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Document and view get the same coordinates, so a distance is the same in either. Pressure is
// full, and `option` stands for the Alt key held during the event.
PointerInfo tpAt(double x, double y, bool option = false) {
    PointerInfo p;
    p.doc = {x, y};
    p.view = {x, y};
    p.option = option;
    p.pressure = 1;
    return p;
}

// Opaque is part of the test: a grey pixel with alpha below 255 fails as well as a tinted one.
bool tpGrey(uint32_t px) { return Px::r(px) == Px::g(px) && Px::g(px) == Px::b(px) && Px::a(px) == 255; }

// A window over one raster layer of 200 x 48 filled with a colour; black on white.
class ToningPencilReplaceWindow : public ::testing::Test {
protected:
    void TearDown() override { closeAllPictures(); }

    // Opens a fresh window and replaces both `held` and `c`. A test that needs a mask, a hidden
    // layer or locked pixels prepares the layer first and passes it in; without one a plain raster
    // layer is made.
    void open(uint32_t fill = 0xFF808080u, LayerPtr layer = nullptr) {
        auto doc = std::make_shared<Document>(200, 48);
        if (!layer) layer = std::make_shared<RasterLayer>();
        doc->layers = {layer};
        for (const auto& e : doc->walk(true)) e.layer->id = doc->newId();
        doc->active = doc->layers.back();
        // Fills the layer's own pixels and leaves a mask already attached to it as it was, so mask
        // tests keep the plane they prepared.
        if (auto raster = std::dynamic_pointer_cast<RasterLayer>(layer)) raster->pixels->fill(RectI{0, 0, 200, 48}, fill);
        // Reset comes after the fill, so setting up is not a step and `steps()` starts at 0 for
        // the test.
        doc->history().reset("New");
        held = doc;
        c = openInWindow(std::make_unique<PictureDocument>(doc))->pictureController();
        // Known colours for every window: tests that expect no pick compare with this black
        // afterwards.
        c->setForeColour(0xFF000000);
        c->setBackColour(0xFFFFFFFF);
    }

    // Looks the tool up by its id, casts it to the class the test needs and makes it the current
    // tool. If the cast fails, a failure is recorded, nothing is selected and null comes back.
    template <class T = PaintTool>
    std::shared_ptr<T> use(ToolId field) {
        auto t = std::dynamic_pointer_cast<T>(c->toolByField(field));
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(t) << field;
        if (t) c->selectTool(t.get());
        return t;
    }

    // A stroke along a line in steps of two pixels.
    void drag(PaintTool& t, ToolPoint from, ToolPoint to, bool option = false) {
        // The press sits on the exact start point, and tools decide things there, such as Auto
        // Erase, the colour pick or a refusal.
        t.down(tpAt(from.x, from.y, option));
        // The longer axis sets the count. From 30.5 to 70.5 the distance is 40, so n is 20: moves
        // 1 to 19 land on 32.5 to 68.5 and the release supplies 70.5. Under 4 pixels n is at most
        // 1 and there are no moves, so a zero length never divides by n.
        const int n = int(std::max(std::abs(to.x - from.x), std::abs(to.y - from.y)) / 2);
        for (int i = 1; i < n; ++i)
            t.move(tpAt(from.x + (to.x - from.x) * i / n, from.y + (to.y - from.y) * i / n, option), true);
        t.up(tpAt(to.x, to.y, option));
    }

    // Reads the layer's pixels even while a mask or channel is being edited; `held->target()`
    // gives the plane under edit. The cast is unchecked, so the active layer must be a raster
    // layer.
    Tiles& layerPixels() { return *std::static_pointer_cast<RasterLayer>(held->active)->pixels; }
    // The position in the history counted from the reset in `open`, so an undo lowers it again.
    int64_t steps() const { return held->history().position(); }
    std::string message() const { return c->statusBar->message().toStdString(); }
    // Collects the label texts as a set, so order and repeats do not matter. Visibility is asked
    // relative to the bar, which gives an answer even if the window itself is not on screen.
    std::set<std::string> barLabels() const {
        std::set<std::string> out;
        // Controls of the tool shown before are hidden until they are deleted.
        for (QLabel* l : c->optionsBar->findChildren<QLabel*>())
            if (l->isVisibleTo(c->optionsBar)) out.insert(l->text().trimmed().toStdString());
        return out;
    }

    // Shares ownership of the document, so its pixels and history can be read independently of the
    // window.
    std::shared_ptr<Document> held;
    // Not owned: it belongs to the window, so it is good until `closeAllPictures` and is set anew
    // by `open`.
    PictureWindowController* c = nullptr;
};

} // namespace

// Toning and focus

TEST_F(ToningPencilReplaceWindow, EachOfTheSixChangesPixelsAsOneStepUnderItsName) {
    struct Case {
        ToolId field;
        const char* title;
        // What the stroke must do to the pixel at (60, 24).
        std::function<bool(uint32_t before, uint32_t after)> check;
    };
    // Brightness as a plain sum of the channels: 0xC04020 gives 192 + 64 + 32 = 288. Dodge must
    // raise it and Burn lower it.
    const auto sum = [](uint32_t p) { return Px::r(p) + Px::g(p) + Px::b(p); };
    // How far a colour is from grey: largest channel less smallest. 0xC04020 gives 192 - 32 = 160
    // and any grey gives 0, so Sponge must bring it down.
    const auto spread = [](uint32_t p) {
        return std::max({Px::r(p), Px::g(p), Px::b(p)}) - std::min({Px::r(p), Px::g(p), Px::b(p)});
    };
    const std::vector<Case> cases = {
        {Tools::dodge, "Dodge", [&](uint32_t b, uint32_t a) { return sum(a) > sum(b); }},
        {Tools::burn, "Burn", [&](uint32_t b, uint32_t a) { return sum(a) < sum(b); }},
        {Tools::sponge, "Sponge", [&](uint32_t b, uint32_t a) { return spread(a) < spread(b); }},
        {Tools::blur, "Blur", [](uint32_t b, uint32_t a) { return a != b; }},
        {Tools::sharpen, "Sharpen", [](uint32_t b, uint32_t a) { return a != b; }},
        {Tools::smudge, "Smudge", [](uint32_t b, uint32_t a) { return a != b; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field);
        // A strong colour and not a grey, since Sponge could not reduce the spread of a grey.
        open(0xFFC04020u);
        // Stripes give the focus tools edges to work on.
        for (int64_t x = 0; x < 200; x += 8) layerPixels().fill(RectI{x, 0, 4, 48}, 0xFF2060A0u);
        // The stripe before this pixel covers x 56 to 59 and the next begins at 64, so x 60 is
        // still the fill colour but right beside an edge, where Blur, Sharpen and Smudge have
        // something to change.
        const uint32_t before = layerPixels().get(60, 24);
        auto t = use(k.field);
        ASSERT_TRUE(t);
        drag(*t, {30.5, 24.5}, {90.5, 24.5});
        EXPECT_TRUE(k.check(before, layerPixels().get(60, 24))) << std::hex << layerPixels().get(60, 24);
        // The press, all moves and the release together must make a single step.
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(held->history().undoTitle(), k.title);
        EXPECT_FALSE(t->busy());
        // Undo must bring back the exact value, not one close to it.
        ASSERT_TRUE(held->history().undo());
        EXPECT_EQ(layerPixels().get(60, 24), before);
        closeAllPictures();
    }
}

TEST_F(ToningPencilReplaceWindow, AnAltDragWithDodgePaintsAndPicksNoColour) {
    open(0xFF406080u);
    auto dodge = use(Tools::dodge);
    drag(*dodge, {30.5, 14.5}, {70.5, 14.5}, true);
    // Red above its starting 0x40 shows that the stroke lightened the picture although Alt was
    // down.
    EXPECT_GT(Px::r(layerPixels().get(50, 14)), 0x40);
    // A pick would have put 0x406080 here in place of the black set by `open`.
    EXPECT_EQ(c->foreColour, 0xFF000000u);
    EXPECT_EQ(steps(), 1);
}

TEST_F(ToningPencilReplaceWindow, BurnChosenWhileDodgingTakesACopyOfDodgesBrush) {
    open();
    auto dodge = use<ToneTool>(Tools::dodge);
    auto burn = std::dynamic_pointer_cast<ToneTool>(c->toolByField(Tools::burn));
    ASSERT_TRUE(burn);
    // Three values that Burn must take over when it is chosen through the switch.
    dodge->brush.size = 23;
    dodge->brush.opacity = 0.3;
    dodge->brush.hardness = 0.6;
    auto items = ToolOptions::items(dodge, c->handle());
    ASSERT_TRUE(items);
    // Points into an element of `*items`, so `items` has to stay alive for as long as `which` is
    // used.
    const OptionItem::Choice* which = nullptr;
    for (const OptionItem& i : *items)
        if (i.id == "tone.which") which = std::get_if<OptionItem::Choice>(&i.kind);
    ASSERT_NE(which, nullptr);

    // Dodge while dodging: nothing moves.
    burn->brush.size = 99;
    which->set(0);
    EXPECT_EQ(c->tool, dodge.get());
    EXPECT_EQ(burn->brush.size, 99);

    // Index 1 is Burn: choosing it makes Burn the current tool and carries over size, opacity and
    // hardness, replacing the 99 set above.
    which->set(1);
    EXPECT_EQ(c->tool, burn.get());
    EXPECT_EQ(burn->brush.size, 23);
    EXPECT_EQ(burn->brush.opacity, 0.3);
    EXPECT_EQ(burn->brush.hardness, 0.6);
    // Changing Burn afterwards leaves Dodge at 23, so the two tools hold separate brushes and not
    // one they share.
    burn->brush.size = 5;
    EXPECT_EQ(dodge->brush.size, 23);

    // The bar now shows Burn's switch with the toning tooltips on its segments.
    std::set<QString> tips;
    for (QAbstractButton* b : c->optionsBar->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(c->optionsBar)) tips.insert(b->toolTip());
    for (const char* tip : {"Lighten", "Darken", "Take colour out"}) EXPECT_TRUE(tips.count(tip)) << tip;

    // And Burn paints darker.
    drag(*burn, {30.5, 14.5}, {70.5, 14.5});
    // 0x80 is the red of the default grey fill.
    EXPECT_LT(Px::r(layerPixels().get(50, 14)), 0x80);
    EXPECT_EQ(held->history().undoTitle(), "Burn");
}

TEST_F(ToningPencilReplaceWindow, PixelOnlyToolsRefuseMasksAndTheBaseRefusalsHoldForAll) {
    struct Case {
        ToolId field;
        const char* plane; // "mask", "quick", "channel", "hidden", "locked"
        const char* message;
    };
    const char* onMask = "This tool works on a layer's pixels, not on its mask.";
    const std::vector<Case> cases = {
        {Tools::dodge, "mask", onMask},
        {Tools::burn, "quick", onMask},
        {Tools::sponge, "mask", onMask},
        {Tools::sponge, "channel", onMask},
        {Tools::colorReplace, "mask", onMask},
        {Tools::colorReplace, "quick", onMask},
        {Tools::dodge, "hidden", "This layer is hidden. Show it to paint on it."},
        {Tools::smudge, "locked", "This layer's pixels are locked."},
        {Tools::pencil, "hidden", "This layer is hidden. Show it to paint on it."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.field.field) + " on " + k.plane);
        auto layer = std::make_shared<RasterLayer>();
        // A std::string, so that the comparisons below go by text; comparing two char pointers
        // would compare addresses.
        const std::string plane = k.plane;
        if (plane == "mask") layer->mask = std::make_shared<Tiles>(0xFF808080u);
        if (plane == "hidden") layer->visible = false;
        if (plane == "locked") layer->lockPixels = true;
        open(0xFF808080u, layer);
        // Edit mode, quick mask and channels belong to the document, so they can be set only once
        // `open` has made it, while the mask and the flags sit on the layer beforehand.
        if (plane == "mask") held->editMask = true;
        if (plane == "quick") held->quickMask = std::make_shared<Tiles>(0xFF808080u);
        if (plane == "channel") {
            held->channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", std::make_shared<Tiles>(0xFF808080u)));
            // An index into `channels`, so the channel has to be pushed first.
            held->editChannel = 0;
        }
        // The plane the stroke would have changed: the mask, quick mask or channel where one is
        // being edited, otherwise the layer.
        const uint32_t before = held->target()->get(50, 14);
        auto t = use(k.field);
        // The moves and the release still arrive after the refused press, and they too must paint
        // nothing, add no step and leave the tool idle.
        drag(*t, {30.5, 14.5}, {70.5, 14.5});
        EXPECT_EQ(message(), k.message);
        EXPECT_EQ(held->target()->get(50, 14), before);
        EXPECT_EQ(steps(), 0);
        EXPECT_FALSE(t->busy());
        closeAllPictures();
    }
}

TEST_F(ToningPencilReplaceWindow, TheFocusToolsWorkOnMasksChannelsAndTheQuickMask) {
    struct Case {
        ToolId field;
        const char* plane;
    };
    for (const Case& k : {Case{Tools::blur, "mask"}, Case{Tools::sharpen, "mask"}, Case{Tools::smudge, "mask"},
                          Case{Tools::blur, "quick"}, Case{Tools::smudge, "channel"}}) {
        SCOPED_TRACE(std::string(k.field.field) + " on " + k.plane);
        const std::string plane = k.plane;
        auto layer = std::make_shared<RasterLayer>();
        // One plane serves as mask, quick mask or channel depending on the case, and this pointer
        // lets the test read it the same way in all of them.
        auto grey = std::make_shared<Tiles>(0xFFFFFFFFu);
        if (plane == "mask") layer->mask = grey;
        open(0xFF808080u, layer);
        // Black on the left, a soft step, white on the right.
        grey->fill(RectI{0, 0, 60, 48}, 0xFF000000u);
        // Along a row the levels are now 0 up to x 59, 0x60 from 60 to 63, and 255 from 64 on.
        grey->fill(RectI{60, 0, 4, 48}, 0xFF606060u);
        if (plane == "mask") held->editMask = true;
        if (plane == "quick") held->quickMask = grey;
        if (plane == "channel") {
            held->channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", grey));
            held->editChannel = 0;
        }
        // Without this check a stroke on the wrong plane could look like a tool that does nothing.
        ASSERT_EQ(held->target(), grey);
        // Taken after the fills and before the stroke, so the count below covers the stroke's
        // changes alone.
        const auto before = grey->snapshot();
        auto t = use(k.field);
        // Half way along, the line passes (60.5, 20.5), so row 20, which is checked below, is
        // crossed right at the step between black and white.
        drag(*t, {40.5, 10.5}, {80.5, 30.5});
        int changed = 0;
        for (int64_t x = 40; x < 80; ++x) {
            const uint32_t px = grey->get(x, 20);
            EXPECT_TRUE(tpGrey(px)) << x << std::hex << " " << px;
            // The comparison adds 1 for a changed pixel and 0 otherwise.
            changed += px != before->get(x, 20);
        }
        EXPECT_GT(changed, 0);
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(layerPixels().get(50, 20), 0xFF808080u); // the layer's own pixels stay
        closeAllPictures();
    }
}

TEST_F(ToningPencilReplaceWindow, BlurSoftensAHardEdgeOnAMask) {
    auto layer = std::make_shared<RasterLayer>();
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    open(0xFF808080u, layer);
    layer->mask->fill(RectI{0, 0, 60, 48}, 0xFF000000u);
    held->editMask = true;
    auto blur = use(Tools::blur);
    blur->brush.opacity = 1;
    // x 60 is the border between pixels 59 and 60, so the brush is centred on the edge itself.
    drag(*blur, {60, 10.5}, {60, 30.5});
    const uint32_t left = layer->mask->get(59, 20), right = layer->mask->get(60, 20);
    EXPECT_TRUE(tpGrey(left) && tpGrey(right));
    // Pixel 59 began at 0 and pixel 60 at 255; both must move towards each other.
    EXPECT_GT(Px::r(left), 0);
    EXPECT_LT(Px::r(right), 255);
    EXPECT_EQ(held->history().undoTitle(), "Blur");
}

TEST_F(ToningPencilReplaceWindow, TheBarShowsStrengthAndSmoothingOnlyForSmudge) {
    struct Case {
        ToolId field;
        bool smoothing;
    };
    // One window serves all four tools, so this also checks that the bar is rebuilt when the tool
    // changes.
    open();
    for (const Case& k : {Case{Tools::dodge, false}, Case{Tools::blur, false}, Case{Tools::sharpen, false},
                          Case{Tools::smudge, true}}) {
        SCOPED_TRACE(k.field);
        use(k.field);
        const auto labels = barLabels();
        EXPECT_TRUE(labels.count("Strength"));
        EXPECT_FALSE(labels.count("Opacity"));
        EXPECT_FALSE(labels.count("Flow"));
        // `count` gives a number, so it is turned into a bool before it is compared with the
        // expected one.
        EXPECT_EQ(labels.count("Smoothing") > 0, k.smoothing);
    }
}

// Pencil

TEST_F(ToningPencilReplaceWindow, AutoEraseDecidesTheWholeStrokeAtThePress) {
    struct Case {
        const char* name;
        bool autoErase;
        uint32_t under; // the pixel under the press
        uint32_t painted;
    };
    const uint32_t fore = 0xFF204060u, back = 0xFFE0D0C0u;
    // The match must be exact in every channel, alpha included. With 0xFF204061 under the press
    // and 0xFF204060 in front, one level of blue is enough to make the stroke paint the
    // foreground.
    const Case cases[] = {
        {"exactly the foreground", true, fore, back},
        {"one step off in blue", true, 0xFF204061u, fore},
        {"one step off in red", true, 0xFF214060u, fore},
        {"the foreground not quite opaque", true, 0xFE204060u, fore},
        {"Auto Erase off", false, fore, fore},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        open(0xFF808080u);
        c->setForeColour(fore);
        c->setBackColour(back);
        // Changes the one pixel that the press at 30.5, 14.5 falls in. The rest of the line is
        // grey, so a tool that decided again along the way would change colour.
        layerPixels().set(30, 14, k.under);
        auto pencil = use<PencilTool>(Tools::pencil);
        pencil->autoErase = k.autoErase;
        drag(*pencil, {30.5, 14.5}, {70.5, 14.5});
        // The start and the far end carry the one colour decided at the press.
        EXPECT_EQ(layerPixels().get(30, 14), k.painted);
        EXPECT_EQ(layerPixels().get(50, 14), k.painted);
        EXPECT_EQ(layerPixels().get(70, 14), k.painted);
        // Two rows below the line, the fill must be untouched.
        EXPECT_EQ(layerPixels().get(50, 16), 0xFF808080u);
        EXPECT_EQ(held->history().undoTitle(), "Pencil");
        closeAllPictures();
    }
}

TEST_F(ToningPencilReplaceWindow, PencilStrokesAreAliasedAtEveryPress) {
    for (double size : {1.0, 7.0}) {
        SCOPED_TRACE(size);
        open(0xFFFFFFFFu);
        auto pencil = use<PencilTool>(Tools::pencil);
        // Size and hardness stay as the test sets them, but the press has to turn `aliased` back
        // on, as checked after the stroke.
        pencil->brush.size = size;
        pencil->brush.hardness = 0.2;
        pencil->brush.aliased = false; // as if a soft preset had been chosen since
        // A slanted line off the pixel grid, where a soft edge would leave greys.
        drag(*pencil, {20.3, 8.7}, {80.6, 37.2});
        EXPECT_TRUE(pencil->brush.aliased);
        int black = 0;
        for (int64_t y = 0; y < 48; ++y)
            for (int64_t x = 0; x < 100; ++x) {
                const uint32_t px = layerPixels().get(x, y);
                ASSERT_TRUE(px == 0xFF000000u || px == 0xFFFFFFFFu) << x << "," << y << std::hex << " " << px;
                black += px == 0xFF000000u;
            }
        // The line spans about 60 pixels across and 28 down, some 67 long. At size 7 that is about
        // 467 pixels, at size 1 about 60, so the limits of 300 and 50 leave room for the ends and
        // rounding.
        EXPECT_GT(black, size > 1 ? 300 : 50);
        closeAllPictures();
    }
}

TEST_F(ToningPencilReplaceWindow, PencilPaintsAMaskInGrey) {
    auto layer = std::make_shared<RasterLayer>();
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    open(0xFF808080u, layer);
    held->editMask = true;
    // A pure red, so that a tool writing the colour unchanged into the mask would show.
    c->setForeColour(0xFFFF0000u);
    auto pencil = use<PencilTool>(Tools::pencil);
    drag(*pencil, {30.5, 14.5}, {70.5, 14.5});
    const int l = Px::lum(0xFFFF0000u);
    EXPECT_EQ(layer->mask->get(50, 14), Px::pack(255, l, l, l));
    EXPECT_EQ(layerPixels().get(50, 14), 0xFF808080u);

    // Auto Erase on a mask compares with the foreground as it is and paints the background's grey.
    c->setForeColour(0xFF000000u);
    // Makes the pixel under the second press equal the black foreground, which triggers Auto Erase
    // there.
    layer->mask->set(30, 20, 0xFF000000u);
    pencil->autoErase = true;
    c->setBackColour(0xFF0000FFu);
    // On row 20, clear of the first stroke on row 14, so its result is not mixed with the earlier
    // one.
    drag(*pencil, {30.5, 20.5}, {70.5, 20.5});
    const int b = Px::lum(0xFF0000FFu);
    EXPECT_EQ(layer->mask->get(50, 20), Px::pack(255, b, b, b));
    EXPECT_EQ(steps(), 2);
}

// Color Replacement

TEST(ColorReplacePrepare, TolerancePerCentBecomesLevelsAndModesClampToTheList) {
    // `prepare` is called directly on a stroke, so no window or document is needed.
    auto target = std::make_shared<Tiles>(0u);
    ColorReplaceTool tool;
    struct Case {
        int64_t tolerance;
        // The expected level is the percentage times 2.55, rounded, within 0 to 255. 30 gives 76.5
        // and so 77, 1 gives 2.55 and so 3, and 2 gives 5.1 and so 5; -4 ends at 0 and 150 at 255.
        int64_t levels;
    };
    // Half away from zero on the doubles: 50 x 2.55 lies just below 127.5.
    for (const Case& k : {Case{30, 77}, Case{50, 127}, Case{100, 255}, Case{1, 3}, Case{2, 5}, Case{0, 0},
                          Case{-4, 0}, Case{150, 255}}) {
        tool.tolerance = k.tolerance;
        // A new stroke for each case, so a value left by the previous `prepare` cannot pass for
        // this one.
        Stroke s(target, tool.brush, StrokeKind::colorReplace, 0xFF00FF00u, nullptr, false);
        PointerInfo at;
        ASSERT_TRUE(tool.prepare(s, at, *target));
        EXPECT_EQ(s.eraseTolerance, k.levels) << k.tolerance;
    }
    struct ModeCase {
        // An index into hue, saturation, color, luminosity; -1 falls to the first and 9 to the
        // last.
        int64_t mode;
        BlendMode blend;
    };
    for (const ModeCase& k : {ModeCase{-1, BlendMode::hue}, ModeCase{0, BlendMode::hue},
                              ModeCase{1, BlendMode::saturation}, ModeCase{2, BlendMode::color},
                              ModeCase{3, BlendMode::luminosity}, ModeCase{9, BlendMode::luminosity}}) {
        tool.mode = k.mode;
        Stroke s(target, tool.brush, StrokeKind::colorReplace, 0xFF00FF00u, nullptr, false);
        PointerInfo at;
        ASSERT_TRUE(tool.prepare(s, at, *target));
        EXPECT_EQ(s.replaceMode, k.blend) << k.mode;
    }
    for (bool once : {false, true}) {
        tool.once = once;
        Stroke s(target, tool.brush, StrokeKind::colorReplace, 0xFF00FF00u, nullptr, false);
        PointerInfo at;
        ASSERT_TRUE(tool.prepare(s, at, *target));
        // The tool's setting and the stroke's flag are opposites.
        EXPECT_EQ(s.sampleContinuously, !once);
    }
}

TEST_F(ToningPencilReplaceWindow, ColorReplacementPaintsGreenOverRedAndLeavesBlueAlone) {
    open(0xFFC03020u);
    // Blue from x 80 on. It differs from the red by 160 levels in both the red and the blue
    // channel.
    layerPixels().fill(RectI{80, 0, 120, 48}, 0xFF2030C0u);
    c->setForeColour(0xFF00FF00u);
    auto replace = use<ColorReplaceTool>(Tools::colorReplace);
    // The mode a new tool starts with, Color, which the luminance check below relies on.
    EXPECT_EQ(replace->mode, 2);
    const uint32_t red = layerPixels().get(50, 14);
    drag(*replace, {40.5, 14.5}, {66.5, 14.5});
    const uint32_t after = layerPixels().get(50, 14);
    EXPECT_GT(Px::g(after), Px::r(after));
    // Color mode changes hue and saturation but keeps luminance, apart from a few levels of
    // rounding and clipping.
    EXPECT_NEAR(Px::lum(after), Px::lum(red), 4);
    EXPECT_EQ(Px::a(after), 255);
    // Reached by the brush's edge, but far outside the tolerance.
    for (int64_t x = 80; x < 90; ++x) EXPECT_EQ(layerPixels().get(x, 14), 0xFF2030C0u) << x;
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Color Replacement");
}

TEST_F(ToningPencilReplaceWindow, SamplingOnceKeepsReplacingTheFirstColour) {
    struct Case {
        bool once;
        bool blueChanges;
    };
    for (const Case& k : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(k.once ? "Once" : "Continuous");
        open(0xFFC03020u);
        layerPixels().fill(RectI{80, 0, 120, 48}, 0xFF2030C0u);
        c->setForeColour(0xFF00FF00u);
        auto replace = use<ColorReplaceTool>(Tools::colorReplace);
        replace->once = k.once;
        // Crosses the border at x 80. Sampling continuously, the sample turns blue there and the
        // blue is replaced; sampling once, it stays the red of the press, 160 levels away, and the
        // blue is kept.
        drag(*replace, {40.5, 14.5}, {130.5, 14.5});
        EXPECT_NE(layerPixels().get(50, 14), 0xFFC03020u);
        EXPECT_EQ(layerPixels().get(120, 14) != 0xFF2030C0u, k.blueChanges);
        closeAllPictures();
    }
}

TEST_F(ToningPencilReplaceWindow, SamplingOnceSkipsTransparentPixelsForItsSample) {
    open(0);
    // The picture is transparent up to x 49, so the press at 30.5 finds no colour to sample and
    // the sample has to come from the red further along.
    layerPixels().fill(RectI{50, 0, 150, 48}, 0xFFC03020u);
    c->setForeColour(0xFF00FF00u);
    auto replace = use<ColorReplaceTool>(Tools::colorReplace);
    replace->once = true;
    drag(*replace, {30.5, 14.5}, {80.5, 14.5});
    EXPECT_GT(Px::g(layerPixels().get(75, 14)), Px::r(layerPixels().get(75, 14)));
    EXPECT_EQ(layerPixels().get(30, 14), 0u); // the transparent pixels stay so
}

TEST_F(ToningPencilReplaceWindow, ThePerCentToleranceReachesColoursByTheirLargestChannelDifference) {
    struct Case {
        int64_t tolerance;
        int difference; // in red, from the sampled colour
        bool replaced;
    };
    const Case cases[] = {{30, 77, true}, {30, 101, false}, {50, 101, true}, {50, 127, true}, {50, 151, false},
                          {100, 192, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.tolerance) + "% against " + std::to_string(k.difference));
        open(0xFFC03020u);
        // Lowers red alone, so red is the largest channel difference: 77 turns 192 into 115. The
        // difference can be at most 192, or red would fall below 0. The first case is right at the
        // limit, since 30% is 77 levels, and still counts as inside.
        const uint32_t other = Px::pack(255, 0xC0 - k.difference, 0x30, 0x20);
        layerPixels().fill(RectI{50, 0, 6, 48}, other);
        c->setForeColour(0xFF00FF00u);
        auto replace = use<ColorReplaceTool>(Tools::colorReplace);
        replace->tolerance = k.tolerance;
        // The brush's middle stays on the sampled red; its body covers the strip.
        drag(*replace, {30.5, 14.5}, {44.5, 14.5});
        // Shows that the stroke did replace its sampled colour, so an unchanged strip means the
        // tolerance held and not that nothing was painted.
        EXPECT_NE(layerPixels().get(40, 14), 0xFFC03020u);
        EXPECT_EQ(layerPixels().get(52, 14) != other, k.replaced) << std::hex << layerPixels().get(52, 14);
        closeAllPictures();
    }
}

TEST_F(ToningPencilReplaceWindow, TheBarCarriesThePencilAndColorReplacementSettings) {
    open();
    auto pencil = use<PencilTool>(Tools::pencil);
    QCheckBox* autoErase = nullptr;
    for (QCheckBox* b : c->optionsBar->findChildren<QCheckBox*>())
        if (b->isVisibleTo(c->optionsBar) && b->text() == "Auto Erase") autoErase = b;
    ASSERT_NE(autoErase, nullptr);
    EXPECT_EQ(autoErase->toolTip(), "A stroke that starts on the foreground colour draws in the background colour");
    // The click toggles the box, so the check after it also relies on Auto Erase starting off.
    autoErase->click();
    EXPECT_TRUE(pencil->autoErase);

    auto replace = use<ColorReplaceTool>(Tools::colorReplace);
    std::vector<QComboBox*> popups;
    // The mode first, then the sampling.
    for (QComboBox* p : c->optionsBar->findChildren<QComboBox*>()) {
        // Skips controls left from the Pencil's bar that are hidden but not yet deleted.
        if (!p->isVisibleTo(c->optionsBar)) continue;
        // Mode goes in at the front and sampling at the back, so popups[0] is the mode whichever
        // order the bar returns them in.
        if (p->toolTip().startsWith("Mode:")) popups.insert(popups.begin(), p);
        if (p->toolTip().startsWith("Sampling:")) popups.push_back(p);
    }
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0]->count(), 4);
    EXPECT_EQ(popups[0]->currentText(), "Color");
    EXPECT_EQ(popups[1]->currentText(), "Continuous");
    popups[1]->setCurrentIndex(1);
    // Qt sends `activated` when a user picks an entry, not when code calls `setCurrentIndex`, so
    // the test sends it itself.
    Q_EMIT popups[1]->activated(1);
    EXPECT_TRUE(replace->once);
    popups[0]->setCurrentIndex(0);
    Q_EMIT popups[0]->activated(0);
    EXPECT_EQ(replace->mode, 0);
    EXPECT_TRUE(barLabels().count("Tolerance"));
}

TEST_F(ToningPencilReplaceWindow, AltClickWithThePencilOrColorReplacementPicksTheColourAndPaintsNothing) {
    for (ToolId field : {Tools::pencil, Tools::colorReplace}) {
        SCOPED_TRACE(field);
        open(0xFF406080u);
        auto t = use(field);
        drag(*t, {30.5, 14.5}, {70.5, 14.5}, true);
        // The press picks the canvas colour in place of black, and the moves and release that
        // follow must not start a stroke.
        EXPECT_EQ(c->foreColour, 0xFF406080u);
        EXPECT_EQ(layerPixels().get(30, 14), 0xFF406080u);
        EXPECT_EQ(layerPixels().get(50, 14), 0xFF406080u);
        EXPECT_EQ(steps(), 0);
        EXPECT_FALSE(t->busy());
        closeAllPictures();
    }
}

TEST_F(ToningPencilReplaceWindow, TheStartingPencilDrawsOnePixelWideLines) {
    open(0xFFFFFFFFu);
    // No brush setting is touched: this checks the Pencil exactly as it starts out.
    auto pencil = use<PencilTool>(Tools::pencil);
    drag(*pencil, {20.5, 10.5}, {80.5, 10.5});
    drag(*pencil, {30.5, 20.5}, {30.5, 40.5});
    // Both ends are included, so the pixels under the press and the release must be painted too,
    // with clean rows on either side.
    for (int64_t x = 20; x <= 80; ++x) {
        EXPECT_EQ(layerPixels().get(x, 10), 0xFF000000u) << x;
        EXPECT_EQ(layerPixels().get(x, 9), 0xFFFFFFFFu) << x;
        EXPECT_EQ(layerPixels().get(x, 11), 0xFFFFFFFFu) << x;
    }
    for (int64_t y = 20; y <= 40; ++y) {
        EXPECT_EQ(layerPixels().get(30, y), 0xFF000000u) << y;
        EXPECT_EQ(layerPixels().get(29, y), 0xFFFFFFFFu) << y;
        EXPECT_EQ(layerPixels().get(31, y), 0xFFFFFFFFu) << y;
    }
    EXPECT_EQ(steps(), 2);
}

TEST_F(ToningPencilReplaceWindow, AnAltDragOnTheCanvasTonesWithDodgeAndPicksWithThePencil) {
    open(0xFF406080u);
    use(Tools::dodge);
    // Goes through the canvas instead of the tool's own methods, so whatever handles Alt before
    // the tool is tested as well.
    SelfTest::drag(*c, {30.5, 14.5}, {70.5, 14.5}, 1, 12, KeyCombo::optionFlag);
    EXPECT_GT(Px::r(layerPixels().get(50, 14)), 0x40);
    EXPECT_EQ(c->foreColour, 0xFF000000u);
    EXPECT_EQ(held->history().undoTitle(), "Dodge");

    // Written straight to the tiles, away from the Dodge stroke and without adding a step, in a
    // colour found nowhere else in the picture.
    layerPixels().set(150, 30, 0xFF123456u);
    use(Tools::pencil);
    SelfTest::click(*c, {150.5, 30.5}, KeyCombo::optionFlag);
    EXPECT_EQ(c->foreColour, 0xFF123456u);
    // Still the one Dodge step: picking a colour adds none.
    EXPECT_EQ(steps(), 1);
}
