#pragma once

// The strip along the bottom of a picture window: the message line (the active
// tool's hint, or a short message from a command) and the info line (pointer
// position, zoom and picture size, written by the window controller).

#include "VintorPicture/Controls/Theme.hpp"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

class QLabel;
class QResizeEvent;

namespace vintor {

// The status bar's sense of time: one monotonic clock that both tells the time
// and runs work after a delay. A message's end and the hint's return are both
// measured on it, so setting the wall clock back cannot keep a message up.
struct StatusClock {
    using Time = std::chrono::steady_clock::time_point;
    std::function<Time()> now;
    // Runs work on the main thread once delay has passed on the same clock.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> after;
};

class StatusBar : public FilledView {
    Q_OBJECT
public:
    // How long a message owns the line, and when its restore runs: a little
    // later, so the newest message's restore always finds it over.
    static constexpr std::chrono::milliseconds hold{4000};
    static constexpr std::chrono::milliseconds restoreDelay{4050};

    explicit StatusBar(QWidget* parent = nullptr);

    // Records the active tool's hint; shows it at once unless a message shows,
    // in which case it comes back when the message ends.
    void setHint(const QString& hint);
    // Shows a message at once for four seconds, green when good (completed
    // saves and exports), in the text colour otherwise; the newest one wins.
    void toast(const QString& message, bool good);
    // Shows what opening the picture could not do, in the text colour, with no
    // end of its own: it keeps the line until a newer message, or a hint other
    // than the one it covers (another tool, the tool's next step), takes it.
    void standingNote(const QString& message);
    void setInfo(const QString& info);

    QString message() const;
    QString info() const;
    // Whether a message (rather than the hint) owns the line.
    bool showingToast() const;
    bool showingStandingNote() const { return standing; }
    QLabel* messageLabel() const { return hintLabel; }
    QLabel* infoLabel() const { return infoText; }

    // Replaces the clock (tests run messages on a clock of their own).
    void setClock(StatusClock clock);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void restore(uint64_t serial);
    void showHint();
    void place();

    QLabel* hintLabel = nullptr;
    QLabel* infoText = nullptr;
    StatusClock clock;
    // Until when the current message owns the line, on clock.
    StatusClock::Time toastUntil = StatusClock::Time::min();
    // Counts messages, so a restore knows whether its message is the newest.
    uint64_t toasts = 0;
    bool standing = false;
    QString lastHint;
};

} // namespace vintor
