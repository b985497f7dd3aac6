#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorPicture/App/PictureDocument.hpp"
#include "VintorPicture/App/PictureDocumentController.hpp"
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

void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> pngOf(int64_t w, int64_t h) {
    Bitmap32 bitmap(w, h);
    bitmap.fill(0xFF336699);
    return ImageFiles::encodeWith(bitmap, "public.png", 72, 90, 0xFFFFFFFF, nullptr);
}

void putBig(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    putBig(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    CRC32 crc;
    crc.update(body.data(), body.size());
    out.insert(out.end(), body.begin(), body.end());
    putBig(out, crc.value);
}

// An RGBA PNG that declares width x height but holds only its first rows,
// stored uncompressed: enough bytes that the codec's check of bytes against
// pixels lets it through, far fewer than its pixels need in memory.
std::vector<uint8_t> firstRowsPng(uint32_t width, uint32_t height, int rows) {
    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBig(header, width);
    putBig(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk(out, "IHDR", header);
    // zlib stream of stored blocks, none the last, one row each.
    const uint32_t row = 1 + width * 4;
    std::vector<uint8_t> idat{0x78, 0x01};
    for (int r = 0; r < rows; ++r) {
        idat.insert(idat.end(), {0x00, uint8_t(row), uint8_t(row >> 8), uint8_t(~row), uint8_t(~row >> 8), 0});
        idat.insert(idat.end(), size_t(width) * 4, 0x80);
    }
    chunk(out, "IDAT", idat);
    chunk(out, "IEND", {});
    return out;
}

TEST(RecentThumbs, ThumbnailsAreAtMost320PixelsOnTheLongerSide) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const struct {
        int64_t w, h, thumbW, thumbH;
    } cases[] = {{401, 200, 320, 159}, {200, 401, 159, 320}, {1000, 3, 320, 1}, {320, 10, 320, 10}, {17, 5, 17, 5}};
    for (const auto& c : cases) {
        const fs::path file = root / ("p" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png");
        writeBytes(file, pngOf(c.w, c.h));
        const auto thumb = RecentThumbs::make(file);
        ASSERT_NE(thumb, nullptr) << file;
        EXPECT_EQ(thumb->w, c.thumbW) << file;
        EXPECT_EQ(thumb->h, c.thumbH) << file;
        EXPECT_EQ((*thumb)(0, 0), 0xFF336699u);
    }
    // The PNG of a thumbnail reads back at its size.
    const auto thumb = RecentThumbs::make(root / "p401x200.png");
    ASSERT_NE(thumb, nullptr);
    const auto back = ImageFiles::decode(RecentThumbs::png(*thumb), "thumb.png");
    EXPECT_EQ(back.bitmap->w, 320);
    EXPECT_EQ(back.bitmap->h, 159);
}

TEST(RecentThumbs, FilesWithoutAThumbnailGiveNone) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const auto picture = pngOf(30, 20);
    for (const char* name : {"drawing.pdf", "drawing.svg", "layers.psd", "big.psb"}) writeBytes(root / name, picture);
    writeBytes(root / "broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    writeBytes(root / "plain.vcpic", picture);
    for (const char* name : {"drawing.pdf", "drawing.svg", "layers.psd", "big.psb", "broken.png", "plain.vcpic", "missing.png"})
        EXPECT_EQ(RecentThumbs::make(root / name), nullptr) << name;
}

TEST(RecentThumbs, ANativeFileGivesItsPreviewUpTo16MiB) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    std::vector<uint8_t> preview = pngOf(512, 256);
    ZipWriter::write({ZipSource("document.json", true, std::vector<uint8_t>{'{', '}'}), ZipSource("preview.png", false, preview)},
                     root / "small.vcpic");
    const auto thumb = RecentThumbs::make(root / "small.vcpic");
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->w, 320);
    EXPECT_EQ(thumb->h, 160);

    // The same preview padded past 16 MiB still decodes, but is not read.
    preview.resize(RecentThumbs::previewLimit + 1024, 0);
    ASSERT_NE(ImageFiles::decode(preview, "padded.png").bitmap, nullptr);
    ZipWriter::write({ZipSource("preview.png", false, preview)}, root / "padded.vinpic");
    EXPECT_EQ(RecentThumbs::make(root / "padded.vinpic"), nullptr);
}

TEST(RecentThumbs, AHugePictureIsRefusedFromItsHeader) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    // The crafted file is read when its size is modest (its missing rows are damage)...
    writeBytes(root / "modest.png", firstRowsPng(2000, 2000, 2));
    const auto modest = RecentThumbs::make(root / "modest.png");
    ASSERT_NE(modest, nullptr);
    EXPECT_EQ(modest->w, 320);
    // ...and one just over 100 million pixels is refused before any
    // pixel memory is taken (decoding would ask for 400 MB).
    writeBytes(root / "bomb.png", firstRowsPng(10001, 10000, 10));
    EXPECT_EQ(RecentThumbs::make(root / "bomb.png"), nullptr);
}

TEST(RecentThumbs, AnOpenPictureGivesItsThumbnailFromItsLayers) {
    ThumbFolder cache;
    // The file on disk holds something else: the thumbnail comes from the layers.
    const fs::path file = cache.root() / "wide.png";
    writeBytes(file, pngOf(10, 10));
    const auto document = PictureDocumentController::makeUntitledDocument("public.png");
    const Document& doc = *document->doc;
    ASSERT_EQ(doc.width(), 1920);
    RecentThumbs::remember(file.string(), doc).get();
    const auto key = RecentThumbs::keyFile(file.string());
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(fs::exists(*key));
    const auto thumb = ImageFiles::decode(*key);
    EXPECT_EQ(thumb.bitmap->w, 320);
    EXPECT_EQ(thumb.bitmap->h, 180);
    EXPECT_EQ((*thumb.bitmap)(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(namesIn(RecentThumbs::folder()).size(), 1u);

    // A file that cannot be examined gets nothing, and the future is ready.
    RecentThumbs::remember((cache.root() / "missing.png").string(), doc).get();
    EXPECT_EQ(namesIn(RecentThumbs::folder()).size(), 1u);
}

} // namespace
} // namespace vintor
