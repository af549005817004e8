#include "protocols/onvif/SoapXml.h"

#include <utility>

#include "util/AsciiText.h"

namespace korvane::onvif {
namespace {

bool WithinLimits(const pugi::xml_document& doc) {
    std::vector<std::pair<pugi::xml_node, std::size_t>> stack;
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling())
        stack.emplace_back(child, 1);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > kMaxXmlDepth) return false;
        std::size_t attributes = 0;
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            if (++attributes > kMaxXmlAttributesPerElement) return false;
        }
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            stack.emplace_back(child, depth + 1);
        }
    }
    return true;
}

constexpr bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::pair<std::string_view, std::string_view> SplitQName(std::string_view name) {
    const auto colon = name.find(':');
    if (colon == std::string_view::npos) return {{}, name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

}  // namespace

bool ParseUntrustedXml(std::string_view text, std::size_t maxSize, pugi::xml_document& doc) {
    doc.reset();
    if (text.size() > maxSize) return false;
    if (util::ContainsCaseless(text, "<!doctype") || util::ContainsCaseless(text, "<!entity")) return false;
    // parse_default leaves out parse_doctype; only the five predefined and numeric references are
    // replaced. An embedded zero byte ends nothing early: pugixml is given the length.
    const pugi::xml_parse_result result =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result || !doc.document_element() || !WithinLimits(doc)) {
        doc.reset();
        return false;
    }
    return true;
}

std::string ResolvePrefix(pugi::xml_node scope, std::string_view prefix) {
    if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
    std::string attribute = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (pugi::xml_node node = scope; node && node.type() == pugi::node_element; node = node.parent()) {
        if (const pugi::xml_attribute a = node.attribute(attribute.c_str())) return a.value();
    }
    return {};
}

std::string_view LocalName(std::string_view qualifiedName) {
    return SplitQName(qualifiedName).second;
}

bool IsElement(pugi::xml_node node, std::string_view ns, std::string_view local) {
    if (node.type() != pugi::node_element) return false;
    const auto [prefix, name] = SplitQName(node.name());
    return name == local && ResolvePrefix(node, prefix) == ns;
}

pugi::xml_node FirstChild(pugi::xml_node parent, std::string_view ns, std::string_view local) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (IsElement(child, ns, local)) return child;
    }
    return {};
}

std::vector<pugi::xml_node> Children(pugi::xml_node parent, std::string_view ns, std::string_view local,
                                     std::size_t limit) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node child = parent.first_child(); child && out.size() < limit;
         child = child.next_sibling()) {
        if (IsElement(child, ns, local)) out.push_back(child);
    }
    return out;
}

std::string_view Text(pugi::xml_node node) {
    return Trim(node.child_value());
}

bool TextNamesQName(pugi::xml_node node, std::string_view ns, std::string_view local) {
    const auto [prefix, name] = SplitQName(Text(node));
    return name == local && ResolvePrefix(node, prefix) == ns;
}

pugi::xml_node SoapBody(const pugi::xml_document& doc) {
    const pugi::xml_node envelope = doc.document_element();
    if (!IsElement(envelope, kSoap12Namespace, "Envelope")) return {};
    return FirstChild(envelope, kSoap12Namespace, "Body");
}

namespace {

template <typename Out>
void Escape(Out& out, std::string_view text) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view entity;
        switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = "&quot;";
                break;
            case '\'':
                entity = "&apos;";
                break;
            default:
                continue;
        }
        out.append(text.substr(plain, i - plain));
        out.append(entity);
        plain = i + 1;
    }
    out.append(text.substr(plain));
}

// SecretText's spelling of append.
struct SecretOut {
    util::SecretText& text;
    void append(std::string_view piece) { text.Append(piece); }
};

}  // namespace

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Escape(out, text);
    return out;
}

void AppendXmlEscaped(util::SecretText& out, std::string_view text) {
    SecretOut into{out};
    Escape(into, text);
}

}  // namespace korvane::onvif
