#include "texts/Settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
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
constexpr std::string_view kSearchSection = "SEARCH";
constexpr std::string_view kPortKey = "PORT";
constexpr LanguageIndex kMissingLanguage = 0;
constexpr LanguageIndex kOutOfRangeLanguage = 2;

bool IsWritableFolder(const fs::path& dir) {
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool IsRegularFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The nearest CMakeCache.txt at or above `dir` belongs to a configured korvane tree.
bool IsKorvaneBuildTree(const fs::path& dir) {
    for (fs::path at = dir; !at.empty(); at = at.parent_path()) {
        const fs::path cache = at / "CMakeCache.txt";
        if (IsRegularFile(cache)) {
            std::ifstream in(cache);
            for (std::string line; std::getline(in, line);) {
                if (line == "CMAKE_PROJECT_NAME:STATIC=korvane") return true;
            }
            return false;
        }
        if (at == at.root_path()) break;
    }
    return false;
}

// Resolves links in the part of the path that exists, so a folder reached through a link compares
// equal to its target; on an error only "." and ".." are folded, without asking the file system.
fs::path Resolved(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

// Compares whole path components, not characters: against /usr/bin, /usr/bin/x gives "x" and the
// folder itself ".", both inside, while /usr/binx gives "../binx" and is outside.
bool IsInside(const fs::path& dir, const fs::path& folder) {
    const fs::path rel = Resolved(dir).lexically_relative(Resolved(folder));
    return !rel.empty() && *rel.begin() != "..";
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

enum class ReadResult { Ok, Missing, Refused, Failed };

// Only a regular file of at most kMaxSettingsBytes is read: a FIFO would block the start and a link
// to a device could feed it without end.
ReadResult ReadWholeFile(const fs::path& path, std::string& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    if (!S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > kMaxSettingsBytes) {
        return ReadResult::Refused;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    ReadResult result = ReadResult::Ok;
    std::string text;
    if (::fstat(fd, &st) != 0) {
        result = ReadResult::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        result = ReadResult::Refused;  // swapped between the two looks
    } else {
        std::array<char, 8192> buffer{};
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result = ReadResult::Failed;
                break;
            }
            if (n == 0) break;
            text.append(buffer.data(), static_cast<std::size_t>(n));
            if (text.size() > kMaxSettingsBytes) {  // grew since the look at its size
                result = ReadResult::Refused;
                break;
            }
        }
    }
    ::close(fd);
    if (result == ReadResult::Ok) out = std::move(text);
    return result;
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

// A new file gets 0666 less the umask, as any file the user creates; an existing one keeps its mode.
int CreateTemporaryBeside(const fs::path& path, std::string& temp) {
    const std::string base = (path.parent_path() / ("." + path.filename().string() + ".")).string();
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = base + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A temporary file in the same folder, renamed over the old file: a crash leaves either the old
// file or the new one, never a half-written one.
bool WriteFileAtomically(const fs::path& path, std::string_view contents) {
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return false;

    std::optional<mode_t> mode;
    if (struct stat st{}; ::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

    std::string temp;
    const int fd = CreateTemporaryBeside(dir / path.filename(), temp);
    if (fd < 0) return false;
    const bool written = (!mode || ::fchmod(fd, *mode) == 0) && WriteAll(fd, contents) && ::fsync(fd) == 0;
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

// A link to the settings (kept with the user's other dotfiles, say) stays a link: the file it
// points to is replaced. A link that points nowhere is not followed into creating a file.
std::optional<fs::path> WriteTarget(const fs::path& iniPath) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(iniPath, ec))) return iniPath;
    fs::path target = fs::canonical(iniPath, ec);
    if (ec) return std::nullopt;
    return target;
}

std::optional<std::string> ReadValue(const fs::path& iniPath, std::string_view section,
                                     std::string_view key) {
    std::string text;
    if (ReadWholeFile(iniPath, text) != ReadResult::Ok) return std::nullopt;
    return IniDocument::Parse(text).Value(section, key);
}

bool WriteValue(const fs::path& iniPath, std::string_view section, std::string_view key,
                std::string_view value) {
    const std::optional<fs::path> target = WriteTarget(iniPath);
    if (!target) return false;
    std::string text;
    // A file that cannot be read, or is not one we read, is left alone rather than replaced by one key.
    const ReadResult read = ReadWholeFile(*target, text);
    if (read == ReadResult::Failed || read == ReadResult::Refused) return false;
    IniDocument doc = IniDocument::Parse(text);
    if (!doc.SetValue(section, key, value)) return false;
    return WriteFileAtomically(*target, doc.Serialize());
}

}  // namespace

SettingsHost ThisHost() {
    SettingsHost host;
    host.root = ::geteuid() == 0;
    for (const char* folder :
         {"/usr/bin", "/usr/sbin", "/usr/lib", "/usr/lib32", "/usr/lib64", "/usr/libx32", "/usr/libexec",
          "/usr/games", "/usr/local/bin", "/usr/local/sbin", "/usr/local/lib", "/usr/local/libexec",
          "/usr/local/games", "/bin", "/sbin", "/lib", "/lib64", "/opt", "/snap"}) {
        host.systemFolders.emplace_back(folder);
    }
    return host;
}

fs::path SettingsPath(const fs::path& executableDir) {
    return SettingsPath(executableDir, ThisHost());
}

fs::path SettingsPath(const fs::path& executableDir, const SettingsHost& host) {
    if (!executableDir.empty()) {
        const fs::path beside = executableDir / "sys.ini";
        std::error_code ec;
        const bool marked = fs::exists(fs::symlink_status(beside, ec)) || IsKorvaneBuildTree(executableDir);
        // A portable copy that cannot keep its settings (read-only media, another user's tree) uses
        // the user's folder.
        bool portable = marked && IsWritableFolder(executableDir);
        if (portable && host.root) {
            for (const fs::path& folder : host.systemFolders) {
                if (IsInside(executableDir, folder)) portable = false;
            }
        }
        if (portable) return beside;
    }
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
    // Checked while still a long long, so a huge number cannot wrap into the valid range in the
    // cast: 3 is kept, 4 and -1 both give 2.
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

std::optional<long long> LoadSearchPortBase(const fs::path& iniPath) {
    const std::optional<std::string> value = ReadValue(iniPath, kSearchSection, kPortKey);
    // Five digits at most keep stoll from overflowing, and the empty test keeps it from throwing,
    // since the digit search finds nothing wrong in an empty string. "00080" gives 80, "+80" gives
    // nullopt, and 99999 passes although it is no valid port.
    if (!value || value->empty() || value->size() > 5 ||
        value->find_first_not_of("0123456789") != value->npos) {
        return std::nullopt;
    }
    return std::stoll(*value);
}

}  // namespace korvane::texts
