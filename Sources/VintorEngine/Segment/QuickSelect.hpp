#pragma once

// The engine behind the Quick Selection brush: the picture is studied once
// (superpixels on a working copy, their graph, a label and an edge mix per
// picture pixel) and every stroke then cuts the region graph, not the pixels.

#include "VintorEngine/Core/Allocation.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Segment/MaxFlow.hpp"
#include "VintorEngine/Segment/SegmentGraph.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vintor {

class QuickSelect final {
public:
    using Point = std::pair<double, double>;
    // One flag per region.
    using Flags = std::vector<uint8_t>;

    // The cut of a stroke could not be worked out (the solver failed); no
    // selection comes from it.
    class SolveFailed : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Studies the picture; a picture with no pixels gives the empty engine.
    explicit QuickSelect(const Bitmap32& picture);
    QuickSelect(const QuickSelect&) = delete;
    QuickSelect& operator=(const QuickSelect&) = delete;

    // The old selection with what the stroke paints over grown to its edges;
    // always W x H unless the old one is returned unchanged. Throws SolveFailed
    // (or what the solver threw) when the cut fails.
    SelectionPtr add(const SelectionPtr& old, const std::vector<Point>& stroke, double radius) const;
    // The old selection less what the stroke names; null when nothing stays.
    SelectionPtr subtract(const SelectionPtr& old, const std::vector<Point>& stroke, double radius) const;

    // The steps of a stroke.
    std::optional<Flags> seeds(const std::vector<Point>& stroke, double radius) const;
    std::vector<float> coverage(const SelectionPtr& old) const;
    std::vector<float> geodesic(const Flags& seeds) const;
    std::vector<Segment::Vec4> spread(const std::vector<int32_t>& regions, int64_t most) const;
    static float nearest(const Segment::Vec4& v, const std::vector<Segment::Vec4>& samples);
    std::optional<Flags> grow(const SelectionPtr& old, const std::vector<Point>& stroke, double radius,
                              bool subtracting) const;
    SelectionPtr paint(const SelectionPtr& old, const Flags& taken, bool subtracting) const;

    int64_t W = 0, H = 0; // the picture
    int64_t w = 0, h = 0; // the working image
    int64_t n = 0;        // regions
    double kx = 1, ky = 1;
    std::shared_ptr<SharedBuffer<int32_t>> lab; // region per working pixel
    std::shared_ptr<SharedBuffer<uint16_t>> full; // region per picture pixel
    std::shared_ptr<SharedBuffer<uint8_t>> mix;   // 255: wholly its own region's
    std::shared_ptr<const Segment::Graph> g;
    std::vector<int64_t> fx0, fy0, fx1, fy1; // per region, its picture box with a margin
    std::vector<float> pair; // per neighbour entry: the cut's smoothness weight
    std::vector<float> hop;  // per neighbour entry: the cost of crossing it

    // Called with every flow before it is solved; lets tests stand in for a failing solver.
    std::function<void(Segment::MaxFlow&)> beforeSolve;

private:
    // What the last update of a stroke worked out; the next update of the same stroke
    // starts from it and redoes only what its longer stroke can change.
    struct Memo {
        Flags seed;              // the last seeds and their step distances
        std::vector<float> dist;
        SelectionPtr old;        // the last painted cut: its old selection, mode, regions and result
        bool subtracting = false;
        Flags taken;
        SelectionPtr result;
        SelectionPtr coverOld;   // the last coverage and the selection it was read from
        std::vector<float> cover;
        std::shared_ptr<Segment::MaxFlow> flow; // the last solved flow and its stroke
        SelectionPtr flowOld;
        bool flowSubtracting = false;
    };
    // Distances from seeds that hold the last seeds, from the last distances.
    std::vector<float> reachFrom(const Flags& seeds) const;
    // A result begun before its cut is known: the last result when the old selection
    // and the mode are the same (again), else the old selection's bytes.
    struct Canvas {
        SelectionPtr out;
        Flags lastTaken;
        bool again = false;
    };
    Canvas begin(const SelectionPtr& old, bool subtracting) const;
    SelectionPtr finish(Canvas canvas, const SelectionPtr& old, const Flags& taken, bool subtracting) const;
    // The stroke's cut painted over old; none when the stroke seeds nothing.
    std::optional<SelectionPtr> stroked(const SelectionPtr& old, const std::vector<Point>& stroke, double radius,
                                        bool subtracting) const;
    // coverage(old), read again only for another selection.
    std::vector<float> coverOf(const SelectionPtr& old) const;
    // The cut's graph without its terminal links, copied for every stroke update.
    std::shared_ptr<const Segment::MaxFlow> bareFlow;
    mutable std::mutex memoLock;
    mutable Memo memo;
};

} // namespace vintor
