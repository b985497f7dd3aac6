// Edit > Fill Foreground, Fill…, Stroke… and Define Pattern through a real
// window, and the answers the Fill and Stroke dialogs give.
#include "AppTestSupport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/FillDialog.hpp"
#include "VintorPicture/Dialogs/StrokeDialog.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Window/FillCommands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QComboBox>
#include <algorithm>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Runs the fill, stroke and define-pattern commands on a real picture window and compares pixels,
// undo title, history position and status message with what is expected. A test calls window()
// first, because it sets the controller that the layer, selection and message helpers reach
// through. Dialogs are answered without a user in two ways: a prepared callback that works the
// form, or a queue of plain answers where 1 stands for OK and 0 for Cancel. Both are shared static
// state, as is the pattern library, so they are cleared after each test. Several tests work out
// the expected pixels by calling the engine directly and then require the command to give the
// same.
class FillCommands : public ::testing::Test {
protected:
    // The prepared callbacks capture locals of the test by reference and outlive it in static
    // storage. Left in place, the next dialog of another test would call into variables that no
    // longer exist.
    void TearDown() override {
        UIAnswers::prepared<FillDialog::Prepare>() = nullptr;
        UIAnswers::prepared<StrokeDialog::Prepare>() = nullptr;
        UIAnswers::prepared<TextDialog::Prepare>() = nullptr;
        UIAnswers::queued.clear();
        PatternLibrary::setLibraryForTesting(std::nullopt);
        closeAllPictures();
    }

    // The pixel loops below count to 40 and 30 as literals, so changing these defaults means
    // changing them too. The controller is only borrowed here; closeAllPictures ends its window.
    PictureWindowController& window(int64_t w = 40, int64_t h = 30) {
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(std::make_shared<Document>(w, h)));
        c = d->pictureController();
        // The opened state, so each command's step is the one to undo.
        c->doc().history().reset("New");
        return *c;
    }
    // Adds a layer and paints the whole canvas on it, straight in the model. The tests count on
    // the added layer being the one the next command works on. Colour 0 leaves it transparent.
    std::shared_ptr<RasterLayer> filledLayer(uint32_t colour) {
        auto layer = c->doc().add(std::make_shared<RasterLayer>());
        layer->pixels->fill(c->doc().canvas(), colour);
        return layer;
    }
    // Writes the selection into the model directly, with a rectangle given as left, top, width and
    // height.
    void select(const RectI& r) { c->doc().selection = Select::rect(c->doc().width(), c->doc().height(), r); }
    std::string message() const { return c->statusBar->message().toStdString(); }

    PictureWindowController* c = nullptr;
    // A member of the fixture, so it exists before the test body and is destroyed only after
    // TearDown has closed the pictures.
    UserStoreSandbox store;
};

// Multiplying by 0x010101 copies the level into red, green and blue: 77 is 0x4D and gives
// 0xFF4D4D4D. Levels outside 0 to 255 would spill into the neighbouring channel.
uint32_t fillGrey(int l) { return 0xFF000000u | uint32_t(l) * 0x010101u; }

} // namespace

