// File > Automate > Batch playing a recorded action of three steps (Invert, Gaussian Blur of
// radius 2, Image Size to 50 % bicubic) on 50 photo-like 4000 x 3000 JPEGs, each picture in
// its own window (the application on Qt's offscreen screen) and saved as JPEG quality 90,
// timed end to end; against ImageMagick's mogrify doing the same to the same files. The
// pictures are made once, untimed. So that both are known to do the same work, mogrify is
// run once more on the first picture alone, untimed, and "mean_abs_diff" is how far our
// result lies from its result, in levels of 0 to 255 a channel.

#include "BenchApp.hpp"
#include "BenchPatterns.hpp"
#include "peers/Spawn.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"
#include "VintorPicture/Window/BatchWindows.hpp"
#include "VintorPlatform/ImageCodecs.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace vintor;
namespace fs = std::filesystem;

constexpr int64_t batchPictures = 50, batchWidth = 4000, batchHeight = 3000, batchQuality = 90;
// Our result and mogrify's differ by about 0.6 of a level on average (8 bits a channel against
// 16, two JPEG encoders); leaving the blur out or halving its radius comes to over 1, leaving
// the inversion out to far more.
constexpr double batchMostDifference = 1;

// Kept after the run: the peer program reads the pictures once this program has ended.
const fs::path batchFolder = fs::temp_directory_path() / "vintor-bench-batch";
const fs::path batchSource = batchFolder / "pictures";
const fs::path batchOurs = batchFolder / "ours";
const fs::path batchPeer = batchFolder / "peer";
const fs::path batchCheck = batchFolder / "check";

std::string batchName(int64_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo%02lld.jpg", static_cast<long long>(i + 1));
    return name;
}

