// The layer row menu, Close All in turn, the commit key and the small window
// commands: rename, 200%, the transform modes and selection edges.
#include "AppTestSupport.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/CloseInTurn.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/LayerListModel.hpp"
#include "VintorPicture/Panels/LayerRowMenu.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// A picture of three raster layers, "Bottom", "Middle" and "Top", with "Bottom" active.
std::shared_ptr<Document> chromeThreeLayers() {
    // The layers go in bottom first, so layers[0] is "Bottom" and layers[2] is "Top", while the
    // Layers panel lists them the other way round and shows "Bottom" at row 2.
    auto picture = std::make_shared<Document>(40, 30);
    for (const char* name : {"Bottom", "Middle", "Top"}) {
        auto layer = std::make_shared<RasterLayer>();
        layer->id = picture->newId();
        layer->name = name;
        picture->layers.push_back(layer);
    }
    picture->active = picture->layers.front();
    // The history is reset once the layers and the active one are in place, so a test counts its
    // steps from the finished picture. The tests still read position() first and compare against
    // that, not against a fixed number.
    picture->history().reset("New");
    return picture;
}

// Hands the picture over to the window and returns a plain pointer that owns nothing, so it must
// not be followed once the picture has closed. With edited set, the picture counts as changed,
// which is what makes Close All ask about it.
PictureDocument* chromeOpen(const std::string& name, bool edited = false) {
    auto document = std::make_unique<PictureDocument>(chromeThreeLayers());
    document->displayName = name;
    PictureDocument* d = openInWindow(std::move(document));
    d->updateChangeCount(edited);
    return d;
}

// Looks for the address among the open documents and never follows d, so it can be asked about a
// picture that has already closed.
bool chromeIsOpen(const PictureDocument* d) {
    const auto& open = PictureDocumentController::shared().documents();
    return std::find(open.begin(), open.end(), d) != open.end();
}

// Runs a command by its action name, as a menu would, and returns what Commands::perform reports.
// That result can be true when nothing changed: a cancelled rename and a warp with nothing to
// transform both give true.
bool chromePerform(PictureWindowController& w, const std::string& action) {
    return Commands::perform(&w, CommandInfo{action, 0, {}});
}

// Asks the validation for the enabled state alone. The null stands where a QAction would go; a
// test that needs the check mark passes a real one instead.
bool chromeEnabled(PictureWindowController& w, const std::string& action) {
    return Commands::validate(&w, CommandInfo{action, 0, {}}, nullptr);
}

// Counts the paint events of one widget.
class ChromePaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // The base class returns false, so the event still reaches the widget and counting does
        // not stop it from painting.
        return QObject::eventFilter(watched, event);
    }
};

// The dialogs are answered through static state that outlives a test: queued holds the answers to
// give, asked records the questions put, and SavePanel::prepared holds the paths to save to. SetUp
// empties these, and TearDown puts back the hooks and flags a test may have changed, so the tests
// do not depend on their order.
class WindowChromeCommands : public ::testing::Test {
protected:
    void SetUp() override {
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        SavePanel::prepared.clear();
    }
    void TearDown() override {
        UIAnswers::prepared<TextDialog::Prepare>() = nullptr;
        // One test replaces ask with a lambda that refers to its own local vectors. Those are gone
        // by now, so the hook has to be put back before any picture is closed again.
        CloseInTurn::ask = standardAsk;
        // A test that fails halfway can leave a walk waiting for an answer, and that walk would
        // still be running when the next test starts.
        CloseInTurn::running.reset();
        CanvasView::hideAnts = false;
        UIAnswers::queued.clear();
        SavePanel::prepared.clear();
        // Comes last, when the prompts, the ask hook and the queued answers are back to their
        // starting state, so that closing does not use what the test had prepared.
        closeAllPictures();
    }
    // Answers the rename prompt with this text, or cancels it when none.
    static void typeName(std::optional<QString> text) {
        // The text is captured by value because the hook runs later, when the prompt opens, long
        // after typeName has returned. It stays in place until another typeName call or TearDown
        // replaces it.
        UIAnswers::prepared<TextDialog::Prepare>() = [text](TextDialog::Form& form) {
            if (!text) return form.cancel();
            form.field->setText(*text);
            form.ok();
        };
    }
    // GoogleTest builds a new fixture object for each test, so this copy is taken before the test
    // body can replace the hook.
    const CloseInTurn::Ask standardAsk = CloseInTurn::ask;
};

} // namespace

