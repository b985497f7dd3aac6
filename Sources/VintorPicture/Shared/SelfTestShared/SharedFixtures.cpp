/*
 * Makes documents, bitmaps, a PDF text and a CMYK JPEG from constants and seeded sequences, so
 * equal arguments give equal results. A document starts in newDocument(), takes layers from
 * newLayer() or newTextLayer(), and gets its layer list, active layer and history from finish(),
 * which has to come last. The scene bitmaps come from drawScene(), where one SceneDraws feeds
 * first the shapes and then the grain; one draw more or less shifts everything drawn after it.
 * threeFrames202() differs from the rest: it sends commands to a window's model.
 */
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPlatform/ImageCodecs.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace vintor::SharedChecks {

// A fresh transparent raster layer numbered by the document.
std::shared_ptr<RasterLayer> newLayer(Document& doc, const std::string& name) {
    // The layer takes an id from the document but is not put into its list; that waits for
    // finish(). The order of these calls therefore decides which layer gets which id.
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = name;
    return layer;
}

std::shared_ptr<Document> newDocument(int64_t width, int64_t height, const std::string& name) {
    auto doc = std::make_shared<Document>(width, height, 72.0);
    doc->name = name;
    return doc;
}

// The last steps every fixture document shares: its layers, its active layer
// and one saved history step.
void finish(Document& doc, std::vector<LayerPtr> layers, LayerPtr active) {
    // Replaces the whole list, so a second call on the same document, as in textPicture(), starts
    // over with the new layers. The active layer should be one of those in the list.
    doc.layers = std::move(layers);
    doc.active = std::move(active);
    // Reset once the layers and the active layer are in place, so building the fixture is not a
    // step of its own.
    doc.history().reset("New");
}

std::shared_ptr<Document> whitePicture(int64_t width, int64_t height) {
    auto doc = std::make_shared<Document>(width, height, 72.0);
    auto background = newLayer(*doc, "Background");
    // A uniform fill keeps one shared tile for every whole tile of the canvas.
    background->pixels->fill(doc->canvas(), 0xFFFFFFFF);
    finish(*doc, {background}, background);
    return doc;
}

// The colour word has alpha in its top byte, then red, green and blue; an opaque fill needs 0xFF
// there.
std::shared_ptr<Document> filledPicture(int64_t width, int64_t height, const std::string& name, uint32_t fill) {
    auto doc = newDocument(width, height, name);
    auto background = newLayer(*doc, "Background");
    background->pixels->fill(doc->canvas(), fill);
    finish(*doc, {background}, background);
    return doc;
}

std::shared_ptr<TextLayer> newTextLayer(Document& doc, const std::string& name, const TextSpec& spec) {
    auto layer = std::make_shared<TextLayer>();
    layer->id = doc.newId();
    layer->name = name;
    *layer->text = spec;
    // Drawn after the settings are copied in. A caller that changes the text afterwards has to
    // render again, or the pixels keep the old words.
    Vector::render(*layer);
    return layer;
}

std::shared_ptr<TextLayer> newTextLayer(Document& doc, const std::string& name, const std::string& words,
                                        double size, double x, double y,
                                        const std::function<void(TextSpec&)>& more) {
    TextSpec spec;
    spec.text = words;
    spec.size = size;
    spec.x = x;
    spec.y = y;
    // Runs after the other fields are set, so it may override the words, size and place too. An
    // empty function is skipped.
    if (more) more(spec);
    return newTextLayer(doc, name, spec);
}

std::shared_ptr<Document> textPicture(int64_t width, int64_t height, const std::string& name, uint32_t fill,
                                      const std::string& layerName, const TextSpec& spec) {
    auto doc = filledPicture(width, height, name, fill);
    // filledPicture() has already finished the document with this layer alone. It is kept here to
    // go into the new list, and the second finish() resets the history again.
    const LayerPtr background = doc->layers.front();
    auto words = newTextLayer(*doc, layerName, spec);
    finish(*doc, {background, words}, words);
    return doc;
}

namespace {

// A document of one opaque "Background" holding the whole bitmap.
std::shared_ptr<Document> backgroundOnly(const Bitmap32& picture, const std::string& name) {
    auto doc = newDocument(picture.w, picture.h, name);
    auto background = newLayer(*doc, "Background");
    background->pixels->writeRect(0, 0, picture);
    finish(*doc, {background}, background);
    return doc;
}

// The level must be 0 to 255, or it spills into the next channel: 30 gives 0xFF1E1E1E.
constexpr uint32_t grey(uint32_t g) { return 0xFF000000u | g << 16 | g << 8 | g; }

} // namespace

std::shared_ptr<Document> layered(int64_t width, int64_t height) {
    auto doc = newDocument(width, height, "Shared checks");
    auto background = newLayer(*doc, "Background");
    background->pixels->fill(doc->canvas(), 0xFFFFFFFFu);
    auto square = newLayer(*doc, "Square");
    // Covers columns 100 to 219 and rows 80 to 169.
    square->pixels->fill({100, 80, 120, 90}, 0xFF3060C0u);
    finish(*doc, {background, square}, square);
    return doc;
}

std::shared_ptr<Document> disc(int64_t width, int64_t height) {
    Bitmap32 picture(std::max<int64_t>(width, 1), std::max<int64_t>(height, 1));
    // This 32-bit sequence must not start at 0, where it would stay. It advances once per pixel,
    // row by row, so the grain at a given place depends on the picture's width.
    uint32_t s = 9;
    for (int64_t y = 0; y < picture.h; ++y) {
        uint32_t* row = picture.row(y);
        for (int64_t x = 0; x < picture.w; ++x) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            uint32_t k = s % 12;
            // Distances run from the pixel's centre, and 14400 is 120 squared. The disc's centre
            // is fixed, so a smaller picture shows only the part that falls inside it.
            double dx = double(x) + 0.5 - 240, dy = double(y) + 0.5 - 180;
            bool inside = dx * dx + dy * dy < 14400;
            // Multiplying by 0x010101 adds the same amount to red, green and blue. The grain is 0
            // to 11 inside and 0 to 5 outside, so no channel carries: the largest sums are 0x8C +
            // 11 = 0x97 and 0xE1 + 5 = 0xE6.
            row[x] = inside ? 0xFF28468Cu + k * 0x010101u : 0xFFE1DCD2u + (k >> 1) * 0x010101u;
        }
    }
    return backgroundOnly(picture, "Shared checks: a disc");
}

