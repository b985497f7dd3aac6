// The start window as a user meets it: its cards at two widths, the recent
// files with their thumbnails, clicks on every kind of card, and a fresh
// build at each showing.

#include "AppTestSupport.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorPicture/Dialogs/NewDocumentDialog.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Shared/Files/RecentThumbs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Window/PictureClipboard.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

namespace vintor {
namespace {

using namespace AppTests;
namespace fs = std::filesystem;

// Exercises the one start window, which lives on from test to test, together with the recent list,
// the thumbnails, the clipboard and the stored settings it reads. SetUp and TearDown put that
// shared state back to empty, and the thumbnails go to a temporary folder. A test usually prepares
// files or the clipboard, calls showAt() to build the window at a known size, waits for the recent
// cards, which arrive later, and then clicks cards or runs their actions.
class StartWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so no test runs without a folder to write to.
        ASSERT_TRUE(folder.isValid());
        RecentThumbs::setFolder(root() / "thumbs");
        RecentFiles::clear();
        QGuiApplication::clipboard()->clear();
        UserDefaults::standard().remove("new.back");
    }
    void TearDown() override {
        // Cleared first, because the stored function may refer to local variables of a test that
        // has already ended.
        UIAnswers::prepared<NewDocumentDialog::Prepare>() = nullptr;
        closeAllPictures();
        // Closing the last picture brings the start window back, so it is hidden after the
        // pictures are closed and not before.
        if (StartWindow::shown) StartWindow::shown->hide();
        // Thumbnail work still running uses the temporary folder, so it has to finish before the
        // folder is given up below.
        RecentThumbs::waitForRequests();
        settle();
        RecentFiles::clear();
        QGuiApplication::clipboard()->clear();
        UserDefaults::standard().remove("new.back");
        // The folder is deleted together with the fixture, so the thumbnails must not go on
        // pointing into it.
        RecentThumbs::setFolder({});
    }
    fs::path root() const { return folder.path().toStdString(); }

    // Picture files listed as recent, the first newest.
    std::vector<std::string> recentPictures(int count) {
        std::vector<std::string> paths;
        // Counts down because the list puts the latest addition first: for three files 2, 1 and 0
        // are added in turn, and both the list and the returned paths then read 0, 1, 2.
        for (int i = count - 1; i >= 0; --i) {
            const fs::path file = root() / ("Picture " + std::to_string(i) + ".png");
            // Each picture is one pixel wider than the one before, starting at 30 × 20, so a
            // thumbnail's size tells which file it came from.
            const std::vector<uint8_t> png = RecentThumbs::png(Bitmap32(30 + i, 20, std::vector<uint32_t>(size_t((30 + i) * 20), 0xFF3366CCu)));
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete on disk before it is listed as recent.
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
            RecentFiles::add(file.string());
            paths.insert(paths.begin(), file.string());
        }
        return paths;
    }

    // Shown with the content area width points wide and tall enough for everything.
    StartWindow& showAt(int width, int height = 1600) {
        // Showing rebuilds the cards, so card pointers taken before a call to showAt() must be
        // read again from the window afterwards.
        StartWindow::showNow();
        StartWindow& w = *StartWindow::shown;
        // Twice more when the scroll bar comes or goes.
        for (int pass = 0; pass < 3; ++pass) {
            const QSize area = w.scroll->viewport()->size();
            // Corrects the window by what the visible area lacks. If 1000 is wanted and the area
            // is 985 wide beside a scroll bar, the window grows by 15.
            w.resize(w.width() + width - area.width(), w.height() + height - area.height());
            settle();
        }
        EXPECT_EQ(w.scroll->viewport()->width(), width);
        return w;
    }

    // Cards with the same y form one row, and the ordered map gives the rows from top to bottom,
    // so nine cards in two rows come out as {5, 4}. The layout must have settled before this is
    // called.
    static std::vector<int64_t> rowsOf(const std::vector<StartCard*>& cards) {
        std::map<int, int64_t> byY;
        for (const StartCard* card : cards) byY[card->y()] += 1;
        std::vector<int64_t> out;
        for (const auto& [y, n] : byY) out.push_back(n);
        return out;
    }
    // The clipboard card shares the grid with the size cards and takes the first place when there
    // is one.
    static std::vector<StartCard*> gridOf(const StartWindow& w) {
        std::vector<StartCard*> out;
        if (w.clipCard) out.push_back(w.clipCard);
        for (const auto& entry : w.sizeCards) out.push_back(entry.second);
        return out;
    }
    static StartCard* sizeCard(const StartWindow& w, const std::string& name) {
        // The names are matched exactly, and null is returned for an unknown one, so a caller can
        // report the missing card before clicking it.
        for (const auto& [n, card] : w.sizeCards)
            if (n == name) return card;
        return nullptr;
    }
    static void click(QWidget* card) { QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center()); }

    // The last document in the controller's list, or null while none is open, which lets a test
    // wait for a file that opens later.
    static PictureDocument* newest() {
        const auto& docs = PictureDocumentController::shared().documents();
        return docs.empty() ? nullptr : docs.back();
    }

    QTemporaryDir folder;
};

