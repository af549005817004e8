// The rules the window and korvane-cli share, without sockets: which camera a target names, how
// long the check after a change looks, and which search-port base holds.
#include <gtest/gtest.h>

#include <deque>

#include "core/CameraTarget.h"
#include "core/Provisioning.h"
#include "core/SearchPortBase.h"
#include "device/DeviceRecord.h"
#include "device/Identity.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "protocols/onvif/WsDiscovery.h"

namespace korvane::core {
namespace {

using namespace std::chrono_literals;
using dh::kProtocolDh;
using moi::kProtocolMoi;
using onvif::kProtocolOnvif;

DeviceRow Row(std::int32_t protocol, const char* ip, const char* p2pId, const char* endpoint = "") {
    DeviceRow row;
    row.entry.protocol = protocol;
    row.entry.record = device::EmptyRecord();
    device::WriteText(row.entry.record.ip, ip);
    device::WriteText(row.entry.record.mask, "255.255.255.0");
    device::WriteText(row.entry.record.p2pId, p2pId);
    device::SetHttpPort(row.entry.record, 80);
    row.entry.identity = endpoint;
    return row;
}

TEST(TargetRule, AnAddressOrAnIdentityNamesOneCameraOrIsAmbiguous) {
    const std::string endpoint = "urn:uuid:6b6f7276-616e-4500-8000-000000000001";
    // The rows hold the first camera of each address; the identities every camera once.
    const std::vector<DeviceRow> rows = {
        Row(kProtocolDh, "192.168.1.64", "NEW-1"), Row(kProtocolDh, "192.168.1.20", "TWIN"),
        Row(kProtocolDh, "172.16.0.1", "TWIN"),    Row(kProtocolDh, "192.168.1.22", "192.168.1.30"),
        Row(kProtocolDh, "192.168.1.30", "A-30"),  Row(kProtocolOnvif, "192.168.1.40", "", endpoint.c_str())};
    const std::vector<DeviceRow> identities = {rows[0],
                                               Row(kProtocolDh, "192.168.1.64", "NEW-2"),
                                               Row(kProtocolMoi, "192.168.1.64", "NEW-3"),
                                               rows[1],
                                               rows[3],
                                               rows[4],
                                               rows[5]};
    struct Case {
        const char* target;
        TargetResult result;
        std::vector<std::string> named;  // Found: the one; Ambiguous: every one, by ID
    };
    const std::vector<Case> cases = {
        {"192.168.1.64", TargetResult::Ambiguous, {"NEW-1", "NEW-2", "NEW-3"}},
        {"NEW-2", TargetResult::Found, {"NEW-2"}},
        {"NEW-3", TargetResult::Found, {"NEW-3"}},
        {"TWIN", TargetResult::Ambiguous, {"TWIN", "TWIN"}},
        {"172.16.0.1", TargetResult::Found, {"TWIN"}},
        {"192.168.1.30", TargetResult::Ambiguous, {"192.168.1.30", "A-30"}},
        {endpoint.c_str(), TargetResult::Found, {endpoint}},
        {"192.168.1.40", TargetResult::Found, {endpoint}},
        {"192.168.1.99", TargetResult::NotFound, {}},
        {"", TargetResult::NotFound, {}},
    };
    for (const Case& c : cases) {
        const TargetResolution found = ResolveTarget(c.target, rows, identities, 7);
        EXPECT_EQ(found.result, c.result) << c.target;
        std::vector<std::string> named;
        if (found.result == TargetResult::Found) named.emplace_back(device::EntryId(found.camera.entry));
        for (const DeviceRow& row : found.cameras) named.emplace_back(device::EntryId(row.entry));
        EXPECT_EQ(named, c.named) << c.target;
        EXPECT_EQ(found.generation, 7u) << c.target;
    }
}

// What the camera answers at each look, on a clock that each look's wait moves on.
struct Looks {
    std::deque<std::optional<const char*>> answers;  // its address at that look; nullopt: silent
    std::chrono::steady_clock::time_point clock{};
    std::vector<std::chrono::milliseconds> waits;
    std::vector<bool> firsts;

