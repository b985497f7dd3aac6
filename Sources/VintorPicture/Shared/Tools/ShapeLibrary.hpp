#pragma once

// The custom shape library: the built-in shapes, then the user's own, each
// kept as one ".shape" file of path-data text (UTF-8, nothing else; the name
// is the file's) in the Shapes folder of the application's data folder.
// Every listing reads the folder again. Main thread; no Qt, so the file
// reader can be fuzzed on its own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vintor::ShapeLibrary {

struct Entry {
    std::string name;
    // Path-data text.
    std::string data;
    // One of the user's own shapes, which alone can be deleted.
    bool mine = false;
    bool operator==(const Entry&) const = default;
};

// The largest ".shape" file read (4 MiB); a larger one is left out.
inline constexpr std::int64_t maxFileBytes = 4194304;

// "$XDG_DATA_HOME/Vintorcraft Picture/Shapes"; made only when a shape is added.
std::filesystem::path userFolder();
// When set, listing, adding and deleting use this folder instead.
extern std::optional<std::filesystem::path> testFolder;

// The built-in shapes, then the own shapes oldest first: regular files named
// "*.shape" (the case as written) of at most maxFileBytes whose text is valid.
std::vector<Entry> all();

// Stores an own shape, replacing one of the same file name; none on
// success, else the sentence to show. Nothing is written for data that is
// not valid.
std::optional<std::string> add(const std::string& name, const std::string& data);

// Removes an own shape's file. None when it is gone, or was already; else
// the system's reason it stays.
std::optional<std::string> remove(const std::string& name);

// The name as a file name: / : \ ? % * | " < > become "_", spaces and tabs
// are trimmed from both ends, and nothing left becomes "Shape".
std::string safe(const std::string& name);

// Path data that reads and whose box is wider and taller than 0.01: a line,
// a point or an empty path is not a shape.
bool valid(std::string_view data);

// What a ".shape" file's bytes list as: the text trimmed of white space and
// line ends; none when it is not UTF-8, is empty or is not valid.
std::optional<std::string> fileData(std::string_view bytes);

// When an own shape's file came to be, in nanoseconds since 1970: its birth
// time where the file system keeps one, else its last change. None for
// anything but a regular file (links are not followed).
std::optional<std::int64_t> createdAt(const std::filesystem::path& file);

// "Shape n" for the smallest n from 1 whose lower-case form "shape n" is not
// among takenLower (names in lower case).
std::string offeredName(const std::set<std::string>& takenLower);

} // namespace vintor::ShapeLibrary
