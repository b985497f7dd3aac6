/*
 * Keeps typed values in a map that is filled from a JSON file at first use and written back after
 * changes. Typed readers go through object(), which loads the map, and then test the kind of what
 * they find. A change goes into both values and pending; changed() then calls flush() unless a
 * Batch is open. flush() reads the file again, lays pending over it, writes the result and brings
 * values into line with it. The helpers above the class convert between JSON values and file text,
 * including the tagged forms, and do the file work. standard() picks one of two shared stores.
 */
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include "VintorBase/Base64.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vintor {

namespace {

constexpr std::string_view dataTag = "$data";
// writeValue spells this tag out inside a literal, so the two must change together.
constexpr std::string_view realTag = "$real";

// Tags

// The one member of a tagged object, or null.
const JSON* tagged(const JSON& value, std::string_view tag) {
    // Exactly one member is required, so a dictionary that has "$data" beside other keys stays an
    // ordinary dictionary.
    if (value.kind() != JSON::Kind::object || value.pairs().size() != 1) return nullptr;
    const JSON::Member& member = value.pairs().front();
    if (member.first != tag || member.second.kind() != JSON::Kind::string) return nullptr;
    return &member.second;
}

// Other text gives none, and untagged() then leaves the object as it was.
std::optional<double> nonFinite(std::string_view text) {
    if (text == "inf") return HUGE_VAL;
    if (text == "-inf") return -HUGE_VAL;
    if (text == "nan") return std::nan("");
    return std::nullopt;
}

// The value with every tagged non-finite real turned back into a real;
// unchanged values come back as none so that storage stays shared.
std::optional<JSON> untagged(const JSON& value) {
    switch (value.kind()) {
    case JSON::Kind::array: {
        // The copy is made only at the first changed element. For [1, {"$real": "nan"}, 2] the
        // first element gives none, the second copies the whole array and replaces index 1, and
        // the third leaves the copy alone.
        std::optional<JSON::Array> out;
        const JSON::Array& elements = value.elements();
        for (size_t i = 0; i < elements.size(); ++i) {
            std::optional<JSON> changed = untagged(elements[i]);
            if (!changed) continue;
            if (!out) out = elements;
            (*out)[i] = std::move(*changed);
        }
        if (!out) return std::nullopt;
        return JSON::array(std::move(*out));
    }
    case JSON::Kind::object: {
        // Tested before the members are walked, since a tagged object is replaced as a whole.
        if (const JSON* text = tagged(value, realTag)) {
            if (std::optional<double> real = nonFinite(text->stringValue())) return JSON::real(*real);
            return std::nullopt;
        }
        // Copied on the first change, as for arrays; only the member's value is replaced, so names
        // and order stay.
        std::optional<JSON::Object> out;
        const JSON::Object& pairs = value.pairs();
        for (size_t i = 0; i < pairs.size(); ++i) {
            std::optional<JSON> changed = untagged(pairs[i].second);
            if (!changed) continue;
            if (!out) out = pairs;
            (*out)[i].second = std::move(*changed);
        }
        if (!out) return std::nullopt;
        return JSON::object(std::move(*out));
    }
    default:
        return std::nullopt;
    }
}

// Writing

void indentLine(std::string& out, int level) {
    out += '\n';
    out.append(size_t(level) * 2, ' ');
}

// Like JSON::write, but a real always reads back as a real: a whole one
// keeps a ".0" and a non-finite one becomes a tagged object.
void writeValue(const JSON& value, std::string& out, int level) {
    // Arrays and objects are walked here instead of being handed to JSON::write, because a real
    // may sit at any depth inside them. The kinds left to the default case cannot contain one.
    switch (value.kind()) {
    case JSON::Kind::real: {
        double v = value.doubleValue();
        // JSON has no literal for infinity or NaN, hence the tagged object that untagged() turns
        // back on reading.
        if (!std::isfinite(v)) {
            out += "{\"$real\": \"";
            out += std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf";
            out += "\"}";
            return;
        }
        char buf[64];
        // This form of to_chars gives the shortest text that reads back to the same double and
        // ignores the locale. A double needs far fewer than 64 characters, so the conversion
        // cannot run out of room.
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        std::string_view text(buf, size_t(r.ptr - buf));
        out += text;
        // 3.0 comes out as "3" and becomes "3.0"; 0.5 and 1e+30 already show that they are reals
        // and stay as they are.
        if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
        return;
    }
    case JSON::Kind::array: {
        const JSON::Array& elements = value.elements();
        if (elements.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        for (size_t i = 0; i < elements.size(); ++i) {
            if (i > 0) out += ',';
            indentLine(out, level + 1);
            writeValue(elements[i], out, level + 1);
        }
        indentLine(out, level);
        out += ']';
        return;
    }
    case JSON::Kind::object: {
        const JSON::Object& pairs = value.pairs();
        if (pairs.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (i > 0) out += ',';
            indentLine(out, level + 1);
            JSON::quote(pairs[i].first, out);
            out += ": ";
            writeValue(pairs[i].second, out, level + 1);
        }
        indentLine(out, level);
        out += '}';
        return;
    }
    default:
        value.write(out, level);
        return;
    }
}

// The map is ordered, so equal contents give equal text whatever order the keys were set in. An
// empty map gives "{}" and a line end.
std::string fileText(const std::map<std::string, JSON>& values) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : values) {
        if (!first) out += ',';
        first = false;
        indentLine(out, 1);
        JSON::quote(key, out);
        out += ": ";
        writeValue(value, out, 1);
    }
    out += values.empty() ? "}\n" : "\n}\n";
    return out;
}

