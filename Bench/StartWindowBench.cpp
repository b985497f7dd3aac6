// The start window with a full recent list: twelve 1600 x 1200 pictures listed, their
// thumbnails already in the cache, timed from showing the window to a paint of it holding
// the eight recent cards with their thumbnails. The existence checks and the thumbnail
// reads run on their own threads, so the time includes their answers.
// No other program does this work, so there is no peer: the target is absolute (150 ms).

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Shared/Files/RecentThumbs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include "BenchApp.hpp"
#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace vintor;
using Clock = std::chrono::steady_clock;

constexpr int64_t listedPictures = 12, pictureWidth = 1600, pictureHeight = 1200;

bool everyThumbShown(const StartWindow& w) {
    return w.recentCards.size() == 8 && std::all_of(w.recentCards.begin(), w.recentCards.end(), [](const StartCard* c) {
               return !c->imageView->pixmap().isNull();
           });
}

// Serves events until done holds; false when five seconds pass first.
template <class Done>
bool serveUntil(Done&& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 5000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void startWindowOpen(benchmark::State& state) {
    bench::application();
    // Settings and cache of our own, never the user's.
    static QTemporaryDir home;
    const std::string root = home.path().toStdString();
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    UserDefaults::resetStandardForTesting();
    RecentThumbs::setFolder({});

    const Bitmap32 photo(pictureWidth, pictureHeight, bench::photoPicture(pictureWidth, pictureHeight, 1));
    const std::vector<uint8_t> png = RecentThumbs::png(photo);
    RecentFiles::clear();
    for (int64_t i = 0; i < listedPictures; ++i) {
        const std::string file = root + "/Picture " + std::to_string(i) + ".png";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        RecentFiles::add(file);
    }
    // The thumbnails made and kept before any timing.
    int64_t answered = 0;
    for (const std::string& file : RecentFiles::list()) RecentThumbs::get(file, [&](auto) { ++answered; });
    if (!serveUntil([&] { return answered == listedPictures; })) {
        state.SkipWithError("thumbnails were not made");
        return;
    }
    for (const std::string& file : RecentFiles::list())
        if (!RecentThumbs::cached(file)) {
            state.SkipWithError("a thumbnail is not in the cache");
            return;
        }

    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        StartWindow::showNow();
        StartWindow& w = *StartWindow::shown;
        if (!serveUntil([&] { return everyThumbShown(w); })) {
            state.SkipWithError("the recent cards or their thumbnails did not arrive");
            return;
        }
        const QPixmap painted = w.grab();
        const Clock::time_point end = Clock::now();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        w.hide();
        QApplication::processEvents();
    }
    state.counters["recent_cards"] = 8;
    RecentFiles::clear();
}

BENCHMARK(startWindowOpen)->Name("start_window_open")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
