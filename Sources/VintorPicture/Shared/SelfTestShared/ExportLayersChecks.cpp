/*
 * Drives three layer exports through one real window and judges them by what lands on disk: sorted
 * file names, and for PNG and JPEG the picture sizes read back. Each export is started by the
 * driver, waited for and listed before the next one starts, because the later folders lie inside
 * the first. The results become flags reported in two checks, the second covering the start
 * folder, the prefix and the dialog. The remembered export folder outlives the script, so it is
 * saved before the first export and put back at the end.
 */
#include "VintorPicture/Shared/SelfTestShared/ExportLayersChecks.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckPicture.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"

#include <algorithm>

namespace vintor::SharedChecks {

namespace fs = std::filesystem;

namespace LayersToFiles {

// Errors come back through the error code, so a missing folder gives an empty list and a failed
// comparison rather than an exception. Subfolders are listed too, since entries are not filtered
// by type.
std::vector<std::string> files(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return {};
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return {};
        std::string name = it->path().filename().string();
        if (!name.empty() && name[0] != '.') names.push_back(std::move(name));
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops and the error
    // is seen here; without this test a partial list would be returned.
    if (error) return {};
    // Directory order is unspecified. Sorting allows comparison with a fixed list, and the
    // four-digit numbers then put the names in export order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string size(const fs::path& folder, const std::string& name) {
    try {
        const ImageFiles::ReadPicture picture = ImageFiles::read(folder / name);
        if (!picture.bitmap) return "none";
        return decimal(picture.bitmap->w) + "x" + decimal(picture.bitmap->h);
    } catch (...) {
        return "none";
    }
}

} // namespace LayersToFiles

namespace {

using LayersToFiles::files;
using LayersToFiles::size;

// The fixture with a hidden layer on top that holds only a small red patch.
std::shared_ptr<Document> layersToFilesPicture() {
    auto doc = layered(400, 300);
    auto top = std::make_shared<RasterLayer>();
    top->id = doc->newId();
    // The slash tests file naming: the JPEG export is expected to write this layer as
    // All_0000_Red_Top.jpg.
    top->name = "Red/Top";
    top->visible = false;
    // The patch is 40 by 30 on a 400 by 300 canvas, so a trimmed file and a whole one would differ
    // in size.
    top->pixels->fill({10, 10, 40, 30}, 0xFFE5484Du);
    doc->layers.push_back(top);
    doc->history().reset("New");
    return doc;
}

// Until the window is no longer busy (20 s at most), then a little longer
// for what the finished export hands back to the main thread.
void afterExport(CheckDriver& driver, const CheckWindow& window) {
    driver.spinUntil(20, [&] { return !driver.busy(window); });
    driver.spinUntil(0.1, [] { return false; });
}

// A folder that does not exist is no error for remove_all, so this serves both before the first
// run and after the last.
void removeFolder(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace

void exportLayers201(CheckDriver& driver) {
    SelfTest::section("Shared code: Layers to Files (the same checks on every edition)");
    auto picture = layersToFilesPicture();
    const CheckWindow window = driver.show(picture);
    if (window.expired()) {
        SelfTest::check(false, "a picture for Layers to Files opens");
        return;
    }

    const fs::path work = SelfTest::out / "layers201";
    const fs::path all = work / "all";
    const fs::path tif = work / "tif";
    // Files left by an earlier run would appear in the listings and break the exact comparisons.
    removeFolder(work);
    // Must be read before the first export, which replaces the remembered folder with its own.
    const std::string keptFolder = LayerExport::lastFolder();

    // Export 1: the shown layers, trimmed, as PNG, with a prefix of only spaces.
    driver.exportLayers(window, LayerExportChoice{work.string(), std::nullopt, "  ", 0, true, true});
    afterExport(driver, window);
    // Listed before export 2 runs: "all" and "tif" are subfolders of this one and would show up as
    // extra names.
    const std::vector<std::string> first = files(work);
    // The name comparison comes first because it proves there are two entries before first[0] and
    // first[1] are read. Numbers count exported layers, so with the hidden top layer skipped the
    // square gets 0000.
    const bool firstPart = first == std::vector<std::string>{"Layer_0000_Square.png", "Layer_0001_Background.png"} &&
                           size(work, first[0]) == "120x90" && size(work, first[1]) == "400x300" &&
                           LayerExport::lastFolder() == work.string() &&
                           LayerExport::startFolder(std::nullopt) == work.string();

    // Export 2: every layer, the hidden one too, whole, as JPEG.
    driver.exportLayers(window, LayerExportChoice{all.string(), std::nullopt, "All", 1, false, false});
    afterExport(driver, window);
    const std::vector<std::string> second = files(all);
    const bool secondPart =
        second == std::vector<std::string>{"All_0000_Red_Top.jpg", "All_0001_Square.jpg", "All_0002_Background.jpg"} &&
        std::all_of(second.begin(), second.end(), [&](const std::string& name) { return size(all, name) == "400x300"; });

    // Export 3: the shown layers, whole, as TIFF.
    driver.exportLayers(window, LayerExportChoice{tif.string(), std::nullopt, "T", 2, true, false});
    afterExport(driver, window);
    const bool thirdPart = files(tif) == std::vector<std::string>{"T_0000_Square.tif", "T_0001_Background.tif"} &&
                           !driver.busy(window);

    SelfTest::check(firstPart && secondPart && thirdPart,
                    "Layers to Files writes each layer shown, top first, trimmed, as PNG (\"Layer\" for an empty "
                    "prefix); every layer, the hidden one too, whole, as JPEG (a name's / as _); TIFF; the folder is "
                    "kept (" +
                        SelfTest::list(first) + ", " + SelfTest::list(second) + ", " + SelfTest::list(files(tif)) +
                        ")");

    // The folder used last is gone: the dialog starts in the picture's own.
    LayerExport::setLastFolder((work / "gone").string());
    // "gone" is never created under the work folder, so the start folder has to fall back to the
    // parent of the picture's path.
    const bool ownFolder = LayerExport::startFolder(fs::path("/Pictures/Trips/Holiday.vinpic")) == "/Pictures/Trips";

    // One picture has a name but no file, the other a file whose name differs from its title; the
    // second expects "Trip", so the path wins over "Untitled".
    const CheckPicture named{picture, "Holiday.jpg", std::nullopt};
    const CheckPicture filed{picture, "Untitled", fs::path("/x/Trip.vinpic")};
    const bool prefixes = LayerExport::stem(named.recoveryURL(), named.recoveryName()) == "Holiday" &&
                          LayerExport::stem(filed.recoveryURL(), filed.recoveryName()) == "Trip";

    const std::optional<LayersDialogWords> dialog = driver.layersDialog(window);
    const bool words = dialog && dialog->labels == std::vector<std::string>{"Destination", "Name prefix", "File type"} &&
                       dialog->fileTypes == std::vector<std::string>{"PNG", "JPEG", "TIFF"};

    SelfTest::check(ownFolder && prefixes && words,
                    "the dialog starts in the folder used last while it is there, else the picture's own; the name "
                    "prefix is the picture's name without its extension (" +
                        SelfTest::list(std::vector<bool>{ownFolder, prefixes, words}) + ")");

    LayerExport::setLastFolder(keptFolder);
    removeFolder(work);
    driver.close(window);
}

} // namespace vintor::SharedChecks
