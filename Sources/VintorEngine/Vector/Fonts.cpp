#include "VintorEngine/Vector/Fonts.hpp"

#include "VintorBase/Ascii.hpp"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <set>

namespace vintor::Vector {

namespace {

using platform::FaceInfo;
namespace PF = platform::Fonts;

std::string trimmed(std::string_view s) {
    // Six ASCII characters count as blank, whatever the locale; a non-breaking space stays part of
    // the name.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Splits at commas, trims each piece and drops empty ones, so "Arial, , Menlo" gives Arial and
// Menlo, in the order written.
std::vector<std::string> candidates(const std::string& r) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= r.size()) {
        size_t comma = r.find(',', start);
        if (comma == std::string::npos) comma = r.size();
        std::string piece = trimmed(std::string_view(r).substr(start, comma - start));
        if (!piece.empty()) out.push_back(std::move(piece));
        start = comma + 1;
    }
    return out;
}

// Exact match, case included, by binary search: the family list must be sorted in std::string
// order.
bool installed(const std::string& family) {
    const auto& families = availableFamilies();
    return std::binary_search(families.begin(), families.end(), family);
}

std::pair<FontSource, FontChoice> computeResolve(const std::string& r) {
    using Kind = FontSource::Kind;
    std::vector<std::string> names = candidates(r);
    // A blank or comma-only string asks for no particular font, so showing the system font is not
    // reported as a substitute.
    if (names.empty()) return {{Kind::system, {}}, {r, systemFontName, false}};
    const auto& families = availableFamilies();
    for (const std::string& name : names) {
        auto same = std::find_if(families.begin(), families.end(),
                                 [&](const std::string& f) { return asciiEqualIgnoringCase(f, name); });
        if (same != families.end()) return {{Kind::family, *same}, {r, *same, false}};
        if (auto face = PF::faceNamed(name)) return {{Kind::face, face->postscript}, {r, face->fullName, false}};
        // Families every copy of the program has, under their own names.
        auto row = standIns().find(asciiLower(name));
        if (row != standIns().end() && !row->second.substitute && installed(row->second.family))
            return {{Kind::family, row->second.family}, {r, row->second.family, false}};
    }
    // Reported substitutes are looked up for the first name alone. A row with substitute false
    // cannot succeed here: the loop would already have returned it.
    auto row = standIns().find(asciiLower(names.front()));
    if (row != standIns().end() && installed(row->second.family))
        return {{Kind::family, row->second.family}, {r, row->second.family, true}};
    return {{Kind::system, {}}, {r, systemFontName, true}};
}

// Falls back to the first listed face, and to a default FaceInfo when no face is listed.
FaceInfo systemFace() {
    if (auto f = PF::regularFace(systemFontName)) return *f;
    if (!PF::faces().empty()) return PF::faces().front();
    return {};
}

} // namespace

const std::map<std::string, StandIn>& standIns() {
    static const std::map<std::string, StandIn> table = {
        // Fonts of other systems, shown as close installed families and reported missing.
        {"consolas", {"Liberation Mono", true}},
        {"cascadia code", {"DejaVu Sans Mono", true}},
        {"cascadia mono", {"DejaVu Sans Mono", true}},
        {"lucida console", {"DejaVu Sans Mono", true}},
        {"segoe ui mono", {"DejaVu Sans Mono", true}},
        {"lucida sans typewriter", {"DejaVu Sans Mono", true}},
        {"segoe ui emoji", {"Noto Color Emoji", true}},
        // Names texts are made with everywhere, drawn by metric-compatible or close families.
        {"menlo", {"DejaVu Sans Mono", false}},
        {"apple color emoji", {"Noto Color Emoji", false}},
        {"arial", {"Liberation Sans", false}},
        {"helvetica", {"Liberation Sans", false}},
        {"helvetica neue", {"Liberation Sans", false}},
        {"times new roman", {"Liberation Serif", false}},
        {"times", {"Liberation Serif", false}},
        {"courier new", {"Liberation Mono", false}},
        {"courier", {"Liberation Mono", false}},
        // A new text's default family.
        {"segoe ui", {"DejaVu Sans", false}},
    };
    return table;
}

