// Which files a batch opens, by their names alone, and the run over a folder.

#include "VintorPicture/Shared/Actions/BatchRun.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/MakeDng.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/RawFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace vintor;

// The whole set is compared, so adding or dropping a kind in Batch::vector() breaks this test. The
// entries are lower case and carry no dot.
TEST(BatchRun, TheDrawingKindsAreExactlyPdfSvgAiAndEps) {
    EXPECT_EQ(Batch::vector(), (std::set<std::string>{"pdf", "svg", "ai", "eps"}));
}

// The rows cover how a path's extension is taken. ".png" is a hidden name without an extension,
// the dot in "folder.d/plain" belongs to the folder, "two.dots.png" counts by its last dot, and
// "ends with dot." has nothing after it. The drawing kinds are refused here although they are
// known kinds.
TEST(BatchRun, OpensThePicturesItReadsByTheirExtensionInAnyCase) {
    const struct {
        const char* name;
        bool opens;
    } cases[] = {
        {"one.png", true},         {"ONE.PNG", true},        {"photo.jpeg", true},      {"scan.TIF", true},
        {"anim.gif", true},        {"phone.heic", true},     {"old.vinpic", true},      {"new.vcpic", true},
        {"NEW.VcPic", true},       {"big.psb", true},        {"layers.psd", true},      {"camera.dng", true},
        {"camera.NEF", true},      {"notes.txt", false},     {"page.pdf", false},       {"PAGE.PDF", false},
        {"drawing.svg", false},    {"art.ai", false},        {"print.eps", false},      {"no extension", false},
        {".png", false},           {"archive.zip", false},   {"unknown.qqq", false},    {"folder.d/plain", false},
        {"two.dots.png", true},    {"ends with dot.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Batch::canOpen(std::filesystem::path("/pictures") / c.name), c.opens) << c.name;
}

TEST(BatchRun, DecidesWithoutReadingTheFile) {
    // Neither exists; the answer comes from the names.
    EXPECT_TRUE(Batch::canOpen("/nowhere/at/all/missing.png"));
    EXPECT_FALSE(Batch::canOpen("/nowhere/at/all/missing.txt"));
}

// The run over a folder, through windows that stand in for the application's.

namespace {

namespace fs = std::filesystem;

// Opaque, with three different channels, so that a swapped or missed channel shows. Turned into
// its inverse it becomes 0xFFEFDFCF, with the alpha unchanged.
constexpr uint32_t batchColour = 0xFF102030;

std::shared_ptr<Bitmap32> batchPicture(int64_t w, int64_t h, uint32_t colour = batchColour) {
    auto bitmap = std::make_shared<Bitmap32>(w, h);
    bitmap->fill(colour);
    return bitmap;
}

// The default 8 by 6 halves exactly to 4 by 3, which are the sizes that later tests expect of the
// saved pictures.
void batchWritePng(const fs::path& file, int64_t w = 8, int64_t h = 6) {
    ImageFiles::save(*batchPicture(w, h), file, std::string(FileTypes::png), 72, 90, 0xFFFFFFFF, nullptr);
}

void batchWriteText(const fs::path& file, const std::string& text) {
    // Binary mode keeps the bytes as given, with no newline translation. The stream closes on
    // return, so the file is complete before a run reads it.
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A file that is missing or cannot be opened gives an empty string, not an error. A check that
// some text is absent from the log therefore needs another check beside it that the log has
// content.
std::string batchRead(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry's name, hidden ones too.
std::set<std::string> batchNames(const fs::path& folder) {
    std::set<std::string> names;
    // With the error code, a folder that cannot be opened gives an empty set instead of an
    // exception. An empty result alone does not prove that the folder exists, so a test that cares
    // must ask that separately.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// Counts matches that do not overlap, as the search goes on after the end of the last one. The
// part must not be empty, or the search would never move forward.
int64_t batchCount(const std::string& text, const std::string& part) {
    int64_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The recorded action's effect, done on the document directly: every colour
// turned into its inverse, then the picture halved.
void invertAndHalve(Document& doc) {
    // Flattened before the layers are cleared, since the pixels come from them.
    const std::shared_ptr<Bitmap32> flat = doc.flatten();
    // The mask flips red, green and blue and leaves the alpha byte: 0xFF102030 becomes 0xFFEFDFCF.
    for (int64_t i = 0; i < flat->count(); ++i) flat->px[i] ^= 0x00FFFFFF;
    auto layer = std::make_shared<RasterLayer>();
    layer->name = "Background";
    layer->pixels->writeRect(0, 0, *flat);
    doc.layers.clear();
    // The old active layer has just left the document, so it must not stay marked as active while
    // the new one is added.
    doc.active = nullptr;
    doc.add(layer);
    // Nearest takes existing pixels without blending, so the colours stay exact and tests can
    // compare them for equality. The integer division drops an odd last row or column.
    DocOps::resize(doc, doc.width() / 2, doc.height() / 2, Resampling::nearest);
}

// What a run shows and plays through, recording what it is asked.
class FakeBatchWindows : public BatchWindows {
public:
    // One line for each recorded call, in order, so that a test can compare a whole run at once.
    // Calls to answerEvents and develop are kept in their own members, while show and play leave
    // no line.
    std::vector<std::string> calls;
    int64_t answered = 0;
    // Files (by name) whose action stops with an error.
    std::set<std::string> failOn;
    // Applied by play to the picture last shown. Tests replace it to grow the canvas or add layers
    // without needing real recorded steps.
    std::function<void(Document&)> effect = invertAndHalve;
    // What the develop window gives: settings chosen with OK, or none (Cancel).
    std::shared_ptr<DevelopSettings> developAnswer = std::make_shared<DevelopSettings>();
    // Stays empty as long as the develop window is never asked for, which is how the quiet paths
    // are checked.
    std::vector<std::string> developTitles;
    bool noWindow = false;
    // The action leaves another picture in front.
    bool leavesAnother = false;
    // A picture shown before the last one was let go.
    bool keptEarlier = false;

    // The fixture runs with a null window in front, and the full call list in the first folder
    // test has no such line.
    void finishTool(PictureWindowModel*) override { calls.push_back("finishTool"); }
    // The title already holds a number in words, and the count follows it, so four pictures give a
    // line ending in "on 4 pictures… 4". A mismatch between the two would show.
    void begin(const std::string& title, int64_t count, PictureWindowModel*) override {
        calls.push_back("begin " + title + " " + std::to_string(count));
    }
    void which(const std::string& line) override { calls.push_back("which " + line); }
    void answerEvents() override { ++answered; }
    PictureWindowModel* show(std::shared_ptr<Document> picture) override {
        // By the time another picture is shown, the last one must have no owner left. finished()
        // lets go of this class's own hold, so a document still alive here is being kept by the
        // run, which would pile up memory over a large folder.
        if (!earlier.expired()) keptEarlier = true;
        // Returns before taking hold of the picture, so play has nothing to work on and must not
        // be called after a null window.
        if (noWindow) return nullptr;
        held = std::move(picture);
        // Stands for a window: the run hands it to play and never reaches into it.
        return reinterpret_cast<PictureWindowModel*>(&token);
    }
    std::shared_ptr<Document> play(const PictureActionPtr& action, PictureWindowModel* window) override {
        EXPECT_EQ(window, reinterpret_cast<PictureWindowModel*>(&token));
        EXPECT_TRUE(action);
        // Prefers the file's name and falls back to the document's own, so failOn can match a
        // picture whether or not it has a file URL.
        const std::string name = held->fileURL ? held->fileURL->filename().string() : held->name;
        // Thrown before the effect, so the picture is still untouched. The test looks for this
        // message word for word after the file's name in the log.
        if (failOn.contains(name)) throw ActionError("“Invert” cannot be done on this picture as it is now.");
        effect(*held);
        // Null means that the action ended on the picture it was given. Otherwise the returned
        // document is the one the run has to save.
        if (!leavesAnother) return nullptr;
        // Its size and colour differ from those of the source pictures, so the saved file shows
        // which of the two documents was written.
        other = ImageFiles::backgroundDocument(*batchPicture(3, 2, 0xFF00FF00), 72);
        return other;
    }
    void finished(int64_t handled) override {
        // The number counts handled pictures, failed ones included: the unreadable bad.png gives
        // "finished 1".
        calls.push_back("finished " + std::to_string(handled));
        // The weak pointer has to be taken before held is reset. When nothing was shown, as for a
        // file that cannot be opened, held is empty, and the weak pointer then counts as expired.
        earlier = held;
        held.reset();
        other.reset();
    }
    void end() override { calls.push_back("end"); }
    std::pair<std::shared_ptr<DevelopSettings>, DevelopContext> develop(const DevelopSource& source,
                                                                      const std::string& title) override {
        developTitles.push_back(title);
        // The context comes from the real engine, and only the settings are scripted. Null
        // settings stand for Cancel.
        return {developAnswer, Develop::context(source)};
    }

    // Gives the matching calls in their recorded order. Searching backwards from position 0 can
    // match only at the very start, so this is a test for a prefix.
    std::vector<std::string> callsStarting(const std::string& word) const {
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.rfind(word, 0) == 0) out.push_back(call);
        return out;
    }

private:
    // Only the address matters. It is aligned because it is cast to a pointer to a class, and
    // reading through that pointer would be invalid as no such object lives there.
    alignas(16) char token[16] = {};
    std::shared_ptr<Document> held, other;
    // Weak, so that watching the earlier picture does not itself keep it alive.
    std::weak_ptr<Document> earlier;
};

// Gives each test its own temporary folder, removed with the fixture. Pictures go into "in", while
// "out" is left for the run to make. Tests change the options between runs, and whatever they do
// not change carries over to the next run.
class BatchFolder : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporary.isValid());
        root = fs::path(temporary.path().toStdString());
        source = root / "in";
        fs::create_directories(source);
        // The action has a name and no steps. What happens to a picture comes from the fake
        // windows' effect, and the name serves the titles and the log.
        action->name = "Invert and halve";
        options.action = action;
        options.source = source;
        options.destination = root / "out";
        options.format = ".png";
        options.quality = 90;
        // With this suffix one.png is saved as "one done.png".
        options.suffix = " done";
        options.openQuietly = true;
    }
    void TearDown() override {
        // These are static and outlive the fixture, so a hook, a cancel or a note from one test
        // must be cleared before the next. TearDown also runs after a failed ASSERT.
        Batch::afterEach = nullptr;
        Batch::cancel = false;
        Batch::note.reset();
    }

    // bad.png (text), notes.txt and three pictures.
    void mixedFolder() {
        // Its extension is one the batch takes, so this file is counted and fails on opening,
        // while notes.txt is left out by its name. A run thus sees four files and saves three,
        // with bad.png coming first.
        batchWriteText(source / "bad.png", "this is no picture");
        batchWriteText(source / "notes.txt", "notes");
        for (const char* name : {"p1.png", "p2.png", "p3.png"}) batchWritePng(source / name);
    }
    BatchResult run() { return Batch::runBatch(options, nullptr, windows); }
    // Reads from the destination as it is set at the time of the call, so after a change of
    // destination it shows the new folder's log.
    std::string log() const { return batchRead(options.destination / "Batch log.txt"); }

    QTemporaryDir temporary;
    fs::path root, source;
    PictureActionPtr action = std::make_shared<PictureAction>();
    BatchOptions options;
    FakeBatchWindows windows;
};

} // namespace

TEST(BatchTexts, FormatsWordsAndSummaries) {
    const auto formats = Batch::formats();
    ASSERT_EQ(formats.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> first{
        {"JPEG", ".jpg"}, {"PNG", ".png"}, {"TIFF", ".tif"}, {"Photoshop", ".psd"}};
    // These four are fixed text, in the order offered. The fifth is built from VintorFile's
    // constants, whose extension has no dot, so the dot is added here.
    EXPECT_EQ(std::vector(formats.begin(), formats.begin() + 4), first);
    EXPECT_EQ(formats[4].first, VintorFile::appName);
    EXPECT_EQ(formats[4].second, "." + VintorFile::fileExtension);

    BatchOptions options;
    options.action = std::make_shared<PictureAction>();
    options.action->name = "Invert and halve";
    // Zero takes the plural, and one alone takes the singular.
    EXPECT_EQ(Batch::playingWords(options, 0), "Playing “Invert and halve” on 0 pictures…");
    EXPECT_EQ(Batch::playingWords(options, 1), "Playing “Invert and halve” on 1 picture…");
    EXPECT_EQ(Batch::playingWords(options, 4), "Playing “Invert and halve” on 4 pictures…");
    EXPECT_EQ(Batch::pictureWords(2, 4, "p1.png"), "2 of 4: p1.png");

    // The sentences come in a fixed order: the saved count, then the failures if there are any,
    // then the note. Stopping changes the title and not the text.
    const struct {
        int64_t done, failed;
        bool stopped;
        std::optional<std::string> note;
        const char* title;
        const char* text;
    } cases[] = {
        {1, 1, true, std::nullopt, "The batch was stopped.",
         "1 picture was saved in Stopped. 1 could not be done: see “Batch log.txt” there."},
        {0, 0, false, "No pictures this app can open were found in the source folder.", "The batch is done.",
         "0 pictures were saved in Stopped. No pictures this app can open were found in the source folder."},
        {3, 0, false, std::nullopt, "The batch is done.", "3 pictures were saved in Stopped."},
        {2, 4, false, "A note.", "The batch is done.",
         "2 pictures were saved in Stopped. 4 could not be done: see “Batch log.txt” there. A note."},
    };
    for (const auto& c : cases) {
        // The summary takes the note from this static and not from an argument, so it is set
        // before each case and cleared after the loop.
        Batch::note = c.note;
        const auto [title, text] = Batch::summary(c.done, c.failed, c.stopped, "Stopped");
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(text, c.text);
    }
    Batch::note.reset();

    // The colon and the slash each become one underscore. Leading hyphens and spaces are kept, as
    // they are the usual way to set a suffix apart from the name.
    EXPECT_EQ(Batch::cleanSuffix("-a:b/c"), "-a_b_c");
    EXPECT_EQ(Batch::cleanSuffix(""), "");
    EXPECT_EQ(Batch::cleanSuffix(" done"), " done");
}

TEST_F(BatchFolder, SavesEachPictureAndLogsTheOneThatCannotBeOpened) {
    mixedFolder();
    const BatchResult result = run();
    EXPECT_EQ(result.done, 3);
    EXPECT_EQ(result.failed, 1);
    EXPECT_FALSE(result.cancelled);
    EXPECT_FALSE(Batch::note);
    // Nothing else is left there, no temporary file either.
    EXPECT_EQ(batchNames(options.destination),
              (std::set<std::string>{"p1 done.png", "p2 done.png", "p3 done.png", "Batch log.txt"}));

    const ImageFiles::ReadPicture saved = ImageFiles::read(options.destination / "p1 done.png");
    ASSERT_TRUE(saved.bitmap);
    // The 8 by 6 source was halved, and the pixel below is exactly the inverse because PNG loses
    // nothing.
    EXPECT_EQ(saved.bitmap->w, 4);
    EXPECT_EQ(saved.bitmap->h, 3);
    EXPECT_EQ((*saved.bitmap)(1, 1), batchColour ^ 0x00FFFFFF);

    const std::string text = log();
    // Checks that the log starts with this text, so nothing may come before the entry's heading.
    EXPECT_EQ(text.rfind("Batch “Invert and halve” on " + source.string() + ", ", 0), 0u) << text;
    // The date and time change from run to run, so a pattern is used. The month may be any run of
    // characters without a space, which allows names in other languages.
    EXPECT_TRUE(std::regex_search(text, std::regex(", [0-9]{1,2} [^ ]+ [0-9]{4} [0-9]{2}:[0-9]{2}: 3 saved, 1 could "
                                                   "not be done\\.\n")))
        << text;
    // The blank line after the last file closes the entry and keeps it apart from the next run's.
    EXPECT_NE(text.find("\nbad.png: bad.png cannot be read as a picture.\n\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("notes.txt"), std::string::npos);

    // The exact order matters: the name is shown before the work, and finished follows for a
    // failed picture too, so progress reaches the full count of 4.
    EXPECT_EQ(windows.calls,
              (std::vector<std::string>{"begin Playing “Invert and halve” on 4 pictures… 4", "which 1 of 4: bad.png",
                                        "finished 1", "which 2 of 4: p1.png", "finished 2", "which 3 of 4: p2.png",
                                        "finished 3", "which 4 of 4: p3.png", "finished 4", "end"}));
    EXPECT_EQ(windows.answered, 4);
    EXPECT_FALSE(windows.keptEarlier) << "a picture outlived its turn";
}

TEST_F(BatchFolder, AFailingStepOrAMissingWindowFailsOnlyThatPicture) {
    mixedFolder();
    // Together with bad.png this makes two failures, and p1 and p3 are still saved after and
    // around them.
    windows.failOn = {"p2.png"};
    BatchResult result = run();
    EXPECT_EQ(result.done, 2);
    EXPECT_EQ(result.failed, 2);
    EXPECT_NE(log().find("\np2.png: “Invert” cannot be done on this picture as it is now.\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(options.destination / "p2 done.png"));

    // failOn is still set but play is never reached. The new destination starts a fresh log, and
    // the message is counted three times, not four, because bad.png already fails on opening,
    // before a window is asked for.
    windows.noWindow = true;
    options.destination = root / "none";
    result = run();
    EXPECT_EQ(result.done, 0);
    EXPECT_EQ(result.failed, 4);
    EXPECT_EQ(batchCount(log(), ": Its window could not be made.\n"), 3);
}

TEST_F(BatchFolder, SavesThePictureTheActionEndsOn) {
    batchWritePng(source / "one.png");
    windows.leavesAnother = true;
    EXPECT_EQ(run().done, 1);
    const ImageFiles::ReadPicture saved = ImageFiles::read(options.destination / "one done.png");
    ASSERT_TRUE(saved.bitmap);
    EXPECT_EQ(saved.bitmap->w, 3);
    EXPECT_EQ((*saved.bitmap)(0, 0), 0xFF00FF00u);
}

TEST_F(BatchFolder, RunningTwiceNumbersTheNamesAndAddsToTheLog) {
    mixedFolder();
    options.format = ".jpg";
    run();
    const BatchResult again = run();
    EXPECT_EQ(again.done, 3);
    const std::set<std::string> names = batchNames(options.destination);
    for (const char* name : {"p1 done.jpg", "p1 done (2).jpg", "p3 done.jpg", "p3 done (2).jpg"})
        EXPECT_TRUE(names.contains(name)) << name;
    // Three pictures from each of two runs make six files, and both runs share one log.
    EXPECT_EQ(names.size(), 7u);
    const ImageFiles::ReadPicture saved = ImageFiles::read(options.destination / "p1 done (2).jpg");
    ASSERT_TRUE(saved.bitmap);
    EXPECT_EQ(saved.source->kind, std::string(FileTypes::jpeg));
    // Both runs' entries, the first one kept.
    const std::string text = log();
    EXPECT_EQ(batchCount(text, "Batch “Invert and halve” on "), 2);
    // The line reads "bad.png: bad.png cannot be read…", and only its first mention is followed by
    // a colon, so this counts one per run.
    EXPECT_EQ(batchCount(text, "bad.png: "), 2);
}

TEST_F(BatchFolder, ASuffixCannotReachAnotherFolder) {
    batchWritePng(source / "one.png");
    options.suffix = "-a:b/c";
    // Left as it was, the slash would name a folder, "one-a:b", with a file in it. The cleaned
    // suffix keeps the result directly in the destination, and as nothing failed there is no log
    // beside it.
    EXPECT_EQ(run().done, 1);
    EXPECT_EQ(batchNames(options.destination), (std::set<std::string>{"one-a_b_c.png"}));
}

// The full name would be 307 bytes, above the usual limit of 255. The expected message also holds
// the system's own wording for that error.
TEST_F(BatchFolder, AFailedSaveLeavesNoTemporaryFile) {
    batchWritePng(source / "one.png");
    // Too long a name for the file system: the picture is written, then cannot be put in place.
    options.suffix = std::string(300, 'x');
    const BatchResult result = run();
    EXPECT_EQ(result.done, 0);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(batchNames(options.destination), (std::set<std::string>{"Batch log.txt"}));
    EXPECT_NE(log().find("\none.png: Cannot write one" + std::string(300, 'x') + ".png: File name too long.\n"),
              std::string::npos)
        << log();
}

// The canvas is made just too large: the division rounds down and the 1 added lifts the product
// above the limit. If the limit were 25,000, the width would be 2 + 1 = 3 and the canvas 30,000
// pixels.
TEST_F(BatchFolder, AFlatSaveTooLargeToReadBackFailsAsTheWindowsDoes) {
    batchWritePng(source / "one.png");
    // Only the canvas grows: the writer refuses it before compositing anything.
    windows.effect = [](Document& doc) { doc.setSize(ImageFiles::maxPixels / 10'000 + 1, 10'000); };
    const BatchResult result = run();
    EXPECT_EQ(result.done, 0);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(batchNames(options.destination), (std::set<std::string>{"Batch log.txt"}));
    EXPECT_NE(log().find("\none.png: The picture could not be prepared for saving.\n"), std::string::npos) << log();
}

TEST_F(BatchFolder, StopsAfterThePictureInHand) {
    mixedFolder();
    // The hook runs after a picture has been handled, and failures count. Here bad.png is the
    // first and p1.png the second, so the run stops with one saved and one failed, and p2 and p3
    // are never announced.
    Batch::afterEach = [](int64_t handled) {
        if (handled == 2) Batch::cancel = true;
    };
    const BatchResult result = run();
    EXPECT_EQ(result.done, 1);
    EXPECT_EQ(result.failed, 1);
    EXPECT_TRUE(result.cancelled);
    EXPECT_NE(log().find(": 1 saved, 1 could not be done, stopped.\n"), std::string::npos) << log();
    EXPECT_EQ(windows.callsStarting("which").size(), 2u);
    // A stopped run must still end, or its progress display would stay up.
    EXPECT_EQ(windows.calls.back(), "end");
    const auto [title, text] = Batch::summary(result.done, result.failed, result.cancelled, "Stopped");
    EXPECT_EQ(title, "The batch was stopped.");
    EXPECT_EQ(text, "1 picture was saved in Stopped. 1 could not be done: see “Batch log.txt” there.");
}

TEST_F(BatchFolder, AFolderWithoutPicturesSaysSo) {
    batchWriteText(source / "notes.txt", "notes");
    for (const bool subfolders : {false, true}) {
        options.subfolders = subfolders;
        const BatchResult result = run();
        EXPECT_EQ(result.done, 0);
        EXPECT_EQ(result.failed, 0);
        EXPECT_FALSE(result.cancelled);
        // An ASSERT, as the note is read through on the next line.
        ASSERT_TRUE(Batch::note);
        EXPECT_EQ(*Batch::note, std::string("No pictures this app can open were found in the source folder") +
                                    (subfolders ? " or its subfolders." : "."));
        EXPECT_TRUE(Batch::summary(0, 0, false, "X").second.ends_with(*Batch::note));
        // The destination is made, and no log is written.
        EXPECT_TRUE(fs::is_directory(options.destination));
        EXPECT_EQ(batchNames(options.destination), std::set<std::string>{});
    }
    // The calls are not cleared between rounds, so the front comes from the first round and the
    // back from the second.
    EXPECT_EQ(windows.calls.front(), "begin Playing “Invert and halve” on 0 pictures… 0");
    EXPECT_EQ(windows.calls.back(), "end");

    // A source that cannot be listed has no pictures either.
    options.source = root / "missing";
    options.subfolders = false;
    EXPECT_EQ(run().done, 0);
    EXPECT_EQ(Batch::note, "No pictures this app can open were found in the source folder.");
}

TEST_F(BatchFolder, DrawingsArePassedOverAndLogged) {
    batchWritePng(source / "one.png");
    batchWriteText(source / "two.pdf", "%PDF-1.4");
    const BatchResult result = run();
    EXPECT_EQ(result.done, 1);
    EXPECT_EQ(result.failed, 0);
    // The total is 1: a drawing is neither announced nor counted as a failure, yet it still gets
    // its line in the log.
    EXPECT_EQ(windows.callsStarting("which"), (std::vector<std::string>{"which 1 of 1: one.png"}));
    const std::string text = log();
    EXPECT_NE(text.find(": 1 saved, 0 could not be done.\n"
                        "two.pdf: passed over (a PDF or SVG is opened with its own dialog, not in a batch).\n\n"),
              std::string::npos)
        << text;
}

// Needs a file system that tells "Out" from "out". On one that does not, both would be the
// destination and c.png would be left out with it.
TEST_F(BatchFolder, SubfoldersLeaveOutTheDestinationInsideButNotItsNamesakeInAnotherCase) {
    fs::create_directories(source / "sub" / ".cache");
    fs::create_directories(source / "Out");
    fs::create_directories(root / "elsewhere");
    batchWritePng(source / "a.png");
    batchWritePng(source / "sub" / "b.png");
    batchWritePng(source / "Out" / "c.png");
    batchWritePng(source / ".hidden.png");
    batchWritePng(source / "sub" / ".cache" / "d.png");
    batchWritePng(root / "elsewhere" / "e.png");
    // Neither link may be followed: the picture behind them, e.png, must be missing from the three
    // that are announced. The hidden file and the hidden folder's picture must be missing too.
    fs::create_directory_symlink(root / "elsewhere", source / "linked");
    fs::create_symlink(root / "elsewhere" / "e.png", source / "e link.png");
    options.subfolders = true;
    options.destination = source / "out";
    options.suffix = "";

    fs::create_directory_symlink(source, root / "in link");
    for (int round = 0; round < 2; ++round) {
        // The second time through a link to the source: the destination still lies inside it.
        if (round == 1) options.source = root / "in link";
        windows.calls.clear();
        // In the second round the destination already holds the first round's results. Were it not
        // recognised inside the source, they would be taken as pictures and the count would be
        // above 3.
        const BatchResult result = run();
        EXPECT_EQ(result.done, 3) << "round " << round;
        EXPECT_EQ(windows.callsStarting("which"),
                  (std::vector<std::string>{"which 1 of 3: a.png", "which 2 of 3: Out/c.png", "which 3 of 3: sub/b.png"}))
            << "round " << round;
    }
    // Results from subfolders land directly in the destination under their bare names, and the
    // second round's get a number. Three pictures twice make six files, and with no failures no
    // log.
    EXPECT_EQ(batchNames(options.destination),
              (std::set<std::string>{"a.png", "a (2).png", "b.png", "b (2).png", "c.png", "c (2).png"}));
}

TEST_F(BatchFolder, IntoItsOwnFolderEveryPictureThereIsDoneOnce) {
    batchWritePng(source / "p1.png");
    batchWritePng(source / "p2.png");
    options.destination = source;
    options.suffix = " out";
    // The results, such as "p1 out.png", land in the folder being read and would qualify by their
    // names. A count of 2 shows that the run does not take them up as new pictures.
    const BatchResult result = run();
    EXPECT_EQ(result.done, 2);
    EXPECT_EQ(batchNames(source), (std::set<std::string>{"p1.png", "p2.png", "p1 out.png", "p2 out.png"}));
}

TEST_F(BatchFolder, PhotoshopFilesKeepTheLayersAndLogWhatTheyCouldNot) {
    batchWritePng(source / "one.png");
    options.format = ".psd";
    windows.effect = [](Document& doc) {
        invertAndHalve(doc);
        // Two layers with pixels far off the canvas, one name twice: one warning for each name.
        for (const char* name : {"Far", "Far", "Also"}) {
            auto layer = std::make_shared<RasterLayer>();
            layer->name = name;
            layer->pixels->writeRect(1000, 0, *batchPicture(2, 2));
            doc.add(layer);
        }
    };
    const BatchResult result = run();
    EXPECT_EQ(result.done, 1);
    EXPECT_EQ(result.failed, 0);
    const std::shared_ptr<Document> reopened = Psd::load(options.destination / "one done.psd");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->width(), 4);
    // The background and the three added layers: a layer stays in the file even when its pixels
    // were left out.
    ASSERT_EQ(reopened->layers.size(), 4u);
    EXPECT_EQ(reopened->layers[0]->name, "Background");
    EXPECT_EQ(reopened->layers[3]->name, "Also");
    const std::string text = log();
    // The warnings are in order of name, with "Also" before "Far" although it was added last, and
    // the two layers called "Far" give a single warning. The picture still counts as saved.
    EXPECT_NE(text.find(": 1 saved, 0 could not be done.\none.png: saved, but Layer 'Also': pixels far outside the "
                        "canvas were left out of the Photoshop file. Layer 'Far': pixels far outside the canvas "
                        "were left out of the Photoshop file.\n\n"),
              std::string::npos)
        << text;
}

TEST_F(BatchFolder, SavesTheNativeAndTiffFormats) {
    batchWritePng(source / "one.png");
    options.format = "." + VintorFile::fileExtension;
    EXPECT_EQ(run().done, 1);
    const std::shared_ptr<Document> native = VintorFile::load(options.destination / ("one done" + options.format));
    ASSERT_TRUE(native);
    EXPECT_EQ(native->width(), 4);
    options.format = ".tif";
    // The same picture goes into the same folder, but the extension differs, so the name is free
    // and gets no number.
    EXPECT_EQ(run().done, 1);
    const ImageFiles::ReadPicture tiff = ImageFiles::read(options.destination / "one done.tif");
    ASSERT_TRUE(tiff.source);
    EXPECT_EQ(tiff.source->kind, std::string(FileTypes::tiff));
}

TEST_F(BatchFolder, CameraRawFilesAreDevelopedQuietlyOrInTheDevelopWindow) {
    // The setting outlives the test, so its value is kept here and put back at the end. The second
    // argument is what is returned when none is stored.
    const double rawWindow = Prefs::get("raw.window", 1);
    Prefs::set("raw.window", 1);
    {
        // Edges and colour for sharpening and colour noise reduction to act on.
        Bitmap32 pattern(64, 48);
        // Red and green climb in steps and wrap at 256, and blue jumps between 0 and 200 with the
        // parity of x ^ y. For example, x = 1 and y = 2 give 23, 82 and 200, which is 0xFF1752C8.
        for (int64_t y = 0; y < pattern.h; ++y)
            for (int64_t x = 0; x < pattern.w; ++x)
                pattern(x, y) = 0xFF000000u | uint32_t((x * 23 % 256) << 16 | (y * 41 % 256) << 8 | ((x ^ y) & 1) * 200);
        const std::vector<uint8_t> dng = makeDng(pattern, 1);
        std::ofstream(source / "a.dng", std::ios::binary).write(reinterpret_cast<const char*>(dng.data()),
                                                                 std::streamsize(dng.size()));
    }
    batchWritePng(source / "b.png");
    options.suffix = "";

    EXPECT_EQ(run().done, 2);
    // Opening quietly wins over the setting, which asks for the window here.
    EXPECT_TRUE(windows.developTitles.empty());
    const ImageFiles::ReadPicture quiet = ImageFiles::read(options.destination / "a.png");
    ASSERT_TRUE(quiet.bitmap);
    // Half of 64 by 48, so the raw file was developed at full size before the action halved it.
    EXPECT_EQ(quiet.bitmap->w, 32);
    EXPECT_EQ(quiet.bitmap->h, 24);

    // Quietly: the fixed settings, at full size.
    const std::optional<DevelopSource> linear = RawFiles::developLinear(source / "a.dng", *CancelToken::none());
    ASSERT_TRUE(linear);
    DevelopSettings fixed;
    fixed.sharpening = 40;
    fixed.noiseColor = 25;
    const std::shared_ptr<Bitmap32> expected =
        Develop::render(linear->region(RectI(0, 0, linear->w, linear->h)), fixed, Develop::context(*linear));
    const std::shared_ptr<Document> opened = Batch::open(source / "a.dng", true, windows);
    ASSERT_TRUE(opened);
    // Opened directly, without the action, so the developed pixels can be compared for exact
    // equality with a render made from the same settings.
    EXPECT_EQ(opened->flatten()->pixels(), expected->pixels());

    // With the setting off, raw files open as the reader renders them, never in the develop window.
    Prefs::set("raw.window", 0);
    EXPECT_TRUE(Batch::open(source / "a.dng", false, windows));
    EXPECT_TRUE(windows.developTitles.empty());
    Prefs::set("raw.window", 1);

    options.openQuietly = false;
    options.destination = root / "window";
    EXPECT_EQ(run().done, 2);
    // One title and no more: the earlier quiet runs added none, and b.png is no raw file.
    EXPECT_EQ(windows.developTitles, std::vector<std::string>{"Camera Raw – a.dng"});

    // Cancel in the develop window stops the batch there, the picture neither counted nor logged.
    windows.developAnswer = nullptr;
    windows.calls.clear();
    options.destination = root / "cancelled";
    const BatchResult cancelled = run();
    EXPECT_EQ(cancelled.done, 0);
    EXPECT_EQ(cancelled.failed, 0);
    EXPECT_TRUE(cancelled.cancelled);
    // No "finished" line, as the cancelled picture is not counted, but end is still called. b.png
    // is never reached.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"begin Playing “Invert and halve” on 2 pictures… 2",
                                                       "which 1 of 2: a.dng", "end"}));
    EXPECT_EQ(batchNames(options.destination), std::set<std::string>{});
    Prefs::set("raw.window", rawWindow);
}

TEST_F(BatchFolder, TheLogIsAddedToAndItsFailureIsSaid) {
    fs::create_directories(options.destination);
    batchWriteText(options.destination / "Batch log.txt", "An earlier run.\n\n");
    mixedFolder();
    run();
    EXPECT_EQ(log().rfind("An earlier run.\n\nBatch “Invert and halve” on ", 0), 0u) << log();
    EXPECT_FALSE(Batch::note);

    // A log that cannot be written is named in the end alert, after any other note.
    options.destination = root / "unwritable";
    // A folder by the log's name makes opening it for writing fail for any user, which file
    // permissions would not do for an administrator.
    fs::create_directories(options.destination / "Batch log.txt");
    run();
    EXPECT_EQ(Batch::note, "“Batch log.txt” could not be written there.");
    // Leaves a source with no pictures but one drawing. The drawing has to be logged, so the log
    // is still tried and its failure joins the other note, after it.
    fs::remove_all(source);
    fs::create_directories(source);
    batchWriteText(source / "two.pdf", "%PDF-1.4");
    run();
    EXPECT_EQ(Batch::note, "No pictures this app can open were found in the source folder. “Batch log.txt” could "
                           "not be written there.");
    EXPECT_TRUE(Batch::summary(0, 0, false, "X").second.ends_with("“Batch log.txt” could not be written there."));
}

TEST_F(BatchFolder, ANameCannotForgeALogLine) {
    // A line break in a name could start a line that looks like a new entry's heading. Control
    // characters must come out as question marks, while the curly quotes stay as they are.
    batchWriteText(source / "bad\nBatch “x” on y.png", "no picture");
    batchWriteText(source / "tab\tdel\x7f.svg", "<svg/>");
    run();
    const std::string text = log();
    EXPECT_NE(text.find("\nbad?Batch “x” on y.png: bad?Batch “x” on y.png cannot be read as a picture.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\ntab?del?.svg: passed over"), std::string::npos) << text;
    // The real heading stands at the very start of a fresh log, with no line break before it, so
    // any match here would come from a file's name.
    EXPECT_EQ(batchCount(text, "\nBatch"), 0);
}

TEST_F(BatchFolder, ListsNamesAsAPersonReadsThem) {
    for (const char* name : {"p10.png", "p2.png", "P3.png", "p1.png", "a.txt", ".p0.png"})
        batchWriteText(source / name, "x");
    std::vector<std::string> names;
    // The listing is not yet narrowed to pictures, as a.txt is in it, but hidden names are already
    // gone. Numbers compare by value, so p2 comes before p10, and P3 falls between them whatever
    // its case.
    for (const fs::path& file : Batch::listing(options)) names.push_back(file.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "p1.png", "p2.png", "P3.png", "p10.png"}));
}

TEST_F(BatchFolder, ShownNamesAreBelowTheSource) {
    EXPECT_EQ(Batch::shownName(source / "sub" / "b.png", source), "sub/b.png");
    // Joining an empty name adds a trailing separator to the source, which must not change the
    // result.
    EXPECT_EQ(Batch::shownName(source / "a.png", source / ""), "a.png");
    EXPECT_EQ(Batch::shownName(root / "elsewhere" / "e.png", source), "e.png");
    // "in2" starts with the same letters as the source folder "in" but is not inside it, so
    // comparing the paths as plain text would go wrong here.
    EXPECT_EQ(Batch::shownName(root / "in2" / "e.png", source), "e.png");
}

TEST_F(BatchFolder, MovingInNeverReplacesAFileMadeAMomentBefore) {
    for (const Batch::MoveWay way :
         {Batch::MoveWay::noReplaceRename, Batch::MoveWay::hardLink, Batch::MoveWay::reservedName}) {
        const fs::path folder = root / ("way " + std::to_string(int(way)));
        fs::create_directories(folder);
        // Static, so it is set for each way in turn and put back to the rename after the loop.
        Batch::firstMoveWayForTesting = way;
        // Taken since the run named the file.
        batchWriteText(folder / "x.png", "theirs");
        batchWriteText(folder / "x (2).png", "theirs too");
        batchWriteText(folder / ".made", "ours");
        // "x.png" and "x (2).png" are both taken, so the file gets number 3, and the path returned
        // is the one really used.
        EXPECT_EQ(Batch::moveIn(folder / ".made", folder, "x", ".png"), folder / "x (3).png");
        EXPECT_EQ(batchRead(folder / "x.png"), "theirs");
        EXPECT_EQ(batchRead(folder / "x (2).png"), "theirs too");
        EXPECT_EQ(batchRead(folder / "x (3).png"), "ours");
        EXPECT_FALSE(fs::exists(folder / ".made"));
        batchWriteText(folder / ".made", "free");
        EXPECT_EQ(Batch::moveIn(folder / ".made", folder, "y", ".png"), folder / "y.png");
        // With nothing to move, the call must throw and leave no empty z.png behind, whichever way
        // it began with.
        EXPECT_THROW(Batch::moveIn(folder / ".gone", folder, "z", ".png"), ImageFileError);
        EXPECT_FALSE(fs::exists(folder / "z.png"));
    }
    Batch::firstMoveWayForTesting = Batch::MoveWay::noReplaceRename;
}

TEST_F(BatchFolder, APictureReadOnlyInPartFailsWithItsReasonAndLeavesNoResult) {
    batchWritePng(source / "whole.png");
    // A JPEG cut in half: its lower half would come out grey.
    const fs::path cut = source / "cut.jpg";
    Bitmap32 photo(200, 160);
    for (int64_t y = 0; y < photo.h; ++y)
        for (int64_t x = 0; x < photo.w; ++x) photo(x, y) = Px::rgb(int(x * 7 % 256), int(y * 13 % 256), int((x ^ y) % 256));
    ImageFiles::save(photo, cut, std::string(FileTypes::jpeg), 72, 90, 0xFFFFFFFF, nullptr);
    fs::resize_file(cut, fs::file_size(cut) / 2);
    // Makes sure that the test exercises the right path: the file does open, with a loss noted, so
    // the failure below comes from the batch refusing a partial picture and not from an unreadable
    // file.
    ASSERT_TRUE(ImageFiles::open(cut)->lostOnOpening) << "the reader takes it in part";

    const BatchResult result = run();
    EXPECT_EQ(result.done, 1);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(batchNames(options.destination), (std::set<std::string>{"whole done.png", "Batch log.txt"}));
    const std::string text = log();
    EXPECT_NE(text.find(": 1 saved, 1 could not be done.\ncut.jpg: Parts of this picture could not be read: the "
                        "file ends before the picture does.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("whole.png"), std::string::npos) << "saved plainly";
}
