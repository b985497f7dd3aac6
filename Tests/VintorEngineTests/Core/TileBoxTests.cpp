// Tiles that hold only a box of their pixels must read, write, draw and save exactly like
// tiles that hold all of them: every check here runs the same work on a plane of boxed
// tiles and on one of full tiles with the same pixels.

#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Edit/Grayscale.hpp"
#include "VintorEngine/Pixels/LayerMasks.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Pixels/Gradient.hpp"
#include "VintorEngine/Render/Compositor.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vintor;

namespace {

// Makes a repeatable pattern from position and seed, so that a pixel moved, lost or taken from
// another piece shows as a difference.
Bitmap32 patch(int64_t w, int64_t h, uint32_t seed) {
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Colour is kept under clear alpha too. The first pixel of a patch is always clear and
            // its colour equals the seed: with seed 3 it is 0x00000003, invisible yet different
            // from an empty 0. Code that took clear pixels for empty ones would be caught by this.
            const uint32_t v = uint32_t((x * 31 + y * 17) * 2654435761u) ^ seed;
            // Some pixels half or wholly clear, as antialiased edges are.
            const uint32_t a = (x + y) % 7 == 0 ? 0u : (x + y) % 5 == 0 ? 0x80u : 0xFFu;
            b.row(y)[x] = a << 24 | (v & 0xFFFFFFu);
        }
    return b;
}

// Small pieces as designers' files hold them: inside a tile, across a tile corner, a single
// pixel left of and above the origin, and a thin band.
std::shared_ptr<Tiles> smallPieces(uint32_t background = 0) {
    // With tiles of 256 pixels the first piece lies inside tile (2, 0), and the second covers 248
    // to 263 by 250 to 265 and so is cut among four tiles. The single pixel falls in tile (-1, -1)
    // and the band in tile (1, 2). That makes seven tiles, each holding a small part of its area.
    auto t = std::make_shared<Tiles>(background);
    t->writeRect(612, 100, patch(16, 16, 1));
    t->writeRect(248, 250, patch(16, 16, 2));
    t->writeRect(-1, -1, patch(1, 1, 3));
    t->writeRect(300, 600, patch(100, 20, 4));
    return t;
}

// The same pixels in whole tiles, as every tile was held before boxes.
std::shared_ptr<Tiles> spreadOut(const Tiles& t) {
    // The background is carried over, as the two planes must also agree where no tile is stored.
    // The buffer may start uninitialized only because expand() writes the whole tile, filling in
    // what lies outside the box.
    auto out = std::make_shared<Tiles>(t.background());
    t.forEach([&](int64_t tx, int64_t ty, const TilePtr& b) {
        TilePtr whole = TileBuffer::uninitialized();
        b->expand(whole->p);
        out->put(tx, ty, whole);
    });
    return out;
}

// Tests use this to prove that boxes are really involved; on full tiles alone the comparisons
// would pass without testing anything.
int64_t boxedCount(const Tiles& t) {
    int64_t n = 0;
    t.forEach([&](int64_t, int64_t, const TilePtr& b) { n += !b->isFull(); });
    return n;
}

// Starts well left of and above the origin and reaches past the pieces, so stray pixels in the
// empty surroundings are compared too.
const RectI area(-300, -300, 1000, 1200);

void expectSamePixels(const Tiles& a, const Tiles& b, const std::string& what) {
    // Both planes read the same rectangle, so the two bitmaps have equal counts and one length
    // serves for both.
    const auto pa = a.readRect(area), pb = b.readRect(area);
    EXPECT_TRUE(std::equal(pa->px, pa->px + pa->count(), pb->px)) << what;
    EXPECT_EQ(a.bounds(), b.bounds()) << what;
}

} // namespace

TEST(TileBoxTest, SmallPiecesHoldOnlyTheirPixels) {
    auto t = smallPieces();
    // No tile may have been stored whole, not even the four that share the cut piece.
    EXPECT_EQ(boxedCount(*t), t->count());
    // 16 x 16 twice (one cut in four across the corner), one pixel, 100 x 20.
    EXPECT_EQ(t->bytes(), (2 * 256 + 1 + 2000) * 4);
    expectSamePixels(*t, *spreadOut(*t), "as written");
    // This pixel is wholly clear but not zero, so it has to be stored. The next one lies in the
    // stored tile (0, 0) but outside its box, and must read as the background.
    EXPECT_EQ(t->get(-1, -1), patch(1, 1, 3).row(0)[0]);
    EXPECT_EQ(t->get(99, 100), 0u);
}

