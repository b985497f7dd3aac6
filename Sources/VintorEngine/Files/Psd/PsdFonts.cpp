/*
 * Turns a PostScript font name into a family with bold and italic switches, and works out line
 * height and first baseline from the metrics of the face the text would use. Name matching trims
 * and splits the name, gathers its style words, then asks a Lookup for the exact PostScript name,
 * the family with its weight word, and the plain family, in that order. Measuring goes from family
 * to installed face, to a styled variant if one exists, to metrics in ems, which callers scale by
 * the font size. The caches and the family table are function statics shared by all threads.
 */
#include "VintorEngine/Files/Psd/PsdFonts.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"
#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorPlatform/FontNames.hpp"
#include "VintorPlatform/Fonts.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace vintor::PsdFonts {

namespace {

using platform::FaceInfo;
namespace PF = platform::Fonts;

// Names come from files: a file naming endless distinct fonts must not grow
// the caches without end, so a full cache starts over.
constexpr size_t cacheLimit = 4096;

// A per-name cache whose answers are worked out with its lock released, so
// the font lookups below take their own locks with none of ours held.
template <typename Key, typename Value, typename Hash = std::hash<Key>> class FontCache {
public:
    // Two threads that miss the same key at once both run make; emplace keeps whichever value
    // arrived first, and both normally return that one. Answers go out as copies, so clearing a
    // full cache cannot pull a value from under a caller.
    template <typename Make> Value get(const Key& key, Make&& make) {
        {
            std::lock_guard hold(lock);
            auto found = map.find(key);
            if (found != map.end()) return found->second;
        }
        Value value = make();
        std::lock_guard hold(lock);
        if (map.size() >= cacheLimit) map.clear();
        return map.emplace(key, std::move(value)).first->second;
    }

private:
    std::mutex lock;
    std::unordered_map<Key, Value, Hash> map;
};

// Ascent, descent and line gap in ems.
struct EmMetrics {
    double ascent = 0;
    double descent = 0;
    double gap = 0;
};

struct StyledFamily {
    std::string family;
    bool bold = false;
    bool italic = false;
    bool operator==(const StyledFamily&) const = default;
};
struct StyledFamilyHash {
    // The two low places hold the switches: bold adds 2, italic 1, both 3, so the four styles of
    // one family hash differently.
    size_t operator()(const StyledFamily& k) const {
        return std::hash<std::string>()(k.family) * 4 + size_t(k.bold) * 2 + size_t(k.italic);
    }
};

// The regular face of an installed family found by key.
std::optional<FaceInfo> installedFace(const std::string& family) {
    const auto& table = installed();
    auto found = table.find(key(family));
    if (found == table.end()) return std::nullopt;
    return PF::regularFace(found->second);
}

// Helvetica as the renderer draws it: the family itself, else the font
// table's stand-in, else the system font, else any face at all.
FaceInfo helveticaFace() {
    if (auto f = installedFace("Helvetica")) return *f;
    auto row = Vector::standIns().find("helvetica");
    if (row != Vector::standIns().end())
        if (auto f = PF::regularFace(row->second.family)) return *f;
    if (auto f = PF::regularFace(Vector::systemFontName)) return *f;
    if (!PF::faces().empty()) return PF::faces().front();
    return {};
}

// The face's metrics as the shaping layer read them when it loaded the face.
EmMetrics measured(const FaceInfo& face) {
    // The empty face helveticaFace ends with has no file and gives all-zero metrics here, as does
    // a face that fails to load or has a non-finite metric. Callers must therefore expect zeros.
    if (face.file.empty()) return {};
    platform::FontRef loaded = PF::load(face);
    if (!loaded) return {};
    const platform::FontMetrics& m = loaded->metrics();
    EmMetrics em{m.ascent, m.descent, m.lineGap};
    if (!std::isfinite(em.ascent) || !std::isfinite(em.descent) || !std::isfinite(em.gap)) return {};
    return em;
}

// The family (or Helvetica for one not installed) with the traits when it has
// such a face, else its plain face.
EmMetrics faceMetrics(const std::string& family, bool bold, bool italic) {
    static FontCache<StyledFamily, EmMetrics, StyledFamilyHash> cache;
    return cache.get(StyledFamily{family, bold, italic}, [&] {
        FaceInfo base = installedFace(family).value_or(helveticaFace());
        if (bold || italic)
            if (auto styled = PF::variant(base, bold, italic)) return measured(*styled);
        return measured(base);
    });
}

} // namespace

std::string key(std::string_view text) { return platform::FontNames::key(text); }

const FamilyTable& installed() {
    static std::once_flag once;
    static FamilyTable table;
    // The table is only read once this has run, so callers need no lock to search it.
    std::call_once(once, [] {
        for (const std::string& family : PF::familyNames()) table.emplace(key(family), family);
    });
    return table;
}

std::optional<std::string> familyOfPostScriptName(const std::string& name) {
    if (name.empty()) return std::nullopt;
    static FontCache<std::string, std::optional<std::string>> cache;
    // A name that matches nothing is cached as well, so a missing font used by many layers is
    // looked up once rather than for each of them.
    return cache.get(name, [&]() -> std::optional<std::string> {
        if (auto face = platform::FontNames::postScriptFace(name)) return face->family;
        return std::nullopt;
    });
}

// Measures the regular face only; baseline uses this height for bold and italic text too.
double lineSpacing(const std::string& family) {
    const EmMetrics em = faceMetrics(family, false, false);
    return em.ascent + em.descent + em.gap;
}

