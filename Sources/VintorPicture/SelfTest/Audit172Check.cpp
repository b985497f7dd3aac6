// The third audit's minors 145 and 146: Auto-Blend keeps a mask the layer
// already had; Reposition moves a picture by whole pixels; cancelling stops
// reading a PDF, or drawing a page under a busy sheet, at once; a page is
// drawn to a width in one go and a missing page gives no picture; a PDF of
// 2001 pages lists the first 2000 and Import PDF says so.

#include "VintorEngine/Align/Align.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Pdf/PdfPages.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/VectorFilesDialogs.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QDialog>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <chrono>
#include <cmath>
#include <functional>
#include <semaphore>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// A PDF through Qt's PDF writer: square pages of these sides in points, each
// drawn by draw with one pixel a point. Nothing is written when the writer
// cannot be made.
void audit172Pdf(const fs::path& file, const std::vector<double>& sides,
                 const std::function<void(QPainter&, size_t)>& draw = {}) {
    QPdfWriter writer(QString::fromStdString(file.string()));
    writer.setResolution(72);
    const auto page = [](double side) {
        return QPageLayout(QPageSize(QSizeF(side, side), QPageSize::Point, "", QPageSize::ExactMatch),
                           QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    };
    writer.setPageLayout(page(sides.front()));
    QPainter painter(&writer);
    if (!painter.isActive()) return;
    for (size_t i = 0; i < sides.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(page(sides[i]));
            writer.newPage();
        }
        if (draw) draw(painter, i);
    }
}

// Three pages; the first, 100 points square, white with a dark band along its
// right edge, so its left part is light however wide it is drawn.
void pages172(const fs::path& file) {
    audit172Pdf(file, {100, 72, 50}, [](QPainter& painter, size_t page) {
        if (page == 0) {
            painter.fillRect(QRectF(0, 0, 100, 100), Qt::white);
            painter.fillRect(QRectF(80, 0, 20, 100), QColor(25, 25, 100));
        } else {
            painter.fillRect(QRectF(10, 10, 30, 30), page == 1 ? Qt::blue : Qt::red);
        }
    });
}

// "Blend 2": A red over its left 130 columns under B blue over its right 130,
// B's mask white but for a black strip over the last 40 columns; both chosen.
std::shared_ptr<Document> blend2() {
    auto doc = SharedChecks::newDocument(200, 100, "Blend 2");
    auto a = SharedChecks::newLayer(*doc, "A");
    a->pixels->fill(RectI{0, 0, 130, 100}, 0xFFE02020u);
    auto b = SharedChecks::newLayer(*doc, "B");
    b->pixels->fill(RectI{70, 0, 130, 100}, 0xFF2050D0u);
    b->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    b->mask->fill(RectI{160, 0, 40, 100}, 0xFF000000u);
    b->maskEnabled = true;
    doc->picked = {a->id};
    SharedChecks::finish(*doc, {a, b}, b);
    return doc;
}

void autoBlendKeepsMask(CheckDriver& driver) {
    const CheckWindow window = driver.show(blend2());
    PictureWindowModel* model = driver.model(window);
    if (!model) {
        check(false, "minor 145: a picture to blend opens");
        return;
    }
    Document& doc = model->doc();
    QtCheckDriver::autoBlendLayers(window, false, false, false);
    wait(60, [&] { return doc.history().undoTitle() == "Auto-Blend Layers" && !model->busy; });
    uint32_t pixel = 0xFFFFFFFFu;
    for (const LayerPtr& layer : doc.layers) {
        if (layer->name != "B") continue;
        if (layer->mask) pixel = layer->mask->get(180, 50);
        break;
    }
    check(doc.history().undoTitle() == "Auto-Blend Layers" && (pixel & 0xFFu) == 0,
          "minor 145: Auto-Blend keeps a mask the layer already had (it was thrown away) (" + hex8(pixel) + ")");
    doc.history().markSaved();
    driver.close(window);
}

void repositionWholePixels() {
    const auto photo = scene(900, 500, 11);
    const auto first = cut(*photo, 0, 40, 520, 400);
    const auto second = Ops::transform(*cut(*photo, 330, 60, 520, 400), Align::toMatrix(Align::translation(0.4, 0.3)),
                                       0, 0, Resampling::bicubic)
                            .bitmap;
    std::optional<Align::Move> move;
    try {
        const Align::Solved solved = Align::solve({first, second}, Align::Projection::reposition, *CancelToken::none());
        const size_t other = size_t(1 - solved.reference);
        if (other < solved.moves.size()) move = solved.moves[other];
    } catch (...) {
        move.reset();
    }
    const auto whole = [](double v) { return v == std::round(v); };
    const bool ok = move && whole((*move)[2]) && whole((*move)[5]) && std::abs((*move)[0] - 1) < 1e-9 &&
                    std::abs((*move)[4] - 1) < 1e-9 && std::abs(std::abs((*move)[2]) - 330) <= 1;
    check(ok, "minor 145 (a desktop check): Reposition moves a picture by whole pixels, never resampling it (moved " +
                  (move ? value((*move)[2]) + ", " + value((*move)[5]) : std::string("none, none")) + ")");
}

