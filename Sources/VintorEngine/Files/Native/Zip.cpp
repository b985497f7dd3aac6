#include "VintorEngine/Files/Native/Zip.hpp"

#include "VintorBase/UTF8.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorPlatform/Processors.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <exception>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/task_group.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

namespace vintor {

namespace {

constexpr uint32_t localSignature = 0x04034B50;
constexpr uint32_t centralSignature = 0x02014B50;
constexpr uint32_t endSignature = 0x06054B50;
constexpr uint32_t zip64EndSignature = 0x06064B50;
constexpr uint32_t zip64LocatorSignature = 0x07064B50;
constexpr uint64_t max32 = 0xFFFFFFFF;
constexpr uint64_t endRecordSize = 22;
// The end record plus the longest comment it may carry.
constexpr uint64_t endSearchSpan = endRecordSize + 65535;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

// Little-endian fields written into room made beforehand.
struct Fields {
    uint8_t* p;
    Fields& u16(uint64_t v) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p += 2;
        return *this;
    }
    Fields& u32(uint64_t v) { return u16(v).u16(v >> 16); }
    Fields& u64(uint64_t v) { return u32(v).u32(v >> 32); }
    Fields& text(const std::string& s) {
        std::memcpy(p, s.data(), s.size());
        p += s.size();
        return *this;
    }
};

// Appends count bytes to out and returns a writer over them.
Fields room(std::vector<uint8_t>& out, size_t count) {
    size_t at = out.size();
    out.resize(at + count);
    return Fields{out.data() + at};
}

// Reads until count bytes arrived, the file ended or reading failed.
size_t readAt(int fd, void* into, size_t count, uint64_t offset) {
    size_t got = 0;
    while (got < count) {
        ssize_t r = ::pread(fd, static_cast<uint8_t*>(into) + got, count - got, off_t(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += size_t(r);
    }
    return got;
}

std::string cutOrDamaged() { return "This file is cut short or damaged, so it cannot be opened."; }

// Input bytes taken per read while inflating.
constexpr size_t inflateChunk = 262144;

} // namespace

// CRC-32

void CRC32::update(const void* bytes, size_t count) {
    if (count == 0) return;
    uint32_t finished = libdeflate_crc32(~c, bytes, count);
    c = ~finished;
    value = finished;
}

void CRC32::append(uint32_t crc, int64_t count) {
    if (count <= 0) return;
    value = uint32_t(crc32_combine64(value, crc, count));
    c = ~value;
}

void CRC32::updateRepeated(uint32_t word, int64_t count) {
    // The CRC of 2^k copies of the word and the operator that appends 4 * 2^k bytes, for
    // the last word asked for on this thread.
    struct Powers {
        uint32_t word = 0;
        bool made = false;
        std::array<uint32_t, 40> crc{};
        std::array<uint32_t, 40> op{};
    };
    thread_local Powers powers;
    if (!powers.made || powers.word != word) {
        powers.word = word, powers.made = true;
        CRC32 one;
        one.update(&word, 4);
        powers.crc[0] = one.value;
        for (size_t k = 0; k < powers.crc.size(); ++k) {
            powers.op[k] = uint32_t(crc32_combine_gen64(int64_t(4) << k));
            if (k + 1 < powers.crc.size()) powers.crc[k + 1] = uint32_t(crc32_combine_op(powers.crc[k], powers.crc[k], powers.op[k]));
        }
    }
    for (size_t k = 0; k < powers.crc.size() && count > 0; ++k, count >>= 1)
        if (count & 1) value = uint32_t(crc32_combine_op(value, powers.crc[k], powers.op[k]));
    c = ~value;
}

// Sources

ZipSource::ZipSource(std::string name, bool deflate, std::vector<uint8_t> data)
    : ZipSource(std::move(name), deflate, std::make_shared<const std::vector<uint8_t>>(std::move(data))) {}

ZipSource::ZipSource(std::string name, bool deflate, std::shared_ptr<const std::vector<uint8_t>> data)
    : name(std::move(name)), deflate(deflate) {
    write = [data = std::move(data)](const Emit& emit) {
        if (data) emit(data->data(), int64_t(data->size()));
    };
}

ZipSource::ZipSource(std::string name, bool deflate, Write write)
    : name(std::move(name)), deflate(deflate), write(std::move(write)) {}

ZipSource::ZipSource(std::string name, std::shared_ptr<const PackedEntry> packed)
    : name(std::move(name)), deflate(packed && packed->method == 8), packed(std::move(packed)) {
    // The writer copies the packed bytes; anyone else asking for the entry gets it unpacked, a piece at a time.
    write = [entry = this->packed](const Emit& emit) {
        if (!entry || !entry->packed) return;
        const std::vector<uint8_t>& bytes = *entry->packed;
        if (entry->method != 8) {
            emit(bytes.data(), int64_t(bytes.size()));
            return;
        }
        z_stream z{};
        if (inflateInit2(&z, -15) != Z_OK) throw ZipError::io("Cannot unpack.");
        std::vector<uint8_t> piece(1 << 20);
        z.next_in = const_cast<Bytef*>(bytes.data());
        z.avail_in = uInt(std::min<size_t>(bytes.size(), UINT_MAX));
        int status = Z_OK;
        while (status == Z_OK) {
            z.next_out = piece.data();
            z.avail_out = uInt(piece.size());
            status = inflate(&z, Z_NO_FLUSH);
            const int64_t made = int64_t(piece.size() - z.avail_out);
            if (made == 0 && status == Z_BUF_ERROR) break;
            try {
                emit(piece.data(), made);
            } catch (...) {
                inflateEnd(&z);
                throw;
            }
        }
        inflateEnd(&z);
    };
}

// Reader

struct ZipReader::File {
    int fd = -1;
    uint64_t length = 0;
    std::string name; // last path component, for messages

    ~File() {
        if (fd >= 0) ::close(fd);
    }
    ZipError cannotRead() const { return ZipError::io("Cannot read " + name + "."); }
    void readFully(void* into, size_t count, uint64_t offset) const {
        if (readAt(fd, into, count, offset) != count) throw cannotRead();
    }
};

// Small entries (most tile entries of small layers) unpack in one call, several
// times faster than streaming; larger ones stream so memory stays bounded.
constexpr uint64_t wholeEntryLimit = 8 << 20;

// Large entries stream through ISA-L's inflater, about twice as fast as zlib's on
// photographs; it reads raw deflate streams as zlib's does.
struct ZipEntryStream::Decoder {
    inflate_state z{};
    bool ended = false;
    bool finished = false; // ended at the final block's end, undamaged
    std::vector<uint8_t> input;
    // The whole unpacked entry, when it was unpacked in one call, and how much was handed out.
    std::unique_ptr<uint8_t[]> whole;
    size_t wholeSize = 0;
    size_t wholeAt = 0;

    Decoder() {
        isal_inflate_init(&z);
        z.crc_flag = ISAL_DEFLATE;
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

namespace {

// Where an entry's packed bytes begin, after checking its local header.
uint64_t locate(const ZipReader::File& file, const ZipReader::Entry& entry) {
    uint64_t length = file.length;
    if (length < 30 || entry.headerOffset > length - 30) throw ZipError::corrupt(entry.name + " is outside the file.");
    uint8_t header[30];
    file.readFully(header, sizeof header, entry.headerOffset);
    if (le32(header) != localSignature) throw ZipError::corrupt(entry.name + " is damaged.");
    uint64_t start = entry.headerOffset + 30 + le16(header + 26) + le16(header + 28);
    if (start > length || length - start < entry.compressedSize) throw ZipError::corrupt(entry.name + " is cut short.");
    if (start > entry.end || entry.end - start < entry.compressedSize)
        throw ZipError::corrupt(entry.name + " overlaps another entry.");
    return start;
}

} // namespace

ZipReader::ZipReader(const std::filesystem::path& path) {
    auto opened = std::make_shared<File>();
    opened->name = path.filename().string();
    int fd;
    // Non-blocking so that a FIFO at the path cannot stall the open; only regular files are read.
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    // A folder, a link that leads nowhere, a pipe: said for what it is.
    auto refused = [&] {
        if (auto sentence = ImageFiles::notAFile(path)) return ZipError::io(*sentence);
        return opened->cannotRead();
    };
    if (fd < 0) throw refused();
    opened->fd = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) throw refused();
    opened->length = uint64_t(st.st_size);
    file = std::move(opened);
    const File& f = *file;
    const uint64_t length = f.length;

    // Whatever lacks the end record was cut short or is no zip at all; to the user both are a file that cannot open.
    if (length < endRecordSize) throw ZipError::notZip(cutOrDamaged());

    // The end record: the highest signature within reach of the longest comment.
    uint64_t tailStart = length > endSearchSpan ? length - endSearchSpan : 0;
    std::vector<uint8_t> tail(size_t(length - tailStart));
    f.readFully(tail.data(), tail.size(), tailStart);
    std::optional<uint64_t> found;
    for (uint64_t p = length - endRecordSize + 1; p-- > tailStart;) {
        const uint8_t* q = tail.data() + (p - tailStart);
        if (q[0] == 0x50 && q[1] == 0x4B && q[2] == 0x05 && q[3] == 0x06) {
            found = p;
            break;
        }
    }
    if (!found) throw ZipError::notZip(cutOrDamaged());
    const uint64_t p = *found;
    const uint8_t* end = tail.data() + (p - tailStart);
    uint64_t total = le16(end + 10);
    uint64_t size = le32(end + 12);
    uint64_t offset = le32(end + 16);

    if (total == 0xFFFF || size == max32 || offset == max32) {
        const ZipError damaged = ZipError::corrupt("The zip's directory is damaged.");
        if (p < 20 || length < 56) throw damaged;
        uint8_t locator[20];
        f.readFully(locator, sizeof locator, p - 20);
        if (le32(locator) != zip64LocatorSignature) throw damaged;
        uint64_t recordOffset = le64(locator + 8);
        if (recordOffset > length - 56) throw damaged;
        uint8_t record[56];
        f.readFully(record, sizeof record, recordOffset);
        if (le32(record) != zip64EndSignature) throw damaged;
        total = le64(record + 32);
        size = le64(record + 40);
        offset = le64(record + 48);
    }

    if (offset > length || size > length - offset) throw ZipError::corrupt("The zip's directory is outside the file.");
    if (total == 0) return;

    // size was checked against the file's real length, so this allocation is bounded by it.
    std::vector<uint8_t> directory(static_cast<size_t>(size));
    f.readFully(directory.data(), directory.size(), offset);
    const uint8_t* d = directory.data();
    const uint64_t dirEnd = size;
    uint64_t at = 0;
    for (uint64_t i = 0; i < total; ++i) {
        if (dirEnd - at < 46 || le32(d + at) != centralSignature)
            throw ZipError::corrupt("The zip's directory is damaged.");
        const uint8_t* r = d + at;
        uint64_t nameLength = le16(r + 28), extraLength = le16(r + 30), commentLength = le16(r + 32);
        if (dirEnd - at - 46 < nameLength + extraLength + commentLength)
            throw ZipError::corrupt("The zip's directory is damaged.");

        Entry entry;
        entry.method = le16(r + 10);
        entry.crc = le32(r + 16);
        entry.compressedSize = le32(r + 20);
        entry.size = le32(r + 24);
        entry.headerOffset = le32(r + 42);
        entry.name = validUTF8(std::string_view(reinterpret_cast<const char*>(r + 46), size_t(nameLength)));

        const uint8_t* extra = r + 46 + nameLength;
        uint64_t e = 0;
        while (extraLength - e >= 4) {
            uint16_t tag = le16(extra + e);
            uint64_t dataSize = le16(extra + e + 2);
            if (extraLength - e - 4 < dataSize) break;
            if (tag == 0x0001) {
                const uint8_t* v = extra + e + 4;
                uint64_t left = dataSize;
                for (uint64_t* field : {&entry.size, &entry.compressedSize, &entry.headerOffset}) {
                    if (*field == max32 && left >= 8) {
                        *field = le64(v);
                        v += 8;
                        left -= 8;
                    }
                }
            }
            e += 4 + dataSize;
        }

        std::string name = entry.name;
        // Which of two same-named entries is meant cannot be told: the file is damaged.
        if (!table.emplace(name, std::move(entry)).second)
            throw ZipError::corrupt("The zip's directory is damaged (it names " + name + " twice).");
        names.push_back(std::move(name));
        at += 46 + nameLength + extraLength + commentLength;
    }
    boundEntries(offset);
}

// Each entry owns the bytes from its header to the next entry's header (or the
// directory). Entries sharing packed bytes would let a small file unpack the
// same data many times over, so any overlap is damage: two entries at one
// header here, packed bytes that run into the next entry when opened.
void ZipReader::boundEntries(uint64_t directoryOffset) {
    std::vector<Entry*> byOffset;
    byOffset.reserve(table.size());
    for (auto& [name, entry] : table) byOffset.push_back(&entry);
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [](const Entry* a, const Entry* b) { return a->headerOffset < b->headerOffset; });
    for (size_t i = 0; i < byOffset.size(); ++i) {
        Entry& entry = *byOffset[i];
        uint64_t end = entry.headerOffset < directoryOffset ? directoryOffset : file->length;
        if (i + 1 < byOffset.size()) end = std::min(end, byOffset[i + 1]->headerOffset);
        if (end == entry.headerOffset)
            throw ZipError::corrupt("The zip's directory is damaged (" + entry.name + " overlaps another entry).");
        // Sizes are checked against this when the entry is opened.
        entry.end = end;
    }
}

ZipReader::~ZipReader() = default;

uint64_t ZipReader::length() const { return file->length; }

std::unique_ptr<ZipEntryStream> ZipReader::open(const std::string& name) const {
    auto found = table.find(name);
    if (found == table.end()) return nullptr;
    const Entry& entry = found->second;
    if (entry.method != 0 && entry.method != 8)
        throw ZipError::unsupported(entry.name + " is packed in a way this app cannot read (method " +
                                    std::to_string(entry.method) + ").");
    uint64_t start = locate(*file, entry);
    return std::unique_ptr<ZipEntryStream>(new ZipEntryStream(file, entry, start));
}

std::optional<std::vector<uint8_t>> ZipReader::data(const std::string& name, uint64_t limit) const {
    auto found = table.find(name);
    if (found == table.end()) return std::nullopt;
    const Entry& entry = found->second;
    if (entry.size > limit) throw ZipError::corrupt(entry.name + " is too big.");
    std::unique_ptr<ZipEntryStream> stream = open(name);
    // Packed bytes that cannot make size bytes would only read short: say so
    // before allocating what a damaged directory claims. Deflate expands at most 1,032 times.
    uint64_t most = entry.method == 0 ? entry.compressedSize
                    : entry.compressedSize > (UINT64_MAX - 1024) / 1032 ? UINT64_MAX
                                                                        : entry.compressedSize * 1032 + 1024;
    if (entry.size > most) throw ZipError::corrupt(entry.name + " is cut short.");
    std::vector<uint8_t> bytes(size_t(entry.size));
    size_t got = stream->read(bytes.data(), bytes.size());
    if (got < bytes.size()) throw ZipError::corrupt(entry.name + " is cut short.");
    if (!stream->checkCRC()) throw ZipError::corrupt(entry.name + " is damaged (its check sum is wrong).");
    return bytes;
}

std::shared_ptr<const PackedEntry> ZipReader::packed(const std::string& name, uint64_t packedLimit,
                                                     uint64_t sizeLimit) const {
    auto found = table.find(name);
    if (found == table.end()) return nullptr;
    const Entry& entry = found->second;
    if (entry.compressedSize > packedLimit || entry.size > sizeLimit) throw ZipError::corrupt(entry.name + " is too big.");
    std::unique_ptr<ZipEntryStream> stream = open(name);
    auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(entry.compressedSize));
    uint64_t start = locate(*file, entry);
    if (readAt(file->fd, bytes->data(), bytes->size(), start) != bytes->size())
        throw ZipError::corrupt(entry.name + " is cut short.");
    // What is copied as it is must unpack to what the directory says, or the
    // copy would carry the damage into every file saved from it.
    std::vector<uint8_t> scratch(size_t(std::min<uint64_t>(entry.size, 1 << 20)));
    while (stream->read(scratch.data(), scratch.size()) > 0) {
    }
    if (stream->produced() < entry.size) throw ZipError::corrupt(entry.name + " is cut short.");
    if (!stream->checkCRC() || !stream->endsHere())
        throw ZipError::corrupt(entry.name + " is damaged (its check sum is wrong).");
    auto out = std::make_shared<PackedEntry>();
    out->method = entry.method;
    out->crc = entry.crc;
    out->size = entry.size;
    out->packed = std::move(bytes);
    return out;
}

// Streams

ZipEntryStream::ZipEntryStream(std::shared_ptr<ZipReader::File> file, ZipReader::Entry entry, uint64_t start)
    : file(std::move(file)), info(std::move(entry)), next(start), srcLeft(info.compressedSize) {
    if (info.method == 8) decoder = std::make_unique<Decoder>();
}

ZipEntryStream::~ZipEntryStream() = default;

size_t ZipEntryStream::read(void* into, size_t count) {
    uint64_t left = info.size - std::min(done, info.size);
    size_t n = size_t(std::min<uint64_t>(count, left));
    if (n == 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(into);
    size_t got = 0;
    if (!decoder) {
        size_t want = size_t(std::min<uint64_t>(n, srcLeft));
        got = readAt(file->fd, out, want, next);
        next += got;
        srcLeft -= got;
    } else if (decoder->whole || unpackWhole()) {
        Decoder& d = *decoder;
        got = std::min(n, d.wholeSize - d.wholeAt);
        std::memcpy(out, d.whole.get() + d.wholeAt, got);
        d.wholeAt += got;
    } else {
        got = inflateSome(out, n);
    }
    crc.update(out, got);
    done += got;
    return got;
}

size_t ZipEntryStream::inflateSome(uint8_t* out, size_t n) {
    Decoder& d = *decoder;
    size_t got = 0;
    while (!d.ended) {
        if (d.z.avail_in == 0 && srcLeft > 0) {
            size_t take = size_t(std::min<uint64_t>(inflateChunk, srcLeft));
            if (d.input.size() < take) d.input.resize(take);
            size_t r = readAt(file->fd, d.input.data(), take, next);
            if (r == 0) {
                // The file can no longer be read: the data ends here.
                d.ended = true;
                break;
            }
            next += r;
            srcLeft -= r;
            d.z.next_in = d.input.data();
            d.z.avail_in = uInt(r);
        }
        uint32_t room = uint32_t(std::min<size_t>(n - got, UINT_MAX));
        uint32_t inBefore = d.z.avail_in;
        d.z.next_out = out + got;
        d.z.avail_out = room;
        int status = isal_inflate(&d.z);
        size_t made = room - d.z.avail_out;
        got += made;
        // A negative status is damage; the final block's end is the stream's.
        if (status < 0 || d.z.block_state == ISAL_BLOCK_FINISH) {
            d.ended = true;
            d.finished = status >= 0;
            break;
        }
        if (got == n) break;
        if (made == 0 && (d.z.avail_in == inBefore || (d.z.avail_in == 0 && srcLeft == 0))) break;
    }
    return got;
}

bool ZipEntryStream::endsHere() {
    if (done != info.size) return false;
    if (!decoder) return srcLeft == 0;
    Decoder& d = *decoder;
    // Unpacked in one call, the data was taken to its end or refused.
    if (d.whole) return d.wholeAt == d.wholeSize;
    uint8_t probe;
    if (!d.ended && inflateSome(&probe, 1) > 0) return false;
    return d.finished;
}

bool ZipEntryStream::unpackWhole() {
    Decoder& d = *decoder;
    // A packed size beyond what deflate could make of the entry is damage the stream will meet.
    if (done > 0 || info.size > wholeEntryLimit || info.compressedSize > info.size + info.size / 8 + 1024) return false;
    std::vector<uint8_t> packed(size_t(info.compressedSize));
    auto unpacked = std::make_unique_for_overwrite<uint8_t[]>(size_t(info.size));
    bool good = readAt(file->fd, packed.data(), packed.size(), next) == packed.size();
    size_t made = 0;
    if (good) {
        struct Free {
            void operator()(libdeflate_decompressor* p) const { libdeflate_free_decompressor(p); }
        };
        thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
        if (!decompressor) return false;
        good = libdeflate_deflate_decompress(decompressor.get(), packed.data(), packed.size(), unpacked.get(),
                                             size_t(info.size), &made) == LIBDEFLATE_SUCCESS;
    }
    // Damaged data ends the entry here: it shows as a short read, as when streaming.
    if (!good) made = 0;
    next += packed.size();
    srcLeft = 0;
    d.ended = true;
    d.whole = std::move(unpacked);
    d.wholeSize = made;
    return true;
}

bool ZipEntryStream::readExactly(void* into, size_t count) {
    uint8_t* out = static_cast<uint8_t*>(into);
    size_t got = 0;
    while (got < count) {
        size_t r = read(out + got, count - got);
        if (r == 0) break;
        got += r;
    }
    return got == count;
}

const uint8_t* ZipEntryStream::viewUnchecked(size_t count) {
    if (!decoder || !(decoder->whole || unpackWhole())) return nullptr;
    Decoder& d = *decoder;
    if (count > d.wholeSize - d.wholeAt) return nullptr;
    const uint8_t* at = d.whole.get() + d.wholeAt;
    d.wholeAt += count;
    done += count;
    return at;
}

bool ZipEntryStream::checkCRC() const { return done == info.size && crc.value == info.crc; }

// Writer

namespace ZipWriter {

std::pair<uint16_t, uint16_t> dosTime(std::chrono::system_clock::time_point moment) {
    int hour = 0, minute = 0, second = 0, year = 1980, month = 1, day = 1;
    std::time_t t = std::chrono::system_clock::to_time_t(moment);
    std::tm parts{};
    if (localtime_r(&t, &parts)) {
        hour = parts.tm_hour;
        minute = parts.tm_min;
        second = parts.tm_sec;
        year = parts.tm_year + 1900;
        month = parts.tm_mon + 1;
        day = parts.tm_mday;
    }
    int years = std::clamp(year - 1980, 0, 127);
    return {uint16_t(hour * 2048 + minute * 32 + second / 2), uint16_t(years * 512 + month * 32 + day)};
}

namespace {

// Uncompressed bytes per packing block; each block is deflated on its own
// worker, primed with the 32 KiB of input before it.
constexpr size_t blockSize = 1 << 20;
constexpr size_t windowSize = 32768;
// Stored blocks below this get their CRC on the calling thread: a task would cost more.
constexpr size_t inlineStored = 65536;
constexpr size_t outputBuffer = 1 << 20;
constexpr size_t shiftPiece = 1 << 20;

[[noreturn]] void throwWriteError(int code, const std::string& fileName) {
    throw std::system_error(code, std::generic_category(), "Cannot write " + fileName);
}

// The target file, written through a buffer at tracked offsets so that a
// header slot can be filled in after its entry's bytes.
class OutFile {
public:
    // A file of its own at path.
    OutFile(const std::filesystem::path& path) : path(path), fileName(path.filename().string()), owned(true) {
        // Read and write: a header that grows moves its entry's bytes.
        do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) throw ZipError::io("Cannot write " + fileName + ".");
        // Only a regular file is written, and so only a regular file is ever removed on failure.
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            closeFile();
            throw ZipError::io("Cannot write " + fileName + ".");
        }
        buffer.reserve(outputBuffer);
    }
    // A file opened for reading and writing by someone else, who closes it.
    OutFile(int fd, std::string fileName) : fileName(std::move(fileName)), fd(fd) { buffer.reserve(outputBuffer); }
    ~OutFile() { closeFile(); }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    uint64_t position() const { return end; }

    void append(const uint8_t* bytes, size_t count) {
        if (buffer.size() + count > outputBuffer) {
            flush();
            if (count >= outputBuffer) {
                writeAt(bytes, count, end);
                end += count;
                bufferStart = end;
                return;
            }
        }
        buffer.insert(buffer.end(), bytes, bytes + count);
        end += count;
    }

    void appendZeros(size_t count) {
        static const uint8_t zeros[256] = {};
        while (count > 0) {
            size_t piece = std::min(count, sizeof zeros);
            append(zeros, piece);
            count -= piece;
        }
    }

    // Overwrites bytes already appended.
    void patch(uint64_t at, const uint8_t* bytes, size_t count) {
        if (at < bufferStart) {
            size_t direct = size_t(std::min<uint64_t>(count, bufferStart - at));
            writeAt(bytes, direct, at);
            at += direct;
            bytes += direct;
            count -= direct;
        }
        if (count > 0) std::memcpy(buffer.data() + (at - bufferStart), bytes, count);
    }

    // Moves the last count bytes, which start at from, by bytes later; the
    // bytes between stay as they were until patched.
    void shiftTail(uint64_t from, uint64_t count, uint64_t by) {
        flush();
        std::vector<uint8_t> piece(size_t(std::min<uint64_t>(count, shiftPiece)));
        uint64_t stop = from + count;
        while (stop > from) {
            size_t n = size_t(std::min<uint64_t>(stop - from, shiftPiece));
            errno = 0;
            if (readAt(fd, piece.data(), n, stop - n) != n) throwWriteError(errno ? errno : EIO, fileName);
            writeAt(piece.data(), n, stop - n + by);
            stop -= n;
        }
        end += by;
        bufferStart = end;
    }

    void flush() {
        if (!buffer.empty()) writeAt(buffer.data(), buffer.size(), bufferStart);
        buffer.clear();
        bufferStart = end;
    }

    void sync() {
        flush();
        int r;
        do r = ::fsync(fd);
        while (r != 0 && errno == EINTR);
        if (r != 0) throwWriteError(errno, fileName);
    }

    // Closing errors are of no use once the data is synced.
    void closeFile() {
        if (owned && fd >= 0) ::close(fd);
        fd = -1;
    }

    void discard() {
        if (!owned) return;
        closeFile();
        ::unlink(path.c_str());
    }

private:
    void writeAt(const uint8_t* bytes, size_t count, uint64_t at) {
        while (count > 0) {
            ssize_t r = ::pwrite(fd, bytes, count, off_t(at));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) throwWriteError(errno, fileName);
            if (r == 0) throwWriteError(EIO, fileName);
            bytes += r;
            at += uint64_t(r);
            count -= size_t(r);
        }
    }

    std::filesystem::path path;
    std::string fileName;
    bool owned = false;
    int fd = -1;
    std::vector<uint8_t> buffer; // the bytes from bufferStart to end
    uint64_t bufferStart = 0;
    uint64_t end = 0;
};

struct Deflater {
    z_stream z{};
    bool ready = false;
    explicit Deflater(int level) { ready = deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() {
        if (ready) deflateEnd(&z);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

// Up to blockSize input bytes of one entry, with the window before them.
struct Block {
    size_t entry = 0;
    bool deflate = false;
    bool first = false; // the entry's first block
    bool last = false;  // the entry's last block
    std::vector<uint8_t> input; // window bytes, then the block's own bytes
    size_t window = 0;
    std::vector<uint8_t> out;
    size_t outSize = 0;
    uint32_t crc = 0;
    bool failed = false;
    // An entry copied as it is stored: the block holds no bytes of its own.
    const PackedEntry* packed = nullptr;

    const uint8_t* data() const { return input.data() + window; }
    size_t size() const { return input.size() - window; }
};

// Packs blocks on workers and writes them in order. A batch is waited for
// only once the next batch is full, so workers keep busy while the calling
// thread writes; at most two batches are in flight.
class Packer {
public:
    Packer(const std::vector<ZipSource>& sources, OutFile& out, std::pair<uint16_t, uint16_t> time, int level)
        : sources(sources), out(out), time(time),
          perBatch(size_t(std::max(1, platform::activeProcessorCount()))), deflaters(std::clamp(level, 1, 9)) {}

    ~Packer() {
        // Workers hold pointers into the batches' blocks.
        for (Batch& b : batches) {
            try {
                b.group.wait();
            } catch (...) {
            }
        }
    }

    void add(size_t index) {
        const ZipSource& source = sources[index];
        if (source.name.size() > 0xFFFF) throw std::length_error("A zip entry name is longer than 65,535 bytes.");
        current = takeBlock();
        current->entry = index;
        current->deflate = source.deflate;
        current->first = true;
        if (source.packed) {
            current->packed = source.packed.get();
            current->last = true;
            submit(std::move(current));
            return;
        }
        if (source.write) {
            source.write([this](const void* bytes, int64_t count) { emit(static_cast<const uint8_t*>(bytes), count); });
        }
        if (error) std::rethrow_exception(error);
        current->last = true;
        submit(std::move(current));
    }

    // Writes every block still in flight; returns the central directory.
    std::vector<uint8_t> finish() {
        drain(batches[older]);
        drain(batches[1 - older]);
        return std::move(directory);
    }

    uint64_t entryCount() const { return count; }

private:
    struct Batch {
        tbb::task_group group;
        std::vector<std::unique_ptr<Block>> blocks;
    };

    // The entry being written: its header slot and running totals.
    struct Writing {
        uint64_t offset = 0;
        uint64_t packed = 0;
        uint64_t size = 0;
        uint32_t crc = 0;
        bool zip64 = false; // known before its bytes: the header starts at 4 GiB or later
    };

    void emit(const uint8_t* bytes, int64_t count) {
        if (error) std::rethrow_exception(error);
        while (count > 0) {
            if (current->size() == blockSize) nextBlock();
            size_t take = size_t(std::min<int64_t>(count, int64_t(blockSize - current->size())));
            current->input.insert(current->input.end(), bytes, bytes + take);
            bytes += take;
            count -= int64_t(take);
        }
    }

    // Called only when more bytes follow a full block, so the last block of
    // an entry is never empty unless the entry is.
    void nextBlock() {
        std::unique_ptr<Block> next = takeBlock();
        next->entry = current->entry;
        next->deflate = current->deflate;
        if (next->deflate) {
            size_t w = std::min(windowSize, current->size());
            const uint8_t* tail = current->data() + current->size() - w;
            next->input.insert(next->input.end(), tail, tail + w);
            next->window = w;
        }
        submit(std::move(current));
        current = std::move(next);
    }

    std::unique_ptr<Block> takeBlock() {
        std::unique_ptr<Block> b;
        if (!pool.empty()) {
            b = std::move(pool.back());
            pool.pop_back();
        } else {
            b = std::make_unique<Block>();
        }
        b->first = b->last = b->failed = false;
        b->packed = nullptr;
        b->input.clear();
        b->window = 0;
        b->outSize = 0;
        b->crc = 0;
        return b;
    }

    void submit(std::unique_ptr<Block> block) {
        Batch& batch = batches[1 - older];
        Block* b = block.get();
        batch.blocks.push_back(std::move(block));
        if (b->packed || (!b->deflate && b->size() < inlineStored)) pack(*b);
        else batch.group.run([this, b] { pack(*b); });
        if (batch.blocks.size() >= perBatch) {
            try {
                drain(batches[older]);
            } catch (...) {
                error = std::current_exception();
                throw;
            }
            older = 1 - older;
        }
    }

    void pack(Block& b) {
        if (b.packed) return;
        try {
            // libdeflate's CRC uses the carry-less multiply instructions; zlib's does not.
            b.crc = uint32_t(libdeflate_crc32(0, b.data(), b.size()));
            if (!b.deflate) return;
            Deflater& d = deflaters.local();
            if (!d.ready || deflateReset(&d.z) != Z_OK ||
                (b.window > 0 && deflateSetDictionary(&d.z, b.input.data(), uInt(b.window)) != Z_OK)) {
                b.failed = true;
                return;
            }
            size_t bound = deflateBound(&d.z, uLong(b.size())) + 64;
            if (b.out.size() < bound) b.out.resize(bound);
            d.z.next_in = const_cast<Bytef*>(b.data());
            d.z.avail_in = uInt(b.size());
            d.z.next_out = b.out.data();
            d.z.avail_out = uInt(b.out.size());
            // Every block but the last ends on a byte boundary, so the blocks join into one stream.
            int flush = b.last ? Z_FINISH : Z_SYNC_FLUSH;
            for (;;) {
                int status = deflate(&d.z, flush);
                if (status == Z_STREAM_ERROR) {
                    b.failed = true;
                    return;
                }
                bool done = b.last ? status == Z_STREAM_END : d.z.avail_in == 0 && d.z.avail_out > 0;
                if (done) break;
                size_t used = b.out.size() - d.z.avail_out;
                b.out.resize(b.out.size() * 2);
                d.z.next_out = b.out.data() + used;
                d.z.avail_out = uInt(b.out.size() - used);
            }
            b.outSize = b.out.size() - d.z.avail_out;
        } catch (...) {
            b.failed = true;
        }
    }

    void drain(Batch& batch) {
        batch.group.wait();
        for (std::unique_ptr<Block>& b : batch.blocks) {
            writeBlock(*b);
            pool.push_back(std::move(b));
        }
        batch.blocks.clear();
    }

    size_t nameLength(const Block& b) const { return sources[b.entry].name.size(); }

    void writeBlock(const Block& b) {
        if (b.first) {
            writing = Writing{};
            writing.offset = out.position();
            writing.zip64 = writing.offset >= max32;
            out.appendZeros(30 + nameLength(b) + (writing.zip64 ? 20 : 0));
        }
        if (b.failed) throw ZipError::io("Compressing failed.");
        if (b.packed) {
            const std::vector<uint8_t>* bytes = b.packed->packed.get();
            if (bytes) out.append(bytes->data(), bytes->size());
            writing.packed = bytes ? bytes->size() : 0;
            writing.crc = b.packed->crc;
            writing.size = b.packed->size;
            finishEntry(b);
            return;
        }
        if (b.deflate) out.append(b.out.data(), b.outSize);
        else out.append(b.data(), b.size());
        writing.packed += b.deflate ? b.outSize : b.size();
        writing.crc = uint32_t(crc32_combine(writing.crc, b.crc, z_off_t(b.size())));
        writing.size += b.size();
        if (b.last) finishEntry(b);
    }

    void finishEntry(const Block& b) {
        const ZipSource& source = sources[b.entry];
        const Writing& w = writing;
        bool zip64 = w.zip64 || w.size >= max32 || w.packed >= max32;
        if (zip64 && !w.zip64) {
            // The header needs its Zip64 field after all: make room for it.
            out.shiftTail(w.offset + 30 + source.name.size(), w.packed, 20);
        }
        uint16_t version = zip64 ? 45 : 20;
        uint16_t method = source.packed ? source.packed->method : source.deflate ? 8 : 0;
        const std::string& name = source.name;

        std::vector<uint8_t> local;
        Fields l = room(local, 30 + name.size() + (zip64 ? 20 : 0));
        l.u32(localSignature).u16(version).u16(0).u16(method).u16(time.first).u16(time.second).u32(w.crc);
        l.u32(zip64 ? max32 : w.packed).u32(zip64 ? max32 : w.size).u16(name.size()).u16(zip64 ? 20 : 0).text(name);
        if (zip64) l.u16(0x0001).u16(16).u64(w.size).u64(w.packed);
        out.patch(w.offset, local.data(), local.size());

        Fields d = room(directory, 46 + name.size() + (zip64 ? 28 : 0));
        d.u32(centralSignature).u16(version).u16(version).u16(0).u16(method).u16(time.first).u16(time.second);
        d.u32(w.crc).u32(zip64 ? max32 : w.packed).u32(zip64 ? max32 : w.size).u16(name.size()).u16(zip64 ? 28 : 0);
        d.u16(0).u16(0).u16(0).u32(0).u32(zip64 ? max32 : w.offset).text(name);
        if (zip64) d.u16(0x0001).u16(24).u64(w.size).u64(w.packed).u64(w.offset);
        ++count;
    }

    const std::vector<ZipSource>& sources;
    OutFile& out;
    std::pair<uint16_t, uint16_t> time;
    size_t perBatch;
    tbb::enumerable_thread_specific<Deflater> deflaters;
    Batch batches[2];
    int older = 0;
    std::vector<std::unique_ptr<Block>> pool;
    std::unique_ptr<Block> current;
    std::exception_ptr error;
    Writing writing;
    std::vector<uint8_t> directory;
    uint64_t count = 0;
};

std::vector<uint8_t> tail(uint64_t count, uint64_t dirOffset, uint64_t dirSize) {
    std::vector<uint8_t> t;
    // A directory of 4 GiB or more cannot be told in the plain end record either.
    bool zip64 = count >= 0xFFFF || dirOffset >= max32 || dirSize >= max32;
    if (zip64) {
        Fields f = room(t, 56 + 20);
        f.u32(zip64EndSignature).u64(44).u16(45).u16(45).u32(0).u32(0).u64(count).u64(count).u64(dirSize).u64(dirOffset);
        f.u32(zip64LocatorSignature).u32(0).u64(dirOffset + dirSize).u32(1);
    }
    Fields f = room(t, 22);
    f.u32(endSignature).u16(0).u16(0).u16(zip64 ? 0xFFFF : count).u16(zip64 ? 0xFFFF : count);
    f.u32(zip64 ? max32 : dirSize).u32(zip64 ? max32 : dirOffset).u16(0);
    return t;
}

// Every entry, the directory and its tail, all handed to the file (not synced).
void writeInto(const std::vector<ZipSource>& sources, OutFile& out, int level) {
    std::vector<uint8_t> directory;
    uint64_t count = 0;
    {
        Packer packer(sources, out, dosTime(std::chrono::system_clock::now()), level);
        for (size_t i = 0; i < sources.size(); ++i) packer.add(i);
        directory = packer.finish();
        count = packer.entryCount();
    }
    out.flush();
    uint64_t dirOffset = out.position();
    out.append(directory.data(), directory.size());
    out.flush();
    std::vector<uint8_t> end = tail(count, dirOffset, directory.size());
    out.append(end.data(), end.size());
    out.flush();
}

} // namespace

void write(const std::vector<ZipSource>& sources, const std::filesystem::path& path, int level) {
    OutFile out(path);
    try {
        writeInto(sources, out, level);
        out.sync();
    } catch (...) {
        out.discard();
        throw;
    }
    out.closeFile();
}

void write(const std::vector<ZipSource>& sources, SafeFile& file, int level) {
    OutFile out(file.descriptor(), file.temporaryPath().filename().string());
    writeInto(sources, out, level);
}

} // namespace ZipWriter

} // namespace vintor
