// The registry's rules, and a protocol known only to this test going through the list, identity,
// provisioning and korvane-cli's formats.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>

#include "app/cli/RowOutput.h"
#include "core/DeviceList.h"
#include "core/Maintenance.h"
#include "core/Provisioning.h"
#include "core/ServiceCalls.h"
#include "core/SettingsCheck.h"
#include "device/Identity.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "tests/registry/testproto/TestProtocol.h"
#include "tests/registry/testproto/TestService.h"

namespace korvane {
namespace {

using testproto::kProtocolTest;

device::DeviceRecord Camera(const char* p2pId, const char* ip) {
    device::DeviceRecord r = device::EmptyRecord();
    device::WriteText(r.ip, ip);
    device::WriteText(r.mask, "255.255.255.0");
    device::WriteText(r.gateway, "192.168.1.1");
    device::WriteText(r.dns, "192.168.1.1");
    device::WriteText(r.p2pId, p2pId);
    device::WriteText(r.name, "tp camera");
    device::WriteText(r.systemVersion, "67.0.61.0");
    device::SetHttpPort(r, 80);
    return r;
}

// The test protocol is added to the program's registry once, as a test protocol would be.
struct Registered {
    std::shared_ptr<testproto::TestSegment> segment = testproto::RegisteredTestSegment();
    Registered() { EXPECT_NE(builtin::Protocols().ById(testproto::kProtocolTest), nullptr); }
};
Registered& TestProtocol() {
    static Registered registered;
    return registered;
}

TEST(Registry, BuiltinRowsInOrderWithTheirFacts) {
    const protocols::Registry& r = builtin::Protocols();
    const struct {
        const char* name;
        const char* shortName;
        std::uint16_t port;
        int offset;
        std::optional<std::size_t> credentialBytes;
    } rows[] = {
        {"DH", "dh", 8600, 0, 31}, {"MO_I", "moi", 10000, 5, 13}, {"ONVIF", "onvif", 3702, 10, std::nullopt}};
    const protocols::ProtocolSet all = r.All();
    ASSERT_GE(all.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i]->name, rows[i].name);
        EXPECT_EQ(all[i]->shortName, rows[i].shortName);
        EXPECT_EQ(all[i]->discoveryPort, rows[i].port);
        EXPECT_EQ(all[i]->portOffset, rows[i].offset);
        EXPECT_EQ(all[i]->limits.user, rows[i].credentialBytes) << rows[i].name;
        EXPECT_EQ(all[i]->limits.password, rows[i].credentialBytes) << rows[i].name;
    }
    EXPECT_EQ(r.Kind(all[0]->id, "67.0.61.0"), "H");
    EXPECT_EQ(r.Kind(all[0]->id, "67.0.60.0"), "J");
    EXPECT_EQ(r.Kind(all[1]->id, "67.0.61.0"), "AJ");
    EXPECT_EQ(r.Kind(all[2]->id, ""), "ONVIF");
    EXPECT_TRUE(all[0]->capabilities.settingsByDatagram && all[1]->capabilities.settingsByDatagram);
    EXPECT_TRUE(all[2]->capabilities.settingsByService && all[2]->capabilities.reboot);
    EXPECT_FALSE(all[1]->capabilities.dhcp);
}

TEST(Registry, RefusesATakenNameIdShortNameOrPortOffset) {
    protocols::Registry r;
    protocols::ProtocolRow a;
    a.name = "A";
    a.shortName = "a";
    a.id = 1;
    a.portOffset = 0;
    ASSERT_TRUE(r.Add(a));
    const auto changed = [&](auto change) {
        protocols::ProtocolRow b;
        b.name = "B";
        b.shortName = "b";
        b.id = 2;
        change(b);
        return b;
    };
    EXPECT_FALSE(r.Add(changed([](auto& b) { b.name = "A"; })));
    EXPECT_FALSE(r.Add(changed([](auto& b) { b.shortName = "a"; })));
    EXPECT_FALSE(r.Add(changed([](auto& b) { b.id = 1; })));
    EXPECT_FALSE(r.Add(changed([](auto& b) { b.portOffset = 0; })));
    EXPECT_FALSE(r.Add(changed([](auto& b) { b.portOffset = 3; })));
    EXPECT_FALSE(r.Add(changed([](auto& b) { b.portOffset = 15; })));
    EXPECT_TRUE(r.Add(changed([](auto& b) { b.portOffset = 5; })));
    EXPECT_EQ(r.All().size(), 2u);
    // Chosen keeps registration order whatever order the names come in; unknown or twice: none.
    const auto chosen = r.Chosen({"b", "a"});
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->size(), 2u);
    EXPECT_EQ((*chosen)[0]->name, "A");
    EXPECT_FALSE(r.Chosen({"a", "a"}));
    EXPECT_FALSE(r.Chosen({"c"}));
}

