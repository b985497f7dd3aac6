// The last checks of the run, on the first checks' picture still open: the
// view commands, pinching and scrolling, Save As and reopening in the native
// format, a flat PNG, Export As in four formats, the speed of a large stroke
// and composite, and the sample files named on the command line.

#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SamplePreview.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QWidget>
#include <chrono>
#include <cmath>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// Renders the layers over the full canvas from the corner (0, 0), so the results for two documents
// of one size can be compared pixel by pixel.
std::shared_ptr<Bitmap32> composite(const Document& d) {
    return Compositor::render(d.layers, RectI(0, 0, d.width(), d.height()));
}

// The names come in the order of the walk, so comparing two of these lists also compares the
// number of layers and their order, not just the names.
std::vector<std::string> layerNames(const Document& d) {
    std::vector<std::string> names;
    for (const Document::WalkEntry& entry : d.walk(true)) names.push_back(entry.layer->name);
    return names;
}

// Only the ASCII letters a to z change, whatever the locale; digits, dots and other bytes pass
// through. "jpg" becomes "JPG".
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// The title as the desktop shows it: Qt's placeholder is a "*" while the
// window is modified, else nothing.
std::string shownTitle(const QWidget& window) {
    QString title = window.windowTitle();
    title.replace(QStringLiteral("[*]"), window.isWindowModified() ? QStringLiteral("*") : QString());
    return title.toStdString();
}

// Takes null, so a caller can pass on the result of an open that failed. Deletions are flushed
// before it returns, so callers must not use the pointer afterwards.
void closeDocument(PictureDocument* document) {
    if (!document) return;
    document->close();
    flushDeletions();
}

// Each step starts from the zoom and pan the step before it left, so the order matters. The caller
// has made sure that the window has a canvas.
void zoomAndPan(const CheckWindow& window) {
    section("Zoom and pan");
    CanvasView& canvas = *QtCheckDriver::widgets(window).canvas;
    // A fixed start: the 200% and 66.7% expected below hold only when stepping from 100%.
    canvas.setZoom(1);
    check(std::abs(canvas.zoom() - 1) < 1e-9, "Actual Pixels is 100%");
    QtCheckDriver::run(window, Cmd::zoomIn);
    check(std::abs(canvas.zoom() - 2) < 1e-9, "Zoom In steps to 200%");
    QtCheckDriver::run(window, Cmd::zoomOut);
    QtCheckDriver::run(window, Cmd::zoomOut);
    // The tolerance is tight enough to tell the step 0.6667 from the fraction 2/3, which is about
    // 0.00003 away. The canvas must therefore use the four-digit value itself.
    check(std::abs(canvas.zoom() - 0.6667) < 1e-9, "Zoom Out steps down (66.7%)");

    // The point lies off the centre on purpose. At 100% with one view unit to a picture pixel, 40
    // units cover about 60 pixels at zoom 0.6667 and 40 after the zoom by 1.5, so zooming round
    // the centre would shift the point by about 20 pixels and fail the check.
    const QPointF p(canvas.rect().center().x() + 40, canvas.rect().center().y() - 30);
    const QPointF d = canvas.toDocument(p);
    canvas.setZoom(canvas.zoom() * 1.5, p);
    const QPointF after = canvas.toDocument(p);
    check(std::abs(after.x() - d.x()) <= 1 && std::abs(after.y() - d.y()) <= 1, "pinching zooms round the fingers");

    const QPointF pan = canvas.pan();
    canvas.setPan(QPointF(pan.x() - 50, pan.y() + 30));
    check(std::abs(canvas.pan().x() - (pan.x() - 50)) <= 1, "two-finger scrolling moves the picture");

    canvas.fitToView();
    check(canvas.fit(), "Fit on Screen fits it again");
    // Nothing to wait for: the view is set; this runs the repaints its changes posted.
    runPosted();
}