TEST_F(StartWindowTest, SizeCardRowsFollowTheWidthAndTheClipboard) {
    struct Row {
        int width;
        bool clipboard;
        std::vector<int64_t> rows;
    };
    // The rows are kept even: eight cards at 1000 points stand four and four, although the nine
    // with the clipboard card show that five fit side by side. At 420 points two fit, and the
    // ninth card is left alone in the last row.
    for (const Row& row : std::vector<Row>{
             {1000, false, {4, 4}},
             {1000, true, {5, 4}},
             {420, false, {2, 2, 2, 2}},
             {420, true, {2, 2, 2, 2, 1}},
         }) {
        if (row.clipboard)
            PictureClipboard::putOnClipboard(std::make_shared<Bitmap32>(64, 48), RectI(0, 0, 64, 48));
        else
            QGuiApplication::clipboard()->clear();
        // Lets the clipboard change be delivered before the window is built from it.
        settle();
        StartWindow& w = showAt(row.width);
        ASSERT_EQ(w.sizeCards.size(), 8u);
        EXPECT_EQ(w.sizeCards.back().first, "Custom…");
        EXPECT_EQ(w.clipCard != nullptr, row.clipboard) << row.width;
        EXPECT_EQ(rowsOf(gridOf(w)), row.rows) << row.width << " clipboard " << row.clipboard;
        // Nothing sticks out sideways.
        for (const StartCard* card : gridOf(w)) {
            EXPECT_GE(card->x(), 0);
            EXPECT_LE(card->x() + card->width(), row.width);
        }
        if (row.clipboard) {
            EXPECT_EQ(w.clipCard->line->text(), "64 × 48");
            // The longer side is brought down to 44: 64 × 48 is scaled by 44 / 64, which makes the
            // height 33.
            EXPECT_EQ(w.clipCard->imageView->pixmap().size(), QSize(44, 33));
        }
    }
}

// While shown, the window looks at the clipboard again each time it becomes active.
TEST_F(StartWindowTest, TheClipboardCardFollowsTheClipboardOnActivation) {
    StartWindow& w = showAt(1000);
    const auto reactivate = [&w] {
        // The window has to lose the focus first, since activating a window that is already active
        // would send no change for it to react to.
        QApplication::setActiveWindow(nullptr);
        settle();
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        settle();
    };
    reactivate();
    ASSERT_EQ(w.clipCard, nullptr);
    // Counts full rebuilds. Comparing it at the end shows that the card came and went without the
    // other cards being made anew.
    const int64_t build = w.builds;
    PictureClipboard::putOnClipboard(std::make_shared<Bitmap32>(300, 100), RectI(0, 0, 300, 100));
    reactivate();
    ASSERT_NE(w.clipCard, nullptr);
    EXPECT_EQ(w.clipCard->line->text(), "300 × 100");
    // 100 × 44 / 300 is 14.67, and the fraction is dropped.
    EXPECT_EQ(w.clipCard->imageView->pixmap().size(), QSize(44, 14));
    EXPECT_EQ(rowsOf(gridOf(w)), (std::vector<int64_t>{5, 4}));
    QGuiApplication::clipboard()->clear();
    reactivate();
    EXPECT_EQ(w.clipCard, nullptr);
    EXPECT_EQ(rowsOf(gridOf(w)), (std::vector<int64_t>{4, 4}));
    EXPECT_EQ(w.builds, build) << "only the clipboard card changes";
    // The size cards' tips name the size.
    EXPECT_EQ(sizeCard(w, "A4")->toolTip(), "A new picture 2480 × 3508 pixels, 8.27 × 11.69 in at 300 ppi for printing");
}