struct TestList {
    texts::UiTextTable texts;
    std::unique_ptr<core::DeviceList> list;
    TestList() {
        texts::FillUiTexts(texts, texts::LanguageIndex{});
        const std::vector<platform::AddressRow> rows = {{0xC0A80164, 0xFFFFFF00, 2, "kv0"}};
        core::DeviceListOptions options;
        options.channelAddresses = std::make_shared<platform::FixedAddressSource>(rows);
        options.subnetAddresses = options.channelAddresses;
        options.neighbourProbe = nullptr;
        options.captureHelper.clear();
        options.protocols = *builtin::Protocols().Chosen({"tp"});
        list = std::make_unique<core::DeviceList>(texts, std::move(options));
    }
};

TEST(TestProtocol, ListedByIdentityWithItsKindAndChangedByItsOwnMechanism) {
    Registered& tp = TestProtocol();
    tp.segment->Clear();
    tp.segment->Add(Camera("TP-1", "192.168.1.20"));
    tp.segment->Add(Camera("TP-2", "10.0.0.7"));
    TestList t;
    ASSERT_TRUE(t.list->OpenChannels());
    t.list->Search();
    t.list->Search();  // every camera answers twice: once per identity, once per address

    const std::vector<core::DeviceRow> rows = t.list->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, "TP");
    EXPECT_EQ(rows[0].entry.protocol, kProtocolTest);
    EXPECT_EQ(rows[0].entry.sameSubnet, 1);
    EXPECT_EQ(rows[1].entry.sameSubnet, 0);
    EXPECT_EQ(t.list->Identities().size(), 2u);
    EXPECT_EQ(device::IdentityKey(rows[0].entry), device::IdentityKey(kProtocolTest, "TP-1", "192.168.1.20"));

    // The protocol's own credential limit, and nothing sent past it.
    device::Credentials longUser{"ninechars", "pw"};
    const core::ChangeOutcome refused = core::ChangeSettings(*t.list, rows[0].entry, {}, longUser, true);
    EXPECT_EQ(refused.result, core::ChangeResult::Refused);
    EXPECT_EQ(tp.segment->Changes(), 0);

    core::SettingsOverrides overrides;
    overrides.ip = "192.168.1.30";
    const core::ChangeOutcome sent =
        core::ChangeSettings(*t.list, rows[0].entry, overrides, {"admin", "pw"}, true);
    ASSERT_EQ(sent.result, core::ChangeResult::Sent);
    EXPECT_EQ(tp.segment->Changes(), 1);
    const core::ChangeCheck check = core::CheckChange(t.list->Identities(), sent.camera, sent.record);
    EXPECT_EQ(check.result, core::CheckResult::Done);
    bool moved = false;
    for (const core::DeviceRow& row : t.list->Rows())
        moved |= device::ReadText(row.entry.record.ip) == "192.168.1.30";
    EXPECT_TRUE(moved);
    t.list->Close();
}

struct ServiceRegistered {
    std::shared_ptr<testproto::TestServices> services = testproto::RegisteredTestServices();
    ServiceRegistered() { EXPECT_NE(builtin::Protocols().ById(testproto::kProtocolTestService), nullptr); }
};
ServiceRegistered& TestServiceProtocol() {
    static ServiceRegistered registered;
    return registered;
}

device::DeviceEntry ServiceCamera(const char* p2pId, const char* ip) {
    device::DeviceEntry entry{};
    entry.record = Camera(p2pId, ip);
    entry.protocol = testproto::kProtocolTestService;
    return entry;
}

