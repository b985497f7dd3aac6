/*
 * Checks the filter table and the path a filter run takes, from an id through value repair to the
 * kernel and its progress reports. A hand-written list pins the table's order, titles, menus and
 * parameter names, and further tests check ranges, lookup, defaults and reading by name. The run
 * tests mostly borrow a real row's parameters but put a recording probe in place of its kernel, so
 * what the run hands over can be compared exactly. Kinds built through Filters::make are expected
 * to repair values and report completion, while a kind constructed directly gets neither. The last
 * test sends small pictures through all the real kernels.
 */
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Filters/Filters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vintor;

namespace {

// The two layers treat these values differently. Reading a parameter by name turns NaN and both
// infinities into the default, while a run replaces only NaN with the default and clamps an
// infinity to the nearer end of the range.
constexpr double tableNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double tableInf = std::numeric_limits<double>::infinity();

// Holds only identity and order. Ranges, defaults and parameter types are not listed here, so a
// change to those has to be caught by the other tests.
struct TableExpectedKind {
    std::string id, title, menu;
    std::vector<std::string> params;
};

// The reviewed list: every kind in menu order, its title, its submenu and its
// parameter names in value order. Stored values (actions, smart filters, the
// values a window remembers) are kept by position, so the order of the names
// is part of every file that holds them.
const std::vector<TableExpectedKind>& tableExpectedKinds() {
    // Being static, the list is built on the first call and lives until the program ends, so
    // callers may keep the returned reference.
    static const std::vector<TableExpectedKind> kinds = {
        {"gaussian", "Gaussian Blur", "Blur", {"Radius"}},
        {"box", "Box Blur", "Blur", {"Radius"}},
        {"motion", "Motion Blur", "Blur", {"Angle", "Distance"}},
        {"radial", "Radial Blur", "Blur", {"Amount", "Method", "Center X", "Center Y"}},
        {"surface", "Surface Blur", "Blur", {"Radius", "Threshold"}},
        {"lens", "Lens Blur", "Blur", {"Radius", "Brightness", "Threshold"}},
        {"average", "Average", "Blur", {}},
        {"sharpen", "Sharpen", "Sharpen", {}},
        {"sharpenmore", "Sharpen More", "Sharpen", {}},
        {"unsharp", "Unsharp Mask", "Sharpen", {"Amount", "Radius", "Threshold"}},
        {"smartsharpen", "Smart Sharpen", "Sharpen", {"Amount", "Radius", "Reduce Noise"}},
        {"addnoise", "Add Noise", "Noise", {"Amount", "Distribution", "Monochromatic"}},
        {"despeckle", "Despeckle", "Noise", {}},
        {"dust", "Dust & Scratches", "Noise", {"Radius", "Threshold"}},
        {"median", "Median", "Noise", {"Radius"}},
        {"reducenoise", "Reduce Noise", "Noise", {"Strength", "Preserve Details"}},
        {"mosaic", "Mosaic", "Pixelate", {"Cell Size"}},
        {"crystallize", "Crystallize", "Pixelate", {"Cell Size"}},
        {"pointillize", "Pointillize", "Pixelate", {"Cell Size"}},
        {"halftone", "Color Halftone", "Pixelate", {"Max. Radius"}},
        {"fragment", "Fragment", "Pixelate", {}},
        {"lenscorrection", "Lens Correction", "", {"Remove Distortion", "Fix Red/Cyan Fringe", "Fix Green/Magenta Fringe", "Fix Blue/Yellow Fringe", "Amount", "Midpoint", "Vertical Perspective", "Horizontal Perspective", "Angle", "Scale", "Edge"}},
        {"twirl", "Twirl", "Distort", {"Angle"}},
        {"pinch", "Pinch", "Distort", {"Amount"}},
        {"spherize", "Spherize", "Distort", {"Amount"}},
        {"wave", "Wave", "Distort", {"Wavelength", "Amplitude", "Type"}},
        {"ripple", "Ripple", "Distort", {"Amount", "Size"}},
        {"zigzag", "ZigZag", "Distort", {"Amount", "Ridges", "Style"}},
        {"polar", "Polar Coordinates", "Distort", {"Convert"}},
        {"emboss", "Emboss", "Stylize", {"Angle", "Height", "Amount"}},
        {"findedges", "Find Edges", "Stylize", {}},
        {"glowingedges", "Glowing Edges", "Stylize", {"Edge Width", "Edge Brightness", "Smoothness"}},
        {"solarize", "Solarize", "Stylize", {}},
        {"oilpaint", "Oil Paint", "Stylize", {"Radius", "Levels"}},
        {"diffuse", "Diffuse", "Stylize", {}},
        {"wind", "Wind", "Stylize", {"Strength", "Direction"}},
        {"clouds", "Clouds", "Render", {}},
        {"diffclouds", "Difference Clouds", "Render", {}},
        {"lensflare", "Lens Flare", "Render", {"Brightness", "Center X", "Center Y"}},
        {"vignette", "Vignette", "Render", {"Amount", "Midpoint", "Feather", "Roundness"}},
        {"highpass", "High Pass", "Other", {"Radius"}},
        {"offset", "Offset", "Other", {"Horizontal", "Vertical", "Undefined Areas"}},
        {"maximum", "Maximum", "Other", {"Radius"}},
        {"minimum", "Minimum", "Other", {"Radius"}},
    };
    return kinds;
}

// What a test row was handed, and the progress reports of its run.
struct TableRowProbe {
    // Guards reports alone, because a progress callback may arrive from another thread. The other
    // fields are written by the kernel without it and read by the test after the run has returned.
    std::mutex lock;
    int calls = 0;
    std::vector<double> values;
    // Kept only to compare addresses. It is not owned and may dangle once the caller's bitmap is
    // gone, so it must not be read through.
    const Bitmap32* bitmap = nullptr;
    std::vector<double> reports;
    std::vector<double> kernelReports;  // the row reports these before returning
    // Makes the kernel throw after its reports have gone out, so a failing run still leaves those
    // reports behind.
    bool fails = false;

