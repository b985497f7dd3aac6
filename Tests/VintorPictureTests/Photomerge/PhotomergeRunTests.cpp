// Photomerge's steps without widgets: reading the files, placing the pictures
// through their moves, building the panorama and the memory a run may hold;
// and Auto-Align's layers, their moving, and the words of both commands.

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Pixels/LayerMasks.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/Photomerge/BlendMasks.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeRun.hpp"

#include "AlignScenes.hpp"
#include "TempFolder.hpp"
#include "TestPictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

// The same size and seed give the same picture, so a test can make it again to compare. The alpha
// byte is forced to 255: random alpha would leave see-through pixels that could change a layer's
// bounds or a merged result.
std::shared_ptr<Bitmap32> texture(int64_t w, int64_t h, uint32_t seed) {
    auto b = std::make_shared<Bitmap32>(testpictures::randomPicture(w, h, seed));
    for (int64_t i = 0; i < b->count(); ++i) b->px[i] |= 0xFF000000u;
    return b;
}

// The sizes are compared as well as the pixels, since a 20 x 50 and a 50 x 20 picture hold equally
// many and could otherwise pass as the same.
bool sameBitmap(const Bitmap32& a, const Bitmap32& b) { return a.w == b.w && a.h == b.h && a.pixels() == b.pixels(); }

class PhotomergeOpening : public testfiles::TempFolderTest {
protected:
    // PNG keeps every pixel exactly, so what is read back can be compared bit for bit with what
    // was saved.
    fs::path png(const std::string& name, const Bitmap32& picture, double dpi) {
        const fs::path file = dir / name;
        ImageFiles::save(picture, file, ImageFiles::pngType, dpi, 100, 0xFFFFFFFFu, nullptr);
        return file;
    }
    // The callers give it a name ending in .png, so the file can only be refused for what is in
    // it.
    fs::path broken(const std::string& name) {
        const fs::path file = dir / name;
        std::ofstream(file, std::ios::binary) << "not a picture";
        return file;
    }
};

// The bitmaps are shared with the caller, not copied. That lets the tests check by pointer whether
// a placed picture is the very one that was handed in.
std::vector<Photomerge::Picture> pictureList(const std::vector<std::shared_ptr<Bitmap32>>& bitmaps) {
    std::vector<Photomerge::Picture> out;
    for (size_t i = 0; i < bitmaps.size(); ++i) out.push_back({"p" + std::to_string(i) + ".png", bitmaps[i]});
    return out;
}

Photomerge::Placed placedPicture(const std::string& name, int64_t w, int64_t h, int64_t x, int64_t y, uint32_t seed = 1) {
    return {name, texture(w, h, seed), x, y};
}

// A 3 x 3 matrix, row by row, that turns about the origin: x' = cx - sy and y' = sx + cy. With y
// running downwards, the bottom-left corner (0, h) goes to (-sh, ch), so a positive angle swings
// it left, past x = 0.
Align::Move turnMove(double degrees) {
    const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    return {c, -s, 0, s, c, 0, 0, 0, 1};
}

} // namespace

// Opening

TEST_F(PhotomergeOpening, UnreadableFilesAreNamedAndTheOthersFlattenedInOrder) {
    const auto first = texture(40, 30, 1), last = texture(20, 50, 2);
    const std::vector<fs::path> files = {png("first.png", *first, 300), broken("broken.png"), png("last.png", *last, 150)};
    // The 13 bytes are the text itself. This makes sure that the file is there, so that it is
    // skipped for its content and not for being absent.
    ASSERT_EQ(fs::file_size(files[1]), 13u);
    Photomerge::Memory memory(1 << 20);
    // Progress is told once for each file, the unreadable one too. With three files it goes 1/3,
    // 2/3, 1 and so reaches the end even when files are skipped.
    std::vector<double> steps;
    const Photomerge::Opened opened =
        Photomerge::open(files, memory, CancelToken(), [&](double f) { steps.push_back(f); });

    ASSERT_EQ(opened.got.size(), 2u);
    EXPECT_EQ(opened.got[0].name, "first.png");
    EXPECT_EQ(opened.got[1].name, "last.png");
    EXPECT_TRUE(sameBitmap(*opened.got[0].pict, *first));
    EXPECT_TRUE(sameBitmap(*opened.got[1].pict, *last));
    EXPECT_EQ(opened.skipped, std::vector<std::string>{"broken.png"});
    // The resolution of the last file that opened.
    EXPECT_NEAR(opened.dpi, 150, 0.01);
    EXPECT_EQ(steps, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));
    // A picture is charged four bytes a pixel: 1,048,576 - 4,800 - 4,000 = 1,039,776. The broken
    // file leaves no charge behind.
    EXPECT_EQ(memory.left(), (1 << 20) - 40 * 30 * 4 - 20 * 50 * 4);
    EXPECT_EQ(Photomerge::leftOutUnread(opened.skipped), "Left out, as they could not be read: broken.png.");
}

TEST_F(PhotomergeOpening, NothingReadableGivesNoPicturesAt72Dpi) {
    Photomerge::Memory memory(1 << 20);
    // A file that does not exist is treated like one that cannot be read: its name goes on the
    // skipped list, in the order given, and the run goes on. With no file opened there is no
    // resolution to take over, so 72 is used.
    const Photomerge::Opened opened =
        Photomerge::open({broken("a.png"), dir / "missing.jpg"}, memory, CancelToken());
    EXPECT_TRUE(opened.got.empty());
    EXPECT_EQ(opened.skipped, (std::vector<std::string>{"a.png", "missing.jpg"}));
    EXPECT_EQ(opened.dpi, 72);
    EXPECT_EQ(Photomerge::leftOutUnread(opened.skipped), "Left out, as they could not be read: a.png, missing.jpg.");
}

