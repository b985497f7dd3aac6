// File > Automate > Batch…: the refusal with no action, the Batch sheet driven
// through Batch::dialog (its start, its popups, its refusals, what Run keeps
// and hands on, what Cancel leaves), and the progress window's Cancel and
// close box.

#include "ActionTrees.hpp"
#include "AppTestSupport.hpp"
#include "NumberBoxLook.hpp"
#include "TempFolder.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/BatchSheet.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QApplication>
#include <QFontMetrics>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vintor::AppTests {

namespace {

namespace fs = std::filesystem;
using namespace ActionTrees;
namespace Words = BatchSheet::Words;

// Texts come out in index order with duplicates kept, so a position in the result is also the
// popup's index. Two actions named "Frame" give two entries.
std::vector<std::string> itemsOf(const QComboBox* popup) {
    std::vector<std::string> out;
    for (int i = 0; i < popup->count(); ++i) out.push_back(popup->itemText(i).toStdString());
    return out;
}

// Runs the Batch sheet without a user. openSheet starts it, the prepared Showing answer hands the
// form to the next script entry and presses Run or Cancel for it, and the prepared Tell and Runner
// answers record alerts and options in told and ran. Tests therefore set script first, call
// openSheet, and read the records afterwards.
class BatchSheetTest : public testfiles::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The action library is shared by the whole process, so its sets and its choice are copied
        // before the lines below replace them. TearDown puts both back.
        keptSets = ActionLibrary::shared().sets();
        keptChosen = ActionLibrary::shared().chosen();
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        first = set("First", {invertHalve, sharpen});
        second = set("Second", {frameA, frameB});
        // The empty set stands between the two filled ones on purpose. Second is at index 2 in the
        // library but at index 1 in the sheet's popup, so mixing up the two numberings shows.
        ActionLibrary::shared().sets() = {first, set("Empty", {}), second};
        ActionLibrary::shared().choose(std::monostate{});
        // Called for each showing of the sheet, including the one that follows a refusal. It
        // captures the fixture, so it must not outlive the test.
        UIAnswers::prepared<BatchSheet::Showing>() = [this] {
            EXPECT_TRUE(Batch::dialog);
            BatchSheet::Form* form = BatchSheet::form();
            // Without a form there is no button to press, so the dialog itself is rejected to keep
            // the test from waiting on an open sheet.
            if (!form) {
                if (Batch::dialog) Batch::dialog->reject();
                return;
            }
            // A showing past the end of the script counts as Cancel. If a script has one entry and
            // its Run is refused, the second showing ends the sheet instead of looping. The size
            // check comes first so that script is not read out of range.
            const bool run = showings < script.size() && script[showings](*form);
            // Counted before the click, since the click may lead to another showing, which has to
            // find the next script entry.
            ++showings;
            (run ? form->runButton : form->cancelButton)->click();
        };
        UIAnswers::prepared<BatchSheet::Tell>() = [this](const std::string& message, const std::string& informative) {
            told.emplace_back(message, informative);
        };
        // Takes the place of playing the action: it notes the options and whether the dialog is
        // still published, then returns the fixture's result, from which the end alert is made.
        UIAnswers::prepared<BatchSheet::Runner>() = [this](const BatchOptions& options, PictureWindowModel*) {
            ran.push_back(options);
            dialogWhileRunning = bool(Batch::dialog);
            return result;
        };
        // The source folder has to exist for Run to be accepted. The destination most tests use,
        // dir / "out", is left for the sheet to make.
        source = dir / "in";
        fs::create_directories(source);
    }
    // The prepared answers are process-wide and hold references to the fixture or to a test's
    // locals, so they are emptied here before those go away. ChooseFolder is among them although
    // SetUp does not set it, because a test may.
    void TearDown() override {
        UIAnswers::prepared<BatchSheet::Showing>() = nullptr;
        UIAnswers::prepared<BatchSheet::Tell>() = nullptr;
        UIAnswers::prepared<BatchSheet::Runner>() = nullptr;
        UIAnswers::prepared<BatchSheet::ChooseFolder>() = nullptr;
        ActionLibrary::shared().sets() = keptSets;
        ActionLibrary::shared().choose(keptChosen);
        UIAnswers::queued.clear();
        TempFolderTest::TearDown();
    }

    // Fills both folders with ones that pass, then Run.
    static bool runWith(BatchSheet::Form& form, const fs::path& from, const fs::path& to) {
        // The result is always true, so a script can end with a return of this call to press Run.
        // A script that ignores the result uses it just to fill the two fields.
        form.source->setText(QString::fromStdString(from.string()));
        form.destination->setText(QString::fromStdString(to.string()));
        return true;
    }
    // Returns once the sheet has been answered, so the records can be checked on the next line.
    // The null argument means the sheet gets no picture window.
    void openSheet() { BatchSheet::run(nullptr); }

    UserStoreSandbox sandbox;
    std::vector<ActionSetPtr> keptSets;
    ActionItem keptChosen;
    PictureActionPtr invertHalve = action("Invert and halve", {step("Invert")});
    PictureActionPtr sharpen = action("Sharpen", {step("Sharpen")});
    // Both actions are named "Frame" and differ in their step, so a test has to compare pointers
    // to tell which of them was run.
    PictureActionPtr frameA = action("Frame", {step("Canvas Size")});
    PictureActionPtr frameB = action("Frame", {step("Image Size")});
    ActionSetPtr first, second;

    // What each showing of the sheet does; true presses Run, false Cancel.
    std::vector<std::function<bool(BatchSheet::Form&)>> script;
    // Also the index of the next script entry. A test that opens the sheet more than once sets it
    // back to 0, or the new script would be skipped and the sheet cancelled.
    size_t showings = 0;
    // One pair for each alert: the message, then the informative text, which may be empty.
    std::vector<std::pair<std::string, std::string>> told;
    std::vector<BatchOptions> ran;
    bool dialogWhileRunning = false;
    // The same three values, in the same order, go to Batch::summary when a test works out the
    // expected end alert.
    BatchResult result{3, 1, false};
    fs::path source;
};

} // namespace

