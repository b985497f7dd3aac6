/*
 * Exercises smart-object sources, layers and rendering, from the lazily decoded picture to the
 * finished tiles. A source passes its bytes to a process-wide decoder and keeps the outcome, a
 * layer maps that picture onto four corner points, and drawing resamples it, pads it by the reach
 * of the filters and runs them in turn. The decoder and the clock are shared static state, so the
 * fixtures swap them in before each test and restore them afterwards. Made-up filter kinds in a
 * local registry record what they are given, which lets the tests check sizes, values and colours
 * exactly. Failure is expected to show as a null result or false, with the layer's old pixels
 * kept.
 */
#include "PictureFiles.hpp"
#include "VintorEngine/Adjust/Tonal.hpp"
#include "VintorEngine/Files/Open/SmartDecode.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

using namespace vintor;

namespace {

// Puts the process-wide decoder and clock back after each test.
class SmartSourceTest : public testing::Test {
protected:
    // Saves the shared hooks before replacing the clock. A derived fixture that installs its own
    // decoder must call this first, or TearDown would restore that decoder instead of the previous
    // one.
    void SetUp() override {
        savedDecoder = SmartSource::decoder;
        savedNow = SmartSource::now;
        // Time stands still until a test adds to clock, so waits of seconds or hours cost nothing
        // and cannot be flaky. The lambda holds a pointer to this fixture, so it must not stay
        // installed once the fixture is gone.
        SmartSource::now = [this] { return clock; };
    }
    // The hooks that tests install capture the fixture or locals of the test body. Putting the
    // saved ones back keeps a later test from calling into destroyed objects.
    void TearDown() override {
        SmartSource::decoder = savedDecoder;
        SmartSource::now = savedNow;
    }

    std::shared_ptr<SmartSource> sourceWithBytes() {
        auto s = std::make_shared<SmartSource>();
        // The eight-byte PNG signature and one more byte: not empty, but not a picture either. It
        // suits only tests that install their own decoder, since these never look at the bytes.
        s->data = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0};
        return s;
    }

    // A decoder that counts its calls and succeeds.
    void countingDecoder() {
        // Each call makes a new bitmap, so equal pointers from two requests prove that the picture
        // was kept and not decoded twice.
        SmartSource::decoder = [this](const SmartSource&) {
            ++calls;
            return std::make_shared<Bitmap32>(2, 2);
        };
    }

    SmartSource::Clock::time_point clock{};
    // Atomic because the two-thread test could raise it from both threads if the single-decode
    // rule were broken.
    std::atomic<int> calls{0};

private:
    SmartSource::Decoder savedDecoder;
    std::function<SmartSource::Clock::time_point()> savedNow;
};

// Leaves out A to F on purpose, so an id written in upper case fails the test.
bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

} // namespace

TEST_F(SmartSourceTest, NewSourceDefaults) {
    countingDecoder();
    SmartSource a, b;
    // Stops the test if the length is wrong. The 36 characters are 32 hex digits and four hyphens,
    // in groups of 8, 4, 4, 4 and 12, which puts the hyphens at 8, 13, 18 and 23.
    ASSERT_EQ(a.id.size(), 36u);
    for (size_t i = 0; i < a.id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(a.id[i], '-');
        else
            EXPECT_TRUE(isLowerHex(a.id[i])) << a.id;
    }
    // Two sources made one after the other must differ, as each draws its own id.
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
    // The counting decoder was installed before the sources were made, so zero shows that an empty
    // source is turned away before the decoder is asked.
    EXPECT_EQ(calls, 0);
}

TEST_F(SmartSourceTest, DecodesOnceAndKeepsThePicture) {
    countingDecoder();
    auto s = sourceWithBytes();
    auto first = s->pictureNow();
    auto second = s->pictureNow();
    ASSERT_NE(first, nullptr);
    // Compares pointers, not pixels: both requests must return the very same bitmap.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(s->canRedraw());
    EXPECT_EQ(calls, 1);
}

// Forces the race in which a second request arrives while the first is still decoding. The second
// must wait for that result and share it.
TEST_F(SmartSourceTest, TwoThreadsAskingAtOnceDecodeOnce) {
    std::atomic<int> arrived{0};
    SmartSource::decoder = [&](const SmartSource&) {
        ++calls;
        // Stay in the decoder until the other thread is asking too.
        while (arrived.load() < 2) std::this_thread::yield();
        // A thread counts itself as arrived just before it calls pictureNow. The pause gives the
        // later one time to get from the count into the call, so that it really meets a decode in
        // progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::make_shared<Bitmap32>(3, 3);
    };
    auto s = sourceWithBytes();
    std::shared_ptr<Bitmap32> results[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            // Must come before the request. A thread that waits inside pictureNow has then already
            // been counted, so the decoder's loop can end and the two do not block each other.
            ++arrived;
            // Each thread writes only its own slot, and the results are read after both joins, so
            // the array needs no lock.
            results[i] = s->pictureNow();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls, 1);
    ASSERT_NE(results[0], nullptr);
    EXPECT_EQ(results[0], results[1]);
}

