#pragma once

// Drawing an SVG file into a bitmap of any size through Cairo: viewports,
// groups, use, group opacity, clip paths, shapes, gradients, text and
// embedded base64 pictures. Pixels come out straight 0xAARRGGBB.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/Svg/SvgTree.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vintor {
class SmartSource;
}

namespace vintor::SvgReader {

// The most pixels a drawing may have.
constexpr int64_t maxDrawingPixels = 400'000'000;
// Elements are left out once this many are open around them or this many
// have been entered in one drawing.
constexpr int maxDepth = 64;
constexpr int64_t maxElements = 200'000;

struct RenderOptions {
    // Bytes the tree, path data, pictures and group layers may take; below 0
    // the default per-load allowance (half of this computer's memory, at least 64 MiB).
    int64_t allowance = -1;
    // What the sentences of a refusal call the file: its name.
    std::string name = "The SVG file";
    // Checked between elements; its error leaves render.
    const CancelToken* cancel = nullptr;
};

// The drawing stretched to width x height pixels. Throws the errors of load;
// ImageFileError (tooBig) for a size that is not positive or above
// maxDrawingPixels, or for a tree or path data past the allowance ("<name>
// could not be drawn: it needs more memory than this computer can spare.");
// ImageFileError (cannotRead) when Cairo fails ("<name> could not be drawn:
// out of memory.") or memory cannot be had ("<name> cannot be read: there is
// not enough memory to open it."). Nothing half drawn is ever given.
std::shared_ptr<Bitmap32> render(std::string_view data, int64_t width, int64_t height,
                                 const RenderOptions& options = {});
// The drawing's natural size (as size() gives it), its tree read within the
// options' allowance; throws the errors of load, and those of render for a
// tree past the allowance or memory that cannot be had.
std::pair<double, double> measure(std::string_view data, const RenderOptions& options = {});
// The picture of an SVG smart-object source at its width and height, or at
// the drawing's own size rounded up when those are not positive; null when it
// cannot be read or drawn.
std::shared_ptr<Bitmap32> smart(const SmartSource& source);

} // namespace vintor::SvgReader
