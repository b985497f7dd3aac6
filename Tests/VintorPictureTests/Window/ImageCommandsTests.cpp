// The Image menu's whole-picture commands through a real window.

#include "TestHosts.hpp"
#include "RecordingAction.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Edit/Grayscale.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Retouch/Heal.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/SizeDialogs.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/Artboards.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Window/ImageCommands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/RootView.hpp"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <cmath>

namespace vintor::AppTests {

namespace {

// A picture whose pixel at (x, y) tells where it is: opaque, red from x, green from y.
uint32_t imageCmdMark(int64_t x, int64_t y) { return Px::rgb(int(x * 255 / 400), int(y * 255 / 300), 90); }

// The marks are scaled for 400 x 300, so neighbours can share one: columns 0 and 1 both have red
// 0, column 2 has red 1. A shift by one pixel may therefore show only when whole pictures are
// compared.
std::shared_ptr<RasterLayer> imageCmdPhoto(int64_t w, int64_t h) { return paintedLayer(w, h, imageCmdMark); }

// The same picture as a bare document, for what the engine's operations give.
std::shared_ptr<Document> imageCmdReference(int64_t w, int64_t h) {
    auto doc = std::make_shared<Document>(w, h);
    doc->layers = {imageCmdPhoto(w, h)};
    doc->active = doc->layers.back();
    return doc;
}

// The front layer must be a raster layer, as the cast is not checked. Only the canvas area is
// read, so pixels kept outside it play no part in a comparison.
std::vector<uint32_t> imageCmdPixels(const Document& doc) {
    const auto& layer = static_cast<const RasterLayer&>(*doc.layers.front());
    return layer.pixels->readRect(doc.canvas())->pixels();
}

// Runs menu commands with their dialogs answered in advance: UIAnswers::queued holds the answers
// of the sheets, typed the text for number prompts. Action recording is on from the start, so a
// test can compare the undo steps with the recorded ones.
class ImageCommandsWindow : public ToolWindowTest {
protected:
    void SetUp() override {
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        recording.start();
        UIAnswers::prepared<NumberDialog::Prepare>() = [this](NumberDialog::Form& form) {
            // The proposed text is read before answerNext gets the form, since the answer may
            // replace it.
            proposed.push_back(form.field->text().toStdString());
            AppTests::answerNext(form, typed);
        };
    }
    void TearDown() override {
        // The hook captures this fixture, so it has to go before the fixture does.
        UIAnswers::prepared<NumberDialog::Prepare>() = nullptr;
        recording.stop();
        UIAnswers::queued.clear();
        ToolWindowTest::TearDown();
    }

    void openPhoto(int64_t w = 400, int64_t h = 300) { openLayers({imageCmdPhoto(w, h)}, w, h); }
    // Goes through the same entry as a menu choice. The result tells that the command was handled,
    // not that it changed anything: a crop without a selection also returns true.
    bool run(const std::string& action) { return Commands::perform(c, CommandInfo{action, 0, {}}); }
    // A reference to the recorder's own list, so clearing it empties the recording.
    std::vector<ActionStepPtr>& recorded() { return recording.steps(); }

    // Declared before the other members, so it is destroyed after them.
    UserStoreSandbox sandbox;
    // Left empty, the number prompt is cancelled.
    std::vector<std::string> typed;
    // What each number prompt showed when it opened, in order.
    std::vector<std::string> proposed;

