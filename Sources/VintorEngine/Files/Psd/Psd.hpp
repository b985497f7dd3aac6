#pragma once

// The door to Photoshop files: reading a PSD or PSB file into a document with
// its warnings and notes, and writing one. Every reading failure becomes one
// sentence a user can read (PsdError).

#include "VintorEngine/Model/Layers.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vintor {

class Bitmap32;
class Document;

// A file that could not be read or written; what() is the user's sentence.
class PsdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Psd {

// The metadata key under which an embedded colour profile is kept (Base64).
extern const char* const profileKey;

// What one read gives besides its document. Each call has its own, so reads
// on different threads never mix their sentences.
struct Said {
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
};

// The allowance of one load when none is given: the native files' per-load
// budget (half of this computer's memory, at least 64 MiB).
int64_t defaultAllowance();

// The reading body over a whole file's bytes. `said` is replaced by the
// read's warnings and notes whether it succeeds or fails.
std::shared_ptr<Document> load(const uint8_t* bytes, int64_t count, std::shared_ptr<const void> keep, Said& said,
                               int64_t allowance = -1);
std::shared_ptr<Document> load(const Bytes& data, Said& said, int64_t allowance = -1);
// Reads the file's header, then the bytes of its sections (never what
// follows the merged image), then runs the body; a file that cannot be read
// throws the platform's error and leaves `said` as it was.
std::shared_ptr<Document> load(const std::filesystem::path& file, Said& said, int64_t allowance = -1);
// As above, keeping the sentences for lastSaid.
std::shared_ptr<Document> load(const std::filesystem::path& file);
// The sentences of the last one-argument load or two-argument save, copied under a lock.
Said lastSaid();

// Whether layer styles are written.
extern std::atomic<bool> writeEffects;

// Writes `flat` and the document to `file` as PSD (psb false) or PSB; gives
// the sentences about what the file could not keep. Throws PsdFail::tooBig
// when a PSD length overflows, PsdError when the file cannot be written.
using Saver = std::function<std::vector<std::string>(const Document& doc, bool psb, bool effects,
                                                     const std::filesystem::path& file, const Bitmap32& flat)>;

// Writes the document as a PSD or PSB file through a temporary file beside
// the target; `warnings` becomes what the save has to say.
void save(const Document& doc, const std::filesystem::path& file, std::vector<std::string>& warnings);
void save(const Document& doc, const std::filesystem::path& file, std::vector<std::string>& warnings,
          const Saver& saver);
void save(const Document& doc, const std::filesystem::path& file);

} // namespace Psd

} // namespace vintor
