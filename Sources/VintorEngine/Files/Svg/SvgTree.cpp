#include "VintorEngine/Files/Svg/SvgTree.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorBase/UTF8.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Svg/SvgValues.hpp"
#include "VintorPlatform/Graphemes.hpp"
#include "VintorPlatform/Xml.hpp"

#include <algorithm>
#include <span>
#include <utility>

namespace vintor::SvgReader {

namespace {

const char* const entitiesWithoutEnd = "The SVG file's entities refer to each other without end.";
const char* const entitiesTooBig = "The SVG file's entities are too big to read (more than 100,000 characters).";

// Besides the characters, the bytes the expansions may add: one character can
// be built of any number of code points, so the character count alone does
// not bound them. No real text comes near 160 bytes a character.
constexpr int64_t maxEntityBytes = int64_t(16) << 20;

ImageFileError cannotRead(const std::string& message) {
    return ImageFileError(ImageFileError::Case::cannotRead, message);
}

// The code point that begins at text[i] of well-formed UTF-8.
char32_t codePointAt(std::string_view text, size_t i) {
    const auto lead = uint8_t(text[i]);
    const int n = lead < 0x80 ? 1 : utf8Sequence(text, i);
    if (n <= 1) return n == 1 ? lead : 0xFFFD;
    char32_t c = lead & (0xFF >> (n + 1));
    for (int k = 1; k < n; ++k) c = c << 6 | (uint8_t(text[i + size_t(k)]) & 0x3F);
    return c;
}

bool isWellFormedUTF8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        if (uint8_t(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const int n = utf8Sequence(bytes, i);
        if (n < 0) return false;
        i += size_t(n);
    }
    return true;
}

// Text as a list of user-perceived characters: its UTF-8 bytes and, one bit a
// byte, where each character begins. Positions are bytes where one begins.
struct CharacterText {
    std::string bytes;
    std::vector<bool> starts;

    explicit CharacterText(std::string text) : bytes(std::move(text)), starts(platform::graphemeStarts(bytes)) {}
    CharacterText(std::string text, std::vector<bool> marks) : bytes(std::move(text)), starts(std::move(marks)) {}

