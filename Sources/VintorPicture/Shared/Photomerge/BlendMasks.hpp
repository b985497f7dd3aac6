#pragma once

// What Photomerge and Auto-Blend Layers do with a blend's result: layer masks
// from the blend masks and colour-corrected pixels from the gains; and the
// see-through parts the layers leave, filled and added as one opaque layer.
// Nothing here commits to the history: the commands make their own step.

#include "VintorEngine/Align/Align.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vintor {

class Document;
class Layer;
class RasterLayer;
class Tiles;

namespace PhotomergeKit {

// Gives layer n the mask made from masks[n], laid at its canvas position
// (canvas[n]) and clipped to the canvas, times its old mask when that is
// enabled; and, where gains[n] differs from 1, canvas[n]'s picture corrected
// as its pixels. The four lists are parallel; masks[n] holds a byte for each
// pixel of canvas[n].pic, and is written over that picture's rectangle only.
void blended(Document& doc, const std::vector<std::shared_ptr<RasterLayer>>& layers,
             const std::vector<Align::Item>& canvas, const std::vector<std::vector<uint8_t>>& masks,
             const std::vector<std::array<double, 3>>& gains);

} // namespace PhotomergeKit

namespace BlendMasks {

// Entry v is gain x v rounded, halves away from zero, within 0-255.
std::array<uint8_t, 256> gainTable(double gain);
// Whether any gain is further than 0.002 from 1.
bool corrects(const std::array<double, 3>& gains);
// A copy with red, green and blue through their tables; alpha kept.
std::shared_ptr<Bitmap32> corrected(const Bitmap32& picture, const std::array<double, 3>& gains);
// The layer mask of one picture: black, and over the picture's rectangle within
// the canvas its mask's grey, times the old mask's level when one is given.
std::shared_ptr<Tiles> maskPlane(const std::vector<uint8_t>& mask, const Align::Item& item, int64_t canvasW,
                                 int64_t canvasH, const Tiles* old);

// Filling the see-through parts

inline constexpr const char* filledName = "Merged (filled)";

// Copies of the layers to composite, taken on the main thread so that the
// fill's job composes the canvas from them.
std::vector<std::shared_ptr<Layer>> copies(const std::vector<std::shared_ptr<RasterLayer>>& layers);
// 255 where the composite is not fully opaque, else 0.
std::vector<uint8_t> holes(const Bitmap32& composite);
bool anyHole(const std::vector<uint8_t>& holes);

// The fill's job: the copies composited over the canvas and the see-through
// parts filled by content-aware fill (seed 1), every pixel then opaque; null
// when nothing is see-through. Throws what the fill throws (CancelledError
// once cancelled).
std::shared_ptr<Bitmap32> fillSeeThrough(const std::vector<std::shared_ptr<Layer>>& copies, int64_t width,
                                         int64_t height, const CancelToken& cancel,
                                         const std::function<void(double)>& progress = {});

// A new "Merged (filled)" layer holding filled at (0, 0), put directly above the
// last of layers in that layer's parent (on top of the document when layers is
// empty or the last is not in it) and made active.
std::shared_ptr<RasterLayer> addFilled(Document& doc, const std::vector<std::shared_ptr<RasterLayer>>& layers,
                                       const Bitmap32& filled);

} // namespace BlendMasks

} // namespace vintor
