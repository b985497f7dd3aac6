#pragma once

// Descriptors: the self-describing key/value trees in which PSD files keep
// styles, adjustment settings, placement, text and much else.

#include "VintorEngine/Files/Psd/PsdReader.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vintor {

class PsdDesc;

// One descriptor value.
struct PsdValue {
    enum class Case { num, boolean, str, desc, list, bytes };
    using Storage = std::variant<double, bool, std::string, std::shared_ptr<PsdDesc>, std::vector<PsdValue>,
                                 std::vector<uint8_t>>;
    Storage v;

    Case kind() const { return Case(v.index()); }
    // The payload when the value is of that case, else null.
    const double* num() const { return std::get_if<double>(&v); }
    const bool* boolean() const { return std::get_if<bool>(&v); }
    const std::string* str() const { return std::get_if<std::string>(&v); }
    std::shared_ptr<PsdDesc> desc() const;
    const std::vector<PsdValue>* list() const { return std::get_if<std::vector<PsdValue>>(&v); }
    const std::vector<uint8_t>* bytes() const { return std::get_if<std::vector<uint8_t>>(&v); }
};

class PsdDesc {
public:
    // Empty for the entries of an object array.
    std::string cls;
    std::unordered_map<std::string, PsdValue> items;

    // The item under key, or null when there is none.
    const PsdValue* item(const std::string& key) const;
    // The item under key when it is a descriptor.
    std::shared_ptr<PsdDesc> obj(const std::string& key) const;
    // The descriptor under key, else the first descriptor in the list under
    // listKey: one effect is kept either way.
    std::shared_ptr<PsdDesc> first(const std::string& key, const std::string& listKey) const;
    // Typed lookups: none when the key is missing or holds another case.
    std::optional<double> num(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::string> str(const std::string& key) const;
};

namespace Psd {

// Values nested this deep are refused.
constexpr int64_t descDepthLimit = 61;

// A class, key, type or enumeration id: a length, then that many characters,
// or four when the length is 0.
std::string readId(PsdReader& r);
// One descriptor at the reader's position (its version is the caller's).
// Callers outside the descriptor reader pass depth 0.
std::shared_ptr<PsdDesc> readDesc(PsdReader& r, int64_t depth);
// One value of the given 4-character type.
PsdValue readValue(PsdReader& r, const std::string& type, int64_t depth);

} // namespace Psd

} // namespace vintor
