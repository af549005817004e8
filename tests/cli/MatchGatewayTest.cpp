// IP match's gateway as a script meets it: korvane-cli match in the lab (segment 0:
// 192.168.1.100/24 on kv0) against korvane-camsim, with and without a default route of this
// computer's on the camera's segment.
#include <gtest/gtest.h>

#include "tests/cli/CliRunner.h"

namespace korvane::cli {
namespace {

using testing::CameraFile;
using testing::HexText;
using testing::Starting;

std::string GatewaySentTo(const std::string& cameras, bool defaultRoute) {
    channeltest::CamSim sim(0, {"--cameras", CameraFile("gateway", cameras)});
    EXPECT_TRUE(sim.Started()) << sim.Failure();
    testing::CliRunner cli(testing::Probe::AllFree);
    if (defaultRoute) {
        const testing::CliResult route = testing::Spawn(
            testsupport::ChildKind::LabTool,
            {"ip", "route", "replace", "default", "via", "192.168.1.250", "dev", "kv0"}, "", cli.Folder());
        EXPECT_EQ(route.code, 0) << route.err;
    }
    const testing::CliResult match = cli.Run({"match", "FOREIGN", "--wait", testing::kAnswerWait});
    EXPECT_EQ(match.code, 0) << match.err;
    // The lab outlives a case where the cases share it (under Wine).
    if (defaultRoute) {
        testing::Spawn(testsupport::ChildKind::LabTool,
                       {"ip", "route", "del", "default", "via", "192.168.1.250"}, "", cli.Folder());
    }
    const auto sets = Starting(testing::Seg0Log(sim), testing::kDhSet);
    if (sets.size() != 1u) return "sets: " + std::to_string(sets.size());
    const std::string record = sets[0].hex.substr(8);
    EXPECT_EQ(record.substr(0, 32), HexText("192.168.1.10", 16));
    return record.substr(64, 32);
}

constexpr const char* kForeign = R"([
    {"protocol": "DH", "ip": "10.0.0.5", "mask": "255.0.0.0", "gateway": "10.0.0.1", "p2pId": "FOREIGN",
     "reply": "broadcast"}])";

TEST(MatchGateway, TheComputersDefaultGatewayOnTheSegment) {
    EXPECT_EQ(GatewaySentTo(kForeign, true), HexText("192.168.1.250", 16));
}

TEST(MatchGateway, WithoutADefaultRouteTheFirstAddress) {
    EXPECT_EQ(GatewaySentTo(kForeign, false), HexText("192.168.1.1", 16));
}

}  // namespace
}  // namespace korvane::cli
