// The application shell driven as a user would: start-up, File > New, edits,
// saving, reopening, undo, menu validation and quitting.

#include "AppTestSupport.hpp"
#include "LongGif.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Render/Effects.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/MakeDng.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/App/AppDelegate.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/NewDocumentDialog.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Shared/Files/RecentThumbs.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace vintor;

namespace {

using namespace AppTests;

// Searches the whole tree below the menu bar, since findChildren is recursive by default, and
// compares the command name stored with each action rather than its visible text. That keeps
// lookups working while titles change, as with "Undo" turning into "Undo Brush". The first match
// wins; an unknown name gives null, so callers check the result before using it.
QAction* actionFor(QMenuBar* bar, const std::string& name) {
    for (QAction* a : bar->findChildren<QAction*>())
        if (MenuBarBuilder::info(a).action == name) return a;
    return nullptr;
}

// The application keeps its prepared dialog answers, save-panel answers and quit hook in statics,
// so they outlive a single test. The fixture empties the answers on both sides of every test: a
// test queues exactly the answers it expects to be used, and an answer left over at the end of a
// step shows that the question never came.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        savedArgs = SelfCheck::arguments();
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        SavePanel::prepared.clear();
        UIAnswers::prepared<NewDocumentDialog::Prepare>() = nullptr;
        // Quitting is replaced by a counter, so a test can let terminate() run to its end and
        // still go on in the same process.
        AppDelegate::quitLoop = [this] { ++quits; };
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes to paths
        // in a folder that could not be made.
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override {
        // Nothing may ask: every leftover picture closes without its question.
        closeAllPictures();
        // Cleared only after the pictures are closed. The hook may hold references to locals of
        // the test that has just ended, so it must not survive into the next one.
        UIAnswers::prepared<NewDocumentDialog::Prepare>() = nullptr;
        UIAnswers::queued.clear();
        SavePanel::prepared.clear();
        SelfCheck::setArguments(savedArgs);
        // A thumbnail still being made would write into the folder after it is gone.
        RecentThumbs::waitForRequests();
        // Comes after the wait above: requests in flight finish against the temporary folder, and
        // only then is the thumbnail folder setting dropped. The folder itself goes later still,
        // when the fixture is destroyed.
        RecentThumbs::setFolder({});
        if (StartWindow::shown) StartWindow::shown->hide();
    }

    // Only builds a name inside the temporary folder; nothing is created, and a subfolder such as
    // "library" has to be made by the test itself.
    std::filesystem::path path(const std::string& name) const { return folder.filePath(QString::fromStdString(name)).toStdString(); }

    // File > New with the dialog answered.
    PictureDocument* newPicture(int64_t w, int64_t h, int back = 0) {
        // Captures by value and plays the user's part: fills in the fields, then presses Create
        // through form.create(). A back index of 0 gives the "Background" layer, 1 the transparent
        // one.
        UIAnswers::prepared<NewDocumentDialog::Prepare>() = [w, h, back](NewDocumentDialog::Form& form) {
            form.width->setText(QString::number(w));
            form.height->setText(QString::number(h));
            form.dpi->setText("72");
            form.back->setCurrentIndex(back);
            form.create();
        };
        // The count taken beforehand tells whether the dialog really made a picture. Without it, a
        // failed New would hand back whichever older picture stands last in the list; with it the
        // caller gets null.
        const size_t before = PictureDocumentController::shared().documents().size();
        PictureDocumentController::shared().newDocument();
        // Taken away at once, so that a later New in the same test is not silently answered with
        // this size.
        UIAnswers::prepared<NewDocumentDialog::Prepare>() = nullptr;
        const auto& docs = PictureDocumentController::shared().documents();
        return docs.size() > before ? docs.back() : nullptr;
    }

    // A brush stroke across the picture through the window's brush tool.
    static void stroke(PictureWindowController& c, double y) {
        // The settings are fixed here because the pixel checks depend on them: size 10 and full
        // hardness put solid colour on the row y, well away from any soft edge.
        c.selectTool(c.brushTool.get());
        c.brushTool->brush.size = 10;
        c.brushTool->brush.hardness = 1;
        PointerInfo p;
        p.doc = {5, y};
        c.tool->down(p);
        // Moves go to x = 5, 8, 11 and so on up to 59, nineteen in all, and the button is released
        // at 59. The stroke therefore covers x = 30, which the pixel tests read, on pictures at
        // least 60 wide; on the 16-wide and 32-wide ones it simply runs past the right edge.
        for (double x = 5; x < 60; x += 3) {
            p.doc.x = x;
            c.tool->move(p, true);
        }
        c.tool->up(p);
    }

    // Opening reports through a callback, so this turns it into a plain call by waiting until the
    // callback has set finished. The checks are EXPECT and not ASSERT because GoogleTest's fatal
    // assertions only work in functions returning void; callers therefore test the returned
    // pointer for null themselves.
    PictureDocument* openAndWait(const std::filesystem::path& file) {
        PictureDocument* opened = nullptr;
        bool finished = false;
        std::exception_ptr failure;
        PictureDocumentController::shared().openDocument(file, true,
                                                         [&](PictureDocument* d, bool, const std::exception_ptr& e) {
                                                             opened = d;
                                                             failure = e;
                                                             finished = true;
                                                         });
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_FALSE(failure);
        return opened;
    }

    QTemporaryDir folder;
    std::vector<std::string> savedArgs;
    // Counts the calls of the quit hook set in SetUp, starting from 0 for each test because
    // GoogleTest builds a new fixture object every time.
    int quits = 0;
};

} // namespace

