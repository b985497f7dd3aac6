// The update self-check's test copies: the release folder testApp makes and
// the archives pack writes, which the real installer path must accept.

#include "VintorRelease/Checks/ReleaseChecks.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/UpdateVerify.hpp"
#include "../TestSigner.hpp"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace vintor;
namespace fs = std::filesystem;

namespace testcopiestests {

using testsigner::readWhole;
using testsigner::sha256Of;
using testsigner::Signer;

// Follows a test copy from ReleaseChecks::testApp through ReleaseChecks::pack to Updates::prepare,
// and checks that the program and version that went in come out again. The fixture gives each test
// its own temporary folder and configures ReleaseApp. That configuration and the test overrides
// are shared by the process, so TearDown resets both. The bundle id override has to be set before
// testApp runs, because the id is written into info.json at that point.
const std::string copiesID = "com.vintorcraft.picture";

class TestCopies : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vintor-test-copies-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_NE(signer.key, nullptr);
        ReleaseApp::configure("Vintorcraft Picture", "1.0", copiesID, "https://example.org/feed.json",
                              (dir / "data").string(), true);
    }
    // GoogleTest calls this even when SetUp or the test body stopped at a failed assertion, so the
    // shared state is reset either way. The error code keeps a failing removal from throwing.
    void TearDown() override {
        ReleaseApp::clearTests();
        ReleaseApp::configure("", "", "", "", "/tmp", false);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // With exceptions switched off, text that is not JSON comes back as a discarded value instead
    // of a parse exception.
    static nlohmann::json info(const fs::path& release) {
        return nlohmann::json::parse(readWhole(release / "info.json"), nullptr, false);
    }

    fs::path dir;
    Signer signer;
};

// The member names of an archive, in order.
std::vector<std::string> memberNames(const fs::path& file) {
    // Stays empty when the archive cannot be opened. If reading breaks off later, the names found
    // up to then are returned.
    std::vector<std::string> names;
    std::unique_ptr<archive, int (*)(archive*)> in(archive_read_new(), archive_read_free);
    archive_read_support_format_all(in.get());
    archive_read_support_filter_all(in.get());
    if (archive_read_open_filename(in.get(), file.c_str(), 16384) != ARCHIVE_OK) return names;
    // The entry belongs to the reader and is reused for the next header, so the loop copies each
    // path into a string of its own.
    archive_entry* entry = nullptr;
    while (archive_read_next_header(in.get(), &entry) == ARCHIVE_OK) names.emplace_back(archive_entry_pathname(entry));
    return names;
}

TEST_F(TestCopies, ATestCopyIsAReleaseFolderOfTheSystemsTrueAndAnInfoFile) {
    // What was in the folder before goes.
    fs::create_directories(dir / "made" / "old");
    std::optional<std::string> made = ReleaseChecks::testApp((dir / "made").string(), "2.99");
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, (dir / "made" / "Vintorcraft Picture").string());
    EXPECT_FALSE(fs::exists(dir / "made" / "old"));

    const fs::path program = fs::path(*made) / "bin" / "vintorcraft-picture";
    EXPECT_EQ(readWhole(program), readWhole("/usr/bin/true"));
    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    // The mask drops the file type bits. The mode has to be exactly 0755, not merely executable
    // for someone.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    nlohmann::json fields = info(*made);
    EXPECT_EQ(fields.value("id", ""), copiesID);
    EXPECT_EQ(fields.value("version", ""), "2.99");
    EXPECT_EQ(fields.value("name", ""), "Vintorcraft Picture");

    // The test bundle id names the copy, as the update path expects then.
    ReleaseApp::setTest("VINTOR_TEST_BUNDLE_ID", copiesID + ".selftest");
    // Made in the same place as the copy before, so reading version 1.0 back also shows that the
    // 2.99 copy was replaced.
    made = ReleaseChecks::testApp((dir / "made").string(), "1.0");
    ASSERT_TRUE(made);
    EXPECT_EQ(info(*made).value("id", ""), copiesID + ".selftest");
    EXPECT_EQ(info(*made).value("version", ""), "1.0");
}