TEST_F(BatchSheetTest, WithNoActionAnywhereItAsksThePreparedAnswerAndOpensNoSheet) {
    // A library whose one set is empty must be refused just like a library with no sets, since
    // neither has an action to play.
    for (const bool anySet : {false, true}) {
        SCOPED_TRACE(anySet ? "an empty set" : "no set");
        ActionLibrary::shared().sets() =
            anySet ? std::vector<ActionSetPtr>{set("Empty", {})} : std::vector<ActionSetPtr>{};
        UIAnswers::asked.clear();
        // The answer is queued before the call so that the question finds it ready. Both passes
        // ask once, so each needs its own answer.
        UIAnswers::queued = {1};
        Batch::run(nullptr);
        EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{Words::noAction});
        EXPECT_EQ(showings, 0u);
        EXPECT_FALSE(Batch::dialog);
        // The sheet on its own opens nothing either.
        BatchSheet::run(nullptr);
        EXPECT_EQ(showings, 0u);
    }
}

// The choice in the library may be nothing, a set, an action or a step. It moves the start only if
// it is an action held by a listed set; the other cases fall back to indexes 0 and 0.
TEST_F(BatchSheetTest, TheSheetStartsOnTheChosenActionElseOnTheFirst) {
    const struct Case {
        const char* name;
        ActionItem chosen;
        // Indexes in the sheet's popups, not in the library. For frameB they are 1 and 1, as the
        // empty set is left out of the count.
        int set;
        int action;
    } cases[] = {
        {"nothing chosen", std::monostate{}, 0, 0},
        {"the second action of the second set", frameB, 1, 1},
        {"the second action of the first set", sharpen, 0, 1},
        {"a set", second, 0, 0},
        {"a step", sharpen->steps.front(), 0, 0},
        {"an action no set holds", action("Loose", {}), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionLibrary::shared().choose(c.chosen);
        // Back to the first script entry, as each case has a script with one entry.
        showings = 0;
        script = {[&c](BatchSheet::Form& form) {
            EXPECT_EQ(itemsOf(form.set), (std::vector<std::string>{"First", "Second"})) << "no empty set";
            EXPECT_EQ(form.set->currentIndex(), c.set);
            EXPECT_EQ(form.action->currentIndex(), c.action);
            return false;
        }};
        openSheet();
        EXPECT_EQ(showings, 1u);
        EXPECT_TRUE(ran.empty());
        EXPECT_FALSE(Batch::dialog);
    }
}

// The start action, sharpen, is at index 1 of the first set. Going to the second set selects index
// 0 there, and coming back must give 1 again rather than 0.
TEST_F(BatchSheetTest, TheSetPopupListsItsOwnActionsAndGoingBackSelectsTheStartAgain) {
    ActionLibrary::shared().choose(sharpen);
    script = {[this](BatchSheet::Form& form) {
        EXPECT_EQ(itemsOf(form.action), (std::vector<std::string>{"Invert and halve", "Sharpen"}));
        EXPECT_EQ(form.action->currentIndex(), 1);
        form.set->setCurrentIndex(1);
        EXPECT_EQ(itemsOf(form.action), (std::vector<std::string>{"Frame", "Frame"})) << "one item per action";
        EXPECT_EQ(form.action->currentIndex(), 0);
        form.set->setCurrentIndex(0);
        EXPECT_EQ(form.action->currentIndex(), 1) << "the start action again";
        // Of two actions of one name, the one chosen runs.
        form.set->setCurrentIndex(1);
        form.action->setCurrentIndex(1);
        return runWith(form, source, dir / "out");
    }};
    openSheet();
    ASSERT_EQ(ran.size(), 1u);
    // Compared by pointer: a lookup by name would find frameA first, as it bears the same name.
    EXPECT_EQ(ran[0].action, frameB);
}

// Calls Batch::run from inside a showing, while Batch::dialog is still set. The second call must
// return with a beep instead of nesting another sheet, which would raise showings to 2.
TEST_F(BatchSheetTest, ASecondBatchWaitsForTheFirst) {
    int64_t beeps = 0;
    script = {[this, &beeps](BatchSheet::Form&) {
        // The beep count is a running total, so the difference is what belongs to this call.
        const int64_t before = UI::beepCount();
        Batch::run(nullptr);
        beeps = UI::beepCount() - before;
        return false;
    }};
    openSheet();
    EXPECT_EQ(showings, 1u) << "no second sheet";
    EXPECT_EQ(beeps, 1);
}

TEST_F(BatchSheetTest, TheRowsComeInTheirOrderUnderTheTitleBatch) {
    // Filled while the sheet is up and compared after it closes, because the form's widgets are
    // read through the open dialog.
    std::vector<std::string> rows;
    std::string title, run, tipSource, tipDestination;
    bool runIsDefault = false;
    script = {[&](BatchSheet::Form& form) {
        title = Batch::dialog->windowTitle().toStdString();
        run = form.runButton->text().toStdString();
        runIsDefault = form.runButton->isDefault();
        tipSource = form.chooseSource->toolTip().toStdString();
        tipDestination = form.chooseDestination->toolTip().toStdString();
        EXPECT_EQ(form.set->width(), 260);
        EXPECT_EQ(form.action->width(), 260);
        EXPECT_EQ(form.format->width(), 160);
        EXPECT_EQ(form.source->width(), 300);
        EXPECT_EQ(form.suffix->width(), 160);
        EXPECT_EQ(form.chooseSource->text().toStdString(), "Choose\u2026");
        // The set popup sits in its row's view, and that view sits in the body, so two steps up
        // reach the widget whose layout holds the rows.
        const QWidget* body = form.set->parentWidget()->parentWidget();
        // If the body has no layout, rows stays empty and the size check below fails, instead of a
        // null pointer being followed.
        for (int i = 0; body->layout() && i < body->layout()->count(); ++i) {
            const QWidget* view = body->layout()->itemAt(i)->widget();
            // A row is either a label itself or a view with a label as a direct child. Looking at
            // direct children alone keeps a label nested deeper in a control from being taken for
            // the row's title. A row with neither gives "?", and so does a layout item that holds
            // no widget.
            const auto* label = qobject_cast<const QLabel*>(view);
            if (!label && view) label = view->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            rows.push_back(label ? label->text().toStdString() : "?");
        }
        return false;
    }};
    openSheet();
    EXPECT_EQ(title, "Batch");
    EXPECT_EQ(run, "Run");
    EXPECT_TRUE(runIsDefault);
    EXPECT_EQ(tipSource, Words::sourceTip);
    EXPECT_EQ(tipDestination, Words::destinationTip);
    // An assertion that stops the test, because the checks below read up to index 12.
    ASSERT_EQ(rows.size(), 13u);
    const std::vector<std::string> titles = {"Play",        "Set",     "Action",       "Source",    "Folder",
                                             "",            "",        "Destination",  "Folder",    "Save as",
                                             "JPEG quality", "File name"};
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 12), titles);
    EXPECT_EQ(rows[12].rfind("Each picture is opened, the action is played on it", 0), 0u) << rows[12];
}

