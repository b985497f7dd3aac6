/*
 * Shows a small busy window for an open that drags on. showSoon starts a one-shot timer, show
 * builds the window if the work is still going, and close marks the work done and removes the
 * window. The done flag is what joins the timer to close: a timer that fires afterwards finds it
 * set and does nothing.
 */
#include "VintorPicture/Dialogs/OpeningNotice.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Controls/Theme.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace vintor {

int64_t OpeningNotice::shownCount = 0;

std::shared_ptr<OpeningNotice> OpeningNotice::make(std::string name) {
    return std::make_shared<OpeningNotice>(std::move(name));
}

OpeningNotice::OpeningNotice(std::string name) : name(std::move(name)) {}

OpeningNotice::~OpeningNotice() = default;

void OpeningNotice::showSoon(double seconds) {
    // Seconds become whole milliseconds, so 0.25 gives 250. A negative delay becomes 0, and the
    // upper limit keeps the value within what the int below can hold.
    const int64_t ms = std::clamp<int64_t>(roundInt(seconds * 1000), 0, INT32_MAX);
    // shared_from_this needs the notice to be owned by a shared_ptr already, as make arranges.
    // With qApp as context, the step is dropped if the application object goes first.
    QTimer::singleShot(int(ms), qApp, [self = shared_from_this()] {
        if (!self->done) self->show();
    });
}

void OpeningNotice::show() {
    // One window per notice, however often it is asked.
    if (panel) return;
    auto window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    // The window must not take the keyboard from the one the user is working in.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setFocusPolicy(Qt::NoFocus);
    window->setWindowTitle("Opening");
    Theme::fill(window.get(), Theme::bg());

    auto* row = new QWidget;
    auto* stack = new QHBoxLayout(row);
    stack->setSpacing(10);
    stack->setContentsMargins(18, 16, 18, 16);
    // A busy indicator: a bar with no range keeps moving.
    auto* busy = new QProgressBar;
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 12);
    stack->addWidget(busy);
    stack->addWidget(
        Theme::label(QString::fromStdString("Opening \u201C" + name + "\u201D\u2026"), 12, Theme::text()));

    setDarkContent(window.get(), row);
    window->resize(320, 64);
    // The final size has to be settled before the frame is measured for centring.
    window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    panel = std::move(window);
    ++shownCount;
}

void OpeningNotice::close() {
    // Set even when no window exists yet, since the timer may still be waiting.
    done = true;
    if (panel) panel->hide();
    panel.reset();
}

} // namespace vintor
