// The adjustment editors: which values each control reads and writes, which
// callbacks every edit makes, the colour-lookup loading and its refusal, and
// adjustments whose value lists are shorter than their editors need.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/ToneViews.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Panels/AdjustmentEditor.hpp"
#include "VintorPicture/Shared/Files/LibraryFiles.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

using namespace vintor;

namespace {

namespace fs = std::filesystem;

// Builds an editor around a shared adjustment, so the test and the widgets see the same values,
// and counts both callbacks. The callbacks capture `this`, so an instance must stay where it was
// constructed for as long as `root` lives.
struct EditorUnderTest {
    std::shared_ptr<Adjustment> adjustment;
    std::unique_ptr<QWidget> root;
    int changed = 0;
    int committed = 0;

    explicit EditorUnderTest(std::shared_ptr<Adjustment> a, AdjustmentEditor::HistogramSource histogram = {},
                             double width = 330)
        : adjustment(std::move(a)) {
        // Assigned in the body, not in the initialiser list: `changed` and `committed` are
        // declared after `root` and would be set to 0 after it, wiping out a call made during the
        // build.
        root.reset(AdjustmentEditor::build(
            adjustment, std::move(histogram), [this] { ++changed; }, [this] { ++committed; }, width));
    }

    // Searches the tree afresh on each call, so a row replaced by a rebuild is still found.
    // ADD_FAILURE does not end the test; it logs the missing name before null comes back.
    ParamRow* row(const std::string& name) const {
        for (ParamRow* r : root->findChildren<ParamRow*>())
            if (r->spec.name == name) return r;
        ADD_FAILURE() << "no row " << name;
        return nullptr;
    }
    QComboBox* popup() const { return root->findChild<QComboBox*>(); }
    // Qt emits `activated` only for a user's choice, not for `setCurrentIndex`, so the signal is
    // sent by hand. That also lets a test choose the entry already current, which reloads the rows
    // from the adjustment's values.
    void choose(int index) const {
        QComboBox* p = popup();
        p->setCurrentIndex(index);
        Q_EMIT p->activated(index);
    }
    QPushButton* button(const QString& title) const {
        for (QPushButton* b : root->findChildren<QPushButton*>())
            if (b->text() == title) return b;
        ADD_FAILURE() << "no button " << title.toStdString();
        return nullptr;
    }
    // Setting a field's text from code does not count as typing in Qt, so `typed()` is called
    // afterwards to make the row take the text over.
    void type(const std::string& name, const QString& text) const {
        ParamRow* r = row(name);
        r->field->setText(text);
        r->typed();
    }
    // Lists the fields in a reading order that differs from the stored one. A channel stores
    // shadows, highlights, midtones, output black, output white, so {10, 200, 1.5, 5, 250} comes
    // out as "10", "1.50", "200", "5", "250".
    std::vector<std::string> levelsShown() const {
        std::vector<std::string> out;
        for (const char* name : {"Shadows", "Midtones", "Highlights", "Output black", "Output white"})
            out.push_back(row(name)->field->text().toStdString());
        return out;
    }
};

std::shared_ptr<Adjustment> editorAdjustment(const std::string& kind) { return std::make_shared<Adjustment>(kind); }

} // namespace

TEST(LevelsEditor, ShadowsAndHighlightsPushEachOtherApart) {
    EditorUnderTest editor(editorAdjustment("levels"));
    // Written straight into the list, which the rows do not notice. Going to channel 1 and back to
    // 0 makes them reload, and neither choice counts as a change: `changed` is still 1 after the
    // edit below.
    editor.adjustment->v[0] = 120;
    editor.choose(1);
    editor.choose(0);
    editor.type("Highlights", "100");
    EXPECT_EQ(editor.adjustment->v[1], 100);
    // Highlights typed below shadows pushes the shadows down to two less: 100 - 2 = 98.
    EXPECT_EQ(editor.adjustment->v[0], 98);
    EXPECT_EQ(editor.row("Shadows")->field->text(), "98");
    EXPECT_EQ(editor.changed, 1);
    EXPECT_EQ(editor.committed, 1);

    // The same rule in the other direction: shadows at 253 lift highlights from 250 to 253 + 2 =
    // 255.
    editor.adjustment->v[1] = 250;
    editor.choose(0);
    editor.type("Shadows", "253");
    EXPECT_EQ(editor.adjustment->v[0], 253);
    EXPECT_EQ(editor.adjustment->v[1], 255);
    EXPECT_EQ(editor.row("Highlights")->field->text(), "255");
    EXPECT_EQ(editor.changed, 2);
}

