// The open, save and folder panels open wide enough for their list's columns.

#include "AppTestSupport.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Shared/SelfTestShared/InstallStage.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "TempFolder.hpp"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace vintor;
namespace fs = std::filesystem;

// Run on a screen of 1440 x 900 points (its own test entry).
TEST(FilePanels, OpenWithTheSizeTypeAndDateOfEveryFileWhole) {
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    // Below this size the columns and the screen's limit could not both be met, so the test is
    // skipped rather than failed.
    if (room.width() < 1000 || room.height() < 640) GTEST_SKIP() << "needs a screen of at least 1000 x 640 points";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path root = folder.path().toStdString();
    std::filesystem::create_directory(root / "Holiday pictures from the summer");
    // 1.5 MB, so the size has a decimal.
    std::ofstream(root / "Harbour at dusk, second try.png", std::ios::binary) << std::string(1572864, 'x');
    // The three pairs of modes differ in what the list holds: the folder panel lists folders only,
    // the other two list files as well.
    const struct {
        const char* title;
        QFileDialog::AcceptMode accept;
        QFileDialog::FileMode mode;
    } panels[] = {{"Open", QFileDialog::AcceptOpen, QFileDialog::ExistingFiles},
                  {"Save As", QFileDialog::AcceptSave, QFileDialog::AnyFile},
                  {"Export Artboards to Files", QFileDialog::AcceptOpen, QFileDialog::Directory}};
    for (const auto& p : panels) {
        SCOPED_TRACE(p.title);
        QFileDialog panel(nullptr, p.title, folder.path());
        panel.setAcceptMode(p.accept);
        panel.setFileMode(p.mode);
        panel.setOption(QFileDialog::ShowDirsOnly, p.mode == QFileDialog::Directory);
        // Comes after the modes and options are set and before the panel shows, so the fit is made
        // for the panel as it will open.
        fitFilePanel(panel);
        panel.show();
        // The object name Qt gives the detail list in its own file dialog.
        auto* list = panel.findChild<QTreeView*>("treeView");
        ASSERT_NE(list, nullptr);
        // The folder holds one subfolder and one file, and the folder panel leaves the file out.
        const int rows = p.mode == QFileDialog::Directory ? 1 : 2;
        // Qt's file model reads the folder in the background, so the rows come some time after
        // show(). Measuring earlier would test an empty list and pass for nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == rows; }));
        AppTests::settle();
        QHeaderView* header = list->header();
        // Name, size, type and date; the checks below count on column 3 being the last.
        ASSERT_EQ(header->count(), 4);
        // Every column within the list, none cut at its right.
        EXPECT_LE(header->sectionPosition(3) + header->sectionSize(3), list->viewport()->width());
        const QFontMetrics metrics(list->font());
        for (int row = 0; row < rows; ++row) {
            // Starts at 1 because the name has its own check below, against the longer file name.
            for (int column = 1; column < 4; ++column) {
                const QString text = list->model()->index(row, column, list->rootIndex()).data().toString();
                // Asks for 8 more than the bare text, since a cell as wide as its text alone would
                // still cut it.
                EXPECT_LE(metrics.horizontalAdvance(text) + 8, header->sectionSize(column))
                    << "\"" << text.toStdString() << "\" in column " << column;
            }
        }
        // The name keeps a readable width too, and the panel stays on the screen.
        EXPECT_GE(header->sectionSize(0), metrics.horizontalAdvance("Harbour at dusk, second try.png"));
        EXPECT_LE(panel.width(), room.width());
        EXPECT_LE(panel.height(), room.height());
    }
}

TEST(FilePanels, StayWithinASmallScreen) {
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    // Never shown: the size must already be right when the fit returns. With no skip and no least
    // width, this also holds on screens the test above passes over.
    QFileDialog panel(nullptr, "Open");
    fitFilePanel(panel);
    EXPECT_LE(panel.width(), room.width());
    EXPECT_LE(panel.height(), room.height());
}

