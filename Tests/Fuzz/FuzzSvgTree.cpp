// Reads any bytes as an SVG file within a small allowance: entity expansion,
// the XML parser and the tree builder may not crash, hang or recurse deeply.
// A loaded tree has an svg root, parents that hold their children, local names,
// no prefixed attributes, a charged allowance never overdrawn and a size of at
// least 1 x 1; a refused file gives one of the reader's own sentences, and a
// tree past the allowance is refused whole.

#include "FuzzInput.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Svg/SvgTree.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace vintor;
using vintor::fuzz::check;

namespace {

constexpr const char* target = "FuzzSvgTree";
constexpr int64_t allowanceBytes = int64_t(1) << 20;

bool isReadersSentence(std::string_view message) {
    return message == "The SVG file's entities refer to each other without end." ||
           message == "The SVG file's entities are too big to read (more than 100,000 characters)." ||
           message == "This is not an SVG file." ||
           (message.starts_with("The SVG file is damaged (line ") && message.ends_with(")."));
}

// Walks the tree with a stack of its own; gives the number of nodes.
size_t checkTree(const SvgReader::Node& root) {
    size_t nodes = 0;
    std::vector<const SvgReader::Node*> open{&root};
    while (!open.empty()) {
        const SvgReader::Node* node = open.back();
        open.pop_back();
        ++nodes;
        check(!node->name.empty(), target, "every node has a name");
        if (node->isText()) {
            check(node->children.empty(), target, "text has no children");
            check(!node->text.empty(), target, "no empty text node");
            check(node->attrs.empty() && !node->xlinkHref, target, "text has no attributes");
        } else {
            check(node->text.empty(), target, "an element holds no text of its own");
            check(node->name.find(':') == std::string::npos || node->name.find_first_not_of(':') == std::string::npos,
                  target, "an element's name is its local name");
        }
        for (const auto& [key, value] : node->attrs)
            check(key.find(':') == std::string::npos && key != "xmlns", target, "no prefixed attribute is kept");
        for (const auto& child : node->children) {
            check(child->parent == node, target, "a child's parent holds it");
            open.push_back(child.get());
        }
    }
    return nodes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (bytes.find("<!ENTITY") == std::string_view::npos)
        check(SvgReader::withEntities(bytes) == bytes, target, "without entities the bytes pass unchanged");

    SvgReader::Allowance allowance(allowanceBytes);
    try {
        const SvgReader::NodePtr root = SvgReader::load(bytes, &allowance);
        check(root && root->name == "svg", target, "a loaded root is an svg element");
        check(!root->parent, target, "the root has no parent");
        check(allowance.remaining() >= 0, target, "the allowance is never overdrawn");
        const size_t nodes = checkTree(*root);
        check(nodes == 1 || allowance.remaining() < allowanceBytes, target, "the tree is charged");
        const std::string value = root->value();
        check(value.size() <= allowanceBytes, target, "the text fits the allowance");
        const auto [w, h] = SvgReader::size(*root);
        check(w >= 1 && h >= 1, target, "the size is at least 1 x 1");
        if (const auto box = SvgReader::viewBox(*root)) check(box->w > 0 && box->h > 0, target, "a view box has area");
    } catch (const ImageFileError& e) {
        check(e.kind == ImageFileError::Case::cannotRead, target, "a refused file cannot be read");
        check(isReadersSentence(e.what()), target, "a refused file gives the reader's sentence");
    } catch (const SvgReader::OverAllowance&) {
        check(allowance.remaining() >= 0, target, "a refused tree never overdraws the allowance");
    }
    return 0;
}
