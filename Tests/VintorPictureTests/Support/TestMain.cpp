// The application's tests need a QApplication and must never touch the
// user's own settings, data or cache (recent thumbnails), so both are
// arranged before any test runs.
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Shared/Settings/Clocks.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Nothing a test prepared, answers or clocks, reaches the test after it,
// whichever tests a run picks.
class PreparedReset : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        vintor::UIAnswers::reset();
        vintor::clocks() = {};
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // An editor a test starts as a child of its own is given its folders.
    if (qEnvironmentVariableIsEmpty("VINTOR_RECOVERY_ROAD")) {
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
        qputenv("XDG_STATE_HOME", (home.path() + "/state").toUtf8());
    }
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new PreparedReset);
    // The application object of the program itself, so exceptions are caught as in use.
    vintor::PictureApp app(argc, argv);
    vintor::configureEngine();
    return RUN_ALL_TESTS();
}
