// Export As: the export job's rules, the sheet's live preview and its hand
// over, the busy sheet it runs under, and the command end to end.

#include "AppTestSupport.hpp"
#include "NumberBoxLook.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/ExportSheet.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/PictureWindowExport.hpp"
#include "VintorPicture/Shared/Files/ExportJob.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorEngine/Files/FileTypes.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vintor;

namespace {

using namespace AppTests;

// Four quarters of different colours, the top-right one clear.
std::shared_ptr<Bitmap32> quarters(int64_t w, int64_t h) {
    // Halves are cut by integer division, so with an odd size the extra column or row goes to the
    // right or the bottom. Top left is red, bottom left green and bottom right blue, which shows
    // up a flipped or swapped picture.
    auto b = std::make_shared<Bitmap32>(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            (*b)(x, y) = y < h / 2 ? (x < w / 2 ? 0xFFFF0000 : 0x00000000) : (x < w / 2 ? 0xFF00FF00 : 0xFF0000FF);
    return b;
}

// The settings store is shared by the tests, and a new job starts from what it finds there. A key
// left behind would change the format or quality the next test begins with.
void forget(const std::string& key) { UserDefaults::standard().remove(key); }

} // namespace

// The job

TEST(ExportJob, OutputSizeKeepsWithinTheSideAndPixelCaps) {
    // The sides are first cut to 30000, each by itself, and then both are scaled to fit 100
    // million pixels and rounded down. 40000 x 10000 becomes 30000 x 10000, three times too many,
    // so both shrink by 0.57735 to 17320 x 5773. Exactly 10000 x 10000 is still allowed, and a
    // side of zero or less becomes 1.
    struct Case {
        int64_t w, h, outW, outH;
    } cases[] = {
        {12000, 9000, 11547, 8660}, {40000, 10000, 17320, 5773}, {20000, 20000, 10000, 10000},
        {10001, 10000, 10000, 9999}, {10000, 10000, 10000, 10000}, {0, -5, 1, 1},
        {30001, 1, 30000, 1},        {640, 480, 640, 480},
    };
    for (const auto& c : cases) {
        const auto [w, h] = ExportJob::size(c.w, c.h);
        EXPECT_EQ(w, c.outW) << c.w << " x " << c.h;
        EXPECT_EQ(h, c.outH) << c.w << " x " << c.h;
        EXPECT_LE(w * h, ExportJob::maxPixels);
    }
}

// Below 1024 the exact count is shown, kilobytes are rounded to whole numbers and megabytes keep
// one decimal. 1536 is 1.5 KB and reads as 2, 2559 is just under 2.5 and also reads as 2. The unit
// is chosen before rounding, so 1048575 reads as 1024 KB and not as 1.0 MB.
TEST(ExportJob, ByteCountsReadAsBytesKilobytesAndMegabytes) {
    struct Case {
        int64_t n;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},           {1023, "1023 bytes"},         {1024, "1 KB"},
        {1536, "2 KB"},           {2559, "2 KB"},               {1048575, "1024 KB"},
        {1048576, "1.0 MB"},      {1572864, "1.5 MB"},          {10 * 1048576 + 1, "10.0 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExportJob::size(c.n), c.text) << c.n;
}

// Finite values lose their fraction and are held to 0 to 5 for the format and 1 to 100 for the
// quality: 2.7 gives 2 and 150 gives 100. Values that are not finite fall back to the defaults, 0
// and 92. That is why infinity gives format 0 and not 5.
TEST(ExportJob, StartsFromTheStoredFormatAndQualityWithinTheirRanges) {
    struct Case {
        double format, jpeg;
        int64_t wantFormat;
        double wantQuality;
    } cases[] = {
        {9, 92, 5, 92},   {-2, 92, 0, 92}, {2.7, 77.9, 2, 77}, {NAN, 0.5, 0, 1},
        {3, 150, 3, 100}, {1, 1, 1, 1},    {INFINITY, NAN, 0, 92},
    };
    for (const auto& c : cases) {
        Prefs::set("export.format", c.format);
        Prefs::set("jpeg", c.jpeg);
        // The stored values are read when the job is made, so they have to be set before this. The
        // output size starts out as the picture's own.
        ExportJob job(quarters(6, 4), 150, 0xFFFFFFFF);
        EXPECT_EQ(job.format, c.wantFormat) << c.format;
        EXPECT_EQ(job.quality, c.wantQuality) << c.jpeg;
        EXPECT_EQ(job.outW, 6);
        EXPECT_EQ(job.outH, 4);
    }
    // With both keys gone the job has to fall back to its built-in defaults.
    forget("export.format");
    forget("jpeg");
    ExportJob fresh(quarters(2, 2), 72, 0);
    EXPECT_EQ(fresh.format, 0);
    EXPECT_EQ(fresh.quality, 92);
}

TEST(ExportJob, RemembersTheFormatAndOnlyAJpegsQuality) {
    Prefs::set("jpeg", 80);
    ExportJob job(quarters(4, 4), 72, 0xFFFFFFFF);
    job.format = 5;
    job.quality = 70;
    job.remember();
    // The fallback of -1 is no valid format or quality, so a key that was never written fails the
    // check instead of passing by chance.
    EXPECT_EQ(Prefs::get("export.format", -1), 5);
    EXPECT_EQ(Prefs::get("jpeg", -1), 80) << "a HEIC export keeps the JPEG quality";
    // The quality of 70 is still in the job from the HEIC export. It reaches the stored JPEG
    // quality only now that the format is 1.
    job.format = 1;
    job.remember();
    EXPECT_EQ(Prefs::get("export.format", -1), 1);
    EXPECT_EQ(Prefs::get("jpeg", -1), 70);
    forget("export.format");
    forget("jpeg");
}

TEST(ExportJob, QualityAndTransparencyFollowTheType) {
    ExportJob job(quarters(2, 2), 72, 0);
    // Both tables go by position in formats(): PNG, JPEG, GIF, TIFF, BMP, HEIC. A format added or
    // moved there needs the same change here, and in the sheet's quality field test.
    const bool quality[] = {false, true, false, false, false, true};
    const bool clear[] = {true, false, true, true, false, false};
    // An ASSERT, because the loop below indexes the list up to 5 and must not run on a shorter
    // one.
    ASSERT_EQ(ExportJob::formats().size(), 6u);
    for (int64_t i = 0; i < 6; ++i) {
        job.format = i;
        EXPECT_EQ(job.hasQuality(), quality[i]) << ExportJob::formats()[size_t(i)].name;
        EXPECT_EQ(job.keepsTransparency(), clear[i]) << ExportJob::formats()[size_t(i)].name;
    }
}

TEST(ExportJob, WhatTheSheetPromisesOfTransparencyIsWhatTheFileKeeps) {
    std::vector<std::string> names;
    for (const auto& f : ExportJob::formats()) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"PNG", "JPEG", "GIF", "TIFF", "BMP", "HEIC"}));
    EXPECT_EQ(ExportJob::transparencyNote(),
              "JPEG, BMP and HEIC have no transparency: clear parts become the background colour.");
    // One fully clear pixel on an opaque ground. Fully clear matters for GIF, which can mark a
    // pixel as clear but cannot store partial transparency.
    auto picture = std::make_shared<Bitmap32>(16, 16);
    picture->fill(0xFF2080C0);
    (*picture)(0, 0) = 0;
    ExportJob job(picture, 72, 0xFFFFFFFF);
    for (int64_t i = 0; i < int64_t(ExportJob::formats().size()); ++i) {
        job.format = i;
        SCOPED_TRACE(job.type());
        std::vector<uint8_t> bytes;
        try {
            bytes = job.make();
        } catch (const ImageFileError&) {
            // Only the HEVC encoder may be missing on a computer.
            EXPECT_EQ(job.type(), FileTypes::heic);
            continue;
        }
        DecodedPicture back = ImageFiles::decode(bytes, "export");
        // Compares two truths: whether the corner came back clear and whether the job said it
        // would. For a format without transparency the corner is filled with the background given
        // to the job, opaque white, so its alpha is 255.
        EXPECT_EQ((*back.bitmap)(0, 0) >> 24 == 0, job.keepsTransparency());
    }
}

