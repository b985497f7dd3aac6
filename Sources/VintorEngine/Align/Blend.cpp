#include "VintorEngine/Align/Align.hpp"

namespace vintor::Align {

// Being built.
Blended blend(const std::vector<Item>&, int64_t, int64_t, bool, bool, const CancelToken&) { return {}; }
std::vector<float> distance(const std::vector<uint8_t>& coverage, int64_t, int64_t) {
    return std::vector<float>(coverage.size(), 0.0f);
}

} // namespace vintor::Align
