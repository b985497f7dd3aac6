/*
 * Checks the registered adjustment kinds from three sides: the rows that describe them, the pixels
 * they produce, and how an Adjustment behaves as a value. An Adjustment starts from its kind's
 * defaults, turns its settings into a pixel function, and goes on using that function until
 * changed() is called, so the order of setting values, changed() and apply matters throughout. The
 * expected rows are written out as literals, and a difference is reported with its kind and
 * position. The last tests run apply on several threads while the settings change, and take a
 * document with adjustment layers through saving, loading and rendering.
 */
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"

#include "TempFolder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace vintor;

namespace {

using AdjustmentKinds = ::testing::Test;

// at() throws on a position beyond the kind's rows, so a missing row fails the test instead of
// reading past the end. A misspelt kind would give the Brightness/Contrast rows, because get()
// falls back to them.
const ParamSpec& rowOf(const char* kind, size_t i) { return Adjustments::get(kind).params.at(i); }

// Needs n of at least 3, since the first three pixels are overwritten. Those have alpha 0 over
// black, white and a colour, so code that clears the colour of fully transparent pixels is noticed
// where whole pixels are compared. A fixed seed gives the same pixels on each run.
std::vector<uint32_t> randomPixels(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> px(n);
    for (uint32_t& p : px) p = uint32_t(random());
    px[0] = 0x00000000u;
    px[1] = 0x00FFFFFFu;
    px[2] = 0x00804020u;
    return px;
}

} // namespace

// The table

TEST_F(AdjustmentKinds, AllKindsInTableOrder) {
    // values is the length of the list a new Adjustment gets. Levels has 20, five for each of four
    // channels. Selective Color has 37, four inks for nine families plus Method. Channel Mixer has
    // 13, four for each of three outputs plus Monochrome. Curves has none, as its points are held
    // in curves instead.
    struct Row {
        const char* id;
        const char* title;
        const char* editor;
        size_t values;
    };
    const Row rows[] = {
        {"brightness", "Brightness/Contrast", "", 2}, {"levels", "Levels", "levels", 20},
        {"curves", "Curves", "curves", 0},            {"exposure", "Exposure", "", 3},
        {"vibrance", "Vibrance", "", 2},              {"huesat", "Hue/Saturation", "", 4},
        {"colorbalance", "Color Balance", "", 10},    {"bw", "Black & White", "", 8},
        {"photofilter", "Photo Filter", "", 3},       {"temperature", "Temperature/Tint", "", 2},
        {"invert", "Invert", "", 0},                  {"posterize", "Posterize", "", 1},
        {"threshold", "Threshold", "", 1},            {"desaturate", "Desaturate", "", 0},
        {"channelmixer", "Channel Mixer", "", 13},    {"colorlookup", "Color Lookup", "lookup", 1},
        {"selective", "Selective Color", "selective", 37}, {"gradientmap", "Gradient Map", "", 4},
    };
    const std::vector<AdjustmentKind>& all = Adjustments::all();
    // The loop below runs to all.size() but also indexes rows, so unequal lengths have to end the
    // test here.
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(all[i].id, rows[i].id);
        EXPECT_EQ(all[i].title, rows[i].title);
        EXPECT_EQ(all[i].editor, rows[i].editor);
        EXPECT_TRUE(all[i].compile != nullptr);
        EXPECT_TRUE(Adjustments::has(rows[i].id));
        // Compares addresses, not contents: two lookups of one id must reach the same object
        // rather than two copies.
        EXPECT_EQ(&Adjustments::get(rows[i].id), &Adjustments::get(rows[i].id));
        EXPECT_EQ(Adjustments::get(rows[i].id).title, rows[i].title);
        EXPECT_EQ(Adjustment(rows[i].id).v.size(), rows[i].values);
    }
    // A second registration changes nothing.
    const AdjustmentKind* levels = &Adjustments::get("levels");
    for (const AdjustmentKind& k : Adjustments::all()) Adjustments::add(k);
    // The pointer was taken before the whole table was added again, so an entry replaced by a new
    // object would show here.
    EXPECT_EQ(&Adjustments::get("levels"), levels);
}

