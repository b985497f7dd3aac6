#pragma once

// The files of recovery copies, without any window or timer: each copy is a
// native document "<id>.vinpic" with a note "<id>.json" beside it in the
// Recovery folder. A note names the run that wrote it; each run holds an
// exclusive flock on the hidden ".<run>.lock" while it lives, so a later start tells the
// copies of a run that ended badly from those of a run still open.

#include "VintorRelease/ReleaseSettings.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

class Document;

namespace Recovery {

using Date = ReleaseSettings::Date;

// A note larger than this is damaged, not read.
inline constexpr size_t maxNoteBytes = 64 * 1024;

// What a note says about its copy.
struct Note {
    std::string name = "Untitled";
    std::optional<std::string> path; // the picture's own file; always absolute
    std::optional<Date> when;        // when the copy's write started
    std::optional<std::string> loss; // what saving over path would lose; only with path
    std::optional<std::string> run;  // the run that wrote it
};

// The note as compact JSON: an object of strings.
std::string noteText(const Note& note);
// Reads a note's bytes. Anything but a JSON object of strings within
// maxNoteBytes reads as an empty note ("Untitled"); a relative path is
// dropped, and a loss with it; an unreadable date is none.
Note readNote(std::string_view bytes);

// A copy an earlier run left behind.
struct Found {
    std::string name;
    std::optional<std::string> path;
    std::optional<Date> when;
    std::filesystem::path file; // the copy
    std::filesystem::path note;
    std::optional<std::string> loss;
};

// 16 lower-case hexadecimal digits from a fresh random source.
std::string freshId();

// "$XDG_DATA_HOME/Vintorcraft Picture/Recovery" (~/.local/share by default).
std::filesystem::path defaultFolder();

// The copies in folder that no living run holds, oldest first (a missing date
// counts as oldest; equal dates keep the listing's order). A note whose copy
// is missing is removed; a copy without a note is never listed. Nothing when
// the folder cannot be listed.
// ownRun names this process's own run, whose copies count as left too: the
// caller tells its live ones apart.
std::vector<Found> left(const std::filesystem::path& folder, const std::string& ownRun = {});

// Removes the copy, then its note, ignoring errors.
void discard(const Found& found);

// Removes what killed runs left in folder and nobody holds: half-written
// ".saving" files and the lock files of ended runs. Ignores errors.
void tidy(const std::filesystem::path& folder);

// This process's hold on a Recovery folder: made with its folder, it locks a
// lock file of its own until destroyed. Writes may come from any one thread
// at a time.
class Run {
public:
    // Makes the folder with its parents and takes the lock. Throws
    // std::system_error when either fails.
    explicit Run(std::filesystem::path folder);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    const std::string& id() const { return runId; }
    const std::filesystem::path& folder() const { return where; }
    std::filesystem::path copyPath(const std::string& copyId) const;
    std::filesystem::path notePath(const std::string& copyId) const;

    // Writes the note (naming this run) and then the copy, each through the
    // safe writer, so a kill between them leaves an older copy listed under
    // the new note, never a copy without one. Makes the folder again first.
    // Throws what the writers throw.
    void write(const std::string& copyId, const Document& doc, Note note) const;
    // Removes a copy's two files, ignoring errors.
    void remove(const std::string& copyId) const;

private:
    std::filesystem::path where;
    std::string runId;
    int lockFd = -1;
};

} // namespace Recovery

} // namespace vintor
