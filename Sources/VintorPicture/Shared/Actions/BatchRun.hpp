#pragma once

// Which files a batch opens, decided by the extension alone: Photomerge's
// file list offers the same files.

#include <filesystem>
#include <set>
#include <string>

namespace vintor::Batch {

// The lower-case extensions of drawings ("pdf", "svg", "ai", "eps"): they open
// through their own dialog, never in a batch.
const std::set<std::string>& vector();

// Whether the batch opens a file of this name; the file is not read. A name
// without an extension is never opened.
bool canOpen(const std::filesystem::path& file);

} // namespace vintor::Batch
