// The ways a picture leaves as flat files, without a window: the Export As
// job (size, PNG and JPEG written and read back, the preview, the limits and
// the remembered settings), Save for Web's GIF and looping list, Layers to
// Files writing each layer trimmed, and Print's page.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Files/ExportJob.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/Files/PrintLayout.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace vintor::SharedChecks {

namespace {

namespace fs = std::filesystem;

// Writes no leading zeros, so a clear pixel of value 0 reads as 0. Eight digits and the ending
// zero fit easily in the 16 characters.
std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

// Left, top, width and height, each to one decimal, for the report's text.
std::string rectText(const QRectF& r) {
    return "(" + fixedDecimals(r.x(), 1) + ", " + fixedDecimals(r.y(), 1) + ", " + fixedDecimals(r.width(), 1) + ", " +
           fixedDecimals(r.height(), 1) + ")";
}

// The job's file written through the safe writer, then read back.
ImageFiles::ReadPicture writeAndRead(const ExportJob& job, const fs::path& file) {
    // Whatever either call throws passes to the caller, whose try block turns it into a failed
    // check.
    ImageFiles::writeFile(file, job.make());
    return ImageFiles::read(file);
}

// The limit itself counts as near.
bool near(double a, double b, double within) { return std::abs(a - b) <= within; }

} // namespace

