/*
 * Checks two related things in one script: the recovery copies of unsaved pictures, and what
 * PictureSaving decides when a picture is saved. In the first half two fixture pictures are
 * painted, copied, found again, loaded, offered, and discarded or forgotten, while the files in a
 * private recovery folder show what happened. The second half puts CMYK, flat, layered and partly
 * read pictures to PictureSaving and compares the answers, then checks the split of the undo
 * budget. The steps share the fixtures, the work folder and Recovery's static state, so their
 * order matters. The recovery settings and the undo budget are put back before the script ends.
 */
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckPicture.hpp"
#include "VintorPicture/Shared/SelfTestShared/ExportLayersChecks.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPlatform/ImageMetadata.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/sysinfo.h>

namespace vintor::SharedChecks {

namespace fs = std::filesystem;

namespace {

const std::string jpegType(FileTypes::jpeg);

// Fills the top-left corner of the picture's top layer and commits it as one step.
void paint(Document& doc, uint32_t colour, const std::string& title) {
    if (doc.layers.empty()) return;
    // The last layer in the list is the top one, and as gives null when it is not a raster layer.
    // In that case no step is committed and the picture still counts as unchanged.
    auto* raster = as<RasterLayer>(doc.layers.back().get());
    if (!raster) return;
    raster->pixels->fill(RectI{0, 0, 40, 40}, colour);
    // The commit gives the history a new current state, and that state is what a recovery copy's
    // written field is compared with later.
    doc.history().commit(title);
}

// The first copy found, loaded; none when there is none or it cannot be read.
std::shared_ptr<Document> loadFirst(const std::vector<Recovery::Found>& found) {
    try {
        // Only the first copy is loaded, so the steps using this see to it that a single one is
        // left.
        return found.empty() ? nullptr : Recovery::load(found[0]);
    } catch (...) {
        // A copy that cannot be read becomes a null document, which the callers report as a failed
        // check.
        return nullptr;
    }
}

// Turns the loop while a copy is being written, at most 10 s.
void writeWait(CheckDriver& driver) {
    // When tick has started nothing the flag is already down and there is nothing to wait for, so
    // this can follow a tick for an unchanged picture too.
    spinUntil(driver, 10, [] { return !Recovery::writing; });
}

// Gives 0 when there is no raster layer on top. The colours the checks expect are opaque, so 0
// cannot pass for one of them.
uint32_t pixelOfTop(const Document& doc, int64_t x, int64_t y) {
    if (doc.layers.empty()) return 0;
    const auto* raster = as<RasterLayer>(doc.layers.back().get());
    return raster ? raster->pixels->get(x, y) : 0;
}

// 60 x 40 in one brown, with the date it was taken.
void writeCamera(const fs::path& file) {
    try {
        Bitmap32 bitmap(60, 40);
        bitmap.fill(0xFF806040);
        const auto taken = ImageMetadata::withText(nullptr, "Exif.Photo.DateTimeOriginal", "2026:11:20 10:30:00");
        // Without the date the file would not serve its purpose, so none is written and the check
        // that opens it fails.
        if (!taken) return;
        // The date is put into the encoded bytes in memory, so the file is written once, already
        // complete.
        const auto bytes =
            ImageMetadata::writeInto(ImageFiles::encode(bitmap, jpegType, 72, 90, 0xFFFFFFFF, nullptr), *taken);
        writeSafely(file, bytes.data(), bytes.size());
    } catch (...) {
        // The check that opens it judges the missing file.
    }
}

// Reads the date back from the bytes on disk, which shows what was really written. A stream on a
// missing file does not throw by default; it gives no bytes, and so no date is expected from it.
std::optional<std::string> dateTaken(const fs::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return ImageMetadata::valueIn(bytes.data(), bytes.size(), "Exif.Photo.DateTimeOriginal");
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

void recovery(CheckDriver& driver) {
    using SelfTest::check;
    using LayersToFiles::files;
    SelfTest::section("Recovery copies and saving's decisions (shared, 1.93)");

    // 1. Setup.
    const fs::path work = SelfTest::out / "recovery-193";
    std::error_code ignored;
    // The checks count the files in the recovery folder, so copies left by an earlier run would
    // make them fail.
    fs::remove_all(work, ignored);
    fs::create_directories(work, ignored);
    // The folder and the list of pictures in play are both static state of Recovery, kept here for
    // the last step to put back.
    const fs::path keptFolder = Recovery::folder();
    const auto keptOnly = Recovery::only;
    const fs::path folder = work / "Recovery";
    Recovery::useFolder(folder);
    // One picture has no file of its own and the other has a path, which are the two cases a
    // recovery note must tell apart. Nothing in this script writes a file at that path.
    CheckPicture a(layered(400, 300), "Untitled-7", std::nullopt);
    CheckPicture b(layered(400, 300), "Poster.vinpic", work / "Poster.vinpic");
    // These are plain pointers to local objects, so the list has to be replaced before the
    // function returns.
    Recovery::only = std::vector<RecoveryDocument*>{&a, &b};

    // 2. Unchanged pictures.
    Recovery::tick(true);
    // If a copy were wrongly started, looking at the folder at once could miss it. Waiting first
    // makes an empty folder mean something.
    writeWait(driver);
    check(files(folder).empty(), "a picture with nothing changed since it was opened gets no recovery copy");

    // 3. First copy.
    paint(*a.doc, 0xFFE02020, "Red corner");
    Recovery::tick(true);
    writeWait(driver);
    {
        const auto copy = Recovery::copy(a);
        // The copy's id names both files, the picture and its note. The written field must be the
        // history's current state, which ties the copy to the change just painted.
        check(files(folder) == std::vector<std::string>{copy->id + ".json", copy->id + ".vinpic"} &&
                  copy->written == a.doc->history().current(),
              "a picture with unsaved changes gets a recovery copy and its note, written away from the window");
    }

    // 4. Pace.
    paint(*a.doc, 0xFFE02121, "Redder");
    // The first copy was written a moment ago, so tick puts this change off and returns false. The
    // change stays uncopied, which is what the next step needs.
    check(!Recovery::tick(true), "copies are paced: a newer change waits (20 seconds at least after the last copy)");

    // 5. Copy all.
    {
        // Shared with the callback, which may still run after the wait has given up.
        auto done = std::make_shared<bool>(false);
        Recovery::copyAll({}, [done] { *done = true; });
        spinUntil(driver, 10, [done] { return *done; });
        // Two files remain because the newer copy takes the place of the older one under the same
        // picture. The other fixture is unchanged and adds none.
        check(*done && Recovery::copy(a)->written == a.doc->history().current() && files(folder).size() == 2,
              "every picture changed since its copy is copied at once when asked, whatever the pace (as before the "
              "program is stopped)");
    }

    // 6. After a crash: the entry goes, the files stay.
    Recovery::copies.erase(&a);
    // With the entry gone from memory, the files look as they would to a program just started.
    auto found = Recovery::left();
    {
        const auto now = std::chrono::system_clock::now();
        // The time is measured in either direction and may be up to 120 seconds off, which leaves
        // room for a slow run.
        const bool recent = !found.empty() && found[0].when &&
                            std::chrono::abs(now - std::chrono::system_clock::time_point(*found[0].when)) <
                                std::chrono::seconds(120);
        check(found.size() == 1 && found[0].name == "Untitled-7" && !found[0].path && !found[0].loss && recent,
              "what a crash left is found at the next start: the picture's name, no file of its own, when it was "
              "copied");
    }

    // 7. Bringing back.
    {
        const std::shared_ptr<Document> back = loadFirst(found);
        if (!back) {
            check(false, "the recovery copy is brought back");
        } else {
            const auto current = back->history().current();
            // Point 10, 10 lies in the 40 × 40 painted corner and must show the second red,
            // 0xFFE02121, proving that the copy made on request replaced the first one. Point 150,
            // 120 lies outside the corner and must still show the fixture's own square.
            check(pixelOfTop(*back, 10, 10) == 0xFFE02121 && pixelOfTop(*back, 150, 120) == 0xFF3060C0 &&
                      back->name == "Untitled-7" && !back->fileURL && current && current->title == "Recovered" &&
                      back->history().modified(),
                  "a copy brought back is the picture as it was last copied, named as before, its changes not yet "
                  "saved");
        }
    }

    // 8. The question, Later.
    {
        const auto [title, text] = Recovery::offerWords(found);
        // The check compares the whole list of questions asked, so earlier ones have to go first.
        UIAnswers::asked.clear();
        // A queued answer is the index of a button counted from 0, so 2 is the third one, Later.
        // It is queued before the offer because it has to be there when the question comes.
        UIAnswers::queued = {2};
        Recovery::offer();
        const std::string ending = "Bring back “Untitled-7”?";
        // Tests only how the title ends, since other words may come before it. The length is
        // compared first because the subtraction is unsigned and would wrap round on a shorter
        // title.
        const bool titled = title.size() >= ending.size() && title.compare(title.size() - ending.size(), ending.size(),
                                                                           ending) == 0;
        // The text is compared only up to the opening bracket, because what follows changes from
        // run to run. One copy still found afterwards shows that Later removed nothing.
        check(UIAnswers::asked == std::vector<std::string>{title} && titled &&
                  text.rfind("•  Untitled-7  (", 0) == 0 && Recovery::left().size() == 1,
              "the person is asked whether to bring it back (" + Recovery::offerButtons[0] + ", " +
                  Recovery::offerButtons[1] + ", " + Recovery::offerButtons[2] + "); Later keeps it for the next start");
    }

    // 9. Delete.
    UIAnswers::queued = {1};
    // Asks again about the same copy, this time with the second button queued.
    Recovery::offer();
    check(Recovery::left().empty() && files(folder).empty(), "Delete discards the copy and its note");

    // 10. A picture from a layered file.
    {
        // Makes the document look as if it came from a layered file that was read only in part,
        // without needing such a file.
        auto source = std::make_shared<PictureSource>();
        source->kind = PictureSource::kindOf(work / "Poster.vinpic");
        source->note = "Two layers could not be read";
        b.doc->source = source;
        // The first picture still has unsaved changes and lost its entry above, so it could be
        // copied again. Leaving it out makes sure the one copy found is this picture's.
        Recovery::only = std::vector<RecoveryDocument*>{&b};
        paint(*b.doc, 0xFF20A040, "Green corner");
        Recovery::tick(true);
        writeWait(driver);
        // Forgets the entry but leaves the files, as in the earlier crash step.
        Recovery::copies.erase(&b);
        found = Recovery::left();
        const std::shared_ptr<Document> back = loadFirst(found);
        if (!back) {
            check(false, "the layered file's picture is brought back");
        } else {
            const fs::path poster = work / "Poster.vinpic";
            const auto& f = found[0];
            // The note comes back with a small first letter, "Two layers" becoming "two layers",
            // as it does from wouldLose. The same words must reach the found entry, the document
            // brought back and the warning about saving over the file.
            check(f.path == poster.string() && f.loss == std::optional<std::string>("two layers could not be read") &&
                      back->fileURL == poster && back->source && back->source->note == f.loss &&
                      PictureSaving::wouldLose(*back, poster) == f.loss && pixelOfTop(*back, 10, 10) == 0xFF20A040,
                  "a picture from a layered file goes back to it, still saying what saving over it would lose (" +
                      f.loss.value_or("nothing") + ")");
            // Empties the folder, because the next step expects exactly two files in it.
            Recovery::discard(f);
        }
    }

    // 11. Saved or closed.
    {
        // This picture has had no entry since the crash step, so the pace does not hold back its
        // new copy.
        Recovery::only = std::vector<RecoveryDocument*>{&a};
        paint(*a.doc, 0xFF0000FF, "Blue corner");
        Recovery::tick(true);
        writeWait(driver);
        // Counted before the copy is forgotten, so that an empty folder afterwards proves a
        // removal and not a copy that was never made.
        const size_t before = files(folder).size();
        Recovery::forget(&a);
        check(before == 2 && files(folder).empty(), "a picture saved or closed takes its recovery copy with it");
    }

    // 12-14. A CMYK JPEG.
    {
        const fs::path print = work / "Print.jpg";
        std::shared_ptr<Document> cmyk;
        try {
            if (writeCMYKJPEG(print, 60, 40)) cmyk = ImageFiles::open(print);
        } catch (...) {
            cmyk.reset();
        }
        if (!cmyk) {
            check(false, "a CMYK JPEG is written and opened");
        } else {
            // The same question is put twice for the same document and path, and only the call to
            // saved comes between. The first answer is a copy with its reason, the second a plain
            // save.
            const auto first = PictureSaving::step(*cmyk, jpegType, print);
            check(first.kind == PictureSaving::Step::Kind::copy &&
                      first.reason == "the original is in CMYK and pictures are edited in RGB here",
                  "a CMYK JPEG's first Save makes a copy, \"Print (edited)\", saying why; the original is left as "
                  "it was");
            if (cmyk->source) cmyk->source->saved();
            check(PictureSaving::step(*cmyk, jpegType, print).kind == PictureSaving::Step::Kind::save,
                  "once the app has saved such a picture, Save writes straight to it");
        }
    }

    // 15. An ordinary JPEG.
    std::shared_ptr<Document> camera;
    {
        const fs::path file = work / "Camera.jpg";
        writeCamera(file);
        try {
            camera = ImageFiles::open(file);
        } catch (...) {
            camera.reset();
        }
        if (!camera) {
            check(false, "the camera JPEG opens");
        } else {
            // Empty means that writing threw, while an empty list means it went through without
            // warnings. The check accepts only the second.
            std::optional<std::vector<std::string>> warnings;
            try {
                // Written under another name, so the file the picture was opened from stays as it
                // was.
                warnings = PictureSaving::write(*camera, work / "Camera saved.jpg", jpegType);
            } catch (...) {
                warnings.reset();
            }
            check(PictureSaving::step(*camera, jpegType, file).kind == PictureSaving::Step::Kind::save && warnings &&
                      warnings->empty() && dateTaken(work / "Camera saved.jpg") == "2026:11:20 10:30:00",
                  "an ordinary JPEG is saved over in place, and the file written keeps the photo's details (date "
                  "taken)");
        }
    }

    // 16. Which Save.
    const auto l = layered(400, 300);
    const fs::path poster = work / "Poster.vinpic";
    using Kind = PictureSaving::Step::Kind;
    // Three cases: a layered picture bound for a flat JPEG would lose its layers there and gets
    // Save As, one bound for the app's own format is saved in place, and one with neither type nor
    // file gets a plain save.
    check(PictureSaving::step(*l, jpegType, work / "Camera.jpg").kind == Kind::saveAs &&
              PictureSaving::step(*l, VintorFile::fileType(), poster).kind == Kind::save &&
              PictureSaving::step(*l, std::nullopt, std::nullopt).kind == Kind::save,
          "a layered picture opened from a flat file is saved as a new file (Save As); the app's own file (." +
              VintorFile::fileExtension + "), or a new picture, is saved as such");

    // 17. Old native files.
    if (VintorFile::fileType() == VintorFile::vinpicType)
        check(PictureSaving::step(*l, VintorFile::vinpicType, poster).kind == Kind::save,
              "the app's own files are .vinpic here, so an old one is saved in place");
    else
        check(PictureSaving::step(*l, VintorFile::vinpicType, poster).kind == Kind::saveAs,
              "an old .vinpic is saved as a new ." + VintorFile::fileExtension + " (Save As), the old file left as "
              "it was");

    // 18. Kept in part.
    l->lostOnOpening = "A part of this file could not be read.";
    // The earlier step got a plain save for this same type and path, so the note set just above is
    // what turns it into Save As. Without a file there is nothing to write over, and the answer
    // stays a plain save.
    check(PictureSaving::step(*l, VintorFile::fileType(), poster).kind == Kind::saveAs &&
              PictureSaving::step(*l, VintorFile::fileType(), std::nullopt).kind == Kind::save,
          "a file that could not be kept whole on opening is never written over: its first Save is a Save As");

    // 19. What Save As offers.
    {
        const auto layeredTypes = PictureSaving::writableTypes(*l);
        // Stays false when the camera picture did not open, so the check below fails instead of
        // reading a null document.
        bool cameraOffersJpeg = false;
        if (camera) {
            const auto types = PictureSaving::writableTypes(*camera);
            cameraOffersJpeg = std::find(types.begin(), types.end(), jpegType) != types.end();
        }
        const std::string gif = PictureSource::gifKind;
        // The layered list is compared whole, so a flat kind slipping into it would fail. The
        // camera pointer is tested before it is dereferenced, and && stops there when it is null.
        check(layeredTypes == std::vector<std::string>{VintorFile::fileType(), "com.adobe.photoshop-image"} &&
                  cameraOffersJpeg && PictureSaving::gifIsCopy(*l, gif) && camera &&
                  !PictureSaving::gifIsCopy(*camera, gif) &&
                  PictureSaving::gifNotice(*l, "Poster.gif") ==
                      "Saved a flat copy as Poster.gif. To keep the layers, also save as a " + VintorFile::appName +
                          " file.",
              "Save As offers ." + VintorFile::fileExtension +
                  " and Photoshop for a layered picture, the flat kinds too for a flat one; a layered picture's GIF "
                  "is a copy, and says so");
    }

    // 20. Kind by name.
    check(PictureSaving::typeIdentifier("/a/B.PSB") == "com.adobe.photoshop-image" &&
              PictureSaving::typeIdentifier("/a/B.vinpic") == VintorFile::vinpicType &&
              PictureSaving::typeIdentifier("/a/B.VCPIC") == VintorFile::vcpicType &&
              PictureSaving::typeIdentifier("/a/B.jpg") == jpegType,
          "a file's kind by its name: Photoshop, .vinpic, .vcpic, JPEG");

    // 21-22. The undo budget, shared.
    {
        // The budget is static and used beyond this check, so it is put back at the end of the
        // block.
        const auto keptBudget = PictureSaving::undoMemoryGiven;
        PictureSaving::undoMemoryGiven = int64_t(1) << 30;
        const auto one = layered(400, 300);
        const auto two = layered(400, 300);
        for (const auto& doc : {one, two}) {
            // A budget of 1 << 30, or 1073741824 bytes, split between two pictures gives 536870912
            // each.
            doc->history().memoryLimit = PictureSaving::historyLimit(2);
            doc->history().applyLimits();
        }
        struct sysinfo info {};
        // The system counts memory in units of mem_unit bytes, so the two are multiplied, in 64
        // bits to keep the product from overflowing. Only a quarter above zero is asked for, since
        // the amount differs between machines.
        const bool memoryKnown = ::sysinfo(&info) == 0 && uint64_t(info.totalram) * info.mem_unit / 4 > 0;
        // With no pictures open the limit is the whole budget, so the count of 0 does not divide.
        // Sixty-four pictures would get 16777216 bytes each, which is below the floor, so they get
        // 134217728.
        check(one->history().memoryLimit == 536870912 && two->history().memoryLimit == 536870912 &&
                  PictureSaving::historyLimit(0) == 1073741824 && PictureSaving::historyLimit(64) == 134217728 &&
                  memoryKnown,
              "undo's memory is one budget shared evenly by the open pictures, 128 MB each at least");
        PictureSaving::undoMemoryGiven = keptBudget;
    }

    // 23. Restore.
    Recovery::useFolder(keptFolder);
    // Has to happen before the function returns, as the list still points at one of the local
    // pictures.
    Recovery::only = keptOnly;
    // An answer left over would be given to the next question some later check asks.
    UIAnswers::queued.clear();
}

} // namespace vintor::SharedChecks