// The picture is saved as u1, and u1 is copied to u2 and opened beside the original, which stays
// open to be compared with. The flat PNG at the end is independent of both. The document inside p
// must exist, as it is dereferenced without a test.
void savingAndReopening(PictureDocument& p) {
    section("Saving and reopening");
    std::error_code ignored;
    // The dot in "18.57" is the point of this name: anything that takes the text after the first
    // dot for the extension would shorten the title checked below.
    const fs::path u1 = out / ("Painting 2026-11-20 18.57." + VintorFile::fileExtension);
    // The overload with an error code doesn't throw, so a leftover that can't be removed doesn't
    // end the run.
    fs::remove(u1, ignored);
    check(saveAs(p, u1, VintorFile::fileType()), "Save As writes a ." + VintorFile::fileExtension);
    check(!p.edited(), "saving clears the unsaved mark");
    // The name tested is the whole file name with ".saving" added after its extension. If it still
    // exists, the move into place did not happen or left something behind.
    check(!fs::exists(u1.string() + ".saving", ignored), "the file was written beside and moved into place");
    // Without a window the title stays empty, so the check below fails instead of a null pointer
    // being read.
    const PictureWindow* shown = QtCheckDriver::widgets(QtCheckDriver::windowOf(&p)).window;
    const std::string title = shown ? shownTitle(*shown) : std::string();
    check(title.find("18.57") != std::string::npos, "the window title keeps \"18.57\" (lesson 11): " + title);

    const fs::path u2 = out / ("self-test reopened." + VintorFile::fileExtension);
    fs::remove(u2, ignored);
    // By default copy_file refuses to overwrite, which is why u2 is removed first. A failed copy
    // isn't reported here; the open that follows then has no file to read.
    fs::copy_file(u1, u2, ignored);
    if (PictureDocument* q = open(u2); q && q->doc) {
        check(flatEqual(*composite(*q->doc), *composite(*p.doc)), "reopened, it is the same picture pixel for pixel");
        check(layerNames(*q->doc) == layerNames(*p.doc), "with the same layers");
        closeDocument(q);
    } else {
        check(false, "the saved file opens again");
    }

    const fs::path u3 = out / "flat.png";
    try {
        ImageFiles::save(Bitmap32(64, 64), u3, ImageFiles::pngType, 72, 90, 0xFFFFFFFF, nullptr);
    } catch (const std::exception&) {
        // What went wrong shows in the check that follows.
    }
    if (PictureDocument* r = open(u3); r && r->doc) {
        // The type is compared as well as the layers, so the document must remember that it came
        // from a PNG and not only show its pixels.
        check(!r->doc->isLayered() && r->fileType == ImageFiles::pngType, "a PNG opens as one layer");
        closeDocument(r);
    } else {
        check(false, "a PNG opens as one layer");
    }
}

// Every format makes the full round trip: exported through the window, then read back from disk
// with the engine's reader. The picture must be the 1200 x 800 one of the first checks, since that
// size is expected below.
void exportAs(const CheckWindow& window, const PictureWindowModel& c) {
    section("Export");
    const std::pair<std::string_view, const char*> kinds[] = {
        {FileTypes::png, "png"}, {FileTypes::jpeg, "jpg"}, {FileTypes::tiff, "tif"}, {FileTypes::heic, "heic"}};
    for (const auto& [type, extension] : kinds) {
        const fs::path u = out / (std::string("export.") + extension);
        const std::string name = "Export As " + upper(extension);
        ImageFiles::ReadPicture read;
        try {
            QtCheckDriver::exportFile(window, u, std::string(type), 90);
            read = ImageFiles::read(u);
        } catch (const std::exception& e) {
            // A format that can't be written or read counts as one failed check, and the loop goes
            // on with the next one.
            check(false, name + ": " + e.what());
            continue;
        }
        std::error_code error;
        const uintmax_t bytes = fs::file_size(u, error);
        // The size is only for the message. On an error file_size returns the largest possible
        // number, so 0 is shown instead. The division drops the remainder: 2,047 bytes show as 1
        // KB.
        const uintmax_t kb = error ? 0 : bytes / 1024;
        check(read.bitmap && read.bitmap->w == 1200 && read.bitmap->h == 800,
              name + " writes the picture (" + std::to_string(kb) + " KB)");
        // PNG is lossless, so it can be held to exact equality; JPEG alters pixel values when it
        // compresses.
        if (type == FileTypes::png && read.bitmap)
            check(flatEqual(*read.bitmap, *composite(c.doc())), "the PNG is exactly the picture");
    }
}

