// Printing: where the picture goes on the page, the "Size" tab, and pages
// printed to PDF and read back.

#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/Printing.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Files/PrintLayout.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

using namespace vintor;

namespace {

// Checks printing in two layers: the pure arithmetic of PrintLayout, and whole pages sent through
// QPrinter to PDF and read back with poppler. The fixture opens a blue picture with a red corner
// mark, so readBack() can tell from the rendered page both where the picture lies and which way it
// was turned. Sizes are in points, 72 to the inch, unless a name says inches. The stored
// "print.fit" choice and the shared printer outlive a test; the fixture clears the choice, and
// tests using the shared printer set its page and file first.
void expectRect(const QRectF& got, const QRectF& want, double tolerance, const std::string& what) {
    EXPECT_NEAR(got.x(), want.x(), tolerance) << what;
    EXPECT_NEAR(got.y(), want.y(), tolerance) << what;
    EXPECT_NEAR(got.width(), want.width(), tolerance) << what;
    EXPECT_NEAR(got.height(), want.height(), tolerance) << what;
}

// US Letter, 8.5 by 11 inches at 72 points to the inch.
const QSizeF letter(612, 792);
const QSizeF letterWide(792, 612);

// A page of the given size in points with no margins, printing to a PDF file.
void pdfPrinter(QPrinter& printer, const QString& file, QSizeF points) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    const QPageLayout::Orientation orientation =
        points.width() > points.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
    // The page size is given upright and the orientation turns it, so a wide size is transposed
    // first; otherwise it would be turned twice. 792 x 612 becomes 612 x 792 plus Landscape.
    const QSizeF portrait = orientation == QPageLayout::Landscape ? points.transposed() : points;
    // ExactMatch keeps Qt from swapping in a standard size that is nearly the same. The ASSERT
    // only leaves this helper: the calling test goes on after a failure.
    ASSERT_TRUE(printer.setPageLayout(QPageLayout(QPageSize(portrait, QPageSize::Point, "", QPageSize::ExactMatch),
                                                  orientation, QMarginsF(0, 0, 0, 0))));
}

// What a printed page shows: the box of everything not white and the middle
// of the red corner mark, in points from the page's top left.
struct Printed {
    QSizeF page;
    QRectF ink;
    QPointF mark;
    std::string title;
};

Printed readBack(const QString& file) {
    Printed out;
    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(file.toStdString()));
    // A missing, unreadable or many-paged file gives an empty result, whose page size then fails
    // the caller's comparison.
    if (!pdf || pdf->pages() != 1) return out;
    const auto title = pdf->info_key("Title").to_utf8();
    out.title.assign(title.begin(), title.end());
    std::unique_ptr<poppler::page> page(pdf->create_page(0));
    poppler::page_renderer renderer;
    // At 72 dots to the inch one pixel is one point, so pixel positions need no conversion.
    const poppler::image image = renderer.render_page(page.get(), 72, 72);
    out.page = QSizeF(image.width(), image.height());
    // The box starts inside out, so the first inked pixel sets all four sides, and right stays at
    // -1 on a blank page.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    double markX = 0, markY = 0, marks = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Rows are stepped by the image's own byte count, which may be more than the width needs.
        // Each pixel is read as one 32-bit value with red above green above blue.
        const auto* row = reinterpret_cast<const uint32_t*>(image.const_data() + size_t(y) * size_t(image.bytes_per_row()));
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t p = row[x];
            const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            // Both the blue 0x2040C0 and the red mark have a channel well below 200, while a faint
            // blended edge next to white paper does not count as ink.
            if (r < 200 || g < 200 || b < 200) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
            // Blue fails this test on its red channel of 32. The halves take the middle of the
            // pixel, so the average is the true centre of the mark.
            if (r > 200 && g < 60 && b < 60) markX += x + 0.5, markY += y + 0.5, ++marks;
        }
    }
    // Left and right are both inked, hence the + 1: columns 30 to 509 are 480 wide.
    if (right >= 0) out.ink = QRectF(left, top, right - left + 1, bottom - top + 1);
    if (marks > 0) out.mark = QPointF(markX / marks, markY / marks);
    return out;
}

