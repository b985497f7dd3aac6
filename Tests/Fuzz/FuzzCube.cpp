// Reads any bytes as ".cube" text (whole, line by line and from a file) and
// as the binary form. Whatever reads must be a sound table that writes out
// and reads back as itself, and the text and file readers must agree.

#include "VintorEngine/Pixels/Lut3D.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "FuzzInput.hpp"

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzCube", what); }

const std::filesystem::path& inputPath() { return fuzz::inputPath("fuzz-cube-", ".cube"); }

void writeInput(const uint8_t* data, size_t size) { fuzz::writeInput(inputPath(), data, size, "FuzzCube"); }

// A table as every reader must give it: its size in range, its values in 0...1.
void checkSound(const Lut3D& t) {
    check(t.n >= 2 && t.n <= Lut3D::maxSize, "size in range");
    check(t.data.size() == size_t(t.n * t.n * t.n * 3), "value count");
    for (float v : t.data) check(v >= 0.0f && v <= 1.0f, "values in 0...1");
    for (uint32_t pixel : {0x00000000u, 0xFFFFFFFFu, 0x80402010u, 0x7F7F8081u})
        check((t.apply(pixel) & 0xFF000000u) == (pixel & 0xFF000000u), "alpha kept");
}

void checkWritesBack(const Lut3D& t) {
    std::vector<uint8_t> bytes = t.toBytes();
    auto again = Lut3D::fromBytes(bytes.data(), bytes.size(), t.name);
    check(again && again->n == t.n && again->data == t.data, "binary form reads back the same");
    auto text = Lut3D::parseCube(t.toCube(), t.name);
    check(text && text->n == t.n, "cube text reads back");
    for (size_t i = 0; i < t.data.size(); ++i)
        check(std::fabs(text->data[i] - t.data[i]) <= 5.1e-7f, "cube text keeps six decimals");
}

bool sameTable(const std::shared_ptr<const Lut3D>& a, const std::shared_ptr<const Lut3D>& b) {
    if (!a || !b) return !a && !b;
    return a->n == b->n && a->data == b->data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto whole = Lut3D::parseCube(text, "fuzz");
    if (whole) {
        checkSound(*whole);
        checkWritesBack(*whole);
    }

    // Fed line by line at LF only, as a document's inline text might be.
    Lut3D::CubeReader reader;
    for (size_t start = 0; start <= size;) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = size;
        if (!reader.take(text.substr(start, end - start))) break;
        start = end + 1;
    }
    if (auto lines = reader.finish("fuzz")) checkSound(*lines);

    // The file reader splits lines at LF and CR only and drops a leading
    // byte-order mark; without those the two readers must agree.
    writeInput(data, size);
    auto file = Lut3D::parseCubeFile(inputPath(), "fuzz");
    if (file) checkSound(*file);
    bool otherBreaks = text.find("\xC2\x85") != std::string_view::npos ||
                       text.find("\xE2\x80\xA8") != std::string_view::npos ||
                       text.find("\xE2\x80\xA9") != std::string_view::npos || text.starts_with("\xEF\xBB\xBF");
    if (!otherBreaks && size <= (size_t(1) << 20)) check(sameTable(whole, file), "text and file readers agree");

    if (auto binary = Lut3D::fromBytes(data, size, "fuzz")) {
        checkSound(*binary);
        checkWritesBack(*binary);
    }
    return 0;
}
