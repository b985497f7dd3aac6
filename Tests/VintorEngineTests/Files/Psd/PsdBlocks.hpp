#pragma once

// Builds the blocks of a layer's content for the reader's tests and fuzz
// seeds: a user mask, a vector mask path, Levels, layer styles, placed layers
// with their linked files (and a tiny PNG to embed), type layers and colour fills.

#include "PsdBytes.hpp"
#include "PsdFile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zlib.h>

namespace psdtest {

// A user mask: the record's mask data and its -2 channel.
struct UserMask {
    FileBytes data;
    FileBytes channel;

    // Value inside over the w x h rectangle at (x, y), outside everywhere else.
    static UserMask solid(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t inside, uint8_t outside) {
        UserMask m;
        PsdBytes d;
        d.i32(y).i32(x).i32(y + h).i32(x + w).u8(outside).u8(0).zeros(2);
        m.data = d.b;
        m.channel = solidChannel(w, h, inside);
        return m;
    }
    void addTo(PsdLayerSpec& layer) const {
        layer.mask = data;
        layer.channels.push_back({-2, channel});
    }
};

// A path coordinate: a fraction of the canvas in 8.24 fixed point.
inline int32_t pathFixed(double fraction) { return int32_t(std::llround(fraction * 16'777'216.0)); }

// A vector mask block ("vmsk", "vsms"): a header, then 26-byte path records.
struct PathBlock {
    PsdBytes b;

    explicit PathBlock(uint32_t flags = 0) { b.u32(3).u32(flags); }
    PathBlock& subpath(int16_t op, uint16_t selector = 0) {
        b.u16(selector).u16(0).u16(uint16_t(op)).zeros(20);
        return *this;
    }
    // A knot whose control points sit on the anchor; coordinates are fractions of the canvas.
    PathBlock& knot(double x, double y, uint16_t selector = 1) { return curve(x, y, x, y, x, y, selector); }
    PathBlock& curve(double xb, double yb, double x, double y, double xa, double ya, uint16_t selector = 1) {
        b.u16(selector).i32(pathFixed(yb)).i32(pathFixed(xb)).i32(pathFixed(y)).i32(pathFixed(x));
        b.i32(pathFixed(ya)).i32(pathFixed(xa));
        return *this;
    }
    PathBlock& box(int16_t op, double x0, double y0, double x1, double y1) {
        return subpath(op).knot(x0, y0).knot(x1, y0).knot(x1, y1).knot(x0, y1);
    }
    PathBlock& initialFill(uint16_t fill) {
        b.u16(8).u16(fill).zeros(22);
        return *this;
    }
};

// One Levels record as the file orders it.
struct LevelsRecord {
    int inFloor, inCeiling, outFloor, outCeiling, gamma100;
};

// A "levl" block of the given records.
inline FileBytes levelsBlock(const std::vector<LevelsRecord>& records) {
    PsdBytes b;
    b.u16(2);
    for (const LevelsRecord& r : records)
        b.u16(uint16_t(r.inFloor)).u16(uint16_t(r.inCeiling)).u16(uint16_t(r.outFloor)).u16(uint16_t(r.outCeiling))
            .u16(uint16_t(r.gamma100));
    return b.b;
}

// A descriptor built item by item; the item count is written when it is emitted.
struct DescBuilder {
    std::string cls = "null";
    uint32_t count = 0;
    PsdBytes items;

