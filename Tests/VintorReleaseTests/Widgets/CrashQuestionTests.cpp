// The crash question: what each answer does to the reports, and the windows
// that say what is sent.

#include "VintorRelease/Release.hpp"
#include "VintorRelease/Checks/TestServer.hpp"
#include "VintorRelease/Widgets/CrashQuestion.hpp"
#include "VintorRelease/Widgets/ReleaseDialog.hpp"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace vintor {

namespace {

namespace fs = std::filesystem;

// Sorting makes comparisons independent of the order in which the file system lists entries. With
// the error_code form a missing folder gives an empty list instead of an exception, so an empty
// result also fits a folder that does not exist.
std::vector<std::string> questionNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The number goes into both the message and the time (n = 3 gives 1709647632), so no two reports
// are alike and a mixed-up order shows. Quotes, ellipsis and umlaut take several bytes in UTF-8,
// so comparing texts also checks the encoding. Tests call this again to get the expected text of a
// file written earlier.
std::string questionReport(int n) {
    return CrashReports::build(CrashReports::ErrorInfo {"SIGSEGV", "Fehler “" + std::to_string(n) + "” … ü", "frame"},
                               "a fatal signal (the app closed)", "2.0", 1709647629 + n, SystemReport::Facts {});
}

class CrashQuestionTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vintor-crashquestion-XXXXXX";
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array. When an assertion fails here, googletest skips the test body but still runs
        // TearDown.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        folder = dir / "Crash reports";
        fs::create_directories(folder);
        ReleaseApp::configure("Vintorcraft Picture", "1.0", "com.vintorcraft.picture", "https://example.org/feed.json",
                              (dir / "data").string(), true);
        server = TestServer::start();
        ASSERT_NE(server, nullptr);
        ReleaseApp::setTest("VINTOR_TEST_CRASH_FOLDER", folder.string());
        ReleaseApp::setTest("VINTOR_TEST_CRASH_URL", server->url("api/crash-report"));
    }
    // The hook set by answer holds this fixture's pointer, so it has to be cleared before the
    // fixture goes. The server is null when SetUp stopped early, hence the check. The app's
    // settings outlive a single test and are put back before the folder is removed.
    void TearDown() override {
        ReleaseDialog::testAnswer = nullptr;
        if (server) server->stop();
        ReleaseApp::clearTests();
        ReleaseApp::configure("", "", "", "", "/tmp", false);
        fs::remove_all(dir);
    }
    // Three reports, newest first as pending lists them.
    std::vector<std::string> threeReports() {
        std::vector<std::string> paths;
        // Counting down makes index 0 report 3 and index 2 report 1, which the tests rely on when
        // they pick single paths. The names are fixed, so a second call writes the same three
        // files again.
        for (int n = 3; n >= 1; --n) {
            const fs::path path = folder / ("20240305-14070" + std::to_string(n) + "-000.json");
            // The temporary stream closes at the end of this statement, so the file is complete
            // before its path is handed out.
            std::ofstream(path, std::ios::binary) << questionReport(n);
            paths.push_back(path.string());
        }
        return paths;
    }
    // Answers the dialogs without a window. The index is that of the pressed button, 0 being Send,
    // and the headings pile up until a test clears them, so their number is the number of
    // questions asked.
    void answer(int index) {
        ReleaseDialog::testAnswer = [this, index](const std::string& heading) {
            headings.push_back(heading);
            return index;
        };
    }
    void answerPosts(int status) {
        server->setOnPost([status](const std::string&) { return std::pair<int, std::string>(status, "{}"); });
    }

    fs::path dir, folder;
    std::shared_ptr<TestServer> server;
    std::vector<std::string> headings;
};

const std::string questionHeading = "Vintorcraft Picture closed unexpectedly. Send a crash report to Vintorcraft?";

} // namespace

TEST_F(CrashQuestionTest, AnyAnswerButSendDeletesEveryReportUnsent) {
    // Don't Send, and closing the window, which counts as the last button.
    for (int index : {1, 2}) {
        SCOPED_TRACE(index);
        // The list lasts through both passes; without clearing it the second pass would find two
        // headings.
        headings.clear();
        answer(index);
        CrashReports::askAbout(threeReports(), false);
        EXPECT_EQ(headings, std::vector<std::string> {questionHeading}) << "asked once for all three";
        EXPECT_TRUE(questionNames(folder).empty());
    }
    // Checked after the loop, so one look covers both answers.
    EXPECT_TRUE(server->posts().empty());
}

