#include "VintorRelease/Widgets/FreeTime.hpp"

namespace vintor::ReleaseApp {

bool isFree() { return false; }
void whenFree(std::function<void()>, int) {}
void onMain(std::function<void()>) {}
void after(double, std::function<void()>) {}

} // namespace vintor::ReleaseApp
