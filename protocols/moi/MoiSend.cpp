#include "protocols/moi/MoiProtocol.h"
#include "transport/SearchChannel.h"
#include "util/SecretText.h"

namespace korvane::moi {

bool SendMoiSearch(transport::SearchChannel& channel) {
    const auto datagram = BuildMoiSearchRequest();
    return channel.BroadcastSearch(datagram.data(), datagram.size());
}

bool SendMoiSet(transport::SearchChannel& channel, int socketIndex, const device::DeviceRecord& record) {
    auto datagram = BuildMoiSetRequest(record);
    channel.SendOnSocket(socketIndex, datagram.data(), datagram.size());
    util::WipeBytes(datagram.data(), datagram.size());
    return true;
}

}  // namespace korvane::moi
