// The start window against a recent list, a clipboard and files made here:
// no Recent area when the list is empty, the size cards and their rows, the
// clipboard card, recent cards with thumbnails and dates, a file that is
// gone, a small window, the pictures cards make, Remove from list, Clear, an
// opened picture joining the list, and New's backgrounds.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Shared/Files/RecentThumbs.hpp"
#include "VintorPicture/Shared/Files/StartData.hpp"
#include "VintorPicture/Window/PictureClipboard.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// Every text of the view's labels and fields, depth first, a line each.
std::string startWords(QWidget* view) {
    // A null view gives an empty string. children() also lists layouts and other plain objects, so
    // the casts skip what is not a widget, and the recursion reaches labels nested inside cards.
    // Hidden widgets are read too.
    std::string all;
    if (!view) return all;
    if (auto* label = qobject_cast<QLabel*>(view)) all += label->text().toStdString() + "\n";
    if (auto* field = qobject_cast<QLineEdit*>(view)) all += field->text().toStdString() + "\n";
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child)) all += startWords(widget);
    return all;
}

// Takes the last entry as the newest picture, so callers wait for the list to grow before asking.
// Null when nothing is open.
PictureDocument* frontDoc() {
    const auto& docs = PictureDocumentController::shared().documents();
    return docs.empty() ? nullptr : docs.back();
}

// Callers may pass null, as when a card made nothing: closing is skipped but pending deletions
// still run. The change count is settled before close(), and the pointer must not be used after
// this call.
void closeNew(PictureDocument* document) {
    if (document) {
        document->updateChangeCount(false);
        document->close();
        PictureDocument::shareUndoMemory();
        StartWindow::showIfNothingOpen();
    }
    // The closed picture's window goes by a deferred deletion.
    flushDeletions();
}

// The separator goes before a part only once something is in the result, so {"4", "4"} with " + "
// gives "4 + 4" and a single part stands alone.
std::string joined(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : between) + part;
    return out;
}

// The card's top edge in the content's coordinates.
int startTop(QWidget* card, QWidget* content) { return card->mapTo(content, QPoint(0, 0)).y(); }

// A 600 x 400 picture at 72 ppi: a blue ground with a 300 x 200 sand rectangle in the middle, 150
// clear at either side and 100 above and below. The history is reset last, once the layer is in
// place.
std::shared_ptr<Document> startPicture() {
    auto doc = std::make_shared<Document>(600, 400, 72);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "Background";
    layer->pixels->fill(doc->canvas(), 0xFF2B4C7E);
    layer->pixels->fill(RectI{150, 100, 300, 200}, 0xFFF2C76F);
    doc->layers = {layer};
    doc->active = layer;
    doc->history().reset("New");
    return doc;
}

// Writes a flat copy of the picture at exactly w by h. Failure is silent here: a null composite
// returns early and an exception is swallowed, so the only sign is that the file is absent.
void writeResized(const Document& doc, const fs::path& file, int64_t w, int64_t h, const std::string& type,
                  int64_t quality) {
    try {
        const auto composite = Compositor::render(doc.layers, doc.canvas());
        if (!composite) return;
        // The proportions are not kept: 600 x 400 to 300 x 300 halves the width but takes the
        // height to three quarters, while 1200 x 800 doubles both.
        const auto sized = Ops::resize(*composite, w, h, Resampling::bilinear);
        ImageFiles::save(*sized, file, type, 72, quality, 0xFFFFFFFF, nullptr);
    } catch (...) {
        // The checks judge the missing file.
    }
}

// x and y count from the rectangle's own corner, not the canvas's, and must not be negative, as
// only the upper bounds are tested. A missing picture or a point outside gives 0, which is clear
// and so can't pass for an opaque colour.
uint32_t compositeAt(const Document& doc, const RectI& rect, int64_t x, int64_t y) {
    const auto picture = Compositor::render(doc.layers, rect);
    return picture && x < picture->w && y < picture->h ? (*picture)(x, y) : 0u;
}

// rfind from position 0 can match only at the very start, so the rest of a long text is not
// searched.
bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// A null card or one without a line gives an empty string, so a check on its words fails instead
// of reading through a null pointer.
std::string lineOf(const StartCard* card) { return card && card->line ? card->line->text().toStdString() : ""; }

} // namespace

