// The picture a developed raw file opens as, the context of a develop without
// a window, and what Camera Raw Filter decides before a window opens.

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Develop/Estimates.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/MakeDng.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace vintor {
namespace {

// Since 23 and 41 are odd, red differs in each of 256 neighbouring columns and green in each of
// 256 rows, so shifted or swapped pixels do not compare equal. Column 12 shows the wrap: 12 * 23 =
// 276 gives red 20.
Bitmap32 pattern(int64_t w, int64_t h) {
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) b(x, y) = Px::rgb(int(x * 23 % 256), int(y * 41 % 256), int((x + y) % 256));
    return b;
}

TEST(DevelopRawPicture, ATenByTenDngBecomesAFreshPictureOfOneBackgroundLayer) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file lives in a temporary folder that is deleted with its contents when the test ends.
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "a.dng";
    const Bitmap32 pixels = pattern(10, 10);
    ImageFiles::writeFile(file, makeDng(pixels, 1));

    // The pixels are handed over already developed. The file supplies the name, the address and
    // the source record.
    const std::shared_ptr<Document> picture = Develop::rawPicture(file, pixels);
    EXPECT_EQ(picture->width(), 10);
    EXPECT_EQ(picture->height(), 10);
    EXPECT_EQ(picture->dpi, 72);
    ASSERT_EQ(picture->layers.size(), 1u);
    const LayerPtr& layer = picture->layers[0];
    EXPECT_EQ(layer->name, "Background");
    EXPECT_EQ(picture->active, layer);
    EXPECT_GT(layer->id, 0);
    // If the counter did not stand past the layer's id, the next layer added could share it.
    EXPECT_GT(picture->nextId, layer->id) << "the next layer gets a new id";
    auto* raster = as<RasterLayer>(layer.get());
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->pixels->readRect(RectI(0, 0, 10, 10))->pixels(), pixels.pixels());
    EXPECT_EQ(picture->name, "a.dng");
    ASSERT_TRUE(picture->fileURL);
    EXPECT_EQ(*picture->fileURL, file);
    // Opening must not count as an edit: there is nothing to undo and the picture is not marked as
    // modified.
    EXPECT_FALSE(picture->history().canUndo());
    EXPECT_EQ(picture->history().undoTitle(), "");
    EXPECT_FALSE(picture->history().modified());
}

TEST(DevelopRawPicture, ThePictureKeepsTheRawFilesRecordAsItsSource) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "shot.dng";
    const Bitmap32 pixels = pattern(64, 48);
    ImageFiles::writeFile(file, makeDng(pixels, 1));
    const std::shared_ptr<Document> picture = Develop::rawPicture(file, pixels);
    ASSERT_NE(picture->source, nullptr);
    // Read from the file a second time, on its own, as the yardstick for the record the picture
    // carries.
    const std::shared_ptr<PictureSource> read = ImageFiles::source(file);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(picture->source->kind, read->kind);
    EXPECT_EQ(picture->source->bits, 16);
}

TEST(DevelopRawPicture, AFileNoLongerThereStillGivesThePictureWithoutASourceRecord) {
    const std::filesystem::path file = "/nonexistent/folder/gone.NEF";
    // The path does not exist. Size and pixels come from the bitmap, so the developed picture
    // still opens and only the source record is left out, with no exception thrown.
    const std::shared_ptr<Document> picture = Develop::rawPicture(file, pattern(3, 2));
    EXPECT_EQ(picture->width(), 3);
    EXPECT_EQ(picture->name, "gone.NEF");
    EXPECT_EQ(picture->source, nullptr);
}

