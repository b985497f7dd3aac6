// The parameter row: rounding, clamping, the field's text and which callbacks
// a slider move, a release and a typed number make.
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"

#include <QLineEdit>
#include <gtest/gtest.h>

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

struct ParamRowLog {
    std::vector<std::string> calls;
    void attach(ParamRow& row) {
        row.changed = [this](double) { calls.push_back("changed"); };
        row.committed = [this] { calls.push_back("committed"); };
    }
};

} // namespace

TEST(ParamRowTyped, RoundsClampsAndCommits) {
    struct Case {
        double min, max;
        int64_t decimals;
        const char* typed;
        double value;
        const char* shown;
    };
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
        row.typed();
        EXPECT_DOUBLE_EQ(row.value, c.value);
        EXPECT_EQ(row.field->text().toStdString(), c.shown);
        ASSERT_EQ(log.calls.size(), 2u);
        EXPECT_EQ(log.calls[1], "committed");
    }
}

TEST(ParamRowTyped, UnreadableTextPutsTheValueBack) {
    for (const char* text : {"", "abc", "inf", "nan", "12x"}) {
        SCOPED_TRACE(text);
        ParamRow row(paramRowSpec(0, 100, 0), 40, 80, 18);
        ParamRowLog log;
        log.attach(row);
        row.field->setText(text);
        row.typed();
        EXPECT_EQ(row.value, 40);
        EXPECT_EQ(row.field->text(), "40");
        EXPECT_TRUE(log.calls.empty());
    }
}

TEST(ParamRowSlider, ReportsEveryMoveAndCommitsOnRelease) {
    ParamRow row(paramRowSpec(0, 1, 2), 0, 80, 18);
    ParamRowLog log;
    log.attach(row);
    row.slider->setValue(1230); // position 0.123, as a drag would move it
    EXPECT_DOUBLE_EQ(row.value, 0.12);
    EXPECT_EQ(row.field->text(), "0.12");
    row.slider->setValue(5000);
    EXPECT_DOUBLE_EQ(row.value, 0.5);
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
    row.showValue();
    EXPECT_EQ(row.field->text(), "34");
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(ParamRow::format(paramRowSpec(0, 1, 2), 0.5), "0.50");
    EXPECT_EQ(ParamRow::format(paramRowSpec(-5, 5, 0), -0.4), "0");
}