TEST_F(FillCommands, FillDialogAnswersItsContents) {
    struct Case {
        int contents;
        uint32_t colour;
        bool pattern;
    };
    // Indices 0 and 1 give the two colours passed to run, 2 to 4 give black, mid grey and white,
    // and 5 asks for a pattern while the colour stays the first one passed.
    const Case cases[] = {{0, 0xFF112233u, false}, {1, 0xFF445566u, false}, {2, 0xFF000000u, false},
                          {3, 0xFF808080u, false}, {4, 0xFFFFFFFFu, false}, {5, 0xFF112233u, true}};
    for (const Case& k : cases) {
        UIAnswers::prepared<FillDialog::Prepare>() = [&](FillDialog::Form& form) {
            form.contents->setCurrentIndex(k.contents);
            // Set in every case, so the first five show that a chosen pattern is left out of the
            // answer unless the contents ask for one.
            form.pattern->setCurrentIndex(2);
            form.opacity->setText("50%");
            form.ok();
        };
        const std::optional<FillAnswer> answer = FillDialog::run(0xFF112233u, 0xFF445566u);
        ASSERT_TRUE(answer) << k.contents;
        EXPECT_EQ(answer->colour, k.colour) << k.contents;
        EXPECT_EQ(answer->pattern, k.pattern ? std::optional<int64_t>(2) : std::nullopt) << k.contents;
        // Half of 255 is 127.5, and the fraction is dropped.
        EXPECT_EQ(answer->opacity, 127);
        EXPECT_EQ(answer->mode, BlendMode::normal);
    }
    UIAnswers::prepared<FillDialog::Prepare>() = [](FillDialog::Form& form) { form.cancel(); };
    EXPECT_FALSE(FillDialog::run(0xFF000000u, 0xFFFFFFFFu));
    // A prepared OK answers with the defaults without asking.
    UIAnswers::prepared<FillDialog::Prepare>() = [](FillDialog::Form&) { ADD_FAILURE() << "asked although an answer was prepared"; };
    // The queue goes before the callback: the first run takes the 1 and answers OK, the last run
    // of this test takes the 0 and answers Cancel.
    UIAnswers::queued = {1, 0};
    const std::optional<FillAnswer> prepared = FillDialog::run(0xFF010203u, 0xFFFFFFFFu);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->colour, 0xFF010203u);
    EXPECT_EQ(prepared->opacity, 255);
    EXPECT_FALSE(FillDialog::run(0xFF010203u, 0xFFFFFFFFu));
}

TEST_F(FillCommands, FillDialogsPatternMenuIsUsableOnlyForAPatternFill) {
    std::vector<bool> enabled;
    UIAnswers::prepared<FillDialog::Prepare>() = [&](FillDialog::Form& form) {
        // Opens on the first choice, then through every choice and back.
        enabled.push_back(form.pattern->isEnabled());
        // Index 5 is the pattern choice. The state is read right after each change, so the menu
        // has to follow the choice at once and in both directions.
        for (int contents : {5, 3, 5, 0}) {
            form.contents->setCurrentIndex(contents);
            enabled.push_back(form.pattern->isEnabled());
        }
        form.cancel();
    };
    EXPECT_FALSE(FillDialog::run(0xFF000000u, 0xFFFFFFFFu));
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, true, false}));
}

TEST_F(FillCommands, StrokeDialogForcesTheColourOpaque) {
    UIAnswers::prepared<StrokeDialog::Prepare>() = [](StrokeDialog::Form& form) {
        // Half transparent on purpose: only the alpha may change in the answer, from 0x80 to 0xFF.
        form.colour->setColour(0x80123456u);
        // A comma is accepted as the decimal sign, so this reads as 2.5.
        form.width->setText("2,5");
        form.location->setCurrentIndex(2);
        selectTag(form.mode, rawValue(BlendMode::multiply));
        form.ok();
    };
    const std::optional<StrokeAnswer> answer = StrokeDialog::run(0xFF000000u);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->colour, 0xFF123456u);
    EXPECT_DOUBLE_EQ(answer->width, 2.5);
    EXPECT_EQ(answer->location, 2);
    EXPECT_EQ(answer->mode, BlendMode::multiply);
    EXPECT_EQ(answer->opacity, 255);
}

