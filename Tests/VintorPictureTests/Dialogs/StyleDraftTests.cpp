// The live draft of a layer style: an incremental draft shows what a fresh one
// would, the document's own render after it gives the same pixels as drawing
// every edit in full, and pictures a reduced copy cannot show are refused.

#include "VintorPicture/Shared/StyleDraft.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Display.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vintor;

namespace {

// Leaves a margin of white paper on every side, where the stroke and shadow can be seen falling
// outside the picture.
constexpr int64_t inset = 45;

// White paper under an opaque picture inset on every side, carrying Drop Shadow and Stroke.
std::shared_ptr<Document> styledPicture(int64_t w, int64_t h) {
    auto doc = std::make_shared<Document>(w, h);
    auto paper = std::make_shared<RasterLayer>();
    paper->pixels->fill(RectI(0, 0, w, h), 0xFFFFFFFFu);
    auto layer = std::make_shared<RasterLayer>();
    const int64_t lw = w - 2 * inset, lh = h - 2 * inset;
    // Red grows across, green grows down and blue changes from pixel to pixel, so a copy that is
    // shifted or wrongly scaled gives different pixels. The alpha is full everywhere.
    Bitmap32 b(lw, lh);
    for (int64_t y = 0; y < lh; ++y)
        for (int64_t x = 0; x < lw; ++x)
            b(x, y) = 0xFF000000u | uint32_t((x * 255) / lw) << 16 | uint32_t((y * 255) / lh) << 8 |
                      uint32_t((x ^ y) & 255);
    layer->pixels->writeRect(inset, inset, b);
    layer->effects = std::make_shared<LayerEffects>();
    layer->effects->dropShadow = std::make_shared<ShadowFx>();
    layer->effects->stroke = std::make_shared<StrokeFx>();
    // Called after the effects are filled in, and again by the tests after every edit. Whoever
    // changes an effect's fields here must do the same.
    layer->effects->touch();
    doc->layers = {paper, layer};
    doc->active = layer;
    return doc;
}

// Counts on the styled layer being the last one and a raster layer, so it must not be called once
// a group has been pushed on top.
RasterLayer& styled(Document& doc) { return *doc.layers.back()->as<RasterLayer>(); }

// Every level brought up to date over the whole picture.
void composeAll(vintor::Display& display, const Document& doc) {
    // Goes as far as the comparison of all levels further down, so every level read there has been
    // brought up to date first.
    for (int64_t lv = 0; lv <= display.topLevel() + 3; ++lv) display.update(doc.canvas(), lv, 0);
}

// The cached pixels of one level, a pixel for each 2^level document pixels.
std::vector<uint32_t> levelPixels(const vintor::Display& display, const Document& doc, int64_t lv) {
    std::vector<uint32_t> out;
    // Positions stay in document pixels. At level 3 the step is 8, so 4400 x 300 gives 550 columns
    // and 38 rows, the last one starting at 296. A pixel the display does not hold is put down as
    // 1, which has no alpha and so differs from any opaque pixel.
    const int64_t step = int64_t(1) << lv;
    for (int64_t y = 0; y < doc.height(); y += step)
        for (int64_t x = 0; x < doc.width(); x += step) out.push_back(display.pixel(lv, x, y).value_or(1u));
    return out;
}

// The function changes only the fields; the caller must touch the effects afterwards. The name
// goes into the failure message.
struct Edit {
    const char* what;
    std::function<void(RasterLayer&)> apply;
};

const std::vector<Edit>& edits() {
    // The edits add up on one document, in this order. Going from 11 to 12 and back to 11 checks
    // that a draft does not keep pixels of the style in between, and the opacity edit changes the
    // layer itself, not its effects.
    static const std::vector<Edit> list = {
        {"shadow size 11", [](RasterLayer& l) { l.effects->dropShadow->size = 11; }},
        {"shadow size 12", [](RasterLayer& l) { l.effects->dropShadow->size = 12; }},
        {"shadow size 11 again", [](RasterLayer& l) { l.effects->dropShadow->size = 11; }},
        {"stroke size 5", [](RasterLayer& l) { l.effects->stroke->size = 5; }},
        {"shadow distance 20", [](RasterLayer& l) { l.effects->dropShadow->distance = 20; }},
        {"opacity 60%", [](RasterLayer& l) { l.opacity = 0.6; }},
        {"stroke off", [](RasterLayer& l) { l.effects->stroke->on = false; }},
        {"shadow size 3", [](RasterLayer& l) { l.effects->dropShadow->size = 3; }},
    };
    return list;
}

// The level is the one the draft is shown at. It starts at 1, because a draft at level 0 is
// refused.
struct Picture {
    int64_t w, h, level;
};

// 600 x 450 is held whole at every level; 4400 x 300 in chunks at levels 0 and 1.
const std::vector<Picture> pictures = {{600, 450, 1}, {600, 450, 2}, {4400, 300, 1}, {4400, 300, 3}};

} // namespace

