// The settings readers and writers on a real sys.ini holding any bytes: what they read is always a
// usable setting, and what they write reads back while every other line stays as it was.
//
// Input: byte 0 picks the language to store, byte 1 the length of the user name that follows it,
// the rest is the file (the same layout as sys_ini_fuzz).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "fuzz/IniLines.h"
#include "settings/IniDocument.h"
#include "settings/Settings.h"
#include "texts/UiTexts.h"

using namespace korvane;
namespace fs = std::filesystem;

namespace {

// On tmpfs where there is one: the writer syncs every file it stores.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const texts::LanguageIndex language = data[0] % texts::kLanguageCount;
    const std::size_t userSize = std::min<std::size_t>(data[1], size - 2);
    const std::string user(reinterpret_cast<const char*>(data) + 2, userSize);
    const std::string_view file(reinterpret_cast<const char*>(data) + 2 + userSize, size - 2 - userSize);

    const fs::path& path = IniPath();
    WriteFile(path, file);
    const texts::LanguageIndex loaded = settings::LoadLanguageSetting(path);
    FUZZ_CHECK(loaded >= 0 && loaded < texts::kLanguageCount);
    const std::string storedUser = settings::LoadIpMatchUser(path);
    FUZZ_CHECK(settings::CredentialFits(storedUser));

    FUZZ_CHECK(settings::SaveLanguageSetting(path, language));
    settings::IniDocument expected = settings::IniDocument::Parse(file);
    FUZZ_CHECK(expected.SetValue("SYSTEM", "LANGUAGE", std::to_string(language)));
    const std::string withLanguage = ReadFile(path);
    FUZZ_CHECK(withLanguage == expected.Serialize());
    FUZZ_CHECK(fuzz::KeepsOtherLines(file, withLanguage));
    FUZZ_CHECK(settings::LoadLanguageSetting(path) == language);
    FUZZ_CHECK(settings::LoadIpMatchUser(path) == storedUser);

    const bool userFits = settings::CredentialFits(user) && user.find_first_of("\r\n") == user.npos;
    FUZZ_CHECK(settings::SaveIpMatchUser(path, user) == userFits);
    if (userFits) {
        FUZZ_CHECK(settings::LoadIpMatchUser(path) == user);
        FUZZ_CHECK(settings::LoadLanguageSetting(path) == language);
        FUZZ_CHECK(fuzz::KeepsOtherLines(withLanguage, ReadFile(path)));
    } else {
        FUZZ_CHECK(ReadFile(path) == withLanguage);
    }
    return 0;
}
