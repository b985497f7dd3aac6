/*
 * Checks that a thread can be held to chosen processors and later gets its earlier set back. The
 * allowed list is read on the test's own thread, then the binding is made and read again inside a
 * fresh thread.
 */
#include "VintorPlatform/Processors.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vintor {

// Each case on a thread of its own, so the test's own thread keeps its processors.
template <class Body>
void onFreshThread(Body&& body) {
    std::thread thread(std::forward<Body>(body));
    // Joining here keeps the locals that body captures by reference alive until it has finished.
    thread.join();
}

TEST(ProcessorBinding, HoldsTheThreadOnOneProcessorThenGivesBackWhatItHad) {
    const std::vector<int> allowed = platform::allowedProcessors();
    ASSERT_FALSE(allowed.empty());
    ASSERT_EQ(int(allowed.size()), platform::activeProcessorCount());
    onFreshThread([&] {
        {
            const platform::ProcessorBinding binding(allowed.back());
            EXPECT_TRUE(binding.bound());
            EXPECT_EQ(platform::allowedProcessors(), std::vector<int>{allowed.back()});
        }
        // The binding's scope has closed, so its destructor has already run.
        EXPECT_EQ(platform::allowedProcessors(), allowed);
        // A processor the thread may not use, or none at all, changes nothing.
        for (const int outside : {-1, 1 << 20}) {
            const platform::ProcessorBinding binding(outside);
            EXPECT_FALSE(binding.bound()) << outside;
            EXPECT_EQ(platform::allowedProcessors(), allowed) << outside;
        }
    });
}

TEST(ProcessorBinding, BindToNarrowsTheThreadAndRefusesAnEmptyList) {
    const std::vector<int> allowed = platform::allowedProcessors();
    onFreshThread([&] {
        EXPECT_FALSE(platform::bindTo({}));
        // A list holding only an unusable number counts as a refusal too, and must leave the set
        // alone.
        EXPECT_FALSE(platform::bindTo({-3}));
        EXPECT_EQ(platform::allowedProcessors(), allowed);
        ASSERT_TRUE(platform::bindTo({allowed.front()}));
        EXPECT_EQ(platform::allowedProcessors(), std::vector<int>{allowed.front()});
        // bindTo leaves no guard behind, so the wide list is asked for again by hand.
        ASSERT_TRUE(platform::bindTo(allowed));
        EXPECT_EQ(platform::allowedProcessors(), allowed);
    });
}

} // namespace vintor
