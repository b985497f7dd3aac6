/*
 * Lists the built-in shapes together with the user's own, and stores and deletes the latter as
 * files. A listing collects the regular files of the folder, sorts them by age, then reads and
 * checks each one; nothing is cached, so changes on disk show at the next call. Adding applies the
 * same outline check as reading. Adding and removing derive the path from the name in the same
 * way, so one name reaches one file.
 */
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"

#include "VintorBase/UTF8.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Vector/CustomShapes.hpp"
#include "VintorEngine/Vector/PathData.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPlatform/SafeFile.hpp"
#include "VintorRelease/ReleaseFiles.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vintor::ShapeLibrary {

namespace fs = std::filesystem;

// Looked up at each use, so setting or resetting it takes effect with the next call.
std::optional<fs::path> testFolder;

namespace {

constexpr std::string_view shapeExtension = ".shape";

fs::path folder() { return testFolder ? *testFolder : userFolder(); }

// Different names can share a file: "a/b" and "a:b" both become "a_b.shape", so adding the second
// replaces the first.
fs::path fileOf(const std::string& name) { return folder() / (safe(name) + std::string(shapeExtension)); }

// An empty string passes here; fileData turns it away later through valid.
bool isUTF8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const int length = utf8Sequence(s, i);
        if (length < 0) return false;
        i += size_t(length);
    }
    return true;
}

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Holds the time beside the path, so sorting does not query the file system at each comparison.
struct Listed {
    fs::path file;
    std::int64_t created;
};

} // namespace

fs::path userFolder() { return fs::path(PictureRelease::supportFolder()) / "Shapes"; }

std::string safe(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (std::string_view("/:\\?%*|\"<>").find(c) != std::string_view::npos) c = '_';
    const size_t start = s.find_first_not_of(" \t");
    // Only spaces and tabs were left. Past this line a character to keep exists, so the search
    // from the end finds one too: " a/b " gives "a_b".
    if (start == std::string::npos) return "Shape";
    return s.substr(start, s.find_last_not_of(" \t") - start + 1);
}

bool valid(std::string_view data) {
    if (data.empty()) return false;
    const std::optional<Vector::Outline> read = Vector::parsePathData(data);
    if (!read) return false;
    const RectD box = read->path.box();
    // A NaN box fails both comparisons.
    return !box.isNull() && box.w > 0.01 && box.h > 0.01;
}

// The encoding is checked over all the bytes, before trimming. The result is a copy that does not
// depend on the caller's buffer.
std::optional<std::string> fileData(std::string_view bytes) {
    if (!isUTF8(bytes)) return std::nullopt;
    size_t start = 0, end = bytes.size();
    while (start < end && isWhite(bytes[start])) ++start;
    while (end > start && isWhite(bytes[end - 1])) --end;
    const std::string_view text = bytes.substr(start, end - start);
    if (!valid(text)) return std::nullopt;
    return std::string(text);
}

std::optional<std::int64_t> createdAt(const fs::path& file) {
    struct statx st {};
    if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MTIME | STATX_BTIME, &st) != 0)
        return std::nullopt;
    // The mask tells which fields were really filled in, so the type is believed only when its bit
    // is set.
    if ((st.stx_mask & STATX_TYPE) == 0 || !S_ISREG(st.stx_mode)) return std::nullopt;
    const struct statx_timestamp& t = (st.stx_mask & STATX_BTIME) != 0 ? st.stx_btime : st.stx_mtime;
    // 2 seconds and 5 nanoseconds become 2000000005, one number that sorts by age.
    return std::int64_t(t.tv_sec) * 1000000000 + std::int64_t(t.tv_nsec);
}

std::vector<Entry> all() {
    std::vector<Entry> entries;
    for (const CustomShapes::Shape& s : CustomShapes::builtIn()) entries.push_back({s.name, s.data, false});

    std::vector<Listed> listed;
    std::error_code error;
    // The error-code forms keep a folder that is absent or unreadable from throwing.
    for (fs::directory_iterator it(folder(), error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        if (file.extension() != shapeExtension || file.stem().empty()) continue;
        // Pipes, devices, folders and links are never opened.
        if (const std::optional<std::int64_t> created = createdAt(file)) listed.push_back({file, *created});
    }
    // A failure partway through also leaves out the own shapes found so far; the built-in ones are
    // still returned.
    if (error) return entries;
    // Files with equal times keep the order in which the folder gave them.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return a.created < b.created; });

    for (const Listed& item : listed) {
        // The reader refuses links, anything but a regular file and anything over the limit.
        const std::optional<std::string> bytes = ReleaseFiles::read(item.file.string(), maxFileBytes);
        // One unreadable file is passed over without losing the rest.
        if (!bytes) continue;
        if (std::optional<std::string> data = fileData(*bytes))
            entries.push_back({item.file.stem().string(), std::move(*data), true});
    }
    return entries;
}

std::optional<std::string> add(const std::string& name, const std::string& data) {
    if (!valid(data)) return "The outline has no inside.";
    const fs::path where = folder();
    std::error_code error;
    // A folder that already exists is no error here.
    fs::create_directories(where, error);
    if (error) return cannotWriteSentence(where.filename().string(), error.value());
    const fs::path file = fileOf(name);
    try {
        // Writes the data as given; white space at its ends is trimmed only on reading.
        writeSafely(file, data.data(), data.size());
    } catch (const SafeFileError& e) {
        return cannotWriteSentence(file.filename().string(), e);
    }
    return std::nullopt;
}

std::optional<std::string> remove(const std::string& name) {
    // A file already gone counts as removed, so deleting twice succeeds.
    if (::unlink(fileOf(name).c_str()) == 0 || errno == ENOENT) return std::nullopt;
    return std::generic_category().message(errno);
}

// With "shape 1" and "shape 3" taken the result is "Shape 2": gaps are filled first.
std::string offeredName(const std::set<std::string>& takenLower) {
    // One of the first takenLower.size() + 1 numbers is always free.
    for (size_t n = 1;; ++n)
        if (!takenLower.contains("shape " + std::to_string(n))) return "Shape " + std::to_string(n);
}

} // namespace vintor::ShapeLibrary