TEST_F(FillCommands, FillForegroundOnLayersAndTheirRefusals) {
    window();
    c->setForeColour(0xFFFF0000u);
    // A hidden layer is filled all the same.
    auto hidden = filledLayer(0);
    hidden->visible = false;
    select(RectI(2, 2, 5, 5));
    Commands::run(Cmd::fillForeground, *c);
    EXPECT_EQ(c->doc().history().undoTitle(), "Fill");
    EXPECT_EQ(hidden->pixels->get(3, 3), 0xFFFF0000u);
    EXPECT_EQ(hidden->pixels->get(10, 10), 0u);

    // Taken after the one fill that succeeds. Both refusals below must leave the position here,
    // and so must adding the group layer, which makes no step of its own.
    const int64_t steps = c->doc().history().position();
    hidden->lockPixels = true;
    Commands::run(Cmd::fillForeground, *c);
    EXPECT_EQ(message(), "This layer's pixels are locked.");
    // The group becomes the layer to fill, and it has no pixels, so the refusal is a different one
    // from the locked layer's.
    c->doc().add(std::make_shared<GroupLayer>());
    Commands::run(Cmd::fillBackground, *c);
    EXPECT_EQ(message(), "Choose a layer with pixels to fill.");
    EXPECT_EQ(c->doc().history().position(), steps);
}

TEST_F(FillCommands, MenuActionsReachTheCommands) {
    window();
    auto layer = filledLayer(0);
    c->setBackColour(0xFF0000FFu);
    for (const char* action : {"fillForeground:", "fillBackground:", "fillDialog:", "strokeSelection:", "definePattern:"})
        EXPECT_NE(Commands::registry().find(action), nullptr) << action;
    select(RectI(1, 1, 3, 3));
    EXPECT_TRUE(Commands::perform(c, CommandInfo{"fillBackground:", 0, {}}));
    EXPECT_EQ(layer->pixels->get(2, 2), 0xFF0000FFu);
    // Cancel in the Stroke dialog ends the command without a step.
    const int64_t steps = c->doc().history().position();
    // The queue must be empty at the end, which proves that the dialog was really reached and took
    // the 0. A command refused earlier would also leave the history alone, but the answer would
    // still be waiting.
    UIAnswers::queued = {0};
    EXPECT_TRUE(Commands::perform(c, CommandInfo{"strokeSelection:", 0, {}}));
    EXPECT_EQ(c->doc().history().position(), steps);
    EXPECT_TRUE(UIAnswers::queued.empty());
}