std::shared_ptr<Document> rampPicture(int64_t width, int64_t height) {
    Bitmap32 picture(std::max<int64_t>(width, 1), std::max<int64_t>(height, 1));
    for (int64_t x = 0; x < picture.w; ++x) {
        // Whole-number division makes steps: at width 2000 each level is ten columns wide, from 30
        // at column 0 to 199 + 30 = 229 at column 1999.
        uint32_t c = grey(uint32_t(200 * x / picture.w + 30));
        for (int64_t y = 0; y < picture.h; ++y) picture(x, y) = c;
    }
    // A picture too small for the patch gets the part of it that fits.
    RectI patch = RectI(1500, 100, 200, 200).intersect({0, 0, picture.w, picture.h});
    for (int64_t y = patch.y; y < patch.bottom(); ++y)
        for (int64_t x = patch.x; x < patch.right(); ++x) picture(x, y) = 0xFFC8AA82u;
    return backgroundOnly(picture, "Camera Raw checks");
}

std::shared_ptr<Document> oneLayer197(const std::string& name, const Bitmap32& picture) {
    auto doc = newDocument(picture.w, picture.h, name);
    auto layer = newLayer(*doc, "Layer 1");
    layer->pixels->writeRect(0, 0, picture);
    finish(*doc, {layer}, layer);
    return doc;
}

std::shared_ptr<Document> bounce202() {
    auto doc = newDocument(120, 80, "Bounce 202.png");
    auto background = newLayer(*doc, "Background");
    background->pixels->fill(doc->canvas(), 0xFFFFFFFFu);
    // threeFrames202() finds "Ball" and "Star" by these names; under another name its step for
    // that layer is silently skipped.
    auto ball = newLayer(*doc, "Ball");
    ball->pixels->fill({10, 30, 20, 20}, 0xFFE5484Du);
    auto star = newLayer(*doc, "Star");
    star->pixels->fill({90, 5, 10, 10}, 0xFF2050D0u);
    finish(*doc, {background, ball, star}, ball);
    return doc;
}