TEST_F(BatchSheetTest, RunTrimsTheFoldersKeepsTheAnswersAndHandsThemOn) {
    // Kept before the sheet opens, and different from the index 0 used when nothing is kept, so
    // the format handed on must have come from the preferences.
    Prefs::set("batch.format", 2);
    const fs::path deeper = dir / "out" / "deeper";
    script = {[&](BatchSheet::Form& form) {
        EXPECT_TRUE(form.quiet->isChecked()) << "on by default";
        EXPECT_TRUE(drawnAsBox(*form.quality->value)) << "the quality reads as a number box";
        EXPECT_FALSE(form.subfolders->isChecked());
        // Spaces and tabs around a folder are dropped. The suffix below has spaces too, but they
        // must survive, since they become part of the file names.
        form.source->setText(QString::fromStdString("  " + source.string() + "\t "));
        form.destination->setText(QString::fromStdString(" " + deeper.string()));
        form.suffix->setText(" done ");
        // Each click flips a box away from its default: subfolders goes from off to on, quiet from
        // on to off. The values handed on and kept can then not be mere defaults.
        form.subfolders->click();
        form.quiet->click();
        return true;
    }};
    openSheet();
    ASSERT_EQ(ran.size(), 1u);
    const BatchOptions& o = ran[0];
    EXPECT_EQ(o.action, invertHalve);
    EXPECT_EQ(o.source, source);
    EXPECT_EQ(o.destination, deeper);
    EXPECT_TRUE(fs::is_directory(deeper)) << "made with its missing parent";
    EXPECT_EQ(o.format, Batch::formats()[2].second);
    EXPECT_EQ(o.quality, 92);
    EXPECT_EQ(o.suffix, " done ");
    EXPECT_TRUE(o.subfolders);
    EXPECT_FALSE(o.openQuietly);
    EXPECT_TRUE(dialogWhileRunning) << "published while it runs";
    EXPECT_FALSE(Batch::dialog) << "cleared once it returns";

    EXPECT_EQ(Prefs::string("batch.source"), source.string());
    EXPECT_EQ(Prefs::string("batch.dest"), deeper.string());
    // The fallback -1 is never one of the expected values in these lines, so a key that was not
    // written fails the check rather than passing by chance.
    EXPECT_EQ(Prefs::get("batch.subfolders", -1), 1);
    EXPECT_EQ(Prefs::get("batch.quiet", -1), 0);
    EXPECT_EQ(Prefs::get("batch.format", -1), 2);
    EXPECT_EQ(Prefs::get("batch.quality", -1), 92);
    EXPECT_EQ(Prefs::string("batch.suffix"), " done ");

    const auto [title, text] = Batch::summary(3, 1, false, deeper.string());
    EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{title, text}})) << "the end alert";

    // The next sheet starts from what was kept.
    script = {[&](BatchSheet::Form& form) {
        EXPECT_EQ(form.source->text().toStdString(), source.string());
        EXPECT_EQ(form.destination->text().toStdString(), deeper.string());
        EXPECT_EQ(form.suffix->text().toStdString(), " done ");
        EXPECT_TRUE(form.subfolders->isChecked());
        EXPECT_FALSE(form.quiet->isChecked());
        EXPECT_EQ(form.format->currentIndex(), 2);
        return false;
    }};
    // The first sheet left the count at 1. Without this the script above would be passed over and
    // its checks would not run.
    showings = 0;
    openSheet();
    EXPECT_EQ(showings, 1u);
}

