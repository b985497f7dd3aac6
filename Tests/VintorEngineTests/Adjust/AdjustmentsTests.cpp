/*
 * Checks the adjustment registry, the defaults and compiled functions of Adjustment, the Lut3D
 * look tables in binary and cube text form, and the conversions between RGB, HSL and HSV. The
 * registry is shared by the whole process and keeps the first kind added under an id, so the tests
 * add kinds under ids of their own and leave them there. Look tables are checked from both ends:
 * bytes and text are built by small helpers, read back and compared, and malformed input must give
 * a null table. The colour conversions are compared with fixed tables first and then by going
 * there and back.
 */
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"

#include "CommaLocale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace vintor;

namespace {

// Ids registered here are the tests' own, so the registry other tests see
// keeps its real kinds.
ParamSpec row(std::string name, double min, double max, double defaultValue, ParamType type = ParamType::slider) {
    // decimals, unit, group and choices are not set and keep the defaults of ParamSpec.
    ParamSpec p;
    p.name = std::move(name);
    p.min = min;
    p.max = max;
    p.defaultValue = defaultValue;
    p.type = type;
    return p;
}

// editor and compile are left as AdjustmentKind sets them; a test that needs either one assigns it
// before calling add().
AdjustmentKind kindOf(std::string id, std::string title, std::vector<ParamSpec> params = {}) {
    AdjustmentKind k;
    k.id = std::move(id);
    k.title = std::move(title);
    k.params = std::move(params);
    return k;
}

// Keeps the order of the rows, so one comparison covers both names and positions.
std::vector<std::string> namesOf(const std::vector<ParamSpec>& params) {
    std::vector<std::string> names;
    for (const ParamSpec& p : params) names.push_back(p.name);
    return names;
}


} // namespace

// Registry

TEST(AdjustmentsRegistry, AnUnknownIdAnswersWithBrightnessContrast) {
    for (std::string_view id : {"no.such.kind", "", "Brightness"}) {
        SCOPED_TRACE(id);
        const AdjustmentKind& k = Adjustments::get(id);
        EXPECT_EQ(k.id, "brightness");
        EXPECT_EQ(k.title, "Brightness/Contrast");
        EXPECT_EQ(k.editor, "");
        // Asserted, because params[0] and params[1] are read just below.
        ASSERT_EQ(namesOf(k.params), (std::vector<std::string>{"Brightness", "Contrast"}));
        EXPECT_EQ(k.params[0].min, -150);
        EXPECT_EQ(k.params[0].max, 150);
        EXPECT_EQ(k.params[1].min, -100);
        EXPECT_EQ(k.params[1].max, 100);
        // get() answers for an unknown id as well, so has() is what tells a registered id from the
        // fallback.
        EXPECT_FALSE(Adjustments::has(id));
    }
}

TEST(AdjustmentsRegistry, AddedKindsAreFoundById) {
    // Held as a reference across the add() below on purpose, with its size noted now, to see
    // whether adding alters a map that a caller already has.
    const auto& before = Adjustments::byId();
    const size_t count = before.size();
    AdjustmentKind k = kindOf("test.registry.toner", "Toner",
                              {row("Strength", 0, 100, 35), row("Keep Tone", 0, 1, 1, ParamType::check)});
    k.editor = "selective";
    Adjustments::add(k);

    ASSERT_TRUE(Adjustments::has("test.registry.toner"));
    // Ids are told apart by case.
    EXPECT_FALSE(Adjustments::has("TEST.REGISTRY.TONER"));
    const AdjustmentKind& got = Adjustments::get("test.registry.toner");
    EXPECT_EQ(got.id, "test.registry.toner");
    EXPECT_EQ(got.title, "Toner");
    EXPECT_EQ(got.editor, "selective");
    EXPECT_EQ(namesOf(got.params), (std::vector<std::string>{"Strength", "Keep Tone"}));
    EXPECT_EQ(got.params[1].type, ParamType::check);
    EXPECT_EQ(Adjustments::byId().at("test.registry.toner").title, "Toner");
    // A map handed out earlier stays as it was and stays valid.
    EXPECT_EQ(before.size(), count);
    // The new kind is seen through a fresh byId() call, not through the map obtained before the
    // add.
    EXPECT_EQ(before.count("test.registry.toner"), 0u);

    // An id registers once: the first kind stays.
    Adjustments::add(kindOf("test.registry.toner", "Other", {}));
    EXPECT_EQ(Adjustments::get("test.registry.toner").title, "Toner");
    // The second kind came without rows, so two rows here mean that nothing of it was merged into
    // the first.
    EXPECT_EQ(Adjustments::get("test.registry.toner").params.size(), 2u);
}

