// Layers to Files (names, the layers taken, trimming, the folder and its
// memory, the dialog) and the Save for Web helpers.

#include "AppTestSupport.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/ExportLayersDialog.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/PictureWindowExport.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

using namespace vintor;

namespace {

namespace fs = std::filesystem;

using namespace AppTests;

// Checks the export of layers to files, from small text helpers up to whole runs in an open
// window, along with the Save for Web helpers. The first cases feed names, folders and documents
// straight to the helpers and compare the results. The command cases build a four-layer picture in
// a temporary folder, start the export, wait for its background job and then read back the files,
// the status message and the remembered folder. Settings, queued answers and the HOME variable are
// shared by the whole process, so cases that change them must put them back.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    // With an error code a folder that does not exist gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

// Only takes an id from the document; the caller has to put the layer into its list. An empty
// rectangle leaves the layer without pixels.
std::shared_ptr<RasterLayer> raster(Document& doc, const std::string& name, const RectI& filled, uint32_t colour) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = name;
    if (!filled.isEmpty()) layer->pixels->fill(filled, colour);
    return layer;
}

std::vector<std::string> namesOf(const std::vector<LayerExport::Item>& items) {
    std::vector<std::string> names;
    for (const auto& i : items) names.push_back(i.name);
    return names;
}

} // namespace

// Names

TEST(LayerExport, SafeNamesReplaceWhatFilesCannotHoldAndTrimBlanks) {
    // Characters are replaced before spaces are trimmed: " \t x\t" becomes " _ x_" and then "_
    // x_". Control characters such as 0x01 turn into underscores, while 0x7f and letters outside
    // ASCII stay.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a/b:c?", "a_b_c_"},
        {"  Sky  ", "Sky"},
        {"Line\nBreak", "Line_Break"},
        {"", ""},
        {" \t x\t", "_ x_"},
        {"  ", ""},
        {"\"<>|*\\", "______"},
        {"Gr\u00FC\u00DFe <1>", "Gr\u00FC\u00DFe _1_"},
        {"del\x7f.", "del\x7f."},
        {"\x01x", "_x"},
    };
    for (const auto& c : cases) EXPECT_EQ(LayerExport::safeName(c.in), c.out) << c.in;
}

TEST(LayerExport, FileNamesCountFromZeroInFourDigitsAndMessagesCountLayers) {
    EXPECT_EQ(LayerExport::fileName("Holiday", 2, "Background", "png"), "Holiday_0002_Background.png");
    // Four digits are the least, not the most: 12345 is written in full.
    EXPECT_EQ(LayerExport::fileName("P", 12345, "Red/Top", "tif"), "P_12345_Red_Top.tif");
    // A name with nothing left after trimming falls back to "Layer", so no file ends in a bare
    // underscore.
    EXPECT_EQ(LayerExport::fileName("P", 0, "  ", "jpg"), "P_0000_Layer.jpg");
    // The tab counts as a blank here. safeName alone would have made it an underscore and so
    // missed the fallback.
    EXPECT_EQ(LayerExport::prefixOf(" \t "), "Layer");
    EXPECT_EQ(LayerExport::prefixOf(" Trip "), "Trip");
    EXPECT_EQ(LayerExport::prefixOf("../../etc/x"), ".._.._etc_x") << "a prefix cannot lead out of the folder";
    EXPECT_EQ(LayerExport::doneMessage(1, "/x"), "Exported 1 layer to /x.");
    EXPECT_EQ(LayerExport::doneMessage(0, "/x"), "Exported 0 layers to /x.");
    EXPECT_EQ(LayerExport::doneMessage(3, "/a b"), "Exported 3 layers to /a b.");
}

TEST(LayerExport, StemsDropOneExtension) {
    // A file, when there is one, wins over the document's name. Only the last extension goes, and
    // a leading dot starts a name rather than an extension, so ".hidden" stays whole.
    struct Case {
        std::optional<fs::path> file;
        std::string name, stem;
    } cases[] = {
        {fs::path("/p/photo.tiff"), "ignored", "photo"},
        {fs::path("/p/archive.tar.gz"), "", "archive.tar"},
        {std::nullopt, "Untitled-1", "Untitled-1"},
        {std::nullopt, "Trip.vcpic", "Trip"},
        {std::nullopt, ".hidden", ".hidden"},
    };
    for (const auto& c : cases) EXPECT_EQ(LayerExport::stem(c.file, c.name), c.stem) << c.name;
}