double baseline(const TextSpec& spec) {
    const double size = std::isfinite(spec.size) ? std::max(spec.size, 1.0) : 1.0;
    const EmMetrics em = faceMetrics(spec.font, spec.bold, spec.italic);
    const double a = em.ascent * size, d = em.descent * size, l = em.gap * size;
    // Without usable metrics the baseline sits at 0.8 of the size, so size 20 gives 16. Written as
    // a negation so that NaN also lands here, and it keeps the division below from a zero sum.
    if (!(a > 0 && a + d + l > 0)) return size * 0.8;
    if (std::abs(spec.leading - 1) <= 0.001) return a;
    // A damaged leading counts as the smallest line rather than spreading NaN.
    const double line = size * lineSpacing(spec.font) * spec.leading;
    // The ascent keeps its share of the line as the leading stretches it. At size 10 with ascent
    // 0.8, descent 0.2, no gap and leading 1.5, the line is 15 and the baseline 8 * 15 / 10 = 12.
    return a * (std::isfinite(line) && line > 1 ? line : 1.0) / (a + d + l);
}

const Lookup& system() {
    // The spelled-out return type matters: without it the lambda would return a copy of the table,
    // and the function's reference would dangle.
    static const Lookup lookup{[]() -> const FamilyTable& { return installed(); },
                               [](const std::string& name) { return familyOfPostScriptName(name); }};
    return lookup;
}

} // namespace vintor::PsdFonts

namespace vintor::PsdText {

// Order decides, since words are sought anywhere in the style: "DemiBoldCond" gives DemiBold, not
// Demi or Cond.
const std::array<std::string_view, 19> weights = {
    "UltraLight", "ExtraLight", "Light", "SemiLight", "Semilight", "Thin", "Medium", "SemiBold", "Semibold", "DemiBold",
    "Demi",       "ExtraBold",  "UltraBold", "Black", "Heavy",     "Book", "Condensed", "Cond",   "Narrow"};

namespace {

bool hasWord(std::string_view text, std::string_view word) {
    return asciiLower(text).find(asciiLower(word)) != std::string::npos;
}

bool endsWithText(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Counts UTF-8 code points by passing over continuation bytes, whose top bits are 10.
size_t scalarCount(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string trimmedFontName(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::optional<std::string> tableFamily(const PsdFonts::FamilyTable& table, const std::string& name) {
    auto found = table.find(PsdFonts::key(name));
    if (found == table.end()) return std::nullopt;
    return found->second;
}

} // namespace

void font(const std::string& name, TextSpec& spec, std::vector<std::string>& warnings) {
    font(name, spec, warnings, PsdFonts::system());
}

void font(const std::string& rawName, TextSpec& spec, std::vector<std::string>& warnings,
          const PsdFonts::Lookup& fonts) {
    const std::string name = trimmedFontName(rawName);
    std::string family = name, style;
    const size_t dash = name.find('-');
    // Only the first hyphen splits, and a name that starts with one stays whole, so the family is
    // not left empty by the split.
    if (dash != std::string::npos && dash > 0) {
        family = name.substr(0, dash);
        style = name.substr(dash + 1);
    }
    for (std::string_view suffix : {std::string_view("PSMT"), std::string_view("MT"), std::string_view("PS")}) {
        // A family must keep at least three characters, so "ArialMT" becomes "Arial" but "ABMT"
        // stays. A style may lose everything: "TimesNewRomanPS-BoldMT" ends as "TimesNewRoman" and
        // "Bold".
        if (endsWithText(family, suffix) && scalarCount(family) > scalarCount(suffix) + 2)
            family.erase(family.size() - suffix.size());
        if (endsWithText(style, suffix)) style.erase(style.size() - suffix.size());
    }
    const bool italic = hasWord(style, "Italic") || hasWord(style, "Oblique") || endsWithText(style, "It");
    // Semibold and demibold hold the word "bold" but do not turn the switch on; ExtraBold, Black
    // and Heavy do.
    const bool bold = (hasWord(style, "Bold") && !hasWord(style, "SemiBold") && !hasWord(style, "DemiBold")) ||
                      hasWord(style, "Black") || hasWord(style, "Heavy");
    std::optional<std::string_view> weight;
    for (std::string_view w : weights)
        if (hasWord(style, w)) {
            weight = w;
            break;
        }

    std::optional<std::string> found;
    bool applyBold = false;
    const PsdFonts::FamilyTable& table = fonts.installed();
    if (auto byName = fonts.familyOfPostScriptName(name)) {
        found = byName;
        // A family that already carries the weight must not be made bold again: "Arial-Black"
        // found as "Arial Black" stays plain, while the same name found under "Arial" gets the
        // switch.
        applyBold = weight ? bold && PsdFonts::key(*found) != PsdFonts::key(family + std::string(*weight)) : bold;
    } else if (auto weighted = weight ? tableFamily(table, family + std::string(*weight)) : std::nullopt) {
        // The weight is part of this family's name, so applyBold stays false.
        found = weighted;
    } else if (auto plain = tableFamily(table, family)) {
        found = plain;
        applyBold = bold;
    }
    if (applyBold) spec.bold = true;
    if (italic) spec.italic = true;
    if (found) {
        spec.font = *found;
    } else {
        // The spec still gets a readable family name, and the warning quotes that same name.
        spec.font = platform::FontNames::spacedWords(family);
        warnings.push_back(missingFont(spec.font));
    }
}

} // namespace vintor::PsdText
