// Runs in a lab with two segments, 10.1.0.0/16 and 10.2.0.0/16, each with a simulator in flood
// mode: besides answering every search, it streams replies and malformed datagrams at the
// searcher's socket. Meanwhile the device list refreshes every 100 ms and is closed and reopened
// every few seconds, and a reader thread keeps taking the new rows as the window does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/DeviceList.h"
#include "device/DeviceRecord.h"
#include "platform/LocalAddressTable.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/WaitUntil.h"
#include "texts/UiTexts.h"
#include "util/NameDisplay.h"

namespace korvane::core {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kSegments = 2;
constexpr int kDhPerSegment = 60;
constexpr int kMoiPerSegment = 60;
// Close wakes the receivers rather than waiting for them to time out: it costs the joins of 20
// threads and the end of a search's current protocol (under a second of pacing). The bound is many
// times that for a loaded machine and a sanitizer build, and still catches a Close that hangs.
constexpr auto kCloseBound = 10s;

std::string Env(const char* name, const char* fallback = "") {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// korvane-camsim in flood mode in one segment; its exit status is checked when it is stopped, so
// that a sanitizer report inside it fails the soak too.
std::unique_ptr<testsupport::SimulatorProcess> FloodingSimulator(int segment) {
    return std::make_unique<testsupport::SimulatorProcess>(
        segment, std::vector<std::string>{"--dh", std::to_string(kDhPerSegment), "--moi",
                                          std::to_string(kMoiPerSegment), "--subnet",
                                          "10." + std::to_string(segment + 1) + ".0.0/16", "--flood",
                                          Env("SOAK_FLOOD_RATE", "4000"), "--flood-malformed", "60",
                                          "--flood-hold", "2000", "--seed", std::to_string(7 + segment)});
}

std::set<std::string> ValidCameraAddresses() {
    std::set<std::string> addresses;
    for (int segment = 1; segment <= kSegments; ++segment) {
        for (int host = 1; host <= kDhPerSegment + kMoiPerSegment; ++host) {
            addresses.insert("10." + std::to_string(segment) + ".0." + std::to_string(host));
        }
    }
    return addresses;
}

// What every row must hold, whatever datagram made it: texts that are its own entry's, one row
// per address, a slot the reply can have come from.
std::string RowFault(const std::vector<DeviceRow>& rows, const std::string& mismatchText, std::size_t slots) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DeviceRow& row = rows[i];
        const device::DeviceEntry& entry = row.entry;
        const std::string ip(device::ReadText(entry.record.ip));
        const std::string where = "row " + std::to_string(i) + " (" + ip + "): ";
        if (!seen.insert(ip).second) return where + "a second row for the address";
        if (entry.protocol != dh::kProtocolDh && entry.protocol != moi::kProtocolMoi)
            return where + "protocol";
        if ((entry.protocol == moi::kProtocolMoi) != (row.kind == "AJ")) return where + "kind " + row.kind;
        if (entry.protocol == dh::kProtocolDh && row.kind != "H" && row.kind != "J") return where + "kind";
        if (entry.socketIndex < 0 || static_cast<std::size_t>(entry.socketIndex) >= slots)
            return where + "slot";
        if (entry.sameSubnet != 0 && entry.sameSubnet != 1) return where + "sameSubnet";
        const std::string address =
            entry.sameSubnet ? ip + ":" + std::to_string(device::GetHttpPort(entry.record)) : mismatchText;
        if (row.address != address) return where + "address column " + row.address;
        if (row.p2pId != device::ReadText(entry.record.p2pId)) return where + "P2P ID column";
        if (row.name != util::DisplayName(device::ReadText(entry.record.name))) return where + "name column";
    }
    return "";
}

struct Figures {
    int refreshes = 0;
    int reopens = 0;
    int snapshots = 0;
    std::size_t mostRows = 0;
    Clock::duration longestClose{};
};

// Takes the rows added since its last look, as the window's drawing does, and checks them.
class RowReader {
public:
    RowReader(std::atomic<DeviceList*>& list, std::string mismatch, std::size_t slots)
        : m_list(list), m_mismatch(std::move(mismatch)), m_slots(slots), m_thread([this] { Run(); }) {}
    ~RowReader() {
        m_done = true;
        m_thread.join();
    }
    std::string Fault() const {
        std::lock_guard guard(m_lock);
        return m_fault;
    }
    int Looks() const { return m_looks.load(); }

private:
    void Run() {
        std::uint64_t generation = ~0ull;
        std::vector<DeviceRow> drawn;
        while (!m_done) {
            // The list object is swapped only while this thread is parked (see Soak below).
            std::unique_lock hold(park);
            DeviceList* list = m_list.load();
            if (list) {
                const auto snapshot = list->RowsSince(generation, drawn.size());
                if (snapshot.generation != generation) {
                    drawn.clear();
                    generation = snapshot.generation;
                }
                if (snapshot.first == drawn.size()) {
                    drawn.insert(drawn.end(), snapshot.rows.begin(), snapshot.rows.end());
                    const std::string fault = RowFault(drawn, m_mismatch, m_slots);
                    if (!fault.empty()) {
                        std::lock_guard guard(m_lock);
                        if (m_fault.empty()) m_fault = fault;
                    }
                } else {
                    drawn.clear();
                    generation = ~0ull;
                }
                ++m_looks;
            } else {
                drawn.clear();
                generation = ~0ull;
            }
            hold.unlock();
            std::this_thread::sleep_for(5ms);
        }
    }

public:
    std::mutex park;

private:
    std::atomic<DeviceList*>& m_list;
    const std::string m_mismatch;
    const std::size_t m_slots;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_looks{0};
    mutable std::mutex m_lock;
    std::string m_fault;
    std::thread m_thread;
};