// The box starts as 16 x 16 at (100, 100) and must grow to take in what is written. Reaching (255,
// 255) needs 156 x 156 = 24336 of the 65536 pixels and stays a box; a 200 x 200 bitmap needs 40000
// and becomes a full tile. Writing the background value outside the box changes no pixel, so
// nothing grows. write() hands out a buffer indexed as a whole tile, and so it must make the tile
// full.
TEST(TileBoxTest, WritesOutsideTheBoxGrowItAndReadAsBefore) {
    struct Case {
        const char* name;
        std::function<void(Tiles&)> edit;
        bool staysBoxed;
    };
    const std::vector<Case> cases = {
        {"top left corner", [](Tiles& t) { t.set(0, 0, 0xFF0000FF); }, true},
        {"top right corner", [](Tiles& t) { t.set(255, 0, 0xFF0000FF); }, true},
        {"bottom left corner", [](Tiles& t) { t.set(0, 255, 0xFF0000FF); }, true},
        {"bottom right corner", [](Tiles& t) { t.set(255, 255, 0xFF0000FF); }, true},
        {"two corners", [](Tiles& t) { t.set(0, 0, 0xFF0000FF), t.set(255, 255, 0xFF0000FF); }, false},
        {"far side", [](Tiles& t) { t.set(250, 108, 0xFF0000FF); }, true},
        {"fill across the edge", [](Tiles& t) { t.fill(RectI(110, 90, 40, 20), 0xFF00FF00); }, true},
        {"fill of the outside word leaves the box", [](Tiles& t) { t.fill(RectI(0, 0, 120, 50), 0); }, true},
        {"bitmap across the edge", [](Tiles& t) { t.writeRect(90, 110, patch(30, 30, 9)); }, true},
        {"bitmap past half the tile", [](Tiles& t) { t.writeRect(0, 0, patch(200, 200, 9)); }, false},
        {"bitmap of the outside word only", [](Tiles& t) { t.writeRect(0, 0, Bitmap32(90, 90)); }, true},
        {"whole-tile write", [](Tiles& t) { t.write(0, 0).p[5] = 0xFF123456; }, false},
    };
    for (const Case& c : cases) {
        auto boxed = std::make_shared<Tiles>(0u);
        boxed->writeRect(100, 100, patch(16, 16, 1));
        // Without a box to start from, the comparison below would be between two full tiles.
        ASSERT_FALSE(boxed->stored(0, 0)->isFull());
        // Copied before the edit, so that both planes start equal and each goes through the edit
        // by itself.
        auto full = spreadOut(*boxed);
        c.edit(*boxed);
        c.edit(*full);
        expectSamePixels(*boxed, *full, c.name);
        EXPECT_EQ(!boxed->stored(0, 0)->isFull(), c.staysBoxed) << c.name;
        // The edits all stay within tile (0, 0), so the plane's running total must equal what this
        // one tile holds after it has grown.
        EXPECT_EQ(boxed->bytes(), boxed->stored(0, 0)->heldBytes()) << c.name;
    }
}

// Pixels set one at a time along a line regrow the box by doubling, not at every pixel.
TEST(TileBoxTest, ARunOfSmallWritesRegrowsTheBoxAFewTimes) {
    Tiles t(0);
    int64_t regrown = 0;
    const TileBuffer* last = nullptr;
    for (int64_t x = 0; x < 180; ++x) {
        t.set(x, 7 + x / 20, 0xFF000000u | uint32_t(x));
        // A regrown box is a new buffer, so a changed address marks a regrowth. The first write
        // counts as one too.
        if (t.stored(0, 0) != last) ++regrown, last = t.stored(0, 0);
    }
    EXPECT_LE(regrown, 16) << "of 180 pixels";
    EXPECT_FALSE(t.stored(0, 0)->isFull());
    for (int64_t x = 0; x < 180; ++x) EXPECT_EQ(t.get(x, 7 + x / 20), 0xFF000000u | uint32_t(x)) << x;
    // The line enters row 8 only at x = 20. The grown box covers (0, 8) without its ever being
    // written, so growth must fill new room with the background.
    EXPECT_EQ(t.get(0, 8), 0u);
}

