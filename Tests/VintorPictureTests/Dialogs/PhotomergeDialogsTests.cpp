// The Photomerge, Auto-Align and Auto-Blend dialogs: their words, what OK and
// Cancel hand back, the file list and its three buttons, the Browse… panel's
// dimming and the radio buttons they are built from.

#include "AppTestSupport.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/PhotomergeDialogs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

namespace {

namespace fs = std::filesystem;

// Makes the parent folders too, so "one/harbour.png" works in an empty folder. The content is a
// single letter, so a file that a test sees accepted cannot have been judged by decoding it as a
// picture.
void makeFile(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "x";
}

// Searches the whole tree below root, not just direct children. Some tests compare the result as
// an ordered list, so they also depend on the order in which the widgets were made.
template <typename W>
std::vector<std::string> textsOf(const QWidget* root) {
    std::vector<std::string> out;
    for (const W* w : root->findChildren<W*>()) out.push_back(w->text().toStdString());
    return out;
}

// For lists that may hold other texts besides the one looked for.
bool holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::vector<bool> checkedStates(const std::vector<QRadioButton*>& radios) {
    std::vector<bool> out;
    for (const QRadioButton* r : radios) out.push_back(r->isChecked());
    return out;
}

// The text must match exactly, including the "…" in "Browse…". Gives null when there is no such
// button, so callers test the result before clicking.
QPushButton* pmButtonTitled(QWidget* root, const QString& title) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == title) return b;
    return nullptr;
}

// Gives each test a folder of its own and puts back the shared hooks afterwards. The closures the
// tests install often capture locals by reference, so one left behind would refer to variables
// that no longer exist.
class PhotomergeDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        root = fs::path(folder.path().toStdString());
        // One test replaces this shared function, so the original is kept here and put back in
        // TearDown.
        keptOpenDocuments = PhotomergeDialog::openDocuments;
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
    void TearDown() override {
        UIAnswers::prepared<PhotomergeDialog::Prepare>() = nullptr;
        UIAnswers::prepared<PhotomergeDialog::Choose>() = nullptr;
        PhotomergeDialog::openDocuments = keptOpenDocuments;
        UIAnswers::prepared<AutoAlignDialog::Prepare>() = nullptr;
        UIAnswers::prepared<AutoBlendDialog::Prepare>() = nullptr;
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        AppTests::settle();
    }
    // Creates the file as well as naming it. A test that wants a missing file builds the path from
    // root instead.
    fs::path file(const std::string& name) {
        const fs::path p = root / name;
        makeFile(p);
        return p;
    }

    QTemporaryDir folder;
    fs::path root;
    std::function<std::vector<std::optional<fs::path>>()> keptOpenDocuments;
};

// The radio buttons

TEST_F(PhotomergeDialogsTest, RadiosKeepOneChoiceWhereverTheyArePlaced) {
    const std::vector<PhotomergeKit::Titled> rows{{"One", "The first"}, {"Two", "The second"}, {"Three", "The third"}};
    std::vector<int64_t> told;
    std::vector<QRadioButton*> radios = PhotomergeKit::radios(rows, 1, [&told](int64_t i) { told.push_back(i); });
    ASSERT_EQ(radios.size(), 3u);
    // Apart, so Qt's sibling rule cannot be what keeps them to one.
    QWidget left, right;
    // Each button now belongs to a widget on the stack, which deletes it at the end of the test.
    radios[0]->setParent(&left);
    radios[1]->setParent(&right);
    radios[2]->setParent(&left);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(radios[i]->text().toStdString(), rows[i].title);
        EXPECT_EQ(radios[i]->toolTip().toStdString(), rows[i].tip);
    }
    EXPECT_EQ(checkedStates(radios), (std::vector<bool>{false, true, false}));
    radios[2]->click();
    EXPECT_EQ(checkedStates(radios), (std::vector<bool>{false, false, true}));
    // A second click on the chosen one keeps it chosen.
    radios[2]->click();
    EXPECT_EQ(checkedStates(radios), (std::vector<bool>{false, false, true}));
    radios[0]->click();
    EXPECT_EQ(checkedStates(radios), (std::vector<bool>{true, false, false}));
    // The closure hears of clicks only: the starting choice of 1 is not reported, and the second
    // click on 2 is reported again although nothing changed. A caller must put up with repeats.
    EXPECT_EQ(told, (std::vector<int64_t>{2, 2, 0}));
}

// An index below zero or past the last row selects nothing; it is not moved to the nearest row. 2
// is the first index past these two rows.
TEST_F(PhotomergeDialogsTest, RadiosWithASelectionOutsideTheRowsStartWithNoneOn) {
    const std::vector<PhotomergeKit::Titled> rows{{"A", ""}, {"B", ""}};
    for (int64_t selected : {-1, 2, 7}) {
        std::vector<QRadioButton*> radios = PhotomergeKit::radios(rows, selected, {});
        EXPECT_EQ(checkedStates(radios), (std::vector<bool>{false, false})) << selected;
        // No change closure: a click still chooses.
        radios[1]->click();
        EXPECT_EQ(checkedStates(radios), (std::vector<bool>{false, true})) << selected;
        // These buttons were never given a parent, so nothing else deletes them.
        qDeleteAll(radios);
    }
}