    // Notes the values by reading every parameter of names by name.
    FilterKind::Kernel row(std::vector<std::string> names) {
        // The kernel keeps a pointer to this probe, so the probe must outlive the kind made from
        // it and must not be moved. The names are copied into the kernel and need no such care.
        return [this, names](const Bitmap32& b, const FilterParams& params, FilterContext& context) {
            ++calls;
            // Without this a second run would append to the values of the first, and the size
            // check in the tests would fail.
            values.clear();
            for (const std::string& name : names) values.push_back(params.number(name));
            bitmap = &b;
            for (double p : kernelReports)
                if (context.progress) context.progress(p);
            if (fails) throw std::runtime_error("kernel broke");
            return std::make_shared<Bitmap32>(b.w, b.h);
        };
    }
    // The default argument is evaluated on each call, so a context made without a token gets a
    // fresh one that nobody has cancelled. The callback points back at this probe, which therefore
    // has to outlive the context.
    FilterContext context(std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>()) {
        return FilterContext(std::move(token), 0xFF000000, 0xFFFFFFFF, 1, [this](double p) {
            std::lock_guard<std::mutex> hold(lock);
            reports.push_back(p);
        });
    }
};

// A kind with the given table row's parameters whose kernel is the probe.
FilterKindPtr tableProbed(const std::string& id, TableRowProbe& probe) {
    // The pointer is used unchecked, so the id must be one the table holds; an unknown id gives
    // null here.
    auto row = Filters::get(id);
    std::vector<std::string> names;
    for (const ParamSpec& p : row->params) names.push_back(p.name);
    // Going through Filters::make matters: it puts the value repair, the cancel check, the
    // empty-bitmap case and the final progress report around the probe's kernel. Constructing a
    // FilterKind directly would bypass all of these.
    return Filters::make(row->id, row->title, row->menu, row->params, probe.row(names));
}

// A small picture with every kind of pixel: opaque, clear, partly covered.
Bitmap32 tableSmallPicture(int64_t w, int64_t h) {
    Bitmap32 input(w, h);
    // The product wraps modulo 2^32, so a given size yields the same pixels on each run. Indexes
    // divisible by four lose their top bit: index 0 gives 0x9E3779B9, stored as 0x1E3779B9, while
    // index 1 wraps to 0x3C6EF372 and is stored whole.
    for (int64_t i = 0; i < input.count(); ++i)
        input.px[i] = (0x9E3779B9u * uint32_t(i + 1)) & (i % 4 == 0 ? 0x7FFFFFFFu : ~0u);
    return input;
}

// Compares the stored bytes because == says that -0.0 equals 0.0, and the run is expected to turn
// one into the other. It also lets a NaN match an identical NaN.
bool tableSameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(FilterTable, MatchesTheReviewedListOfKindsMenusAndParameterNames) {
    const auto& all = Filters::all();
    const auto& expected = tableExpectedKinds();
    // Has to stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(all.size(), expected.size());
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        ASSERT_TRUE(all[i]);
        EXPECT_EQ(all[i]->id, expected[i].id);
        EXPECT_EQ(all[i]->title, expected[i].title);
        EXPECT_EQ(all[i]->menu, expected[i].menu);
        // Gathered in declaration order and compared as a whole, so swapping two parameters fails
        // just as renaming one does.
        std::vector<std::string> names;
        for (const ParamSpec& p : all[i]->params) names.push_back(p.name);
        EXPECT_EQ(names, expected[i].params);
    }
}

