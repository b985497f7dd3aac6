#include "VintorRelease/Widgets/ReleaseDialog.hpp"

#include <gtest/gtest.h>

namespace vintor {

TEST(ReleaseDialog, TestAnswerAnswersByHeading) {
    ReleaseDialog::testAnswer = [](const std::string& heading) { return heading == "Question" ? 1 : 0; };
    EXPECT_EQ(ReleaseDialog::ask("Question", "", {"OK", "Cancel"}), 1);
    EXPECT_EQ(ReleaseDialog::ask("Other", "", {"OK", "Cancel"}), 0);
    ReleaseDialog::testAnswer = nullptr;
}

} // namespace vintor
