#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "util/SecretText.h"

namespace korvane::onvif {

inline constexpr const char* kSoap12Namespace = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::size_t kMaxXmlDepth = 40;
inline constexpr std::size_t kMaxXmlAttributesPerElement = 128;

// Reading SOAP from the network: namespaces resolved through the xmlns declarations in scope, so
// that any prefix (or a default namespace) works. All of it: any thread, one document per thread.

// Parses `text` into `doc`. False for anything longer than `maxSize`, a document type or entity
// declaration anywhere, a syntax error, nesting deeper than kMaxXmlDepth or an element with more
// than kMaxXmlAttributesPerElement attributes. Nothing is fetched and no entity is expanded.
bool ParseUntrustedXml(std::string_view text, std::size_t maxSize, pugi::xml_document& doc);

// The namespace URI that `prefix` ("" for the default namespace) stands for at `scope`; empty when
// it is not declared.
std::string ResolvePrefix(pugi::xml_node scope, std::string_view prefix);
std::string_view LocalName(std::string_view qualifiedName);
bool IsElement(pugi::xml_node node, std::string_view ns, std::string_view local);
pugi::xml_node FirstChild(pugi::xml_node parent, std::string_view ns, std::string_view local);
// At most `limit` matching children, in document order.
std::vector<pugi::xml_node> Children(pugi::xml_node parent, std::string_view ns, std::string_view local,
                                     std::size_t limit);
// The element's text without surrounding XML white space; empty when it has none.
std::string_view Text(pugi::xml_node node);
// True when the element's text is a QName that names {ns}local in the element's scope.
bool TextNamesQName(pugi::xml_node node, std::string_view ns, std::string_view local);

// The SOAP 1.2 Body of a parsed envelope; an empty node when the document is not one.
pugi::xml_node SoapBody(const pugi::xml_document& doc);

// `text` with &, <, >, " and ' replaced by their entity references.
std::string XmlEscape(std::string_view text);
// The same onto a secret (a password), with no copy of it outside wiped memory.
void AppendXmlEscaped(util::SecretText& out, std::string_view text);

}  // namespace korvane::onvif