// A snapshot shares its buffers with the source, and a write gives the written plane its own
// buffer first. The source must keep both its pixels and its buffer.
TEST(TileBoxTest, CopiesShareBoxesUntilWritten) {
    auto t = smallPieces();
    auto copy = t->snapshot();
    EXPECT_TRUE(copy->sameAs(*t));
    EXPECT_EQ(copy->stored(0, 0), t->stored(0, 0));
    const auto before = t->readRect(area);
    copy->set(101, 101, 0xFFFFFFFF);
    EXPECT_NE(copy->stored(0, 0), t->stored(0, 0));
    EXPECT_FALSE(copy->stored(0, 0)->isFull());
    const auto after = t->readRect(area);
    EXPECT_TRUE(std::equal(before->px, before->px + before->count(), after->px)) << "the source is untouched";
    EXPECT_EQ(copy->get(101, 101), 0xFFFFFFFFu);
    // The difference is reported in whole tiles, so one changed pixel gives the full 256 x 256 of
    // tile (0, 0).
    EXPECT_EQ(copy->differenceFrom(*t), RectI(0, 0, 256, 256));
    // Moving by whole tiles shares the boxes too.
    auto moved = t->moved(256, -512);
    // A shift of (256, -512) is one tile right and two up, so tile (0, 0) turns up at (1, -2) as
    // the same buffer.
    EXPECT_EQ(moved->stored(1, -2), t->stored(0, 0));
}

TEST(TileBoxTest, PlaneOperationsGiveTheSamePixelsOnBoxesAsOnWholeTiles) {
    const Gradient gradient({{0, 0xFFFF0000u}, {1, 0x400000FFu}});
    // Selection bytes run through all strengths, and the selected area ends at x = 350, inside the
    // band, so partial and missing selection are both met within a box.
    auto selection = std::make_shared<Selection>(600, 700);
    for (int64_t y = 90; y < 640; ++y)
        for (int64_t x = 95; x < 350; ++x) selection->a[y * 600 + x] = uint8_t((x * 7 + y) & 255);
    struct Case {
        const char* name;
        // Returns a plane because some operations make a new one while others change the one they
        // are given.
        std::function<std::shared_ptr<Tiles>(std::shared_ptr<Tiles>)> run;
    };
    // Wraps an operation that edits in place so that it fits the run signature: it applies the
    // edit and returns the same plane.
    auto in = [](auto f) { return [f](std::shared_ptr<Tiles> t) { f(*t); return t; }; };
    const std::vector<Case> cases = {
        {"fill", in([](Tiles& t) { Ops::fill(t, RectI(90, 95, 200, 30), 0x80FF8000u, nullptr, 200, BlendMode::multiply, false); })},
        {"fill keeping alpha", in([](Tiles& t) { Ops::fill(t, RectI(0, 0, 400, 700), 0xFF00FF00u, nullptr, 255, BlendMode::normal, true); })},
        {"clear through a selection", in([&](Tiles& t) { Ops::clear(t, RectI(0, 0, 600, 700), selection, 0); })},
        {"gradient", in([&](Tiles& t) {
             Ops::drawGradient(t, RectI(80, 80, 300, 600), gradient, GradientKind::linear, 80, 80, 380, 600, nullptr, 255,
                               BlendMode::normal, false, false, true);
         })},
        {"grey", in([](Tiles& t) { DocOps::greyPlane(t); })},
        {"trim", in([](Tiles& t) { t.trim(); })},
        {"keep channels", in([](Tiles& t) {
             auto other = smallPieces();
             other->fill(RectI(0, 0, 300, 300), 0xFF102030u);
             t.keepChannels(0x00FF00FFu, *other, [](int64_t, int64_t) {});
         })},
        {"moved by a pixel", [](std::shared_ptr<Tiles> t) { return t->moved(1, -3); }},
        {"moved by tiles", [](std::shared_ptr<Tiles> t) { return t->moved(-256, 512); }},
        {"mask applied", [](std::shared_ptr<Tiles> t) {
             // The mask's background is not zero, so pixels outside its own box must read as
             // 0xFFFFFFFF and not as empty.
             auto mask = std::make_shared<Tiles>(0xFFFFFFFFu);
             mask->writeRect(105, 98, patch(20, 20, 7));
             return LayerMasks::applied(*t, *mask);
         }},
        {"brush across box edges", in([](Tiles& t) {
             BrushSettings brush;
             brush.size = 9;
             // Stroke wants a shared pointer, but the plane here is only borrowed. The empty
             // deleter keeps it from being freed when the stroke goes; the real owner is the
             // caller.
             Stroke s(std::shared_ptr<Tiles>(&t, [](Tiles*) {}), brush, StrokeKind::paint, 0xFF3366CCu, nullptr, false);
             // The points run from (90, 96) to (290, 256), starting in tile (0, 0), crossing (1,
             // 0) and ending in (1, 1), mostly far outside the small boxes at their shared corner.
             for (int i = 0; i <= 40; ++i) s.to(90 + i * 5, 96 + i * 4, 1);
             s.finish();
         })},
    };
    for (const Case& c : cases) {
        auto boxed = smallPieces();
        auto full = spreadOut(*boxed);
        ASSERT_GT(boxedCount(*boxed), 0);
        expectSamePixels(*c.run(boxed), *c.run(full), c.name);
    }
}