// The save panel's name field holds the whole name the chosen kind writes.
TEST(FilePanels, TheSavePanelShowsTheNameWithTheKindsExtension) {
    const std::string vcpic = VintorFile::vcpicType, png(FileTypes::png), jpeg(FileTypes::jpeg);
    struct Case {
        std::string proposed;
        std::vector<std::string> types;
        std::string shown;
    };
    // A name keeps its ending only if that ending is one of the offered kinds, in either case;
    // otherwise the first kind's extension is added. So Trip.png stays with png on offer but
    // becomes Trip.png.vcpic without it, and the .5 of Holiday 2.5 is not taken for an ending.
    // With no kinds the name stays bare.
    const std::vector<Case> cases = {
        {"Old 151", {vcpic, png}, "Old 151.vcpic"},
        {"Print 93 (edited)", {jpeg, png}, "Print 93 (edited).jpg"},
        {"Trip.png", {vcpic, png}, "Trip.png"},
        {"Trip.PNG", {vcpic, png}, "Trip.PNG"},
        {"Holiday 2.5", {jpeg}, "Holiday 2.5.jpg"},
        {"Trip.png", {vcpic}, "Trip.png.vcpic"},
        {"Untitled", {}, "Untitled"},
    };
    for (const Case& c : cases) {
        SavePanel::Request request;
        request.proposedName = c.proposed;
        request.types = c.types;
        EXPECT_EQ(SavePanel::shownName(request), c.shown) << c.proposed;
    }

    // The panel itself, read while it is up and then cancelled.
    SavePanel::Request request;
    request.proposedName = "Old 151";
    request.types = {vcpic, png};
    QString field;
    // SavePanel::run returns only once the panel is closed, so the reading is queued beforehand
    // and happens inside the panel's own event loop.
    QTimer::singleShot(0, [&field] {
        // The timer may fire before the panel is up, so it looks up to 500 times with waits of 10
        // ms, about five seconds in all.
        for (int i = 0; i < 500 && field.isEmpty(); ++i) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* panel = qobject_cast<QFileDialog*>(top); panel && panel->isVisible())
                    if (auto* edit = panel->findChild<QLineEdit*>("fileNameEdit")) {
                        field = edit->text();
                        // Cancels the panel so that run() can return; the text has to be read
                        // before this.
                        panel->reject();
                    }
            // Waits by running events, which is what lets the panel appear meanwhile.
            if (field.isEmpty()) QTest::qWait(10);
        }
    });
    // A cancelled panel gives no result.
    EXPECT_FALSE(SavePanel::run(request, nullptr));
    EXPECT_EQ(field.toStdString(), "Old 151.vcpic");
}

