/*
 * Checks how the merged picture of a Photoshop document is divided into planes, unpacked and
 * turned into a Background layer and alpha channels. The first tests call the layout, naming and
 * unmatting functions directly. The later ones build sample planes in a MergedPlanes, encode them
 * with one of the helpers, wrap the bytes in a PsdLoader from mergedLoader and call merged() on
 * it. Fields such as recs, mergedAlpha, psb and the name lists must be set on the loader before
 * that call, since they steer how the planes are divided and decoded. Passing true asks for the
 * Background and the alpha channels, false for the alpha channels alone.
 */
#include "PsdBytes.hpp"

#include "VintorEngine/Files/Psd/PsdColours.hpp"
#include "VintorEngine/Files/Psd/PsdCompression.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Files/Psd/PsdMerged.hpp"
#include "VintorEngine/Files/Psd/PsdPlanes.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

using namespace vintor;

TEST(PsdMerged, LayoutCountsEveryPlane) {
    struct Case {
        const char* what;
        Psd::MergedFacts facts;
        int64_t colours;
        bool alpha;
        int64_t extra;
    };
    using F = Psd::MergedFacts;
    // The first channel after the colours counts as alpha when there are no layer records and no
    // name contradicts it, when merged alpha is flagged, or when the first name begins with
    // transparency in either letter case. The bitmap row gets no alpha even without layers. CMYK
    // with two channels has its colours cut to two, so that the sum below still holds.
    std::vector<Case> cases = {
        {"RGB, 3 channels", F{Psd::modeRGB, 3, false, false, {}}, 3, false, 0},
        {"RGB, 5 channels, no layers, no names", F{Psd::modeRGB, 5, false, false, {}}, 3, true, 1},
        {"RGB, 5 channels and layer records", F{Psd::modeRGB, 5, false, true, {}}, 3, false, 2},
        {"layer records but merged alpha", F{Psd::modeRGB, 5, true, true, {}}, 3, true, 1},
        {"a first name of transparency", F{Psd::modeRGB, 4, false, false, "TRANSPARENCY mask"}, 3, true, 0},
        {"a first name of something else", F{Psd::modeRGB, 4, false, false, "Sky"}, 3, false, 1},
        {"grey, 2 channels", F{Psd::modeGrey, 2, false, false, {}}, 1, true, 0},
        {"bitmap, 2 channels", F{Psd::modeBitmap, 2, false, false, {}}, 1, false, 1},
        {"CMYK, 5 channels", F{Psd::modeCMYK, 5, false, false, {}}, 4, true, 0},
        {"CMYK with fewer channels than inks", F{Psd::modeCMYK, 2, false, false, {}}, 2, false, 0},
        {"Lab, 3 channels", F{Psd::modeLab, 3, false, false, {}}, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Psd::MergedLayout layout = Psd::mergedLayout(c.facts);
        EXPECT_EQ(layout.colours, c.colours);
        EXPECT_EQ(layout.alpha, c.alpha);
        EXPECT_EQ(layout.extra, c.extra);
        // No channel may be lost or counted twice: five RGB channels give 3 + 1 + 1 with alpha and
        // 3 + 0 + 2 without.
        EXPECT_EQ(layout.colours + (layout.alpha ? 1 : 0) + layout.extra, c.facts.channels);
    }
}

TEST(PsdMerged, AlphaChannelNames) {
    // The fields are colours, alpha and extra, so this layout has one channel to name and the next
    // one has two. The index passed to alphaChannelName counts extra channels from 0, while the
    // fallback names count from 1.
    Psd::MergedLayout withTransparency{3, true, 1};
    Psd::MergedLayout without{3, false, 2};
    EXPECT_EQ(Psd::alphaChannelName({}, withTransparency, 0), "Alpha 1");
    // The first of extra + 1 names belongs to the transparency plane.
    EXPECT_EQ(Psd::alphaChannelName({"Transparency", "Sky"}, withTransparency, 0), "Sky");
    // Two names for two extra channels leave none for a transparency plane, so the list is used
    // without a shift.
    EXPECT_EQ(Psd::alphaChannelName({"Sky", "Sea"}, without, 1), "Sea");
    // An empty name is treated like a missing one and gets the numbered fallback.
    EXPECT_EQ(Psd::alphaChannelName({"", "Sea"}, without, 0), "Alpha 1");
    EXPECT_EQ(Psd::alphaChannelName({"Sky"}, without, 1), "Alpha 2");
}

TEST(PsdMerged, UnmattingUndoesWhite) {
    // White shows through by 255 - alpha, so each colour becomes (c - (255 - a)) * 255 / a, held
    // at 0 from below. For alpha 128, 255 stays 255, 191 gives 64 * 255 / 128 = 127.5 and is
    // expected as 127, and 127 gives 0. The 100 in the second pixel lies under the white share of
    // 127 and is held at 0. Opaque and fully transparent pixels stay as they are, which also
    // avoids dividing by zero; alpha 1 tests the steepest scaling.
    std::vector<uint32_t> pixels = {0x80FFBF7F, 0x80640000, 0xFF123456, 0x00FFFFFF, 0x01FEFFFF};
    Psd::unmatte(pixels.data(), int64_t(pixels.size()));
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x80FF7F00, 0x80000000, 0xFF123456, 0x00FFFFFF, 0x0100FFFF}));
}

