// The commands and tools that add layers, alpha channels, guides, saved paths and nesting stop
// at what a saved file keeps, with a sentence and no step; a picture they made
// at the limit saves, opens again whole, and so does its recovery copy.
#include "AppTestSupport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Dialogs/ChannelDialogs.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Files/RecoveryFiles.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PathCommands.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Window/ArtboardCommands.hpp"
#include "VintorPicture/Window/AutoAlignCommands.hpp"
#include "VintorPicture/Window/ChannelCommands.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/LibraryCommands.hpp"
#include "VintorPicture/Window/PathPanelCommands.hpp"
#include "VintorPicture/Window/PictureClipboard.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/ViewCommands.hpp"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

using namespace vintor;
using namespace vintor::AppTests;
namespace fs = std::filesystem;

namespace {

// Holds one open picture and a scratch folder per test. A test brings the picture to a limit,
// notes the history position, runs the command again and then compares the picture, the history
// and the status bar, so the helpers below read the live document afresh on each call.
class SaveLimitCommands : public ::testing::Test {
protected:
    void SetUp() override {
        c = openInWindow(std::make_unique<PictureDocument>(whitePicture(20, 20)))->pictureController();
        // The process id in the folder's name keeps test processes that run side by side out of
        // each other's files. An id can come round again, so whatever stands under that name is
        // removed before the folder is made.
        dir = fs::temp_directory_path() / ("limit-commands-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The pictures close before the folder goes, since they were saved into it. From here on c
        // points at nothing usable.
        closeAllPictures();
        fs::remove_all(dir);
    }
    Document& doc() const { return c->doc(); }
    // This is the place in the history, not a count of commands run. A refused command must leave
    // it where it was, so the tests read it just before the command and compare it right after.
    int64_t steps() const { return doc().history().position(); }
    std::string message() const { return c->statusBar->message().toStdString(); }

    // As a member it is made before SetUp opens a window and goes only after TearDown has closed
    // the pictures, so it covers the whole life of the windows.
    UserStoreSandbox sandbox;
    // Not owned: the open window keeps the controller. After closeAllPictures it must be set again
    // from a new window before doc, steps or message is called.
    PictureWindowController* c = nullptr;
    fs::path dir;
};

// A closed square, as the pen draws one.
PathData square() {
    // One figure of four corner nodes. The list does not repeat the first point, so the closed
    // flag is what adds the fourth side, from (1, 6) back to (1, 1). The result is the path's
    // saved data, the form setWorkPath takes.
    auto path = std::make_shared<VectorPath>();
    auto figure = std::make_shared<PathFigure>();
    for (const PathPoint p : {PathPoint{1, 1}, {6, 1}, {6, 6}, {1, 6}}) figure->nodes.push_back(std::make_shared<PathNode>(p));
    figure->closed = true;
    path->figures.push_back(figure);
    return path->save();
}

// A press, a drag and a release with the tool, as on the canvas, Alt held or not.
void dragWith(PictureWindowController& w, ToolId id, bool option = false) {
    // A failed assertion here leaves only this helper, not the test that called it; the test then
    // goes on to its own checks.
    const ToolPtr tool = w.toolByField(id);
    ASSERT_TRUE(tool);
    w.selectTool(tool.get());
    PointerInfo at;
    at.option = option;
    // One pointer record serves all three events, so Alt stays as given from press to release. The
    // drag from (3, 3) to (15, 12) spans 12 by 9 pixels and stays inside the 20 by 20 pictures of
    // these tests.
    at.doc = {3, 3};
    tool->down(at);
    at.doc = {15, 12};
    tool->move(at, true);
    tool->up(at);
}

// One row of the limit table. The title is both the trace shown on a failure and the name the
// refusal must quote, so it has to match the command's own title letter for letter.
struct CommandCase {
    const char* title;
    // Brings the picture to the limit with the command itself.
    std::function<void(PictureWindowController&)> fill;
    // The command once more.
    std::function<void(PictureWindowController&)> again;
    // Taking a const Document lets the same count run on the live picture, on the file opened
    // again and on the recovery copy. For the nesting rows it gives the deepest level, not a
    // number of things.
    std::function<int64_t(const Document&)> count;
    int64_t limit;
    // Only the middle of the sentence: the test puts the quoted title and the words "was not done"
    // before it and the full stop after it.
    const char* refusal;
};

} // namespace

// Each row gets its own picture: fill reaches the limit, again must change nothing, and what fill
// made must then survive both a normal save and a recovery copy. Were the commands to allow more
// than the reader keeps, the reopened count would fall short of the limit.
TEST_F(SaveLimitCommands, EachCommandStopsAtTheLimitAndThePictureItMadeOpensWhole) {
    const auto select = [](PictureWindowController& w) {
        w.setSelection(Select::rect(20, 20, RectI(2, 2, 5, 5)), "Rectangular Marquee");
    };
    // The order of the first rows matters: a later row takes its fill from index 4, Group Layers.
    // A row put in before that one would shift the index.
    std::vector<CommandCase> cases = {
        {"New Channel",
         [](PictureWindowController& w) {
             // This reaches the limit only because the new picture starts with no alpha channels;
             // the assertion on the count before the refusal is tried confirms it.
             for (int64_t i = 0; i < VintorFile::maxChannels; ++i) ChannelMenu::newChannel(w);
         },
         [](PictureWindowController& w) { ChannelMenu::newChannel(w); },
         [](const Document& d) { return int64_t(d.channels.size()); }, VintorFile::maxChannels,
         "a picture keeps at most 53 alpha channels, and this one would have 54"},
        {"Save Selection",
         [select](PictureWindowController& w) {
             select(w);
             // The selection is made once and saved again and again. With -1 as the target each
             // save has to add a channel; if it replaced an existing one, the count would stay
             // below the limit and the assertion after fill would stop the test.
             for (int64_t i = 0; i < VintorFile::maxChannels; ++i)
                 ChannelMenu::saveSelectionToChannel(w, -1, SelectMode::new_, std::nullopt);
         },
         [](PictureWindowController& w) { ChannelMenu::saveSelectionToChannel(w, -1, SelectMode::new_, std::nullopt); },
         [](const Document& d) { return int64_t(d.channels.size()); }, VintorFile::maxChannels,
         "a picture keeps at most 53 alpha channels, and this one would have 54"},
        {"New Guide",
         [](PictureWindowController& w) {
             // Directions alternate and places run from 0 to 19, so guides repeat: number 0 and
             // number 20 have the same direction and the same place. Reaching 1,000 therefore also
             // needs doubles to be counted and not merged.
             for (int64_t i = 0; i < VintorFile::maxGuides; ++i) ViewMenu::addGuide(w, i % 2 == 0, double(i % 20));
         },
         [](PictureWindowController& w) { ViewMenu::addGuide(w, true, 3); },
         [](const Document& d) { return int64_t(d.guides.size()); }, VintorFile::maxGuides,
         "a picture keeps at most 1,000 guides, and this one would have 1,001"},
        {"New Path",
         [](PictureWindowController& w) {
             // The paths share one name, so the count reaches the limit only if equal names are
             // allowed to stand beside each other.
             for (int64_t i = 0; i < VintorFile::maxPaths; ++i) PathMenu::newPath(w, "P");
         },
         [](PictureWindowController& w) { PathMenu::newPath(w, "P"); },
         [](const Document& d) { return int64_t(d.paths.size()); }, VintorFile::maxPaths,
         "a picture keeps at most 1,000 saved paths, and this one would have 1,001"},
        {"Group Layers",
         [](PictureWindowController& w) {
             // Two layers side by side in 64 nested groups: they sit 64 deep, the deepest a file keeps.
             Document& d = w.doc();
             // The pointer steps down to the children of the group just added. That list lives
             // inside the group object, which its parent's list shares ownership of, so the
             // address stays good while the chain grows.
             std::vector<LayerPtr>* list = &d.layers;
             for (int level = 0; level < 64; ++level) {
                 auto group = std::make_shared<GroupLayer>();
                 group->id = d.newId();
                 list->push_back(group);
                 list = &group->children;
             }
             for (int i = 0; i < 2; ++i) {
                 auto leaf = std::make_shared<RasterLayer>();
                 leaf->id = d.newId();
                 list->push_back(leaf);
             }
             // The active layer is the second leaf and the picked id is the first, so the command
             // has both to group. They have 64 groups above them; one more group around them would
             // make it 65.
             d.active = list->back();
             d.picked = {list->front()->id};
             // The layers were put in by hand, so this records them as a step. The test reads its
             // starting position after fill, and the step does not disturb the comparison.
             w.commit("Layers");
         },
         [](PictureWindowController& w) { Commands::run(Cmd::newGroup, w); },
         [](const Document& d) { return VintorFile::deepestLevel(d.layers); }, VintorFile::maxNesting,
         "layers sit at most 64 groups deep, and some of this picture's would sit 65 deep"},
    };
    // 65 nested groups, the innermost 64 deep, empty, expanded and active: what is put into it would sit 65 deep.
    const auto intoDeepGroup = [](PictureWindowController& w) {
        Document& d = w.doc();
        std::vector<LayerPtr>* list = &d.layers;
        std::shared_ptr<GroupLayer> group;
        // The bound is inclusive: the group made at pass n has n groups above it, so the last
        // pass, 64, makes the deepest group a file may keep and leaves no room for a child.
        for (int level = 0; level <= 64; ++level) {
            group = std::make_shared<GroupLayer>();
            group->id = d.newId();
            group->expanded = true;
            list->push_back(group);
            list = &group->children;
        }
        d.active = group;
        // Without other picked layers the active group is the one target, so the commands have to
        // aim inside it.
        d.picked.clear();
        w.commit("Layers");
    };
    const char* const deeper = "layers sit at most 64 groups deep, and some of this picture's would sit 65 deep";
    const auto depth = [](const Document& d) { return VintorFile::deepestLevel(d.layers); };
    cases.push_back({"New Layer", intoDeepGroup, [](PictureWindowController& w) { Commands::run(Cmd::newLayer, w); },
                     depth, VintorFile::maxNesting, deeper});
    cases.push_back({"Paste", intoDeepGroup,
                     [](PictureWindowController& w) {
                         // Fresh pixels go on the clipboard right before the paste, so the refusal
                         // comes from the depth and not from having nothing to paste.
                         PictureClipboard::putOnClipboard(std::make_shared<Bitmap32>(4, 4), RectI(0, 0, 4, 4));
                         Commands::run(Cmd::paste, w);
                     },
                     depth, VintorFile::maxNesting, deeper});
    // Two layers with pixels, picked, side by side 64 deep: the board would take the place of one.
    cases.push_back({"Artboard from Layers",
                     [groupTwo = cases[4].fill](PictureWindowController& w) {
                         groupTwo(w);
                         Document& d = w.doc();
                         const Document::Location at = d.locate(*d.active);
                         // The two leaves get pixels so that the board has a content to enclose.
                         // Their parent is the innermost of the 64 groups, so the location of the
                         // active leaf gives the list that holds both.
                         for (const LayerPtr& leaf : at.parent->children)
                             if (const auto raster = as<RasterLayer>(leaf)) raster->pixels->fill(RectI(1, 1, 4, 4), 0xFF336699u);
                         w.commit("Fill");
                     },
                     [](PictureWindowController& w) { Commands::run(Cmd::artboardFromLayers, w); }, depth,
                     VintorFile::maxNesting, deeper});
    // The tools that draw a layer, and Shape from Path, put it where New Layer does.
    cases.push_back({"Rectangle", intoDeepGroup, [](PictureWindowController& w) { dragWith(w, Tools::shape); }, depth,
                     VintorFile::maxNesting, deeper});
    cases.push_back({"Frame", intoDeepGroup, [](PictureWindowController& w) { dragWith(w, Tools::frame); }, depth,
                     VintorFile::maxNesting, deeper});
    cases.push_back({"Text", intoDeepGroup, [](PictureWindowController& w) { dragWith(w, Tools::type); }, depth,
                     VintorFile::maxNesting, deeper});
    cases.push_back({"Shape from Path", intoDeepGroup,
                     [](PictureWindowController& w) {
                         // The work path is set inside the repeated command, after the starting
                         // position was read. So this line must make no step either, or the
                         // comparison would fail even though the shape was refused.
                         w.doc().setWorkPath(square());
                         VectorPath pen;
                         PathCommands::makeShape(w, pen);
                     },
                     depth, VintorFile::maxNesting, deeper});
    for (const CommandCase& k : cases) {
        SCOPED_TRACE(k.title);
        // Closing comes first, which leaves c hanging until the next line sets it to the new
        // picture's controller.
        closeAllPictures();
        c = openInWindow(std::make_unique<PictureDocument>(whitePicture(20, 20)))->pictureController();
        k.fill(*c);
        // This has to stop the test and not merely report: below the limit the next command would
        // rightly succeed, and the checks on its refusal would say nothing.
        ASSERT_EQ(k.count(doc()), k.limit);

        const int64_t before = steps();
        // Puts another text in the bar first, so that the sentence read after the command must
        // come from the command and not from something fill left there.
        c->statusBar->toast("", true);
        k.again(*c);
        EXPECT_EQ(k.count(doc()), k.limit);
        EXPECT_EQ(steps(), before) << "a refused command makes no step";
        EXPECT_EQ(message(), "\u201C" + std::string(k.title) + "\u201D was not done: " + k.refusal + ".");

        // The rows share this file name, and each one saves over the file of the row before and
        // reads it back at once.
        const fs::path file = dir / "at.vcpic";
        c->pictureDocument->saveToURL(file, VintorFile::fileType(), SaveOperation::save);
        const auto opened = VintorFile::load(file);
        // The optional text holds what the reader had to leave out. It must be empty of value at
        // exactly the limit, and it is printed when it is not.
        EXPECT_FALSE(opened->lostOnOpening) << opened->lostOnOpening.value_or("");
        EXPECT_EQ(k.count(*opened), k.limit);

        // The recovery copy is written by its own route from the live document, not copied from
        // the file saved above, so it is opened and counted separately.
        const std::string id = Recovery::freshId();
        Recovery::Run run(dir / "recovery");
        run.write(id, doc(), Recovery::Note{});
        const auto copy = VintorFile::load(run.copyPath(id));
        EXPECT_FALSE(copy->lostOnOpening);
        EXPECT_EQ(k.count(*copy), k.limit);
        run.remove(id);
    }
}

// Placing, New Adjustment Layer, copying with the Move tool, New Artboard,
// Auto-Blend's filled layer and Grayscale's Black & White layer put layers
// beside others or at the top level, so only the count can grow past a file's. A refused command changes nothing, so
// one picture full of layers serves them all; files of as many layers are the
// native reader's own tests.
TEST_F(SaveLimitCommands, TheCommandsThatAddALayerBesideOthersStopAtTheLayerCount) {
    // As many layers as a file keeps, all but the background in a closed group
    // under it, the first of them painted, the last an adjustment that Grayscale
    // covers with a Black & White layer.
    auto group = std::make_shared<GroupLayer>();
    group->id = doc().newId();
    group->children.reserve(size_t(VintorFile::maxLayers - 2));
    // Counting starts at 2 for the background and the group itself. With a limit of 250,000 this
    // makes 249,998 children, and the three parts together come to exactly the limit.
    for (int64_t i = 2; i < VintorFile::maxLayers; ++i) {
        auto leaf = std::make_shared<RasterLayer>();
        leaf->id = doc().newId();
        group->children.push_back(std::move(leaf));
    }
    const auto painted = as<RasterLayer>(group->children.front());
    painted->pixels->fill(RectI(2, 2, 6, 6), 0xFF336699u);
    // The adjustment takes the place of the last raster leaf and is not added after it, which
    // keeps the total. It is a new layer, so it needs an id of its own.
    group->children.back() = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("levels"));
    group->children.back()->id = doc().newId();
    // The group goes to the front and the background stays at the back. The commands and the final
    // check rely on this order when they take layers.front() as the group.
    doc().layers.insert(doc().layers.begin(), group);
    doc().active = doc().layers.back();
    c->commit("Layers");
    // The walk has to go into the closed group as well, otherwise it would find 2 layers here and
    // not 250,000.
    ASSERT_EQ(int64_t(doc().walk(true).size()), VintorFile::maxLayers);

