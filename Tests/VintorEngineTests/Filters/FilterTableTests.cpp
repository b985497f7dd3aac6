#include "VintorEngine/Filters/Filters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vintor;

namespace {

constexpr double tableNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double tableInf = std::numeric_limits<double>::infinity();

struct TableExpectedKind {
    std::string id, title, menu;
    std::vector<std::string> params;
};

// Every kind in menu order, with its parameter names in value order.
const std::vector<TableExpectedKind>& tableExpectedKinds() {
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

struct TableExpectedParam {
    std::string id;
    size_t position;  // 1-based
    std::string name;
    ParamType type;
    double min, max, defaultValue;
    int64_t decimals;
    std::string unit;
    std::vector<std::string> choices;  // empty: none
    std::string group;                 // "": none
};

const std::vector<TableExpectedParam>& tableExpectedParams() {
    static const std::vector<TableExpectedParam> params = {
        {"gaussian", 1, "Radius", ParamType::slider, 0.1, 250, 4, 1, " px", {}, ""},
        {"box", 1, "Radius", ParamType::slider, 1, 500, 10, 0, " px", {}, ""},
        {"motion", 1, "Angle", ParamType::angle, -180, 180, 0, 0, "°", {}, ""},
        {"motion", 2, "Distance", ParamType::slider, 1, 2000, 10, 0, " px", {}, ""},
        {"radial", 1, "Amount", ParamType::slider, 1, 100, 10, 0, "", {}, ""},
        {"radial", 2, "Method", ParamType::choice, 0, 1, 0, 0, "", {"Spin", "Zoom"}, ""},
        {"radial", 3, "Center X", ParamType::slider, 0, 100, 50, 0, "%", {}, ""},
        {"radial", 4, "Center Y", ParamType::slider, 0, 100, 50, 0, "%", {}, ""},
        {"surface", 1, "Radius", ParamType::slider, 1, 100, 5, 0, " px", {}, ""},
        {"surface", 2, "Threshold", ParamType::slider, 2, 255, 15, 0, " levels", {}, ""},
        {"lens", 1, "Radius", ParamType::slider, 0, 100, 15, 0, " px", {}, ""},
        {"lens", 2, "Brightness", ParamType::slider, 0, 100, 0, 0, "", {}, ""},
        {"lens", 3, "Threshold", ParamType::slider, 0, 255, 255, 0, " levels", {}, ""},
        {"unsharp", 1, "Amount", ParamType::slider, 1, 500, 50, 0, "%", {}, ""},
        {"unsharp", 2, "Radius", ParamType::slider, 0.1, 250, 1, 1, " px", {}, ""},
        {"unsharp", 3, "Threshold", ParamType::slider, 0, 255, 0, 0, " levels", {}, ""},
        {"smartsharpen", 1, "Amount", ParamType::slider, 1, 500, 200, 0, "%", {}, ""},
        {"smartsharpen", 2, "Radius", ParamType::slider, 0.1, 64, 1, 1, " px", {}, ""},
        {"smartsharpen", 3, "Reduce Noise", ParamType::slider, 0, 100, 10, 0, "%", {}, ""},
        {"addnoise", 1, "Amount", ParamType::slider, 0.1, 400, 12.5, 1, "%", {}, ""},
        {"addnoise", 2, "Distribution", ParamType::choice, 0, 1, 0, 0, "", {"Uniform", "Gaussian"}, ""},
        {"addnoise", 3, "Monochromatic", ParamType::check, 0, 1, 0, 0, "", {}, ""},
        {"dust", 1, "Radius", ParamType::slider, 1, 100, 1, 0, " px", {}, ""},
        {"dust", 2, "Threshold", ParamType::slider, 0, 255, 0, 0, " levels", {}, ""},
        {"median", 1, "Radius", ParamType::slider, 1, 100, 1, 0, " px", {}, ""},
        {"reducenoise", 1, "Strength", ParamType::slider, 0, 10, 6, 0, "", {}, ""},
        {"reducenoise", 2, "Preserve Details", ParamType::slider, 0, 100, 60, 0, "%", {}, ""},
        {"mosaic", 1, "Cell Size", ParamType::slider, 2, 200, 8, 0, " px", {}, ""},
        {"crystallize", 1, "Cell Size", ParamType::slider, 3, 300, 10, 0, " px", {}, ""},
        {"pointillize", 1, "Cell Size", ParamType::slider, 3, 300, 5, 0, " px", {}, ""},
        {"halftone", 1, "Max. Radius", ParamType::slider, 4, 127, 8, 0, " px", {}, ""},
        {"lenscorrection", 1, "Remove Distortion", ParamType::slider, -100, 100, 0, 0, "", {}, "Geometric Distortion"},
        {"lenscorrection", 2, "Fix Red/Cyan Fringe", ParamType::slider, -100, 100, 0, 0, "", {}, "Chromatic Aberration"},
        {"lenscorrection", 3, "Fix Green/Magenta Fringe", ParamType::slider, -100, 100, 0, 0, "", {}, "Chromatic Aberration"},
        {"lenscorrection", 4, "Fix Blue/Yellow Fringe", ParamType::slider, -100, 100, 0, 0, "", {}, "Chromatic Aberration"},
        {"lenscorrection", 5, "Amount", ParamType::slider, -100, 100, 0, 0, "", {}, "Vignette"},
        {"lenscorrection", 6, "Midpoint", ParamType::slider, 0, 100, 50, 0, "", {}, "Vignette"},
        {"lenscorrection", 7, "Vertical Perspective", ParamType::slider, -100, 100, 0, 0, "", {}, "Transform"},
        {"lenscorrection", 8, "Horizontal Perspective", ParamType::slider, -100, 100, 0, 0, "", {}, "Transform"},
        {"lenscorrection", 9, "Angle", ParamType::angle, -180, 180, 0, 0, "°", {}, "Transform"},
        {"lenscorrection", 10, "Scale", ParamType::slider, 50, 150, 100, 0, "%", {}, "Transform"},
        {"lenscorrection", 11, "Edge", ParamType::choice, 0, 3, 0, 0, "", {"Transparency", "Edge Extension", "Black", "White"}, "Transform"},
        {"twirl", 1, "Angle", ParamType::slider, -999, 999, 50, 0, "°", {}, ""},
        {"pinch", 1, "Amount", ParamType::slider, -100, 100, 50, 0, "%", {}, ""},
        {"spherize", 1, "Amount", ParamType::slider, -100, 100, 100, 0, "%", {}, ""},
        {"wave", 1, "Wavelength", ParamType::slider, 1, 999, 120, 0, " px", {}, ""},
        {"wave", 2, "Amplitude", ParamType::slider, 0, 999, 20, 0, " px", {}, ""},
        {"wave", 3, "Type", ParamType::choice, 0, 2, 0, 0, "", {"Sine", "Triangle", "Square"}, ""},
        {"ripple", 1, "Amount", ParamType::slider, -999, 999, 100, 0, "%", {}, ""},
        {"ripple", 2, "Size", ParamType::choice, 0, 2, 1, 0, "", {"Small", "Medium", "Large"}, ""},
        {"zigzag", 1, "Amount", ParamType::slider, -100, 100, 10, 0, "", {}, ""},
        {"zigzag", 2, "Ridges", ParamType::slider, 1, 20, 5, 0, "", {}, ""},
        {"zigzag", 3, "Style", ParamType::choice, 0, 2, 2, 0, "", {"Around Center", "Out From Center", "Pond Ripples"}, ""},
        {"polar", 1, "Convert", ParamType::choice, 0, 1, 0, 0, "", {"Rectangular to Polar", "Polar to Rectangular"}, ""},
        {"emboss", 1, "Angle", ParamType::angle, -180, 180, 135, 0, "°", {}, ""},
        {"emboss", 2, "Height", ParamType::slider, 1, 100, 3, 0, " px", {}, ""},
        {"emboss", 3, "Amount", ParamType::slider, 1, 500, 100, 0, "%", {}, ""},
        {"glowingedges", 1, "Edge Width", ParamType::slider, 1, 14, 2, 0, "", {}, ""},
        {"glowingedges", 2, "Edge Brightness", ParamType::slider, 0, 20, 6, 0, "", {}, ""},
        {"glowingedges", 3, "Smoothness", ParamType::slider, 1, 15, 5, 0, "", {}, ""},
        {"oilpaint", 1, "Radius", ParamType::slider, 1, 20, 4, 0, " px", {}, ""},
        {"oilpaint", 2, "Levels", ParamType::slider, 2, 64, 24, 0, "", {}, ""},
        {"wind", 1, "Strength", ParamType::slider, 1, 100, 25, 0, "", {}, ""},
        {"wind", 2, "Direction", ParamType::choice, 0, 1, 0, 0, "", {"From the Right", "From the Left"}, ""},
        {"lensflare", 1, "Brightness", ParamType::slider, 10, 300, 100, 0, "%", {}, ""},
        {"lensflare", 2, "Center X", ParamType::slider, 0, 100, 35, 0, "%", {}, ""},
        {"lensflare", 3, "Center Y", ParamType::slider, 0, 100, 35, 0, "%", {}, ""},
        {"vignette", 1, "Amount", ParamType::slider, -100, 100, -50, 0, "", {}, ""},
        {"vignette", 2, "Midpoint", ParamType::slider, 0, 100, 50, 0, "", {}, ""},
        {"vignette", 3, "Feather", ParamType::slider, 0, 100, 50, 0, "", {}, ""},
        {"vignette", 4, "Roundness", ParamType::slider, -100, 100, 0, 0, "", {}, ""},
        {"highpass", 1, "Radius", ParamType::slider, 0.1, 250, 10, 1, " px", {}, ""},
        {"offset", 1, "Horizontal", ParamType::slider, -8000, 8000, 0, 0, " px", {}, ""},
        {"offset", 2, "Vertical", ParamType::slider, -8000, 8000, 0, 0, " px", {}, ""},
        {"offset", 3, "Undefined Areas", ParamType::choice, 0, 2, 0, 0, "", {"Wrap Around", "Repeat Edge Pixels", "Set to Transparent"}, ""},
        {"maximum", 1, "Radius", ParamType::slider, 1, 100, 1, 0, " px", {}, ""},
        {"minimum", 1, "Radius", ParamType::slider, 1, 100, 1, 0, " px", {}, ""},
    };
    return params;
}

// What a test row was handed, and the progress reports of its run.
struct TableRowProbe {
    std::mutex lock;
    int calls = 0;
    std::vector<double> values;
    const Bitmap32* bitmap = nullptr;
    std::vector<double> reports;
    std::vector<double> kernelReports;  // the row reports these before returning
    bool fails = false;

    FilterKind::Run row() {
        return [this](const Bitmap32& b, const std::vector<double>& v, FilterContext& context) {
            ++calls;
            values = v;
            bitmap = &b;
            for (double p : kernelReports)
                if (context.progress) context.progress(p);
            if (fails) throw std::runtime_error("kernel broke");
            return std::make_shared<Bitmap32>(b.w, b.h);
        };
    }
    FilterContext context(std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>()) {
        return FilterContext(std::move(token), 0xFF000000, 0xFFFFFFFF, 1, [this](double p) {
            std::lock_guard<std::mutex> hold(lock);
            reports.push_back(p);
        });
    }
};

// A kind with the given table row's parameters whose row function is the probe.
FilterKindPtr tableProbed(const std::string& id, TableRowProbe& probe) {
    auto row = Filters::get(id);
    return Filters::make(row->id, row->title, row->menu, row->params, probe.row());
}

bool tableSameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(FilterTable, KindsInMenuOrderWithTitlesMenusAndParameterNames) {
    const auto& all = Filters::all();
    const auto& expected = tableExpectedKinds();
    ASSERT_EQ(all.size(), 44u);
    ASSERT_EQ(expected.size(), 44u);
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        ASSERT_TRUE(all[i]);
        EXPECT_EQ(all[i]->id, expected[i].id);
        EXPECT_EQ(all[i]->title, expected[i].title);
        EXPECT_EQ(all[i]->menu, expected[i].menu);
        std::vector<std::string> names;
        for (const ParamSpec& p : all[i]->params) names.push_back(p.name);
        EXPECT_EQ(names, expected[i].params);
    }
}

TEST(FilterTable, EveryParameterCellByCell) {
    size_t total = 0;
    for (const auto& kind : Filters::all()) total += kind->params.size();
    EXPECT_EQ(total, tableExpectedParams().size());
    for (const TableExpectedParam& e : tableExpectedParams()) {
        SCOPED_TRACE(e.id + " #" + std::to_string(e.position) + " " + e.name);
        auto kind = Filters::get(e.id);
        ASSERT_TRUE(kind);
        ASSERT_LE(e.position, kind->params.size());
        const ParamSpec& p = kind->params[e.position - 1];
        EXPECT_EQ(p.name, e.name);
        EXPECT_EQ(p.type, e.type);
        EXPECT_TRUE(tableSameBits(p.min, e.min)) << p.min;
        EXPECT_TRUE(tableSameBits(p.max, e.max)) << p.max;
        EXPECT_TRUE(tableSameBits(p.defaultValue, e.defaultValue)) << p.defaultValue;
        EXPECT_EQ(p.decimals, e.decimals);
        EXPECT_EQ(p.unit, e.unit);
        if (e.choices.empty())
            EXPECT_FALSE(p.choices.has_value());
        else
            EXPECT_EQ(p.choices, std::optional<std::vector<std::string>>(e.choices));
        if (e.group.empty())
            EXPECT_FALSE(p.group.has_value());
        else
            EXPECT_EQ(p.group, std::optional<std::string>(e.group));
    }
}

TEST(FilterTable, MenusStandTogetherAndLensCorrectionHasNone) {
    const std::vector<std::string> menus = {"Blur", "Sharpen", "Noise", "Pixelate", "Distort", "Stylize", "Render",
                                            "Other"};
    EXPECT_EQ(Filters::menus(), menus);
    const auto& all = Filters::all();
    ASSERT_EQ(all.size(), 44u);
    EXPECT_EQ(all[21]->id, "lenscorrection");
    EXPECT_EQ(all[21]->menu, "");
    // Skipping Lens Correction, the kinds walk through the menus in menu order.
    size_t menu = 0;
    for (const auto& kind : all) {
        if (kind->id == "lenscorrection") continue;
        while (menu < menus.size() && menus[menu] != kind->menu) ++menu;
        ASSERT_LT(menu, menus.size()) << kind->id << " in " << kind->menu;
    }
    EXPECT_EQ(menu, menus.size() - 1);
}

TEST(FilterTable, BuiltOnceWhenFirstTouchedFromManyThreads) {
    std::vector<const std::vector<FilterKindPtr>*> seen(8, nullptr);
    std::vector<FilterKindPtr> found(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            seen[i] = &Filters::all();
            found[i] = Filters::get("median");
        });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], &Filters::all());
        EXPECT_EQ(found[i], Filters::all()[14]);
    }
}