TEST(ExportJob, MakesThePngAtTheOutputSizeAndPreviewsItWithinTheBox) {
    ExportJob job(quarters(8, 6), 144, 0xFFFFFFFF);
    job.format = 0;
    const auto same = ImageFiles::decode(job.make(), "t");
    EXPECT_EQ(same.bitmap->pixels(), job.flat->pixels()) << "PNG keeps every pixel, the clear one too";
    // PNG stores the resolution as whole pixels per metre, so 144 dpi does not come back exactly.
    EXPECT_NEAR(same.dpi, 144, 0.5);

    job.outW = 4;
    job.outH = 3;
    const auto small = ImageFiles::decode(job.make(), "t");
    EXPECT_EQ(small.bitmap->w, 4);
    EXPECT_EQ(small.bitmap->h, 3);

    // Larger than the preview box, so the shown bitmap is scaled down to half, 840 x 170 to 420 x
    // 85. The encoded data keeps the full size, since the sheet hands these same bytes over on
    // export.
    ExportJob wide(quarters(840, 170), 72, 0);
    wide.format = 0;
    const auto preview = wide.preview(ExportJob::previewWidth, ExportJob::previewHeight);
    EXPECT_EQ(preview.bitmap->w, 420);
    EXPECT_EQ(preview.bitmap->h, 85);
    EXPECT_EQ(ImageFiles::decode(preview.data, "t").bitmap->w, 840) << "the data is the whole file";

    EXPECT_EQ(wide.workingText(), "840 \u00D7 170 px   \u00B7   working\u2026");
    EXPECT_EQ(wide.sizeText(2048), "840 \u00D7 170 px   \u00B7   2 KB");
}