TEST(AdjustmentsRegistry, RegistrationIsSafeFromManyThreads) {
    // Six writers with 40 kinds each make 240 registrations, with ids that do not overlap.
    constexpr int threads = 6, each = 40;
    std::atomic<bool> stop{false};
    std::atomic<size_t> lookups{0};
    // Readers look kinds up all the while, as compositing jobs would.
    std::thread reader([&] {
        while (!stop.load()) {
            // One map is fetched for each pass and walked to its end while the writers go on
            // adding, which works because adding leaves earlier maps as they were.
            const auto& kinds = Adjustments::byId();
            for (const auto& entry : kinds) lookups += entry.first == entry.second.id ? 1 : 0;
            // The kind may not be registered yet when this runs. get() then answers with
            // Brightness/Contrast, whose title is not empty either, so the lookup counts in both
            // cases.
            lookups += Adjustments::get("test.threads.0.0").title.empty() ? 0 : 1;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < each; ++i) {
                std::string id = "test.threads." + std::to_string(t) + "." + std::to_string(i);
                // The default is the loop number, so the check at the end can tell whether each id
                // got its own rows.
                Adjustments::add(kindOf(id, "Kind " + id, {row("Amount", 0, 10, double(i))}));
            }
        });
    for (std::thread& w : writers) w.join();
    // Set once the writers are done, so the reader overlaps with the registrations.
    stop = true;
    reader.join();
    EXPECT_GT(lookups.load(), 0u);
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < each; ++i) {
            std::string id = "test.threads." + std::to_string(t) + "." + std::to_string(i);
            ASSERT_TRUE(Adjustments::has(id)) << id;
            EXPECT_EQ(Adjustments::get(id).title, "Kind " + id);
            // Builds an adjustment from the kind, so it also shows that the row's default reached
            // the value list.
            EXPECT_EQ(Adjustment(id).v, std::vector<double>{double(i)});
        }
}

