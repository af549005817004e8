// Runs in a lab with three segments: 192.168.1.100/24 (kv0), 10.1.2.3/16 (kv1) and 192.168.7.100/24
// (kv2), where segment 2's cameras live in a foreign subnet (172.16.5.250/24) and answer by broadcast.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <thread>

#include "device/DeviceRecord.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "tests/channel/ChannelLab.h"
#include "tests/support/WaitUntil.h"
#include "transport/SearchChannel.h"

namespace korvane::transport {
namespace {

using namespace channeltest;

// The index is the segment and also the slot in both channels; SetUp checks that order, and the
// tests rely on it.
const char* const kComputer[] = {"192.168.1.100", "10.1.2.3", "192.168.7.100"};

class Segments : public ::testing::Test {
protected:
    void SetUp() override {
        cameras.emplace_back(
            std::make_unique<CamSim>(0, std::vector<std::string>{"--subnet", "192.168.1.0/24"}));
        cameras.emplace_back(
            std::make_unique<CamSim>(1, std::vector<std::string>{"--subnet", "10.1.0.0/16"}));
        cameras.emplace_back(std::make_unique<CamSim>(
            2, std::vector<std::string>{"--subnet", "172.16.5.0/24", "--reply", "broadcast"}));
        for (const auto& sim : cameras) ASSERT_TRUE(sim->Started()) << sim->Failure();
        dh.SetReplyCallback(&ReplyCollector::Callback, &dhReplies);
        moi.SetReplyCallback(&ReplyCollector::Callback, &moiReplies);
        ASSERT_TRUE(dh.Open(dh::kDhChannel));
        ASSERT_TRUE(moi.Open(moi::kMoiChannel));
        ASSERT_EQ(dh.LocalAddressList(),
                  (std::vector<std::string>{kComputer[0], kComputer[1], kComputer[2]}));
    }

    static std::map<std::string, int> SlotByAddress(const std::vector<Reply>& replies) {
        std::map<std::string, int> slots;
        // A camera answers each of the two sendings of a search, so its address comes up
        // repeatedly; the later reply overwrites the earlier and one entry per camera remains.
        for (const auto& reply : replies) slots[reply.ip] = reply.socketIndex;
        return slots;
    }

