// The develop window: its size on a screen, the zoom pop-up, the keys and the
// number fields, folding, its outline against the panel table, the ways it
// ends (Escape, Return, the close button, its parent window going), the
// preview's presses, wheel and pinch, and the strip under a slider letting
// clicks through.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/DevelopViews.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Shared/Develop/DevelopPanels.hpp"
#include "VintorPicture/Shared/Develop/DevelopSession.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace vintor::AppTests {

namespace {

// The bytes form a ramp: bits 16 to 23 rise with x, bits 8 to 15 with y, and the low byte stays
// 0x60. Dividing by w and h keeps each ramp below 255, so neither spills into its neighbour: at x
// = 599 of 600 it is 599 x 255 / 600 = 254. At the centre of a 600 x 400 picture, (300, 200), the
// bytes are 127, 127 and 96, which are unequal, and the eyedropper test needs that.
std::shared_ptr<const Bitmap32> developWindowPicture(int64_t w, int64_t h) {
    auto b = std::make_shared<Bitmap32>(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            (*b)(x, y) = 0xFF000000u | uint32_t((x * 255 / w) << 16) | uint32_t((y * 255 / h) << 8) | 0x60u;
    return b;
}

// What the opener heard: how often, and whether with settings.
struct Heard {
    int calls = 0;
    // Stays false for a cancel, which hands the opener null settings, so it means something only
    // once calls has gone up.
    bool settings = false;
};

// A window on a 600 x 400 picture with renders run at once and waits fired by hand.
DevelopWindow* developWindow(QWidget* parent, const std::shared_ptr<Heard>& heard) {
    // The pointer is handed out without an owner to delete it. A window without a parent goes by
    // deferred deletion after it has finished, so a test ends it with cancel() and then letGo();
    // one with a parent can also go with that parent.
    auto* w = new DevelopWindow(DevelopSource(developWindowPicture(600, 400)), "Camera Raw Filter", parent,
                                [heard](std::shared_ptr<DevelopSettings> s, DevelopContext) {
                                    // The callback holds its own share of the counter, so it can
                                    // still count when the window finishes late, such as while its
                                    // parent is being destroyed.
                                    ++heard->calls;
                                    heard->settings = s != nullptr;
                                });
    // The runner and the two manual waits are set before present(), so that the first preview
    // already runs inline: a test finds one render done as soon as this helper returns, and
    // nothing later depends on a real timer.
    w->session->runner = DevelopSession::inlineRunner();
    w->session->debounce.manual = true;
    w->session->detailWait.manual = true;
    w->present();
    QApplication::processEvents();
    return w;
}

// Counts the presses each watched object is sent.
struct DevelopWindowPresses : QObject {
    // Reading an object that was never pressed through operator[] inserts a zero, so a test can
    // compare by[x] with 0 without looking it up first.
    std::map<QObject*, int> by;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) ++by[watched];
        // False lets the event go on to its target, so that counting a press does not swallow it.
        return false;
    }
};

// Deferred deletions are not carried out by a bare processEvents() outside an event loop, so they
// are sent here by type; the null receiver takes in every object that has one waiting. Until this
// runs, a finished window is hidden but still a valid object.
void letGo() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Goes through QRectF to keep the half point: a widget 401 wide has its middle at 200.5, where
// QRect::center() would give 200.
QPointF middleOf(const QWidget* w) { return QRectF(w->rect()).center(); }

} // namespace

