// The inspector's histogram of a 6000 x 4000 photo-like picture, "Entire Image": the job
// taken from the document and its count (a composite reduced by 4, one sample per 16
// pixels), against libvips and OpenCV counting every pixel of the picture.

#include "BenchPatterns.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Adjusting/HistogramData.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace {

constexpr int64_t histogramWidth = 6000, histogramHeight = 4000;

vintor::Document& histogramPicture() {
    static const std::unique_ptr<vintor::Document> doc = [] {
        auto made = std::make_unique<vintor::Document>(histogramWidth, histogramHeight);
        auto layer = std::make_shared<vintor::RasterLayer>();
        const vintor::Bitmap32 photo(histogramWidth, histogramHeight,
                                     vintor::bench::photoPicture(histogramWidth, histogramHeight, 1));
        layer->pixels->writeRect(0, 0, photo);
        made->add(layer);
        return made;
    }();
    return *doc;
}

void histogramCountTime(benchmark::State& state) {
    vintor::Document& doc = histogramPicture();
    // One run outside the timing, so both sides meet memory already handed out once.
    benchmark::DoNotOptimize(vintor::HistogramCount::count(vintor::HistogramData::job(doc, 0)));
    double seconds = 0;
    int64_t k = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto counted = vintor::HistogramCount::count(vintor::HistogramData::job(doc, 0));
        benchmark::DoNotOptimize(counted.counts.data());
        benchmark::ClobberMemory();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        k = counted.k;
    }
    state.counters["k"] = double(k);
    state.counters["ms"] = seconds * 1e3;
}

void histogram_count(benchmark::State& state) {
    histogramCountTime(state);
    state.SetLabel("peer=peer_vips_hist_find 6000 4000");
}
BENCHMARK(histogram_count)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void histogram_count_opencv(benchmark::State& state) {
    histogramCountTime(state);
    state.SetLabel("peer=peer_opencv_calc_hist 6000 4000");
}
BENCHMARK(histogram_count_opencv)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