TEST_F(AdjustmentKinds, RowsAsTheTableGivesThem) {
    // i is the position both in the kind's params and in an adjustment's value list. A null group
    // means the row must have no group at all, which is not the same as an empty name.
    struct Row {
        const char* kind;
        size_t i;
        const char* name;
        double min, max, defaultValue;
        int64_t decimals;
        const char* unit;
        ParamType type;
        const char* group;
    };
    using enum ParamType;
    // Positions in grouped kinds follow from the group size. Channel Mixer has four rows for each
    // output, so 5 is 1 * 4 + 1, Green in the second group; Selective Color has four inks for each
    // family, so 29 is 7 * 4 + 1, Magenta in Neutrals.
    const Row rows[] = {
        {"brightness", 0, "Brightness", -150, 150, 0, 0, "", slider, nullptr},
        {"brightness", 1, "Contrast", -100, 100, 0, 0, "", slider, nullptr},
        {"exposure", 0, "Exposure", -5, 5, 0, 2, " stops", slider, nullptr},
        {"exposure", 1, "Offset", -0.5, 0.5, 0, 3, "", slider, nullptr},
        {"exposure", 2, "Gamma", 0.1, 4, 1, 2, "", slider, nullptr},
        {"vibrance", 1, "Saturation", -100, 100, 0, 0, "", slider, nullptr},
        {"huesat", 0, "Hue", -180, 180, 0, 0, "°", slider, nullptr},
        {"huesat", 3, "Colorize", 0, 1, 0, 0, "", check, nullptr},
        {"colorbalance", 0, "Cyan – Red", -100, 100, 0, 0, "", slider, "Shadows"},
        {"colorbalance", 4, "Magenta – Green", -100, 100, 0, 0, "", slider, "Midtones"},
        {"colorbalance", 8, "Yellow – Blue", -100, 100, 0, 0, "", slider, "Highlights"},
        {"colorbalance", 9, "Preserve Luminosity", 0, 1, 1, 0, "", check, nullptr},
        {"bw", 0, "Reds", -200, 300, 40, 0, "%", slider, nullptr},
        {"bw", 3, "Cyans", -200, 300, 60, 0, "%", slider, nullptr},
        {"bw", 5, "Magentas", -200, 300, 80, 0, "%", slider, nullptr},
        {"bw", 6, "Tint", 0, 1, 0, 0, "", check, nullptr},
        {"bw", 7, "Tint Color", 0, 16777215, 0xE1D3B3, 0, "", color, nullptr},
        {"photofilter", 0, "Color", 0, 16777215, 0xEC8A00, 0, "", color, nullptr},
        {"photofilter", 1, "Density", 0, 100, 25, 0, "%", slider, nullptr},
        {"photofilter", 2, "Preserve Luminosity", 0, 1, 1, 0, "", check, nullptr},
        {"temperature", 1, "Tint", -100, 100, 0, 0, "", slider, nullptr},
        {"posterize", 0, "Levels", 2, 64, 4, 0, "", slider, nullptr},
        {"threshold", 0, "Threshold Level", 1, 255, 128, 0, "", slider, nullptr},
        {"channelmixer", 0, "Red", -200, 200, 100, 0, "%", slider, "Red comes from"},
        {"channelmixer", 3, "Constant", -200, 200, 0, 0, "%", slider, "Red comes from"},
        {"channelmixer", 5, "Green", -200, 200, 100, 0, "%", slider, "Green comes from"},
        {"channelmixer", 8, "Red", -200, 200, 0, 0, "%", slider, "Blue comes from"},
        {"channelmixer", 10, "Blue", -200, 200, 100, 0, "%", slider, "Blue comes from"},
        {"channelmixer", 12, "Monochrome (all three from the Red mix)", 0, 1, 0, 0, "", check, "Options"},
        {"colorlookup", 0, "3DLUT File", 0, 9, 0, 0, "", choice, nullptr},
        {"selective", 0, "Cyan", -100, 100, 0, 0, "%", slider, "Reds"},
        {"selective", 6, "Yellow", -100, 100, 0, 0, "%", slider, "Yellows"},
        {"selective", 29, "Magenta", -100, 100, 0, 0, "%", slider, "Neutrals"},
        {"selective", 35, "Black", -100, 100, 0, 0, "%", slider, "Blacks"},
        {"selective", 36, "Method", 0, 1, 0, 0, "", choice, nullptr},
        {"gradientmap", 0, "Gradient", 0, 7, 0, 0, "", choice, nullptr},
        {"gradientmap", 1, "Shadow colour", 0, 16777215, 0, 0, "", color, nullptr},
        {"gradientmap", 2, "Highlight colour", 0, 16777215, 16777215, 0, "", color, nullptr},
        {"gradientmap", 3, "Reverse", 0, 1, 0, 0, "", check, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << " " << r.i);
        const ParamSpec& p = rowOf(r.kind, r.i);
        EXPECT_EQ(p.name, r.name);
        EXPECT_EQ(p.min, r.min);
        EXPECT_EQ(p.max, r.max);
        EXPECT_EQ(p.defaultValue, r.defaultValue);
        EXPECT_EQ(p.decimals, r.decimals);
        EXPECT_EQ(p.unit, r.unit);
        EXPECT_EQ(p.type, r.type);
        // A list of choices must be there for choice rows and absent for sliders, checks and
        // colours.
        EXPECT_EQ(p.choices.has_value(), r.type == choice);
        if (r.group) EXPECT_EQ(p.group, std::optional<std::string>(r.group));
        else EXPECT_FALSE(p.group.has_value());
    }
    // Every selective row but the last belongs to its family, inks in order.
    const auto& selective = Adjustments::get("selective").params;
    const char* inks[] = {"Cyan", "Magenta", "Yellow", "Black"};
    // i / 4 picks the family and i % 4 the ink. Row 36, Method, is left out because it has no
    // group.
    for (size_t i = 0; i < 36; ++i) {
        EXPECT_EQ(selective[i].name, inks[i % 4]) << i;
        EXPECT_EQ(selective[i].group, Adjustments::selectiveFamilies()[i / 4]) << i;
    }
}

