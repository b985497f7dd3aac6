// The options bar: its layout, folding and sliding, its rebuild from the
// tools' option items, and the controls it is made of.
#include "AppTestSupport.hpp"
#include "ToolIdPrint.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/PictureWindowSettings.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// A bar with one block of content of a given width, laid out at a given width.
std::unique_ptr<OptionsBar> barsBlockBar(double barWidth, int contentWidth) {
    // Makes a hidden bar whose overflow depends only on the two widths passed in, so the tests can
    // check the layout sums as plain numbers. The caller owns the bar, and the bar's layout takes
    // the block.
    auto bar = std::make_unique<OptionsBar>();
    auto* block = new QWidget;
    block->setFixedWidth(contentWidth);
    bar->stackRow->addWidget(block);
    bar->resize(int(barWidth), 40);
    // Qt holds back the resize event of a widget that is not shown, so the layout has to be run by
    // hand after each resize.
    bar->layOutSlide();
    return bar;
}

QRect barsRect(const QWidget* w) { return w->geometry(); }

void barsWheel(OptionsBar& bar, QPoint pixels, QPoint angle, bool* accepted) {
    // A mouse wheel is imitated with an empty pixel delta and 120 angle units a notch, a trackpad
    // with both deltas filled.
    QWheelEvent event(QPointF(50, 20), QPointF(50, 20), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    // sendEvent handles the event before it returns, so the bar's new slide and the accepted flag
    // can be read straight away.
    QApplication::sendEvent(&bar, &event);
    if (accepted) *accepted = event.isAccepted();
}

// The words the live bar shows, control by control, in order.
std::vector<std::string> barsWords(const OptionsBar& bar) {
    // The strings have to match what OptionItem::shown() gives for the same item, because the
    // rebuild tests compare the two lists entry by entry. Button texts carry a doubled ampersand,
    // since Qt reads a single one as a shortcut mark; it is turned back into one before comparing.
    std::vector<std::string> words;
    for (int i = 0; i < bar.stackRow->count(); ++i) {
        QWidget* w = bar.stackRow->itemAt(i)->widget();
        // Stays in the list when no branch below knows the control, so a new kind of control makes
        // the comparison fail instead of dropping out of it. A layout entry without a widget ends
        // up here too.
        QString text = "(unknown)";
        if (auto* field = qobject_cast<SliderField*>(w))
            text = field->label->text();
        else if (qobject_cast<ChoiceControl*>(w))
            text = "(choice)";
        else if (qobject_cast<QComboBox*>(w))
            text = "(popup)";
        else if (qobject_cast<ColourWell*>(w))
            text = "(colour)";
        else if (auto* box = qobject_cast<IntBox*>(w))
            text = box->text();
        else if (auto* checkBox = qobject_cast<QCheckBox*>(w))
            text = checkBox->text().replace("&&", "&");
        else if (auto* push = qobject_cast<QPushButton*>(w))
            text = push->text().replace("&&", "&");
        else if (auto* symbol = qobject_cast<QToolButton*>(w))
            text = symbol->toolTip();
        else if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        words.push_back(text.toStdString());
    }
    return words;
}

// The expected side of the comparison: the tool's own item list, in its order, in the form
// barsWords reads back from the live controls.
std::vector<std::string> barsShown(const std::vector<OptionItem>& items) {
    std::vector<std::string> out;
    for (const OptionItem& item : items) out.push_back(item.shown());
    return out;
}

// Deletes what was handed to deleteLater; outside a running event loop
// processEvents leaves it.
void barsDeleteLater() {
    // Ordinary events are worked off first, so that deletions they ask for are also in the queue
    // when it is flushed on the next line.
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// For tests that need a real picture window behind the bar. Closing every picture after each test
// keeps its window and tools from reaching the next one.
class OptionsBarWindow : public ::testing::Test {
protected:
    void TearDown() override { closeAllPictures(); }

    // Opens a new 64 x 48 document in a window and returns that window's controller. The document
    // is handed over to openInWindow, so the reference is only good until TearDown closes the
    // pictures.
    static PictureWindowController& barsWindow() {
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(std::make_shared<Document>(64, 48)));
        return *d->pictureController();
    }
};

} // namespace

