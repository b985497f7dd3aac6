// The generic settings sheet, the adjustment sheet's histogram cache and the
// preview session that writes results into a plane.

#include "ToolWindow.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Panels/AdjustmentSheet.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace vintor::AppTests {

namespace {

// Drives three pieces of the program from the outside: a settings sheet with stub callbacks, a
// histogram cache and a preview session. The sheet tests go through openSheet, which wires the
// callbacks to counters before the sheet runs, so a test can tell a preview from an OK or a Cancel
// by the numbers alone. The histogram test compares cached counts with freshly computed ones and
// watches how often the cache really counted. The session tests read a small plane before a
// session writes to it, then work out the expected pixels from that copy.
struct SheetCalls {
    int preview = 0;
    int ok = 0;
    int cancel = 0;
};

class SettingsSheetTest : public ToolWindowTest {
protected:
    // A sheet on a fresh window, its callbacks counted into calls, content of the given size.
    SettingsSheet* openSheet(int contentWidth = 500, int contentHeight = 80) {
        // Opens a new window for the sheet, so a test that calls this in a loop closes the
        // pictures between rounds.
        openLayers({}, 20, 20);
        content = new QWidget;
        content->setFixedSize(contentWidth, contentHeight);
        auto* sheet = new SettingsSheet("Levels", content);
        // The callbacks must be in place before run, because run itself asks for the first preview
        // and that call has to be counted.
        sheet->onPreview = [this] { ++calls.preview; };
        sheet->onOK = [this] { ++calls.ok; };
        sheet->onCancel = [this] { ++calls.cancel; };
        sheet->run(c->window);
        return sheet;
    }
    SheetCalls calls;
    QWidget* content = nullptr;
};

TEST_F(SettingsSheetTest, RunPreviewsOnceAndThePreviewBoxCancelsOrPreviewsWhileTheSheetStaysOpen) {
    QPointer<SettingsSheet> sheet = openSheet();
    EXPECT_EQ(calls.preview, 1);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isModal());

    // The box starts ticked. Unticking it calls onCancel to take the preview back, yet leaves the
    // sheet open, so that callback alone does not mean the sheet was dismissed.
    sheet->previewBox->click();
    EXPECT_FALSE(sheet->previewOn);
    EXPECT_EQ(calls.cancel, 1);
    EXPECT_EQ(calls.preview, 1);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->closed());

    // Ticking the box again asks for a fresh preview, which makes two with the one from run, and
    // adds no second cancel.
    sheet->previewBox->click();
    EXPECT_TRUE(sheet->previewOn);
    EXPECT_EQ(calls.preview, 2);
    EXPECT_EQ(calls.cancel, 1);
    EXPECT_EQ(calls.ok, 0);
    sheet->ok();
}

TEST_F(SettingsSheetTest, ReturnPressesOKAndEscapeCancelEachExactlyOnce) {
    struct Case {
        Qt::Key key;
        int ok, cancel;
    };
    for (const Case& k : {Case{Qt::Key_Return, 1, 0}, Case{Qt::Key_Escape, 0, 1}}) {
        // The counters belong to the fixture and would otherwise carry the first key's result into
        // the second case.
        calls = {};
        QPointer<SettingsSheet> sheet = openSheet();
        QTest::keyClick(sheet.data(), k.key);
        EXPECT_EQ(calls.ok, k.ok);
        EXPECT_EQ(calls.cancel, k.cancel);
        // The sheet is still read after it has closed, so closing must hide it without deleting it
        // on the spot.
        EXPECT_TRUE(sheet->closed());
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(sheet->result(), k.ok ? QDialog::Accepted : QDialog::Rejected);
        // A second press of either button after closing does nothing.
        sheet->ok();
        // One of the two counters already stands at 1 from the key, so a sum of 1 shows that
        // neither late call got through.
        sheet->cancel();
        EXPECT_EQ(calls.ok + calls.cancel, 1);
        closeAllPictures();
    }
}

TEST_F(SettingsSheetTest, TheSheetIsItsContentPlusTheMarginsAndFollowsIt) {
    QPointer<SettingsSheet> sheet = openSheet(500, 80);
    // Works the layout out at once, as the width is read before any event has been processed.
    sheet->layout()->activate();
    // The sheet is 44 wider than its content: 500 gives 544 here, and 620 gives 664 below.
    EXPECT_EQ(sheet->width(), 544);
    content->setFixedSize(620, 80);
    // The nested layouts hear of the change through posted events, as in the running program.
    for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(sheet->width(), 664);
    // Title, content and bottom row, spaced 14 within margins of 18.
    EXPECT_GT(sheet->height(), 80 + 36 + 28);
    EXPECT_TRUE(sheet->status->text().isEmpty());
    sheet->cancel();
}

