#include "VintorEngine/Files/Psd/Psd.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/MemoryBudget.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Files/Psd/PsdWrite.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPlatform/Memory.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vintor::Psd {

const char* const profileKey = "psd.icc";
std::atomic<bool> writeEffects{true};

int64_t defaultAllowance() { return MemoryBudget::allowanceFor(platform::physicalMemory()); }

namespace {

// The sentences of the last one-argument load or save. A read on another
// thread (a smart object's source) has its own Said and never touches these.
struct PsdEntryLast {
    std::mutex lock;
    Said said;
};

PsdEntryLast& psdEntryLast() {
    static PsdEntryLast last;
    return last;
}

int64_t psdEntryAllowance(int64_t allowance) { return allowance < 0 ? defaultAllowance() : allowance; }

// Closes the descriptor on every way out.
struct PsdEntryDescriptor {
    int fd = -1;
    ~PsdEntryDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void psdEntryFileError(const std::filesystem::path& file, int code) {
    throw std::filesystem::filesystem_error("Cannot read the file", file, std::error_code(code, std::generic_category()));
}

// A file's bytes, left uninitialised until read: zeroing them first would
// cost as much as reading them.
struct PsdEntryFileBytes {
    std::unique_ptr<uint8_t[]> p;
    int64_t count = 0;
};

// Opens a picture file for reading and gives its size.
int64_t psdEntryOpen(const std::filesystem::path& file, PsdEntryDescriptor& d) {
    // Non-blocking, so a pipe under a picture's name cannot hang the read.
    do d.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (d.fd < 0 && errno == EINTR);
    if (d.fd < 0) psdEntryFileError(file, errno);
    struct stat st;
    if (::fstat(d.fd, &st) != 0) psdEntryFileError(file, errno);
    if (!S_ISREG(st.st_mode)) psdEntryFileError(file, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return std::max<int64_t>(int64_t(st.st_size), 0);
}

// n bytes at `at` through pread; gives the count, short where the file ends.
int64_t psdEntryReadAt(int fd, const std::filesystem::path& file, int64_t at, uint8_t* dst, int64_t n) {
    int64_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd, dst + done, size_t(n - done), off_t(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) psdEntryFileError(file, errno);
        if (got == 0) break;
        done += got;
    }
    return done;
}

// The file's first `size` bytes through pread (never a mapping, which a file
// shrinking underneath would turn into a crash), charged to the load first.
// Large files are read in pieces side by side: copying out of the page cache
// and touching fresh memory is most of the time a big file takes.
std::shared_ptr<PsdEntryFileBytes> psdEntryReadFile(const std::filesystem::path& file, int fd, int64_t size,
                                                    VintorFile::Budget& budget) {
    if (size > 0 && !budget.take(size)) throw PsdOverAllowance();
    auto bytes = std::make_shared<PsdEntryFileBytes>();
    bytes->p.reset(new uint8_t[size_t(std::max<int64_t>(size, 1))]);
    constexpr int64_t piece = int64_t(16) << 20;
    const int64_t pieces = (size + piece - 1) / piece;
    // Per piece: how many bytes it got, and the error that stopped it.
    std::vector<int64_t> got(size_t(pieces), 0);
    std::vector<int> failed(size_t(pieces), 0);
    parallelFor(pieces, 1, [&](int64_t k) {
        const int64_t begin = k * piece, want = std::min(piece, size - begin);
        int64_t done = 0;
        while (done < want) {
            ssize_t n = ::pread(fd, bytes->p.get() + begin + done, size_t(want - done), off_t(begin + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failed[size_t(k)] = errno;
                break;
            }
            if (n == 0) break;
            done += n;
        }
        got[size_t(k)] = done;
    });
    // A file that shrank while being read ends at its first short piece.
    int64_t count = 0;
    for (int64_t k = 0; k < pieces; ++k) {
        if (failed[size_t(k)]) psdEntryFileError(file, failed[size_t(k)]);
        count += got[size_t(k)];
        if (got[size_t(k)] < std::min(piece, size - k * piece)) break;
    }
    bytes->count = count;
    return bytes;
}

// The user's sentence for a reading failure.
[[noreturn]] void psdEntryFailed(const PsdFail& fail) {
    switch (fail.kind) {
    case PsdFail::Case::end:
    case PsdFail::Case::tooBig: throw PsdError(psdDamaged);
    case PsdFail::Case::tooLarge: throw PsdError("This Photoshop file is too large to open.");
    case PsdFail::Case::broken: throw PsdError(fail.what());
    }
    throw PsdError(fail.what());
}

// The reading body: one loader over the bytes, its charges taken from budget.
std::shared_ptr<Document> psdEntryBody(PsdReader reader, Said& said, VintorFile::Budget& budget) {
    PsdLoader loader(std::move(reader), [&budget](int64_t bytes) {
        if (bytes > 0 && !budget.take(bytes)) throw PsdOverAllowance();
    });
    std::shared_ptr<Document> doc;
    try {
        doc = loader.run();
    } catch (const PsdFail& fail) {
        said = {loader.warn, loader.notes};
        psdEntryFailed(fail);
    } catch (...) {
        said = {loader.warn, loader.notes};
        throw;
    }
    said = {loader.warn, loader.notes};
    // A plain Save must not write over a file whose parts were left out.
    if (loader.lost)
        doc->lostOnOpening = "Some of this Photoshop file could not be kept, so Save asks for a new name to leave the "
                             "original whole.";
    return doc;
}

void psdEntryKeep(const Said& said) {
    PsdEntryLast& last = psdEntryLast();
    std::lock_guard<std::mutex> hold(last.lock);
    last.said = said;
}

bool psdEntryHasFrame(const Document& doc) {
    for (const Document::WalkEntry& entry : doc.walk(true))
        if (entry.layer && entry.layer->frame) return true;
    return false;
}

} // namespace

std::shared_ptr<Document> load(const uint8_t* bytes, int64_t count, std::shared_ptr<const void> keep, Said& said,
                               int64_t allowance) {
    VintorFile::Budget budget(1, 1, psdEntryAllowance(allowance));
    if (!bytes || count < 0) count = 0;
    return psdEntryBody(PsdReader(bytes, count, std::move(keep)), said, budget);
}

std::shared_ptr<Document> load(const Bytes& data, Said& said, int64_t allowance) {
    return load(data.data(), int64_t(data.size()), nullptr, said, allowance);
}

std::shared_ptr<Document> load(const std::filesystem::path& file, Said& said, int64_t allowance) {
    VintorFile::Budget budget(1, 1, psdEntryAllowance(allowance));
    std::shared_ptr<PsdEntryFileBytes> bytes;
    {
        PsdEntryDescriptor d;
        const int64_t size = psdEntryOpen(file, d);
        // The header alone first: a file that is no Photoshop file costs no
        // more than it. Then only the bytes its sections hold, whatever follows.
        uint8_t head[26];
        PsdLoader probe(PsdReader(head, psdEntryReadAt(d.fd, file, 0, head, std::min<int64_t>(size, 26)), nullptr));
        int64_t extent = 0;
        try {
            probe.header();
            extent = probe.extent(size, [&](int64_t at, uint8_t* dst, int64_t n) {
                return psdEntryReadAt(d.fd, file, at, dst, n);
            });
        } catch (const PsdFail& fail) {
            said = {probe.warn, probe.notes};
            psdEntryFailed(fail);
        }
        bytes = psdEntryReadFile(file, d.fd, extent, budget);
    }
    const uint8_t* start = bytes->p.get();
    const int64_t count = bytes->count;
    return psdEntryBody(PsdReader(start, count, std::move(bytes)), said, budget);
}

std::shared_ptr<Document> load(const std::filesystem::path& file) {
    Said said;
    try {
        std::shared_ptr<Document> doc = load(file, said);
        psdEntryKeep(said);
        return doc;
    } catch (...) {
        psdEntryKeep(said);
        throw;
    }
}

Said lastSaid() {
    PsdEntryLast& last = psdEntryLast();
    std::lock_guard<std::mutex> hold(last.lock);
    return last.said;
}

namespace {

// One attempt at the file: PSD or PSB into an open temporary file.
using PsdEntryAttempt = std::function<std::vector<std::string>(bool psb, SafeFile& temporary)>;

// The save driver: a PSD that overflows is written again as PSB into a fresh
// temporary file; the target changes only when a whole file was written.
void psdEntrySave(const Document& doc, const std::filesystem::path& file, std::vector<std::string>& warnings,
                  const PsdEntryAttempt& attempt) {
    warnings.clear();
    const bool psb = doc.width() > 30'000 || doc.height() > 30'000 || lowerExtension(file) == "psb";
    std::vector<std::string> said;
    try {
        std::optional<SafeFile> temporary;
        temporary.emplace(file);
        try {
            said = attempt(psb, *temporary);
        } catch (const PsdFail& fail) {
            if (fail.kind != PsdFail::Case::tooBig) throw;
            if (psb) throw PsdError("The picture is too big to be written as a Photoshop file.");
            // The first file is removed before the second is made: both have the same name.
            temporary.reset();
            temporary.emplace(file);
            try {
                said = attempt(true, *temporary);
            } catch (const PsdFail& again) {
                if (again.kind != PsdFail::Case::tooBig) throw;
                throw PsdError("The picture is too big to be written as a Photoshop file.");
            }
            said.push_back("The picture is too big for an ordinary Photoshop file, so it was written in Photoshop's "
                           "large document format (PSB).");
        }
        temporary->commit();
    } catch (const SafeFileError& e) {
        if (e.step == SafeFileError::Step::place) throw PsdError(VintorFile::cannotPlace(e.code().value()).what());
        throw PsdError(cannotWriteSentence(file.filename().string(), e));
    }
    warnings = std::move(said);
    if (!doc.paths.empty())
        warnings.push_back("The saved paths (" + decimal(int64_t(doc.paths.size())) +
                           ") are not written to Photoshop files yet: keep a " + VintorFile::appName +
                           " file to keep them.");
    if (!doc.guides.empty()) warnings.push_back("The guides are not written to Photoshop files yet.");
    if (doc.animation && doc.animation->frames.size() > 1)
        warnings.push_back("The Timeline's frames are not written to Photoshop files yet: the layers are, as the "
                           "current frame shows them.");
    if (psdEntryHasFrame(doc)) warnings.push_back("Frames and artboards are written as ordinary layers and groups with masks.");
    if (doc.channels.size() > 52) {
        const int64_t left = int64_t(doc.channels.size()) - 52;
        warnings.push_back("Photoshop files hold at most 52 alpha channels: " + decimal(left) + " " +
                           (left == 1 ? "was" : "were") + " left out.");
    }
}

} // namespace

void save(const Document& doc, const std::filesystem::path& file, std::vector<std::string>& warnings,
          const Saver& saver) {
    const std::shared_ptr<Bitmap32> flat = doc.flatten();
    const bool effects = writeEffects;
    psdEntrySave(doc, file, warnings, [&](bool psb, SafeFile& temporary) {
        return saver(doc, psb, effects, temporary.temporaryPath(), *flat);
    });
}

void save(const Document& doc, const std::filesystem::path& file, std::vector<std::string>& warnings) {
    const std::shared_ptr<Bitmap32> flat = doc.flatten();
    const bool effects = writeEffects;
    psdEntrySave(doc, file, warnings, [&](bool psb, SafeFile& temporary) {
        PsdSaver saver(doc, psb, effects);
        saver.write(temporary.descriptor(), *flat);
        return saver.warn;
    });
}

void save(const Document& doc, const std::filesystem::path& file) {
    std::vector<std::string> warnings;
    try {
        save(doc, file, warnings);
    } catch (...) {
        std::lock_guard<std::mutex> hold(psdEntryLast().lock);
        psdEntryLast().said.warnings = warnings;
        throw;
    }
    std::lock_guard<std::mutex> hold(psdEntryLast().lock);
    psdEntryLast().said.warnings = warnings;
}

} // namespace vintor::Psd
