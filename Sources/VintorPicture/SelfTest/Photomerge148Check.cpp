// Auto-Align Layers with its four projections, Auto-Blend Layers as a
// panorama and as a focus stack, File > Automate > Photomerge without a
// window to stand on, their menu items and the Photomerge dialog closed
// without OK. Every picture is cut from one synthetic scene, so each result
// is measured against the view it must give back. Leaves no picture open.

#include "VintorEngine/Align/Align.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/PhotomergeDialogs.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/AlignCommands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QMenuBar>
#include <QDialog>
#include <QPointer>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vintor::SelfTest {

namespace {

// A mean difference per channel and the places it was taken over; 999 over
// none when no place counted.
struct MergeAgreement {
    double mean = 999;
    int64_t count = 0;
};

struct MergeSum {
    int64_t sum = 0;
    int64_t count = 0;
    void add(uint32_t a, uint32_t b) {
        sum += std::abs(Px::r(a) - Px::r(b)) + std::abs(Px::g(a) - Px::g(b)) + std::abs(Px::b(a) - Px::b(b));
        ++count;
    }
    MergeAgreement result() const {
        return count == 0 ? MergeAgreement{} : MergeAgreement{double(sum) / double(3 * count), count};
    }
};

bool mergeOpaque(uint32_t p) { return Px::a(p) == 255; }

// Two layers where both are opaque, every second place of the union of their
// bounds.
MergeAgreement mergeLayersAgree(const RasterLayer& a, const RasterLayer& b) {
    const RectI ab = a.pixels->bounds(), bb = b.pixels->bounds();
    const std::shared_ptr<Bitmap32> pa = a.pixels->readRect(ab), pb = b.pixels->readRect(bb);
    const RectI u = ab.unionWith(bb);
    MergeSum sum;
    for (int64_t y = u.y; y < u.bottom(); y += 2)
        for (int64_t x = u.x; x < u.right(); x += 2) {
            if (!ab.contains(x, y) || !bb.contains(x, y)) continue;
            const uint32_t p = (*pa)(x - ab.x, y - ab.y), q = (*pb)(x - bb.x, y - bb.y);
            if (mergeOpaque(p) && mergeOpaque(q)) sum.add(p, q);
        }
    return sum.result();
}

// Two pictures compared at every second column and row of the span, where
// both are opaque.
MergeAgreement mergePicturesAgree(const Bitmap32& a, const Bitmap32& b, int64_t from, int64_t toX, int64_t toY) {
    MergeSum sum;
    for (int64_t y = from; y <= toY && y < a.h && y < b.h; y += 2)
        for (int64_t x = from; x <= toX && x < a.w && x < b.w; x += 2)
            if (mergeOpaque(a(x, y)) && mergeOpaque(b(x, y))) sum.add(a(x, y), b(x, y));
    return sum.result();
}

std::shared_ptr<Bitmap32> mergeFlat(const Document& doc) {
    return Compositor::render(doc.layers, RectI{0, 0, doc.width(), doc.height()});
}

// One decimal as "%.1f" (signed: "%+.1f") writes it, whatever the locale.
std::string mergeDecimal(double v, bool sign = false) {
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 1);
    const std::string digits = error == std::errc() ? std::string(text, end) : value(v);
    return sign && !std::signbit(v) ? "+" + digits : digits;
}

// Empty tiles holding the picture at its place.
std::shared_ptr<Tiles> mergeTiles(const Bitmap32& picture, int64_t x, int64_t y) {
    auto tiles = std::make_shared<Tiles>(0u);
    tiles->writeRect(x, y, picture);
    return tiles;
}

std::string mergeUndo(const QPointer<PictureWindowModel>& c) {
    return c ? c->doc().history().undoTitle() : std::string();
}

void mergeFitAndShoot(const CheckWindow& window, const std::string& name) {
    const WindowWidgets views = QtCheckDriver::widgets(window);
    if (!views.canvas) return;
    views.canvas->fitToView();
    // The view fits at once: only its posted layout and repaints are left.
    deliverPosted();
    shot(views.window, name);
}

// The picture with one half (left: columns 0 to 199, else 200 to 399) taken
// from its blurred copy.
std::shared_ptr<Bitmap32> mergeHalfBlurred(const Bitmap32& base, const Bitmap32& blurred, bool left) {
    std::shared_ptr<Bitmap32> out = base.clone();
    for (int64_t y = 0; y < out->h; ++y)
        for (int64_t x = left ? 0 : 200; x < (left ? 200 : 400) && x < out->w; ++x) (*out)(x, y) = blurred(x, y);
    return out;
}

struct MergeTrial {
    std::string name;
    Align::Move warp;
    Align::Projection projection;
};

