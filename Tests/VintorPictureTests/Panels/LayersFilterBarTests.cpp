// The filter bar over the layer table: the criterion popup, each criterion's
// controls, the switch, the name field's keys, clearing and its layout.

#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/LayersFilterBar.hpp"

#include "AppTestSupport.hpp"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Counts the bar's two callbacks, one for a changed filter and one for leaving the name field, so
// the tests can check how often each was called as well as the resulting state.
class LayersFilterBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        bar = std::make_unique<LayersFilterBar>();
        bar->resize(260, 24);
        bar->onChange = [this] { ++changes; };
        bar->onLeaveField = [this] { ++leaves; };
    }
    void TearDown() override {
        bar.reset();
        settle();
    }
    // Chooses an item of a popup as the user does.
    static void choose(QComboBox* popup, int index) {
        // Setting the index does not emit activated, which Qt keeps for a user's choice, so the
        // helper sends it as well.
        popup->setCurrentIndex(index);
        Q_EMIT popup->activated(index);
    }
    void chooseBy(int index) { choose(bar->filterByPopup, index); }
    template <class T>
    T* only() const {
        // The controls are asked for on each call, because they depend on the chosen criterion.
        // The result is null when there are none or when the first is of another type, so callers
        // assert it before use.
        const QList<QWidget*> controls = bar->criterionControls();
        EXPECT_EQ(controls.size(), 1);
        return controls.isEmpty() ? nullptr : qobject_cast<T*>(controls.front());
    }
    QLineEdit* nameField() const { return only<QLineEdit>(); }
    void type(const QString& text) {
        QLineEdit* field = nameField();
        ASSERT_NE(field, nullptr);
        field->setText(text);
        // setText does not emit textEdited, which Qt reserves for typing, so it is sent by hand to
        // make the bar store the text.
        Q_EMIT field->textEdited(text);
    }

    std::unique_ptr<LayersFilterBar> bar;
    int changes = 0;
    int leaves = 0;
};

std::vector<std::string> itemTexts(const QComboBox* popup) {
    std::vector<std::string> out;
    for (int i = 0; i < popup->count(); ++i) out.push_back(popup->itemText(i).toStdString());
    return out;
}

TEST_F(LayersFilterBarTest, StartsByKindWithFiveButtonsOffAndTheSwitchOff) {
    EXPECT_EQ(itemTexts(bar->filterByPopup), (std::vector<std::string>{"Kind", "Name", "Effect", "Mode", "Attribute"}));
    EXPECT_EQ(bar->filterByPopup->toolTip(), "What to show layers by");
    EXPECT_EQ(bar->filterSwitch->toolTip(), "Filtering on or off");
    EXPECT_FALSE(bar->filterSwitch->isChecked());
    const QList<QWidget*> controls = bar->criterionControls();
    ASSERT_EQ(controls.size(), 5);
    // This is also the order of the flags in filter.kinds, so the button at index 2 stands for
    // text layers in the next test.
    const char* tips[] = {"Show pixel layers", "Show adjustment layers", "Show text layers", "Show shape layers",
                          "Show smart objects"};
    for (int i = 0; i < 5; ++i) {
        auto* button = qobject_cast<QToolButton*>(controls[i]);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isCheckable());
        EXPECT_FALSE(button->isChecked());
        EXPECT_EQ(button->toolTip().toStdString(), tips[i]);
        // The buttons have no caption, so the tooltip is the only text that says what each one
        // shows.
        EXPECT_EQ(button->text(), "");
    }
}

TEST_F(LayersFilterBarTest, KindButtonStoresItsKindAndSwitchesTheFilterOn) {
    auto* text = qobject_cast<QToolButton*>(bar->criterionControls()[2]);
    text->click();
    EXPECT_EQ(bar->filter.kinds, (std::array<bool, 5>{false, false, true, false, false}));
    EXPECT_TRUE(bar->filter.on);
    EXPECT_TRUE(bar->filterSwitch->isChecked());
    EXPECT_EQ(changes, 1);
    text->click();
    EXPECT_EQ(bar->filter.kinds, (std::array<bool, 5>{}));
    EXPECT_TRUE(bar->filter.on) << "a change never switches the filter off";
    // The switch is on but no kind is chosen any more, so there is nothing to filter by. Being on
    // and being in effect are separate states.
    EXPECT_FALSE(bar->filter.inEffect());
}

TEST_F(LayersFilterBarTest, ChoosingNameTurnsTheSwitchOnButAnEmptyNameFiltersNothing) {
    chooseBy(1);
    EXPECT_EQ(bar->filter.by, 1);
    // Nobody clicked the switch: choosing another criterion turned it on.
    EXPECT_TRUE(bar->filterSwitch->isChecked());
    EXPECT_FALSE(bar->filter.inEffect());
    QLineEdit* field = nameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toolTip(), "Show layers whose name has these letters");
    EXPECT_EQ(field->width(), 110);
    type(" lay\t ");
    // Spaces and tabs around the text are removed before it is stored.
    EXPECT_EQ(bar->filter.name, "lay");
    EXPECT_TRUE(bar->filter.inEffect());
}

TEST_F(LayersFilterBarTest, EscapeEmptiesTheFieldKeepsTheSwitchOnAndLeavesIt) {
    chooseBy(1);
    type("lay");
    const int before = changes;
    QTest::keyClick(nameField(), Qt::Key_Escape);
    EXPECT_EQ(nameField()->text(), "");
    EXPECT_EQ(bar->filter.name, "");
    EXPECT_TRUE(bar->filter.on);
    // Emptying the field and the stored name together must be reported as one change, not two.
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(leaves, 1);
}