// Layout, sliding and folding

TEST(OptionsBarLayout, ContentThatFitsStartsAtTheMarginWithoutChevrons) {
    auto bar = barsBlockBar(600, 500);
    // The clip gets what the margins and the panels button leave: 600 - 12 on the left, - 12 on
    // the right, - 26 for the button and - 6 between them is 544. The content needs 500, so no
    // room is set aside for chevrons.
    EXPECT_EQ(barsRect(bar->clip), QRect(12, 0, 544, 40));
    EXPECT_EQ(bar->stack->width(), 500);
    EXPECT_EQ(bar->slid, 0);
    EXPECT_TRUE(bar->slideLeft->isHidden());
    EXPECT_TRUE(bar->slideRight->isHidden());
    EXPECT_EQ(barsRect(bar->panels), QRect(600 - 12 - 26, 8, 26, 24));
}

TEST(OptionsBarLayout, OverflowingContentSlidesByChevronClicksAndStopsAtItsEnd) {
    auto bar = barsBlockBar(400, 500);
    // Without chevrons the clip would be 344, too little for 500. Both chevrons then take 22 each,
    // even while one is hidden, so the clip starts at 12 + 22 = 34 and is 300 wide. The furthest
    // slide is 500 - 300 = 200.
    EXPECT_EQ(barsRect(bar->clip), QRect(34, 0, 300, 40));
    EXPECT_EQ(bar->stack->width(), 500);
    EXPECT_TRUE(bar->slideLeft->isHidden());
    EXPECT_FALSE(bar->slideRight->isHidden());
    EXPECT_EQ(barsRect(bar->slideLeft), QRect(12, 8, 22, 24));
    EXPECT_EQ(barsRect(bar->slideRight), QRect(400 - 12 - 32 - 22, 8, 22, 24));

    bar->slideRight->click();
    // One click moves 180 of the 300 visible points, so 120 points of the old content stay in
    // view. The stack itself moves the other way, to a negative x inside the clip.
    EXPECT_DOUBLE_EQ(bar->slid, 180);
    EXPECT_EQ(bar->stack->x(), -180);
    EXPECT_FALSE(bar->slideLeft->isHidden());
    EXPECT_FALSE(bar->slideRight->isHidden());

    bar->slideRight->click();
    // A full second step would reach 360.
    EXPECT_DOUBLE_EQ(bar->slid, 200) << "clamped to the furthest slide";
    EXPECT_TRUE(bar->slideRight->isHidden()) << "200 is not less than 199.5";

    // From 200 one step of 180 leaves 20, so it takes the second click to reach the start and test
    // the lower limit.
    bar->slideLeft->click();
    bar->slideLeft->click();
    EXPECT_DOUBLE_EQ(bar->slid, 0);
    EXPECT_TRUE(bar->slideLeft->isHidden());
}

TEST(OptionsBarLayout, ANarrowBarKeepsAClipOfFortyPoints) {
    auto bar = barsBlockBar(120, 500);
    // The usual sum gives 120 - 56 - 44 = 20 here, and the minimum width raises it to 40. Sliding
    // has to keep working at that size, with slide() returning true for a move that took effect.
    EXPECT_EQ(barsRect(bar->clip), QRect(34, 0, 40, 40));
    EXPECT_TRUE(bar->slide(10));
    EXPECT_DOUBLE_EQ(bar->slid, 10);
}