TEST_F(TestCopies, NoCopyWhereNoFolderCanBeMade) {
    // A plain file stands where a parent folder would be needed, so making the folder fails
    // whatever rights the user running the test has.
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(ReleaseChecks::testApp((dir / "file" / "made").string(), "2.99"));
}

TEST_F(TestCopies, EachPackingIsOneReleaseFolderThatTheInstallerPathAccepts) {
    struct Case {
        const char* archive;
        bool zip;
    };
    for (const Case& c : {Case{"Vintorcraft Picture 2.99.tar.xz", false}, Case{"Vintorcraft Picture 2.99.zip", true}}) {
        SCOPED_TRACE(c.archive);
        // Drops the signer override left by the round before, so both rounds make and pack their
        // copy with only the bundle id set.
        ReleaseApp::clearTests();
        ReleaseApp::setTest("VINTOR_TEST_BUNDLE_ID", copiesID + ".selftest");
        std::optional<std::string> made = ReleaseChecks::testApp((dir / "made").string(), "2.99");
        ASSERT_TRUE(made);
        const fs::path file = dir / c.archive;
        ASSERT_TRUE(ReleaseChecks::pack(*made, file.string(), c.zip));

        const std::vector<std::string> names = memberNames(file);
        ASSERT_FALSE(names.empty());
        // Searching backwards from position 0 can match only at the start, so 0 means the name
        // begins with the release folder. A second top folder or a loose file in the archive would
        // fail here.
        for (const std::string& name : names) EXPECT_EQ(name.rfind("Vintorcraft Picture/", 0), 0u) << name;
        EXPECT_NE(std::find(names.begin(), names.end(), "Vintorcraft Picture/bin/vintorcraft-picture"), names.end());

        // Signed by a key made here and named as the test signer.
        Updates::Expected expected{"2.99", static_cast<std::int64_t>(fs::file_size(file)), sha256Of(file), ""};
        // The signature covers the id, version, size and hash together. The id has to be the
        // overridden one, and size and hash have to come from the packed file, so packing must be
        // finished before this.
        expected.signature =
            signer.sign(*Updates::statement(copiesID + ".selftest", "2.99", expected.size, expected.sha256));
        ReleaseApp::setTest("VINTOR_TEST_SIGNER", signer.publicBase64());
        fs::create_directories(dir / "downloads");
        const fs::path download = dir / "downloads" / c.archive;
        fs::copy_file(file, download, fs::copy_options::overwrite_existing);
        // Stays empty if prepare throws. The message is then recorded as a failure, and the check
        // after the catch ends the test before paths are built from an empty string.
        std::string prepared;
        try {
            prepared = Updates::prepare(download.string(), expected);
        } catch (const UpdateError& error) {
            ADD_FAILURE() << error.message;
        }
        ASSERT_FALSE(prepared.empty());
        EXPECT_EQ(readWhole(fs::path(prepared) / "bin" / "vintorcraft-picture"), readWhole("/usr/bin/true"));
        EXPECT_EQ(info(prepared).value("version", ""), "2.99");
        // Equal bytes do not show that the execute permission survived packing and unpacking, so
        // it is asked for separately.
        EXPECT_EQ(::access((fs::path(prepared) / "bin" / "vintorcraft-picture").c_str(), X_OK), 0);
    }
}

TEST_F(TestCopies, NothingIsPackedFromAFolderThatIsNotThere) {
    const fs::path file = dir / "none.tar.xz";
    EXPECT_FALSE(ReleaseChecks::pack((dir / "missing").string(), file.string(), false));
    EXPECT_FALSE(ReleaseChecks::pack((dir / "missing").string(), file.string(), true));
    // Neither packing may leave a started archive behind when its source folder is missing.
    EXPECT_FALSE(fs::exists(file));
}

} // namespace testcopiestests
