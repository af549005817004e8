// The device list without sockets: AddDevice called as the reply handlers call it, with the
// computer's address table fed by the test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "core/CameraTarget.h"
#include "core/DeviceList.h"
#include "core/Provisioning.h"
#include "core/SettingsGathering.h"
#include "device/DeviceRecord.h"
#include "device/Identity.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/dh/DhRow.h"
#include "protocols/moi/MoiProtocol.h"
#include "protocols/moi/MoiRow.h"
#include "protocols/onvif/WsDiscovery.h"

namespace korvane::core {
namespace {

using device::DeviceRecord;
using device::WriteText;
using platform::AddressRow;

// An address table the test can change between replies.
class TestAddressSource : public platform::LocalAddressSource {
public:
    explicit TestAddressSource(std::optional<std::vector<AddressRow>> rows) : m_rows(std::move(rows)) {}
    // Hands out a copy of the rows taken under the lock and counts the call, so a test can tell
    // how often the list asked. An empty optional passes through unchanged and stands for a table
    // that could not be read, which is different from a table with no rows.
    std::optional<std::vector<AddressRow>> Fetch() const override {
        std::lock_guard guard(m_mutex);
        ++m_fetches;
        return m_rows;
    }
    void Set(std::optional<std::vector<AddressRow>> rows) {
        std::lock_guard guard(m_mutex);
        m_rows = std::move(rows);
    }
    int Fetches() const {
        std::lock_guard guard(m_mutex);
        return m_fetches;
    }

private:
    // The mutex and the counter are mutable because Fetch is const yet has to lock and count. The
    // lock is needed because AddDevice reaches Fetch from several receiver threads at once.
    mutable std::mutex m_mutex;
    mutable int m_fetches = 0;
    std::optional<std::vector<AddressRow>> m_rows;
};

std::vector<AddressRow> ComputerTable() {
    return {{0x7F000001, 0xFF000000, 1, "lo"},
            {0xC0A80164, 0xFFFFFF00, 2, "kv0"},
            {0x0A010203, 0xFFFF0000, 3, "kv1"}};
}

struct Camera {
    const char* ip;
    const char* mask = "255.255.255.0";
    const char* version = "2.800.0.5";
    std::string name = "Cam";
    const char* p2pId = "P2P";
    std::uint16_t port = 80;
};

DeviceRecord RecordOf(const Camera& c) {
    DeviceRecord r = device::EmptyRecord();
    WriteText(r.ip, c.ip);
    WriteText(r.mask, c.mask);
    WriteText(r.gateway, "192.168.1.1");
    WriteText(r.systemVersion, c.version);
    WriteText(r.name, c.name);
    WriteText(r.p2pId, c.p2pId);
    device::SetHttpPort(r, c.port);
    return r;
}

class DeviceListTest : public ::testing::Test {
protected:
    // The texts are filled before the list is built from them; language 2 supplies the English
    // "Submask not match" that the tests expect. No channels are set up, so rows come only from
    // the tests' own calls. The members are declared so that list is destroyed first, before the
    // table and the address source it was given.
    DeviceListTest() {
        texts::FillUiTexts(table, 2);
        DeviceListOptions options;
        options.subnetAddresses = addresses;
        list = std::make_unique<DeviceList>(table, options);
    }
    texts::UiTextTable table{};
    std::shared_ptr<TestAddressSource> addresses = std::make_shared<TestAddressSource>(ComputerTable());
    std::unique_ptr<DeviceList> list;
};

TEST_F(DeviceListTest, RowsFollowTheRulesOfTheList) {
    struct Reply {
        const char* what;
        Camera camera;
        std::int32_t socket;
        std::int32_t protocol;
        // Expected: added, and then the row's texts.
        bool added;
        const char* kind = "";
        const char* name = "";
        const char* address = "";
    };
    const std::vector<Reply> replies = {
        {"DH 67.0.61.0 in 192.168.1.0/24",
         {"192.168.1.20", "255.255.255.0", "67.0.61.0", "?Front"},
         0,
         1,
         true,
         "H",
         "Front",
         "192.168.1.20:80"},
        {"same ip through MO_I", {"192.168.1.20", "255.255.255.0", "1.2.3.4", "Other"}, 1, 0, false},
        {"same ip through DH on another socket",
         {"192.168.1.20", "255.255.0.0", "67.0.61.0", "Other"},
         2,
         1,
         false},
        {"DH 67.0.60.0",
         {"192.168.1.21", "255.255.255.0", "67.0.60.0", "??x"},
         0,
         1,
         true,
         "J",
         "?x",
         "192.168.1.21:80"},
        {"DH 66.9.99.9, empty name",
         {"192.168.1.22", "255.255.255.0", "66.9.99.9", ""},
         0,
         1,
         true,
         "J",
         "",
         "192.168.1.22:80"},
        {"MO_I with an H version",
         {"10.1.77.5", "255.255.0.0", "67.0.61.0", "\xEF\xBB\xBFHall"},
         1,
         0,
         true,
         "AJ",
         "Hall",
         "10.1.77.5:80"},
        {"inside 192.168.1.0/24 but mask differs",
         {"192.168.1.23", "255.255.0.0", "1.0.0.0",
          "a\xFF"
          "b"},
         0,
         1,
         true,
         "J",
         "a?b",
         "Submask not match"},
        {"foreign subnet",
         {"10.0.0.5", "255.0.0.0", "1.0.0.0",
          "\xFF"
          "Yard"},
         0,
         1,
         true,
         "J",
         "Yard",
         "Submask not match"},
        {"loopback subnet counts",
         {"127.0.0.9", "255.0.0.0", "1.0.0.0", "Lo"},
         0,
         1,
         true,
         "J",
         "Lo",
         "127.0.0.9:80"},
        {"port 65535",
         {"10.1.0.1", "255.255.0.0", "1.0.0.0", "P", "P2P", 65535},
         1,
         0,
         true,
         "AJ",
         "P",
         "10.1.0.1:65535"},
    };
    std::size_t expectedRows = 0;
    for (const Reply& reply : replies) {
        const DeviceRecord record = RecordOf(reply.camera);
        list->AddDevice(record, reply.socket, reply.protocol);
        if (!reply.added) {
            EXPECT_EQ(list->RowCount(), expectedRows) << reply.what;
            continue;
        }
        ASSERT_EQ(list->RowCount(), ++expectedRows) << reply.what;
        const DeviceRow row = *list->Row(expectedRows - 1);
        EXPECT_EQ(row.kind, reply.kind) << reply.what;
        EXPECT_EQ(row.name, reply.name) << reply.what;
        EXPECT_EQ(row.address, reply.address) << reply.what;
        EXPECT_EQ(row.p2pId, "P2P") << reply.what;
        EXPECT_EQ(std::memcmp(&row.entry.record, &record, sizeof record), 0)
            << reply.what << ": record copied whole";
        EXPECT_EQ(row.entry.socketIndex, reply.socket) << reply.what;
        EXPECT_EQ(row.entry.protocol, reply.protocol) << reply.what;
        EXPECT_EQ(row.entry.sameSubnet, reply.address == std::string("Submask not match") ? 0 : 1)
            << reply.what;
    }
    // The first reply's row kept its protocol, socket and record.
    const DeviceRow first = *list->Row(0);
    EXPECT_EQ(first.entry.protocol, 1);
    EXPECT_EQ(first.entry.socketIndex, 0);
    EXPECT_EQ(device::ReadText(first.entry.record.mask), "255.255.255.0");
    // The table is read once per reply that brought a new row or a new camera: the rows, and the
    // first MO_I camera at an address DH had listed.
    EXPECT_EQ(addresses->Fetches(), static_cast<int>(expectedRows) + 1);
}

// New cameras at one factory address: one row for the address, and each camera once in the list of
// cameras the window shows, also one whose P2P ID another address has already given.
TEST_F(DeviceListTest, EveryCameraOnceBesideTheRowPerAddress) {
    int notified = 0;
    list->SetRowsAddedNotifier([&] { ++notified; });
    const std::vector<std::pair<Camera, bool>> replies = {
        {{"192.168.1.64", "255.255.255.0", "2.800.0.5", "A", "NEW-1"}, true},
        {{"192.168.1.64", "255.255.255.0", "2.800.0.5", "B", "NEW-2"}, true},
        {{"192.168.1.64", "255.255.255.0", "2.800.0.5", "A", "NEW-1"}, false},
        {{"192.168.1.64", "255.255.255.0", "2.800.0.5", "C", "NEW-3"}, true},
        {{"192.168.1.65", "255.255.255.0", "2.800.0.5", "Clone", "NEW-1"}, true},
        {{"192.168.1.65", "255.255.255.0", "2.800.0.5", "Clone", "NEW-1"}, false},
    };
    for (const auto& [camera, shown] : replies) {
        const int before = notified;
        list->AddDevice(RecordOf(camera), 0, 1);
        EXPECT_EQ(notified, before + (shown ? 1 : 0)) << camera.name << " at " << camera.ip;
    }
    EXPECT_EQ(list->RowCount(), 2u);
    EXPECT_EQ(list->Identities().size(), 3u);
    const DeviceList::Snapshot all = list->CamerasSince(0, 0);
    std::vector<std::string> cameras;
    for (const DeviceRow& row : all.rows) cameras.push_back(row.name + "@" + row.address);
    EXPECT_EQ(cameras, (std::vector<std::string>{"A@192.168.1.64:80", "B@192.168.1.64:80",
                                                 "C@192.168.1.64:80", "Clone@192.168.1.65:80"}));
    EXPECT_EQ(list->CamerasSince(all.generation, 3).rows.size(), 1u) << "only what came after";
    EXPECT_EQ(list->Row(1)->name, "Clone") << "the rows are still one per address";
    list->ClearDeviceList();
    EXPECT_TRUE(list->CamerasSince(all.generation, 0).rows.empty());
    EXPECT_NE(list->CamerasSince(all.generation, 0).generation, all.generation);
}

// Two ONVIF cameras at one address carry no P2P ID: a camera the window showed is found again by its
// endpoint, wherever the list holds it by then.
TEST_F(DeviceListTest, AShownCameraIsFoundAgainByItsIdentityAmongOthersAtItsAddress) {
    const auto onvif = [](const char* endpoint) {
        device::DeviceEntry entry{};
        entry.record = RecordOf({"192.168.1.70", "255.255.255.0", "", "Cam", ""});
        entry.protocol = onvif::kProtocolOnvif;
        entry.identity = endpoint;
        return entry;
    };
    const device::DeviceEntry first = onvif("urn:uuid:00000000-0000-4000-8000-000000000001");
    const device::DeviceEntry second = onvif("urn:uuid:00000000-0000-4000-8000-000000000002");
    list->AddEntry(first);
    list->AddEntry(second);
    const DeviceList::Snapshot shown = list->CamerasSince(0, 0);
    ASSERT_EQ(shown.rows.size(), 2u);
    ShownCamera camera;
    camera.protocol = onvif::kProtocolOnvif;
    camera.ip = "192.168.1.70";
    camera.key = device::IdentityKey(second);
    camera.generation = shown.generation;
    camera.row = 1;
    auto found = FindShownCamera(*list, camera);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->first, 1);
    EXPECT_EQ(found->second.entry.identity, second.identity);