// The file list

TEST_F(PhotomergeDialogsTest, TheFileListShowsNamesWithTheirPathsAsTips) {
    FileList list;
    // Two files share a name in different folders. The rows then look the same, and the path in
    // the tip is what tells them apart.
    const std::vector<fs::path> paths{"/one/harbour.png", "/two/harbour.png",
                                      "/three/a rather long name for a picture of the harbour at dusk.png"};
    list.paths = paths;
    // Setting paths does not change the table by itself; reload builds the rows from it.
    list.reload();
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.columnCount(), 1);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list.item(row, 0)->text().toStdString(), paths[size_t(row)].filename().string());
        EXPECT_EQ(list.item(row, 0)->toolTip().toStdString(), paths[size_t(row)].string());
        EXPECT_EQ(list.rowHeight(row), 20);
    }
    EXPECT_EQ(list.horizontalHeaderItem(0)->text(), "File");
    EXPECT_EQ(list.horizontalHeaderItem(0)->data(Qt::UserRole).toString(), "file");
    EXPECT_TRUE(list.horizontalHeader()->isHidden());
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list.textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);

    // The last row is chosen first and the top row added to it. chosen() must still give them in
    // list order, since the order of the files is kept through to the result.
    list.selectRow(2);
    list.selectionModel()->select(list.model()->index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(list.chosen(), (std::vector<fs::path>{paths[0], paths[2]})) << "top first, whatever the order chosen";

    list.paths.pop_back();
    list.reload();
    EXPECT_EQ(list.rowCount(), 2);
    // Rows have moved after a reload, so an old selection could point at a different file.
    EXPECT_TRUE(list.chosen().empty()) << "a reload chooses nothing";
}

// Paths are compared whole. Taking off /two/harbour.png leaves /one/harbour.png in place, although
// both show as "harbour.png".
TEST_F(PhotomergeDialogsTest, RemoveTakesOffOnlyTheChosenPathsNotTheirNamesakes) {
    const fs::path a = "/one/harbour.png", b = "/two/harbour.png", c = "/three/quay.png";
    std::vector<fs::path> list{a, b, c};
    PhotomergeDialog::removeChosen(list, {b});
    EXPECT_EQ(list, (std::vector<fs::path>{a, c}));
    PhotomergeDialog::removeChosen(list, {});
    EXPECT_EQ(list, (std::vector<fs::path>{a, c}));
    // The order of the paths to remove makes no difference.
    PhotomergeDialog::removeChosen(list, {c, a});
    EXPECT_TRUE(list.empty());
}

// Which files the list takes

TEST_F(PhotomergeDialogsTest, BrowseTakesPicturesInOrderAndLeavesOutDrawingsAndUnreadableFiles) {
    const fs::path quay = file("quay.png"), dusk = file("dusk.jpg"), raw = file("boat.dng");
    // The four kinds of drawing are left out even though the files exist.
    const fs::path drawings[] = {file("plan.pdf"), file("logo.svg"), file("art.ai"), file("print.eps")};
    const fs::path text = file("notes.txt"), bare = file("README");
    std::vector<fs::path> list;
    // Kept and refused files are mixed, so the result also shows that the kept ones stay in the
    // order chosen and are not sorted by name.
    PhotomergeDialog::addBrowsed(list, {dusk, drawings[0], text, quay, drawings[1], drawings[2], drawings[3], bare, raw});
    EXPECT_EQ(list, (std::vector<fs::path>{dusk, quay, raw}));
    // Chosen again, nothing is added twice.
    PhotomergeDialog::addBrowsed(list, {quay, dusk});
    // Files already listed keep their places; choosing them again in another order does not move
    // them.
    EXPECT_EQ(list, (std::vector<fs::path>{dusk, quay, raw}));
}

TEST_F(PhotomergeDialogsTest, AFileWhoseNameDiffersOnlyInCaseIsAFileOfItsOwn) {
    const fs::path lower = file("harbour.png"), upper = file("Harbour.png");
    // Counts what is really on the disk. Where letter case is ignored, the two names would be one
    // file and the checks below would mean nothing, so the test stops there.
    int names = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root)) ++names;
    ASSERT_EQ(names, 2) << "the test folder must tell letter case apart";

    std::vector<fs::path> browsed{lower};
    PhotomergeDialog::addBrowsed(browsed, {upper});
    EXPECT_EQ(browsed, (std::vector<fs::path>{lower, upper}));

    // The same rule through the other way in, with the two names swapped.
    std::vector<fs::path> opened{upper};
    PhotomergeDialog::addOpen(opened, {lower});
    EXPECT_EQ(opened, (std::vector<fs::path>{upper, lower}));
}

