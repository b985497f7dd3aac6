/*
 * Builds and runs the module's dark dialogs: a heading, a body that callers fill, and a row of
 * answer buttons. make creates the window, add and its relatives extend the body, then show opens
 * it freely or runModal blocks in a nested event loop for an answer. Clicks, Return and Escape
 * meet in pressed, which records the result and calls close. The window refers back to its dialog
 * weakly, while the list of shown dialogs owns those on screen. After content changes, fit must
 * run again; show and runModal do so themselves.
 */
#include "VintorRelease/Widgets/ReleaseDialog.hpp"

#include "VintorRelease/Release.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLayoutItem>
#include <QLineEdit>
#include <QMetaObject>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_set>
#include <utility>

namespace vintor {

namespace releasedialogparts {

// Insets of the outer column, the gap between the body and the button row,
// and the spacing of the row.
constexpr int insetTop = 20;
constexpr int insetLeft = 24;
constexpr int insetBottom = 18;
constexpr int insetRight = 24;
constexpr int rowGap = 18;
constexpr int buttonGap = 8;
// Height limit capHeight falls back to when Qt reports no screen at all.
constexpr int noScreenCap = 860;

// The dialog's window. It only forwards the close box and the two keys to
// the dialog, which may be gone already while the window waits for its
// deferred deletion.
class DialogWindow final : public QDialog {
public:
    // Both callbacks are emptied when the dialog is destroyed, so each use tests them first.
    std::function<void()> closeBox;
    std::function<void(bool escape)> key;

protected:
    void closeEvent(QCloseEvent* event) override {
        // The dialog hides the window itself; accepting keeps a quit going
        // that asked every window to close.
        if (closeBox) closeBox();
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Enter on the number pad carries the keypad modifier, which must not make it a different
        // key. Shift, Ctrl and the like do, and fall through to QDialog.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (event->key() == Qt::Key_Escape && plain) {
            if (key) key(true);
            event->accept();
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
            if (key) key(false);
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

    // Escape reaches QDialog through other roads too (a shortcut override);
    // it never closes the window on its own.
    void reject() override {
        if (key) key(true);
    }
};

// Fills all three colour groups, so that an inactive window looks the same and a disabled control
// differs only in its dimmed text.
QPalette darkPalette(const QPalette& base) {
    QPalette p = base;
    const QColor text = ReleaseDialog::text();
    const QColor dim = ReleaseDialog::dim();
    const QColor button(58, 64, 74);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, ReleaseDialog::back());
        p.setColor(group, QPalette::WindowText, off ? dim : text);
        p.setColor(group, QPalette::Base, ReleaseDialog::field());
        p.setColor(group, QPalette::AlternateBase, ReleaseDialog::back());
        p.setColor(group, QPalette::Text, off ? dim : text);
        p.setColor(group, QPalette::PlaceholderText, dim);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, off ? dim : text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Light, button.lighter(140));
        p.setColor(group, QPalette::Midlight, button.lighter(115));
        p.setColor(group, QPalette::Mid, button.darker(130));
        p.setColor(group, QPalette::Dark, button.darker(170));
        p.setColor(group, QPalette::Shadow, QColor(12, 14, 17));
        p.setColor(group, QPalette::Highlight, QColor(54, 110, 196));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, ReleaseDialog::field());
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Link, QColor(110, 166, 255));
    }
    return p;
}

// Sizes are given as the layout's own units, so text keeps its proportion to
// the insets and widths at every screen density, as the rest of the editor's
// chrome does.
QFont fontOf(double size, bool bold) {
    QFont font = QApplication::font();
    // A size of 0 or less, or NaN, becomes 13; others are held between 1 and 512 before rounding,
    // so Qt is not handed a pixel size it rejects.
    font.setPixelSize(static_cast<int>(std::lround(std::clamp(size > 0 ? size : 13.0, 1.0, 512.0))));
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    return font;
}

