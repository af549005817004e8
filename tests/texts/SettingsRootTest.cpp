// Root (sudo -E, pkexec) with a user's HOME, and what a build tree may hold: the settings never
// follow a user's file, never leave root's files in a user's home, and never wait on a FIFO.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "settings/Settings.h"
#include "tests/texts/TempFolder.h"

namespace korvane::texts {
namespace {

namespace fs = std::filesystem;
using settings::SettingsPath;
using testing::ReadText;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::WriteText;

// The lab's ordinary user, or a uid that no one has.
uid_t UserId() {
    const char* name = std::getenv("KORVANE_LAB_USER");
    const passwd* user = ::getpwnam(name ? name : "korvane-lab");
    return user ? user->pw_uid : 54321;
}

void GiveToUser(const fs::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), UserId(), UserId()), 0) << path;
}

class RootWithAUsersHome : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_home);
        // Root of a user namespace (an ordinary user's lab) cannot give files away.
        if (::geteuid() != 0 || ::lchown(m_home.c_str(), UserId(), UserId()) != 0)
            GTEST_SKIP() << "needs root";
        fs::permissions(m_folder.Path(), fs::perms::owner_all | fs::perms::others_exec);
    }

    TempFolder m_folder;
    fs::path m_home = m_folder.Path() / "home" / "bob";
    ScopedEnv m_homeEnv{"HOME", m_home.string()};
    ScopedEnv m_xdg{"XDG_CONFIG_HOME", std::nullopt};
    fs::path m_ini = m_home / ".config" / "korvane" / "sys.ini";
};

TEST_F(RootWithAUsersHome, RootsSettingsLiveInRootsOwnHome) {
    settings::SettingsHost root;
    root.root = true;
    root.rootHome = m_folder.Path() / "root";
    const fs::path own = m_folder.Path() / "root" / ".config" / "korvane" / "sys.ini";
    EXPECT_EQ(SettingsPath({}, root), own) << "the user's HOME does not count";
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", (m_home / ".config").string());
        EXPECT_EQ(SettingsPath({}, root), own) << "nor an XDG_CONFIG_HOME in it";
    }
    // Root's own folders count (a test's below /tmp, whose sticky bit keeps them root's).
    ScopedEnv xdg("XDG_CONFIG_HOME", (m_folder.Path() / "config").string());
    EXPECT_EQ(SettingsPath({}, root), m_folder.Path() / "config" / "korvane" / "sys.ini");
}

TEST_F(RootWithAUsersHome, AUsersLinkIsNotFollowedToRootsFile) {
    fs::create_directories(m_ini.parent_path());
    GiveToUser(m_home / ".config");
    GiveToUser(m_ini.parent_path());
    const fs::path secret = m_folder.Path() / "secret.ini";
    WriteText(secret, "[SYSTEM]\nLANGUAGE=3\n");
    ::chmod(secret.c_str(), 0600);
    fs::create_symlink(secret, m_ini);
    GiveToUser(m_ini);

    EXPECT_EQ(settings::LoadLanguageSetting(m_ini, 0), 0) << "not read through the user's link";
    EXPECT_FALSE(settings::SaveIpMatchUser(m_ini, "bob"));
    EXPECT_EQ(ReadText(secret), "[SYSTEM]\nLANGUAGE=3\n");
    EXPECT_TRUE(fs::is_symlink(m_ini));

    // A folder link of the user's leads nowhere either.
    fs::remove(m_ini);
    fs::remove(m_ini.parent_path());
    fs::create_directory_symlink(m_folder.Path(), m_ini.parent_path());
    GiveToUser(m_ini.parent_path());
    EXPECT_FALSE(settings::SaveLanguageSetting(m_ini, 1));
    EXPECT_FALSE(fs::exists(m_folder.Path() / "sys.ini"));
}

TEST_F(RootWithAUsersHome, NoFolderOrFileIsMadeInTheUsersHome) {
    EXPECT_FALSE(settings::SaveIpMatchUser(m_ini, "bob"));
    EXPECT_FALSE(fs::exists(m_home / ".config")) << "no root-owned folder left behind";
}

TEST_F(RootWithAUsersHome, TheUsersOwnFileIsNeitherReadNorReplaced) {
    fs::create_directories(m_ini.parent_path());
    WriteText(m_ini, "[SYSTEM]\nLANGUAGE=3\n");
    for (const fs::path& p : {m_home / ".config", m_ini.parent_path(), m_ini}) GiveToUser(p);
    EXPECT_EQ(settings::LoadLanguageSetting(m_ini, 0), 0);
    EXPECT_EQ(settings::LoadIpMatchUser(m_ini), "admin");
    EXPECT_FALSE(settings::SaveLanguageSetting(m_ini, 1));
    EXPECT_EQ(ReadText(m_ini), "[SYSTEM]\nLANGUAGE=3\n");
    struct stat st {};
    ASSERT_EQ(::stat(m_ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, UserId());
}

// Any user: a FIFO where the build tree's cache would be is not opened for reading (which would wait
// for a writer), and only the levels a build tree's programs sit at are looked at.
TEST(BuildTreeCheck, AFifoDoesNotBlockAndOnlyTheKnownLevelsCount) {
    TempFolder folder;
    ScopedEnv xdg("XDG_CONFIG_HOME", (folder.Path() / "config").string());
    const fs::path config = folder.Path() / "config" / "korvane" / "sys.ini";
    const fs::path exeDir = folder.Path() / "tree" / "app" / "cli";
    fs::create_directories(exeDir);
    ASSERT_EQ(::mkfifo((folder.Path() / "tree" / "CMakeCache.txt").c_str(), 0600), 0);
    EXPECT_EQ(SettingsPath(exeDir, settings::SettingsHost{}), config);

    fs::remove(folder.Path() / "tree" / "CMakeCache.txt");
    WriteText(folder.Path() / "tree" / "CMakeCache.txt", "CMAKE_PROJECT_NAME:STATIC=korvane\n");
    EXPECT_EQ(SettingsPath(exeDir, settings::SettingsHost{}), exeDir / "sys.ini");
    const fs::path deeper = exeDir / "sub";
    fs::create_directories(deeper);
    EXPECT_EQ(SettingsPath(deeper, settings::SettingsHost{}), config)
        << "three levels down is not a build tree's program";
}

}  // namespace
}  // namespace korvane::texts
