#include "VintorPicture/Timeline.hpp"

#include "VintorPicture/Theme.hpp"

namespace vintor {

TimelinePanel::TimelinePanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::panel());
    setPalette(palette);
}

// Frames and playback arrive with the animation's own work.
void TimelinePanel::dirty() {}
void TimelinePanel::rebuild() {}
bool TimelinePanel::stopPlayer() { return false; }

} // namespace vintor