TEST_F(AdjustmentKinds, ChoiceLists) {
    EXPECT_EQ(*rowOf("selective", 36).choices, (std::vector<std::string>{"Relative", "Absolute"}));
    // The order counts as much as the names, since the row's value runs from 0 to 9 over these ten
    // entries. The loaded file is the last, at 9.
    EXPECT_EQ(*rowOf("colorlookup", 0).choices,
              (std::vector<std::string>{"Warm", "Cool", "Teal and Orange", "Faded Film", "Bleach Bypass", "Sepia", "Night",
                                        "Crisp", "Black and White Film", "Loaded .cube file"}));
    EXPECT_EQ(*rowOf("gradientmap", 0).choices,
              (std::vector<std::string>{"Shadow colour to highlight colour", "Sepia", "Cool to warm", "Duotone blue",
                                        "Sunset", "Ocean", "Infrared", "Rainbow"}));
}

TEST_F(AdjustmentKinds, UnknownIdsAnswerWithBrightnessContrast) {
    // These differ from real ids in case or by a trailing space, so they also show that ids are
    // compared exactly.
    for (const char* id : {"", "Brightness", "LEVELS", "no.such.kind", "curves "}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Adjustments::has(id));
        EXPECT_EQ(&Adjustments::get(id), &Adjustments::get("brightness"));
        Adjustment a(id);
        // The unknown id is kept as given, while the values and the spec come from the fallback
        // kind.
        EXPECT_EQ(a.kind, id);
        EXPECT_EQ(a.v, (std::vector<double>{0, 0}));
        EXPECT_EQ(&a.spec(), &Adjustments::get("brightness"));
        // With both values at 0 the fallback leaves pixels untouched, so an adjustment of an
        // unknown kind does not alter a picture.
        for (uint32_t p : randomPixels(64, 3)) ASSERT_EQ(a.apply(p), p);
        // Its values work as Brightness/Contrast's.
        a.v = {150, 0};
        // Needed because the loop above has already applied the adjustment, and the function made
        // then still holds the zeros.
        a.changed();
        EXPECT_EQ(a.apply(0x00808080u), 0x00E1E1E1u);
    }
    EXPECT_TRUE(Adjustments::has("brightness"));
}

// Every kind

TEST_F(AdjustmentKinds, EveryKindKeepsAlpha) {
    // Kept unchanged as the reference, because apply works in place on a copy of it.
    const std::vector<uint32_t> pixels = randomPixels(4096, 7);
    for (const AdjustmentKind& kind : Adjustments::all()) {
        SCOPED_TRACE(kind.id);
        Adjustment a(kind.id);
        // A change from the defaults in every row.
        for (size_t i = 0; i < a.v.size(); ++i) a.v[i] = kind.id == "levels" ? a.v[i] : kind.params[i].max;
        // The value loop does nothing for Curves, whose list is empty, so it is given points here.
        // Each inner list holds x, y pairs: the first maps 0 to 30 and 255 to 200, the third
        // inverts. Two lists stay empty, so compiling also has to cope with a curve that has no
        // points.
        if (kind.id == "curves") a.curves = std::vector<std::vector<double>>{{0, 30, 255, 200}, {}, {0, 255, 255, 0}, {}};
        std::vector<uint32_t> out = pixels;
        a.apply(out.data(), int64_t(out.size()));
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i] >> 24, pixels[i] >> 24) << i;
    }
}