TEST(LayerExport, FoldersAreTrimmedAndTildeMeansHome) {
    const std::string home = QDir::homePath().toStdString();
    EXPECT_EQ(LayerExport::expandedFolder(" ~/Out\t"), home + "/Out");
    EXPECT_EQ(LayerExport::expandedFolder("~"), home);
    EXPECT_EQ(LayerExport::expandedFolder("\t/tmp/x "), "/tmp/x");
    // Only "~" alone or before a slash means home; another user's home is left as typed.
    EXPECT_EQ(LayerExport::expandedFolder("~other/x"), "~other/x");
    // A relative path passes through unchanged here; the run itself refuses it later.
    EXPECT_EQ(LayerExport::expandedFolder("rel/x"), "rel/x");
}

// The layers taken

TEST(LayerExport, ItemsRunTopDownIntoGroupsAndLeaveOutWhatHasNoPixels) {
    Document doc(50, 40);
    auto back = raster(doc, "Back", {0, 0, 50, 40}, 0xFFFFFFFF);
    auto group = std::make_shared<GroupLayer>();
    group->id = doc.newId();
    group->name = "Hidden group";
    group->visible = false;
    // A collapsed group must still be walked, since being folded in the panel has nothing to do
    // with export.
    group->expanded = false;
    auto inner = raster(doc, "Inner", {1, 1, 5, 5}, 0xFF00FF00);
    group->children = {inner};
    auto adjust = std::make_shared<AdjustmentLayer>();
    adjust->id = doc.newId();
    adjust->name = "Levels";
    auto glow = raster(doc, "Glow", {10, 10, 5, 5}, 0xFFFF0000);
    glow->effects = std::make_shared<LayerEffects>();
    glow->effects->outerGlow = std::make_shared<GlowFx>();
    glow->effects->outerGlow->size = 4;
    // The effects were edited in place, so touch() follows the last change.
    glow->effects->touch();
    auto off = raster(doc, "Off", {0, 0, 3, 3}, 0xFF0000FF);
    off->effects = std::make_shared<LayerEffects>();
    off->effects->dropShadow = std::make_shared<ShadowFx>();
    // The shadow exists but is switched off, which separates having effects from having any that
    // draw.
    off->effects->dropShadow->on = false;
    off->clip = true;
    doc.layers = {back, group, adjust, glow, off};

    const auto shown = LayerExport::items(doc, true);
    // The document lists its layers bottom first, so the items come out reversed. Levels has no
    // pixels, and Inner is left out because its group is hidden, though it is visible itself.
    EXPECT_EQ(namesOf(shown), (std::vector<std::string>{"Off", "Glow", "Back"}));
    const auto all = LayerExport::items(doc, false);
    EXPECT_EQ(namesOf(all), (std::vector<std::string>{"Off", "Glow", "Inner", "Back"}));

    const auto& inside = all[2];
    EXPECT_TRUE(inside.solo->visible) << "a hidden layer is written as if shown";
    // The item holds a copy, so showing or unclipping it cannot alter the document.
    EXPECT_NE(inside.solo.get(), inner.get());
    EXPECT_FALSE(all[0].solo->clip) << "a clipped layer is written unclipped";
    EXPECT_TRUE(off->clip) << "the document's own layer is untouched";
    EXPECT_EQ(all[0].reach, 0) << "effects that are all off reach nothing";
    // With a reach of zero the next check would pass on the margin alone.
    ASSERT_GT(glow->effects->reach(), 0);
    // The item's reach is the effects' own plus two pixels of margin.
    EXPECT_EQ(all[1].reach, glow->effects->reach() + 2);
    EXPECT_EQ(all[3].reach, 0);
}

// Save for Web helpers

TEST(LayerExportSaveForWeb, LoopChoicesNameAndMapEveryCount) {
    // Once, 3 Times and Forever are offered each time. Any other count gets a fourth name of its
    // own: 5 gives "5 Times" at index 3, while 0 selects Forever at index 2.
    struct Case {
        int64_t loops;
        size_t names;
        int64_t index;
        std::string last;
    } cases[] = {
        {0, 3, 2, "Forever"}, {1, 3, 0, "Forever"}, {3, 3, 1, "Forever"}, {5, 4, 3, "5 Times"}, {2, 4, 3, "2 Times"},
    };
    for (const auto& c : cases) {
        const auto choices = SaveForWeb::loopChoices(c.loops);
        ASSERT_EQ(choices.names.size(), c.names) << c.loops;
        EXPECT_EQ(choices.names[0], "Once");
        EXPECT_EQ(choices.names[1], "3 Times");
        EXPECT_EQ(choices.names.back(), c.last);
        EXPECT_EQ(choices.index, c.index);
        EXPECT_EQ(choices.value(0), 1);
        EXPECT_EQ(choices.value(1), 3);
        EXPECT_EQ(choices.value(2), 0);
        // Index 3 gives back the count itself, even for 0, 1 and 3, where only three names are
        // listed.
        EXPECT_EQ(choices.value(3), c.loops);
        EXPECT_EQ(choices.value(choices.index), c.loops) << "the selected name stands for the count itself";
    }
}

