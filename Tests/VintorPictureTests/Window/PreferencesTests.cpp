// The Settings window: its rows, pending changes, OK and Cancel, and what OK
// does to the open pictures.

#include "AppTestSupport.hpp"
#include "NumberBoxLook.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/PreferencesWindow.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/SettingsList.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseSettings.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace vintor;

namespace {

// Drives the Settings window through its own fields and checks what reaches the stored settings,
// the release settings file and the undo history of open pictures. A change waits in the window
// until okClicked() writes it; cancelling drops it. The settings store, the release settings and
// PreferencesWindow::shown are shared by all these tests, so the fixture clears these keys before
// and after each one. That is why Prefs::get(key, -1) giving -1 means nothing was written. After
// OK or Cancel the window is gone, and a reference to it must not be used again.
const char* const keys[] = {"history.steps", "cursor.precise", "view.backdrop", "grid.step", "jpeg", "raw.window"};

class Preferences : public ::testing::Test {
protected:
    // The keys go first so that the window shows its usual values, and the release settings are
    // pointed at a file in the temporary folder, which does not exist yet.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        for (const char* key : keys) UserDefaults::standard().remove(key);
        ReleaseSettings::testUse(releaseFile());
    }
    // A test that stopped early may leave the window open. It is cancelled, not accepted, so its
    // pending changes are not written, and this comes before the keys are cleared.
    void TearDown() override {
        if (PreferencesWindow::shown) PreferencesWindow::shown->cancelClicked();
        AppTests::closeAllPictures();
        for (const char* key : keys) UserDefaults::standard().remove(key);
        ReleaseSettings::testEnd();
    }
    std::string releaseFile() const { return folder.filePath("release.json").toStdString(); }

    static PreferencesWindow& open() {
        PreferencesWindow::show();
        return *PreferencesWindow::shown;
    }
    // Moves a slider row's knob to where value sits, as the user would.
    static void slide(PreferencesWindow& w, const std::string& key, double value) {
        SliderField* field = w.sliders.at(key);
        // fromValue() turns the value into a knob position on the row's own scale, which is not
        // linear for the grid. moved() is then called by hand so the row takes up the new
        // position.
        field->slider->setPosition(field->fromValue(value));
        field->moved();
    }

    // An open picture with a window and `steps` steps on top of its first.
    PictureDocument* picture(int steps) {
        PictureDocument* d =
            AppTests::openInWindow(std::make_unique<PictureDocument>(PictureDocument::blank(16, 16, 72, 0xFFFFFFFF)));
        // The first state counts too: 40 steps make a list of 41.
        for (int i = 0; i < steps; ++i) d->doc->history().commit("Step");
        return d;
    }

    // Removes itself and its files when the fixture is destroyed, which is after TearDown has let
    // go of the release file.
    QTemporaryDir folder;
};

} // namespace