    size_t size() const { return bytes.size(); }
    // Where the character after the one at p begins.
    size_t after(size_t p) const {
        do ++p;
        while (!starts[p]);
        return p;
    }
    // Whether the character at p is c and nothing more.
    bool is(size_t p, char c) const { return p < size() && bytes[p] == c && starts[p] && starts[p + 1]; }
    bool isQuote(size_t p) const { return is(p, '"') || is(p, '\''); }
    bool isSpace(size_t p) const { return isWhiteSpace(codePointAt(bytes, p)); }
    size_t skipSpace(size_t p, size_t end) const {
        while (p < end && isSpace(p)) p = after(p);
        return p;
    }
    // The first place at or after from where the ASCII word stands as
    // characters of its own, wholly before end; npos when there is none.
    size_t find(std::string_view word, size_t from, size_t end) const {
        for (size_t at = bytes.find(word, from); at != std::string::npos && at + word.size() <= end;
             at = bytes.find(word, at + 1)) {
            bool whole = true;
            for (size_t k = 0; k <= word.size() && whole; ++k) whole = starts[at + k];
            if (whole) return at;
        }
        return std::string::npos;
    }
    size_t find(char c, size_t from, size_t end) const { return find(std::string_view(&c, 1), from, end); }
    // How many characters begin in [begin, end).
    int64_t count(size_t begin, size_t end) const {
        int64_t n = 0;
        for (size_t p = begin; p < end; ++p) n += starts[p];
        return n;
    }
    CharacterText slice(size_t begin, size_t end) const {
        std::vector<bool> marks(starts.begin() + std::ptrdiff_t(begin), starts.begin() + std::ptrdiff_t(end) + 1);
        marks.back() = true;
        return CharacterText(bytes.substr(begin, end - begin), std::move(marks));
    }
    void erase(size_t begin, size_t end) {
        bytes.erase(begin, end - begin);
        starts.erase(starts.begin() + std::ptrdiff_t(begin), starts.begin() + std::ptrdiff_t(end));
    }
};

using EntityTable = std::map<std::string, CharacterText, std::less<>>;

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One encoding declaration (encoding="..."): where it stands and its value.
struct EncodingDeclaration {
    size_t begin = 0;
    size_t end = 0;
    std::string_view value;
};

std::optional<EncodingDeclaration> encodingDeclaration(std::string_view head, size_t from) {
    constexpr std::string_view word = "encoding";
    for (size_t at = head.find(word, from); at != std::string_view::npos; at = head.find(word, at + 1)) {
        size_t i = at + word.size();
        while (i < head.size() && isAsciiSpace(head[i])) ++i;
        if (i >= head.size() || head[i] != '=') continue;
        for (++i; i < head.size() && isAsciiSpace(head[i]);) ++i;
        if (i >= head.size() || (head[i] != '"' && head[i] != '\'')) continue;
        const size_t valueBegin = ++i;
        while (i < head.size() && head[i] != '"' && head[i] != '\'') ++i;
        if (i >= head.size()) continue;
        return EncodingDeclaration{at, i + 1, head.substr(valueBegin, i - valueBegin)};
    }
    return std::nullopt;
}

// The length of the XML declaration before its "?>", when the text begins with
// one (after a byte-order mark or not).
std::optional<size_t> xmlDeclarationHead(std::string_view text) {
    const size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    if (text.substr(start, 5) != "<?xml") return std::nullopt;
    const size_t end = text.find("?>");
    if (end == std::string_view::npos) return std::nullopt;
    return end;
}

// Every encoding declaration of the XML declaration names UTF-8, the
// encoding of the text handed on.
void declareUTF8(std::string& text) {
    const auto head = xmlDeclarationHead(text);
    if (!head) return;
    std::string out;
    size_t copied = 0;
    bool changed = false;
    const std::string_view before(text.data(), *head);
    for (auto found = encodingDeclaration(before, 0); found; found = encodingDeclaration(before, found->end)) {
        out.append(text, copied, found->begin - copied);
        out += "encoding=\"UTF-8\"";
        copied = found->end;
        changed = true;
    }
    if (!changed) return;
    out.append(text, copied);
    text = std::move(out);
}

bool namesWindows1252(std::string_view bytes) {
    const auto head = xmlDeclarationHead(bytes);
    if (!head) return false;
    const auto found = encodingDeclaration(bytes.substr(0, *head), 0);
    if (!found) return false;
    const std::string name = asciiLower(found->value);
    return name == "windows-1252" || name == "cp1252";
}

std::optional<std::string> fromUTF16(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const bool little = uint8_t(bytes[0]) == 0xFF;
    auto unit = [&](size_t i) {
        const auto a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
        return char32_t(little ? (b << 8 | a) : (a << 8 | b));
    };
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 2; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 2 >= bytes.size()) return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        appendUTF8(out, c);
    }
    return out;
}

// The file's text: UTF-16 after its byte-order mark, else UTF-8, else one
// character a byte. A file that declares windows-1252 is read as such, not as
// Latin-1, whose 0x80 to 0x9F are control characters: its quotes and euro
// signs then come through.
std::optional<std::string> decodedText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return fromUTF16(bytes);
    if (isWellFormedUTF8(bytes)) return std::string(bytes);
    const bool windows = namesWindows1252(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char b : bytes) appendUTF8(out, windows ? platform::Xml::windows1252(uint8_t(b)) : char32_t(uint8_t(b)));
    return out;
}

// The DOCTYPE declaration: where it begins and ends (past its '>') and its
// internal subset.
struct Doctype {
    size_t begin = 0;
    size_t subsetBegin = 0;
    size_t subsetEnd = 0;
    size_t end = 0;
};