TEST(LayerExportSaveForWeb, SizesAndTheInformationLine) {
    // The unit is chosen by the byte count and not by the rounded text: one byte below 1048576
    // still reads as 1024.0 KB.
    EXPECT_EQ(SaveForWeb::size(1048575), "1024.0 KB");
    EXPECT_EQ(SaveForWeb::size(1048576), "1.00 MB");
    EXPECT_EQ(SaveForWeb::size(512), "0.5 KB");
    Document doc(640, 480);
    // 20480 bytes are 20 times 1024. A document without an animation counts as one frame.
    EXPECT_EQ(SaveForWeb::info(doc, 20480), "GIF  \u00B7  about 20.0 KB  \u00B7  640 x 480 px  \u00B7  1 frame");
    doc.animation = std::make_shared<Animation>();
    for (int i = 0; i < 3; ++i) doc.animation->frames.push_back(std::make_shared<AnimFrame>());
    EXPECT_EQ(SaveForWeb::info(doc, 3 * 1048576), "GIF  \u00B7  about 3.00 MB  \u00B7  640 x 480 px  \u00B7  3 frames");
}

TEST(LayerExportSaveForWeb, RememberedSettingsReadTheStore) {
    // The store is shared between cases, so the keys are removed first to see the defaults.
    for (const char* key : {"web.colours", "web.dither", "web.transparency"}) UserDefaults::standard().remove(key);
    auto s = SaveForWeb::remembered();
    EXPECT_EQ(s.colours, 256);
    EXPECT_TRUE(s.dither);
    EXPECT_TRUE(s.transparency);
    // The count is cut to a whole number, 31.9 giving 31 and not 32. The switches turn on from
    // 0.5, so 0.4 reads as off.
    Prefs::set("web.colours", 31.9);
    Prefs::set("web.dither", 0.4);
    Prefs::set("web.transparency", 0.5);
    s = SaveForWeb::remembered();
    EXPECT_EQ(s.colours, 31);
    EXPECT_FALSE(s.dither);
    EXPECT_TRUE(s.transparency);
    // Removed again so that later cases start from the defaults.
    for (const char* key : {"web.colours", "web.dither", "web.transparency"}) UserDefaults::standard().remove(key);
}

TEST(LayerExportSaveForWeb, PreviewShowsThePaletteAndSnapshotsStandApart) {
    auto doc = std::make_shared<Document>(16, 8, 150);
    auto layer = raster(*doc, "Two", {0, 0, 8, 8}, 0xFFFF0000);
    layer->pixels->fill(RectI(8, 0, 8, 8), 0xFF0000FF);
    doc->layers = {layer};
    // Four palette entries are enough for the picture's two colours, so with dithering off both
    // halves must come back exactly.
    const auto [picture, bytes] = SaveForWeb::preview(*doc, {4, false, true});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->w, 16);
    EXPECT_EQ((*picture)(2, 2), 0xFFFF0000u);
    EXPECT_EQ((*picture)(12, 2), 0xFF0000FFu);
    EXPECT_GT(bytes, 0);

    auto copy = SaveForWeb::snapshot(*doc);
    EXPECT_EQ(copy->width(), 16);
    EXPECT_EQ(copy->dpi, 150);
    ASSERT_EQ(copy->layers.size(), 1u);
    // Painting and renaming the original after the snapshot shows that the copy shares neither its
    // pixels nor its name.
    layer->pixels->fill(RectI(0, 0, 16, 8), 0xFF00FF00);
    layer->name = "Changed";
    EXPECT_EQ(copy->layers[0]->name, "Two");
    EXPECT_EQ(std::static_pointer_cast<RasterLayer>(copy->layers[0])->pixels->get(1, 1), 0xFFFF0000u);
}

TEST(LayerExportSaveForWeb, OnlyOfferedColourCountsStartARunAndTheChoiceIsKept) {
    const struct {
        // A count that is not offered goes to 256 and not to its nearest neighbour: 3 gives 256,
        // not 2 or 4.
        int64_t stored, starts;
    } cases[] = {{100, 256}, {16, 16}, {2, 2}, {256, 256}, {0, 256}, {-4, 256}, {257, 256}, {3, 256}};
    for (const auto& c : cases) {
        const auto s = SaveForWeb::offered({c.stored, false, true});
        EXPECT_EQ(s.colours, c.starts) << c.stored;
        EXPECT_FALSE(s.dither);
        EXPECT_TRUE(s.transparency);
    }
    SaveForWeb::remember({16, false, true, 0});
    // The fallback of -1 is no value that remember() writes here, so a key that was never stored
    // would show.
    EXPECT_EQ(Prefs::get("web.colours", -1), 16);
    EXPECT_EQ(Prefs::get("web.dither", -1), 0);
    EXPECT_EQ(Prefs::get("web.transparency", -1), 1);
    // Opposite switches and another count, so values left over from the first call cannot pass for
    // these.
    SaveForWeb::remember({256, true, false, 3});
    const auto back = SaveForWeb::remembered();
    EXPECT_EQ(back.colours, 256);
    EXPECT_TRUE(back.dither);
    EXPECT_FALSE(back.transparency);
    for (const char* key : {"web.colours", "web.dither", "web.transparency"}) UserDefaults::standard().remove(key);
}

