/*
 * Matches XML elements by namespace and local name, so that a message reads the same whatever
 * prefixes its sender chose. Qualified names are split at the first colon, the prefix is resolved
 * through the xmlns attributes in scope, and Is combines both halves for Child to search with. The
 * views returned point into the pugixml document, so they must not outlive it or a change to the
 * names and attributes they came from.
 */
#include "tools/camsim/XmlNames.h"

namespace korvane::camsim {

namespace {

std::string_view Prefix(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

}  // namespace

std::string_view LocalName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view ResolvePrefix(const pugi::xml_node& node, std::string_view prefix) {
    const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    // Walks outwards, so the nearest declaration wins: for `d:Probe` it looks for `xmlns:d` on the
    // element, then on each ancestor. The document node is no element and ends the walk. An
    // undeclared prefix gives an empty view, the same as no namespace.
    for (pugi::xml_node at = node; at && at.type() == pugi::node_element; at = at.parent()) {
        if (const pugi::xml_attribute a = at.attribute(attribute.c_str())) return a.value();
    }
    return {};
}

std::string_view NamespaceOf(const pugi::xml_node& node) {
    return ResolvePrefix(node, Prefix(node));
}

bool Is(const pugi::xml_node& node, std::string_view ns, std::string_view local) {
    return node.type() == pugi::node_element && LocalName(node) == local && NamespaceOf(node) == ns;
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view ns, std::string_view local) {
    for (pugi::xml_node child : node.children()) {
        if (Is(child, ns, local)) return child;
    }
    return {};
}

pugi::xml_node ChildNamed(const pugi::xml_node& node, std::string_view local) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element && LocalName(child) == local) return child;
    }
    return {};
}

pugi::xml_node FirstElement(const pugi::xml_node& node) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element) return child;
    }
    return {};
}

std::string TrimmedText(const pugi::xml_node& node) {
    std::string text = node.child_value();
    // child_value looks at children alone; text() also covers a node that is itself text.
    if (text.empty()) text = node.text().get();
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}
}  // namespace korvane::camsim
