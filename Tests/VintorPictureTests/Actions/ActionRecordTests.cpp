// Recording an action: which menu commands become steps, under which path,
// with which numbers, and what the recorder's own operations say and do.

#include "RecordingAction.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Adjust/Tonal.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/LiquifySheet.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/Actions/ActionPaths.hpp"
#include "VintorPicture/Shared/Actions/ActionPlayer.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/Adjusting/FilterRunning.hpp"
#include "VintorPicture/Shared/Window/CommandRegistry.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/AdjustCommands.hpp"
#include "VintorPicture/Window/CameraRawCommand.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/FilterCommands.hpp"
#include "VintorPicture/Window/ImageCommands.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include "VintorPicture/Dialogs/SizeDialogs.hpp"
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <set>
#include <stdexcept>

namespace vintor::AppTests {

namespace {

// The menu bar item of the window whose command path is path.
QAction* recordItem(PictureWindowController* c, const std::string& path) {
    // A missing controller, window or menu bar gives nullptr, which choose() turns into false, so
    // a test fails on its ASSERT instead of crashing.
    if (!c || !c->window || !c->window->menuBar()) return nullptr;
    for (QAction* a : c->window->menuBar()->findChildren<QAction*>()) {
        // findChildren walks the whole menu tree, so it also returns the actions that open
        // submenus and the separators. Neither runs a command, and both are passed over.
        if (a->menu() || a->isSeparator()) continue;
        // The path comes back as an optional. An item without one holds nullopt, which never
        // equals a string, so it cannot match by accident. The first match wins.
        if (ActionMenus::path(a, MenuBarBuilder::info(a)) == path) return a;
    }
    return nullptr;
}

// The first filter of the Filter menus without settings, run in a busy sheet.
std::optional<MenuCatalogue::Filter> recordPlainFilter() {
    const MenuCatalogue catalogue = MenuCatalogue::engine();
    // The filters are the outer loop, so "first" means first in the catalogue's filter order, not
    // first by menu. A filter whose menu is not among filterMenus is skipped, because the test
    // that uses the result needs to reach it through the menu bar.
    for (const MenuCatalogue::Filter& f : catalogue.filters)
        for (const std::string& menu : catalogue.filterMenus)
            if (!f.hasParams && f.menu == menu) return f;
    // Only reached when every filter in the listed menus has settings; the caller asserts on this
    // before it builds a path from the result.
    return std::nullopt;
}

// Fixture for tests that drive a real window while an action is being recorded. It answers number
// dialogs from typed, counts how often the action library reports a change, and puts the
// process-wide recorder, player and dialog state back afterwards, since a test may end early on a
// failed ASSERT.
class ActionRecordTest : public ToolWindowTest {
protected:
    void SetUp() override {
        // The answers, the replay list and the prepare hook are static and outlive a single test,
        // so leftovers of an earlier test are cleared before anything can ask.
        UIAnswers::queued.clear();
        NumberDialog::replay.reset();
        // The hook runs each time a number dialog is about to ask. It captures this, which is why
        // TearDown has to take it away before the fixture is destroyed.
        UIAnswers::prepared<NumberDialog::Prepare>() = [this](NumberDialog::Form& form) {
            // Noted before the dialog is answered, so the entry tells whether numbers were being
            // collected at the moment of asking. There is one entry for each dialog asked, so the
            // length of the list counts the dialogs as well.
            recordingWhileAsked.push_back(NumberDialog::recording.has_value());
            answerNext(form, typed);
        };
        // A connection to a plain lambda has no receiver object whose destruction would end it, so
        // the handle is kept and disconnected by hand in TearDown.
        posts = QObject::connect(&ActionLibrary::shared(), &ActionLibrary::changed, [this] { ++changes; });
        recording.start();
        // The counter is already connected when the recording starts, so whatever starting posts
        // is wiped here. Tests then count only the changes they cause themselves.
        changes = 0;
    }
    void TearDown() override {
        // Sheets a test left open are cancelled first, while the window, the recording and the
        // hooks still exist. The base class takes its turn last because these lines still use c.
        if (c && c->activeSheet) c->activeSheet->cancel();
        if (c && c->liquifySheet) c->liquifySheet->cancelClicked();
        // A filter's busy job commits after its command has returned. It is waited for here so
        // that it cannot finish later, during the clean-up or in the next test.
        BusySheet::waitForAll();
        settle();
        recording.stop();
        // One test switches this on by hand. The player is shared, so a test that stopped half way
        // would otherwise keep every later test from recording.
        ActionPlayer::shared().playing = false;
        // The lambda writes to changes, a member of this fixture, so the connection must not
        // outlive it.
        QObject::disconnect(posts);
        UIAnswers::prepared<NumberDialog::Prepare>() = nullptr;
        NumberDialog::recording.reset();
        UIAnswers::queued.clear();
        ToolWindowTest::TearDown();
    }

    void openPhoto(int64_t w = 40, int64_t h = 30) {
        // Red grows by 6 a column and green by 8 a row. At the default 40 by 30 the last pixel has
        // 39 * 6 = 234 and 29 * 8 = 232, so the values stay within 255 and no two pixels are
        // alike.
        openLayers({paintedLayer(w, h, [](int64_t x, int64_t y) { return Px::rgb(int(x * 6), int(y * 8), 90); })}, w,
                   h);
    }
    // Chooses the item of the path in the window's menu bar; false when there is none.
    bool choose(const std::string& path) {
        QAction* item = recordItem(c, path);
        if (!item) return false;
        // trigger() does nothing on a disabled item, so a true result says that the item was
        // found, not that its command ran. Tests check the history or the steps for that.
        item->trigger();
        return true;
    }
    // Sets the selection on the controller directly instead of through a menu item, so it prepares
    // a picture without adding a step to the recording. The rectangle starts at 4, 4 and is 20 by
    // 12, well inside the default picture.
    void select() { c->setSelection(Select::rect(held->width(), held->height(), RectI(4, 4, 20, 12)), "Rectangle"); }
    // Gives the live list of the action, not a copy, so a reference to one of its steps sees the
    // recorder's own object.
    std::vector<ActionStepPtr>& recorded() { return recording.steps(); }
    // The kinds, titles and commands recorded, one line each.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        // The command is appended even when it is empty, so a step without a menu path ends in a
        // blank: "adjust Levels " against "menu Copy Edit/Copy". The expected strings below rely
        // on that blank.
        for (const ActionStepPtr& s : recording.steps()) out.push_back(s->kind + " " + s->title + " " + s->command);
        return out;
    }