// Layer row menu

TEST_F(WindowChromeCommands, LayerRowMenuActsOnTheClickedRow) {
    PictureWindowController& w = *chromeOpen("Rows")->pictureController();
    Document& d = w.doc();
    LayerRowMenu& rowMenu = *w.layersPanel->rowMenu;
    LayerListModel& rows = *w.layersPanel->layerModel();
    const LayerPtr bottom = d.layers[0];
    const LayerPtr top = d.layers[2];
    // The other layer starts out picked so that the right-click has something to clear; with an
    // empty set the check on d.picked below would prove nothing.
    d.picked = {bottom->id};
    const int64_t steps = d.history().position();

    // Right-clicking another row makes its layer active before the menu shows.
    rowMenu.menuNeedsUpdate(rows.rowOf(top.get()));
    EXPECT_EQ(d.active, top);
    EXPECT_TRUE(d.picked.empty());
    EXPECT_EQ(rows.activeRow(), rows.rowOf(top.get())) << "the panel shows the new active layer";
    EXPECT_EQ(d.history().position(), steps) << "choosing a layer is no step";

    // These pointers belong to this filling of the menu. The next menuNeedsUpdate refills it, so
    // items is not used after that call.
    const QList<QAction*> items = rowMenu.menu->actions();
    ASSERT_EQ(items.size(), 17);
    for (int i = 0; i < 17; ++i) {
        // The menu must follow the static table entry by entry. An entry with an empty action
        // stands for a separator, so adding or moving an entry also shifts the fixed indices 2, 4,
        // 5, 13 and 15 checked below.
        const LayerRowMenu::Entry& entry = LayerRowMenu::items[size_t(i)];
        EXPECT_EQ(items[i]->isSeparator(), entry.id.action.empty()) << i;
        // The row menu keeps its own titles: the window's validation enables, never retitles, them.
        if (!items[i]->isSeparator()) {
            // Qt keeps a shortcut in the action's text after a tab, so just the part before the
            // tab is compared with the title.
            EXPECT_EQ(items[i]->text().section('\t', 0, 0).toStdString(), entry.title()) << i;
        }
    }
    // The window's validation decides: rename, Layer Style…, removing the background and merging
    // are enabled; Clear Layer Style waits for a layer with a style.
    EXPECT_TRUE(items[2]->isEnabled());
    EXPECT_TRUE(items[4]->isEnabled());
    EXPECT_FALSE(items[5]->isEnabled());
    EXPECT_TRUE(items[13]->isEnabled());
    EXPECT_TRUE(items[15]->isEnabled());

    // The menu's Rename acts on the right-clicked layer.
    typeName("Sky");
    items[2]->trigger();
    EXPECT_EQ(top->name, "Sky");
    EXPECT_EQ(bottom->name, "Bottom");

    // Refilled, not added to, on every opening; the active row and the space below the rows change nothing.
    rowMenu.menuNeedsUpdate(rows.rowOf(top.get()));
    EXPECT_EQ(rowMenu.menu->actions().size(), 17);
    EXPECT_EQ(d.active, top);
    // Two ways of hitting no row: -1, and rowCount(), which is one past the last row.
    for (int64_t below : {int64_t(-1), int64_t(rows.rowCount())}) {
        rowMenu.menuNeedsUpdate(below);
        EXPECT_EQ(d.active, top) << below;
        EXPECT_EQ(rowMenu.menu->actions().size(), 17) << below;
    }
}

// Close All

