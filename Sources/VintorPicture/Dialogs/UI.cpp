/*
 * Puts messages and questions to the user as alerts, or settles them without one. The question
 * functions share one path: an answer waiting in UIAnswers under the message text comes first,
 * then leftUnanswered settles the call in self-check mode, and after that makeAlert builds a
 * message box. runAlert blocks until the box is answered and reports 1000 plus the button's place,
 * while tellOn opens the box as a sheet and returns. The beep counter stands apart from this path.
 */
#include "VintorPicture/Dialogs/UI.hpp"

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/SheetPlacement.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <atomic>

namespace vintor::UI {

namespace {

// The alert with its buttons, the first the default and the Escape one by
// escapePlace; not shown yet.
QMessageBox* makeAlert(const std::string& message, const std::string& informative,
                       const std::vector<std::string>& titles, QWidget* parent,
                       std::vector<QAbstractButton*>& buttons) {
    // The caller sees to the deletion: runAlert deletes the box itself, tellOn lets it go on
    // closing.
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::NoIcon);
    box->setText(QString::fromStdString(message));
    box->setInformativeText(QString::fromStdString(informative));
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, Theme::bg());
    palette.setColor(QPalette::WindowText, Theme::text());
    box->setPalette(palette);

    const int64_t escape = escapePlace(titles);
    for (size_t i = 0; i < titles.size(); ++i) {
        // The first place is tested before the Escape one, so a lone "OK", which is both, gets the
        // accept role.
        const auto role = i == 0                   ? QMessageBox::AcceptRole
                          : int64_t(i) == escape ? QMessageBox::RejectRole
                                                 : QMessageBox::ActionRole;
        QPushButton* button = box->addButton(QString::fromStdString(titles[i]), role);
        button->setFocusPolicy(Qt::StrongFocus);
        buttons.push_back(button);
    }
    // escapePlace gives 0 for an empty list too, so neither front() nor the index may be used
    // without this test.
    if (!buttons.empty()) {
        box->setDefaultButton(static_cast<QPushButton*>(buttons.front()));
        box->setEscapeButton(buttons[size_t(escape)]);
    }
    return box;
}

// Runs the alert and gives the platform's result: 1000 for the first
// button, 1001 for the second and so on.
int64_t runAlert(const std::string& message, const std::string& informative, const std::vector<std::string>& titles,
                 QWidget* parent) {
    std::vector<QAbstractButton*> buttons;
    // Held weakly: the window it belongs to may be deleted while it waits, and
    // takes the alert with it.
    const QPointer<QMessageBox> alert = makeAlert(message, informative, titles, parent, buttons);
    alert->setWindowModality(Qt::ApplicationModal);
    const int64_t escape = escapePlace(titles);
    alert->exec();
    // Gone unanswered with its window: taken as Escape.
    if (!alert) return 1000 + escape;

    // buttons has the order of titles, so the position found is the place: the second of three
    // gives 1 and the result 1001. An alert closed without one of these buttons counts as Escape.
    const auto clicked = std::find(buttons.begin(), buttons.end(), alert->clickedButton());
    const int64_t place = clicked == buttons.end() ? escape : int64_t(clicked - buttons.begin());
    // Without this the alert would stay with its parent, or for good when it has none.
    delete alert.data();
    return 1000 + place;
}

} // namespace

// To be called after UIAnswers::take has found nothing, since each call in self-check mode records
// a failure.
bool leftUnanswered(const std::string& title) {
    if (!SelfCheck::active()) return false;
    SelfCheck::fail("a question was left unanswered: " + title);
    return true;
}

// The title must match "Cancel" exactly, and the first match wins: {"Save", "Cancel", "Discard"}
// gives 1, {"Yes", "No"} gives 1 as the last place.
int64_t escapePlace(const std::vector<std::string>& buttons) {
    if (buttons.empty()) return 0;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == "Cancel") return int64_t(i);
    return int64_t(buttons.size()) - 1;
}

bool confirm(const std::string& message, const std::string& informative, const std::string& okTitle,
             QWidget* parent) {
    if (const auto answer = UIAnswers::take(message)) return UIAnswers::confirmFrom(*answer);
    if (leftUnanswered(message)) return false;
    // okTitle stands first, so accepting is 1000; the Cancel button's place gives 1001 and false.
    return runAlert(message, informative, {okTitle, "Cancel"}, parent) == 1000;
}

int64_t choose(const std::string& message, const std::string& informative, const std::vector<std::string>& buttons,
               QWidget* parent) {
    const int64_t count = int64_t(buttons.size());
    if (const auto answer = UIAnswers::take(message)) {
        // A place past the buttons would index beyond the caller's choices.
        if (count < 1 || *answer < 0) return 0;
        // With three buttons a prepared 7 becomes 2, the last place; a negative one has already
        // become 0.
        return *answer >= count ? count - 1 : *answer;
    }
    // Comes before the test for an empty list, so a question without buttons is still recorded as
    // a failure in self-check mode.
    if (leftUnanswered(message)) return escapePlace(buttons);
    if (count < 1) return 0;
    return UIAnswers::choiceFromResult(runAlert(message, informative, buttons, parent), count);
}

void tell(const std::string& message, const std::string& informative, const std::function<void()>& then,
          QWidget* parent) {
    // Just the presence of a prepared answer counts, so a prepared 0 dismisses the message as well
    // as a 1.
    if (!UIAnswers::take(message) && !leftUnanswered(message)) runAlert(message, informative, {"OK"}, parent);
    if (then) then();
}

void tellOn(const std::string& message, const std::string& informative, QWidget* window) {
    if (!window) return tell(message, informative);
    if (UIAnswers::take(message) || leftUnanswered(message)) return;
    std::vector<QAbstractButton*> buttons;
    QMessageBox* sheet = makeAlert(message, informative, {"OK"}, window, buttons);
    // Nothing waits for this sheet to close, so it has to delete itself.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    SheetPlacement::open(*sheet);
}

namespace {
std::atomic<int64_t> beepsSounded{0};
} // namespace

void beep() {
    // Relaxed order is enough, as the count guards no other data.
    beepsSounded.fetch_add(1, std::memory_order_relaxed);
    QApplication::beep();
}

int64_t beepCount() { return beepsSounded.load(std::memory_order_relaxed); }

} // namespace vintor::UI
