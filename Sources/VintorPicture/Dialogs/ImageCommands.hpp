#pragma once

// The Image Size and Canvas Size dialogs: a width and a height in pixels,
// with the resampling kind (Image Size) or the anchor the picture keeps
// (Canvas Size). Prepared answers stand in for the dialogs: first the button
// (0 for the first, 1 for "Cancel"), then the width, the height and the
// resampling kind or anchor cell.

#include "VintorEngine/Core/Core.hpp"
#include "VintorEngine/Pixels/Ops.hpp"

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

namespace vintor {

class Document;

namespace SizeDialogs {

inline constexpr int64_t largestSide = 30'000;
inline constexpr int64_t mostPixels = 400'000'000;

// The resampling kinds in the dialog's order.
inline constexpr Resampling resamplings[] = {Resampling::bicubic, Resampling::lanczos, Resampling::bilinear,
                                             Resampling::nearest};

// The informative text refusing the numbers, none when they do; canvas picks
// the wording of the too-big refusal.
std::optional<std::string> refusal(int64_t width, int64_t height, bool canvas);

// The new canvas for anchor cell 0-8 (row by row) in the old picture's coordinates.
RectI anchored(int64_t oldWidth, int64_t oldHeight, int64_t width, int64_t height, int64_t cell);

struct ImageSizeAnswer {
    int64_t width = 0;
    int64_t height = 0;
    Resampling quality = Resampling::bicubic;
};

// None on Cancel.
std::optional<ImageSizeAnswer> imageSize(const Document& doc, QWidget* parent);
std::optional<RectI> canvasSize(const Document& doc, QWidget* parent);

} // namespace SizeDialogs

} // namespace vintor
