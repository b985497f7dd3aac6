// Three colour commands on a real window: Replace Color's sheet and its turn
// of the hue, Match Color with no source, and a .cube file loaded into a
// Color Lookup.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Adjust/Tonal.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"
#include "VintorPicture/Shared/Adjusting/LutFiles.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <cstdlib>
#include <system_error>

namespace vintor::SharedChecks {

namespace {

// Opaque, with red 48, green 96 and blue 192. It serves both as the colour to replace and as the
// value the square's pixel is measured against.
constexpr uint32_t colourSquareBlue = 0xFF3060C0u;

// 80 x 60 "Other 200": one "Background" in red, a history of one step "New".
std::shared_ptr<Document> colourOtherPicture() {
    auto doc = newDocument(80, 60, "Other 200");
    auto background = newLayer(*doc, "Background");
    background->pixels->fill(doc->canvas(), 0xFFE5484Du);
    finish(*doc, {background}, background);
    return doc;
}

// A write that fails leaves the file missing, which the checks then find.
void colourWrite(const std::filesystem::path& file, const std::string& text) {
    try {
        writeSafely(file, text.data(), text.size());
    } catch (const std::exception&) {
    }
}

} // namespace

// Goes by the loaded table alone, not by the choice held in the adjustment's values, so the script
// tests that choice separately.
std::string lookupLabel(const Adjustment& adjustment) {
    return adjustment.lut ? "Loaded: " + adjustment.lut->name : "No .cube file loaded";
}

// Compares red, green and blue one by one and leaves alpha out. The bytes become int first, since
// an unsigned difference would wrap below zero. Against a red of 0x30, 0x33 still passes and 0x34
// fails.
bool matchKept(uint32_t pixel, uint32_t was) {
    for (int shift : {16, 8, 0})
        if (std::abs(int(pixel >> shift & 0xFF) - int(was >> shift & 0xFF)) > 3) return false;
    return true;
}

// One window serves all three parts. Replace Color and Match Color are each undone after their
// check, so the next part starts from the square's first colour; the lookup part works on an
// adjustment of its own and leaves the picture alone.
void colourCommands(CheckDriver& driver) {
    SelfTest::section("Shared code: Replace Color, Match Color and Load 3D LUT (the same checks on every edition)");
    const std::optional<ShownSquare> fixture = showLayered(driver, "a picture for Replace Color opens");
    if (!fixture) return;
    const CheckWindow window = fixture->window;
    const int64_t squareId = fixture->squareId;
    // showLayered has just found this model, so it is used directly for the set-up. Once the sheet
    // has been waited for, the model is fetched again through the window before each use.
    PictureWindowModel* first = driver.model(window);
    // Every reading goes through the window; one gone half way reads as nothing.
    const auto squarePixel = [&](int64_t x, int64_t y) { return layerPixel(driver, window, squareId, x, y); };
    const auto undoTitle = [&] { return undoTitleIn(driver, window); };
    // Until the window is idle with the command's step on top, at most 15 s.
    const auto settle = [&](const std::string& title) {
        // Idle alone would not do, because the window can also be idle before the command has
        // begun. The wait's result is dropped: after 300 slices without success the checks below
        // read the state as it is and fail.
        wait(15, [&] { return !driver.busy(window) && undoTitle() == title; });
    };
    // Returns a copy, so the values read while a sheet is open stay as they were when OK changes
    // the stored ones. None means that the window has gone or that nothing is stored under the id.
    const auto stored = [&](const std::string& id) -> std::optional<std::vector<double>> {
        PictureWindowModel* m = driver.model(window);
        if (!m) return std::nullopt;
        const auto found = m->filterValues.find(id);
        if (found == m->filterValues.end()) return std::nullopt;
        return found->second;
    };

    // Replace Color.
    const uint32_t keptForeground = first->foreColour;
    first->setForeground(colourSquareBlue);
    // Starting from the defaults keeps the list at the length the filter expects. Element 0, the
    // colour, is not set here, since the sheet is to take it from the foreground; 10 and 180 stand
    // for the settings last used.
    std::vector<double> remembered = Filters::defaults(*Tonal::replaceColor());
    if (remembered.size() > 2) {
        remembered[1] = 10;
        remembered[2] = 180;
    }
    first->filterValues["replacecolor"] = remembered;
    driver.perform(window, Cmd::replaceColor);
    const bool sheet = driver.waitForSheet(window, true, 5);
    // Read after the sheet has opened and before OK, so these are the values it opened with.
    const auto opening = stored("replacecolor");
    // 4281360576 is 0xFF3060C0, the square's blue, written as a number. A double holds every
    // 32-bit integer exactly, so comparing with == is sound here.
    const bool settings = opening && opening->size() > 2 && (*opening)[0] == 4281360576.0 && (*opening)[2] == 180 &&
                          (*opening)[1] == 10;
    driver.sheetOK(window);
    settle("Replace Color");
    const uint32_t turnedPixel = squarePixel(150, 120);
    // Half a turn of the hue puts red above blue: with plain HSL arithmetic (48, 96, 192) becomes
    // (192, 144, 48). Only that order is asked for, not exact values. The pixel at (50, 50) must
    // keep alpha 0, that is, stay below 0x01000000.
    const bool turned = undoTitle() == "Replace Color" && turnedPixel != colourSquareBlue &&
                        (turnedPixel & 0xFF) < (turnedPixel >> 16 & 0xFF) && squarePixel(50, 50) < 0x01000000u;
    if (PictureWindowModel* m = driver.model(window)) m->setForeground(keptForeground);
    SelfTest::check(sheet && settings && turned,
                    "Replace Color… opens its sheet, the colour to replace the foreground colour and the other "
                    "settings as last used; OK turns the square's blue round the hue wheel (Hue 180), one step; the "
                    "clear parts stay clear (" +
                        SelfTest::list(std::vector<bool>{sheet, settings, turned}) + ", " + SelfTest::hex8(turnedPixel) +
                        ")");
    // Brings the blue back, which the Match Color check below compares with.
    driver.perform(window, Cmd::undoStep);

    // Match Color: its sources are the pictures open now.
    bool sources = false;
    const CheckWindow other = driver.show(colourOtherPicture());
    if (PictureWindowModel* second = driver.model(other)) {
        bool listsOther = false;
        bool listsMain = false;
        const Document* main = driver.model(window) ? &driver.model(window)->doc() : nullptr;
        // Pictures are told apart by the address of their document, not by name. Both must be
        // listed while both windows are open, so this runs before the second one is closed.
        for (const RecoveryDocument* picture : Recovery::openPictures()) {
            listsOther = listsOther || picture->doc.get() == &second->doc();
            listsMain = listsMain || (main && picture->doc.get() == main);
        }
        sources = listsOther && listsMain;
        driver.close(other);
    }
    driver.perform(window, Cmd::matchColor);
    const bool matchSheet = driver.waitForSheet(window, true, 5);
    driver.sheetOK(window);
    settle("Match Color");
    const uint32_t matched = squarePixel(150, 120);
    const auto matchValues = stored("matchcolor");
    // Staying true for a vanished window does no harm, as the undo title is then empty and the
    // whole check fails anyway.
    bool notLast = true;
    if (PictureWindowModel* m = driver.model(window))
        notLast = !m->lastFilterKind || m->lastFilterKind->id != "matchcolor";
    const bool kept = undoTitle() == "Match Color" && matchKept(matched, colourSquareBlue) && matchValues &&
                      matchValues->size() == 5 && notLast;
    SelfTest::check(sources && matchSheet && kept,
                    "Match Color's sources are the pictures open now; its sheet opens; OK with no source keeps the "
                    "colours (within 3), one step, and it is no Last Filter (" +
                        SelfTest::list(std::vector<bool>{sources, matchSheet, kept}) + ", " + SelfTest::hex8(matched) + ")");
    driver.perform(window, Cmd::undoStep);

    // Load 3D LUT: a table of size 2 that swaps the colours, and a file that is no table.
    const std::filesystem::path swap = SelfTest::out / "swap-200.cube";
    const std::filesystem::path notTable = SelfTest::out / "not-a-table-200.cube";
    // A size of 2 needs 2 x 2 x 2 = 8 rows, with red running fastest. The first row answers black
    // with 1 1 1 and the second answers pure red with 0 1 1, so each output channel is 1 minus its
    // input.
    colourWrite(swap, "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n");
    colourWrite(notTable, "Not a table\n");
    // Null when the file could not be read as a table, which includes the case where writing it
    // failed; loaded then stays false.
    const std::shared_ptr<const Lut3D> table = LutFiles::readCube(swap);
    Adjustment lookup("colorlookup");
    const std::string labelBefore = lookupLabel(lookup);
    bool loaded = false;
    if (table) {
        LutFiles::loadLut(lookup, table);
        // The built-in tables take the choices from 0 to size - 1, so a choice equal to their
        // count stands for the loaded file. The table's name is the file's name without its
        // extension. The last condition reads the second file, which must give no table.
        loaded = table->n == 2 && table->name == "swap-200" && lookup.lut && lookup.lut->name == "swap-200" &&
                 !lookup.v.empty() && lookup.v[0] == double(Lut3D::builtIn().size()) &&
                 lookupLabel(lookup) == "Loaded: swap-200" && labelBefore == "No .cube file loaded" &&
                 !LutFiles::readCube(notTable);
    }
    // Both files have been read by now, and the table lives on in memory for the message below.
    // With an error code given, a missing file does not throw.
    std::error_code ignored;
    std::filesystem::remove(swap, ignored);
    std::filesystem::remove(notTable, ignored);
    SelfTest::check(loaded, "Load 3D LUT… reads a .cube file and loads it into a Color Lookup, chosen (\"Loaded: "
                            "swap-200\"); a file that is not a table is refused (" +
                                std::to_string(table ? table->n : 0) + ", " + lookupLabel(lookup) + ")");

    driver.close(window);
}

} // namespace vintor::SharedChecks
