// The JPEG thumbnail a PSD or PSB file carries among its image resources.
// Kept apart from the rest of RecentThumbs (and free of Qt) so the fuzz
// target can build it on its own.

#include "VintorPicture/Shared/Files/RecentThumbs.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vintor::RecentThumbs {

namespace {

// Closes the descriptor whatever way the reading ends.
struct PsdReadFd {
    explicit PsdReadFd(const std::filesystem::path& file) : fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~PsdReadFd() {
        if (fd >= 0) ::close(fd);
    }
    PsdReadFd(const PsdReadFd&) = delete;
    PsdReadFd& operator=(const PsdReadFd&) = delete;
    int fd;
};

// Exactly count bytes at offset, or false.
bool psdReadAt(int fd, uint64_t offset, uint8_t* into, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, into + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

uint32_t psdBig32(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

} // namespace

std::optional<std::vector<uint8_t>> psdThumbnail(const std::filesystem::path& file) {
    const PsdReadFd in(file);
    if (in.fd < 0) return std::nullopt;
    uint8_t header[30];
    if (!psdReadAt(in.fd, 0, header, sizeof header)) return std::nullopt;
    // The version is not looked at: PSD and PSB share this much.
    if (std::memcmp(header, "8BPS", 4) != 0) return std::nullopt;
    const uint64_t colourData = psdBig32(header + 26);
    struct stat st;
    if (::fstat(in.fd, &st) != 0 || st.st_size < 0) return std::nullopt;
    const uint64_t length = uint64_t(st.st_size);
    if (length < colourData + 34) return std::nullopt;
    uint8_t sizeField[4];
    if (!psdReadAt(in.fd, colourData + 30, sizeField, 4)) return std::nullopt;
    const uint64_t r = psdBig32(sizeField);
    if (r < 12 || r > psdResourceLimit || colourData + 34 + r > length) return std::nullopt;
    // At most what the file holds and at most 64 MiB.
    std::vector<uint8_t> resources(r);
    if (!psdReadAt(in.fd, colourData + 34, resources.data(), resources.size())) return std::nullopt;
    const uint8_t* bytes = resources.data();
    // Offsets stay below r + 2^32 + 2: no overflow in 64 bits.
    uint64_t p = 0;
    while (p + 12 <= r && (std::memcmp(bytes + p, "8BIM", 4) == 0 || std::memcmp(bytes + p, "MeSa", 4) == 0)) {
        const unsigned id = unsigned(bytes[p + 4]) << 8 | bytes[p + 5];
        const uint64_t nameLength = bytes[p + 6];
        // The name with its length byte is padded to an even length.
        const uint64_t s = p + 7 + (nameLength | 1);
        if (s + 4 > r) return std::nullopt;
        const uint64_t z = psdBig32(bytes + s);
        const uint64_t e = s + 4 + z;
        const uint64_t next = e + z % 2;
        if (next > r + 1) return std::nullopt;
        // 1036 and the older 1033: a 28-byte header, then the JPEG.
        if ((id == 1036 || id == 1033) && z > 28 && e <= r)
            return std::vector<uint8_t>(bytes + s + 4 + 28, bytes + e);
        if (next + 12 > r) return std::nullopt;
        p = next;
    }
    return std::nullopt;
}

} // namespace vintor::RecentThumbs
