/*
 * Readies files, folders and options for checks of recorded actions and batches, runs the batches,
 * and turns steps into text to compare. Errors are swallowed or noted here, so a failed setup or
 * run shows up in the caller's checks instead of ending them.
 */
#include "VintorPicture/SelfTest/ActionCheckParts.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorPicture/Dialogs/BatchSheet.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"

#include <exception>
#include <system_error>

namespace vintor::SelfTest {

namespace fs = std::filesystem;

void freshActionsFile(const fs::path& file) {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing, and the path below is switched
    // either way.
    fs::remove(file, ignored);
    ActionStore::testPath = file;
}

void freshFolders(const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders) {
        std::error_code ignored;
        // Deletes everything beneath the path, so pass only folders the run may lose.
        fs::remove_all(folder, ignored);
        fs::create_directories(folder, ignored);
    }
}

void savedPng(const Bitmap32& picture, const fs::path& file) {
    try {
        ImageFiles::save(picture, file, ImageFiles::pngType, 72, 90, 0xFFFFFFFFu, nullptr);
    } catch (...) {
    }
}

BatchOptions pngBatch(const PictureActionPtr& action, const fs::path& in, const fs::path& done,
                      const std::string& suffix) {
    BatchOptions options;
    options.action = action;
    options.source = in;
    options.subfolders = false;
    options.destination = done;
    options.format = ".png";
    options.quality = 90;
    options.suffix = suffix;
    options.openQuietly = true;
    return options;
}

BatchResult runBatchNoted(const BatchOptions& options, PictureWindowModel* host) {
    try {
        return Batch::runBatch(options, host);
    } catch (...) {
        note("the batch stopped: " + friendly(std::current_exception()));
        // Counts of pictures handled before the throw are lost, so a check expecting 3 done fails.
        return {};
    }
}

void batchCommandNoted(PictureWindowModel* host) {
    try {
        Batch::run(host);
    } catch (...) {
        note("the Batch command stopped: " + friendly(std::current_exception()));
    }
}

std::vector<std::string> stepKinds(const PictureActionPtr& action) {
    std::vector<std::string> kinds;
    // A null step keeps its place: menu, null, menu joined with "," reads "menu,,menu".
    if (action)
        for (const ActionStepPtr& step : action->steps) kinds.push_back(step ? step->kind : std::string());
    return kinds;
}

std::string joinedBy(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    // No separator precedes the first part; an empty list gives "".
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? between : std::string()) + parts[i];
    return out;
}

} // namespace vintor::SelfTest
