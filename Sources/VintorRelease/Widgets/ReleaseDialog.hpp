#pragma once

// The release module's one dialog: a dark window with a bold heading, a
// column of texts, views and extra buttons, and a row of buttons at the
// bottom (button 0 rightmost, button 1 left of it, the rest at the left
// edge). Runs modally with the pressed button's index as result, or stays
// open beside the pictures and reports presses through handlers. Main thread
// only.
//
// The dialog owns its window. A dialog may be let go inside its own handlers:
// a press keeps it alive until the press is over, and the window itself is
// deleted on a later turn of the event loop.

#include <QColor>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vintor {

class ReleaseDialog : public std::enable_shared_from_this<ReleaseDialog> {
public:
    // Builds the window (hidden) and fits it. width is the content's width.
    static std::shared_ptr<ReleaseDialog> make(const std::string& title, const std::string& heading,
                                               const std::vector<std::string>& buttons, int width);
    ~ReleaseDialog();
    ReleaseDialog(const ReleaseDialog&) = delete;
    ReleaseDialog& operator=(const ReleaseDialog&) = delete;

    // Changing its window flags (say, to keep it on top) hides a shown
    // window; set them before show.
    QWidget* window() const;
    const std::string& heading() const;
    const std::vector<QPushButton*>& buttons() const;
    QVBoxLayout* body() const;
    int width() const;
    int result() const;  // -1 until a button closed the dialog

    // Asked before a bottom-row button closes the dialog; false keeps it open.
    std::function<bool(int index)> onButton;
    // Told once when the dialog closes.
    std::function<void()> onClose;
    // A text view a caller put into the dialog, for self-checks to read.
    QPlainTextEdit* textView = nullptr;

    QLabel* addText(const std::string& text, double size, bool bold, bool dim, int top);
    QPushButton* addButton(const std::string& title, int top, std::function<void()> action);
    void add(QWidget* view, int top, bool fullWidth);

    // A closed dialog is not shown again: callers make a new one.
    void show(bool activate);
    // A closed dialog returns its answer at once instead of waiting forever.
    int runModal();
    void close();
    bool closed() const;
    void fit();
    void place();

    std::vector<std::string> allTexts() const;
    std::vector<std::string> allButtonTitles() const;

    // A ready-made modal question titled with the product name, 520 wide.
    static int ask(const std::string& heading, const std::string& message, const std::vector<std::string>& buttons);

    // Self-checks: answers every modal question by its heading; none otherwise.
    static std::function<int(const std::string& heading)> testAnswer;
    // The dialogs on screen, each once.
    static const std::vector<std::shared_ptr<ReleaseDialog>>& shown();

    static QColor back();   // 38, 43, 51
    static QColor field();  // 29, 33, 39
    static QColor text();   // white at 0.92
    static QColor dim();    // white at 0.62
    static bool cancelLike(const std::string& title);  // Cancel, Close, Later, Don't Send, OK

    struct Parts;

private:
    ReleaseDialog() = default;
    void pressed(int index);
    void key(bool escape);
    std::unique_ptr<Parts> parts;
};

} // namespace vintor