// The first script entry types the case's answers and presses Run, the second finds them unchanged
// and cancels. That gives two showings, one alert and no run for each case.
TEST_F(BatchSheetTest, EachRefusalShowsTheSheetAgainAsTypedAndKeepsNothing) {
    const fs::path picture = dir / "p.png";
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the sheet looks at it.
    std::ofstream(picture) << "not a folder";
    const fs::path taken = dir / "taken";
    std::ofstream(taken) << "a file";
    const fs::path out = dir / "out";
    const struct Case {
        const char* name;
        std::string source;
        std::string destination;
        QString suffix;
        const char* message;
        // Whether the alert has a second text. Among these cases it is the folder that cannot be
        // made that brings one.
        bool informative;
    } cases[] = {
        {"no source", "", out.string(), "", Words::chooseSource, false},
        {"only spaces", " \t ", out.string(), "", Words::chooseSource, false},
        {"a missing source", (dir / "nowhere").string(), out.string(), "", Words::chooseSource, false},
        {"a file as source", picture.string(), out.string(), "", Words::chooseSource, false},
        {"no destination", source.string(), "  ", "", Words::chooseDestination, false},
        {"a colon in the suffix", source.string(), out.string(), " a:b", Words::badSuffix, false},
        {"a slash in the suffix", source.string(), out.string(), "x/", Words::badSuffix, false},
        {"a file as destination", source.string(), taken.string(), "", Words::cannotMake, true},
        {"a destination under a file", source.string(), (taken / "sub").string(), "", Words::cannotMake, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showings = 0;
        told.clear();
        script = {[&c](BatchSheet::Form& form) {
                      form.source->setText(QString::fromStdString(c.source));
                      form.destination->setText(QString::fromStdString(c.destination));
                      form.suffix->setText(c.suffix);
                      return true;
                  },
                  [&c](BatchSheet::Form& form) {
                      EXPECT_EQ(form.source->text().toStdString(), c.source) << "as typed";
                      EXPECT_EQ(form.destination->text().toStdString(), c.destination);
                      EXPECT_EQ(form.suffix->text(), c.suffix);
                      return false;
                  }};
        openSheet();
        EXPECT_EQ(showings, 2u);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, c.message);
        EXPECT_EQ(!told[0].second.empty(), c.informative) << told[0].second;
        EXPECT_TRUE(ran.empty());
        EXPECT_FALSE(Batch::dialog);
        EXPECT_EQ(Prefs::string("batch.source"), "");
        EXPECT_EQ(Prefs::string("batch.dest"), "");
        // The quality was valid in each case, yet it is not kept either: a refused Run writes none
        // of the answers.
        EXPECT_EQ(Prefs::get("batch.quality", -1), -1);
    }
    // The suffix cases name this folder as a good destination, so its absence shows that the
    // suffix is checked before the folder is made.
    EXPECT_FALSE(fs::exists(out)) << "made only once every other check passes";
}