// Files

class FileDescriptor {
public:
    // Takes ownership of fd; a negative one, from a failed open, is held but not closed. Copying
    // is deleted because two owners would close the same number twice.
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // Closes now, to learn whether the last bytes reached the file.
    bool close() {
        int result = ::close(fd);
        fd = -1;
        return result == 0;
    }
    int fd;
};

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    // A signal can interrupt open before it finishes; that is no failure of the file, so the call
    // is made again.
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The file's bytes, or none when it is missing, not a regular file,
// unreadable or larger than the limit. Read with pread, so a file that
// changes meanwhile cannot hurt.
std::optional<std::string> readFile(const std::filesystem::path& path) {
    // Not blocking: a FIFO in the file's place must not hang the program.
    FileDescriptor file(openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd < 0) return std::nullopt;
    struct stat st;
    // Asked of the open descriptor and not of the path, so the file checked is the one read even
    // if the path is replaced meanwhile. The size test also bounds the allocation below.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > UserDefaults::maxFileSize)
        return std::nullopt;
    // The reported size is only a first guess; the loop goes on until pread reports the end.
    std::string bytes(size_t(st.st_size), '\0');
    size_t have = 0;
    // One byte more than the limit tells a file that grew past it.
    constexpr size_t piece = 65536;
    // A 100-byte file fills the buffer on the first read, the buffer then grows by one piece, and
    // the next read returns 0 and ends the loop. Growth stops at one byte past the limit, so a
    // full buffer either gets bigger or ends the read as too large. pread is therefore not called
    // with a length of 0, whose result would look like the end of the file.
    for (;;) {
        if (have == bytes.size()) {
            if (int64_t(have) > UserDefaults::maxFileSize) return std::nullopt;
            bytes.resize(std::min(have + piece, size_t(UserDefaults::maxFileSize) + 1));
        }
        ssize_t n = ::pread(file.fd, bytes.data() + have, bytes.size() - have, off_t(have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        have += size_t(n);
    }
    if (int64_t(have) > UserDefaults::maxFileSize) return std::nullopt;
    // Drops the unused tail, which also covers a file that became shorter after fstat.
    bytes.resize(have);
    return bytes;
}

// What the file holds; anything damaged counts as empty.
std::map<std::string, JSON> readValues(const std::filesystem::path& path) {
    std::map<std::string, JSON> values;
    if (path.empty()) return values;
    std::optional<std::string> text = readFile(path);
    if (!text) return values;
    std::optional<JSON> root = JSON::parse(*text);
    if (!root || root->kind() != JSON::Kind::object) return values;
    for (const JSON::Member& pair : root->pairs()) {
        // None means that nothing in the value was tagged, and the parsed value is then taken as
        // it is.
        std::optional<JSON> changed = untagged(pair.second);
        values.insert_or_assign(pair.first, changed ? std::move(*changed) : pair.second);
    }
    return values;
}

// Writes beside the target, syncs, and renames over it, so the target holds
// either the old or the new text whatever happens meanwhile.
bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::error_code error;
    // The error is not examined: passing it keeps this call from throwing, and whether the write
    // succeeded is decided by writeSafely.
    std::filesystem::create_directories(path.parent_path(), error);
    try {
        writeSafely(path, text.data(), text.size());
    } catch (const SafeFileError&) {
        return false;
    }
    return true;
}

// The shared stores

std::filesystem::path configFolder() {
    // Relative values are to be ignored, as if unset.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path is accepted. With XDG_CONFIG_HOME unset and HOME as /home/me the
    // folder is /home/me/.config; with neither usable the empty path makes the store memory-only.
    if (config && config[0] == '/') return config;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::filesystem::path(home) / ".config";
    return {};
}

UserDefaults& fileStore() {
    // Built on first use, so the environment is read then and not at program start. Later changes
    // to it are seen only through resetStandardForTesting().
    static UserDefaults store(UserDefaults::standardFile());
    return store;
}

UserDefaults& memoryStore() {
    // With an empty path, load() finds nothing and flush() just drops the pending changes.
    static UserDefaults store{std::filesystem::path()};
    return store;
}

// Switching copies nothing: each store keeps its own values.
bool memoryChosen = false;

} // namespace

