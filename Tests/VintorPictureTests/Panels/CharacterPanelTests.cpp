// The Character and Paragraph panel: the values it shows, the steps its
// controls record on the active text, and its popup under the options bar.
#include "VintorPicture/Panels/CharacterPanel.hpp"

#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Panels/CommitKeyStack.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "ToolWindow.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace vintor::AppTests {
namespace {

// Builds the panel around the Type tool, works its controls as a user would, and checks what
// reaches the text and the tool. A test opens a text, calls panel(), then finds controls by label
// or tooltip; these lookups search the built panel, so panel() has to come first. Results are read
// from the layer's spec, the tool's style and the pending step, which flushCommit turns into a
// history step. The popup tests instead open the panel through the window or its button and reach
// it through the tool's pointers, leaving the fixture's own panel empty.
class CharacterPanelWindow : public ToolWindowTest {
protected:
    // A picture whose active layer is a text drawn from spec, the Type tool in use.
    void openText(const TextSpec& spec) {
        // The qualified name is needed because this one-argument openText hides the base class's
        // version.
        text = ToolWindowTest::openText(spec, "Hello");
        tool = toolOf<TypeTool>(Tools::type);
        ASSERT_TRUE(tool);
    }

    // Fields left unset keep the TextSpec defaults, and tests count on them: spacing shows as 100,
    // kerning as Metrics, and caps and align sit on their first segments.
    static TextSpec hello() {
        TextSpec s;
        s.text = "Hello";
        s.size = 30;
        s.x = 10;
        s.y = 10;
        return s;
    }

    // A fresh panel of the tool's settings, owned by the test.
    QWidget* panel() {
        // The new panel is built before reset deletes the old one. Control pointers taken from the
        // earlier panel dangle after this call, so look them up again.
        built.reset(buildCharacterPanel(tool));
        return built.get();
    }

public:
    // Returns the first match at any depth, or null. The lookups are public because lambdas in the
    // tests call them through a CharacterPanelWindow reference, which protected access would
    // refuse in the derived test classes.
    template <class T>
    T* named(const std::function<bool(T*)>& matches) {
        for (T* view : built->findChildren<T*>())
            if (matches(view)) return view;
        return nullptr;
    }
    ParamRow* row(const std::string& name) {
        return named<ParamRow>([&](ParamRow* r) { return r->spec.name == name; });
    }
    QCheckBox* box(const QString& title) {
        return named<QCheckBox>([&](QCheckBox* b) { return b->text() == title; });
    }
    // A segment group is told apart by the tooltip of its first segment: "As typed" finds the caps
    // group, "Left" the alignment group.
    ChoiceControl* segments(const QString& firstTip) {
        return named<ChoiceControl>([&](ChoiceControl* ch) { return ch->segment(0)->toolTip() == firstTip; });
    }
    // Takes the first combo box found, so a second one placed ahead of it in the panel would be
    // returned instead.
    QComboBox* kerning() {
        return named<QComboBox>([](QComboBox*) { return true; });
    }