TEST_F(Shell, LaunchBuildsTheMenuAndShowsTheStartWindowOnlyAfterwards) {
    AppDelegate delegate;
    // Emptied first, so that finding patterns afterwards proves that
    // applicationWillFinishLaunching() installed them and not an earlier test.
    Fx::setPatterns(nullptr);
    delegate.applicationWillFinishLaunching();
    const auto patterns = Fx::patterns();
    // Two things can be missing: the holder and the function inside it. Both are checked before
    // the calls below, since calling an empty function would throw.
    ASSERT_TRUE(patterns && *patterns);
    EXPECT_NE((*patterns)("Bricks"), nullptr) << "the built-in fill patterns are found by name";
    const auto wood = (*patterns)("Wood Grain");
    ASSERT_NE(wood, nullptr) << "so are the library's";
    EXPECT_EQ(wood->w, 512);
    EXPECT_EQ((*patterns)("No Such Pattern"), nullptr);
    EXPECT_TRUE(Shortcuts::effective("File > Save").has_value());
    // Crash reports name the screens, which exist only from now on.
    const std::vector<std::string> screens = SystemReport::displays();
    ASSERT_FALSE(screens.empty());
    for (const std::string& screen : screens)
        EXPECT_TRUE(std::regex_match(screen, std::regex(R"(\d+x\d+ at \d+%( \(main\))?)"))) << screen;
    // The pattern above accepts text such as "1920x1080 at 100% (main)" with the last part
    // optional, so this count is what makes sure that exactly one screen is marked as the main
    // one.
    EXPECT_EQ(std::count_if(screens.begin(), screens.end(), [](const std::string& s) { return s.ends_with(" (main)"); }), 1);
    // A start window left visible by an earlier test would spoil the check that follows the
    // launch, which must find none visible yet.
    if (StartWindow::shown) StartWindow::shown->hide();
    delegate.applicationDidFinishLaunching();
    // The start window waits for a later turn of the event loop.
    EXPECT_FALSE(StartWindow::shown && StartWindow::shown->isVisible());
    ASSERT_TRUE(waitUntil([] { return StartWindow::shown && StartWindow::shown->isVisible(); }));
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    ASSERT_NE(StartWindow::shown->menuBar(), nullptr);
    EXPECT_NE(actionFor(StartWindow::shown->menuBar(), "newDocument:"), nullptr) << "the start window carries the menu bar";
    StartWindow::shown->hide();
}

TEST_F(Shell, SelfCheckModeShowsNoStartWindow) {
    // The argument list is shared by the whole process; TearDown puts back the one saved in SetUp,
    // so later tests launch normally again.
    SelfCheck::setArguments({"vintorcraft-picture", "--shot", path("shots").string()});
    AppDelegate delegate;
    if (StartWindow::shown) StartWindow::shown->hide();
    delegate.applicationDidFinishLaunching();
    // The launch started a self-check run; called off before it begins, so it
    // cannot end this test program.
    SelfTest::reset();
    settle();
    EXPECT_FALSE(StartWindow::shown && StartWindow::shown->isVisible());
}

TEST_F(Shell, NewPictureEditSaveCloseAndReopenKeepsPixelsAndLayers) {
    PictureDocument* d = newPicture(120, 80);
    ASSERT_NE(d, nullptr);
    PictureWindowController* c = d->pictureController();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(d->doc->layers.size(), 1u);
    EXPECT_EQ(d->doc->layers[0]->name, "Background");
    EXPECT_FALSE(d->edited());

    stroke(*c, 40);
    EXPECT_TRUE(d->edited());
    EXPECT_EQ(d->doc->history().undoTitle(), "Brush");
    // Rendered while the picture is still open, because d is closed further down and the reopened
    // file has to be compared with something.
    const auto before = Compositor::render(d->doc->layers, d->doc->canvas());
    // Pixels are stored row by row, so x = 30, y = 40 in a picture 120 wide is index 40 * 120 + 30
    // = 4830, on the middle line of the stroke.
    EXPECT_EQ(before->px[size_t(40 * 120 + 30)], 0xFF000000u) << "the stroke painted black";

    const auto file = path("Sketch.vcpic");
    SavePanel::prepared.push_back(file);
    d->save();
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(d->edited());
    EXPECT_EQ(d->title(), "Sketch.vcpic");
    d->close();
    settle();
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());

    PictureDocument* again = openAndWait(file);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->pictureController(), nullptr);
    ASSERT_EQ(again->doc->layers.size(), 1u);
    EXPECT_EQ(again->doc->layers[0]->name, "Background");
    const auto after = Compositor::render(again->doc->layers, again->doc->canvas());
    // Compares every pixel of the two renderings, so it covers the untouched background as well as
    // the stroke. Both are taken at canvas size, 120 by 80, which gives 9600 pixels.
    EXPECT_TRUE(std::equal(before->px, before->px + before->count(), after->px));
    EXPECT_FALSE(again->edited());
}