TEST_F(BatchSheetTest, ARefusedSheetCanBeMendedAndRun) {
    script = {[this](BatchSheet::Form& form) {
                  // Fills the folders, with the result ignored, and then spoils the suffix. The
                  // second entry mends the suffix alone, so the run succeeds only if the folders
                  // are still in the form.
                  runWith(form, source, dir / "out");
                  form.suffix->setText(" v:2");
                  return true;
              },
              [](BatchSheet::Form& form) {
                  form.suffix->setText(" v2");
                  return true;
              }};
    openSheet();
    // The first alert is the refusal and the second is the end alert of the run that followed.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].first, Words::badSuffix);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].suffix, " v2");
}

// The format is cut to a whole index and held within 0 to 4, so 2.7 gives 2 and 7 gives 4. The
// quality is the batch's own if kept, else the app's, else 92, rounded and held within 1 to 100,
// so 37.5 gives 38 and 0 gives 1.
TEST_F(BatchSheetTest, KeptFormatAndQualityComeWithinTheirRanges) {
    const std::optional<double> none;
    const struct Case {
        const char* name;
        // Empty means that the key is not in the preferences at all, which is not the same as a
        // kept 0: no quality gives 92, a quality of 0 gives 1.
        std::optional<double> format, jpeg, quality;
        int formatIndex;
        int64_t shownQuality;
    } cases[] = {
        {"nothing kept", none, none, none, 0, 92},
        {"a format past the last", 7.0, none, none, 4, 92},
        {"a negative format", -3.0, none, none, 0, 92},
        {"a fractional format", 2.7, none, none, 2, 92},
        {"the app's quality above 100", none, 150.0, none, 0, 100},
        {"the app's quality of 0", none, 0.0, none, 0, 1},
        {"the app's quality", none, 55.0, none, 0, 55},
        {"a kept quality above 100", none, 40.0, 150.0, 0, 100},
        {"a kept quality of 0", none, none, 0.0, 0, 1},
        {"a kept half", none, none, 37.5, 0, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends in a run that writes the format and the quality, so the keys are removed
        // first or the next case would start from the previous one's answers.
        for (const char* key : {"batch.format", "jpeg", "batch.quality"}) UserDefaults::standard().remove(key);
        if (c.format) Prefs::set("batch.format", *c.format);
        if (c.jpeg) Prefs::set("jpeg", *c.jpeg);
        if (c.quality) Prefs::set("batch.quality", *c.quality);
        ran.clear();
        showings = 0;
        script = {[&](BatchSheet::Form& form) {
            EXPECT_EQ(form.format->count(), 5);
            EXPECT_EQ(form.format->currentIndex(), c.formatIndex);
            EXPECT_EQ(form.quality->value->text().toStdString(), std::to_string(c.shownQuality));
            return runWith(form, source, dir / "out");
        }};
        openSheet();
        ASSERT_EQ(ran.size(), 1u);
        EXPECT_EQ(ran[0].format, Batch::formats()[size_t(c.formatIndex)].second);
        EXPECT_EQ(ran[0].quality, c.shownQuality);
        // What is kept is the corrected value. A stored 150 is written back as 100.
        EXPECT_EQ(Prefs::get("batch.quality", -1), double(c.shownQuality));
        EXPECT_EQ(Prefs::get("batch.format", -1), double(c.formatIndex));
    }
}

TEST_F(BatchSheetTest, TheQualityRowShowsOnlyForAFormatThatHasAQuality) {
    const auto formats = Batch::formats();
    // Whether the row of the quality field shows with the sheet.
    const auto qualityShown = [](const BatchSheet::Form& form) { return form.quality->isVisibleTo(Batch::dialog); };
    for (size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(formats[i].first);
        const bool lossy = formats[i].second == ".jpg";
        EXPECT_EQ(Batch::hasQuality(formats[i].second), lossy);
        // As the sheet starts with the kept format, and as the popup changes to it.
        Prefs::set("batch.format", double(i));
        std::optional<bool> atStart, chosen;
        script = {[&](BatchSheet::Form& form) {
            // isVisibleTo tells whether the field would show along with the dialog, so the answer
            // does not depend on the dialog already being on screen.
            atStart = qualityShown(form);
            // Setting a popup to the index it already has signals no change. Moving to another
            // format first makes the next line a real change: index 0 goes by way of 1, the others
            // by way of 0.
            form.format->setCurrentIndex(i == 0 ? 1 : 0);
            form.format->setCurrentIndex(int(i));
            chosen = qualityShown(form);
            return false;
        }};
        showings = 0;
        openSheet();
        EXPECT_EQ(atStart, lossy);
        EXPECT_EQ(chosen, lossy);
    }
    EXPECT_TRUE(Batch::hasQuality(".JPEG")) << "any letter case";
    EXPECT_FALSE(Batch::hasQuality("")) << "no extension";
}

// The kept answers differ from what the script then types, so anything written on Cancel would
// show in the checks after the sheet closes.
TEST_F(BatchSheetTest, CancelKeepsNothingAndRunsNothing) {
    Prefs::setString("batch.source", "kept source");
    Prefs::setString("batch.dest", "kept destination");
    Prefs::set("batch.format", 1);
    Prefs::set("batch.quality", 50);
    Prefs::setString("batch.suffix", "-s");
    Prefs::set("batch.subfolders", 0);
    const fs::path out = dir / "out";
    script = {[&](BatchSheet::Form& form) {
        EXPECT_EQ(form.source->text().toStdString(), "kept source");
        EXPECT_EQ(form.quality->value->text().toStdString(), "50");
        // Used for the two folders alone. The script's own false is what decides, and it presses
        // Cancel.
        runWith(form, source, out);
        form.format->setCurrentIndex(3);
        form.suffix->setText("-t");
        form.subfolders->click();
        return false;
    }};
    openSheet();
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(Batch::dialog);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Prefs::string("batch.source"), "kept source");
    EXPECT_EQ(Prefs::string("batch.dest"), "kept destination");
    EXPECT_EQ(Prefs::get("batch.format", -1), 1);
    EXPECT_EQ(Prefs::get("batch.quality", -1), 50);
    EXPECT_EQ(Prefs::string("batch.suffix"), "-s");
    EXPECT_EQ(Prefs::get("batch.subfolders", -1), 0);

    // Escape on the sheet once it is up is a Cancel too.
    showings = 0;
    script.clear();
    // Replaces the fixture's answer, which would press a button itself. This one leaves the sheet
    // up and queues the key, so that Escape arrives once the event loop is running.
    UIAnswers::prepared<BatchSheet::Showing>() = [this] {
        ++showings;
        QTimer::singleShot(0, qApp, [] {
            // The timer is tied to the application, not to the sheet, so it looks again whether a
            // dialog is there when it fires.
            if (!Batch::dialog) return;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(Batch::dialog, &escape);
        });
    };
    openSheet();
    EXPECT_EQ(showings, 1u);
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(Batch::dialog);
}