QLabel* makeLabel(const std::string& text, double size, bool bold, bool dim, int width) {
    auto* label = new QLabel(QString::fromStdString(text));
    // Outside text (report fields, release notes) must never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFont(fontOf(size, bold));
    QPalette p = label->palette();
    const QColor colour = dim ? ReleaseDialog::dim() : ReleaseDialog::text();
    // The disabled group is left alone and keeps the colour it had.
    p.setColor(QPalette::Active, QPalette::WindowText, colour);
    p.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    label->setPalette(p);
    // With the width fixed, a wrapped label has one definite height, which fit relies on.
    label->setFixedWidth(width);
    return label;
}

// A view before its children; children in the order their layouts hold them,
// then any child no layout holds, in creation order.
void walk(QWidget* widget, std::vector<QWidget*>& out, std::unordered_set<QWidget*>& seen);

void walkLayout(QLayout* layout, std::vector<QWidget*>& out, std::unordered_set<QWidget*>& seen) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (!item) continue;
        if (QWidget* w = item->widget())
            walk(w, out, seen);
        else if (QLayout* sub = item->layout())
            walkLayout(sub, out, seen);
    }
}

void walk(QWidget* widget, std::vector<QWidget*>& out, std::unordered_set<QWidget*>& seen) {
    // A widget held by a layout is met twice, once there and once among its parent's children. The
    // first visit sets its place in the order and the second stops here.
    if (!seen.insert(widget).second) return;
    out.push_back(widget);
    if (QLayout* layout = widget->layout()) walkLayout(layout, out, seen);
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Child windows, such as a dialog opened on top of this one, are not part of its contents.
        if (w && !w->isWindow()) walk(w, out, seen);
    }
}

std::vector<QWidget*> widgetsOf(QWidget* window) {
    std::vector<QWidget*> out;
    std::unordered_set<QWidget*> seen;
    // The window may already be deleted; the result is then empty.
    if (window) walk(window, out, seen);
    return out;
}

// The list holds strong references: a dialog opened with show stays alive here even if its caller
// keeps nothing, until close takes it out.
std::vector<std::shared_ptr<ReleaseDialog>>& shownList() {
    // Never destroyed: dialogs still listed at exit must not outlive Qt in a
    // static destructor.
    static auto* list = new std::vector<std::shared_ptr<ReleaseDialog>>;
    return *list;
}

int capHeight(QWidget* window) {
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return noScreenCap;
    // Leaves 40 pixels of the usable height free, so 1040 usable pixels allow a dialog of 1000.
    // The lower bound keeps the limit positive on a tiny screen.
    return std::max(1, screen->availableGeometry().height() - 40);
}

// Uses the window's present size, so fit has to come first. On an area 1920 wide starting at 0, a
// dialog of 520 lands at x = 700.
void centreOnScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    window->move(area.x() + (area.width() - window->width()) / 2, area.y() + (area.height() - window->height()) / 2);
}

// The document window the user works in: the active window, or the window a
// dialog or tool window that is active belongs to.
QWidget* mainWindowOf(QWidget* own) {
    QWidget* w = QApplication::activeWindow();
    // Climbs from a dialog or tool window to the window of its parent until a plain window is
    // found. One without a parent ends the search with null, and place then centres on the screen.
    while (w && w->windowType() != Qt::Window) {
        QWidget* parent = w->parentWidget();
        w = parent ? parent->window() : nullptr;
    }
    if (!w || w == own || !w->isVisible()) return nullptr;
    return w;
}

} // namespace releasedialogparts

