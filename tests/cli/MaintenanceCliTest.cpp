// korvane-cli reboot, time and password as a script calls them, in the lab (segment 0:
// 192.168.1.100/24) against korvane-camsim, whose log shows what reached each camera.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/cli/CliRunner.h"

namespace korvane::cli {
namespace {

using testing::CameraFile;
using testing::CliResult;

constexpr const char* kCameras = R"([
    {"protocol": "DH", "ip": "192.168.1.20", "p2pId": "DH-MAINT"},
    {"protocol": "DH", "ip": "192.168.1.30", "p2pId": "DH-SHARED-A"},
    {"protocol": "DH", "ip": "192.168.1.30", "p2pId": "DH-SHARED-B"},
    {"protocol": "onvif", "ip": "192.168.1.21", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000021",
     "auth": "digest", "user": "admin", "password": "admin", "clockOffsetSeconds": 5400},
    {"protocol": "onvif", "ip": "192.168.1.22", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000022",
     "auth": "wsse", "user": "admin", "password": "admin", "clockOffsetSeconds": -7200, "rebootMs": 1000},
    {"protocol": "onvif", "ip": "192.168.1.23", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000023",
     "auth": "digest", "user": "admin", "password": "admin", "rebootMs": 0}])";

class MaintenanceCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_sim.Started()) << m_sim.Failure(); }

    // `command` on `targets` with the login admin and `input` (default: its password) on standard input.
    CliResult Run(const std::string& command, std::vector<std::string> args,
                  const std::string& input = "admin\n") {
        args.insert(args.begin(), command);
        for (const char* more :
             {"--wait", testing::kAnswerWait.c_str(), "--user", "admin", "--password-stdin"})
            args.push_back(more);
        return m_cli.Run(std::move(args), input);
    }

    // The simulator's ONVIF request lines that contain every one of `parts`.
    std::vector<std::string> Requests(const std::vector<std::string>& parts) const {
        std::vector<std::string> lines;
        std::ifstream file(m_sim.LogPath());
        for (std::string line; std::getline(file, line);) {
            bool all = line.find(" onvif=") != std::string::npos;
            for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
            if (all) lines.push_back(line);
        }
        return lines;
    }

    channeltest::CamSim m_sim{0, {"--cameras", CameraFile("maintenance", kCameras)}};
    testing::CliRunner m_cli;
};

