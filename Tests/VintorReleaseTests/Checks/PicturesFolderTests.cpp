// The user's Pictures folder as the desktop's user-dirs.dirs names it.

#include "VintorRelease/Checks/ReleaseChecks.hpp"
#include "VintorRelease/Release.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace vintor {

namespace fs = std::filesystem;

namespace {

// Checks how ReleaseChecks::picturesFolder finds the folder by pointing HOME and XDG_CONFIG_HOME
// into a new temporary folder and writing a fresh user-dirs.dirs there for the cases. Both
// variables belong to the whole process, so their values are saved before the first change and put
// back at the end, where one that was unset is unset again.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

} // namespace

TEST(PicturesFolder, FollowsUserDirsElseThePicturesFolderAtHome) {
    const auto savedHome = variable("HOME"), savedConfig = variable("XDG_CONFIG_HOME");
    char pattern[] = "/tmp/vintor-pictures-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    // The test does not create this folder until its last step, so the answers expected under it
    // name folders that are not there while the table runs.
    const std::string home = (dir / "home").string();
    const fs::path config = dir / "config";
    fs::create_directories(config);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    struct Case {
        std::optional<std::string> file;  // user-dirs.dirs; none when there is none
        std::string folder;
    };
    const Case cases[] = {
        {std::nullopt, home + "/Pictures"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home + "/Bilder"},
        {"# written by xdg-user-dirs-update\n  XDG_PICTURES_DIR=\"/data/photos\"\n", "/data/photos"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Best\\\" Shots\"", home + "/My \"Best\" Shots"},
        {"XDG_PICTURES_DIR=\"$HOME/Old\"\nXDG_PICTURES_DIR=\"$HOME/New\"\n", home + "/New"},
        // The home itself means no such folder; unquoted, relative or unclosed values are not read.
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", home + "/Pictures"},
        {"XDG_PICTURES_DIR=$HOME/Bilder\n", home + "/Pictures"},
        {"XDG_PICTURES_DIR=\"Bilder\"\n", home + "/Pictures"},
        {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", home + "/Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\n", home + "/Pictures"},
        {"XDG_VIDEOS_DIR=\"$HOME/Filme\"\n", home + "/Pictures"},
    };
    for (const Case& c : cases) {
        // Removing the file first keeps a case without a file independent of its place in the
        // table. On the first pass there is nothing to remove, and remove then just returns false.
        fs::remove(config / "user-dirs.dirs");
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before picturesFolder reads it.
        if (c.file) std::ofstream(config / "user-dirs.dirs") << *c.file;
        EXPECT_EQ(ReleaseChecks::picturesFolder(), c.folder) << c.file.value_or("(no file)");
    }

    // Without XDG_CONFIG_HOME the file is looked for in ~/.config.
    ::unsetenv("XDG_CONFIG_HOME");
    fs::create_directories(fs::path(home) / ".config");
    std::ofstream(fs::path(home) / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
    EXPECT_EQ(ReleaseChecks::picturesFolder(), home + "/Fotos");

    restore("HOME", savedHome);
    restore("XDG_CONFIG_HOME", savedConfig);
    fs::remove_all(dir);
}

} // namespace vintor
