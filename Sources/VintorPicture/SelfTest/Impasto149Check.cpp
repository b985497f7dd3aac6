// Vintor Paint's thick paint on engine documents: a painting whose layers
// carry a paint-thickness plane opens with it, is lit by it as Vintor Paint's
// own picture of it shows, keeps it through a native save and reopening,
// moves it with its layer, and layers without thickness draw as before. No
// window opens. Without a sample on the command line the run paints one and
// writes it with the native writer, its preview lit as Vintor Paint lights it.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Impasto.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// The light Vintor Paint draws its own picture of a painting with.
constexpr double impasto149PaintLight = 200;
// The angle the run works under except where a comparison needs the painter's own light; the
// restore below writes it back.
constexpr double impasto149DefaultLight = 135;

// Copies the relief in force, changes two fields and sets the whole again, so its other settings
// survive. The relief is shared state, read through Impasto::current(), so a call here affects the
// renders that come after it.
void impasto149Light(bool show, double angle) {
    Impasto::Relief relief = *Impasto::current();
    relief.show = show;
    relief.angle = angle;
    Impasto::set(relief);
}

// Puts the light back to its defaults on every way out.
struct Impasto149Restore {
    // Runs on early returns and on exceptions too. It writes the fixed defaults, shown at 135, and
    // not the values found at the start.
    ~Impasto149Restore() { impasto149Light(true, impasto149DefaultLight); }
};

// The raster layers of the tree, collapsed groups included, top first.
std::vector<RasterLayer*> impasto149Rasters(const Document& doc) {
    // The pointers are borrowed from the document's tree, so they hold only while that document
    // lives and its layers stay in place.
    std::vector<RasterLayer*> out;
    // The walk has to enter collapsed groups, as the painted sample keeps its knife layer in one.
    for (const Document::WalkEntry& entry : doc.walk(true))
        if (auto* raster = as<RasterLayer>(entry.layer.get())) out.push_back(raster);
    return out;
}

// Narrows the raster list to layers whose thickness plane exists and is not empty, in the same
// order. In the painted sample that means the dabs and the knife layer; the ground and the
// signature have no plane.
std::vector<RasterLayer*> impasto149Thick(const Document& doc) {
    std::vector<RasterLayer*> out;
    for (RasterLayer* raster : impasto149Rasters(doc))
        if (raster->depth && raster->depth->count() >= 1) out.push_back(raster);
    return out;
}

// Renders the full canvas from its origin under the light in force, so two calls on one document
// give pixels that can be compared index by index.
std::shared_ptr<Bitmap32> impasto149Whole(const Document& doc) {
    return Compositor::render(doc.layers, RectI{0, 0, doc.width(), doc.height()});
}

// Pixel values that change when the light comes on (the light is left on).
int64_t impasto149Lit(const Document& doc) {
    // Keeping the angle means the two renders differ only in whether the light is shown.
    const double angle = Impasto::current()->angle;
    impasto149Light(false, angle);
    const std::shared_ptr<Bitmap32> flat = impasto149Whole(doc);
    impasto149Light(true, angle);
    const std::shared_ptr<Bitmap32> lit = impasto149Whole(doc);
    // The shorter length bounds the loop, so neither buffer is read past its end.
    const int64_t n = std::min(flat->count(), lit->count());
    int64_t differing = 0;
    // Each pixel adds 1 at most, however many of its channels changed, so the result is a number
    // of pixels.
    for (int64_t i = 0; i < n; ++i) differing += flat->px[i] != lit->px[i];
    return differing;
}

// Mean colour difference per channel of the reduced composite from a picture
// (alpha left out), the composite resampled to the picture's size if need be.
double impasto149MeanDiff(const Document& doc, const Bitmap32& reference) {
    // The reduced composite is drawn afresh under the light in force; the caller sets that light
    // before each call.
    std::shared_ptr<Bitmap32> small = Compositor::renderSmall(doc.layers, doc.width(), doc.height(), 512);
    if (small->w != reference.w || small->h != reference.h)
        small = Ops::resize(*small, reference.w, reference.h, Resampling::bilinear);
    const int64_t n = std::min(small->count(), reference.count());
    int64_t sum = 0;
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t a = small->px[i], b = reference.px[i];
        // Both channels become signed ints before the subtraction, so a darker pixel cannot wrap
        // round. Shifts 16, 8 and 0 pick the colour bytes and pass over alpha at 24. For
        // 0xFF102030 against 0xFF112030 the pixel adds 1.
        for (int shift : {16, 8, 0}) sum += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
    }
    // Three channels a pixel: if every channel is off by 1 the result is 1.0. The lower bound of 1
    // avoids dividing by zero for an empty picture.
    return double(sum) / double(3 * std::max<int64_t>(n, 1));
}