    RecordingAction recording;
    // The texts the next number dialog is answered with. Set it before choosing the command,
    // because the dialog is asked from inside the trigger; the cancel test leaves it empty.
    std::vector<std::string> typed;
    std::vector<bool> recordingWhileAsked;
    QMetaObject::Connection posts;
    // How many times the action library has posted changed since SetUp. Tests use it to show that
    // a recorded step is announced once and a dropped one not at all.
    int64_t changes = 0;
};

} // namespace

// Paths

TEST_F(ActionRecordTest, EveryItemOfTheMenuBarHasItsPathInTheMenuData) {
    openPhoto();
    // A command may stand in more than one place.
    std::map<std::string, std::set<std::string>> dataPaths;
    for (const MenuCommandPath& p : MenuSpec::commands(DesktopMenus::menuBar())) {
        // A missing tag counts as 0 and a missing represented value as an empty string, so that an
        // entry of the menu data gets the same key as the live item built from it.
        const CommandInfo info{p.item.action, p.item.tag.value_or(0), p.item.represented.value_or(std::string())};
        // All three parts are needed: the filters share one action and differ only in the
        // represented value. Gaussian Blur becomes "runFilterMenu:#0#gaussian", Feather
        // "featherSelection:#0#".
        const std::string key = info.action + "#" + std::to_string(info.tag) + "#" + info.represented;
        dataPaths[key].insert(MenuSpec::actionPath(p.titles));
    }
    int64_t compared = 0;
    for (QAction* a : c->window->menuBar()->findChildren<QAction*>()) {
        const CommandInfo info = MenuBarBuilder::info(a);
        if (a->menu() || a->isSeparator() || info.action.empty()) continue;
        const auto found = dataPaths.find(info.action + "#" + std::to_string(info.tag) + "#" + info.represented);
        // Live items whose command the menu data does not list are left out of the comparison and
        // do not fail it.
        if (found == dataPaths.end()) continue;
        SCOPED_TRACE(a->text().toStdString());
        const std::optional<std::string> walked = ActionMenus::path(a, info);
        ASSERT_TRUE(walked);
        // With a command listed in several places, the path walked from the live item has to be
        // one of them; which one is not pinned down.
        EXPECT_EQ(found->second.count(*walked), 1u) << *walked;
        ++compared;
    }
    // Since unmatched items are skipped, a broken key would compare nothing and still pass. This
    // floor makes sure that the loop did real work.
    EXPECT_GT(compared, 200);
}

TEST_F(ActionRecordTest, PathsKeepSlashesAmpersandsAndEveryLevel) {
    openPhoto();
    struct Case {
        std::string path;
        std::string shortcutForm;
    };
    // "Brightness/Contrast" has a slash in its own title, and the path joins its levels with
    // slashes without marking the difference. A path therefore cannot simply be split at each
    // slash to find its levels.
    for (const Case& k : {Case{"Image/Adjustments/Brightness/Contrast", "Image > Adjustments > Brightness/Contrast…"},
                          Case{"Image/Adjustments/Black & White", "Image > Adjustments > Black & White…"},
                          Case{"Image/Image Rotation/90° Clockwise", "Image > Image Rotation > 90° Clockwise"},
                          Case{"Select/Modify/Feather", "Select > Modify > Feather…"},
                          Case{"Filter/Blur/Gaussian Blur", "Filter > Blur > Gaussian Blur…"}}) {
        SCOPED_TRACE(k.path);
        EXPECT_TRUE(recordItem(c, k.path)) << "the live menu bar has it";
        // The written form is turned into the stored one by joining the levels with "/" and
        // dropping the closing "…": "Select > Modify > Feather…" becomes "Select/Modify/Feather".
        EXPECT_EQ(ActionPaths::menuPath(k.shortcutForm), k.path);
    }
    QAction* bc = recordItem(c, "Image/Adjustments/Brightness/Contrast");
    ASSERT_TRUE(bc);
    EXPECT_EQ(MenuBarBuilder::plainText(bc->text()), "Brightness/Contrast…");
    // With mnemonics on, a single "&" is a shortcut mark and disappears while "&&" stands for one
    // real "&": "&Image" gives "Image" and "A&&B" gives "A&B". Live Qt items are written this way,
    // the menu data is not.
    EXPECT_EQ(MenuSpec::actionPath({"&Image", "Black && White…", "A&&B"}, MenuSpec::Marks::mnemonics),
              "Image/Black & White/A&B");
    EXPECT_EQ(MenuSpec::actionPath(std::vector<std::string>{"Black & White…"}), "Black & White") << "the data's titles keep their \"&\"";
}

TEST_F(ActionRecordTest, AnItemOfNoMenuStandsForItsCommandAndAContextMenuItemForNothing) {
    // An action that sits in no menu cannot be walked upwards, so its path has to come from the
    // command it is given.
    QAction loose(QString(), nullptr);
    EXPECT_EQ(ActionMenus::path(&loose, CommandInfo{"featherSelection:", 0, {}}), "Select/Modify/Feather");
    // The action alone would fit every filter; the represented "gaussian" picks the item, and with
    // it the submenu Blur.
    EXPECT_EQ(ActionMenus::path(&loose, CommandInfo{"runFilterMenu:", 0, "gaussian"}), "Filter/Blur/Gaussian Blur");
    EXPECT_FALSE(ActionMenus::path(&loose, CommandInfo{"noSuchCommand:", 0, {}}));
    EXPECT_FALSE(ActionMenus::path(&loose, CommandInfo{}));
    EXPECT_FALSE(ActionMenus::path(nullptr, CommandInfo{"featherSelection:", 0, {}}));
    QMenu context;
    QAction* inContext = context.addAction("Feather…");
    // The same command gave a path for the loose action above. Here the action does sit in a menu,
    // one that does not hang in the menu bar, and that rules the path out.
    EXPECT_FALSE(ActionMenus::path(inContext, CommandInfo{"featherSelection:", 0, {}}));
    QMenu sub("Modify");
    QAction* nested = sub.addAction("Feather…");
    context.addMenu(&sub);
    // One level deeper changes nothing: the submenu itself belongs to a context menu, so its title
    // must not be taken for Select's Modify.
    EXPECT_FALSE(ActionMenus::path(nested, CommandInfo{"featherSelection:", 0, {}}));
}

// The recording matrix, through the window's menu bar

TEST_F(ActionRecordTest, ACommandThatMovesTheHistoryIsOneMenuStepWithoutParams) {
    openPhoto();
    ASSERT_TRUE(choose("Image/Image Rotation/90° Clockwise"));
    // The history calls this "Rotate Image" while the step is called "90° Clockwise". The step
    // takes its title from the menu item, not from the history.
    EXPECT_EQ(held->history().undoTitle(), "Rotate Image");
    ASSERT_EQ(recorded().size(), 1u);
    const ActionStep& step = *recorded()[0];
    EXPECT_EQ(step.kind, "menu");
    EXPECT_EQ(step.title, "90° Clockwise");
    EXPECT_EQ(step.command, "Image/Image Rotation/90° Clockwise");
    // No number dialog was asked, so there is nothing to store and params stays unset instead of
    // holding an empty list.
    EXPECT_FALSE(step.params);
    EXPECT_TRUE(step.on);
    EXPECT_FALSE(step.dialog);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(ActionRecorder::shared().inCommand);
    EXPECT_FALSE(NumberDialog::recording);
}

