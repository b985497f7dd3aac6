// The Brush Settings sheet over a real window: one per window, the sections a
// tool is offered, rows shown rounded, Cancel putting the brush back and the
// preview's colour.

#include "AppTestSupport.hpp"
#include "ToolIdPrint.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/BrushSettingsSheet.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// The fields the sheet can reach, and the background colour the model writes.
struct BssBrush {
    // The defaulted comparison takes the doubles exactly, without a tolerance. That suits Cancel,
    // which has to give back the very values and not near ones.
    double size, hardness, spacing, sizeJitter, angleJitter, scatter;
    int64_t scatterCount;
    bool scatterBothAxes;
    std::string textureName, dualSettings;
    BrushGrainPtr grain, dual;
    double foreBack, opacityJitter;
    uint32_t backColour;
    bool operator==(const BssBrush&) const = default;
};
// The values meet the fields by order alone. Many neighbours are doubles, so two of them swapped
// here would still compile; a new field needs its value at the same place in both lists.
BssBrush bssOf(const BrushSettings& b) {
    return {b.size,          b.hardness,        b.spacing,     b.sizeJitter,   b.angleJitter,
            b.scatter,       b.scatterCount,    b.scatterBothAxes, b.textureName, b.dualSettings,
            b.grain,         b.dual,            b.foreBackJitter,  b.opacityJitter, b.backColour};
}

// Each test opens a real picture window and works on the sheet's own widgets. The sheet edits the
// tool's brush in place, so tests read the brush straight after an edit, without pressing OK.
class BrushSettingsSheetTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so no window or open sheet is carried over into the next
    // test.
    void TearDown() override { closeAllPictures(); }

    PictureWindowController& open() {
        auto doc = std::make_shared<Document>(64, 48);
        // Gives the history its first state, from which a later test checks that brush edits add
        // no step.
        doc->history().reset("New");
        held = doc;
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(doc));
        return *d->pictureController();
    }
    // Goes through the command, as the program does, so the sheet is set up for the tool selected
    // at that moment. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    static BrushSettingsSheet& sheetOf(PictureWindowController& c) {
        Commands::run(c, "brushSettings:", 0);
        EXPECT_TRUE(c.brushSettingsSheet);
        return *c.brushSettingsSheet;
    }
    // Looks by object name in the current page only, so a test first has to choose the section
    // that holds the row.
    static ParamRow* paramRow(BrushSettingsSheet& s, const char* id) { return s.page->findChild<ParamRow*>(id); }
    // Setting the text from code does not count as typing for a QLineEdit, so the row is told by
    // hand to take the new text.
    static void type(ParamRow* row, const char* text) {
        row->field->setText(text);
        row->typed();
    }

    std::shared_ptr<Document> held;
};

} // namespace

TEST_F(BrushSettingsSheetTest, OneWindowModalSheetPerWindow) {
    PictureWindowController& c = open();
    BrushSettingsSheet& s = sheetOf(c);
    EXPECT_EQ(BrushSettingsSheet::current, &s);
    EXPECT_EQ(s.windowModality(), Qt::WindowModal);
    EXPECT_EQ(s.size(), QSize(640, 500));
    EXPECT_EQ(s.preview->size(), QSize(320, 80));
    EXPECT_FALSE(s.preview->pixmap().isNull());
    // The options bar's button reaches the same command; a second call opens nothing.
    c.runCommand(Cmd::brushSettings, 0);
    EXPECT_EQ(c.brushSettingsSheet, &s);
    EXPECT_EQ(c.window->findChildren<BrushSettingsSheet*>().size(), 1);
    s.okClicked();
    EXPECT_FALSE(c.brushSettingsSheet);
    EXPECT_FALSE(BrushSettingsSheet::current);
    // The sheet goes by deleteLater and stays a child of the window until that event is handled.
    // Sending it here does so without an event loop; the reference s must not be used afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(c.window->findChildren<BrushSettingsSheet*>().empty());
    // Once closed it opens again, also from the menu item, which validates first.
    CommandInfo item;
    item.action = "brushSettings:";
    EXPECT_TRUE(Commands::validate(&c, item, nullptr));
    EXPECT_TRUE(Commands::perform(&c, item));
    EXPECT_TRUE(c.brushSettingsSheet);
}

