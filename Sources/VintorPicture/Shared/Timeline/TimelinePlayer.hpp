#pragma once

// Plays one document's animation in one window: one one-shot precise timer
// per frame, each aimed at the frame's due time.

#include "VintorEngine/Model/Document.hpp"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

namespace vintor {

class TimelinePlayer : public QObject {
    Q_OBJECT
public:
    explicit TimelinePlayer(QObject* parent = nullptr);
    ~TimelinePlayer() override;

    // The window's playback step; the timer calls it while both exist.
    std::function<void()> onStep;
    // The document being played; set at start, cleared by stop().
    std::weak_ptr<Document> doc;
    // Passes completed since playback started.
    int64_t loops = 0;

    // Whether a step is pending.
    bool playing() const;
    // Replaces any pending step by one the delay after the last step's due
    // time (at least 0.03 s).
    void schedule(double delay);
    // Ends playback; the history's current state then holds the frame shown.
    // True when it was playing.
    bool stop();
};

} // namespace vintor
