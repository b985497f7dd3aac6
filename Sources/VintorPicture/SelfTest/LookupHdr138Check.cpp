// Color Lookup and HDR Toning: the built-in looks, a table read from .cube
// text, texts that are no table, the adjustment as a layer kept by the native
// file, then HDR Toning by the engine and through the Image > Adjustments menu
// of a real window and its sheet.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Adjust/Tonal.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/Adjusting/LutFiles.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <QAction>
#include <QMenuBar>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vintor::SelfTest {

namespace {

// Red 200, green 50, blue 20. With red and blue swapped it becomes 20, 50, 200, the three numbers
// the checks look for.
constexpr uint32_t lookupOrange = 0xFFC83214u;
// Every wait for a step of this area gives up after this long.
constexpr double lookupLimit = 20;

// A 2-point table whose rows give blue, green, red of each grid point (red
// fastest): red and blue swapped.
const char* const lookupSwapCube = "TITLE \"Swap\"\n"
                                   "LUT_3D_SIZE 2\n"
                                   "0 0 0\n"
                                   "0 0 1\n"
                                   "0 1 0\n"
                                   "0 1 1\n"
                                   "1 0 0\n"
                                   "1 0 1\n"
                                   "1 1 0\n"
                                   "1 1 1\n";

// A pixel is 0xAARRGGBB. The shift binds tighter than the mask, so the channel is moved down first
// and then cut to 8 bits.
int lookupRed(uint32_t p) { return int(p >> 16 & 0xFF); }
int lookupGreen(uint32_t p) { return int(p >> 8 & 0xFF); }
int lookupBlue(uint32_t p) { return int(p & 0xFF); }
// One level of play, since the table works in fractions and the result is rounded to 8 bits.
bool lookupNear(int value, int target) { return std::abs(value - target) <= 1; }

std::string lookupWhole(double value) { return fixedDecimals(value, 0); }

// The file's bytes; empty when it cannot be read.
std::optional<std::string> lookupRead(const std::filesystem::path& file) {
    // Binary mode keeps the line ends as they were written. A file that exists but holds nothing
    // gives an empty string, not an empty optional.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Dark and bright greys in a 3-pixel checkerboard of 10 levels.
Bitmap32 lookupHdrFixture() {
    Bitmap32 out(200, 100);
    for (int64_t y = 0; y < 100; ++y)
        for (int64_t x = 0; x < 200; ++x) {
            // Cells are 3 x 3 pixels. Pixel (0, 0) has cell sum 0 and gets 0; pixel (3, 0) has
            // cell sum 1 and gets 10.
            const uint32_t c = (x / 3 + y / 3) % 2 == 1 ? 10 : 0;
            // The left half alternates between 15 and 25. On the right 0xE1 is 225 and shares no
            // bits with 10, so the OR adds: 225 or 235.
            const uint32_t v = x < 100 ? 15 + c : (0xE1u | c);
            out.px[size_t(y * 200 + x)] = 0xFF000000u | v << 16 | v << 8 | v;
        }
    return out;
}

// The part of a picture that is measured. Both ends belong to it, so 10 to 59 is 50 columns.
struct LookupBlock {
    int64_t x0, x1, y0, y1; // inclusive
};
// Both blocks lie well clear of the seam at column 100 and of the picture's edges, so each holds
// the greys of one half. Half the pixels of each block are raised by 10, which gives means of
// exactly 20 and 230.
constexpr LookupBlock lookupDark{10, 59, 20, 79};
constexpr LookupBlock lookupBright{140, 189, 20, 79};

// Green stands for the whole pixel because the fixture is grey. The loops stop at the bitmap's
// edge, and a block wholly outside gives 0 instead of a division by zero.
double lookupMean(const Bitmap32& b, const LookupBlock& k) {
    double sum = 0;
    int64_t count = 0;
    for (int64_t y = k.y0; y <= k.y1 && y < b.h; ++y)
        for (int64_t x = k.x0; x <= k.x1 && x < b.w; ++x) {
            sum += lookupGreen(b(x, y));
            ++count;
        }
    return count ? sum / double(count) : 0;
}

int lookupRange(const Bitmap32& b, const LookupBlock& k) {
    // Started the wrong way round so that the first pixel sets both ends. If no pixel is read, hi
    // stays below lo and the range is 0. The fixture's dark block gives 25 - 15 = 10.
    int lo = 255, hi = 0;
    for (int64_t y = k.y0; y <= k.y1 && y < b.h; ++y)
        for (int64_t x = k.x0; x <= k.x1 && x < b.w; ++x) {
            lo = std::min(lo, lookupGreen(b(x, y)));
            hi = std::max(hi, lookupGreen(b(x, y)));
        }
    return hi >= lo ? hi - lo : 0;
}

// A run that throws gives back the fixture.
std::shared_ptr<Bitmap32> lookupHdrRun(const Bitmap32& source) {
    FilterContext context(std::make_shared<CancelToken>(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
    try {
        const FilterKindPtr& kind = Tonal::hdrToning();
        if (kind) {
            if (auto result = kind->run(source, Filters::defaults(*kind), context)) return result;
        }
    } catch (const std::exception&) {
    }
    // No filter, no result and an exception all arrive here, so the caller can use the pointer
    // without a test. An unchanged copy fails the toning check, because its dark mean has not
    // risen.
    return source.clone();
}

// The ground is one flat colour, so a single pixel speaks for the whole picture. No document or a
// picture too small for (10, 10) gives 0, which is fully transparent and matches none of the
// expected colours.
uint32_t lookupComposite(const std::shared_ptr<Document>& doc) {
    if (!doc) return 0;
    const std::shared_ptr<Bitmap32> picture = Compositor::render(doc->layers, doc->canvas());
    return picture && picture->w > 10 && picture->h > 10 ? (*picture)(10, 10) : 0;
}

// Orange ground under a Color Lookup holding the table, the lookup active.
std::shared_ptr<Document> lookupPicture(Adjustment& lookup) {
    auto doc = SharedChecks::newDocument(120, 60, "Lookup");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(doc->canvas(), lookupOrange);
    // The layer gets a clone, so the caller's adjustment stays its own.
    auto layer = std::make_shared<AdjustmentLayer>(lookup.clone());
    layer->id = doc->newId();
    layer->name = "Color Lookup 1";
    SharedChecks::finish(*doc, {background, layer}, layer);
    return doc;
}

// A failed save and a failed open both come back as null, which lookupComposite turns into 0.
std::shared_ptr<Document> lookupSaveAndOpen(const Document& doc, const std::filesystem::path& file) {
    try {
        VintorFile::save(doc, file);
        return ImageFiles::open(file);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Whether the submenu at these titles of the bar's window holds the item.
bool lookupHolds(QMenuBar* bar, std::vector<std::string> titles, const std::string& item) {
    // The titles come in by value, so the item can be added to the path without touching the
    // caller's list.
    if (!bar) return false;
    titles.push_back(item);
    return menuItem(bar->window(), titles) != nullptr;
}

// Can be asked at any time during a wait: once the model is gone the title is empty and matches no
// step.
std::string lookupUndo(const QPointer<PictureWindowModel>& c) {
    return c ? c->doc().history().undoTitle() : std::string();
}

// HDR Toning from the window's menu with the sheet as it opens; the picture is
// closed at the end.
void lookupHdrWindow(CheckDriver& driver, const Bitmap32& fixture, double sd) {
    // The document has the fixture's size, 200 x 100, so the pixels fill it from the corner and
    // the dark block lies at the same place as in the engine's run. sd is the fixture's own dark
    // mean and serves as the value before the step.
    auto doc = SharedChecks::newDocument(200, 100, "HDR");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->writeRect(0, 0, fixture);
    SharedChecks::finish(*doc, {background}, background);

    const CheckWindow window = driver.show(doc);
    QPointer<PictureWindowModel> c = driver.model(window);
    if (!c) {
        check(false, "a picture for HDR Toning opens");
        return;
    }
    // Without the item nothing is triggered, the waits run out and the last check reports the
    // failure.
    if (QAction* item = menuItem(QtCheckDriver::widgets(window).window, {"Image", "Adjustments", "HDR Toning…"}))
        item->trigger();
    // The model is tested on each turn, because the window may close while events run.
    wait(lookupLimit, [&] {
        SettingsSheet* sheet = c ? QtCheckDriver::activeSheet(window) : nullptr;
        return sheet && sheet->isVisible();
    });
    // Held in a QPointer, as the sheet may be deleted while events are handled; it then reads as
    // null.
    const QPointer<SettingsSheet> active = c ? QtCheckDriver::activeSheet(window) : nullptr;
    if (active && !active->closed()) {
        shot(active, "18f hdr toning");
        active->ok();
    }
    // The new document has no such step yet, so this title in the history is the sign that the
    // toning has been applied.
    wait(lookupLimit, [&] { return lookupUndo(c) == "HDR Toning"; });

    double wd = 0;
    // The window's own layer, in case the step put another in its place.
    const LayerPtr shown = c ? findById(c->doc().layers, background->id) : nullptr;
    // wd stays 0 unless the layer is still there with pixels to read, and 0 cannot pass the check
    // below.
    if (auto* raster = as<RasterLayer>(shown.get()); raster && raster->pixels)
        if (auto pixels = raster->pixels->readRect(c->doc().canvas())) wd = lookupMean(*pixels, lookupDark);
    check(lookupUndo(c) == "HDR Toning" && wd > sd + 8,
          "Image > Adjustments > HDR Toning… with its settings, applied to the layer as one step (step " +
              lookupUndo(c) + ", dark side " + lookupWhole(sd) + " to " + lookupWhole(wd) + ")");
    driver.close(window);
}

} // namespace

void lookupHdr138(CheckDriver& driver) {
    section("Color Lookup and HDR Toning (" + VintorFile::appName + " 1.37)");

    // The built-in looks.
    const std::vector<Lut3D::Look>& looks = Lut3D::builtIn();
    // Used with its starting values: the first look in the list is the one that warms.
    Adjustment warm("colorlookup");
    const uint32_t g = warm.apply(0xFF808080u);
    Adjustment sepia("colorlookup");
    const auto sepiaAt = std::find_if(looks.begin(), looks.end(), [](const Lut3D::Look& l) { return l.name == "Sepia"; });
    // The choice is stored as the look's index. Should Sepia be absent, the index is 0 and the
    // order of channels tested below decides.
    if (!sepia.v.empty()) sepia.v[0] = sepiaAt == looks.end() ? 0 : double(sepiaAt - looks.begin());
    // The value was written straight into the list, so the adjustment has to be told before it is
    // applied.
    sepia.changed();
    const uint32_t s = sepia.apply(0xFF2050D0u);
    // The blue put through Sepia has red 32, green 80 and blue 208. A brown needs the opposite
    // order, so the look must turn the channels right round.
    check(lookupBlue(g) + 20 < lookupRed(g) && lookupBlue(s) < lookupGreen(s) && lookupGreen(s) < lookupRed(s),
          "Color Lookup's looks: Warm warms a grey, Sepia turns blue brown (grey " + hex8(g) + ", blue " + hex8(s) +
              "; " + std::to_string(looks.size()) + " looks)");

    // A .cube file written, read back and loaded.
    const std::filesystem::path cubeFile = out / "swap.cube";
    try {
        // The length leaves out the terminating zero, so the file holds the text alone. An
        // exception is dropped here because the check below judges by what can be read back.
        writeSafely(cubeFile, lookupSwapCube, std::char_traits<char>::length(lookupSwapCube));
    } catch (const std::exception&) {
    }
    const std::optional<std::string> cubeText = lookupRead(cubeFile);
    const std::shared_ptr<const Lut3D> table = cubeText ? Lut3D::parseCube(*cubeText, "swap") : nullptr;
    Adjustment swap("colorlookup");
    if (table) LutFiles::loadLut(swap, table);
    // The orange goes in as 200, 50, 20 and should come out as 20, 50, 200.
    const uint32_t h = swap.apply(lookupOrange);
    check(table && table->n == 2 && lookupNear(lookupRed(h), 20) && lookupNear(lookupBlue(h), 200) &&
              lookupNear(lookupGreen(h), 50),
          "a .cube file is read (Load 3D LUT…) and used: red and blue swapped (" + hex8(h) + ")");

    // Texts that are no table.
    const bool hello = Lut3D::parseCube("hello\n1 2\n", "x") != nullptr;
    // A size of 3 calls for 3 x 3 x 3 = 27 rows and the text has one. The "hello" text before it
    // has no size line at all.
    const bool short3 = Lut3D::parseCube("LUT_3D_SIZE 3\n0 0 0\n", "x") != nullptr;
    check(!hello && !short3, "a file that is not a 3D LUT is refused");

    // The adjustment as a layer and the native file.
    const std::shared_ptr<Document> lookupDoc = lookupPicture(swap);
    const std::shared_ptr<Document> reopened = lookupSaveAndOpen(*lookupDoc, out / "lookup.vinpic");
    const uint32_t l = lookupComposite(lookupDoc);
    const uint32_t r = lookupComposite(reopened);
    bool inAdjustments = false, inNewLayer = false;
    // The flags start as false and are filled in through the references; without a bar lookupHolds
    // gives false and they stay so.
    withMenuBar(driver, [&](QMenuBar* bar) {
        inAdjustments = lookupHolds(bar, {"Image", "Adjustments"}, "Color Lookup…");
        inNewLayer = lookupHolds(bar, {"Layer", "New Adjustment Layer"}, "Color Lookup");
    });
    // The blue of the first picture is tested along with the equality, so two renders that both
    // failed with 0 cannot pass. The reopened pixel must match exactly, since both come from the
    // same table.
    check(lookupNear(lookupBlue(l), 200) && r == l && inAdjustments && inNewLayer,
          "Color Lookup works as an adjustment layer, and a " + VintorFile::appName +
              " file keeps its loaded table (" + hex8(l) + ", reopened " + hex8(r) + ")");

    // HDR Toning by the engine.
    const Bitmap32 fixture = lookupHdrFixture();
    const std::shared_ptr<Bitmap32> toned = lookupHdrRun(fixture);
    const double sd = lookupMean(fixture, lookupDark), sb = lookupMean(fixture, lookupBright);
    const double rd = lookupMean(*toned, lookupDark), rb = lookupMean(*toned, lookupBright);
    const int sr = lookupRange(fixture, lookupDark), rr = lookupRange(*toned, lookupDark);
    // With the fixture's means of 20 and 230, the dark side must rise above 28 and the bright side
    // must fall. The dark range must grow past its 10 levels, which shows that detail is brought
    // out and not merely lifted.
    check(rd > sd + 8 && sb > rb && sr < rr,
          "HDR Toning brings the dark side up and the bright side down, and its detail out (dark " + lookupWhole(sd) +
              " to " + lookupWhole(rd) + ", bright " + lookupWhole(sb) + " to " + lookupWhole(rb) + ", dark detail " +
              std::to_string(sr) + " to " + std::to_string(rr) + ")");

    lookupHdrWindow(driver, fixture, sd);
}

} // namespace vintor::SelfTest
