// Opening, exporting and saving flat files as the final audit left them: a
// broken file says why in its own words, Export As stays under its pixel cap,
// Save keeps a file's details, and an original the editor cannot write back
// whole (several pages, 16 bits) is not saved over by the first Save.

#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Files/ExportJob.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/SelfTestShared/AuditFiles.hpp"
#include "VintorPlatform/ImageMetadata.hpp"

#include <cmath>
#include <filesystem>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// The fixture was not changed: closing it asks nothing.
void closeFixture(PictureDocument* document) {
    if (!document) return;
    // Has to come before close, which could otherwise ask about unsaved changes and hold up the
    // run.
    document->updateChangeCount(false);
    document->close();
    // Waits up to 5 s for the document to go, so that one case's window is gone before the next
    // fixture opens.
    waitUntilDeleted(5, document);
}

std::string orDash(const std::optional<std::string>& text) { return text ? *text : "-"; }

} // namespace

// Writes each fixture into the folder, opens it and judges the result. The cases do not depend on
// each other: a fixture that does not open gives a failed check, and the next case still runs.
void auditFiles115(const fs::path& folder) {
    // A picture that cannot be opened.
    {
        const fs::path broken = folder / "Broken.png";
        AuditFiles::write(broken, AuditFiles::broken());
        // Stays empty when the open throws nothing, and then the file name is not found in it and
        // the check fails.
        std::string message;
        try {
            std::vector<std::string> warnings;
            ImageFiles::open(broken, warnings);
        } catch (const std::exception& error) {
            message = error.what();
        }
        // The message has to name the file and must not contain the word "error" in lower case, a
        // sign of a raw system text; the search minds upper and lower case.
        check(message.find("Broken.png") != std::string::npos && message.find("error") == std::string::npos,
              "a picture that fails to open says why, in its own words (" + message + ")");
    }

    // The pixel cap of Export As.
    {
        // 30000 x 20000 is 600 million pixels, six times the cap. Keeping the ratio of 1.5, the
        // largest size that fits is about 12247 x 8164. The height is tested before it divides,
        // and the 0.01 allows for rounding to whole pixels.
        const auto [w, h] = ExportJob::size(30000, 20000);
        check(w * h <= 100'000'000 && h > 0 && std::abs(double(w) / double(h) - 1.5) < 0.01,
              "Export As makes at most 100 million pixels, keeping the proportions (" + std::to_string(w) +
                  " \u00D7 " + std::to_string(h) + ")");
    }

    // The camera details of a JPEG, and its orientation applied once.
    AuditFiles::write(folder / "Camera.jpg", AuditFiles::cameraJpeg());
    if (PictureDocument* camera = open(folder / "Camera.jpg")) {
        // The fixture is stored lying on its side, so applying its orientation on opening swaps
        // the two sides: the width must equal the stored height.
        const bool upright = camera->doc && camera->doc->width() == AuditFiles::cameraHeight &&
                             camera->doc->height() == AuditFiles::cameraWidth;
        const fs::path saved = folder / "Camera saved.jpg";
        saveAs(*camera, saved, std::string(FileTypes::jpeg));
        // Judged from the bytes on disk, not from the open document, so only details that were
        // really written count.
        const AuditFiles::Bytes bytes = AuditFiles::read(saved);
        check(AuditFiles::text(bytes, AuditFiles::dateTakenKey) == AuditFiles::dateTaken &&
                  AuditFiles::text(bytes, AuditFiles::makeKey) == AuditFiles::make,
              "Save keeps a JPEG's camera details (date taken, camera)");
        const AuditFiles::Details details = AuditFiles::details(bytes);
        // A file without the tag counts as 1, which in EXIF means upright as stored.
        const int64_t orientation = details.orientation.value_or(1);
        // Both halves matter: the pixels are already turned, so a tag other than 1 left in the
        // file would make a viewer turn them a second time.
        check(upright && orientation == 1 && details.readable && details.width == AuditFiles::cameraHeight,
              "...and the saved JPEG is upright once, not turned twice (orientation " + std::to_string(orientation) +
                  ")");
        closeFixture(camera);
    } else {
        check(false, "the camera JPEG opens");
    }

    // The details of a TIFF and of a PNG.
    AuditFiles::write(folder / "Scan.tif", AuditFiles::scanTiff());
    AuditFiles::write(folder / "Notes.png", AuditFiles::notesPng());
    // One row for each format: the fixture, the type to save as, the detail's key, the text it
    // must still have, and the words for the message.
    struct Kept {
        const char* fixture;
        std::string_view type;
        const char* key;
        const char* expected;
        const char* words;
    };
    const Kept rows[] = {
        {"Scan.tif", FileTypes::tiff, AuditFiles::artistKey, AuditFiles::artist, "TIFF's camera"},
        {"Notes.png", FileTypes::png, ImageMetadata::commentKey, AuditFiles::note, "PNG's text"},
    };
    for (const Kept& row : rows) {
        PictureDocument* document = open(folder / row.fixture);
        if (!document) {
            check(false, std::string(row.fixture) + " opens");
            // A fixture that does not open fails its own row only; the other one is still tried.
            continue;
        }
        // Saved under another name, such as "saved Scan.tif", which leaves the fixture as it was
        // written.
        const fs::path saved = folder / ("saved " + std::string(row.fixture));
        saveAs(*document, saved, std::string(row.type));
        check(AuditFiles::text(AuditFiles::read(saved), row.key) == row.expected,
              "Save keeps a " + std::string(row.words) + " details");
        closeFixture(document);
    }

    // A multi-page original.
    AuditFiles::write(folder / "Pages.tif", AuditFiles::pagesTiff());
    if (PictureDocument* pages = open(folder / "Pages.tif")) {
        // The result is the reason as text, or nothing when Save would lose nothing. A document
        // without a picture also gives nothing, and so fails the check below.
        const auto lost = pages->doc ? PictureSaving::wouldLose(*pages->doc, pages->fileURL) : std::nullopt;
        check(lost && lost->find("2 pages") != std::string::npos,
              "a multi-page original is not saved over: the first Save makes a copy (" + orDash(lost) + ")");
        saveAs(*pages, folder / "Pages (edited).tif", std::string(FileTypes::tiff));
        // Asked again with the address the document has after the save; the reason has to be gone
        // now, since the file there was written by the app.
        const auto after = pages->doc ? PictureSaving::wouldLose(*pages->doc, pages->fileURL) : std::nullopt;
        check(!after, "once the app has saved such a picture, Save writes straight to it");
        closeFixture(pages);
    } else {
        check(false, "the two-page TIFF opens");
    }

    // A 16-bit original.
    AuditFiles::write(folder / "Deep.png", AuditFiles::deepPng());
    if (PictureDocument* deep = open(folder / "Deep.png")) {
        const auto lost = deep->doc ? PictureSaving::wouldLose(*deep->doc, deep->fileURL) : std::nullopt;
        // The reason must name the bit depth, so a refusal for some other cause does not pass.
        // Nothing is saved in this case.
        check(lost && lost->find("16 bits") != std::string::npos,
              "a 16-bit original is not saved over either (" + orDash(lost) + ")");
        closeFixture(deep);
    } else {
        check(false, "the 16-bit PNG opens");
    }
}

} // namespace vintor::SelfTest
