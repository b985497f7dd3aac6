// Camera-raw files open in the develop window first: a DNG made by makeDng is
// decoded to linear data, opened through File > Open's route, developed once
// darker with OK and once cancelled, opened straight away with the setting
// off, and the setting is found in the Settings window.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/MakeDng.hpp"
#include "VintorEngine/Files/RawFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/Develop/DevelopSession.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/PreferencesWindow.hpp"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace raw118Parts {

// The last check searches the Settings window's words for exactly this text, so a rewording of the
// setting there has to be made here too.
constexpr const char* settingTitle118 = "Open raw files in the develop window";

// The mean luma, 0-255, of every pixel (alpha ignored); 0 for none or an empty picture.
double mean118(const Bitmap32* picture) {
    // An empty picture leaves here, before the division by its pixel count.
    if (!picture || picture->count() <= 0) return 0;
    double sum = 0;
    const int64_t n = picture->count();
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t p = picture->px[i];
        // The weights add up to 1, so a grey keeps its own value: 8C in all three channels gives
        // 140. The red E02020 gives about 73.
        sum += 0.2126 * double(Px::r(p)) + 0.7152 * double(Px::g(p)) + 0.0722 * double(Px::b(p));
    }
    return sum / double(n);
}

// std::to_chars ignores the locale, so the decimal point is a dot everywhere: 0.5 with 2 decimals
// gives "0.50". A value too long for the buffer gives "?" instead of a cut-off number.
std::string fixed118(double value, int decimals) {
    char text[64];
    const auto done = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return done.ec == std::errc() ? std::string(text, done.ptr) : std::string("?");
}

std::string hex118(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The words a view tree shows: each text field's text and each button's
// title, a line each, the view before its children.
void walk118(const QObject* object, std::string& into) {
    // The casts form one chain, so an object adds at most one line, whichever kind matches first.
    // Visibility is not asked, so the words of hidden widgets count too.
    if (const auto* label = qobject_cast<const QLabel*>(object)) into += label->text().toStdString() + "\n";
    else if (const auto* field = qobject_cast<const QLineEdit*>(object)) into += field->text().toStdString() + "\n";
    else if (const auto* button = qobject_cast<const QAbstractButton*>(object))
        into += button->text().toStdString() + "\n";
    // children() also holds layouts, actions and other objects that are not widgets; these are
    // passed over together with whatever hangs below them.
    for (const QObject* child : object->children())
        if (child->isWidgetType()) walk118(child, into);
}

std::string words118(const QWidget* view) {
    std::string words;
    if (view) walk118(view, words);
    return words;
}

// What came of one opening. doc turns null by itself when the document is deleted; asked tells a
// cancelled develop window from one that never came up, as both leave doc null.
struct Opened118 {
    QPointer<PictureDocument> doc;
    bool asked = false;
    std::string title;
};

// The file opened as File > Open opens it; handler gets the develop window
// when one comes up.
Opened118 openDng118(const std::filesystem::path& file, const std::function<void(DevelopWindow&)>& handler) {
    // Shared with the callback, which holds its own reference: when the waits below run out first,
    // a late answer still writes into live memory.
    struct Box {
        QPointer<PictureDocument> doc;
        bool done = false;
    };
    auto box = std::make_shared<Box>();
    // The error is dropped here; a failed opening shows as done with a null doc.
    PictureDocumentController::shared().openDocument(file, true,
                                                     [box](PictureDocument* document, bool, const std::exception_ptr&) {
                                                         box->doc = document;
                                                         box->done = true;
                                                     });
    // Either outcome ends this wait: the develop window coming up, or the opening finishing
    // without one, as it does with the setting off.
    wait(20, [&] { return bool(DevelopWindow::current) || box->done; });
    Opened118 result;
    // The title is read before the handler runs, since the handler may end the window. The handler
    // has to finish the session, or the wait after it runs to its limit.
    if (DevelopWindow* w = DevelopWindow::current.data()) {
        result.asked = true;
        result.title = w->windowTitle().toStdString();
        handler(*w);
    }
    wait(20, [&] { return box->done; });
    // The opened picture's window lays itself out and draws.
    if (box->doc) waitUntilDrawn(5, QtCheckDriver::widgets(QtCheckDriver::windowOf(box->doc)).window);
    result.doc = box->doc;
    return result;
}

// Null is allowed, so a failed opening needs no test at the call. The document is deleted by the
// end of this, so a plain pointer the caller still holds must not be used again.
void closeDoc118(PictureDocument* document) {
    if (!document) return;
    document->updateChangeCount(false);
    document->close();
    waitUntilDeleted(5, document);
}

// Signed, so that a difference of two counts can go below zero instead of wrapping round.
int64_t documentCount118() { return int64_t(PictureDocumentController::shared().documents().size()); }

} // namespace raw118Parts

