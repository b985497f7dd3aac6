// The warp sheet: the stage's fitting and point mapping, the sheet's size on
// a screen, and the commands' sheets through a real window, their presses,
// hooks, switches and the ways a sheet ends.

#include "ToolWindow.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/SheetPlacement.hpp"
#include "VintorPicture/Dialogs/WarpSheet.hpp"
#include "VintorPicture/Shared/Adjusting/WarpTools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/WarpCommands.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vintor::AppTests {

namespace {

// The colour tells where a pixel came from: (10, 20) gives 50, 60, 90. As 5 and 3 share no factor
// with 256, no two pixels within a 256 by 256 block look alike, so a warp that moves pixels
// changes what is read back.
uint32_t warpSheetMark(int64_t x, int64_t y) { return Px::rgb(int(x * 5 % 256), int(y * 3 % 256), 90); }

std::shared_ptr<const Bitmap32> warpSheetPicture(int64_t w, int64_t h) {
    auto b = std::make_shared<Bitmap32>(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) (*b)(x, y) = warpSheetMark(x, y);
    return b;
}

TEST(WarpStageTest, AWidePreviewIsFittedAndCentredAndClicksMapBack) {
    WarpStage stage;
    stage.resize(800, 600);
    // Without a picture there is no scale to divide by, so the place is null and both mappings
    // give the origin.
    EXPECT_TRUE(stage.imageRect().isNull()) << "no picture";
    EXPECT_EQ(stage.toView(QPointF(10, 10)), QPointF(0, 0));
    EXPECT_EQ(stage.toPicture(QPointF(10, 10)), QPointF(0, 0));

    stage.showPicture(warpSheetPicture(1200, 600));
    // The smaller of 800 / 1200 and 600 / 600 is the scale, 2/3. The picture takes 800 by 400, and
    // the 200 left over in height is split into 100 above and below. The view point (400, 300)
    // thus maps to 400 * 1.5 = 600 and (300 - 100) * 1.5 = 300.
    EXPECT_EQ(stage.imageRect(), QRectF(0, 100, 800, 400));
    EXPECT_EQ(stage.toPicture(QPointF(400, 300)), QPointF(600, 300));
    EXPECT_EQ(stage.toView(QPointF(600, 300)), QPointF(400, 300));
    EXPECT_EQ(stage.toView(QPointF(0, 0)), QPointF(0, 100));
    EXPECT_EQ(stage.toPicture(QPointF(800, 500)), QPointF(1200, 600));
    EXPECT_FALSE(stage.image.isNull());
    EXPECT_EQ(stage.image.size(), QSize(1200, 600));
}

TEST(WarpStageTest, ASmallPreviewIsEnlargedToFit) {
    WarpStage stage;
    stage.resize(800, 600);
    stage.showPicture(warpSheetPicture(100, 100));
    // The scale is 6, the smaller of 800 / 100 and 600 / 100, with 100 left free at either side. A
    // preview is not kept at its own size when the stage has more room.
    EXPECT_EQ(stage.imageRect(), QRectF(100, 0, 600, 600));
    EXPECT_EQ(stage.toPicture(QPointF(100 + 300, 60)), QPointF(50, 10));
    EXPECT_EQ(stage.toView(QPointF(100, 100)), QPointF(700, 600));

    // An empty picture has no place and maps everything to its origin.
    stage.showPicture(std::make_shared<Bitmap32>(0, 0));
    EXPECT_TRUE(stage.imageRect().isNull());
    EXPECT_EQ(stage.toPicture(QPointF(400, 300)), QPointF(0, 0));
}

TEST(WarpStageTest, PressesDragsAndReleasesReachTheCallbacks) {
    WarpStage stage;
    stage.resize(800, 600);
    stage.showPicture(warpSheetPicture(1200, 600));
    std::vector<std::string> calls;
    // The callbacks get picture coordinates, not those of the view: the drag to (200, 100) arrives
    // as 200 * 1.5 = 300 and (100 - 100) * 1.5 = 0.
    stage.down = [&](QPointF p, Qt::KeyboardModifiers m) {
        calls.push_back("down " + std::to_string(int(p.x())) + "," + std::to_string(int(p.y())) +
                        (m.testFlag(Qt::AltModifier) ? " alt" : ""));
    };
    stage.dragged = [&](QPointF p) {
        calls.push_back("drag " + std::to_string(int(p.x())) + "," + std::to_string(int(p.y())));
    };
    stage.up = [&] { calls.push_back("up"); };
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
                    Qt::KeyboardModifiers keys) {
        // Sent straight to the stage and handled before the call returns, so the order in calls is
        // the order of the events.
        QMouseEvent event(type, at, at, stage.mapToGlobal(at), button, held, keys);
        QCoreApplication::sendEvent(&stage, &event);
    };
    send(QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
    send(QEvent::MouseMove, {200, 100}, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonRelease, {200, 100}, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // A right-button press is no press of the stage, and a move without a press no drag.
    send(QEvent::MouseButtonPress, {400, 300}, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    send(QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(calls, (std::vector<std::string>{"down 600,300 alt", "drag 300,0", "up"}));
    EXPECT_EQ(stage.cursor().shape(), Qt::CrossCursor);
}

TEST(WarpSheetTest, SizeOnTheScreen) {
    // The sheet takes 85 percent of the screen, held between 900 by 640 and 1300 by 900. Here 1440
    // * 0.85 = 1224 and 900 * 0.85 = 765; the next screen exceeds the upper limits and the one
    // after it falls short of the lower ones, with 870 by 595.
    EXPECT_EQ(WarpSheet::contentSize(QSize(1440, 900)), QSize(1224, 765));
    EXPECT_EQ(WarpSheet::contentSize(QSize(2560, 1440)), QSize(1300, 900));
    EXPECT_EQ(WarpSheet::contentSize(QSize(1024, 700)), QSize(900, 640));
    EXPECT_EQ(WarpSheet::contentSize(QSize(1200, 1000)), QSize(1020, 850));
}

TEST(WarpSheetTest, LayoutOfTheSheet) {
    WarpSheet sheet("Puppet Warp");
    EXPECT_EQ(sheet.titleLabel->text(), "Puppet Warp");
    EXPECT_EQ(sheet.titleLabel->font().weight(), QFont::DemiBold);
    EXPECT_EQ(sheet.okButton->text(), "OK");
    EXPECT_EQ(sheet.cancelButton->text(), "Cancel");
    EXPECT_TRUE(sheet.okButton->isDefault());
    QLabel* note = sheet.note("A note long enough to wrap onto several lines in the side column, so that its "
                              "height must follow from its width or its last lines are cut off.");
    EXPECT_TRUE(note->wordWrap());
    // The layout hands out real places only once the sheet has a size and is shown, so the
    // rectangles below are read after settling.
    sheet.resize(1224, 765);
    sheet.show();
    settle();
    // Child positions are relative to their own parent, so each is mapped into the sheet's
    // coordinates before they are compared.
    const auto in = [&](QWidget* w) { return QRect(w->mapTo(&sheet, QPoint(0, 0)), w->size()); };
    const QRect title = in(sheet.titleLabel), stage = in(sheet.stage), side = in(sheet.sideView);
    const QRect ok = in(sheet.okButton), cancel = in(sheet.cancelButton);
    EXPECT_EQ(title.top(), 14);
    EXPECT_EQ(title.left(), 18);
    // bottom() and right() of a QRect name the last pixel inside, hence the + 1 before a gap is
    // added: 14 lie between title and stage, and 16 between stage and side column.
    EXPECT_EQ(stage.top(), title.bottom() + 1 + 14);
    EXPECT_EQ(stage.left(), 16);
    EXPECT_EQ(ok.top(), stage.bottom() + 1 + 14);
    EXPECT_EQ(side.top(), stage.top());
    EXPECT_EQ(side.left(), stage.right() + 1 + 16);
    EXPECT_EQ(side.width(), 250);
    EXPECT_EQ(side.right() + 1, sheet.width() - 18);
    EXPECT_EQ(ok.right() + 1, sheet.width() - 18);
    EXPECT_EQ(ok.bottom() + 1, sheet.height() - 14);
    EXPECT_EQ(cancel.right() + 1, ok.left() - 10);
    EXPECT_EQ(cancel.center().y(), ok.center().y());
    // A wrapped note is given the height its lines take.
    EXPECT_EQ(note->contentsRect().width(), 245);
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    // Taller than two lines, so the text has really wrapped and the height check above is not met
    // by a single line.
    EXPECT_GT(note->height(), 2 * note->fontMetrics().height());
    EXPECT_EQ(in(note).top(), side.top());
    sheet.closeQuietly();
}

// Through the window

class WarpSheetWindow : public ToolWindowTest {
protected:
    // The open sheet and session are held in statics, so a sheet left over from a failed test
    // would reach into the next one. It is cancelled while its window still exists, before the
    // base class takes that down.
    void TearDown() override {
        if (WarpSheet::current) WarpSheet::current->cancel();
        settle();
        ToolWindowTest::TearDown();
    }
    void openPhoto(int64_t w = 400, int64_t h = 300) {
        openLayers({paintedLayer(w, h, warpSheetMark)}, w, h);
        settle();
    }
    // The active layer's pixels over the whole canvas, compared before and after to tell whether a
    // warp reached the layer.
    std::vector<uint32_t> pixels() { return activePixels().readRect(held->canvas())->pixels(); }
    // Null when the command refused to open a sheet. The pointer is a plain one and does not
    // notice the sheet's deletion; tests that look at the sheet after that keep a QPointer.
    WarpSheet* run(const char* action) {
        c->runCommand(CommandId{action}, 0);
        settle();
        return WarpSheet::current.data();
    }
    // A press, drags and a release at stage points.
    void mouse(QEvent::Type type, WarpStage* stage, QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        // Follows Qt's rules for mouse events: a move names no button of its own but lists the
        // held ones, and a release no longer lists the button let go.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, stage->mapToGlobal(at), button, buttons, keys);
        QCoreApplication::sendEvent(stage, &event);
    }
    void click(WarpStage* stage, QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, stage, at, keys);
        mouse(QEvent::MouseButtonRelease, stage, at, keys);
    }
    // Keeps the events running for a fixed time, because a change of the active window comes from
    // the window system and may take a while to arrive.
    static void idle(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

TEST_F(WarpSheetWindow, PuppetSheetPinsAndCountAndAltClickTakesOut) {
    openPhoto();
    WarpSheet* sheet = run("puppetWarp:");
    ASSERT_TRUE(sheet);
    // WarpSession::open is a weak pointer. The lock keeps the session alive here, so its state can
    // still be read after the sheet has gone.
    const auto session = std::dynamic_pointer_cast<PuppetWarpSession>(WarpSession::open.lock());
    ASSERT_TRUE(session);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), c->window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(c->window->screen());
    // Sized for the screen, as far as the window has room for it.
    const QRect outer = c->window->frameGeometry();
    const QSize margins = sheet->frameGeometry().size() - sheet->size();
    // What is left for the sheet: the window's width, and the height from the line where sheets
    // hang to the window's lower edge, less the sheet's own frame. The expected size is the
    // smaller one in each direction.
    const QSize room = QSize(outer.width(), outer.bottom() + 1 - SheetPlacement::sheetTop(*c->window)) - margins;
    EXPECT_EQ(sheet->size(), WarpSheet::contentSize(c->window->screen()->availableGeometry().size()).boundedTo(room));
    EXPECT_EQ(sheet->titleLabel->text(), "Puppet Warp");
    EXPECT_EQ(sheet->countLabel->text(), "No pins yet");
    EXPECT_EQ(sheet->removeAllButton->text(), "Remove All Pins");
    EXPECT_EQ(sheet->removeAllButton->toolTip(), "Take every pin out");
    EXPECT_TRUE(WarpMenu::reach(*c).puppetPin);
    EXPECT_FALSE(WarpMenu::reach(*c).perspectiveSet);
    EXPECT_EQ(sheet->stage->picture, session->preview);

    // The stage shows the session's own preview object, so a new preview can be recognised by its
    // pointer.
    WarpStage* stage = sheet->stage;
    stage->resize(800, 600);
    // The view points are worked out from picture points, so the clicks hit the same places
    // whatever scale the preview is shown at.
    const QPointF a = stage->toView(QPointF(100, 100)), b = stage->toView(QPointF(300, 200));
    click(stage, a);
    click(stage, b);
    ASSERT_EQ(session->to.size(), 2u);
    EXPECT_EQ(sheet->countLabel->text(), "2 pins");
    EXPECT_NEAR(session->to[1].first, 300, 1e-9);
    EXPECT_NEAR(session->to[1].second, 200, 1e-9);
    // Dragging the second pin moves it and makes a new preview.
    const std::shared_ptr<const Bitmap32> before = stage->picture;
    // Pressed 3 view pixels beside the pin, which still takes hold of it instead of sticking in a
    // third one. The pin then goes to the pointer's own place, exactly 330, without keeping that
    // offset.
    mouse(QEvent::MouseButtonPress, stage, b + QPointF(3, 0));
    mouse(QEvent::MouseMove, stage, stage->toView(QPointF(330, 200)));
    mouse(QEvent::MouseButtonRelease, stage, stage->toView(QPointF(330, 200)));
    ASSERT_EQ(session->to.size(), 2u);
    EXPECT_NEAR(session->to[1].first, 330, 1e-9);
    // from keeps the place where the pin was stuck in and to the place it was dragged to; the pair
    // is what bends the picture.
    EXPECT_NEAR(session->from[1].first, 300, 1e-9);
    EXPECT_NE(stage->picture, before);
    EXPECT_EQ(stage->picture, session->preview);
    // No pin is held after the release; -1 is the mark for none.
    EXPECT_EQ(session->held, -1);

    // Alt-click on the first pin takes it out.
    click(stage, a + QPointF(2, 2), Qt::AltModifier);
    ASSERT_EQ(session->to.size(), 1u);
    // The list closes up, so the pin that was second is now at index 0. An index taken before a
    // removal no longer fits.
    EXPECT_NEAR(session->to[0].first, 330, 1e-9);
    EXPECT_EQ(sheet->countLabel->text(), "1 pin");

    // The hook sticks in a pin pair given in document pixels.
    WarpMenu::reach(*c).puppetPin({10, 10}, {20, 10});
    EXPECT_EQ(session->to.size(), 2u);
    EXPECT_EQ(sheet->countLabel->text(), "2 pins");
    sheet->removeAllButton->click();
    EXPECT_TRUE(session->to.empty());
    EXPECT_EQ(sheet->countLabel->text(), "No pins yet");

    sheet->cancelButton->click();
    settle();
    EXPECT_FALSE(WarpSheet::current);
    // The hooks go with the sheet; calling one afterwards would call an empty function.
    EXPECT_FALSE(WarpMenu::reach(*c).puppetPin);
    EXPECT_TRUE(session->ended);
    // The test itself still owns the session, so the weak pointer cannot have run out by itself:
    // ending the session must clear it.
    EXPECT_TRUE(WarpSession::open.expired());
}

TEST_F(WarpSheetWindow, PuppetOKWarpsAsOneStepAndCancelChangesNothing) {
    openPhoto();
    const std::vector<uint32_t> start = pixels();
    const int64_t steps0 = steps();
    WarpSheet* sheet = run("puppetWarp:");
    ASSERT_TRUE(sheet);
    // The first pair pulls a point 40 pixels to the right; the second begins and ends at the same
    // point and so pins it in place.
    WarpMenu::reach(*c).puppetPin({200, 150}, {240, 150});
    WarpMenu::reach(*c).puppetPin({50, 50}, {50, 50});
    // Taken before Escape, as the session can no longer be found through open once it has ended.
    const auto session = std::dynamic_pointer_cast<PuppetWarpSession>(WarpSession::open.lock());
    ASSERT_TRUE(session);
    // Escape is Cancel: nothing reaches the layer.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the stage and not to the sheet, so it must work from there too.
    QCoreApplication::sendEvent(sheet->stage, &escape);
    settle();
    EXPECT_FALSE(WarpSheet::current);
    EXPECT_TRUE(session->ended);
    EXPECT_EQ(steps(), steps0);
    EXPECT_EQ(pixels(), start);

    sheet = run("puppetWarp:");
    ASSERT_TRUE(sheet);
    WarpMenu::reach(*c).puppetPin({200, 150}, {240, 150});
    WarpMenu::reach(*c).puppetPin({50, 50}, {50, 50});
    // Return is OK: one step.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet->stage, &enter);
    settle();
    EXPECT_FALSE(WarpSheet::current);
    EXPECT_FALSE(WarpMenu::reach(*c).puppetPin);
    // Two pins were set, yet the history grows by one step only: pinning works on the preview and
    // the layer is written once, on OK.
    EXPECT_EQ(steps(), steps0 + 1);
    EXPECT_EQ(held->history().undoTitle(), "Puppet Warp");
    EXPECT_NE(pixels(), start);
}

TEST_F(WarpSheetWindow, PerspectiveStraightenButtonsWaitForWarp) {
    openPhoto();
    WarpSheet* sheet = run("perspectiveWarp:");
    ASSERT_TRUE(sheet);
    const auto session = std::dynamic_pointer_cast<PerspectiveWarpSession>(WarpSession::open.lock());
    ASSERT_TRUE(session);
    EXPECT_TRUE(WarpMenu::reach(*c).perspectiveSet);
    EXPECT_TRUE(WarpMenu::reach(*c).perspectiveAuto);
    EXPECT_FALSE(WarpMenu::reach(*c).puppetPin);
    ASSERT_TRUE(sheet->modeChoice);
    ASSERT_EQ(sheet->modeChoice->count(), 2);
    EXPECT_EQ(sheet->modeChoice->selected(), 0);
    EXPECT_EQ(sheet->modeChoice->segment(0)->text(), "Layout");
    EXPECT_EQ(sheet->modeChoice->segment(1)->text(), "Warp");
    EXPECT_EQ(sheet->modeChoice->segment(1)->toolTip(), "Move the corners to change the perspective");
    ASSERT_EQ(sheet->straightenButtons.size(), 3u);
    const char* titles[] = {"Straighten Verticals", "Level Horizontals", "Both"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sheet->straightenButtons[i]->text(), titles[i]);
        // Disabled at first, as there are no warp corners to straighten before Warp has been
        // chosen.
        EXPECT_FALSE(sheet->straightenButtons[i]->isEnabled());
    }
    sheet->modeChoice->choose(1);
    EXPECT_EQ(session->mode, 1);
    for (QPushButton* button : sheet->straightenButtons) EXPECT_TRUE(button->isEnabled());
    // Going back to Layout does not disable the buttons again; having been in Warp once is enough.
    sheet->modeChoice->choose(0);
    EXPECT_EQ(session->mode, 0);
    for (QPushButton* button : sheet->straightenButtons) EXPECT_TRUE(button->isEnabled()) << "once Warp was chosen";

    // A straighten button goes to Warp and the segment follows.
    WarpMenu::reach(*c).perspectiveSet(0, std::vector<std::pair<double, double>>{{100, 100}, {300, 100}, {300, 200}, {100, 200}});
    // The corners run clockwise from the top left. Corners 1 and 2 form the right edge, which
    // leans here with x at 300 and 310, and the top edge slopes with y at 100 and 60.
    WarpMenu::reach(*c).perspectiveSet(1, std::vector<std::pair<double, double>>{{100, 100}, {300, 60}, {310, 205}, {100, 200}});
    // Back to Layout first, so that the button has to change the mode itself.
    sheet->modeChoice->choose(0);
    sheet->straightenButtons[0]->click();
    EXPECT_EQ(session->mode, 1);
    EXPECT_EQ(sheet->modeChoice->selected(), 1);
    // The right edge is upright once its two corners share one x.
    EXPECT_NEAR(session->warp[1].first, session->warp[2].first, 1e-9);
    const std::vector<std::pair<double, double>> level = WarpMenu::reach(*c).perspectiveAuto(2);
    ASSERT_EQ(level.size(), 4u);
    // The hook returns the four corners, and the top two now lie at the same height.
    EXPECT_NEAR(level[0].second, level[1].second, 1e-9);
}

TEST_F(WarpSheetWindow, LosingTheWindowLetsTheCornerGo) {
    openPhoto();
    WarpSheet* sheet = run("perspectiveWarp:");
    ASSERT_TRUE(sheet);
    const auto session = std::dynamic_pointer_cast<PerspectiveWarpSession>(WarpSession::open.lock());
    ASSERT_TRUE(session);
    WarpStage* stage = sheet->stage;
    stage->resize(800, 600);
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    idle(20);
    const std::vector<std::pair<double, double>> laid = session->layout;
    // Corner 2 is the lower right one, and the press falls exactly on it.
    const QPointF corner = stage->toView(QPointF(laid[2].first, laid[2].second));
    mouse(QEvent::MouseButtonPress, stage, corner);
    EXPECT_EQ(session->held, 2);
    mouse(QEvent::MouseMove, stage, corner + QPointF(10, 10));
    EXPECT_NE(session->layout, laid);
    // The layout as the drag left it; losing the window must end the drag but not undo it.
    const std::vector<std::pair<double, double>> moved = session->layout;

    // Another application's window comes to the front in mid-drag.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    idle(50);
    if (session->held != -1) {
        // Where the platform keeps activation to itself, the deactivation is sent as it would come.
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(stage, &deactivate);
    }
    EXPECT_EQ(session->held, -1);
    // Had the corner still been held, this move would carry it further. Without the release, which
    // never arrives when another window takes over, the corner would stick to the pointer.
    mouse(QEvent::MouseMove, stage, corner + QPointF(40, 40));
    EXPECT_EQ(session->layout, moved) << "the next drag moves nothing";
}

TEST_F(WarpSheetWindow, EndingTheSessionElsewhereClosesTheSheetOnce) {
    openPhoto();
    // A QPointer, because the test outlives the sheet and must see it become null.
    QPointer<WarpSheet> sheet = run("puppetWarp:");
    ASSERT_TRUE(sheet);
    const auto session = WarpSession::open.lock();
    ASSERT_TRUE(session);
    int finished = 0, oks = 0, cancels = 0;
    QObject::connect(sheet.data(), &QDialog::finished, [&finished] { ++finished; });
    // These replace the handlers the command had set, so an OK or Cancel coming through the sheet
    // would only be counted here.
    sheet->onOK = [&oks] { ++oks; };
    sheet->onCancel = [&cancels] { ++cancels; };
    // Ends the session directly, as code other than the sheet's buttons may do; the sheet has to
    // follow without calling onOK or onCancel in turn.
    session->cancel();
    EXPECT_TRUE(sheet->isClosed());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(WarpSheet::current);
    EXPECT_FALSE(WarpMenu::reach(*c).puppetPin);
    EXPECT_TRUE(WarpSession::open.expired());
    // A later OK or Cancel on the sheet finds it closed.
    sheet->ok();
    sheet->cancel();
    // The session is still alive through the lock above, and an OK after its end must do nothing.
    session->ok();
    settle();
    // A deleteLater asked for outside a running event loop is not carried out by merely processing
    // events, so the deletions are sent explicitly before the sheet is expected gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(oks, 0);
    EXPECT_EQ(cancels, 0);
    EXPECT_FALSE(sheet) << "the sheet is let go";
}

TEST_F(WarpSheetWindow, CommandsRefuseMasksNoLayerAndNothingToWarp) {
    openPhoto();
    // A quick mask makes the mask the thing being edited, which both warps refuse by name.
    held->quickMask = std::make_shared<Tiles>(0xFF000000u);
    EXPECT_FALSE(run("puppetWarp:"));
    EXPECT_EQ(message(), "Puppet Warp works on a layer's pixels, not on its mask.");
    EXPECT_FALSE(run("perspectiveWarp:"));
    EXPECT_EQ(message(), "Perspective Warp works on a layer's pixels, not on its mask.");
    // Removed before the next case, as otherwise the mask's refusal could answer in place of the
    // missing layer's.
    held->quickMask.reset();
    EXPECT_TRUE(WarpSession::open.expired());

    const LayerPtr layer = held->active;
    held->active = nullptr;
    EXPECT_FALSE(run("puppetWarp:"));
    EXPECT_EQ(message(), "Choose a layer to warp.");
    held->active = layer;

    // A selection wholly outside the picture leaves nothing to warp: nothing opens, nothing is said.
    held->selection = Select::rect(900, 900, RectI(500, 500, 20, 20));
    // The message of the last refusal is still standing, so silence shows as this text staying
    // unchanged and not as an empty one.
    const std::string said = message();
    EXPECT_FALSE(run("puppetWarp:"));
    EXPECT_FALSE(run("perspectiveWarp:"));
    EXPECT_EQ(message(), said);
    EXPECT_TRUE(WarpSession::open.expired());
    EXPECT_FALSE(WarpMenu::reach(*c).puppetPin);
    EXPECT_FALSE(WarpMenu::reach(*c).perspectiveSet);
}

TEST_F(WarpSheetWindow, ClosingTheWindowCancelsTheWarp) {
    openPhoto();
    QPointer<WarpSheet> sheet = run("perspectiveWarp:");
    ASSERT_TRUE(sheet);
    const auto session = std::dynamic_pointer_cast<PerspectiveWarpSession>(WarpSession::open.lock());
    ASSERT_TRUE(session);
    // The upper right corner is pulled 20 pixels beyond the 400 wide picture, so that applying the
    // warp would change the layer and the checks below have something to catch.
    WarpMenu::reach(*c).perspectiveSet(1, std::vector<std::pair<double, double>>{{0, 0}, {420, 0}, {400, 300}, {0, 300}});
    const std::vector<uint32_t> start = pixels();
    const int64_t steps0 = steps();
    // Closing the window may delete the controller, so its hooks are looked at only if it is still
    // there.
    QPointer<PictureWindowController> controller(c);
    c->window->close();
    EXPECT_TRUE(session->ended);
    EXPECT_TRUE(WarpSession::open.expired());
    EXPECT_FALSE(WarpSheet::current);
    if (controller) {
        EXPECT_FALSE(WarpMenu::reach(*controller).perspectiveSet);
        EXPECT_FALSE(WarpMenu::reach(*controller).perspectiveAuto);
    }
    EXPECT_EQ(steps(), steps0) << "a closing window does not apply the warp";
    EXPECT_EQ(pixels(), start);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
    // The controller's window is closed and the controller may be gone, so the fixture must not
    // reach for it when it takes down.
    c = nullptr;
}

TEST_F(WarpSheetWindow, QuittingCancelsTheWarp) {
    openPhoto();
    ASSERT_TRUE(run("puppetWarp:"));
    const auto session = WarpSession::open.lock();
    ASSERT_TRUE(session);
    QPointer<PictureWindowController> controller(c);
    // Quitting goes through the document controller and not through the window, and has to end an
    // open warp just the same.
    PictureDocumentController::shared().closeAllToQuit();
    EXPECT_TRUE(session->ended);
    EXPECT_TRUE(WarpSession::open.expired());
    EXPECT_FALSE(WarpSheet::current);
    if (controller) {
        EXPECT_FALSE(WarpMenu::reach(*controller).puppetPin);
    }
    settle();
    // As after closing the window, the pointer may no longer lead to a controller.
    c = nullptr;
}

} // namespace

} // namespace vintor::AppTests
