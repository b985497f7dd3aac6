#pragma once

// The develop render: a picture read row by row, its settings and context in,
// the developed 8-bit picture out.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace vintor::Develop {

// A render whose working planes would pass its memory allowance.
class TooBigToDevelop : public std::runtime_error {
public:
    TooBigToDevelop() : std::runtime_error("too big to develop at full size") {}
};

// The bytes a render of a w x h picture holds at most: the output and the
// full-size float planes its settings call for.
int64_t renderBytes(int64_t w, int64_t h, const DevelopSettings& settings, const DevelopContext& context);

// The developed picture, rows.w x rows.h, straight alpha. Reads each row once
// per pass that runs. Throws TooBigToDevelop when renderBytes passes allowance
// (-1: the allowance of one file load) and CancelledError once context.cancel
// is set.
std::shared_ptr<Bitmap32> render(const DevelopRows& rows, const DevelopSettings& settings,
                                 const DevelopContext& context, int64_t allowance = -1);

} // namespace vintor::Develop