    // The commands run in this order on the same picture, without a reset. What one leaves active
    // or picked is what the next one finds: Grayscale starts from the layers chosen for
    // Auto-Blend.
    const std::pair<const char*, std::function<void(PictureWindowController&)>> commands[] = {
        {"Place Embedded",
         [](PictureWindowController& w) {
             // The dot is encoded as a real PNG so that placing can read it and gets as far as the
             // layer count.
             const Bitmap32 dot(4, 4);
             LibraryMenu::placeEmbedded(
                 w, ImageFiles::encodeWith(dot, ImageFiles::pngType, 72, 100, 0xFFFFFFFF, nullptr), "dot.png");
         }},
        {"New Levels Layer",
         [](PictureWindowController& w) {
             Commands::perform(&w, CommandInfo{std::string(Cmd::newAdjustmentLayerMenu.action), 0, "levels"});
         }},
        {"Move Copy", [](PictureWindowController& w) { dragWith(w, Tools::move, true); }},
        {"New Artboard", [](PictureWindowController& w) { ArtboardMenu::newArtboard(w, "Board", 10, 10, 0); }},
        // The painted layer and the background, picked, blended and the gaps filled.
        {"Auto-Blend Layers",
         [](PictureWindowController& w) {
             const auto& group = as<GroupLayer>(w.doc().layers.front());
             // Active and picked are set directly, without a commit, so that the choice of layers
             // does not move the history that is compared afterwards.
             w.doc().active = w.doc().layers.back();
             w.doc().picked = {group->children.front()->id};
             AutoAlign::blendLayers(w, false, false, true);
         }},
        {"Grayscale", [](PictureWindowController& w) { Commands::run(Cmd::toGrayscale, w); }},
    };
    for (const auto& [title, command] : commands) {
        SCOPED_TRACE(title);
        const int64_t before = steps();
        c->statusBar->toast("", true);
        command(*c);
        EXPECT_EQ(int64_t(doc().walk(true).size()), VintorFile::maxLayers);
        EXPECT_EQ(steps(), before) << "a refused command makes no step";
        EXPECT_EQ(message(), "\u201C" + std::string(title) +
                                 "\u201D was not done: a picture keeps at most 250,000 layers, groups included, and "
                                 "this one would have 250,001.");
    }
    // The group's first child was filled from (2, 2) for 6 by 6 pixels, so (3, 3) lies inside. Its
    // old colour shows that Grayscale was refused before it changed pixels, not halfway.
    const auto kept = as<RasterLayer>(as<GroupLayer>(doc().layers.front())->children.front());
    EXPECT_EQ(kept->pixels->get(3, 3), 0xFF336699u) << "a refused Grayscale leaves the colours";
}