TEST_F(SettingsSheetTest, ClosingTheActiveSheetMakesItsWindowActiveAndLeavesAnotherActiveWindowBe) {
    // Activation reaches the widgets through events, and handling one may post another, so several
    // passes are made before the active window is read.
    const auto settle = [] {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    };
    for (const bool ok : {true, false}) {
        QPointer<SettingsSheet> sheet = openSheet();
        sheet->activateWindow();
        settle();
        // If the sheet were not active to begin with, the check after closing would say nothing
        // about activation being handed on.
        ASSERT_TRUE(sheet->isActiveWindow());
        if (ok) sheet->ok();
        else sheet->cancel();
        settle();
        EXPECT_EQ(QApplication::activeWindow(), c->window) << (ok ? "OK" : "Cancel");
        closeAllPictures();
    }

    // A sheet closed while another window is active takes nothing from it.
    QPointer<SettingsSheet> sheet = openSheet();
    QWidget other;
    other.show();
    other.activateWindow();
    settle();
    // Here the sheet has already lost activation before it closes, which is the state this part
    // depends on.
    ASSERT_TRUE(other.isActiveWindow());
    sheet->ok();
    settle();
    EXPECT_EQ(QApplication::activeWindow(), &other);
}

TEST(AdjustmentSheetHistograms, EachChannelIsCountedOnceFromTheSource) {
    // Opaque red, opaque green and a white whose alpha is 0. Counting that last pixel would put
    // 255 twice in red and twice in green.
    auto source = std::make_shared<Bitmap32>(3, 1, std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0x00FFFFFF});
    AdjustmentSheet::HistogramCache cache(source);
    for (int round = 0; round < 3; ++round)
        for (int64_t channel = 0; channel <= 3; ++channel) {
            auto counts = cache.get(channel);
            ASSERT_TRUE(counts);
            EXPECT_EQ(*counts, Histogram::of(*source, channel));
        }
    // Three rounds over four channels make 12 calls but only 4 counts, so the later rounds were
    // answered from what the first had stored.
    EXPECT_EQ(cache.counted, 4);
    EXPECT_EQ((*cache.get(1))[255], 1);
    // A channel outside 0 to 3 gives an empty result rather than a failure, and does not raise the
    // counter.
    EXPECT_FALSE(cache.get(4));
    EXPECT_FALSE(cache.get(-1));
    EXPECT_EQ(cache.counted, 4);
}

// Preview session

uint32_t sessionPixel(int64_t x, int64_t y) { return Px::pack(int(40 + (x * 7 + y) % 200), int(x * 9 % 256), int(y * 13 % 256), int((x + y) * 5 % 256)); }

// A 64 x 48 document whose 40 x 30 content starts at (10, 6). The bare border on all four sides
// makes a write outside the content show up.
struct SessionPlane {
    Document doc{64, 48};
    std::shared_ptr<Tiles> tiles = std::make_shared<Tiles>(0);
    SessionPlane() {
        Bitmap32 b(40, 30);
        for (int64_t y = 0; y < 30; ++y)
            for (int64_t x = 0; x < 40; ++x) b(x, y) = sessionPixel(x, y);
        tiles->writeRect(10, 6, b);
    }
};

TEST(PreviewSession, AreaIsTheContentOrTheDocumentForAMaskWithinTheSelection) {
    SessionPlane plane;
    EXPECT_EQ(PreviewSession::areaFor(plane.doc, *plane.tiles, false), RectI(10, 6, 40, 30));
    EXPECT_EQ(PreviewSession::areaFor(plane.doc, *plane.tiles, true), RectI(0, 0, 64, 48));
    plane.doc.selection = Select::rect(64, 48, RectI(0, 0, 20, 10));
    // The content spans x 10 to 49 and y 6 to 35, the selection x 0 to 19 and y 0 to 9. They share
    // x 10 to 19 and y 6 to 9, which is 10 x 4. A mask ignores the content and takes the whole
    // selection.
    EXPECT_EQ(PreviewSession::areaFor(plane.doc, *plane.tiles, false), RectI(10, 6, 10, 4));
    EXPECT_EQ(PreviewSession::areaFor(plane.doc, *plane.tiles, true), RectI(0, 0, 20, 10));
    // Inside the document but past the content, which ends before x 50 and y 36, so nothing is
    // left to preview.
    plane.doc.selection = Select::rect(64, 48, RectI(55, 40, 5, 5));
    EXPECT_TRUE(PreviewSession::areaFor(plane.doc, *plane.tiles, false).isEmpty());
}

