#include "VintorEngine/Files/Svg/SvgTree.hpp"

#include <utility>

namespace vintor::SvgReader {

Node::~Node() {
    // Each node is emptied of its children before it is freed, so no
    // destructor below this one has anything to recurse into.
    std::vector<NodePtr> pending = std::move(children);
    while (!pending.empty()) {
        NodePtr node = std::move(pending.back());
        pending.pop_back();
        for (NodePtr& child : node->children) pending.push_back(std::move(child));
        node->children.clear();
    }
}

const std::string* Node::attr(std::string_view key) const {
    const auto found = attrs.find(key);
    return found == attrs.end() ? nullptr : &found->second;
}

std::vector<const Node*> Node::elements() const {
    std::vector<const Node*> out;
    for (const NodePtr& child : children)
        if (!child->isText()) out.push_back(child.get());
    return out;
}

std::string Node::value() const {
    if (isText()) return text;
    std::string out;
    // The elements open on the way down, each with the index of its next child.
    std::vector<std::pair<const Node*, size_t>> open{{this, 0}};
    while (!open.empty()) {
        auto& [node, next] = open.back();
        if (next == node->children.size()) {
            open.pop_back();
            continue;
        }
        const Node* child = node->children[next++].get();
        if (child->isText()) out += child->text;
        else open.emplace_back(child, 0);
    }
    return out;
}

} // namespace vintor::SvgReader
