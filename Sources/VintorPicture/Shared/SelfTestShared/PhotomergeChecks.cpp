// Photomerge of two pictures read from files (a third that cannot be read
// left out) into a new panorama, Photomerge of one picture making nothing,
// Auto-Align Layers (Reposition) and Auto-Blend Layers (a seamless panorama)
// each one step and undone, the settings a merge keeps, the rule Browse…
// takes files by, and the words of the three dialogs.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeRun.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

namespace vintor::SharedChecks {

namespace {

namespace fs = std::filesystem;

// The settings a merge writes to; the keeper below saves and restores just these, so a new merge
// setting has to be added here to be kept.
const std::vector<std::string> merge203Keys = {"photomerge.layout", "photomerge.blend", "photomerge.fill"};

// What the three Photomerge settings held (-1 for nothing), written back
// however the script ends; a key that held nothing keeps what the merge stored.
struct KeptMergeSettings {
    std::map<std::string, double> kept;
    KeptMergeSettings() {
        for (const std::string& key : merge203Keys) kept[key] = stored(key);
    }
    ~KeptMergeSettings() {
        for (const auto& [key, value] : kept)
            if (value >= 0) Prefs::set(key, value);
    }
    // A copy would write the old values back a second time, at whatever moment it went out of
    // scope.
    KeptMergeSettings(const KeptMergeSettings&) = delete;
    KeptMergeSettings& operator=(const KeptMergeSettings&) = delete;