TEST(PreviewSession, ShowMixesByCoverageWritesOnlyTheAreaAndRestorePutsTheSourceBack) {
    SessionPlane plane;
    // The selection's edge at x 30 crosses the area, and the feather gives partly covered pixels
    // there, so the mixing is tested as well as the plain cases of 0 and 255.
    auto sel = Select::feather(Select::rect(64, 48, RectI(0, 0, 30, 48)), 3);
    const RectI area(10, 6, 40, 30);
    const auto before = plane.tiles->readRect(plane.doc.canvas());
    std::vector<RectI> invalidated;
    plane.doc.onInvalidated.push_back([&](const RectI& r) { invalidated.push_back(r); });
    PreviewSession session(plane.doc, plane.tiles, sel, area);

    const auto mask = session.mask();
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->size(), size_t(40 * 30));
    // The mask runs row by row from the area's corner: index 2 * 40 + 5 is column 5 of row 2,
    // which is (15, 8) in the document.
    EXPECT_EQ((*mask)[size_t(2 * 40 + 5)], sel->at(15, 8));

    Adjustment invert("invert");
    // Twice: a second preview starts again from the source.
    session.show(invert);
    // Inverting the first preview's result instead of the source would bring fully covered pixels
    // back to their old colour, and the comparison below would fail.
    session.show(invert);
    int partial = 0;
    for (int64_t y = 0; y < 48; ++y)
        for (int64_t x = 0; x < 64; ++x) {
            const uint32_t was = (*before)(x, y);
            const uint32_t now = plane.tiles->get(x, y);
            if (!area.contains(x, y)) {
                ASSERT_EQ(now, was) << x << "," << y;
                continue;
            }
            const int cov = sel->at(x, y);
            partial += cov > 0 && cov < 255;
            ASSERT_EQ(now, Px::mix(was, invert.apply(was), cov)) << x << "," << y;
        }
    EXPECT_GT(partial, 0);
    // One notice for each show, covering the area and no more.
    EXPECT_EQ(invalidated, std::vector<RectI>({area, area}));

    // A result bitmap is mixed the same way.
    Bitmap32 red(40, 30);
    red.fill(0xFFFF0000);
    session.show(red);
    // The three points lie well inside the selection, well outside it and on its feathered edge:
    // pure red, untouched source and a mix of both.
    EXPECT_EQ(plane.tiles->get(11, 7), 0xFFFF0000u);
    EXPECT_EQ(plane.tiles->get(45, 7), (*before)(45, 7));
    EXPECT_EQ(plane.tiles->get(30, 7), Px::mix((*before)(30, 7), 0xFFFF0000u, sel->at(30, 7)));

    session.restore();
    EXPECT_EQ(plane.tiles->readRect(plane.doc.canvas())->pixels(), before->pixels());
}

TEST(PreviewSession, WithoutASelectionTheResultIsWrittenAsItIsAndAnEmptyAreaDoesNothing) {
    SessionPlane plane;
    PreviewSession session(plane.doc, plane.tiles, nullptr, RectI(10, 6, 40, 30));
    EXPECT_FALSE(session.mask());
    Adjustment invert("invert");
    session.show(invert);
    // (12, 9) in the document is (2, 3) in the content, which starts at (10, 6).
    EXPECT_EQ(plane.tiles->get(12, 9), invert.apply(sessionPixel(2, 3)));

    int calls = 0;
    // Added after the first session has shown its result, so it counts only what the empty session
    // reports.
    plane.doc.onInvalidated.push_back([&](const RectI&) { ++calls; });
    // The selection is a real one; the empty area alone is enough to leave the session without a
    // mask.
    PreviewSession empty(plane.doc, plane.tiles, Select::rect(64, 48, RectI(0, 0, 5, 5)), RectI());
    EXPECT_FALSE(empty.mask());
    empty.show(invert);
    empty.restore();
    EXPECT_EQ(calls, 0);
}

} // namespace

} // namespace vintor::AppTests
