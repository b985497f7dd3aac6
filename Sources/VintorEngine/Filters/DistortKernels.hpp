#pragma once

// The distort kernels behind their filter rows: one inverse-mapping warp with
// supersampling where the mapping stretches, the oval engine of the radial
// filters, and each filter's mapping on its own so tests and benchmarks can
// reach them with chosen arguments.

#include "VintorEngine/Filters/FiltersCore.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace vintor::Filters {

// A position in pixel coordinates: pixel (k, y) has its centre at (k, y).
struct WarpPoint {
    double x = 0, y = 0;
};

// Output position to source position; called from several threads at once.
using WarpMapping = std::function<WarpPoint(double x, double y)>;
// On coordinates normalised to the half-width and half-height about the
// centre: (tx, ty) at distance r in [1e-9, 1) to the source point.
using RadialMapping = std::function<WarpPoint(double tx, double ty, double r)>;

// Samples the source at mapping(x, y) for every output pixel, bilinearly on
// premultiplied pixels, with 2x2 to 4x4 samples where a pixel's corners spread
// over more than 1.5 pixels; a pixel whose centre maps onto itself exactly is
// copied unchanged. Edges repeat outward, or wrap horizontally with wrapX.
// Progress 0.1-1.
std::shared_ptr<Bitmap32> warp(const Bitmap32& source, FilterContext& context, bool wrapX, const WarpMapping& mapping);
// warp with radial confined to the ellipse inscribed in the bitmap.
std::shared_ptr<Bitmap32> warpOval(const Bitmap32& source, FilterContext& context, const RadialMapping& radial);

// The radial mappings, each for its filter's slider value(s).
WarpPoint twirlPoint(double angle, double tx, double ty, double r);
WarpPoint pinchPoint(double amount, double tx, double ty, double r);
WarpPoint spherizePoint(double amount, double tx, double ty, double r);
WarpPoint zigzagPoint(double amount, double ridges, double style, double tx, double ty, double r);
// The plain mappings in pixels; w and h are the picture's size.
WarpPoint wavePoint(double wavelength, double amplitude, double type, double x, double y);
WarpPoint ripplePoint(double amount, double size, double x, double y);
WarpPoint polarPoint(double convert, double w, double h, double x, double y);

// The seven filters; each gives a plain copy when its strength is 0 (Polar
// Coordinates never does).
std::shared_ptr<Bitmap32> twirl(const Bitmap32& source, double angle, FilterContext& context);
std::shared_ptr<Bitmap32> pinch(const Bitmap32& source, double amount, FilterContext& context);
std::shared_ptr<Bitmap32> spherize(const Bitmap32& source, double amount, FilterContext& context);
std::shared_ptr<Bitmap32> wave(const Bitmap32& source, double wavelength, double amplitude, double type,
                               FilterContext& context);
std::shared_ptr<Bitmap32> ripple(const Bitmap32& source, double amount, double size, FilterContext& context);
std::shared_ptr<Bitmap32> zigzag(const Bitmap32& source, double amount, double ridges, double style,
                                 FilterContext& context);
std::shared_ptr<Bitmap32> polar(const Bitmap32& source, double convert, FilterContext& context);

} // namespace vintor::Filters