void cancelStopsListing(const fs::path& pdf) {
    auto token = std::make_shared<CancelToken>();
    token->cancel();
    const auto since = std::chrono::steady_clock::now();
    bool cancelled = false;
    try {
        PdfPages::listing(pdf, 24, 144, *token);
    } catch (const CancelledError&) {
        cancelled = true;
    } catch (...) {
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    check(cancelled && ms.count() < 5000,
          "minor 146: Cancel stops reading a PDF at once (it waited for the page or up to 120 s) (" +
              std::to_string(ms.count()) + " ms)");
}

void pageToWidth(const fs::path& pdf) {
    std::shared_ptr<Bitmap32> one, five;
    try {
        const PdfPages::Document doc = PdfPages::open(pdf);
        one = PdfPages::render(doc, 0, PdfPages::Scale::width(144), -1).bitmap;
        five = PdfPages::render(doc, 4, PdfPages::Scale::width(144), -1).bitmap;
    } catch (...) {
        one.reset();
        five.reset();
    }
    const bool light = one && one->w == 144 && one->h > 36 && ((*one)(10, 36) & 0xFFu) >= 201;
    check(light && !five, "minor 146: a page drawn to a width in one go (a smart object's), and no picture for a page "
                          "that is not there (" +
                              std::to_string(one ? one->w : 0) + " x " + std::to_string(one ? one->h : 0) +
                              ", missing page " + (five ? "drawn" : "none") + ")");
}

// What the cancelled page draw has seen: its work waits on the gate, like a
// page that cannot be interrupted, and may end after the check has returned.
struct SlowPage {
    std::binary_semaphore gate{0};
    int64_t told = 0;
    std::optional<int> result = 7;
};

void cancelWhileDrawing() {
    auto state = std::make_shared<SlowPage>();
    const int64_t before = BusySheet::running;
    BusySheet::run<int>(
        "Drawing page 1", nullptr, true,
        [state](CancelToken&, const BusySheet::Progress&) {
            state->gate.acquire();
            return 1;
        },
        [state](std::optional<int> result, std::exception_ptr) {
            ++state->told;
            state->result = result;
        });
    // The panel shows once the job has run 0.25 s.
    wait(5, [] { return BusySheet::current && BusySheet::current->window && BusySheet::current->window->isVisible(); });
    const QPointer<BusySheet> sheet = BusySheet::current;
    const QPointer<QDialog> sheetWindow = sheet ? sheet->window : nullptr;
    const auto since = std::chrono::steady_clock::now();
    if (sheet) sheet->stopClicked();
    wait(5, [&] { return state->told == 1 && BusySheet::running == before; });
    const bool atOnce = state->told == 1 && !state->result && BusySheet::running == before &&
                        std::chrono::steady_clock::now() - since < std::chrono::seconds(1);
    state->gate.release();
    // Nothing to wait for: this proves the late result tells nothing more and shows nothing.
    spin(0.3);
    const bool shown = sheetWindow && sheetWindow->isVisible();
    check(sheet && atOnce && state->told == 1 && !state->result && !shown,
          "minor 146 (a desktop check): Cancel while a PDF page is being drawn ends at once, nothing opened (it "
          "waited for the page) (at once " +
              value(atOnce) + ", told " + std::to_string(state->told) + " time(s), still running " +
              std::to_string(BusySheet::running - before) + ")");
}

// Once Import PDF is up, keeps the words that say how many pages are listed,
// pictures it and presses Cancel.
void readNote(QWidget* dialog, std::string& noteText) {
    for (const std::string& w : QtCheckDriver::viewTexts(dialog))
        if (w.find("are listed") != std::string::npos) {
            noteText = w;
            break;
        }
    dialog->repaint();
    shot(dialog, "18zb import pdf 2001 pages");
    if (pressButton(dialog, QStringLiteral("Cancel"))) return;
    if (auto* shown = qobject_cast<QDialog*>(dialog)) shown->reject();
}

void pageLimit(const fs::path& pdf) {
    PdfPages::Listing listing;
    std::string noteText;
    bool listed = false;
    try {
        listing = PdfPages::listing(pdf, 2, 16, *CancelToken::none());
        listed = true;
    } catch (...) {
        listing = {};
    }
    if (listed) {
        const DialogAnswer answer([] { return static_cast<QWidget*>(VectorFiles::dialog.data()); },
                                  [&noteText](QWidget* dialog) { readNote(dialog, noteText); }, 6);
        QtCheckDriver::askInPerson([&listing] { VectorFiles::importPdfDialog("pages-2001.pdf", listing); });
        // Nothing to wait for: the dialog was answered and closed; this runs what its end posted.
        runPosted();
    }
    check(listing.sizes.size() == 2000 && listing.total == 2001 && !noteText.empty(),
          "minor 146 (a desktop check): a PDF of 2001 pages lists the first 2000, and Import PDF says only those "
          "are listed (" +
              std::to_string(listing.sizes.size()) + " of " + std::to_string(listing.total) + "; " +
              (noteText.empty() ? std::string("nothing said") : noteText) + ")");
}

} // namespace

void audit172(CheckDriver& driver) {
    section("Third audit: minors 145, 146 (" + VintorFile::appName + " 1.71)");
    autoBlendKeepsMask(driver);
    repositionWholePixels();
    const fs::path pages = out / "pages-172.pdf";
    pages172(pages);
    cancelStopsListing(pages);
    pageToWidth(pages);
    cancelWhileDrawing();
    const fs::path many = out / "pages-2001.pdf";
    audit172Pdf(many, std::vector<double>(2001, 72));
    pageLimit(many);
    note("minor 145's composed perspectives (a wide panorama) and Photomerge's Remove (two files of one name) need "
         "such files and the dialog; minor 146's original tried again after half a minute needs the time; the PDF "
         "helper's watchdog and folder, and 149's temp sweep, are not checked here");
}

} // namespace vintor::SelfTest
