#include "VintorPicture/Window/TimelineCommands.hpp"

#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor::TimelineCommands {

// Being built.
void createFrameAnimation(PictureWindowController&) {}
void newFrame(PictureWindowController&) {}
void deleteFrame(PictureWindowController&) {}
void selectFrame(PictureWindowController&, int64_t) {}
int64_t tweenFrames(PictureWindowController&, Animation::TweenWith, int64_t, bool, bool) { return 0; }
void setFrameDelay(PictureWindowController&, int64_t, double) {}
void setLoops(PictureWindowController&, int64_t) {}
void playAnimation(PictureWindowController&) {}
void playStep(PictureWindowController&) {}
void reverseFrames(PictureWindowController&) {}
void makeFramesFromLayers(PictureWindowController&) {}
void deleteAnimation(PictureWindowController&) {}
void tweenDialog(PictureWindowController&) {}
void askFrameDelay(PictureWindowController&, int64_t, double) {}
void timelineCommand(PictureWindowController&, Timeline::Command) {}
void frameMoved(Document&, const Layer&, int64_t, int64_t) {}
void toggleTimeline() {}

} // namespace vintor::TimelineCommands
