#pragma once

// Smart-object services: drawing a smart-object layer through its corners and
// its smart filters, the margin its filters need, and keeping corners in step
// with document operations. Decoding a source's embedded file is the file
// readers' (Files/Open/SmartDecode.hpp).

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Vector.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintor::SmartObjects {

// The largest margin the smart filters may add around a picture.
constexpr int64_t maxMargin = 2000;
// The padded canvas the filters run on stays below this many pixels.
constexpr int64_t maxCanvasPixels = 120'000'000;

// Finds a filter kind by id; none when there is no such filter.
using FilterLookup = std::function<FilterKindPtr(const std::string& id)>;

// The program's own filter kinds: the registry, then the tonal filters.
FilterKindPtr kindOf(const std::string& id);

// The layer's source picture drawn through its corners with its smart filters
// (filters null: the layer's own; none run when filtersOn is false), as a new
// plane; none when the layer is warped, the picture cannot be had, the corners
// give no mapping, cancel is set or a filter fails. Only the part over canvas
// widened by the filters' margin is drawn, so far-flung corners cost nothing.
// Does not change the layer; any thread.
std::shared_ptr<Tiles> draw(const SmartObjectLayer& layer, const std::vector<std::shared_ptr<SmartFilter>>* filters,
                            const std::shared_ptr<CancelToken>& cancel, const RectI& canvas);
// The same with the filter kinds found through find.
std::shared_ptr<Tiles> draw(const SmartObjectLayer& layer, const std::vector<std::shared_ptr<SmartFilter>>* filters,
                            const std::shared_ptr<CancelToken>& cancel, const RectI& canvas,
                            const FilterLookup& find);

// Draws the layer with its own filters; on success the result becomes its
// pixels and the answer is true, otherwise its pixels stay. Main thread.
bool render(SmartObjectLayer& layer, const RectI& canvas);

// The margin in pixels the filter needs around the picture: 0 for unknown,
// placed and adjustment kinds, 64 for kinds with no radius or distance.
int64_t reach(const SmartFilter& filter);
int64_t reach(const SmartFilter& filter, const FilterLookup& find);

// The margin actually padded around a w x h picture for filters whose reaches
// add up to total: at most maxMargin, halved until the padded canvas stays
// below maxCanvasPixels.
int64_t margin(int64_t total, int64_t w, int64_t h);

// Whether the kind's effect is tied to the picture's own extent (Render and
// Distort filters, offset, radial): such filters never run on the margin.
bool placed(const FilterKind& kind);

// Whether a filter of this id exists in the registry or among the tonal filters.
bool knows(const std::string& id);

// The corners of the upright rectangle x, y, w, h.
Corners cornersOf(double x, double y, double w, double h);

// Replaces the corners of a smart-object layer by their images under map; a
// group does so for every layer below it; other layers are left alone.
void mapCorners(Layer& layer, const PointMap& map);

// Every smart-object layer in the list, a group's contents in place of the group.
std::vector<std::shared_ptr<SmartObjectLayer>> all(const std::vector<LayerPtr>& layers);

} // namespace vintor::SmartObjects