TEST(AdjustmentsRegistry, BrightnessFromTheRegistryWinsOverTheBuiltIn) {
    // Registering "brightness" would change the kind every other test sees,
    // so it is done in a child process, started afresh rather than forked
    // from a process with threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, because expectations that fail in a child process
    // are not seen by the parent. The fallback for an unknown id must be the registered entry
    // itself, compared by address, and an Adjustment's spec() must reach it too.
    EXPECT_EXIT(
        {
            AdjustmentKind k = kindOf("brightness", "Brightness/Contrast",
                                      {row("Brightness", -150, 150, 0), row("Contrast", -100, 100, 0)});
            k.editor = "registered";
            Adjustments::add(k);
            const AdjustmentKind& fallback = Adjustments::get("no.such.kind");
            bool ok = &fallback == &Adjustments::byId().at("brightness") && fallback.editor == "registered" &&
                      Adjustment("no.such.kind").spec().editor == "registered";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// New adjustments

TEST(AdjustmentsDefaults, ValuesComeFromTheRegisteredKind) {
    // The tint default 14799795 is 0xE1D3B3: a colour is one number in the value list like the
    // others, and a check is 0 or 1.
    Adjustments::add(kindOf("test.defaults.mixer", "Mixer",
                            {row("Red", -200, 200, 100), row("Green", -200, 200, 0), row("Mono", 0, 1, 1, ParamType::check),
                             row("Tint", 0, 16777215, 14799795, ParamType::color)}));
    Adjustments::add(kindOf("test.defaults.invert", "Invert"));
    Adjustment mixer("test.defaults.mixer");
    EXPECT_EQ(mixer.kind, "test.defaults.mixer");
    EXPECT_EQ(mixer.v, (std::vector<double>{100, 0, 1, 14799795}));
    // Curves and a look table are not created for a kind that merely has rows.
    EXPECT_FALSE(mixer.curves.has_value());
    EXPECT_EQ(mixer.lut, nullptr);
    EXPECT_EQ(mixer.spec().title, "Mixer");
    // A kind without rows gives an empty list, not the two of Brightness/Contrast.
    EXPECT_TRUE(Adjustment("test.defaults.invert").v.empty());
}

TEST(AdjustmentsDefaults, UnknownKindsKeepTheirIdAndTwoZeros) {
    // The kind's name is kept although it is unknown. The two zeros are the defaults of the
    // fallback's two rows.
    Adjustment a("test.defaults.nowhere");
    EXPECT_EQ(a.kind, "test.defaults.nowhere");
    EXPECT_EQ(a.v, (std::vector<double>{0, 0}));
    EXPECT_FALSE(a.curves.has_value());
    EXPECT_EQ(a.spec().title, "Brightness/Contrast");
    // Brightness/Contrast at zero leaves every pixel, alpha 0 ones included.
    for (uint32_t p : {0x00000000u, 0x00FF8040u, 0x80123456u, 0xFFFFFFFFu}) EXPECT_EQ(a.apply(p), p);
}

TEST(AdjustmentsDefaults, LevelsAndCurvesHaveTheirOwnDefaults) {
    std::vector<double> levels;
    // Five values for each of four channels make twenty, so channel c starts at position 5 * c.
    for (int channel = 0; channel < 4; ++channel) levels.insert(levels.end(), {0, 255, 1, 0, 255});
    EXPECT_EQ(Adjustments::levelsDefault(), levels);
    Adjustment l("levels");
    EXPECT_EQ(l.v, levels);
    EXPECT_FALSE(l.curves.has_value());

    Adjustment c("curves");
    ASSERT_TRUE(c.curves.has_value());
    // Each curve is a flat list of x, y pairs. 0, 0 and 255, 255 form the straight line that
    // leaves values alone.
    EXPECT_EQ(*c.curves, std::vector<std::vector<double>>(4, {0, 0, 255, 255}));
    EXPECT_EQ(c.lut, nullptr);

    // The ids match exactly.
    EXPECT_FALSE(Adjustment("Curves").curves.has_value());
    // The capitalised id falls back to Brightness/Contrast and so has two values instead of
    // twenty.
    EXPECT_NE(Adjustment("Levels").v.size(), 20u);
}

TEST(AdjustmentsDefaults, ApplyRunsTheKindsCompiledFunctionUntilChanged) {
    AdjustmentKind k = kindOf("test.compile.blue", "Blue Lift", {row("Lift", 0, 255, 10)});
    k.compile = [](const Adjustment& a) -> PixelFunction {
        // Reads the settings once, as every compile does.
        uint32_t lift = uint32_t(a.v[0]);
        // The lift is captured by value, so the function does not depend on the Adjustment after
        // it is made. The minimum keeps blue at 255 or below; a larger sum would carry into the
        // green bits.
        return [lift](uint32_t* px, int64_t n) {
            for (int64_t i = 0; i < n; ++i) px[i] = (px[i] & 0xFFFFFF00u) | std::min<uint32_t>((px[i] & 0xFF) + lift, 255);
        };
    };
    Adjustments::add(k);
    Adjustment a("test.compile.blue");
    // 0x30 + 10 is 0x3A, and the other three bytes stay.
    EXPECT_EQ(a.apply(0x40102030u), 0x4010203Au);
    a.v[0] = 100;
    EXPECT_EQ(a.apply(0x40102030u), 0x4010203Au);
    a.changed();
    // 48 + 100 is 148, or 0x94, now that the new value has been compiled in.
    EXPECT_EQ(a.apply(0x40102030u), 0x40102094u);
    auto copy = a.clone();
    EXPECT_EQ(copy->v, a.v);
    copy->v[0] = 0;
    copy->changed();
    EXPECT_EQ(copy->apply(0x40102030u), 0x40102030u);
    // The copy had its lift set to 0 and was compiled again, which must not reach the original.
    EXPECT_EQ(a.apply(0x40102030u), 0x40102094u);
}

// Look tables, binary form

namespace {

// Fills the n * n * n points of three floats with sevenths of a cycle from 0 to 1. The values lie
// inside the accepted range, so clamping on reading leaves them alone, and as 7 is not a multiple
// of 3 the channels do not repeat each other.
std::vector<float> ramp(int64_t n) {
    std::vector<float> data;
    for (int64_t i = 0; i < n * n * n * 3; ++i) data.push_back(float(i % 7) / 6.0f);
    return data;
}

// Writes the size and then each float's bits, lowest byte first, using shifts so the host's byte
// order plays no part. n is not checked against the number of values: the tests of refused input
// need the two to disagree.
std::vector<uint8_t> lutBytes(int32_t n, const std::vector<float>& values) {
    std::vector<uint8_t> b;
    auto put = [&b](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    put(uint32_t(n));
    for (float v : values) put(std::bit_cast<uint32_t>(v));
    return b;
}

} // namespace

TEST(Lut3DBytes, RoundTripKeepsEveryValue) {
    for (int64_t n : {2, 3, 17}) {
        SCOPED_TRACE(n);
        Lut3D table("look", n, ramp(n));
        std::vector<uint8_t> bytes = table.toBytes();
        // Four bytes for the size and twelve for each point, so 100 bytes for n = 2.
        ASSERT_EQ(bytes.size(), size_t(12 * n * n * n + 4));
        // Compared with bytes built separately, so a writer and a reader that share the same
        // mistake do not pass.
        EXPECT_EQ(bytes, lutBytes(int32_t(n), table.data));
        // The name is not among the bytes and has to be given again on reading.
        auto back = Lut3D::fromBytes(bytes.data(), bytes.size(), "kept name");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->name, "kept name");
        EXPECT_EQ(back->n, n);
        EXPECT_EQ(back->data, table.data);
    }
    // Little-endian throughout: n = 2, then 0.5 is 00 00 00 3F.
    std::vector<float> half(24, 0.5f);
    std::vector<uint8_t> bytes = Lut3D("x", 2, half).toBytes();
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0x3F}));
}