TEST_F(StartWindowTest, RecentCardsWithThumbnailsInRows) {
    struct Row {
        int files, width;
        std::vector<int64_t> rows;
    };
    // Twelve files give only eight cards, the most that are shown. Five stand three and two at
    // 1000 points, and one below the other at 420.
    for (const Row& row : std::vector<Row>{{12, 1000, {4, 4}}, {5, 1000, {3, 2}}, {5, 420, {1, 1, 1, 1, 1}}}) {
        RecentFiles::clear();
        const std::vector<std::string> paths = recentPictures(row.files);
        StartWindow& w = showAt(row.width, 3000);
        const size_t shown = size_t(std::min(row.files, 8));
        // The cards are not there as soon as the window shows; they come once the files have been
        // checked, so the test waits for their number.
        ASSERT_TRUE(waitUntil([&] { return w.recentCards.size() == shown; }));
        EXPECT_EQ(rowsOf(w.recentCards), row.rows) << row.files << " at " << row.width;
        // The section's heading has two parts, and the second is the Clear button.
        ASSERT_EQ(w.recentHead.size(), 2u);
        for (size_t i = 0; i < shown; ++i) {
            StartCard* card = w.recentCards[i];
            EXPECT_EQ(card->path, paths[i]);
            EXPECT_EQ(card->toolTip().toStdString(), paths[i]);
            EXPECT_EQ(card->name->text().toStdString(), fs::path(paths[i]).filename().string());
            EXPECT_EQ(card->placeholder->text(), "PNG");
            EXPECT_TRUE(card->line->text().startsWith("Today, ")) << card->line->text().toStdString();
        }
        // Each thumbnail takes the place of the kind.
        ASSERT_TRUE(waitUntil([&] {
            // The thumbnails arrive after the cards, one by one, so the hidden placeholders can be
            // checked only when all the pictures are in.
            return std::all_of(w.recentCards.begin(), w.recentCards.end(),
                               [](StartCard* c) { return !c->imageView->pixmap().isNull(); });
        }));
        for (StartCard* card : w.recentCards) EXPECT_FALSE(card->placeholder->isVisibleTo(card));
        // The first picture is 30 × 20 and is shown at that size, not enlarged to fill its place.
        EXPECT_EQ(w.recentCards[0]->imageView->pixmap().size(), QSize(30, 20));
    }
}

TEST_F(StartWindowTest, NoRecentSectionForMissingFiles) {
    RecentFiles::add((root() / "gone.png").string());
    StartWindow& w = showAt(1000);
    // Kept to show that an answer with no existing file leaves the window as it was built, with no
    // second build.
    const int64_t build = w.builds;
    // The existence checks answer within their wait.
    QTest::qWait(1600);
    settle();
    EXPECT_EQ(w.builds, build);
    EXPECT_TRUE(w.recentHead.empty());
    EXPECT_TRUE(w.recentCards.empty());
    EXPECT_EQ(RecentFiles::list().size(), 1u) << "a missing file stays listed";
}

TEST_F(StartWindowTest, TheIconGoesFirstWhenTooShort) {
    StartWindow& w = showAt(1000, 1600);
    EXPECT_FALSE(w.iconAside);
    EXPECT_TRUE(w.icon->isVisibleTo(&w));
    // When everything fits, the content is exactly as tall as the visible area. A greater height,
    // as in the last shrinking step, means that the window scrolls.
    EXPECT_EQ(w.content->height(), 1600);
    showAt(1000, 560);
    EXPECT_TRUE(w.iconAside);
    EXPECT_FALSE(w.icon->isVisibleTo(&w));
    EXPECT_EQ(w.content->height(), 560) << "without the icon everything fits";
    showAt(1000, 400);
    EXPECT_TRUE(w.iconAside);
    EXPECT_GT(w.content->height(), 400) << "then it scrolls";
    // Once the content is too tall the first part stays 20 points from the top, so it can still be
    // reached by scrolling up.
    EXPECT_EQ(w.parts[0]->y(), 20);
    showAt(1000, 1600);
    // The choice is made again at each size, so the icon comes back when there is room.
    EXPECT_FALSE(w.iconAside);
}