// Removes what the folder holds, leaving it empty.
void batchEmpty(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

// Each picture a scene of its own, written by our JPEG writer; on a few threads, as it is
// only the setting up.
void makeBatchPictures() {
    batchEmpty(batchSource);
    const int64_t threads = std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, 6);
    std::vector<std::exception_ptr> errors(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int64_t t = 0; t < threads; ++t)
        workers.emplace_back([t, threads, &errors] {
            try {
                for (int64_t i = t; i < batchPictures; i += threads) {
                    const std::vector<uint32_t> pixels =
                        bench::photoPicture(batchWidth, batchHeight, static_cast<uint32_t>(i + 1));
                    ImageFiles::writeFile(batchSource / batchName(i),
                                          ImageCodecs::encodeJpeg(pixels.data(), batchWidth, batchHeight, 72, 92));
                }
            } catch (...) {
                errors[static_cast<size_t>(t)] = std::current_exception();
            }
        });
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

ActionStepPtr batchStep(const std::string& kind, const std::string& title, JSON::Object params) {
    auto step = std::make_shared<ActionStep>();
    step->kind = kind;
    step->title = title;
    step->params = JSON::object(std::move(params));
    return step;
}

// As the recorder writes the three steps: Invert as an adjustment applied at once (the
// player runs it straight, where its menu step looks its item up in the menus first).
PictureActionPtr batchAction() {
    auto action = std::make_shared<PictureAction>();
    action->name = "Invert, blur and halve";
    action->steps = {
        batchStep("adjust", "Invert", {{"kind", JSON::string("invert")}}),
        batchStep("filter", "Gaussian Blur",
                  {{"id", JSON::string("gaussian")}, {"v", JSON::array(JSON::Array{JSON::real(2)})}}),
        batchStep("imagesize", "Image Size",
                  {{"w", JSON::integer(batchWidth / 2)},
                   {"h", JSON::integer(batchHeight / 2)},
                   {"q", JSON::string("Bicubic")},
                   {"dpi", JSON::real(72)},
                   {"keep", JSON::boolean(true)}}),
    };
    return action;
}

// The application with the real batch windows, its settings kept away from the user's.
void batchApplication() {
    bench::application();
    static QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    BatchSheet::install();
}

std::string batchLog() {
    std::ifstream in(batchOurs / "Batch log.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Mean absolute difference over the colour channels of two pictures of the same size.
double meanAbsDifference(const Bitmap32& a, const Bitmap32& b) {
    uint64_t sum = 0;
    for (int64_t i = 0; i < a.count(); ++i)
        for (int c = 0; c < 3; ++c) {
            const int va = int(a.px[i] >> (8 * c) & 0xFF), vb = int(b.px[i] >> (8 * c) & 0xFF);
            sum += uint64_t(std::abs(va - vb));
        }
    return double(sum) / double(a.count() * 3);
}

// mogrify on the first picture alone, with the benchmark's options, against our result for
// it; a negative number when mogrify cannot be run here.
double differenceFromMogrify(std::string& failure) {
    batchEmpty(batchCheck);
    const std::string name = batchName(0);
    const bool ran = bench::runProgram({"mogrify", "-negate", "-blur", "0x2", "-filter", "Catrom", "-resize", "50%",
                                        "-quality", std::to_string(batchQuality), "-path", batchCheck.string(),
                                        (batchSource / name).string()},
                                       nullptr, true);
    if (!ran) return -1;
    const ImageFiles::ReadPicture ours = ImageFiles::read(batchOurs / name);
    const ImageFiles::ReadPicture theirs = ImageFiles::read(batchCheck / name);
    if (ours.bitmap->w != batchWidth / 2 || ours.bitmap->h != batchHeight / 2)
        failure = "our result is " + std::to_string(ours.bitmap->w) + " x " + std::to_string(ours.bitmap->h);
    else if (theirs.bitmap->w != ours.bitmap->w || theirs.bitmap->h != ours.bitmap->h)
        failure = "mogrify's result is of another size than ours";
    return failure.empty() ? meanAbsDifference(*ours.bitmap, *theirs.bitmap) : -1;
}

void batch_50(benchmark::State& state) {
    static std::string setupError;
    static bool made = false;
    if (!made) {
        made = true;
        try {
            makeBatchPictures();
            batchApplication();
            if (!Batch::windows) setupError = "the batch windows were not installed";
        } catch (const std::exception& error) {
            setupError = error.what();
        }
    }
    if (!setupError.empty()) {
        state.SkipWithError(setupError.c_str());
        return;
    }
    BatchOptions options;
    options.action = batchAction();
    options.source = batchSource;
    options.destination = batchOurs;
    options.format = ".jpg";
    options.quality = batchQuality;
    for (auto _ : state) {
        std::string failure;
        double seconds = 0;
        try {
            batchEmpty(batchOurs);
            const auto start = std::chrono::steady_clock::now();
            const BatchResult result = Batch::runBatch(options, nullptr);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (result.done != batchPictures || result.failed != 0 || result.cancelled)
                failure = std::to_string(result.done) + " saved, " + std::to_string(result.failed) +
                          " could not be done" + (result.cancelled ? ", stopped" : "") + ": " + batchLog();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        QApplication::processEvents();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["per_picture"] = seconds / double(batchPictures);
    }
    if (state.error_occurred()) return;
    // Once: every repetition plays the same action on the same pictures.
    static std::string failure;
    static const double difference = [] {
        try {
            const double found = differenceFromMogrify(failure);
            if (found < 0 && failure.empty())
                std::fputs("batch_50: mogrify could not be run, so the results were not compared\n", stderr);
            return found;
        } catch (const std::exception& error) {
            failure = error.what();
            return -1.0;
        }
    }();
    if (failure.empty() && difference > batchMostDifference)
        failure = "our result differs from mogrify's by " + std::to_string(difference) + " levels on average";
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    if (difference >= 0) state.counters["mean_abs_diff"] = difference;
    state.counters["pictures"] = double(batchPictures);
    state.SetLabel("peer=peer_mogrify " + batchSource.string() + " " + batchPeer.string());
}
BENCHMARK(batch_50)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