// A filter reads the layer's area out and writes its result back, as filter running does.
TEST(TileBoxTest, OneFilterOfEachMenuGivesTheSamePixels) {
    // Begins off the tile grid and leaves out the pixel at (-1, -1), so the write back cuts
    // through tiles and must leave that piece alone.
    const RectI part(0, -40, 700, 700);
    for (const std::string& menu : Filters::menus()) {
        FilterKindPtr kind;
        for (const FilterKindPtr& k : Filters::all())
            if (k->menu == menu) {
                kind = k;
                break;
            }
        // A menu that lists no filter fails here instead of passing untested.
        ASSERT_TRUE(kind) << menu;
        auto run = [&](std::shared_ptr<Tiles> t) {
            // Each run gets its own context with the same arguments, so any difference in the
            // result must come from the tiles.
            FilterContext context(std::make_shared<CancelToken>(), 0xFF000000u, 0xFFFFFFFFu, 7, nullptr);
            t->writeRect(part.x, part.y, *kind->run(*t->readRect(part), Filters::defaults(*kind), context));
            return t;
        };
        auto boxed = smallPieces();
        auto full = spreadOut(*boxed);
        expectSamePixels(*run(boxed), *run(full), kind->id);
    }
}

// The loop casts numbers to BlendMode and ends at luminosity, so a mode placed after that one
// would not be visited.
TEST(TileBoxTest, CompositesAreTheSameInEveryBlendModeWithMasks) {
    for (int m = 0; m <= int(BlendMode::luminosity); ++m) {
        auto backdrop = std::make_shared<RasterLayer>();
        // The backdrop ends at 512 while the band lies at y = 600, so the layer is blended both
        // over colour and over nothing.
        backdrop->pixels->fill(RectI(0, 0, 512, 512), 0xFF808040u);
        auto make = [&](bool boxes) {
            auto layer = std::make_shared<RasterLayer>();
            layer->pixels = boxes ? smallPieces() : spreadOut(*smallPieces());
            layer->blend = BlendMode(m);
            layer->opacity = 0.8;
            // One mode in three gets a mask, boxed or whole like the layer, so that blending is
            // compared both with and without one.
            if (m % 3 == 0) {
                auto mask = std::make_shared<Tiles>(0xFFFFFFFFu);
                mask->writeRect(104, 102, patch(9, 9, 5));
                layer->mask = boxes ? mask : spreadOut(*mask);
            }
            return Compositor::render({backdrop, layer}, RectI(-8, -8, 520, 700));
        };
        const auto a = make(true), b = make(false);
        EXPECT_TRUE(std::equal(a->px, a->px + a->count(), b->px)) << "blend mode " << m;
    }
}

