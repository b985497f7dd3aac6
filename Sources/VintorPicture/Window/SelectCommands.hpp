#pragma once

// What the Select menu's commands share with the rest of the window; the
// commands themselves run through Commands (Cmd::selectAll ...).

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Model/Selection.hpp"

#include <functional>
#include <memory>
#include <utility>

namespace vintor {

class Bitmap32;
class PictureWindowController;

namespace SelectMenu {

// The picture Grow and Similar sample: the painted plane, or the composite
// while a mask is edited or nothing can be painted.
std::shared_ptr<Bitmap32> selectionImage(const PictureWindowController& window);

// Select > Refine Edge…: the sheet with its live preview, then one step
// "Refine Edge" (a selection, or a mask on the active layer).
void refineEdge(PictureWindowController& window);
// The stored edge width and smoothness, held to the sheet's ranges; 12 and 30
// when none is stored.
std::pair<double, double> refineStartValues();
// What refines the selection for the previews and the final run; tests put
// their own in. Segment::refine when empty.
extern std::function<SelectionPtr(const Bitmap32& picture, const Selection& selection, double radius, double smooth,
                                  const CancelToken& cancel)>
    refineRunner;

} // namespace SelectMenu

} // namespace vintor
