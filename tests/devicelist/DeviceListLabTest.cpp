// The device list on real channels in the lab, with simulated cameras on three segments:
// 0: 192.168.1.100/24, 1: 10.1.2.3/16, 2: 192.168.7.200/25.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "core/DeviceList.h"
#include "core/Provisioning.h"
#include "core/SettingsGathering.h"
#include "device/DeviceRecord.h"
#include "protocols/onvif/OnvifSource.h"
#include "tests/channel/ChannelLab.h"
#include "tests/devicelist/ListSettle.h"
#include "tests/protocol/Hex.h"
#include "tests/support/ListSlots.h"
#include "tests/support/WaitUntil.h"

namespace korvane::core {
namespace {

using namespace std::chrono_literals;
using channeltest::CamSim;
using channeltest::LogLine;
using device::DeviceRecord;
using device::ReadText;
using listtest::Searches;
using testhex::FromHex;
using testsupport::WaitUntil;

constexpr int kSeg0 = 0;  // 192.168.1.100/24
constexpr int kSeg1 = 1;  // 10.1.2.3/16
constexpr int kSeg2 = 2;  // 192.168.7.200/25

// The path depends on the name alone, so simulators that run together need different names or they
// would share one file.
std::string CameraFile(const std::string& name, const std::string& json) {
    const std::string path = channeltest::LabDir() + "/" + name + ".json";
    channeltest::WriteFile(path, json);
    return path;
}

// The datagrams of a simulator's log that begin with `prefix` (hex).
std::vector<LogLine> Received(const std::vector<LogLine>& log, const std::string& prefix) {
    std::vector<LogLine> lines;
    // rfind with position 0 tries the start of the string and nothing further, which makes it a
    // test for the prefix. The comparison is by character, so the prefixes have to use the
    // lower-case hex of the log.
    std::copy_if(log.begin(), log.end(), std::back_inserter(lines),
                 [&](const LogLine& l) { return l.hex.rfind(prefix, 0) == 0; });
    return lines;
}
// The ASCII letters DH, then operation 2 and direction 1: the same four bytes that DhSetBytes puts
// in front of a record.
const std::string kDhSet = "44480201";
// The ASCII letters MO_I, then opcode 2 as a little-endian 16-bit number.
const std::string kMoiSet = "4d4f5f490200";

class DeviceListLab : public ::testing::Test {
protected:
    DeviceListLab() { texts::FillUiTexts(table, 2); }
    // Closing here stops the channels while table and list both still exist, also when an
    // assertion has ended the test early.
    ~DeviceListLab() override { list.Close(); }

    void Open() {
        list.OpenChannels();
        // A failed ASSERT leaves Open alone and not the test that called it. All three lab
        // interfaces have to be there, because the slot numbers used later are positions in this
        // address list.
        ASSERT_EQ(list.LocalAddresses().size(), 3u);
    }
    int SlotOf(const std::string& local) const {
        const auto addresses = list.LocalAddresses();
        // An address that is not found gives the size of the list, 3 in this lab. That is no valid
        // slot, so a comparison with a row's socketIndex fails instead of matching by accident.
        return static_cast<int>(std::find(addresses.begin(), addresses.end(), local) - addresses.begin());
    }
    // Returns a copy of the first row with this address together with its position, which is what
    // IpMatch and ApplyNetworkSettings take. The position holds for the present generation of the
    // list; after a rebuild it has to be looked up again.
    std::optional<std::pair<int, DeviceRow>> Find(const std::string& ip) const {
        const std::vector<DeviceRow> rows = list.Rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (ReadText(rows[i].entry.record.ip) == ip) return std::make_pair(static_cast<int>(i), rows[i]);
        }
        return std::nullopt;
    }
    // Read before and after an action to tell whether the list was emptied and started anew: a
    // changed number means that positions and rows taken earlier no longer apply.
    std::uint64_t Generation() const { return list.RowsSince(0, 0).generation; }
    bool WaitForRows(std::size_t count, std::chrono::milliseconds limit = 10s) {
        // At least this many, so surplus rows go unnoticed here. Tests that need an exact number
        // call Settle next and count afterwards.
        return WaitUntil([&] { return list.RowCount() >= count; }, limit);
    }
    // Search and wait until `ip` is listed.
    std::pair<int, DeviceRow> Listed(const std::string& ip) {
        std::optional<std::pair<int, DeviceRow>> found;
        // Only polls: whatever makes the camera answer, such as Search or the new search after
        // IpMatch, has to be under way already. The result of WaitUntil can be ignored because
        // found tells the same.
        WaitUntil([&] { return (found = Find(ip)).has_value(); });
        if (!found) ADD_FAILURE() << ip << " was not listed";
        // ASSERT cannot be used in a function that returns a value, so after a time-out the test
        // goes on with position -1 and an empty row, and the failure added above is what marks it.
        return found.value_or(std::make_pair(-1, DeviceRow{}));
    }

