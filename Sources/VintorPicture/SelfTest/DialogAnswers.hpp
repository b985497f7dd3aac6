#pragma once

// Finding the controls of a panel, sheet or dialog without knowing its
// layout, and answering a dialog that runs modally from inside a check, which
// is blocked in the dialog's own loop meanwhile. Every look is bounded: a
// dialog that never comes leaves its answer unused at the limit, so the check
// fails instead of waiting. They write nothing to the report. Main thread only.

#include <QApplication>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QDialog;
class QLineEdit;
class QMessageBox;
class QString;

namespace vintor::SelfTest {

// Every view of the class (or a subclass) under the root, the root included,
// depth first with each view before its children, hidden ones too; windows of
// their own parented inside (dialogs, pop-ups) are not part of the tree.
// Empty for no root.
template <class T>
std::vector<T*> viewsOf(QWidget* root) {
    std::vector<T*> found;
    if (!root) return found;
    std::vector<QWidget*> open{root};
    while (!open.empty()) {
        QWidget* view = open.back();
        open.pop_back();
        if (auto* typed = qobject_cast<T*>(view)) found.push_back(typed);
        const QObjectList& children = view->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (auto* child = qobject_cast<QWidget*>(*it); child && !child->isWindow()) open.push_back(child);
    }
    return found;
}

// The fields under the root a user can type into, in view order.
std::vector<QLineEdit*> editableFields(QWidget* root);
// The first button under the root with that title; null for none.
QAbstractButton* buttonTitled(QWidget* root, const QString& title);
// A click on that button; false when there is none.
bool pressButton(QWidget* root, const QString& title);
// Ends the dialog as Cancel does: its "Cancel" button, else its second
// button, else a rejection when it has fewer than two.
void cancelDialog(QDialog* dialog);

// The modal widget now up when it is of the class; null otherwise.
template <class T>
T* modal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}
// The message box shown over the window (one whose parent is in it), else the
// modal one when it is a message box; null for none.
QMessageBox* alertOver(QWidget* window);

// An answer prepared for a dialog the check is about to open. From 0.3 s on
// and then every 0.1 s it asks the finder for the dialog; the first one found
// shown is handed to the answer, once, and no later dialog is. The looks are
// timers, so they run inside the dialog's modal loop. They stop at the limit
// (seconds from the start) and when the answer goes out of scope, so an answer
// never reaches what the check has let go.
class DialogAnswer {
public:
    using Find = std::function<QWidget*()>;
    using Answer = std::function<void(QWidget*)>;

    DialogAnswer(Find finder, Answer answer, double seconds = 10);
    ~DialogAnswer();
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;

    // Whether the answer has been called.
    bool answered() const;
    // Answered, or the limit passed with no dialog found.
    bool ended() const;
    // Turns the event loop until ended; whether it was answered.
    bool waitEnded();

private:
    struct Looks;
    std::shared_ptr<Looks> looks;
};

} // namespace vintor::SelfTest
