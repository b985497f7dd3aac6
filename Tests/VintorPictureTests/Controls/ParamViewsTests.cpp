// The parameter row: rounding, clamping, the field's text and which callbacks
// a slider move, a release and a typed number make. The parameter panel: its
// column widths, group headers, the control of each type and its callbacks.
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include "NumberBoxLook.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vintor;

namespace {

ParamSpec paramRowSpec(double min, double max, int64_t decimals) {
    ParamSpec spec;
    spec.name = "Amount";
    spec.min = min;
    spec.max = max;
    spec.decimals = decimals;
    spec.unit = " % ";
    return spec;
}

// Records the callbacks in the order they come. The lambdas keep this object's address, so it must
// stay in place for as long as the row can call them.
struct ParamRowLog {
    std::vector<std::string> calls;
    void attach(ParamRow& row) {
        row.changed = [this](double) { calls.push_back("changed"); };
        row.committed = [this] { calls.push_back("committed"); };
    }
};

} // namespace

// The number beside a slider is one box, drawn alike in a slider field (the
// export, batch, refine-edge and settings sheets) and in a filter's row.
TEST(ParamRowLook, ASliderFieldsNumberIsTheSameBoxAsAFiltersRow) {
    QWidget sheet;
    Theme::fill(&sheet, Theme::bg());
    sheet.resize(700, 80);
    // The sheet owns both controls as their parent and deletes them when it goes out of scope.
    auto* field = new SliderField("Quality", 42, 1, 100, false, 150, -1,
                                  [](double v) { return QString::number(std::lround(v)); }, &sheet);
    auto* row = new ParamRow(paramRowSpec(1, 100, 0), 42, 80, 18, &sheet);
    field->setGeometry(0, 0, 400, 24);
    row->setGeometry(0, 40, 400, 24);
    sheet.show();
    // The pictures are compared pixel by pixel below, so the texts have to match first.
    ASSERT_EQ(field->value->text(), row->field->text());
    EXPECT_TRUE(AppTests::drawnAsBox(*field->value));
    EXPECT_TRUE(AppTests::drawnAsBox(*row->field));
    // The two layouts may give the boxes different sizes, which alone would make the images
    // unequal. One fixed size leaves just the drawing to compare.
    for (QLineEdit* box : {static_cast<QLineEdit*>(field->value), static_cast<QLineEdit*>(row->field)})
        box->setFixedSize(54, 22);
    EXPECT_EQ(field->value->grab().toImage(), row->field->grab().toImage());
}