    // Rebuilt in the other order: its row now holds the other camera at the address.
    list->ClearDeviceList();
    list->AddEntry(second);
    list->AddEntry(first);
    camera.generation = list->CamerasSince(0, 0).generation;
    found = FindShownCamera(*list, camera);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->first, 0);
    EXPECT_EQ(found->second.entry.identity, second.identity);

    camera.key = device::IdentityKey(onvif("urn:uuid:00000000-0000-4000-8000-000000000003"));
    EXPECT_FALSE(FindShownCamera(*list, camera).has_value()) << "a camera that is gone is not another";
}

TEST_F(DeviceListTest, TextsFillTheirSlotsWithoutRunningOn) {
    DeviceRecord r = device::EmptyRecord();
    std::memset(r.ip, '1', sizeof r.ip);  // 16 characters, no NUL
    std::memset(r.mask, '2', sizeof r.mask);
    std::memset(r.p2pId, 'P', sizeof r.p2pId);  // 32 characters, no NUL
    std::memset(r.name, 'n', sizeof r.name);    // 80 bytes, no NUL
    device::SetHttpPort(r, 8080);
    addresses->Set(std::nullopt);
    list->AddDevice(r, 0, 1);
    const DeviceRow row = *list->Row(0);
    EXPECT_EQ(row.address, std::string(16, '1') + ":8080");
    EXPECT_EQ(row.p2pId, std::string(32, 'P'));
    EXPECT_EQ(row.name, std::string(80, 'n'));
}

