// Checking and unpacking a downloaded installer: the signed statement, the
// signature against the built-in or test key, the archive's digest, hostile
// archive entries and the release folder's id and version.

#include "VintorRelease/Release.hpp"
#include "VintorRelease/UpdateVerify.hpp"
#include "TestSigner.hpp"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace vintor;
namespace fs = std::filesystem;

namespace updateverifytests {

using testsigner::base64Of;
using testsigner::readWhole;
using testsigner::sha256Of;
using testsigner::Signer;

// One entry of a test archive.
struct Member {
    // The defaults let a test list only what matters: a file gives path, type and data, a link
    // passes empty data and then its target.
    Member(std::string path_, mode_t type_ = AE_IFREG, std::string data_ = {}, std::string link_ = {}, bool hard_ = false)
        : path(std::move(path_)), type(type_), data(std::move(data_)), link(std::move(link_)), hard(hard_) {}
    // Goes into the archive exactly as written, with leading slashes and ".." left in, so hostile
    // paths can be made. Folders end in a slash.
    std::string path;
    mode_t type = AE_IFREG;
    std::string data;
    std::string link;  // a symbolic link's target
    bool hard = false;  // link names a hard link's target
};

enum class Packing { tarXz, zip };

void packInto(const fs::path& file, const std::vector<Member>& members, Packing packing = Packing::tarXz) {
    // Frees the writer on every way out, including the early return of a failed ASSERT.
    std::unique_ptr<archive, int (*)(archive*)> out(archive_write_new(), archive_write_free);
    if (packing == Packing::zip) {
        // Zip compresses inside its own format, while tar below needs xz added as a separate
        // filter.
        archive_write_set_format_zip(out.get());
    } else {
        archive_write_set_format_pax_restricted(out.get());
        archive_write_add_filter_xz(out.get());
    }
    ASSERT_EQ(archive_write_open_filename(out.get(), file.c_str()), ARCHIVE_OK);
    for (const Member& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.path.c_str());
        // A hard link carries no data of its own: it is an ordinary file entry that names an
        // earlier path, so neither size nor symlink target is set.
        if (member.hard) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, member.link.c_str());
        } else {
            archive_entry_set_filetype(entry, member.type);
            // Folders and paths with "bin/" in them get the execute bits:
            // release/bin/vintorcraft-picture becomes 0755 and release/info.json 0644.
            archive_entry_set_perm(entry, member.type == AE_IFDIR || member.path.find("bin/") != std::string::npos ? 0755 : 0644);
            if (member.type == AE_IFLNK) archive_entry_set_symlink(entry, member.link.c_str());
            if (member.type == AE_IFCHR) archive_entry_set_rdev(entry, ::makedev(1, 3));
            // The size stands in the header, ahead of the data, so it must be known before the
            // header is written.
            if (member.type == AE_IFREG) archive_entry_set_size(entry, static_cast<la_int64_t>(member.data.size()));
        }
        ASSERT_EQ(archive_write_header(out.get(), entry), ARCHIVE_OK) << member.path;
        if (!member.data.empty()) archive_write_data(out.get(), member.data.data(), member.data.size());
        archive_entry_free(entry);
    }
    // Closing writes what is still buffered and the archive's end. Size and digest may be taken
    // only after this, or they would describe an unfinished file.
    ASSERT_EQ(archive_write_close(out.get()), ARCHIVE_OK);
}

// The order matters to callers, since one test removes the program by its position, index 2. An
// empty version leaves the field out altogether, and top may be a path such as "outer/release".
std::vector<Member> releaseFolder(const std::string& id, const std::string& version, const std::string& top = "release") {
    std::string info = "{\"id\": \"" + id + "\"" + (version.empty() ? "" : ", \"version\": \"" + version + "\"") + "}";
    return {{top + "/", AE_IFDIR},
            {top + "/bin/", AE_IFDIR},
            {top + "/bin/vintorcraft-picture", AE_IFREG, "#!/bin/sh\nexit 0\n"},
            {top + "/info.json", AE_IFREG, info}};
}