    RecordingAction recording;
};

} // namespace

TEST_F(ImageCommandsWindow, TurnsAndFlipsMatchTheEngineAsOneTitledStep) {
    struct Case {
        const char* action;
        int64_t degrees; // 0: a flip
        bool horizontal;
        const char* title;
    };
    // The engine counts its degrees clockwise, so the counterclockwise quarter turn is 270.
    for (const Case& k : {Case{"rotate90CW:", 90, false, "Rotate Image"}, Case{"rotate90CCW:", 270, false, "Rotate Image"},
                          Case{"rotate180:", 180, false, "Rotate Image"}, Case{"flipCanvasH:", 0, true, "Flip Canvas"},
                          Case{"flipCanvasV:", 0, false, "Flip Canvas"}}) {
        SCOPED_TRACE(k.action);
        // The sides differ, so a quarter turn must also swap width and height, to 30 x 40.
        openPhoto(40, 30);
        auto ref = imageCmdReference(40, 30);
        if (k.degrees) DocOps::rotate(*ref, k.degrees);
        else DocOps::flip(*ref, k.horizontal);
        ASSERT_TRUE(run(k.action));
        EXPECT_EQ(held->width(), ref->width());
        EXPECT_EQ(held->height(), ref->height());
        EXPECT_EQ(imageCmdPixels(*held), imageCmdPixels(*ref));
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(held->history().undoTitle(), k.title);
        closeAllPictures();
    }
}

TEST_F(ImageCommandsWindow, CropToSelectionAndItsRefusal) {
    openPhoto();
    ASSERT_TRUE(run("cropToSelection:"));
    EXPECT_EQ(message(), "Select an area to crop to.");
    EXPECT_EQ(steps(), 0);
    c->setSelection(Select::ellipse(400, 300, 10, 20, 100, 50, true), "Elliptical Marquee");
    // Copied before the crop, which drops the selection.
    const RectI bounds = held->selection->bounds();
    ASSERT_TRUE(run("cropToSelection:"));
    EXPECT_EQ(held->canvas(), RectI(0, 0, bounds.w, bounds.h));
    EXPECT_FALSE(held->selection);
    EXPECT_EQ(held->history().undoTitle(), "Crop");
    // The corner of the bounds lies outside the ellipse itself, yet keeps its picture pixel: the
    // crop takes the bounding rectangle and does not clear what was unselected.
    EXPECT_EQ(activePixels().get(0, 0), imageCmdMark(bounds.x, bounds.y));
}

TEST_F(ImageCommandsWindow, TrimShrinksToTheContentOrSaysThereIsNothing) {
    // An opaque picture and an empty one have no transparent edge.
    openPhoto(40, 30);
    ASSERT_TRUE(run("trim:"));
    EXPECT_EQ(message(), "There are no transparent edges to trim.");
    EXPECT_EQ(steps(), 0);
    closeAllPictures();
    openLayers({}, 40, 30);
    ASSERT_TRUE(run("trim:"));
    EXPECT_EQ(message(), "There are no transparent edges to trim.");
    EXPECT_EQ(steps(), 0);
    // Painted straight into the tiles without a history step. The 10 x 4 block at (5, 6) then
    // becomes the whole canvas.
    activePixels().fill(RectI(5, 6, 10, 4), 0xFF112233);
    ASSERT_TRUE(run("trim:"));
    EXPECT_EQ(held->canvas(), RectI(0, 0, 10, 4));
    EXPECT_EQ(held->history().undoTitle(), "Trim");
}

TEST_F(ImageCommandsWindow, StraightenFoldsTheLineIntoATurnAndCropsTheCorners) {
    struct Case {
        double line, turn;
    };
    // A line nearer to level is turned level, by minus its angle: 30 gives -30. One nearer to
    // upright is turned upright, by 90 minus its angle: 60 gives 30. Both 45 and -45 end at a turn
    // of 45.
    for (const Case& k : {Case{30, -30}, Case{60, 30}, Case{45, 45}, Case{-45, 45}, Case{10, -10}}) {
        SCOPED_TRACE(k.line);
        openPhoto();
        auto ref = imageCmdReference(400, 300);
        // The reference takes two engine operations, a turn at the same canvas size and then a
        // crop to the inscribed rectangle. The window must give the same pixels in a single step.
        DocOps::rotateAny(*ref, k.turn, false);
        DocOps::setCanvas(*ref, DocOps::inscribed(400, 300, k.turn), false);
        c->straighten(k.line, false, false);
        EXPECT_EQ(held->canvas(), ref->canvas());
        EXPECT_EQ(imageCmdPixels(*held), imageCmdPixels(*ref));
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(held->history().undoTitle(), "Straighten");
        closeAllPictures();
    }
    // The worked case: at 10 degrees the rectangle (19, 30, 363, 240) of the turned picture stays.
    EXPECT_EQ(DocOps::inscribed(400, 300, -10), RectI(19, 30, 363, 240));
}

TEST_F(ImageCommandsWindow, StraightenOfALevelLineChangesNothing) {
    openPhoto(40, 30);
    // A line drawn from right to left is level at 180 degrees, and 0.004 off that is too little to
    // turn. The message has to come even with the filling asked for.
    c->straighten(180.004, true, false);
    EXPECT_EQ(message(), "That line is already level.");
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(held->width(), 40);
}

TEST_F(ImageCommandsWindow, ContentAwareStraightenFillsTheCornersAndTakesNoInputMeanwhile) {
    openPhoto(120, 80);
    // Returns while the fill is still running, so the checks below see the window in the middle of
    // the job.
    c->straighten(10, true, false);
    // The document is already turned: nothing may reach it until the job ends.
    EXPECT_TRUE(c->busy);
    EXPECT_FALSE(c->root->isEnabled());
    EXPECT_FALSE(Commands::validate(c, CommandInfo{"selectAll:", 0, {}}, nullptr));
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_TRUE(c->root->isEnabled());
    // The canvas keeps its size here, while the straighten without filling crops it.
    EXPECT_EQ(held->canvas(), RectI(0, 0, 120, 80));
    // The turn by 10 degrees leaves the four corners empty, so opaque pixels there come from the
    // fill.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{119, 0}, std::pair{0, 79}, std::pair{119, 79}})
        EXPECT_EQ(Px::a(activePixels().get(x, y)), 255) << x << "," << y;
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Straighten");
}

TEST_F(ImageCommandsWindow, ContentAwareStraightenSynthesizesStripesIntoTheCorners) {
    // Diagonal stripes of three colours, 8 pixels wide.
    const uint32_t colours[3] = {Px::rgb(200, 60, 40), Px::rgb(240, 220, 120), Px::rgb(40, 90, 160)};
    // Colour changes every 8 steps of x + y and repeats after 24: at (5, 6) the sum 11 gives
    // stripe 1.
    const auto stripes = [&](int64_t x, int64_t y) { return colours[((x + y) / 8) % 3]; };
    openLayers({paintedLayer(120, 80, stripes)}, 120, 80);
    c->straighten(10, true, false);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(held->history().undoTitle(), "Straighten");

    // The same turn and holes through the engine: the corners are its synthesis, seed 1.
    auto ref = std::make_shared<Document>(120, 80);
    ref->layers = {paintedLayer(120, 80, stripes)};
    DocOps::rotateAny(*ref, -10, false);
    const auto turned = as<RasterLayer>(ref->layers.front())->pixels->readRect(RectI(0, 0, 120, 80));
    std::vector<uint8_t> hole;
    // The holes come as one byte per pixel, row after row and 120 wide, with non-zero for a pixel
    // to fill.
    ASSERT_TRUE(ImageMenu::straightenHoles(120, 80, -10, hole));
    // The fixed seed makes the synthesis repeatable, which is what lets the next line ask for
    // identical pixels.
    const auto filled = Heal::fill(*turned, hole, nullptr, 1, CancelToken(), {});
    EXPECT_EQ(activePixels().readRect(RectI(0, 0, 120, 80))->pixels(), filled->pixels());

    // Texture, not a smear: the top-left corner holds more than one stripe colour,
    // and most of its pixels are close to one of them.
    int near[3] = {0, 0, 0};
    int holes = 0;
    for (int64_t y = 0; y < 80; ++y)
        for (int64_t x = 0; x < 40; ++x) {
            // Keeps the holes within the triangle x + y <= 40, which is the top-left corner alone.
            if (!hole[size_t(y * 120 + x)] || x + y > 40) continue;
            ++holes;
            const uint32_t p = filled->px[y * 120 + x];
            // A pixel is near a stripe when its channel differences add up to less than 30. The
            // stripe colours are at least 280 apart by that measure, so no pixel counts for two of
            // them and the three counts add up to at most the number of holes.
            for (int k = 0; k < 3; ++k)
                if (std::abs(Px::r(p) - Px::r(colours[k])) + std::abs(Px::g(p) - Px::g(colours[k])) +
                        std::abs(Px::b(p) - Px::b(colours[k])) < 30)
                    ++near[k];
        }
    // Enough pixels for the shares below to mean something.
    ASSERT_GT(holes, 100);
    // At least two of the stripe colours must appear, with 10 pixels or more each; a single
    // smeared colour would fail here.
    EXPECT_GE(std::count_if(near, near + 3, [](int k) { return k >= 10; }), 2);
    EXPECT_GT(near[0] + near[1] + near[2], holes * 7 / 10);
}

TEST_F(ImageCommandsWindow, ContentAwareStraightenWithNothingToFillCommitsAtOnce) {
    openPhoto(120, 80);
    // One clear pixel is the only difference from the opaque picture that starts a fill job. With
    // it the straighten is finished on return, and the corner stays clear.
    activePixels().set(0, 0, 0);
    c->straighten(10, true, false);
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(Px::a(activePixels().get(0, 0)), 0);
}

TEST_F(ImageCommandsWindow, AStoppedStraightenIsRevertedWithItsMessage) {
    openPhoto(120, 80);
    // Taken before the call, because straighten turns the document at once and fills it
    // afterwards. The cancel has to undo that turn.
    const auto before = imageCmdPixels(*held);
    c->straighten(10, true, false);
    ASSERT_TRUE(BusySheet::current);
    BusySheet::current->stopClicked();
    // The stop button does not end the test's wait: the job still has to wind up before the
    // message and the reverted pixels can be checked.
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(message(), "Straighten was cancelled.");
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(imageCmdPixels(*held), before);
    EXPECT_FALSE(c->busy);
    EXPECT_TRUE(c->root->isEnabled());
}

TEST_F(ImageCommandsWindow, GrayscaleAddsOneBlackAndWhiteLayerWhenColourCouldComeBack) {
    auto adjust = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("brightness"));
    // The adjustment lies above the photo. Grey pixels alone are not enough under it, so one black
    // and white layer goes on top of the stack.
    openLayers({imageCmdPhoto(40, 30), adjust}, 40, 30);
    const LayerPtr active = held->active;
    ASSERT_TRUE(run("toGrayscale:"));
    ASSERT_EQ(held->layers.size(), 3u);
    const auto* bw = dynamic_cast<const AdjustmentLayer*>(held->layers.back().get());
    ASSERT_TRUE(bw);
    EXPECT_EQ(bw->adjust->kind, "bw");
    EXPECT_EQ(bw->name, "Grayscale");
    // The added layer must not become the active one.
    EXPECT_EQ(held->active, active);
    const auto& photo = static_cast<const RasterLayer&>(*held->layers.front());
    const uint32_t was = imageCmdMark(7, 9);
    // The photo's own pixels turn grey as well; the added layer does not stand in for that.
    EXPECT_EQ(photo.pixels->get(7, 9), DocOps::grey(was));
    EXPECT_EQ(held->history().undoTitle(), "Grayscale");
    // Again: still one, and still a step.
    ASSERT_TRUE(run("toGrayscale:"));
    EXPECT_EQ(held->layers.size(), 3u);
    EXPECT_EQ(steps(), 2);
    // Undo finds the colours it kept.
    c->undoStep();
    c->undoStep();
    EXPECT_EQ(static_cast<const RasterLayer&>(*held->layers.front()).pixels->get(7, 9), was);
}