    void Settle(const std::vector<CamSim*>& sims, std::size_t searches) {
        listtest::Settle(list, sims, searches);
    }
    std::vector<DeviceRow> RowsWithoutMarkers() const { return listtest::WithoutMarkers(list.Rows()); }

    texts::UiTextTable table{};
    DeviceList list{table};
};

TEST_F(DeviceListLab, ListsBothProtocolsOnEverySegment) {
    CamSim seg0(kSeg0, {"--cameras", CameraFile("list0", R"([
        {"protocol": "DH", "ip": "192.168.1.20", "mask": "255.255.255.0", "systemVersion": "67.0.61.0",
         "name": "?Front", "p2pId": "FRONT-1", "httpPort": 8080},
        {"protocol": "MO_I", "ip": "192.168.1.21", "mask": "255.255.255.0", "systemVersion": "1.2.3.200",
         "name": "Hall", "p2pId": "HALL-000001"},
        {"protocol": "DH", "ip": "10.0.0.5", "mask": "255.0.0.0", "systemVersion": "67.0.60.0",
         "name": "Yard", "p2pId": "YARD-1", "reply": "broadcast"}])")});
    CamSim seg1(kSeg1, {"--cameras", CameraFile("list1", R"([
        {"protocol": "MO_I", "ip": "192.168.1.20", "mask": "255.255.255.0", "p2pId": "SAME-IP"},
        {"protocol": "DH", "ip": "10.1.9.9", "mask": "255.255.0.0", "systemVersion": "66.9.99.9",
         "name": "Gate", "p2pId": "GATE-1", "httpPort": 81}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    ASSERT_TRUE(seg1.Started()) << seg1.Failure();
    Open();
    list.Search();
    ASSERT_TRUE(WaitForRows(4));
    // Every reply of both search datagrams of both protocols counts before the rows are counted.
    ASSERT_NO_FATAL_FAILURE(Settle({&seg0, &seg1}, 4));
    ASSERT_EQ(RowsWithoutMarkers().size(), 4u);

    const int slot0 = SlotOf("192.168.1.100");
    const int slot1 = SlotOf("10.1.2.3");
    struct Expected {
        const char* ip;
        const char* kind;
        const char* name;
        const char* address;
        const char* p2pId;
        int protocol;
        int slot;
        const char* local;
    };
    const std::vector<Expected> expected = {
        {"192.168.1.20", "H", "Front", "192.168.1.20:8080", "FRONT-1", 1, slot0, "192.168.1.100"},
        {"192.168.1.21", "AJ", "Hall", "192.168.1.21:80", "HALL-000001", 0, slot0, "192.168.1.100"},
        {"10.0.0.5", "J", "Yard", "Submask not match", "YARD-1", 1, slot0, "192.168.1.100"},
        {"10.1.9.9", "J", "Gate", "10.1.9.9:81", "GATE-1", 1, slot1, "10.1.2.3"},
    };
    for (const Expected& e : expected) {
        const auto found = Find(e.ip);
        ASSERT_TRUE(found) << e.ip;
        const DeviceRow& row = found->second;
        EXPECT_EQ(row.kind, e.kind) << e.ip;
        EXPECT_EQ(row.name, e.name) << e.ip;
        EXPECT_EQ(row.address, e.address) << e.ip;
        EXPECT_EQ(row.p2pId, e.p2pId) << e.ip << ": the DH reply came first and keeps the row";
        EXPECT_EQ(row.entry.protocol, e.protocol) << e.ip;
        EXPECT_EQ(row.entry.socketIndex, e.slot) << e.ip;
        const auto local = list.InterfaceOf(row.entry);
        ASSERT_TRUE(local) << e.ip;
        EXPECT_EQ(platform::FormatDottedQuad(local->address), e.local) << e.ip;
    }
}

// Generated cameras with jitter on two segments, so that replies keep arriving on several
// receivers of both channels while the list is emptied and read.
std::vector<std::unique_ptr<CamSim>> ManyCameras(int perProtocol) {
    // Each simulator plays perProtocol cameras of each protocol, so 30 gives 2 * (30 + 30) = 120
    // different addresses. They lie inside the subnet of their segment, which Reader relies on
    // when it expects an address with a port in each row.
    std::vector<std::unique_ptr<CamSim>> sims;
    const std::string n = std::to_string(perProtocol);
    sims.push_back(std::make_unique<CamSim>(
        kSeg0,
        std::vector<std::string>{"--dh", n, "--moi", n, "--subnet", "192.168.1.0/24", "--jitter", "400"}));
    sims.push_back(std::make_unique<CamSim>(
        kSeg1,
        std::vector<std::string>{"--dh", n, "--moi", n, "--subnet", "10.1.0.0/16", "--jitter", "400"}));
    return sims;
}

// What the window does: on every notification, read the rows it has not drawn yet.
class Reader {
public:
    explicit Reader(DeviceList& list) : m_list(list) {
        // The callback sets a flag and nothing more, so the thread that adds rows is not held up
        // and never calls back into the list from here.
        m_list.SetRowsAddedNotifier([this] { m_pending = true; });
        // Started in the body and not in the initialiser list, because m_mutex and m_fault are
        // declared after m_thread and must exist before Run uses them.
        m_thread = std::thread([this] { Run(); });
    }
    ~Reader() { Stop(); }
    // Runs twice when a test calls it before the destructor does; the joinable check makes the
    // second call harmless. The notifier captures this, so it has to be removed before the object
    // goes. Rows announced just before the stop may stay unread, which is why tests count rows
    // from the list itself.
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        m_list.SetRowsAddedNotifier(nullptr);
    }
    std::string Fault() const {
        std::lock_guard guard(m_mutex);
        return m_fault;
    }

private:
    void Run() {
        // The highest possible number stands for nothing read yet, so the first snapshot is taken
        // as a new generation.
        std::uint64_t generation = ~std::uint64_t{0};
        std::set<std::string> ips;
        while (!m_stop) {
            // The flag is cleared before the rows are read. A notification that comes during the
            // read sets it again and causes another pass; clearing it afterwards could lose that
            // one.
            if (!m_pending.exchange(false)) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            // The size of ips doubles as the number of rows already read, since each row adds one
            // address. With 5 addresses seen in the same generation, the snapshot begins at the
            // sixth row.
            const DeviceList::Snapshot s = m_list.RowsSince(generation, ips.size());
            // After a rebuild the snapshot begins at the first row again. The old addresses have
            // to be forgotten before the loop, or cameras that answered again would be reported as
            // duplicates.
            if (s.generation != generation) {
                generation = s.generation;
                ips.clear();
            }
            for (const DeviceRow& row : s.rows) {
                const std::string ip(ReadText(row.entry.record.ip));
                // The expected text is put together from the record of the same row, so a row
                // whose texts and entry come from different replies is caught.
                const std::string address = ip + ":" + std::to_string(device::GetHttpPort(row.entry.record));
                if (!ips.insert(ip).second) Report("two rows for " + ip);
                if (row.address != address)
                    Report("row text " + row.address + " does not belong to " + address);
                if (row.p2pId != ReadText(row.entry.record.p2pId)) Report("P2P ID text of another entry");
            }
        }
    }
    void Report(const std::string& fault) {
        std::lock_guard guard(m_mutex);
        // Keeps the first fault, as later ones may just follow from it.
        if (m_fault.empty()) m_fault = fault;
    }

    DeviceList& m_list;
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::string m_fault;
};

TEST_F(DeviceListLab, RefreshWhileRepliesArrive) {
    const auto sims = ManyCameras(30);
    for (const auto& sim : sims) ASSERT_TRUE(sim->Started()) << sim->Failure();
    Open();
    Reader reader(list);
    list.Search();
    for (int i = 0; i < 3; ++i) {
        // Pauses of 100, 200 and 300 ms place the refreshes at different points in the stream of
        // delayed replies.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 100 * i));
        list.RefreshDevices();
    }
    EXPECT_TRUE(WaitForRows(120)) << list.RowCount();
    // Four searches (the first and three refreshes) of two datagrams per protocol.
    ASSERT_NO_FATAL_FAILURE(Settle({sims[0].get(), sims[1].get()}, 16));
    // Stopped before the final reading so that the fault text can no longer change.
    reader.Stop();
    EXPECT_EQ(reader.Fault(), "");
    std::set<std::string> ips;
    const std::vector<DeviceRow> rows = RowsWithoutMarkers();
    for (const DeviceRow& row : rows) ips.insert(std::string(ReadText(row.entry.record.ip)));
    // Both numbers are needed: 120 addresses show that no camera is missing, and 120 rows show
    // that none is listed twice.
    EXPECT_EQ(ips.size(), 120u);
    EXPECT_EQ(rows.size(), 120u);
}

TEST_F(DeviceListLab, CloseWhileRepliesArrive) {
    const auto sims = ManyCameras(30);
    for (const auto& sim : sims) ASSERT_TRUE(sim->Started()) << sim->Failure();
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> notified{0};
        list.SetRowsAddedNotifier([&] { ++notified; });
        const std::size_t threads = channeltest::ThreadCount();
        Open();
        list.Search();
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
        std::vector<std::uint16_t> ports;
        for (const SlotAccount& slot : list.Account().slots) ports.push_back(slot.localPort);
        const auto before = std::chrono::steady_clock::now();
        list.Close();
        // Close wakes the receivers; the bound only catches one that waits for a time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "round " << round;
        EXPECT_EQ(list.RowCount(), 0u);
        EXPECT_FALSE(list.Account().channelsOpen);
        // Every receiver thread has been joined, so no reply can be handled after Close; a joined
        // thread may linger in /proc until the kernel has reaped it.
        EXPECT_TRUE(channeltest::WaitForThreadCount(threads))
            << "round " << round << ": " << channeltest::ThreadCount() << " threads, not " << threads;
        // Every socket is gone with them: its port can be bound again.
        for (const std::uint16_t port : ports) EXPECT_TRUE(channeltest::PortIsFree(port)) << port;
        EXPECT_EQ(list.RowCount(), 0u);
        list.SetRowsAddedNotifier(nullptr);
    }
    // Reopened, the list fills again.
    Open();
    list.Search();
    EXPECT_TRUE(WaitForRows(120)) << list.RowCount();
}

// The ports a chooser seeded with the clock would draw around now, as anyone on the computer or the
// segment could work them out: the first draws of every second's seed, as the channels once seeded
// them (DH and MO_I with the time, ONVIF with the time mixed with a constant, plus the slot).
std::set<std::uint16_t> PortsFromTheClock(std::time_t from, std::time_t to) {
    std::set<std::uint16_t> ports;
    for (std::time_t t = from; t <= to; ++t) {
        const auto seconds = static_cast<std::uint32_t>(t);
        std::vector<std::uint32_t> seeds{seconds};
        for (std::uint32_t slot = 0; slot < 5; ++slot) seeds.push_back((seconds ^ 0x4f4e5649u) + slot);
        for (const std::uint32_t seed : seeds) {
            std::minstd_rand generator(seed);
            std::uniform_int_distribution<int> draw(0, 32767);
            for (int i = 0; i < 16; ++i) {
                int port = draw(generator) % 65535;
                if (port < 1000) port += 1000;
                ports.insert(static_cast<std::uint16_t>(port));
            }
        }
    }
    return ports;
}

TEST_F(DeviceListLab, DrawnPortsCannotBeWorkedOutFromTheClock) {
    std::vector<std::uint16_t> ports;
    const std::time_t from = std::time(nullptr) - 1;
    for (int round = 0; round < 2; ++round) {
        Open();
        for (const SlotAccount& slot : list.Account().slots) {
            if (slot.localPort != 0) ports.push_back(slot.localPort);
        }
        list.Close();
    }
    const std::set<std::uint16_t> predicted = PortsFromTheClock(from, std::time(nullptr) + 1);
    // Three slots of three protocols, twice.
    ASSERT_GE(ports.size(), 12u);
    const auto guessed =
        std::count_if(ports.begin(), ports.end(), [&](std::uint16_t p) { return predicted.count(p) != 0; });
    std::printf("%td of %zu drawn ports were among the %zu the clock predicts\n", guessed, ports.size(),
                predicted.size());
    // A drawn port lands among the few hundred predicted ones by chance now and then; all of them never.
    EXPECT_LT(guessed, static_cast<std::ptrdiff_t>(ports.size()) / 2) << guessed << " of " << ports.size();
}

// The record a set request must carry: the stored one with the fields IP match writes.
DeviceRecord Matched(DeviceRecord record, const char* ip, const char* mask, const char* gateway,
                     const device::Credentials& credentials) {
    device::WriteText(record.ip, ip);
    device::WriteText(record.mask, mask);
    device::WriteText(record.gateway, gateway);
    device::WriteText(record.user, credentials.user);
    device::WriteText(record.password, credentials.password.View());
    record.dhcp = 0;
    return record;
}

std::vector<std::uint8_t> DhDatagram(std::uint8_t operation, std::uint8_t direction,
                                     const DeviceRecord& record) {
    // Four header bytes plus the 320 of the record give 324. Copying the struct as it lies in
    // memory works because its layout is the wire layout, with no padding. Operation 2 with
    // direction 1 is a set request; operation 1 with direction 8 serves below as a camera's reply.
    std::vector<std::uint8_t> bytes(4 + sizeof record);
    bytes[0] = 0x44;
    bytes[1] = 0x48;
    bytes[2] = operation;
    bytes[3] = direction;
    std::memcpy(bytes.data() + 4, &record, sizeof record);
    return bytes;
}
std::vector<std::uint8_t> DhSetBytes(const DeviceRecord& record) {
    return DhDatagram(0x02, 0x01, record);
}

TEST_F(DeviceListLab, IpMatchTakesTheFirstFreeHostNumber) {
    CamSim seg0(kSeg0, {"--cameras", CameraFile("match0", R"([
        {"protocol": "DH", "ip": "192.168.1.10", "mask": "255.255.255.0", "p2pId": "A"},
        {"protocol": "DH", "ip": "192.168.1.11", "mask": "255.255.255.0", "p2pId": "B"},
        {"protocol": "DH", "ip": "192.168.1.13", "mask": "255.255.255.0", "p2pId": "C"},
        {"protocol": "DH", "ip": "10.0.0.5", "mask": "255.0.0.0", "gateway": "10.0.0.1", "dns": "8.8.4.4",
         "httpPort": 8081, "dhcp": true, "p2pId": "YARD-1", "name": "Yard", "reply": "broadcast"}])")});
    CamSim seg1(kSeg1, {"--dh", "0", "--moi", "0"});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    ASSERT_TRUE(seg1.Started()) << seg1.Failure();
    Open();
    list.Search();
    ASSERT_TRUE(WaitForRows(4));
    const auto [row, yard] = Listed("10.0.0.5");
    ASSERT_EQ(yard.entry.sameSubnet, 0);

    const device::Credentials credentials{"operator", "s3cret"};
    const std::uint64_t generation = Generation();
    const MatchOutcome match = IpMatch(list, list.Row(static_cast<std::size_t>(row))->entry, credentials);
    ASSERT_EQ(match.result, MatchResult::Sent);
    const DeviceRecord& sent = match.record;
    EXPECT_NE(Generation(), generation) << "the list is rebuilt";
    const DeviceRecord expected =
        Matched(yard.entry.record, "192.168.1.12", "255.255.255.0", "192.168.1.1", credentials);
    DeviceRecord kept = expected;
    device::WipePassword(kept);
    EXPECT_EQ(std::memcmp(&sent, &kept, sizeof sent), 0)
        << "the outcome keeps the record without the password";

    const auto sets =
        Received(seg0.WaitForLog([](const auto& log) { return !Received(log, kDhSet).empty(); }), kDhSet);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].len, 324u);
    EXPECT_EQ(sets[0].src, "192.168.1.100");
    EXPECT_EQ(sets[0].dst, "255.255.255.255");
    const std::vector<std::uint8_t> wire = FromHex(sets[0].hex);
    EXPECT_EQ(wire, DhSetBytes(expected));
    // What the camera reported and IP match leaves alone, as it reached the camera: dns at record
    // offset 64, the HTTP port at 86 (little-endian).
    ASSERT_EQ(wire.size(), 324u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&wire[4 + 64]), 8), std::string("8.8.4.4\0", 8));
    EXPECT_EQ(wire[4 + 86] | wire[4 + 87] << 8, 8081);

