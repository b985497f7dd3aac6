#include "VintorPicture/Shared/Files/RecentThumbs.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <QCoreApplication>
#include <QString>
#include <QThreadPool>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace vintor::RecentThumbs {

namespace fs = std::filesystem;

namespace {

std::mutex folderLock;
fs::path chosenFolder;

fs::path cacheHome() {
    // A relative XDG_CACHE_HOME is invalid and ignored.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') return cache;
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".cache";
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return fs::path(entry->pw_dir) / ".cache";
    return "/tmp";
}

std::string decimalText(int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

} // namespace

fs::path folder() {
    {
        std::lock_guard guard(folderLock);
        if (!chosenFolder.empty()) return chosenFolder;
    }
    return cacheHome() / VintorFile::appName / "thumbs";
}

void setFolder(fs::path chosen) {
    std::lock_guard guard(folderLock);
    chosenFolder = std::move(chosen);
}

std::optional<std::string> keyText(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Whole microseconds, truncated toward zero like the time it stands for.
    const int64_t micros = int64_t(st.st_mtim.tv_sec) * 1'000'000 + int64_t(st.st_mtim.tv_nsec) / 1000;
    const std::string normal = QString::fromStdString(fs::path(path).lexically_normal().string()).toLower().toStdString();
    return normal + "|" + decimalText(micros) + "|" + decimalText(int64_t(st.st_size));
}

std::optional<fs::path> keyFile(const std::string& path) {
    const auto text = keyText(path);
    if (!text) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text->data(), text->size(), digest, &length, EVP_sha1(), nullptr) != 1 || length < 12)
        return std::nullopt;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    for (unsigned int i = 0; i < 12; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 15];
    }
    return folder() / (name + ".png");
}

bool cached(const std::string& path) {
    const auto file = keyFile(path);
    std::error_code error;
    return file && fs::is_regular_file(*file, error);
}

std::shared_ptr<Bitmap32> make(const fs::path& file) {
    const std::string extension = QString::fromStdString(file.extension().string()).toLower().toStdString();
    const std::string bare = extension.empty() ? extension : extension.substr(1);
    try {
        if (VintorFile::isOwn(bare)) {
            const ZipReader zip(file);
            const auto preview = zip.data("preview.png", previewLimit);
            if (!preview) return nullptr;
            return reduce(ImageFiles::decode(preview->data(), preview->size(), file.filename().string(), pixelLimit).bitmap);
        }
        if (bare == "psd" || bare == "psb") {
            const auto jpeg = psdThumbnail(file);
            if (!jpeg) return nullptr;
            return reduce(ImageFiles::decode(jpeg->data(), jpeg->size(), "thumbnail.jpg", pixelLimit, side).bitmap);
        }
        if (bare == "pdf" || bare == "svg") return nullptr;
        return reduce(ImageFiles::decode(file, pixelLimit, side).bitmap);
    } catch (...) {
        // Damaged, hostile, too big or gone: the card keeps its placeholder.
        return nullptr;
    }
}

std::shared_ptr<Bitmap32> reduce(std::shared_ptr<Bitmap32> bitmap) {
    if (!bitmap) return nullptr;
    const int64_t longer = std::max(bitmap->w, bitmap->h);
    if (longer <= side) return bitmap;
    // The longer side exactly `side`, whatever the rounding of the factor.
    const auto scaled = [&](int64_t length) {
        return length == longer ? side : std::max<int64_t>(1, length * side / longer);
    };
    const int64_t w = scaled(bitmap->w);
    const int64_t h = scaled(bitmap->h);
    return Ops::resize(*bitmap, w, h, Resampling::bilinear);
}

std::vector<uint8_t> png(const Bitmap32& bitmap) {
    try {
        return ImageFiles::encodeWith(bitmap, "public.png", 72, 90, 0xFFFFFFFF, nullptr);
    } catch (...) {
        return {};
    }
}

