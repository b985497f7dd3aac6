// The release dialogs need an application object; the tests keep off the
// user's own folders.
#include "VintorRelease/Release.hpp"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The crash road's check starts this program again as its crash-test child.
    vintor::ReleaseChecks::crashTest(std::vector<std::string>(argv, argv + argc), "Vintorcraft Picture",
                                     "com.vintorcraft.picture", "https://127.0.0.1/feed.json", "1.0");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