// The state behind a dialog. The widgets and layouts in it belong to Qt's parent chain and not to
// this struct, which only points at them.
struct ReleaseDialog::Parts {
    std::string heading;
    std::vector<QPushButton*> buttons;
    // Runs parallel to buttons: entry i tells whether Escape may press button i.
    std::vector<bool> escapes;
    int width = 0;
    // Stays -1 until a button closes the dialog; runModal turns that into a fallback answer.
    int result = -1;
    bool modal = false;
    bool closed = false;
    // Becomes null by itself when Qt deletes the window, so methods test it before use.
    QPointer<releasedialogparts::DialogWindow> window;
    // Belongs to the window, as body does; fit checks the window before touching it.
    QVBoxLayout* outer = nullptr;
    QVBoxLayout* body = nullptr;
    // Points at a loop on runModal's stack, so it is set only while that call is running.
    QEventLoop* loop = nullptr;
    // The actions of buttons added to the body.
    std::vector<QMetaObject::Connection> keep;

    // The width left for content: 48 is the left and right insets of 24 each, so a dialog of 520
    // gives 472. It must change together with them.
    int inner() const { return std::max(1, width - 48); }

    // Signals carry a weak reference, so a connection does not keep the dialog alive. The locked
    // pointer holds it for the length of the call, even if a handler drops the last other one.
    static void press(const std::weak_ptr<ReleaseDialog>& weak, int index) {
        if (auto dialog = weak.lock()) dialog->pressed(index);
    }
    static void key(const std::weak_ptr<ReleaseDialog>& weak, bool escape) {
        if (auto dialog = weak.lock()) dialog->key(escape);
    }
};

// When set, runModal and ask return its answer for the heading and show nothing.
std::function<int(const std::string&)> ReleaseDialog::testAnswer;

// Returns a hidden dialog already sized for its heading and buttons. The index of a title in
// buttons is the answer it stands for, wherever the button is placed in the row.
std::shared_ptr<ReleaseDialog> ReleaseDialog::make(const std::string& title, const std::string& heading,
                                                   const std::vector<std::string>& buttons, int width) {
    using namespace releasedialogparts;
    std::shared_ptr<ReleaseDialog> dialog(new ReleaseDialog);
    dialog->parts = std::make_unique<Parts>();
    Parts& p = *dialog->parts;
    p.heading = heading;
    p.width = std::max(width, 1);
    // The window's callbacks and the button signals capture only this, since a strong reference
    // would keep the dialog alive through its own window.
    const std::weak_ptr<ReleaseDialog> weak = dialog;

    auto* window = new DialogWindow;
    p.window = window;
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setWindowTitle(QString::fromStdString(title));
    window->setPalette(darkPalette(window->palette()));
    window->setAutoFillBackground(true);
    window->setSizeGripEnabled(false);
    window->closeBox = [weak] {
        if (auto d = weak.lock()) d->close();
    };
    window->key = [weak](bool escape) { Parts::key(weak, escape); };
    window->resize(p.width, 120);

    p.outer = new QVBoxLayout(window);
    p.outer->setContentsMargins(insetLeft, insetTop, insetRight, insetBottom);
    p.outer->setSpacing(rowGap);
    // fit sets the window's size; the layout must not force its own.
    p.outer->setSizeConstraint(QLayout::SetNoConstraint);

    p.body = new QVBoxLayout;
    p.body->setSpacing(0);
    p.body->setContentsMargins(0, 0, 0, 0);
    p.outer->addLayout(p.body);

    QLabel* headingLabel = makeLabel(heading, 16, true, false, p.inner());
    p.body->addWidget(headingLabel, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    row->setSpacing(buttonGap);
    row->setContentsMargins(0, 0, 0, 0);
    p.outer->addLayout(row);

    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(QString::fromStdString(buttons[i]), window);
        const int index = static_cast<int>(i);
        // Return always means button 0, whichever button has the focus.
        button->setAutoDefault(false);
        button->setDefault(index == 0);
        QObject::connect(button, &QPushButton::clicked, window, [weak, index] { Parts::press(weak, index); });
        p.buttons.push_back(button);
        // The titles Send and Don't Send give false and true, so Escape presses the second. Button
        // 0 is left out because Return already belongs to it.
        p.escapes.push_back(index != 0 && cancelLike(buttons[i]));
    }
    // From left to right the row holds buttons 2 and up, a stretch, button 1 and button 0. Titles
    // A, B and C thus appear as C, a gap, B, A, with the main answer at the far right.
    for (std::size_t i = 2; i < p.buttons.size(); ++i) row->addWidget(p.buttons[i]);
    row->addStretch(1);
    if (p.buttons.size() > 1) row->addWidget(p.buttons[1]);
    if (!p.buttons.empty()) row->addWidget(p.buttons[0]);

    dialog->fit();
    return dialog;
}

