/*
 * Lists the installed faces through fontconfig, chooses among them by name, family, weight and
 * slant, and opens them with FreeType. The list is built once and sorted, and the choosing
 * functions all read it. A chosen FaceInfo goes to Fonts::load, which opens the face, sets its
 * size, takes its metrics and coverage, and keeps the FontFile so that later calls share it.
 * Fallbacks come from fontconfig with their coverage already known and are opened through the same
 * load only when asked for. The face list, the loaded fonts, the fallback lists and FreeType's
 * library each have their own lock.
 */
#include "VintorPlatform/Fonts.hpp"

#include "VintorBase/Ascii.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
// After fontconfig.h and FreeType, which it needs.
#include <fontconfig/fcfreetype.h>
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <map>
#include <mutex>
#include <utility>

namespace vintor::platform {

namespace {

// fontconfig and FreeType are each set up once for the process.
FcConfig* fontConfig() {
    static FcConfig* config = [] {
        FcInit();
        // Takes a reference on the current configuration, so the pointer stays good for the
        // process even if another becomes current.
        return FcConfigReference(nullptr);
    }();
    return config;
}

// FreeType's library object is not thread-safe for opening and closing faces.
std::mutex& freetypeLock() {
    static std::mutex lock;
    return lock;
}

FT_Library freetype() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        // A failed start is kept as null and not tried again; load checks for it.
        if (FT_Init_FreeType(&lib) != 0) return FT_Library(nullptr);
        return lib;
    }();
    return library;
}

// Gives value n of a property as a copy, since fontconfig's string belongs to the pattern. A
// missing value gives an empty string, which the callers' loops use as their end.
std::string fcString(FcPattern* p, const char* object, int n = 0) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, object, n, &s) != FcResultMatch || !s) return {};
    return reinterpret_cast<const char*>(s);
}

