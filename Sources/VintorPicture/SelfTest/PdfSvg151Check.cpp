// Opening and placing PDF and SVG files: an SVG drawn by the engine's own
// reader, SVG path data, an SVG opened at a chosen size and placed as a smart
// object, a PDF's pages listed and drawn, two pages opened as pictures and
// the PDF placed into one, Import PDF and Rasterize SVG Format cancelled, and
// a PDF locked with a password refused in plain words. "drawing.svg",
// "pages.pdf" and "locked.pdf" stay in the report folder.

#include "VintorPicture/SelfTest/PdfSvg151Check.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Pdf/PdfPages.hpp"
#include "VintorEngine/Files/Svg/SvgRender.hpp"
#include "VintorEngine/Files/Svg/SvgTree.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorEngine/Vector/PathData.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/VectorFilesDialogs.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Files/VectorFilesRun.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/VectorFilesOpen.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDialog>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// A PDF file as text: the header, the numbered objects, the cross-reference
// table and a trailer with extra entries after /Root.
std::string pdfText151(const std::vector<std::string>& bodies, const std::string& trailerExtra = {}) {
    // Body n becomes object n, counted from 1, so the references inside the bodies depend on the
    // order of the list, and the first body must be the catalog that /Root names.
    std::string text = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (const std::string& body : bodies) {
        // The offset is taken before the object is written, so it points at the object's number.
        // The first is 9, the length of the header line. Pushing first also makes offsets.size()
        // the number of this object.
        offsets.push_back(text.size());
        text += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    }
    const size_t xref = text.size();
    // One more than the number of objects, because the table starts with the free entry for object
    // 0: six bodies give "0 7" and /Size 7.
    const std::string count = std::to_string(offsets.size() + 1);
    text += "xref\n0 " + count + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char line[32];
        // An entry must be exactly 20 bytes long, since readers find the entry for an object by
        // multiplying: 10 digits, a space, 5 digits, a space, the letter, a space and the line
        // end. Dropping the space before the line end would break the table.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        text += line;
    }
    text += "trailer\n<< /Size " + count + " /Root 1 0 R" + trailerExtra + " >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return text;
}

