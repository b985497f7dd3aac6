// The turned frame's own sampler against exact bilinear sampling and against Qt's.
#include "VintorPicture/Canvas/TurnedDraw.hpp"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

using namespace vintor;

namespace {

// Noise with hard steps, smooth runs and alpha from clear to opaque (premultiplied).
std::vector<uint32_t> turnedPattern(int w, int h, bool opaque) {
    // Every call starts from the same seed, so two images of equal size and opacity hold the same
    // pixels and a failure repeats from run to run.
    std::vector<uint32_t> px(size_t(w * h));
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps at 32 bits. Only the top byte is used, for red.
            seed = seed * 1664525u + 1013904223u;
            // Alpha climbs by 7 for each pixel across and 3 for each row, then falls back to 0
            // after 255. At (36, 1) the sum is 255, at (37, 1) it is 262 and gives 6.
            const uint32_t a = opaque ? 255 : (x * 7 + y * 3) % 256;
            // Each channel is multiplied by alpha over 255 and rounded down, so none can exceed
            // alpha and the pixels stay valid premultiplied ones. Green is the smooth run, up 5 a
            // pixel until it wraps at x = 52.
            const uint32_t r = (seed >> 24) * a / 255, g = uint32_t((x * 5) % 256) * a / 255;
            // Blue supplies the hard steps: blocks 9 wide and 7 high that alternate between
            // nothing and full alpha.
            const uint32_t b = ((x / 9 + y / 7) % 2 ? 255 : 0) * a / 255;
            px[size_t(y * w + x)] = a << 24 | r << 16 | g << 8 | b;
        }
    return px;
}

// The exact value: the owner piece's bilinear sample at the point's centre, edges repeated;
// -1 where the centre lies within a hair of a piece's edge (either piece may own it).
std::array<double, 4> exactSample(std::span<const TurnedPiece> pieces, QPointF d, bool& unsure) {
    // Channels are in order of their bits from the lowest: blue, green, red, alpha. A point under
    // no piece stays at four zeros, which is clear.
    std::array<double, 4> out{0, 0, 0, 0};
    unsure = false;
    for (const TurnedPiece& p : pieces) {
        const double eps = 1e-3;
        const double l = double(p.covers.x), t = double(p.covers.y), r = double(p.covers.right()), b = double(p.covers.bottom());
        // The distance is to the whole line through an edge, not just to the edge itself, so a
        // point beside a piece but level with its border is marked unsure too.
        if (std::abs(d.x() - l) < eps || std::abs(d.x() - r) < eps || std::abs(d.y() - t) < eps || std::abs(d.y() - b) < eps)
            unsure = true;
        // Left and top belong to the piece, right and bottom do not, so a point on a shared edge
        // has one owner rather than two or none.
        if (d.x() < l || d.x() >= r || d.y() < t || d.y() >= b) continue;
        const double k = std::ldexp(1.0, -p.shift);
        // Taking off 0.5 puts pixel centres on whole numbers. With shift 1 and both corners at 0,
        // a document x of 5 gives 5 * 0.5 - 0.5 = 2, exactly pixel 2, while 0.4 gives -0.3 and is
        // held at 0, which repeats the edge.
        const double u = std::clamp((d.x() - l) * k + double(p.source.x) - 0.5, double(p.source.x), double(p.source.right() - 1));
        const double v = std::clamp((d.y() - t) * k + double(p.source.y) - 0.5, double(p.source.y), double(p.source.bottom() - 1));
        const int64_t x0 = int64_t(std::floor(u)), y0 = int64_t(std::floor(v));
        // At the last column x0 + 1 would lie outside the source. Its weight is 0 there, but the
        // pixel would still be read, so the index has to be held back.
        const int64_t x1 = std::min(x0 + 1, p.source.right() - 1), y1 = std::min(y0 + 1, p.source.bottom() - 1);
        const double fx = u - double(x0), fy = v - double(y0);
        std::array<double, 4> s{};
        for (int c = 0; c < 4; ++c) {
            auto at = [&](int64_t x, int64_t y) { return double((p.pixels[y * p.stride + x] >> (8 * c)) & 255); };
            s[size_t(c)] = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        }
        // Pieces are laid over each other in list order. The colours already carry their alpha, so
        // what lies beneath is only scaled by what this sample lets through: an opaque sample
        // replaces it, a clear one leaves it whole.
        const double keep = 1 - s[3] / 255;
        for (int c = 0; c < 4; ++c) out[size_t(c)] = s[size_t(c)] + out[size_t(c)] * keep;
    }
    return out;
}

// Both figures are in levels of 0 to 255 for a single channel, alpha included.
struct TurnedError {
    double worst = 0, mean = 0;
};

