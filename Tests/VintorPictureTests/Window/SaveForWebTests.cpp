// Save for Web end to end through a window: the remembered settings, the save
// panel, the encoding (a synchronous double of the busy sheet, and the sheet
// itself once), the safe write, the one looping step and what is said.

#include "AppTestSupport.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/SaveForWebDialog.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/PictureWindowExport.hpp"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <unistd.h>

using namespace vintor;

namespace {

namespace fs = std::filesystem;
using namespace AppTests;

// The layer holds this one colour throughout, so it must come back exactly from the GIF whether 16
// or 256 colours are chosen, and tests can compare decoded pixels for equality.
constexpr uint32_t teal = 0xFF208080;

// w x h of one teal layer, with an animation of that many frames when frames > 0.
std::shared_ptr<Document> picture(int64_t frames, int64_t loops) {
    auto doc = std::make_shared<Document>(24, 16);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "Ball";
    layer->pixels->fill(RectI(0, 0, 24, 16), teal);
    doc->layers = {layer};
    doc->active = layer;
    if (frames > 0) {
        doc->animation = Animation::start(*doc);
        // Counts from 1 because the animation already starts with one frame: for frames = 3, two
        // duplicates are added. With frames = 0 there is no animation, and loops is ignored.
        for (int64_t i = 1; i < frames; ++i) doc->animation->duplicate();
        doc->animation->loops = loops;
    }
    // Done last, so that building the picture leaves no steps behind. Position 0 is then the
    // opened picture, which is what tests expecting steps() == 0 rely on.
    doc->history().reset("Open");
    return doc;
}

// The settings outlive a single test, so this runs both before and after each one. Once a key is
// removed, Prefs::get returns the fallback it is given, which is why tests pass -1 to mean
// "nothing remembered". Looping is not in the list; it belongs to the picture's animation.
void forgetSettings() {
    for (const char* key : {"web.colours", "web.dither", "web.transparency"}) UserDefaults::standard().remove(key);
}

// Drives a save without user input. The dialog takes its answer from the prepared function or
// UIAnswers::queued, the panel takes its from SavePanel::prepared, and SaveForWeb::saveTo names
// the file with no panel at all. The encoding then lands in gifJob, which queues it in jobs;
// finish() runs it at once, or when the test says so if hold is set. All these hooks are static,
// so SetUp and TearDown both reset them.
class SaveForWebRun : public ::testing::Test {
protected:
    struct Job {
        std::string title;
        QWidget* over = nullptr;
        // The controller's busy flag as it stood when the job was handed over, since by the time a
        // test looks the save may have ended and cleared it.
        bool busy = false;
        ExportMenu::GifWork work;
        ExportMenu::GifDone done;
    };

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        SavePanel::prepared.clear();
        UIAnswers::prepared<SaveForWebDialog::Answer>() = nullptr;
        SaveForWeb::saveTo.reset();
        forgetSettings();
        // The busy sheet's synchronous double: the work and its outcome at once, unless held.
        ExportMenu::gifJob = [this](const std::string& title, QWidget* over, ExportMenu::GifWork work,
                                    ExportMenu::GifDone done) {
            // The controller pointer is tested first because it turns null once the window is
            // deleted.
            jobs.push_back({title, over, c && c->busy, std::move(work), std::move(done)});
            if (!hold) finish();
        };
    }
    void TearDown() override {
        // Real sheets must finish before the windows are closed and the hooks cleared, as their
        // work may still be running.
        ASSERT_TRUE(BusySheet::waitForAll());
        // The double captures this fixture, so it must not stay installed after the fixture is
        // destroyed.
        ExportMenu::gifJob = nullptr;
        UIAnswers::prepared<SaveForWebDialog::Answer>() = nullptr;
        SaveForWeb::saveTo.reset();
        closeAllPictures();
        UIAnswers::queued.clear();
        SavePanel::prepared.clear();
        forgetSettings();
    }
    void open(std::shared_ptr<Document> doc, const std::string& name = "bounce") {
        // A second owner of the document, taken before the pointer is moved on, so that tests can
        // edit and inspect the picture even after its window is gone.
        held = doc;
        auto document = std::make_unique<PictureDocument>(std::move(doc));
        document->displayName = name;
        d = openInWindow(std::move(document));
        c = d->pictureController();
    }
    // Runs the oldest waiting job's work, then hands its outcome on, as the sheet would.
    void finish() {
        // Taken off the queue before it runs, so an empty jobs afterwards means that nothing is
        // waiting.
        Job job = std::move(jobs.front());
        jobs.pop_front();
        // Three outcomes reach done: a value when the work returned, an error when it threw, and
        // neither when it was cancelled, because CancelledError is swallowed below.
        std::optional<bool> written;
        std::exception_ptr error;
        try {
            written = job.work(cancel);
        } catch (const CancelledError&) {
        } catch (...) {
            error = std::current_exception();
        }
        job.done(written, error);
        ++finished;
    }
    fs::path path(const std::string& name) const { return fs::path(folder.path().toStdString()) / name; }
    // Reads the document through held and not through the window, so it still works after closing.
    // message() in contrast needs a live controller.
    int64_t steps() const { return held->history().position(); }
    std::string message() const { return c->statusBar->message().toStdString(); }
    Gif::Decoded written(const fs::path& file) const { return Gif::decode(bytesOf(file)); }