TEST(DevelopWindowSize, IsAPureFunctionOfTheScreenAndTheParent) {
    struct Case {
        QRectF visible;
        std::optional<QRectF> parent;
        // The height taken off the parent's room by its bars; 0 for a window alone.
        double titleBar;
        QSizeF content;
        QSizeF minimum;
    };
    // The rows pin each limit in turn. Alone on 1440 x 900 the size is 94 %: 1353.6 x 846. On 1024
    // x 640 that would give 962.56 x 601.6, but the width is held up to 1000 and the height down
    // to 640 - 40 = 600. On a screen 800 wide, the screen's width wins over the 1000. For the
    // sheet at y = 500 only 900 - 500 - 28 = 372 is left below the bar, and the minimum height
    // drops to 372 with it, so it never exceeds the content.
    const Case cases[] = {
        // Alone.
        {QRectF(0, 0, 1440, 900), std::nullopt, 0, QSizeF(1353.6, 846), QSizeF(720, 480)},
        {QRectF(0, 0, 1024, 640), std::nullopt, 0, QSizeF(1000, 600), QSizeF(720, 480)},
        {QRectF(0, 0, 800, 500), std::nullopt, 0, QSizeF(800, 460), QSizeF(720, 460)},
        // As a sheet: inside its window, no wider than it and no taller than the
        // room under its bars, nor than the screen below them.
        {QRectF(0, 0, 1440, 900), QRectF(100, 50, 800, 600), 28, QSizeF(800, 572), QSizeF(720, 480)},
        {QRectF(0, 0, 1440, 900), QRectF(100, 300, 800, 600), 28, QSizeF(800, 572), QSizeF(720, 480)},
        {QRectF(0, 0, 1440, 900), QRectF(100, 500, 800, 600), 28, QSizeF(800, 372), QSizeF(720, 372)},
        {QRectF(0, 0, 900, 900), QRectF(0, 0, 800, 600), 0, QSizeF(800, 600), QSizeF(720, 480)},
        // A 1000 x 650 window under a 22-point menu bar on a large screen.
        {QRectF(0, 0, 1920, 1080), QRectF(100, 50, 1000, 650), 22, QSizeF(1000, 628), QSizeF(720, 480)},
        // A large window gives the sheet 94 % of itself, as alone.
        {QRectF(0, 0, 1920, 1080), QRectF(100, 50, 1400, 900), 50, QSizeF(1316, 846), QSizeF(720, 480)},
    };
    for (const Case& c : cases) {
        const DevelopWindow::Sizes sizes = DevelopWindow::sizeFor(c.visible, c.parent, c.titleBar);
        const std::string screen = std::to_string(c.visible.width()) + " x " + std::to_string(c.visible.height());
        // Sizes such as 1440 x 0.94 are not exact in binary, hence the tolerance.
        EXPECT_NEAR(sizes.content.width(), c.content.width(), 1e-9) << screen;
        EXPECT_NEAR(sizes.content.height(), c.content.height(), 1e-9) << screen;
        EXPECT_EQ(sizes.minimum, c.minimum) << screen;
    }
}

TEST(DevelopWindowSize, TheWindowAloneTakesTheSizeOfItsScreen) {
    auto heard = std::make_shared<Heard>();
    DevelopWindow* w = developWindow(nullptr, heard);
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const DevelopWindow::Sizes sizes = DevelopWindow::sizeFor(QRectF(visible), std::nullopt, 0);
    // sizeFor() gives fractions while a widget has whole points, so both sides must round alike:
    // 1353.6 becomes 1354, where cutting it off would give 1353.
    EXPECT_EQ(w->size(), QSize(int(std::lround(sizes.content.width())), int(std::lround(sizes.content.height()))));
    EXPECT_EQ(w->minimumSize(),
              QSize(int(std::lround(sizes.minimum.width())), int(std::lround(sizes.minimum.height()))));
    w->cancel();
    letGo();
}

