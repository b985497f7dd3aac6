// The filter checks against a real window, the driver's wait on a filter's
// sheet, the Histogram's count checks on pictures in memory, and where both
// run in the self-check order.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <gtest/gtest.h>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SharedChecks {
// Declared here so that the order test can compare function addresses. The signature has to match
// the definition exactly, or the name stands for another overload and the test does not link.
void filters(CheckDriver& driver);
void histogram(CheckDriver& driver);
} // namespace vintor::SharedChecks

namespace vintor {
namespace {

class FilterHistogramRuns : public AppTests::ScriptReportTest {
protected:
    // Declared before the driver, so it is built first and destroyed last: the driver lives wholly
    // inside the sandbox.
    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
};

// Each line's text after its verdict, with the verdict checked to be "ok".
std::vector<std::string> passedTexts(const std::vector<std::string>& lines) {
    std::vector<std::string> texts;
    // Starts after the empty line and the title, so texts[0] belongs to lines[2]. The verdict
    // takes six characters, "ok" and four spaces. EXPECT is used because an ASSERT cannot stand in
    // a function that returns a value.
    for (size_t i = 2; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, 6), "ok    ") << lines[i];
        texts.push_back(lines[i].substr(6));
    }
    return texts;
}

TEST_F(FilterHistogramRuns, FiltersBlurRepeatCancelAndLiquifyPushes) {
    SelfTest::areaOf("SharedChecks::filters")(driver);
    // Two heading lines and seven checks. The texts are indexed below, hence the ASSERT.
    ASSERT_EQ(SelfTest::lines.size(), 9u);
    EXPECT_EQ(SelfTest::lines[1],
              "== Shared code: filters, Last Filter and Liquify's brush (the same checks on every edition)");
    const std::vector<std::string> texts = passedTexts(SelfTest::lines);
    EXPECT_EQ(texts[0], "Filter › Blur › Gaussian Blur… opens its sheet");
    // rfind from position 0 is a test for the beginning only: the measured alpha that follows may
    // vary.
    EXPECT_EQ(texts[1].rfind("OK blurs the square's edge, one step (alpha ", 0), 0u) << texts[1];
    EXPECT_EQ(texts[2], "Filter › Last Filter runs it again at once");
    EXPECT_EQ(texts[3], "Cancel leaves the layer as it was");
    EXPECT_EQ(texts[4], "Find Edges (no settings) runs at once");
    EXPECT_EQ(texts[6], "Restore All takes every push back");
    // Compared as a total and not as a difference, so this relies on the counters being at zero
    // when the test starts.
    EXPECT_EQ(SelfTest::checks, 7);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(FilterHistogramRuns, TheDriverWaitsForAFiltersSheetUpAndGone) {
    const CheckWindow window = driver.show(SharedChecks::layered(400, 300));
    ASSERT_TRUE(driver.model(window));
    // Nothing is up yet: waiting for a sheet runs out its short limit, while waiting for none
    // succeeds even with a limit of 0, since the state is looked at before any time is spent.
    EXPECT_FALSE(driver.waitForSheet(window, true, 0.05));
    EXPECT_TRUE(driver.waitForSheet(window, false, 0));

    driver.runFilter(window, Filters::get("gaussian"), false);
    ASSERT_TRUE(driver.waitForSheet(window, true, 5));
    // A QPointer turns null when the sheet is deleted, so it can still be asked after Cancel,
    // whether the sheet was destroyed or merely hidden.
    const QPointer<SettingsSheet> sheet = QtCheckDriver::activeSheet(window);
    EXPECT_TRUE(SelfTest::onScreen(sheet));
    EXPECT_FALSE(driver.waitForSheet(window, false, 0.05));

    driver.sheetCancel(window);
    EXPECT_TRUE(driver.waitForSheet(window, false, 5));
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    EXPECT_FALSE(driver.waitForSheet(window, true, 0.05));

    // A window gone shows no sheet.
    driver.close(window);
    EXPECT_FALSE(driver.waitForSheet(window, true, 0));
    EXPECT_TRUE(driver.waitForSheet(window, false, 0));
}

// Serves two opposite purposes: the filter checks must fail without a window, and the histogram
// checks must pass, which shows that they need none.
class NoFilterWindowDriver : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(FilterHistogramRuns, FiltersWithoutAWindowIsOneFailedCheck) {
    NoFilterWindowDriver none;
    SelfTest::areaOf("SharedChecks::filters")(none);
    ASSERT_EQ(SelfTest::lines.size(), 3u);
    EXPECT_EQ(SelfTest::lines[2], "FAIL  a picture opens in a window");
    EXPECT_EQ(SelfTest::failures, 1);
}

TEST_F(FilterHistogramRuns, HistogramCountsWordsSourcesAndABigPicture) {
    NoFilterWindowDriver none;
    SelfTest::areaOf("SharedChecks::histogram")(none);
    ASSERT_EQ(SelfTest::lines.size(), 5u);
    EXPECT_EQ(SelfTest::lines[1], "== Shared code: the Histogram's counts (the same checks on every edition)");
    const std::vector<std::string> texts = passedTexts(SelfTest::lines);
    // A deviation equal to a mean of 127.50 is what equal shares of 0 and 255 give: each value
    // lies 127.5 from the middle. The median of 0 is then the lower of the two middle values.
    EXPECT_NE(texts[0].find("([true, true, true, true], Mean: 127.50     Std Dev: 127.50 / Median: 0"),
              std::string::npos)
        << texts[0];
    EXPECT_NE(texts[1].find("([true, true, true, true, true])"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("Median: 96"), std::string::npos) << texts[2];
    EXPECT_NE(texts[2].find(" pixels))"), std::string::npos) << texts[2];
    EXPECT_EQ(SelfTest::checks, 3);
    EXPECT_EQ(SelfTest::failures, 0);
}

TEST(FilterHistogramOrder, TheScriptsRunInTheirPositions) {
    // Gives a pointer to the entry itself, or null for a number not in the order, hence the ASSERT
    // before each use. It relies on fullOrder handing out a list that outlives the call.
    const auto at = [](int number) -> const SelfTest::Position* {
        for (const SelfTest::Position& p : SelfTest::fullOrder())
            if (p.number == number) return &p;
        return nullptr;
    };
    ASSERT_NE(at(91), nullptr);
    EXPECT_EQ(at(91)->entry, "SharedChecks::filters");
    EXPECT_EQ(at(91)->area, SharedChecks::filters);
    EXPECT_EQ(at(91)->runBy, 0);
    ASSERT_NE(at(132), nullptr);
    EXPECT_EQ(at(132)->entry, "SharedChecks::histogram");
    EXPECT_EQ(at(132)->area, SharedChecks::histogram);
    EXPECT_EQ(at(132)->runBy, 124);
}

} // namespace
} // namespace vintor