TEST_F(WindowChromeCommands, CloseAllAsksInTurnAndCancelStopsTheWalk) {
    // The walk takes the pictures in the order they were opened. "First" is unchanged and closes
    // without a question, "Second" asks and is cancelled, and "Third" stays open because the walk
    // never gets to it.
    PictureDocument* first = chromeOpen("First");
    PictureDocument* second = chromeOpen("Second", true);
    PictureDocument* third = chromeOpen("Third");
    UIAnswers::queued = {2}; // Cancel
    ASSERT_TRUE(chromePerform(*first->pictureController(), "closeAllPictures:"));
    settle();
    EXPECT_FALSE(chromeIsOpen(first));
    EXPECT_TRUE(chromeIsOpen(second));
    EXPECT_TRUE(chromeIsOpen(third));
    ASSERT_EQ(UIAnswers::asked.size(), 1u) << "only the changed picture asks";
    EXPECT_NE(UIAnswers::asked[0].find("Second"), std::string::npos);
    EXPECT_EQ(CloseInTurn::running, nullptr) << "a stopped walk is let go";
}

TEST_F(WindowChromeCommands, CloseAllClosesEveryPictureOnDontSaveOrSave) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path target = std::filesystem::path(folder.path().toStdString()) / "Second";
    struct Case {
        const char* name;
        // The position of the chosen button in the save question: 0 saves, 1 doesn't save, and 2,
        // used in the test above, cancels.
        int64_t answer;
    };
    // The first round closed everything, so each round opens its own three pictures.
    for (const Case& c : {Case{"don't save", 1}, Case{"save", 0}}) {
        chromeOpen("First");
        chromeOpen("Second", true);
        chromeOpen("Third", true);
        // Two answers for the two changed pictures; "First" is unchanged and uses none. A missing
        // or left-over answer would show up in the count of questions below.
        UIAnswers::queued = {c.answer, c.answer};
        // Each save takes its own path, so the second file does not replace the first. concat
        // changes the temporary copy, which leaves target as it is: the paths end in "Second" and
        // "Second-3".
        if (c.answer == 0) SavePanel::prepared = {target, std::filesystem::path(target).concat("-3")};
        // Starts empty so that a callback that never ran can be told from one that reported false;
        // an empty optional does not equal true.
        std::optional<bool> outcome;
        CloseInTurn::closeAll([&](bool all) { outcome = all; });
        settle();
        EXPECT_TRUE(PictureDocumentController::shared().documents().empty()) << c.name;
        EXPECT_EQ(outcome, true) << c.name;
        EXPECT_EQ(UIAnswers::asked.size(), 2u) << c.name;
        EXPECT_EQ(CloseInTurn::running, nullptr) << c.name;
        // SetUp clears the record once per test, not per round. Without this the second round
        // would count 4 questions instead of 2.
        UIAnswers::asked.clear();
    }
    // Saving wrote both pictures before they closed.
    size_t written = 0;
    // Each regular file adds 1. The total covers both rounds: the round that doesn't save adds 0
    // and the saving round adds 2, so a file written in the wrong round would also fail the check.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString()))
        written += entry.is_regular_file();
    EXPECT_EQ(written, 2u);
}

// A picture closed by other means while a question waits is neither closed
// again nor asked; the walk goes on with the rest.
TEST_F(WindowChromeCommands, CloseAllPassesOverPicturesClosedWhileAQuestionWaits) {
    // QPointer turns null when its object is deleted, so the list can be kept while the pictures
    // in it go away.
    std::vector<QPointer<PictureDocument>> askedAbout;
    std::vector<CloseInTurn::Answer> waiting;
    // Keeps the answer callback instead of calling it, which holds the question open for as long
    // as the test likes. Calling waiting[n] later gives the answer, and true lets the walk go on.
    CloseInTurn::ask = [&](PictureDocument& d, CloseInTurn::Answer answer) {
        askedAbout.emplace_back(&d);
        waiting.push_back(std::move(answer));
    };
    PictureDocument* first = chromeOpen("First", true);
    PictureDocument* second = chromeOpen("Second", true);
    PictureDocument* third = chromeOpen("Third", true);
    std::optional<bool> outcome;
    CloseInTurn::closeAll([&](bool all) { outcome = all; });
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(askedAbout[0], first);

    // While the first question waits, the second picture and the asked one close elsewhere and are deleted.
    second->updateChangeCount(false);
    // Marked unchanged just before, so that closing it here has nothing to save and brings up no
    // question of its own.
    second->close();
    first->updateChangeCount(false);
    first->close();
    settle();
    ASSERT_TRUE(CloseInTurn::running) << "the walk holds itself while it waits";

    waiting[0](true);
    ASSERT_EQ(waiting.size(), 2u) << "the walk goes on past the closed pictures";
    EXPECT_EQ(askedAbout[1], third);
    EXPECT_TRUE(chromeIsOpen(third));

    // "Third" is still marked as changed, yet it closes: the walk goes by the answer it was given
    // and does not check the change mark again. It is gone as soon as the answer returns, so no
    // settle() is needed before the checks.
    waiting[1](true);
    EXPECT_FALSE(chromeIsOpen(third));
    EXPECT_EQ(outcome, true);
    EXPECT_EQ(CloseInTurn::running, nullptr);
}