TEST_F(Shell, ShowingRecordsAPictureOnceAndSavingMovesItToTheFront) {
    RecentThumbs::setFolder(path("thumbs"));
    // The exact lists compared below hold only if nothing recorded by earlier tests is left in
    // front or behind.
    RecentFiles::clear();
    const auto opened = path("Opened.png");
    {
        Bitmap32 wide(640, 160);
        wide.fill(0xFF0000FF);
        ImageFiles::writeFile(opened, ImageFiles::encodeWith(wide, "public.png", 72, 90, 0xFFFFFFFF, nullptr));
    }
    PictureDocument* d = openAndWait(opened);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(RecentFiles::list(), std::vector<std::string>{opened.string()});
    // Its thumbnail comes from the open picture.
    EXPECT_TRUE(waitUntil([&] { return RecentThumbs::cached(opened.string()); }));

    // A second picture is needed to see the order change: once it is saved it stands first and the
    // PNG second, so a wrongly repeated record of the PNG would show up as a swap.
    PictureDocument* other = newPicture(40, 30);
    ASSERT_NE(other, nullptr);
    const auto saved = path("Other.vcpic");
    SavePanel::prepared.push_back(saved);
    other->save();
    settle();
    EXPECT_EQ(RecentFiles::list(), (std::vector<std::string>{saved.string(), opened.string()}));

    // Shown again: no second record, so the saved picture stays first.
    d->showWindows();
    EXPECT_EQ(RecentFiles::list(), (std::vector<std::string>{saved.string(), opened.string()}));
    // Saved: recorded again, at the front, with a thumbnail of the file as it now is.
    d->saveToURL(opened, "public.png", SaveOperation::save);
    settle();
    EXPECT_EQ(RecentFiles::list(), (std::vector<std::string>{opened.string(), saved.string()}));
    ASSERT_TRUE(waitUntil([&] { return RecentThumbs::cached(opened.string()); }));
    // Save To leaves the list alone.
    const auto copy = path("Copy.png");
    // Save To writes a copy and leaves the picture attached to its old file, so neither the order
    // nor the entries may change and Copy.png must not appear.
    d->saveToURL(copy, "public.png", SaveOperation::saveTo);
    settle();
    EXPECT_EQ(RecentFiles::list(), (std::vector<std::string>{opened.string(), saved.string()}));
    EXPECT_TRUE(waitUntil([&] { return RecentThumbs::cached(saved.string()); }));
    // The source is 640 by 160, and the thumbnail is expected at half that, 320 by 80, with the
    // 4:1 shape kept. The waits above come first because thumbnails are made in the background and
    // the file might not exist yet.
    const auto thumb = ImageFiles::decode(*RecentThumbs::keyFile(opened.string()));
    EXPECT_EQ(thumb.bitmap->w, 320);
    EXPECT_EQ(thumb.bitmap->h, 80);
}

TEST_F(Shell, UndoAndRedoRetitleTheMenuAndFollowTheEditedMark) {
    PictureDocument* d = newPicture(64, 64);
    ASSERT_NE(d, nullptr);
    PictureWindowController& c = *d->pictureController();
    QAction* undo = actionFor(c.window->menuBar(), "undoStep:");
    QAction* redo = actionFor(c.window->menuBar(), "redoStep:");
    ASSERT_TRUE(undo && redo);
    // validate() is called before each look at the text because it does two jobs: it returns
    // whether the command may run now, and it brings the action's title up to date with the
    // history. Text read without it could still be that of the previous step.
    EXPECT_FALSE(c.validate(MenuBarBuilder::info(undo), undo));
    EXPECT_EQ(undo->text(), "Undo");
    EXPECT_FALSE(c.validate(MenuBarBuilder::info(redo), redo));
    EXPECT_EQ(redo->text(), "Redo");

    stroke(c, 20);
    EXPECT_TRUE(c.validate(MenuBarBuilder::info(undo), undo));
    EXPECT_EQ(undo->text(), "Undo Brush");
    EXPECT_TRUE(d->edited());

    // Triggers the real menu action instead of calling the controller, so the path from menu to
    // command is tested too. The new picture was unedited before its single stroke, so stepping
    // back over that stroke must clear the mark.
    undo->trigger();
    EXPECT_FALSE(d->edited()) << "undoing back to the saved state clears the mark";
    EXPECT_EQ(c.statusBar->message(), "Undone: Brush");
    EXPECT_TRUE(c.validate(MenuBarBuilder::info(redo), redo));
    EXPECT_EQ(redo->text(), "Redo Brush");

    redo->trigger();
    EXPECT_TRUE(d->edited());
    EXPECT_EQ(c.statusBar->message(), "Redone: Brush");
}

TEST_F(Shell, HalfAStrokeIsFinishedAndThenUndone) {
    PictureDocument* d = newPicture(64, 64);
    ASSERT_NE(d, nullptr);
    PictureWindowController& c = *d->pictureController();
    PointerInfo p;
    p.doc = {10, 10};
    // No tool is chosen here, so the test relies on a new window starting with one whose step is
    // called "Brush". There is no up(), which leaves the stroke open and the tool busy.
    c.tool->down(p);
    p.doc.x = 40;
    c.tool->move(p, true);
    ASSERT_TRUE(c.tool->busy());
    QAction* undo = actionFor(c.window->menuBar(), "undoStep:");
    EXPECT_FALSE(c.validate(MenuBarBuilder::info(undo), undo)) << "Undo waits while the brush is busy";
    // Called directly, past the validation that has just refused it. It has to close the open
    // stroke as a step of its own before undoing it; position 0 shows that the step was made and
    // then taken back, with nothing half painted left behind.
    c.undoStep();
    EXPECT_FALSE(c.tool->busy());
    EXPECT_EQ(c.statusBar->message(), "Undone: Brush");
    EXPECT_EQ(d->doc->history().position(), 0);
}

