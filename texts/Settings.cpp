#include "texts/Settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "texts/IniDocument.h"

namespace korvane::texts {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSystemSection = "SYSTEM";
constexpr std::string_view kLanguageKey = "LANGUAGE";
constexpr std::string_view kIpMatchSection = "IPMATCH";
constexpr std::string_view kUserKey = "USER";
constexpr std::string_view kDefaultUser = "admin";
constexpr LanguageIndex kMissingLanguage = 0;
constexpr LanguageIndex kOutOfRangeLanguage = 2;

bool IsWritableFolder(const fs::path& dir) {
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

fs::path AbsoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return fs::path(value);
}

fs::path ConfigHome() {
    if (fs::path xdg = AbsoluteFromEnv("XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
    fs::path home = AbsoluteFromEnv("HOME");
    if (home.empty()) {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && found->pw_dir[0] == '/') {
            home = found->pw_dir;
        }
    }
    if (home.empty()) return {};
    return home / ".config";
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWholeFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        return fs::exists(path, ec) || ec ? ReadResult::Failed : ReadResult::Missing;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return ReadResult::Failed;
    out = std::move(buffer).str();
    return ReadResult::Ok;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A temporary file in the same folder, renamed over the old file: a crash leaves either the old
// file or the new one, never a half-written one.
bool WriteFileAtomically(const fs::path& path, std::string_view contents) {
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return false;

    mode_t mode = 0644;
    if (struct stat st{}; ::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

    std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, contents) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::optional<std::string> ReadValue(const fs::path& iniPath, std::string_view section,
                                     std::string_view key) {
    std::string text;
    if (ReadWholeFile(iniPath, text) != ReadResult::Ok) return std::nullopt;
    return IniDocument::Parse(text).Value(section, key);
}

bool WriteValue(const fs::path& iniPath, std::string_view section, std::string_view key,
                std::string_view value) {
    std::string text;
    // A file that exists but cannot be read is left alone rather than replaced by one key.
    if (ReadWholeFile(iniPath, text) == ReadResult::Failed) return false;
    IniDocument doc = IniDocument::Parse(text);
    if (!doc.SetValue(section, key, value)) return false;
    return WriteFileAtomically(iniPath, doc.Serialize());
}

}  // namespace

fs::path SettingsPath(const fs::path& executableDir) {
    if (!executableDir.empty() && IsWritableFolder(executableDir)) return executableDir / "sys.ini";
    const fs::path config = ConfigHome();
    if (config.empty()) return executableDir / "sys.ini";
    return config / "korvane" / "sys.ini";
}

fs::path ExecutableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

bool CredentialFits(std::string_view text) {
    return text.size() <= kMaxCredentialBytes && text.find('\0') == text.npos;
}

LanguageIndex LoadLanguageSetting(const fs::path& iniPath) {
    const std::optional<std::string> value = ReadValue(iniPath, kSystemSection, kLanguageKey);
    if (!value) return kMissingLanguage;
    const long long number = ProfileInteger(*value);
    if (number < 0 || number >= kLanguageCount) return kOutOfRangeLanguage;
    return static_cast<LanguageIndex>(number);
}

bool SaveLanguageSetting(const fs::path& iniPath, LanguageIndex language) {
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

}  // namespace korvane::texts
