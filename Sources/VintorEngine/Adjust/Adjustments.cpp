/*
 * Holds the registry of adjustment kinds, the table of the program's own kinds, and the Adjustment
 * object that turns settings into a pixel function. Lookups pass through byId(), whose first call
 * registers the list built by makeAll(). An Adjustment takes its starting values from the
 * registered kind, compiles its function on the first apply() and reuses it until changed(). Code
 * that writes v, curves or lut has to call changed() afterwards, or apply() goes on using the
 * earlier settings.
 */
#include "VintorEngine/Adjust/Adjustments.hpp"

#include "VintorEngine/Adjust/AdjustPixels.hpp"
#include "VintorEngine/Adjust/ToneTables.hpp"
#include "VintorEngine/Filters/Filters.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vintor {

// Registry

namespace {

using KindMap = std::map<std::string, AdjustmentKind>;

// Readers take the published map without a lock; a registration copies it,
// adds the kind and publishes the copy. Every map ever published is kept, so
// references handed out stay valid: registrations are few (one per kind).
struct Registry {
    // Serialises registrations; readers don't take it and go through current instead.
    std::mutex lock;
    std::vector<std::unique_ptr<const KindMap>> published;
    std::atomic<const KindMap*> current{nullptr};

    // An empty map is published at once, so byId() and add() can dereference current without a
    // null test.
    Registry() {
        published.push_back(std::make_unique<const KindMap>());
        current.store(published.back().get(), std::memory_order_release);
    }
};

// A function-local static is built on the first call, so a kind can be added even while other
// files' globals are still being initialised.
Registry& registry() {
    static Registry r;
    return r;
}

// Registers the program's kinds once, before the first lookup answers; callers
// waiting on the first one see them all.
void registerProgramKinds() {
    // This runs inside the initialisation of byId()'s static. Neither all() nor add() may
    // therefore call byId(), directly or through a helper: entering that initialisation again is
    // undefined behaviour.
    for (const AdjustmentKind& k : Adjustments::all()) Adjustments::add(k);
}

} // namespace

const std::map<std::string, AdjustmentKind>& Adjustments::byId() {
    // The comma expression just gives the static a value to hold. What matters is its initialiser,
    // which the language runs once and makes concurrent callers wait for.
    [[maybe_unused]] static const bool registered = (registerProgramKinds(), true);
    // The acquire pairs with the release in add(), so a reader that sees the new pointer also sees
    // the finished map behind it.
    return *registry().current.load(std::memory_order_acquire);
}

// Every map byId() hands out holds the program's "brightness".
const AdjustmentKind& Adjustments::get(std::string_view id) {
    const KindMap& kinds = byId();
    auto found = kinds.find(std::string(id));
    return found != kinds.end() ? found->second : kinds.at("brightness");
}

bool Adjustments::has(std::string_view id) { return byId().count(std::string(id)) != 0; }

void Adjustments::add(AdjustmentKind kind) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    // A relaxed load is enough here, because the lock already orders this registration after the
    // one before it.
    const KindMap& now = *r.current.load(std::memory_order_relaxed);
    if (now.count(kind.id)) return;
    auto next = std::make_unique<KindMap>(now);
    // The key needs its own copy, since moving kind into the map takes kind.id with it.
    std::string id = kind.id;
    next->emplace(std::move(id), std::move(kind));
    // The list takes ownership before the pointer is published. Its growth moves the unique_ptrs
    // but not the maps, so references into earlier maps hold.
    r.published.push_back(std::move(next));
    r.current.store(r.published.back().get(), std::memory_order_release);
}

std::vector<double> Adjustments::levelsDefault() {
    std::vector<double> v;
    // Each channel takes five consecutive values, so value i of a channel is at 5 * channel + i:
    // green's gamma is at 5 * 2 + 2 = 12.
    for (int channel = 0; channel < 4; ++channel) v.insert(v.end(), {0, 255, 1, 0, 255});
    return v;
}

// makeAll() lays out four ink rows per family in this order, so changing the order changes which
// family a stored value belongs to.
const std::vector<std::string>& Adjustments::selectiveFamilies() {
    static const std::vector<std::string> families = {"Reds",  "Yellows", "Greens", "Cyans",  "Blues",
                                                      "Magentas", "Whites", "Neutrals", "Blacks"};
    return families;
}