TEST(LevelsEditor, ChannelsShowTheirOwnValuesAndResetKeepsTheChannel) {
    auto levels = editorAdjustment("levels");
    const std::vector<double> green = {10, 200, 1.5, 5, 250};
    // Each channel owns five consecutive values, so channel 2 starts at 2 * 5 = 10.
    std::copy(green.begin(), green.end(), levels->v.begin() + 10);
    EditorUnderTest editor(levels);
    editor.choose(2);
    EXPECT_EQ(editor.levelsShown(), (std::vector<std::string>{"10", "1.50", "200", "5", "250"}));
    // Switching channels only displays values, so neither callback may fire; otherwise looking at
    // a channel would leave a step behind.
    EXPECT_EQ(editor.changed, 0);
    EXPECT_EQ(editor.committed, 0);

    editor.type("Midtones", "2");
    // Midtones sit at offset 2 in a channel: 2 * 5 + 2 = 12. Index 2 is the composite's own
    // midtone and has to stay at 1.
    EXPECT_EQ(editor.adjustment->v[12], 2);
    EXPECT_EQ(editor.adjustment->v[2], 1);

    editor.button("Reset")->click();
    // Green's slots were the only ones moved off their defaults, so comparing the whole list
    // covers the reset. The popup must stay on green, with its rows and histogram colour still
    // matching.
    EXPECT_EQ(editor.adjustment->v, Adjustments::levelsDefault());
    EXPECT_EQ(editor.popup()->currentIndex(), 2);
    EXPECT_EQ(editor.levelsShown(), (std::vector<std::string>{"0", "1.00", "255", "0", "255"}));
    // One change for the typed midtone and one for the reset.
    EXPECT_EQ(editor.changed, 2);
    EXPECT_EQ(editor.committed, 2);
    EXPECT_EQ(editor.root->findChild<HistogramView*>()->fill, channelColours()[2]);
}

TEST(LevelsEditor, AutoSetsOnlyTheColourChannelsInputRange) {
    // Each colour channel's counts lie between its own two levels.
    auto counts = [](int64_t lo, int64_t hi) {
        // A flat block of 1000 counts from `lo` to `hi`, with empty bins outside it.
        std::vector<int64_t> bins(256, 0);
        for (int64_t i = lo; i <= hi; ++i) bins[size_t(i)] = 1000;
        return bins;
    };
    std::vector<int64_t> asked;
    auto histogram = [&](int64_t channel) -> std::optional<std::vector<int64_t>> {
        asked.push_back(channel);
        if (channel == 0) return counts(0, 255);
        // Channel 1 fills 20 to 235, channel 2 fills 40 to 215 and channel 3 fills 60 to 195, so a
        // level taken from the wrong channel can fall outside the bounds checked below.
        return counts(20 * channel, 255 - 20 * channel);
    };
    auto levels = editorAdjustment("levels");
    // Moves each value off its default, midtones by 0.25 and the others by 1, so that Auto writing
    // a default back would also show up as a touched index.
    for (size_t i = 0; i < levels->v.size(); ++i) levels->v[i] = levels->v[i] + (i % 5 == 2 ? 0.25 : 1);
    const std::vector<double> before = levels->v;
    EditorUnderTest editor(levels, histogram);
    editor.choose(1);
    editor.button("Auto")->click();
    std::set<size_t> touched;
    for (size_t i = 0; i < before.size(); ++i)
        if (editor.adjustment->v[i] != before[i]) touched.insert(i);
    // Offsets 0 and 1 of channels 1 to 3, that is shadows and highlights. The composite's 0 and 1,
    // the midtones and the output levels must keep their shifted values.
    EXPECT_EQ(touched, (std::set<size_t>{5, 6, 10, 11, 15, 16}));
    for (int64_t channel = 1; channel <= 3; ++channel) {
        // Checked as bounds, not exact levels: for red, shadows may not be below 20 nor highlights
        // above 235, and the two must stay in order.
        EXPECT_GE(editor.adjustment->v[size_t(5 * channel)], double(20 * channel));
        EXPECT_LE(editor.adjustment->v[size_t(5 * channel + 1)], double(255 - 20 * channel));
        EXPECT_LT(editor.adjustment->v[size_t(5 * channel)], editor.adjustment->v[size_t(5 * channel + 1)]);
    }
    EXPECT_EQ(editor.row("Shadows")->value, editor.adjustment->v[5]);
    EXPECT_EQ(editor.changed, 1);
    EXPECT_EQ(editor.committed, 1);
}