TEST_F(StartWindowTest, SizeCardsMakeNewPicturesInTheChosenBackground) {
    UserDefaults::standard().set("back", JSON::integer(0x00336699));
    struct Row {
        std::string card;
        int64_t back;
        int64_t w, h;
        double dpi;
        std::string layer;
        uint32_t pixel;
    };
    // The stored choice runs from 0 to 3: white, transparent, the current background colour and
    // black. Only the transparent picture gets "Layer 1"; the filled ones have a layer called
    // "Background". The third row shows that the stored colour 0x00336699 is made opaque.
    for (const Row& row : std::vector<Row>{
             {"Instagram story", 0, 1080, 1920, 72, "Background", 0xFFFFFFFFu},
             {"A4", 1, 2480, 3508, 300, "Layer 1", 0x00000000u},
             {"Full HD", 2, 1920, 1080, 72, "Background", 0xFF336699u},
             {"YouTube thumbnail", 3, 1280, 720, 72, "Background", 0xFF000000u},
         }) {
        UserDefaults::standard().set("new.back", JSON::integer(row.back));
        StartWindow& w = showAt(1000);
        // The counter belongs to the window's class and goes on from test to test, so the expected
        // number is worked out from its value just before the click.
        const int64_t number = StartWindow::untitled + 1;
        StartCard* card = sizeCard(w, row.card);
        ASSERT_NE(card, nullptr) << row.card;
        click(card);
        settle();
        PictureDocument* d = newest();
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(w.isVisible()) << "a picture window hides the start window";
        EXPECT_EQ(d->displayName, "Untitled-" + std::to_string(number));
        EXPECT_EQ(d->doc->width(), row.w);
        EXPECT_EQ(d->doc->height(), row.h);
        EXPECT_EQ(d->doc->dpi, row.dpi);
        ASSERT_EQ(d->doc->layers.size(), 1u);
        EXPECT_EQ(d->doc->layers[0]->name, row.layer);
        auto* raster = static_cast<RasterLayer*>(d->doc->layers[0].get());
        // The far corner is the last pixel a fill reaches, so it also shows that the whole canvas
        // was covered.
        EXPECT_EQ(raster->pixels->get(row.w - 1, row.h - 1), row.pixel) << row.card;
        EXPECT_EQ(d->doc->history().stateList().size(), 1u);
        EXPECT_FALSE(d->fileURL.has_value());
        // Each row starts with no picture open, so newest() cannot return one from the row before.
        closeAllPictures();
    }
    // The teardown removes only the chosen background, so the colour set by this test is taken
    // back here.
    UserDefaults::standard().remove("back");
    EXPECT_TRUE(RecentFiles::list().empty()) << "a new picture has no file to list";
}

TEST_F(StartWindowTest, TheClipboardCardMakesAPictureOfTheClipboard) {
    auto bitmap = std::make_shared<Bitmap32>(7, 5, std::vector<uint32_t>(35, 0xFF00FF00u));
    // The copied area lay at (40, 30) in its source. That place must not count for the new
    // picture, which is only as large as the area, 7 × 5.
    PictureClipboard::putOnClipboard(bitmap, RectI(40, 30, 7, 5));
    StartWindow& w = showAt(1000);
    ASSERT_NE(w.clipCard, nullptr);
    EXPECT_EQ(w.clipCard->imageView->pixmap().size(), QSize(7, 5)) << "small pictures are shown as they are";
    click(w.clipCard);
    settle();
    PictureDocument* d = newest();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->doc->width(), 7);
    EXPECT_EQ(d->doc->height(), 5);
    EXPECT_EQ(d->doc->history().current()->title, "Paste");
    closeAllPictures();
    // An emptied clipboard takes the card away when the window is looked at again.
    QGuiApplication::clipboard()->clear();
    settle();
    // Showing the window again reads the clipboard anew, and without a picture on it the card is
    // not made.
    StartWindow::showNow();
    EXPECT_EQ(StartWindow::shown->clipCard, nullptr);
}

