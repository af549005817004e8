#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "tests/support/Environment.h"

namespace korvane::texts::testing {

// A fresh folder under $TMPDIR, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        std::error_code ec;
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("korvane-texts-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate, ec)) m_path = candidate;
        }
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::optional<std::string> ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives nullopt; an empty one gives an empty string.
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        testsupport::SetEnvironment(name, value);
    }
    ~ScopedEnv() { testsupport::SetEnvironment(m_name, m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace korvane::texts::testing
