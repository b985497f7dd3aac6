#include "VintorPicture/Panels/Timeline.hpp"

#include "VintorPicture/Controls/Theme.hpp"

namespace vintor {

TimelinePanel::TimelinePanel(QWidget* parent) : QWidget(parent), playing(new TimelinePlayer(this)) {
    Theme::fill(this, Theme::panel());
}
TimelinePanel::~TimelinePanel() = default;

TimelinePlayer& TimelinePanel::player() { return *playing; }

// Frames and cards: being built.
void TimelinePanel::dirty() {}
void TimelinePanel::markCurrent() {}
void TimelinePanel::rebuild() {}
bool TimelinePanel::stopPlayer() { return playing->stop(); }

} // namespace vintor
