#include "settings/Settings.h"

#include <string>
#include <system_error>
#include <vector>

#include "platform/SettingsFiles.h"
#include "settings/IniDocument.h"
#include "util/AsciiText.h"

namespace korvane::settings {

namespace settingsfiles = platform::settingsfiles;

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSystemSection = "SYSTEM";
constexpr std::string_view kLanguageKey = "LANGUAGE";
constexpr std::string_view kIpMatchSection = "IPMATCH";
constexpr std::string_view kUserKey = "USER";
constexpr std::string_view kDefaultUser = "admin";
constexpr std::string_view kSearchSection = "SEARCH";
constexpr std::string_view kPortKey = "PORT";
constexpr texts::LanguageIndex kSimplifiedChinese = 0;
constexpr texts::LanguageIndex kTraditionalChinese = 1;
constexpr texts::LanguageIndex kEnglish = 2;
constexpr texts::LanguageIndex kGerman = 3;
constexpr texts::LanguageIndex kOutOfRangeLanguage = kEnglish;

fs::path Resolved(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

bool IsInside(const fs::path& dir, const fs::path& folder) {
    const fs::path rel = Resolved(dir).lexically_relative(Resolved(folder));
    return !rel.empty() && *rel.begin() != "..";
}

using settingsfiles::ReadResult;

std::optional<std::string> ReadValue(const fs::path& iniPath, std::string_view section,
                                     std::string_view key) {
    std::string text;
    if (settingsfiles::Read(iniPath, text) != ReadResult::Ok) return std::nullopt;
    return IniDocument::Parse(text).Value(section, key);
}

bool WriteValue(const fs::path& iniPath, std::string_view section, std::string_view key,
                std::string_view value) {
    std::string text;
    // A file that cannot be read, or is not one we read, is left alone rather than replaced by one key.
    const ReadResult read = settingsfiles::Read(iniPath, text);
    if (read == ReadResult::Failed || read == ReadResult::Refused) return false;
    IniDocument doc = IniDocument::Parse(text);
    if (!doc.SetValue(section, key, value)) return false;
    return settingsfiles::Write(iniPath, doc.Serialize());
}

}  // namespace

fs::path SettingsPath(const fs::path& executableDir) {
    return SettingsPath(executableDir, ThisHost());
}

fs::path SettingsPath(const fs::path& executableDir, const SettingsHost& host) {
    if (!executableDir.empty()) {
        const fs::path beside = executableDir / "sys.ini";
        const bool marked = settingsfiles::Exists(beside) || settingsfiles::IsKorvaneBuildTree(executableDir);
        // A portable copy that cannot keep its settings (read-only media, another user's tree) uses
        // the user's folder.
        bool portable = marked && settingsfiles::IsWritableFolder(executableDir);
        if (portable && host.root) {
            for (const fs::path& folder : host.systemFolders) {
                if (IsInside(executableDir, folder)) portable = false;
            }
        }
        if (portable) return beside;
    }
    const fs::path config = settingsfiles::ConfigHome(host);
    if (config.empty()) return executableDir / "sys.ini";
    return config / "korvane" / "sys.ini";
}

bool CredentialFits(std::string_view text) {
    return text.size() <= kMaxCredentialBytes && text.find('\0') == text.npos;
}

texts::LanguageIndex LanguageOfLocale(std::string_view locale) {
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t cut = name.find_first_of("_-");
    const std::string_view language = name.substr(0, cut);
    const std::string_view territory = cut == name.npos ? std::string_view() : name.substr(cut + 1);
    using util::EqualsCaseless;
    if (EqualsCaseless(language, "zh")) {
        if (EqualsCaseless(territory, "CN") || EqualsCaseless(territory, "SG")) return kSimplifiedChinese;
        if (EqualsCaseless(territory, "TW") || EqualsCaseless(territory, "HK")) return kTraditionalChinese;
    }
    return EqualsCaseless(language, "de") ? kGerman : kEnglish;
}

texts::LanguageIndex LoadLanguageSetting(const fs::path& iniPath) {
    return LoadLanguageSetting(iniPath, LanguageOfLocale(settingsfiles::MessagesLocale()));
}

texts::LanguageIndex LoadLanguageSetting(const fs::path& iniPath, texts::LanguageIndex whenMissing) {
    const std::optional<std::string> value = ReadValue(iniPath, kSystemSection, kLanguageKey);
    if (!value) return whenMissing;
    const long long number = ProfileInteger(*value);
    if (number < 0 || number >= texts::kLanguageCount) return kOutOfRangeLanguage;
    return static_cast<texts::LanguageIndex>(number);
}

bool SaveLanguageSetting(const fs::path& iniPath, texts::LanguageIndex language) {
    return WriteValue(iniPath, kSystemSection, kLanguageKey, std::to_string(language));
}

std::string LoadIpMatchUser(const fs::path& iniPath) {
    std::optional<std::string> user = ReadValue(iniPath, kIpMatchSection, kUserKey);
    if (!user || !CredentialFits(*user)) return std::string(kDefaultUser);
    return std::move(*user);
}

bool SaveIpMatchUser(const fs::path& iniPath, const std::string& user) {
    if (!CredentialFits(user)) return false;
    return WriteValue(iniPath, kIpMatchSection, kUserKey, user);
}

std::optional<long long> LoadSearchPortBase(const fs::path& iniPath) {
    const std::optional<std::string> value = ReadValue(iniPath, kSearchSection, kPortKey);
    if (!value || value->empty() || value->size() > 5 ||
        value->find_first_not_of("0123456789") != value->npos) {
        return std::nullopt;
    }
    return std::stoll(*value);
}

}  // namespace korvane::settings
