#pragma once

// The Refine Edge sheet: the edge width, the smoothness and whether the result
// stays a selection or becomes a layer mask, in a settings sheet with a live
// preview. It only asks and reports; the command previews and applies.

#include <cstdint>
#include <functional>

namespace vintor {

class PictureWindowModel;

namespace RefineEdgeSheet {

struct Handlers {
    // A new edge width (1-150) or smoothness (0-100), as the slider gives it.
    std::function<void(double)> setWidth;
    std::function<void(double)> setSmooth;
    // 0 keeps a selection, 1 makes a layer mask.
    std::function<void(int64_t)> setOutput;
    // Asks for a preview of the present values; isOpen answers whether the
    // sheet is still the window's active sheet when the result arrives.
    std::function<void(std::function<bool()> isOpen)> preview;
    // Preview switched off: the preview goes, the sheet stays.
    std::function<void()> hide;
    // true for OK, false for Cancel; once, after the sheet has closed.
    std::function<void(bool ok)> done;
};

// Shows the sheet over the host's window as its active sheet and asks for the
// first preview at once. Nothing happens when the host has no window.
void run(double radius, double smooth, PictureWindowModel* host, Handlers handlers);

} // namespace RefineEdgeSheet

} // namespace vintor