TEST_F(DeviceListTest, UnreadableOrChangedAddressTable) {
    addresses->Set(std::nullopt);
    list->AddDevice(RecordOf({"10.0.0.5", "255.0.0.0"}), 0, 1);
    EXPECT_EQ(list->Row(0)->address, "10.0.0.5:80") << "an unreadable table counts as same subnet";
    EXPECT_EQ(list->Row(0)->entry.sameSubnet, 1);

    addresses->Set(std::vector<AddressRow>{});
    list->AddDevice(RecordOf({"10.0.0.6", "255.0.0.0"}), 0, 1);
    EXPECT_EQ(list->Row(1)->address, "Submask not match") << "an empty table matches nothing";

    // A change of the computer's addresses takes effect with the next reply.
    addresses->Set(std::vector<AddressRow>{{0x0A000001, 0xFF000000, 4, "kv9"}});
    list->AddDevice(RecordOf({"10.0.0.7", "255.0.0.0"}), 0, 1);
    EXPECT_EQ(list->Row(2)->address, "10.0.0.7:80");
}

TEST_F(DeviceListTest, MismatchTextComesFromTheCurrentLanguage) {
    // The mismatch text is put into the row when the camera is added, so the language set just
    // before each AddDevice decides it: 3 gives the German text, 0 the Chinese one.
    list->RefillTexts(3);
    list->AddDevice(RecordOf({"10.0.0.5", "255.0.0.0"}), 0, 1);
    list->RefillTexts(0);
    list->AddDevice(RecordOf({"10.0.0.6", "255.0.0.0"}), 0, 1);
    EXPECT_EQ(list->Row(0)->address, "Die Teilnetzmaske passt nicht") << "an existing row keeps its text";
    EXPECT_EQ(list->Row(1)->address, "子网掩码不匹配");
}