class Print : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        UserDefaults::standard().remove("print.fit");
    }
    void TearDown() override {
        // Loops over a copy of the list, because closing a document may change the controller's
        // own list under the loop.
        for (auto* d : std::vector<PictureDocument*>(PictureDocumentController::shared().documents())) {
            d->updateChangeCount(false);
            d->close();
        }
        // Lets events queued by the closing windows run before the next test opens its own.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        UserDefaults::standard().remove("print.fit");
    }
    QString file(const QString& name) const { return folder.filePath(name); }

    // An open picture, blue with a red mark in its top-left tenth.
    PictureDocument* picture(int64_t w, int64_t h, double dpi) {
        auto engine = PictureDocument::blank(w, h, dpi, 0xFF2040C0);
        auto& pixels = *std::static_pointer_cast<RasterLayer>(engine->layers[0])->pixels;
        // The mark is a tenth of each side but at least one pixel, so a very small picture still
        // has one. 300 x 200 gets 30 x 20.
        Ops::fill(pixels, {0, 0, std::max<int64_t>(1, w / 10), std::max<int64_t>(1, h / 10)}, 0xFFFF0000, nullptr,
                  255, BlendMode::normal, false);
        auto owned = std::make_unique<PictureDocument>(engine);
        owned->displayName = "Harbour";
        // The plain pointer is taken before the ownership moves to the shared controller, which
        // keeps the document alive from then on.
        PictureDocument* d = owned.get();
        PictureDocumentController::shared().addDocument(std::move(owned));
        d->makeWindowControllers();
        d->showWindows();
        return d;
    }

    QTemporaryDir folder;
};

} // namespace

TEST(PrintLayout, PlacementTurnsFitsAndCentres) {
    struct Case {
        const char* what;
        QSizeF inches;
        QSizeF page;
        bool fit;
        QRectF rect;
        bool turned;
    };
    // Kept as the exact fraction, since 6.67 would miss the 1e-9 tolerance. In points the picture
    // is 720 x 480.
    const QSizeF tenBySix(10, 2000.0 / 300);
    const QSizeF wall(3000.0 / 72, 2000.0 / 72);
    const Case cases[] = {
        {"landscape on portrait, actual size", tenBySix, {540, 720}, false, {30, 0, 480, 720}, true},
        {"landscape on portrait, fit", tenBySix, letter, true, {42, 0, 528, 792}, true},
        {"landscape on portrait, actual size on letter", tenBySix, letter, false, {66, 36, 480, 720}, true},
        {"too big at actual size shrinks like fit", wall, letter, false, {42, 0, 528, 792}, true},
        {"too big, fit", wall, letter, true, {42, 0, 528, 792}, true},
        {"landscape on landscape", {4, 2}, letterWide, false, {252, 234, 288, 144}, false},
        {"portrait on landscape", {2, 4}, letterWide, false, {252, 234, 288, 144}, true},
        {"portrait on portrait, fit grows", {1, 2}, letter, true, {108, 0, 396, 792}, false},
        {"square never turns", {2, 2}, letterWide, false, {324, 234, 144, 144}, false},
        {"within a point never turns", {100.0 / 72, 99.2 / 72}, letter, false, {256, 346.4, 100, 99.2}, false},
        {"just over a point turns", {100.0 / 72, 98.9 / 72}, letter, false, {256.55, 346, 98.9, 100}, true},
        {"a square page counts as portrait", {2, 1}, {300, 300}, true, {75, 0, 150, 300}, true},
    };
    // On Letter the turned picture is 480 x 720. Actual size centres it at ((612 - 480) / 2, (792
    // - 720) / 2) = (66, 36); fitting scales by the smaller of 612 / 480 and 792 / 720, which is
    // 1.1, giving 528 x 792 at x = 42. The turn depends on sides that differ by more than a point:
    // 100 x 99.2 stays, 100 x 98.9 turns.
    for (const Case& c : cases) {
        const auto placed = PrintLayout::placement(c.inches, c.page, c.fit);
        expectRect(placed.rect, c.rect, 1e-9, c.what);
        EXPECT_EQ(placed.turned, c.turned) << c.what;
    }
}