TEST(FilterTable, EveryRowHasAKernelAUniqueIdAndUsableParameters) {
    std::set<std::string> ids;
    for (const auto& kind : Filters::all()) {
        SCOPED_TRACE(kind->id);
        EXPECT_TRUE(kind->kernel);
        EXPECT_TRUE(kind->run);
        EXPECT_FALSE(kind->id.empty());
        EXPECT_FALSE(kind->title.empty());
        // The second member is false when the id was already in the set, which is how a duplicate
        // shows up.
        EXPECT_TRUE(ids.insert(kind->id).second) << "the id is taken twice";
        std::set<std::string> names;
        for (const ParamSpec& p : kind->params) {
            SCOPED_TRACE(p.name);
            // Kernels find their values by name, so a row names each once.
            EXPECT_TRUE(names.insert(p.name).second) << "the name is taken twice in the row";
            EXPECT_TRUE(std::isfinite(p.min) && std::isfinite(p.max));
            // Strictly less, so a choice parameter needs at least two entries: a single one would
            // have both ends at 0.
            EXPECT_LT(p.min, p.max);
            EXPECT_GE(p.defaultValue, p.min);
            EXPECT_LE(p.defaultValue, p.max);
            EXPECT_GE(p.decimals, 0);
            // A choice stores the index of its entry, so three entries mean a range of 0 to 2 and
            // a default that is a whole number. A check is a choice between 0 and 1 without a list
            // of entries.
            switch (p.type) {
            case ParamType::choice:
                ASSERT_TRUE(p.choices.has_value());
                EXPECT_EQ(p.min, 0);
                EXPECT_EQ(p.max, double(p.choices->size()) - 1);
                EXPECT_EQ(p.defaultValue, std::trunc(p.defaultValue));
                break;
            case ParamType::check:
                EXPECT_EQ(p.min, 0);
                EXPECT_EQ(p.max, 1);
                EXPECT_FALSE(p.choices.has_value());
                break;
            default:
                EXPECT_FALSE(p.choices.has_value());
                // The slider's shown precision can show the default as it is.
                const double scale = std::pow(10.0, double(p.decimals));
                // Rounds the default to the shown decimals and expects it unchanged. With one
                // decimal 12.5 becomes 125, then 12.5 again; with none it would round to 13 and
                // fail.
                EXPECT_EQ(std::round(p.defaultValue * scale) / scale, p.defaultValue);
            }
        }
    }
}

TEST(FilterTable, EveryRowStandsInASubmenuOrHasItsOwnCommand) {
    const auto& menus = Filters::menus();
    // Rows outside the submenus are reached by commands of their own.
    const std::set<std::string> ownCommand = {"lenscorrection"};
    // Collects the submenus that got at least one row, so the final loop can find a menu that is
    // listed but has no entries.
    std::set<std::string> filled;
    for (const auto& kind : Filters::all()) {
        // Every row is one that Filter > Last Filter repeats.
        EXPECT_EQ(kind->again, FilterAgain::remembered) << kind->id;
        if (kind->menu.empty()) {
            EXPECT_TRUE(ownCommand.count(kind->id)) << kind->id << " is in no menu";
            continue;
        }
        EXPECT_NE(std::find(menus.begin(), menus.end(), kind->menu), menus.end()) << kind->id << " in " << kind->menu;
        // The exception works both ways: a row with its own command must not also stand in a
        // submenu. Moving Lens Correction into one means taking it off the list above.
        EXPECT_FALSE(ownCommand.count(kind->id)) << kind->id;
        filled.insert(kind->menu);
    }
    for (const std::string& menu : menus) EXPECT_TRUE(filled.count(menu)) << menu << " lists nothing";
}

