#include "platform/SettingsFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

namespace korvane::platform {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 16;
constexpr std::size_t kMaxCacheBytes = 4u << 20;

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    bool Valid() const { return m_fd >= 0; }

private:
    void Reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    int m_fd;
};

// A link is followed only when its owner is root or the effective user: a link that someone else
// put into a path never leads root (or anyone) to a file of its maker's choosing.
bool TrustedLink(int dirFd, const std::string& name, std::string& target) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return false;
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) return false;
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlinkat(dirFd, name.c_str(), buffer.data(), buffer.size() - 1);
    if (n <= 0) return false;
    target.assign(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

struct Walker {
    bool create = false;
    int links = 0;
    // The file's own name was a link: a link that points nowhere is not followed into making a file.
    bool fileWasLink = false;

    Fd Start(const fs::path& path) const {
        return Fd(::open(path.is_absolute() ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }

    // `dir` becomes the folder `path` names, walked from `dir`; false when it cannot be.
    bool Into(Fd& dir, const fs::path& path) {
        if (path.is_absolute()) dir = Fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (const fs::path& part : path.relative_path()) {
            const std::string name = part.string();
            if (name.empty() || name == ".") continue;
            if (!Step(dir, name)) return false;
        }
        return dir.Valid();
    }

    bool Step(Fd& dir, const std::string& name) {
        Fd next(::openat(dir.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid() && errno == ENOENT && create && name != "..") {
            // Never a folder in someone else's folder (root in a user's home, say).
            struct stat st {};
            if (::fstat(dir.Get(), &st) != 0 || st.st_uid != ::geteuid()) return false;
            if (::mkdirat(dir.Get(), name.c_str(), 0700) != 0 && errno != EEXIST) return false;
            next = Fd(::openat(dir.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        } else if (!next.Valid() && (errno == ELOOP || errno == ENOTDIR)) {
            std::string target;
            if (++links > kMaxLinks || !TrustedLink(dir.Get(), name, target)) return false;
            Fd from(::dup(dir.Get()));
            if (!Into(from, target)) return false;
            next = std::move(from);
        }
        if (!next.Valid()) return false;
        dir = std::move(next);
        return true;
    }

    // The folder that holds the file, and the file's own name, the file's links resolved the same way.
    bool Parent(const fs::path& path, Fd& dir, std::string& name) {
        dir = Start(path);
        if (!Into(dir, path.parent_path())) return false;
        name = path.filename().string();
        for (std::string target; TrustedLink(dir.Get(), name, target);) {
            if (++links > kMaxLinks) return false;
            fileWasLink = true;
            const fs::path next(target);
            if (!Into(dir, next.parent_path())) return false;
            name = next.filename().string();
            if (name.empty()) return false;
        }
        return !name.empty() && name != "." && name != "..";
    }
};

// A regular file of the effective user's, opened without following a link and without waiting.
Fd OpenOwnFile(int dirFd, const std::string& name, settingsfiles::ReadResult& result, struct stat& st) {
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        result = errno == ENOENT  ? settingsfiles::ReadResult::Missing
                 : errno == ELOOP ? settingsfiles::ReadResult::Refused
                                  : settingsfiles::ReadResult::Failed;
        return fd;
    }
    if (::fstat(fd.Get(), &st) != 0) {
        result = settingsfiles::ReadResult::Failed;
        return Fd();
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        result = settingsfiles::ReadResult::Refused;
        return Fd();
    }
    result = settingsfiles::ReadResult::Ok;
    return fd;
}

settingsfiles::ReadResult ReadAll(int fd, std::size_t cap, std::string& out) {
    std::string text;
    std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return settingsfiles::ReadResult::Failed;
        if (n == 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(n));
        if (text.size() > cap) return settingsfiles::ReadResult::Refused;  // grew since its size was read
    }
    out = std::move(text);
    return settingsfiles::ReadResult::Ok;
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

fs::path PasswordHome() {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

// The folder and every one above it that exists belong to the effective user (root, where this
// matters), and none of them may be written by anyone else (a sticky folder such as /tmp may: no one
// else can replace what the user has there).
bool OwnersAlone(const fs::path& path) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return false;
    fs::path at;
    for (const fs::path& part : real) {
        at /= part;
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) return errno == ENOENT;
        if ((st.st_uid != 0 && st.st_uid != ::geteuid()) ||
            ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)))
            return false;
    }
    return true;
}

// True when uid 0 here is an ordinary user outside (an unprivileged user namespace, as the
// development lab makes for an ordinary user): such a "root" is that user and keeps its files where
// that user keeps them; real root's folders are not even its own here.
bool RootOfOwnUserNamespaceOnly() {
    std::ifstream map("/proc/self/uid_map");
    long inside = -1, outside = -1, count = 0;
    while (map >> inside >> outside >> count) {
        if (inside == 0 && outside == 0) return false;
    }
    return true;
}

fs::path AbsoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return fs::path(value);
}

}  // namespace

