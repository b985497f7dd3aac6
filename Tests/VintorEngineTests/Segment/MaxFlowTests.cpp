// The max-flow solver against hand-worked graphs and a plain reference solver.

#include "VintorEngine/Segment/MaxFlow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <new>
#include <random>
#include <vector>

namespace vintor {

namespace {

using Segment::MaxFlow;

// An edge between i and j with separate capacities: c from i to j and rc from j to i.
struct FlowEdge {
    int i, j;
    float c, rc;
};

// A graph kept apart from the solver, so that it still holds the full capacities after a solve has
// used up those in the MaxFlow. A positive tr is the capacity of the link from the source, a
// negative one that of the link to the sink.
struct FlowGraph {
    int n = 0;
    std::vector<float> tr;
    std::vector<FlowEdge> edges;

    MaxFlow build() const {
        MaxFlow f(n, int64_t(edges.size()));
        for (const auto& e : edges) f.addEdge(e.i, e.j, e.c, e.rc);
        for (int v = 0; v < n; ++v) f.nodes[size_t(v)].tr = tr[size_t(v)];
        return f;
    }

    // Capacity of the cut that puts the nodes with side[v] true on the source side.
    double cutValue(const std::vector<bool>& side) const {
        double cut = 0;
        for (int v = 0; v < n; ++v) {
            // A node on the source side cuts its link to the sink, and a node on the sink side
            // cuts its link from the source. A node with tr = 0 has neither and costs nothing.
            if (side[size_t(v)] && tr[size_t(v)] < 0) cut += -tr[size_t(v)];
            if (!side[size_t(v)] && tr[size_t(v)] > 0) cut += tr[size_t(v)];
        }
        for (const auto& e : edges) {
            // Only the direction from the source side to the sink side counts, so an edge adds c
            // or rc, not both, and nothing when its ends are on the same side.
            if (side[size_t(e.i)] && !side[size_t(e.j)]) cut += e.c;
            if (side[size_t(e.j)] && !side[size_t(e.i)]) cut += e.rc;
        }
        return cut;
    }

