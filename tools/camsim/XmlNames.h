#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "protocols/onvif/SoapXml.h"

namespace korvane::camsim {

// Namespace-aware reading on top of pugixml, which knows only qualified names.
std::string_view LocalName(const pugi::xml_node& node);
// The namespace URI bound to `prefix` ("" for the default namespace) where `node` stands.
std::string_view ResolvePrefix(const pugi::xml_node& node, std::string_view prefix);
std::string_view NamespaceOf(const pugi::xml_node& node);
bool Is(const pugi::xml_node& node, std::string_view ns, std::string_view local);
// The first child element with that namespace and local name, or an empty node.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view ns, std::string_view local);
// The first child element with that local name in any namespace, or an empty node.
pugi::xml_node ChildNamed(const pugi::xml_node& node, std::string_view local);
// The first element child, skipping text and comments.
pugi::xml_node FirstElement(const pugi::xml_node& node);
// Its text with surrounding whitespace removed.
std::string TrimmedText(const pugi::xml_node& node);

using onvif::XmlEscape;

}  // namespace korvane::camsim