// Walks the sheet's points, maps each centre back into the document and compares all four channels
// there. Points no piece covers count as well and are expected to be clear.
TurnedError errorAgainstExact(const QImage& image, std::span<const TurnedPiece> pieces, const QTransform& toDocument) {
    TurnedError e;
    int64_t n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            bool unsure = false;
            const std::array<double, 4> want = exactSample(pieces, toDocument.map(QPointF(x + 0.5, y + 0.5)), unsure);
            if (unsure) continue;
            for (int c = 0; c < 4; ++c) {
                const double d = std::abs(double((row[x] >> (8 * c)) & 255) - want[size_t(c)]);
                e.worst = std::max(e.worst, d);
                e.mean += d;
                // Counts channels, not points, so the mean is the error per channel.
                ++n;
            }
        }
    }
    // The floor of 1 avoids a division by zero if every point was skipped.
    e.mean /= double(std::max<int64_t>(n, 1));
    return e;
}

// Draws the same pieces with drawTurned and with QPainter, then measures both against exactSample.
// The same points are skipped for both, so the two errors can be compared directly.
TEST(TurnedDraw, SamplesWithinTwoLevelsOfExactAndCloserThanQt) {
    struct Case {
        double angle, zoom;
        int shift;
        bool opaque;
    };
    // Shrunk and magnified, turned a little and a lot, one level or two; clear parts too.
    const Case cases[] = {{1, 0.6667, 0, true}, {33.3, 0.6667, 0, true}, {45, 0.3333, 1, true},
                          {-71.5, 1.7, 0, false}, {90, 0.9, 0, false}, {12.25, 0.45, 1, false}};
    constexpr int side = 64;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.angle);
        // Four pieces of a 2 x 2 grid meeting edge to edge, one image each.
        std::vector<std::vector<uint32_t>> images;
        std::vector<TurnedPiece> pieces;
        for (int j = 0; j < 4; ++j) {
            // The outer vector may reallocate as it grows, but moving an inner vector keeps its
            // buffer, so the pointers already stored in the pieces stay valid.
            images.push_back(turnedPattern(side, side, k.opaque));
            // A piece at shift 1 stands for twice its own size in the document: 64 pixels cover
            // 128.
            const int64_t span = int64_t(side) << k.shift;
            pieces.push_back({images.back().data(), side, RectI(0, 0, side, side),
                              RectI((j % 2) * span, (j / 2) * span, span, span), k.shift, k.opaque});
        }
        const int w = 160, h = 120;
        const double docSide = double(int64_t(2 * side) << k.shift);
        // QTransform applies the last call first. A document point is moved so the grid's centre
        // is near the origin, then scaled, turned, and put in the middle of the sheet. At zoom
        // 0.6667 the centre (64, 64) becomes (3.3, 1.7), then about (2.2, 1.1), and is turned
        // before (80, 60) is added.
        QTransform toSheet;
        toSheet.translate(w / 2.0, h / 2.0);
        toSheet.rotate(k.angle);
        toSheet.scale(k.zoom, k.zoom);
        toSheet.translate(-docSide / 2 + 3.3, -docSide / 2 + 1.7);
        const QTransform toDocument = toSheet.inverted();
        ASSERT_TRUE(canDrawTurned(pieces, toDocument, w, h));

        // Needs no fill: called without the trailing arguments, drawTurned also writes the points
        // no piece covers, as the next test checks.
        QImage ours(w, h, QImage::Format_ARGB32_Premultiplied);
        // The stride is counted in pixels, hence the division by 4, and the row range leaves out
        // its end.
        drawTurned(reinterpret_cast<uint32_t*>(ours.bits()), ours.bytesPerLine() / 4, w, 0, h, toDocument, pieces);
        QImage qt(w, h, QImage::Format_ARGB32_Premultiplied);
        // QPainter blends onto what is there, so this image must start clear.
        qt.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is read.
            QPainter p(&qt);
            p.setTransform(toSheet);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            for (const TurnedPiece& piece : pieces) {
                // This QImage wraps the piece's pixels without copying them, so `images` must
                // outlive the drawing.
                const QImage image(reinterpret_cast<const uchar*>(piece.pixels), side, side, side * 4,
                                   QImage::Format_ARGB32_Premultiplied);
                p.drawImage(QRectF(double(piece.covers.x), double(piece.covers.y), double(piece.covers.w),
                                   double(piece.covers.h)),
                            image, QRectF(0, 0, side, side));
            }
        }
        const TurnedError mine = errorAgainstExact(ours, pieces, toDocument);
        const TurnedError theirs = errorAgainstExact(qt, pieces, toDocument);
        // Weights cut to 1/256: at most a level off a step of 255, and half a level rounded.
        EXPECT_LE(mine.worst, 2.0);
        EXPECT_LT(mine.worst, theirs.worst);
        EXPECT_LT(mine.mean, 0.3);
        EXPECT_LE(mine.mean, theirs.mean);
    }
}