TEST(OptionsBarLayout, TheWheelSlidesByNotchesAndPixelsAndPassesOnWhenAllFits) {
    auto bar = barsBlockBar(400, 500);
    // Starting in the middle of the range 0 to 200 leaves room on both sides, so no limit can hide
    // the size of a step. One notch is worth 24 points: 100 - 24 = 76.
    bar->slid = 100;
    bar->layOutSlide();
    bool accepted = false;
    // A wheel notch up: towards the start.
    barsWheel(*bar, QPoint(), QPoint(0, 120), &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_DOUBLE_EQ(bar->slid, 76);
    // A trackpad swipe mostly sideways: its horizontal pixels count.
    barsWheel(*bar, QPoint(-10, 2), QPoint(-20, 4), &accepted);
    // The 10 points come from the pixel delta: -10 sideways outweighs 2 upwards, and a negative
    // delta slides towards the end, 76 + 10 = 86. The angle delta sent along does not count when
    // there are pixels.
    EXPECT_DOUBLE_EQ(bar->slid, 86);

    auto fitting = barsBlockBar(600, 500);
    barsWheel(*fitting, QPoint(), QPoint(0, -120), &accepted);
    EXPECT_FALSE(accepted) << "a bar whose content fits passes the wheel on";
    EXPECT_DOUBLE_EQ(fitting->slid, 0);
    // slide() returns false when there is nothing to slide, in line with the wheel event being
    // left unaccepted above.
    EXPECT_FALSE(fitting->slide(30));
    EXPECT_DOUBLE_EQ(fitting->slid, 0);
}

TEST(OptionsBarLayout, ContentThatFitsAgainSlidesBackToItsStart) {
    auto bar = barsBlockBar(400, 500);
    bar->slideRight->click();
    ASSERT_GT(bar->slid, 0);
    // At 700 the clip has 644 points for 500 of content. The slide of 180 left from the narrow bar
    // has to go back to 0, or the start of the content would be cut off with no chevron to bring
    // it back.
    bar->resize(700, 40);
    bar->layOutSlide();
    EXPECT_EQ(bar->slid, 0);
    EXPECT_TRUE(bar->slideLeft->isHidden());
}

TEST(OptionsBarLayout, SliderFieldsFoldAllTogetherOrNoneAndOnlyOnRealWidthChanges) {
    OptionsBar bar;
    std::vector<SliderField*> made;
    for (const char* name : {"Size", "Hardness", "Opacity"}) {
        auto* field = new SliderField(name, 10, 0, 100, false, 150, -1, [](double v) { return QString::number(v); });
        made.push_back(field);
        bar.stackRow->addWidget(field);
    }
    bar.resize(2000, 40);
    // Once the bar is shown, each later resize reaches it at once, so the folding below follows
    // from resize() alone without a call to fit().
    bar.show();
    bar.fit();
    ASSERT_EQ(bar.fields(), made);
    for (SliderField* f : made) EXPECT_FALSE(f->isCompact());
    // Has to be measured while all three fields are unfolded, because the widths tried below are
    // set relative to it: 60 points less forces folding, 30 points more allows unfolding.
    const double unfolded = bar.fittingWidth();

    // Room for two unfolded fields but not three: all three fold.
    bar.resize(int(unfolded - 60), 40);
    for (SliderField* f : made) EXPECT_TRUE(f->isCompact());

    // Half a point or less is no change of width: nothing refolds.
    made[1]->setCompact(false);
    // The field unfolded by hand serves as a marker: had the bar refolded, it would be compact
    // again. Resizing to the same width leaves it alone, while one point more runs the folding and
    // makes all three compact.
    bar.resize(bar.width(), 40);
    EXPECT_FALSE(made[1]->isCompact());
    bar.resize(bar.width() + 1, 40);
    for (SliderField* f : made) EXPECT_TRUE(f->isCompact());

    bar.resize(int(unfolded + 30), 40);
    for (SliderField* f : made) EXPECT_FALSE(f->isCompact());
}

// Rebuild

TEST_F(OptionsBarWindow, TheBarShowsEveryToolsItemsWordForWordInOrder) {
    PictureWindowController& c = barsWindow();
    size_t compared = 0;
    for (const auto& [field, tool] : c.toolFields) {
        // The bar is told to show the tool directly, without selecting it, so only the rebuild is
        // tested. The expected items are asked for with the same window's handle, since some lists
        // depend on the window.
        c.optionsBar->show(tool.get());
        const auto items = ToolOptions::items(tool, c.handle());
        ASSERT_TRUE(items) << field << " has no list";
        EXPECT_EQ(barsWords(*c.optionsBar), barsShown(*items)) << field;
        ++compared;
    }
    // Guards the loop itself: a tool missing from toolFields would otherwise go unnoticed, as the
    // loop would simply not visit it.
    EXPECT_EQ(compared, toolTable().size()) << "every tool of the table and free transform";
}

TEST_F(OptionsBarWindow, ViewToolBarsAndToolsWithoutAList) {
    PictureWindowController& c = barsWindow();
    const ToolPtr hand = c.toolByField(Tools::hand);
    const ToolPtr zoom = c.toolByField(Tools::zoom);
    c.optionsBar->show(hand.get());
    // The hint is read from the tool and not written out here, so rewording it does not break the
    // test. The order of name, buttons and hint is what counts.
    EXPECT_EQ(barsWords(*c.optionsBar), (std::vector<std::string>{"Hand", "Fit Screen", "100%", hand->hint}));
    c.optionsBar->show(zoom.get());
    const auto words = barsWords(*c.optionsBar);
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(words[1], "Zoom in  (Ctrl+=)");
    EXPECT_EQ(words[2], "Fit Screen");

    // The eyedropper: exactly its name, 12 points semibold, and its hint, 11 points dim.
    const ToolPtr eyedropper = c.toolByField(Tools::eyedropper);
    ASSERT_TRUE(eyedropper);
    c.optionsBar->show(eyedropper.get());
    // The count comes first because itemAt() returns null past the end, and the next two lines use
    // its result unchecked.
    ASSERT_EQ(c.optionsBar->stackRow->count(), 2);
    auto* name = qobject_cast<QLabel*>(c.optionsBar->stackRow->itemAt(0)->widget());
    auto* hint = qobject_cast<QLabel*>(c.optionsBar->stackRow->itemAt(1)->widget());
    ASSERT_TRUE(name && hint);
    EXPECT_EQ(name->font().pixelSize(), 12);
    EXPECT_EQ(name->font().weight(), QFont::DemiBold);
    EXPECT_EQ(hint->font().pixelSize(), 11);
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), Theme::dim());
}

