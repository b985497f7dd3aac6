#include "VintorPicture/Shared/Adjusting/HistogramData.hpp"

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Render/Compositor.hpp"

#include <QString>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

namespace vintor {

namespace HistogramData {

const std::array<uint32_t, 4> fills = {0x96C8CCD4u, 0xAAFF6B6Bu, 0xAA5CC78Fu, 0xAA6F9CF2u};

Job job(Document& doc, int64_t source) {
    Job out;
    const int64_t w = doc.width(), h = doc.height();
    out.step = std::max<int64_t>(1, int64_t(std::floor(std::sqrt(double(w) * double(h) / 1'000'000.0))));
    out.canvas = RectI(0, 0, w, h);
    out.selection = doc.selection;
    if (source == 1 && doc.active) {
        if (auto raster = std::dynamic_pointer_cast<RasterLayer>(doc.active)) {
            out.own = raster->pixels->snapshot();
            return out;
        }
        if (auto group = std::dynamic_pointer_cast<GroupLayer>(doc.active)) {
            LayerPtr copy = group->clone();
            // Counted as it would look shown on its own.
            copy->visible = true;
            copy->opacity = 1;
            copy->clip = false;
            out.layers.push_back(std::move(copy));
            return out;
        }
        if (std::dynamic_pointer_cast<AdjustmentLayer>(doc.active)) {
            const auto at = std::find(doc.layers.begin(), doc.layers.end(), doc.active);
            if (at != doc.layers.end()) {
                for (auto it = doc.layers.begin(); it <= at; ++it) out.layers.push_back((*it)->clone());
                out.what = "up to this adjustment";
                return out;
            }
        }
    }
    for (const auto& layer : doc.layers) out.layers.push_back(layer->clone());
    if (source == 1) out.what = "the whole picture";
    return out;
}

Numbers numbers(const std::vector<std::vector<int64_t>>& counts, int64_t channel) {
    Numbers out;
    out.hist.assign(256, 0);
    auto add = [&](size_t list) {
        if (list >= counts.size()) return;
        const auto& c = counts[list];
        for (size_t i = 0; i < 256 && i < c.size(); ++i) out.hist[i] += c[i];
    };
    if (channel == 0) {
        add(1);
        add(2);
        add(3);
    } else if (channel >= 1 && channel <= 3) {
        add(size_t(channel));
    } else {
        add(0);
    }
    int64_t n = 0;
    double sum = 0;
    for (size_t i = 0; i < 256; ++i) {
        n += out.hist[i];
        sum += double(i) * double(out.hist[i]);
    }
    if (n > 0) {
        out.mean = sum / double(n);
        double squares = 0;
        for (size_t i = 0; i < 256; ++i) squares += double(out.hist[i]) * (double(i) - out.mean) * (double(i) - out.mean);
        out.std = std::sqrt(squares / double(n));
        int64_t running = 0;
        out.median = 255;
        for (size_t i = 0; i < 256; ++i) {
            running += out.hist[i];
            if (running * 2 >= n) {
                out.median = int64_t(i);
                break;
            }
        }
    }
    out.pixels = channel == 0 ? n / 3 : n;
    return out;
}

} // namespace HistogramData

namespace HistogramCount {

namespace {

struct HistogramTally {
    std::array<std::array<int64_t, 256>, 4> bins{};

    void add(uint32_t p) {
        if (Px::a(p) < 8) return;
        ++bins[0][size_t(Px::lum(p))];
        ++bins[1][size_t(Px::r(p))];
        ++bins[2][size_t(Px::g(p))];
        ++bins[3][size_t(Px::b(p))];
    }
};

bool histogramCovered(const Selection* selection, int64_t x, int64_t y) {
    return !selection || selection->at(x, y) >= 128;
}

} // namespace

Result count(const HistogramData::Job& job) {
    HistogramTally tally;
    Result out;
    const int64_t w = job.canvas.w, h = job.canvas.h;
    const Selection* selection = job.selection.get();
    if (job.own) {
        const Tiles& tiles = *job.own;
        const int64_t step = std::max<int64_t>(1, job.step);
        const uint32_t background = tiles.background();
        for (int64_t y = 0; y < h; y += step) {
            const int64_t ty = y >> Tiles::shift;
            const int64_t inY = (y & Tiles::low) << Tiles::shift;
            int64_t tileColumn = INT64_MIN;
            const TileBuffer* tile = nullptr;
            for (int64_t x = 0; x < w; x += step) {
                if (!histogramCovered(selection, x, y)) continue;
                const int64_t tx = x >> Tiles::shift;
                if (tx != tileColumn) {
                    tileColumn = tx;
                    tile = tiles.read(tx, ty);
                }
                tally.add(tile ? tile->p[inY | (x & Tiles::low)] : background);
            }
        }
        out.k = step;
    } else {
        const auto bitmap = job.step <= 1 ? Compositor::render(job.layers, RectI(0, 0, w, h))
                                          : Compositor::renderSmall(job.layers, w, h, 1000);
        const int64_t bw = bitmap ? bitmap->w : 0, bh = bitmap ? bitmap->h : 0;
        const int64_t k = bw > 0 ? std::max<int64_t>(1, std::llround(double(w) / double(bw))) : 1;
        const int64_t half = k / 2;
        for (int64_t i = 0; i < bh; ++i) {
            const uint32_t* row = bitmap->px + i * bw;
            const int64_t sy = std::min(half + k * i, h - 1);
            for (int64_t j = 0; j < bw; ++j) {
                if (selection && !histogramCovered(selection, std::min(half + k * j, w - 1), sy)) continue;
                tally.add(row[j]);
            }
        }
        out.k = k;
    }
    out.counts.reserve(4);
    for (const auto& list : tally.bins) out.counts.emplace_back(list.begin(), list.end());
    return out;
}

QThreadPool& queue() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setObjectName(QString::fromStdString(VintorFile::appName + " histogram"));
        return made;
    }();
    return *pool;
}

} // namespace HistogramCount

} // namespace vintor
