/*
 * Saves animations as native picture files and as GIFs, reads them back, and measures how much
 * heap the GIF writer takes. The native tests build a document of a given number of layers and
 * frames, and let the product of the two decide whether the animation survives loading. The GIF
 * tests hand the encoder a callback that makes one frame per call, so they can see when frames are
 * asked for and released. Tests that touch the disk work in a folder which their fixture makes
 * before and removes after.
 */
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include "HeapUse.hpp"
#include "TestLayers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vintor;
using testpictures::raster;
namespace fs = std::filesystem;

namespace animationFilesTests {

// A file that cannot be opened gives an empty vector rather than an exception, because the stream
// iterator is then at its end from the start. Comparing with expected bytes still shows the
// failure.
std::vector<uint8_t> bytesOfFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Native files: an animation past the look budget

struct AnimationBudgetFileTest : testing::Test {
    fs::path dir;
    void SetUp() override {
        // The process id and the test's name together keep tests apart when several run at once,
        // even in separate processes.
        dir = fs::temp_directory_path() / ("animation-files-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run under the same process id may have left. A folder that does
        // not exist is no error here.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A picture of that many empty layers whose animation has that many frames without looks,
    // written within the limits given.
    std::shared_ptr<Document> savedAndOpened(int64_t layers, int64_t frames, const VintorFile::Limits& writing = {}) {
        // When the layers times the frames pass the limit in writing, save throws and load is
        // never reached. The limits go to save alone, so a file written under wider ones is still
        // judged by the reader's own budget.
        Document doc(16, 16);
        for (int64_t i = 0; i < layers; ++i) doc.add(raster("L" + std::to_string(i)));
        auto a = std::make_shared<Animation>();
        for (int64_t i = 0; i < frames; ++i) a->frames.push_back(std::make_shared<AnimFrame>(0.1));
        a->loops = 2;
        doc.animation = a;
        const fs::path p = dir / "anim.vcpic";
        VintorFile::save(doc, p, ZipWriter::defaultLevel, writing);
        return VintorFile::load(p);
    }
};

TEST_F(AnimationBudgetFileTest, AFileAtTheBudgetKeepsItsAnimation) {
    // 10,000 frames of 500 layers: exactly five million looks.
    auto doc = savedAndOpened(500, 10'000);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->layers.size(), 500u);
    ASSERT_TRUE(doc->animation);
    EXPECT_EQ(doc->animation->frames.size(), 10'000u);
    EXPECT_EQ(doc->animation->loops, 2);
    EXPECT_FALSE(doc->lostOnOpening);
}

TEST_F(AnimationBudgetFileTest, MoreThanTenThousandFramesOfFewLayersOpenWhole) {
    // New Frame allows these, so a file holding them must open with them.
    auto doc = savedAndOpened(2, 12'000);
    // 12,000 frames of 2 layers are only 24,000 looks. The budget bounds the product of frames and
    // layers, not the number of frames.
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->animation);
    EXPECT_EQ(doc->animation->frames.size(), 12'000u);
    EXPECT_TRUE(Animation::withinBudget(12'000, 2));
    EXPECT_FALSE(doc->lostOnOpening);
}

TEST_F(AnimationBudgetFileTest, AFilePastTheBudgetOpensWithoutItsAnimationAndSaysSo) {
    // The editor refuses to write such a file; another writer may, and the reader copes.
    EXPECT_THROW(savedAndOpened(501, 10'000), ZipError);
    // 501 layers times 10,000 frames are 5,010,000 looks, 10,000 past the budget. Doubling the
    // writer's limit gets such a file onto the disk, so that the reader's own check can be seen.
    VintorFile::Limits another;
    another.looks = 2 * Animation::lookBudget;
    auto doc = savedAndOpened(501, 10'000, another);
    ASSERT_TRUE(doc);
    // Only the animation is dropped: all 501 layers must still be there, and the message tells the
    // user what is missing.
    EXPECT_EQ(doc->layers.size(), 501u);
    EXPECT_FALSE(doc->animation);
    ASSERT_TRUE(doc->lostOnOpening);
    EXPECT_EQ(*doc->lostOnOpening,
              "The animation was left out: its 10,000 frames of 501 layers would take more than the 5,000,000 "
              "layer looks this version keeps.");
}

// GIF: frames are made, encoded and dropped one at a time

constexpr uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;

TEST(GifOneFrameAtATime, EachFrameIsAskedForOnceInOrderAfterThePreviousWasLetGo) {
    std::vector<int64_t> asked;
    // A weak pointer watches the last frame's pixels without keeping them alive. If it has not
    // expired when the next frame is asked for, the encoder is holding two frames at once.
    std::weak_ptr<Bitmap32> previous;
    bool heldTwo = false;
    auto frameAt = [&](int64_t i) {
        asked.push_back(i);
        if (!previous.expired()) heldTwo = true;
        auto pixels = std::make_shared<Bitmap32>(4, 2);
        pixels->fill(i % 2 ? red : blue);
        previous = pixels;
        return Gif::Frame(pixels, 0.1 * double(i));
    };
    const std::vector<uint8_t> file = Gif::encode(5, frameAt, 0, 256, false, true, 0xFFFFFFFFu);
    // Each index must come up exactly once. An encoder that went over the frames twice, say to
    // count colours first, would show repeated numbers here.
    EXPECT_EQ(asked, (std::vector<int64_t>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(heldTwo);
    // The callback keeps no strong reference, so the last frame must be gone as well once encode
    // returns.
    EXPECT_TRUE(previous.expired());

    const Gif::Decoded d = Gif::decode(file);
    ASSERT_EQ(d.frames.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // (3, 1) is the last pixel of a 4 x 2 frame, so a picture cut short would show here.
        // Delays from 0 to 0.4 s are whole hundredths and come back unrounded.
        EXPECT_EQ((*d.frames[i].pixels)(3, 1), i % 2 ? red : blue);
        EXPECT_NEAR(d.frames[i].delay, 0.1 * double(i), 1e-9);
    }
}

TEST(GifOneFrameAtATime, AFrameOfAnotherSizeOrNoneIsRefused) {
    // Frame number odd has no pixels and the one after it is 5 wide instead of 4. With odd = -1
    // frame 0 is the wide one and frame 1 disagrees with it; with odd = 9 neither is reached in
    // three frames.
    auto sized = [](int64_t odd) {
        return [odd](int64_t i) {
            if (i == odd) return Gif::Frame(nullptr, 0);
            auto pixels = std::make_shared<Bitmap32>(i == odd + 1 ? 5 : 4, 2);
            pixels->fill(red);
            return Gif::Frame(pixels, 0);
        };
    };
    EXPECT_THROW(Gif::encode(3, sized(1), 0, 256, false, true, 0), ImageFileError);  // no pixels
    EXPECT_THROW(Gif::encode(3, sized(-1), 0, 256, false, true, 0), ImageFileError); // frame 0 is 5 wide
    EXPECT_THROW(Gif::encode(0, sized(9), 0, 256, false, true, 0), ImageFileError);  // nothing to save
    EXPECT_NO_THROW(Gif::encode(3, sized(9), 0, 256, false, true, 0));
}

TEST(GifOneFrameAtATime, ADocumentsAnimationWritesAsItsFramesRenderedTogether) {
    Document doc(6, 2);
    auto a = doc.add(raster("a"));
    a->pixels->set(0, 0, red);
    auto b = doc.add(raster("b"));
    b->pixels->set(5, 1, blue);
    // Frame i shows a only when i is even, moved i to the right; b moves i to the left, and up by
    // one when i is odd. In frame 3, a is hidden and b has gone from (5, 1) to (2, 0).
    auto anim = std::make_shared<Animation>();
    for (int i = 0; i < 4; ++i)
        anim->frames.push_back(std::make_shared<AnimFrame>(
            0.05 * (i + 1),
            std::map<int64_t, LayerLook>{{a->id, {i % 2 == 0, 1, i, 0}}, {b->id, {true, 1, -i, -(i % 2)}}}));
    anim->loops = 3;
    doc.animation = anim;

    std::vector<Gif::Frame> together;
    // The delay is passed along by hand, since render returns pixels only. The loop count of 3
    // given to encode below is what nullopt makes Gif::of take from the animation.
    for (int64_t i = 0; i < 4; ++i) together.emplace_back(anim->render(doc, i), anim->frames[size_t(i)]->delay);
    EXPECT_EQ(Gif::of(doc, 256, true, true, std::nullopt), Gif::encode(together, 3, 256, true, true, 0xFFFFFFFFu));
    // The document is as it was.
    EXPECT_EQ(a->pixels->get(0, 0), red);
    // Rendering must not record a shift as applied, or the next render would start from the wrong
    // place.
    EXPECT_TRUE(anim->applied.empty());
}

TEST(GifOneFrameAtATime, WritingADocumentHoldsAboutOneFramesPixels) {
    if (!heapuse::heapIsMeasurable) GTEST_SKIP() << "the sanitizer's heap is not measured";
    // 60 frames of 4 MB each: 240 MB if they were all rendered before encoding.
    Document doc(1000, 1000);
    auto layer = doc.add(raster("block"));
    for (int64_t y = 0; y < 1000; ++y)
        for (int64_t x = 0; x < 1000; ++x) layer->pixels->set(x, y, x < 500 ? red : blue);
    auto anim = std::make_shared<Animation>();
    for (int64_t i = 0; i < 60; ++i)
        anim->frames.push_back(
            std::make_shared<AnimFrame>(0.1, std::map<int64_t, LayerLook>{{layer->id, {true, 1, 3 * i, 0}}}));
    doc.animation = anim;
    // The file's own bytes grow inside the measured call and count towards the peak. Two flat
    // colours compress well, so frame pixels would dominate if they piled up.
    std::vector<uint8_t> file;
    const int64_t peak = heapuse::peakGrowthDuring([&] { file = Gif::of(doc, 256, false, true, std::nullopt); });
    // Makes sure the low peak does not come from writing fewer frames. The decoding takes place
    // after the measurement has ended.
    EXPECT_EQ(Gif::decode(file).frames.size(), 60u);
    EXPECT_LT(peak, int64_t(100) << 20);
}

// GIF files: written frame by frame through the safe writer

struct GifFileTest : AnimationBudgetFileTest {
    // An animation of that many 8 x 8 frames, each a colour of its own.
    std::shared_ptr<Document> animated(int64_t frames) {
        auto doc = std::make_shared<Document>(8, 8);
        auto layer = doc->add(raster("dot"));
        layer->pixels->set(0, 0, red);
        auto anim = std::make_shared<Animation>();
        // The red dot stands at (i % 8, 0) in frame i, so neighbouring frames differ and frame 8
        // looks like frame 0 again.
        for (int64_t i = 0; i < frames; ++i)
            anim->frames.push_back(
                std::make_shared<AnimFrame>(0.1, std::map<int64_t, LayerLook>{{layer->id, {true, 1, i % 8, 0}}}));
        doc->animation = anim;
        return doc;
    }
};

TEST_F(GifFileTest, AWrittenFileHoldsWhatTheEncoderMakes) {
    const auto doc = animated(5);
    const fs::path target = dir / "dots.gif";
    Gif::save(*doc, target, 256, true, true, 2);
    EXPECT_EQ(bytesOfFile(target), Gif::of(*doc, 256, true, true, 2));
    // The bytes are gathered under the target's name with .saving added. That name must be gone
    // once the save succeeds.
    EXPECT_FALSE(fs::exists(dir / "dots.gif.saving"));
}

TEST_F(GifFileTest, ACancelStopsBeforeTheNextFrameAndLeavesNothingBehind) {
    const fs::path target = dir / "dots.gif";
    // The new file has to come first: the second pass puts an older file at the target, which
    // would break the check that nothing exists there.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over an older file" : "a new file");
        const std::vector<uint8_t> older = {'o', 'l', 'd'};
        if (existing) ImageFiles::writeFile(target, older);
        CancelToken cancel;
        std::vector<int64_t> asked;
        bool sawTemporary = false;
        auto frameAt = [&](int64_t i) {
            asked.push_back(i);
            // Remembers whether the temporary file was there at any request. Without this, its
            // absence at the end would prove nothing.
            sawTemporary = sawTemporary || fs::exists(dir / "dots.gif.saving");
            // Cancelled while the third frame is made.
            if (i == 2) cancel.cancel();
            auto pixels = std::make_shared<Bitmap32>(4, 4);
            pixels->fill(i % 2 ? red : blue);
            return Gif::Frame(pixels, 0.1);
        };
        // The cancel arrives inside the request for frame 2, which is still finished. The token
        // then stops the writer before frame 3, so asked ends at 2 although ten frames were
        // announced.
        EXPECT_THROW(Gif::write(target, 10, frameAt, 0, 256, true, true, 0xFFFFFFFFu, &cancel), CancelledError);
        EXPECT_EQ(asked, (std::vector<int64_t>{0, 1, 2}));
        EXPECT_TRUE(sawTemporary);
        EXPECT_FALSE(fs::exists(dir / "dots.gif.saving"));
        if (existing)
            EXPECT_EQ(bytesOfFile(target), older);
        else
            EXPECT_FALSE(fs::exists(target));
    }
}

TEST_F(GifFileTest, WritingAFileHoldsAboutOneFramesBytes) {
    if (!heapuse::heapIsMeasurable) GTEST_SKIP() << "the sanitizer's heap is not measured";
    // 40 frames of noise, 400 x 400: some 8 MB of file, 200 KB a frame.
    auto frameAt = [](int64_t i) {
        auto pixels = std::make_shared<Bitmap32>(400, 400);
        // The seed depends on the frame, so each frame has noise of its own and compresses badly.
        uint32_t seed = uint32_t(i) * 2654435761u + 1;
        for (int64_t k = 0; k < pixels->count(); ++k) {
            seed = seed * 1664525u + 1013904223u;
            // The shift drops the seed's lowest bits, which repeat after a few steps in a
            // generator of this kind. The alpha is set to opaque.
            pixels->px[k] = 0xFF000000u | (seed >> 8);
        }
        return Gif::Frame(pixels, 0.1);
    };
    const fs::path target = dir / "noise.gif";
    auto peakOf = [&](int64_t frames) {
        return heapuse::peakGrowthDuring([&] { Gif::write(target, frames, frameAt, 0, 256, false, true, 0xFFFFFFFFu); });
    };
    // Both runs write the same target. Forty goes last because the size check and the decoding
    // below read the file it leaves.
    const int64_t one = peakOf(1), forty = peakOf(40);
    // Shows that the file is well over the 1 MB of slack allowed below; otherwise a writer that
    // held the whole file in memory could pass.
    ASSERT_GT(fs::file_size(target), uintmax_t(6) << 20);
    // Forty frames take what one takes, give or take a frame, not the file besides.
    EXPECT_LT(forty, one + (int64_t(1) << 20));
    EXPECT_EQ(Gif::decode(bytesOfFile(target)).frames.size(), 40u);
}

} // namespace animationFilesTests
