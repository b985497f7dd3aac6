// The layers panel's blend, opacity, lock and fill controls and its command
// buttons, driven as a user would against a real window.

#include "ToolWindow.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/LayerControls.hpp"

#include <QComboBox>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// The small opaque patch gives the layer some content, and the other settings keep their defaults,
// which the tests rely on: full opacity, normal blend and no locks.
std::shared_ptr<RasterLayer> ctlLayer(const std::string& name) {
    auto layer = std::make_shared<RasterLayer>();
    layer->name = name;
    layer->pixels->fill({0, 0, 4, 4}, 0xFF336699);
    return layer;
}

class LayerControlsTest : public ToolWindowTest {
protected:
    // The controls are connected to the window's objects, so they go first, before the base
    // fixture's own teardown runs.
    void TearDown() override {
        controls.reset();
        ToolWindowTest::TearDown();
    }
    // Opens the layers (bottom first, the top one active) and connects a fresh set of controls.
    void open(std::vector<LayerPtr> layers) {
        openLayers(std::move(layers), 20, 20);
        // Opening the layers may leave history behind. The reset puts the position at 0, so the
        // expected step counts below start from zero.
        held->history().reset("New");
        controls = std::make_unique<LayerControls>();
        controls->connect(c);
    }
    // The tests never undo, so the history position equals the number of steps recorded since
    // open() reset it.
    int64_t steps() const { return held->history().position(); }
    std::string lastTitle() const { return held->history().undoTitle(); }

    // Sends the event to the middle of the widget with sendEvent, which returns only after the
    // handlers have run, so a test can check the result on the next line. Qt reports the buttons
    // still held after the event, which is why a release names the left button as its cause but
    // passes no held buttons.
    void mouse(QWidget* target, QEvent::Type type) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // The knob pressed, moved to each position in turn, then let go.
    void dragOpacity(const std::vector<double>& positions) {
        // The moves are made with setValue between a real press and a real release, so the
        // controls see the knob as held while the values change. An empty list sends only the
        // press and the release.
        TrackingSlider* slider = controls->opacity->slider;
        slider->resize(80, 20);
        mouse(slider, QEvent::MouseButtonPress);
        for (double p : positions) slider->setValue(int(p * TrackingSlider::steps));
        mouse(slider, QEvent::MouseButtonRelease);
    }
    // Looks at the first two rows of the pop-up's list and wants both visible. Hiding a row leaves
    // its item in the combo box, so findData still finds pass through when it is not offered, and
    // chooseBlend can try it on an ordinary layer.
    bool passThroughShown() const {
        auto* list = qobject_cast<QListView*>(controls->blend->view());
        return list && !list->isRowHidden(0) && !list->isRowHidden(1);
    }
    // Chooses the pop-up's item with the tag as a user would.
    void chooseBlend(BlendMode mode) {
        // A failed ASSERT here returns from this helper only; the calling test carries on.
        const int index = controls->blend->findData(rawValue(mode));
        ASSERT_GE(index, 0);
        controls->blend->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the
        // signal is sent by hand.
        Q_EMIT controls->blend->activated(index);
    }

    std::unique_ptr<LayerControls> controls;
};

TEST_F(LayerControlsTest, OneOpacityStepPerReleaseAndOnlyOnAChange) {
    open({ctlLayer("A")});
    // Three values arrive within one press, yet only the release may record, so the history moves
    // from 0 to 1 and not to 3.
    dragOpacity({0.8, 0.65, 0.5});
    EXPECT_DOUBLE_EQ(held->active->opacity, 0.5);
    EXPECT_EQ(steps(), 1) << "the drag is one step";
    EXPECT_EQ(lastTitle(), "Opacity");
    EXPECT_EQ(controls->opacity->value->text(), "50%");

    dragOpacity({});
    EXPECT_EQ(steps(), 1) << "a press and release without a move records nothing";
    // The knob really moves here, to 0.7 and back to 0.5. What counts is the value at the release
    // against the value at the press, not whether anything changed in between.
    dragOpacity({0.7, 0.5});
    EXPECT_EQ(steps(), 1) << "a drag back to where it began records nothing";
    EXPECT_DOUBLE_EQ(held->active->opacity, 0.5);

    // 0.456 is rounded to the nearest hundredth, 0.46, not cut to 0.45. It differs from the 0.5
    // before it, so the count goes from 1 to 2.
    dragOpacity({0.456});
    EXPECT_DOUBLE_EQ(held->active->opacity, 0.46) << "stored in hundredths";
    EXPECT_EQ(steps(), 2);
}

