/*
 * Settles what a filter run works on, leaving the document itself unchanged. An id becomes a kind
 * through find, areaFor gives the area that tooLarge can judge, and used passes through opening
 * and fitted so that the values match the kind's parameter count. runPreview then runs a kind and
 * turns whatever it throws into a stored exception. For Match Color, matchSources freezes the open
 * pictures into labelled makers, and matchColorKind builds a kind around them whose runs share one
 * locked cache of measurements.
 */
#include "VintorPicture/Shared/Adjusting/FilterRunning.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Adjust/Tonal.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

namespace vintor::FilterRunning {

RectI areaFor(const Document& doc, const Tiles& target, bool onMask) {
    const RectI base = onMask ? doc.canvas() : target.bounds().unionWith(doc.canvas());
    // A selection can only narrow the base. With a canvas 100 wide and layer content reaching 50
    // pixels past its right edge, the base is 150 wide, and a selection from x = 120 to 200 leaves
    // 120 to 150.
    if (doc.selection) return doc.selection->bounds().intersect(base);
    return base;
}

bool tooLarge(const RectI& area) { return area.area() > maxPixels; }

FilterKindPtr find(const std::string& id) {
    if (FilterKindPtr tonal = Tonal::find(id)) return tonal;
    return Filters::get(id);
}

std::vector<double> fitted(const std::vector<double>& given, const FilterKind& kind) {
    // Only the count is checked, not the range of each value. Three values for a kind with four
    // parameters are all dropped for the defaults, not padded.
    return given.size() == kind.params.size() ? given : Filters::defaults(kind);
}

std::vector<double> opening(const Values& stored, const FilterKind& kind) {
    const auto found = stored.find(kind.id);
    return found != stored.end() ? fitted(found->second, kind) : Filters::defaults(kind);
}

std::vector<double> used(const std::optional<std::vector<double>>& given, const Values& stored,
                         const FilterKind& kind) {
    return given ? fitted(*given, kind) : opening(stored, kind);
}

std::shared_ptr<Bitmap32> runPreview(const FilterKind& kind, const Bitmap32& source, const std::vector<double>& values,
                                     FilterContext& context, std::exception_ptr& error) {
    try {
        std::shared_ptr<Bitmap32> result = kind.run(source, values, context);
        // Thrown inside the try, so a result of the wrong size reaches the caller through error
        // like the filter's own failures. A null result passes this test and is returned with
        // error untouched.
        if (result && (result->w != source.w || result->h != source.h))
            throw std::runtime_error("the filter gave a picture of another size.");
        return result;
    } catch (...) {
        // Nothing may escape from here, so the exception is kept for the caller to examine or
        // rethrow on its own thread.
        error = std::current_exception();
        return nullptr;
    }
}

std::vector<double> replaceColorValues(const Values& stored, uint32_t foreground) {
    const FilterKindPtr& kind = Tonal::replaceColor();
    std::vector<double> values = opening(stored, *kind);
    const int64_t colour = Filters::position(kind->params, "Color");
    // An index outside the values leaves them as they opened. A double holds any 32-bit colour
    // exactly, so none of its bits are lost.
    if (colour >= 0 && size_t(colour) < values.size()) values[size_t(colour)] = double(foreground);
    return values;
}

std::vector<MatchSource> matchSources(const std::vector<Picture>& pictures, const Document& self) {
    std::vector<MatchSource> sources;
    // "None" has no maker and must stay first: the Source value is an index into this list, and
    // its default is 0.
    sources.push_back({"None", nullptr});
    for (const Picture& picture : pictures) {
        if (!picture.doc) continue;
        const Document& doc = *picture.doc;
        // Identity is decided by address, so self must be the very object listed in pictures, not
        // a copy.
        const bool own = &doc == &self;
        const std::string label = own ? std::string("This picture") : picture.name;
        const RectI canvas = doc.canvas();
        if (!own) {
            // Copies of the layers share their planes until either side writes.
            auto layers = std::make_shared<Compositor::Layers>();
            for (const LayerPtr& layer : doc.layers) layers->push_back(layer->clone());
            sources.push_back({label, [layers, canvas] { return Compositor::render(*layers, canvas); }});
        }
        for (const Document::WalkEntry& entry : doc.walk(true)) {
            auto* raster = as<RasterLayer>(entry.layer.get());
            if (!raster || (own && entry.layer == self.active)) continue;
            // The maker holds this snapshot and the canvas by value and never refers back to the
            // document. It reads the canvas rectangle, so pixels of the layer beyond it do not
            // enter the statistics.
            std::shared_ptr<Tiles> pixels = raster->pixels->snapshot();
            sources.push_back(
                {label + ": " + entry.layer->name, [pixels, canvas] { return pixels->readRect(canvas); }});
        }
    }
    return sources;
}

namespace {

// The statistics of each source, measured the first time a run asks.
struct MatchStats {
    // The three lists run in parallel by source index; lock guards known and stats once runs have
    // begun.
    std::vector<MatchSource> sources;
    std::vector<bool> known;
    std::vector<std::optional<Tonal::ColourStats>> stats;
    std::mutex lock;
};

} // namespace

FilterKindPtr matchColorKind(std::vector<MatchSource> sources) {
    auto cache = std::make_shared<MatchStats>();
    std::vector<std::string> labels;
    for (const MatchSource& s : sources) labels.push_back(s.label);
    // Three sources give a last index of 2. Taking at least one label keeps an empty list from
    // wrapping the unsigned subtraction below zero.
    const double last = double(std::max<size_t>(labels.size(), 1) - 1);
    cache->known.assign(sources.size(), false);
    cache->stats.assign(sources.size(), std::nullopt);
    // Moved only after the labels and both sizes have been read from it.
    cache->sources = std::move(sources);
    std::vector<ParamSpec> params = {
        ParamSpec::make("Source", 0, last, 0, 0, {}, ParamType::choice, labels, "Image Statistics"),
        ParamSpec::make("Luminance", 1, 200, 100, 0, {}, ParamType::slider, std::nullopt, "Image Options"),
        ParamSpec::make("Color Intensity", 1, 200, 100, 0, {}, ParamType::slider, std::nullopt, "Image Options"),
        ParamSpec::make("Fade", 0, 100, 0, 0, {}, ParamType::slider, std::nullopt, "Image Options"),
        ParamSpec::make("Neutralize", 0, 1, 0, 0, {}, ParamType::check, std::nullopt, "Image Options"),
    };
    auto run = [cache, params](const Bitmap32& pixels, const std::vector<double>& v, FilterContext& context) {
        const FilterParams values(params, v);
        const double count = double(cache->sources.size());
        // With three sources, 1.9 chooses index 1 and 7 is held to 2, so a remembered value from a
        // longer list cannot index past the end.
        const double chosen = std::clamp(std::trunc(values.number("Source")), 0.0, std::max(count - 1, 0.0));
        std::optional<Tonal::ColourStats> stats;
        if (!cache->sources.empty()) {
            const size_t index = size_t(chosen);
            // Held while the source is made and measured, so two runs asking together do the work
            // once. The matching below happens after it is released, on a copy of the statistics.
            std::lock_guard<std::mutex> hold(cache->lock);
            if (!cache->known[index]) {
                const auto& make = cache->sources[index].make;
                std::shared_ptr<Bitmap32> picture = make ? make() : nullptr;
                cache->stats[index] = picture ? Tonal::statsOf(*picture) : std::nullopt;
                // Set last: if making or measuring throws, the source stays unknown and the next
                // run tries again.
                cache->known[index] = true;
            }
            stats = cache->stats[index];
        }
        return Tonal::matchColor(pixels, stats, values.number("Luminance"), values.number("Color Intensity"),
                                 values.number("Fade"), values.on("Neutralize"), context);
    };
    return std::make_shared<const FilterKind>("matchcolor", "Match Color", "Adjustments", std::move(params),
                                              std::move(run), nullptr, FilterMargin::none,
                                              FilterAgain::never);
}

} // namespace vintor::FilterRunning