std::optional<Doctype> findDoctype(const CharacterText& text) {
    const size_t begin = text.find("<!DOCTYPE", 0, text.size());
    if (begin == std::string::npos) return std::nullopt;
    std::optional<size_t> subsetBegin, subsetEnd;
    bool inSubset = false;
    char quote = 0;
    for (size_t p = begin + 9; p < text.size(); p = text.after(p)) {
        if (quote) {
            if (text.is(p, quote)) quote = 0;
        } else if (text.isQuote(p)) {
            quote = text.bytes[p];
        } else if (!inSubset && !subsetBegin && text.is(p, '[')) {
            inSubset = true;
            subsetBegin = p + 1;
        } else if (inSubset && text.is(p, ']')) {
            inSubset = false;
            subsetEnd = p;
        } else if (!inSubset && text.is(p, '>')) {
            if (!subsetBegin || !subsetEnd) return std::nullopt;
            return Doctype{begin, *subsetBegin, *subsetEnd, p + 1};
        }
    }
    return std::nullopt;
}

// The general entities with literal values that the subset declares; the
// first declaration of a name wins.
EntityTable entityTable(const CharacterText& text, size_t begin, size_t end) {
    EntityTable table;
    size_t from = begin;
    for (;;) {
        const size_t declaration = text.find("<!ENTITY", from, end);
        if (declaration == std::string::npos) break;
        size_t p = text.skipSpace(declaration + 8, end);
        const bool parameter = p < end && text.is(p, '%');
        if (parameter) p = text.skipSpace(text.after(p), end);
        const size_t nameBegin = p;
        while (p < end && !text.isSpace(p) && !text.is(p, '>')) p = text.after(p);
        std::string name = text.bytes.substr(nameBegin, p - nameBegin);
        p = text.skipSpace(p, end);
        if (p < end && text.isQuote(p)) {
            const char quote = text.bytes[p];
            const size_t valueBegin = text.after(p);
            size_t valueEnd = valueBegin;
            while (valueEnd < end && !text.is(valueEnd, quote)) valueEnd = text.after(valueEnd);
            if (!parameter && !name.empty() && !table.contains(name))
                table.emplace(std::move(name), text.slice(valueBegin, valueEnd));
            p = valueEnd;
        }
        const size_t close = text.find('>', p, end);
        if (close == std::string::npos) break;
        from = close + 1;
    }
    return table;
}

bool isPredefinedEntity(std::string_view name) {
    return name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos";
}

// Expands references to the table's entities into out, all levels sharing one
// budget; what the XML parser resolves itself is left as it stands.
class Expander {
public:
    Expander(const EntityTable& table, std::string& out) : table(table), out(out) {}

    // Appends text with its references expanded; gives how many characters it added.
    int64_t expand(const CharacterText& text, int depth) {
        int64_t added = 0;
        const size_t n = text.size();
        size_t p = 0;
        while (p < n) {
            size_t ampersand = p;
            while ((ampersand = text.bytes.find('&', ampersand)) != std::string::npos && !text.is(ampersand, '&'))
                ++ampersand;
            if (ampersand == std::string::npos) ampersand = n;
            out.append(text.bytes, p, ampersand - p);
            added += text.count(p, ampersand);
            p = ampersand;
            if (p == n) break;

            if (const auto reference = entityAt(text, p)) {
                const auto& [value, semicolon] = *reference;
                if (depth >= maxEntityDepth) throw cannotRead(entitiesWithoutEnd);
                const size_t before = out.size();
                const int64_t got = expand(*value, depth + 1);
                // An empty expansion costs one too, else references to empty
                // entities could multiply without limit.
                characters -= std::max<int64_t>(got, 1);
                bytes -= int64_t(out.size() - before);
                if (characters < 0 || bytes < 0) throw cannotRead(entitiesTooBig);
                added += got;
                p = semicolon + 1;
            } else {
                out += '&';
                ++added;
                ++p;
            }
        }
        return added;
    }

private:
    const EntityTable& table;
    std::string& out;
    int64_t characters = maxEntityCharacters;
    int64_t bytes = maxEntityBytes;

