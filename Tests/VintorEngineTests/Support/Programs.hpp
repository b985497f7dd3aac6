#pragma once

// What tests that run another program share: finding it on PATH, and a
// private folder for the files handed to it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace testfiles {

// A program on PATH, or empty.
inline std::filesystem::path onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty()) continue;
        const std::filesystem::path p = std::filesystem::path(folder) / name;
        if (::access(p.c_str(), X_OK) == 0 && !std::filesystem::is_directory(p)) return p;
    }
    return {};
}

// A private folder of its own (mkdtemp) under the system's temporary folder,
// removed with everything in it when dropped.
class Scratch {
public:
    explicit Scratch(const std::string& stem = "vintor") {
        std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) dir = pattern;
    }
    ~Scratch() { remove(); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // A new empty file in the folder, open for writing; -1 when none could be made.
    int make(const char* stem, std::filesystem::path& made) const {
        std::string pattern = (dir / (std::string(stem) + "-XXXXXX")).string();
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0) made = pattern;
        return fd;
    }

    // A new file of the bytes; never one that was there.
    std::filesystem::path file(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = dir / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0) << path;
        if (fd < 0) return path;
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fd);
        return path;
    }

    // Removes the folder now, for a death test's child, which leaves through
    // _Exit and so runs no destructor.
    void remove() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
        dir.clear();
    }

    std::filesystem::path dir;
};

} // namespace testfiles