    QTemporaryDir folder;
    std::shared_ptr<Document> held;
    PictureDocument* d = nullptr;
    QPointer<PictureWindowController> c;
    std::deque<Job> jobs;
    bool hold = false;
    int finished = 0;
    // The token the jobs run with, as the busy sheet's Cancel would set it.
    CancelToken cancel;
};

} // namespace

TEST_F(SaveForWebRun, TheMenuCommandStartsFromTheRememberedSettingsAndWritesTheGif) {
    // A stored count of 100 comes up in the dialog as 256, and 256 is what is remembered after
    // confirming; 16 is shown and kept as it is.
    const struct {
        double stored;
        const char* shown;
        double kept;
    } cases[] = {{100, "256", 256}, {16, "16", 16}};
    open(picture(0, 0), "still");
    for (const auto& k : cases) {
        Prefs::set("web.colours", k.stored);
        Prefs::set("web.dither", 0);
        std::string shown;
        UIAnswers::prepared<SaveForWebDialog::Answer>() = [&](SaveForWebForm& form) {
            shown = form.colours->currentText().toStdString();
            return true;
        };
        SavePanel::prepared = {path("still.gif")};
        const int64_t before = steps();
        ASSERT_TRUE(Commands::perform(Cmd::saveForWeb, c));
        EXPECT_EQ(shown, k.shown);
        // The double runs the job inside perform(), so the whole save is over when the command
        // returns.
        ASSERT_EQ(jobs.size(), 0u);
        // The distance of k from the start of the array is the round's index, so one finished job
        // is expected after the first round and two after the second. This needs k to be a
        // reference, not a copy.
        EXPECT_EQ(finished, int(&k - cases) + 1);
        EXPECT_EQ(Prefs::get("web.colours", -1), k.kept);
        EXPECT_EQ(Prefs::get("web.dither", -1), 0);
        const auto gif = written(path("still.gif"));
        ASSERT_EQ(gif.frames.size(), 1u);
        EXPECT_EQ((*gif.frames[0].pixels)(5, 5), teal);
        EXPECT_FALSE(fs::exists(path("still.gif.saving")));
        EXPECT_EQ(message(), "Saved still.gif.");
        EXPECT_EQ(steps(), before) << "a still picture has no looping to change";
        EXPECT_FALSE(c->busy);
    }
}

TEST_F(SaveForWebRun, TheEncodingRunsUnderTheBusySheetOverTheWindowWhileTheWindowIsBusy) {
    open(picture(0, 0));
    // Holds the job back, so the state between the start of the save and the end of its encoding
    // can be examined.
    hold = true;
    SaveForWeb::saveTo = path("busy.gif");
    ExportMenu::saveForWeb(*c, SaveForWebChoice{});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].title, "Saving the GIF");
    EXPECT_EQ(jobs[0].over, c->window);
    EXPECT_TRUE(jobs[0].busy);
    EXPECT_FALSE(fs::exists(path("busy.gif"))) << "nothing is written before the encoding ends";
    finish();
    EXPECT_FALSE(c->busy);
    EXPECT_TRUE(fs::exists(path("busy.gif")));
}