// The driver has no name because nothing here needs a window. The settings kept at the top go back
// at the very end, so there must be no return in between. The try blocks turn a throw into a
// failed check and let the run go on to that end.
void exportChecks(CheckDriver&) {
    SelfTest::section("Shared code: Export As, Save for Web, Layers to Files and Print's page (the same checks on "
                      "every edition)");
    // Read before anything else, as remember() further down overwrites both.
    const double keptFormat = Prefs::get("export.format", 0);
    const int64_t keptJpeg = Prefs::jpegQuality();
    const std::shared_ptr<Document> picture = layered(400, 300);
    const fs::path folder = SelfTest::out / "shared-export";
    std::error_code ignored;
    // Emptied first so that a file from an earlier run can't pass for one written now. With an
    // error code these calls don't throw, and a folder that isn't there yet is no trouble.
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
    // One layer alone, drawn over the whole canvas, so the job's picture has clear parts round the
    // square. The PNG and JPEG checks both depend on them.
    const auto square = Compositor::render({picture->layers[1]}, RectI(0, 0, 400, 300));
    // The last value is opaque red, the background colour that the JPEG check looks for where the
    // picture is clear. Every job below is a changed copy of this one, which itself stays as it
    // is.
    const ExportJob base(square, 72, 0xFFFF0000);

    SelfTest::check(base.outW == 400 && base.outH == 300, "Export As starts at the picture's size");

    // 400 / 300 is 1.333, so a width of 200 gives a height of 200 / 1.333 = 150.
    const auto [w, h] = ExportJob::size(200, roundInt(200 / (400.0 / 300.0)));
    ExportJob png = base;
    png.format = 0;
    png.outW = w;
    png.outH = h;
    SelfTest::check(w == 200 && h == 150 && roundInt(100.0 * 200 / 400) == 50 && png.keepsTransparency() &&
                        !png.hasQuality() && ExportJob::formats()[0].type == FileTypes::png,
                    "a width of 200 keeps the proportions (200 × 150, 50%); PNG keeps what is clear and has no quality");

    try {
        const auto read = writeAndRead(png, folder / "square.png");
        const Bitmap32& b = *read.bitmap;
        // The file is half size, so (80, 60) is the picture's (160, 120), inside the square, and
        // (5, 5) is (10, 10), outside it. The missing .saving file shows that nothing half written
        // is left next to the PNG.
        const uint32_t inside = b(80, 60), outside = b(5, 5);
        SelfTest::check(b.w == 200 && b.h == 150 && (inside >> 24) == 255 && near(double(inside & 255), 192, 5) &&
                            (outside >> 24) == 0 && !fs::exists(folder / "square.png.saving"),
                        "PNG written at 200 × 150 and read back: the square's blue, clear round it (" + hex(inside) +
                            ", " + hex(outside) + ")");
    } catch (...) {
        SelfTest::check(false, "the PNG is written and read back (" + friendly(std::current_exception()) + ")");
    }

    const auto [jw, jh] = ExportJob::size(120, 90);
    ExportJob jpeg = base;
    jpeg.format = 1;
    jpeg.quality = 80;
    jpeg.outW = jw;
    jpeg.outH = jh;
    SelfTest::check(jpeg.hasQuality() && !jpeg.keepsTransparency() && ExportJob::formats()[1].type == FileTypes::jpeg,
                    "JPEG has a quality and no transparency");
    try {
        const auto read = writeAndRead(jpeg, folder / "square.jpg");
        const Bitmap32& b = *read.bitmap;
        // At 0.3 of the size, (48, 37) falls near the picture's (160, 123) and (3, 3) near (10,
        // 10). JPEG doesn't keep exact colours, so each channel is held to a range: much red and
        // little green where it was clear, much blue in the square.
        const uint32_t clear = b(3, 3), inside = b(48, 37);
        SelfTest::check(b.w == 120 && b.h == 90 && ((clear >> 16) & 255) >= 201 && ((clear >> 8) & 255) < 60 &&
                            ((inside >> 16) & 255) < 100 && (inside & 255) > 150,
                        "JPEG written at 120 × 90 and read back: the clear parts are the background colour, the square "
                        "stays blue (" + hex(clear) + ", " + hex(inside) + ")");
    } catch (...) {
        SelfTest::check(false, "the JPEG is written and read back (" + friendly(std::current_exception()) + ")");
    }

    try {
        // 120 × 90 in a box of 60 × 60 is scaled by the smaller of 60 / 120 and 60 / 90, which
        // gives 60 × 45. The data is the file itself, so its length is the size on disk.
        const ExportJob::Preview preview = jpeg.preview(60, 60);
        if (!preview.bitmap) throw std::runtime_error("no preview");
        const std::string size = jpeg.sizeText(int64_t(preview.data.size()));
        const std::string working = jpeg.workingText();
        const std::string ending = "working\u2026";
        // Only the start of the size text is compared, since the bytes that follow depend on the
        // encoder. The working text is compared by its end, and its length is tested first because
        // the subtraction would wrap round on a shorter one.
        SelfTest::check(preview.bitmap->w == 60 && preview.bitmap->h == 45 && !preview.data.empty() &&
                            size.rfind("120 × 90 px   ·   ", 0) == 0 && working.size() >= ending.size() &&
                            working.compare(working.size() - ending.size(), ending.size(), ending) == 0,
                        "the preview is the file read back, made small enough to show, with its size on disk (" +
                            size + ")");
    } catch (...) {
        SelfTest::check(false, "the preview is made");
    }

    // 30000 × 20000 is 600 million pixels, six times the limit, so each side shrinks by the square
    // root of 6, to about 12,247 × 8,165.
    const auto [a, b] = ExportJob::size(30000, 20000);
    // Called with one number, size gives text for a count of bytes: 1536 is 1.5 KB and shows as 2
    // KB, and 3,145,728 is exactly 3 × 1024 × 1024.
    SelfTest::check(a * b <= 100'000'000 && near(double(a) / double(b), 1.5, 0.01) && ExportJob::size(int64_t(1536)) == "2 KB" &&
                        ExportJob::size(int64_t(3'145'728)) == "3.0 MB",
                    "at most 100 million pixels, in proportion (" + std::to_string(a) + " × " + std::to_string(b) +
                        "); sizes on disk in KB and MB");

    // The JPEG job is the one remembered, so format 1 and quality 80 must come back from the
    // settings.
    jpeg.remember();
    SelfTest::check(Prefs::get("export.format", 0) == 1 && Prefs::jpegQuality() == 80,
                    "Export keeps the format and JPEG's quality for next time");

    try {
        const Gif::Decoded gif = Gif::decode(Gif::of(*picture, 256, true, true, std::nullopt));
        SaveForWeb::Settings settings;
        settings.colours = 16;
        settings.dither = false;
        settings.transparency = true;
        const auto [shown, bytes] = SaveForWeb::preview(*picture, settings);
        const std::string info = SaveForWeb::info(*picture, bytes);
        // The bytes come first in the text and can vary, so only this ending is compared.
        const std::string ending = "400 x 300 px  \u00B7  1 frame";
        SelfTest::check(gif.frames.size() == 1 && gif.frames[0].pixels && gif.frames[0].pixels->w == 400 && shown &&
                            shown->w == 400 && bytes > 0 && info.size() >= ending.size() &&
                            info.compare(info.size() - ending.size(), ending.size(), ending) == 0,
                        "Save for Web makes the GIF and shows the frame as it will look, with about how big it is (" +
                            info + ")");
    } catch (...) {
        SelfTest::check(false, "Save for Web makes the GIF");
    }

    // 5 isn't one of the three usual choices, so it is added after them; 0 selects index 2,
    // Forever.
    const SaveForWeb::LoopChoices five = SaveForWeb::loopChoices(5);
    SelfTest::check(five.names == std::vector<std::string>{"Once", "3 Times", "Forever", "5 Times"} &&
                        SaveForWeb::loopChoices(0).index == 2,
                    "Save for Web's looping list");

    try {
        const fs::path layers = folder / "layers";
        fs::create_directories(layers);
        const auto& type = LayerExport::fileTypes().front();
        int64_t n = 0;
        for (const LayerExport::Item& item : LayerExport::items(*picture, true)) {
            CancelToken::none()->check();
            RectI area = item.solo->bounds();
            // The area grows by the item's reach on all four sides, so a reach of 10 makes 120 ×
            // 90 into 140 × 110, and is then cut to the canvas. Empty bounds aren't grown, as that
            // would make an empty layer look as if it had something in it.
            if (!area.isEmpty()) area = RectI(area.x - item.reach, area.y - item.reach, area.w + 2 * item.reach,
                                            area.h + 2 * item.reach);
            area = area.intersect(picture->canvas());
            if (area.isEmpty()) continue;
            auto drawn = Compositor::render({item.solo}, area);
            // The drawn pixels go into tiles at (0, 0) just to find the bounds of what isn't
            // clear. Those bounds are therefore counted from the corner of the drawn area and not
            // from the canvas.
            Tiles plane(0u);
            plane.writeRect(0, 0, *drawn);
            const RectI held = plane.bounds();
            if (held.isEmpty()) continue;
            // Copies the smaller part only when there is something to trim.
            if (held.w < drawn->w || held.h < drawn->h) drawn = plane.readRect(held);
            char number[24];
            std::snprintf(number, sizeof number, "%04lld", static_cast<long long>(n));
            const std::string name = LayerExport::safeName(item.name.empty() ? std::string("Layer") : item.name);
            // The number has at least four digits, so the first file is T_0000. The check below
            // opens it by its full name and so relies on the first file type being PNG and on the
            // square being the top layer.
            ImageFiles::save(*drawn, layers / ("T_" + std::string(number) + "_" + name + "." + type.ext),
                             type.type, picture->dpi, 90, 0xFFFFFFFF, nullptr);
            // Counted only after a file is saved: layers skipped above take no number and leave no
            // gap.
            ++n;
        }
        const auto read = ImageFiles::read(layers / "T_0000_Square.png");
        // The square's file must be 120 × 90, not the canvas's 400 × 300. In a name, the slash and
        // the colon become underscores, so a layer's name can't point into another folder.
        SelfTest::check(n == 2 && read.bitmap->w == 120 && read.bitmap->h == 90 &&
                            LayerExport::safeName("a/b:c") == "a_b_c",
                        "Layers to Files writes each layer, top first, trimmed to what it has (" + std::to_string(n) +
                            " files, the square " + std::to_string(read.bitmap->w) + " × " +
                            std::to_string(read.bitmap->h) + ")");
    } catch (...) {
        SelfTest::check(false, "Layers to Files writes the layers (" + friendly(std::current_exception()) + ")");
    }

    const PrintLayout::Picture page = PrintLayout::picture(*picture);
    // 6 × 4 is wide and the page tall, so it is turned to 4 × 6. The scale is the smaller of 540 /
    // 4 = 135 and 720 / 6 = 120, which gives 480 × 720 centred on (270, 360).
    const PrintLayout::Placement fitted = PrintLayout::placement(QSizeF(6, 4), QSizeF(540, 720), true);
    // Not fitted, the size is 72 points to the inch: turned, 4 × 72 = 288 by 6 × 72 = 432,
    // whatever room the page leaves.
    const PrintLayout::Placement actual = PrintLayout::placement(QSizeF(6, 4), QSizeF(612, 792), false);
    const std::string caption = PrintLayout::actualSizeTitle(QSizeF(6, 4)).toStdString();
    SelfTest::check(near(page.inches.width(), 400.0 / 72, 1e-9) && page.image && ((*page.image)(0, 0) >> 24) == 255 &&
                        near(fitted.rect.center().x(), 270, 0.5) && near(fitted.rect.center().y(), 360, 0.5) &&
                        near(fitted.rect.height(), 720, 0.5) && near(fitted.rect.width(), 480, 0.5) &&
                        near(actual.rect.width(), 288, 0.5) && near(actual.rect.height(), 432, 0.5) &&
                        caption == "Actual size (6.00 \u00D7 4.00 in)",
                    "Print's page: fitted and turned in the middle of the page, or the picture's own inches (" +
                        rectText(fitted.rect) + ", " + rectText(actual.rect) + ")");

    // Puts back what the user had, which the remembered JPEG settings replaced.
    Prefs::set("export.format", keptFormat);
    Prefs::set("jpeg", double(keptJpeg));
}

} // namespace vintor::SharedChecks