// The sheet

class ExportSheetTest : public ::testing::Test {
protected:
    // The keys go first, because the sheet's job reads them while it is being made. onExport
    // collects what the sheet hands over, so these tests write no file.
    void SetUp() override {
        forget("export.format");
        forget("jpeg");
        sheet = new ExportSheet(quarters(400, 300), 72, 0xFFFFFFFF);
        sheet->onExport = [this](const std::vector<uint8_t>& bytes, const std::string& type) {
            handed.push_back({bytes, type});
        };
    }
    // Runs under the busy sheet are waited for while the sheet still exists, as their results go
    // back to it. settle() comes after the delete to let events still under way finish before the
    // next test.
    void TearDown() override {
        ASSERT_TRUE(BusySheet::waitForAll());
        delete sheet;
        settle();
        forget("export.format");
        forget("jpeg");
    }
    // Setting the text from code does not make Qt emit editingFinished, so the sheet is told
    // directly, as if the user had finished typing.
    void type(QLineEdit* box, const QString& text) {
        box->setText(text);
        sheet->sizeTyped(box);
    }
    ExportSheet* sheet = nullptr;
    // One entry per hand-over, so the size also shows whether the sheet handed over at once, later
    // or more than once.
    std::vector<std::pair<std::vector<uint8_t>, std::string>> handed;
};

TEST_F(ExportSheetTest, TypedSizesKeepTheAspectAndIgnoreWhatIsNotAWholeNumber) {
    // The picture is 400 x 300. A width of 250 gives a height of 187.5, rounded to 188, and a
    // scale of 62.5%, shown as 63%. A leading plus sign is accepted, as are spaces around the
    // number below.
    type(sheet->wBox, "+250");
    EXPECT_EQ(sheet->job.outW, 250);
    EXPECT_EQ(sheet->job.outH, 188);
    EXPECT_EQ(sheet->hBox->text(), "188");
    EXPECT_EQ(sheet->scale->value->text(), "63%");

    type(sheet->hBox, " 150 ");
    EXPECT_EQ(sheet->job.outW, 200);
    EXPECT_EQ(sheet->job.outH, 150);
    EXPECT_EQ(sheet->wBox->text(), "200");

    // Each rejected text must leave both the size and the generation alone. 12.5 and 1e3 are
    // numbers but not whole ones in plain digits, so they count as junk too.
    const int64_t before = sheet->generation;
    for (const char* junk : {"0", "-5", "abc", "   ", "", "12.5", "1e3", "+"}) {
        type(sheet->wBox, junk);
        EXPECT_EQ(sheet->job.outW, 200) << junk;
        EXPECT_EQ(sheet->job.outH, 150) << junk;
    }
    EXPECT_EQ(sheet->generation, before) << "ignored input starts no preview";

    // Clamped to the caps; the typed box keeps what was typed.
    type(sheet->wBox, "30000");
    // 30000 wide asks for 22500 high, 675 million pixels. Scaling by 0.3849 to reach 100 million
    // gives 11547 x 8660.
    EXPECT_EQ(sheet->job.outW, 11547);
    EXPECT_EQ(sheet->job.outH, 8660);
    EXPECT_EQ(sheet->wBox->text(), "30000");
    // Width and height both run into the side cap here, so the aspect is lost: 30000 x 30000
    // scales down to a square of 10000.
    type(sheet->wBox, "99999999999999999999999");
    EXPECT_EQ(sheet->job.outW, 10000) << "a number too long for 64 bits is capped like any other";
    EXPECT_EQ(sheet->job.outH, 10000);
}