TEST(TestServiceProtocol, TheCoreReachesItsDeviceServiceThroughItsRow) {
    ServiceRegistered& ts = TestServiceProtocol();
    const device::DeviceEntry camera = ServiceCamera("TS-1", "192.168.1.40");
    ts.services->Add("TS-1", camera.record, true);
    TestList t;
    const device::Credentials login{"admin", "pw"};
    const protocols::ServiceAccess access = core::ServiceAccessOf(*t.list, login);

    const auto information = core::ServiceInformation(camera, access);
    ASSERT_TRUE(information) << information.error().text;
    EXPECT_EQ(information.value().serialNumber, "TS-1");

    // Read, checked, changed; the camera wants a restart and is not given one.
    core::SettingsOverrides port;
    port.port = 8080;
    const core::ServiceChangeOutcome waits =
        core::ChangeByService(*t.list, camera, port, access, false, false);
    EXPECT_EQ(waits.result, core::ServiceChangeResult::WaitsForRestart);
    EXPECT_EQ(device::GetHttpPort(ts.services->Settings("TS-1")), 8080);
    EXPECT_EQ(device::ReadText(ts.services->Settings("TS-1").ip), "192.168.1.40");
    EXPECT_EQ(ts.services->Calls(), (std::vector<std::string>{"read admin", "change admin"}));

    core::SettingsOverrides address;
    address.ip = "192.168.1.41";
    const core::ServiceChangeOutcome sent =
        core::ChangeByService(*t.list, camera, address, access, true, true);
    EXPECT_EQ(sent.result, core::ServiceChangeResult::Sent);
    EXPECT_TRUE(sent.restarted);
    EXPECT_EQ(ts.services->Calls().back(), "restart admin");

    // Unsafe settings are refused before anything is sent.
    core::SettingsOverrides loopback;
    loopback.ip = "127.0.0.1";
    const std::size_t calls = ts.services->Calls().size();
    EXPECT_EQ(core::ChangeByService(*t.list, camera, loopback, access, true, true).result,
              core::ServiceChangeResult::Refused);
    EXPECT_EQ(ts.services->Calls().size(), calls + 1);  // the read only

    // A plan's record: empty fields keep what the camera has.
    device::DeviceRecord wanted = device::EmptyRecord();
    device::WriteText(wanted.gateway, "192.168.1.254");
    device::SetHttpPort(wanted, 80);
    const protocols::ServiceChange plan = core::SendByService(*t.list, camera, wanted, login);
    EXPECT_FALSE(plan.error);
    EXPECT_EQ(device::ReadText(ts.services->Settings("TS-1").gateway), "192.168.1.254");
    EXPECT_EQ(device::ReadText(ts.services->Settings("TS-1").ip), "192.168.1.41");

    // A protocol without a device service is asked nothing.
    device::DeviceEntry datagram = camera;
    datagram.protocol = kProtocolTest;
    const auto none = core::ServiceInformation(datagram, access);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, protocols::ServiceErrorKind::Unreachable);
    EXPECT_EQ(core::ChangeByService(*t.list, datagram, port, access, true, true).result,
              core::ServiceChangeResult::NoRow);
    t.list->Close();
}

TEST(TestServiceProtocol, IpMatchMovesItThroughItsDeviceService) {
    ServiceRegistered& ts = TestServiceProtocol();
    const device::DeviceEntry camera = ServiceCamera("TS-2", "10.0.0.9");
    ts.services->Add("TS-2", camera.record, false);
    TestList t;
    const core::MatchOutcome moved = core::IpMatch(*t.list, camera, {"admin", "pw"});
    ASSERT_EQ(moved.result, core::MatchResult::Sent);
    EXPECT_EQ(device::ReadText(ts.services->Settings("TS-2").ip), device::ReadText(moved.record.ip));
    EXPECT_TRUE(device::ReadText(moved.record.ip).starts_with("192.168.1."));
    t.list->Close();
}

