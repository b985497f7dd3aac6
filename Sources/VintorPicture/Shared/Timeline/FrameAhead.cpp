#include "VintorPicture/Shared/Timeline/FrameAhead.hpp"

#include "VintorEngine/Model/Document.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <exception>

namespace vintor {

FrameAhead::~FrameAhead() { drop(); }

void FrameAhead::start(Document& doc, int64_t frame) {
    drop();
    if (!doc.animation) return;
    std::shared_ptr<PreparedFrame> prepared = doc.animation->prepare(doc, frame);
    if (!prepared) return;
    index = prepared->index;
    const int64_t width = doc.width(), height = doc.height();
    // The worker holds only the copies, never the document or a window.
    // Levels still held elsewhere (a navigator's picture) are never written over.
    std::vector<std::shared_ptr<DisplayBitmap>> into;
    for (auto& level : spare) into.push_back(level.use_count() == 1 ? std::move(level) : nullptr);
    spare.clear();
    job = std::async(std::launch::async, [prepared, width, height, into = std::move(into)]() mutable {
        // A thread of its own for each frame (std::async's way here), so lowering it lowers
        // no one else: the window's thread then keeps its core when it has work, where it
        // would share it with this one and miss a frame's time. The pool's threads it
        // shares the tiles with keep their priority. A refusal leaves it as it was.
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), aheadNice);
        prepared->finish();
        return Ready{prepared, Display::composeWhole(prepared->layers, width, height, std::move(into))};
    });
}

std::optional<FrameAhead::Ready> FrameAhead::take(int64_t frame) {
    if (!job.valid()) return std::nullopt;
    const bool wanted = frame == index;
    index = -1;
    try {
        Ready ready = job.get();
        if (wanted) return ready;
    } catch (const std::exception&) {
        // Out of memory on the worker: the frame is shown the slow way.
    }
    return std::nullopt;
}

void FrameAhead::drop() {
    if (job.valid()) job.wait();
    job = {};
    index = -1;
    spare.clear();
}

void FrameAhead::reuse(Display::Whole& given) { spare = std::move(given.levels); }

} // namespace vintor
