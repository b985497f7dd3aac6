/*
 * Turns a downloaded archive into a release folder ready to be installed, or throws UpdateError
 * with the sentence to show. prepare drives the work: signatureProblem rebuilds the signed text
 * through statement and verifies it, then the file's size and digest are held against those signed
 * values, then unpack writes the entries below a fresh work folder. The order matters, because the
 * expected size and digest mean nothing until the signature over them holds. One descriptor serves
 * the size check, the digest and the unpacking, so a file swapped in at the path later isn't read.
 */
#include "VintorRelease/UpdateVerify.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorBase/Base64.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseFiles.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vintor::Updates {

namespace {

namespace fs = std::filesystem;

// The release signer's public key. Only its private half can sign an update.
constexpr std::array<unsigned char, 32> verifyReleaseKey = {
    0x16, 0x8f, 0x27, 0x62, 0xbb, 0x41, 0x7e, 0x4d, 0xf2, 0x5f, 0x82, 0xa2, 0x99, 0x8d, 0x73, 0xb0,
    0xab, 0xb3, 0x47, 0xa0, 0x92, 0xa3, 0x5d, 0xf6, 0x8e, 0x26, 0x2c, 0x57, 0x82, 0x99, 0x33, 0xd6};

// The same text as releaseProgram in UpdateInstall.hpp; the two must change together, or a folder
// accepted here would no longer match what the relaunch runs.
constexpr const char* verifyProgram = "bin/vintorcraft-picture";
constexpr int verifyInfoDepth = 64;
// Serves both as the digest's read buffer and as the block size libarchive reads with.
constexpr std::size_t verifyChunk = 64 * 1024;

// A function rather than a constant like changedOnTheWay, so the product's name is asked for when
// the sentence is needed and not during static initialization.
std::string notHeld() { return "The download doesn't hold " + ReleaseApp::name() + ", so nothing was installed."; }

// Throws without exception, so the checks in unpack can call it as a plain statement and go on
// knowing the entry passed.
[[noreturn]] void refuseEntry(const std::string& what) {
    throw UpdateError("The download holds " + what + ", so nothing was installed.");
}

const std::string changedOnTheWay =
    "The new version isn't validly signed (it may have been changed on the way), so it wasn't installed.";

// "10,000"
std::string verifyThousands(std::uint64_t value) {
    // A comma goes in wherever the digits still to come are a multiple of three: in "10000" that
    // is at i = 2 with three left, giving "10,000". The test on i keeps "100" from starting with a
    // comma.
    std::string digits = std::to_string(value), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Uses a larger unit just for exact multiples, so the limit shown is never rounded: 4,000,000,000
// gives "4 GB", 1,500,000,000 gives "1,500 MB" and 1,500 gives "1,500 bytes". Zero falls through
// to "0 bytes".
std::string verifyAmount(std::uint64_t bytes) {
    if (bytes >= 1'000'000'000 && bytes % 1'000'000'000 == 0) return verifyThousands(bytes / 1'000'000'000) + " GB";
    if (bytes >= 1'000'000 && bytes % 1'000'000 == 0) return verifyThousands(bytes / 1'000'000) + " MB";
    return verifyThousands(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// 64 digits are the 32 bytes of a SHA-256. Both cases pass here, so whoever compares or signs the
// digest has to lower it first, as statement and prepare do.
bool verifyHex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Refusing control characters keeps a line break out of the signed text, where it could pass for
// the start of another field. The cast matters where char is signed: without it, bytes of UTF-8
// letters would be negative and count as below 0x20.
bool verifyPlainField(std::string_view text) {
    // No slash either: the version names the work folder.
    return !text.empty() && text != "." && text != ".." && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '/';
           });
}

// These four deleters let unique_ptr free the C handles, so the many throws and early returns
// below need no clean-up of their own.
struct ArchiveReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The path's components with "." and empty ones dropped; none when one is "..".
std::optional<std::vector<std::string>> verifyComponents(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound is inclusive so that the piece after a final slash, or an empty path, is still
    // looked at and dropped as empty. "./app//bin/" gives "app" and "bin"; "./" gives an empty
    // list, which unpack takes for the folder itself.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

// Joins the first count parts, which must not exceed parts.size(): "a", "b", "c" with count 2
// gives "a/b". Since parts carry no "." or empty pieces, two spellings of a path come out alike
// and can be looked up in the set of links.
std::string verifyJoined(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out;
}

// Whether a relative link target, read from the link's own folder at the
// given depth below the root, stays inside the root on paper.
bool verifyTargetInside(std::string_view target, std::size_t depth) {
    if (target.empty() || target.front() == '/') return false;
    // The level is checked after each step up, not just at the end. From depth 2, "../../b" goes
    // 1, 0, 1 and passes; "../../../b" reaches -1 and fails, even if later parts would lead back
    // in.
    std::int64_t level = static_cast<std::int64_t>(depth);
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string_view::npos) end = target.size();
        std::string_view part = target.substr(start, end - start);
        if (part == "..") {
            if (--level < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++level;
        }
        start = end + 1;
    }
    return true;
}

// Compares whole components rather than text, so "/x/archive2" isn't within "/x/archive". Both
// paths must already be resolved, since ".." and links are not followed here.
bool verifyWithin(const fs::path& root, const fs::path& path) {
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    return true;
}

// "id" and "version" of a release folder's info.json; none when it is not
// a readable object.
std::optional<std::pair<std::string, std::string>> verifyInfo(const std::string& folder) {
    std::optional<std::string> text = ReleaseFiles::read(ReleaseFiles::join(folder, "info.json"), maxInfoBytes);
    // The nesting is measured on the raw text, before the parser builds anything from it.
    if (!text || ReleaseFiles::nestsDeeper(*text, verifyInfoDepth)) return std::nullopt;
    // With exceptions turned off, broken JSON yields a discarded value, which the is_object test
    // then rejects.
    nlohmann::json info = nlohmann::json::parse(*text, nullptr, false);
    if (!info.is_object()) return std::nullopt;
    auto field = [&](const char* key) {
        auto it = info.find(key);
        // A missing field and one that isn't a string both become empty text. An empty version is
        // later reported as "of no version".
        return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    return std::make_pair(field("id"), field("version"));
}

// lstat doesn't follow a link, so a link to a folder is not accepted as a release folder;
// verifyIsProgram treats the program file the same way.
bool verifyIsDir(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool verifyIsProgram(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

// The SHA-256 of the whole file in lower-case hex, read from its start.
std::optional<std::string> verifyDigest(int fd) {
    std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<unsigned char> buffer(verifyChunk);
    off_t offset = 0;
    for (;;) {
        // pread takes its own offset and leaves the descriptor's position alone. A read cut short
        // by a signal is repeated at the same offset, and a short read just advances by what
        // arrived.
        ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) return std::nullopt;
        offset += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

} // namespace

std::optional<std::string> statement(std::string_view product, std::string_view version, std::int64_t size,
                                     std::string_view sha256) {
    // Sole gate for the fields: prepare relies on it when it builds a folder name from the
    // version, since signatureProblem passes no version that fails here.
    if (!verifyPlainField(product) || !verifyPlainField(version) || size < 0 || !verifyHex(sha256)) return std::nullopt;
    std::string text = "vintorcraft-picture-update 1\n";
    text += "product ";
    text += product;
    text += "\nversion ";
    text += version;
    text += "\nsize " + std::to_string(size);
    text += "\nsha256 " + asciiLower(sha256) + "\n";
    return text;
}

const std::vector<unsigned char>& builtInKey() {
    // Copied once into a vector, so the built-in key and a test key have the same type and the
    // returned reference stays valid.
    static const std::vector<unsigned char> key(verifyReleaseKey.begin(), verifyReleaseKey.end());
    return key;
}

std::vector<unsigned char> signingKey() {
    if (std::optional<std::string> test = ReleaseApp::testEnv("VINTOR_TEST_SIGNER")) {
        // A test key that cannot be read leaves no key, so nothing passes.
        std::optional<std::vector<unsigned char>> key = canonicalUnbase64(*test);
        // The empty key is stopped by the length check in signatureProblem, so a bad test value
        // doesn't fall back to the built-in key.
        return key ? *key : std::vector<unsigned char>();
    }
    return builtInKey();
}

std::string expectedID() {
    std::optional<std::string> test = ReleaseApp::testEnv("VINTOR_TEST_BUNDLE_ID");
    return test ? *test : ReleaseApp::bundleID();
}

// Each failure before the verification itself has its own sentence, so an unsigned entry, a
// damaged signature and a check that couldn't run are told apart. A result of none is the sole
// sign of success.
std::optional<std::string> signatureProblem(const Expected& expected, const std::vector<unsigned char>& key) {
    const std::string cannotCheck = "The new version's signature couldn't be checked, so it wasn't installed.";
    if (key.size() != 32) return cannotCheck;
    if (expected.signature.empty()) return "The new version isn't signed, so it wasn't installed.";
    std::optional<std::vector<unsigned char>> signature = canonicalUnbase64(expected.signature);
    if (!signature || signature->size() != 64) return "The new version's signature is damaged, so it wasn't installed.";
    std::optional<std::string> text = statement(expectedID(), expected.version, expected.size, expected.sha256);
    if (!text) return cannotCheck;
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
    // The digest argument must be null for Ed25519, which does its own hashing; naming one makes
    // OpenSSL refuse.
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return cannotCheck;
    // Ed25519 takes the message whole; the digest inside it binds the archive.
    int verdict = EVP_DigestVerify(ctx.get(), signature->data(), signature->size(),
                                   reinterpret_cast<const unsigned char*>(text->data()), text->size());
    // EVP_DigestVerify answers 1 for a match and 0 or a negative number otherwise, so the test is
    // against 1 and not for truth.
    if (verdict != 1) return "The new version isn't signed by Vintorcraft, so it wasn't installed.";
    return std::nullopt;
}

std::string workFolder(const std::string& downloadFolder, const std::string& version) {
    return ReleaseFiles::join(downloadFolder, ReleaseApp::name() + " " + version + ".update");
}

void unpack(int fd, const std::string& folder, std::uint64_t maxEntries, std::uint64_t maxBytes) {
    fs::path parent = fs::path(folder).parent_path();
    const std::string cannotMake = "The update couldn't be unpacked in " + parent.string() + ".";
    // mkdir fails when the name already exists, so unpacking starts in an empty folder that other
    // users can't enter.
    if (::mkdir(folder.c_str(), 0700) != 0) throw UpdateError(cannotMake);
    // Every entry is written by its full path below the real root, so no link
    // above the root can move it; libarchive then refuses any link within.
    std::error_code ec;
    fs::path root = fs::canonical(folder, ec);
    if (ec) throw UpdateError(cannotMake);

    std::unique_ptr<archive, ArchiveReadFree> in(archive_read_new());
    std::unique_ptr<archive, ArchiveWriteFree> out(archive_write_disk_new());
    if (!in || !out) throw UpdateError(notHeld());
    archive_read_support_format_tar(in.get());
    archive_read_support_format_zip(in.get());
    archive_read_support_filter_xz(in.get());
    // Absolute names are not forbidden to the writer, because each entry is handed over with the
    // root in front; absolute names from the archive are refused in the loop instead.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                  ARCHIVE_EXTRACT_NO_OVERWRITE);
    // archive_read_open_fd reads from the current position, so the descriptor is rewound whatever
    // the caller did with it.
    if (::lseek(fd, 0, SEEK_SET) != 0 || archive_read_open_fd(in.get(), fd, verifyChunk) != ARCHIVE_OK)
        throw UpdateError(notHeld());
    // The library's reason goes to the log and the user gets the general sentence. It throws in
    // every case, so nothing after a call to it runs.
    auto damaged = [&](archive* a) {
        const char* why = archive_error_string(a);
        ReleaseApp::log(std::string("An update could not be unpacked: ") + (why ? why : "unknown error"));
        throw UpdateError(notHeld());
    };

    std::uint64_t entries = 0, bytes = 0;
    // Paths of the links accepted so far, relative to the root and in the form verifyJoined gives.
    std::set<std::string> links;
    for (;;) {
        archive_entry* entry = nullptr;
        int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        // A warning while reading is tolerated, and ARCHIVE_FAILED and ARCHIVE_FATAL rank below
        // it. The writing calls further down demand ARCHIVE_OK.
        if (r < ARCHIVE_WARN) damaged(in.get());
        // Counted before the entry is looked at, so "./" counts too: with the default limit the
        // 10,000th entry passes and the next is refused.
        if (++entries > maxEntries) refuseEntry("more than " + verifyThousands(maxEntries) + " entries");

        const char* name = archive_entry_pathname(entry);
        if (!name || !*name) damaged(in.get());
        if (name[0] == '/') refuseEntry("an entry with an absolute path");
        std::optional<std::vector<std::string>> parts = verifyComponents(name);
        if (!parts) refuseEntry("an entry whose path leads out of its folder");
        if (archive_entry_hardlink(entry)) refuseEntry("a hard link");
        mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFCHR || type == AE_IFBLK) refuseEntry("a device");
        if (type == AE_IFIFO) refuseEntry("a named pipe");
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) refuseEntry("an entry of an unknown kind");
        if (parts->empty()) {
            // "./": the folder itself.
            if (type != AE_IFDIR) damaged(in.get());
            continue;
        }
        // Runs up to the full path, so an entry that reuses a link's own name is refused as well.
        // After a link "a/b", the entry "a/b/c" is tried as "a", then "a/b", and stops there.
        for (std::size_t n = 1; n <= parts->size(); ++n)
            if (links.count(verifyJoined(*parts, n))) refuseEntry("an entry placed through a link");
        std::string relative = verifyJoined(*parts, parts->size());
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            // The target is read from the folder holding the link, hence one less than the number
            // of parts: "app/lib/x" starts at depth 2.
            if (!target || !verifyTargetInside(target, parts->size() - 1)) refuseEntry("a link that leads out of its folder");
            links.insert(relative);
        }
        // An early refusal from the declared size, before anything of the entry is written. The
        // size may be unset, so the blocks are counted below regardless. bytes never passes
        // maxBytes, so the subtraction can't wrap, whereas a sum might.
        if (type == AE_IFREG && archive_entry_size_is_set(entry)) {
            la_int64_t size = archive_entry_size(entry);
            if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes - bytes)
                throw UpdateError("The download unpacks to more than " + verifyAmount(maxBytes) + ", so nothing was installed.");
        }
        // Our own files: the owner may always read and change them, and no
        // set-user or set-group bit survives.
        mode_t perm = archive_entry_perm(entry) & 0777;
        // A file marked 04555 becomes 0555 through the mask and 0755 here.
        archive_entry_set_perm(entry, perm | (type == AE_IFDIR ? 0700 : 0600));
        // Replaces the name held by the entry, so the earlier name pointer must not be used past
        // this point; parts and relative are copies.
        archive_entry_set_pathname(entry, (root / relative).c_str());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK) damaged(out.get());
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            std::uint64_t entryEnd = 0;
            for (;;) {
                r = archive_read_data_block(in.get(), &block, &size, &offset);
                if (r == ARCHIVE_EOF) break;
                // A negative offset has to be caught before the cast below, which would turn it
                // into a huge number.
                if (r < ARCHIVE_WARN || offset < 0) damaged(in.get());
                // A sparse entry counts as long as its last byte's offset.
                std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
                if (end > entryEnd) {
                    if (end - entryEnd > maxBytes - bytes)
                        throw UpdateError("The download unpacks to more than " + verifyAmount(maxBytes) +
                                          ", so nothing was installed.");
                    // Just the growth is added. A first block of 512 bytes at offset 1,000,000
                    // adds 1,000,512, and a later block that ends before that adds nothing.
                    bytes += end - entryEnd;
                    entryEnd = end;
                }
                if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) damaged(out.get());
            }
        }
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) damaged(out.get());
    }
    // The writer puts off some work on folders, such as their final permissions, until it is
    // closed, so a failure here counts like any other.
    if (archive_write_close(out.get()) != ARCHIVE_OK) damaged(out.get());

    // On paper each link stayed inside; through the links made before it, one
    // may still climb out. Resolve each on disk.
    for (const std::string& link : links) {
        // Take "a/up" pointing to ".." and "x" pointing to "a/up/..": on paper x ends at "a", but
        // on disk "a/up" is the root, so x resolves to the root's parent and is refused. This has
        // to wait until the entries it passes through exist.
        fs::path real = fs::weakly_canonical(root / link, ec);
        if (ec || !verifyWithin(root, real)) refuseEntry("a link that leads out of its folder");
    }
}

