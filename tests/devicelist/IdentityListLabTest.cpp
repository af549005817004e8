// The identity list and the address probe of IP match on real channels in the lab
// (segment 0: 192.168.1.100/24), with simulated cameras that share addresses.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "core/DeviceList.h"
#include "core/HostNumber.h"
#include "core/Provisioning.h"
#include "device/DeviceRecord.h"
#include "protocols/dh/DhProtocol.h"
#include "tests/channel/ChannelLab.h"
#include "tests/devicelist/ListSettle.h"
#include "tests/support/WaitUntil.h"

namespace korvane::core {
namespace {

using namespace std::chrono_literals;
using channeltest::CamSim;
using channeltest::LogLine;
using device::ReadText;
using testsupport::WaitUntil;

// The path depends on the name alone, so callers give each camera set its own name: ids0 in the
// identity test, probe0 and probe1 for the two runs of ProbedMatch.
std::string CameraFile(const std::string& name, const std::string& json) {
    const std::string path = channeltest::LabDir() + "/" + name + ".json";
    channeltest::WriteFile(path, json);
    return path;
}

std::uint32_t Address(const char* text) {
    return platform::ParseDottedQuad(text).value();
}

class IdentityList : public ::testing::Test {
protected:
    explicit IdentityList(std::shared_ptr<const platform::NeighbourProbe> probe = nullptr) {
        texts::FillUiTexts(m_table, 2);
        DeviceListOptions options;
        options.neighbourProbe = std::move(probe);
        m_list = std::make_unique<DeviceList>(m_table, options);
    }
    ~IdentityList() override { m_list->Close(); }
    DeviceList& List() { return *m_list; }

private:
    texts::UiTextTable m_table{};
    std::unique_ptr<DeviceList> m_list;
};

TEST_F(IdentityList, KeepsEveryCameraOnceWithTheInterfaceItAnsweredOn) {
    CamSim seg0(0, {"--cameras", CameraFile("ids0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "A"},
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "B"},
        {"protocol": "MO_I", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "A"},
        {"protocol": "DH", "ip": "192.168.1.30", "mask": "255.255.255.0", "p2pId": ""},
        {"protocol": "DH", "ip": "192.168.1.31", "mask": "255.255.255.0", "p2pId": ""},
        {"protocol": "DH", "ip": "10.0.0.5", "mask": "255.0.0.0", "p2pId": "FAR", "reply": "broadcast"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    List().OpenChannels();
    List().Search();
    ASSERT_TRUE(WaitUntil([&] { return List().Identities().size() == 6u; })) << List().Identities().size();
    // A second search without a clear adds no identity twice: checked once every reply to both
    // searches has been taken in.
    List().Search();
    ASSERT_NO_FATAL_FAILURE(listtest::Settle(List(), {&seg0}, 8));
    const std::vector<DeviceRow> cameras = listtest::WithoutMarkers(List().Identities());
    EXPECT_EQ(cameras.size(), 6u);
    EXPECT_EQ(listtest::WithoutMarkers(List().Rows()).size(), 4u) << "still one row per address";
    std::set<std::string> seen;
    for (const DeviceRow& camera : cameras) {
        seen.insert(std::string(camera.entry.protocol == dh::kProtocolDh ? "DH " : "MO_I ") +
                    std::string(ReadText(camera.entry.record.p2pId)) + "@" +
                    std::string(ReadText(camera.entry.record.ip)));
        const auto local = List().InterfaceOf(camera.entry);
        ASSERT_TRUE(local);
        EXPECT_EQ(platform::FormatDottedQuad(local->address), "192.168.1.100");
        EXPECT_EQ(camera.entry.sameSubnet, ReadText(camera.entry.record.ip) == "10.0.0.5" ? 0 : 1);
        EXPECT_EQ(camera.address, camera.entry.sameSubnet
                                      ? std::string(ReadText(camera.entry.record.ip)) + ":80"
                                      : "Submask not match");
    }
    EXPECT_EQ(seen, (std::set<std::string>{"DH A@192.168.1.20", "DH B@192.168.1.20", "MO_I A@192.168.1.20",
                                           "DH @192.168.1.30", "DH @192.168.1.31", "DH FAR@10.0.0.5"}));
    List().ClearDeviceList();
    EXPECT_TRUE(List().Identities().empty());
}

TEST_F(IdentityList, KeepsAtMostTenThousandAndCountsTheRest) {
    device::DeviceRecord record = device::EmptyRecord();
    device::WriteText(record.ip, "192.168.1.20");
    device::WriteText(record.mask, "255.255.255.0");
    for (std::size_t i = 0; i < kMaxIdentities + 5; ++i) {
        device::WriteText(record.p2pId, "ID" + std::to_string(i));
        List().AddDevice(record, 0, dh::kProtocolDh);
    }
    device::WriteText(record.p2pId, "ID0");
    List().AddDevice(record, 0, dh::kProtocolDh);
    EXPECT_EQ(List().Identities().size(), kMaxIdentities);
    EXPECT_EQ(List().IdentitiesLeftOut(), 5u) << "a repeated identity is not counted";
    EXPECT_EQ(List().RowCount(), 1u);
}

// IP match with a probe the test feeds, so that the segment's answers are known.
class ProbedMatch : public ::testing::TestWithParam<bool> {};

TEST_P(ProbedMatch, PassesOverHeldNumbersOnlyWhenTheProbeRuns) {
    const bool runs = GetParam();
    texts::UiTextTable table{};
    texts::FillUiTexts(table, 2);
    DeviceListOptions options;
    options.neighbourProbe = std::make_shared<platform::FixedNeighbourProbe>(
        std::map<std::uint32_t, std::string>{{Address("192.168.1.10"), "02:00:00:00:00:0a"},
                                             {Address("192.168.1.12"), "02:00:00:00:00:0c"}},
        runs);
    DeviceList list(table, options);
    CamSim seg0(0, {"--cameras", CameraFile(runs ? "probe1" : "probe0", R"([
        {"protocol": "DH", "ip": "192.168.1.11", "mask": "255.255.255.0", "p2pId": "NEAR"},
        {"protocol": "MO_I", "ip": "10.0.0.5", "mask": "255.0.0.0", "p2pId": "MOIFAR000001", "reply": "broadcast"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    list.OpenChannels();
    list.Search();
    ASSERT_TRUE(WaitUntil([&] { return list.RowCount() == 2u; }));
    const std::vector<DeviceRow> rows = list.Rows();
    const int far = ReadText(rows[0].entry.record.ip) == "10.0.0.5" ? 0 : 1;

    const MatchOutcome match = IpMatch(list, rows[static_cast<std::size_t>(far)].entry, {"admin", ""});
    ASSERT_EQ(match.result, MatchResult::Sent);
    const device::DeviceRecord& sent = match.record;
    // .10 held by a host, .11 by a camera, .12 held: .13; without the probe only the camera counts.
    EXPECT_EQ(ReadText(sent.ip), runs ? "192.168.1.13" : "192.168.1.10");
    const auto log = seg0.WaitForLog([](const std::vector<LogLine>& lines) {
        return std::any_of(lines.begin(), lines.end(),
                           [](const LogLine& l) { return l.hex.rfind("4d4f5f490200", 0) == 0; });
    });
    const auto set = std::find_if(log.begin(), log.end(),
                                  [](const LogLine& l) { return l.hex.rfind("4d4f5f490200", 0) == 0; });
    ASSERT_NE(set, log.end());
    EXPECT_EQ(set->hex.substr(2 * 23 + 8 + 3 * 26, 8), runs ? "c0a8010d" : "c0a8010a");

    // PlanMove also passes over numbers handed out before, and names the hosts it passed over. It
    // counts the moved camera once that answers from its new address; a late answer to the first
    // search, from the old one, may be listed too.
    const std::string moved = runs ? "192.168.1.13" : "192.168.1.10";
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<DeviceRow> now = list.Rows();
        return std::any_of(now.begin(), now.end(),
                           [&](const DeviceRow& r) { return ReadText(r.entry.record.ip) == moved; });
    })) << "the moved camera answers again";
    UsedHostNumbers handedOut;
    handedOut.Add(13);
    std::vector<platform::AddressHolder> passedOver;
    const auto planned = list.PlanMove(rows[far].entry, {"admin", ""}, handedOut, &passedOver);
    ASSERT_TRUE(planned);
    EXPECT_EQ(ReadText(planned->ip), runs ? "192.168.1.14" : "192.168.1.12");
    EXPECT_EQ(passedOver.size(), runs ? 2u : 0u);
}

// Bool() yields false and true, and the lambda turns them into the test name's suffix. gtest
// requires these suffixes to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Probe, ProbedMatch, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& p) {
    return p.param ? "Runs" : "CannotRun";
});

}  // namespace
}  // namespace korvane::core