TEST_F(SaveForWebRun, ConfirmingAndThenCancellingThePanelRemembersTheSettingsOnly) {
    open(picture(3, 1));
    UIAnswers::prepared<SaveForWebDialog::Answer>() = [](SaveForWebForm& form) {
        form.colours->setCurrentIndex(3);
        // In Qt, setCurrentIndex does not emit activated, which is sent only for a user's choice.
        // It is emitted by hand so the form reacts as it would to a click.
        Q_EMIT form.colours->activated(3);
        form.looping->setCurrentIndex(2);
        Q_EMIT form.looping->activated(2);
        return true;
    };
    // An empty entry stands for a cancelled panel. That the list is empty afterwards proves the
    // panel was reached.
    SavePanel::prepared = {std::nullopt};
    const std::string before = message();
    ExportMenu::saveForWeb(*c, std::nullopt);
    EXPECT_TRUE(SavePanel::prepared.empty());
    EXPECT_EQ(Prefs::get("web.colours", -1), 16);
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(fs::is_empty(folder.path().toStdString()));
    EXPECT_EQ(held->animation->loops, 1) << "the looping changes only once a file is saved";
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(message(), before);

    // Cancelling the dialog remembers nothing either.
    forgetSettings();
    // Returning false cancels the dialog, so the save ends before the panel and before any setting
    // is stored.
    UIAnswers::prepared<SaveForWebDialog::Answer>() = [](SaveForWebForm&) { return false; };
    ExportMenu::saveForWeb(*c, std::nullopt);
    EXPECT_EQ(Prefs::get("web.colours", -1), -1);
}

TEST_F(SaveForWebRun, ThePanelProposesThePicturesNameAsGifInItsFolder) {
    // Resolved first, so that a temporary folder reached through a symbolic link still compares
    // equal to the folder the panel reports.
    const fs::path dir = fs::canonical(folder.path().toStdString());
    // Only the last extension gives way to .gif: archive.tar.gz becomes archive.tar.gif. A picture
    // with no file has no folder to expect, so its directory is not checked.
    const struct {
        const char* shown;
        std::optional<fs::path> file;
        const char* name;
        std::optional<fs::path> in;
    } cases[] = {{"Untitled", std::nullopt, "Untitled.gif", std::nullopt},
                 {"photo.tiff", dir / "photo.tiff", "photo.gif", dir},
                 {"archive.tar.gz", dir / "archive.tar.gz", "archive.tar.gif", dir}};
    for (const auto& k : cases) {
        open(picture(0, 0), k.shown);
        d->fileURL = k.file;
        QString selected, directory;
        // The panel blocks saveForWeb in its own event loop, so it is read from a timer running
        // inside that loop. Until the panel is up, look schedules itself again every 10 ms;
        // rejecting the panel lets saveForWeb return.
        std::function<void()> look = [&] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!panel) return QTimer::singleShot(10, qApp, look);
            selected = panel->selectedFiles().value(0);
            directory = panel->directory().absolutePath();
            panel->reject();
        };
        QTimer::singleShot(0, qApp, look);
        ExportMenu::saveForWeb(*c, SaveForWebChoice{});
        EXPECT_EQ(fs::path(selected.toStdString()).filename(), k.name) << k.shown;
        if (k.in) {
            EXPECT_EQ(directory.toStdString(), k.in->string()) << k.shown;
        }
        EXPECT_TRUE(jobs.empty());
        closeAllPictures();
    }
}

