#include "VintorPicture/Shared/Actions/BatchRun.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorBase/UTF8.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/RawFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/App/NameOrder.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <tuple>
#include <unistd.h>

namespace vintor::Batch {

const std::set<std::string>& vector() {
    static const std::set<std::string> kinds{"pdf", "svg", "ai", "eps"};
    return kinds;
}

bool canOpen(const std::filesystem::path& file) {
    const std::string ext = lowerExtension(file);
    if (ext.empty() || vector().contains(ext)) return false;
    if (VintorFile::isOwn(ext) || ext == "psd" || ext == "psb" || RawFiles::extensions().contains(ext)) return true;
    // Any other picture type the program reads; types it only knows by name
    // (or reads as something other than a picture) are left alone.
    const FileTypes::FileType* type = FileTypes::forExtension(ext);
    return type && type->readable && FileTypes::conforms(type->identifier, FileTypes::image);
}

} // namespace vintor::Batch


namespace vintor::Batch {

namespace fs = std::filesystem;

bool cancel = false;
std::optional<std::string> note;
std::function<void(int64_t)> afterEach;
BatchWindows* windows = nullptr;
MoveWay firstMoveWayForTesting = MoveWay::noReplaceRename;

namespace {

constexpr const char* batchLogName = "Batch log.txt";
// Past this many numbered names something else is wrong with the folder.
constexpr int64_t batchMostNumbers = 100'000;

// Text for the log: each control character (C0, DEL, C1) and line or
// paragraph separator as "?", so no name or message can start a line of its
// own; bytes that are not UTF-8 as U+FFFD.
std::string batchLogText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : scalarsOf(text)) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
            out += '?';
        else
            appendUTF8(out, c);
    }
    return out;
}

// Without a trailing separator, so paths compare by their text.
fs::path batchTrimmed(fs::path path) {
    while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
    return path;
}

// Absolute and lexically normal, links left as they are.
fs::path batchStandard(const fs::path& path) {
    std::error_code error;
    fs::path whole = fs::absolute(path, error);
    if (error) whole = path;
    return batchTrimmed(whole.lexically_normal());
}

// Absolute with every link resolved, as far as the path exists.
fs::path batchResolved(const fs::path& path) {
    const fs::path whole = batchStandard(path);
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(whole, error);
    return error ? whole : batchTrimmed(resolved);
}

// Whether path lies below folder: its text begins with the folder's and a "/".
bool batchBelow(const std::string& path, const std::string& folder) {
    const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

bool batchHidden(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return !name.empty() && name[0] == '.';
}

// The regular files of folder (and below it when deep), hidden entries and
// links passed over, the folder skipBelow and what lies below it left out.
// A folder reached twice (a bind mount of its own parent) is listed once.
std::vector<fs::path> batchFiles(const fs::path& folder, bool deep, const std::optional<std::string>& skipBelow) {
    std::vector<fs::path> files;
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<fs::path> folders{folder};
    while (!folders.empty()) {
        const fs::path here = std::move(folders.back());
        folders.pop_back();
        struct stat info {};
        if (::stat(here.c_str(), &info) != 0 || !seen.insert({info.st_dev, info.st_ino}).second) continue;
        std::error_code error;
        fs::directory_iterator it(here, fs::directory_options::skip_permission_denied, error);
        for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
            const fs::path& entry = it->path();
            if (batchHidden(entry)) continue;
            std::error_code unreadable;
            const fs::file_status status = it->symlink_status(unreadable);
            if (unreadable) continue;
            if (fs::is_regular_file(status)) {
                if (!skipBelow || !batchBelow(entry.string(), *skipBelow)) files.push_back(entry);
            } else if (deep && fs::is_directory(status)) {
                if (!skipBelow || (entry.string() != *skipBelow && !batchBelow(entry.string(), *skipBelow)))
                    folders.push_back(entry);
            }
        }
    }
    return files;
}