// Whether a file is already listed depends on the file reached and not on how its path is spelled.
// A "." step, a ".." step and a symbolic link all lead to the one quay.png.
TEST_F(PhotomergeDialogsTest, TheSameFileReachedAnotherWayIsNotAddedAgain) {
    const fs::path quay = file("sub/quay.png");
    fs::create_symlink(quay, root / "link.png");
    const fs::path others[] = {root / "sub" / "." / "quay.png", root / "sub" / ".." / "sub" / "quay.png",
                               root / "link.png"};
    for (const fs::path& other : others) {
        SCOPED_TRACE(other.string());
        EXPECT_TRUE(PhotomergeDialog::listed({quay}, other));
        std::vector<fs::path> browsed{quay};
        PhotomergeDialog::addBrowsed(browsed, {other});
        EXPECT_EQ(browsed, std::vector<fs::path>{quay});
        // The other way round: the roundabout path is listed first and the plain one is added. The
        // list keeps the spelling it already had.
        std::vector<fs::path> opened{other};
        PhotomergeDialog::addOpen(opened, {quay});
        EXPECT_EQ(opened, std::vector<fs::path>{other});
    }
    // No file of this name exists. A name that differs in case must not count as listed.
    EXPECT_FALSE(PhotomergeDialog::listed({quay}, root / "sub" / "Quay.png"));
}

TEST_F(PhotomergeDialogsTest, AddOpenFilesPassesOverUnsavedPicturesAndFilesThatAreGone) {
    // The path of gone.png is only built and no file is made, as if the picture had been deleted
    // after it was opened.
    const fs::path saved = file("saved.png"), native = file("work.vcpic"), gone = root / "gone.png";
    std::vector<fs::path> list{native};
    // An empty entry stands for an open picture that has no file yet. native is already listed and
    // saved comes twice, so of six entries only saved is added, once.
    PhotomergeDialog::addOpen(list, {std::nullopt, saved, gone, native, std::nullopt, saved});
    EXPECT_EQ(list, (std::vector<fs::path>{native, saved}));
}

// The Browse… panel

TEST_F(PhotomergeDialogsTest, ThePanelEnablesFoldersAndWhatABatchOpensOnly) {
    // Extensions are matched whatever their case: "boat.NEF" is enabled and "logo.SVG" is not. A
    // folder stays enabled even with a drawing's extension, or it could not be entered; a file
    // with no extension is refused.
    const struct {
        const char* name;
        bool folder;
        bool enabled;
    } cases[] = {{"quay.png", false, true},  {"boat.NEF", false, true},  {"work.vinpic", false, true},
                 {"plan.pdf", false, false}, {"logo.SVG", false, false}, {"art.ai", false, false},
                 {"print.eps", false, false}, {"notes.txt", false, false}, {"README", false, false},
                 {"Holiday", true, true},     {"drawings.pdf", true, true}, {"old.png.d", true, true}};
    for (const auto& c : cases) {
        const fs::path p = root / c.name;
        if (c.folder)
            fs::create_directories(p);
        else
            makeFile(p);
        EXPECT_EQ(PhotomergeFilter::shouldEnable(p), c.enabled) << c.name;
    }
}

TEST_F(PhotomergeDialogsTest, TheDimmerDisablesTheRowsThePanelRefuses) {
    // A folder with a drawing's extension, to show that the dimmer looks at the disk and not just
    // at the name.
    fs::create_directories(root / "folder.pdf");
    QStandardItemModel files;
    const std::map<std::string, bool> names{{"quay.png", true}, {"plan.pdf", false}, {"logo.svg", false},
                                            {"art.ai", false},  {"print.eps", false}, {"notes.txt", false},
                                            {"folder.pdf", true}};
    for (const auto& [name, enabled] : names) {
        if (name != "folder.pdf") makeFile(root / name);
        auto* row = new QStandardItem(QString::fromStdString(name));
        // The dimmer takes a row's path from the role that Qt's file system model uses, so a plain
        // item model can stand in for the panel's own.
        row->setData(QString::fromStdString((root / name).string()), QFileSystemModel::FilePathRole);
        files.appendRow(row);
    }
    // A row without a path (a heading of the model) is left as it is.
    files.appendRow(new QStandardItem("no path"));
    PhotomergeFilter::Dimmer dimmer;
    dimmer.setSourceModel(&files);
    for (int row = 0; row < dimmer.rowCount(); ++row) {
        const QModelIndex index = dimmer.index(row, 0);
        const std::string name = index.data().toString().toStdString();
        // The row without a path is not in the table and is expected to stay enabled.
        const bool enabled = names.contains(name) ? names.at(name) : true;
        // A refused row loses both flags, so it can be neither highlighted nor chosen.
        EXPECT_EQ(bool(dimmer.flags(index) & Qt::ItemIsEnabled), enabled) << name;
        EXPECT_EQ(bool(dimmer.flags(index) & Qt::ItemIsSelectable), enabled) << name;
    }
}