TEST_F(ExportSheetTest, LeavingASizeBoxWithTheSizeUnchangedKeepsTheShownPreviewForExport) {
    type(sheet->wBox, "200");
    ASSERT_TRUE(waitUntil([&] { return sheet->previews == 1; }));
    // Taken once the preview has arrived, so bytes and job agree. If the signals below raised the
    // generation, those bytes would count as out of date and ok() would have to encode again.
    const int64_t shown = sheet->generation;
    // Return in a box, then the focus moving on to Export, report the same size again.
    for (QLineEdit* box : {sheet->wBox, sheet->hBox, sheet->wBox}) Q_EMIT box->editingFinished();
    EXPECT_EQ(sheet->generation, shown) << "the same size starts no new preview";
    EXPECT_FALSE(sheet->previewTimer->isActive());
    sheet->ok();
    // No event is served between ok() and this check, so only a direct hand-over can have filled
    // the list.
    ASSERT_EQ(handed.size(), 1u) << "the shown preview's bytes are handed over at once";
    const auto written = ImageFiles::decode(handed[0].first, "t");
    EXPECT_EQ(written.bitmap->w, 200);
    EXPECT_EQ(written.bitmap->h, 150);
    EXPECT_EQ(sheet->encodes, 1);
}

TEST_F(ExportSheetTest, TheQualityFieldShowsOnlyForJpegAndHeic) {
    const bool shown[] = {false, true, false, false, false, true};
    for (int i = 0; i < 6; ++i) {
        sheet->formatButtons->choose(i);
        EXPECT_EQ(sheet->job.format, i);
        // isHidden() reads the field's own flag. isVisible() would also depend on whether the
        // sheet itself is on the screen.
        EXPECT_EQ(!sheet->qualityField->isHidden(), shown[i]) << i;
    }
    // Their numbers read as boxes before they are clicked.
    sheet->formatButtons->choose(1);
    EXPECT_TRUE(drawnAsBox(*sheet->qualityField->value));
    EXPECT_TRUE(drawnAsBox(*sheet->scale->value));
}

TEST_F(ExportSheetTest, TwoQuickChangesMakeOnePreview) {
    // The second call comes before the timer has fired, so both changes end in one encoding. The
    // generation still counts each of them and reaches 2, and the bytes must carry that number to
    // count as current.
    sheet->update();
    sheet->update();
    ASSERT_TRUE(waitUntil([&] { return sheet->previews == 1; }));
    EXPECT_FALSE(sheet->previewTimer->isActive()) << "nothing else is waiting to be encoded";
    EXPECT_EQ(sheet->encodes, 1);
    EXPECT_EQ(sheet->generation, 2);
    EXPECT_EQ(sheet->bytesGeneration, 2);
    ASSERT_TRUE(sheet->bytes);
    EXPECT_EQ(ImageFiles::decode(*sheet->bytes, "t").bitmap->pixels(), sheet->job.flat->pixels());
    EXPECT_EQ(sheet->sizeText->text().toStdString(), sheet->job.sizeText(int64_t(sheet->bytes->size())));
    EXPECT_FALSE(sheet->preview->pixmap().isNull());
}

TEST_F(ExportSheetTest, ThePreviewShowsSeeThroughPartsOverTheCanvassCheckerboard) {
    sheet->formatButtons->choose(0);
    ASSERT_EQ(ExportJob::formats()[size_t(sheet->job.format)].name, "PNG");
    sheet->update();
    // Choosing the format may already have asked for a preview, so this waits until at least one
    // has arrived and the timer is at rest instead of expecting an exact count.
    ASSERT_TRUE(waitUntil([&] { return sheet->previews >= 1 && !sheet->previewTimer->isActive(); }));
    const QPixmap shown = sheet->preview->pixmap();
    ASSERT_FALSE(shown.isNull());
    const int w = shown.width(), h = shown.height();
    // The clear top-right quarter, away from its edges; the red top-left one as it was.
    EXPECT_TRUE(showsCheckerboard(shown, QRect(w / 2 + 4, 2, w / 2 - 8, h / 2 - 6)));
    // A quarter of the way in from both sides is the middle of the red quarter, where scaling has
    // no other colour to mix in.
    EXPECT_EQ(shown.toImage().pixel(w / 4, h / 4), qRgb(255, 0, 0));
}

TEST_F(ExportSheetTest, APreviewFinishingAfterANewerChangeIsDropped) {
    sheet->update();
    // The timer is stopped and the preview started by hand, so the encoding for generation 1 is
    // under way before the size changes.
    sheet->previewTimer->stop();
    sheet->startPreview(); // of generation 1
    // No event is served in between, so its result can only arrive after this change.
    sheet->setSize(100, 75, nullptr);
    // The result of generation 1 arrives when the job is already at 2, so it is counted as dropped
    // and not as shown. Both were encoded, but only the 100 x 75 one may reach the sheet's bytes.
    ASSERT_TRUE(waitUntil([&] { return sheet->previews == 1 && sheet->dropped == 1; }));
    EXPECT_EQ(sheet->encodes, 2);
    EXPECT_EQ(sheet->bytesGeneration, sheet->generation);
    const auto shown = ImageFiles::decode(*sheet->bytes, "t");
    EXPECT_EQ(shown.bitmap->w, 100);
    EXPECT_EQ(shown.bitmap->h, 75);
}

