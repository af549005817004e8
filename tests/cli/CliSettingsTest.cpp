// korvane-cli's settings in the user's folder (XDG_CONFIG_HOME) and its password in the Secret
// Service, and a lab of its own without a usable address: Linux's parts, in the lab of CliTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "tests/channel/ChannelLab.h"
#include "tests/cli/CliRunner.h"
#include "tests/texts/ThrowAwayKeyring.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using channeltest::CamSim;
using channeltest::LogLine;
using texts::testing::ReadText;
using texts::testing::ScopedEnv;
using texts::testing::ThrowAwayKeyring;

using testing::CameraFile;
using testing::CliResult;
using testing::HexText;
using testing::kMoiSet;
using testing::Spawn;
using testing::Starting;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A copy of korvane-cli with nothing beside it: its settings live in a configuration folder of the
// test's own.
class CliSettings : public ::testing::Test {
protected:
    fs::path Program() const { return m_cli.Program(); }
    fs::path Ini() const { return m_cli.Folder() / "config" / "korvane" / "sys.ini"; }
    CliResult Run(std::vector<std::string> args, const std::string& input = "") {
        return m_cli.Run(std::move(args), input);
    }

private:
    testing::CliRunner m_cli{testing::Probe::AllFree};
    ScopedEnv m_config{"XDG_CONFIG_HOME", (m_cli.Folder() / "config").string()};
};

TEST_F(CliSettings, NoUsableLocalAddress) {
    // A lab of its own with nothing but loopback.
    const CliResult result = Spawn(
        {Env("KORVANE_SOURCE_DIR") + "/scripts/lab.sh", "--", Program().string(), "scan", "--wait", "0"}, "",
        Program().parent_path());
    EXPECT_EQ(result.code, 3) << result.err;
    EXPECT_NE(result.err.find("no usable local IPv4 address"), std::string::npos) << result.err;
}

TEST_F(CliSettings, CredentialsWithoutASecretService) {
    const CliResult shown = Run({"credentials"});
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.out.find("\"admin\""), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(Ini().string()), std::string::npos) << shown.out;

    const CliResult password = Run({"credentials", "--password-stdin"}, "pa55\n");
    EXPECT_EQ(password.code, 1);
    EXPECT_NE(password.err.find("password not stored"), std::string::npos) << password.err;
    EXPECT_EQ(ReadText(Ini()).value_or("").find("pa55"), std::string::npos) << "never in the file";
}

// A private session bus with a keyring unlocked by a throw-away password.
class CliWithKeyring : public CliSettings {
protected:
    void SetUp() override {
        if (const char* missing = ThrowAwayKeyring::MissingProgram()) {
            GTEST_SKIP() << missing << " is not installed";
        }
        m_keyring.emplace();
    }

    std::optional<ThrowAwayKeyring> m_keyring;
};

TEST_F(CliWithKeyring, StoredPasswordTravelsWithIpMatchOnly) {
    CamSim seg0(0, {"--cameras", CameraFile("keyring0", R"([
        {"protocol": "MO_I", "ip": "172.16.0.9", "mask": "255.255.0.0", "p2pId": "MOIFOREIGN001",
         "reply": "broadcast"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    CliResult stored;
    // The keyring takes a moment to come up on its bus.
    for (int attempt = 0; attempt < 50; ++attempt) {
        stored = Run({"credentials", "--user", "operator", "--password-stdin"}, "pa55\n");
        if (stored.code == 0) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(stored.code, 0) << stored.err;
    EXPECT_NE(stored.out.find("stored in the Secret Service"), std::string::npos) << stored.out;
    EXPECT_EQ(ReadText(Ini()).value_or("").find("pa55"), std::string::npos) << "never in the file";

    const CliResult match = Run({"match", "MOIFOREIGN001", "--wait", "1"});
    ASSERT_EQ(match.code, 0) << match.err;
    const std::vector<LogLine> sets = Starting(seg0.Log(), kMoiSet);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].hex.substr(2 * 40, 2 * 26), HexText("operator", 13) + HexText("pa55", 13));
    EXPECT_EQ(sets[0].hex.substr(2 * 66, 8), "c0a8010a") << "192.168.1.10";
}

}  // namespace
}  // namespace korvane::cli
