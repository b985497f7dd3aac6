// Auto-Align and Auto-Blend Layers through a real window, and Photomerge from
// files to the panorama's window: refusals, the busy sheets, one step each,
// Stop, and what each run says and leaves behind.
#include "AlignScenes.hpp"
#include "TempFolder.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/PhotomergeDialogs.hpp"
#include "VintorPicture/Shared/Photomerge/BlendMasks.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/AlignCommands.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/AutoAlignCommands.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

using namespace vintor;
using namespace vintor::AppTests;
namespace fs = std::filesystem;

namespace {

namespace Words = Photomerge::Words;

// Builds a layer that covers exactly the picture's size with its top left at (x, y), so the tests
// can compare pixels->bounds() with that rectangle. The layer is not put into a document here.
std::shared_ptr<RasterLayer> pictureLayer(const std::string& name, const Bitmap32& picture, int64_t x = 0,
                                          int64_t y = 0) {
    auto layer = std::make_shared<RasterLayer>();
    layer->name = name;
    layer->pixels->writeRect(x, y, picture);
    return layer;
}

// Averages the luminance over r, given in the bitmap's own coordinates. r must lie inside the
// bitmap and must not be empty, as the sum is divided by its area.
double meanLum(const Bitmap32& a, RectI r) {
    double sum = 0;
    for (int64_t y = r.y; y < r.y + r.h; ++y)
        for (int64_t x = r.x; x < r.x + r.w; ++x) sum += Px::lum(a(x, y));
    return sum / double(r.w * r.h);
}

// Spins the event loop until the newest sheet is the one titled so; false
// when every run ended first.
bool waitForSheet(const std::string& title) {
    // The title is checked before events are handled, so a sheet that is already up is found
    // without letting its run go on. processEvents returns at once when nothing is pending, so
    // this polls until the sheet comes up or the count of running sheets falls to zero.
    while (BusySheet::running > 0) {
        if (BusySheet::current && BusySheet::current->title == title) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
}

// While it lives, answers each alert that comes up with OK, as a person
// would, and keeps its message and informative text.
class AlertWatch {
public:
    AlertWatch() {
        // A modal alert holds up the code that raised it but still turns the event loop, so a
        // timer can reach it from inside. The connection ends with the timer, which is a member,
        // so the captured this is not used after the watch is gone.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // The texts are taken before the click, because the click closes the box. A box
            // without a button reading exactly OK stays up and is recorded again at the next tick.
            seen.push_back({box->text().toStdString(), box->informativeText().toStdString()});
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "OK") b->click();
        });
        timer.start(5);
    }
    std::vector<std::pair<std::string, std::string>> seen;

private:
    // Declared after seen, so it is destroyed first and cannot fire into a list that is already
    // gone.
    QTimer timer;
};

// Holds a scene and two layers cut from it, so that expected positions and pixels can be worked
// out from the scene. The lower and upper pointers are the objects handed to openLayers; after an
// undo the tests read the layers from the document instead.
class LayerAlignment : public ToolWindowTest {
protected:
    // Runs are waited for first, so none is still working on the picture when the base class tears
    // down. The dialog hooks outlive a test and may capture its locals by reference, so they are
    // cleared before the next one starts.
    void TearDown() override {
        BusySheet::waitForAll();
        UIAnswers::prepared<AutoAlignDialog::Prepare>() = nullptr;
        UIAnswers::prepared<AutoBlendDialog::Prepare>() = nullptr;
        ToolWindowTest::TearDown();
    }
    // Two layers cut from one scene 220 across and 20 down from each other,
    // both drawn at (0, 0): the upper one active, the lower one chosen too.
    void openPair() {
        // The crops span x 0 to 360 and 220 to 580, and y 0 to 240 and 20 to 260. They share 140
        // by 220 pixels of the scene, which is what an alignment has to go on.
        scene = blockScene(600, 280);
        lower = pictureLayer("Lower", *crop(*scene, {0, 0, 360, 240}));
        upper = pictureLayer("Upper", *crop(*scene, {220, 20, 360, 240}));
        openLayers({lower, upper}, 360, 240);
        chooseBoth();
    }
    // The active layer counts as chosen without being listed in picked, which holds the other one.
    // It needs held to be the open picture, so the tests call it after openLayers.
    void chooseBoth() {
        held->active = upper;
        held->picked = {lower->id};
    }
    std::shared_ptr<Bitmap32> scene;
    std::shared_ptr<RasterLayer> lower, upper;
};