TEST_F(OptionsBarWindow, SizeFieldIsTheBrushOrQuickSelectionSizeAndEmptyForOtherTools) {
    PictureWindowController& c = barsWindow();
    for (ToolId field : {Tools::brush, Tools::quickSelect}) {
        c.selectTool(c.toolByField(field).get());
        ASSERT_TRUE(c.optionsBar->sizeField) << field;
        EXPECT_EQ(c.optionsBar->sizeField->label->text(), "Size") << field;
    }
    // The tool selected just before was quick selection, which has a size field. The first pass
    // therefore also shows that a rebuild clears the old pointer and does not leave it aimed at a
    // control of the former bar.
    for (ToolId field : {Tools::marquee, Tools::eyedropper, Tools::move, Tools::hand}) {
        c.selectTool(c.toolByField(field).get());
        EXPECT_FALSE(c.optionsBar->sizeField) << field;
    }
}

TEST_F(OptionsBarWindow, KeyboardBrushSizesShowInTheSizeFieldWithoutARebuild) {
    PictureWindowController& c = barsWindow();
    c.selectTool(c.brushTool.get());
    SliderField* field = c.optionsBar->sizeField;
    ASSERT_TRUE(field);
    // The generation goes up by one with each rebuild, so an equal number before and after means
    // that the existing controls were updated in place.
    const uint64_t before = c.optionsBar->generation();
    WindowSettings::changeBrushSize(c, true);
    EXPECT_EQ(c.optionsBar->generation(), before);
    EXPECT_EQ(c.optionsBar->sizeField, field);
    // Compared with the tool's own size after the step, so the test does not depend on how large a
    // keyboard step is.
    EXPECT_EQ(field->value->text().toStdString(), ToolOptions::truncatedPixels(c.brushTool->brush.size));
}