TEST_F(PhotomergeDialogsTest, TheBrowsePanelStartsOnThePicturesItMergesAndDimsDrawingsButNotFolders) {
    for (const char* name : {"quay.png", "plan.pdf", "logo.svg", "art.ai", "print.eps"}) makeFile(root / name);
    fs::create_directories(root / "Holiday");
    std::map<std::string, bool> first, seen;
    QString title, startFilter;
    QStringList filters;
    bool severalFiles = false;
    // The panel blocks the test while it is up, so the closure is scheduled first and runs inside
    // the panel's own event loop.
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel) return;
        title = panel->windowTitle();
        severalFiles = panel->fileMode() == QFileDialog::ExistingFiles;
        filters = panel->nameFilters();
        startFilter = panel->selectedNameFilter();
        panel->setDirectory(QString::fromStdString(root.string()));
        // This is the object name Qt gives the list in its own file dialog. A native panel has no
        // such child.
        auto* view = panel->findChild<QTreeView*>("treeView");
        const auto rows = [&](int count, std::map<std::string, bool>& into) {
            // Qt reads folders in the background, so the rows may arrive late. If the wanted count
            // does not come within the limit, the map stays empty and the comparison at the end
            // fails.
            if (!view || !AppTests::waitUntil([&] { return view->model()->rowCount(view->rootIndex()) == count; }, 10000))
                return;
            for (int row = 0; row < count; ++row) {
                const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
                into[index.data().toString().toStdString()] = bool(index.flags() & Qt::ItemIsEnabled);
            }
        };
        // Under the starting filter two rows are left, the folder and quay.png; the drawings are
        // hidden, not dimmed.
        rows(2, first);
        panel->selectNameFilter("All files (*)");
        // With the filter for all files the folder and all five files appear. The four drawings
        // are now visible but disabled, so switching filters does not make them available.
        rows(6, seen);
        // Closes the panel, which lets browsePanel return its empty list.
        panel->reject();
    });
    EXPECT_TRUE(PhotomergeDialog::browsePanel(nullptr).empty()) << "cancelled";
    EXPECT_EQ(title, "Photomerge: pictures to merge");
    EXPECT_TRUE(severalFiles);
    // It starts on the open panel's pictures, but for the drawings.
    QStringList openFilters;
    // The ordinary open panel is shown too, just to read its filters. The expected patterns are
    // worked out from them, so a new picture format does not need adding here.
    QTimer::singleShot(0, [&] {
        if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            openFilters = panel->nameFilters();
            panel->reject();
        }
    });
    EXPECT_TRUE(OpenPanel::run(nullptr).empty());
    // Both sizes are asserted because the entries are indexed below.
    ASSERT_EQ(filters.size(), 2);
    ASSERT_EQ(openFilters.size(), 2);
    EXPECT_EQ(startFilter, filters[0]);
    // Takes what follows the first bracket, drops the closing one and splits at the spaces:
    // "Pictures (*.png *.jpg)" gives "*.png" and "*.jpg".
    const auto patterns = [](const QString& filter) { return filter.section('(', 1).chopped(1).split(' '); };
    QStringList pictures = patterns(openFilters[0]);
    // Makes sure that the patterns taken out next were there to begin with; removing something
    // absent would prove nothing.
    EXPECT_TRUE(pictures.contains("*.png") && pictures.contains("*.pdf") && pictures.contains("*.svg"));
    pictures.removeAll("*.pdf");
    pictures.removeAll("*.svg");
    EXPECT_TRUE(filters[0].startsWith("Pictures (")) << filters[0].toStdString();
    EXPECT_EQ(patterns(filters[0]), pictures);
    EXPECT_EQ(filters[1], "All files (*)");
    EXPECT_EQ(first, (std::map<std::string, bool>{{"Holiday", true}, {"quay.png", true}}));
    EXPECT_EQ(seen, (std::map<std::string, bool>{{"Holiday", true},
                                                 {"quay.png", true},
                                                 {"plan.pdf", false},
                                                 {"logo.svg", false},
                                                 {"art.ai", false},
                                                 {"print.eps", false}}));
}

// The Photomerge dialog

