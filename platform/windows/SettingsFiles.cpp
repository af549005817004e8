#include "platform/SettingsFiles.h"

#include <windows.h>

// After windows.h, whose types they use.
#include <shlobj.h>

#include <atomic>

#include "platform/windows/WideText.h"

namespace korvane::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxCacheBytes = 4u << 20;

class File {
public:
    explicit File(HANDLE handle) : m_handle(handle) {}
    ~File() {
        if (Valid()) CloseHandle(m_handle);
    }
    File(File&& other) noexcept : m_handle(other.m_handle) { other.m_handle = INVALID_HANDLE_VALUE; }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File& operator=(File&&) = delete;
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// A link or junction is not followed: one that someone put there never leads the program to a
// file of its maker's choosing.
File OpenPlain(const fs::path& path, settingsfiles::ReadResult& result, std::size_t cap) {
    File file(CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
        // A folder cannot be opened so; it is no settings file either.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            result = settingsfiles::ReadResult::Missing;
        } else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            result = settingsfiles::ReadResult::Refused;
        } else {
            result = settingsfiles::ReadResult::Failed;
        }
        return file;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    if (!GetFileInformationByHandle(file.Get(), &info) || !GetFileSizeEx(file.Get(), &size)) {
        result = settingsfiles::ReadResult::Failed;
        return File(INVALID_HANDLE_VALUE);
    }
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        GetFileType(file.Get()) != FILE_TYPE_DISK || static_cast<std::uint64_t>(size.QuadPart) > cap) {
        result = settingsfiles::ReadResult::Refused;
        return File(INVALID_HANDLE_VALUE);
    }
    result = settingsfiles::ReadResult::Ok;
    return file;
}

settingsfiles::ReadResult ReadAll(HANDLE file, std::size_t cap, std::string& out) {
    std::string text;
    char buffer[8192];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) return settingsfiles::ReadResult::Failed;
        if (n == 0) break;
        text.append(buffer, n);
        if (text.size() > cap) return settingsfiles::ReadResult::Refused;
    }
    out = std::move(text);
    return settingsfiles::ReadResult::Ok;
}

bool IsPlainFolder(const fs::path& dir) {
    const DWORD attributes = GetFileAttributesW(dir.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

fs::path KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    fs::path result;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path) result = fs::path(path);
    CoTaskMemFree(path);
    return result;
}

bool Elevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD length = 0;
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &length) &&
                          elevation.TokenIsElevated;
    CloseHandle(token);
    return elevated;
}

}  // namespace

namespace settingsfiles {

ReadResult Read(const fs::path& path, std::string& out) {
    ReadResult result = ReadResult::Failed;
    const File file = OpenPlain(path, result, kMaxSettingsBytes);
    if (result != ReadResult::Ok) return result;
    return ReadAll(file.Get(), kMaxSettingsBytes, out);
}

bool Write(const fs::path& path, std::string_view contents) {
    const fs::path dir = path.parent_path();
    if (!IsPlainFolder(dir)) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (!IsPlainFolder(dir)) return false;
    }
    ReadResult existing = ReadResult::Failed;
    { const File old = OpenPlain(path, existing, kMaxSettingsBytes); }
    if (existing == ReadResult::Refused || existing == ReadResult::Failed) return false;

    static std::atomic<unsigned> counter{0};
    fs::path temp;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temp = dir / (L"." + path.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) +
                      L"-" + std::to_wstring(++counter));
        handle = CreateFileW(temp.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool written = true;
    while (written && !contents.empty()) {
        DWORD n = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1u << 20));
        written = WriteFile(handle, contents.data(), piece, &n, nullptr) && n > 0;
        contents.remove_prefix(n);
    }
    written = written && FlushFileBuffers(handle);
    CloseHandle(handle);
    if (!written || !MoveFileExW(temp.wstring().c_str(), path.wstring().c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.wstring().c_str());
        return false;
    }
    return true;
}

// %APPDATA%, the user's roaming application data.
fs::path ConfigHome(const SettingsHost&) {
    return KnownFolder(FOLDERID_RoamingAppData);
}

bool IsWritableFolder(const fs::path& dir) {
    if (!IsPlainFolder(dir)) return false;
    // Asked by trying: Windows' access rules have no cheap question for it.
    const fs::path probe = dir / Widen(".korvane-write-" + std::to_string(GetCurrentProcessId()));
    const HANDLE handle = CreateFileW(probe.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

bool Exists(const fs::path& path) {
    return GetFileAttributesW(path.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsKorvaneBuildTree(const fs::path& dir) {
    fs::path at = dir;
    for (int level = 0; level <= 2 && !at.empty(); ++level, at = at.parent_path()) {
        ReadResult result = ReadResult::Failed;
        const File cache = OpenPlain(at / "CMakeCache.txt", result, kMaxCacheBytes);
        if (result != ReadResult::Ok) {
            if (at == at.root_path()) break;
            continue;
        }
        std::string text;
        if (ReadAll(cache.Get(), kMaxCacheBytes, text) != ReadResult::Ok) return false;
        return CacheNamesKorvane(text);
    }
    return false;
}

// The language of Windows' own menus and dialogs for this user ("zh-TW").
std::string MessagesLocale() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID ui = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(ui, name, LOCALE_NAME_MAX_LENGTH, 0) <= 1) return {};
    return Narrow(name);
}

}  // namespace settingsfiles

SettingsHost ThisHost() {
    SettingsHost host;
    host.root = Elevated();
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_Windows}) {
        if (fs::path folder = KnownFolder(*id); !folder.empty())
            host.systemFolders.push_back(std::move(folder));
    }
    return host;
}

fs::path ExecutableDir() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return fs::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace korvane::platform
