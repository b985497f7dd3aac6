// A real session of the editor on an X display: the program as a user starts
// it, driven from outside with xdotool under its own Xvfb. Two pictures open
// (one damaged), a stroke is painted and saved as a native file, the Window
// menu switches pictures and Ctrl+Q quits.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPlatform/ImageCodecs.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Polls until done says yes or the wait is over; generous, since a loaded
// machine may be slow to start a program.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds wait = 30s) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        QThread::msleep(50);
    }
    return done();
}

// An X server of its own on a display it picks itself: -displayfd has it
// take a free number and write it back once it listens, so a stale lock or
// socket from another run cannot be mistaken for a ready server.
class OwnDisplay {
public:
    // The reason it could not start, or empty.
    QString start() {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) return "Xvfb is not installed";
        // -noreset: without it the server starts over when its last client
        // leaves (the readiness probe below), refusing connections meanwhile.
        server.start(xvfb, {"-displayfd", "1", "-noreset", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        if (!server.waitForStarted(5000)) return "Xvfb could not be started: " + server.errorString();
        QByteArray written;
        waitUntil([&] {
            server.waitForReadyRead(50);
            written += server.readAllStandardOutput();
            return written.contains('\n') || server.state() == QProcess::NotRunning;
        });
        bool isNumber = false;
        const int number = QString::fromLatin1(written).trimmed().toInt(&isNumber);
        if (!isNumber || server.state() != QProcess::Running)
            return "Xvfb did not say its display: " + QString::fromLocal8Bit(server.readAllStandardError()).trimmed();
        name = QString(":%1").arg(number);
        return {};
    }
    ~OwnDisplay() {
        if (server.state() == QProcess::NotRunning) return;
        server.terminate();
        if (!server.waitForFinished(5000)) server.kill();
        server.waitForFinished();
    }
    QString name;

private:
    QProcess server;
};

// 0xAARRGGBB words of a smooth picture, different at every pixel nearby.
std::vector<uint32_t> gradient(int w, int h) {
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(y) * size_t(w) + size_t(x)] =
                0xFF000000u | uint32_t(80 + x * 150 / w) << 16 | uint32_t(90 + y * 140 / h) << 8 | 200u;
    return pixels;
}