TEST_F(Preferences, TheListHasElevenRowsInOrderWithThisComputersWording) {
    const auto items = SettingsList::items();
    struct Row {
        const char* id;
        const char* title;
        // The index of the alternative held in the item's kind variant, so reordering that
        // variant's types changes these numbers.
        size_t kind;
    };
    // Kinds: 0 slider, 1 choice, 2 check, 3 heading, 4 note.
    const Row rows[] = {
        {"head.working", "Working", 3}, {"history.steps", "Undo steps", 0}, {"note.steps", "More steps use more memory on big pictures.", 4},
        {"cursor.precise", "Brush pointer", 1}, {"head.looks", "Looks", 3}, {"view.backdrop", "Round the picture", 1},
        {"grid.step", "Grid every", 0}, {"head.files", "Files", 3}, {"jpeg", "JPEG quality", 0},
        {"raw.window", "Camera raw", 2}, {"note.files", nullptr, 4},
    };
    // Stops the test on a mismatch, because the loop below indexes both lists by the same number.
    ASSERT_EQ(items.size(), std::size(rows));
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].id, rows[i].id);
        // The last note's wording depends on the desktop, so its row holds no title and only parts
        // of the text are checked below.
        if (rows[i].title) {
            EXPECT_EQ(items[i].title, rows[i].title);
        }
        EXPECT_EQ(items[i].kind.index(), rows[i].kind) << items[i].id;
        EXPECT_EQ(items[i].platformOnly, items[i].id == "note.files") << items[i].id;
    }
    EXPECT_NE(items.back().title.find("every picture this computer reads."), std::string::npos);
    EXPECT_NE(items.back().title.find("Open With in your file manager"), std::string::npos) << "this desktop's words";
    EXPECT_EQ(items.back().title.find("Mac"), std::string::npos);
    const auto& backdrop = std::get<SettingItem::Choice>(items[5].kind);
    EXPECT_EQ(backdrop.options, (std::vector<std::string>{"Dark", "Charcoal", "Mid grey", "Light grey"}));

    // Every row gets its view; the note about another desktop is not shown here.
    PreferencesWindow& w = open();
    ASSERT_EQ(w.itemViews.size(), items.size());
    // isVisibleTo() asks whether the row itself is hidden inside the window, whatever the state of
    // the window on screen. Views and items match by index.
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(w.itemViews[i]->isVisibleTo(w.window), !items[i].platformOnly) << items[i].id;
    // The numbers beside the sliders read as boxes before they are clicked.
    ASSERT_FALSE(w.sliders.empty());
    for (const auto& [key, field] : w.sliders) EXPECT_TRUE(AppTests::drawnAsBox(*field->value)) << key;
    // A copy that updates itself offers the automatic check under its heading.
    EXPECT_TRUE(w.updatesLabel->isVisibleTo(w.window));
    EXPECT_TRUE(w.updatesRow->isVisibleTo(w.window));
    EXPECT_EQ(w.autoCheckBox->text(), "Check for updates automatically");
    EXPECT_EQ(w.packageNote, nullptr);
}

TEST_F(Preferences, UndoStepsShowsTheLimitedValueAndOkStoresIt) {
    // Stored value, then what the row shows: 500 is held to the upper limit 300, 3 is raised to
    // the lower limit 10, 45.9 is cut to 45 rather than rounded to 46, and a NaN falls back to the
    // usual 60.
    const std::pair<double, double> cases[] = {{500, 300}, {3, 10}, {45.9, 45}, {NAN, 60}};
    for (const auto& [stored, shown] : cases) {
        Prefs::set("history.steps", stored);
        PreferencesWindow& w = open();
        SliderField* field = w.sliders.at("history.steps");
        EXPECT_EQ(field->value->text(), QString::number(shown)) << stored;
        // The knob's value goes through a position and back, so it is compared loosely, while the
        // text and the stored number must be exact.
        EXPECT_NEAR(field->current(), shown, 0.05) << stored;
        w.okClicked();
        EXPECT_EQ(PreferencesWindow::shown, nullptr);
        // OK replaces the bad stored value with the limited one even though the row was not
        // touched.
        EXPECT_EQ(Prefs::get("history.steps", -1), shown) << stored;
        AppTests::settle();
    }
}

TEST_F(Preferences, FewerUndoStepsTrimOpenPicturesOnOkButNotOnCancel) {
    PictureDocument* d = picture(40);
    History& history = d->doc->history();
    ASSERT_EQ(history.stateList().size(), 41u);

    // This first round moves the same knob to the same place as the second, so the only difference
    // between them is Cancel against OK.
    slide(open(), "history.steps", 20);
    PreferencesWindow::shown->cancelClicked();
    EXPECT_EQ(history.stateList().size(), 41u);
    EXPECT_EQ(history.maxSteps, 60);
    EXPECT_EQ(Prefs::get("history.steps", -1), -1) << "Cancel writes nothing";

    // A limit no real picture would have, set so that the check after OK can tell that the limit
    // was really put back and not merely left alone.
    history.memoryLimit = 1;
    slide(open(), "history.steps", 20);
    PreferencesWindow::shown->okClicked();
    EXPECT_EQ(history.maxSteps, 20);
    EXPECT_EQ(history.stateList().size(), 20u);
    // Positions count from 0, so 19 is the last of the 20 states. The 21 states dropped are the
    // oldest, and the picture stays where it was.
    EXPECT_EQ(history.position(), 19) << "the current step is kept";
    EXPECT_EQ(history.memoryLimit, PictureDocument::historyLimit()) << "the picture's share of undo memory";
    EXPECT_EQ(Prefs::get("history.steps", -1), 20);
}

