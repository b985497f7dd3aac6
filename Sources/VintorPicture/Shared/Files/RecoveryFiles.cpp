/*
 * Keeps the recovery folder, where a copy is a picture file with a one-line JSON note under the
 * same id, and a run is marked by a hidden lock file. Run makes and locks that file, and its write
 * puts down the note before the picture. The scan in left starts from the notes, passes over those
 * of other runs whose lock is held, and returns the rest by date. Whether a run lives is not
 * written anywhere but found by trying its lock, so a killed run's copies become free once the
 * system drops the lock.
 */
#include "VintorPicture/Shared/Files/RecoveryFiles.hpp"

#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPlatform/SafeFile.hpp"
#include "VintorRelease/ReleaseFiles.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vintor::Recovery {

namespace fs = std::filesystem;

namespace {

constexpr const char* copyExtension = ".vinpic";
constexpr const char* noteExtension = ".json";
constexpr const char* lockExtension = ".lock";

// A link as the last part of the path fails with ELOOP. Close-on-exec keeps a started program from
// inheriting the descriptor and with it the lock. The mode matters only with O_CREAT.
int openNoFollow(const fs::path& path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Whether some living process holds the lock of run in folder. A run
// without a lock file holds nothing.
bool held(const fs::path& folder, const std::string& run) {
    // The run is text from a note and becomes part of a file name, so one with a slash, which
    // could lead out of the folder, counts as not held.
    if (run.empty() || run.find('/') != std::string::npos || run == "." || run == "..") return false;
    // O_NONBLOCK keeps the open from hanging on a named pipe, which the regular-file test then
    // turns down.
    int fd = openNoFollow(folder / ("." + run + lockExtension), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    // Only a refusal because of another holder counts; other failures mean not held. A lock gained
    // by this test goes with the close.
    bool holder =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !lockExclusive(fd, false) && errno == EWOULDBLOCK;
    ::close(fd);
    return holder;
}

// Removes a regular file nobody holds locked; a file being written or a lock
// in use stays.
void removeUnheld(const fs::path& path) {
    int fd = openNoFollow(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        // A link is never what a writer made.
        std::error_code ignored;
        if (errno == ELOOP) fs::remove(path, ignored);
        return;
    }
    struct stat st;
    // The name is checked after locking, because the path may have come to lead to another file
    // since the open; only the file locked here may be unlinked.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lockExclusive(fd, false) && namesOpenFile(path, fd))
        ::unlink(path.c_str());
    ::close(fd);
}

bool endsWith(const std::string& text, std::string_view end) {
    // The size test comes first, since the subtraction would wrap for a text shorter than the
    // ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::string noteText(const Note& note) {
    // Compact: the JSON writer indents, and a note is one line.
    std::string out = "{";
    auto pair = [&](const char* key, const std::string& value) {
        // A length of 1 means only the opening brace is there, so the first pair gets no comma. A
        // name "Cat" and a run "ab" give {"name":"Cat","run":"ab"}.
        if (out.size() > 1) out += ',';
        JSON::quote(key, out);
        out += ':';
        JSON::quote(value, out);
    };
    pair("name", note.name);
    if (note.when) pair("when", ReleaseSettings::dateText(*note.when));
    if (note.path) {
        pair("path", *note.path);
        if (note.loss) pair("loss", *note.loss);
    }
    if (note.run) pair("run", *note.run);
    return out + "}";
}

// Damage gives a default note instead of an error, so left can still offer the copy beside it. One
// value that is not a string rejects the whole note.
Note readNote(std::string_view bytes) {
    Note note;
    if (bytes.size() > maxNoteBytes) return note;
    std::optional<JSON> parsed = JSON::parse(bytes);
    const JSON::Object* pairs = parsed ? JRead::object(&*parsed) : nullptr;
    if (!pairs) return note;
    for (const JSON::Member& pair : *pairs)
        if (pair.second.kind() != JSON::Kind::string) return note;
    // Of repeated keys the last counts.
    std::optional<std::string> name, path, when, loss, run;
    for (const JSON::Member& pair : *pairs) {
        const std::string& value = pair.second.stringValue();
        if (pair.first == "name") name = value;
        else if (pair.first == "path") path = value;
        else if (pair.first == "when") when = value;
        else if (pair.first == "loss") loss = value;
        else if (pair.first == "run") run = value;
    }
    if (name) note.name = *name;
    // A path that is not absolute is dropped together with its loss, which means nothing without
    // it; the name and the run are kept.
    if (path && !path->empty() && path->front() == '/') {
        note.path = path;
        note.loss = loss;
    }
    // An offset can carry a date past year 0 or 9999, which could not be written back.
    if (std::optional<Date> date = when ? ReleaseSettings::parseDate(*when) : std::nullopt;
        date && ReleaseSettings::parseDate(ReleaseSettings::dateText(*date)) == date)
        note.when = date;
    note.run = run;
    return note;
}

// Two 32-bit draws give 8 digits each, lowest four bits first: 0x1234abcd becomes "dcba4321".
std::string freshId() {
    static constexpr char hex[] = "0123456789abcdef";
    std::random_device device;
    std::string id;
    while (id.size() < 16) {
        uint32_t bits = device();
        for (int i = 0; i < 8; ++i, bits >>= 4) id += hex[bits & 15];
    }
    return id;
}

fs::path defaultFolder() { return fs::path(PictureRelease::supportFolder()) / "Recovery"; }

std::vector<Found> left(const fs::path& folder, const std::string& ownRun) {
    // Gathered before any is handled, because the loop below removes some notes from the folder
    // being listed.
    std::vector<fs::path> notes;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == noteExtension) notes.push_back(it->path());
    // A listing that broke off gives no copies at all, not a partial list.
    if (error) return {};
    std::vector<Found> found;
    for (const fs::path& notePath : notes) {
        std::optional<std::string> bytes = ReleaseFiles::read(notePath.string(), int64_t(maxNoteBytes));
        Note note = readNote(bytes ? *bytes : std::string_view{});
        // A note without a run is not held by anyone, so its copy is offered. This test comes
        // before the removal below, so another living run's note whose picture is not yet written
        // stays.
        if (note.run && *note.run != ownRun && held(folder, *note.run)) continue;
        fs::path copy = notePath;
        copy.replace_extension(copyExtension);
        struct stat st;
        if (::lstat(copy.c_str(), &st) != 0) {
            // A write that ended between note and picture leaves a note alone, which goes here.
            // Any other error leaves it, as the copy may still exist.
            if (errno == ENOENT) fs::remove(notePath, error);
            continue;
        }
        found.push_back({note.name, note.path, note.when, copy, notePath, note.loss});
    }
    // Copies without a date come first, and equal dates keep the order of the listing.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.when.value_or(ReleaseSettings::distantPast) < b.when.value_or(ReleaseSettings::distantPast);
    });
    return found;
}