// A name ending in a known kind that the panel does not offer is turned down
// with the endings it does offer; other names are taken as they are.
TEST(FilePanels, TheSavePanelTurnsDownANameOfAKindItDoesNotOffer) {
    const std::string vcpic = VintorFile::vcpicType, png(FileTypes::png), jpeg(FileTypes::jpeg);
    // An empty said means the name is taken. The message gives the typed ending in lower case, so
    // photo.JPEG is told .jpeg, and lists the offered endings in the order of types. The .txt and
    // .5 names pass because neither ending is a kind the program knows.
    const struct {
        const char* name;
        std::vector<std::string> types;
        std::optional<std::string> said;
    } cases[] = {
        {"photo.jpg", {png}, "Files ending in .jpg are not written here. End the name in .png."},
        {"photo.JPEG", {png, vcpic}, "Files ending in .jpeg are not written here. End the name in .png or .vcpic."},
        {"photo.jpeg", {jpeg, png}, std::nullopt},
        {"Trip.PNG", {vcpic, png}, std::nullopt},
        {"Holiday 2.5", {jpeg}, std::nullopt},
        {"notes.txt", {png}, std::nullopt},
        {"Untitled", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SavePanel::Request request;
        request.types = c.types;
        request.turnDownOtherKinds = true;
        EXPECT_EQ(SavePanel::refusal(c.name, request), c.said) << c.name;
        // A panel that does not turn down other kinds takes every name.
        request.turnDownOtherKinds = false;
        // The same names again with only the flag changed, so a refusal can come from nothing but
        // the flag.
        EXPECT_FALSE(SavePanel::refusal(c.name, request)) << c.name;
    }
    // The request's own words win where it has them.
    SavePanel::Request request;
    request.types = {vcpic};
    request.turnDownOtherKinds = true;
    // Returning nothing hands the name back to the standard sentence, as the .gif case shows.
    request.unoffered = [](const std::string& type) -> std::optional<std::string> {
        if (type == FileTypes::png) return "Not as PNG.";
        return std::nullopt;
    };
    EXPECT_EQ(SavePanel::refusal("a.png", request), "Not as PNG.");
    EXPECT_EQ(SavePanel::refusal("a.gif", request), "Files ending in .gif are not written here. End the name in .vcpic.");
}

// The list names the program's own files by the kind the program's MIME
// package gives them, whether or not the desktop has that package: without it
// the desktop takes them for the zip archives they are inside.
TEST(FilePanels, TheListNamesTheProgramsOwnFilesByTheirKind) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path root = folder.path().toStdString();
    auto picture = std::make_shared<Document>(8, 8);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = picture->newId();
    picture->layers = {layer};
    VintorFile::save(*picture, root / "Poster.vcpic");
    // A plain copy, so the two files differ in their extension alone and any difference in the
    // kind shown comes from that.
    fs::copy_file(root / "Poster.vcpic", root / "Older.vinpic");
    // The kind the package names each own extension with.
    const auto package = InstallStage::mimePackage(InstallStage::readText(
        testfiles::sourceFolder() / "Sources/VintorPicture/Resources/Desktop/com.vintorcraft.picture.xml"));
    ASSERT_TRUE(package.valid);
    // File name to expected kind, in the same form as the map read from the list, so the two can
    // be compared whole.
    std::map<std::string, std::string> named;
    for (const char* name : {"Poster.vcpic", "Older.vinpic"}) {
        const auto* type = InstallStage::typeForExtension(package, lowerExtension(name));
        ASSERT_NE(type, nullptr) << name;
        named[name] = type->comment;
    }
    const QMimeDatabase desktop;
    // Used only for the trace, to tell a failure with the package from one without; the expected
    // names are the same either way.
    const bool installed = desktop.mimeTypeForFile(QString::fromStdString((root / "Poster.vcpic").string()))
                               .name() == "application/x-vintorcraft-vcpic";
    SCOPED_TRACE(installed ? "the desktop has the package" : "the desktop lacks the package");
    for (const bool saving : {false, true}) {
        SCOPED_TRACE(saving ? "Save As" : "Open");
        QFileDialog panel(nullptr, saving ? "Save As" : "Open", folder.path());
        // A native dialog would have no Qt list to look into.
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        fitFilePanel(panel);
        panel.show();
        auto* list = panel.findChild<QTreeView*>("treeView");
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 2; }));
        std::map<std::string, std::string> shown;
        // The kinds are gathered on the list's own thread.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (int row = 0; row < 2; ++row) {
                // Column 0 is the name and column 2 the type.
                const auto at = [&](int column) { return list->model()->index(row, column, list->rootIndex()); };
                shown[at(0).data().toString().toStdString()] = at(2).data().toString().toStdString();
            }
            // Compares both rows on each try and overwrites what was read before, as a row can
            // first show another kind and change once its own has been gathered.
            return shown == named;
        })) << shown["Poster.vcpic"] << ", " << shown["Older.vinpic"];
    }
    // The save panel's kinds read the same.
    SavePanel::Request request;
    request.types = {VintorFile::vcpicType};
    QStringList filters;
    QTimer::singleShot(0, [&filters] {
        for (int i = 0; i < 500 && filters.isEmpty(); ++i) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* panel = qobject_cast<QFileDialog*>(top); panel && panel->isVisible()) {
                    // Serves as the sign that the panel was found, which ends the loop, so it is
                    // read before the cancel.
                    filters = panel->nameFilters();
                    panel->reject();
                }
            if (filters.isEmpty()) QTest::qWait(10);
        }
    });
    EXPECT_FALSE(SavePanel::run(request, nullptr));
    // One kind on offer makes exactly one filter: the kind's name from the package, then its
    // pattern.
    EXPECT_EQ(filters, QStringList{QString::fromStdString(named["Poster.vcpic"]) + " (*.vcpic)"});
}