TEST_F(Preferences, GridEverySlidesOnALogScaleAndShowsPixels) {
    PreferencesWindow& w = open();
    SliderField* field = w.sliders.at("grid.step");
    EXPECT_EQ(field->value->text(), "50 px");
    // The scale runs from 2 to 1000 as 2 * 500^position, rounded to whole pixels: 0.5 gives 2 *
    // 22.36 = 44.7, shown as 45, and 0.25 gives 2 * 4.73 = 9.46, shown as 9.
    const std::pair<double, double> positions[] = {{0, 2}, {1, 1000}, {0.5, 45}, {0.25, 9}};
    for (const auto& [position, value] : positions) {
        field->slider->setPosition(position);
        field->moved();
        EXPECT_EQ(field->current(), value) << position;
        EXPECT_EQ(field->value->text(), QString::number(value) + " px");
    }
    w.okClicked();
    // The last position tried was 0.25, so its 9 is what OK stores.
    EXPECT_EQ(Prefs::get("grid.step", -1), 9);
    AppTests::settle();

    // A stored value that is no finite number shows the usual step instead of a number cut from it.
    const std::pair<double, QString> stored[] = {{INFINITY, "50 px"}, {NAN, "50 px"}, {0.2, "1 px"}, {-7, "1 px"}};
    // A finite value below the range is raised to 1, not to 2: the reader's lower limit lies under
    // the lowest value the knob can reach.
    for (const auto& [value, text] : stored) {
        Prefs::set("grid.step", value);
        PreferencesWindow& again = open();
        EXPECT_EQ(again.sliders.at("grid.step")->value->text(), text) << value;
        again.cancelClicked();
        AppTests::settle();
    }
}

TEST_F(Preferences, BrushPointerShowsTheStoredChoiceAndOkStoresTheNewOne) {
    // Neither 0 nor 1, to see how a choice row reads a fraction. It picks the second segment,
    // where a cut toward zero, as the slider rows do, would give the first.
    Prefs::set("cursor.precise", 0.7);
    PreferencesWindow& w = open();
    auto* control = dynamic_cast<ChoiceControl*>(w.controls.at("cursor.precise"));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->selected(), 1);
    EXPECT_EQ(control->segment(1)->text(), "Precise cross");
    control->choose(0);
    EXPECT_EQ(Prefs::get("cursor.precise", -1), 0.7) << "nothing is stored before OK";
    w.okClicked();
    EXPECT_EQ(Prefs::get("cursor.precise", -1), 0);
}

TEST_F(Preferences, ShowingTwiceKeepsOneWindowWithItsPendingChanges) {
    PreferencesWindow::show();
    PreferencesWindow* first = PreferencesWindow::shown;
    ASSERT_NE(first, nullptr);
    auto* raw = dynamic_cast<QCheckBox*>(first->controls.at("raw.window"));
    ASSERT_NE(raw, nullptr);
    // The box starts checked, so one click makes the pending value 0.
    raw->click();
    EXPECT_EQ(first->chosen.at("raw.window"), 0);
    PreferencesWindow::show();
    EXPECT_EQ(PreferencesWindow::shown, first);
    EXPECT_EQ(first->chosen.at("raw.window"), 0);
    // Counting the visible windows by title catches a second one that PreferencesWindow::shown
    // would not reveal.
    int settings = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Settings") ++settings;
    EXPECT_EQ(settings, 1);

    // Escape or the close box drops the window and its changes.
    first->window->reject();
    EXPECT_EQ(PreferencesWindow::shown, nullptr);
    // Still missing from the store, so the click on the box never left the window.
    EXPECT_EQ(Prefs::get("raw.window", -1), -1);
    AppTests::settle();
    EXPECT_EQ(open().chosen.at("raw.window"), 1) << "a new window reads the settings afresh";
}

TEST_F(Preferences, OkWritesEveryRowAndTheUpdateSwitch) {
    PreferencesWindow& w = open();
    w.autoCheckBox->click();
    w.okClicked();
    // Pointing the release settings at the same file again makes them load it afresh, so the check
    // below does not just see the value still in memory.
    ReleaseSettings::testUse(releaseFile());
    EXPECT_FALSE(ReleaseSettings::autoCheck()) << "read back from the file";

    // Untouched rows store what they showed.
    EXPECT_EQ(Prefs::get("jpeg", -1), 92);
    EXPECT_EQ(Prefs::get("view.backdrop", -1), 0);
    EXPECT_EQ(Prefs::get("raw.window", -1), 1);
    EXPECT_EQ(Prefs::get("grid.step", -1), 50);
}