TEST(ParamRowTyped, RoundsClampsAndCommits) {
    struct Case {
        double min, max;
        int64_t decimals;
        const char* typed;
        double value;
        const char* shown;
    };
    // Halves round away from zero, so 12.5 gives 13 and -2.5 gives -3. A comma counts as the
    // decimal point: 0,125 becomes 0.13 at two decimals. 1e3 is read as 1000 and clamped to 255,
    // blanks and a plus sign are accepted, and -4 is clamped to 0 but shown with its one decimal
    // as 0.0.
    const Case cases[] = {
        {-100, 100, 0, "12.5", 13, "13"},  {-100, 100, 0, "-2.5", -3, "-3"}, {0, 1, 2, "0,125", 0.13, "0.13"},
        {0, 255, 0, "1e3", 255, "255"},    {0, 255, 0, " +7\t", 7, "7"},    {0, 10, 1, "-4", 0, "0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ParamRow row(paramRowSpec(c.min, c.max, c.decimals), 1, 80, 18);
        ParamRowLog log;
        log.attach(row);
        row.field->setText(c.typed);
        // setText does not emit the signals of finished typing, so the test calls the handler
        // itself.
        row.typed();
        EXPECT_DOUBLE_EQ(row.value, c.value);
        EXPECT_EQ(row.field->text().toStdString(), c.shown);
        // One typed number makes two calls, and the commit comes last, when the new value is
        // already in place.
        ASSERT_EQ(log.calls.size(), 2u);
        EXPECT_EQ(log.calls[1], "committed");
    }
}

TEST(ParamRowTyped, UnreadableTextPutsTheValueBack) {
    // The whole text must be a finite number: 12x is refused although it starts with digits, and
    // inf and nan although many number readers accept them.
    for (const char* text : {"", "abc", "inf", "nan", "12x"}) {
        SCOPED_TRACE(text);
        ParamRow row(paramRowSpec(0, 100, 0), 40, 80, 18);
        ParamRowLog log;
        log.attach(row);
        row.field->setText(text);
        row.typed();
        EXPECT_EQ(row.value, 40);
        EXPECT_EQ(row.field->text(), "40");
        // Refused text is not an edit, so the owner gets neither a change nor a commit.
        EXPECT_TRUE(log.calls.empty());
    }
}

TEST(ParamRowSlider, ReportsEveryMoveAndCommitsOnRelease) {
    ParamRow row(paramRowSpec(0, 1, 2), 0, 80, 18);
    ParamRowLog log;
    log.attach(row);
    row.slider->setValue(1230); // position 0.123, as a drag would move it
    // The value is rounded to the row's two decimals, not just its text: 0.123 is stored as 0.12.
    EXPECT_DOUBLE_EQ(row.value, 0.12);
    EXPECT_EQ(row.field->text(), "0.12");
    row.slider->setValue(5000);
    EXPECT_DOUBLE_EQ(row.value, 0.5);
    // Each move made one call, and nothing is committed until the release below.
    EXPECT_EQ(log.calls.size(), 2u);
    row.slider->released();
    ASSERT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(log.calls.back(), "committed");
}

TEST(ParamRowShow, ShowsTheOwnersValueAsGivenWithoutCallbacks) {
    ParamRow row(paramRowSpec(0, 100, 0), 250, 80, 18);
    ParamRowLog log;
    log.attach(row);
    EXPECT_EQ(row.field->text(), "250"); // not clamped when set by the owner
    row.value = 33.6;
    // Writing the value leaves the text as it was; showValue brings the field up to date and
    // rounds 33.6 to 34 for display.
    row.showValue();
    EXPECT_EQ(row.field->text(), "34");
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(ParamRow::format(paramRowSpec(0, 1, 2), 0.5), "0.50");
    // Rounding -0.4 to no decimals gives negative zero, which must not appear as -0.
    EXPECT_EQ(ParamRow::format(paramRowSpec(-5, 5, 0), -0.4), "0");
}

namespace {

// Every type gets the range 0 to 100, though not every control applies it. The list of choices is
// filled for the choice type alone.
ParamSpec paramPanelSpec(std::string name, ParamType type, double defaultValue = 0,
                         std::optional<std::string> group = std::nullopt) {
    ParamSpec spec;
    spec.name = std::move(name);
    spec.min = 0;
    spec.max = 100;
    spec.defaultValue = defaultValue;
    spec.type = type;
    spec.group = std::move(group);
    if (type == ParamType::choice) spec.choices = std::vector<std::string>{"One", "Two", "Three", "Four"};
    return spec;
}

// Counts the panel's two callbacks. As with the row's log, the lambdas point back at this object,
// so it must not move while they are set.
struct ParamPanelLog {
    int changed = 0;
    int committed = 0;
    void attach(ParamPanel& panel) {
        panel.changed = [this] { ++changed; };
        panel.committed = [this] { ++committed; };
    }
};

} // namespace

TEST(ParamPanelLayout, ColumnWidthsFollowThePanelWidth) {
    // One panel width and first name, with the name column, unit column and full row width
    // expected from them.
    struct Case {
        double width;
        std::string name;
        int name0, unit, row;
    };
    const std::string longName(60, 'W');
    // Below 300 the columns are 78 and 22, from 300 on 112 and 44. The 60 letter name would need
    // more than 180 and stops there, and the row grows by the same 68, from 300 to 368.
    const Case cases[] = {
        {299, "Radius", 78, 22, 299},
        {299, longName, 78, 22, 299}, // a narrow panel never measures
        {300, "Radius", 112, 44, 300},
        {300, longName, 180, 44, 180 + 300 - 112}, // measured, capped
        {420, "Radius", 112, 44, 420},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ParamPanel panel({paramPanelSpec(c.name, ParamType::slider), paramPanelSpec("Amount", ParamType::angle)}, {1, 2},
                         c.width);
        EXPECT_EQ(panel.nameColumn, c.name0);
        EXPECT_EQ(panel.unitColumn, c.unit);
        ASSERT_EQ(panel.controls.size(), 2u);
        for (QWidget* control : panel.controls) {
            auto* row = qobject_cast<ParamRow*>(control);
            ASSERT_NE(row, nullptr);
            // Equal minimum and maximum widths fix the row, so a layout can neither stretch nor
            // squeeze it.
            EXPECT_EQ(row->maximumWidth(), c.row);
            EXPECT_EQ(row->minimumWidth(), c.row);
            EXPECT_EQ(row->name->minimumWidth(), c.name0);
            EXPECT_EQ(row->unit->minimumWidth(), c.unit);
        }
    }
}

TEST(ParamPanelLayout, AMeasuredNameBetweenTheDefaultAndTheCapWidensTheRows) {
    // The first name, growing a letter at a time, that no longer fits the
    // default column: wider than it, well below the cap.
    std::string name = "Name";
    // Letter widths depend on the font, so the name is found by trying instead of being written
    // down. The limit of 200 letters ends the loop if the column never widens.
    while (ParamPanel({paramPanelSpec(name, ParamType::slider)}, {}, 300).nameColumn == 112) {
        ASSERT_LT(name.size(), 200u);
        name += "m";
    }
    ParamPanel panel({paramPanelSpec(name, ParamType::slider), paramPanelSpec("Show", ParamType::check)}, {}, 300);
    EXPECT_GT(panel.nameColumn, 112);
    EXPECT_LT(panel.nameColumn, 180);
    auto* row = qobject_cast<ParamRow*>(panel.controls[0]);
    ASSERT_NE(row, nullptr);
    // The row gains exactly what the name column gained, which leaves the space for the slider and
    // the number unchanged.
    EXPECT_EQ(row->maximumWidth(), panel.nameColumn + 300 - 112);
    // Check boxes are not measured: their names alone keep the default.
    ParamPanel checks({paramPanelSpec(std::string(60, 'W'), ParamType::check)}, {}, 300);
    EXPECT_EQ(checks.nameColumn, 112);
}

TEST(ParamPanelLayout, HeadersOnlyWhereTheGroupChanges) {
    ParamPanel panel({paramPanelSpec("a1", ParamType::slider, 0, "A"), paramPanelSpec("a2", ParamType::slider, 0, "A"),
                      paramPanelSpec("none", ParamType::check), paramPanelSpec("a3", ParamType::slider, 0, "A"),
                      paramPanelSpec("b1", ParamType::slider, 0, "B")},
                     {}, 330);
    // The ungrouped check box does not end group A, so a3 after it gets no second A header. Only
    // the first A and the change to B make one.
    ASSERT_EQ(panel.headers.size(), 2u);
    EXPECT_EQ(panel.headers[0]->text(), "A");
    EXPECT_EQ(panel.headers[1]->text(), "B");
    EXPECT_EQ(panel.headers[0]->font().weight(), QFont::DemiBold);
    auto* column = qobject_cast<QVBoxLayout*>(panel.layout());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->indexOf(panel.headers[0]), 0);
    EXPECT_EQ(column->indexOf(panel.controls[0]), 1);
    // The header of B stands directly above b1, the fifth control.
    EXPECT_EQ(column->indexOf(panel.headers[1]) + 1, column->indexOf(panel.controls[4]));
    // Five controls and two headers, with no spacers or other items in the column.
    EXPECT_EQ(column->count(), 7);
}

