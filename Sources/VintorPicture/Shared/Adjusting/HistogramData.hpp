#pragma once

// The inspector's histogram: a job of snapshots and clones taken on the main
// thread, counted on any thread, and the figures of one channel.

#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Impasto.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace vintor {

class Document;

namespace HistogramData {

struct Job {
    // A snapshot of one raster layer's pixels, counted directly.
    std::shared_ptr<Tiles> own;
    // Clones of the layers to composite and count, bottom first.
    std::vector<LayerPtr> layers;
    RectI canvas;
    // Direct counting takes every step-th pixel; above 1 the composite is reduced.
    int64_t step = 1;
    SelectionPtr selection;
    // What is counted when it is not what the user chose.
    std::optional<std::string> what;
};

// Main thread only. Source 0 is the whole picture, 1 the active layer.
Job job(Document& doc, int64_t source);

struct Numbers {
    std::vector<int64_t> hist;
    double mean = 0;
    double std = 0;
    int64_t median = 0;
    int64_t pixels = 0;
};

// Channel 0 RGB (the three summed), 1 red, 2 green, 3 blue, anything higher luminosity.
Numbers numbers(const std::vector<std::vector<int64_t>>& counts, int64_t channel);

// Graph colours as 0xAARRGGBB: RGB and luminosity, red, green, blue.
extern const std::array<uint32_t, 4> fills;

// The channel and source popups' items, in their numbering.
extern const std::vector<std::string> channels;
extern const std::vector<std::string> sources;

// The words under the graph: mean and standard deviation, then the median and
// the pixel count grouped by the locale, the share of a reduced count when k
// is 2 or more, and what was counted when it is not what was chosen.
std::string words(const Numbers& numbers, int64_t k, const std::optional<std::string>& what);

} // namespace HistogramData

namespace HistogramCount {

struct Result {
    // Luminance, red, green, blue; 256 counts each.
    std::vector<std::vector<int64_t>> counts;
    // One sample stands for k x k pixels.
    int64_t k = 1;
};

// Pure; any thread.
Result count(const HistogramData::Job& job);

// The one layer whose own tiles are exactly the composite of the list under this
// relief (missing tiles transparent), or null when compositing changes anything.
const RasterLayer* plainLayer(const std::vector<LayerPtr>& layers, const Impasto::Relief& relief);

// The one serial worker of the process on which counts run, made on first use.
QThreadPool& queue();

} // namespace HistogramCount

} // namespace vintor
