#include "VintorEngine/Adjustments.hpp"

#include "VintorEngine/Filters.hpp"

namespace vintor {

// Until the registry of kinds exists every id reads as unregistered, which answers
// with Brightness/Contrast at (0, 0): the identity.
Adjustment::Adjustment(std::string kind) : kind(std::move(kind)), v{0, 0} {}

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
    if (!fn) fn = [](uint32_t*, int64_t) {};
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
