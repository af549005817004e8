#include "settings/IniDocument.h"

#include <limits>

namespace korvane::settings {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::string_view StripQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

bool HasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

enum class LineKind { Other, Section, Entry };

struct Classified {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section name or key
    std::string_view value;  // entry value, trimmed and unquoted
};

Classified Classify(std::string_view text, bool first) {
    if (first && text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
    const std::string_view trimmed = Trim(text);
    if (!trimmed.empty() && trimmed.front() == '[') {
        std::string_view name = trimmed.substr(1);
        if (const auto close = name.find(']'); close != name.npos) name = name.substr(0, close);
        return {LineKind::Section, Trim(name), {}};
    }
    const auto eq = trimmed.find('=');
    if (eq == trimmed.npos) return {};
    const std::string_view key = Trim(trimmed.substr(0, eq));
    if (key.empty()) return {};
    return {LineKind::Entry, key, StripQuotes(Trim(trimmed.substr(eq + 1)))};
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument doc;
    bool newlineKnown = false;
    while (!text.empty()) {
        const auto lf = text.find('\n');
        Line line;
        if (lf == text.npos) {
            line.text = std::string(text);
            text = {};
        } else {
            std::string_view body = text.substr(0, lf);
            line.newline = "\n";
            if (!body.empty() && body.back() == '\r') {
                body.remove_suffix(1);
                line.newline = "\r\n";
            }
            line.text = std::string(body);
            text.remove_prefix(lf + 1);
            if (!newlineKnown) {
                doc.m_newline = line.newline;
                newlineKnown = true;
            }
        }
        doc.m_lines.push_back(std::move(line));
    }
    return doc;
}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const {
    bool inSection = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Classified c = Classify(m_lines[i].text, i == 0);
        if (c.kind == LineKind::Section) {
            inSection = EqualNoCase(c.name, section);
        } else if (c.kind == LineKind::Entry && inSection && EqualNoCase(c.name, key)) {
            return std::string(c.value);
        }
    }
    return std::nullopt;
}

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    if (section.empty() || key.empty() || HasLineBreakOrNul(section) || HasLineBreakOrNul(key) ||
        HasLineBreakOrNul(value) || section.find(']') != section.npos || key.find('=') != key.npos ||
        Trim(key) != key || Trim(section) != section || key.front() == '[') {
        return false;
    }
    std::string encoded(value);
    if (Trim(value) != value || StripQuotes(value) != value) encoded = '"' + encoded + '"';

    bool inSection = false;
    bool inFirstOccurrence = false;
    std::optional<std::size_t>
        insertAt;  // after the last entry (or the header) of the section's first occurrence
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Classified c = Classify(m_lines[i].text, i == 0);
        if (c.kind == LineKind::Section) {
            inSection = EqualNoCase(c.name, section);
            inFirstOccurrence = inSection && !insertAt;
            if (inFirstOccurrence) insertAt = i + 1;
        } else if (c.kind == LineKind::Entry && inSection) {
            if (EqualNoCase(c.name, key)) {
                std::string& text = m_lines[i].text;
                text = text.substr(0, text.find('=') + 1) + encoded;
                return true;
            }
            if (inFirstOccurrence) insertAt = i + 1;
        }
    }

    std::vector<Line> added;
    if (!insertAt) {
        if (!m_lines.empty() && !Trim(m_lines.back().text).empty()) added.push_back({"", m_newline});
        added.push_back({"[" + std::string(section) + "]", m_newline});
        insertAt = m_lines.size();
    }
    added.push_back({std::string(key) + "=" + encoded, m_newline});
    // A last line without a break of its own gets one before anything follows it.
    if (*insertAt > 0 && m_lines[*insertAt - 1].newline.empty()) m_lines[*insertAt - 1].newline = m_newline;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(*insertAt), added.begin(), added.end());
    return true;
}

std::string IniDocument::Serialize() const {
    std::string out;
    for (const Line& line : m_lines) {
        out += line.text;
        out += line.newline;
    }
    return out;
}

long long ProfileInteger(std::string_view value) {
    std::size_t i = 0;
    while (i < value.size() && (IsBlank(value[i]) || value[i] == '\n')) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    constexpr long long kMax = std::numeric_limits<long long>::max();
    long long result = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        const int digit = value[i] - '0';
        result = result > (kMax - digit) / 10 ? kMax : result * 10 + digit;
    }
    return negative ? -result : result;
}

}  // namespace korvane::settings