TEST(LayerExportSaveForWeb, MessagesNameTheFileAndCountFramesFromTwo) {
    const struct {
        const char* name;
        // The count is named only from two frames on; both 0 and 1 give the plain message.
        int64_t frames;
        const char* saved;
    } cases[] = {{"bounce.gif", 5, "Saved bounce.gif, 5 frames."},
                 {"two.gif", 2, "Saved two.gif, 2 frames."},
                 {"still.gif", 1, "Saved still.gif."},
                 {"empty.gif", 0, "Saved empty.gif."}};
    for (const auto& c : cases) EXPECT_EQ(SaveForWeb::savedMessage(c.name, c.frames), c.saved);
    EXPECT_EQ(SaveForWeb::failedMessage("bounce.gif"), "\u201Cbounce.gif\u201D could not be saved.");
}

TEST(LayerExportSaveForWeb, TheLoopingChangesOnlyForAnAnimationThatPlaysOtherwise) {
    Document still(4, 4);
    EXPECT_EQ(SaveForWeb::frameCount(still), 1);
    EXPECT_EQ(SaveForWeb::loopingAfter(still, 0), std::nullopt) << "no animation to change";
    Document animated(4, 4);
    animated.animation = std::make_shared<Animation>();
    for (int i = 0; i < 3; ++i) animated.animation->frames.push_back(std::make_shared<AnimFrame>());
    EXPECT_EQ(SaveForWeb::frameCount(animated), 3);
    const struct {
        // The chosen count is brought into 0 to 65535, the range of a GIF's 16-bit loop field,
        // before it is compared. So 70000 over 0 gives 65535, over 65535 it gives no change, and
        // -2 over 3 gives 0.
        int64_t now, chosen;
        std::optional<int64_t> after;
    } cases[] = {{1, 0, 0}, {0, 0, std::nullopt}, {0, 3, 3}, {5, 5, std::nullopt},
                 {0, 70'000, 65'535}, {65'535, 70'000, std::nullopt}, {3, -2, 0}};
    for (const auto& c : cases) {
        animated.animation->loops = c.now;
        EXPECT_EQ(SaveForWeb::loopingAfter(animated, c.chosen), c.after) << c.now << " -> " << c.chosen;
    }
}

TEST(LayerExportSaveForWeb, TheFileHoldsEveryFrameWithTheChosenColoursAndLooping) {
    auto doc = std::make_shared<Document>(8, 4);
    auto layer = raster(*doc, "Layer", {0, 0, 8, 4}, 0xFF102030);
    doc->layers = {layer};
    doc->active = layer;
    doc->animation = Animation::start(*doc);
    // Starting gives the first frame and duplicating it the second, hence the two frames expected
    // below.
    doc->animation->duplicate();
    // Differs from the looping chosen in the first two cases, so a file that took the picture's
    // own count would show.
    doc->animation->loops = 1;
    const struct {
        SaveForWebChoice choice;
        size_t frames;
        int64_t loops;
    } cases[] = {{{256, true, true, 0}, 2, 0}, {{4, false, false, 3}, 2, 3}, {{2, true, true, 1}, 2, 1}};
    // Written as the window writes it, frame by frame into the file.
    QTemporaryDir folder;
    const fs::path target = fs::path(folder.path().toStdString()) / "bounce.gif";
    const CancelToken cancel;
    const auto written = [&](const SaveForWebChoice& choice) {
        SaveForWeb::write(*doc, choice, target, cancel);
        // Read back from the disk, so what is checked is the finished file. Each call writes over
        // the one before.
        return Gif::decode(bytesOf(target));
    };
    for (const auto& c : cases) {
        const auto decoded = written(c.choice);
        EXPECT_EQ(decoded.frames.size(), c.frames);
        EXPECT_EQ(decoded.loops, c.loops) << "the chosen looping, not the picture's own";
        // The layer is one flat colour, so even the two-colour palette must keep it exactly.
        EXPECT_EQ((*decoded.frames[0].pixels)(3, 2), 0xFF102030u);
    }
    // A still picture is one frame.
    doc->animation = nullptr;
    // Without an animation the same path writes the picture itself as the only frame.
    EXPECT_EQ(written({}).frames.size(), 1u);
}