TEST(ParamPanelValues, MissingValuesStartAtTheirDefaultsAndAreNotStored) {
    // Three parameters but a single stored value: the first row takes 7, the others fall back to
    // 42 and 1.
    ParamPanel panel({paramPanelSpec("First", ParamType::slider, 10), paramPanelSpec("Second", ParamType::slider, 42),
                      paramPanelSpec("Third", ParamType::check, 1)},
                     {7}, 330);
    ParamPanelLog log;
    log.attach(panel);
    auto* first = qobject_cast<ParamRow*>(panel.controls[0]);
    auto* second = qobject_cast<ParamRow*>(panel.controls[1]);
    auto* third = qobject_cast<QCheckBox*>(panel.controls[2]);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->value, 7);
    EXPECT_EQ(second->value, 42);
    EXPECT_TRUE(third->isChecked());
    second->field->setText("50");
    second->typed();
    // The edit at index 1 lies past the end of the stored values. It is reported, but the list
    // does not grow to hold it.
    EXPECT_EQ(panel.values, std::vector<double>{7});
    EXPECT_EQ(log.changed, 1);
    EXPECT_EQ(log.committed, 1);
    // An index below zero is tolerated in the same way: nothing is stored and changed still runs.
    // The last argument, false, holds back the commit.
    panel.set(-1, 3, false);
    EXPECT_EQ(panel.values, std::vector<double>{7});
    EXPECT_EQ(log.changed, 2);
    EXPECT_EQ(log.committed, 1);
}

TEST(ParamPanelValues, ARowDragIsManyChangesAndOneCommit) {
    ParamPanel panel({paramPanelSpec("Amount", ParamType::slider)}, {0}, 330);
    ParamPanelLog log;
    log.attach(panel);
    auto* row = qobject_cast<ParamRow*>(panel.controls[0]);
    ASSERT_NE(row, nullptr);
    row->slider->setValue(2500);
    row->slider->setValue(5000);
    // On the range 0 to 100 the two moves give 25 and then 50, and the panel already holds the
    // latest value before the drag ends.
    EXPECT_EQ(panel.values[0], 50);
    EXPECT_EQ(log.changed, 2);
    EXPECT_EQ(log.committed, 0);
    row->slider->released();
    EXPECT_EQ(log.changed, 2);
    EXPECT_EQ(log.committed, 1);
}

