// korvane-cli with ONVIF cameras in the lab (segment 0: 192.168.1.100/24, segment 1: 10.1.2.3/16),
// against korvane-camsim's ONVIF cameras, whose logs show what reached the wire.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/channel/ChannelLab.h"
#include "tests/cli/CliRunner.h"
#include "tests/support/WaitUntil.h"

namespace korvane::cli {
namespace {

using channeltest::CamSim;
using channeltest::LogLine;
using testing::CameraFile;
using testing::CliResult;
using testing::Lines;
using testing::Seg0Log;

// The first two are the endpoints of the cameras that the simulator makes up for --onvif. The
// third is spelled out again in a camera list below, where a raw string cannot use the constant,
// so the two must be changed together.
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

// The simulator's ONVIF request lines from "onvif=" on.
std::vector<std::string> OnvifRequests(const CamSim& sim) {
    // The file is read afresh on each call, so a test can call this between commands and see the
    // requests added since. A file that cannot be opened gives an empty list.
    std::vector<std::string> lines;
    std::ifstream file(sim.LogPath());
    for (std::string line; std::getline(file, line);) {
        // The search includes the blank before the word and the cut drops it again, so the result
        // begins with "onvif=", which CountStarting relies on.
        if (const auto at = line.find(" onvif="); at != std::string::npos)
            lines.push_back(line.substr(at + 1));
    }
    return lines;
}

// A prefix may cover several requests: "onvif=Set" counts SetNetworkInterfaces and
// SetNetworkProtocols alike, but not SystemReboot.
std::size_t CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::size_t count = 0;
    for (const std::string& line : lines) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

// The request lines that contain every one of `parts`.
std::size_t CountWith(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
    // The parts may stand anywhere in the line and in any order, so a check does not depend on how
    // the log arranges its fields. With no parts, each line counts.
    std::size_t count = 0;
    for (const std::string& line : lines) {
        bool all = true;
        for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
        count += all ? 1 : 0;
    }
    return count;
}

std::map<std::string, nlohmann::json> ById(const nlohmann::json& cameras) {
    std::map<std::string, nlohmann::json> byId;
    // A repeated ID overwrites the earlier row, so a map as large as the list proves that no ID
    // occurs twice.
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
        EXPECT_EQ(first["conflict"], nullptr);
        EXPECT_EQ(first["model"], "KSIM-100") << "from the hardware scope";
        EXPECT_EQ(byId["DHSIM00000001"]["model"], nullptr);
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
        // Datagrams in the log that other addresses sent are skipped, so the count holds what the
        // computer itself sent on segment 0.
        if (line.src != "192.168.1.100") continue;
        EXPECT_EQ(line.hex.rfind(kXmlStart, 0), 0u) << "only probes leave: " << line.hex.substr(0, 40);
        // This is the multicast group of WS-Discovery, so a probe sent straight to a camera would
        // fail.
        EXPECT_EQ(line.dst, "239.255.255.250");
        ++probes;
    }
    EXPECT_EQ(probes, 6u) << "two probes, three times";

    // Names are given in another order than in the test's title scene of DH before MO_I, and both
    // are searched; the ONVIF camera is running but must stay out of the list.
    const CliResult channels = Run({"scan", "--wait", "1", "--format", "json", "--protocols", "moi,dh"});
    ASSERT_EQ(channels.code, 0) << channels.err;
    const auto byId = ById(nlohmann::json::parse(channels.out));
    EXPECT_EQ(byId.size(), 2u) << channels.out;
    EXPECT_FALSE(byId.contains(kEndpoint1));

