// Opens damaged and hostile native documents. Input starting with '{' is used as
// "document.json" beside a fixed set of small entries (so the record readers meet
// every kind of value); anything else is opened as the whole file. A load must end
// in a document or a ZipError, within the memory budget, and a loaded document
// must save and load again.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorPlatform/Memory.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> tiles(int32_t count, uint32_t background, uint32_t colour) {
    std::vector<uint8_t> out(8);
    std::memcpy(out.data(), &count, 4);
    std::memcpy(out.data() + 4, &background, 4);
    for (int32_t k = 0; k < count; ++k) {
        size_t at = out.size();
        out.resize(at + 8 + 262144);
        int32_t key[2] = {k, -k};
        std::memcpy(out.data() + at, key, 8);
        for (size_t i = 0; i < 65536; ++i) std::memcpy(out.data() + at + 8 + 4 * i, &colour, 4);
    }
    return out;
}

const fs::path& folder() {
    static const fs::path f = [] {
        fs::path p = fs::temp_directory_path() / ("fuzz-vintorfile-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    // Registered after f is made, so it runs before f is destroyed.
    static const int cleanup = std::atexit([] {
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    });
    (void)cleanup;
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // 512 tiles (128 MiB) of allowance, far inside the fuzzer's memory limit.
    platform::setPhysicalMemoryForTesting(uint64_t(256) << 20);
    fs::path in = folder() / "in.vcpic";
    if (size > 0 && data[0] == '{') {
        // Stored, so each run spends its time reading rather than packing.
        static const std::vector<ZipSource> fixed = {
            ZipSource("px/1.bin", false, tiles(1, 0, 0xFF336699)),
            ZipSource("mask/1.bin", false, tiles(1, 0xFFFFFFFF, 0xFF000000)),
            ZipSource("px/2.bin", false, tiles(2, 0, 0x80FF0000)),
            ZipSource("channel/0.bin", false, tiles(0, 0xFF000000, 0)),
            ZipSource("smart/0.data", false, std::vector<uint8_t>{1, 2, 3}),
            ZipSource("lut/3.bin", false, std::vector<uint8_t>{2, 0, 0, 0}),
        };
        std::vector<ZipSource> entries = {ZipSource("document.json", false, std::vector<uint8_t>(data, data + size))};
        entries.insert(entries.end(), fixed.begin(), fixed.end());
        ZipWriter::write(entries, in);
    } else {
        FILE* f = std::fopen(in.c_str(), "wb");
        if (!f) std::abort();
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::shared_ptr<Document> doc;
    try {
        doc = VintorFile::load(in);
    } catch (const ZipError&) {
        return 0;
    }
    // What was read writes out and reads back.
    fs::path out = folder() / "out.vcpic";
    VintorFile::save(*doc, out);
    auto again = VintorFile::load(out);
    if (again->width() != doc->width() || again->layers.size() != doc->layers.size()) {
        std::fprintf(stderr, "FuzzVintorFile: the saved document reads back differently\n");
        std::abort();
    }
    return 0;
}
