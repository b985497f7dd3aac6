/*
 * Parses descriptors into a tree of PsdDesc and PsdValue and looks items up by key. readDesc takes
 * the header and passes to readItems, which calls readValue for each item; that calls back into
 * readDesc for nested objects, with `depth` bounding the recursion. All of them advance the same
 * reader, so each type must consume exactly its own bytes. The lookups give an empty result both
 * for a missing key and for a value of another kind.
 */
#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"

#include <array>
#include <string_view>

namespace vintor {

// The result shares ownership with the value, so it may outlive it.
std::shared_ptr<PsdDesc> PsdValue::desc() const {
    const auto* d = std::get_if<std::shared_ptr<PsdDesc>>(&v);
    return d ? *d : nullptr;
}

// The pointer leads into `items` and holds only while this descriptor lives and the item is not
// removed.
const PsdValue* PsdDesc::item(const std::string& key) const {
    auto it = items.find(key);
    return it == items.end() ? nullptr : &it->second;
}

std::shared_ptr<PsdDesc> PsdDesc::obj(const std::string& key) const {
    const PsdValue* v = item(key);
    return v ? v->desc() : nullptr;
}

std::shared_ptr<PsdDesc> PsdDesc::first(const std::string& key, const std::string& listKey) const {
    // A single object under `key` wins over the list; in the list, elements that are not
    // descriptors are passed over.
    if (auto d = obj(key)) return d;
    const PsdValue* v = item(listKey);
    if (!v || !v->list()) return nullptr;
    for (const PsdValue& element : *v->list())
        if (auto d = element.desc()) return d;
    return nullptr;
}

std::optional<double> PsdDesc::num(const std::string& key) const {
    const PsdValue* v = item(key);
    // readValue stores integers as doubles, so "long" and "comp" items are found here just like
    // "doub" and "UntF".
    if (v && v->num()) return *v->num();
    return std::nullopt;
}

std::optional<bool> PsdDesc::boolean(const std::string& key) const {
    const PsdValue* v = item(key);
    if (v && v->boolean()) return *v->boolean();
    return std::nullopt;
}

std::optional<std::string> PsdDesc::str(const std::string& key) const {
    const PsdValue* v = item(key);
    // Covers texts, enumeration values and class IDs, which readValue all keeps as strings.
    if (v && v->str()) return *v->str();
    return std::nullopt;
}

namespace Psd {

namespace {

void refuseDepth(int64_t depth) {
    // Bounds the recursion, so deeply nested input ends in an exception rather than a stack
    // overflow.
    if (depth >= descDepthLimit) throw PsdFail::broken(psdDamaged);
}

// One part of an "obj " reference, read and dropped.
void skipReference(PsdReader& r) {
    const std::string form = r.key();
    // These two forms are a bare four-byte number, without the text and class ID the others start
    // with.
    if (form == "Idnt" || form == "indx") {
        r.skip(4);
        return;
    }
    if (form != "prop" && form != "Clss" && form != "Enmr" && form != "rele" && form != "name")
        throw PsdFail::broken(psdDamaged);
    r.text();
    readId(r);
    // What follows the class ID depends on the form; "Clss" has nothing more.
    if (form == "prop") readId(r);
    else if (form == "Enmr") readId(r), readId(r);
    else if (form == "rele") r.skip(4);
    else if (form == "name") r.text();
}

// Items read one by one: a count is never trusted for an allocation.
void readItems(PsdReader& r, PsdDesc& d, int64_t count, int64_t depth) {
    for (int64_t i = 0; i < count; ++i) {
        std::string key = readId(r);
        std::string type = r.key();
        // A repeated key keeps its last value.
        d.items.insert_or_assign(std::move(key), readValue(r, type, depth + 1));
    }
}

} // namespace

std::string readId(PsdReader& r) {
    // A length of 0 stands for four bytes, matching what psdDescWId writes.
    const int64_t length = r.u32();
    return r.ascii(length == 0 ? 4 : length);
}

std::shared_ptr<PsdDesc> readDesc(PsdReader& r, int64_t depth) {
    refuseDepth(depth);
    r.text();
    auto d = std::make_shared<PsdDesc>();
    d->cls = readId(r);
    readItems(r, *d, r.u32(), depth);
    return d;
}

PsdValue readValue(PsdReader& r, const std::string& type, int64_t depth) {
    refuseDepth(depth);
    // Depth is passed on unchanged, since readItems and the list loop below add the level.
    if (type == "Objc" || type == "GlbO") return {readDesc(r, depth)};
    if (type == "VlLs") {
        const int64_t count = r.u32();
        std::vector<PsdValue> list;
        for (int64_t i = 0; i < count; ++i) {
            std::string elementType = r.key();
            list.push_back(readValue(r, elementType, depth + 1));
        }
        return {std::move(list)};
    }
    if (type == "doub") return {r.f64()};
    if (type == "UntF") {
        // The unit is dropped, so callers get the bare number and must know its scale from the
        // key.
        r.skip(4);
        return {r.f64()};
    }
    if (type == "TEXT") return {r.text()};
    if (type == "enum") {
        // The enumeration's type is read only to get past it; the value's ID is what is kept.
        readId(r);
        return {readId(r)};
    }
    if (type == "long") return {double(r.i32())};
    // Magnitudes above 2^53 may be rounded in a double.
    if (type == "comp") return {double(r.i64())};
    if (type == "bool") return {r.u8() != 0};
    if (type == "type" || type == "GlbC") {
        r.text();
        return {readId(r)};
    }
    if (type == "alis" || type == "tdta" || type == "Pth ") return {r.bytes(r.u32())};
    if (type == "UnFl") {
        // One unit serves the whole array, and its elements have no type codes of their own.
        r.skip(4);
        const int64_t count = r.u32();
        std::vector<PsdValue> list;
        for (int64_t i = 0; i < count; ++i) list.emplace_back().v.emplace<double>(r.f64());
        return {std::move(list)};
    }
    if (type == "ObAr") {
        r.skip(4);
        r.text();
        readId(r);
        // Kept as a plain descriptor whose class is not filled in, because the ID just read is
        // dropped.
        auto d = std::make_shared<PsdDesc>();
        readItems(r, *d, r.u32(), depth);
        return {std::move(d)};
    }
    if (type == "obj ") {
        const int64_t count = r.u32();
        // Parsed only to reach the next item; the key stays present with an empty string.
        for (int64_t i = 0; i < count; ++i) skipReference(r);
        return {std::string()};
    }
    // Values carry no overall size, so an unknown type cannot be stepped over and reading has to
    // stop.
    throw PsdFail::broken(psdDamaged);
}

} // namespace Psd

} // namespace vintor