namespace {

QThreadPool& requests() {
    // Two at a time: cards ask for many thumbnails at once and each reads a file.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

std::shared_ptr<Bitmap32> fromCache(const fs::path& cacheFile) {
    try {
        return ImageFiles::decode(cacheFile, pixelLimit).bitmap;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void get(const std::string& path, std::function<void(std::shared_ptr<Bitmap32>)> done) {
    auto answer = [done](std::shared_ptr<Bitmap32> thumbnail) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(app, [done, thumbnail] { done(thumbnail); }, Qt::QueuedConnection);
    };
    requests().start([path, answer] {
        std::shared_ptr<Bitmap32> thumbnail;
        if (const auto cacheFile = keyFile(path)) {
            std::error_code error;
            if (fs::is_regular_file(*cacheFile, error)) thumbnail = fromCache(*cacheFile);
            if (!thumbnail) {
                thumbnail = make(path);
                if (thumbnail) {
                    const std::vector<uint8_t> bytes = png(*thumbnail);
                    if (!bytes.empty()) keep(*cacheFile, bytes);
                }
            }
        }
        // The pool's threads outlive the requests: OpenSSL's state for this
        // thread goes now, not at a thread exit that may meet its exit-time
        // cleanup (under load that left the thread's error queue behind).
        OPENSSL_thread_stop();
        answer(thumbnail);
    });
}

namespace {

// The renders remember started and has not finished, so a test can wait for
// them before it removes the folder they write in.
std::mutex rendersLock;
std::condition_variable rendersDone;
int rendersRunning = 0;

void renderEnded() {
    std::lock_guard guard(rendersLock);
    --rendersRunning;
    rendersDone.notify_all();
}

} // namespace

void waitForRequests() {
    requests().waitForDone();
    std::unique_lock guard(rendersLock);
    rendersDone.wait(guard, [] { return rendersRunning == 0; });
}

void endRequests() {
    requests().clear();
    requests().waitForDone();
}

std::shared_future<void> remember(const std::string& path, const Document& doc) {
    std::promise<void> finished;
    std::shared_future<void> done = finished.get_future().share();
    const auto file = keyFile(path);
    if (!file) {
        finished.set_value();
        return done;
    }
    // Copies now, so later edits cannot reach the render.
    auto layers = std::make_shared<Compositor::Layers>();
    for (const LayerPtr& layer : doc.layers) layers->push_back(layer->clone());
    const int64_t w = doc.width(), h = doc.height();
    auto work = [file = *file, layers, w, h](std::promise<void> finished) {
        try {
            const auto small = reduce(Compositor::renderSmall(*layers, w, h, side));
            const std::vector<uint8_t> bytes = small ? png(*small) : std::vector<uint8_t>{};
            if (!bytes.empty()) keep(file, bytes);
        } catch (...) {
            // No thumbnail: the card keeps its placeholder.
        }
        finished.set_value();
        renderEnded();
    };
    {
        std::lock_guard guard(rendersLock);
        ++rendersRunning;
    }
    try {
        std::thread(std::move(work), std::move(finished)).detach();
    } catch (const std::system_error&) {
        // No thread to spare: no thumbnail this time (the promise is gone, so the future is ready with an error).
        renderEnded();
    }
    return done;
}

void keep(const fs::path& cacheFile, const std::vector<uint8_t>& png) {
    std::error_code error;
    fs::create_directories(cacheFile.parent_path(), error);
    try {
        writeSafely(cacheFile, png.data(), png.size());
    } catch (const std::exception&) {
        // A thumbnail that cannot be kept is made again next time.
    }
    tidy();
}

void tidy() {
    struct Entry {
        fs::path path;
        fs::file_time_type time;
    };
    std::vector<Entry> pngs;
    std::error_code error;
    // The error-code steps: a read error inside the folder ends the listing
    // (and the tidying, its list being partial), where the range-for's step
    // would throw on a thread that catches nothing.
    for (fs::directory_iterator at(folder(), error), end; !error && at != end; at.increment(error)) {
        const fs::directory_entry& entry = *at;
        if (entry.path().extension() != ".png") continue;
        std::error_code dateError;
        fs::file_time_type time = entry.last_write_time(dateError);
        if (dateError) time = fs::file_time_type::min();
        pngs.push_back({entry.path(), time});
    }
    if (error || pngs.size() <= most) return;
    std::stable_sort(pngs.begin(), pngs.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    for (size_t i = 0; i + kept < pngs.size(); ++i) fs::remove(pngs[i].path, error);
}

} // namespace vintor::RecentThumbs
