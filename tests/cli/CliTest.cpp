// korvane-cli end to end in the lab (segment 0: 192.168.1.100/24, segment 1: 10.1.2.3/16), against
// simulated cameras whose logs show what reached the wire. The same cases run under Wine; the
// user's settings folder and the Secret Service are CliSettingsTest's.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/channel/ChannelLab.h"
#include "tests/cli/CliRunner.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using channeltest::CamSim;
using channeltest::LogLine;
using texts::testing::ReadText;

using testing::CameraFile;
using testing::CliResult;
using testing::HexText;
using testing::kDhSet;
using testing::kMoiSet;
using testing::Lines;
using testing::Seg0Log;
using testing::Starting;

// Each test runs its own copy of korvane-cli in a folder of its own, a portable copy (an empty
// sys.ini beside it) on every platform, so the sys.ini it keeps belongs to that test alone.
class Cli : public ::testing::Test {
protected:
    Cli() { texts::testing::WriteText(Ini(), ""); }
    fs::path Ini() const { return m_cli.Folder() / "sys.ini"; }
    CliResult Run(std::vector<std::string> args, const std::string& input = "") {
        return m_cli.Run(std::move(args), input);
    }

private:
    testing::CliRunner m_cli{testing::Probe::AllFree};
};

// The terminal column at which `text` starts within `line` (CJK ideographs are two columns wide).
std::size_t ColumnOf(const std::string& line, const std::string& text) {
    // The byte offset is only the place to stop: the loop walks whole UTF-8 characters up to it
    // and adds up their widths. Text that does not occur gives npos, which cannot equal a real
    // column.
    const std::size_t at = line.find(text);
    if (at == std::string::npos) return std::string::npos;
    std::size_t column = 0;
    for (std::size_t i = 0; i < at;) {
        const auto b = static_cast<unsigned char>(line[i]);
        // "前门" is six bytes, so two turns of this branch give four columns where a byte count
        // would give six.
        if (b >= 0xE4 && b <= 0xE9) {  // a three-byte sequence of U+4E00..U+9FFF
            column += 2;
            i += 3;
        } else {
            column += 1;
            // The lead byte tells the length of the sequence: below 0x80 one byte, below 0xE0 two,
            // below 0xF0 three, otherwise four. The continuation bytes are skipped with it, so "ö"
            // counts as one column.
            i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        }
    }
    return column;
}