TEST_F(LayerAlignment, RepositionMovesTheLowerLayerOntoTheUpperAsOneStepThatUndoes) {
    openPair();
    AutoAlign::alignLayers(*c, Align::Projection::reposition);
    // The call returns while the run is still going: busy is set, and lastMoved reads -1 until a
    // result replaces it with the number of layers moved.
    EXPECT_TRUE(c->busy);
    EXPECT_EQ(PhotomergeKit::lastMoved, -1);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(PhotomergeKit::lastMoved, 1);
    EXPECT_EQ(held->history().undoTitle(), Words::autoAlign);
    EXPECT_EQ(steps(), 1);
    // The upper layer is the reference: it stays, the lower one moves by whole pixels.
    EXPECT_EQ(upper->pixels->bounds(), RectI(0, 0, 360, 240));
    // The upper layer's pixel (0, 0) is scene pixel (220, 20). For the lower layer to show that
    // same pixel at (0, 0), its own top left must go to (-220, -20). Its size stays 360 by 240, so
    // the part that leaves the canvas is kept.
    EXPECT_EQ(lower->pixels->bounds(), RectI(-220, -20, 360, 240));
    EXPECT_EQ(lower->pixels->get(0, 0), (*scene)(220, 20));
    c->undoStep();
    // Read from the document again rather than through lower, so the check holds whether or not
    // undo brings back the same object.
    const auto restored = std::static_pointer_cast<RasterLayer>(held->layers.front());
    EXPECT_EQ(restored->pixels->bounds(), RectI(0, 0, 360, 240));
    EXPECT_EQ(restored->pixels->get(0, 0), (*scene)(0, 0));
}

TEST_F(LayerAlignment, LayersSharingNothingStayAndNoStepIsTaken) {
    scene = blockScene(600, 280);
    lower = pictureLayer("Lower", *crop(*scene, {0, 0, 200, 200}));
    auto flat = std::make_shared<Bitmap32>(200, 200);
    // One opaque grey throughout leaves no edge or texture in the upper layer that could match the
    // scene.
    flat->fill(0xFF808080u);
    upper = pictureLayer("Upper", *flat);
    openLayers({lower, upper}, 200, 200);
    chooseBoth();
    AutoAlign::alignLayers(*c, Align::Projection::auto_);
    ASSERT_TRUE(BusySheet::waitForAll());
    // Zero means a finished run that moved nothing, unlike the -1 seen while a run is going. The
    // history must stay empty too, so a fruitless run leaves nothing to undo.
    EXPECT_EQ(PhotomergeKit::lastMoved, 0);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(message(), Words::noneLinedUp);
}

TEST_F(LayerAlignment, StopInEitherSheetChangesNothing) {
    // A new pair is opened for each command and closed at the end of the round, so the second
    // round does not start from the first one's picture.
    for (bool blend : {false, true}) {
        SCOPED_TRACE(blend ? "Auto-Blend" : "Auto-Align");
        openPair();
        if (blend) AutoAlign::blendLayers(*c, false, true, false);
        else AutoAlign::alignLayers(*c, Align::Projection::reposition);
        ASSERT_TRUE(BusySheet::current);
        // Stop is pressed straight after the command returns, before the test itself turns the
        // event loop. waitForAll then lets the stopped run wind down, and only after that are busy
        // and the layers checked.
        BusySheet::current->stopClicked();
        ASSERT_TRUE(BusySheet::waitForAll());
        EXPECT_FALSE(c->busy);
        EXPECT_EQ(steps(), 0);
        EXPECT_EQ(lower->pixels->bounds(), RectI(0, 0, 360, 240));
        EXPECT_FALSE(lower->mask || upper->mask);
        // lastMoved belongs to aligning, where a stopped run counts as zero layers moved. It says
        // nothing about a blend, so it is left out there.
        if (!blend) {
            EXPECT_EQ(PhotomergeKit::lastMoved, 0);
        }
        closeAllPictures();
    }
}