TEST(DevelopWindowZoom, APopupItemOfItsOwnShowsAZoomNoFixedItemHas) {
    auto heard = std::make_shared<Heard>();
    // A QPointer, because the end of the test checks that the window is really gone; a plain
    // pointer would be left dangling and could not tell.
    QPointer<DevelopWindow> w = developWindow(nullptr, heard);
    ASSERT_TRUE(w->session->fit);
    // Six fixed items, of which index 0 is the fit. An extra one, when there is one, is therefore
    // at index 6.
    EXPECT_EQ(w->zoomPopup->count(), 6);
    EXPECT_EQ(w->zoomPopup->currentIndex(), 0);

    // No fixed item stands for a third, so an extra one is appended with the zoom as a whole
    // percentage and selected. The session keeps the exact 1/3; only the label is rounded to 33.
    w->zoom(1.0 / 3.0);
    EXPECT_NEAR(w->session->z, 1.0 / 3.0, 1e-12);
    ASSERT_EQ(w->zoomPopup->count(), 7);
    EXPECT_EQ(w->zoomPopup->itemText(6), "33%");
    EXPECT_EQ(w->zoomPopup->currentIndex(), 6);

    // A zoom that has a fixed item takes the extra one away again, so the count returns to six and
    // stale percentages do not pile up.
    w->zoom(2);
    EXPECT_EQ(w->zoomPopup->count(), 6);
    EXPECT_EQ(w->zoomPopup->currentText(), "200%");

    // Choosing the extra item does nothing; a fixed one zooms.
    w->zoom(1.5);
    ASSERT_EQ(w->zoomPopup->count(), 7);
    // Index 6 only describes the current zoom, so choosing it must leave z at 1.5. Indexes 3 and 0
    // below are the fixed 100 % and the fit.
    w->zoomChosen(6);
    EXPECT_DOUBLE_EQ(w->session->z, 1.5);
    w->zoomChosen(3);
    EXPECT_DOUBLE_EQ(w->session->z, 1);
    EXPECT_EQ(w->zoomPopup->currentText(), "100%");
    w->zoomChosen(0);
    EXPECT_TRUE(w->session->fit);
    EXPECT_EQ(w->zoomPopup->currentIndex(), 0);
    // cancel() alone does not free the window; the pointer goes null only after letGo() has sent
    // the deferred deletion.
    w->cancel();
    letGo();
    EXPECT_TRUE(w.isNull());
}

TEST(DevelopWindowKeys, DigitsTypedInASliderFieldAreNotDevelopKeys) {
    auto heard = std::make_shared<Heard>();
    DevelopWindow* w = developWindow(nullptr, heard);
    ParamRow* exposure = w->fields.at("Exposure");
    QLineEdit* field = exposure->field;
    field->setFocus(Qt::OtherFocusReason);
    // Asks the window for its focus child, which does not require the window to be the active one
    // on the desktop. If the field had not taken the focus, the keys below would prove nothing.
    ASSERT_EQ(w->focusWidget(), field);
    // With everything selected the first digit replaces the old text, so that the text must then
    // start with that 1.
    field->selectAll();
    QTest::keyClicks(field, "1");
    QTest::keyClick(field, Qt::Key_0, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_P);
    QTest::keyClick(field, Qt::Key_Q);
    QTest::keyClick(field, Qt::Key_I);
    EXPECT_EQ(w->session->mode, 0);
    EXPECT_FALSE(w->session->picking);
    EXPECT_TRUE(w->session->fit) << "Ctrl+1 in a field zooms nothing";
    // Checks only the start of the text, as the letters sent after the digit may or may not be
    // accepted by the field.
    EXPECT_TRUE(field->text().startsWith("1")) << field->text().toStdString();

    // The same keys on the preview are the develop keys.
    w->view->setFocus(Qt::OtherFocusReason);
    // The session's mode and the control that shows it are checked together, as a key changes the
    // session and the control has to follow.
    QTest::keyClick(w->view, Qt::Key_Q);
    EXPECT_EQ(w->session->mode, 1);
    EXPECT_EQ(w->modes->selected(), 1);
    QTest::keyClick(w->view, Qt::Key_I);
    EXPECT_TRUE(w->session->picking);
    EXPECT_TRUE(w->dropper->isChecked());
    QTest::keyClick(w->view, Qt::Key_1, Qt::ControlModifier);
    EXPECT_FALSE(w->session->fit);
    EXPECT_DOUBLE_EQ(w->session->z, 1);
    // None of the keys so far, in the field or on the preview, may have ended the window.
    EXPECT_EQ(heard->calls, 0);
    w->cancel();
    letGo();
}