const std::string productID = "com.vintorcraft.picture";

// Runs in test mode with signer's public key as the accepted one, so whatever signer signs passes
// and a test can spoil one thing at a time. Tests that need the built-in key undo part of this
// setup themselves.
class UpdateVerify : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vintor-update-verify-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_NE(signer.key, nullptr);
        configure(true);
        ReleaseApp::setTest("VINTOR_TEST_SIGNER", signer.publicBase64());
    }
    void TearDown() override {
        ReleaseApp::clearTests();
        ReleaseApp::configure("", "", "", "", "/tmp", false);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void configure(bool testMode) {
        ReleaseApp::configure("Vintorcraft Picture", "1.0", productID, "https://example.org/feed.json",
                              (dir / "data").string(), testMode);
    }
    // The feed's entry for the file as it is now, signed by signer.
    Updates::Expected signedFor(const fs::path& file, const std::string& version, const Signer& by) {
        // Size and digest are measured from the file at this moment. Changing the file afterwards
        // breaks the match while the signature stays valid.
        Updates::Expected expected{version, static_cast<std::int64_t>(fs::file_size(file)), sha256Of(file), ""};
        // The signature covers the other three fields and the id, so they are filled in first.
        // statement() gives nothing for fields it refuses, so callers must pass a version it
        // accepts before the result is dereferenced.
        expected.signature = by.sign(*Updates::statement(productID, version, expected.size, expected.sha256));
        return expected;
    }
    // Gives the user's message for a refusal. Where the prepared folder ends up is left to the
    // test that checks the returned path.
    std::string prepareMessage(const fs::path& file, const Updates::Expected& expected) {
        try {
            Updates::prepare(file.string(), expected);
        } catch (const UpdateError& error) {
            return error.message;
        }
        return "prepared";
    }
    // The message unpacking gives, or "unpacked".
    std::string unpackMessage(const std::vector<Member>& members, std::uint64_t entries = Updates::maxArchiveEntries,
                              std::uint64_t bytes = Updates::maxArchiveBytes) {
        fs::path file = dir / "members.tar.xz";
        packInto(file, members);
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        // An EXPECT, because ASSERT returns without a value and can't be used in a function that
        // returns a string.
        EXPECT_GE(fd, 0);
        std::string message = "unpacked";
        try {
            // Nothing empties "out" here, so a test that unpacks more than once removes it between
            // calls, or entries of one archive would meet those of the last.
            Updates::unpack(fd, (dir / "out").string(), entries, bytes);
        } catch (const UpdateError& error) {
            message = error.message;
        }
        ::close(fd);
        return message;
    }

    fs::path dir;
    Signer signer;
};

TEST_F(UpdateVerify, TheStatementIsOneExactTextAndRefusesFieldsThatCouldBlurIt) {
    // Given in capitals and expected in small letters, so one digest has one text whichever way
    // the feed spells it.
    const std::string digest(64, 'A');
    EXPECT_EQ(Updates::statement("com.vintorcraft.picture", "1.60", 12345, digest),
              "vintorcraft-picture-update 1\nproduct com.vintorcraft.picture\nversion 1.60\nsize 12345\nsha256 " +
                  std::string(64, 'a') + "\n");
    EXPECT_FALSE(Updates::statement("", "1.60", 1, digest));
    EXPECT_FALSE(Updates::statement("id", "", 1, digest));
    // A line break would let the version bring in a "size 9" line of its own, so two different
    // sets of fields could yield the same text.
    EXPECT_FALSE(Updates::statement("id", "1.60\nsize 9", 1, digest));
    // The version also becomes part of the work folder's name, where a slash or ".." would point
    // somewhere else.
    EXPECT_FALSE(Updates::statement("id", "../1.60", 1, digest));
    EXPECT_FALSE(Updates::statement("id", "..", 1, digest));
    EXPECT_FALSE(Updates::statement("id", "1.60", -1, digest));
    EXPECT_FALSE(Updates::statement("id", "1.60", 1, std::string(63, 'a')));
    // Has the right length of 64 but ends in a letter that is no hex digit, so length alone isn't
    // enough.
    EXPECT_FALSE(Updates::statement("id", "1.60", 1, std::string(63, 'a') + "g"));
}

