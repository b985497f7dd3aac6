#pragma once

// Installed fonts through fontconfig, loaded with FreeType. Names are looked up
// in the installed list only: nothing here asks fontconfig for a "best match",
// which always answers something.
//
// Locks, always in one order: a caller's own cache may hold the face list's
// lock inside its own (the engine's font names do), never the other way round;
// the fallback lists, the loaded files (with FreeType's lock inside) and the
// shaping lock (Shaping.cpp) are each taken with no other of these held.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FT_FaceRec_;

namespace vintor::platform {

// One installed face as fontconfig lists it.
struct FaceInfo {
    std::string file;
    int index = 0;
    // The family's English name (the first one fontconfig gives otherwise).
    std::string family;
    std::string postscript;
    std::string fullName;
    std::string style;
    // fontconfig's scales: weight 80 regular, 200 bold; slant 0 roman; width 100 normal.
    int weight = 80;
    int slant = 0;
    int width = 100;
    bool bold() const { return weight >= 200; }
    bool italic() const { return slant > 0; }
};

// Metrics of a face in ems (multiply by the text size for pixels), y upwards.
struct FontMetrics {
    double ascent = 0.8;
    double descent = 0.2;
    double lineGap = 0;
    double underlinePosition = -0.1;
    double underlineThickness = 0.05;
    double xHeight = 0.5;
    // The OS/2 table's strike-out bar, when the face has one of at least 30 bytes.
    bool hasStrikeout = false;
    double strikeoutSize = 0;
    double strikeoutPosition = 0;
};

// The characters a face has glyphs for: fontconfig's charset copied out, so
// nothing of it is kept.
struct Coverage {
    // Bit k of a page says whether base + k has a glyph; pages sorted by base.
    struct Page {
        uint32_t base;
        uint32_t bits[8];
    };
    std::vector<Page> pages;
    bool covers(char32_t c) const;
};

class FontFile;

// A face to try for characters a font lacks; loaded only when one is drawn with it.
class FallbackFace {
public:
    FallbackFace(FaceInfo info, Coverage coverage) : faceInfo(std::move(info)), coverage(std::move(coverage)) {}
    const FaceInfo& info() const { return faceInfo; }
    bool covers(char32_t c) const { return coverage.covers(c); }
    // The face loaded; null when FreeType cannot open it.
    std::shared_ptr<const FontFile> font() const;

private:
    FaceInfo faceInfo;
    Coverage coverage;
};

// A loaded face, kept for the life of the process (so references stay valid).
class FontFile {
public:
    FontFile(FaceInfo info, FT_FaceRec_* face, Coverage coverage, double shapingEm, FontMetrics metrics,
             bool outlines);
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    const FaceInfo& info() const { return faceInfo; }
    const FontMetrics& metrics() const { return fontMetrics; }
    // Whether the face has a glyph for the code point.
    bool covers(char32_t c) const;
    // The FreeType face the shaper uses; only under the shaping lock.
    FT_FaceRec_* shapingFace() const { return face; }
    // Shaped advances are in 64ths of this many units per em.
    double shapingEm() const { return em; }
    // Whether its glyphs are outlines (colour emoji faces are pictures only).
    bool hasOutlines() const { return outlines; }
    // The faces to try, after this one, for characters it lacks (fontconfig's
    // sorted list, each adding characters the ones before it lack).
    const std::vector<FallbackFace>& fallbacks() const;

private:
    FaceInfo faceInfo;
    FT_FaceRec_* face;
    Coverage coverage;
    double em;
    bool outlines;
    FontMetrics fontMetrics;
};

using FontRef = std::shared_ptr<const FontFile>;

namespace Fonts {

// The installed family names, one English name each, sorted; read once.
const std::vector<std::string>& familyNames();
// Every installed face; read once.
const std::vector<FaceInfo>& faces();
// The faces whose family is exactly this name.
std::vector<FaceInfo> facesOfFamily(std::string_view family);
// The installed face whose PostScript name, or else full name, equals name ignoring case.
std::optional<FaceInfo> faceNamed(std::string_view name);
// The face loaded (once per file and index); null when FreeType cannot open it.
FontRef load(const FaceInfo& face);

// A family's regular face: upright, normal width, the weight nearest to regular.
std::optional<FaceInfo> regularFace(std::string_view family);
// The face of base's family with these traits (others kept from base), when it has one.
std::optional<FaceInfo> variant(const FaceInfo& base, bool bold, bool italic);

} // namespace Fonts

} // namespace vintor::platform