TEST_F(PhotomergeOpening, StopEndsTheJob) {
    const fs::path file = png("a.png", *texture(8, 8, 3), 72);
    CancelToken cancel;
    cancel.cancel();
    Photomerge::Memory memory(1 << 20);
    // Stopping has to end the whole job. Were it handled like an unreadable file, both files would
    // end up on the skipped list and the run would go on with no pictures.
    EXPECT_THROW(Photomerge::open({file, file}, memory, cancel), CancelledError);
}

TEST_F(PhotomergeOpening, PicturesPastTheAllowanceStopTheRunSayingWhy) {
    const fs::path a = png("a.png", *texture(50, 40, 4), 72), b = png("b.png", *texture(50, 40, 5), 72);
    // Room for one picture and a little more, not for two.
    Photomerge::Memory memory(50 * 40 * 4 + 100);
    // Each picture takes 50 x 40 x 4 = 8,000 bytes and the allowance is 8,100, so the second finds
    // only 100 left. That is not a reason to skip it: the run ends, with a message the user can
    // act on.
    try {
        Photomerge::open({a, b}, memory, CancelToken());
        FAIL() << "two pictures fitted";
    } catch (const Photomerge::TooBig& e) {
        EXPECT_STREQ(e.what(), "These pictures need more memory than this computer can spare for one merge: "
                               "choose fewer of them, or smaller ones.");
    }
    // Exactly enough is enough.
    Photomerge::Memory exact(2 * 50 * 40 * 4);
    EXPECT_EQ(Photomerge::open({a, b}, exact, CancelToken()).got.size(), 2u);
    // 16,000 bytes for two pictures of 8,000: a charge may use up the allowance to the last byte.
    EXPECT_EQ(exact.left(), 0);
}

TEST(PhotomergeMemory, ChargesTakeNothingPastTheAllowance) {
    Photomerge::Memory memory(1000);
    memory.charge(600);
    // 600 of 1,000 are taken, so 401 is one byte too many. A refused charge takes nothing, not
    // even the 400 that were left; callers therefore have nothing to give back after it.
    EXPECT_THROW(memory.charge(401), Photomerge::TooBig);
    EXPECT_EQ(memory.left(), 400);
    memory.give(600);
    EXPECT_EQ(memory.left(), 1000);
    // Unset, it is what one native load may take, never nothing.
    EXPECT_GT(Photomerge::Memory().left(), 0);
}

// Placing

TEST(PhotomergePlacing, TheReferenceStaysUnchangedAndPicturesWithoutAMoveAreLeftOut) {
    const auto a = texture(30, 20, 1), b = texture(30, 20, 2), c = texture(30, 20, 3);
    std::vector<Photomerge::Picture> list = pictureList({a, b, c});
    // One move for each picture in list order, then the index of the reference, here 1. An empty
    // move means that the picture could not be matched with the others.
    const Align::Solved solved{{std::nullopt, Align::identity, std::nullopt}, 1};
    // Exactly the three originals, 7,200 bytes, and all of it is charged at once. Nothing is left
    // over, so placing the reference must not need any memory of its own.
    Photomerge::Memory memory(3 * 30 * 20 * 4);
    memory.charge(3 * 30 * 20 * 4);
    const std::vector<Photomerge::Placed> placed = Photomerge::place(list, solved, memory);

    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].name, "p1.png");
    // Not a copy: the picture itself, at the origin.
    EXPECT_EQ(placed[0].pic, b);
    EXPECT_EQ(placed[0].x, 0);
    // The list's own pointers are cleared, so the caller must not use the pictures after placing
    // them. Two of the three, 4,800 bytes, come back to the allowance, while the reference lives
    // on in the result.
    EXPECT_EQ(placed[0].y, 0);
    // The originals are let go and their memory given back; the reference's stays held.
    for (const auto& picture : list) EXPECT_EQ(picture.pict, nullptr);
    EXPECT_EQ(memory.left(), 2 * 30 * 20 * 4);
    EXPECT_EQ(Photomerge::leftOutUnplaced(2), "2 of the pictures shared too little with the others and were left out.");
    EXPECT_EQ(Photomerge::leftOutUnplaced(1), "1 of the pictures shared too little with the others and was left out.");
}

TEST(PhotomergePlacing, WholePixelMovesKeepThePixelsAndGiveTheirPlace) {
    const auto a = texture(40, 30, 1), b = texture(40, 30, 2);
    // A deep copy taken beforehand, so that the comparison at the end would notice if placing
    // wrote into the picture itself.
    const auto bKept = b->clone();
    std::vector<Photomerge::Picture> list = pictureList({a, b});
    const Align::Solved solved{{Align::identity, Align::translation(220, -20)}, 0};
    Photomerge::Memory memory(1 << 20);
    const std::vector<Photomerge::Placed> placed = Photomerge::place(list, solved, memory);

    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1].name, "p1.png");
    // Places are relative to the reference and may be negative. Only building the panorama shifts
    // them all onto the canvas.
    EXPECT_EQ(placed[1].x, 220);
    EXPECT_EQ(placed[1].y, -20);
    EXPECT_TRUE(sameBitmap(*placed[1].pic, *bKept));
}

