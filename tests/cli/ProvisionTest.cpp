// Many cameras at once in the lab (segment 0: 192.168.1.100/24): several cameras at one factory
// address, hosts that the segment's kernel answers for, and korvane-cli's scan --all, the address
// probe of set and match, match --all and apply, each checked in the simulator's datagram log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/channel/ChannelLab.h"
#include "tests/cli/CliRunner.h"

namespace korvane::cli {
namespace {

// `text` holds `lead` followed at once by a link-layer address such as 02:00:0a:00:00:0b.
bool FollowedByLinkAddress(const std::string& text, const std::string& lead) {
    for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
        const std::string link = text.substr(at + lead.size(), 17);
        const bool hex = std::all_of(link.begin(), link.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':';
        });
        if (link.size() == 17 && hex) return true;
    }
    return false;
}

using channeltest::CamSim;
using channeltest::LogLine;
using testing::CameraFile;
using testing::CliResult;
using testing::HexText;
using testing::kDhSet;
using testing::kMoiSet;
using testing::Lines;
using testing::Seg0Log;
using testing::Starting;

// The address a set request carries: a DH record's first 16 bytes, an MO_I body's 4 octets.
std::string DhSetIp(const LogLine& line) {
    return line.hex.substr(8, 32);
}
std::string MoiSetIp(const LogLine& line) {
    return line.hex.substr(2 * 23 + 8 + 3 * 26, 8);
}

// The segment's kernel holds these addresses too, and answers address resolution for them, while
// the object lives (the lab outlives one test).
class HostsOnSegment {
public:
    HostsOnSegment(std::initializer_list<const char*> addresses)
        : m_addresses(addresses.begin(), addresses.end()) {
        for (const std::string& address : m_addresses) {
            EXPECT_TRUE(testing::RunInSegment(0, {"ip", "addr", "replace", address + "/24", "dev", "cv0"}))
                << address;
        }
    }
    ~HostsOnSegment() {
        for (const std::string& address : m_addresses) {
            testing::RunInSegment(0, {"ip", "addr", "del", address + "/24", "dev", "cv0"});
        }
        // The computer would otherwise remember them as stale neighbours, which count as in use.
        testing::CliRunner scratch;
        testing::Spawn(testsupport::ChildKind::LabTool,
                       {"/usr/bin/env", "ip", "neigh", "flush", "dev", "kv0"}, "", scratch.Folder());
    }
    HostsOnSegment(const HostsOnSegment&) = delete;
    HostsOnSegment& operator=(const HostsOnSegment&) = delete;

private:
    std::vector<std::string> m_addresses;
};

class Provision : public ::testing::Test {
protected:
    CliResult Run(std::vector<std::string> args, const std::string& input = "") {
        return m_cli.Run(args, input);
    }
    std::string PlanPath() const { return (m_cli.Folder() / "plan.csv").string(); }

private:
    testing::CliRunner m_cli;
};

