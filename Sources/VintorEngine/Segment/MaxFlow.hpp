#pragma once

// Minimum cut / maximum flow over sparse graphs with terminal links: two search
// trees grown from the source and the sink, kept between augmentations and
// repaired by adopting orphans.

#include "VintorEngine/Core/Cancel.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vintor::Segment {

class MaxFlow final {
public:
    // 32 bytes, so a node never straddles two cache lines.
    struct alignas(32) Node {
        int32_t first = -1;      // first arc leaving the node; -1 when none
        int32_t parent = 0;      // arc to the parent; -1 free, -2 terminal, -3 orphan
        int32_t nextActive = 0;  // -1 not queued; the queue's last node points to itself
        int32_t ts = 0;          // pass at which dist was last exact
        int32_t dist = 0;        // arcs from the node up to its terminal
        float tr = 0;            // > 0: capacity from the source; < 0: to the sink
        bool sink = false;       // in the sink tree
    };
    struct Arc {
        int32_t head = 0;
        int32_t next = 0;
        float cap = 0;
    };

    // Room for n nodes and about m edges (each edge is two arcs); node numbers
    // are 32-bit, so n must stay below 2^31 - 1 (std::length_error otherwise).
    MaxFlow(int64_t n, int64_t m);

    // One pair of arcs: capacity c from i to j and rc from j to i. Throws
    // std::out_of_range for a node outside the graph and std::length_error when
    // the arcs would no longer fit 32-bit numbers; the graph is unchanged then.
    void addEdge(int64_t i, int64_t j, float c, float rc);

    // The maximum flow from the nodes' tr and the arc capacities. Throws
    // CancelledError when the token is set (polled every 2048 passes); any other
    // failure is passed on too. Either way `solved` stays false, so a caller
    // never mistakes the half-solved trees for a cut.
    void solve(const std::shared_ptr<CancelToken>& token = nullptr);

    // After a finished solve: whether node i lies on the source side of the cut.
    bool sourceSide(int64_t i) const { return nodes[i].parent != -1 && !nodes[i].sink; }

    int64_t n = 0;
    std::vector<Node> nodes;
    std::vector<Arc> arc;
    int64_t arcCapacity = 0;
    int64_t arcs = 0;
    std::optional<std::vector<float>> saved;  // kept by callers that solve one graph again
    int64_t savedCount = 0;
    std::vector<int32_t> orphans;
    int64_t orphanLen = 0;

    // True only once a solve has run to its end; cleared when a solve starts.
    bool solved = false;
    // Called at the start of every pass with the pass count (1, 2, …); whatever it
    // throws ends the solve as a failure. Lets tests stand in for a fault.
    std::function<void(int64_t pass)> beforePass;

private:
    void run(const CancelToken* token);
    // Working room of a solve, sized with the nodes: each node's parent node (or its
    // parent code when negative), so tree walks chase one small array, and the nodes of
    // the path being augmented.
    std::vector<int32_t> up;
    std::vector<int32_t> trail;
};

} // namespace vintor::Segment
