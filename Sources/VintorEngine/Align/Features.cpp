#include "VintorEngine/Align/Align.hpp"

namespace vintor::Align {

// Being built.
Grey grey(const Bitmap32&, int64_t) { return {}; }
std::vector<float> blur(const std::vector<float>& plane, int64_t, int64_t, int64_t) { return plane; }
std::vector<Feature> features(const std::vector<float>&, int64_t, int64_t, int64_t) { return {}; }
std::vector<Match> match(const std::vector<Feature>&, const std::vector<Feature>&) { return {}; }

} // namespace vintor::Align