    static double stored(const std::string& key) {
        UserDefaults& defaults = UserDefaults::standard();
        // The key's presence is asked first, so a setting never stored differs from one stored as
        // 0. A value that is no number also gives -1. A negative setting would count as nothing
        // and not be restored.
        return defaults.object(key) ? defaults.number(key).value_or(-1) : -1;
    }
};

// A failed write is swallowed so that it cannot end the whole script; the missing file shows up
// later as a failed merge check.
void merge203Write(const fs::path& file, const Bitmap32& picture) {
    try {
        ImageFiles::writeFile(file, ImageFiles::encode(picture, std::string(FileTypes::png), 72, 90, 0xFFFFFFFFu,
                                                       nullptr));
    } catch (...) {
    }
}

// The first layer, bottom first, of that name when it is a pixel layer.
RasterLayer* merge203Layer(const Document& doc, const std::string& name) {
    for (const LayerPtr& layer : doc.layers)
        if (layer->name == name) return layer->kind() == LayerKind::raster ? layer->as<RasterLayer>() : nullptr;
    return nullptr;
}

// A missing layer gives an empty rectangle at the origin, so two missing layers look 0 apart and
// cannot pass for the 220 and 20 the alignment check wants.
RectI merge203Bounds(const Document& doc, const std::string& name) {
    const auto layer = merge203Layer(doc, name);
    return layer ? layer->pixels->bounds() : RectI{};
}

bool everyMasked(const Document& doc) {
    return std::all_of(doc.layers.begin(), doc.layers.end(), [](const LayerPtr& l) { return l->mask != nullptr; });
}

// Not the opposite of everyMasked: with one mask on two layers both are false, and with no layers
// both are true.
bool noneMasked(const Document& doc) {
    return std::none_of(doc.layers.begin(), doc.layers.end(), [](const LayerPtr& l) { return l->mask != nullptr; });
}

// The mean luminance difference of the picture against the scene 20 rows
// lower, over the left columns 40-159 and the right columns 470-599.
std::pair<double, double> offs(const Bitmap32& picture, const Bitmap32& scene) {
    const auto mean = [&](int64_t from, int64_t to) {
        double sum = 0;
        int64_t count = 0;
        for (int64_t y = 60; y <= 297; y += 3)
            for (int64_t x = from; x <= to; ++x) {
                // Rows are shifted by 20 because the left picture was cut from the scene at row 20
                // and lies at row 0, while the right was cut at row 40 and lies at row 20. The
                // differences keep their sign, so a darker picture gives a negative mean.
                sum += Px::lum(picture(x, y)) - Px::lum(scene(x, y + 20));
                ++count;
            }
        return sum / double(count);
    };
    // The pictures overlap in columns 220 to 399, so 40-159 shows the left one alone and 470-599
    // the right one alone. The picture must be at least 600 wide and 298 high for these reads.
    return {mean(40, 159), mean(470, 599)};
}

std::pair<double, double> offsNow(const Document& doc, const Bitmap32& scene) {
    // The layers are measured as composited, so masks count as well as pixels.
    return offs(*Compositor::render(doc.layers, {0, 0, doc.width(), doc.height()}), scene);
}

// The mean difference of red, green and blue where both layers are opaque,
// over every second row and column of their bounds' union, and the count.
std::pair<double, int64_t> lineUp(const RasterLayer& a, const RasterLayer& b) {
    const RectI ra = a.pixels->bounds(), rb = b.pixels->bounds();
    // Each bitmap starts at its own layer's bounds, so document coordinates have the bounds'
    // origin taken off before a read, and points outside either layer must be skipped first.
    const auto pa = a.pixels->readRect(ra), pb = b.pixels->readRect(rb);
    const RectI all = ra.unionWith(rb);
    const auto inside = [](const RectI& r, int64_t x, int64_t y) {
        return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
    };
    double sum = 0;
    int64_t count = 0;
    for (int64_t y = all.y; y < all.y + all.h; y += 2)
        for (int64_t x = all.x; x < all.x + all.w; x += 2) {
            if (!inside(ra, x, y) || !inside(rb, x, y)) continue;
            const uint32_t u = (*pa)(x - ra.x, y - ra.y), v = (*pb)(x - rb.x, y - rb.y);
            // Half-clear pixels are left out, since at a soft edge the colours would differ even
            // with the layers well placed.
            if (Px::a(u) != 255 || Px::a(v) != 255) continue;
            sum += std::abs(Px::r(u) - Px::r(v)) + std::abs(Px::g(u) - Px::g(v)) + std::abs(Px::b(u) - Px::b(v));
            ++count;
        }
    // The sum holds three channels for each point, hence 3 * count: a single point off by 6, 3 and
    // 0 gives 3. With no common point the answer is 999, so layers that do not touch cannot pass
    // for a perfect fit.
    return {count > 0 ? sum / double(3 * count) : 999.0, count};
}

// Left and Right laid on a width x height picture, Right at (rx, ry), both chosen.
std::shared_ptr<Document> merge203Picture(const std::string& name, int64_t width, int64_t height, const Bitmap32& left,
                                          const Bitmap32& right, int64_t rx, int64_t ry) {
    auto doc = newDocument(width, height, name);
    auto l = newLayer(*doc, "Left");
    l->pixels->writeRect(0, 0, left);
    auto r = newLayer(*doc, "Right");
    r->pixels->writeRect(rx, ry, right);
    // Left is chosen through the picked list and Right by being made the active layer, and
    // together they are the two layers the commands work on. Left is handed over first and so lies
    // at the bottom.
    doc->picked = {l->id};
    finish(*doc, {l, r}, r);
    return doc;
}

// With a sign before every number, as a shift from the view reads.
std::string signedFixed(double v, int decimals) {
    // Adds the plus sign alone; the minus of a negative number comes from fixedDecimals.
    return (std::signbit(v) ? "" : "+") + fixedDecimals(v, decimals);
}

bool stepUndone(const History& history, const std::string& title) {
    // The title waiting to be redone shows which step was taken back, and a position below 1 that
    // nothing else was recorded before it, so a command that took two steps fails here.
    return history.redoTitle() == title && history.position() < 1 && history.shownSnapshot() < 0;
}

bool wordsRight(CheckDriver& driver) {
    std::vector<std::string> names, tips, methods;
    std::vector<Align::Projection> projections;
    for (const PhotomergeKit::Layout& row : PhotomergeKit::layouts()) {
        names.push_back(row.title);
        projections.push_back(row.projection);
        tips.push_back(row.tip);
    }
    for (const PhotomergeKit::Titled& row : PhotomergeKit::blendMethods()) methods.push_back(row.title);
    const PhotomergeDialogWords shown = driver.photomergeDialogWords();
    const std::vector<std::string> buttons = {PhotomergeKit::browse().title, PhotomergeKit::addOpen().title,
                                              PhotomergeKit::remove().title};
    using P = Align::Projection;
    // Lists are compared whole, so order counts as much as wording. The button titles are held
    // both against the words here and against those the dialog shows, so the table and the dialog
    // cannot drift apart unseen.
    return names == std::vector<std::string>{"Auto", "Perspective", "Collage", "Reposition"} &&
           projections == std::vector<P>{P::auto_, P::perspective, P::collage, P::reposition} &&
           std::none_of(tips.begin(), tips.end(), [](const std::string& t) { return t.empty(); }) &&
           methods == std::vector<std::string>{"Panorama", "Stack Images"} &&
           shown.headings == std::vector<std::string>{"Projection", "Blend Method", "Layout", "Source Files"} &&
           shown.options == std::vector<std::string>{"Seamless Tones and Colors", "Content-Aware Fill Transparent Areas",
                                                     "Blend Images Together"} &&
           buttons == std::vector<std::string>{"Browse\u2026", "Add Open Files", "Remove"} && shown.buttons == buttons &&
           PhotomergeKit::needTwo().title == "Choose two or more pictures.";
}

// Whether Browse… takes the file: no drawing, and one a batch opens.
bool browseTakes(const fs::path& file) {
    // The extension is looked at first, so a drawing is refused without canOpen being asked.
    return !Batch::vector().contains(lowerExtension(file)) && Batch::canOpen(file);
}

// Photomerge of the three files on picture A's front window, measured.
void mergeFromFiles(CheckDriver& driver, const std::vector<fs::path>& files, bool browseRule) {
    PhotomergeChoice choice;
    // The unreadable file stands between the two good ones, so leaving it out must not upset the
    // order of the others.
    choice.files = files;
    choice.layout = 0;
    choice.blend = true;
    choice.fill = false;
    const CheckWindow window = driver.photomerge(choice);
    PictureWindowModel* model = driver.model(window);
    std::string sizeText = "none";
    std::vector<std::string> names;
    std::pair<double, int64_t> diff{999.0, 0};
    bool ok = false;
    if (model) {
        Document& doc = model->doc();
        sizeText = std::to_string(doc.width()) + " x " + std::to_string(doc.height());
        for (const LayerPtr& layer : doc.layers) names.push_back(layer->name);
        // Measured when there are exactly two pixel layers. Otherwise diff keeps 999 and 0, which
        // fails the test below.
        if (doc.layers.size() == 2 && doc.layers[0]->kind() == LayerKind::raster &&
            doc.layers[1]->kind() == LayerKind::raster)
            diff = lineUp(*doc.layers[0]->as<RasterLayer>(), *doc.layers[1]->as<RasterLayer>());
        // The right picture begins 220 across and 20 down from the left, so the panorama reaches
        // 220 + 400 = 620 by 20 + 300 = 320, give or take 4. The overlap is 180 x 280, about 12600
        // points at every second row and column, well over the 5000 asked for. The settings are
        // read with -1 as the default, so a merge that stored nothing fails.
        ok = std::abs(doc.width() - 620) <= 4 && std::abs(doc.height() - 320) <= 4 &&
             doc.name.starts_with(Photomerge::Words::panoramaName) && doc.history().modified() &&
             names == std::vector<std::string>{"merge-left-203.png", "merge-right-203.png"} && everyMasked(doc) &&
             diff.first < 8 && diff.second > 5000 && driver.lastPanorama().lock() == window.lock() &&
             Prefs::get("photomerge.layout", -1) == 0 && Prefs::get("photomerge.blend", -1) == 1;
    }
    SelfTest::check(
        browseRule && ok,
        "Photomerge (Auto) of two overlapping pictures read from files: one new picture, never saved, as wide and "
        "tall as they reach, a layer with a mask for each (named for its file, the first at the bottom; a file that "
        "cannot be read left out), lined up where they overlap (" +
            sizeText + ", " + SelfTest::list(names) + ", mean difference " + fixedDecimals(diff.first, 1) + " over " +
            std::to_string(diff.second) + "; takes " + SelfTest::value(browseRule) + ")");
    if (model) driver.close(window);
}

// Photomerge of one picture, then Auto-Align (Reposition) of picture A's two
// layers and its undo.
void alignLayers(CheckDriver& driver, const CheckWindow& window, const Bitmap32& left) {
    // The model is followed without a test, so the caller must have made sure the window has one.
    PictureWindowModel& model = *driver.model(window);
    Document& doc = model.doc();

    std::vector<Photomerge::Picture> one = {{"one.png", left.clone()}};
    const std::optional<CheckWindow> made =
        driver.photomergePictures(window, std::move(one), Align::Projection::auto_, false, false, 72);
    // The call must have come back with an answer, and that answer must be no window. The earlier
    // merge has closed its panorama by now, so an open lastPanorama would mean a new one was made.
    const bool nothing = made && made->expired() && driver.lastPanorama().expired();

    const size_t alignable = Photomerge::alignableLayers(doc).size();
    // A value no result takes, set before the command starts; the wait ends when it has been
    // replaced and the model is idle. Set after the call, it could wipe out the result.
    PhotomergeKit::lastMoved = -2;
    driver.autoAlign(window, Align::Projection::reposition);
    driver.spinUntil(60, [&model] { return PhotomergeKit::lastMoved != -2 && !model.busy; });
    const RectI l = merge203Bounds(doc, "Left"), r = merge203Bounds(doc, "Right");
    // Both layers start at (0, 0). The second was cut 220 further right and 40 - 20 = 20 further
    // down in the scene, and the shift must match to the pixel.
    const int64_t across = r.x - l.x, down = r.y - l.y;
    const bool moved = PhotomergeKit::lastMoved == 1 && across == 220 && down == 20 &&
                       doc.history().undoTitle() == Photomerge::Words::autoAlign;

    driver.undo(window);
    const auto left2 = merge203Layer(doc, "Left"), right2 = merge203Layer(doc, "Right");
    // With both layers present their bounds must agree again, as they did at the start. One
    // missing layer is a failure.
    const bool same = left2 && right2 ? left2->pixels->bounds() == right2->pixels->bounds() : !left2 && !right2;
    const bool undone = same && stepUndone(doc.history(), Photomerge::Words::autoAlign);
    SelfTest::check(
        nothing && alignable == 2 && moved && undone,
        "Auto-Align (Reposition): of two layers laid one on the other, the second is put 220 across and 20 down "
        "from the first, as they were taken, one step, undone; Photomerge of one picture makes nothing (" +
            SelfTest::list(std::vector<bool>{nothing, alignable == 2, moved, undone}) + "; apart " +
            std::to_string(across) + ", " + std::to_string(down) + ")");
}

// Auto-Blend (Panorama, seamless) of picture B and its undo.
void blendLayers(CheckDriver& driver, const CheckWindow& window, const Bitmap32& scene) {
    PictureWindowModel& model = *driver.model(window);
    Document& doc = model.doc();
    const auto [l0, r0] = offsNow(doc, scene);
    driver.autoBlend(window, false, true, false);
    // The title tells that the step was recorded, busy that the work is over; both are needed
    // before measuring. If the wait runs out, the script goes on and the checks below fail.
    driver.spinUntil(60, [&] { return doc.history().undoTitle() == Photomerge::Words::autoBlend && !model.busy; });
    const auto [l1, r1] = offsNow(doc, scene);
    const bool blended = everyMasked(doc) && doc.history().undoTitle() == Photomerge::Words::autoBlend;
    // The two sides are compared with each other, not with zero, because blending may shift both:
    // -10 and -12 would pass, being 2 apart. The first half makes sure the pictures were uneven to
    // begin with, so that the second proves something.
    const bool level = std::abs(r0 - l0) > 15 && std::abs(r1 - l1) < 6;
    driver.undo(window);
    // The mean is a floating sum, hence 0.01; the right side is measured because it is the one
    // that was darkened.
    const bool undone = noneMasked(doc) && std::abs(offsNow(doc, scene).second - r0) < 0.01 &&
                        stepUndone(doc.history(), Photomerge::Words::autoBlend);
    SelfTest::check(
        blended && level && undone,
        "Auto-Blend (Panorama, Seamless Tones and Colors): masks hide the seam and the picture made 20% darker is "
        "brought level with the other, one step, undone (left " +
            signedFixed(l0, 1) + " \u2192 " + signedFixed(l1, 1) + ", right " + signedFixed(r0, 1) + " \u2192 " +
            signedFixed(r1, 1) + " from the view; " + SelfTest::list(std::vector<bool>{blended, level, undone}) + ")");
}

} // namespace

void photomerge203(CheckDriver& driver) {
    SelfTest::section("Shared code: Photomerge, Auto-Align and Auto-Blend (the same checks on every edition)");
    // It needs a name: an unnamed temporary would be destroyed at the end of this line and restore
    // the settings before the merge had changed them.
    const KeptMergeSettings settings;

    const auto scene = scene203(640, 360, 23);
    // The cuts cover scene columns 0-399 and 220-619, rows 20-319 and 40-339. The numbers expected
    // in the checks above come from these offsets, so they have to change together.
    const auto left = SelfTest::cut(*scene, 0, 20, 400, 300);
    const auto right = SelfTest::cut(*scene, 220, 40, 400, 300);
    const fs::path leftFile = SelfTest::out / "merge-left-203.png", rightFile = SelfTest::out / "merge-right-203.png",
                   brokenFile = SelfTest::out / "merge-broken-203.png";
    merge203Write(leftFile, *left);
    merge203Write(rightFile, *right);
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the merge reads the file.
    std::ofstream(brokenFile, std::ios::binary) << "not a picture";

    // Has to come after the writes, since the left picture is asked for as a real file.
    const bool browseRule =
        browseTakes(leftFile) && !browseTakes(SelfTest::out / "x.pdf") && !browseTakes(SelfTest::out / "x.svg");

    // Both pictures are laid at (0, 0), which is wrong for what they show, so that Auto-Align has
    // something to move.
    const CheckWindow a = driver.show(merge203Picture("Align 203.png", 400, 300, *left, *right, 0, 0));
    if (!driver.model(a)) {
        SelfTest::check(false, "a picture for Auto-Align opens");
        return;
    }
    mergeFromFiles(driver, {leftFile, brokenFile, rightFile}, browseRule);
    alignLayers(driver, a, *left);
    driver.close(a);

    // Here Right already lies in its true place, 220 across and 20 down, and is darkened to 0.8,
    // so brightness is all that the blend has to even out.
    const CheckWindow b =
        driver.show(merge203Picture("Blend 203.png", 620, 320, *left, *SelfTest::darker(*right, 0.8), 220, 20));
    if (!driver.model(b)) {
        SelfTest::check(false, "a picture for Auto-Blend opens");
        return;
    }
    blendLayers(driver, b, *scene);
    driver.close(b);

    SelfTest::check(wordsRight(driver),
                    "Photomerge's layouts (Auto, Perspective, Collage, Reposition) and the Auto-Align, Auto-Blend "
                    "and Photomerge dialogs' words");
    std::error_code ignored;
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // end the script.
    for (const fs::path& file : {leftFile, rightFile, brokenFile}) fs::remove(file, ignored);
}

} // namespace vintor::SharedChecks