    DescBuilder& num(std::string_view key, double v) {
        next(key, "doub").f64(v);
        return *this;
    }
    // A number with a unit ("#Prc", "#Pxl", "#Ang").
    DescBuilder& unit(std::string_view key, std::string_view u, double v) {
        next(key, "UntF").raw(u).f64(v);
        return *this;
    }
    DescBuilder& flag(std::string_view key, bool v) {
        next(key, "bool").u8(v ? 1 : 0);
        return *this;
    }
    DescBuilder& whole(std::string_view key, int32_t v) {
        next(key, "long").i32(v);
        return *this;
    }
    DescBuilder& choice(std::string_view key, std::string_view type, std::string_view value) {
        next(key, "enum").id(type).id(value);
        return *this;
    }
    DescBuilder& text(std::string_view key, std::u16string_view v) {
        next(key, "TEXT").text(v);
        return *this;
    }
    DescBuilder& obj(std::string_view key, const DescBuilder& d) {
        next(key, "Objc").raw(d.bytes());
        return *this;
    }
    // A list of descriptors, each after the given leading number items.
    DescBuilder& list(std::string_view key, const std::vector<DescBuilder>& ds, int leadingNumbers = 0) {
        next(key, "VlLs").u32(uint32_t(ds.size() + leadingNumbers));
        for (int i = 0; i < leadingNumbers; ++i) items.raw("long").i32(i);
        for (const DescBuilder& d : ds) items.raw("Objc").raw(d.bytes());
        return *this;
    }
    FileBytes bytes() const {
        PsdBytes b;
        b.desc(cls, count).raw(items.b);
        return b.b;
    }

private:
    PsdBytes& next(std::string_view key, std::string_view type) {
        ++count;
        return items.item(key, type);
    }
};

inline DescBuilder namedDesc(std::string_view cls) {
    DescBuilder d;
    d.cls = std::string(cls);
    return d;
}

inline DescBuilder rgbDesc(double r, double g, double b) {
    return namedDesc("RGBC").num("Rd  ", r).num("Grn ", g).num("Bl  ", b);
}

// A layer style block ("lfx2"): both versions, then the descriptor.
inline FileBytes styleBlock(const DescBuilder& style) {
    PsdBytes b;
    b.u32(0).u32(16).raw(style.bytes());
    return b.b;
}

// A style of a drop shadow (distance 6, size 4, 60 %) and a 3-pixel stroke outside, in the colours given.
inline FileBytes shadowAndStrokeBlock(std::array<double, 3> shadow, std::array<double, 3> stroke) {
    DescBuilder style;
    style.unit("Scl ", "#Prc", 100).flag("masterFXSwitch", true);
    style.obj("DrSh", namedDesc("DrSh")
                          .flag("enab", true)
                          .choice("Md  ", "BlnM", "Mltp")
                          .obj("Clr ", rgbDesc(shadow[0], shadow[1], shadow[2]))
                          .unit("Opct", "#Prc", 60)
                          .flag("uglg", false)
                          .unit("lagl", "#Ang", 90)
                          .unit("Dstn", "#Pxl", 6)
                          .unit("blur", "#Pxl", 4));
    style.obj("FrFX", namedDesc("FrFX")
                          .flag("enab", true)
                          .choice("Styl", "FStl", "OutF")
                          .choice("Md  ", "BlnM", "Nrml")
                          .unit("Opct", "#Prc", 100)
                          .unit("Sz  ", "#Pxl", 3)
                          .obj("Clr ", rgbDesc(stroke[0], stroke[1], stroke[2])));
    return styleBlock(style);
}

// A colour fill block ("SoCo"): version, then a descriptor whose colour is RGB (r, g, b).
inline FileBytes solidColourBlock(double r, double g, double b) {
    PsdBytes d;
    d.u32(16).desc("null", 1).item("Clr ", "Objc").desc("RGBC", 3);
    d.item("Rd  ", "doub").f64(r).item("Grn ", "doub").f64(g).item("Bl  ", "doub").f64(b);
    return d.b;
}

// A w x h RGBA PNG of the given pixels (0xRRGGBBAA, row by row), its data stored
// rather than deflated so every zlib makes the same bytes.
inline FileBytes tinyPng(uint32_t w, uint32_t h, const std::vector<uint32_t>& rgba) {
    FileBytes rows;
    for (uint32_t y = 0; y < h; ++y) {
        rows.push_back(0);
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = rgba[size_t(y) * w + x];
            for (int shift : {24, 16, 8, 0}) rows.push_back(uint8_t(p >> shift));
        }
    }
    uLongf packed = compressBound(uLong(rows.size()));
    FileBytes stream(packed);
    compress2(stream.data(), &packed, rows.data(), uLong(rows.size()), Z_NO_COMPRESSION);
    stream.resize(packed);

    PsdBytes png;
    png.u8(0x89).raw("PNG").u8(13).u8(10).u8(26).u8(10);
    auto chunk = [&png](std::string_view type, const FileBytes& data) {
        PsdBytes body;
        body.raw(type).raw(data);
        png.u32(uint32_t(data.size())).raw(body.b);
        png.u32(uint32_t(crc32(0, body.b.data(), uInt(body.b.size()))));
    };
    PsdBytes head;
    head.u32(w).u32(h).u8(8).u8(6).u8(0).u8(0).u8(0);
    chunk("IHDR", head.b);
    chunk("IDAT", stream);
    chunk("IEND", {});
    return png.b;
}

// One entry of a linked-file list ("lnk2", "lnkD", "lnk3").
struct LinkEntry {
    std::string type = "liFD";
    uint32_t version = 7;
    std::string id = "id-1";
    std::u16string fileName = u"file.png";
    std::string fileType = "png ";
    FileBytes data = {1, 2, 3, 4, 5};
    FileBytes tail = {};
    // An open descriptor, as stored after its flag; empty: none.
    FileBytes openDesc;
    // The stored length when not the true one.
    std::optional<int64_t> length;