TEST_F(ExportSheetTest, ExportBeforeTheFirstPreviewEncodesUnderTheBusySheet) {
    sheet->formatButtons->choose(0);
    sheet->bytes = std::vector<uint8_t>{1, 2, 3}; // an older preview's data
    // ok() may use the bytes only if their generation is the job's current one. Should the three
    // stale bytes be handed over, there would be no busy sheet and the list would not be empty.
    sheet->bytesGeneration = 0;
    sheet->ok();
    ASSERT_TRUE(BusySheet::current);
    EXPECT_EQ(BusySheet::current->title, "Exporting");
    EXPECT_TRUE(handed.empty()) << "the bytes come from the busy sheet, later";
    ASSERT_TRUE(BusySheet::waitForAll());
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].second, FileTypes::png);
    EXPECT_EQ(ImageFiles::decode(handed[0].first, "t").bitmap->pixels(), sheet->job.flat->pixels());
    // The export does its own encoding and does not pass as a preview. ok() also stores the chosen
    // format, which the next line checks.
    EXPECT_EQ(sheet->previews, 0);
    EXPECT_EQ(Prefs::get("export.format", -1), 0);
}

TEST_F(ExportSheetTest, ExportReusesTheShownPreviewOfTheCurrentJob) {
    sheet->update();
    ASSERT_TRUE(waitUntil([&] { return sheet->previews == 1; }));
    const int64_t runs = BusySheet::running;
    // Copied before ok(), so the comparison does not depend on what the sheet keeps afterwards.
    const auto shown = *sheet->bytes;
    sheet->ok();
    ASSERT_EQ(handed.size(), 1u) << "handed over at once";
    EXPECT_EQ(handed[0].first, shown);
    EXPECT_EQ(BusySheet::running, runs);
    EXPECT_EQ(sheet->encodes, 1);
}

// The busy sheet

TEST(ExportBusySheet, HandsBackOnceAResultAFailureOrNothingWhenCancelled) {
    // What a run's callback received. The call count matters as much as the values, since a run
    // must report exactly once however it ends.
    struct Outcome {
        int calls = 0;
        std::optional<int64_t> result;
        std::string error;
    };
    // Makes the callback for one run. It holds a reference to its Outcome, so the outcomes have to
    // outlive the runs, which the waits further down see to.
    auto record = [](Outcome& o) {
        return [&o](std::optional<int64_t> r, std::exception_ptr e) {
            ++o.calls;
            o.result = r;
            if (!e) return;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                o.error = x.what();
            }
        };
    };
    Outcome ok, failed, stopped, abandoned;
    // Atomic because the test and the jobs touch them from different threads.
    std::atomic<bool> release{false}, abandonedEnded{false};
    BusySheet::run<int64_t>("A", nullptr, false, [](CancelToken&, const BusySheet::Progress& p) {
        p(0.5);
        return int64_t(42);
    }, record(ok));
    // The return type is spelled out because a lambda that only throws would otherwise be taken to
    // return nothing.
    BusySheet::run<int64_t>("B", nullptr, false, [](CancelToken&, const BusySheet::Progress&) -> int64_t {
        throw std::runtime_error("boom");
    }, record(failed));
    // Stops at its next look at the token; the sheet waits for it.
    BusySheet::run<int64_t>("C", nullptr, false, [&](CancelToken& cancel, const BusySheet::Progress&) {
        // The loop has no way out of its own: check() has to leave it by throwing once the run is
        // cancelled. The return after it is never reached and only gives the lambda its type.
        while (true) {
            cancel.check();
            std::this_thread::yield();
        }
        return int64_t(1);
    }, record(stopped));
    // The run started last is the current one, so it has to be picked up before D starts. A
    // QPointer turns null if the sheet is deleted, which the check below catches.
    QPointer<BusySheet> c = BusySheet::current;
    // Ends at once; what the job still delivers is dropped.
    BusySheet::run<int64_t>("D", nullptr, true, [&](CancelToken&, const BusySheet::Progress&) {
        while (!release) std::this_thread::yield();
        abandonedEnded = true;
        return int64_t(7);
    }, record(abandoned));
    QPointer<BusySheet> d = BusySheet::current;
    ASSERT_TRUE(c && d);
    // D's job is still spinning, as release is false, so a call that has already come can only be
    // from the button and not from the job.
    d->stopClicked();
    EXPECT_EQ(abandoned.calls, 1) << "abandoning ends the run at once";
    c->stopClicked();
    EXPECT_EQ(stopped.calls, 0) << "without abandon the run waits for the job";
    // Lets D's job end. It refers to variables of this test, so it must be finished before the
    // test returns.
    release = true;
    ASSERT_TRUE(BusySheet::waitForAll());
    // Waiting for the runs is not enough, because D's run was over as soon as it was abandoned
    // while its job went on. settle() then gives a late result the chance to arrive, and the count
    // of 1 below shows that it was dropped.
    ASSERT_TRUE(waitUntil([&] { return abandonedEnded.load(); }));
    settle();

    EXPECT_EQ(ok.calls, 1);
    EXPECT_EQ(ok.result, 42);
    EXPECT_EQ(failed.calls, 1);
    EXPECT_FALSE(failed.result);
    EXPECT_EQ(failed.error, "boom");
    // A cancelled run reports neither a result nor an error, so its caller can tell a stop from a
    // failure and need not show a message.
    for (const Outcome* o : {&stopped, &abandoned}) {
        EXPECT_EQ(o->calls, 1);
        EXPECT_FALSE(o->result);
        EXPECT_TRUE(o->error.empty());
    }
    EXPECT_EQ(BusySheet::running, 0);
}