TEST_F(LayerAlignment, RefusalsSayWhyAndChangeNothing) {
    using Arrange = std::function<void(Document&, RasterLayer& lower, RasterLayer& upper)>;
    // arrange spoils a freshly opened pair, blend picks the command to run on it, and says is the
    // message the status bar must then show.
    struct Case {
        const char* name;
        Arrange arrange;
        bool blend;
        const char* says;
    };
    // Replaces the upper layer in the list and makes the text layer active. Without moving active
    // it would still point at a layer that is no longer in the document. The lower layer stays
    // picked, so one pixel layer and one text layer are chosen.
    const Arrange textOnTop = [](Document& d, RasterLayer&, RasterLayer&) {
        auto text = std::make_shared<TextLayer>();
        text->id = d.newId();
        d.layers.back() = text;
        d.active = text;
    };
    // A locked position is refused for aligning, while locked pixels are refused for both
    // commands, in different words. Having too few usable layers also has its own words for each
    // command.
    const std::vector<Case> cases = {
        {"one pixel layer and a text layer", textOnTop, false, Words::alignTooFew},
        {"one layer of pixels and an empty one, blending",
         [](Document&, RasterLayer&, RasterLayer& upper) { upper.pixels = std::make_shared<Tiles>(0u); }, true,
         Words::blendTooFew},
        {"a position locked", [](Document&, RasterLayer& lower, RasterLayer&) { lower.lockMove = true; }, false,
         Words::alignLocked},
        {"pixels locked, aligning", [](Document&, RasterLayer&, RasterLayer& upper) { upper.lockPixels = true; },
         false, Words::alignLocked},
        {"pixels locked, blending", [](Document&, RasterLayer&, RasterLayer& upper) { upper.lockPixels = true; },
         true, Words::blendLocked},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        openPair();
        k.arrange(*held, *lower, *upper);
        if (k.blend) AutoAlign::blendLayers(*c, false, true, false);
        else AutoAlign::alignLayers(*c, Align::Projection::auto_);
        // Checked without waiting: a refusal comes before a busy sheet is opened, so nothing is
        // running when the command returns.
        EXPECT_EQ(BusySheet::running, 0);
        EXPECT_FALSE(c->busy);
        EXPECT_EQ(message(), k.says);
        EXPECT_EQ(steps(), 0);
        closeAllPictures();
    }
}

// The counterpart to the refusal for a locked position: that lock stops aligning, which moves
// layers, but a blend must go through with it set on both.
TEST_F(LayerAlignment, ALockedPositionDoesNotStopBlending) {
    openPair();
    lower->lockMove = true;
    upper->lockMove = true;
    AutoAlign::blendLayers(*c, false, true, false);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(held->history().undoTitle(), Words::autoBlend);
}

TEST_F(LayerAlignment, TheMenuItemsRefuseBeforeTheirDialogs) {
    scene = blockScene(600, 280);
    lower = pictureLayer("Only", *crop(*scene, {0, 0, 100, 100}));
    openLayers({lower}, 100, 100);
    bool asked = false;
    // Should the dialog open after all, the hook notes it and cancels, so the test fails on asked
    // instead of waiting for an answer. The flag is captured by reference, which is why TearDown
    // has to clear the hook.
    UIAnswers::prepared<AutoAlignDialog::Prepare>() = [&](AutoAlignDialog::Form& form) {
        asked = true;
        form.cancel();
    };
    UIAnswers::prepared<AutoBlendDialog::Prepare>() = [&](AutoBlendDialog::Form& form) {
        asked = true;
        form.cancel();
    };
    // perform answers true although the command is refused, so its result cannot be used to tell
    // whether anything ran. The status message tells that.
    EXPECT_TRUE(Commands::perform(c, CommandInfo{"autoAlignDialog:", 0, {}}));
    EXPECT_EQ(message(), Words::alignDialogTooFew);
    EXPECT_TRUE(Commands::perform(c, CommandInfo{"autoBlendDialog:", 0, {}}));
    EXPECT_EQ(message(), Words::blendTooFew);
    EXPECT_FALSE(asked);
}