TEST_F(DeviceListTest, ReplyHandlersTakeWhatTheChannelsHandOn) {
    // DH: the 320 bytes behind the payload; only the search reply command adds a row.
    std::vector<std::uint8_t> buffer(transport::kReceiveBufferSize, 0);
    const DeviceRecord record = RecordOf({"192.168.1.30"});
    std::memcpy(buffer.data(), &record, sizeof record);
    protocols::ChannelSource::HandReply(dh::DhFormat(), 0x0802, buffer.data(), 2,
                                        [&](const device::DeviceEntry& e) { (list.get())->AddEntry(e); });
    EXPECT_EQ(list->RowCount(), 0u);
    protocols::ChannelSource::HandReply(dh::DhFormat(), 0x0801, buffer.data(), 2,
                                        [&](const device::DeviceEntry& e) { (list.get())->AddEntry(e); });
    ASSERT_EQ(list->RowCount(), 1u);
    EXPECT_EQ(list->Row(0)->entry.protocol, 1);
    EXPECT_EQ(list->Row(0)->entry.socketIndex, 2);

    // MO_I: the 65-byte body, converted; command and length are not looked at.
    std::vector<std::uint8_t> body(transport::kReceiveBufferSize, 0);
    std::memcpy(body.data(), "ABCDEFGHIJKLM", 13);
    std::memcpy(body.data() + 13, "Gate", 4);
    const std::uint8_t ip[] = {10, 1, 4, 4, 255, 255, 0, 0};
    std::memcpy(body.data() + 34, ip, sizeof ip);
    body[62] = 0x1F;
    body[63] = 0x90;
    protocols::ChannelSource::HandReply(moi::MoiFormat(), 7, body.data(), 4,
                                        [&](const device::DeviceEntry& e) { (list.get())->AddEntry(e); });
    ASSERT_EQ(list->RowCount(), 2u);
    const DeviceRow row = *list->Row(1);
    EXPECT_EQ(row.kind, "AJ");
    EXPECT_EQ(row.name, "Gate");
    EXPECT_EQ(row.address, "10.1.4.4:8080");
    EXPECT_EQ(row.p2pId, "ABCDEFGHIJKLM");
    EXPECT_EQ(row.entry.protocol, 0);
    EXPECT_EQ(row.entry.socketIndex, 4);
}