namespace {

// The number is of copies, not bytes: 200 copies of a two-byte letter give 400 bytes. Zero or less
// gives an empty string.
std::string repeated(const std::string& text, int64_t n) {
    std::string out;
    for (int64_t i = 0; i < n; ++i) out += text;
    return out;
}

// One row of the name table. The test calls name twice on the same picture, first with 200
// characters and then with 201, so it has to work a second time.
struct NameCase {
    const char* title;
    // Gives the picture's first channel or path (made by the test) the name.
    std::function<void(PictureWindowController&, const std::string&)> name;
    // Rows that rename read the front entry, the one the test made beforehand; rows that create
    // read the back, where the new entry lands. It also runs on the reopened file.
    std::function<std::string(const Document&)> named;
    const char* refusal;
};

} // namespace

// A name given by a caller (a played step, the self-check's scripts) is kept
// whole at the limit and refused past it, never cut.
TEST_F(SaveLimitCommands, ANameLongerThanAFileKeepsIsRefusedWithASentence) {
    const char* const channel = "an alpha channel's name keeps at most 200 characters, and this one would have 201";
    const char* const path = "a path's name keeps at most 200 characters, and this one would have 201";
    const std::vector<NameCase> cases = {
        {"Channel Options", [](PictureWindowController& w, const std::string& n) { ChannelMenu::renameChannel(w, 0, n); },
         [](const Document& d) { return d.channels.front()->name; }, channel},
        {"Save Selection",
         [](PictureWindowController& w, const std::string& n) {
             ChannelMenu::saveSelectionToChannel(w, -1, SelectMode::new_, n);
         },
         [](const Document& d) { return d.channels.back()->name; }, channel},
        {"New Path", [](PictureWindowController& w, const std::string& n) { PathMenu::newPath(w, n); },
         [](const Document& d) { return d.paths.back().name; }, path},
        {"Save Path",
         [](PictureWindowController& w, const std::string& n) {
             // Both lines run before the accepted name and again before the refused one, so that
             // there is a work path to save each time. The history is compared around them, so
             // they must make no step.
             w.doc().hidePath();
             w.doc().setWorkPath(square());
             PathMenu::saveWorkPath(w, n);
         },
         [](const Document& d) { return d.paths.back().name; }, path},
        {"Rename Path", [](PictureWindowController& w, const std::string& n) { PathMenu::renamePath(w, 0, n); },
         [](const Document& d) { return d.paths.front().name; }, path},
    };
    for (const NameCase& k : cases) {
        SCOPED_TRACE(k.title);
        closeAllPictures();
        c = openInWindow(std::make_unique<PictureDocument>(whitePicture(20, 20)))->pictureController();
        // The later lines depend on this ground: the selection is what Save Selection stores, and
        // the channel and the path are the entries at index 0 that the rename rows change.
        c->setSelection(Select::rect(20, 20, RectI(2, 2, 5, 5)), "Rectangular Marquee");
        ChannelMenu::newChannel(*c);
        PathMenu::newPath(*c, "First");

        // Counted in characters: each "\u00E9" takes two bytes.
        const std::string atLimit = repeated("\u00E9", 200);
        // These 200 characters take 400 bytes, so a limit measured in bytes would already refuse
        // this call and the next check would fail.
        k.name(*c, atLimit);
        EXPECT_EQ(k.named(doc()), atLimit);
        const int64_t before = steps();
        // The sizes catch a creating command that refuses the name but still adds an entry.
        // Comparing the name alone would not show what happened to the list.
        const size_t channels = doc().channels.size(), paths = doc().paths.size();
        c->statusBar->toast("", true);
        k.name(*c, repeated("\u00E9", 201));
        EXPECT_EQ(k.named(doc()), atLimit);
        EXPECT_EQ(doc().channels.size(), channels);
        EXPECT_EQ(doc().paths.size(), paths);
        EXPECT_EQ(steps(), before) << "a refused command makes no step";
        EXPECT_EQ(message(), "\u201C" + std::string(k.title) + "\u201D was not done: " + k.refusal + ".");

        const fs::path file = dir / "named.vcpic";
        c->pictureDocument->saveToURL(file, VintorFile::fileType(), SaveOperation::save);
        const auto opened = VintorFile::load(file);
        EXPECT_FALSE(opened->lostOnOpening) << opened->lostOnOpening.value_or("");
        EXPECT_EQ(k.named(*opened), atLimit);
    }
}

