#include "protocols/dh/DhProtocol.h"
#include "transport/SearchChannel.h"
#include "util/SecretText.h"

namespace korvane::dh {

bool SendDhSearch(transport::SearchChannel& channel) {
    const auto datagram = BuildDhSearchRequest();
    return channel.BroadcastSearch(datagram.data(), datagram.size());
}

void SendDhSet(transport::SearchChannel& channel, const device::DeviceEntry& entry) {
    auto datagram = BuildDhSetRequest(entry.record);
    channel.SendOnSocket(entry.socketIndex, datagram.data(), datagram.size());
    util::WipeBytes(datagram.data(), datagram.size());
}

}  // namespace korvane::dh
