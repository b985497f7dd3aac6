#pragma once

// The thumbnails of the recent files: PNG files in a cache folder, one per
// file as it now is, named by a digest of the file's path (ignoring case),
// modification time and size. A changed file gets a new name; the old one
// stays until the folder is trimmed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {
class Bitmap32;
class Document;
}

namespace vintor::RecentThumbs {

// The longer side of a thumbnail at most.
constexpr int64_t side = 320;
// A native file's preview larger than this is damaged or hostile.
constexpr uint64_t previewLimit = uint64_t(16) << 20;
// Pictures with more pixels are refused from their header, before decoding.
constexpr int64_t pixelLimit = 100'000'000;
// A PSD's image-resources section longer than this is not read.
constexpr uint64_t psdResourceLimit = uint64_t(64) << 20;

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

// A thumbnail made from the file: a native file's embedded preview, a PSD or
// PSB file's embedded JPEG thumbnail, else what the flat decoders read; none
// for PDF and SVG files and for any file that cannot be read. Never throws.
std::shared_ptr<Bitmap32> make(const std::filesystem::path& file);
// The JPEG bytes of the thumbnail (resource 1036, or the older 1033) among a
// PSD or PSB file's image resources; none on any damage or when there is none.
// Reads the header and at most psdResourceLimit bytes of resources.
std::optional<std::vector<uint8_t>> psdThumbnail(const std::filesystem::path& file);
// The bitmap reduced (bilinear) to at most `side` pixels on its longer side,
// at least 1 on the shorter; a smaller one is handed back as it is.
std::shared_ptr<Bitmap32> reduce(std::shared_ptr<Bitmap32> bitmap);
// The bitmap as PNG bytes at 72 ppi; empty when it cannot be encoded.
std::vector<uint8_t> png(const Bitmap32& bitmap);

// Gives done the file's thumbnail, from the cache or else made from the file
// and kept. Works on a pool of two threads, so at most two requests read
// files at a time; done runs exactly once, on the main thread, with none when
// no thumbnail can be had (never for a request ended at quit).
void get(const std::string& path, std::function<void(std::shared_ptr<Bitmap32>)> done);
// Waits for the requests in hand and the thumbnails remember is making (in tests).
void waitForRequests();
// Drops the requests not yet started and waits for those running: at quit, before
// the libraries they use are torn down under them.
void endRequests();

// Makes the thumbnail of the file at path from the open picture instead of
// the file, after it was shown or saved. Takes copies of the layers (tiles
// shared until written) on the calling thread and renders and stores on a
// thread of its own; the future is ready when that is done. Nothing happens
// when the file cannot be examined.
std::shared_future<void> remember(const std::string& path, const Document& doc);

// Stores PNG bytes at the cache file through the safe writer, then trims;
// failures are silent.
void keep(const std::filesystem::path& cacheFile, const std::vector<uint8_t>& png);
// Above `most` PNG files, removes the oldest (by modification time) until
// `kept` remain; other files are neither counted nor removed.
void tidy();

} // namespace vintor::RecentThumbs
