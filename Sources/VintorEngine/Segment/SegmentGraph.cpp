/*
 * Turns a label plane into a graph of touching regions and provides a binary min-heap of ids
 * ordered by key. buildGraph scans the cells once, adding to the totals of each region and
 * recording label changes between neighbouring cells. It then divides the totals into means and
 * lays the pairs out as one run of neighbours per region. The heap shares no state with the graph;
 * its two parallel arrays must be changed together.
 */
#include "VintorEngine/Segment/SegmentGraph.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vintor::Segment {

// One graph is made on the first call and shared by all callers; being const, it can't be altered
// through this pointer.
const std::shared_ptr<const Graph>& Graph::empty() {
    static const std::shared_ptr<const Graph> none = std::make_shared<const Graph>();
    return none;
}

namespace {

// One touching pair (a < b); pairs of the same a are chained, newest first.
struct GraphPair {
    int32_t a, b;
    // An index into pairs, -1 at the end of the chain. Unlike a pointer it stays valid when the
    // vector grows.
    int32_t next;
    int64_t count = 0;
    double sum = 0;
};

} // namespace

// Labels index the per-region arrays unchecked, so each must lie in 0 ..< n and the plane must
// cover small.w x small.h cells.
std::shared_ptr<Graph> buildGraph(const SharedBuffer<int32_t>& labels, int64_t n, const Small& small) {
    auto g = std::make_shared<Graph>();
    n = std::max<int64_t>(n, 0);
    const int64_t w = small.w, h = small.h;
    const Vec4* lab = small.lab->p;
    const Vec4* rgb = small.rgb->p;
    const int32_t* L = labels.p;
    // Start value for the minima. A region without cells keeps it in x0 and y0 while x1 and y1
    // stay 0.
    constexpr int64_t far = std::numeric_limits<int64_t>::max();

    g->n = n;
    g->size.assign(size_t(n), 0);
    std::vector<Vec4> labSum(size_t(n), Vec4{}), rgbSum(size_t(n), Vec4{});
    std::vector<double> colSum(size_t(n), 0), rowSum(size_t(n), 0);
    g->x0.assign(size_t(n), far);
    g->y0.assign(size_t(n), far);
    g->x1.assign(size_t(n), 0);
    g->y1.assign(size_t(n), 0);
    g->side.assign(size_t(4 * n), 0);

    std::vector<GraphPair> pairs;
    std::vector<int32_t> chain(size_t(n), -1);
    // Ordering the two labels lets both directions of a contact find the same entry, so (5, 2) and
    // (2, 5) add to one pair.
    auto record = [&](int32_t v, int32_t u, float d) {
        const int32_t a = std::min(v, u), b = std::max(v, u);
        int32_t found = chain[size_t(a)];
        while (found != -1 && pairs[size_t(found)].b != b) found = pairs[size_t(found)].next;
        if (found == -1) {
            found = int32_t(pairs.size());
            pairs.push_back({a, b, chain[size_t(a)]});
            chain[size_t(a)] = found;
        }
        pairs[size_t(found)].count += 1;
        pairs[size_t(found)].sum += d;
    };

    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t i = y * w + x;
            const int32_t v = L[i];
            const size_t s = size_t(v);
            g->size[s] += 1;
            for (size_t l = 0; l < 4; ++l) {
                labSum[s][l] += lab[i][l];
                rgbSum[s][l] += rgb[i][l];
            }
            colSum[s] += double(x);
            rowSum[s] += double(y);
            g->x0[s] = std::min(g->x0[s], x);
            g->y0[s] = std::min(g->y0[s], y);
            // The upper bounds are exclusive, hence the + 1.
            g->x1[s] = std::max(g->x1[s], x + 1);
            g->y1[s] = std::max(g->y1[s], y + 1);
            // Cells on the top, bottom, left and right border, in that order. A corner cell counts
            // for two sides or more.
            if (y == 0) g->side[4 * s + 0] += 1;
            if (y == h - 1) g->side[4 * s + 1] += 1;
            if (x == 0) g->side[4 * s + 2] += 1;
            if (x == w - 1) g->side[4 * s + 3] += 1;
            // Looking only right and down meets each pair of adjacent cells once, so count is the
            // length of the shared border in cell edges.
            if (x + 1 < w && L[i + 1] != v) record(v, L[i + 1], std::sqrt(distanceSquared(lab[i], lab[i + 1])));
            if (y + 1 < h && L[i + w] != v) record(v, L[i + w], std::sqrt(distanceSquared(lab[i], lab[i + w])));
        }

    g->lab.resize(size_t(n));
    g->rgb.resize(size_t(n));
    g->cx.resize(size_t(n));
    g->cy.resize(size_t(n));
    for (size_t v = 0; v < size_t(n); ++v) {
        // The lower limit of 1 gives an empty region zero means instead of a division by zero.
        const float f = 1.0f / float(std::max<int64_t>(1, g->size[v]));
        for (size_t l = 0; l < 4; ++l) {
            g->lab[v][l] = labSum[v][l] * f;
            g->rgb[v][l] = rgbSum[v][l] * f;
        }
        g->cx[v] = float(colSum[v] * f);
        g->cy[v] = float(rowSum[v] * f);
    }

    std::vector<int64_t> degree(size_t(n), 0);
    for (const GraphPair& p : pairs) {
        degree[size_t(p.a)] += 1;
        degree[size_t(p.b)] += 1;
    }
    // The neighbours of v occupy start[v] up to but not including start[v + 1]. Pairs (0, 1) and
    // (1, 2) give degrees 1, 2, 1 and starts 0, 1, 3, 4.
    g->start.assign(size_t(n + 1), 0);
    for (size_t v = 0; v < size_t(n); ++v) g->start[v + 1] = g->start[v] + degree[v];
    const size_t entries = size_t(g->start[size_t(n)]);
    g->nbr.resize(entries);
    g->len.resize(entries);
    g->contrast.resize(entries);
    // The next free entry per region; a copy, because start must keep the run boundaries.
    std::vector<int64_t> fill(g->start.begin(), g->start.end() - 1);
    for (const GraphPair& p : pairs) {
        const float length = float(p.count), mean = float(p.sum / double(p.count));
        // Each pair is entered from both ends with the same length and mean contrast.
        for (auto [from, to] : {std::pair{p.a, p.b}, std::pair{p.b, p.a}}) {
            const size_t e = size_t(fill[size_t(from)]++);
            g->nbr[e] = to;
            g->len[e] = length;
            g->contrast[e] = mean;
        }
    }
    return g;
}