TEST(DevelopContextFor, AWideSourceEstimatesHazeOnACopyOneRowThin) {
    // A bright first row over dark ones: a copy that keeps the row apart (the
    // session's 16000 x 8 proxy) sees other haze than one that averages every row.
    Bitmap32 b(20000, 10);
    for (int64_t y = 0; y < 10; ++y)
        for (int64_t x = 0; x < 20000; ++x) b(x, y) = y == 0 ? 0xFFE8E0F0 : Px::rgb(int(x % 40), 20, 30);
    const DevelopSource src(std::shared_ptr<const Bitmap32>(b.clone()));

    const std::shared_ptr<DevelopImage> copy = Develop::hazeCopy(src);
    // The long side is brought down to 1600, a factor of 0.08. Ten rows would then come to 0.8 of
    // a row, and the height is held at one instead of falling to zero.
    EXPECT_EQ(copy->w, 1600);
    EXPECT_EQ(copy->h, 1);
    const DevelopContext context = Develop::context(src);
    EXPECT_EQ(context.haze, Develop::hazeOf(*copy));
    // A factor of 0.8 gives the 16000 x 8 copy. Its haze has to differ, or the check above would
    // pass whichever copy the context had used.
    EXPECT_NE(context.haze, Develop::hazeOf(*src.scaled(RectI(0, 0, 20000, 10), 0.8)));
}

TEST(DevelopContextFor, TheContextDescribesTheWholeSourceAtFullSize) {
    struct Case {
        const char* what;
        DevelopSource src;
        // The size expected of the reduced copy that the haze is measured on.
        int64_t copyW;
        int64_t copyH;
    };
    // Raw samples come three to a pixel, so 120 x 80 pixels need 28,800 of them.
    std::vector<uint16_t> samples(size_t(3 * 120 * 80));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(i * 37 % 30000);
    const Case cases[] = {
        {"small pixels, kept whole", DevelopSource(pattern(300, 200).clone()), 300, 200},
        {"tall pixels, reduced", DevelopSource(pattern(40, 3200).clone()), 20, 1600},
        {"raw samples", DevelopSource(120, 80, samples), 120, 80},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::shared_ptr<DevelopImage> copy = Develop::hazeCopy(k.src);
        // The longer side decides, whichever it is: 300 x 200 is under 1600 and stays as it is,
        // while 40 x 3200 is halved to 20 x 1600.
        EXPECT_EQ(copy->w, k.copyW);
        EXPECT_EQ(copy->h, k.copyH);
        const DevelopContext context = Develop::context(k.src);
        EXPECT_EQ(context.scale, 1);
        EXPECT_DOUBLE_EQ(context.diagonal, k.src.diagonal());
        EXPECT_EQ(context.raw, k.src.isRaw());
        EXPECT_EQ(context.baseline, k.src.baseline);
        EXPECT_EQ(context.haze, Develop::hazeOf(*copy));
        ASSERT_NE(context.cancel, nullptr);
        EXPECT_FALSE(context.cancel->isCancelled());
        // With a shared token, cancelling one develop would stop another as well.
        EXPECT_NE(context.cancel, Develop::context(k.src).cancel) << "each context has a token of its own";
    }
}

TEST(CameraRawFilterArea, TheCanvasTogetherWithThePlaneWithinTheSelection) {
    Document doc(40, 20);
    Tiles plane(0);
    EXPECT_EQ(CameraRawFilter::area(doc, plane), RectI(0, 0, 40, 20)) << "an empty layer: the canvas";
    // The pixel lies left of the canvas and below it. Together with the canvas, x runs from -10 to
    // 39, which is 50 columns, and y from 0 to 30, which is 31 rows.
    plane.set(-10, 30, 0xFFFF0000);
    EXPECT_EQ(CameraRawFilter::area(doc, plane), RectI(-10, 0, 50, 31)) << "beyond the canvas too";
    doc.selection = Select::rect(40, 20, RectI(5, 5, 10, 10));
    // With a selection only its bounds count, and the stray pixel outside no longer widens the
    // area.
    EXPECT_EQ(CameraRawFilter::area(doc, plane), RectI(5, 5, 10, 10));
    // A selection of nothing is not the same as no selection: it gives an empty area, not the
    // whole canvas.
    doc.selection = Select::rect(40, 20, RectI(0, 0, 0, 0));
    EXPECT_TRUE(CameraRawFilter::area(doc, plane).isEmpty());
}