TEST_F(LayerControlsTest, OpacityIsLiveWhileTheKnobIsDown) {
    open({ctlLayer("A")});
    TrackingSlider* slider = controls->opacity->slider;
    slider->resize(80, 20);
    // The press and release are sent separately here, not through dragOpacity, so the state in the
    // middle of the drag can be checked.
    mouse(slider, QEvent::MouseButtonPress);
    EXPECT_TRUE(controls->knobDown());
    slider->setValue(TrackingSlider::steps / 4);
    EXPECT_DOUBLE_EQ(held->active->opacity, 0.25) << "the picture follows the knob";
    EXPECT_EQ(steps(), 0) << "nothing is recorded before the release";
    mouse(slider, QEvent::MouseButtonRelease);
    EXPECT_FALSE(controls->knobDown());
    EXPECT_EQ(steps(), 1);
}

TEST_F(LayerControlsTest, AnOpacityChangeWithoutThePointerIsFinalAtOnce) {
    open({ctlLayer("A")});
    // No press comes first, so no release will follow to record the step. The change has to be
    // recorded straight away, as it would be for a change made by keyboard.
    controls->opacity->slider->setValue(TrackingSlider::steps * 3 / 10);
    EXPECT_DOUBLE_EQ(held->active->opacity, 0.3);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(lastTitle(), "Opacity");
}

TEST_F(LayerControlsTest, ATypedOpacityIsOneStepAndEscapeOrNonsenseNone) {
    open({ctlLayer("A")});
    ValueField* field = controls->opacity->value;
    // setText replaces the whole field without recording anything; the key that follows decides
    // whether the text is taken or dropped.
    const auto type = [&](const QString& text, int key) {
        field->setText(text);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &press);
    };
    type("40", Qt::Key_Return);
    EXPECT_DOUBLE_EQ(held->active->opacity, 0.4);
    EXPECT_EQ(steps(), 1) << "one typed number, one step";
    EXPECT_EQ(lastTitle(), "Opacity");
    EXPECT_EQ(field->text(), "40%");

    // Three entries that must leave both model and history alone: the current value written with
    // its per cent sign, text that is not a number, and a valid number abandoned with Escape.
    // Afterwards the field has to show 40% again and not the rejected text.
    type("40%", Qt::Key_Return);
    type("forty", Qt::Key_Return);
    type("25", Qt::Key_Escape);
    EXPECT_EQ(steps(), 1) << "the same value, nonsense and Escape record nothing";
    EXPECT_DOUBLE_EQ(held->active->opacity, 0.4);
    EXPECT_EQ(field->text(), "40%");

    // 140 is limited to 100 per cent instead of being refused. Since the opacity was 0.4, this is
    // a real change and counts as the second step.
    type("140", Qt::Key_Return);
    EXPECT_DOUBLE_EQ(held->active->opacity, 1.0) << "held to the range";
    EXPECT_EQ(steps(), 2);

    // An arrow key on the field is a step of one per cent, and one undo step.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // The starting point is the 1.0 just stored, so one step down gives 0.99.
    QCoreApplication::sendEvent(field, &down);
    EXPECT_DOUBLE_EQ(held->active->opacity, 0.99);
    EXPECT_EQ(steps(), 3);
}

TEST_F(LayerControlsTest, AQuickRunOfFillChangesIsOneStep) {
    open({ctlLayer("A")});
    // A minute is far longer than the test takes, so the delayed commit cannot run by itself and
    // only flushCommit can end the run.
    c->commitDelayMs = 60'000;
    // Each value reaches the layer at once, while the history step stays pending. The three
    // changes therefore share a single step that ends at 0.4.
    for (double p : {0.9, 0.7, 0.4}) controls->fillField->slider->setValue(int(p * TrackingSlider::steps));
    EXPECT_DOUBLE_EQ(held->active->fill, 0.4);
    EXPECT_EQ(steps(), 0) << "the step waits for the run to end";
    c->flushCommit();
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(lastTitle(), "Fill Opacity");

    // Changes further apart than the delay are a step each.
    c->commitDelayMs = 30;
    controls->fillField->slider->setValue(TrackingSlider::steps / 5);
    // Waiting for the second step before changing the value again keeps the two changes apart;
    // without the wait they could fall into the same run and share a step. The five seconds are
    // only an upper limit for a slow machine.
    EXPECT_TRUE(waitUntil([&] { return steps() == 2; }, 5000));
    controls->fillField->slider->setValue(TrackingSlider::steps / 10);
    EXPECT_TRUE(waitUntil([&] { return steps() == 3; }, 5000));
    EXPECT_DOUBLE_EQ(held->active->fill, 0.1);
}

