#include "VintorEngine/Adjust/Adjustments.hpp"

#include "VintorEngine/Filters/Filters.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vintor {

// MARK: - Registry

namespace {

using KindMap = std::map<std::string, AdjustmentKind>;

// Readers take the published map without a lock; a registration copies it,
// adds the kind and publishes the copy. Every map ever published is kept, so
// references handed out stay valid: registrations are few (one per kind).
struct Registry {
    std::mutex lock;
    std::vector<std::unique_ptr<const KindMap>> published;
    std::atomic<const KindMap*> current{nullptr};

    Registry() {
        published.push_back(std::make_unique<const KindMap>());
        current.store(published.back().get(), std::memory_order_release);
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

// Answers for "brightness" while no kind of that id is registered. At (0, 0)
// Brightness/Contrast leaves pixels as they are, so no pixel function is needed.
ParamSpec slider(std::string name, double min, double max) {
    ParamSpec p;
    p.name = std::move(name);
    p.min = min;
    p.max = max;
    return p;
}

const AdjustmentKind& builtInBrightness() {
    static const AdjustmentKind kind{
        "brightness", "Brightness/Contrast", {slider("Brightness", -150, 150), slider("Contrast", -100, 100)}, nullptr, "",
    };
    return kind;
}

} // namespace

const std::map<std::string, AdjustmentKind>& Adjustments::byId() {
    return *registry().current.load(std::memory_order_acquire);
}

const AdjustmentKind& Adjustments::get(std::string_view id) {
    const KindMap& kinds = byId();
    auto found = kinds.find(std::string(id));
    if (found != kinds.end()) return found->second;
    found = kinds.find("brightness");
    return found != kinds.end() ? found->second : builtInBrightness();
}

bool Adjustments::has(std::string_view id) { return byId().count(std::string(id)) != 0; }

void Adjustments::add(AdjustmentKind kind) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const KindMap& now = *r.current.load(std::memory_order_relaxed);
    if (now.count(kind.id)) return;
    auto next = std::make_unique<KindMap>(now);
    std::string id = kind.id;
    next->emplace(std::move(id), std::move(kind));
    r.published.push_back(std::move(next));
    r.current.store(r.published.back().get(), std::memory_order_release);
}

std::vector<double> Adjustments::levelsDefault() {
    std::vector<double> v;
    for (int channel = 0; channel < 4; ++channel) v.insert(v.end(), {0, 255, 1, 0, 255});
    return v;
}

const std::vector<std::string>& Adjustments::selectiveFamilies() {
    static const std::vector<std::string> families = {"Reds",  "Yellows", "Greens", "Cyans",  "Blues",
                                                      "Magentas", "Whites", "Neutrals", "Blacks"};
    return families;
}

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

// MARK: - Adjustment

namespace {

std::vector<double> defaultsOf(const std::string& kind) {
    if (kind == "levels") return Adjustments::levelsDefault();
    std::vector<double> v;
    for (const ParamSpec& p : Adjustments::get(kind).params) v.push_back(p.defaultValue);
    return v;
}

} // namespace

Adjustment::Adjustment(std::string kind) : kind(std::move(kind)), v(defaultsOf(this->kind)) {
    if (this->kind == "curves") curves = std::vector<std::vector<double>>(4, {0, 0, 255, 255});
}

const AdjustmentKind& Adjustment::spec() const { return Adjustments::get(kind); }

std::shared_ptr<Adjustment> Adjustment::clone() const {
    auto c = std::make_shared<Adjustment>(kind);
    c->v = v;
    c->curves = curves;
    c->lut = lut;
    return c;
}

PixelFunction Adjustment::compiled() {
    // Compiled under the lock so concurrent callers wait for one compile and share it.
    std::lock_guard<std::mutex> hold(lock);
    if (!fn) {
        const AdjustmentKind& k = spec();
        if (k.compile) fn = k.compile(*this);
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

void Adjustment::changed() {
    std::lock_guard<std::mutex> hold(lock);
    fn = nullptr;
}

// The tonal filters arrive with the adjustments subsystem.
std::shared_ptr<const FilterKind> Tonal::find(std::string_view) { return nullptr; }

} // namespace vintor
