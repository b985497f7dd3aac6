#pragma once

// What the fill commands share with the rest of the window; the commands
// themselves run through Commands (Cmd::fillDialog ...).

#include "VintorEngine/Core/Bitmap.hpp"

#include <cstdint>
#include <memory>

namespace vintor {

namespace FillMenu {

// The pattern list's bitmap at index, brought into the list; none when empty.
std::shared_ptr<const Bitmap32> patternBitmap(int64_t index);

} // namespace FillMenu

} // namespace vintor