    // The value of the table's entity that the '&' at p refers to, and where its ';' is.
    std::optional<std::pair<const CharacterText*, size_t>> entityAt(const CharacterText& text, size_t p) const {
        size_t q = p + 1;
        for (int k = 0; k < 80 && q < text.size(); ++k, q = text.after(q)) {
            if (!text.is(q, ';')) continue;
            const std::string_view name(text.bytes.data() + p + 1, q - p - 1);
            if (text.is(p + 1, '#') || isPredefinedEntity(name)) return std::nullopt;
            const auto found = table.find(name);
            if (found == table.end()) return std::nullopt;
            return std::pair{&found->second, q};
        }
        return std::nullopt;
    }
};

// The expanded bytes, or none when the parser may read the file as it is.
std::optional<std::string> expandedEntities(std::string_view bytes) {
    if (bytes.find("<!ENTITY") == std::string_view::npos) return std::nullopt;
    std::optional<std::string> decoded = decodedText(bytes);
    if (!decoded) return std::nullopt;
    CharacterText text(std::move(*decoded));
    const auto doctype = findDoctype(text);
    if (!doctype) return std::nullopt;
    const EntityTable table = entityTable(text, doctype->subsetBegin, doctype->subsetEnd);
    text.erase(doctype->begin, doctype->end);

    std::string out;
    out.reserve(bytes.size());
    Expander(table, out).expand(text, 0);
    declareUTF8(out);
    return out;
}

// The last non-empty part of a name split at ':'; the whole name when there is none.
std::string_view localName(std::string_view name) {
    size_t end = name.size();
    while (end > 0 && name[end - 1] == ':') --end;
    if (end == 0) return name;
    const size_t colon = name.rfind(':', end - 1);
    return colon == std::string_view::npos ? name.substr(0, end) : name.substr(colon + 1, end - colon - 1);
}

// Roughly what a node takes in memory, its slot in its parent included.
int64_t nodeFootprint(const Node& node) {
    constexpr int64_t attributeEntry = 32 + 2 * int64_t(sizeof(std::string));
    int64_t bytes = int64_t(sizeof(Node) + sizeof(NodePtr) + node.name.size() + node.text.size());
    if (node.xlinkHref) bytes += int64_t(node.xlinkHref->size());
    for (const auto& [key, value] : node.attrs) bytes += attributeEntry + int64_t(key.size() + value.size());
    return bytes;
}

// Turns the parser's events into nodes; once the allowance is spent it stops
// the parser and says so.
class Builder final : public platform::Xml::Events {
public:
    explicit Builder(Allowance* allowance) : allowance(allowance) {}

    NodePtr root;
    // The allowance ran out: the tree is not whole.
    bool over = false;

    void startElement(std::string_view name, std::span<const platform::Xml::Attribute> attributes) override {
        flush();
        if (stopped()) return;
        auto node = std::make_unique<Node>();
        node->name = localName(name);
        for (const auto& [key, value] : attributes) {
            if (key == "xmlns" || key.starts_with("xmlns:")) continue;
            const size_t colon = key.find(':');
            if (colon == std::string_view::npos) node->attrs.emplace(key, value);
            else if (key.substr(colon + 1) == "href") node->xlinkHref = value;
        }
        if (!charge(*node)) {
            // The root is kept to tell a file that is no SVG from one too big.
            if (!root && stack.empty()) root = std::move(node);
            return;
        }
        Node* added = node.get();
        if (!stack.empty()) {
            node->parent = stack.back();
            stack.back()->children.push_back(std::move(node));
        } else if (!root) {
            root = std::move(node);
        } else {
            // A second top element, which the parser refuses before it gets here.
            return;
        }
        stack.push_back(added);
    }

    void endElement(std::string_view) override {
        flush();
        if (!stack.empty()) stack.pop_back();
    }

    void characters(std::string_view text) override { append(text); }

    // The parser hands on well-formed UTF-8 only, so nothing needs replacing.
    void cdata(std::string_view text) override {
        append(text);
        pendingKept = true;
    }

private:
    Allowance* allowance;
    std::vector<Node*> stack;
    std::string pending;
    bool pendingKept = false;

    // Takes the node's bytes, or stops the parse when they do not fit.
    bool charge(const Node& node) {
        if (!allowance || allowance->take(nodeFootprint(node))) return true;
        overrun();
        return false;
    }

