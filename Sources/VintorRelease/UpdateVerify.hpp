#pragma once

// Turning a downloaded installer into a release folder that is known to be
// the right one. The installer is a ".tar.xz" or ".zip" of one release
// folder ("bin/vintorcraft-picture" and "info.json" with "id" and
// "version"). Its feed entry carries a detached Ed25519 signature over a
// statement of product, version, size and SHA-256; that signature must hold
// against the key built into this program before a byte is unpacked.

#include "VintorRelease/UpdateError.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor::Updates {

// What the feed says of the installer; the signature covers the rest.
struct Expected {
    std::string version;
    std::int64_t size = 0;
    std::string sha256;     // 64 hex digits
    std::string signature;  // base64 of the 64-byte Ed25519 signature
};

// Bounds on what an installer may unpack to.
constexpr std::uint64_t maxArchiveEntries = 10'000;
constexpr std::uint64_t maxArchiveBytes = 4'000'000'000;
// The most an info.json may hold.
constexpr std::int64_t maxInfoBytes = 64 * 1024;

// The one text the release signer signs, byte for byte:
//
//     vintorcraft-picture-update 1\n
//     product <product>\n
//     version <version>\n
//     size <size in decimal>\n
//     sha256 <64 lower-case hex digits>\n
//
// None when a field could make two statements alike or name another folder:
// a product or version that is empty, "." or "..", or holds a control
// character or a slash, a negative size, or a digest
// that is not 64 hex digits (upper-case digits are written lower-case).
std::optional<std::string> statement(std::string_view product, std::string_view version, std::int64_t size,
                                     std::string_view sha256);

// The raw Ed25519 public key of the release signer, built in.
const std::vector<unsigned char>& builtInKey();

// The key a signature must verify with: in test mode a "VINTOR_TEST_SIGNER"
// (base64 of a raw 32-byte key) stands in for the built-in one. There is
// always a key; without one nothing is accepted.
std::vector<unsigned char> signingKey();

// The product a new version must name: "VINTOR_TEST_BUNDLE_ID" in test mode,
// otherwise the configured bundle identifier.
std::string expectedID();

// Nothing when the signature over the statement of expected verifies with
// key, otherwise the sentence that says why not.
std::optional<std::string> signatureProblem(const Expected& expected, const std::vector<unsigned char>& key);

// The work folder for a version downloaded into folder: the folder joined with
// the product's name, a space, the version and ".update".
std::string workFolder(const std::string& downloadFolder, const std::string& version);

// Unpacks the archive read from fd into folder, which must not exist yet and
// is made here; refuses absolute paths, "..", links leading out of the
// folder or written through, hard links, devices, pipes and sockets, and
// more than maxEntries entries or maxBytes bytes. Throws UpdateError; what
// was unpacked before a refusal stays for the caller to remove.
void unpack(int fd, const std::string& folder, std::uint64_t maxEntries = maxArchiveEntries,
            std::uint64_t maxBytes = maxArchiveBytes);

// Checks the signature, then the download's size and SHA-256 against the
// signed values, then unpacks it into its work folder and picks the release
// folder whose info.json names the expected id, whose version must be
// expected.version. Returns the path of the prepared release folder (the
// product's name inside the work folder). Throws UpdateError; the running
// copy is never touched.
std::string prepare(const std::string& download, const Expected& expected);

} // namespace vintor::Updates
