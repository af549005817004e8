// sys.ini as any editor, tool or broken disk may leave it, in memory: the document reader and
// writer. Writing one key keeps every other line, and every other value, as it was.
//
// Input: byte 0 picks the language to store, byte 1 the length of the user name that follows it,
// the rest is the file (the same layout as settings_file_fuzz).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/IniLines.h"
#include "settings/IniDocument.h"
#include "texts/UiTexts.h"

using namespace korvane;
using fuzz::KeepsOtherLines;
using fuzz::Lines;

namespace {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// Section and key names to look up before and after a write: the settings' own, and a few that
// the file seems to hold.
struct Probes {
    std::vector<std::string> sections{"SYSTEM", "IPMATCH"};
    std::vector<std::string> keys{"LANGUAGE", "USER"};
    std::vector<std::optional<std::string>> values;  // before any write, sections times keys
};

Probes ProbesOf(std::string_view text) {
    Probes probes;
    for (std::string_view line : Lines(text)) {
        if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        line = TrimBlanks(line.substr(0, line.find('\n')));
        if (line.starts_with('[') && probes.sections.size() < 4) {
            probes.sections.emplace_back(TrimBlanks(line.substr(1, line.find(']') - 1)));
        } else if (const auto eq = line.find('='); eq != line.npos && probes.keys.size() < 4) {
            probes.keys.emplace_back(TrimBlanks(line.substr(0, eq)));
        }
    }
    const settings::IniDocument doc = settings::IniDocument::Parse(text);
    for (const std::string& section : probes.sections) {
        for (const std::string& key : probes.keys) probes.values.push_back(doc.Value(section, key));
    }
    return probes;
}

void CheckWrite(std::string_view before, std::string_view section, std::string_view key,
                std::string_view value, const Probes& probes) {
    settings::IniDocument doc = settings::IniDocument::Parse(before);
    const bool writable =
        value.find_first_of(std::string_view("\r\n\0", 3)) == value.npos && !section.empty() &&
        !key.empty() && section.find_first_of(std::string_view("\r\n\0]", 4)) == section.npos &&
        key.find_first_of(std::string_view("\r\n\0=", 4)) == key.npos && key.front() != '[' &&
        TrimBlanks(key) == key && TrimBlanks(section) == section && key.find_first_of("\v\f") == key.npos &&
        section.find_first_of("\v\f") == section.npos;
    const bool written = doc.SetValue(section, key, value);
    // The writer may refuse more names than this list (names with other blanks at their ends),
    // never fewer, and never a value without a line break or NUL.
    if (writable) FUZZ_CHECK(written);
    const std::string after = doc.Serialize();
    if (!written) {
        FUZZ_CHECK(after == before);
        return;
    }
    FUZZ_CHECK(doc.Value(section, key) == std::string(value));
    FUZZ_CHECK(KeepsOtherLines(before, after));
    const settings::IniDocument reread = settings::IniDocument::Parse(after);
    FUZZ_CHECK(reread.Serialize() == after);
    FUZZ_CHECK(reread.Value(section, key) == std::string(value));
    std::size_t probe = 0;
    for (const std::string& s : probes.sections) {
        for (const std::string& k : probes.keys) {
            const std::optional<std::string>& unchanged = probes.values[probe++];
            if (SameName(s, section) && SameName(k, key)) continue;
            FUZZ_CHECK(reread.Value(s, k) == unchanged);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const texts::LanguageIndex language = data[0] % texts::kLanguageCount;
    const std::size_t userSize = std::min<std::size_t>(data[1], size - 2);
    const std::string user(reinterpret_cast<const char*>(data) + 2, userSize);
    const std::string_view file(reinterpret_cast<const char*>(data) + 2 + userSize, size - 2 - userSize);

    FUZZ_CHECK(settings::IniDocument::Parse(file).Serialize() == file);
    const Probes probes = ProbesOf(file);
    CheckWrite(file, "SYSTEM", "LANGUAGE", std::to_string(language), probes);
    CheckWrite(file, "IPMATCH", "USER", user, probes);
    CheckWrite(file, probes.sections.back(), probes.keys.back(), user, probes);
    return 0;
}