// The window can outlive the dialog until Qt's deferred deletion runs, so its callbacks are cut
// before anything else happens to it.
ReleaseDialog::~ReleaseDialog() {
    if (!parts || !parts->window) return;
    releasedialogparts::DialogWindow* window = parts->window;
    window->closeBox = nullptr;
    window->key = nullptr;
    if (parts->loop) parts->loop->quit();
    // Without an application the window can neither be hidden nor deleted safely.
    if (!QCoreApplication::instance()) return;
    window->hide();
    // This may run inside one of the window's own signals.
    window->deleteLater();
}

// Null once Qt has deleted the window; callers must test it.
QWidget* ReleaseDialog::window() const { return parts->window; }
const std::string& ReleaseDialog::heading() const { return parts->heading; }
const std::vector<QPushButton*>& ReleaseDialog::buttons() const { return parts->buttons; }
QVBoxLayout* ReleaseDialog::body() const { return parts->body; }
int ReleaseDialog::width() const { return parts->width; }
int ReleaseDialog::result() const { return parts->result; }
bool ReleaseDialog::closed() const { return parts->closed; }

QLabel* ReleaseDialog::addText(const std::string& text, double size, bool bold, bool dim, int top) {
    QLabel* label = releasedialogparts::makeLabel(text, size, bold, dim, parts->inner());
    add(label, top, true);
    return label;
}

// Unlike the answer buttons, this one does not close the dialog and is not listed in buttons().
QPushButton* ReleaseDialog::addButton(const std::string& title, int top, std::function<void()> action) {
    auto* button = new QPushButton(QString::fromStdString(title));
    // Otherwise this button would take over Return whenever it had the focus.
    button->setAutoDefault(false);
    // The connection is kept so that close can cut it and free whatever the action captured.
    if (action) parts->keep.push_back(QObject::connect(button, &QPushButton::clicked, button, std::move(action)));
    add(button, top, false);
    return button;
}

// The layout makes the view a child of the window, which then owns it. The window is not resized
// here: a caller that adds to a visible dialog has to call fit afterwards.
void ReleaseDialog::add(QWidget* view, int top, bool fullWidth) {
    if (!view || !parts->body) return;
    if (top > 0) parts->body->addSpacing(top);
    if (fullWidth) view->setFixedWidth(parts->inner());
    parts->body->addWidget(view, 0, Qt::AlignLeft);
}

void ReleaseDialog::show(bool activate) {
    QWidget* w = parts->window;
    // Closing is final: a closed dialog cannot be opened again.
    if (!w || parts->closed) return;
    // The size has to be settled before place, which computes the position from it.
    fit();
    place();
    auto& list = releasedialogparts::shownList();
    auto self = shared_from_this();
    // Listed once even if show is called again; the entry keeps the dialog alive and makes isFree
    // answer no.
    if (std::find(list.begin(), list.end(), self) == list.end()) list.push_back(self);
    // Noted before the window appears, as showing it may move the focus.
    QWidget* before = QApplication::activeWindow();
    const bool wasVisible = w->isVisible();
    // Qt looks at this attribute while showing, so it has to be set before the call to show.
    w->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    w->show();
    if (wasVisible) w->raise();  // a new window maps on top anyway
    if (activate)
        w->activateWindow();
    else if (before && before != w && before->isVisible())
        // Some platforms focus every window they map; keep the user's window key.
        before->activateWindow();
}