// Converting to a double keeps the fraction that a whole-number duration would cut off: 1,500,000
// ns gives 1.5.
double milliseconds(std::chrono::steady_clock::duration time) {
    return std::chrono::duration<double, std::milli>(time).count();
}

// Times one stroke and one composite on a picture made for this alone. Only the composite has a
// limit to meet; the stroke's time is just noted, so a slow stroke fails nothing.
void speed() {
    section("Speed");
    using Clock = std::chrono::steady_clock;
    // 4000 x 3000 is 12 million pixels, the 12 MP named in the messages.
    const std::shared_ptr<Document> picture = SharedChecks::whitePicture(4000, 3000);
    Document& s = *picture;
    auto second = std::make_shared<RasterLayer>();
    second->id = s.newId();
    s.layers.push_back(second);
    BrushSettings brush;
    brush.size = 200;
    brush.hardness = 0.5;

    Clock::time_point started = Clock::now();
    {
        // The inner block destroys the stroke before the clock is read again, so whatever its
        // destructor does is part of the measured time.
        Stroke stroke(second->pixels, brush, StrokeKind::paint, 0xFF3366CC, nullptr, false);
        // 201 points, 18 pixels apart in x, run from 200 to 3800, which is the 3,600 px of the
        // note. The sine swings y by up to 900 round 1500, so between 600 and 2400, and the 200 px
        // brush stays on the canvas throughout.
        for (int k = 0; k <= 200; ++k)
            stroke.to(double(200 + 18 * k), double(1500 + toInt(900 * std::sin(double(k) / 9))), 1);
    }
    const double strokeTime = milliseconds(Clock::now() - started);

    auto third = std::make_shared<RasterLayer>();
    third->id = s.newId();
    third->blend = BlendMode::multiply;
    // The multiply layer covers the upper half only, so the composite has both rows with this
    // blend and rows where the layer is empty.
    third->pixels->fill(RectI(0, 0, 4000, 1500), 0xFFCCDDEE);
    s.layers.push_back(third);
    started = Clock::now();
    // The bitmap isn't needed, only the time. It is released at the end of this statement, so
    // freeing it is measured too.
    composite(s);
    const double compositeTime = milliseconds(Clock::now() - started);

    note("a 3,600 px stroke of a 200 px brush on 12 MP: " + fixedDecimals(strokeTime, 0) +
         " ms; composing 12 MP with 3 layers: " + fixedDecimals(compositeTime, 0) + " ms");
    check(compositeTime < 2000, "composing a 12 MP picture takes under 2 s");
}

// A sample's stored preview against the picture it shows now.
void comparePreview(const fs::path& file, const std::string& name, const Document& d) {
    const SamplePreview::Stored stored = SamplePreview::read(file);
    // An unreadable preview is a failed check, with the reason in a note, and ends the comparison,
    // because everything below needs the stored picture.
    if (!stored.preview) {
        note("could not open " + file.filename().string() + ": " + stored.error);
        check(false, name + ": its preview.png can be read");
        return;
    }
    const std::shared_ptr<Bitmap32> picture = SamplePreview::expected(d);
    const bool styled = SamplePreview::styledTheOldWay(stored.description);
    // Stays empty unless the file's description says its styles were drawn the old way. For such a
    // file it marks the pixels touched by styles, which the success message then excepts from the
    // match.
    std::vector<uint8_t> marked;
    if (styled) marked = SamplePreview::styledPixels(d, picture->w, picture->h);
    const SamplePreview::Difference difference = SamplePreview::compare(*picture, *stored.preview, marked);
    int64_t styledCount = 0;
    // Adding the marks up gives the number of styled pixels only as long as each mark is 0 or 1.
    for (uint8_t m : marked) styledCount += m;
    std::string text = name + " matches its own preview.png";
    if (styled)
        text += " where no style draws (saved before " + VintorFile::appName + " 1.09 changed how styles are drawn)";
    text += " (largest difference " + std::to_string(difference.largest) + "/255";
    text += styled ? ", " + std::to_string(styledCount) + " of " + std::to_string(picture->count()) + " pixels styled)"
                   : std::string(")");
    check(difference.matches(), text);
}