TEST(LevelsEditor, AutoWithoutCountsChangesNothingButStillReports) {
    auto levels = editorAdjustment("levels");
    // A value off its default, so that an Auto which fell back to the defaults would be noticed.
    levels->v[5] = 30;
    const std::vector<double> before = levels->v;
    EditorUnderTest editor(levels, [](int64_t) -> std::optional<std::vector<int64_t>> { return std::nullopt; });
    EXPECT_FALSE(editor.root->findChild<HistogramView*>()->histogram.has_value());
    editor.button("Auto")->click();
    EXPECT_EQ(editor.adjustment->v, before);
    // The click is still reported once through each callback although the values stayed as they
    // were.
    EXPECT_EQ(editor.changed, 1);
    EXPECT_EQ(editor.committed, 1);
    // No histogram function at all behaves the same.
    EditorUnderTest bare(editorAdjustment("levels"));
    bare.button("Auto")->click();
    EXPECT_EQ(bare.adjustment->v, Adjustments::levelsDefault());
    EXPECT_EQ(bare.changed, 1);
}

TEST(CurvesEditor, ResetAndEditsReachOnlyTheSelectedChannel) {
    auto curves = editorAdjustment("curves");
    // Curves are flat lists of x, y pairs. The middle point (100, 50 + 10c) gives the four
    // channels the heights 50, 60, 70 and 80, so a mixed-up channel cannot pass.
    for (size_t c = 0; c < 4; ++c) (*curves->curves)[c] = {0, 0, 100, 50 + 10 * double(c), 255, 255};
    const auto before = *curves->curves;
    EditorUnderTest editor(curves);
    auto* view = editor.root->findChild<CurveEditorView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->points, before[0]);
    EXPECT_EQ(view->height(), 250);

    editor.choose(1);
    EXPECT_EQ(view->points, before[1]);
    EXPECT_EQ(view->stroke, channelColours()[1]);
    editor.button("Reset")->click();
    // A reference into the adjustment, so it reads what the reset wrote: the straight line for
    // channel 1 and the earlier curves for the other three.
    const auto& now = *editor.adjustment->curves;
    EXPECT_EQ(now[1], (std::vector<double>{0, 0, 255, 255}));
    EXPECT_EQ(now[0], before[0]);
    EXPECT_EQ(now[2], before[2]);
    EXPECT_EQ(now[3], before[3]);
    EXPECT_EQ(view->points, now[1]);
    EXPECT_EQ(editor.changed, 1);
    EXPECT_EQ(editor.committed, 1);

    editor.choose(3);
    // Plays the part of a drag: new points are put in the view, then its callbacks are called.
    // `changed` copies the points into the selected channel; `committed` reports the finished step
    // separately, so the count reaches 2 only once it is called.
    view->points = {0, 10, 128, 140, 255, 240};
    view->changed();
    EXPECT_EQ((*editor.adjustment->curves)[3], view->points);
    EXPECT_EQ((*editor.adjustment->curves)[2], before[2]);
    EXPECT_EQ(editor.changed, 2);
    view->committed();
    EXPECT_EQ(editor.committed, 2);
}