// A hidden name in folder nothing holds yet, ending in ext (the type, and
// PSD or PSB, go by the extension).
fs::path batchTemporary(const fs::path& folder, const std::string& ext) {
    static int64_t made = 0;
    for (;;) {
        const fs::path path = folder / (".batch-" + decimal(int64_t(::getpid())) + "-" + decimal(++made) + ext);
        std::error_code error;
        if (!fs::exists(fs::symlink_status(path, error))) return path;
    }
}

// Writes the document at a temporary name in the destination through the
// window's writer for the format, then moves it in under a free name; the
// temporary file goes on failure.
void batchSave(const Document& doc, const BatchOptions& options, const std::string& stem,
               std::vector<std::string>& warnings) {
    const fs::path temporary = batchTemporary(options.destination, asciiLower(options.format));
    try {
        warnings = PictureSaving::write(doc, temporary, PictureSaving::typeIdentifier(temporary), options.quality);
        moveIn(temporary, options.destination, stem, options.format);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

// The file system cannot rename without replacing.
bool batchFlagRefused(int code) { return code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP; }

// Gives made the name target unless a file holds it: 0, else the errno
// (EEXIST when the name is taken). Steps way down as the file system refuses.
int batchPlace(MoveWay& way, const fs::path& made, const fs::path& target) {
    for (;;) {
        switch (way) {
        case MoveWay::noReplaceRename: {
            if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
            const int code = errno;
            if (!batchFlagRefused(code)) return code;
            way = MoveWay::hardLink;
            break;
        }
        case MoveWay::hardLink: {
            if (::link(made.c_str(), target.c_str()) == 0) {
                ::unlink(made.c_str());
                return 0;
            }
            const int code = errno;
            // EPERM: a file system without hard links (FAT and kin).
            if (code != EPERM && !batchFlagRefused(code)) return code;
            way = MoveWay::reservedName;
            break;
        }
        case MoveWay::reservedName: {
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) return errno;
            ::close(fd);
            if (::rename(made.c_str(), target.c_str()) == 0) return 0;
            const int code = errno;
            ::unlink(target.c_str());
            // Not EEXIST: the name was ours, so trying the next one would not help.
            return code == EEXIST ? EIO : code;
        }
        }
    }
}

} // namespace

std::vector<std::pair<std::string, std::string>> formats() {
    return {{"JPEG", ".jpg"},
            {"PNG", ".png"},
            {"TIFF", ".tif"},
            {"Photoshop", ".psd"},
            {VintorFile::appName, "." + VintorFile::fileExtension}};
}

bool hasQuality(const std::string& extension) {
    std::string_view bare = extension;
    if (bare.starts_with('.')) bare.remove_prefix(1);
    const FileTypes::FileType* type = bare.empty() ? nullptr : FileTypes::forExtension(bare);
    return type && type->hasQuality;
}

std::string playingWords(const BatchOptions& options, int64_t count) {
    const std::string name = options.action ? options.action->name : std::string();
    return "Playing “" + name + "” on " + decimal(count) + " picture" + (count == 1 ? "" : "s") + "…";
}

std::string pictureWords(int64_t index, int64_t count, const std::string& name) {
    return decimal(index) + " of " + decimal(count) + ": " + name;
}

std::pair<std::string, std::string> summary(int64_t done, int64_t failed, bool stopped, const std::string& folder) {
    std::string title = stopped ? "The batch was stopped." : "The batch is done.";
    std::string text = decimal(done) + " picture" + (done == 1 ? " was" : "s were") + " saved in " + folder + ".";
    if (failed >= 1) text += " " + decimal(failed) + " could not be done: see “Batch log.txt” there.";
    if (note) text += " " + *note;
    return {std::move(title), std::move(text)};
}

std::string cleanSuffix(const std::string& suffix) {
    std::string out = suffix;
    // A NUL would end the name early where it reaches the system.
    for (char& c : out)
        if (c == '/' || c == ':' || c == '\0') c = '_';
    return out;
}