    LookAtAnswers Look() {
        return [this](std::chrono::milliseconds wait, bool first) {
            waits.push_back(wait);
            firsts.push_back(first);
            clock += wait + 100ms;  // the search's own pacing
            std::vector<DeviceRow> answered = {Row(kProtocolDh, "192.168.1.21", "OTHER")};
            const std::optional<const char*> ip = answers.size() > 1 ? answers.front() : answers.back();
            if (answers.size() > 1) answers.pop_front();
            if (ip) answered.push_back(Row(kProtocolDh, *ip, "SLOW"));
            return answered;
        };
    }
    ClockNow Now() {
        return [this] { return clock; };
    }
};

TEST(ChangeCheckRule, LooksAgainUntilTheTimeRunsOut) {
    const DeviceRow before = Row(kProtocolDh, "192.168.1.20", "SLOW");
    const device::DeviceRecord sent = Row(kProtocolDh, "192.168.1.41", "SLOW").entry.record;
    struct Case {
        const char* what;
        std::chrono::milliseconds within;
        std::deque<std::optional<const char*>> answers;
        CheckResult result;
        std::size_t looks;
    };
    const std::vector<Case> cases = {
        {"takes it at once", 4000ms, {"192.168.1.41"}, CheckResult::Done, 1},
        {"old settings while it reconfigures",
         4000ms,
         {"192.168.1.20", "192.168.1.20", "192.168.1.41"},
         CheckResult::Done,
         3},
        {"old settings to the end", 4000ms, {"192.168.1.20"}, CheckResult::Differs, 4},
        {"gone quiet after the old settings",
         4000ms,
         {"192.168.1.20", std::nullopt},
         CheckResult::Differs,
         4},
        {"never answers", 2500ms, {std::nullopt}, CheckResult::NotSeen, 3},
        {"a short wait is one look", 500ms, {"192.168.1.20", "192.168.1.41"}, CheckResult::Differs, 1},
        {"no wait at all", 0ms, {"192.168.1.41"}, CheckResult::Done, 1},
    };
    for (const Case& c : cases) {
        Looks looks;
        looks.answers = c.answers;
        const WatchedChange watched = WatchChange(looks.Look(), before.entry, sent, c.within, looks.Now());
        EXPECT_EQ(watched.check.result, c.result) << c.what;
        EXPECT_EQ(looks.waits.size(), c.looks) << c.what;
        ASSERT_FALSE(looks.firsts.empty()) << c.what;
        EXPECT_TRUE(looks.firsts.front()) << c.what << ": the change's own search is the first look's";
        EXPECT_EQ(std::count(looks.firsts.begin(), looks.firsts.end(), true), 1) << c.what;
        for (std::chrono::milliseconds wait : looks.waits) {
            EXPECT_LE(wait, std::min(kLookAgainAfter, c.within)) << c.what;
        }
        if (watched.check.result != CheckResult::NotSeen) {
            ASSERT_EQ(watched.check.seen.size(), 1u) << c.what;
            EXPECT_EQ(device::EntryId(watched.answered[watched.check.seen[0]].entry), "SLOW") << c.what;
        }
    }
}

TEST(SearchPortRule, OneCheckForTheCommandLineAndSysIni) {
    struct Case {
        std::optional<long long> commandLine, stored;
        PortBaseResult result;
        PortBaseOrigin origin;
        std::uint16_t base;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, PortBaseResult::Drawn, PortBaseOrigin::Settings, 0},
        {std::nullopt, 0, PortBaseResult::Drawn, PortBaseOrigin::Settings, 0},
        {0, 40000, PortBaseResult::Drawn, PortBaseOrigin::CommandLine, 0},
        {std::nullopt, 40000, PortBaseResult::Fixed, PortBaseOrigin::Settings, 40000},
        {41000, 40000, PortBaseResult::Fixed, PortBaseOrigin::CommandLine, 41000},
        {1024, std::nullopt, PortBaseResult::Fixed, PortBaseOrigin::CommandLine, 1024},
        {65521, std::nullopt, PortBaseResult::Fixed, PortBaseOrigin::CommandLine, 65521},
        {65522, std::nullopt, PortBaseResult::DoesNotFit, PortBaseOrigin::CommandLine, 0},
        {1023, std::nullopt, PortBaseResult::DoesNotFit, PortBaseOrigin::CommandLine, 0},
        {std::nullopt, 8590, PortBaseResult::DoesNotFit, PortBaseOrigin::Settings, 0},
        {std::nullopt, 8601, PortBaseResult::Fixed, PortBaseOrigin::Settings, 8601},
        {std::nullopt, 3688, PortBaseResult::DoesNotFit, PortBaseOrigin::Settings, 0},
        {std::nullopt, 9986, PortBaseResult::DoesNotFit, PortBaseOrigin::Settings, 0},
        {std::nullopt, 9985, PortBaseResult::Fixed, PortBaseOrigin::Settings, 9985},
        {std::nullopt, -1, PortBaseResult::DoesNotFit, PortBaseOrigin::Settings, 0},
        {std::nullopt, 4294967296 + 40000, PortBaseResult::DoesNotFit, PortBaseOrigin::Settings, 0},
    };
    for (const Case& c : cases) {
        const SearchPortBase choice = CheckSearchPortBase(c.commandLine, c.stored);
        const long long given = c.commandLine.value_or(c.stored.value_or(-2));
        EXPECT_EQ(choice.result, c.result) << given;
        EXPECT_EQ(choice.origin, c.origin) << given;
        EXPECT_EQ(choice.base, c.base) << given;
        if (choice.result == PortBaseResult::DoesNotFit) {
            EXPECT_EQ(choice.given, given);
        }
    }
}

}  // namespace
}  // namespace korvane::core