TEST(StyleDraft, EachDraftShowsWhatAFreshDraftOfTheSameStyleShows) {
    for (const Picture& p : pictures) {
        SCOPED_TRACE(std::to_string(p.w) + " x " + std::to_string(p.h) + " at level " + std::to_string(p.level));
        auto doc = styledPicture(p.w, p.h);
        vintor::Display display(*doc);
        composeAll(display, *doc);
        // Kept across all the edits, so each call to show can build on what the one before left
        // behind. The draft and display made inside the loop have no such past and serve as the
        // measure.
        StyleDraft draft;
        for (const Edit& e : edits()) {
            SCOPED_TRACE(e.what);
            e.apply(styled(*doc));
            styled(*doc).effects->touch();
            ASSERT_TRUE(draft.show(*doc, display, p.level));
            EXPECT_EQ(display.standInLevel(), p.level);
            // The level has to be updated after show before its pixels are read.
            display.update(doc->canvas(), p.level, 0);

            vintor::Display fresh(*doc);
            StyleDraft other;
            ASSERT_TRUE(other.show(*doc, fresh, p.level));
            fresh.update(doc->canvas(), p.level, 0);
            EXPECT_EQ(levelPixels(display, *doc, p.level), levelPixels(fresh, *doc, p.level));
        }
        // The draft is at the level's scale: the paper shows, and so does the shadow beyond the stroke.
        EXPECT_EQ(display.pixel(p.level, 0, 0), 0xFFFFFFFFu);
        // Eight pixels below the picture's lower edge, at y = 413 for a height of 450. The edits
        // have turned the stroke off by now, so what colours the paper here is the shadow.
        const int64_t below = p.h - inset + 8;
        EXPECT_NE(display.pixel(p.level, p.w / 2, below), 0xFFFFFFFFu);
    }
}

TEST(StyleDraft, TheRenderAfterTheDraftEqualsDrawingEveryEditInFull) {
    for (const Picture& p : pictures) {
        SCOPED_TRACE(std::to_string(p.w) + " x " + std::to_string(p.h) + " at level " + std::to_string(p.level));
        // Drafts, then the document's own render once they end.
        auto drafted = styledPicture(p.w, p.h);
        vintor::Display live(*drafted);
        composeAll(live, *drafted);
        // Every edit composed in full, as each one was drawn before drafts.
        auto full = styledPicture(p.w, p.h);
        // A second document and display that go through the same edits without any draft.
        vintor::Display each(*full);
        composeAll(each, *full);

        StyleDraft draft;
        for (const Edit& e : edits()) {
            e.apply(styled(*drafted));
            styled(*drafted).effects->touch();
            ASSERT_TRUE(draft.show(*drafted, live, p.level)) << e.what;
            live.update(drafted->canvas(), p.level, 0);

            e.apply(styled(*full));
            styled(*full).effects->touch();
            // Throws away everything cached, so this side owes nothing to working out which parts
            // an edit has changed.
            each.invalidateAll();
            each.update(full->canvas(), p.level, 0);
        }
        EXPECT_TRUE(draft.drop(live));
        EXPECT_EQ(live.standInLevel(), -1);
        // Nothing invalidates the live display by hand here. If the drafts had left an area
        // wrongly counted as up to date, at their own level or another, the old pixels would
        // remain and the comparison below would fail.
        composeAll(live, *drafted);
        composeAll(each, *full);
        for (int64_t lv = 0; lv <= live.topLevel() + 3; ++lv)
            EXPECT_EQ(levelPixels(live, *drafted, lv), levelPixels(each, *full, lv)) << "level " << lv;
    }
}