// Picking rows while the Type tool has an empty box open: finishing the tool
// takes the box's layer and its row away under the pick, which must still
// land on the layers the user clicked.
TEST_F(WindowChromeCommands, PickingRowsDuringAnEmptyTypeBoxActivatesThePickedLayer) {
    // One round picks a single row and the other picks two, each in a new picture, because the
    // first changes the active layer.
    for (const bool two : {false, true}) {
        PictureWindowController& w = *chromeOpen(two ? "Two rows" : "One row")->pictureController();
        Document& d = w.doc();
        LayersPanel& panel = *w.layersPanel;
        auto typeTool = std::dynamic_pointer_cast<TypeTool>(w.toolFields.at(std::string(Tools::type.field)));
        ASSERT_TRUE(typeTool);
        // The layers are held by pointer and not by row number, since the rows move when the box's
        // layer comes and goes.
        const LayerPtr bottom = d.layers[0], middle = d.layers[1];
        w.selectTool(typeTool.get());
        PointerInfo at;
        // Press and release get the same point, the middle of the 40 by 30 picture, so this is a
        // click and not a drag.
        at.doc = {20, 15};
        typeTool->down(at);
        typeTool->up(at);
        ASSERT_TRUE(typeTool->editing) << "the click opens an empty box";
        panel.reload();
        ASSERT_EQ(panel.numberOfRows(), 4) << "the box's layer has a row";

        // Looks the row up in the panel's present rows, with the box's own row among them, because
        // the selection below has to name rows as the user sees them at that moment.
        auto rowOf = [&](const LayerPtr& layer) {
            for (size_t r = 0; r < panel.rows.size(); ++r)
                if (panel.rows[r].layer == layer) return int64_t(r);
            return int64_t(-1);
        };
        std::set<int64_t> rows = {rowOf(bottom)};
        if (two) rows.insert(rowOf(middle));
        panel.table->selectRows(rows, rowOf(bottom));
        // The handler is run by hand once the rows are selected. It finishes the Type tool, so the
        // panel drops from 4 rows to 3 while the pick is still being handled.
        if (panel.table->selectionChanged) panel.table->selectionChanged();

        EXPECT_EQ(d.layers.size(), 3u) << "the empty box leaves no layer";
        ASSERT_TRUE(d.active);
        if (!two) {
            EXPECT_EQ(d.active->id, bottom->id);
        } else {
            // One of the two leads, the other is picked with it.
            const bool bottomLeads = d.active->id == bottom->id;
            // Which of the two becomes active is left open. What counts is that the active one is
            // not in picked as well: if "Bottom" leads, picked holds just the id of "Middle".
            EXPECT_TRUE(bottomLeads || d.active->id == middle->id);
            EXPECT_EQ(d.picked, std::set<int64_t>{bottomLeads ? middle->id : bottom->id});
        }
        w.selectTool(w.moveTool.get());
    }
}

// Commit key

