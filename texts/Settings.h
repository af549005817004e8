#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "texts/UiTexts.h"

namespace korvane::texts {

// sys.ini beside the executable when that folder is writable, otherwise
// $XDG_CONFIG_HOME/korvane/sys.ini (default ~/.config/korvane/sys.ini).
std::filesystem::path SettingsPath(const std::filesystem::path& executableDir);
// The folder of the running executable (/proc/self/exe); empty when it cannot be read.
std::filesystem::path ExecutableDir();

// "SYSTEM"/"LANGUAGE": a missing file or key gives 0, a value outside 0..3 gives 2.
LanguageIndex LoadLanguageSetting(const std::filesystem::path& iniPath);
// Writes "SYSTEM"/"LANGUAGE" as "%d", creating file and section when missing and keeping every
// other section and key. False when the file cannot be written.
bool SaveLanguageSetting(const std::filesystem::path& iniPath, LanguageIndex language);

// "IPMATCH"/"USER", default "admin".
std::string LoadIpMatchUser(const std::filesystem::path& iniPath);
bool SaveIpMatchUser(const std::filesystem::path& iniPath, const std::string& user);

}  // namespace korvane::texts