    std::shared_ptr<TextLayer> text;
    std::shared_ptr<TypeTool> tool;
    // Declared last and so destroyed first, while the text and tool pointers above are still held.
    std::unique_ptr<QWidget> built;
};

TEST_F(CharacterPanelWindow, ShowsTheActiveTextsSettingsUnderItsLabels) {
    TextSpec s = hello();
    // Leading is stored as a factor and shown in percent: 1.234 becomes 123.4 and the row holds
    // 123. The other fractions check rounding too: 49.6 gives 50, -12.4 gives -12 and 7.5 gives 8.
    s.leading = 1.234;
    s.tracking = 49.6;
    s.kerning = 1;
    s.baselineShift = -12.4;
    s.caps = 2;
    s.italic = true;
    s.align = 3;
    s.indentFirst = -20;
    s.spaceAfter = 7.5;
    openText(s);
    panel();

    struct Shown {
        const char* row;
        double value;
    };
    // "Indent left" is not set in the spec, so its 0 checks that a default is shown as well.
    const Shown rows[] = {{"Line spacing", 123},  {"Tracking", 50},  {"Baseline shift", -12},
                          {"Indent left", 0},     {"First line", -20}, {"Space after", 8}};
    for (const Shown& r : rows) {
        ParamRow* shown = row(r.row);
        ASSERT_NE(shown, nullptr) << r.row;
        // Exact comparison of doubles works here because the rows hold whole numbers after
        // rounding.
        EXPECT_EQ(shown->value, r.value) << r.row;
        // Compared with the row's own formatter, so this checks that field and value agree without
        // fixing how a number is written.
        EXPECT_EQ(shown->field->text().toStdString(), ParamRow::format(shown->spec, r.value)) << r.row;
    }
    EXPECT_EQ(row("Line spacing")->unit->text(), "%");
    EXPECT_EQ(row("Space before")->unit->text(), "px");
    ASSERT_NE(kerning(), nullptr);
    EXPECT_EQ(kerning()->currentText(), "0");
    EXPECT_EQ(segments("As typed")->selected(), 2);
    EXPECT_EQ(segments("Left")->selected(), 3);
    EXPECT_TRUE(box("Faux Italic")->isChecked());
    EXPECT_FALSE(box("Faux Bold")->isChecked());

    // Every label the panel names can be found as text.
    std::set<QString> texts;
    // Check boxes carry their own text and are not labels, so both kinds of widget are gathered
    // before the names are looked up.
    for (QLabel* label : built->findChildren<QLabel*>()) texts.insert(label->text());
    for (QAbstractButton* button : built->findChildren<QAbstractButton*>()) texts.insert(button->text());
    for (const char* label : {"Character", "Paragraph", "Kerning", "Baseline shift", "Small Caps", "Faux Bold",
                              "Indent left", "First line", "Space before", "Space after"})
        EXPECT_TRUE(texts.contains(label)) << label;
}

TEST_F(CharacterPanelWindow, KerningShowsMetricsForTheFontsPairsAndOutOfRangeValuesHeld) {
    TextSpec s = hello();
    // Values beyond the segments still select one: caps 7 shows segment 2 and align -3 shows
    // segment 0.
    s.caps = 7;
    s.align = -3;
    openText(s);
    panel();
    EXPECT_EQ(kerning()->currentText(), "Metrics");
    EXPECT_EQ(kerning()->count(), 2);
    EXPECT_EQ(segments("As typed")->selected(), 2);
    EXPECT_EQ(segments("Left")->selected(), 0);
}

// Each kind of control edits the idle active text as a delayed step of its title.
TEST_F(CharacterPanelWindow, EachControlRecordsItsStepOnTheActiveText) {
    // The text is opened once, so the cases build on each other's edits. Each one changes a
    // different field, which keeps its check independent of the earlier ones.
    openText(hello());
    struct Case {
        const char* what;
        std::string title;
        std::function<void(CharacterPanelWindow&)> act;
        // Asked twice per case, of the layer's spec and of the tool's style.
        std::function<bool(const TextSpec&)> done;
    };
    auto typeInto = [](const char* rowName, const char* typed) {
        return [rowName, typed](CharacterPanelWindow& t) {
            ParamRow* r = t.row(rowName);
            // ASSERT_NE returns without a value on failure, so the lambda has to return void.
            ASSERT_NE(r, nullptr) << rowName;
            r->field->setText(typed);
            r->typed();
        };
    };
    // Typed numbers are in the row's unit: 150 percent is stored as leading 1.5, while tracking
    // and indents are stored as typed.
    const Case cases[] = {
        {"line spacing row", "Line Spacing", typeInto("Line spacing", "150"),
         [](const TextSpec& t) { return t.leading == 1.5; }},
        {"tracking row", "Tracking", typeInto("Tracking", "-40"), [](const TextSpec& t) { return t.tracking == -40; }},
        {"indent right row", "Indent", typeInto("Indent right", "30"),
         [](const TextSpec& t) { return t.indentRight == 30; }},
        {"first line row", "First Line Indent", typeInto("First line", "-15"),
         [](const TextSpec& t) { return t.indentFirst == -15; }},
        {"kerning menu", "Kerning",
         [](CharacterPanelWindow& t) {
             t.kerning()->setCurrentIndex(1);
             // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test
             // emits it by hand.
             t.kerning()->activated(1);
         },
         [](const TextSpec& t) { return t.kerning == 1; }},
        {"caps segments", "Caps", [](CharacterPanelWindow& t) { t.segments("As typed")->choose(1); },
         [](const TextSpec& t) { return t.caps == 1; }},
        {"strikethrough box", "Strikethrough", [](CharacterPanelWindow& t) { t.box("Strikethrough")->click(); },
         [](const TextSpec& t) { return t.strike; }},
    };
    for (const Case& k : cases) {
        panel();
        // Earlier cases have already added steps, so the count is taken anew and compared by
        // difference.
        const int64_t before = steps();
        k.act(*this);
        EXPECT_TRUE(k.done(*text->text)) << k.what;
        EXPECT_TRUE(k.done(tool->style)) << k.what << ": the next text uses it too";
        // The edit is first only pending under its title; the flush below must turn it into
        // exactly one step with the same title.
        EXPECT_EQ(c->pendingStep(), k.title) << k.what;
        c->flushCommit();
        EXPECT_EQ(steps(), before + 1) << k.what;
        EXPECT_EQ(held->history().undoTitle(), k.title) << k.what;
    }
}

// A control set to the value the text already has changes nothing.
TEST_F(CharacterPanelWindow, TheSameValueAgainRecordsNothing) {
    openText(hello());
    // The lambdas look their controls up when they run, because the loop replaces the panel before
    // each case.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"caps segment already chosen", [this] { segments("As typed")->choose(0); }},
        {"align segment already chosen", [this] { segments("Left")->choose(0); }},
        {"kerning menu on Metrics", [this] { kerning()->activated(0); }},
        {"line spacing typed as shown", [this] {
             row("Line spacing")->field->setText("100");
             row("Line spacing")->typed();
         }},
    };
    for (const auto& [what, act] : cases) {
        panel();
        // A copy, so that the comparison after act() has the old leading even if the layer's spec
        // is changed in place.
        const TextSpec before = *text->text;
        act();
        EXPECT_EQ(c->pendingStep(), "") << what;
        c->flushCommit();
        // Zero holds in every round because the steps are counted from the opened text and no case
        // may add one.
        EXPECT_EQ(steps(), 0) << what;
        EXPECT_EQ(text->text->leading, before.leading) << what;
    }
}

