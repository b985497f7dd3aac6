// File > Open of what cannot be opened: the box reads as one message, a title
// naming the file and a reason that does not say the same again, and a named
// pipe or a socket under a picture's name is said to be no file (a pipe is
// never waited on); placing one says the same.

#include "AppTestSupport.hpp"
#include "TempFolder.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Window/LibraryCommands.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vintor::AppTests {

namespace {

namespace fs = std::filesystem;

struct Box {
    std::string text;
    std::string reason;
};

// Runs the command and reads the box that says why it failed; none came when
// the text is empty.
Box boxAfter(const std::function<void()>& command) {
    Box box;
    bool looking = true;
    std::function<void()> look = [&] {
        if (!looking) return;
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!alert) return QTimer::singleShot(10, qApp, look);
        box = {alert->text().toStdString(), alert->informativeText().toStdString()};
        alert->accept();
    };
    QTimer::singleShot(0, qApp, look);
    command();
    // The plain open reads on a worker and tells on the main loop.
    waitUntil([&] { return !box.text.empty(); });
    looking = false;
    settle();
    return box;
}

// Opens the file as File > Open does.
Box boxOpening(const fs::path& file) {
    const size_t before = PictureDocumentController::shared().documents().size();
    const Box box = boxAfter([&] {
        OpenPanel::prepared.push_back({file});
        PictureDocumentController::shared().openDocument();
    });
    EXPECT_EQ(PictureDocumentController::shared().documents().size(), before) << file;
    return box;
}

bool says(const std::string& text, const std::string& words) { return text.find(words) != std::string::npos; }

} // namespace

TEST(OpenRefusal, TheBoxNamesTheFileOnceAndSaysWhyInOtherWords) {
    const double rawWindow = Prefs::get("raw.window", 1);
    Prefs::set("raw.window", 1);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path root = folder.path().toStdString();
    struct Case {
        std::string name;
        std::string reason;
    };
    std::vector<Case> cases;
    // Every reader the name would choose: flat, native, Photoshop, camera raw, drawings.
    for (const char* extension : {".png", ".vcpic", ".psd", ".dng", ".svg", ".pdf"}) {
        const std::string pipe = std::string("pipe") + extension, socket = std::string("sock") + extension;
        ASSERT_EQ(::mkfifo((root / pipe).c_str(), 0644), 0);
        ASSERT_NO_FATAL_FAILURE(testfiles::makeSocket(root / socket));
        cases.push_back({pipe, pipe + " is a named pipe, not a file."});
        cases.push_back({socket, socket + " is a socket, not a file."});
    }
    cases.push_back({"gone.dng", "gone.dng cannot be read: it is missing or is not a file."});
    // A folder, and links that name no file, are said for what they are.
    fs::create_directory(root / "dir.vcpic");
    cases.push_back({"dir.vcpic", "dir.vcpic is a folder, not a file."});
    fs::create_symlink("loop.vcpic", root / "loop.vcpic");
    cases.push_back({"loop.vcpic", "loop.vcpic is a link that leads round in a circle, never to a file."});
    fs::create_symlink("nowhere.png", root / "dangling.png");
    cases.push_back({"dangling.png", "dangling.png is a link to a file that is not there."});
    // Root reads every file whatever its mode; the engine's own test covers the sentence then.
    if (::geteuid() != 0) {
        std::ofstream(root / "locked.png") << "x";
        fs::permissions(root / "locked.png", fs::perms::none);
        cases.push_back({"locked.png", "You do not have permission to read locked.png."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Box box = boxOpening(root / c.name);
        EXPECT_EQ(box.text, "\u201C" + c.name + "\u201D could not be opened.");
        EXPECT_EQ(box.reason, c.reason);
        for (const char* again : {"opened", "Operation not supported"}) EXPECT_FALSE(says(box.reason, again));
    }
    closeAllPictures();
    Prefs::set("raw.window", rawWindow);
}

// File > Place Embedded of a pipe or a socket says the same, and places nothing.
TEST(OpenRefusal, PlacingAPipeOrASocketSaysItIsNotAFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path root = folder.path().toStdString();
    ASSERT_EQ(::mkfifo((root / "pipe.png").c_str(), 0644), 0);
    ASSERT_NO_FATAL_FAILURE(testfiles::makeSocket(root / "sock.png"));
    PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(whitePicture(20, 20)));
    PictureWindowController* c = d->pictureController();
    ASSERT_NE(c, nullptr);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"pipe.png", "pipe.png is a named pipe, not a file."}, {"sock.png", "sock.png is a socket, not a file."}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        bool placed = true;
        const Box box = boxAfter([&] { placed = LibraryMenu::placeEmbedded(*c, root / k.name); });
        EXPECT_FALSE(placed);
        EXPECT_EQ(box.text, std::string("\u201C") + k.name + "\u201D could not be placed.");
        EXPECT_EQ(box.reason, k.reason);
    }
    EXPECT_EQ(d->doc->layers.size(), 1u);
    closeAllPictures();
}

} // namespace vintor::AppTests