    // A repeated name, an unknown one, an empty list and a trailing comma are all wrong usage,
    // exit code 2. None of them is quietly corrected.
    for (const char* bad : {"onvif,onvif", "rtsp", "", "dh,"}) {
        const CliResult refused = Run({"scan", "--protocols", bad});
        EXPECT_EQ(refused.code, 2) << bad;
        EXPECT_NE(refused.err.find("--protocols"), std::string::npos) << refused.err;
    }
}

TEST_F(OnvifCli, InfoAsksTheDeviceServiceWithTheLoginGiven) {
    CamSim seg0(0, {"--cameras", CameraFile("onvif-info", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "p2pId": "DH-INFO", "systemVersion": "2.800.0.5",
         "appVersion": "3.1.0.7"},
        {"protocol": "onvif", "ip": "192.168.1.21", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000021",
         "auth": "digest", "manufacturer": "Lab Works", "model": "KSIM-200", "firmware": "1.2.3",
         "serial": "SER-21", "hardwareId": "HW-21"},
        {"protocol": "onvif", "ip": "192.168.1.22", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000022",
         "auth": "basic"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult info =
        Run({"info", "192.168.1.21", "--wait", "1", "--user", "admin", "--password-stdin"}, "admin\n");
    ASSERT_EQ(info.code, 0) << info.err;
    for (const char* line : {"manufacturer:  Lab Works", "model:         KSIM-200", "firmware:      1.2.3",
                             "serial:        SER-21", "hardware id:   HW-21"}) {
        EXPECT_NE(info.out.find(line), std::string::npos) << info.out;
    }
    EXPECT_EQ(CountWith(OnvifRequests(seg0), {"onvif=GetDeviceInformation", "auth=digest", "status=200"}),
              1u);

    // As a script reads it: one object, the same facts under fixed keys.
    const CliResult json = Run({"info", "urn:uuid:6b6f7276-616e-4500-8000-000000000021", "--wait", "1",
                                "--user", "admin", "--password-stdin", "--format", "json"},
                               "admin\n");
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::parse(R"({
        "camera": "urn:uuid:6b6f7276-616e-4500-8000-000000000021", "protocol": "ONVIF",
        "p2pId": "urn:uuid:6b6f7276-616e-4500-8000-000000000021", "manufacturer": "Lab Works",
        "model": "KSIM-200", "firmwareVersion": "1.2.3", "serialNumber": "SER-21", "hardwareId": "HW-21"})"))
        << json.out;
    const CliResult csv = Run({"info", "192.168.1.21", "--format", "csv"});
    EXPECT_EQ(csv.code, 2) << csv.err;
    EXPECT_NE(csv.err.find("--format"), std::string::npos) << csv.err;

    struct Refusal {
        std::string target, password, says;
    };
    for (const Refusal& refusal : {Refusal{"192.168.1.21", "wrong", "refused the login of user \"admin\""},
                                   Refusal{"192.168.1.22", "admin", "in the clear"}}) {
        const CliResult refused =
            Run({"info", refusal.target, "--wait", "1", "--user", "admin", "--password-stdin"},
                refusal.password + "\n");
        EXPECT_EQ(refused.code, 5) << refused.err;
        EXPECT_NE(refused.err.find(refusal.says), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("nothing was changed"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(CountWith(OnvifRequests(seg0), {"auth=basic"}), 0u) << "the password never goes in the clear";

    const CliResult dh = Run({"info", "DH-INFO", "--wait", "1"});
    ASSERT_EQ(dh.code, 0) << dh.err;
    EXPECT_NE(dh.out.find("system version:  2.800.0.5"), std::string::npos) << dh.out;
    EXPECT_NE(dh.out.find("app version:     3.1.0.7"), std::string::npos) << dh.out;
    const CliResult dhJson = Run({"info", "DH-INFO", "--wait", "1", "--format", "json"});
    ASSERT_EQ(dhJson.code, 0) << dhJson.err;
    const nlohmann::json dhObject = nlohmann::json::parse(dhJson.out);
    EXPECT_EQ(dhObject["protocol"], "DH") << dhJson.out;
    EXPECT_EQ(dhObject["p2pId"], "DH-INFO") << dhJson.out;
    EXPECT_EQ(dhObject["systemVersion"], "2.800.0.5") << dhJson.out;
    EXPECT_EQ(dhObject["appVersion"], "3.1.0.7") << dhJson.out;
}

TEST_F(OnvifCli, SetChangesAnOnvifCameraOverItsDeviceService) {
    CamSim seg0(0, {"--cameras", CameraFile("onvif-set", R"([
        {"protocol": "onvif", "ip": "192.168.1.21", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000021",
         "auth": "digest"},
        {"protocol": "onvif", "ip": "192.168.1.22", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000022",
         "auth": "wsse", "clockOffsetSeconds": 3600},
        {"protocol": "onvif", "ip": "192.168.1.23", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000023",
         "auth": "digest", "rebootNeeded": true}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    // Puts "set" in front and the common options behind, with the password on standard input. The
    // cases below build on each other, since the cameras keep the settings they have taken.
    const auto set = [&](std::vector<std::string> args, const std::string& password = "admin") {
        args.insert(args.begin(), "set");
        for (const char* more : {"--wait", "1", "--user", "admin", "--password-stdin"}) args.push_back(more);
        return Run(args, password + "\n");
    };

    const CliResult refused = set({"192.168.1.21", "--ip", "192.168.1.41"}, "wrong");
    EXPECT_EQ(refused.code, 5) << refused.err;
    EXPECT_NE(refused.err.find("nothing was changed"), std::string::npos) << refused.err;
    // The prefix covers each kind of Set request, so a login that fails must stop the command
    // before any of them is sent.
    EXPECT_EQ(CountStarting(OnvifRequests(seg0), "onvif=Set"), 0u) << "no Set request after a refused login";

    const CliResult digest = set({"192.168.1.21", "--ip", "192.168.1.41", "--port", "8081"});
    ASSERT_EQ(digest.code, 0) << digest.err;
    EXPECT_NE(digest.out.find("192.168.1.41:8081"), std::string::npos) << digest.out;
    const auto requests = OnvifRequests(seg0);
    EXPECT_EQ(CountWith(requests, {"onvif=SetNetworkInterfaces", "ipv4=192.168.1.41/24", "auth=digest"}), 1u);
    EXPECT_EQ(CountWith(requests, {"onvif=SetNetworkProtocols", "8081", "auth=digest"}), 1u);

    // The camera's clock is an hour ahead: the UsernameToken follows it.
    const CliResult wsse = set({"urn:uuid:6b6f7276-616e-4500-8000-000000000022", "--ip", "192.168.1.42"});
    ASSERT_EQ(wsse.code, 0) << wsse.err;
    EXPECT_NE(wsse.out.find("192.168.1.42:80"), std::string::npos) << wsse.out;
    EXPECT_EQ(
        CountWith(OnvifRequests(seg0), {"onvif=SetNetworkInterfaces", "ipv4=192.168.1.42/24", "auth=wsse"}),
        1u);

    // This camera takes the settings but applies them only on a restart. That still counts as
    // success, and the command says so and does not restart the camera on its own.
    const CliResult waits = set({"192.168.1.23", "--ip", "192.168.1.43"});
    ASSERT_EQ(waits.code, 0) << waits.err;
    EXPECT_NE(waits.out.find("take effect when it restarts"), std::string::npos) << waits.out;
    EXPECT_EQ(CountStarting(OnvifRequests(seg0), "onvif=SystemReboot"), 0u);

    const CliResult restarted = set({"192.168.1.23", "--ip", "192.168.1.43", "--reboot"});
    ASSERT_EQ(restarted.code, 0) << restarted.err;
    EXPECT_NE(restarted.err.find("restarted it"), std::string::npos) << restarted.err;
    EXPECT_NE(restarted.out.find("192.168.1.43:80"), std::string::npos) << restarted.out;
    EXPECT_EQ(CountStarting(OnvifRequests(seg0), "onvif=SystemReboot"), 1u);

    const CliResult bad = set({"192.168.1.41", "--mask", "255.0.255.0"});
    EXPECT_EQ(bad.code, 2) << bad.err;
    EXPECT_EQ(CountWith(OnvifRequests(seg0), {"onvif=Set", "255.0.255.0"}), 0u);
}

TEST_F(OnvifCli, MatchSaysWhyAForeignOnvifCameraCannotBeMoved) {
    CamSim seg0(0, {"--cameras", CameraFile("onvif-foreign", R"([
        {"protocol": "onvif", "ip": "10.9.0.5", "mask": "255.255.0.0", "auth": "digest",
         "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-0000000000f1"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult scan = Run({"scan", "--wait", "1", "--format", "json"});
    ASSERT_EQ(scan.code, 0) << scan.err;
    const nlohmann::json cameras = nlohmann::json::parse(scan.out);
    ASSERT_EQ(cameras.size(), 1u) << scan.out;
    EXPECT_EQ(cameras[0]["address"], "Submask not match");
    // The address column shows the subnet text, so the real address is found in the `ip` field.
    EXPECT_EQ(cameras[0]["ip"], "10.9.0.5");

    const CliResult match = Run({"match", "urn:uuid:6b6f7276-616e-4500-8000-0000000000f1", "--wait", "1"});
    EXPECT_EQ(match.code, 1) << match.err;
    EXPECT_NE(match.err.find("nothing sent"), std::string::npos) << match.err;
    EXPECT_NE(match.err.find("named no device-service address this computer can reach"), std::string::npos)
        << match.err;
    EXPECT_TRUE(OnvifRequests(seg0).empty()) << "no HTTP request to a camera without a route";
}

TEST_F(OnvifCli, NoLoginGoesToThisComputerOrTheSegmentsBroadcastAddress) {
    // A listener on this computer's own address: a camera that names it must never reach it.
    const channeltest::StreamListener local("192.168.1.100");
    ASSERT_TRUE(local.Ok());
    const std::string xaddr =
        "http://192.168.1.100:" + std::to_string(local.Port()) + "/onvif/device_service";
    CamSim seg0(0, {"--cameras", CameraFile("onvif-xaddrs", R"([
        {"protocol": "onvif", "ip": "192.168.1.23", "auth": "digest", "xaddrs": [")" +
                                                                xaddr + R"("],
         "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000023"},
        {"protocol": "onvif", "ip": "192.168.1.255", "auth": "digest",
         "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-0000000000ff"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult scan = Run({"scan", "--wait", "1", "--format", "json"});
    ASSERT_EQ(scan.code, 0) << scan.err;
    auto cameras = ById(nlohmann::json::parse(scan.out));
    ASSERT_EQ(cameras.size(), 2u) << scan.out;
    // The camera that names this computer is reached where it answered from, on the port it named.
    EXPECT_EQ(cameras["urn:uuid:6b6f7276-616e-4500-8000-000000000023"]["address"],
              "192.168.1.23:" + std::to_string(local.Port()));
    EXPECT_EQ(cameras["urn:uuid:6b6f7276-616e-4500-8000-0000000000ff"]["address"], "Submask not match");
    EXPECT_EQ(cameras["urn:uuid:6b6f7276-616e-4500-8000-0000000000ff"]["sameSubnet"], false);

    const CliResult own = Run({"info", "urn:uuid:6b6f7276-616e-4500-8000-000000000023", "--wait", "1",
                               "--user", "admin", "--password-stdin"},
                              "admin\n");
    EXPECT_EQ(own.code, 1) << own.err;  // nothing answers at the camera's address on that port
    const CliResult broadcast = Run({"info", "urn:uuid:6b6f7276-616e-4500-8000-0000000000ff", "--wait", "1",
                                     "--user", "admin", "--password-stdin"},
                                    "admin\n");
    EXPECT_EQ(broadcast.code, 1) << broadcast.err;
    EXPECT_NE(broadcast.err.find("came from 192.168.1.255, the segment's broadcast address"),
              std::string::npos)
        << broadcast.err;
    EXPECT_EQ(local.Connections(), 0) << "a request went to this computer's own address";
    EXPECT_TRUE(OnvifRequests(seg0).empty()) << "no HTTP request that a camera could see";
}

// Digest without qop puts no client nonce into the response: the camera could look the password up
// in tables made for the nonce it chose. The login is refused before any response is computed.
TEST_F(OnvifCli, ADigestWithoutQopGetsNoResponse) {
    constexpr const char* kOld = "urn:uuid:6b6f7276-616e-4500-8000-000000000024";
    CamSim seg0(0, {"--cameras", CameraFile("onvif-rfc2069", R"([
        {"protocol": "onvif", "ip": "192.168.1.24", "auth": "digest-rfc2069",
         "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000024"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult info =
        Run({"info", "192.168.1.24", "--wait", "1", "--user", "admin", "--password-stdin"}, "admin\n");
    EXPECT_EQ(info.code, 5) << info.err;
    EXPECT_NE(info.err.find("only without qop=auth (RFC 2069)"), std::string::npos) << info.err;
    EXPECT_NE(info.err.find("nothing was changed"), std::string::npos) << info.err;
    const std::vector<std::string> requests = OnvifRequests(seg0);
    EXPECT_EQ(CountWith(requests, {std::string("camera=") + kOld}), 1u)
        << "only the request that drew the challenge";
    EXPECT_EQ(CountWith(requests, {"auth=digest"}), 0u);
}

TEST_F(OnvifCli, ApplySendsAPlannedChangeOverTheDeviceService) {
    CamSim seg0(0, {"--cameras", CameraFile("onvif-apply", R"([
        {"protocol": "onvif", "ip": "192.168.1.21", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000021",
         "auth": "digest"},
        {"protocol": "onvif", "ip": "192.168.1.22", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-000000000022",
         "auth": "digest"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    // CameraFile serves here as a plain file writer: the name ends in .json, yet the content is
    // CSV. The first row moves its camera and sets a gateway. The second repeats the address its
    // camera has and leaves the gateway empty.
    const std::string plan = CameraFile("onvif-plan",
                                        "protocol,p2pId,ip,mask,gateway\r\n"
                                        "ONVIF,urn:uuid:6b6f7276-616e-4500-8000-000000000021,192.168.1.51,"
                                        "255.255.255.0,192.168.1.1\r\n"
                                        "ONVIF,urn:uuid:6b6f7276-616e-4500-8000-000000000022,192.168.1.22,"
                                        "255.255.255.0,\r\n");

    const CliResult applied =
        Run({"apply", plan, "--yes", "--wait", "1", "--user", "admin", "--password-stdin"}, "admin\n");
    ASSERT_EQ(applied.code, 0) << applied.out << applied.err;
    // Each row is reported by itself: the first as done, the second as needing no change, and the
    // command as a whole succeeds.
    EXPECT_NE(applied.out.find("done"), std::string::npos) << applied.out;
    EXPECT_NE(applied.out.find("already as planned"), std::string::npos) << applied.out;
    const auto requests = OnvifRequests(seg0);
    EXPECT_EQ(CountWith(requests, {"onvif=SetNetworkInterfaces", "ipv4=192.168.1.51/24"}), 1u);
    // The gateway is not part of the interface request, so the first row leads to two separate Set
    // requests.
    EXPECT_EQ(CountWith(requests, {"onvif=SetNetworkDefaultGateway", "gateway=192.168.1.1"}), 1u);
    EXPECT_EQ(CountWith(requests, {"onvif=Set", "urn:uuid:6b6f7276-616e-4500-8000-000000000022"}), 0u);
}

// Four of the cameras answer badly and one properly. The scan has to succeed and list the proper
// one, whatever the others send.
TEST_F(OnvifCli, HostileAnswersStayOutOfTheList) {
    CamSim seg0(0, {"--cameras", CameraFile("onvif-hostile", R"([
        {"protocol": "onvif", "hostile": "deep", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-0000000000b2"},
        {"protocol": "onvif", "hostile": "entity", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-0000000000b3"},
        {"protocol": "onvif", "hostile": "malformed", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-0000000000b4"},
        {"protocol": "onvif", "hostile": "flood", "floodCount": 200,
         "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-0000000000b5"},
        {"protocol": "onvif", "endpoint": "urn:uuid:6b6f7276-616e-4500-8000-0000000000b6"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult rows = Run({"scan", "--wait", "1", "--format", "json"});
    ASSERT_EQ(rows.code, 0) << rows.err;
    const auto byId = ById(nlohmann::json::parse(rows.out));
    EXPECT_TRUE(byId.contains("urn:uuid:6b6f7276-616e-4500-8000-0000000000b6")) << rows.out;
    for (const char* refused :
         {"urn:uuid:6b6f7276-616e-4500-8000-0000000000b2", "urn:uuid:6b6f7276-616e-4500-8000-0000000000b3",
          "urn:uuid:6b6f7276-616e-4500-8000-0000000000b4"}) {
        EXPECT_FALSE(byId.contains(refused)) << refused;
    }
    // The flood's made-up cameras share the flooding camera's address: one row for all of them.
    EXPECT_LE(byId.size(), 2u) << rows.out;

    // With --all the rows go by identity and no longer by address, so the made-up cameras that
    // shared one row above are listed separately.
    const CliResult all = Run({"scan", "--wait", "1", "--format", "json", "--all"});
    ASSERT_EQ(all.code, 0) << all.err;
    const nlohmann::json identities = nlohmann::json::parse(all.out);
    // More than 200 means that at least one whole answer of 200 matches got in beside the real
    // camera. The upper bound is 1 + 6 * 200 = 1201, as the number of probes limits how often the
    // flood can answer.
    EXPECT_GT(identities.size(), 200u) << "each made-up endpoint is a camera of its own";
    EXPECT_LE(identities.size(), 1u + 6u * 200u) << "six probes, 200 matches each, and the real camera";
}

}  // namespace
}  // namespace korvane::cli