TEST(CameraRawFilterRefusal, AreasPastThePixelLimitOrTheMemoryAllowanceAreRefused) {
    // Large enough that memory cannot be the reason for a refusal, which leaves the pixel limit to
    // be tested by itself.
    const int64_t plenty = int64_t(1) << 50;
    const RectI thousand(0, 0, 1000, 1000);
    // The exact cost of the area, so the last two cases can sit on either side of the allowance by
    // a single byte.
    const int64_t need = CameraRawFilter::bytesFor(thousand);
    struct Case {
        const char* what;
        RectI area;
        int64_t allowance;
        // No value means the area is accepted.
        std::optional<std::string> message;
    };
    // The limit is 20000 x 20000, or 400 million pixels, and is itself allowed. For the far pixel,
    // 4,294,967,000 squared cut to 64 signed bits would be about -2.5 million million, which a
    // plain comparison would let through as small.
    const Case cases[] = {
        {"a canvas", RectI(0, 0, 6000, 4000), plenty, std::nullopt},
        {"exactly the limit", RectI(0, 0, 20000, 20000), plenty, std::nullopt},
        {"one row past the limit", RectI(0, 0, 20000, 20001), plenty, CameraRawFilter::tooManyPixelsMessage},
        // One stray pixel two billion pixels off each way: the product passes 64 bits.
        {"a stray pixel far off", RectI(-2'147'483'000, -2'147'483'000, 4'294'967'000, 4'294'967'000), plenty,
         CameraRawFilter::tooManyPixelsMessage},
        {"just within the allowance", thousand, need, std::nullopt},
        {"a byte past the allowance", thousand, need - 1, CameraRawFilter::tooMuchMemoryMessage},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(CameraRawFilter::refusal(k.area, k.allowance), k.message);
    }
    // The saved pixels and the developed ones.
    EXPECT_EQ(need, 4 * 1'000'000 + Develop::renderBytes(1000, 1000, *DevelopSettings::start(false), DevelopContext()));
    EXPECT_GE(need, 8'000'000);
    // An area without width costs nothing, even though it has a height.
    EXPECT_EQ(CameraRawFilter::bytesFor(RectI(0, 0, 0, 5)), 0);
}

TEST(CameraRawFilterRefusal, OnlyWhollySeeThroughBlackIsNothingToFilter) {
    // A new bitmap is all zeros, which the first check relies on.
    Bitmap32 clear(5, 4);
    EXPECT_TRUE(CameraRawFilter::nothingToFilter(clear));
    EXPECT_TRUE(CameraRawFilter::nothingToFilter(Bitmap32(0, 0)));
    // The last pixel of the bitmap, so the search has to go all the way to the end to find it.
    clear(4, 3) = 0xFF000000;
    EXPECT_FALSE(CameraRawFilter::nothingToFilter(clear)) << "one opaque pixel";
    clear(4, 3) = 0;
    // The alpha is 0 but the colour is not. The whole value is compared with zero, so hidden
    // colour counts as something to filter.
    clear(0, 0) = 0x00FFFFFF;
    EXPECT_FALSE(CameraRawFilter::nothingToFilter(clear)) << "see-through, but not black";
}

TEST(CameraRawFilterRefusal, AFailureSaysWhatWentWrong) {
    EXPECT_EQ(CameraRawFilter::failureText(std::make_exception_ptr(std::runtime_error("the disk is gone"))),
              "Camera Raw Filter could not be applied: the disk is gone");
    // Running out of memory has a sentence of its own, where other exceptions have their text
    // added just as it is.
    EXPECT_EQ(CameraRawFilter::failureText(std::make_exception_ptr(std::bad_alloc())),
              "Camera Raw Filter could not be applied: there is not enough memory.");
    EXPECT_EQ(CameraRawFilter::failureText(std::make_exception_ptr(Develop::TooBigToDevelop())),
              "Camera Raw Filter could not be applied: too big to develop at full size");
    // What is thrown need not be a std::exception. A plain int carries no text, so the sentence
    // ends without a reason.
    EXPECT_EQ(CameraRawFilter::failureText(std::make_exception_ptr(7)), "Camera Raw Filter could not be applied.");
}

} // namespace
} // namespace vintor