// Reading the section itself, straight on a loader over its bytes.

namespace {

using MergedBytes = std::vector<uint8_t>;

// A zlib stream of the bytes.
MergedBytes mergedZlib(const MergedBytes& src) {
    // compressBound gives the worst case, so compress2 has room enough; it then overwrites size
    // with the length really used, and the buffer is trimmed to that.
    uLongf size = compressBound(uLong(src.size()));
    MergedBytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, src.data(), uLong(src.size()), Z_DEFAULT_COMPRESSION), Z_OK);
    out.resize(size);
    return out;
}

// What a merged section holds before it is stored: planes of equal size.
struct MergedPlanes {
    int64_t w = 3;
    int64_t h = 2;
    int depth = 8;
    // Planes stand in file order: colours first, then alpha if there is one, then extra channels.
    // Each must hold rowSize() * h bytes, which is not checked here, and the encoders index by
    // that size.
    std::vector<MergedBytes> planes;

    // One-bit rows are padded to whole bytes, so a width of 3 takes 1 byte. At 16 bits a width of
    // 130 takes 260.
    int64_t rowSize() const { return depth == 1 ? (w + 7) / 8 : w * (depth / 8); }
    MergedBytes all() const {
        MergedBytes out;
        for (const MergedBytes& p : planes) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

// An 8-bit plane whose sample at (x, y) is f(x, y).
template <class F>
MergedBytes mergedPlane(int64_t w, int64_t h, F f) {
    MergedBytes out;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) out.push_back(uint8_t(f(x, y)));
    return out;
}

MergedBytes mergedRaw(const MergedPlanes& m) {
    psdtest::PsdBytes b;
    // The section opens with a two-byte compression code. The helpers write 0 for raw, 1 for
    // PackBits, 2 for zip and 3 for zip with prediction.
    b.u16(0).raw(m.all());
    return b.b;
}

// PackBits as literal runs only, with its row table (2 or 4 bytes an entry).
MergedBytes mergedPackBits(const MergedPlanes& m, bool psb = false) {
    std::vector<MergedBytes> rows;
    for (const MergedBytes& p : m.planes)
        for (int64_t y = 0; y < m.h; ++y) {
            MergedBytes row;
            // A literal run covers at most 128 bytes, because its header stores the length less
            // one and values above 127 do not mean literals. A row of 130 bytes becomes runs of
            // 128 and 2 with headers 127 and 1, 132 bytes in total.
            for (int64_t x = 0; x < m.rowSize(); x += 128) {
                int64_t n = std::min<int64_t>(128, m.rowSize() - x);
                row.push_back(uint8_t(n - 1));
                row.insert(row.end(), p.begin() + y * m.rowSize() + x, p.begin() + y * m.rowSize() + x + n);
            }
            rows.push_back(row);
        }
    psdtest::PsdBytes b;
    b.u16(1);
    // The table for the rows of all planes comes before the first packed row, so a reader can find
    // where a plane starts by adding up entries.
    for (const MergedBytes& row : rows) psb ? b.u32(uint32_t(row.size())) : b.u16(uint32_t(row.size()));
    for (const MergedBytes& row : rows) b.raw(row);
    return b.b;
}

// Zip of all planes as one stream; with prediction each row holds differences.
MergedBytes mergedZip(const MergedPlanes& m, bool predicted) {
    MergedBytes data = m.all();
    // Prediction here handles 8 and 16 bits a sample only; one-bit planes must be passed with
    // predicted false.
    if (predicted) {
        int64_t step = m.depth / 8;
        for (int64_t row = 0; row < int64_t(data.size()) / m.rowSize(); ++row) {
            uint8_t* at = data.data() + row * m.rowSize();
            // Going from right to left keeps the left neighbour unchanged until it has been
            // subtracted. Sample 0 stays as it is, so each row can be restored on its own.
            for (int64_t i = m.w - 1; i >= 1; --i) {
                if (step == 1) {
                    at[i] = uint8_t(at[i] - at[i - 1]);
                } else {
                    // The two bytes are joined, high byte first, and subtracted as one number, so
                    // a borrow passes from the low byte to the high one. A negative difference
                    // wraps modulo 65,536 and comes right again when the reader adds it back.
                    unsigned v = (unsigned(at[2 * i]) << 8 | at[2 * i + 1]) - (unsigned(at[2 * i - 2]) << 8 | at[2 * i - 1]);
                    at[2 * i] = uint8_t(v >> 8);
                    at[2 * i + 1] = uint8_t(v);
                }
            }
        }
    }
    psdtest::PsdBytes b;
    b.u16(predicted ? 3 : 2).raw(mergedZlib(data));
    return b.b;
}

struct MergedRead {
    std::unique_ptr<PsdLoader> loader;
    std::vector<int64_t> charges;
};

// A loader over the section as the driver leaves it, charges recorded.
std::unique_ptr<PsdLoader> mergedLoader(const MergedBytes& bytes, int mode, int depth, int64_t w, int64_t h,
                                        int64_t channels, std::vector<int64_t>* charges = nullptr) {
    std::function<void(int64_t)> charge;
    // The lambda keeps the bare pointer, so the vector must outlive the loader. Without a vector
    // the loader gets an empty function.
    if (charges) charge = [charges](int64_t n) { charges->push_back(n); };
    auto loader = std::make_unique<PsdLoader>(PsdReader(bytes), charge);
    loader->doc = std::make_shared<Document>(w, h);
    loader->mode = mode;
    loader->depth = depth;
    loader->w = w;
    loader->h = h;
    loader->channels = channels;
    return loader;
}

// The reference points into the loader's document, so the loader has to stay alive while it is
// used.
const RasterLayer& mergedBackground(const PsdLoader& loader) {
    const RasterLayer* layer = loader.doc->layers.at(0)->as<RasterLayer>();
    EXPECT_NE(layer, nullptr);
    return *layer;
}

std::vector<std::string> mergedChannelNames(const Document& doc) {
    std::vector<std::string> out;
    for (const AlphaChannelPtr& c : doc.channels) out.push_back(c->name);
    return out;
}

// Multiplying by 0x010101 copies v into red, green and blue, so 42 gives 0xFF2A2A2A. v must not
// exceed 255, or it would spill into the next colour.
uint32_t mergedGrey(uint32_t v) { return 0xFF000000u + v * 0x010101u; }

} // namespace

