// The application's tests need a QApplication and must never touch the
// user's own settings, data or cache (recent thumbnails), so both are
// arranged before any test runs.
#include "ReleaseHome.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Shared/Settings/Clocks.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QApplication>
#include <QDir>
#include <QSettings>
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
    // This program started again by one of its tests (a death test's child, a peer, an
    // editor) may be killed or leave without unwinding: its home lies in its parent's,
    // which the parent removes.
    const QString parentHome = qEnvironmentVariable("VINTOR_TEST_HOME");
    QTemporaryDir home(parentHome.isEmpty() ? QDir::tempPath() + "/qt_temp-XXXXXX" : parentHome + "/child-XXXXXX");
    qputenv("VINTOR_TEST_HOME", home.path().toUtf8());
    // An editor a test starts as a child of its own is given its folders.
    if (qEnvironmentVariableIsEmpty("VINTOR_RECOVERY_ROAD")) {
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
        qputenv("XDG_STATE_HOME", (home.path() + "/state").toUtf8());
    }
    // Qt fixes the folder of its own settings (the file dialogs') at their first use:
    // the run's config home, not a test's sandbox that is gone when a later dialog writes.
    { QSettings qtSettings(QSettings::UserScope, "QtProject"); }
    vintor::AppTests::releaseHome() = (home.path() + "/release").toStdString();
    vintor::AppTests::unconfigureRelease();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new PreparedReset);
    // The application object of the program itself, so exceptions are caught as in use.
    vintor::PictureApp app(argc, argv);
    vintor::configureEngine();
    return RUN_ALL_TESTS();
}
