#pragma once

// Plays one document's animation in one window: one one-shot precise timer
// per frame, each aimed at the frame's due time.

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Shared/Timeline/FrameAhead.hpp"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vintor {

class DocState;

class TimelinePlayer : public QObject {
    Q_OBJECT
public:
    // What the player waits with: a steady clock and one pending call. The
    // real one is a precise one-shot QTimer, which also fires while a menu is
    // open or a control is dragged; tests give their own.
    class Ticker {
    public:
        virtual ~Ticker() = default;
        // Seconds on a clock that never goes back.
        virtual double now() const = 0;
        // Replaces any pending call by fire, seconds from now.
        virtual void start(double seconds, std::function<void()> fire) = 0;
        virtual void cancel() = 0;
    };

    // The shortest time a frame stays on screen, in seconds.
    static constexpr double shortest = 0.03;

    explicit TimelinePlayer(QObject* parent = nullptr);
    ~TimelinePlayer() override;

    // The window's playback step; the timer calls it while both exist.
    std::function<void()> onStep;
    // Told when stop() replaced the history's current step only to record the
    // frame shown: the step replaced, then its replacement.
    std::function<void(const std::shared_ptr<const DocState>&, const std::shared_ptr<const DocState>&)> onFrameRecorded;
    // The document being played; set at start, cleared by stop().
    std::weak_ptr<Document> doc;
    // Passes completed since playback started.
    int64_t loops = 0;
    // The next frame, made ready while this one shows; dropped by stop().
    FrameAhead ahead;

    // Whether a step is pending.
    bool playing() const;
    // Replaces any pending step by one the delay after the last step's due
    // time (at least 0.03 s).
    void schedule(double delay);
    // Ends playback; the history's current state then holds the frame shown.
    // True when it was playing.
    bool stop();

    // When the pending step is due, on the ticker's clock; none when not playing.
    std::optional<double> due() const;
    // Stops playback and waits with this ticker from now on.
    void setTicker(std::unique_ptr<Ticker> replacement);

private:
    void fire();

    std::unique_ptr<Ticker> ticker;
    std::optional<double> pendingDue;
    double pendingInterval = shortest;
    // The due time of the step that ran last in this playback.
    std::optional<double> lastDue;
    // Counts schedules, so a step that scheduled nothing is told apart.
    uint64_t scheduled = 0;
};

} // namespace vintor