TEST_F(OptionsBarWindow, ARebuildFromAControlsOwnActionLeavesOneSetOfControls) {
    PictureWindowController& c = barsWindow();
    const ToolPtr mixer = c.toolByField(Tools::mixerBrush);
    c.selectTool(mixer.get());
    const int count = c.optionsBar->stackRow->count();
    QComboBox* mix = nullptr;
    for (int i = 0; i < count; ++i)
        if (auto* box = qobject_cast<QComboBox*>(c.optionsBar->stackRow->itemAt(i)->widget()))
            if (box->findText("Dry") >= 0) mix = box;
    // The mixer's bar can hold more than one pop-up, so the right one is known by its "Dry" entry
    // and not by its position.
    ASSERT_TRUE(mix);
    const uint64_t before = c.optionsBar->generation();
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand. The bar is rebuilt inside that signal, while the pop-up is still
    // emitting it; mix belongs to the replaced controls afterwards and must not be used again.
    mix->setCurrentIndex(0);
    mix->activated(0);
    EXPECT_EQ(c.optionsBar->generation(), before + 1) << "choosing a mix rebuilds the bar";
    EXPECT_EQ(c.optionsBar->stackRow->count(), count);
    // Controls handed to deleteLater are still children of the stack until this runs, so counting
    // earlier would find the old set as well as the new one.
    barsDeleteLater();
    int children = 0;
    // The stack's layout is also one of its children, so only widgets are counted; isWidgetType()
    // adds 1 for a widget and 0 for anything else.
    for (QObject* child : c.optionsBar->stack->children()) children += child->isWidgetType();
    EXPECT_EQ(children, count);
    EXPECT_EQ(barsWords(*c.optionsBar), barsShown(*ToolOptions::items(mixer, c.handle())));
}

TEST_F(OptionsBarWindow, APopupWhoseChoiceDidNotTakeShowsTheValueAgain) {
    PictureWindowController& c = barsWindow();
    auto mixer = std::dynamic_pointer_cast<MixerBrushTool>(c.toolByField(Tools::mixerBrush));
    c.selectTool(mixer.get());
    mixer->wet = 50;
    mixer->load = 50;
    mixer->mix = 50;
    // The three values were set on the tool behind the bar's back, so the bar is rebuilt to read
    // them. At 50 each they match the "Wet" preset checked below.
    c.optionsBar->show(mixer.get());
    QComboBox* mix = nullptr;
    for (int i = 0; i < c.optionsBar->stackRow->count(); ++i)
        if (auto* box = qobject_cast<QComboBox*>(c.optionsBar->stackRow->itemAt(i)->widget()))
            if (box->findText("Dry") >= 0) mix = box;
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->currentText(), "Wet");
    // Custom is no preset: nothing changes, nothing rebuilds, and the
    // pop-up goes back to the mix there is.
    const uint64_t before = c.optionsBar->generation();
    // The last entry is Custom. This line already makes the pop-up show it, and since no rebuild
    // follows, the handler of activated has to set the text back itself.
    mix->setCurrentIndex(mix->count() - 1);
    mix->activated(mix->count() - 1);
    EXPECT_EQ(c.optionsBar->generation(), before);
    EXPECT_EQ(mix->currentText(), "Wet");
}

TEST_F(OptionsBarWindow, TheRotateViewFieldFollowsTheViewWithoutARebuild) {
    PictureWindowController& c = barsWindow();
    auto rotate = std::dynamic_pointer_cast<RotateViewTool>(c.toolByField(Tools::rotateView));
    ASSERT_TRUE(rotate);
    c.selectTool(rotate.get());
    ASSERT_TRUE(rotate->angleField);
    auto* field = qobject_cast<SliderField*>(rotate->angleField.data());
    ASSERT_TRUE(field);
    const uint64_t before = c.optionsBar->generation();
    // Turns the view through the window and not through the field, so the field can only learn the
    // angle from the tool's angleField pointer.
    c.rotateCanvas(30);
    EXPECT_EQ(c.optionsBar->generation(), before);
    EXPECT_EQ(field->value->text(), QString::fromUtf8("30\u00b0"));
    // A rebuild hands the tool the new field.
    c.optionsBar->show(rotate.get());
    // The replaced field is not deleted yet at this point, so the new one cannot happen to get the
    // same address and the comparison means something.
    EXPECT_NE(rotate->angleField.data(), field);
    c.selectTool(c.brushTool.get());
    // angleField turns null by itself when its control is destroyed, which happens only once the
    // deferred deletions have run; the check would come too early without this call.
    barsDeleteLater();
    EXPECT_FALSE(rotate->angleField) << "the old field is gone with the bar's controls";
}

