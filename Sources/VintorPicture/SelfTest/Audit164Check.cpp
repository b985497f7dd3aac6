// The third audit's minors 84 to 87 on one picture window holding a smart
// object with one Gaussian Blur: editing the filter previews the whole object
// and Cancel puts it back, a wide blur and Clouds drawn as smart filters, and
// Last Filter after a one-off adjustment. The later checks go on on the same
// window and close it.

#include "VintorPicture/SelfTest/Audit164Check.hpp"

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

namespace vintor::SelfTest {

namespace {

// The object's rectangle in the picture.
constexpr RectI audit164Object{60, 50, 80, 60};

// Whether two planes hold the same pixels over both their bounds.
bool audit164Same(const Tiles& a, const Tiles& b) {
    // The union matters: paint that only one plane has, outside the other's bounds, must count as
    // a difference. Comparing over one plane's bounds alone could miss a blur that spread further.
    const RectI area = a.bounds().unionWith(b.bounds());
    // Two planes without any paint are equal, and there is no rectangle to read.
    if (area.isEmpty()) return true;
    return a.readRect(area)->pixels() == b.readRect(area)->pixels();
}

// The filter's two colours are left as a new SmartFilter has them; the Clouds check sets them
// itself afterwards.
std::shared_ptr<SmartFilter> audit164Filter(const std::string& id, const std::string& title,
                                            std::vector<double> values) {
    auto filter = std::make_shared<SmartFilter>();
    filter->id = id;
    filter->title = title;
    filter->values = std::move(values);
    return filter;
}

// 200 x 160: white "Background" under "Smart", a blue 80 x 60 block made a
// smart object with one Gaussian Blur of 6, active; one step "Open".
std::shared_ptr<Document> audit164Picture() {
    auto doc = std::make_shared<Document>(200, 160, 72.0);
    doc->name = "Smart.png";
    auto background = std::make_shared<RasterLayer>();
    background->id = doc->newId();
    background->name = "Background";
    background->pixels->fill(doc->canvas(), 0xFFFFFFFF);
    auto block = std::make_shared<RasterLayer>();
    block->id = doc->newId();
    block->name = "Smart";
    // The same rectangle is used for the fill, the encoded source and the corners below. The 80 x
    // 60 source is therefore placed at its own size, with no scaling to blur its edges.
    block->pixels->fill(audit164Object, 0xFF2050D0);
    auto source = std::make_shared<SmartSource>();
    source->fileName = "s.png";
    source->fileType = "png ";
    source->width = audit164Object.w;
    source->height = audit164Object.h;
    try {
        // The source is the block's own pixels as PNG bytes, so drawing the object again from its
        // source gives the same blue block before the filters.
        source->data = ImageFiles::encode(*block->pixels->readRect(audit164Object), std::string(FileTypes::png), 72,
                                          90, 0xFFFFFFFF, nullptr);
    } catch (const std::exception&) {
        source->data.clear();
    }
    const RectI r = audit164Object;
    std::shared_ptr<SmartObjectLayer> smart =
        block->toSmartObject(source, SmartObjects::cornersOf(double(r.x), double(r.y), double(r.w), double(r.h)));
    smart->filters.push_back(audit164Filter("gaussian", "Gaussian Blur", {6.0}));
    // Drawn once with its filter so that the layer starts with blurred pixels. A preview that
    // wrongly blurred these again would then differ from one drawn from the source.
    SmartObjects::render(*smart, doc->canvas());
    // The smart object has to be the last layer, as audit164With takes its id from the back of the
    // list.
    doc->layers = {background, smart};
    doc->active = smart;
    doc->history().reset("Open");
    return doc;
}

// The smart object as the document holds it now (a finished tool may replace it).
std::shared_ptr<SmartObjectLayer> audit164Live(Document& doc, int64_t id) {
    return as<SmartObjectLayer>(doc.find(id));
}

std::string audit164Bounds(const RectI& b) {
    return value(b.x) + ", " + value(b.y) + ", " + value(b.w) + " x " + value(b.h);
}

// The object drawn aside with these filters alone.
RectI audit164DrawnBounds(const SmartObjectLayer& smart, std::vector<std::shared_ptr<SmartFilter>> filters,
                          const RectI& canvas, std::shared_ptr<Tiles>* drawn) {
    // Draws into a plane of its own and leaves the object's pixels alone. The filter list is a
    // local copy, so its address is good only during this call.
    std::shared_ptr<Tiles> tiles = SmartObjects::draw(smart, &filters, CancelToken::none(), canvas);
    if (drawn) *drawn = tiles;
    // A draw that gives nothing counts as an empty rectangle, which the callers' checks then turn
    // down.
    return tiles ? tiles->bounds() : RectI::empty();
}

// Opens the filter's settings, waits for the layer's pixels to be replaced, compares them with a
// fresh drawing and cancels. Planes are told apart by pointer. Holding the old plane in before
// keeps it alive, so a new plane cannot turn up at the same address.
void editPreviewAndCancel(const CheckWindow& window, Document& doc, int64_t id) {
    std::shared_ptr<SmartObjectLayer> smart = audit164Live(doc, id);
    const std::shared_ptr<Tiles> before = smart ? smart->pixels : nullptr;
    // The selection covers only the 30 x 30 corner of the 80 x 60 object. A preview cut to it
    // would leave the rest unlike the fresh drawing.
    doc.selection = Select::rect(doc.width(), doc.height(), RectI(60, 50, 30, 30));
    if (smart) QtCheckDriver::editSmartFilter(window, smart, 0);
    const auto pixelsNow = [&doc, id] {
        // Looked up by id on each call, since the document may hold another layer object by then.
        const auto now = audit164Live(doc, id);
        return now ? now->pixels : nullptr;
    };
    wait(8, [&] { return pixelsNow() != before; });
    const std::shared_ptr<Tiles> shown = pixelsNow();
    const bool previewed = shown && shown != before;
    bool asOK = false;
    if (previewed) {
        // No filter list is passed here, unlike in audit164DrawnBounds, so the object is drawn
        // with the filters it holds now, whole and from its source.
        const std::shared_ptr<Tiles> fresh =
            SmartObjects::draw(*audit164Live(doc, id), nullptr, CancelToken::none(), doc.canvas());
        asOK = fresh && audit164Same(*shown, *fresh);
    }
    const StatusBar* statusBar = QtCheckDriver::widgets(window).statusBar;
    // Read while the sheet is still open, because the message belongs to the edit and may go with
    // it.
    const bool said = statusBar && statusBar->message().contains(QStringLiteral("selection is not used"));
    check(asOK && said, "minors 84, 85: editing a Smart Filter previews the whole object drawn again with it (not the "
                        "blur over the old blur, not cut to the selection), and says the selection is not used "
                        "(preview shown " +
                            value(previewed) + ", as OK would give " + value(asOK) + ")");

    if (SettingsSheet* sheet = QtCheckDriver::activeSheet(window)) sheet->cancel();
    wait(5, [&window] { return !QtCheckDriver::activeSheet(window); });
    smart = audit164Live(doc, id);
    const size_t count = smart ? smart->filters.size() : 0;
    // A radius of -1 stands for a filter that is gone or has no values, and can never equal the
    // expected 6.
    const double radius =
        count > 0 && smart->filters[0] && !smart->filters[0]->values.empty() ? smart->filters[0]->values[0] : -1.0;
    // The same plane is asked for, not just equal pixels: Cancel has to put the old one back, not
    // draw it anew.
    check(smart && smart->pixels == before && count == 1 && radius == 6.0,
          "minors 84, 85: Cancel leaves the smart object as it was (" + value(int64_t(count)) + " filter(s), radius " +
              value(radius) + ")");
    // Cleared so that the checks after this one work on the whole picture.
    doc.selection = nullptr;
}

void wideBlurAndClouds(Document& doc, int64_t id) {
    const std::shared_ptr<SmartObjectLayer> smart = audit164Live(doc, id);
    // The object spans x = 60 to 140. A spread stopped at 64 px would reach from -4 to 204, so the
    // limits of -5 and 205 below are the first that need a wider one.
    const RectI blurred = smart ? audit164DrawnBounds(*smart, {audit164Filter("gaussian", "Gaussian Blur", {40.0})},
                                                      doc.canvas(), nullptr)
                                : RectI::empty();
    check(blurred.x <= -5 && blurred.x + blurred.w >= 205,
          "minor 86: a Smart Filter blur of 40 px spreads past 64 px (it was cut off square) (" +
              audit164Bounds(blurred) + ")");

    auto clouds = audit164Filter("clouds", "Clouds", {});
    // Both colours are the same red, so any mix of the two is that red and a single pixel can be
    // compared exactly, whatever pattern the clouds form.
    clouds->fore = 0xFFFF0000;
    clouds->back = 0xFFFF0000;
    std::shared_ptr<Tiles> drawn;
    const RectI b = smart ? audit164DrawnBounds(*smart, {clouds}, doc.canvas(), &drawn) : RectI::empty();
    // (100, 80) is the middle of the object: 60 + 40 across and 50 + 30 down.
    const uint32_t pixel = drawn ? drawn->get(100, 80) : 0;
    const auto near = [](int64_t a, int64_t b, int64_t by) { return a - b <= by && b - a <= by; };
    // Each edge may be out by one pixel, so the origin is allowed 1 and the width and height,
    // which depend on two edges, are allowed 2.
    check(near(b.x, 60, 1) && near(b.y, 50, 1) && near(b.w, 80, 2) && near(b.h, 60, 2) && pixel == 0xFFFF0000,
          "minor 86: Smart Filter Clouds stays in the object's rectangle and uses the colours it was made with (" +
              audit164Bounds(b) + "; " + hex8(pixel) + ")");
}

// Adds a plain grey layer on top and runs two filters on it, first one that can be repeated and
// then one marked never to be. The layer stays active, and audit164Later takes it up as its
// working layer.
void lastFilterAfterOneOff(CheckDriver& driver, const CheckWindow& window, Document& doc) {
    auto flat = std::make_shared<RasterLayer>();
    flat->id = doc.newId();
    flat->name = "Flat";
    flat->pixels->fill(doc.canvas(), 0xFF808080);
    doc.layers.push_back(flat);
    doc.active = flat;
    // The layer was added to the document directly, so the panel is told to read the list again.
    if (LayersPanel* layersPanel = QtCheckDriver::widgets(window).layersPanel) layersPanel->reload();
    const History& history = doc.history();
    if (FilterKindPtr average = Filters::get("average")) {
        driver.runFilter(window, average, false);
        // The filter may finish after runFilter returns. The undo title shows that its step is in,
        // and the one-off must not start before that.
        wait(10, [&history] { return history.undoTitle() == "Average"; });
    }
    // Only copies its input, so nothing but the step and the last-filter record can change.
    // FilterAgain::never is the property under test.
    auto oneOff = std::make_shared<const FilterKind>(
        "test-oneoff", "One-off", "Adjustments", std::vector<ParamSpec>{},
        [](const Bitmap32& in, const std::vector<double>&, FilterContext&) { return in.clone(); }, nullptr,
        FilterMargin::none, FilterAgain::never);
    driver.runFilter(window, oneOff, false);
    wait(10, [&history] { return history.undoTitle() == "One-off"; });
    const PictureWindowModel* c = driver.model(window);
    const std::string last = c && c->lastFilterKind ? c->lastFilterKind->id : "none";
    // The undo title is part of the check because "average" would also be the last filter if the
    // one-off had never run.
    check(history.undoTitle() == "One-off" && last == "average",
          "minor 87: Last Filter stays on the last Filter menu item after a one-off adjustment (Match Color) (" +
              last + ")");
}

} // namespace

// Runs the parts in an order they depend on: the smart object is looked at first, then the flat
// layer is added above it, and audit164Later goes on with that layer and closes the window.
void audit164With(CheckDriver& driver) {
    section("Third audit: minors 84-87, 89-91, 94, 106, 113, 117 (" + VintorFile::appName + " 1.63)");
    const std::shared_ptr<Document> picture = audit164Picture();
    const int64_t id = picture->layers.back()->id;
    const CheckWindow window = driver.show(picture);
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "a picture with a smart object opens");
        return;
    }
    Document& doc = c->doc();
    editPreviewAndCancel(window, doc, id);
    wideBlurAndClouds(doc, id);
    lastFilterAfterOneOff(driver, window, doc);
    audit164Later(driver, window);
}

void audit164(CheckDriver& driver) {
    audit164With(driver);
}

} // namespace vintor::SelfTest