void raw118(CheckDriver&) {
    using namespace raw118Parts;
    namespace fs = std::filesystem;
    section("Raw files in the develop window (" + VintorFile::appName + " 1.15)");

    // A grey picture with a red square near its top-left corner.
    Bitmap32 picture(300, 200);
    // The square covers 20 to 79 both ways, 60 by 60 pixels, so (50, 50) is red and (200, 150) is
    // grey.
    for (int64_t y = 0; y < 200; ++y)
        for (int64_t x = 0; x < 300; ++x)
            picture.px[y * 300 + x] = (x >= 20 && x <= 79 && y >= 20 && y <= 79) ? 0xFFE02020u : 0xFF8C8C8Cu;
    const fs::path file = out / "develop.dng";
    try {
        ImageFiles::writeFile(file, makeDng(picture, 1));
    } catch (const std::exception&) {
        // The decode below then finds nothing, and says so.
    }

    // The decoder's linear data.
    const std::optional<DevelopSource> src = RawFiles::developLinear(file, *CancelToken::none());
    {
        const std::string said = src ? std::to_string(src->w) + "x" + std::to_string(src->h) + ", baseline " +
                                           fixed118(src->baseline, 2)
                                     : std::string("nothing");
        check(src && src->w == 300 && src->h == 200 && src->isRaw(),
              "LibRaw gives the develop window 16-bit linear data at full size (" + said + ")");
    }
    if (src) {
        std::shared_ptr<Bitmap32> developed;
        try {
            developed = Develop::render(src->region(RectI(0, 0, 300, 200)), DevelopSettings(), Develop::context(*src));
        } catch (const std::exception&) {
            developed = nullptr;
        }
        // The samples below need at least 201 by 151 pixels. A failed or smaller render, such as
        // one turned on its side to 200 by 300, is replaced so that both indexes stay inside the
        // buffer.
        if (!developed || developed->w <= 200 || developed->h <= 150) developed = std::make_shared<Bitmap32>(300, 200);
        // The square is off centre on purpose of the test for uprightness: mirrored or turned by
        // 180 degrees it would leave (50, 50), and grey would be read there.
        const uint32_t p1 = developed->px[50 * developed->w + 50];
        const uint32_t p2 = developed->px[150 * developed->w + 200];
        const int r1 = int(Px::r(p1)), g1 = int(Px::g(p1)), b1 = int(Px::b(p1));
        const int r2 = int(Px::r(p2)), g2 = int(Px::g(p2)), b2 = int(Px::b(p2));
        // The drawn red stands 192 above its green and blue, so a margin of 60 leaves room for the
        // develop to shift colours, while the grey's channels may drift at most 8 apart.
        check(r1 > g1 + 60 && r1 > b1 + 60 && std::abs(r2 - g2) <= 8 && std::abs(b2 - g2) <= 8,
              "the raw data is upright and its colours are the camera's (the red square top left, grey round it) (" +
                  hex118(p1) + ", " + hex118(p2) + ")");
    }

    // LibRaw's own fixed rendering, to compare the develop with.
    std::shared_ptr<Bitmap32> fixedDevelop;
    try {
        fixedDevelop = RawFiles::render(file, *CancelToken::none());
    } catch (const std::exception&) {
        // Without this rendering its mean counts as 0, and the later comparison, opened below 0 -
        // 15, cannot hold, so the failure shows there.
        fixedDevelop = nullptr;
    }

    // Open it: the develop window, Exposure -1, OK.
    bool darker = false;
    // darker is captured by reference; that is sound because openDng118 calls the handler before
    // it returns.
    const auto okHandler = [&darker](DevelopWindow& w) {
        // An own reference keeps the session alive to the end of the handler, even if the window
        // lets go of it on finishing.
        const std::shared_ptr<DevelopSession> s = w.session;
        wait(10, [&] { return s->renders >= 1; });
        const double before = mean118(s->shown.get());
        // Taken before Exposure is set, so that the wait can tell the new render from the old:
        // with 1 render so far it waits for the second.
        const int64_t r0 = s->renders;
        if (w.fields.count("Exposure")) s->set("Exposure", -1);
        wait(10, [&] { return s->renders > r0; });
        const double after = mean118(s->shown.get());
        // The mean has to fall by more than 15 levels: from 140, to below 125.
        darker = after < before - 15;
        shot(&w, "07d camera raw file");
        s->finish(true);
    };
    // Also handed to the opening with the setting off, where it ends a develop window that comes
    // up against expectation, so the check fails without a long wait.
    const auto cancelHandler = [](DevelopWindow& w) { w.session->finish(false); };

    const int64_t before = documentCount118();
    const Opened118 first = openDng118(file, okHandler);
    const int64_t more = documentCount118() - before;
    check(first.title == "Camera Raw \u2013 develop.dng" && more == 1,
          "a raw file opens in the develop window first, titled with its name (\"" + first.title + "\", " +
              std::to_string(more) + " picture(s) more)");

    // Null when nothing opened; every use below tests it first.
    PictureDocument* doc = first.doc.data();
    {
        std::shared_ptr<Bitmap32> composed;
        if (doc && doc->doc) composed = Compositor::render(doc->doc->layers, doc->doc->canvas());
        const double opened = mean118(composed.get());
        const double fixed = mean118(fixedDevelop.get());
        std::error_code ignored;
        // Both paths are resolved before they are compared, so a different spelling of the same
        // file still matches; the error_code overload keeps a file system error from throwing.
        const bool sameFile = doc && doc->fileURL &&
                              fs::weakly_canonical(*doc->fileURL, ignored) == fs::weakly_canonical(file, ignored);
        check(doc && doc->doc && darker && doc->doc->width() == 300 && doc->doc->height() == 200 && sameFile &&
                  opened < fixed - 15,
              "Exposure there works on the raw data, and OK makes the result the picture (darker than the fixed "
              "develop by -1 stop) (opened " +
                  fixed118(opened, 0) + ", fixed develop " + fixed118(fixed, 0) + ")");
    }
    check(doc && doc->doc && doc->doc->history().undoTitle().empty() && !doc->edited() &&
              doc->doc->layers.size() == 1,
          "the developed picture opens as a fresh picture of one layer, nothing to undo");

    // Cancel opens nothing.
    closeDoc118(doc);
    // Counted after the first picture has closed, this is the base for both checks below: still n
    // after Cancel, n + 1 with the setting off.
    const int64_t n = documentCount118();
    {
        const Opened118 second = openDng118(file, cancelHandler);
        check(second.asked && !second.doc && documentCount118() == n, "Cancel in a raw file's develop window opens nothing");
        // Should one have come after all, it is not left open.
        if (second.doc) closeDoc118(second.doc.data());
    }

    // With the setting off the file opens straight away.
    const double saved = Prefs::get("raw.window", 1);
    // Settings are shared by the whole program, so the old choice is put back right after the
    // opening, before any check looks at the result.
    Prefs::set("raw.window", 0);
    const Opened118 third = openDng118(file, cancelHandler);
    Prefs::set("raw.window", saved >= 0.5 ? 1 : 0);
    PictureDocument* plain = third.doc.data();
    check(!third.asked && plain && plain->doc && plain->doc->width() == 300 && documentCount118() == n + 1,
          "with \"" + std::string(settingTitle118) + "\" off in Settings, a raw file opens straight away");
    closeDoc118(plain);

    // The setting in the Settings window.
    std::string words;
    PreferencesWindow::show();
    if (PreferencesWindow* settings = PreferencesWindow::shown) {
        // Read before Cancel closes the window. If no window came up, words stays empty and the
        // check below fails.
        words = words118(settings->window);
        settings->cancelClicked();
        flushDeletions();
    }
    check(words.find(settingTitle118) != std::string::npos, "Settings has \"" + std::string(settingTitle118) + "\"");

    std::error_code ignored;
    // Removed last, as each of the three openings reads it; a file that was never written raises
    // nothing here.
    fs::remove(file, ignored);
}

} // namespace vintor::SelfTest