// The raster layer of that name in the window's picture, looked up afresh:
// a run may put new layers in place of the old. Null once it has gone.
std::shared_ptr<RasterLayer> mergeNamed(const QPointer<PictureWindowModel>& c, const std::string& name) {
    if (!c) return nullptr;
    for (const LayerPtr& layer : c->doc().layers)
        if (layer && layer->name == name) return as<RasterLayer>(layer);
    return nullptr;
}

// The aligner picture's checks; the picture is closed at the end. False when
// its window did not open.
bool mergeAligner(CheckDriver& driver, const Bitmap32& scene, const Bitmap32& left, const Bitmap32& right) {
    auto doc = SharedChecks::newDocument(520, 400, "Aligner.png");
    auto leftLayer = SharedChecks::newLayer(*doc, "Left");
    leftLayer->pixels->writeRect(0, 0, left);
    auto rightLayer = SharedChecks::newLayer(*doc, "Right");
    rightLayer->pixels->writeRect(0, 0, right);
    SharedChecks::finish(*doc, {leftLayer, rightLayer}, rightLayer);
    doc->picked = {leftLayer->id};
    const CheckWindow window = driver.show(doc);
    QPointer<PictureWindowModel> c = driver.model(window);
    if (!c) {
        check(false, "a picture for Auto-Align opens");
        return false;
    }
    if (PictureWindow* shown = QtCheckDriver::widgets(window).window) {
        bringToFront(shown);
        shown->activateWindow();
    }
    const auto leftOf = [&c] { return mergeNamed(c, "Left"); };
    const auto rightOf = [&c] { return mergeNamed(c, "Right"); };
    const auto align = [&](Align::Projection projection) {
        PhotomergeKit::lastMoved = -2;
        QtCheckDriver::autoAlignLayers(window, projection);
        wait(60, [&] { return PhotomergeKit::lastMoved != -2 && !driver.busy(window); });
        return PhotomergeKit::lastMoved;
    };

    // Reposition.
    {
        const auto started = std::chrono::steady_clock::now();
        const int64_t moved = align(Align::Projection::reposition);
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - started).count();
        const std::shared_ptr<RasterLayer> l0 = leftOf(), r0 = rightOf();
        const RectI l = l0 ? l0->pixels->bounds() : RectI(), r = r0 ? r0->pixels->bounds() : RectI();
        const int64_t across = r.x - l.x, down = r.y - l.y;
        check(moved == 1 && across == 330 && down == 20 && mergeUndo(c) == "Auto-Align Layers",
              "Edit > Auto-Align Layers (Reposition): the second picture moved 330 across and 20 down from the "
              "first, as they were taken, one step (moved " +
                  value(moved) + ", apart " + value(across) + ", " + value(down) + "; " + value(ms) + " ms)");
    }

    // The other projections, each on a warped copy of the right picture.
    const Align::Move perspective{1.03, 0.02, 4, -0.015, 0.99, 6, 0.00004, -0.00002, 1};
    const Align::Move turned{1.0385747161447567, -0.054429394492661584, 10, 0.054429394492661584,
                             1.0385747161447567, -8, 0, 0, 1};
    const std::vector<MergeTrial> trials = {{"Perspective", perspective, Align::Projection::perspective},
                                            {"Collage", turned, Align::Projection::collage},
                                            {"Auto", perspective, Align::Projection::auto_}};
    for (const MergeTrial& trial : trials) {
        const std::shared_ptr<RasterLayer> l0 = leftOf(), r0 = rightOf();
        if (!l0 || !r0) break;
        const Ops::Transformed warped = Ops::transform(right, Align::toMatrix(trial.warp), 0, 0, Resampling::bicubic);
        if (warped.bitmap) r0->pixels = mergeTiles(*warped.bitmap, warped.x, warped.y);
        c->doc().active = r0;
        c->doc().picked = {l0->id};
        c->doc().invalidateAll();
        const int64_t moved = align(trial.projection);
        const std::shared_ptr<RasterLayer> l1 = leftOf(), r1 = rightOf();
        const MergeAgreement agree = l1 && r1 ? mergeLayersAgree(*l1, *r1) : MergeAgreement{};
        check(agree.count > 5000 && moved == 1 && agree.mean < 12,
              "Auto-Align (" + trial.name + "): a picture " +
                  (trial.projection == Align::Projection::collage ? "turned 3° and scaled" : "bent in perspective") +
                  " is brought back onto the other (where they overlap they agree) (moved " + value(moved) +
                  ", mean difference " + mergeDecimal(agree.mean) + " over " + value(agree.count) + " places)");
    }

    // Panorama blend: the right picture 20% darker, at its place on a wider canvas.
    if (const std::shared_ptr<RasterLayer> l0 = leftOf(), r0 = rightOf(); l0 && r0) {
        Document& d = c->doc();
        l0->pixels = mergeTiles(left, 0, 0);
        r0->pixels = mergeTiles(*darker(right, 0.8), 330, 20);
        DocOps::setCanvas(d, RectI{0, 0, 850, 420}, false);
        d.notifyResized();
        d.invalidateAll();
        d.active = r0;
        d.picked = {l0->id};
        QtCheckDriver::autoBlendLayers(window, false, true, false);
        wait(60, [&] { return mergeUndo(c) == "Auto-Blend Layers" && !driver.busy(window); });
    }
    {
        const std::shared_ptr<Bitmap32> flat = c ? mergeFlat(c->doc()) : nullptr;
        const bool sized = flat && flat->w == 850 && flat->h == 420;
        // The mean brightness of a column against the scene it was cut from
        // (row r shows the scene's row r + 40).
        const auto off = [&](int64_t x) {
            double sum = 0;
            for (int64_t r = 60; r <= 399; ++r) sum += Px::lum((*flat)(x, r)) - Px::lum(scene(x, r + 40));
            return sum / 340;
        };
        double worst = 0, leftOff = 0, rightOff = 0;
        if (sized) {
            double last = off(300);
            for (int64_t x = 301; x <= 560; ++x) {
                const double now = off(x);
                worst = std::max(worst, std::abs(now - last));
                last = now;
            }
            for (int64_t x = 100; x <= 199; ++x) leftOff += off(x) / 100;
            for (int64_t x = 650; x <= 749; ++x) rightOff += off(x) / 100;
        }
        const bool covered = sized && mergeOpaque((*flat)(700, 200)) && mergeOpaque((*flat)(100, 200));
        const std::shared_ptr<RasterLayer> l1 = leftOf(), r1 = rightOf();
        check(l1 && l1->mask && r1 && r1->mask && sized && worst < 3 && std::abs(rightOff - leftOff) < 5 &&
                  mergeUndo(c) == "Auto-Blend Layers" && covered,
              "Edit > Auto-Blend Layers (Panorama, Seamless Tones and Colors): masks hide the seam and the picture "
              "made 20% darker is brought level with the other (worst step between columns " +
                  mergeDecimal(worst) + "; left " + mergeDecimal(leftOff, true) + ", right " +
                  mergeDecimal(rightOff, true) + " from the view)");
    }
    mergeFitAndShoot(window, "18s auto blend");
    driver.close(window);
    return true;
}

