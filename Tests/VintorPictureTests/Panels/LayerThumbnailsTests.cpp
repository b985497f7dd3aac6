// The Layers panel's thumbnails: the keys that decide when a picture is out of date, the
// picture sizes and mask sampling, and the serial worker whose results come back on the
// main thread, only while their key is current and only while the panel exists.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Panels/LayerThumbnails.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace vintor;

namespace {

// Results are stored and announced by layer id, so each test gives its layers ids it can look up
// later.
std::shared_ptr<RasterLayer> thumbRaster(int64_t id) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = id;
    return layer;
}

// The version as it appears in a signature. Tests read it from the tiles because its actual number
// is not fixed.
std::string ver(const Tiles& tiles) { return std::to_string(tiles.version()); }

// Blocks the panel's one worker until released, so tests decide when queued jobs run.
class WorkerGate {
public:
    // Returns only once the blocking job is running. As the pool has one worker, every job queued
    // after this stands behind the gate until it opens.
    explicit WorkerGate(QThreadPool* pool) {
        pool->start([this] {
            started.release();
            open.acquire();
        });
        started.acquire();
    }
    // Leaving the scope opens the gate even when the test did not, so a wait for idle after the
    // block can finish.
    ~WorkerGate() { release(); }
    void release() {
        // The flag lets a test release early and the destructor release again while handing out
        // just one permit.
        if (!released) open.release();
        released = true;
    }

private:
    QSemaphore started;
    QSemaphore open;
    bool released = false;
};

// Argument 0 of the signal is the layer id and argument 1 says whether the picture is a mask. The
// ids stay in order of arrival, so comparing the result also checks the order of delivery.
std::vector<int64_t> readyIds(const QSignalSpy& spy, bool mask) {
    std::vector<int64_t> ids;
    for (const QList<QVariant>& call : spy)
        if (call.at(1).toBool() == mask) ids.push_back(call.at(0).toLongLong());
    return ids;
}

} // namespace

TEST(LayerThumbnailsTest, SignatureOfRasterGroupAndAdjustmentLayers) {
    auto plain = thumbRaster(1);
    // The parts are joined by dashes: 0 for no mask, -1 for no effects, then whether effects are
    // switched on, then the pixel version. The double dash is the separator followed by the minus
    // sign of -1.
    EXPECT_EQ(Thumbnails::signature(*plain), "0--1-false-" + ver(*plain->pixels));

    auto styled = thumbRaster(2);
    styled->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    styled->effects = std::make_shared<LayerEffects>();
    // touch gives the effects a new version. The number is read back below, so the test does not
    // depend on how versions are handed out.
    styled->effects->touch();
    const std::string effectsVersion = std::to_string(styled->effects->version);
    EXPECT_EQ(Thumbnails::signature(*styled),
              ver(*styled->mask) + "-" + effectsVersion + "-true-" + ver(*styled->pixels));
    // Switching the style off is a change of picture even though its version stays.
    styled->effects->enabled = false;
    EXPECT_EQ(Thumbnails::signature(*styled),
              ver(*styled->mask) + "-" + effectsVersion + "-false-" + ver(*styled->pixels));

    auto adjustment = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("levels"));
    // An adjustment has no pixels, so its kind takes the place of the pixel version, and it
    // follows the flag without a dash.
    EXPECT_EQ(Thumbnails::signature(*adjustment), "0--1-falselevels");

    // Children bottom first, each followed by its visibility, opacity and blend mode.
    auto group = std::make_shared<GroupLayer>();
    auto hidden = thumbRaster(3);
    hidden->visible = false;
    hidden->opacity = 0.5;
    hidden->blend = BlendMode::multiply;
    group->children = {plain, hidden, adjustment};
    // After each child's own signature comes v or h for visible or hidden, then the opacity, then
    // the blend mode's number. A visible child at full opacity in normal mode adds v, 1.0 and 0,
    // which reads v1.00; the hidden one adds h, 0.5 and the number of multiply.
    EXPECT_EQ(Thumbnails::signature(*group), "0--1-false[" + Thumbnails::signature(*plain) + "v1.00," +
                                                 Thumbnails::signature(*hidden) + "h0.5" +
                                                 std::to_string(int(BlendMode::multiply)) + "," +
                                                 Thumbnails::signature(*adjustment) + "v1.00]");
    auto empty = std::make_shared<GroupLayer>();
    // The brackets stay even without children, so an empty group still reads as a group.
    EXPECT_EQ(Thumbnails::signature(*empty), "0--1-false[]");
}

