#include "core/BatchAddresses.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/AddressInUse.h"
#include "core/Provisioning.h"
#include "device/Identity.h"
#include "platform/LocalAddressTable.h"

namespace korvane::core {

namespace {

// The last address a host of start's subnet may have.
std::uint32_t LastHost(std::uint32_t start, std::uint32_t mask) {
    const std::uint32_t broadcast = (start & mask) | ~mask;
    return mask <= 0xFFFFFFFCu ? broadcast - 1 : broadcast;
}

}  // namespace

std::size_t RoomFrom(std::uint32_t start, std::uint32_t mask, std::optional<std::uint32_t> passOver) {
    const std::uint32_t last = LastHost(start, mask);
    if (start > last) return 0;
    std::size_t room = static_cast<std::size_t>(last - start) + 1;
    if (passOver && *passOver >= start && *passOver <= last) --room;
    return room;
}

HandedOutAddresses HandOutAddresses(const DeviceList& list, const std::vector<device::DeviceEntry>& cameras,
                                    std::uint32_t start, std::uint32_t mask,
                                    const std::vector<std::uint32_t>& passOver) {
    HandedOutAddresses out;
    if (cameras.empty()) return out;
    // Who of the listed cameras is at an address now, by identity.
    std::map<std::uint32_t, std::set<std::string>> listed;
    for (const DeviceRow& row : list.Identities()) {
        if (const auto ip = platform::ParseDottedQuad(device::ReadText(row.entry.record.ip)))
            listed[*ip].insert(device::IdentityKey(row.entry));
    }
    const std::set<std::uint32_t> skipped(passOver.begin(), passOver.end());
    const std::uint32_t last = LastHost(start, mask);
    std::map<std::uint32_t, std::optional<platform::AddressHolder>> probed;
    std::uint32_t next = start;
    bool more = start <= last;
    // The next addresses that only the probe can tell about, `count` of them at most.
    const auto probeAhead = [&](std::size_t count) {
        std::vector<AddressQuestion> questions;
        for (std::uint64_t a = next; a <= last && questions.size() < count; ++a) {
            const auto address = static_cast<std::uint32_t>(a);
            if (skipped.contains(address) || listed.contains(address) || probed.contains(address)) continue;
            questions.push_back({&cameras.front(), address});
        }
        const auto answers = ProbeAtOnce(list, questions, kProbesAtOnce);
        for (std::size_t i = 0; i < questions.size(); ++i)
            probed[questions[i].address] = answers[i] ? *answers[i] : std::nullopt;
    };
    for (const device::DeviceEntry& camera : cameras) {
        const std::string key = device::IdentityKey(camera);
        bool given = false;
        while (more && !given) {
            const std::uint32_t address = next;
            more = address < last;
            ++next;
            if (skipped.contains(address)) continue;
            if (const auto at = listed.find(address); at != listed.end()) {
                given = at->second.size() == 1 && at->second.contains(key);
            } else {
                if (!probed.contains(address)) probeAhead(cameras.size() - out.addresses.size());
                const std::optional<platform::AddressHolder>& holder = probed[address];
                if (holder) out.passedOver.push_back(*holder);
                given = !holder;
            }
            if (given) out.addresses.push_back(address);
        }
        if (!given) break;
    }
    return out;
}

std::vector<PlanLine> BatchPlanLines(const std::vector<device::DeviceEntry>& cameras,
                                     const std::vector<std::uint32_t>& addresses, const std::string& mask,
                                     const std::string& gateway, const std::string& dns) {
    std::vector<PlanLine> lines;
    for (std::size_t i = 0; i < cameras.size() && i < addresses.size(); ++i) {
        PlanLine line;
        line.line = i + 1;
        line.protocol = cameras[i].protocol;
        line.p2pId = std::string(device::EntryId(cameras[i]));
        line.ip = platform::FormatDottedQuad(addresses[i]);
        line.mask = mask;
        line.gateway = gateway;
        line.dns = dns;
        line.dhcp = false;
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace korvane::core