TEST_F(BrushSettingsSheetTest, TheOptionsBarsButtonOpensIt) {
    PictureWindowController& c = open();
    c.selectTool(c.toolFields.at(std::string(Tools::eraser.field)).get());
    QAbstractButton* button = nullptr;
    for (QAbstractButton* each : c.optionsBar->findChildren<QAbstractButton*>())
        if (each->toolTip().startsWith("Brush Settings:")) button = each;
    ASSERT_TRUE(button);
    button->click();
    ASSERT_TRUE(c.brushSettingsSheet);
    // Compares addresses, not values: the model has to refer to the eraser's own brush, not to a
    // copy or to the window's brush.
    EXPECT_EQ(&c.brushSettingsSheet->model->b, &c.eraserTool->brush);
    c.brushSettingsSheet->cancelClicked();
}

TEST_F(BrushSettingsSheetTest, ClosingThePictureWithTheSheetOpen) {
    PictureWindowController& c = open();
    BrushSettingsSheet& s = sheetOf(c);
    type(paramRow(s, "tip.size"), "80");
    // Shares ownership of the tool, so its brush can still be read once the window is gone.
    std::shared_ptr<PaintTool> brush = c.brushTool;
    // Turns null when the sheet is deleted, which a plain reference could not show.
    QPointer<BrushSettingsSheet> sheet(&s);
    c.pictureDocument->updateChangeCount(false);
    c.pictureDocument->close();
    // The sheet goes with its picture and keeps the edits.
    EXPECT_FALSE(BrushSettingsSheet::current);
    // Right after closing, the sheet may be either deleted or only hidden; once the deferred
    // deletes have run it must be gone.
    EXPECT_TRUE(!sheet || sheet->isHidden());
    EXPECT_EQ(brush->brush.size, 80);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
}

TEST_F(BrushSettingsSheetTest, TextureAndDualHiddenForToolsThatNeitherPaintNorErase) {
    PictureWindowController& c = open();
    struct Case {
        ToolId field;
        bool shown;
    };
    for (const Case& k : std::vector<Case>{{Tools::brush, true}, {Tools::eraser, true}, {Tools::pencil, true},
                                           {Tools::dodge, false}, {Tools::blur, false}, {Tools::sponge, false}}) {
        c.selectTool(c.toolFields.at(std::string(k.field.field)).get());
        BrushSettingsSheet& s = sheetOf(c);
        EXPECT_EQ(&s.model->b, &dynamic_cast<PaintTool*>(c.tool)->brush) << k.field;
        for (int i = 0; i < 7; ++i) {
            // Sections 3 and 4 are the texture and the dual brush. They hide for dodge, blur and
            // sponge, while the other five show for each tool tried.
            const bool shown = k.shown || (i != 3 && i != 4);
            EXPECT_EQ(!s.rows[size_t(i)].first->isHidden(), shown) << k.field << " " << i;
        }
        // The first section, Brush Tip Shape, has no check box, so there is no second widget to
        // click or read.
        EXPECT_EQ(s.rows[0].second, nullptr);
        // The sheet has to close before the next turn: a window holds one at a time, and the
        // command would open no new one for the next tool.
        s.cancelClicked();
    }
    // A tool that does not paint edits the window's brush.
    c.selectTool(c.moveTool.get());
    BrushSettingsSheet& s = sheetOf(c);
    EXPECT_EQ(&s.model->b, &c.brushTool->brush);
    s.cancelClicked();
}

