/*
 * Checks how a smart object's embedded bytes turn into a picture and how the layers and filters
 * around it are copied and moved. A SmartSource hands itself to a process-wide decoder when its
 * picture is first asked for, then keeps the answer; a failure is retried only after a wait
 * measured on a replaceable clock. The fixture swaps in a clock that tests move by hand and
 * restores both globals, so a test must set its decoder before it asks for a picture. The later
 * tests cover layers that share a source but own their filters, pixels and corners, and the
 * functions that shift or map corners through groups.
 */
#include "VintorEngine/Filters.hpp"
#include "VintorEngine/Layers.hpp"
#include "VintorEngine/SmartObjects.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vintor;

namespace {

// Puts the process-wide decoder and clock back after each test.
class SmartSourceTest : public testing::Test {
protected:
    // The old values are saved before the clock is replaced. The new clock captures this fixture,
    // so it must not outlive it; TearDown puts the old one back. The decoder is left for each test
    // to set.
    void SetUp() override {
        savedDecoder = SmartSource::decoder;
        savedNow = SmartSource::now;
        SmartSource::now = [this] { return clock; };
    }
    void TearDown() override {
        SmartSource::decoder = savedDecoder;
        SmartSource::now = savedNow;
    }

    std::shared_ptr<SmartSource> sourceWithBytes() {
        auto s = std::make_shared<SmartSource>();
        // The eight bytes of the PNG signature and one more, with no image behind them. What
        // matters is that data is not empty, because the decoder set by the test supplies the
        // picture.
        s->data = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0};
        return s;
    }

    // A decoder that counts its calls and succeeds.
    void countingDecoder() {
        // Each call makes a new bitmap, so two equal pointers prove that the picture was kept and
        // not decoded again.
        SmartSource::decoder = [this](const SmartSource&) {
            ++calls;
            return std::make_shared<Bitmap32>(2, 2);
        };
    }

    // Time stands still unless a test adds to it, so waits of seconds or hours cost nothing and
    // their limits can be hit exactly.
    SmartSource::Clock::time_point clock{};
    // Atomic because the decoder may run on a thread other than the one that reads the count.
    std::atomic<int> calls{0};

private:
    SmartSource::Decoder savedDecoder;
    std::function<SmartSource::Clock::time_point()> savedNow;
};

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

} // namespace

TEST_F(SmartSourceTest, NewSourceDefaults) {
    countingDecoder();
    SmartSource a, b;
    ASSERT_EQ(a.id.size(), 36u);
    // The id has the usual UUID shape of 8-4-4-4-12 digits: 32 lower-case hex digits and 4 hyphens
    // make 36 characters.
    for (size_t i = 0; i < a.id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(a.id[i], '-');
        else
            EXPECT_TRUE(isLowerHex(a.id[i])) << a.id;
    }
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.page, 1);
    EXPECT_EQ(a.crop, -1);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, 0);
    EXPECT_TRUE(a.data.empty());
    EXPECT_TRUE(a.fileName.empty());
    EXPECT_TRUE(a.fileType.empty());
    EXPECT_FALSE(a.photoshopHead.has_value());
    EXPECT_FALSE(a.photoshopTail.has_value());
    // Without bytes there is nothing to decode.
    EXPECT_EQ(a.pictureNow(), nullptr);
    EXPECT_FALSE(a.canRedraw());
    // Neither pictureNow nor canRedraw may reach the decoder while data is empty.
    EXPECT_EQ(calls, 0);
}

TEST_F(SmartSourceTest, DecodesOnceAndKeepsThePicture) {
    countingDecoder();
    auto s = sourceWithBytes();
    auto first = s->pictureNow();
    auto second = s->pictureNow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(s->canRedraw());
    // canRedraw was asked as well, and it used the kept picture instead of decoding once more.
    EXPECT_EQ(calls, 1);
}

