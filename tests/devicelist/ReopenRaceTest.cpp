// Planning threads against the reopening of the channels: IP match plans and address probes run
// on threads of their own while a refresh replaces the channels because the computer's addresses
// changed. Run under ThreadSanitizer by scripts/tsan.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/DeviceList.h"
#include "device/DeviceRecord.h"
#include "platform/NeighbourProbe.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"

namespace korvane::core {
namespace {

using platform::AddressRow;

// The lab's two segments; the table alternates between one and both of them.
const AddressRow kFirst{0xC0A80164, 0xFFFFFF00, 0, "kv0"};
const AddressRow kSecond{0x0A010203, 0xFFFF0000, 0, "kv1"};

class ChangingAddresses : public platform::LocalAddressSource {
public:
    std::optional<std::vector<AddressRow>> Fetch() const override {
        std::lock_guard guard(m_lock);
        if (m_both) return std::vector<AddressRow>{m_first, m_second};
        return std::vector<AddressRow>{m_first};
    }
    void Flip() {
        std::lock_guard guard(m_lock);
        m_both = !m_both;
    }
    void SetIndexes(std::uint32_t first, std::uint32_t second) {
        std::lock_guard guard(m_lock);
        m_first.interfaceIndex = first;
        m_second.interfaceIndex = second;
    }

private:
    mutable std::mutex m_lock;
    bool m_both = false;
    AddressRow m_first = kFirst;
    AddressRow m_second = kSecond;
};

// Answers at once: nobody holds any address.
class AllFree : public platform::NeighbourProbe {
public:
    std::optional<platform::ProbeOutcome> FirstFree(
        std::uint32_t, const std::vector<std::uint32_t>& candidates) const override {
        if (candidates.empty()) return platform::ProbeOutcome{};
        return platform::ProbeOutcome{0, {}};
    }
};

std::uint32_t IndexOf(const char* name) {
    const auto table = platform::SystemAddressSource()->Fetch();
    if (!table) return 0;
    for (const AddressRow& row : *table) {
        if (row.interfaceName == name) return row.interfaceIndex;
    }
    return 0;
}

TEST(ReopenRace, PlansAndProbesOnOtherThreadsWhileRefreshReopensTheChannels) {
    auto addresses = std::make_shared<ChangingAddresses>();
    addresses->SetIndexes(IndexOf("kv0"), IndexOf("kv1"));
    DeviceListOptions options;
    options.channelAddresses = addresses;
    options.subnetAddresses = addresses;
    options.neighbourProbe = std::make_shared<AllFree>();
    options.captureHelper.clear();
    texts::UiTextTable table{};
    DeviceList list(table, options);
    ASSERT_TRUE(list.OpenChannels());

    std::atomic<bool> stop{false};
    std::atomic<int> plans{0};
    std::vector<std::thread> planners;
    for (int t = 0; t < 3; ++t) {
        planners.emplace_back([&, t] {
            device::DeviceEntry entry{};
            device::WriteText(entry.record.ip, "172.16.0.9");
            device::WriteText(entry.record.mask, "255.255.0.0");
            entry.protocol = t % 2 == 0 ? dh::kProtocolDh : moi::kProtocolMoi;
            const device::Credentials credentials;
            while (!stop.load()) {
                entry.socketIndex = (entry.socketIndex + 1) % 2;
                const auto planned = list.PlanMove(entry, credentials, UsedHostNumbers{});
                EXPECT_TRUE(planned.has_value());
                list.HolderOf(entry, 0xC0A8010A);
                list.InterfaceOf(entry);
                list.LocalAddresses();
                list.Account();
                if (planned && t == 2) list.SendNetworkSettings(entry, *planned);
                ++plans;
            }
        });
    }
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        addresses->Flip();
        list.RefreshDevices();
        EXPECT_EQ(list.LocalAddresses().size(), round % 2 == 0 ? 2u : 1u) << "round " << round;
    }
    stop.store(true);
    for (std::thread& planner : planners) planner.join();
    EXPECT_GT(plans.load(), 0);
    list.Close();
}

}  // namespace
}  // namespace korvane::core
