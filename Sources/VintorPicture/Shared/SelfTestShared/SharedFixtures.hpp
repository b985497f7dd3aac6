#pragma once

// The pictures, bitmaps and files the shared check scripts start from. All
// are made in code, so every run judges the same pixels; none of them reports.
// Every fixture document is a plain engine document no window shows yet:
// resolution 72, its name, fresh raster layers numbered by the document
// (listed bottom first), its active layer, and a history of one saved step
// "New".

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintor {
class Document;
class Layer;
class RasterLayer;
class TextLayer;
struct TextSpec;
}

namespace vintor::SharedChecks {

// A fresh transparent raster layer named so, with the document's next id.
std::shared_ptr<RasterLayer> newLayer(Document& doc, const std::string& name);
// A text layer named so, with the document's next id, drawn from its text settings.
std::shared_ptr<TextLayer> newTextLayer(Document& doc, const std::string& name, const TextSpec& spec);
// The same with the words at (x, y) in type of that size, the rest TextSpec's defaults but
// what `more` sets.
std::shared_ptr<TextLayer> newTextLayer(Document& doc, const std::string& name, const std::string& words,
                                        double size, double x, double y,
                                        const std::function<void(TextSpec&)>& more = {});
// An empty document of that size at 72 pixels per inch, named so.
std::shared_ptr<Document> newDocument(int64_t width, int64_t height, const std::string& name);
// The fixture's layers (bottom first) and active layer, and one history step "New".
void finish(Document& doc, std::vector<std::shared_ptr<Layer>> layers, std::shared_ptr<Layer> active);

// A picture of one opaque white "Background" (active) of that size at 72 pixels
// per inch, with one history step "New".
std::shared_ptr<Document> whitePicture(int64_t width, int64_t height);
// The same, named so and filled with a colour.
std::shared_ptr<Document> filledPicture(int64_t width, int64_t height, const std::string& name, uint32_t fill);
// That filled picture with one text layer named layerName drawn from spec on
// top of it, active.
std::shared_ptr<Document> textPicture(int64_t width, int64_t height, const std::string& name, uint32_t fill,
                                      const std::string& layerName, const TextSpec& spec);

// "Background" all white under "Square" (active), transparent but for
// (100, 80, 120, 90) in 0xFF3060C0.
std::shared_ptr<Document> layered(int64_t width, int64_t height);

// One opaque "Background": a grained dark blue disc of radius 120 about
// (240, 180) on a grained light warm grey.
std::shared_ptr<Document> disc(int64_t width, int64_t height);

// One opaque "Background": a grey ramp from 30 at the left edge to just under
// 230 at the right, with a tan patch over columns 1500-1699, rows 100-299
// (clipped to the picture).
std::shared_ptr<Document> rampPicture(int64_t width, int64_t height);

// "Layer 1" (active) holding a copy of the picture at (0, 0); the document is
// the picture's size.
std::shared_ptr<Document> oneLayer197(const std::string& name, const Bitmap32& picture);

// 120 x 80 "Bounce 202.png": white "Background", a red "Ball" (active) and a
// blue "Star".
std::shared_ptr<Document> bounce202();

// The one fixture made on a window: on a window showing bounce202(), Create
// Frame Animation, New Frame, "Star" hidden ("Hide Layer"), New Frame, and
// "Ball" moved 40 px right ("Move", recorded into the third frame). The
// third frame is then current. Nothing once the window has gone.
void threeFrames202(CheckDriver& driver, const CheckWindow& window);

// SelfTest::scene's picture, except that sizes below 1 become 1.
std::shared_ptr<Bitmap32> scene203(int64_t width, int64_t height, uint64_t seed);

// A two-page PDF 1.4 file written as text (679 bytes): a 200 x 100 point page
// with a green rectangle, and a 144 x 72 point page whose left square is blue.
std::string pdf203();

// Writes a width x height JPEG in CMYK filled with C 0.1, M 0.6, Y 0.9, K 0.05,
// stored the way Adobe's programs store CMYK (inverted, with their marker).
// False, with nothing written, when the size is not positive or the file
// cannot be made.
bool writeCMYKJPEG(const std::filesystem::path& file, int64_t width, int64_t height);

// Same size and every pixel word equal.
bool flatEqualShared(const Bitmap32& a, const Bitmap32& b);

} // namespace vintor::SharedChecks

namespace vintor::SelfTest {

// A synthetic photograph that every run draws the same: a colour ground
// (red 60 towards 180 across, green 90 towards 190 down, blue 140), then
// width * height / 1800 solid rectangles and ellipses, then a grain of -5 to
// +5 on all three channels of a pixel alike, all from one random sequence.
// Opaque; a side of 0 gives an empty picture.
std::shared_ptr<Bitmap32> scene(int64_t width, int64_t height, uint64_t seed);
// A copy with red, green and blue multiplied by the factor and cut toward
// zero, kept within 0...255; alpha as it was.
std::shared_ptr<Bitmap32> darker(const Bitmap32& picture, double factor);
// A copy of the width x height rectangle whose top-left corner is (x, y);
// places outside the picture are transparent.
std::shared_ptr<Bitmap32> cut(const Bitmap32& picture, int64_t x, int64_t y, int64_t width, int64_t height);
// width x height in squares of the side: even where the square's column
// plus row is even, odd elsewhere.
Bitmap32 checkers(int64_t width, int64_t height, int64_t side, uint32_t even, uint32_t odd);

// The pieces of the scene's drawing.
// Its random sequence: 64-bit xorshift (13, 7, 17) from the seed with its
// lowest bit set, so never from 0.
struct SceneDraws {
    explicit SceneDraws(uint64_t seed) : state(seed | 1) {}
    uint64_t next();
    uint64_t state;
};
struct SceneShape {
    int64_t x = 0, y = 0, w = 0, h = 0;
    uint32_t colour = 0;
    bool ellipse = false;
};
// The shape the next eight draws give on a picture of that size: 8 to 45
// pixels a side, its corner from -10 to a side less one, about one in three
// an ellipse.
SceneShape nextShape(SceneDraws& draws, int64_t width, int64_t height);
// The shape painted over the picture, cut to it.
void paint(Bitmap32& picture, const SceneShape& shape);
// The whole drawing over a picture of any size.
void drawScene(Bitmap32& picture, uint64_t seed);

} // namespace vintor::SelfTest