TEST_F(BatchSheetTest, ChooseStartsInTheTypedPlaceAndTakesTheFolderChosen) {
    std::vector<std::pair<std::string, std::string>> asked;
    // What the prepared chooser returns next: a folder stands for a choice, empty for Cancel. The
    // script changes it between the two clicks.
    std::optional<fs::path> answer;
    UIAnswers::prepared<BatchSheet::ChooseFolder>() = [&](QWidget*, const QString& message, const QString& start) {
        asked.emplace_back(message.toStdString(), start.toStdString());
        return answer;
    };
    script = {[&](BatchSheet::Form& form) {
        form.source->setText(QString::fromStdString(source.string()));
        answer = dir / "picked";
        form.chooseSource->click();
        EXPECT_EQ(form.source->text().toStdString(), (dir / "picked").string());
        form.destination->setText("no/such/place");
        answer.reset();
        form.chooseDestination->click();
        EXPECT_EQ(form.destination->text().toStdString(), "no/such/place") << "left alone on Cancel";
        return false;
    }};
    openSheet();
    // The chooser's message is the button's tip. The start place is the typed folder if it exists,
    // as source does; for "no/such/place" it is empty.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{Words::sourceTip, source.string()},
                                                                       {Words::destinationTip, ""}}));
}

// The progress window

