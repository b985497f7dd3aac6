/*
 * Handles crash reports waiting from earlier runs: approved ones are uploaded in the background,
 * the others are put to the user in one question covering them all. askPending starts the work on
 * a delay, askAbout acts on the answer, and questionDialog and showReport build the windows. The
 * preview and whatIsSent share one path, reading the files and then joining their texts. An upload
 * that fails is marked approved, so it needs no second question.
 */
#include "VintorRelease/Widgets/CrashQuestion.hpp"

#include "VintorRelease/Release.hpp"
#include "VintorRelease/Widgets/FreeTime.hpp"
#include "VintorRelease/Widgets/ReleaseDialog.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QPalette>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <thread>
#include <unistd.h>

namespace vintor::CrashReports {

namespace {

// The readable reports' texts, in order.
std::vector<std::string> crashQuestionTexts(const std::vector<std::string>& reports) {
    // An unreadable file is skipped without a trace, so the result can be shorter than reports;
    // callers that need a count must take it from here.
    std::vector<std::string> texts;
    for (const std::string& path : reports)
        if (auto text = readReport(path)) texts.push_back(std::move(*text));
    return texts;
}

std::string crashQuestionJoin(const std::vector<std::string>& texts) {
    std::string all;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Leaves exactly one blank line whether or not a text ends its last line: "a\n" and "b"
        // give "a\n\nb", and so do "a" and "b".
        if (i > 0) all += !all.empty() && all.back() == '\n' ? "\n" : "\n\n";
        all += texts[i];
    }
    return all;
}

// Sends, then keeps what failed for the next start.
void crashQuestionUpload(const std::vector<std::string>& reports) {
    for (const std::string& failed : sendAll(reports)) approve(failed);
}

} // namespace

void askPending() {
    // A module nobody configured (a test's application) has no reports of its own to offer.
    if (ReleaseApp::testMode() || ReleaseApp::name().empty()) return;
    ReleaseApp::after(2, [] {
        // The lists are read when the timer fires, not at launch. The approved ones go out without
        // waiting for the user, on a copy the detached thread owns.
        const Pending lists = pending();
        // What fails stays approved for the next start.
        if (!lists.approved.empty()) std::thread([approved = lists.approved] { (void)sendAll(approved); }).detach();
        // If whenFree gives up, askAbout never runs, so nothing here approves or deletes these
        // reports.
        if (!lists.ask.empty()) ReleaseApp::whenFree([ask = lists.ask] { askAbout(ask, false); });
    });
}

void askAbout(const std::vector<std::string>& reports, bool crashedNow) {
    if (reports.empty()) return;
    // The test hook gets the same heading the dialog would show, and no window is built.
    const int answer = ReleaseDialog::testAnswer
                           ? ReleaseDialog::testAnswer(ReleaseApp::name() + " " + question)
                           : questionDialog(reports)->runModal();
    // Send is button 0. Don't Send gives 1, and so does the close box, since runModal falls back
    // to the last button's index; both delete the files.
    if (answer != 0) {
        for (const std::string& report : reports) ::unlink(report.c_str());
        return;
    }
    // On this thread the uploads are done, and the failures kept, before the call returns. The
    // background thread takes its own copy of the paths, as the caller's list may be gone by then.
    if (crashedNow || ReleaseDialog::testAnswer) crashQuestionUpload(reports);
    else std::thread([reports] { crashQuestionUpload(reports); }).detach();
}

// The order of the titles matters: askAbout takes index 0 as consent to send.
std::shared_ptr<ReleaseDialog> questionDialog(const std::vector<std::string>& reports) {
    auto dialog = ReleaseDialog::make(ReleaseApp::name(), ReleaseApp::name() + " " + question, {"Send", "Don't Send"}, 520);
    dialog->addText("The report says what went wrong inside the app, and which system and kind of computer it ran on. "
                    "It holds no " + ReleaseApp::contentNoun() +
                        " and no file contents, and names of people, computers and files are left out.",
                    13, false, true, 8);
    // The answer covers every report, so every one is shown; the files are
    // read when asked, as they will be when sent.
    dialog->addButton("Show what's sent", 12, [reports] {
        // The count comes from the texts that could be read, so the heading agrees with what is
        // shown even if a file has vanished.
        const std::vector<std::string> texts = crashQuestionTexts(reports);
        showReport(crashQuestionJoin(texts), true, int(texts.size()));
    });
    // Set before the window is shown, because changing window flags hides a visible Qt window.
    if (QWidget* window = dialog->window()) window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // make sized the window for the heading alone; the text and the button came later.
    dialog->fit();
    return dialog;
}

std::string whatIsSent(const std::vector<std::string>& reports) { return crashQuestionJoin(crashQuestionTexts(reports)); }

std::shared_ptr<ReleaseDialog> showReport(const std::string& text, bool modal, int count) {
    const std::string heading = count > 1 ? "The " + std::to_string(count) +
                                                " crash reports, exactly as they are sent, one after another"
                                          : "The crash report, exactly as it is sent";
    auto dialog = ReleaseDialog::make("What's sent", heading, {"Close"}, 720);
    auto* view = new QPlainTextEdit;
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setFrameShape(QFrame::NoFrame);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(12);
    font.setWeight(QFont::Normal);
    view->setFont(font);
    QPalette colours = view->palette();
    colours.setColor(QPalette::Base, ReleaseDialog::field());
    colours.setColor(QPalette::Window, ReleaseDialog::field());
    colours.setColor(QPalette::Text, ReleaseDialog::text());
    view->setPalette(colours);
    // 672 is the dialog's width of 720 less its side insets of 24 each.
    view->setFixedSize(672, 420);
    view->setPlainText(QString::fromStdString(text));
    QVBoxLayout* body = dialog->body();
    dialog->add(view, body && body->count() > 0 ? 10 : 0, false);
    dialog->textView = view;
    dialog->fit();
    // The modal way returns only after the window is closed, so the caller then gets a closed
    // dialog; the other way returns at once with the window open.
    if (modal) dialog->runModal();
    else dialog->show(true);
    return dialog;
}

} // namespace vintor::CrashReports
