// The gradient editor: its rows and their order, Add Stop, removing stops,
// saving a preset from OK, and Edit the gradient in a window.

#include "AppTestSupport.hpp"
#include "TestHosts.hpp"

#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/GradientEditor.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/GradientPresets.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

using GeStops = std::vector<GradientStop>;

// Colours are written 0xAARRGGBB, so both constants are fully opaque. Tests that need a
// see-through colour write it out, as in 0x40FF0000.
constexpr uint32_t geRed = 0xFFFF0000, geBlue = 0xFF0000FF;

// What the rows show: each row's name, its number and its well's colour.
struct GeShown {
    std::string name;
    std::string field;
    uint32_t colour;
    // Lets a test compare whole lists of rows at once. The number is compared as text, so "20.0"
    // would not pass for "20".
    bool operator==(const GeShown&) const = default;
};

// Reads the widgets and not e.stops. Tests check the two separately, so a row that has fallen out
// of step with the stop behind it is caught.
std::vector<GeShown> geShown(const GradientEditor& e) {
    std::vector<GeShown> out;
    for (const GradientEditor::Row& r : e.rows)
        out.push_back({r.place->name->text().toStdString(), r.place->field->text().toStdString(), r.well->colour()});
    return out;
}

// The prepared answers are shared by the whole process, so what one test installs would still
// answer an editor opened by the next.
class GradientEditorTest : public ::testing::Test {
protected:
    void TearDown() override {
        // geRunWith leaves its closure installed when it returns, so this is where it is taken
        // out.
        UIAnswers::prepared<GradientEditor::Prepare>() = nullptr;
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
    AppTests::UserStoreSandbox sandbox;
};

TEST_F(GradientEditorTest, RowsFollowPlaceOrderAndTheGivenGradientStays) {
    // Two stops share 0.2, blue listed before green. The rows must keep that order between equals,
    // so the sort has to be stable: blue, green, then red at 80.
    const Gradient given({{0.8, geRed}, {0.2, geBlue}, {0.2, 0xFF00FF00}});
    GradientEditor e(given);
    EXPECT_EQ(geShown(e), (std::vector<GeShown>{{"Stop 1 at", "20", geBlue},
                                                 {"Stop 2 at", "20", 0xFF00FF00},
                                                 {"Stop 3 at", "80", geRed}}));
    // The editor orders a copy of its own. The gradient passed in still begins with the stop at
    // 0.8.
    EXPECT_EQ(given.stops, (GeStops{{0.8, geRed}, {0.2, geBlue}, {0.2, 0xFF00FF00}}));
    EXPECT_EQ(e.name->text(), "My gradient");
    EXPECT_FALSE(e.saveAsPreset->isChecked());
}

TEST_F(GradientEditorTest, PlacesShowAsWholePercentsHalvesAwayFromZero) {
    // The halves are the telling cases: 0.125 is 12.5 percent and shows 13, and 0.005 is 0.5
    // percent and shows 1. Rounding halves to even would give 12 and 0 instead.
    const std::pair<double, const char*> cases[] = {{0.125, "13"}, {0.004, "0"}, {0.005, "1"}, {1, "100"}};
    for (const auto& [at, shown] : cases) {
        GradientEditor e(Gradient({{at, geRed}, {1, geBlue}}));
        EXPECT_EQ(e.rows[0].place->field->text().toStdString(), shown) << at;
    }
}

// Sliding and typing treat order differently. While a slider moves, the rows stay where they are
// even when a stop passes its neighbour; a typed place sorts the stops again and renumbers the
// rows.
TEST_F(GradientEditorTest, TheSliderKeepsRowNumbersAndTypingRenumbers) {
    {
        GradientEditor e(Gradient({{0.8, geRed}, {0.2, geBlue}}));
        const Bitmap32 before = e.previewPixels();
        // Rows open in place order, so row 0 is the blue stop at 0.2, although it was given
        // second.
        ParamRow* first = e.rows[0].place;
        first->slider->setPosition(0.9);
        first->slid();
        // The callback is tested first because it may be unset.
        if (first->slider->released) first->slider->released();
        // Blue has passed red but is still first, so the stops now run 0.9, 0.8. Code that reads
        // stops or gradient() after a slide cannot count on rising places.
        EXPECT_EQ(e.stops, (GeStops{{0.9, geBlue}, {0.8, geRed}}));
        EXPECT_EQ(geShown(e), (std::vector<GeShown>{{"Stop 1 at", "90", geBlue}, {"Stop 2 at", "80", geRed}}));
        EXPECT_NE(e.previewPixels().pixels(), before.pixels()) << "the preview follows the slider";
        EXPECT_EQ(e.gradient()->stops, e.stops);
    }
    {
        GradientEditor e(Gradient({{0.8, geRed}, {0.2, geBlue}}));
        e.rows[0].place->field->setText("90");
        e.rows[0].place->typed();
        // The same move, typed: blue goes from 0.2 to 90 percent, past red at 0.8, and so becomes
        // Stop 2.
        EXPECT_EQ(e.stops, (GeStops{{0.8, geRed}, {0.9, geBlue}}));
        EXPECT_EQ(geShown(e), (std::vector<GeShown>{{"Stop 1 at", "80", geRed}, {"Stop 2 at", "90", geBlue}}));
    }
}

TEST_F(GradientEditorTest, AddStopPutsTheOpaqueMiddleColourAfterStopsAtTheMiddle) {
    GradientEditor e(Gradient({{0, 0xFF000000}, {1, 0xFFFFFFFF}}));
    e.addButton->click();
    // Halfway between 0x00 and 0xFF is 127.5, which comes out as 0x80 in each colour channel. The
    // new stop lands between the two ends, and the rows are made again to match.
    EXPECT_EQ(e.stops, (GeStops{{0, 0xFF000000}, {0.5, 0xFF808080}, {1, 0xFFFFFFFF}}));
    ASSERT_EQ(e.rows.size(), 3u);
    EXPECT_EQ(e.rows[1].place->name->text(), "Stop 2 at");

    // A see-through middle is made opaque, and a stop already at 0.5 stays first.
    GradientEditor clear(Gradient({{0, 0x00FF0000}, {0.5, 0x40FF0000}, {1, 0x00FF0000}}));
    clear.addStop();
    // The size is asserted so that the indexing below cannot run past the end if no stop was
    // added.
    ASSERT_EQ(clear.stops.size(), 4u);
    EXPECT_EQ(clear.stops[1], (GradientStop{0.5, 0x40FF0000}));
    // The colour at the middle is 0x40FF0000. The new stop keeps its red and takes alpha 0xFF, and
    // it goes after the stop already at 0.5.
    EXPECT_EQ(clear.stops[2], (GradientStop{0.5, 0xFFFF0000}));
}

// A gradient keeps at least two stops. Removing from three works; at two the button is still there
// to click but changes neither the stops nor the rows.
TEST_F(GradientEditorTest, RemovingStopsStopsAtTwo) {
    GradientEditor e(Gradient({{0, geRed}, {0.5, 0xFF00FF00}, {1, geBlue}}));
    e.rows[1].remove->click();
    EXPECT_EQ(e.stops, (GeStops{{0, geRed}, {1, geBlue}}));
    ASSERT_EQ(e.rows.size(), 2u);
    e.rows[0].remove->click(); // only beeps
    EXPECT_EQ(e.stops, (GeStops{{0, geRed}, {1, geBlue}}));
    EXPECT_EQ(e.rows.size(), 2u);
    EXPECT_EQ(e.rows[0].remove->toolTip(), "Remove this stop");
    EXPECT_FALSE(e.rows[0].remove->icon().isNull()) << "the symbol is one of our icons";
}

TEST_F(GradientEditorTest, TheWellKeepsAlphaAndThePreviewShowsTheCells) {
    GradientEditor e(Gradient({{0, geRed}, {1, geBlue}}));
    // TearDown does not reset this answer, so the test puts the earlier one back itself. Otherwise
    // later tests that open a well would be handed the colour below.
    const auto savedAsk = UIAnswers::prepared<ColourWell::AskAlpha>();
    // Green with alpha 0. The stop must become 0x0000FF00: the green survives even though it
    // cannot be seen, and the well does not force the colour opaque.
    UIAnswers::prepared<ColourWell::AskAlpha>() = [](const QColor&, QWidget*) { return QColor(0, 255, 0, 0); };
    e.rows[1].well->choose();
    UIAnswers::prepared<ColourWell::AskAlpha>() = savedAsk;
    EXPECT_EQ(e.stops[1].colour, 0x0000FF00u);
    const Bitmap32 strip = e.previewPixels();
    ASSERT_EQ(strip.w, 320);
    ASSERT_EQ(strip.h, 26);
    // The strip is drawn over a pattern of grey and white cells. At the left the opaque red hides
    // it; at the right end alpha is 0, so the bare cell shows, grey in the top row of pixels and
    // white five pixels down.
    EXPECT_EQ(strip(0, 0), geRed);
    EXPECT_EQ(strip(319, 0), 0xFFCFD2D8u) << "the last cell of the first row is grey";
    EXPECT_EQ(strip(319, 5), 0xFFFFFFFFu);
    EXPECT_FALSE(e.preview->pixmap().isNull());
}

// Runs an editor whose OK is pressed with the check box and name given.
GradientPtr geRunWith(const Gradient& g, bool save, const QString& name, bool ok = true) {
    // The values are captured by copy because the closure stays installed after this function has
    // returned and its parameters are gone.
    UIAnswers::prepared<GradientEditor::Prepare>() = [save, name, ok](GradientEditor& e) {
        e.saveAsPreset->setChecked(save);
        e.name->setText(name);
        if (ok)
            e.form.ok();
        else
            e.form.cancel();
    };
    GradientEditor editor(g);
    return editor.run();
}

// Four ways to end the editor. A preset is stored when the box is ticked, OK is pressed and the
// name is not blank after trimming: " \tWarm  " is stored as "Warm", and "   " stores nothing but
// still gives the gradient.
TEST_F(GradientEditorTest, OkSavesUnderTheTrimmedNameOnlyWhenAsked) {
    const Gradient g({{0, geRed}, {1, geBlue}});
    const struct {
        bool save;
        const char* name;
        bool ok;
        std::vector<std::string> stored;
    } cases[] = {
        {true, " \tWarm  ", true, {"Warm"}},
        {true, "   ", true, {}},
        {false, "Warm", true, {}},
        {true, "Warm", false, {}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty store. Without this the "Warm" saved by the first case
        // would show up in the lists of the later ones.
        UserDefaults::standard().remove(GradientPresets::storeKey);
        const GradientPtr result = geRunWith(g, c.save, c.name, c.ok);
        // A null result stands for Cancel. OK gives a gradient whether or not a preset was saved.
        EXPECT_EQ(result != nullptr, c.ok) << c.name;
        if (result) {
            EXPECT_EQ(result->stops, g.stops);
        }
        std::vector<std::string> stored;
        for (const auto& [name, gradient] : GradientPresets::user()) stored.push_back(name);
        EXPECT_EQ(stored, c.stored) << "'" << c.name << "' " << c.save << c.ok;
    }
    EXPECT_TRUE(UIAnswers::asked.empty()) << "nothing to tell";
}

TEST_F(GradientEditorTest, OkTellsWhenThePresetCouldNotBeStored) {
    // The settings folder is pointed at a plain file, so nothing can be created beneath it and the
    // store's write has to fail.
    const QString blocker = sandbox.folder.filePath("plain-file");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ::setenv("XDG_CONFIG_HOME", blocker.toUtf8().constData(), 1);
    // This comes after the variable is set, so that the standard store is set up afresh under the
    // new path and not used from the earlier one.
    UserDefaults::resetStandardForTesting();
    UIAnswers::prepared<GradientEditor::Prepare>() = [](GradientEditor& e) {
        e.saveAsPreset->setChecked(true);
        e.name->setText("Warm");
        // The answer to the message that follows OK.
        UIAnswers::queued.push_back(1);
        e.form.ok();
    };
    GradientEditor editor(Gradient({{0, geRed}, {1, geBlue}}));
    const GradientPtr result = editor.run();
    // A failed save costs the preset, not the edit: the gradient is still handed back after the
    // message.
    ASSERT_TRUE(result);
    EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>{"The gradient “Warm” could not be saved."}));
}