TEST_F(AdjustmentKinds, ShortValueListsTakeTheDefaultsForMissingPositions) {
    const std::vector<uint32_t> pixels = randomPixels(1024, 9);
    // Gives each adjustment the same input by copying the pixels first, so two results differ only
    // where the adjustments do.
    auto through = [&](Adjustment& a) {
        std::vector<uint32_t> out = pixels;
        a.apply(out.data(), int64_t(out.size()));
        return out;
    };
    // Every kind with no values at all works as at its defaults.
    for (const AdjustmentKind& kind : Adjustments::all()) {
        SCOPED_TRACE(kind.id);
        Adjustment full(kind.id), empty(kind.id);
        // Only v is emptied. The points of Curves stay, since they are not part of this list.
        empty.v.clear();
        EXPECT_EQ(through(empty), through(full));
        EXPECT_TRUE(empty.v.empty()) << "the adjustment's own list stays as it was";
    }
    // The positions that are there count.
    struct Case {
        const char* kind;
        std::vector<double> shortList, fullList;
    };
    // The expected full list for the short {50, 200}: the first two positions are replaced and the
    // other eighteen keep their defaults.
    std::vector<double> levels = Adjustments::levelsDefault();
    levels[0] = 50;
    levels[1] = 200;
    const Case cases[] = {
        {"brightness", {150}, {150, 0}},
        {"exposure", {1}, {1, 0, 1}},
        {"levels", {50, 200}, levels},
        {"temperature", {60}, {60, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Adjustment shortOne(c.kind), fullOne(c.kind);
        // No changed() is needed here, because the values are set before the first apply, which is
        // when the function is made.
        shortOne.v = c.shortList;
        fullOne.v = c.fullList;
        EXPECT_EQ(through(shortOne), through(fullOne));
        // Without this the comparison above would also pass if both lists were simply ignored.
        EXPECT_NE(through(shortOne), pixels);
    }
}

// The adjustment value

TEST_F(AdjustmentKinds, ChangedAndCloneIndependence) {
    Adjustment a("brightness");
    // This first apply makes the function at brightness 0, which the new values below do not reach
    // until changed().
    EXPECT_EQ(a.apply(0xFF808080u), 0xFF808080u);
    a.v = {150, 0};
    // Still the compiled function of before.
    EXPECT_EQ(a.apply(0xFF808080u), 0xFF808080u);
    a.changed();
    EXPECT_EQ(a.apply(0xFF808080u), 0xFFE1E1E1u);

    // A clone has to carry the kind, the values and the result they give, 128 to 225.
    auto copy = a.clone();
    EXPECT_EQ(copy->kind, "brightness");
    EXPECT_EQ(copy->v, a.v);
    EXPECT_EQ(copy->apply(0xFF808080u), 0xFFE1E1E1u);
    copy->v[0] = -150;
    copy->changed();
    // 128 goes to 31, as far below as the original's 225 is above: 97 each way.
    EXPECT_EQ(copy->apply(0xFF808080u), 0xFF1F1F1Fu);
    // Makes the function afresh from the original's own values, so a list shared with the copy
    // would now give the copy's darker result.
    a.changed();
    EXPECT_EQ(a.apply(0xFF808080u), 0xFFE1E1E1u);
    EXPECT_EQ(a.v, (std::vector<double>{150, 0}));

    Adjustment curves("curves");
    // A table of size 2 has 2 * 2 * 2 points of three floats, hence 24 values.
    curves.lut = std::make_shared<const Lut3D>("look", 2, std::vector<float>(24, 0.5f));
    auto curvesCopy = curves.clone();
    // The table is shared, not copied: both hold the same pointer, which suits a const object.
    EXPECT_EQ(curvesCopy->lut, curves.lut);
    (*curvesCopy->curves)[0] = {0, 255, 255, 0};
    curvesCopy->changed();
    // The first curve acts on all three colour channels: 0x10 becomes 0xEF, 0x20 becomes 0xDF and
    // 0x30 becomes 0xCF, with alpha 0x40 kept.
    EXPECT_EQ(curvesCopy->apply(0x40102030u), 0x40EFDFCFu);
    curves.changed();
    // The original still has its identity curve after being compiled again, so the points, unlike
    // the table, were copied.
    EXPECT_EQ(curves.apply(0x40102030u), 0x40102030u);
    EXPECT_EQ((*curves.curves)[0], (std::vector<double>{0, 0, 255, 255}));
}

TEST_F(AdjustmentKinds, ThreadsApplyWhileChangedIsCalled) {
    // A kind of the test's own whose compile takes a generation number: each
    // apply runs one compiled function, so a buffer comes out wholly one
    // generation, and no thread ever sees an older one after a newer one.
    static std::atomic<uint32_t> generation{0};
    AdjustmentKind k;
    k.id = "test.kinds.generation";
    k.title = "Generation";
    // generation is read once, when the function is made, and g is then held by value. A later
    // number therefore cannot reach a buffer that is already being filled.
    k.compile = [](const Adjustment&) -> PixelFunction {
        const uint32_t g = generation.load();
        return [g](uint32_t* px, int64_t n) {
            for (int64_t i = 0; i < n; ++i) px[i] = (px[i] & 0xFF000000u) | g;
        };
    };
    Adjustments::add(k);
    Adjustment a(k.id);
    std::atomic<bool> stop{false};
    // Counted in atomics by the workers and checked on the main thread after they have been
    // joined.
    std::atomic<int> bad{0}, runs{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            std::vector<uint32_t> buffer(256 * 256);
            uint32_t last = 0;
            while (!stop.load()) {
                // The low bits start as 0x808080, far above the 2000 generations used, so a pixel
                // that apply missed would differ from the rest.
                std::fill(buffer.begin(), buffer.end(), 0x7F808080u);
                a.apply(buffer.data(), int64_t(buffer.size()));
                const uint32_t first = buffer.front();
                if (std::count(buffer.begin(), buffer.end(), first) != int64_t(buffer.size())) ++bad;
                // last belongs to one worker, so the order is checked within each thread. An equal
                // number is fine, as several runs can fall into one generation.
                if ((first >> 24) != 0x7F || (first & 0xFFFFFF) < last) ++bad;
                last = first & 0xFFFFFF;
                ++runs;
            }
        });
    for (uint32_t g = 1; g <= 2000; ++g) {
        // The number has to be stored before changed(). The other way round, a worker could
        // compile again with the old number and keep it, with no further changed() after the last
        // one.
        generation = g;
        a.changed();
        if (g % 8 == 0) std::this_thread::yield();
    }
    while (runs.load() < 20) std::this_thread::yield();
    // Set after at least 20 finished runs, so a count of 0 bad ones rests on real work even if the
    // workers started late.
    stop = true;
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(bad.load(), 0);
    // The last changed() came after 2000 was stored, so this value must be in use now.
    EXPECT_EQ(a.apply(0x7F808080u), 0x7F000000u | 2000);
}

// Documents

using AdjustmentLayersInFiles = testfiles::TempFolderTest;

TEST_F(AdjustmentLayersInFiles, OpenedDocumentsCompositeThroughTheRegisteredKinds) {
    Document doc(8, 4);
    auto grey = std::make_shared<RasterLayer>();
    grey->pixels->fill(RectI(0, 0, 8, 4), 0xFF808080u);
    doc.layers.push_back(grey);
    // The first curve runs from 0 to 255 down to 255 to 0, an inversion.
    auto curves = std::make_shared<Adjustment>("curves");
    (*curves->curves)[0] = {0, 255, 255, 0};
    doc.layers.push_back(std::make_shared<AdjustmentLayer>(curves));
    auto levels = std::make_shared<Adjustment>("levels");
    // Position 1 is the white point of the first group of five values; the other values keep their
    // defaults.
    levels->v[1] = 127;
    doc.layers.push_back(std::make_shared<AdjustmentLayer>(levels));
    const auto path = dir / "adjusted.vcpic";
    VintorFile::save(doc, path);

    auto opened = VintorFile::load(path);
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->layers.size(), 3u);
    // Makes sure the layer came back as an adjustment before the rendered pixels are judged.
    ASSERT_NE(dynamic_cast<AdjustmentLayer*>(opened->layers[1].get()), nullptr);
    // The result also depends on the order of the layers. With Levels first, 128 would go to 255
    // and the inversion would then make it black.
    const auto picture = Compositor::render(opened->layers, RectI(0, 0, 8, 4));
    // 128 inverted to 127, which the levels' white point of 127 takes to 255.
    for (uint32_t p : picture->pixels()) ASSERT_EQ(p, 0xFFFFFFFFu);
}