TEST_F(UpdateVerify, OnlyASignatureByTheKeyOverTheExactStatementHolds) {
    fs::path file = dir / "Vintorcraft Picture 1.60.tar.xz";
    packInto(file, releaseFolder(productID, "1.60"));
    const Updates::Expected good = signedFor(file, "1.60", signer);
    const std::vector<unsigned char> key = Updates::signingKey();
    EXPECT_EQ(Updates::signatureProblem(good, key), std::nullopt);

    const std::string notOurs = "The new version isn't signed by Vintorcraft, so it wasn't installed.";
    Signer other;
    Updates::Expected otherKey = signedFor(file, "1.60", other);
    // The copies keep the good signature and change one signed field each, which shows that
    // version, size and digest are all covered by it.
    Updates::Expected otherVersion = good, otherSize = good, otherDigest = good;
    otherVersion.version = "1.61";
    otherSize.size += 1;
    otherDigest.sha256[0] = otherDigest.sha256[0] == '0' ? '1' : '0';
    Updates::Expected missing = good, badBase64 = good, short64 = good, flipped = good;
    missing.signature.clear();
    // The asterisk isn't in the base64 alphabet, so this fails while decoding and gets the message
    // about damage.
    badBase64.signature[3] = '*';
    // 80 characters decode to 60 bytes and "AAA=" to two more. This is proper base64 of 62 bytes,
    // so the length check has to reject it.
    short64.signature = good.signature.substr(0, 80) + "AAA=";
    // Still proper base64 of the right length, so it gets as far as the verification and fails
    // there.
    flipped.signature[10] = flipped.signature[10] == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        Updates::Expected expected;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"another key", otherKey, notOurs},
        {"another version", otherVersion, notOurs},
        {"another size", otherSize, notOurs},
        {"another digest", otherDigest, notOurs},
        {"a changed signature", flipped, notOurs},
        {"no signature", missing, "The new version isn't signed, so it wasn't installed."},
        {"bad base64", badBase64, "The new version's signature is damaged, so it wasn't installed."},
        {"too short", short64, "The new version's signature is damaged, so it wasn't installed."},
    };
    for (const Case& c : cases) {
        // The altered size and digest no longer describe the file either, yet the expected message
        // is about the signature. The signature is therefore judged before the file is compared.
        EXPECT_EQ(Updates::signatureProblem(c.expected, key), c.message) << c.name;
        // Refused before anything is unpacked.
        EXPECT_EQ(prepareMessage(file, c.expected), c.message) << c.name;
        EXPECT_FALSE(fs::exists(Updates::workFolder(dir.string(), c.expected.version))) << c.name;
    }
    // An empty key has to end in a refusal, because returning no problem would let any download
    // through.
    EXPECT_EQ(Updates::signatureProblem(good, {}),
              "The new version's signature couldn't be checked, so it wasn't installed.");
}