TEST(Lut3DBytes, WrongSizesAreRefused) {
    const std::vector<uint8_t> good = lutBytes(2, ramp(2));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The good table has 100 bytes, so these have 104, 96 and 101. The first two still hold whole
    // floats, and the third ends in part of one.
    std::vector<uint8_t> longer = good, shorter = good, odd = good;
    longer.insert(longer.end(), {0, 0, 0, 0});
    shorter.resize(shorter.size() - 4);
    odd.push_back(0);
    // The tables for n = 1 and n = 0 have the length that their size calls for, 16 and 4 bytes, so
    // it is the lower limit on n that must refuse them. A length check alone would let them
    // through.
    const Case cases[] = {
        {"empty", {}},
        {"3 bytes", {2, 0, 0}},
        {"n = 1 with its one point", lutBytes(1, {0.5f, 0.5f, 0.5f})},
        {"n = 0", lutBytes(0, {})},
        {"n = 257", lutBytes(257, ramp(2))},
        {"n negative", lutBytes(-2, ramp(2))},
        {"n = 2^31 - 1", lutBytes(0x7FFFFFFF, ramp(2))},
        // 12 n^3 + 4 is 100 in 32-bit arithmetic: the size of a good n = 2 table.
        {"n = 2^29 + 2", lutBytes(536870914, ramp(2))},
        {"4 bytes too long", longer},
        {"4 bytes too short", shorter},
        {"one byte too long", odd},
    };
    for (const Case& c : cases) EXPECT_EQ(Lut3D::fromBytes(c.bytes.data(), c.bytes.size(), "x"), nullptr) << c.what;
    EXPECT_EQ(Lut3D::fromBytes(nullptr, 0, "x"), nullptr);
    // The unaltered table is accepted, so the refusals of its variants come from the changes made
    // to it.
    EXPECT_NE(Lut3D::fromBytes(good.data(), good.size(), "x"), nullptr);
}

TEST(Lut3DBytes, ValuesAreClampedAndNonFiniteOnesBecomeZero) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values(24, 0.25f);
    // Pairs of the value read and the value expected. Infinity becomes 0 and not 1, so the test
    // for finite values has to come before the clamp.
    const std::pair<float, float> cases[] = {
        {std::nanf(""), 0}, {-std::nanf(""), 0}, {inf, 0}, {-inf, 0}, {1.5f, 1},
        {-0.25f, 0},        {1.0f, 1},           {0.0f, 0}, {0.75f, 0.75f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) values[i] = cases[i].first;
    std::vector<uint8_t> bytes = lutBytes(2, values);
    auto t = Lut3D::fromBytes(bytes.data(), bytes.size(), "x");
    ASSERT_NE(t, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(t->data[i], cases[i].second) << "value " << i;
    // The last of the 24 values, well after the replaced ones, comes through unchanged: odd values
    // do not spoil the rest of the table.
    EXPECT_EQ(t->data[23], 0.25f);
}

// Look tables, cube text

namespace {

// A 2-point cube's eight data lines, red fastest, values i / 10 for line i.
std::string eightLines(const char* end = "\n") {
    // With the default end a line such as "0.3 0.3 0.3" takes 12 characters. Later tests rely on
    // this: substr(12) drops the first point and substr(24) the first two.
    std::string s;
    for (int i = 0; i < 8; ++i) {
        std::string v = "0." + std::to_string(i);
        s += v + " " + v + " " + v + end;
    }
    return s;
}

// Exact comparison with the parsed text works because i and 10 are exact floats, so their rounded
// quotient is the same float that reading "0.3" gives. The scale 0.5 halves without rounding.
std::vector<float> eightValues(float scale = 1) {
    std::vector<float> v;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) v.push_back(float(i) / 10.0f * scale);
    return v;
}

} // namespace

