#include "VintorEngine/Adjustments.hpp"

#include "VintorEngine/Filters.hpp"

#include <atomic>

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