TEST_F(ActionRecordTest, AKeyEquivalentIsRecordedAsItsMenuItem) {
    openPhoto();
    // Without a selection Deselect would leave the history where it is, and a command that moves
    // nothing is not recorded.
    select();
    c->window->activateWindow();
    settle();
    ASSERT_EQ(QApplication::activeWindow(), c->window) << "window shortcuts answer in the active window";
    QTest::keyClick(c->window, Qt::Key_D, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(held->selection) << "Ctrl+D deselected";
    // The key reaches the same action as the menu does, so the step carries the item's title and
    // path and no trace of the key.
    EXPECT_EQ(lines(), std::vector<std::string>{"menu Deselect Select/Deselect"});
}

TEST_F(ActionRecordTest, ACommandThatChangesNothingAddsNothing) {
    openPhoto();
    const int64_t start = steps();
    // Nothing is selected in a freshly opened picture, so the command runs and finds nothing to
    // do.
    ASSERT_TRUE(choose("Select/Deselect"));
    EXPECT_EQ(steps(), start);
    EXPECT_TRUE(recorded().empty());
    EXPECT_FALSE(ActionRecorder::shared().pendingMenu);
    EXPECT_EQ(changes, 0);
}

TEST_F(ActionRecordTest, CopyCopyMergedAndDuplicateAreRecordedThoughThisPictureIsUnchanged) {
    openPhoto();
    select();
    // Read after select(), so the count covers the selection and only the three commands that
    // follow could change it.
    const int64_t start = steps();
    ASSERT_TRUE(choose("Edit/Copy"));
    ASSERT_TRUE(choose("Edit/Copy Merged"));
    const size_t pictures = PictureDocumentController::shared().documents().size();
    ASSERT_TRUE(choose("Image/Duplicate"));
    EXPECT_EQ(PictureDocumentController::shared().documents().size(), pictures + 1) << "a new picture";
    EXPECT_EQ(steps(), start);
    // These commands leave the history alone, as Deselect does in the test before, yet they are
    // steps: played back, a later Paste would depend on the Copy. So an unmoved history alone does
    // not decide that a command is dropped.
    EXPECT_EQ(lines(), (std::vector<std::string>{"menu Copy Edit/Copy", "menu Copy Merged Edit/Copy Merged",
                                                 "menu Duplicate Image/Duplicate"}));
}

TEST_F(ActionRecordTest, UndoRedoAndTheExcludedMenusAddNothing) {
    openPhoto();
    ASSERT_TRUE(choose("Image/Image Rotation/90° Clockwise"));
    ASSERT_EQ(recorded().size(), 1u);
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    for (QAction* a : c->window->menuBar()->findChildren<QAction*>()) {
        // Undo and Redo are looked up by action name because their titles can carry the name of a
        // step, as in "Undo Rotate Image", so a fixed path would not find them reliably.
        if (MenuBarBuilder::info(a).action == "undoStep:") undo = a;
        if (MenuBarBuilder::info(a).action == "redoStep:") redo = a;
    }
    ASSERT_TRUE(undo && redo);
    const int64_t rotated = steps();
    undo->trigger();
    // Undo does move the history, as a recorded command would. It stays out because it is
    // excluded, not because nothing happened.
    EXPECT_EQ(steps(), rotated - 1) << "Undo did its work";
    redo->trigger();
    EXPECT_EQ(steps(), rotated);
    ASSERT_TRUE(choose("View/Zoom In"));
    ASSERT_TRUE(choose("View/Zoom Out"));
    EXPECT_EQ(recorded().size(), 1u);
    EXPECT_FALSE(NumberDialog::recording);
}

TEST_F(ActionRecordTest, FeatherRecordsTheNumberTypedIntoItsDialog) {
    openPhoto();
    select();
    typed = {"12"};
    ASSERT_TRUE(choose("Select/Modify/Feather"));
    // The single entry also shows that the dialog was asked exactly once.
    EXPECT_EQ(recordingWhileAsked, std::vector<bool>{true}) << "the dialog was asked while the numbers were collected";
    ASSERT_EQ(recorded().size(), 1u);
    const ActionStep& step = *recorded()[0];
    EXPECT_EQ(step.kind, "menu");
    EXPECT_EQ(step.title, "Feather");
    EXPECT_EQ(step.command, "Select/Modify/Feather");
    ASSERT_TRUE(param(step, "numbers"));
    // The typed text "12" is stored as the number 12 in a list, one entry for each number asked.
    EXPECT_EQ(JRead::doubles(param(step, "numbers")), std::vector<double>{12});
    EXPECT_FALSE(NumberDialog::recording) << "the list lives only while the command runs";
}

TEST_F(ActionRecordTest, ACancelledDialogRecordsNothingNorLaterOn) {
    openPhoto();
    select();
    typed = {};
    ASSERT_TRUE(choose("Select/Modify/Feather"));
    EXPECT_TRUE(recorded().empty());
    EXPECT_FALSE(ActionRecorder::shared().pendingMenu);
    // A second command that does move the history shows that the cancelled Feather left nothing
    // behind for it to complete or to carry along.
    ASSERT_TRUE(choose("Image/Image Rotation/90° Clockwise"));
    EXPECT_EQ(lines(), std::vector<std::string>{"menu 90° Clockwise Image/Image Rotation/90° Clockwise"});
}

TEST_F(ActionRecordTest, NothingRecordsNoNumbersAreCollectedAndNoActionChanges) {
    recording.stop();
    // Stopping may itself post a change, so the count starts again after it.
    changes = 0;
    openPhoto();
    select();
    typed = {"5"};
    ASSERT_TRUE(choose("Select/Modify/Feather"));
    ASSERT_TRUE(choose("Image/Image Rotation/90° Clockwise"));
    // One entry, and it is false: the dialog was still asked and answered as usual, only no list
    // was collecting.
    EXPECT_EQ(recordingWhileAsked, std::vector<bool>{false});
    EXPECT_EQ(held->history().undoTitle(), "Rotate Image");
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(ActionRecordTest, WhilePlayingNothingIsWatchedOrRecorded) {
    openPhoto();
    // The flag is set by hand, without playing anything, to test just the recorder's check of it.
    // Without that check, playing an action while one is being recorded would add the played steps
    // a second time.
    ActionPlayer::shared().playing = true;
    ASSERT_TRUE(choose("Image/Image Rotation/90° Clockwise"));
    // A step handed in directly is refused as well, so commands and sheets that report their own
    // step need not look at the player.
    ActionRecorder::shared().recorded("imagesize", "Image Size", {{"w", JSON::integer(10)}});
    EXPECT_FALSE(ActionRecorder::shared().inCommand);
    EXPECT_EQ(held->history().undoTitle(), "Rotate Image");
    ActionPlayer::shared().playing = false;
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(ActionRecordTest, AFilterSheetWaitsAndItsOKRecordsOneFilterStep) {
    openPhoto();
    ASSERT_TRUE(choose("Filter/Blur/Gaussian Blur"));
    ASSERT_TRUE(c->activeSheet);
    // The command itself has returned, but its sheet has committed nothing yet. The recorder keeps
    // title and path aside until a commit, a step of the sheet's own or another command settles
    // the matter.
    ASSERT_TRUE(ActionRecorder::shared().pendingMenu) << "the sheet is still open";
    EXPECT_EQ(ActionRecorder::shared().pendingMenu->path, "Filter/Blur/Gaussian Blur");
    EXPECT_EQ(ActionRecorder::shared().pendingMenu->title, "Gaussian Blur");
    EXPECT_TRUE(recorded().empty());
    c->activeSheet->ok();
    // OK only starts the filter; the commit and the step come when the busy job ends, so both
    // waits are needed before anything is checked.
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    EXPECT_EQ(held->history().undoTitle(), "Gaussian Blur");
    ASSERT_EQ(recorded().size(), 1u) << "the filter step stands for the menu step";
    const ActionStep& step = *recorded()[0];
    EXPECT_EQ(step.kind, "filter");
    EXPECT_EQ(step.title, "Gaussian Blur");
    // The step names its filter by id and keeps the values in v, so it needs no menu path.
    EXPECT_EQ(step.command, "");
    EXPECT_EQ(JRead::string(param(step, "id")), "gaussian");
    EXPECT_TRUE(JRead::doubles(param(step, "v")));
    EXPECT_FALSE(ActionRecorder::shared().pendingMenu);
}

TEST_F(ActionRecordTest, ASheetWithoutAStepOfItsOwnIsRecordedWhenItCommitsUnderTheItemsTitle) {
    openPhoto(60, 40);
    ASSERT_TRUE(choose("Filter/Liquify"));
    LiquifySheet* sheet = c->liquifySheet.data();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ActionRecorder::shared().pendingMenu);
    sheet->chooseTool(3);
    // One press in the middle of the picture, then release, so the sheet has an edit to commit
    // when OK is clicked.
    sheet->stage->press(sheet->stage->imageRect().center(), false);
    sheet->stage->release();
    sheet->okButton->click();
    settle();
    EXPECT_EQ(held->history().undoTitle(), "Liquify");
    // Liquify hands in no step of its own. Its commit is titled "Liquify", the same as the waiting
    // item, and that match turns the waiting step into a menu step.
    EXPECT_EQ(lines(), std::vector<std::string>{"menu Liquify Filter/Liquify"});
    EXPECT_FALSE(ActionRecorder::shared().pendingMenu);
}

TEST_F(ActionRecordTest, ACancelledSheetIsDroppedByTheNextCommand) {
    openPhoto();
    ASSERT_TRUE(choose("Filter/Blur/Gaussian Blur"));
    ASSERT_TRUE(c->activeSheet);
    c->activeSheet->cancel();
    settle();
    // Cancelling does not report to the recorder, so the step goes on waiting. The next command
    // has to clear it, or a later commit titled "Gaussian Blur" would record a filter that was
    // never applied.
    EXPECT_TRUE(ActionRecorder::shared().pendingMenu) << "nothing has said it is over";
    ASSERT_TRUE(choose("Image/Image Rotation/90° Clockwise"));
    EXPECT_EQ(lines(), std::vector<std::string>{"menu 90° Clockwise Image/Image Rotation/90° Clockwise"});
    EXPECT_FALSE(ActionRecorder::shared().pendingMenu);
}

TEST_F(ActionRecordTest, AFilterWithoutSettingsIsOneMenuStepWhenItsBusyJobCommits) {
    const std::optional<MenuCatalogue::Filter> plain = recordPlainFilter();
    ASSERT_TRUE(plain) << "the registry has a filter without settings";
    // Built from the catalogue in the form the menu bar uses, as in "Filter/Blur/Gaussian Blur",
    // so the test does not depend on which filter comes first.
    const std::string path = "Filter/" + plain->menu + "/" + plain->title;
    openPhoto();
    ASSERT_TRUE(choose(path));
    ASSERT_TRUE(ActionRecorder::shared().pendingMenu) << "its busy job runs";
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    // The commit carries the filter's own title, which is also the item's title, and this lets it
    // complete the waiting menu step.
    EXPECT_EQ(held->history().undoTitle(), plain->title);
    EXPECT_EQ(lines(), std::vector<std::string>{"menu " + plain->title + " " + path});
}

TEST_F(ActionRecordTest, ImageSizeHandsItsStepInFromInsideItsCommand) {
    openPhoto();
    // The 80 and 60 come back twice below, as the new canvas and as w and h of the step.
    UIAnswers::queued = {0, 80, 60, 1};
    ASSERT_TRUE(choose("Image/Image Size"));
    EXPECT_EQ(held->canvas(), RectI(0, 0, 80, 60));
    ASSERT_EQ(recorded().size(), 1u);
    const ActionStep& step = *recorded()[0];
    EXPECT_EQ(step.kind, "imagesize");
    EXPECT_EQ(step.title, "Image Size");
    EXPECT_EQ(JRead::integer(param(step, "w")), 80);
    EXPECT_EQ(JRead::integer(param(step, "h")), 60);
    // A step handed in while its command still runs is held here until the command ends, and must
    // not stay behind for the next one.
    EXPECT_FALSE(ActionRecorder::shared().pendingStep);
    // Cancelled, it hands nothing in and nothing is recorded.
    UIAnswers::queued = {1};
    ASSERT_TRUE(choose("Image/Image Size"));
    EXPECT_EQ(recorded().size(), 1u);
    EXPECT_EQ(changes, 1);
}

TEST_F(ActionRecordTest, ImageSizeAndCanvasSizeThroughTheirDialogsAreRecordedOnTheFourthOfFourPictures) {
    std::vector<PictureWindowController*> windows;
    for (int i = 0; i < 4; ++i) {
        openPhoto();
        // openPhoto points c and held at the picture it has just opened, so after the loop both
        // stand for the fourth, and the earlier windows are reached only through this list.
        windows.push_back(c);
    }
    settle();
    // The dialogs themselves, answered from inside their own event loops: once
    // one closes no window is active, and the first picture opened is in front.
    UIAnswers::prepared<SizeDialogs::PrepareImageSize>() = [](SizeDialogs::ImageSizeForm& form) {
        // The timer fires once the dialog's event loop is running. The form is captured by
        // reference, which holds because the dialog is still open then; with the dialog as context
        // the call is dropped if the dialog goes first.
        QTimer::singleShot(0, form.dialog, [&form] {
            form.width->setText("80");
            form.height->setText("60");
            form.dialog->accept();
        });
    };
    UIAnswers::prepared<SizeDialogs::PrepareCanvasSize>() = [](SizeDialogs::CanvasSizeForm& form) {
        QTimer::singleShot(0, form.dialog, [&form] {
            form.width->setText("100");
            form.height->setText("70");
            form.dialog->accept();
        });
    };
    ASSERT_TRUE(choose("Image/Image Size"));
    ASSERT_TRUE(choose("Image/Canvas Size"));
    // TearDown clears only the number dialog's hook, so these two are taken away here.
    UIAnswers::prepared<SizeDialogs::PrepareImageSize>() = nullptr;
    UIAnswers::prepared<SizeDialogs::PrepareCanvasSize>() = nullptr;
    EXPECT_EQ(held->canvas(), RectI(0, 0, 100, 70)) << "both ran on the fourth picture";
    // Had a command gone to the window in front instead of its own, the first picture would no
    // longer be 40 wide.
    EXPECT_EQ(windows.front()->doc().width(), 40) << "the first is unchanged";
    EXPECT_EQ(lines(), (std::vector<std::string>{"imagesize Image Size ", "canvassize Canvas Size "}));
    ASSERT_EQ(recorded().size(), 2u);
    EXPECT_EQ(JRead::integer(param(*recorded()[0], "w")), 80);
    EXPECT_EQ(JRead::integer(param(*recorded()[1], "w")), 100);
    EXPECT_EQ(changes, 2) << "each step saved and told";
}

TEST_F(ActionRecordTest, ASheetAMenuCommandAndAModalDialogRecordInTheirOrder) {
    openPhoto();
    ASSERT_TRUE(choose("Filter/Blur/Gaussian Blur"));
    ASSERT_TRUE(c->activeSheet);
    c->activeSheet->ok();
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    // Zooming between two recorded commands must neither add a step nor disturb the order of the
    // others.
    ASSERT_TRUE(choose("View/Zoom In"));
    ASSERT_TRUE(choose("Image/Image Rotation/90° Clockwise"));
    // After the turn the 40 by 30 picture is 30 by 40, so 20 by 40 is a real change. The history
    // has to move for the step to be kept.
    UIAnswers::queued = {0, 20, 40, 1};
    ASSERT_TRUE(choose("Image/Image Size"));
    EXPECT_EQ(lines(), (std::vector<std::string>{"filter Gaussian Blur ",
                                                 "menu 90° Clockwise Image/Image Rotation/90° Clockwise",
                                                 "imagesize Image Size "}));
    ASSERT_EQ(recorded().size(), 3u);
    EXPECT_TRUE(param(*recorded()[0], "id") && param(*recorded()[0], "v"));
    EXPECT_EQ(changes, 3) << "one change a step";
}

TEST_F(ActionRecordTest, ACommandThatFailsHalfWayRecordsNothingAndLeavesNoWatchBehind) {
    openPhoto();
    select();
    QAction* feather = recordItem(c, "Select/Modify/Feather");
    ASSERT_TRUE(feather);
    UIAnswers::prepared<NumberDialog::Prepare>() = [](NumberDialog::Form&) {
        throw std::runtime_error("the dialog broke");
    };
    // The command is called directly instead of through trigger(), because Qt does not support an
    // exception passing through its signal delivery. The watch must end while the exception
    // unwinds.
    EXPECT_THROW(Commands::perform(c, MenuBarBuilder::info(feather), feather), std::runtime_error);
    EXPECT_FALSE(ActionRecorder::shared().inCommand);
    EXPECT_FALSE(NumberDialog::recording);
    EXPECT_TRUE(recorded().empty());
    // A step handed in afterwards is no part of the broken command.
    ActionRecorder::shared().recorded("adjust", "Levels", {});
    EXPECT_EQ(lines(), std::vector<std::string>{"adjust Levels "});
}

TEST_F(ActionRecordTest, EditUndoWhileASheetWaitsDropsTheWaitingStep) {
    openPhoto();
    ASSERT_TRUE(choose("Image/Image Rotation/90° Clockwise"));
    ASSERT_TRUE(choose("Filter/Blur/Gaussian Blur"));
    ASSERT_TRUE(ActionRecorder::shared().pendingMenu);
    c->activeSheet->cancel();
    QAction* undo = nullptr;
    for (QAction* a : c->window->menuBar()->findChildren<QAction*>())
        if (MenuBarBuilder::info(a).action == "undoStep:") undo = a;
    ASSERT_TRUE(undo);
    undo->trigger();
    EXPECT_FALSE(ActionRecorder::shared().pendingMenu) << "another menu command began";
    // The one step left is the rotation. Undo takes it back in the picture but does not remove it
    // from the recorded action.
    EXPECT_EQ(recorded().size(), 1u);
}

// The recorder's operations, on the command model's own form

class ActionRecorderTest : public ActionRecordTest {
protected:
    // Watches a command of this path on the window, runs work, ends the watch.
    void watched(const std::string& path, const std::function<void()>& work, const std::string& title = "Do It…") {
        // Title, path and window are passed as functions, not values, so the recorder decides when
        // to read each of them.
        auto watch = ActionRecorder::shared().willRun([title] { return title; },
                                                      [path] { return std::optional<std::string>(path); },
                                                      [this] { return static_cast<PictureWindowModel*>(c); });
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(watch);
        EXPECT_TRUE(ActionRecorder::shared().inCommand);
        // Compares an optional with an empty list, so it must hold a list that has no numbers yet.
        // An unset optional, meaning that nothing is collected, would fail.
        EXPECT_EQ(NumberDialog::recording, std::vector<double>{});
        work();
        // The watch is moved in: it belongs to one command and is used up by ending it.
        ActionRecorder::shared().didRun(std::move(watch));
        EXPECT_FALSE(ActionRecorder::shared().inCommand);
    }
};

// The descriptions are found through the installed windows' command records.
class ActionStepTable : public ::testing::Test {
protected:
    void SetUp() override { ActionWindowSide::install(); }
};

// Every operation with settings, as its description declares it.
TEST_F(ActionStepTable, EachDescriptionIsWholeAndFoundByItsKind) {
    std::set<std::string_view> kinds;
    for (const StepOperation& operation : ActionSteps::all()) {
        SCOPED_TRACE(std::string(operation.kind));
        // insert() reports false in second when the kind is already there, so a doubled kind fails
        // on its own entry.
        EXPECT_TRUE(kinds.insert(operation.kind).second) << "one description a kind";
        // Addresses are compared, so find() has to return the table's own entry and not an equal
        // copy; the check of param() below does the same.
        EXPECT_EQ(ActionSteps::find(operation.kind), &operation);
        EXPECT_FALSE(operation.title.empty());
        EXPECT_FALSE(operation.menu.empty());
        EXPECT_TRUE(operation.apply && operation.ask);
        ASSERT_FALSE(operation.params.empty());
        std::set<std::string_view> keys;
        for (const StepParam& p : operation.params) {
            EXPECT_TRUE(keys.insert(p.key).second) << p.key;
            EXPECT_FALSE(p.help.empty()) << p.key;
            EXPECT_EQ(&operation.param(p.key), &p);
            EXPECT_LE(p.spec.min, p.spec.max) << p.key;
            EXPECT_TRUE(p.spec.defaultValue >= p.spec.min && p.spec.defaultValue <= p.spec.max) << p.key;
        }
        // An unknown key is a mistake in the program and throws, instead of giving a default. The
        // next test uses this to catch a recorder that writes an undeclared setting.
        EXPECT_THROW(operation.param("no such key"), std::logic_error);
    }
    EXPECT_EQ(kinds, (std::set<std::string_view>{"filter", "adjust", "cameraraw", "imagesize", "canvassize"}));
    // A menu step is described by its path alone, so it has no entry here, and callers must be
    // ready for nullptr.
    EXPECT_EQ(ActionSteps::find("menu"), nullptr);
    EXPECT_EQ(ActionSteps::find("paint"), nullptr);
    // A filter step's id finds the tonal kinds of the Adjustments menu with the filters.
    EXPECT_EQ(FilterRunning::find(Tonal::equalize()->id), Tonal::equalize());
    EXPECT_EQ(FilterRunning::find("gaussian"), Filters::get("gaussian"));
    EXPECT_FALSE(FilterRunning::find("sparkle"));
    // The resampling choices are the stored names, in their order.
    const StepParam& q = ActionSteps::find("imagesize")->param("q");
    ASSERT_TRUE(q.spec.choices);
    EXPECT_EQ(*q.spec.choices, (std::vector<std::string>{"Nearest", "Bilinear", "Bicubic", "Lanczos"}));
}

// Each recorder writes its description's kind and only the settings it declares.
TEST_F(ActionRecorderTest, EachRecorderWritesItsDescriptionsKindAndDeclaredSettings) {
    const FilterKindPtr blur = Filters::get("gaussian");
    ASSERT_TRUE(blur);
    Adjustment curves("curves");
    curves.curves = std::vector<std::vector<double>>{{0, 0, 128, 140, 255, 255}};
    DevelopSettings develop;
    develop.exposure = 0.5;
    // No command is being watched here, so each call adds its step at once, and the five steps
    // stand in the order of the calls.
    FilterMenu::recordFilter(*blur, {3});
    AdjustMenu::recordAdjustment(curves, "Curves");
    FilterMenu::recordDevelop(develop, "Camera Raw Filter");
    ImageMenu::recordImageSize(30, 20, Resampling::lanczos, 144, true);
    ImageMenu::recordCanvasSize(RectI(-5, 0, 50, 20), 0.25, 0);
    ASSERT_EQ(recorded().size(), 5u);
    const std::vector<std::string> expected = {"filter", "adjust", "cameraraw", "imagesize", "canvassize"};
    for (size_t i = 0; i < expected.size(); ++i) {
        const ActionStep& step = *recorded()[i];
        SCOPED_TRACE(step.kind);
        EXPECT_EQ(step.kind, expected[i]);
        const StepOperation* operation = ActionSteps::find(step.kind);
        ASSERT_TRUE(operation && step.params);
        // param() throws for a key the description does not declare, so not throwing means that
        // the stored key is a declared one.
        for (const auto& [key, value] : step.params->pairs()) EXPECT_NO_THROW(operation->param(key)) << key;
    }
    EXPECT_EQ(JRead::string(param(*recorded()[0], "id")), "gaussian");
    EXPECT_EQ(JRead::string(param(*recorded()[1], "kind")), "curves");
    EXPECT_TRUE(JRead::array(param(*recorded()[1], "curves")));
    EXPECT_EQ(JRead::string(param(*recorded()[3], "q")), "Lanczos");
    // The rectangle is x, y, width, height: from (-5, 0, 50, 20) the text shows the size 50 by 20
    // and leaves the offset out.
    EXPECT_EQ(ActionSteps::detail(*recorded()[4]), "50 \u00D7 20 px");
    // Develop settings are stored as one nested object under "s", so the exposure is a field of
    // that object and not a setting of the step.
    const JSON* exposure = JRead::field(param(*recorded()[2], "s"), "Exposure");
    ASSERT_TRUE(exposure);
    EXPECT_EQ(exposure->doubleValue(), 0.5);
}

TEST_F(ActionRecorderTest, TheTitleIsReadAfterTheCommandAndCleaned) {
    openPhoto();
    std::string title = "Before…";
    // The title is captured by reference, so a change made between willRun and didRun is visible
    // to the recorder if it reads late.
    auto watch = ActionRecorder::shared().willRun([&title] { return title; },
                                                  [] { return std::optional<std::string>("Layer/Thing"); },
                                                  [this] { return static_cast<PictureWindowModel*>(c); });
    c->commit("Thing");
    // The cleaning takes off the outer blanks and the "…": "  After… " becomes "After".
    title = "  After… ";
    ActionRecorder::shared().didRun(std::move(watch));
    ASSERT_EQ(recorded().size(), 1u);
    EXPECT_EQ(recorded()[0]->title, "After");
    EXPECT_EQ(recorded()[0]->command, "Layer/Thing");
}

TEST_F(ActionRecorderTest, NoPathNoWatchAndNothingRecordingNoWatch) {
    openPhoto();
    // An item without a path could not be found again when played, so no watch is opened and, as
    // the checks below show, no numbers are collected.
    EXPECT_FALSE(ActionRecorder::shared().willRun([] { return std::string("X"); },
                                                  [] { return std::optional<std::string>(); },
                                                  [this] { return static_cast<PictureWindowModel*>(c); }));
    EXPECT_FALSE(ActionRecorder::shared().inCommand);
    EXPECT_FALSE(NumberDialog::recording);
    recording.stop();
    EXPECT_FALSE(ActionRecorder::shared().willRun([] { return std::string("X"); },
                                                  [] { return std::optional<std::string>("Layer/X"); },
                                                  [this] { return static_cast<PictureWindowModel*>(c); }));
    EXPECT_FALSE(NumberDialog::recording);
    // didRun of no watch ends nothing and records nothing.
    ActionRecorder::shared().didRun(std::nullopt);
    EXPECT_TRUE(recorded().empty());
}

TEST_F(ActionRecorderTest, AStepFromInsideIsKeptOnlyWhenTheHistoryMoved) {
    openPhoto();
    // The step is handed in without a commit. When the command ends the picture's history is where
    // it was, so the step is dropped and the user is told.
    watched("Image/Thing",
            [] { ActionRecorder::shared().recorded("canvassize", "Canvas Size", {{"w", JSON::integer(5)}}); });
    EXPECT_EQ(message(), "\u201CCanvas Size\u201D could not be recorded: no change to its picture was seen.")
        << "said in the status bar of the picture it ran on";
    EXPECT_TRUE(recorded().empty()) << "the history did not move";
    EXPECT_FALSE(ActionRecorder::shared().pendingStep);
    watched("Image/Thing", [this] {
        // The commit is the only difference from the run above, and it is what makes the recorder
        // keep the step.
        c->commit("Canvas Size");
        ActionRecorder::shared().recorded("canvassize", "Canvas Size", {{"w", JSON::integer(5)}});
    });
    EXPECT_EQ(lines(), std::vector<std::string>{"canvassize Canvas Size "});
    EXPECT_EQ(JRead::integer(param(*recorded()[0], "w")), 5);
}

TEST_F(ActionRecorderTest, AStepFromOutsideIsAddedAtOnceAndReplacesAWaitingMenuStep) {
    openPhoto();
    // No command is running, so there is no end to wait for: the step is added and the change
    // posted at once.
    ActionRecorder::shared().recorded("adjust", "Levels", {{"kind", JSON::string("levels")}});
    EXPECT_EQ(lines(), std::vector<std::string>{"adjust Levels "});
    EXPECT_EQ(changes, 1);
    // The waiting step is planted by hand, with the picture, title and path that a real Levels
    // sheet would leave.
    ActionRecorder::shared().pendingMenu =
        ActionRecorder::PendingMenu{&*held, "Levels", "Image/Adjustments/Levels", {}};
    ActionRecorder::shared().recorded("adjust", "Levels", {});
    EXPECT_FALSE(ActionRecorder::shared().pendingMenu);
    // The title fits the step that was waiting. Had it not been cleared, this commit would add a
    // third step for the same adjustment.
    c->commit("Levels");
    EXPECT_EQ(recorded().size(), 2u) << "the commit finds nothing waiting";
    ASSERT_TRUE(recorded()[1]->params);
    EXPECT_TRUE(JRead::object(&*recorded()[1]->params)) << "an empty object, not none";
}

TEST_F(ActionRecorderTest, AWaitingStepIsCompletedOnlyByItsOwnPictureAndTitle) {
    openPhoto();
    auto sheet = new QDialog(c->window);
    sheet->setWindowModality(Qt::WindowModal);
    // open() returns at once, unlike exec(), so the command ends with its sheet still showing, and
    // that makes the recorder wait.
    watched("Layer/Odd Thing", [sheet] { sheet->open(); }, "Odd Thing…");
    ASSERT_TRUE(ActionRecorder::shared().pendingMenu) << "a sheet of the window is open";
    EXPECT_EQ(ActionRecorder::shared().pendingMenu->doc, &*held);
    Document other(10, 10);
    // Right title, wrong picture; the commit after it is the right picture with the wrong title.
    // Both have to fit, so neither completes the step.
    ActionRecorder::shared().committed(other, "Odd Thing");
    c->commit("Another Title");
    EXPECT_TRUE(recorded().empty());
    ASSERT_TRUE(ActionRecorder::shared().pendingMenu) << "still waiting";
    c->commit("Odd Thing");
    EXPECT_EQ(lines(), std::vector<std::string>{"menu Odd Thing Layer/Odd Thing"});
    EXPECT_FALSE(ActionRecorder::shared().pendingMenu);
    sheet->close();
    delete sheet;
    // Without a sheet nothing waits.
    watched("Layer/Odd Thing", [] {});
    EXPECT_FALSE(ActionRecorder::shared().pendingMenu);
}

TEST_F(ActionRecorderTest, ACommandThatChangesOnlyAnotherPictureRecordsNothing) {
    openPhoto();
    PictureWindowController* first = c;
    std::shared_ptr<Document> firstDoc = held;
    openPhoto();
    PictureWindowController* second = c;
    // Opening the second picture moved c and held to it. They are set back so that the watch and
    // the message checks belong to the first, and the second is reached only by its own pointer.
    c = first;
    held = firstDoc;
    // The history that moves is the second picture's. The watch compares the first one's, sees no
    // change, and drops the command.
    watched("Layer/New Picture Thing", [second] { second->commit("New Picture Thing"); });
    EXPECT_TRUE(recorded().empty());
    EXPECT_FALSE(ActionRecorder::shared().pendingMenu);
}

TEST_F(ActionRecorderTest, ExcludedPathsAreNeverRecorded) {
    openPhoto();
    // watched() asserts that a watch was opened, so an excluded path is still watched and is
    // turned away only when the command ends. The commit makes sure that a missing change is not
    // the reason.
    watched("File/Save As", [this] { c->commit("Save As"); });
    watched("Edit/Undo Rotate Image", [this] { c->commit("x"); });
    EXPECT_TRUE(recorded().empty());
    // The rows pair near misses: "File" excludes all below it but "Files" and "file" do not, "Undo
    // Brush" counts as Undo but "Undone Thing" does not, and "Edit/Preferences" is refused only as
    // a whole path. A path with no level at all is refused, while extra slashes around real levels
    // are ignored.
    const struct {
        const char* path;
        bool excluded;
    } cases[] = {
        {"File/Save", true},
        {"File/Automate/Batch", true},
        {"View/Zoom In", true},
        {"Window/Layers", true},
        {"Help/User Guide", true},
        {"Vintorcraft Picture/About Vintorcraft Picture", true},
        {"Edit/Undo", true},
        {"Edit/Undo Brush", true},
        {"Edit/Redo Brush", true},
        {"Edit/Step Forward", true},
        {"Edit/Step Backward", true},
        {"Layer/Smart Objects/Revert Contents", true},
        {"Edit/Preferences", true},
        {"Edit/Preferences/General", false},
        {"Edit/Settings", true},
        {"", true},
        {"///", true},
        {"Image/Image Rotation/90° Clockwise", false},
        {"Edit/Copy", false},
        {"Image/Adjustments/Brightness/Contrast", false},
        {"Files/Save", false},
        {"//Image//Duplicate", false},
        {"Image/Undone Thing/Invert", false},
        {"Edit/Fill", false},
        {"file/Save", false},
    };
    for (const auto& k : cases) EXPECT_EQ(ActionPaths::excluded(k.path), k.excluded) << k.path;
}

TEST_F(ActionRecorderTest, AStepsRefusalIsFoundOnceWithItsCommand) {
    const ActionStepPtr settings = ActionStep::make("menu", "Settings", "Edit/Settings");
    const ActionStepPtr undo = ActionStep::make("menu", "Undo Brush", "Edit/Undo Brush");
    const ActionStepPtr copy = ActionStep::make("menu", "Copy", "Edit/Copy");
    auto action = std::make_shared<PictureAction>();
    // The action shares these step pointers, so what findCommands() writes into the steps can be
    // read through the three variables above.
    action->steps = {settings, undo, copy};
    auto set = std::make_shared<ActionSet>();
    set->actions = {action};
    ActionPaths::findCommands({set});
    // Settings is refused as its command is, not by where it sits.
    EXPECT_EQ(settings->refused, std::optional<bool>(true));
    ASSERT_TRUE(settings->commandId);
    const CommandDef* def = CommandDefs::find(settings->commandId->action);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->inAction, InAction::never);
    // Undo retitled names no item, yet is Undo by its stored name.
    EXPECT_EQ(undo->refused, std::optional<bool>(true));
    EXPECT_FALSE(undo->commandId);
    EXPECT_EQ(copy->refused, std::optional<bool>(false));
    // Once found, the step's answer holds: its path is not read again.
    copy->command = "File/Save";
    // The path now says Save, which is refused, but the answer found for Copy still counts. Code
    // that changes a step's command cannot expect a new answer from this call.
    EXPECT_FALSE(ActionPaths::excluded(*copy));
    EXPECT_TRUE(ActionPaths::excluded(*ActionStep::make("menu", "Save", "File/Save")));
    // A command that is never a step says by which names a path calls it.
    for (const CommandDef& d : CommandDefs::all()) {
        if (d.inAction != InAction::never) continue;
        EXPECT_FALSE(d.storedAs.empty()) << d.id.action;
    }
}

TEST_F(ActionRecorderTest, MenuStepsHoldTheirNumbersInOrder) {
    const struct {
        std::vector<double> numbers;
        bool params;
    } cases[] = {{{}, false}, {{12}, true}, {{1.5, -3, 0}, true}};
    // The cases cover no number, one, and several. The last one, 1.5, -3, 0, shows that fractions,
    // signs, zeros and the order are kept.
    for (const auto& k : cases) {
        const ActionStepPtr step = ActionRecorder::menuStep("Feather", "Select/Modify/Feather", k.numbers);
        EXPECT_EQ(step->kind, "menu");
        EXPECT_EQ(step->title, "Feather");
        EXPECT_EQ(step->command, "Select/Modify/Feather");
        EXPECT_TRUE(step->on);
        EXPECT_FALSE(step->dialog);
        // An empty list leaves params unset, so whether params is there tells if the command asked
        // for numbers.
        EXPECT_EQ(bool(step->params), k.params);
        if (k.params) {
            EXPECT_EQ(JRead::doubles(param(*step, "numbers")), k.numbers);
        }
    }
}

TEST_F(ActionRecorderTest, StartingAndStoppingSayAndPostAsTheyShould) {
    recording.stop();
    openPhoto();
    changes = 0;
    // The fixture's recording has already ended, so this stop has nothing to end and must not
    // post.
    ActionRecorder::shared().stopRecording();
    EXPECT_EQ(changes, 0) << "nothing recorded, nothing said";

    // Without an action to record into, the user gets a hint in the status bar and the state stays
    // as it was, so nothing is posted either.
    ActionRecorder::shared().startRecording(nullptr, c);
    EXPECT_EQ(message(), "Choose an action to record into, or make a new one with +.");
    EXPECT_FALSE(ActionRecorder::shared().recordingInto);
    EXPECT_EQ(changes, 0);

    auto action = std::make_shared<PictureAction>();
    action->name = "Thumbnails";
    ActionRecorder::shared().startRecording(action, c);
    EXPECT_EQ(ActionRecorder::shared().recordingInto, action);
    // Starting also opens the action, and both together are posted as one change.
    EXPECT_TRUE(action->open);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(message(), "Recording \u201CThumbnails\u201D: what you now do from the menus is added to it. Press "
                         "\u25A0 in the Actions panel to stop.");

    // Planted by hand so that stopping has a waiting step to clear; a later commit must not add to
    // an action that is no longer recorded.
    ActionRecorder::shared().pendingMenu = ActionRecorder::PendingMenu{&*held, "A", "Layer/A", {}};
    ActionRecorder::shared().stopRecording();
    EXPECT_FALSE(ActionRecorder::shared().recordingInto);
    EXPECT_FALSE(ActionRecorder::shared().pendingMenu);
    EXPECT_EQ(changes, 2);
    // A waiting step of no recording goes too.
    ActionRecorder::shared().pendingMenu = ActionRecorder::PendingMenu{&*held, "A", "Layer/A", {}};
    ActionRecorder::shared().stopRecording();
    EXPECT_FALSE(ActionRecorder::shared().pendingMenu);
    // Clearing the leftover is not a change of any action, so the count stays at 2: one for the
    // start, one for the stop.
    EXPECT_EQ(changes, 2);
}

TEST(ActionRecordFriendly, SaysEachErrorInItsOwnWords) {
    const struct {
        const char* what;
        std::exception_ptr error;
        std::string text;
    } cases[] = {
        {"action", std::make_exception_ptr(ActionError("No picture is open.")), "No picture is open."},
        {"file", std::make_exception_ptr(ImageFileError::unreadable("a.png")), "a.png cannot be read as a picture."},
        {"memory", std::make_exception_ptr(std::bad_alloc()), "There is not enough memory."},
        {"plain", std::make_exception_ptr(std::runtime_error("The disk is full.")), "The disk is full."},
        {"empty", std::make_exception_ptr(std::runtime_error("")), "Something else."},
        {"not an exception", std::make_exception_ptr(42), "Something else."},
        {"none", nullptr, "Something else."},
    };
    // An exception's own text is used when it has one. An empty text, a thrown value that is no
    // exception, and a null pointer all fall back to the given words; running out of memory has a
    // fixed sentence of its own.
    for (const auto& k : cases) EXPECT_EQ(friendly(k.error, "Something else."), k.text) << k.what;
    // Without fallback words a general sentence is used, so the result is never empty here.
    EXPECT_EQ(friendly(std::make_exception_ptr(7)), "An unknown error occurred.");
}

} // namespace vintor::AppTests
