#pragma once

// The animation timeline.

#include <QWidget>

namespace vintor {

class PictureWindowModel;

class TimelinePanel : public QWidget {
    Q_OBJECT
public:
    explicit TimelinePanel(QWidget* parent = nullptr);
    PictureWindowModel* host = nullptr;
    bool shown = false;
    double wantedHeight = 180;
    // A coalesced rebuild.
    void dirty();
    void rebuild();
    // Stops playback; true when it was playing.
    bool stopPlayer();
};

} // namespace vintor