TEST(PrintLayout, PictureIsFlattenedOnWhiteAndResolutionBelowOneCountsAsOne) {
    // Zero, negative, infinite, NaN and fractional resolutions count as 1, so the size in inches
    // stays finite: 30 pixels become 30 inches.
    const std::pair<double, double> cases[] = {{0, 1}, {NAN, 1}, {0.5, 1}, {INFINITY, 1}, {-3, 1}, {1, 1}, {300, 300}};
    for (const auto& [dpi, used] : cases) {
        Document doc(30, 20, dpi);
        auto layer = std::make_shared<RasterLayer>();
        Ops::fill(*layer->pixels, {0, 0, 1, 1}, 0x80000000, nullptr, 255, BlendMode::normal, false);
        doc.layers = {layer};
        const auto picture = PrintLayout::picture(doc);
        EXPECT_DOUBLE_EQ(picture.inches.width(), 30 / used) << dpi;
        EXPECT_DOUBLE_EQ(picture.inches.height(), 20 / used) << dpi;
        ASSERT_TRUE(picture.image);
        EXPECT_EQ(picture.image->px[1], 0xFFFFFFFFu) << "clear becomes white";
        const uint32_t grey = picture.image->px[0];
        EXPECT_EQ(grey >> 24, 0xFFu);
        // Half black over white is 255 * (1 - 128 / 255) = 127. The tolerance lets the blend round
        // either way.
        EXPECT_NEAR(double((grey >> 16) & 255), 127.5, 1.5) << "half black over white";
    }
}

TEST_F(Print, ThePageIsThePrintableAreaAndNeverBelow72Points) {
    struct Case {
        QSizeF paper;
        QMarginsF margins;
        QSizeF page;
    };
    const Case cases[] = {
        {letter, {0, 0, 0, 0}, letter},
        {letter, {36, 36, 36, 36}, {540, 720}},
        {{50, 200}, {0, 0, 0, 0}, {72, 200}},
        {{100, 100}, {20, 20, 20, 20}, {72, 72}},
    };
    // Letter less 36 points on each side is 540 x 720. The lower limit works on each side alone:
    // 50 x 200 becomes 72 x 200, and 100 x 100 with margins of 20 leaves 60 x 60, raised to 72 x
    // 72.
    for (const Case& c : cases) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageLayout(QPageLayout(QPageSize(c.paper, QPageSize::Point, "", QPageSize::ExactMatch),
                                          QPageLayout::Portrait, c.margins, QPageLayout::Point, QMarginsF()));
        EXPECT_EQ(PrintPage::pageSize(printer), c.page) << c.paper.width() << " x " << c.paper.height();
    }
}