void threeFrames202(CheckDriver& driver, const CheckWindow& window) {
    PictureWindowModel* model = driver.model(window);
    // Returns without a report, so the caller sees an unchanged document.
    if (!model || !model->timelineHost) return;
    TimelinePanelHost& timeline = *model->timelineHost;
    Document& doc = model->doc();
    // Searches the document's own list only and gives the first layer of that name, or null.
    const auto topLayer = [&doc](const std::string& name) -> LayerPtr {
        for (const LayerPtr& layer : doc.layers)
            if (layer->name == name) return layer;
        return nullptr;
    };

    // The order decides what each frame records: the second frame exists before the star is
    // hidden, and the third before the ball moves.
    timeline.createFrameAnimation();
    timeline.timelineCommand(Timeline::Command::newFrame);
    // The layer's eye, as the Layers panel closes it.
    if (const LayerPtr star = topLayer("Star"); star && model->layerHost) model->layerHost->setVisible(star, false);
    timeline.timelineCommand(Timeline::Command::newFrame);
    if (const LayerPtr ball = topLayer("Ball"); ball && doc.animation) {
        // The tool is finished before the layer shifts. shift() and moved() must be given the same
        // offset, so that the layer and the animation's record of it agree; the commit comes last,
        // when both are done. The ball goes from columns 10 to 29 to columns 50 to 69.
        model->finishTool();
        Animation::shift(*ball, 40, 0);
        doc.animation->moved(*ball, 40, 0);
        doc.invalidateAll();
        model->commit("Move");
    }
}

std::shared_ptr<Bitmap32> scene203(int64_t width, int64_t height, uint64_t seed) {
    auto picture = std::make_shared<Bitmap32>(std::max<int64_t>(width, 1), std::max<int64_t>(height, 1));
    SelfTest::drawScene(*picture, seed);
    return picture;
}

namespace {

std::string decimal(int64_t value) {
    char text[24];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The offset as ten digits with leading zeros.
std::string tenDigits(int64_t value) {
    // A longer number is left whole rather than cut; the test keeps the unsigned subtraction from
    // wrapping.
    std::string digits = decimal(value);
    return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits;
}

// The length counts the content alone, without the line break before endstream: 25 for the first
// page's drawing.
std::string stream(const std::string& content) {
    return "<< /Length " + decimal(int64_t(content.size())) + " >>\nstream\n" + content + "\nendstream";
}

} // namespace

std::string pdf203() {
    // A body's position is its object number, counted from 1, and the references such as "4 0 R"
    // rely on it. Inserting one in the middle means renumbering them.
    const std::string bodies[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << >> >>",
        stream("0 1 0 rg 20 20 80 60 re f"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 72] /Contents 6 0 R /Resources << >> >>",
        stream("0 0 1 rg 0 0 72 72 re f"),
    };
    std::string text = "%PDF-1.4\n";
    std::vector<int64_t> offsets;
    int64_t number = 1;
    for (const std::string& body : bodies) {
        // Taken before the object is appended, so it points at the object's number. The first is
        // 9, the length of the header line.
        offsets.push_back(int64_t(text.size()));
        text += decimal(number++) + " 0 obj\n" + body + "\nendobj\n";
    }
    const int64_t xref = int64_t(text.size());
    // One more than the objects, for entry 0, the head of the free list: six bodies give 7.
    const std::string count = decimal(int64_t(offsets.size()) + 1);
    text += "xref\n0 " + count + "\n0000000000 65535 f \n";
    // The blank before the line break matters: a cross-reference entry must be exactly 20 bytes
    // long.
    for (int64_t offset : offsets) text += tenDigits(offset) + " 00000 n \n";
    text += "trailer\n<< /Size " + count + " /Root 1 0 R >>\nstartxref\n" + decimal(xref) + "\n%%EOF\n";
    return text;
}

namespace {

// An ink amount 0...1 as a byte, 255 being full ink.
uint8_t inkByte(double amount) { return uint8_t(std::lround(amount * 255)); }

} // namespace

bool writeCMYKJPEG(const std::filesystem::path& file, int64_t width, int64_t height) {
    // JPEG's own limit on a side.
    constexpr int64_t largest = 65500;
    // Tested before the size is multiplied out, so a negative side never turns into a huge
    // unsigned one.
    if (width < 1 || height < 1 || width > largest || height > largest) return false;
    // Scaled to 255 and rounded to the nearest: 0.6 gives 153 and 0.05 gives 13.
    const uint8_t ink[4] = {inkByte(0.1), inkByte(0.6), inkByte(0.9), inkByte(0.05)};
    try {
        // Four bytes a pixel, in the order C, M, Y, K. The largest allowed size needs about 17 GB,
        // so this allocation can fail; the catch turns that into false, like a failure to encode
        // or write.
        std::vector<uint8_t> inks(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < inks.size(); ++i) inks[i] = ink[i % 4];
        ImageFiles::writeFile(file, ImageCodecs::encodeJpegCmyk(inks.data(), width, height, 100));
    } catch (...) {
        return false;
    }
    return true;
}

// The sizes are compared first, so memcmp never reads past the smaller bitmap. Alpha counts, and
// so does colour under zero alpha: 0x00000000 and 0x00FFFFFF differ.
bool flatEqualShared(const Bitmap32& a, const Bitmap32& b) {
    return a.w == b.w && a.h == b.h && std::memcmp(a.px, b.px, size_t(a.count()) * 4) == 0;
}

} // namespace vintor::SharedChecks

