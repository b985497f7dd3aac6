// Edit > Content-Aware Scale through a real window: its refusals, the dialog,
// the busy sheet, the write-back with the carried mask, one step.
#include "TestHosts.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Pixels/LayerMasks.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/ContentAwareScaleDialog.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/EditCommands.hpp"
#include "VintorPicture/Window/RootView.hpp"

#include <QCheckBox>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

constexpr int64_t casW = 80;
constexpr int64_t casH = 40;

// Red or blue, or white or black grey, give or take the resampling's rounding.
bool casNear(uint32_t pixel, uint32_t want) {
    for (int shift : {0, 8, 16, 24})
        if (std::abs(int((pixel >> shift) & 0xFFu) - int((want >> shift) & 0xFFu)) > 2) return false;
    return true;
}

// What the dialog showed, and the answer the test gives.
struct CasAsked {
    int asked = 0;
    double width = 0;
    double height = 0;
    double widthMax = 0;
    bool protectOffered = false;
    bool protectTicked = false;
};

class ContentAwareScale : public ToolWindowTest {
protected:
    void SetUp() override { UIAnswers::queued.clear(); }
    void TearDown() override {
        UIAnswers::prepared<ContentAwareScaleDialog::Prepare>() = nullptr;
        UIAnswers::queued.clear();
        BusySheet::waitForAll();
        ToolWindowTest::TearDown();
    }
    // A layer opaque over (0, 0, 40, 20) on an 80 x 40 canvas, left half red, right half blue.
    void openContents() {
        openLayers({paintedLayer(40, 20, [](int64_t x, int64_t) { return x < 20 ? 0xFFFF0000u : 0xFF0000FFu; })},
                   casW, casH);
    }
    // Each dialog is answered with the size (none: Cancel).
    void answer(std::optional<std::pair<int64_t, int64_t>> size) {
        UIAnswers::prepared<ContentAwareScaleDialog::Prepare>() = [this, size](ContentAwareScaleDialog::Form& form) {
            ++asked.asked;
            asked.width = form.width->value;
            asked.height = form.height->value;
            asked.widthMax = form.width->spec.max;
            asked.protectOffered = form.protect != nullptr;
            asked.protectTicked = form.protect && form.protect->isChecked();
            if (!size) return form.cancel();
            form.width->value = double(size->first);
            form.height->value = double(size->second);
            form.ok();
        };
    }
    bool run() { return Commands::perform(c, CommandInfo{"contentAwareScaleMenu:", 0, {}}); }
    // The contents' layer, active or not.
    std::vector<uint32_t> all() {
        return std::static_pointer_cast<RasterLayer>(held->layers.front())
            ->pixels->readRect(RectI(0, 0, 3 * casW, 3 * casH))
            ->pixels();
    }

    CasAsked asked;
};

TEST_F(ContentAwareScale, Refusals) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"mask edited",
         [this] {
             held->active->mask = std::make_shared<Tiles>(LayerMasks::grey(255));
             held->editMask = true;
         },
         "Content-Aware Scale works on a layer's pixels, not on its mask."},
        {"quick mask", [this] { Commands::perform(c, CommandInfo{"toggleQuickMask:", 0, {}}); },
         "Content-Aware Scale works on a layer's pixels, not on its mask."},
        {"empty layer", [this] { activePixels().clear(); },
         "There is nothing on this layer to scale."},
        {"outside the canvas",
         [this] {
             activePixels().clear();
             activePixels().fill(RectI(-30, 5, 20, 20), 0xFF00FF00u);
         },
         "There is nothing on this layer to scale."},
        {"two pixels high",
         [this] {
             activePixels().clear();
             activePixels().fill(RectI(5, 5, 30, 2), 0xFF00FF00u);
         },
         "There is nothing on this layer to scale."},
        {"no layer", [this] { held->active = nullptr; }, "Choose a layer to scale."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        openContents();
        answer(std::pair<int64_t, int64_t>{20, 20});
        k.arrange();
        const int64_t before = steps();
        const std::vector<uint32_t> pixels = all();
        run();
        EXPECT_EQ(message(), k.message);
        EXPECT_EQ(asked.asked, 0);
        EXPECT_FALSE(c->busy);
        EXPECT_EQ(steps(), before);
        EXPECT_EQ(all(), pixels);
        closeAllPictures();
        c = nullptr;
    }
}

TEST_F(ContentAwareScale, CancelOrTheSameSizeMakesNoStep) {
    for (const auto& size : {std::optional<std::pair<int64_t, int64_t>>{}, std::optional{std::pair<int64_t, int64_t>{40, 20}}}) {
        SCOPED_TRACE(size ? "same size" : "cancel");
        openContents();
        const std::string hint = message();
        const std::vector<uint32_t> pixels = all();
        answer(size);
        run();
        EXPECT_EQ(asked.asked, 1);
        EXPECT_FALSE(c->busy);
        EXPECT_TRUE(BusySheet::waitForAll());
        EXPECT_EQ(steps(), 0);
        EXPECT_EQ(all(), pixels);
        EXPECT_EQ(message(), hint);
        closeAllPictures();
        c = nullptr;
        asked = {};
    }
}