TEST(BatchProgressWindow, ItsBarRunsFromNoneToTheCountAndAtLeastToOne) {
    // A batch of no pictures still needs a maximum of 1, because a QProgressBar whose minimum and
    // maximum are both 0 shows a moving busy bar instead of an empty one.
    for (const auto& [count, most] : {std::pair<int64_t, int>{0, 1}, {1, 1}, {5, 5}}) {
        BatchProgressWindow window("Playing \u201CInvert\u201D on 5 pictures\u2026", count);
        EXPECT_EQ(window.bar->minimum(), 0);
        EXPECT_EQ(window.bar->maximum(), most) << count;
        EXPECT_EQ(window.bar->value(), 0);
        EXPECT_EQ(window.windowTitle().toStdString(), "Batch");
        EXPECT_EQ(window.titleLine->text().toStdString(), "Playing \u201CInvert\u201D on 5 pictures\u2026");
        EXPECT_TRUE(window.which->text().isEmpty());
        // Bounds rather than exact sizes, which leaves some room for fonts and styles that change
        // the layout.
        EXPECT_GE(window.width(), 420);
        EXPECT_LT(window.width(), 480);
        EXPECT_GE(window.height(), 120);
        EXPECT_LT(window.height(), 200);
    }
}

TEST(BatchProgressWindow, CancelStopsTheRunAndSaysItIsStopping) {
    // The flag is shared by the whole process. It is cleared before the test so that the click is
    // what sets it, and again at the end so that later tests do not start out stopped.
    Batch::cancel = false;
    BatchProgressWindow window("t", 2);
    window.show();
    window.cancel->click();
    EXPECT_TRUE(Batch::cancel);
    EXPECT_FALSE(window.cancel->isEnabled());
    EXPECT_EQ(window.cancel->text().toStdString(), "Stopping\u2026");
    EXPECT_TRUE(window.isVisible());
    Batch::cancel = false;
}

// Both ways set the flag as the Cancel button does, but the button stays enabled with its own
// title, unlike after a click on it.
TEST(BatchProgressWindow, TheCloseBoxAndEscapeStopTheRunButLeaveTheWindowUp) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "the close box");
        Batch::cancel = false;
        BatchProgressWindow window("t", 2);
        window.show();
        if (escape) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &press);
        } else {
            // QWidget::close returns false when the close event is ignored, which is how the
            // window stays up.
            EXPECT_FALSE(window.close());
        }
        EXPECT_TRUE(Batch::cancel);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.cancel->isEnabled()) << "Cancel keeps its title";
        EXPECT_EQ(window.cancel->text().toStdString(), "Cancel");
    }
    Batch::cancel = false;
}

} // namespace vintor::AppTests