// Takes one file through opening, its preview, a stroke and a save. The preview is compared before
// anything is drawn, and the stroke is undone before the save, so both comparisons see the sample
// as it was opened.
void sample(const fs::path& file) {
    const std::string name = file.stem().string();
    PictureDocument* document = open(file);
    PictureWindowModel* c = document ? document->windowModel() : nullptr;
    const CheckWindow window = QtCheckDriver::windowOf(document);
    if (!c || !document->doc) {
        check(false, name + " opens");
        closeDocument(document);
        return;
    }
    waitUntilShown(5, QtCheckDriver::widgets(window).window);
    shot(QtCheckDriver::widgets(window).window, "sample - " + name);
    Document& d = c->doc();
    check(d.width() > 0 && d.height() > 0 && !d.walk(true).empty(), name + " opens (" + std::to_string(d.width()) + " x " + std::to_string(d.height()) + ", " +
                    std::to_string(d.walk(true).size()) + " layers)");

    comparePreview(file, name, d);

    const int64_t w = d.width(), h = d.height();
    // A layer of its own, so the stroke doesn't depend on which layer the sample had active.
    QtCheckDriver::run(window, Cmd::newLayer);
    c->selectTool(c->brushTool.get());
    // From a quarter to three quarters of the width at half the height: on 1200 x 800, from (300,
    // 400) to (900, 400). This way the stroke lands inside a sample of any size.
    drag(window, QPointF(double(w / 4), double(h / 2)), QPointF(double(3 * w / 4), double(h / 2)), 1, 24);
    check(d.history().undoTitle() == "Brush", name + ": a stroke on a new layer");
    // Two undos for two steps: first the stroke, then the new layer. A further step added above
    // needs another undo here, or the file saved below would no longer be the plain sample.
    QtCheckDriver::undoStep(window);
    QtCheckDriver::undoStep(window);

    try {
        const fs::path saved = out / (name + " (saved by this computer)." + VintorFile::fileExtension);
        // Saves and loads with the engine directly, not through the window, and compares the
        // result with the document still open. An exception from either becomes a failed check, so
        // the remaining samples still get their turn.
        VintorFile::save(c->doc(), saved);
        const std::shared_ptr<Document> loaded = VintorFile::load(saved);
        check(SamplePreview::sameComposite(*loaded, c->doc()),
              name + ": saved by this computer and reopened, identical");
    } catch (const std::exception& e) {
        check(false, name + ": save and reopen: " + e.what());
    }
    closeDocument(document);
}

} // namespace

void samples() {
    section("The " + VintorFile::appName + " samples");
    // No files on the command line is a normal run: it leaves a note and no failed check.
    if (files.empty()) {
        note("no files given");
        return;
    }
    for (const fs::path& file : files) sample(file);
}

// The first three parts need the first picture's window, its model and its canvas; if one is
// missing, a single failed check takes their place. The speed check and the samples open their own
// pictures and run either way.
void closingChecks(CheckDriver& driver) {
    PictureDocument* p = firstPicture.data();
    const CheckWindow window = QtCheckDriver::windowOf(p);
    PictureWindowModel* c = driver.model(window);
    if (c && QtCheckDriver::widgets(window).canvas) {
        zoomAndPan(window);
        savingAndReopening(*p);
        exportAs(window, *c);
    } else {
        section("Zoom and pan");
        check(false, "the first checks' picture is still open");
    }
    speed();
    samples();
}

} // namespace vintor::SelfTest