TEST_F(FillCommands, LockedTransparencyFillsOnlyPixelsWithAlphaButTheMaskIsFilledWhole) {
    window();
    c->setForeColour(0xFFFF0000u);
    auto layer = filledLayer(0);
    // Only the four left columns get alpha, at half strength. Column 1 must turn red and keep
    // 0x80, while column 20 must stay fully transparent.
    layer->pixels->fill(RectI(0, 0, 4, 30), 0x8000FF00u);
    layer->lockAlpha = true;
    Commands::run(Cmd::fillForeground, *c);
    EXPECT_EQ(layer->pixels->get(1, 5) >> 24, 0x80u);
    EXPECT_EQ(layer->pixels->get(1, 5) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(layer->pixels->get(20, 5), 0u);

    // The transparency lock stays on while the mask is edited, yet the selected part of the mask
    // is painted. Pure red arrives there as its luminance, 77, and the pixel outside the selection
    // stays white.
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    c->doc().editMask = true;
    select(RectI(10, 10, 6, 6));
    Commands::run(Cmd::fillForeground, *c);
    EXPECT_EQ(layer->mask->get(12, 12), fillGrey(77));
    EXPECT_EQ(layer->mask->get(2, 2), 0xFFFFFFFFu);
}

TEST_F(FillCommands, QuickMaskIsFilledWithoutAnActiveLayer) {
    window();
    Document& d = c->doc();
    d.active = nullptr;
    d.quickMask = std::make_shared<Tiles>(0xFF000000u);
    c->setForeColour(0xFFFFFFFFu);
    Commands::run(Cmd::fillForeground, *c);
    // The last pixel of the 40 by 30 canvas: with no selection, the fill reaches all the way to
    // the corner.
    EXPECT_EQ(d.quickMask->get(39, 29), 0xFFFFFFFFu);
    EXPECT_EQ(d.history().undoTitle(), "Fill");
}

TEST_F(FillCommands, PatternFillUsesHalfOpacityAndNormalWhateverTheMode) {
    window();
    auto layer = filledLayer(0xFF204060u);
    select(RectI(3, 4, 20, 12));
    // The expected pixels come from the engine with opacity 127 and normal mode, although the form
    // below chooses difference. Using the chosen mode would give other pixels.
    Tiles expected(0);
    expected.fill(c->doc().canvas(), 0xFF204060u);
    Fills::pattern(expected, c->doc().canvas(), *FillMenu::patternBitmap(7), c->doc().selection, 127, BlendMode::normal,
                   false);
    UIAnswers::prepared<FillDialog::Prepare>() = [](FillDialog::Form& form) {
        form.contents->setCurrentIndex(5);
        form.pattern->setCurrentIndex(7);
        selectTag(form.mode, rawValue(BlendMode::difference));
        form.opacity->setText("50");
        form.ok();
    };
    Commands::run(Cmd::fillDialog, *c);
    EXPECT_EQ(c->doc().history().undoTitle(), "Fill");
    // The second count keeps the first one honest: if neither side painted anything, no pixel
    // would differ and the comparison would prove nothing.
    int64_t differ = 0, changed = 0;
    for (int64_t y = 0; y < 30; ++y)
        for (int64_t x = 0; x < 40; ++x) {
            differ += layer->pixels->get(x, y) != expected.get(x, y);
            changed += layer->pixels->get(x, y) != 0xFF204060u;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(changed, 0);

    // On a grey plane the pattern's grey copy is laid down.
    Document& d = c->doc();
    d.quickMask = std::make_shared<Tiles>(0xFF000000u);
    const std::shared_ptr<const Bitmap32> wood = FillMenu::patternBitmap(7);
    // Pattern 7 must have real colour in it. If its grey copy were identical, the comparison below
    // could not tell which of the two was laid down.
    ASSERT_NE(grayPattern(*wood)->pixels(), wood->pixels());
    Tiles greyExpected(0xFF000000u);
    Fills::pattern(greyExpected, d.canvas(), *grayPattern(*wood), d.selection, 127, BlendMode::normal,
                   false);
    // The callback from above is still prepared, so the dialog gives the same answers again; only
    // the target has changed, from the layer to the quick mask.
    Commands::run(Cmd::fillDialog, *c);
    for (int64_t y = 0; y < 30; ++y)
        for (int64_t x = 0; x < 40; ++x) ASSERT_EQ(d.quickMask->get(x, y), greyExpected.get(x, y)) << x << "," << y;
}

TEST_F(FillCommands, StrokeNeedsASelectionAndPaintsAChannelGrey) {
    window();
    Document& d = c->doc();
    filledLayer(0);
    Commands::run(Cmd::strokeSelection, *c);
    EXPECT_EQ(message(), "Select something first: the line goes round the selection's edge.");

    select(RectI(8, 8, 12, 10));
    d.channels.push_back(AlphaChannel::of(nullptr, "Alpha 1"));
    d.editChannel = 0;
    Tiles expected(0);
    // Copied before the command runs, whatever the new channel holds, so the expected stroke
    // starts from the same pixels as the real one.
    expected.writeRect(0, 0, *d.channels[0]->pixels->readRect(d.canvas()));
    // Width 3, location 1 and full opacity are what a queued OK answers. The red foreground
    // reaches the channel as grey 77.
    Fills::stroke(expected, *d.selection, 3, 1, fillGrey(77), 255, BlendMode::normal, false);
    c->setForeColour(0xFFFF0000u);
    UIAnswers::queued = {1};
    Commands::run(Cmd::strokeSelection, *c);
    EXPECT_EQ(d.history().undoTitle(), "Stroke");
    const Tiles& channel = *d.channels[0]->pixels;
    EXPECT_EQ(channel.get(8, 8), fillGrey(77));
    for (int64_t y = 0; y < 30; ++y)
        for (int64_t x = 0; x < 40; ++x) ASSERT_EQ(channel.get(x, y), expected.get(x, y)) << x << "," << y;
}

TEST_F(FillCommands, DefinePatternKeepsTheLimitAndProposesTheNextNumber) {
    // Wide enough to hold a selection one pixel over the limit of 2048.
    window(2100, 120);
    filledLayer(0xFF336699u);
    auto tiny = std::make_shared<Bitmap32>(2, 2);
    PatternLibrary::setLibraryForTesting(std::vector<PatternLibrary::Pattern>{{"a", tiny}, {"b", tiny}});
    QString proposed;
    UIAnswers::prepared<TextDialog::Prepare>() = [&](TextDialog::Form& form) {
        proposed = form.field->text();
        form.ok();
    };
    select(RectI(0, 0, 2049, 100));
    Commands::run(Cmd::definePattern, *c);
    EXPECT_EQ(message(), "Patterns can be up to 2048 pixels wide and high. Select a smaller area first.");
    // Still empty, so the refusal came before any name was asked for.
    EXPECT_TRUE(proposed.isEmpty());

    select(RectI(10, 10, 2048, 100));
    Commands::run(Cmd::definePattern, *c);
    // The built-in patterns and the two set for this test are counted, and the new one comes next:
    // with 10 built in, the name would be “Pattern 13”.
    const std::string name = "Pattern " + std::to_string(Fills::builtIn().size() + 3);
    EXPECT_EQ(proposed.toStdString(), name);
    EXPECT_EQ(message(), "Saved the pattern “" + name + "”. Use it from Edit > Fill or the Paint Bucket.");
    const std::vector<PatternLibrary::Pattern> users = PatternLibrary::user();
    // The two patterns set for the test are not among the user's own. The full list runs built-in
    // patterns, then those two, then the saved one, which is why index 1000 gives the saved one
    // below.
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].pattern->w, 2048);
    EXPECT_EQ((*users[0].pattern)(5, 5), 0xFF336699u);

    // The ends of the list: below 0 reads as the first, past the end as the last.
    EXPECT_EQ(FillMenu::patternBitmap(-3), Fills::builtIn().front().pattern);
    EXPECT_EQ(FillMenu::patternBitmap(1000), users[0].pattern);
    EXPECT_EQ(FillMenu::patternBitmap(int64_t(Fills::builtIn().size())), tiny);
}

