/*
 * Computes a maximum flow, and with it a minimum cut, by growing one search tree from the source
 * and one from the sink. Edges are added first and terminal capacities are put in each node's tr,
 * positive for the source and negative for the sink; solve then consumes both in place. Each pass
 * grows from an active node until the trees touch, pushes flow along the joined path, and finds
 * new parents for nodes that were cut off. It ends when no active node is left.
 */
#include "VintorEngine/Segment/MaxFlow.hpp"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace vintor::Segment {

// Construction

MaxFlow::MaxFlow(int64_t n, int64_t m) : n(std::max<int64_t>(n, 0)) {
    // Nodes and arcs are indexed by int32_t, with negative values reserved for marks.
    if (this->n >= INT32_MAX) throw std::length_error("The graph has too many nodes.");
    // Holds at least one node, even for an empty graph.
    nodes.assign(static_cast<size_t>(std::max<int64_t>(this->n, 1)), Node{});
    // Each edge takes two arcs, and clamping m before doubling keeps the result within int32_t. An
    // m of 100 reserves 200 arcs.
    arcCapacity = std::max<int64_t>(4, 2 * std::clamp<int64_t>(m, 0, INT32_MAX / 2));
    arc.assign(static_cast<size_t>(arcCapacity), Arc{});
    // A node waits as an orphan at most once at a time, so n + 1 places never overflow the ring.
    orphanLen = this->n + 1;
    orphans.assign(static_cast<size_t>(orphanLen), 0);
    up.assign(nodes.size(), 0);
    trail.assign(nodes.size(), 0);
}

void MaxFlow::addEdge(int64_t i, int64_t j, float c, float rc) {
    if (i < 0 || i >= n || j < 0 || j >= n) throw std::out_of_range("An edge names a node outside the graph.");
    if (arcs + 2 > INT32_MAX) throw std::length_error("The graph has too many edges.");
    if (arcs + 2 > arcCapacity) {
        // Grown before anything changes, so a failed allocation leaves the graph whole.
        int64_t grown = std::min<int64_t>(arcCapacity * 2, INT32_MAX);
        arc.resize(static_cast<size_t>(grown), Arc{});
        arcCapacity = grown;
    }
    // Arcs are added in pairs, so k is even and the opposite arc of any a is a ^ 1. The first edge
    // takes arcs 0 and 1. Run relies on this pairing throughout.
    auto k = static_cast<int32_t>(arcs);
    arc[k] = {static_cast<int32_t>(j), nodes[i].first, c};
    nodes[i].first = k;
    arc[k + 1] = {static_cast<int32_t>(i), nodes[j].first, rc};
    nodes[j].first = k + 1;
    arcs += 2;
}

// Solve

void MaxFlow::solve(const std::shared_ptr<CancelToken>& token) {
    // Cleared first so that a cancelled run, which leaves by exception, isn't taken for a finished
    // one.
    solved = false;
    run(token.get());
    solved = true;
}

namespace {
// Negative, so they can't be mistaken for the arc index in parent or the node index in U. The free
// mark must stay -1, because adoption stores its "no arc found" value directly as the parent.
constexpr int32_t flowFree = -1;
constexpr int32_t flowTerminal = -2;
constexpr int32_t flowOrphan = -3;
} // namespace