TEST_F(StartWindowTest, RecentCardsOpenRemoveAndClear) {
    const std::vector<std::string> paths = recentPictures(3);
    StartWindow& w = showAt(1000);
    ASSERT_TRUE(waitUntil([&] { return w.recentCards.size() == 3; }));

    // Remove from list: one file off the list, still on disk, the window rebuilt.
    StartCard* second = w.recentCards[1];
    // A card's menu is a list of labels with their actions, so the action can be run here without
    // opening a menu on screen.
    auto remove = std::find_if(second->menu.begin(), second->menu.end(), [](const auto& e) { return e.first == "Remove from list"; });
    ASSERT_NE(remove, second->menu.end());
    // The window is rebuilt after this, so neither the card nor the entry found in its menu may be
    // used again; the lines below read the cards afresh.
    remove->second();
    EXPECT_EQ(RecentFiles::list(), (std::vector<std::string>{paths[0], paths[2]}));
    EXPECT_TRUE(fs::exists(paths[1]));
    ASSERT_TRUE(waitUntil([&] { return w.recentCards.size() == 2; }));
    EXPECT_EQ(w.recentCards[1]->path, paths[2]);

    // A click opens the file.
    click(w.recentCards[1]);
    // The file is opened in the background, so no document exists yet when the click returns.
    ASSERT_TRUE(waitUntil([&] { return newest() != nullptr; }));
    EXPECT_EQ(newest()->fileURL, fs::path(paths[2]));
    EXPECT_FALSE(w.isVisible());
    closeAllPictures();
    // Closing the last picture brings the window back.
    ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return w.recentCards.size() == 2; }));
    EXPECT_EQ(w.recentCards[0]->path, paths[2]) << "opened again, it comes first";

    // Clear: the list empties, the files stay, the section goes.
    auto* clear = qobject_cast<QPushButton*>(w.recentHead.at(1));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "Clear");
    clear->click();
    EXPECT_TRUE(RecentFiles::list().empty());
    // The list and the times of opening are kept separately, and clearing must empty both.
    EXPECT_TRUE(RecentFiles::times().empty());
    for (const auto& p : paths) EXPECT_TRUE(fs::exists(p));
    EXPECT_TRUE(w.recentHead.empty());
    EXPECT_TRUE(w.recentCards.empty());
    // Leaves time for a check begun before the clearing to answer, which must not bring the
    // section back.
    QTest::qWait(100);
    settle();
    EXPECT_TRUE(w.recentHead.empty());
}

TEST_F(StartWindowTest, RemovingACardKeepsTheScrollPlace) {
    // Nine files: eight cards, and the ninth takes the place of the one removed.
    const std::vector<std::string> paths = recentPictures(9);
    StartWindow& w = showAt(1000, 420);
    ASSERT_TRUE(waitUntil([&] { return w.recentCards.size() == 8; }));
    settle();
    QScrollBar* bar = w.scroll->verticalScrollBar();
    // Without anything to scroll, the place would be 0 before and after, and the test would pass
    // for nothing.
    ASSERT_GT(bar->maximum(), 0) << "the window must be short enough to scroll";
    bar->setValue(bar->maximum());
    const int place = bar->value();
    StartCard* last = w.recentCards.back();
    auto remove = std::find_if(last->menu.begin(), last->menu.end(), [](const auto& e) { return e.first == "Remove from list"; });
    ASSERT_NE(remove, last->menu.end());
    remove->second();
    // Not even for a moment at the top while the recent files are looked at again.
    EXPECT_EQ(bar->value(), place);
    // Eight cards both before and after keep the content at the same height, so the old place is
    // still a valid one. The last path tells the new ninth card from the one removed.
    ASSERT_TRUE(waitUntil([&] { return w.recentCards.size() == 8 && w.recentCards.back()->path == paths[8]; }));
    settle();
    EXPECT_EQ(bar->value(), place);
}

// Return in the window is the New button's key; the Custom… card asks the same.
TEST_F(StartWindowTest, ReturnAndCustomRunTheNewDialog) {
    int asked = 0;
    // Stands in for the user: it is handed the dialog's form, types a size of 33 × 22 and creates
    // the picture, so the dialog does not wait for input. The counter shows how often it was
    // asked.
    UIAnswers::prepared<NewDocumentDialog::Prepare>() = [&asked](NewDocumentDialog::Form& form) {
        ++asked;
        form.width->setText("33");
        form.height->setText("22");
        form.create();
    };
    StartWindow& w = showAt(1000);
    w.activateWindow();
    QTest::keyClick(&w, Qt::Key_Return);
    settle();
    ASSERT_EQ(asked, 1);
    ASSERT_NE(newest(), nullptr);
    EXPECT_EQ(newest()->doc->width(), 33);
    // Closed before the second round, so the single document counted at the end is the one from
    // the Custom… card.
    closeAllPictures();
    StartWindow::showNow();
    click(sizeCard(w, "Custom…"));
    settle();
    // The function refers to the local counter, so it is taken out before that goes out of scope.
    UIAnswers::prepared<NewDocumentDialog::Prepare>() = nullptr;
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(PictureDocumentController::shared().documents().size(), 1u);
}