TEST_F(PhotomergeDialogsTest, ThePhotomergeDialogShowsItsWordsAndCancelMakesNothing) {
    // Counted beforehand so that the end of the test can show that Cancel opened no picture.
    const size_t documents = PictureDocumentController::shared().documents().size();
    std::vector<std::string> labels, boxes, buttons, radios, tips;
    bool published = false;
    int accessoryWidth = 0;
    QSize listSize;
    // The closure is handed the finished form and must end it with ok() or cancel(), or leave the
    // real dialog waiting for its buttons.
    UIAnswers::prepared<PhotomergeDialog::Prepare>() = [&](PhotomergeDialog::Form& form) {
        published = PhotomergeKit::dialog == form.dialog && form.dialog;
        labels = textsOf<QLabel>(form.dialog);
        boxes = textsOf<QCheckBox>(form.dialog);
        buttons = textsOf<QPushButton>(form.dialog);
        radios = textsOf<QRadioButton>(form.dialog);
        for (QPushButton* b : {form.browse, form.addOpen, form.remove}) tips.push_back(b->toolTip().toStdString());
        // The list sits two levels below the widget whose width is fixed, so another layer of
        // layout between them would break this line.
        accessoryWidth = form.list->parentWidget()->parentWidget()->width();
        listSize = form.list->size();
        form.cancel();
    };
    PhotomergeChoice start;
    start.files = {file("a.png"), file("b.png")};
    EXPECT_FALSE(PhotomergeDialog::run(nullptr, start));
    EXPECT_TRUE(published);
    EXPECT_FALSE(PhotomergeKit::dialog) << "cleared when the dialog ends";
    // Looked up one by one because the dialog may hold further labels, such as the symbol or an
    // empty line. The radio and check boxes are compared as full lists, so an extra one or a new
    // order fails.
    for (const char* label : {"Photomerge", "Layout", "Source Files"}) EXPECT_TRUE(holds(labels, label)) << label;
    EXPECT_EQ(radios, (std::vector<std::string>{"Auto", "Perspective", "Collage", "Reposition"}));
    EXPECT_EQ(boxes, (std::vector<std::string>{"Blend Images Together", "Content-Aware Fill Transparent Areas"}));
    for (const char* b : {"Browse…", "Add Open Files", "Remove", "OK", "Cancel"}) EXPECT_TRUE(holds(buttons, b)) << b;
    EXPECT_EQ(tips, (std::vector<std::string>{"Choose the pictures", "The pictures open here that are saved as files",
                                              "Take the chosen files off the list"}));
    EXPECT_EQ(accessoryWidth, 520);
    EXPECT_EQ(listSize, QSize(330, 170));
    EXPECT_EQ(PictureDocumentController::shared().documents().size(), documents);
    EXPECT_TRUE(UIAnswers::asked.empty()) << "the dialog takes no prepared answer";
}

TEST_F(PhotomergeDialogsTest, OkGivesTheFilesInOrderTheLayoutAndBothBoxes) {
    // The names run against the order they are given in, so a dialog that sorted its files would
    // be caught.
    const fs::path second = file("second.png"), first = file("first.png");
    // A click of -1 leaves the layout alone, so the third case must give back the layout it
    // started with. The other two start at 0 and 3 and move to 2 and 1.
    const struct {
        int64_t layout;
        bool blend, fill;
        int64_t click;
        bool clickBlend, clickFill;
    } cases[] = {{0, true, false, 2, true, true}, {3, false, true, 1, false, false}, {1, true, true, -1, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        std::vector<bool> startRadios;
        bool startBlend = false, startFill = false;
        UIAnswers::prepared<PhotomergeDialog::Prepare>() = [&](PhotomergeDialog::Form& form) {
            // The starting states are read before the clicks below change them.
            startRadios = checkedStates(form.layouts);
            startBlend = form.blend->isChecked();
            startFill = form.fill->isChecked();
            if (c.click >= 0 && size_t(c.click) < form.layouts.size()) form.layouts[size_t(c.click)]->click();
            if (c.clickBlend) form.blend->click();
            if (c.clickFill) form.fill->click();
            form.ok();
        };
        PhotomergeChoice start;
        start.files = {second, first};
        start.layout = c.layout;
        start.blend = c.blend;
        start.fill = c.fill;
        const std::optional<PhotomergeChoice> got = PhotomergeDialog::run(nullptr, start);
        // Asserted, because the checks that follow read the value inside.
        ASSERT_TRUE(got);
        std::vector<bool> expectedRadios(4, false);
        expectedRadios[size_t(c.layout)] = true;
        EXPECT_EQ(startRadios, expectedRadios);
        EXPECT_EQ(startBlend, c.blend);
        EXPECT_EQ(startFill, c.fill);
        EXPECT_EQ(got->files, (std::vector<fs::path>{second, first}));
        EXPECT_EQ(got->layout, c.click >= 0 ? c.click : c.layout);
        // A click flips a box, so the result differs from the start exactly when it was clicked:
        // blend starts on and is clicked in the first case, giving off, and starts off and is left
        // alone in the second, giving off too.
        EXPECT_EQ(got->blend, c.blend != c.clickBlend);
        EXPECT_EQ(got->fill, c.fill != c.clickFill);
    }
}

// One file is too few to merge. OK then shows a message in place of closing for good, and the
// dialog returns with the same files and with the options as they stood when OK was pressed.
TEST_F(PhotomergeDialogsTest, OkWithOneFileSaysSoAndShowsTheDialogAgainAsItWas) {
    const fs::path only = file("only.png");
    std::vector<std::vector<fs::path>> shownLists;
    std::vector<bool> shownFill;
    UIAnswers::prepared<PhotomergeDialog::Prepare>() = [&](PhotomergeDialog::Form& form) {
        shownLists.push_back(form.list->paths);
        shownFill.push_back(form.fill->isChecked());
        // The closure runs again for the second showing, so the number of lists seen so far tells
        // which showing this is.
        if (shownLists.size() == 1) {
            form.fill->click();
            form.ok();
        } else {
            form.cancel();
        }
    };
    // Answers the message, so that no real alert holds up the test.
    UIAnswers::queued = {0};
    PhotomergeChoice start;
    start.files = {only};
    EXPECT_FALSE(PhotomergeDialog::run(nullptr, start)) << "Cancel on the second showing gives none";
    EXPECT_EQ(shownLists, (std::vector<std::vector<fs::path>>{{only}, {only}}));
    // Fill starts off, is clicked in the first showing and is still on in the second, so the
    // choices are carried over and not rebuilt from start.
    EXPECT_EQ(shownFill, (std::vector<bool>{false, true})) << "the options kept between showings";
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{"Choose two or more pictures."});
    EXPECT_EQ(PhotomergeKit::needTwo().tip,
              "Photomerge lines up pictures that overlap: Browse for them, or add the ones open here.");
}

