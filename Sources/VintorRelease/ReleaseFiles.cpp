/*
 * Reads and writes whole files, creates folders, and shapes text for JSON, size limits and time
 * stamps. File errors come back as false or as no value, and writeAtomically turns the safe
 * writer's SafeFileError into false for its callers. The functions share no state, so they need no
 * set order; only the files themselves are shared. jsonString relies on sequenceLength to step
 * through text one whole character at a time.
 */
#include "VintorRelease/ReleaseFiles.hpp"

#include "VintorPlatform/SafeFile.hpp"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vintor::ReleaseFiles {

// An empty folder gives the bare name; adding the slash would turn it into a path at the root.
std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    // Something already at the path settles the answer: true for a folder, false for a file.
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Make each missing ancestor in turn; another process making one at the
    // same time is no failure.
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        // For "/a/b/c" the parts are "/a", "/a/b" and "/a/b/c"; the search starts at 1 to step
        // over the leading slash. On the last pass slash is npos and substr gives the whole path.
        std::string part = path.substr(0, slash);
        // A part ending in a slash comes from a doubled or trailing slash and was already handled
        // without it.
        if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos) break;
    }
    // EEXIST is also what mkdir reports when a file has the name, so the final check asks for a
    // folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> read(const std::string& path, std::int64_t maxBytes) {
    // Not blocking: a pipe put where the file was must not hang the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> result;
    struct stat st {};
    // The size is checked before the buffer is allocated, so an oversized file costs no memory. An
    // empty file gives an empty string, which differs from no value.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && st.st_size <= maxBytes) {
        std::string bytes(std::size_t(st.st_size), '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
            // An interrupted read moved nothing, so the same offset is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) { failed = true; break; }
            if (n == 0) break;  // the file shrank meanwhile
            done += std::size_t(n);
        }
        if (!failed) {
            bytes.resize(done);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure so that the loop cannot spin without progress. Some of the bytes
        // may already be in the file by then.
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

bool writeAtomically(const std::string& path, std::string_view bytes) {
    try {
        // Like the reader, the writer never goes where a link planted at the path leads.
        writeSafely(path, bytes.data(), bytes.size(), 0600, SafeFile::Links::replace);
    } catch (const SafeFileError&) {
        return false;
    }
    return true;
}

namespace {

// Length of the valid UTF-8 sequence at i, or 0.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    // A position past the end reads as 0 and cont refuses it, so a sequence cut off by the end of
    // the text is invalid: E2 80 A6 gives 3, E2 80 alone gives 0.
    auto byte = [&](std::size_t k) { return k < s.size() ? (unsigned char)s[k] : 0u; };
    auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
        unsigned b = byte(k);
        return k < s.size() && b >= lo && b <= hi;
    };
    unsigned b0 = byte(i);
    if (b0 < 0x80) return 1;
    // Lead bytes C0 and C1 are left out because they could only encode ASCII in two bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
        // be a surrogate.
        unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
        // U+10FFFF.
        unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

} // namespace

std::string jsonString(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = (unsigned char)text[i];
        std::size_t n = sequenceLength(text, i);
        // Only one byte is skipped, so reading picks up again at the next possible start. E2 80 at
        // the end of the text therefore becomes two replacement characters.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(text.substr(i, n));
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
        i += n;
    }
    out += '"';
    return out;
}

std::string cut(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // Bytes of the form 10xxxxxx continue a character, so end moves back to that character's first
    // byte and drops it whole: "a" plus a two-byte letter, cut at 2, keeps "a". The ellipsis adds
    // three bytes on top of maxBytes.
    std::size_t end = maxBytes;
    while (end > 0 && ((unsigned char)text[end] & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "\xE2\x80\xA6";
}

// The width is a minimum: 7 at width 2 gives "07", while 1234 at width 2 stays as it is. The
// buffer holds any 64-bit value with its sign.
std::string digits(std::int64_t value, int width) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("0");
    if (int(text.size()) < width) text.insert(0, std::size_t(width) - text.size(), '0');
    return text;
}

// One flat pass without recursion, so deep input uses no stack here. Both bracket kinds share one
// count and are not matched up; malformed text is left for the parser to refuse.
bool nestsDeeper(const std::string& text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace vintor::ReleaseFiles
