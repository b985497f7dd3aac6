// Recovery copies, written as the application writes them: through Recovery::Writer (one thread
// at idle priority, packing inside a oneTBB arena of one) and Run::write (the note, then the
// native document at zlib level 1, each through the safe writer) into a temporary folder.
//   recovery_copy  the native benchmark's eight photo-like 6000 x 4000 layers: the copy's own
//                  time, from handing it to the writer to its end, against Info-ZIP "zip -1"
//                  packing the same entry bytes (one thread each); and pen_to_screen's stroke
//                  painted while copies are being written, its sample-to-screen times as
//                  pen_p95_ms and pen_max_ms (the target is the same as pen_to_screen's), beside
//                  the same stroke painted just before with no copy (pen_alone_p95_ms), so a
//                  busy machine shows in both.
// The stroke paints its own picture; the copy is of another, so the two share processors,
// caches and memory bandwidth but no tiles.

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Shared/Files/RecoveryFiles.hpp"
#include "VintorPicture/Shared/Files/RecoveryWriter.hpp"

#include "NativeDocument.hpp"
#include "PenStroke.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vintor;
namespace fs = std::filesystem;

const fs::path folder = "/tmp/vintor-bench-recovery";
const fs::path copiesFolder = folder / "Recovery";
// The copy's entries as plain files, for the zip peer.
const fs::path entriesFolder = folder / "entries";
const fs::path peerZip = folder / "peer.zip";
const std::string copyId = "0123456789abcdef";

struct Setup {
    std::unique_ptr<Document> doc;
    std::unique_ptr<Recovery::Run> run;
    std::string error;
};

// Done once: the document and its entry files.
Setup& setup() {
    static Setup s = [] {
        Setup s;
        try {
            fs::remove_all(folder);
            s.doc = bench::native::makeDocument();
            bench::native::writeEntries(*s.doc, entriesFolder);
            s.run = std::make_unique<Recovery::Run>(copiesFolder);
        } catch (const std::exception& e) {
            s.error = e.what();
        }
        return s;
    }();
    return s;
}

// Hands the writer one job that writes copies of doc, at least one and then again while more
// is true; failed holds the first failure. False when the writer refused it.
bool startCopies(Recovery::Writer& writer, const Setup& s, const std::atomic<bool>& more,
                 std::atomic<int>& copies, std::string& failed) {
    return writer.start([&s, &more, &copies, &failed] {
        try {
            do {
                Recovery::Note note;
                note.name = "Photos";
                s.run->write(copyId, *s.doc, note);
                ++copies;
            } while (more);
        } catch (const std::exception& e) {
            failed = e.what();
        }
    });
}

void recoveryCopy(benchmark::State& state) {
    Setup& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    bench::PenStroke stroke;
    Recovery::Writer writer;
    constexpr auto patience = std::chrono::minutes(10);
    for (auto _ : state) {
        std::atomic<bool> more{false};
        std::atomic<int> copies{0};
        std::string failed;

        // The copy alone.
        const auto start = bench::CanvasClock::now();
        if (!startCopies(writer, s, more, copies, failed) || !writer.waitFor(patience) || !failed.empty()) {
            state.SkipWithError(failed.empty() ? "the copy did not finish" : failed.c_str());
            break;
        }
        state.SetIterationTime(bench::secondsBetween(start, bench::CanvasClock::now()));

        const std::vector<double> alone = stroke.run();

        // The stroke while copies are written, one after another until it ends.
        more = true;
        copies = 0;
        if (!startCopies(writer, s, more, copies, failed)) {
            state.SkipWithError("the writer refused the copies");
            break;
        }
        const std::vector<double> latencies = stroke.run();
        more = false;
        if (!writer.waitFor(patience) || !failed.empty()) {
            state.SkipWithError(failed.empty() ? "the copies did not finish" : failed.c_str());
            break;
        }
        state.counters["pen_p95_ms"] = bench::percentile(latencies, 0.95) * 1e3;
        state.counters["pen_max_ms"] = bench::percentile(latencies, 1.0) * 1e3;
        state.counters["pen_alone_p95_ms"] = bench::percentile(alone, 0.95) * 1e3;
        // Copies begun while the stroke was painted; the last ends after it.
        state.counters["stroke_copies"] = double(copies.load());
    }
    if (state.error_occurred()) return;
    state.counters["bytes"] = double(fs::file_size(s.run->copyPath(copyId)));
    state.SetLabel("peer=peer_zip_save " + entriesFolder.string() + " " + peerZip.string() + " -1");
}

BENCHMARK(recoveryCopy)->Name("recovery_copy")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
