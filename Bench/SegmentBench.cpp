// The automatic selections' engine.
//   grabcut         the graph cut alone on a 512 x 341 working image with the object
//                   selection's box prior (0.7 inside, 0.02 outside), against OpenCV's
//                   grabCut from the same box (5 iterations, started from the rectangle);
//                   the peer reports the overlap of the two masks as iou
//   select_subject  Select Subject's engine on a 24-megapixel picture, end to end. No other
//                   program does this work, so there is no peer: the target is absolute.

#include "SegmentPictures.hpp"
#include "VintorEngine/Segment/GraphCut.hpp"
#include "VintorEngine/Segment/Subject.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

using namespace vintor;

void grabcut(benchmark::State& state) {
    const auto small = bench::grabcutSmall();
    const RectI box = bench::grabcutBox(*small);
    SharedBuffer<float> prior(small->w * small->h, 0.02f);
    for (int64_t y = box.y; y < box.bottom(); ++y)
        for (int64_t x = box.x; x < box.right(); ++x) prior[y * small->w + x] = 0.7f;
    CancelToken cancel;
    int64_t front = 0;
    for (auto _ : state) {
        const auto mask = Segment::grabCut(*small, prior, cancel, nullptr);
        front = 0;
        if (mask)
            for (bool b : *mask) front += b ? 1 : 0;
        benchmark::ClobberMemory();
    }
    state.counters["front"] = double(front);
    state.SetLabel("peer=peer_opencv_grabcut");
}
BENCHMARK(grabcut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

constexpr int64_t subjectWidth = 6000, subjectHeight = 4000;

void select_subject(benchmark::State& state) {
    static const Bitmap32 photo(subjectWidth, subjectHeight, bench::objectPicture(subjectWidth, subjectHeight));
    CancelToken cancel;
    SelectionPtr found;
    for (auto _ : state) {
        found = Segment::subject(photo, cancel, nullptr);
        benchmark::DoNotOptimize(found.get());
        benchmark::ClobberMemory();
    }
    // How well the object was found, coverage 128 and up against the ellipse.
    int64_t both = 0, either = 0;
    for (int64_t y = 0; found && y < subjectHeight; y += 4)
        for (int64_t x = 0; x < subjectWidth; x += 4) {
            const bool a = found->a[y * subjectWidth + x] >= 128, b = bench::onObject(x, y, subjectWidth, subjectHeight);
            both += a && b ? 1 : 0;
            either += a || b ? 1 : 0;
        }
    state.counters["iou"] = either > 0 ? double(both) / double(either) : 0.0;
}
BENCHMARK(select_subject)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