TEST_F(SmartSourceTest, TwoThreadsAskingAtOnceDecodeOnce) {
    std::atomic<int> arrived{0};
    SmartSource::decoder = [&](const SmartSource&) {
        ++calls;
        // Stay in the decoder until the other thread is asking too.
        while (arrived.load() < 2) std::this_thread::yield();
        // The other thread raises arrived just before it calls pictureNow, so the pause gives it
        // time to get into the call while the first decode is still running.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::make_shared<Bitmap32>(3, 3);
    };
    auto s = sourceWithBytes();
    std::shared_ptr<Bitmap32> results[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            // Counted before the call and not after: the decoder waits for both arrivals, and a
            // count after pictureNow would leave it waiting for ever.
            ++arrived;
            // Each thread writes only its own slot, and the slots are read after both joins, so
            // they need no lock.
            results[i] = s->pictureNow();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls, 1);
    ASSERT_NE(results[0], nullptr);
    EXPECT_EQ(results[0], results[1]);
}

TEST_F(SmartSourceTest, ADecoderThatGivesNothingIsNotAskedAgain) {
    SmartSource::decoder = [this](const SmartSource&) {
        ++calls;
        // A null picture is a final answer, unlike an exception: even an hour later the source
        // does not ask again.
        return std::shared_ptr<Bitmap32>();
    };
    auto s = sourceWithBytes();
    EXPECT_EQ(s->pictureNow(), nullptr);
    clock += std::chrono::hours(1);
    EXPECT_EQ(s->pictureNow(), nullptr);
    EXPECT_FALSE(s->canRedraw());
    EXPECT_EQ(calls, 1);
}

TEST_F(SmartSourceTest, AThrowingDecoderIsRetriedAfterThirtySeconds) {
    // The decoder captures this flag by reference, so the test can mend the "file" later without
    // replacing the decoder.
    bool fail = true;
    SmartSource::decoder = [&](const SmartSource&) -> std::shared_ptr<Bitmap32> {
        ++calls;
        if (fail) throw std::runtime_error("damaged file");
        return std::make_shared<Bitmap32>(1, 1);
    };
    auto s = sourceWithBytes();
    EXPECT_EQ(s->pictureNow(), nullptr);
    EXPECT_EQ(calls, 1);
    clock += std::chrono::seconds(30); // not yet: the wait must exceed 30 seconds
    EXPECT_EQ(s->pictureNow(), nullptr);
    EXPECT_EQ(calls, 1);
    // Now 30.001 seconds have passed since the first failure, just over the limit.
    clock += std::chrono::milliseconds(1);
    EXPECT_EQ(s->pictureNow(), nullptr); // asked again, fails again
    EXPECT_EQ(calls, 2);
    // The wait starts anew with each failure. Counted from the first one, 40 seconds would have
    // passed and the decoder would be called here; counted from the second, it is only 10.
    clock += std::chrono::seconds(10);
    EXPECT_EQ(s->pictureNow(), nullptr);
    EXPECT_EQ(calls, 2);

    fail = false;
    // Together with the 10 seconds above this makes 41 since the second failure.
    clock += std::chrono::seconds(31);
    auto picture = s->pictureNow();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(calls, 3);
    // Success has no time limit: the same picture comes back an hour later without another call.
    clock += std::chrono::hours(1);
    EXPECT_EQ(s->pictureNow(), picture);
    EXPECT_EQ(calls, 3);
}

TEST_F(SmartSourceTest, AReplacedDecoderReachesOnlyUndecodedSources) {
    countingDecoder();
    auto decoded = sourceWithBytes();
    auto first = decoded->pictureNow();
    // The 9 x 9 size tells this decoder's pictures from the 2 x 2 ones of the counting decoder.
    SmartSource::decoder = [](const SmartSource&) { return std::make_shared<Bitmap32>(9, 9); };
    EXPECT_EQ(decoded->pictureNow(), first);
    auto fresh = sourceWithBytes();
    ASSERT_NE(fresh->pictureNow(), nullptr);
    EXPECT_EQ(fresh->pictureNow()->w, 9);
}

// MARK: - Smart-object layers