// Blocks until the dialog closes and returns the index of the chosen button. On a dialog that is
// closed already it skips the loop and returns the earlier answer.
int ReleaseDialog::runModal() {
    if (testAnswer) return testAnswer(parts->heading);
    // Holds the dialog through the nested loop, where handlers may release every other reference.
    auto self = shared_from_this();
    QWidget* w = parts->window;
    if (w && !parts->closed) {
        fit();
        releasedialogparts::centreOnScreen(w);
        auto& list = releasedialogparts::shownList();
        if (std::find(list.begin(), list.end(), self) == list.end()) list.push_back(self);
        QEventLoop loop;
        // If the window is deleted from outside, close may never be called; without this the loop
        // would not end.
        QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
        // close needs both values to end the loop, so they are set before the window can take
        // input.
        parts->loop = &loop;
        parts->modal = true;
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
        w->activateWindow();
        loop.exec(QEventLoop::DialogExec);
        parts->loop = nullptr;
        parts->modal = false;
        // The window may have been deleted while the loop ran, so the pointer is read afresh.
        if (parts->window) parts->window->setWindowModality(Qt::NonModal);
    }
    if (parts->result >= 0) return parts->result;
    // Closed without a button, the last one counts as the answer: two buttons give 1. With one
    // button or none the answer is 0.
    return parts->buttons.size() <= 1 ? 0 : static_cast<int>(parts->buttons.size()) - 1;
}

// An answer button was clicked, by mouse or through key. onButton may return false to refuse the
// answer, and the dialog then stays open.
void ReleaseDialog::pressed(int index) {
    auto self = shared_from_this();
    if (parts->closed) return;
    if (onButton) {
        auto handler = onButton;  // the handler may replace itself
        if (!handler(index)) return;
    }
    // Stored before close, so that an onClose handler already sees it. If onButton closed the
    // dialog itself, the result is still recorded and the close below returns at once.
    parts->result = index;
    close();
}

// Return aims at button 0, Escape at the first button marked in escapes that is visible and
// enabled. If none qualifies, the key does nothing.
void ReleaseDialog::key(bool escape) {
    auto self = shared_from_this();
    if (parts->closed || !parts->window) return;
    for (std::size_t i = 0; i < parts->buttons.size(); ++i) {
        const bool fits = escape ? parts->escapes[i] : i == 0;
        QPushButton* button = parts->buttons[i];
        if (!fits || !button->isVisibleTo(parts->window) || !button->isEnabled()) continue;
        // A real click, so the key takes the same path through the signal and pressed as the mouse
        // does.
        button->click();
        return;
    }
}

// Ends the dialog once, whichever way it was asked to; without a button press the result stays -1.
void ReleaseDialog::close() {
    if (parts->closed) return;
    // Erasing the list entry below may drop the last other reference; this one carries the dialog
    // to the end of the call.
    auto self = shared_from_this();
    // Set before anything that can call back, so a close from inside onClose returns at the first
    // line.
    parts->closed = true;
    if (parts->modal && parts->loop) parts->loop->quit();
    if (parts->window && QCoreApplication::instance()) parts->window->hide();
    auto& list = releasedialogparts::shownList();
    // Done before onClose, so a handler that asks isFree or opens another dialog no longer finds
    // this one in the list.
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    if (onClose) {
        // A copy, so the handler may replace or clear onClose while it runs.
        auto handler = onClose;
        handler();
    }
    // The handlers, and the actions of added buttons, often hold this dialog;
    // let them go once the current call is over. A closed dialog never shows
    // again, so nothing needs them after.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Weak, so the pending clean-up does not prolong the dialog's life; if it is gone by then,
        // there is nothing to release.
        std::weak_ptr<ReleaseDialog> weak = self;
        QTimer::singleShot(0, app, [weak] {
            if (auto dialog = weak.lock()) {
                dialog->onButton = nullptr;
                dialog->onClose = nullptr;
                for (const auto& connection : dialog->parts->keep) QObject::disconnect(connection);
                dialog->parts->keep.clear();
            }
        });
    }
}