namespace vintor::AppTests {

namespace {

// The lines a word-wrapping label of this width makes of its text.
std::vector<QString> wrappedLines(const QLabel& label) {
    // QLabel does not tell where it breaks its text, so the text is laid out again with the
    // label's font, its content width and wrapping at words.
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    std::vector<QString> out;
    layout.beginLayout();
    // createLine gives an invalid line once the text is used up, which ends the loop. An empty
    // text gives no lines to look at.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's start and length are read, since setting it is
        // what decides where the line breaks.
        line.setLineWidth(label.contentsRect().width());
        out.push_back(label.text().mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return out;
}

} // namespace

// The one sheet test here that lets the real end alert open. With no prepared Tell, a message box
// comes up in its own event loop, so a queued function has to measure it and close it.
TEST_F(BatchSheetTest, TheEndAlertIsAsWideAsItsTextAndKeepsTheFolderOnOneLine) {
    UIAnswers::prepared<BatchSheet::Tell>() = nullptr;
    result = {1, 1, false};
    // The run is made up here: no note left by an earlier batch belongs to it.
    Batch::note.reset();
    // A folder typed relative to the working folder, and one longer than any alert's measure.
    const fs::path kept = fs::current_path();
    // The relative folder "b/out" is made under the working folder, so that is moved into the
    // test's temporary folder and put back at the end.
    fs::current_path(dir);
    struct Case {
        std::string folder;
        bool oneLine;
    };
    // The short relative folder leaves the text on one line. The full path to the temporary folder
    // makes it too long for that, so it must wrap without splitting the path.
    for (const Case& k : {Case{"b/out", true}, Case{(dir / "out").string(), false}}) {
        SCOPED_TRACE(k.folder);
        showings = 0;
        script = {[&](BatchSheet::Form& form) {
            form.source->setText(QString::fromStdString(source.string()));
            form.destination->setText(QString::fromStdString(k.folder));
            return true;
        }};
        struct Seen {
            QString title, text;
            int titleWidth = 0, labelWidth = 0, folderWidth = 0;
            std::vector<QString> lines;
        };
        // Stays empty unless a message box was found, so a missing alert is told apart from one
        // with wrong measures.
        std::optional<Seen> seen;
        // Looks at the alert once its own event loop runs, then answers it.
        std::function<void()> look = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Something other than a message box may be the active modal widget, or there may be
            // none. The function then queues itself again until the alert is in front.
            if (!box) return QTimer::singleShot(0, look);
            Seen s;
            s.title = box->text();
            // This is the object name Qt gives the informative label inside a QMessageBox. If the
            // label is not found, the widths stay 0 and the comparison with the title's width
            // fails.
            if (auto* info = box->findChild<QLabel*>("qt_msgbox_informativelabel")) {
                // U+2060 is the word joiner, an invisible character that forbids a line break. It
                // is taken out so that the text can be compared with the plain one from
                // Batch::summary.
                s.text = info->text().remove(QChar(0x2060));
                s.labelWidth = info->width();
                s.folderWidth = QFontMetrics(info->font()).horizontalAdvance(QString::fromStdString(k.folder));
                s.titleWidth = QFontMetrics(info->font()).horizontalAdvance(s.title);
                s.lines = wrappedLines(*info);
            }
            // Everything is measured and stored before accept, which closes the box and lets
            // openSheet return.
            seen = s;
            box->accept();
        };
        // Queued before the sheet opens, because openSheet does not return until the alert has
        // been answered.
        QTimer::singleShot(0, look);
        openSheet();
        ASSERT_TRUE(seen) << "the end alert was shown";
        const auto [title, text] = Batch::summary(1, 1, false, k.folder);
        EXPECT_EQ(seen->title.toStdString(), title);
        EXPECT_EQ(seen->text.toStdString(), text);
        EXPECT_GT(seen->labelWidth, 2 * seen->titleWidth) << "as narrow as its title";
        EXPECT_GE(seen->labelWidth, seen->folderWidth);
        int holding = 0;
        // Each line that contains the whole folder adds 1. A path split over two lines is
        // contained in neither, which gives 0. The line is a copy because remove changes it.
        for (QString line : seen->lines) holding += line.remove(QChar(0x2060)).contains(QString::fromStdString(k.folder));
        EXPECT_EQ(holding, 1) << "the folder is broken across lines";
        if (k.oneLine) EXPECT_EQ(seen->lines.size(), 1u) << "a short text wraps";
        else EXPECT_GT(seen->lines.size(), 1u) << "wider than the measure";
    }
    fs::current_path(kept);
}

} // namespace vintor::AppTests
