#include "VintorPicture/Shared/Files/RecentThumbs.hpp"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

namespace vintor {
namespace {

namespace fs = std::filesystem;

// The cache folder is a temporary one while it lives.
struct ThumbFolder {
    ThumbFolder() { RecentThumbs::setFolder(fs::path(dir.path().toStdString()) / "thumbs"); }
    ~ThumbFolder() { RecentThumbs::setFolder({}); }
    fs::path root() const { return dir.path().toStdString(); }
    QTemporaryDir dir;
};

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RecentThumbs, TheKeyFollowsTheFileAsItNowIs) {
    ThumbFolder cache;
    const fs::path picture = cache.root() / "Pic.png";
    std::ofstream(picture) << "pixels";
    const auto key = RecentThumbs::keyFile(picture.string());
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->parent_path(), RecentThumbs::folder());
    // The first 24 hex digits of the SHA-1 of the key text, upper-case.
    const auto text = RecentThumbs::keyText(picture.string());
    ASSERT_TRUE(text.has_value());
    const QByteArray sha1 = QCryptographicHash::hash(QByteArray::fromStdString(*text), QCryptographicHash::Sha1);
    EXPECT_EQ(key->filename().string(), sha1.toHex().toUpper().left(24).toStdString() + ".png");
    EXPECT_TRUE(std::regex_match(*text, std::regex(".*/pic\\.png\\|[0-9]+\\|6")));

    // Dots in the path name the same file and the same thumbnail.
    const std::string dotted = (cache.root() / "." / "sub" / ".." / "Pic.png").string();
    fs::create_directory(cache.root() / "sub");
    EXPECT_EQ(RecentThumbs::keyFile(dotted), key);

    // A touched file gets a new key, and so does one whose size changed.
    const auto when = fs::last_write_time(picture);
    fs::last_write_time(picture, when + std::chrono::seconds(3));
    const auto touched = RecentThumbs::keyFile(picture.string());
    ASSERT_TRUE(touched.has_value());
    EXPECT_NE(*touched, *key);
    std::ofstream(picture, std::ios::app) << "!";
    fs::last_write_time(picture, when + std::chrono::seconds(3));
    const auto grown = RecentThumbs::keyFile(picture.string());
    ASSERT_TRUE(grown.has_value());
    EXPECT_NE(*grown, *touched);

    EXPECT_FALSE(RecentThumbs::keyFile((cache.root() / "missing.png").string()).has_value());
    EXPECT_FALSE(RecentThumbs::keyFile("").has_value());
    EXPECT_FALSE(RecentThumbs::cached((cache.root() / "missing.png").string()));
}

TEST(RecentThumbs, TheDefaultFolderIsInTheUsersCache) {
    RecentThumbs::setFolder({});
    const char* old = std::getenv("XDG_CACHE_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CACHE_HOME", "/somewhere/cache", 1);
    const fs::path folder = RecentThumbs::folder();
    EXPECT_EQ(folder.parent_path().parent_path(), fs::path("/somewhere/cache"));
    EXPECT_EQ(folder.filename(), "thumbs");
    // A relative setting is not a folder: the home's cache stands in.
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
    EXPECT_EQ(RecentThumbs::folder().parent_path().parent_path().filename(), ".cache");
    if (saved)
        ::setenv("XDG_CACHE_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

TEST(RecentThumbs, KeepingMakesOneCacheFilePerPicture) {
    ThumbFolder cache;
    const fs::path picture = cache.root() / "pic.png";
    std::ofstream(picture) << "pixels";
    const auto key = RecentThumbs::keyFile(picture.string());
    ASSERT_TRUE(key.has_value());
    EXPECT_FALSE(RecentThumbs::cached(picture.string()));
    RecentThumbs::keep(*key, {1, 2, 3});
    RecentThumbs::keep(*key, {4, 5});
    EXPECT_TRUE(RecentThumbs::cached(picture.string()));
    EXPECT_EQ(namesIn(RecentThumbs::folder()), std::vector<std::string>{key->filename().string()});
    std::ifstream in(*key, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\x04\x05"));
}

TEST(RecentThumbs, TrimmingKeepsTheNewestAboveTheLimit) {
    for (const size_t count : {RecentThumbs::most, RecentThumbs::most + 1}) {
        ThumbFolder cache;
        const fs::path folder = RecentThumbs::folder();
        fs::create_directories(folder);
        const auto start = fs::file_time_type::clock::now() - std::chrono::hours(1000);
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i) {
            std::string name = std::to_string(i);
            name = std::string(4 - name.size(), '0') + name + ".png";
            names.push_back(name);
            std::ofstream(folder / name) << "x";
            // Oldest first, in an order unlike the names'.
            fs::last_write_time(folder / name, start + std::chrono::minutes(long(i * 7 % count)));
        }
        std::ofstream(folder / "other.txt") << "x";
        std::ofstream(folder / "0001.png.saving") << "x";
        fs::last_write_time(folder / "other.txt", start - std::chrono::hours(1));
        RecentThumbs::tidy();
        const auto left = namesIn(folder);
        EXPECT_TRUE(std::count(left.begin(), left.end(), "other.txt"));
        EXPECT_TRUE(std::count(left.begin(), left.end(), "0001.png.saving"));
        const size_t pngs = size_t(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.ends_with(".png"); }));
        if (count <= RecentThumbs::most) {
            EXPECT_EQ(pngs, count);
            continue;
        }
        ASSERT_EQ(pngs, RecentThumbs::kept);
        // What is left is the newest: every file whose age rank is among the 300 newest.
        for (size_t i = 0; i < count; ++i) {
            const bool newest = i * 7 % count >= count - RecentThumbs::kept;
            EXPECT_EQ(fs::exists(folder / names[i]), newest) << names[i];
        }
    }
}

} // namespace
} // namespace vintor