TEST_F(ContentAwareScale, TheDialogStartsAtTheContentsSizeAndOffersProtectOnlyWithASelection) {
    openContents();
    answer(std::nullopt);
    run();
    EXPECT_EQ(asked.width, 40);
    EXPECT_EQ(asked.height, 20);
    EXPECT_EQ(asked.widthMax, 120);
    EXPECT_FALSE(asked.protectOffered);
    c->setSelection(Select::rect(casW, casH, RectI(0, 0, 10, 10)), "Rectangular Marquee");
    run();
    EXPECT_EQ(asked.asked, 2);
    EXPECT_TRUE(asked.protectOffered);
    EXPECT_TRUE(asked.protectTicked);
    // A prepared answer takes OK with the starting size: nothing to do.
    UIAnswers::prepared<ContentAwareScaleDialog::Prepare>() = nullptr;
    UIAnswers::queued = {1};
    run();
    EXPECT_TRUE(UIAnswers::queued.empty());
    EXPECT_EQ(steps(), 1);
}

TEST_F(ContentAwareScale, NarrowerClearsWhatTheContentsLeftAsOneStep) {
    openContents();
    const std::vector<uint32_t> pixels = all();
    answer(std::pair<int64_t, int64_t>{20, 20});
    run();
    EXPECT_TRUE(c->busy);
    ASSERT_TRUE(BusySheet::current);
    EXPECT_EQ(BusySheet::current->title, "Content-Aware Scale");
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Content-Aware Scale");
    EXPECT_EQ(activePixels().bounds(), RectI(0, 0, 20, 20));
    // The flat red half gives up its columns first, the leftmost first, until
    // only its edge column is left; then the blue half gives up the rest.
    EXPECT_TRUE(casNear(activePixels().get(0, 10), 0xFFFF0000u));
    EXPECT_TRUE(casNear(activePixels().get(1, 10), 0xFF0000FFu));
    EXPECT_TRUE(casNear(activePixels().get(18, 10), 0xFF0000FFu));
    EXPECT_EQ(activePixels().get(30, 10), 0u);
    c->undoStep();
    EXPECT_EQ(all(), pixels);
}

TEST_F(ContentAwareScale, WiderCarriesTheMaskAndReachesPastTheCanvas) {
    openContents();
    // The mask hides the right half of the contents and leaves the rest of the plane white.
    auto mask = std::make_shared<Tiles>(LayerMasks::grey(255));
    mask->fill(RectI(20, 0, 20, 20), LayerMasks::grey(0));
    held->active->mask = mask;
    held->history().reset("New");
    EditMenu::contentAwareScale(*c, 100, 20);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(activePixels().bounds(), RectI(0, 0, 100, 20));
    EXPECT_TRUE(casNear(activePixels().get(95, 10), 0xFF0000FFu));
    const Tiles& carried = *held->active->mask;
    EXPECT_TRUE(casNear(carried.get(10, 10), LayerMasks::grey(255)));
    EXPECT_TRUE(casNear(carried.get(80, 10), LayerMasks::grey(0)));
    // Below the scaled rectangle the mask stays as it was.
    EXPECT_EQ(carried.get(80, 30), LayerMasks::grey(255));
}

TEST_F(ContentAwareScale, TheWindowIsHeldAndPixelsThatLeftTakeNoResult) {
    openContents();
    EditMenu::contentAwareScale(*c, 20, 20);
    EXPECT_TRUE(c->busy);
    EXPECT_FALSE(c->root->isEnabled());
    // Something that does not wait for the window (a script) puts other pixels in.
    auto fresh = std::make_shared<Tiles>(0u);
    fresh->fill(RectI(0, 0, 40, 20), 0xFF00FF00u);
    std::static_pointer_cast<RasterLayer>(held->active)->pixels = fresh;
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_TRUE(c->root->isEnabled());
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(fresh->bounds(), RectI(0, 0, 40, 20));
    EXPECT_EQ(fresh->get(39, 19), 0xFF00FF00u);
}

TEST_F(ContentAwareScale, CancelInTheBusySheetLeavesEverythingUnchanged) {
    openContents();
    auto mask = std::make_shared<Tiles>(LayerMasks::grey(255));
    mask->fill(RectI(20, 0, 20, 20), LayerMasks::grey(0));
    held->active->mask = mask;
    held->history().reset("New");
    const std::string hint = message();
    const std::vector<uint32_t> pixels = all();
    const std::vector<uint32_t> masked = mask->readRect(RectI(0, 0, casW, casH))->pixels();
    answer(std::pair<int64_t, int64_t>{60, 30});
    run();
    ASSERT_TRUE(BusySheet::current);
    BusySheet::current->stopClicked();
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(all(), pixels);
    EXPECT_EQ(held->active->mask->readRect(RectI(0, 0, casW, casH))->pixels(), masked);
    EXPECT_EQ(message(), hint);
}

} // namespace

