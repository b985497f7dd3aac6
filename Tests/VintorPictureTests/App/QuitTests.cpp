// Quitting with pictures open: the review of unsaved pictures, every picture
// closed through its own close while the event loop still runs, every
// document and window deleted when the loop ends; and pictures closed and
// deleted by another path while a question about them waits.

#include "AppTestSupport.hpp"
#include "VintorPicture/App/AppDelegate.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/ToolSettings.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <functional>
#include <numeric>
#include <optional>
#include <gtest/gtest.h>

using namespace vintor;

namespace {

using namespace AppTests;

// One open picture as the quit leaves it, watched from outside.
struct Watched {
    QPointer<PictureDocument> document;
    QPointer<PictureWindow> window;
    int willClose = 0;
};

// Acts inside an alert's own loop: once an alert shows, runs meanwhile; once
// ready holds, presses the button titled answer if the alert is still there.
// Any later alert is a failure and is cancelled, so nothing waits for ever.
class WhileAsked {
public:
    WhileAsked(std::function<void()> meanwhile, std::function<bool()> ready, QString answer) {
        QObject::connect(&timer, &QTimer::timeout, [this, meanwhile, ready, answer] {
            auto* up = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!shown) {
                if (!up) return;
                alert = up;
                shown = true;
                meanwhile();
                return;
            }
            if (!answered) {
                // A question still up after ten seconds is cancelled.
                const bool late = ++ticks > 2000;
                if (!ready() && !late) return;
                answered = true;
                if (late) ADD_FAILURE() << "what the question waited for never happened";
                press(alert, late ? "Cancel" : answer);
                return;
            }
            if (up && up != alert) {
                ADD_FAILURE() << "asked again: " << up->text().toStdString();
                press(up, "Cancel");
            }
        });
        timer.start(5);
    }
    bool shown = false;

private:
    static void press(QMessageBox* box, const QString& title) {
        if (!box) return;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == title) button->click();
    }
    QTimer timer;
    QPointer<QMessageBox> alert;
    bool answered = false;
    int ticks = 0;
};

class Quitting : public ::testing::Test {
protected:
    void SetUp() override {
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        savedQuitLoop = AppDelegate::quitLoop;
        AppDelegate::quitLoop = [this] { ++quits; };
        if (const JSON* fore = UserDefaults::standard().object("fore")) storedFore = *fore;
    }
    void TearDown() override {
        closeAllPictures();
        AppDelegate::quitLoop = savedQuitLoop;
        // The colours the windows kept would become the next windows' brush colour.
        if (storedFore)
            UserDefaults::standard().set("fore", *storedFore);
        else
            UserDefaults::standard().remove("fore");
        UIAnswers::queued.clear();
        if (StartWindow::shown) StartWindow::shown->hide();
    }

    // A small picture in a window of its own; the window's closings are counted.
    Watched& open(bool edited = false) {
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(PictureDocument::blank(32, 32, 72, 0xFFFFFFFFu)));
        d->updateChangeCount(edited);
        const size_t index = watched.size();
        Watched& w = watched.emplace_back();
        w.document = d;
        w.window = d->pictureController()->window;
        QObject::connect(d->pictureController(), &PictureWindowController::willClose, [this, index] {
            ++watched[index].willClose;
            closeOrder.push_back(index);
        });
        return w;
    }

    // An unsaved picture with no window, as one still being opened is.
    static PictureDocument* openWithoutWindow() {
        auto document = PictureDocumentController::makeUntitledDocument("");
        PictureDocument* d = document.get();
        PictureDocumentController::shared().addDocument(std::move(document));
        d->updateChangeCount(true);
        return d;
    }

    // Makes the picture's window the active one, as a click on it would.
    static bool bringForward(const Watched& w) {
        w.window->activateWindow();
        return waitUntil([&] { return QApplication::activeWindow() == w.window; }, 5000);
    }

    static bool isOpen(const QPointer<PictureDocument>& d) {
        const auto& open = PictureDocumentController::shared().documents();
        return d && std::find(open.begin(), open.end(), d.data()) != open.end();
    }

    // The end of the event loop as the running program meets it.
    static void loopEnds() { ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection)); }

    std::deque<Watched> watched;
    std::vector<size_t> closeOrder;
    int quits = 0;
    std::function<void()> savedQuitLoop;
    std::optional<JSON> storedFore;
};

// Every order in which n windows can have come forward.
std::vector<std::vector<size_t>> everyOrder(size_t n) {
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<std::vector<size_t>> orders;
    do orders.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
    return orders;
}