TEST_F(LayersFilterBarTest, ReturnKeepsTheTextAndLeavesTheField) {
    chooseBy(1);
    type("lay");
    const int before = changes;
    QTest::keyClick(nameField(), Qt::Key_Return);
    EXPECT_EQ(bar->filter.name, "lay");
    EXPECT_EQ(nameField()->text(), "lay");
    // The text was already stored while it was typed, so Return has nothing new to report and only
    // leaves the field.
    EXPECT_EQ(changes, before);
    EXPECT_EQ(leaves, 1);
    QTest::keyClick(nameField(), Qt::Key_A);
    EXPECT_EQ(leaves, 1) << "other keys edit the text";
}

TEST_F(LayersFilterBarTest, EffectAndAttributePopupsStoreTheChosenIndex) {
    chooseBy(2);
    auto* effects = only<QComboBox>();
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(effects->count(), 10);
    EXPECT_EQ(effects->itemText(4), "Bevel & Emboss");
    EXPECT_EQ(effects->currentIndex(), 0);
    choose(effects, 7);
    EXPECT_EQ(bar->filter.effect, 7);

    chooseBy(4);
    auto* attributes = only<QComboBox>();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(itemTexts(attributes).back(), "Advanced Blending");
    choose(attributes, 3);
    EXPECT_EQ(bar->filter.attribute, 3);

    chooseBy(2);
    // The popup is fetched again after the switch to Attribute and back, and it has to show the
    // stored 7 and not its starting item.
    EXPECT_EQ(only<QComboBox>()->currentIndex(), 7) << "each criterion keeps its choice";
}

TEST_F(LayersFilterBarTest, ModePopupHasPassThroughFirstAndStoresTheTag) {
    chooseBy(3);
    auto* modes = only<QComboBox>();
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->itemText(0), "Pass Through");
    // No mode has been chosen yet, so multiply is the one the filter starts with, although Pass
    // Through is the first item.
    EXPECT_EQ(selectedTag(modes), rawValue(BlendMode::multiply));
    ASSERT_TRUE(selectTag(modes, rawValue(BlendMode::screen)));
    Q_EMIT modes->activated(modes->currentIndex());
    // The filter stores the mode's tag and not the row in the popup, so the stored value does not
    // depend on the order of the items.
    EXPECT_EQ(bar->filter.mode, rawValue(BlendMode::screen));
    EXPECT_TRUE(bar->filter.on);
}

TEST_F(LayersFilterBarTest, ChoosingTheChosenCriterionChangesNothing) {
    // Kind is already chosen, so this must not count as a change, and the switch must not turn on
    // as it does for a new criterion.
    chooseBy(0);
    EXPECT_FALSE(bar->filter.on);
    EXPECT_FALSE(bar->filterSwitch->isChecked());
    EXPECT_EQ(changes, 0);
}

TEST_F(LayersFilterBarTest, SwitchOffKeepsEveryCriterionAndOnAgainRestoresIt) {
    chooseBy(1);
    type("lay");
    bar->filterSwitch->click();
    EXPECT_FALSE(bar->filter.on);
    EXPECT_EQ(bar->filter.name, "lay");
    EXPECT_EQ(bar->filter.by, 1);
    bar->filterSwitch->click();
    EXPECT_TRUE(bar->filter.on);
    EXPECT_TRUE(bar->filter.inEffect());
}

TEST_F(LayersFilterBarTest, ClearFilterResetsKindsNameAndCriterionButKeepsTheOthers) {
    chooseBy(3);
    auto* modes = only<QComboBox>();
    selectTag(modes, rawValue(BlendMode::overlay));
    Q_EMIT modes->activated(modes->currentIndex());
    // Written straight into the filter, without the controls or a callback, so that clearFilter
    // has a kind and a name to reset.
    bar->filter.kinds[1] = true;
    bar->filter.name = "x";
    const int before = changes;
    bar->clearFilter();
    // Several fields are reset, but the listener hears of it once.
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(bar->filter.by, 0);
    EXPECT_EQ(bar->filterByPopup->currentIndex(), 0);
    EXPECT_FALSE(bar->filter.on);
    EXPECT_FALSE(bar->filterSwitch->isChecked());
    EXPECT_EQ(bar->filter.name, "");
    const QList<QWidget*> kinds = bar->criterionControls();
    ASSERT_EQ(kinds.size(), 5);
    for (QWidget* k : kinds) EXPECT_FALSE(qobject_cast<QToolButton*>(k)->isChecked());
    chooseBy(3);
    // The chosen mode outlives the clear even though the criterion went back to Kind.
    EXPECT_EQ(selectedTag(only<QComboBox>()), rawValue(BlendMode::overlay));
}

TEST_F(LayersFilterBarTest, LayoutFollowsTheBarWidth) {
    // A hidden bar gets no resize event: the panel lays it out after placing it.
    bar->resize(150, 24);
    bar->layoutFilter();
    EXPECT_EQ(bar->filterByPopup->geometry(), QRect(20, 1, 84, 22));
    // The popup ends at 104 and a gap of 4 follows, so the controls start at 108. The switch takes
    // the last 26 pixels, from 124. That would leave 124 - 4 - 108 = 12 for the controls, so their
    // minimum width of 20 applies.
    EXPECT_EQ(bar->filterControls->geometry(), QRect(108, 1, 20, 22));
    EXPECT_EQ(bar->filterSwitch->geometry(), QRect(124, 1, 26, 22));
    bar->show();
    // Once the bar is visible the resize event does the layout, so layoutFilter is not called
    // here. The switch moves to 300 - 26 = 274 and the controls get 274 - 4 - 108 = 162.
    bar->resize(300, 24);
    settle();
    EXPECT_EQ(bar->filterControls->geometry(), QRect(108, 1, 162, 22));
    EXPECT_EQ(bar->filterSwitch->geometry(), QRect(274, 1, 26, 22));
}

} // namespace
