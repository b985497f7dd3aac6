#pragma once

// The frame commands of a window: each change of the animation is one undo
// step with its own title; showing another frame amends the present state.

#include "VintorEngine/Model/Animation.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"

#include <cstdint>

namespace vintor {

class PictureWindowController;

namespace TimelineCommands {

void createFrameAnimation(PictureWindowController& window);
void newFrame(PictureWindowController& window);
void deleteFrame(PictureWindowController& window);
// The index wrapped into the frames; no step.
void selectFrame(PictureWindowController& window, int64_t index);
// The frames added.
int64_t tweenFrames(PictureWindowController& window, Animation::TweenWith with, int64_t count, bool position,
                    bool opacity);
void setFrameDelay(PictureWindowController& window, int64_t index, double seconds);
void setLoops(PictureWindowController& window, int64_t loops);
// Play, or Stop while playing.
void playAnimation(PictureWindowController& window);
// One playback step; the player's timer calls it.
void playStep(PictureWindowController& window);
void reverseFrames(PictureWindowController& window);
void makeFramesFromLayers(PictureWindowController& window);
void deleteAnimation(PictureWindowController& window);
// Tween…: refuses in the status bar or opens the Tween dialog.
void tweenDialog(PictureWindowController& window);
void askFrameDelay(PictureWindowController& window, int64_t index, double from);
void timelineCommand(PictureWindowController& window, Timeline::Command command);
// After a command moved a layer's pixels itself: every frame keeps its place.
void frameMoved(Document& doc, const Layer& layer, int64_t dx, int64_t dy);
// Window > Timeline: hidden in every picture window when this window shows it,
// else shown in every one.
void toggleTimeline(PictureWindowController& window);

} // namespace TimelineCommands

} // namespace vintor
