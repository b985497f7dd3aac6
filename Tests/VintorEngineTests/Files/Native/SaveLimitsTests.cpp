// What the native writer puts out opens again: at each limit of the reader a
// saved picture reads back whole, and one past it is refused at Save before
// the file there is touched. Limits smaller than the real ones are passed to
// save and load, which use them in the same checks as the real ones.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"

#include "TestLayers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vintor;
using testpictures::raster;
namespace fs = std::filesystem;

namespace saveLimitsTests {

std::vector<uint8_t> bytesOf(const fs::path& file) {
    // A file that cannot be opened gives an empty list instead of an error. Comparisons of before
    // and after therefore need a file that is known to exist.
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string descriptionOf(const fs::path& file) {
    ZipReader zip(file);
    // The number is the most that the entry may unpack to, 1 GiB, far more than these pictures
    // describe. A missing entry gives an empty string.
    auto bytes = zip.data("document.json", uint64_t(1) << 30);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Takes the members of an object as a list too, and looks inside both kinds at every depth. {"a":
// [1, 2, 3]} gives 3, and a plain number or text gives 0.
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
    // The tests lean on these totals: 5 layers with the group and its children counted, 20 frames
    // of 5 layers for 100 looks, and 8 + 6 = 14 path coordinates. A change here moves the limits
    // written out in the cases.
    auto doc = std::make_shared<Document>(32, 24);
    doc->add(raster("back"));
    auto group = std::make_shared<GroupLayer>();
    group->name = "group";
    for (const char* name : {"a", "b"}) {
        auto child = raster(name);
        // The children go straight into the group and not through the document's add, so they need
        // their ids taken here.
        child->id = doc->newId();
        group->children.push_back(child);
    }
    doc->add(group);
    doc->add(raster("top"));
    // Started only when all the layers are in place, so that its first frame records them all.
    doc->animation = Animation::start(*doc);
    // The animation begins with one frame, so counting from 1 makes the total equal to the number
    // asked for: 19 copies for 20 frames.
    for (int64_t i = 1; i < frames; ++i) doc->animation->duplicate();
    doc->setWorkPath(PathData{{0, 1, 2, 3, 4, 5, 6, 7}});
    doc->paths.push_back(NamedPath{"Saved", PathData{{1, 1, 5, 5, 9, 1}}});
    return doc;
}

struct SaveLimitsTest : testing::Test {
    fs::path dir;
    void SetUp() override {
        // The process number and the test's name keep tests that run at the same time out of each
        // other's folders. A folder left by an earlier run under the same number is removed before
        // use.
        dir = fs::temp_directory_path() / ("save-limits-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::shared_ptr<Document> open(const fs::path& file, const VintorFile::Limits& limits) {
        VintorFile::Stages stages;
        stages.limits = limits;
        // The allowance of 1 GiB is far above what these small pictures take, so a refusal comes
        // from the limits passed in and not from memory.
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
    // Parsing also fills in how many values the text holds. That count becomes the limit in the
    // "values" case, so the test follows the reader's own way of counting.
    const auto parsed = JSON::parse(text, counted);
    ASSERT_TRUE(parsed);
    // The list length case sets its limit to 20 and then to 19. If another list grew longer than
    // the frames, the save at the limit would fail.
    ASSERT_EQ(longestList(*parsed), 20) << "the frames list is the longest";

    struct Case {
        const char* name;
        std::function<void(VintorFile::Limits&, int64_t)> set;
        int64_t at;
        const char* refusal;
    };
    // Each limit is set to exactly what the picture has, and then to one less. For looks that is
    // 20 frames of 5 layers, or 100, and then 99.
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
        // Both start with the real limits and differ from them in one field, so no other limit can
        // be the cause of a refusal.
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

        // Taken after the save that succeeded, so the refused save below has a good file to spoil.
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
        // Compared as a plain truth, so a failure prints the message and not the bytes of both
        // files.
        EXPECT_TRUE(bytesOf(file) == before) << "the file there was changed";
        EXPECT_FALSE(fs::exists(fs::path(file.string() + ".saving")));
        // The file the editor would have written is the one the reader refuses.
        if (c.name != std::string("looks")) {
            EXPECT_ANY_THROW(open(probe, past));
        }
    }
}

// A description too large advises deleting only what the picture has.
TEST_F(SaveLimitsTest, TheAdviceOfAFullDescriptionNamesWhatThePictureHas) {
    auto layersOnly = std::make_shared<Document>(32, 24);
    layersOnly->add(raster("only"));
    auto framed = picture();
    // The work path and the saved paths are separate things in the document, and both have to go
    // before the advice may leave out paths.
    framed->setWorkPath(std::nullopt);
    framed->paths.clear();
    const struct {
        std::shared_ptr<Document> doc;
        const char* advice;
    } cases[] = {
        {layersOnly, "Delete some layers, then save again."},
        {framed, "Delete some layers or frames, then save again."},
        {picture(), "Delete some layers, frames or paths, then save again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.advice);
        const fs::path file = dir / "full.vcpic";
        VintorFile::save(*c.doc, file);
        VintorFile::Limits small;
        // One byte less than the same picture really takes, so the size of the description is what
        // refuses it, whatever the picture holds.
        small.descriptionBytes = int64_t(descriptionOf(file).size()) - 1;
        try {
            VintorFile::save(*c.doc, file, ZipWriter::defaultLevel, small);
            ADD_FAILURE() << "saved past the limit";
        } catch (const ZipError& e) {
            EXPECT_TRUE(std::string(e.what()).ends_with(c.advice)) << e.what();
        }
    }
}

TEST_F(SaveLimitsTest, ThePlaceOfTheLayersIsAsked) {
    // Five frames of five layers, or 25 looks. The two numbers passed below are layers and frames
    // to be added to these, and an empty answer means that there is room.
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
    // One layer is there already, so 249,999 more make exactly 250,000. Adding the full maximum
    // makes 250,001.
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
    // Saved before there is an animation, so that the difference between the two descriptions is
    // the text of the animation alone.
    VintorFile::save(doc, bare);
    doc.animation = Animation::start(doc);
    // The first frame stays as it was recorded, and each later one starts as a copy of the frame
    // before it.
    for (int f = 1; f < 40; ++f) {
        doc.animation->duplicate();
        AnimFrame& frame = doc.animation->frames.back().edit();
        for (auto& [id, look] : frame.looks) {
            // The values vary with both layer and frame. A third of the looks are hidden, half
            // have an opacity of 0.5, and the moves run from -12 to 12: id 10 in frame 5 gives 50
            // % 25 - 12 = -12 across and 12 down.
            look.visible = (id + f) % 3 != 0;
            look.opacity = (id + f) % 2 ? 0.5 : 1;
            look.dx = (id * f) % 25 - 12;
            look.dy = -look.dx;
        }
    }
    const fs::path animated = dir / "animated.vcpic";
    VintorFile::save(doc, animated);
    // Divided by 40 * 100 = 4,000 looks. The text that belongs to the frames themselves is spread
    // over them as well, so the figure is a little above what a look alone takes.
    const double perLook =
        double(descriptionOf(animated).size() - descriptionOf(bare).size()) / double(40 * 100);
    EXPECT_LT(perLook, 32);
    // The looks of a full budget may take at most 70 % of the description, which leaves the rest
    // for layers, paths and everything else in it.
    EXPECT_LT(perLook * double(Animation::lookBudget), 0.7 * double(VintorFile::maxDescriptionBytes));

    const auto opened = VintorFile::load(animated);
    ASSERT_TRUE(opened->animation);
    ASSERT_EQ(opened->animation->frames.size(), 40u);
    // The size of a look means something only if nothing was dropped to reach it, so every look of
    // every frame has to come back equal.
    for (size_t f = 0; f < 40; ++f) EXPECT_EQ(opened->animation->frames[f]->looks, doc.animation->frames[f]->looks);
}

TEST_F(SaveLimitsTest, ThePictureOfTheTimelinesBudgetSavesAndOnePastItIsRefused) {
    // 10,000 frames of 500 layers: exactly the budget; a 501st layer passes it.
    Document doc(16, 16);
    for (int i = 0; i < 500; ++i) doc.add(raster("L" + std::to_string(i)));
    auto a = std::make_shared<Animation>();
    const AnimFramePtr frame = std::make_shared<AnimFrame>(0.1);
    // All 10,000 places hold the same frame object, which keeps the test cheap. The budget is
    // counted as frames times layers, so sharing a frame does not lower it.
    a->frames.assign(10'000, frame);
    doc.animation = a;
    const fs::path file = dir / "budget.vcpic";
    VintorFile::save(doc, file);
    ASSERT_TRUE(VintorFile::load(file)->animation);

    // 10,000 * 501 = 5,010,000 looks, which is 10,000 past the budget from a single added layer.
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
    // The loop includes its end, so it makes 250,001 groups, one past the limit. They go straight
    // into the list with ids from 1, without the document's add.
    for (int64_t i = 0; i <= VintorFile::maxLayers; ++i) {
        auto group = std::make_shared<GroupLayer>();
        group->id = i + 1;
        doc.layers.push_back(std::move(group));
    }
    const fs::path file = dir / "many.vcpic";
    // A small good picture stands at the path first, so there is something that a late refusal
    // could damage.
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

namespace saveLimitsTests {

// One limit of the reader: a picture holding `n` of what it counts, made with
// the model's own functions, and what of it must come back.
struct LimitCase {
    // At this limit (the real one where that is cheap) the picture of `at` opens whole.
    int64_t at;
    std::function<std::shared_ptr<Document>(int64_t n)> make;
    // Gets the opened picture and the same n, so it can check the count that was asked for and not
    // only that the file opened.
    std::function<void(const Document& opened, int64_t n)> whole;
    // What a refused Save says of the picture of at + 1 (or, for the
    // description, of the same picture under a limit one smaller).
    std::string refusal;
    // Set where the picture cannot simply be made one larger, as with bytes or values. The same
    // picture is then saved under a limit of at - 1.
    bool pastByLimit = false;
};

std::string repeated(const std::string& text, int64_t n) {
    std::string out;
    // n counts copies and not bytes, so 200 copies of "é" are 200 characters in 400 bytes.
    for (int64_t i = 0; i < n; ++i) out += text;
    return out;
}

std::shared_ptr<Document> withLayers(int64_t n) {
    auto doc = std::make_shared<Document>(8, 8);
    for (int64_t i = 0; i < n; ++i) doc->add(raster("L" + std::to_string(i)));
    return doc;
}

// n groups, each inside the one before, the last holding a raster layer at level n.
std::shared_ptr<Document> nested(int64_t n) {
    auto doc = std::make_shared<Document>(8, 8);
    // Points at the list that takes the next group. Each group is held by the list it was pushed
    // into, so the pointer to its children stays good as the walk goes down.
    std::vector<LayerPtr>* list = &doc->layers;
    for (int64_t level = 0; level < n; ++level) {
        auto group = std::make_shared<GroupLayer>();
        group->id = doc->newId();
        list->push_back(group);
        list = &group->children;
    }
    // The raster layer goes into the innermost list, so it lies at level n. With n = 0 it is an
    // ordinary top layer.
    auto leaf = raster("leaf");
    leaf->id = doc->newId();
    list->push_back(leaf);
    return doc;
}

std::map<std::string, LimitCase> limitCases(int64_t measuredValues, int64_t measuredBytes) {
    // The keys have to match the names of the reader's limit fields, because the test looks its
    // cases up by them. The two measured numbers come from picture(), the same one those cases
    // make.
    std::map<std::string, LimitCase> cases;
    cases["layers"] = {6, withLayers,
                       [](const Document& d, int64_t n) { EXPECT_EQ(int64_t(Animation::all(d.layers).size()), n); },
                       "a picture keeps at most 6 layers, groups included, and this one has 7. Delete some layers"};
    cases["looks"] = {30,
                      [](int64_t n) {
                          // With a single layer each frame is one look, so n frames make n looks
                          // and 31 frames pass a limit of 30.
                          auto doc = withLayers(1);
                          doc->animation = Animation::start(*doc);
                          for (int64_t i = 1; i < n; ++i) doc->animation->duplicate();
                          return doc;
                      },
                      [](const Document& d, int64_t n) {
                          ASSERT_TRUE(d.animation);
                          EXPECT_EQ(int64_t(d.animation->frames.size()), n);
                      },
                      "an animation keeps at most 30 layer looks (frames \u00D7 layers), and this one keeps more. "
                      "Delete some frames or layers"};
    // Leaves n unused, because the cases that share it make the same picture whatever number they
    // are given.
    const auto whole = [](const Document& d, int64_t) {
        EXPECT_EQ(Animation::all(d.layers).size(), 5u);
        ASSERT_TRUE(d.animation);
        EXPECT_EQ(d.animation->frames.size(), 20u);
        ASSERT_EQ(d.paths.size(), 1u);
    };
    cases["values"] = {measuredValues, [](int64_t) { return picture(); }, whole, "values, or more than", true};
    cases["descriptionBytes"] = {measuredBytes, [](int64_t) { return picture(); }, whole, "would take more than", true};
    // The frames are the longest list in this picture, so picture(21) has one list of 21 and
    // passes a limit of 20.
    cases["listLength"] = {20, [](int64_t n) { return picture(n); },
                           [](const Document& d, int64_t n) {
                               ASSERT_TRUE(d.animation);
                               EXPECT_EQ(int64_t(d.animation->frames.size()), n);
                           },
                           "in one list"};
    // The picture keeps its 14 coordinates, and the limit goes down to 13 for the refused save.
    cases["pathNumbers"] = {14, [](int64_t) { return picture(); }, whole,
                            "paths keep at most 13 coordinates in all, and this picture's keep 14. Delete some paths "
                            "or points",
                            true};
    cases["channels"] = {VintorFile::maxChannels,
                         [](int64_t n) {
                             auto doc = withLayers(1);
                             for (int64_t i = 0; i < n; ++i)
                                 doc->channels.push_back(std::make_shared<AlphaChannel>(
                                     "Alpha " + std::to_string(i + 1), std::make_shared<Tiles>(0xFF000000u)));
                             return doc;
                         },
                         [](const Document& d, int64_t n) {
                             ASSERT_EQ(int64_t(d.channels.size()), n);
                             // The names are numbered, so the last one shows that the channels
                             // kept their order and that none in between took its place.
                             EXPECT_EQ(d.channels.back()->name, "Alpha " + std::to_string(n));
                         },
                         "a picture keeps at most 53 alpha channels, and this one has 54. Delete some alpha channels"};
    cases["guides"] = {VintorFile::maxGuides,
                       [](int64_t n) {
                           auto doc = withLayers(1);
                           // The positions repeat within the 8 pixels of the picture, so the
                           // guides differ from the limit case only in their number.
                           for (int64_t i = 0; i < n; ++i) doc->guides.push_back({i % 2 == 0, double(i % 8)});
                           return doc;
                       },
                       [](const Document& d, int64_t n) { EXPECT_EQ(int64_t(d.guides.size()), n); },
                       "a picture keeps at most 1,000 guides, and this one has 1,001. Delete some guides"};
    cases["paths"] = {VintorFile::maxPaths,
                      [](int64_t n) {
                          auto doc = withLayers(1);
                          for (int64_t i = 0; i < n; ++i)
                              doc->paths.push_back(NamedPath{"Path " + std::to_string(i + 1), PathData{{0, 1, 2, 1, 2, 1, 2, 0}}});
                          return doc;
                      },
                      [](const Document& d, int64_t n) {
                          ASSERT_EQ(int64_t(d.paths.size()), n);
                          EXPECT_EQ(d.paths.back().data, (PathData{{0, 1, 2, 1, 2, 1, 2, 0}}));
                      },
                      "a picture keeps at most 1,000 saved paths, and this one has 1,001. Delete some saved paths"};
    cases["figures"] = {VintorFile::maxFigures,
                        [](int64_t n) {
                            auto doc = withLayers(1);
                            // n parts of 8 numbers each, so the full 10,000 parts hold 80,000
                            // coordinates. These must stay within the limit on coordinates in all,
                            // or the wrong limit would answer.
                            doc->setWorkPath(PathData(size_t(n), std::vector<double>{1, 3, 3, 3, 3, 3, 3, 0}));
                            return doc;
                        },
                        [](const Document& d, int64_t n) {
                            ASSERT_TRUE(d.workPath());
                            EXPECT_EQ(int64_t(d.workPath()->size()), n);
                        },
                        "a path keeps at most 10,000 separate parts, and the work path has 10,001. Delete some parts "
                        "of that path"};
    cases["figureNumbers"] = {VintorFile::maxFigureNumbers,
                              [](int64_t n) {
                                  auto doc = withLayers(1);
                                  // The parentheses make one part of n numbers. Inside braces, n
                                  // and 2.0 would become a part of just two numbers.
                                  doc->paths.push_back(NamedPath{"Long", PathData{std::vector<double>(size_t(n), 2.0)}});
                                  return doc;
                              },
                              [](const Document& d, int64_t n) {
                                  ASSERT_EQ(d.paths.size(), 1u);
                                  ASSERT_EQ(d.paths[0].data.size(), 1u);
                                  EXPECT_EQ(int64_t(d.paths[0].data[0].size()), n);
                              },
                              "a part of a path keeps at most 100,000 points, and one in \u201CLong\u201D has "
                              "100,001. Delete some points of that path"};
    cases["nesting"] = {VintorFile::maxNesting, nested,
                        [](const Document& d, int64_t n) { EXPECT_EQ(VintorFile::deepestLevel(d.layers), n); },
                        "layers sit at most 64 groups deep, and some of this picture's sit 65 deep. Ungroup some of "
                        "the groups inside groups"};
    // Names are counted in characters, not bytes: "é" takes two bytes.
    cases["names"] = {VintorFile::maxNameLength,
                      [](int64_t n) {
                          auto doc = withLayers(1);
                          // At 201 both names are too long, and the refusal speaks of the channel:
                          // channel names are reported before path names.
                          doc->channels.push_back(std::make_shared<AlphaChannel>(
                              repeated("é", n), std::make_shared<Tiles>(0xFF000000u)));
                          doc->paths.push_back(NamedPath{repeated("p", n), PathData{{0, 1, 2, 1, 2, 1, 2, 0}}});
                          return doc;
                      },
                      [](const Document& d, int64_t n) {
                          ASSERT_EQ(d.channels.size(), 1u);
                          EXPECT_EQ(d.channels[0]->name, repeated("é", n));
                          ASSERT_EQ(d.paths.size(), 1u);
                          EXPECT_EQ(d.paths[0].name, repeated("p", n));
                      },
                      "an alpha channel's name keeps at most 200 characters, and one of this picture's has 201. "
                      "Rename that alpha channel"};
    return cases;
}

TEST_F(SaveLimitsTest, EveryLimitOfTheReaderHoldsAtSaveAndAtOpening) {
    const fs::path probe = dir / "probe.vcpic";
    VintorFile::save(*picture(), probe);
    const std::string text = descriptionOf(probe);
    JSON::Limits counted;
    ASSERT_TRUE(JSON::parse(text, counted));
    // The limits for values and bytes are measured on a saved picture, so they follow the format
    // when the text of a description changes.
    const auto cases = limitCases(counted.count, int64_t(text.size()));

    // Walks the reader's own list of limits, so a limit added there without a case here fails the
    // test instead of going unnoticed.
    for (const VintorFile::Limits::Field& field : VintorFile::Limits::fields()) {
        SCOPED_TRACE(std::string(field.name));
        const auto found = cases.find(std::string(field.name));
        if (found == cases.end()) {
            ADD_FAILURE() << "no case for this limit";
            continue;
        }
        const LimitCase& c = found->second;
        VintorFile::Limits at;
        // Writes one field through a pointer to member and leaves the others at their real values,
        // so the limit under test is the one that can refuse.
        at.*field.member = c.at;
        const fs::path file = dir / (std::string(field.name) + ".vcpic");
        VintorFile::save(*c.make(c.at), file, ZipWriter::defaultLevel, at);
        const auto opened = open(file, at);
        ASSERT_TRUE(opened);
        EXPECT_FALSE(opened->lostOnOpening) << opened->lostOnOpening.value_or("");
        c.whole(*opened, c.at);

        VintorFile::Limits past = at;
        if (c.pastByLimit) past.*field.member = c.at - 1;
        // Either the limit shrinks by one or the picture grows by one, never both. For layers the
        // limit stays 6 and the picture has 7; for bytes the picture stays and the limit is one
        // less.
        const auto beyond = c.make(c.pastByLimit ? c.at : c.at + 1);
        const std::vector<uint8_t> before = bytesOf(file);
        try {
            VintorFile::save(*beyond, file, ZipWriter::defaultLevel, past);
            ADD_FAILURE() << "saved past the limit";
        } catch (const ZipError& e) {
            const std::string message = e.what();
            EXPECT_TRUE(message.starts_with("The picture was not saved (the file would not open again): ")) << message;
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            // The advice before this ending differs from limit to limit and belongs to the refusal
            // text of the case.
            EXPECT_TRUE(message.ends_with(", then save again.")) << message;
        }
        EXPECT_TRUE(bytesOf(file) == before) << "the file there was changed";
        EXPECT_FALSE(fs::exists(fs::path(file.string() + ".saving")));
    }
}

TEST_F(SaveLimitsTest, AddingPastALimitIsRefusedAsTheCommandsAskIt) {
    using VintorFile::Added;
    auto doc = withLayers(1);
    for (int64_t i = 0; i < VintorFile::maxChannels; ++i)
        doc->channels.push_back(std::make_shared<AlphaChannel>("A", std::make_shared<Tiles>(0xFF000000u)));
    doc->guides.assign(size_t(VintorFile::maxGuides), Guide{true, 1});
    doc->paths.assign(size_t(VintorFile::maxPaths), NamedPath{"P", {}});
    // Being full is not being past: channels, guides and paths all sit exactly at their limits
    // here, and nothing is refused until something is added.
    EXPECT_FALSE(VintorFile::beyondLimits(*doc));
    EXPECT_EQ(VintorFile::beyondLimits(*doc, Added{.channels = 1}),
              "a picture keeps at most 53 alpha channels, and this one would have 54");
    EXPECT_EQ(VintorFile::beyondLimits(*doc, Added{.guides = 1}),
              "a picture keeps at most 1,000 guides, and this one would have 1,001");
    EXPECT_EQ(VintorFile::beyondLimits(*doc, Added{.paths = 2}),
              "a picture keeps at most 1,000 saved paths, and this one would have 1,002");
    // The 1,000 guides there plus 1,001 make the 2,001 in the message. A huge number is cut to one
    // past the limit before it is added, so the sum cannot overflow.
    EXPECT_EQ(VintorFile::beyondLimits(*doc, Added{.guides = INT64_MAX}),
              "a picture keeps at most 1,000 guides, and this one would have 2,001");
    // For names the number is the length of the new name and not an amount to add, so 200 passes
    // whatever names the picture already has.
    EXPECT_FALSE(VintorFile::beyondLimits(*doc, Added{.channelName = 200, .pathName = 200}));
    EXPECT_EQ(VintorFile::beyondLimits(*doc, Added{.channelName = 201}),
              "an alpha channel's name keeps at most 200 characters, and this one would have 201");
    EXPECT_EQ(VintorFile::beyondLimits(*doc, Added{.pathName = 201}),
              "a path's name keeps at most 200 characters, and this one would have 201");
    // Nesting is also a level to be reached and not a sum: 64 is still allowed, and 65 is the
    // first refused.
    EXPECT_FALSE(VintorFile::beyondLimits(*doc, Added{.nesting = 64}));
    EXPECT_EQ(VintorFile::beyondLimits(*doc, Added{.nesting = 65}),
              "layers sit at most 64 groups deep, and some of this picture's would sit 65 deep");
}

// A name longer than a picture keeps, written by another writer, is cut on
// opening with a note; the editor's own Save refuses it, look tables' names too.
TEST_F(SaveLimitsTest, ANameLongerThanAPictureKeepsIsCutWithANoteAndRefusedAtSave) {
    auto doc = withLayers(1);
    doc->channels.push_back(std::make_shared<AlphaChannel>(repeated("é", 201), std::make_shared<Tiles>(0xFF000000u)));
    doc->paths.push_back(NamedPath{repeated("p", 250), PathData{{0, 1, 2, 1, 2, 1, 2, 0}}});
    VintorFile::Limits roomy;
    // Raising the limit for this one save is what lets the names past it into the file. The load
    // below runs with the real limits.
    roomy.names = 1'000;
    const fs::path file = dir / "names.vcpic";
    VintorFile::save(*doc, file, ZipWriter::defaultLevel, roomy);
    const auto opened = VintorFile::load(file);
    // The cut is made by characters, so 200 of the two-byte letters remain, or 400 bytes, and none
    // is split in the middle.
    EXPECT_EQ(opened->channels.at(0)->name, repeated("é", 200));
    EXPECT_EQ(opened->paths.at(0).name, repeated("p", 200));
    EXPECT_EQ(opened->lostOnOpening, "Names of channels, paths and look tables longer than 200 characters were cut.");
    // What the cut leaves is within the limits, so the opened picture can be saved again without
    // renaming anything.
    EXPECT_FALSE(VintorFile::beyondLimits(*opened));

    const std::vector<uint8_t> before = bytesOf(file);
    EXPECT_THROW(VintorFile::save(*doc, file), ZipError);
    EXPECT_TRUE(bytesOf(file) == before) << "the file there was changed";
    // The channel's name is reported first, so the channels have to go before the message about
    // the path can be seen.
    doc->channels.clear();
    EXPECT_EQ(VintorFile::beyondLimits(*doc),
              "a path's name keeps at most 200 characters, and one of this picture's has 250");

    Document looked(8, 8);
    auto adjustment = std::make_shared<Adjustment>("colorlookup");
    // A table with 2 steps a side has 2 * 2 * 2 = 8 entries of three numbers, which makes the 24
    // values. Only its name is too long.
    adjustment->lut = std::make_shared<const Lut3D>(repeated("l", 201), 2, std::vector<float>(3 * 8, 0.5f));
    looked.add(std::make_shared<AdjustmentLayer>(adjustment));
    EXPECT_EQ(VintorFile::beyondLimits(looked),
              "a look table's name keeps at most 200 characters, and one of this picture's has 201");
    EXPECT_THROW(VintorFile::save(looked, dir / "look.vcpic"), ZipError);
    // There was no file before, and a refused save must not leave a new one behind.
    EXPECT_FALSE(fs::exists(dir / "look.vcpic"));
}

// Frames take the most of the description: the frame commands ask for the
// room a frame's text takes, not only for its looks.
TEST_F(SaveLimitsTest, FramesStopWhereTheDescriptionIsFull) {
    auto doc = withLayers(1);
    doc->animation = Animation::start(*doc);
    const fs::path file = dir / "frames.vcpic";
    VintorFile::save(*doc, file);
    VintorFile::Limits limits;
    // Room for ten frames more, and not for eleven; the frame shown becomes the 11th ("current":10).
    const int64_t frame = Animation::frameTextSize(doc->animation->frames[0].get()) + 1;
    // Ten frames with their commas, and one byte more because the index of the current frame grows
    // from the one digit of 0 to the two of 10. Without that byte the tenth frame would not fit.
    limits.descriptionBytes = int64_t(descriptionOf(file).size()) + 10 * frame + 1;
    EXPECT_FALSE(VintorFile::beyondLimits(*doc, VintorFile::Added{.frames = 10}, limits));
    // The message gives the limit in whole MiB, so this tiny one shows as 0.
    EXPECT_EQ(VintorFile::beyondLimits(*doc, VintorFile::Added{.frames = 11}, limits),
              "a picture's description (document.json) takes at most 0 MiB, and this one's would take more");
    for (int i = 0; i < 10; ++i) doc->animation->duplicate();
    EXPECT_FALSE(VintorFile::beyondLimits(*doc, {}, limits));
    EXPECT_NO_THROW(VintorFile::save(*doc, file, ZipWriter::defaultLevel, limits));
    // The size worked out ahead has to match the written size to the byte. An estimate that ran
    // low would let the frame commands build a picture that Save then refuses.
    EXPECT_EQ(int64_t(descriptionOf(file).size()), limits.descriptionBytes) << "the count is the written size";
    // The twelfth frame is past the limit by count and by save alike. The refused save leaves the
    // file with eleven, which the next step relies on.
    doc->animation->duplicate();
    EXPECT_TRUE(VintorFile::beyondLimits(*doc, {}, limits));
    EXPECT_THROW(VintorFile::save(*doc, file, ZipWriter::defaultLevel, limits), ZipError);

    // The values frames add are counted the same way: the file holds eleven
    // frames, the picture twelve, and a frame of one look is nine values.
    JSON::Limits counted;
    ASSERT_TRUE(JSON::parse(descriptionOf(file), counted));
    VintorFile::Limits values;
    // Eleven frames' values plus 2 * 9 allow for thirteen frames. The picture has twelve, so one
    // more fits and two do not.
    values.values = counted.count + 2 * 9;
    EXPECT_FALSE(VintorFile::beyondLimits(*doc, VintorFile::Added{.frames = 1}, values));
    EXPECT_TRUE(VintorFile::beyondLimits(*doc, VintorFile::Added{.frames = 2}, values));
}

TEST_F(SaveLimitsTest, ALoadKeepsEveryNoteItMakesOnce) {
    auto doc = withLayers(1);
    // 54 channels and 1,001 guides are each one past the real limit, so the load has two separate
    // things to report.
    for (int i = 0; i < 54; ++i)
        doc->channels.push_back(std::make_shared<AlphaChannel>("A", std::make_shared<Tiles>(0xFF000000u)));
    doc->guides.assign(1001, Guide{false, 2});
    VintorFile::Limits roomy;
    // Both limits are raised for the save only, so that the file holds more than a load with the
    // real limits keeps.
    roomy.channels = 100;
    roomy.guides = 2000;
    const fs::path file = dir / "notes.vcpic";
    VintorFile::save(*doc, file, ZipWriter::defaultLevel, roomy);
    const auto opened = VintorFile::load(file);
    EXPECT_EQ(opened->guides.size(), 1000u);
    EXPECT_EQ(opened->channels.size(), 53u);
    // The two notes are joined in one text, each once, so a later note does not replace an earlier
    // one.
    EXPECT_EQ(opened->lostOnOpening,
              "Guides beyond the first 1,000 were left out. Channels beyond the first 53 were left out.");
}

// A description another writer kept compact, at the reader's limits of values
// and bytes, opens and is saved back within them.
TEST_F(SaveLimitsTest, ADescriptionAtTheReadersLimitsIsSavedBack) {
    auto doc = picture();
    // The guides make a long list of small records, where any extra spaces or digits from the
    // writer would add up quickly.
    for (int i = 0; i < 300; ++i) doc->guides.push_back({i % 2 == 0, double(i % 24)});
    const fs::path probe = dir / "probe.vcpic";
    VintorFile::save(*doc, probe);
    const auto parsed = JSON::parse(descriptionOf(probe));
    ASSERT_TRUE(parsed);
    std::string compact;
    parsed->writeCompact(compact);
    // Measured on the compact text and not on the saved one, since the compact text is what the
    // new file will hold.
    JSON::Limits counted;
    ASSERT_TRUE(JSON::parse(compact, counted));

    std::vector<ZipSource> entries;
    ZipReader zip(probe);
    for (const auto& name : zip.order())
        if (name != "document.json") entries.emplace_back(name, true, *zip.data(name, uint64_t(1) << 30));
    entries.emplace_back("document.json", true, std::vector<uint8_t>(compact.begin(), compact.end()));
    const fs::path file = dir / "compact.vcpic";
    ZipWriter::write(entries, file);

    VintorFile::Limits limits;
    // Both limits are set to exactly what the compact text has. One value or one byte more in the
    // description written back would be refused.
    limits.values = counted.count;
    limits.descriptionBytes = int64_t(compact.size());
    const auto opened = open(file, limits);
    EXPECT_FALSE(opened->lostOnOpening);
    const fs::path back = dir / "back.vcpic";
    EXPECT_NO_THROW(VintorFile::save(*opened, back, ZipWriter::defaultLevel, limits));
    // The writer may not need more room than the compact form did, or a picture that opens at the
    // limit could not be saved again.
    EXPECT_LE(descriptionOf(back).size(), compact.size());
    EXPECT_EQ(open(back, limits)->guides.size(), 300u);
}

} // namespace saveLimitsTests
