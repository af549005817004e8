/*
 * Builds each request in a local array and passes its bytes to the channel, the search as a
 * broadcast and the set on the entry's own socket.
 */
#include "discovery/DhProtocol.h"
#include "discovery/SearchChannel.h"

namespace korvane::discovery {

bool SendDhSearch(SearchChannel& channel) {
    const auto datagram = BuildDhSearchRequest();
    return channel.BroadcastSearch(datagram.data(), datagram.size());
}

void SendDhSet(SearchChannel& channel, const device::DeviceEntry& entry) {
    const auto datagram = BuildDhSetRequest(entry.record);
    channel.SendOnSocket(entry.socketIndex, datagram.data(), datagram.size());
}

}  // namespace korvane::discovery