// A height plane for a dab: a dome of the given height over the ellipse
// about (cx, cy), with ridges of the brush's bristles across it.
void impasto149Dab(Tiles& depth, Tiles& pixels, double cx, double cy, double rx, double ry, double peak,
                   uint32_t colour) {
    // The box covers the whole ellipse. With cx 30 and rx 22 it starts at 8 and is 45 wide, so its
    // last column is 52, whose centre at 52.5 is already outside.
    const int64_t x0 = int64_t(std::floor(cx - rx)), y0 = int64_t(std::floor(cy - ry));
    const int64_t w = int64_t(std::ceil(2 * rx)) + 1, h = int64_t(std::ceil(2 * ry)) + 1;
    Bitmap32 heights(w, h);
    // Paint and heights are read first, changed in memory and written back as whole rectangles, so
    // what lies in the box but outside the ellipse must be carried over unchanged.
    std::shared_ptr<Bitmap32> paint = pixels.readRect(RectI{x0, y0, w, h});
    const std::shared_ptr<Bitmap32> had = depth.readRect(RectI{x0, y0, w, h});
    const Bitmap32& old = *had;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Distances are taken from pixel centres and scaled by the radii, so the ellipse
            // becomes the unit circle and r2 below 1 means inside.
            const double u = (double(x0 + x) + 0.5 - cx) / rx, v = (double(y0 + y) + 0.5 - cy) / ry;
            const double r2 = u * u + v * v;
            // The height sits in the top byte of a depth pixel; the lower 24 bits stay 0 where a
            // dab writes.
            const uint32_t before = old(x, y) >> 24;
            // Outside the dab the old height is kept, and its paint is left alone. Leaving here
            // also keeps the square root below from getting a negative number.
            if (r2 >= 1) {
                heights(x, y) = old(x, y);
                continue;
            }
            // The sine term scales the dome between 0.6 and 1.0 along x, so a peak of 140 gives
            // ridges from about 84 to 140 at the middle.
            const double dome = peak * std::sqrt(1 - r2) * (0.8 + 0.2 * std::sin(double(x0 + x) * 0.9));
            // Where dabs overlap the higher paint stays: an old height of 150 under a new 120
            // remains 150, though the colour becomes the new one. The cap at 255 keeps the value
            // within its byte.
            const uint32_t value = std::min<uint32_t>(255, std::max<uint32_t>(before, uint32_t(dome)));
            heights(x, y) = value << 24;
            (*paint)(x, y) = colour;
        }
    depth.writeRect(x0, y0, heights);
    pixels.writeRect(x0, y0, *paint);
}

// A painting as Vintor Paint leaves it: a plain ground, thick dabs, a
// collapsed group holding a palette-knife layer whose paint stands high, and
// a thin signature with no thickness on top.
std::shared_ptr<Document> impasto149Painting() {
    auto doc = SharedChecks::newDocument(360, 240, "impasto sample.vinpic");
    auto ground = SharedChecks::newLayer(*doc, "Ground");
    ground->pixels->fill(RectI{0, 0, 360, 240}, 0xFFEDE6D6u);

    auto dabs = SharedChecks::newLayer(*doc, "Dabs");
    // A plane that starts from 0 has no height until a dab writes some.
    dabs->depth = std::make_shared<Tiles>(0u);
    const uint32_t colours[] = {0xFFC0392Bu, 0xFF2E86C1u, 0xFFF1C40Fu, 0xFF27AE60u, 0xFF8E44ADu};
    // Ten dabs go through the five colours and the peaks 140 to 180 twice. For k = 7 the centre is
    // at x 247, the peak 160 and the colour the third. Centres 31 apart with a radius of 22 make
    // neighbours overlap, so the height rule in the dab is used.
    for (int k = 0; k < 10; ++k)
        impasto149Dab(*dabs->depth, *dabs->pixels, 30 + 31.0 * k, 70 + 40 * std::sin(k * 0.8), 22, 14,
                      140 + 10 * (k % 5), colours[k % 5]);

    auto knife = SharedChecks::newLayer(*doc, "Knife");
    knife->depth = std::make_shared<Tiles>(0u);
    for (int k = 0; k < 6; ++k)
        impasto149Dab(*knife->depth, *knife->pixels, 60 + 48.0 * k, 170, 30, 9, 230, 0xFFF5F0E8u);
    // The group is built by hand, so it needs an id from the document like any other layer.
    auto glazes = std::make_shared<GroupLayer>();
    glazes->id = doc->newId();
    glazes->name = "Glazes";
    // Closed on purpose: the thickness must be found, drawn and saved inside a collapsed group as
    // well.
    glazes->expanded = false;
    glazes->children = {knife};

    auto signature = SharedChecks::newLayer(*doc, "Signature");
    signature->pixels->fill(RectI{290, 214, 52, 3}, 0xFF202020u);
    signature->pixels->fill(RectI{290, 206, 3, 10}, 0xFF202020u);

    SharedChecks::finish(*doc, {ground, dabs, glazes, signature}, dabs);
    return doc;
}