TEST_F(PhotomergeDialogsTest, TheButtonsFillAndEmptyTheList) {
    // a and b have the same name in different folders, so the steps below can tell whether rows
    // are handled by path or by name.
    const fs::path a = file("one/harbour.png"), b = file("two/harbour.png"), c = file("quay.jpg");
    const fs::path drawing = file("plan.pdf"), opened = file("open.vcpic");
    QWidget* chooserParent = nullptr;
    UIAnswers::prepared<PhotomergeDialog::Choose>() = [&](QWidget* parent) {
        chooserParent = parent;
        // Stands in for the Browse panel. It returns a drawing and the same picture twice, so the
        // button's handler has to do the sorting out: four paths in, two listed.
        return std::vector<fs::path>{a, drawing, b, a};
    };
    // Replaces the lookup of open pictures. The first has no file and is passed over; the fixture
    // restores the real function.
    PhotomergeDialog::openDocuments = [&] { return std::vector<std::optional<fs::path>>{std::nullopt, opened, c}; };
    std::vector<fs::path> afterBrowse, afterAdd, afterRemove;
    std::vector<std::string> labels;
    QDialog* dialog = nullptr;
    UIAnswers::prepared<PhotomergeDialog::Prepare>() = [&](PhotomergeDialog::Form& form) {
        dialog = form.dialog;
        form.browse->click();
        afterBrowse = form.list->paths;
        form.addOpen->click();
        afterAdd = form.list->paths;
        for (int row = 0; row < form.list->rowCount(); ++row) labels.push_back(form.list->item(row, 0)->text().toStdString());
        // Row 1 is b, which looks just like row 0 on screen. Removing by name would take a off as
        // well.
        form.list->selectRow(1);
        form.remove->click();
        afterRemove = form.list->paths;
        form.ok();
    };
    const std::optional<PhotomergeChoice> got = PhotomergeDialog::run(nullptr, {});
    // The chooser gets the dialog as its parent, so the real panel opens over it and not over the
    // window behind.
    EXPECT_EQ(chooserParent, dialog);
    EXPECT_EQ(afterBrowse, (std::vector<fs::path>{a, b}));
    EXPECT_EQ(afterAdd, (std::vector<fs::path>{a, b, opened, c}));
    EXPECT_EQ(labels, (std::vector<std::string>{"harbour.png", "harbour.png", "open.vcpic", "quay.jpg"}));
    EXPECT_EQ(afterRemove, (std::vector<fs::path>{a, opened, c})) << "only the chosen row's path";
    ASSERT_TRUE(got);
    // What OK hands back is the edited list, not the empty one the dialog started with.
    EXPECT_EQ(got->files, afterRemove);
}

TEST_F(PhotomergeDialogsTest, ThePhotomergeDialogAnswersThroughItsOwnButtonsOnScreen) {
    const fs::path a = file("a.png"), b = file("b.png");
    bool wasShown = false;
    // This closure does not answer the form itself, so the dialog really appears. The timer it
    // starts runs once the dialog's event loop does, and clicks OK there.
    UIAnswers::prepared<PhotomergeDialog::Prepare>() = [&](PhotomergeDialog::Form&) {
        QTimer::singleShot(0, [&] {
            // The form belongs to the run, so the dialog on screen is reached through the shared
            // pointer, which is empty when none is up.
            QDialog* up = PhotomergeKit::dialog;
            if (!up) return;
            wasShown = up->isVisible();
            if (QPushButton* ok = pmButtonTitled(up, "OK")) ok->click();
        });
    };
    PhotomergeChoice start;
    start.files = {a, b};
    const std::optional<PhotomergeChoice> got = PhotomergeDialog::run(nullptr, start);
    EXPECT_TRUE(wasShown);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->files, (std::vector<fs::path>{a, b}));
    EXPECT_FALSE(PhotomergeKit::dialog);
}