TEST_F(Shell, ACommandThatValidatesAsDisabledCannotRunByItsKey) {
    PictureDocument* d = newPicture(64, 64);
    ASSERT_NE(d, nullptr);
    PictureWindowController& c = *d->pictureController();
    stroke(c, 30);
    // Shortcuts only reach the active window, so the test waits for activation; otherwise the
    // first key press could fail to undo for the wrong reason.
    c.window->show();
    QApplication::setActiveWindow(c.window);
    ASSERT_TRUE(waitUntil([&] { return c.window->isActiveWindow(); }));
    // A window busy with a long job refuses everything, keys included.
    c.busy = true;
    QTest::keySequence(c.window, QKeySequence(Qt::CTRL | Qt::Key_Z));
    settle();
    EXPECT_EQ(d->doc->history().position(), 1) << "Ctrl+Z did not undo while busy";
    c.busy = false;
    // The same keys again, now with the window idle. This half gives the first one its meaning: it
    // proves that the shortcut is connected, so the refusal above came from the busy flag.
    QTest::keySequence(c.window, QKeySequence(Qt::CTRL | Qt::Key_Z));
    settle();
    EXPECT_EQ(d->doc->history().position(), 0) << "Ctrl+Z undoes once the window is idle";
}

TEST_F(Shell, APictureFromAFileOfUnknownTypeGetsSaveAsNotANativeZipUnderItsName) {
    // A PNG under a name no type knows: the reader decodes it by its content.
    Bitmap32 red(16, 16);
    for (int64_t i = 0; i < red.count(); ++i) red.px[i] = 0xFFFF0000;
    const auto file = path("scan.xyz");
    ImageFiles::writeFile(file, ImageFiles::encodeWith(red, ImageFiles::pngType, 72, 90, 0xFFFFFFFF, nullptr));
    const auto original = bytesOf(file);
    PictureDocument* d = openAndWait(file);
    ASSERT_NE(d, nullptr);
    stroke(*d->pictureController(), 8);
    // Cancelling is queued as nullopt. The entry is used up only if the panel is asked for, so an
    // empty queue afterwards shows that Save went to the panel and did not write to the old name.
    SavePanel::prepared.push_back(std::nullopt); // the panel is cancelled
    d->save();
    EXPECT_TRUE(SavePanel::prepared.empty()) << "Save asked for a new file";
    EXPECT_EQ(bytesOf(file), original) << "the file was not written over";
}

// Nothing writes camera-raw files: Save of a picture opened from one always
// asks for a new file, whatever the raw file is called, opened as LibRaw
// renders it or developed in the develop window.
TEST_F(Shell, APictureFromACameraRawFileSavesAsANewFile) {
    Bitmap32 grey(64, 48);
    grey.fill(0xFF8C8C8C);
    // The setting is a stored preference, so its value is kept here and put back in every round as
    // soon as the file has been opened.
    const double kept = Prefs::get("raw.window", 1);
    // One way for a raw picture to come in: the file name, and whether it passes through the
    // develop window. Two names and both ways give the four rounds below.
    struct Road {
        const char* name;
        bool developed;
    };
    for (const Road road : {Road{"shot.dng", false}, Road{"shot.NEF", false}, Road{"shot.dng", true},
                            Road{"shot.NEF", true}}) {
        SCOPED_TRACE(road.name);
        SCOPED_TRACE(road.developed ? "developed" : "as LibRaw renders it");
        Prefs::set("raw.window", road.developed ? 1 : 0);
        const auto file = path(road.name);
        // Both names receive the same DNG bytes; only the extension differs. The rounds for
        // "shot.NEF" thus check that the rule does not hang on the name ".dng".
        ImageFiles::writeFile(file, makeDng(grey, 1));
        const auto original = bytesOf(file);
        // The develop window's OK, once it has come up.
        QTimer answer;
        answer.callOnTimeout([] {
            if (DevelopWindow::current) DevelopWindow::current->session->finish(true);
        });
        // Polls every 10 milliseconds while openAndWait() is waiting. In the rounds without the
        // develop window, current stays null and the timer does nothing; it is stopped straight
        // after, so it cannot answer a window of a later round.
        answer.start(10);
        PictureDocument* d = openAndWait(file);
        answer.stop();
        Prefs::set("raw.window", kept);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->doc->width(), 64);
        EXPECT_EQ(d->doc->layers.size(), 1u);
        stroke(*d->pictureController(), 8);
        SavePanel::prepared.push_back(std::nullopt); // the panel is cancelled
        d->save();
        EXPECT_TRUE(SavePanel::prepared.empty()) << "Save asked for a new file";
        EXPECT_EQ(bytesOf(file), original) << "the raw file was not written over";
        EXPECT_TRUE(UIAnswers::asked.empty()) << "no writer was tried";
        // Plainly Save As: no copy of a file Save could otherwise have written.
        EXPECT_EQ(d->pictureController()->statusBar->message().toStdString().find("Saving a copy"), std::string::npos);
        // Rounds three and four use the names of the first two again, so each picture is closed
        // before its file is written afresh.
        d->close();
        settle();
    }
}

