#pragma once

// An SVG file as a tree of elements and text: the file's own entity
// declarations expanded within limits, the XML read by the platform's parser
// with nothing fetched from outside, and the drawing's natural size.

#include "VintorEngine/Model/Paths.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vintor::SvgReader {

// The bytes one drawing may build: its tree, path data, embedded pictures and
// group layers are charged as they are made. A tree or path data that does
// not fit refuses the drawing; a picture or group layer is left out.
class Allowance {
public:
    explicit Allowance(int64_t bytes) : left(bytes) {}
    // Takes bytes when they fit, else takes nothing and gives false.
    bool take(int64_t bytes);
    void give(int64_t bytes) { left.fetch_add(bytes, std::memory_order_relaxed); }
    int64_t remaining() const { return left.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> left;
};

// A drawing whose tree or path data would take more than its allowance. The
// reason is a clause the caller puts after the file's name.
class OverAllowance : public std::runtime_error {
public:
    OverAllowance() : std::runtime_error("it needs more memory than this computer can spare") {}
};

// One element, or a text node (name "#text").
struct Node {
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Frees the subtree without recursion, so any depth is safe.
    ~Node();

    // The local name: "rect" for "svg:rect"; "#text" for text.
    std::string name;
    // Attributes as written, without namespace declarations and prefixed names.
    std::map<std::string, std::string, std::less<>> attrs;
    // The value of a prefixed "href" ("xlink:href").
    std::optional<std::string> xlinkHref;
    // A text node's characters.
    std::string text;
    std::vector<std::unique_ptr<Node>> children;
    Node* parent = nullptr;

    bool isText() const { return name == "#text"; }
    // The attribute's value, or null.
    const std::string* attr(std::string_view key) const;
    // The children that are elements, in order.
    std::vector<const Node*> elements() const;
    // The text of the whole subtree in document order.
    std::string value() const;
};

using NodePtr = std::unique_ptr<Node>;

// The most entity levels expanded and characters their expansions may add.
constexpr int maxEntityDepth = 9;
constexpr int64_t maxEntityCharacters = 100'000;

// The bytes the XML parser reads: the file's internal entities expanded and
// its DOCTYPE removed; the same bytes when there is nothing to expand. Throws
// ImageFileError (cannotRead) for entities without end or too big.
std::string withEntities(std::string_view bytes);

// The root element. Throws ImageFileError (cannotRead): damaged XML with its
// line, an entity error, or "This is not an SVG file.". With an allowance the
// tree is charged to it as it is read, and a tree past it stops the reading
// and throws OverAllowance.
NodePtr load(std::string_view bytes, Allowance* allowance = nullptr);

// The root's view box, or none.
std::optional<RectD> viewBox(const Node& node);
// The natural width and height in pixels, each at least 1.
std::pair<double, double> size(const Node& root);
// load, then size. Throws what load throws.
std::pair<double, double> size(std::string_view bytes);

} // namespace vintor::SvgReader
