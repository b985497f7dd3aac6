#pragma once

// One live-preview run over a plane: the plane it changes, the area it may
// change and that area's pixels as they were, so a preview always starts
// again from the original and Cancel can put it back. Adjustments, filters
// and action playback preview and apply through it.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Selection.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

class Adjustment;
class Document;

class PreviewSession {
public:
    // Takes the source over area from target now. The document must outlive
    // the session.
    PreviewSession(Document& doc, std::shared_ptr<Tiles> target, SelectionPtr sel, RectI area);

    // The area a run on target may change: the whole document for a mask,
    // channel or quick mask (onMask), else the plane's content; within the
    // selection's bounds when there is one.
    static RectI areaFor(const Document& doc, const Tiles& target, bool onMask);

    Document& doc;
    std::shared_ptr<Tiles> target;
    SelectionPtr sel;
    RectI area;
    std::shared_ptr<Bitmap32> source;

    // Puts a result of the area's size over the area, mixed with the source
    // by the selection's coverage; invalidates the area. Never commits.
    void show(const Bitmap32& result);
    // The adjustment applied to the saved source, then show(result).
    void show(Adjustment& adjustment);
    // Writes the source back and invalidates the area.
    void restore();
    // The selection's coverage over the area, row by row; none without a
    // selection or area.
    std::optional<std::vector<uint8_t>> mask() const;

    // "<title> could not be applied: <reason>" for a failed preview or apply.
    static std::string failureText(const std::string& title, const std::exception& error);

private:
    // The bitmap previews are built in, kept between previews so each one
    // reuses memory already touched.
    std::shared_ptr<Bitmap32> work;
    Bitmap32& scratch();
    // Row y of the area mixed by the selection from source into out (out may be result).
    void mixRow(int64_t y, const uint32_t* result, uint32_t* out) const;
    void put(const Bitmap32& result);
};

// 256-bin channel histograms and their clipped range.
namespace Histogram {

// Counts over the pixels with alpha 1 or more: channel 1 red, 2 green,
// 3 blue, anything else luminance.
std::vector<int64_t> of(const Bitmap32& bitmap, int64_t channel);
// The darkest and lightest levels after clipping 0.5 % at each end (nothing
// below 200 counts); none when they are closer than 4 levels.
std::optional<std::pair<int64_t, int64_t>> range(const std::vector<int64_t>& counts);

} // namespace Histogram

} // namespace vintor