TEST_F(ImageCommandsWindow, GrayscaleOfPlainPixelsAddsNoLayer) {
    openPhoto(40, 30);
    // With a single raster layer and no adjustment above it, converting the pixels is enough, but
    // it still counts as a step.
    ASSERT_TRUE(run("toGrayscale:"));
    EXPECT_EQ(held->layers.size(), 1u);
    EXPECT_EQ(steps(), 1);
}

// Every whole-picture command leaves texts and shapes drawn from their changed
// settings: sharp at twice the size, whole again after a crop, not resampled.
TEST_F(ImageCommandsWindow, TextsAndShapesAreDrawnAgainFromTheirSettings) {
    struct Case {
        const char* action;
        std::vector<int64_t> answers;
        std::vector<std::string> typed;
    };
    // The first answer is the button, 0 to accept, followed by the new width and height. For the
    // canvas size the last one is the anchor cell, 4 being the centre.
    const Case cases[] = {{"imageSize:", {0, 800, 600, 1}, {}}, {"canvasSize:", {0, 500, 400, 4}, {}},
                          {"rotate90CW:", {}, {}},                {"flipCanvasH:", {}, {}},
                          {"rotateArbitrary:", {}, {"30"}},      {"cropToSelection:", {}, {}},
                          {"toGrayscale:", {}, {}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.action);
        auto text = std::make_shared<TextLayer>();
        text->text->text = "Sharp";
        text->text->size = 40;
        text->text->x = 60, text->text->y = 120;
        text->text->color = 0xFFE02020;
        // Drawn before the picture opens, so the layer starts with pixels that match its settings.
        Vector::render(*text);
        auto shape = std::make_shared<ShapeLayer>();
        shape->shape->kind = ShapeKind::ellipse;
        shape->shape->x = 200, shape->shape->y = 150, shape->shape->w = 120, shape->shape->h = 80;
        shape->shape->fill = 0xFF2040E0;
        Vector::render(*shape);
        openLayers({imageCmdPhoto(400, 300), shape, text}, 400, 300);
        // The crop cuts through the word and the ellipse.
        held->selection = Select::rect(400, 300, RectI(90, 0, 200, 300));
        // Both kinds of answers are replaced for each case, so nothing left over from the last
        // command can reach the next dialog.
        UIAnswers::queued.assign(k.answers.begin(), k.answers.end());
        typed = k.typed;
        ASSERT_TRUE(run(k.action));
        ASSERT_EQ(steps(), 1);
        EXPECT_TRUE(drawnFromSettings(*text));
        EXPECT_TRUE(drawnFromSettings(*shape));
        if (std::string(k.action) == "imageSize:") {
            // The width goes from 400 to 800, so the settings double: text size 40 to 80, shape
            // width 120 to 240.
            EXPECT_EQ(text->text->size, 80);
            EXPECT_EQ(shape->shape->w, 240);
        }
        if (std::string(k.action) == "cropToSelection:") {
            // The text starts at x = 60 and the crop at 90, so it now begins about 30 pixels left
            // of the canvas. Its pixels out there are kept rather than cut off.
            EXPECT_LT(text->pixels->bounds().x, 0);
        }
        if (std::string(k.action) == "toGrayscale:") {
            // The colour setting has to turn grey too, or the next drawing from the settings would
            // bring the red back.
            EXPECT_EQ(text->text->color, DocOps::grey(0xFFE02020));
        }
        closeAllPictures();
    }
}