TEST_F(BrushSettingsSheetTest, RowsShowRoundedPercentagesAndNumbers) {
    PictureWindowController& c = open();
    c.brushTool->brush.size = 33.6;
    c.brushTool->brush.hardness = 0.125;
    c.brushTool->brush.spacing = 0.254;
    BrushSettingsSheet& s = sheetOf(c);
    struct Case {
        const char* id;
        const char* shown;
    };
    // 33.6 shows as 34, 0.125 is 12.5 percent and shows as 13, and 0.254 is 25.4 percent and shows
    // as 25.
    for (const Case& k : std::vector<Case>{{"tip.size", "34"}, {"tip.hardness", "13"}, {"tip.spacing", "25"}}) {
        ParamRow* row = paramRow(s, k.id);
        ASSERT_TRUE(row) << k.id;
        EXPECT_EQ(row->field->text().toStdString(), k.shown) << k.id;
        EXPECT_EQ(row->width(), 400);
    }
    // Showing rounds; only an edit writes.
    EXPECT_EQ(c.brushTool->brush.size, 33.6);
    // The field takes percent and the brush a fraction, so 40 is stored as 0.4.
    type(paramRow(s, "tip.hardness"), "40");
    EXPECT_DOUBLE_EQ(c.brushTool->brush.hardness, 0.4);
    // The row keeps a typed value within its range.
    type(paramRow(s, "tip.size"), "99999");
    EXPECT_EQ(c.brushTool->brush.size, 2000);
    s.okClicked();
    EXPECT_EQ(c.brushTool->brush.size, 2000);
}

TEST_F(BrushSettingsSheetTest, SectionsChosenAndToggled) {
    PictureWindowController& c = open();
    BrushSettingsSheet& s = sheetOf(c);
    // A reference to the live brush, so each click below can be checked at once.
    BrushSettings& b = c.brushTool->brush;
    const BssBrush start = bssOf(b);
    // Brush Tip Shape never changes a value.
    s.titles[0]->click();
    EXPECT_EQ(bssOf(b), start);
    EXPECT_EQ(s.currentPage, 0);
    // Pressing the title of an off section turns it on and shows its rows.
    ASSERT_FALSE(s.rows[2].second->isChecked());
    s.titles[2]->click();
    EXPECT_EQ(s.currentPage, 2);
    // Turning the section on has to give it a value that does something; left at 0 the section
    // would still count as off.
    EXPECT_EQ(b.scatter, 0.5);
    EXPECT_TRUE(s.rows[2].second->isChecked());
    EXPECT_TRUE(paramRow(s, "scatter.scatter"));
    // Turning a box off also moves the page there.
    s.titles[1]->click();
    EXPECT_EQ(s.currentPage, 1);
    // Clicked while page 1 is showing, so the move to page 2 comes from the box and not from an
    // earlier title.
    s.rows[2].second->click();
    EXPECT_EQ(s.currentPage, 2);
    EXPECT_FALSE(s.rows[2].second->isChecked());
    EXPECT_EQ(b.scatter, 0);
    // A slider edit that empties a section unticks its box.
    s.titles[6]->click();
    EXPECT_TRUE(s.rows[6].second->isChecked());
    type(paramRow(s, "transfer.opacity"), "0");
    EXPECT_FALSE(s.rows[6].second->isChecked());
    s.cancelClicked();
}

TEST_F(BrushSettingsSheetTest, EveryRowsNameShowsWhole) {
    PictureWindowController& c = open();
    BrushSettingsSheet& s = sheetOf(c);
    int64_t rows = 0;
    for (int page = 0; page < int(s.titles.size()); ++page) {
        // Builds each page directly, since a click on a title would also turn its section on and
        // change the brush.
        s.buildPage(page);
        // The rows of earlier pages have left the page already.
        for (ParamRow* row : s.page->findChildren<ParamRow*>()) {
            ++rows;
            auto* label = qobject_cast<ElidingLabel*>(row->name);
            ASSERT_TRUE(label);
            // A label too narrow for its name would show a shortened text, which differs from the
            // name in the row's spec.
            EXPECT_EQ(label->shownText().toStdString(), row->spec.name);
        }
    }
    // "Foreground/Background Jitter" among them.
    EXPECT_GE(rows, 15);
    s.cancelClicked();
}