    // The camera took it and answers the new search from its new address; segment 1, searched
    // after the set request went out, never saw it.
    const auto [newRow, moved] = Listed("192.168.1.12");
    EXPECT_EQ(moved.address, "192.168.1.12:8081");
    EXPECT_EQ(moved.p2pId, "YARD-1");
    EXPECT_FALSE(Find("10.0.0.5"));
    const auto seg1Log = seg1.WaitForLog([](const auto& log) { return Searches(log) >= 8; });
    ASSERT_EQ(Searches(seg1Log), 8u);
    EXPECT_TRUE(Received(seg1Log, kDhSet).empty()) << "only on the camera's own socket";
}

TEST_F(DeviceListLab, IpMatchCountsRowsOfEveryInterfaceAndSendsMoiOnItsSocket) {
    CamSim seg0(kSeg0, {"--cameras", CameraFile("cross0", R"([
        {"protocol": "DH", "ip": "192.168.1.10", "mask": "255.255.255.0", "p2pId": "A"},
        {"protocol": "DH", "ip": "192.168.1.11", "mask": "255.255.255.0", "p2pId": "B"},
        {"protocol": "DH", "ip": "192.168.1.13", "mask": "255.255.255.0", "p2pId": "C"}])")});
    CamSim seg1(kSeg1, {"--cameras", CameraFile("cross1", R"([
        {"protocol": "DH", "ip": "10.1.1.12", "mask": "255.255.0.0", "p2pId": "D"},
        {"protocol": "MO_I", "ip": "172.16.0.9", "mask": "255.255.0.0", "gateway": "172.16.0.1",
         "dns": "1.1.1.1", "httpPort": 8080, "p2pId": "MOIFOREIGN001", "reply": "broadcast"}])")});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    ASSERT_TRUE(seg1.Started()) << seg1.Failure();
    Open();
    list.Search();
    ASSERT_TRUE(WaitForRows(5));
    const auto [row, foreign] = Listed("172.16.0.9");
    ASSERT_EQ(IpMatch(list, list.Row(static_cast<std::size_t>(row))->entry, {"admin", ""}).result,
              MatchResult::Sent);

    const auto sets =
        Received(seg1.WaitForLog([](const auto& log) { return !Received(log, kMoiSet).empty(); }), kMoiSet);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].src, "10.1.2.3");
    EXPECT_EQ(sets[0].dst, "255.255.255.255");
    // 12 is taken by 10.1.1.12 of the other interface: 10, 11, 12, 13 and the local 3 are used.
    // Set request of 84 bytes: header (opcode 2, body length 61), then the body.
    // clang-format off
    EXPECT_EQ(sets[0].hex,
              "4d4f5f49" "0200" "000000000000000000" "3d000000" "00000000"   // header
              "00000000"                                                       // zero
              "4d4f49464f524549474e303031"                                     // MOIFOREIGN001
              "61646d696e0000000000000000"                                     // admin
              "00000000000000000000000000"                                     // empty password
              "0a01020e" "ffff0000" "0a010201" "01010101"                      // 10.1.2.14, mask, gateway, dns
              "1f90");                                                         // port 8080
    // clang-format on
    const auto seg0Log = channeltest::LogUpToFence(seg0, "192.168.1.100", "kv0");
    ASSERT_TRUE(seg0Log.has_value());
    EXPECT_TRUE(Received(*seg0Log, kMoiSet).empty());
    const auto [newRow, moved] = Listed("10.1.2.14");
    EXPECT_EQ(moved.address, "10.1.2.14:8080");
    EXPECT_EQ(moved.entry.socketIndex, SlotOf("10.1.2.3"));
}