TEST_F(Cli, ScanPrintsTheListInThreeFormats) {
    CamSim seg0(0, {"--cameras", CameraFile("scan0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "systemVersion": "67.0.61.0",
         "appVersion": "3.1.0.7", "name": "Front, \"door\"", "p2pId": "FRONT-1", "httpPort": 8080,
         "gateway": "192.168.1.1", "dns": "192.168.1.2"},
        {"protocol": "MO_I", "ip": "192.168.1.21", "mask": "255.255.255.0", "name": "前门",
         "p2pId": "MOIFRONT00001"},
        {"protocol": "DH", "ip": "10.0.0.5", "mask": "255.0.0.0", "name": "Yard", "p2pId": "YARD-1",
         "dhcp": true, "reply": "broadcast"}])")});
    CamSim seg1(1, {"--cameras", CameraFile("scan1", R"([
        {"protocol": "DH", "ip": "10.1.9.9", "mask": "255.255.0.0", "name": "Gate", "p2pId": "GATE-1"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    ASSERT_TRUE(seg1.Started()) << seg1.Failure();

    const CliResult json = Run({"scan", "--wait", "1", "--format", "json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const nlohmann::json cameras = nlohmann::json::parse(json.out);
    ASSERT_EQ(cameras.size(), 4u) << json.out;
    const std::vector<std::string> keys = {
        "row",        "protocol",    "kind",         "name",     "address", "p2pId",         "ip",
        "mask",       "gateway",     "dns",          "httpPort", "dhcp",    "systemVersion", "appVersion",
        "sameSubnet", "socketIndex", "localAddress", "mac",      "model",   "conflict"};
    std::map<std::string, nlohmann::json> byId;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        std::vector<std::string> seen;
        for (const auto& item : cameras[i].items()) seen.push_back(item.key());
        std::sort(seen.begin(), seen.end());
        std::vector<std::string> wanted = keys;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(seen, wanted);
        EXPECT_EQ(cameras[i]["row"], i) << "list order";
        byId[cameras[i]["p2pId"]] = cameras[i];
    }
    const nlohmann::json& front = byId["FRONT-1"];
    EXPECT_EQ(front["protocol"], "DH");
    EXPECT_EQ(front["kind"], "H");
    EXPECT_EQ(front["name"], "Front, \"door\"");
    EXPECT_EQ(front["address"], "192.168.1.20:8080");
    EXPECT_EQ(front["ip"], "192.168.1.20");
    EXPECT_EQ(front["mask"], "255.255.255.0");
    EXPECT_EQ(front["gateway"], "192.168.1.1");
    EXPECT_EQ(front["dns"], "192.168.1.2");
    EXPECT_EQ(front["httpPort"], 8080);
    EXPECT_EQ(front["dhcp"], false);
    EXPECT_EQ(front["systemVersion"], "67.0.61.0");
    EXPECT_EQ(front["appVersion"], "3.1.0.7");
    EXPECT_EQ(front["sameSubnet"], true);
    EXPECT_TRUE(front["socketIndex"].is_number());
    EXPECT_EQ(front["localAddress"], "192.168.1.100");
    EXPECT_EQ(front["model"], nullptr) << "a DH reply tells no model";
    EXPECT_EQ(front["conflict"], nullptr);
    EXPECT_EQ(byId["YARD-1"]["mac"], nullptr) << "nothing is known of a foreign subnet's camera";
    EXPECT_EQ(byId["MOIFRONT00001"]["protocol"], "MO_I");
    EXPECT_EQ(byId["MOIFRONT00001"]["kind"], "AJ");
    EXPECT_EQ(byId["MOIFRONT00001"]["name"], "前门");
    EXPECT_EQ(byId["YARD-1"]["address"], "Submask not match") << "in English";
    EXPECT_EQ(byId["YARD-1"]["sameSubnet"], false);
    EXPECT_EQ(byId["YARD-1"]["dhcp"], true);
    EXPECT_EQ(byId["GATE-1"]["localAddress"], "10.1.2.3");
    EXPECT_NE(byId["GATE-1"]["socketIndex"], front["socketIndex"]);

    const CliResult csv = Run({"scan", "--wait", "1", "--format", "csv"});
    ASSERT_EQ(csv.code, 0) << csv.err;
    const std::vector<std::string> rows = Lines(csv.out, "\r\n");
    ASSERT_EQ(rows.size(), 5u) << csv.out;
    EXPECT_EQ(
        rows[0],
        "row,protocol,kind,name,address,p2pId,ip,mask,gateway,dns,httpPort,dhcp,systemVersion,appVersion,"
        "sameSubnet,socketIndex,localAddress,mac,model,conflict");
    const auto frontLine = std::find_if(rows.begin(), rows.end(), [](const std::string& r) {
        return r.find("FRONT-1") != std::string::npos;
    });
    ASSERT_NE(frontLine, rows.end());
    EXPECT_NE(
        frontLine->find(",DH,H,\"Front, \"\"door\"\"\",192.168.1.20:8080,FRONT-1,192.168.1.20,255.255.255.0,"
                        "192.168.1.1,192.168.1.2,8080,false,67.0.61.0,3.1.0.7,true,"),
        std::string::npos)
        << *frontLine;
    EXPECT_NE(frontLine->find(",192.168.1.100,"), std::string::npos) << *frontLine;
    EXPECT_TRUE(frontLine->ends_with(",,")) << "no model, no conflict: " << *frontLine;

    const CliResult table = Run({"scan", "--wait", "1"});
    ASSERT_EQ(table.code, 0) << table.err;
    const std::vector<std::string> lines = Lines(table.out);
    ASSERT_EQ(lines.size(), 5u) << table.out;
    EXPECT_EQ(lines[0].rfind("ROW", 0), 0u);
    const std::size_t addressColumn = ColumnOf(lines[0], "ADDRESS");
    for (const auto& [id, address] :
         std::vector<std::pair<std::string, std::string>>{{"FRONT-1", "192.168.1.20:8080"},
                                                          {"MOIFRONT00001", "192.168.1.21:80"},
                                                          {"YARD-1", "Submask not match"},
                                                          {"GATE-1", "10.1.9.9:80"}}) {
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return l.find(id) != std::string::npos; });
        ASSERT_NE(line, lines.end()) << id;
        EXPECT_EQ(ColumnOf(*line, address), addressColumn) << *line;
    }

    // Scanning sends searches only: three scans, two DH and two MO_I search datagrams each.
    const std::vector<LogLine> log = Seg0Log(seg0);
    EXPECT_EQ(log.size(), 12u);
    for (const LogLine& line : log) EXPECT_TRUE(line.len == 4 || line.len == 27) << line.hex;
}

// Hundreds of rows, each moved into the printed list: each once, in list order.
TEST_F(Cli, ScanPrintsHundredsOfRowsEachOnceInListOrder) {
    CamSim seg1(1, {"--count", "300", "--subnet", "10.1.64.0/18"});
    ASSERT_TRUE(seg1.Started()) << seg1.Failure();
    const CliResult json = Run({"scan", "--wait", "3", "--format", "json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const nlohmann::json cameras = nlohmann::json::parse(json.out);
    ASSERT_EQ(cameras.size(), 300u) << json.err;
    std::set<std::string> ips;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        EXPECT_EQ(cameras[i]["row"], i);
        ips.insert(cameras[i]["ip"].get<std::string>());
    }
    EXPECT_EQ(ips.size(), 300u);
}

// No simulator runs, and an empty list is still a success: JSON prints an empty array and CSV its
// header alone. The waits also show that a fraction and zero are accepted.
TEST_F(Cli, ScanWithNothingAnswering) {
    const CliResult json = Run({"scan", "--wait", "0.2", "--format", "json"});
    EXPECT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.out, "[]\n");
    const CliResult csv = Run({"scan", "--wait", "0", "--format", "csv"});
    EXPECT_EQ(csv.code, 0) << csv.err;
    EXPECT_EQ(Lines(csv.out, "\r\n").size(), 1u);
}

// The doctor's "Search ports:" line names the ports the slots below it hold: from --search-port, else
// sys.ini [SEARCH] PORT, else drawn.
TEST_F(Cli, DoctorSaysWhichSearchPortsTheSlotsHold) {
    const struct {
        const char* name;
        const char* ini;
        std::vector<std::string> options;
        int base;  // 0: drawn
    } cases[] = {
        {"drawn", nullptr, {}, 0},
        {"option", nullptr, {"--search-port", "20000"}, 20000},
        {"sys.ini", "[SEARCH]\nPORT=30000\n", {}, 30000},
        {"option over sys.ini", "[SEARCH]\nPORT=30000\n", {"--search-port", "20100"}, 20100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        texts::testing::WriteText(Ini(), c.ini != nullptr ? c.ini : "");
        std::vector<std::string> args = {"doctor", "--wait", "0"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult doctor = Run(args);
        std::string said;
        std::map<std::string, int> slotPorts;  // the first slot's port of each protocol
        for (const std::string& line : Lines(doctor.out)) {
            if (line.rfind("Search ports: ", 0) == 0) said = line;
            for (const char* protocol : {"DH", "MO_I", "ONVIF"}) {
                const std::string slot = std::string("  ") + protocol + " slot 0 ";
                if (line.rfind(slot, 0) == 0 && line.find(": port ") != std::string::npos)
                    slotPorts[protocol] = std::stoi(line.substr(line.find(": port ") + 7));
            }
        }
        ASSERT_EQ(slotPorts.size(), 3u) << doctor.out;
        if (c.base == 0) {
            EXPECT_EQ(
                said,
                "Search ports: drawn anew at each start (sys.ini [SEARCH] PORT or --search-port fixes them)");
            continue;
        }
        const int b = c.base;
        EXPECT_EQ(said, "Search ports: fixed, DH " + std::to_string(b) + "-" + std::to_string(b + 4) +
                            ", MO_I " + std::to_string(b + 5) + "-" + std::to_string(b + 9) + ", ONVIF " +
                            std::to_string(b + 10) + "-" + std::to_string(b + 14))
            << doctor.out;
        EXPECT_EQ(slotPorts, (std::map<std::string, int>{{"DH", b}, {"MO_I", b + 5}, {"ONVIF", b + 10}}));
    }
}

TEST_F(Cli, DoctorAsJsonHasTheSameFactsAndExitCode) {
    const CliResult text = Run({"doctor", "--wait", "0", "--search-port", "20000"});
    const CliResult json = Run({"doctor", "--wait", "0", "--search-port", "20000", "--format", "json"});
    EXPECT_EQ(json.code, text.code) << json.err;
    const nlohmann::json doctor = nlohmann::json::parse(json.out);
    EXPECT_EQ(doctor["blocked"], text.code == 1);
    EXPECT_EQ(doctor["searchPorts"], nlohmann::json::parse(R"({"DH": {"first": 20000, "last": 20004},
        "MO_I": {"first": 20005, "last": 20009}, "ONVIF": {"first": 20010, "last": 20014}})"));
    std::set<std::string> interfaces;
    for (const auto& link : doctor["interfaces"]) interfaces.insert(link["name"].get<std::string>());
    EXPECT_TRUE(interfaces.contains("kv0")) << json.out;
    std::map<std::string, int> firstPorts;
    for (const auto& socket : doctor["sockets"]) {
        EXPECT_EQ(socket["failure"], nullptr) << socket.dump();
        if (socket["slot"] == 0) firstPorts[socket["protocol"]] = socket["port"];
        EXPECT_TRUE(socket["receivedBySocket"].is_number()) << socket.dump();
    }
    EXPECT_EQ(firstPorts, (std::map<std::string, int>{{"DH", 20000}, {"MO_I", 20005}, {"ONVIF", 20010}}));
    // Each finding of the JSON is said by the text, an interface that got no reply on standard error.
    ASSERT_FALSE(doctor["findings"].empty()) << "nothing answers in an empty lab: " << json.out;
    for (const auto& finding : doctor["findings"]) {
        const std::string said = finding["obstacle"] == "nothingSeen" ? text.err : text.out;
        EXPECT_NE(said.find(finding["reason"].get<std::string>()), std::string::npos) << finding.dump();
        EXPECT_TRUE(finding["advice"].is_array());
        EXPECT_TRUE(finding["obstacle"].is_string());
    }
    EXPECT_EQ(Run({"doctor", "--format", "csv"}).code, 2);
}

// Follows a change all the way: the command's own output, the bytes of the request that reached
// the camera, and a later scan by a new process, which can know the new settings only from the
// cameras.
TEST_F(Cli, SetChangesTheCameraWhichAnswersWithItsNewSettings) {
    CamSim seg0(0, {"--cameras", CameraFile("set0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "gateway": "192.168.1.1",
         "dns": "192.168.1.2", "p2pId": "FRONT-1", "httpPort": 80, "name": "Front"},
        {"protocol": "MO_I", "ip": "192.168.1.21", "mask": "255.255.255.0", "gateway": "192.168.1.1",
         "dns": "192.168.1.2", "p2pId": "MOIFRONT00001", "httpPort": 80}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult dh = Run({"set", "FRONT-1", "--ip", "192.168.1.40", "--port", "8080", "--user", "admin2",
                              "--password-stdin", "--wait", "1"},
                             "secret\n");
    ASSERT_EQ(dh.code, 0) << dh.err;
    EXPECT_NE(dh.out.find("192.168.1.40:8080"), std::string::npos) << dh.out;
    EXPECT_NE(dh.out.find("FRONT-1"), std::string::npos) << dh.out;
    std::vector<LogLine> sets = Starting(seg0.Log(), kDhSet);
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].len, 324u);
    // Two hex digits stand for one byte, so 8 digits drop the four bytes of the request's prefix
    // and leave a record of 320 bytes. Offsets below are in digits: 2 * 86 is byte 86 of the
    // record.
    const std::string record = sets[0].hex.substr(8);
    EXPECT_EQ(record.substr(0, 32), HexText("192.168.1.40", 16));
    EXPECT_EQ(record.substr(32, 32), HexText("255.255.255.0", 16)) << "primed from the camera";
    EXPECT_EQ(record.substr(64, 32), HexText("192.168.1.1", 16));
    EXPECT_EQ(record.substr(128, 32), HexText("192.168.1.2", 16));
    // Port 8080 is 0x1f90, stored low byte first.
    EXPECT_EQ(record.substr(2 * 86, 4), "901f");
    EXPECT_EQ(record.substr(2 * 88, 14), HexText("FRONT-1", 7));
    // User and password have slots of 32 bytes at 232 and 264, and the padding is compared too, so
    // leftover bytes behind the text would fail.
    EXPECT_EQ(record.substr(2 * 232, 64), HexText("admin2", 32));
    EXPECT_EQ(record.substr(2 * 264, 64), HexText("secret", 32)) << "one trailing line break dropped";
    // This byte is the DHCP switch, here off; the DHCP test below expects 01 in the same place.
    EXPECT_EQ(record.substr(2 * 297, 2), "00");

    // The MO_I camera by its address, with the dialog's defaults for user and password.
    const CliResult moi = Run({"set", "192.168.1.21", "--dns", "9.9.9.9", "--wait", "1"});
    ASSERT_EQ(moi.code, 0) << moi.err;
    sets = Starting(seg0.Log(), kMoiSet);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].hex.substr(2 * 23), "00000000" + HexText("MOIFRONT00001", 13) + HexText("admin", 13) +
                                              HexText("", 13) +
                                              "c0a80115"
                                              "ffffff00"
                                              "c0a80101"
                                              "09090909"
                                              "0050");
    EXPECT_NE(moi.out.find("MOIFRONT00001"), std::string::npos) << moi.out;

    // A new process searches again, so these values come from the cameras' answers and not from
    // anything the set commands remembered.
    const CliResult after = Run({"scan", "--wait", "1", "--format", "json"});
    const nlohmann::json cameras = nlohmann::json::parse(after.out);
    ASSERT_EQ(cameras.size(), 2u);
    for (const auto& camera : cameras) {
        if (camera["p2pId"] == "FRONT-1") {
            EXPECT_EQ(camera["address"], "192.168.1.40:8080");
        } else {
            EXPECT_EQ(camera["dns"], "9.9.9.9");
        }
    }
}

TEST_F(Cli, SetReportsACameraThatDidNotTakeTheChange) {
    // The camera takes a set request only with its own credentials.
    CamSim seg0(0, {"--cameras", CameraFile("picky0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "PICKY",
         "user": "root", "password": "hunter2"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    const CliResult result = Run({"set", "PICKY", "--ip", "192.168.1.44", "--wait", testing::kAnswerWait});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.out.find("192.168.1.20:80"), std::string::npos) << "shown as it answers: " << result.out;
    EXPECT_NE(result.err.find("other settings than those sent (ip)"), std::string::npos) << result.err;
}

TEST_F(Cli, MatchMovesAForeignCameraWithTheStoredUserName) {
    CamSim seg0(0, {"--cameras", CameraFile("match0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "NEAR"},
        {"protocol": "DH", "ip": "10.0.0.5", "mask": "255.0.0.0", "p2pId": "YARD-1", "httpPort": 8081,
         "reply": "broadcast"},
        {"protocol": "DH", "ip": "10.0.0.6", "mask": "255.0.0.0", "p2pId": "YARD-2", "reply": "broadcast"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult stored = Run({"credentials", "--user", "operator"});
    ASSERT_EQ(stored.code, 0) << stored.err;
    EXPECT_NE(stored.out.find(Ini().string()), std::string::npos) << "says where: " << stored.out;
    EXPECT_NE(ReadText(Ini()).value_or("").find("operator"), std::string::npos);

    const CliResult match = Run({"match", "YARD-1", "--wait", "1"});
    ASSERT_EQ(match.code, 0) << match.err;
    EXPECT_NE(match.out.find("192.168.1.10:8081"), std::string::npos) << match.out;
    const std::vector<LogLine> sets = Starting(seg0.Log(), kDhSet);
    ASSERT_EQ(sets.size(), 1u);
    const std::string record = sets[0].hex.substr(8);
    EXPECT_EQ(record.substr(0, 32), HexText("192.168.1.10", 16));
    EXPECT_EQ(record.substr(2 * 232, 64), HexText("operator", 32));
    EXPECT_EQ(record.substr(2 * 264, 64), HexText("", 32)) << "no Secret Service: the empty password";

    // A login given on the command line instead of the stored one, as a headless machine without
    // a keyring needs.
    const CliResult given =
        Run({"match", "YARD-2", "--user", "installer", "--password-stdin", "--wait", "1"}, "s3cret\n");
    ASSERT_EQ(given.code, 0) << given.err;
    const std::vector<LogLine> both = Starting(seg0.Log(), kDhSet);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].hex.substr(8 + 2 * 232, 64), HexText("installer", 32));
    EXPECT_EQ(both[1].hex.substr(8 + 2 * 264, 64), HexText("s3cret", 32));

    const CliResult near = Run({"match", "192.168.1.20", "--wait", testing::kAnswerWait});
    EXPECT_EQ(near.code, 0) << near.err;
    EXPECT_NE(near.out.find("already in a local subnet"), std::string::npos) << near.out;
    EXPECT_EQ(Starting(Seg0Log(seg0), kDhSet).size(), 2u) << "nothing sent";
}

TEST_F(Cli, MatchAsJsonSaysWhatHappenedToTheCamera) {
    CamSim seg0(0, {"--cameras", CameraFile("matchjson0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "NEAR"},
        {"protocol": "DH", "ip": "10.0.0.5", "mask": "255.0.0.0", "p2pId": "YARD-1", "reply": "broadcast"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    const struct {
        const char* target;
        int code;
        const char* result;
        nlohmann::json newAddress;
    } cases[] = {
        {"YARD-1", 0, "done", "192.168.1.10"},
        {"NEAR", 0, "alreadyInSubnet", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const CliResult match = Run({"match", c.target, "--wait", testing::kAnswerWait, "--format", "json"});
        EXPECT_EQ(match.code, c.code) << match.err;
        const nlohmann::json document = nlohmann::json::parse(match.out);
        ASSERT_EQ(document["cameras"].size(), 1u) << match.out;
        const nlohmann::json& camera = document["cameras"][0];
        EXPECT_EQ(camera["p2pId"], c.target);
        EXPECT_EQ(camera["result"], c.result);
        EXPECT_EQ(camera["newAddress"], c.newAddress);
    }
    const CliResult missing = Run({"match", "GHOST", "--wait", "0", "--format", "json"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "") << "no camera, no document";
    EXPECT_NE(missing.err.find("GHOST"), std::string::npos);
}

// Two cameras share a P2P ID; the one that was matched answers with the new settings.
TEST_F(Cli, MatchOfACameraWhoseIdIsNotUnique) {
    CamSim seg0(0, {"--cameras", CameraFile("twin0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "TWIN"}])")});
    CamSim seg1(1, {"--cameras", CameraFile("twin1", R"([
        {"protocol": "DH", "ip": "172.16.0.1", "mask": "255.255.0.0", "p2pId": "TWIN", "reply": "broadcast"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    ASSERT_TRUE(seg1.Started()) << seg1.Failure();
    const CliResult match = Run({"match", "172.16.0.1", "--wait", "1"});
    EXPECT_EQ(match.code, 0) << match.err;
    EXPECT_NE(match.out.find("10.1.2.10:80"), std::string::npos) << match.out;
    EXPECT_NE(match.out.find("192.168.1.20:80"), std::string::npos) << match.out;
}

TEST_F(Cli, TargetNotFoundOrAmbiguous) {
    CamSim seg0(0, {"--cameras", CameraFile("ambiguous0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "A-1"},
        {"protocol": "DH", "ip": "192.168.1.22", "mask": "255.255.255.0", "p2pId": "192.168.1.20"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    const CliResult missing = Run({"set", "192.168.1.99", "--ip", "192.168.1.98", "--wait", "0.5"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("192.168.1.99"), std::string::npos) << missing.err;
    const CliResult several = Run({"match", "192.168.1.20", "--wait", testing::kAnswerWait});
    EXPECT_EQ(several.code, 1);
    EXPECT_NE(several.err.find("A-1"), std::string::npos) << several.err;
    EXPECT_NE(several.err.find("192.168.1.22"), std::string::npos) << several.err;
    EXPECT_TRUE(Starting(Seg0Log(seg0), kDhSet).empty());
}

// New cameras arrive several at one factory address: that address names none of them, for every
// command; each is still reached by its P2P ID.
TEST_F(Cli, AnAddressSharedByCamerasIsAmbiguousForEveryCommand) {
    CamSim seg0(0, {"--cameras", CameraFile("shared0", R"([
        {"protocol": "DH", "ip": "192.168.1.64", "mask": "255.255.255.0", "p2pId": "NEW-1"},
        {"protocol": "DH", "ip": "192.168.1.64", "mask": "255.255.255.0", "p2pId": "NEW-2"},
        {"protocol": "DH", "ip": "192.168.1.64", "mask": "255.255.255.0", "p2pId": "NEW-3"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    const std::vector<std::vector<std::string>> commands = {
        {"set", "192.168.1.64", "--ip", "192.168.1.70", "--wait", "0.5"},
        {"info", "192.168.1.64", "--wait", "0.5"},
        {"match", "192.168.1.64", "--wait", "0.5"}};
    for (const auto& command : commands) {
        const CliResult result = Run(command);
        EXPECT_EQ(result.code, 1) << command[0] << ": " << result.err;
        EXPECT_TRUE(result.out.empty()) << command[0] << ": " << result.out;
        EXPECT_NE(result.err.find("\"192.168.1.64\" names 3 cameras"), std::string::npos)
            << command[0] << ": " << result.err;
        for (const char* id : {"NEW-1", "NEW-2", "NEW-3"})
            EXPECT_NE(result.err.find(id), std::string::npos) << command[0] << ": " << result.err;
    }
    EXPECT_TRUE(Starting(Seg0Log(seg0), kDhSet).empty()) << "nothing sent";

    // Whichever of them holds the address's row, the one named is the one changed.
    const CliResult second = Run({"set", "NEW-2", "--ip", "192.168.1.72", "--wait", "1"});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_NE(second.out.find("192.168.1.72:80"), std::string::npos) << second.out;
    const std::vector<LogLine> sets = Starting(Seg0Log(seg0), kDhSet);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].hex.substr(8 + 2 * 88, 10), HexText("NEW-2", 5));

    // IP match moves one of those still sharing the address to a free one of the subnet; the last
    // one there is then in the subnet at an address of its own, and is left alone.
    const CliResult third = Run({"match", "NEW-3", "--wait", "1"});
    EXPECT_EQ(third.code, 0) << third.err;
    EXPECT_NE(third.out.find("192.168.1.10:80"), std::string::npos) << third.out;
    const std::vector<LogLine> moved = Starting(Seg0Log(seg0), kDhSet);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[1].hex.substr(8 + 2 * 88, 10), HexText("NEW-3", 5));
    EXPECT_EQ(moved[1].hex.substr(8, 32), HexText("192.168.1.10", 16));
    const CliResult first = Run({"match", "NEW-1", "--wait", testing::kAnswerWait});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_NE(first.out.find("already in a local subnet"), std::string::npos) << first.out;
    EXPECT_EQ(Starting(Seg0Log(seg0), kDhSet).size(), 2u) << "nothing sent";
}

// A camera that takes a change answers with its old settings while it reconfigures: the check
// after the change keeps searching until the wait is over, and only what the camera answers by
// then decides.
TEST_F(Cli, TheCheckAfterAChangeKeepsLookingUntilTheWaitIsOver) {
    CamSim seg0(0, {"--cameras", CameraFile("settle0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "SLOW", "settleMs": 1500},
        {"protocol": "MO_I", "ip": "192.168.1.21", "mask": "255.255.255.0", "p2pId": "MOISLOW000001",
         "settleMs": 1500},
        {"protocol": "DH", "ip": "192.168.1.22", "mask": "255.255.255.0", "p2pId": "PICKY",
         "user": "root", "password": "hunter2"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult dh = Run({"set", "SLOW", "--ip", "192.168.1.41", "--wait", "4"});
    EXPECT_EQ(dh.code, 0) << dh.err;
    EXPECT_NE(dh.out.find("192.168.1.41:80"), std::string::npos) << dh.out;
    const CliResult moi = Run({"set", "MOISLOW000001", "--port", "8081", "--wait", "4"});
    EXPECT_EQ(moi.code, 0) << moi.err;
    EXPECT_NE(moi.out.find("192.168.1.21:8081"), std::string::npos) << moi.out;

    const CliResult picky = Run({"set", "PICKY", "--ip", "192.168.1.44", "--wait", "2.5"});
    EXPECT_EQ(picky.code, 1);
    EXPECT_NE(picky.out.find("192.168.1.22:80"), std::string::npos) << "shown as it answers: " << picky.out;
    EXPECT_NE(picky.err.find("other settings than those sent (ip)"), std::string::npos) << picky.err;
}

TEST_F(Cli, BadInputIsRefusedWithNothingOnTheWire) {
    CamSim seg0(0, {"--dh", "1", "--moi", "1"});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string named;  // what the message must name
    };
    const std::string longName(32, 'u');
    const std::vector<Case> cases = {
        {{"set", "DHSIM00000001", "--ip", "300.1.1.1"}, "", "--ip"},
        {{"set", "DHSIM00000001", "--ip", "192.168.1"}, "", "--ip"},
        {{"set", "DHSIM00000001", "--mask", "abc"}, "", "--mask"},
        {{"set", "DHSIM00000001", "--gateway", "1.2.3.4.5"}, "", "--gateway"},
        {{"set", "DHSIM00000001", "--dns", ""}, "", "--dns"},
        {{"set", "DHSIM00000001", "--port", "70000"}, "", "--port"},
        {{"set", "DHSIM00000001", "--port", "-1"}, "", "--port"},
        {{"set", "DHSIM00000001", "--port", "80x"}, "", "--port"},
        {{"set", "DHSIM00000001", "--dhcp", "maybe"}, "", "--dhcp"},
        {{"set", "DHSIM00000001", "--user", longName}, "", "--user"},
        {{"set", "DHSIM00000001", "--password-stdin"}, std::string(32, 'p'), "password"},
        {{"set", "DHSIM00000001", "--password", "secret"}, "", "--password"},
        {{"set", "DHSIM00000001", "--wait", "-1"}, "", "--wait"},
        {{"set"}, "", "TARGET"},
        {{"match"}, "", "TARGET"},
        {{"scan", "--format", "xml"}, "", "--format"},
        {{"scan", "--wait", "soon"}, "", "--wait"},
        {{"scan", "--verbose"}, "", "--verbose"},
        {{"probe"}, "", "probe"},
        {{}, "", "subcommand"},
        {{"credentials", "--user", longName}, "", "--user"},
    };
    for (const Case& c : cases) {
        const CliResult result = Run(c.args, c.input);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(result.code, 2) << shown << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << shown << ": " << result.err;
        EXPECT_TRUE(result.out.empty()) << shown;
    }
    EXPECT_TRUE(Seg0Log(seg0).empty()) << "not even a search went out";
    EXPECT_EQ(ReadText(Ini()), "") << "nothing stored";
}

// The exits with 1 after something was looked for or sent.
TEST_F(Cli, MatchWithEveryHostNumberTakenSendsNothing) {
    // Host numbers 10 to 254 without 100 make 244 cameras. Each entry ends in a comma, which is
    // valid JSON only because the YARD-1 entry is added behind them and closes the array.
    std::string cameras = "[";
    for (int host = 10; host <= 254; ++host) {
        if (host == 100) continue;  // the computer's own number counts anyway
        cameras += R"({"protocol": "DH", "mask": "255.255.255.0", "ip": "192.168.1.)" + std::to_string(host) +
                   R"(", "p2pId": "TAKEN)" + std::to_string(host) + R"("},)";
    }
    cameras +=
        R"({"protocol": "DH", "ip": "10.0.0.5", "mask": "255.0.0.0", "p2pId": "YARD-1", "reply": "broadcast"}])";
    CamSim seg0(0, {"--cameras", CameraFile("full0", cameras)});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult match = Run({"match", "YARD-1", "--wait", "1"});
    EXPECT_EQ(match.code, 1) << match.err;
    EXPECT_NE(match.err.find("no host number from 10 to 254 is free in the subnet of 192.168.1.100"),
              std::string::npos)
        << match.err;
    EXPECT_TRUE(Starting(Seg0Log(seg0), kDhSet).empty()) << "nothing sent";
}

TEST_F(Cli, SetOfACameraThatIsNotSeenAfterwards) {
    // MOVER takes the address of FIRST, which answers first from then on: the list keeps one row
    // per address, so MOVER is no longer listed.
    CamSim seg0(0, {"--cameras", CameraFile("hidden0", R"([
        {"protocol": "DH", "ip": "192.168.1.21", "mask": "255.255.255.0", "p2pId": "FIRST"},
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "MOVER"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    // Exit code 1 does not mean that nothing changed: here the request went out and the camera
    // took it, but the search afterwards could not confirm it.
    const CliResult set = Run({"set", "MOVER", "--ip", "192.168.1.21", "--wait", "0.5"});
    EXPECT_EQ(set.code, 1) << set.err;
    EXPECT_NE(set.err.find("the camera MOVER was not seen answering the search after the change"),
              std::string::npos)
        << set.err;
    EXPECT_EQ(Starting(Seg0Log(seg0), kDhSet).size(), 1u) << "the change itself was sent";
}

// With DHCP switched on the camera picks its own address, so only the switch and the port tell
// whether it took the change.
TEST_F(Cli, SetWithDhcpOnComparesOnlyTheSwitchAndThePort) {
    CamSim seg0(0, {"--cameras", CameraFile("dhcp0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "OPEN"},
        {"protocol": "DH", "ip": "192.168.1.21", "mask": "255.255.255.0", "p2pId": "PICKY",
         "user": "root", "password": "hunter2"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult taken =
        Run({"set", "OPEN", "--dhcp", "on", "--ip", "192.168.1.20", "--wait", testing::kAnswerWait});
    EXPECT_EQ(taken.code, 0) << taken.err;

    const CliResult refused =
        Run({"set", "PICKY", "--dhcp", "on", "--ip", "192.168.1.44", "--wait", testing::kAnswerWait});
    EXPECT_EQ(refused.code, 1) << refused.err;
    EXPECT_NE(refused.err.find("answers with other settings than those sent (dhcp)"), std::string::npos)
        << "the address it did not take is not compared: " << refused.err;

    const std::vector<LogLine> sets = Starting(Seg0Log(seg0), kDhSet);
    ASSERT_EQ(sets.size(), 2u);
    for (const LogLine& set : sets) EXPECT_EQ(set.hex.substr(2 * (4 + 297), 2), "01") << "DHCP on";
}

}  // namespace
}  // namespace korvane::cli