TEST_F(GradientEditorTest, EditTheGradientInAWindowMakesTheResultTheToolsOwn) {
    auto doc = std::make_shared<Document>(32, 24);
    doc->layers.push_back(std::make_shared<RasterLayer>());
    doc->history().reset("New");
    PictureWindowController& c = *openInWindow(std::make_unique<PictureDocument>(doc))->pictureController();
    c.setForeground(0xFF0000FF);
    c.backColour = 0xFFFFFFFF;
    GradientTool& tool = c.toolField<GradientTool>(Tools::gradient);
    // With preset 0 the tool draws from the foreground to the background colour, which is why the
    // two colours set above turn up as the editor's first stops.
    tool.preset = 0;

    UIAnswers::prepared<GradientEditor::Prepare>() = [](GradientEditor& e) { e.form.cancel(); };
    c.editGradient(tool);
    // Cancel must leave the tool on its preset, with no gradient of its own.
    EXPECT_FALSE(tool.custom);

    UIAnswers::prepared<GradientEditor::Prepare>() = [](GradientEditor& e) {
        // The editor opens on what the tool would draw now.
        EXPECT_EQ(e.stops, (GeStops{{0, 0xFF0000FF}, {1, 0xFFFFFFFF}}));
        e.addStop();
        e.saveAsPreset->setChecked(true);
        e.name->setText("Warm");
        e.form.ok();
    };
    c.editGradient(tool);
    UIAnswers::prepared<GradientEditor::Prepare>() = nullptr;
    ASSERT_TRUE(tool.custom);
    // The two opening stops and the one added.
    EXPECT_EQ(tool.custom->stops.size(), 3u);
    EXPECT_EQ(tool.customName, "Custom");
    EXPECT_EQ(doc->history().position(), 0) << "editing makes no step";
    // The saved preset joins the preset menu after the built-ins, and the
    // tool's gradient shows as "Custom".
    const auto items = ToolOptions::items(c.toolByField(Tools::gradient), std::weak_ptr<ToolHost>());
    ASSERT_TRUE(items);
    const OptionItem::Popup* menu = nullptr;
    // The popup is found by its id and not by its position. get_if gives null when an item of that
    // id is of another kind, which the assertion below would report.
    for (const OptionItem& item : *items)
        if (item.id == "gradient.preset") menu = std::get_if<OptionItem::Popup>(&item.kind);
    ASSERT_TRUE(menu);
    // Nine built-ins at 0 to 8, the saved "Warm" at 9 and "Custom" at 10. Adding or removing a
    // built-in preset shifts these numbers.
    ASSERT_EQ(menu->labels.size(), 11u);
    EXPECT_EQ(menu->labels[9], "Warm");
    EXPECT_EQ(menu->labels[10], "Custom");
    EXPECT_EQ(menu->get(), 10);
    // Choosing the saved preset gives the tool that preset's stops and its name, so "Custom" gives
    // way to "Warm" while the stop count stays at three.
    menu->set(9);
    EXPECT_EQ(tool.customName, "Warm");
    EXPECT_EQ(tool.custom->stops.size(), 3u);
    closeAllPictures();
}

} // namespace