TEST_F(Provision, ScanAllListsEveryCameraAndMarksSharedAddresses) {
    CamSim seg0(0, {"--cameras", CameraFile("all0", R"js([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "NEW-A", "name": "-7"},
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "NEW-B", "name": "@SUM(1)"},
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "NEW-C", "name": "+1"},
        {"protocol": "MO_I", "ip": "10.0.0.5", "mask": "255.0.0.0", "p2pId": "MOINEW000001", "reply": "broadcast"},
        {"protocol": "MO_I", "ip": "10.0.0.5", "mask": "255.0.0.0", "p2pId": "MOINEW000002", "reply": "broadcast"},
        {"protocol": "DH", "ip": "192.168.1.30", "mask": "255.255.255.0", "p2pId": "ALONE",
         "name": "=HYPERLINK(\"http://x\")"}])js")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult all = Run({"scan", "--all", "--wait", "1", "--format", "json"});
    ASSERT_EQ(all.code, 0) << all.err;
    const nlohmann::json cameras = nlohmann::json::parse(all.out);
    ASSERT_EQ(cameras.size(), 6u) << all.out;
    // The others at the same address, whatever the protocol.
    const std::map<std::string, std::set<std::string>> wanted = {
        {"NEW-A", {"NEW-B", "NEW-C"}},      {"NEW-B", {"NEW-A", "NEW-C"}},      {"NEW-C", {"NEW-A", "NEW-B"}},
        {"MOINEW000001", {"MOINEW000002"}}, {"MOINEW000002", {"MOINEW000001"}}, {"ALONE", {}}};
    const auto conflicts = [](const nlohmann::json& list) {
        std::map<std::string, std::set<std::string>> found;
        for (const auto& camera : list) {
            std::set<std::string>& others = found[camera["p2pId"]];
            if (camera["conflict"].is_null()) continue;
            EXPECT_FALSE(camera["conflict"].empty()) << "null, not an empty list: " << camera.dump();
            for (const auto& other : camera["conflict"]) others.insert(other.get<std::string>());
        }
        return found;
    };
    EXPECT_EQ(conflicts(cameras), wanted);

    const CliResult rows = Run({"scan", "--wait", "1", "--format", "json"});
    ASSERT_EQ(rows.code, 0) << rows.err;
    const nlohmann::json perAddress = nlohmann::json::parse(rows.out);
    EXPECT_EQ(perAddress.size(), 3u) << "one row per address without --all";
    // The row of a shared address still names the cameras it hides.
    for (const auto& [id, others] : conflicts(perAddress)) EXPECT_EQ(others, wanted.at(id)) << id;

    const CliResult csv = Run({"scan", "--all", "--wait", "1", "--format", "csv"});
    ASSERT_EQ(csv.code, 0) << csv.err;
    const std::vector<std::string> lines = Lines(csv.out, "\r\n");
    ASSERT_EQ(lines.size(), 7u) << csv.out;
    EXPECT_TRUE(lines[0].ends_with(",localAddress,mac,model,conflict")) << lines[0];
    // A cell a spreadsheet would run as a formula is quoted with a "'" in front; a negative number is not.
    const std::map<std::string, std::string> cells = {{"ALONE", ",\"'=HYPERLINK(\"\"http://x\"\")\","},
                                                      {"NEW-A", ",-7,"},
                                                      {"NEW-B", ",\"'@SUM(1)\","},
                                                      {"NEW-C", ",\"'+1\","}};
    for (const auto& [id, cell] : cells) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("," + id + ",") != l.npos;
        });
        ASSERT_NE(line, lines.end()) << id;
        EXPECT_NE(line->find(cell), std::string::npos) << *line;
        // Listed in the order they answered, so only the set is fixed; ALONE's cell is empty.
        const std::string last = line->substr(line->rfind(',') + 1);
        std::set<std::string> named;
        for (std::size_t at = 0; at < last.size();) {
            const std::size_t end = std::min(last.find(' ', at), last.size());
            named.insert(last.substr(at, end - at));
            at = end + 1;
        }
        EXPECT_EQ(named, wanted.at(id)) << *line;
    }

    const CliResult table = Run({"scan", "--all", "--wait", "1"});
    ASSERT_EQ(table.code, 0) << table.err;
    EXPECT_TRUE(Lines(table.out).at(0).ends_with("CONFLICT")) << table.out;
    EXPECT_EQ(Lines(table.out).size(), 7u) << table.out;
}

