// Qt's own GIF reader is a decoder written apart from ours: what our writer
// puts in a file must read back the same through both.

#include "VintorEngine/Files/Gif.hpp"

#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using namespace vintor;

namespace {

TEST(GifQt, QtReadsThePixelsOurReaderReads) {
    if (!QImageReader::supportedImageFormats().contains("gif")) GTEST_SKIP() << "this Qt has no GIF reader";

    // Smooth ramps with noise: far more than 256 colours, so the palette is cut and
    // dithered, and long enough that the string table fills and clears many times.
    const int64_t w = 301, h = 203;
    auto picture = std::make_shared<Bitmap32>(w, h);
    std::mt19937 rng(9);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t r = uint32_t(x * 255 / (w - 1)), g = uint32_t(y * 255 / (h - 1));
            const uint32_t b = uint32_t(128 + 120 * std::sin(double(x + y) / 17)) ^ (rng() & 15);
            // A see-through band across the middle.
            const uint32_t a = (y / 20 == 5) ? 0x40 : 0xFF;
            (*picture)(x, y) = a << 24 | r << 16 | g << 8 | (b & 0xFF);
        }

    const std::vector<uint8_t> file = Gif::encode({Gif::Frame(picture, 0)}, 0, 256, true, true, 0xFFFFFFFFu);
    const Gif::Decoded ours = Gif::decode(file);
    ASSERT_EQ(ours.frames.size(), 1u);
    const Bitmap32& mine = *ours.frames[0].pixels;

    QImage theirs;
    ASSERT_TRUE(theirs.loadFromData(QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())),
                                    "GIF"));
    theirs = theirs.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(theirs.width(), w);
    ASSERT_EQ(theirs.height(), h);

    int64_t seeThrough = 0;
    for (int64_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(theirs.constScanLine(int(y)));
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t a = mine(x, y), b = row[x];
            if ((a >> 24) == 0) {
                ++seeThrough;
                ASSERT_EQ(b >> 24, 0u) << x << ", " << y;
                continue;
            }
            ASSERT_EQ(a, b) << x << ", " << y;
        }
    }
    EXPECT_EQ(seeThrough, w * 20);
}

} // namespace