TEST_F(WindowChromeCommands, CtrlReturnCommitsOnlyTheActiveTypeToolsText) {
    PictureWindowController& w = *chromeOpen("Type")->pictureController();
    auto typeTool = std::dynamic_pointer_cast<TypeTool>(w.toolFields.at(std::string(Tools::type.field)));
    ASSERT_TRUE(typeTool);
    // Put straight into editing in each case, so no click or box is needed and the cases differ in
    // the key and the active tool alone.
    const auto text = std::make_shared<TextLayer>();
    struct Case {
        const char* name;
        TypeTool::KeyStroke key;
        bool typeToolActive;
        bool commits;
    };
    // In KeyStroke, command is the Ctrl key and control is the Meta key, as the case names show.
    // The first case is the one that commits; each of the others departs from it in one point, so
    // a failure names the condition that broke.
    const Case cases[] = {
        {"Ctrl+Return", {.returnKey = true, .command = true}, true, true},
        {"Ctrl+Shift+Return", {.returnKey = true, .shift = true, .command = true}, true, false},
        {"Ctrl+Alt+Return", {.returnKey = true, .option = true, .command = true}, true, false},
        {"Meta+Ctrl+Return", {.returnKey = true, .control = true, .command = true}, true, false},
        {"Return alone", {.returnKey = true}, true, false},
        {"Ctrl+A", {.returnKey = false, .command = true}, true, false},
        {"key up", {.keyDown = false, .returnKey = true, .command = true}, true, false},
        {"another tool active", {.returnKey = true, .command = true}, false, false},
    };
    for (const Case& c : cases) {
        w.selectTool(c.typeToolActive ? static_cast<Tool*>(typeTool.get()) : w.moveTool.get());
        // Set after selectTool, because leaving the Type tool finishes what it is editing and
        // could add a step before the key is tried.
        typeTool->editing = text;
        // Read anew for each case, since the committing case moves the history on by one.
        const int64_t steps = w.doc().history().position();
        int fieldsEnded = 0;
        // The callback stands for ending the text fields. It must run once when the key commits
        // and not at all when the key is passed on, or an unrelated key would take the keyboard
        // from a field.
        EXPECT_EQ(TypeTool::commitKey(c.key, typeTool.get(), [&] { ++fieldsEnded; }), c.commits) << c.name;
        EXPECT_EQ(typeTool->editing == nullptr, c.commits) << c.name;
        EXPECT_EQ(fieldsEnded, c.commits ? 1 : 0) << c.name;
        EXPECT_EQ(w.doc().history().position(), steps + (c.commits ? 1 : 0)) << c.name;
        // The refused keys leave the text in editing. It is dropped here so that the next
        // selectTool has nothing to finish.
        typeTool->editing = nullptr;
    }
    // Not editing, or no tool at all: the key goes on.
    w.selectTool(typeTool.get());
    EXPECT_FALSE(TypeTool::commitKey({.returnKey = true, .command = true}, typeTool.get()));
    EXPECT_FALSE(TypeTool::commitKey({.returnKey = true, .command = true}, nullptr));
}