// The command

class LayerExportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Arguments and HOME belong to the whole process, so they are kept here for TearDown to
        // put back.
        savedArgs = SelfCheck::arguments();
        savedHome = qgetenv("HOME");
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        // A prepared answer left by an earlier case would fill in the dialog of this one.
        UIAnswers::prepared<LayerExport::Answer>() = nullptr;
        ExportLayersDialog::preparedFolders.clear();
        UserDefaults::standard().remove("exportlayers.folder");

        auto picture = std::make_shared<Document>(40, 30, 144);
        auto back = raster(*picture, "Background", {0, 0, 40, 30}, 0xFFFFFFFF);
        // No pixels at all: trimming leaves this layer out, while an untrimmed run writes it as a
        // blank file.
        auto empty = raster(*picture, "Empty", {}, 0);
        auto top = raster(*picture, "Red/Top", {5, 6, 10, 4}, 0xFFFF0000);
        // Hidden and named with blanks only, so it appears just when hidden layers are asked for,
        // and then as "Layer".
        auto hidden = raster(*picture, "  ", {30, 20, 2, 2}, 0xFF000000);
        hidden->visible = false;
        picture->layers = {back, empty, top, hidden};
        picture->active = back;
        auto document = std::make_unique<PictureDocument>(picture);
        document->displayName = "Holiday";
        // The document is handed over here. d and c are plain pointers that own nothing and are
        // good only while the picture is open.
        d = openInWindow(std::move(document));
        c = d->pictureController();
    }
    void TearDown() override {
        // Jobs have to end before the pictures are closed and the temporary folder goes, since
        // they may still be writing into it.
        ASSERT_TRUE(BusySheet::waitForAll());
        closeAllPictures();
        UIAnswers::prepared<LayerExport::Answer>() = nullptr;
        ExportLayersDialog::preparedFolders.clear();
        UIAnswers::queued.clear();
        UserDefaults::standard().remove("exportlayers.folder");
        // Undone here as well, in case the self-check case stopped before its own cleanup.
        UserDefaults::keepInMemory(false);
        UserDefaults::resetStandardForTesting();
        SelfCheck::setArguments(savedArgs);
        qputenv("HOME", savedHome);
    }
    fs::path path(const std::string& name) const { return folder.filePath(QString::fromStdString(name)).toStdString(); }
    // Runs a choice to its end.
    void run(const LayerExportChoice& choice) {
        ExportMenu::exportLayers(*c, choice);
        // The export only starts a job and returns, so files and message may be read only after
        // this wait.
        ASSERT_TRUE(BusySheet::waitForAll());
        settle();
    }
    // Type 0 is PNG. Hidden layers are left out and nothing is trimmed unless a case asks for it.
    static LayerExportChoice choiceFor(const fs::path& dir, int64_t type = 0, bool visibleOnly = true,
                                       bool trim = false) {
        LayerExportChoice choice;
        choice.folder = dir.string();
        choice.prefix = "Holiday";
        choice.type = type;
        choice.visibleOnly = visibleOnly;
        choice.trim = trim;
        return choice;
    }
    std::string message() const { return c->statusBar->message().toStdString(); }

    QTemporaryDir folder;
    std::vector<std::string> savedArgs;
    QByteArray savedHome;
    PictureDocument* d = nullptr;
    PictureWindowController* c = nullptr;
};

TEST_F(LayerExportCommand, TrimmedLayersAreNumberedTopDownAndEmptyOnesUseNoNumber) {
    const auto out = path("out");
    run(choiceFor(out, 0, true, true));
    // Empty lies between the two, yet Background gets 0001: numbers are given to the files
    // written, not to the layers looked at.
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"Holiday_0000_Red_Top.png", "Holiday_0001_Background.png"}));
    const auto top = ImageFiles::decode(bytesOf(out / "Holiday_0000_Red_Top.png"), "t");
    EXPECT_EQ(top.bitmap->w, 10);
    EXPECT_EQ(top.bitmap->h, 4);
    // Trimming moves the layer's corner from (5, 6) to (0, 0), so the first pixel is already red.
    EXPECT_EQ((*top.bitmap)(0, 0), 0xFFFF0000u);
    // PNG stores its resolution as whole pixels per metre, so 144 dpi comes back only nearly.
    EXPECT_NEAR(top.dpi, 144, 0.5);
    EXPECT_EQ(message(), "Exported 2 layers to " + out.string() + ".");
    EXPECT_EQ(LayerExport::lastFolder(), out.string());
    EXPECT_FALSE(c->busy);
    EXPECT_FALSE(d->edited()) << "no step, no change";
}