void discard(const Found& found) {
    std::error_code ignored;
    // The picture goes first: a note left alone is cleared by left, while a picture without its
    // note would not be found again.
    fs::remove(found.file, ignored);
    fs::remove(found.note, ignored);
}

// Takes unfinished ".saving" files and lock files; those still locked stay, this run's own lock
// among them.
void tidy(const fs::path& folder) {
    std::vector<fs::path> leftovers;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (endsWith(name, ".saving") || endsWith(name, lockExtension)) leftovers.push_back(it->path());
    }
    for (const fs::path& path : leftovers) removeUnheld(path);
}

Run::Run(fs::path folder) : where(std::move(folder)), runId(freshId()) {
    if (!ReleaseFiles::makeFolders(where.string())) throw std::system_error(errno, std::generic_category(), "Recovery folder");
    const fs::path lockPath = where / ("." + runId + lockExtension);
    // Whoever tidies may remove a lock file between its making and its
    // locking; the lock counts only once the name still leads to it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = openNoFollow(lockPath, O_RDWR | O_CREAT, 0600);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), "Recovery lock");
        if (lockExclusive(fd, false) && namesOpenFile(lockPath, fd)) {
            // Kept open for the life of the run, because closing the descriptor gives up the lock.
            lockFd = fd;
            return;
        }
        ::close(fd);
    }
    throw std::system_error(EAGAIN, std::generic_category(), "Recovery lock");
}

Run::~Run() {
    // Unlinked while still held, so nobody takes the name for a dead run's.
    ::unlink((where / ("." + runId + lockExtension)).c_str());
    ::close(lockFd);
}

fs::path Run::copyPath(const std::string& copyId) const { return where / (copyId + copyExtension); }

fs::path Run::notePath(const std::string& copyId) const { return where / (copyId + noteExtension); }

void Run::write(const std::string& copyId, const Document& doc, Note note) const {
    // A copy that would not open again is not begun: the one before stays with its note.
    if (auto beyond = VintorFile::beyondLimits(doc)) throw ZipError::io(*beyond);
    // Repeated for each write, as the folder may have been removed since the run was made.
    if (!ReleaseFiles::makeFolders(where.string())) throw std::system_error(errno, std::generic_category(), "Recovery folder");
    note.run = runId;
    // The note comes first, so a finished picture has a note for left to find it by, already
    // stamped with the run that holds it.
    if (!ReleaseFiles::writeAtomically(notePath(copyId).string(), noteText(note)))
        throw std::system_error(EIO, std::generic_category(), "Recovery note");
    // The fastest packing: a copy is written often and read back at most once.
    VintorFile::save(doc, copyPath(copyId), 1);
}

void Run::remove(const std::string& copyId) const {
    std::error_code ignored;
    fs::remove(copyPath(copyId), ignored);
    fs::remove(notePath(copyId), ignored);
}

} // namespace vintor::Recovery
