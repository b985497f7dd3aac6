// The brush preset pop-up: its items, its selection and what choosing does.
#include "VintorPicture/Panels/BrushPresetPopup.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/Presets.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "AppTestSupport.hpp"
#include "TestHosts.hpp"

#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vintor {
namespace {

// Records what the pop-up asks of its window.
class PresetPopupHost : public AppTests::TestToolHost {
public:
    PresetPopupHost() : TestToolHost(16, 16) {}
    // The base class still records the message; the flag is kept beside it, so entry i of
    // `goodToasts` belongs to message i.
    void toast(const std::string& message, bool good) override {
        TestToolHost::toast(message, good);
        goodToasts.push_back(good);
    }
    std::vector<bool> goodToasts;
};

// A brush tool, its host and a stand-in bar that holds the latest pop-up,
// over a store in a temporary folder.
class BrushPresetPopupTest : public testing::Test {
protected:
    void SetUp() override {
        tool->host = host->handle();
    }
    void TearDown() override {
        // The hook set by `answerPrompt` captures this fixture, so it must be gone before the
        // fixture is. The pop-up is deleted directly, and `settle` then lets the deferred
        // deletions of earlier pop-ups run.
        UIAnswers::prepared<TextDialog::Prepare>() = nullptr;
        delete popup.data();
        AppTests::settle();
    }

    // Builds the pop-up as the bar would; the bar's rebuild replaces it.
    void build() {
        // The rebuild is called from inside the old pop-up's own signal, so that pop-up is deleted
        // later instead of at once, which would destroy the sender in mid-signal.
        if (popup) popup->deleteLater();
        popup = presetPopup(tool, [this] {
            // Counts rebuilds asked for by the pop-up; the test's own first `build()` is not
            // included.
            ++rebuilds;
            build();
        }, host->handle());
    }
    // Chooses the item with that text as the user would.
    void choose(const QString& text) {
        const int index = popup->findText(text);
        // A fatal assertion leaves only this helper, not the test that called it, but it does stop
        // a missing item from being activated as index -1.
        ASSERT_GE(index, 0) << text.toStdString();
        popup->setCurrentIndex(index);
        Q_EMIT popup->activated(index);
        AppTests::settle();
    }
    // Answers the name prompt: OK with the proposed name, or Cancel.
    void answerPrompt(bool ok) {
        // Stays in force for later prompts until it is replaced or TearDown clears it. The
        // proposed name is read before the form is closed.
        UIAnswers::prepared<TextDialog::Prepare>() = [this, ok](TextDialog::Form& form) {
            proposed = form.field->text();
            ok ? form.ok() : form.cancel();
        };
    }
    QStringList titles() const {
        QStringList out;
        for (int i = 0; i < popup->count(); ++i) out << popup->itemText(i);
        return out;
    }
    // The values a brush carries, its preset name aside.
    static BrushPresets::Preset shapeOf(const BrushSettings& brush) { return BrushPresets::from("", brush); }

