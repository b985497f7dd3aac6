/*
 * Pins how a LayerEffects style behaves: its defaults, whether it has anything to draw, deep
 * copying, version numbers, how far it paints outside a layer, and the clamping done by sane().
 * Much of it runs from tables. Slot and NumberField reach a record or a number through member
 * pointers, so one loop can serve records of different types, but they need a record in the slot
 * before they switch or read it. Styles are built afresh inside the tests; the state they share is
 * the counter behind touch(), so versions it gives are compared with one another or with the
 * reserved range.
 */
#include "VintorEngine/Model/LayerStyle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vintor {
namespace {

// A NaN compares unequal even to itself, so tests that expect one to survive ask std::isnan, and a
// record holding one cannot be compared with EXPECT_EQ.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A style holding every one of the ten effects, each with settings away from the defaults.
LayerEffectsPtr fullStyle() {
    // Each call builds new records, so a test may change its style freely. The version stays 0
    // because touch() is not called here, and each record keeps its default on = true, which the
    // tests that switch records off and on again rely on.
    auto s = std::make_shared<LayerEffects>();
    s->dropShadow = std::make_shared<ShadowFx>();
    s->dropShadow->color = 0xFF102030;
    s->innerShadow = std::make_shared<ShadowFx>();
    s->innerShadow->angle = -45;
    s->outerGlow = std::make_shared<GlowFx>();
    // Size 20 makes the outer glow the widest effect here: 1.5 * 20 + 2 = 32, against 25 for the
    // drop shadow, 7 for the emboss and 5 for the stroke.
    s->outerGlow->size = 20;
    s->innerGlow = std::make_shared<GlowFx>();
    s->innerGlow->range = 0.25;
    s->stroke = std::make_shared<StrokeFx>();
    s->stroke->position = 2;
    s->colorOverlay = std::make_shared<OverlayFx>();
    s->colorOverlay->blend = BlendMode::hue;
    s->bevel = std::make_shared<BevelFx>();
    s->bevel->emboss = true;
    s->satin = std::make_shared<SatinFx>();
    s->satin->invert = true;
    s->gradientOverlay = std::make_shared<GradientFx>();
    // Three stops instead of the default two, with as many positions as colours, so all values are
    // in range and sane() has to return the gradient unchanged.
    s->gradientOverlay->at = {0, 0.4, 1};
    s->gradientOverlay->colors = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    s->patternOverlay = std::make_shared<PatternFx>();
    s->patternOverlay->pattern = "Stripes";
    return s;
}

// Defaults

TEST(LayerStyleDefaults, EffectRecords) {
    // Designated initialisers must follow declaration order, so these also pin the field order.
    EXPECT_EQ(ShadowFx{}, (ShadowFx{.on = true, .color = 0xFF000000, .opacity = 0.5, .angle = 120, .distance = 8,
                                    .size = 10, .spread = 0, .blend = BlendMode::multiply, .knockOut = true}));
    // A field left out of such a list would take its default on both sides and match unnoticed, so
    // a field added to a record has to be added here too to be checked.
    EXPECT_EQ(GlowFx{}, (GlowFx{.on = true, .color = 0xFFFFFFBE, .opacity = 0.6, .size = 12, .spread = 0,
                                .blend = BlendMode::screen, .range = 0.5}));
    // Position 0 paints outside the edge, 1 inside and 2 centred, as the reach cases below name
    // them, so a default stroke widens the area a layer paints.
    EXPECT_EQ(StrokeFx{}, (StrokeFx{.on = true, .color = 0xFF000000, .opacity = 1, .size = 3, .position = 0,
                                    .blend = BlendMode::normal}));
    EXPECT_EQ(OverlayFx{}, (OverlayFx{.on = true, .color = 0xFFFF0000, .opacity = 1, .blend = BlendMode::normal}));
    // With emboss false the bevel stays inside the layer and adds nothing to reach(); switching
    // emboss on is what makes its size and softening count.
    EXPECT_EQ(BevelFx{}, (BevelFx{.on = true, .size = 8, .depth = 3, .soften = 0, .angle = 120, .altitude = 30,
                                  .up = true, .emboss = false, .highlightColor = 0xFFFFFFFF,
                                  .shadowColor = 0xFF000000, .highlightOpacity = 0.75, .shadowOpacity = 0.75,
                                  .highlightMode = BlendMode::screen, .shadowMode = BlendMode::multiply}));
    EXPECT_EQ(SatinFx{}, (SatinFx{.on = true, .color = 0xFF000000, .opacity = 0.5, .angle = 19, .distance = 11,
                                  .size = 14, .invert = false, .blend = BlendMode::multiply}));
    // These two stops, black at 0 and white at 1, are also what sane() puts in place of a gradient
    // that has no colours.
    EXPECT_EQ(GradientFx{}, (GradientFx{.on = true, .at = {0, 1}, .colors = {0xFF000000, 0xFFFFFFFF}, .opacity = 1,
                                        .angle = 90, .scale = 100, .style = 0, .reverse = false,
                                        .blend = BlendMode::normal}));
    EXPECT_EQ(PatternFx{}, (PatternFx{.on = true, .pattern = "Checkerboard", .opacity = 1, .scale = 100,
                                      .blend = BlendMode::normal}));
}

TEST(LayerStyleDefaults, NewStyleIsEnabledEmptyAndUntouched) {
    LayerEffects s;
    EXPECT_TRUE(s.enabled);
    // 0 lies below every version touch() gives, as those start above 1,000,000, so it tells an
    // untouched style from a touched one.
    EXPECT_EQ(s.version, 0);
    EXPECT_FALSE(s.dropShadow || s.innerShadow || s.outerGlow || s.innerGlow || s.stroke || s.colorOverlay
                 || s.bevel || s.satin || s.gradientOverlay || s.patternOverlay);
    // The style's own switch is on at this point, so being enabled is not enough for any(): it
    // also needs a record that is present and on.
    EXPECT_FALSE(s.any());
    EXPECT_EQ(s.reach(), 0);
}

// Slots

// One effect slot of a style, reached without knowing its record type.
struct Slot {
    // Added to the failure messages, since the loops over slots would otherwise not tell which
    // effect failed.
    const char* name;
    std::function<void(LayerEffects&)> add;      // a default record in the slot
    std::function<void(LayerEffects&, bool)> on; // the record's switch
};

template <class Fx>
Slot slot(const char* name, std::shared_ptr<Fx> LayerEffects::*member) {
    // The lambdas capture the member pointer by value, which keeps them valid after this call and
    // hides the record type behind std::function. The switch dereferences the slot without a
    // check, so add has to run on the same style first.
    return {name, [member](LayerEffects& s) { s.*member = std::make_shared<Fx>(); },
            [member](LayerEffects& s, bool v) { (s.*member)->on = v; }};
}

const std::vector<Slot>& slots() {
    // Built once, on the first call, and returned by reference, so a Slot keeps its address for
    // the whole run. OneOnAmongManyOffIsEnough compares those addresses. An effect missing from
    // this list would escape all the tests that loop over slots.
    static const std::vector<Slot> all = {
        slot("dropShadow", &LayerEffects::dropShadow),
        slot("innerShadow", &LayerEffects::innerShadow),
        slot("outerGlow", &LayerEffects::outerGlow),
        slot("innerGlow", &LayerEffects::innerGlow),
        slot("stroke", &LayerEffects::stroke),
        slot("colorOverlay", &LayerEffects::colorOverlay),
        slot("bevel", &LayerEffects::bevel),
        slot("satin", &LayerEffects::satin),
        slot("gradientOverlay", &LayerEffects::gradientOverlay),
        slot("patternOverlay", &LayerEffects::patternOverlay),
    };
    return all;
}

TEST(LayerStyleAny, EachSlotAloneCountsOnlyWhenOnAndEnabled) {
    for (const Slot& sl : slots()) {
        LayerEffects s;
        sl.add(s);
        EXPECT_TRUE(s.any()) << sl.name;
        sl.on(s, false);
        EXPECT_FALSE(s.any()) << sl.name << " switched off";
        // The record goes back on before the style is disabled; otherwise the false below could
        // still come from the record's switch and would prove nothing about the style's.
        sl.on(s, true);
        s.enabled = false;
        EXPECT_FALSE(s.any()) << sl.name << " in a disabled style";
    }
}

// Each slot takes a turn as the only one switched on among ten present records. An any() that gave
// up at the first record that is off, or that left out one slot, would fail for some value of lit.
TEST(LayerStyleAny, OneOnAmongManyOffIsEnough) {
    for (const Slot& lit : slots()) {
        LayerEffects s;
        for (const Slot& sl : slots()) {
            sl.add(s);
            // Both loops walk the same static vector, so equal addresses mean the same slot.
            sl.on(s, &sl == &lit);
        }
        EXPECT_TRUE(s.any()) << lit.name;
    }
}

TEST(LayerStyleAny, SwitchingOffKeepsSettings) {
    auto s = fullStyle();
    // Taken before any switch is moved. It is a deep copy, so it keeps the original settings while
    // the records of s are changed below.
    const auto before = s->clone();
    for (const Slot& sl : slots()) sl.on(*s, false);
    EXPECT_FALSE(s->any());
    EXPECT_EQ(s->reach(), 0);
    // Now the reverse case: the records are all on again but the style is off, and both answers
    // must stay empty.
    s->enabled = false;
    for (const Slot& sl : slots()) sl.on(*s, true);
    EXPECT_FALSE(s->any());
    EXPECT_EQ(s->reach(), 0);
    s->enabled = true;
    // Record equality includes the on switch, so these hold only because the loop above turned the
    // records on again. They show that switching off did not reset a colour, a stop or the pattern
    // name.
    EXPECT_EQ(*s->dropShadow, *before->dropShadow);
    EXPECT_EQ(*s->gradientOverlay, *before->gradientOverlay);
    EXPECT_EQ(*s->patternOverlay, *before->patternOverlay);
    EXPECT_EQ(s->reach(), before->reach());
}

// Clone

// Checks the copy is an equal but separate record, then changes it and checks the source kept its settings.
template <class Fx, class Change>
void expectIndependent(const char* name, const std::shared_ptr<Fx>& source, const std::shared_ptr<Fx>& copy,
                       Change change) {
    // A fatal failure leaves only this helper, not the calling test, so the checks for the
    // remaining effects still run. It also guards the dereferences below.
    ASSERT_TRUE(source && copy) << name;
    EXPECT_NE(source.get(), copy.get()) << name;
    EXPECT_EQ(*copy, *source) << name;
    // A copy by value, arrays and strings included, so it cannot follow a later change to the
    // source.
    const Fx before = *source;
    change(*copy);
    // Guards the test itself: a change that wrote the value already there would leave source and
    // copy equal, and the last check would then pass without showing anything.
    EXPECT_NE(*copy, *source) << name << ": the change did not take";
    EXPECT_EQ(*source, before) << name;
}

TEST(LayerStyleClone, SharesNoRecordWithItsSource) {
    auto src = fullStyle();
    src->enabled = false;
    // Moves the version off its default 0, so that a clone which forgot to copy it would show up
    // below.
    src->touch();
    auto c = src->clone();
    EXPECT_NE(c.get(), src.get());
    EXPECT_FALSE(c->enabled);
    // A clone carries the version of its source and takes no new number until it is touched
    // itself.
    EXPECT_EQ(c->version, src->version);

    expectIndependent("dropShadow", src->dropShadow, c->dropShadow, [](ShadowFx& f) { f.color = 0xFFABCDEF; });
    expectIndependent("innerShadow", src->innerShadow, c->innerShadow, [](ShadowFx& f) { f.distance = 99; });
    expectIndependent("outerGlow", src->outerGlow, c->outerGlow, [](GlowFx& f) { f.spread = 0.9; });
    expectIndependent("innerGlow", src->innerGlow, c->innerGlow, [](GlowFx& f) { f.blend = BlendMode::overlay; });
    expectIndependent("stroke", src->stroke, c->stroke, [](StrokeFx& f) { f.position = 1; });
    expectIndependent("colorOverlay", src->colorOverlay, c->colorOverlay, [](OverlayFx& f) { f.opacity = 0.1; });
    expectIndependent("bevel", src->bevel, c->bevel, [](BevelFx& f) { f.shadowColor = 0xFF00FF00; });
    expectIndependent("satin", src->satin, c->satin, [](SatinFx& f) { f.size = 1; });
    // The gradient's arrays are values: growing or editing the copy's must not reach the source.
    expectIndependent("gradientOverlay at", src->gradientOverlay, c->gradientOverlay,
                      [](GradientFx& f) { f.at[1] = 0.6; });
    // Needs a fresh clone: the call above already moved a stop in c's gradient, so c no longer
    // equals the source and the equality check at the start of the helper would fail.
    expectIndependent("gradientOverlay colors", src->gradientOverlay, src->clone()->gradientOverlay,
                      [](GradientFx& f) { f.colors.push_back(0xFF123456); });
    expectIndependent("patternOverlay", src->patternOverlay, c->patternOverlay,
                      [](PatternFx& f) { f.pattern = "Dots"; });

    c->enabled = true;
    // After its own touch the copy has a number the source never had, so from here the two can be
    // told apart by version.
    c->touch();
    EXPECT_FALSE(src->enabled);
    EXPECT_NE(src->version, c->version);
}

TEST(LayerStyleClone, AbsentEffectsStayAbsent) {
    for (const Slot& sl : slots()) {
        LayerEffects s;
        sl.add(s);
        auto c = s.clone();
        // The double negation turns each pointer into 0 or 1, so the sum counts the records that
        // exist. One record went in, so 1 means the clone neither lost it nor made up others.
        int present = !!c->dropShadow + !!c->innerShadow + !!c->outerGlow + !!c->innerGlow + !!c->stroke
                    + !!c->colorOverlay + !!c->bevel + !!c->satin + !!c->gradientOverlay + !!c->patternOverlay;
        EXPECT_EQ(present, 1) << sl.name;
        EXPECT_TRUE(c->any()) << sl.name;
    }
}

TEST(LayerStyleClone, RecordCloneIsSeparateAndEqual) {
    GradientFx g;
    g.at = {0.1, 0.9};
    g.colors = {0xFF111111, 0xFF222222};
    g.style = 1;
    auto c = g.clone();
    EXPECT_EQ(*c, g);
    // One array is emptied and the other edited in place, which covers both ways in which shared
    // storage would show in the source.
    c->at.clear();
    c->colors[0] = 0;
    EXPECT_EQ(g.at, (std::vector<double>{0.1, 0.9}));
    EXPECT_EQ(g.colors[0], 0xFF111111u);
}

// Versions

TEST(LayerStyleVersion, TouchGivesFreshIncreasingVersionsAboveTheReservedRange) {
    LayerEffects a, b;
    a.touch();
    b.touch();
    // Saved because the next touch overwrites it. The order of the three touches is first, b, then
    // a again, and the versions must rise in that same order although two styles take part.
    const int64_t first = a.version;
    a.touch();
    EXPECT_GT(first, 1'000'000);
    EXPECT_GT(b.version, first);
    EXPECT_GT(a.version, b.version);
    // Editing a field does not renew the version by itself.
    const int64_t v = a.version;
    a.dropShadow = std::make_shared<ShadowFx>();
    EXPECT_EQ(a.version, v);
}

TEST(LayerStyleVersion, CounterIsSeparateFromTilePlanes) {
    // Two distinct counters are the reason the exact step of one below can be expected.
    EXPECT_NE(&LayerEffects::stamp(), &Tiles::stamp());
    LayerEffects s;
    s.touch();
    const int64_t v = s.version;
    // New planes draw from their own counter, so nothing is skipped here.
    Tiles t1(0), t2(0xFFFFFFFF);
    // Creates planes and writes a pixel between the two touches. If these drew from the style
    // counter, the next touch would land above v + 1.
    t1.set(3, 4, 0xFF00FF00);
    s.touch();
    // An exact step is expected only because nothing else touches a style between the two calls.
    EXPECT_EQ(s.version, v + 1);
}

TEST(LayerStyleVersion, TouchesOnManyThreadsNeverRepeat) {
    constexpr int threads = 8, perThread = 2000;
    // Sized in full before the threads start and with one list for each, so no two threads write
    // to the same vector and the outer one never moves its elements.
    std::vector<std::vector<int64_t>> seen(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&seen, t] {
            // Each thread has its own style, so the counter behind touch() is the one thing they
            // compete for.
            LayerEffects s;
            for (int i = 0; i < perThread; ++i) {
                s.touch();
                seen[size_t(t)].push_back(s.version);
            }
        });
    // All threads have to finish before their lists are read, and a std::thread that is destroyed
    // while still joinable ends the program.
    for (auto& th : pool) th.join();
    std::set<int64_t> all;
    for (const auto& list : seen) {
        // Within one thread the numbers must rise strictly, even though other threads take some of
        // the numbers in between.
        for (size_t i = 1; i < list.size(); ++i) EXPECT_GT(list[i], list[i - 1]);
        all.insert(list.begin(), list.end());
    }
    // A set drops duplicates, so 8 * 2000 = 16,000 entries are left only if no two touches got the
    // same number.
    EXPECT_EQ(all.size(), size_t(threads * perThread));
    EXPECT_GT(*all.begin(), 1'000'000);
}