// The Gradient row stores a position in this list plus one, because its entry 0 is the
// shadow-to-highlight pair. Sepia is therefore 1, and a gradient inserted in the middle would
// shift the stored choices after it.
const std::vector<Adjustments::MapGradient>& Adjustments::mapGradients() {
    static const std::vector<MapGradient> gradients = {
        {"Sepia", {{0, 0xFF1E1408}, {0.5, 0xFF8C6A45}, {1, 0xFFF6E7C8}}},
        {"Cool to warm", {{0, 0xFF0B1F4B}, {0.5, 0xFF9AA6B4}, {1, 0xFFFFD08A}}},
        {"Duotone blue", {{0, 0xFF0C1633}, {1, 0xFF8FC2FF}}},
        {"Sunset", {{0, 0xFF2B1055}, {0.45, 0xFFD53369}, {0.8, 0xFFFF9A3C}, {1, 0xFFFFE29A}}},
        {"Ocean", {{0, 0xFF0B1F4B}, {0.5, 0xFF1B6CA8}, {1, 0xFF7FE0D4}}},
        {"Infrared", {{0, 0xFF100030}, {0.35, 0xFF8A1E7A}, {0.7, 0xFFFF7A3C}, {1, 0xFFFFF4C2}}},
        {"Rainbow", {{0, 0xFF4B4BFF}, {0.25, 0xFF00B5FF}, {0.5, 0xFF2ECC40}, {0.75, 0xFFFFF200}, {1, 0xFFFF2D2D}}},
    };
    return gradients;
}

// The kinds

