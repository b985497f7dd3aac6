#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Shared/Files/RecentThumbs.hpp"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

// A folder's listing that fails part way, as a disk's read error does: while
// readsLeft is not negative, that many entries are read and then the next read fails.
std::atomic<int> readsLeft{-1};

extern "C" dirent* readdir(DIR* dir) {
    using Read = dirent* (*)(DIR*);
    static const Read real = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "readdir"));
    if (readsLeft.load() == 0) {
        errno = EIO;
        return nullptr;
    }
    if (readsLeft.load() > 0) --readsLeft;
    return real(dir);
}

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

TEST(RecentThumbs, AFolderThatCannotBeReadToItsEndIsLeftAsItIs) {
    ThumbFolder cache;
    const fs::path folder = RecentThumbs::folder();
    fs::create_directories(folder);
    for (size_t i = 0; i < RecentThumbs::most + 20; ++i) std::ofstream(folder / (std::to_string(i) + ".png")) << "x";
    readsLeft = 50;
    EXPECT_NO_THROW(RecentThumbs::tidy()) << "a read error on a thread that catches nothing ends the program";
    readsLeft = -1;
    EXPECT_EQ(namesIn(folder).size(), RecentThumbs::most + 20) << "a partial listing removes nothing";
    RecentThumbs::tidy();
    EXPECT_EQ(namesIn(folder).size(), RecentThumbs::kept);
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


// What one request answered, after every request in hand has answered.
struct Answer {
    int calls = 0;
    bool onMain = true;
    std::shared_ptr<Bitmap32> thumb;
};

Answer getNow(const fs::path& file) {
    auto answer = std::make_shared<Answer>();
    RecentThumbs::get(file.string(), [answer](std::shared_ptr<Bitmap32> thumb) {
        ++answer->calls;
        answer->onMain = answer->onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        answer->thumb = std::move(thumb);
    });
    // Every answer is queued by then; handing out the queue delivers it.
    RecentThumbs::waitForRequests();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return *answer;
}

TEST(RecentThumbs, ARequestIsAnsweredOnceOnTheMainThreadFromTheCacheOrTheFile) {
    ThumbFolder cache;
    const fs::path picture = cache.root() / "wide.png";
    writeBytes(picture, pngOf(400, 200));

    // Not cached: made from the file and kept.
    const Answer made = getNow(picture);
    EXPECT_EQ(made.calls, 1);
    EXPECT_TRUE(made.onMain);
    ASSERT_NE(made.thumb, nullptr);
    EXPECT_EQ(made.thumb->w, 320);
    EXPECT_EQ(made.thumb->h, 160);
    const auto key = RecentThumbs::keyFile(picture.string());
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(namesIn(RecentThumbs::folder()), std::vector<std::string>{key->filename().string()});

    // Cached: the kept PNG is what comes back, not the file made again.
    writeBytes(*key, pngOf(7, 5));
    const Answer fromCache = getNow(picture);
    EXPECT_EQ(fromCache.calls, 1);
    ASSERT_NE(fromCache.thumb, nullptr);
    EXPECT_EQ(fromCache.thumb->w, 7);
    EXPECT_EQ(namesIn(RecentThumbs::folder()).size(), 1u);

    // A damaged cache file is made again from the file.
    writeBytes(*key, {1, 2, 3});
    const Answer remade = getNow(picture);
    ASSERT_NE(remade.thumb, nullptr);
    EXPECT_EQ(remade.thumb->w, 320);

    // A touched file asks anew and keeps a second thumbnail under another name.
    fs::last_write_time(picture, fs::last_write_time(picture) + std::chrono::seconds(5));
    const Answer touched = getNow(picture);
    ASSERT_NE(touched.thumb, nullptr);
    EXPECT_EQ(touched.thumb->w, 320);
    EXPECT_EQ(namesIn(RecentThumbs::folder()).size(), 2u);
    EXPECT_TRUE(RecentThumbs::cached(picture.string()));
}

TEST(RecentThumbs, QuittingWithRequestsInHandEndsCleanly) {
    // The requests' threads outlive main: one still finding a key when the process
    // ends meets OpenSSL's exit-time cleanup and brings it down.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ThumbFolder cache;
            const fs::path picture = cache.root() / "small.png";
            writeBytes(picture, pngOf(8, 8));
            for (int k = 0; k < 2000; ++k) RecentThumbs::get(picture.string(), [](std::shared_ptr<Bitmap32>) {});
            RecentThumbs::endRequests();
            // The child leaves through exit, which skips this block's destructors.
            cache.dir.remove();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RecentThumbs, ARequestWithoutAThumbnailStillAnswers) {
    ThumbFolder cache;
    writeBytes(cache.root() / "drawing.pdf", pngOf(30, 20));
    writeBytes(cache.root() / "broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    for (const char* name : {"drawing.pdf", "broken.png", "missing.png"}) {
        const Answer none = getNow(cache.root() / name);
        EXPECT_EQ(none.calls, 1) << name;
        EXPECT_TRUE(none.onMain) << name;
        EXPECT_EQ(none.thumb, nullptr) << name;
    }
    EXPECT_TRUE(namesIn(RecentThumbs::folder()).empty());
}

// A PSD: the header, colour-mode data, the image resources (their length
// as declared, the real one when none is given) and a little more.
std::vector<uint8_t> psdFile(const std::vector<uint8_t>& resources, uint32_t colourBytes = 0,
                             std::optional<uint32_t> declared = std::nullopt) {
    std::vector<uint8_t> out{'8', 'B', 'P', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 3};
    putBig(out, 20);
    putBig(out, 30);
    out.insert(out.end(), {0, 8, 0, 3});
    putBig(out, colourBytes);
    out.insert(out.end(), colourBytes, 0x55);
    putBig(out, declared.value_or(uint32_t(resources.size())));
    out.insert(out.end(), resources.begin(), resources.end());
    putBig(out, 0);
    out.insert(out.end(), 8, 0);
    return out;
}

// One resource block, its name and data padded to even lengths.
std::vector<uint8_t> block(const char* signature, uint16_t id, const std::string& name, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(signature, signature + 4);
    out.insert(out.end(), {uint8_t(id >> 8), uint8_t(id), uint8_t(name.size())});
    out.insert(out.end(), name.begin(), name.end());
    if (name.size() % 2 == 0) out.push_back(0);
    putBig(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
    return out;
}

// The thumbnail resource: its 28-byte header, then the picture.
std::vector<uint8_t> thumbnailData(const std::vector<uint8_t>& picture) {
    std::vector<uint8_t> out(28, 0x11);
    out.insert(out.end(), picture.begin(), picture.end());
    return out;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(RecentThumbs, APsdThumbnailIsFoundAmongItsResourcesAndDamageGivesNone) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const std::vector<uint8_t> jpeg{0xFF, 0xD8, 'o', 'd', 'd', 0xFF, 0xD9};
    const auto thumb = block("8BIM", 1036, "", thumbnailData(jpeg));
    const auto other = block("8BIM", 1005, "", {1, 2, 3, 4, 5});
    const auto resources = join({other, thumb});
    std::vector<uint8_t> wrongMagic = psdFile(resources);
    wrongMagic[3] = 'X';
    const std::vector<uint8_t> wholeFile = psdFile(resources);
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        bool found;
    } cases[] = {
        {"after an odd-sized block", psdFile(resources), true},
        {"the older resource, named, after colour data", psdFile(join({block("MeSa", 1033, "abc", thumbnailData(jpeg)), other}), 768), true},
        {"a named block before", psdFile(join({block("8BIM", 1005, "ab", {9, 9}), thumb})), true},
        {"no thumbnail", psdFile(join({other, block("8BIM", 1037, "", thumbnailData(jpeg))})), false},
        {"only the thumbnail header", psdFile(join({other, block("8BIM", 1036, "", std::vector<uint8_t>(28, 0))})), false},
        {"another signature first", psdFile(join({block("8BXX", 1005, "", {1, 2}), thumb})), false},
        {"not a PSD", wrongMagic, false},
        {"resources longer than the file", psdFile(resources, 0, uint32_t(resources.size() + 100)), false},
        {"resources declared 4 GiB", psdFile(resources, 0, 0xFFFFFFFF), false},
        {"resources under 12 bytes", psdFile({'8', 'B', 'I', 'M', 4, 12, 0, 0, 0, 0, 0}), false},
        {"cut inside the header", std::vector<uint8_t>(wholeFile.begin(), wholeFile.begin() + 29), false},
        {"cut inside the resources", std::vector<uint8_t>(wholeFile.begin(), wholeFile.begin() + 60), false},
    };
    for (const auto& c : cases) {
        const fs::path file = root / "case.psd";
        writeBytes(file, c.file);
        const auto got = RecentThumbs::psdThumbnail(file);
        EXPECT_EQ(got.has_value(), c.found) << c.name;
        if (got) {
            EXPECT_EQ(*got, jpeg) << c.name;
        }
    }

    // A block whose size runs past the section, and a colour-mode length near 4 GiB.
    std::vector<uint8_t> overrun = psdFile(join({other, thumb}));
    const size_t thumbSizeField = 34 + other.size() + 8;
    overrun[thumbSizeField + 1] = 0x7F;
    std::vector<uint8_t> hugeColour = psdFile(resources);
    hugeColour[26] = hugeColour[27] = hugeColour[28] = 0xFF;
    for (const auto& bytes : {overrun, hugeColour}) {
        writeBytes(root / "damaged.psd", bytes);
        EXPECT_FALSE(RecentThumbs::psdThumbnail(root / "damaged.psd").has_value());
    }
    EXPECT_FALSE(RecentThumbs::psdThumbnail(root / "missing.psd").has_value());
}

// The JPEG of a picture, its frame header's size set to w x h when given.
std::vector<uint8_t> jpegOf(int64_t w, int64_t h, std::optional<std::pair<uint16_t, uint16_t>> claimed = std::nullopt) {
    Bitmap32 bitmap(w, h);
    bitmap.fill(0xFF3366CC);
    std::vector<uint8_t> bytes = ImageFiles::encodeWith(bitmap, "public.jpeg", 72, 90, 0xFFFFFFFF, nullptr);
    if (claimed) {
        for (size_t i = 2; i + 9 < bytes.size(); ++i) {
            if (bytes[i] != 0xFF || (bytes[i + 1] != 0xC0 && bytes[i + 1] != 0xC2)) continue;
            bytes[i + 5] = uint8_t(claimed->second >> 8);
            bytes[i + 6] = uint8_t(claimed->second);
            bytes[i + 7] = uint8_t(claimed->first >> 8);
            bytes[i + 8] = uint8_t(claimed->first);
            break;
        }
    }
    return bytes;
}

TEST(RecentThumbs, APsdGivesItsEmbeddedJpegAndABombIsRefused) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const auto withThumbnail = [](const std::vector<uint8_t>& jpeg) {
        return psdFile(join({block("8BIM", 1005, "", {1, 2, 3}), block("8BIM", 1036, "", thumbnailData(jpeg))}));
    };
    writeBytes(root / "layers.psd", withThumbnail(jpegOf(480, 240)));
    writeBytes(root / "large.PSB", withThumbnail(jpegOf(100, 60)));
    const auto wide = RecentThumbs::make(root / "layers.psd");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->w, 320);
    EXPECT_EQ(wide->h, 160);
    const uint32_t pixel = (*wide)(100, 80);
    EXPECT_NEAR(int(pixel >> 16 & 0xFF), 0x33, 6);
    EXPECT_NEAR(int(pixel & 0xFF), 0xCC, 6);
    const auto small = RecentThumbs::make(root / "large.PSB");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->w, 100);

    // A thumbnail whose header claims 65535 x 65535 pixels is refused before decoding.
    writeBytes(root / "bomb.psd", withThumbnail(jpegOf(64, 64, std::pair<uint16_t, uint16_t>{65535, 65535})));
    EXPECT_EQ(RecentThumbs::make(root / "bomb.psd"), nullptr);
}

} // namespace
} // namespace vintor
