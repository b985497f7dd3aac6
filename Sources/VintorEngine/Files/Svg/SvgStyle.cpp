/*
 * Turns the CSS and attributes of an SVG element into the Style it is drawn with. Style text
 * enters through addStyleText, which strips comments, splits the rules and hands each readable
 * selector to add, where it is filed under one index with its specificity. For an element, props
 * lays the matching rules over its attributes and its style attribute over both, and inherit then
 * turns that map of strings into a Style, starting from the parent's. The sheet has to be filled
 * before props is asked, since a map already made does not change when rules are added later.
 */
#include "VintorEngine/Files/Svg/SvgStyle.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorBase/UTF8.hpp"
#include "VintorEngine/Files/Svg/SvgValues.hpp"
#include "VintorPlatform/Shaping.hpp"

#include <algorithm>

namespace vintor::SvgReader {

namespace {

// The pieces of the text between separators, empty ones dropped.
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
    // The pieces are views into the text, so it must outlive them. "a,,b," gives "a" and "b".
    std::vector<std::string_view> out;
    size_t start = 0;
    // Start may equal the size, after a trailing separator or for empty text; that turn finds
    // nothing and moves start past the end, which stops the loop.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The class attribute's words, sorted and without repeats, for quick lookup.
std::vector<std::string_view> classWords(const Node& node) {
    // The words are views into the node's own attribute, and stay good only while the node does.
    const std::string* attribute = node.attr("class");
    if (!attribute) return {};
    std::vector<std::string_view> words = nonEmptyPieces(*attribute, ' ');
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

// The one test behind matches() and the sheet, given the element's sorted
// class words, so an element with many classes is split once, not per rule.
bool selects(const CssSelector& selector, const Node& node, const std::vector<std::string_view>& words) {
    if (selector.tag && *selector.tag != node.name) return false;
    for (const std::string& name : selector.classes)
        if (!std::binary_search(words.begin(), words.end(), std::string_view(name))) return false;
    // An element has one id, so a selector naming two different ids, such as "#a#b", matches
    // nothing, while "#a#a" still matches a.
    if (!selector.ids.empty()) {
        const std::string* id = node.attr("id");
        if (!id) return false;
        for (const std::string& name : selector.ids)
            if (name != *id) return false;
    }
    return true;
}

bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isNameCharacter(char32_t c) {
    if (c < 0x80) return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
    return platform::Shaping::isLetterOrDigit(c);
}

// The end of the name that starts at s[i]: letters, digits, '_' and '-', with
// the marks that follow them, so a letter written with a separate accent stays one.
size_t nameEnd(const std::u32string& s, size_t i) {
    // A mark counts only after the first character, so a name cannot begin with one. When no name
    // starts at i, i itself comes back, which is how CssSelector::read notices a bare "." or "#".
    const size_t start = i;
    for (; i < s.size(); ++i) {
        const char32_t c = s[i];
        const bool named = isNameCharacter(c) || (i > start && c >= 0x80 && platform::Shaping::isMark(c));
        if (!named) break;
    }
    return i;
}

std::string utf8Of(const std::u32string& s, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) appendUTF8(out, s[i]);
    return out;
}

// The text with its closed comments removed; an unclosed one is kept as written.
std::string withoutComments(std::string_view text) {
    std::string out;
    size_t from = 0;
    while (true) {
        const size_t open = text.find("/*", from);
        if (open == std::string_view::npos) break;
        const size_t close = text.find("*/", open + 2);
        if (close == std::string_view::npos) break;
        out += text.substr(from, open - from);
        from = close + 2;
    }
    out += text.substr(from);
    return out;
}

// A number or percentage; the fallback when it is neither.
double numberOr(std::string_view value, double fallback) {
    std::string_view text = trimmed(value);
    // Noted before the signs are stripped, since the division by 100 hangs on it: "50%" gives 0.5
    // and "50" gives 50.
    const bool percent = text.ends_with('%');
    while (text.ends_with('%')) text.remove_suffix(1);
    const std::optional<double> read = plain(text);
    if (!read) return fallback;
    return percent ? *read / 100 : *read;
}

// A font weight written as a whole number: bold from 600. Compared as digits,
// so a number too long for any integer type still counts.
bool heavyWeight(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty()) return false;
    for (char c : value)
        if (c < '0' || c > '9') return false;
    if (negative) return false;
    while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
    // With leading zeros gone, more than three digits means at least 1000, and two texts of three
    // digits compare as their numbers do. So "0700" becomes "700" and is heavy, while "599" and
    // "99" are not.
    return value.size() > 3 || (value.size() == 3 && value >= "600");
}

std::string familyName(std::string_view value) {
    // Only the first family of the list is used; with no comma, find gives npos and the whole
    // value is taken.
    std::string_view name = unquoted(trimmed(value.substr(0, value.find(','))));
    if (name == "sans-serif") return "Segoe UI";
    if (name == "serif") return "Times New Roman";
    if (name == "monospace") return "Consolas";
    return std::string(name);
}

} // namespace