namespace {

ParamSpec registryRow(std::string name, double min, double max, double defaultValue, ParamType type) {
    return ParamSpec::make(std::move(name), min, max, defaultValue, 0, {}, type);
}

ParamSpec registrySlider(std::string name, double min, double max, double defaultValue, std::string unit = {},
                         int64_t decimals = 0, std::optional<std::string> group = std::nullopt) {
    return ParamSpec::make(std::move(name), min, max, defaultValue, decimals, std::move(unit), ParamType::slider,
                           std::nullopt, std::move(group));
}

// A check box is a number row limited to 0 and 1, so it sits in v like the sliders.
ParamSpec registryCheck(std::string name, double defaultValue, std::optional<std::string> group = std::nullopt) {
    ParamSpec p = registryRow(std::move(name), 0, 1, defaultValue, ParamType::check);
    p.group = std::move(group);
    return p;
}

// The largest value is 0xFFFFFF: the colour is held as 24 bits without alpha.
ParamSpec registryColor(std::string name, double defaultValue) {
    return registryRow(std::move(name), 0, 16777215, defaultValue, ParamType::color);
}

// The value is the index of the chosen entry, so the last index is the largest.
ParamSpec registryChoice(std::string name, std::vector<std::string> choices) {
    ParamSpec p = registryRow(std::move(name), 0, double(choices.size()) - 1, 0, ParamType::choice);
    p.choices = std::move(choices);
    return p;
}

// Builds the kinds in menu order. Within a kind, the order of the rows is the order of the values
// in v, so inserting or moving a row changes the index at which its compile function finds each
// later setting.
std::vector<AdjustmentKind> makeAll() {
    using F = std::function<PixelFunction(const Adjustment&)>;
    const F colour = AdjustPixels::compile;
    auto kind = [](std::string id, std::string title, std::vector<ParamSpec> params, F compile, std::string editor = {}) {
        return AdjustmentKind{std::move(id), std::move(title), std::move(params), std::move(compile), std::move(editor)};
    };
    std::vector<AdjustmentKind> all;
    all.push_back(kind("brightness", "Brightness/Contrast",
                       {registrySlider("Brightness", -150, 150, 0), registrySlider("Contrast", -100, 100, 0)},
                       Adjustments::compileBrightness));
    // Levels declares no rows; defaultValues() gives it its 20 values instead.
    all.push_back(kind("levels", "Levels", {}, Adjustments::compileLevels, "levels"));
    // Curves keeps its settings in Adjustment::curves, which the constructor fills, so v stays
    // empty.
    all.push_back(kind("curves", "Curves", {}, Adjustments::compileCurves, "curves"));
    all.push_back(kind("exposure", "Exposure",
                       {registrySlider("Exposure", -5, 5, 0, " stops", 2), registrySlider("Offset", -0.5, 0.5, 0, "", 3),
                        registrySlider("Gamma", 0.1, 4, 1, "", 2)},
                       Adjustments::compileExposure));
    all.push_back(kind("vibrance", "Vibrance",
                       {registrySlider("Vibrance", -100, 100, 0), registrySlider("Saturation", -100, 100, 0)}, colour));
    all.push_back(kind("huesat", "Hue/Saturation",
                       {registrySlider("Hue", -180, 180, 0, "°"), registrySlider("Saturation", -100, 100, 0),
                        registrySlider("Lightness", -100, 100, 0), registryCheck("Colorize", 0)},
                       colour));
    std::vector<ParamSpec> balance;
    // Three axes for each range put an axis at 3 * range + axis: Magenta – Green of the Midtones
    // is value 4, and Preserve Luminosity follows at 9.
    for (const char* range : {"Shadows", "Midtones", "Highlights"})
        for (const char* axis : {"Cyan – Red", "Magenta – Green", "Yellow – Blue"})
            balance.push_back(registrySlider(axis, -100, 100, 0, "", 0, std::string(range)));
    balance.push_back(registryCheck("Preserve Luminosity", 1));
    all.push_back(kind("colorbalance", "Color Balance", std::move(balance), colour));
    std::vector<ParamSpec> bw;
    const std::pair<const char*, double> bwRows[] = {{"Reds", 40},  {"Yellows", 60}, {"Greens", 40},
                                                     {"Cyans", 60}, {"Blues", 20},   {"Magentas", 80}};
    for (const auto& [name, defaultValue] : bwRows) bw.push_back(registrySlider(name, -200, 300, defaultValue, "%"));
    bw.push_back(registryCheck("Tint", 0));
    bw.push_back(registryColor("Tint Color", 14799795));
    all.push_back(kind("bw", "Black & White", std::move(bw), colour));
    all.push_back(kind("photofilter", "Photo Filter",
                       {registryColor("Color", 15501824), registrySlider("Density", 0, 100, 25, "%"),
                        registryCheck("Preserve Luminosity", 1)},
                       colour));
    all.push_back(kind("temperature", "Temperature/Tint",
                       {registrySlider("Temperature", -100, 100, 0), registrySlider("Tint", -100, 100, 0)},
                       Adjustments::compileTemperature));
    all.push_back(kind("invert", "Invert", {}, colour));
    all.push_back(kind("posterize", "Posterize", {registrySlider("Levels", 2, 64, 4)}, Adjustments::compilePosterize));
    all.push_back(kind("threshold", "Threshold", {registrySlider("Threshold Level", 1, 255, 128)}, colour));
    all.push_back(kind("desaturate", "Desaturate", {}, colour));
    std::vector<ParamSpec> mixer;
    // Four inputs for each output put a row at 4 * output + input, with Monochrome after them at
    // 12.
    for (const char* out : {"Red", "Green", "Blue"}) {
        const std::string group = std::string(out) + " comes from";
        // The string_view makes this compare the text and not the pointers. The 100 defaults land
        // on rows 0, 5 and 10, so a new mixer passes each channel through unchanged.
        for (const char* in : {"Red", "Green", "Blue", "Constant"})
            mixer.push_back(registrySlider(in, -200, 200, std::string_view(in) == out ? 100 : 0, "%", 0, group));
    }
    mixer.push_back(registryCheck("Monochrome (all three from the Red mix)", 0, std::string("Options")));
    all.push_back(kind("channelmixer", "Channel Mixer", std::move(mixer), colour));
    std::vector<std::string> looks = {"Warm",  "Cool",  "Teal and Orange", "Faded Film",          "Bleach Bypass",
                                      "Sepia", "Night", "Crisp",           "Black and White Film", "Loaded .cube file"};
    all.push_back(kind("colorlookup", "Color Lookup", {registryChoice("3DLUT File", std::move(looks))}, colour, "lookup"));
    std::vector<ParamSpec> selective;
    for (const std::string& family : Adjustments::selectiveFamilies())
        for (const char* ink : {"Cyan", "Magenta", "Yellow", "Black"})
            selective.push_back(registrySlider(ink, -100, 100, 0, "%", 0, family));
    // Nine families of four inks fill values 0 to 35, so Method is value 36.
    selective.push_back(registryChoice("Method", {"Relative", "Absolute"}));
    all.push_back(kind("selective", "Selective Color", std::move(selective), colour, "selective"));
    std::vector<std::string> gradients = {"Shadow colour to highlight colour"};
    for (const Adjustments::MapGradient& g : Adjustments::mapGradients()) gradients.push_back(g.name);
    all.push_back(kind("gradientmap", "Gradient Map",
                       {registryChoice("Gradient", std::move(gradients)), registryColor("Shadow colour", 0),
                        registryColor("Highlight colour", 16777215), registryCheck("Reverse", 0)},
                       colour));
    return all;
}

} // namespace