TEST_F(UpdateVerify, TheBuiltInKeyIsRequiredUnlessATestKeyStandsIn) {
    fs::path file = dir / "Vintorcraft Picture 1.60.tar.xz";
    packInto(file, releaseFolder(productID, "1.60"));
    const Updates::Expected expected = signedFor(file, "1.60", signer);
    const std::string notOurs = "The new version isn't signed by Vintorcraft, so it wasn't installed.";
    // Outside test mode the test key has no effect: the built-in key decides.
    configure(false);
    ::setenv("VINTOR_TEST_SIGNER", signer.publicBase64().c_str(), 1);
    // The environment names a key, but the configuration is outside test mode, so the value must
    // not be read.
    EXPECT_EQ(Updates::signingKey(), Updates::builtInKey());
    EXPECT_EQ(prepareMessage(file, expected), notOurs);
    ::unsetenv("VINTOR_TEST_SIGNER");
    // In test mode without a test key, still the built-in key.
    configure(true);
    // Drops the key that SetUp installed, so test mode alone is left.
    ReleaseApp::clearTests();
    EXPECT_EQ(Updates::signingKey(), Updates::builtInKey());
    EXPECT_EQ(prepareMessage(file, expected), notOurs);
    // A test key that cannot be read leaves no key at all, not an open door.
    ReleaseApp::setTest("VINTOR_TEST_SIGNER", "not base64!");
    // Falling back to the built-in key would hide the unreadable value; an empty key leads to the
    // refusal below.
    EXPECT_TRUE(Updates::signingKey().empty());
    EXPECT_EQ(prepareMessage(file, expected), "The new version's signature couldn't be checked, so it wasn't installed.");
}

TEST_F(UpdateVerify, AnArchiveChangedAfterSigningIsNotUnpacked) {
    fs::path file = dir / "Vintorcraft Picture 1.60.tar.xz";
    packInto(file, releaseFolder(productID, "1.60"));
    const Updates::Expected expected = signedFor(file, "1.60", signer);
    const std::string changed =
        "The new version isn't validly signed (it may have been changed on the way), so it wasn't installed.";
    std::string bytes = readWhole(file);
    std::string flipped = bytes;
    // Flips the lowest bit of the middle byte. The size stays the same, so only the digest can
    // reveal the change.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 1);
    // One archive changed, one a byte longer and one a byte shorter. All are made from the
    // untouched bytes, and the signature over the original values holds each time, so the
    // comparison with the file must refuse them.
    for (const std::string& other : {flipped, bytes + "x", bytes.substr(0, bytes.size() - 1)}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << other;
        EXPECT_EQ(prepareMessage(file, expected), changed);
        EXPECT_FALSE(fs::exists(Updates::workFolder(dir.string(), "1.60")));
    }
    fs::remove(file);
    EXPECT_EQ(prepareMessage(file, expected), "The new version couldn't be read, so it wasn't installed.");
}

TEST_F(UpdateVerify, EntriesThatReachOutOfTheFolderAreRefused) {
    struct Case {
        const char* name;
        std::vector<Member> members;
        std::string what;
    };
    // Each refusal is worded by what was found. "a/b/../../../x" goes two folders down and three
    // up, one too many. The link to "s/up/.." looks like "s" when shortened as text, but s/up
    // already leads to the top, so the last step leaves it.
    const std::vector<Case> cases = {
        {"absolute path", {{"/etc/x", AE_IFREG, "x"}}, "an entry with an absolute path"},
        {"dot dot", {{"../x", AE_IFREG, "x"}}, "an entry whose path leads out of its folder"},
        {"dot dot inside", {{"a/b/../../../x", AE_IFREG, "x"}}, "an entry whose path leads out of its folder"},
        {"link to the root, then a file through it",
         {{"l", AE_IFLNK, "", "/"}, {"l/x", AE_IFREG, "x"}},
         "a link that leads out of its folder"},
        {"link above", {{"a/l", AE_IFLNK, "", "../../x"}}, "a link that leads out of its folder"},
        {"links that climb out together",
         {{"s/", AE_IFDIR}, {"s/up", AE_IFLNK, "", ".."}, {"t", AE_IFLNK, "", "s/up/.."}},
         "a link that leads out of its folder"},
        {"file through a link inside",
         {{"sub/", AE_IFDIR}, {"d", AE_IFLNK, "", "sub"}, {"d/x", AE_IFREG, "x"}},
         "an entry placed through a link"},
        {"link replaced by a folder",
         {{"sub/", AE_IFDIR}, {"d", AE_IFLNK, "", "sub"}, {"d/", AE_IFDIR}},
         "an entry placed through a link"},
        {"hard link", {{"a", AE_IFREG, "a"}, {"b", AE_IFREG, "", "a", true}}, "a hard link"},
        {"device", {{"null", AE_IFCHR}}, "a device"},
        {"pipe", {{"fifo", AE_IFIFO}}, "a named pipe"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir / "out");
        EXPECT_EQ(unpackMessage(c.members), "The download holds " + c.what + ", so nothing was installed.") << c.name;
        // From "out", both "../x" and "a/b/../../../x" would land exactly here.
        EXPECT_FALSE(fs::exists(dir / "x")) << c.name;
        EXPECT_FALSE(fs::exists(dir / "out" / "null")) << c.name;
        EXPECT_FALSE(fs::exists(dir / "out" / "b")) << c.name;
    }
    // Links that stay inside are kept.
    fs::remove_all(dir / "out");
    // The link in bin climbs out of bin but not out of the unpacked folder, so a ".." in a target
    // is no reason to refuse by itself.
    EXPECT_EQ(unpackMessage({{"lib/", AE_IFDIR},
                             {"lib/libx.so.1", AE_IFREG, "x"},
                             {"lib/libx.so", AE_IFLNK, "", "libx.so.1"},
                             {"bin/", AE_IFDIR},
                             {"bin/x", AE_IFLNK, "", "../lib/libx.so.1"}}),
              "unpacked");
    EXPECT_EQ(readWhole(dir / "out" / "bin" / "x"), "x");
}