TEST_F(BrushSettingsSheetTest, CancelGivesBackTheBrushTakenAtOpening) {
    PictureWindowController& c = open();
    c.backColour = 0xFF123456;
    BrushSettings& b = c.brushTool->brush;
    b.backColour = 0xFFFFFFFF;
    // Taken before the sheet opens, with a white background colour. Opening writes the window's
    // 0xFF123456 into the brush, so Cancel passes only if the sheet took its own copy before that
    // write.
    const BssBrush start = bssOf(b);
    BrushSettingsSheet& s = sheetOf(c);
    EXPECT_EQ(b.backColour, 0xFF123456u);
    type(paramRow(s, "tip.size"), "250");
    s.rows[2].second->click();
    s.titles[3]->click();
    auto* popup = s.page->findChild<QComboBox*>();
    ASSERT_TRUE(popup);
    ASSERT_GT(popup->count(), 1);
    popup->setCurrentIndex(1);
    // QComboBox sends activated only for a choice by the user, not for setCurrentIndex, so the
    // signal is sent by hand.
    Q_EMIT popup->activated(1);
    s.titles[4]->click();
    type(paramRow(s, "dual.size"), "30");
    EXPECT_EQ(b.size, 250);
    EXPECT_EQ(b.dualSettings, "30.0;40.0");
    EXPECT_EQ(b.textureName, popup->itemText(1).toStdString());
    EXPECT_TRUE(b.grain);
    s.cancelClicked();
    // Covers the size, the scatter, the texture, the dual brush and the background colour,
    // including what was changed on pages no longer showing.
    EXPECT_EQ(bssOf(b), start);
    EXPECT_FALSE(c.brushSettingsSheet);
}

TEST_F(BrushSettingsSheetTest, OkKeepsTheEdits) {
    PictureWindowController& c = open();
    BrushSettingsSheet& s = sheetOf(c);
    type(paramRow(s, "tip.size"), "120");
    // The click turns section 5 on, which sets its jitter to the 0.5 checked below.
    s.titles[5]->click();
    s.okClicked();
    EXPECT_EQ(c.brushTool->brush.size, 120);
    EXPECT_EQ(c.brushTool->brush.foreBackJitter, 0.5);
    // Brush settings belong to the tool and not to the picture, so keeping them adds no undo step.
    EXPECT_EQ(c.doc().history().position(), 0);
}

TEST_F(BrushSettingsSheetTest, PreviewColour) {
    struct Case {
        bool dynamics;
        uint32_t foreground;
        uint32_t drawn;
    };
    // Without colour dynamics the stroke is 0xFF202020 whatever the foreground. With them it takes
    // the foreground only if that is neither too dark nor too light: 0x28 and 0xC8 still give
    // 0xFFC03030, while 0x29 and 0xC7 are used as they are.
    const std::vector<Case> cases = {
        {false, 0xFF141414, 0xFF202020}, {false, 0xFF646464, 0xFF202020}, {true, 0xFF141414, 0xFFC03030},
        {true, 0xFF646464, 0xFF646464},  {true, 0xFFF0F0F0, 0xFFC03030}, {true, 0xFF282828, 0xFFC03030},
        {true, 0xFF292929, 0xFF292929},  {true, 0xFFC7C7C7, 0xFFC7C7C7}, {true, 0xFFC8C8C8, 0xFFC03030},
    };
    PictureWindowController& c = open();
    BrushSettingsSheet& s = sheetOf(c);
    for (const Case& k : cases) {
        c.foreColour = k.foreground;
        // Some hue jitter is enough to count as colour dynamics; 0 turns them off again for the
        // next case.
        c.brushTool->brush.hueJitter = k.dynamics ? 0.2 : 0;
        // Called by hand because the colour and the jitter were set directly, past the sheet's own
        // rows.
        s.showPreview();
        EXPECT_EQ(s.previewColour, k.drawn) << std::hex << k.foreground << " " << k.dynamics;
    }
    // The preview paints in that colour.
    const QImage shown = s.preview->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(320, 80));
    // The corner lies outside the stroke and shows the opaque white it is painted on.
    EXPECT_EQ(shown.pixel(0, 0), 0xFFFFFFFFu);
    s.cancelClicked();
}