TEST_F(Shell, APictureReadInPartSaysSoAndItsPlainSaveAsksForANewFile) {
    // Noise, so the coded pixels are most of the file; then cut short.
    Bitmap32 noise(64, 64);
    // A fixed seed makes the same noise on every run, so the JPEG is cut at the same place each
    // time. The shift by 8 drops the lowest bits, which are the least random ones in this kind of
    // generator, and the alpha byte is forced to opaque.
    uint32_t seed = 11;
    for (int64_t i = 0; i < noise.count(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise.px[i] = 0xFF000000u | (seed >> 8);
    }
    auto jpeg = ImageFiles::encodeWith(noise, "public.jpeg", 72, 90, 0xFFFFFFFF, nullptr);
    // Keeps the headers and loses the last quarter of the bytes. Noise compresses badly, so the
    // cut falls in the coded pixels and the picture can still be opened in part.
    jpeg.resize(jpeg.size() * 3 / 4);
    // A Photoshop file of 64 x 64 with transparency whose PackBits rows give
    // one byte each of the 64 they owe.
    std::vector<uint8_t> psd;
    // Appends v as n bytes with the highest first, the byte order of Photoshop files: be(64, 4)
    // adds 0, 0, 0, 64.
    const auto be = [&psd](uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) psd.push_back(uint8_t(v >> (8 * i)));
    };
    psd = {'8', 'B', 'P', 'S'};
    // In order: version 1, six reserved bytes, 4 channels, height 64, width 64, 8 bits per
    // channel, colour mode 3 (RGB), then three empty sections for colour data, resources and
    // layers, and compression 1, which is PackBits. With the signature that makes 40 bytes.
    be(1, 2), be(0, 6), be(4, 2), be(64, 4), be(64, 4), be(8, 2), be(3, 2), be(0, 4), be(0, 4), be(0, 4), be(1, 2);
    // PackBits data starts with a table of row lengths, one two-byte entry for each of the 64 rows
    // in each of the 4 channels. Every entry says 2, which matches the rows written next, so the
    // table itself is consistent.
    for (int row = 0; row < 4 * 64; ++row) be(2, 2);
    // In PackBits a length byte of 0 means that one literal byte follows, here 200. Each row
    // therefore unpacks to a single pixel value, and the other 63 have nothing to fill them.
    for (int row = 0; row < 4 * 64; ++row) be(0, 1), be(200, 1);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* mended;
    } cases[] = {{"cut.jpg", jpeg, "mended.jpg"}, {"cut.psd", psd, "mended.psd"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = path(c.name);
        ImageFiles::writeFile(file, c.bytes);
        const auto original = bytesOf(file);
        PictureDocument* d = openAndWait(file);
        ASSERT_NE(d, nullptr);
        settle();
        const std::string note = "Parts of this picture could not be read: the file ends before the picture does.";
        // A Photoshop file says first that Save asks for a new name.
        EXPECT_TRUE(d->pictureController()->statusBar->message().toStdString().ends_with(note))
            << d->pictureController()->statusBar->message().toStdString();
        EXPECT_EQ(d->doc->width(), 64);

        stroke(*d->pictureController(), 8);
        SavePanel::prepared.push_back(path(c.mended));
        d->save();
        EXPECT_TRUE(SavePanel::prepared.empty()) << "Save asked for a new file";
        EXPECT_EQ(bytesOf(file), original) << "the file read in part was not written over";
        EXPECT_EQ(d->title(), c.mended);
        EXPECT_FALSE(d->edited());
        // The new file holds all there is: a plain Save writes it without asking.
        stroke(*d->pictureController(), 20);
        // No answer is queued for this save, unlike the first one. The picture now belongs to the
        // mended file, which has lost nothing, so the special treatment of partly read files must
        // have ended.
        d->save();
        EXPECT_FALSE(d->edited());
        std::vector<std::string> warnings;
        // Read without a window, to get at the warnings directly: the mended file must open with
        // none, and must not carry over the mark of a picture that lost something on opening.
        const std::shared_ptr<Document> again = PictureDocument::readFile(path(c.mended), warnings);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(warnings.empty());
        EXPECT_FALSE(again->lostOnOpening);
    }
}

