#pragma once

// The byte tables of the curves benchmark's curve, for the peers that map
// through tables: blue, green, red and alpha in the order our pixel words lie
// in memory.

#include "VintorEngine/Adjust/ToneTables.hpp"

#include <array>
#include <cstdint>

namespace vintor::bench {

inline std::array<Adjustments::ByteTable, 4> curvesTablesBGRA() {
    const Adjustments::ByteTable k = Adjustments::curveTable({0, 0, 64, 40, 128, 128, 192, 215, 255, 255});
    const Adjustments::ByteTable red = Adjustments::chain(Adjustments::curveTable({0, 0, 255, 255}), k);
    const Adjustments::ByteTable blue = Adjustments::chain(Adjustments::curveTable({0, 24, 128, 140, 255, 255}), k);
    return {blue, red, red, Adjustments::identityTable()};
}

} // namespace vintor::bench
