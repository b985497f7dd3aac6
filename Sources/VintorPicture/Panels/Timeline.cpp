#include "VintorPicture/Panels/Timeline.hpp"

#include "VintorPicture/Controls/Theme.hpp"

namespace vintor {

TimelinePanel::TimelinePanel(QWidget* parent) : QWidget(parent) {
    Theme::fill(this, Theme::panel());
}

// Frames and playback arrive with the animation's own work.
void TimelinePanel::dirty() {}
void TimelinePanel::rebuild() {}
bool TimelinePanel::stopPlayer() { return false; }

} // namespace vintor