TEST_F(LayerExportCommand, ARunThatWritesNoFileSaysSoAsNotGood) {
    // The label's colour is what tells a plain message from a good one, as the wording has the
    // same form.
    const auto colour = [this] { return c->statusBar->messageLabel()->palette().color(QPalette::WindowText); };
    // Trimmed, only the shown layers, with every shown one emptied: nothing to write.
    for (const LayerPtr& layer : c->doc().layers)
        if (auto* r = dynamic_cast<RasterLayer*>(layer.get()); r && layer->visible)
            r->pixels->fill(RectI(0, 0, 40, 30), 0);
    const auto out = path("none");
    run(choiceFor(out, 0, true, true));
    EXPECT_TRUE(filesIn(out).empty());
    EXPECT_EQ(message(), "Exported 0 layers to " + out.string() + ".");
    EXPECT_EQ(colour(), Theme::text()) << "no file written is no success";
    // One file written is the good message.
    run(choiceFor(path("one"), 0, false, true));
    EXPECT_EQ(message(), "Exported 1 layer to " + path("one").string() + ".");
    EXPECT_EQ(colour(), Theme::green());
}

TEST_F(LayerExportCommand, UntrimmedFilesHaveTheCanvasSizeAndHiddenLayersCanBeWritten) {
    const auto out = path("all");
    // A type below the list is taken as the first one, PNG.
    run(choiceFor(out, -1, false, false));
    // Untrimmed, the empty layer also gets a file and a number, so four layers give four files.
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"Holiday_0000_Layer.png", "Holiday_0001_Red_Top.png",
                                                      "Holiday_0002_Empty.png", "Holiday_0003_Background.png"}));
    const auto hidden = ImageFiles::decode(bytesOf(out / "Holiday_0000_Layer.png"), "t");
    EXPECT_EQ(hidden.bitmap->w, 40);
    EXPECT_EQ(hidden.bitmap->h, 30);
    EXPECT_EQ((*hidden.bitmap)(30, 20), 0xFF000000u) << "rendered as shown";
    // The file spans the whole canvas, so everything outside the small square stays transparent.
    EXPECT_EQ((*hidden.bitmap)(0, 0), 0x00000000u);

    // Again into the same folder: the files of the same names are replaced.
    static_cast<RasterLayer&>(*c->doc().layers[2]).pixels->fill(RectI(5, 6, 10, 4), 0xFF0000FF);
    run(choiceFor(out, 0, false, false));
    EXPECT_EQ(filesIn(out).size(), 4u);
    EXPECT_EQ((*ImageFiles::decode(bytesOf(out / "Holiday_0001_Red_Top.png"), "t").bitmap)(5, 6), 0xFF0000FFu);
}

TEST_F(LayerExportCommand, ATrimmedLayerKeepsItsDropShadow) {
    auto& top = static_cast<RasterLayer&>(*c->doc().layers[2]);
    top.effects = std::make_shared<LayerEffects>();
    top.effects->dropShadow = std::make_shared<ShadowFx>();
    top.effects->dropShadow->distance = 4;
    top.effects->dropShadow->size = 2;
    top.effects->dropShadow->opacity = 1;
    // Needed after setting the shadow's fields directly, as they were changed in place.
    top.effects->touch();
    const auto out = path("shadow");
    run(choiceFor(out, 0, true, true));
    const auto file = ImageFiles::decode(bytesOf(out / "Holiday_0000_Red_Top.png"), "t");
    // The layer's own pixels are 10 by 4, so a larger file means the trim made room for the
    // shadow.
    EXPECT_GT(file.bitmap->w, 10);
    EXPECT_GT(file.bitmap->h, 4);
}

