// Opening a picture in a process that runs out of memory part way: each reader
// gives the one sentence about memory, and no document comes back.

#include "Psd/PsdFile.hpp"
#include "Sanitizers.hpp"
#include "TempFolder.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/Bmp.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPlatform/ImageCodecs.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

// Every picture here is 4000 x 3000: 48 MB once decoded, far more than the
// room left to the reader, yet quick to make and small as a file.
constexpr int64_t memoryWidth = 4000;
constexpr int64_t memoryHeight = 3000;
constexpr int64_t memoryRoom = int64_t(16) << 20;

// One colour over the whole picture, as the encoders take it.
std::vector<uint32_t> memoryPixels() { return std::vector<uint32_t>(size_t(memoryWidth * memoryHeight), 0xFF336699u); }

std::vector<uint8_t> memoryPng() {
    const std::vector<uint32_t> px = memoryPixels();
    return ImageCodecs::encodePng(px.data(), memoryWidth, memoryHeight, 72);
}

std::vector<uint8_t> memoryJpeg() {
    const std::vector<uint32_t> px = memoryPixels();
    return ImageCodecs::encodeJpeg(px.data(), memoryWidth, memoryHeight, 72, 80);
}

std::vector<uint8_t> memoryTiff() {
    const std::vector<uint32_t> px = memoryPixels();
    return ImageCodecs::encodeTiff(px.data(), memoryWidth, memoryHeight, 72);
}

// An empty file where this computer cannot write HEIC: that case is then skipped.
std::vector<uint8_t> memoryHeic() {
    if (!ImageCodecs::canEncodeHeic()) return {};
    const std::vector<uint32_t> px = memoryPixels();
    return ImageCodecs::encodeHeic(px.data(), memoryWidth, memoryHeight, 50, 72);
}

// Stored whole, so the room runs out already for the file's bytes.
std::vector<uint8_t> memoryBmp() {
    const std::vector<uint32_t> px = memoryPixels();
    return Bmp::encode(px.data(), memoryWidth, memoryHeight, 72);
}

std::vector<uint8_t> memoryGif() {
    auto frame = std::make_shared<Bitmap32>(memoryWidth, memoryHeight);
    frame->fill(0xFF336699u);
    return Gif::encode({Gif::Frame(frame, 0.1)}, 0, 4, false, false, 0xFFFFFFFFu);
}

// A flat Photoshop file whose merged image is one grey, packed as runs.
std::vector<uint8_t> memoryPsd() {
    std::vector<uint8_t> b;
    auto u16 = [&b](uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); };
    auto u32 = [&](uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); };
    b.insert(b.end(), {'8', 'B', 'P', 'S'});
    u16(1);
    b.insert(b.end(), 6, 0);
    u16(3);
    u32(uint32_t(memoryHeight));
    u32(uint32_t(memoryWidth));
    u16(8);
    u16(3);
    u32(0);
    u32(0);
    u32(0);
    // One row: runs of 128 samples, then the rest.
    std::vector<uint8_t> row;
    int64_t left = memoryWidth;
    while (left > 0) {
        const int64_t n = std::min<int64_t>(left, 128);
        row.push_back(uint8_t(257 - n));
        row.push_back(200);
        left -= n;
    }
    u16(1);
    for (int64_t i = 0; i < 3 * memoryHeight; ++i) u16(uint32_t(row.size()));
    for (int64_t i = 0; i < 3 * memoryHeight; ++i) b.insert(b.end(), row.begin(), row.end());
    return b;
}

// As many one-pixel layers as a Photoshop file may hold: each is small, but
// together they need far more than the room left.
std::vector<uint8_t> memoryPsdLayers() {
    psdtest::PsdFile f;
    f.width = f.height = 4;
    f.layers.reserve(32'767);
    for (int i = 0; i < 32'767; ++i)
        f.layers.push_back(psdtest::PsdLayerSpec::solid("Dot", i % 4, i / 4 % 4, 1, 1, {10, 20, 30}));
    return f.build();
}

// A native picture of one layer; its tiles alone need three times the room.
std::vector<uint8_t> memoryNative() {
    Document doc(memoryWidth, memoryHeight, 72);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->pixels->fill({0, 0, memoryWidth, memoryHeight}, 0xFF336699u);
    doc.layers = {layer};
    const fs::path path = fs::temp_directory_path() / ("vintor-memory-native-" + std::to_string(::getpid()));
    VintorFile::save(doc, path);
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    fs::remove(path);
    return bytes;
}

// The process's address space now, in bytes.
int64_t memoryInUse() {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return int64_t(pages) * int64_t(::sysconf(_SC_PAGESIZE));
}

// Whether this is the process a death test runs its statement in.
bool memoryInChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

// The files are made by the test's own process, before any limit: the room
// the reader gets must not hold memory left over from making them.
fs::path memoryFolder() {
    const int64_t owner = memoryInChild() ? int64_t(::getppid()) : int64_t(::getpid());
    return fs::temp_directory_path() / ("vintor-memory-" + std::to_string(owner));
}

// Run in a process of its own: leaves the reader only a little room, opens
// the file and ends with 0 and the error's sentence, with 1 when a document
// came back, and with 2 for an error of another kind.
[[noreturn]] void memoryOpen(const fs::path& file) {
    // One thread: a worker started under the limit would fail for its stack.
    tbb::global_control serial(tbb::global_control::max_allowed_parallelism, 1);
    const rlim_t limit = rlim_t(memoryInUse() + memoryRoom);
    const struct rlimit cap = {limit, limit};
    ::setrlimit(RLIMIT_AS, &cap);
    int code = 2;
    std::string said;
    try {
        std::vector<std::string> warnings;
        std::shared_ptr<Document> doc = ImageFiles::open(file, warnings);
        code = doc ? 1 : 2;
        said = "a document came back";
    } catch (const ImageFileError& e) {
        code = e.kind == ImageFileError::Case::tooBig ? 0 : 2;
        said = e.what();
    } catch (const std::exception& e) {
        said = e.what();
    }
    std::fputs(said.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace

TEST(ImageFilesMemory, EveryReaderSaysItRanOutOfMemoryInWords) {
    if (sanitizers::ownMemory) GTEST_SKIP() << "a sanitizer needs more address space than the test leaves";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        std::vector<uint8_t> (*make)();
    } cases[] = {
        {"big.png", memoryPng}, {"big.jpg", memoryJpeg}, {"big.tif", memoryTiff},
        {"big.bmp", memoryBmp}, {"big.gif", memoryGif}, {"big.psd", memoryPsd},
        {"dots.psd", memoryPsdLayers}, {"big.heic", memoryHeic}, {"big.vcpic", memoryNative},
    };
    const fs::path folder = memoryFolder();
    if (!memoryInChild()) {
        fs::create_directories(folder);
        for (const auto& c : cases) {
            const std::vector<uint8_t> bytes = c.make();
            if (bytes.empty()) continue;
            std::ofstream(folder / c.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
    for (const auto& c : cases) {
        // The process running a statement sees the same files, so both skip the same cases.
        if (!fs::exists(folder / c.name)) continue;
        const std::string sentence = std::string(c.name) + " cannot be read: there is not enough memory to open it\\.";
        EXPECT_EXIT(memoryOpen(folder / c.name), ::testing::ExitedWithCode(0), sentence) << c.name;
    }
    if (!memoryInChild()) fs::remove_all(folder);
}
