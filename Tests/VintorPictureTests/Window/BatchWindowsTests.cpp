// The windows of a running batch through real picture windows and the real
// player: the progress window, each picture in its own window, closing only
// what the batch opened, the picture it began on in front again, memory that
// stays flat over many pictures, the develop window of a raw file, and the
// menu command.

#include "AppTestSupport.hpp"
#include "TempFolder.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/MakeDng.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Dialogs/BatchSheet.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Window/CommandRegistry.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/BatchWindows.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/StartWindow.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace vintor::AppTests {

namespace {

namespace fs = std::filesystem;

// An empty params object becomes no parameters at all, so a plain menu step carries nullopt
// instead of an empty JSON object.
ActionStepPtr batchStep(const std::string& kind, const std::string& title, const std::string& command,
                        JSON::Object params = {}) {
    return ActionStep::make(kind, title, command,
                            params.empty() ? std::nullopt : std::optional<JSON>(JSON::object(std::move(params))));
}

// The adjustment is named by the "kind" parameter and the command stays empty. Duplicate is the
// opposite case: a menu path in the command and no parameters.
ActionStepPtr invertStep() { return batchStep("adjust", "Invert", "", {{"kind", JSON::string("invert")}}); }
ActionStepPtr duplicateStep() { return batchStep("menu", "Duplicate", "Image/Duplicate"); }

PictureActionPtr batchAction(std::vector<ActionStepPtr> steps) {
    auto action = std::make_shared<PictureAction>();
    action->name = "Duplicate and invert";
    action->steps = std::move(steps);
    return action;
}

// The cast is unchecked, so the document must have a front layer and it must be a raster layer.
// One pixel is enough to judge a result here because the test pictures are filled with a single
// colour.
uint32_t firstPixel(const Document& doc) {
    return static_cast<const RasterLayer&>(*doc.layers.front()).pixels->get(0, 0);
}

// The memory the process holds in RAM now.
int64_t residentBytes() {
    // The first two numbers in statm are the total and the resident size, both counted in pages,
    // so the second is multiplied by the page size to get bytes. If the file can't be read both
    // stay 0, which the memory test catches by requiring a figure above 0.
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * int64_t(::sysconf(_SC_PAGESIZE));
}

// Returned by value, so a caller gets a snapshot of the list. The pointers in it are plain ones
// and dangle once their document closes; tests that outlive a close hold a QPointer instead.
std::vector<PictureDocument*> openDocuments() { return PictureDocumentController::shared().documents(); }

// Sets up the real player and batch windows for a test, with an "in" folder to read from and an
// "out" folder to write to. Much of the state touched is static, so TearDown has to put it back or
// it would leak into the next test.
class BatchWindowsTest : public testfiles::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        ActionWindowSide::install();
        BatchSheet::install();
        // The flag is static, and the test of the close box leaves it true. A run begun with it
        // still set could stop at once.
        Batch::cancel = false;
        // A number dialog that opens during a test is cancelled straight away, so nothing waits
        // for a user.
        UIAnswers::prepared<NumberDialog::Prepare>() = [](NumberDialog::Form& form) { form.cancel(); };
        source = dir / "in";
        destination = dir / "out";
        // The destination is deliberately not made here: the batches that save must create it
        // themselves.
        fs::create_directories(source);
    }
    void TearDown() override {
        // The order matters. A develop window left by a failed test is answered as Cancel first,
        // then the progress window goes, then background work is waited for, and after that the
        // pictures close. The base class comes last, mirroring SetUp.
        if (DevelopWindow::current) DevelopWindow::current->session->finish(false);
        BatchSheet::end();
        // The hooks set by the tests capture local variables by reference. Those are gone by now,
        // so a hook left in place would write to dead memory in the next run.
        Batch::afterEach = nullptr;
        Batch::cancel = false;
        UIAnswers::prepared<NumberDialog::Prepare>() = nullptr;
        BusySheet::waitForAll();
        closeAllPictures();
        TempFolderTest::TearDown();
    }

    PictureDocument* openPicture(int64_t w, int64_t h) {
        return openInWindow(std::make_unique<PictureDocument>(whitePicture(w, h)));
    }
    // The data is PNG whatever the name's extension says, which lets a test put a picture behind a
    // name such as notes.pdf.
    void pictureFile(const std::string& name, uint32_t colour, int64_t w = 24, int64_t h = 16) const {
        Bitmap32 b(w, h);
        b.fill(colour);
        ImageFiles::save(b, source / name, ImageFiles::pngType, 72, 100, 0xFFFFFFFFu, nullptr);
    }
    // Options not set here keep their defaults; a test changes those it needs on the returned
    // copy.
    BatchOptions optionsFor(PictureActionPtr action) const {
        BatchOptions o;
        o.action = std::move(action);
        o.source = source;
        o.destination = destination;
        o.format = ".png";
        return o;
    }

    // A member is built before SetUp runs and destroyed after TearDown, so the sandbox spans both.
    UserStoreSandbox sandbox;
    fs::path source;
    fs::path destination;
};

} // namespace