    // Declared first, so the temporary store exists before the host and the tool are made and
    // outlives them.
    AppTests::UserStoreSandbox sandbox;
    std::shared_ptr<PresetPopupHost> host = std::make_shared<PresetPopupHost>();
    std::shared_ptr<PaintTool> tool = std::make_shared<PaintTool>(false);
    QPointer<QComboBox> popup;
    int rebuilds = 0;
    QString proposed;
};

// Positions matter below: Soft Round is 0, Chalk is 4, and with thirteen built-ins the first user
// preset lands at 13.
const QStringList bpBuiltInTitles = {"Soft Round", "Hard Round", "Airbrush", "Calligraphy", "Chalk",
                                     "Charcoal",   "Bristle",    "Spatter",  "Foliage",     "Grass",
                                     "Stars",      "Clouds",     "Square"};

TEST_F(BrushPresetPopupTest, ListsThePresetsThenTheCommands) {
    build();
    QStringList expected = bpBuiltInTitles;
    // The separator has an empty text and counts as an item, so without user presets the list has
    // 13 + 3 = 16 entries.
    expected << "" << "Brush Settings…" << "Save Brush as Preset…";
    EXPECT_EQ(titles(), expected);
    EXPECT_EQ(popup->currentIndex(), 0);
    EXPECT_EQ(popup->toolTip(), "Brush presets: the brush's shape and how it behaves");
    EXPECT_EQ(popup->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(popup->font().pixelSize(), 11);
}

TEST_F(BrushPresetPopupTest, AnUnknownPresetShowsSoftRoundAndLeavesTheBrush) {
    tool->brush.preset = "Gone Missing";
    const BrushPresets::Preset before = shapeOf(tool->brush);
    build();
    EXPECT_EQ(popup->currentIndex(), 0);
    EXPECT_EQ(popup->currentText(), "Soft Round");
    // Falling back to Soft Round is display only. Merely building the pop-up must not write its
    // values or its name into the brush.
    EXPECT_EQ(shapeOf(tool->brush), before);
    EXPECT_EQ(tool->brush.preset, "Gone Missing");
}

TEST_F(BrushPresetPopupTest, ChoosingAPresetSetsTheBrushAndRedrawsItsOutline) {
    tool->brush.size = 64;
    build();
    choose("Charcoal");
    ASSERT_NE(tool->brush.tip, nullptr);
    EXPECT_EQ(tool->brush.tip->name, "Charcoal");
    EXPECT_EQ(tool->brush.preset, "Charcoal");
    // A preset leaves the brush size alone, so the 64 set above survives.
    EXPECT_EQ(tool->brush.size, 64);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(popup->currentText(), "Charcoal");
    EXPECT_EQ(host->pointerRefreshes, 1);
    EXPECT_TRUE(host->commands.empty());
}

TEST_F(BrushPresetPopupTest, SaveThenDeleteAUserPreset) {
    build();
    answerPrompt(true);
    choose("Save Brush as Preset…");
    // The proposal is "My " followed by the current preset's name.
    EXPECT_EQ(proposed, "My Soft Round");
    EXPECT_EQ(tool->brush.preset, "My Soft Round");
    EXPECT_EQ(popup->itemText(13), "My Soft Round (mine)");
    EXPECT_EQ(popup->currentIndex(), 13);
    EXPECT_EQ(titles().last(), "Delete \u201CMy Soft Round\u201D");
    ASSERT_EQ(BrushPresets::user().size(), 1u);
    // The expected preset is made from the brush's present values, with the name and the user flag
    // that saving adds.
    EXPECT_EQ(BrushPresets::user()[0], [&] {
        BrushPresets::Preset p = shapeOf(tool->brush);
        p.name = "My Soft Round";
        p.mine = true;
        return p;
    }());
    EXPECT_EQ(host->pointerRefreshes, 1);

    const BrushPresets::Preset before = shapeOf(tool->brush);
    choose("Delete \u201CMy Soft Round\u201D");
    EXPECT_TRUE(BrushPresets::user().empty());
    // Deleting takes away the stored preset, not the brush's shape; only the name goes back to
    // Soft Round.
    EXPECT_EQ(shapeOf(tool->brush), before);
    EXPECT_EQ(tool->brush.preset, "Soft Round");
    EXPECT_EQ(popup->currentIndex(), 0);
    EXPECT_EQ(popup->findText("My Soft Round (mine)"), -1);
    EXPECT_FALSE(titles().last().startsWith("Delete"));
    // One rebuild for the save and one for the delete.
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(host->pointerRefreshes, 2);
}

TEST_F(BrushPresetPopupTest, AUserPresetNamedLikeABuiltInOne) {
    BrushSettings odd;
    odd.hardness = 0.33;
    BrushPresets::save(BrushPresets::from("Chalk", odd));
    tool->brush.preset = "Chalk";
    build();
    // With the name in both lists the built-in at index 4 is selected, yet the delete command is
    // still offered, because a user preset of that name exists. Deleting must then remove the
    // user's one and leave the built-in.
    EXPECT_EQ(popup->currentIndex(), 4);
    EXPECT_EQ(popup->itemText(13), "Chalk (mine)");
    EXPECT_EQ(titles().last(), "Delete \u201CChalk\u201D");

    choose("Delete \u201CChalk\u201D");
    EXPECT_TRUE(BrushPresets::user().empty());
    EXPECT_EQ(popup->findText("Chalk"), 4);
    EXPECT_EQ(popup->findText("Chalk (mine)"), -1);
    EXPECT_EQ(popup->count(), 13 + 3);
}

TEST_F(BrushPresetPopupTest, ACancelledSaveChangesNothingButRebuilds) {
    // Something is stored beforehand, so an unchanged store is told apart from an empty one.
    BrushPresets::save(BrushPresets::from("Existing", BrushSettings()));
    tool->brush.hardness = 0.42;
    const BrushPresets::Preset before = shapeOf(tool->brush);
    const std::vector<BrushPresets::Preset> stored = BrushPresets::user();
    build();
    answerPrompt(false);
    choose("Save Brush as Preset…");
    EXPECT_EQ(proposed, "My Soft Round");
    EXPECT_EQ(BrushPresets::user(), stored);
    EXPECT_EQ(shapeOf(tool->brush), before);
    EXPECT_EQ(tool->brush.preset, "Soft Round");
    // Choosing the command made it the pop-up's current item; the rebuild is what puts the
    // preset's name back, even after a cancel.
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(popup->currentText(), "Soft Round");
}

TEST_F(BrushPresetPopupTest, PresetsShowTheirPicturesAtHalfSize) {
    build();
    EXPECT_EQ(popup->iconSize(), QSize(66, 20));
    for (int i = 0; i < 13; ++i) {
        const QIcon icon = popup->itemIcon(i);
        ASSERT_FALSE(icon.isNull()) << i;
        const QList<QSize> sizes = icon.availableSizes();
        ASSERT_FALSE(sizes.isEmpty()) << i;
        // Asking for 66 x 20 at a ratio of 2 must give the full 132 x 40 pixels, which shows that
        // the icon was not reduced to its shown size.
        EXPECT_EQ(icon.pixmap(QSize(66, 20), 2.0).size(), QSize(132, 40)) << i;
    }
    EXPECT_TRUE(popup->itemIcon(popup->findText("Save Brush as Preset…")).isNull());
}

TEST_F(BrushPresetPopupTest, ASaveThatStoresNothingIsToldAndKeepsTheName) {
    // Not a number cannot be stored, so the save must refuse, say why, keep the old preset name
    // and still rebuild.
    tool->brush.spacing = std::numeric_limits<double>::quiet_NaN();
    build();
    answerPrompt(true);
    choose("Save Brush as Preset…");
    EXPECT_TRUE(BrushPresets::user().empty());
    EXPECT_EQ(tool->brush.preset, "Soft Round");
    ASSERT_EQ(host->toasts.size(), 1u);
    EXPECT_EQ(host->toasts[0], "The brush preset was not saved: one of its values is not a number.");
    EXPECT_EQ(host->goodToasts, std::vector<bool>{false});
    EXPECT_EQ(popup->findText("My Soft Round (mine)"), -1);
    EXPECT_EQ(rebuilds, 1);

    // In self-check mode the preset goes to the run's own store, and nothing is told.
    AppTests::UserStoreSandbox::selfCheck(true);
    tool->brush.spacing = 0.1;
    choose("Save Brush as Preset…");
    AppTests::UserStoreSandbox::selfCheck(false);
    EXPECT_EQ(host->toasts.size(), 1u);
    EXPECT_EQ(tool->brush.preset, "My Soft Round");
}

TEST_F(BrushPresetPopupTest, BrushSettingsRebuildsThenOpensTheSheet) {
    tool->brush.preset = "Grass";
    build();
    choose("Brush Settings…");
    EXPECT_EQ(rebuilds, 1);
    // The rebuild brings the pop-up back from the command's item to the brush's preset, and the
    // sheet is requested as a single window command.
    EXPECT_EQ(popup->currentText(), "Grass");
    ASSERT_EQ(host->commands.size(), 1u);
    EXPECT_EQ(host->commands[0], std::make_pair(std::string("brushSettings:"), int64_t(0)));
    EXPECT_EQ(tool->brush.preset, "Grass");
}

} // namespace
} // namespace vintor