TEST(TileBoxTest, FilesAreByteForByteWhatWholeTilesWrite) {
    auto entry = [](const Tiles& t) {
        std::vector<uint8_t> bytes;
        // The source delivers its bytes in portions. They are joined here, so the comparison does
        // not depend on how the two planes divide theirs.
        VintorFile::tilesSource("px/1.bin", t).write([&](const void* p, int64_t n) {
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        });
        return bytes;
    };
    // With an opaque background, pixels outside a box must be written as 0xFF000000; writing zeros
    // there would show at once.
    auto boxed = smallPieces(0xFF000000u);
    EXPECT_EQ(entry(*boxed), entry(*spreadOut(*boxed)));

    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("tilebox-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto documentOf = [](std::shared_ptr<Tiles> pixels) {
        auto doc = std::make_shared<Document>(700, 700);
        auto layer = std::make_shared<RasterLayer>();
        layer->pixels = std::move(pixels);
        doc->add(std::static_pointer_cast<Layer>(layer));
        return doc;
    };
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    for (const char* ext : {"vcpic", "psd"}) {
        const auto a = dir / (std::string("boxed.") + ext), b = dir / (std::string("whole.") + ext);
        auto save = [&](const Document& d, const std::filesystem::path& p) {
            if (std::string(ext) == "psd") Psd::save(d, p);
            else VintorFile::save(d, p);
        };
        save(*documentOf(smallPieces()), a);
        save(*documentOf(spreadOut(*smallPieces())), b);
        if (std::string(ext) == "psd") {
            EXPECT_EQ(read(a), read(b)) << ext;
        } else {
            // The zip stamps each entry with the time of saving, which two saves may not share.
            ZipReader za(a), zb(b);
            ASSERT_EQ(za.order(), zb.order());
            for (const std::string& name : za.order())
                EXPECT_EQ(za.data(name, uint64_t(1) << 30), zb.data(name, uint64_t(1) << 30)) << name;
        }
        // Returns the shared pointer to the pixels, which keeps them alive after the loaded
        // document is gone.
        auto load = [&](const std::filesystem::path& p) {
            auto doc = std::string(ext) == "psd" ? Psd::load(p) : VintorFile::load(p);
            return doc->layers.at(0)->as<RasterLayer>()->pixels;
        };
        const auto fromBoxes = load(a), fromWhole = load(b);
        expectSamePixels(*fromBoxes, *fromWhole, ext);
        EXPECT_GT(boxedCount(*fromBoxes), 0) << ext << ": read back at the pieces' own size";
        // The vcpic pixels are also held against the original pieces; for psd the two loaded files
        // are compared with each other.
        if (std::string(ext) == "vcpic") expectSamePixels(*fromBoxes, *smallPieces(), ext);
    }
    std::filesystem::remove_all(dir);
}

TEST(TileBoxTest, ManySmallLayersHoldAboutTheirPixels) {
    // 20,000 layers of 16 x 16 scattered over 2000 x 2000, as the opening benchmark has them.
    Document doc(2000, 2000);
    for (int64_t k = 0; k < 20'000; ++k) {
        auto layer = std::make_shared<RasterLayer>();
        Bitmap32 pixels(16, 16);
        pixels.fill(0xFF000000u | uint32_t(k * 2654435761u & 0xFFFFFFu));
        // Taking the remainder by 1984 = 2000 - 16 keeps each piece inside the document. Many
        // still straddle tile borders and are split between tiles.
        layer->pixels->writeRect(k * 37 % 1984, k * 53 % 1984, pixels);
        doc.add(std::static_pointer_cast<Layer>(layer));
    }
    // A piece never holds more than its pixels, in however many tiles it lies.
    EXPECT_EQ(doc.pixelBytes(), 20'000 * 16 * 16 * 4);
}

TEST(TileBoxTest, TheOnePixelLayersOfAPsdHoldTheirPixels) {
    const auto file = std::filesystem::temp_directory_path() / ("onepixel-" + std::to_string(getpid()) + ".psd");
    {
        Document doc(2000, 2000);
        // 32,767 is the largest number a signed 16-bit field can hold, and that is how a PSD
        // stores its layer count.
        for (int64_t k = 0; k < 32'767; ++k) {
            auto layer = std::make_shared<RasterLayer>();
            layer->pixels->set(k * 37 % 2000, k * 53 % 2000, 0xFF000000u | uint32_t(k * 2654435761u & 0xFFFFFFu));
            doc.add(std::static_pointer_cast<Layer>(layer));
        }
        Psd::save(doc, file);
    }
    // The saved document went out of scope with the block above, so its layers no longer take
    // memory while the file is loaded.
    Psd::Said said;
    // Within an allowance of 64 MB, which whole tiles (8.6 GB) would overrun a hundred times.
    auto back = Psd::load(file, said, int64_t(64) << 20);
    // Removed before the checks, so that a failing one leaves no file behind.
    std::filesystem::remove(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->layers.size(), 32'767u);
    // Allows two pixels for each layer, 262136 bytes in all, which leaves the loader a little
    // slack but no room for even one whole tile.
    EXPECT_LE(back->pixelBytes(), 2 * 32'767 * 4);
}