TEST_F(CharacterPanelWindow, FauxStylesSetTheBarsBoxesAndAlignRebuildsTheBar) {
    openText(hello());
    panel();
    auto* barBold = qobject_cast<QAbstractButton*>(tool->barBold.data());
    ASSERT_NE(barBold, nullptr);
    EXPECT_FALSE(barBold->isChecked());
    box("Faux Bold")->click();
    EXPECT_TRUE(text->text->bold);
    EXPECT_TRUE(barBold->isChecked());
    EXPECT_EQ(c->pendingStep(), "Bold");
    // Flushes the Bold step so that the title checked at the end can only come from the alignment
    // change.
    c->flushCommit();

    const uint64_t rebuilds = c->optionsBar->generation();
    segments("Left")->choose(2);
    EXPECT_EQ(text->text->align, 2);
    // Only a rise is required, so more than one rebuild for a single change also passes.
    EXPECT_GT(c->optionsBar->generation(), rebuilds);
    EXPECT_EQ(c->pendingStep(), "Align Text");
}

TEST_F(CharacterPanelWindow, WithoutATextOnlyTheToolsStyleChanges) {
    openAtOneToOne(Tools::type);
    // The fixture's openText is not used here, so the tool is fetched by hand and text stays null.
    tool = toolOf<TypeTool>(Tools::type);
    panel();
    const int64_t before = steps();
    row("Tracking")->field->setText("200");
    row("Tracking")->typed();
    segments("As typed")->choose(2);
    EXPECT_EQ(tool->style.tracking, 200);
    EXPECT_EQ(tool->style.caps, 2);
    // The tool's style is not part of the picture's history, so changing it leaves no pending step
    // and no new one.
    EXPECT_EQ(c->pendingStep(), "");
    EXPECT_EQ(steps(), before);
}