TEST_F(LayerAlignment, TheAlignDialogsChoiceIsKeptAndRun) {
    openPair();
    // The stored setting outlives the test. Starting from 0 means that the 3 read back later must
    // come from the dialog, and the last line puts 0 back for the tests that follow.
    PhotomergeKit::keepProjection(0);
    UIAnswers::prepared<AutoAlignDialog::Prepare>() = [](AutoAlignDialog::Form& form) {
        // The button's index is also the value kept as the setting. This layout gives the same
        // whole-pixel shift of (-220, -20) as the reposition test.
        form.layouts[3]->click();
        form.ok();
    };
    EXPECT_TRUE(Commands::perform(c, CommandInfo{"autoAlignDialog:", 0, {}}));
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(PhotomergeKit::projectionSetting(), 3);
    EXPECT_EQ(lower->pixels->bounds(), RectI(-220, -20, 360, 240));
    PhotomergeKit::keepProjection(0);
}

TEST_F(LayerAlignment, APanoramaBlendMasksBothLayersAndLevelsTheDarkerPicture) {
    scene = blockScene(600, 280);
    lower = pictureLayer("Left", *crop(*scene, {0, 0, 360, 240}));
    // Unlike openPair, this places the right crop where it was cut from, so the layers already
    // line up and blending needs no alignment. The canvas is 220 + 360 = 580 wide and 20 + 240 =
    // 260 high. The factor 0.8 gives the blend a brightness difference to even out.
    upper = pictureLayer("Right", *SelfTest::darker(*crop(*scene, {220, 20, 360, 240}), 0.8), 220, 20);
    openLayers({lower, upper}, 580, 260);
    chooseBoth();
    AutoAlign::blendLayers(*c, false, true, false);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(held->history().undoTitle(), Words::autoBlend);
    EXPECT_EQ(steps(), 1);
    ASSERT_TRUE(lower->mask && upper->mask);
    EXPECT_TRUE(lower->maskEnabled && upper->maskEnabled);
    // The darker picture is lifted and the other lowered until they meet where they overlap.
    const RectI overlap(240, 40, 100, 180);
    // readRect returns a bitmap that starts at its own (0, 0), so the mean is taken over {0, 0, w,
    // h} and not over overlap again. The rectangle lies 20 pixels inside the shared area on all
    // four sides.
    const double leftNow = meanLum(*lower->pixels->readRect(overlap), {0, 0, overlap.w, overlap.h});
    const double rightNow = meanLum(*upper->pixels->readRect(overlap), {0, 0, overlap.w, overlap.h});
    // Document and scene coordinates agree here, as the left crop starts at (0, 0), so the same
    // rectangle cuts the undimmed original.
    const double truth = meanLum(*crop(*scene, overlap), {0, 0, overlap.w, overlap.h});
    EXPECT_NEAR(leftNow, rightNow, 3.0);
    EXPECT_LT(leftNow, truth);
    // With a true mean of 100 the right picture starts near 80. It must end above 83 and the left
    // one below 100, with at most 3 between them, so neither picture may simply be matched to the
    // other unchanged.
    EXPECT_GT(rightNow, truth * 0.8 + 3);
    c->undoStep();
    const auto right = std::static_pointer_cast<RasterLayer>(held->layers.back());
    EXPECT_FALSE(right->mask);
    EXPECT_FALSE(std::static_pointer_cast<RasterLayer>(held->layers.front())->mask);
}