// The command

class ExportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // These queues are static and outlive a test. A leftover answer would be taken by the next
        // question or save panel.
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        SavePanel::prepared.clear();
        forget("export.format");
        auto picture = std::make_shared<Document>(40, 30);
        auto layer = std::make_shared<RasterLayer>();
        layer->id = picture->newId();
        layer->name = "Background";
        // Opaque blue all over, then the top-left 10 x 10 made clear. That corner shows what a
        // format does with transparency, and the rest shows whether colours survive.
        layer->pixels->fill(RectI(0, 0, 40, 30), 0xFF336699);
        layer->pixels->fill(RectI(0, 0, 10, 10), 0x00000000);
        picture->layers = {layer};
        picture->active = layer;
        auto document = std::make_unique<PictureDocument>(picture);
        document->displayName = "Holiday";
        d = openInWindow(std::move(document));
        c = d->pictureController();
    }
    void TearDown() override {
        // Runs end before the windows close, so an export still under way finds its picture open.
        // The test that closes the picture early waits by itself.
        ASSERT_TRUE(BusySheet::waitForAll());
        closeAllPictures();
        UIAnswers::queued.clear();
        SavePanel::prepared.clear();
        forget("export.format");
    }
    std::filesystem::path path(const std::string& name) const {
        return folder.filePath(QString::fromStdString(name)).toStdString();
    }
    // Export As up to the shown preview.
    ExportSheet* openSheet() {
        // Returns null after a failed expectation, so callers check the result before using it.
        // With the preview shown, a following ok() can hand its bytes over at once.
        ExportMenu::exportPicture(*c);
        ExportSheet* sheet = ExportMenu::exporting(*c).sheet;
        EXPECT_TRUE(sheet);
        if (sheet) {
            EXPECT_TRUE(waitUntil([&] { return sheet->previews == 1; }));
        }
        return sheet;
    }
    std::string message() const { return c->statusBar->message().toStdString(); }

    // The folder is deleted with everything in it when the fixture goes away.
    QTemporaryDir folder;
    PictureDocument* d = nullptr;
    // Both pointers refer to objects of the open document and must not be used once it has been
    // closed.
    PictureWindowController* c = nullptr;
};

TEST_F(ExportCommand, ExportAsWritesThePngWhereTheSavePanelSaysAndSaysSoInGreen) {
    ExportSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), c->window);
    const auto target = path("Holiday.png");
    // Stands in for the user picking a file. The panel takes the answer off the queue, and the
    // empty queue after ok() shows that it was asked.
    SavePanel::prepared.push_back(target);
    sheet->ok();
    EXPECT_TRUE(SavePanel::prepared.empty());
    const auto written = bytesOf(target);
    ASSERT_FALSE(written.empty());
    const auto picture = ImageFiles::decode(written, "t");
    EXPECT_EQ(picture.bitmap->w, 40);
    EXPECT_EQ((*picture.bitmap)(0, 0), 0x00000000u) << "PNG keeps the clear corner";
    EXPECT_EQ((*picture.bitmap)(20, 20), 0xFF336699u);
    EXPECT_EQ(message(), "Exported Holiday.png (" + ExportJob::size(int64_t(written.size())) + ").");
    // The picture is written under this temporary name first, so none may remain after a
    // successful export.
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".saving"));
    // The sheet is not deleted inside its own ok() but by a later event, which has to be served
    // before the check.
    settle();
    EXPECT_FALSE(ExportMenu::exporting(*c).sheet) << "the finished sheet is let go";
    EXPECT_FALSE(d->edited()) << "exporting does not touch the picture";
}

