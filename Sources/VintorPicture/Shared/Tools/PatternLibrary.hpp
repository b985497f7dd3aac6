#pragma once

// The pattern pictures that fills, the pattern stamp and layer styles use:
// the library drawn for the program (PNG files in the resource folder's
// Library/Patterns) and the user's own, kept in the settings under
// "patterns" as an array of {"name": text, "png": bytes}. Lists elsewhere
// put the engine's built-in fills first, then the library, then the user's.

#include "VintorEngine/Pixels/Fills.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {
class JSON;
}

namespace vintor::PatternLibrary {

using Pattern = Fills::Pattern;

inline constexpr const char* storeKey = "patterns";

// Pictures larger than these are damaged or hostile and are skipped: one
// pattern of the user's (Define Pattern takes at most 2048 x 2048), one
// library file, and all the user's patterns together.
inline constexpr int64_t maxUserPatternPixels = int64_t(2048) * 2048;
inline constexpr int64_t maxLibraryPatternPixels = int64_t(4096) * 4096;
inline constexpr int64_t maxUserPixels = int64_t(16) * 2048 * 2048;

// The program's resource folder: the installed share folder beside the
// program's bin folder when it holds a Library folder, else the build tree
// the program was built in when that does; none otherwise. The Library menu
// finds its folders here too.
std::optional<std::filesystem::path> resourceFolder();

// The built-in patterns: read from resourceFolder()/Library/Patterns once
// per run, then the same list (empty when there is no folder). Any thread.
std::vector<Pattern> library();

// The patterns of one folder, not cached: its files ending in ".png" in any
// letter case, in the byte order of their file names, each named by its file
// name without the extension; files that cannot be read or decoded are
// skipped.
std::vector<Pattern> read(const std::filesystem::path& folder);

// The user's patterns from the settings store. Main thread only (the store
// is).
std::vector<Pattern> user();

// The patterns decoded from a stored value (none, or not an array: none).
// The same array as last time gives the very same bitmaps. Malformed or
// undecodable entries are skipped. Any thread.
std::vector<Pattern> user(const JSON* stored);

// Built-in fills, library() and user() in that order. Main thread only.
std::vector<Pattern> all();

// The first pattern of that name among the built-in fills, the library and
// the user's patterns as user() last decoded them; null when none. Any
// thread, so the engine can resolve style patterns while it draws.
std::shared_ptr<const Bitmap32> find(const std::string& name);

// Reads the user's patterns once and puts find in force as the engine's
// pattern lookup. Main thread.
void installLookup();

// Stores the bitmap as the user's last pattern under name, replacing those
// of the same name; other entries stay as they are, whatever their form.
// False when the picture could not be encoded or the store not written
// (the stored list is then unchanged, or not yet on disk).
bool add(const std::string& name, const Bitmap32& bitmap);

// The grey copy a mask, a channel or the quick mask is painted with: each
// pixel's colour replaced by its luminance, its alpha kept.
std::shared_ptr<Bitmap32> gray(const Bitmap32& pattern);

// Tests put a library of their own in place of the folder's; none forgets
// it, so the folder is read again at the next call.
void setLibraryForTesting(std::optional<std::vector<Pattern>> list);

} // namespace vintor::PatternLibrary

namespace vintor {

// The grey copy of a pattern, as PatternLibrary::gray.
inline std::shared_ptr<Bitmap32> grayPattern(const Bitmap32& pattern) { return PatternLibrary::gray(pattern); }

} // namespace vintor
