#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/DeviceList.h"
#include "device/DeviceRecord.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "tests/channel/ChannelLab.h"
#include "tests/support/WaitUntil.h"

// Lets a lab test check that some reply did NOT change the list without waiting a fixed time.
namespace korvane::core::listtest {

// Search datagrams in a simulator's log (DH 4 bytes, MO_I 27).
inline std::size_t Searches(const std::vector<channeltest::LogLine>& log) {
    return static_cast<std::size_t>(std::count_if(
        log.begin(), log.end(), [](const channeltest::LogLine& l) { return l.len == 4 || l.len == 27; }));
}

// The marker replies of Settle lie in the slots' own subnets: host 250 for DH, 251 for MO_I.
inline std::string MarkerIn(const std::string& local, int host) {
    return local.substr(0, local.rfind('.') + 1) + std::to_string(host);
}
inline bool IsMarker(const std::string& ip) {
    const std::string last = ip.substr(ip.rfind('.') + 1);
    return last == "250" || last == "251";
}
inline std::vector<DeviceRow> WithoutMarkers(const std::vector<DeviceRow>& rows) {
    std::vector<DeviceRow> kept;
    for (const DeviceRow& row : rows) {
        if (!IsMarker(std::string(device::ReadText(row.entry.record.ip)))) kept.push_back(row);
    }
    return kept;
}

// Makes every reply that the simulators sent count before a test checks that some did NOT change
// the list. A simulator answers a search as it logs it, so once its log holds `searches` search
// datagrams and it has been stopped, all its replies are on their way; then one marker reply per
// channel and slot, sent behind them on each socket, is listed only after them. Leave the markers
// out with WithoutMarkers.
inline void Settle(const DeviceList& list, const std::vector<channeltest::CamSim*>& sims,
                   std::size_t searches) {
    for (channeltest::CamSim* sim : sims) {
        const auto log = sim->WaitForLog([&](const auto& lines) { return Searches(lines) >= searches; });
        ASSERT_EQ(Searches(log), searches);
        ASSERT_EQ(sim->Stop(), 0) << sim->Output();
    }
    std::vector<std::string> markers;
    const SearchAccount account = list.Account();
    ASSERT_TRUE(account.channelsOpen);
    for (const SlotAccount& slot : account.slots) {
        const bool dh = slot.protocol == "DH";
        const std::string marker = MarkerIn(slot.address, dh ? 250 : 251);
        device::DeviceEntry probe{};
        probe.protocol = dh ? dh::kProtocolDh : moi::kProtocolMoi;
        probe.socketIndex = slot.slot;
        const auto local = list.InterfaceOf(probe);
        ASSERT_TRUE(local.has_value());
        const std::string mask = platform::FormatDottedQuad(local->mask);
        markers.push_back(marker);
        channeltest::SendDatagram(
            slot.address, slot.localPort,
            dh ? channeltest::DhReplyWithIp(marker, mask) : channeltest::MoiReplyWithIp(marker, mask));
    }
    const auto listed = [&](const std::string& ip) {
        const std::vector<DeviceRow> rows = list.Rows();
        return std::any_of(rows.begin(), rows.end(),
                           [&](const DeviceRow& row) { return device::ReadText(row.entry.record.ip) == ip; });
    };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return std::all_of(markers.begin(), markers.end(), listed); }))
        << "the marker replies were not all listed";
}

}  // namespace korvane::core::listtest
