/*
 * Searches widget trees for controls and answers dialogs that block their caller. A DialogAnswer
 * keeps its state in a shared Looks object, whose single-shot timer calls look; each look either
 * answers, gives up or starts the timer again. The event loop has to turn for a look to run, be it
 * the dialog's own loop or the one waitEnded turns.
 */
#include "VintorPicture/SelfTest/DialogAnswers.hpp"

#include "VintorPicture/SelfTest/SelfTestInput.hpp"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace vintor::SelfTest {

std::vector<QLineEdit*> editableFields(QWidget* root) {
    std::vector<QLineEdit*> editable;
    for (QLineEdit* field : viewsOf<QLineEdit>(root))
        if (!field->isReadOnly()) editable.push_back(field);
    return editable;
}

QAbstractButton* buttonTitled(QWidget* root, const QString& title) {
    for (QAbstractButton* candidate : viewsOf<QAbstractButton>(root))
        if (candidate->text() == title) return candidate;
    return nullptr;
}

bool pressButton(QWidget* root, const QString& title) {
    QAbstractButton* found = buttonTitled(root, title);
    if (found) found->click();
    return found != nullptr;
}

void cancelDialog(QDialog* dialog) {
    if (!dialog) return;
    const auto buttons = dialog->findChildren<QPushButton*>();
    if (buttons.size() < 2) return dialog->reject();
    for (QPushButton* button : buttons)
        if (button->text() == "Cancel") return button->click();
    buttons[1]->click();
}

QMessageBox* alertOver(QWidget* window) {
    // A null window matches no box here, which leaves only the modal fallback below.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top);
            box && box->isVisible() && window && box->parentWidget() && box->parentWidget()->window() == window)
            return box;
    return modal<QMessageBox>();
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto firstLook = std::chrono::milliseconds(300);
constexpr auto nextLook = std::chrono::milliseconds(100);

} // namespace

struct DialogAnswer::Looks {
    DialogAnswer::Find finder;
    DialogAnswer::Answer answer;
    Clock::time_point limit;
    QTimer timer;
    bool answered = false;
    bool ended = false;

    void look() {
        QWidget* shown = finder ? finder() : nullptr;
        if (shown && shown->isVisible()) {
            // Ended before the answer runs: a loop it turns must not look again.
            timer.stop();
            answered = ended = true;
            if (answer) answer(shown);
            return;
        }
        // The limit is tested only after the finder, so a dialog found by a late look is still
        // answered: with 0 seconds, the first look at 0.3 s still counts.
        if (Clock::now() >= limit) {
            timer.stop();
            ended = true;
            return;
        }
        timer.start(nextLook);
    }
};

DialogAnswer::DialogAnswer(Find finder, Answer answer, double seconds) : looks(std::make_shared<Looks>()) {
    // Held to 0 to 1200 s: a negative limit acts as 0, and 5000 becomes 1200.
    const double limit = std::clamp(seconds, 0.0, 1200.0);
    looks->finder = std::move(finder);
    looks->answer = std::move(answer);
    looks->limit = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    looks->timer.setSingleShot(true);
    Looks* held = looks.get();
    // The slot holds a plain pointer: a shared one would sit in the timer that Looks itself owns
    // and keep Looks alive for good.
    QObject::connect(&looks->timer, &QTimer::timeout, &looks->timer, [held] { held->look(); });
    looks->timer.start(firstLook);
}

// The copy of looks taken in waitEnded can outlive this object, so the timer is stopped here and
// not left to the release of the pointer.
DialogAnswer::~DialogAnswer() { looks->timer.stop(); }

bool DialogAnswer::answered() const { return looks->answered; }

bool DialogAnswer::ended() const { return looks->ended; }

bool DialogAnswer::waitEnded() {
    const double left = std::chrono::duration<double>(looks->limit - Clock::now()).count();
    // A look is due at most 0.3 s after the limit; the margin covers a slow turn of the loop.
    const std::shared_ptr<Looks> held = looks;
    // With 4 s left this waits up to 5 s; once the limit has passed, 1 s.
    wait(std::max(0.0, left) + 1.0, [held] { return held->ended; });
    return looks->answered;
}

} // namespace vintor::SelfTest