TEST_F(CrashQuestionTest, SendUploadsEveryReportAndKeepsTheFailuresApproved) {
    answer(0);
    answerPosts(500);
    CrashReports::askAbout(threeReports(), false);
    // A failed upload renames the report from .json to .send.json. That suffix carries the
    // consent: the next check finds all three among the approved ones.
    EXPECT_EQ(questionNames(folder), (std::vector<std::string> {"20240305-140701-000.send.json",
                                                                 "20240305-140702-000.send.json",
                                                                 "20240305-140703-000.send.json"}));
    EXPECT_EQ(CrashReports::lastSendError(), std::optional<std::string>("answered 500"));
    EXPECT_EQ(CrashReports::pending().approved.size(), 3u) << "sent again unasked at the next start";

    // The second round starts without the first round's .send.json files, so the empty folder
    // expected below speaks only for the new reports.
    fs::remove_all(folder);
    fs::create_directories(folder);
    answerPosts(200);
    const std::vector<std::string> reports = threeReports();
    // The reports hold the log's tail, which the deleted report adds to.
    const std::string third = questionReport(3), first = questionReport(1);
    // The byte C3 opens a two-byte sequence and needs a byte from 80 to BF after it; the bracket
    // is 28, so the text is invalid.
    std::ofstream(reports[1], std::ios::trunc | std::ios::binary) << "\xC3(";  // not UTF-8: cannot be sent
    CrashReports::askAbout(reports, false);
    EXPECT_EQ(questionNames(folder), std::vector<std::string> {}) << "what can never be sent is not kept to resend";
    const auto posts = server->posts();
    // The server keeps the posts of both rounds: three answered with 500, then two with 200. The
    // invalid report was never posted, so indexes 3 and 4 are reports 3 and 1.
    ASSERT_EQ(posts.size(), 5u);
    EXPECT_EQ(posts[3].body, third);
    EXPECT_EQ(posts[4].body, first);
    // The optional holds an empty string, which differs from having no value. The report that
    // could not be sent leaves no error behind here.
    EXPECT_EQ(CrashReports::lastSendError(), std::optional<std::string>(""));
    CrashReports::askAbout({}, false);
    // Two questions for two rounds with reports; the call with an empty list added none.
    EXPECT_EQ(headings.size(), 2u) << "nothing to ask about asks nothing";
}

TEST_F(CrashQuestionTest, WhatIsSentHoldsEveryReadableReportExactly) {
    const std::vector<std::string> reports = threeReports();
    EXPECT_EQ(CrashReports::whatIsSent(reports),
              questionReport(3) + "\n" + questionReport(2) + "\n" + questionReport(1));
    EXPECT_EQ(CrashReports::whatIsSent({reports[2]}), questionReport(1));
    std::ofstream(reports[0], std::ios::trunc | std::ios::binary) << "no line feed";
    // A text without a final line feed gets one before the separating line feed, hence two in a
    // row.
    EXPECT_EQ(CrashReports::whatIsSent(reports), "no line feed\n\n" + questionReport(2) + "\n" + questionReport(1));
    // A file that cannot be read is skipped together with its separator, so the text does not
    // begin with an empty line.
    EXPECT_EQ(CrashReports::whatIsSent({(folder / "gone.json").string(), reports[1]}), questionReport(2));
    EXPECT_EQ(CrashReports::whatIsSent({(folder / "gone.json").string()}), "") << "an unreadable file shows nothing";
}

TEST_F(CrashQuestionTest, TheReportWindowShowsTheTextInAFixedWidthFont) {
    const std::string text = questionReport(7);
    // The count only chooses the heading; the text is shown as passed in.
    for (int count : {1, 3}) {
        auto dialog = CrashReports::showReport(text, false, count);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->heading(), count == 1 ? "The crash report, exactly as it is sent"
                                                : "The 3 crash reports, exactly as they are sent, one after another");
        EXPECT_EQ(dialog->width(), 720);
        QPlainTextEdit* view = dialog->textView;
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->toPlainText().toStdString(), text);
        EXPECT_TRUE(view->isReadOnly());
        EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
        // 672 is the dialog's width of 720 less an inset of 24 on each side.
        EXPECT_EQ(view->size(), QSize(672, 420));
        // QFontInfo describes the font really in use, while QFont would only repeat what was asked
        // for.
        EXPECT_TRUE(QFontInfo(view->font()).fixedPitch());
        EXPECT_EQ(view->font().pointSizeF(), 12.0);
        EXPECT_EQ(view->palette().color(QPalette::Base), ReleaseDialog::field());
        EXPECT_EQ(view->palette().color(QPalette::Text), ReleaseDialog::text());
        // This fixture's TearDown closes no dialogs, and other tests expect the list of shown ones
        // to be empty.
        dialog->close();
    }
}