// Orders of n windows in which each window is in front once after the others
// came forward upwards and once after they came downwards, so every window
// stands at every place of the list and of the order of coming forward.
std::vector<std::vector<size_t>> coveringOrders(size_t n) {
    std::vector<std::vector<size_t>> orders;
    for (size_t front = 0; front < n; ++front) {
        std::vector<size_t> up, down;
        for (size_t k = 1; k <= n; ++k) {
            up.push_back((front + k) % n);
            down.push_back((front + n - k) % n);
        }
        std::reverse(down.begin(), down.end() - 1);
        orders.push_back(up);
        orders.push_back(down);
    }
    return orders;
}

std::string text(const std::vector<size_t>& order) {
    std::string out;
    for (size_t i : order) out += std::to_string(i) + " ";
    return out;
}

} // namespace

TEST_F(Quitting, EveryPictureClosesOnceAndIsDeletedWhateverTheOrderOfItsWindows) {
    struct Case {
        size_t pictures;
        std::vector<std::vector<size_t>> orders;
    };
    // All 120 orders of five windows would make this test take minutes; five
    // windows go through a covering set of ten.
    const Case cases[] = {{1, everyOrder(1)}, {2, everyOrder(2)}, {3, everyOrder(3)}, {5, coveringOrders(5)}};
    int expectedQuits = 0;
    for (const Case& c : cases) {
        for (const auto& order : c.orders) {
            SCOPED_TRACE(std::to_string(c.pictures) + " pictures, brought forward in the order " + text(order));
            watched.clear();
            closeOrder.clear();
            for (size_t i = 0; i < c.pictures; ++i) open();
            for (size_t i : order) {
                watched[i].document->pictureController()->setForeColour(0xFF000000u | uint32_t(0x112233u * (i + 1)));
                ASSERT_TRUE(bringForward(watched[i]));
            }
            const size_t front = order.back();
            ASSERT_EQ(PictureDocumentController::shared().currentDocument(), watched[front].document);

            EXPECT_TRUE(AppDelegate::terminate());
            EXPECT_EQ(quits, ++expectedQuits);
            EXPECT_TRUE(UIAnswers::asked.empty()) << "nothing unsaved, nothing asked";
            EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
            for (const Watched& w : watched) {
                EXPECT_EQ(w.willClose, 1) << "each window closes once, through its own close";
                ASSERT_FALSE(w.window.isNull()) << "deleted later, not while the quit runs";
                EXPECT_FALSE(w.window->isVisible());
            }
            ASSERT_EQ(closeOrder.size(), c.pictures);
            EXPECT_EQ(closeOrder.back(), front) << "the front window closes last";
            EXPECT_EQ(ToolSettings::load(UserDefaults::standard()).fore, 0xFF000000u | uint32_t(0x112233u * (front + 1)))
                << "so its tool settings are the ones kept";

            // No later turn of the loop comes: its end deletes everything at once.
            loopEnds();
            for (const Watched& w : watched) {
                EXPECT_TRUE(w.document.isNull());
                EXPECT_TRUE(w.window.isNull());
            }
        }
    }
}

TEST_F(Quitting, CancelKeepsEveryPictureOpenAndDontSaveClosesThemAll) {
    open();
    open(true);
    open(true);
    UIAnswers::queued = {2}; // Cancel
    EXPECT_FALSE(AppDelegate::terminate());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(UIAnswers::asked.size(), 1u) << "the walk stops at the first Cancel";
    for (const Watched& w : watched) {
        EXPECT_TRUE(isOpen(w.document));
        EXPECT_EQ(w.willClose, 0);
        EXPECT_TRUE(w.window->isVisible());
    }

    UIAnswers::queued = {1, 1}; // Don't Save, twice
    EXPECT_TRUE(AppDelegate::terminate());
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(UIAnswers::asked.size(), 3u);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    loopEnds();
    for (const Watched& w : watched) {
        EXPECT_EQ(w.willClose, 1);
        EXPECT_TRUE(w.document.isNull());
        EXPECT_TRUE(w.window.isNull());
    }
}

// The crash this guards against: the controller's own end with several pictures still open.
TEST_F(Quitting, TheControllersEndClosesAndDeletesWhatIsStillOpen) {
    open();
    open(true);
    open();
    delete &PictureDocumentController::shared();
    for (const Watched& w : watched) {
        EXPECT_EQ(w.willClose, 1);
        EXPECT_TRUE(w.document.isNull());
        EXPECT_TRUE(w.window.isNull());
    }
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty()) << "a new controller takes its place";
}

