#include "VintorPicture/Panels/LayerThumbnails.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <tbb/info.h>
#include <tbb/task_arena.h>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace vintor {

namespace Thumbnails {

int64_t maskStep(int64_t width, int64_t height) {
    return std::max<int64_t>(std::max(width, height) / maskTarget, 1);
}

Size maskSize(int64_t width, int64_t height) {
    const int64_t s = maskStep(width, height);
    return {std::max<int64_t>(width / s, 1), std::max<int64_t>(height / s, 1)};
}

// The compositor's reduced-render rule, repeated here so a row can know its picture's size
// before the picture exists.
int64_t layerReduction(int64_t width, int64_t height) {
    const int64_t m = std::max(width, height);
    if (m / 2 < layerTarget) return 1;
    for (int64_t k = 2; k <= 128; k *= 2)
        if (m / (2 * k) < layerTarget) return k;
    return 256;
}

Size layerSize(int64_t width, int64_t height) {
    const int64_t s = layerReduction(width, height);
    return {std::max<int64_t>((width + s - 1) / s, 0), std::max<int64_t>((height + s - 1) / s, 0)};
}

std::shared_ptr<Bitmap32> sampleMask(const Tiles& mask, int64_t width, int64_t height) {
    const int64_t s = maskStep(width, height);
    const Size size = maskSize(width, height);
    auto out = mask.sampled(s / 2, s / 2, size.w, size.h, s);
    // The grey shows as opaque grey whatever the plane's alpha byte holds.
    for (int64_t i = 0; i < out->count(); ++i) out->px[i] |= 0xFF000000u;
    return out;
}

std::shared_ptr<Bitmap32> renderLayer(const LayerPtr& layer, int64_t width, int64_t height) {
    return Compositor::renderSmall({layer}, width, height, layerTarget);
}

LayerPtr thumbnailClone(const Layer& layer) {
    LayerPtr copy = layer.clone();
    copy->visible = true;
    copy->opacity = 1;
    copy->clip = false;
    // A group's own mode decides whether it is rendered as one picture: keep it.
    if (copy->kind() != LayerKind::group) copy->blend = BlendMode::normal;
    return copy;
}

std::string shortestDecimal(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "0.0";
    std::string text(buffer, end);
    if (!std::isfinite(value) || text.find('.') != std::string::npos) return text;
    const size_t e = text.find('e');
    text.insert(e == std::string::npos ? text.size() : e, ".0");
    return text;
}

std::string signature(const Layer& layer) {
    std::string key = std::to_string(layer.mask ? layer.mask->version() : 0);
    key += '-';
    key += std::to_string(layer.effects ? layer.effects->version : -1);
    key += '-';
    key += layer.effects && layer.effects->enabled ? "true" : "false";
    if (auto* raster = layer.as<RasterLayer>()) {
        key += '-';
        key += std::to_string(raster->pixels ? raster->pixels->version() : 0);
    } else if (auto* group = layer.as<GroupLayer>()) {
        key += '[';
        bool first = true;
        for (const LayerPtr& child : group->children) {
            if (!child) continue;
            if (!first) key += ',';
            first = false;
            key += signature(*child);
            key += child->visible ? 'v' : 'h';
            key += shortestDecimal(child->opacity);
            key += std::to_string(int(child->blend));
        }
        key += ']';
    } else if (auto* adjustment = layer.as<AdjustmentLayer>()) {
        if (adjustment->adjust) key += adjustment->adjust->kind;
    }
    return key;
}

} // namespace Thumbnails

namespace {

// How long a picture is left alone before its thumbnails are made, and the longest a
// render waits for a job to end.
constexpr std::chrono::milliseconds settleTime(60), longestWait(2000);

// Renders run their parallel loops in an arena one processor short of the machine, shared by
// every window's worker, so the main thread always finds a processor free and the window
// keeps answering while a large picture's thumbnails are made.
tbb::task_arena& thumbnailArena() {
    static tbb::task_arena* arena = new tbb::task_arena(std::max(1, tbb::info::default_concurrency() - 1));
    return *arena;
}

} // namespace

LayerThumbnails::LayerThumbnails(QObject* parent) : QObject(parent) {
    pool.setMaxThreadCount(1);
    pool.setObjectName(QStringLiteral("Vintorcraft Picture thumbnails"));
}

LayerThumbnails::~LayerThumbnails() {
    // The running job keeps only a guarded pointer, so its result finds nobody and is dropped.
    closing = true;
    pool.clear();
    pool.waitForDone();
}