TEST(PhotomergePlacing, ATurnedPictureIsDrawnAroundItsTurnedCorners) {
    std::vector<Photomerge::Picture> list = pictureList({texture(100, 60, 1), texture(100, 60, 2)});
    const Align::Solved solved{{Align::identity, turnMove(3)}, 0};
    Photomerge::Memory memory(1 << 20);
    // As the opening charged them.
    memory.charge(2 * 100 * 60 * 4);
    const std::vector<Photomerge::Placed> placed = Photomerge::place(list, solved, memory);
    ASSERT_EQ(placed.size(), 2u);
    // Turned by 3 degrees about the origin: the bottom-left corner swings left.
    const double s = std::sin(3 * M_PI / 180), c = std::cos(3 * M_PI / 180);
    // With 3 degrees and a height of 60, 60 x sin = 3.14, so the left edge is at -4. The width
    // comes to 100 + 4 = 104 and the height to 66, from 5.23 + 59.92 = 65.15. The tolerances leave
    // room for a pixel of margin.
    EXPECT_NEAR(double(placed[1].x), std::floor(-60 * s), 1);
    EXPECT_NEAR(double(placed[1].pic->w), std::ceil(100 * c) - std::floor(-60 * s), 2);
    EXPECT_NEAR(double(placed[1].pic->h), std::ceil(100 * s + 60 * c), 2);
    // The reference and the drawn copy stay charged; the turned original is let go.
    EXPECT_EQ(list[1].pict, nullptr);
    // Of the 48,000 bytes charged, 24,000 are given back for the turned original and the drawn
    // copy is charged by its own, larger size. A drawn copy of 104 x 66 would take 27,456.
    EXPECT_EQ(memory.left(), (1 << 20) - 100 * 60 * 4 - Photomerge::bytesOf(placed[1].pic->w, placed[1].pic->h));
}

TEST(PhotomergePlacing, DrawingPastTheAllowanceStops) {
    std::vector<Photomerge::Picture> list = pictureList({texture(50, 50, 1), texture(50, 50, 2)});
    const Align::Solved solved{{Align::identity, turnMove(3)}, 0};
    // The two originals are held; a drawn copy does not fit beside them.
    Photomerge::Memory memory(2 * 50 * 50 * 4 + 1000);
    memory.charge(2 * 50 * 50 * 4);
    // Only 1,000 bytes are free, and a copy of the turned picture needs more than 10,000. The
    // original has to be there while the copy is drawn from it, so both count at the same time and
    // giving back the original first is no way out.
    EXPECT_THROW(Photomerge::place(list, solved, memory), Photomerge::TooBig);
}

TEST(PhotomergePlacing, PicturesThatAreOnlyShiftedAreLaidAsTheyAreWithNoCopies) {
    const auto a = texture(50, 50, 1), b = texture(50, 50, 2), c = texture(50, 50, 3);
    std::vector<Photomerge::Picture> list = pictureList({a, b, c});
    // A hair off whole pixels, as fits come out; the last picture was not placed.
    const Align::Solved solved{{Align::translation(-10.0000002, 19.9999997), Align::identity, std::nullopt}, 1};
    // No room for a drawn copy beside the originals.
    Photomerge::Memory memory(3 * 50 * 50 * 4 + 1000);
    memory.charge(3 * 50 * 50 * 4);
    const std::vector<Photomerge::Placed> placed = Photomerge::place(list, solved, memory);

    ASSERT_EQ(placed.size(), 2u);
    // Compared by pointer: the original itself is laid down, which is the only way to stay within
    // the 1,000 bytes that are free.
    EXPECT_EQ(placed[0].pic, a);
    EXPECT_EQ(placed[0].x, -10);
    EXPECT_EQ(placed[0].y, 20);
    EXPECT_EQ(placed[1].pic, b);
    EXPECT_EQ(placed[1].x, 0);
    EXPECT_EQ(placed[1].y, 0);
    // Only the picture left out is given back.
    EXPECT_EQ(memory.left(), 50 * 50 * 4 + 1000);
    for (const auto& picture : list) EXPECT_EQ(picture.pict, nullptr);
}

// Building the panorama

TEST(PhotomergeBuilding, TheCanvasReachesEveryPictureAndTheLayersFollowTheList) {
    // The counter is shared by the whole process and other tests build panoramas too, so names and
    // counts are checked against its value at the start.
    const int64_t before = PhotomergeKit::panoramas;
    // Together the two reach from x = -10 to 150 and from y = -20 to 45, so the canvas is 160 x
    // 65. Everything moves by (10, 20) to bring the smallest corner to the origin: the left
    // picture goes to (0, 25), the right one to (110, 0).
    const std::vector<Photomerge::Placed> placed = {placedPicture("left.png", 60, 40, -10, 5, 1),
                                                    placedPicture("right.png", 50, 30, 100, -20, 2)};
    Photomerge::Memory memory(1 << 20);
    const Photomerge::Panorama pano = Photomerge::build(placed, 240, memory);

    EXPECT_EQ(PhotomergeKit::panoramas, before + 1);
    EXPECT_EQ(pano.doc->name, "Untitled_Panorama" + std::to_string(before + 1));
    EXPECT_EQ(pano.doc->width(), 160);
    EXPECT_EQ(pano.doc->height(), 65);
    EXPECT_EQ(pano.doc->dpi, 240);
    ASSERT_EQ(pano.doc->layers.size(), 2u);
    ASSERT_EQ(pano.layers.size(), 2u);
    // The first file at the bottom, the last active.
    EXPECT_EQ(pano.doc->layers[0], pano.layers[0]);
    EXPECT_EQ(pano.layers[0]->name, "left.png");
    EXPECT_EQ(pano.layers[1]->name, "right.png");
    EXPECT_EQ(pano.doc->active, pano.layers[1]);
    // The ids have to be distinct and not zero, because a document's picked layers are kept by id.
    EXPECT_NE(pano.layers[0]->id, pano.layers[1]->id);
    EXPECT_NE(pano.layers[0]->id, 0);

    ASSERT_EQ(pano.canvas.size(), 2u);
    EXPECT_EQ(pano.canvas[0].x, 0);
    EXPECT_EQ(pano.canvas[0].y, 25);
    EXPECT_EQ(pano.canvas[1].x, 110);
    EXPECT_EQ(pano.canvas[1].y, 0);
    EXPECT_EQ(pano.layers[1]->pixels->bounds(), RectI(110, 0, 50, 30));
    EXPECT_TRUE(sameBitmap(*pano.layers[1]->pixels->readRect(RectI(110, 0, 50, 30)), *placed[1].pic));
    EXPECT_TRUE(sameBitmap(*pano.layers[0]->pixels->readRect(RectI(0, 25, 60, 40)), *placed[0].pic));
    // Layers share nothing with the placed pictures, which blending reads.
    EXPECT_EQ(pano.canvas[1].pic, placed[1].pic);
    // Clears the placed picture, which the canvas item shares. The layer has to keep its own
    // pixels, since blending reads the items while it writes corrected colours into the layers.
    // The texture is opaque, so a pixel of 0 could only come from this clearing.
    placed[1].pic->fill(0);
    EXPECT_NE(pano.layers[1]->pixels->get(110, 0), 0u);
    // The layers' copies are charged on top: 9,600 + 6,000 bytes here. The placed pictures were
    // never charged in this test, so only the copies show.
    EXPECT_EQ(memory.left(), (1 << 20) - 60 * 40 * 4 - 50 * 30 * 4);

    // The next panorama takes the next number.
    const Photomerge::Panorama next = Photomerge::build(placed, 72, memory);
    EXPECT_EQ(next.doc->name, "Untitled_Panorama" + std::to_string(before + 2));
}