    std::vector<std::unique_ptr<CamSim>> cameras;
    // The collectors are declared before the channels. Members are destroyed in reverse order, so
    // the channels go first and never outlive the collectors their callbacks point to.
    ReplyCollector dhReplies;
    ReplyCollector moiReplies;
    SearchChannel dh;
    SearchChannel moi;
};

TEST_F(Segments, EachSearchLeavesOnlyOnItsOwnSegmentFromItsOwnAddress) {
    dh::SendDhSearch(dh);
    moi::SendMoiSearch(moi);
    for (int segment = 0; segment < 3; ++segment) {
        const auto& sim = *cameras[static_cast<std::size_t>(segment)];
        sim.WaitForLog([](const auto& lines) { return lines.size() >= 4; });
        // Anything else that reached the simulator before the fence is in the log as well.
        const auto fenced = LogUpToFence(sim, kComputer[segment], "kv" + std::to_string(segment));
        ASSERT_TRUE(fenced) << "segment " << segment;
        const std::vector<LogLine>& log = *fenced;
        ASSERT_EQ(log.size(), 4u) << "segment " << segment;
        std::map<std::size_t, int> byLength;
        for (const auto& line : log) {
            const bool isDh = line.len == 4;
            EXPECT_EQ(line.src, kComputer[segment]) << "segment " << segment;
            EXPECT_EQ(line.srcPort, (isDh ? dh : moi).LocalPort(segment)) << "segment " << segment;
            EXPECT_EQ(line.dst, "255.255.255.255");
            EXPECT_EQ(line.iface, "cv" + std::to_string(segment));
            ++byLength[line.len];
        }
        EXPECT_EQ(byLength[4], 2) << "segment " << segment;
        EXPECT_EQ(byLength[27], 2) << "segment " << segment;
    }
}

TEST_F(Segments, RepliesArriveOnTheSlotOfTheirSegmentIncludingBroadcastsFromAForeignSubnet) {
    dh::SendDhSearch(dh);
    moi::SendMoiSearch(moi);
    ASSERT_TRUE(dhReplies.WaitForCount(6)) << dhReplies.Count();
    ASSERT_TRUE(moiReplies.WaitForCount(6)) << moiReplies.Count();
    const std::map<std::string, int> expected = {{"192.168.1.1", 0}, {"10.1.0.1", 1}, {"172.16.5.1", 2}};
    const std::map<std::string, int> expectedMoi = {{"192.168.1.2", 0}, {"10.1.0.2", 1}, {"172.16.5.2", 2}};
    EXPECT_EQ(SlotByAddress(dhReplies.Snapshot()), expected);
    EXPECT_EQ(SlotByAddress(moiReplies.Snapshot()), expectedMoi);
}

TEST_F(Segments, ASetRequestLeavesOnceOnTheEntrysSocketAndTheCameraTakesIt) {
    dh::SendDhSearch(dh);
    moi::SendMoiSearch(moi);
    ASSERT_TRUE(dhReplies.WaitForCount(6));
    ASSERT_TRUE(moiReplies.WaitForCount(6));
    std::vector<std::size_t> before;
    for (const auto& sim : cameras) before.push_back(sim->Log().size());

    // DH: the camera in the foreign subnet, reached through slot 2.
    device::DeviceEntry entry{};
    for (const auto& reply : dhReplies.Snapshot()) {
        if (reply.socketIndex == 2) entry.record = device::RecordFromBytes(reply.payload.data());
    }
    entry.socketIndex = 2;
    entry.protocol = dh::kProtocolDh;
    device::WriteText(entry.record.ip, "192.168.7.10");
    device::WriteText(entry.record.mask, "255.255.255.0");
    dh::SendDhSet(dh, entry);

    // MO_I: the camera on segment 1.
    device::DeviceRecord moiRecord{};
    for (const auto& reply : moiReplies.Snapshot()) {
        if (reply.socketIndex == 1) moiRecord = moi::MoiReplyToRecord(reply.payload.data());
    }
    device::WriteText(moiRecord.ip, "10.1.0.98");
    device::SetHttpPort(moiRecord, 8080);
    moi::SendMoiSet(moi, 1, moiRecord);

    // Searched again: each simulator logs what reaches it in order, so once the new searches are
    // in every log, a set request that went astray would be there too.
    dh::SendDhSearch(dh);
    moi::SendMoiSearch(moi);
    const auto searches = [](const std::vector<LogLine>& lines, std::size_t from) {
        return std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                             [](const LogLine& line) { return line.len == 4 || line.len == 27; });
    };
    std::vector<std::vector<LogLine>> logs;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        logs.push_back(
            cameras[i]->WaitForLog([&](const auto& lines) { return searches(lines, before[i]) >= 4; }));
        ASSERT_EQ(searches(logs[i], before[i]), 4) << "segment " << i;
    }
    const std::vector<std::size_t> setsExpected = {0, 1, 1};
    std::vector<LogLine> setLines;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        std::size_t sets = 0;
        for (std::size_t k = before[i]; k < logs[i].size(); ++k) {
            if (logs[i][k].len == 4 || logs[i][k].len == 27) continue;
            ++sets;
            setLines.push_back(logs[i][k]);
        }
        EXPECT_EQ(sets, setsExpected[i]) << "segment " << i;
    }
    ASSERT_EQ(setLines.size(), 2u);
    const LogLine& moiSet = setLines[0];
    const LogLine& dhSet = setLines[1];

    EXPECT_EQ(dhSet.src, "192.168.7.100");
    EXPECT_EQ(dhSet.srcPort, dh.LocalPort(2));
    EXPECT_EQ(dhSet.dst, "255.255.255.255");
    EXPECT_EQ(dhSet.len, 324u);
    // The camera's record as the simulator sent it, with the new ip and mask (the record layout of
    // device/DeviceRecord.h: texts zero-padded, numbers little-endian).
    const std::string kExpectedSet =
        "44480201"                          // header 44 48 02 01
        "3139322e3136382e372e313000000000"  // ip 192.168.7.10
        "3235352e3235352e3235352e30000000"  // mask 255.255.255.0
        "3137322e31362e352e32353400000000"  // gateway 172.16.5.254
        "302e302e302e30000000000000000000"  // extra address 0.0.0.0
        "3137322e31362e352e32353400000000"  // dns 172.16.5.254
        "0000000000005000"                  // reserved, http port 80 (little-endian)
        "444853494d303030303030303100000000000000000000000000000000000000"  // P2P ID DHSIM00000001
        "44482043616d6572612031000000000000000000000000000000000000000000"  // name "DH Camera 1"
        "0000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000"
        "322e3830302e302e3500000000000000"                                  // system version 2.800.0.5
        "332e312e302e37000000000000000000"                                  // app version 3.1.0.7
        "0000000000000000000000000000000000000000000000000000000000000000"  // user, password: empty
        "0000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000";  // reserved, dhcp 0, reserved
    EXPECT_EQ(dhSet.hex, kExpectedSet);

    EXPECT_EQ(moiSet.src, "10.1.2.3");
    EXPECT_EQ(moiSet.srcPort, moi.LocalPort(1));
    EXPECT_EQ(moiSet.dst, "255.255.255.255");
    EXPECT_EQ(moiSet.len, 84u);
    // header: opcode 2, body length 61
    EXPECT_EQ(moiSet.hex.substr(0, 46), "4d4f5f4902000000000000000000003d00000000000000");

    // The two cameras answer that search with their new settings.
    const auto answered = [](const ReplyCollector& replies, const std::string& ip) {
        for (const auto& reply : replies.Snapshot()) {
            if (reply.ip == ip) return std::optional<Reply>(reply);
        }
        return std::optional<Reply>();
    };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return answered(dhReplies, "192.168.7.10").has_value(); }));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return answered(moiReplies, "10.1.0.98").has_value(); }));
    EXPECT_EQ(answered(dhReplies, "192.168.7.10")->socketIndex, 2);
    const Reply moved = *answered(moiReplies, "10.1.0.98");
    EXPECT_EQ(moved.socketIndex, 1);
    EXPECT_EQ(moved.payload[62] << 8 | moved.payload[63], 8080);
}

}  // namespace
}  // namespace korvane::transport
