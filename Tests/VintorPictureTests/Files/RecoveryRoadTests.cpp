// The whole road of a recovery copy: an editor started as the program starts
// paints a stroke, its copy appears on the 5-second tick, and the editor is
// killed; a half-written later copy lies beside the earlier one. The next
// start, given the answer Bring Back, opens the picture with its stroke,
// edited, its history one step "Recovered", and leaves the folder empty.
// Each editor is this test program run again with its own user folders.

#include "AppTestSupport.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/App/AppDelegate.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

const char* const roleVariable = "VINTOR_RECOVERY_ROAD";

// Files in folder whose names end in one of ends.
std::vector<fs::path> filesEnding(const fs::path& folder, const std::vector<std::string>& ends) {
    std::vector<fs::path> out;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        for (const std::string& e : ends)
            if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) out.push_back(it->path());
    }
    return out;
}

// The editor started as the program starts it, with no files.
void launch(AppDelegate& delegate) {
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
}

} // namespace

// Runs only as the child the road test starts.
TEST(RecoveryRoadChild, Editor) {
    const QByteArray role = qgetenv(roleVariable);
    if (role.isEmpty()) GTEST_SKIP() << "started by RecoveryRoad only";
    AppDelegate delegate;
    if (role == "paint") {
        launch(delegate);
        auto* d = AppTests::openInWindow(
            std::make_unique<PictureDocument>(PictureDocument::blank(64, 48, 72, 0xFFFFFFFF)));
        PictureWindowController* c = d->pictureController();
        ASSERT_NE(c, nullptr);
        c->selectTool(c->toolByField(Tools::pencil).get());
        c->setForeColour(0xFF000000);
        SelfTest::drag(*c, {10.5, 20.5}, {50.5, 20.5}, 1, 20);
        ASSERT_TRUE(d->doc->history().modified()) << "the stroke is an unsaved change";
        // Works on until killed; the limit only ends a run whose killer is gone.
        AppTests::waitUntil([] { return false; }, 300000);
        FAIL() << "not killed";
    }
    if (role == "bring") {
        UIAnswers::queued = {0};
        launch(delegate);
        // No copies of this run's own: the folder is judged after bringing back.
        ASSERT_NE(Recovery::timer, nullptr);
        Recovery::timer->stop();
        ASSERT_TRUE(AppTests::waitUntil([] { return !PictureDocumentController::shared().documents().empty(); }, 60000));
        AppTests::settle();
        const auto& open = PictureDocumentController::shared().documents();
        ASSERT_EQ(open.size(), 1u) << "one window";
        PictureDocument* d = open[0];
        ASSERT_NE(d->pictureController(), nullptr);
        EXPECT_TRUE(d->pictureController()->window->isVisible());
        EXPECT_TRUE(d->edited());
        EXPECT_EQ(d->title(), "Untitled");
        const History& history = d->doc->history();
        ASSERT_EQ(history.stateList().size(), 1u);
        EXPECT_EQ(history.current()->title, "Recovered");
        EXPECT_TRUE(history.modified());
        const Tiles& pixels = *std::static_pointer_cast<RasterLayer>(d->doc->layers.at(0))->pixels;
        EXPECT_EQ(pixels.get(30, 20), 0xFF000000u) << "the stroke came back";
        EXPECT_EQ(pixels.get(30, 30), 0xFFFFFFFFu);
        EXPECT_EQ(UIAnswers::asked.size(), 1u) << "asked once";
        EXPECT_FALSE(StartWindow::shown && StartWindow::shown->isVisible()) << "the picture keeps the start window away";
        const fs::path folder = fs::path(qgetenv("XDG_DATA_HOME").toStdString()) / "Vintorcraft Picture" / "Recovery";
        EXPECT_TRUE(filesEnding(folder, {".vinpic", ".json", ".saving"}).empty()) << "the folder is left empty";
        AppTests::closeAllPictures();
    }
}

TEST(RecoveryRoad, AKilledEditorsPictureComesBackWithItsStroke) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"}) environment.remove(name);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    const fs::path folder = fs::path(home.filePath("data").toStdString()) / "Vintorcraft Picture" / "Recovery";

    auto start = [&](QProcess& editor, const char* role) {
        QProcessEnvironment env = environment;
        env.insert(roleVariable, role);
        editor.setProcessEnvironment(env);
        editor.setProcessChannelMode(QProcess::MergedChannels);
        editor.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RecoveryRoadChild.Editor"});
        return editor.waitForStarted(30000);
    };

    QProcess painter;
    ASSERT_TRUE(start(painter, "paint"));
    // The first tick after 2 s without input writes the copy.
    const bool copied = AppTests::waitUntil(
        [&] {
            return painter.state() == QProcess::Running && !filesEnding(folder, {".vinpic"}).empty() &&
                   !filesEnding(folder, {".json"}).empty();
        },
        120000);
    ::kill(pid_t(painter.processId()), SIGKILL);
    painter.waitForFinished(30000);
    ASSERT_TRUE(copied) << painter.readAll().toStdString();
    ASSERT_EQ(painter.exitStatus(), QProcess::CrashExit);

    // Killed in the middle of a later write of the same copy.
    const std::vector<fs::path> copies = filesEnding(folder, {".vinpic"});
    ASSERT_EQ(copies.size(), 1u);
    std::ofstream(copies[0].string() + ".saving") << "PK half a copy";

    QProcess bringer;
    ASSERT_TRUE(start(bringer, "bring"));
    ASSERT_TRUE(bringer.waitForFinished(180000));
    const std::string output = bringer.readAll().toStdString();
    EXPECT_EQ(bringer.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(bringer.exitCode(), 0) << output;
    EXPECT_NE(output.find("[       OK ] RecoveryRoadChild.Editor"), std::string::npos) << output;
    EXPECT_TRUE(filesEnding(folder, {".vinpic", ".json", ".saving", ".lock"}).empty());
}