TEST_F(LayerControlsTest, PassThroughIsOfferedOnlyForAGroup) {
    auto inside = ctlLayer("Inside");
    auto group = std::make_shared<GroupLayer>();
    group->name = "Group";
    group->children = {inside};
    auto pixel = ctlLayer("Pixel");
    open({group, pixel});

    // The active layer is assigned directly in the model, so showActive is called to make the
    // controls read it again.
    held->active = pixel;
    controls->showActive();
    EXPECT_FALSE(passThroughShown());
    EXPECT_EQ(selectedTag(controls->blend), rawValue(BlendMode::normal));
    EXPECT_TRUE(controls->fillField->slider->isEnabled());

    held->active = group;
    controls->showActive();
    EXPECT_TRUE(passThroughShown());
    // The group's blend mode was not set in this test, so pass through is what a new group starts
    // with.
    EXPECT_EQ(selectedTag(controls->blend), rawValue(BlendMode::passThrough));
    EXPECT_FALSE(controls->fillField->slider->isEnabled()) << "a group has no fill of its own";
    EXPECT_EQ(controls->fillField->value->text(), "100%");

    // Going back to the ordinary layer shows that the extra rows are hidden again and do not stay
    // once a group has been shown.
    held->active = pixel;
    controls->showActive();
    EXPECT_FALSE(passThroughShown());
}

TEST_F(LayerControlsTest, BlendChangesTheActiveLayerOnlyAndRefusesPassThroughForALayer) {
    auto picked = ctlLayer("Picked");
    auto active = ctlLayer("Active");
    open({picked, active});
    // The other layer is picked as well, so a change applied to all picked layers would show up in
    // its blend mode.
    held->picked.insert(picked->id);
    chooseBlend(BlendMode::multiply);
    EXPECT_EQ(active->blend, BlendMode::multiply);
    EXPECT_EQ(picked->blend, BlendMode::normal);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(lastTitle(), "Blend Mode");

    // The item is hidden for an ordinary layer but still present in the pop-up, so it can be
    // chosen from code. The layer must keep multiply, no step may be recorded, and the pop-up must
    // move back from the refused item.
    chooseBlend(BlendMode::passThrough);
    EXPECT_EQ(active->blend, BlendMode::multiply);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(selectedTag(controls->blend), rawValue(BlendMode::multiply)) << "the pop-up shows the real mode";
}

TEST_F(LayerControlsTest, ShowsTheActiveLayersSettings) {
    auto layer = ctlLayer("A");
    // The values go straight into the model, so 0.456 stays unrounded there and the 46% below
    // comes from how the field displays it.
    layer->opacity = 0.456;
    layer->fill = 0.25;
    layer->lockPixels = true;
    open({layer});
    EXPECT_EQ(controls->opacity->value->text(), "46%");
    EXPECT_EQ(controls->fillField->value->text(), "25%");
    // The buttons stand in the order transparency, pixels, move. The size is asserted because the
    // lines below index into the list.
    ASSERT_EQ(controls->lockButtons.size(), 3u);
    EXPECT_FALSE(controls->lockButtons[0]->isChecked());
    EXPECT_TRUE(controls->lockButtons[1]->isChecked());
    EXPECT_FALSE(controls->lockButtons[2]->isChecked());

    // With no active layer everything is disabled, and the pixel lock button that was checked a
    // moment ago must be unchecked too, not just greyed with its old state.
    held->active = nullptr;
    controls->showActive();
    EXPECT_FALSE(controls->blend->isEnabled());
    EXPECT_FALSE(controls->opacity->slider->isEnabled());
    EXPECT_FALSE(controls->fillField->slider->isEnabled());
    for (QToolButton* button : controls->lockButtons) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(button->isChecked());
    }
}

