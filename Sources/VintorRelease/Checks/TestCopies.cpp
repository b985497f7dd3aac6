// Test copies of the application for the update self-check: a release folder
// whose program does nothing, and the archives an installer comes in.

#include "VintorRelease/Checks/ReleaseChecks.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseFiles.hpp"
#include "VintorRelease/UpdateVerify.hpp"

#include "VintorPlatform/SafeFile.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace vintor::ReleaseChecks {

namespace {

namespace fs = std::filesystem;

// The system's program that does nothing and ends with status 0.
constexpr const char* copiesTrue = "/usr/bin/true";
// Far more than any build of it, so a strange file there costs little.
constexpr std::int64_t copiesMaxProgramBytes = 16 * 1024 * 1024;
// A test copy holds three entries; anything near this is not one.
constexpr std::size_t copiesMaxEntries = 1000;
constexpr std::int64_t copiesMaxPackedBytes = 64 * 1024 * 1024;

struct CopiesWriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct CopiesEntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

la_ssize_t copiesCollect(archive*, void* data, const void* buffer, size_t length) {
    auto* bytes = static_cast<std::string*>(data);
    if (bytes->size() + length > static_cast<std::size_t>(copiesMaxPackedBytes)) return -1;
    bytes->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

// One member: its path inside the archive and what lies on disk.
struct CopiesMember {
    std::string name;
    fs::path path;
};

// The folder's members below top, folders before what they hold, in name
// order; false when the folder cannot be read whole or holds too much.
bool copiesMembers(const fs::path& folder, const std::string& top, std::vector<CopiesMember>& out) {
    std::error_code ec;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    if (ec) return false;
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) {
        if (out.size() >= copiesMaxEntries) return false;
        const std::string name = top + "/" + child.filename().string();
        out.push_back({name, child});
        if (fs::is_directory(fs::symlink_status(child, ec)) && !copiesMembers(child, name, out)) return false;
    }
    return true;
}

} // namespace

std::optional<std::string> testApp(const std::string& folder, const std::string& version) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    const std::string release = ReleaseFiles::join(folder, ReleaseApp::name());
    const std::string bin = ReleaseFiles::join(release, "bin");
    if (ReleaseApp::name().empty() || !ReleaseFiles::makeFolders(bin)) return std::nullopt;

    std::optional<std::string> program = ReleaseFiles::read(copiesTrue, copiesMaxProgramBytes);
    if (!program) return std::nullopt;
    const std::string executable = ReleaseFiles::join(bin, "vintorcraft-picture");
    try {
        writeSafely(executable, program->data(), program->size(), 0755, SafeFile::Links::replace);
    } catch (const SafeFileError&) {
        return std::nullopt;
    }
    // The mask of the process must not take the execute bits away.
    if (::chmod(executable.c_str(), 0755) != 0) return std::nullopt;

    nlohmann::json info = {{"id", Updates::expectedID()}, {"name", ReleaseApp::name()}, {"version", version}};
    if (!ReleaseFiles::writeAtomically(ReleaseFiles::join(release, "info.json"), info.dump(2) + "\n"))
        return std::nullopt;
    // An unpacked download's folders are the owner's to read; so are these.
    ::chmod(release.c_str(), 0755);
    ::chmod(bin.c_str(), 0755);
    return release;
}

bool pack(const std::string& releaseFolder, const std::string& archivePath, bool zip) {
    const fs::path folder = fs::path(releaseFolder).lexically_normal();
    const std::string top = (folder.has_filename() ? folder : folder.parent_path()).filename().string();
    std::error_code ec;
    if (top.empty() || top == "." || top == ".." || !fs::is_directory(fs::symlink_status(folder, ec))) return false;
    std::vector<CopiesMember> members{{top, folder}};
    if (!copiesMembers(folder, top, members)) return false;

    std::unique_ptr<archive, CopiesWriteFree> out(archive_write_new());
    if (!out) return false;
    if (zip) {
        if (archive_write_set_format_zip(out.get()) != ARCHIVE_OK) return false;
    } else if (archive_write_set_format_pax_restricted(out.get()) != ARCHIVE_OK ||
               archive_write_add_filter_xz(out.get()) != ARCHIVE_OK) {
        return false;
    }
    std::string bytes;
    if (archive_write_open2(out.get(), &bytes, nullptr, copiesCollect, nullptr, nullptr) != ARCHIVE_OK) return false;

    for (const CopiesMember& member : members) {
        struct stat st {};
        if (::lstat(member.path.c_str(), &st) != 0) return false;
        std::unique_ptr<archive_entry, CopiesEntryFree> entry(archive_entry_new());
        if (!entry) return false;
        archive_entry_set_pathname(entry.get(), (S_ISDIR(st.st_mode) ? member.name + "/" : member.name).c_str());
        archive_entry_set_perm(entry.get(), st.st_mode & 0777);
        archive_entry_set_mtime(entry.get(), st.st_mtime, 0);
        std::string data;
        if (S_ISDIR(st.st_mode)) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
        } else if (S_ISLNK(st.st_mode)) {
            fs::path target = fs::read_symlink(member.path, ec);
            if (ec) return false;
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), target.c_str());
        } else if (S_ISREG(st.st_mode)) {
            std::optional<std::string> read = ReleaseFiles::read(member.path.string(), copiesMaxPackedBytes);
            if (!read) return false;
            data = std::move(*read);
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
        } else {
            // Devices, pipes and sockets are never part of a release.
            return false;
        }
        if (archive_write_header(out.get(), entry.get()) != ARCHIVE_OK) return false;
        if (!data.empty() && archive_write_data(out.get(), data.data(), data.size()) != static_cast<la_ssize_t>(data.size()))
            return false;
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK) return false;
    return ReleaseFiles::writeAtomically(archivePath, bytes);
}

} // namespace vintor::ReleaseChecks