TEST(OptionsBarHostless, BranchesThatNeedTheWindowShowOnlyTheName) {
    // This bar belongs to no window, so branches that need a controller have to manage without
    // one.
    OptionsBar bar;
    const ToolSet tools = makeToolSet();
    bar.show(tools.fields.at(std::string(Tools::quickSelect.field)));
    EXPECT_EQ(barsWords(bar), (std::vector<std::string>{"Quick Selection"}));
    const ToolPtr& hand = tools.fields.at(std::string(Tools::hand.field));
    bar.show(hand);
    // In a window the same tool also shows "Fit Screen" and "100%" between these two.
    EXPECT_EQ(barsWords(bar), (std::vector<std::string>{hand->name, hand->hint}));
    // The paint branch does not need the window.
    const ToolPtr& brush = tools.fields.at(std::string(Tools::brush.field));
    bar.show(brush);
    // The empty second argument stands for no window, matching the bar under test.
    EXPECT_EQ(barsWords(bar), barsShown(*ToolOptions::items(brush, {})));
    EXPECT_TRUE(bar.sizeField);
    // A null tool is a valid argument: it empties the bar and clears sizeField along with it.
    bar.show(ToolPtr());
    EXPECT_EQ(bar.stackRow->count(), 0);
    EXPECT_FALSE(bar.sizeField);
}

// Controls

TEST(OptionsBarControls, TheFontPopupAddsAFamilyThatIsNotInstalled) {
    const QString missing = "Vintorcraft Nowhere Sans";
    ASSERT_FALSE(QFontDatabase::families().contains(missing));
    std::string chosen;
    // The pop-up is made without a parent, so the unique_ptr has to own it.
    std::unique_ptr<QComboBox> popup(fontPopup(missing.toStdString(), [&](const std::string& f) { chosen = f; }));
    EXPECT_EQ(popup->width(), 170);
    // The missing family is added after the installed ones and selected, so the document's font
    // name stays visible and the index of every installed family is unchanged.
    EXPECT_EQ(popup->count(), QFontDatabase::families().size() + 1);
    EXPECT_EQ(popup->currentIndex(), popup->count() - 1);
    EXPECT_EQ(popup->currentText(), missing);
    EXPECT_TRUE(popup->toolTip().startsWith(QString::fromUtf8("\u201cVintorcraft Nowhere Sans\u201d is not on this computer: shown in ")))
        << popup->toolTip().toStdString();
    EXPECT_TRUE(chosen.empty()) << "making the pop-up chooses nothing";

    // With no fonts installed the missing family is the only entry, and there is no installed one
    // to choose below.
    if (popup->count() < 2) GTEST_SKIP() << "no fonts installed";
    const QString installed = popup->itemText(0);
    std::unique_ptr<QComboBox> plain(fontPopup(installed.toStdString(), {}));
    EXPECT_EQ(plain->count(), QFontDatabase::families().size());
    EXPECT_EQ(plain->currentText(), installed);
    EXPECT_TRUE(plain->toolTip().isEmpty());
    // As with the mixer's pop-up, the index alone does not report a choice; the callback runs on
    // activated.
    popup->setCurrentIndex(0);
    popup->activated(0);
    EXPECT_EQ(chosen, installed.toStdString());
}