TEST_F(Shell, AnAnimatedGifTooLongForFramesSaysSoWhenItOpens) {
    // 2,500 frames: a red one, then copies of the blue one.
    const auto bytes = testfiles::longGif(2'500, 8);
    ASSERT_FALSE(bytes.empty());
    const auto file = path("long.gif");
    ImageFiles::writeFile(file, bytes);
    PictureDocument* d = openAndWait(file);
    ASSERT_NE(d, nullptr);
    settle();
    StatusBar& bar = *d->pictureController()->statusBar;
    const std::string said = "This animated GIF is too big to open as frames: only the first of its 2500 frames is open.";
    EXPECT_EQ(bar.message().toStdString(), said);
    // As every note of what opening could not do: it stays until the user moves on.
    EXPECT_TRUE(bar.showingStandingNote());
    // Waits 200 milliseconds longer than the delay after which the status bar brings back the
    // tool's hint. A passing message would be gone by then; a standing note is still there.
    QTest::qWait(int(StatusBar::restoreDelay.count()) + 200);
    EXPECT_EQ(bar.message().toStdString(), said) << "the tool's hint has not replaced it";
    PictureWindowController& c = *d->pictureController();
    // Choosing a tool counts as the user moving on, so the note gives way to that tool's own hint.
    c.selectTool(c.moveTool.get());
    EXPECT_EQ(bar.message().toStdString(), c.moveTool->currentHint());
    EXPECT_FALSE(d->doc->animation);
    ASSERT_EQ(d->doc->layers.size(), 1u);
    // The cast relies on the single layer being a raster one. Red identifies the first frame,
    // since the frames after it are blue.
    EXPECT_EQ(static_cast<RasterLayer&>(*d->doc->layers[0]).pixels->get(4, 4), 0xFFFF0000u);
}

TEST_F(Shell, ALayeredPictureFromAPngSavesAsANewNativeFile) {
    Bitmap32 blue(16, 16);
    for (int64_t i = 0; i < blue.count(); ++i) blue.px[i] = 0xFF0000FF;
    const auto file = path("photo.png");
    ImageFiles::writeFile(file, ImageFiles::encodeWith(blue, ImageFiles::pngType, 72, 90, 0xFFFFFFFF, nullptr));
    const auto original = bytesOf(file);
    PictureDocument* d = openAndWait(file);
    ASSERT_NE(d, nullptr);
    auto layer = std::make_shared<RasterLayer>();
    layer->name = "Layer 1";
    // A PNG holds one flat image, so a second layer is more than the opened file can store. Adding
    // it changes only the document; commit() then records the step in the history.
    d->doc->add(layer);
    d->pictureController()->commit("New Layer");
    const auto target = path("photo-layers");
    // The name is given without an extension on purpose: the file that appears must be
    // "photo-layers.vcpic", which shows both which type was chosen and that its extension is
    // added.
    SavePanel::prepared.push_back(target);
    d->save();
    EXPECT_EQ(bytesOf(file), original);
    EXPECT_TRUE(std::filesystem::exists(path("photo-layers.vcpic"))) << "the native type was offered first";
    EXPECT_EQ(d->title(), "photo-layers.vcpic");
}

TEST_F(Shell, AFailedSaveReportsTheMessageAndLeavesTheOldFileWhole) {
    PictureDocument* d = newPicture(32, 32);
    ASSERT_NE(d, nullptr);
    const auto file = path("Keep.vcpic");
    SavePanel::prepared.push_back(file);
    d->save();
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto saved = bytesOf(file);

    stroke(*d->pictureController(), 10);
    // The writer's temporary file cannot be made.
    std::filesystem::create_directory(file.string() + ".saving");
    // Answers the failure alert with its first button; the numbers count the buttons from 0. The
    // alert's text lands in asked, where the next lines read it.
    UIAnswers::queued = {0};
    d->save();
    ASSERT_EQ(UIAnswers::asked.size(), 1u);
    EXPECT_EQ(UIAnswers::asked[0], "\u201CKeep.vcpic\u201D could not be saved.");
    EXPECT_EQ(bytesOf(file), saved);
    EXPECT_TRUE(d->edited()) << "a failed save leaves the edited mark";

    // A target folder that does not exist.
    UIAnswers::asked.clear();
    UIAnswers::queued = {0};
    SavePanel::prepared.push_back(path("missing/Other.vcpic"));
    d->saveAs();
    ASSERT_EQ(UIAnswers::asked.size(), 1u);
    EXPECT_EQ(UIAnswers::asked[0], "\u201COther.vcpic\u201D could not be saved.");
    // The failed Save As must not move the picture to the new name, or the next plain Save would
    // aim at a folder that does not exist.
    EXPECT_EQ(d->title(), "Keep.vcpic");
}

TEST_F(Shell, SavingAPictureOpenedThroughLinksWritesTheirFileAndKeepsThem) {
    PictureDocument* first = newPicture(32, 32);
    ASSERT_NE(first, nullptr);
    std::filesystem::create_directory(path("library"));
    const auto real = path("library/Art.vcpic");
    SavePanel::prepared.push_back(real);
    first->save();
    first->close();
    settle();
    // Desktop -> Shortcut -> the file in the library.
    std::filesystem::create_symlink("library/Art.vcpic", path("Shortcut.vcpic"));
    std::filesystem::create_symlink("Shortcut.vcpic", path("Desktop.vcpic"));

    // Opened by the outermost link, so a save has to follow two steps. The link targets are
    // relative, and the system reads them from the folder the link lies in, not from the working
    // directory.
    PictureDocument* d = openAndWait(path("Desktop.vcpic"));
    ASSERT_NE(d, nullptr);
    stroke(*d->pictureController(), 12);
    d->save();
    EXPECT_TRUE(UIAnswers::asked.empty()) << "the save asked nothing and failed nothing";
    EXPECT_FALSE(d->edited());
    EXPECT_EQ(d->title(), "Desktop.vcpic");
    // read_symlink() throws when the path is not a link, so these two lines also fail if the save
    // replaced a link with an ordinary file.
    EXPECT_EQ(std::filesystem::read_symlink(path("Desktop.vcpic")), "Shortcut.vcpic");
    EXPECT_EQ(std::filesystem::read_symlink(path("Shortcut.vcpic")), "library/Art.vcpic");
    auto saved = VintorFile::load(real);
    const auto shown = Compositor::render(d->doc->layers, d->doc->canvas());
    const auto inFile = Compositor::render(saved->layers, saved->canvas());
    EXPECT_TRUE(std::equal(shown->px, shown->px + shown->count(), inFile->px)) << "the stroke reached the real file";
    // Only Art.vcpic may be in the folder, which rules out a temporary file left beside the real
    // one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("library")), std::filesystem::directory_iterator()),
              1);
}

