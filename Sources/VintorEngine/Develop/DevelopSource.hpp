#pragma once

// The picture being developed (a layer's pixels or a camera file's linear
// samples), the reduced linear copies the previews and estimates work on, and
// the one way the render reads either: a row at a time, into the caller's buffers.

#include "VintorEngine/Core/Allocation.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vintor {

// Develop rows

// A picture read one row at a time: linear red, green and blue (1 is the white
// of an 8-bit picture) and alpha 0-255.
class DevelopRows {
public:
    virtual ~DevelopRows() = default;
    const int64_t w;
    const int64_t h;
    // Fills w values of each buffer with row y; allocates nothing.
    virtual void row(int64_t y, float* r, float* g, float* b, uint8_t* a) const = 0;
    // Points at row y's w values where the picture holds the row whole, so a pass reads it
    // without a copy; false: read it with row.
    virtual bool rowAt(int64_t, const float*&, const float*&, const float*&, const uint8_t*&) const { return false; }

protected:
    DevelopRows(int64_t w, int64_t h) : w(w < 0 ? 0 : w), h(h < 0 ? 0 : h) {}
    DevelopRows(const DevelopRows&) = default;
};

// Develop image

// A reduced or copied picture in linear floats, all zeros when made.
class DevelopImage : public DevelopRows {
public:
    DevelopImage(int64_t w, int64_t h);
    int64_t count() const { return w * h; }
    void row(int64_t y, float* r, float* g, float* b, uint8_t* a) const override;
    bool rowAt(int64_t y, const float*& rr, const float*& gg, const float*& bb, const uint8_t*& aa) const override {
        const int64_t at = y * w;
        rr = r.p + at;
        gg = g.p + at;
        bb = b.p + at;
        aa = a.p + at;
        return true;
    }

    // Row-major planes of count() values.
    SharedBuffer<float> r;
    SharedBuffer<float> g;
    SharedBuffer<float> b;
    SharedBuffer<uint8_t> a;
};

// Develop source

// Never changed once made; copies share the pixels or samples.
class DevelopSource {
public:
    using Samples = std::shared_ptr<const std::vector<uint16_t>>;

    // Over the layer's pixels, shared, not copied; baseline 0.
    explicit DevelopSource(std::shared_ptr<const Bitmap32> bitmap);
    // Over a camera file's linear RGB samples, three to a pixel, 65535 the sensor's white;
    // kept, not copied. Estimates the baseline. Throws std::invalid_argument when there
    // are fewer than 3 x w x h samples.
    DevelopSource(int64_t w, int64_t h, std::vector<uint16_t> samples);

    class View;

    const int64_t w;
    const int64_t h;
    // Stops that lift the brightest channel's 99th percentile to the top of the
    // range, 0-5; 0 for a source made from pixels.
    const double baseline;

    // The layer's pixels; none for a raw source.
    const std::shared_ptr<const Bitmap32>& pixels() const { return px; }
    // The raw samples; none for a source made from pixels.
    const Samples& lin() const { return samples; }
    bool isRaw() const { return samples != nullptr; }
    double diagonal() const;

    // The part of rect inside the source, at full size.
    View region(const RectI& rect) const;
    // A linear copy of rect (within the source) reduced by scale (at most 1), each
    // output pixel the alpha-weighted mean of its block.
    std::shared_ptr<DevelopImage> scaled(const RectI& rect, double scale) const;

    // Entry i is the exact decode of i / 255: how 8-bit channels become linear.
    static const std::array<float, 256>& dec8();

private:
    DevelopSource(int64_t w, int64_t h, Samples kept);

    std::shared_ptr<const Bitmap32> px;
    Samples samples;

    // n pixels of row y from column x, as View::row gives them.
    void read(int64_t x, int64_t y, int64_t n, float* r, float* g, float* b, uint8_t* a) const;
};

// A window onto a source at full size.
class DevelopSource::View : public DevelopRows {
public:
    View(DevelopSource s, const RectI& rect);
    const DevelopSource s;
    const RectI rect;
    void row(int64_t y, float* r, float* g, float* b, uint8_t* a) const override;
};

} // namespace vintor