TEST_F(Print, PrintedPdfPagesShowThePictureWhereItBelongs) {
    struct Case {
        const char* what;
        int64_t w, h;
        double dpi;
        QSizeF page;
        bool fit;
        QRectF rect;
        bool turned;
    };
    // 300 x 200 pixels at 30 ppi is the 10 x 6.67 inch picture of 3000 x 2000 at 300 ppi.
    const Case cases[] = {
        {"turned, actual size", 300, 200, 30, {540, 720}, false, {30, 0, 480, 720}, true},
        {"turned, fit", 300, 200, 30, letter, true, {42, 0, 528, 792}, true},
        {"turned, actual size on letter", 300, 200, 30, letter, false, {66, 36, 480, 720}, true},
        {"too big shrinks to fit", 300, 200, 7.2, letter, false, {42, 0, 528, 792}, true},
        {"square, not turned", 150, 150, 72, letterWide, false, {321, 231, 150, 150}, false},
        {"landscape on landscape, fit", 200, 100, 72, letterWide, true, {0, 108, 792, 396}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The stored number is the index of the segment in the "Size" tab: 0 fits the page, 1
        // prints at actual size. It must be set before printing, which reads it.
        Prefs::set("print.fit", c.fit ? 0 : 1);
        PictureDocument* d = picture(c.w, c.h, c.dpi);
        // A file of its own for each case, so a page that failed to print cannot be mistaken for
        // the one before it.
        const QString out = file(QString("page%1.pdf").arg(n++));
        QPrinter printer(QPrinter::HighResolution);
        pdfPrinter(printer, out, c.page);
        ASSERT_TRUE(Printing::printTo(*d->pictureController(), printer)) << c.what;

        const Printed printed = readBack(out);
        EXPECT_EQ(printed.page, c.page) << c.what;
        // Ink is measured in whole pixels, so an edge that falls between two can be off by nearly
        // one on either side.
        expectRect(printed.ink, c.rect, 1.01, c.what);
        EXPECT_EQ(printed.title, "Harbour");
        // The mark sits in the picture's top-left corner; a quarter turn clockwise puts it top right.
        const QPointF corner = c.turned ? c.rect.topRight() : c.rect.topLeft();
        // The mark's centre lies half a tenth in from the corner. For a 480 x 720 result that is
        // 24 across and 36 down, within a reach of 72, while a mark in the wrong corner would be
        // hundreds of points away.
        const double reach = std::max(c.rect.width(), c.rect.height()) / 10;
        EXPECT_LT(std::abs(printed.mark.x() - corner.x()), reach) << c.what;
        EXPECT_LT(std::abs(printed.mark.y() - corner.y()), reach) << c.what;
        d->close();
    }
}

TEST_F(Print, TheSizeTabStartsOnTheStoredChoiceAndRemembersTheNewOne) {
    PictureDocument* d = picture(300, 200, 30);
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, file("unused.pdf"), letter);

    // Stored before the page is made, because the page takes its starting choice from here.
    Prefs::set("print.fit", 1);
    auto page = Printing::printPage(*d->pictureController(), printer);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->fit);
    EXPECT_EQ(page->size, letter);
    EXPECT_EQ(page->image.format(), QImage::Format_RGB32) << "opaque";
    int redraws = 0;
    page->changed = [&] { ++redraws; };

    // The tab works on the page through a plain pointer. Being declared later, it is destroyed
    // first.
    PrintSizeChoice tab(page.get());
    EXPECT_EQ(tab.windowTitle(), "Size");
    EXPECT_EQ(tab.control->selected(), 1);
    EXPECT_EQ(tab.control->segment(0)->text(), "Fit to the page");
    EXPECT_EQ(tab.control->segment(1)->text(), "Actual size (10.00 × 6.67 in)");
    EXPECT_EQ(tab.summary(), "Actual size");

    tab.control->choose(0);
    EXPECT_TRUE(page->fit);
    EXPECT_EQ(Prefs::get("print.fit", -1), 0);
    EXPECT_EQ(tab.summary(), "Fit to the page");
    // Exactly one: building the tab on the stored choice asked for no redraw, and the new choice
    // asked once.
    EXPECT_EQ(redraws, 1);
    tab.control->choose(1);
    EXPECT_EQ(Prefs::get("print.fit", -1), 1);
    EXPECT_FALSE(page->fit);
}

TEST_F(Print, PrintOpensTheDialogAsASheetAndPrintsWhenAccepted) {
    PictureDocument* d = picture(300, 200, 30);
    PictureWindowController& c = *d->pictureController();
    const QString out = file("sheet.pdf");
    // Printing without a dialog in the way needs a file on the shared printer, whose settings the
    // dialog takes over.
    pdfPrinter(Printing::shared(), out, {540, 720});

    // Returns while the dialog is still open, so the test can find it among the window's children
    // and answer it.
    Printing::printPicture(c);
    auto dialogs = c.window->findChildren<QPrintDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    QPrintDialog* dialog = dialogs.front();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    ASSERT_EQ(dialog->findChildren<PrintSizeChoice*>().size(), 1);
    EXPECT_EQ(dialog->printer()->docName(), "Harbour");
    dialog->accept();

    // No events are processed in between: the page is already written when accept() returns.
    const Printed printed = readBack(out);
    EXPECT_EQ(printed.page, QSizeF(540, 720));
    // No choice is stored, but on this page both give the same place, as the turned picture is
    // already exactly 720 high.
    expectRect(printed.ink, {30, 0, 480, 720}, 1.01, "through the dialog");
}