TEST(PsdMergedRead, OpaqueRgbBecomesTheBackground) {
    MergedPlanes m;
    // Adding 10 for each plane keeps the three colours of a pixel different, so swapped planes
    // would show. The pixel at (2, 1) holds 8, 18 and 28, which is 0xFF08121C.
    for (int c = 0; c < 3; ++c) m.planes.push_back(mergedPlane(3, 2, [c](int64_t x, int64_t y) { return 10 * c + 3 * x + y + 1; }));
    auto loader = mergedLoader(mergedRaw(m), Psd::modeRGB, 8, 3, 2, 3);
    // A value other than the starting one shows that the layer takes its id from the document and
    // moves the counter on.
    loader->doc->nextId = 7;
    loader->merged(true);
    Document& doc = *loader->doc;
    ASSERT_EQ(doc.layers.size(), 1u);
    const RasterLayer& layer = mergedBackground(*loader);
    EXPECT_EQ(layer.name, "Background");
    EXPECT_EQ(layer.id, 7);
    EXPECT_EQ(doc.nextId, 8);
    EXPECT_EQ(doc.active, doc.layers[0]);
    EXPECT_TRUE(doc.channels.empty());
    for (int64_t y = 0; y < 2; ++y)
        for (int64_t x = 0; x < 3; ++x) {
            uint32_t base = uint32_t(3 * x + y + 1);
            EXPECT_EQ(layer.pixels->get(x, y), 0xFF000000u | base << 16 | (base + 10) << 8 | (base + 20));
        }
    // The reader must end exactly behind the section, with no plane byte left over.
    EXPECT_EQ(loader->r.remaining(), 0);
}