std::optional<CssSelector> CssSelector::read(std::string_view text) {
    const std::vector<std::string_view> parts = nonEmptyPieces(trimmed(text), ' ');
    if (parts.empty()) return std::nullopt;
    // Ancestors and combinators between spaces narrow nothing here.
    const std::u32string s = scalarsOf(parts.back());
    // Read from UTF-32, so a name's characters are tested whole and not byte by byte. "path.a.b#c"
    // gives the tag path, the classes a and b and the id c.
    CssSelector selector;
    size_t i = 0;
    if (!s.empty() && isAsciiLetter(s[0])) {
        i = nameEnd(s, 0);
        selector.tag = utf8Of(s, 0, i);
    }
    while (i < s.size()) {
        const char32_t sign = s[i];
        // Anything but a class or id sign here refuses the whole selector, so "*", "a:hover" and
        // "a[b]" select nothing instead of too much.
        if (sign != '.' && sign != '#') return std::nullopt;
        const size_t end = nameEnd(s, i + 1);
        if (end == i + 1) return std::nullopt;
        (sign == '.' ? selector.classes : selector.ids).push_back(utf8Of(s, i + 1, end));
        i = end;
    }
    if (!selector.tag && selector.classes.empty() && selector.ids.empty()) return std::nullopt;
    return selector;
}

bool CssSelector::matches(const Node& node) const {
    return selects(*this, node, classes.empty() ? std::vector<std::string_view>() : classWords(node));
}

// Arrays compare from the first item on, so one id outweighs any number of classes, and one class
// any tag: "g.a.b" gives 0, 2, 1 and loses to "#c" with 1, 0, 0.
std::array<size_t, 3> CssSelector::specificity() const { return {ids.size(), classes.size(), tag ? size_t(1) : 0}; }

std::vector<std::pair<std::string, std::string>> rules(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    while (i < text.size()) {
        // Stray braces between rules are stepped over, so they do not become part of the next
        // selector.
        if (text[i] == '{' || text[i] == '}') {
            ++i;
            continue;
        }
        const size_t open = text.find_first_of("{}", i);
        if (open == std::string_view::npos) break;
        // A closing brace before any opening one: the text up to it belongs to no rule and is
        // dropped.
        if (text[open] == '}') {
            i = open + 1;
            continue;
        }
        // Blocks do not nest: the first '}' ends this one.
        const size_t close = text.find('}', open + 1);
        // A last block that is never closed is left out whole.
        if (close == std::string_view::npos) break;
        out.emplace_back(std::string(text.substr(i, open - i)), std::string(text.substr(open + 1, close - open - 1)));
        i = close + 1;
    }
    return out;
}

