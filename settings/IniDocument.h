#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::settings {

// Ours, not an INI library: those rewrite the file, and this keeps foreign lines byte for byte.
// An INI file held as its lines, so that writing one value leaves every other byte of the file as
// it was. Sections and keys are found case-insensitively (ASCII), the first occurrence winning,
// like the classic private-profile functions; a value is read with surrounding blanks removed and
// one pair of matching quotes stripped.
class IniDocument {
public:
    static IniDocument Parse(std::string_view text);

    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Replaces the key's first occurrence in place, or adds it at the end of the section's first
    // occurrence, or adds the section at the end of the document. A value that would not read back
    // unchanged (surrounding blanks, surrounding quotes) is written in quotes. False, and nothing
    // changed, for a name or value that cannot be written as one line: a line break or NUL
    // anywhere, an empty name, "=" in a key, "]" in a section name, "[" opening a key.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);

    std::string Serialize() const;

private:
    struct Line {
        std::string text;     // without its line break
        std::string newline;  // "\n", "\r\n" or empty for a last line without one
    };

    std::vector<Line> m_lines;
    std::string m_newline = "\n";
};

// The integer at the start of a profile value as the classic profile reader takes it: blanks, an
// optional sign, then decimal digits up to the first other character; no digits gives 0. Values
// beyond the 64-bit range saturate.
long long ProfileInteger(std::string_view value);

}  // namespace korvane::settings