void MaxFlow::run(const CancelToken* token) {
    const auto count = static_cast<int32_t>(n);
    // U holds the parent's node index, while nodes[v].parent holds the arc from v to that parent.
    // The two must change together, since path walks follow U but read capacities through the arc.
    int32_t* U = up.data();
    int32_t qHead = -1, qTail = -1;
    auto enqueue = [&](int32_t v) {
        if (nodes[v].nextActive != -1) return;
        if (qTail >= 0) nodes[qTail].nextActive = v;
        else qHead = v;
        qTail = v;
        // The last node in the queue points to itself, which leaves -1 to mean "not queued".
        nodes[v].nextActive = v;
    };
    auto dequeue = [&]() {
        int32_t v = qHead;
        int32_t next = nodes[v].nextActive;
        nodes[v].nextActive = -1;
        if (next == v) qHead = qTail = -1;
        else qHead = next;
        return v;
    };

    int64_t oHead = 0, oCount = 0;
    auto orphanFront = [&](int32_t v) {
        nodes[v].parent = flowOrphan;
        U[v] = flowOrphan;
        oHead = oHead == 0 ? orphanLen - 1 : oHead - 1;
        orphans[oHead] = v;
        ++oCount;
    };
    auto orphanRear = [&](int32_t v) {
        nodes[v].parent = flowOrphan;
        U[v] = flowOrphan;
        const int64_t at = oHead + oCount;
        orphans[at < orphanLen ? at : at - orphanLen] = v;
        ++oCount;
    };

    for (int32_t v = 0; v < count; ++v) {
        Node& nv = nodes[v];
        nv.nextActive = -1;
        nv.ts = 0;
        nv.dist = 0;
        // The sign of tr picks the tree. Nodes with no terminal capacity start free and join only
        // through growth.
        if (nv.tr > 0 || nv.tr < 0) {
            nv.sink = nv.tr < 0;
            nv.parent = flowTerminal;
            U[v] = flowTerminal;
            nv.dist = 1;
            enqueue(v);
        } else {
            nv.parent = flowFree;
            U[v] = flowFree;
            nv.sink = false;
        }
    }

    int32_t time = 0;
    int64_t passes = 0;
    int32_t current = -1;
    for (;;) {
        ++passes;
        if (beforePass) beforePass(passes);
        if (token && passes % 2048 == 0) token->check();

        int32_t i = -1;
        if (current >= 0) {
            // The node that found the last path goes first again, as its other arcs may give more
            // paths. It is dropped if adoption has set it free meanwhile.
            nodes[current].nextActive = -1;
            if (nodes[current].parent != flowFree) i = current;
            current = -1;
        }
        while (i < 0 && qHead >= 0) {
            int32_t v = dequeue();
            // A node may have gone free while it waited in the queue.
            if (nodes[v].parent != flowFree) i = v;
        }
        if (i < 0) break;

        // Growth: the middle arc, if found, runs from the source side to the sink side.
        int32_t middle = -1;
        Node& ni = nodes[i];
        for (int32_t a = ni.first; a != -1; a = arc[a].next) {
            // Residual capacity in the direction of flow: out of i in the source tree, into i in
            // the sink tree.
            float toward = ni.sink ? arc[a ^ 1].cap : arc[a].cap;
            if (toward == 0) continue;
            int32_t j = arc[a].head;
            Node& nj = nodes[j];
            if (nj.parent == flowFree) {
                nj.sink = ni.sink;
                nj.parent = a ^ 1;
                U[j] = i;
                nj.ts = ni.ts;
                nj.dist = ni.dist + 1;
                enqueue(j);
            } else if (nj.sink != ni.sink) {
                middle = ni.sink ? a ^ 1 : a;
                break;
            } else if (nj.ts <= ni.ts && nj.dist > ni.dist) {
                nj.parent = a ^ 1;
                U[j] = i;
                nj.ts = ni.ts;
                nj.dist = ni.dist + 1;
            }
        }
        // A new stamp makes all earlier distances stale, so adoption trusts only those it confirms
        // in this pass.
        ++time;
        if (middle < 0) continue;

        // Pointing to itself makes the node look queued, so adoption doesn't enqueue it a second
        // time.
        nodes[i].nextActive = i;
        current = i;

        // Augmentation by the path's bottleneck. Both halves are walked once for it and
        // remembered, so the update runs down a list instead of chasing parents again.
        int32_t* T = trail.data();
        int32_t length = 0;
        float b = arc[middle].cap;
        // Source-side capacities run from parent to child, hence parent ^ 1; the sink half below
        // uses the parent arc itself. With a middle arc of 5, a tree arc of 3 and terminals of 4
        // and 7, the bottleneck is 3.
        for (int32_t v = arc[middle ^ 1].head;;) {
            T[length++] = v;
            const int32_t next = U[v];
            if (next == flowTerminal) {
                b = std::min(b, nodes[v].tr);
                break;
            }
            b = std::min(b, arc[nodes[v].parent ^ 1].cap);
            v = next;
        }
        const int32_t sourceLength = length;
        for (int32_t v = arc[middle].head;;) {
            T[length++] = v;
            const int32_t next = U[v];
            if (next == flowTerminal) {
                b = std::min(b, -nodes[v].tr);
                break;
            }
            b = std::min(b, arc[nodes[v].parent].cap);
            v = next;
        }
        arc[middle ^ 1].cap += b;
        arc[middle].cap -= b;
        for (int32_t k = 0; k + 1 < sourceLength; ++k) {
            const int32_t v = T[k];
            const int32_t p = nodes[v].parent;
            arc[p].cap += b;
            arc[p ^ 1].cap -= b;
            // The comparison with 0 is exact: b equals the smallest capacity on the path, so
            // subtracting it there leaves exactly 0. At least one node is therefore orphaned per
            // path.
            if (arc[p ^ 1].cap == 0) orphanFront(v);
        }
        {
            const int32_t v = T[sourceLength - 1];
            nodes[v].tr -= b;
            if (nodes[v].tr == 0) orphanFront(v);
        }
        for (int32_t k = sourceLength; k + 1 < length; ++k) {
            const int32_t v = T[k];
            const int32_t p = nodes[v].parent;
            arc[p ^ 1].cap += b;
            arc[p].cap -= b;
            if (arc[p].cap == 0) orphanFront(v);
        }
        {
            const int32_t v = T[length - 1];
            nodes[v].tr += b;
            if (nodes[v].tr == 0) orphanFront(v);
        }

        // Adoption: each orphan takes the nearest-rooted neighbour of its own tree, or goes free.
        while (oCount > 0) {
            int32_t v = orphans[oHead];
            oHead = oHead + 1 == orphanLen ? 0 : oHead + 1;
            --oCount;
            const bool inSink = nodes[v].sink;
            // Arc a0 leaves v. A source-tree parent must be able to push into v, which is the
            // opposite arc; a sink-tree parent must be able to receive from v.
            auto carriesTowardV = [&](int32_t a0) { return inSink ? arc[a0].cap != 0 : arc[a0 ^ 1].cap != 0; };

            int32_t best = -1;
            int32_t bestD = INT32_MAX;
            for (int32_t a0 = nodes[v].first; a0 != -1; a0 = arc[a0].next) {
                if (!carriesTowardV(a0)) continue;
                int32_t j = arc[a0].head;
                if (nodes[j].parent == flowFree || nodes[j].sink != inSink) continue;
                int32_t d = 0;
                bool rooted = false;
                // Climbs until it meets a node already confirmed in this pass or one tied to a
                // terminal. Ending at a free or orphaned node means this branch has lost its root
                // and can't adopt.
                for (int32_t u = j;;) {
                    Node& nu = nodes[u];
                    if (nu.ts == time) {
                        d += nu.dist;
                        rooted = true;
                        break;
                    }
                    ++d;
                    const int32_t next = U[u];
                    if (next == flowTerminal) {
                        nu.ts = time;
                        nu.dist = 1;
                        rooted = true;
                        break;
                    }
                    if (next < 0) break;
                    u = next;
                }
                if (!rooted) continue;
                if (d < bestD) {
                    best = a0;
                    bestD = d;
                }
                // Stamps the climbed path so later climbs stop early. If j is two steps below the
                // root, d is 3, so j gets 3 and its parent 2; the root already has 1.
                for (int32_t u = j, dd = d; nodes[u].ts != time; u = U[u]) {
                    nodes[u].ts = time;
                    nodes[u].dist = dd--;
                }
            }

            // Without an adopter best is -1, which is also the free mark.
            nodes[v].parent = best;
            U[v] = best >= 0 ? arc[best].head : flowFree;
            if (best >= 0) {
                nodes[v].ts = time;
                nodes[v].dist = bestD + 1;
                continue;
            }
            for (int32_t a0 = nodes[v].first; a0 != -1; a0 = arc[a0].next) {
                int32_t j = arc[a0].head;
                Node& nj = nodes[j];
                if (nj.parent == flowFree || nj.sink != inSink) continue;
                // Neighbours that could reach v again become active, otherwise the freed node
                // might never be regrown.
                if (carriesTowardV(a0)) enqueue(j);
                // Children of v lose their root with it and join the rear, behind the orphans
                // already waiting.
                if (U[j] == v) orphanRear(j);
            }
        }
    }
}

} // namespace vintor::Segment