TEST_F(SaveForWebRun, SavingWithAnotherLoopingChangesItOnceAsOneStep) {
    open(picture(5, 1));
    SaveForWeb::saveTo = path("bounce.gif");
    // The picture starts at 1. Choosing 0 makes the first step, choosing 0 again adds none, and
    // choosing 3 makes the second. Undoing once therefore brings back 0, not 1.
    const struct {
        int64_t chosen;
        int64_t steps;
        int64_t loops;
    } rounds[] = {{0, 1, 0}, {0, 1, 0}, {3, 2, 3}};
    for (const auto& r : rounds) {
        ExportMenu::saveForWeb(*c, SaveForWebChoice{256, true, true, r.chosen});
        EXPECT_EQ(steps(), r.steps) << r.chosen;
        EXPECT_EQ(held->animation->loops, r.loops);
        EXPECT_EQ(held->history().undoTitle(), "Change Looping");
        EXPECT_EQ(message(), "Saved bounce.gif, 5 frames.");
        const auto gif = written(path("bounce.gif"));
        EXPECT_EQ(gif.frames.size(), 5u);
        EXPECT_EQ(gif.loops, r.chosen);
    }
    c->undoStep();
    EXPECT_EQ(held->animation->loops, 0) << "the change can be undone";
}

TEST_F(SaveForWebRun, ACancelledSaveLeavesNoFileNoSavingFileNoStepAndNoMessage) {
    open(picture(5, 1));
    SaveForWeb::saveTo = path("bounce.gif");
    const int64_t before = steps();
    const std::string said = message();
    // The token is set before the job starts. That finished still reaches 1 shows the work ran and
    // its outcome was handed on, so the checks below cover the cancelled path and not a save that
    // never began.
    cancel.cancel();
    ExportMenu::saveForWeb(*c, SaveForWebChoice{256, true, true, 3});
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(fs::exists(path("bounce.gif")));
    EXPECT_FALSE(fs::exists(path("bounce.gif.saving")));
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(held->animation->loops, 1);
    EXPECT_EQ(message(), said);
    EXPECT_FALSE(c->busy);
}