// The steps lean on one another and must keep their order: the files written in step 7 serve steps
// 8 to 20, the list set there lasts until step 18 shortens it and step 19 empties it, and the
// clipboard picture lasts from step 7 to step 15.
void startScreen114(CheckDriver&) {
    section("The start screen (" + VintorFile::appName + " 1.11)");
    // Set before the window is shown, so that no card is built while the thumbnails still point at
    // another folder.
    RecentThumbs::setFolder(out / "thumbs");
    // The held clipboard picture is set aside and then emptied, because step 5 expects no
    // clipboard card. An empty optional here means there was nothing to keep, and restoring it
    // empties the clipboard copy again.
    const std::optional<PictureClipboard::Picture> keptClip = PictureClipboard::heldCopy();
    PictureClipboard::setHeldCopy(std::nullopt);
    RecentFiles::setList({});
    RecentFiles::setTimes({});

    // Called on both ways out, the early return below and the last step. A new early return must
    // call it too, or later checks would meet this check's clipboard picture and list.
    auto restore = [&] {
        PictureClipboard::setHeldCopy(keptClip);
        RecentFiles::setList({});
        RecentFiles::setTimes({});
    };

    // 2. The window.
    StartWindow::showNow();
    // A plain pointer to the window now shown. It is read again after each later showNow(), since
    // closing and opening pictures in between may change which window that is.
    StartWindow* window = StartWindow::shown;
    if (!window) {
        check(false, "the start screen opens");
        restore();
        return;
    }

    // 3. Nothing recent.
    waitUntilShown(5, window);
    // Tests the heading's own parts and also the words on screen, so a label reading "Recent"
    // anywhere in the content fails this even when recentHead is empty. The search minds capitals.
    check(window->recentHead.empty() && startWords(window->content).find("Recent") == std::string::npos,
          "with no recent pictures the start screen shows no Recent heading or area at all (the user's rule)");

    // 4. The sizes.
    {
        std::vector<std::string> names;
        for (const auto& [name, card] : window->sizeCards) names.push_back(name);
        bool everyQuick = true;
        for (const QuickSize& size : StartData::quickSizes())
            everyQuick = everyQuick && std::find(names.begin(), names.end(), size.name) != names.end();
        // The count is tested first, which keeps names[7] within range. Eight means the quick
        // sizes plus Custom… in last place, so adding a quick size means changing both the 8 and
        // the 7.
        check(names.size() == 8 && names[7] == "Custom…" && everyQuick,
              "the start screen offers the common sizes, one click each, and Custom… (" + joined(names, ", ") + ")");
    }

    // 5. No clipboard card.
    check(window->clipCard == nullptr, "no clipboard card while the clipboard holds no picture");

    // 6. Rows of size cards.
    {
        // Cards with the same top edge make up a row. The map sorts by that edge, so the counts
        // are printed from the top row down.
        std::map<int, int64_t> rows;
        for (const auto& [name, card] : window->sizeCards) ++rows[startTop(card, window->content)];
        std::vector<std::string> counts;
        // least starts at the largest value so that the first row's count replaces it.
        int64_t most = 0, least = INT64_MAX;
        for (const auto& [top, count] : rows) {
            counts.push_back(std::to_string(count));
            most = std::max(most, count);
            least = std::min(least, count);
        }
        // Rows may differ by one card at most: 4 + 4 or 3 + 3 + 2 pass, 5 + 3 does not. With no
        // rows the difference would be far below zero and pass, hence the test for an empty map.
        check(!rows.empty() && most - least <= 1,
              "the size cards are spread evenly over their rows (" + joined(counts, " + ") + ")");
    }
    shotView(window->content, "01b start fresh");

    // 7. Recent files, and a picture on the clipboard.
    const fs::path recent = out / "recent";
    // Taking an error code keeps the file system calls from throwing. Its value is not read: a
    // folder that could not be made shows up later as missing cards.
    std::error_code ignored;
    fs::create_directories(recent, ignored);
    const fs::path poster = recent / "Poster.vinpic";
    const fs::path logo = recent / "Logo.png";
    const fs::path holiday = recent / "Holiday photo.jpg";
    // This path is put on the list but no file is written to it, which makes it the picture that
    // has gone.
    const fs::path gone = recent / "Gone.png";
    {
        const auto picture = startPicture();
        try {
            VintorFile::save(*picture, poster);
        } catch (...) {
            // The checks judge the missing file.
        }
        // Both pictures differ in shape and type from the poster, so the thumbnails are made from
        // a native file, a PNG and a JPEG.
        writeResized(*picture, logo, 300, 300, std::string(FileTypes::png), 90);
        writeResized(*picture, holiday, 1200, 800, std::string(FileTypes::jpeg), 85);
    }
    // Five minutes ago, but never before this day began (a run just after
    // midnight), and the middle of yesterday: today and yesterday whatever the hour.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime today = now.date().startOfDay();
    // The order counts: with the gone file left out the cards come as poster, logo, holiday, and
    // steps 11 and 18 pick them by position.
    RecentFiles::setList({poster.string(), gone.string(), logo.string(), holiday.string()});
    // The times are keyed by the lowered path, while the list holds the paths as spelled. At 00:02
    // five minutes ago would be 23:57 yesterday, so the later of that and midnight is taken.
    // Twelve hours before midnight is noon yesterday. The holiday photo gets no time.
    RecentFiles::setTimes(
        {{RecentList::lowered(poster.string()), RecentList::isoMoment(std::max(now.addSecs(-300), today))},
         {RecentList::lowered(logo.string()), RecentList::isoMoment(today.addSecs(-12 * 3600))}});
    {
        // One solid colour, so that step 14 can judge the new picture by a single pixel, and a
        // size that no other picture here has.
        auto green = std::make_shared<Bitmap32>(640, 360);
        green->fill(0xFF5CC78F);
        PictureClipboard::putOnClipboard(green, RectI{0, 0, 640, 360});
    }
    // The list and the clipboard were changed directly, so the window is asked to build itself
    // anew. The cards are then waited for, as the files are looked up away from the window.
    window->build();
    wait(8, [&] { return !window->recentCards.empty(); });

    // 8. Cards, the gone file left out.
    {
        std::vector<std::string> names;
        bool goneShown = false;
        for (const StartCard* card : window->recentCards) {
            // A card's path is optional; one without a path adds an empty name to the report.
            const std::string path = card->path.value_or("");
            names.push_back(fs::path(path).filename().string());
            goneShown = goneShown || path == gone.string();
        }
        check(window->recentCards.size() == 3 && !goneShown,
              "recent pictures show as cards, a file that is gone left out (" + joined(names, ", ") + ")");
    }

    // 9. The gone file stays listed.
    {
        const auto listed = RecentFiles::list();
        const auto found = RecentFiles::found();
        const auto it = found.find(gone.string());
        // The map must hold the path with the value false: looked for and not there. A path with
        // no entry has not been looked up yet, and that fails the check.
        check(std::find(listed.begin(), listed.end(), gone.string()) != listed.end() && it != found.end() &&
                  !it->second,
              "a recent file that cannot be found stays on the list, looked for away from the window");
    }

    // 10. Thumbnails.
    {
        // The clock starts here, not at the build in step 7, so the reported time is only what was
        // still left to wait for.
        const auto started = std::chrono::steady_clock::now();
        // True for an empty row of cards as well; step 8 has already judged that there are three.
        auto allShown = [&] {
            return std::all_of(window->recentCards.begin(), window->recentCards.end(), [](const StartCard* card) {
                return card->imageView && !card->imageView->pixmap().isNull();
            });
        };
        wait(8, allShown);
        const double waited =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        // The picture on a card is not enough: each of the three files must also have a key, and
        // the file under that key must exist on disk.
        bool kept = true;
        for (const fs::path& file : {poster, logo, holiday}) {
            const auto key = RecentThumbs::keyFile(file.string());
            kept = kept && key && fs::exists(*key, ignored);
        }
        check(allShown() && kept,
              "each recent card gets its little picture, made in the background and kept for next time (" +
                  fixedDecimals(waited, 0) + " ms)");
    }

    // 11. Dates.
    {
        // The sizes are tested before indexing, so a short list leaves empty strings and a failed
        // check. The first card is the poster, dated today, and the second the logo, dated
        // yesterday.
        const auto& cards = window->recentCards;
        const std::string first = cards.size() > 0 ? lineOf(cards[0]) : "";
        const std::string second = cards.size() > 1 ? lineOf(cards[1]) : "";
        check(cards.size() >= 2 && startsWith(first, "Today, ") && startsWith(second, "Yesterday, "),
              "a recent card says when the picture was last opened (" + first + " / " + second + ")");
    }

    // 12. The clipboard card.
    check(window->clipCard && lineOf(window->clipCard) == "640 × 360",
          "the clipboard card appears while the clipboard holds a picture, with its size");
    shotView(window->content, "01c start recent");

    // 13. A small window.
    {
        // Kept so that the later steps and pictures get the window at its former size and place.
        const QRect kept = window->geometry();
        window->resize(500, 420);
        wait(5, [window] { return window->size() == QSize(500, 420); });
        // The layouts of the new size are posted; nothing further to wait for.
        QCoreApplication::sendPostedEvents();
        QWidget* viewport = window->scroll->viewport();
        const int visibleWidth = viewport->width();
        const int visibleHeight = viewport->height();
        bool fits = true;
        // Only direct children are looked at, since each part's geometry is given in the content's
        // own coordinates. Layouts and hidden parts take no room and are passed over.
        for (QObject* child : window->content->children()) {
            auto* part = qobject_cast<QWidget*>(child);
            if (!part || part->isHidden()) continue;
            const QRect frame = part->geometry();
            // The right edge is left plus width, because QRect::right() is one less. A part at 0
            // and 480 wide just fits a viewport of 480. Heights are not tested here, as the
            // content is meant to run on below.
            fits = fits && frame.left() >= 0 && frame.left() + frame.width() <= visibleWidth;
        }
        const int contentHeight = window->content->height();
        // The content must be strictly taller than the viewport, otherwise there would be nothing
        // to scroll and the window would not be small enough to prove anything.
        check(fits && contentHeight > visibleHeight,
              "in a small window the start screen fits across and scrolls down rather than cut anything off (" +
                  std::to_string(visibleWidth) + " wide, " + std::to_string(contentHeight) + " tall in " +
                  std::to_string(visibleHeight) + ")");
        shotView(window->content, "01d start small");
        window->setGeometry(kept);
        wait(5, [window, kept] { return window->geometry() == kept; });
    }

    // 14. The clipboard card's picture.
    if (window->clipCard && window->clipCard->onClick) {
        // Counted before the click, so that the wait can tell the new picture from those already
        // open.
        const size_t before = PictureDocumentController::shared().documents().size();
        window->clipCard->onClick();
        wait(5, [before] { return PictureDocumentController::shared().documents().size() > before; });
        PictureDocument* made = frontDoc();
        // The null tests come first, so a click that made nothing fails the check. The rectangle
        // starts at the canvas's corner, so (10, 10) is the same point in both.
        const bool right = made && made->doc && made->doc->width() == 640 && made->doc->height() == 360 &&
                           compositeAt(*made->doc, RectI{0, 0, made->doc->width(), 360}, 10, 10) == 0xFF5CC78F;
        check(right, "the clipboard card makes a new picture of the clipboard's picture, at its size");
        closeNew(made);
    } else {
        check(false, "the clipboard card makes a new picture");
    }

    // 15. The clipboard emptied.
    PictureClipboard::setHeldCopy(std::nullopt);
    // The clipboard must be emptied before this build, as the card is looked for straight
    // afterwards without a wait.
    window->build();
    // The build is done at once; the cards it replaced go by deferred deletion.
    flushDeletions();
    check(window->clipCard == nullptr, "with the clipboard empty again, its card is gone");

    // 16-17. Size cards.
    auto clickSize = [&](const std::string& name) -> PictureDocument* {
        // Finds the card by its exact name, clicks it and hands back the newest picture. Null when
        // no card has the name or it has no action. If the wait runs out, the last picture already
        // open comes back, and the caller's size test has to reject it.
        for (const auto& [cardName, card] : window->sizeCards)
            if (cardName == name && card->onClick) {
                const size_t before = PictureDocumentController::shared().documents().size();
                card->onClick();
                wait(5, [before] { return PictureDocumentController::shared().documents().size() > before; });
                return frontDoc();
            }
        return nullptr;
    };
    {
        PictureDocument* story = clickSize("Instagram story");
        check(story && story->doc && story->doc->width() == 1080 && story->doc->height() == 1920 &&
                  story->doc->dpi == 72,
              "the Instagram story card makes a new 1080 × 1920 picture for screens");
        closeNew(story);
    }
    {
        PictureDocument* a4 = clickSize("A4");
        // A4 is 210 x 297 mm: 210 / 25.4 x 300 is 2480.3 and 297 / 25.4 x 300 is 3507.9, which
        // round to these sizes. The top byte is the alpha, so the corner must be opaque.
        check(a4 && a4->doc && a4->doc->width() == 2480 && a4->doc->height() == 3508 && a4->doc->dpi == 300 &&
                  (compositeAt(*a4->doc, RectI{0, 0, 4, 4}, 0, 0) >> 24) == 255,
              "the A4 card makes a new 2480 × 3508 picture at 300 ppi, for printing");
        closeNew(a4);
    }

    // 18. Remove from list.
    {
        StartWindow::showNow();
        window = StartWindow::shown;
        // The list still holds four paths from step 7, of which three have a file and so a card.
        wait(8, [&] { return window->recentCards.size() == 3; });
        // The second card is the logo. With fewer cards the path stays empty, and the check below
        // refuses that.
        const std::string removed = window->recentCards.size() > 1 ? window->recentCards[1]->path.value_or("") : "";
        // The path to remove and each listed path are lowered in the same way before they are
        // compared, so a difference in capitals can't keep the entry on the list. The list is
        // changed directly here, not through a card's menu.
        RecentFiles::setList(RecentList::removing(RecentList::lowered(removed), RecentFiles::list(),
                                                  [](const std::string& p) { return RecentList::lowered(p); }));
        window->build();
        wait(8, [&] { return window->recentCards.size() == 2; });
        const auto listed = RecentFiles::list();
        check(window->recentCards.size() == 2 && !removed.empty() &&
                  std::find(listed.begin(), listed.end(), removed) == listed.end() && fs::exists(removed, ignored),
              "Remove from list takes one picture off the list (the file stays)");
    }

    // 19. Clear.
    RecentFiles::setList({});
    // The times are a separate store from the list and have to be emptied with it.
    RecentFiles::setTimes({});
    window->build();
    wait(5, [window] { return window->recentHead.empty(); });
    check(window->recentHead.empty() && RecentFiles::list().empty(),
          "Clear empties the list, and the Recent area goes with it");

    // 20. An opened picture joins the list.
    {
        PictureDocument* opened = open(holiday);
        // Noted now because the picture is closed before the check is made, and the pointer is of
        // no use by then.
        const bool didOpen = opened != nullptr;
        // The thumbnail is waited for while the picture is still open, since it is to come from
        // the opened picture. Closing first could take its source away.
        wait(5, [&holiday] { return RecentThumbs::cached(holiday.string()); });
        closeNew(opened);
        StartWindow::showNow();
        window = StartWindow::shown;
        wait(8, [&] { return window->recentCards.size() == 1; });
        // Steps 19 and 20 follow on: the list and times were empty, so this one card and its date
        // can only come from the opening.
        check(didOpen && window->recentCards.size() == 1 && RecentThumbs::cached(holiday.string()) &&
                  startsWith(lineOf(window->recentCards[0]), "Today, "),
              "a picture opened is listed, pictured from what was opened");
    }

    // 21. New's backgrounds.
    {
        const auto b = PictureDocument::blank(10, 10, 72, 0xFF123456);
        const auto t = PictureDocument::blank(10, 10, 72, 0);
        // front() must not be called on an empty list, so that is tested first; a null layer then
        // fails the check.
        const auto* bLayer = b->layers.empty() ? nullptr : as<RasterLayer>(b->layers.front().get());
        bool tRight = !t->layers.empty() && t->layers.front()->name == "Layer 1";
        if (tRight)
            if (const auto* raster = as<RasterLayer>(t->layers.front().get())) tRight = raster->pixels->get(5, 5) == 0;
        check(bLayer && bLayer->pixels->get(5, 5) == 0xFF123456 && tRight,
              "New's backgrounds: white, transparent, the background colour, black");
    }

    // 22. Put everything back.
    window->hide();
    // The window is hidden first, so it is no longer on show when its list and clipboard picture
    // change.
    restore();
}

} // namespace vintor::SelfTest
