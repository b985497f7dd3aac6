#include "VintorPicture/Shared/Timeline/TimelinePlayer.hpp"

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/History.hpp"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>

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
        connection = QObject::connect(&timer, &QTimer::timeout, &timer, std::move(fire));
        // Whole milliseconds rounded up, so a step never comes before its due time.
        const double ms = std::ceil(std::max(seconds, 0.0) * 1000);
        const double most = double(std::numeric_limits<int>::max());
        timer.start(int(std::isnan(ms) ? 0 : std::min(ms, most)));
    }

    void cancel() override {
        timer.stop();
        QObject::disconnect(connection);
    }

private:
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
