// Opens any bytes as a zip and reads every entry whole and as a stream.
// Damage must come out as ZipError, and an entry that reads whole must
// stream to the same bytes.

#include "VintorEngine/Files/Native/Zip.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "FuzzInput.hpp"

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzZipReader", what); }

const std::filesystem::path& inputPath() { return fuzz::inputPath("fuzz-zip-", ".zip"); }

void writeInput(const uint8_t* data, size_t size) { fuzz::writeInput(inputPath(), data, size, "FuzzZipReader"); }

// Deflate can expand 1,032 times, and many directory records may name the
// same bytes: bound the unpacking done for one input.
constexpr uint64_t entryLimit = 1 << 20;
constexpr uint64_t inputBudget = 1 << 24;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeInput(data, size);
    try {
        ZipReader zip(inputPath());
        check(zip.order().size() == zip.entries().size(), "order lists every name once");
        check(zip.length() == size, "length");
        std::vector<uint8_t> buffer(65536);
        uint64_t budget = inputBudget;
        for (const std::string& name : zip.order()) {
            if (budget < 2 * entryLimit) break;
            budget -= 2 * entryLimit;
            const ZipReader::Entry& entry = zip.entries().at(name);
            std::optional<std::vector<uint8_t>> whole;
            try {
                whole = zip.data(name, entryLimit);
                check(whole && whole->size() == entry.size, "whole entry size");
            } catch (const ZipError&) {
            }
            try {
                // Only an entry that reads back whole is handed out to be copied as it is packed.
                std::shared_ptr<const PackedEntry> packed = zip.packed(name, entryLimit, entryLimit);
                check(packed && whole, "a packed entry reads whole");
                check(packed->size == entry.size && packed->crc == entry.crc && packed->method == entry.method &&
                          packed->packed && packed->packed->size() == entry.compressedSize,
                      "a packed entry is what the directory says");
            } catch (const ZipError&) {
            }
            try {
                std::unique_ptr<ZipEntryStream> stream = zip.open(name);
                check(stream != nullptr, "stream of a listed entry");
                std::vector<uint8_t> streamed;
                while (streamed.size() < entryLimit) {
                    size_t n = stream->read(buffer.data(), buffer.size());
                    if (n == 0) break;
                    check(n <= buffer.size(), "read count");
                    streamed.insert(streamed.end(), buffer.begin(), buffer.begin() + ptrdiff_t(n));
                }
                check(stream->produced() == streamed.size(), "produced");
                check(streamed.size() <= entry.size, "stream stays within the size");
                if (whole) {
                    check(streamed == *whole, "stream equals the whole entry");
                    check(stream->checkCRC(), "checked entry streams with its CRC");
                }
            } catch (const ZipError&) {
                check(!whole, "an entry read whole opens as a stream");
            }
        }
        check(!zip.data("\xFF no such entry", 1), "missing entry");
    } catch (const ZipError&) {
    }
    return 0;
}