TEST_F(CharacterPanelWindow, OpensUnderItsAnchorAndIsBuiltAfreshEachTime) {
    TextSpec s = hello();
    s.leading = 1.5;
    openText(s);
    auto* anchor = qobject_cast<QWidget*>(tool->characterButton.data());
    ASSERT_NE(anchor, nullptr);
    // The anchor's height as a local y is the first line beneath it, here turned into screen
    // coordinates.
    const int below = anchor->mapToGlobal(QPoint(0, anchor->height())).y();
    c->openCharacterPanel(*tool, anchor);
    settle();
    // A QPointer turns null when its widget is deleted, which lets the test see later that the
    // first popup is gone and not just hidden.
    QPointer<QWidget> first = qobject_cast<QWidget*>(tool->characterPopover.data());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::Popup));
    // Placed by its outer edge: the offscreen screen gives every window a frame.
    const int frame = first->windowHandle() ? first->windowHandle()->frameMargins().top() : 0;
    // geometry() leaves the frame out, so its top margin is taken off: with a frame of 20 and an
    // anchor ending at 100, the geometry starts at 120.
    EXPECT_EQ(first->geometry().top() - frame, below);
    ASSERT_TRUE(tool->characterPanel);
    // window() climbs to the top-level widget, so this shows the panel sits inside the popup.
    EXPECT_EQ(qobject_cast<QWidget*>(tool->characterPanel.data())->window(), first.data());
    EXPECT_NE(tool->characterPanel->findChild<CommitKeyStack*>(), nullptr);

    // Changed straight on the spec, with no control involved, so only a panel built anew can show
    // 200.
    text->text->leading = 2;
    c->openCharacterPanel(*tool, anchor);
    settle();
    EXPECT_TRUE(first.isNull());
    auto* second = qobject_cast<QWidget*>(tool->characterPopover.data());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    // row() searches the fixture's own panel, which this test never builds, so the popup is
    // searched directly.
    ParamRow* spacing = nullptr;
    for (ParamRow* r : second->findChildren<ParamRow*>())
        if (r->spec.name == "Line spacing") spacing = r;
    ASSERT_NE(spacing, nullptr);
    EXPECT_EQ(spacing->value, 200);
    second->close();
}

TEST_F(CharacterPanelWindow, TheOptionsBarsButtonOpensIt) {
    openText(hello());
    auto* button = qobject_cast<QAbstractButton*>(tool->characterButton.data());
    ASSERT_NE(button, nullptr);
    button->click();
    settle();
    auto* popover = qobject_cast<QWidget*>(tool->characterPopover.data());
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_NE(popover->findChild<CommitKeyStack*>(), nullptr);
    popover->close();
}

TEST_F(CharacterPanelWindow, TheNoteShowsEveryLineItWrapsInside) {
    openText(hello());
    auto* button = qobject_cast<QAbstractButton*>(tool->characterButton.data());
    ASSERT_NE(button, nullptr);
    button->click();
    settle();
    auto* popover = qobject_cast<QWidget*>(tool->characterPopover.data());
    auto* panel = qobject_cast<QWidget*>(tool->characterPanel.data());
    ASSERT_TRUE(popover && panel);
    QLabel* note = nullptr;
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text().startsWith("Tracking is in thousandths")) note = label;
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->wordWrap());
    EXPECT_LE(note->width(), 330);
    // Squeezed to its hint it was 156 points wide and cut off after two of its five lines.
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << note->width() << " x " << note->height();
    // Mapped into the panel's coordinates because a label tall enough for its text could still
    // reach past the panel's edge.
    const QRect inPanel(note->mapTo(panel, QPoint(0, 0)), note->size());
    EXPECT_TRUE(panel->rect().contains(inPanel)) << inPanel.bottom() << " in " << panel->height();
    popover->close();
}

TEST_F(CharacterPanelWindow, CtrlReturnInOneOfItsFieldsCommitsTheTyping) {
    openText(hello());
    panel();
    // Shown first, since a hidden widget cannot take the keyboard focus.
    built->show();
    // Set by hand to stand for typing in progress; the key press must clear it although the focus
    // is in a panel field and not on the picture.
    tool->editing = text;
    ValueField* field = row("Space before")->field;
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(tool->editing, nullptr);
}

} // namespace
} // namespace vintor::AppTests