TEST_F(DeviceListTest, ClearEmptiesTheListAndCountsAGeneration) {
    list->AddDevice(RecordOf({"192.168.1.20"}), 0, 1);
    list->AddDevice(RecordOf({"192.168.1.21"}), 0, 1);
    // With zero rows drawn, the whole list comes back whether or not the generation passed in is
    // the current one. The snapshot's generation is what later calls must hand back to receive
    // just the newer rows.
    const DeviceList::Snapshot first = list->RowsSince(0, 0);
    EXPECT_EQ(first.rows.size(), 2u);
    EXPECT_EQ(list->RowsSince(first.generation, 1).rows.size(), 1u) << "only what came after";
    EXPECT_EQ(list->RowsSince(first.generation, 2).rows.size(), 0u);

    list->ClearDeviceList();
    EXPECT_EQ(list->RowCount(), 0u);
    list->AddDevice(RecordOf({"192.168.1.20"}), 1, 0);
    ASSERT_EQ(list->RowCount(), 1u) << "a camera listed before is added again";
    EXPECT_EQ(list->Row(0)->entry.protocol, 0);

    // A reader that drew two rows of the old list gets the whole new list.
    const DeviceList::Snapshot after = list->RowsSince(first.generation, 2);
    EXPECT_NE(after.generation, first.generation);
    EXPECT_EQ(after.first, 0u);
    ASSERT_EQ(after.rows.size(), 1u);
    EXPECT_EQ(after.rows[0].address, "192.168.1.20:80");
    // Without channels, a refresh is a clear.
    list->RefreshDevices();
    EXPECT_EQ(list->RowCount(), 0u);
}

TEST_F(DeviceListTest, NotifierRunsOutsideTheLock) {
    std::atomic<int> calls{0};
    std::atomic<std::size_t> seen{0};
    // Reading the rows inside the notifier would deadlock if it were called under the list lock.
    list->SetRowsAddedNotifier([&] {
        seen = list->RowCount();
        ++calls;
    });
    list->AddDevice(RecordOf({"192.168.1.20"}), 0, 1);
    list->AddDevice(RecordOf({"192.168.1.20"}), 0, 1);
    list->AddDevice(RecordOf({"192.168.1.21"}), 0, 1);
    EXPECT_EQ(calls.load(), 2) << "a duplicate adds nothing and tells nothing";
    EXPECT_EQ(seen.load(), 2u);
    // The notifier refers to local variables of this test, while the list belongs to the fixture
    // and outlives them, so it is taken out before the test ends.
    list->SetRowsAddedNotifier(nullptr);
    list->AddDevice(RecordOf({"192.168.1.22"}), 0, 1);
    EXPECT_EQ(calls.load(), 2);
}