std::vector<fs::path> listing(const BatchOptions& options) {
    const fs::path source = batchResolved(options.source);
    std::optional<std::string> skipBelow;
    if (options.subfolders) {
        // Exact text, case kept: on this file system "Out" and "out" are two folders.
        const std::string destination = batchResolved(options.destination).string();
        if (batchBelow(destination, source.string())) skipBelow = destination;
    }
    std::vector<fs::path> files = batchFiles(source, options.subfolders, skipBelow);
    // Byte order first, so names the collation counts as equal keep one order every time.
    std::sort(files.begin(), files.end());
    std::vector<std::pair<QString, fs::path>> keyed;
    keyed.reserve(files.size());
    for (fs::path& file : files) keyed.emplace_back(QString::fromStdString(file.string()), std::move(file));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return fileManagerOrder(a.first, b.first) < 0; });
    std::vector<fs::path> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed) sorted.push_back(std::move(entry.second));
    return sorted;
}

std::string shownName(const fs::path& file, const fs::path& source) {
    const std::string path = batchStandard(file).string();
    const std::string folder = batchResolved(source).string();
    if (batchBelow(path, folder)) return path.substr(folder.back() == '/' ? folder.size() : folder.size() + 1);
    return file.filename().string();
}

fs::path moveIn(const fs::path& made, const fs::path& folder, const std::string& stem, const std::string& ext) {
    MoveWay way = firstMoveWayForTesting;
    for (int64_t n = 1; n <= batchMostNumbers; ++n) {
        const std::string name = n == 1 ? stem + ext : stem + " (" + decimal(n) + ")" + ext;
        const fs::path target = folder / name;
        const int code = batchPlace(way, made, target);
        if (code == 0) return target;
        if (code != EEXIST) throw ImageFileError(ImageFileError::Case::cannotWrite, cannotWriteSentence(name, code));
    }
    throw ImageFileError(ImageFileError::Case::cannotWrite, cannotWriteSentence(stem + ext, EEXIST));
}

