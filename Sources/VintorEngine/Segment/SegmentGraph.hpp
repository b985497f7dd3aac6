#pragma once

// The region adjacency graph over superpixels, and the min-heap its searches use.

#include "VintorEngine/Segment/Segment.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vintor::Segment {

// Regions of a label plane with their means and extents, and the touching pairs as
// compressed adjacency: the neighbours of v are entries start[v] ..< start[v + 1].
class Graph {
public:
    int64_t n = 0;
    std::vector<int64_t> size;
    std::vector<Vec4> lab; // mean cell lab
    std::vector<Vec4> rgb; // mean cell rgb (premultiplied)
    std::vector<float> cx, cy; // mean cell column and row
    std::vector<int64_t> x0, y0, x1, y1; // half-open bounding box in cells
    std::vector<int64_t> start{0};
    std::vector<int32_t> nbr;
    std::vector<float> len; // 4-adjacent cell pairs across the boundary
    std::vector<float> contrast; // mean lab distance over those pairs
    std::vector<int64_t> side; // per region: cells in the top row, bottom row, left column, right column

    // The graph of no regions, shared.
    static const std::shared_ptr<const Graph>& empty();
};

// The graph of labels (values 0 ..< n over small's w x h cells).
std::shared_ptr<Graph> buildGraph(const SharedBuffer<int32_t>& labels, int64_t n, const Small& small);

// Binary min-heap of (id, key) ordered by key, for shortest-path searches with lazy deletion.
// A pushed key never climbs past an equal one, so of two equal keys pushed in turn the first pops first.
struct Heap {
    std::vector<float> keys;
    std::vector<int32_t> ids;

    void push(int64_t id, float key);
    std::optional<std::pair<int32_t, float>> pop();
    bool isEmpty() const { return keys.empty(); }
};

} // namespace vintor::Segment
