/*
 * Runs one fixed script over the recent-pictures list, its opening times, the thumbnails, the
 * Recent card and the start screen's sizes, and reports each result through SelfTest::check. The
 * steps lean on each other: the list built first is the one that duplicates, removal and opening
 * times are tried on, and the Logo.png written for the file lookup is the one the thumbnail steps
 * ask for. Answers that come later are awaited by turning the event loop with spinUntil. Files go
 * to a work folder that is emptied at the start, and the thumbnail folder is pointed there and put
 * back at the end.
 */
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Shared/Files/RecentThumbs.hpp"
#include "VintorPicture/Shared/Files/StartData.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace vintor::SharedChecks {

namespace fs = std::filesystem;

namespace {

// The form in which paths are compared and opening times are keyed, so two spellings that differ
// only in case count as one picture.
std::string listKey(const std::string& path) { return RecentList::lowered(path); }

// Builds a local time, since the wording of "Today" and "Yesterday" depends on local days. An
// impossible date or time gives the current moment instead of an invalid value.
QDateTime localMoment(int year, int month, int day, int hour, int minute) {
    const QDateTime made(QDate(year, month, day), QTime(hour, minute));
    return made.isValid() ? made : QDateTime::currentDateTime();
}

// A failed save is swallowed, so the script goes on and a later check fails instead of the whole
// run ending. Calling it again on the same path with another size is how the script makes a
// changed file.
void writeFilled(const fs::path& file, int64_t w, int64_t h, uint32_t colour) {
    try {
        Bitmap32 bitmap(w, h);
        bitmap.fill(colour);
        ImageFiles::save(bitmap, file, ImageFiles::pngType, 72, 90, 0xFFFFFFFF, nullptr);
    } catch (...) {
        // The checks that follow judge the missing file.
    }
}

// A null image can be an answer too, so its arrival has a flag of its own. Without it a thumbnail
// that could not be made would look like one still awaited and use up the full wait.
struct Thumbnail {
    bool came = false;
    std::shared_ptr<Bitmap32> image;
};

// Asks for the thumbnail and turns the loop until it comes, at most 10 s.
Thumbnail askThumbnail(CheckDriver& driver, const std::string& path) {
    // Shared with the callback because the answer may come after the wait has given up and this
    // function has returned. The caller gets a copy, which a late answer no longer changes.
    auto got = std::make_shared<Thumbnail>();
    RecentThumbs::get(path, [got](std::shared_ptr<Bitmap32> image) {
        got->image = std::move(image);
        got->came = true;
    });
    spinUntil(driver, 10, [got] { return got->came; });
    return *got;
}

} // namespace