// Sets the height the content needs at the fixed width, up to the screen's limit. The size is
// fixed, so the user cannot change it.
void ReleaseDialog::fit() {
    QWidget* w = parts->window;
    if (!w || !parts->outer) return;
    // Drops cached sizes, so that views added or changed since the last pass are measured.
    parts->outer->invalidate();
    parts->outer->activate();
    // Wrapped labels grow taller as they get narrower, so the height must be asked for at this
    // width; the plain size hint does not take it into account.
    const int wanted = parts->outer->hasHeightForWidth() ? parts->outer->totalHeightForWidth(parts->width)
                                                         : parts->outer->totalSizeHint().height();
    const int height = std::max(1, std::min(wanted, releasedialogparts::capHeight(w)));
    w->setFixedSize(parts->width, height);
}

// Centres across the user's window, 80 pixels below its top edge. For a frame at x = 100 and 1200
// wide, a dialog of 520 goes to 100 + 340 = 440.
void ReleaseDialog::place() {
    QWidget* w = parts->window;
    if (!w) return;
    if (QWidget* main = releasedialogparts::mainWindowOf(w)) {
        const QRect frame = main->frameGeometry();
        w->move(frame.x() + (frame.width() - w->frameGeometry().width()) / 2, frame.y() + 80);
    } else {
        releasedialogparts::centreOnScreen(w);
    }
}

// Texts in layout order, beginning with the heading. Hidden widgets are included, button titles
// are not.
std::vector<std::string> ReleaseDialog::allTexts() const {
    std::vector<std::string> out;
    for (QWidget* w : releasedialogparts::widgetsOf(parts->window)) {
        if (auto* label = qobject_cast<QLabel*>(w))
            out.push_back(label->text().toStdString());
        else if (auto* field = qobject_cast<QLineEdit*>(w))
            out.push_back(field->text().toStdString());
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            out.push_back(plain->toPlainText().toStdString());
        else if (auto* rich = qobject_cast<QTextEdit*>(w))
            out.push_back(rich->toPlainText().toStdString());
    }
    return out;
}

// Follows the layout and not the answer indexes: the crash question gives Show what's sent, Don't
// Send, Send.
std::vector<std::string> ReleaseDialog::allButtonTitles() const {
    std::vector<std::string> out;
    for (QWidget* w : releasedialogparts::widgetsOf(parts->window))
        if (auto* button = qobject_cast<QAbstractButton*>(w)) out.push_back(button->text().toStdString());
    return out;
}

int ReleaseDialog::ask(const std::string& heading, const std::string& message, const std::vector<std::string>& buttons) {
    // Asked before make, so a test answer creates no window at all.
    if (testAnswer) return testAnswer(heading);
    auto dialog = make(ReleaseApp::name(), heading, buttons, 520);
    // An empty message adds neither a label nor its gap.
    if (!message.empty()) dialog->addText(message, 13, false, true, 8);
    return dialog->runModal();
}

// The live list itself: showing or closing a dialog changes it, so copy it before a loop that may
// do either.
const std::vector<std::shared_ptr<ReleaseDialog>>& ReleaseDialog::shown() { return releasedialogparts::shownList(); }

// These four colours are shared by the palette, the labels and the report view, so a change here
// reaches them all.
QColor ReleaseDialog::back() { return QColor(38, 43, 51); }
QColor ReleaseDialog::field() { return QColor(29, 33, 39); }
QColor ReleaseDialog::text() { return QColor::fromRgbF(0.92f, 0.92f, 0.92f); }
QColor ReleaseDialog::dim() { return QColor::fromRgbF(0.62f, 0.62f, 0.62f); }

// Tells make which titles Escape may press. The match is exact, including case, so a button titled
// "cancel" would not qualify.
bool ReleaseDialog::cancelLike(const std::string& title) {
    static const char* const titles[] = {"Cancel", "Close", "Later", "Don't Send", "OK"};
    return std::any_of(std::begin(titles), std::end(titles), [&](const char* t) { return title == t; });
}

} // namespace vintor
