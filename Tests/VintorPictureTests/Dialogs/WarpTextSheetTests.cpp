// The Warp Text sheet: its controls editing the text's settings, the preview
// calls, and the window's active sheet while it is open.
#include "VintorPicture/Dialogs/WarpTextSheet.hpp"

#include "VintorEngine/Files/Psd/PsdText.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "ToolWindow.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QPointer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor::AppTests {
namespace {

// Drives the Warp Text sheet in two ways, once with counting callbacks and once through the Type
// tool itself. The first fixture opens a text layer, hands the window a set of calls that only
// count, and then works the sheet's controls as a user would, so a case can compare the text's
// settings with the number of previews, restores and ends. The derived fixture lets the tool
// supply the real calls and compares the layer's pixels, settings and undo steps with a copy taken
// before opening. In both, a case must open the sheet before it uses any control helper, since
// those search the open sheet.
class WarpTextWindow : public ToolWindowTest {
protected:
    void SetUp() override {
        TextSpec hello;
        hello.text = "Hello";
        hello.size = 40;
        hello.x = 20;
        hello.y = 30;
        text = openText(hello, "Hello");
        tool = toolOf<TypeTool>(Tools::type);
        ASSERT_TRUE(tool);
    }

    // Opens the sheet through the window with calls that count what they are asked.
    void openCounting() {
        ToolHost::WarpTextCalls calls;
        calls.preview = [this] { ++previews; };
        calls.restore = [this] { ++restores; };
        calls.done = [this](bool ok) { ends.push_back(ok); };
        c->runWarpText(*tool, *text->text, calls);
        sheet = c->activeSheet;
    }

    // Needs an open sheet. An unknown name gives null, which type() checks but direct callers do
    // not.
    ParamRow* row(const std::string& name) const {
        for (ParamRow* r : sheet->findChildren<ParamRow*>())
            if (r->spec.name == name) return r;
        return nullptr;
    }
    void chooseStyle(int index) const {
        auto* style = sheet->findChild<QComboBox*>();
        style->setCurrentIndex(index);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted
        // by hand. It also fires when the index is already the current one.
        style->activated(index);
    }
    void type(const std::string& rowName, const char* typed) const {
        ParamRow* r = row(rowName);
        ASSERT_NE(r, nullptr) << rowName;
        r->field->setText(typed);
        // Setting the text from code is not typing, so the row is told to take up what its field
        // now holds.
        r->typed();
    }

    std::shared_ptr<TextLayer> text;
    std::shared_ptr<TypeTool> tool;
    // A QPointer turns null once the sheet is deleted, so a case can still ask for it after the
    // end.
    QPointer<SettingsSheet> sheet;
    int previews = 0;
    int restores = 0;
    // One entry for each done call, true for OK and false for Cancel, so a doubled end shows as a
    // second entry.
    std::vector<bool> ends;
};

TEST_F(WarpTextWindow, ControlsEditTheSettingsInPlaceAndPreviewEachChange) {
    openCounting();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, "Warp Text");
    EXPECT_EQ(previews, 1) << "Preview on from the start shows once";
    auto* style = sheet->findChild<QComboBox*>();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(tool->warpStylePopup.data(), style);
    // The combo index is also the stored warp value: 0 is None and 15 is Twist.
    ASSERT_EQ(style->count(), 16);
    EXPECT_EQ(style->itemText(0), "None");
    EXPECT_EQ(style->itemText(15), "Twist");

    // The first style on a text without bend bends it by half.
    chooseStyle(1);
    EXPECT_EQ(text->text->warp, 1);
    EXPECT_EQ(text->text->warpBend, 50);
    EXPECT_EQ(row("Bend")->value, 50);
    EXPECT_EQ(row("Bend")->field->text(), "50");
    // A bend of the user's stays when another style is chosen.
    type("Bend", "-20");
    chooseStyle(9);
    EXPECT_EQ(text->text->warp, 9);
    // Only a bend of zero is replaced by 50, so the typed -20 outlives the change from style 1 to
    // style 9.
    EXPECT_EQ(text->text->warpBend, -20);

    auto* orientation = sheet->findChild<ChoiceControl*>();
    ASSERT_NE(orientation, nullptr);
    EXPECT_EQ(orientation->segment(1)->toolTip(), "Down the text");
    orientation->choose(1);
    EXPECT_TRUE(text->text->warpVertical);
    type("Horizontal Distortion", "150");
    // Distortion is held to 100, so the typed 150 is cut back.
    EXPECT_EQ(text->text->warpH, 100);
    type("Vertical Distortion", "-35");
    EXPECT_EQ(text->text->warpV, -35);
    // One preview at opening, then one for each edit: two styles, one bend, the orientation and
    // two distortions.
    EXPECT_EQ(previews, 1 + 6);
    EXPECT_EQ(restores, 0);
    EXPECT_TRUE(ends.empty());
    sheet->cancel();
}