TEST(TurnedDraw, LeavesPointsNoPieceCoversClearAndDeclinesWhatItCannotDraw) {
    // With a single opaque colour any bilinear weights give that colour back, so the points can be
    // compared for equality without a tolerance.
    std::vector<uint32_t> image(size_t(16 * 16), 0xFF102030u);
    const TurnedPiece piece{image.data(), 16, RectI(0, 0, 16, 16), RectI(0, 0, 16, 16), 0, true};
    QTransform toSheet;
    toSheet.translate(40, 10);
    toSheet.rotate(30);
    const QTransform toDocument = toSheet.inverted();
    ASSERT_TRUE(canDrawTurned({&piece, 1}, toDocument, 80, 60));
    // The fill is neither the piece's colour nor clear, so a point the call failed to write would
    // show.
    std::vector<uint32_t> sheet(size_t(80 * 60), 0xDEADBEEFu);
    drawTurned(sheet.data(), 80, 80, 0, 60, toDocument, {&piece, 1});
    int covered = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const QPointF d = toDocument.map(QPointF(x + 0.5, y + 0.5));
            const bool inside = d.x() >= 0 && d.x() < 16 && d.y() >= 0 && d.y() < 16;
            const uint32_t v = sheet[size_t(y * 80 + x)];
            if (std::abs(d.x()) < 1e-3 || std::abs(d.x() - 16) < 1e-3 || std::abs(d.y()) < 1e-3 || std::abs(d.y() - 16) < 1e-3)
                continue;
            EXPECT_EQ(v, inside ? 0xFF102030u : 0u) << x << "," << y;
            covered += inside;
        }
    // Turning at scale 1 keeps the area, 16 * 16 = 256, and the whole square lies on the sheet.
    // The margin allows for points won or lost along the edges.
    EXPECT_NEAR(covered, 256, 20);
    // One pixel wide, or a shift apart from the picture's size, or too far out: Qt draws it.
    const TurnedPiece thin{image.data(), 16, RectI(0, 0, 1, 16), RectI(0, 0, 1, 16), 0, true};
    EXPECT_FALSE(canDrawTurned({&thin, 1}, toDocument, 80, 60));
    // At shift 0 a source of 16 can only cover 16, not 24.
    const TurnedPiece odd{image.data(), 16, RectI(0, 0, 16, 16), RectI(0, 0, 24, 24), 0, true};
    EXPECT_FALSE(canDrawTurned({&odd, 1}, toDocument, 80, 60));
    // The scale acts first, so the sheet's far corner is read as (80000, 60000) before it is
    // mapped into the document.
    EXPECT_FALSE(canDrawTurned({&piece, 1}, QTransform::fromScale(100, 100) * toDocument, 800, 600));
}

TEST(TurnedDraw, StreamedRowsHoldWhatStoredRowsHold) {
    // Opaque pieces over a clear one, laid over a patterned sheet whose rows are 16-byte
    // aligned (streamed) or a point off (stored), whole or in bands of rows.
    constexpr int side = 48;
    std::vector<std::vector<uint32_t>> images;
    std::vector<TurnedPiece> pieces;
    for (int j = 0; j < 5; ++j) {
        const bool opaque = j != 2;
        images.push_back(turnedPattern(side, side, opaque));
        const int64_t span = int64_t(side) << 1;
        // The fifth piece covers 48 to 144 both ways, over the point (96, 96) where the other four
        // meet.
        const RectI covers = j < 4 ? RectI((j % 2) * span, (j / 2) * span, span, span) : RectI(span / 2, span / 2, span, span);
        pieces.push_back({images.back().data(), side, RectI(0, 0, side, side), covers, 1, opaque});
    }
    const int w = 203, h = 150;
    // A multiple of 4 points is a multiple of 16 bytes, so every row has the alignment of the
    // first. With another stride the offset would no longer decide it.
    const int64_t stride = 212;
    for (const double angle : {0.0, 17.5, 45.0, 90.0, -133.0}) {
        SCOPED_TRACE(angle);
        QTransform toSheet;
        toSheet.translate(w / 2.0, h / 2.0);
        toSheet.rotate(angle);
        toSheet.scale(0.55, 0.55);
        toSheet.translate(-2.0 * side + 0.7, -2.0 * side + 2.1);
        const QTransform toDocument = toSheet.inverted();
        ASSERT_TRUE(canDrawTurned(pieces, toDocument, w, h));
        auto draw = [&](int offset, int band) {
            // The sheet starts `offset` points past a 16-byte boundary.
            std::vector<uint32_t> storage(size_t(stride * h + 8));
            // At most 3 points are skipped to reach the boundary and the offset adds up to 4,
            // which the 8 spare points hold.
            uint32_t* sheet = storage.data();
            while (reinterpret_cast<uintptr_t>(sheet) % 16 != 0) ++sheet;
            sheet += offset;
            // The pattern depends on the index within the sheet and not on the address, so each
            // run starts from the same contents whatever its offset.
            for (int64_t i = 0; i < stride * h; ++i) sheet[i] = 0x80000000u | uint32_t(i * 2654435761u >> 8) % 0x7F7F7Fu;
            // The last band may be short: in bands of 7 it holds rows 147 to 149.
            for (int y = 0; y < h; y += band)
                drawTurned(sheet, stride, w, y, std::min(h, y + band), toDocument, pieces, false);
            return std::vector<uint32_t>(sheet, sheet + stride * h);
        };
        // Offsets 1 and 3 miss the boundary, while 0 and 4 lie on it, since 4 points are 16 bytes.
        const std::vector<uint32_t> stored = draw(1, h);
        EXPECT_EQ(draw(0, h), stored);
        EXPECT_EQ(draw(4, 7), stored);
        EXPECT_EQ(draw(3, 32), stored);
    }
}