TEST_F(Print, APageIsPlacedForThePaperItIsPrintedOn) {
    // The dialog may change the paper after the page was made for the old one.
    PictureDocument* d = picture(300, 200, 30);
    QPrinter before(QPrinter::HighResolution);
    pdfPrinter(before, file("unused.pdf"), {540, 720});
    auto page = Printing::printPage(*d->pictureController(), before);
    ASSERT_TRUE(page);
    QPrinter after(QPrinter::HighResolution);
    pdfPrinter(after, file("letter.pdf"), letter);
    // Printing measures the new paper and places the picture again. Keeping the old placement
    // would leave it at 480 x 720 instead of filling the height of Letter.
    ASSERT_TRUE(page->print(after));
    EXPECT_EQ(page->size, letter);
    expectRect(readBack(file("letter.pdf")).ink, {42, 0, 528, 792}, 1.01, "fitted to letter");
}

TEST_F(Print, ACancelledDialogPrintsNothingAndKeepsTheSharedSettings) {
    PictureDocument* d = picture(30, 20, 72);
    const QString out = file("never.pdf");
    pdfPrinter(Printing::shared(), out, {540, 720});
    Printing::printPicture(*d->pictureController());
    auto dialogs = d->pictureController()->window->findChildren<QPrintDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    // Changes the paper on the dialog's printer only. The last check shows that this did not reach
    // the shared one.
    dialogs.front()->printer()->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    dialogs.front()->reject();
    // Gives printing that was merely queued the chance to run, so that the missing file means
    // something.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(Printing::shared().pageLayout().fullRect(QPageLayout::Point).size(), QSizeF(540, 720));
}

TEST(PrintLayout, ActualSizeTitleHasTwoDecimalsWithAPointInAnyLocale) {
    // Copied into a string because a later setlocale() may overwrite the text its result points
    // to.
    const std::string before = setlocale(LC_ALL, nullptr);
    struct Case {
        QSizeF inches;
        const char* text;
    } cases[] = {
        {{6, 4}, "Actual size (6.00 \u00D7 4.00 in)"},
        {{10, 2000.0 / 300}, "Actual size (10.00 \u00D7 6.67 in)"},
        // 45 px at 72 ppi is exactly 0.625 in: the half goes to the even digit.
        {{45.0 / 72, 0.125}, "Actual size (0.62 \u00D7 0.12 in)"},
        {{0.375, 1234.5678}, "Actual size (0.38 \u00D7 1234.57 in)"},
    };
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // A locale that is not installed gives null and changes nothing, so it is passed over here
        // and reported as a skip further down.
        if (!setlocale(LC_ALL, locale)) continue;
        SCOPED_TRACE(locale);
        // The values with an exact half show the rounding to even: 0.625 gives 0.62 and 0.125
        // gives 0.12, but 0.375 gives 0.38.
        for (const auto& c : cases) EXPECT_EQ(PrintLayout::actualSizeTitle(c.inches).toStdString(), c.text);
    }
    // The German locale really writes a comma, so the point above is the title's own.
    const bool german = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    char written[16] = {};
    std::snprintf(written, sizeof written, "%.2f", 0.5);
    // The locale belongs to the whole process. It is restored before the skip and the last check,
    // so both ways out leave it as it was.
    setlocale(LC_ALL, before.c_str());
    if (!german) GTEST_SKIP() << "no de_DE.UTF-8 locale to try the comma decimal with";
    EXPECT_STREQ(written, "0,50");
}