TEST_F(WarpTextWindow, PreviewOffRestoresOnlyAndTheSheetStaysTheWindows) {
    openCounting();
    ASSERT_TRUE(sheet);
    sheet->previewBox->click();
    EXPECT_FALSE(sheet->previewOn);
    EXPECT_EQ(restores, 1);
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(c->activeSheet, sheet);
    EXPECT_FALSE(sheet->closed());

    // Without Preview a change only edits the settings.
    chooseStyle(4);
    EXPECT_EQ(text->text->warp, 4);
    // Still only the preview from opening, as the style change made none.
    EXPECT_EQ(previews, 1);

    sheet->previewBox->click();
    EXPECT_EQ(previews, 2);
    sheet->ok();
    EXPECT_EQ(ends, std::vector<bool>{true});
    // The single restore came from switching Preview off; OK adds none.
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(c->activeSheet, nullptr);
}

TEST_F(WarpTextWindow, CancelEndsTheSheetWithoutRestoringTwice) {
    openCounting();
    ASSERT_TRUE(sheet);
    chooseStyle(2);
    sheet->cancel();
    EXPECT_EQ(ends, std::vector<bool>{false});
    // Cancel reports only through done(false). Whoever supplied the calls must put the old look
    // back on that, as the tool does in the cases below.
    EXPECT_EQ(restores, 0);
    EXPECT_EQ(c->activeSheet, nullptr);
    // A second cancel of an ended sheet ends nothing more.
    if (sheet) sheet->cancel();
    EXPECT_EQ(ends.size(), 1u);
}

// Through the tool: what the layer shows and records as the sheet is used.
class WarpTextThroughTool : public WarpTextWindow {
protected:
    void open() {
        // Both copies must be taken before warpText(), because the sheet previews into the layer
        // while it is open.
        drawn = text->pixels->snapshot();
        before = *text->text;
        tool->warpText();
        sheet = c->activeSheet;
    }
    bool looksAsBefore() const { return text->pixels->sameAs(*drawn); }
    // The layer's pixels over the whole picture, drawn afresh or not.
    std::vector<uint32_t> look() const { return text->pixels->readRect(RectI{0, 0, 200, 150})->pixels(); }
    bool settingsAsBefore() const {
        // The position is compared on its own, beside what sameText covers.
        return PsdText::sameText(*text->text, before) && text->text->x == before.x && text->text->y == before.y;
    }

    std::shared_ptr<Tiles> drawn;
    TextSpec before;
};

TEST_F(WarpTextThroughTool, ARasterLayerIsRefused) {
    c->activate(held->layers.front());
    tool->warpText();
    EXPECT_EQ(c->activeSheet, nullptr);
    EXPECT_EQ(message(), "Choose a text layer to warp (or click into a text with the Type tool).");
}

TEST_F(WarpTextThroughTool, OkWithoutAChangeRecordsNothing) {
    open();
    ASSERT_TRUE(sheet);
    // Picking None on an unwarped text goes through the same handler as a real change but alters
    // nothing, so OK must leave the history empty.
    chooseStyle(0);
    sheet->ok();
    EXPECT_EQ(c->activeSheet, nullptr);
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(looksAsBefore());
    EXPECT_TRUE(settingsAsBefore());
}

TEST_F(WarpTextThroughTool, OkAfterOnlyTheOrientationRecordsWarpText) {
    open();
    ASSERT_TRUE(sheet);
    // The style stays None here, so the orientation alone has to count as a change.
    sheet->findChild<ChoiceControl*>()->choose(1);
    sheet->ok();
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Warp Text");
    EXPECT_TRUE(text->text->warpVertical);
}

TEST_F(WarpTextThroughTool, PreviewOffShowsTheOldLookWhileTheSheetStaysOpen) {
    open();
    ASSERT_TRUE(sheet);
    chooseStyle(1);
    EXPECT_FALSE(looksAsBefore());
    const std::vector<uint32_t> warped = look();

    sheet->previewBox->click();
    EXPECT_TRUE(looksAsBefore());
    // The layer's text goes back as well as its pixels; the sheet must keep the chosen settings
    // itself to bring them back below.
    EXPECT_TRUE(settingsAsBefore());
    EXPECT_EQ(c->activeSheet, sheet);
    EXPECT_FALSE(sheet->closed());
    EXPECT_EQ(steps(), 0);

    sheet->previewBox->click();
    // Preview on again gives exactly the earlier pixels, so nothing was lost or applied twice.
    EXPECT_EQ(look(), warped);
    EXPECT_EQ(text->text->warp, 1);
    sheet->ok();
    EXPECT_EQ(c->activeSheet, nullptr);
    EXPECT_EQ(held->history().undoTitle(), "Warp Text");
    EXPECT_EQ(text->text->warpBend, 50);
}

TEST_F(WarpTextThroughTool, CancelAfterSeveralPreviewsLeavesTheLayerAsItWas) {
    open();
    ASSERT_TRUE(sheet);
    chooseStyle(3);
    type("Bend", "-60");
    chooseStyle(7);
    sheet->findChild<ChoiceControl*>()->choose(1);
    type("Vertical Distortion", "25");
    // Makes sure the previews did change the pixels, or the comparison after Cancel would prove
    // nothing.
    EXPECT_FALSE(looksAsBefore());
    sheet->cancelButton->click();
    EXPECT_EQ(c->activeSheet, nullptr);
    EXPECT_TRUE(looksAsBefore());
    EXPECT_TRUE(settingsAsBefore());
    EXPECT_EQ(text->text->warp, 0);
    EXPECT_EQ(steps(), 0);
}

} // namespace
} // namespace vintor::AppTests