// Two pictures each sharp on one side blended as a stack.
void mergeStack(CheckDriver& driver, const Bitmap32& base) {
    std::shared_ptr<Bitmap32> blurred = base.clone();
    if (const FilterKindPtr gaussian = Filters::get("gaussian")) {
        FilterContext context(std::make_shared<CancelToken>(), 0xFF000000u, 0xFFFFFFFFu, 1, {});
        try {
            if (std::shared_ptr<Bitmap32> run = gaussian->run(base, {3}, context)) blurred = run;
        } catch (...) {
            // The sharp picture stands in: the stack then shows no gain.
        }
    }
    const std::shared_ptr<Bitmap32> nearSharp = mergeHalfBlurred(base, *blurred, true);
    auto doc = SharedChecks::newDocument(400, 300, "Stack.png");
    auto nearLayer = SharedChecks::newLayer(*doc, "Near");
    nearLayer->pixels->writeRect(0, 0, *nearSharp);
    auto farLayer = SharedChecks::newLayer(*doc, "Far");
    farLayer->pixels->writeRect(0, 0, *mergeHalfBlurred(base, *blurred, false));
    SharedChecks::finish(*doc, {nearLayer, farLayer}, farLayer);
    doc->picked = {nearLayer->id};
    const CheckWindow window = driver.show(doc);
    QPointer<PictureWindowModel> c = driver.model(window);
    if (c) {
        QtCheckDriver::autoBlendLayers(window, true, false, false);
        wait(60, [&] { return mergeUndo(c) == "Auto-Blend Layers" && !driver.busy(window); });
    }
    const std::shared_ptr<Bitmap32> flat = mergeFlat(c ? c->doc() : *doc);
    const MergeAgreement blend = mergePicturesAgree(*flat, base, 8, 390, 290);
    const MergeAgreement input = mergePicturesAgree(*nearSharp, base, 8, 390, 290);
    check(blend.mean < 6 && blend.mean < input.mean / 2.5,
          "Auto-Blend (Stack Images): from two pictures each sharp on one side, a picture sharp all over (blend "
          "differs " +
              mergeDecimal(blend.mean) + " from the sharp view, each input " + mergeDecimal(input.mean) + ")");
    driver.close(window);
}