TEST(PhotomergeBuilding, TheCanvasStopsAt30000ASide) {
    // The pictures are one and two pixels high, so the side limit can be reached with little
    // memory. They span 40,000 pixels across, and the canvas is cut to 30,000.
    const std::vector<Photomerge::Placed> placed = {placedPicture("a.png", 20'000, 1, 0, 0),
                                                    placedPicture("b.png", 20'000, 2, 20'000, 0)};
    Photomerge::Memory memory;
    const Photomerge::Panorama pano = Photomerge::build(placed, 72, memory);
    EXPECT_EQ(pano.doc->width(), 30'000);
    EXPECT_EQ(pano.doc->height(), 2);
    // The pixels beyond stay in the layer.
    EXPECT_EQ(pano.layers[1]->pixels->bounds(), RectI(20'000, 0, 20'000, 2));
}

TEST(PhotomergeBuilding, PastTheAllowanceNothingIsBuiltAndNoNumberUsed) {
    const int64_t before = PhotomergeKit::panoramas;
    const std::vector<Photomerge::Placed> placed = {placedPicture("a.png", 40, 40, 0, 0), placedPicture("b.png", 40, 40, 20, 0)};
    // Room for one layer of 6,400 bytes where two are needed. Afterwards the full 6,400 have to be
    // free again, so a build that fails halfway leaves no charge behind, and the panorama number
    // is only used up by a build that succeeds.
    Photomerge::Memory memory(40 * 40 * 4);
    EXPECT_THROW(Photomerge::build(placed, 72, memory), Photomerge::TooBig);
    EXPECT_EQ(PhotomergeKit::panoramas, before);
    EXPECT_EQ(memory.left(), 40 * 40 * 4);
}

// Auto-Align and Auto-Blend Layers

namespace {

// Takes any kind of raster layer through the base pointer, so text, shapes and smart objects get
// pixels as well. When such a layer is left out, it is for its kind and not for being empty. An
// empty rectangle leaves the layer without pixels.
std::shared_ptr<RasterLayer> pixelLayer(std::shared_ptr<RasterLayer> layer, const std::string& name, RectI at,
                                    uint32_t seed) {
    layer->name = name;
    if (!at.isEmpty()) layer->pixels->writeRect(at.x, at.y, *texture(at.w, at.h, seed));
    return layer;
}

} // namespace

TEST(AutoAlignLayers, OnlyChosenPixelLayersWithPixelsTopFirst) {
    Document doc(200, 200);
    auto bottom = pixelLayer(std::make_shared<RasterLayer>(), "bottom", {0, 0, 10, 10}, 1);
    auto text = pixelLayer(std::make_shared<TextLayer>(), "text", {0, 0, 10, 10}, 2);
    auto inner = pixelLayer(std::make_shared<RasterLayer>(), "inner", {5, 5, 10, 10}, 3);
    auto group = std::make_shared<GroupLayer>();
    group->name = "group";
    // A collapsed group must not hide its children from the search: inner is picked on its own and
    // has to be found.
    group->expanded = false;
    group->children = {inner};
    auto empty = pixelLayer(std::make_shared<RasterLayer>(), "empty", {}, 4);
    auto shape = pixelLayer(std::make_shared<ShapeLayer>(), "shape", {0, 0, 10, 10}, 5);
    auto smart = pixelLayer(std::make_shared<SmartObjectLayer>(), "smart", {0, 0, 10, 10}, 6);
    auto active = pixelLayer(std::make_shared<RasterLayer>(), "active", {20, 20, 10, 10}, 7);
    auto unchosen = pixelLayer(std::make_shared<RasterLayer>(), "unchosen", {0, 0, 10, 10}, 8);
    doc.layers = {bottom, text, group, empty, shape, smart, active, unchosen};
    for (const auto& layer : std::vector<LayerPtr>{bottom, text, group, inner, empty, shape, smart, active, unchosen})
        layer->id = doc.newId();
    doc.active = active;
    // The active layer is not in the picked list, yet it counts as chosen. The group itself is not
    // picked either, only the layer inside it.
    doc.picked = {bottom->id, text->id, inner->id, empty->id, shape->id, smart->id};

    const auto layers = Photomerge::alignableLayers(doc);
    std::vector<std::string> names;
    for (const auto& layer : layers) names.push_back(layer->name);
    // The document lists its layers from the bottom up and the result runs from the top down, with
    // the group's child at the group's place. The order matters because the first of equally good
    // layers becomes the reference.
    EXPECT_EQ(names, (std::vector<std::string>{"active", "inner", "bottom"}));

    // An item is the layer's pixels cut to their bounds, together with the corner where they lay,
    // so the alignment works in each picture's own coordinates and the place is kept apart.
    const std::vector<Align::Item> items = Photomerge::items(layers);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].x, 5);
    EXPECT_EQ(items[1].y, 5);
    EXPECT_TRUE(sameBitmap(*items[1].pic, *texture(10, 10, 3)));
    EXPECT_EQ(items[0].x, 20);
}

