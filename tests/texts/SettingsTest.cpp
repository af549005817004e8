#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "settings/Settings.h"
#include "tests/texts/TempFolder.h"

namespace korvane::texts {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::WriteText;

// Names that start with a dot are counted too, so a hidden temporary file would show up; what lies
// inside subfolders is not counted.
std::size_t EntriesIn(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class SettingsFile : public ::testing::Test {
protected:
    TempFolder m_folder;
    // Only the path is set up; a test that needs the file writes it itself.
    fs::path m_ini = m_folder.Path() / "sys.ini";
};

struct LocaleCase {
    const char* lcAll;  // nullptr: unset
    const char* lcMessages;
    const char* lang;
    LanguageIndex expected;
};

class LocaleLanguage : public SettingsFile, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(LocaleLanguage, GivesTheLanguageBeforeOneWasChosen) {
    const auto value = [](const char* text) {
        return text ? std::optional<std::string>(text) : std::nullopt;
    };
    const ScopedEnv all("LC_ALL", value(GetParam().lcAll));
    const ScopedEnv messages("LC_MESSAGES", value(GetParam().lcMessages));
    const ScopedEnv lang("LANG", value(GetParam().lang));
    EXPECT_EQ(settings::LoadLanguageSetting(m_ini), GetParam().expected);
    WriteText(m_ini, "[IPMATCH]\nUSER=operator\n");
    EXPECT_EQ(settings::LoadLanguageSetting(m_ini), GetParam().expected) << "a file without the key";
    // A stored choice is kept whatever the locale says.
    WriteText(m_ini, "[SYSTEM]\nLANGUAGE=0\n");
    EXPECT_EQ(settings::LoadLanguageSetting(m_ini), 0);
    WriteText(m_ini, "[SYSTEM]\nLANGUAGE=2\n");
    EXPECT_EQ(settings::LoadLanguageSetting(m_ini), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleLanguage,
    ::testing::Values(
        LocaleCase{nullptr, nullptr, "zh_CN.UTF-8", 0}, LocaleCase{nullptr, nullptr, "zh_SG", 0},
        LocaleCase{nullptr, nullptr, "zh_TW.Big5", 1}, LocaleCase{nullptr, nullptr, "zh_HK.UTF-8", 1},
        LocaleCase{nullptr, nullptr, "de_DE.UTF-8", 3}, LocaleCase{nullptr, nullptr, "de_AT", 3},
        LocaleCase{nullptr, nullptr, "de_CH.UTF-8@euro", 3}, LocaleCase{nullptr, nullptr, "de", 3},
        LocaleCase{nullptr, nullptr, "zh_cn.utf8", 0}, LocaleCase{nullptr, nullptr, "zh", 2},
        LocaleCase{nullptr, nullptr, "zh_MO.UTF-8", 2}, LocaleCase{nullptr, nullptr, "en_US.UTF-8", 2},
        LocaleCase{nullptr, nullptr, "fr_FR.UTF-8", 2}, LocaleCase{nullptr, nullptr, "C", 2},
        LocaleCase{nullptr, nullptr, "C.UTF-8", 2}, LocaleCase{nullptr, nullptr, "POSIX", 2},
        LocaleCase{nullptr, nullptr, "dexx", 2}, LocaleCase{nullptr, nullptr, "", 2},
        LocaleCase{nullptr, nullptr, nullptr, 2},
        // LC_ALL before LC_MESSAGES before LANG; an empty one does not count.
        LocaleCase{"de_DE.UTF-8", "zh_TW.UTF-8", "zh_CN.UTF-8", 3},
        LocaleCase{nullptr, "zh_TW.UTF-8", "de_DE.UTF-8", 1}, LocaleCase{"", "", "zh_CN.UTF-8", 0},
        LocaleCase{"C", nullptr, "de_DE.UTF-8", 2}));

struct LanguageCase {
    const char* file;
    LanguageIndex expected;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from SettingsFile.
class StoredLanguage : public SettingsFile, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(StoredLanguage, IsReadAndHeldToRange) {
    WriteText(m_ini, GetParam().file);
    EXPECT_EQ(settings::LoadLanguageSetting(m_ini, 0), GetParam().expected) << GetParam().file;
}

// Two fallbacks differ: a missing or non-numeric value gives 0, a number outside 0..3 gives 2. So
// "3rd" gives 3, "0x3" stops at the x and gives 0, and -1 gives 2. The very long numbers must
// count as out of range and not wrap round to some valid index. Of two LANGUAGE lines the first
// wins, and a key outside [SYSTEM] is not seen.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredLanguage,
    ::testing::Values(
        LanguageCase{"[SYSTEM]\nLANGUAGE=1\n", 1}, LanguageCase{"[SYSTEM]\nLANGUAGE=3\n", 3},
        LanguageCase{"[SYSTEM]\nLANGUAGE=4\n", 2}, LanguageCase{"[SYSTEM]\nLANGUAGE=9\n", 2},
        LanguageCase{"[SYSTEM]\nLANGUAGE=0\n", 0},
        // Not a plain number: its leading integer counts, none gives 0.
        LanguageCase{"[SYSTEM]\nLANGUAGE=German\n", 0}, LanguageCase{"[SYSTEM]\nLANGUAGE=3rd\n", 3},
        LanguageCase{"[SYSTEM]\nLANGUAGE=\n", 0}, LanguageCase{"[SYSTEM]\nLANGUAGE=-1\n", 2},
        LanguageCase{"[SYSTEM]\nLANGUAGE=+1\n", 1}, LanguageCase{"[SYSTEM]\nLANGUAGE=0x3\n", 0},
        LanguageCase{"[SYSTEM]\nLANGUAGE=99999999999999999999999\n", 2},
        LanguageCase{"[SYSTEM]\nLANGUAGE=-99999999999999999999999\n", 2},
        LanguageCase{"[SYSTEM]\nLANGUAGE = 1 \n", 1}, LanguageCase{"[SYSTEM]\nLANGUAGE=\"3\"\n", 3},
        // Lookup as the classic profile functions do it.
        LanguageCase{"[system]\nLanguage=3\n", 3}, LanguageCase{"  [ SYSTEM ]  \r\nLANGUAGE=1\r\n", 1},
        LanguageCase{"\xEF\xBB\xBF[SYSTEM]\nLANGUAGE=3\n", 3}, LanguageCase{"[SYSTEM]\nLANGUAGE=1", 1},
        LanguageCase{"[SYSTEM]\nLANGUAGE=1\nLANGUAGE=3\n", 1},
        LanguageCase{"[OTHER]\nLANGUAGE=3\n[SYSTEM]\n", 0}, LanguageCase{"LANGUAGE=3\n", 0},
        LanguageCase{"[SYSTEM]\n;LANGUAGE=3\n", 0}, LanguageCase{"", 0},
        LanguageCase{"\x01\xFF[SYSTEM\n\n=3\nLANGUAGE\n", 0}));

TEST_F(SettingsFile, SaveCreatesFileAndSectionThenReadsBack) {
    ASSERT_TRUE(settings::SaveLanguageSetting(m_ini, 3));
    EXPECT_EQ(ReadText(m_ini), "[SYSTEM]\nLANGUAGE=3\n");
    EXPECT_EQ(settings::LoadLanguageSetting(m_ini), 3);
    ASSERT_TRUE(settings::SaveLanguageSetting(m_ini, 1));
    EXPECT_EQ(ReadText(m_ini), "[SYSTEM]\nLANGUAGE=1\n");
    EXPECT_EQ(EntriesIn(m_folder.Path()), 1u) << "no temporary file is left behind";
}

TEST_F(SettingsFile, SaveKeepsEveryOtherLineAsItWas) {
    WriteText(m_ini,
              "; written by hand\r\n"
              "[Window]\r\n"
              "x=10\r\n"
              "\r\n"
              "[system]\r\n"
              "Theme = dark\r\n"
              "Language=0\r\n"
              "# trailing comment\r\n"
              "[IPMATCH]\r\n"
              "USER=operator\r\n");
    ASSERT_TRUE(settings::SaveLanguageSetting(m_ini, 3));
    EXPECT_EQ(ReadText(m_ini),
              "; written by hand\r\n"
              "[Window]\r\n"
              "x=10\r\n"
              "\r\n"
              "[system]\r\n"
              "Theme = dark\r\n"
              "Language=3\r\n"
              "# trailing comment\r\n"
              "[IPMATCH]\r\n"
              "USER=operator\r\n");
    EXPECT_EQ(settings::LoadIpMatchUser(m_ini), "operator");
}

TEST_F(SettingsFile, SaveAddsKeyToExistingSectionAndSectionToFileWithoutFinalBreak) {
    WriteText(m_ini, "[SYSTEM]\nTheme=dark\n\n[Other]\nk=v");
    ASSERT_TRUE(settings::SaveLanguageSetting(m_ini, 2));
    EXPECT_EQ(ReadText(m_ini), "[SYSTEM]\nTheme=dark\nLANGUAGE=2\n\n[Other]\nk=v");
    ASSERT_TRUE(settings::SaveIpMatchUser(m_ini, "admin2"));
    EXPECT_EQ(ReadText(m_ini),
              "[SYSTEM]\nTheme=dark\nLANGUAGE=2\n\n[Other]\nk=v\n\n[IPMATCH]\nUSER=admin2\n");
}

TEST_F(SettingsFile, SaveWritesOutOfRangeValuesAsTheyAre) {
    ASSERT_TRUE(settings::SaveLanguageSetting(m_ini, -7));
    EXPECT_EQ(ReadText(m_ini), "[SYSTEM]\nLANGUAGE=-7\n");
    EXPECT_EQ(settings::LoadLanguageSetting(m_ini), 2);
}

// As root a read-only folder is still writable, so these are places nobody can create a file in.
TEST_F(SettingsFile, UnwritablePlaceGivesFalseAndKeepsWhatIsThere) {
    const fs::path file = m_folder.Path() / "plain-file";
    WriteText(file, "keep");
    EXPECT_FALSE(settings::SaveLanguageSetting(file / "sys.ini", 3));
    EXPECT_FALSE(settings::SaveLanguageSetting(file / "sub" / "sys.ini", 3));
    EXPECT_EQ(ReadText(file), "keep");

    const fs::path folderAsIni = m_folder.Path() / "dir.ini";
    fs::create_directory(folderAsIni);
    EXPECT_FALSE(settings::SaveLanguageSetting(folderAsIni, 3));
    EXPECT_TRUE(fs::is_directory(folderAsIni));
    EXPECT_EQ(EntriesIn(m_folder.Path()), 2u) << "no temporary file is left behind";

    EXPECT_FALSE(settings::SaveLanguageSetting("/proc/korvane-sys.ini", 3));
}

TEST_F(SettingsFile, UnwritableFolderForOrdinaryUser) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    WriteText(m_ini, "[SYSTEM]\nLANGUAGE=1\n");
    fs::permissions(m_folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(settings::SaveLanguageSetting(m_ini, 3));
    EXPECT_EQ(settings::LoadLanguageSetting(m_ini), 1);
    EXPECT_EQ(settings::SettingsPath(m_folder.Path()).parent_path().filename(), "korvane");
}

TEST_F(SettingsFile, IpMatchUserDefaultsAndLimits) {
    EXPECT_EQ(settings::LoadIpMatchUser(m_ini), "admin");
    const std::string longest(settings::kMaxCredentialBytes, 'u');
    ASSERT_TRUE(settings::SaveIpMatchUser(m_ini, longest));
    EXPECT_EQ(settings::LoadIpMatchUser(m_ini), longest);

    const std::string before = *ReadText(m_ini);
    EXPECT_FALSE(settings::SaveIpMatchUser(m_ini, longest + "u"));
    EXPECT_FALSE(settings::SaveIpMatchUser(m_ini, "a\nLANGUAGE=3"));
    EXPECT_FALSE(settings::SaveIpMatchUser(m_ini, std::string("a\0b", 3)));
    EXPECT_EQ(ReadText(m_ini), before);

    WriteText(m_ini, "[IPMATCH]\nUSER=" + longest + "u\n");
    EXPECT_EQ(settings::LoadIpMatchUser(m_ini), "admin") << "a stored name that does not fit is not used";
    WriteText(m_ini, "[IPMATCH]\nUSER=\n");
    EXPECT_EQ(settings::LoadIpMatchUser(m_ini), "");
}

TEST_F(SettingsFile, IpMatchUserRoundTripsBlanksAndQuotes) {
    for (const std::string user : {" lead", "trail ", "\"quoted\"", "'x'", "a=b", "用户"}) {
        ASSERT_TRUE(settings::SaveIpMatchUser(m_ini, user)) << user;
        EXPECT_EQ(settings::LoadIpMatchUser(m_ini), user);
    }
}

TEST(CredentialLimit, ThirtyOneBytesWithoutNul) {
    EXPECT_TRUE(settings::CredentialFits(""));
    EXPECT_TRUE(settings::CredentialFits(std::string(31, 'x')));
    EXPECT_FALSE(settings::CredentialFits(std::string(32, 'x')));
    std::string chinese;
    for (int i = 0; i < 10; ++i) chinese += "用";
    EXPECT_TRUE(settings::CredentialFits(chinese));
    EXPECT_FALSE(settings::CredentialFits(chinese + "用"));
    EXPECT_FALSE(settings::CredentialFits(std::string("ab\0", 3)));
}

// An ordinary user's view: HOME and XDG_CONFIG_HOME count.
const settings::SettingsHost kUser{};

class SettingsLocation : public ::testing::Test {
protected:
    TempFolder m_folder;
    // Points the config folder into the temporary one, so the save below does not touch the real
    // settings of whoever runs the tests.
    ScopedEnv m_xdg{"XDG_CONFIG_HOME", (m_folder.Path() / "config").string()};
};

TEST_F(SettingsLocation, BesideTheExecutableWhenASysIniIsThere) {
    WriteText(m_folder.Path() / "sys.ini", "");
    EXPECT_EQ(settings::SettingsPath(m_folder.Path(), kUser), m_folder.Path() / "sys.ini");
}

TEST_F(SettingsLocation, ConfigFolderOtherwise) {
    const fs::path expected = m_folder.Path() / "config" / "korvane" / "sys.ini";
    const fs::path file = m_folder.Path() / "plain-file";
    WriteText(file, "");
    EXPECT_EQ(settings::SettingsPath(file, kUser), expected);
    EXPECT_EQ(settings::SettingsPath(file / "sub", kUser), expected);
    EXPECT_EQ(settings::SettingsPath(m_folder.Path() / "missing", kUser), expected);
    EXPECT_EQ(settings::SettingsPath({}, kUser), expected);

    ASSERT_TRUE(settings::SaveLanguageSetting(settings::SettingsPath({}, kUser), 3))
        << "the folder is created when writing";
    EXPECT_EQ(settings::LoadLanguageSetting(expected), 3);
}

TEST_F(SettingsLocation, HomeConfigWhenXdgIsUnsetOrRelative) {
    ScopedEnv home("HOME", m_folder.Path().string());
    const fs::path expected = m_folder.Path() / ".config" / "korvane" / "sys.ini";
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(settings::SettingsPath({}, kUser), expected);
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(settings::SettingsPath({}, kUser), expected);
    }
}

TEST(ExecutableFolder, IsTheFolderOfThisTestBinary) {
    const fs::path dir = settings::ExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::exists(dir / "texts_tests"));
}

}  // namespace
}  // namespace korvane::texts