// As the panel's own file box takes several names: each in double quotes.
TEST_F(PhotomergeDialogsTest, BrowseListsEveryFileTypedInThePanelsFileBox) {
    const fs::path a = file("a.png"), b = file("b.png"), c = file("c.png");
    // A fourth file that is not typed. It brings the folder to the four rows awaited below, and
    // its absence from the result shows that just the named files were taken.
    file("d.png");
    std::string typed;
    std::vector<fs::path> listed;
    std::vector<std::string> labels;
    UIAnswers::prepared<PhotomergeDialog::Prepare>() = [&](PhotomergeDialog::Form& form) {
        // Two timers, one inside the other, because two windows block in turn. The outer one runs
        // while the dialog is up, the inner one while the Browse panel is.
        QTimer::singleShot(0, [&] {
            QDialog* up = PhotomergeKit::dialog;
            if (!up) return;
            // Set before Browse is clicked: the click does not return until the panel has closed,
            // so anything scheduled after it would come too late to close the panel.
            QTimer::singleShot(0, [&] {
                auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!panel) return;
                panel->setDirectory(QString::fromStdString(root.string()));
                auto* view = panel->findChild<QTreeView*>("treeView");
                auto* box = panel->findChild<QLineEdit*>("fileNameEdit");
                auto* buttons = panel->findChild<QDialogButtonBox*>("buttonBox");
                // Typing starts once the folder has been read, so that the panel already knows the
                // files when Open is clicked.
                const bool loaded =
                    view && AppTests::waitUntil([&] { return view->model()->rowCount(view->rootIndex()) == 4; }, 10000);
                // The panel must be closed on this path too, or the click on Browse would not
                // return.
                if (!loaded || !box || !buttons) return panel->reject();
                box->setFocus();
                // The names are typed as key presses, so they go through the same handling in the
                // box as a user's typing. The text is read back afterwards to show that it arrived
                // unchanged.
                QTest::keyClicks(box, "\"a.png\" \"b.png\" \"c.png\"");
                typed = box->text().toStdString();
                QPushButton* open = buttons->button(QDialogButtonBox::Open);
                if (!open) return panel->reject();
                open->click();
                // A panel that refuses the names stays up.
                if (panel->isVisible()) panel->reject();
            });
            if (QPushButton* browse = pmButtonTitled(up, "Browse…")) browse->click();
            // Reached once the panel has closed, so the list already holds what was chosen.
            listed = form.list->paths;
            for (int row = 0; row < form.list->rowCount(); ++row)
                labels.push_back(form.list->item(row, 0)->text().toStdString());
            // Ends the dialog with Cancel, which is why run gives none although three files were
            // listed.
            if (QPushButton* cancel = pmButtonTitled(up, "Cancel")) cancel->click();
        });
    };
    EXPECT_FALSE(PhotomergeDialog::run(nullptr, {}));
    EXPECT_EQ(typed, "\"a.png\" \"b.png\" \"c.png\"");
    EXPECT_EQ(listed, (std::vector<fs::path>{a, b, c}));
    EXPECT_EQ(labels, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
}

// The parent window is deleted while a dialog is still running over it. Each run has to notice
// this, give none and leave no pointer to the lost dialog behind.
TEST_F(PhotomergeDialogsTest, EachDialogGivesNoneWhenItsWindowGoesWhileItIsUp) {
    // The pointer is copied into the timer's closure. The deletion waits for the event loop, so it
    // happens with the dialog up and not while the form is still being prepared.
    const auto closeParentSoon = [](QWidget* parent) {
        QTimer::singleShot(0, [parent] { delete parent; });
    };
    {
        // Made with new because the timer deletes it. A widget on the stack would be destroyed
        // twice.
        auto* parent = new QWidget;
        UIAnswers::prepared<PhotomergeDialog::Prepare>() = [&](PhotomergeDialog::Form&) { closeParentSoon(parent); };
        PhotomergeChoice start;
        start.files = {file("a.png"), file("b.png")};
        EXPECT_FALSE(PhotomergeDialog::run(parent, start));
    }
    {
        auto* parent = new QWidget;
        UIAnswers::prepared<AutoAlignDialog::Prepare>() = [&](AutoAlignDialog::Form&) { closeParentSoon(parent); };
        EXPECT_FALSE(AutoAlignDialog::run(parent, 1));
    }
    {
        auto* parent = new QWidget;
        UIAnswers::prepared<AutoBlendDialog::Prepare>() = [&](AutoBlendDialog::Form&) { closeParentSoon(parent); };
        EXPECT_FALSE(AutoBlendDialog::run(parent, {}));
    }
    // The shared pointer must be empty after a dialog that was destroyed, just as after one that
    // was answered.
    EXPECT_FALSE(PhotomergeKit::dialog);
}

// Auto-Align Layers