// Several receivers add while the owner clears and reads: one row per address within a
// generation, and every row's texts belong to its own entry.
TEST_F(DeviceListTest, AddClearAndReadAtOnce) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> receivers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference.
        receivers.emplace_back([&, t] {
            int round = 0;
            // Once stop is seen, one more whole round: it runs after the owner's last clear, so
            // every camera must be listed at the end.
            for (bool last = false; !last; ++round) {
                // The flag is read before the round starts, not after it. A round already under
                // way when the owner clears for the last time could have added its first cameras
                // before that clear, and they would be missing at the end.
                last = stop;
                for (int host = 1; host <= 50; ++host) {
                    // Every camera answers on every receiver, so most replies are duplicates.
                    const std::string ip = "192.168.1." + std::to_string(host);
                    Camera camera{ip.c_str()};
                    camera.port = static_cast<std::uint16_t>(host);
                    const std::string id = "ID" + std::to_string(host);
                    camera.p2pId = id.c_str();
                    list->AddDevice(RecordOf(camera), t, (t + round) % 2);
                }
            }
        });
    }
    std::uint64_t generation = ~std::uint64_t{0};
    std::size_t drawn = 0;
    std::set<std::string> ips;
    int clears = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    while (std::chrono::steady_clock::now() < end) {
        const DeviceList::Snapshot s = list->RowsSince(generation, drawn);
        // A new generation means the rows seen so far are gone, so the set is emptied before the
        // position is checked. From then on s.first equals the number of addresses collected: 0
        // after a clear, otherwise the rows already drawn.
        if (s.generation != generation) {
            ips.clear();
            generation = s.generation;
        }
        ASSERT_EQ(s.first, ips.size());
        for (const DeviceRow& row : s.rows) {
            const std::string ip(device::ReadText(row.entry.record.ip));
            ASSERT_TRUE(ips.insert(ip).second) << "two rows for " << ip;
            const std::string host = ip.substr(ip.rfind('.') + 1);
            ASSERT_EQ(row.address, ip + ":" + host);
            ASSERT_EQ(row.p2pId, "ID" + host);
            ASSERT_EQ(row.kind, row.entry.protocol == 1 ? "J" : "AJ");
        }
        drawn = s.first + s.rows.size();
        // The counter counts readings, and every fiftieth one is followed by a clear, so rows can
        // build up and be read in parts between clears.
        if (++clears % 50 == 0) list->ClearDeviceList();
    }
    // Set after the owner's last clear, and the threads are joined before counting, so the final
    // round of each receiver has put all 50 hosts back.
    stop = true;
    for (auto& r : receivers) r.join();
    EXPECT_EQ(list->RowCount(), 50u);
}

TEST_F(DeviceListTest, IpMatchInLocalSubnetSendsNothing) {
    list->AddDevice(RecordOf({"192.168.1.20"}), 0, 1);
    const MatchOutcome match = IpMatch(*list, list->Row(0)->entry, {"admin", ""});
    EXPECT_EQ(match.result, MatchResult::AlreadyInSubnet);
    EXPECT_EQ(device::ReadText(match.record.ip), "") << "nothing planned";
    EXPECT_EQ(list->RowCount(), 1u) << "nothing sent, so no new search";
}

// Without channels no interface is known: the camera is matched into 192.168.1.1/24.
TEST_F(DeviceListTest, IpMatchGathersUsedNumbersFromEverySameSubnetRow) {
    list->AddDevice(RecordOf({"192.168.1.10"}), 0, 1);
    list->AddDevice(RecordOf({"192.168.1.11"}), 0, 1);
    list->AddDevice(RecordOf({"192.168.1.12"}), 0, 1);
    list->AddDevice(RecordOf({"10.1.1.13", "255.255.0.0"}), 1, 1);     // another interface's subnet
    list->AddDevice(RecordOf({"192.168.1.15", "255.255.0.0"}), 0, 1);  // foreign: 15 is not taken
    // Same-subnet rows whose address texts are odd: fewer than four numbers add nothing, with more
    // than four only the fourth counts.
    addresses->Set(std::nullopt);
    list->AddDevice(RecordOf({"192.168.1"}), 0, 1);
    list->AddDevice(RecordOf({"192.168.1.14.99"}), 0, 1);
    addresses->Set(ComputerTable());

    Camera foreign{"10.0.0.5", "255.0.0.0", "2.800.0.5", "Yard", "YARD1", 8081};
    DeviceRecord original = RecordOf(foreign);
    WriteText(original.dns, "8.8.4.4");
    WriteText(original.user, "a-long-previous-user-name-here");
    WriteText(original.password, "old-password");
    WriteText(original.extraAddress, "1.2.3.4");
    original.dhcp = 1;
    original.reserved296 = 0x5A;
    list->AddDevice(original, 0, 1);
    const int row = static_cast<int>(list->RowCount()) - 1;

    const MatchOutcome match =
        IpMatch(*list, list->Row(static_cast<std::size_t>(row))->entry, {"operator", "s3cret"});
    ASSERT_EQ(match.result, MatchResult::Sent);
    const DeviceRecord& sent = match.record;
    DeviceRecord expected = original;
    WriteText(expected.ip, "192.168.1.15");
    WriteText(expected.mask, "255.255.255.0");
    WriteText(expected.gateway, "192.168.1.1");
    WriteText(expected.user, "operator");
    WipePassword(expected);  // neither the camera's old one nor the login: it went with the request only
    expected.dhcp = 0;
    EXPECT_EQ(std::memcmp(&sent, &expected, sizeof sent), 0) << device::ReadText(sent.ip);
    EXPECT_EQ(device::ReadText(sent.ip), "192.168.1.15");
    EXPECT_EQ(list->RowCount(), 0u) << "rebuilt after the match";
}