TEST_F(ExportCommand, CancellingTheSavePanelWritesNothing) {
    ExportSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    // An empty answer stands for Cancel. The folder must stay wholly empty, without even a
    // temporary file, and the status bar must keep its old text.
    SavePanel::prepared.push_back(std::nullopt);
    const std::string before = message();
    sheet->ok();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path().toStdString()));
    EXPECT_EQ(message(), before);
}

// Three ways for a write to fail, each in a folder of its own: the target is a folder with
// something in it, the parent folder is not writable, or the old file is read-only.
TEST_F(ExportCommand, AFailedWriteShowsTheErrorAndLeavesNoSavingFileNorTouchesTheOld) {
    enum class Kind { taken, lockedFolder, closedFile };
    struct Case {
        const char* name;
        Kind kind;
        // What the user is told; empty where the system's words vary.
        const char* told;
    } cases[] = {{"Taken", Kind::taken, ""},
                 {"Locked", Kind::lockedFolder, "Cannot write out.png: Permission denied."},
                 // The folder lets a new file in, but the file itself is closed (to the superuser too).
                 {"Closed", Kind::closedFile, "Cannot write out.png: Permission denied."}};
    for (const auto& k : cases) {
        if (k.kind == Kind::lockedFolder && ::geteuid() == 0) continue; // root writes into any folder
        UIAnswers::asked.clear();
        // One prepared answer for the one error message each case has to show.
        UIAnswers::queued = {0};
        const auto dir = path(k.name);
        std::filesystem::create_directory(dir);
        std::filesystem::path target = dir / "out.png";
        if (k.kind == Kind::taken) {
            // A folder where the file should go: the finished file cannot be moved over it.
            std::filesystem::create_directories(target / "inside");
        } else {
            // The stream is a temporary and closes at the end of this statement, so the text is on
            // disk before the permissions are taken away.
            std::ofstream(target) << "old";
            // Read and search rights remain but no right to write, so no temporary file can be
            // made there. In the other branch the folder stays open. Moving a new file over the
            // old one needs rights on the folder only, so the refusal has to come from looking at
            // the file itself.
            if (k.kind == Kind::lockedFolder)
                std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            else
                std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
        }
        const std::string before = message();
        ExportMenu::writeExport(*c, {1, 2, 3, 4}, target);
        // Given back before the checks and the clean-up, which need to look into the folder and
        // delete from it.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        ASSERT_EQ(UIAnswers::asked.size(), 1u) << k.name;
        if (*k.told) {
            EXPECT_EQ(UIAnswers::asked[0], k.told) << k.name;
        }
        EXPECT_FALSE(std::filesystem::exists(target.string() + ".saving")) << k.name;
        // The failure is told in the error message alone: the status bar must not claim an export.
        EXPECT_EQ(message(), before) << k.name;
        if (k.kind == Kind::taken) {
            EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
        } else {
            EXPECT_EQ(bytesOf(target), (std::vector<uint8_t>{'o', 'l', 'd'})) << k.name;
        }
    }
}