TEST(TestServiceProtocol, MaintenanceGoesThroughItsDeviceService) {
    ServiceRegistered& ts = TestServiceProtocol();
    const device::DeviceEntry camera = ServiceCamera("TS-3", "192.168.1.43");
    ts.services->Add("TS-3", camera.record, false, "pw");
    TestList t;
    const protocols::ServiceAccess access = core::ServiceAccessOf(*t.list, {"admin", "pw"});
    // The services are shared by every test here.
    const std::size_t before = ts.services->Calls().size();
    const auto calls = [&] {
        const std::vector<std::string> all = ts.services->Calls();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };

    EXPECT_EQ(core::SetCameraClock(camera, access, std::nullopt).result, core::MaintenanceResult::Done);
    EXPECT_EQ(core::SetCameraClock(camera, access, "ntp.example").result, core::MaintenanceResult::Done);
    EXPECT_EQ(ts.services->NtpServer("TS-3"), "ntp.example");

    // Checked by a login with the new password; the old one no longer works.
    EXPECT_EQ(core::ChangeCameraPassword(camera, access, "new-pw").result, core::MaintenanceResult::Done);
    EXPECT_FALSE(ts.services->LogsIn("TS-3", "pw"));
    EXPECT_TRUE(ts.services->LogsIn("TS-3", "new-pw"));

    // This service never falls silent, so the restart is not seen.
    const protocols::ServiceAccess changed = core::ServiceAccessOf(*t.list, {"admin", "new-pw"});
    const core::MaintenanceOutcome restarted =
        core::RestartCamera(camera, changed, std::chrono::milliseconds(0));
    EXPECT_EQ(restarted.result, core::MaintenanceResult::NotConfirmed);
    EXPECT_EQ(calls(), (std::vector<std::string>{"clock admin", "ntp ntp.example admin", "password admin",
                                                 "restart admin"}));
    // A window that closes ends the watch at once, however long it was to wait.
    const std::atomic<bool> stop{true};
    const core::MaintenanceOutcome ended =
        core::RestartCamera(camera, changed, std::chrono::seconds(30), &stop);
    EXPECT_EQ(ended.result, core::MaintenanceResult::NotConfirmed);
    EXPECT_EQ(ended.detail, "the wait for it was ended");

    // A protocol whose row lacks the capability is asked nothing.
    device::DeviceEntry datagram = camera;
    datagram.protocol = kProtocolTest;
    EXPECT_EQ(core::RestartCamera(datagram, access, std::chrono::milliseconds(0)).result,
              core::MaintenanceResult::Unsupported);
    EXPECT_EQ(core::SetCameraClock(datagram, access, std::nullopt).result,
              core::MaintenanceResult::Unsupported);
    EXPECT_EQ(core::ChangeCameraPassword(datagram, access, "x").result, core::MaintenanceResult::Unsupported);
    EXPECT_EQ(calls().size(), 5u);
    t.list->Close();
}

TEST(TestProtocol, KorvaneCliFormatsPrintItsRows) {
    TestProtocol();
    device::DeviceEntry entry{};
    entry.record = Camera("TP-9", "192.168.1.21");
    entry.protocol = kProtocolTest;
    entry.sameSubnet = 1;
    cli::ListedCamera camera;
    camera.columns = core::MakeRow(entry, std::nullopt, "");
    camera.localAddress = "192.168.1.100";
    std::ostringstream table, json, csv;
    cli::PrintCameras(table, {camera}, cli::OutputFormat::Table);
    cli::PrintCameras(json, {camera}, cli::OutputFormat::Json);
    cli::PrintCameras(csv, {camera}, cli::OutputFormat::Csv);
    EXPECT_EQ(
        table.str(),
        "ROW  PROTOCOL  KIND  NAME       ADDRESS          P2P-ID  IP            MASK           GATEWAY      "
        "DHCP  LOCAL\n"
        "0    TP        TP    tp camera  192.168.1.21:80  TP-9    192.168.1.21  255.255.255.0  192.168.1.1  "
        "off   192.168.1.100\n");
    EXPECT_NE(json.str().find("    \"protocol\": \"TP\",\n    \"kind\": \"TP\",\n"), std::string::npos)
        << json.str();
    EXPECT_EQ(
        csv.str(),
        "row,protocol,kind,name,address,p2pId,ip,mask,gateway,dns,httpPort,dhcp,systemVersion,appVersion,"
        "sameSubnet,socketIndex,localAddress,mac,model,conflict\r\n"
        "0,TP,TP,tp camera,192.168.1.21:80,TP-9,192.168.1.21,255.255.255.0,192.168.1.1,192.168.1.1,80,false,"
        "67.0.61.0,,true,0,192.168.1.100,,,\r\n");
}

}  // namespace
}  // namespace korvane
