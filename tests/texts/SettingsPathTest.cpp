// Where sys.ini lives, and which files in its place are read or written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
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

// Language 3 differs from the 0 of a file that is not read and from the 1 that the file tests
// save, so each result tells which of these happened.
const std::string kGerman = "[SYSTEM]\nLANGUAGE=3\n";

// What is on disk before the path is asked for: nothing, a sys.ini beside the program, a link of
// that name, or a CMakeCache.txt two folders above the program that names korvane or another
// project.
enum class Marker { None, SysIni, SysIniLink, KorvaneBuildTree, OtherBuildTree };
// Either sys.ini in the program's own folder, or korvane/sys.ini in the config folder.
enum class Expect { Beside, Config };

struct PlaceCase {
    const char* name;
    Marker marker;
    bool root;
    bool systemFolder;
    Expect expected;
};

// The executable sits in <tmp>/tree/app/cli; "system folder" makes <tmp>/tree/app one.
class SettingsPlace : public ::testing::TestWithParam<PlaceCase> {
protected:
    // Must stay the first member: the others are initialised in order of declaration and take
    // their paths from it.
    TempFolder m_folder;
    ScopedEnv m_xdg{"XDG_CONFIG_HOME", (m_folder.Path() / "config").string()};
    fs::path m_tree = m_folder.Path() / "tree";
    fs::path m_exeDir = m_tree / "app" / "cli";
};

