// Opening a 100-megapixel layered picture: a 12,000 x 8,000 native file of ten photo-like
// layers (two with masks, two in other blend modes) and an adjustment layer, timed from
// File > Open (the window's own open path, the file read on a worker) to the end of the
// canvas's first paint of the picture (a picture this big shows the preview stored in its file
// first). full_level_s is the time until the canvas has painted the loaded picture with every
// tile composed from the full-size layers.
//
// The peer is libvips' "vips copy" of the same picture flattened: its PNG decoded into a
// libvips ".v" file on the same threads. The peer reads one flat image; our side reads,
// unpacks and composites eleven layers and two masks, and builds the window.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPlatform/ImageCodecs.hpp"

#include "BenchApp.hpp"
#include "BenchPatterns.hpp"
#include "FillPlane.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vintor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t width = 12000, height = 8000;
constexpr uint32_t photoLayers = 10;

const fs::path folder = "/tmp/vintor-bench-open-layered";
const fs::path pictureFile = folder / "layered.vcpic";
const fs::path flatPng = folder / "flat.png";
const fs::path flatV = folder / "flat.v";

// Photo-like layers over each other at part opacity, so every one shows through.
std::unique_ptr<Document> makePicture() {
    auto doc = std::make_unique<Document>(width, height);
    for (uint32_t k = 0; k < photoLayers; ++k) {
        auto layer = std::make_shared<RasterLayer>();
        layer->name = "Photo " + std::to_string(k + 1);
        const bench::PhotoPattern photo(width, height, k);
        bench::fillPlane(*layer->pixels, 0, 0, width, height, [&](int64_t y, uint32_t* out) { photo.row(y, 0, width, out); });
        if (k > 0) layer->opacity = 0.35 + 0.05 * double(k % 4);
        if (k == 4) layer->blend = BlendMode::multiply;
        if (k == 8) layer->blend = BlendMode::screen;
        if (k == 3 || k == 7) {
            // A soft diagonal fade.
            layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
            bench::fillPlane(*layer->mask, 0, 0, width, height, [&](int64_t y, uint32_t* out) {
                for (int64_t x = 0; x < width; ++x)
                    out[x] = Px::gray(int(255 - (x * 180 + int64_t(k) * 300) / width - y * 60 / height));
            });
        }
        doc->add(std::static_pointer_cast<Layer>(layer));
        if (k == 5) {
            auto adjustment = std::make_shared<Adjustment>("brightness");
            if (!adjustment->v.empty()) adjustment->v[0] = 25;
            auto adjust = std::make_shared<AdjustmentLayer>(adjustment);
            adjust->name = "Brightness";
            doc->add(std::static_pointer_cast<Layer>(adjust));
        }
    }
    return doc;
}

struct Setup {
    int64_t pixelBytes = 0;
    std::string error;
};

// Once: the native file, and the flattened picture as a PNG for the peer.
const Setup& setup() {
    static const Setup s = [] {
        Setup s;
        try {
            fs::create_directories(folder);
            std::unique_ptr<Document> doc = makePicture();
            for (const LayerPtr& layer : doc->layers) {
                if (layer->as<RasterLayer>()) s.pixelBytes += width * height * 4;
                if (layer->mask) s.pixelBytes += layer->mask->bytes();
            }
            VintorFile::save(*doc, pictureFile);
            const std::shared_ptr<Bitmap32> flat = Compositor::render(doc->layers, doc->canvas());
            doc.reset();
            const std::vector<uint8_t> png = ImageCodecs::encodePng(flat->px, width, height, 72);
            std::FILE* file = std::fopen(flatPng.c_str(), "wb");
            if (!file || std::fwrite(png.data(), 1, png.size(), file) != png.size() || std::fclose(file) != 0)
                throw std::runtime_error("cannot write " + flatPng.string());
        } catch (const std::exception& e) {
            s.error = e.what();
        }
#if defined(__GLIBC__)
        // The engine has the heap keep freed blocks for reuse: handed back, the made picture's
        // 4.6 GB are not held beside the opened one's.
        malloc_trim(0);
#endif
        return s;
    }();
    return s;
}

// Watches every canvas's paints: the end of the first one that drew a picture, and of the
// first one after which no tile of the picture waited for the full-size layers.
class PaintWatch : public QObject {
public:
    std::optional<Clock::time_point> first, full;
    double zoom = 0;
    // Set once the open has finished: until then the canvas shows no layers of the picture.
    const bool* loaded = nullptr;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* canvas = event->type() == QEvent::Paint ? dynamic_cast<CanvasView*>(object) : nullptr;
        if (!canvas || !canvas->display || inside) return false;
        // The paint runs here, so its end can be seen; the canvas then takes no second one.
        inside = true;
        static_cast<QObject*>(canvas)->event(event);
        inside = false;
        const Clock::time_point now = Clock::now();
        if (!first) {
            first = now;
            zoom = canvas->zoom();
        }
        if (!full && loaded && *loaded && canvas->display->staleTiles() == 0) full = now;
        return true;
    }

private:
    bool inside = false;
};

struct Opened {
    double firstFrame = -1;
    double fullLevel = -1;
    double zoom = 0;
    std::string error;
};

// File > Open of the picture in a window, the window closed again once it is whole.
Opened openOnce() {
    Opened result;
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    PictureDocument* opened = nullptr;
    bool done = false;
    watch.loaded = &done;
    const Clock::time_point start = Clock::now();
    PictureDocumentController::shared().openDocument(
        pictureFile, true, [&](PictureDocument* d, bool, const std::exception_ptr& error) {
            done = true;
            opened = d;
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    result.error = e.what();
                } catch (...) {
                    result.error = "the open failed";
                }
            }
        });
    const bool shown = bench::waitFor([&] { return (done && !opened) || (watch.first && watch.full); });
    qApp->removeEventFilter(&watch);
    if (result.error.empty() && (!shown || !opened)) result.error = "the picture never reached the canvas";
    if (watch.first) result.firstFrame = std::chrono::duration<double>(*watch.first - start).count();
    if (watch.full) result.fullLevel = std::chrono::duration<double>(*watch.full - start).count();
    result.zoom = watch.zoom;
    if (opened) {
        opened->updateChangeCount(false);
        opened->close();
    }
    // A closed picture is deleted later, by the event loop, which this program never enters,
    // and work it started may hold it a while: kept, every open would add its pixels to memory.
    const auto dropped = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return TileBuffer::bytesHeld() <= width * height;
    };
    const bool released = bench::waitFor(dropped);
    if (result.error.empty() && !released) result.error = "the closed picture kept its pixels";
    return result;
}

void openLayered(benchmark::State& state) {
    const Setup& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    bench::application();
    static QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    // The first open, untimed, brings the file and fresh memory in, as the peer's first run does.
    static const bool warmed = [] { return openOnce().error.empty(); }();
    if (!warmed) {
        state.SkipWithError("the warm-up open failed");
        return;
    }
    Opened last;
    for (auto _ : state) {
        last = openOnce();
        if (!last.error.empty()) {
            state.SkipWithError(last.error.c_str());
            break;
        }
        state.SetIterationTime(last.firstFrame);
    }
    if (state.error_occurred()) return;
    state.counters["full_level_s"] = last.fullLevel;
    state.counters["zoom"] = last.zoom;
    state.counters["pixel_bytes"] = double(s.pixelBytes);
    state.counters["file_bytes"] = double(fs::file_size(pictureFile));
    state.SetLabel("peer=peer_vips_copy " + flatPng.string() + " " + flatV.string());
}

BENCHMARK(openLayered)->Name("open_layered_100mp")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
