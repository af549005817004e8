// The rules the window and korvane-cli share, without sockets: which camera a target names, how
// long the check after a change looks, which search-port base holds, and which login is sent.
#include <gtest/gtest.h>

#include <deque>

#include "core/CameraTarget.h"
#include "core/LoginPolicy.h"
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

TEST(ChangeCheckRule, SeveralChangesOnTheSameLooksUntilEachIsTaken) {
    // FAST takes its change at the second look, SLOW at the third, STUCK never; the looks stop
    // once every change that can be seen taken was, or the time is over.
    const std::vector<SentChange> changes = {
        {Row(kProtocolDh, "192.168.1.20", "FAST").entry,
         Row(kProtocolDh, "192.168.1.40", "FAST").entry.record},
        {Row(kProtocolDh, "192.168.1.21", "SLOW").entry,
         Row(kProtocolDh, "192.168.1.41", "SLOW").entry.record},
        {Row(kProtocolMoi, "192.168.1.22", "STUCK").entry,
         Row(kProtocolMoi, "192.168.1.42", "STUCK").entry.record},
        {Row(kProtocolDh, "192.168.1.23", "GONE").entry,
         Row(kProtocolDh, "192.168.1.43", "GONE").entry.record},
    };
    struct Case {
        const char* what;
        std::chrono::milliseconds within;
        std::vector<CheckResult> results;
        std::size_t looks;
    };
    const std::vector<Case> cases = {
        {"one never takes it",
         4000ms,
         {CheckResult::Done, CheckResult::Done, CheckResult::Differs, CheckResult::NotSeen},
         4},
        {"time runs out first",
         1500ms,
         {CheckResult::Done, CheckResult::Differs, CheckResult::Differs, CheckResult::NotSeen},
         2},
    };
    for (const Case& c : cases) {
        std::chrono::steady_clock::time_point clock{};
        std::size_t looks = 0;
        const LookAtAnswers look = [&](std::chrono::milliseconds wait, bool) {
            clock += wait + 100ms;
            ++looks;
            return std::vector<DeviceRow>{
                Row(kProtocolDh, looks >= 2 ? "192.168.1.40" : "192.168.1.20", "FAST"),
                Row(kProtocolDh, looks >= 3 ? "192.168.1.41" : "192.168.1.21", "SLOW"),
                Row(kProtocolMoi, "192.168.1.22", "STUCK")};
        };
        const std::vector<WatchedChange> watched =
            WatchChanges(look, changes, c.within, [&] { return clock; });
        ASSERT_EQ(watched.size(), changes.size()) << c.what;
        std::vector<CheckResult> results;
        for (const WatchedChange& w : watched) results.push_back(w.check.result);
        EXPECT_EQ(results, c.results) << c.what;
        EXPECT_EQ(looks, c.looks) << c.what;
    }
    // Nothing left to see: one look, not the whole wait.
    std::size_t looks = 0;
    std::chrono::steady_clock::time_point clock{};
    const std::vector<WatchedChange> taken = WatchChanges(
        [&](std::chrono::milliseconds wait, bool) {
            clock += wait;
            ++looks;
            return std::vector<DeviceRow>{Row(kProtocolDh, "192.168.1.40", "FAST")};
        },
        {changes[0]}, 4000ms, [&] { return clock; });
    EXPECT_EQ(taken[0].check.result, CheckResult::Done);
    EXPECT_EQ(looks, 1u);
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

TEST(LoginRule, GivenPartsFirstThenTheStoreOrTheDefaults) {
    int passwordReads = 0;
    const LoginStore store{[] { return std::string("keeper"); },
                           [&passwordReads] {
                               ++passwordReads;
                               return std::optional<util::SecretText>(util::SecretText("kept-pw"));
                           }};
    const LoginStore empty{[] { return std::string("keeper"); },
                           [] { return std::optional<util::SecretText>(); }};
    struct Case {
        const char* name;
        std::optional<std::string> user;
        std::optional<std::string> password;
        LoginFallback fallback;
        const LoginStore* store;
        const char* wantUser;
        const char* wantPassword;
        int reads;  // of the stored password
    };
    const std::vector<Case> cases = {
        {"nothing given, stored", std::nullopt, std::nullopt, LoginFallback::Stored, &store, "keeper",
         "kept-pw", 1},
        {"user given, stored password", "op", std::nullopt, LoginFallback::Stored, &store, "op", "kept-pw",
         1},
        {"both given, store unread", "op", "given", LoginFallback::Stored, &store, "op", "given", 0},
        {"nothing stored is empty", std::nullopt, std::nullopt, LoginFallback::Stored, &empty, "keeper", "",
         0},
        {"defaults, store unread", std::nullopt, std::nullopt, LoginFallback::Defaults, &store, "admin", "",
         0},
        {"defaults under given parts", std::nullopt, "given", LoginFallback::Defaults, &store, "admin",
         "given", 0},
    };
    for (const Case& c : cases) {
        passwordReads = 0;
        GivenLogin given{c.user, std::nullopt};
        if (c.password) given.password = util::SecretText(*c.password);
        const device::Credentials login = ChooseLogin(std::move(given), c.fallback, *c.store);
        EXPECT_EQ(login.user, c.wantUser) << c.name;
        EXPECT_EQ(login.password.View(), c.wantPassword) << c.name;
        EXPECT_EQ(passwordReads, c.reads) << c.name;
    }
}

TEST(LoginRule, EachProtocolsLimitsFromItsRow) {
    // MO_I carries 13 bytes of each; DH the record's 31; ONVIF sets none of its own, so the record's.
    EXPECT_EQ(LimitsOf(kProtocolMoi).user, 13u);
    EXPECT_EQ(LimitsOf(kProtocolMoi).password, 13u);
    EXPECT_EQ(LimitsOf(kProtocolDh).user, 31u);
    EXPECT_EQ(LimitsOf(kProtocolOnvif).password, 31u);
    EXPECT_EQ(AnyProtocolLimits().user, 31u);

    struct Case {
        const char* user;
        std::string password;
        std::int32_t protocol;
        LoginFit result;
        std::size_t length, limit;
    };
    const std::vector<Case> cases = {
        {"admin", "", kProtocolMoi, LoginFit::Fits, 0, 0},
        {"thirteen-byte", "thirteen-byte", kProtocolMoi, LoginFit::Fits, 0, 0},
        {"fourteen-bytes", "", kProtocolMoi, LoginFit::UserTooLong, 14, 13},
        {"admin", "fourteen-bytes", kProtocolMoi, LoginFit::PasswordTooLong, 14, 13},
        {"fourteen-bytes", "fourteen-bytes", kProtocolMoi, LoginFit::UserTooLong, 14, 13},
        {"fourteen-bytes", "fourteen-bytes", kProtocolDh, LoginFit::Fits, 0, 0},
        {"admin", std::string(32, 'p'), kProtocolDh, LoginFit::PasswordTooLong, 32, 31},
        {"admin", std::string(32, 'p'), kProtocolOnvif, LoginFit::PasswordTooLong, 32, 31},
        {"ad\nmin", "", kProtocolDh, LoginFit::UserNotText, 6, 31},
        {"admin", std::string("p\0w", 3), kProtocolDh, LoginFit::PasswordNotText, 3, 31},
        {"admin", "pw\r", kProtocolOnvif, LoginFit::PasswordNotText, 3, 31},
    };
    for (const Case& c : cases) {
        const LoginCheck check = CheckLogin(device::Credentials(c.user, c.password), LimitsOf(c.protocol));
        EXPECT_EQ(check.result, c.result) << c.user << " / " << c.password.size() << " bytes";
        if (c.result == LoginFit::Fits) continue;
        EXPECT_EQ(check.length, c.length) << c.user;
        EXPECT_EQ(check.limit, c.limit) << c.user;
    }
}

}  // namespace
}  // namespace korvane::core