int fcInteger(FcPattern* p, const char* object, int fallback) {
    int v = 0;
    return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

// The English family name of a pattern, else its first family name.
std::string englishFamily(FcPattern* p) {
    std::string first = fcString(p, FC_FAMILY, 0);
    // Names and their languages are parallel lists, so value i of one belongs to value i of the
    // other. A font listing a "ja" name first and an "en" name second gives the second.
    for (int i = 0;; ++i) {
        std::string name = fcString(p, FC_FAMILY, i);
        if (name.empty()) break;
        std::string lang = fcString(p, FC_FAMILYLANG, i);
        if (lang == "en") return name;
    }
    return first;
}

std::string fullNameOf(FcPattern* p) {
    std::string first = fcString(p, FC_FULLNAME, 0);
    for (int i = 0;; ++i) {
        std::string name = fcString(p, FC_FULLNAME, i);
        if (name.empty()) break;
        if (fcString(p, FC_FULLNAMELANG, i) == "en") return name;
    }
    return first;
}

FaceInfo faceOf(FcPattern* p) {
    FaceInfo f;
    f.file = fcString(p, FC_FILE);
    f.index = fcInteger(p, FC_INDEX, 0);
    f.family = englishFamily(p);
    f.postscript = fcString(p, FC_POSTSCRIPT_NAME);
    f.fullName = fullNameOf(p);
    f.style = fcString(p, FC_STYLE);
    // A face that does not state its weight, slant or width counts as regular, roman and normal.
    f.weight = fcInteger(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
    f.slant = fcInteger(p, FC_SLANT, FC_SLANT_ROMAN);
    f.width = fcInteger(p, FC_WIDTH, FC_WIDTH_NORMAL);
    return f;
}

struct FaceList {
    std::vector<FaceInfo> faces;
    std::vector<std::string> families;
};

std::mutex& listLock() {
    static std::mutex lock;
    return lock;
}

const FaceList& faceList() {
    // The lock covers the first build. The list does not change after that, so callers may go on
    // reading the returned reference without it; fonts installed later are not seen by this
    // process.
    std::lock_guard hold(listLock());
    static std::optional<FaceList> list;
    if (list) return *list;
    list.emplace();
    // An empty pattern matches every font. The object set decides which properties come back, so a
    // property newly read in faceOf has to be added there too.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME,
                                            FC_FULLNAME, FC_FULLNAMELANG, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_WIDTH,
                                            FC_OUTLINE, FC_COLOR, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(fontConfig(), pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FaceInfo f = faceOf(set->fonts[i]);
            // A face without a file cannot be opened, and one without a family cannot be chosen by
            // family.
            if (f.file.empty() || f.family.empty()) continue;
            list->faces.push_back(std::move(f));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // A stable order whatever order fontconfig scanned the folders in.
    std::sort(list->faces.begin(), list->faces.end(), [](const FaceInfo& a, const FaceInfo& b) {
        return std::tie(a.family, a.file, a.index) < std::tie(b.family, b.file, b.index);
    });
    // Works only because the sort puts equal families next to each other.
    for (const FaceInfo& f : list->faces)
        if (list->families.empty() || list->families.back() != f.family) list->families.push_back(f.family);
    return *list;
}

// Width outranks weight: one step of width costs 1000, while fontconfig's weights span only about
// 200, so a face of the right width wins however far off its weight is.
double distance(const FaceInfo& f, int weight, int width) {
    return std::abs(f.width - width) * 1000.0 + std::abs(f.weight - weight);
}

// Bold and italic have to match exactly; weight and width only rank the faces that remain. On a
// tie the earlier face in the sorted list stays.
std::optional<FaceInfo> nearest(std::string_view family, bool bold, bool italic, int weight, int width) {
    std::optional<FaceInfo> best;
    for (const FaceInfo& f : faceList().faces) {
        if (f.family != family || f.bold() != bold || f.italic() != italic) continue;
        if (!best || distance(f, weight, width) < distance(*best, weight, width)) best = f;
    }
    return best;
}

// Copies the set as pages of 256 characters, one bit each. fontconfig walks them in ascending
// order, which the binary search in Coverage::covers depends on.
Coverage coverageOf(const FcCharSet* charset) {
    Coverage out;
    if (!charset) return out;
    FcChar32 map[FC_CHARSET_MAP_SIZE];
    FcChar32 next = 0;
    for (FcChar32 base = FcCharSetFirstPage(charset, map, &next); base != FC_CHARSET_DONE;
         base = FcCharSetNextPage(charset, map, &next)) {
        Coverage::Page page{uint32_t(base), {}};
        std::copy(map, map + FC_CHARSET_MAP_SIZE, page.bits);
        out.pages.push_back(page);
    }
    return out;
}

// Metrics in ems from the face's own tables.
FontMetrics metricsOf(FT_Face face) {
    FontMetrics m;
    double em = face->units_per_EM > 0 ? face->units_per_EM : 0;
    if (em <= 0) {
        // Bitmap-only faces (colour emoji): the chosen strike's metrics in pixels.
        double ppem = face->size && face->size->metrics.y_ppem > 0 ? face->size->metrics.y_ppem : 0;
        if (ppem <= 0) return m;
        // Size metrics are in 64ths of a pixel: at 100 pixels per em an ascender of 6080 is 95
        // pixels, or 0.95 em. They are there only because load selected a strike first.
        m.ascent = face->size->metrics.ascender / 64.0 / ppem;
        m.descent = -face->size->metrics.descender / 64.0 / ppem;
        m.lineGap = std::max(face->size->metrics.height / 64.0 / ppem - m.ascent - m.descent, 0.0);
        return m;
    }
    m.ascent = face->ascender / em;
    // FreeType's descender is negative below the baseline, so the sign is turned. With 1000 units
    // per em, ascender 800, descender -200 and height 1200 the results are 0.8, 0.2 and a gap of
    // 0.2.
    m.descent = -face->descender / em;
    m.lineGap = std::max(face->height / em - m.ascent - m.descent, 0.0);
    m.underlinePosition = face->underline_position / em;
    m.underlineThickness = face->underline_thickness / em;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    FT_ULong length = 0;
    // Without a buffer the call only reports the table's length. The strikeout fields end at byte
    // 30, so a shorter table does not hold them.
    bool tableLong = FT_Load_Sfnt_Table(face, TTAG_OS2, 0, nullptr, &length) == 0 && length >= 30;
    // FreeType marks a missing OS/2 table with version 0xFFFF.
    if (os2 && os2->version != 0xFFFF && tableLong) {
        m.hasStrikeout = true;
        m.strikeoutSize = os2->yStrikeoutSize / em;
        m.strikeoutPosition = os2->yStrikeoutPosition / em;
    }
    // The x-height field exists from version 2 on. Without a usable one the top of the "x" glyph
    // stands in, loaded unscaled so that it is in font units like em.
    if (os2 && os2->version >= 2 && os2->version != 0xFFFF && os2->sxHeight > 0) {
        m.xHeight = os2->sxHeight / em;
    } else if (FT_Load_Char(face, 'x', FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
        m.xHeight = face->glyph->metrics.horiBearingY / em;
    }
    return m;
}

} // namespace

FontFile::FontFile(FaceInfo info, FT_FaceRec_* face, Coverage coverage, double shapingEm, FontMetrics metrics,
                   bool outlines)
    : faceInfo(std::move(info)), face(face), coverage(std::move(coverage)), em(shapingEm), outlines(outlines),
      fontMetrics(metrics) {}

bool Coverage::covers(char32_t c) const {
    // For U+4E2D the page base is 0x4E00 and k is 0x2D = 45, which is bit 13 of word 1.
    uint32_t base = uint32_t(c) & ~255u;
    auto page = std::lower_bound(pages.begin(), pages.end(), base, [](const Page& p, uint32_t b) { return p.base < b; });
    if (page == pages.end() || page->base != base) return false;
    uint32_t k = uint32_t(c) & 255u;
    return (page->bits[k / 32] >> (k % 32)) & 1u;
}

bool FontFile::covers(char32_t c) const { return coverage.covers(c); }

FontRef FallbackFace::font() const { return Fonts::load(faceInfo); }

const std::vector<FallbackFace>& FontFile::fallbacks() const {
    // Lists are kept by the FontFile's address; load holds on to the fonts it opens, so their
    // addresses are not reused. Map entries do not move, so a returned reference outlasts later
    // insertions.
    static std::mutex lock;
    static std::map<const FontFile*, std::vector<FallbackFace>> lists;
    std::lock_guard hold(lock);
    auto found = lists.find(this);
    if (found != lists.end()) return found->second;
    std::vector<FallbackFace>& out = lists[this];
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceInfo.family.c_str()));
    // fontconfig needs both substitutions done on a pattern before it sorts: they add the
    // configured substitute families and fill in missing properties.
    FcConfigSubstitute(fontConfig(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Trimmed: only faces that add characters the ones before them lack.
    FcFontSet* sorted = FcFontSort(fontConfig(), pattern, FcTrue, nullptr, &result);
    if (sorted) {
        for (int i = 0; i < sorted->nfont; ++i) {
            FcPattern* font = sorted->fonts[i];
            FaceInfo f = faceOf(font);
            // The sort can bring back this very face, which is no fallback for itself.
            if (f.file.empty() || (f.file == faceInfo.file && f.index == faceInfo.index)) continue;
            FcCharSet* charset = nullptr;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) continue;
            // The charset belongs to the pattern, so its pages are copied before the set is
            // destroyed below.
            out.emplace_back(std::move(f), coverageOf(charset));
        }
        FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
    return out;
}

namespace Fonts {

const std::vector<std::string>& familyNames() { return faceList().families; }

const std::vector<FaceInfo>& faces() { return faceList().faces; }

std::vector<FaceInfo> facesOfFamily(std::string_view family) {
    std::vector<FaceInfo> out;
    for (const FaceInfo& f : faceList().faces)
        if (f.family == family) out.push_back(f);
    return out;
}

std::optional<FaceInfo> faceNamed(std::string_view name) {
    if (name.empty()) return std::nullopt;
    // Two passes, so that a PostScript name anywhere in the list wins over a full name earlier in
    // it.
    const auto& all = faceList().faces;
    for (const FaceInfo& f : all)
        if (asciiEqualIgnoringCase(f.postscript, name)) return f;
    for (const FaceInfo& f : all)
        if (asciiEqualIgnoringCase(f.fullName, name)) return f;
    return std::nullopt;
}

std::optional<FaceInfo> regularFace(std::string_view family) {
    if (auto f = nearest(family, false, false, FC_WEIGHT_REGULAR, FC_WIDTH_NORMAL)) return f;
    // With no upright, non-bold face the whole family is ranked, italics at a cost of 500. Bold at
    // weight 200 scores 120 against regular's 80, and Light Italic at 50 scores 30 + 500, so Bold
    // is taken. The cost stays below one step of width.
    std::optional<FaceInfo> best;
    for (const FaceInfo& f : faceList().faces)
        if (f.family == family && (!best || distance(f, FC_WEIGHT_REGULAR, FC_WIDTH_NORMAL) +
                                                    (f.italic() ? 500 : 0) <
                                                distance(*best, FC_WEIGHT_REGULAR, FC_WIDTH_NORMAL) +
                                                    (best->italic() ? 500 : 0)))
            best = f;
    return best;
}

// Only adds traits: false for bold or italic keeps what base has. Going bold raises the target
// weight to at least 200, so a regular face at 80 looks near 200 while a black one at 210 keeps
// its weight. None comes back when the family has no such face.
std::optional<FaceInfo> variant(const FaceInfo& base, bool bold, bool italic) {
    bool wantBold = base.bold() || bold;
    bool wantItalic = base.italic() || italic;
    return nearest(base.family, wantBold, wantItalic, wantBold ? std::max(base.weight, int(FC_WEIGHT_BOLD)) : base.weight,
                   base.width);
}

FontRef load(const FaceInfo& info) {
    static std::mutex lock;
    static std::map<std::pair<std::string, int>, FontRef> loaded;
    std::lock_guard hold(lock);
    auto key = std::make_pair(info.file, info.index);
    auto found = loaded.find(key);
    if (found != loaded.end()) return found->second;
    // The entry is made before the face is opened, so a failure stays behind as null and later
    // calls return it without trying again.
    FontRef& slot = loaded[key];
    FT_Face face = nullptr;
    {
        // Taken while this function's own lock is held, so code that holds freetypeLock must not
        // call load.
        std::lock_guard library(freetypeLock());
        if (!freetype() || FT_New_Face(freetype(), info.file.c_str(), info.index, &face) != 0) return nullptr;
    }
    // Shaping works in font units: one pixel per unit for outline faces; a
    // bitmap-only face shapes at its first strike.
    double em = 0;
    if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
        em = face->units_per_EM;
        // The size is in 64ths of a point, and at 72 dpi a point is a pixel: 1000 units per em ask
        // for 64000, which is 1000 pixels per em.
        if (FT_Set_Char_Size(face, 0, FT_F26Dot6(em * 64), 72, 72) != 0) em = 0;
    } else if (face->num_fixed_sizes > 0 && FT_Select_Size(face, 0) == 0) {
        em = face->size->metrics.y_ppem;
    }
    // Zero means that no size could be set, so the face is closed again, under the library's lock
    // as for opening.
    if (em <= 0) {
        std::lock_guard library(freetypeLock());
        FT_Done_Face(face);
        return nullptr;
    }
    // Has to follow the size selection above, because a bitmap-only face is measured from its
    // current strike.
    FontMetrics metrics = metricsOf(face);
    // The face's own cmap, not the cache's copy, so coverage matches what shaping finds.
    Coverage coverage;
    if (FcCharSet* charset = FcFreeTypeCharSet(face, nullptr)) {
        coverage = coverageOf(charset);
        FcCharSetDestroy(charset);
    }
    slot = std::make_shared<const FontFile>(info, face, std::move(coverage), em, metrics, FT_IS_SCALABLE(face) != 0);
    return slot;
}

} // namespace Fonts

} // namespace vintor::platform