// A null result is a final answer, unlike an exception, which is retried after a wait. The clock
// jumps an hour, far beyond the retry delay, and the count still stays at one.
TEST_F(SmartSourceTest, ADecoderThatGivesNothingIsNotAskedAgain) {
    SmartSource::decoder = [this](const SmartSource&) {
        ++calls;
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
    bool fail = true;
    // Captures fail by reference, so the test can repair the decoder later without installing
    // another.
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
    // One millisecond past the 30 seconds is the first moment at which a retry is allowed.
    clock += std::chrono::milliseconds(1);
    EXPECT_EQ(s->pictureNow(), nullptr); // asked again, fails again
    EXPECT_EQ(calls, 2);
    // The second failure starts a new wait. Counted from the first failure more than 40 seconds
    // have passed, but only 10 from the latest one, so the decoder is left alone.
    clock += std::chrono::seconds(10);
    EXPECT_EQ(s->pictureNow(), nullptr);
    EXPECT_EQ(calls, 2);

    fail = false;
    // Together with the 10 seconds above, 41 seconds have passed since the second failure, which
    // is beyond the limit.
    clock += std::chrono::seconds(31);
    auto picture = s->pictureNow();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(calls, 3);
    // Once a decode has succeeded, time no longer matters: the same bitmap comes back without a
    // fourth call.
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

// Smart-object layers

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
    // Each default-made layer gets a source of its own, so two unrelated layers never share one by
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
    // Decodes before the copy is made, so the count at the end shows whether the clone caused a
    // second decode.
    ASSERT_NE(l->source->pictureNow(), nullptr);

    auto c = cloned(*l);
    EXPECT_EQ(c->id, 8);
    // Pointer equality: original and copy refer to one source, and therefore to one decoded
    // picture.
    EXPECT_EQ(c->source, l->source);
    EXPECT_EQ(c->corners, l->corners);
    ASSERT_EQ(c->photoshop.size(), 1u);
    EXPECT_EQ(c->photoshop[0].key, "SoLd");
    EXPECT_EQ(*c->photoshop[0].data, (Bytes{1, 2}));
    EXPECT_FALSE(c->filtersOn);
    EXPECT_EQ(c->pixels->get(0, 0), 0xFF00FF00u);
    ASSERT_EQ(c->filters.size(), 1u);
    // The filter object must be a new one. Copying only the list of pointers would let an edit to
    // the copy's filter change the original too.
    EXPECT_NE(c->filters[0], filter);
    EXPECT_EQ(c->filters[0]->values, filter->values);

    // Changes the copy in three places and then reads the original, which has to keep its values.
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

// The source still decodes, so the second answer comes from the warped flag alone.
TEST_F(SmartSourceTest, AWarpedLayerCannotRedraw) {
    countingDecoder();
    SmartObjectLayer l(sourceWithBytes());
    EXPECT_TRUE(l.canRedraw());
    l.warped = true;
    EXPECT_FALSE(l.canRedraw());
}

// The eight numbers are x, y pairs running clockwise on screen from the top left: top left, top
// right, bottom right, bottom left. The drawing and mapping code depends on this order.
TEST(SmartObjectLayer, QuadListsTheCornerPoints) {
    SmartObjectLayer l;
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
    // Gives the raster layer a depth plane, to show that the conversion leaves it behind on the
    // new layer but does not take it from the old one.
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
    // The pixels start out equal but independent: clearing one in the smart object must not reach
    // the raster layer.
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
    // An id that matches no filter gives a null kind, so callers have to check before using it.
    EXPECT_EQ(f.kind(), nullptr);
    auto c = f.clone();
    c->values.push_back(3);
    EXPECT_EQ(f.values.size(), 2u);
    EXPECT_EQ(c->id, f.id);
}

// Corner services

TEST(SmartObjectsCorners, MovedAddsTheOffset) {
    const Corners c = {1, 2, 3, 4, 5, 6, 7, 8};
    // dx goes to the even positions and dy to the odd ones: the first point (1, 2) moved by (10,
    // -1) becomes (11, 1).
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
    inner->children = {nested, raster};
    GroupLayer top;
    top.children = {direct, inner};

    // Treats x and y differently, so swapped coordinates would show: (10, 5) becomes (2 x 10 + 1,
    // 3 x 5) = (21, 15).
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

// Corner and layer services

TEST(SmartObjectsCorners, CornersOfAnUprightRectangle) {
    // The arguments are x, y, width and height, so the far corner is (10 + 100, 20 + 50) = (110,
    // 70).
    EXPECT_EQ(SmartObjects::cornersOf(10, 20, 100, 50), (Corners{10, 20, 110, 20, 110, 70, 10, 70}));
    EXPECT_EQ(SmartObjects::cornersOf(-1.5, 0, 3, 0.25), (Corners{-1.5, 0, 1.5, 0, 1.5, 0.25, -1.5, 0.25}));
}

TEST(SmartObjectsCorners, MapCornersAssignsAllFourPointsFromTheOldCorners) {
    // A map that reads the layer while mapping would see half-changed corners
    // if they were written one by one.
    SmartObjectLayer l;
    l.corners = SmartObjects::cornersOf(0, 0, 4, 2);
    const Corners before = l.corners;
    SmartObjects::mapCorners(l, [&](double x, double y) {
        // Runs inside the map, once per corner, and fails if any new corner has been stored before
        // the four results are complete.
        EXPECT_EQ(l.corners, before);
        return PointD{y, x};
    });
    EXPECT_EQ(l.corners, (Corners{0, 0, 0, 4, 2, 4, 2, 0}));
}

// Expects a depth-first walk: a group's contents appear where the group stands, so c, two levels
// down, comes before d. Groups themselves and other kinds of layer are not listed, and an empty
// group adds nothing.
TEST(SmartObjectsLayers, AllListsSmartObjectsInOrderThroughGroups) {
    auto a = std::make_shared<SmartObjectLayer>();
    auto b = std::make_shared<SmartObjectLayer>();
    auto c = std::make_shared<SmartObjectLayer>();
    auto d = std::make_shared<SmartObjectLayer>();
    auto inner = std::make_shared<GroupLayer>();
    inner->children = {std::make_shared<RasterLayer>(), c};
    auto outer = std::make_shared<GroupLayer>();
    outer->children = {b, inner, std::make_shared<AdjustmentLayer>()};
    auto empty = std::make_shared<GroupLayer>();
    const std::vector<LayerPtr> layers = {std::make_shared<TextLayer>(), a, outer, empty, d};
    const auto found = SmartObjects::all(layers);
    EXPECT_EQ(found, (std::vector<std::shared_ptr<SmartObjectLayer>>{a, b, c, d}));
    EXPECT_TRUE(SmartObjects::all({}).empty());
}

// Filter reach and margin

namespace {

// Builds a filter kind that uses its id as its name too. The margin rule defaults to reach, so a
// menu such as "Distort" has no effect unless the margin is passed as well.
std::shared_ptr<const FilterKind> kindWith(std::string id, std::string menu, std::vector<ParamSpec> params,
                                           FilterKind::Run run = nullptr, FilterMargin margin = FilterMargin::reach) {
    // Without a run function the filter returns a copy of its input, which is enough for tests
    // that only ask about margins or failures.
    if (!run) run = [](const Bitmap32& b, const std::vector<double>&, FilterContext&) { return b.clone(); };
    return std::make_shared<FilterKind>(id, id, std::move(menu), std::move(params), std::move(run), nullptr, margin);
}

ParamSpec param(std::string name, double defaultValue = 0) {
    ParamSpec p;
    p.name = std::move(name);
    p.max = 1000;
    p.defaultValue = defaultValue;
    return p;
}

// A registry of made-up kinds standing in for the program's filters.
struct FakeFilters {
    std::map<std::string, std::shared_ptr<const FilterKind>> kinds;
    // std::move is only a cast here; the pointer is emptied inside the assignment, after k->id has
    // been read for the key. A second kind with the same id replaces the first.
    void add(std::shared_ptr<const FilterKind> k) { kinds[k->id] = std::move(k); }
    SmartObjects::FilterLookup lookup() const {
        // The returned function refers to this registry and does not copy it, so the registry must
        // outlive it. Kinds added later are found as well, and an unknown id gives null.
        return [this](const std::string& id) -> FilterKindPtr {
            auto it = kinds.find(id);
            return it == kinds.end() ? nullptr : it->second;
        };
    }
};

// Leaves the filter switched on, with its default colours. The number of values is not checked
// against the kind, which the wrong-count cases rely on.
std::shared_ptr<SmartFilter> smartFilter(std::string id, std::vector<double> values = {}) {
    auto f = std::make_shared<SmartFilter>();
    f->id = std::move(id);
    f->values = std::move(values);
    return f;
}

} // namespace

// A radius counts as three times its value rounded up, plus 4, and a distance as its value plus 4,
// with 2000 as the ceiling. The kind's margin rule comes first: none and picture give 0 even if a
// radius is present. A filter that is unknown gives 0, while a known one with no usable size falls
// back to 64.
TEST(SmartObjectsReach, MarginsFollowRadiusAndDistanceParameters) {
    FakeFilters registry;
    // Has another parameter before the radius, so the value must be found by the parameter's name
    // and not by taking the first one.
    registry.add(kindWith("blur", "Blur", {param("Amount"), param("Radius", 5)}));
    registry.add(kindWith("shadow", "Stylize", {param("Distance"), param("Opacity")}));
    registry.add(kindWith("both", "Stylize", {param("Radius Distance")}));
    registry.add(kindWith("plain", "Noise", {param("Amount")}));
    registry.add(kindWith("levels", "Adjustments", {param("Radius")}, nullptr, FilterMargin::none));
    registry.add(kindWith("twirl", "Distort", {param("Radius")}, nullptr, FilterMargin::picture));
    registry.add(kindWith("clouds", "Render", {}, nullptr, FilterMargin::picture));
    registry.add(kindWith("offset", "Other", {param("Distance")}, nullptr, FilterMargin::picture));
    registry.add(kindWith("radial", "Blur", {param("Radius")}, nullptr, FilterMargin::picture));
    struct Case {
        const char* id;
        std::vector<double> values;
        int64_t reach;
    };
    const Case cases[] = {
        {"blur", {0, 10}, 34},        // 10 x 3 + 4
        {"blur", {0, 2.1}, 11},       // 6.3 rounds up to 7
        {"blur", {0, 1000}, 2000},    // limited
        {"blur", {0, -5}, 64},        // only negative: as if none
        {"blur", {7}, 19},            // wrong count: the default radius 5
        {"shadow", {25, 100}, 29},    // a distance counts once
        {"both", {10}, 34},           // a name with both counts as a radius
        {"plain", {50}, 64},          // nothing says how far it spreads
        {"levels", {10}, 0},          // adjustments never spread
        {"twirl", {10}, 0},           // tied to the picture's extent
        {"clouds", {}, 0},
        {"offset", {40}, 0},
        {"radial", {40}, 0},
        {"missing", {10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(SmartObjects::reach(*smartFilter(c.id, c.values), registry.lookup()), c.reach);
    }
}

TEST(SmartObjectsReach, PlacedKindsAreRenderDistortOffsetAndRadial) {
    for (const char* id : {"lensflare", "twirl", "offset", "radial"}) {
        // These are the program's real filters, not the made-up kinds, so the test also guards the
        // table that defines them.
        const FilterKindPtr kind = Filters::get(id);
        ASSERT_TRUE(kind) << id;
        EXPECT_TRUE(SmartObjects::placed(*kind)) << id;
    }
    ASSERT_TRUE(Filters::get("gaussian"));
    EXPECT_FALSE(SmartObjects::placed(*Filters::get("gaussian")));
    // The table says so row by row: every Render and Distort filter, and no other but those two.
    for (const FilterKindPtr& kind : Filters::all()) {
        const bool expected =
            kind->menu == "Render" || kind->menu == "Distort" || kind->id == "offset" || kind->id == "radial";
        EXPECT_EQ(SmartObjects::placed(*kind), expected) << kind->id;
    }
    // Names alone place nothing.
    EXPECT_FALSE(SmartObjects::placed(*kindWith("offset", "Render", {})));
}

TEST(SmartObjectsReach, AdjustmentKindsNeedNoMargin) {
    for (const FilterKindPtr& kind : {Tonal::shadowsHighlights(), Tonal::equalize(), Tonal::replaceColor(),
                                      Tonal::hdrToning()}) {
        EXPECT_EQ(kind->margin, FilterMargin::none) << kind->id;
        EXPECT_FALSE(SmartObjects::placed(*kind)) << kind->id;
    }
    // HDR Toning's radius is its own edge glow, not a spread into the margin.
    EXPECT_EQ(SmartObjects::reach(*smartFilter("hdrtoning", {100})), 0);
}

TEST(SmartObjectsReach, KnowsOnlyFiltersThatExist) {
    for (const auto& kind : Filters::all()) EXPECT_TRUE(SmartObjects::knows(kind->id)) << kind->id;
    EXPECT_FALSE(SmartObjects::knows("no such filter"));
    EXPECT_FALSE(SmartObjects::knows(""));
    EXPECT_EQ(SmartObjects::reach(*smartFilter("no such filter", {10})), 0);
}

// The wanted total is first held between 0 and 2000, then halved until (w + 2 x margin) x (h + 2 x
// margin) is at most 120,000,000. For 10954 x 10954 a margin of 1 would need 10956 x 10956 =
// 120,033,936 pixels, so it drops to 0.
TEST(SmartObjectsReach, MarginIsHalvedUntilThePaddedCanvasFits) {
    struct Case {
        int64_t total, w, h, margin;
    };
    const Case cases[] = {
        {68, 100, 100, 68},
        {5000, 10, 10, 2000},
        {0, 10, 10, 0},
        {-3, 10, 10, 0},
        // 14000² and 12000² and 11000² are too many pixels, 10500² is not.
        {2000, 10000, 10000, 250},
        // Exactly 120,000,000 pixels fits; one row of 9,990 more does not.
        {10, 9980, 11980, 10},
        {10, 9980, 11981, 5},
        // A picture already at the limit gets no margin at all.
        {1, 10954, 10954, 0},
        {2000, int64_t(1) << 40, 1, 0},
    };
    // In the last row the picture alone is over the limit. Halving still ends, because it stops at
    // a margin of 0 whether the picture fits or not.
    for (const Case& c : cases)
        EXPECT_EQ(SmartObjects::margin(c.total, c.w, c.h), c.margin) << c.total << " " << c.w << " x " << c.h;
}

// Decoding sources

namespace {

// Leaves fileType empty, so decoding goes by the bytes alone.
std::shared_ptr<SmartSource> pngSource(const testfiles::Pixels& p) {
    auto s = std::make_shared<SmartSource>();
    s->fileName = "picture.png";
    s->data = testfiles::makePng(p);
    return s;
}

// Distinct opaque pixels, so a misplaced one shows.
testfiles::Pixels opaqueSample() {
    testfiles::Pixels p = testfiles::sample(false);
    return p;
}

} // namespace

TEST(SmartObjectsDecode, RoutesByKindAndGivesNoneOnFailure) {
    const testfiles::Pixels p = opaqueSample();
    auto png = pngSource(p);
    auto picture = SmartObjects::decode(*png);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->w, p.w);
    EXPECT_EQ(picture->pixels(), p.px);

    struct Case {
        const char* what;
        Bytes data;
        std::string fileType;
    };
    Bytes psd = png->data;
    // Overwrites the start of a valid PNG with the Photoshop signature. The type code still says
    // PNG, so a null result shows that the bytes are looked at and layered files are refused.
    std::memcpy(psd.data(), "8BPS", 4);
    const Case none[] = {
        {"empty", {}, ""},
        {"seven bytes", Bytes(png->data.begin(), png->data.begin() + 7), ""},
        {"garbage", Bytes(64, 0xAB), ""},
        {"a PNG said to be a PDF", png->data, "PDF "},
        {"a PNG said to be an SVG", png->data, "SVG "},
        {"layered file", psd, "PNGf"},
        {"huge claim", testfiles::pngClaiming(30000, 30000), ""},
    };
    for (const Case& c : none) {
        SCOPED_TRACE(c.what);
        SmartSource s;
        s.data = c.data;
        s.fileType = c.fileType;
        // Failure has to come back as null. An exception would mean something else to pictureNow,
        // which retries after a throw but accepts null as final.
        EXPECT_EQ(SmartObjects::decode(s), nullptr);
    }
    // Any other type code goes by the bytes.
    png->fileType = "JPEG";
    // The bytes are PNG and the code says JPEG, yet it decodes: of the codes tried here only the
    // PDF and SVG ones rule a picture out.
    EXPECT_NE(SmartObjects::decode(*png), nullptr);
}

TEST_F(SmartSourceTest, AHugeSourceGivesNoPictureAndNoLayer) {
    SmartSource::decoder = SmartObjects::decode;
    auto s = std::make_shared<SmartSource>();
    // The header claims 60000 x 60000 pixels, 3.6 billion in total, so it has to be turned down
    // without decoding it at that size.
    s->data = testfiles::pngClaiming(60000, 60000);
    SmartObjectLayer l(s);
    l.corners = SmartObjects::cornersOf(0, 0, 100, 100);
    EXPECT_EQ(s->pictureNow(), nullptr);
    EXPECT_EQ(SmartObjects::draw(l, nullptr, CancelToken::none(), {0, 0, 100, 100}), nullptr);
}

// Drawing

namespace {

class SmartDrawTest : public SmartSourceTest {
protected:
    void SetUp() override {
        // Has to run first, because it saves the decoder that the next line replaces. The
        // inherited TearDown then restores it.
        SmartSourceTest::SetUp();
        SmartSource::decoder = SmartObjects::decode;
    }

    std::shared_ptr<SmartObjectLayer> placed(const testfiles::Pixels& p, const Corners& corners) {
        auto l = std::make_shared<SmartObjectLayer>(pngSource(p));
        l->corners = corners;
        return l;
    }

    // Draws with the fixture's canvas and registry. A null filter list means the layer's own
    // filters, while a given list is used in their place.
    std::shared_ptr<Tiles> draw(const SmartObjectLayer& l, const std::vector<std::shared_ptr<SmartFilter>>* filters = nullptr,
                                std::shared_ptr<CancelToken> cancel = CancelToken::none()) {
        return SmartObjects::draw(l, filters, cancel, canvas, registry.lookup());
    }

    // Given as x, y, width and height.
    RectI canvas{0, 0, 200, 100};
    FakeFilters registry;
};

// A filter that paints everything it is given one colour and notes what it saw.
struct Painter {
    explicit Painter(uint32_t colour) : colour(colour) {}

    uint32_t colour;
    std::vector<std::pair<int64_t, int64_t>> sizes;
    std::vector<std::vector<double>> values;
    std::vector<std::tuple<uint32_t, uint32_t, int64_t>> contexts;

    FilterKind::Run run() {
        // The function keeps a pointer to this Painter, so the Painter must live until the last
        // draw that uses it. Each call adds one entry to each of the three lists, and one Painter
        // can serve several kinds.
        return [this](const Bitmap32& b, const std::vector<double>& v, FilterContext& c) {
            sizes.emplace_back(b.w, b.h);
            values.push_back(v);
            contexts.emplace_back(c.foreground, c.background, c.seed);
            // Returns the same size it was given. As the whole bitmap gets one colour, the
            // finished tiles show exactly which area each filter covered.
            auto out = std::make_shared<Bitmap32>(b.w, b.h);
            out->fill(colour);
            return out;
        };
    }
};

} // namespace

TEST_F(SmartDrawTest, UprightCornersGiveTheSourcePixels) {
    const testfiles::Pixels p = opaqueSample();
    auto l = placed(p, SmartObjects::cornersOf(10, 20, double(p.w), double(p.h)));
    auto tiles = draw(*l);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->bounds(), RectI(10, 20, p.w, p.h));
    auto got = tiles->readRect({10, 20, p.w, p.h});
    for (int64_t i = 0; i < p.w * p.h; ++i) {
        // Compares the four 8-bit channels one at a time. A difference of 1 is allowed for
        // rounding in the resampling.
        for (int s = 0; s < 32; s += 8)
            EXPECT_NEAR(int(got->px[i] >> s & 255), int(p.px[size_t(i)] >> s & 255), 1) << "pixel " << i;
    }
    // The layer itself is not changed.
    EXPECT_EQ(l->pixels->count(), 0);
}

TEST_F(SmartDrawTest, ScaledCornersStretchTheSource) {
    testfiles::Pixels flat{16, 12, std::vector<uint32_t>(16 * 12, 0xFF3366CCu)};
    auto tiles = draw(*placed(flat, SmartObjects::cornersOf(0, 0, 32, 24)));
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->bounds(), RectI(0, 0, 32, 24));
    // Wherever the cubic kernel reads only source pixels, the colour is the
    // source's; nearer the edges the sampler fades it.
    for (int64_t y = 3; y <= 20; ++y)
        for (int64_t x = 3; x <= 28; ++x) {
            // At twice the size, canvas x = 3 falls at 3.5 / 2 - 0.5 = 1.25 in the source, where a
            // cubic kernel reads columns 0 to 3. For x = 28 it is 13.75 and columns 12 to 15. One
            // step further out on either side would read past the 16 columns; the rows work the
            // same way, from 3 to 20.
            uint32_t c = tiles->get(x, y);
            for (int s = 0; s < 32; s += 8) EXPECT_NEAR(int(c >> s & 255), int(0xFF3366CCu >> s & 255), 1) << x << ", " << y;
        }
}

TEST_F(SmartDrawTest, AbsurdCornersAreClippedToTheCanvasAndMargin) {
    auto l = placed(opaqueSample(), {-1e9, -1e9, 1e9, -1e9, 1e9, 1e9, -1e9, 1e9});
    auto tiles = draw(*l);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->bounds(), canvas);
    // Corners a billion pixels away must not make tiles out there. What remains lies within the
    // 200 x 100 canvas.
    EXPECT_LE(tiles->count(), 1);

    // With a filter of reach 34 the picture is drawn to 34 pixels beyond the
    // canvas and padded by 34 more.
    Painter painter{0xFF00FF00u};
    registry.add(kindWith("blur", "Blur", {param("Radius")}, painter.run()));
    const std::vector<std::shared_ptr<SmartFilter>> filters = {smartFilter("blur", {10})};
    tiles = draw(*l, &filters);
    ASSERT_NE(tiles, nullptr);
    // The 34 pixels of clipping and the 34 of padding make 68 on each side, so the filter is
    // handed 336 x 236 pixels.
    EXPECT_EQ(tiles->bounds(), canvas.inflate(68));
    ASSERT_EQ(painter.sizes.size(), 1u);
    EXPECT_EQ(painter.sizes[0], std::make_pair(canvas.w + 136, canvas.h + 136));

    // Crossed corners put the horizon of the perspective through the
    // picture, whose mapped bounds are then unbounded: clipped the same way.
    l->corners = {0, 0, 100, 0, 0, 100, 100, 100};
    tiles = draw(*l);
    ASSERT_NE(tiles, nullptr);
    EXPECT_FALSE(tiles->bounds().isEmpty());
    // A containment test: intersecting with the canvas may not remove anything from the drawn
    // bounds.
    EXPECT_EQ(canvas.intersect(tiles->bounds()), tiles->bounds());
}

TEST_F(SmartDrawTest, TwoRadiusFiltersPadBySixtyEight) {
    Painter painter{0xFF0000FFu};
    registry.add(kindWith("blur", "Blur", {param("Radius")}, painter.run()));
    const testfiles::Pixels p = opaqueSample();
    auto l = placed(p, SmartObjects::cornersOf(80, 30, double(p.w), double(p.h)));
    l->filters = {smartFilter("blur", {10}), smartFilter("blur", {10})};
    auto tiles = draw(*l);
    ASSERT_NE(tiles, nullptr);
    // Reaches add up over the list, as each filter can spread what the one before it has spread:
    // (10 x 3 + 4) x 2 = 68 on each side.
    EXPECT_EQ(tiles->bounds(), RectI(80 - 68, 30 - 68, p.w + 136, p.h + 136));
    ASSERT_EQ(painter.sizes.size(), 2u);
    // The second filter receives the full padded size too, so the padding is made once before the
    // run and not grown filter by filter.
    EXPECT_EQ(painter.sizes[1], std::make_pair(p.w + 136, p.h + 136));
    // Each runs with the colours it was applied with and seed 1.
    EXPECT_EQ(painter.contexts[0], std::make_tuple(0xFF000000u, 0xFFFFFFFFu, int64_t(1)));
}

TEST_F(SmartDrawTest, PlacedFiltersSeeOnlyThePicture) {
    Painter spread{0xFF0000FFu}, distort{0xFFFF0000u};
    registry.add(kindWith("blur", "Blur", {param("Radius")}, spread.run()));
    registry.add(kindWith("twirl", "Distort", {param("Angle")}, distort.run(), FilterMargin::picture));
    const testfiles::Pixels p = opaqueSample();
    auto l = placed(p, SmartObjects::cornersOf(80, 30, double(p.w), double(p.h)));
    // Order matters for the colours below: the blur paints the whole padded area first, then the
    // twirl repaints the picture's rectangle only.
    l->filters = {smartFilter("blur", {10}), smartFilter("twirl", {90})};
    auto tiles = draw(*l);
    ASSERT_NE(tiles, nullptr);
    ASSERT_EQ(distort.sizes.size(), 1u);
    EXPECT_EQ(distort.sizes[0], std::make_pair(p.w, p.h));
    // The picture's own rectangle takes the placed filter's result; the margin keeps the other's.
    EXPECT_EQ(tiles->get(80, 30), 0xFFFF0000u);
    EXPECT_EQ(tiles->get(80 + p.w - 1, 30 + p.h - 1), 0xFFFF0000u);
    EXPECT_EQ(tiles->get(79, 30), 0xFF0000FFu);
    EXPECT_EQ(tiles->get(80 - 34, 30 - 34), 0xFF0000FFu);
    // The margin comes from the blur alone, since a placed filter adds 0.
    EXPECT_EQ(tiles->bounds(), RectI(80 - 34, 30 - 34, p.w + 68, p.h + 68));
}

TEST_F(SmartDrawTest, WhichFiltersRun) {
    Painter painter{0xFF00FF00u};
    registry.add(kindWith("blur", "Blur", {param("Radius", 2)}, painter.run()));
    registry.add(kindWith("levels", "Adjustments", {param("Gamma")}, painter.run(), FilterMargin::none));
    const testfiles::Pixels p = opaqueSample();
    const RectI picture(20, 10, p.w, p.h);
    auto l = placed(p, SmartObjects::cornersOf(20, 10, double(p.w), double(p.h)));
    // Its radius of 10 would ask for 34 pixels of margin, so counting a filter that is switched
    // off would show in the bounds.
    auto off = smartFilter("blur", {10});
    off->on = false;
    // Wrong value count: run with the defaults.
    l->filters = {off, smartFilter("unknown", {1}), smartFilter("blur", {1, 2, 3})};

    auto tiles = draw(*l);
    ASSERT_NE(tiles, nullptr);
    ASSERT_EQ(painter.values.size(), 1u);
    EXPECT_EQ(painter.values[0], (std::vector<double>{2}));
    // One parameter against three values, so the default radius 2 is used for both the run and the
    // margin: 2 x 3 + 4 = 10.
    EXPECT_EQ(tiles->bounds(), picture.inflate(10));

    // Switched off: the picture alone, where the corners put it.
    l->filtersOn = false;
    tiles = draw(*l);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->bounds(), picture);
    // Still one entry, so no filter ran while they were switched off.
    EXPECT_EQ(painter.values.size(), 1u);

    // A given list replaces the layer's own; an adjustment adds no margin.
    l->filtersOn = true;
    const std::vector<std::shared_ptr<SmartFilter>> given = {smartFilter("levels", {1})};
    tiles = draw(*l, &given);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->bounds(), picture);
    EXPECT_EQ(tiles->get(20, 10), 0xFF00FF00u);

    // Nothing known and on: the picture alone.
    const std::vector<std::shared_ptr<SmartFilter>> unknown = {smartFilter("unknown")};
    tiles = draw(*l, &unknown);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->get(20, 10), p.px[0]);
}