TEST_F(LayerAlignment, TheFillGoesAboveTheLowestChosenLayerInTheSameStep) {
    scene = blockScene(600, 280);
    auto bottom = pictureLayer("Bottom", *crop(*scene, {0, 0, 300, 200}));
    lower = pictureLayer("Left", *crop(*scene, {0, 0, 200, 160}));
    // The two crops leave two strips of the 320 by 180 canvas uncovered: x 200 to 320 in the top
    // 20 rows, and x 0 to 120 in the bottom 20. These give the fill something to do.
    upper = pictureLayer("Right", *crop(*scene, {120, 20, 200, 160}), 120, 20);
    openLayers({bottom, lower, upper}, 320, 180);
    // Bottom would cover most of those strips if it were shown. It is also not chosen, so the fill
    // must go above Left and not above the lowest layer of the document.
    bottom->visible = false;
    chooseBoth();
    AutoAlign::blendLayers(*c, false, false, true);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), Words::autoBlend);
    ASSERT_EQ(held->layers.size(), 4u);
    // The list runs from the bottom up: Bottom is 0, Left is 1, the fill comes in at 2 and Right
    // moves up to 3.
    EXPECT_EQ(held->layers[2]->name, BlendMasks::filledName);
    EXPECT_EQ(held->active, held->layers[2]);
    c->undoStep();
    EXPECT_EQ(held->layers.size(), 3u);
}

// Photomerge from files

class PhotomergeWindow : public testfiles::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The queued answers and the record of alerts are shared by the whole program, so both are
        // emptied before and after a test to keep one test's leftovers from answering another's
        // alert.
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        scene = blockScene(600, 280);
    }
    void TearDown() override {
        BusySheet::waitForAll();
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        // lastPanorama points at an open document, so it is cleared before the documents are
        // closed. The runs are waited for before that, as one that finished later could still open
        // a window, and the folder goes last.
        PhotomergeKit::lastPanorama = nullptr;
        closeAllPictures();
        TempFolderTest::TearDown();
    }
    // PNG keeps pixels exactly, which the tests that compare layers with their crops bit by bit
    // depend on.
    fs::path png(const std::string& name, const Bitmap32& picture) {
        const fs::path file = dir / name;
        ImageFiles::save(picture, file, ImageFiles::pngType, 72, 100, 0xFFFFFFFFu, nullptr);
        return file;
    }
    fs::path broken(const std::string& name) {
        const fs::path file = dir / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk when the path is returned. The file exists and has a picture's name, but decoding
        // it fails.
        std::ofstream(file, std::ios::binary) << "not a picture";
        return file;
    }
    std::vector<fs::path> pair() {
        // The same crops as openPair uses, so a panorama that places them by shifts alone measures
        // 580 by 260.
        return {png("left.png", *crop(*scene, {0, 0, 360, 240})), png("right.png", *crop(*scene, {220, 20, 360, 240}))};
    }
    // The run to its end; the document it opened, or null.
    PictureDocument* merged(std::vector<fs::path> files, int64_t layout = 3, bool blend = true, bool fill = false) {
        PictureDocument* made = nullptr;
        int64_t calls = 0;
        // The callback writes to locals of this method, so the method must not return before the
        // run has ended. It has to come exactly once, with null when no panorama was made.
        Photomerge::merge(PhotomergeChoice{std::move(files), layout, blend, fill}, [&](PictureDocument* d) {
            made = d;
            ++calls;
        });
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // method that returns one.
        EXPECT_TRUE(BusySheet::waitForAll());
        EXPECT_EQ(calls, 1);
        return made;
    }
    static std::string statusOf(PictureDocument* d) {
        // A missing document or window gives an empty string, so a comparison fails with a
        // readable message instead of crashing the test.
        PictureWindowController* w = d ? d->pictureController() : nullptr;
        return w ? w->statusBar->message().toStdString() : std::string();
    }
    std::shared_ptr<Bitmap32> scene;
};

TEST_F(PhotomergeWindow, TwoFilesOpenAsANumberedUnsavedPanoramaOfMaskedLayers) {
    // The counter goes on from earlier tests, so names are worked out from its value now: starting
    // at 4, the two panoramas are numbered 5 and 6.
    const int64_t before = PhotomergeKit::panoramas;
    PictureDocument* first = merged(pair());
    ASSERT_TRUE(first);
    EXPECT_EQ(PhotomergeKit::lastPanorama, first);
    Document& d = *first->doc;
    EXPECT_EQ(d.name, "Untitled_Panorama" + std::to_string(before + 1));
    EXPECT_EQ(d.width(), 580);
    EXPECT_EQ(d.height(), 260);
    ASSERT_EQ(d.layers.size(), 2u);
    EXPECT_EQ(d.layers[0]->name, "left.png");
    EXPECT_EQ(d.layers[1]->name, "right.png");
    EXPECT_EQ(d.active, d.layers[1]);
    for (const LayerPtr& layer : d.layers) EXPECT_TRUE(layer->mask);
    // The merge is the document's first state and not a step on top of one, so there is nothing to
    // undo, yet the document counts as modified because it has not been saved.
    EXPECT_EQ(d.history().stateList().size(), 1u);
    EXPECT_EQ(d.history().undoTitle(), "");
    EXPECT_EQ(d.history().current()->title, Words::photomerge);
    EXPECT_TRUE(d.history().modified());
    EXPECT_FALSE(first->fileURL);

    PictureDocument* second = merged(pair(), 3, false);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->doc->name, "Untitled_Panorama" + std::to_string(before + 2));
    for (const LayerPtr& layer : second->doc->layers) EXPECT_FALSE(layer->mask);
}