TEST_F(DeviceListTest, IpMatchWithEveryNumberTaken) {
    addresses->Set(std::nullopt);
    for (int j = 10; j <= 254; ++j)
        list->AddDevice(RecordOf({("192.168.1." + std::to_string(j)).c_str()}), 0, 1);
    addresses->Set(ComputerTable());
    list->AddDevice(RecordOf({"10.0.0.5", "255.0.0.0"}), 0, 1);
    EXPECT_EQ(IpMatch(*list, list->Row(245)->entry, {"admin", ""}).result, MatchResult::NoFreeHostNumber);
    EXPECT_EQ(list->RowCount(), 246u) << "nothing sent, so no new search";
}

TEST(SettingsGathering, FormBecomesTheRecordOfEightFields) {
    NetworkSettingsForm form;
    form.dhcp = true;
    form.ip = {192, 168, 1, 77};
    form.mask = {255, 255, 255, 0};
    form.gateway = {192, std::nullopt, 1, 1};
    form.dns = {};  // a blank control
    form.port = "8080";
    form.user = "admin";
    const DeviceRecord r = GatherNetworkSettings(form);
    EXPECT_EQ(device::ReadText(r.ip), "192.168.1.77");
    EXPECT_EQ(device::ReadText(r.gateway), "192.0.1.1");
    EXPECT_EQ(device::ReadText(r.dns), "0.0.0.0");
    EXPECT_EQ(device::GetHttpPort(r), 8080);
    EXPECT_EQ(r.dhcp, 1);
    EXPECT_EQ(device::ReadText(r.user), "admin");
    EXPECT_EQ(device::ReadText(r.password), "");
    // The fields checked above are wiped in a copy, and what remains must equal the empty record,
    // which catches a stray write to any other field. The password is not wiped, so its whole
    // field has to be empty already.
    DeviceRecord rest = r;
    std::memset(rest.ip, 0, sizeof rest.ip);
    std::memset(rest.mask, 0, sizeof rest.mask);
    std::memset(rest.gateway, 0, sizeof rest.gateway);
    std::memset(rest.dns, 0, sizeof rest.dns);
    std::memset(rest.user, 0, sizeof rest.user);
    std::memset(rest.httpPort, 0, sizeof rest.httpPort);
    rest.dhcp = 0;
    const DeviceRecord zero = device::EmptyRecord();
    EXPECT_EQ(std::memcmp(&rest, &zero, sizeof rest), 0) << "every other byte zero";
}

TEST(SettingsGathering, PortText) {
    const std::vector<std::pair<const char*, std::uint16_t>> cases = {
        {"8080", 8080}, {"70000", 4464}, {"", 0},    {"65535", 65535}, {"65536", 0}, {"  12abc", 12},
        {"+80", 80},    {"-1", 65535},   {"abc", 0}, {"0080", 80},     {"1 2", 1}};
    for (const auto& [text, port] : cases) {
        EXPECT_EQ(PortFromText(text), port) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace korvane::core