TEST(Lut3DCube, ReadsSizeAndDataInFileOrder) {
    auto t = Lut3D::parseCube("LUT_3D_SIZE 2\n" + eightLines(), "Mine");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "Mine");
    EXPECT_EQ(t->n, 2);
    EXPECT_EQ(t->data, eightValues());
    // Values go in as read: red varies fastest in the file and in the table.
    auto order = Lut3D::parseCube("LUT_3D_SIZE 2\n0 0.1 0.2\n0.3 0.4 0.5\n" + std::string(6 * 6, ' ') + "\n" +
                                      "1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n",
                                  "x");
    // Two points with differing channels and six of ones make the eight needed; the line of 36
    // spaces counts as blank.
    ASSERT_NE(order, nullptr);
    EXPECT_EQ((std::vector<float>(order->data.begin(), order->data.begin() + 6)),
              (std::vector<float>{0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
}

TEST(Lut3DCube, TextThatReadsAsTheSameTable) {
    const std::vector<float> want = eightValues();
    // The UTF-8 forms of U+00A0 and U+3000, which have to separate words just as a space or tab
    // does.
    const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80";
    // Covers the size keyword in other letter cases, a plus sign and trailing words, and line ends
    // of CR LF, CR alone, U+0085, U+2028 and U+2029. Where a case writes points of its own, substr
    // drops as many from the helper's lines, so the total stays at eight. 0x1.99999ap-4 is the
    // float nearest to 0.1, and -0 compares equal to 0.
    const std::string cases[] = {
        "lut_3d_size 2\n" + eightLines(),
        "Lut_3D_Size\t+2 extra words\n" + eightLines(),
        "TITLE \"Sample\"\n# a comment\n\n  \t\nLUT_1D_SIZE 4\nLUT_3D_INPUT_RANGE 0 1\nDOMAIN_MIN 0 0\nLUT_3D_SIZE 2\n" +
            eightLines(),
        "LUT_3D_SIZE 2\r\n" + eightLines("\r\n"),
        "LUT_3D_SIZE 2\r" + eightLines("\r"),
        "LUT_3D_SIZE 2\xC2\x85" + eightLines("\xE2\x80\xA8") + "\xE2\x80\xA9",
        "\tLUT_3D_SIZE 2  \n" + nbsp + "0 0 0" + ideographic + "\n0.1\t0.1  0.1\n0.2 0.2 0.2\n0.3 0.3 0.3\n"
            "0.4 0.4 0.4\n0.5 0.5 0.5\n0.6 0.6 0.6\n0.7 0.7 0.7",
        // A fourth number is ignored; a later size line replaces an earlier one.
        "LUT_3D_SIZE 3\nLUT_3D_SIZE 2\n0 0 0 9\n" + eightLines().substr(12),
        // Keywords without the numbers they need are skipped, and letters
        // beyond ASCII start skipped lines too.
        "LUT_3D_SIZE\nLUT_3D_SIZE 2.0\nLUT_3D_SIZE 2\nDOMAIN_MAX 1 1\n\xC3\x89tiquette 1 2 3\n" + eightLines(),
        // Oversized integers are not sizes.
        "LUT_3D_SIZE 2\nLUT_3D_SIZE 99999999999999999999999\n" + eightLines(),
        // Numbers as strtof reads them.
        "LUT_3D_SIZE 2\n0 +0 -0\n.1 0.1e0 0x1.99999ap-4\n" + eightLines().substr(12 + 12),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        auto t = Lut3D::parseCube(text, "x");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->n, 2);
        EXPECT_EQ(t->data, want);
    }
}

TEST(Lut3DCube, TextThatIsRefused) {
    const std::string size2 = "LUT_3D_SIZE 2\n";
    // Cases that swap the first point for a bad one keep eight lines, so the count cannot be what
    // refuses them. Those that put a bad line before all eight points would pass if the line were
    // skipped. The form feed string is split in two because the hex escape would otherwise take in
    // the 1 after it.
    const std::string cases[] = {
        "",
        eightLines(),                                          // no size
        "LUT_3D_SIZE 1\n0 0 0\n",                              // below 2, with its one point
        "LUT_3D_SIZE 257\n" + eightLines(),                    // above 256
        "LUT_3D_SIZE -2\n" + eightLines(),
        size2 + eightLines() + "1 1 1\n",                      // a point too many
        size2 + eightLines().substr(12),                       // a point too few
        size2 + "0 0\n" + eightLines(),                        // two numbers
        size2 + "0 nan 0\n" + eightLines().substr(12),         // not finite
        size2 + "0 0 inf\n" + eightLines().substr(12),
        size2 + "0 0 1e50\n" + eightLines().substr(12),        // overflows to infinity
        size2 + "0 0 0x\n" + eightLines().substr(12),          // strtof stops short of the word's end
        size2 + "0 0 +-1\n" + eightLines().substr(12),
        size2 + "0 0 1,5\n" + eightLines().substr(12),
        size2 + "0 0 \x0C" "1\n" + eightLines().substr(12),    // a word starting with a form feed
        size2 + "\xE2\x80\x94 0 0 0\n" + eightLines(),         // a dash is not a letter
        size2 + "\xFFjunk 1 2\n" + eightLines(),               // invalid UTF-8 is no letter either
    };
    for (const std::string& text : cases) EXPECT_EQ(Lut3D::parseCube(text, "x"), nullptr) << text;
}

TEST(Lut3DCube, DomainRescalesAndValuesAreClamped) {
    auto halved = Lut3D::parseCube("DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\nLUT_3D_SIZE 2\n" + eightLines(), "x");
    ASSERT_NE(halved, nullptr);
    // A domain of 0 to 2 divides by 2, so 0.7 becomes 0.35.
    EXPECT_EQ(halved->data, eightValues(0.5f));
    // Per channel: red keeps its values (no span), green maps 0.2...0.6 to 0...1.
    auto mixed = Lut3D::parseCube("DOMAIN_MIN 0.5 0.2 zero\nDOMAIN_MAX 0.5 0.6 1\nLUT_3D_SIZE 2\n"
                                  "1.5 0.4 -0.5\n0.25 0.1 0.7\n" +
                                      eightLines().substr(24),
                                  "x");
    // "zero" is no number, yet it does not void the line: red and green take their minimum from
    // it, and blue works from 0. Red has equal ends, so its span is 0 and it must not be divided
    // by it.
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(mixed->data[0], 1.0f);                  // 1.5 clamped
    // Compared with a tolerance, as 0.2, 0.4 and 0.6 have no exact float form.
    EXPECT_NEAR(mixed->data[1], 0.5f, 1e-6);          // (0.4 - 0.2) / 0.4
    EXPECT_EQ(mixed->data[2], 0.0f);                  // -0.5 clamped
    EXPECT_EQ(mixed->data[3], 0.25f);
    EXPECT_EQ(mixed->data[4], 0.0f);                  // below the domain
    EXPECT_EQ(mixed->data[5], 0.7f);
    // Underflow reads as zero, as strtof gives it.
    auto tiny = Lut3D::parseCube("LUT_3D_SIZE 2\n1e-50 0x1p-200 0.5\n" + eightLines().substr(12), "x");
    // Overflow and underflow are treated differently: 1e50 refuses the whole text, while 1e-50 is
    // a valid 0. strtof can report a range error for both, so errno alone does not tell them
    // apart.
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->data[0], 0.0f);
    EXPECT_EQ(tiny->data[1], 0.0f);
}

