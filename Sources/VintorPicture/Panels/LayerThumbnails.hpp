#pragma once

// The small pictures of the Layers panel's rows: one of each layer's own content and one of
// each layer mask, rendered one job at a time on the panel's own worker thread and cached by
// layer id together with a key that changes whenever the picture would change.
//
// How the panel uses it:
//   - make one LayerThumbnails as a child of the panel (it lives as long as the panel);
//   - at the end of every reload, and from refreshThumbnails() (the window controller calls
//     it after every commit, undo and redo), call refresh(width, height, rows) with the
//     document's size and the panel's rows, top row first; only rows whose key changed are
//     rendered, so an unchanged refresh costs one signature and one lookup per row;
//   - when a row is shown, read thumb(id) for the layer picture and maskThumb(id) for the
//     mask picture (null images until the first render arrives);
//   - connect thumbnailReady(id, mask) to repaint the row of that layer (for instance the
//     list model's dataChanged on that row); nothing else needs telling;
//   - clearThumbnails() becomes clear(), called when the document object is replaced.
// Results come back on the main thread through a guarded pointer: once the panel (and so
// this object) is gone they are dropped, and so is a result whose key has moved on.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QEventLoop;

namespace vintor {

// The picture arithmetic, apart from any queue so tests and benchmarks can call it directly.
namespace Thumbnails {

// The longer side layer pictures are reduced towards.
constexpr int64_t layerTarget = 40;
// The longer side mask pictures are sampled down to.
constexpr int64_t maskTarget = 64;

struct Size {
    int64_t w = 0;
    int64_t h = 0;
    constexpr bool operator==(const Size&) const = default;
};

// The mask sampling step for a picture of width x height: max(W, H) / 64, at least 1.
int64_t maskStep(int64_t width, int64_t height);
// The mask picture's size: W / step by H / step, each at least 1.
Size maskSize(int64_t width, int64_t height);
// The layer picture's power-of-two reduction (1, 2, 4 ... 256).
int64_t layerReduction(int64_t width, int64_t height);
// The layer picture's size: the size divided by the reduction, rounded up.
Size layerSize(int64_t width, int64_t height);

// One sample per step x step block, at the block's centre, alpha forced opaque.
std::shared_ptr<Bitmap32> sampleMask(const Tiles& mask, int64_t width, int64_t height);
// The layer alone over transparency, reduced; the layer should be a prepared clone.
std::shared_ptr<Bitmap32> renderLayer(const LayerPtr& layer, int64_t width, int64_t height);
// A clone of the layer as its thumbnail shows it: visible, full opacity, not clipped and,
// unless it is a group, in normal blend mode. Pixel tiles are shared.
LayerPtr thumbnailClone(const Layer& layer);

// The key of a layer's picture: mask version, effects version and switch, then the pixel
// version (raster layers), the children's keys and looks (groups) or the adjustment's kind.
std::string signature(const Layer& layer);
// A number as its shortest decimal that reads back the same, always with a decimal point.
std::string shortestDecimal(double value);

} // namespace Thumbnails

class LayerThumbnails : public QObject {
    Q_OBJECT
public:
    struct Entry {
        std::string key;
        QImage image;
        // The number of the latest job queued for this entry: an older job still waiting when
        // it starts is skipped, so a layer changed on every frame of playback renders once
        // per chance the worker has instead of once per change.
        std::shared_ptr<std::atomic<uint64_t>> latest;
    };
    using Cache = std::map<int64_t, Entry>;

    explicit LayerThumbnails(QObject* parent = nullptr);
    // Drops the jobs still queued and waits for the one running, whose result is dropped.
    ~LayerThumbnails() override;

    // Queues the renders that are due for these rows (top first) of a width x height picture.
    void refresh(int64_t width, int64_t height, const std::vector<LayerPtr>& rows);

    // The cached pictures; null images when none has arrived yet.
    QImage thumb(int64_t id) const;
    QImage maskThumb(int64_t id) const;
    const Cache& thumbs() const { return layerCache; }
    const Cache& maskThumbs() const { return maskCache; }

    // Forgets every cached picture (a new document object). Results still on their way are
    // dropped because their keys are no longer recorded.
    void clear();

    // Jobs queued or running whose results have not been stored or dropped yet.
    int64_t pending() const { return outstanding; }
    // Renders actually made (jobs superseded before they started make none).
    int64_t rendered() const { return made.load(); }
    // Runs the main thread's events until nothing is pending or msecs pass (negative: no
    // limit); true when nothing is pending. For tests and benchmarks.
    bool waitForIdle(int msecs = -1);

    // The one worker; exposed so tests can hold it up.
    QThreadPool* worker() { return &pool; }

Q_SIGNALS:
    // A new picture was stored for the layer (mask: its mask picture).
    void thumbnailReady(qint64 id, bool mask);

private:
    void queue(Entry& entry, int64_t id, bool mask, std::string key, std::function<std::shared_ptr<Bitmap32>()> make);
    // A job's result back on the main thread; none for a job skipped as superseded.
    void arrived(int64_t id, bool mask, const std::string& key, const QImage* image);
    // Stores a result when its key is still the one recorded for the id; main thread only.
    void store(int64_t id, bool mask, const std::string& key, const QImage& image);

    Cache layerCache;
    Cache maskCache;
    int64_t outstanding = 0;
    uint64_t jobs = 0;
    std::atomic<int64_t> made{0};
    // Set while the panel goes: a render still waiting to start gives up.
    std::atomic<bool> closing{false};
    // The loop waitForIdle runs, quit when the last result arrives.
    QEventLoop* idleLoop = nullptr;
    QThreadPool pool;
};

} // namespace vintor
