#pragma once

// The thumbnails of the recent files: PNG files in a cache folder, one per
// file as it now is, named by a digest of the file's path (ignoring case),
// modification time and size. A changed file gets a new name; the old one
// stays until the folder is trimmed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vintor::RecentThumbs {

// Trimming starts above `most` thumbnails and keeps the `kept` newest.
constexpr size_t most = 400;
constexpr size_t kept = 300;

// "$XDG_CACHE_HOME/<product>/thumbs" (~/.cache by default), or what
// setFolder gave; made when the first thumbnail is written.
std::filesystem::path folder();
// An empty path goes back to the default.
void setFolder(std::filesystem::path folder);

// The text the key digests: "<normal path, lower-cased>|<mtime in whole
// microseconds>|<size>"; none when the file cannot be examined.
std::optional<std::string> keyText(const std::string& path);
// The cache file of the file as it now is: the first 24 upper-case hex
// digits of the SHA-1 of keyText, then ".png", in folder().
std::optional<std::filesystem::path> keyFile(const std::string& path);
// Whether the file's thumbnail is in the cache.
bool cached(const std::string& path);

// Stores PNG bytes at the cache file through the safe writer, then trims;
// failures are silent.
void keep(const std::filesystem::path& cacheFile, const std::vector<uint8_t>& png);
// Above `most` PNG files, removes the oldest (by modification time) until
// `kept` remain; other files are neither counted nor removed.
void tidy();

} // namespace vintor::RecentThumbs