TEST(Lut3DCube, NumbersReadTheSameUnderADecimalCommaLocale) {
    // strtof follows the decimal mark of the C locale, so under a comma a plain call would stop at
    // the point in "2.0".
    testlocale::CommaLocale comma;
    auto t = Lut3D::parseCube("DOMAIN_MAX 2.0 2.0 2.0\nLUT_3D_SIZE 2\n" + eightLines(), "x");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->data, eightValues(0.5f));
}

TEST(Lut3DCube, ReaderStopsAtTheFirstInvalidLine) {
    // The reader is fed one line at a time. take() returns whether the text is still valid, and
    // finish() gives the table or null.
    Lut3D::CubeReader r;
    EXPECT_TRUE(r.take("LUT_3D_SIZE 2"));
    EXPECT_TRUE(r.take("0 0 0"));
    EXPECT_FALSE(r.take("0 0"));
    EXPECT_TRUE(r.bad);
    // Nothing read afterwards counts, even good lines.
    EXPECT_FALSE(r.take("0 0 0"));
    // Three floats from the one good point; the good line offered after the failure added nothing.
    EXPECT_EQ(r.values.size(), 3u);
    EXPECT_EQ(r.finish("x"), nullptr);
}

TEST(Lut3DCube, ASizeLineAloneCommitsLittleMemory) {
    Lut3D::CubeReader r;
    EXPECT_TRUE(r.take("LUT_3D_SIZE 256"));
    // The size itself is accepted and noted at once, although no data has come.
    EXPECT_EQ(r.n, 256);
    // Far below the 192 MiB the size names: that much comes only with the data.
    EXPECT_LE(r.values.capacity() * sizeof(float), size_t(4) << 20);
    // A size with no points is an incomplete table.
    EXPECT_EQ(r.finish("x"), nullptr);
    // A table of the size reserved up front still reads in full.
    Lut3D::CubeReader small;
    EXPECT_TRUE(small.take("LUT_3D_SIZE 17"));
    // 17 * 17 * 17 is 4913 points, or 14739 floats.
    for (int i = 0; i < 17 * 17 * 17; ++i) ASSERT_TRUE(small.take("0.5 0.25 1"));
    auto t = small.finish("x");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->data.size(), size_t(17 * 17 * 17 * 3));
}

// Colour-space conversions