TEST_F(FillCommands, DefinePatternSaysSoWhenTheStoreFails) {
    window();
    filledLayer(0xFF336699u);
    // The store's folder cannot be made under a plain file.
    const QString blocker = store.folder.filePath("plain-file");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ::setenv("XDG_CONFIG_HOME", blocker.toUtf8().constData(), 1);
    // Must follow the change of the variable, so that the settings are opened afresh under the
    // blocked folder and not kept from the sandbox.
    UserDefaults::resetStandardForTesting();
    UIAnswers::prepared<TextDialog::Prepare>() = [](TextDialog::Form& form) {
        form.field->setText("Bricks");
        form.ok();
    };
    Commands::run(Cmd::definePattern, *c);
    EXPECT_EQ(message(), "The pattern “Bricks” could not be saved.");
}

TEST(FillGreyPattern, LuminanceReplacesTheColourAndAlphaStays) {
    const Bitmap32 pattern(3, 1, {0x80FF0000u, 0xFF00FF00u, 0x000000FFu});
    const std::shared_ptr<Bitmap32> grey = grayPattern(pattern);
    // Red, green and blue weigh 77, 149 and 29, or 0x4D, 0x95 and 0x1D. The blue pixel has alpha 0
    // and its colour is converted all the same.
    EXPECT_EQ(grey->pixels(), (std::vector<uint32_t>{0x804D4D4Du, 0xFF959595u, 0x001D1D1Du}));
}