TEST_F(UpdateVerify, EntryCountAndBytesAreBounded) {
    std::vector<Member> eleven;
    for (int i = 0; i < 11; ++i) eleven.push_back({"f" + std::to_string(i), AE_IFREG, "x"});
    EXPECT_EQ(unpackMessage(eleven, 10), "The download holds more than 10 entries, so nothing was installed.");
    fs::remove_all(dir / "out");
    // Exactly ten entries pass, so the limit is the highest number allowed.
    eleven.pop_back();
    EXPECT_EQ(unpackMessage(eleven, 10), "unpacked");

    const std::string tooBig = "The download unpacks to more than 1,000 bytes, so nothing was installed.";
    fs::remove_all(dir / "out");
    EXPECT_EQ(unpackMessage({{"big", AE_IFREG, std::string(1001, 'b')}}, 10, 1000), tooBig);
    fs::remove_all(dir / "out");
    // Each file is below 1,000 bytes but together they hold 1,200, so the limit must apply to the
    // running total.
    EXPECT_EQ(unpackMessage({{"a", AE_IFREG, std::string(600, 'a')}, {"b", AE_IFREG, std::string(600, 'b')}}, 10, 1000),
              tooBig);
    fs::remove_all(dir / "out");
    // 500 and 500 make exactly 1,000, which is still allowed.
    EXPECT_EQ(unpackMessage({{"a", AE_IFREG, std::string(500, 'a')}, {"b", AE_IFREG, std::string(500, 'b')}}, 10, 1000),
              "unpacked");
    EXPECT_EQ(Updates::maxArchiveEntries, 10'000u);
    EXPECT_EQ(Updates::maxArchiveBytes, 4'000'000'000u);
}

TEST_F(UpdateVerify, AGoodArchiveBecomesTheReleaseFolderOfTheRightIdAndVersion) {
    for (Packing packing : {Packing::tarXz, Packing::zip}) {
        fs::path file = dir / (packing == Packing::zip ? "Vintorcraft Picture 1.60.zip" : "Vintorcraft Picture 1.60.tar.xz");
        // A fitting folder after one of another product.
        std::vector<Member> members = releaseFolder("org.other.tool", "1.60", "a-other");
        // Both folders have the same shape and version, so only the id in info.json can decide,
        // and the search has to go on past the first.
        for (Member& member : releaseFolder(productID, "1.60", "b-release")) members.push_back(member);
        packInto(file, members, packing);
        // What an earlier attempt left is replaced.
        fs::path work = Updates::workFolder(dir.string(), "1.60");
        // Lies at the very place the result takes, so a result merged into the old folder would
        // still contain it.
        fs::create_directories(work / "Vintorcraft Picture" / "stale");
        std::string result = Updates::prepare(file.string(), signedFor(file, "1.60", signer));
        // The folder is called b-release in the archive and takes the product's name here, so the
        // result doesn't depend on how the archive named it.
        EXPECT_EQ(result, (work / "Vintorcraft Picture").string());
        EXPECT_EQ(work.filename(), "Vintorcraft Picture 1.60.update");
        EXPECT_FALSE(fs::exists(fs::path(result) / "stale"));
        EXPECT_EQ(readWhole(fs::path(result) / "bin" / "vintorcraft-picture"), "#!/bin/sh\nexit 0\n");
        EXPECT_EQ(::access((fs::path(result) / "bin" / "vintorcraft-picture").c_str(), X_OK), 0);
        EXPECT_FALSE(fs::exists(work / "archive"));
        // The work folder stays, since both rounds use the same version. The zip round therefore
        // also has to replace a complete earlier result.
        fs::remove(file);
    }
}

TEST_F(UpdateVerify, AnotherIdOrVersionIsRefused) {
    const std::string notHeld = "The download doesn't hold Vintorcraft Picture, so nothing was installed.";
    struct Case {
        const char* name;
        std::vector<Member> members;
        std::string message;
    };
    std::vector<Member> noProgram = releaseFolder(productID, "1.60");
    // Index 2 is the program in the order releaseFolder lists its members.
    noProgram.erase(noProgram.begin() + 2);
    std::vector<Member> nested = releaseFolder(productID, "1.60", "outer/release");
    // The outer folder's entry goes in front, so the archive is well formed and depth is all that
    // sets it apart.
    nested.insert(nested.begin(), Member{"outer/", AE_IFDIR});
    // 1.60.1 starts with 1.60, so versions must match in full. A wrong id or a missing program
    // counts as not holding the product at all, while a wrong version is named in the message.
    const std::vector<Case> cases = {
        {"another id", releaseFolder("org.other.tool", "1.60"), notHeld},
        {"no program", noProgram, notHeld},
        {"one folder too deep", nested, notHeld},
        {"another version", releaseFolder(productID, "1.60.1"),
         "The download holds Vintorcraft Picture 1.60.1, not 1.60, so it wasn't installed."},
        {"no version", releaseFolder(productID, ""),
         "The download holds Vintorcraft Picture of no version, not 1.60, so it wasn't installed."},
    };
    fs::path file = dir / "Vintorcraft Picture 1.60.tar.xz";
    for (const Case& c : cases) {
        packInto(file, c.members);
        // Each archive is signed correctly as 1.60, so it passes the signature and digest checks
        // and is judged by its content alone.
        EXPECT_EQ(prepareMessage(file, signedFor(file, "1.60", signer)), c.message) << c.name;
        EXPECT_FALSE(fs::exists(fs::path(Updates::workFolder(dir.string(), "1.60")) / "Vintorcraft Picture")) << c.name;
    }
    // Signed bytes that are no archive at all.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "not an archive";
    // Failing to unpack gives the same message as an archive without the product.
    EXPECT_EQ(prepareMessage(file, signedFor(file, "1.60", signer)), notHeld);
    // The id the test mode names in place of the configured one.
    packInto(file, releaseFolder("org.test.copy", "1.60"));
    ReleaseApp::setTest("VINTOR_TEST_BUNDLE_ID", "org.test.copy");
    // Put together by hand because signedFor signs for productID, while the statement must name
    // the id now in force.
    Updates::Expected expected{"1.60", static_cast<std::int64_t>(fs::file_size(file)), sha256Of(file), ""};
    expected.signature = signer.sign(*Updates::statement("org.test.copy", "1.60", expected.size, expected.sha256));
    EXPECT_EQ(prepareMessage(file, expected), "prepared");
}

} // namespace updateverifytests
