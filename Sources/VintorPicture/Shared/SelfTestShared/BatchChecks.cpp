// File > Automate > Batch through its run, without its sheet: which files a
// batch opens and which formats it saves, an action played over a folder and
// the results named by the rule, the log of a picture that could not be done,
// a name already in the destination numbered, Cancel after the picture in
// hand, and a folder with no pictures. The picture in front when a batch
// begins is in front again when it ends.

#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vintor::SharedChecks {

namespace {

namespace BatchCheckParts {

namespace fs = std::filesystem;

// Made anew, errors passed over: a missing input shows up as a failed check.
void freshFolder(const fs::path& folder) {
    std::error_code ignored;
    // Leftovers from an earlier run must go first: an old "p1 done.png" would push the new one to
    // a numbered name and upset the exact lists compared below.
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
}

// A failed write is swallowed here and surfaces in the counts instead: without bad.png, the first
// run would report 0 failed where 1 is expected.
void writeBytes(const fs::path& file, const std::string& bytes) {
    try {
        ImageFiles::writeFile(file, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    } catch (const std::exception&) {
    }
}

void writePicture(const fs::path& file, uint32_t colour) {
    // 60 x 40 is twice the 30 x 20 the action asks for, so the shape is kept. One flat colour
    // means resampling has no edges to blend, and a single pixel can stand for the whole result.
    Bitmap32 picture(60, 40);
    picture.fill(colour);
    try {
        ImageFiles::save(picture, file, std::string(FileTypes::png), 72, 90, 0xFFFFFFFF, nullptr);
    } catch (const std::exception&) {
    }
}

// Inverts, then makes the picture 30 x 20: two ticked steps, no dialogs.
PictureActionPtr invertAndHalve() {
    auto action = std::make_shared<PictureAction>();
    action->name = "Invert and halve";
    action->open = false;
    auto invert = std::make_shared<ActionStep>();
    invert->kind = "adjust";
    invert->title = "Invert";
    invert->params = JSON::object({{"kind", JSON::string("invert")}});
    auto size = std::make_shared<ActionStep>();
    size->kind = "imagesize";
    size->title = "Image Size";
    // The target is given as absolute pixels, not as a factor. It halves only because writePicture
    // makes 60 x 40 files; change one and the other must follow.
    size->params = JSON::object({{"w", JSON::integer(30)},
                                 {"h", JSON::integer(20)},
                                 {"q", JSON::string("Bicubic")},
                                 {"dpi", JSON::real(72.0)},
                                 {"keep", JSON::boolean(true)}});
    action->steps = {invert, size};
    return action;
}

struct RunOutcome {
    BatchResult result;
    // The thrown error's text; empty when the run returned.
    std::string error;
};

// Turns anything thrown by the run into text, so one broken run fails its own check and the later
// ones still play. After a throw, result keeps what it was constructed with, which is why the
// checks test error before trusting the counts.
RunOutcome runOne(const BatchOptions& options, PictureWindowModel* host) {
    RunOutcome outcome;
    try {
        outcome.result = Batch::runBatch(options, host);
    } catch (...) {
        outcome.error = friendly(std::current_exception());
    }
    return outcome;
}

// Made to be appended to a check's title: an error "x" becomes "; x", and no error adds nothing.
std::string withError(const std::string& error) { return error.empty() ? std::string() : "; " + error; }

// The names of the folder's files ending ".png", sorted.
std::vector<std::string> pngNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms are used so that a missing or unreadable folder ends the loop with the
    // names found so far, often none, instead of throwing in the middle of the checks.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The length test comes first because size() - 4 is unsigned and would wrap for a name
        // such as "a", making compare throw. The match is case-sensitive.
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0) names.push_back(name);
    }
    // Directory order is unspecified, and callers compare the list with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as empty text, so a log that was never written fails the
// searches for what it should hold.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : std::string();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The separator goes before each part but the first: {"a", "b"} with ", " gives "a, b", and an
// empty list gives "".
std::string joined(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? between : std::string()) + parts[i];
    return out;
}

bool endsWith(const std::string& text, const std::string& end) {
    // The size test guards the unsigned subtraction, as a text shorter than the ending would wrap
    // it.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace BatchCheckParts

} // namespace