void LayerThumbnails::refresh(int64_t width, int64_t height, const std::vector<LayerPtr>& rows) {
    if (width < 1 || height < 1) return;
    // The key is recorded before the job runs: a second refresh with the same content queues
    // nothing, and a result whose key has moved on is recognised when it arrives.
    for (const LayerPtr& layer : rows) {
        if (!layer || !layer->mask) continue;
        const int64_t id = layer->id;
        std::string key = std::to_string(layer->mask->version());
        auto found = maskCache.find(id);
        if (found != maskCache.end() && found->second.key == key) continue;
        Entry& entry = maskCache[id];
        entry.key = key;
        std::shared_ptr<Tiles> snapshot = layer->mask->snapshot();
        queue(entry, id, true, std::move(key), [snapshot, width, height] {
            return Thumbnails::sampleMask(*snapshot, width, height);
        });
    }
    for (const LayerPtr& layer : rows) {
        if (!layer || layer->kind() == LayerKind::adjustment) continue;
        const int64_t id = layer->id;
        std::string key = Thumbnails::signature(*layer);
        auto found = layerCache.find(id);
        if (found != layerCache.end() && found->second.key == key) continue;
        Entry& entry = layerCache[id];
        entry.key = key;
        LayerPtr copy = Thumbnails::thumbnailClone(*layer);
        queue(entry, id, false, std::move(key), [copy, width, height] {
            return Thumbnails::renderLayer(copy, width, height);
        });
    }
}

void LayerThumbnails::queue(Entry& entry, int64_t id, bool mask, std::string key,
                            std::function<std::shared_ptr<Bitmap32>()> make) {
    ++outstanding;
    if (!entry.latest) entry.latest = std::make_shared<std::atomic<uint64_t>>(0);
    const uint64_t number = ++jobs;
    entry.latest->store(number);
    QPointer<LayerThumbnails> guard(this);
    const auto asked = std::chrono::steady_clock::now();
    pool.start([guard, id, mask, key = std::move(key), make = std::move(make), latest = entry.latest, number,
                counter = &made, closing = &closing, asked]() mutable {
        // A render reads every pixel of the layer, and a picture's layer can be large: it
        // starts once the picture has been left alone for a moment and no job the user
        // waits for (a heal, a filter) is working, so that quick edits and clicks in a row
        // keep the processors and the memory bandwidth, and a render asked for meanwhile
        // takes its place.
        // A job that works on and on (or waits for the panel's own thread) holds it up for
        // a while at most, and a panel that goes stops the wait.
        while (!closing->load() && latest->load() == number) {
            const auto waited = std::chrono::steady_clock::now() - asked;
            if (waited >= longestWait || (waited >= settleTime && BusySheet::working.load() == 0)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A newer job for the same picture is queued behind this one: its result would be
        // dropped on arrival, so it is not made. The arrival still comes, to count it done.
        const bool superseded = latest->load() != number || closing->load();
        std::shared_ptr<Bitmap32> bitmap;
        if (!superseded) {
            thumbnailArena().execute([&] { bitmap = make(); });
            counter->fetch_add(1);
        }
        QImage image = bitmap ? imageOf(*bitmap, false) : QImage();
        // Let go of the captured planes here rather than on the main thread.
        make = nullptr;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [guard = std::move(guard), id, mask, key = std::move(key), image = std::move(image), superseded] {
                if (guard) guard->arrived(id, mask, key, superseded ? nullptr : &image);
            },
            Qt::QueuedConnection);
    });
}

void LayerThumbnails::arrived(int64_t id, bool mask, const std::string& key, const QImage* image) {
    --outstanding;
    if (image) store(id, mask, key, *image);
    if (outstanding == 0 && idleLoop) idleLoop->quit();
}

void LayerThumbnails::store(int64_t id, bool mask, const std::string& key, const QImage& image) {
    Cache& cache = mask ? maskCache : layerCache;
    auto found = cache.find(id);
    if (found == cache.end() || found->second.key != key) return;
    found->second.image = image;
    Q_EMIT thumbnailReady(qint64(id), mask);
}

QImage LayerThumbnails::thumb(int64_t id) const {
    auto it = layerCache.find(id);
    return it == layerCache.end() ? QImage() : it->second.image;
}

QImage LayerThumbnails::maskThumb(int64_t id) const {
    auto it = maskCache.find(id);
    return it == maskCache.end() ? QImage() : it->second.image;
}

void LayerThumbnails::clear() {
    layerCache.clear();
    maskCache.clear();
}

bool LayerThumbnails::waitForIdle(int msecs) {
    if (outstanding == 0) return true;
    QEventLoop loop;
    QTimer limit;
    if (msecs >= 0) {
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(msecs);
    }
    QEventLoop* outer = std::exchange(idleLoop, &loop);
    loop.exec();
    idleLoop = outer;
    return outstanding == 0;
}

} // namespace vintor