// The name fields take no more characters than a file keeps: typing past them adds nothing.
TEST_F(SaveLimitCommands, TheNameFieldsTakeNoMoreThanAFileKeeps) {
    c->setSelection(Select::rect(20, 20, RectI(2, 2, 5, 5)), "Rectangular Marquee");
    ChannelMenu::newChannel(*c);
    PathMenu::newPath(*c, "First");
    const QString start = QString::fromStdString(repeated("\u00E9", 198));
    const auto typeOn = [&](QLineEdit* field) {
        // Setting the text and moving the cursor to the end without selecting makes the following
        // input add to the 198 letters and not replace them.
        field->setText(start);
        field->end(false);
        // A character beyond the basic plane is one character too.
        field->insert(QString::fromUtf8("\U0001F600"));
        // The field holds 198 + 1 = 199 characters here, so x is the 200th and y and z are
        // dropped. In QString's 16-bit units the emoji takes two, so a field that counted those
        // would be full already and would lose the x too.
        QTest::keyClicks(field, "xyz");
    };
    const std::string kept = repeated("\u00E9", 198) + "\U0001F600x";
    // The hook answers each text dialog until it is cleared, so one hook serves the two renames
    // and the saved work path below.
    UIAnswers::prepared<TextDialog::Prepare>() = [&](TextDialog::Form& form) {
        typeOn(form.field);
        form.ok();
    };
    // With no name given the command asks through the dialog, the opposite of the test above,
    // where a given name skips the field and its limit.
    PathMenu::renamePath(*c, 0, std::nullopt);
    EXPECT_EQ(doc().paths[0].name, kept);
    ChannelMenu::renameChannel(*c, 0, std::nullopt);
    EXPECT_EQ(doc().channels[0]->name, kept);
    doc().hidePath();
    doc().setWorkPath(square());
    PathMenu::saveWorkPath(*c, std::nullopt);
    EXPECT_EQ(doc().paths.back().name, kept);
    // The hook outlives this test but refers to its local variables, so it must be cleared before
    // they go out of scope.
    UIAnswers::prepared<TextDialog::Prepare>() = nullptr;

    UIAnswers::prepared<SaveSelectionDialog::Prepare>() = [&](SaveSelectionDialog::Form& form) {
        typeOn(form.name);
        form.ok();
    };
    // This dialog has a form of its own with its own name field, so the limit is checked there
    // separately. The saved channel is the last in the list.
    Commands::run(Cmd::saveSelectionDialog, *c);
    UIAnswers::prepared<SaveSelectionDialog::Prepare>() = nullptr;
    EXPECT_EQ(doc().channels.back()->name, kept);
}