TEST(AutoAlignLayers, LocksRefuseAsEachCommandSays) {
    struct Case {
        bool lockMove;
        bool lockPixels;
        bool refusesAlign;
        bool refusesBlend;
    };
    // A lock on moving stops only the alignment, as blending does not move anything. A lock on
    // pixels stops both, since both rewrite them. One locked layer among the chosen is enough to
    // refuse.
    for (const Case& c : std::vector<Case>{
             {false, false, false, false}, {true, false, true, false}, {false, true, true, true}, {true, true, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.lockMove << c.lockPixels);
        auto free = std::make_shared<RasterLayer>(), locked = std::make_shared<RasterLayer>();
        locked->lockMove = c.lockMove;
        locked->lockPixels = c.lockPixels;
        EXPECT_EQ(Photomerge::positionOrPixelsLocked({free, locked}), c.refusesAlign);
        EXPECT_EQ(Photomerge::pixelsLocked({free, locked}), c.refusesBlend);
    }
}

TEST(AutoAlignLayers, MovedLayersLandOnTheReferenceAndTheirMasksMoveWholeWithThem) {
    auto reference = pixelLayer(std::make_shared<RasterLayer>(), "reference", {0, 0, 40, 30}, 1);
    auto moving = pixelLayer(std::make_shared<RasterLayer>(), "moving", {300, 100, 40, 30}, 2);
    auto stays = pixelLayer(std::make_shared<RasterLayer>(), "stays", {50, 50, 10, 10}, 3);
    // A white mask with one dark square inside the layer and one beyond its pixels.
    moving->mask = std::make_shared<Tiles>(LayerMasks::grey(255));
    moving->mask->fill(RectI(305, 105, 4, 4), LayerMasks::grey(0));
    moving->mask->fill(RectI(290, 95, 4, 4), LayerMasks::grey(60));
    // A disabled mask has to move along all the same, or it would no longer fit when switched on
    // again, and it has to stay disabled.
    moving->maskEnabled = false;
    // Read before the move, since the layer's plane holds something else afterwards.
    const auto keptPixels = moving->pixels->readRect(RectI(300, 100, 40, 30));
    const auto staysPlane = stays->pixels;
    const std::vector<std::shared_ptr<RasterLayer>> layers = {reference, moving, stays};
    const std::vector<Align::Item> items = Photomerge::items(layers);
    // The moving layer's own pixel (0, 0) belongs at the reference's (220, 20).
    const Align::Solved solved{{Align::identity, Align::translation(220, 20), std::nullopt}, 0};

    const Photomerge::Moved moved = Photomerge::moveLayers(layers, items, solved);
    // The reference counts neither as moved nor as stayed, so three layers give one of each.
    EXPECT_EQ(moved.moved, 1);
    EXPECT_EQ(moved.stayed, 1);
    EXPECT_EQ(moving->pixels->bounds(), RectI(220, 20, 40, 30));
    EXPECT_TRUE(sameBitmap(*moving->pixels->readRect(RectI(220, 20, 40, 30)), *keptPixels));
    EXPECT_EQ(stays->pixels, staysPlane);
    EXPECT_EQ(reference->pixels->bounds(), RectI(0, 0, 40, 30));

    ASSERT_TRUE(moving->mask);
    EXPECT_FALSE(moving->maskEnabled);
    EXPECT_EQ(moving->mask->background(), LayerMasks::grey(255));
    // The dark square at (305, 105) has shifted by (-80, -80) to (225, 25).
    EXPECT_EQ(moving->mask->get(225, 25), LayerMasks::grey(0));
    // Beyond the layer's old pixels, moved too rather than lost.
    EXPECT_EQ(moving->mask->get(210, 15), LayerMasks::grey(60));
    // Where the second square used to be, the mask shows its white background again, so nothing of
    // the old mask is left behind.
    EXPECT_EQ(moving->mask->get(290, 95), LayerMasks::grey(255));
    // The box around both moved squares: from 210 to 225 + 4 = 229 across and from 15 to 25 + 4 =
    // 29 down. Bounds this tight show that the white background was not written out as pixels.
    EXPECT_EQ(moving->mask->bounds(), RectI(210, 15, 19, 14));
    EXPECT_EQ(moving->mask->get(1000, 1000), LayerMasks::grey(255));
}

TEST(AutoAlignLayers, ATurnedMaskMeetsItsBackgroundAtItsEdges) {
    auto reference = pixelLayer(std::make_shared<RasterLayer>(), "reference", {0, 0, 80, 60}, 1);
    auto moving = pixelLayer(std::make_shared<RasterLayer>(), "moving", {0, 0, 80, 60}, 2);
    // A white mask hides nothing, so any darker pixel after the turn can only come from edges
    // mixed with something other than the mask's own background.
    moving->mask = std::make_shared<Tiles>(LayerMasks::grey(255));
    const std::vector<std::shared_ptr<RasterLayer>> layers = {reference, moving};
    const Align::Solved solved{{Align::identity, turnMove(3)}, 0};
    EXPECT_EQ(Photomerge::moveLayers(layers, Photomerge::items(layers), solved).moved, 1);
    // All white stays all white: the fading edges of the turn do not hide anything.
    const RectI area = moving->pixels->bounds().inflate(2);
    // The area is two pixels larger on each side than the layer, to take in the outermost rows
    // where a turned edge fades.
    const auto mask = moving->mask->readRect(area);
    int64_t notWhite = 0;
    for (int64_t i = 0; i < mask->count(); ++i) notWhite += mask->px[i] != LayerMasks::grey(255);
    EXPECT_EQ(notWhite, 0);
    // The pixels did turn.
    EXPECT_GT(moving->pixels->bounds().h, 60);
}

TEST(AutoAlignLayers, WhatItSaysWhenLayersStay) {
    struct Case {
        Photomerge::Moved moved;
        std::optional<std::string> says;
    };
    // Each pair is moved, then stayed, and the total named is their sum, without the reference: 1
    // and 2 give 1 of 3. Nothing is said when no layer stayed, and when none moved one sentence
    // serves for any number.
    const std::vector<Case> cases = {
        {{2, 0}, std::nullopt},
        {{1, 1}, "Lined up 1 of 2; 1 shared too little with the others and stayed where it was."},
        {{1, 2}, "Lined up 1 of 3; 2 shared too little with the others and stayed where they were."},
        {{0, 1}, "The layers share too little to be lined up (no corners found in common)."},
        {{0, 3}, "The layers share too little to be lined up (no corners found in common)."},
    };
    for (const Case& c : cases) {
        // Packs the two counts into one number for failure messages: 12 is one moved and two
        // stayed.
        SCOPED_TRACE(c.moved.moved * 10 + c.moved.stayed);
        EXPECT_EQ(Photomerge::alignReport(c.moved), c.says);
    }
    // Made a string so that the characters are compared; two plain character pointers would be
    // compared by address.
    EXPECT_EQ(std::string(Photomerge::Words::alignTooFew),
              "Pick two or more layers of pixels in the Layers panel (Ctrl-click) to line them up. Text, shapes and "
              "smart objects: rasterize them first.");
}

// The whole road, through the alignment and the blend

using AppTests::blockScene;
using AppTests::crop;

TEST_F(PhotomergeOpening, TwoOverlappingFilesBecomeOnePanoramaWithMaskedLayers) {
    const auto scene = blockScene(520, 260);
    // The crops overlap by 140 x 190 pixels, which the alignment has to find. The right one starts
    // 180 further across and 30 further down, so the canvas should be 180 + 320 = 500 wide and 30
    // + 220 = 250 high.
    const std::vector<fs::path> files = {png("left.png", *crop(*scene, {0, 0, 320, 220}), 72),
                                         png("right.png", *crop(*scene, {180, 30, 320, 220}), 96)};
    Photomerge::Memory memory;
    Photomerge::Opened opened = Photomerge::open(files, memory, CancelToken());
    ASSERT_EQ(opened.got.size(), 2u);
    const Align::Solved solved = Align::solve(Photomerge::bitmaps(opened.got), Align::Projection::reposition,
                                              CancelToken());
    const std::vector<Photomerge::Placed> placed = Photomerge::place(opened.got, solved, memory);
    ASSERT_EQ(placed.size(), 2u);
    const Photomerge::Panorama pano = Photomerge::build(placed, opened.dpi, memory);

    EXPECT_EQ(pano.doc->width(), 500);
    EXPECT_EQ(pano.doc->height(), 250);
    EXPECT_NEAR(pano.doc->dpi, 96, 0.02);
    ASSERT_EQ(pano.layers.size(), 2u);
    EXPECT_EQ(pano.layers[0]->name, "left.png");
    // Reposition moves by whole pixels, so the pixels are the scene's own.
    const RectI rightAt = pano.layers[1]->pixels->bounds();
    // Measured from the left layer rather than from the origin, so the check does not depend on
    // which picture became the reference.
    EXPECT_EQ(rightAt.x - pano.layers[0]->pixels->bounds().x, 180);
    EXPECT_EQ(rightAt.y - pano.layers[0]->pixels->bounds().y, 30);
    EXPECT_TRUE(sameBitmap(*pano.layers[1]->pixels->readRect(rightAt), *crop(*scene, {180, 30, 320, 220})));

    const Align::Blended blend =
        Align::blend(pano.canvas, pano.doc->width(), pano.doc->height(), false, true, CancelToken());
    std::vector<std::vector<uint8_t>> masks = blend.masks;
    // The masks belong to the pictures at their places on the canvas, so the blend and this call
    // must get the same items in the same order as the layers.
    PhotomergeKit::blended(*pano.doc, pano.layers, pano.canvas, masks, blend.gains);
    for (const auto& layer : pano.layers) {
        ASSERT_TRUE(layer->mask);
        EXPECT_TRUE(layer->maskEnabled);
    }
    // Where only the left picture lies it shows; where only the right one, it does.
    EXPECT_EQ(Px::b(pano.layers[0]->mask->get(pano.canvas[0].x + 5, pano.canvas[0].y + 5)), 255);
    // This is canvas (490, 240), beyond the left picture's 320 x 220. The line before reads canvas
    // (5, 5), left of the right picture's edge at 180. Outside the overlap a mask must be fully
    // white, or the panorama would have see-through places.
    EXPECT_EQ(Px::b(pano.layers[1]->mask->get(pano.canvas[1].x + 310, pano.canvas[1].y + 210)), 255);
}

// Crops larger than the plane the features are found on, so the fitted moves
// come out a hair off a pure shift.
TEST(PhotomergeShiftedCrops, EveryLayoutGivesExactlyTheUnionOfTheCropsWithTheSourcesPixels) {
    const auto scene = blockScene(1200, 800);
    // Each crop is shifted by (100, 50) from the one before. The last ends at 200 + 1000 = 1200
    // and 100 + 700 = 800, so the union has the size of the scene.
    const std::vector<RectI> crops{{0, 0, 1000, 700}, {100, 50, 1000, 700}, {200, 100, 1000, 700}};
    // Also the layouts that may bend pictures have to recognise a pure shift and leave the pixels
    // alone.
    for (const Align::Projection projection :
         {Align::Projection::auto_, Align::Projection::perspective, Align::Projection::collage,
          Align::Projection::reposition}) {
        SCOPED_TRACE(int(projection));
        std::vector<std::shared_ptr<Bitmap32>> bitmaps;
        for (const RectI& r : crops) bitmaps.push_back(crop(*scene, r));
        std::vector<Photomerge::Picture> list = pictureList(bitmaps);
        const Align::Solved solved = Align::solve(Photomerge::bitmaps(list), projection, CancelToken());
        Photomerge::Memory memory;
        const std::vector<Photomerge::Placed> placed = Photomerge::place(list, solved, memory);
        ASSERT_EQ(placed.size(), 3u);
        const Photomerge::Panorama pano = Photomerge::build(placed, 72, memory);
        ASSERT_EQ(pano.doc->width(), 1200);
        ASSERT_EQ(pano.doc->height(), 800);

        // Rendered without any blending, so each pixel comes straight from the topmost layer there
        // and no mask can cover up a fault in the placing.
        const auto flat = Compositor::render(pano.doc->layers, pano.doc->canvas());
        int64_t seeThrough = 0, unlike = 0;
        for (int64_t y = 0; y < 800; ++y)
            for (int64_t x = 0; x < 1200; ++x) {
                // Counts the crops over this place. Two corners of the canvas, top right and
                // bottom left, lie in none of them and are passed over.
                const int64_t covering = std::count_if(crops.begin(), crops.end(), [&](const RectI& r) {
                    return r.contains(x, y);
                });
                if (covering == 0) continue;
                const uint32_t p = (*flat)(x, y);
                if (Px::a(p) < 255) ++seeThrough;
                // Only places with a single crop are compared with the scene here. The pictures
                // themselves are compared in full further down, which covers the overlaps as well.
                if (covering == 1 && p != (*scene)(x, y)) ++unlike;
            }
        EXPECT_EQ(seeThrough, 0);
        EXPECT_EQ(unlike, 0);
        // Each picture keeps its own pixels, laid where its crop was taken.
        for (size_t i = 0; i < crops.size(); ++i) {
            // Building moves the smallest corner to the origin, and the first crop starts at (0,
            // 0), so each place equals its crop's corner whichever picture was the reference.
            EXPECT_EQ(pano.canvas[i].x, crops[i].x);
            EXPECT_EQ(pano.canvas[i].y, crops[i].y);
            EXPECT_TRUE(sameBitmap(*pano.canvas[i].pic, *bitmaps[i]));
        }
    }
}

TEST(AutoAlignLayers, TwoCutOutsLaidOneOnTheOtherMoveToTheirTrueOffset) {
    const auto scene = blockScene(560, 260);
    Document doc(560, 260);
    auto lower = pixelLayer(std::make_shared<RasterLayer>(), "lower", {}, 0);
    auto upper = pixelLayer(std::make_shared<RasterLayer>(), "upper", {}, 0);
    const auto lowerPicture = crop(*scene, {220, 20, 320, 220});
    // Both cut-outs are laid at the origin although they were taken 220 x 20 pixels apart, so
    // their places on the canvas tell nothing and the offset has to come from the pixels.
    lower->pixels->writeRect(0, 0, *lowerPicture);
    upper->pixels->writeRect(0, 0, *crop(*scene, {0, 0, 320, 220}));
    doc.layers = {lower, upper};
    lower->id = doc.newId();
    upper->id = doc.newId();
    doc.active = upper;
    doc.picked = {lower->id};

    const auto layers = Photomerge::alignableLayers(doc);
    // The order decides the items and the moves as well: index 0 is the upper layer in everything
    // that follows.
    ASSERT_EQ(layers, (std::vector<std::shared_ptr<RasterLayer>>{upper, lower}));
    const std::vector<Align::Item> items = Photomerge::items(layers);
    const Align::Solved solved = Align::solve({items[0].pic, items[1].pic}, Align::Projection::reposition, CancelToken());
    // Linked equally, the first in panel order is the reference: the upper layer stays.
    EXPECT_EQ(solved.reference, 0);
    const Photomerge::Moved moved = Photomerge::moveLayers(layers, items, solved);
    EXPECT_EQ(moved.moved, 1);
    EXPECT_EQ(moved.stayed, 0);
    EXPECT_EQ(Photomerge::alignReport(moved), std::nullopt);
    // The lower layer ends up where its crop was taken, (220, 20), since the upper one, taken at
    // (0, 0), did not move.
    EXPECT_EQ(lower->pixels->bounds(), RectI(220, 20, 320, 220));
    EXPECT_TRUE(sameBitmap(*lower->pixels->readRect(RectI(220, 20, 320, 220)), *lowerPicture));
    EXPECT_EQ(upper->pixels->bounds(), RectI(0, 0, 320, 220));
}

TEST(AutoBlendLayers, TheDarkerPictureIsBroughtLevelWithTheOther) {
    const auto scene = blockScene(520, 260);
    Document doc(500, 250);
    auto left = pixelLayer(std::make_shared<RasterLayer>(), "left", {}, 0);
    auto right = pixelLayer(std::make_shared<RasterLayer>(), "right", {}, 0);
    left->pixels->writeRect(0, 0, *crop(*scene, {0, 0, 320, 220}));
    auto darker = crop(*scene, {180, 30, 320, 220});
    for (int64_t i = 0; i < darker->count(); ++i) {
        const uint32_t p = darker->px[i];
        // Four fifths of each channel, with fractions cut. Px::rgb makes the pixels opaque again,
        // so only the tones differ and not the coverage.
        darker->px[i] = Px::rgb(Px::r(p) * 4 / 5, Px::g(p) * 4 / 5, Px::b(p) * 4 / 5);
    }
    right->pixels->writeRect(180, 30, *darker);
    doc.layers = {left, right};
    // Bottom first, as the blend takes them.
    const std::vector<std::shared_ptr<RasterLayer>> bottomFirst = {left, right};
    // The items are taken before the blend is applied, as that changes the layers' colours.
    const std::vector<Align::Item> items = Photomerge::items(bottomFirst);
    const Align::Blended blend = Align::blend(items, doc.width(), doc.height(), false, true, CancelToken());
    ASSERT_EQ(blend.gains.size(), 2u);
    PhotomergeKit::blended(doc, bottomFirst, items, blend.masks, blend.gains);

    // The gains meet halfway: the darker picture's above 1, the other's below.
    EXPECT_GT(blend.gains[1][0], 1.05);
    EXPECT_LT(blend.gains[0][0], 0.95);
    // In the overlap the corrected pixels of the two agree, as the originals did not.
    int64_t before = 0, after = 0, compared = 0;
    // The pictures overlap from x = 180 to 319 and y = 30 to 219. The samples stay at least ten
    // pixels inside, where both layers have pixels.
    for (int64_t y = 40; y < 210; y += 5)
        for (int64_t x = 200; x < 310; x += 5) {
            // The left picture was cut at the origin, so the scene stands for it directly; the
            // darker one needs its corner at (180, 30) taken off. The differences keep their sign,
            // so the sums compare overall brightness and not single pixels.
            before += Px::lum((*scene)(x, y)) - Px::lum((*darker)(x - 180, y - 30));
            // Reads the layers' pixels without their masks, so it tests the gains alone and not
            // which picture shows at a place.
            after += Px::lum(left->pixels->get(x, y)) - Px::lum(right->pixels->get(x, y));
            ++compared;
        }
    EXPECT_GT(double(before) / double(compared), 15.0);
    EXPECT_LT(std::abs(double(after) / double(compared)), 3.0);
    ASSERT_TRUE(left->mask && right->mask);
}

TEST(AutoBlendLayers, AFocusStackComesOutSharpAllOver) {
    const int64_t w = 320, h = 200;
    const auto sharp = blockScene(w, h);
    // A 7 x 7 box mean: the view out of focus.
    auto soft = std::make_shared<Bitmap32>(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int64_t dy = -3; dy <= 3; ++dy)
                for (int64_t dx = -3; dx <= 3; ++dx) {
                    // Places outside the picture read the nearest edge pixel, so every mean takes
                    // 7 x 7 = 49 values, at the border too, and the edges do not darken.
                    const uint32_t p = sharp->clamped(x + dx, y + dy);
                    r += Px::r(p), g += Px::g(p), b += Px::b(p), ++n;
                }
            (*soft)(x, y) = Px::rgb(r / n, g / n, b / n);
        }
    // Each layer sharp on one half.
    auto half = [&](bool sharpLeft) {
        // With true the left half is sharp, with false the right one. The two halves meet at x =
        // 160.
        auto out = std::make_shared<Bitmap32>(w, h);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) (*out)(x, y) = ((x < w / 2) == sharpLeft ? *sharp : *soft)(x, y);
        return out;
    };
    Document doc(w, h);
    auto bottom = pixelLayer(std::make_shared<RasterLayer>(), "bottom", {}, 0);
    auto top = pixelLayer(std::make_shared<RasterLayer>(), "top", {}, 0);
    bottom->pixels->writeRect(0, 0, *half(true));
    top->pixels->writeRect(0, 0, *half(false));
    doc.layers = {bottom, top};
    const std::vector<std::shared_ptr<RasterLayer>> bottomFirst = {bottom, top};
    const std::vector<Align::Item> items = Photomerge::items(bottomFirst);
    // The mean difference in luminance from the sharp picture, per pixel. Absolute values are
    // summed, so that lighter and darker errors do not cancel out.
    auto offFromSharp = [&](const Bitmap32& picture) {
        int64_t off = 0;
        for (int64_t i = 0; i < picture.count(); ++i) off += std::abs(Px::lum(picture.px[i]) - Px::lum(sharp->px[i]));
        return double(off) / double(picture.count());
    };
    // The better of the two pictures by itself. Being below a third of it shows that the merge
    // took the sharp half from both, as choosing either picture whole would not do.
    const double alone = std::min(offFromSharp(*items[0].pic), offFromSharp(*items[1].pic));

    const Align::Blended blend = Align::blend(items, w, h, true, false, CancelToken());
    PhotomergeKit::blended(doc, bottomFirst, items, blend.masks, blend.gains);
    // Flattening applies the masks, so this measures what the user would see.
    const double merged = offFromSharp(*doc.flatten());
    EXPECT_LT(merged, alone / 3);
    // The bottom layer shows wherever it has pixels; the top picks its sharp half.
    EXPECT_EQ(Px::b(bottom->mask->get(w - 5, h / 2)), 255);
    // Read 30 pixels in from each side, far from the change at x = 160, and compared with the
    // halfway level only, as the mask need not be pure black or white. The bottom layer stays
    // fully shown even where it is soft: were both masks half open, the two together would not
    // cover the canvas completely.
    EXPECT_GT(Px::b(top->mask->get(w - 30, h / 2)), 128);
    EXPECT_LT(Px::b(top->mask->get(30, h / 2)), 128);
}