TEST_F(BatchWindowsTest, OnlyTheBatchsPictureAndWhatItsActionMadeClose) {
    PictureDocument* host = openPicture(30, 20);
    PictureWindowController* hostWindow = host->pictureController();
    BatchSheet::begin("Playing \u201CDuplicate and invert\u201D on 2 pictures\u2026", 2, hostWindow);
    ASSERT_TRUE(BatchSheet::progressWindow);
    EXPECT_TRUE(BatchSheet::progressWindow->isVisible());
    ASSERT_TRUE(BatchSheet::bar);
    EXPECT_EQ(BatchSheet::bar->maximum(), 2);
    // The set holds the addresses of the documents that were open when the run began. It is fixed
    // at that moment, so a picture opened later is missing from it even when the user opened it.
    EXPECT_EQ(BatchSheet::before, std::set<const void*>{host});
    EXPECT_EQ(BatchSheet::startedOn, hostWindow->window);

    // Between pictures the user opens a picture of their own and changes it.
    PictureDocument* users = openPicture(10, 10);
    users->doc->history().commit("Brush");
    // Marked as changed, and absent from the "before" set: a run that closed everything outside
    // that set would take this picture and its edits with it.
    users->updateChangeCount(true);

    BatchWindows& windows = BatchSheet::windows();
    windows.which("1 of 2: m1.png");
    EXPECT_EQ(BatchSheet::which->text().toStdString(), "1 of 2: m1.png");
    PictureWindowController* shown = ActionWindowSide::controllerOf(windows.show(whitePicture(20, 10)));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(BatchSheet::shown, shown->pictureDocument);
    // A QPointer turns null when its object is destroyed, so the check after finished() proves
    // that the document was freed and not merely closed.
    const QPointer<PictureDocument> batchPicture = shown->pictureDocument;
    // Duplicate opens a second document, and the invert step that follows works on that one. The
    // result handed back is therefore the duplicate's document, not the one shown.
    const std::shared_ptr<Document> result = windows.play(batchAction({duplicateStep(), invertStep()}), shown);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result, shown->sharedDoc()) << "the duplicate is the one to save";
    // White 0xFFFFFFFF inverted is 0xFF000000: the colours flip and the alpha stays opaque.
    EXPECT_EQ(firstPixel(*result), 0xFF000000u) << "the action played on the duplicate";
    // The host, the user's picture, the batch's picture and its duplicate.
    ASSERT_EQ(openDocuments().size(), 4u);
    // play() returns the engine's document, so the open document that wraps it is found by
    // comparing the shared pointers.
    QPointer<PictureDocument> duplicate;
    for (PictureDocument* d : openDocuments())
        if (d->doc == result) duplicate = d;
    ASSERT_TRUE(duplicate);

    windows.finished(1);
    EXPECT_FALSE(batchPicture) << "freed before the next picture opens";
    EXPECT_FALSE(duplicate);
    EXPECT_EQ(openDocuments(), (std::vector<PictureDocument*>{host, users}));
    EXPECT_TRUE(users->edited()) << "the user's picture keeps its changes";
    EXPECT_EQ(users->doc->history().undoTitle(), "Brush");
    EXPECT_FALSE(BatchSheet::shown);
    EXPECT_EQ(BatchSheet::bar->value(), 1);

    // A picture whose window shows but whose action never plays closes alone.
    ASSERT_NE(windows.show(whitePicture(8, 8)), nullptr);
    windows.finished(2);
    EXPECT_EQ(openDocuments(), (std::vector<PictureDocument*>{host, users}));
    EXPECT_EQ(BatchSheet::bar->value(), 2);

    // Taken before end(), which clears the static pointer; without this copy there would be no way
    // to see whether the widget itself is destroyed.
    const QPointer<QWidget> progress = BatchSheet::progressWindow;
    windows.end();
    EXPECT_FALSE(BatchSheet::progressWindow);
    EXPECT_FALSE(BatchSheet::which);
    EXPECT_FALSE(BatchSheet::bar);
    EXPECT_FALSE(BatchSheet::startedOn);
    // Objects passed to deleteLater wait for a DeferredDelete event. Sending those events by hand
    // carries out the deletion now, without returning to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(progress) << "gone, not only hidden";
    settle();
    EXPECT_EQ(QApplication::activeWindow(), hostWindow->window) << "the picture it began on is in front again";
}