TEST_F(WindowChromeCommands, TheWindowTriesTheCommitKeyBeforeTheFocusedView) {
    PictureWindowController& w = *chromeOpen("Type")->pictureController();
    auto typeTool = std::dynamic_pointer_cast<TypeTool>(w.toolFields.at(std::string(Tools::type.field)));
    w.selectTool(typeTool.get());
    typeTool->editing = std::make_shared<TextLayer>();
    // Words typed into an existing text, so that committing them edits it.
    typeTool->editing->text->text = "Typed";

    // A text field that has the keyboard gives it up, so its value is taken first.
    auto* field = new QLineEdit(w.window);
    // The field is a child of the window, so its keys pass through the window's handling and Qt
    // deletes it along with the window.
    field->show();
    w.window->activateWindow();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(typeTool->editing) << "Return alone leaves the typing";
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(typeTool->editing);
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(typeTool->editing);
    EXPECT_EQ(w.doc().history().undoTitle(), "Edit Type");
    // Losing the focus shows that the commit also ended the field, which Return alone and
    // Ctrl+Shift+Return did not do.
    EXPECT_FALSE(field->hasFocus());

    // Enter on the keypad counts as Return.
    typeTool->editing = std::make_shared<TextLayer>();
    // Qt reports this key with its own code, Key_Enter, and adds KeypadModifier. A test for
    // Key_Return, or for Ctrl as the sole modifier, would miss it.
    QTest::keyClick(w.canvas, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_FALSE(typeTool->editing);
}

// Rename Layer

TEST_F(WindowChromeCommands, RenameTrimsTheNameAndMakesOneStep) {
    PictureWindowController& w = *chromeOpen("Rename")->pictureController();
    Document& d = w.doc();
    const int64_t steps = d.history().position();
    // A tab among the spaces checks that all white space at the ends is trimmed, not just blanks.
    typeName(" \tSky  ");
    ASSERT_TRUE(chromePerform(w, "renameLayerDialog:"));
    EXPECT_EQ(d.active->name, "Sky");
    EXPECT_EQ(d.history().position(), steps + 1);
    EXPECT_EQ(d.history().undoTitle(), "Rename Layer");
    // Row 2 is "Bottom", the active layer, because the model lists the top layer first.
    EXPECT_EQ(w.layersPanel->layerModel()->data(w.layersPanel->layerModel()->index(2), LayerListModel::NameRole),
              QString("Sky"))
        << "the panel shows the new name";
    w.undoStep();
    EXPECT_EQ(d.active->name, "Bottom");
}

TEST_F(WindowChromeCommands, RenameAsksInAnAlertOfItsOwnWithRenameAndCancel) {
    PictureWindowController& w = *chromeOpen("Rename")->pictureController();
    std::vector<QString> texts, buttons;
    QSize field;
    bool renameIsDefault = false;
    // Runs inside chromePerform, while the prompt is open, so it can write to the local variables
    // by reference. They are checked after the command has returned.
    UIAnswers::prepared<TextDialog::Prepare>() = [&](TextDialog::Form& form) {
        form.dialog->show();
        // The field gets its real size from the layout, so the dialog is shown and adjusted before
        // the size is read.
        form.dialog->adjustSize();
        for (const QLabel* label : form.dialog->findChildren<QLabel*>()) texts.push_back(label->text());
        for (const QPushButton* button : form.dialog->findChildren<QPushButton*>()) buttons.push_back(button->text());
        field = form.field->size();
        renameIsDefault = form.acceptButton && form.acceptButton->isDefault() && form.acceptButton->text() == "Rename";
        EXPECT_EQ(form.field->text(), "Bottom");
        form.field->setText("Sky");
        form.dialog->hide();
        form.ok();
    };
    ASSERT_TRUE(chromePerform(w, "renameLayerDialog:"));
    // The whole list is compared, so any extra label in the dialog fails here, even an empty one.
    EXPECT_EQ(texts, std::vector<QString>{"Rename Layer"}) << "the title alone, no label";
    EXPECT_EQ(buttons, (std::vector<QString>{"Rename", "Cancel"}));
    EXPECT_TRUE(renameIsDefault);
    EXPECT_EQ(field, QSize(300, 24));
    EXPECT_EQ(w.doc().active->name, "Sky") << "Rename accepts";
}

TEST_F(WindowChromeCommands, RenameMakesNoStepForTheSameOrABlankNameOrCancel) {
    PictureWindowController& w = *chromeOpen("Rename")->pictureController();
    Document& d = w.doc();
    const int64_t steps = d.history().position();
    // Five inputs that must leave the name alone: the same name, the same name once trimmed, an
    // empty text, blanks that trim to nothing, and a cancelled prompt, for which the empty
    // optional stands.
    for (const std::optional<QString>& typed :
         {std::optional<QString>("Bottom"), std::optional<QString>("  Bottom "), std::optional<QString>(""),
          std::optional<QString>("   "), std::optional<QString>()}) {
        typeName(typed);
        ASSERT_TRUE(chromePerform(w, "renameLayerDialog:"));
        EXPECT_EQ(d.active->name, "Bottom") << typed.value_or("(cancel)").toStdString();
        EXPECT_EQ(d.history().position(), steps) << typed.value_or("(cancel)").toStdString();
    }
    // Without an active layer there is nothing to rename.
    d.active = nullptr;
    EXPECT_FALSE(chromeEnabled(w, "renameLayerDialog:"));
}

// View and transform commands

TEST_F(WindowChromeCommands, Zoom200SetsTwoHundredPerCent) {
    PictureWindowController& w = *chromeOpen("Zoom")->pictureController();
    // Starts away from the target, so the check cannot pass just because the canvas already stood
    // at 2.
    w.canvas->setZoom(0.5);
    ASSERT_TRUE(chromePerform(w, "zoom200:"));
    EXPECT_DOUBLE_EQ(w.canvas->zoom(), 2);
}

TEST_F(WindowChromeCommands, TransformModesNeedARasterLayerAndATransformUnderWay) {
    PictureWindowController& w = *chromeOpen("Transform")->pictureController();
    Document& d = w.doc();
    auto* transform = dynamic_cast<TransformTool*>(w.transformTool.get());
    ASSERT_TRUE(transform);
    // The order matters: the loop below expects the action at index 0 to set mode 1, index 1 mode
    // 2 and index 2 mode 3.
    const char* const actions[] = {"transformDistort:", "transformPerspective:", "transformWarp:"};

    const LayerPtr raster = d.active;
    // A group, no layer at all, and the raster layer. The raster comes last so that it is active
    // again for the rest of the test.
    for (const LayerPtr& other : {LayerPtr(std::make_shared<GroupLayer>()), LayerPtr(), raster}) {
        d.active = other;
        for (const char* action : actions) EXPECT_EQ(chromeEnabled(w, action), other == raster) << action;
    }

    // With no transform under way and none that can begin, nothing changes.
    Tool* before = w.tool;
    // The layer has no pixels yet, so no transform can begin. The command still returns true; the
    // unchanged tool and mode 0 show that it did nothing.
    ASSERT_TRUE(chromePerform(w, "transformWarp:"));
    EXPECT_EQ(w.tool, before);
    EXPECT_EQ(transform->mode, 0);

    // A running transform switches to each mode.
    as<RasterLayer>(raster.get())->pixels->fill(RectI(2, 2, 4, 4), 0xFF336699);
    w.selectTool(transform);
    ASSERT_TRUE(transform->begin(nullptr));
    for (int64_t mode = 1; mode <= 3; ++mode) {
        ASSERT_TRUE(chromePerform(w, actions[mode - 1]));
        EXPECT_EQ(transform->mode, mode);
        EXPECT_EQ(w.tool, transform);
    }
    // Ends the transform here, so that none is under way when TearDown closes the picture.
    transform->end();
}

TEST_F(WindowChromeCommands, SelectionEdgesShowAndHideInEveryWindow) {
    PictureWindowController& one = *chromeOpen("One")->pictureController();
    PictureWindowController& two = *chromeOpen("Two")->pictureController();
    // Lets the paints from opening the windows pass before counting starts, so they are not taken
    // for the redraw under test.
    settle();
    ChromePaintCounter counter;
    two.canvas->installEventFilter(&counter);
    // Validates a throwaway item on each call, so it reads the state as a menu opened at that
    // moment would show it. The check mark is the opposite of hideAnts.
    auto checkedIn = [](PictureWindowController& w) {
        QAction item;
        Commands::validate(&w, CommandInfo{"toggleSelectionEdges:", 0, {}}, &item);
        return item.isChecked();
    };
    EXPECT_TRUE(checkedIn(one));
    EXPECT_TRUE(checkedIn(two));

    // The command goes to the first window while the counter sits on the second one's canvas, so a
    // paint there shows that the change reaches the other windows too.
    ASSERT_TRUE(chromePerform(one, "toggleSelectionEdges:"));
    EXPECT_TRUE(CanvasView::hideAnts);
    EXPECT_FALSE(checkedIn(one));
    EXPECT_FALSE(checkedIn(two));
    // Qt paints later, from the event loop, so the test has to wait for the event instead of
    // checking at once.
    EXPECT_TRUE(waitUntil([&] { return counter.paints > 0; }, 2000)) << "the other window's canvas is redrawn";

    // Back to zero before the second switch, or the paints from the first would satisfy the wait
    // below.
    counter.paints = 0;
    ASSERT_TRUE(chromePerform(two, "toggleSelectionEdges:"));
    EXPECT_FALSE(CanvasView::hideAnts);
    EXPECT_TRUE(checkedIn(one));
    EXPECT_TRUE(checkedIn(two));
    EXPECT_TRUE(waitUntil([&] { return counter.paints > 0; }, 2000));
    two.canvas->removeEventFilter(&counter);
}
