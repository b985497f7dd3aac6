#pragma once

// The Layers to Files checks: exports run with a choice in place of the
// dialog (which layers become files, in which order, under which names,
// trimmed or whole, in each file type), the folder remembered and offered
// again while it exists, the name prefix offered, and the dialog's labels
// and file types. One report section.

#include <filesystem>
#include <string>
#include <vector>

namespace vintor {
class CheckDriver;
}

namespace vintor::SharedChecks {

namespace LayersToFiles {

// The folder's entry names without those starting with ".", sorted; empty
// when the folder cannot be listed.
std::vector<std::string> files(const std::filesystem::path& folder);
// "<width>x<height>" of the picture in the file, "none" when it cannot be read.
std::string size(const std::filesystem::path& folder, const std::string& name);

} // namespace LayersToFiles

} // namespace vintor::SharedChecks