TEST_F(LayerExportCommand, TypeSevenWritesTheLastTypeTiff) {
    const auto out = path("tiff");
    // Type 7 lies past the end of the list and is brought back to the last entry.
    run(choiceFor(out, 7, true, true));
    ASSERT_EQ(filesIn(out), (std::vector<std::string>{"Holiday_0000_Red_Top.tif", "Holiday_0001_Background.tif"}));
    const auto bytes = bytesOf(out / "Holiday_0000_Red_Top.tif");
    ASSERT_GE(bytes.size(), 4u);
    // A TIFF file opens with its byte order, "II" for little-endian or "MM" for big-endian, so
    // this proves the format and not just the extension.
    EXPECT_TRUE((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'));
    EXPECT_EQ(ImageFiles::decode(bytes, "t").bitmap->w, 10);
}

TEST_F(LayerExportCommand, ATildeFolderIsMadeUnderHomeAndRememberedExpanded) {
    // Home is moved into the temporary folder, so the tilde never reaches the real one.
    qputenv("HOME", folder.path().toUtf8());
    LayerExportChoice choice = choiceFor("  ~/Made/Deep ");
    choice.prefix = "   ";
    run(choice);
    const auto made = path("Made/Deep");
    // The missing parent "Made" is created as well, and the blank prefix falls back to "Layer".
    EXPECT_EQ(filesIn(made), (std::vector<std::string>{"Layer_0000_Red_Top.png", "Layer_0001_Empty.png",
                                                       "Layer_0002_Background.png"}));
    // The full path is remembered rather than the typed tilde, so it still holds after HOME
    // changes back.
    EXPECT_EQ(LayerExport::lastFolder(), made.string());
    EXPECT_EQ(LayerExport::startFolder(std::nullopt), made.string());
}

TEST_F(LayerExportCommand, InSelfCheckModeTheFolderIsRememberedInMemoryOnly) {
    // These are the arguments of a self-check run; they go in before the export so that it sees
    // that mode.
    SelfCheck::setArguments({"vintorcraft-picture", "--shot", path("shots").string()});
    UserDefaults::keepInMemory(true);
    const auto out = path("checked");
    run(choiceFor(out));
    EXPECT_EQ(UserDefaults::standard().string("exportlayers.folder"), out.string());
    SelfCheck::setArguments(savedArgs);
    UserDefaults::keepInMemory(false);
    // Leaving memory mode drops the value, which shows that it never reached the lasting store.
    EXPECT_FALSE(UserDefaults::standard().string("exportlayers.folder"));
}

TEST_F(LayerExportCommand, FailuresSayTheLayersCouldNotAllBeExported) {
    // A known folder is remembered first, so a failed run that changed it would be noticed.
    LayerExport::setLastFolder(path("").string());
    const auto remembered = LayerExport::lastFolder();
    // A relative folder asks for another; a folder under a file cannot be made.
    std::ofstream(path("plain")) << "x";
    // Three ways to fail: a relative path, one that is blank once trimmed, and one whose parent is
    // a plain file.
    for (const std::string& where : {std::string("relative/out"), std::string(" "), path("plain/sub").string()}) {
        UIAnswers::asked.clear();
        // Answers the alert the failure brings up, which would otherwise wait for a user.
        UIAnswers::queued = {0};
        run(choiceFor(where));
        EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>{"The layers could not all be exported."})) << where;
        EXPECT_EQ(LayerExport::lastFolder(), remembered) << where;
        EXPECT_FALSE(c->busy);
    }
    // The relative path must not have been created under the working directory either.
    EXPECT_FALSE(fs::exists("relative"));
    EXPECT_EQ(std::string(LayerExport::noFolderText), "Choose a destination folder.");
}