bool appendLog(const fs::path& folder, const std::string& entry) {
    const fs::path file = folder / batchLogName;
    // Never truncated: earlier runs' entries stay. Non-blocking, so a pipe
    // left under the log's name cannot hold the run.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return false;
    struct stat info {};
    bool written = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    size_t at = 0;
    while (written && at < entry.size()) {
        const ssize_t n = ::write(fd, entry.data() + at, entry.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        at += size_t(n);
    }
    if (written && ::fsync(fd) != 0) written = false;
    if (::close(fd) != 0) written = false;
    return written;
}

std::shared_ptr<Document> open(const fs::path& file, bool quiet, BatchWindows& windows) {
    if (Prefs::get("raw.window", 1) >= 0.5 && RawFiles::isRaw(file)) {
        if (const std::optional<DevelopSource> src = RawFiles::developLinear(file, *CancelToken::none())) {
            std::shared_ptr<DevelopSettings> settings;
            DevelopContext context;
            if (quiet) {
                settings = std::make_shared<DevelopSettings>();
                settings->sharpening = 40;
                settings->noiseColor = 25;
                context = Develop::context(*src);
            } else {
                std::tie(settings, context) = windows.develop(*src, "Camera Raw – " + file.filename().string());
                if (!settings) return nullptr;
            }
            context.scale = 1;
            const std::shared_ptr<Bitmap32> developed =
                Develop::render(src->region(RectI(0, 0, src->w, src->h)), *settings, context);
            return Develop::rawPicture(file, *developed);
        }
    }
    std::vector<std::string> warnings;
    std::shared_ptr<Document> doc = ImageFiles::open(file, warnings);
    // Played and saved, a picture read only in part would pass for the whole one.
    if (doc->lostOnOpening) {
        std::string why;
        // After the note itself come the reader's own words, when it has any.
        for (size_t i = warnings.size() > 1 ? 1 : 0; i < warnings.size(); ++i)
            why += (why.empty() ? "" : " ") + warnings[i];
        throw ActionError(why.empty() ? *doc->lostOnOpening : why);
    }
    return doc;
}

BatchResult runBatch(const BatchOptions& options, PictureWindowModel* host, BatchWindows& windows) {
    ActionRecorder::shared().stopRecording();
    if (host) windows.finishTool(host);
    note.reset();
    const std::string suffix = cleanSuffix(options.suffix);
    std::error_code ignored;
    fs::create_directories(options.destination, ignored);
    const fs::path source = batchResolved(options.source);

    const std::vector<fs::path> files = listing(options);
    std::vector<fs::path> pictures;
    std::copy_if(files.begin(), files.end(), std::back_inserter(pictures),
                 [](const fs::path& file) { return canOpen(file); });
    if (pictures.empty())
        note = std::string("No pictures this app can open were found in the source folder") +
               (options.subfolders ? " or its subfolders." : ".");

    cancel = false;
    std::string log;
    for (const fs::path& file : files)
        if (vector().contains(lowerExtension(file)))
            log += batchLogText(shownName(file, source)) +
                   ": passed over (a PDF or SVG is opened with its own dialog, not in a batch).\n";

    const int64_t count = int64_t(pictures.size());
    BatchResult result;
    windows.begin(playingWords(options, count), count, host);
    try {
        for (int64_t i = 1; i <= count; ++i) {
            if (cancel) break;
            const fs::path& file = pictures[size_t(i - 1)];
            const std::string shown = shownName(file, source);
            windows.which(pictureWords(i, count, shown));
            windows.answerEvents();

            std::optional<std::string> failure;
            std::vector<std::string> warnings;
            bool developCancelled = false;
            // The documents are let go here, before the windows close, so each is freed before the next opens.
            try {
                const std::shared_ptr<Document> opened = open(file, options.openQuietly, windows);
                if (!opened) {
                    developCancelled = true;
                } else {
                    PictureWindowModel* window = windows.show(opened);
                    if (!window) throw ActionError("Its window could not be made.");
                    const std::shared_ptr<Document> played = windows.play(options.action, window);
                    batchSave(played ? *played : *opened, options, file.stem().string() + suffix, warnings);
                }
            } catch (...) {
                failure = friendly(std::current_exception());
            }
            if (developCancelled) {
                cancel = true;
                break;
            }

            if (failure) {
                ++result.failed;
                log += batchLogText(shown) + ": " + batchLogText(*failure) + "\n";
            } else {
                ++result.done;
                if (!warnings.empty()) {
                    std::sort(warnings.begin(), warnings.end());
                    warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
                    std::string joined;
                    for (const std::string& warning : warnings) joined += (joined.empty() ? "" : " ") + warning;
                    log += batchLogText(shown) + ": saved, but " + batchLogText(joined) + "\n";
                }
            }
            windows.finished(i);
            if (afterEach) afterEach(i);
        }
    } catch (...) {
        windows.end();
        throw;
    }
    windows.end();

    if (!log.empty()) {
        const std::string when =
            QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("d MMM yyyy HH:mm")).toStdString();
        const std::string entry = "Batch “" + batchLogText(options.action ? options.action->name : std::string()) +
                                  "” on " + batchLogText(options.source.string()) + ", " + when + ": " +
                                  decimal(result.done) + " saved, " + decimal(result.failed) + " could not be done" +
                                  (cancel ? ", stopped" : "") + ".\n" + log + "\n";
        if (!appendLog(options.destination, entry))
            note = (note ? *note + " " : std::string()) + "“Batch log.txt” could not be written there.";
    }
    result.cancelled = cancel;
    return result;
}

BatchResult runBatch(const BatchOptions& options, PictureWindowModel* host) {
    if (!windows) throw std::logic_error("The batch has no windows to show its pictures in.");
    return runBatch(options, host, *windows);
}

} // namespace vintor::Batch
