#pragma once

// The develop render's pixel work runs in parallel bands of rows, each band with
// its own row scratch, the cancel flag read before every row.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace vintor::Develop {

// One band's buffers for reading rows, made when the band starts.
class Rows {
public:
    explicit Rows(int64_t width);
    std::vector<float> r;
    std::vector<float> g;
    std::vector<float> b;
    std::vector<uint8_t> a;
    // The row read last: the picture's own values where it holds the row whole, else the buffers'.
    const float* red;
    const float* green;
    const float* blue;
    const uint8_t* alpha;
    // The row's luminance, for the last pass when it makes it itself.
    std::vector<float> luminance;
    // Buffers a pass keeps from one strip of rows to the next of the band, sized by the pass:
    // fresh ones for every strip cost the system's zeroed pages each time.
    std::vector<float> sums;
    std::vector<float> ratios;

    // Row y of the picture.
    void read(const DevelopRows& picture, int64_t y) {
        if (picture.rowAt(y, red, green, blue, alpha)) return;
        picture.row(y, r.data(), g.data(), b.data(), a.data());
        red = r.data();
        green = g.data();
        blue = b.data();
        alpha = a.data();
    }
};

// The number of bands rows splits count rows into: 4 per active processor, at most one per row.
int64_t bandCount(int64_t count);

// Calls body(row, scratch) for rows 0..<count in parallel bands; a band stops before its
// next row once cancel is set, and when every band has ended a set flag throws
// CancelledError (once). body must not throw.
void rows(int64_t count, int64_t width, const CancelToken& cancel, const std::function<void(int64_t, Rows&)>& body);

} // namespace vintor::Develop
