/*
 * Runs the artboard commands on one real picture window and compares the document after each step
 * with fixed numbers. The steps build on each other: each result in the first list reads the state
 * that the commands and undos before it left, so they cannot be reordered freely. The second half
 * adds a board of a repeated name, exports to a folder under SelfTest::out and reads the files
 * back. Results are gathered as yes or no values and reported in two checks, whose messages list
 * each value so that a failing step can be found.
 */
#include "VintorPicture/Shared/SelfTestShared/ArtboardChecks.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Artboards.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/SelfTestShared/ExportLayersChecks.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <algorithm>

namespace vintor::SharedChecks {

namespace fs = std::filesystem;

namespace {

// The error code form reports a failure instead of throwing it, so a folder that is absent or held
// open does not end the run.
void removeBoardsFolder(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Every exception becomes null, so a missing or unreadable file fails its check instead of
// stopping the script.
std::shared_ptr<Bitmap32> boardFile(const fs::path& file) {
    try {
        return ImageFiles::read(file).bitmap;
    } catch (...) {
        return nullptr;
    }
}

// True only when the board and its frame both exist, so callers may read board->frame after a true
// answer.
bool boardAt(const std::shared_ptr<GroupLayer>& board, double x, double y) {
    return board && board->frame && board->frame->x == x && board->frame->y == y;
}

} // namespace

void artboards201(CheckDriver& driver) {
    SelfTest::section("Shared code: artboards (the same checks on every edition)");
    const CheckWindow window = driver.show(layered(400, 300));
    PictureWindowModel* model = driver.model(window);
    if (window.expired() || !model) {
        SelfTest::check(false, "a picture for artboards opens");
        return;
    }
    Document& doc = model->doc();

    std::vector<bool> first;
    first.push_back(Artboards::asked(doc) == NewArtboardAsk{"Artboard 1", 400, 300, 2});

    driver.perform(window, Cmd::artboardFromLayers);
    // Each test returns at once on a mismatch; the empty test must come first because front()
    // needs at least one board. The board is expected to fit the square exactly, 120 x 90 at 100,
    // 80, and to be the active layer.
    const auto fromLayers = [&] {
        const auto boards = Artboards::all(doc);
        if (boards.empty()) return false;
        const auto& board = boards.front();
        if (!boardAt(board, 100, 80) || board->frame->w != 120 || board->frame->h != 90) return false;
        if (board->children.size() != 2 || board->children.back()->name != "Square") return false;
        return board->name == "Artboard 1" && doc.history().undoTitle() == "Artboard from Layers" &&
               doc.active == board;
    };
    first.push_back(fromLayers());

    // One undo must remove the board and put the two loose layers back.
    driver.perform(window, Cmd::undoStep);
    first.push_back(Artboards::all(doc).empty() && doc.layers.size() == 2);

    const auto phone = driver.newArtboard(window, "Phone", 200, 150, 0xFF000000);
    first.push_back(boardAt(phone, 0, 0) && doc.width() == 400 && doc.history().undoTitle() == "New Artboard" &&
                    !phone->children.empty() && phone->children.front()->name == "Background");

    // With Phone as the only board, the proposal is numbered 2 and takes Phone's 200 x 150, not
    // the canvas's 400 x 300.
    first.push_back(Artboards::asked(doc) == NewArtboardAsk{"Artboard 2", 200, 150, 0});

    // Phone ends at 200 and Tablet starts at 300, a gap of 100. The canvas then grows to 300 + 300
    // = 600 wide and to Tablet's 400 high.
    const auto tablet = driver.newArtboard(window, "Tablet", 300, 400, 0xFFFFFFFF);
    first.push_back(boardAt(tablet, 300, 0) && doc.width() == 600 && doc.height() == 400 &&
                    doc.history().undoTitle() == "New Artboard");

    // The canvas growth belongs to the same step as the board, so a single undo must take back
    // both.
    driver.perform(window, Cmd::undoStep);
    first.push_back(Artboards::all(doc).size() == 1 && doc.width() == 400 && doc.height() == 300);

    SelfTest::check(std::find(first.begin(), first.end(), false) == first.end(),
                    "New Artboard asks the next free name and the canvas's size (see-through over layers); Artboard "
                    "from Layers puts the square in a board round it, one step, undone; New Artboard places boards "
                    "side by side, the canvas growing, one step, undone (" +
                        SelfTest::list(first) + ")");

    const auto sizes = [] {
        using Size = std::optional<std::pair<int64_t, int64_t>>;
        // The rows cover spaces round a number, values just outside the range (0 and 30001), a
        // fraction, and both ends of the range (30000 and 1).
        const struct {
            const char* w;
            const char* h;
            Size expected;
        } rows[] = {{" 120", "90 ", std::pair<int64_t, int64_t>{120, 90}},
                    {"0", "5", std::nullopt},
                    {"30001", "5", std::nullopt},
                    {"1.5", "5", std::nullopt},
                    {"30000", "1", std::pair<int64_t, int64_t>{30000, 1}}};
        for (const auto& row : rows)
            if (Artboards::size(row.w, row.h) != row.expected) return false;
        return !std::string(Artboards::rangeInformative).empty();
    }();

    // A second board named Phone, of another size, so that the two exported files can be told
    // apart.
    driver.newArtboard(window, "Phone", 100, 100, 0xFFFFFFFF);
    const fs::path folder = SelfTest::out / "artboards201";
    removeBoardsFolder(folder);
    // Read before the export, because exporting changes the last folder; it is put back at the
    // end.
    const std::string keptFolder = LayerExport::lastFolder();
    driver.exportArtboards(window, folder);
    driver.spinUntil(20, [&] { return !driver.busy(window); });
    // The condition is never true, so this simply lets the window run on for the whole 0.1.
    driver.spinUntil(0.1, [] { return false; });

    const std::string stem = LayerExport::stem(doc.fileURL, doc.name);
    const std::vector<std::string> listing = LayersToFiles::files(folder);
    const auto plain = boardFile(folder / (stem + "_Phone.png"));
    const auto second = boardFile(folder / (stem + "_Phone (2).png"));
    // The list must match exactly, so an extra file fails too. "_Phone (2)" comes first because a
    // space sorts before a full stop. The newer 100 x 100 board has the plain name; the older one
    // is numbered and must show its black at 50, 50.
    const bool exported = listing == std::vector<std::string>{stem + "_Phone (2).png", stem + "_Phone.png"} && plain &&
                          plain->w == 100 && plain->h == 100 && second && second->w == 200 && second->h == 150 &&
                          (*second)(50, 50) == 0xFF000000u && LayerExport::lastFolder() == folder.string();

    std::vector<std::string> titles;
    for (const auto& entry : Artboards::backgrounds) titles.emplace_back(entry.title);
    const bool words = titles == std::vector<std::string>{"White", "Black", "Transparent"} &&
                       std::vector<std::string>(Artboards::labels.begin(), Artboards::labels.end()) ==
                           std::vector<std::string>{"Name", "Width", "Height", "Background"};

    SelfTest::check(sizes && exported && words,
                    "a board's size must be whole numbers from 1 to 30,000; Artboards to Files writes each board alone "
                    "at its own size, two of one name numbered; the words a board is drawn with (" +
                        SelfTest::list(std::vector<bool>{sizes, exported, words}) + ", " + SelfTest::list(listing) +
                        ")");

    LayerExport::setLastFolder(keptFolder);
    removeBoardsFolder(folder);
    driver.close(window);
}

} // namespace vintor::SharedChecks