std::string prepare(const std::string& download, const Expected& expected) {
    if (std::optional<std::string> problem = signatureProblem(expected, signingKey())) throw UpdateError(*problem);

    const std::string unreadable = "The new version couldn't be read, so it wasn't installed.";
    // O_NOFOLLOW makes the open fail when the download itself is a link.
    int fd = ::open(download.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw UpdateError(unreadable);
    // Closes the descriptor on each way out, including the throws from unpack.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw UpdateError(unreadable);
    // The signature names the size and digest; the bytes unpacked below are
    // read through this same descriptor.
    if (st.st_size != expected.size) throw UpdateError(changedOnTheWay);
    std::optional<std::string> digest = verifyDigest(fd);
    if (!digest) throw UpdateError(unreadable);
    if (*digest != asciiLower(expected.sha256)) throw UpdateError(changedOnTheWay);

    std::string downloadFolder = fs::path(download).parent_path().string();
    std::string work = workFolder(downloadFolder, expected.version);
    std::error_code ec;
    // Clears what an earlier attempt at this version left. Its error is ignored because the mkdir
    // below fails if the folder is still there.
    fs::remove_all(work, ec);
    if (::mkdir(work.c_str(), 0700) != 0) throw UpdateError("The update couldn't be unpacked in " + downloadFolder + ".");
    // A folder of its own keeps the archive's names apart from the result, which is placed beside
    // it in work.
    std::string unpacked = ReleaseFiles::join(work, "archive");
    unpack(fd, unpacked);

    std::vector<std::string> names;
    // If the folder can't be listed, the loop has nothing to visit and the download ends up
    // reported as not holding the product.
    for (const auto& item : fs::directory_iterator(unpacked, ec)) {
        std::string name = item.path().filename().string();
        if (!name.empty() && name[0] != '.') names.push_back(name);
    }
    // Directory order is unspecified; sorting makes the choice the same each time when several
    // folders would do.
    std::sort(names.begin(), names.end());
    const std::string id = expectedID();
    std::optional<std::string> found;
    std::string version;
    for (const std::string& name : names) {
        std::string candidate = ReleaseFiles::join(unpacked, name);
        if (!verifyIsDir(candidate) || !verifyIsProgram(ReleaseFiles::join(candidate, verifyProgram))) continue;
        std::optional<std::pair<std::string, std::string>> info = verifyInfo(candidate);
        // The version is deliberately not part of the choice: the first folder with the right id
        // is taken, and a wrong version is then reported instead of being skipped.
        if (!info || info->first != id) continue;
        found = candidate;
        version = info->second;
        break;
    }
    if (!found) throw UpdateError(notHeld());
    // The signature vouches for the version the feed names; this holds the archive's own info.json
    // to it, so a signed entry for one version can't deliver a folder that calls itself another.
    if (version != expected.version)
        throw UpdateError("The download holds " + ReleaseApp::name() + " " + (version.empty() ? "of no version" : version) +
                          ", not " + expected.version + ", so it wasn't installed.");
    std::string result = ReleaseFiles::join(work, ReleaseApp::name());
    // Must come before the removal below, as the found folder still lies inside unpacked. Both
    // names are within work, so this is a plain move without copying.
    if (::rename(found->c_str(), result.c_str()) != 0) throw UpdateError(notHeld());
    // A failure to remove the rest is ignored, since the prepared folder is already in its place.
    fs::remove_all(unpacked, ec);
    return result;
}

} // namespace vintor::Updates
