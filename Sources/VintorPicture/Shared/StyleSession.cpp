// Stand-in until the session is written: it keeps the starting values and
// edits nothing.

#include "VintorPicture/Shared/StyleSession.hpp"

namespace vintor {

const std::array<const char*, 10>& StyleSession::pageNames() {
    static const std::array<const char*, 10> names = {
        "Drop Shadow", "Inner Shadow", "Outer Glow",    "Inner Glow",       "Bevel & Emboss",
        "Satin",       "Stroke",       "Color Overlay", "Gradient Overlay", "Pattern Overlay",
    };
    return names;
}

StyleSession::StyleSession(LayerPtr layer, std::function<void()> changed)
    : layer(std::move(layer)), changed(std::move(changed)) {}

std::vector<StyleSession::Field> StyleSession::fields(int64_t) const { return {}; }
bool StyleSession::on(int64_t) const { return false; }
void StyleSession::set(int64_t, bool) {}
void StyleSession::edited() {}
void StyleSession::finishOK() {}
void StyleSession::finishCancel() {}

} // namespace vintor