TEST_F(LayerControlsTest, EachLockButtonFlipsItsLockInOneStep) {
    struct Case {
        size_t button;
        // A pointer to member lets one loop read a different lock flag of the layer for each
        // button.
        bool Layer::*flag;
    };
    const Case cases[] = {{0, &Layer::lockAlpha}, {1, &Layer::lockPixels}, {2, &Layer::lockMove}};
    for (const Case& k : cases) {
        open({ctlLayer("A")});
        // Keeps its own reference to the layer, so both clicks are checked against the same
        // object.
        const LayerPtr layer = held->active;
        QToolButton* button = controls->lockButtons[k.button];
        button->click();
        EXPECT_TRUE((*layer).*k.flag) << k.button;
        EXPECT_TRUE(button->isChecked()) << k.button;
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(lastTitle(), "Lock");
        button->click();
        EXPECT_FALSE((*layer).*k.flag) << k.button;
        EXPECT_FALSE(button->isChecked()) << k.button;
        EXPECT_EQ(steps(), 2);
        int others = 0;
        // Each flag adds 0 or 1, so a sum of 0 after the second click means that no lock at all
        // was left on, including those of the other two buttons.
        for (bool Layer::*flag : {&Layer::lockAlpha, &Layer::lockPixels, &Layer::lockMove}) others += (*layer).*flag;
        EXPECT_EQ(others, 0);
        // The next round opens new layers, so this round's controls are released before the
        // picture they are connected to is closed.
        controls.reset();
        closeAllPictures();
    }
}

TEST_F(LayerControlsTest, EachCommandButtonRunsItsCommand) {
    // The title is the undo title the command records, and the tip is the button's tooltip. Both
    // move buttons record the same title, so only their tips tell them apart.
    struct Case {
        size_t button;
        std::string title;
        std::string tip;
    };
    const Case cases[] = {
        {0, "Link Layers", "Link the picked layers, or unlink them (Layer > Link Layers)"},
        {1, "New Layer", "New Layer (Ctrl+Shift+N)"},
        {2, "Group Layers", "New Group (Ctrl+G)"},
        {3, "Duplicate Layers", "Duplicate Layer (Ctrl+J)"},
        {4, "Add Layer Mask", "Add Layer Mask (from the selection when there is one)"},
        {5, "Move Layer", "Bring Forward (Ctrl+])"},
        {6, "Move Layer", "Send Backward (Ctrl+[)"},
        {7, "Delete Layers", "Delete Layer"},
    };
    for (const Case& k : cases) {
        // Bottom to top: Low, Middle (picked), High (active).
        auto low = ctlLayer("Low"), middle = ctlLayer("Middle"), high = ctlLayer("High");
        open({low, middle, high});
        held->picked.insert(middle->id);
        // High is already on top and could not be brought forward. With Middle active there is one
        // place to move up, so the command has a change to record.
        if (k.button == 5) held->active = middle; // room to go up
        ASSERT_EQ(controls->buttons.size(), 8u);
        QToolButton* button = controls->buttons[k.button];
        EXPECT_EQ(button->toolTip().toStdString(), k.tip);
        button->click();
        // open() reset the history in this round, so exactly one step shows that the button ran
        // its command once and that the command was not split into several steps.
        EXPECT_EQ(steps(), 1) << k.title;
        EXPECT_EQ(lastTitle(), k.title);
        controls.reset();
        closeAllPictures();
    }
}

TEST_F(LayerControlsTest, WithoutAWindowNothingHappens) {
    // connect is deliberately not called, so each handler below runs without a window or an active
    // layer and has to return without touching either.
    LayerControls loose;
    loose.opacity->slider->setValue(TrackingSlider::steps / 2);
    loose.fillField->slider->setValue(TrackingSlider::steps / 2);
    loose.lockButtons[0]->click();
    loose.buttons[1]->click();
    EXPECT_FALSE(loose.blend->isEnabled());
    // A click on a checkable button checks it by itself, so finding it unchecked shows that the
    // control was put back to match the absence of a layer.
    EXPECT_FALSE(loose.lockButtons[0]->isChecked());
}

TEST_F(LayerControlsTest, TheCommandBarShowsAndHidesWithTheControls) {
    QWidget panel;
    auto* inPanel = new LayerControls(&panel);
    // The bar is a child of the panel, not of the controls. Qt therefore does not hide it along
    // with the controls, and setTabShown has to handle both.
    EXPECT_EQ(inPanel->commandBar->parentWidget(), &panel);
    panel.show();
    inPanel->setTabShown(false);
    EXPECT_TRUE(inPanel->isHidden());
    EXPECT_TRUE(inPanel->commandBar->isHidden());
    inPanel->setTabShown(true);
    EXPECT_FALSE(inPanel->commandBar->isHidden());
    // QPointer becomes null when its object is destroyed. The panel is still alive at that point,
    // so only the deletion of the controls can have removed the bar.
    QPointer<QWidget> bar = inPanel->commandBar.data();
    delete inPanel;
    EXPECT_TRUE(bar.isNull()) << "the bar goes with its controls";
}

} // namespace