TEST_F(PhotomergeWindow, AFailedRunUsesNoNumberAndSaysWhy) {
    const int64_t before = PhotomergeKit::panoramas;
    auto flat = std::make_shared<Bitmap32>(200, 200);
    flat->fill(0xFF808080u);
    // Queues one answer for the alert that ends this run. The alert's message is then found in
    // asked.
    UIAnswers::queued = {1};
    EXPECT_FALSE(merged({png("a.png", *crop(*scene, {0, 0, 200, 200})), png("b.png", *flat)}, 0));
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{Words::cannotLineUp});
    EXPECT_EQ(PhotomergeKit::panoramas, before);
    EXPECT_FALSE(PhotomergeKit::lastPanorama);

    // asked keeps growing, so it is emptied to make the next comparison see just the second run's
    // alert.
    UIAnswers::asked.clear();
    UIAnswers::queued = {1};
    // The unreadable file drops out and leaves one picture, so the run ends with the words for too
    // few pictures and not with those for a failed line-up.
    EXPECT_FALSE(merged({png("c.png", *flat), broken("d.png")}));
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{Words::tooFew});
    EXPECT_EQ(PhotomergeKit::panoramas, before);
}

TEST_F(PhotomergeWindow, CropsOfFaintGrainMergeAtTheirShifts) {
    // Four fifths of each crop overlaps the next; the grain has no corners to match.
    const auto grain = grainScene(700, 420, 7);
    const RectI crops[] = {{0, 0, 500, 400}, {100, 7, 500, 400}, {200, 13, 500, 400}};
    std::vector<fs::path> files;
    for (const RectI& r : crops)
        files.push_back(png("grain" + std::to_string(files.size()) + ".png", *crop(*grain, r)));
    // No answer is queued in this test, so an unexpected alert would wait for a click. The watch
    // closes it and keeps its words.
    AlertWatch alerts;
    PictureDocument* made = merged(files, 0, false);
    // Compared before the check on made, so that if the merge failed the report shows what the
    // alert said.
    EXPECT_EQ(alerts.seen, (std::vector<std::pair<std::string, std::string>>{}));
    ASSERT_TRUE(made);
    const Document& d = *made->doc;
    EXPECT_EQ(d.width(), 700);
    // The last crop ends furthest out: 200 + 500 = 700 across and 13 + 400 = 413 down, short of
    // the grain's own 420 rows.
    EXPECT_EQ(d.height(), 413);
    ASSERT_EQ(d.layers.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const RasterLayer* layer = d.layers[k]->as<RasterLayer>();
        ASSERT_TRUE(layer);
        // The crop's own pixels where it was cut from, on a canvas that starts where the grain does.
        EXPECT_EQ(layer->pixels->bounds(), crops[k]) << k;
        // Equality of every pixel means the layers were moved by whole pixels and not resampled or
        // levelled, which is why this merge runs without blending.
        EXPECT_EQ(layer->pixels->readRect(crops[k])->pixels(), crop(*grain, crops[k])->pixels()) << k;
    }
}