TEST_F(StartWindowTest, DroppedFilesOpen) {
    const std::vector<std::string> paths = recentPictures(2);
    // The files stay on disk but leave the list, so the window has no recent cards and the files
    // can open only through the drop.
    RecentFiles::clear();
    StartWindow& w = showAt(1000);
    // A drop reaches the window that took the drag in.
    const auto enter = [&w](QMimeData* data) {
        QDragEnterEvent entered(QPoint(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &entered);
        // The drag is taken in even when it carries plain text. The refusal comes only at the
        // drop, which is why both kinds go through this helper first.
        EXPECT_TRUE(entered.isAccepted());
        EXPECT_EQ(entered.dropAction(), Qt::CopyAction);
    };
    QMimeData text;
    text.setText("not a file");
    enter(&text);
    QDropEvent refused(QPointF(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &refused);
    EXPECT_FALSE(refused.isAccepted());
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(paths[0])),
                   QUrl::fromLocalFile(QString::fromStdString(paths[1]))});
    enter(&files);
    QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    ASSERT_TRUE(waitUntil([] { return PictureDocumentController::shared().documents().size() == 2; }));
    // Each file is read on its own; either may be ready first.
    std::set<fs::path> opened;
    for (const PictureDocument* d : PictureDocumentController::shared().documents())
        if (d->fileURL) opened.insert(*d->fileURL);
    // Compared as sets, so the order in which the two files became ready does not matter.
    EXPECT_EQ(opened, (std::set<fs::path>{paths[0], paths[1]}));
    EXPECT_FALSE(w.isVisible());
}

// A file opened at start-up may ask first (an SVG's size): the start window
// waits until that dialog has closed, and comes when nothing was opened.
TEST_F(StartWindowTest, WaitsForADialogThatAsksFirst) {
    // The window may still be showing from earlier, and the check below needs it to start hidden.
    if (StartWindow::shown) StartWindow::shown->hide();
    QDialog asking;
    asking.setModal(true);
    asking.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &asking);
    // Returns at once while the dialog is open. Events are then processed for 400 ms to show that
    // the window holds back the whole time and not just at the call.
    StartWindow::showIfNothingOpen();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(!StartWindow::shown || !StartWindow::shown->isVisible());
    asking.hide();
    // Nothing asks for the window a second time: hiding the dialog is enough to make the waiting
    // request go through.
    EXPECT_TRUE(waitUntil([] { return StartWindow::shown && StartWindow::shown->isVisible(); }));
}

TEST_F(StartWindowTest, RebuiltAtEachShowing) {
    recentPictures(2);
    StartWindow& w = showAt(1000);
    ASSERT_TRUE(waitUntil([&] { return w.recentCards.size() == 2; }));
    const int64_t first = w.builds;
    // A QPointer turns null when its widget is destroyed, so these two can tell later whether the
    // old cards are really gone or merely out of sight.
    const QPointer<StartCard> oldCard = w.sizeCards[0].second;
    const QPointer<StartCard> oldRecent = w.recentCards[0];
    // Meanwhile a file joins the list and one is put on the clipboard.
    recentPictures(3);
    PictureClipboard::putOnClipboard(std::make_shared<Bitmap32>(10, 10), RectI(0, 0, 10, 10));
    settle();
    StartWindow::showNow();
    EXPECT_EQ(StartWindow::shown, &w) << "one window, made once";
    EXPECT_EQ(w.builds, first + 1);
    EXPECT_NE(w.clipCard, nullptr);
    // Widgets given up with deleteLater() stay alive until this kind of event is delivered.
    // Sending the events now makes the checks below independent of when the event loop would get
    // to them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldCard.isNull());
    EXPECT_TRUE(oldRecent.isNull());
    ASSERT_TRUE(waitUntil([&] { return w.recentCards.size() == 3; }));
    // Two quick showings: the first one's late answer is dropped.
    StartWindow::showNow();
    StartWindow::showNow();
    // Three cards may already be reached by the first answer, so the count is checked once more
    // after a pause, when a second answer added to the first would have made it six.
    ASSERT_TRUE(waitUntil([&] { return w.recentCards.size() == 3; }));
    QTest::qWait(100);
    settle();
    EXPECT_EQ(w.recentCards.size(), 3u);
    // Eight size cards, one for the clipboard and three recent ones make twelve. Counting the
    // content's direct children also finds cards left over from an earlier build, which the
    // window's own lists would not show.
    EXPECT_EQ(w.content->findChildren<StartCard*>(Qt::FindDirectChildrenOnly).size(), size_t(8 + 1 + 3));
}

} // namespace
} // namespace vintor