TEST_F(ImageCommandsWindow, ImageSizeAtTheSameSizeMakesNoStepAndRecordsNothing) {
    openPhoto(40, 30);
    // Accepted with the size the picture already has, which must leave both the history and the
    // recording alone.
    UIAnswers::queued = {0, 40, 30, 0};
    ASSERT_TRUE(run("imageSize:"));
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(recorded().empty());
    UIAnswers::queued = {0, 80, 60, 1};
    ASSERT_TRUE(run("imageSize:"));
    EXPECT_EQ(held->canvas(), RectI(0, 0, 80, 60));
    EXPECT_EQ(held->history().undoTitle(), "Image Size");
    ASSERT_EQ(recorded().size(), 1u);
    const ActionStep& p = *recorded()[0];
    EXPECT_EQ(p.kind, "imagesize");
    EXPECT_EQ(JRead::integer(param(p, "w")), 80);
    EXPECT_EQ(JRead::integer(param(p, "h")), 60);
    EXPECT_EQ(JRead::string(param(p, "q")), "Lanczos");
    EXPECT_EQ(JRead::boolean(param(p, "keep")), true);
    // Cancel changes nothing; too big a picture is refused.
    UIAnswers::queued = {1};
    ASSERT_TRUE(run("imageSize:"));
    // The refusal is told, then the dialog asks again (and is cancelled).
    UIAnswers::queued = {0, 30'000, 30'000, 0, 0, 1};
    ASSERT_TRUE(run("imageSize:"));
    // Guards the index size() - 2 below.
    ASSERT_GE(UIAnswers::asked.size(), 2u);
    EXPECT_EQ(UIAnswers::asked[UIAnswers::asked.size() - 2], "Please check the numbers.");
    EXPECT_EQ(UIAnswers::asked.back(), "Image Size");
    EXPECT_EQ(steps(), 1);
}

