#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::core {

// Which host numbers are taken in the subnet IP match moves a camera into. Only 10..254 can ever
// be chosen, so only those are kept; there is no limit on how many rows add to it.
class UsedHostNumbers {
public:
    void Add(int hostNumber);
    bool Contains(int hostNumber) const;

private:
    std::bitset<256> m_used;
};

inline constexpr int kFirstHostNumber = 10;
inline constexpr int kLastHostNumber = 254;

// The first free j of 10..254 for the address "a.b.c.j", where a.b.c are the local address's first
// three octets. Only addresses inside the local subnet that are neither its network nor its
// broadcast address are candidates; for masks of /24 and shorter that rules out none of 10..254.
// Addresses and masks in host byte order.
std::optional<int> ChooseHostNumber(const UsedHostNumbers& used, std::uint32_t localAddress,
                                    std::uint32_t localMask);
// Every such j in that order; ChooseHostNumber is the first of them.
std::vector<int> CandidateHostNumbers(const UsedHostNumbers& used, std::uint32_t localAddress,
                                      std::uint32_t localMask);

// What IP match writes into the camera's record for host number j.
struct MatchedAddresses {
    std::string ip;
    std::string mask;
    std::string gateway;
};
// The gateway is the first of the computer's default gateways (`defaultGateways`, host order) that
// lies in the local subnet and is neither its network nor its broadcast address; without one,
// a.b.c.1.
MatchedAddresses MatchAddresses(std::uint32_t localAddress, std::uint32_t localMask, int hostNumber,
                                const std::vector<std::uint32_t>& defaultGateways = {});

// The interface assumed when the channel names none: 192.168.1.1 with mask 255.255.255.0.
inline constexpr std::uint32_t kFallbackLocalAddress = 0xC0A80101u;
inline constexpr std::uint32_t kFallbackLocalMask = 0xFFFFFF00u;

}  // namespace korvane::core
