#include "VintorEngine/Filters/FiltersCore.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace vintor;

namespace {

struct ParRecorder {
    std::mutex lock;
    std::vector<double> reports;

    FilterContext context(std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>()) {
        return FilterContext(std::move(token), 0, 0, 0, [this](double p) {
            std::lock_guard<std::mutex> hold(lock);
            reports.push_back(p);
        });
    }
    std::vector<double> sorted() {
        std::vector<double> r = reports;
        std::sort(r.begin(), r.end());
        return r;
    }
};

} // namespace

TEST(FiltersPar, ReportsEveryThirtySecondCompletionWithinTheRange) {
    struct Case {
        int64_t count;
        double start, end;
        std::vector<double> reports;
    };
    const Case cases[] = {
        {100, 0, 1, {0.32, 0.64, 0.96}},
        {64, 0, 1, {0.5, 1.0}},
        {31, 0, 1, {}},
        {100, 0.5, 0.5, {}},  // an empty range reports nothing
        {100, 0.6, 0.2, {}},  // so does a backward one
        {96, 0.5, 1.0, {0.5 + 32 * 0.5 / 96, 0.5 + 64 * 0.5 / 96, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ParRecorder rec;
        FilterContext context = rec.context();
        Filters::par(context, c.count, c.start, c.end, [](int64_t) {});
        EXPECT_EQ(rec.sorted(), c.reports);
    }
}

TEST(FiltersPar, RunsEveryIndexExactlyOnce) {
    for (int64_t count : {0, 1, 7, 1000}) {
        std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
        FilterContext context(std::make_shared<CancelToken>(), 0, 0, 0, nullptr);
        Filters::par(context, count, 0, 1, [&](int64_t i) { seen[size_t(i)].fetch_add(1); });
        for (int64_t i = 0; i < count; ++i) EXPECT_EQ(seen[size_t(i)].load(), 1) << i;
    }
    FilterContext context(std::make_shared<CancelToken>(), 0, 0, 0, nullptr);
    bool called = false;
    Filters::par(context, -5, 0, 1, [&](int64_t) { called = true; });
    EXPECT_FALSE(called);
}

TEST(FiltersPar, ACancelledTokenThrowsBeforeAndAfterTheLoop) {
    auto token = std::make_shared<CancelToken>();
    token->cancel();
    ParRecorder rec;
    FilterContext context = rec.context(token);
    std::atomic<int> calls{0};
    EXPECT_THROW(Filters::par(context, 100, 0, 1, [&](int64_t) { ++calls; }), CancelledError);
    EXPECT_EQ(calls.load(), 0);
    // Even an empty loop sees the token first.
    EXPECT_THROW(Filters::par(context, 0, 0, 1, [&](int64_t) { ++calls; }), CancelledError);

    // Cancelled from inside: the iterations that start later do nothing and the loop throws.
    auto live = std::make_shared<CancelToken>();
    FilterContext inside = rec.context(live);
    std::atomic<int> ran{0};
    EXPECT_THROW(Filters::par(inside, 10000, 0, 0, [&](int64_t) {
                     if (++ran == 10) live->cancel();
                 }),
                 CancelledError);
    EXPECT_LT(ran.load(), 10000);
}

TEST(FiltersPar, AFailingIterationIsRethrownAfterTheLoop) {
    FilterContext context(std::make_shared<CancelToken>(), 0, 0, 0, nullptr);
    std::atomic<int> ran{0};
    EXPECT_THROW(Filters::par(context, 1000, 0, 0, [&](int64_t i) {
                     ++ran;
                     if (i == 3) throw std::runtime_error("row 3");
                 }),
                 std::runtime_error);
    EXPECT_GE(ran.load(), 1);

    // Cancellation wins over the failure.
    auto token = std::make_shared<CancelToken>();
    FilterContext both(token, 0, 0, 0, nullptr);
    EXPECT_THROW(Filters::par(both, 100, 0, 0, [&](int64_t) {
                     token->cancel();
                     throw std::runtime_error("late");
                 }),
                 CancelledError);
}