TEST_F(PhotomergeWindow, PicturesWithNoDetailsInCommonAreRefusedInThoseWords) {
    const int64_t before = PhotomergeKit::panoramas;
    AlertWatch alerts;
    // The two scenes differ in the last argument, so neither holds a piece of the other. With no
    // queued answer the real alert comes up, and the watch can check its informative text, which
    // asked does not show.
    EXPECT_FALSE(merged({png("a.png", *grainScene(300, 200, 1)), png("b.png", *grainScene(300, 200, 2))}, 0));
    EXPECT_EQ(alerts.seen, (std::vector<std::pair<std::string, std::string>>{
                               {"Photomerge could not line these pictures up.",
                                "No details in common were found between these pictures."}}));
    EXPECT_EQ(PhotomergeKit::panoramas, before);
}

TEST_F(PhotomergeWindow, AnUnreadableFileIsNamedOnTheFrontWindowElseOnThePanoramas) {
    std::vector<fs::path> files = pair();
    // Put between the two good files, so leaving it out must not disturb the files on either side
    // of it.
    files.insert(files.begin() + 1, broken("broken.png"));
    PictureDocument* alone = merged(files);
    ASSERT_TRUE(alone);
    EXPECT_EQ(statusOf(alone), "Left out, as they could not be read: broken.png.");
    EXPECT_EQ(alone->doc->layers.size(), 2u);

    // Overwrites the first message, so finding it again below proves that the second run wrote to
    // this window.
    alone->pictureController()->toast("Before", true);
    PictureDocument* again = merged(files);
    ASSERT_TRUE(again);
    // The first panorama was the front window when the files were read.
    EXPECT_EQ(statusOf(alone), "Left out, as they could not be read: broken.png.");
    EXPECT_NE(statusOf(again), "Left out, as they could not be read: broken.png.");
}

TEST_F(PhotomergeWindow, StopWhileBlendingStillOpensThePanoramaWithoutMasks) {
    PictureDocument* made = nullptr;
    Photomerge::merge(PhotomergeChoice{pair(), 3, true, false}, [&](PictureDocument* d) { made = d; });
    // By the time this sheet is up, lining up has finished. Stopping here gives up just the blend,
    // so the callback still receives a document.
    ASSERT_TRUE(waitForSheet(Words::blending));
    BusySheet::current->stopClicked();
    ASSERT_TRUE(BusySheet::waitForAll());
    ASSERT_TRUE(made);
    ASSERT_EQ(made->doc->layers.size(), 2u);
    for (const LayerPtr& layer : made->doc->layers) EXPECT_FALSE(layer->mask);
}

TEST_F(PhotomergeWindow, StopWhileLiningUpOpensNothing) {
    const int64_t before = PhotomergeKit::panoramas;
    int64_t calls = 0;
    Photomerge::merge(PhotomergeChoice{pair(), 0, true, false}, [&](PictureDocument* d) {
        // A stopped line-up still reports back, once and with null, so a caller waiting for the
        // callback is not left hanging.
        EXPECT_FALSE(d);
        ++calls;
    });
    ASSERT_TRUE(waitForSheet(Words::liningUp));
    BusySheet::current->stopClicked();
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(PhotomergeKit::panoramas, before);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(PhotomergeWindow, TheFillRunsWithNoPictureWindowOpen) {
    // Pictures that leave see-through corners once placed.
    PictureDocument* made = merged(pair(), 3, true, true);
    ASSERT_TRUE(made);
    Document& d = *made->doc;
    ASSERT_EQ(d.layers.size(), 3u);
    EXPECT_EQ(d.layers[2]->name, BlendMasks::filledName);
    // The fill belongs to the panorama's first state and adds no step of its own.
    EXPECT_EQ(d.history().stateList().size(), 1u);
}

TEST_F(PhotomergeWindow, TheMenuItemAnswersWithNoPictureOpen) {
    bool shown = false;
    UIAnswers::prepared<PhotomergeDialog::Prepare>() = [&](PhotomergeDialog::Form& form) {
        shown = true;
        form.cancel();
    };
    EXPECT_TRUE(Commands::perform(nullptr, CommandInfo{"photomerge:", 0, {}}));
    // Cleared here because the hook refers to the local shown and this fixture's TearDown does not
    // reset it.
    UIAnswers::prepared<PhotomergeDialog::Prepare>() = nullptr;
    EXPECT_TRUE(shown);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

} // namespace