// Reach

struct ReachCase {
    const char* name;
    // Receives a new, enabled and empty style; what it leaves in there is the whole input of the
    // case.
    std::function<void(LayerEffects&)> build;
    int64_t reach;
};

TEST(LayerStyleReach, Examples) {
    // The expected numbers follow a few sums, rounded up to whole pixels. A shadow gives distance
    // + 1.5 * size + 2, so 8 + 15 + 2 = 25 by default; a glow gives 1.5 * size + 2, so 18 + 2 =
    // 20; an outside stroke gives size + 2 = 5; an emboss gives size / 2 + soften + 3 = 7. The
    // style takes the largest of its effects, not their sum.
    const ReachCase cases[] = {
        {"empty", [](LayerEffects&) {}, 0},
        {"drop shadow", [](LayerEffects& s) { s.dropShadow = std::make_shared<ShadowFx>(); }, 25},
        {"outer glow", [](LayerEffects& s) { s.outerGlow = std::make_shared<GlowFx>(); }, 20},
        {"stroke outside", [](LayerEffects& s) { s.stroke = std::make_shared<StrokeFx>(); }, 5},
        {"stroke inside",
         [](LayerEffects& s) {
             s.stroke = std::make_shared<StrokeFx>();
             s.stroke->position = 1;
         },
         0},
        {"stroke centred",
         [](LayerEffects& s) {
             s.stroke = std::make_shared<StrokeFx>();
             // A centred stroke is given the same 5 as an outside one, not a reach reduced for the
             // half that lies inside.
             s.stroke->position = 2;
         },
         5},
        {"stroke of an unknown position counts as painting outside",
         [](LayerEffects& s) {
             s.stroke = std::make_shared<StrokeFx>();
             s.stroke->position = 7;
         },
         5},
        {"fractional reach rounds up",
         [](LayerEffects& s) {
             s.stroke = std::make_shared<StrokeFx>();
             // 2.5 + 2 = 4.5, which must become 5: rounding down would cut off the outermost
             // partly covered pixels.
             s.stroke->size = 2.5;
         },
         5},
        {"emboss",
         [](LayerEffects& s) {
             s.bevel = std::make_shared<BevelFx>();
             s.bevel->emboss = true;
         },
         7},
        {"emboss with softening",
         [](LayerEffects& s) {
             s.bevel = std::make_shared<BevelFx>();
             s.bevel->emboss = true;
             s.bevel->size = 5;
             s.bevel->soften = 4;
         },
         10}, // 2.5 + 4 + 3 = 9.5
        {"inner bevel", [](LayerEffects& s) { s.bevel = std::make_shared<BevelFx>(); }, 0},
        {"inner shadow", [](LayerEffects& s) { s.innerShadow = std::make_shared<ShadowFx>(); }, 0},
        {"huge distance and negative size are clamped",
         [](LayerEffects& s) {
             s.dropShadow = std::make_shared<ShadowFx>();
             // The distance is limited to 30,000 and the negative size to 0, leaving 30,000 + 0 +
             // 2.
             s.dropShadow->distance = 100'000;
             s.dropShadow->size = -5;
         },
         30'002},
        {"shadow numbers that are not finite count as 0",
         [](LayerEffects& s) {
             s.dropShadow = std::make_shared<ShadowFx>();
             // Infinity does not count as a very large number here: both fields become 0 and only
             // the fixed 2 is left.
             s.dropShadow->distance = inf;
             s.dropShadow->size = nan;
         },
         2},
        {"every clamp at its top",
         [](LayerEffects& s) {
             s.dropShadow = std::make_shared<ShadowFx>();
             // 1e300 is finite, so unlike infinity it goes to the upper limits: 30,000 + 1.5 *
             // 1,000 + 2 = 31,502.
             s.dropShadow->distance = 1e300;
             s.dropShadow->size = 1e300;
         },
         31'502},
        {"glow size clamped to 1000",
         [](LayerEffects& s) {
             s.outerGlow = std::make_shared<GlowFx>();
             s.outerGlow->size = 5000;
         },
         1'502},
        {"the widest effect wins",
         [](LayerEffects& s) {
             s.dropShadow = std::make_shared<ShadowFx>();
             s.outerGlow = std::make_shared<GlowFx>();
             // The glow asks for 1.5 * 30 + 2 = 47, the shadow for 25 and the stroke for 5, so 47
             // is the answer.
             s.outerGlow->size = 30;
             s.stroke = std::make_shared<StrokeFx>();
         },
         47},
        {"a switched-off widest effect does not count",
         [](LayerEffects& s) {
             s.dropShadow = std::make_shared<ShadowFx>();
             s.outerGlow = std::make_shared<GlowFx>();
             s.outerGlow->size = 30;
             // With the glow off, its 47 must not count and the shadow's 25 takes over.
             s.outerGlow->on = false;
         },
         25},
        {"disabled style",
         [](LayerEffects& s) {
             s.dropShadow = std::make_shared<ShadowFx>();
             s.enabled = false;
         },
         0},
        {"inside-only effects, however large",
         [](LayerEffects& s) {
             s.innerShadow = std::make_shared<ShadowFx>();
             s.innerShadow->distance = 500;
             s.innerGlow = std::make_shared<GlowFx>();
             s.innerGlow->size = 500;
             s.colorOverlay = std::make_shared<OverlayFx>();
             s.satin = std::make_shared<SatinFx>();
             s.satin->distance = 500;
             s.gradientOverlay = std::make_shared<GradientFx>();
             s.patternOverlay = std::make_shared<PatternFx>();
         },
         0},
    };
    for (const auto& c : cases) {
        LayerEffects s;
        c.build(s);
        EXPECT_EQ(s.reach(), c.reach) << c.name;
    }
}

// sane()

// A number field of one effect slot, created with defaults when absent.
struct NumberField {
    // Has to be called before get and on for the same style, since those two dereference the
    // record without a check.
    std::function<void(LayerEffects&, double)> set;
    std::function<double(const LayerEffects&)> get;
    std::function<void(LayerEffects&, bool)> on;
};

template <class Fx>
NumberField number(std::shared_ptr<Fx> LayerEffects::*slot, double Fx::*field) {
    return {[slot, field](LayerEffects& s, double v) {
                // Creates the record only when it is absent, so setting a second number would not
                // throw away the first.
                if (!(s.*slot)) s.*slot = std::make_shared<Fx>();
                (*(s.*slot)).*field = v;
            },
            [slot, field](const LayerEffects& s) { return (*(s.*slot)).*field; },
            [slot](LayerEffects& s, bool v) { (s.*slot)->on = v; }};
}

struct ClampRange {
    const char* name;
    NumberField field;
    double lo, hi;
    // Not simply the lower limit: a bevel depth falls back to 1 and the two scales to 100,
    // although their ranges begin at 0 and 1.
    double otherwise; // what a value that is not a finite number becomes
};

TEST(LayerStyleSane, ClampsEveryRangedField) {
    using L = LayerEffects;
    // Limits differ between effects for fields of the same name: a shadow's distance may go up to
    // 30,000, a satin's only to 1,000.
    const ClampRange ranges[] = {
        {"dropShadow.opacity", number(&L::dropShadow, &ShadowFx::opacity), 0, 1, 0},
        {"dropShadow.spread", number(&L::dropShadow, &ShadowFx::spread), 0, 1, 0},
        {"dropShadow.angle", number(&L::dropShadow, &ShadowFx::angle), -36'000, 36'000, 0},
        {"dropShadow.distance", number(&L::dropShadow, &ShadowFx::distance), 0, 30'000, 0},
        {"dropShadow.size", number(&L::dropShadow, &ShadowFx::size), 0, 1'000, 0},
        {"innerShadow.opacity", number(&L::innerShadow, &ShadowFx::opacity), 0, 1, 0},
        {"innerShadow.spread", number(&L::innerShadow, &ShadowFx::spread), 0, 1, 0},
        {"innerShadow.angle", number(&L::innerShadow, &ShadowFx::angle), -36'000, 36'000, 0},
        {"innerShadow.distance", number(&L::innerShadow, &ShadowFx::distance), 0, 30'000, 0},
        {"innerShadow.size", number(&L::innerShadow, &ShadowFx::size), 0, 1'000, 0},
        {"outerGlow.opacity", number(&L::outerGlow, &GlowFx::opacity), 0, 1, 0},
        {"outerGlow.spread", number(&L::outerGlow, &GlowFx::spread), 0, 1, 0},
        {"outerGlow.size", number(&L::outerGlow, &GlowFx::size), 0, 1'000, 0},
        {"innerGlow.opacity", number(&L::innerGlow, &GlowFx::opacity), 0, 1, 0},
        {"innerGlow.spread", number(&L::innerGlow, &GlowFx::spread), 0, 1, 0},
        {"innerGlow.size", number(&L::innerGlow, &GlowFx::size), 0, 1'000, 0},
        {"stroke.opacity", number(&L::stroke, &StrokeFx::opacity), 0, 1, 0},
        {"stroke.size", number(&L::stroke, &StrokeFx::size), 0, 1'000, 0},
        {"colorOverlay.opacity", number(&L::colorOverlay, &OverlayFx::opacity), 0, 1, 0},
        {"bevel.size", number(&L::bevel, &BevelFx::size), 0, 1'000, 0},
        {"bevel.soften", number(&L::bevel, &BevelFx::soften), 0, 1'000, 0},
        {"bevel.depth", number(&L::bevel, &BevelFx::depth), 0, 1'000, 1},
        {"bevel.angle", number(&L::bevel, &BevelFx::angle), -36'000, 36'000, 0},
        {"bevel.altitude", number(&L::bevel, &BevelFx::altitude), 0, 90, 0},
        {"bevel.highlightOpacity", number(&L::bevel, &BevelFx::highlightOpacity), 0, 1, 0},
        {"bevel.shadowOpacity", number(&L::bevel, &BevelFx::shadowOpacity), 0, 1, 0},
        {"satin.opacity", number(&L::satin, &SatinFx::opacity), 0, 1, 0},
        {"satin.angle", number(&L::satin, &SatinFx::angle), -36'000, 36'000, 0},
        {"satin.distance", number(&L::satin, &SatinFx::distance), 0, 1'000, 0},
        {"satin.size", number(&L::satin, &SatinFx::size), 0, 1'000, 0},
        {"gradientOverlay.opacity", number(&L::gradientOverlay, &GradientFx::opacity), 0, 1, 0},
        {"gradientOverlay.angle", number(&L::gradientOverlay, &GradientFx::angle), -36'000, 36'000, 0},
        {"gradientOverlay.scale", number(&L::gradientOverlay, &GradientFx::scale), 1, 1'000, 100},
        {"patternOverlay.opacity", number(&L::patternOverlay, &PatternFx::opacity), 0, 1, 0},
        {"patternOverlay.scale", number(&L::patternOverlay, &PatternFx::scale), 1, 1'000, 100},
    };
    for (const auto& r : ranges) {
        // An in-range value that must pass unchanged, such as 0.5 for an opacity, 0 for an angle
        // or 500.5 for a scale.
        const double mid = (r.lo + r.hi) / 2;
        // Covers just outside each end, far outside, the middle, the lower end itself, and the
        // three values that are not finite. Note the split at the top: 1e300 gives hi, while
        // infinity gives the fallback.
        const struct {
            double in, out;
        } probes[] = {
            {r.lo - 0.5, r.lo}, {r.hi + 0.5, r.hi}, {-1e300, r.lo},      {1e300, r.hi},
            {mid, mid},         {r.lo, r.lo},       {nan, r.otherwise}, {inf, r.otherwise}, {-inf, r.otherwise},
        };
        for (const auto& p : probes) {
            for (bool on : {true, false}) { // switched-off effects are clamped too
                LayerEffects s;
                // This call creates the record, so the switch can only be set after it.
                r.field.set(s, p.in);
                r.field.on(s, on);
                auto c = s.sane();
                EXPECT_EQ(c->version, s.version);
                EXPECT_EQ(r.field.get(*c), p.out) << r.name << " from " << p.in << (on ? "" : " (off)");
            }
        }
    }
}

TEST(LayerStyleSane, StrokePositionIsLimitedToItsThreeValues) {
    const struct {
        int64_t in, out;
    } cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {9, 2}, {INT64_MIN, 0}, {INT64_MAX, 2}};
    for (const auto& c : cases) {
        LayerEffects s;
        s.stroke = std::make_shared<StrokeFx>();
        s.stroke->position = c.in;
        EXPECT_EQ(s.sane()->stroke->position, c.out) << c.in;
    }
}

TEST(LayerStyleSane, LeavesUnrangedFieldsAndVersionAlone) {
    auto s = fullStyle();
    s->enabled = false;
    s->touch();
    // The glow range is not among the clamped fields, so both an oversized number and a NaN must
    // come out as they went in.
    s->outerGlow->range = 7;
    s->innerGlow->range = nan;
    s->gradientOverlay->style = 9;
    s->gradientOverlay->reverse = true;
    s->dropShadow->knockOut = false;
    s->bevel->up = false;
    s->bevel->highlightMode = BlendMode::colorDodge;
    s->stroke->color = 0x12345678;
    auto c = s->sane();
    EXPECT_FALSE(c->enabled);
    EXPECT_EQ(c->version, s->version);
    EXPECT_EQ(c->outerGlow->range, 7);
    // This is also why innerGlow is missing from the record comparisons below: its NaN makes it
    // unequal to any record, its own copy included.
    EXPECT_TRUE(std::isnan(c->innerGlow->range));
    EXPECT_EQ(c->gradientOverlay->style, 9);
    // In-range settings come through unchanged, record by record.
    EXPECT_EQ(*c->dropShadow, *s->dropShadow);
    EXPECT_EQ(*c->innerShadow, *s->innerShadow);
    EXPECT_EQ(*c->outerGlow, *s->outerGlow);
    EXPECT_EQ(*c->stroke, *s->stroke);
    EXPECT_EQ(*c->colorOverlay, *s->colorOverlay);
    EXPECT_EQ(*c->bevel, *s->bevel);
    EXPECT_EQ(*c->satin, *s->satin);
    EXPECT_EQ(*c->gradientOverlay, *s->gradientOverlay);
    EXPECT_EQ(*c->patternOverlay, *s->patternOverlay);
}

TEST(LayerStyleSane, SourceKeepsItsOutOfRangeValuesAndSharesNothing) {
    auto s = fullStyle();
    s->dropShadow->opacity = 4;
    s->outerGlow->size = -10;
    s->bevel->depth = nan;
    // Both stops lie outside 0 to 1, so clamping them in place would show in the source, where the
    // check below still expects -1 and 2.
    s->gradientOverlay->at = {-1, 2};
    s->patternOverlay->scale = 0;
    auto c = s->sane();
    EXPECT_EQ(s->dropShadow->opacity, 4);
    EXPECT_EQ(s->outerGlow->size, -10);
    EXPECT_TRUE(std::isnan(s->bevel->depth));
    EXPECT_EQ(s->gradientOverlay->at, (std::vector<double>{-1, 2}));
    EXPECT_EQ(s->patternOverlay->scale, 0);
    // Traced through the limits: opacity 4 drops to 1, size -10 rises to 0, the NaN depth takes
    // its fallback 1, and scale 0 rises to the lower limit 1 instead of falling back to 100.
    EXPECT_EQ(c->dropShadow->opacity, 1);
    EXPECT_EQ(c->outerGlow->size, 0);
    EXPECT_EQ(c->bevel->depth, 1);
    EXPECT_EQ(c->patternOverlay->scale, 1);
    EXPECT_NE(c->dropShadow.get(), s->dropShadow.get());
    EXPECT_NE(c->gradientOverlay.get(), s->gradientOverlay.get());
}

TEST(LayerStyleSane, AbsentEffectsStayAbsent) {
    LayerEffects s;
    s.stroke = std::make_shared<StrokeFx>();
    auto c = s.sane();
    // sane() must repair what is there and not fill the empty slots with default records, since
    // those would be on and would start to draw.
    EXPECT_TRUE(c->stroke);
    EXPECT_FALSE(c->dropShadow || c->innerShadow || c->outerGlow || c->innerGlow || c->colorOverlay || c->bevel
                 || c->satin || c->gradientOverlay || c->patternOverlay);
}

// Stops are read in pairs up to the shorter array, so stops of unequal length are kept
// as the user made them; only a gradient without colours falls back to the default stops.
TEST(LayerStyleSane, GradientStops) {
    const std::vector<double> defaultAt{0, 1};
    const std::vector<uint32_t> defaultColors{0xFF000000, 0xFFFFFFFF};
    // The lengths never have to match. One colour with two positions stays as it is, and so do
    // colours without any position; only an empty colour list replaces both arrays, even when
    // positions such as 0.3 and 0.7 were given.
    const struct {
        const char* name;
        std::vector<double> at;
        std::vector<uint32_t> colors;
        std::vector<double> wantAt;
        std::vector<uint32_t> wantColors;
    } cases[] = {
        {"positions clamped, colours kept", {-1, 2}, {0xFF112233, 0xFF445566}, {0, 1}, {0xFF112233, 0xFF445566}},
        {"non-finite positions become 0", {0.2, nan, inf, 0.9}, {1, 2, 3, 4}, {0.2, 0, 0, 0.9}, {1, 2, 3, 4}},
        {"one colour for two positions is kept", {0, 0.5}, {0xFF00FF00}, {0, 0.5}, {0xFF00FF00}},
        {"more colours than positions are kept",
         {0.25, 3},
         {0xFF0000FF, 0xFF00FF00, 0xFFFF0000},
         {0.25, 1},
         {0xFF0000FF, 0xFF00FF00, 0xFFFF0000}},
        {"colours without positions are kept", {}, {0xFFABCDEF}, {}, {0xFFABCDEF}},
        {"no colours: default stops", {0.3, 0.7}, {}, defaultAt, defaultColors},
        {"nothing at all: default stops", {}, {}, defaultAt, defaultColors},
    };
    for (const auto& c : cases) {
        LayerEffects s;
        s.gradientOverlay = std::make_shared<GradientFx>();
        s.gradientOverlay->at = c.at;
        s.gradientOverlay->colors = c.colors;
        // The shared pointer keeps the gradient alive after the temporary style returned by sane()
        // is gone.
        auto g = s.sane()->gradientOverlay;
        EXPECT_EQ(g->at, c.wantAt) << c.name;
        EXPECT_EQ(g->colors, c.wantColors) << c.name;
        EXPECT_EQ(s.gradientOverlay->colors, c.colors) << c.name << ": source changed";
    }
}

} // namespace
} // namespace vintor