TEST_F(BatchWindowsTest, WhatAnActionMadeBeforeItFailedClosesToo) {
    PictureDocument* host = openPicture(30, 20);
    BatchWindows& windows = BatchSheet::windows();
    windows.begin("t", 1, host->pictureController());
    PictureWindowController* shown = ActionWindowSide::controllerOf(windows.show(whitePicture(20, 10)));
    ASSERT_NE(shown, nullptr);
    // The first step succeeds and opens a duplicate, then the unknown menu path throws. play()
    // thus never returns a document, yet the duplicate exists and has to be closed.
    EXPECT_THROW(windows.play(batchAction({duplicateStep(), batchStep("menu", "Nothing", "Image/No Such Thing")}),
                              shown),
                 ActionError);
    // The host, the shown picture and the duplicate are all still open: the exception itself
    // closes nothing, finished() does.
    EXPECT_EQ(openDocuments().size(), 3u);
    windows.finished(1);
    EXPECT_EQ(openDocuments(), std::vector<PictureDocument*>{host});
    windows.end();
}

TEST_F(BatchWindowsTest, ARunWithoutAHostBringsNothingForwardAndTheCloseBoxOnlyStopsIt) {
    // The command is checked with no window controller, as when no picture is open.
    const CommandInfo batch{std::string(Cmd::batch.action), 0, {}};
    EXPECT_TRUE(Commands::validate(nullptr, batch, nullptr));
    BatchSheet::begin("t", 0, nullptr);
    EXPECT_FALSE(Commands::validate(nullptr, batch, nullptr)) << "one batch at a time";
    EXPECT_FALSE(BatchSheet::startedOn);
    ASSERT_TRUE(BatchSheet::bar);
    // A total of 0 is raised to 1, because a QProgressBar whose minimum and maximum are both 0
    // shows a busy indicator instead of progress.
    EXPECT_EQ(BatchSheet::bar->maximum(), 1);
    ASSERT_TRUE(BatchSheet::progressWindow);
    // close() returns false when the window refuses the close event. The request becomes the
    // cancel flag, and the window stays up until the run calls end().
    EXPECT_FALSE(BatchSheet::progressWindow->close());
    EXPECT_TRUE(Batch::cancel);
    EXPECT_TRUE(BatchSheet::progressWindow->isVisible());
    BatchSheet::end();
    EXPECT_FALSE(BatchSheet::progressWindow);
    EXPECT_TRUE(Commands::validate(nullptr, batch, nullptr));
    // Ending twice, or with the window already gone, is harmless.
    BatchSheet::end();
}

