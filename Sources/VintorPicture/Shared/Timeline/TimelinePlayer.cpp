#include "VintorPicture/Shared/Timeline/TimelinePlayer.hpp"

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/History.hpp"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace vintor {

namespace {

class PreciseTicker final : public TimelinePlayer::Ticker {
public:
    PreciseTicker() {
        clock.start();
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
    }

    double now() const override { return double(clock.nsecsElapsed()) / 1e9; }

    void start(double seconds, std::function<void()> fire) override {
        timer.stop();
        QObject::disconnect(connection);
        arm(now() + (std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0)), std::move(fire));
    }

    void cancel() override {
        timer.stop();
        QObject::disconnect(connection);
    }

private:
    // The event loop wakes in whole milliseconds, up to one after the timer's time: the
    // timer comes a little early and the rest is slept, so each step starts at its due
    // time and frames follow each other evenly.
    static constexpr double slept = 0.002;

    void arm(double due, std::function<void()> fire) {
        connection = QObject::connect(&timer, &QTimer::timeout, &timer, [this, due, fire = std::move(fire)] {
            const double left = due - now();
            if (left > slept) {
                // Woken well before its time: wait again rather than sleep long.
                QObject::disconnect(connection);
                arm(due, fire);
                return;
            }
            if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
            fire();
        });
        const double ms = std::floor((due - now() - slept) * 1000);
        const double most = double(std::numeric_limits<int>::max());
        timer.start(int(std::clamp(ms, 0.0, most)));
    }

    QElapsedTimer clock;
    QTimer timer;
    QMetaObject::Connection connection;
};

} // namespace

TimelinePlayer::TimelinePlayer(QObject* parent) : QObject(parent), ticker(std::make_unique<PreciseTicker>()) {}

TimelinePlayer::~TimelinePlayer() {
    ticker->cancel();
    ahead.drop();
}

bool TimelinePlayer::playing() const { return pendingDue.has_value(); }

std::optional<double> TimelinePlayer::due() const { return pendingDue; }

void TimelinePlayer::setTicker(std::unique_ptr<Ticker> replacement) {
    if (!replacement) return;
    stop();
    ticker->cancel();
    ticker = std::move(replacement);
}

void TimelinePlayer::schedule(double delay) {
    ticker->cancel();
    ++scheduled;
    const double interval = std::isnan(delay) ? shortest : std::max(delay, shortest);
    const double now = ticker->now();
    // Aimed at the due time rather than counted from now, so the work of a
    // step does not lengthen every frame. A due time already past fires at once.
    const double due = (lastDue && pendingDue ? *lastDue : now) + interval;
    pendingDue = due;
    pendingInterval = interval;
    ticker->start(std::max(due - now, 0.0), [this] { fire(); });
}

void TimelinePlayer::fire() {
    if (!pendingDue) return;
    // A step more than a frame late counts afresh from now, instead of
    // hurrying through the frames it missed.
    const double now = ticker->now();
    lastDue = now - *pendingDue > pendingInterval ? now : *pendingDue;
    const uint64_t before = scheduled;
    QPointer<TimelinePlayer> self(this);
    if (onStep) onStep();
    // A step that neither went on nor stopped leaves nothing pending: playback has ended.
    if (self && scheduled == before && pendingDue) stop();
}

bool TimelinePlayer::stop() {
    ahead.drop();
    if (!pendingDue) return false;
    ticker->cancel();
    pendingDue.reset();
    lastDue.reset();
    if (std::shared_ptr<Document> played = doc.lock()) {
        History& history = played->history();
        const DocStatePtr state = history.current();
        if (state && state->animation && played->animation &&
            state->animation->current != played->animation->current) {
            history.amend();
            if (const auto told = onFrameRecorded) told(state, history.current());
        }
    }
    doc.reset();
    return true;
}

} // namespace vintor