TEST(LayerThumbnailsTest, SignatureFollowsContentNotOwnLooks) {
    auto child = thumbRaster(1);
    auto group = std::make_shared<GroupLayer>();
    group->children = {child};
    // Both keys are taken before any change so that each can be compared with its later value.
    const std::string childKey = Thumbnails::signature(*child), groupKey = Thumbnails::signature(*group);

    // The layer's own looks are not part of its own picture.
    child->name = "Renamed";
    child->visible = false;
    child->blend = BlendMode::screen;
    child->opacity = 0.25;
    child->fill = 0.5;
    child->lockPixels = true;
    EXPECT_EQ(Thumbnails::signature(*child), childKey);
    // ...but its group's picture does follow them.
    EXPECT_NE(Thumbnails::signature(*group), groupKey);

    // The group's key has already changed through the child's looks, so a new starting value is
    // needed to show that painting alone changes it once more.
    const std::string before = Thumbnails::signature(*group);
    // Writing a pixel changes the version of the tiles, and that reaches the child's key directly
    // and the group's key through the child.
    child->pixels->set(3, 4, 0xFF102030u);
    EXPECT_NE(Thumbnails::signature(*child), childKey);
    EXPECT_NE(Thumbnails::signature(*group), before);
}

TEST(LayerThumbnailsTest, ShortestDecimalKeepsAPoint) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{1, "1.0"}, {0.5, "0.5"}, {0, "0.0"}, {0.1, "0.1"}, {0.3333333333333333, "0.3333333333333333"},
                 {100, "100.0"}, {-2, "-2.0"}, {1e-7, "1.0e-07"}};
    // Whole numbers gain .0, and with an exponent the point goes before it, so 1e-07 becomes
    // 1.0e-07. Other values keep just the digits needed to read back as the same number, as the
    // long 0.333 case shows.
    for (const auto& c : cases) EXPECT_EQ(Thumbnails::shortestDecimal(c.value), c.text) << c.value;
}

