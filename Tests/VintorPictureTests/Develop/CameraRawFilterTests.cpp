// Filter > Camera Raw Filter through a real window: the develop window as a
// sheet on the layer's pixels, answered through its session, and the layer
// developed at full size as one step.

#include "RecordingAction.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Core/MemoryBudget.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/Develop/DevelopPanels.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Window/CameraRawCommand.hpp"
#include "VintorPicture/Window/FilterCommands.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPlatform/Memory.hpp"

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace vintor::AppTests {

namespace {

// The colour follows from the position, so a pixel written to the wrong place shows up in an exact
// comparison. Pixel (10, 10) gets red 40 + 30 = 70, green 30 + 70 = 100 and blue 60 + 20 = 80. On
// a 40 x 20 picture neither 3x nor 7y reaches its modulus, so no two pixels share a colour.
uint32_t rawMark(int64_t x, int64_t y) {
    return Px::rgb(int(40 + x * 3 % 150), int(30 + y * 7 % 160), int(60 + (x + y) % 120));
}

// Each test runs with an action recording going, so it can check what a command records as well as
// what it does to the pixels and the history.
class CameraRawFilterTest : public ToolWindowTest {
protected:
    void SetUp() override { recording.start(); }
    // The order matters. An open session is cancelled first, also after a failed ASSERT has left a
    // test early, then any running develop is waited for and its events are handled. Only then are
    // the memory figure and the recording put back and the base class's own clean-up run.
    void TearDown() override {
        if (DevelopWindow::current) DevelopWindow::current->session->finish(false);
        BusySheet::waitForAll();
        settle();
        platform::setPhysicalMemoryForTesting(0);
        recording.stop();
        ToolWindowTest::TearDown();
    }
    // The layer is exactly as big as the canvas, so tests that need pixels beyond it must build
    // their own layer.
    void openPhoto(int64_t w = 40, int64_t h = 20) { openLayers({paintedLayer(w, h, rawMark)}, w, h); }
    // The rectangle is in canvas coordinates and may start below zero. The bitmap that comes back
    // is indexed from the rectangle's own corner.
    std::shared_ptr<Bitmap32> read(const RectI& r) { return activePixels().readRect(r); }

    // Runs the command; the develop window it opened, or none.
    DevelopWindow* run() {
        FilterMenu::cameraRawFilter(*c);
        // This is a bare pointer, of use only until the session finishes and the window goes.
        // Callers check it for null first, as a refused command opens nothing.
        return DevelopWindow::current.data();
    }
    // OK with the exposure raised a stop; the settings developed.
    std::shared_ptr<DevelopSettings> brighten(DevelopWindow& window) {
        window.session->set("Exposure", 1);
        // Copied before finish, because the window and its session cannot be counted on
        // afterwards.
        auto chosen = window.session->s->clone();
        window.session->finish(true);
        // An EXPECT and not an ASSERT, since the ASSERT macros return without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE(BusySheet::waitForAll());
        settle();
        return chosen;
    }
    // The saved pixels of rect developed as the command develops them.
    static std::shared_ptr<Bitmap32> developedAs(const Bitmap32& saved, const DevelopSettings& settings) {
        // The source wants shared ownership of its bitmap and the caller only lends a reference,
        // so it gets a copy.
        const DevelopSource src(std::shared_ptr<const Bitmap32>(saved.clone()));
        // The context is worked out from these same pixels, and haze and diagonal depend on them.
        // The caller must therefore pass exactly the rectangle the command took; a larger one
        // could give other colours even where the two overlap.
        return Develop::render(src.region(RectI(0, 0, src.w, src.h)), settings, Develop::context(src));
    }

    // Started in SetUp and stopped in TearDown, so its steps cover the whole test, including all
    // the cases of a test that loops.
    RecordingAction recording;
};

TEST_F(CameraRawFilterTest, TheDevelopWindowOpensAsASheetOnThePicture) {
    openPhoto();
    DevelopWindow* window = run();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Camera Raw Filter");
    // Window modal holds back input to the parent window only, where application modal would block
    // other open pictures too.
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    EXPECT_EQ(window->parentWidget(), c->window);
    EXPECT_EQ(DevelopSession::current, window->session);
    EXPECT_EQ(window->session->src.w, 40);
    EXPECT_EQ(window->session->src.h, 20);
    EXPECT_FALSE(window->session->src.isRaw()) << "a layer: no raw sharpening or colour noise reduction";
}

TEST_F(CameraRawFilterTest, TheSheetHangsUnderTheMenuBarInsideTheWindowWithItsColumnNoteWhole) {
    openPhoto();
    auto* window = qobject_cast<QMainWindow*>(c->window);
    // The menu bar and geometry below are read through this pointer, so the test stops here if the
    // window is of another kind.
    ASSERT_NE(window, nullptr);
    // A window across the screen, below a strip of it: room for the sheet inside.
    const QRect visible = window->screen()->availableGeometry();
    window->setGeometry(visible.adjusted(0, 40, 0, 0));
    settle();
    DevelopWindow* sheet = run();
    ASSERT_NE(sheet, nullptr);
    settle();
    const QMenuBar* bar = window->menuBar();
    // A bar 24 pixels high covers rows 0 to 23, so the point at y = height is the first row below
    // it. A sheet whose frame starts on that row touches the bar without covering it.
    const int underBar = bar->mapToGlobal(QPoint(0, bar->height())).y();
    const QRect frame = sheet->frameGeometry();
    EXPECT_EQ(frame.top(), underBar) << "hung from the menu bar's underside, not over it";
    EXPECT_LE(frame.bottom(), window->geometry().bottom()) << "inside the window";
    EXPECT_GE(frame.left(), visible.left()) << "its corner on the screen, which is narrower than the window here";

    // At the size the sheet takes on a 1400 x 900 window of a 1600 x 1000
    // screen, the column's closing note shows whole without scrolling.
    const int above = underBar - window->frameGeometry().top();
    // Both rectangles are made up, so the size does not depend on the screen the test happens to
    // run on.
    const QSizeF size = DevelopWindow::sizeFor(QRectF(0, 0, 1600, 1000), QRectF(100, 50, 1400, 900), above).content;
    sheet->resize(size.toSize());
    settle();
    const QLabel* note = nullptr;
    for (const QLabel* label : sheet->panel->findChildren<QLabel*>())
        if (label->text().startsWith("Double-click a slider to set it back.")) note = label;
    // The note is found by how its text begins, so rewording that opening makes the test stop
    // here.
    ASSERT_NE(note, nullptr);
    const QWidget* viewport = sheet->panelScroll->viewport();
    EXPECT_EQ(sheet->panelScroll->verticalScrollBar()->value(), 0);
    // The note's corner is mapped into the viewport's coordinates and the whole rectangle has to
    // fit, so a note cut off at the bottom fails too.
    EXPECT_TRUE(viewport->rect().contains(QRect(note->mapTo(viewport, QPoint(0, 0)), note->size())))
        << "the note lies inside the column's view";
    // A label can lie wholly inside the view and still be squeezed. Being at least as high as its
    // wrapped text needs at this width rules that out.
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "as high as its wrapped lines";
}

TEST_F(CameraRawFilterTest, ASoftSelectionMixesTheDevelopedPixelsByItsCoverage) {
    openPhoto();
    // The left half is selected and its edge softened, so coverage falls off gradually around x =
    // 20 instead of jumping from 255 to 0.
    held->selection = Select::feather(Select::rect(40, 20, RectI(0, 0, 20, 20)), 3);
    // Feathering spreads the selection past its rectangle, so the bounds are cut to the canvas to
    // match the area the session is given.
    const RectI bounds = held->selection->bounds().intersect(RectI(0, 0, 40, 20));
    const auto before = read(RectI(0, 0, 40, 20));
    // Read before the command runs, as the expected result has to be developed from the untouched
    // pixels.
    const auto saved = read(bounds);
    const int64_t start = steps();
    DevelopWindow* window = run();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->session->src.w, bounds.w) << "the selection's bounds only";
    const auto settings = brighten(*window);
    EXPECT_EQ(steps(), start + 1);
    const auto developed = developedAs(*saved, *settings);
    const auto after = read(RectI(0, 0, 40, 20));
    int partly = 0, changed = 0;
    for (int64_t y = 0; y < 20; ++y)
        for (int64_t x = 0; x < 40; ++x) {
            const int cov = held->selection->at(x, y);
            // Counts the partly covered pixels. Without at least one, the comparison below would
            // say nothing about mixing.
            partly += cov > 0 && cov < 255;
            const uint32_t was = (*before)(x, y);
            // Inside the bounds the old and developed pixels are mixed by coverage; outside them
            // the old pixel must stay. The developed bitmap starts at the corner of the bounds,
            // hence the subtraction.
            const uint32_t want =
                bounds.contains(x, y) ? Px::mix(was, (*developed)(x - bounds.x, y - bounds.y), cov) : was;
            ASSERT_EQ((*after)(x, y), want) << x << "," << y;
            changed += (*after)(x, y) != was;
        }
    EXPECT_GT(partly, 0);
    // The selection's rectangle alone holds 20 x 20 = 400 pixels, so 200 leaves room for the soft
    // edge and for pixels that come out the same.
    EXPECT_GT(changed, 200) << "the selected part is brighter";
    // Columns from 30 on lie ten pixels past the selection's edge, beyond the reach of a feather
    // of 3. This check does not rely on the coverage values used above.
    for (int64_t y = 0; y < 20; ++y)
        for (int64_t x = 30; x < 40; ++x) ASSERT_EQ((*after)(x, y), (*before)(x, y)) << "outside " << x << "," << y;
}

TEST_F(CameraRawFilterTest, ALayerBeyondTheCanvasIsDevelopedBeyondItToo) {
    auto layer = std::make_shared<RasterLayer>();
    Bitmap32 b(60, 30);
    for (int64_t y = 0; y < 30; ++y)
        for (int64_t x = 0; x < 60; ++x) b(x, y) = rawMark(x, y);
    // The pixels cover x from -10 to 49 and y from -5 to 24, so they stick out of the 40 x 20
    // canvas on all four sides.
    layer->pixels->writeRect(-10, -5, b);
    openLayers({layer}, 40, 20);
    const RectI whole(-10, -5, 60, 30);
    const auto before = read(whole);
    DevelopWindow* window = run();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->session->src.w, 60);
    EXPECT_EQ(window->session->src.h, 30);
    const auto settings = brighten(*window);
    const auto want = developedAs(*before, *settings);
    const auto after = read(whole);
    EXPECT_EQ(after->pixels(), want->pixels());
    // Index (0, 0) of the bitmap is canvas position (-10, -5).
    EXPECT_NE((*after)(0, 0), (*before)(0, 0)) << "a pixel left of and above the canvas changed";
}