TEST_F(MaintenanceCli, TimeSetsEachClockToOursAndReadsItBack) {
    const CliResult set = Run("time", {"192.168.1.21", "urn:uuid:6b6f7276-616e-4500-8000-000000000022"});
    ASSERT_EQ(set.code, 0) << set.err;
    EXPECT_EQ(testing::Lines(set.out).size(), 2u) << set.out;
    EXPECT_EQ(set.out.find("reads 5400"), std::string::npos) << set.out;
    EXPECT_EQ(Requests({"onvif=SetSystemDateAndTime", "status=200"}).size(), 2u);
    EXPECT_EQ(Requests({"type=Manual", "utc="}).size(), 2u) << "by hand, in UTC";
    // The camera keeps the clock it was given: a second run finds it right already.
    const CliResult again = Run("time", {"192.168.1.21"});
    ASSERT_EQ(again.code, 0) << again.err;
    const std::size_t at = again.out.find("its clock reads ");
    ASSERT_NE(at, std::string::npos) << again.out;
    EXPECT_LE(std::abs(std::stoi(again.out.substr(at + 16))), 5) << again.out;

    const CliResult ntp = Run("time", {"192.168.1.21", "--ntp", "ntp.lab.example"});
    ASSERT_EQ(ntp.code, 0) << ntp.err;
    EXPECT_EQ(Requests({"onvif=SetNTP", "status=200", "type=DNS server=ntp.lab.example"}).size(), 1u);
    EXPECT_EQ(Requests({"type=NTP"}).size(), 1u);

    for (const char* bad : {"ntp;reboot", "1.2.3", ""}) {
        const CliResult refused = Run("time", {"192.168.1.21", "--ntp", bad});
        EXPECT_EQ(refused.code, 2) << bad << ": " << refused.err;
        EXPECT_NE(refused.err.find("nothing was sent"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(Requests({"onvif=SetNTP", "status=200"}).size(), 1u)
        << "a bad server is refused before any request";
}

TEST_F(MaintenanceCli, AProtocolWithoutTheRequestIsRefusedBeforeAnythingIsSent) {
    for (const char* command : {"reboot", "time"}) {
        const CliResult dh = Run(command, {"192.168.1.21", "DH-MAINT"});
        EXPECT_EQ(dh.code, 2) << command << ": " << dh.err;
        EXPECT_NE(dh.err.find("the DH protocol has no such request; nothing was sent"), std::string::npos)
            << dh.err;
    }
    const CliResult password = Run("password", {"DH-MAINT"}, "admin\nnew\n");
    EXPECT_EQ(password.code, 2) << password.err;
    EXPECT_TRUE(Requests({"onvif=Set"}).empty()) << "the ONVIF camera named beside a DH one got nothing";
    EXPECT_TRUE(Requests({"onvif=SystemReboot"}).empty());

    // An address two cameras answer from names neither.
    const CliResult shared = Run("reboot", {"192.168.1.30"});
    EXPECT_EQ(shared.code, 1) << shared.err;
    EXPECT_NE(shared.err.find("names 2 cameras"), std::string::npos) << shared.err;

    // --all takes every camera that can, and leaves the others alone.
    const CliResult all = Run("time", {"--all"});
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(testing::Lines(all.out).size(), 3u) << all.out;
    EXPECT_EQ(Requests({"onvif=SetSystemDateAndTime", "status=200"}).size(), 3u);
}

TEST_F(MaintenanceCli, RebootWaitsUntilTheCameraAnswersAgain) {
    const CliResult restarted = m_cli.Run({"reboot", "192.168.1.22", "--wait", testing::kAnswerWait, "--user",
                                           "admin", "--password-stdin", "--restart-wait", "30"},
                                          "admin\n");
    ASSERT_EQ(restarted.code, 0) << restarted.err;
    EXPECT_NE(restarted.out.find("it answers again"), std::string::npos) << restarted.out;
    EXPECT_EQ(Requests({"onvif=SystemReboot", "auth=wsse", "status=200"}).size(), 1u);
    EXPECT_FALSE(Requests({"auth=restarting"}).empty()) << "it was asked while it restarted";

    // A camera that never falls silent did not restart.
    const CliResult stayed = m_cli.Run({"reboot", "192.168.1.23", "--wait", testing::kAnswerWait, "--user",
                                        "admin", "--password-stdin", "--restart-wait", "1"},
                                       "admin\n");
    EXPECT_EQ(stayed.code, 1) << stayed.err;
    EXPECT_NE(stayed.err.find("did not seem to restart"), std::string::npos) << stayed.err;
}

TEST_F(MaintenanceCli, PasswordChangesTheUsersPasswordAndLogsInWithIt) {
    const CliResult oneLine = Run("password", {"192.168.1.21"}, "admin\n");
    EXPECT_EQ(oneLine.code, 2) << oneLine.err;
    EXPECT_NE(oneLine.err.find("the new one on the second"), std::string::npos) << oneLine.err;
    const CliResult wrong = Run("password", {"192.168.1.21"}, "wrong\nS3cret&new\n");
    EXPECT_EQ(wrong.code, 5) << wrong.err;
    EXPECT_TRUE(Requests({"onvif=SetUser"}).empty());

    const CliResult changed = Run("password", {"192.168.1.21"}, "admin\nS3cret&new\n");
    ASSERT_EQ(changed.code, 0) << changed.err;
    EXPECT_NE(changed.out.find("a login with the new password worked"), std::string::npos) << changed.out;
    EXPECT_EQ(
        Requests({"onvif=SetUser", "auth=digest", "status=200", "user=admin", "level=Administrator"}).size(),
        1u);
    EXPECT_TRUE(Requests({"S3cret"}).empty()) << "the password never reaches a log";

    EXPECT_EQ(Run("info", {"192.168.1.21"}, "S3cret&new\n").code, 0);
    EXPECT_EQ(Run("info", {"192.168.1.21"}, "admin\n").code, 5) << "the old password is gone";
}

}  // namespace
}  // namespace korvane::cli