const std::vector<std::string>& availableFamilies() { return PF::familyNames(); }

std::pair<FontSource, FontChoice> resolve(const std::string& font) {
    // The whole miss, family lookup included, runs under this lock; the family
    // list takes its own lock only inside it, never the other way round.
    static std::mutex fontLock;
    // Keyed by the string exactly as given: "Arial" and "arial" are separate entries, each answer
    // carrying its own requested text.
    static std::map<std::string, std::pair<FontSource, FontChoice>> fontCache;
    std::lock_guard hold(fontLock);
    auto found = fontCache.find(font);
    if (found != fontCache.end()) return found->second;
    auto answer = computeResolve(font);
    fontCache.emplace(font, answer);
    return answer;
}

FontChoice fontChoice(const std::string& font) { return resolve(font).second; }

std::optional<std::string> fontSubstitute(const std::string& font) {
    FontChoice c = fontChoice(font);
    if (!c.isSubstitute) return std::nullopt;
    return c.used;
}

// A font string enters seen at its first text layer, missing or not, so the result follows the
// order of first appearance without repeats.
std::vector<FontChoice> missingFonts(const std::vector<LayerPtr>& layers) {
    std::vector<FontChoice> out;
    std::set<std::string> seen;
    for (const LayerPtr& top : layers) {
        if (!top) continue;
        eachInTree(*top, [&](const Layer& layer) {
            const auto* text = layer.as<TextLayer>();
            if (!text || !text->text || !seen.insert(text->text->font).second) return;
            FontChoice c = fontChoice(text->text->font);
            if (c.isSubstitute) out.push_back(std::move(c));
        });
    }
    return out;
}

Face face(const TextSpec& spec) {
    Face out;
    // std::max alone would let NaN through, since NaN < 1 is false; a size of 0.4 becomes 1.
    out.size = std::isfinite(spec.size) ? std::max(spec.size, 1.0) : 1.0;
    auto [source, choice] = resolve(spec.font);
    std::optional<FaceInfo> base;
    switch (source.kind) {
    case FontSource::Kind::family: base = PF::regularFace(source.name); break;
    case FontSource::Kind::face: base = PF::faceNamed(source.name); break;
    case FontSource::Kind::system: break;
    }
    // Covers the system kind and also a family or face whose lookup came back empty.
    if (!base) base = systemFace();

    FaceInfo chosen = *base;
    bool needBold = spec.bold && !base->bold();
    auto variant = [&](bool bold, bool italic) { return PF::variant(*base, bold, italic); };
    // Real faces come before synthetic styles. With bold and italic both needed, the order is a
    // bold italic face, a bold face slanted, an italic face stroked, and last the base with both
    // flags.
    if (!spec.italic || base->italic()) {
        if (needBold) {
            if (auto v = variant(true, false)) chosen = *v;
            else out.synthBold = true;
        }
    } else if (!needBold) {
        if (auto v = variant(false, true)) chosen = *v;
        else out.synthItalic = true;
    } else if (auto both = variant(true, true)) {
        chosen = *both;
    } else if (auto bold = variant(true, false)) {
        chosen = *bold;
        out.synthItalic = true;
    } else if (auto italic = variant(false, true)) {
        chosen = *italic;
        out.synthBold = true;
    } else {
        out.synthBold = true;
        out.synthItalic = true;
    }
    out.font = PF::load(chosen);
    if (!out.font) {
        // A listed face FreeType cannot open: the system font, then anything that opens.
        out.font = PF::load(systemFace());
        // Stops at the first face that opens; out.font stays empty when none does.
        for (size_t i = 0; !out.font && i < PF::faces().size(); ++i) out.font = PF::load(PF::faces()[i]);
    }
    return out;
}

platform::FontRef font(const TextSpec& spec) { return face(spec).font; }

} // namespace vintor::Vector
