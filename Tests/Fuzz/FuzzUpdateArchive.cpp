// Unpacks any bytes as an update installer. Refusals must come out as
// UpdateError, and whatever was unpacked must stay inside its folder: no
// link resolving outside, no hard-linked file, nothing but files, folders
// and links.

#include "VintorRelease/Release.hpp"
#include "VintorRelease/UpdateVerify.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FuzzInput.hpp"

using namespace vintor;
namespace fs = std::filesystem;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzUpdateArchive", what); }

const fs::path& workPath() {
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() / ("fuzz-update-" + std::to_string(::getpid()));
        fs::create_directories(p);
        // The refusals' log goes here, not into a shared folder.
        ReleaseApp::configure("Vintorcraft Picture", "1.0", "com.vintorcraft.picture", "", (p / "data").string(), false);
        return p;
    }();
    // Registered after path is made, so it runs before path is destroyed: the
    // fuzzer ends through exit, and its folder goes with it.
    static const int cleanup = std::atexit([] {
        std::error_code ignored;
        fs::remove_all(workPath(), ignored);
    });
    (void)cleanup;
    return path;
}

bool inside(const fs::path& root, const fs::path& path) {
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    return true;
}

// Small bounds keep each input's cost low; the logic is the same.
constexpr std::uint64_t fuzzEntries = 200;
constexpr std::uint64_t fuzzBytes = 8 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& work = workPath();
    const fs::path input = work / "input";
    const fs::path out = work / "out";
    std::error_code ec;
    fs::remove_all(out, ec);
    fuzz::writeInput(input, data, size, "FuzzUpdateArchive");
    int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    check(fd >= 0, "input opens");
    bool accepted = false;
    try {
        Updates::unpack(fd, out.string(), fuzzEntries, fuzzBytes);
        accepted = true;
    } catch (const UpdateError& error) {
        check(!error.message.empty() && error.message.back() == '.', "a whole sentence");
    }
    ::close(fd);
    if (fs::exists(out)) {
        const fs::path root = fs::canonical(out);
        std::uint64_t entries = 0;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            ++entries;
            struct stat st {};
            check(::lstat(it->path().c_str(), &st) == 0, "entry can be read");
            check(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode), "only files, folders and links");
            check(!S_ISREG(st.st_mode) || st.st_nlink == 1, "no hard links");
            check(!(st.st_mode & (S_ISUID | S_ISGID)), "no set-id bits");
            // A refused archive may leave the link that was refused behind;
            // an accepted one holds none that points out.
            if (accepted && S_ISLNK(st.st_mode)) {
                std::error_code linkError;
                fs::path real = fs::weakly_canonical(it->path(), linkError);
                check(!linkError && inside(root, real), "links stay inside");
            }
        }
        check(entries <= fuzzEntries, "entry bound");
        fs::remove_all(out, ec);
    }
    return 0;
}