TEST_F(SaveForWebRun, AFailedWriteShowsTheAlertAndLeavesNoSavingFileNorTheOldFileChanged) {
    enum class Kind { missingFolder, takenByAFolder, lockedFolder };
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {{"Missing", Kind::missingFolder}, {"Taken", Kind::takenByAFolder}, {"Locked", Kind::lockedFolder}};
    open(picture(3, 1));
    for (const auto& k : cases) {
        // The superuser writes into any folder.
        if (k.kind == Kind::lockedFolder && ::geteuid() == 0) continue;
        const fs::path dir = path(k.name);
        const fs::path target = dir / "bounce.gif";
        if (k.kind != Kind::missingFolder) fs::create_directory(dir);
        // A folder with something in it sits at the target's name, so the finished file cannot
        // take its place.
        if (k.kind == Kind::takenByAFolder) fs::create_directories(target / "inside");
        if (k.kind == Kind::lockedFolder) {
            // The old file has to be written before the folder is locked. Read and execute rights
            // still let the folder be entered and listed, but no new file can be created in it.
            std::ofstream(target) << "old";
            fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        }
        UIAnswers::asked.clear();
        // Answers the failure alert, so the test does not wait for a click.
        UIAnswers::queued = {0};
        SaveForWeb::saveTo = target;
        const std::string before = message();
        ExportMenu::saveForWeb(*c, SaveForWebChoice{});
        // Rights are given back before the checks, so the old file can be read and the temporary
        // folder removed. In the missing-folder case there is nothing to restore.
        if (fs::exists(dir)) fs::permissions(dir, fs::perms::owner_all);
        EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{"\u201Cbounce.gif\u201D could not be saved."}) << k.name;
        EXPECT_FALSE(fs::exists(target.string() + ".saving")) << k.name;
        EXPECT_EQ(held->animation->loops, 1) << k.name;
        EXPECT_EQ(steps(), 0) << k.name;
        EXPECT_EQ(message(), before) << k.name;
        EXPECT_FALSE(c->busy);
        if (k.kind == Kind::lockedFolder) {
            EXPECT_EQ(bytesOf(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
        }
        if (k.kind == Kind::takenByAFolder) {
            EXPECT_TRUE(fs::is_directory(target / "inside"));
        }
    }
}

TEST_F(SaveForWebRun, EditsDuringTheEncodingDoNotReachTheFileAndTheCountIsTheOneAtTheStart) {
    open(picture(3, 0));
    hold = true;
    SaveForWeb::saveTo = path("bounce.gif");
    ExportMenu::saveForWeb(*c, SaveForWebChoice{});
    ASSERT_EQ(jobs.size(), 1u);
    // The live picture is recoloured and given a fourth frame while the job waits. The file must
    // still hold three teal frames, so the job has to work from what was taken when the save
    // began. The cast holds because picture() builds a RasterLayer.
    std::static_pointer_cast<RasterLayer>(held->layers[0])->pixels->fill(RectI(0, 0, 24, 16), 0xFFFF0000);
    held->animation->duplicate();
    finish();
    const auto gif = written(path("bounce.gif"));
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_EQ((*gif.frames[0].pixels)(5, 5), teal);
    EXPECT_EQ(message(), "Saved bounce.gif, 3 frames.");
}

// Closing the window while the GIF is encoded used to drop the export with
// the window; the file is written now, and only what belongs to the window
// (the looping step, the status message) is left out.
TEST_F(SaveForWebRun, ClosingTheWindowDuringTheEncodingStillWritesTheFile) {
    const struct {
        const char* name;
        bool writable;
        // Deleted, or only closed with its deletion still to come.
        bool gone;
    } cases[] = {{"Kept", true, true}, {"Taken", false, true}, {"Closing", true, false}};
    for (const auto& k : cases) {
        open(picture(3, 1));
        // Keeps this round's document reachable for the last checks, whatever becomes of the
        // window.
        const std::shared_ptr<Document> kept = held;
        const fs::path target = path(std::string(k.name) + ".gif");
        if (!k.writable) fs::create_directories(target / "inside");
        hold = true;
        UIAnswers::asked.clear();
        UIAnswers::queued = {0};
        SaveForWeb::saveTo = target;
        ExportMenu::saveForWeb(*c, SaveForWebChoice{});
        ASSERT_EQ(jobs.size(), 1u);
        // Called before close() so that closing brings up no question; an entry in
        // UIAnswers::asked would fail the checks below.
        d->updateChangeCount(false);
        d->close();
        if (k.gone) {
            // Qt puts off deleteLater until control returns to an event loop, so the deletion is
            // forced here. The "Closing" case skips this and finishes the job while the closed
            // window's controller may still exist.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_FALSE(c) << "the window and its controller are gone";
        }
        finish();
        if (k.writable) {
            EXPECT_TRUE(UIAnswers::asked.empty()) << k.name;
            ASSERT_TRUE(fs::exists(target)) << "the file is written: " << k.name;
            EXPECT_EQ(written(target).frames.size(), 3u) << k.name;
        } else {
            EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{"\u201C" + std::string(k.name) +
                                                                 ".gif\u201D could not be saved."})
                << "the failure is told without a window";
            EXPECT_FALSE(fs::exists(target.string() + ".saving"));
        }
        EXPECT_EQ(kept->animation->loops, 1) << "no looping step without the window: " << k.name;
        EXPECT_EQ(kept->history().position(), 0) << k.name;
        closeAllPictures();
    }
}

TEST_F(SaveForWebRun, TheBusySheetItselfRunsTheEncoding) {
    // With no double installed, the save goes to the real busy sheet.
    ExportMenu::gifJob = nullptr;
    open(picture(2, 1));
    UIAnswers::queued = {1};
    // The name has no extension; the file is expected as sheet.gif.
    SavePanel::prepared = {path("sheet")};
    ExportMenu::saveForWeb(*c, std::nullopt);
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{"Save for Web (Legacy)"});
    // Here saveForWeb returns while the sheet is still up, unlike with the double, so the busy
    // state can be checked directly.
    ASSERT_TRUE(BusySheet::current);
    EXPECT_EQ(BusySheet::current->title, "Saving the GIF");
    EXPECT_TRUE(c->busy);
    ASSERT_TRUE(BusySheet::waitForAll());
    // Lets pending events run after the work has ended, before the window's state and message are
    // checked.
    settle();
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(written(path("sheet.gif")).frames.size(), 2u);
    const auto gif = written(path("sheet.gif"));
    EXPECT_EQ(gif.loops, 1) << "the dialog starts from the picture's own looping";
    EXPECT_EQ(steps(), 0) << "an unchanged looping makes no step";
    EXPECT_EQ(message(), "Saved sheet.gif, 2 frames.");
}