TEST(CurvesEditor, NarrowEditorsAndShortCurveListsAreSafe) {
    auto curves = editorAdjustment("curves");
    // One curve where four channels are offered. Choosing channel 3, which has no curve of its
    // own, must show the straight line instead of reading past the end.
    curves->curves = std::vector<std::vector<double>>{{0, 20, 255, 235}};
    EditorUnderTest editor(curves, {}, 236);
    // The view's height follows the editor's width: 196 for 236, against 250 for the default 330.
    EXPECT_EQ(editor.root->findChild<CurveEditorView*>()->height(), 196);
    editor.choose(3);
    EXPECT_EQ(editor.root->findChild<CurveEditorView*>()->points, (std::vector<double>{0, 0, 255, 255}));
    editor.button("Reset")->click();
    // Reset has to lengthen the list to four before it can write channel 3, and must keep the one
    // curve that was there.
    ASSERT_EQ(editor.adjustment->curves->size(), 4u);
    EXPECT_EQ((*editor.adjustment->curves)[0], (std::vector<double>{0, 20, 255, 235}));
}

TEST(SelectiveEditor, FamiliesPickTheirValuesAndTheMethodIsTheLast) {
    auto selective = editorAdjustment("selective");
    // Four values to a family: family 2 begins at 2 * 4 = 8 with Cyan, so Magenta is at 9. Nine
    // families take indices 0 to 35, which leaves 36 for the method.
    selective->v[9] = 25;
    EditorUnderTest editor(selective);
    editor.choose(2);
    EXPECT_EQ(editor.row("Magenta")->value, 25);
    EXPECT_EQ(editor.changed, 0);
    editor.type("Cyan", "40");
    EXPECT_EQ(editor.adjustment->v[8], 40);
    EXPECT_EQ(editor.adjustment->v[0], 0);
    EXPECT_EQ(editor.changed, 1);
    EXPECT_EQ(editor.committed, 1);

    auto* method = editor.root->findChild<ChoiceControl*>();
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->selected(), 0);
    method->choose(1);
    EXPECT_EQ(editor.adjustment->v[36], 1);
    EXPECT_EQ(editor.changed, 2);
    EXPECT_EQ(editor.committed, 2);

    // A second editor over the same adjustment shows that the method is read back from the values
    // and not remembered by the control.
    EditorUnderTest again(editor.adjustment);
    EXPECT_EQ(again.root->findChild<ChoiceControl*>()->selected(), 1);
}

namespace {

// The valid file is a 2 x 2 x 2 table with red varying fastest and inverted, so its first entry is
// "1 0 0". The other is a well-formed one-dimensional table, which the loader must refuse. Binary
// mode keeps the line ends the same on each platform.
void editorWriteCube(const fs::path& file, bool valid) {
    std::ofstream out(file, std::ios::binary);
    if (!valid) {
        out << "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n";
        return;
    }
    out << "TITLE \"test\"\nLUT_3D_SIZE 2\n";
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) out << 1 - r << ' ' << g << ' ' << b << '\n';
}