TEST_F(Shell, AFileTheUserMayNotWriteIsRefusedAndSaveAsStillWorks) {
    PictureDocument* d = newPicture(32, 32);
    ASSERT_NE(d, nullptr);
    const auto file = path("Locked.vcpic");
    SavePanel::prepared.push_back(file);
    d->save();
    // Mode 0444 takes away write permission for everyone. On POSIX systems, renaming a new file
    // over an old one needs permission on the folder and not on the file, so a save that works
    // that way has to check the file itself to refuse.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    std::filesystem::create_symlink("Locked.vcpic", path("Link.vcpic"));
    const auto before = bytesOf(file);

    stroke(*d->pictureController(), 10);
    UIAnswers::queued = {0};
    d->save();
    ASSERT_EQ(UIAnswers::asked.size(), 1u);
    EXPECT_EQ(UIAnswers::asked[0], "\u201CLocked.vcpic\u201D could not be saved.");
    EXPECT_TRUE(d->edited());
    // The same refusal for every way of writing over the file, through a link too.
    for (auto [target, op] : {std::pair{file, SaveOperation::save}, std::pair{file, SaveOperation::saveTo},
                              std::pair{path("Link.vcpic"), SaveOperation::saveAs}}) {
        // save() above turned the failure into an alert, while saveToURL() lets the error out, so
        // code and reason can be read here. The reason names the file as the caller gave it: for
        // the link it is "Cannot write Link.vcpic: Permission denied."
        try {
            d->saveToURL(target, VintorFile::fileType(), op);
            ADD_FAILURE() << target << " was written";
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.code, 513);
            EXPECT_EQ(e.reason, "Cannot write " + target.filename().string() + ": Permission denied.");
            EXPECT_FALSE(e.suggestion.empty());
        }
    }
    EXPECT_EQ(bytesOf(file), before);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // st_mode also holds the kind of file; the mask 07777 leaves just the permission bits, which
    // the refused saves must not have changed.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".saving"));
    EXPECT_EQ(d->title(), "Locked.vcpic");

    SavePanel::prepared.push_back(path("Copy.vcpic"));
    d->saveAs();
    // Still 1, from the refused save further up: the list is not cleared in between, so a second
    // alert would make it 2.
    EXPECT_EQ(UIAnswers::asked.size(), 1u) << "Save As to another file is not refused";
    EXPECT_EQ(d->title(), "Copy.vcpic");
    EXPECT_FALSE(d->edited());
    EXPECT_EQ(bytesOf(file), before);
}

TEST_F(Shell, ASaveOntoAFullDiskNamesTheFileAndTheReason) {
    PictureDocument* d = newPicture(32, 32);
    ASSERT_NE(d, nullptr);
    const auto file = path("Full.vcpic");
    SavePanel::prepared.push_back(file);
    d->save();
    const auto before = bytesOf(file);
    stroke(*d->pictureController(), 10);
    SafeFile::fullDiskForTesting = true;
    // The error is kept and not checked inside the catch, because the full-disk switch is global.
    // A failing ASSERT returns from the test at once, and the switch has to be off again before
    // that can happen, or later saves would fail too.
    std::optional<DocumentError> failed;
    try {
        d->saveToURL(file, VintorFile::fileType(), SaveOperation::save);
    } catch (const DocumentError& e) {
        failed.emplace(e);
    }
    SafeFile::fullDiskForTesting = false;
    ASSERT_TRUE(failed);
    EXPECT_STREQ(failed->what(), "\u201CFull.vcpic\u201D could not be saved.");
    EXPECT_EQ(failed->reason, "Cannot write Full.vcpic: No space left on device.");
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".saving"));
    EXPECT_TRUE(d->edited());
}

TEST_F(Shell, SaveAsOntoAnotherOpenPicturesFileIsRefused) {
    PictureDocument* first = newPicture(16, 16);
    const auto file = path("One.vcpic");
    SavePanel::prepared.push_back(file);
    first->save();
    PictureDocument* second = newPicture(16, 16);
    ASSERT_TRUE(first && second);
    try {
        // The first picture stays open on One.vcpic, and that alone causes the refusal: the file
        // is writable and its folder exists. Allowing it would leave two windows saving over each
        // other.
        second->saveToURL(file, VintorFile::fileType(), SaveOperation::saveAs);
        ADD_FAILURE() << "saving over another open picture's file was allowed";
    } catch (const DocumentError& e) {
        EXPECT_EQ(e.code, 513);
        EXPECT_STREQ(e.what(), "\u201COne.vcpic\u201D is open in another window.");
    }
}

TEST_F(Shell, QuitReviewsUnsavedPicturesAndCancelStopsIt) {
    PictureDocument* clean = newPicture(16, 16);
    PictureDocument* edited = newPicture(16, 16);
    ASSERT_TRUE(clean && edited);
    stroke(*edited->pictureController(), 8);

    // The question's buttons are numbered Save 0, Don't Save 1, Cancel 2. After Cancel the quit
    // hook must not have run and both pictures must still be open, including the clean one.
    UIAnswers::queued = {2}; // Cancel
    EXPECT_FALSE(AppDelegate::terminate());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(UIAnswers::asked.size(), 1u) << "only the unsaved picture is asked about";
    EXPECT_EQ(PictureDocumentController::shared().documents().size(), 2u);

    UIAnswers::queued = {0}; // Save
    // The picture has never been saved, so answering Save leads on to the save panel, and a path
    // has to be waiting there as well.
    SavePanel::prepared.push_back(path("Kept.vcpic"));
    EXPECT_TRUE(AppDelegate::terminate());
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(std::filesystem::exists(path("Kept.vcpic"))) << "nothing unsaved is lost";
}

TEST_F(Shell, QuitWithDontSaveEndsWithoutWriting) {
    PictureDocument* edited = newPicture(16, 16);
    ASSERT_TRUE(edited);
    stroke(*edited->pictureController(), 8);
    UIAnswers::queued = {1}; // Don't Save
    EXPECT_TRUE(AppDelegate::terminate());
    EXPECT_EQ(quits, 1);
    // The single answer has been used, so the question was really asked and the picture was not
    // just dropped. No save path is queued, since this way must never reach the panel.
    EXPECT_TRUE(UIAnswers::queued.empty());
}

