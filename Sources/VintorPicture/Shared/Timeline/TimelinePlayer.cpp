#include "VintorPicture/Shared/Timeline/TimelinePlayer.hpp"

namespace vintor {

// Being built.
TimelinePlayer::TimelinePlayer(QObject* parent) : QObject(parent) {}
TimelinePlayer::~TimelinePlayer() = default;
bool TimelinePlayer::playing() const { return false; }
void TimelinePlayer::schedule(double) {}
bool TimelinePlayer::stop() { return false; }

} // namespace vintor