    // The entry without its length and padding.
    FileBytes body() const {
        PsdBytes b;
        b.raw(type).u32(version).u8(uint32_t(id.size())).raw(id).text(fileName).raw(fileType).raw("8BIM");
        b.i64(type == "liFE" ? 0 : int64_t(data.size()));
        b.u8(openDesc.empty() ? 0 : 1).raw(openDesc);
        if (type == "liFE") {
            b.u32(16).desc("null", 0);
            if (version >= 4) b.zeros(16);
            b.i64(int64_t(data.size()));
        }
        return b.raw(data).raw(tail).b;
    }
    FileBytes bytes() const {
        const FileBytes inner = body();
        const int64_t stored = length.value_or(int64_t(inner.size()));
        PsdBytes b;
        b.i64(stored).raw(inner);
        if (stored >= 0) b.zeros(size_t((4 - stored % 4) % 4));
        return b.b;
    }
};

inline FileBytes linkList(const std::vector<LinkEntry>& entries) {
    FileBytes out;
    for (const LinkEntry& e : entries) {
        const FileBytes b = e.bytes();
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// A placed-layer descriptor block ("SoLd", "SoLE") with the items a test sets.
struct PlacedBlock {
    uint32_t descVersion = 16;
    std::optional<std::string> id = "src";
    std::optional<std::vector<double>> trnf = std::vector<double>{0, 0, 10, 0, 10, 10, 0, 10};
    std::optional<std::vector<double>> nonAffine;
    std::optional<std::pair<double, double>> size;
    std::optional<double> page;
    std::optional<double> crop;
    FileBytes warp; // a warp descriptor's bytes after its class
    bool quilt = false;

    FileBytes bytes() const {
        PsdBytes items;
        uint32_t count = 0;
        auto list = [&](const char* key, const std::vector<double>& v) {
            items.item(key, "VlLs").u32(uint32_t(v.size()));
            for (double x : v) items.raw("doub").f64(x);
            ++count;
        };
        auto number = [&](const char* key, double v) {
            items.item(key, "doub").f64(v);
            ++count;
        };
        if (id) {
            items.item("Idnt", "TEXT").text(std::u16string(id->begin(), id->end()));
            ++count;
        }
        if (trnf) list("Trnf", *trnf);
        if (nonAffine) list("nonAffineTransform", *nonAffine);
        if (size) {
            items.item("Sz  ", "Objc").desc("Pnt ", 2).item("Wdth", "doub").f64(size->first);
            items.item("Hght", "doub").f64(size->second);
            ++count;
        }
        if (page) number("PgNm", *page);
        if (crop) number("Crop", *crop);
        if (!warp.empty()) {
            items.item("warp", "Objc").raw(warp);
            ++count;
        }
        if (quilt) {
            items.item("quiltWarp", "bool").u8(1);
            ++count;
        }
        PsdBytes b;
        b.raw("soLD").u32(4).u32(descVersion).desc("null", count).raw(items.b);
        return b.b;
    }
};

// A type layer block ("TySh"); each field a test may change.
struct TypeBlock {
    uint16_t version = 1;
    std::array<double, 6> transform = {1, 0, 0, 1, 20, 30};
    uint16_t textVersion = 50;
    uint32_t descVersion = 16;
    std::optional<std::u16string> text = u"Hello";
    bool vertical = false;
    std::string engine = "<< >"; // the text engine data
    FileBytes after; // the warp part and whatever follows

    FileBytes bytes() const {
        PsdBytes b;
        b.u16(version);
        for (double v : transform) b.f64(v);
        b.u16(textVersion).u32(descVersion).desc("TxLr", uint32_t(text ? 1 : 0) + (vertical ? 1 : 0) + 1);
        if (text) b.item("Txt ", "TEXT").text(*text);
        if (vertical) b.item("Ornt", "enum").id("Ornt").id("Vrtc");
        b.item("EngineData", "tdta").u32(uint32_t(engine.size())).raw(engine);
        return b.raw(after).b;
    }
};

// The warp part of a type block with the given style; none: no "warpStyle".
inline FileBytes typeWarp(std::optional<std::string> style, uint16_t version = 1) {
    PsdBytes b;
    b.u16(version).u32(16).desc("warp", style ? 1 : 0);
    if (style) b.item("warpStyle", "enum").id("warpStyle").id(*style);
    return b.b;
}

// A layer with no pixels of its own (fills, adjustments): empty channels and the blocks given.
inline PsdLayerSpec blankLayer(std::string name, std::vector<PsdBlock> blocks) {
    PsdLayerSpec s;
    s.name = std::move(name);
    s.channels = {{-1, FileBytes{0, 0}}, {0, FileBytes{0, 0}}, {1, FileBytes{0, 0}}, {2, FileBytes{0, 0}}};
    s.blocks = std::move(blocks);
    return s;
}

// A side x side RGB file holding one layer of each kind, bottom first: a pixel
// layer "Paper"; a group "Group" of a pixel layer "Masked" whose user mask shows
// its left half and a shape "Shape" (a colour fill with a vector mask over the
// top-right quarter); a Levels layer "Levels"; a pixel layer "Styled" with a
// drop shadow and a stroke; two placed layers "Placed" and "Placed copy" of
// one embedded 2 x 2 PNG "src"; and a type layer "Title" saying "Hello world".
inline PsdFile contentFile(int32_t side) {
    const int32_t q = side / 4, e = side / 8;
    PsdFile f;
    f.width = side;
    f.height = side;
    f.mergedValue = 128;

    PsdLayerSpec masked = PsdLayerSpec::solid("Masked", 0, 0, 2 * q, 2 * q, {220, 40, 40});
    UserMask::solid(0, 0, q, 2 * q, 255, 0).addTo(masked);

    const PsdLayerSpec shape = blankLayer(
        "Shape", {{"SoCo", solidColourBlock(40, 80, 220)}, {"vmsk", PathBlock().box(1, 0.5, 0, 1, 0.5).b.b}});
    const PsdLayerSpec levels =
        blankLayer("Levels", {{"levl", levelsBlock({{0, 255, 0, 255, 130}, {0, 255, 0, 255, 100},
                                                    {0, 255, 0, 255, 100}, {0, 255, 0, 255, 100}})}});

    PsdLayerSpec styled = PsdLayerSpec::solid("Styled", e, 5 * e, q, q, {40, 180, 80});
    styled.blocks = {{"lfx2", shadowAndStrokeBlock({0, 0, 0}, {255, 220, 0})}};

    auto placed = [&](std::string name, int32_t at) {
        PsdLayerSpec s = PsdLayerSpec::solid(std::move(name), at, at, q, q, {250, 150, 30});
        PlacedBlock p;
        const double a = at, b = at + q;
        p.trnf = std::vector<double>{a, a, b, a, b, b, a, b};
        s.blocks = {{"SoLd", p.bytes()}};
        return s;
    };

    PsdLayerSpec title = PsdLayerSpec::solid("Title", e, 3 * e, 2 * q, e, {20, 20, 20});
    TypeBlock type;
    type.text = u"Hello world";
    type.transform = {1, 0, 0, 1, double(e), double(4 * e)};
    title.blocks = {{"TySh", type.bytes()}};

    // The divider lies below its group's layers; the folder record closes it.
    f.layers = {PsdLayerSpec::solid("Paper", 0, 0, side, side, {235, 235, 225}),
                PsdLayerSpec::divider(3),
                masked,
                shape,
                PsdLayerSpec::divider(1, "Group"),
                levels,
                styled,
                placed("Placed", 2 * q),
                placed("Placed copy", 3 * q - e),
                title};

    LinkEntry link;
    link.id = "src";
    link.fileName = u"dot.png";
    link.data = tinyPng(2, 2, {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFF80});
    link.tail = {9, 9, 9};
    f.globals = {{"lnk2", linkList({link})}};
    return f;
}

// The type block's bytes padded with zeros to a whole number of words, as a file's blocks are.
inline FileBytes wordPadded(TypeBlock type) {
    while ((type.bytes().size() % 4) != 0) type.after.push_back(0);
    return type.bytes();
}

// A 40 x 40 file: a light "Paper" layer under the 12 x 12 type layer "Title" at (18, 20) holding the block.
inline FileBytes titleFile(const FileBytes& typeBlock) {
    PsdFile f;
    f.width = 40;
    f.height = 40;
    PsdLayerSpec title = PsdLayerSpec::solid("Title", 18, 20, 12, 12, {10, 10, 10});
    title.blocks = {{"TySh", typeBlock}};
    f.layers = {PsdLayerSpec::solid("Paper", 0, 0, 40, 40, {250, 250, 250}), title};
    return f.build();
}

// The body of the first "TySh" block of a written file; none when it has none.
inline std::optional<FileBytes> typeBlockOf(const FileBytes& file) {
    static const std::string key = "8BIMTySh";
    const auto at = std::search(file.begin(), file.end(), key.begin(), key.end());
    if (at == file.end()) return std::nullopt;
    const size_t start = size_t(at - file.begin()) + key.size();
    if (start + 4 > file.size()) return std::nullopt;
    uint32_t length = 0;
    for (size_t i = 0; i < 4; ++i) length = length << 8 | file[start + i];
    if (start + 4 + length > file.size()) return std::nullopt;
    return FileBytes(file.begin() + long(start + 4), file.begin() + long(start + 4 + length));
}

} // namespace psdtest