TEST_P(SettingsPlace, IsBesideTheProgramOnlyForAPortableCopy) {
    const PlaceCase& c = GetParam();
    fs::create_directories(m_exeDir);
    switch (c.marker) {
        case Marker::None:
            break;
        case Marker::SysIni:
            WriteText(m_exeDir / "sys.ini", "[SYSTEM]\nLANGUAGE=3\n");
            break;
        case Marker::SysIniLink:
            fs::create_symlink(m_folder.Path() / "elsewhere.ini", m_exeDir / "sys.ini");
            break;
        case Marker::KorvaneBuildTree:
            WriteText(m_tree / "CMakeCache.txt", "# a cache\nCMAKE_PROJECT_NAME:STATIC=korvane\n");
            break;
        case Marker::OtherBuildTree:
            WriteText(m_tree / "CMakeCache.txt", "CMAKE_PROJECT_NAME:STATIC=korvane-other\n");
            break;
    }
    settings::SettingsHost host;
    host.root = c.root;
    host.systemFolders = {"/usr/bin", "/opt"};
    host.rootHome = m_folder.Path() / "root";
    if (c.systemFolder) host.systemFolders.push_back(m_tree / "app");
    // Root's own home, as when HOME and XDG_CONFIG_HOME are a user's.
    std::optional<ScopedEnv> noXdg, noHome;
    if (c.root) {
        noXdg.emplace("XDG_CONFIG_HOME", std::nullopt);
        noHome.emplace("HOME", std::nullopt);
    }
    const fs::path config = c.root ? host.rootHome / ".config" : m_folder.Path() / "config";
    const fs::path expected =
        c.expected == Expect::Beside ? m_exeDir / "sys.ini" : config / "korvane" / "sys.ini";
    EXPECT_EQ(SettingsPath(m_exeDir, host), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPlace,
    ::testing::Values(
        PlaceCase{"WritableFolderAlone", Marker::None, false, false, Expect::Config},
        PlaceCase{"PortableMarker", Marker::SysIni, false, false, Expect::Beside},
        PlaceCase{"PortableMarkerAsLink", Marker::SysIniLink, false, false, Expect::Beside},
        PlaceCase{"BuildTree", Marker::KorvaneBuildTree, false, false, Expect::Beside},
        PlaceCase{"AnotherProjectsBuildTree", Marker::OtherBuildTree, false, false, Expect::Config},
        PlaceCase{"RootInBuildTree", Marker::KorvaneBuildTree, true, false, Expect::Beside},
        PlaceCase{"RootWithPortableMarker", Marker::SysIni, true, false, Expect::Beside},
        PlaceCase{"RootInSystemFolderWithSysIni", Marker::SysIni, true, true, Expect::Config},
        PlaceCase{"RootInSystemFolderInBuildTree", Marker::KorvaneBuildTree, true, true, Expect::Config},
        PlaceCase{"RootInSystemFolderAlone", Marker::None, true, true, Expect::Config},
        PlaceCase{"UserInSystemFolderWithSysIni", Marker::SysIni, false, true, Expect::Beside}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return std::string(param.param.name); });

TEST(SettingsPlaceFacts, SystemFoldersAreMatchedThroughLinks) {
    TempFolder folder;
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    fs::create_directories(folder.Path() / "usr" / "bin");
    fs::create_directory_symlink(folder.Path() / "usr" / "bin", folder.Path() / "bin");
    WriteText(folder.Path() / "usr" / "bin" / "sys.ini", "");
    const settings::SettingsHost root{true, {folder.Path() / "bin"}, folder.Path() / "root"};
    EXPECT_EQ(SettingsPath(folder.Path() / "usr" / "bin", root),
              folder.Path() / "root" / ".config" / "korvane" / "sys.ini");
}

TEST(SettingsPlaceFacts, PortableCopyThatCannotBeWrittenUsesTheConfigFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    for (const bool buildTree : {true, false}) {
        TempFolder folder;
        ScopedEnv xdg("XDG_CONFIG_HOME", (folder.Path() / "config").string());
        const fs::path exeDir = folder.Path() / "app";
        fs::create_directory(exeDir);
        if (buildTree) {
            WriteText(folder.Path() / "CMakeCache.txt", "CMAKE_PROJECT_NAME:STATIC=korvane\n");
        } else {
            WriteText(exeDir / "sys.ini", kGerman);
        }
        fs::permissions(exeDir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(SettingsPath(exeDir, settings::SettingsHost{}),
                  folder.Path() / "config" / "korvane" / "sys.ini")
            << (buildTree ? "build tree" : "sys.ini there");
        fs::permissions(exeDir, fs::perms::owner_all);
    }
}

TEST(SettingsPlaceFacts, ThisTestRunsFromItsBuildTree) {
    const fs::path dir = settings::ExecutableDir();
    ASSERT_FALSE(dir.empty());
    TempFolder folder;
    ScopedEnv xdg("XDG_CONFIG_HOME", (folder.Path() / "config").string());
    // An ordinary user's lab run may meet a build tree that root owns.
    const bool writable = ::access(dir.c_str(), W_OK) == 0;
    EXPECT_EQ(SettingsPath(dir, settings::SettingsHost{}),
              writable ? dir / "sys.ini" : folder.Path() / "config" / "korvane" / "sys.ini");
}

// What stands where sys.ini should be: is it read, and may a save replace it?
struct FileCase {
    const char* name;
    // Puts the case's object at ini; folder is for the target of a link.
    std::function<void(const fs::path& ini, const fs::path& folder)> make;
    // The language expected before the save; 0 is also the default, so it stands for a file that
    // was not read.
    LanguageIndex read;
    bool saved;
};

// The settings end with a line break, so the added semicolons form one long comment line: the size
// changes and the language stays 3.
std::string Padded(std::size_t size) {
    std::string text = kGerman;
    text.resize(size, ';');
    return text;
}

class SettingsFileKind : public ::testing::TestWithParam<FileCase> {
protected:
    TempFolder m_folder;
    fs::path m_ini = m_folder.Path() / "sys.ini";
};

TEST_P(SettingsFileKind, IsReadOnlyWhenARegularFileOfAtMost64KiB) {
    const FileCase& c = GetParam();
    c.make(m_ini, m_folder.Path());
    const auto kind = fs::symlink_status(m_ini).type();
    const std::optional<std::string> before = fs::is_regular_file(m_ini) ? ReadText(m_ini) : std::nullopt;

    EXPECT_EQ(settings::LoadLanguageSetting(m_ini, 0), c.read);
    EXPECT_EQ(settings::SaveLanguageSetting(m_ini, 1), c.saved);
    EXPECT_EQ(fs::symlink_status(m_ini).type(), kind) << "what stood there still stands";
    if (c.saved) {
        EXPECT_EQ(settings::LoadLanguageSetting(m_ini), 1);
    } else {
        EXPECT_EQ(settings::LoadIpMatchUser(m_ini), "admin");
        if (before) {
            EXPECT_EQ(ReadText(m_ini), before) << "never overwritten";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileKind,
    ::testing::Values(
        FileCase{"RegularFile", [](const fs::path& ini, const fs::path&) { WriteText(ini, kGerman); }, 3,
                 true},
        FileCase{
            "Exactly64KiB",
            [](const fs::path& ini, const fs::path&) { WriteText(ini, Padded(settings::kMaxSettingsBytes)); },
            3, true},
        FileCase{"Oversized",
                 [](const fs::path& ini, const fs::path&) {
                     WriteText(ini, Padded(settings::kMaxSettingsBytes + 1));
                 },
                 0, false},
        FileCase{"Fifo",
                 [](const fs::path& ini, const fs::path&) { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, 0,
                 false},
        FileCase{"LinkToDevZero",
                 [](const fs::path& ini, const fs::path&) { fs::create_symlink("/dev/zero", ini); }, 0,
                 false},
        FileCase{"LinkToARegularFile",
                 [](const fs::path& ini, const fs::path& folder) {
                     WriteText(folder / "dotfiles.ini", kGerman);
                     fs::create_symlink(folder / "dotfiles.ini", ini);
                 },
                 3, true},
        FileCase{
            "LinkToNothing",
            [](const fs::path& ini, const fs::path& folder) { fs::create_symlink(folder / "nothing", ini); },
            0, false},
        FileCase{"Folder", [](const fs::path& ini, const fs::path&) { fs::create_directory(ini); }, 0,
                 false}),
    [](const ::testing::TestParamInfo<FileCase>& param) { return std::string(param.param.name); });

TEST(SettingsFileLinks, ALinkStaysALinkAndItsTargetIsWritten) {
    TempFolder folder;
    const fs::path target = folder.Path() / "dotfiles.ini";
    const fs::path ini = folder.Path() / "sys.ini";
    WriteText(target, "[Other]\nk=v\n");
    fs::create_symlink(target, ini);
    ASSERT_TRUE(settings::SaveIpMatchUser(ini, "operator"));
    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_EQ(ReadText(target), "[Other]\nk=v\n\n[IPMATCH]\nUSER=operator\n");
    EXPECT_FALSE(fs::exists(folder.Path() / "nothing")) << "a dangling link creates no file";
}

// The umask belongs to the whole process, so it has to be set back or later tests would create
// files with the wrong mode. umask returns the former value, which is kept for the destructor.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_old;
};

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Drops the file type and keeps the permission bits along with setuid, setgid and sticky. If
    // stat fails, the zeroed struct gives mode 0, which no case expects.
    return st.st_mode & 07777;
}

TEST(SettingsFileMode, NewFileFollowsTheUmaskAndAnOldOneKeepsItsMode) {
    struct Case {
        mode_t umask;
        std::optional<mode_t> existing;
        mode_t expected;
    };
    for (const Case c : {Case{077, std::nullopt, 0600}, Case{022, std::nullopt, 0644},
                         Case{002, std::nullopt, 0664}, Case{077, 0644, 0644}, Case{022, 0600, 0600}}) {
        TempFolder folder;
        const fs::path ini = folder.Path() / "sub" / "sys.ini";
        if (c.existing) {
            fs::create_directory(ini.parent_path());
            WriteText(ini, kGerman);
            ::chmod(ini.c_str(), *c.existing);
        }
        ScopedUmask mask(c.umask);
        ASSERT_TRUE(settings::SaveLanguageSetting(ini, 2));
        EXPECT_EQ(ModeOf(ini), c.expected) << std::oct << "umask " << c.umask;
        EXPECT_EQ(settings::LoadLanguageSetting(ini), 2);
    }
}

}  // namespace
}  // namespace korvane::texts
