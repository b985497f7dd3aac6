#pragma once

// What the fill commands share with the rest of the window; the commands
// themselves run through Commands (Cmd::fillDialog ...).

#include "VintorEngine/Core/Bitmap.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vintor {

namespace FillMenu {

// The pattern list's bitmap at index, brought into the list; none when empty.
std::shared_ptr<const Bitmap32> patternBitmap(int64_t index);

// Content-Aware Fill takes its seed from clocks().fillSeed, the system clock
// when empty; tests set their own to start runs in the same or another second.

// The seed of a fill started at that time: its whole seconds since 1970,
// kept to 31 bits, so runs within one second fill alike.
int64_t fillSeed(std::chrono::system_clock::time_point started);

} // namespace FillMenu

} // namespace vintor
