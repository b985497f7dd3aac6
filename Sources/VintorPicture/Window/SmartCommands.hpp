#pragma once

// The selections the window finds for the user: Select > Subject, Sky and
// Focus Area, Select > Modify > Smooth, and Layer > Remove Background. The
// searches run in the background under the busy sheet; each ends as one
// titled step, a message in the status bar, or silently when stopped.

#include <cstdint>
#include <optional>

namespace vintor {

class PictureWindowController;

namespace SmartMenu {

void selectSubject(PictureWindowController& window);
void removeBackground(PictureWindowController& window);
void selectSky(PictureWindowController& window);
void focusArea(PictureWindowController& window);
void smoothSelection(PictureWindowController& window);

// Finishes the tool; false, with the refusal in the status bar, while the quick mask is on.
bool readyOutsideQuickMask(PictureWindowController& window);

// Focus Area's in-focus range: the next played-back number (within 0-100),
// else asked for and recorded; none when cancelled.
std::optional<double> focusRange(PictureWindowController& window);

// Remove Background's edge radius: the picture's shorter side over 250, at least 4.
double backgroundEdgeRadius(int64_t width, int64_t height);

} // namespace SmartMenu

} // namespace vintor