TEST_F(ImageCommandsWindow, CanvasSizeAnchorsAndRecordsTheAnchorFractions) {
    struct Case {
        int64_t cell;
        RectI rect;
        double ax, ay;
    };
    // The rectangle is the new canvas in the old picture's coordinates. Growing 400 x 300 to 500 x
    // 400 adds 100 each way: cell 0 puts it all right and below, cell 4 splits it into 50 and 50,
    // cell 8 puts it all left and above.
    for (const Case& k : {Case{4, RectI(-50, -50, 500, 400), 0.5, 0.5}, Case{0, RectI(0, 0, 500, 400), 0, 0},
                          Case{8, RectI(-100, -100, 500, 400), 1, 1}}) {
        SCOPED_TRACE(k.cell);
        EXPECT_EQ(SizeDialogs::anchored(400, 300, 500, 400, k.cell), k.rect);
        openPhoto();
        // The recording runs on across the windows of this loop, so it is emptied for each case.
        recorded().clear();
        UIAnswers::queued = {0, 500, 400, k.cell};
        ASSERT_TRUE(run("canvasSize:"));
        EXPECT_EQ(held->canvas(), RectI(0, 0, 500, 400));
        // The old top-left pixel moves by the negated origin, to (50, 50) for the centre cell.
        EXPECT_EQ(activePixels().get(-k.rect.x, -k.rect.y), imageCmdMark(0, 0));
        EXPECT_EQ(held->history().undoTitle(), "Canvas Size");
        ASSERT_EQ(recorded().size(), 1u);
        const ActionStep& p = *recorded()[0];
        EXPECT_EQ(JRead::integer(param(p, "x")), k.rect.x);
        EXPECT_EQ(JRead::integer(param(p, "y")), k.rect.y);
        // The fractions tell which share of the growth goes to the left and the top: 0 none, 0.5
        // half, 1 all of it.
        EXPECT_EQ(JRead::real(param(p, "ax")), k.ax);
        EXPECT_EQ(JRead::real(param(p, "ay")), k.ay);
        closeAllPictures();
    }
    // The same size is still a step.
    openPhoto(40, 30);
    UIAnswers::queued = {0, 40, 30, 4};
    ASSERT_TRUE(run("canvasSize:"));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Canvas Size");
}