    void overrun() {
        over = true;
        stop();
    }

    void append(std::string_view text) {
        if (stopped()) return;
        pending += text;
        // Text that could never be charged need not be gathered.
        if (allowance && int64_t(pending.size()) > allowance->remaining()) overrun();
    }

    void flush() {
        if (!stack.empty() && !pending.empty() && (pendingKept || !trimmed(pending).empty())) {
            auto node = std::make_unique<Node>();
            node->name = "#text";
            node->text = std::move(pending);
            if (charge(*node)) {
                node->parent = stack.back();
                stack.back()->children.push_back(std::move(node));
            }
        }
        pending.clear();
        pendingKept = false;
    }
};

} // namespace

bool Allowance::take(int64_t bytes) {
    if (bytes <= 0) return true;
    int64_t now = left.load(std::memory_order_relaxed);
    while (now >= bytes)
        if (left.compare_exchange_weak(now, now - bytes, std::memory_order_relaxed)) return true;
    return false;
}

Node::~Node() {
    // Children are taken out before they die, so no destructor recurses.
    std::vector<NodePtr> doomed = std::move(children);
    while (!doomed.empty()) {
        NodePtr node = std::move(doomed.back());
        doomed.pop_back();
        for (auto& child : node->children) doomed.push_back(std::move(child));
        node->children.clear();
    }
}

const std::string* Node::attr(std::string_view key) const {
    const auto found = attrs.find(key);
    return found == attrs.end() ? nullptr : &found->second;
}

std::vector<const Node*> Node::elements() const {
    std::vector<const Node*> out;
    for (const auto& child : children)
        if (!child->isText()) out.push_back(child.get());
    return out;
}

std::string Node::value() const {
    if (isText()) return text;
    std::string out;
    // A walk with its own stack: trees may be deeper than the call stack.
    std::vector<std::pair<const Node*, size_t>> open{{this, 0}};
    while (!open.empty()) {
        auto& [node, next] = open.back();
        if (next == node->children.size()) {
            open.pop_back();
            continue;
        }
        const Node* child = node->children[next++].get();
        if (child->isText()) out += child->text;
        else if (!child->children.empty()) open.emplace_back(child, 0);
    }
    return out;
}

std::string withEntities(std::string_view bytes) {
    std::optional<std::string> expanded = expandedEntities(bytes);
    return expanded ? std::move(*expanded) : std::string(bytes);
}

NodePtr load(std::string_view bytes, Allowance* allowance) {
    const std::optional<std::string> expanded = expandedEntities(bytes);
    Builder builder(allowance);
    const platform::Xml::Outcome outcome = platform::Xml::parse(expanded ? *expanded : bytes, builder);
    if (outcome.kind == platform::Xml::Outcome::Kind::failed)
        throw cannotRead("The SVG file is damaged (line " + decimal(int64_t(outcome.line)) + ": " +
                         (outcome.message.empty() ? std::string("it cannot be read") : outcome.message) + ").");
    if (!builder.root || builder.root->name != "svg") throw cannotRead("This is not an SVG file.");
    if (builder.over) throw OverAllowance();
    return std::move(builder.root);
}

std::optional<RectD> viewBox(const Node& node) {
    const std::string* text = node.attr("viewBox");
    if (!text) return std::nullopt;
    const std::vector<double> n = numbers(*text);
    if (n.size() != 4 || !(n[2] > 0) || !(n[3] > 0)) return std::nullopt;
    return RectD{n[0], n[1], n[2], n[3]};
}

std::pair<double, double> size(const Node& root) {
    const auto box = viewBox(root);
    auto side = [&](std::string_view key, double fallback) {
        const std::string* text = root.attr(key);
        const double pixels = !text || text->ends_with('%') ? fallback : length(*text, fallback, 16);
        return pixels >= 1 ? pixels : 1.0;
    };
    return {side("width", box ? box->w : 300), side("height", box ? box->h : 150)};
}

std::pair<double, double> size(std::string_view bytes) { return size(*load(bytes)); }

} // namespace vintor::SvgReader