TEST(OptionsBarControls, AColourWellPassesTheChosenColourOpaque) {
    // The prepared answer is shared by the whole test program, so the earlier one is kept here and
    // put back at the end.
    const auto saved = UIAnswers::prepared<ColourWell::Ask>();
    QColor offered(10, 20, 30, 100);
    // Answers in place of the colour dialog. It captures offered by reference, so changing that
    // variable later changes the next answer.
    UIAnswers::prepared<ColourWell::Ask>() = [&](const QColor&, QWidget*) { return offered; };
    std::vector<uint32_t> got;
    ColourWell well(0xFF112233, "Fill", [&](uint32_t p) { got.push_back(p); });
    EXPECT_EQ(well.width(), 30);
    EXPECT_TRUE(got.empty()) << "making the well passes nothing";
    well.click();
    ASSERT_EQ(got.size(), 1u);
    // 10, 20 and 30 are 0A, 14 and 1E in hex; the offered alpha of 100 is replaced by FF.
    EXPECT_EQ(got[0], 0xFF0A141Eu);
    EXPECT_EQ(well.colour(), 0xFF0A141Eu);
    // A cancelled dialog changes nothing.
    offered = QColor();
    // An invalid QColor is what Qt's colour dialog returns when cancelled, so the callback must
    // not run a second time.
    well.click();
    EXPECT_EQ(got.size(), 1u);
    UIAnswers::prepared<ColourWell::Ask>() = saved;
}

TEST(OptionsBarControls, IntBoxReportsEditsAndGivesTheKeysBackOnReturnAndEscape) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* canvas = new QWidget;
    canvas->setFocusPolicy(Qt::StrongFocus);
    int enters = 0;
    std::vector<int64_t> changes;
    auto* box = new IntBox(0, "Width");
    box->canvas = canvas;
    box->changed = [&](int64_t v) { changes.push_back(v); };
    box->enter = [&] { ++enters; };
    row->addWidget(canvas);
    row->addWidget(box);
    window.show();
    EXPECT_TRUE(box->text().isEmpty()) << "0 shows as an empty field";
    EXPECT_EQ(box->width(), 64);
    EXPECT_EQ(box->toolTip(), "Width");
    EXPECT_EQ(box->font().pixelSize(), 12);

    box->setFocus();
    QTest::keyClicks(box, "4x2");
    // The field is read again after each key: "4" gives 4, while "4x" and "4x2" are not numbers
    // and give 0 each.
    EXPECT_EQ(changes, (std::vector<int64_t>{4, 0, 0})) << "one call per edit; not a number reads 0";
    box->clear();
    QTest::keyClicks(box, "42");
    // Drops the reports made while clearing and typing, so that what remains in the list comes
    // from Return alone.
    changes.clear();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(changes, (std::vector<int64_t>{42})) << "Return stores the number before it enters";
    EXPECT_EQ(enters, 1);
    // focusWidget() gives the child that last took the focus within this window, so the check does
    // not need the window to be the active one on the desktop.
    EXPECT_EQ(window.focusWidget(), canvas);

    box->setFocus();
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(enters, 1) << "Escape does not enter";
    EXPECT_EQ(window.focusWidget(), canvas);

    IntBox shown(640, "");
    EXPECT_EQ(shown.text(), "640");
    EXPECT_EQ(shown.number(), 640);
}

TEST_F(OptionsBarWindow, TheGradientButtonShowsTheGradientTheToolDraws) {
    PictureWindowController& c = barsWindow();
    c.setForeColour(0xFFFF0000);
    c.setBackColour(0xFF0000FF);
    c.selectTool(c.toolByField(Tools::gradient).get());
    // Index 0 holds the tool's name, so the gradient button is the second entry.
    auto* swatch = qobject_cast<QToolButton*>(c.optionsBar->stackRow->itemAt(1)->widget());
    ASSERT_TRUE(swatch);
    EXPECT_EQ(swatch->toolTip(), "Edit the gradient");
    EXPECT_EQ(swatch->iconSize(), QSize(96, 20));
    // Foreground to background: red at the left end, blue at the right.
    const QImage image = swatch->icon().pixmap(QSize(96, 20)).toImage();
    // Makes sure that columns 0 and 95 really are the two ends of the gradient before they are
    // sampled, halfway down the 20-pixel height.
    ASSERT_EQ(image.width(), 96);
    EXPECT_EQ(image.pixelColor(0, 10), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(95, 10), QColor(0, 0, 255));
    // Puts the default colours back, so red and blue are not left set for whatever runs next.
    c.defaultColours();
}