TEST_F(CrashQuestionTest, TheQuestionSaysWhatTheReportHoldsAndOffersItsAnswers) {
    auto dialog = CrashReports::questionDialog(threeReports());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->heading(), questionHeading);
    EXPECT_EQ(dialog->width(), 520);
    ASSERT_NE(dialog->window(), nullptr);
    EXPECT_EQ(dialog->window()->windowTitle().toStdString(), "Vintorcraft Picture");
    EXPECT_EQ(dialog->allTexts(),
              (std::vector<std::string> {questionHeading,
                                         "The report says what went wrong inside the app, and which system and kind of "
                                         "computer it ran on. It holds no pictures and no file contents, and names of "
                                         "people, computers and files are left out."}));
    // Titles are read from left to right, so Send, which is button 0, comes last.
    EXPECT_EQ(dialog->allButtonTitles(), (std::vector<std::string> {"Show what's sent", "Don't Send", "Send"}));
    EXPECT_TRUE(dialog->window()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(ReleaseDialog::shown().empty()) << "built, not shown";
}

// The window "Show what's sent" opens, read while its modal loop runs.
struct ShownReport {
    std::string heading;
    // No value means the window had no text view, an empty string that the view was empty. The
    // test with an unreadable file needs that difference.
    std::optional<std::string> text;
};

ShownReport pressShowWhatIsSent(const std::shared_ptr<ReleaseDialog>& question) {
    QPushButton* show = nullptr;
    if (!question->window()) return {};
    for (QPushButton* button : question->window()->findChildren<QPushButton*>())
        if (button->text() == "Show what's sent") show = button;
    if (!show) return {};
    ShownReport seen;
    // The click below does not return until the report window closes, so the reading has to be
    // queued first. The timer fires inside the modal loop, takes the newest shown dialog, copies
    // its texts and closes it, which lets the click return.
    QTimer::singleShot(0, [&seen] {
        if (ReleaseDialog::shown().empty()) return;
        const std::shared_ptr<ReleaseDialog> window = ReleaseDialog::shown().back();
        seen.heading = window->heading();
        if (window->textView) seen.text = window->textView->toPlainText().toStdString();
        window->close();
    });
    show->click();
    return seen;
}

TEST_F(CrashQuestionTest, ShowWhatIsSentShowsEveryReportTheAnswerCovers) {
    const std::vector<std::string> reports = threeReports();
    ShownReport all = pressShowWhatIsSent(CrashReports::questionDialog(reports));
    EXPECT_EQ(all.heading, "The 3 crash reports, exactly as they are sent, one after another");
    EXPECT_EQ(all.text, questionReport(3) + "\n" + questionReport(2) + "\n" + questionReport(1));

    ShownReport one = pressShowWhatIsSent(CrashReports::questionDialog({reports[1]}));
    EXPECT_EQ(one.heading, "The crash report, exactly as it is sent");
    EXPECT_EQ(one.text, questionReport(2)) << "byte for byte the body of its upload";

    ShownReport unreadable = pressShowWhatIsSent(CrashReports::questionDialog({(folder / "gone.json").string()}));
    EXPECT_EQ(unreadable.heading, "The crash report, exactly as it is sent");
    EXPECT_EQ(unreadable.text, std::optional<std::string>(""));
    EXPECT_TRUE(ReleaseDialog::shown().empty());
}

// Runs the event loop until done holds, for at most ten seconds.
bool questionWaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) {
        QEventLoop turn;
        QTimer::singleShot(50, &turn, &QEventLoop::quit);
        turn.exec();
    }
    return done();
}

TEST_F(CrashQuestionTest, AskPendingAsksOnceAfterLaunchButNotInTestMode) {
    // The question waits for an active application.
    QWidget front;
    front.show();
    front.activateWindow();
    questionWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    answer(1);
    threeReports();
    CrashReports::askPending();
    // Past the moment the question would come.
    questionWaitFor([clock = std::make_shared<QElapsedTimer>()] {
        if (!clock->isValid()) clock->start();
        return clock->elapsed() > 2500;
    });
    EXPECT_EQ(questionNames(folder).size(), 3u) << "in test mode nothing is asked";
    EXPECT_TRUE(headings.empty());
    // Outside test mode the reports live in the data folder.
    ReleaseApp::configure("Vintorcraft Picture", "1.0", "com.vintorcraft.picture", "https://example.org/feed.json",
                          (dir / "data").string(), false);
    const fs::path dataReports = dir / "data" / "Crash reports";
    fs::create_directories(dataReports);
    std::ofstream(dataReports / "20240305-140709-123.json", std::ios::binary) << questionReport(9);
    CrashReports::askPending();
    // The answer set earlier, index 1, still applies. The question comes later from the event
    // loop, so the test waits for the deletion instead of checking at once.
    EXPECT_TRUE(questionWaitFor([&] { return questionNames(dataReports).empty(); })) << "Don't Send deletes it";
    EXPECT_EQ(headings, std::vector<std::string> {questionHeading}) << "asked once";
    EXPECT_TRUE(server->posts().empty());
}

} // namespace vintor