TEST_F(SmartSourceTest, LayerDefaults) {
    countingDecoder();
    SmartObjectLayer l;
    ASSERT_NE(l.source, nullptr);
    EXPECT_EQ(l.corners, Corners{});
    EXPECT_TRUE(l.photoshop.empty());
    EXPECT_FALSE(l.warped);
    EXPECT_TRUE(l.filters.empty());
    EXPECT_TRUE(l.filtersOn);
    EXPECT_EQ(l.depth, nullptr);
    EXPECT_EQ(l.typeName(), "raster");
    // Each layer made without a source gets one of its own, so two new layers never share by
    // accident.
    EXPECT_NE(SmartObjectLayer().source, l.source);
}

TEST_F(SmartSourceTest, CloneSharesTheSourceButNotTheFilters) {
    countingDecoder();
    auto l = std::make_shared<SmartObjectLayer>(sourceWithBytes());
    l->id = 8;
    l->corners = {1, 2, 3, 4, 5, 6, 7, 8};
    l->photoshop = {{"SoLd", std::make_shared<const Bytes>(Bytes{1, 2})}};
    auto filter = std::make_shared<SmartFilter>();
    filter->id = "gaussianBlur";
    filter->values = {4};
    l->filters = {filter};
    l->filtersOn = false;
    l->pixels->set(0, 0, 0xFF00FF00u);
    // Decoded before the copy is made, so the count of 1 at the end shows that the copy finds the
    // picture already there.
    ASSERT_NE(l->source->pictureNow(), nullptr);

    auto c = cloned(*l);
    EXPECT_EQ(c->id, 8);
    EXPECT_EQ(c->source, l->source);
    EXPECT_EQ(c->corners, l->corners);
    ASSERT_EQ(c->photoshop.size(), 1u);
    EXPECT_EQ(c->photoshop[0].key, "SoLd");
    EXPECT_EQ(*c->photoshop[0].data, (Bytes{1, 2}));
    EXPECT_FALSE(c->filtersOn);
    EXPECT_EQ(c->pixels->get(0, 0), 0xFF00FF00u);
    ASSERT_EQ(c->filters.size(), 1u);
    // A different object with equal values: the filters are copied one by one, not just the list
    // that points to them.
    EXPECT_NE(c->filters[0], filter);
    EXPECT_EQ(c->filters[0]->values, filter->values);

    // Changing the copy's filter and corners must leave the original as it was. Shared filter
    // objects would show up here as a filter switched off and a value of 9 in the original.
    c->filters[0]->on = false;
    c->filters[0]->values[0] = 9;
    c->corners[0] = 100;
    EXPECT_TRUE(filter->on);
    EXPECT_EQ(filter->values[0], 4);
    EXPECT_EQ(l->corners[0], 1);
    // The shared source is not decoded again for the copy.
    EXPECT_TRUE(c->canRedraw());
    EXPECT_EQ(calls, 1);
}

TEST_F(SmartSourceTest, AWarpedLayerCannotRedraw) {
    countingDecoder();
    SmartObjectLayer l(sourceWithBytes());
    EXPECT_TRUE(l.canRedraw());
    // Only the flag changes. The source still has its picture, so the refusal comes from the layer
    // itself.
    l.warped = true;
    EXPECT_FALSE(l.canRedraw());
}

TEST(SmartObjectLayer, QuadListsTheCornerPoints) {
    SmartObjectLayer l;
    // Eight numbers in x, y pairs: top left, top right, bottom right, bottom left, with y growing
    // downwards.
    l.corners = {10, 20, 110, 20, 110, 70, 10, 70};
    auto q = l.quad();
    EXPECT_EQ(q[0], std::make_pair(10.0, 20.0));
    EXPECT_EQ(q[1], std::make_pair(110.0, 20.0));
    EXPECT_EQ(q[2], std::make_pair(110.0, 70.0));
    EXPECT_EQ(q[3], std::make_pair(10.0, 70.0));
}

