// The Layers panel's filter check against a real window: its report, its
// failure without a window, that it judges the panel's rows as they come, and
// its place in the run.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <gtest/gtest.h>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SharedChecks {
void layersFilter(CheckDriver& driver);
} // namespace vintor::SharedChecks

namespace vintor {
namespace {

// Each test runs the same script with a different driver: the real one, one that shows nothing and
// one that alters the picture after showing it. The script itself stays the same, so the driver
// alone decides what it sees.
class LayersFilterRun : public AppTests::ScriptReportTest {
protected:
    static bool windowsClosed() { return PictureDocumentController::shared().documents().empty(); }

    AppTests::UserStoreSandbox store;
};

TEST_F(LayersFilterRun, BothChecksPassWithTheRowsTheyShow) {
    QtCheckDriver driver;
    SelfTest::areaOf("SharedChecks::layersFilter")(driver);
    // The whole report is compared, including the blank line that comes before the heading, so a
    // change to the wording or to the sample layers has to be made here too. The lists in brackets
    // are the rows the script read from the panel.
    const std::vector<std::string> expected = {
        "",
        "== Shared code: the Layers panel's filter (the same checks on every edition)",
        "ok    the Layers panel's filter, by Kind (text): only the text layer is in the rows; by Name (any case): "
        "only those with the letters, a layer in a closed group too, the list flat; off, or with nothing to filter "
        "by, all show ([\"Group\", \"Title\", \"Blue\", \"Red\", \"Background\"], [\"Title\"], [\"Blue\"], "
        "[\"Inside\"])",
        "ok    by Mode (Multiply) and by Attribute (Hidden, Visible), flat; the switch off shows every layer again; "
        "the filter's names and tips as data ([\"Red\"], [\"Blue\"], [\"Group\", \"Inside\", \"Title\", \"Red\", "
        "\"Background\"], true)"};
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(SelfTest::checks, 2);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(windowsClosed());
}

class NoFilterWindow : public QtCheckDriver {
public:
    // With no window to read rows from, the script writes one failed line after its heading and
    // stops, instead of failing both of its checks.
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(LayersFilterRun, WithoutAWindowOneFailedCheck) {
    NoFilterWindow none;
    SelfTest::areaOf("SharedChecks::layersFilter")(none);
    ASSERT_EQ(SelfTest::lines.size(), 3u);
    EXPECT_EQ(SelfTest::lines[2], "FAIL  a picture for the layer filter opens");
    EXPECT_EQ(SelfTest::failures, 1);
}

// Opens the group once the window is up, so its child is an ordinary row.
class OpenGroupWindow : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document> picture) override {
        // The picture is moved into the real driver here, so from now on the layers are reached
        // through the window's model and not through the parameter.
        const CheckWindow window = QtCheckDriver::show(std::move(picture));
        // The groups are opened before the window is returned, so the script's first reading of
        // the rows already has them open. Only the top layers are looked at: a group inside
        // another group would stay as it is. Without a model the window is returned unaltered.
        if (PictureWindowModel* m = model(window))
            for (const LayerPtr& layer : m->doc().layers)
                if (auto* group = as<GroupLayer>(layer.get())) group->expanded = true;
        return window;
    }
};

// With the group closed the unfiltered rows are Group, Title, Blue, Red, Background. Opened, it
// adds "Inside (in)" after Group, and that alone fails the first check. A script that reported
// fixed text instead of the real rows would still pass here.
TEST_F(LayersFilterRun, AnOpenGroupFailsTheFirstCheckWithItsRowsAndNotTheSecond) {
    OpenGroupWindow driver;
    SelfTest::areaOf("SharedChecks::layersFilter")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 4u);
    EXPECT_EQ(SelfTest::lines[2].rfind("FAIL", 0), 0u) << SelfTest::lines[2];
    // The three filtered lists are the same as in the passing run, because a filter lists the
    // layers flat whether their group is open or closed.
    EXPECT_NE(SelfTest::lines[2].find("([\"Group\", \"Inside (in)\", \"Title\", \"Blue\", \"Red\", \"Background\"], "
                                      "[\"Title\"], [\"Blue\"], [\"Inside\"])"),
              std::string::npos)
        << SelfTest::lines[2];
    // In the passing run the second check already lists Inside as a flat row, without "(in)", so
    // opening the group does not upset it.
    EXPECT_EQ(SelfTest::lines[3].rfind("ok", 0), 0u) << SelfTest::lines[3];
    EXPECT_EQ(SelfTest::failures, 1);
    EXPECT_TRUE(windowsClosed());
}

TEST(LayersFilterOrder, TheScriptRunsInItsPosition) {
    const SelfTest::Position* at = nullptr;
    // The pointer is used after the loop, so fullOrder() has to return a list that outlasts it. If
    // no position has the number the pointer stays null, and the assertion below stops the test
    // before it is read.
    for (const SelfTest::Position& p : SelfTest::fullOrder())
        if (p.number == 121) at = &p;
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->entry, "SharedChecks::layersFilter");
    EXPECT_EQ(at->area, SharedChecks::layersFilter);
    EXPECT_EQ(at->runBy, 0);
}

} // namespace
} // namespace vintor