namespace vintor::SelfTest {

// Each of the three steps can be undone, so a state other than 0 never becomes 0. As the lowest
// bit of the seed is set at the start, seeds 6 and 7 give the same sequence.
uint64_t SceneDraws::next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

SceneShape nextShape(SceneDraws& draws, int64_t width, int64_t height) {
    SceneShape shape;
    // The remainder is 0 to 37, hence 8 to 45.
    shape.w = int64_t(draws.next() % 38) + 8;
    shape.h = int64_t(draws.next() % 38) + 8;
    // Unsigned remainders: a draw is far beyond what a signed value holds.
    shape.x = int64_t(draws.next() % uint64_t(width + 10)) - 10;
    // At height 100 the remainder is 0 to 109, so the corner lies from -10 to 99 and a shape may
    // hang over an edge.
    shape.y = int64_t(draws.next() % uint64_t(height + 10)) - 10;
    // Each channel is drawn in a statement of its own: within one expression the order of the
    // calls would not be fixed, and the colours could differ between compilers.
    const uint32_t r = uint32_t(draws.next() & 0xFF);
    const uint32_t g = uint32_t(draws.next() & 0xFF);
    const uint32_t b = uint32_t(draws.next() & 0xFF);
    shape.colour = 0xFF000000u | r << 16 | g << 8 | b;
    shape.ellipse = draws.next() % 3 == 0;
    return shape;
}

void paint(Bitmap32& picture, const SceneShape& shape) {
    // Halves as reals, measured from the pixels' integer places, not their centres.
    const double rx = double(shape.w) / 2, ry = double(shape.h) / 2;
    // The bounds cut the shape to the picture; one wholly outside, such as x = -10 with w = 8,
    // runs no pass. A side of 0 runs none either, so the divisions by rx and ry never meet a zero.
    for (int64_t y = std::max<int64_t>(shape.y, 0); y < std::min(shape.y + shape.h, picture.h); ++y)
        for (int64_t x = std::max<int64_t>(shape.x, 0); x < std::min(shape.x + shape.w, picture.w); ++x) {
            if (shape.ellipse) {
                // For w = 8 the offsets 0 to 7 give -1 to 0.75, so the ellipse reaches its box's
                // left edge but is not symmetrical about the middle. Measuring from pixel centres
                // would alter the scenes.
                const double ex = (double(x - shape.x) - rx) / rx, ey = (double(y - shape.y) - ry) / ry;
                if (ex * ex + ey * ey > 1) continue;
            }
            picture(x, y) = shape.colour;
        }
}

void drawScene(Bitmap32& p, uint64_t seed) {
    for (int64_t y = 0; y < p.h; ++y)
        for (int64_t x = 0; x < p.w; ++x)
            p(x, y) = 0xFF000000u | uint32_t(120 * x / p.w + 60) << 16 | uint32_t(100 * y / p.h + 90) << 8 | 0x8Cu;

    // One generator for the whole picture: the shapes first, then the grain
    // from where they left it.
    SceneDraws draws(seed);
    // 480 x 360 gives 96 shapes; a picture under 1800 pixels gets none. They are painted in the
    // order drawn, later ones over earlier ones.
    const int64_t shapes = p.w * p.h / 1800;
    for (int64_t i = 0; i < shapes; ++i) paint(p, nextShape(draws, p.w, p.h));

    for (int64_t i = 0; i < p.count(); ++i) {
        // The remainder is taken while the draw is still unsigned, then brought to -5 to 5. One
        // draw serves the whole pixel, so the grain changes its brightness and not one channel
        // alone.
        const int d = int(draws.next() % 11) - 5;
        const uint32_t c = p.px[i];
        // Shape colours may hold any level from 0 to 255, so the sum is clamped; 253 + 5 stays at
        // 255 instead of carrying into the next channel.
        auto shift = [d](uint32_t v) { return uint32_t(std::clamp(int(v) + d, 0, 255)); };
        p.px[i] = 0xFF000000u | shift(c >> 16 & 0xFF) << 16 | shift(c >> 8 & 0xFF) << 8 | shift(c & 0xFF);
    }
}

std::shared_ptr<Bitmap32> scene(int64_t width, int64_t height, uint64_t seed) {
    // A side of 0 (or less) gives an empty picture; the bitmap takes negatives as 0.
    auto picture = std::make_shared<Bitmap32>(width, height);
    drawScene(*picture, seed);
    return picture;
}

// The side must not be 0, as it divides. With side 8, pixel (9, 3) lies in column 1, row 0, and so
// takes the odd colour.
Bitmap32 checkers(int64_t width, int64_t height, int64_t side, uint32_t even, uint32_t odd) {
    Bitmap32 picture(width, height);
    for (int64_t y = 0; y < picture.h; ++y)
        for (int64_t x = 0; x < picture.w; ++x)
            picture.row(y)[x] = ((x / side + y / side) % 2 == 0) ? even : odd;
    return picture;
}

std::shared_ptr<Bitmap32> darker(const Bitmap32& picture, double factor) {
    std::shared_ptr<Bitmap32> copy = picture.clone();
    // Cut toward zero; kept within a channel so a factor above 1 cannot spill
    // into the next one.
    const auto scaled = [factor](uint32_t c) -> uint32_t {
        const double v = double(c) * factor;
        // The negated test also catches a factor that is not a number. Both limits come before the
        // conversion, which is undefined for values out of range. 201 at a factor of 0.5 is 100.5
        // and becomes 100.
        return !(v > 0) ? 0u : v >= 255 ? 255u : uint32_t(v);
    };
    for (int64_t i = 0; i < copy->count(); ++i) {
        const uint32_t p = copy->px[i];
        copy->px[i] = (p & 0xFF000000u) | scaled(p >> 16 & 0xFF) << 16 | scaled(p >> 8 & 0xFF) << 8 | scaled(p & 0xFF);
    }
    return copy;
}

std::shared_ptr<Bitmap32> cut(const Bitmap32& picture, int64_t x, int64_t y, int64_t width, int64_t height) {
    auto piece = std::make_shared<Bitmap32>(width, height);
    // Places beyond the picture stay transparent rather than read past it.
    const RectI inside = RectI(x, y, piece->w, piece->h).intersect({0, 0, picture.w, picture.h});
    // The loops run over places in the picture, and subtracting (x, y) gives the place in the
    // piece: with x = -5, picture column 0 lands in piece column 5.
    for (int64_t j = inside.y; j < inside.bottom(); ++j)
        for (int64_t i = inside.x; i < inside.right(); ++i) (*piece)(i - x, j - y) = picture(i, j);
    return piece;
}

} // namespace vintor::SelfTest
