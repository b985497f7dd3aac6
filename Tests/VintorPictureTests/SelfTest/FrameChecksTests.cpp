// The Frame tool check runs against a real window, and the judgements it
// makes at their edges.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/App/SelfTestReport.hpp"
#include "VintorPicture/Shared/FrameTool.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <gtest/gtest.h>

namespace vintor {
namespace {

class FramesRun : public AppTests::ScriptReportTest {
protected:
    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
};

TEST_F(FramesRun, TheFrameToolPassesInARealWindow) {
    SharedChecks::frames(driver);
    const std::vector<std::string> expected = {
        "", "== Shared code: the Frame tool (the same checks on every edition)",
        "ok    the Frame tool: a drag makes a frame, an empty layer named Frame whose mask is its shape, one step, "
        "undone; Shift with the ellipse a circle; a tiny drag none; its options as data ([true, true, true, true, "
        "true])"};
    ASSERT_EQ(SelfTest::lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(SelfTest::lines[i], expected[i]) << i;
    EXPECT_EQ(SelfTest::checks, 1);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

FrameSpec frameOf(double x, double y, double w, double h, bool ellipse = false) {
    FrameSpec f;
    f.x = x;
    f.y = y;
    f.w = w;
    f.h = h;
    f.ellipse = ellipse;
    return f;
}

TEST(FrameJudgements, ABoxWithinAPixelAndACircleAtLeast99Wide) {
    struct Case {
        FrameSpec frame;
        bool near;
        bool circle;
    };
    const Case cases[] = {
        {frameOf(40, 30, 100, 70), true, false},
        {frameOf(41, 31, 101, 71), true, false},
        {frameOf(41.5, 30, 100, 70), false, false},
        {frameOf(40, 30, 100, 68.9), false, false},
        {frameOf(240, 40, 99, 100, true), false, true},
        {frameOf(240, 40, 98.9, 98.9, true), false, false},
        {frameOf(240, 40, 100, 101.5, true), false, false},
        {frameOf(240, 40, 100, 100, false), false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.frame.x << ", " << k.frame.y << ", " << k.frame.w << " x " << k.frame.h);
        EXPECT_EQ(SharedChecks::frameNear(k.frame, 40, 30, 100, 70), k.near);
        EXPECT_EQ(SharedChecks::circleFrame(k.frame), k.circle);
    }
}

} // namespace
} // namespace vintor