TEST(StyleDraft, PicturesAReducedCopyCannotShowAreLeftToTheFullRender) {
    struct Case {
        const char* what;
        std::function<void(Document&)> change;
        int64_t level;
    };
    // Nothing is painted into the mask or the depth: having one is enough for a refusal. The last
    // case changes nothing in the document and is refused for its level alone.
    const std::vector<Case> cases = {
        {"a layer mask", [](Document& d) { styled(d).mask = std::make_shared<Tiles>(0xFFu); }, 1},
        {"paint depth", [](Document& d) { styled(d).depth = std::make_shared<Tiles>(0u); }, 1},
        {"a group", [](Document& d) { d.layers.push_back(std::make_shared<GroupLayer>()); }, 1},
        {"the full level", [](Document&) {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto doc = styledPicture(600, 450);
        vintor::Display display(*doc);
        StyleDraft draft;
        // A draft standing from before goes too.
        ASSERT_TRUE(draft.show(*doc, display, 1));
        k.change(*doc);
        // A refusal must also take down the draft shown just before, in the draft object and in
        // the display. Otherwise the display would go on showing a style that is out of date.
        EXPECT_FALSE(draft.show(*doc, display, k.level));
        EXPECT_FALSE(draft.shown());
        EXPECT_EQ(display.standInLevel(), -1);
    }
}

TEST(StyleDraft, TheScaledStyleShrinksLengthsOnlyAndLeavesTheStyleAlone) {
    LayerEffects e;
    e.dropShadow = std::make_shared<ShadowFx>();
    e.dropShadow->distance = 16;
    e.dropShadow->size = 12;
    e.dropShadow->opacity = 0.7;
    e.stroke = std::make_shared<StrokeFx>();
    e.stroke->size = 8;
    e.bevel = std::make_shared<BevelFx>();
    e.bevel->size = 20;
    e.bevel->soften = 4;
    e.bevel->depth = 5;
    e.patternOverlay = std::make_shared<PatternFx>();
    e.patternOverlay->scale = 200;
    e.touch();
    // Level 2 divides by 4: distance 16 becomes 4, size 12 becomes 3 and the pattern's scale 200
    // becomes 50. Opacity and the bevel's depth are not lengths and keep their values.
    const LayerEffectsPtr s = StyleDraft::scaled(e, 2);
    EXPECT_EQ(s->dropShadow->distance, 4);
    EXPECT_EQ(s->dropShadow->size, 3);
    EXPECT_EQ(s->dropShadow->opacity, 0.7);
    EXPECT_EQ(s->stroke->size, 2);
    EXPECT_EQ(s->bevel->size, 5);
    EXPECT_EQ(s->bevel->soften, 1);
    EXPECT_EQ(s->bevel->depth, 5);
    EXPECT_EQ(s->patternOverlay->scale, 50);
    // The copy carries its own version, so the two styles can be told apart by it.
    EXPECT_NE(s->version, e.version);
    // The effects are held by shared pointers. Copying only the pointers would shrink the
    // document's own style along with the copy.
    EXPECT_EQ(e.dropShadow->size, 12);
    EXPECT_EQ(e.stroke->size, 8);
}
