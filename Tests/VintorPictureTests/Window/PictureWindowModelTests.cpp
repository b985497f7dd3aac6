// The window model alone, with no window and no widget: its undo steps, its
// selection and its tools.

#include "AppTestSupport.hpp"
#include "TestLayers.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"

#include <gtest/gtest.h>

using namespace vintor;

namespace {

class WindowModel : public ::testing::Test {
protected:
    void SetUp() override {
        picture = std::make_shared<Document>(32, 24);
        picture->layers = {testpictures::raster("A")};
        picture->layers.back()->id = picture->newId();
        picture->active = picture->layers.back();
        picture->history().reset("New");
        model = std::make_unique<PictureWindowModel>(picture);
    }

    int64_t steps() const { return picture->history().position(); }
    std::string lastStep() const { return picture->history().undoTitle(); }

    std::shared_ptr<Document> picture;
    std::unique_ptr<PictureWindowModel> model;
};

} // namespace

TEST_F(WindowModel, DelayedStepsLandWithoutAWindow) {
    model->commitDelayMs = 60'000;
    model->commitSoon("Fill Opacity");
    model->commitSoon("Fill Opacity");
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(model->pendingStep(), "Fill Opacity");

    // Another title lands the waiting step at once.
    model->commitSoon("Tolerance");
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(lastStep(), "Fill Opacity");

    // Finishing the tool flushes what waits; a commit lands a waiting step first.
    model->finishTool();
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(lastStep(), "Tolerance");
    EXPECT_EQ(model->pendingStep(), "");
    model->commitSoon("Fill Opacity");
    model->commit("Rename Layer");
    EXPECT_EQ(steps(), 4);
    EXPECT_EQ(picture->history().stateList()[3]->title, "Fill Opacity");

    // The timer lands the step by itself, once.
    model->commitDelayMs = 0;
    model->commitSoon("Fill Opacity");
    ASSERT_TRUE(AppTests::waitUntil([&] { return !model->pendingCommit; }, 5000));
    EXPECT_EQ(steps(), 5);
    AppTests::settle();
    EXPECT_EQ(steps(), 5);
}

TEST_F(WindowModel, APendingStepDiesWithTheModel) {
    model->commitDelayMs = 0;
    model->commitSoon("Fill Opacity");
    model.reset();
    AppTests::settle();
    EXPECT_EQ(steps(), 0);
}

TEST_F(WindowModel, SelectionStepsAndReselectMemory) {
    // Deselecting nothing is no step.
    model->setSelection(nullptr, "Deselect");
    EXPECT_EQ(steps(), 0);

    const SelectionPtr box = Select::rect(32, 24, {2, 2, 8, 8});
    model->setSelection(box, "Rectangular Marquee");
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(picture->selection, box);
    EXPECT_EQ(model->lastSelection, box);

    // An empty selection deselects and keeps the last one for Reselect.
    model->setSelection(Select::rect(32, 24, {40, 40, 4, 4}), "Deselect");
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(lastStep(), "Deselect");
    EXPECT_EQ(picture->selection, nullptr);
    EXPECT_EQ(model->lastSelection, box);
}

TEST_F(WindowModel, ToolsBelongToTheModelUntilItGoes) {
    ASSERT_FALSE(model->tools().empty());
    EXPECT_EQ(model->currentTool(), model->brushTool.get());
    EXPECT_EQ(model->toolByField(Tools::transform), model->transformTool);
    EXPECT_EQ(model->toolByField(ToolId{"noSuchTool", "nosuchtool"}), nullptr);
    const ToolPtr brush = model->brushTool;
    EXPECT_EQ(brush->host.lock().get(), static_cast<ToolHost*>(model.get()));
    model.reset();
    EXPECT_TRUE(brush->host.expired());
}
