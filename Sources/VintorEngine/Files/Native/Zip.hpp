#pragma once

// The zip container of native documents: a reader that reads the central
// directory (with Zip64) and hands out whole entries or streams over them,
// checking each entry's CRC-32, and a writer that packs entries in parallel
// and writes them in list order. Only stored and deflated entries, one disk,
// no encryption.

#include "VintorEngine/Core/PackedEntry.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vintor {

class SafeFile;

// what() is the sentence the user reads.
class ZipError : public std::runtime_error {
public:
    enum class Case { notZip, corrupt, unsupported, io };
    ZipError(Case kind, const std::string& message) : std::runtime_error(message), kind(kind) {}
    Case kind;

    static ZipError notZip(const std::string& m) { return {Case::notZip, m}; }
    static ZipError corrupt(const std::string& m) { return {Case::corrupt, m}; }
    static ZipError unsupported(const std::string& m) { return {Case::unsupported, m}; }
    static ZipError io(const std::string& m) { return {Case::io, m}; }
};

// The CRC-32 of zip. value is always the CRC of everything fed so far (0 for nothing).
class CRC32 {
public:
    uint32_t value = 0;
    void update(const void* bytes, size_t count);
    // As update over count copies of the four bytes of word, in time that grows with the
    // logarithm of count: most of a small layer's tiles is one word repeated.
    void updateRepeated(uint32_t word, int64_t count);
    // As update over bytes whose CRC is crc.
    void append(uint32_t crc, int64_t count);

private:
    uint32_t c = 0xFFFFFFFF;
};

// One entry to write.
struct ZipSource {
    // Takes (bytes, count); a count of 0 or less is allowed and ignored.
    using Emit = std::function<void(const void* bytes, int64_t count)>;
    // Calls emit with the entry's uncompressed bytes, in order, any number of times.
    using Write = std::function<void(const Emit& emit)>;

    // At most 65,535 bytes of UTF-8; callers keep to that.
    std::string name;
    // Method 8 when true, else stored.
    bool deflate = true;
    Write write;
    // When set, the entry is these packed bytes, written as they are with their
    // method, CRC and size; write is not called. Only a reader's checked entry
    // belongs here: the writer trusts what it says.
    std::shared_ptr<const PackedEntry> packed;

    // A ready buffer, emitted in one call.
    ZipSource(std::string name, bool deflate, std::vector<uint8_t> data);
    ZipSource(std::string name, bool deflate, std::shared_ptr<const std::vector<uint8_t>> data);
    // Produced piece by piece while packing, never gathered first.
    ZipSource(std::string name, bool deflate, Write write);
    // Copied as it is stored.
    ZipSource(std::string name, std::shared_ptr<const PackedEntry> packed);
};

class ZipEntryStream;

class ZipReader {
public:
    struct Entry {
        std::string name;
        uint16_t method = 0;
        uint64_t compressedSize = 0;
        uint64_t size = 0;
        uint64_t headerOffset = 0;
        uint32_t crc = 0;
        // Where the next entry's header or the directory begins: this entry's bytes end before it.
        uint64_t end = UINT64_MAX;
    };

    // Opens the file and reads its directory. The file is read with pread and
    // kept open while the reader or any of its streams lives. Throws ZipError.
    explicit ZipReader(const std::filesystem::path& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::map<std::string, Entry>& entries() const { return table; }
    // Names in the order of their first appearance in the directory.
    const std::vector<std::string>& order() const { return names; }
    uint64_t length() const;

    // The whole checked entry, or none when there is no entry of that name.
    // An entry larger than limit is refused before anything is unpacked.
    std::optional<std::vector<uint8_t>> data(const std::string& name, uint64_t limit) const;
    // A stream over the unpacked entry, or none when there is no entry of that name.
    std::unique_ptr<ZipEntryStream> open(const std::string& name) const;
    // The entry as it is stored, or none when there is no entry of that name.
    // It is unpacked once, a piece at a time, to check its size and CRC. One
    // packing more than packedLimit bytes, or unpacking to more than sizeLimit,
    // is refused before anything is read.
    std::shared_ptr<const PackedEntry> packed(const std::string& name, uint64_t packedLimit, uint64_t sizeLimit) const;

    struct File;

private:
    void boundEntries(uint64_t directoryOffset);

    std::shared_ptr<File> file;
    std::map<std::string, Entry> table;
    std::vector<std::string> names;
};

// Moves forward only. A decode error ends the stream: it shows as a short read.
// One thread at a time; streams of one reader may run on different threads.
class ZipEntryStream {
public:
    ~ZipEntryStream();
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;

    // Bytes written to into, 0 at the end.
    size_t read(void* into, size_t count);
    // True when exactly count bytes arrived.
    bool readExactly(void* into, size_t count);
    // The next count bytes where the stream holds them unpacked already (a small entry,
    // unpacked whole), handed out as a read would but left out of the CRC, which the caller
    // computes and hands to counted; null when it does not hold them, nothing read.
    const uint8_t* viewUnchecked(size_t count);
    void counted(uint32_t bytesCrc, int64_t count) { crc.append(bytesCrc, count); }
    // Everything the entry holds has been handed out and its CRC matches.
    bool checkCRC() const;
    // Everything the entry holds has been handed out and its packed bytes make
    // no more: a deflated stream ends there, a stored entry has no bytes left.
    bool endsHere();
    uint64_t produced() const { return done; }
    const ZipReader::Entry& entry() const { return info; }

private:
    friend class ZipReader;
    struct Decoder;
    ZipEntryStream(std::shared_ptr<ZipReader::File> file, ZipReader::Entry entry, uint64_t start);
    // Unpacks a small deflated entry in one call before the first read; false leaves it to streaming.
    bool unpackWhole();
    // Streams up to n unpacked bytes of a deflated entry into out, outside the count and CRC.
    size_t inflateSome(uint8_t* out, size_t n);

    std::shared_ptr<ZipReader::File> file;
    ZipReader::Entry info;
    uint64_t next;    // file offset of the next packed byte
    uint64_t srcLeft; // packed bytes not yet taken
    uint64_t done = 0;
    CRC32 crc;
    std::unique_ptr<Decoder> decoder; // deflated entries only
};

namespace ZipWriter {

// The zlib level of deflated entries unless a caller picks another (1 to 9).
inline constexpr int defaultLevel = 4;

// Writes a complete zip of sources, in list order, at path (replacing any file
// there, never following a link at path), synced to storage. Each source's
// write runs on the calling thread; its bytes are deflated in 1 MiB blocks on
// every processor and written as they are packed, so memory stays small.
// On failure the file at path is removed and the error thrown: an exception
// of a source's write as it was thrown; ZipError io "Cannot write <file>."
// when the file cannot be created, "Compressing failed." when deflate fails;
// std::system_error (what() "Cannot write <file>: <reason>") when writing or
// syncing fails. Deflated entries are packed at level.
void write(const std::vector<ZipSource>& sources, const std::filesystem::path& path, int level = defaultLevel);
// As above, into the temporary file of a replacement, which the caller then
// commits; on failure the error is thrown as above and the temporary file is
// left to file to remove.
void write(const std::vector<ZipSource>& sources, SafeFile& file, int level = defaultLevel);

// DOS (time, date) of a moment in the local time zone.
std::pair<uint16_t, uint16_t> dosTime(std::chrono::system_clock::time_point moment);

} // namespace ZipWriter

} // namespace vintor
