// The desktop's own parts over the shared recovery, saving and Recent logic:
// Recovery over the open windows, a copy brought back into a window, a CMYK
// JPEG's Save, the undo budget, the Recent list's rules and the start
// window's cards.

#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/RecoveryParts.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/Files/StartData.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPlatform/Memory.hpp"

#include <QDateTime>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace desktopSide193Parts {

// The last layer in the list is the topmost. The result is null for a document without layers or
// with another kind of layer on top, so callers test it before use.
RasterLayer* topRaster(const Document& doc) {
    return doc.layers.empty() ? nullptr : as<RasterLayer>(doc.layers.back().get());
}

// What Save As offers a flat picture: the native type and Photoshop's, then the flat kinds.
std::vector<std::string> flatSaveAsTypes() {
    // The order counts: the list is compared as a whole with the types the save panel offers, so
    // the same types in another order would fail.
    std::vector<std::string> types = {VintorFile::fileType()};
    for (const std::string_view type : {FileTypes::photoshop, FileTypes::png, FileTypes::jpeg, FileTypes::tiff,
                                        FileTypes::heic, FileTypes::gif, FileTypes::bmp})
        types.emplace_back(type);
    return types;
}

} // namespace desktopSide193Parts

// Recovery, the Recent list and its times are shared by the whole app, so each is kept before it
// is changed and put back at the end. The numbered parts run in order: the second uses the picture
// the first opens, and the sixth the list the fifth fills.
void desktopSide193(CheckDriver& driver) {
    using namespace desktopSide193Parts;
    using namespace RecoveryParts;
    namespace fs = std::filesystem;
    section("The desktop's own parts over the shared recovery, saving and Recent (1.93)");
    const fs::path keptFolder = Recovery::folder();
    const auto keptOnly = Recovery::only;
    std::error_code ignored;
    // Copies from an earlier run would still be found in the folder and spoil the test that none
    // is left. The error code form is used so that a failed removal does not throw.
    fs::remove_all(out / "recovery-193-mac", ignored);
    Recovery::useFolder(out / "recovery-193-mac");

    // 1. Recovery sees the open windows.
    PictureDocument* a = showPicture(SharedChecks::layered(400, 300), "Untitled-93");
    waitUntilDrawn(5, QtCheckDriver::widgets(QtCheckDriver::windowOf(a)).window);
    {
        const auto open = Recovery::openPictures();
        // The open pictures are listed through their RecoveryDocument base, so the pointer is
        // converted to that type before it is looked for.
        const bool listed = std::find(open.begin(), open.end(), static_cast<RecoveryDocument*>(a)) != open.end();
        // The picture was made here and not read from a file, so it is expected to have a name but
        // no file address.
        check(listed && a->recoveryName() == "Untitled-93" && !a->recoveryURL(),
              "Recovery's pictures are the open windows' pictures, by the names their windows show");
    }

    // 2. A copy brought back opens in a window of its own.
    {
        PictureWindowModel* c = driver.model(QtCheckDriver::windowOf(a));
        RasterLayer* top = topRaster(*a->doc);
        PictureDocument* back = nullptr;
        if (!c || !top) {
            check(false, "a picture to copy opens in a window");
        } else {
            // The red square is the mark by which the copy is known later: pixel (10, 10) lies
            // inside its 30 x 30. The commit after it makes the change a step, so the picture has
            // something unsaved for the tick to copy.
            top->pixels->fill(RectI{0, 0, 30, 30}, 0xFFE02020);
            c->commit("Red");
            // Limits the tick to this one picture, so that other open pictures do not add copies
            // of their own.
            Recovery::only = std::vector<RecoveryDocument*>{a};
            Recovery::tick(true);
            waitForCopy(5);
            // The picture stays open while its entry is taken out, so the copy is brought back
            // beside it. That is why the number of documents is expected to grow by one.
            Recovery::copies.erase(a);
            // Counted just before the copy is brought back; the wait and the check below both
            // measure against it.
            const size_t before = PictureDocumentController::shared().documents().size();
            bringBackAll();
            wait(5, [before] { return PictureDocumentController::shared().documents().size() > before; });
            if (PictureDocument* newest = lastDocument(); newest && newest != a)
                waitUntilDrawn(5, QtCheckDriver::widgets(QtCheckDriver::windowOf(newest)).window);
            back = lastDocument();
            // The last document is still the first picture when nothing was brought back. It must
            // not pass for the copy, nor be closed twice below.
            if (back == a) back = nullptr;
            const size_t after = PictureDocumentController::shared().documents().size();
            // The tests run from left to right, so a missing document ends them before its title
            // is read. Having exactly one more document also rules out a copy that opens twice.
            bool right = back && after == before + 1 && back->title() == "Untitled-93" && back->edited();
            if (right) {
                const RasterLayer* layer = topRaster(*back->doc);
                // The pixel shows that the contents came back, which the title and the unsaved
                // mark alone would not.
                right = layer && layer->pixels->get(10, 10) == 0xFFE02020;
            }
            if (right) {
                const PictureWindow* shown = QtCheckDriver::widgets(QtCheckDriver::windowOf(back)).window;
                right = shown && shown->isVisible();
            }
            // Reads the folder's state after the copy has opened: a copy still listed there would
            // be offered again.
            right = right && Recovery::left().empty();
            check(right, "a copy brought back opens in a window of its own, named as before, marked unsaved, and "
                         "its copy goes");
        }
        // No picture about to close may stay among those the ticks look at.
        Recovery::only = keptOnly;
        // Held before either goes: the first wait may delete both.
        const QPointer<PictureDocument> backGoing = back, aGoing = a;
        closeClean(back);
        closeClean(a);
        waitUntilDeleted(5, backGoing);
        waitUntilDeleted(5, aGoing);
    }

    // 3. A CMYK JPEG: Save makes a copy, with the shared words.
    {
        const fs::path print = out / "Print 93.jpg";
        // The file is opened after it has been written successfully, so a failure of either one
        // gives null and the same failed check.
        PictureDocument* picture = SharedChecks::writeCMYKJPEG(print, 60, 40) ? open(print) : nullptr;
        if (!picture) {
            check(false, "a CMYK JPEG opens on this computer");
        } else {
            // The same words are expected from wouldLose and from the step, and both are compared
            // letter for letter.
            const std::string reason = "the original is in CMYK and pictures are edited in RGB here";
            const auto lost = PictureSaving::wouldLose(*picture->doc, picture->fileURL);
            // An empty file type means that none is known, and it is passed on as no value instead
            // of as an empty name.
            const auto step = PictureSaving::step(
                *picture->doc, picture->fileType.empty() ? std::nullopt : std::optional<std::string>(picture->fileType),
                picture->fileURL);
            // The flag is what asks for the copy, as the operation passed on the next line is
            // plain Save As. The check then wants it cleared again, so that the panel's title and
            // name for a copy apply to this one use.
            picture->savingCopy = true;
            const SavePanel::Request panel = picture->prepareSavePanel(SaveOperation::saveAs);
            check(lost == reason && step.kind == PictureSaving::Step::Kind::copy && step.reason == reason &&
                      panel.title == "Save a Copy" && panel.proposedName == "Print 93 (edited)" && !picture->savingCopy &&
                      panel.types == flatSaveAsTypes() &&
                      PictureSaving::typeIdentifier(print) == std::string(FileTypes::jpeg),
                  "a CMYK JPEG here: Save makes a copy, its panel titled Save a Copy offering \"Print 93 (edited)\"; "
                  "Save As offers the shared kinds");
            closeClean(picture);
            waitUntilDeleted(5, picture);
        }
    }

    // 4. The undo budget.
    {
        // Counts the documents open now, including ones that other areas may have left, because
        // the limit for each picture depends on that number.
        const int64_t n = int64_t(PictureDocumentController::shared().documents().size());
        // A budget given from outside replaces the rule, so the quarter is tested only without
        // one. A computer with 16 GB of memory should have 4 GB in force.
        const bool budgetRight = PictureSaving::undoMemoryGiven ||
                                 budgetInForce() == int64_t(platform::physicalMemory() / 4);
        check(budgetRight && PictureDocument::historyLimit() == PictureSaving::historyLimit(n),
              "undo's memory is the shared budget: a quarter of this computer's, shared by the " + std::to_string(n) +
                  " open pictures, 128 MB each at least");
    }

    // 5. Recent rules.
    const auto keptList = RecentFiles::list();
    const auto keptTimes = RecentFiles::times();
    // The list starts empty, so the counts below come from the paths added here and not from the
    // user's own.
    RecentFiles::setList({});
    RecentFiles::setTimes({});
    // Thirteen paths are one more than the list holds, so P1, the oldest, drops out and P13 down
    // to P2 remain.
    for (int k = 1; k <= 13; ++k) RecentFiles::add("/Volumes/Test/P" + std::to_string(k) + ".png");
    // The same path in other letters. It takes the place of P4 and moves to the front in its new
    // spelling, so the list stays at twelve: p4, P13 to P5, P3, P2.
    RecentFiles::add("/volumes/test/p4.PNG");
    {
        const auto list = RecentFiles::list();
        const auto times = RecentFiles::times();
        // Times are looked up by the path in small letters, so both spellings of P4 lead to the
        // same entry. The one for P1 must have gone along with its path, which leaves twelve times
        // as well.
        const auto p4 = RecentList::when(RecentList::lowered("/Volumes/Test/P4.png"), times);
        check(list.size() == 12 && list.front() == "/volumes/test/p4.PNG" &&
                  std::count_if(list.begin(), list.end(),
                                [](const std::string& p) { return RecentList::lowered(p) == "/volumes/test/p4.png"; }) ==
                      1 &&
                  std::find(list.begin(), list.end(), "/Volumes/Test/P1.png") == list.end() && times.size() == 12 &&
                  p4 && RecentList::words(*p4).rfind("Today, ", 0) == 0 &&
                  !RecentList::when(RecentList::lowered("/Volumes/Test/P1.png"), times),
              "the Recent list here keeps paths by the shared rules: newest first, once whatever the case, twelve at "
              "most, with when each was opened");
    }

    // 6. Remove, whatever the case.
    RecentFiles::remove("/VOLUMES/TEST/P4.PNG");
    {
        const auto list = RecentFiles::list();
        // The third spelling takes the count from twelve to eleven. The search uses the spelling
        // the list held, so it would find the entry if the removal had minded the case.
        check(list.size() == 11 && std::find(list.begin(), list.end(), "/volumes/test/p4.PNG") == list.end(),
              "Remove from list takes a picture off, whatever the case");
    }

    // 7. The start window's cards.
    {
        StartWindow window;
        // The window is built but not shown; the cards and their labels can be read without it
        // appearing on the screen.
        window.build();
        StartCard* a4 = nullptr;
        std::vector<std::string> offered;
        for (const auto& [name, card] : window.sizeCards) {
            // The Custom card stands for no fixed size and has no counterpart among the shared
            // ones, so it is left out before the two lists of names are compared, order included.
            if (name == "Custom…") continue;
            offered.push_back(name);
            if (!a4 && name == "A4") a4 = card;
        }
        std::vector<std::string> shared;
        for (const QuickSize& size : StartData::quickSizes()) shared.push_back(size.name);
        // The time is set before the card is asked for, because the card's line is made from it.
        // The current moment gives a line that starts with Today.
        RecentFiles::setTimes({{RecentList::lowered("/Volumes/Test/Logo.png"),
                                RecentList::isoMoment(QDateTime::currentDateTimeUtc())}});
        StartCard* card = window.recentCard("/Volumes/Test/Logo.png");
        // A4 is 210 x 297 mm, which at 300 pixels to the inch comes to 2480 x 3508: 210 / 25.4 *
        // 300 is about 2480.3, and 297 / 25.4 * 300 about 3507.9. The pointers are tested before
        // their texts, so a missing card or label fails the check without being followed.
        check(offered == shared && a4 && a4->toolTip().toStdString() == StartData::sizeTip(2480, 3508, 300) &&
                  a4->line && a4->line->text() == "2480 × 3508" && card && card->name &&
                  card->name->text() == "Logo.png" && card->line && card->line->text().startsWith("Today, ") &&
                  card->placeholder && card->placeholder->text() == "PNG",
              "the start window's cards: the shared sizes and their words; a Recent card's name, when and kind");
    }

    // 8. Put everything back.
    RecentFiles::setList(keptList);
    // List and times are put back together, as they are kept apart and a path without its time
    // would lose the moment it was opened.
    RecentFiles::setTimes(keptTimes);
    Recovery::useFolder(keptFolder);
    Recovery::only = keptOnly;
}

} // namespace vintor::SelfTest