TEST(SmartObjectLayer, ARasterLayerBecomesASmartObject) {
    RasterLayer r;
    r.id = 12;
    r.name = "Photo";
    r.opacity = 0.5;
    // Depth is set so that the test can show it is left behind: the smart object starts without
    // one, while the raster layer keeps its own.
    r.depth = std::make_shared<Tiles>(0u);
    r.pixels->fill({0, 0, 10, 10}, 0xFFFF0000u);
    auto source = std::make_shared<SmartSource>();
    const Corners corners = {0, 0, 10, 0, 10, 10, 0, 10};

    auto s = r.toSmartObject(source, corners);
    EXPECT_EQ(s->id, 12);
    EXPECT_EQ(s->name, "Photo");
    EXPECT_EQ(s->opacity, 0.5);
    EXPECT_EQ(s->source, source);
    EXPECT_EQ(s->corners, corners);
    EXPECT_EQ(s->depth, nullptr);
    EXPECT_TRUE(s->filters.empty());
    EXPECT_TRUE(s->filtersOn);
    EXPECT_NE(s->pixels, r.pixels);
    EXPECT_TRUE(s->pixels->sameAs(*r.pixels));
    // Equal content is not enough, since shared tiles would pass that check too. Writing to the
    // new layer and reading the old one shows that they are separate.
    s->pixels->set(1, 1, 0u);
    EXPECT_EQ(r.pixels->get(1, 1), 0xFFFF0000u);
    EXPECT_NE(r.depth, nullptr);
}

TEST(SmartFilter, DefaultsCloneAndUnknownKind) {
    SmartFilter f;
    EXPECT_EQ(f.id, "");
    EXPECT_TRUE(f.values.empty());
    EXPECT_TRUE(f.on);
    EXPECT_EQ(f.fore, 0xFF000000u);
    EXPECT_EQ(f.back, 0xFFFFFFFFu);
    f.id = "no such filter";
    f.values = {1, 2};
    // An unknown id gives null rather than an error, so callers have to check kind() before using
    // it.
    EXPECT_EQ(f.kind(), nullptr);
    auto c = f.clone();
    c->values.push_back(3);
    EXPECT_EQ(f.values.size(), 2u);
    EXPECT_EQ(c->id, f.id);
}

// MARK: - Corner services

TEST(SmartObjectsCorners, MovedAddsTheOffset) {
    const Corners c = {1, 2, 3, 4, 5, 6, 7, 8};
    // The offset goes to x and y in turn: (1, 2) becomes (11, 1) and (3, 4) becomes (13, 3).
    EXPECT_EQ(SmartObjects::moved(c, 10, -1), (Corners{11, 1, 13, 3, 15, 5, 17, 7}));
    EXPECT_EQ(SmartObjects::moved(c, 0, 0), c);
}

TEST(SmartObjectsCorners, MapCornersDescendsIntoGroups) {
    auto direct = std::make_shared<SmartObjectLayer>();
    direct->corners = {0, 0, 10, 0, 10, 5, 0, 5};
    auto nested = std::make_shared<SmartObjectLayer>();
    nested->corners = {1, 1, 2, 1, 2, 2, 1, 2};
    auto raster = std::make_shared<RasterLayer>();
    raster->pixels->set(0, 0, 0xFFFFFFFFu);
    auto inner = std::make_shared<GroupLayer>();
    // The second smart object lies one group deeper, next to a raster layer, so the walk has to go
    // down a level and pass over what has no corners.
    inner->children = {nested, raster};
    GroupLayer top;
    top.children = {direct, inner};

    // x and y are treated differently on purpose: (10, 5) becomes (21, 15), and swapped
    // coordinates would give (11, 30).
    PointMap doubleAndShift = [](double x, double y) { return PointD{2 * x + 1, 3 * y}; };
    SmartObjects::mapCorners(top, doubleAndShift);
    EXPECT_EQ(direct->corners, (Corners{1, 0, 21, 0, 21, 15, 1, 15}));
    EXPECT_EQ(nested->corners, (Corners{3, 3, 5, 3, 5, 6, 3, 6}));
    EXPECT_EQ(raster->pixels->get(0, 0), 0xFFFFFFFFu);

    // A layer that is neither is left alone.
    TextLayer text;
    text.text->x = 4;
    SmartObjects::mapCorners(text, doubleAndShift);
    EXPECT_EQ(text.text->x, 4);
}
