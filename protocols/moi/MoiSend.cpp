#include "protocols/moi/MoiProtocol.h"
#include "transport/SearchChannel.h"

namespace korvane::moi {

bool SendMoiSearch(transport::SearchChannel& channel) {
    const auto datagram = BuildMoiSearchRequest();
    return channel.BroadcastSearch(datagram.data(), datagram.size());
}

bool SendMoiSet(transport::SearchChannel& channel, int socketIndex, const device::DeviceRecord& record) {
    const auto datagram = BuildMoiSetRequest(record);
    channel.SendOnSocket(socketIndex, datagram.data(), datagram.size());
    return true;
}

}  // namespace korvane::moi