void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    QFile out(QString::fromStdString(file.string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
}

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        editor = qEnvironmentVariable("VINTOR_EDITOR");
        ASSERT_FALSE(editor.isEmpty()) << "VINTOR_EDITOR names the editor to run";
        // Only a display that cannot be had skips the session; xdotool comes with the build's packages.
        if (const QString why = display.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed";
        ASSERT_TRUE(waitUntil([&] { return !xdotool({"getdisplaygeometry"}).isEmpty(); }, 20s))
            << "no client could reach " << display.name.toStdString();
        ASSERT_TRUE(home.isValid());
        for (const char* folder : {"home", "config", "data", "cache", "state", "runtime"})
            ASSERT_TRUE(QDir(home.path()).mkdir(folder));
        QFile::setPermissions(home.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // For an instrumented editor: libdbus, which Qt's desktop integration
        // loads on a real display, keeps a block for good.
        QFile suppressions(home.filePath("leaks.supp"));
        ASSERT_TRUE(suppressions.open(QIODevice::WriteOnly));
        suppressions.write("leak:libdbus-1.so\n");
    }

    fs::path path(const QString& name) const { return fs::path(home.filePath(name).toStdString()); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_STYLE_OVERRIDE",
                                 "QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "LANGUAGE",
                                 "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "XAUTHORITY"})
            env.remove(name);
        env.insert("DISPLAY", display.name);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", home.filePath("home"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_STATE_HOME", home.filePath("state"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
        env.insert("LC_ALL", "C.UTF-8");
        QString leaks = env.value("LSAN_OPTIONS");
        if (!leaks.isEmpty()) leaks += ':';
        env.insert("LSAN_OPTIONS", leaks + "suppressions=" + home.filePath("leaks.supp"));
        // The status bar's messages, on standard error.
        env.insert("QT_LOGGING_RULES", "vintorcraft.status.info=true");
        return env;
    }

    // xdotool's answer; empty when it failed.
    QString xdotool(const QStringList& arguments) const {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display.name);
        tool.setProcessEnvironment(env);
        tool.start("xdotool", arguments);
        if (!tool.waitForFinished(20000) || tool.exitCode() != 0) return {};
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    // The visible window titled exactly title, once it shows.
    QString window(const QString& title) const {
        QString id;
        waitUntil([&] {
            id = xdotool({"search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(title) + "$"})
                     .section('\n', 0, 0);
            return !id.isEmpty();
        });
        return id;
    }

    QString focused() const { return xdotool({"getwindowfocus"}); }

    // The top-level window under the pointer.
    QString windowUnderPointer() const {
        const QString shell = xdotool({"getmouselocation", "--shell"});
        const QRegularExpressionMatch found = QRegularExpression("WINDOW=(\\d+)").match(shell);
        return found.hasMatch() ? found.captured(1) : QString();
    }

    // The editor's shown windows other than these: its open menus.
    QStringList menusShown(const QStringList& pictures) const {
        QStringList others;
        for (const QString& id : xdotool({"search", "--onlyvisible", "--class", "."}).split('\n', Qt::SkipEmptyParts))
            if (!pictures.contains(id)) others << id;
        return others;
    }

    // Gives a window the keyboard (there is no window manager to do it).
    void focus(const QString& id) const {
        xdotool({"windowfocus", "--sync", id});
        waitUntil([&] { return focused() == id; }, 5s);
    }

    void key(const QString& keys) const { xdotool({"key", "--clearmodifiers", keys}); }

    // What the editor printed so far. Without an event loop here, only a wait
    // moves its output from the pipe.
    QString said() {
        while (editorProcess.state() == QProcess::Running && editorProcess.waitForReadyRead(0)) {
        }
        log += QString::fromUtf8(editorProcess.readAll());
        return log;
    }

    std::vector<QString> crashReports() const {
        std::vector<QString> reports;
        QDir folder(home.filePath("data/Vintorcraft Picture/Crash reports"));
        for (const QString& name : folder.entryList(QDir::Files)) reports.push_back(name);
        return reports;
    }

    void startEditor(const QStringList& files) {
        log.clear();
        editorProcess.setProcessEnvironment(environment());
        editorProcess.setProcessChannelMode(QProcess::MergedChannels);
        editorProcess.start(editor, files);
        ASSERT_TRUE(editorProcess.waitForStarted(10000)) << editorProcess.errorString().toStdString();
    }

    // The titles of the shown windows and the focused one, for a failure's message.
    QString shownWindows() const {
        QStringList titles;
        for (const QString& id : xdotool({"search", "--onlyvisible", "--name", "."}).split('\n', Qt::SkipEmptyParts))
            titles << xdotool({"getwindowname", id});
        return "shown: " + titles.join(" | ") + "; focused: " + xdotool({"getwindowname", focused()}) + "\n";
    }

    // Waits for the editor to end; its exit status, or none when it had to be
    // killed (what shows is added to the log first).
    std::optional<int> editorExit(std::chrono::milliseconds wait = 30s,
                                  const std::function<QString()>& before = nullptr) {
        if (!editorProcess.waitForFinished(int(wait.count()))) {
            if (before) log += before();
            editorProcess.kill();
            editorProcess.waitForFinished();
            return std::nullopt;
        }
        said();
        if (editorProcess.exitStatus() != QProcess::NormalExit) return -1;
        return editorProcess.exitCode();
    }

    void TearDown() override {
        if (editorProcess.state() != QProcess::NotRunning) {
            editorProcess.kill();
            editorProcess.waitForFinished();
        }
    }

    QString editor;
    OwnDisplay display;
    QTemporaryDir home;
    QProcess editorProcess;
    QString log;
};

TEST_F(Session, OpenPaintSaveSwitchAndQuit) {
    constexpr int w = 1200, h = 800;
    const std::vector<uint32_t> original = gradient(w, h);
    writeBytes(path("picture.png"), vintor::ImageCodecs::encodePng(original.data(), w, h, 72));
    // A JPEG cut off halfway through its picture data.
    std::vector<uint8_t> jpeg = vintor::ImageCodecs::encodeJpeg(gradient(640, 480).data(), 640, 480, 72, 90);
    jpeg.resize(jpeg.size() / 2);
    writeBytes(path("damaged.jpg"), jpeg);
    if (HasFatalFailure()) return;

    startEditor({home.filePath("picture.png"), home.filePath("damaged.jpg")});
    const QString pictureWindow = window("picture.png");
    const QString damagedWindow = window("damaged.jpg");
    ASSERT_FALSE(pictureWindow.isEmpty()) << said().toStdString();
    ASSERT_FALSE(damagedWindow.isEmpty()) << said().toStdString();
    EXPECT_TRUE(waitUntil([&] { return said().contains("Parts of this picture could not be read"); }, 10s))
        << "the damaged picture opened without its note:\n"
        << said().toStdString();

    // A stroke with the brush, the tool a new window starts with, across the
    // middle of the canvas, where the picture fills the view. The windows
    // overlap, so the pointer must be over this one before the button goes
    // down, or the stroke lands on whichever window is on top.
    xdotool({"windowraise", pictureWindow});
    focus(pictureWindow);
    ASSERT_EQ(focused(), pictureWindow);
    xdotool({"mousemove", "--window", pictureWindow, "400", "420"});
    EXPECT_TRUE(waitUntil([&] { return windowUnderPointer() == pictureWindow; }, 10s))
        << "the picture's window stays under the other one";
    xdotool({"mousedown", "1"});
    for (int step = 1; step <= 20; ++step)
        xdotool({"mousemove", "--window", pictureWindow, QString::number(400 + step * 15), QString::number(420 + step * 3)});
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(waitUntil([&] { return !xdotool({"search", "--name", "^picture\\.png\\*?$"}).isEmpty(); }, 5s));

    // Save As, typing the native file's whole path into the save panel. The
    // keys go to the focused window, which the later window may have taken
    // while it opened.
    const fs::path saved = path("saved.vcpic");
    focus(pictureWindow);
    ASSERT_EQ(focused(), pictureWindow);
    key("ctrl+shift+s");
    const QString panel = window("Save As");
    ASSERT_FALSE(panel.isEmpty()) << said().toStdString();
    focus(panel);
    key("ctrl+a");
    xdotool({"type", "--delay", "10", QString::fromStdString(saved.string())});
    key("Return");
    ASSERT_TRUE(waitUntil([&] { return fs::exists(saved) && !window("saved.vcpic").isEmpty(); }))
        << said().toStdString();

    // The Window menu lists the open pictures: the other one comes forward.
    const QString savedWindow = window("saved.vcpic");
    focus(savedWindow);
    bool switched = false;
    // The menu is a shown window of its own: keys wait for it to open, and
    // the next try for it to close, however slowly a loaded machine draws it.
    const QStringList pictures = {pictureWindow, damagedWindow, savedWindow};
    for (int ups = 1; ups <= 3 && !switched; ++ups) {
        key("alt+w");
        if (waitUntil([&] { return !menusShown(pictures).isEmpty(); }, 10s)) {
            for (int i = 0; i < ups; ++i) key("Up");
            key("Return");
        }
        if (!waitUntil([&] { return menusShown(pictures).isEmpty(); }, 10s)) key("Escape");
        switched = waitUntil([&] { return focused() == damagedWindow; }, 3s);
        if (!switched) focus(savedWindow);
    }
    EXPECT_TRUE(switched) << "the Window menu did not bring the other picture forward";

    focus(damagedWindow);
    key("ctrl+q");
    const std::optional<int> status = editorExit(30s, [&] { return shownWindows(); });
    ASSERT_TRUE(status.has_value()) << "the editor did not end after Ctrl+Q:\n" << said().toStdString();
    EXPECT_EQ(*status, 0) << said().toStdString();
    EXPECT_TRUE(crashReports().empty()) << said().toStdString();

    // The native file holds the picture with the stroke: every pixel the
    // stroke left alone is as it was, and the stroke is there.
    std::shared_ptr<vintor::Document> reopened;
    ASSERT_NO_THROW(reopened = vintor::VintorFile::load(saved));
    ASSERT_EQ(reopened->width(), w);
    ASSERT_EQ(reopened->height(), h);
    const std::shared_ptr<vintor::Bitmap32> flat = reopened->flatten();
    int64_t painted = 0, damaged = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t was = original[size_t(y) * size_t(w) + size_t(x)];
            const uint32_t is = (*flat)(x, y);
            if (is == was) continue;
            // The brush paints the foreground colour, black at first: a changed pixel only gets darker.
            if ((is & 0xFF) <= (was & 0xFF) && (is >> 8 & 0xFF) <= (was >> 8 & 0xFF) &&
                (is >> 16 & 0xFF) <= (was >> 16 & 0xFF))
                ++painted;
            else
                ++damaged;
        }
    EXPECT_GT(painted, 1000) << "the stroke is not in the saved file";
    EXPECT_EQ(damaged, 0);

    // The editor opens its own file again and quits cleanly.
    startEditor({QString::fromStdString(saved.string())});
    const QString again = window("saved.vcpic");
    EXPECT_FALSE(again.isEmpty()) << said().toStdString();
    if (!again.isEmpty()) {
        focus(again);
        key("ctrl+q");
    }
    const std::optional<int> second = editorExit();
    ASSERT_TRUE(second.has_value()) << said().toStdString();
    EXPECT_EQ(*second, 0) << said().toStdString();
    EXPECT_TRUE(crashReports().empty());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