TEST_F(LayerExportCommand, AFileThisUserMayNotWriteIsLeftAsItWasAndTheReasonGiven) {
    const auto out = path("closed");
    fs::create_directory(out);
    // The first file the run writes; closed to everyone, the superuser too.
    const auto first = out / "Holiday_0000_Red_Top.png";
    std::ofstream(first) << "old";
    // Only the file is closed; its folder stays writable. On POSIX systems a rename could still
    // replace such a file, so the writer has to respect the file's own permission.
    fs::permissions(first, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    UIAnswers::queued = {0};
    run(choiceFor(out));
    EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>{"The layers could not all be exported."}));
    EXPECT_EQ(bytesOf(first), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // The run stops at the first failure, so Background was not written either.
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"Holiday_0000_Red_Top.png"})) << "no temporary file is left";
    EXPECT_EQ(LayerExport::lastFolder(), "");

    // The reason shown beside the message is the writer's.
    LayerExport::Job job;
    job.items = LayerExport::items(c->doc(), true);
    job.canvas = RectI(0, 0, 40, 30);
    job.prefix = "Holiday";
    job.folder = out;
    CancelToken cancel;
    try {
        LayerExport::write(job, cancel, nullptr);
        // Reached only when write() returns normally, which would mean the closed file was
        // replaced.
        ADD_FAILURE() << "written";
    } catch (const ImageFileError& e) {
        EXPECT_STREQ(e.what(), "Cannot write Holiday_0000_Red_Top.png: Permission denied.");
    }
    EXPECT_EQ(bytesOf(first), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(LayerExportCommand, CancellingTheBusySheetReportsNothingAndRemembersNothing) {
    const std::string before = message();
    ExportMenu::exportLayers(*c, choiceFor(path("stopped")));
    ASSERT_TRUE(BusySheet::current);
    EXPECT_EQ(BusySheet::current->title, "Exporting the layers");
    EXPECT_TRUE(c->busy);
    // Stops the job as a click on the sheet's button would.
    BusySheet::current->stopClicked();
    ASSERT_TRUE(BusySheet::waitForAll());
    // A stopped run is neither success nor failure, so the old message stays and no folder is
    // remembered.
    EXPECT_EQ(message(), before);
    EXPECT_EQ(LayerExport::lastFolder(), "");
    EXPECT_FALSE(c->busy);
}

TEST_F(LayerExportCommand, TheDialogOffersTheStartFolderAndPrefixAndRunsWhatItHolds) {
    const auto start = path("start");
    fs::create_directory(start);
    LayerExport::setLastFolder(start.string());
    std::string offeredFolder, offeredPrefix;
    const auto picked = path("picked");
    // Used up in order, one for each Browse click: the first stands for a cancelled chooser, the
    // second for a picked folder.
    ExportLayersDialog::preparedFolders = {std::nullopt, picked};
    // Takes the place of the user while the form is open. Returning true accepts it, and the
    // export then runs with what the fields hold at that moment.
    UIAnswers::prepared<LayerExport::Answer>() = [&](ExportLayersForm& form) {
        offeredFolder = form.folder->text().toStdString();
        offeredPrefix = form.prefix->text().toStdString();
        EXPECT_EQ(form.type->currentIndex(), 0);
        EXPECT_TRUE(form.visibleOnly->isChecked());
        EXPECT_FALSE(form.trim->isChecked());
        form.browseClicked(); // cancelled: the field stays
        EXPECT_EQ(form.folder->text().toStdString(), start.string());
        form.browseClicked();
        EXPECT_EQ(form.folder->text().toStdString(), picked.string());
        form.trim->setChecked(true);
        return true;
    };
    // Without a given choice the command asks through the dialog.
    ExportMenu::exportLayers(*c, std::nullopt);
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    EXPECT_EQ(offeredFolder, start.string());
    EXPECT_EQ(offeredPrefix, "Holiday");
    EXPECT_EQ(filesIn(picked), (std::vector<std::string>{"Holiday_0000_Red_Top.png", "Holiday_0001_Background.png"}));
    // A width of 10 rather than 40 shows that the Trim box ticked in the form reached the job.
    EXPECT_EQ(ImageFiles::decode(bytesOf(picked / "Holiday_0000_Red_Top.png"), "t").bitmap->w, 10);

    // Answered Cancel by a prepared answer: nothing happens.
    UIAnswers::prepared<LayerExport::Answer>() = nullptr;
    // With no prepared answer the queue decides, and 0 stands for Cancel.
    UIAnswers::queued = {0};
    UIAnswers::asked.clear();
    const std::string before = message();
    ExportMenu::exportLayers(*c, std::nullopt);
    EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>{"Export Layers to Files"}));
    // A cancelled dialog must not start a job at all.
    EXPECT_EQ(BusySheet::running, 0);
    EXPECT_EQ(message(), before);
}

TEST_F(LayerExportCommand, ClosingThePictureDuringARunEndsQuietlyAndRemembersNothing) {
    const auto out = path("closed");
    ExportMenu::exportLayers(*c, choiceFor(out));
    ASSERT_TRUE(c->busy);
    // Emptied here so that the check below covers both the close and the end of the job.
    UIAnswers::asked.clear();
    d->updateChangeCount(false);
    d->close();
    // The controller and its window go before the job's end comes back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    EXPECT_EQ(BusySheet::running, 0);
    EXPECT_TRUE(UIAnswers::asked.empty());
    EXPECT_EQ(LayerExport::lastFolder(), "") << "nothing more happens without the controller";
    // The job worked on its own copies: what it wrote is whole.
    for (const auto& name : filesIn(out)) EXPECT_TRUE(ImageFiles::decode(bytesOf(out / name), "t").bitmap) << name;
}

TEST_F(LayerExportCommand, LaterChangesToThePictureDoNotReachARunningJob) {
    const auto out = path("copies");
    auto& top = static_cast<RasterLayer&>(*c->doc().layers[2]);
    // The job's copies have to be made before this call returns, since the changes below follow at
    // once.
    ExportMenu::exportLayers(*c, choiceFor(out));
    // Painted over and renamed at once, on the main thread, while the job may be writing.
    top.pixels->fill(RectI(0, 0, 40, 30), 0xFF00FF00);
    top.name = "Changed";
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    // The file is found under the old name, so the rename did not reach the job either.
    const auto file = ImageFiles::decode(bytesOf(out / "Holiday_0000_Red_Top.png"), "t");
    ASSERT_TRUE(file.bitmap);
    // Inside the old red area, which runs from (5, 6) to (14, 9); the later fill would have made
    // it green.
    EXPECT_EQ((*file.bitmap)(6, 7), 0xFFFF0000u);
    // Outside that area the file must be transparent, whereas the later fill covered the whole
    // canvas.
    EXPECT_EQ((*file.bitmap)(0, 0), 0x00000000u);
}