PropertyMap declarations(std::string_view text) {
    static constexpr std::string_view important = "!important";
    PropertyMap out;
    for (std::string_view part : nonEmptyPieces(text, ';')) {
        const size_t colon = part.find(':');
        // Only the first colon divides, so a value may hold more of them. Parts with no colon or
        // no name are skipped and the rest of the block still counts.
        if (colon == std::string_view::npos || colon == 0) continue;
        std::string name = asciiLower(trimmed(part.substr(0, colon)));
        if (name.empty()) continue;
        const std::string_view written = part.substr(colon + 1);
        std::string value;
        size_t from = 0;
        // Each "!important" is cut out, wherever it stands in the value, so "red !important" is
        // stored as "red".
        for (size_t at = written.find(important); at != std::string_view::npos; at = written.find(important, from)) {
            value += written.substr(from, at - from);
            from = at + important.size();
        }
        value += written.substr(from);
        // A property written twice in one block keeps its last value.
        out.insert_or_assign(std::move(name), std::string(trimmed(value)));
    }
    return out;
}

void StyleSheet::addStyleText(std::string_view text) {
    const std::string sheet = withoutComments(text);
    for (const auto& [selectors, block] : rules(sheet)) {
        // One map serves every selector of the list: "a, .b { ... }" makes two entries that share
        // it.
        const auto shared = std::make_shared<const PropertyMap>(declarations(block));
        for (std::string_view piece : nonEmptyPieces(selectors, ',')) {
            const std::string_view selector = trimmed(piece);
            if (selector.empty() || selector.front() == '@') continue;
            // A selector that cannot be read drops out alone; the others in its list keep the
            // block.
            if (std::optional<CssSelector> read = CssSelector::read(selector)) add(std::move(*read), shared);
        }
    }
}

void StyleSheet::add(CssSelector selector, std::shared_ptr<const PropertyMap> declarations) {
    // The position this entry is about to take. The indexes store it, so entries must only grow at
    // the end: removing or reordering them would point the indexes at other rules. It also stands
    // for the order of the sheet in apply.
    const size_t index = entries.size();
    // Indexed by what any element it selects must have: its id, a class, its name.
    if (!selector.ids.empty()) byId[selector.ids.front()].push_back(index);
    else if (!selector.classes.empty()) byClass[selector.classes.front()].push_back(index);
    else if (selector.tag) byTag[*selector.tag].push_back(index);
    // Only add() can be given a selector of nothing, which selects every element.
    else anyElement.push_back(index);
    // Has to be worked out before the selector is moved into the entry.
    const std::array<size_t, 3> specificity = selector.specificity();
    entries.push_back({std::move(selector), std::move(declarations), specificity});
}

void StyleSheet::apply(const Node& node, PropertyMap& props) const {
    const std::vector<std::string_view> words = classWords(node);
    // Each list is in sheet order already.
    std::vector<const std::vector<size_t>*> lists;
    const auto gather = [&](const auto& index, std::string_view key) {
        if (const auto found = index.find(key); found != index.end()) lists.push_back(&found->second);
    };
    if (const std::string* id = node.attr("id")) gather(byId, *id);
    for (std::string_view word : words) gather(byClass, word);
    gather(byTag, node.name);
    if (!anyElement.empty()) lists.push_back(&anyElement);

    const auto applyEntry = [&](size_t index) {
        const Entry& entry = entries[index];
        // The index vouches for one part of the selector only: ".a.b" is filed under a, and its b
        // is tested here.
        if (!entry.declarations || !selects(entry.selector, node, words)) return;
        for (const auto& [name, value] : *entry.declarations) props.insert_or_assign(name, value);
    };
    std::vector<size_t> candidates;
    for (const std::vector<size_t>* list : lists) candidates.insert(candidates.end(), list->begin(), list->end());
    // The lists were joined by kind, id first, so sheet order has to be restored here: the stable
    // sort below keeps whatever order it is given among equals.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    // Later rules are laid over earlier ones: the weakest first, and within
    // one specificity the order of the sheet.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](size_t a, size_t b) { return entries[a].specificity < entries[b].specificity; });
    for (size_t index : candidates) applyEntry(index);
}

