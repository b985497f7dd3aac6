#pragma once

// The user's settings store: typed values under text keys, kept as JSON in
// "$XDG_CONFIG_HOME/Vintorcraft Picture/defaults.json" and written whole and
// atomically. Main thread only.
//
// Kinds come back as they were written: a boolean stays a boolean, a whole
// number (integer) stays whole and a double (real) stays a double, even when
// its value is whole. Bytes are kept as a one-member object {"$data": Base64}
// and non-finite doubles as {"$real": "inf" | "-inf" | "nan"}; a dictionary
// of the program's own that looked like one of those would read back as it.

#include "VintorEngine/Core/JSON.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

class UserDefaults {
public:
    // The store every reader and writer of the program's settings uses: the
    // user's, read from its file at first use, or the one keepInMemory chose.
    static UserDefaults& standard();
    // Chooses a separate store that lives in memory only for standard(), or
    // the user's again. A self-check run chooses it once as it starts, so it
    // neither sees nor changes what the user keeps.
    static void keepInMemory(bool inMemory);
    // Forgets what the user's store holds and finds its file again from the
    // environment, so tests can point XDG_CONFIG_HOME elsewhere; the memory
    // store is emptied too and the choice between them kept. References from
    // standard() stay valid.
    static void resetStandardForTesting();
    // Where the user's store lives; empty when neither XDG_CONFIG_HOME nor
    // HOME names a folder.
    static std::filesystem::path standardFile();

    // A store kept in file, read at first use; an empty path keeps it in
    // memory only.
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Larger files are damaged or hostile and read as empty.
    static constexpr int64_t maxFileSize = int64_t(16) << 20;

    const std::filesystem::path& file() const { return path; }

    // The value under key, or null. Pointers into the store stay valid until
    // the next set, remove or flush.
    const JSON* object(const std::string& key) const;
    // Booleans only.
    std::optional<bool> boolean(const std::string& key) const;
    // An integer, or a real that is finite and whole within 64 bits.
    std::optional<int64_t> integer(const std::string& key) const;
    // Any number, non-finite reals included; a boolean reads as 0 or 1.
    std::optional<double> number(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    // Bytes stored with setData.
    std::optional<std::vector<uint8_t>> data(const std::string& key) const;
    const JSON::Array* array(const std::string& key) const;
    // A dictionary; stored bytes are not one.
    const JSON::Object* dictionary(const std::string& key) const;
    // Every key, ascending byte order.
    std::vector<std::string> keys() const;

    // Each change is written at once unless a Batch is open.
    void set(const std::string& key, JSON value);
    void setData(const std::string& key, const std::vector<uint8_t>& bytes);
    void remove(const std::string& key);

    // Writes the changes not yet written. The file is read again first and
    // only this store's changes are laid over it, so keys that another
    // running copy of the program wrote meanwhile survive. False when the
    // file could not be written; the changes then stay in memory and are
    // tried again at the next write.
    bool flush();

    // Holds every write back until the last open Batch of the store ends,
    // then writes once.
    class Batch {
    public:
        explicit Batch(UserDefaults& defaults);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        UserDefaults& defaults;
    };

private:
    void load() const;
    void changed();
    void reset(std::filesystem::path file);

    std::filesystem::path path;
    mutable bool loaded = false;
    mutable std::map<std::string, JSON> values;
    // Changes since the last write: a value, or none for a removal.
    std::map<std::string, std::optional<JSON>> pending;
    int batchDepth = 0;
};

} // namespace vintor
