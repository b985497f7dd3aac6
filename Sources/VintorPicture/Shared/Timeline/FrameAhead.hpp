#pragma once

// The frame after the one on screen, made ready on a worker while that one
// shows: its layers copied and moved, and its picture composed, so that showing
// it is a swap.

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Render/Display.hpp"

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace vintor {

// How far below the window's thread the worker runs.
inline constexpr int aheadNice = 10;

class FrameAhead {
public:
    struct Ready {
        std::shared_ptr<PreparedFrame> frame;
        std::shared_ptr<Display::Whole> picture;
    };

    FrameAhead() = default;
    FrameAhead(const FrameAhead&) = delete;
    FrameAhead& operator=(const FrameAhead&) = delete;
    ~FrameAhead();

    // Starts making frame index of the document's animation ready, in place of
    // any other; nothing when the animation cannot prepare it.
    void start(Document& doc, int64_t index);
    // What was made ready for index, waiting for the worker to end; none when the
    // worker was making another frame, nothing, or failed.
    std::optional<Ready> take(int64_t index);
    // Waits for the worker and forgets what it made.
    void drop();
    // Keeps the levels a display gave back for the next frame to be composed into.
    void reuse(Display::Whole& given);

private:
    int64_t index = -1;
    std::vector<std::shared_ptr<DisplayBitmap>> spare;
    std::future<Ready> job;
};

} // namespace vintor