// Moves larger parents down into the hole until the key fits. An id already held is not looked up,
// so pushing it again adds a second entry.
void Heap::push(int64_t id, float key) {
    size_t hole = keys.size();
    keys.push_back(key);
    ids.push_back(int32_t(id));
    while (hole > 0) {
        const size_t parent = (hole - 1) / 2;
        if (!(keys[parent] > key)) break;
        keys[hole] = keys[parent];
        ids[hole] = ids[parent];
        hole = parent;
    }
    keys[hole] = key;
    ids[hole] = int32_t(id);
}

std::optional<std::pair<int32_t, float>> Heap::pop() {
    if (keys.empty()) return std::nullopt;
    const std::pair<int32_t, float> top{ids[0], keys[0]};
    // The last entry fills the gap at the root, sinking below smaller children. Keys 1, 3, 2, 5
    // return 1; then 2 rises, 5 takes its place, and 2, 3, 5 remain.
    const float key = keys.back();
    const int32_t id = ids.back();
    keys.pop_back();
    ids.pop_back();
    const size_t count = keys.size();
    if (count > 0) {
        size_t hole = 0;
        for (;;) {
            size_t child = 2 * hole + 1;
            if (child >= count) break;
            // The smaller child must rise, or it would end up below a larger key.
            if (child + 1 < count && keys[child + 1] < keys[child]) child += 1;
            if (key <= keys[child]) break;
            keys[hole] = keys[child];
            ids[hole] = ids[child];
            hole = child;
        }
        keys[hole] = key;
        ids[hole] = id;
    }
    return top;
}

} // namespace vintor::Segment