// Photomerge's whole run on three pictures, with no window to stand on.
void mergePhotomerge(CheckDriver& driver, const Bitmap32& scene, const Bitmap32& left, const Bitmap32& right) {
    PhotomergeKit::lastPanorama = nullptr;
    // Shared with the completion, which may come after a wait gave up.
    auto done = std::make_shared<bool>(false);
    std::vector<Photomerge::Picture> pictures = {{"left.jpg", left.clone()},
                                                 {"right.jpg", right.clone()},
                                                 {"middle.jpg", cut(scene, 160, 0, 520, 400)}};
    Photomerge::run(std::move(pictures), Align::Projection::reposition, true, false, 72, nullptr,
                    [done](PictureDocument*) { *done = true; });
    wait(90, [&] { return *done; });
    // The panorama comes up in a window of its own.
    wait(5, [&driver] {
        const PictureDocument* made = PhotomergeKit::lastPanorama;
        return !made || driver.model(QtCheckDriver::windowOf(made)) != nullptr;
    });

    QPointer<PictureDocument> panorama = PhotomergeKit::lastPanorama;
    int64_t width = 0, height = 0, layers = 0;
    bool masked = false, named = false;
    MergeAgreement agree;
    if (panorama && panorama->doc) {
        const Document& doc = *panorama->doc;
        width = doc.width();
        height = doc.height();
        layers = int64_t(doc.layers.size());
        masked = layers > 0;
        for (const LayerPtr& layer : doc.layers) masked = masked && layer->mask;
        named = doc.name.starts_with("Untitled_Panorama");
        const std::shared_ptr<Bitmap32> view = cut(scene, 0, 0, 850, 460);
        agree = mergePicturesAgree(*mergeFlat(doc), *view, 0, view->w, view->h);
    }
    check(width == 850 && height == 460 && layers == 3 && masked && agree.mean < 6 && agree.count > 40000 && named,
          "File > Automate > Photomerge: three overlapping pictures become one new picture, as wide and tall as "
          "they reach, each a layer with a mask, matching the view they were cut from (" +
              value(width) + " x " + value(height) + ", " + value(layers) + " layers, mean difference " +
              mergeDecimal(agree.mean) + " over " + value(agree.count) + ")");
    if (!panorama) return;
    const CheckWindow window = QtCheckDriver::windowOf(panorama);
    if (driver.model(window)) {
        mergeFitAndShoot(window, "18t photomerge result");
        driver.close(window);
    } else {
        panorama->updateChangeCount(false);
        panorama->close();
        flushDeletions();
        wait(5, [&panorama] { return !panorama; });
    }
}

// The dialog from the menu, its picture taken and Cancel pressed once it is up.
void mergeDialog() {
    const size_t before = PictureDocumentController::shared().documents().size();
    bool seen = false;
    const DialogAnswer answer([] { return static_cast<QWidget*>(PhotomergeKit::dialog.data()); },
                              [&seen](QWidget* dialog) {
                                  seen = true;
                                  shot(dialog, "18u photomerge");
                                  if (pressButton(dialog, QStringLiteral("Cancel"))) return;
                                  if (auto* shown = qobject_cast<QDialog*>(dialog)) shown->reject();
                              });
    Photomerge::dialog();
    // Nothing to wait for: this proves Cancel makes no picture.
    spin(0.2);
    check(seen && PictureDocumentController::shared().documents().size() == before,
          "the Photomerge dialog (Layout, Source Files, Blend Images Together, Content-Aware Fill) closed without "
          "OK makes nothing");
}

} // namespace

void photomerge148(CheckDriver& driver) {
    section("Auto-Align, Auto-Blend and Photomerge (" + VintorFile::appName + " 1.48)");
    const std::shared_ptr<Bitmap32> scene = SelfTest::scene(900, 500, 11);
    const std::shared_ptr<Bitmap32> left = cut(*scene, 0, 40, 520, 400);
    const std::shared_ptr<Bitmap32> right = cut(*scene, 330, 60, 520, 400);

    // Without the aligner's window the section ends at its one line.
    if (!mergeAligner(driver, *scene, *left, *right)) return;
    mergeStack(driver, *cut(*scene, 100, 50, 400, 300));
    mergePhotomerge(driver, *scene, *left, *right);

    // This desktop's menus are each window's: with none up, a picture brings one.
    bool items = false;
    withMenuBar(driver, [&items](QMenuBar* bar) {
        QWidget* holder = bar ? bar->window() : nullptr;
        items = holder && menuItem(holder, {"Edit", "Auto-Align Layers…"}) != nullptr &&
                menuItem(holder, {"Edit", "Auto-Blend Layers…"}) != nullptr &&
                menuItem(holder, {"File", "Automate", "Photomerge…"}) != nullptr;
    });
    check(items, "Edit > Auto-Align Layers, Edit > Auto-Blend Layers and File > Automate > Photomerge are in the "
                 "menus");

    mergeDialog();
}

} // namespace vintor::SelfTest