TEST(DevelopWindowPanels, SectionsStartFoldedAndOpenUnderTheirHeadings) {
    auto heard = std::make_shared<Heard>();
    DevelopWindow* w = developWindow(nullptr, heard);
    ASSERT_EQ(w->sections.size(), 3u);
    for (const auto& [name, body] : w->bodies) {
        // indexOf() gives -1 for a widget the layout does not hold: a folded body is taken out of
        // the layout, not just hidden in it.
        EXPECT_LT(w->panelStack->indexOf(body), 0) << name;
        EXPECT_EQ(w->sections.at(name)->property("symbol").toString(), "chevron.right") << name;
    }
    // A short title starts at the column's edge like the long ones: the first
    // column its chevron is drawn in lines up across the headings.
    auto drawnFrom = [](QWidget* h) {
        // The corner pixel stands for the background. Columns are searched from the left, and the
        // first with a pixel more than 40 grey levels away from it counts as drawn. The grab may
        // have more pixels than the heading has points, so the column is scaled back: column 12 of
        // a grab twice as wide is point 6. Adding h->x() makes headings comparable within their
        // parent.
        const QImage image = h->grab().toImage();
        const int corner = qGray(image.pixel(0, 0));
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (std::abs(qGray(image.pixel(x, y)) - corner) > 40) return h->x() + x * h->width() / image.width();
        // Nothing stood out from the background.
        return -1;
    };
    const int toneCurve = drawnFrom(w->sections.at("Tone Curve"));
    // Were all the headings blank, each would give -1 and the comparison below would pass; this
    // rules that out.
    EXPECT_GE(toneCurve, 0);
    for (const auto& [name, h] : w->sections) EXPECT_NEAR(drawnFrom(h), toneCurve, 1) << name;
    QPushButton* heading = w->sections.at("Detail");
    QWidget* body = w->bodies.at("Detail");
    heading->click();
    // The body goes in directly after its own heading, so the order of the column is kept
    // whichever sections are open.
    EXPECT_EQ(w->panelStack->indexOf(body), w->panelStack->indexOf(heading) + 1);
    EXPECT_TRUE(body->isVisibleTo(w));
    EXPECT_EQ(heading->property("symbol").toString(), "chevron.down");
    EXPECT_EQ(body->width(), w->panel->width() - 10);
    // The other sections stay folded.
    EXPECT_LT(w->panelStack->indexOf(w->bodies.at("Tone Curve")), 0);

    w->toggle("Detail");
    EXPECT_LT(w->panelStack->indexOf(body), 0);
    EXPECT_FALSE(body->isVisibleTo(w));
    EXPECT_EQ(heading->property("symbol").toString(), "chevron.right");
    // An unknown name must be ignored: the layout's count shows that nothing was added or removed.
    const int before = w->panelStack->count();
    w->toggle("No such panel");
    EXPECT_EQ(w->panelStack->count(), before);
    w->cancel();
    letGo();
}

TEST(DevelopWindowPanels, TheOutlineOfTheWindowIsThePanelTables) {
    auto heard = std::make_shared<Heard>();
    DevelopWindow* w = developWindow(nullptr, heard);
    const std::vector<std::string> table = DevelopPanels::lines();
    // The fixed count makes a change to the table show up here; comparing the window with the
    // table alone would still pass if a line were lost from both.
    ASSERT_EQ(table.size(), 45u);
    EXPECT_EQ(w->outline(), table);
    // Unfolded, the rows stay where they were.
    w->toggle("Color Mixer");
    w->toggle("Tone Curve");
    EXPECT_EQ(w->outline(), table);
    // One row for each slider in the table. The rows are kept by id, so two sliders sharing an id
    // would leave fewer fields than sliders.
    EXPECT_EQ(w->fields.size(), DevelopPanels::sliders().size());
    w->cancel();
    letGo();
}

TEST(DevelopWindowPanels, SlidersShowTheSessionAndSetItBack) {
    auto heard = std::make_shared<Heard>();
    DevelopWindow* w = developWindow(nullptr, heard);
    ParamRow* temperature = w->fields.at("Temperature");
    EXPECT_EQ(temperature->toolTip().toStdString(), w->session->resetTip("Temperature"));
    // The value is set before changed() is called because the test plays the part of the user's
    // drag: the row already shows 30 when the window hears of it.
    temperature->value = 30;
    temperature->changed(30);
    EXPECT_DOUBLE_EQ(w->session->s->temperature, 30);
    EXPECT_EQ(w->wbPopup->currentText(), "Custom");
    temperature->doubleClicked();
    EXPECT_DOUBLE_EQ(w->session->s->temperature, 0);
    EXPECT_EQ(temperature->value, 0);

    // The mixer rows show the band array of the mix choice.
    w->session->s->sat[2] = 40;
    // The 40 was written straight to the settings, behind the window's back, so the row can only
    // learn of it by being refilled when the choice changes. Going back to 0 shows the other
    // array, whose entry for this band is still 0.
    w->mixChoice->choose(1);
    EXPECT_EQ(w->session->mixMode, 1);
    EXPECT_DOUBLE_EQ(w->fields.at("Mix2")->value, 40);
    w->mixChoice->choose(0);
    EXPECT_DOUBLE_EQ(w->fields.at("Mix2")->value, 0);

    // A typed value for a slider is rounded; an id without a row does nothing.
    w->set("Exposure", 1.234);
    // Two decimals are kept for this slider, and the row must show the rounded value that the
    // settings hold, not the typed 1.234.
    EXPECT_DOUBLE_EQ(w->session->s->exposure, 1.23);
    EXPECT_DOUBLE_EQ(w->fields.at("Exposure")->value, 1.23);
    w->set("wb", 5);
    EXPECT_EQ(w->session->whiteBalance, 0);
    w->cancel();
    letGo();
}