// Wraps drawing commands as a stream object's body. /Length counts the content alone, without the
// line ends around it, so encrypted content must be passed in already encrypted.
std::string pdfStream151(const std::string& content) {
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// RC4 over the bytes with the key, as PDF's standard security handler uses it.
std::string rc4(const std::string& key, const std::string& bytes) {
    // The key must not be empty, because its size is the divisor in the key schedule below. The
    // cipher is its own inverse: the same key applied to the result gives the input back, and the
    // length stays the same.
    std::array<uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i) s[size_t(i)] = uint8_t(i);
    for (size_t i = 0, j = 0; i < 256; ++i) {
        // The cast keeps key bytes from 0x80 up positive where char is signed. Without it they
        // would enter the sum as negative numbers.
        j = (j + s[i] + uint8_t(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::string out = bytes;
    for (size_t n = 0, i = 0, j = 0; n < out.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        // The sum of the two table bytes is computed as an int and can reach 510, so it is masked
        // back to 0..255 before it indexes the table.
        out[n] = char(uint8_t(out[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

// Gives the 16 raw bytes of the hash, not hex text. They may contain zero bytes, so the string is
// built with an explicit length.
std::string md5(const std::string& bytes) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Md5);
    return std::string(hash.constData(), size_t(hash.size()));
}

// Writes bytes as a PDF hex string, so that binary values can stand in a dictionary: the bytes
// 0x0A 0xFF become <0AFF>.
std::string pdfHex(const std::string& bytes) {
    std::string out = "<";
    for (const char c : bytes) {
        char two[3];
        // Going through uint8_t stops sign extension. A byte such as 0xBF in a signed char would
        // otherwise print as FFFFFFBF and be cut to "FF" by the three-character buffer.
        std::snprintf(two, sizeof two, "%02X", unsigned(uint8_t(c)));
        out += two;
    }
    return out + ">";
}

// One 100 x 100 point page filling (10, 10, 50, 50) with red, encrypted by the
// standard security handler (40-bit RC4, revision 2) with a user and an owner
// password: no reader opens it without the user password. Cairo and Qt's PDF
// writer cannot encrypt, so the handler's keys are made here.
std::string lockedPdf151(const std::string& user, const std::string& owner) {
    // Listed character by character because two of the 32 bytes are zero: a string made from a
    // plain literal would end at the first of them.
    static const std::string padding = {
        '\x28', '\xBF', '\x4E', '\x5E', '\x4E', '\x75', '\x8A', '\x41', '\x64', '\x00', '\x4E',
        '\x56', '\xFF', '\xFA', '\x01', '\x08', '\x2E', '\x2E', '\x00', '\xB6', '\xD0', '\x68',
        '\x3E', '\x80', '\x2F', '\x0C', '\xA9', '\xFE', '\x64', '\x53', '\x69', '\x7A'};
    const auto padded = [](const std::string& password) {
        // Brings a password of any length to exactly 32 bytes. A six-letter one is followed by the
        // first 26 bytes of the padding, an empty one gives the whole padding, and a longer one is
        // cut.
        return (password + padding).substr(0, 32);
    };
    const int32_t permissions = -4;
    // The file identifier goes into the key below, so the trailer's /ID has to carry these same
    // bytes, or a reader would work out another key.
    const std::string id = md5("locked.pdf");
    // The owner entry is the padded user password encrypted under a key made from the owner
    // password. Five bytes of the hash are the 40 bits of the key.
    const std::string ownerValue = rc4(md5(padded(owner)).substr(0, 5), padded(user));
    std::string p(4, '\0');
    // Low byte first, whatever the byte order of the machine: -4 is 0xFFFFFFFC and gives FC FF FF
    // FF. The number written under /P must be the same one, since a reader hashes it too.
    for (int i = 0; i < 4; ++i) p[size_t(i)] = char((uint32_t(permissions) >> (8 * i)) & 0xFF);
    // The order of the four parts is fixed by the standard, and the owner value has to exist
    // before this key can be made.
    const std::string key = md5(padded(user) + ownerValue + p + id).substr(0, 5);
    // A reader tests a password by repeating this step and comparing the result with the /U entry.
    const std::string userValue = rc4(key, padding);
    // The content stream is object 4, generation 0.
    const std::string objectKey = md5(key + std::string("\x04\x00\x00\x00\x00", 5)).substr(0, 10);
    const std::string content = rc4(objectKey, "1 0 0 rg 10 10 50 50 re f");
    return pdfText151(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << >> >>",
         pdfStream151(content),
         "<< /Filter /Standard /V 1 /R 2 /O " + pdfHex(ownerValue) + " /U " + pdfHex(userValue) + " /P " +
             std::to_string(permissions) + " >>"},
        " /Encrypt 5 0 R /ID [" + pdfHex(id) + " " + pdfHex(id) + "]");
}

// Nine lines: the own size 200 x 100 over a view box twice as large, a red
// square, a disc coloured only by a style-sheet class, a square placed only
// by a group's translation and a gradient band along the bottom.
const std::string drawing151 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" viewBox=\"0 0 400 200\">\n"
    "  <style>.blue { fill: #2050D0; }</style>\n"
    "  <defs><linearGradient id=\"g\" x1=\"0\" x2=\"1\"><stop offset=\"0\" stop-color=\"black\"/><stop "
    "offset=\"1\" stop-color=\"white\"/></linearGradient></defs>\n"
    "  <rect x=\"0\" y=\"0\" width=\"200\" height=\"200\" fill=\"#E5484D\"/>\n"
    "  <circle class=\"blue\" cx=\"300\" cy=\"100\" r=\"80\"/>\n"
    "  <g transform=\"translate(200,0)\"><rect x=\"150\" y=\"150\" width=\"50\" height=\"50\" "
    "style=\"fill:rgb(48,160,96)\"/></g>\n"
    "  <rect x=\"0\" y=\"180\" width=\"400\" height=\"20\" fill=\"url(#g)\"/>\n"
    "</svg>";

// The pixel, 0 without a bitmap or outside it.
uint32_t at151(const std::shared_ptr<Bitmap32>& b, int64_t x, int64_t y) {
    // Pixels hold alpha in the top byte, then red, green and blue. The 0 for a missing bitmap
    // therefore looks the same as a see-through pixel, so a check for transparency must also test
    // that the bitmap exists.
    if (!b || x < 0 || y < 0 || x >= b->w || y >= b->h) return 0;
    return (*b)(x, y);
}

// The alpha in decimal for the report: 0xFFE5484D gives "255".
std::string alpha151(uint32_t pixel) { return std::to_string(pixel >> 24); }

// A missing bitmap is reported as "0 x 0", so a failed check can still build its message.
std::string sizeOf151(const std::shared_ptr<Bitmap32>& b) {
    return std::to_string(b ? b->w : 0) + " x " + std::to_string(b ? b->h : 0);
}

// A view onto the vector's own bytes, without a copy: the vector must outlive it and stay
// unchanged while it is used.
std::string_view text151(const std::vector<uint8_t>& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// Binary mode keeps line ends as they are, which the byte offsets in a PDF's cross-reference table
// rely on. The stream is a temporary, so the file is flushed and closed before the function
// returns and can be read straight away.
void writeFile151(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// An answer for the vector dialog about to open: once it is up (within 12 s),
// pictured under the name, seen set and Cancel pressed.
DialogAnswer closeWhenShown(const std::string& name, bool& seen) {
    // The name is copied but the flag is held by reference, so the caller's flag must outlive the
    // answer. The flag stays false if no dialog comes up, which is how the checks notice it.
    const auto cancel = [name, &seen](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog) return;
        // Sized and painted at once, so that the picture taken next shows the finished dialog.
        // Cancel comes last because the dialog may close on it.
        dialog->adjustSize();
        dialog->repaint();
        shot(dialog, name);
        seen = true;
        cancelDialog(dialog);
    };
    return DialogAnswer([] { return static_cast<QWidget*>(VectorFiles::dialog.data()); }, cancel, 12);
}

// Does nothing for a window that is not there, so callers need not test first.
void front151(const CheckWindow& window) {
    if (PictureWindow* shown = QtCheckDriver::widgets(window).window) {
        bringToFront(shown);
        shown->activateWindow();
    }
}

// The history is marked saved before closing, so that the document has no unsaved changes when its
// window goes. A window whose model is already gone skips that step.
void close151(CheckDriver& driver, const CheckWindow& window) {
    if (PictureWindowModel* model = driver.model(window)) model->doc().history().markSaved();
    driver.close(window);
    flushDeletions();
}

// Null when the document has no smart object, which lets the waits below use it as the sign that a
// placed file has arrived.
std::shared_ptr<SmartSource> firstSource151(const Document& doc) {
    const auto smart = SmartObjects::all(doc.layers);
    return smart.empty() ? nullptr : smart.front()->source;
}

// Steps 7 to 14: the PDF's pages, opened and placed, the two dialogs and the
// locked file.
void pdfChecks151(CheckDriver& driver, const fs::path& svg) {
    const fs::path pdf = out / "pages.pdf";
    writeFile151(pdf, testPdf151());
    std::vector<PdfPages::Size> sizes;
    std::shared_ptr<Bitmap32> page0, page1;
    std::string error;
    // A failure does not end the run: its text is kept for the message, and the sizes and pages
    // left empty make the two checks below fail.
    try {
        const PdfPages::Document doc = PdfPages::open(pdf);
        sizes = PdfPages::sizes(doc, *CancelToken::none());
        page0 = PdfPages::render(doc, 0, PdfPages::Scale::ppi(72), -1).bitmap;
        page1 = PdfPages::render(doc, 1, PdfPages::Scale::ppi(144), -1).bitmap;
    } catch (...) {
        error = friendly(std::current_exception());
    }
    std::string listed;
    for (const PdfPages::Size& s : sizes)
        listed += (listed.empty() ? "" : ", ") + std::to_string(int64_t(s.w)) + " x " + std::to_string(int64_t(s.h));
    check(sizes.size() == 2 && std::abs(sizes[0].w - 200) <= 0.5 && std::abs(sizes[0].h - 100) <= 0.5 &&
              std::abs(sizes[1].w - 144) <= 0.5,
          "a PDF's pages are read by this computer's PDF reader (poppler): how many and how big, in points (" +
              (error.empty() ? listed : error) + ")");

    // At 72 ppi a point is a pixel, so (60, 50) is the middle of the red box, which covers 20..100
    // by 20..80. At 144 ppi a point is two pixels: the blue square fills x 0..143 of 288, so (50,
    // 70) lies inside it and (200, 70) outside.
    const uint32_t red = at151(page0, 60, 50), blue = at151(page1, 50, 70);
    check(page0 && page0->w == 200 && page0->h == 100 && red == 0xFFFF0000 && at151(page0, 5, 5) >> 24 == 0 &&
              page1 && page1->w == 288 && page1->h == 144 && (blue & 0xFFFFFF) == 0x0000FF &&
              at151(page1, 200, 70) >> 24 == 0,
          "a PDF page drawn at a resolution: its size follows (72 ppi: 200 x 100; page 2 at 144: 288 x 144), what it "
          "draws in place (a red box, a blue square), see-through around (" +
              sizeOf151(page0) + ": " + hex8(red) + ", corner alpha " + alpha151(at151(page0, 5, 5)) + "; " +
              sizeOf151(page1) + ": " + hex8(blue) + ", right alpha " + alpha151(at151(page1, 200, 70)) + ")");

    VectorFiles::Made made;
    bool imported = false;
    // The pages arrive through the callback, so the list is complete once the flag is set. Page
    // numbers count from 0.
    VectorFiles::openPdfPages(pdf, {0, 1}, 150, {}, [&made, &imported](VectorFiles::Made list) {
        made = std::move(list);
        imported = true;
    });
    wait(20, [&imported] { return imported; });
    // Each page's picture comes up in a window of its own.
    wait(5, [&made, &driver] {
        // A picture that has gone meanwhile counts as ready, so it cannot hold up the wait.
        return std::ranges::all_of(made, [&driver](const QPointer<PictureDocument>& d) {
            return !d || driver.model(QtCheckDriver::windowOf(d)) != nullptr;
        });
    });
    std::vector<CheckWindow> windows;
    std::vector<std::shared_ptr<Document>> docs;
    for (const QPointer<PictureDocument>& d : made) {
        windows.push_back(QtCheckDriver::windowOf(d));
        // A window without a model adds no document, so docs can be shorter than windows. The
        // check below asks for exactly two documents.
        if (PictureWindowModel* model = driver.model(windows.back())) docs.push_back(model->sharedDoc());
    }
    std::string pages;
    for (const auto& d : docs)
        pages += (pages.empty() ? "" : ", ") + d->name + " " + std::to_string(d->width()) + " x " +
                 std::to_string(d->height()) + " at " + std::to_string(int64_t(d->dpi));
    // Sizes are points times 150 / 72, rounded: 200 x 100 gives 416.7 x 208.3 and so 417 x 208,
    // and 144 x 72 gives 300 x 150.
    check(docs.size() == 2 && docs[0]->width() == 417 && docs[0]->height() == 208 && docs[0]->dpi == 150 &&
              docs[0]->name == "pages-1" && docs[1]->width() == 300 && docs[1]->height() == 150 &&
              docs[1]->name == "pages-2",
          "File > Open of a PDF (Import PDF): each page chosen opens as a picture of its own, at the resolution "
          "chosen (" +
              pages + ")");

    if (!windows.empty()) {
        front151(windows.front());
        wait(5, [&driver, &windows] { return driver.isFront(windows.front()); });
        shot(QtCheckDriver::widgets(windows.front()).window, "18w pdf page");
    }

    // Without a first picture the placing is reported as failed, and the checks of the dialogs and
    // the locked file still run.
    PictureWindowModel* first = windows.empty() ? nullptr : driver.model(windows.front());
    if (!first) {
        check(false, "File > Place Embedded of a PDF: a picture to place it in");
    } else {
        front151(windows.front());
        QtCheckDriver::placeEmbedded(windows.front(), pdf);
        wait(20, [first] { return BusySheet::running == 0 && !first->busy; });
        // The job's outcome puts the placed picture in as a smart object.
        wait(5, [first] { return firstSource151(first->doc()) != nullptr; });
        // The tool is finished after the smart object has arrived, and the second wait lets any
        // work this starts end before the picture is read.
        first->finishTool();
        wait(10, [first] { return BusySheet::running == 0 && !first->busy; });
        const auto source = firstSource151(first->doc());
        const auto drawn = source ? source->pictureNow() : nullptr;
        // The page is enlarged from 200 points to the canvas's 417 pixels, about 2.085 times. The
        // red box then covers roughly x 42..208 and y 42..166, and (150, 104) lies inside it. One
        // pixel of difference in width is allowed for rounding.
        check(source && source->fileType == "PDF " && drawn && std::abs(drawn->w - 417) <= 1 &&
                  (at151(drawn, 150, 104) & 0xFFFFFF) == 0xFF0000,
              "File > Place Embedded of a PDF: a smart object keeping the PDF (its first page, drawn at the canvas's "
              "size) (" +
                  (source ? source->fileType : std::string("none")) + " " + sizeOf151(drawn) + ")");
    }

    // The windows are closed and gone before the open documents are counted below, since a late
    // close would change the difference between the two counts.
    for (const CheckWindow& window : windows) close151(driver, window);
    wait(5, [&driver, &windows] {
        return std::ranges::none_of(windows, [&driver](const CheckWindow& w) { return driver.model(w) != nullptr; });
    });

    // Both questions are put as outside the self-check mode, so that they are
    // shown and cancelled by the timer instead of counting as unanswered.
    const size_t before = PictureDocumentController::shared().documents().size();
    bool pdfShown = false, svgShown = false, pdfDone = false, svgDone = false;
    PictureDocument* rasterized = nullptr;
    {
        // Each answer ends with its block, so it never reaches the next dialog.
        const DialogAnswer pdfAnswer = closeWhenShown("18x import pdf", pdfShown);
        QtCheckDriver::askInPerson([&] {
            // The call may return before the dialog is answered, so the wait keeps this block, and
            // with it the answer, alive until the callback has run or 20 seconds have passed.
            VectorFiles::importPdf(pdf, [&pdfDone] { pdfDone = true; });
            wait(20, [&pdfDone] { return pdfDone; });
        });
    }
    // Both dialogs are reached through the same pointer. The next answer must not find the old one
    // still on screen, or it would cancel that instead.
    wait(5, [] { return !VectorFiles::dialog || !VectorFiles::dialog->isVisible(); });
    {
        const DialogAnswer svgAnswer = closeWhenShown("18y rasterize svg", svgShown);
        QtCheckDriver::askInPerson([&] {
            // Hands back the picture made, if any. The pointer starts as null and has to be null
            // still after the cancel.
            VectorFiles::rasterizeSvg(svg, [&](PictureDocument* made) {
                rasterized = made;
                svgDone = true;
            });
            wait(20, [&svgDone] { return svgDone; });
        });
    }
    wait(5, [] { return !VectorFiles::dialog || !VectorFiles::dialog->isVisible(); });
    // Nothing to wait for: this proves that the dialogs, closed, open no picture.
    spin(0.2);
    const size_t now = PictureDocumentController::shared().documents().size();
    const std::vector<std::string> types = OpenPanel::types();
    const auto lists = [&types](const std::string& type) { return std::ranges::find(types, type) != types.end(); };
    // The done flags just end the waits. What counts is that both dialogs were seen, no picture
    // was handed back and the number of open documents is the same as before.
    check(pdfShown && svgShown && !rasterized && now == before && lists("com.adobe.pdf") &&
              lists("public.svg-image"),
          "Import PDF and Rasterize SVG Format open and, closed, open nothing; File > Open lists PDF and SVG (shown " +
              value(pdfShown) + " and " + value(svgShown) + ", " + std::to_string(int64_t(now) - int64_t(before)) +
              " opened)");

    const fs::path locked = out / "locked.pdf";
    writeFile151(locked, lockedPdf151("walnut", "maple"));
    std::string refusal;
    try {
        // Opening is expected to throw. If it does not, the message stays empty, the check fails
        // and the report says "it opened".
        PdfPages::open(locked);
    } catch (...) {
        refusal = friendly(std::current_exception());
    }
    check(refusal.find("protected with a password") != std::string::npos,
          "a PDF locked with a password is said as such, in plain words (a desktop check: " +
              (refusal.empty() ? std::string("it opened") : refusal) + ")");
}

} // namespace

// Two pages whose objects refer to each other by their place in the list: 1 the catalog, 2 the
// page list, 3 and 4 the first page and its content, 5 and 6 the second. Inserting a body means
// renumbering the references. PDF measures y from the bottom, but the red box has 20 points free
// both below and above, and the blue square takes the full height, so the pixel checks need no
// flipping.
std::string testPdf151() {
    return pdfText151({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << >> >>",
        pdfStream151("1 0 0 rg 20 20 80 60 re f"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 72] /Contents 6 0 R /Resources << >> >>",
        pdfStream151("0 0 1 rg 0 0 72 72 re f"),
    });
}

// Runs the SVG checks first and hands the same drawing on to the PDF checks, which need it for the
// rasterize dialog. The two early returns below, taken when no picture opens, also leave out the
// PDF checks.
void pdfSvg151(CheckDriver& driver) {
    section("Opening and placing PDF and SVG (" + VintorFile::appName + " 1.49)");

    const fs::path svg = out / "drawing.svg";
    writeFile151(svg, drawing151);
    std::vector<uint8_t> svgBytes;
    try {
        svgBytes = VectorFiles::readFile(svg);
    } catch (...) {
        svgBytes.clear();
    }

    std::pair<double, double> own{0, 0};
    std::shared_ptr<Bitmap32> drawn;
    try {
        own = SvgReader::size(text151(svgBytes));
        drawn = SvgReader::render(text151(svgBytes), 200, 100);
    } catch (...) {
        note("the SVG could not be drawn: " + friendly(std::current_exception()));
        // Both results are reset together, so that a size read before the drawing failed is not
        // reported as half a success.
        own = {0, 0};
        drawn.reset();
    }
    // At 200 x 100 each view box unit is half a pixel, so the gradient band at y 180..200 covers
    // rows 90 to 99. Row 96 is inside it, near the black end at x 3 and near the white end at x
    // 196. The wide limits leave room for differences in blending.
    const int dark = Px::lum(at151(drawn, 3, 96)), light = Px::lum(at151(drawn, 196, 96));
    // Halved in the same way, the disc's centre (300, 100) lands on (150, 50). The translated
    // square covers x 175..200 from y 75 down, and (190, 85) is the part of it above the gradient.
    // The bitmap is tested as well because a missing one would also read as see-through.
    check(own.first == 200.0 && own.second == 100.0 && at151(drawn, 50, 50) == 0xFFE5484D &&
              at151(drawn, 150, 50) == 0xFF2050D0 && at151(drawn, 190, 85) == 0xFF30A060 && dark <= 39 &&
              light >= 216 && drawn && at151(drawn, 195, 3) < 0x01000000,
          "an SVG is drawn here: its size (width and height), shapes, a class from its style sheet, a transform, a "
          "gradient, see-through where nothing is drawn (" +
              value(own.first) + " x " + value(own.second) + "; " + hex8(at151(drawn, 50, 50)) + " " +
              hex8(at151(drawn, 150, 50)) + " " + hex8(at151(drawn, 190, 85)) + ", gradient " +
              std::to_string(dark) + ".." + std::to_string(light) + ", corner alpha " +
              alpha151(at151(drawn, 195, 3)) + ")");

    // In "10-5" the minus sign starts a new number, so the path begins at y -5, and its lowest
    // point is the line's end at y 30. Misreading the run-together numbers would move these
    // bounds.
    const RectD mixed = Vector::parseSvgPathData("M10-5L20,30Q5 5 10 10T20 20zm1 1h5v5H1z").box();
    // The ends are 100 apart and the radius is 50, so the arc is exactly half a circle: a box 100
    // wide and 50 high.
    const RectD arc = Vector::parseSvgPathData("M 50 100 A 50 50 0 1 1 150 100").box();
    // The line to (10, 10) is kept and the bad command ends the reading, so the width is 10.
    // Reading on past the mistake to (20, 20) would make it 20.
    const RectD cut = Vector::parseSvgPathData("M0 0 L 10 10 L oops 20 20").box();
    const std::string arcText = fixedDecimals(arc.w, 1) + " x " + fixedDecimals(arc.h, 1);
    check(std::abs(mixed.y + 5) <= 0.01 && std::abs(mixed.y + mixed.h - 30) <= 0.01 && std::abs(arc.w - 100) <= 0.5 &&
              std::abs(arc.h - 50) <= 0.5 && std::abs(cut.w - 10) <= 0.01,
          "SVG path data: numbers run together, repeated and shortened commands, arcs; a mistake stops the drawing "
          "there, as in a browser (" +
              value(mixed.y) + ".." + value(mixed.y + mixed.h) + "; arc " + arcText + "; cut short " + value(cut.w) +
              ")");

    CheckWindow window;
    try {
        const std::vector<uint8_t> data = VectorFiles::readFile(svg);
        // Twice the drawing's own size, so one pixel is one view box unit and the points checked
        // below are the SVG's own coordinates. The bytes are held in a variable because the text
        // passed on is a view of them.
        const auto bitmap = SvgReader::render(text151(data), 400, 200);
        window = QtCheckDriver::windowOf(VectorFiles::show(VectorFiles::picture(*bitmap, "drawing", 72)));
    } catch (...) {
        note("File > Open of the SVG failed: " + friendly(std::current_exception()));
        check(false, "File > Open of an SVG makes a new picture");
        return;
    }
    wait(5, [&driver, &window] { return driver.model(window) != nullptr; });
    PictureWindowModel* pic = driver.model(window);
    {
        const std::shared_ptr<Document> doc = pic ? pic->sharedDoc() : nullptr;
        // Drawn from the document's layers, so the check covers the picture as opened and not just
        // the bitmap it was made from.
        const auto whole = doc ? Compositor::render(doc->layers, doc->canvas()) : nullptr;
        check(doc && doc->width() == 400 && doc->height() == 200 && at151(whole, 100, 100) == 0xFFE5484D &&
                  at151(whole, 300, 100) == 0xFF2050D0 && doc->name == "drawing",
              "File > Open of an SVG (Rasterize SVG Format): a new picture at the size chosen, drawn sharp at that "
              "size (" +
                  std::to_string(doc ? doc->width() : 0) + " x " + std::to_string(doc ? doc->height() : 0) + ", " +
                  (doc ? doc->name : std::string()) + ")");
    }
    if (!pic) {
        check(false, "a picture to place the SVG in opens");
        return;
    }
    front151(window);
    QtCheckDriver::placeEmbedded(window, svg);
    wait(20, [pic] { return BusySheet::running == 0 && !pic->busy; });
    // The job's outcome puts the placed drawing in as a smart object.
    wait(5, [pic] { return firstSource151(pic->doc()) != nullptr; });
    pic->finishTool();
    wait(10, [pic] { return BusySheet::running == 0 && !pic->busy; });
    const auto source = firstSource151(pic->doc());
    const auto picture = source ? source->pictureNow() : nullptr;
    // The drawing's own size is 200 x 100, so 400 x 200 shows that it was fitted to the canvas.
    // The kept data is compared with the file by length.
    check(source && source->fileType == "SVG " && source->width == 400 && source->height == 200 && picture &&
              picture->w == 400 && source->data.size() == svgBytes.size(),
          "File > Place Embedded of an SVG: a smart object that keeps the SVG itself, drawn at the canvas's size (" +
              (source ? source->fileType : std::string("none")) + " " + std::to_string(source ? source->width : 0) +
              " x " + std::to_string(source ? source->height : 0) + ")");
    shot(QtCheckDriver::widgets(window).window, "18v svg");
    close151(driver, window);
    // The window is gone before the PDF part opens and counts pictures of its own.
    wait(5, [&driver, &window] { return driver.model(window) == nullptr; });

    pdfChecks151(driver, svg);
}

} // namespace vintor::SelfTest
