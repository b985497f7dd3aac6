// Edit > Content-Aware Scale through a real window: its refusals, the dialog,
// the busy sheet, the write-back with the carried mask, one step.
#include "TestHosts.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Edit/LayerMasks.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/App/Commands.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/ContentAwareScaleDialog.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/EditCommands.hpp"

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
        ContentAwareScaleDialog::prepare = nullptr;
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
        ContentAwareScaleDialog::prepare = [this, size](ContentAwareScaleDialog::Form& form) {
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
    ContentAwareScaleDialog::prepare = nullptr;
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