TEST_F(DeviceListLab, IpMatchStaysInsideA25) {
    CamSim seg2(kSeg2, {"--cameras", CameraFile("narrow2", R"([
        {"protocol": "DH", "ip": "10.9.9.9", "mask": "255.0.0.0", "p2pId": "NARROW", "reply": "broadcast"}])")});
    ASSERT_TRUE(seg2.Started()) << seg2.Failure();
    Open();
    list.Search();
    const auto [row, camera] = Listed("10.9.9.9");
    // The window's IP match: its gateway .1 lies outside the /25, and it is sent all the same.
    MatchOptions asTheWindow;
    asTheWindow.checkEverySetting = false;
    const MatchOutcome match =
        IpMatch(list, list.Row(static_cast<std::size_t>(row))->entry, {"admin", ""}, asTheWindow);
    ASSERT_EQ(match.result, MatchResult::Sent);
    const DeviceRecord& sent = match.record;
    EXPECT_EQ(ReadText(sent.ip), "192.168.7.129") << "192.168.7.10 lies outside 192.168.7.128/25";
    EXPECT_EQ(ReadText(sent.mask), "255.255.255.128");
    EXPECT_EQ(ReadText(sent.gateway), "192.168.7.1");
    const auto [newRow, moved] = Listed("192.168.7.129");
    EXPECT_EQ(moved.entry.sameSubnet, 1) << "reachable now";
}

TEST_F(DeviceListLab, ApplyToADhCameraSendsItsWholeRecordWithTheEightFields) {
    CamSim seg1(kSeg1, {"--dh", "0", "--moi", "0"});
    ASSERT_TRUE(seg1.Started()) << seg1.Failure();
    Open();
    // A reply with every byte of the record set, the reserved ones included.
    DeviceRecord reply;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&reply);
    for (std::size_t i = 0; i < sizeof reply; ++i)
        bytes[i] = static_cast<std::uint8_t>(0x20 + (i * 7) % 0x5F);
    // The segment's own address: the set request goes there, to the simulator that logs it.
    device::WriteText(reply.ip, "10.1.2.250");
    device::WriteText(reply.mask, "255.255.0.0");
    const std::vector<std::uint8_t> datagram = DhDatagram(0x01, 0x08, reply);
    const int slot = SlotOf("10.1.2.3");
    channeltest::SendDatagram("10.1.2.3", testsupport::SlotPort(list, "DH", slot), datagram);
    const auto [row, camera] = Listed("10.1.2.250");
    ASSERT_EQ(camera.entry.socketIndex, slot);

    NetworkSettingsForm form;
    form.dhcp = true;
    form.ip = {10, 1, 5, 6};
    form.mask = {255, 255, 0, 0};
    form.gateway = {10, 1, 0, 1};
    form.port = "70000";
    form.user = "admin";
    form.password = util::SecretText("pw");
    const std::uint64_t generation = Generation();
    list.ApplyNetworkSettings(GatherNetworkSettings(form), row);
    EXPECT_NE(Generation(), generation) << "the list is rebuilt";

    const auto sets =
        Received(seg1.WaitForLog([](const auto& log) { return !Received(log, kDhSet).empty(); }), kDhSet);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].src, "10.1.2.3");
    const std::vector<std::uint8_t> wire = FromHex(sets[0].hex);
    ASSERT_EQ(wire.size(), 324u);
    DeviceRecord expected = reply;
    device::WriteText(expected.ip, "10.1.5.6");
    device::WriteText(expected.mask, "255.255.0.0");
    device::WriteText(expected.gateway, "10.1.0.1");
    device::WriteText(expected.dns, "0.0.0.0");
    device::WriteText(expected.user, "admin");
    device::WriteText(expected.password, "pw");
    expected.httpPort[0] = 0x70;  // 70000 keeps its low 16 bits: 4464
    expected.httpPort[1] = 0x11;
    expected.dhcp = 1;
    EXPECT_EQ(wire, DhSetBytes(expected));
    // The bytes the device never interprets went back as the camera sent them.
    for (const auto& [from, to] :
         std::vector<std::pair<int, int>>{{48, 63}, {80, 85}, {88, 231}, {296, 296}, {298, 319}}) {
        for (int i = from; i <= to; ++i)
            ASSERT_EQ(wire[static_cast<std::size_t>(4 + i)], bytes[i]) << "record byte " << i;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&wire[4 + 64]), 8), std::string("0.0.0.0\0", 8))
        << "a blank address is sent as 0.0.0.0";
}