TEST_F(ImageCommandsWindow, ANewPictureSizeKeepsTheViewsZoomUnlessThePictureNoLongerFits) {
    openPhoto(800, 600);
    QWidget* window = c->window;
    ASSERT_NE(window, nullptr);
    window->resize(1400, 1000);
    // Lets the resize take effect before the canvas size is read.
    settle();
    c->canvas->setZoom(0.5);
    ASSERT_GT(c->canvas->width(), 500);
    ASSERT_GT(c->canvas->height(), 400);
    struct Case {
        const char* what;
        const char* action;
        std::vector<int64_t> answers;
        // Zero stands for a picture fitted to the view, checked by its size instead of a fixed
        // zoom.
        double zoom;
    };
    // Zoom counts device pixels: the canvas draws 2 a point offscreen as on a dense screen.
    const double points = c->canvas->devicePixelRatioF();
    const Case cases[] = {
        {"Image Size 800 to 400", "imageSize:", {0, 400, 300, 1}, 0.5},
        {"Canvas Size back to 800", "canvasSize:", {0, 800, 600, 4}, 0.5},
        {"undone", "undoStep:", {}, 0.5},
        {"Canvas Size past the view", "canvasSize:", {0, 4000, 3000, 4}, 0},
    };
    // The cases build on one another in a single window: 800 to 400, back to 800, the undo to 400
    // again, then 4000. Their order matters.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        UIAnswers::queued.assign(k.answers.begin(), k.answers.end());
        ASSERT_TRUE(run(k.action));
        settle();
        if (k.zoom > 0) {
            EXPECT_EQ(c->canvas->zoom(), k.zoom);
        } else {
            // Fitted: the whole picture inside the view's margin, across it on one side.
            const double w = 4000 * c->canvas->zoom() / points, h = 3000 * c->canvas->zoom() / points;
            EXPECT_LE(w, c->canvas->width() - 48 + 1e-9);
            EXPECT_LE(h, c->canvas->height() - 48 + 1e-9);
            // At least one side must fill its room to 99 percent; a picture shrunk further than
            // needed would pass the two limits above.
            EXPECT_GT(std::max(w / (c->canvas->width() - 48), h / (c->canvas->height() - 48)), 0.99);
        }
        // Centred in the view.
        const QRectF shown = c->canvas->toView(held->canvas());
        EXPECT_NEAR(shown.center().x(), c->canvas->width() / 2.0, 1);
        EXPECT_NEAR(shown.center().y(), c->canvas->height() / 2.0, 1);
    }
}