const std::vector<AdjustmentKind>& Adjustments::all() {
    static const std::vector<AdjustmentKind> kinds = makeAll();
    return kinds;
}

// Adjustment

std::vector<double> Adjustments::defaultValues(std::string_view id) {
    // Levels has to be caught before the loop, which would find no rows and return an empty list.
    // An unregistered id gets the values of the kind that get() falls back to.
    if (id == "levels") return levelsDefault();
    std::vector<double> v;
    for (const ParamSpec& p : get(id).params) v.push_back(p.defaultValue);
    return v;
}

// The parameter has been moved from by the time v is set, hence this->kind. It is ready then
// because kind is declared before v.
Adjustment::Adjustment(std::string kind) : kind(std::move(kind)), v(Adjustments::defaultValues(this->kind)) {
    if (this->kind == "curves") curves = std::vector<std::vector<double>>(4, Adjustments::straightCurve());
}

const AdjustmentKind& Adjustment::spec() const { return Adjustments::get(kind); }

// Copies v at the length it has, even when that is shorter than the kind needs; compiled() deals
// with that later. The lock isn't taken, so the settings must not be written during the call.
std::shared_ptr<Adjustment> Adjustment::clone() const {
    auto c = std::make_shared<Adjustment>(kind);
    c->v = v;
    c->curves = curves;
    c->lut = lut;
    return c;
}

// Returns a copy of the function made under the lock, so the caller can run it after the lock is
// released.
PixelFunction Adjustment::compiled() {
    // Compiled under the lock so concurrent callers wait for one compile and share it.
    std::lock_guard<std::mutex> hold(lock);
    if (!fn) {
        const AdjustmentKind& k = spec();
        if (k.compile) {
            // A list shorter than the kind needs (a damaged or foreign file)
            // is filled up with the defaults, so no compile reads past its end.
            const size_t needed = Adjustments::defaultValues(kind).size();
            if (v.size() < needed) {
                // The defaults go into a temporary, so v itself stays as it was read. A Levels
                // list of 5 values keeps its composite and gets the other 15 from the defaults.
                // The temporary ends with this block, so a compile function must copy what it
                // needs and not keep a reference to the adjustment.
                Adjustment filled(kind);
                std::copy(v.begin(), v.end(), filled.v.begin());
                filled.curves = curves;
                filled.lut = lut;
                fn = k.compile(filled);
            } else {
                fn = k.compile(*this);
            }
        }
        // Storing a function that does nothing spares apply() a test, since calling an empty
        // std::function throws, and keeps later calls from compiling again.
        if (!fn) fn = [](uint32_t*, int64_t) {};
    }
    return fn;
}

void Adjustment::apply(uint32_t* pixels, int64_t count) {
    // The reference taken keeps the function alive should changed() drop it meanwhile.
    PixelFunction f = compiled();
    f(pixels, count);
}

uint32_t Adjustment::apply(uint32_t pixel) {
    apply(&pixel, 1);
    return pixel;
}

// An apply() already running finishes with the function it holds; the next one compiles afresh.
// The lock guards fn and not v, curves or lut, so those must not be written while another thread
// may be compiling.
void Adjustment::changed() {
    std::lock_guard<std::mutex> hold(lock);
    fn = nullptr;
}


} // namespace vintor
