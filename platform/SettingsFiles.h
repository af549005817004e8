#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Where the settings file may live and how it is read and written, on this platform.
namespace korvane::platform {

// What the choice of the settings' place depends on besides the program's folder, so that it can
// be given (tests) or read.
struct SettingsHost {
    bool root = false;
    // Folders (and everything below them) where packages put programs.
    std::vector<std::filesystem::path> systemFolders;
    // Root's home when HOME and XDG_CONFIG_HOME name a folder others can change (sudo -E with a
    // user's HOME); empty: the password database's entry of the effective user.
    std::filesystem::path rootHome;
};
SettingsHost ThisHost();

// The folder of the running executable; empty when it cannot be read.
std::filesystem::path ExecutableDir();

// The settings file is read only when it is a regular file of the effective user's (a link of the
// user's or root's to one counts) of at most this size; anything else gives the defaults and is
// never overwritten.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

namespace settingsfiles {

enum class ReadResult { Ok, Missing, Refused, Failed };

// The folders of `path` are walked one by one without following a link that is not the effective
// user's or root's; the file must be a regular file of the effective user of at most
// kMaxSettingsBytes, or it is Refused.
ReadResult Read(const std::filesystem::path& path, std::string& out);
// The same walk; missing folders are made only inside a folder of the effective user's. The new
// contents go to a temporary file in the same folder that is renamed over the old one.
bool Write(const std::filesystem::path& path, std::string_view contents);

// The folder the settings live in below: XDG_CONFIG_HOME, then HOME/.config, then the password
// database's home/.config. For root the first two count only when root alone can change the folder
// they name and every one above it (under sudo -E they may be a user's): otherwise its home from the
// password database. Empty when none is known.
std::filesystem::path ConfigHome(const SettingsHost& host);

bool IsWritableFolder(const std::filesystem::path& dir);
// A sys.ini (or a link named so) stands there.
bool Exists(const std::filesystem::path& path);
// The program runs from a configured korvane build tree: a CMakeCache.txt of the effective user's
// at the folder or one or two levels above it names the project.
bool IsKorvaneBuildTree(const std::filesystem::path& dir);
// A CMakeCache.txt's text names the korvane project (its lines may end in CR LF).
bool CacheNamesKorvane(std::string_view cache);

// The locale the user's messages are in: LC_ALL, then LC_MESSAGES, then LANG, the first one set and
// not empty, as the C library orders them; empty when none is.
std::string MessagesLocale();

}  // namespace settingsfiles

}  // namespace korvane::platform