TEST(TurnedDraw, ColumnsAndPairsOfRowsHoldWhatRowsHold) {
    // A coarse clear piece beneath finer ones, opaque and clear, one over their meeting point,
    // laid over a patterned sheet of an odd width, all at once or in bands not of eight rows.
    constexpr int side = 40;
    std::vector<std::vector<uint32_t>> images;
    std::vector<TurnedPiece> pieces;
    images.push_back(turnedPattern(side, side, false));
    // At shift 2 its 40 pixels cover 160, the whole grid of finer pieces. It has to come first in
    // the list to lie beneath them.
    pieces.push_back({images.back().data(), side, RectI(0, 0, side, side), RectI(0, 0, side << 2, side << 2), 2, false});
    for (int j = 0; j < 5; ++j) {
        const bool opaque = j != 1 && j != 4;
        images.push_back(turnedPattern(side + j, side, opaque));
        const int64_t span = int64_t(side) << 1;
        const RectI covers = j < 4 ? RectI((j % 2) * span, (j / 2) * span, span, span) : RectI(span / 2, span / 3, span, span);
        // Each finer image is j pixels wider than its source, which starts at column j, so the
        // stride differs from the width and the source need not start at 0.
        pieces.push_back({images.back().data(), side + j, RectI(j, 0, side, side), covers, 1, opaque});
    }
    const int w = 203, h = 150;
    const int64_t stride = 208;
    for (const double angle : {7.0, 30.0, 45.0, 60.0, 89.5, 90.0, 135.0, -100.0, 200.0, 271.0}) {
        SCOPED_TRACE(angle);
        QTransform toSheet;
        toSheet.translate(w / 2.0, h / 2.0);
        toSheet.rotate(angle);
        toSheet.scale(0.7, 0.7);
        toSheet.translate(-80.3, -79.6);
        const QTransform toDocument = toSheet.inverted();
        ASSERT_TRUE(canDrawTurned(pieces, toDocument, w, h));
        std::vector<uint32_t> before(size_t(stride * h));
        for (size_t i = 0; i < before.size(); ++i) before[i] = 0x80000000u | uint32_t(i * 2654435761u >> 8) % 0x7F7F7Fu;
        auto draw = [&](TurnedWalk walk, int band) {
            // Each run needs a fresh copy, because clear pieces blend with the sheet and a second
            // pass would blend with the first.
            std::vector<uint32_t> sheet = before;
            for (int y = 0; y < h; y += band)
                drawTurned(sheet.data(), stride, w, y, std::min(h, y + band), toDocument, pieces, false, walk);
            return sheet;
        };
        const std::vector<uint32_t> rows = draw(TurnedWalk::rows, h);
        // The picture covers part of the sheet, not all of it.
        int changed = 0;
        // The picture is 160 * 0.7 = 112 points a side, about 12,500 of the sheet's 30,450, well
        // between the two bounds. Without them, walks that all drew nothing would agree.
        for (size_t i = 0; i < rows.size(); ++i) changed += rows[i] != before[i];
        EXPECT_GT(changed, 5000);
        EXPECT_LT(changed, w * h - 2000);
        // One row at a time, eight points each, against two rows of four.
        EXPECT_EQ(draw(TurnedWalk::rows, 1), rows);
        EXPECT_EQ(draw(TurnedWalk::columns, h), rows);
        // Neither 13 nor 5 is a multiple of eight, so bands start and end at rows that are not
        // multiples of eight either.
        EXPECT_EQ(draw(TurnedWalk::columns, 13), rows);
        EXPECT_EQ(draw(TurnedWalk::columns, 5), rows);
        // Whichever walk this setting leads to, the pixels must be the same.
        EXPECT_EQ(draw(TurnedWalk::fastest, 21), rows);
    }
}

}  // namespace
