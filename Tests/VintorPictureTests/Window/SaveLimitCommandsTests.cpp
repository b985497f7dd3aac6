// The commands that add alpha channels, guides, saved paths and nesting stop
// at what a saved file keeps, with a sentence and no step; a picture they made
// at the limit saves, opens again whole, and so does its recovery copy.
#include "AppTestSupport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Files/RecoveryFiles.hpp"
#include "VintorPicture/Window/ChannelCommands.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/PathPanelCommands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/ViewCommands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

using namespace vintor;
using namespace vintor::AppTests;
namespace fs = std::filesystem;

namespace {

class SaveLimitCommands : public ::testing::Test {
protected:
    void SetUp() override {
        c = openInWindow(std::make_unique<PictureDocument>(whitePicture(20, 20)))->pictureController();
        dir = fs::temp_directory_path() / ("limit-commands-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        closeAllPictures();
        fs::remove_all(dir);
    }
    Document& doc() const { return c->doc(); }
    int64_t steps() const { return doc().history().position(); }
    std::string message() const { return c->statusBar->message().toStdString(); }

    UserStoreSandbox sandbox;
    PictureWindowController* c = nullptr;
    fs::path dir;
};

struct CommandCase {
    const char* title;
    // Brings the picture to the limit with the command itself.
    std::function<void(PictureWindowController&)> fill;
    // The command once more.
    std::function<void(PictureWindowController&)> again;
    std::function<int64_t(const Document&)> count;
    int64_t limit;
    const char* refusal;
};

} // namespace

TEST_F(SaveLimitCommands, EachCommandStopsAtTheLimitAndThePictureItMadeOpensWhole) {
    const auto select = [](PictureWindowController& w) {
        w.setSelection(Select::rect(20, 20, RectI(2, 2, 5, 5)), "Rectangular Marquee");
    };
    const std::vector<CommandCase> cases = {
        {"New Channel",
         [](PictureWindowController& w) {
             for (int64_t i = 0; i < VintorFile::maxChannels; ++i) ChannelMenu::newChannel(w);
         },
         [](PictureWindowController& w) { ChannelMenu::newChannel(w); },
         [](const Document& d) { return int64_t(d.channels.size()); }, VintorFile::maxChannels,
         "a picture keeps at most 53 alpha channels, and this one would have 54"},
        {"Save Selection",
         [select](PictureWindowController& w) {
             select(w);
             for (int64_t i = 0; i < VintorFile::maxChannels; ++i)
                 ChannelMenu::saveSelectionToChannel(w, -1, SelectMode::new_, std::nullopt);
         },
         [](PictureWindowController& w) { ChannelMenu::saveSelectionToChannel(w, -1, SelectMode::new_, std::nullopt); },
         [](const Document& d) { return int64_t(d.channels.size()); }, VintorFile::maxChannels,
         "a picture keeps at most 53 alpha channels, and this one would have 54"},
        {"New Guide",
         [](PictureWindowController& w) {
             for (int64_t i = 0; i < VintorFile::maxGuides; ++i) ViewMenu::addGuide(w, i % 2 == 0, double(i % 20));
         },
         [](PictureWindowController& w) { ViewMenu::addGuide(w, true, 3); },
         [](const Document& d) { return int64_t(d.guides.size()); }, VintorFile::maxGuides,
         "a picture keeps at most 1,000 guides, and this one would have 1,001"},
        {"New Path",
         [](PictureWindowController& w) {
             for (int64_t i = 0; i < VintorFile::maxPaths; ++i) PathMenu::newPath(w, "P");
         },
         [](PictureWindowController& w) { PathMenu::newPath(w, "P"); },
         [](const Document& d) { return int64_t(d.paths.size()); }, VintorFile::maxPaths,
         "a picture keeps at most 1,000 saved paths, and this one would have 1,001"},
        {"Group Layers",
         [](PictureWindowController& w) {
             // Two layers side by side in 64 nested groups: they sit 64 deep, the deepest a file keeps.
             Document& d = w.doc();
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
             d.active = list->back();
             d.picked = {list->front()->id};
             w.commit("Layers");
         },
         [](PictureWindowController& w) { Commands::run(Cmd::newGroup, w); },
         [](const Document& d) { return VintorFile::deepestLevel(d.layers); }, VintorFile::maxNesting,
         "layers sit at most 64 groups deep, and some of this picture's would sit 65 deep"},
    };
    for (const CommandCase& k : cases) {
        SCOPED_TRACE(k.title);
        closeAllPictures();
        c = openInWindow(std::make_unique<PictureDocument>(whitePicture(20, 20)))->pictureController();
        k.fill(*c);
        ASSERT_EQ(k.count(doc()), k.limit);

        const int64_t before = steps();
        c->statusBar->toast("", true);
        k.again(*c);
        EXPECT_EQ(k.count(doc()), k.limit);
        EXPECT_EQ(steps(), before) << "a refused command makes no step";
        EXPECT_EQ(message(), "\u201C" + std::string(k.title) + "\u201D was not done: " + k.refusal + ".");

        const fs::path file = dir / "at.vcpic";
        c->pictureDocument->saveToURL(file, VintorFile::fileType(), SaveOperation::save);
        const auto opened = VintorFile::load(file);
        EXPECT_FALSE(opened->lostOnOpening) << opened->lostOnOpening.value_or("");
        EXPECT_EQ(k.count(*opened), k.limit);

        const std::string id = Recovery::freshId();
        Recovery::Run run(dir / "recovery");
        run.write(id, doc(), Recovery::Note{});
        const auto copy = VintorFile::load(run.copyPath(id));
        EXPECT_FALSE(copy->lostOnOpening);
        EXPECT_EQ(k.count(*copy), k.limit);
        run.remove(id);
    }
}