    // Edmonds-Karp over a dense matrix with the source at n and the sink at n + 1.
    double referenceMaxFlow() const {
        const int s = n, t = n + 1, size = n + 2;
        std::vector<double> cap(size_t(size * size), 0);
        auto at = [&](int a, int b) -> double& { return cap[size_t(a * size + b)]; };
        for (int v = 0; v < n; ++v) {
            if (tr[size_t(v)] > 0) at(s, v) += tr[size_t(v)];
            if (tr[size_t(v)] < 0) at(v, t) += -tr[size_t(v)];
        }
        for (const auto& e : edges) {
            // Added rather than assigned, because random graphs may hold several edges between the
            // same two nodes.
            at(e.i, e.j) += e.c;
            at(e.j, e.i) += e.rc;
        }
        double flow = 0;
        for (;;) {
            std::vector<int> prev(size_t(size), -1);
            // -1 means not reached. The source is its own predecessor so that the search does not
            // enter it again.
            prev[size_t(s)] = s;
            std::deque<int> queue{s};
            while (!queue.empty() && prev[size_t(t)] < 0) {
                int u = queue.front();
                queue.pop_front();
                for (int v = 0; v < size; ++v)
                    if (prev[size_t(v)] < 0 && at(u, v) > 0) {
                        prev[size_t(v)] = u;
                        queue.push_back(v);
                    }
            }
            // The sink can no longer be reached through spare capacity, so the flow is maximal.
            if (prev[size_t(t)] < 0) return flow;
            double b = std::numeric_limits<double>::infinity();
            // The smallest spare capacity on the path, found by walking back from the sink, limits
            // what the path can carry.
            for (int v = t; v != s; v = prev[size_t(v)]) b = std::min(b, at(prev[size_t(v)], v));
            for (int v = t; v != s; v = prev[size_t(v)]) {
                // Whatever is sent forward becomes spare capacity backwards, which lets a later
                // path undo part of this one.
                at(prev[size_t(v)], v) -= b;
                at(v, prev[size_t(v)]) += b;
            }
            flow += b;
        }
    }
};

std::vector<bool> sourceSides(const MaxFlow& f) {
    std::vector<bool> side(size_t(f.n));
    for (int64_t v = 0; v < f.n; ++v) side[size_t(v)] = f.sourceSide(v);
    return side;
}

// Small integer capacities keep every float sum exact.
FlowGraph randomGraph(std::mt19937& rng) {
    FlowGraph g;
    g.n = std::uniform_int_distribution<int>(1, 24)(rng);
    std::uniform_int_distribution<int> node(0, g.n - 1), cap(0, 9), terminal(-10, 10);
    g.tr.resize(size_t(g.n));
    for (auto& t : g.tr) t = float(terminal(rng));
    // A single node could only be joined to itself, so it gets no edges.
    const int edgeCount = g.n > 1 ? std::uniform_int_distribution<int>(0, 3 * g.n)(rng) : 0;
    for (int e = 0; e < edgeCount; ++e) {
        int i = node(rng), j = node(rng);
        // Self-loops are dropped, so a graph may end up with fewer than edgeCount edges.
        if (i == j) continue;
        g.edges.push_back({i, j, float(cap(rng)), float(cap(rng))});
    }
    return g;
}

// A path 0 - 1 - … - (n-1) fed from its first node and drained at its last.
FlowGraph chain(int n) {
    FlowGraph g;
    g.n = n;
    g.tr.assign(size_t(n), 0);
    g.tr.front() = 5;
    g.tr.back() = -5;
    // The edge after node n / 2 carries 2 forwards while the other edges carry 7 and the terminals
    // 5, so the minimum cut is 2. This needs n of at least 3; a shorter chain has no such edge.
    for (int v = 0; v + 1 < n; ++v) g.edges.push_back({v, v + 1, v == n / 2 ? 2.0f : 7.0f, 7});
    return g;
}

} // namespace

TEST(MaxFlowExamples, TwoNodesCutWhereTheWorkedExamplesSay) {
    struct Case {
        float capacity;
        bool side0, side1;
        float tr0, tr1;
    };
    // Terminals are 5 and -3. With capacity 10, 3 units pass, leaving 5 - 3 = 2 and 0, and the
    // edge has room left, so node 1 stays on the source side. With capacity 1, one unit passes,
    // leaving 4 and -2, and the full edge separates the nodes.
    const Case cases[] = {
        {10, true, true, 2, 0},   // node 1's sink link is the cut
        {1, true, false, 4, -2},  // the edge is the cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        MaxFlow f(2, 1);
        f.addEdge(0, 1, c.capacity, c.capacity);
        f.nodes[0].tr = 5;
        f.nodes[1].tr = -3;
        f.solve();
        EXPECT_TRUE(f.solved);
        EXPECT_EQ(f.sourceSide(0), c.side0);
        EXPECT_EQ(f.sourceSide(1), c.side1);
        EXPECT_EQ(f.nodes[0].tr, c.tr0);
        EXPECT_EQ(f.nodes[1].tr, c.tr1);
    }
}

TEST(MaxFlowExamples, WithoutArcsOnlyNodesFedByTheSourceAreOnItsSide) {
    MaxFlow f(5, 0);
    // NaN is neither above nor below zero, so node 3 must end up like node 2, whose terminal is 0:
    // without a parent and not on the source side.
    const float tr[] = {3, -1, 0, std::nanf(""), 0.5f};
    for (int v = 0; v < 5; ++v) f.nodes[size_t(v)].tr = tr[v];
    f.solve();
    EXPECT_EQ(sourceSides(f), (std::vector<bool>{true, false, false, false, true}));
    EXPECT_EQ(f.nodes[2].parent, -1);
    EXPECT_EQ(f.nodes[3].parent, -1);
}

TEST(MaxFlowExamples, ArcArrayGrowsPastItsFirstGuessAndKeepsEveryEdge) {
    // Room for one edge only; twenty pairs force several doublings.
    const FlowGraph g = chain(21);
    MaxFlow f(g.n, 1);
    for (const auto& e : g.edges) f.addEdge(e.i, e.j, e.c, e.rc);
    for (int v = 0; v < g.n; ++v) f.nodes[size_t(v)].tr = g.tr[size_t(v)];
    // Twenty edges make forty arcs, one for each direction.
    EXPECT_EQ(f.arcs, 40);
    EXPECT_GE(f.arcCapacity, 40);
    f.solve();
    EXPECT_EQ(g.cutValue(sourceSides(f)), 2.0);
}

TEST(MaxFlowExamples, EdgesToNodesOutsideTheGraphAreRefusedAndChangeNothing) {
    MaxFlow f(3, 2);
    f.addEdge(0, 1, 1, 1);
    EXPECT_THROW(f.addEdge(0, 3, 1, 1), std::out_of_range);
    EXPECT_THROW(f.addEdge(-1, 2, 1, 1), std::out_of_range);
    // Two arcs are those of the accepted edge. Node 2 is a valid end of the second refused edge,
    // so its empty arc list shows that nothing was linked before the other end was rejected.
    EXPECT_EQ(f.arcs, 2);
    EXPECT_EQ(f.nodes[2].first, -1);
}

TEST(MaxFlowRandom, MinimumCutEqualsTheReferenceMaximumFlow) {
    std::mt19937 rng(20261217);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const FlowGraph g = randomGraph(rng);
        MaxFlow f = g.build();
        f.solve();
        ASSERT_TRUE(f.solved);
        // By the max-flow min-cut theorem the two values agree only if the cut is minimal. Values
        // are compared, not sides, since a graph can have several minimum cuts.
        EXPECT_EQ(g.cutValue(sourceSides(f)), g.referenceMaxFlow());
    }
}