TEST(AdjustmentsColourSpaces, RgbToHslTable) {
    struct Row {
        int r, g, b;
        float h, s, l;
    };
    // Hue is in degrees, saturation and lightness run from 0 to 1. Greys have no largest channel,
    // so hue and saturation must come out as 0 rather than from a division by zero. In the last
    // row red leads with blue above green: (0 - 32) / 64 * 60 is -30, which becomes 330.
    const Row rows[] = {
        {255, 0, 0, 0, 1, 0.5f},
        {128, 128, 128, 0, 0, 128.0f / 255.0f},
        {0, 0, 0, 0, 0, 0},
        {255, 255, 255, 0, 0, 1},
        {0, 0, 255, 240, 1, 0.5f},
        {255, 0, 255, 300, 1, 0.5f},
        {0, 255, 0, 120, 1, 0.5f},
        {255, 255, 0, 60, 1, 0.5f},
        {0, 255, 255, 180, 1, 0.5f},
        // Light colours divide by 2 - max - min.
        {255, 128, 128, 0, 1, 383.0f / 510.0f},
        // Dark: d / (max + min).
        {64, 0, 32, 330, 1, 32.0f / 255.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.r << ", " << row.g << ", " << row.b);
        const Adjustments::HSL hsl = Adjustments::rgbToHsl(row.r, row.g, row.b);
        EXPECT_NEAR(hsl.h, row.h, 1e-3f);
        EXPECT_NEAR(hsl.s, row.s, 1e-6f);
        EXPECT_NEAR(hsl.l, row.l, 1e-6f);
    }
    // Red largest with blue above green: the hue wraps to just below 360.
    for (int b = 1; b < 255; b += 17) {
        // b stops short of 255, where the hue would be exactly 300 and fail the strict comparison.
        // With b = 1 the hue is about 359.8, and with b = 239 about 303.8.
        const float h = Adjustments::rgbToHsl(255, 0, b).h;
        EXPECT_GT(h, 300.0f) << b;
        EXPECT_LT(h, 360.0f) << b;
        EXPECT_GT(Adjustments::rgbToHsv(255, 0, b).h, 300.0) << b;
        EXPECT_LT(Adjustments::rgbToHsv(255, 0, b).h, 360.0) << b;
    }
}

TEST(AdjustmentsColourSpaces, HslToRgbKeepsTheAlphaBits) {
    struct Row {
        float h, s, l;
        uint32_t alpha, expected;
    };
    // Halves round up, so 0.5 gives 0x80. For hue 30 with l = 0.25, q is 0.5 and the low end is 0:
    // red is 0x80, and green, halfway up its ramp, is 0x40. For s = 0.5 and l = 0.75, q is 0.875
    // and the low end 0.625, giving 0xDF and 0x9F. With alpha 0 the colour is still written in
    // full.
    const Row rows[] = {
        {0, 1, 0.5f, 0xFF000000, 0xFFFF0000},
        {0, 0, 0.5f, 0x80000000, 0x80808080},
        {217, 0, 0.5f, 0x80000000, 0x80808080},
        {120, 1, 0.5f, 0x00000000, 0x0000FF00},
        {240, 1, 0.5f, 0x12000000, 0x120000FF},
        {-60, 1, 0.5f, 0xFF000000, 0xFFFF00FF},   // hues below 0 come round once
        {420, 1, 0.5f, 0xFF000000, 0xFFFFFF00},   // and so do hues of 360 and above
        {30, 1, 0.25f, 0xFF000000, 0xFF804000},   // q = l (1 + s)
        {0, 0.5f, 0.75f, 0xFF000000, 0xFFDF9F9F}, // q = l + s - l s
        {0, -1, 1, 0xFF000000, 0xFFFFFFFF},
        {0, 1, 2, 0xFF000000, 0xFFFFFFFF},        // channels above 255 saturate
        {0, 1, 0.5f, 0xFF00ABCD, 0xFFFF0000},     // stray low bits do not reach the colour
    };
    for (const Row& row : rows)
        EXPECT_EQ(Adjustments::hslToRgb(row.h, row.s, row.l, row.alpha), row.expected)
            << row.h << ", " << row.s << ", " << row.l;
}

TEST(AdjustmentsColourSpaces, Hue2Ramps) {
    struct Row {
        float x, value;
    };
    // Between the two levels 0.2 and 0.8 the value climbs from 0 to 60 degrees, holds to 180,
    // falls to 240 and then stays low. Half of either slope gives 0.5, and -330 and 390 are both
    // brought to 30.
    const Row rows[] = {{0, 0.2f}, {30, 0.5f}, {60, 0.8f}, {179, 0.8f}, {210, 0.5f}, {240, 0.2f}, {359, 0.2f},
                        {-330, 0.5f}, {390, 0.5f}};
    for (const Row& row : rows) EXPECT_NEAR(Adjustments::hue2(0.2f, 0.8f, row.x), row.value, 1e-6f) << row.x;
}