TEST_F(Provision, MatchPassesOverNumbersThatAHostHolds) {
    const HostsOnSegment hosts{"192.168.1.10", "192.168.1.11"};
    CamSim seg0(0, {"--cameras", CameraFile("match0", R"([
        {"protocol": "DH", "ip": "10.0.0.5", "mask": "255.0.0.0", "p2pId": "YARD-1", "reply": "broadcast"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult match = Run({"match", "YARD-1", "--wait", "1"});
    ASSERT_EQ(match.code, 0) << match.err;
    EXPECT_TRUE(FollowedByLinkAddress(match.err, "passed over 192.168.1.10, in use by ")) << match.err;
    EXPECT_NE(match.err.find("passed over 192.168.1.11"), std::string::npos) << match.err;
    const std::vector<LogLine> sets = Starting(Seg0Log(seg0), kDhSet);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(DhSetIp(sets[0]), HexText("192.168.1.12", 16));
}

TEST_F(Provision, SetRefusesAnAddressInUseOrUnsafeSettingsUnlessForced) {
    const HostsOnSegment hosts{"192.168.1.10"};
    CamSim seg0(0, {"--cameras", CameraFile("set0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "gateway": "192.168.1.1",
         "p2pId": "FRONT-1"},
        {"protocol": "MO_I", "ip": "192.168.1.21", "mask": "255.255.255.0", "gateway": "192.168.1.1",
         "p2pId": "MOIFRONT00001"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult inUse = Run({"set", "FRONT-1", "--ip", "192.168.1.10", "--wait", testing::kAnswerWait});
    EXPECT_EQ(inUse.code, 4) << inUse.err;
    EXPECT_TRUE(FollowedByLinkAddress(inUse.err, "192.168.1.10 is in use by ")) << inUse.err;

    struct Case {
        std::vector<std::string> args;
        const char* field;
    };
    const std::vector<Case> unsafe = {
        {{"FRONT-1", "--mask", "255.0.255.0"}, "subnet mask"},
        {{"FRONT-1", "--mask", "0.0.0.0"}, "subnet mask"},
        {{"FRONT-1", "--ip", "192.168.1.255"}, "IP address"},
        {{"FRONT-1", "--ip", "127.0.0.5"}, "IP address"},
        {{"FRONT-1", "--gateway", "10.9.9.9"}, "gateway"},
        {{"FRONT-1", "--gateway", "192.168.1.20"}, "gateway"},
        {{"FRONT-1", "--port", "0"}, "HTTP port"},
        {{"MOIFRONT00001", "--user", "fourteen-bytes"}, "user name"},
        {{"MOIFRONT00001", "--password-stdin"}, "password"},
    };
    for (const Case& c : unsafe) {
        std::vector<std::string> args = {"set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--wait", testing::kAnswerWait});
        const CliResult refused = Run(args, "a-fourteen-pwd\n");
        EXPECT_EQ(refused.code, 2) << c.args[1] << ": " << refused.err;
        EXPECT_NE(refused.err.find(std::string("refused: ") + c.field), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("nothing was sent"), std::string::npos) << refused.err;
    }
    const std::vector<LogLine> beforeForce = Seg0Log(seg0);
    EXPECT_TRUE(Starting(beforeForce, kDhSet).empty());
    EXPECT_TRUE(Starting(beforeForce, kMoiSet).empty());

    const CliResult forced = Run({"set", "FRONT-1", "--ip", "192.168.1.10", "--force", "--wait", "1"});
    EXPECT_EQ(forced.code, 0) << forced.err;
    const std::vector<LogLine> sets = Starting(Seg0Log(seg0), kDhSet);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(DhSetIp(sets[0]), HexText("192.168.1.10", 16));
}

TEST_F(Provision, MatchAllGivesEveryCameraAnAddressOfItsOwn) {
    const HostsOnSegment hosts{"192.168.1.10"};
    CamSim seg0(0, {"--cameras", CameraFile("matchall0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "SAME-1"},
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "SAME-2"},
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "SAME-3"},
        {"protocol": "MO_I", "ip": "10.0.0.5", "mask": "255.0.0.0", "p2pId": "MOIFOREIGN01", "reply": "broadcast"},
        {"protocol": "MO_I", "ip": "10.0.0.5", "mask": "255.0.0.0", "p2pId": "MOIFOREIGN02", "reply": "broadcast"},
        {"protocol": "DH", "ip": "192.168.1.30", "mask": "255.255.255.0", "p2pId": "KEEP"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult all = Run({"match", "--all", "--wait", "1"});
    ASSERT_EQ(all.code, 0) << all.out << all.err;
    const std::vector<std::string> table = Lines(all.out);
    ASSERT_EQ(table.size(), 5u) << all.out;
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_TRUE(table[i].ends_with("done")) << table[i];

    // Numbers in order, passing over the cameras' .20 and .30, the computer's .100 and the host's .10.
    const std::vector<LogLine> log = Seg0Log(seg0);
    std::set<std::string> sent;
    for (const LogLine& l : Starting(log, kDhSet)) sent.insert(DhSetIp(l));
    for (const LogLine& l : Starting(log, kMoiSet)) sent.insert(MoiSetIp(l));
    EXPECT_EQ(sent, (std::set<std::string>{HexText("192.168.1.11", 16), HexText("192.168.1.12", 16),
                                           "c0a8010d", "c0a8010e"}))
        << "two DH cameras at .20 moved, both MO_I cameras moved";
    EXPECT_EQ(Starting(log, kDhSet).size() + Starting(log, kMoiSet).size(), 4u);

    const CliResult after = Run({"scan", "--all", "--wait", "1", "--format", "json"});
    const nlohmann::json cameras = nlohmann::json::parse(after.out);
    ASSERT_EQ(cameras.size(), 6u) << after.out;
    std::set<std::string> addresses;
    for (const auto& camera : cameras) {
        EXPECT_EQ(camera["conflict"], nullptr) << camera.dump();
        EXPECT_EQ(camera["sameSubnet"], true) << camera.dump();
        addresses.insert(camera["ip"].get<std::string>());
    }
    EXPECT_EQ(addresses.size(), 6u);
    EXPECT_FALSE(addresses.contains("192.168.1.10"));

    const CliResult again = Run({"match", "--all", "--wait", "1"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("Nothing to move"), std::string::npos) << again.out;
}

// The plan: the csv of scan --all with the cells of `changes` (camera -> column -> value) replaced.
std::string EditedPlan(const std::string& csv,
                       const std::map<std::string, std::map<std::string, std::string>>& changes) {
    const auto split = [](const std::string& line) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
            cells.push_back(line.substr(start, comma - start));
        }
        cells.push_back(line.substr(start));
        return cells;
    };
    const std::vector<std::string> lines = Lines(csv, "\r\n");
    const std::vector<std::string> header = split(lines.at(0));
    const auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    std::string plan = lines[0] + "\r\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> cells = split(lines[i]);
        if (const auto change = changes.find(cells.at(column("p2pId"))); change != changes.end()) {
            for (const auto& [name, value] : change->second) cells.at(column(name)) = value;
        }
        for (std::size_t c = 0; c < cells.size(); ++c) plan += (c ? "," : "") + cells[c];
        plan += "\r\n";
    }
    return plan;
}

TEST_F(Provision, ApplyShowsSendsAndChecksAPlanAndRefusesABadOneWhole) {
    const HostsOnSegment hosts{"192.168.1.10"};
    CamSim seg0(0, {"--cameras", CameraFile("apply0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "gateway": "192.168.1.1", "p2pId": "CAM-A"},
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "gateway": "192.168.1.1", "p2pId": "CAM-B"},
        {"protocol": "MO_I", "ip": "192.168.1.21", "mask": "255.255.255.0", "gateway": "192.168.1.1",
         "p2pId": "MOICAM000001"},
        {"protocol": "DH", "ip": "192.168.1.22", "mask": "255.255.255.0", "gateway": "192.168.1.1", "p2pId": "CAM-C"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    const auto setCount = [&] {
        const std::vector<LogLine> log = Seg0Log(seg0);
        return Starting(log, kDhSet).size() + Starting(log, kMoiSet).size();
    };

    const CliResult scan = Run({"scan", "--all", "--wait", "1", "--format", "csv"});
    ASSERT_EQ(scan.code, 0) << scan.err;
    channeltest::WriteFile(
        PlanPath(), EditedPlan(scan.out, {{"CAM-B", {{"ip", "192.168.1.40"}}},
                                          {"MOICAM000001", {{"ip", "192.168.1.41"}, {"httpPort", "8080"}}}}));

    const CliResult dry = Run({"apply", PlanPath(), "--wait", "1"});
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_NE(dry.out.find("CAM-B (DH) at 192.168.1.20: ip 192.168.1.20 -> 192.168.1.40"), std::string::npos)
        << dry.out;
    EXPECT_NE(
        dry.out.find(
            "MOICAM000001 (MO_I) at 192.168.1.21: ip 192.168.1.21 -> 192.168.1.41, httpPort 80 -> 8080"),
        std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("CAM-A (DH) at 192.168.1.20: already as planned"), std::string::npos) << dry.out;
    EXPECT_EQ(setCount(), 0u) << "a dry run sends nothing";

    const CliResult yes = Run({"apply", PlanPath(), "--yes", "--wait", "1"});
    ASSERT_EQ(yes.code, 0) << yes.out << yes.err;
    const std::vector<LogLine> log = Seg0Log(seg0);
    const std::vector<LogLine> dhSets = Starting(log, kDhSet);
    const std::vector<LogLine> moiSets = Starting(log, kMoiSet);
    ASSERT_EQ(dhSets.size(), 1u);
    EXPECT_EQ(DhSetIp(dhSets[0]), HexText("192.168.1.40", 16));
    EXPECT_EQ(dhSets[0].hex.substr(8 + 2 * 88, 10), HexText("CAM-B", 5));
    ASSERT_EQ(moiSets.size(), 1u);
    const std::string moiBody = moiSets[0].hex.substr(2 * 23 + 8 + 3 * 26);
    EXPECT_EQ(moiBody.substr(0, 24),
              "c0a80129"
              "ffffff00"
              "c0a80101");
    EXPECT_EQ(moiBody.substr(32), "1f90");
    for (const char* id : {"CAM-B", "MOICAM000001"}) {
        const std::vector<std::string> lines = Lines(yes.out);
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return l.rfind(id, 0) == 0; });
        ASSERT_NE(line, lines.end()) << yes.out;
        EXPECT_TRUE(line->ends_with("done")) << *line;
    }

    // Run again: everything is as planned, nothing more is sent.
    const CliResult again = Run({"apply", PlanPath(), "--yes", "--wait", "1"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(setCount(), 2u);

    // A host's address, one address for two cameras and a broken mask: every reason, and nothing
    // sent, not even to CAM-C, whose line is good.
    const CliResult now = Run({"scan", "--all", "--wait", "1", "--format", "csv"});
    channeltest::WriteFile(PlanPath(), EditedPlan(now.out, {{"CAM-A", {{"ip", "192.168.1.10"}}},
                                                            {"CAM-B", {{"ip", "192.168.1.41"}}},
                                                            {"MOICAM000001", {{"mask", "255.0.255.0"}}},
                                                            {"CAM-C", {{"ip", "192.168.1.45"}}}}));
    const CliResult refused = Run({"apply", PlanPath(), "--yes", "--wait", "1"});
    EXPECT_EQ(refused.code, 2) << refused.err;
    EXPECT_TRUE(FollowedByLinkAddress(refused.err, "192.168.1.10 is in use by ")) << refused.err;
    EXPECT_NE(refused.err.find("192.168.1.41 is planned for 2 cameras"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("(MOICAM000001): subnet mask"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("nothing was sent"), std::string::npos) << refused.err;
    EXPECT_EQ(setCount(), 2u);

    channeltest::WriteFile(PlanPath(),
                           "protocol,p2pId,ip\r\nXX,CAM-A,192.168.1.50\r\nDH,,192.168.1.51\r\n"
                           "DH,CAM-B,300.1.1.1\r\nDH,CAM-C,192.168.1.46\r\n");
    const CliResult unreadable = Run({"apply", PlanPath(), "--yes", "--wait", "0"});
    EXPECT_EQ(unreadable.code, 2);
    EXPECT_NE(unreadable.err.find("line 2: protocol \"XX\""), std::string::npos) << unreadable.err;
    EXPECT_NE(unreadable.err.find("line 3: no P2P ID"), std::string::npos) << unreadable.err;
    EXPECT_NE(unreadable.err.find("line 4: ip: \"300.1.1.1\""), std::string::npos) << unreadable.err;
    EXPECT_EQ(setCount(), 2u);
}

// Two cameras that refuse a change (they want their own credentials), one of a foreign subnet and one
// of the local one, and one that takes it.
const char* const kPickyCameras = R"([
    {"protocol": "DH", "ip": "10.0.0.5", "mask": "255.0.0.0", "p2pId": "PICKY-FAR", "reply": "broadcast",
     "user": "root", "password": "hunter2"},
    {"protocol": "MO_I", "ip": "10.0.0.6", "mask": "255.0.0.0", "p2pId": "MOIFAR000001", "reply": "broadcast"},
    {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "gateway": "192.168.1.1",
     "p2pId": "PICKY-NEAR", "user": "root", "password": "hunter2"}])";

// A camera that refuses the change and one that does not answer at all: both commands say so per
// camera and exit 1.
TEST_F(Provision, MatchAllAndApplyExitOneWhenACameraDidNotTakeItsChange) {
    CamSim seg0(0, {"--cameras", CameraFile("picky0", kPickyCameras)});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult all = Run({"match", "--all", "--wait", "1"});
    EXPECT_EQ(all.code, 1) << all.out << all.err;
    const std::vector<std::string> table = Lines(all.out);
    ASSERT_EQ(table.size(), 3u) << all.out;
    for (const std::string& line : table) {
        if (line.starts_with("PICKY-FAR")) {
            EXPECT_TRUE(line.ends_with("failed (answers with other ip, mask, gateway)")) << line;
        } else if (line.starts_with("MOIFAR000001")) {
            EXPECT_TRUE(line.ends_with("done")) << line;
        }
    }

    channeltest::WriteFile(PlanPath(),
                           "protocol,p2pId,ip\r\nDH,PICKY-NEAR,192.168.1.44\r\nDH,GHOST,192.168.1.45\r\n");
    const std::size_t before = Starting(Seg0Log(seg0), kDhSet).size();
    const CliResult apply = Run({"apply", PlanPath(), "--yes", "--wait", "1"});
    EXPECT_EQ(apply.code, 1) << apply.out << apply.err;
    EXPECT_NE(apply.out.find("failed (answers with other ip)"), std::string::npos) << apply.out;
    EXPECT_NE(apply.out.find("did not answer the search"), std::string::npos) << apply.out;
    EXPECT_EQ(Starting(Seg0Log(seg0), kDhSet).size(), before + 1) << "sent to PICKY-NEAR only";
}

// The cameras of a match or apply document by P2P ID, each checked to carry every key.
std::map<std::string, nlohmann::json> OutcomesById(const nlohmann::json& document, bool planned) {
    std::set<std::string> keys = {"p2pId",  "protocol", "oldAddress",       "newAddress",
                                  "result", "reason",   "resentByBroadcast"};
    if (planned) keys.insert("changes");
    std::map<std::string, nlohmann::json> byId;
    for (const auto& camera : document.at("cameras")) {
        std::set<std::string> seen;
        for (const auto& item : camera.items()) seen.insert(item.key());
        EXPECT_EQ(seen, keys) << camera.dump();
        byId[camera["p2pId"]] = camera;
    }
    return byId;
}

TEST_F(Provision, MatchAllAndApplyPrintOneJsonDocumentWithTheSameExitCodes) {
    CamSim seg0(0, {"--cameras", CameraFile("json0", kPickyCameras)});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult all = Run({"match", "--all", "--wait", "1", "--format", "json"});
    EXPECT_EQ(all.code, 1) << all.out << all.err;
    const nlohmann::json moved = nlohmann::json::parse(all.out);
    EXPECT_EQ(moved["sent"], true);
    auto byId = OutcomesById(moved, false);
    ASSERT_EQ(byId.size(), 2u) << all.out;
    const nlohmann::json& picky = byId["PICKY-FAR"];
    EXPECT_EQ(picky["protocol"], "DH");
    EXPECT_EQ(picky["oldAddress"], "10.0.0.5");
    EXPECT_TRUE(picky["newAddress"].get<std::string>().starts_with("192.168.1.")) << picky.dump();
    EXPECT_EQ(picky["result"], "differs");
    EXPECT_EQ(picky["reason"], "answers with other ip, mask, gateway");
    EXPECT_EQ(picky["resentByBroadcast"], false) << "it went by broadcast already";
    EXPECT_EQ(byId["MOIFAR000001"]["result"], "done");
    EXPECT_EQ(byId["MOIFAR000001"]["protocol"], "MO_I");
    EXPECT_EQ(byId["MOIFAR000001"]["reason"], nullptr);
    EXPECT_NE(all.err.find("korvane-cli: sent "), std::string::npos) << "progress stays on stderr";

    channeltest::WriteFile(PlanPath(),
                           "protocol,p2pId,ip\r\nDH,PICKY-NEAR,192.168.1.44\r\nDH,GHOST,192.168.1.45\r\n");
    const std::size_t before = Starting(Seg0Log(seg0), kDhSet).size();
    const CliResult dry = Run({"apply", PlanPath(), "--wait", "1", "--format", "json"});
    EXPECT_EQ(dry.code, 0) << dry.out << dry.err;
    const nlohmann::json planned = nlohmann::json::parse(dry.out);
    EXPECT_EQ(planned["sent"], false);
    byId = OutcomesById(planned, true);
    EXPECT_EQ(byId["PICKY-NEAR"]["result"], "wouldChange");
    EXPECT_EQ(byId["PICKY-NEAR"]["oldAddress"], "192.168.1.20");
    EXPECT_EQ(byId["PICKY-NEAR"]["newAddress"], "192.168.1.44");
    EXPECT_EQ(byId["PICKY-NEAR"]["changes"],
              nlohmann::json::parse(R"([{"field": "ip", "from": "192.168.1.20", "to": "192.168.1.44"}])"));
    EXPECT_EQ(byId["GHOST"]["result"], "notAnswering");
    EXPECT_EQ(byId["GHOST"]["oldAddress"], nullptr);
    EXPECT_EQ(Starting(Seg0Log(seg0), kDhSet).size(), before) << "a dry run sends nothing";

    const CliResult apply = Run({"apply", PlanPath(), "--yes", "--wait", "1", "--format", "json"});
    EXPECT_EQ(apply.code, 1) << apply.out << apply.err;
    byId = OutcomesById(nlohmann::json::parse(apply.out), true);
    EXPECT_EQ(byId["PICKY-NEAR"]["result"], "differs");
    EXPECT_EQ(byId["PICKY-NEAR"]["reason"], "answers with other ip");
    EXPECT_EQ(byId["GHOST"]["result"], "notAnswering");

    // A plan that is refused prints no document, and exits 2 as with the table.
    channeltest::WriteFile(PlanPath(), "protocol,p2pId,ip\r\nDH,PICKY-NEAR,999.1.1.1\r\n");
    const CliResult refused = Run({"apply", PlanPath(), "--wait", "0", "--format", "json"});
    EXPECT_EQ(refused.code, 2) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(Run({"apply", PlanPath(), "--format", "csv"}).code, 2);
}

// Every datagram `capture` received whose bytes hold `secret`.
std::size_t CarryingSecret(channeltest::Capture& capture, const std::string& secret) {
    std::size_t carrying = 0;
    for (const channeltest::Captured& one : capture.Drain()) {
        const std::string bytes(one.data.begin(), one.data.end());
        if (bytes.find(secret) != std::string::npos) ++carrying;
    }
    return carrying;
}

// The set requests of `log` (DH or MO_I) to `destination`.
std::size_t SetsTo(const std::vector<LogLine>& log, const std::string& destination) {
    std::size_t count = 0;
    for (const std::vector<LogLine>& sets : {Starting(log, kDhSet), Starting(log, kMoiSet)}) {
        count += static_cast<std::size_t>(std::count_if(
            sets.begin(), sets.end(), [&](const LogLine& line) { return line.dst == destination; }));
    }
    return count;
}

TEST_F(Provision, ALocalCameraGetsItsChangeAtItsAddressAndAForeignOneByBroadcast) {
    CamSim seg0(0, {"--cameras", CameraFile("unicast0", R"([
        {"protocol": "DH", "ip": "192.168.1.30", "mask": "255.255.255.0", "gateway": "192.168.1.1",
         "p2pId": "NEAR-DH", "user": "admin", "password": "Near-Secret1"},
        {"protocol": "MO_I", "ip": "192.168.1.31", "mask": "255.255.255.0", "gateway": "192.168.1.1",
         "p2pId": "NEARMOI000001", "user": "admin", "password": "Near-Secret1"},
        {"protocol": "DH", "ip": "10.7.7.7", "mask": "255.255.255.0", "gateway": "10.7.7.1",
         "p2pId": "FAR-DH", "reply": "broadcast", "user": "admin", "password": "Far-Secret12"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    // Another user's plain sockets on the computer: every broadcast the computer sends loops back to them.
    channeltest::Capture dhListener(8600);
    channeltest::Capture moiListener(10000);
    ASSERT_TRUE(dhListener.Valid() && moiListener.Valid());

    for (const char* camera : {"NEAR-DH", "NEARMOI000001"}) {
        const CliResult near = Run({"set", camera, "--port", "8081", "--user", "admin", "--password-stdin",
                                    "--wait", testing::kAnswerWait},
                                   "Near-Secret1\n");
        EXPECT_EQ(near.code, 0) << camera << ": " << near.err;
    }
    const std::vector<LogLine> log = Seg0Log(seg0);
    EXPECT_EQ(SetsTo(log, "192.168.1.30"), 1u) << "DH: to the camera's address";
    EXPECT_EQ(SetsTo(log, "192.168.1.31"), 1u) << "MO_I: to the camera's address";
    EXPECT_EQ(SetsTo(log, "255.255.255.255"), 0u) << "nothing by broadcast";
    EXPECT_EQ(CarryingSecret(dhListener, "Near-Secret1"), 0u);
    EXPECT_EQ(CarryingSecret(moiListener, "Near-Secret1"), 0u);

    // Outside every local subnet only a broadcast reaches the camera, and the listener sees it.
    const CliResult far = Run({"set", "FAR-DH", "--port", "8081", "--user", "admin", "--password-stdin",
                               "--wait", testing::kAnswerWait},
                              "Far-Secret12\n");
    EXPECT_EQ(far.code, 0) << far.err;
    EXPECT_NE(far.err.find("by broadcast"), std::string::npos) << far.err;
    EXPECT_EQ(SetsTo(Seg0Log(seg0), "255.255.255.255"), 1u);
    EXPECT_EQ(CarryingSecret(dhListener, "Far-Secret12"), 1u);
}

TEST_F(Provision, ACameraThatIgnoresUnicastIsReportedAndGetsTheBroadcastOnlyWhenAsked) {
    CamSim seg0(0, {"--cameras", CameraFile("deaf0", R"([
        {"protocol": "DH", "ip": "192.168.1.32", "mask": "255.255.255.0", "gateway": "192.168.1.1",
         "p2pId": "DEAF-DH", "ignoresUnicast": true}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    const CliResult ignored = Run({"set", "DEAF-DH", "--port", "8082", "--wait", testing::kAnswerWait});
    EXPECT_EQ(ignored.code, 1) << ignored.err;
    EXPECT_NE(ignored.err.find("did not take the change"), std::string::npos) << ignored.err;
    EXPECT_NE(ignored.err.find("--resend-by-broadcast"), std::string::npos) << ignored.err;
    EXPECT_EQ(SetsTo(Seg0Log(seg0), "255.255.255.255"), 0u) << "no broadcast unasked";

    const CliResult resent =
        Run({"set", "DEAF-DH", "--port", "8082", "--resend-by-broadcast", "--wait", testing::kAnswerWait});
    EXPECT_EQ(resent.code, 0) << resent.err;
    const std::vector<LogLine> log = Seg0Log(seg0);
    EXPECT_EQ(SetsTo(log, "192.168.1.32"), 2u) << "each run tries the camera's address first";
    EXPECT_EQ(SetsTo(log, "255.255.255.255"), 1u);
}

// apply and match --all, as set: a camera of a local subnet that ignores the change at its own address
// gets it by broadcast only when asked.
TEST_F(Provision, ApplyAndMatchAllResendByBroadcastOnlyWhenAsked) {
    CamSim seg0(0, {"--cameras", CameraFile("deafmany0", R"([
        {"protocol": "DH", "ip": "192.168.1.33", "mask": "255.255.255.0", "gateway": "192.168.1.1",
         "p2pId": "DEAF-PLAN", "ignoresUnicast": true},
        {"protocol": "DH", "ip": "192.168.1.34", "mask": "255.255.255.0", "gateway": "192.168.1.1",
         "p2pId": "DEAF-KEPT", "ignoresUnicast": true},
        {"protocol": "MO_I", "ip": "192.168.1.34", "mask": "255.255.255.0", "gateway": "192.168.1.1",
         "p2pId": "MOIDEAF00001", "ignoresUnicast": true}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();

    channeltest::WriteFile(PlanPath(), "protocol,p2pId,httpPort\r\nDH,DEAF-PLAN,8083\r\n");
    const CliResult ignored =
        Run({"apply", PlanPath(), "--yes", "--wait", testing::kAnswerWait, "--format", "json"});
    EXPECT_EQ(ignored.code, 1) << ignored.err;
    EXPECT_EQ(OutcomesById(nlohmann::json::parse(ignored.out), true)["DEAF-PLAN"]["resentByBroadcast"],
              false);
    EXPECT_NE(ignored.err.find("--resend-by-broadcast"), std::string::npos) << ignored.err;
    EXPECT_EQ(SetsTo(Seg0Log(seg0), "255.255.255.255"), 0u) << "no broadcast unasked";

    const CliResult resent = Run({"apply", PlanPath(), "--yes", "--resend-by-broadcast", "--wait",
                                  testing::kAnswerWait, "--format", "json"});
    EXPECT_EQ(resent.code, 0) << resent.err;
    const nlohmann::json camera = OutcomesById(nlohmann::json::parse(resent.out), true)["DEAF-PLAN"];
    EXPECT_EQ(camera["result"], "done") << camera.dump();
    EXPECT_EQ(camera["resentByBroadcast"], true);
    EXPECT_EQ(SetsTo(Seg0Log(seg0), "255.255.255.255"), 1u);

    // Two cameras at .34: one of them is moved at that address, which it ignores.
    const CliResult moved = Run({"match", "--all", "--wait", testing::kAnswerWait});
    EXPECT_EQ(moved.code, 1) << moved.out << moved.err;
    EXPECT_NE(moved.err.find("1 camera did not take the change"), std::string::npos) << moved.err;
    EXPECT_EQ(SetsTo(Seg0Log(seg0), "255.255.255.255"), 1u) << "still only apply's";

    const CliResult again = Run({"match", "--all", "--resend-by-broadcast", "--wait", testing::kAnswerWait});
    EXPECT_EQ(again.code, 0) << again.out << again.err;
    const std::vector<std::string> table = Lines(again.out);
    ASSERT_EQ(table.size(), 2u) << again.out;
    EXPECT_TRUE(table[1].ends_with("done, resent by broadcast")) << table[1];
    EXPECT_EQ(SetsTo(Seg0Log(seg0), "255.255.255.255"), 2u);
}

// The neighbour table's entries, planted here, for the rows of a local subnet only; nothing is sent
// to learn one.
TEST_F(Provision, ScanTakesTheMacFromTheNeighbourTableForLocalCamerasOnly) {
    CamSim seg0(0, {"--cameras", CameraFile("mac0", R"([
        {"protocol": "DH", "ip": "192.168.1.41", "mask": "255.255.255.0", "p2pId": "KNOWN"},
        {"protocol": "DH", "ip": "10.0.0.41", "mask": "255.0.0.0", "p2pId": "FOREIGN", "reply": "broadcast"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    const testing::CliRunner scratch;
    const auto neigh = [&](const std::vector<std::string>& args) {
        std::vector<std::string> command = {"/usr/bin/env", "ip", "neigh"};
        command.insert(command.end(), args.begin(), args.end());
        return testing::Spawn(command, "", scratch.Folder()).code == 0;
    };
    struct Planted {
        std::function<bool(const std::vector<std::string>&)> neigh;
        ~Planted() { neigh({"flush", "dev", "kv0"}); }
    } planted{neigh};
    for (const char* address : {"192.168.1.41", "10.0.0.41"}) {
        if (!neigh({"replace", address, "lladdr", "02:00:5e:00:00:41", "dev", "kv0", "nud", "permanent"}))
            GTEST_SKIP() << "the neighbour table cannot be written here (not root)";
    }

    const CliResult scan = Run({"scan", "--all", "--wait", "1", "--format", "json"});
    ASSERT_EQ(scan.code, 0) << scan.err;
    std::map<std::string, nlohmann::json> mac;
    for (const auto& camera : nlohmann::json::parse(scan.out)) mac[camera["p2pId"]] = camera["mac"];
    EXPECT_EQ(mac,
              (std::map<std::string, nlohmann::json>{{"KNOWN", "02:00:5e:00:00:41"}, {"FOREIGN", nullptr}}));
}

}  // namespace
}  // namespace korvane::cli
