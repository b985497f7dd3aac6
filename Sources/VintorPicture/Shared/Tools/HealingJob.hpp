#pragma once

// One background healing job, shared by the healing tools and Content-Aware
// Fill. The caller copies its inputs (pixels, masks, selection coverage) on
// the main thread and hands over the engine call; the call runs under the
// window's busy sheet while the window is busy and takes no input, and its
// result is written back, invalidated and committed as one undo step on the
// main thread.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <functional>
#include <memory>
#include <string>

namespace vintor {

class ToolHost;

struct HealingJob {
    // The busy sheet's title.
    std::string title = "Healing";
    // The undo step the written result becomes.
    std::string step;
    // The plane the result is written into, at rect's origin.
    std::shared_ptr<Tiles> target;
    RectI rect;
    // When not empty: the only part of rect where the result can differ from the
    // pixels the job was given (a spot heal's marks); only it is written and
    // redrawn, the rest being those pixels again.
    RectI changes;
    // Redrawn once the job ends, whatever its outcome: a tool's marks, left on the
    // canvas meanwhile so that one paint takes them away with the result shown
    // (a paint while the job runs took a processor from it).
    RectI redrawn;
    // When set, the result takes these pixels' transparency (PaintTool::keepAlpha):
    // the target's own pixels over rect, read before the job, for a layer
    // whose transparency is locked.
    std::shared_ptr<const Bitmap32> keepAlphaOf;
    // The engine call, off the main thread on the copies it holds: a bitmap of
    // rect's size. Throws CancelledError when stopped; any other exception's
    // message is the sentence the user reads. progress (0-1, any thread) moves
    // the sheet's bar; a call that reports none ignores it.
    std::function<std::shared_ptr<Bitmap32>(const CancelToken& cancel, const std::function<void(double)>& progress)>
        work;
    // Put before a failure's sentence in the status bar.
    std::string failurePrefix;
    // Main thread, after a stop or a failure and only while target still
    // belongs to the document: for a caller that has already changed the
    // document and must take that back (the Healing Brush's clone paint).
    std::function<void()> undo;
    // Main thread, after the result is written and before the step is
    // committed: whatever else belongs to the same step (a moved selection).
    std::function<void()> written;
};

// Starts the job on the host's window (the window controller for a command);
// returns at once. A stopped job changes
// and shows nothing (beyond undo); a failure shows its sentence in the status
// bar and changes nothing; a result is written only while target still
// belongs to the document, and never once the host is gone.
void runHealingJob(ToolHost& host, HealingJob job);

// Whether the plane is one the document holds: a layer's pixels or mask, an
// alpha channel or the quick mask.
bool planeInDocument(const Document& doc, const Tiles* plane);

} // namespace vintor