TEST(DevelopWindowPanels, TheWheelOverASliderScrollsTheColumn) {
    auto heard = std::make_shared<Heard>();
    DevelopWindow* w = developWindow(nullptr, heard);
    // Opening every section makes the column overflow; without that the scroll bar has no range
    // and the wheel test below could not move it.
    for (const auto& [name, body] : w->bodies) w->toggle(name);
    QApplication::processEvents();
    QScrollBar* scroller = w->panelScroll->verticalScrollBar();
    ASSERT_GT(scroller->maximum(), 0) << "the unfolded column is taller than the window";
    ParamRow* contrast = w->fields.at("Contrast");
    const double held = contrast->value;
    // One notch down: an angle of -120 and no pixel delta. It is sent to the slider itself, so the
    // column scrolls only if the event is passed on from there.
    QWheelEvent wheel(QPointF(5, 5), contrast->slider->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(contrast->slider, &wheel);
    EXPECT_GT(scroller->value(), 0);
    EXPECT_EQ(contrast->value, held);
    EXPECT_DOUBLE_EQ(w->session->s->contrast, 0);
    // A slider of another window keeps its wheel while the develop window is open.
    TrackingSlider other;
    int steps = 0;
    // Counts the units the slider is told to step; one notch of 120 is one unit.
    other.step = [&steps](int units) { steps += units; };
    QWheelEvent elsewhere(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
    QApplication::sendEvent(&other, &elsewhere);
    EXPECT_EQ(steps, 1);
    w->cancel();
    letGo();
}

TEST(DevelopWindowEnding, EscapeCancelsReturnConfirmsAndTheCloseButtonCancels) {
    {
        auto heard = std::make_shared<Heard>();
        QPointer<DevelopWindow> w = developWindow(nullptr, heard);
        ASSERT_EQ(DevelopWindow::current, w);
        ASSERT_EQ(DevelopSession::current, w->session);
        QTest::keyClick(w->view, Qt::Key_Escape);
        EXPECT_EQ(heard->calls, 1);
        // Null settings tell the opener about a cancel; the Return case below must bring settings
        // instead.
        EXPECT_FALSE(heard->settings);
        EXPECT_TRUE(DevelopWindow::current.isNull());
        EXPECT_EQ(DevelopSession::current, nullptr);
        EXPECT_FALSE(w->isVisible());
        // The window is already hidden and no longer current here, yet w is still readable, since
        // its deletion waits for this call.
        letGo();
        EXPECT_TRUE(w.isNull());
    }
    {
        auto heard = std::make_shared<Heard>();
        DevelopWindow* w = developWindow(nullptr, heard);
        QTest::keyClick(w->view, Qt::Key_Return);
        EXPECT_EQ(heard->calls, 1);
        EXPECT_TRUE(heard->settings);
        EXPECT_TRUE(DevelopWindow::current.isNull());
        letGo();
    }
    {
        auto heard = std::make_shared<Heard>();
        QPointer<DevelopWindow> w = developWindow(nullptr, heard);
        // close() is false because the close event is refused; the window is nevertheless hidden,
        // as the cancel it sets off finishes the session.
        EXPECT_FALSE(w->close()) << "the session's finish closes it, not the close event";
        EXPECT_EQ(heard->calls, 1);
        EXPECT_FALSE(heard->settings);
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(DevelopWindow::current.isNull());
        // Has to come before letGo(), while the finished window still exists. A second ending must
        // not reach the opener again.
        w->ok();
        EXPECT_EQ(heard->calls, 1) << "finished once";
        letGo();
    }
}

TEST(DevelopWindowEnding, ASheetGoingWithItsPictureWindowFinishesAsCancel) {
    // Destroyed with its parent (Close All, quit).
    {
        auto heard = std::make_shared<Heard>();
        // On the heap so that the test can destroy it, and the sheet with it, at a chosen moment.
        auto* parent = new QWidget;
        parent->resize(800, 600);
        parent->show();
        QPointer<DevelopWindow> w = developWindow(parent, heard);
        EXPECT_EQ(w->windowModality(), Qt::WindowModal);
        EXPECT_EQ(w->parentWidget(), parent);
        // Sized after its parent and the room under the parent's title bar, less
        // what its own frame would hang over the parent's.
        const DevelopWindow::Sizes sizes =
            DevelopWindow::sizeFor(QRectF(parent->screen()->availableGeometry()), QRectF(parent->frameGeometry()),
                                   double(parent->geometry().top() - parent->frameGeometry().top()));
        const QSize content(int(std::lround(sizes.content.width())), int(std::lround(sizes.content.height())));
        // What the window system adds round the sheet. It may be taken off the content size, so
        // the checks below allow any size from content less this frame up to content itself.
        const QSize ownFrame = w->frameGeometry().size() - w->size();
        EXPECT_TRUE(parent->frameGeometry().contains(w->frameGeometry()));
        EXPECT_LE(w->width(), content.width());
        EXPECT_LE(w->height(), content.height());
        EXPECT_GE(w->width(), content.width() - ownFrame.width());
        EXPECT_GE(w->height(), content.height() - ownFrame.height());
        ASSERT_NE(w->titleLabel, nullptr);
        EXPECT_EQ(w->titleLabel->text(), "Camera Raw Filter");
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(DevelopWindow::current, w);
        // Deletes the sheet as a child at once, with no deferred deletion, so no letGo() is
        // needed. The opener must still hear of a cancel during that destruction, and neither
        // current pointer may be left behind.
        delete parent;
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(heard->calls, 1);
        EXPECT_FALSE(heard->settings);
        EXPECT_TRUE(DevelopWindow::current.isNull());
        EXPECT_EQ(DevelopSession::current, nullptr);
    }
    // The parent closed (hidden) before it is destroyed.
    {
        auto heard = std::make_shared<Heard>();
        QWidget parent;
        parent.resize(800, 600);
        parent.show();
        QPointer<DevelopWindow> w = developWindow(&parent, heard);
        ASSERT_TRUE(w);
        // Hiding the parent is enough to finish the sheet. It is then freed by letGo() while the
        // parent still lives, unlike in the case above.
        parent.hide();
        EXPECT_EQ(heard->calls, 1);
        EXPECT_FALSE(heard->settings);
        EXPECT_TRUE(DevelopWindow::current.isNull());
        EXPECT_EQ(DevelopSession::current, nullptr);
        letGo();
        EXPECT_TRUE(w.isNull());
    }
}

TEST(DevelopWindowPreview, DoubleClickWheelTouchpadAndPinch) {
    auto heard = std::make_shared<Heard>();
    DevelopWindow* w = developWindow(nullptr, heard);
    DevelopSession& s = *w->session;
    // Off the middle on purpose: a zoom about the view's centre would pass at the centre itself
    // but not here.
    const QPointF p = middleOf(w->view) + QPointF(20, 10);
    ASSERT_TRUE(s.fit);
    // Double-clicks go from fit to 100 % about the pointer and back.
    QTest::mouseDClick(w->view, Qt::LeftButton, Qt::NoModifier, p.toPoint());
    EXPECT_FALSE(s.fit);
    EXPECT_DOUBLE_EQ(s.z, 1);
    QTest::mouseDClick(w->view, Qt::LeftButton, Qt::NoModifier, p.toPoint());
    EXPECT_TRUE(s.fit);

    // The wheel zooms by 1.25 and 0.8 about the pointer.
    w->zoom(4);
    const double at = s.z;
    // The picture point under the pointer: the distance from the picture's origin, turned into
    // screen pixels, divided by the zoom. With a backing of 1 and a zoom of 4, a pointer 120
    // points from the origin is over picture pixel 30. The same sum after the zoom must give the
    // same point.
    const QPointF picture = (p - QPointF(s.ox, s.oy)) * s.backing() / s.z;
    QWheelEvent up(p, w->view->mapToGlobal(p), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->view, &up);
    EXPECT_DOUBLE_EQ(s.z, at * 1.25);
    const QPointF still = (p - QPointF(s.ox, s.oy)) * s.backing() / s.z;
    EXPECT_NEAR(still.x(), picture.x(), 1e-6);
    EXPECT_NEAR(still.y(), picture.y(), 1e-6);
    QWheelEvent down(p, w->view->mapToGlobal(p), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->view, &down);
    // Written as the same two products in the same order, so that rounding cannot set the two
    // sides apart.
    EXPECT_DOUBLE_EQ(s.z, at * 1.25 * 0.8);

    // A touchpad's pixel deltas pan.
    w->zoom(4);
    const double ox = s.ox, oy = s.oy;
    // Unlike the wheel events above, this one carries a pixel delta and a scroll phase, which is
    // what makes it a pan: the zoom stays 4 and the origin moves by exactly (-7, -5).
    QWheelEvent pan(p, w->view->mapToGlobal(p), QPoint(-7, -5), QPoint(-7, -5), Qt::NoButton, Qt::NoModifier,
                    Qt::ScrollUpdate, false);
    QApplication::sendEvent(w->view, &pan);
    EXPECT_DOUBLE_EQ(s.z, 4);
    EXPECT_DOUBLE_EQ(s.ox, ox - 7);
    EXPECT_DOUBLE_EQ(s.oy, oy - 5);

    // A pinch out by 0.5 zooms 1.5 times.
    w->zoom(1);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, p,
                              p, w->view->mapToGlobal(p), 0.5, QPointF());
    QApplication::sendEvent(w->view, &pinch);
    // The magnification is an increment, so the factor is 1 + 0.5 and not 0.5.
    EXPECT_DOUBLE_EQ(s.z, 1.5);

    // A drag pans; its release asks for the detail.
    w->zoom(4);
    const double dragX = s.ox;
    QTest::mousePress(w->view, Qt::LeftButton, Qt::NoModifier, p.toPoint());
    EXPECT_TRUE(w->dragFrom.has_value());
    EXPECT_EQ(w->view->cursor().shape(), Qt::ClosedHandCursor);
    // A move in mid-drag: no button changed, hence NoButton, but the left one is reported as held.
    QMouseEvent move(QEvent::MouseMove, p + QPointF(-30, 0), w->view->mapToGlobal(p + QPointF(-30, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->view, &move);
    EXPECT_DOUBLE_EQ(s.ox, dragX - 30);
    // Zooming and dragging may have left this wait running; clearing it means that a pending one
    // after the release can only come from the release.
    s.detailWait.cancel();
    QTest::mouseRelease(w->view, Qt::LeftButton, Qt::NoModifier, (p + QPointF(-30, 0)).toPoint());
    EXPECT_FALSE(w->dragFrom.has_value());
    EXPECT_TRUE(s.detailWait.pending());
    EXPECT_EQ(w->view->cursor().shape(), Qt::ArrowCursor);
    w->cancel();
    letGo();
}

TEST(DevelopWindowPanels, TheStripUnderASliderLetsClicksThrough) {
    auto heard = std::make_shared<Heard>();
    DevelopWindow* w = developWindow(nullptr, heard);
    for (const char* id : {"Temperature", "Tint"}) {
        ParamRow* row = w->fields.at(id);
        auto* strip = row->findChild<GradientBar*>("bar");
        ASSERT_NE(strip, nullptr) << id;
        // The strip leaves 102 points on the left and 66 on the right, just as the slider does; in
        // a row 300 wide it would be 132 wide. It starts 2 points above the row's lower edge and
        // is 3 high, so its last line falls outside the row, while its centre is still inside.
        EXPECT_EQ(strip->geometry(), QRect(102, row->height() - 2, row->width() - 102 - 66, 3)) << id;
        EXPECT_EQ(strip->geometry().left(), row->slider->geometry().left()) << id;
        EXPECT_EQ(strip->geometry().right(), row->slider->geometry().right()) << id;
        const QPoint inRow = strip->geometry().center() + QPoint(strip->width() / 4, 0);
        // childAt() passes over widgets that are transparent to the mouse, so the slider is found
        // although the point lies within the strip.
        EXPECT_EQ(row->childAt(inRow), row->slider) << id;
    }
    // A press on the strip, sent to the window, reaches the slider.
    ParamRow* row = w->fields.at("Temperature");
    auto* strip = row->findChild<GradientBar*>("bar");
    DevelopWindowPresses presses;
    row->slider->installEventFilter(&presses);
    strip->installEventFilter(&presses);
    const QPoint inWindow = row->mapTo(w, strip->geometry().center() + QPoint(strip->width() / 3, 0));
    // The click goes to the native window and not to a widget, so Qt itself finds the target. Sent
    // to the slider directly, it would arrive whatever the strip did.
    QWindow* window = w->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, inWindow);
    EXPECT_EQ(presses.by[row->slider], 1);
    EXPECT_EQ(presses.by[strip], 0);
    EXPECT_EQ(w->fields.count("Exposure"), 1u);
    // A slider without a gradient gets no strip at all.
    EXPECT_EQ(w->fields.at("Exposure")->findChild<GradientBar*>("bar"), nullptr);
    w->cancel();
    letGo();
}

TEST(DevelopWindowPanels, WhiteBalanceChoicesAndTheEyedropper) {
    auto heard = std::make_shared<Heard>();
    DevelopWindow* w = developWindow(nullptr, heard);
    DevelopSession& s = *w->session;
    s.s->temperature = 20;
    s.s->tint = -10;
    // whiteChosen() goes by the item the pop-up shows, so the index is set first. Item 0 puts both
    // sliders back to 0, from 20 and -10.
    w->wbPopup->setCurrentIndex(0);
    w->whiteChosen();
    EXPECT_EQ(s.s->temperature, 0);
    EXPECT_EQ(s.s->tint, 0);
    EXPECT_EQ(s.whiteBalance, 0);
    // Custom renders nothing.
    s.debounce.cancel();
    w->wbPopup->setCurrentIndex(2);
    w->whiteChosen();
    EXPECT_EQ(s.whiteBalance, 2);
    // The wait was cleared just before, so nothing pending means that choosing Custom asked for no
    // render.
    EXPECT_FALSE(s.debounce.pending());

    w->dropper->click();
    EXPECT_TRUE(s.picking);
    EXPECT_EQ(w->view->cursor().shape(), Qt::CrossCursor);
    // A press while picking picks, and starts no pan.
    const QRectF f = s.frame();
    QTest::mouseClick(w->view, Qt::LeftButton, Qt::NoModifier, f.center().toPoint());
    EXPECT_FALSE(w->dragFrom.has_value());
    EXPECT_EQ(s.whiteBalance, 2);
    // One pick does not end the picking; it lasts until the dropper is clicked again.
    EXPECT_TRUE(s.picking);
    EXPECT_NE(s.s->temperature, 0) << "the picture's blue-green centre is no grey";
    w->dropper->click();
    EXPECT_FALSE(s.picking);
    w->cancel();
    letGo();
}

TEST(DevelopWindowPanels, TheFirstPreviewFillsTheHistogramAndTheView) {
    auto heard = std::make_shared<Heard>();
    DevelopWindow* w = developWindow(nullptr, heard);
    DevelopSession& s = *w->session;
    EXPECT_EQ(s.renders, 1);
    EXPECT_EQ(w->histogram->hist.size(), 3u);
    const DevelopView::Scene scene = w->scene();
    EXPECT_FALSE(scene.base.isNull());
    // The 600 x 400 picture is small enough to be previewed at its full size.
    EXPECT_EQ(scene.base.size(), QSize(600, 400));
    EXPECT_EQ(scene.frame, s.frame());
    // A slider move renders once its wait is over.
    w->fields.at("Exposure")->changed(1);
    // The change only starts the wait. As the wait is manual and the runner inline, fire() runs
    // the render to its end, and the count is already 2 on the next line.
    ASSERT_TRUE(s.debounce.pending());
    s.debounce.fire();
    EXPECT_EQ(s.renders, 2);
    EXPECT_EQ(w->curve->points.size(), 65u);
    w->cancel();
    letGo();
}

} // namespace vintor::AppTests
