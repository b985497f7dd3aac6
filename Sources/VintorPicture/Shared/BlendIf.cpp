// Stand-in until the sliders are written.

#include "VintorPicture/Shared/BlendIf.hpp"

namespace vintor {

std::string BlendIfSliders::leftText() const { return {}; }
std::string BlendIfSliders::rightText() const { return {}; }
std::vector<BlendIfSliders::Mark> BlendIfSliders::marks() const { return {}; }
std::optional<int> BlendIfSliders::press(double, double, bool) const { return std::nullopt; }
void BlendIfSliders::put(int, int) {}
int BlendIfSliders::v(double, double) { return 0; }
double BlendIfSliders::position(int, double) { return 0; }

} // namespace vintor