TEST_F(ImageCommandsWindow, RecordingOffRecordsNoStep) {
    // The fixture started the recording. The command must still make its undo step without it.
    recording.stop();
    openPhoto(40, 30);
    UIAnswers::queued = {0, 50, 30, 4};
    ASSERT_TRUE(run("canvasSize:"));
    EXPECT_EQ(steps(), 1);
    EXPECT_TRUE(recorded().empty());
}

TEST_F(ImageCommandsWindow, RotateCanvasGrowsTheCanvasAndIgnoresTinyAngles) {
    openPhoto();
    // Too small an angle to turn by, so the accepted prompt makes no step.
    typed = {"0.004"};
    ASSERT_TRUE(run("rotateArbitrary:"));
    EXPECT_EQ(steps(), 0);
    typed = {"30"};
    ASSERT_TRUE(run("rotateArbitrary:"));
    // The turned picture needs 400 cos 30 + 300 sin 30 = 496.4 across and 400 sin 30 + 300 cos 30
    // = 459.8 down, both rounded up to whole pixels.
    EXPECT_EQ(held->canvas(), RectI(0, 0, 497, 460));
    EXPECT_EQ(held->history().undoTitle(), "Rotate Canvas");
    // The angle typed last is remembered in the settings.
    EXPECT_EQ(UserDefaults::standard().number("rotate.angle"), 30);
}

TEST_F(ImageCommandsWindow, RotateCanvasProposesTheRulersTurnKeptInMemoryInSelfCheckMode) {
    openPhoto();
    auto ruler = toolOf<RulerTool>(Tools::ruler);
    ASSERT_TRUE(ruler);
    c->selectTool(ruler.get());
    // A line about 11.31 degrees below level: its levelling turn is -11.31.
    auto at = [&](double x, double y) {
        PointerInfo p;
        p.doc = {x, y};
        // The view position is worked out from the window's own zoom and scroll, so that it agrees
        // with the document position.
        p.view = c->toView(p.doc);
        return p;
    };
    ruler->down(at(10, 10));
    ruler->move(at(110, 30), true);
    ruler->up(at(110, 30));
    ASSERT_TRUE(ruler->turn());
    // Kept so that the arguments can be put back once the command has run.
    const std::vector<std::string> arguments = SelfCheck::arguments();
    SelfCheck::setArguments({"vintor", "--shot"});
    UserDefaults::keepInMemory(true);
    ASSERT_TRUE(run("rotateArbitrary:")); // cancelled at the prompt
    SelfCheck::setArguments(arguments);
    UserDefaults::keepInMemory(false);
    ASSERT_EQ(proposed.size(), 1u);
    // The ruler's turn, atan(20 / 100) = 11.31 degrees, is negated and shown with two decimals.
    EXPECT_EQ(proposed[0], "-11.31");
    // The user's own store never saw it.
    EXPECT_FALSE(UserDefaults::standard().number("rotate.angle"));
    // Asks the settings file through a second store, besides the live one checked above.
    EXPECT_FALSE(UserDefaults(UserDefaults::standardFile()).number("rotate.angle"));
    EXPECT_EQ(steps(), 0);
}

TEST_F(ImageCommandsWindow, ArtboardsAreGroupsWithAnArtboardFrameAtAnyDepth) {
    auto board = std::make_shared<GroupLayer>();
    board->frame = std::make_shared<FrameSpec>();
    board->frame->artboard = true;
    auto inner = std::make_shared<GroupLayer>();
    inner->frame = std::make_shared<FrameSpec>();
    inner->frame->artboard = true;
    auto plainFrame = std::make_shared<GroupLayer>();
    plainFrame->frame = std::make_shared<FrameSpec>();
    board->children = {inner, plainFrame};
    // A collapsed group must be searched all the same.
    board->expanded = false;
    // An artboard frame on a raster layer does not make it an artboard, since only groups count.
    auto framedPixels = std::make_shared<RasterLayer>();
    framedPixels->frame = std::make_shared<FrameSpec>();
    framedPixels->frame->artboard = true;
    openLayers({framedPixels, board}, 40, 30);
    const auto boards = Artboards::all(*held);
    ASSERT_EQ(boards.size(), 2u);
    // The outer board comes before the one inside it. The group whose frame is not marked as an
    // artboard is left out.
    EXPECT_EQ(boards[0], board);
    EXPECT_EQ(boards[1], inner);
}

} // namespace vintor::AppTests
