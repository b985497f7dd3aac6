// The single entry through which a picture file becomes a document, and the
// safe writer of a flat file's bytes.

#include "VintorEngine/Core/MemoryBudget.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Files/RawFiles.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorPlatform/Memory.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <fcntl.h>
#include <new>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vintor {

namespace fs = std::filesystem;

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

bool unpermitted(int code) { return code == EACCES || code == EPERM; }

// A file the user may not read says so: its bytes were never looked at.
[[noreturn]] void cannotOpen(const std::string& name, int code) {
    if (unpermitted(code))
        throw ImageFileError(ImageFileError::Case::cannotRead, "You do not have permission to read " + name + ".");
    throw ImageFileError::unreadable(name);
}

void refuseWhatIsNotAFile(const fs::path& file) {
    if (auto sentence = ImageFiles::notAFile(file)) throw ImageFileError(ImageFileError::Case::cannotRead, *sentence);
}

// The file opened for reading, or why not. Non-blocking, so a pipe waiting
// under a picture's name cannot hang the open.
int openForReading(Descriptor& d, const fs::path& file) {
    do d.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (d.fd < 0 && errno == EINTR);
    return d.fd < 0 ? errno : 0;
}

// The whole file, refused before any allocation when it is not a regular file
// or larger than any picture file can reasonably be. Read with pread, so a file
// that shrinks meanwhile only gives fewer bytes.
std::vector<uint8_t> readWhole(const fs::path& file, const std::string& name) {
    refuseWhatIsNotAFile(file);
    Descriptor d;
    if (const int code = openForReading(d, file)) cannotOpen(name, code);
    struct stat st;
    if (::fstat(d.fd, &st) != 0 || !S_ISREG(st.st_mode)) throw ImageFileError::unreadable(name);
    if (st.st_size > ImageFiles::maxFileBytes)
        throw ImageFileError(ImageFileError::Case::tooBig,
                             name + " is too big to open (" + decimal(int64_t(st.st_size)) + " bytes).");
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        throw ImageFileError::noMemory(name);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pread(d.fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ImageFileError::unreadable(name);
        if (n == 0) break;
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

// One raster layer named "Background" holding the decoded picture.
std::shared_ptr<Document> flatDocument(const fs::path& file) {
    ImageFiles::ReadPicture picture = ImageFiles::read(file);
    auto doc = ImageFiles::backgroundDocument(*picture.bitmap, picture.dpi);
    doc->source = picture.source;
    // Never written over by a plain Save.
    if (!picture.lost.empty()) doc->lostOnOpening = ImageFiles::partlyRead(picture.lost);
    return doc;
}

// LibRaw's own picture of a camera-raw file as one "Background" layer; the
// TIFF decoder never sees the file, so a DNG or NEF never opens as its preview.
std::shared_ptr<Document> rawDocument(const fs::path& file, int64_t allowance) {
    RawFiles::Options options;
    options.allowance = allowance;
    std::shared_ptr<Bitmap32> bitmap = RawFiles::render(file, *CancelToken::none(), options);
    auto doc = ImageFiles::backgroundDocument(*bitmap, 72);
    doc->source = RawFiles::source(file);
    return doc;
}

// The animated reader's document, or none when the file cannot be read or is
// not one it takes: the flat route then tries.
std::shared_ptr<Document> animatedGif(const fs::path& file, const std::string& name) {
    std::vector<uint8_t> bytes;
    try {
        bytes = readWhole(file, name);
    } catch (const ImageFileError&) {
        return nullptr;
    }
    return Gif::animatedDocument(bytes.data(), bytes.size());
}

// The Photoshop reader's document with its warnings in the order it gave
// them; a file it cannot read at all names the file and the reader's reason.
std::shared_ptr<Document> photoshopDocument(const fs::path& file, const std::string& name,
                                            std::vector<std::string>& warnings) {
    Psd::Said said;
    try {
        std::shared_ptr<Document> doc = Psd::load(file, said);
        warnings = std::move(said.warnings);
        // What was not kept makes the first Save a copy, saying why.
        if (!warnings.empty()) {
            auto source = std::make_shared<PictureSource>();
            source->kind = PictureSource::kindOf(file);
            source->note = ImageFiles::psdNote(warnings);
            doc->source = std::move(source);
        }
        return doc;
    } catch (const PsdError& e) {
        throw ImageFileError(ImageFileError::Case::cannotRead, name + " cannot be read: " + e.what());
    } catch (const PsdOverAllowance& e) {
        throw ImageFileError(ImageFileError::Case::tooBig, name + " cannot be read: " + e.what());
    } catch (const std::system_error&) {
        throw ImageFileError::unreadable(name);
    }
}

} // namespace

std::string ImageFiles::psdNote(const std::vector<std::string>& warnings) {
    std::vector<std::string> kept;
    for (const std::string& sentence : warnings) {
        if (std::find(kept.begin(), kept.end(), sentence) != kept.end()) continue;
        kept.push_back(sentence);
        if (kept.size() == 2) break;
    }
    std::string note;
    for (std::string sentence : kept) {
        if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
        note += (note.empty() ? "" : "; ") + sentence;
    }
    return note;
}

std::optional<std::string> ImageFiles::notAFile(const fs::path& file) {
    const std::string name = file.filename().string();
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
        const int code = errno;
        // A link is there, but what it names is not.
        struct stat link;
        if (::lstat(file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
        if (code == ELOOP) return name + " is a link that leads round in a circle, never to a file.";
        if (code == ENOENT || code == ENOTDIR) return name + " is a link to a file that is not there.";
        return std::nullopt;
    }
    const char* what = S_ISFIFO(st.st_mode)                          ? "a named pipe"
                       : S_ISSOCK(st.st_mode)                        ? "a socket"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISDIR(st.st_mode)                         ? "a folder"
                                                                      : nullptr;
    if (!what) return std::nullopt;
    return name + " is " + what + ", not a file.";
}

std::string ImageFiles::firstFrameOnly(int64_t frames) {
    return "This animated GIF is too big to open as frames: only the first of its " + decimal(frames) +
           " frames is open.";
}

std::string PictureSource::kindOf(const fs::path& file) { return ImageFiles::type(file).value_or(""); }

DecodedPicture ImageFiles::decode(const fs::path& file, int64_t limit, int64_t reduceTo) {
    const std::string name = file.filename().string();
    std::vector<uint8_t> bytes = readWhole(file, name);
    return decode(bytes.data(), bytes.size(), name, limit, reduceTo);
}

ImageFiles::ReadPicture ImageFiles::read(const fs::path& file) {
    const std::string name = file.filename().string();
    std::vector<uint8_t> bytes = readWhole(file, name);
    DecodedPicture picture = decode(bytes.data(), bytes.size(), name);
    ReadPicture out;
    out.source = describe(picture, bytes.data(), bytes.size());
    out.bitmap = std::move(picture.bitmap);
    out.dpi = picture.dpi;
    out.lost = std::move(picture.lost);
    return out;
}

std::shared_ptr<Document> ImageFiles::open(const fs::path& file, std::vector<std::string>& warnings,
                                           const OpenOptions& options) {
    warnings.clear();
    const std::string extension = lowerExtension(file);
    const std::string name = file.filename().string();
    // Every reader below opens the file its own way; a pipe, a socket or a
    // device, and a lack of permission, are said alike for all, before any of
    // them takes it for damage. A pipe is never opened, so nothing waits on it.
    refuseWhatIsNotAFile(file);
    {
        Descriptor d;
        if (const int code = openForReading(d, file); unpermitted(code)) cannotOpen(name, code);
    }
    std::shared_ptr<Document> doc;
    // Running out of memory part way drops whatever was built and says so in words.
    try {
        if (VintorFile::isOwn(extension)) {
            doc = VintorFile::load(file, MemoryBudget::allowanceFor(platform::physicalMemory()),
                                   options.native ? *options.native : VintorFile::Stages{});
        } else if (extension == "psd" || extension == "psb") {
            doc = photoshopDocument(file, name, warnings);
        } else if (RawFiles::isRaw(file)) {
            doc = rawDocument(file, options.allowance);
        } else {
            const bool asFrames = extension == "gif" && options.animatedGifs;
            if (asFrames) doc = animatedGif(file, name);
            if (!doc) {
                doc = flatDocument(file);
                // Several frames the animated reader would not take: past its limits.
                if (asFrames && doc->source && doc->source->frames >= 2)
                    warnings.push_back(ImageFiles::firstFrameOnly(doc->source->frames));
            }
        }
    } catch (const std::bad_alloc&) {
        warnings.clear();
        throw ImageFileError::noMemory(name);
    } catch (const std::length_error&) {
        warnings.clear();
        throw ImageFileError::noMemory(name);
    }
    doc->name = name;
    doc->fileURL = file;
    doc->history().reset("Open");
    if (doc->lostOnOpening) warnings.insert(warnings.begin(), *doc->lostOnOpening);
    return doc;
}

std::shared_ptr<Document> ImageFiles::open(const fs::path& file, const OpenOptions& options) {
    std::vector<std::string> dropped;
    return open(file, dropped, options);
}

std::shared_ptr<PictureSource> ImageFiles::source(const fs::path& file) {
    if (RawFiles::isRaw(file)) return RawFiles::source(file);
    try {
        return read(file).source;
    } catch (const ImageFileError&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::vector<std::string> ImageFiles::readableTypes() {
    std::vector<std::string> types;
    for (const FileTypes::FileType* type : FileTypes::offered(FileTypes::List::openPanel)) {
        if (!type->readable) continue;
        // A build writing the older native type does not offer the current one.
        if (type->identifier == FileTypes::vcpic && VintorFile::fileExtension != "vcpic") continue;
        types.push_back(type->identifier);
    }
    return types;
}

std::shared_ptr<Document> ImageFiles::backgroundDocument(const Bitmap32& bitmap, double dpi) {
    auto doc = std::make_shared<Document>(bitmap.w, bitmap.h, dpi);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "Background";
    layer->pixels->writeRect(0, 0, bitmap);
    doc->layers.push_back(layer);
    doc->active = layer;
    return doc;
}

bool ImageFiles::canOpen(const fs::path& file) {
    if (VintorFile::isOwn(lowerExtension(file))) return true;
    const std::optional<std::string> known = type(file);
    if (!known) return false;
    for (const auto& readable : readableTypes())
        if (FileTypes::conforms(*known, readable)) return true;
    return false;
}

void ImageFiles::writeFile(const fs::path& target, const std::vector<uint8_t>& bytes) {
    writeFile(target, [&](const std::function<void(const std::vector<uint8_t>&)>& write) { write(bytes); });
}

void ImageFiles::writeFile(
    const fs::path& target,
    const std::function<void(const std::function<void(const std::vector<uint8_t>&)>& write)>& body) {
    try {
        SafeFile file(target);
        body([&](const std::vector<uint8_t>& bytes) { file.write(bytes.data(), bytes.size()); });
        file.commit();
    } catch (const SafeFileError& e) {
        if (e.step == SafeFileError::Step::place) throw VintorFile::cannotPlace(e.code().value());
        throw ImageFileError(ImageFileError::Case::cannotWrite, cannotWriteSentence(target.filename().string(), e));
    }
}

} // namespace vintor