TEST_F(Quitting, ThePicturesQuestionIsAnsweredAfterAnotherPathDeletedIt) {
    struct Case {
        const char* answer;
        bool mayClose;
    };
    for (const Case& c : {Case{"Save", true}, Case{"Don't Save", true}, Case{"Cancel", false}}) {
        SCOPED_TRACE(c.answer);
        const QPointer<PictureDocument> d = openWithoutWindow();
        WhileAsked meanwhile([d] { d->close(); }, [d] { return d.isNull(); }, c.answer);
        EXPECT_EQ(d->canClose(), c.mayClose) << "only Cancel still stops what asked";
        EXPECT_TRUE(meanwhile.shown);
        EXPECT_TRUE(d.isNull());
        EXPECT_TRUE(UIAnswers::asked.empty()) << "the question itself was put";
    }
}

// The desktop's close button on a picture window whose question then loses its picture.
TEST_F(Quitting, AWindowDeletedWhileItsQuestionWaitsTakesTheQuestionWithIt) {
    Watched& w = open(true);
    const QPointer<PictureDocument> d = w.document;
    WhileAsked meanwhile([d] { d->close(); }, [d] { return d.isNull(); }, "Save");
    w.window->close();
    EXPECT_TRUE(meanwhile.shown);
    EXPECT_TRUE(w.document.isNull());
    EXPECT_TRUE(w.window.isNull());
    EXPECT_EQ(w.willClose, 1);
}

TEST_F(Quitting, APictureDeletedWhileItsQuitQuestionWaitsIsPassedOver) {
    // With its window, the question goes with it and stops the quit; the rest stays open.
    Watched& asked = open(true);
    Watched& other = open(true);
    {
        const QPointer<PictureDocument> d = asked.document;
        WhileAsked meanwhile([d] { d->close(); }, [d] { return d.isNull(); }, "Don't Save");
        EXPECT_FALSE(AppDelegate::terminate());
        EXPECT_TRUE(meanwhile.shown);
    }
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(asked.document.isNull());
    EXPECT_TRUE(isOpen(other.document));
    EXPECT_EQ(other.willClose, 0);
    closeAllPictures();

    // Without a window, its answer stands and the quit goes on to the next picture.
    const QPointer<PictureDocument> windowless = openWithoutWindow();
    Watched& next = open(true);
    WhileAsked meanwhile(
        [windowless] {
            windowless->close();
            UIAnswers::queued = {1}; // Don't Save, for the next picture
        },
        [windowless] { return windowless.isNull(); }, "Don't Save");
    EXPECT_TRUE(AppDelegate::terminate());
    EXPECT_TRUE(meanwhile.shown);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(UIAnswers::asked.size(), 1u) << "the next picture was still asked";
    EXPECT_EQ(next.willClose, 1);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(Quitting, AQuitAskedForWhileTheQuitsQuestionWaitsIsTheSameQuit) {
    open(true);
    open();
    std::optional<bool> nested;
    WhileAsked meanwhile([&] { QTimer::singleShot(0, [&] { nested = AppDelegate::terminate(); }); },
                         [&] { return nested.has_value(); }, "Don't Save");
    EXPECT_TRUE(AppDelegate::terminate());
    EXPECT_EQ(nested, false);
    EXPECT_EQ(quits, 1);
    for (const Watched& w : watched) EXPECT_EQ(w.willClose, 1);
}

TEST_F(Quitting, TheDesktopsQuitTakesTheSamePath) {
    open();
    open(true);
    UIAnswers::queued = {2}; // Cancel
    QEvent refused(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(quits, 0);
    for (const Watched& w : watched) EXPECT_TRUE(isOpen(w.document));

    UIAnswers::queued = {1}; // Don't Save
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_TRUE(quit.isAccepted());
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(UIAnswers::asked.size(), 2u);
    for (const Watched& w : watched) EXPECT_EQ(w.willClose, 1);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(Quitting, ClosingTheStartWindowWithNothingOpenQuits) {
    StartWindow::showNow();
    StartWindow::shown->close();
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }, 5000));
}

TEST_F(Quitting, AStrokeUnderWayCountsAsAChange) {
    PictureWindowController& c = *open().document->pictureController();
    c.selectTool(c.brushTool.get());
    PointerInfo p;
    p.doc = {4, 4};
    c.tool->down(p);
    p.doc.x = 20;
    c.tool->move(p, true);
    ASSERT_FALSE(watched[0].document->edited()) << "not yet a step";
    UIAnswers::queued = {2}; // Cancel
    EXPECT_FALSE(AppDelegate::terminate());
    EXPECT_EQ(UIAnswers::asked.size(), 1u) << "finished and asked about before anything closed";
    EXPECT_TRUE(isOpen(watched[0].document));
}
