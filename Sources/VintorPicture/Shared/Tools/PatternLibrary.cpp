/*
 * Collects pattern bitmaps from PNG files in the resource folder and from entries in the settings,
 * and finds them by name for drawing. Both sources are decoded into caches behind one lock: the
 * folder's list is kept once read, the user's for as long as the stored array stays equal. Adding
 * a pattern changes only the settings, so find sees it after user() has decoded them again.
 * Pictures that fail to decode or exceed their pixel limit are left out without an error.
 */
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorBase/Base64.hpp"
#include "VintorPicture/Shared/Tools/PatternBuildFolder.hpp"

#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Render/Effects.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <utility>

namespace vintor::PatternLibrary {

namespace {

constexpr const char* decodeName = "The picture";
constexpr const char* dataTag = "$data";

// One lock for both caches: drawing threads look patterns up by name.
std::mutex& cacheLock() {
    static std::mutex lock;
    return lock;
}

std::optional<std::vector<Pattern>>& libraryList() {
    // No value means not read yet; an empty list means read and nothing found, which is not tried
    // again.
    static std::optional<std::vector<Pattern>> list;
    return list;
}

struct UserCache {
    // The whole stored array is kept beside its decoded list, so that a later call can tell
    // whether anything changed.
    JSON stored;
    std::vector<Pattern> list;
};

std::optional<UserCache>& users() {
    static std::optional<UserCache> cache;
    return cache;
}

std::shared_ptr<const Bitmap32> decodeBytes(const uint8_t* data, size_t size, int64_t limit) {
    // The limit reaches zero once the shared pixel budget of the user's patterns is spent.
    if (limit <= 0) return nullptr;
    try {
        return ImageFiles::decode(data, size, decodeName, limit).bitmap;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The bytes of a stored data value, as the settings store keeps them.
std::optional<std::vector<uint8_t>> storedBytes(const JSON* value) {
    const JSON::Object* pairs = JRead::object(value);
    // Only an object whose single member is the data tag counts as bytes.
    if (!pairs || pairs->size() != 1 || pairs->front().first != dataTag) return std::nullopt;
    std::optional<std::string> text = JRead::string(&pairs->front().second);
    if (!text) return std::nullopt;
    return unbase64(*text);
}

const JSON* member(const JSON::Object& pairs, std::string_view key) {
    for (const JSON::Member& pair : pairs)
        if (pair.first == key) return &pair.second;
    return nullptr;
}

std::vector<Pattern> decodeUsers(const JSON::Array& elements) {
    std::vector<Pattern> list;
    int64_t budget = maxUserPixels;
    for (const JSON& element : elements) {
        const JSON::Object* pairs = JRead::object(&element);
        if (!pairs) continue;
        std::optional<std::string> name = JRead::string(member(*pairs, "name"));
        std::optional<std::vector<uint8_t>> png = storedBytes(member(*pairs, "png"));
        if (!name || !png) continue;
        // Each picture is held to its own limit and to what is left for all. Sixteen of 2048 x
        // 2048 use up the budget, so a seventeenth gets limit 0 and is skipped.
        std::shared_ptr<const Bitmap32> bitmap =
            decodeBytes(png->data(), png->size(), std::min(maxUserPatternPixels, budget));
        // A skipped picture costs no budget, so a smaller one after it may still fit.
        if (!bitmap) continue;
        budget -= bitmap->count();
        list.push_back({std::move(*name), std::move(bitmap)});
    }
    return list;
}

std::shared_ptr<const Bitmap32> named(const std::vector<Pattern>& list, const std::string& name) {
    for (const Pattern& p : list)
        if (p.name == name) return p.pattern;
    return nullptr;
}

} // namespace

std::optional<std::filesystem::path> resourceFolder() {
    std::error_code error;
    std::vector<std::filesystem::path> candidates;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Two steps up from the program file, then into share: /opt/app/bin/program leads to a folder
    // in /opt/app/share.
    if (!error) candidates.push_back(program.parent_path().parent_path() / "share" / "vintorcraft-picture");
    candidates.push_back(buildResourceFolder);
    for (const std::filesystem::path& folder : candidates)
        if (std::filesystem::is_directory(folder / "Library", error)) return folder;
    return std::nullopt;
}

std::vector<Pattern> read(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        if (asciiLower(it->path().extension().string()) == ".png") files.push_back(it->path());
    }
    // A listing that fails part way gives nothing rather than a partial list.
    if (error) return {};
    // Directory listings come in no set order, so the files are sorted to keep the list the same
    // from run to run.
    std::sort(files.begin(), files.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
        return a.filename().string() < b.filename().string();
    });
    std::vector<Pattern> list;
    for (const std::filesystem::path& file : files) {
        std::error_code sizeError;
        uintmax_t size = std::filesystem::file_size(file, sizeError);
        // Checked before the buffer is allocated, so an oversized file costs no memory.
        if (sizeError || size > uintmax_t(ImageFiles::maxFileBytes)) continue;
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes(size);
        // Also skips a file that could not be opened or has become shorter since its size was
        // taken.
        if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) continue;
        std::shared_ptr<const Bitmap32> bitmap = decodeBytes(bytes.data(), bytes.size(), maxLibraryPatternPixels);
        if (bitmap) list.push_back({file.stem().string(), std::move(bitmap)});
    }
    return list;
}