TEST(PsdMergedRead, PlanesDivideIntoPictureAndAlphaChannels) {
    struct Case {
        const char* what;
        int mode;
        int depth;
        int64_t channels;
        bool layerRecords;
        std::optional<std::string> firstName;
        std::vector<std::string> names;
        std::vector<std::string> unicodeNames;
        // The Background's alpha at (1, 0), or none when only the channels are read.
        std::optional<uint32_t> alpha;
        std::vector<std::string> channelNames;
    };
    // The alpha values follow from the plane formula at (1, 0): plane 3 gives 30 + 20 + 1 = 51,
    // and plane 1 of the grey case gives 10 + 20 + 1 = 31. A value of 255 means that no plane was
    // taken as alpha. In the Unicode case the empty second name leads to "Alpha 2" and not to
    // "Sea", so the two lists are not mixed name by name.
    std::vector<Case> cases = {
        {"RGB, 5 channels, no layers", Psd::modeRGB, 8, 5, false, {}, {}, {}, 51, {"Alpha 1"}},
        {"RGB, 5 channels with layer records", Psd::modeRGB, 8, 5, true, "Sky", {"Sky", "Sea"}, {}, {}, {"Sky", "Sea"}},
        {"Unicode names come first", Psd::modeRGB, 8, 5, true, "Sky", {"Sky", "Sea"}, {"Himmel", ""}, {},
         {"Himmel", "Alpha 2"}},
        {"a first name of transparency", Psd::modeRGB, 8, 4, false, "TRANSPARENCY", {"TRANSPARENCY"}, {}, 51, {}},
        {"a first name of something else", Psd::modeRGB, 8, 4, false, "Sky", {"Sky"}, {}, 255, {"Sky"}},
        {"transparency name passed over", Psd::modeRGB, 8, 5, false, "Transparency", {"Transparency", "Sky"}, {}, 51,
         {"Sky"}},
        {"grey, 2 channels", Psd::modeGrey, 8, 2, false, {}, {}, {}, 31, {}},
        {"bitmap, 2 channels", Psd::modeBitmap, 1, 2, false, {}, {}, {}, 255, {"Alpha 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MergedPlanes m;
        m.depth = c.depth;
        for (int64_t i = 0; i < c.channels; ++i) {
            if (c.depth == 1)
                m.planes.push_back(i == 0 ? MergedBytes{0x40, 0x00} : MergedBytes{0x20, 0x40});
            else
                m.planes.push_back(mergedPlane(3, 2, [i](int64_t x, int64_t y) { return 10 * i + 20 * x + y + 1; }));
        }
        auto loader = mergedLoader(mergedRaw(m), c.mode, c.depth, 3, 2, c.channels);
        // One default record is enough for the file to count as having layers, which turns the
        // fourth plane from alpha into an extra channel.
        if (c.layerRecords) loader->recs.emplace_back();
        loader->firstAlphaName = c.firstName;
        loader->alphaNames = c.names;
        loader->unicodeAlphaNames = c.unicodeNames;
        bool composite = c.alpha.has_value();
        loader->merged(composite);
        Document& doc = *loader->doc;
        EXPECT_EQ(mergedChannelNames(doc), c.channelNames);
        ASSERT_EQ(doc.layers.size(), composite ? 1u : 0u);
        if (composite) {
            EXPECT_EQ(mergedBackground(*loader).pixels->get(1, 0) >> 24, *c.alpha);
        }
        // The last plane is the last alpha channel.
        if (!doc.channels.empty()) {
            const Tiles& last = *doc.channels.back()->pixels;
            if (c.depth == 1) {
                // A set bit means black in a bitmap plane, so the clear bit at (1, 0) reads as 255
                // and the set ones below as 0.
                EXPECT_EQ(last.get(1, 0), mergedGrey(255));
                EXPECT_EQ(last.get(2, 0), mergedGrey(0));
                EXPECT_EQ(last.get(1, 1), mergedGrey(0));
            } else {
                uint32_t base = uint32_t(10 * (c.channels - 1));
                EXPECT_EQ(last.get(0, 0), mergedGrey(base + 1));
                EXPECT_EQ(last.get(2, 1), mergedGrey(base + 42));
            }
            // Outside its stored tiles a channel has to read as opaque black, that is, as nothing
            // selected.
            EXPECT_EQ(last.background(), 0xFF000000u);
        }
    }
}

TEST(PsdMergedRead, EveryCompressionGivesTheSamePicture) {
    // 300 rows pass a band boundary; samples vary along both axes.
    MergedPlanes m8;
    // A width just over 128 makes PackBits split the 8-bit rows into two runs.
    m8.w = 130;
    m8.h = 300;
    for (int c = 0; c < 5; ++c)
        m8.planes.push_back(mergedPlane(m8.w, m8.h, [c](int64_t x, int64_t y) { return (x * 7 + y * 3 + c * 50) % 256; }));
    MergedPlanes m16 = m8;
    m16.depth = 16;
    for (MergedBytes& p : m16.planes) {
        MergedBytes wide;
        // Repeating the byte multiplies the sample by 257, the exact factor between 255 and
        // 65,535. The 16-bit cases can therefore be compared with the same 8-bit values.
        for (uint8_t v : p) wide.insert(wide.end(), {v, v});
        p = wide;
    }
    struct Case {
        const char* what;
        int depth;
        bool psb;
        MergedBytes bytes;
    };
    std::vector<Case> cases = {
        {"raw", 8, false, mergedRaw(m8)},
        {"PackBits", 8, false, mergedPackBits(m8)},
        {"PackBits, PSB", 8, true, mergedPackBits(m8, true)},
        {"zip", 8, false, mergedZip(m8, false)},
        {"zip with prediction", 8, false, mergedZip(m8, true)},
        {"16-bit raw", 16, false, mergedRaw(m16)},
        {"16-bit PackBits", 16, false, mergedPackBits(m16)},
        {"16-bit zip with prediction", 16, false, mergedZip(m16, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto loader = mergedLoader(c.bytes, Psd::modeRGB, c.depth, m8.w, m8.h, 5);
        loader->psb = c.psb;
        loader->merged(true);
        const Tiles& pixels = *mergedBackground(*loader).pixels;
        const Tiles& channel = *loader->doc->channels.at(0)->pixels;
        // Rows 255 and 256 lie on either side of the band boundary, where a mistake in carrying
        // the position over would show first.
        for (int64_t y : {0, 255, 256, 299})
            for (int64_t x : {0, 1, 129}) {
                auto at = [&](int plane) { return uint32_t(m8.planes[size_t(plane)][size_t(y * m8.w + x)]); };
                // A pixel with zero alpha is expected to be 0 as a whole, with its colour dropped.
                // Other pixels keep their stored colours, as there is no white to take off here.
                uint32_t expected = at(3) == 0 ? 0 : at(3) << 24 | at(0) << 16 | at(1) << 8 | at(2);
                EXPECT_EQ(pixels.get(x, y), expected) << x << "," << y;
                EXPECT_EQ(channel.get(x, y), mergedGrey(at(4))) << x << "," << y;
            }
        EXPECT_EQ(loader->r.remaining(), 0);
    }
}

TEST(PsdMergedRead, ChannelReadingLeavesPicturePlanesAlone) {
    MergedPlanes m;
    m.w = 5;
    m.h = 3;
    for (int c = 0; c < 5; ++c) m.planes.push_back(mergedPlane(5, 3, [c](int64_t x, int64_t y) { return c * 40 + x + y; }));
    // One plane is 5 * 3 = 15 bytes. The charges are searched for this number, so it must stay
    // different from the other amounts the loader charges for.
    int64_t planeSize = 15;
    std::vector<std::pair<const char*, MergedBytes>> cases = {
        {"raw", mergedRaw(m)}, {"PackBits", mergedPackBits(m)}, {"zip", mergedZip(m, false)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<int64_t> charges;
        auto loader = mergedLoader(c.second, Psd::modeRGB, 8, 5, 3, 5, &charges);
        // With a layer record the fourth plane is an extra channel too, so two planes are wanted
        // and three are to be passed over.
        loader->recs.emplace_back();
        loader->merged(false);
        EXPECT_TRUE(loader->doc->layers.empty());
        ASSERT_EQ(mergedChannelNames(*loader->doc), (std::vector<std::string>{"Alpha 1", "Alpha 2"}));
        EXPECT_EQ(loader->doc->channels[0]->pixels->get(4, 2), mergedGrey(3 * 40 + 6));
        EXPECT_EQ(loader->doc->channels[1]->pixels->get(4, 2), mergedGrey(4 * 40 + 6));
        // Only the two extra channels were ever made into planes.
        EXPECT_EQ(std::count(charges.begin(), charges.end(), planeSize), 2);
        // Even when planes are skipped, the reader must end behind the section.
        EXPECT_EQ(loader->r.remaining(), 0);
    }
}

TEST(PsdMergedRead, UnmattingTakesOffTheWhite) {
    MergedPlanes m;
    m.w = 4;
    m.h = 1;
    // Red, green, blue and alpha for four pixels. With merged alpha, red 191 at alpha 128 becomes
    // 127 and green 100 becomes 0, while the last pixel is opaque and keeps its colours. Without
    // it the fourth plane is an extra channel, so the same bytes give opaque, untouched pixels.
    m.planes = {{255, 191, 127, 100}, {100, 100, 100, 100}, {255, 255, 255, 255}, {128, 128, 128, 255}};
    for (bool mergedAlpha : {true, false}) {
        SCOPED_TRACE(mergedAlpha);
        auto loader = mergedLoader(mergedRaw(m), Psd::modeRGB, 8, 4, 1, 4);
        loader->mergedAlpha = mergedAlpha;
        loader->recs.emplace_back();
        loader->merged(true);
        const Tiles& pixels = *mergedBackground(*loader).pixels;
        std::vector<uint32_t> got;
        for (int64_t x = 0; x < 4; ++x) got.push_back(pixels.get(x, 0));
        if (mergedAlpha)
            EXPECT_EQ(got, (std::vector<uint32_t>{0x80FF00FF, 0x807F00FF, 0x800000FF, 0xFF6464FF}));
        else
            EXPECT_EQ(got, (std::vector<uint32_t>{0xFFFF64FF, 0xFFBF64FF, 0xFF7F64FF, 0xFF6464FF}));
    }
}

TEST(PsdMergedRead, DamagedSectionsFail) {
    const std::string cutShort = "This Photoshop file is cut short: the picture in it is incomplete and could not be read.";
    const std::string damaged = "This Photoshop file is damaged and could not be read.";
    MergedPlanes m;
    for (int c = 0; c < 3; ++c) m.planes.push_back(mergedPlane(3, 2, [c](int64_t x, int64_t y) { return c + x * y; }));
    MergedBytes raw = mergedRaw(m);
    MergedBytes packed = mergedPackBits(m);
    MergedBytes zip = mergedZip(m, false);
    MergedPlanes two = m;
    two.planes.pop_back();
    MergedBytes incomplete;
    psdtest::PsdBytes rows;
    // The table needs six entries, for three planes of two rows, but holds only two.
    rows.u16(1).u16(2).u16(2);
    struct Case {
        const char* what;
        MergedBytes bytes;
        PsdFail::Case kind;
        std::string sentence;
        int64_t w = 3;
    };
    // Kind and sentence are checked apart, because a zip stream that runs out while being unpacked
    // is reported as end, the other damage as broken. Cutting 6 bytes removes the 4-byte checksum
    // and also the last 2 bytes of compressed data. The stream for 40,000 by 2,000 pixels would
    // have to yield 240,000,000 bytes, more than so few bytes can expand to. The 600,000 wide case
    // has no plane data at all, yet must fail as too large, so the size is judged before the data.
    std::vector<Case> cases = {
        {"nothing", {0}, PsdFail::Case::broken, cutShort},
        {"raw planes cut off", MergedBytes(raw.begin(), raw.end() - 1), PsdFail::Case::broken, cutShort},
        {"PackBits table cut off", rows.b, PsdFail::Case::broken, cutShort},
        {"PackBits rows cut off", MergedBytes(packed.begin(), packed.end() - 1), PsdFail::Case::broken, cutShort},
        {"zip stream cut off", MergedBytes(zip.begin(), zip.end() - 6), PsdFail::Case::end, damaged},
        {"zip stream of two planes", mergedZip(two, false), PsdFail::Case::end, damaged},
        {"zip stream far too short", {0, 2, 0x78, 0x9C}, PsdFail::Case::broken, cutShort, 40'000},
        {"zip stream with a bad header", {0, 2, 0x78, 0x9D, 1, 2, 3}, PsdFail::Case::broken, damaged},
        {"unknown compression", {0, 4, 1, 2, 3}, PsdFail::Case::broken, damaged},
        {"a plane too large", {0, 0}, PsdFail::Case::broken, "This Photoshop file is too large to open.", 600'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Three RGB channels leave no alpha channel to read, so the second round checks that
        // damage is noticed even in planes that are merely passed over.
        for (bool composite : {true, false}) {
            // The width chooses the height as well: 2 rows for the small picture, 2,000 for the
            // oversized ones.
            auto loader = mergedLoader(c.bytes, Psd::modeRGB, 8, c.w, c.w == 3 ? 2 : 2'000, 3);
            try {
                loader->merged(composite);
                ADD_FAILURE() << "no failure";
            } catch (const PsdFail& fail) {
                EXPECT_EQ(fail.kind, c.kind);
                EXPECT_EQ(fail.what(), c.sentence);
            }
            // A failed read must not leave a half-made layer in the document.
            EXPECT_TRUE(loader->doc->layers.empty());
        }
    }
}

TEST(PsdMergedRead, EverythingLargeIsChargedFirst) {
    MergedPlanes m;
    m.w = 300;
    m.h = 20;
    for (int c = 0; c < 5; ++c) m.planes.push_back(mergedPlane(300, 20, [c](int64_t x, int64_t) { return c + x; }));
    int64_t planeSize = 300 * 20;
    std::vector<std::pair<const char*, MergedBytes>> cases = {
        {"raw", mergedRaw(m)}, {"PackBits", mergedPackBits(m)}, {"zip", mergedZip(m, true)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Everything allowed: the charges cover the planes and both tile sets.
        std::vector<int64_t> charges;
        auto loader = mergedLoader(c.second, Psd::modeRGB, 8, 300, 20, 5, &charges);
        loader->merged(true);
        int64_t total = 0;
        for (int64_t n : charges) total += n;
        // A width of 300 needs two tiles of 256 by 256 pixels at 4 bytes, 524,288 bytes for a set.
        // The Background and the one extra channel have a set each, so 1,048,576 bytes are
        // expected on top of 30,000 for the planes.
        int64_t tiles = 2 * (2 * 256 * 256 * 4);
        // This is a lower bound, which leaves room for charges on working buffers.
        EXPECT_GE(total, 5 * planeSize + tiles);

        // A refusal ends the read as over the allowance, never as damage.
        for (int64_t allowance : {int64_t(0), 2 * planeSize, 4 * planeSize + 1}) {
            SCOPED_TRACE(allowance);
            int64_t spent = 0;
            auto refusing = mergedLoader(c.second, Psd::modeRGB, 8, 300, 20, 5);
            refusing->charge = [&spent, allowance](int64_t n) {
                // The check comes before the sum is raised, so a refused amount is not counted as
                // spent. The exception has to pass through merged() without being turned into a
                // PsdFail.
                if (spent + n > allowance) throw PsdOverAllowance();
                spent += n;
            };
            EXPECT_THROW(refusing->merged(true), PsdOverAllowance);
            EXPECT_TRUE(refusing->doc->layers.empty());
        }
    }
}

TEST(PsdMergedRead, InflaterGivesTheStreamInPieces) {
    MergedBytes data;
    for (int i = 0; i < 5'000; ++i) data.push_back(uint8_t(i % 7 == 0 ? i * 13 : i / 9));
    MergedBytes stream = mergedZlib(data);
    // A tiny slice feeds zlib the way a stream over 4 GiB is fed.
    for (int64_t slice : {int64_t(3), int64_t(1'000), Psd::inflateSlice}) {
        SCOPED_TRACE(slice);
        Psd::Inflater z(stream.data(), int64_t(stream.size()), slice);
        MergedBytes out;
        // The first four pieces add up to exactly 5,000 bytes, so the last one asks past the end
        // and must get 0.
        for (int64_t piece : {1, 999, 1'500, 2'500, 100}) {
            // The filler would show up in the comparison if next() reported more bytes than it
            // wrote.
            MergedBytes part(size_t(piece), 0xAA);
            int64_t got = z.next(part.data(), piece);
            out.insert(out.end(), part.begin(), part.begin() + got);
        }
        EXPECT_EQ(out, data);
        EXPECT_EQ(z.produced(), 5'000);
        uint8_t more = 0;
        EXPECT_EQ(z.next(&more, 1), 0);
    }
    // A stream cut short gives what it has, then nothing.
    MergedBytes cut(stream.begin(), stream.begin() + int64_t(stream.size()) / 2);
    // Running out of input is no error at this level: next() returns fewer bytes than asked for,
    // and its caller must compare the count with what it needs. merged() makes a failure of kind
    // end out of that.
    Psd::Inflater half(cut.data(), int64_t(cut.size()));
    MergedBytes out(data.size());
    int64_t got = half.next(out.data(), int64_t(out.size()));
    EXPECT_GT(got, 0);
    EXPECT_LT(got, 5'000);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + got, data.begin()));
    EXPECT_EQ(half.next(out.data(), 10), 0);

    // A bad header, or garbage before any output, is damage.
    MergedBytes badHeader = {0x78, 0x9D, 0, 0};
    // The header is checked on construction. Read as one number it must be divisible by 31: 0x789C
    // is 31 * 996, and 0x789D leaves 1.
    EXPECT_THROW(Psd::Inflater(badHeader.data(), 4), PsdFail);
    // The header is valid here, so construction succeeds. The first data byte then has the
    // reserved block type 3, which is found when output is first asked for.
    MergedBytes garbage = {0x78, 0x9C, 0xFF, 0xFF, 0xFF};
    Psd::Inflater broken(garbage.data(), 5);
    uint8_t one = 0;
    EXPECT_THROW(broken.next(&one, 1), PsdFail);
}

TEST(PsdMergedRead, SixteenBitLabKeepsItsSamplesAcrossBands) {
    // Lab colour planes stay at two bytes a sample until the pixels are made.
    MergedPlanes m;
    m.w = 2;
    m.h = 260;
    m.depth = 16;
    // Neighbouring rows differ by 101, less than one step of the high byte, so cutting samples to
    // 8 bits too early would lose the difference between some rows.
    auto sample = [](int c, int64_t x, int64_t y) { return uint32_t(c * 9'000 + x * 20'000 + y * 101) & 0xFFFF; };
    for (int c = 0; c < 3; ++c) {
        MergedBytes p;
        for (int64_t y = 0; y < m.h; ++y)
            for (int64_t x = 0; x < m.w; ++x) p.insert(p.end(), {uint8_t(sample(c, x, y) >> 8), uint8_t(sample(c, x, y))});
        m.planes.push_back(p);
    }
    auto loader = mergedLoader(mergedZip(m, true), Psd::modeLab, 16, 2, 260, 3);
    loader->merged(true);
    const Tiles& pixels = *mergedBackground(*loader).pixels;
    for (int64_t y : {0, 255, 256, 259})
        for (int64_t x : {0, 1}) {
            // Lightness maps 0 to 65,535 onto 0 to 100. The other two planes are centred on 32,768
            // with 256 steps to a unit, so a sample of 29,000 means (29,000 - 32,768) / 256, about
            // -14.7.
            uint32_t expected = Psd::labToRgb(sample(0, x, y) * 100.0 / 65'535, (double(sample(1, x, y)) - 32'768) / 256,
                                              (double(sample(2, x, y)) - 32'768) / 256);
            EXPECT_EQ(pixels.get(x, y), expected) << x << "," << y;
        }
}