TEST(LayerThumbnailsTest, SizesOfMaskAndLayerPictures) {
    // The mask step is the longer side divided by 64, rounded down and at least 1: 1000 / 64 gives
    // 15, and 1000 x 500 becomes 66 x 33, also rounded down but never below 1. The layer reduction
    // is a power of two and its sizes round up: 1000 / 16 is 62.5, so 63. In the last row the
    // reduction stays at 256, so the picture is 391 high.
    const struct {
        int64_t w, h;
        int64_t step;
        Thumbnails::Size mask;
        int64_t reduction;
        Thumbnails::Size layer;
    } cases[] = {
        {1000, 500, 15, {66, 33}, 16, {63, 32}},
        {50, 30, 1, {50, 30}, 1, {50, 30}},
        {128, 90, 2, {64, 45}, 2, {64, 45}},
        {127, 90, 1, {127, 90}, 2, {64, 45}},
        {79, 10, 1, {79, 10}, 1, {79, 10}},
        {6000, 4000, 93, {64, 43}, 128, {47, 32}},
        {1, 100000, 1562, {1, 64}, 256, {1, 391}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        EXPECT_EQ(Thumbnails::maskStep(c.w, c.h), c.step);
        EXPECT_EQ(Thumbnails::maskSize(c.w, c.h), c.mask);
        EXPECT_EQ(Thumbnails::layerReduction(c.w, c.h), c.reduction);
        EXPECT_EQ(Thumbnails::layerSize(c.w, c.h), c.layer);
    }
    // The compositor's reduced render agrees with the size a row expects.
    for (auto [w, h] : {std::pair<int64_t, int64_t>{1000, 500}, {127, 90}, {50, 30}, {300, 2000}}) {
        // The layer is filled over the whole document, then rendered for real, so the calculated
        // size is compared with what the compositor returns and not with another formula.
        auto layer = thumbRaster(1);
        layer->pixels->fill(RectI(0, 0, w, h), 0xFF336699u);
        auto picture = Thumbnails::renderLayer(Thumbnails::thumbnailClone(*layer), w, h);
        EXPECT_EQ((Thumbnails::Size{picture->w, picture->h}), Thumbnails::layerSize(w, h)) << w << " x " << h;
    }
}

TEST(LayerThumbnailsTest, MaskIsSampledAtBlockCentresAsOpaqueGrey) {
    for (auto [w, h] : {std::pair<int64_t, int64_t>{1000, 500}, {50, 30}, {128, 90}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        // Every pixel a different grey, its alpha byte clear, so a sample taken anywhere
        // but the block centre, or left transparent, shows.
        Tiles mask(0xFF000000u);
        // Multiplying by 0x010101 copies one byte into red, green and blue and leaves alpha at 0.
        // Pixel (1, 1) gives 7 + 13 = 20, so 0x00141414. Neighbours differ by 7 across and 13
        // down, so a sample that is one pixel off is noticed.
        const auto grey = [](int64_t x, int64_t y) { return uint32_t((x * 7 + y * 13) & 255) * 0x010101u; };
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) mask.set(x, y, grey(x, y));
        const int64_t s = Thumbnails::maskStep(w, h);
        auto picture = Thumbnails::sampleMask(mask, w, h);
        // Fatal on a mismatch, because the loops below take their limits from the picture itself
        // and would otherwise check the wrong area.
        ASSERT_EQ((Thumbnails::Size{picture->w, picture->h}), Thumbnails::maskSize(w, h));
        // Wrong pixels are counted and checked once, so a failure gives one message instead of
        // thousands.
        int64_t wrong = 0;
        // With a step of 15 the first sample comes from x = 7, the next from 22 and the last, for
        // column 65, from 982. With a step of 1 the offset is 0 and each pixel is its own sample.
        for (int64_t y = 0; y < picture->h; ++y)
            for (int64_t x = 0; x < picture->w; ++x)
                wrong += (*picture)(x, y) != (0xFF000000u | grey(x * s + s / 2, y * s + s / 2));
        EXPECT_EQ(wrong, 0);
    }
}

TEST(LayerThumbnailsTest, ThumbnailCloneShowsTheLayerPlainly) {
    auto layer = thumbRaster(5);
    layer->visible = false;
    layer->opacity = 0.2;
    layer->clip = true;
    layer->blend = BlendMode::multiply;
    LayerPtr copy = Thumbnails::thumbnailClone(*layer);
    // The id is kept while the looks are reset, so the copy still stands for the same row.
    EXPECT_EQ(copy->id, 5);
    EXPECT_TRUE(copy->visible);
    EXPECT_EQ(copy->opacity, 1);
    EXPECT_FALSE(copy->clip);
    EXPECT_EQ(copy->blend, BlendMode::normal);
    // The original keeps its settings.
    EXPECT_FALSE(layer->visible);
    EXPECT_EQ(layer->blend, BlendMode::multiply);

    auto group = std::make_shared<GroupLayer>();
    group->blend = BlendMode::screen;
    // A group is treated differently from a raster layer: its blend mode is carried over to the
    // copy and not reset to normal.
    EXPECT_EQ(Thumbnails::thumbnailClone(*group)->blend, BlendMode::screen);
}

TEST(LayerThumbnailsTest, RendersDueRowsAndDeliversOnTheMainThread) {
    LayerThumbnails thumbs;
    QSignalSpy ready(&thumbs, &LayerThumbnails::thumbnailReady);
    bool offMain = false;
    // A direct connection runs the slot on whichever thread emits the signal, so an emission from
    // the worker would set the flag. An automatic connection would pass the call to the main
    // thread and hide it.
    QObject::connect(&thumbs, &LayerThumbnails::thumbnailReady, &thumbs,
                     [&] { offMain |= QThread::currentThread() != QCoreApplication::instance()->thread(); },
                     Qt::DirectConnection);

    auto painted = thumbRaster(1);
    painted->pixels->fill(RectI(0, 0, 1000, 500), 0xFFFF0000u);
    painted->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    auto adjustment = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("levels"));
    adjustment->id = 2;
    adjustment->mask = std::make_shared<Tiles>(0xFF808080u);
    const std::vector<LayerPtr> rows = {adjustment, painted};

    thumbs.refresh(1000, 500, rows);
    // Three jobs: the mask of the adjustment layer, and both the mask and the pixels of the
    // painted one.
    EXPECT_EQ(thumbs.pending(), 3);
    // A second refresh before anything arrives finds every key recorded.
    thumbs.refresh(1000, 500, rows);
    EXPECT_EQ(thumbs.pending(), 3);
    // The results arrive during this wait, so the spy and the stored pictures can only be checked
    // after it.
    ASSERT_TRUE(thumbs.waitForIdle(20000));
    EXPECT_FALSE(offMain);

    // Adjustment layers get a mask picture but no layer picture.
    EXPECT_EQ(readyIds(ready, true), (std::vector<int64_t>{2, 1}));
    EXPECT_EQ(readyIds(ready, false), (std::vector<int64_t>{1}));
    EXPECT_TRUE(thumbs.thumb(2).isNull());
    // There is no entry at all for the adjustment layer, which a null image alone would not prove.
    EXPECT_EQ(thumbs.thumbs().count(2), 0u);
    const QImage layerPicture = thumbs.thumb(1), maskPicture = thumbs.maskThumb(1);
    // For 1000 x 500 the layer is reduced by 16 with sizes rounded up, while the mask is sampled
    // every 15 pixels with sizes rounded down, so the two pictures differ in size.
    EXPECT_EQ(layerPicture.size(), QSize(63, 32));
    EXPECT_EQ(maskPicture.size(), QSize(66, 33));
    EXPECT_EQ(layerPicture.pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(maskPicture.pixel(10, 10), 0xFFFFFFFFu);
    // Nothing was painted on this mask, so the grey is the default colour its tiles were created
    // with.
    EXPECT_EQ(thumbs.maskThumb(2).pixel(0, 0), 0xFF808080u);

    // Nothing changed: nothing is queued.
    thumbs.refresh(1000, 500, rows);
    EXPECT_EQ(thumbs.pending(), 0);
}

TEST(LayerThumbnailsTest, PaintingRendersTheLayerAndItsGroupsOnly) {
    LayerThumbnails thumbs;
    auto child = thumbRaster(1);
    auto other = thumbRaster(2);
    auto group = std::make_shared<GroupLayer>();
    group->id = 3;
    group->children = {other, child};
    auto outer = std::make_shared<GroupLayer>();
    outer->id = 4;
    outer->children = {group};
    const std::vector<LayerPtr> rows = {outer, group, child, other};
    thumbs.refresh(64, 64, rows);
    // One picture for each of the four rows; none of them has a mask.
    EXPECT_EQ(thumbs.pending(), 4);
    ASSERT_TRUE(thumbs.waitForIdle(20000));

    // The spy is created after the first round, so it records only what the later changes cause.
    QSignalSpy ready(&thumbs, &LayerThumbnails::thumbnailReady);
    child->pixels->set(1, 1, 0xFF00FF00u);
    thumbs.refresh(64, 64, rows);
    ASSERT_TRUE(thumbs.waitForIdle(20000));
    // The painted child changes its own key, and each enclosing group includes that key in its
    // own. The sibling with id 2 is in the same group but keeps its key, so it is not rendered
    // again.
    EXPECT_EQ(readyIds(ready, false), (std::vector<int64_t>{4, 3, 1}));

    ready.clear();
    child->name = "Other name";
    thumbs.refresh(64, 64, rows);
    EXPECT_EQ(thumbs.pending(), 0);

    child->opacity = 0.5;
    thumbs.refresh(64, 64, rows);
    ASSERT_TRUE(thumbs.waitForIdle(20000));
    // Both enclosing groups show the child's opacity; the child's own picture does not.
    EXPECT_EQ(readyIds(ready, false), (std::vector<int64_t>{4, 3}));
}

TEST(LayerThumbnailsTest, RendersWaitWhileAJobWorksAndAWaitingOneGivesWayToANewerOne) {
    LayerThumbnails thumbs;
    auto layer = thumbRaster(9);
    layer->pixels->fill(RectI(0, 0, 40, 20), 0xFFFF0000u);
    // Raising the counter stands in for a running job. It is shared by the whole program, so it
    // must be lowered again before the test ends, and no fatal assertion stands between the two
    // lines.
    ++BusySheet::working;
    thumbs.refresh(40, 20, {layer});
    // However long the job works, nothing is rendered meanwhile.
    EXPECT_FALSE(thumbs.waitForIdle(150));
    EXPECT_EQ(thumbs.rendered(), 0);
    layer->pixels->fill(RectI(0, 0, 40, 20), 0xFF0000FFu);
    // The new fill changed the layer's key, so this queues a second render while the first is
    // still held back.
    thumbs.refresh(40, 20, {layer});
    --BusySheet::working;
    ASSERT_TRUE(thumbs.waitForIdle(20000));
    // Only the newer picture was made.
    EXPECT_EQ(thumbs.rendered(), 1);
    EXPECT_EQ(thumbs.thumb(9).pixel(20, 10), 0xFF0000FFu);
}

TEST(LayerThumbnailsTest, StaleResultIsDroppedAndTheNewerOneShown) {
    LayerThumbnails thumbs;
    QSignalSpy ready(&thumbs, &LayerThumbnails::thumbnailReady);
    auto layer = thumbRaster(7);
    layer->pixels->fill(RectI(0, 0, 50, 30), 0xFFFF0000u);
    {
        // The gate has to be in place before the first refresh, otherwise the worker could finish
        // the red picture before the layer changes.
        WorkerGate gate(thumbs.worker());
        thumbs.refresh(50, 30, {layer});
        // The content changes again before the first render has run.
        layer->pixels->fill(RectI(0, 0, 50, 30), 0xFF0000FFu);
        thumbs.refresh(50, 30, {layer});
        // A superseded job still counts as pending until the worker has reached it, so both are
        // counted here although only one will render.
        EXPECT_EQ(thumbs.pending(), 2);
    }
    ASSERT_TRUE(thumbs.waitForIdle(20000));
    EXPECT_EQ(readyIds(ready, false), (std::vector<int64_t>{7}));
    // The first job was superseded before it ran: only the newer picture was made.
    EXPECT_EQ(thumbs.rendered(), 1);
    EXPECT_EQ(thumbs.thumb(7).pixel(25, 15), 0xFF0000FFu);
    // The key stored beside the picture is the one it was rendered for, which is what the next
    // refresh compares against.
    EXPECT_EQ(thumbs.thumbs().at(7).key, Thumbnails::signature(*layer));

    // Results of renders queued before a clear belong to another document.
    ready.clear();
    {
        WorkerGate gate(thumbs.worker());
        layer->pixels->set(0, 0, 0xFF00FF00u);
        thumbs.refresh(50, 30, {layer});
        // The job is already queued when the clear comes. It still has to drain once the gate
        // opens, but it may neither emit the signal nor put an entry back.
        thumbs.clear();
    }
    ASSERT_TRUE(thumbs.waitForIdle(20000));
    EXPECT_EQ(ready.count(), 0);
    EXPECT_TRUE(thumbs.thumbs().empty());
}

TEST(LayerThumbnailsTest, KeepsTheShownPictureWhileANewOneRenders) {
    LayerThumbnails thumbs;
    auto layer = thumbRaster(3);
    layer->pixels->fill(RectI(0, 0, 50, 30), 0xFFFF0000u);
    thumbs.refresh(50, 30, {layer});
    ASSERT_TRUE(thumbs.waitForIdle(20000));
    WorkerGate gate(thumbs.worker());
    layer->pixels->fill(RectI(0, 0, 50, 30), 0xFF0000FFu);
    thumbs.refresh(50, 30, {layer});
    // The new render is queued but cannot run, so the red picture must still be there; dropping it
    // at the refresh would leave the row blank until the new one arrived.
    EXPECT_EQ(thumbs.thumb(3).pixel(1, 1), 0xFFFF0000u);
    // Opened before the wait, since the queued render could not finish behind a closed gate and
    // the wait would time out.
    gate.release();
    ASSERT_TRUE(thumbs.waitForIdle(20000));
    EXPECT_EQ(thumbs.thumb(3).pixel(1, 1), 0xFF0000FFu);
}

TEST(LayerThumbnailsTest, PanelDestroyedWhileWorkIsQueued) {
    std::vector<LayerPtr> rows;
    // Twelve large layers, each with a mask, make 24 jobs, so there is plenty of work left when
    // the panel is deleted.
    for (int64_t i = 1; i <= 12; ++i) {
        auto layer = thumbRaster(i);
        layer->pixels->fill(RectI(0, 0, 1500, 1000), 0xFF000000u | uint32_t(i * 20));
        layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
        rows.push_back(layer);
    }
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "a render running" : "the worker held up");
        auto* panel = new QWidget;
        // The thumbnails are a child of the panel, so deleting the panel destroys them as well.
        auto* thumbs = new LayerThumbnails(panel);
        int delivered = 0;
        QObject::connect(thumbs, &LayerThumbnails::thumbnailReady, [&delivered] { ++delivered; });
        if (running) {
            thumbs->refresh(1500, 1000, rows);
            // Let the first jobs start and post results that arrive after the panel is gone.
            QThread::msleep(30);
            delete panel;
        } else {
            auto gate = std::make_unique<WorkerGate>(thumbs->worker());
            thumbs->refresh(1500, 1000, rows);
            // The worker is freed from another thread while the panel waits for it.
            std::thread opener([&gate] {
                QThread::msleep(50);
                gate->release();
            });
            // The delete waits for the worker on this thread, so nothing here could open the gate
            // meanwhile; that is why another thread does it.
            delete panel;
            // The thread uses the gate by reference, so it has to finish before the gate leaves
            // its scope.
            opener.join();
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 100) QCoreApplication::processEvents();
        EXPECT_EQ(delivered, 0);
    }
}