TEST_F(ExportCommand, WritingNeverFollowsALinkLeftAtTheTemporaryName) {
    const auto target = path("out.png");
    const auto victim = path("victim.txt");
    std::ofstream(victim) << "keep";
    // Opening the temporary name in the ordinary way would follow the link and put the three bytes
    // into victim.txt. The test asks only that this file stays as it was, not whether the export
    // succeeds.
    std::filesystem::create_symlink(victim, target.string() + ".saving");
    UIAnswers::queued = {0};
    ExportMenu::writeExport(*c, {9, 9, 9}, target);
    EXPECT_EQ(bytesOf(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

TEST_F(ExportCommand, TheSelfCheckTargetAndTheDirectExportWriteWithoutAsking) {
    // With a target set, ok() asks no save panel. The path has no extension, and the one of the
    // chosen format is added: shot becomes shot.png.
    ExportMenu::exporting(*c).to = path("shot");
    ExportSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    sheet->ok();
    EXPECT_EQ(ImageFiles::decode(bytesOf(path("shot.png")), "t").bitmap->h, 30);

    ExportMenu::exportFile(*c, path("direct.png"), std::string(FileTypes::png), 90);
    const auto direct = ImageFiles::decode(bytesOf(path("direct.png")), "t");
    EXPECT_EQ((*direct.bitmap)(39, 29), 0xFF336699u);
    // The direct export reports failure by throwing, not by asking the user, and it does not
    // create a missing folder.
    EXPECT_THROW(ExportMenu::exportFile(*c, path("missing/x.png"), std::string(FileTypes::png), 90), std::exception);
}

TEST_F(ExportCommand, ANewExportReplacesTheEarlierSheet) {
    ExportMenu::exportPicture(*c);
    // A QPointer, so that the deletion can be seen: it turns null when the sheet is gone.
    QPointer<ExportSheet> first = ExportMenu::exporting(*c).sheet;
    first->cancel();
    ExportMenu::exportPicture(*c);
    // Deferred deletions wait for the event loop, which does not run here, so they are sent by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the earlier sheet is gone";
    ASSERT_TRUE(ExportMenu::exporting(*c).sheet);
    EXPECT_TRUE(ExportMenu::exporting(*c).sheet->isVisible());
}

TEST_F(ExportCommand, AJpegExportShowsTheBackgroundColourWhereThePictureIsClear) {
    // Format and background are set before the sheet opens, because its job takes them over when
    // it is made.
    Prefs::set("export.format", 1);
    c->backColour = 0xFF20C040;
    ExportMenu::exporting(*c).to = path("matte");
    ExportSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    sheet->ok();
    const auto picture = ImageFiles::decode(bytesOf(path("matte.jpg")), "t");
    ASSERT_TRUE(picture.bitmap);
    // JPEG is lossy: near the colours, not exactly them.
    const auto near = [](uint32_t got, uint32_t want) {
        // Compares blue, green and red one by one with a margin of 12. A green of 0xC0, which is
        // 192, may come back as 180 to 204. The alpha has no margin, as a JPEG is opaque
        // throughout.
        for (int shift : {0, 8, 16})
            if (std::abs(int((got >> shift) & 255) - int((want >> shift) & 255)) > 12) return false;
        return (got >> 24) == 0xFF;
    };
    // This point lies well inside the clear 10 x 10 corner and the next one well outside it, away
    // from the edge where the compression mixes the two colours.
    EXPECT_TRUE(near((*picture.bitmap)(3, 3), 0xFF20C040)) << std::hex << (*picture.bitmap)(3, 3);
    EXPECT_TRUE(near((*picture.bitmap)(30, 20), 0xFF336699)) << std::hex << (*picture.bitmap)(30, 20);
}

TEST_F(ExportCommand, ALateExportOfAnEarlierSheetLeavesTheNewerSheetOpen) {
    ExportMenu::exporting(*c).to = path("late");
    ExportMenu::exportPicture(*c);
    QPointer<ExportSheet> first = ExportMenu::exporting(*c).sheet;
    ASSERT_TRUE(first);
    first->ok(); // no preview yet: encodes under the busy sheet
    // Opens a second sheet while the first one's export is still running. When that export ends it
    // may let go of its own sheet only, not of whichever one the window holds by then.
    ExportMenu::exportPicture(*c);
    QPointer<ExportSheet> second = ExportMenu::exporting(*c).sheet;
    ASSERT_TRUE(second);
    ASSERT_NE(first, second);
    ASSERT_TRUE(BusySheet::waitForAll());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(bytesOf(path("late.png")).empty()) << "the earlier sheet's file is still written";
    EXPECT_TRUE(second) << "the newer sheet is not deleted";
    EXPECT_EQ(ExportMenu::exporting(*c).sheet, second);
    EXPECT_TRUE(second->isVisible());
}

TEST_F(ExportCommand, ClosingThePictureWhileItsExportRunsWritesNothingAndShowsNothing) {
    ExportMenu::exporting(*c).to = path("gone");
    ExportMenu::exportPicture(*c);
    ExportSheet* sheet = ExportMenu::exporting(*c).sheet;
    ASSERT_TRUE(sheet);
    // Leaves two jobs running at once when the picture closes: a preview started by hand and an
    // export. They run by different routes, so both are waited for separately below.
    sheet->update();
    sheet->previewTimer->stop();
    sheet->startPreview(); // a preview whose sheet goes away
    sheet->ok();           // and an encoding under the busy sheet
    // Emptied here so that the last check covers only what is asked from the closing onwards.
    UIAnswers::asked.clear();
    d->updateChangeCount(false);
    d->close();
    // Really destroys the closed window and its sheet. From here on the controller, the document
    // and the sheet must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(BusySheet::waitForAll());
    // The preview is not a busy run, so its thread is waited for on its own. settle() then serves
    // whatever results were posted, which must find their receivers gone and do nothing.
    workThreads().waitForDone();
    settle();
    EXPECT_FALSE(std::filesystem::exists(path("gone.png"))) << "the controller that would write it is gone";
    EXPECT_TRUE(UIAnswers::asked.empty());
}