TEST_F(SmartDrawTest, FailuresGiveNone) {
    // The return type has to be spelled out: the body only throws, so it would otherwise be
    // deduced as void and not fit the run function's type.
    registry.add(kindWith("broken", "Blur", {}, [](const Bitmap32&, const std::vector<double>&, FilterContext&)
                                                   -> std::shared_ptr<Bitmap32> { throw std::runtime_error("no"); }));
    registry.add(kindWith("blur", "Blur", {}));
    const testfiles::Pixels p = opaqueSample();
    auto good = SmartObjects::cornersOf(0, 0, 5, 3);
    auto l = placed(p, good);
    const std::vector<std::shared_ptr<SmartFilter>> broken = {smartFilter("broken")};
    EXPECT_EQ(draw(*l, &broken), nullptr);

    auto cancel = std::make_shared<CancelToken>();
    // Cancelled before drawing begins. One filter in the list is enough for the draw to notice it
    // and give null.
    cancel->cancel();
    const std::vector<std::shared_ptr<SmartFilter>> blur = {smartFilter("blur")};
    EXPECT_EQ(draw(*l, &blur, cancel), nullptr);
    // Without filters there is nothing to cancel between.
    EXPECT_NE(draw(*l, nullptr, cancel), nullptr);

    // Four points on one line enclose no area, so there is no usable mapping from the picture to
    // the canvas.
    l->corners = {0, 0, 10, 10, 20, 20, 30, 30}; // one line
    EXPECT_EQ(draw(*l), nullptr);
    l->corners = good;
    l->warped = true;
    EXPECT_EQ(draw(*l), nullptr);

    SmartObjectLayer undecodable;
    undecodable.source->data = Bytes(100, 7);
    undecodable.corners = good;
    EXPECT_EQ(draw(undecodable), nullptr);
}

