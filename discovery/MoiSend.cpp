/*
 * Sends the datagrams that the MO_I builders make: a search goes out as a broadcast, a set request
 * on one chosen socket.
 */
#include "discovery/MoiProtocol.h"
#include "discovery/SearchChannel.h"

namespace korvane::discovery {

bool SendMoiSearch(SearchChannel& channel) {
    const auto datagram = BuildMoiSearchRequest();
    return channel.BroadcastSearch(datagram.data(), datagram.size());
}

bool SendMoiSet(SearchChannel& channel, int socketIndex, const device::DeviceRecord& record) {
    const auto datagram = BuildMoiSetRequest(record);
    channel.SendOnSocket(socketIndex, datagram.data(), datagram.size());
    // True means handed to the channel, not accepted by the camera.
    return true;
}

}  // namespace korvane::discovery