TEST(MaxFlowRandom, ASecondSolveFromRestoredCapacitiesGivesTheSameCut) {
    std::mt19937 rng(77);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const FlowGraph g = randomGraph(rng);
        MaxFlow f = g.build();
        std::vector<float> caps;
        // Capacities are copied before the solve, which uses them up.
        for (int64_t a = 0; a < f.arcs; ++a) caps.push_back(f.arc[size_t(a)].cap);
        f.saved = caps;
        f.savedCount = int64_t(caps.size());
        f.solve();
        const auto first = sourceSides(f);
        // Both arc capacities and terminals must be put back, since a solve changes both. The same
        // input must then give the same sides, not just a cut of equal value.
        for (int64_t a = 0; a < f.savedCount; ++a) f.arc[size_t(a)].cap = (*f.saved)[size_t(a)];
        for (int v = 0; v < g.n; ++v) f.nodes[size_t(v)].tr = g.tr[size_t(v)];
        f.solve();
        EXPECT_EQ(sourceSides(f), first);
    }
}

TEST(MaxFlowCancel, ASetTokenStopsTheSolveAtPass2048) {
    const FlowGraph g = chain(6000);
    int64_t lastPass = 0;
    {
        // A first run without a token proves that this chain takes more than 2048 passes. It also
        // leaves lastPass above 2048, so the value checked later must come from the cancelled run.
        MaxFlow f = g.build();
        f.beforePass = [&](int64_t pass) { lastPass = pass; };
        f.solve();
        ASSERT_GT(lastPass, 2048) << "the chain must need more passes than one poll";
        EXPECT_EQ(g.cutValue(sourceSides(f)), 2.0);
    }
    auto token = std::make_shared<CancelToken>();
    token->cancel();
    MaxFlow f = g.build();
    f.beforePass = [&](int64_t pass) { lastPass = pass; };
    EXPECT_THROW(f.solve(token), CancelledError);
    // The token was set before the solve began, yet the run gets as far as pass 2048, where it is
    // first noticed. The hook runs ahead of that check, so it still sees this pass.
    EXPECT_EQ(lastPass, 2048);
    EXPECT_FALSE(f.solved);
}

TEST(MaxFlowCancel, AShortSolveFinishesDespiteASetToken) {
    const FlowGraph g = chain(100);
    auto token = std::make_shared<CancelToken>();
    token->cancel();
    MaxFlow f = g.build();
    int64_t lastPass = 0;
    f.beforePass = [&](int64_t pass) { lastPass = pass; };
    f.solve(token);
    // The solve ends before the pass at which the token would be noticed, so it completes with a
    // full result.
    EXPECT_LT(lastPass, 2048);
    EXPECT_TRUE(f.solved);
    EXPECT_EQ(g.cutValue(sourceSides(f)), 2.0);
}

TEST(MaxFlowFailure, AnErrorInsideTheSolveReachesTheCallerAndMarksNoResult) {
    const FlowGraph g = chain(40);
    MaxFlow f = g.build();
    // A copy of the unused arcs, needed because the failure at pass 20 interrupts the solve and
    // may leave flow half pushed.
    const std::vector<MaxFlow::Arc> fresh = f.arc;
    f.beforePass = [](int64_t pass) {
        if (pass == 20) throw std::bad_alloc();
    };
    EXPECT_THROW(f.solve(), std::bad_alloc);
    EXPECT_FALSE(f.solved);

    // The caller can restore the graph and solve again once the fault is gone.
    f.beforePass = nullptr;
    // Arcs and terminals are restored together; a solve from leftover values would work on a
    // different graph.
    f.arc = fresh;
    for (int v = 0; v < g.n; ++v) f.nodes[size_t(v)].tr = g.tr[size_t(v)];
    f.solve();
    EXPECT_TRUE(f.solved);
    EXPECT_EQ(g.cutValue(sourceSides(f)), 2.0);
}

TEST(MaxFlowFailure, ASolveThatFailsAfterASuccessNoLongerReadsAsSolved) {
    const FlowGraph g = chain(10);
    MaxFlow f = g.build();
    f.solve();
    ASSERT_TRUE(f.solved);
    // Throws at the first pass, so the true left in solved by the earlier success must have been
    // cleared by the failing call.
    f.beforePass = [](int64_t) { throw std::bad_alloc(); };
    EXPECT_THROW(f.solve(), std::bad_alloc);
    EXPECT_FALSE(f.solved);
}

} // namespace vintor