TEST_F(BatchWindowsTest, TheStartWindowWaitsForTheEndOfARunWithNothingElseOpen) {
    // The pointer is tested first because there may be no start window yet.
    const auto startShowing = [] { return StartWindow::shown && StartWindow::shown->isVisible(); };
    if (StartWindow::shown) StartWindow::shown->hide();
    BatchWindows& windows = BatchSheet::windows();
    windows.begin("t", 2, nullptr);
    for (int64_t i = 1; i <= 2; ++i) {
        // Gives waiting events a turn while no picture is open, the moment at which a start window
        // could slip in between two pictures.
        windows.answerEvents();
        EXPECT_FALSE(startShowing()) << "not between pictures";
        ASSERT_NE(windows.show(whitePicture(8, 8)), nullptr);
        windows.finished(i);
    }
    settle();
    EXPECT_FALSE(startShowing());
    windows.end();
    // Polled, since the start window may come up in a later turn of the event loop than the one
    // that ends the run.
    EXPECT_TRUE(waitUntil(startShowing)) << "once the run is over";
    if (StartWindow::shown) StartWindow::shown->hide();
}

TEST_F(BatchWindowsTest, TheDevelopWindowIsWaitedForAndGivesItsAnswer) {
    auto bitmap = std::make_shared<Bitmap32>(60, 40);
    bitmap->fill(0xFF806040);
    const DevelopSource picture(bitmap);
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        std::string title;
        bool alone = false;
        // develop() blocks until it has an answer, so the answer must be queued beforehand. The
        // timer fires from the event loop that runs inside that wait.
        QTimer::singleShot(0, qApp, [&title, &alone, ok] {
            DevelopWindow* window = DevelopWindow::current;
            if (!window) return;
            title = window->windowTitle().toStdString();
            alone = window->parentWidget() == nullptr && window->isVisible();
            window->session->finish(ok);
        });
        const auto [settings, context] = BatchSheet::develop(picture, "Camera Raw \u2013 p.dng");
        EXPECT_EQ(title, "Camera Raw \u2013 p.dng");
        EXPECT_TRUE(alone) << "a window of its own";
        // Cancel gives null settings, while the context is filled in for both answers.
        EXPECT_EQ(settings != nullptr, ok);
        EXPECT_GT(context.diagonal, 0);
        settle();
        EXPECT_FALSE(DevelopWindow::current);
    }
}

TEST_F(BatchWindowsTest, TheMenuCommandRunsWithOrWithoutAPicture) {
    const Command* command = Commands::registry().find(std::string(Cmd::batch.action));
    ASSERT_NE(command, nullptr);
    // Application scope is what lets the command run with a null controller, as the first
    // perform() below does.
    EXPECT_EQ(command->scope, Command::Scope::application);
    const std::vector<ActionSetPtr> kept = ActionLibrary::shared().sets();
    ActionLibrary::shared().sets() = {};
    UIAnswers::asked.clear();
    // One prepared answer for each of the two calls. With no action sets in the library, both
    // calls end in the same message instead of opening the batch sheet.
    UIAnswers::queued = {1, 1};
    EXPECT_TRUE(Commands::perform(nullptr, CommandInfo{std::string(Cmd::batch.action), 0, {}}));
    PictureDocument* picture = openPicture(10, 10);
    EXPECT_TRUE(Commands::perform(picture->pictureController(), CommandInfo{std::string(Cmd::batch.action), 0, {}}));
    EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>{BatchSheet::Words::noAction, BatchSheet::Words::noAction}));
    ActionLibrary::shared().sets() = kept;
    UIAnswers::queued.clear();
}