// The answers, the prepared open-panel choices and the library root are static and shared by the
// whole test program, so they are cleared before and after each test. TearDown runs before `dir`
// is destroyed, so the override is gone before its folder is.
class LookupEditor : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        OpenPanel::prepared.clear();
        LibraryFiles::rootOverride = folder() / "Library";
    }
    void TearDown() override {
        LibraryFiles::rootOverride.reset();
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        OpenPanel::prepared.clear();
    }
    fs::path folder() const { return fs::path(dir.path().toStdString()); }
    // Reads the first layout item, where the editor keeps its parameter panel. Gives null when the
    // layout is empty or that item is some other widget.
    static ParamPanel* firstPanel(QWidget* root) {
        QLayoutItem* first = root->layout()->itemAt(0);
        return first ? qobject_cast<ParamPanel*>(first->widget()) : nullptr;
    }
    // The label is recognised by its text, since the two wordings here are the ones the tests
    // expect it to show; null if no label has either.
    static QLabel* status(QWidget* root) {
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->text().startsWith("Loaded: ") || label->text() == "No .cube file loaded") return label;
        return nullptr;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(LookupEditor, AGoodFileBecomesTheLookAndRebuildsThePanel) {
    const fs::path file = folder() / "Blue Hour.cube";
    editorWriteCube(file, true);
    EditorUnderTest editor(editorAdjustment("colorlookup"));
    ParamPanel* before = firstPanel(editor.root.get());
    ASSERT_NE(before, nullptr);
    ASSERT_NE(status(editor.root.get()), nullptr);
    EXPECT_EQ(status(editor.root.get())->text(), "No .cube file loaded");
    EXPECT_EQ(editor.root->findChildren<QPushButton*>().size(), 1u); // no looks in the Library

    // Queues what the next open panel returns: a list with one file is a choice, an empty list is
    // a cancel.
    OpenPanel::prepared.push_back({file});
    editor.button("Load 3D LUT\u2026")->click();
    ASSERT_NE(editor.adjustment->lut, nullptr);
    // The name comes from the file name without its extension, not from the TITLE line, which says
    // "test".
    EXPECT_EQ(editor.adjustment->lut->name, "Blue Hour");
    // A loaded table takes the entry after the built-in ones: with n built-ins at 0 to n - 1, the
    // value becomes n.
    const double loadedEntry = double(Lut3D::builtIn().size());
    EXPECT_EQ(editor.adjustment->v[0], loadedEntry);
    EXPECT_EQ(status(editor.root.get())->text(), "Loaded: Blue Hour");
    ParamPanel* after = firstPanel(editor.root.get());
    ASSERT_NE(after, nullptr);
    // Loading replaces the panel, so `before` is only compared here and not used again; the count
    // below shows that the old panel has left the tree.
    EXPECT_NE(after, before);
    EXPECT_EQ(editor.root->findChildren<ParamPanel*>().size(), 1u);
    EXPECT_EQ(after->findChild<QComboBox*>()->currentIndex(), int(loadedEntry));
    EXPECT_EQ(editor.changed, 1);
    EXPECT_EQ(editor.committed, 1);

    // The rebuilt panel edits the adjustment as the first did.
    auto* popup = after->findChild<QComboBox*>();
    popup->setCurrentIndex(2);
    Q_EMIT popup->activated(2);
    EXPECT_EQ(editor.adjustment->v[0], 2);
    EXPECT_EQ(editor.changed, 2);
    EXPECT_EQ(editor.committed, 2);

    // Cancelling the open panel changes nothing.
    OpenPanel::prepared.push_back({});
    editor.button("Load 3D LUT\u2026")->click();
    EXPECT_EQ(editor.changed, 2);
}

TEST_F(LookupEditor, AnUnreadableFileIsRefusedAndChangesNothing) {
    const fs::path file = folder() / "ramp.cube";
    editorWriteCube(file, false);
    EditorUnderTest editor(editorAdjustment("colorlookup"));
    const std::vector<double> before = editor.adjustment->v;
    ParamPanel* panel = firstPanel(editor.root.get());
    // Two ways to fail, a file of the wrong kind and a file that does not exist. Each shows one
    // message, so one answer is queued for each.
    for (const fs::path& chosen : {file, folder() / "missing.cube"}) {
        OpenPanel::prepared.push_back({chosen});
        UIAnswers::queued.push_back(1);
        editor.button("Load 3D LUT\u2026")->click();
    }
    EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>(2, "That is not a 3D LUT this program can read.")));
    EXPECT_EQ(editor.adjustment->lut, nullptr);
    EXPECT_EQ(editor.adjustment->v, before);
    // The same pointer as before: a refusal must not rebuild the panel.
    EXPECT_EQ(firstPanel(editor.root.get()), panel);
    EXPECT_EQ(status(editor.root.get())->text(), "No .cube file loaded");
    EXPECT_EQ(editor.changed, 0);
    EXPECT_EQ(editor.committed, 0);
}