TEST(Soak, FloodWhileRefreshingClosingAndReopening) {
    const double seconds = std::atof(Env("SOAK_SECONDS", "10").c_str());
    const auto reopenEvery = std::chrono::milliseconds(
        static_cast<int>(1000 * std::atof(Env("SOAK_REOPEN_SECONDS", "3").c_str())));
    ASSERT_GT(seconds, 0);

    std::vector<std::unique_ptr<testsupport::SimulatorProcess>> simulators;
    for (int segment = 0; segment < kSegments; ++segment) {
        simulators.push_back(FloodingSimulator(segment));
        ASSERT_TRUE(simulators.back()->Started()) << simulators.back()->Failure();
    }

    texts::UiTextTable table{};
    texts::FillUiTexts(table, 2);
    const std::string mismatch(table.Slot(8));
    std::atomic<DeviceList*> current{nullptr};
    RowReader reader(current, mismatch, kSegments);
    std::atomic<long> added{0};
    Figures figures;

    auto list = std::make_unique<DeviceList>(table);
    const auto open = [&] {
        list->SetRowsAddedNotifier([&added] { ++added; });
        list->OpenChannels();
        ASSERT_EQ(list->LocalAddresses().size(), static_cast<std::size_t>(kSegments));
        current = list.get();
        list->Search();
    };
    const auto timedClose = [&](bool destroy) {
        {
            std::lock_guard park(reader.park);
            current = nullptr;
        }
        const auto start = Clock::now();
        if (destroy) {
            list.reset();
        } else {
            list->Close();
        }
        const auto took = Clock::now() - start;
        figures.longestClose = std::max(figures.longestClose, took);
        EXPECT_LT(took, kCloseBound) << (destroy ? "destroying" : "closing") << " the list";
        if (destroy) list = std::make_unique<DeviceList>(table);
    };

    open();
    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto nextReopen = Clock::now() + reopenEvery;
    while (Clock::now() < end && !HasFatalFailure()) {
        std::this_thread::sleep_for(100ms);
        list->RefreshDevices();
        ++figures.refreshes;
        const auto rows = list->Rows();
        figures.mostRows = std::max(figures.mostRows, rows.size());
        const std::string fault = RowFault(rows, mismatch, kSegments);
        ASSERT_EQ(fault, "");
        if (Clock::now() >= nextReopen) {
            // Every other time the whole list goes, as when the window is closed and opened again.
            timedClose(figures.reopens % 2 == 1);
            open();
            ++figures.reopens;
            nextReopen = Clock::now() + reopenEvery;
        }
    }

    // The end: one more search; every camera of both simulators must be listed.
    list->RefreshDevices();
    const std::set<std::string> valid = ValidCameraAddresses();
    std::set<std::string> listed;
    testsupport::WaitUntil([&] {
        listed.clear();
        for (const auto& row : list->Rows())
            listed.insert(std::string(device::ReadText(row.entry.record.ip)));
        return std::includes(listed.begin(), listed.end(), valid.begin(), valid.end());
    });
    std::vector<std::string> missing;
    std::set_difference(valid.begin(), valid.end(), listed.begin(), listed.end(),
                        std::back_inserter(missing));
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_EQ(RowFault(list->Rows(), mismatch, kSegments), "");
    timedClose(true);
    list.reset();

    EXPECT_EQ(reader.Fault(), "");
    EXPECT_GT(reader.Looks(), 0);
    long long flooded = 0;
    for (auto& simulator : simulators) {
        EXPECT_EQ(simulator->Stop(), 0) << simulator->Output();
        std::istringstream output(simulator->Output());
        for (std::string line; std::getline(output, line);) {
            const auto at = line.find("flooded ");
            if (at != std::string::npos) flooded += std::atoll(line.c_str() + at + 8);
        }
    }
    // Far below the rate asked for, so that a slow machine passes, but a flood that never started
    // does not.
    EXPECT_GT(flooded, static_cast<long long>(100 * seconds));

    std::printf(
        "soak: %.0f s, %d refreshes, %d reopens, %d rows added, at most %zu rows, reader looks %d, "
        "longest close %.0f ms, %lld datagrams flooded\n",
        seconds, figures.refreshes, figures.reopens, static_cast<int>(added.load()), figures.mostRows,
        reader.Looks(), std::chrono::duration<double, std::milli>(figures.longestClose).count(), flooded);
}

}  // namespace
}  // namespace korvane::core
