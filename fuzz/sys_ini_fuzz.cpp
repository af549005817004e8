// sys.ini as any editor, tool or broken disk may leave it: the document reader and writer, and the
// settings readers and writers on a real file. Writing one key keeps every other line as it was.
//
// Input: byte 0 picks the language to store, byte 1 the length of the user name that follows it,
// the rest is the file.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "texts/IniDocument.h"
#include "texts/Settings.h"

using namespace korvane;
namespace fs = std::filesystem;

namespace {

// The file lives on tmpfs where there is one: the writer syncs every file it stores.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                  ? fs::path("/dev/shm")
                                  : fs::temp_directory_path();
        std::string pattern = (base / "korvane-ini-fuzz-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

const fs::path& IniPath() {
    static ScratchFolder folder;
    static const fs::path path = folder.Path() / "sys.ini";
    return path;
}

void WriteFile(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    FUZZ_CHECK(out.good());
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    FUZZ_CHECK(in.good());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines with their line breaks; the last one may have none.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

std::string_view Break(std::string_view line) {
    if (line.ends_with("\r\n")) return "\r\n";
    if (line.ends_with('\n')) return "\n";
    return {};
}

// `after` is `before` with one line rewritten in place (same line break), or with up to three
// whole lines inserted at one place; a last line without a break may have gained one.
bool KeepsOtherLines(std::string_view before, std::string_view after) {
    const auto a = Lines(before);
    const auto b = Lines(after);
    if (a.size() == b.size()) {
        std::size_t changed = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i]) continue;
            ++changed;
            if (Break(a[i]) != Break(b[i])) return false;
        }
        return changed <= 1;
    }
    if (b.size() < a.size() || b.size() - a.size() > 3) return false;
    const std::size_t added = b.size() - a.size();
    std::size_t k = 0;
    while (k < a.size() && a[k] == b[k]) ++k;
    if (k + 1 == a.size() && Break(a[k]).empty() &&
        (b[k] == std::string(a[k]) + "\n" || b[k] == std::string(a[k]) + "\r\n")) {
        ++k;
    }
    for (std::size_t i = k; i < k + added; ++i) {
        if (Break(b[i]).empty()) return false;
    }
    for (std::size_t i = k; i < a.size(); ++i) {
        if (a[i] != b[i + added]) return false;
    }
    return true;
}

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
};

Probes ProbesOf(std::string_view text) {
    Probes probes;
    for (std::string_view line : Lines(text)) {
        if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        line = TrimBlanks(line.substr(0, line.find('\n')));
        if (line.starts_with('[') && probes.sections.size() < 5) {
            probes.sections.emplace_back(TrimBlanks(line.substr(1, line.find(']') - 1)));
        } else if (const auto eq = line.find('='); eq != line.npos && probes.keys.size() < 5) {
            probes.keys.emplace_back(TrimBlanks(line.substr(0, eq)));
        }
    }
    return probes;
}

void CheckWrite(std::string_view before, std::string_view section, std::string_view key,
                std::string_view value, const Probes& probes) {
    const texts::IniDocument original = texts::IniDocument::Parse(before);
    texts::IniDocument doc = original;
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
    const texts::IniDocument reread = texts::IniDocument::Parse(after);
    FUZZ_CHECK(reread.Serialize() == after);
    FUZZ_CHECK(reread.Value(section, key) == std::string(value));
    for (const std::string& s : probes.sections) {
        for (const std::string& k : probes.keys) {
            if (SameName(s, section) && SameName(k, key)) continue;
            FUZZ_CHECK(reread.Value(s, k) == original.Value(s, k));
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

    FUZZ_CHECK(texts::IniDocument::Parse(file).Serialize() == file);
    const Probes probes = ProbesOf(file);
    CheckWrite(file, "SYSTEM", "LANGUAGE", std::to_string(language), probes);
    CheckWrite(file, "IPMATCH", "USER", user, probes);
    CheckWrite(file, probes.sections.back(), probes.keys.back(), user, probes);

    // The same on disk, through the settings readers and writers.
    const fs::path& path = IniPath();
    WriteFile(path, file);
    const texts::LanguageIndex loaded = texts::LoadLanguageSetting(path);
    FUZZ_CHECK(loaded >= 0 && loaded < texts::kLanguageCount);
    const std::string storedUser = texts::LoadIpMatchUser(path);
    FUZZ_CHECK(texts::CredentialFits(storedUser));

    FUZZ_CHECK(texts::SaveLanguageSetting(path, language));
    texts::IniDocument expected = texts::IniDocument::Parse(file);
    FUZZ_CHECK(expected.SetValue("SYSTEM", "LANGUAGE", std::to_string(language)));
    const std::string withLanguage = ReadFile(path);
    FUZZ_CHECK(withLanguage == expected.Serialize());
    FUZZ_CHECK(texts::LoadLanguageSetting(path) == language);
    FUZZ_CHECK(texts::LoadIpMatchUser(path) == storedUser);

    const bool userFits = texts::CredentialFits(user) && user.find_first_of("\r\n") == user.npos;
    FUZZ_CHECK(texts::SaveIpMatchUser(path, user) == userFits);
    if (userFits) {
        FUZZ_CHECK(texts::LoadIpMatchUser(path) == user);
        FUZZ_CHECK(texts::LoadLanguageSetting(path) == language);
        FUZZ_CHECK(KeepsOtherLines(withLanguage, ReadFile(path)));
    } else {
        FUZZ_CHECK(ReadFile(path) == withLanguage);
    }
    return 0;
}
