// What the native writer puts out opens again: at each limit of the reader a
// saved picture reads back whole, and one past it is refused at Save before
// the file there is touched. Limits smaller than the real ones are passed to
// save and load, which use them in the same checks as the real ones.

#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"

#include "TestLayers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vintor;
using testpictures::raster;
namespace fs = std::filesystem;

namespace saveLimitsTests {

std::vector<uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string descriptionOf(const fs::path& file) {
    ZipReader zip(file);
    auto bytes = zip.data("document.json", uint64_t(1) << 30);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

int64_t longestList(const JSON& value) {
    int64_t longest = 0;
    if (value.kind() == JSON::Kind::array) {
        longest = int64_t(value.elements().size());
        for (const JSON& e : value.elements()) longest = std::max(longest, longestList(e));
    } else if (value.kind() == JSON::Kind::object) {
        longest = int64_t(value.pairs().size());
        for (const auto& p : value.pairs()) longest = std::max(longest, longestList(p.second));
    }
    return longest;
}

// Three top layers, one a group of two; an animation of twenty frames recording
// them; a work path of 8 coordinates and a saved path of 6.
std::shared_ptr<Document> picture(int64_t frames = 20) {
    auto doc = std::make_shared<Document>(32, 24);
    doc->add(raster("back"));
    auto group = std::make_shared<GroupLayer>();
    group->name = "group";
    for (const char* name : {"a", "b"}) {
        auto child = raster(name);
        child->id = doc->newId();
        group->children.push_back(child);
    }
    doc->add(group);
    doc->add(raster("top"));
    doc->animation = Animation::start(*doc);
    for (int64_t i = 1; i < frames; ++i) doc->animation->duplicate();
    doc->setWorkPath(PathData{{0, 1, 2, 3, 4, 5, 6, 7}});
    doc->paths.push_back(NamedPath{"Saved", PathData{{1, 1, 5, 5, 9, 1}}});
    return doc;
}

struct SaveLimitsTest : testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("save-limits-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::shared_ptr<Document> open(const fs::path& file, const VintorFile::Limits& limits) {
        VintorFile::Stages stages;
        stages.limits = limits;
        return VintorFile::load(file, int64_t(1) << 30, stages);
    }
};

TEST_F(SaveLimitsTest, AtEachLimitAPictureOpensAgainAndOnePastItIsRefusedLeavingTheFileAsItWas) {
    const auto doc = picture();
    // The real counts of this picture's description, as the reader counts them.
    const fs::path probe = dir / "probe.vcpic";
    VintorFile::save(*doc, probe);
    const std::string text = descriptionOf(probe);
    JSON::Limits counted;
    const auto parsed = JSON::parse(text, counted);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(longestList(*parsed), 20) << "the frames list is the longest";

    struct Case {
        const char* name;
        std::function<void(VintorFile::Limits&, int64_t)> set;
        int64_t at;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"layers", [](auto& l, int64_t n) { l.layers = n; }, 5, "at most 4 layers, groups included, and this one has 5"},
        {"looks", [](auto& l, int64_t n) { l.looks = n; }, 100, "at most 99 layer looks"},
        {"values", [](auto& l, int64_t n) { l.values = n; }, counted.count, "values"},
        {"list length", [](auto& l, int64_t n) { l.listLength = n; }, 20, "in one list"},
        {"bytes", [](auto& l, int64_t n) { l.descriptionBytes = n; }, int64_t(text.size()), "would take more than"},
        {"paths", [](auto& l, int64_t n) { l.pathNumbers = n; }, 14,
         "paths keep at most 13 coordinates in all, and this picture's keep 14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VintorFile::Limits at, past;
        c.set(at, c.at);
        c.set(past, c.at - 1);
        const fs::path file = dir / (std::string(c.name) + ".vcpic");

        VintorFile::save(*doc, file, ZipWriter::defaultLevel, at);
        EXPECT_EQ(descriptionOf(file), text) << "the limits change nothing that is written";
        const auto opened = open(file, at);
        ASSERT_TRUE(opened);
        EXPECT_FALSE(opened->lostOnOpening);
        EXPECT_EQ(Animation::all(opened->layers).size(), 5u);
        ASSERT_TRUE(opened->animation);
        EXPECT_EQ(opened->animation->frames.size(), 20u);
        EXPECT_EQ(opened->animation->frames.back()->looks.size(), 5u);
        ASSERT_TRUE(opened->workPath());
        EXPECT_EQ(*opened->workPath(), *doc->workPath());
        ASSERT_EQ(opened->paths.size(), 1u);
        EXPECT_EQ(opened->paths[0].data, doc->paths[0].data);

        const std::vector<uint8_t> before = bytesOf(file);
        try {
            VintorFile::save(*doc, file, ZipWriter::defaultLevel, past);
            ADD_FAILURE() << "saved past the limit";
        } catch (const ZipError& e) {
            const std::string message = e.what();
            EXPECT_TRUE(message.starts_with("The picture was not saved (the file would not open again): ")) << message;
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            EXPECT_TRUE(message.ends_with("then save again.")) << message;
        }
        EXPECT_TRUE(bytesOf(file) == before) << "the file there was changed";
        EXPECT_FALSE(fs::exists(fs::path(file.string() + ".saving")));
        // The file the editor would have written is the one the reader refuses.
        if (c.name != std::string("looks")) {
            EXPECT_ANY_THROW(open(probe, past));
        }
    }
}

TEST_F(SaveLimitsTest, ThePlaceOfTheLayersIsAsked) {
    const auto doc = picture(5);
    VintorFile::Limits five;
    five.layers = 5;
    five.looks = 1'000;
    EXPECT_FALSE(VintorFile::beyondLimits(*doc, 0, 0, five));
    EXPECT_EQ(VintorFile::beyondLimits(*doc, 1, 0, five),
              "a picture keeps at most 5 layers, groups included, and this one would have 6");
    // Counts that do not fit in any sum are refused, not multiplied.
    EXPECT_EQ(VintorFile::beyondLimits(*doc, INT64_MAX, 0, five),
              "a picture keeps at most 5 layers, groups included, and this one would have more");
    // Five frames of five layers: 200 frames make 1,000 looks, 201 more.
    EXPECT_FALSE(VintorFile::beyondLimits(*doc, 0, 195, five));
    EXPECT_EQ(VintorFile::beyondLimits(*doc, 0, 196, five),
              "an animation keeps at most 1,000 layer looks (frames \u00D7 layers), and this one would keep more");
    EXPECT_TRUE(VintorFile::beyondLimits(*doc, 0, INT64_MAX, five));
    // The real limits, for a picture without an animation.
    Document plain(8, 8);
    plain.add(raster("only"));
    EXPECT_FALSE(VintorFile::beyondLimits(plain, VintorFile::maxLayers - 1));
    EXPECT_EQ(VintorFile::beyondLimits(plain, VintorFile::maxLayers),
              "a picture keeps at most 250,000 layers, groups included, and this one would have 250,001");
}

TEST_F(SaveLimitsTest, APictureAtTheLookBudgetFitsTheDescriptionAFileMayHold) {
    // 40 frames of 100 layers with looks as the commands record them: visibility, half
    // opacities and small moves. A file at the budget keeps these looks, so what one
    // takes in the text decides whether such a file opens again.
    Document doc(64, 64);
    for (int i = 0; i < 100; ++i) doc.add(raster("L" + std::to_string(i)));
    const fs::path bare = dir / "bare.vcpic";
    VintorFile::save(doc, bare);
    doc.animation = Animation::start(doc);
    for (int f = 1; f < 40; ++f) {
        doc.animation->duplicate();
        AnimFrame& frame = doc.animation->frames.back().edit();
        for (auto& [id, look] : frame.looks) {
            look.visible = (id + f) % 3 != 0;
            look.opacity = (id + f) % 2 ? 0.5 : 1;
            look.dx = (id * f) % 25 - 12;
            look.dy = -look.dx;
        }
    }
    const fs::path animated = dir / "animated.vcpic";
    VintorFile::save(doc, animated);
    const double perLook =
        double(descriptionOf(animated).size() - descriptionOf(bare).size()) / double(40 * 100);
    EXPECT_LT(perLook, 32);
    EXPECT_LT(perLook * double(Animation::lookBudget), 0.7 * double(VintorFile::maxDescriptionBytes));

    const auto opened = VintorFile::load(animated);
    ASSERT_TRUE(opened->animation);
    ASSERT_EQ(opened->animation->frames.size(), 40u);
    for (size_t f = 0; f < 40; ++f) EXPECT_EQ(opened->animation->frames[f]->looks, doc.animation->frames[f]->looks);
}

TEST_F(SaveLimitsTest, ThePictureOfTheTimelinesBudgetSavesAndOnePastItIsRefused) {
    // 10,000 frames of 500 layers: exactly the budget; a 501st layer passes it.
    Document doc(16, 16);
    for (int i = 0; i < 500; ++i) doc.add(raster("L" + std::to_string(i)));
    auto a = std::make_shared<Animation>();
    const AnimFramePtr frame = std::make_shared<AnimFrame>(0.1);
    a->frames.assign(10'000, frame);
    doc.animation = a;
    const fs::path file = dir / "budget.vcpic";
    VintorFile::save(doc, file);
    ASSERT_TRUE(VintorFile::load(file)->animation);

    doc.add(raster("one more"));
    const std::vector<uint8_t> before = bytesOf(file);
    EXPECT_THROW(VintorFile::save(doc, file), ZipError);
    EXPECT_TRUE(bytesOf(file) == before) << "the file there was changed";
}

} // namespace saveLimitsTests

namespace saveLimitsTests {

TEST_F(SaveLimitsTest, OneLayerPastTheRealLimitIsRefusedAtSaveBeforeTheFileIsTouched) {
    // Empty groups are the cheapest layers; the count is checked before anything is built.
    Document doc(8, 8);
    doc.layers.reserve(size_t(VintorFile::maxLayers) + 1);
    for (int64_t i = 0; i <= VintorFile::maxLayers; ++i) {
        auto group = std::make_shared<GroupLayer>();
        group->id = i + 1;
        doc.layers.push_back(std::move(group));
    }
    const fs::path file = dir / "many.vcpic";
    VintorFile::save(*picture(), file);
    const std::vector<uint8_t> before = bytesOf(file);
    try {
        VintorFile::save(doc, file);
        ADD_FAILURE() << "saved more layers than a file opens";
    } catch (const ZipError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The picture was not saved (the file would not open again): a picture keeps at most 250,000 "
                  "layers, groups included, and this one has 250,001. Delete some layers, then save again.");
    }
    EXPECT_TRUE(bytesOf(file) == before) << "the file there was changed";
    EXPECT_FALSE(fs::exists(fs::path(file.string() + ".saving")));
}

} // namespace saveLimitsTests
