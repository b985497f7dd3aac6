#pragma once

// The slider logic of one Blend If bar: a black and a white slider, each of
// two halves, levels 0-255 kept in order b0 <= b1 <= w0 <= w1. A bar of width
// W runs its ramp from x = 8 to 8 + max(W - 16, 1).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

struct BlendIfSliders {
    int b0 = 0;
    int b1 = 0;
    int w0 = 255;
    int w1 = 255;

    // Handles press gives and put takes: 0 the whole black slider, 1 its left
    // half, 2 its right half, 3 the whole white slider, 4 and 5 its halves.
    struct Mark {
        int v = 0;
        bool black = true;
        int half = 0; // 0 whole, 1 left half, 2 right half

        bool operator==(const Mark&) const = default;
    };

    // "10" for a whole slider, "10 / 60" for a split one.
    std::string leftText() const;
    std::string rightText() const;
    // The triangles to draw, black slider first.
    std::vector<Mark> marks() const;
    // The handle a press at x grabs on a bar of width w; split when Alt is held.
    std::optional<int> press(double x, double width, bool split) const;
    // Moves a handle to a level 0-255, keeping the order; other handles change nothing.
    void put(int handle, int value);
    // The level under x on a bar of width w, 0-255.
    static int v(double x, double width);
    // Where level v sits on a bar of width w.
    static double position(int v, double width);

    bool operator==(const BlendIfSliders&) const = default;
};

} // namespace vintor