TEST(AdjustmentsColourSpaces, HsvTable) {
    struct Row {
        double h, s, v;
        uint32_t expected;
    };
    // The result is opaque throughout. Unlike the HSL cases, a hue two turns out, 720, also comes
    // back to red. For 330 with s and v at 0.5 the channels are 0.5, 0.25 and, halfway between
    // them, 0.375: 0x80, 0x40 and 0x60. A value outside 0 to 1 is limited, and a hue that is not a
    // number counts as 0.
    const Row rows[] = {
        {-120, 1, 1, 0xFF0000FF}, {240, 1, 1, 0xFF0000FF}, {120, 1, 1, 0xFF00FF00}, {0, 0, 0.5, 0xFF808080},
        {200, 0, 0.5, 0xFF808080}, {720, 1, 1, 0xFFFF0000}, {300, 1, 1, 0xFFFF00FF}, {30, 1, 1, 0xFFFF8000},
        {330, 0.5, 0.5, 0xFF804060}, {0, 1, 2, 0xFFFF0000}, {0, 0, -1, 0xFF000000},
        {std::numeric_limits<double>::quiet_NaN(), 1, 1, 0xFFFF0000},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Adjustments::hsvToRgb(row.h, row.s, row.v), row.expected) << row.h << ", " << row.s << ", " << row.v;

    // Black has a largest channel of 0, so the saturation must not be computed by dividing by it.
    const Adjustments::HSV black = Adjustments::rgbToHsv(0, 0, 0);
    EXPECT_EQ(black.h, 0.0);
    EXPECT_EQ(black.s, 0.0);
    EXPECT_EQ(black.v, 0.0);
    EXPECT_EQ(Adjustments::rgbToHsv(0, 0, 255).h, 240.0);
    EXPECT_EQ(Adjustments::rgbToHsv(255, 0, 255).h, 300.0);
    EXPECT_EQ(Adjustments::rgbToHsv(0, 255, 0).h, 120.0);
    const Adjustments::HSV dim = Adjustments::rgbToHsv(100, 50, 0);
    // (50 - 0) / 100 * 60 is 30 degrees.
    EXPECT_DOUBLE_EQ(dim.h, 30.0);
    EXPECT_DOUBLE_EQ(dim.s, 1.0);
    EXPECT_DOUBLE_EQ(dim.v, 100.0 / 255.0);
}

TEST(AdjustmentsColourSpaces, RoundTrips) {
    for (int k = 0; k < 256; ++k) {
        const Adjustments::HSV hsv = Adjustments::rgbToHsv(k, k, k);
        EXPECT_EQ(hsv.s, 0.0) << k;
        // Greys have to come back exactly through both conversions, so a neutral picture picks up
        // no tint.
        ASSERT_EQ(Adjustments::hsvToRgb(hsv.h, hsv.s, hsv.v), Px::gray(k)) << k;
        const Adjustments::HSL hsl = Adjustments::rgbToHsl(k, k, k);
        ASSERT_EQ(Adjustments::hslToRgb(hsl.h, hsl.s, hsl.l, 0xFF000000), Px::gray(k)) << k;
    }
    // Steps of 15 include both 0 and 255 and give 18 levels for each channel, 5832 colours in all.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                SCOPED_TRACE(testing::Message() << r << ", " << g << ", " << b);
                const Adjustments::HSV hsv = Adjustments::rgbToHsv(r, g, b);
                ASSERT_GE(hsv.h, 0.0);
                // The upper end is excluded: 360 would be a second name for 0.
                ASSERT_LT(hsv.h, 360.0);
                // HSV is held in doubles and must return the exact colour, whereas HSL is held in
                // floats and may be off by one step in a channel.
                ASSERT_EQ(Adjustments::hsvToRgb(hsv.h, hsv.s, hsv.v), Px::rgb(r, g, b));
                const Adjustments::HSL hsl = Adjustments::rgbToHsl(r, g, b);
                ASSERT_GE(hsl.h, 0.0f);
                ASSERT_LT(hsl.h, 360.0f);
                // An alpha other than 0xFF shows that the bits passed in are used and not a fixed
                // opaque value.
                const uint32_t back = Adjustments::hslToRgb(hsl.h, hsl.s, hsl.l, 0x40000000);
                ASSERT_EQ(Px::a(back), 0x40);
                ASSERT_LE(std::abs(Px::r(back) - r), 1);
                ASSERT_LE(std::abs(Px::g(back) - g), 1);
                ASSERT_LE(std::abs(Px::b(back) - b), 1);
            }
}
