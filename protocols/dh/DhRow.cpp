#include "protocols/dh/DhRow.h"

#include "protocols/ChannelSource.h"
#include "protocols/dh/DhProtocol.h"
#include "util/SecretText.h"

namespace korvane::dh {

namespace {

std::vector<std::uint8_t> SetRequest(const device::DeviceRecord& record) {
    auto request = BuildDhSetRequest(record);
    std::vector<std::uint8_t> bytes(request.begin(), request.end());
    util::WipeBytes(request.data(), request.size());
    return bytes;
}

}  // namespace

protocols::ChannelFormat DhFormat() {
    return {"DH", kProtocolDh, kDhChannel, &SendDhSearch, &SetRequest, &DecodeDhReply};
}

protocols::ProtocolRow DhRow() {
    protocols::ProtocolRow row;
    row.name = "DH";
    row.shortName = "dh";
    row.id = kProtocolDh;
    row.kind = &DhKind;
    row.discoveryPort = kDhPort;
    row.portOffset = kDhPortOffset;
    row.limits.user = sizeof(device::DeviceRecord::user) - 1;
    row.limits.password = sizeof(device::DeviceRecord::password) - 1;
    row.capabilities.settingsByDatagram = true;
    row.capabilities.fixedSizeReplies = true;
    row.capabilities.dhcp = true;
    row.capabilities.replyTellsDhcp = true;
    row.factory = [](const protocols::SourceContext& context) -> std::unique_ptr<protocols::Source> {
        return std::make_unique<protocols::ChannelSource>(DhFormat(), context.addresses, context.onEntry,
                                                          context.console, context.portBase,
                                                          context.discoveryPorts);
    };
    return row;
}

}  // namespace korvane::dh
