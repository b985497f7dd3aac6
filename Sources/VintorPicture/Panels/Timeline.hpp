#pragma once

// The Timeline under the canvas: the empty state, or the frame cards above a
// row of controls.

#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Shared/Timeline/TimelinePlayer.hpp"

#include <QWidget>

namespace vintor {

class PictureWindowModel;

class TimelinePanel : public QWidget, public TimelineStrip {
    Q_OBJECT
public:
    explicit TimelinePanel(QWidget* parent = nullptr);
    ~TimelinePanel() override;
    PictureWindowModel* host = nullptr;
    // Whether the strip shows for the host's document.
    bool shown = false;
    // 156 with an animation, else 52.
    double wantedHeight = 52;

    TimelinePlayer& player() override;
    // A rebuild 0.12 s after the last call.
    void dirty() override;
    void markCurrent() override;
    void rebuild();
    // Stops playback; true when it was playing.
    bool stopPlayer();

private:
    TimelinePlayer* playing;
};

} // namespace vintor
