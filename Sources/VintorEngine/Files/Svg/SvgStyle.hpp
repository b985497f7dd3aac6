#pragma once

// The small CSS of SVG files (one compound selector of type, classes and ids;
// rules applied by specificity, then in sheet order; "!important" ignored)
// and the style each element inherits and sets.

#include "VintorEngine/Files/Svg/SvgTree.hpp"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vintor::SvgReader {

// Lower-case property name to value text.
using PropertyMap = std::map<std::string, std::string, std::less<>>;

// The last compound of a selector: a type, classes and ids that must all match.
struct CssSelector {
    std::optional<std::string> tag;
    std::vector<std::string> classes;
    std::vector<std::string> ids;

    // None when the selector uses what this reader does not support.
    static std::optional<CssSelector> read(std::string_view text);
    bool matches(const Node& node) const;
    // Ids, then classes, then the type: the rule with more of the first wins.
    std::array<size_t, 3> specificity() const;
    bool operator==(const CssSelector&) const = default;
};

// A style sheet's rules as (selector text, declaration block), both as written.
std::vector<std::pair<std::string, std::string>> rules(std::string_view text);
// A declaration block or style attribute as a property map.
PropertyMap declarations(std::string_view text);

// The document's rules in sheet order, indexed by each selector's id, else
// first class, else type, so an element is tested only against rules that can
// match it. A rule of higher specificity wins over one of lower, whatever
// their order; of equal specificity the later wins.
class StyleSheet {
public:
    // The text of a style element: comments removed, rules read, selector
    // lists split, '@' rules and unsupported selectors dropped.
    void addStyleText(std::string_view text);
    void add(CssSelector selector, std::shared_ptr<const PropertyMap> declarations);
    // Every matching rule's declarations over props, by rising specificity
    // and, within one, in sheet order.
    void apply(const Node& node, PropertyMap& props) const;
    size_t size() const { return entries.size(); }

private:
    struct Entry {
        CssSelector selector;
        std::shared_ptr<const PropertyMap> declarations;
        std::array<size_t, 3> specificity;
    };
    // Looked up by text views, without making strings.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>()(name); }
    };
    using Index = std::unordered_map<std::string, std::vector<size_t>, NameHash, std::equal_to<>>;
    std::vector<Entry> entries;
    Index byId, byClass, byTag;
    std::vector<size_t> anyElement;
};

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

// The style in effect for one element; every field is inherited.
struct Style {
    std::string fill = "black";
    std::string stroke = "none";
    std::string color = "black";
    double fillOpacity = 1;
    double strokeOpacity = 1;
    double strokeWidth = 1;
    double miterLimit = 4;
    double fontSize = 16;
    double dashOffset = 0;
    bool evenOdd = false;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    std::optional<std::vector<double>> dashes;
    std::string fontFamily = "Segoe UI";
    std::string anchor = "start";
    bool bold = false;
    bool italic = false;
    bool hidden = false;

    bool operator==(const Style&) const = default;
};

// The element's attributes (names lower-cased, values trimmed), under the
// sheet's matching rules, under its style attribute.
PropertyMap props(const Node& node, const StyleSheet& sheet);
// The parent's style with the element's properties applied.
Style inherit(const Style& parent, const PropertyMap& props);

} // namespace vintor::SvgReader