namespace {

constexpr int64_t discW = 80;
constexpr int64_t discH = 60;
// Red and this grey have the same luminance, so the seam finder sees the
// striped block as flat as the ground and would take it first unspared.
constexpr uint32_t discGround = 0xFF4D4D4Du;
constexpr uint32_t discStripe = 0xFFFF0000u;
const RectI discBlock(2, 5, 12, 50);
constexpr int64_t discX = 56, discY = 30, discR = 12;

bool inDisc(int64_t x, int64_t y) { return (x - discX) * (x - discX) + (y - discY) * (y - discY) <= discR * discR; }

// Busy, and never the ground's or the stripes' colour.
uint32_t discTexture(int64_t x, int64_t y) {
    uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
    h ^= h >> 11;
    h *= 0x9E3779B1u;
    return 0xFF000000u | (0x80u + (h >> 25)) << 16 | ((h >> 8) & 0x7Fu) << 8 | (0x90u + ((h >> 16) & 0x6Fu));
}

uint32_t discPicture(int64_t x, int64_t y) {
    if (inDisc(x, y)) return discTexture(x, y);
    if (discBlock.contains(x, y) && (x - discBlock.x) % 2 == 0) return discStripe;
    return discGround;
}

} // namespace

TEST_F(ContentAwareScale, ATexturedDiscStaysRoundAProtectedAreaWholeAndTheMaskInStep) {
    // The block fully selected, faintly selected, and (to show what sparing does) not at all.
    for (const int coverage : {255, 100, 0}) {
        SCOPED_TRACE("coverage " + std::to_string(coverage));
        openLayers({paintedLayer(discW, discH, discPicture)}, discW, discH);
        // The mask's grey names the column each pixel came from.
        auto mask = std::make_shared<Tiles>(LayerMasks::grey(255));
        Bitmap32 columns(discW, discH);
        for (int64_t y = 0; y < discH; ++y)
            for (int64_t x = 0; x < discW; ++x) columns(x, y) = LayerMasks::grey(int(x * 3));
        mask->writeRect(0, 0, columns);
        held->active->mask = mask;
        if (coverage) {
            auto selection = std::make_shared<Selection>(discW, discH);
            for (int64_t y = discBlock.y; y < discBlock.bottom(); ++y)
                for (int64_t x = discBlock.x; x < discBlock.right(); ++x) selection->a[y * discW + x] = uint8_t(coverage);
            held->selection = selection;
        }
        held->history().reset("New");
        const std::shared_ptr<Bitmap32> source = activePixels().readRect(RectI(0, 0, discW, discH));

        EditMenu::contentAwareScale(*c, discW * 3 / 4, discH);
        ASSERT_TRUE(BusySheet::waitForAll());
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(held->history().undoTitle(), "Content-Aware Scale");
        const int64_t newW = discW * 3 / 4;
        ASSERT_EQ(activePixels().bounds(), RectI(0, 0, newW, discH));

        // Every pixel is the one of its row in the column its mask names, and the
        // columns keep their order: the mask went through the same seams.
        for (int64_t y = 0; y < discH; ++y) {
            int64_t last = -1;
            for (int64_t x = 0; x < newW; ++x) {
                const uint32_t grey = held->active->mask->get(x, y);
                ASSERT_EQ(grey >> 24, 0xFFu);
                const int64_t from = int64_t(grey & 0xFFu) / 3;
                ASSERT_EQ(int64_t(grey & 0xFFu) % 3, 0) << x << "," << y;
                ASSERT_GT(from, last) << x << "," << y;
                ASSERT_EQ(activePixels().get(x, y), (*source)(from, y)) << x << "," << y;
                last = from;
            }
        }

        // The disc's box, right of the block.
        int64_t left = newW, right = -1, top = discH, bottom = -1;
        for (int64_t y = 0; y < discH; ++y)
            for (int64_t x = 20; x < newW; ++x) {
                const uint32_t p = activePixels().get(x, y);
                if (p == discGround || p == discStripe) continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        const double wide = double(right - left + 1), high = double(bottom - top + 1);
        EXPECT_EQ(high, double(2 * discR + 1));
        EXPECT_NEAR(wide / high, 1.0, 0.03);

        // The block's stripes, still side by side at every row when spared.
        int64_t stripes = 0;
        for (int64_t x = 0; x < 20; ++x)
            if (activePixels().get(x, discBlock.y + 10) == discStripe) ++stripes;
        if (coverage) {
            EXPECT_EQ(stripes, 6);
            for (int64_t y = discBlock.y; y < discBlock.bottom(); ++y)
                for (int64_t i = 0; i < discBlock.w; ++i)
                    ASSERT_EQ(activePixels().get(i, y), (*source)(discBlock.x + i, y)) << i << "," << y;
        } else {
            EXPECT_LT(stripes, 6) << "unspared, the flat block gives way first";
        }
        closeAllPictures();
        c = nullptr;
    }
}