// UserDefaults

std::filesystem::path UserDefaults::standardFile() {
    std::filesystem::path folder = configFolder();
    if (folder.empty()) return {};
    return folder / "Vintorcraft Picture" / "defaults.json";
}

UserDefaults& UserDefaults::standard() { return memoryChosen ? memoryStore() : fileStore(); }

void UserDefaults::keepInMemory(bool inMemory) { memoryChosen = inMemory; }

void UserDefaults::resetStandardForTesting() {
    fileStore().reset(standardFile());
    memoryStore().reset({});
}

UserDefaults::UserDefaults(std::filesystem::path file) : path(std::move(file)) {}

// Pending changes are dropped without being written. Call it with no Batch open: the count goes
// back to 0 here, while an open Batch would still subtract its one when it ends.
void UserDefaults::reset(std::filesystem::path file) {
    path = std::move(file);
    loaded = false;
    values.clear();
    pending.clear();
    batchDepth = 0;
}

// Runs from const readers, which is why loaded and values are mutable. The file is tried once; if
// it is missing, the store counts as loaded and empty.
void UserDefaults::load() const {
    if (loaded) return;
    loaded = true;
    values = readValues(path);
}

const JSON* UserDefaults::object(const std::string& key) const {
    load();
    auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    const JSON* value = object(key);
    if (!value || value->kind() != JSON::Kind::boolean) return std::nullopt;
    return value->boolValue();
}

std::optional<int64_t> UserDefaults::integer(const std::string& key) const {
    const JSON* value = object(key);
    if (!value) return std::nullopt;
    // Integers are returned directly, without a detour through double that would lose digits above
    // 2^53. A real has to be whole: 3.0 gives 3 and 3.5 gives none. NaN fails both comparisons, so
    // the negated range test rejects it too.
    if (value->kind() == JSON::Kind::integer) return value->intValue();
    if (value->kind() != JSON::Kind::real) return std::nullopt;
    double v = value->doubleValue();
    // 2^63 is exact as a double; the open upper end keeps the cast defined.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0) || v != std::trunc(v)) return std::nullopt;
    return int64_t(v);
}