TEST_F(SmartDrawTest, RenderReplacesThePixelsOnlyOnSuccess) {
    const testfiles::Pixels p = opaqueSample();
    auto l = placed(p, SmartObjects::cornersOf(3, 4, double(p.w), double(p.h)));
    // A mark outside the new picture's area. It has to vanish, which shows that the pixels are
    // replaced and not painted over.
    l->pixels->set(100, 90, 0xFFFFFFFFu);
    auto old = l->pixels;
    EXPECT_TRUE(SmartObjects::render(*l, canvas));
    EXPECT_NE(l->pixels, old);
    EXPECT_EQ(l->pixels->get(100, 90), 0u);
    EXPECT_EQ(l->pixels->bounds(), RectI(3, 4, p.w, p.h));

    auto drawn = l->pixels;
    l->warped = true;
    EXPECT_FALSE(SmartObjects::render(*l, canvas));
    // The same tiles object as before: a failed render leaves the last good drawing in place.
    EXPECT_EQ(l->pixels, drawn);
    l->warped = false;
    // The other way to fail, with all corners in one point. The warped flag is cleared first so
    // that the corners alone are the cause.
    l->corners = {5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_FALSE(SmartObjects::render(*l, canvas));
    EXPECT_EQ(l->pixels, drawn);
}
