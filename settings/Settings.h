#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SettingsFiles.h"
#include "texts/UiTexts.h"

namespace korvane::settings {

// sys.ini beside the executable only for a portable copy in a folder it may write: a sys.ini is
// already there, or the program runs from a korvane build tree; never for root running from a system
// folder (an installed copy run with sudo must not write /usr/bin/sys.ini). Otherwise
// $XDG_CONFIG_HOME/korvane/sys.ini (default ~/.config/korvane/sys.ini); for root these only when
// no one but root can change the folders they name, else its own home's .config/korvane/sys.ini. The file is
// read and written only when it is the effective user's, through folders walked without following a link of
// anyone else's, and no folder is made in a folder that is not the effective user's.
std::filesystem::path SettingsPath(const std::filesystem::path& executableDir);

using platform::SettingsHost;
using platform::ThisHost;
std::filesystem::path SettingsPath(const std::filesystem::path& executableDir, const SettingsHost& host);

using platform::ExecutableDir;
using platform::kMaxSettingsBytes;

// The user name and the password that IP match sends fill 32-byte record fields with their
// terminator; longer input is refused, never cut.
inline constexpr std::size_t kMaxCredentialBytes = 31;
bool CredentialFits(std::string_view text);

// The language of a locale name (language[_TERRITORY][.codeset][@modifier]): Simplified Chinese for
// zh_CN and zh_SG, Traditional Chinese for zh_TW and zh_HK, German for de, else English.
texts::LanguageIndex LanguageOfLocale(std::string_view locale);

// "SYSTEM"/"LANGUAGE": a missing file or key gives `whenMissing`, a value outside 0..3 gives 2. A
// value that is not a plain number counts by its leading integer (none: 0).
texts::LanguageIndex LoadLanguageSetting(const std::filesystem::path& iniPath,
                                         texts::LanguageIndex whenMissing);
// Before a language was chosen: the language of the user's messages locale.
texts::LanguageIndex LoadLanguageSetting(const std::filesystem::path& iniPath);
// Writes "SYSTEM"/"LANGUAGE" as "%d", creating file and section when missing and keeping every
// other section and key. False when the file cannot be written.
bool SaveLanguageSetting(const std::filesystem::path& iniPath, texts::LanguageIndex language);

// "IPMATCH"/"USER", default "admin" (also for a stored name that does not fit).
std::string LoadIpMatchUser(const std::filesystem::path& iniPath);
// False, and nothing written, for a name that does not fit or holds a line break or NUL, or when
// the file cannot be written.
bool SaveIpMatchUser(const std::filesystem::path& iniPath, const std::string& user);

// "SEARCH"/"PORT": the base of the fixed search ports (DH slots base..base+4, MO_I base+5..base+9,
// ONVIF base+10..base+14); nullopt when the key is missing or not a plain number. Whether the number
// fits is the caller's to check.
std::optional<long long> LoadSearchPortBase(const std::filesystem::path& iniPath);

}  // namespace korvane::settings