// A whole batch through the installed windows

TEST_F(BatchWindowsTest, ARealBatchSavesTheActionsPictureAndLeavesTheUsersOpen) {
    pictureFile("p1.png", 0xFFFFFFFFu);
    pictureFile("p2.png", 0xFF000000u);
    PictureDocument* host = openPicture(30, 20);
    QPointer<PictureDocument> meanwhile;
    std::vector<size_t> openAfter;
    // The count is taken before the user's picture opens, so it reads 1 after the first file (the
    // host) and 2 after the second (the host and the user's picture). A batch picture or duplicate
    // left open would raise it.
    Batch::afterEach = [&](int64_t handled) {
        openAfter.push_back(openDocuments().size());
        // The user opens and changes a picture while the run is between pictures.
        if (handled == 1) {
            meanwhile = openPicture(12, 12);
            meanwhile->updateChangeCount(true);
        }
    };
    const BatchResult r = Batch::runBatch(optionsFor(batchAction({duplicateStep(), invertStep()})),
                                          host->pictureController());
    EXPECT_EQ(r.done, 2);
    EXPECT_EQ(r.failed, 0);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(openAfter, (std::vector<size_t>{1, 2}));
    ASSERT_TRUE(meanwhile);
    EXPECT_TRUE(meanwhile->edited());
    EXPECT_EQ(openDocuments(), (std::vector<PictureDocument*>{host, meanwhile.data()}));
    // p1 goes from white to black and p2 from black to white. Saving the untouched original in
    // place of the duplicate would leave both unchanged.
    EXPECT_EQ(firstPixel(*ImageFiles::open(destination / "p1.png")), 0xFF000000u) << "the duplicate, inverted";
    EXPECT_EQ(firstPixel(*ImageFiles::open(destination / "p2.png")), 0xFFFFFFFFu);
    EXPECT_FALSE(BatchSheet::progressWindow);
    settle();
    EXPECT_EQ(QApplication::activeWindow(), host->pictureController()->window);
}

TEST_F(BatchWindowsTest, TheSheetRunsTheBatchAndEndsWithItsSummary) {
    pictureFile("p1.png", 0xFFFFFFFFu);
    // A real picture behind a .pdf name. It is passed over and logged, and the summary counts one
    // picture.
    pictureFile("notes.pdf", 0xFFFFFFFFu);
    const std::vector<ActionSetPtr> kept = ActionLibrary::shared().sets();
    ActionLibrary::shared().sets() = {std::make_shared<ActionSet>()};
    ActionLibrary::shared().sets().front()->actions = {batchAction({invertStep()})};
    std::vector<std::pair<std::string, std::string>> told;
    bool shownWhileRunning = false;
    // Runs in place of a user at the open sheet: it fills in the folders, the format and the
    // suffix, then presses Run.
    UIAnswers::prepared<BatchSheet::Showing>() = [this] {
        BatchSheet::Form* form = BatchSheet::form();
        ASSERT_NE(form, nullptr);
        form->source->setText(QString::fromStdString(source.string()));
        form->destination->setText(QString::fromStdString(destination.string()));
        form->format->setCurrentIndex(1);
        form->suffix->setText(" done");
        form->runButton->click();
    };
    UIAnswers::prepared<BatchSheet::Tell>() = [&told](const std::string& message, const std::string& informative) {
        told.emplace_back(message, informative);
    };
    // Sampled from inside the run, because the dialog pointer is empty again by the time run()
    // returns.
    Batch::afterEach = [&shownWhileRunning](int64_t) { shownWhileRunning = bool(Batch::dialog); };
    PictureDocument* host = openPicture(10, 10);
    Batch::run(host->pictureController());
    // Both hooks refer to this test's object or locals, so they are cleared before the checks.
    UIAnswers::prepared<BatchSheet::Showing>() = nullptr;
    UIAnswers::prepared<BatchSheet::Tell>() = nullptr;
    ActionLibrary::shared().sets() = kept;
    EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{
                        {"The batch is done.", "1 picture was saved in " + destination.string() + "."}}));
    EXPECT_TRUE(shownWhileRunning);
    EXPECT_FALSE(Batch::dialog);
    // The suffix goes between the file's base name and its extension: "p1" and " done" give "p1
    // done.png".
    EXPECT_EQ(firstPixel(*ImageFiles::open(destination / "p1 done.png")), 0xFF000000u);
    EXPECT_NE(testfiles::readText(destination / "Batch log.txt").find("notes.pdf: passed over"), std::string::npos);
    EXPECT_EQ(openDocuments(), std::vector<PictureDocument*>{host});
}