TEST_F(CameraRawFilterTest, CancelOrOKAtTheDefaultsChangesNothingAndRecordsNothing) {
    struct Case {
        const char* what;
        bool ok;
        bool move;
    };
    const Case cases[] = {{"OK at the defaults", true, false},
                          {"Cancel after a change", false, true},
                          {"Cancel", false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        openPhoto();
        const auto before = read(RectI(0, 0, 40, 20));
        const int64_t start = steps();
        DevelopWindow* window = run();
        ASSERT_NE(window, nullptr);
        if (k.move) window->session->set("Exposure", 2);
        window->session->finish(k.ok);
        // Checked straight after finish, before any waiting. Later on the flag would be down even
        // if a develop had been started and completed.
        EXPECT_FALSE(c->busy) << "no develop was started";
        EXPECT_EQ(BusySheet::running, 0);
        ASSERT_TRUE(BusySheet::waitForAll());
        settle();
        EXPECT_EQ(steps(), start);
        // The recording runs on through the loop, so a step recorded by an earlier case would show
        // here as well.
        EXPECT_TRUE(recording.steps().empty());
        EXPECT_EQ(read(RectI(0, 0, 40, 20))->pixels(), before->pixels());
        EXPECT_FALSE(DevelopWindow::current);
        closeAllPictures();
    }
}

TEST_F(CameraRawFilterTest, OKIsOneRecordedStepAndUndoRestoresEveryPixel) {
    // Partly see-through pixels, some wholly.
    openLayers({paintedLayer(40, 20,
                             [](int64_t x, int64_t y) {
                                 // The alpha goes into the top byte: (0, 0) gets 0 and (10, 10)
                                 // gets 180. Colour is kept even under an alpha of 0, so undo has
                                 // to bring back colours that cannot be seen.
                                 return (rawMark(x, y) & 0x00FFFFFF) | (uint32_t((x * 13 + y * 5) % 256) << 24);
                             })},
               40, 20);
    const auto before = read(RectI(0, 0, 40, 20));
    const int64_t start = steps();
    DevelopWindow* window = run();
    ASSERT_NE(window, nullptr);
    window->session->set("Exposure", 1);
    const auto chosen = window->session->s->clone();
    window->session->finish(true);
    // Has to be read before the wait, since the flag falls when the develop is done.
    EXPECT_TRUE(c->busy) << "busy while the full-size develop runs";
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(held->history().undoTitle(), "Camera Raw Filter");
    EXPECT_NE(read(RectI(0, 0, 40, 20))->pixels(), before->pixels());
    ASSERT_EQ(recording.steps().size(), 1u);
    const ActionStep& step = *recording.steps()[0];
    EXPECT_EQ(step.kind, "cameraraw");
    EXPECT_EQ(step.title, "Camera Raw Filter");
    ASSERT_TRUE(param(step, "s"));
    // The recorded settings are compared with a copy taken before OK, in the same JSON form the
    // step stores.
    EXPECT_EQ(*param(step, "s"), DevelopPanels::json(*chosen));

    c->undoStep();
    settle();
    EXPECT_EQ(steps(), start);
    EXPECT_EQ(read(RectI(0, 0, 40, 20))->pixels(), before->pixels());
}

TEST_F(CameraRawFilterTest, LastFilterNamesItAndDevelopsAgainWithItsSettingsWithoutTheWindow) {
    openPhoto();
    // No value means the command is disabled; once a filter has run, the value is the title shown
    // for it.
    EXPECT_EQ(SelfTest::validate(*c, "lastFilter:"), std::nullopt) << "greyed before any filter";
    DevelopWindow* window = run();
    ASSERT_NE(window, nullptr);
    const auto settings = brighten(*window);
    const int64_t start = steps();
    EXPECT_EQ(SelfTest::validate(*c, "lastFilter:"), std::optional<std::string>("Camera Raw Filter"));

    // The second develop starts from the result of the first, so the expected pixels are developed
    // from this reading and not from the opened photo.
    const auto once = read(RectI(0, 0, 40, 20));
    ASSERT_TRUE(Commands::perform(c, CommandInfo{"lastFilter:", 0, {}}));
    EXPECT_FALSE(DevelopWindow::current) << "no window: the settings are known";
    EXPECT_TRUE(c->busy);
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(held->history().undoTitle(), "Camera Raw Filter");
    EXPECT_EQ(read(RectI(0, 0, 40, 20))->pixels(), developedAs(*once, *settings)->pixels());
    ASSERT_EQ(recording.steps().size(), 2u);
    EXPECT_EQ(recording.steps()[1]->kind, "cameraraw");
    EXPECT_EQ(*param(*recording.steps()[1], "s"), DevelopPanels::json(*settings));

    // The check scripts run it this way.
    const auto twice = read(RectI(0, 0, 40, 20));
    FilterMenu::runFilter(*c, c->lastFilterKind, RunMode::atOnce);
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    // Two steps past start, which was taken after the first develop: one from the menu command and
    // one from runFilter.
    EXPECT_EQ(steps(), start + 2);
    EXPECT_EQ(read(RectI(0, 0, 40, 20))->pixels(), developedAs(*twice, *settings)->pixels());

    // Another filter takes its place.
    ASSERT_TRUE(Commands::perform(c, CommandInfo{"runFilterMenu:", 0, "average"}));
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(SelfTest::validate(*c, "lastFilter:"), std::optional<std::string>("Average"));
}

TEST_F(CameraRawFilterTest, ADevelopThatFailsSaysWhyAndLeavesTheLayerAsItWas) {
    openPhoto(2400, 1200);
    const auto before = read(RectI(0, 0, 2400, 1200));
    const int64_t start = steps();
    DevelopWindow* window = run();
    ASSERT_NE(window, nullptr);
    // The settings are changed in place on the open session. At 2400 x 1200 there are 2.88 million
    // pixels, so a render needing more than about 23 bytes for each one passes 64 MiB.
    DevelopSettings& s = *window->session->s;
    s.texture = 50;
    s.sharpening = 40;
    s.noiseLuminance = 30;
    // Settings whose full-size planes pass the least allowance of 64 MiB.
    platform::setPhysicalMemoryForTesting(1);
    // Guards the premise of the test. If rendering came to need less memory, the develop would
    // succeed, and this line says so before the message is compared.
    ASSERT_GT(Develop::renderBytes(2400, 1200, s, window->session->context(1, nullptr)),
              MemoryBudget::allowanceFor(1));
    window->session->finish(true);
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(message(), "Camera Raw Filter could not be applied: too big to develop at full size");
    EXPECT_EQ(steps(), start);
    EXPECT_TRUE(recording.steps().empty());
    EXPECT_EQ(read(RectI(0, 0, 2400, 1200))->pixels(), before->pixels());
}

TEST_F(CameraRawFilterTest, PlanesItCannotDevelopAreRefusedWithAMessageAndNoWindow) {
    struct Case {
        const char* what;
        // Runs after openPhoto, so each case changes a fresh picture and leaves nothing behind for
        // the next.
        std::function<void()> prepare;
        std::string message;
    };
    const Case cases[] = {
        {"an empty layer: wholly see-through black", [this] { activePixels().fill(RectI(0, 0, 40, 20), 0); },
         CameraRawFilter::nothingMessage},
        {"a selection of nothing", [this] { held->selection = Select::rect(40, 20, RectI(0, 0, 0, 0)); },
         CameraRawFilter::nothingMessage},
        {"the layer's mask being edited",
         [this] {
             // A mask alone is not enough for the refusal tested here; the flag on the next line
             // makes it the thing being edited.
             held->active->mask = std::make_shared<Tiles>(0xFFFFFFFF);
             held->editMask = true;
         },
         CameraRawFilter::maskMessage},
        {"the quick mask", [this] { held->quickMask = std::make_shared<Tiles>(0); }, CameraRawFilter::maskMessage},
        // Two pixels far apart: about 600 million pixels.
        {"a stray pixel far off the canvas", [this] { activePixels().set(30000, 20000, 0xFFFF0000); },
         CameraRawFilter::tooManyPixelsMessage},
        // 3001 x 3001 pixels, past the least allowance of 64 MiB.
        {"more than this computer can spare",
         [this] {
             // The area becomes 3001 x 3001, about 9 million pixels. Four bytes each for the saved
             // and the developed copy already make 72 million bytes, against an allowance of about
             // 67 million.
             activePixels().set(3000, 3000, 0xFFFF0000);
             platform::setPhysicalMemoryForTesting(1);
         },
         CameraRawFilter::tooMuchMemoryMessage},
        {"locked pixels", [this] { std::static_pointer_cast<RasterLayer>(held->active)->lockPixels = true; },
         "This layer's pixels are locked."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        openPhoto();
        k.prepare();
        // Read after prepare, so the case's own changes are not taken for something the command
        // did.
        const auto before = read(RectI(0, 0, 40, 20));
        const int64_t start = steps();
        EXPECT_EQ(run(), nullptr);
        // Put back straight after the run, so only the case that asked for the small memory figure
        // works under it.
        platform::setPhysicalMemoryForTesting(0);
        EXPECT_EQ(message(), k.message);
        EXPECT_FALSE(c->busy);
        EXPECT_EQ(steps(), start);
        // Only the canvas is compared. Reading the whole plane of the stray pixel case would mean
        // some 600 million pixels.
        EXPECT_EQ(read(RectI(0, 0, 40, 20))->pixels(), before->pixels());
        closeAllPictures();
    }
}

TEST_F(CameraRawFilterTest, OneOpaquePixelIsEnoughToOpenTheWindow) {
    openLayers({}, 30, 10);
    // Opaque black in the last corner: only the alpha byte tells it from an empty pixel, and a
    // search that stops short of the final column or row would miss it.
    activePixels().set(29, 9, 0xFF000000);
    EXPECT_NE(run(), nullptr);
}

TEST_F(CameraRawFilterTest, TheFilterMenuCommandOpensIt) {
    openPhoto();
    // Goes through the command's name, as a menu does, where the other tests call the filter
    // directly through run.
    EXPECT_TRUE(Commands::perform(c, CommandInfo{"cameraRawFilter:", 0, {}}));
    settle();
    ASSERT_TRUE(DevelopWindow::current);
    EXPECT_EQ(DevelopWindow::current->windowTitle(), "Camera Raw Filter");
}

} // namespace

} // namespace vintor::AppTests