TEST(FilterTable, KernelsReadExactlyTheParametersTheirRowsDeclare) {
    // A kernel asking for a name its row lacks throws, so running each with
    // its defaults shows every name it reads is declared; the record shows
    // none of the declared ones goes unread.
    const Bitmap32 input = tableSmallPicture(6, 5);
    for (const auto& kind : Filters::all()) {
        SCOPED_TRACE(kind->id);
        ASSERT_TRUE(kind->kernel);
        const std::vector<double> values = Filters::defaults(*kind);
        // One flag per parameter, set through the pointer handed to FilterParams as the kernel
        // reads. A parameter read only in some branch of a kernel must therefore be reached with
        // the default values, or it counts as unread.
        std::vector<bool> read(kind->params.size(), false);
        FilterContext context(std::make_shared<CancelToken>(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
        // Calls the kernel itself and not the kind's run, so nothing repairs the values or stands
        // between the kernel and the recording reader. The context has no progress listener, which
        // kernels must cope with.
        ASSERT_NO_THROW(kind->kernel(input, FilterParams(kind->params, values, &read), context));
        for (size_t i = 0; i < read.size(); ++i) EXPECT_TRUE(read[i]) << kind->params[i].name << " is never read";
    }
}

TEST(FilterParams, ReadsByNameWithDefaultsForWhatIsMissingOrNoNumber) {
    const std::vector<ParamSpec> params = {
        ParamSpec::make("Radius", 1, 100, 7),
        Filters::pick("Method", 0, "Spin", "Zoom"),
        ParamSpec::make("Amount", -50, 50, -2.5),
    };
    // The last three fields are three readings of the same stored value: as it is, as a whole
    // number, and as a switch.
    struct Case {
        const char* name;
        std::vector<double> values;
        double number;
        int64_t whole;
        bool on;
    };
    // Whole numbers are cut toward zero, so 12.9 reads as 12 and -3.7 as -3. A switch is on from
    // 0.5 upward, which means 0.5 is on although its whole part is 0, and negative values are off.
    // Too large a value stops at intLimit instead of overflowing.
    const Case cases[] = {
        {"Radius", {12.9, 1, -3}, 12.9, 12, true},
        {"Method", {12.9, 1, -3}, 1, 1, true},
        {"Method", {12.9, 0.49, -3}, 0.49, 0, false},
        {"Method", {12.9, 0.5, -3}, 0.5, 0, true},
        {"Amount", {12.9, 1, -3.7}, -3.7, -3, false},
        {"Amount", {12.9, 1}, -2.5, -2, false},                 // missing: the default
        {"Amount", {}, -2.5, -2, false},
        {"Radius", {tableNaN, 1, 2}, 7, 7, true},                // not a number: the default
        {"Radius", {tableInf, 1, 2}, 7, 7, true},
        {"Radius", {-tableInf, 1, 2}, 7, 7, true},
        {"Radius", {1e300, 1, 2}, 1e300, intLimit, true},  // ranges are the run's business, not the reader's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " from " << c.values.size() << " values");
        const FilterParams read(params, c.values);
        EXPECT_TRUE(tableSameBits(read.number(c.name), c.number)) << read.number(c.name);
        EXPECT_EQ(read.whole(c.name), c.whole);
        EXPECT_EQ(read.on(c.name), c.on);
    }
    // Names match exactly; one the row does not declare is the kernel's fault.
    const std::vector<double> values = {1, 0, 0};
    const FilterParams read(params, values);
    for (const char* name : {"radius", "Radius ", "", "Threshold"}) {
        EXPECT_THROW(read.number(name), std::logic_error) << name;
        EXPECT_THROW(read.whole(name), std::logic_error) << name;
        EXPECT_THROW(read.on(name), std::logic_error) << name;
    }
    // Looking up a position answers -1 for an unknown name where the readers throw, so callers can
    // ask whether a parameter exists.
    EXPECT_EQ(Filters::position(params, "Amount"), 2);
    EXPECT_EQ(Filters::position(params, "amount"), -1);
    EXPECT_EQ(Filters::position({}, "Amount"), -1);
}

TEST(FilterTable, MenusStandTogetherAndLensCorrectionHasNone) {
    const std::vector<std::string> menus = {"Blur", "Sharpen", "Noise", "Pixelate", "Distort", "Stylize", "Render",
                                            "Other"};
    EXPECT_EQ(Filters::menus(), menus);
    const auto& all = Filters::all();
    ASSERT_EQ(all.size(), 44u);
    // The position is pinned as well as the id, so adding or removing a row before Lens Correction
    // means changing this index and the total above.
    EXPECT_EQ(all[21]->id, "lenscorrection");
    EXPECT_EQ(all[21]->menu, "");
    // Skipping Lens Correction, the kinds walk through the menus in menu order.
    size_t menu = 0;
    // The menu index only moves forward. A kind that returns to a submenu already passed finds no
    // match ahead, pushes the index to the end and fails the assertion.
    for (const auto& kind : all) {
        if (kind->id == "lenscorrection") continue;
        while (menu < menus.size() && menus[menu] != kind->menu) ++menu;
        ASSERT_LT(menu, menus.size()) << kind->id << " in " << kind->menu;
    }
    // Shows that the walk reached the last submenu and did not stop at an earlier one.
    EXPECT_EQ(menu, menus.size() - 1);
}

TEST(FilterTable, BuiltOnceWhenFirstTouchedFromManyThreads) {
    // Both vectors get their full size before any thread starts, so each thread writes only its
    // own slot and needs no lock. Growing them inside the threads would break that.
    std::vector<const std::vector<FilterKindPtr>*> seen(8, nullptr);
    std::vector<FilterKindPtr> found(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            seen[i] = &Filters::all();
            found[i] = Filters::get("median");
        });
    // All threads must have finished before the slots are read below.
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < seen.size(); ++i) {
        // Equal addresses show that the threads shared one table, where equal contents would also
        // fit several copies.
        EXPECT_EQ(seen[i], &Filters::all());
        EXPECT_EQ(found[i], Filters::all()[14]);
        EXPECT_EQ(found[i]->id, "median");
    }
}