TEST_F(BatchWindowsTest, MemoryStaysFlatOverManyPictures) {
    constexpr int64_t count = 200;
    for (int64_t i = 0; i < count; ++i) pictureFile("m" + std::to_string(i) + ".png", 0xFF336699u, 32, 32);
    int64_t afterTen = 0, afterAll = 0;
    size_t mostOpen = 0;
    // Measuring starts at the tenth picture, so that memory taken once while warming up isn't
    // counted as growth.
    Batch::afterEach = [&](int64_t handled) {
        mostOpen = std::max(mostOpen, openDocuments().size());
        if (handled == 10) afterTen = residentBytes();
        if (handled == count) afterAll = residentBytes();
    };
    const BatchResult r = Batch::runBatch(optionsFor(batchAction({invertStep()})), nullptr);
    EXPECT_EQ(r.done, count);
    EXPECT_EQ(mostOpen, 0u) << "each picture is closed before the next";
    ASSERT_GT(afterTen, 0);
    // 8 << 20 is 8,388,608 bytes. Spread over the 190 pictures between the two readings that
    // allows about 44 KB for each, so keeping documents and windows alive would soon go past it.
    EXPECT_LT(afterAll - afterTen, int64_t(8) << 20) << "after 10: " << afterTen << ", after " << count << ": "
                                                     << afterAll;
}

TEST_F(BatchWindowsTest, ARawFileGoesThroughTheDevelopWindowUnlessCancelled) {
    Prefs::set("raw.window", 1);
    Bitmap32 grey(60, 40);
    grey.fill(0xFF8C8C8C);
    ImageFiles::writeFile(source / "develop.dng", makeDng(grey, 1));
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Clears the file saved by the OK round; otherwise the Cancel round would find it and seem
        // to have saved.
        fs::remove_all(destination);
        bool asked = false;
        // Answered once the window is up, from inside the run's wait.
        std::function<void()> answer;
        // The window isn't up yet when the first timer fires, so the function posts itself again
        // every 5 ms until it finds one. It captures itself by reference, so the variable must
        // outlive the last timer: the chain stops once the window is answered, which happens
        // inside runBatch.
        answer = [&asked, &answer, ok] {
            if (DevelopWindow* window = DevelopWindow::current) {
                asked = true;
                window->session->finish(ok);
                return;
            }
            QTimer::singleShot(5, qApp, answer);
        };
        QTimer::singleShot(0, qApp, answer);
        BatchOptions options = optionsFor(batchAction({invertStep()}));
        options.openQuietly = false;
        const BatchResult r = Batch::runBatch(options, nullptr);
        EXPECT_TRUE(asked);
        EXPECT_EQ(r.done, ok ? 1 : 0);
        // Cancel in the develop window stops the whole run and is reported as cancelled, with
        // nothing saved.
        EXPECT_EQ(r.cancelled, !ok);
        EXPECT_EQ(fs::exists(destination / "develop.png"), ok);
        EXPECT_TRUE(openDocuments().empty());
        settle();
    }
}

} // namespace vintor::AppTests
