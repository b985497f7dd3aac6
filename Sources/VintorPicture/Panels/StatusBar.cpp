#include "VintorPicture/Panels/StatusBar.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

namespace vintor {

namespace {

// Every message the bar shows, for whoever diagnoses a session from outside:
// QT_LOGGING_RULES="vintorcraft.status.info=true" prints them on standard error.
Q_LOGGING_CATEGORY(statusMessages, "vintorcraft.status", QtWarningMsg)

// Geometry of the two lines, in points.
constexpr int statusMargin = 12;
constexpr int statusLineTop = 4;
constexpr int statusLineHeight = 16;
constexpr int infoWidth = 330;

} // namespace

StatusBar::StatusBar(QWidget* parent) : FilledView(Theme::panel(), parent) {
    topLine = true;
    hintLabel = Theme::label("", 11, Theme::dim());
    infoText = Theme::label("", 11, Theme::dim());
    infoText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hintLabel->setParent(this);
    infoText->setParent(this);
    clock.now = [] { return std::chrono::steady_clock::now(); };
    // Qt's timers run on the monotonic clock; a precise timer never fires
    // early. The bar as context drops the work once the bar is gone.
    clock.after = [this](std::chrono::milliseconds delay, std::function<void()> work) {
        QTimer::singleShot(delay, Qt::PreciseTimer, this, std::move(work));
    };
    place();
}

void StatusBar::setClock(StatusClock newClock) { clock = std::move(newClock); }

void StatusBar::setHint(const QString& hint) {
    // The same hint again is no step of the user's: a standing note stays over it.
    if (standing && hint != lastHint) standing = false;
    lastHint = hint;
    // A message keeps the line; its restore brings back the newest hint.
    if (showingToast()) return;
    showHint();
}

void StatusBar::toast(const QString& message, bool good) {
    standing = false;
    // Set at once: callers read the line right after the call.
    hintLabel->setText(message);
    Theme::tint(hintLabel, good ? Theme::green() : Theme::text());
    place();
    qCInfo(statusMessages).noquote() << message;
    toastUntil = clock.now() + hold;
    const uint64_t serial = ++toasts;
    QPointer<StatusBar> self(this);
    clock.after(restoreDelay, [self, serial] {
        if (self) self->restore(serial);
    });
}

void StatusBar::standingNote(const QString& message) {
    hintLabel->setText(message);
    Theme::tint(hintLabel, Theme::text());
    place();
    qCInfo(statusMessages).noquote() << message;
    standing = true;
    // The restores of earlier messages find a newer one on the line.
    ++toasts;
}

void StatusBar::restore(uint64_t serial) {
    // The newest message's own restore always ends it, even if the clock
    // disagrees; an older one ends it only once its time is up.
    if (serial != toasts && showingToast()) return;
    toastUntil = StatusClock::Time::min();
    showHint();
}

bool StatusBar::showingToast() const { return standing || clock.now() < toastUntil; }

void StatusBar::showHint() {
    hintLabel->setText(lastHint);
    Theme::tint(hintLabel, Theme::dim());
    place();
}

void StatusBar::setInfo(const QString& info) {
    infoText->setText(info);
    place();
}

QString StatusBar::message() const { return hintLabel->text(); }

QString StatusBar::info() const { return infoText->text(); }

void StatusBar::resizeEvent(QResizeEvent* event) {
    FilledView::resizeEvent(event);
    place();
}

void StatusBar::place() {
    const int w = width();
    // The info line ends 12 points from the right; the message line runs from
    // 12 points in to 12 points before it.
    const int infoX = w - statusMargin - infoWidth;
    infoText->setGeometry(infoX, statusLineTop, infoWidth, statusLineHeight);
    int hintWidth = std::max(0, infoX - 2 * statusMargin);
    // A longer text may run on over the part of the info line its
    // right-aligned text leaves empty, keeping 12 points from that text.
    if (QFontMetrics(hintLabel->font()).horizontalAdvance(hintLabel->text()) > hintWidth) {
        const QString info = infoText->text();
        const int infoUsed =
            info.isEmpty() ? 0 : std::min(infoWidth, QFontMetrics(infoText->font()).horizontalAdvance(info));
        hintWidth = std::max(hintWidth, w - 3 * statusMargin - infoUsed);
    }
    hintLabel->setGeometry(statusMargin, statusLineTop, hintWidth, statusLineHeight);
    // Whatever is still cut off can be read whole in the line's tip.
    const auto* eliding = qobject_cast<const ElidingLabel*>(hintLabel);
    const bool cut = eliding && eliding->shownText() != hintLabel->text();
    hintLabel->setToolTip(cut ? hintLabel->text() : QString());
}

} // namespace vintor