namespace settingsfiles {

ReadResult Read(const fs::path& path, std::string& out) {
    Walker walker;
    Fd dir;
    std::string name;
    if (!walker.Parent(path, dir, name)) return ReadResult::Missing;
    ReadResult result = ReadResult::Failed;
    struct stat st {};
    const Fd fd = OpenOwnFile(dir.Get(), name, result, st);
    if (result != ReadResult::Ok) return result;
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxSettingsBytes) return ReadResult::Refused;
    return ReadAll(fd.Get(), kMaxSettingsBytes, out);
}

bool Write(const fs::path& path, std::string_view contents) {
    Walker walker;
    walker.create = true;
    Fd dir;
    std::string name;
    if (!walker.Parent(path, dir, name)) return false;

    std::optional<mode_t> mode;
    ReadResult existing = ReadResult::Failed;
    struct stat st {};
    if (OpenOwnFile(dir.Get(), name, existing, st).Valid()) mode = st.st_mode & 07777;
    // Only the user's own file is replaced; a new one is made only in the user's own folder.
    if (existing == ReadResult::Refused || existing == ReadResult::Failed) return false;
    if (existing == ReadResult::Missing && walker.fileWasLink) return false;
    struct stat folder {};
    if (::fstat(dir.Get(), &folder) != 0 || folder.st_uid != ::geteuid()) return false;

    // A new file gets 0666 less the umask, as any file the user creates; an existing one keeps its mode.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    Fd fd;
    for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
        temp = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        fd =
            Fd(::openat(dir.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.Valid() && errno != EEXIST) return false;
    }
    if (!fd.Valid()) return false;
    const bool written =
        (!mode || ::fchmod(fd.Get(), *mode) == 0) && WriteAll(fd.Get(), contents) && ::fsync(fd.Get()) == 0;
    const bool closed = ::close(fd.Release()) == 0;
    if (!written || !closed || ::renameat(dir.Get(), temp.c_str(), dir.Get(), name.c_str()) != 0) {
        ::unlinkat(dir.Get(), temp.c_str(), 0);
        return false;
    }
    ::fsync(dir.Get());
    return true;
}

fs::path ConfigHome(const SettingsHost& host) {
    if (host.root) {
        // HOME and XDG_CONFIG_HOME count only where no one but root can change a thing.
        if (fs::path xdg = AbsoluteFromEnv("XDG_CONFIG_HOME"); !xdg.empty() && OwnersAlone(xdg)) return xdg;
        if (fs::path home = AbsoluteFromEnv("HOME"); !home.empty() && OwnersAlone(home))
            return home / ".config";
        const fs::path home = host.rootHome.empty() ? PasswordHome() : host.rootHome;
        return home.empty() ? fs::path() : home / ".config";
    }
    if (fs::path xdg = AbsoluteFromEnv("XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
    fs::path home = AbsoluteFromEnv("HOME");
    if (home.empty()) home = PasswordHome();
    if (home.empty()) return {};
    return home / ".config";
}

bool IsWritableFolder(const fs::path& dir) {
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool Exists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsKorvaneBuildTree(const fs::path& dir) {
    // The programs of a build tree lie at most two levels below it (app/cli, tests/texts).
    fs::path at = dir;
    for (int level = 0; level <= 2 && !at.empty(); ++level, at = at.parent_path()) {
        const Fd fd(::open((at / "CMakeCache.txt").c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            static_cast<std::uintmax_t>(st.st_size) > kMaxCacheBytes) {
            if (at == at.root_path()) break;
            continue;
        }
        std::string text;
        if (ReadAll(fd.Get(), kMaxCacheBytes, text) != ReadResult::Ok) return false;
        return CacheNamesKorvane(text);
    }
    return false;
}

std::string MessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return {};
}

}  // namespace settingsfiles

SettingsHost ThisHost() {
    SettingsHost host;
    host.root = ::geteuid() == 0 && !RootOfOwnUserNamespaceOnly();
    for (const char* folder :
         {"/usr/bin", "/usr/sbin", "/usr/lib", "/usr/lib32", "/usr/lib64", "/usr/libx32", "/usr/libexec",
          "/usr/games", "/usr/local/bin", "/usr/local/sbin", "/usr/local/lib", "/usr/local/libexec",
          "/usr/local/games", "/bin", "/sbin", "/lib", "/lib64", "/opt", "/snap"}) {
        host.systemFolders.emplace_back(folder);
    }
    return host;
}

fs::path ExecutableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

}  // namespace korvane::platform