TEST_F(PhotomergeDialogsTest, AutoAlignStartsAtTheLayoutGivenAndOkGivesTheOneLastChosen) {
    std::vector<std::string> labels, radios;
    std::vector<bool> startStates;
    bool published = false;
    int width = 0;
    UIAnswers::prepared<AutoAlignDialog::Prepare>() = [&](AutoAlignDialog::Form& form) {
        published = PhotomergeKit::dialog == form.dialog && form.dialog;
        labels = textsOf<QLabel>(form.dialog);
        radios = textsOf<QRadioButton>(form.dialog);
        startStates = checkedStates(form.layouts);
        width = form.layouts.empty() ? 0 : form.layouts.front()->parentWidget()->width();
        // Cancels when the count is wrong, so the clicks below cannot index past the end; the test
        // then fails on its result.
        if (form.layouts.size() != 4) return form.cancel();
        // Two different layouts are clicked. The dialog starts at 3, goes to 1 and then to 2, and
        // must report 2.
        form.layouts[1]->click();
        form.layouts[2]->click();
        form.ok();
    };
    EXPECT_EQ(AutoAlignDialog::run(nullptr, 3), std::optional<int64_t>(2));
    EXPECT_TRUE(published);
    EXPECT_FALSE(PhotomergeKit::dialog);
    EXPECT_TRUE(holds(labels, "Auto-Align Layers"));
    EXPECT_TRUE(holds(labels, "Projection"));
    EXPECT_EQ(radios, (std::vector<std::string>{"Auto", "Perspective", "Collage", "Reposition"}));
    EXPECT_EQ(startStates, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(width, 360);

    // A choice made before Cancel is dropped: the first layout is clicked, yet run gives none
    // rather than 0.
    UIAnswers::prepared<AutoAlignDialog::Prepare>() = [](AutoAlignDialog::Form& form) {
        if (!form.layouts.empty()) form.layouts.front()->click();
        form.cancel();
    };
    EXPECT_FALSE(AutoAlignDialog::run(nullptr, 3));
}

// Auto-Blend Layers

TEST_F(PhotomergeDialogsTest, AutoBlendShowsTheChoiceGivenAndOkGivesTheStatesLastChosen) {
    // The three flags of a choice are stack, seamless and fill, in that order. A click of 0 asks
    // for Panorama, 1 for Stack Images and -1 for no click. The last case clicks the method
    // already chosen, which must leave it chosen.
    const struct {
        AutoBlendChoice start;
        int64_t click;
        bool clickSeamless, clickFill;
        AutoBlendChoice want;
    } cases[] = {
        {{false, true, false}, -1, false, false, {false, true, false}},
        {{false, true, false}, 1, true, true, {true, false, true}},
        {{true, false, true}, 0, false, true, {false, false, false}},
        {{true, true, true}, 1, false, false, {true, true, true}},
    };
    for (const auto& c : cases) {
        // Names the failing case by its starting flags: the first one reads 010.
        SCOPED_TRACE(std::to_string(c.start.stack) + std::to_string(c.start.seamless) +
                     std::to_string(c.start.fillTransparent));
        std::vector<bool> startMethods;
        // These start as the opposite of what is expected, so the checks below fail if the closure
        // is not run.
        bool startSeamless = !c.start.seamless, startFill = !c.start.fillTransparent;
        std::vector<std::string> labels, radios, boxes;
        UIAnswers::prepared<AutoBlendDialog::Prepare>() = [&](AutoBlendDialog::Form& form) {
            startMethods = checkedStates(form.methods);
            startSeamless = form.seamless->isChecked();
            startFill = form.fillTransparent->isChecked();
            labels = textsOf<QLabel>(form.dialog);
            radios = textsOf<QRadioButton>(form.dialog);
            boxes = textsOf<QCheckBox>(form.dialog);
            if (c.click >= 0 && size_t(c.click) < form.methods.size()) form.methods[size_t(c.click)]->click();
            if (c.clickSeamless) form.seamless->click();
            if (c.clickFill) form.fillTransparent->click();
            form.ok();
        };
        const std::optional<AutoBlendChoice> got = AutoBlendDialog::run(nullptr, c.start);
        // One flag drives two buttons: Panorama is on when stack is false and Stack Images when it
        // is true, so exactly one is on.
        EXPECT_EQ(startMethods, (std::vector<bool>{!c.start.stack, c.start.stack}));
        EXPECT_EQ(startSeamless, c.start.seamless);
        EXPECT_EQ(startFill, c.start.fillTransparent);
        EXPECT_TRUE(holds(labels, "Auto-Blend Layers"));
        EXPECT_TRUE(holds(labels, "Blend Method"));
        EXPECT_EQ(radios, (std::vector<std::string>{"Panorama", "Stack Images"}));
        EXPECT_EQ(boxes, (std::vector<std::string>{"Seamless Tones and Colors", "Content-Aware Fill Transparent Areas"}));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->stack, c.want.stack);
        EXPECT_EQ(got->seamless, c.want.seamless);
        EXPECT_EQ(got->fillTransparent, c.want.fillTransparent);
    }
    // Changing a box and then cancelling must give none, not the changed choice.
    UIAnswers::prepared<AutoBlendDialog::Prepare>() = [](AutoBlendDialog::Form& form) {
        form.seamless->click();
        form.cancel();
    };
    EXPECT_FALSE(AutoBlendDialog::run(nullptr, {}));
    EXPECT_FALSE(PhotomergeKit::dialog);
}

} // namespace

} // namespace vintor