std::optional<double> UserDefaults::number(const std::string& key) const {
    const JSON* value = object(key);
    if (!value) return std::nullopt;
    switch (value->kind()) {
    // Beyond 2^53 the conversion may round to a neighbouring value.
    case JSON::Kind::integer: return double(value->intValue());
    case JSON::Kind::real: return value->doubleValue();
    case JSON::Kind::boolean: return value->boolValue() ? 1.0 : 0.0;
    default: return std::nullopt;
    }
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    const JSON* value = object(key);
    if (!value || value->kind() != JSON::Kind::string) return std::nullopt;
    return value->stringValue();
}

std::optional<std::vector<uint8_t>> UserDefaults::data(const std::string& key) const {
    const JSON* value = object(key);
    const JSON* text = value ? tagged(*value, dataTag) : nullptr;
    if (!text) return std::nullopt;
    return unbase64(text->stringValue());
}

const JSON::Array* UserDefaults::array(const std::string& key) const {
    const JSON* value = object(key);
    if (!value || value->kind() != JSON::Kind::array) return nullptr;
    return &value->elements();
}

const JSON::Object* UserDefaults::dictionary(const std::string& key) const {
    const JSON* value = object(key);
    // Without the tag test, bytes stored by setData would show up as a dictionary with one member.
    if (!value || value->kind() != JSON::Kind::object || tagged(*value, dataTag)) return nullptr;
    return &value->pairs();
}

std::vector<std::string> UserDefaults::keys() const {
    load();
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const auto& pair : values) out.push_back(pair.first);
    return out;
}

void UserDefaults::set(const std::string& key, JSON value) {
    // Must come before the insert: a load after it would replace the whole map and lose the new
    // value.
    load();
    values.insert_or_assign(key, value);
    pending.insert_or_assign(key, std::move(value));
    changed();
}

void UserDefaults::setData(const std::string& key, const std::vector<uint8_t>& bytes) {
    set(key, JSON::object({{std::string(dataTag), JSON::string(base64(bytes))}}));
}

void UserDefaults::remove(const std::string& key) {
    load();
    values.erase(key);
    // Recorded even if the key is not held here, so that flush() also takes it out of the file
    // should another running copy have added it.
    pending.insert_or_assign(key, std::nullopt);
    changed();
}

void UserDefaults::changed() {
    // The result of flush() is not passed on; after a failed write the entries are still in
    // pending for the next attempt.
    if (batchDepth == 0) flush();
}

bool UserDefaults::flush() {
    load();
    // With nothing to write the file is not read either, so this call does not pick up what other
    // copies wrote.
    if (pending.empty()) return true;
    if (path.empty()) {
        pending.clear();
        return true;
    }
    // If this store changed "a" while another copy wrote "b", the merged map holds both. Where
    // both changed the same key, this store's pending value replaces the one in the file.
    std::map<std::string, JSON> merged = readValues(path);
    for (const auto& [key, value] : pending) {
        if (value)
            merged.insert_or_assign(key, *value);
        else
            merged.erase(key);
    }
    if (!writeFile(path, fileText(merged))) return false;
    // Only after a successful write; the early return above leaves the changes in place for a
    // retry.
    pending.clear();

    // Take in what others wrote, keeping the entries that did not change so
    // that pointers into them stay good.
    for (auto it = values.begin(); it != values.end();) {
        auto found = merged.find(it->first);
        // The key is no longer in the merged contents, either removed here or gone from the file,
        // so it goes from memory too.
        if (found == merged.end()) {
            it = values.erase(it);
            continue;
        }
        if (!(found->second == it->second)) it->second = found->second;
        ++it;
    }
    // try_emplace leaves existing keys alone, so this adds just the keys that values lacked. It
    // may move out of merged, which is not used again.
    for (auto& pair : merged) values.try_emplace(pair.first, std::move(pair.second));
    return true;
}

UserDefaults::Batch::Batch(UserDefaults& defaults) : defaults(defaults) { ++defaults.batchDepth; }

UserDefaults::Batch::~Batch() {
    // Batches nest by counting: with two open, the end of the inner one takes the count from 2 to
    // 1 and writes nothing, and the outer one writes. The store must outlive its batches, which
    // hold it by reference.
    if (--defaults.batchDepth == 0) defaults.flush();
}

} // namespace vintor
