// korvane-cli with ONVIF cameras in the lab (segment 0: 192.168.1.100/24, segment 1: 10.1.2.3/16),
// against korvane-camsim's ONVIF cameras, whose logs show what reached the wire.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "tests/channel/ChannelLab.h"
#include "tests/cli/CliRunner.h"

namespace korvane::cli {
namespace {

using channeltest::CamSim;
using channeltest::LogLine;
using testing::CameraFile;
using testing::CliResult;
using testing::Lines;
using testing::Seg0Log;

constexpr const char* kEndpoint1 = "urn:uuid:6b6f7276-616e-4500-8000-000000000001";
constexpr const char* kEndpoint2 = "urn:uuid:6b6f7276-616e-4500-8000-000000000002";
constexpr const char* kOddEndpoint = "urn:uuid:6b6f7276-616e-4500-8000-0000000000aa";

// "<?xml" in hex: how every WS-Discovery probe in the simulator's log starts.
constexpr const char* kXmlStart = "3c3f786d6c";

class OnvifCli : public ::testing::Test {
protected:
    CliResult Run(std::vector<std::string> args, const std::string& input = "") {
        return m_cli.Run(std::move(args), input);
    }

private:
    testing::CliRunner m_cli;
};

std::map<std::string, nlohmann::json> ById(const nlohmann::json& cameras) {
    std::map<std::string, nlohmann::json> byId;
    for (const auto& camera : cameras) byId[camera["p2pId"]] = camera;
    return byId;
}

TEST_F(OnvifCli, ScanListsOnvifCamerasBesideTheOthersOncePerCamera) {
    CamSim seg0(0, {"--dh", "1", "--moi", "1", "--onvif", "2"});
    // XAddrs that name loopback and an address off the segment first: the row shows the address the
    // answer came from, with the port of the first XAddr.
    CamSim seg1(1, {"--cameras", CameraFile("onvif-seg1", R"([
        {"protocol": "onvif", "ip": "10.1.0.7", "mask": "255.255.0.0", "name": "Hof öst",
         "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-0000000000aa",
         "xaddrs": ["http://172.16.5.5:8080/onvif/device_service",
                    "http://127.0.0.1/onvif/device_service", "http://169.254.1.1/onvif/device_service"]}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    ASSERT_TRUE(seg1.Started()) << seg1.Failure();

    for (const bool all : {false, true}) {
        std::vector<std::string> args = {"scan", "--wait", "1", "--format", "json"};
        if (all) args.push_back("--all");
        const CliResult json = Run(args);
        ASSERT_EQ(json.code, 0) << json.err;
        const nlohmann::json cameras = nlohmann::json::parse(json.out);
        // Three rounds of two probes reach each camera: still one row each.
        ASSERT_EQ(cameras.size(), 5u) << json.out;
        auto byId = ById(cameras);
        ASSERT_EQ(byId.size(), 5u) << json.out;
        const nlohmann::json& first = byId[kEndpoint1];
        EXPECT_EQ(first["protocol"], "ONVIF");
        EXPECT_EQ(first["kind"], "ONVIF");
        EXPECT_EQ(first["name"], "ONVIF Camera 1");
        EXPECT_EQ(first["address"], "192.168.1.3:80");
        EXPECT_EQ(first["ip"], "192.168.1.3");
        EXPECT_EQ(first["httpPort"], 80);
        EXPECT_EQ(first["sameSubnet"], true);
        EXPECT_EQ(first["localAddress"], "192.168.1.100");
        EXPECT_EQ(byId[kEndpoint2]["address"], "192.168.1.4:80");
        const nlohmann::json& odd = byId[kOddEndpoint];
        EXPECT_EQ(odd["name"], "Hof öst") << "from the name scope, shown as UTF-8";
        EXPECT_EQ(odd["address"], "10.1.0.7:8080");
        EXPECT_EQ(odd["localAddress"], "10.1.2.3");
        EXPECT_EQ(byId["DHSIM00000001"]["protocol"], "DH");
        EXPECT_EQ(byId["MOISIM0000001"]["protocol"], "MO_I");
        if (all) {
            EXPECT_EQ(first["conflict"], false);
        }
    }

    const CliResult table = Run({"scan", "--wait", "1"});
    ASSERT_EQ(table.code, 0) << table.err;
    bool seen = false;
    for (const std::string& line : Lines(table.out)) {
        if (line.find(kEndpoint2) == std::string::npos) continue;
        seen = true;
        EXPECT_NE(line.find("ONVIF     ONVIF  ONVIF Camera 2  192.168.1.4:80"), std::string::npos) << line;
    }
    EXPECT_TRUE(seen) << table.out;

    const CliResult csv = Run({"scan", "--wait", "1", "--format", "csv"});
    ASSERT_EQ(csv.code, 0) << csv.err;
    bool csvSeen = false;
    for (const std::string& line : Lines(csv.out, "\r\n")) {
        if (line.find(kOddEndpoint) == std::string::npos) continue;
        csvSeen = true;
        EXPECT_NE(line.find(",ONVIF,ONVIF,Hof öst,10.1.0.7:8080," + std::string(kOddEndpoint) + ",10.1.0.7,"),
                  std::string::npos)
            << line;
    }
    EXPECT_TRUE(csvSeen) << csv.out;
}

TEST_F(OnvifCli, ProtocolsChoosesWhatIsSearched) {
    CamSim seg0(0, {"--dh", "1", "--moi", "1", "--onvif", "1"});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult onvif = Run({"scan", "--wait", "1", "--format", "json", "--protocols", "onvif"});
    ASSERT_EQ(onvif.code, 0) << onvif.err;
    const nlohmann::json cameras = nlohmann::json::parse(onvif.out);
    ASSERT_EQ(cameras.size(), 1u) << onvif.out;
    EXPECT_EQ(cameras[0]["p2pId"], kEndpoint1);
    const std::vector<LogLine> log = Seg0Log(seg0);
    std::size_t probes = 0;
    for (const LogLine& line : log) {
        if (line.src != "192.168.1.100") continue;
        EXPECT_EQ(line.hex.rfind(kXmlStart, 0), 0u) << "only probes leave: " << line.hex.substr(0, 40);
        EXPECT_EQ(line.dst, "239.255.255.250");
        ++probes;
    }
    EXPECT_EQ(probes, 6u) << "two probes, three times";

    const CliResult channels = Run({"scan", "--wait", "1", "--format", "json", "--protocols", "moi,dh"});
    ASSERT_EQ(channels.code, 0) << channels.err;
    const auto byId = ById(nlohmann::json::parse(channels.out));
    EXPECT_EQ(byId.size(), 2u) << channels.out;
    EXPECT_FALSE(byId.contains(kEndpoint1));

    for (const char* bad : {"onvif,onvif", "rtsp", "", "dh,"}) {
        const CliResult refused = Run({"scan", "--protocols", bad});
        EXPECT_EQ(refused.code, 2) << bad;
        EXPECT_NE(refused.err.find("--protocols"), std::string::npos) << refused.err;
    }
}

}  // namespace
}  // namespace korvane::cli