TEST_F(Shell, AnExceptionEscapingACommandIsCaughtLoggedAndReported) {
    auto* application = qobject_cast<PictureApp*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    // The count runs for the life of the application object, so tests compare with its value at
    // the start and not with 0.
    const int64_t before = application->caught;
    UIAnswers::queued = {0};
    // Thrown from a timer so that it comes out of the event loop, as a failing command's would,
    // and not into the test body, where GoogleTest would catch it.
    QTimer::singleShot(0, [] { throw std::runtime_error("the command broke"); });
    ASSERT_TRUE(waitUntil([&] { return application->caught == before + 1; }));
    ASSERT_TRUE(waitUntil([] { return !UIAnswers::asked.empty(); }));
    EXPECT_EQ(UIAnswers::asked.back(), "Something went wrong.");
}

TEST_F(Shell, AnExceptionCaughtOnTheWindowsThreadPromisesNothingOfThePictures) {
    auto* application = qobject_cast<PictureApp*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    // Two kinds of failure: a thrown int carries no text, so only the general sentence is shown; a
    // std::exception puts its own message first, then an empty line, then the same sentence.
    const struct {
        std::function<void()> fail;
        std::string said;
    } cases[] = {
        {[] { throw 42; },
         "The command stopped before it was done, so the picture it worked on may be changed."},
        {[] { throw std::runtime_error("The filter ran out of room."); },
         "The filter ran out of room.\n\nThe command stopped before it was done, so the picture it worked on may be "
         "changed."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.said);
        // With no answer queued, the real message box comes up and runs its own event loop, which
        // is what lets the function below read it.
        UIAnswers::queued.clear();
        const int64_t before = application->caught;
        std::optional<std::string> told;
        // The alert itself, read once its own event loop runs.
        std::function<void()> look = [&] {
            // Looks for the box and, while there is none, posts itself again for the next turn of
            // the loop. It is captured by reference because it has to name itself, and it stops
            // posting once the text is read. accept() then closes the box so that the blocked
            // alert can return.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return QTimer::singleShot(0, look);
            told = box->text().toStdString() + "|" + box->informativeText().toStdString();
            box->accept();
        };
        QTimer::singleShot(0, k.fail);
        QTimer::singleShot(0, look);
        ASSERT_TRUE(waitUntil([&] { return told.has_value(); }));
        EXPECT_EQ(application->caught, before + 1);
        EXPECT_EQ(*told, "Something went wrong.|" + k.said);
    }
}

TEST_F(Shell, TheCancelledNewDialogGivesItsNameBack) {
    const int64_t start = StartWindow::untitled;
    std::string proposed;
    // Stays in place for both calls of newDocument() below, each of which fills proposed afresh
    // before cancelling.
    UIAnswers::prepared<NewDocumentDialog::Prepare>() = [&](NewDocumentDialog::Form& form) {
        proposed = form.name->text().toStdString();
        form.cancel();
    };
    PictureDocumentController::shared().newDocument();
    EXPECT_EQ(proposed, "Untitled-" + std::to_string(start + 1));
    PictureDocumentController::shared().newDocument();
    EXPECT_EQ(proposed, "Untitled-" + std::to_string(start + 1));
    // With a counter of 3 at the start, both dialogs propose "Untitled-4" and the counter ends at
    // 3 again. A cancel that kept its number would make the second proposal "Untitled-5".
    EXPECT_EQ(StartWindow::untitled, start);
}

TEST_F(Shell, TransparentBackgroundMakesOneClearLayerNamedLayerOne) {
    PictureDocument* d = newPicture(8, 8, 1);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->doc->layers.size(), 1u);
    EXPECT_EQ(d->doc->layers[0]->name, "Layer 1");
    const auto pixels = Compositor::render(d->doc->layers, d->doc->canvas());
    // Zero means that the alpha byte is 0 too, so the pixel is fully clear and not opaque black,
    // which would be 0xFF000000.
    EXPECT_EQ(pixels->px[0], 0u);
}

TEST_F(Shell, APixelStepWithOnlyRedChosenKeepsGreenAndBlue) {
    PictureDocument* d = newPicture(64, 64);
    ASSERT_NE(d, nullptr);
    PictureWindowController& c = *d->pictureController();
    d->doc->colourChannels = 1;
    stroke(c, 20);
    const auto pixels = Compositor::render(d->doc->layers, d->doc->canvas());
    // Index 20 * 64 + 30 = 1310 lies on the stroke. White is 0xFFFFFFFF; black in red alone turns
    // just the red byte to 00 and leaves 0xFF00FFFF.
    EXPECT_EQ(pixels->px[size_t(20 * 64 + 30)], 0xFF00FFFFu) << "black painted on white in red alone gives cyan";

    // A whole-picture step keeps everything the command changed.
    auto layer = std::static_pointer_cast<RasterLayer>(d->doc->active);
    Bitmap32 black(4, 4);
    for (int64_t i = 0; i < black.count(); ++i) black.px[i] = 0xFF000000;
    layer->pixels->writeRect(0, 0, black);
    // The step's title decides how it is treated: colourChannels is still 1, yet under "Image
    // Size" the black square must stay black in all three colours. Committed as a "Brush" step,
    // its green and blue would be put back, leaving cyan.
    c.commit("Image Size");
    const auto after = Compositor::render(d->doc->layers, d->doc->canvas());
    EXPECT_EQ(after->px[0], 0xFF000000u);
    EXPECT_TRUE(PictureWindowController::wholeStep("flatten image"));
    EXPECT_FALSE(PictureWindowController::wholeStep("Brush"));
}
