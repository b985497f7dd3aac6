// The release dialogs need an application object; the tests keep off the
// user's own folders.
#include "VintorRelease/Checks/ReleaseChecks.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/SystemReport.hpp"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The crash road's check starts this program again as its crash-test
    // child, which names its screens as the program's own reports do.
    const std::vector<std::string> args(argv, argv + argc);
    if (std::find(args.begin(), args.end(), "--crashreport-test") != args.end()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication screens(argc, argv);
        vintor::SystemReport::displayLister = [] {
            std::vector<std::string> list;
            for (const QScreen* screen : QGuiApplication::screens())
                list.push_back(std::to_string(qRound(screen->devicePixelRatio() * 100)) + "%");
            return list;
        };
        vintor::ReleaseChecks::crashTest(args, "Vintorcraft Picture", "com.vintorcraft.picture",
                                         "https://127.0.0.1/feed.json", "1.0");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // This program started again by a test may leave without unwinding: its home
    // lies in its parent's, which the parent removes.
    const QString parentHome = qEnvironmentVariable("VINTOR_TEST_HOME");
    QTemporaryDir home(parentHome.isEmpty() ? QDir::tempPath() + "/qt_temp-XXXXXX" : parentHome + "/child-XXXXXX");
    qputenv("VINTOR_TEST_HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