// The sample given on the command line, else one painted and written now
// into the folder; none when it cannot be written.
std::optional<fs::path> impasto149Sample(const fs::path& folder) {
    // The first given file with "impasto" in its name is taken, in that exact lower case. Given
    // files without such a name do not stop a sample from being painted.
    for (const fs::path& file : files)
        if (file.filename().string().find("impasto") != std::string::npos) return file;
    try {
        fs::create_directories(folder);
        const fs::path file = folder / "impasto sample.vinpic";
        // The light has to be set before the save, because the preview written into the file is
        // lit by the light in force. The default goes back straight after it.
        impasto149Light(true, impasto149PaintLight);
        VintorFile::save(*impasto149Painting(), file);
        impasto149Light(true, impasto149DefaultLight);
        note("the sample: a painting with thick paint written for this run with the native writer, its "
             "preview lit as Vintor Paint lights it");
        return file;
    } catch (const std::exception& e) {
        // A failed write ends as a note and an empty result, which the caller turns into a failed
        // check.
        note("the sample could not be written: " + std::string(e.what()));
        return std::nullopt;
    }
}

// Reads the picture stored inside the sample. A missing entry, an unreadable archive and a failed
// decode all give null, and the caller then leaves the comparison out.
std::shared_ptr<Bitmap32> impasto149Preview(const fs::path& file) {
    try {
        const ZipReader zip(file);
        const std::optional<std::vector<uint8_t>> bytes = zip.data("preview.png", 0x40000000);
        if (!bytes) return nullptr;
        return ImageFiles::decode(*bytes, "The picture").bitmap;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Compares first the bounds and then the pixels of two thickness planes. A missing layer or plane
// counts as different, and so do two empty planes, so thickness lost on both sides cannot pass as
// the same.
bool impasto149SameDepth(const RasterLayer* a, const RasterLayer* b) {
    if (!a || !b || !a->depth || !b->depth) return false;
    const RectI ra = a->depth->bounds(), rb = b->depth->bounds();
    if (ra.x != rb.x || ra.y != rb.y || ra.w != rb.w || ra.h != rb.h || ra.w < 1 || ra.h < 1) return false;
    const std::shared_ptr<Bitmap32> pa = a->depth->readRect(ra), pb = b->depth->readRect(rb);
    // The counts are compared first because std::equal is given only the start of the second
    // buffer and relies on it being as long.
    return pa && pb && pa->count() == pb->count() && std::equal(pa->px, pa->px + pa->count(), pb->px);
}

// Writes the document, loads it again and looks at one layer's thickness. With no layer given
// there is no match, so the check fails.
void impasto149SaveAndReopen(const Document& doc, const RasterLayer* first) {
    // Both start at the failing value, and aside is cleared only once the reopened file has been
    // compared.
    bool same = false, aside = true;
    try {
        const fs::path saved = out / "impasto (saved by this computer).vinpic";
        VintorFile::save(doc, saved);
        const std::shared_ptr<Document> reopened = VintorFile::load(saved);
        const RasterLayer* match = nullptr;
        // The layer is found again by its id, so its place in the reopened tree does not matter.
        if (first)
            for (RasterLayer* raster : impasto149Rasters(*reopened))
                if (raster->id == first->id) {
                    match = raster;
                    break;
                }
        same = impasto149SameDepth(first, match);
        aside = false;
        // The same pixels are not enough: the thickness must not also sit among the entries or
        // layer values the reader merely keeps. The rfind from 0 tests for a prefix, so "depth/a"
        // counts and "a/depth/" does not.
        for (const auto& entry : reopened->keptEntries)
            if (entry.first.rfind("depth/", 0) == 0) aside = true;
        if (match)
            for (const auto& pair : match->kept.pairs())
                if (pair.first == "depth") aside = true;
    } catch (const std::exception& e) {
        note("save and reopen: " + std::string(e.what()));
        same = false;
        aside = true;
    }
    check(same && !aside, std::string("saved by this computer and opened again, the thickness is the same, read as "
                                      "thickness (same ") +
                              (same ? "true" : "false") + ", kept aside " + (aside ? "true" : "false") + ")");
}

// Moves the layer in place, so it has to come after the checks that need the document as loaded.
// With no thick layer it returns silently; the count of thick layers has failed by then.
void impasto149Move(RasterLayer* first) {
    if (!first || !first->depth) return;
    const RectI depthBefore = first->depth->bounds();
    const int64_t pixelsBefore = first->pixels->bounds().x;
    DocOps::offset(*first, 15, 4);
    // The plane is looked up again after the move, and a lost one stands as an empty rectangle.
    const RectI depthAfter = first->depth ? first->depth->bounds() : RectI{};
    const int64_t pixelsAfter = first->pixels->bounds().x;
    const int64_t across = depthAfter.x - depthBefore.x, down = depthAfter.y - depthBefore.y;
    check(across == 15 && down == 4 && pixelsAfter - pixelsBefore == 15,
          "moving the layer moves its thickness too (by " + std::to_string(across) + ", " + std::to_string(down) + ")");
}

// The counterpart of the lit painting: the same measure on a layer without a thickness plane must
// give exactly 0.
void impasto149Plain() {
    auto doc = std::make_shared<Document>(64, 64, 72.0);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->pixels->fill(RectI{10, 10, 30, 30}, 0xFF804020u);
    doc->layers = {layer};
    const int64_t count = impasto149Lit(*doc);
    check(count == 0, "a layer with no thickness (all of " + VintorFile::appName + "'s own) is drawn exactly as before (" +
                          std::to_string(count) + " pixels differ)");
}

} // namespace

void impasto149(CheckDriver& driver) {
    (void)driver;
    section("Vintor Paint's thick paint (" + VintorFile::appName + " 1.50, the engine's impasto)");
    // Declared before anything changes the light, so each return below ends at the defaults.
    const Impasto149Restore restore;
    impasto149Light(true, impasto149DefaultLight);

    const fs::path folder = out / "impasto-sample";
    // Takes the sample folder away on every return. The error_code form of remove_all reports no
    // failure by throwing, which matters in a destructor, and a folder that was never made is no
    // error.
    struct Removal {
        fs::path folder;
        ~Removal() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } removal{folder};

    const std::optional<fs::path> sample = impasto149Sample(folder);
    if (!sample) {
        check(false, "the impasto sample is among the samples given");
        return;
    }
    std::shared_ptr<Document> doc;
    try {
        doc = VintorFile::load(*sample);
    } catch (const std::exception& e) {
        note("could not open " + sample->filename().string() + ": " + e.what());
    }
    if (!doc) {
        check(false, "the impasto sample opens");
        return;
    }

    // These pointers reach into doc, which stays alive to the end of the function.
    const std::vector<RasterLayer*> thick = impasto149Thick(*doc);
    const int64_t lit = impasto149Lit(*doc);
    const int64_t layers = int64_t(thick.size());
    // More than 100 changed pixels are asked for, so a few stray differences do not count as lit
    // paint.
    check(layers >= 1 && lit > 100, "a painting with Vintor Paint's thick paint opens with its thickness, and the paint is lit by it (" +
                                        std::to_string(layers) + " layer" + (layers == 1 ? "" : "s") +
                                        " with thickness, " + std::to_string(lit) + " pixels lit)");

    if (const std::shared_ptr<Bitmap32> preview = impasto149Preview(*sample)) {
        // The flat figure is the yardstick, so it is taken with the light off; the second is taken
        // at the angle the preview was saved with. The default returns before the later checks.
        impasto149Light(false, impasto149DefaultLight);
        const double flat = impasto149MeanDiff(*doc, *preview);
        impasto149Light(true, impasto149PaintLight);
        const double litDiff = impasto149MeanDiff(*doc, *preview);
        impasto149Light(true, impasto149DefaultLight);
        const std::string text = fixedDecimals(litDiff, 3) + " lit, " + fixedDecimals(flat, 2) + " flat";
        // Both limits must hold. With a flat difference of 2.00 the fixed 0.1 decides, as a
        // quarter would be 0.50; with 0.20 the quarter decides, at 0.05.
        check(litDiff < 0.25 * flat && litDiff < 0.1,
              "lit as it was saved, it matches Vintor Paint's own picture of it, as flat paint does not (mean "
              "difference " +
                  std::string(text) + ")");
    }

    RasterLayer* first = thick.empty() ? nullptr : thick.front();
    // Saving comes before moving, since the move changes the layer that the reopened one is
    // compared with.
    impasto149SaveAndReopen(*doc, first);
    impasto149Move(first);
    impasto149Plain();
}

} // namespace vintor::SelfTest