TEST_F(LookupEditor, TheLibrarysLooksAreOfferedAndLoad) {
    // The library's folder is filled before the editor is built, because the Looks button is
    // looked for straight after the build; without any looks the editor has just the Load button.
    fs::create_directories(folder() / "Library" / "Looks");
    editorWriteCube(folder() / "Library" / "Looks" / "Matte.cube", true);
    EditorUnderTest editor(editorAdjustment("colorlookup"));
    QPushButton* looks = editor.button("Looks");
    ASSERT_NE(looks, nullptr);
    ASSERT_NE(looks->menu(), nullptr);
    const QList<QAction*> items = looks->menu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), "Matte");
    items[0]->trigger();
    ASSERT_NE(editor.adjustment->lut, nullptr);
    EXPECT_EQ(editor.adjustment->lut->name, "Matte");
    EXPECT_EQ(status(editor.root.get())->text(), "Loaded: Matte");
    EXPECT_EQ(editor.committed, 1);
}

TEST(PlainEditor, KindsWithoutSettingsSaySoAndNeverChange) {
    for (const char* kind : {"invert", "desaturate"}) {
        SCOPED_TRACE(kind);
        EditorUnderTest editor(editorAdjustment(kind));
        const QList<QWidget*> shown = editor.root->findChildren<QWidget*>();
        // `findChildren` searches the whole tree, so a count of 1 proves that the label stands
        // alone, with no control beside it.
        ASSERT_EQ(shown.size(), 1);
        auto* label = qobject_cast<QLabel*>(shown[0]);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "This adjustment has no settings.");
        EXPECT_EQ(editor.changed, 0);
    }
}

TEST(PlainEditor, OtherKindsEditTheirValuesThroughAPanel) {
    EditorUnderTest editor(editorAdjustment("posterize"));
    auto* panel = editor.root->findChild<ParamPanel*>();
    ASSERT_NE(panel, nullptr);
    auto* row = panel->findChild<ParamRow*>();
    row->field->setText("9");
    row->typed();
    EXPECT_EQ(editor.adjustment->v, std::vector<double>{9});
    EXPECT_EQ(editor.changed, 1);
    EXPECT_EQ(editor.committed, 1);
}

TEST(ShortValueLists, AreShownAndEditedWithTheMissingValuesAtTheirDefaults) {
    auto levels = editorAdjustment("levels");
    // Two values in place of twenty. The composite shows them as shadows and highlights and takes
    // the other three from the defaults; blue, which has none, shows defaults throughout.
    levels->v = {10, 200};
    EditorUnderTest editor(levels);
    EXPECT_EQ(editor.levelsShown(), (std::vector<std::string>{"10", "1.00", "200", "0", "255"}));
    editor.choose(3);
    EXPECT_EQ(editor.levelsShown(), (std::vector<std::string>{"0", "1.00", "255", "0", "255"}));
    editor.type("Output white", "200");
    // The first edit fills the list up to its full length and then writes 3 * 5 + 4 = 19, output
    // white of channel 3, keeping the two values given.
    ASSERT_EQ(editor.adjustment->v.size(), 20u);
    EXPECT_EQ(editor.adjustment->v[19], 200);
    EXPECT_EQ(editor.adjustment->v[0], 10);
    EXPECT_EQ(editor.adjustment->v[1], 200);

    auto selective = editorAdjustment("selective");
    selective->v.clear();
    EditorUnderTest colours(selective);
    EXPECT_EQ(colours.root->findChild<ChoiceControl*>()->selected(), 0);
    colours.choose(8);
    colours.type("Black", "-30");
    // From an empty list to 9 * 4 + 1 = 37 values. Black of family 8 is 8 * 4 + 3 = 35, and the
    // method after it stays 0.
    ASSERT_EQ(colours.adjustment->v.size(), 37u);
    EXPECT_EQ(colours.adjustment->v[35], -30);
    EXPECT_EQ(colours.adjustment->v[36], 0);

    auto posterize = editorAdjustment("posterize");
    posterize->v.clear();
    EditorUnderTest plain(posterize);
    EXPECT_EQ(plain.root->findChild<ParamRow*>()->value, 4);
    // Letting go of the slider without moving it, while the list is still empty, must commit once.
    plain.root->findChild<ParamRow*>()->slider->released();
    EXPECT_EQ(plain.committed, 1);
}