TEST(FilterTable, LookupByIdIsExact) {
    for (const auto& kind : Filters::all()) {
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
    EXPECT_EQ(Filters::defaults(outside), (std::vector<double>{7, 2}));
}

TEST(FilterTable, PickMakesAChoiceParameter) {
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
        EXPECT_EQ(probe.bitmap, &bitmap);
        ASSERT_EQ(probe.values.size(), c.received.size());
        for (size_t i = 0; i < c.received.size(); ++i) EXPECT_TRUE(tableSameBits(probe.values[i], c.received[i])) << i;
    }
}

TEST(FilterRun, CancelledTokenStopsBeforeTheRow) {
    TableRowProbe probe;
    auto kind = tableProbed("gaussian", probe);
    auto token = std::make_shared<CancelToken>();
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
            ADD_FAILURE() << "the kernel's error was swallowed";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "kernel broke");
        }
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
    auto kind = Filters::make("t", "T", "", {}, [&](const Bitmap32&, const std::vector<double>&, FilterContext& c) {
        c.cancel->cancel();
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
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(reports.empty());
}

TEST(FilterRun, EveryKindRunsItsDefaultsIntoANewBitmapOfTheSameSize) {
    // Odd sizes, partly transparent, one pixel high and one wide: no kind may throw,
    // change its input or hand back another size, and each ends with one 1.0.
    for (const auto& size : {std::pair<int64_t, int64_t>{9, 7}, {1, 5}, {6, 1}}) {
        Bitmap32 input(size.first, size.second);
        for (int64_t i = 0; i < input.count(); ++i)
            input.px[i] = (0x9E3779B9u * uint32_t(i + 1)) & (i % 4 == 0 ? 0x7FFFFFFFu : ~0u);
        const std::vector<uint32_t> before = input.pixels();
        for (const auto& entry : Filters::all()) {
            const FilterKind& kind = *entry;
            SCOPED_TRACE(testing::Message() << kind.id << " " << size.first << " x " << size.second);
            std::vector<double> reports;
            FilterContext context(std::make_shared<CancelToken>(), 0xFF000000u, 0xFFFFFFFFu, 1,
                                  [&](double p) { reports.push_back(p); });
            std::shared_ptr<Bitmap32> out;
            ASSERT_NO_THROW(out = kind.run(input, Filters::defaults(kind), context));
            ASSERT_TRUE(out);
            EXPECT_EQ(out->w, input.w);
            EXPECT_EQ(out->h, input.h);
            EXPECT_EQ(input.pixels(), before);
            ASSERT_FALSE(reports.empty());
            EXPECT_EQ(reports.back(), 1.0);
        }
    }
}