std::vector<Pattern> library() {
    // Held while the folder is read, so a second thread waits and then finds the list filled.
    std::lock_guard<std::mutex> hold(cacheLock());
    if (!libraryList()) {
        std::optional<std::filesystem::path> folder = resourceFolder();
        libraryList() = folder ? read(*folder / "Library" / "Patterns") : std::vector<Pattern>();
    }
    // Returns a copy of the list, but the bitmaps are shared pointers, so no pixels are copied.
    return *libraryList();
}

std::vector<Pattern> user(const JSON* stored) {
    const JSON::Array* elements = JRead::array(stored);
    if (!elements) return {};
    std::lock_guard<std::mutex> hold(cacheLock());
    // An equal array returns the cached list and with it the same bitmaps, without decoding again.
    if (users() && users()->stored == *stored) return users()->list;
    users() = UserCache{*stored, decodeUsers(*elements)};
    return users()->list;
}

std::vector<Pattern> user() { return user(UserDefaults::standard().object(storeKey)); }

std::vector<Pattern> all() {
    std::vector<Pattern> list = Fills::builtIn();
    // more is a copy made for the loop, so its entries can be moved out without touching the
    // caches.
    for (std::vector<Pattern> more : {library(), user()})
        list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    return list;
}

std::shared_ptr<const Bitmap32> find(const std::string& name) {
    if (std::shared_ptr<const Bitmap32> p = named(Fills::builtIn(), name)) return p;
    if (std::shared_ptr<const Bitmap32> p = named(library(), name)) return p;
    // Taken only here because library() above takes the same lock itself, and a std::mutex must
    // not be locked twice by one thread. The settings are not read, since this may run on a
    // drawing thread.
    std::lock_guard<std::mutex> hold(cacheLock());
    return users() ? named(users()->list, name) : nullptr;
}

void installLookup() {
    // Called for its effect on the cache: find never decodes the settings itself, so before this
    // it would know none of the user's patterns.
    user();
    Fx::setPatterns([](const std::string& name) { return find(name); });
}

bool add(const std::string& name, const Bitmap32& bitmap) {
    UserDefaults& store = UserDefaults::standard();
    JSON::Array elements;
    if (const JSON::Array* stored = store.array(storeKey)) elements = *stored;
    std::vector<uint8_t> png;
    try {
        // Encoded before the list is touched, so a failure leaves the stored patterns as they
        // were.
        png = ImageFiles::encodeWith(bitmap, ImageFiles::pngType, 72, 100, 0xFFFFFFFF, nullptr);
    } catch (const std::exception&) {
        return false;
    }
    std::erase_if(elements, [&](const JSON& element) {
        const JSON::Object* pairs = JRead::object(&element);
        // Entries that are not objects, or have no text name, are kept.
        if (!pairs) return false;
        std::optional<std::string> stored = JRead::string(member(*pairs, "name"));
        return stored && *stored == name;
    });
    // The new entry goes last even when it replaces one: adding A to A, B gives B, A.
    elements.push_back(JSON::object({{"name", JSON::string(name)},
                                     {"png", JSON::object({{dataTag, JSON::string(base64(png))}})}}));
    store.set(storeKey, JSON::array(std::move(elements)));
    return store.flush();
}

std::shared_ptr<Bitmap32> gray(const Bitmap32& pattern) {
    auto copy = std::make_shared<Bitmap32>(pattern.w, pattern.h);
    for (int64_t i = 0; i < pattern.count(); ++i) {
        const uint32_t c = pattern.px[i];
        // The top byte, the alpha, comes from the source pixel; the mask drops the one Px::gray
        // returns and keeps its three colour bytes.
        copy->px[i] = (c & 0xFF000000u) | (Px::gray(Px::lum(c)) & 0x00FFFFFFu);
    }
    return copy;
}

void setLibraryForTesting(std::optional<std::vector<Pattern>> list) {
    // The same lock as in library(), so the list is not swapped while another thread reads or
    // fills it.
    std::lock_guard<std::mutex> hold(cacheLock());
    libraryList() = std::move(list);
}

} // namespace vintor::PatternLibrary