TEST(FilterTable, LookupByIdIsExact) {
    for (const auto& kind : Filters::all()) {
        // Compares pointers, so lookup has to return the table's own kind and not an equal copy.
        EXPECT_EQ(Filters::get(kind->id), kind) << kind->id;
        EXPECT_TRUE(Filters::has(kind->id)) << kind->id;
    }
    ASSERT_TRUE(Filters::get("gaussian"));
    EXPECT_EQ(Filters::get("gaussian")->title, "Gaussian Blur");
    // Case matters, the empty id is nobody's, and the tonal kinds live elsewhere.
    for (const char* id : {"Gaussian", "", "equalize", "gaussian ", "shadowshighlights"}) {
        EXPECT_EQ(Filters::get(id), nullptr) << id;
        EXPECT_FALSE(Filters::has(id)) << id;
    }
}

TEST(FilterTable, DefaultsFollowTheParameters) {
    struct Case {
        const char* id;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"radial", {10, 0, 50, 50}},
        {"zigzag", {10, 5, 2}},
        {"average", {}},
        {"addnoise", {12.5, 0, 0}},
        {"vignette", {-50, 50, 50, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Filters::defaults(*Filters::get(c.id)), c.values) << c.id;
    // Any kind, also one the table does not hold.
    const FilterKind outside("mine", "Mine", "", {ParamSpec::make("A", 0, 9, 7), Filters::pick("B", 2, "x", "y", "z")},
                             nullptr);
    // The kind has a null run function, which does no harm because working out defaults needs only
    // the parameters.
    EXPECT_EQ(Filters::defaults(outside), (std::vector<double>{7, 2}));
}

TEST(FilterTable, PickMakesAChoiceParameter) {
    // The number after the name is the index of the default entry, so 1 selects Medium. The upper
    // end follows from the entry count: three entries give 2.
    const ParamSpec p = Filters::pick("Size", 1, "Small", "Medium", "Large");
    EXPECT_EQ(p.name, "Size");
    EXPECT_EQ(p.min, 0);
    EXPECT_EQ(p.max, 2);
    EXPECT_EQ(p.defaultValue, 1);
    EXPECT_EQ(p.decimals, 0);
    EXPECT_EQ(p.unit, "");
    EXPECT_EQ(p.type, ParamType::choice);
    EXPECT_EQ(p.choices, (std::optional<std::vector<std::string>>{{"Small", "Medium", "Large"}}));
    EXPECT_FALSE(p.group.has_value());
}

// Covers the repair that Filters::make adds: missing values and NaN take the default, values
// outside the range are clamped, and surplus ones are dropped. For offset, a lone 12 arrives as
// 12, 0, 0, and for gaussian 1000 arrives as 250.
TEST(FilterRun, ValuesAreRepairedBeforeTheRow) {
    struct Case {
        const char* id;
        std::vector<double> given;
        std::vector<double> received;
    };
    const Case cases[] = {
        {"gaussian", {}, {4}},
        {"gaussian", {1000}, {250}},
        {"gaussian", {0}, {0.1}},
        {"gaussian", {0.1}, {0.1}},
        {"gaussian", {tableNaN}, {4}},
        {"gaussian", {3, 7, 9}, {3}},
        {"gaussian", {-tableInf}, {0.1}},
        {"gaussian", {tableInf}, {250}},
        {"gaussian", {2.75}, {2.75}},  // in range: untouched, not rounded
        {"offset", {-9000, 12000, 5}, {-8000, 8000, 2}},
        {"offset", {12}, {12, 0, 0}},
        {"offset", {tableNaN, tableNaN, -1}, {0, 0, 0}},
        {"radial", {0, 1.5}, {1, 1, 50, 50}},
        {"lens", {-0.0, 100.0000001}, {0, 100, 255}},  // at the minimum counts as below it: -0 becomes +0
        {"average", {1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " with " + std::to_string(c.given.size()) + " values");
        TableRowProbe probe;
        auto kind = tableProbed(c.id, probe);
        const Bitmap32 bitmap(3, 2);
        auto context = probe.context();
        auto result = kind->run(bitmap, c.given, context);
        ASSERT_EQ(probe.calls, 1);
        // The kernel must see the caller's own bitmap and not a copy.
        EXPECT_EQ(probe.bitmap, &bitmap);
        ASSERT_EQ(probe.values.size(), c.received.size());
        // Compared bit by bit so that the lens case can tell +0 from the -0 it was given.
        for (size_t i = 0; i < c.received.size(); ++i) EXPECT_TRUE(tableSameBits(probe.values[i], c.received[i])) << i;
    }
}

TEST(FilterRun, CancelledTokenStopsBeforeTheRow) {
    TableRowProbe probe;
    auto kind = tableProbed("gaussian", probe);
    auto token = std::make_shared<CancelToken>();
    // Cancelled before the run starts, so the exception must come from the run's own check; the
    // probe neither runs nor reports.
    token->cancel();
    auto context = probe.context(token);
    EXPECT_THROW(kind->run(Bitmap32(4, 4), {2}, context), CancelledError);
    EXPECT_EQ(probe.calls, 0);
    EXPECT_TRUE(probe.reports.empty());
}

TEST(FilterRun, EmptyBitmapComesBackEmptyWithoutTheRow) {
    for (auto [w, h] : {std::pair<int64_t, int64_t>{0, 10}, {10, 0}, {0, 0}}) {
        TableRowProbe probe;
        auto kind = tableProbed("gaussian", probe);
        auto context = probe.context();
        const Bitmap32 input(w, h);
        auto result = kind->run(input, {2}, context);
        ASSERT_TRUE(result);
        // Even with nothing to filter the caller gets a separate bitmap, which keeps the zero and
        // nonzero sides of the input's size.
        EXPECT_NE(result.get(), &input);
        EXPECT_EQ(result->w, w);
        EXPECT_EQ(result->h, h);
        EXPECT_EQ(probe.calls, 0);
        EXPECT_TRUE(probe.reports.empty());
    }
}

TEST(FilterRun, OneFinalProgressAfterTheKernelsReportsAndNoneAfterAFailure) {
    {
        TableRowProbe probe;
        probe.kernelReports = {0.25, 0.5, 1.0};
        auto kind = tableProbed("median", probe);
        auto context = probe.context();
        ASSERT_TRUE(kind->run(Bitmap32(2, 2), {}, context));
        // The run adds its 1.0 without looking at what the kernel sent, so a kernel that already
        // ended on 1.0 produces two of them.
        EXPECT_EQ(probe.reports, (std::vector<double>{0.25, 0.5, 1.0, 1.0}));
    }
    {
        TableRowProbe probe;
        probe.kernelReports = {0.5};
        probe.fails = true;
        auto kind = tableProbed("median", probe);
        auto context = probe.context();
        try {
            kind->run(Bitmap32(2, 2), {}, context);
            // Reached only if run returns normally; the handler below then never gets to check the
            // message.
            ADD_FAILURE() << "the kernel's error was swallowed";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "kernel broke");
        }
        // Only the kernel's own report is there, since the closing 1.0 is sent after a successful
        // return.
        EXPECT_EQ(probe.reports, (std::vector<double>{0.5}));
    }
    {
        // A run without a listener still works.
        TableRowProbe probe;
        auto kind = tableProbed("median", probe);
        FilterContext context(std::make_shared<CancelToken>(), 0, 0, 1, nullptr);
        EXPECT_TRUE(kind->run(Bitmap32(2, 2), {}, context));
        EXPECT_EQ(probe.calls, 1);
    }
}

TEST(FilterRun, CancellationInsideTheKernelIsPassedOn) {
    auto token = std::make_shared<CancelToken>();
    std::vector<double> reports;
    auto kind = Filters::make("t", "T", "", {}, [&](const Bitmap32&, const FilterParams&, FilterContext& c) {
        c.cancel->cancel();
        // Throws because the token was cancelled on the line before, so the return below is not
        // reached. It still gives the lambda the return type a kernel needs.
        c.cancel->check();
        return std::make_shared<Bitmap32>(1, 1);
    });
    FilterContext context(token, 0, 0, 1, [&](double p) { reports.push_back(p); });
    EXPECT_THROW(kind->run(Bitmap32(1, 1), {}, context), CancelledError);
    EXPECT_TRUE(reports.empty());
}

TEST(FilterRun, AKindMadeDirectlyGetsTheCallersValuesAsTheyAre) {
    std::vector<double> received;
    int calls = 0;
    // Here the function passed in is the run itself, with no wrapper around it. That is why 1000
    // passes a range of 1 to 10 and three values arrive for a single parameter.
    const FilterKind direct("mine", "Mine", "Blur", {ParamSpec::make("Radius", 1, 10, 5)},
                            [&](const Bitmap32& b, const std::vector<double>& v, FilterContext&) {
                                ++calls;
                                received = v;
                                return std::make_shared<Bitmap32>(b.w, b.h);
                            });
    std::vector<double> reports;
    FilterContext context(std::make_shared<CancelToken>(), 0, 0, 1, [&](double p) { reports.push_back(p); });
    const std::vector<double> given = {1000, -3, 7};
    direct.run(Bitmap32(2, 2), given, context);
    EXPECT_EQ(received, given);
    direct.run(Bitmap32(0, 3), {}, context);
    // The second call had a bitmap of zero width and still reached the function, because the
    // shortcut for empty bitmaps also belongs to Filters::make. So does the final 1.0, hence no
    // reports.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(reports.empty());
}

TEST(FilterRun, EveryKindRunsItsDefaultsIntoANewBitmapOfTheSameSize) {
    // Odd sizes, partly transparent, one pixel high and one wide: no kind may throw,
    // change its input or hand back another size, and each ends with one 1.0.
    for (const auto& size : {std::pair<int64_t, int64_t>{9, 7}, {1, 5}, {6, 1}}) {
        const Bitmap32 input = tableSmallPicture(size.first, size.second);
        // A copy taken before the first kind runs. All kinds share this one input, so a kernel
        // that wrote to it would also spoil the runs after it.
        const std::vector<uint32_t> before = input.pixels();
        for (const auto& entry : Filters::all()) {
            const FilterKind& kind = *entry;
            SCOPED_TRACE(testing::Message() << kind.id << " " << size.first << " x " << size.second);
            std::vector<double> reports;
            FilterContext context(std::make_shared<CancelToken>(), 0xFF000000u, 0xFFFFFFFFu, 1,
                                  [&](double p) { reports.push_back(p); });
            // Declared outside the assertion because the macro puts its statement in a scope of
            // its own, and the result is needed afterwards.
            std::shared_ptr<Bitmap32> out;
            ASSERT_NO_THROW(out = kind.run(input, Filters::defaults(kind), context));
            ASSERT_TRUE(out);
            EXPECT_EQ(out->w, input.w);
            EXPECT_EQ(out->h, input.h);
            EXPECT_EQ(input.pixels(), before);
            // Stops here if nothing was reported, since back() on an empty vector is undefined.
            ASSERT_FALSE(reports.empty());
            EXPECT_EQ(reports.back(), 1.0);
        }
    }
}