// The blocks run in a fixed order and lean on each other: the first run fills the "out" folder,
// the log block reads what that run wrote, and the numbering block counts on its files being
// there. Batch::note, Batch::cancel and Batch::afterEach are shared by the runs, so a block that
// sets one has to think of the next.
void batch(CheckDriver& driver) {
    using namespace BatchCheckParts;
    SelfTest::section("Shared code: Batch (the same checks on every edition)");

    const fs::path in = SelfTest::out / "batch 195 in";
    const fs::path done = SelfTest::out / "batch 195 out";
    const fs::path stopped = SelfTest::out / "batch 195 stopped";
    const fs::path empty = SelfTest::out / "batch 195 empty";
    for (const fs::path& folder : {in, done, stopped}) freshFolder(folder);
    // Three different colours, so that the inverted pixels also prove which source ended up under
    // which name.
    const uint32_t colours[] = {0xFF204060, 0xFF604020, 0xFF336699};
    for (int i = 0; i < 3; ++i) writePicture(in / ("p" + std::to_string(i + 1) + ".png"), colours[i]);
    writeBytes(in / "notes.txt", "a note, not a picture");
    // Eight bytes without a PNG signature, under a picture's extension: the batch takes the file
    // up and fails on it. notes.txt is passed over by its extension, so it counts neither as done
    // nor as failed.
    writeBytes(in / "bad.png", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));

    // What the batch opens and saves.
    {
        const std::string native = "." + VintorFile::fileExtension;
        std::vector<std::string> extensions;
        std::vector<std::pair<std::string, std::string>> formats;
        try {
            // If this throws, the list stays empty and the format check below fails, rather than
            // the whole function ending.
            formats = Batch::formats();
        } catch (const std::exception&) {
        }
        for (const auto& [name, ext] : formats) extensions.push_back(ext);
        // The "/x/" paths are not made by these checks, so canOpen is expected to answer from the
        // name alone, without needing the file.
        const bool opens = Batch::canOpen(in / "p1.png") && !Batch::canOpen(in / "notes.txt") &&
                           !Batch::canOpen("/x/a.pdf") && Batch::canOpen("/x/a.vinpic") &&
                           Batch::canOpen("/x/a.vcpic") && Batch::canOpen("/x/a.dng");
        // The order of the formats is compared too, with the app's own format last. back() is
        // reached only once the list is known not to be empty.
        const bool saves = extensions == std::vector<std::string>{".jpg", ".png", ".tif", ".psd", native} &&
                           !formats.empty() && formats.back().first == VintorFile::appName;
        SelfTest::check(opens && saves, "Batch opens pictures, " + VintorFile::appName +
                                            " files (.vcpic and .vinpic) and raw files, not notes or PDFs; it saves "
                                            "as JPEG, PNG, TIFF, Photoshop or " +
                                            VintorFile::appName + " (" + native + ")");
    }

    const PictureActionPtr action = invertAndHalve();
    const CheckWindow front = driver.show(layered(400, 300));
    // Each run below is handed this window's model, so nothing further can be checked without it.
    if (!driver.model(front)) {
        SelfTest::check(false, "a picture to begin on opens");
        return;
    }
    // Holds what the runs have in common, the same action object included. Only folders, format,
    // quality and suffix differ, and an empty suffix keeps the source's name.
    const auto options = [&](const fs::path& source, const fs::path& destination, const std::string& format,
                             int64_t quality, const std::string& suffix) {
        BatchOptions o;
        o.action = action;
        o.source = source;
        o.subfolders = false;
        o.destination = destination;
        o.format = format;
        o.quality = quality;
        o.suffix = suffix;
        o.openQuietly = true;
        return o;
    };

    // Played on each picture and saved by the rule.
    {
        const RunOutcome run = runOne(options(in, done, ".png", 90, " done"), driver.model(front));
        // The condition never holds, so this waits out its full time and gives pending window work
        // a chance to finish before the results are read.
        spinUntil(driver, 0.2, [] { return false; });
        const std::vector<std::string> names = pngNames(done);
        std::vector<std::string> sizes;
        std::vector<uint32_t> middles;
        for (const std::string& name : names) {
            try {
                const ImageFiles::ReadPicture read = ImageFiles::read(done / name);
                // A result that cannot be read is skipped, which leaves sizes and middles shorter
                // than names and fails the comparison.
                if (!read.bitmap) continue;
                sizes.push_back(std::to_string(read.bitmap->w) + "x" + std::to_string(read.bitmap->h));
                // (15, 10) is the middle of a 30 x 20 picture. A smaller one yields 0 instead of a
                // read outside its pixels.
                middles.push_back(read.bitmap->w > 15 && read.bitmap->h > 10 ? (*read.bitmap)(15, 10) : 0);
            } catch (const std::exception&) {
            }
        }
        const BatchResult& r = run.result;
        // Each channel is inverted and alpha kept: 0xFF204060 gives 255 - 0x20 = 0xDF, then 0xBF
        // and 0x9F, so 0xFFDFBF9F. A run that found pictures must also leave Batch::note unset.
        SelfTest::check(run.error.empty() && r.done == 3 && r.failed == 1 && !r.cancelled &&
                            names == std::vector<std::string>{"p1 done.png", "p2 done.png", "p3 done.png"} &&
                            sizes == std::vector<std::string>{"30x20", "30x20", "30x20"} &&
                            middles == std::vector<uint32_t>{0xFFDFBF9F, 0xFF9FBFDF, 0xFFCC9966} && !Batch::note,
                        "Batch plays the action on each picture in the folder and saves it in the other, named by "
                        "the rule (" +
                            std::to_string(r.done) + " done: " + joined(names, ", ") + withError(run.error) + ")");
    }

    // The log, and the picture in front again.
    {
        // Read before the next runs, which use the same destination. That notes.txt is absent
        // shows it was left out at the start, not tried and refused.
        const std::string log = readText(done / "Batch log.txt");
        SelfTest::check(contains(log, "bad.png") && !contains(log, "notes.txt") &&
                            contains(log, "3 saved, 1 could not be done") && driver.isFront(front),
                        "a picture that cannot be opened is written in Batch log.txt and the rest carry on; the "
                        "picture in front at the start is in front again");
    }

    // A second run into the same folder.
    {
        // The first run left only .png names, so p1 here is free to become "p1 done.jpg". The
        // third run then meets that name and must write "p1 done (2).jpg" beside it, still
        // counting 3 done.
        const RunOutcome second = runOne(options(in, done, ".jpg", 80, " done"), driver.model(front));
        const RunOutcome third = runOne(options(in, done, ".jpg", 80, " done"), driver.model(front));
        std::error_code ignored;
        SelfTest::check(second.error.empty() && third.error.empty() && second.result.done == 3 &&
                            third.result.done == 3 && fs::exists(done / "p1 done.jpg", ignored) &&
                            fs::exists(done / "p1 done (2).jpg", ignored),
                        "a name already in the destination gets a number" + withError(second.error) +
                            withError(third.error));
    }

    // Cancel after the second picture.
    {
        Batch::afterEach = [](int64_t handled) {
            // The count handed over includes failures. bad.png comes before p1.png, so at 2 one
            // has failed and one is saved; that gives done 1, failed 1 and only p1.png below.
            if (handled == 2) Batch::cancel = true;
        };
        const RunOutcome run = runOne(options(in, stopped, ".png", 90, ""), driver.model(front));
        // Cleared at once, or the hook would cancel a later run at its second picture as well.
        Batch::afterEach = nullptr;
        const std::vector<std::string> names = pngNames(stopped);
        const std::string log = readText(stopped / "Batch log.txt");
        const BatchResult& r = run.result;
        std::pair<std::string, std::string> summary;
        try {
            summary = Batch::summary(r.done, r.failed, r.cancelled, "Stopped");
        } catch (const std::exception&) {
        }
        // Being cancelled is a normal return, not an error. With one picture saved, the summary
        // must use the singular "1 picture was".
        SelfTest::check(run.error.empty() && r.cancelled && r.done == 1 && r.failed == 1 &&
                            names == std::vector<std::string>{"p1.png"} && contains(log, ", stopped") &&
                            summary.first == "The batch was stopped." &&
                            summary.second ==
                                "1 picture was saved in Stopped. 1 could not be done: see \u201C"
                                "Batch log.txt\u201D there.",
                        "Cancel stops the batch after the picture in hand, and the summary says so (" +
                            std::to_string(r.done) + " done, " + std::to_string(r.failed) + " failed" +
                            withError(run.error) + ")");
    }

    // A folder without pictures.
    {
        freshFolder(empty);
        // Having nothing to do is no exception: the run returns with done 0 and leaves the reason
        // in Batch::note.
        const RunOutcome run = runOne(options(empty, empty, ".png", 90, ""), driver.model(front));
        const std::string why = "No pictures this app can open were found in the source folder.";
        std::string text;
        try {
            // The reason is not passed in, yet the text must end with it after a space. The
            // summary therefore has to be made while Batch::note is still set, before the reset
            // below.
            text = Batch::summary(run.result.done, 0, false, "X").second;
        } catch (const std::exception&) {
        }
        SelfTest::check(run.error.empty() && run.result.done == 0 && Batch::note == why && endsWith(text, " " + why),
                        "a folder with no pictures says why" + withError(run.error));
    }

    // The note outlives the run. Left set, it would fail the unset-note test if these checks were
    // played again.
    Batch::note.reset();
    driver.close(front);
}

} // namespace vintor::SharedChecks