PropertyMap props(const Node& node, const StyleSheet& sheet) {
    PropertyMap out;
    // Attributes go in first because they are the weakest: a sheet rule replaces them, and the
    // style attribute replaces both. With fill="red", a matching rule of fill blue and
    // style="fill:green", the result is green.
    for (const auto& [name, value] : node.attrs) out.insert_or_assign(asciiLower(name), std::string(trimmed(value)));
    sheet.apply(node, out);
    if (const std::string* style = node.attr("style"))
        for (auto& [name, value] : declarations(*style)) out.insert_or_assign(name, std::move(value));
    return out;
}

Style inherit(const Style& parent, const PropertyMap& props) {
    // Starting from a copy is what makes properties inherit: whatever the map does not name keeps
    // the parent's value.
    Style style = parent;
    const auto get = [&](std::string_view name) -> const std::string* {
        const auto found = props.find(name);
        return found == props.end() ? nullptr : &found->second;
    };
    // In this order: the stroke width's em is of the element's new font size.
    if (const std::string* v = get("font-size"))
        style.fontSize = std::max(0.1, length(*v, parent.fontSize, parent.fontSize));
    // The word "inherit" is skipped here and for fill and stroke so that the parent's text stays
    // in place; stored, it would hide the colour it refers to.
    if (const std::string* v = get("color"); v && *v != "inherit") style.color = *v;
    if (const std::string* v = get("fill"); v && *v != "inherit") style.fill = *v;
    if (const std::string* v = get("stroke"); v && *v != "inherit") style.stroke = *v;
    // Opacities are held to 0...1, and one that cannot be read counts as 1: "50%" gives 0.5 and
    // "1.7" gives 1.
    if (const std::string* v = get("fill-opacity")) style.fillOpacity = std::clamp(numberOr(*v, 1), 0.0, 1.0);
    if (const std::string* v = get("stroke-opacity")) style.strokeOpacity = std::clamp(numberOr(*v, 1), 0.0, 1.0);
    if (const std::string* v = get("stroke-width")) {
        const double width = length(*v, 100, style.fontSize);
        // Written as a test for above 0 so that a NaN becomes 0 as well as a negative width.
        style.strokeWidth = width > 0 ? width : 0;
    }
    // Never below 1: "0.2" gives 1, and a value that cannot be read gives 4.
    if (const std::string* v = get("stroke-miterlimit")) style.miterLimit = std::max(1.0, numberOr(*v, 4));
    if (const std::string* v = get("fill-rule")) style.evenOdd = *v == "evenodd";
    if (const std::string* v = get("stroke-linecap"))
        style.cap = *v == "round" ? LineCap::round : *v == "square" ? LineCap::square : LineCap::butt;
    if (const std::string* v = get("stroke-linejoin"))
        style.join = *v == "round" ? LineJoin::round : *v == "bevel" ? LineJoin::bevel : LineJoin::miter;
    if (const std::string* v = get("stroke-dasharray")) {
        // Cleared first, so that "none" or a list with nothing above 0, such as "0 0", gives a
        // solid line even inside a dashed parent.
        style.dashes.reset();
        if (*v != "none") {
            std::vector<double> dashes = numbers(*v);
            if (std::any_of(dashes.begin(), dashes.end(), [](double d) { return d > 0; }))
                style.dashes = std::move(dashes);
        }
    }
    if (const std::string* v = get("stroke-dashoffset")) style.dashOffset = numberOr(*v, 0);
    if (const std::string* v = get("font-family")) style.fontFamily = familyName(*v);
    // Any other value, such as "normal" or "400", switches off bold taken from the parent.
    if (const std::string* v = get("font-weight")) style.bold = *v == "bold" || *v == "bolder" || heavyWeight(*v);
    if (const std::string* v = get("font-style")) style.italic = *v == "italic" || *v == "oblique";
    if (const std::string* v = get("text-anchor")) style.anchor = *v;
    // Set both ways, so a child that says "visible" is shown again inside a hidden group.
    if (const std::string* v = get("visibility")) style.hidden = *v == "hidden" || *v == "collapse";
    return style;
}

} // namespace vintor::SvgReader