TEST_F(DeviceListLab, ApplyToAnMoiCameraSends84Bytes) {
    CamSim seg0(kSeg0, {"--cameras", CameraFile("apply0", R"([
        {"protocol": "MO_I", "ip": "192.168.1.30", "mask": "255.255.255.0", "p2pId": "MOILOBBY0001X",
         "httpPort": 80}])")});
    CamSim seg1(kSeg1, {"--dh", "0", "--moi", "0"});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    ASSERT_TRUE(seg1.Started()) << seg1.Failure();
    Open();
    list.Search();
    const auto [row, camera] = Listed("192.168.1.30");

    NetworkSettingsForm form;
    form.ip = {192, 168, 1, 31};
    form.mask = {255, 255, 255, 0};
    form.dns = {8, 8, 8, 8};
    form.port = "";
    form.user = "admin";
    list.ApplyNetworkSettings(GatherNetworkSettings(form), row);

    const auto sets =
        Received(seg0.WaitForLog([](const auto& log) { return !Received(log, kMoiSet).empty(); }), kMoiSet);
    ASSERT_EQ(sets.size(), 1u);
    // The request leaves on the interface that heard the camera; the log of segment 1 is checked
    // below for the opposite.
    EXPECT_EQ(sets[0].src, "192.168.1.100");
    // clang-format off
    EXPECT_EQ(sets[0].hex,
              "4d4f5f49" "0200" "000000000000000000" "3d000000" "00000000"
              "00000000"
              "4d4f494c4f42425930303031" "58"                                  // MOILOBBY0001X
              "61646d696e0000000000000000"                                     // admin
              "00000000000000000000000000"
              "c0a8011f" "ffffff00" "00000000" "08080808"                      // blank gateway: 0.0.0.0
              "0000");                                                         // empty port: 0
    // clang-format on
    const auto seg1Log = channeltest::LogUpToFence(seg1, "10.1.2.3", "kv1");
    ASSERT_TRUE(seg1Log.has_value());
    EXPECT_TRUE(Received(*seg1Log, kMoiSet).empty());
    const auto [newRow, moved] = Listed("192.168.1.31");
    // The simulated camera took over the port from the request, so the 0 made from the empty text
    // comes back in its reply and is shown as it is.
    EXPECT_EQ(moved.address, "192.168.1.31:0");
}

TEST_F(DeviceListLab, ApplyToARowThatIsNotThereDoesNothing) {
    CamSim seg0(kSeg0, {"--dh", "1", "--moi", "0"});
    ASSERT_TRUE(seg0.Started()) << seg0.Failure();
    Open();
    list.Search();
    ASSERT_TRUE(WaitForRows(1));
    // Taken after the row is listed, so that a change can only come from the call below.
    const std::uint64_t generation = Generation();
    // The list has one row, at position 0, so 5 is past its end. An unchanged generation shows
    // that no rebuild and no new search was started either.
    list.ApplyNetworkSettings(GatherNetworkSettings({}), 5);
    EXPECT_EQ(Generation(), generation);
    EXPECT_EQ(list.RowCount(), 1u);
    // A set request would have left before this search on the same sockets.
    list.Search();
    // Two searches of 4 datagrams each. Once all 8 are logged, a set request sent between them
    // would be in the log as well, so its absence means that none was sent.
    const auto log = seg0.WaitForLog([](const auto& lines) { return Searches(lines) >= 8; });
    ASSERT_EQ(Searches(log), 8u);
    EXPECT_TRUE(Received(log, kDhSet).empty());
}

// The ONVIF source's duplicate filter is the slot's own: the same bytes arriving at the slots of two
// interfaces are two answers (two cameras may say the same), each parsed by its slot.
TEST(OnvifSlots, TheSameBytesOnTwoInterfacesStayTwoAnswers) {
    onvif::OnvifSource source(platform::SystemAddressSource(), nullptr);
    ASSERT_TRUE(source.Open());
    std::vector<SlotAccount> slots;
    source.AppendAccount(slots);
    std::map<std::string, SlotAccount> byInterface;
    for (const SlotAccount& slot : slots) byInterface[slot.interfaceName] = slot;
    ASSERT_TRUE(byInterface.count("kv0") && byInterface.count("kv1"));
    const std::vector<std::uint8_t> same{'<', 's', 'a', 'm', 'e', '/', '>'};
    for (const char* name : {"kv0", "kv1"})
        channeltest::SendDatagram(byInterface[name].address, byInterface[name].localPort, same);
    const auto refusedOn = [&](const std::string& name) {
        std::vector<SlotAccount> now;
        source.AppendAccount(now);
        for (const SlotAccount& slot : now)
            if (slot.interfaceName == name) return slot.counts.refused;
        return std::uint64_t{0};
    };
    // Not a ProbeMatch: each slot that hands it on refuses it once.
    EXPECT_TRUE(WaitUntil([&] { return refusedOn("kv0") == 1 && refusedOn("kv1") == 1; }))
        << refusedOn("kv0") << " " << refusedOn("kv1");
}

}  // namespace
}  // namespace korvane::core