// A package manager's copy says where its updates come from, and OK writes
// nothing about updates even when the hidden box was changed.
TEST_F(Preferences, APackageManagersCopySaysWhoUpdatesItAndWritesNoSwitch) {
    // The application's identity is global, so each part is saved here and put back at the end.
    // Otherwise later tests would run as a package manager's copy.
    const std::string name = ReleaseApp::name(), version = ReleaseApp::version(), id = ReleaseApp::bundleID(),
                      feed = ReleaseApp::feedURL(), data = ReleaseApp::dataFolder();
    const bool testMode = ReleaseApp::testMode();
    // The data folder moves into the temporary folder and test mode is switched on before the test
    // value is set. The release settings are pointed at their file again after that.
    ReleaseApp::configure(name, version, id, feed, folder.filePath("data").toStdString(), true);
    ReleaseApp::setTest("VINTOR_TEST_STORE", "1");
    ReleaseSettings::testUse(releaseFile());
    {
        PreferencesWindow& w = open();
        EXPECT_TRUE(w.updatesLabel->isVisibleTo(w.window));
        EXPECT_FALSE(w.updatesRow->isVisibleTo(w.window));
        ASSERT_NE(w.packageNote, nullptr);
        EXPECT_TRUE(w.packageNote->isVisibleTo(w.window));
        EXPECT_EQ(w.packageNote->text(), "Updates of this copy come from the system's package manager.");
        w.autoCheckBox->click();
        w.okClicked();
    }
    // Not even a file with unchanged contents may appear: the folder is new for this test, so a
    // file here would come from OK.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(releaseFile()))) << "the release settings stay unwritten";
    // The test value is cleared while test mode is still on, and only then does the old
    // configuration return.
    ReleaseApp::setTest("VINTOR_TEST_STORE", std::nullopt);
    ReleaseApp::configure(name, version, id, feed, data, testMode);
    ReleaseSettings::testUse(releaseFile());
    // With no file to read, the switch has its usual value, on. The click on the hidden box left
    // no trace.
    EXPECT_TRUE(ReleaseSettings::autoCheck());
}

TEST_F(Preferences, WritersRoundHalvesAwayFromZeroAndReadersCutTowardZero) {
    const auto items = SettingsList::items();
    // Returns a reference into items, so the list must live as long as the result is used. An
    // unknown id throws, and so does a row of another kind, which fails the test instead of
    // checking the wrong row.
    const auto slider = [&](const std::string& id) -> const SettingItem::Slider& {
        for (const auto& item : items)
            if (item.id == id) return std::get<SettingItem::Slider>(item.kind);
        throw std::runtime_error(id);
    };
    struct Case {
        const char* key;
        double written, stored;
    } writes[] = {
        {"history.steps", 20.5, 21}, {"history.steps", 22.5, 23}, {"history.steps", 22.49, 22},
        {"grid.step", 2.5, 3},       {"grid.step", 0.4, 1},       {"jpeg", 84.5, 85},
        {"jpeg", 1.5, 2},
    };
    // 22.5 must give 23; rounding halves to the even number would give 22. For the grid, 0.4
    // rounds to 0 and is then raised to the lower limit 1.
    for (const auto& w : writes) {
        slider(w.key).write(w.written);
        EXPECT_EQ(Prefs::get(w.key, -1), w.stored) << w.key << " " << w.written;
    }
    struct Read {
        const char* key;
        double stored, read;
    } reads[] = {
        {"history.steps", 45.9, 45}, {"jpeg", 77.9, 77}, {"jpeg", 0.5, 1}, {"jpeg", 150, 100}, {"grid.step", 7.5, 7.5},
    };
    // The cut and the limits work together: a quality of 0.5 is cut to 0 and raised to 1, and 150
    // is held to 100. The grid step is not cut on reading, so 7.5 stays, although writing would
    // round it to 8.
    for (const auto& r : reads) {
        Prefs::set(r.key, r.stored);
        EXPECT_EQ(slider(r.key).read(), r.read) << r.key << " " << r.stored;
    }
}