TEST(ParamPanelValues, ChecksStartOnAtOneHalfAndCommitEachClick) {
    // One half itself counts as on, while 0.49 is off.
    ParamPanel panel({paramPanelSpec("On", ParamType::check), paramPanelSpec("Off", ParamType::check)}, {0.5, 0.49}, 330);
    ParamPanelLog log;
    log.attach(panel);
    auto* on = qobject_cast<QCheckBox*>(panel.controls[0]);
    auto* off = qobject_cast<QCheckBox*>(panel.controls[1]);
    ASSERT_TRUE(on && off);
    EXPECT_TRUE(on->isChecked());
    EXPECT_FALSE(off->isChecked());
    on->click();
    // A click stores a plain 0 or 1, so the 0.5 the box started from is not kept.
    EXPECT_EQ(panel.values[0], 0);
    off->click();
    EXPECT_EQ(panel.values[1], 1);
    // A click has no drag to wait for, so each one is a change and a commit together.
    EXPECT_EQ(log.changed, 2);
    EXPECT_EQ(log.committed, 2);
}

TEST(ParamPanelValues, ChoicesSelectTheTruncatedIndex) {
    struct Case {
        double value;
        int selected;
    };
    // The fraction is cut off, not rounded: 2.9 selects entry 2. NaN and the infinities select the
    // first entry; converting them to an integer directly would be undefined in C++.
    const Case cases[] = {{2.9, 2}, {0, 0}, {3, 3}, {std::nan(""), 0}, {INFINITY, 0}, {-INFINITY, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ParamPanel panel({paramPanelSpec("Mode", ParamType::choice)}, {c.value}, 330);
        auto* popup = panel.controls[0]->findChild<QComboBox*>();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->count(), 4);
        EXPECT_EQ(popup->currentIndex(), c.selected);
    }
    ParamPanel panel({paramPanelSpec("Mode", ParamType::choice)}, {0}, 330);
    ParamPanelLog log;
    log.attach(panel);
    auto* popup = panel.controls[0]->findChild<QComboBox*>();
    popup->setCurrentIndex(3);
    // Qt emits activated for a user's pick but not for setCurrentIndex, so the test sends it by
    // hand. The single change counted below shows that setting the index alone is not reported.
    Q_EMIT popup->activated(3);
    EXPECT_EQ(panel.values[0], 3);
    EXPECT_EQ(log.changed, 1);
    EXPECT_EQ(log.committed, 1);
}

TEST(ParamPanelValues, ColourWellsShowTheColourAndStoreItWithoutAlpha) {
    // 16777215 is FFFFFF in hexadecimal, white. It lies far above the spec's maximum of 100, so a
    // colour must not be clamped to the range.
    ParamPanel panel({paramPanelSpec("Colour", ParamType::color)}, {16777215}, 330);
    ParamPanelLog log;
    log.attach(panel);
    auto* well = panel.controls[0]->findChild<ColourWell*>();
    ASSERT_NE(well, nullptr);
    // The stored number has no alpha; the well shows it as fully opaque.
    EXPECT_EQ(well->colour(), 0xFFFFFFFFu);
    EXPECT_EQ(well->width(), 44);
    const auto saved = UIAnswers::prepared<ColourWell::Ask>();
    QColor offered;
    // Takes the place of the colour dialog. The lambda refers to a local variable, so the hook has
    // to be put back before this test returns.
    UIAnswers::prepared<ColourWell::Ask>() = [&offered](const QColor& current, QWidget*) {
        offered = current;
        return QColor(255, 0, 0, 128);
    };
    well->click();
    UIAnswers::prepared<ColourWell::Ask>() = saved;
    EXPECT_EQ(offered, QColor(255, 255, 255));
    // Red is FF0000, or 255 times 65536. The alpha of 128 that came with the answer is dropped.
    EXPECT_EQ(panel.values[0], 16711680);
    EXPECT_EQ(log.changed, 1);
    EXPECT_EQ(log.committed, 1);

    // A cancelled dialog changes nothing and reports nothing.
    UIAnswers::prepared<ColourWell::Ask>() = [](const QColor&, QWidget*) { return QColor(); };
    // An invalid QColor is how a cancelled dialog answers, so the well has to check for it before
    // storing; its red, green and blue would otherwise pass for black.
    well->click();
    UIAnswers::prepared<ColourWell::Ask>() = saved;
    EXPECT_EQ(panel.values[0], 16711680);
    EXPECT_EQ(log.changed, 1);
}