void recent(CheckDriver& driver) {
    using SelfTest::check;
    SelfTest::section("Recent pictures and the start screen's data (shared, 1.93)");

    // 1. Newest first, capped.
    std::vector<std::string> list;
    // Fourteen additions against a limit of 12 push out P1 and P2, which leaves P14 in front and
    // P3 last.
    for (int n = 1; n <= 14; ++n)
        list = RecentList::adding("/Pictures/P" + std::to_string(n) + ".png", list, listKey, 12);
    {
        // front() and back() are undefined on an empty vector, so a dash stands in and the check
        // fails with a readable message.
        const std::string first = list.empty() ? "-" : list.front();
        const std::string last = list.empty() ? "-" : list.back();
        check(list.size() == 12 && first == "/Pictures/P14.png" && last == "/Pictures/P3.png",
              "the Recent list keeps the newest first, 12 at most (first " + first + ", last " + last + ")");
    }

    // 2. Again, any case.
    list = RecentList::adding(std::string("/pictures/p5.PNG"), list, listKey, 12);
    // P5 is already on the list in another case, so the length stays 12: the old entry goes and
    // the new spelling takes the front. The count compares keys, because comparing the paths as
    // written would miss an old entry left behind.
    check(list.size() == 12 && list.front() == "/pictures/p5.PNG" &&
              std::count_if(list.begin(), list.end(),
                            [](const std::string& p) { return listKey(p) == "/pictures/p5.png"; }) == 1,
          "a picture opened again goes to the front, once (whatever its path's case)");

    // 3. Removal.
    list = RecentList::removing(listKey("/Pictures/P14.png"), list, listKey);
    // The order is now p5, P14, P13 and so on, and taking P14 off leaves 11 with P13 second. The
    // next step uses that second entry.
    check(list.size() == 11 && std::find(list.begin(), list.end(), "/Pictures/P14.png") == list.end(),
          "one picture taken off the list");

    // 4. Opening times.
    const QDateTime noted = QDateTime::currentDateTimeUtc();
    // This path is not on the list, so noting a new opening has to drop its date.
    RecentList::Dates dates{{"/gone.png", "2020-01-01T00:00:00Z"}};
    // P13 is on the list, so its date has to survive.
    if (list.size() > 1) dates[listKey(list[1])] = "2026-03-17T09:10:00Z";
    std::vector<std::string> keys;
    // The keys tell noting which pictures are still listed; a date under some other key is
    // dropped.
    for (const auto& path : list) keys.push_back(listKey(path));
    const std::string firstKey = keys.empty() ? std::string() : keys.front();
    dates = RecentList::noting(firstKey, dates, keys, noted);
    {
        const auto stamped = RecentList::when(firstKey, dates);
        // Two dates remain, the new one for p5 and the old one for P13. The dates above are texts
        // written to the second while the noted moment has milliseconds, so a difference below
        // 1000 ms is accepted.
        check(dates.size() == 2 && stamped && std::abs(stamped->msecsTo(noted)) < 1000 &&
                  !RecentList::when("/gone.png", dates),
              "when each picture was opened is kept with the list, and only for what is still on it");
    }

    // 5. In words.
    {
        // A fixed reference keeps the four expected texts independent of the day the checks run.
        // Against 18 March 2026, the same day gives "Today" with the time, the day before gives
        // "Yesterday", an earlier day of that year gives day and month, and 2025 adds the year.
        const QDateTime reference = localMoment(2026, 3, 18, 16, 30);
        const std::vector<std::string> expected{"Today, 14:02", "Yesterday, 09:10", "3 Mar", "3 Mar 2025"};
        std::vector<std::string> said;
        for (const QDateTime& date : {localMoment(2026, 3, 18, 14, 2), localMoment(2026, 3, 17, 9, 10),
                                      localMoment(2026, 3, 3, 12, 0), localMoment(2025, 3, 3, 12, 0)})
            said.push_back(RecentList::words(date, reference));
        std::string joined;
        for (const auto& text : said) joined += (joined.empty() ? "" : " / ") + text;
        // The second call leaves out the reference and passes a moment noted earlier in this run,
        // so only the start of the text can be foretold. Comparing rfind at position 0 with 0 is a
        // test for that start.
        check(said == expected && RecentList::words(noted).rfind("Today, ", 0) == 0,
              "when a recent picture was opened, in words (" + joined + ")");
    }

    // 6. Gone files, looked for away from the window.
    const fs::path work = SelfTest::out / "recent-193";
    std::error_code ignored;
    // Thumbnails left by an earlier run would spoil the check that nothing is cached yet. The
    // error_code forms report trouble without throwing, so a folder that is not there yet does no
    // harm.
    fs::remove_all(work, ignored);
    fs::create_directories(work, ignored);
    // Kept for the last step, which puts it back; until then the thumbnails made here go under the
    // work folder.
    const fs::path keptFolder = RecentThumbs::folder();
    RecentThumbs::setFolder(work / "thumbs");
    const std::string logo = (work / "Logo.png").string();
    writeFilled(logo, 640, 320, 0xFF336699);
    {
        // The outer pointer keeps the slot alive for a late answer, and the inner optional tells
        // "no answer yet" from a list that has come.
        auto answer = std::make_shared<std::optional<std::vector<bool>>>();
        RecentList::lookFor<std::string>(
            {logo, (work / "Gone.png").string()}, 1.5,
            [](const std::string& path) {
                // With an error_code, a path that cannot be examined counts as gone and nothing is
                // thrown out of the callback.
                std::error_code error;
                return fs::exists(path, error);
            },
            [answer](std::vector<bool> found) {
                // Queues the result to the application object's thread, whose loop spinUntil is
                // turning, so the slot is written and read on one thread and needs no lock. The
                // list is copied into the queued call because the parameter is gone by the time it
                // runs.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [answer, found] { *answer = found; }, Qt::QueuedConnection);
            });
        spinUntil(driver, 10, [answer] { return answer->has_value(); });
        // If no answer came, the optional is empty and compares unequal, so a timeout fails the
        // check.
        check(*answer == std::vector<bool>{true, false},
              "the recent pictures are looked for away from the window; one that is gone is left out this time");
    }

    // 7. Nothing cached yet.
    check(!RecentThumbs::cached(logo), "no little picture is kept before one is asked for");

    // 8. Made and kept.
    {
        // Logo.png is 640 × 320, so fitting its longer side into 320 halves both sides to 320 ×
        // 160. Without an image both numbers are 0, which the message then shows.
        const Thumbnail got = askThumbnail(driver, logo);
        const int64_t w = got.image ? got.image->w : 0;
        const int64_t h = got.image ? got.image->h : 0;
        check(got.image && w == 320 && h == 160 && RecentThumbs::cached(logo),
              "a recent picture's little picture is made away from the window, 320 pixels at most, and kept (" +
                  SelfTest::value(w) + " × " + SelfTest::value(h) + ")");
    }

    // 9. Found again, renewed on change.
    {
        const Thumbnail again = askThumbnail(driver, logo);
        // The key has to be read before the file is rewritten, or there would be nothing to
        // compare it with. The rewrite changes the picture to 64 × 32, so the file gets another
        // key, and the thumbnail kept under the old one no longer counts as cached.
        const auto before = RecentThumbs::keyFile(logo);
        writeFilled(logo, 64, 32, 0xFFC04020);
        const auto after = RecentThumbs::keyFile(logo);
        check(again.image && again.image->w == 320 && before && (!after || *after != *before) &&
                  !RecentThumbs::cached(logo),
              "the little picture is found again next time; a file changed since gets a new one");
    }

    // 10. Pictured from itself.
    {
        const std::string poster = (work / "Poster.vinpic").string();
        const auto doc = layered(400, 300);
        try {
            VintorFile::save(*doc, poster);
        } catch (...) {
            // The check judges the missing file.
        }
        // Pictures the document in memory, while the make call in the check below works from the
        // saved file's path. That is why the file is written first.
        RecentThumbs::remember(poster, *doc);
        spinUntil(driver, 10, [&] { return RecentThumbs::cached(poster); });
        check(RecentThumbs::cached(poster) && RecentThumbs::make(poster) != nullptr,
              "a picture just opened or saved is pictured from itself, in the background (a .vinpic from its own "
              "preview too)");
    }

    // 11. Recent card.
    {
        // This script creates no file at this path. The card is expected to show the last folder
        // only and the extension in capitals, and a card given no opening time has an empty text
        // for it.
        const RecentCard card("/Volumes/Photos/Pictures/Holiday photo.jpg", QDateTime::currentDateTime());
        const RecentCard plain(logo, std::nullopt);
        check(card.name == "Holiday photo.jpg" && card.folder == "Pictures" && card.when.rfind("Today, ", 0) == 0 &&
                  card.kind == "JPG" && plain.when.empty(),
              "a Recent card shows the file's name, its folder, when it was opened, and its kind until its little "
              "picture is there");
    }

    // 12. Quick sizes.
    {
        // The whole list is compared, so a size added, renamed or moved fails the check.
        const std::vector<std::string> expected{"Instagram post", "Instagram story", "YouTube thumbnail", "Full HD",
                                                "4 × 6 photo",    "A4",              "US Letter"};
        std::vector<std::string> names;
        bool dpiRight = true;
        int printing = 0;
        for (const auto& size : StartData::quickSizes()) {
            names.push_back(size.name);
            // 150 only parts print sizes from screen sizes; within each group the resolution must
            // be exactly 300 or 72. With seven names expected and three of them for printing, four
            // are left for screens.
            if (size.dpi >= 150) {
                ++printing;
                dpiRight = dpiRight && size.dpi == 300;
            } else {
                dpiRight = dpiRight && size.dpi == 72;
            }
        }
        check(names == expected && dpiRight && printing == 3,
              "the start screen's sizes: four for screens at 72 ppi, three for printing at 300 ppi");
    }

    // 13. Size card texts.
    check(StartData::sizeTip(2480, 3508, 300) ==
                  "A new picture 2480 × 3508 pixels, 8.27 × 11.69 in at 300 ppi for printing" &&
              StartData::sizeTip(1080, 1920, 72) == "A new picture 1080 × 1920 pixels, for screens (72 ppi)" &&
              StartData::inches(1800, 300) == "6" && StartData::inches(2550, 300) == "8.5" &&
              StartData::sizeText(1280, 720) == "1280 × 720",
          "what a size card says: its size, and for printing its inches at 300 ppi");

    // 14. Restore.
    RecentThumbs::setFolder(keptFolder);
}

} // namespace vintor::SharedChecks
