/*
 * Serialises a descriptor in memory. Each item method appends a key, a four-character type and a
 * value to `w`, while `n` counts the items. write then puts the class and count in front of the
 * buffered bytes, which is why items cannot go straight to the target: the count precedes them but
 * is known only at the end.
 */
#include "VintorEngine/Files/Psd/PsdDescW.hpp"

#include <utility>

namespace vintor {

namespace {

// Keys, class IDs and enumerations: four bytes go after a 0 length, any
// other count is written out.
void psdDescWId(PsdWriter& w, const std::string& id) {
    // Measured after encoding, since the length must count the bytes written. "Rd  " goes out
    // after a 0, "linearBurn" after a 10.
    PsdWriter bytes;
    bytes.latin1(id);
    w.u32(bytes.buf.size() == 4 ? 0 : int64_t(bytes.buf.size()));
    w.bytes(bytes.buf);
}

// Reads exactly four characters, so `code` must have at least that many.
void psdDescWCode(PsdWriter& w, const char* code) {
    for (int i = 0; i < 4; ++i) w.u8(uint8_t(code[i]));
}

// An item's key header; every item counts once.
void psdDescWHead(PsdDescW& d, const std::string& key, const char* type) {
    // Item methods must come through here exactly once per item, or the count from write would not
    // match the bytes.
    ++d.n;
    psdDescWId(d.w, key);
    psdDescWCode(d.w, type);
}

} // namespace

PsdDescW::PsdDescW(std::string cls) : cls(std::move(cls)) {}

PsdDescW& PsdDescW::longItem(const std::string& key, int64_t v) {
    psdDescWHead(*this, key, "long");
    w.u32(v);
    return *this;
}

PsdDescW& PsdDescW::doubleItem(const std::string& key, double v) {
    psdDescWHead(*this, key, "doub");
    w.f64(v);
    return *this;
}

PsdDescW& PsdDescW::unitFloat(const std::string& key, const std::string& unit, double v) {
    psdDescWHead(*this, key, "UntF");
    PsdWriter bytes;
    bytes.latin1(unit);
    // Cuts or pads the unit to exactly four bytes, as readValue skips four.
    bytes.buf.resize(4, uint8_t(' '));
    w.bytes(bytes.buf);
    w.f64(v);
    return *this;
}

PsdDescW& PsdDescW::boolItem(const std::string& key, bool v) {
    psdDescWHead(*this, key, "bool");
    w.u8(v ? 1 : 0);
    return *this;
}

PsdDescW& PsdDescW::enumerated(const std::string& key, const std::string& type, const std::string& value) {
    psdDescWHead(*this, key, "enum");
    psdDescWId(w, type);
    psdDescWId(w, value);
    return *this;
}

PsdDescW& PsdDescW::text(const std::string& key, const std::string& v) {
    psdDescWHead(*this, key, "TEXT");
    w.text(v);
    return *this;
}

PsdDescW& PsdDescW::object(const std::string& key, const PsdDescW& d) {
    psdDescWHead(*this, key, "Objc");
    // The child is copied out as it stands now; items added to it later do not reach this
    // descriptor.
    d.write(w);
    return *this;
}

PsdDescW& PsdDescW::colour(const std::string& key, uint32_t colour) {
    // The alpha byte is dropped and the others become doubles on the 0...255 scale: 0xFF336699
    // gives 51, 102, 153.
    PsdDescW rgb("RGBC");
    rgb.doubleItem("Rd  ", double((colour >> 16) & 0xFF))
        .doubleItem("Grn ", double((colour >> 8) & 0xFF))
        .doubleItem("Bl  ", double(colour & 0xFF));
    return object(key, rgb);
}

PsdDescW& PsdDescW::doubles(const std::string& key, const std::vector<double>& v) {
    psdDescWHead(*this, key, "VlLs");
    w.u32(int64_t(v.size()));
    for (double x : v) {
        // List elements carry a type but no key and do not add to `n`.
        psdDescWCode(w, "doub");
        w.f64(x);
    }
    return *this;
}

PsdDescW& PsdDescW::list(const std::string& key, const std::vector<std::shared_ptr<PsdDescW>>& v) {
    psdDescWHead(*this, key, "VlLs");
    w.u32(int64_t(v.size()));
    for (const auto& d : v) {
        psdDescWCode(w, "Objc");
        // A null entry still writes an empty descriptor, keeping the elements in step with the
        // count above.
        if (d) d->write(w);
        else PsdDescW("null").write(w);
    }
    return *this;
}

void PsdDescW::write(PsdWriter& to) const {
    // The same order as readDesc: a text it discards, the class, the count, the items.
    to.text("");
    psdDescWId(to, cls);
    to.u32(n);
    to.bytes(w.buf);
}

} // namespace vintor
